// Builds the triangle of pairwise class counts from the covered rows packed
// by class: every candidate's column is packed to the covered rows of class
// 0, then (from a fresh word) to those of class 1, and so on. A class's
// count in cell (i, j) is then the population count of column i AND column
// j over its own words, with no class mask, and the words left empty by a
// node's scattered rows are skipped: one AND and one population count per
// pair and packed word, where a mask per class and word of the cover cost
// one per pair, class and word. Packing costs a few operations per
// candidate, class and word (a mask-driven compress), far below the
// counting, which costs the square of the candidates. Each block of packed
// words adds its counts in one register per cell before touching memory.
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

void PairCounts::pack(const cover::Cover& cover, std::span<const std::uint64_t> attributes) {
    const std::size_t k = attributes.size();
    const std::size_t n_classes = n_classes_;
    const auto& rows = cover.rows();
    const std::span<const std::uint64_t> index = rows.index();
    const std::size_t limit = rows.limit();
    const auto features = cover.attributes();
    const auto labels = cover.labels();

    // Class c's rows take words segments_[c] .. segments_[c + 1].
    segments_.assign(n_classes + 1, 0);
    for (std::size_t p = 0; p < limit; ++p) {
        const auto w = static_cast<std::size_t>(index[p]);
        const std::uint64_t covered = rows.word(w);
        for (std::size_t c = 0; c < n_classes; ++c) {
            segments_[c + 1] += static_cast<std::size_t>(std::popcount(covered & labels[c].words()[w]));
        }
    }
    for (std::size_t c = 0; c < n_classes; ++c) {
        segments_[c + 1] = segments_[c] + (segments_[c + 1] + 63) / 64;
    }
    words_ = segments_[n_classes];
    columns_.assign(k * words_, 0);

    // One piece per active word and class with rows: where its rows go.
    // Bit `offset` of a class's segment is the offset-th covered row of the
    // class. Then column by column, so that each column is written in order.
    pieces_.clear();
    offsets_.assign(n_classes, 0);
    for (std::size_t p = 0; p < limit; ++p) {
        const auto w = static_cast<std::size_t>(index[p]);
        const std::uint64_t covered = rows.word(w);
        for (std::size_t c = 0; c < n_classes; ++c) {
            const std::uint64_t mask = covered & labels[c].words()[w];
            if (mask == 0) {
                continue;
            }
            const auto n_bits = static_cast<std::uint32_t>(std::popcount(mask));
            pieces_.push_back({bitsets::Compressor(mask), w, segments_[c] + offsets_[c] / 64,
                               static_cast<std::uint32_t>(offsets_[c] % 64), n_bits});
            offsets_[c] += n_bits;
        }
    }
    if (pieces_.empty()) {
        return;  // no covered row of any class: no words
    }
    for (std::size_t j = 0; j < k; ++j) {
        const std::uint64_t* words = features[attributes[j]].words().data();
        std::uint64_t* column = columns_.data() + j * words_;
        for (const Piece& piece : pieces_) {
            const std::uint64_t bits = piece.compress(words[piece.source]);
            column[piece.target] |= bits << piece.shift;
            if (piece.shift + piece.n_bits > 64) {
                column[piece.target + 1] |= bits >> (64 - piece.shift);
            }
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
    pack(cover, attributes);
    const std::size_t stride = words_;

    for (std::size_t c = 0; c < n_classes; ++c) {
        const std::size_t begin = segments_[c];
        const std::size_t end = segments_[c + 1];
        if (begin == end) {
            for (std::size_t i = 0; i < k; ++i) {
                std::uint32_t* run = cells_.data() + row_start(i) * n_classes + c * (k - i);
                std::fill(run, run + (k - i), 0);
            }
            continue;
        }
        for (std::size_t start = begin; start < end; start += block_words) {
            const std::size_t width = std::min(block_words, end - start);
            const bool first = start == begin;
            const auto add = [first](std::uint32_t& to, std::uint64_t sum) {
                to = static_cast<std::uint32_t>(first ? sum : to + sum);
            };
            // The hot loop: one AND and one population count per word and pair.
            for (std::size_t i = 0; i < k; ++i) {
                const std::uint64_t* row_i = &columns_[i * stride + start];
                std::uint32_t* cell = cells_.data() + row_start(i) * n_classes + c * (k - i);
                std::uint64_t diagonal = 0;
                for (std::size_t b = 0; b < width; ++b) {
                    diagonal += static_cast<std::uint64_t>(std::popcount(row_i[b]));
                }
                add(cell[0], diagonal);
                ++cell;
                std::size_t j = i + 1;
                // Four partners at a time, so each word of row i is loaded once for four counts.
                for (; j + 4 <= k; j += 4, cell += 4) {
                    const std::uint64_t* row0 = &columns_[j * stride + start];
                    const std::uint64_t* row1 = row0 + stride;
                    const std::uint64_t* row2 = row1 + stride;
                    const std::uint64_t* row3 = row2 + stride;
                    std::uint64_t sum0 = 0, sum1 = 0, sum2 = 0, sum3 = 0;
                    for (std::size_t b = 0; b < width; ++b) {
                        const std::uint64_t x = row_i[b];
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
                        sum += static_cast<std::uint64_t>(std::popcount(row_i[b] & row_j[b]));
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
