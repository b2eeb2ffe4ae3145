// The counters and the outcome code that the continuous searches report,
// shared by ConTree, ConTree-LDS and the depth-2 solver they both call.
#pragma once

#include <cstdint>

namespace contree::algorithms::shared {

struct ConTreeStatistics {
    // Cache entries when the search ends (the arena's length).
    std::uint64_t cache_size = 0;
    // Node expansions answered from a completed cache entry.
    std::uint64_t cache_hits = 0;
    // Child expansions of evaluated candidates.
    std::uint64_t general_solver_calls = 0;
    // Runs of the depth-2 solver plus the root candidates it evaluates.
    std::uint64_t specialized_solver_calls = 0;
    std::uint64_t n_samples = 0;
    std::uint64_t n_features = 0;
    // Training rows misclassified by the best tree found.
    std::uint64_t error = 0;
    // Seconds of the search.
    double duration = 0.0;

    friend bool operator==(const ConTreeStatistics&, const ConTreeStatistics&) = default;
};

enum class ConTreeStatus : std::uint8_t {
    Optimal = 0,
    TimeLimit = 1,
    BudgetExhausted = 2,
    ErrorBoundReached = 3,
};

[[nodiscard]] constexpr const char* status_text(ConTreeStatus status) {
    switch (status) {
        case ConTreeStatus::Optimal:
            return "optimal";
        case ConTreeStatus::TimeLimit:
            return "time_limit";
        case ConTreeStatus::BudgetExhausted:
            return "budget_exhausted";
        case ConTreeStatus::ErrorBoundReached:
            return "error_bound_reached";
    }
    return "optimal";
}

}  // namespace contree::algorithms::shared
