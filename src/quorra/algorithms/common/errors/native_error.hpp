// The error function implemented in C++: a plain function reference called
// as is. classification_error unless told otherwise.
#pragma once

#include <cstdint>
#include <span>

#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/common/errors/error_wrapper.hpp"

namespace quorra::algorithms::common::errors {

class NativeError final : public ErrorWrapper {
public:
    using Function = ErrorResult (*)(std::span<const std::uint64_t>);

    NativeError() : function_(&classification_error) {}
    explicit NativeError(Function function) : function_(function) {}

    [[nodiscard]] ErrorResult compute(std::span<const std::uint64_t> values) const override { return function_(values); }

    // The held function, so a solver can tell the misclassification count
    // and call it without the virtual call.
    [[nodiscard]] Function function() const { return function_; }

private:
    Function function_;
};

}  // namespace quorra::algorithms::common::errors
