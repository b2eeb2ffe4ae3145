// The DL8.5 search of one RawDL85 object, assembled from the converted
// constructor arguments: option strings matched, rules made from the option
// records, the user's error function wrapped twice (once for the search,
// once for its depth-2 solver) around the object's error slot.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "native/binding/ref.hpp"
#include "native/quorra/errors/error_slot.hpp"
#include "native/quorra/errors/python_error.hpp"
#include "native/quorra/rules/records.hpp"
#include "quorra/algorithms/common/errors/error_wrapper.hpp"
#include "quorra/algorithms/optimal/dl85/dl85.hpp"

namespace native::quorra::dl85 {

// The sixteen constructor arguments after conversion, in parameter order.
struct Settings {
    std::uint64_t min_sup = 1;
    std::uint64_t max_depth = 2;
    std::optional<double> max_error;  // None: no bound
    double time_limit = 600.0;
    bool always_sort = true;
    std::string heuristic = "none";
    bool fast_d2 = true;
    bool similarity_lb = true;
    bool dynamic_branching = true;
    std::string error_function_input = "class_counts";
    std::optional<rules::CountSpec> discrepancy;
    std::optional<rules::GainSpec> gain;
    std::optional<rules::CountSpec> topk;
    std::optional<rules::RestartSpec> restart;
    std::optional<rules::PuritySpec> purity;
    binding::Ref error_function;  // empty: the misclassification count
};

// The wrappers of the user's function inside one search: the search's own
// and its depth-2 solver's, both null without a function. The search owns
// them from its construction to its destruction, and a move of the search
// leaves them where they are, so these stay valid as long as it lives.
using PythonErrors = std::array<errors::PythonError*, 2>;

// The user's function as a PythonError sharing `slot` (also stored in
// `made`), or, without one, the native misclassification count.
std::unique_ptr<::quorra::algorithms::common::errors::ErrorWrapper> wrap_error_function(
    const binding::Ref& error_function, const errors::SharedErrorSlot& slot, errors::PythonError*& made);

struct Search {
    ::quorra::algorithms::optimal::dl85::DL85 dl85;
    PythonErrors python_errors;
};

// The search; ValueError for an unknown option string (heuristic, then
// error_function_input, then the step strategies of the discrepancy, gain
// and top-k records) and for row-index input without an error function.
// The hard time limit's clock starts here.
Search build_search(const Settings& settings, const errors::SharedErrorSlot& slot);

}  // namespace native::quorra::dl85
