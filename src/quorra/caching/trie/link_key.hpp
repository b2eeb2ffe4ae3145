// The key of a child link, (parent, item), packed into just as many bits as
// the table's numbering needs and mixed by a bijection on those bits. The
// child table takes a link's home slot from the top bits of the mix and keeps
// only the bits that the home does not already tell (quotienting), so a slot
// holds the child and a short remainder in 8 bytes and still names its key
// exactly: the mix can be undone, nothing rests on a fingerprint.
//
// The trie's indices carry their kind in bits 30 and 31 (Trie::final_bit,
// Trie::blank_bit), so a parent is numbered densely first: the kinds
// interleave, and the parent width follows the number of nodes rather than
// those bits.
#pragma once

#include <cstdint>
#include <utility>

namespace quorra::caching::trie {

namespace link_mix {

// Odd, so multiplying by it is a bijection modulo every power of two; the
// top bits of the product, which make the home, depend on every bit of the
// key. (A second round of mixing cost 7 % of the time of searches that look
// links up most, and changed neither the probes nor the memory.)
inline constexpr std::uint64_t multiplier = 0x9e3779b97f4a7c15ULL;

// The inverse of an odd c modulo 2^64 (Newton's iteration doubles the
// correct low bits each step: 3, 6, 12, 24, 48, 96).
constexpr std::uint64_t inverse(std::uint64_t c) {
    std::uint64_t x = c;
    for (int i = 0; i < 5; ++i) {
        x *= 2 - c * x;
    }
    return x;
}
static_assert(inverse(multiplier) * multiplier == 1);

}  // namespace link_mix

class LinkKey {
public:
    // Fits no key at all.
    LinkKey() = default;
    // parent_bits and item_bits at most 32 each.
    LinkKey(unsigned parent_bits, unsigned item_bits)
        : parent_bits_(parent_bits),
          item_bits_(item_bits),
          width_(parent_bits + item_bits),
          mask_(width_ >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width_) - 1) {}

    [[nodiscard]] unsigned parent_bits() const { return parent_bits_; }
    [[nodiscard]] unsigned item_bits() const { return item_bits_; }
    // Bits of the packed key; 0 for a key that fits nothing.
    [[nodiscard]] unsigned width() const { return width_; }
    friend bool operator==(const LinkKey&, const LinkKey&) = default;

    // Any parent and item: those from 2^32 on fit no key.
    [[nodiscard]] bool fits(std::uint64_t parent, std::uint64_t item) const {
        return width_ != 0 && (dense(parent) >> parent_bits_) == 0 && (item >> item_bits_) == 0;
    }

    // The mixed key in the top width() bits, zeros below; for a key that fits.
    [[nodiscard]] std::uint64_t spread(std::uint64_t parent, std::uint64_t item) const {
        return (((dense(parent) << item_bits_) | item) * multiplier) << (64 - width_);
    }

    // The (parent, item) whose spread is mixed.
    [[nodiscard]] std::pair<std::uint64_t, std::uint64_t> unspread(std::uint64_t mixed) const {
        const std::uint64_t key = ((mixed >> (64 - width_)) * multiplier_inverse) & mask_;
        const std::uint64_t item = key & ((std::uint64_t{1} << item_bits_) - 1);
        return {sparse(key >> item_bits_), item};
    }

    // The dense number of parent: its low 30 bits, then its two kind bits
    // (and a parent from 2^32 on at least 2^34, beyond every key width).
    static std::uint64_t dense(std::uint64_t parent) {
        return ((parent & 0x3FFFFFFFu) << 2) | ((parent >> 30) & 3) | ((parent >> 32) << 34);
    }
    static std::uint64_t sparse(std::uint64_t dense) { return (dense >> 2) | ((dense & 3) << 30); }

private:
    static constexpr std::uint64_t multiplier = link_mix::multiplier;
    static constexpr std::uint64_t multiplier_inverse = link_mix::inverse(multiplier);

    unsigned parent_bits_ = 0;
    unsigned item_bits_ = 0;
    unsigned width_ = 0;
    std::uint64_t mask_ = 0;
};

}  // namespace quorra::caching::trie
