// The set of training rows that reach a node: a fixed-size bitset over the
// dataset's rows, with its number of set bits, that also identifies the
// node's sub-problem in the cache.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/invariant.hpp"

namespace contree::bitsets {

struct Bitset {
    using Word = std::uint64_t;
    static constexpr std::uint64_t word_bits = 64;

    // Bit r is bit r mod 64 of word r / 64; bits at and above `size` are 0.
    std::vector<Word> words;
    std::uint64_t size = 0;
    std::uint64_t count = 0;

    // ceil(size / 64) words: all clear, or (full) the first `size` bits set.
    [[nodiscard]] static Bitset make(bool full, std::uint64_t size);

    [[nodiscard]] static std::uint64_t word_count(std::uint64_t size) { return size / word_bits + (size % word_bits != 0); }

    [[nodiscard]] bool test(std::uint64_t r) const {
        platform::require(r < size, "row outside the bitset");
        return ((words[r / word_bits] >> (r % word_bits)) & 1U) != 0;
    }

    // Sets bit r; `count` is left to recount_words, so that a batch of sets
    // costs one count.
    void set(std::uint64_t r) {
        platform::require(r < size, "row outside the bitset");
        words[r / word_bits] |= Word{1} << (r % word_bits);
    }

    void recount_words() {
        std::uint64_t total = 0;
        for (const Word w : words) {
            total += static_cast<std::uint64_t>(std::popcount(w));
        }
        count = total;
    }

    // The row set's hash from its words (the count and size are not mixed in):
    // 0 without words; otherwise from the number of words, each word folded in
    // with h = ((h << 6) + 0x9e3779b9 + (h >> 2) + w) ^ h.
    [[nodiscard]] std::uint64_t hash() const { return hash_words(words); }

    [[nodiscard]] static std::uint64_t hash_words(std::span<const Word> words) {
        if (words.empty()) {
            return 0;
        }
        std::uint64_t h = words.size();
        for (const Word w : words) {
            h = ((h << 6) + 0x9e3779b9U + (h >> 2) + w) ^ h;
        }
        return h;
    }

    // Equal counts and equal words; the sizes are not compared.
    friend bool operator==(const Bitset& a, const Bitset& b) { return a.count == b.count && a.words == b.words; }
};

inline Bitset Bitset::make(bool full, std::uint64_t size) {
    Bitset bits;
    bits.size = size;
    const std::uint64_t n_words = word_count(size);
    bits.words.assign(n_words, full ? ~Word{0} : Word{0});
    if (full) {
        if (size % word_bits != 0) {
            bits.words.back() = (Word{1} << (size % word_bits)) - 1;
        }
        bits.count = size;
    }
    return bits;
}

}  // namespace contree::bitsets
