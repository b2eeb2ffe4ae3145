// The random generator of the continuous searches: the published 20-round
// vectors through the same block code, the seed-to-key expansion, the
// 12-round keystream against a reference written here from the algorithm's
// definition, the word order of 64-bit draws, and Canon's bounded sampling
// with scripted words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/chacha12.hpp"

namespace {

using platform::ChaCha12;
using platform::ChaCha20;
using platform::ChaChaBlock;
using platform::ChaChaKey;

// --- a reference written straight from the definitions, kept apart from
// the code under test: PCG-XSH-RR outputs and the ChaCha double round on a
// plain array, indexed by the quarter-round table.
std::uint32_t ref_rotl(std::uint32_t x, unsigned n) { return (x << n) | (x >> (32U - n)); }

std::vector<std::uint32_t> ref_key_words(std::uint64_t seed) {
    std::vector<std::uint32_t> words;
    std::uint64_t state = seed;
    for (int i = 0; i < 8; ++i) {
        state = state * 6364136223846793005ULL + 11634580027462260723ULL;
        const std::uint32_t xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
        const unsigned rot = static_cast<unsigned>(state >> 59);
        words.push_back(rot == 0 ? xorshifted : (xorshifted >> rot) | (xorshifted << (32U - rot)));
    }
    return words;
}

std::vector<std::uint32_t> ref_keystream(std::uint64_t seed, int rounds, std::size_t n_words) {
    const std::vector<std::uint32_t> key = ref_key_words(seed);
    static const int quarter[8][4] = {{0, 4, 8, 12},  {1, 5, 9, 13},  {2, 6, 10, 14},
                                      {3, 7, 11, 15}, {0, 5, 10, 15}, {1, 6, 11, 12},
                                      {2, 7, 8, 13},  {3, 4, 9, 14}};
    std::vector<std::uint32_t> out;
    for (std::uint64_t counter = 0; out.size() < n_words; ++counter) {
        std::uint32_t init[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
        for (int i = 0; i < 8; ++i) {
            init[4 + i] = key[static_cast<std::size_t>(i)];
        }
        init[12] = static_cast<std::uint32_t>(counter);
        init[13] = static_cast<std::uint32_t>(counter >> 32);
        std::uint32_t s[16];
        for (int i = 0; i < 16; ++i) {
            s[i] = init[i];
        }
        for (int r = 0; r < rounds; ++r) {
            const int* q = quarter[(r % 2) * 4];
            for (int k = 0; k < 4; ++k, q += 4) {
                std::uint32_t &a = s[q[0]], &b = s[q[1]], &c = s[q[2]], &d = s[q[3]];
                a += b; d = ref_rotl(d ^ a, 16);
                c += d; b = ref_rotl(b ^ c, 12);
                a += b; d = ref_rotl(d ^ a, 8);
                c += d; b = ref_rotl(b ^ c, 7);
            }
        }
        for (int i = 0; i < 16 && out.size() < n_words; ++i) {
            out.push_back(s[i] + init[i]);
        }
    }
    return out;
}

std::string hex_of_words(const std::vector<std::uint32_t>& words) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const std::uint32_t w : words) {
        for (int b = 0; b < 4; ++b) {
            const unsigned byte = (w >> (8 * b)) & 0xffU;
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xfU]);
        }
    }
    return out;
}

template <class Rng>
std::vector<std::uint32_t> draw_words(Rng& rng, std::size_t n) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(rng.next_u32());
    }
    return out;
}

TEST(ChaCha, QuarterRoundMatchesThePublishedVector) {
    std::uint32_t a = 0x11111111, b = 0x01020304, c = 0x9b8d6f43, d = 0x01234567;
    platform::chacha_detail::quarter_round(a, b, c, d);
    EXPECT_EQ(a, 0xea2a92f4U);
    EXPECT_EQ(b, 0xcb1cf8ceU);
    EXPECT_EQ(c, 0x4581472eU);
    EXPECT_EQ(d, 0x5881c4bbU);
}

TEST(ChaCha, TwentyRoundBlockMatchesThePublishedVector) {
    // Key 00 01 .. 1f, block counter 1, nonce 00:00:00:09:00:00:00:4a:00:00:00:00.
    const ChaChaBlock input = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574,
                               0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
                               0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                               0x00000001, 0x09000000, 0x4a000000, 0x00000000};
    const ChaChaBlock expected = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3,
                                  0xc7f4d1c7, 0x0368c033, 0x9aaa2204, 0x4e6cd4c3,
                                  0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                  0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    EXPECT_EQ(platform::chacha_block<20>(input), expected);
}

TEST(ChaCha, TwentyRoundKeystreamOfTheZeroKeyMatchesThePublishedBlocks) {
    // Blocks 0 and 1 of the all-zero key and nonce: the generator's words
    // in order are the keystream bytes read little-endian, block after block.
    ChaCha20 rng{ChaChaKey{}};
    EXPECT_EQ(hex_of_words(draw_words(rng, 16)),
              "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
              "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");
    EXPECT_EQ(hex_of_words(draw_words(rng, 16)),
              "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
              "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f");
}

TEST(ChaCha, SeedExpandsToTheKeyBytesOfPcg) {
    struct Case {
        std::uint64_t seed;
        const char* key_hex;
    };
    const Case cases[] = {
        {0, "ecf273f981b5cd4587f0467306ad6cadd0d0a3e33317e767f29bea72d78a7dfe"},
        {1, "ead81d725d26104e899c3bf842ce782ebad303da9997d2c2120256ac7366fb1b"},
        {42, "a48fa17b58323d0aeab8a1cc690114b82b8cc87518b4f7548d446ea1e4df20f2"},
        {18446744073709551615ULL,
         "2f4792e3d610281035542d952cf95e439ae9347b03ddc537637ac7b04320613e"},
    };
    for (const Case& c : cases) {
        const ChaChaKey key = platform::key_from_seed(c.seed);
        std::vector<std::uint32_t> words;
        for (std::size_t i = 0; i < 8; ++i) {
            words.push_back(key[4 * i] | (key[4 * i + 1] << 8) | (key[4 * i + 2] << 16) |
                            (static_cast<std::uint32_t>(key[4 * i + 3]) << 24));
        }
        EXPECT_EQ(hex_of_words(words), c.key_hex) << "seed " << c.seed;
        EXPECT_EQ(words, ref_key_words(c.seed)) << "seed " << c.seed;
    }
}

TEST(ChaCha, TwelveRoundWordsMatchTheReference) {
    for (const std::uint64_t seed : {0ULL, 1ULL, 42ULL, 0x0123456789abcdefULL, ~0ULL}) {
        ChaCha12 rng = ChaCha12::from_seed(seed);
        // Three blocks and a bit: the counter must advance at each refill.
        EXPECT_EQ(draw_words(rng, 53), ref_keystream(seed, 12, 53)) << "seed " << seed;
    }
    // Literal first words of seed 0 and 42, so that a change shared by the
    // code and the reference above would still show.
    ChaCha12 zero = ChaCha12::from_seed(0);
    EXPECT_EQ(draw_words(zero, 4),
              (std::vector<std::uint32_t>{0xcd2c6f7f, 0xbb2a3fb2, 0x8e27697b, 0xc6017c94}));
    ChaCha12 answer = ChaCha12::from_seed(42);
    EXPECT_EQ(draw_words(answer, 4),
              (std::vector<std::uint32_t>{0x222724a2, 0x86cc7763, 0x3fad517d, 0x8af00a13}));
}

TEST(ChaCha, SixtyFourBitDrawsTakeTwoWordsLowFirstAcrossBlocks) {
    const std::vector<std::uint32_t> words = ref_keystream(7, 12, 40);
    ChaCha12 rng = ChaCha12::from_seed(7);
    EXPECT_EQ(rng.next_u64(), words[0] | (std::uint64_t{words[1]} << 32));
    for (int i = 2; i < 15; ++i) {
        EXPECT_EQ(rng.next_u32(), words[static_cast<std::size_t>(i)]);
    }
    // Word 15 closes block 0; the high half is word 0 of block 1.
    EXPECT_EQ(rng.next_u64(), words[15] | (std::uint64_t{words[16]} << 32));
    EXPECT_EQ(rng.next_u32(), words[17]);
    // From the seed 0 literals: the same words, paired.
    ChaCha12 zero = ChaCha12::from_seed(0);
    EXPECT_EQ(zero.next_u64(), 0xbb2a3fb2cd2c6f7fULL);
}

TEST(ChaCha, EqualSeedsRepeatAndEntropyKeysDiffer) {
    ChaCha12 a = ChaCha12::from_seed(99);
    ChaCha12 b = ChaCha12::from_seed(99);
    EXPECT_EQ(draw_words(a, 40), draw_words(b, 40));
    ChaCha12 c;
    ChaCha12 d;
    EXPECT_NE(draw_words(c, 8), draw_words(d, 8));
}

// Hands out fixed 32-bit words and counts them.
struct ScriptedWords {
    std::vector<std::uint32_t> words;
    std::size_t used = 0;
    std::uint32_t next_u32() { return words.at(used++); }
    std::uint64_t next_u64() {
        const std::uint64_t low = next_u32();
        return low | (std::uint64_t{next_u32()} << 32);
    }
};

TEST(ChaCha, CanonSamplingWithOneAndTwoDraws) {
    struct Case {
        const char* what;
        std::uint64_t lo, hi;
        std::vector<std::uint32_t> words;
        std::uint64_t expected;
        std::size_t used_words;
    };
    const Case cases[] = {
        // 32-bit width, range 3: the high half of x * 3 unless the low half
        // lies above 2^32 - 3, where the next draw may carry in.
        {"half", 0, 2, {0x80000000U}, 1, 1},
        {"fraction exactly at the limit", 0, 2, {0xffffffffU}, 2, 1},
        {"carry to the top", 0, 2, {0xaaaaaaaaU, 0xffffffffU}, 2, 2},
        {"carry", 0, 2, {0x55555555U, 0xffffffffU}, 1, 2},
        {"no carry", 0, 2, {0x55555555U, 0x00000000U}, 0, 2},
        {"offset", 10, 12, {0x55555555U, 0xffffffffU}, 11, 2},
        {"single value", 5, 5, {0xdeadbeefU}, 5, 1},
        {"whole 32-bit width", 0, 0xffffffffULL, {0x12345678U}, 0x12345678U, 1},
        // hi above 32 bits: 64-bit width, two words per draw.
        {"wide half", 0, 0x100000000ULL, {0x00000000U, 0x80000000U}, 0x80000000ULL, 2},
        {"wide carry", 0, 0x100000000ULL, {0xffffffffU, 0, 0, 0x80000000U}, 1, 4},
        {"wide no carry", 0, 0x100000000ULL, {0xffffffffU, 0, 0, 0}, 0, 4},
        {"whole 64-bit width", 0, ~0ULL, {0x9abcdef0U, 0x12345678U}, 0x123456789abcdef0ULL, 2},
        {"wide single value", 0x100000000ULL, 0x100000000ULL, {1, 2}, 0x100000000ULL, 2},
    };
    for (const Case& c : cases) {
        ScriptedWords words{c.words};
        EXPECT_EQ(platform::uniform_inclusive(words, c.lo, c.hi), c.expected) << c.what;
        EXPECT_EQ(words.used, c.used_words) << c.what;
    }
}

TEST(ChaCha, CanonSamplingStaysInRangeAndReachesEveryValue) {
    ChaCha12 rng = ChaCha12::from_seed(3);
    for (const std::uint64_t lo : {0ULL, 7ULL, 0xfffffff0ULL, 0x7fffffffffffff00ULL}) {
        const std::uint64_t hi = lo + 9;
        std::vector<int> seen(10, 0);
        for (int i = 0; i < 2000; ++i) {
            const std::uint64_t v = platform::uniform_inclusive(rng, lo, hi);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            ++seen[static_cast<std::size_t>(v - lo)];
        }
        for (const int count : seen) {
            EXPECT_GT(count, 100) << "lo " << lo;  // 200 expected per value
        }
    }
}

}  // namespace
