// The builder's defaults, setters and the checks of build.
#include "quorra/algorithms/optimal/dl85/builder.hpp"

#include <limits>
#include <utility>

#include "platform/clock.hpp"
#include "quorra/algorithms/optimal/rules/lower_bound_rule.hpp"
#include "quorra/algorithms/optimal/rules/max_depth_rule.hpp"
#include "quorra/algorithms/optimal/rules/min_support_rule.hpp"
#include "quorra/algorithms/optimal/rules/pure_node_rule.hpp"
#include "quorra/algorithms/optimal/rules/usable_node_rule.hpp"

namespace quorra::algorithms::optimal::dl85 {

namespace {

// Stands for "no limit", both as the starting error bound and as the time limit; DL85::must_stop
// reads no clock for the hard limit while it is +infinity.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The rule's start is the moment of this call, not the start of the first pass, so time spent
// between making the rule and searching counts unless the clock is set again later.
std::unique_ptr<rules::TimeLimitRule> hard_limit(double seconds) {
    return std::make_unique<rules::TimeLimitRule>(platform::now(), seconds, /*relaxable=*/false,
                                                  rules::RuleState::Inactive, std::uint8_t{100});
}

}  // namespace

std::string message(BuildError error) {
    switch (error) {
        case BuildError::MissingCache:
            return "Cache is required";
        case BuildError::MissingDepth2Search:
            return "Depth-2 search is required";
        case BuildError::MissingErrorFunction:
            return "Error function is required";
        case BuildError::MissingHeuristic:
            return "Heuristic is required";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new enumerator gets no text.
    return "Cache is required";
}

// The two limits have no initialiser in the class, so they must be set here. Depth and support
// rules are left to their setters, which know the bounds.
DL85Builder::DL85Builder()
    : hard_time_limit_(hard_limit(infinity)), max_error_(infinity), time_limit_(infinity) {
    node_rules_.add_rule(std::make_unique<rules::UsableNodeRule>(std::uint8_t{101}));
    node_rules_.add_rule(std::make_unique<rules::PureNodeRule>(std::uint8_t{99}));
    node_rules_.add_rule(std::make_unique<rules::LowerBoundRule>(rules::RuleState::Inactive, std::uint8_t{100}));
}

// The number goes both into the field, which build copies into the search, and into a rule; keep
// the two equal. A repeated call overwrites the field but calls add_rule again.
DL85Builder DL85Builder::with_min_sup(std::uint64_t min_sup) && {
    min_sup_ = min_sup;
    node_rules_.add_rule(std::make_unique<rules::MinSupportRule>(min_sup, std::uint8_t{97}));
    // Like every setter here, it consumes the builder and returns a new one, so calls are chained
    // or the result is kept. The move is required: *this is an lvalue, and the unique_ptr members
    // rule out a copy.
    return std::move(*this);
}

DL85Builder DL85Builder::with_max_depth(std::uint64_t max_depth) && {
    max_depth_ = max_depth;
    node_rules_.add_rule(std::make_unique<rules::MaxDepthRule>(max_depth, std::uint8_t{98}));
    return std::move(*this);
}

DL85Builder DL85Builder::with_max_error(double max_error) && {
    max_error_ = max_error;
    return std::move(*this);
}

DL85Builder DL85Builder::with_time_limit(double seconds) && {
    time_limit_ = seconds;
    // Replaces the whole rule, and with it the start time: a limit of 60 set 2 seconds after
    // construction runs 60 seconds from this call, not 58.
    hard_time_limit_ = hard_limit(seconds);
    return std::move(*this);
}

DL85Builder DL85Builder::with_always_sort(bool value) && {
    always_sort_ = value;
    return std::move(*this);
}

DL85Builder DL85Builder::with_fast_d2(bool value) && {
    fast_d2_ = value;
    return std::move(*this);
}

DL85Builder DL85Builder::with_similarity_lb(bool value) && {
    similarity_lb_ = value;
    return std::move(*this);
}

DL85Builder DL85Builder::with_dynamic_branching(bool value) && {
    dynamic_branching_ = value;
    return std::move(*this);
}

DL85Builder DL85Builder::with_row_indices_input(bool value) && {
    row_indices_input_ = value;
    return std::move(*this);
}

// Takes ownership; a second call destroys the earlier cache. A null pointer is accepted here and
// reported by build as MissingCache.
DL85Builder DL85Builder::with_cache(std::unique_ptr<caching::trie::Trie> cache) && {
    cache_ = std::move(cache);
    return std::move(*this);
}

DL85Builder DL85Builder::with_heuristic(std::unique_ptr<common::heuristics::Heuristic> heuristic) && {
    heuristic_ = std::move(heuristic);
    return std::move(*this);
}

// Required by build even while fast_d2_ is false.
DL85Builder DL85Builder::with_depth2_search(std::unique_ptr<DL85::ErrorMinimizer> depth2_search) && {
    depth2_search_ = std::move(depth2_search);
    return std::move(*this);
}

DL85Builder DL85Builder::with_error_function(std::unique_ptr<common::errors::ErrorWrapper> error_function) && {
    error_function_ = std::move(error_function);
    return std::move(*this);
}

// Adds to the manager that already holds the constructor's three rules, whereas the branch manager
// starts empty.
DL85Builder DL85Builder::add_node_rule(std::unique_ptr<rules::Rule> rule) && {
    node_rules_.add_rule(std::move(rule));
    return std::move(*this);
}

DL85Builder DL85Builder::add_branch_rule(std::unique_ptr<rules::Rule> rule) && {
    branch_rules_.add_rule(std::move(rule));
    return std::move(*this);
}

// All checks come before the first move, so a refused build leaves the builder's parts in place.
// With only a cache set, the answer is MissingDepth2Search, though two more parts are missing.
// After success hard_time_limit_ is null, so hard_time_limit() must no longer be called.
std::expected<DL85, BuildError> DL85Builder::build() && {
    if (!cache_) {
        return std::unexpected(BuildError::MissingCache);
    }
    if (!depth2_search_) {
        return std::unexpected(BuildError::MissingDepth2Search);
    }
    if (!error_function_) {
        return std::unexpected(BuildError::MissingErrorFunction);
    }
    if (!heuristic_) {
        return std::unexpected(BuildError::MissingHeuristic);
    }
    // The initialisers must follow the declaration order of Configuration. A field left out would
    // still compile and silently become zero, false or null, so a new setting has to be added here
    // too.
    return DL85(DL85::Configuration{
        .node_rules = std::move(node_rules_),
        .branch_rules = std::move(branch_rules_),
        .hard_time_limit = std::move(hard_time_limit_),
        .min_sup = min_sup_,
        .max_depth = max_depth_,
        .max_error = max_error_,
        .time_limit = time_limit_,
        .always_sort = always_sort_,
        .fast_d2 = fast_d2_,
        .similarity_lb = similarity_lb_,
        .dynamic_branching = dynamic_branching_,
        .row_indices_input = row_indices_input_,
        .cache = std::move(cache_),
        .depth2_search = std::move(depth2_search_),
        .error_function = std::move(error_function_),
        .heuristic = std::move(heuristic_),
    });
}

}  // namespace quorra::algorithms::optimal::dl85
