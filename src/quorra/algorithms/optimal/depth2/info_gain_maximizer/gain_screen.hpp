// Ruling out splits without computing their gain. The solver compares
// gains exactly as helpers::information_gain computes them, and that costs
// a log2 per class and leaf, most of a solve's time. A leaf's entropy mass
// n * H(L) is also n log2 n - sum of c log2 c over its class counts, read
// from a table of m log2 m for the counts that occur; that figure differs
// from the exact gain by far less than `slack`, so a split whose mass
// exceeds `bound(best)` cannot beat `best` under the exact gain, and only
// the few others are scored exactly. The choices and the stored scores are
// those of the exact gain, bit for bit.
//
// Why the slack is enough. With u = 2^-53, C classes and L = bit_width(N)
// >= log2 N for a node of N >= 2 rows, the exact gain is within
// (2C + 14) u L + 3u of the real gain (log2 within 2 units in the last place,
// each rounding within u) and the table's within (3C + 18) u L + 1.5u, so
// the two are within (5C + 37) u L. The slack is (C + 10) L 2^-40 per unit
// of gain, over 1600 times that, which also absorbs the rounding of the
// bound itself.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorra::algorithms::optimal::depth2::info_gain_maximizer {

// m log2 m for m = 0 .. n, 0 for m = 0 and 1; grown on demand, so a
// search builds it once for its largest node.
class EntropyMassTable {
public:
    void extend_to(std::uint64_t n) {
        const std::size_t size = static_cast<std::size_t>(n) + 1;
        if (entries_.size() >= size) {
            return;
        }
        std::size_t m = entries_.size();
        entries_.resize(size);
        for (; m < size; ++m) {
            const auto x = static_cast<double>(m);
            entries_[m] = m < 2 ? 0.0 : x * std::log2(x);
        }
    }

    [[nodiscard]] const double* data() const { return entries_.data(); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    std::vector<double> entries_;
};

// The bound on a split's mass (the sum of its two leaves' masses) for a
// node of `rows` rows, `n_classes` classes and exact entropy `entropy`.
class GainScreen {
public:
    GainScreen(std::uint64_t rows, std::uint64_t n_classes, double entropy)
        : rows_(static_cast<double>(rows)),
          entropy_(entropy),
          slack_(2.0 * rows_ * margin(rows, n_classes)) {}

    // A split whose mass is above this has an exact gain below `best`.
    [[nodiscard]] double tie_bound(double best) const { return rows_ * (entropy_ - best) + slack_; }

    // A split whose mass is above this has an exact gain not above `best`.
    // No split's exact gain exceeds the node's entropy (the weighted leaf
    // entropies subtracted from it are never negative), so once `best` is
    // that entropy nothing can beat it.
    [[nodiscard]] double bound(double best) const {
        return best == entropy_ ? -std::numeric_limits<double>::infinity() : tie_bound(best);
    }

    // How far apart in mass two splits may lie and still have their exact
    // gains in either order.
    [[nodiscard]] double slack() const { return slack_; }

    // Bounds no split: the bound before any split was scored exactly.
    static constexpr double open = std::numeric_limits<double>::infinity();

    // The most that the gain from the table and the exact gain may differ
    // by, with room to spare (see above).
    [[nodiscard]] static double margin(std::uint64_t rows, std::uint64_t n_classes) {
        const auto bits = static_cast<double>(std::bit_width(rows));
        return (static_cast<double>(n_classes) + 10.0) * bits * 0x1p-40;
    }

private:
    double rows_;
    double entropy_;
    double slack_;
};

}  // namespace quorra::algorithms::optimal::depth2::info_gain_maximizer
