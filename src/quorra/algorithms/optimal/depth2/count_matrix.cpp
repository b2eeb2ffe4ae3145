// Builds the pairwise count matrix straight from the words of the covered
// rows. Words are taken in blocks: each block's masked feature words are
// gathered once, then every (i, class, j) cell adds the population counts of
// the block in one register before touching the matrix, so the matrix is
// swept once per block rather than once per word. A block is as wide as the
// words left, never padded: deep in a search a node covers a few words only.
#include "quorra/algorithms/optimal/depth2/count_matrix.hpp"

#include <algorithm>
#include <bit>

#include "platform/invariant.hpp"

namespace quorra::algorithms::optimal::depth2 {

namespace {

constexpr std::size_t block_words = 32;

}  // namespace

CountMatrix CountMatrix::build(const cover::Cover& cover, std::span<const std::uint64_t> attributes) {
    const std::size_t k = attributes.size();
    const std::size_t n_classes = static_cast<std::size_t>(cover.n_classes());
    CountMatrix matrix(k, n_classes);
    if (k == 0 || n_classes == 0) {
        return matrix;
    }
    for (const std::uint64_t a : attributes) {
        platform::require(a < cover.n_attributes(), "Attribute index out of range");
    }

    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    const auto features = cover.attributes();
    const auto labels = cover.labels();
    const std::size_t stride = n_classes + 1;

    // ones[j * block_words + b]: covered rows of block word b with a_j = 1.
    // both[b]: those rows of a_i = 1 that also have class c.
    std::vector<std::uint64_t> ones(k * block_words);
    std::vector<std::uint64_t> classes(n_classes * block_words);
    std::uint64_t both[block_words];

    for (std::size_t start = 0; start < limit; start += block_words) {
        const std::size_t width = std::min(block_words, limit - start);
        for (std::size_t b = 0; b < width; ++b) {
            const std::size_t w = static_cast<std::size_t>(index[start + b]);
            const std::uint64_t covered = rows.word(w);
            for (std::size_t j = 0; j < k; ++j) {
                ones[j * block_words + b] = features[attributes[j]].words()[w] & covered;
            }
            for (std::size_t c = 0; c < n_classes; ++c) {
                classes[c * block_words + b] = labels[c].words()[w];
            }
        }

        // The hot loop: one AND and one population count per word, pair and class.
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint64_t* row_i = &ones[i * block_words];
            for (std::size_t c = 0; c < n_classes; ++c) {
                const std::uint64_t* class_c = &classes[c * block_words];
                std::uint64_t diagonal = 0;
                for (std::size_t b = 0; b < width; ++b) {
                    both[b] = row_i[b] & class_c[b];
                    diagonal += static_cast<std::uint64_t>(std::popcount(both[b]));
                }
                std::uint64_t* cell = &matrix.data_[(i * k + i) * stride + c];
                *cell += diagonal;
                std::size_t j = i + 1;
                // Four partners at a time, so each word of `both` is loaded once for four counts.
                for (; j + 4 <= k; j += 4) {
                    const std::uint64_t* row0 = &ones[j * block_words];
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
                    cell[stride] += sum0;
                    cell[2 * stride] += sum1;
                    cell[3 * stride] += sum2;
                    cell[4 * stride] += sum3;
                    cell += 4 * stride;
                }
                for (; j < k; ++j) {
                    const std::uint64_t* row_j = &ones[j * block_words];
                    std::uint64_t sum = 0;
                    for (std::size_t b = 0; b < width; ++b) {
                        sum += static_cast<std::uint64_t>(std::popcount(both[b] & row_j[b]));
                    }
                    cell += stride;
                    *cell += sum;
                }
            }
        }
    }

    // Supports, then the lower triangle as a mirror of the upper one.
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = i; j < k; ++j) {
            std::uint64_t* entry = &matrix.data_[(i * k + j) * stride];
            std::uint64_t support = 0;
            for (std::size_t c = 0; c < n_classes; ++c) {
                support += entry[c];
            }
            entry[n_classes] = support;
            if (j == i) {
                for (std::size_t c = 0; c < stride; ++c) {
                    matrix.diagonal_[i * stride + c] = entry[c];
                }
            } else {
                // A few counts each: a plain loop, not a library copy per entry.
                std::uint64_t* mirror = &matrix.data_[(j * k + i) * stride];
                for (std::size_t c = 0; c < stride; ++c) {
                    mirror[c] = entry[c];
                }
            }
        }
    }
    return matrix;
}

}  // namespace quorra::algorithms::optimal::depth2
