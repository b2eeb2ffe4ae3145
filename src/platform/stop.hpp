// A way to end a long computation early from outside it. The cores poll a
// StopCheck beside their clock tests and end as they end at a time limit;
// who asks, and why (a pending Ctrl-C, a failed Python callback), is the
// caller's business, so the cores stay free of Python.
//
//   class Mine final : public platform::StopCheck {
//       bool stop_requested() override { return flag_.load(); }
//   };
//   search.set_stop_check(&mine);   // polled until set back to nullptr
#pragma once

namespace platform {

class StopCheck {
public:
    virtual ~StopCheck() = default;

    // Whether the computation should end now. Polled from the computation's
    // thread as often as its clock is read, so it must be cheap. Once it has
    // answered true it answers true for the rest of the computation.
    // Not noexcept: an implementation may call into an interpreter that
    // unwinds the thread.
    [[nodiscard]] virtual bool stop_requested() = 0;

protected:
    StopCheck() = default;
    StopCheck(const StopCheck&) = default;
    StopCheck& operator=(const StopCheck&) = default;
};

}  // namespace platform
