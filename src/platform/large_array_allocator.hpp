// An allocator for the few arrays that grow to hundreds of megabytes (the
// trie's nodes and child table). Looked up at random, such an array misses
// the TLB on nearly every access when it sits on 4 KiB pages; on Linux the
// allocator asks for transparent huge pages for it, which cuts those misses
// by a factor of 512. Small arrays and other systems get plain new/delete.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

template <class T>
class LargeArrayAllocator {
public:
    using value_type = T;

    LargeArrayAllocator() = default;
    template <class U>
    LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
        if (bytes >= huge_threshold) {
            const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
            void* p = std::aligned_alloc(huge_page, rounded);
            if (p == nullptr) {
                throw std::bad_alloc();
            }
            // Advice only: where huge pages are off, the call fails harmlessly.
            (void)::madvise(p, rounded, MADV_HUGEPAGE);
            return static_cast<T*>(p);
        }
#endif
        return static_cast<T*>(::operator new(bytes, std::align_val_t{alignof(T)}));
    }

    void deallocate(T* p, std::size_t n) noexcept {
#if defined(__linux__)
        if (n * sizeof(T) >= huge_threshold) {
            std::free(p);
            return;
        }
#endif
        ::operator delete(p, std::align_val_t{alignof(T)});
    }

    template <class U>
    friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator<U>&) noexcept {
        return true;
    }

private:
    static constexpr std::size_t huge_page = std::size_t{2} << 20;
    static constexpr std::size_t huge_threshold = std::size_t{4} << 20;
};

}  // namespace platform
