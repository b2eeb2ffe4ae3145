// The word tricks under the bit-plane sweeps, against plain bit loops: the
// branch-free select, the backward search, the change search and the class
// planes. A wrong bit here would pick a wrong cut only on some words, which
// the solver tests might not draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "contree/algorithms/depth2/plane_sweep.hpp"

namespace {

using namespace contree::algorithms::depth2::sweeps;

std::vector<unsigned> set_bits(std::uint64_t x) {
    std::vector<unsigned> bits;
    for (unsigned b = 0; b < 64; ++b) {
        if ((x >> b & 1U) != 0) {
            bits.push_back(b);
        }
    }
    return bits;
}

TEST(PlaneSweep, SelectFindsEverySetBit) {
    std::mt19937_64 random(4);
    std::vector<std::uint64_t> words = {1, ~std::uint64_t{0}, std::uint64_t{1} << 63, 0x8000000000000001ULL,
                                        0x00ff00ff00ff00ffULL, 0xff00000000000000ULL};
    for (int i = 0; i < 2000; ++i) {
        // Dense, sparse and clustered words.
        const std::uint64_t a = random();
        const std::uint64_t b = random();
        words.push_back(i % 3 == 0 ? a : i % 3 == 1 ? (a & b & random()) : (a | b));
    }
    for (const std::uint64_t x : words) {
        if (x == 0) {
            continue;
        }
        const std::vector<unsigned> bits = set_bits(x);
        for (std::uint64_t r = 0; r < bits.size(); ++r) {
            ASSERT_EQ(select_bit(x, r), bits[r]) << std::hex << x << " r " << std::dec << r;
        }
    }
}

TEST(PlaneSweep, PreviousBitAndNextChangeCrossWords) {
    // Bits at 3, 64, 130 of a three-word mask.
    const std::vector<std::uint64_t> mask = {std::uint64_t{1} << 3, 1, std::uint64_t{1} << 2};
    EXPECT_EQ(previous_bit(mask.data(), 4), 3u);
    EXPECT_EQ(previous_bit(mask.data(), 64), 3u);
    EXPECT_EQ(previous_bit(mask.data(), 65), 64u);
    EXPECT_EQ(previous_bit(mask.data(), 191), 130u);
    std::uint64_t found = 0;
    ASSERT_TRUE(next_change(mask.data(), 3, 0, found));
    EXPECT_EQ(found, 3u);
    ASSERT_TRUE(next_change(mask.data(), 3, 3, found));
    EXPECT_EQ(found, 64u);
    ASSERT_TRUE(next_change(mask.data(), 3, 64, found));
    EXPECT_EQ(found, 130u);
    EXPECT_FALSE(next_change(mask.data(), 3, 130, found));
    EXPECT_FALSE(next_change(mask.data(), 3, 191, found));
}

TEST(PlaneSweep, ClassPlanesMarkEachPointOnceAndSkipThePadding) {
    std::mt19937_64 random(8);
    const std::uint64_t classes = 5;
    const std::uint64_t n = 150;
    const std::uint64_t words = (n + 63) / 64;
    std::vector<std::uint8_t> labels(words * 64, 0xff);
    for (std::uint64_t k = 0; k < n; ++k) {
        labels[k] = static_cast<std::uint8_t>(random() % classes);
    }
    std::vector<std::uint64_t> planes(words * classes);
    class_planes(labels.data(), words, classes, planes.data());
    for (std::uint64_t k = 0; k < words * 64; ++k) {
        for (std::uint64_t c = 0; c < classes; ++c) {
            const bool set = ((planes[(k / 64) * classes + c] >> (k % 64)) & 1U) != 0;
            ASSERT_EQ(set, k < n && labels[k] == c) << "point " << k << " class " << c;
        }
    }
}

}  // namespace
