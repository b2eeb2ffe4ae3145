// The exchangeable leaf-scoring function of the binary searches: given a
// node's class counts (or its covered row indices, as the search is set up)
// it gives the leaf's error, which the searches minimise, and its prediction.
#pragma once

#include <cstdint>
#include <span>

namespace quorra::algorithms::common::errors {

// A leaf's error and prediction; binds as `auto [error, prediction]`.
struct ErrorResult {
    double error;
    double prediction;
    friend bool operator==(const ErrorResult&, const ErrorResult&) = default;
};

class ErrorWrapper {
public:
    virtual ~ErrorWrapper() = default;
    [[nodiscard]] virtual ErrorResult compute(std::span<const std::uint64_t> values) const = 0;

protected:
    ErrorWrapper() = default;
    ErrorWrapper(const ErrorWrapper&) = default;
    ErrorWrapper& operator=(const ErrorWrapper&) = default;
};

}  // namespace quorra::algorithms::common::errors
