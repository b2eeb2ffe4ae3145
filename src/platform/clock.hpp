// The monotonic clock behind every time limit and duration: seconds as a
// double, whole seconds plus nanoseconds / 1e9, never negative.
#pragma once

#include <chrono>

namespace platform {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;

inline Instant now() { return MonotonicClock::now(); }

// Seconds from `start` to `end`; an end earlier than the start counts as 0.
inline double seconds_between(Instant start, Instant end) {
    if (end <= start) {
        return 0.0;
    }
    const auto elapsed = end - start;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
    return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

inline double seconds_since(Instant start) { return seconds_between(start, now()); }

// A start point taken at construction.
class Stopwatch {
public:
    Stopwatch() : start_(now()) {}
    [[nodiscard]] Instant start() const { return start_; }
    [[nodiscard]] double elapsed_seconds() const { return seconds_since(start_); }

private:
    Instant start_;
};

}  // namespace platform
