// An error function for tests: scores with a given function and records
// every sequence of counts it is called with, in call order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "quorra/algorithms/common/errors/classification_error.hpp"
#include "quorra/algorithms/common/errors/error_wrapper.hpp"

namespace depth2_testing {

using Counts = std::vector<std::uint64_t>;
using CallLog = std::vector<Counts>;
using quorra::algorithms::common::errors::ErrorResult;

class RecordingError final : public quorra::algorithms::common::errors::ErrorWrapper {
public:
    using Function = std::function<ErrorResult(std::span<const std::uint64_t>)>;

    RecordingError(std::shared_ptr<CallLog> log, Function function = quorra::algorithms::common::errors::classification_error)
        : log_(std::move(log)), function_(std::move(function)) {}

    [[nodiscard]] ErrorResult compute(std::span<const std::uint64_t> values) const override {
        log_->emplace_back(values.begin(), values.end());
        return function_(values);
    }

private:
    std::shared_ptr<CallLog> log_;
    Function function_;
};

}  // namespace depth2_testing
