// How often the node search looks at the clock and the stop check. Reading
// the clock at each of hundreds of millions of nodes cost a tenth of the
// search without the depth-2 shortcut, where a node takes well under a
// microsecond. So the search looks every clock_stride_-th node, the stride
// doubling (up to max_clock_stride) while looks come less than a quarter of a
// millisecond apart and dropping back to 1 when they come more than one
// millisecond apart: a time limit is still met within about a millisecond
// plus the cost of the slowest few nodes.
#include <limits>

#include "quorra/algorithms/optimal/dl85/dl85.hpp"

namespace quorra::algorithms::optimal::dl85 {

namespace {

constexpr double fast_looks = 0.25e-3;
constexpr double slow_looks = 1e-3;

}  // namespace

bool DL85::must_stop() {
    if (clock_countdown_ != 0) {
        --clock_countdown_;
        return false;
    }
    const bool timed = hard_time_limit_->limit() < std::numeric_limits<double>::infinity();
    if (!timed && stop_ == nullptr) {
        return false;
    }
    const platform::Instant now = platform::now();
    if ((timed && hard_time_limit_->limit_reached_at(now)) || (stop_ != nullptr && stop_->stop_requested())) {
        // Stopped: every later call looks again, as the callers expect.
        return true;
    }
    const double since = platform::seconds_between(last_clock_read_, now);
    if (since > slow_looks) {
        clock_stride_ = 1;
    } else if (since < fast_looks && clock_stride_ < max_clock_stride) {
        clock_stride_ *= 2;
    }
    last_clock_read_ = now;
    clock_countdown_ = clock_stride_ - 1;
    return false;
}

}  // namespace quorra::algorithms::optimal::dl85
