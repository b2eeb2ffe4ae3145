// The slot's three operations, each one short critical section.
#include "native/quorra/errors/error_slot.hpp"

#include <utility>

namespace native::quorra::errors {

// The exception changes only under the mutex, and the atomic flag is set in the same section so
// that the lock-free holds() follows it. A successful store swaps, which leaves the caller's
// optional empty.
bool ErrorSlot::store(std::optional<binding::PendingException>& exception) {
    std::lock_guard lock(mutex_);
    if (exception_.has_value() || !exception.has_value()) {
        return false;
    }
    exception_.swap(exception);
    holding_.store(true, std::memory_order_release);
    return true;
}

std::optional<binding::PendingException> ErrorSlot::take() {
    std::lock_guard lock(mutex_);
    holding_.store(false, std::memory_order_release);
    // The exchange resets the member. Merely moving from the optional would leave it engaged, and
    // the next store would be refused.
    return std::exchange(exception_, std::nullopt);
}

void raise_stored(ErrorSlot& slot) {
    if (std::optional<binding::PendingException> stored = slot.take()) {
        // Python's error state has to be set before the throw, which carries no details of its
        // own.
        std::move(*stored).restore();
        throw binding::Raised{};
    }
}

}  // namespace native::quorra::errors
