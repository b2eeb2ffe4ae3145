// Unaligned element loads, free of the Python API so that code running with
// the interpreter lock released (the walk of `apply`) can use them too.
#pragma once

#include <cstddef>
#include <cstring>

namespace native::binding {

// One element at a byte address, whatever its alignment.
template <class T>
inline T load(const std::byte* address) noexcept {
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

}  // namespace native::binding
