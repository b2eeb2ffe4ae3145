// Ctrl-C for a long call that runs with the interpreter lock released.
// Python runs signal handlers only on the main thread, and only when it
// holds the lock, so a search running in native code never sees them. A
// `SignalWatch` is the StopCheck that a core polls for them: about every
// 0.1 s it takes the lock briefly and runs the pending handlers; a handler
// that raises (SIGINT's raises KeyboardInterrupt) stops the computation, and
// the exception is raised by the call once it holds the lock again.
//
//   binding::SignalWatch signals;                 // lock held
//   search.set_stop_check(&signals);
//   binding::allow_threads([&] { search.run(); });
//   search.set_stop_check(nullptr);
//   signals.raise_if_stopped();                   // KeyboardInterrupt
//
// On any other thread it never stops anything and never takes the lock.
#pragma once

#include <optional>

#include "native/binding/error.hpp"
#include "platform/clock.hpp"
#include "platform/stop.hpp"

namespace native::binding {

class SignalWatch final : public platform::StopCheck {
public:
    // How long a computation runs between two looks at the signals.
    static constexpr double interval_seconds = 0.1;

    // Needs the interpreter lock (it tells the main thread from the others).
    SignalWatch();

    // Cheap between looks (one clock read); a look takes the lock. Polled
    // from the thread that made the watch, with the lock released.
    [[nodiscard]] bool stop_requested() override;

    // Whether a handler raised during the computation.
    [[nodiscard]] bool stopped() const { return exception_.has_value(); }

    // With the lock held: raises the handler's exception, if one was kept.
    void raise_if_stopped();

private:
    bool watching_;
    platform::Instant next_look_;
    std::optional<PendingException> exception_;
};

}  // namespace native::binding
