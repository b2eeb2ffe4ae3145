// `vellic._native.quorra.RawDL85`: the DL8.5 search from Python. The object
// owns one search for its whole life; every fit continues it, with its
// cache, counters and rule states, on the data of its first pass. A fit
// converts the arrays into a cover with the interpreter lock held and runs
// the passes with the lock released (`fit` for its whole loop, `fit_anytime`
// per pass, so that its callback runs in between).
//
// The user's error function is an ordinary part of an estimator, often its
// bound method, which leads back to the estimator that holds this object:
// the object takes part in cyclic garbage collection. It owns three
// references to the function (its settings' and the two wrappers' inside
// the search), and no other Python object outlives a call.
#pragma once

#include <optional>

#include "native/binding/args.hpp"
#include "native/binding/borrow.hpp"
#include "native/binding/ref.hpp"
#include "native/binding/signals.hpp"
#include "native/quorra/dl85/search.hpp"
#include "native/quorra/errors/error_slot.hpp"
#include "platform/stop.hpp"
#include "quorra/algorithms/optimal/dl85/dl85.hpp"
#include "quorra/cover/cover.hpp"

namespace native::quorra::dl85 {

// How the last successful fit ended.
enum class Status { optimal, time_limit };

// What ends a pass early besides the time limit: the error function failed
// (its exception waits in the slot, and the rest of the pass would score
// every leaf +inf) or a signal handler raised (Ctrl-C).
class PassStop final : public platform::StopCheck {
public:
    explicit PassStop(const errors::ErrorSlot& slot) : slot_(slot) {}
    [[nodiscard]] bool stop_requested() override { return slot_.holds() || signals.stop_requested(); }

    binding::SignalWatch signals;

private:
    const errors::ErrorSlot& slot_;
};

class RawDL85 {
public:
    // RawDL85(min_sup=1, max_depth=2, max_error=None, ...): sixteen
    // parameters, converted in order before any option string is matched.
    static RawDL85 create(binding::RawArgs raw);

    // fit($self, x, y=None) -> None
    binding::Ref fit(binding::RawArgs raw);
    // fit_anytime($self, x, y, callback) -> None
    binding::Ref fit_anytime(binding::RawArgs raw);
    binding::Ref tree_arrays();
    binding::Ref statistics();
    binding::Ref error();
    binding::Ref status();

    // For the collector: each reference to the error function, once.
    int traverse(visitproc visit, void* arg) const noexcept;
    // Drops them; the object then refuses to fit.
    void clear() noexcept;

private:
    RawDL85(Settings settings, Search search, errors::SharedErrorSlot slot) noexcept
        : settings_(std::move(settings)),
          search_(std::move(search.dl85)),
          python_errors_(search.python_errors),
          error_slot_(std::move(slot)) {}

    // Refuses a search that a broken invariant stopped mid-pass, and one
    // whose error function the collector released.
    void require_intact() const;
    // Raises the exception the error function left in the slot, if any; the
    // search then holds answers scored without the function.
    void raise_error_function_failure();
    // Replaces a search whose cache holds such answers by a new one.
    void restart_if_stale();
    // The cover to search: `fresh` itself when no pass has run yet (kept as
    // the search's data), else the first data, provided `fresh` equals it
    // (ValueError otherwise, before anything changes).
    ::quorra::cover::Cover& data_for(::quorra::cover::Cover fresh);
    // Runs `passes` with the interpreter lock released and `stop` polled
    // by the search, and returns what it returns. Running out of memory
    // inside it leaves the search stale; any other failure marks it broken.
    template <class Passes>
    auto run_unlocked(platform::StopCheck& stop, Passes&& passes);
    // After passes that `stop` may have ended early: raises the error
    // function's exception, else a signal handler's; either leaves the
    // search to be replaced by the next fit.
    void raise_if_stopped(PassStop& stop);
    // Whether the time since the search's start has reached `time_limit`.
    bool time_is_up() const;
    // RuntimeError before the first successful fit.
    void require_fitted() const;

    // The converted constructor arguments, to build the search anew.
    Settings settings_;
    ::quorra::algorithms::optimal::dl85::DL85 search_;
    // The wrappers inside `search_`, replaced with it.
    PythonErrors python_errors_;
    errors::SharedErrorSlot error_slot_;
    // The cover the search's first pass ran on, kept for every later pass.
    std::optional<::quorra::cover::Cover> data_;
    bool fitted_ = false;
    bool broken_ = false;
    // The collector took the error function away.
    bool cleared_ = false;
    // The error function failed during a pass: the cache holds +inf for
    // every leaf scored after the failure, as if those answers were proven.
    bool stale_ = false;
    Status status_ = Status::optimal;
    binding::BorrowFlag borrow_;
};

}  // namespace native::quorra::dl85
