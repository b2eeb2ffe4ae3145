// An allocator for the few arrays that grow to hundreds of megabytes (the
// trie's nodes and child table), and a zero-filled array that touches no
// page up front. Looked up at random, such an array misses
// the TLB on nearly every access when it sits on 4 KiB pages; on Linux the
// allocator asks for transparent huge pages for it, which cuts those misses
// by a factor of 512. Small arrays and other systems get plain new/delete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform {

namespace large_array {

// A huge page, and the smallest array that gets them.
inline constexpr std::size_t huge_page = std::size_t{2} << 20;
inline constexpr std::size_t huge_threshold = std::size_t{4} << 20;

// x rounded up to a whole number of huge pages.
constexpr std::uintptr_t round_up(std::uintptr_t x) { return (x + huge_page - 1) / huge_page * huge_page; }

}  // namespace large_array

// Gives the memory pages wholly inside [begin, begin + bytes) back to the
// system while the array still owns them: for an array read once more from
// front to back before it is freed, whose consumed part need not stay
// resident. The pages read as zeros afterwards. Does nothing elsewhere
// than on Linux.
inline void release_pages([[maybe_unused]] void* begin, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__)
    constexpr std::size_t page = 4096;
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
    if (last > first) {
        (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
#endif
}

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
        if (bytes >= large_array::huge_threshold) {
            const std::size_t rounded = large_array::round_up(bytes);
            void* p = std::aligned_alloc(large_array::huge_page, rounded);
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
        if (n * sizeof(T) >= large_array::huge_threshold) {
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
};

// A fixed array of n zero-valued T for a trivially copyable T whose all-zero
// bytes are a valid value (the trie's child table). Fresh pages from the
// system are zero already, so nothing is written up front: a page becomes
// resident only when the array first writes it, which lets a table be
// rebuilt into a new one while the old one shrinks (release_pages).
template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t n) {
        if (n == 0) {
            return;
        }
        if (n > static_cast<std::size_t>(-1) / sizeof(T) - large_array::huge_page) {
            throw std::bad_array_new_length();
        }
        const std::size_t bytes = n * sizeof(T);
#if defined(__linux__)
        if (bytes >= large_array::huge_threshold) {
            // Mapped pages aligned to huge pages, asked for huge pages before
            // the first touch, as LargeArrayAllocator gets them.
            mapped_ = large_array::round_up(bytes);
            void* raw = ::mmap(nullptr, mapped_ + large_array::huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw == MAP_FAILED) {
                mapped_ = 0;
                throw std::bad_alloc();
            }
            const auto begin = reinterpret_cast<std::uintptr_t>(raw);
            const std::uintptr_t aligned = large_array::round_up(begin);
            if (aligned > begin) {
                (void)::munmap(raw, aligned - begin);
            }
            const std::uintptr_t tail = aligned + mapped_;
            const std::uintptr_t end = begin + mapped_ + large_array::huge_page;
            if (end > tail) {
                (void)::munmap(reinterpret_cast<void*>(tail), end - tail);
            }
            (void)::madvise(reinterpret_cast<void*>(aligned), mapped_, MADV_HUGEPAGE);
            data_ = reinterpret_cast<T*>(aligned);
            size_ = n;
            return;
        }
#endif
        data_ = static_cast<T*>(std::calloc(n, sizeof(T)));
        if (data_ == nullptr) {
            throw std::bad_alloc();
        }
        size_ = n;
    }
    ZeroedArray(ZeroedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          mapped_(std::exchange(other.mapped_, 0)) {}
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            mapped_ = std::exchange(other.mapped_, 0);
        }
        return *this;
    }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    ~ZeroedArray() { release(); }

    [[nodiscard]] T& operator[](std::size_t i) { return data_[i]; }
    [[nodiscard]] const T& operator[](std::size_t i) const { return data_[i]; }
    [[nodiscard]] T* data() { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }

private:
    void release() noexcept {
#if defined(__linux__)
        if (mapped_ != 0) {
            (void)::munmap(data_, mapped_);
            return;
        }
#endif
        std::free(data_);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    // Bytes mapped for the array, 0 when it came from calloc.
    std::size_t mapped_ = 0;
};

}  // namespace platform
