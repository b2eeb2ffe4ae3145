// Tiny continuous problems, the plain brute force over trees of depth at
// most 2, and the routing of a tree over rows by value, for the depth-2
// solver's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "contree/caching/entry.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/data/view/data_view.hpp"
#include "contree/tree/tree.hpp"

namespace contree_test {

using contree::data::dataset::Dataset;

struct Problem {
    std::vector<double> values;  // row-major
    std::uint64_t features = 0;
    std::vector<std::uint64_t> labels;
    Dataset dataset;
    // position[f][row]: the row's entry in feature f's sorted list.
    std::vector<std::vector<std::uint64_t>> position;

    [[nodiscard]] double value(std::uint64_t row, std::uint64_t f) const { return values[row * features + f]; }
};

inline Problem make_problem(std::vector<double> values, std::uint64_t features, std::vector<std::uint64_t> labels) {
    Problem p;
    p.values = std::move(values);
    p.features = features;
    p.labels = std::move(labels);
    auto d = Dataset::from_rows(p.values, features, p.labels);
    EXPECT_TRUE(d.has_value());
    p.dataset = std::move(*d);
    p.position.assign(features, std::vector<std::uint64_t>(p.labels.size()));
    for (std::uint64_t f = 0; f < features; ++f) {
        for (std::uint64_t k = 0; k < p.labels.size(); ++k) {
            p.position[f][p.dataset.feature_data[f][k].index] = k;
        }
    }
    return p;
}

// Values on a coarse grid, near-equal runs (which share a rank), signed
// zeros and the largest magnitudes; 2 or 3 classes; mostly up to 12 rows, 3
// features, and now and then up to 18 rows, so that min_sup 3 meets sides
// large enough to split.
inline Problem random_problem(std::mt19937_64& random) {
    static const std::vector<double> pool{-1.7976931348623157e308, -1.5e308, -1e308, -2.0, -1.0, -0.0, 0.0,
                                          1.5e-16, 3.0e-16, 0.5, 1.0 - 1e-16, 1.0, 2.0, 3.0, 1e308, 1.7976931348623157e308};
    const std::uint64_t n = 2 + random() % (random() % 4 == 0 ? 17 : 11);
    const std::uint64_t features = 1 + random() % 3;
    const std::uint64_t classes = 2 + random() % 2;
    const std::uint64_t spread = 2 + random() % pool.size();  // fewer distinct values, more ties
    const std::uint64_t first = random() % (pool.size() - std::min<std::uint64_t>(spread, pool.size()) + 1);
    std::vector<double> values(n * features);
    for (double& v : values) {
        v = pool[first + random() % std::min<std::uint64_t>(spread, pool.size() - first)];
    }
    std::vector<std::uint64_t> labels(n);
    for (auto& l : labels) {
        l = random() % std::min(classes, n);
    }
    return make_problem(std::move(values), features, std::move(labels));
}

inline std::vector<std::uint64_t> rows_of(const contree::data::view::DataView& view) {
    std::vector<std::uint64_t> rows;
    for (std::uint64_t r = 0; r < view.n_rows; ++r) {
        if (view.instances.test(r)) {
            rows.push_back(r);
        }
    }
    return rows;
}

inline std::uint64_t leaf_error(const Dataset& d, const std::vector<std::uint64_t>& rows) {
    std::vector<std::uint64_t> counts(d.num_labels, 0);
    for (const auto& p : d.feature_data[0]) {
        if (std::binary_search(rows.begin(), rows.end(), p.index)) {
            ++counts[p.class_index()];
        }
    }
    return rows.size() - (counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end()));
}

// The best error of a tree of at most `depth` levels over `rows` (sorted):
// a leaf, or any cut where the rank changes with min_sup rows per side.
inline std::uint64_t brute_force(const Problem& p, const std::vector<std::uint64_t>& rows, int depth,
                                 std::uint64_t min_sup) {
    std::uint64_t best = leaf_error(p.dataset, rows);
    if (depth == 0 || best == 0) {
        return best;
    }
    const std::uint64_t m = std::max<std::uint64_t>(min_sup, 1);
    for (std::uint64_t f = 0; f < p.features; ++f) {
        std::vector<std::uint64_t> order = rows;
        std::sort(order.begin(), order.end(),
                  [&](std::uint64_t a, std::uint64_t b) { return p.position[f][a] < p.position[f][b]; });
        auto rank = [&](std::uint64_t row) { return p.dataset.feature_data[f][p.position[f][row]].unique_value_index; };
        for (std::uint64_t k = 1; k < order.size(); ++k) {
            if (rank(order[k]) == rank(order[k - 1]) || k < m || order.size() - k < m) {
                continue;
            }
            std::vector<std::uint64_t> left(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k));
            std::vector<std::uint64_t> right(order.begin() + static_cast<std::ptrdiff_t>(k), order.end());
            std::sort(left.begin(), left.end());
            std::sort(right.begin(), right.end());
            best = std::min(best, brute_force(p, left, depth - 1, min_sup) + brute_force(p, right, depth - 1, min_sup));
        }
    }
    return best;
}

// The node's record as the searches make it: its leaf error and the last
// class of the largest count.
inline contree::caching::Entry leaf_record(const Dataset& d, const contree::data::view::DataView& view) {
    contree::caching::Entry e;
    std::uint64_t largest = 0;
    std::uint64_t label = 0;
    std::uint64_t total = 0;
    for (std::uint64_t c = 0; c < view.label_counts.size(); ++c) {
        total += view.label_counts[c];
        if (view.label_counts[c] >= largest) {
            largest = view.label_counts[c];
            label = c;
        }
    }
    (void)d;
    e.error = total - largest;
    e.label = label;
    return e;
}

inline std::uint64_t tree_depth(const contree::tree::Tree& t, std::uint64_t node = 0) {
    const auto& n = t.nodes[node];
    if (!n.feature) {
        return 0;
    }
    return 1 + std::max(tree_depth(t, n.left), tree_depth(t, n.right));
}

// Routes every row by value (left when at most the threshold) and checks
// that each reachable node's error is the number of its rows that its
// leaves misclassify.
inline void expect_routed_errors(const Problem& p, const contree::tree::Tree& t, const std::vector<std::uint64_t>& rows) {
    std::vector<std::uint64_t> wrong(t.size(), 0);
    std::vector<bool> reached(t.size(), false);
    for (const std::uint64_t row : rows) {
        std::vector<std::uint64_t> path;
        std::uint64_t node = 0;
        while (true) {
            path.push_back(node);
            const auto& n = t.nodes[node];
            if (!n.feature) {
                break;
            }
            node = p.value(row, *n.feature) <= *n.threshold ? n.left : n.right;
        }
        const bool miss = t.nodes[node].label != p.labels[row];
        for (const auto v : path) {
            reached[v] = true;
            wrong[v] += miss;
        }
    }
    // Every node below the root must be reached by the walk of its parent.
    for (std::uint64_t v = 0; v < t.size(); ++v) {
        if (reached[v]) {
            EXPECT_EQ(t.nodes[v].error, wrong[v]) << "node " << v;
        }
    }
}

}  // namespace contree_test
