// The depth-2 solver that minimises the sum of its leaves' errors under any
// error function on class counts: the native misclassification count for
// LGDT, the user's function for DL8.5.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/stop.hpp"
#include "quorra/algorithms/common/errors/error_wrapper.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/misclassification_search.hpp"
#include "quorra/algorithms/optimal/depth2/optimal_depth2_tree.hpp"
#include "quorra/algorithms/optimal/rules/time_limit_rule.hpp"

namespace quorra::algorithms::optimal::depth2::error_minimizer {

class ErrorMinimizer final : public OptimalDepth2Tree {
public:
    // Scores leaves with a NativeError around classification_error.
    ErrorMinimizer();
    // Scores leaves with `error` (not null).
    explicit ErrorMinimizer(std::unique_ptr<common::errors::ErrorWrapper> error);

    // depth 1: the depth-one search; depth 2: the depth-two search over the
    // attributes valid at the node (a depth-one tree when only one is).
    [[nodiscard]] FitResult fit(std::uint64_t min_sup, std::uint64_t depth, cover::Cover& cover) override;

    [[nodiscard]] FitResult find_optimal_depth_one_tree(
        std::uint64_t min_sup, cover::Cover& cover, std::optional<std::span<const std::uint64_t>> candidates) override;

    [[nodiscard]] const common::errors::ErrorWrapper& error_function() const override { return *error_; }

    // What ends a solve early: `time_limit` reached or `stop` asked (either
    // may be null; both are borrowed and must outlive their use). Tested
    // every few calls of an error function other than the misclassification
    // count (a user's function can take any time per call; the count is
    // never interrupted). A solve ended so gives FitError::stopped().
    void watch(const rules::TimeLimitRule* time_limit, platform::StopCheck* stop) {
        time_limit_ = time_limit;
        stop_ = stop;
    }

    // The leaves are scored by classification_error itself: then an answer
    // depends on the cover's rows alone, and nobody observes the calls.
    [[nodiscard]] bool scores_misclassification() const { return misclassification_; }

private:
    [[nodiscard]] FitResult depth_two_search(std::uint64_t min_sup, cover::Cover& cover,
                                             std::span<const std::uint64_t> candidates) const;

    std::unique_ptr<common::errors::ErrorWrapper> error_;
    // The error function is classification_error itself, so a split never
    // costs more than its leaf.
    bool misclassification_ = false;
    const rules::TimeLimitRule* time_limit_ = nullptr;
    platform::StopCheck* stop_ = nullptr;
    // The depth-two search for that case, with its buffers (only then).
    std::unique_ptr<MisclassificationSearch> native_;
};

}  // namespace quorra::algorithms::optimal::depth2::error_minimizer
