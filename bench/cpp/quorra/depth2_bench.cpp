// Times the depth-2 solvers (the hot kernel of LGDT and DL8.5) and LGDT at
// depths 3 to 6. The depth-2 solve should grow linearly with the rows and
// quadratically with the features: the count matrix costs one AND and one
// population count per word, pair of features and class, and the pair loop
// k^2 * classes after it.
//
// Usage: bench_depth2_bench [FILE-OR-FOLDER ...]   (rows of "label f1 f2
// ...", 0/1 features, read as binary_data.hpp reads them; a folder stands
// for its *.txt files)
// Without arguments it runs on synthetic data of 10^4 and 10^5 rows with 50
// and 200 features.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../data_files.hpp"
#include "binary_data.hpp"
#include "platform/clock.hpp"
#include "quorra/algorithms/greedy/lgdt/lgdt.hpp"
#include "quorra/algorithms/optimal/depth2/count_matrix.hpp"
#include "quorra/algorithms/optimal/depth2/pair_counts.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/info_gain_maximizer.hpp"
#include "quorra/bitsets/bitset.hpp"
#include "quorra/cover/cover.hpp"

namespace {

using quorra::algorithms::greedy::lgdt::LGDT;
using quorra::algorithms::optimal::depth2::CountMatrix;
using quorra::algorithms::optimal::depth2::PairCounts;
using quorra::algorithms::optimal::depth2::error_minimizer::ErrorMinimizer;
using quorra::algorithms::optimal::depth2::info_gain_maximizer::InfoGainMaximizer;
using quorra::bitsets::Bitset;
using quorra::cover::Cover;

struct Data {
    std::string name;
    std::uint64_t n_rows = 0;
    std::vector<Bitset> features;
    std::vector<Bitset> classes;
};

Cover cover_of(const Data& data) { return Cover(data.features, data.classes, data.n_rows); }

// Two classes from a noisy rule over the first features, so that no solve
// stops early at zero error.
Data synthetic(std::uint64_t n_rows, std::size_t n_features, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::bernoulli_distribution bit(0.5);
    std::bernoulli_distribution noise(0.15);
    Data data;
    data.name = "synthetic " + std::to_string(n_rows) + " x " + std::to_string(n_features);
    data.n_rows = n_rows;
    data.features.assign(n_features, Bitset(n_rows));
    data.classes.assign(2, Bitset(n_rows));
    std::vector<bool> row(n_features);
    for (std::uint64_t r = 0; r < n_rows; ++r) {
        for (std::size_t f = 0; f < n_features; ++f) {
            row[f] = bit(rng);
            if (row[f]) {
                data.features[f].set(r);
            }
        }
        const bool rule = (row[0] && row[1]) || (!row[0] && row[2]);
        data.classes[(rule != noise(rng)) ? 1 : 0].set(r);
    }
    return data;
}

Data from_file(const bench::BinaryData& file) {
    Data data;
    data.name = file.name;
    data.n_rows = file.n_rows;
    data.features = bench::feature_bitsets(file);
    data.classes = bench::class_bitsets(file);
    return data;
}

// The best of `repeats` timings of `run`, in seconds.
double best_of(int repeats, const std::function<void()>& run) {
    double best = 1e300;
    for (int k = 0; k < repeats; ++k) {
        const platform::Stopwatch watch;
        run();
        best = std::min(best, watch.elapsed_seconds());
    }
    return best;
}

struct Depth2Times {
    // The full matrix (information gain, user error functions) and the
    // triangle of the native error minimiser, reused across builds.
    double matrix, pairs, error, gain;
    // A solve may find no tree (no split beats the leaf); it is timed all
    // the same and flagged in the report.
    bool error_tree = true;
    bool gain_tree = true;
};

Depth2Times time_depth2(const Data& data, int repeats) {
    Cover cover = cover_of(data);
    std::vector<std::uint64_t> all(data.features.size());
    for (std::size_t f = 0; f < all.size(); ++f) {
        all[f] = f;
    }
    ErrorMinimizer error;
    InfoGainMaximizer gain;
    double sink = 0.0;
    Depth2Times t{};
    t.matrix = best_of(repeats, [&] { sink += static_cast<double>(CountMatrix::build(cover, all).support(0, 0)); });
    PairCounts pairs;
    t.pairs = best_of(repeats, [&] {
        pairs.build(cover, all);
        sink += static_cast<double>(pairs.ones_supports()[0]);
    });
    t.error = best_of(repeats, [&] {
        const auto result = error.fit(1, 2, cover);
        t.error_tree = result.has_value();
        sink += result ? result->nodes[0].error : 0.0;
    });
    t.gain = best_of(repeats, [&] {
        const auto result = gain.fit(1, 2, cover);
        t.gain_tree = result.has_value();
        sink += result ? result->nodes[0].error : 0.0;
    });
    if (sink < 0.0) {
        std::printf("unexpected\n");
    }
    return t;
}

// The nodes a reader of the tree sees: those reachable from the root, a
// node being a split only with a test and both links, as the tree arrays
// write it. Leaf merging leaves unreachable nodes in the vector.
std::size_t reachable_nodes(const quorra::tree::Tree& tree) {
    if (tree.nodes.empty()) {
        return 0;
    }
    std::size_t count = 0;
    std::vector<std::uint64_t> stack{0};
    while (!stack.empty()) {
        const std::uint64_t i = stack.back();
        stack.pop_back();
        ++count;
        if (i >= tree.nodes.size()) {
            continue;
        }
        const quorra::tree::TreeNode& node = tree.nodes[i];
        if (node.test.has_value() && node.left != 0 && node.right != 0) {
            stack.push_back(node.right);
            stack.push_back(node.left);
        }
    }
    return count;
}

void time_lgdt(const Data& data) {
    std::printf("  LGDT (error / information gain), min_sup 1:\n");
    for (const std::uint64_t depth : {3U, 4U, 5U, 6U}) {
        double seconds[2];
        std::size_t nodes[2];
        double errors[2];
        for (const int kind : {0, 1}) {
            Cover cover = cover_of(data);
            std::unique_ptr<quorra::algorithms::optimal::depth2::OptimalDepth2Tree> solver;
            if (kind == 0) {
                solver = std::make_unique<ErrorMinimizer>();
            } else {
                solver = std::make_unique<InfoGainMaximizer>();
            }
            LGDT search(std::move(solver), 1, depth);
            const platform::Stopwatch watch;
            const bool ok = search.fit(cover).has_value();
            seconds[kind] = watch.elapsed_seconds();
            nodes[kind] = reachable_nodes(search.tree());
            errors[kind] = ok ? search.tree().nodes[0].error : -1.0;
        }
        std::printf("    depth %llu: %9.4f s (%4zu nodes, error %8.0f) / %9.4f s (%4zu nodes, error %8.0f)\n",
                    static_cast<unsigned long long>(depth), seconds[0], nodes[0], errors[0], seconds[1], nodes[1],
                    errors[1]);
    }
}

// Prints the depth-2 times (and LGDT's) and returns the former.
Depth2Times report(const Data& data, int repeats, bool with_lgdt) {
    const Depth2Times t = time_depth2(data, repeats);
    std::printf("%s (%zu classes)\n", data.name.c_str(), data.classes.size());
    std::printf(
        "  depth-2 solve: count matrix %9.4f s, pair counts %9.4f s, error minimiser %9.4f s%s, information gain "
        "%9.4f s%s\n",
        t.matrix, t.pairs, t.error, t.error_tree ? "" : " (no tree)", t.gain, t.gain_tree ? "" : " (no tree)");
    if (with_lgdt) {
        time_lgdt(data);
    }
    std::fflush(stdout);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        int read = 0;
        for (const auto& path : bench::expand({argv + 1, argv + argc})) {
            bench::BinaryData file;
            if (!bench::read_data(path, file)) {
                bench::skipped(path);
                continue;
            }
            ++read;
            report(from_file(file), 5, true);
        }
        return read == 0 ? bench::nothing_read() : 0;
    }
    std::vector<Depth2Times> grid;
    for (const std::uint64_t rows : {10000U, 100000U}) {
        for (const std::size_t features : {50U, 200U}) {
            const Data data = synthetic(rows, features, rows + features);
            grid.push_back(report(data, rows == 10000 ? 5 : 3, true));
        }
    }
    // grid: (1e4, 50), (1e4, 200), (1e5, 50), (1e5, 200)
    std::printf("scaling of the error minimiser's depth-2 solve:\n");
    std::printf("  rows x10:    %.1fx at 50 features, %.1fx at 200 features (linear: 10x)\n",
                grid[2].error / grid[0].error, grid[3].error / grid[1].error);
    std::printf("  features x4: %.1fx at 10^4 rows, %.1fx at 10^5 rows (quadratic: 16x)\n",
                grid[1].error / grid[0].error, grid[3].error / grid[2].error);
    return 0;
}
