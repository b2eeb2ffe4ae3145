// Test helpers of the continuous searches: tiny random data sets, a plain
// brute force over every tree of bounded depth, and the routing of a result
// tree over the rows to recompute every node's error.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "contree/algorithms/search_params.hpp"
#include "contree/data/dataset/dataset.hpp"
#include "contree/tree/tree.hpp"

namespace contree_test {

// The number of data sets of a property test, times VELLIC_ORACLE_SCALE
// when set (below 1 for slow builds such as the sanitized one, above 1 to
// search harder for faults).
inline int data_sets(int n) {
    const char* text = std::getenv("VELLIC_ORACLE_SCALE");
#if defined(__SANITIZE_ADDRESS__)
    constexpr double default_scale = 0.2;
#else
    constexpr double default_scale = 1.0;
#endif
    const double scale = text != nullptr ? std::atof(text) : default_scale;
    if (!(scale > 0.0)) {
        return n;
    }
    return std::max(1, static_cast<int>(n * scale));
}

struct Case {
    std::uint64_t rows = 0;
    std::uint64_t features = 0;
    std::vector<double> values;  // row-major
    std::vector<std::uint64_t> labels;

    [[nodiscard]] double value(std::uint64_t row, std::uint64_t f) const { return values[row * features + f]; }
    [[nodiscard]] contree::data::dataset::Dataset dataset() const {
        auto made = contree::data::dataset::Dataset::from_rows(values, features, labels);
        if (!made) {
            throw std::runtime_error("test data refused");
        }
        return std::move(*made);
    }
    [[nodiscard]] std::string describe() const {
        std::string out = "rows:";
        for (std::uint64_t r = 0; r < rows; ++r) {
            out += " [";
            for (std::uint64_t f = 0; f < features; ++f) {
                char buf[40];
                std::snprintf(buf, sizeof buf, "%s%.17g", f == 0 ? "" : " ", value(r, f));
                out += buf;
            }
            out += "]->" + std::to_string(labels[r]);
        }
        return out;
    }
};

// Values on a coarse grid, with near-equal chains below 1, signed zeros and
// the ends of the double range mixed in.
inline Case random_case(std::mt19937_64& rng, std::uint64_t max_rows = 12, std::uint64_t max_features = 3,
                        std::uint64_t max_classes = 3) {
    static const double specials[] = {0.0, -0.0, 1e-16, 2e-16, 3e-16, 0.5, 0.5 + 1e-16, 1e308, -1e308, -1.5e308};
    Case c;
    c.rows = std::uniform_int_distribution<std::uint64_t>(1, max_rows)(rng);
    c.features = std::uniform_int_distribution<std::uint64_t>(1, max_features)(rng);
    const std::uint64_t classes = std::uniform_int_distribution<std::uint64_t>(2, max_classes)(rng);
    const int grid = std::uniform_int_distribution<int>(2, 6)(rng);
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        for (std::uint64_t f = 0; f < c.features; ++f) {
            if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) {
                c.values.push_back(specials[std::uniform_int_distribution<std::size_t>(0, 9)(rng)]);
            } else {
                c.values.push_back(std::uniform_int_distribution<int>(0, grid)(rng) * 0.5 - 1.0);
            }
        }
    }
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        c.labels.push_back(std::uniform_int_distribution<std::uint64_t>(0, std::min(classes - 1, c.rows - 1))(rng));
    }
    return c;
}

// Ranks of one feature's values computed here, from the definition: sorted in
// total order, a value within 2.220446049250313e-16 of its predecessor keeps
// the predecessor's rank.
// A larger case than the brute force can take: `rows` rows of `features`
// values uniform in [0, 1) and labels uniform in 0..classes-1, for the
// tests that stop a search before its end.
inline Case uniform_case(std::mt19937_64& rng, std::uint64_t rows, std::uint64_t features,
                         std::uint64_t classes) {
    Case c;
    c.rows = rows;
    c.features = features;
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        for (std::uint64_t f = 0; f < c.features; ++f) {
            c.values.push_back(std::uniform_real_distribution<double>(0, 1)(rng));
        }
        c.labels.push_back(std::uniform_int_distribution<std::uint64_t>(0, classes - 1)(rng));
    }
    return c;
}

// A case written row by row.
inline Case columns(const std::vector<std::vector<double>>& rows, const std::vector<std::uint64_t>& labels) {
    Case c;
    c.rows = rows.size();
    c.features = rows.front().size();
    for (const auto& row : rows) {
        c.values.insert(c.values.end(), row.begin(), row.end());
    }
    c.labels = labels;
    return c;
}

inline std::vector<std::uint64_t> ranks_of(const Case& c, std::uint64_t f) {
    std::vector<std::uint64_t> order(c.rows);
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        order[r] = r;
    }
    auto key = [](double v) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return key(c.value(a, f)) < key(c.value(b, f)); });
    std::vector<std::uint64_t> rank(c.rows, 0);
    for (std::uint64_t i = 1; i < c.rows; ++i) {
        const double step = std::abs(c.value(order[i], f) - c.value(order[i - 1], f));
        rank[order[i]] = rank[order[i - 1]] + (step >= 2.220446049250313e-16 ? 1 : 0);
    }
    return rank;
}

// best(rows, d) = min(leaf error, min over features and rank cuts with at
// least min_sup rows per side of best(left, d - 1) + best(right, d - 1)).
class BruteForce {
public:
    BruteForce(const Case& c, std::uint64_t min_sup) : case_(c), min_sup_(std::max<std::uint64_t>(min_sup, 1)) {
        for (std::uint64_t f = 0; f < c.features; ++f) {
            ranks_.push_back(ranks_of(c, f));
        }
    }

    std::uint64_t best(std::uint64_t depth) {
        std::uint64_t all = 0;
        for (std::uint64_t r = 0; r < case_.rows; ++r) {
            all |= std::uint64_t{1} << r;
        }
        return solve(all, std::min<std::uint64_t>(depth, 64));
    }

    std::uint64_t leaf_error(std::uint64_t mask) const {
        std::map<std::uint64_t, std::uint64_t> counts;
        std::uint64_t total = 0;
        for (std::uint64_t r = 0; r < case_.rows; ++r) {
            if ((mask >> r) & 1U) {
                ++counts[case_.labels[r]];
                ++total;
            }
        }
        std::uint64_t most = 0;
        for (const auto& [label, count] : counts) {
            most = std::max(most, count);
        }
        return total - most;
    }

private:
    std::uint64_t solve(std::uint64_t mask, std::uint64_t depth) {
        const auto key = std::make_pair(mask, depth);
        if (const auto it = memo_.find(key); it != memo_.end()) {
            return it->second;
        }
        std::uint64_t best = leaf_error(mask);
        if (depth > 0 && best > 0) {
            for (std::uint64_t f = 0; f < case_.features; ++f) {
                std::vector<std::uint64_t> cuts;
                for (std::uint64_t r = 0; r < case_.rows; ++r) {
                    if ((mask >> r) & 1U) {
                        cuts.push_back(ranks_[f][r]);
                    }
                }
                std::sort(cuts.begin(), cuts.end());
                cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
                for (std::size_t i = 1; i < cuts.size(); ++i) {
                    std::uint64_t left = 0;
                    std::uint64_t n_left = 0;
                    std::uint64_t n_right = 0;
                    for (std::uint64_t r = 0; r < case_.rows; ++r) {
                        if ((mask >> r) & 1U) {
                            if (ranks_[f][r] < cuts[i]) {
                                left |= std::uint64_t{1} << r;
                                ++n_left;
                            } else {
                                ++n_right;
                            }
                        }
                    }
                    if (n_left < min_sup_ || n_right < min_sup_) {
                        continue;
                    }
                    best = std::min(best, solve(left, depth - 1) + solve(mask & ~left, depth - 1));
                }
            }
        }
        memo_[key] = best;
        return best;
    }

    const Case& case_;
    std::uint64_t min_sup_;
    std::vector<std::vector<std::uint64_t>> ranks_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> memo_;
};

// Routes every row through `tree` by value (left when at most the
// threshold) and checks each reachable node: a leaf's error is its rows not
// of its label, an internal node's the sum of its children's. Returns the
// first mismatch, or nothing. `depth` receives the tree's depth.
inline std::optional<std::string> check_routed_errors(const contree::tree::Tree& tree, const Case& c,
                                                      std::uint64_t* depth = nullptr) {
    if (tree.nodes.empty()) {
        return "empty tree";
    }
    struct Item {
        std::uint64_t node;
        std::vector<std::uint64_t> rows;
        std::uint64_t level;
    };
    // Post-order via an explicit stack: errors of children before parents.
    std::vector<std::uint64_t> real(tree.nodes.size(), 0);
    std::vector<Item> stack;
    std::vector<std::uint64_t> order;
    std::vector<std::uint64_t> all(c.rows);
    for (std::uint64_t r = 0; r < c.rows; ++r) {
        all[r] = r;
    }
    stack.push_back({0, all, 0});
    std::uint64_t deepest = 0;
    std::vector<std::vector<std::uint64_t>> rows_at(tree.nodes.size());
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        deepest = std::max(deepest, item.level);
        const auto& node = tree.nodes[item.node];
        order.push_back(item.node);
        if (node.feature.has_value()) {
            std::vector<std::uint64_t> left, right;
            for (const std::uint64_t r : item.rows) {
                (c.value(r, *node.feature) <= *node.threshold ? left : right).push_back(r);
            }
            stack.push_back({node.right, std::move(right), item.level + 1});
            stack.push_back({node.left, std::move(left), item.level + 1});
        }
        rows_at[item.node] = std::move(item.rows);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const auto& node = tree.nodes[*it];
        if (node.feature.has_value()) {
            real[*it] = real[node.left] + real[node.right];
        } else {
            std::uint64_t wrong = 0;
            for (const std::uint64_t r : rows_at[*it]) {
                wrong += c.labels[r] != node.label.value_or(~0ULL) ? 1 : 0;
            }
            real[*it] = wrong;
        }
        if (real[*it] != node.error) {
            return "node " + std::to_string(*it) + " reports error " + std::to_string(node.error) + " but has " +
                   std::to_string(real[*it]);
        }
    }
    if (depth != nullptr) {
        *depth = deepest;
    }
    return std::nullopt;
}

// Every way of choosing candidates: each split selection, with and without
// the Gini order.
struct Mode {
    contree::algorithms::SplitSelection selection;
    bool heuristic;
};
inline constexpr Mode all_modes[] = {
    {contree::algorithms::SplitSelection::Mid, false},    {contree::algorithms::SplitSelection::Mid, true},
    {contree::algorithms::SplitSelection::First, false},  {contree::algorithms::SplitSelection::First, true},
    {contree::algorithms::SplitSelection::Random, false}, {contree::algorithms::SplitSelection::Random, true}};

}  // namespace contree_test
