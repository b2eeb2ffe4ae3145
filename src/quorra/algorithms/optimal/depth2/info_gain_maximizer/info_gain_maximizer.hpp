// The depth-2 solver that chooses its splits by information gain (entropies
// in bits) rather than by error; the error function only fills in the
// errors and predictions of the nodes it chose. LGDT's "information_gain"
// criterion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/optimal/depth2/count_matrix.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/gain_screen.hpp"
#include "quorra/algorithms/optimal/depth2/info_gain_maximizer/gain_search.hpp"
#include "quorra/algorithms/optimal/depth2/optimal_depth2_tree.hpp"

namespace quorra::algorithms::optimal::depth2::info_gain_maximizer {

class InfoGainMaximizer final : public OptimalDepth2Tree {
public:
    // Scores leaves with classification_error unless given another native function.
    explicit InfoGainMaximizer(common::errors::NativeError error = common::errors::NativeError());

    // depth 1, a single valid attribute, a node without rows or a pure node:
    // the depth-one split of highest gain; depth 2 otherwise.
    [[nodiscard]] FitResult fit(std::uint64_t min_sup, std::uint64_t depth, cover::Cover& cover) override;

    // The first attribute of the information-gain order among all attributes
    // valid at the node; `candidates` is not used.
    [[nodiscard]] FitResult find_optimal_depth_one_tree(
        std::uint64_t min_sup, cover::Cover& cover, std::optional<std::span<const std::uint64_t>> candidates) override;

    [[nodiscard]] const common::errors::ErrorWrapper& error_function() const override { return error_; }

    // Class counts of the rows where candidate i has value_i and candidate j
    // has value_j (positions in the matrix, i != j), derived from the matrix
    // and the node's class counts.
    [[nodiscard]] static std::vector<std::uint64_t> deduce_leaves_classes_support(
        const CountMatrix& matrix, std::size_t i, bool value_i, std::size_t j, bool value_j,
        std::span<const std::uint64_t> parent_counts);

private:
    // The depth-one answer over `valid`, the attributes valid at the node
    // (not empty), given the node's class counts.
    [[nodiscard]] FitResult depth_one_tree(std::span<const std::uint64_t> valid, std::span<const std::uint64_t> parent,
                                           const cover::Cover& cover);

    // The first attribute of `valid` of largest gain: the head of the
    // information-gain heuristic's order. Needs mask_classes first.
    [[nodiscard]] std::uint64_t best_single_split(std::span<const std::uint64_t> valid,
                                                  std::span<const std::uint64_t> parent, const cover::Cover& cover);
    // masks_ for the cover's rows.
    void mask_classes(const cover::Cover& cover, std::size_t n_classes);
    // left_ and right_: the class counts of the value-0 and value-1 sides of
    // `attribute`, from masks_ (the value-0 side by subtraction).
    void split_counts(const cover::Cover& cover, std::uint64_t attribute, std::span<const std::uint64_t> parent);

    // The search as written, for an error function other than the
    // misclassification count (its errors decide where the search stops)
    // and for nodes too large for 32-bit counts.
    [[nodiscard]] FitResult depth_two_search(const CountMatrix& matrix, std::span<const std::uint64_t> candidates,
                                             std::span<const std::uint64_t> parent, double parent_entropy) const;

    common::errors::NativeError error_;
    // The error function is classification_error itself.
    bool misclassification_ = false;
    GainSearch search_;
    EntropyMassTable table_;
    // Buffers of the depth-one search: per active word and class the covered
    // rows of the class, the value-0 and value-1 class counts of a split.
    std::vector<std::uint64_t> masks_;
    std::vector<std::uint64_t> left_;
    std::vector<std::uint64_t> right_;
};

}  // namespace quorra::algorithms::optimal::depth2::info_gain_maximizer
