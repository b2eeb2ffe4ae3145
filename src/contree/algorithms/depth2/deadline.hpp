// What ends a depth-2 solve early: the search's clock test (its time limit
// and its stop check). A solve of a large node can run for seconds, far
// longer than the searches go between their own clock tests, so the solver
// makes the test too, but only once it has done enough work since the last
// one (Pace): a small solve reads no clock at all, and a large one reads it
// about every tenth of a millisecond of sweeping.
#pragma once

#include <cstdint>

namespace contree::algorithms::depth2 {

class Deadline {
public:
    virtual ~Deadline() = default;
    // The search's clock test: true when the time is up or a stop was asked
    // for, and from then on.
    [[nodiscard]] virtual bool reached() = 0;

protected:
    Deadline() = default;
    Deadline(const Deadline&) = default;
    Deadline& operator=(const Deadline&) = default;
};

// Counts a solve's work in points swept, weighted by what a point costs
// (the many-class sweep updates a count per class), and tests the deadline
// each time `period` units have gathered.
class Pace {
public:
    static constexpr std::uint64_t period = std::uint64_t{1} << 17;

    // `deadline` borrowed; null: never stop.
    explicit Pace(Deadline* deadline) : deadline_(deadline) {}

    // After `units` of work: true when the solve must end now.
    [[nodiscard]] bool stop_after(std::uint64_t units) {
        if (deadline_ == nullptr) {
            return false;
        }
        done_ += units;
        if (done_ < period) {
            return false;
        }
        done_ = 0;
        stopped_ = stopped_ || deadline_->reached();
        return stopped_;
    }

    [[nodiscard]] bool stopped() const { return stopped_; }

    // The units of sweeping `points` points of `classes` classes.
    [[nodiscard]] static std::uint64_t sweep_units(std::uint64_t points, std::uint64_t classes) {
        return points * (1 + classes / 16);
    }

private:
    Deadline* deadline_;
    std::uint64_t done_ = 0;
    bool stopped_ = false;
};

}  // namespace contree::algorithms::depth2
