// Per-thread bookkeeping of the interpreter lock, and the RAII guards that
// release and re-take it.
//
// The limited API cannot tell whether the current thread holds the lock, yet
// a reference may be dropped on a thread that released it (a search object
// that owns a Python callable, destroyed while the lock is released). So the
// layer counts it itself: every entry from Python (`CallGuard`, placed by the
// boundary wrappers of boundary.hpp) and every `AcquireGil` counts the lock as
// held; `AllowThreads` counts it as released for its scope. `Ref` reads the
// count to decref at once or to defer the decref until the next entry.
//
//   {
//       binding::AllowThreads unlocked;   // the lock is released here
//       result = search.run();            // no Python API in this scope
//   }                                     // the lock is held again
//
// Inside `AllowThreads`, Python may only be touched under an `AcquireGil`.
#pragma once

#include "native/binding/python.hpp"

namespace native::binding {

namespace detail {
// How many guards of this thread currently count the lock as held.
inline thread_local int gil_depth = 0;
// Carries out the reference releases deferred while no lock was held.
void drain_deferred_releases() noexcept;
}  // namespace detail

// Whether this thread holds the interpreter lock, as far as the layer knows.
inline bool gil_held() noexcept { return detail::gil_depth > 0; }

// Marks an entry from Python into native code: the lock is held for its scope.
class CallGuard {
public:
    CallGuard() noexcept {
        ++detail::gil_depth;
        detail::drain_deferred_releases();
    }
    ~CallGuard() { --detail::gil_depth; }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
};

// Releases the interpreter lock for its scope and takes it back at the end,
// also when the scope is left by an exception; then carries out the deferred
// reference releases.
class AllowThreads {
public:
    AllowThreads() noexcept : saved_depth_(detail::gil_depth), state_(PyEval_SaveThread()) {
        detail::gil_depth = 0;
    }
    ~AllowThreads() {
        PyEval_RestoreThread(state_);
        detail::gil_depth = saved_depth_;
        // References dropped while the lock was out, on this thread or any
        // other, need not wait for the next entry from Python.
        detail::drain_deferred_releases();
    }
    AllowThreads(const AllowThreads&) = delete;
    AllowThreads& operator=(const AllowThreads&) = delete;

private:
    int saved_depth_;
    PyThreadState* state_;
};

// Takes the interpreter lock for its scope from a thread that may not hold
// it (a core calling back into Python). Nesting is allowed: a thread that
// already holds the lock keeps it after the scope.
class AcquireGil {
public:
    AcquireGil() noexcept : state_(PyGILState_Ensure()) {
        ++detail::gil_depth;
        detail::drain_deferred_releases();
    }
    ~AcquireGil() {
        --detail::gil_depth;
        PyGILState_Release(state_);
    }
    AcquireGil(const AcquireGil&) = delete;
    AcquireGil& operator=(const AcquireGil&) = delete;

private:
    PyGILState_STATE state_;
};

}  // namespace native::binding
