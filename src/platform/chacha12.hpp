// The seedable random generator of the continuous searches: the ChaCha
// stream cipher's keystream (stream 0, block counter from 0) read as 32-bit
// words. A 64-bit seed is widened to the 256-bit key by a PCG-XSH-RR
// generator, so equal seeds give equal draws on every platform; without a
// seed the key comes from the operating system's entropy. The round count is
// a template parameter only so that the published 20-round vectors can check
// the very code the searches run with 12.
#pragma once

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <random>

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace platform {

namespace chacha_detail {

inline constexpr std::array<std::uint32_t, 4> sigma = {0x61707865U, 0x3320646eU, 0x79622d32U,
                                                       0x6b206574U};

constexpr void quarter_round(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                             std::uint32_t& d) {
    a += b;
    d = std::rotl(d ^ a, 16);
    c += d;
    b = std::rotl(b ^ c, 12);
    a += b;
    d = std::rotl(d ^ a, 8);
    c += d;
    b = std::rotl(b ^ c, 7);
}

}  // namespace chacha_detail

using ChaChaKey = std::array<std::uint8_t, 32>;
using ChaChaBlock = std::array<std::uint32_t, 16>;

// The block function: `Rounds` rounds (alternating column and diagonal
// rounds) over the 16-word input, then the input added word by word.
template <int Rounds>
constexpr ChaChaBlock chacha_block(const ChaChaBlock& input) {
    static_assert(Rounds > 0 && Rounds % 2 == 0, "ChaCha runs whole double rounds");
    ChaChaBlock x = input;
    for (int i = 0; i < Rounds; i += 2) {
        chacha_detail::quarter_round(x[0], x[4], x[8], x[12]);
        chacha_detail::quarter_round(x[1], x[5], x[9], x[13]);
        chacha_detail::quarter_round(x[2], x[6], x[10], x[14]);
        chacha_detail::quarter_round(x[3], x[7], x[11], x[15]);
        chacha_detail::quarter_round(x[0], x[5], x[10], x[15]);
        chacha_detail::quarter_round(x[1], x[6], x[11], x[12]);
        chacha_detail::quarter_round(x[2], x[7], x[8], x[13]);
        chacha_detail::quarter_round(x[3], x[4], x[9], x[14]);
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] += input[i];
    }
    return x;
}

// The 32-byte key of a 64-bit seed: eight PCG-XSH-RR outputs, each stored
// little-endian. The state advances before every output.
constexpr ChaChaKey key_from_seed(std::uint64_t seed) {
    constexpr std::uint64_t multiplier = 6364136223846793005ULL;
    constexpr std::uint64_t increment = 11634580027462260723ULL;
    ChaChaKey key{};
    std::uint64_t state = seed;
    for (std::size_t i = 0; i < 8; ++i) {
        state = state * multiplier + increment;
        const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
        const auto rotation = static_cast<int>(state >> 59);
        const std::uint32_t out = std::rotr(xorshifted, rotation);
        for (std::size_t b = 0; b < 4; ++b) {
            key[4 * i + b] = static_cast<std::uint8_t>(out >> (8 * b));
        }
    }
    return key;
}

// 32 bytes of operating-system entropy (getrandom where there is one).
inline ChaChaKey entropy_key() {
    ChaChaKey key{};
#if defined(__linux__)
    std::size_t filled = 0;
    while (filled < key.size()) {
        const ssize_t got = ::getrandom(key.data() + filled, key.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break;
        }
    }
    if (filled == key.size()) {
        return key;
    }
#endif
    std::random_device device;
    for (std::size_t i = 0; i < key.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t b = 0; b < 4; ++b) {
            key[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
        }
    }
    return key;
}

template <int Rounds>
class ChaChaRng {
public:
    // Keyed from operating-system entropy.
    ChaChaRng() : ChaChaRng(entropy_key()) {}

    explicit ChaChaRng(const ChaChaKey& key) {
        for (std::size_t i = 0; i < 4; ++i) {
            input_[i] = chacha_detail::sigma[i];
        }
        for (std::size_t i = 0; i < 8; ++i) {
            input_[4 + i] = static_cast<std::uint32_t>(key[4 * i]) |
                            (static_cast<std::uint32_t>(key[4 * i + 1]) << 8) |
                            (static_cast<std::uint32_t>(key[4 * i + 2]) << 16) |
                            (static_cast<std::uint32_t>(key[4 * i + 3]) << 24);
        }
        // Words 12 and 13 hold the 64-bit block counter, 14 and 15 the
        // stream; both start at 0.
        for (std::size_t i = 12; i < 16; ++i) {
            input_[i] = 0;
        }
    }

    static ChaChaRng from_seed(std::uint64_t seed) { return ChaChaRng(key_from_seed(seed)); }

    std::uint32_t next_u32() {
        if (index_ == block_.size()) {
            refill();
        }
        return block_[index_++];
    }

    // Two consecutive words, the first as the low half, whether or not they
    // come from the same block.
    std::uint64_t next_u64() {
        const std::uint64_t low = next_u32();
        const std::uint64_t high = next_u32();
        return low | (high << 32);
    }

private:
    void refill() {
        block_ = chacha_block<Rounds>(input_);
        if (++input_[12] == 0) {
            ++input_[13];
        }
        index_ = 0;
    }

    ChaChaBlock input_{};
    ChaChaBlock block_{};
    std::size_t index_ = 16;
};

using ChaCha12 = ChaChaRng<12>;
using ChaCha20 = ChaChaRng<20>;

// A uniform integer of [lo, hi] by Canon's widening-multiplication method
// with one bias correction. The width is 32 bits when hi fits in 32 bits
// (one or two 32-bit draws), else 64 bits (one or two 64-bit draws); a range
// spanning the whole width takes one draw as it is. The number of draws is
// part of the contract: it fixes the sequence a seed produces.
template <class Generator>
std::uint64_t uniform_inclusive(Generator& generator, std::uint64_t lo, std::uint64_t hi) {
    if (hi <= 0xffffffffULL) {
        const auto range = static_cast<std::uint32_t>(hi - lo + 1);
        const std::uint32_t x = generator.next_u32();
        if (range == 0) {
            return lo + x;
        }
        const std::uint64_t product = static_cast<std::uint64_t>(x) * range;
        auto result = static_cast<std::uint32_t>(product >> 32);
        const auto fraction = static_cast<std::uint32_t>(product);
        if (fraction > static_cast<std::uint32_t>(0U - range)) {
            const std::uint32_t y = generator.next_u32();
            const auto carry_in =
                static_cast<std::uint32_t>((static_cast<std::uint64_t>(y) * range) >> 32);
            if (static_cast<std::uint32_t>(fraction + carry_in) < fraction) {
                result += 1;
            }
        }
        return lo + result;
    }
    const std::uint64_t range = hi - lo + 1;
    const std::uint64_t x = generator.next_u64();
    if (range == 0) {
        return lo + x;
    }
    const unsigned __int128 product = static_cast<unsigned __int128>(x) * range;
    auto result = static_cast<std::uint64_t>(product >> 64);
    const auto fraction = static_cast<std::uint64_t>(product);
    if (fraction > 0ULL - range) {
        const std::uint64_t y = generator.next_u64();
        const auto carry_in =
            static_cast<std::uint64_t>((static_cast<unsigned __int128>(y) * range) >> 64);
        if (fraction + carry_in < fraction) {
            result += 1;
        }
    }
    return lo + result;
}

}  // namespace platform
