// The plain fixed-size bitset of the binary core: one per feature column and
// one per class of a cover. Bit i lives in bit i mod 64 of word i / 64, the
// layout the reversible row set shares, so the two combine word by word.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/invariant.hpp"

namespace quorra::bitsets {

class Bitset {
public:
    using Word = std::uint64_t;
    static constexpr std::uint64_t word_bits = 64;

    // `n` bits, all 0 (no words when n is 0).
    explicit Bitset(std::uint64_t n) : words_(static_cast<std::size_t>((n + word_bits - 1) / word_bits), 0), len_(n) {}

    // Bits at or past len are never set, so whole words can be counted.
    void set(std::uint64_t i) {
        platform::require(i < len_, "Bit index out of range");
        words_[static_cast<std::size_t>(i / word_bits)] |= Word{1} << (i % word_bits);
    }

    // ORs `bits` into word w (bit j is bit 64 w + j), for a caller that
    // collects whole words: one check per word instead of one per bit.
    void or_word(std::size_t w, Word bits) {
        // Once w is in range, word w holds len - 64 w > 0 bits below len.
        platform::require(w < words_.size() &&
                              (len_ - w * word_bits >= word_bits || (bits >> (len_ - w * word_bits)) == 0),
                          "Bit index out of range");
        words_[w] |= bits;
    }

    [[nodiscard]] bool test(std::uint64_t i) const {
        platform::require(i < len_, "Bit index out of range");
        return ((words_[static_cast<std::size_t>(i / word_bits)] >> (i % word_bits)) & 1U) != 0;
    }

    [[nodiscard]] std::span<const Word> words() const { return words_; }
    [[nodiscard]] std::uint64_t len() const { return len_; }
    [[nodiscard]] std::size_t word_count() const { return words_.size(); }

    friend bool operator==(const Bitset&, const Bitset&) = default;

private:
    std::vector<Word> words_;
    std::uint64_t len_;
};

}  // namespace quorra::bitsets
