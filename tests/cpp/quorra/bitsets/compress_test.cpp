// Packing the bits of a word under a mask, against a bit-by-bit packing,
// for masks of every density and the edge masks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "quorra/bitsets/compress.hpp"

namespace {

using quorra::bitsets::Compressor;

std::uint64_t compress_bit_by_bit(std::uint64_t x, std::uint64_t mask) {
    std::uint64_t out = 0;
    int to = 0;
    for (int bit = 0; bit < 64; ++bit) {
        if ((mask >> bit) & 1U) {
            out |= ((x >> bit) & 1U) << to;
            ++to;
        }
    }
    return out;
}

TEST(Compressor, PacksTheMaskedBitsInOrder) {
    std::mt19937_64 rng(5);
    std::vector<std::uint64_t> masks = {0, ~std::uint64_t{0}, 1, std::uint64_t{1} << 63, 0x5555555555555555ULL,
                                        0xAAAAAAAAAAAAAAAAULL, 0xFFFFFFFF00000000ULL, 0x00000000FFFFFFFFULL};
    for (int round = 0; round < 2000; ++round) {
        // Sparse to dense: AND or OR of several random words.
        std::uint64_t m = rng();
        for (int t = 0; t < round % 4; ++t) {
            m = round % 8 < 4 ? (m & rng()) : (m | rng());
        }
        masks.push_back(m);
    }
    for (const std::uint64_t mask : masks) {
        const Compressor compress(mask);
        for (int v = 0; v < 8; ++v) {
            const std::uint64_t x = v == 0 ? ~std::uint64_t{0} : rng();
            ASSERT_EQ(compress(x), compress_bit_by_bit(x, mask)) << std::hex << "mask " << mask << " x " << x;
        }
    }
}

}  // namespace
