// An independent brute-force oracle for the binary-feature searches. Data sets
// are plain row vectors; the optimal errors come from trying every feature at
// every node, and a tree's node errors are checked by routing the rows
// through it. None of it uses the cover or the solvers, only the final
// conversion to a cover and the tree's node record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "quorra/cover/cover.hpp"
#include "quorra/tree/tree.hpp"

namespace oracle {

// rows[r][f] is 0 or 1; labels[r] is below n_classes.
struct Dataset {
    std::size_t n_features = 0;
    std::size_t n_classes = 0;
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<std::uint64_t> labels;

    [[nodiscard]] std::size_t n_rows() const { return rows.size(); }
};

using Rows = std::vector<std::size_t>;

// Each feature bit is 1 with probability `density`; labels uniform.
[[nodiscard]] Dataset random_dataset(std::mt19937_64& rng, std::size_t n_rows, std::size_t n_features,
                                     std::size_t n_classes, double density = 0.5);

// The ranges, each inclusive, that a random oracle case is drawn from.
struct CaseRanges {
    std::size_t min_rows = 0;
    std::size_t max_rows = 28;
    std::size_t min_features = 1;
    std::size_t max_features = 5;
    std::size_t min_classes = 2;
    std::size_t max_classes = 4;
    double min_density = 0.15;
    double max_density = 0.85;
    std::uint64_t max_min_sup = 4;
};

// A random data set and a minimum support for it.
struct RandomCase {
    Dataset data;
    std::uint64_t min_sup = 0;
};

// Draws, in this order, the row, feature and class counts, the density, the
// data (random_dataset) and the minimum support.
[[nodiscard]] RandomCase random_case(std::mt19937_64& rng, const CaseRanges& ranges);

// The cover of every row of the data set (one bitset per feature and per class).
[[nodiscard]] quorra::cover::Cover make_cover(const Dataset& data);

[[nodiscard]] Rows all_rows(const Dataset& data);

// The rows of `rows` whose `feature` equals `value`.
[[nodiscard]] Rows select(const Dataset& data, const Rows& rows, std::size_t feature, bool value);

[[nodiscard]] std::vector<std::uint64_t> class_counts(const Dataset& data, const Rows& rows);

// The features, ascending, whose two sides each keep at least min_sup of `rows`.
[[nodiscard]] std::vector<std::size_t> valid_features(const Dataset& data, const Rows& rows, std::uint64_t min_sup);

// Rows minus the largest class count: the error of a majority leaf.
[[nodiscard]] double misclassification(const Dataset& data, const Rows& rows);

// The least error over trees of depth at most `depth` in which every split
// keeps at least min_sup rows on both sides; any node may stay a leaf. A
// tree's error is its misclassification plus `leaf_cost` per leaf (the usual
// sparsity penalty; with a cost a split may cost more than its leaf).
[[nodiscard]] double optimal_error(const Dataset& data, const Rows& rows, std::size_t depth, std::uint64_t min_sup,
                                   double leaf_cost = 0.0);

// As optimal_error, but the root must split (depth >= 1); absent when no
// feature keeps min_sup rows on both sides of the root.
[[nodiscard]] std::optional<double> optimal_split_error(const Dataset& data, const Rows& rows, std::size_t depth,
                                                        std::uint64_t min_sup, double leaf_cost = 0.0);

// What routing the rows through a tree finds at one node.
struct RoutedNode {
    bool reached = false;          // reachable from the root by links
    std::uint64_t rows = 0;        // rows that pass through the node
    double misclassified = 0.0;    // of those, the rows whose leaf predicts another class
};

// Routes `rows` from the root: a node with a test sends feature value 0 to
// its left child and 1 to its right one; a node without a test is a leaf
// that predicts its value (no value misclassifies every row). Empty when the
// tree's links are broken (a split without a child, a link out of range or
// not pointing forward), with the fault in `fault`.
[[nodiscard]] std::vector<RoutedNode> route_rows(const quorra::tree::Tree& tree, const Dataset& data, const Rows& rows,
                                                 std::string* fault = nullptr);

// Compares every reached node's error with its routed misclassification
// plus `leaf_cost` for every leaf reachable from it. Absent when all agree;
// otherwise a description of the first mismatch.
[[nodiscard]] std::optional<std::string> check_node_errors(const quorra::tree::Tree& tree, const Dataset& data,
                                                           const Rows& rows, double leaf_cost = 0.0);

// The depth of the reachable part of the tree (a lone root is depth 0).
[[nodiscard]] std::size_t reachable_depth(const quorra::tree::Tree& tree);

}  // namespace oracle
