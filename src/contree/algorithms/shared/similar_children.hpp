// Lower bounds for a node's children from the children it already solved,
// across all its features: a child's row set often differs from an earlier
// child's (of another feature or threshold) by a few rows only, and then the
// earlier child's result bounds the new one without a search.
//
// The bound. Let D(X) be the least error of a tree of the children's depth on
// rows X, where a split needs only one row per side (min_sup at most 1).
// (1) D(A) <= D(B) when A is a subset of B: B's best tree, followed by A's
// rows only, errs on no more of them, and a split that sends none of them to
// one side is replaced by its other side, which only lowers the depth.
// (2) D(A u K) <= D(A) + |K|: A's best tree cuts by values, every cut by
// value of A u K is a candidate cut there too, and each added row costs at
// most one error. So for an earlier child Y with v <= D(Y):
//     D(X) >= D(X n Y) >= D(Y) - |Y \ X| >= v - |Y \ X|.
// v must be exact or proven: the error of a child that met its bound, or the
// bound a complete search without a gap missed. With min_sup 2 or more (1)
// fails (a subset may lose the split its superset's tree needs), and under a
// gap v proves nothing; the caller then keeps no record.
//
// Memory: the rows are kept only over the words the node's own rows touch,
// at most `capacity` children per node, and all nodes of one search share a
// word budget (a search may recurse as deep as its rows), so the records
// never hold more than the budget.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "contree/bitsets/bitset.hpp"

namespace contree::algorithms::shared {

class SimilarChildren {
public:
    static constexpr std::uint64_t capacity = 256;

    // `node` is the node's own row set; `budget` the words the search's live
    // records may still take, shared and given back on destruction.
    SimilarChildren(const bitsets::Bitset& node, std::uint64_t& budget) : budget_(budget) {
        const auto& w = node.words;
        while (first_ < w.size() && w[first_] == 0) {
            ++first_;
        }
        end_ = w.size();
        while (end_ > first_ && w[end_ - 1] == 0) {
            --end_;
        }
    }
    SimilarChildren(const SimilarChildren&) = delete;
    SimilarChildren& operator=(const SimilarChildren&) = delete;
    ~SimilarChildren() { budget_ += words_.size(); }

    // The best bound max(v - |Y \ rows|) over the recorded children, 0
    // without one; stops once it reaches `enough`.
    [[nodiscard]] std::uint64_t lower_bound(const bitsets::Bitset& rows, std::uint64_t enough) const {
        const std::uint64_t span = end_ - first_;
        const std::uint64_t* x = rows.words.data() + first_;
        std::uint64_t best = 0;
        for (const Known& k : known_) {
            // |Y \ X| >= |Y| - |X|: no count can beat the best so far.
            if (k.bound <= best || k.bound <= k.count - std::min(k.count, rows.count) + best) {
                continue;
            }
            const std::uint64_t* y = words_.data() + k.offset;
            std::uint64_t outside = 0;
            for (std::uint64_t i = 0; i < span; ++i) {
                outside += static_cast<std::uint64_t>(std::popcount(y[i] & ~x[i]));
            }
            if (k.bound > outside) {
                best = std::max(best, k.bound - outside);
                if (best >= enough) {
                    return best;
                }
            }
        }
        return best;
    }

    // Records a child's rows with an exact or proven lower bound of its
    // error; a bound of 0 teaches nothing, and a full record or budget keeps
    // nothing more.
    void add(const bitsets::Bitset& rows, std::uint64_t bound) {
        const std::uint64_t span = end_ - first_;
        if (bound == 0 || known_.size() >= capacity || budget_ < span) {
            return;
        }
        budget_ -= span;
        known_.push_back(Known{words_.size(), rows.count, bound});
        words_.insert(words_.end(), rows.words.begin() + static_cast<std::ptrdiff_t>(first_),
                      rows.words.begin() + static_cast<std::ptrdiff_t>(end_));
    }

private:
    struct Known {
        std::uint64_t offset;  // first word in words_
        std::uint64_t count;   // rows
        std::uint64_t bound;   // v
    };

    std::uint64_t& budget_;
    std::uint64_t first_ = 0;
    std::uint64_t end_ = 0;
    std::vector<std::uint64_t> words_;
    std::vector<Known> known_;
};

}  // namespace contree::algorithms::shared
