// An array that grows by fixed chunks, for the cache's records: hundreds of
// thousands of entries, keys and subtree records at depth 4. A vector would
// copy itself into a buffer twice its size at each growth, so that memory
// peaks at about twice what it holds; chunks never move, and the array costs
// what it holds plus at most one chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace contree::caching {

template <class T>
class ChunkedArray {
public:
    static constexpr std::uint64_t chunk_bits = 12;
    static constexpr std::uint64_t chunk_size = std::uint64_t{1} << chunk_bits;

    [[nodiscard]] std::uint64_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }

    // Unchecked, as a vector's: the cache checks indices where callers pass
    // them.
    [[nodiscard]] T& operator[](std::uint64_t i) { return chunks_[i >> chunk_bits][i & (chunk_size - 1)]; }
    [[nodiscard]] const T& operator[](std::uint64_t i) const {
        return chunks_[i >> chunk_bits][i & (chunk_size - 1)];
    }
    [[nodiscard]] T& back() { return (*this)[size_ - 1]; }
    [[nodiscard]] const T& back() const { return (*this)[size_ - 1]; }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if ((size_ & (chunk_size - 1)) == 0 && (size_ >> chunk_bits) == chunks_.size()) {
            chunks_.push_back(std::make_unique<T[]>(chunk_size));
        }
        T& slot = (*this)[size_];
        slot = T(std::forward<Args>(args)...);
        ++size_;
        return slot;
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::uint64_t size_ = 0;
};

// Runs of values that stay where they were written: the cache's keys, each
// a run of words or numbers. Runs are packed into chunks and never straddle
// two, so a run is read through a plain pointer; a run longer than a chunk
// gets a chunk of its own.
template <class T>
class ChunkedPool {
public:
    static constexpr std::uint64_t chunk_size = std::uint64_t{1} << 16;

    // Room for a run of n values, to be written through the pointer.
    [[nodiscard]] T* allocate(std::uint64_t n) {
        if (chunks_.empty() || capacity_ - used_ < n) {
            capacity_ = n > chunk_size ? n : chunk_size;
            chunks_.push_back(std::make_unique_for_overwrite<T[]>(capacity_));
            used_ = 0;
        }
        T* run = chunks_.back().get() + used_;
        used_ += n;
        total_ += n;
        return run;
    }

    // Values held in all runs.
    [[nodiscard]] std::uint64_t size() const { return total_; }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::uint64_t capacity_ = 0;
    std::uint64_t used_ = 0;
    std::uint64_t total_ = 0;
};

}  // namespace contree::caching
