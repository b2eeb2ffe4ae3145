// Micro-benchmark of the reversible cover on 10^5 rows x 100 features:
// branch_on/backtrack pairs, a depth-3 walk as a search makes it,
// count_if_branch_on over every item, and count_intersect_with_many over
// the class and the feature bitsets. Dense features keep every word
// active; sparse ones empty words, so the swap-out path is measured too.
// Prints one line per figure; nothing is asserted.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/clock.hpp"
#include "quorra/cover/cover.hpp"

namespace {

using quorra::bitsets::Bitset;
using quorra::cover::Cover;

constexpr std::uint64_t n_rows = 100000;
constexpr std::uint64_t n_features = 100;

Cover make(double density, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::bernoulli_distribution bit(density);
    std::vector<Bitset> features(n_features, Bitset(n_rows));
    std::vector<Bitset> labels(2, Bitset(n_rows));
    for (std::uint64_t r = 0; r < n_rows; ++r) {
        for (auto& f : features) {
            if (bit(rng)) f.set(r);
        }
        labels[rng() % 2].set(r);
    }
    return Cover(std::move(features), std::move(labels), n_rows);
}

// Keeps results observable so the loops are not optimised away.
volatile std::uint64_t sink = 0;

// The best of several runs after a warm-up: the machine may be shared, and
// the fastest run is the one least disturbed.
template <class Body>
void report(const char* what, std::uint64_t operations, Body&& body) {
    body();
    double best = 0.0;
    for (int run = 0; run < 7; ++run) {
        const platform::Stopwatch watch;
        body();
        const double seconds = watch.elapsed_seconds();
        if (run == 0 || seconds < best) best = seconds;
    }
    std::printf("%-52s %10.1f ns/op  (%llu ops per run, best of 7)\n", what, best * 1e9 / static_cast<double>(operations),
                static_cast<unsigned long long>(operations));
}

void run(const char* label, double density) {
    std::printf("-- %s features (density %.2f), %llu rows x %llu features\n", label, density,
                static_cast<unsigned long long>(n_rows), static_cast<unsigned long long>(n_features));
    Cover cover = make(density, 42);
    const std::uint64_t items = 2 * n_features;

    constexpr int pair_rounds = 20;
    report("branch_on + backtrack at the root (per pair)", pair_rounds * items, [&] {
        for (int round = 0; round < pair_rounds; ++round) {
            for (std::uint64_t item = 0; item < items; ++item) {
                sink = sink + cover.branch_on(item);
                cover.backtrack();
            }
        }
    });

    // Depth 3 over the first 12 features, both values: every node branches
    // and backtracks once, children after their parent (siblings reuse the
    // restored level).
    std::uint64_t walk_nodes = 0;
    auto walk = [&](auto&& self, std::uint64_t first, int depth) -> void {
        for (std::uint64_t f = first; f < 12; ++f) {
            for (const std::uint64_t value : {0ULL, 1ULL}) {
                sink = sink + cover.branch_on(2 * f + value);
                ++walk_nodes;
                if (depth > 1) self(self, f + 1, depth - 1);
                cover.backtrack();
            }
        }
    };
    walk(walk, 0, 3);
    const std::uint64_t per_walk = walk_nodes;
    report("depth-3 walk, branch_on + backtrack (per node)", per_walk, [&] { walk(walk, 0, 3); });

    constexpr int count_rounds = 20;
    report("count_if_branch_on at the root (per item)", count_rounds * items, [&] {
        for (int round = 0; round < count_rounds; ++round) {
            for (std::uint64_t item = 0; item < items; ++item) sink = sink + cover.count_if_branch_on(item);
        }
    });

    constexpr int label_rounds = 2000;
    report("count_intersect_with_many, 2 labels (per call)", label_rounds, [&] {
        for (int round = 0; round < label_rounds; ++round) {
            sink = sink + cover.rows().count_intersect_with_many(cover.labels())[0];
        }
    });
    constexpr int feature_rounds = 20;
    report("count_intersect_with_many, 100 features (per call)", feature_rounds, [&] {
        for (int round = 0; round < feature_rounds; ++round) {
            sink = sink + cover.rows().count_intersect_with_many(cover.attributes())[0];
        }
    });

    // The same queries two levels down, where fewer words are active.
    cover.branch_on(1);
    cover.branch_on(3);
    std::printf("   two levels down: %llu rows in %zu active words\n", static_cast<unsigned long long>(cover.count()),
                cover.rows().limit());
    report("  count_intersect_with_many, 100 features (per call)", feature_rounds, [&] {
        for (int round = 0; round < feature_rounds; ++round) {
            sink = sink + cover.rows().count_intersect_with_many(cover.attributes())[0];
        }
    });
    report("  branch_on + backtrack (per pair)", pair_rounds * items, [&] {
        for (int round = 0; round < pair_rounds; ++round) {
            for (std::uint64_t item = 0; item < items; ++item) {
                sink = sink + cover.branch_on(item);
                cover.backtrack();
            }
        }
    });
    cover.backtrack();
    cover.backtrack();
}

}  // namespace

int main() {
    run("dense", 0.5);
    run("sparse", 0.02);
    return 0;
}
