// When a depth-2 solve makes its caller's clock test. A solve of a large
// node can run for seconds, far longer than the searches go between their
// own clock tests, so the solver makes the test too (handed to it as a
// platform::StopCheck that reads the search's clock and asks the search's
// own stop check), but only once it has done enough work since the last
// one: a small solve reads no clock at all, and a large one reads it about
// every tenth of a millisecond of sweeping.
#pragma once

#include <cstdint>

#include "platform/stop.hpp"

namespace contree::algorithms::depth2 {

// Counts a solve's work in points swept, weighted by what a point costs
// (the many-class sweep updates a count per class), and makes the test
// each time `period` units have gathered.
class Pace {
public:
    static constexpr std::uint64_t period = std::uint64_t{1} << 17;

    // `test` borrowed; null: never stop.
    explicit Pace(platform::StopCheck* test) : test_(test) {}

    // After `units` of work: true when the solve must end now.
    [[nodiscard]] bool stop_after(std::uint64_t units) {
        if (test_ == nullptr) {
            return false;
        }
        done_ += units;
        if (done_ < period) {
            return false;
        }
        done_ = 0;
        return test_->stop_requested();
    }

    // The units of sweeping `points` points of `classes` classes.
    [[nodiscard]] static std::uint64_t sweep_units(std::uint64_t points, std::uint64_t classes) {
        return points * (1 + classes / 16);
    }

private:
    platform::StopCheck* test_;
    std::uint64_t done_ = 0;
};

}  // namespace contree::algorithms::depth2
