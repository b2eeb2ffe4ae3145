// Walking the trie ahead of a node's loop and keeping compact records for
// the nodes at the depth limit only change how the search waits for and
// holds memory: a search that walks ahead from its first node, or keeps its
// nodes at the depth limit compact, must give the same trees, the same cache
// and the same statistics as one that does not, in every pass and in a
// second fit that continues the search (where walks left unfinished by a
// node that ended early meet their node again, and compact nodes are met
// again and written over).
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "quorra/dl85/dl85_fixture.hpp"
#include "quorra/oracle/brute_force.hpp"

namespace dl85_oracle {
namespace {

std::string first_difference(const DL85& a, const DL85& b) {
    std::ostringstream s;
    const auto& x = a.tree().nodes;
    const auto& y = b.tree().nodes;
    if (x.size() != y.size()) {
        s << "tree sizes " << x.size() << " and " << y.size();
        return s.str();
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].test != y[i].test || x[i].left != y[i].left || x[i].right != y[i].right ||
            x[i].value != y[i].value || x[i].error != y[i].error) {
            s << "tree node " << i;
            return s.str();
        }
    }
    auto sa = a.statistics();
    auto sb = b.statistics();
    sa.duration = sb.duration = 0.0;
    if (!(sa == sb)) {
        s << "statistics: search space " << sa.search_space_size << " and " << sb.search_space_size << ", cache "
          << sa.cache_size << " and " << sb.cache_size << ", hits " << sa.cache_hits << " and " << sb.cache_hits
          << ", pruned " << sa.sibling_pruning << " and " << sb.sibling_pruning << ", passes " << sa.restarts
          << " and " << sb.restarts;
        return s.str();
    }
    if (a.cache().size() != b.cache().size()) {
        return "trie sizes";
    }
    return {};
}

// The two searches of a comparison: the reference, and the one changed.
struct Variant {
    const char* name;
    void (*reference)(DL85&);
    void (*changed)(DL85&);
};

const Variant variants[] = {
    {"walking ahead",
     [](DL85& s) {
         s.set_walk_ahead_nodes(std::numeric_limits<std::uint64_t>::max());
         s.set_compact_leaves(false);
     },
     [](DL85& s) {
         s.set_walk_ahead_nodes(0);
         s.set_compact_leaves(false);
     }},
    {"compact leaves", [](DL85& s) { s.set_compact_leaves(false); },
     [](DL85& s) {
         // Walks that end at a compact node prefetch its record.
         s.set_walk_ahead_nodes(0);
     }},
};

class DL85MemoryLayout : public testing::TestWithParam<Variant> {};

TEST_P(DL85MemoryLayout, SameTreesCacheAndStatisticsAsWithout) {
    const char* const heuristics[] = {"none", "gini", "information_gain"};
    int failures = 0;
    for (std::uint64_t seed = 0; seed < 250; ++seed) {
        std::mt19937_64 rng(seed);
        // Enough features that the window of walks fills and wraps round.
        const std::size_t rows = std::uniform_int_distribution<std::size_t>(1, 90)(rng);
        const std::size_t features = std::uniform_int_distribution<std::size_t>(1, 12)(rng);
        const std::size_t classes = std::uniform_int_distribution<std::size_t>(2, 3)(rng);
        const oracle::Dataset data = oracle::random_dataset(rng, rows, features, classes, 0.4);
        Options o;
        o.max_depth = std::uniform_int_distribution<std::uint64_t>(1, 4)(rng);
        o.min_sup = std::uniform_int_distribution<std::uint64_t>(1, 3)(rng);
        o.fast_d2 = std::bernoulli_distribution(0.3)(rng);
        o.similarity_lb = std::bernoulli_distribution(0.5)(rng);
        o.dynamic_branching = std::bernoulli_distribution(0.5)(rng);
        o.always_sort = std::bernoulli_distribution(0.5)(rng);
        o.heuristic = heuristics[std::uniform_int_distribution<int>(0, 2)(rng)];
        // Rules that cut passes (not the one on the clock: both searches
        // must do the same work).
        const int rules = std::uniform_int_distribution<int>(0, 3)(rng);
        o.discrepancy = rules == 1;
        o.topk = rules == 2;
        o.purity = rules == 3;
        // A user's error function now and then: its records go the same way,
        // also when its errors are not whole numbers (a compact record holds
        // none of those, and the search turns to full records midway).
        if (std::bernoulli_distribution(0.2)(rng)) {
            o.weights.assign(classes, 1.0);
            o.weights[0] = 2.0;
            o.leaf_cost = std::bernoulli_distribution(0.5)(rng) ? 0.1 : 0.0;
        }

        auto cover_plain = oracle::make_cover(data);
        auto cover_ahead = oracle::make_cover(data);
        DL85 plain = make_search(o);
        DL85 ahead = make_search(o);
        GetParam().reference(plain);
        GetParam().changed(ahead);
        for (const char* fit_name : {"first fit", "second fit"}) {
            const FitOutcome p = fit(plain, cover_plain);
            const FitOutcome a = fit(ahead, cover_ahead);
            std::string fault = first_difference(plain, ahead);
            if (fault.empty() && (p.status != a.status || p.pass_error != a.pass_error || p.passes != a.passes)) {
                fault = "pass results";
            }
            if (!fault.empty() && ++failures <= 10) {
                ADD_FAILURE() << "seed " << seed << ", " << fit_name << ": " << fault;
            }
        }
        EXPECT_TRUE(cover_ahead.history().empty());
        EXPECT_EQ(cover_ahead.count(), rows);
    }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, DL85MemoryLayout, testing::ValuesIn(variants),
                         [](const testing::TestParamInfo<Variant>& info) {
                             return info.index == 0 ? std::string("WalkingAhead") : std::string("CompactLeaves");
                         });

}  // namespace
}  // namespace dl85_oracle
