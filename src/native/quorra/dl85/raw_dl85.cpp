// RawDL85's constructor, its two fit methods, its result members and the
// class's registration in the quorra submodule.
//
// What a call leaves behind:
// - the error slot is emptied when a fit starts, so only an exception of
//   this call's passes is raised;
// - a fit that raises leaves the fitted mark and the status as they were,
//   while the passes it ran have already replaced the search's tree and
//   statistics;
// - a failure inside a pass (a broken invariant) leaves the search half
//   updated: every later fit refuses it with the panic exception;
// - a pass that runs out of memory (MemoryError), or that a signal handler
//   stops (KeyboardInterrupt), leaves the search as a failed error function
//   does, below; the tree of the last pass that ended stays readable;
// - a failure of the user's error function leaves answers in the cache that
//   were scored without it (+inf), which a continued search would take as
//   proven: the next fit starts a new search from the constructor's
//   arguments instead, on whatever data it is given, with its time limit
//   counted afresh.
#include "native/quorra/dl85/raw_dl85.hpp"

#include <limits>
#include <new>
#include <string>
#include <utility>

#include "native/binding/class_def.hpp"
#include "native/binding/convert.hpp"
#include "native/binding/error.hpp"
#include "native/binding/gil.hpp"
#include "native/binding/numpy.hpp"
#include "native/quorra/data/cover.hpp"
#include "native/quorra/dl85/same_data.hpp"
#include "native/quorra/dl85/search.hpp"
#include "native/quorra/output/not_fitted.hpp"
#include "native/quorra/output/statistics.hpp"
#include "native/quorra/output/tree_arrays.hpp"
#include "native/registry.hpp"
#include "platform/clock.hpp"
#include "platform/invariant.hpp"

namespace native::quorra::dl85 {

namespace {

using ::quorra::algorithms::optimal::rules::SearchStatus;

constexpr binding::Signature<16> create_signature{
    "RawDL85",
    {"min_sup", "max_depth", "max_error", "time_limit", "always_sort", "heuristic", "fast_d2", "similarity_lb",
     "dynamic_branching", "error_function_input", "discrepancy", "gain", "topk", "restart", "purity",
     "error_function"},
    0};
constexpr binding::Signature<2> fit_signature{"fit", {"x", "y"}, 1};
constexpr binding::Signature<3> fit_anytime_signature{"fit_anytime", {"x", "y", "callback"}, 3};

const char* status_text(Status status) { return status == Status::time_limit ? "time_limit" : "optimal"; }

// y as the caller gave it: None or omitted means no labels (clustering).
using OptionalLabels = std::optional<data::Labels>;

}  // namespace

RawDL85 RawDL85::create(binding::RawArgs raw) {
    auto args = binding::parse(create_signature, raw);
    Settings s;
    s.min_sup = args.get_or<std::uint64_t>(0, 1);
    s.max_depth = args.get_or<std::uint64_t>(1, 2);
    s.max_error = args.get_or<std::optional<double>>(2, std::nullopt);
    s.time_limit = args.get_or<double>(3, 600.0);
    s.always_sort = args.get_or<bool>(4, true);
    s.heuristic = args.get_or<std::string>(5, "none");
    s.fast_d2 = args.get_or<bool>(6, true);
    s.similarity_lb = args.get_or<bool>(7, true);
    s.dynamic_branching = args.get_or<bool>(8, true);
    s.error_function_input = args.get_or<std::string>(9, "class_counts");
    s.discrepancy = rules::read_discrepancy(args[10]);
    s.gain = rules::read_gain(args[11]);
    s.topk = rules::read_topk(args[12]);
    s.restart = rules::read_restart(args[13]);
    s.purity = rules::read_purity(args[14]);
    if (args.given(15) && args[15] != Py_None) {
        s.error_function = binding::Ref::borrow(args[15]);
    }

    auto slot = std::make_shared<errors::ErrorSlot>();
    auto search = build_search(s, slot);
    return RawDL85(std::move(s), std::move(search), std::move(slot));
}

void RawDL85::raise_error_function_failure() {
    if (error_slot_->holds()) {
        stale_ = true;
    }
    errors::raise_stored(*error_slot_);
}

void RawDL85::raise_if_stopped(PassStop& stop) {
    raise_error_function_failure();
    if (stop.signals.stopped()) {
        // The pass ended at an arbitrary node: what its cache holds there is
        // no more final than after a time limit, which never lets a later
        // pass run.
        stale_ = true;
        stop.signals.raise_if_stopped();
    }
}

void RawDL85::restart_if_stale() {
    if (stale_) {
        Search fresh = build_search(settings_, error_slot_);
        // The new wrappers first: the old ones die inside the assignment,
        // and a traversal, should anything run one then, must not meet them.
        python_errors_ = fresh.python_errors;
        search_ = std::move(fresh.dl85);
        data_.reset();
        stale_ = false;
    }
}

void RawDL85::require_intact() const {
    if (broken_) {
        platform::broken_invariant("this search was stopped by a failure inside a pass and cannot continue");
    }
    if (cleared_) {
        // Rebuilt without it, the search would silently score leaves with
        // the misclassification count.
        binding::raise(PyExc_RuntimeError, "this search's error function was released by the garbage collector");
    }
}

// Why the collector may run these while a fit of this object runs on
// another thread with the interpreter lock released:
// - traverse reads `settings_.error_function`, `python_errors_` and the
//   wrappers' callables. A fit changes the first two only with the lock
//   held (at construction and when a stale search is rebuilt), and nothing
//   changes a wrapper's callable but `clear`, also with the lock held; the
//   pass itself reads the callable only under the lock. So traverse, which
//   runs with the lock held, never meets a write, and the pointers it
//   follows stay valid: the wrappers live as long as the search that owns
//   them, which a fit replaces only with the lock held.
// - clear runs only on an object that nothing outside the garbage refers
//   to, and a running fit refers to its object (its caller holds it), so it
//   never meets a running fit. Were it ever called during one, the pass
//   would still be sound: each call of the function holds a reference of
//   its own while it runs, and a wrapper without its function fails like a
//   raising function, with a RuntimeError that the fit raises.
int RawDL85::traverse(visitproc visit, void* arg) const noexcept {
    Py_VISIT(settings_.error_function.get());
    for (const errors::PythonError* wrapper : python_errors_) {
        if (wrapper != nullptr) {
            if (int stop = wrapper->traverse(visit, arg)) {
                return stop;
            }
        }
    }
    return 0;
}

void RawDL85::clear() noexcept {
    cleared_ = true;
    settings_.error_function.reset();
    for (errors::PythonError* wrapper : python_errors_) {
        if (wrapper != nullptr) {
            wrapper->clear();
        }
    }
}

::quorra::cover::Cover& RawDL85::data_for(::quorra::cover::Cover fresh) {
    if (search_.statistics().restarts == 0) {
        data_.emplace(std::move(fresh));
        return *data_;
    }
    platform::require(data_.has_value(), "A search that ran a pass keeps its data");
    if (std::optional<std::string> mismatch = data_mismatch(*data_, fresh)) {
        binding::raise(PyExc_ValueError, *mismatch);
    }
    return *data_;
}

bool RawDL85::time_is_up() const {
    const auto& limit = search_.hard_time_limit();
    return platform::seconds_since(limit.start()) >= limit.limit();
}

template <class Passes>
auto RawDL85::run_unlocked(platform::StopCheck& stop, Passes&& passes) {
    struct Watching {
        ::quorra::algorithms::optimal::dl85::DL85& search;
        ~Watching() { search.set_stop_check(nullptr); }
    } watching{search_};
    search_.set_stop_check(&stop);
    return binding::allow_threads([&] {
        try {
            return std::forward<Passes>(passes)();
        } catch (const std::bad_alloc&) {
            // Running out of memory is no broken invariant: the half-done
            // pass is dropped with the search, which the next fit replaces.
            stale_ = true;
            throw;
        } catch (...) {
            broken_ = true;
            throw;
        }
    });
}

binding::Ref RawDL85::fit(binding::RawArgs raw) {
    auto args = binding::parse(fit_signature, raw);
    binding::ExclusiveBorrow busy(borrow_);
    require_intact();
    (void)error_slot_->take();
    const auto x = args.get<data::Features>(0);
    const auto y = args.get_or<OptionalLabels>(1, std::nullopt);
    ::quorra::cover::Cover fresh = data::cover(x, y ? &*y : nullptr);
    restart_if_stale();
    ::quorra::cover::Cover& cover = data_for(std::move(fresh));

    PassStop stop(*error_slot_);
    const bool time_up = run_unlocked(stop, [&] {
        while (!time_is_up()) {
            if (search_.partial_fit(cover).second != SearchStatus::BudgetExhausted || stop.stop_requested()) {
                return time_is_up();
            }
        }
        return true;
    });
    raise_if_stopped(stop);
    status_ = time_up ? Status::time_limit : Status::optimal;
    fitted_ = true;
    return binding::Ref::borrow(Py_None);
}

binding::Ref RawDL85::fit_anytime(binding::RawArgs raw) {
    auto args = binding::parse(fit_anytime_signature, raw);
    binding::ExclusiveBorrow busy(borrow_);
    require_intact();
    (void)error_slot_->take();
    const auto x = args.get<data::Features>(0);
    const auto y = args.get<OptionalLabels>(1);
    const binding::Ref callback = binding::Ref::borrow(args[2]);
    ::quorra::cover::Cover fresh = data::cover(x, y ? &*y : nullptr);
    restart_if_stale();
    ::quorra::cover::Cover& cover = data_for(std::move(fresh));

    double best = std::numeric_limits<double>::infinity();
    PassStop stop(*error_slot_);
    for (;;) {
        const SearchStatus status = run_unlocked(stop, [&] { return search_.partial_fit(cover).second; });
        raise_if_stopped(stop);
        const bool time_up = time_is_up();
        const bool exhausted = !time_up && status == SearchStatus::BudgetExhausted;
        const char* text = time_up ? "time_limit" : exhausted ? "budget_exhausted" : "optimal";

        const double error = search_.tree().root_error();
        if (best > error) {
            const double seconds = platform::seconds_since(search_.hard_time_limit().start());
            binding::Ref error_value = binding::to_python(error);
            binding::Ref seconds_value = binding::to_python(seconds);
            binding::Ref text_value = binding::to_python(std::string_view(text));
            binding::Ref ignored = binding::Ref::checked(binding::run_python([&] {
                return PyObject_CallFunctionObjArgs(callback.get(), error_value.get(), seconds_value.get(),
                                                    text_value.get(), nullptr);
            }));
            best = error;
        }
        if (!exhausted) {
            status_ = time_up ? Status::time_limit : Status::optimal;
            break;
        }
    }
    fitted_ = true;
    return binding::Ref::borrow(Py_None);
}

void RawDL85::require_fitted() const {
    if (!fitted_) {
        output::raise_not_fitted();
    }
}

binding::Ref RawDL85::tree_arrays() {
    binding::SharedBorrow reading(borrow_);
    require_fitted();
    return output::tree_arrays(search_.tree());
}

binding::Ref RawDL85::statistics() {
    binding::SharedBorrow reading(borrow_);
    require_fitted();
    return output::statistics(search_.statistics());
}

binding::Ref RawDL85::error() {
    binding::SharedBorrow reading(borrow_);
    require_fitted();
    return binding::to_python(search_.tree().root_error());
}

binding::Ref RawDL85::status() {
    binding::SharedBorrow reading(borrow_);
    require_fitted();
    return binding::to_python(std::string_view(status_text(status_)));
}

namespace {

binding::Class<RawDL85> raw_dl85_class{
    "vellic._native.quorra.RawDL85",
    "RawDL85(min_sup=1, max_depth=2, max_error=None, time_limit=600.0, always_sort=True, heuristic=\"none\", "
    "fast_d2=True, similarity_lb=True, dynamic_branching=True, error_function_input=\"class_counts\", "
    "discrepancy=None, gain=None, topk=None, restart=None, purity=None, error_function=None)\n"
    "--\n"
    "\n"
    "The DL8.5 search, as `vellic.DL85Classifier` and `vellic.DL85Cluster`\n"
    "drive it. Options arrive as strings and rules as plain Python objects;\n"
    "both are documented on the Python classes.",
    binding::constructor<&RawDL85::create>,
    {binding::method<&RawDL85::fit>("fit",
                                    "fit($self, x, y=None)\n"
                                    "--\n"
                                    "\n"
                                    "Runs the search to completion, or until the time limit. `y` holds\n"
                                    "labels encoded as `0..k-1`; clustering passes none."),
     binding::method<&RawDL85::fit_anytime>(
         "fit_anytime",
         "fit_anytime($self, x, y, callback)\n"
         "--\n"
         "\n"
         "Runs the search one pass at a time, as `fit` does, and calls\n"
         "`callback(error, seconds, status)` whenever a pass improves the tree.\n"
         "\n"
         "Passes differ only when rules bound them: each pass relaxes the rules\n"
         "until one runs unbounded. `status` is `\"budget_exhausted\"` while a\n"
         "rule still bounds the search, then `\"optimal\"`, or `\"time_limit\"`."),
     binding::method_noargs<&RawDL85::tree_arrays>("tree_arrays", output::tree_arrays_doc)},
    {binding::attribute<&RawDL85::statistics>("statistics", ""),
     binding::attribute<&RawDL85::error>("error", "The error of the fitted tree, as the error function measures it."),
     binding::attribute<&RawDL85::status>("status",
                                          "`\"optimal\"` if the search ran to completion, `\"time_limit\"` if it\n"
                                          "stopped at `time_limit` with the best tree found so far.")}};

const ClassRegistration registration{ClassSlot::raw_dl85, raw_dl85_class};

}  // namespace

}  // namespace native::quorra::dl85
