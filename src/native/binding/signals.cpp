// The signal watch: the main thread's identity, and the look at the signals.
#include "native/binding/signals.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "native/binding/gil.hpp"
#include "native/binding/ref.hpp"

namespace native::binding {

namespace {

// The identity of the interpreter's main thread (the only one that runs
// signal handlers), 0 when it cannot be told. Asked once per process (a
// forked child asks again: its main thread is the one that forked). Needs
// the lock.
unsigned long main_thread_ident() {
    static std::atomic<pid_t> asked_in{0};
    static std::atomic<unsigned long> ident{0};
    const pid_t pid = getpid();
    if (asked_in.load() == pid) {
        return ident.load();
    }
    unsigned long found = 0;
    // Both calls may run Python code (an import, a method).
    Ref threading = Ref::steal(run_python([] { return PyImport_ImportModule("threading"); }));
    Ref main = threading ? Ref::steal(run_python([&] {
                               return PyObject_CallMethod(threading.get(), "main_thread", nullptr);
                           }))
                         : Ref();
    Ref number = main ? Ref::steal(PyObject_GetAttrString(main.get(), "ident")) : Ref();
    if (number) {
        found = PyLong_AsUnsignedLong(number.get());
    }
    if (PyErr_Occurred() != nullptr) {
        // Without it the call is simply not interruptible.
        PyErr_Clear();
        found = 0;
    }
    ident.store(found);
    asked_in.store(pid);
    return found;
}

platform::Instant after_interval(platform::Instant from) {
    return from + std::chrono::duration_cast<platform::MonotonicClock::duration>(
                      std::chrono::duration<double>(SignalWatch::interval_seconds));
}

}  // namespace

SignalWatch::SignalWatch()
    : watching_(PyThread_get_thread_ident() == main_thread_ident()), next_look_(after_interval(platform::now())) {}

bool SignalWatch::stop_requested() {
    if (exception_) {
        return true;
    }
    if (!watching_) {
        return false;
    }
    const platform::Instant now = platform::now();
    if (now < next_look_) {
        return false;
    }
    AcquireGil gil;
    if (run_python([] { return PyErr_CheckSignals(); }) != 0) {
        exception_ = PendingException::take();
        if (!exception_) {
            // A handler reported failure without an exception.
            ensure_pending();
            exception_ = PendingException::take();
        }
    }
    // Timed from the end of the look: handlers may take long.
    next_look_ = after_interval(platform::now());
    return exception_.has_value();
}

void SignalWatch::raise_if_stopped() {
    if (exception_) {
        std::optional<PendingException> raised = std::move(exception_);
        exception_.reset();
        std::move(*raised).restore();
        throw Raised{};
    }
}

}  // namespace native::binding
