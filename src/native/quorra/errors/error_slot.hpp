// `ErrorSlot`: where an exception of the user's error function waits while
// the search that met it ends its pass. The search runs with the
// interpreter lock released and cannot stop on a failure at once, so
// `PythonError` parks the exception here, the pass's stop check sees it at
// the next clock test, and the fit method raises it, unchanged, once it
// holds the lock again. One slot per RawDL85 object, shared by the object and
// the wrappers inside its search.
//
// The mutex guards only the stored exception and is never held while Python
// code runs or while a thread waits for the interpreter lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "native/binding/error.hpp"

namespace native::quorra::errors {

class ErrorSlot {
public:
    // Whether an exception is stored. Lock-free: a pass polls it at every
    // node to end as soon as the function has failed.
    [[nodiscard]] bool holds() const { return holding_.load(std::memory_order_acquire); }

    // Moves `exception` into the slot when the slot is empty; when it already
    // holds one, the first stays and `exception` is left with the caller, who
    // drops it while holding the interpreter lock (never under the slot's
    // mutex: dropping may run Python code). True when it was stored.
    bool store(std::optional<binding::PendingException>& exception);

    // Takes the stored exception out, leaving the slot empty.
    [[nodiscard]] std::optional<binding::PendingException> take();

private:
    mutable std::mutex mutex_;
    std::optional<binding::PendingException> exception_;
    // exception_.has_value(), written under the mutex.
    std::atomic<bool> holding_{false};
};

using SharedErrorSlot = std::shared_ptr<ErrorSlot>;

// Raises the stored exception, the very object the user's function raised,
// and empties the slot; returns when the slot is empty. Needs the
// interpreter lock.
void raise_stored(ErrorSlot& slot);

}  // namespace native::quorra::errors
