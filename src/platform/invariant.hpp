// The stop for a broken internal invariant. A core never throws for a failure
// a caller can cause (those are std::expected results); it throws
// BrokenInvariant only when its own bookkeeping is wrong. The Python module
// catches it at its boundary, writes the message to stderr and raises its
// panic exception, so the process never ends on a bug.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class BrokenInvariant : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

[[noreturn]] inline void broken_invariant(const std::string& message) {
    throw BrokenInvariant(message);
}

// Checks a condition that only a bug can make false.
inline void require(bool condition, const char* message) {
    if (!condition) [[unlikely]] {
        broken_invariant(message);
    }
}

}  // namespace platform
