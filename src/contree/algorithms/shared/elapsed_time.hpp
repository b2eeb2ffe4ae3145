// The clock reading of the continuous searches: seconds since their start,
// never negative.
#pragma once

#include "platform/clock.hpp"

namespace contree::algorithms::shared {

[[nodiscard]] inline double elapsed_time(platform::Instant start) { return platform::seconds_since(start); }

}  // namespace contree::algorithms::shared
