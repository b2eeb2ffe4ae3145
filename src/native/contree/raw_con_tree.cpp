// RawConTree's constructor, its two fit methods, its result members and the
// class's registration in the contree submodule.
//
// What a call leaves behind: only a call that succeeds replaces the stored
// result (tree, statistics and status together). A refused array, a
// parameter the data refuses, an unusable tree, a raising callback, a
// Ctrl-C or a broken invariant inside the search leave the previous
// result, or the unfitted state, as they were; the search itself is dropped
// either way.
#include "native/contree/raw_con_tree.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "native/binding/class_def.hpp"
#include "native/binding/convert.hpp"
#include "native/binding/error.hpp"
#include "native/binding/gil.hpp"
#include "native/binding/numpy.hpp"
#include "native/binding/signals.hpp"
#include "native/binding/text.hpp"
#include "native/contree/dataset.hpp"
#include "native/contree/options.hpp"
#include "native/contree/output.hpp"
#include "native/quorra/output/not_fitted.hpp"
#include "native/registry.hpp"

namespace native::contree {

namespace {

constexpr binding::Signature<11> create_signature{
    "RawConTree",
    {"min_sup", "max_depth", "max_time", "max_error", "max_gap", "split_selection", "sort_by_heuristic", "fast_d2",
     "use_lds", "random_state", "budget_schedule"},
    0};
constexpr binding::Signature<2> fit_signature{"fit", {"x", "y"}, 2};
constexpr binding::Signature<3> fit_anytime_signature{"fit_anytime", {"x", "y", "callback"}, 2};

// An argument converted as `get_or` converts it, an integer out of range
// naming the parameter in its OverflowError as a wrong type does in its
// TypeError: "argument 'max_error': can't convert negative int to unsigned".
template <class T>
T setting(const binding::Arguments<11>& args, std::size_t i, T fallback) {
    try {
        return args.get_or<T>(i, std::move(fallback));
    } catch (const binding::Raised&) {
        if (PyErr_ExceptionMatches(PyExc_OverflowError) != 0) {
            std::optional<binding::PendingException> original = binding::PendingException::take();
            binding::raise(PyExc_OverflowError, binding::text("argument '", create_signature.parameters[i],
                                                              "': ", binding::str(original->value())));
        }
        throw;
    }
}

// Runs `body`, which touches no Python object, with the interpreter lock
// released, and returns what it returns; the lock is held again afterwards,
// also when `body` throws.
template <class Body>
auto without_lock(Body&& body) {
    return binding::allow_threads(std::forward<Body>(body));
}

// callback(error, seconds, status); its result is dropped, its exception
// raised.
void call(PyObject* callback, const binding::Ref& error, const binding::Ref& seconds, const binding::Ref& status) {
    binding::Ref ignored = binding::Ref::checked(binding::run_python(
        [&] { return PyObject_CallFunctionObjArgs(callback, error.get(), seconds.get(), status.get(), nullptr); }));
}

// Ends the call with the exception of a signal handler: one that ran while
// the search was asking (which stopped it), or one whose signal came after
// the search's last look and is pending now. Called with the lock held,
// before anything is stored, so an interrupted fit keeps the previous
// result wherever the signal lands.
void raise_if_interrupted(binding::SignalWatch& signals) {
    signals.raise_if_stopped();
    if (binding::run_python([] { return PyErr_CheckSignals(); }) != 0) {
        throw binding::Raised{};
    }
}

// A SearchError as the Python exception of its kind: an unusable result
// tree is the search's fault (RuntimeError), anything else the caller's
// (ValueError).
[[noreturn]] void search_err(const core::SearchError& error) {
    binding::raise(error.kind() == core::SearchError::Kind::InvalidTree ? PyExc_RuntimeError : PyExc_ValueError,
                   error.message());
}

}  // namespace

RawConTree RawConTree::create(binding::RawArgs raw) {
    auto args = binding::parse(create_signature, raw);
    Settings s;
    s.min_sup = setting<std::uint64_t>(args, 0, 1);
    s.max_depth = setting<std::uint64_t>(args, 1, 3);
    s.max_time = setting<double>(args, 2, 600.0);
    s.max_error = setting<std::optional<std::uint64_t>>(args, 3, std::nullopt).value_or(no_error_bound);
    s.max_gap = setting<std::uint64_t>(args, 4, 0);
    const auto split_selection = setting<std::string>(args, 5, "mid");
    s.sort_by_heuristic = setting<bool>(args, 6, false);
    s.fast_d2 = setting<bool>(args, 7, true);
    s.use_lds = setting<bool>(args, 8, false);
    s.random_state = setting<std::optional<std::uint64_t>>(args, 9, std::nullopt);
    const auto budget_schedule = setting<std::string>(args, 10, "diagonal");
    // Numbers are not range-checked here: the search checks `min_sup` and
    // `max_time` against the data when a fit starts.
    s.split_selection = contree::split_selection(split_selection);
    s.budget_schedule = contree::budget_schedule(budget_schedule);
    return RawConTree(s);
}

binding::Ref RawConTree::fit(binding::RawArgs raw) {
    auto args = binding::parse(fit_signature, raw);
    binding::ExclusiveBorrow busy(borrow_);
    const auto x = args.get<Features>(0);
    const auto y = args.get<Labels>(1);
    const Training training = dataset(x, y);
    const core::Dataset& data = training.data;

    // Ctrl-C ends the search at its next clock test; nothing is kept.
    binding::SignalWatch signals;
    std::expected<Result, core::SearchError> outcome =
        without_lock([&] { return contree::fit(settings_, data, &signals); });
    raise_if_interrupted(signals);
    if (!outcome) {
        search_err(outcome.error());
    }
    restore_labels(outcome->tree, training);
    result_ = std::move(*outcome);
    return binding::Ref::borrow(Py_None);
}

binding::Ref RawConTree::fit_anytime(binding::RawArgs raw) {
    auto args = binding::parse(fit_anytime_signature, raw);
    binding::ExclusiveBorrow busy(borrow_);
    const auto x = args.get<Features>(0);
    const auto y = args.get<Labels>(1);
    // Whether it can be called is found out at its first call.
    PyObject* callback = args.given(2) && args[2] != Py_None ? args[2] : nullptr;
    const Training training = dataset(x, y);
    const core::Dataset& data = training.data;

    LdsPasses passes(settings_, data);
    if (auto ready = passes.prepare(); !ready) {
        search_err(ready.error());
    }
    // Ctrl-C ends the pass at its next clock test; nothing is kept.
    binding::SignalWatch signals;
    passes.set_stop_check(&signals);
    std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    for (;;) {
        const bool finished = without_lock([&] { return passes.pass(); });
        raise_if_interrupted(signals);
        const std::uint64_t error = passes.statistics().error;
        if (error < last) {
            if (callback != nullptr) {
                // A pass that another pass follows reports "budget_exhausted"
                // by the search's own status: its tree is not proven optimal.
                const std::string_view status = core::status_text(passes.status());
                binding::Ref error_value = binding::to_python(error);
                binding::Ref seconds_value = binding::to_python(passes.statistics().duration);
                binding::Ref status_value = binding::to_python(status);
                call(callback, error_value, seconds_value, status_value);
            }
            last = error;
        }
        if (finished) {
            break;
        }
    }
    std::expected<core::Tree, core::TreeError> tree = passes.tree();
    if (!tree) {
        binding::raise(PyExc_RuntimeError, tree.error().message());
    }
    restore_labels(*tree, training);
    result_ = Result{std::move(*tree), passes.statistics(), passes.status()};
    return binding::Ref::borrow(Py_None);
}

const Result& RawConTree::fitted() const {
    if (!result_) {
        quorra::output::raise_estimator_not_fitted();
    }
    return *result_;
}

binding::Ref RawConTree::tree_arrays() {
    binding::SharedBorrow reading(borrow_);
    return contree::tree_arrays(fitted().tree);
}

binding::Ref RawConTree::statistics() {
    binding::SharedBorrow reading(borrow_);
    return contree::statistics(fitted().statistics);
}

binding::Ref RawConTree::status() {
    binding::SharedBorrow reading(borrow_);
    return binding::to_python(std::string_view(core::status_text(fitted().status)));
}

binding::Ref RawConTree::error() {
    binding::SharedBorrow reading(borrow_);
    return binding::to_python(fitted().statistics.error);
}

namespace {

binding::Class<RawConTree> raw_con_tree_class{
    "vellic._native.contree.RawConTree",
    "RawConTree(min_sup=1, max_depth=3, max_time=600.0, max_error=None, max_gap=0, split_selection=\"mid\", "
    "sort_by_heuristic=False, fast_d2=True, use_lds=False, random_state=None, budget_schedule=\"diagonal\")\n"
    "--\n"
    "\n",
    binding::constructor<&RawConTree::create>,
    {binding::method<&RawConTree::fit>("fit",
                                       "fit($self, x, y)\n"
                                       "--\n"
                                       "\n"
                                       "Fits the tree. `y` must already be encoded as `0..n_classes`."),
     binding::method<&RawConTree::fit_anytime>(
         "fit_anytime",
         "fit_anytime($self, x, y, callback=None)\n"
         "--\n"
         "\n"
         "Runs the anytime search, reporting each improvement as it happens.\n"
         "\n"
         "`callback(error, seconds, status)` is invoked whenever a pass finds a\n"
         "better tree."),
     binding::method_noargs<&RawConTree::tree_arrays>(
         "tree_arrays",
         "tree_arrays($self)\n"
         "--\n"
         "\n"
         "The tree as flat arrays, in the shape scikit-learn's own `tree_` uses.\n"
         "\n"
         "`children_left[i] == -1` marks a leaf, whose prediction is `value[i]`.")},
    {binding::attribute<&RawConTree::statistics>("statistics", ""),
     binding::attribute<&RawConTree::status>(
         "status", "Why the search stopped: only `\"optimal\"` means the tree is proven best."),
     binding::attribute<&RawConTree::error>("error", "")}};

const ClassRegistration registration{ClassSlot::raw_con_tree, raw_con_tree_class};

}  // namespace

}  // namespace native::contree
