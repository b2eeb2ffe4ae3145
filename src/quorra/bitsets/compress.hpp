// Packs the bits of a word selected by a fixed mask into its low bits, in
// order: the "compress" of a word by a mask. The mask is analysed once
// (six move masks, one per power-of-two shift), after which packing any
// word takes six steps of a few operations, however many bits the mask
// keeps. Used to pack the covered rows of many columns under one word of
// rows. (The instruction that does this in hardware is not in the baseline
// instruction set, and is slow on some processors that have it.)
#pragma once

#include <cstdint>

namespace quorra::bitsets {

class Compressor {
public:
    explicit constexpr Compressor(std::uint64_t mask) : mask_(mask) {
        // A kept bit must move right by the number of dropped bits below
        // it; step i moves, by 2^i, the kept bits for which bit i of that
        // number is set. `below` counts dropped bits from one place up, and
        // its prefix parity gives bit i of the counts still to be moved.
        std::uint64_t m = mask;
        std::uint64_t below = ~mask << 1;
        for (int i = 0; i < 6; ++i) {
            std::uint64_t parity = below ^ (below << 1);
            parity ^= parity << 2;
            parity ^= parity << 4;
            parity ^= parity << 8;
            parity ^= parity << 16;
            parity ^= parity << 32;
            const std::uint64_t move = parity & m;
            m = (m ^ move) | (move >> (1U << i));
            moves_[i] = move;
            below &= ~parity;
        }
    }

    // The bits of x under the mask, packed into the low popcount(mask) bits.
    [[nodiscard]] constexpr std::uint64_t operator()(std::uint64_t x) const {
        x &= mask_;
        for (int i = 0; i < 6; ++i) {
            const std::uint64_t t = x & moves_[i];
            x = (x ^ t) | (t >> (1U << i));
        }
        return x;
    }

private:
    std::uint64_t mask_;
    std::uint64_t moves_[6] = {};
};

}  // namespace quorra::bitsets
