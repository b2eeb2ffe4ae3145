// Layout and bounds of the plain bitset.
#include <gtest/gtest.h>

#include "platform/invariant.hpp"
#include "quorra/bitsets/bitset.hpp"

namespace {

using quorra::bitsets::Bitset;

TEST(Bitset, WordCountIsCeilingOfLengthOver64) {
    for (const auto& [len, words] : std::vector<std::pair<std::uint64_t, std::size_t>>{{0, 0}, {1, 1}, {64, 1}, {65, 2}, {128, 2}, {129, 3}}) {
        const Bitset bits(len);
        EXPECT_EQ(bits.word_count(), words) << len;
        EXPECT_EQ(bits.len(), len);
        for (const auto w : bits.words()) {
            EXPECT_EQ(w, 0U);
        }
    }
}

TEST(Bitset, BitIGoesToWordIOver64AtBitIMod64) {
    Bitset bits(130);
    bits.set(0);
    bits.set(63);
    bits.set(64);
    bits.set(129);
    EXPECT_EQ(bits.words()[0], (1ULL << 63) | 1ULL);
    EXPECT_EQ(bits.words()[1], 1ULL);
    EXPECT_EQ(bits.words()[2], 2ULL);
    EXPECT_TRUE(bits.test(129));
    EXPECT_FALSE(bits.test(128));
}

// A bit past the length would be counted by every word-wise loop.
TEST(Bitset, SettingPastTheLengthIsABrokenInvariant) {
    Bitset bits(65);
    EXPECT_THROW(bits.set(65), platform::BrokenInvariant);
    EXPECT_THROW(bits.set(200), platform::BrokenInvariant);
    Bitset empty(0);
    EXPECT_THROW(empty.set(0), platform::BrokenInvariant);
}

// A whole word at a time, as bit by bit: the same bits, and the same refusal
// of any bit at or past the length, in the last word or past it.
TEST(Bitset, WordsAddTheirBitsAndNoneAtOrPastTheLength) {
    Bitset whole(130);
    whole.or_word(0, 0x8000000000000001ULL);
    whole.or_word(1, 1ULL);
    whole.or_word(1, 4ULL);
    whole.or_word(2, 3ULL);
    Bitset single(130);
    for (const std::uint64_t i : {0U, 63U, 64U, 66U, 128U, 129U}) {
        single.set(i);
    }
    EXPECT_EQ(whole, single);
    EXPECT_THROW(whole.or_word(2, 4ULL), platform::BrokenInvariant);
    EXPECT_THROW(whole.or_word(3, 1ULL), platform::BrokenInvariant);
    EXPECT_EQ(whole.words()[2], 3ULL);  // a refused word leaves the bits as they were
    Bitset full(128);
    full.or_word(1, ~0ULL);
    EXPECT_TRUE(full.test(127));
}

}  // namespace
