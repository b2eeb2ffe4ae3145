// The word loops of the reversible row set. Each one walks the active
// prefix of `index` and counts whole words with the hardware popcount.
// While every word is active (near the root, where the counts are largest)
// the sums run over the words in storage order instead: the same words, so
// the same sums, without the indirection through `index`. The loops
// themselves are in word_loops.hpp.
#include "quorra/cover/reversible_cover/sparse_bitset.hpp"

#include <bit>

#include "quorra/cover/reversible_cover/word_loops.hpp"

namespace quorra::cover::reversible_cover {

namespace {

constexpr std::uint64_t word_bits = 64;

void require_words(const bitsets::Bitset& bits, std::size_t word_count) {
    platform::require(bits.word_count() >= word_count, "Bitset has fewer words than the cover");
}

}  // namespace

SparseBitset::SparseBitset(std::uint64_t n_rows) {
    const auto n_words = static_cast<std::size_t>((n_rows + word_bits - 1) / word_bits);
    index_.reserve(n_words);
    for (std::size_t w = 0; w < n_words; ++w) {
        const platform::ReversibleTrail::Handle cell = manager_.make_cell(~Word{0});
        if (w == 0) {
            first_word_ = cell;
        }
        // The word loops read word w at first_word_ + w.
        platform::require(cell == first_word_ + w, "Cover words are not consecutive cells");
        index_.push_back(w);
    }
    if (const std::uint64_t tail = n_rows % word_bits; n_words != 0 && tail != 0) {
        manager_.set(first_word_ + n_words - 1, (Word{1} << tail) - 1);
    }
    limit_ = manager_.make_cell(n_words);
}

std::uint64_t SparseBitset::count() const {
    const Word* values = manager_.data() + first_word_;
    const std::size_t active = limit();
    auto word = [values](std::uint64_t w) { return values[w]; };
    if (active == word_count()) {
        return word_loops::sum_all<std::uint32_t>(active, word);
    }
    return word_loops::sum_active<std::uint32_t>(index_.data(), active, word);
}

std::uint64_t SparseBitset::count_and(const bitsets::Bitset& mask, bool value) const {
    require_words(mask, word_count());
    const Word* values = manager_.data() + first_word_;
    const Word* bits = mask.words().data();
    const Word flip = value ? Word{0} : ~Word{0};
    const std::size_t active = limit();
    auto word = [values, bits, flip](std::uint64_t w) { return values[w] & (bits[w] ^ flip); };
    if (active == word_count()) {
        return word_loops::sum_all<std::uint32_t>(active, word);
    }
    return word_loops::sum_active<std::uint32_t>(index_.data(), active, word);
}

std::uint64_t SparseBitset::intersect(const bitsets::Bitset& mask, bool value) {
    require_words(mask, word_count());
    manager_.save_level();
    const Word* bits = mask.words().data();
    std::uint64_t* idx = index_.data();
    const Word flip = value ? Word{0} : ~Word{0};
    const std::size_t old_limit = limit();
    const platform::ReversibleTrail::Handle first = first_word_;
    std::size_t running = old_limit;
    std::uint32_t total = 0;
    {
        // Each active word is written at most once, right after the save.
        platform::ReversibleTrail::Writer words(manager_, old_limit);
        for (std::size_t i = old_limit; i-- > 0;) {
            const std::uint64_t w = idx[i];
            const Word next = words.get(first + w) & (bits[w] ^ flip);
            if (next == 0) {
                // Positions past i up to running - 1 are visited and
                // non-empty; one of them takes this place, so nothing is
                // visited twice. The emptied word's cell is left as it was.
                idx[i] = idx[running - 1];
                idx[running - 1] = w;
                --running;
            } else {
                words.set(first + w, next);
                total += static_cast<std::uint32_t>(std::popcount(next));
            }
        }
    }
    manager_.set(limit_, running);
    return total;
}

void SparseBitset::count_intersect_into(std::span<const bitsets::Bitset> bitsets, std::vector<std::uint64_t>& out) const {
    out.assign(bitsets.size(), 0);
    const Word* values = manager_.data() + first_word_;
    const std::uint64_t* idx = index_.data();
    const std::size_t active = limit();
    for (std::size_t j = 0; j < bitsets.size(); ++j) {
        require_words(bitsets[j], word_count());
        const Word* bits = bitsets[j].words().data();
        auto word = [values, bits](std::uint64_t w) { return bits[w] & values[w]; };
        out[j] = active == word_count() ? word_loops::sum_all<std::uint64_t>(active, word)
                                        : word_loops::sum_active<std::uint64_t>(idx, active, word);
    }
}

std::uint64_t SparseBitset::count_and_intersect_into(const bitsets::Bitset& mask, bool value,
                                                      std::span<const bitsets::Bitset> bitsets,
                                                      std::vector<std::uint64_t>& out) const {
    require_words(mask, word_count());
    for (const bitsets::Bitset& bits : bitsets) {
        require_words(bits, word_count());
    }
    out.assign(bitsets.size(), 0);
    const Word* values = manager_.data() + first_word_;
    const Word* feature = mask.words().data();
    const Word flip = value ? Word{0} : ~Word{0};
    const std::uint64_t* idx = index_.data();
    const std::size_t active = limit();
    const bool all = active == word_count();
    std::uint32_t total = 0;
    // Two classes (the common case) keep both sums in registers.
    if (bitsets.size() == 2) {
        const Word* c0 = bitsets[0].words().data();
        const Word* c1 = bitsets[1].words().data();
        std::uint64_t s0 = 0;
        std::uint64_t s1 = 0;
        for (std::size_t i = active; i-- > 0;) {
            const std::uint64_t w = all ? i : idx[i];
            const Word kept = values[w] & (feature[w] ^ flip);
            total += static_cast<std::uint32_t>(std::popcount(kept));
            s0 += static_cast<std::uint64_t>(std::popcount(kept & c0[w]));
            s1 += static_cast<std::uint64_t>(std::popcount(kept & c1[w]));
        }
        out[0] = s0;
        out[1] = s1;
        return total;
    }
    for (std::size_t i = active; i-- > 0;) {
        const std::uint64_t w = all ? i : idx[i];
        const Word kept = values[w] & (feature[w] ^ flip);
        if (kept == 0) {
            continue;
        }
        total += static_cast<std::uint32_t>(std::popcount(kept));
        for (std::size_t j = 0; j < bitsets.size(); ++j) {
            out[j] += static_cast<std::uint64_t>(std::popcount(kept & bitsets[j].words()[w]));
        }
    }
    return total;
}

std::vector<std::uint64_t> SparseBitset::count_intersect_with_many(std::span<const bitsets::Bitset> bitsets) const {
    std::vector<std::uint64_t> out;
    count_intersect_into(bitsets, out);
    return out;
}

std::uint64_t SparseBitset::active_words_into(ShallowBitset& out) const {
    out.assign(word_count(), 0);
    const Word* values = manager_.data() + first_word_;
    const std::size_t active = limit();
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < active; ++i) {
        const std::uint64_t w = index_[i];
        out[w] = values[w];
        rows += static_cast<std::uint64_t>(std::popcount(values[w]));
    }
    return rows;
}

ShallowBitset SparseBitset::active_words() const {
    ShallowBitset snapshot;
    active_words_into(snapshot);
    return snapshot;
}

std::uint64_t SparseBitset::count_shared(const ShallowBitset& snapshot) const {
    platform::require(snapshot.size() >= word_count(), "Snapshot has fewer words than the cover");
    const Word* values = manager_.data() + first_word_;
    const Word* bits = snapshot.data();
    const std::size_t active = limit();
    auto word = [values, bits](std::uint64_t w) { return values[w] & bits[w]; };
    if (active == word_count()) {
        return word_loops::sum_all<std::uint64_t>(active, word);
    }
    return word_loops::sum_active<std::uint64_t>(index_.data(), active, word);
}

std::pair<std::uint64_t, std::uint64_t> SparseBitset::count_shared_split(const ShallowBitset& snapshot,
                                                                        const bitsets::Bitset& mask) const {
    platform::require(snapshot.size() >= word_count(), "Snapshot has fewer words than the cover");
    require_words(mask, word_count());
    const Word* values = manager_.data() + first_word_;
    const Word* shot = snapshot.data();
    const Word* bits = mask.words().data();
    const std::uint64_t* idx = index_.data();
    const std::size_t active = limit();
    const bool all = active == word_count();
    // The rows shared with the snapshot split by the mask: one load of each
    // word serves both children.
    std::uint64_t shared = 0;
    std::uint64_t set = 0;
    for (std::size_t i = active; i-- > 0;) {
        const std::uint64_t w = all ? i : idx[i];
        const Word both = values[w] & shot[w];
        shared += static_cast<std::uint64_t>(std::popcount(both));
        set += static_cast<std::uint64_t>(std::popcount(both & bits[w]));
    }
    return {shared - set, set};
}

std::pair<std::uint64_t, std::uint64_t> SparseBitset::sub(const ShallowBitset& snapshot) const {
    // Inactive words count as 0, so only active words add to the first sum,
    // and the second is the snapshot's rows minus those still covered.
    const std::size_t n = word_count() < snapshot.size() ? word_count() : snapshot.size();
    const Word* values = manager_.data() + first_word_;
    const std::uint64_t* idx = index_.data();
    std::uint64_t first = 0;
    std::uint64_t shared = 0;
    for (std::size_t i = limit(); i-- > 0;) {
        const std::uint64_t w = idx[i];
        if (w < n) {
            first += static_cast<std::uint64_t>(std::popcount(values[w] & ~snapshot[w]));
            shared += static_cast<std::uint64_t>(std::popcount(values[w] & snapshot[w]));
        }
    }
    std::uint64_t in_snapshot = 0;
    for (std::size_t w = 0; w < n; ++w) {
        in_snapshot += static_cast<std::uint64_t>(std::popcount(snapshot[w]));
    }
    return {first, in_snapshot - shared};
}

}  // namespace quorra::cover::reversible_cover
