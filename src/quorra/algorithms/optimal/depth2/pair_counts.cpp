// Builds the triangle of pairwise class counts block by block of words:
// each block's masked feature words are gathered once, then every
// (i, class, j > i) cell adds the block's population counts in one register
// before touching memory. Where the covered rows are scattered (deep in a
// search a node keeps a few rows of every word), every candidate's column
// and every class is first packed to the covered bits, so that the
// counting, which costs the square of the candidates per word, runs over
// fewer words.
#include "quorra/algorithms/optimal/depth2/pair_counts.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "platform/invariant.hpp"
#include "quorra/bitsets/compress.hpp"

namespace quorra::algorithms::optimal::depth2 {

namespace {

constexpr std::size_t block_words = 32;

}  // namespace

bool PairCounts::pack(const cover::Cover& cover, std::span<const std::uint64_t> attributes) {
    const std::size_t k = attributes.size();
    const std::size_t n_classes = n_classes_;
    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    const auto features = cover.attributes();
    const auto labels = cover.labels();
    const auto packed = static_cast<std::size_t>((cover.count() + 63) / 64);
    if (packed >= limit) {
        return false;
    }

    words_ = packed;
    columns_.assign(k * words_, 0);
    classes_.assign(n_classes * words_, 0);
    // Bit `offset` of a packed column is the offset-th covered row.
    std::size_t offset = 0;
    const auto append = [&](std::uint64_t* column, std::uint64_t bits, std::size_t n_bits) {
        const std::size_t word = offset / 64;
        const std::size_t shift = offset % 64;
        column[word] |= bits << shift;
        if (shift + n_bits > 64) {
            column[word + 1] |= bits >> (64 - shift);
        }
    };
    for (std::size_t p = 0; p < limit; ++p) {
        const auto w = static_cast<std::size_t>(index[p]);
        const std::uint64_t covered = rows.word(w);
        if (covered == 0) {
            continue;
        }
        const bitsets::Compressor compressor(covered);
        const auto n_bits = static_cast<std::size_t>(std::popcount(covered));
        for (std::size_t j = 0; j < k; ++j) {
            append(&columns_[j * words_], compressor(features[attributes[j]].words()[w]), n_bits);
        }
        for (std::size_t c = 0; c < n_classes; ++c) {
            append(&classes_[c * words_], compressor(labels[c].words()[w]), n_bits);
        }
        offset += n_bits;
    }
    return true;
}

void PairCounts::gather_block(const cover::Cover& cover, std::span<const std::uint64_t> attributes,
                              std::size_t start, std::size_t width) {
    const std::size_t k = attributes.size();
    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const auto features = cover.attributes();
    const auto labels = cover.labels();
    words_ = block_words;
    columns_.resize(k * block_words);
    classes_.resize(n_classes_ * block_words);
    for (std::size_t b = 0; b < width; ++b) {
        const auto w = static_cast<std::size_t>(index[start + b]);
        const std::uint64_t covered = rows.word(w);
        for (std::size_t j = 0; j < k; ++j) {
            columns_[j * block_words + b] = features[attributes[j]].words()[w] & covered;
        }
        for (std::size_t c = 0; c < n_classes_; ++c) {
            classes_[c * block_words + b] = labels[c].words()[w];
        }
    }
}

void PairCounts::build(const cover::Cover& cover, std::span<const std::uint64_t> attributes) {
    const std::size_t k = attributes.size();
    const std::size_t n_classes = static_cast<std::size_t>(cover.n_classes());
    size_ = k;
    n_classes_ = n_classes;
    for (const std::uint64_t a : attributes) {
        platform::require(a < cover.n_attributes(), "Attribute index out of range");
    }
    platform::require(cover.count() < std::numeric_limits<std::uint32_t>::max(), "Too many rows for 32-bit counts");
    const std::size_t cells = k * (k + 1) / 2 * n_classes;
    if (cells_.size() < cells) {
        cells_.resize(cells);
    }
    diagonal_.resize(k * n_classes);
    supports_.assign(k, 0);
    if (k == 0 || n_classes == 0) {
        return;
    }
    // Packed: every column at once, then counted block by block; dense:
    // each block gathered just before it is counted, while it is in cache.
    const bool packed = pack(cover, attributes);
    const std::size_t total = packed ? words_ : cover.rows().limit();
    if (total == 0) {
        std::fill(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(cells), 0);
    }
    std::uint64_t both[block_words];

    for (std::size_t first_word = 0; first_word < total; first_word += block_words) {
        const std::size_t width = std::min(block_words, total - first_word);
        const bool first = first_word == 0;
        if (!packed) {
            gather_block(cover, attributes, first_word, width);
        }
        const std::size_t stride = words_;
        const std::size_t start = packed ? first_word : 0;
        // The hot loop: one AND and one population count per word, pair and class.
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint64_t* row_i = &columns_[i * stride + start];
            for (std::size_t c = 0; c < n_classes; ++c) {
                const std::uint64_t* class_c = &classes_[c * stride + start];
                std::uint64_t diagonal = 0;
                for (std::size_t b = 0; b < width; ++b) {
                    both[b] = row_i[b] & class_c[b];
                    diagonal += static_cast<std::uint64_t>(std::popcount(both[b]));
                }
                std::uint32_t* cell = cells_.data() + row_start(i) * n_classes + c * (k - i);
                const auto add = [first](std::uint32_t& to, std::uint64_t sum) {
                    to = static_cast<std::uint32_t>(first ? sum : to + sum);
                };
                add(cell[0], diagonal);
                ++cell;
                std::size_t j = i + 1;
                // Four partners at a time, so each word of `both` is loaded once for four counts.
                for (; j + 4 <= k; j += 4, cell += 4) {
                    const std::uint64_t* row0 = &columns_[j * stride + start];
                    const std::uint64_t* row1 = row0 + stride;
                    const std::uint64_t* row2 = row1 + stride;
                    const std::uint64_t* row3 = row2 + stride;
                    std::uint64_t sum0 = 0, sum1 = 0, sum2 = 0, sum3 = 0;
                    for (std::size_t b = 0; b < width; ++b) {
                        const std::uint64_t x = both[b];
                        sum0 += static_cast<std::uint64_t>(std::popcount(x & row0[b]));
                        sum1 += static_cast<std::uint64_t>(std::popcount(x & row1[b]));
                        sum2 += static_cast<std::uint64_t>(std::popcount(x & row2[b]));
                        sum3 += static_cast<std::uint64_t>(std::popcount(x & row3[b]));
                    }
                    add(cell[0], sum0);
                    add(cell[1], sum1);
                    add(cell[2], sum2);
                    add(cell[3], sum3);
                }
                for (; j < k; ++j, ++cell) {
                    const std::uint64_t* row_j = &columns_[j * stride + start];
                    std::uint64_t sum = 0;
                    for (std::size_t b = 0; b < width; ++b) {
                        sum += static_cast<std::uint64_t>(std::popcount(both[b] & row_j[b]));
                    }
                    add(cell[0], sum);
                }
            }
        }
    }

    for (std::size_t i = 0; i < k; ++i) {
        std::uint32_t support = 0;
        for (std::size_t c = 0; c < n_classes; ++c) {
            const std::uint32_t count = row(i, c)[0];
            diagonal_[c * k + i] = count;
            support += count;
        }
        supports_[i] = support;
    }
}

}  // namespace quorra::algorithms::optimal::depth2
