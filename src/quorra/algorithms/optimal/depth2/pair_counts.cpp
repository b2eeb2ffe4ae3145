// Builds the triangle of pairwise class counts word block by word block, as
// CountMatrix does: each block's masked feature words are gathered once,
// then every (i, class, j > i) cell adds the block's population counts in
// one register before touching memory.
#include "quorra/algorithms/optimal/depth2/pair_counts.hpp"

#include <algorithm>
#include <bit>

#include "platform/invariant.hpp"

namespace quorra::algorithms::optimal::depth2 {

namespace {

constexpr std::size_t block_words = 32;

}  // namespace

void PairCounts::build(const cover::Cover& cover, std::span<const std::uint64_t> attributes) {
    const std::size_t k = attributes.size();
    const std::size_t n_classes = static_cast<std::size_t>(cover.n_classes());
    size_ = k;
    n_classes_ = n_classes;
    for (const std::uint64_t a : attributes) {
        platform::require(a < cover.n_attributes(), "Attribute index out of range");
    }
    const std::size_t cells = k * (k + 1) / 2 * n_classes;
    if (cells_.size() < cells) {
        cells_.resize(cells);
    }
    diagonal_.resize(k * n_classes);
    supports_.assign(k, 0);
    if (k == 0 || n_classes == 0) {
        return;
    }

    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    const auto features = cover.attributes();
    const auto labels = cover.labels();
    ones_.resize(k * block_words);
    classes_.resize(n_classes * block_words);
    std::uint64_t both[block_words];

    if (limit == 0) {
        std::fill(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(cells), 0);
    }
    for (std::size_t start = 0; start < limit; start += block_words) {
        const std::size_t width = std::min(block_words, limit - start);
        const bool first = start == 0;
        for (std::size_t b = 0; b < width; ++b) {
            const auto w = static_cast<std::size_t>(index[start + b]);
            const std::uint64_t covered = rows.word(w);
            for (std::size_t j = 0; j < k; ++j) {
                ones_[j * block_words + b] = features[attributes[j]].words()[w] & covered;
            }
            for (std::size_t c = 0; c < n_classes; ++c) {
                classes_[c * block_words + b] = labels[c].words()[w];
            }
        }

        // The hot loop: one AND and one population count per word, pair and class.
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint64_t* row_i = &ones_[i * block_words];
            std::uint64_t* const row = cells_.data() + row_start(i) * n_classes;
            for (std::size_t c = 0; c < n_classes; ++c) {
                const std::uint64_t* class_c = &classes_[c * block_words];
                std::uint64_t diagonal = 0;
                for (std::size_t b = 0; b < width; ++b) {
                    both[b] = row_i[b] & class_c[b];
                    diagonal += static_cast<std::uint64_t>(std::popcount(both[b]));
                }
                std::uint64_t* cell = row + c;
                *cell = first ? diagonal : *cell + diagonal;
                std::size_t j = i + 1;
                // Four partners at a time, so each word of `both` is loaded once for four counts.
                for (; j + 4 <= k; j += 4) {
                    const std::uint64_t* row0 = &ones_[j * block_words];
                    const std::uint64_t* row1 = row0 + block_words;
                    const std::uint64_t* row2 = row1 + block_words;
                    const std::uint64_t* row3 = row2 + block_words;
                    std::uint64_t sum0 = 0, sum1 = 0, sum2 = 0, sum3 = 0;
                    for (std::size_t b = 0; b < width; ++b) {
                        const std::uint64_t x = both[b];
                        sum0 += static_cast<std::uint64_t>(std::popcount(x & row0[b]));
                        sum1 += static_cast<std::uint64_t>(std::popcount(x & row1[b]));
                        sum2 += static_cast<std::uint64_t>(std::popcount(x & row2[b]));
                        sum3 += static_cast<std::uint64_t>(std::popcount(x & row3[b]));
                    }
                    if (first) {
                        cell[n_classes] = sum0;
                        cell[2 * n_classes] = sum1;
                        cell[3 * n_classes] = sum2;
                        cell[4 * n_classes] = sum3;
                    } else {
                        cell[n_classes] += sum0;
                        cell[2 * n_classes] += sum1;
                        cell[3 * n_classes] += sum2;
                        cell[4 * n_classes] += sum3;
                    }
                    cell += 4 * n_classes;
                }
                for (; j < k; ++j) {
                    const std::uint64_t* row_j = &ones_[j * block_words];
                    std::uint64_t sum = 0;
                    for (std::size_t b = 0; b < width; ++b) {
                        sum += static_cast<std::uint64_t>(std::popcount(both[b] & row_j[b]));
                    }
                    cell += n_classes;
                    *cell = first ? sum : *cell + sum;
                }
            }
        }
    }

    for (std::size_t i = 0; i < k; ++i) {
        const std::uint64_t* cell = row(i);
        std::uint64_t support = 0;
        for (std::size_t c = 0; c < n_classes; ++c) {
            diagonal_[i * n_classes + c] = cell[c];
            support += cell[c];
        }
        supports_[i] = support;
    }
}

}  // namespace quorra::algorithms::optimal::depth2
