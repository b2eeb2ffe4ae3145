// How a relaxable rule grows its bound: each call returns the current step
// value and advances. All arithmetic is on unsigned 64-bit values and wraps.
#pragma once

#include <cstdint>

namespace quorra::algorithms::optimal::rules {

class StepStrategy {
public:
    virtual ~StepStrategy() = default;
    virtual std::uint64_t next() = 0;

protected:
    StepStrategy() = default;
    StepStrategy(const StepStrategy&) = default;
    StepStrategy& operator=(const StepStrategy&) = default;
};

}  // namespace quorra::algorithms::optimal::rules
