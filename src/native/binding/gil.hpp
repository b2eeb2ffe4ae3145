// Per-thread bookkeeping of the interpreter lock, and the guards that
// release and re-take it.
//
// The limited API cannot tell whether the current thread holds the lock, yet
// a reference may be dropped on a thread that released it (a search object
// that owns a Python callable, destroyed while the lock is released). So the
// layer counts it itself: every entry from Python (`CallGuard`, placed by the
// boundary wrappers of boundary.hpp) and every `AcquireGil` counts the lock as
// held; `allow_threads` counts it as released while its body runs. `Ref`
// reads the count to decref at once or to defer the decref until the next
// entry.
//
//   result = binding::allow_threads([&] {   // the lock is released here
//       return search.run();                // no Python API in here
//   });                                     // the lock is held again
//
// Inside `allow_threads`, Python may only be touched under an `AcquireGil`.
//
// A thread ended by the interpreter. While the interpreter shuts down, a
// thread other than the one shutting it down (a daemon thread) that tries to
// take the lock is ended on the spot: it never gets the lock back and its
// stack is unwound by a forced unwind (`abi::__forced_unwind`), which runs
// destructors and `catch (...)` blocks like an exception but must be
// rethrown and must never meet a `noexcept` frame (either aborts the
// process). So:
// - nothing on a path that can take the lock is `noexcept`, the guards'
//   destructors included;
// - every `catch (...)` that would not rethrow asks
//   `detail::handling_forced_unwind()` first, and rethrows then (the
//   unwind carries no C++ exception object, so it is told apart by that,
//   not by a `catch` of `abi::__forced_unwind&`, which binds a reference to
//   nothing);
// - the first guard that sees the unwind marks the thread as ending; from
//   then on no guard or reference of the thread touches Python (releases are
//   deferred, the lock is neither given back nor taken again). A C API call
//   that may run Python code, and with it give the lock up and take it back,
//   goes through `run_python` for the same reason.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "native/binding/python.hpp"

namespace native::binding {

namespace detail {
// How many guards of this thread currently count the lock as held.
inline thread_local int gil_depth = 0;
// The interpreter is ending this thread: it holds no lock and never will.
inline thread_local bool thread_ending = false;
// Carries out the reference releases deferred while no lock was held.
void drain_deferred_releases();
// Inside a `catch (...)`: whether what is being handled is no C++ exception
// but the forced unwind by which the interpreter ends this thread (the only
// foreign exception that reaches this code): the runtime hands out no
// exception_ptr for a foreign exception.
inline bool handling_forced_unwind() noexcept { return !std::current_exception(); }
}  // namespace detail

// Whether this thread holds the interpreter lock, as far as the layer knows.
inline bool gil_held() noexcept { return detail::gil_depth > 0 && !detail::thread_ending; }

// Runs `call`, a C API call that may run Python code (a user's callable, a
// conversion that may call `__float__`), so that a forced unwind out of it
// marks the thread as ending before any destructor of the caller runs.
template <class Call>
decltype(auto) run_python(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (...) {
        // A C API call throws nothing else.
        detail::thread_ending = detail::thread_ending || detail::handling_forced_unwind();
        throw;
    }
}

// Marks an entry from Python into native code: the lock is held for its scope.
class CallGuard {
public:
    CallGuard() {
        ++detail::gil_depth;
        detail::drain_deferred_releases();
    }
    ~CallGuard() { --detail::gil_depth; }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
};

// Runs `body` with the interpreter lock released and takes the lock back
// afterwards, also when `body` throws; then carries out the deferred
// reference releases and returns what `body` returned. Taking the lock back
// happens outside any destructor, so that a forced unwind from it passes.
template <class Body>
auto allow_threads(Body&& body) -> std::invoke_result_t<Body> {
    const int saved_depth = detail::gil_depth;
    PyThreadState* const state = PyEval_SaveThread();
    detail::gil_depth = 0;
    const auto relock = [&] {
        run_python([&] { PyEval_RestoreThread(state); });
        detail::gil_depth = saved_depth;
        // References dropped while the lock was out, on this thread or any
        // other, need not wait for the next entry from Python.
        detail::drain_deferred_releases();
    };
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
            std::forward<Body>(body)();
            relock();
        } else {
            std::invoke_result_t<Body> result = std::forward<Body>(body)();
            relock();
            return result;
        }
    } catch (...) {
        if (detail::handling_forced_unwind()) {
            // The thread is ending (inside the body or in relock): the lock
            // is not ours to take.
            detail::thread_ending = true;
            throw;
        }
        relock();
        throw;
    }
}

// Takes the interpreter lock for its scope from a thread that may not hold
// it (a core calling back into Python). Nesting is allowed: a thread that
// already holds the lock keeps it after the scope.
class AcquireGil {
public:
    AcquireGil() : state_(run_python([] { return PyGILState_Ensure(); })) {
        ++detail::gil_depth;
        detail::drain_deferred_releases();
    }
    ~AcquireGil() noexcept(false) {
        if (detail::thread_ending) {
            return;  // the lock was lost with the thread
        }
        --detail::gil_depth;
        PyGILState_Release(state_);
    }
    AcquireGil(const AcquireGil&) = delete;
    AcquireGil& operator=(const AcquireGil&) = delete;

private:
    PyGILState_STATE state_;
};

}  // namespace native::binding
