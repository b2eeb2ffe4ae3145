// Option strings are matched exactly (case and white space count).
#include "native/quorra/dl85/search.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "native/binding/error.hpp"
#include "native/quorra/errors/python_error.hpp"
#include "native/quorra/options/unknown.hpp"
#include "native/quorra/rules/make_rules.hpp"
#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/heuristics/gini_index.hpp"
#include "quorra/algorithms/common/heuristics/information_gain.hpp"
#include "quorra/algorithms/common/heuristics/no_heuristic.hpp"
#include "quorra/algorithms/common/heuristics/weighted_entropy.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"
#include "quorra/algorithms/optimal/dl85/builder.hpp"
#include "quorra/caching/trie/trie.hpp"

namespace native::quorra::dl85 {

namespace {

namespace heuristics = ::quorra::algorithms::common::heuristics;
using ::quorra::algorithms::optimal::dl85::DL85;
using ::quorra::algorithms::optimal::dl85::DL85Builder;

// Turns converted settings into a ready DL85 search, or raises a Python ValueError. The small
// helpers translate single options; build_search calls them first, then makes the rules, then
// passes everything to the builder, which each step consumes by move and hands back. The raw
// pointers to the wrappers of the user's function are collected on the way and leave beside the
// search that owns the wrappers.
std::unique_ptr<heuristics::Heuristic> heuristic(const std::string& name) {
    if (name == "none") {
        return std::make_unique<heuristics::NoHeuristic>();
    }
    if (name == "gini") {
        return std::make_unique<heuristics::GiniIndex>();
    }
    if (name == "information_gain") {
        return std::make_unique<heuristics::InformationGain>();
    }
    if (name == "weighted_entropy") {
        return std::make_unique<heuristics::WeightedEntropy>();
    }
    // Raises instead of returning, so a caller of this function gets a heuristic object or an
    // exception, not an empty pointer.
    options::unknown("heuristic", name, "none, gini, information_gain, weighted_entropy");
}

// Whether the error function gets row indices instead of class counts.
bool row_indices_input(const std::string& name) {
    if (name == "class_counts") {
        return false;
    }
    if (name == "indices") {
        return true;
    }
    options::unknown("error_function_input", name, "class_counts, indices");
}

// NaN compares false with everything, so as a bound it would prune nothing
// in some places and everything in others: it means no bound, like None.
double error_bound(std::optional<double> max_error) {
    // The test for an absent value must stay first: `||` stops there, and the dereference in isnan
    // needs a value. Other numbers, zero, negative and infinite ones included, pass through as
    // given.
    if (!max_error || std::isnan(*max_error)) {
        return std::numeric_limits<double>::infinity();
    }
    return *max_error;
}

}  // namespace

std::unique_ptr<::quorra::algorithms::common::errors::ErrorWrapper> wrap_error_function(
    const binding::Ref& error_function, const errors::SharedErrorSlot& slot, errors::PythonError*& made) {
    if (error_function) {
        // The clone gives this wrapper a reference of its own, so clearing one of a search's two
        // wrappers leaves the other's callable in place.
        auto wrapper = std::make_unique<errors::PythonError>(error_function.clone(), slot);
        // Taken before the return hands ownership on. The object stays at its heap address when
        // the unique_ptr is converted to the base type, so the raw pointer remains good for as
        // long as the new owner keeps the wrapper.
        made = wrapper.get();
        return wrapper;
    }
    made = nullptr;
    return std::make_unique<::quorra::algorithms::common::errors::NativeError>();
}

Search build_search(const Settings& s, const errors::SharedErrorSlot& slot) {
    std::unique_ptr<heuristics::Heuristic> ordering = heuristic(s.heuristic);
    const bool indices = row_indices_input(s.error_function_input);
    if (indices && !s.error_function) {
        // The misclassification count reads class counts; given row indices
        // it would score leaves by the row numbers.
        binding::raise(PyExc_ValueError, "error_function_input \"indices\" requires an error_function");
    }

    // An absent record adds nothing, and the builder later receives the rules in the order used
    // here: discrepancy, gain, top-k, restart. Making the rules can raise on an unknown step
    // strategy, which therefore happens before a builder exists.
    std::vector<std::unique_ptr<rules::CoreRule>> branch_rules;
    if (s.discrepancy) {
        branch_rules.push_back(rules::discrepancy_rule(*s.discrepancy));
    }
    if (s.gain) {
        branch_rules.push_back(rules::gain_rule(*s.gain));
    }
    if (s.topk) {
        branch_rules.push_back(rules::topk_rule(*s.topk));
    }
    if (s.restart) {
        branch_rules.push_back(rules::restart_rule(*s.restart));
    }

    // Index 0 is for the search's own wrapper, index 1 for the depth-2 solver's. Both start as
    // null and are filled through the reference parameter of wrap_error_function.
    PythonErrors python_errors{};
    // The depth-2 solver and its wrapper are made whatever `fast_d2` says, so with a user's
    // function python_errors[1] is set even when that option is false.
    DL85Builder builder = DL85Builder()
                              .with_max_depth(s.max_depth)
                              .with_min_sup(s.min_sup)
                              .with_max_error(error_bound(s.max_error))
                              .with_time_limit(s.time_limit)
                              .with_always_sort(s.always_sort)
                              .with_fast_d2(s.fast_d2)
                              .with_similarity_lb(s.similarity_lb)
                              .with_dynamic_branching(s.dynamic_branching)
                              .with_row_indices_input(indices)
                              .with_cache(std::make_unique<::quorra::caching::trie::Trie>())
                              .with_heuristic(std::move(ordering))
                              .with_depth2_search(std::make_unique<DL85::ErrorMinimizer>(
                                  wrap_error_function(s.error_function, slot, python_errors[1])));
    // The loop takes `auto&` because each rule is a unique_ptr that has to be moved out; the
    // vector is not to be read afterwards. Assigning the result back is needed too, as the call
    // consumes the builder it is made on.
    for (auto& rule : branch_rules) {
        builder = std::move(builder).add_branch_rule(std::move(rule));
    }
    if (s.purity) {
        builder = std::move(builder).add_node_rule(rules::purity_rule(*s.purity));
    }
    builder = std::move(builder).with_error_function(wrap_error_function(s.error_function, slot, python_errors[0]));

    // The ranges of `min_sup`, `max_depth` and the other numbers are not checked in this function.
    // Whatever the builder refuses comes back as an error value and becomes a ValueError carrying
    // its message.
    std::expected<DL85, ::quorra::algorithms::optimal::dl85::BuildError> search = std::move(builder).build();
    if (!search) {
        binding::raise(PyExc_ValueError,
                       "invalid DL8.5 configuration: " + ::quorra::algorithms::optimal::dl85::message(search.error()));
    }
    // Only the search is moved. The array is copied, and its two pointers own nothing.
    return Search{std::move(*search), python_errors};
}

}  // namespace native::quorra::dl85
