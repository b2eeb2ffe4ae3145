// The brute-force oracle: exhaustive over features at every node, row by row.
#include "quorra/oracle/brute_force.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <sstream>

#include "quorra/bitsets/bitset.hpp"

namespace oracle {

// Draws each row's feature bits and then its label from the caller's generator. A fixed seed
// therefore repeats the same data, and changing the order or number of draws changes every data
// set drawn after it.
Dataset random_dataset(std::mt19937_64& rng, std::size_t n_rows, std::size_t n_features, std::size_t n_classes,
                       double density) {
    Dataset data;
    data.n_features = n_features;
    data.n_classes = n_classes;
    std::bernoulli_distribution bit(density);
    // Both bounds are inclusive. With zero classes n_classes - 1 would wrap to the largest value,
    // so label 0 is drawn instead and later ignored.
    std::uniform_int_distribution<std::uint64_t> label(0, n_classes == 0 ? 0 : n_classes - 1);
    for (std::size_t r = 0; r < n_rows; ++r) {
        std::vector<std::uint8_t> row(n_features);
        for (auto& x : row) {
            x = bit(rng) ? 1 : 0;
        }
        data.rows.push_back(std::move(row));
        data.labels.push_back(label(rng));
    }
    return data;
}

// Each size is drawn in its own statement, which fixes the order in which the generator is used;
// as arguments of one call the draws would have no specified order.
RandomCase random_case(std::mt19937_64& rng, const CaseRanges& ranges) {
    const std::size_t n_rows = std::uniform_int_distribution<std::size_t>(ranges.min_rows, ranges.max_rows)(rng);
    const std::size_t n_features =
        std::uniform_int_distribution<std::size_t>(ranges.min_features, ranges.max_features)(rng);
    const std::size_t n_classes = std::uniform_int_distribution<std::size_t>(ranges.min_classes, ranges.max_classes)(rng);
    const double density = std::uniform_real_distribution<double>(ranges.min_density, ranges.max_density)(rng);
    RandomCase drawn{random_dataset(rng, n_rows, n_features, n_classes, density), 0};
    // Starts at 0, a support that even an empty side meets, and is drawn after the data so that
    // its range does not affect the rows.
    drawn.min_sup = std::uniform_int_distribution<std::uint64_t>(0, ranges.max_min_sup)(rng);
    return drawn;
}

// Turns the row-wise data into one bitset per feature and one per class, with bit r standing for
// row r.
quorra::cover::Cover make_cover(const Dataset& data) {
    const std::uint64_t n = data.n_rows();
    std::vector<quorra::bitsets::Bitset> features(data.n_features, quorra::bitsets::Bitset(n));
    std::vector<quorra::bitsets::Bitset> classes(data.n_classes, quorra::bitsets::Bitset(n));
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t f = 0; f < data.n_features; ++f) {
            // Any nonzero value counts as 1, the same reading as in select and route_rows; the
            // three must agree or the oracle would judge different splits.
            if (data.rows[r][f] != 0) {
                features[f].set(r);
            }
        }
        // Without classes there is no bitset to index, whatever the label says.
        if (data.n_classes != 0) {
            classes[data.labels[r]].set(r);
        }
    }
    return quorra::cover::Cover(std::move(features), std::move(classes), n);
}

Rows all_rows(const Dataset& data) {
    Rows rows(data.n_rows());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r] = r;
    }
    return rows;
}

// Returns row indices into the data set, in their given order. Calls with false and true split the
// rows into two parts without overlap, so the two sizes add up to rows.size().
Rows select(const Dataset& data, const Rows& rows, std::size_t feature, bool value) {
    Rows out;
    for (const std::size_t r : rows) {
        if ((data.rows[r][feature] != 0) == value) {
            out.push_back(r);
        }
    }
    return out;
}

// Labels must be below n_classes, as they index the counts directly. The early return covers data
// without classes, where any label would be out of range.
std::vector<std::uint64_t> class_counts(const Dataset& data, const Rows& rows) {
    std::vector<std::uint64_t> counts(data.n_classes, 0);
    if (data.n_classes == 0) {
        return counts;
    }
    for (const std::size_t r : rows) {
        ++counts[data.labels[r]];
    }
    return counts;
}

// Both sides must hold at least min_sup rows. With min_sup 0 even a constant feature is valid;
// with 1 it is not, as one side is empty. optimal_split_error applies the same condition.
std::vector<std::size_t> valid_features(const Dataset& data, const Rows& rows, std::uint64_t min_sup) {
    std::vector<std::size_t> valid;
    for (std::size_t f = 0; f < data.n_features; ++f) {
        if (select(data, rows, f, false).size() >= min_sup && select(data, rows, f, true).size() >= min_sup) {
            valid.push_back(f);
        }
    }
    return valid;
}

double misclassification(const Dataset& data, const Rows& rows) {
    const auto counts = class_counts(data, rows);
    // Rows outside the largest class are the errors: counts (3, 1) give 4 - 3 = 1. The empty case
    // is handled apart because max_element would return an end iterator that must not be
    // dereferenced.
    const std::uint64_t largest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    // Without classes no row is counted by class, so none is misclassified.
    return data.n_classes == 0 ? 0.0 : static_cast<double>(rows.size() - largest);
}

// Best error when this node has to split, or nullopt when no depth is left or no feature meets the
// support. The sides are solved by optimal_error, which may also stop at a leaf; the two functions
// call each other with depth falling by one, so the recursion ends.
std::optional<double> optimal_split_error(const Dataset& data, const Rows& rows, std::size_t depth,
                                          std::uint64_t min_sup, double leaf_cost) {
    if (depth == 0) {
        return std::nullopt;
    }
    std::optional<double> best;
    for (std::size_t f = 0; f < data.n_features; ++f) {
        const Rows zero = select(data, rows, f, false);
        const Rows one = select(data, rows, f, true);
        if (zero.size() < min_sup || one.size() < min_sup) {
            continue;
        }
        const double total = optimal_error(data, zero, depth - 1, min_sup, leaf_cost) +
                             optimal_error(data, one, depth - 1, min_sup, leaf_cost);
        if (!best || total < *best) {
            best = total;
        }
    }
    return best;
}

// Takes the better of stopping and splitting. leaf_cost is charged once per leaf: with cost 0.5, a
// leaf with 3 errors costs 3.5, while two pure leaves cost 1.0 together.
double optimal_error(const Dataset& data, const Rows& rows, std::size_t depth, std::uint64_t min_sup,
                     double leaf_cost) {
    const double leaf = misclassification(data, rows) + leaf_cost;
    const std::optional<double> split = optimal_split_error(data, rows, depth, min_sup, leaf_cost);
    return split ? std::min(leaf, *split) : leaf;
}

// Returns one entry per tree node, or an empty vector and a message in fault when the structure is
// broken. An empty tree also gives an empty vector but no message, so callers must look at fault
// and not at the size.
std::vector<RoutedNode> route_rows(const quorra::tree::Tree& tree, const Dataset& data, const Rows& rows,
                                   std::string* fault) {
    std::vector<RoutedNode> routed(tree.nodes.size());
    if (tree.nodes.empty()) {
        return routed;
    }
    const auto fail = [&](const std::string& message) {
        if (fault != nullptr) {
            *fault = message;
        }
        return std::vector<RoutedNode>{};
    };
    // Reachability first, so a broken link is reported before any row moves.
    std::vector<std::size_t> stack{0};
    while (!stack.empty()) {
        const std::size_t at = stack.back();
        stack.pop_back();
        // Two links to one node, including a split whose left and right are equal, would count
        // rows in a shared subtree.
        if (routed[at].reached) {
            return fail("node " + std::to_string(at) + " is reached twice");
        }
        routed[at].reached = true;
        const auto& node = tree.nodes[at];
        if (!node.test.has_value()) {
            continue;
        }
        for (const std::uint64_t child : {node.left, node.right}) {
            // Children must come after their parent. This rules out cycles, so the row walk below
            // ends, and it lets check_node_errors sum leaves in one backward sweep. Index 0 is the
            // root and can be nobody's child.
            if (child == 0 || child <= at || child >= tree.nodes.size()) {
                return fail("split node " + std::to_string(at) + " has a bad child link " + std::to_string(child));
            }
            stack.push_back(static_cast<std::size_t>(child));
        }
        if (*node.test >= data.n_features) {
            return fail("node " + std::to_string(at) + " tests a feature out of range");
        }
    }
    for (const std::size_t r : rows) {
        std::vector<std::size_t> path;
        std::size_t at = 0;
        while (true) {
            path.push_back(at);
            const auto& node = tree.nodes[at];
            if (!node.test.has_value()) {
                break;
            }
            at = static_cast<std::size_t>(data.rows[r][*node.test] != 0 ? node.right : node.left);
        }
        const auto& leaf = tree.nodes[at];
        // A leaf without a value gets all its rows wrong.
        const bool wrong = !leaf.value.has_value() || *leaf.value != static_cast<double>(data.labels[r]);
        // Charges the row to every node on its path, so an inner node holds the total of its
        // subtree and the root that of the whole tree.
        for (const std::size_t visited : path) {
            ++routed[visited].rows;
            if (wrong) {
                routed[visited].misclassified += 1.0;
            }
        }
    }
    return routed;
}

// Compares the error stored in each reached node with a recount from the rows, and returns the
// first disagreement or nullopt. An empty tree passes.
std::optional<std::string> check_node_errors(const quorra::tree::Tree& tree, const Dataset& data, const Rows& rows,
                                             double leaf_cost) {
    std::string fault;
    const std::vector<RoutedNode> routed = route_rows(tree, data, rows, &fault);
    if (!fault.empty()) {
        return fault;
    }
    // Leaves below each reached node; children follow their parents, so a
    // backward sweep sees every child before its parent.
    std::vector<double> leaves(routed.size(), 0.0);
    // The decrement sits in the condition so that index 0 is visited and the unsigned counter is
    // not used after wrapping.
    for (std::size_t at = routed.size(); at-- > 0;) {
        // Nodes cut off by a merge can stay in the vector; their links were not checked, so they
        // must not be followed.
        if (!routed[at].reached) {
            continue;
        }
        const auto& node = tree.nodes[at];
        leaves[at] = node.test.has_value() ? leaves[node.left] + leaves[node.right] : 1.0;
    }
    for (std::size_t at = 0; at < routed.size(); ++at) {
        // For example, 2 wrong rows and 3 leaves of cost 0.5 give 3.5. With leaf_cost 0 both sides
        // are whole numbers, so the exact comparison below is sound.
        const double expected = routed[at].misclassified + leaf_cost * leaves[at];
        if (routed[at].reached && tree.nodes[at].error != expected) {
            std::ostringstream out;
            out << "node " << at << " reports error " << tree.nodes[at].error << " but misclassifies "
                << routed[at].misclassified << " of its " << routed[at].rows << " rows";
            if (leaf_cost != 0.0) {
                out << " in " << leaves[at] << " leaves of cost " << leaf_cost;
            }
            return out.str();
        }
    }
    return std::nullopt;
}

// Counts the splits on the longest path from the root, so a lone leaf has depth 0, as does an
// empty tree.
std::size_t reachable_depth(const quorra::tree::Tree& tree) {
    if (tree.nodes.empty()) {
        return 0;
    }
    const std::function<std::size_t(std::size_t)> depth_of = [&](std::size_t at) -> std::size_t {
        const auto& node = tree.nodes[at];
        // A split with a bad link is treated as a leaf. Since the walk only moves to higher
        // indices, it ends even on a tree that route_rows would reject.
        if (!node.test.has_value() || node.left <= at || node.right <= at || node.left >= tree.nodes.size() ||
            node.right >= tree.nodes.size()) {
            return 0;
        }
        return 1 + std::max(depth_of(static_cast<std::size_t>(node.left)), depth_of(static_cast<std::size_t>(node.right)));
    };
    return depth_of(0);
}

}  // namespace oracle
