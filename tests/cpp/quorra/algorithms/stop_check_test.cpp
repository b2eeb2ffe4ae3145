// A caller's stop check ends the searches early: the depth-2 solver under a
// user's error function makes no call once it has stopped and reports the
// solve as stopped; a DL8.5 pass ends at the node that sees it as at the time
// limit, with a real tree; LGDT fails with Stopped and keeps its last tree.
// A check that never asks changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "platform/stop.hpp"
#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/heuristics/no_heuristic.hpp"
#include "quorra/algorithms/greedy/lgdt/lgdt.hpp"
#include "quorra/algorithms/optimal/depth2/error_minimizer/error_minimizer.hpp"
#include "quorra/algorithms/optimal/dl85/builder.hpp"
#include "quorra/algorithms/optimal/dl85/dl85.hpp"
#include "quorra/caching/trie/trie.hpp"
#include "quorra/depth2/recording_error.hpp"
#include "quorra/oracle/brute_force.hpp"

namespace {

using depth2_testing::CallLog;
using depth2_testing::RecordingError;
using quorra::algorithms::common::types::FitError;
using quorra::algorithms::optimal::depth2::error_minimizer::ErrorMinimizer;
using quorra::algorithms::optimal::dl85::DL85;
using quorra::algorithms::optimal::dl85::DL85Builder;

// Asks to stop from its `after`-th poll on, and counts the polls.
class StopAfter final : public platform::StopCheck {
public:
    explicit StopAfter(std::size_t after) : after_(after) {}
    bool stop_requested() override { return ++polls_ > after_; }
    [[nodiscard]] std::size_t polls() const { return polls_; }

private:
    std::size_t after_;
    std::size_t polls_ = 0;
};

constexpr std::size_t never = static_cast<std::size_t>(-1);

oracle::Dataset data(std::uint64_t seed, std::size_t rows, std::size_t features) {
    std::mt19937_64 rng(seed);
    return oracle::random_dataset(rng, rows, features, 3);
}

// A user's function (not the misclassification count itself), so that the
// solver watches it.
std::unique_ptr<RecordingError> user_error(const std::shared_ptr<CallLog>& log) {
    return std::make_unique<RecordingError>(log, [](std::span<const std::uint64_t> counts) {
        return quorra::algorithms::common::errors::classification_error(counts);
    });
}

TEST(StopCheck, DepthTwoSolverMakesNoCallOnceStopped) {
    const oracle::Dataset d = data(1, 60, 8);
    for (const std::uint64_t depth : {1U, 2U}) {
        auto unwatched_log = std::make_shared<CallLog>();
        ErrorMinimizer unwatched(user_error(unwatched_log));
        auto cover = oracle::make_cover(d);
        const auto full = unwatched.fit(1, depth, cover);
        ASSERT_TRUE(full.has_value());

        // Never asking: the same tree and the same calls.
        auto log = std::make_shared<CallLog>();
        ErrorMinimizer solver(user_error(log));
        StopAfter quiet(never);
        solver.watch(nullptr, &quiet);
        const auto same = solver.fit(1, depth, cover);
        ASSERT_TRUE(same.has_value());
        EXPECT_EQ(same->nodes.size(), full->nodes.size());
        EXPECT_EQ(same->root_error(), full->root_error());
        EXPECT_EQ(*log, *unwatched_log);
        EXPECT_GT(quiet.polls(), 0U);

        // Asking at the second poll: the calls stop there.
        log->clear();
        StopAfter soon(1);
        solver.watch(nullptr, &soon);
        const auto stopped = solver.fit(1, depth, cover);
        ASSERT_FALSE(stopped.has_value());
        EXPECT_EQ(stopped.error().kind(), FitError::Kind::Stopped);
        EXPECT_EQ(soon.polls(), 2U);
        EXPECT_LT(log->size(), unwatched_log->size());
        EXPECT_LE(log->size(), 2 * 16U);
        EXPECT_TRUE(cover.history().empty());
    }
}

TEST(StopCheck, MisclassificationCountIsNotWatched) {
    ErrorMinimizer solver;
    StopAfter at_once(0);
    solver.watch(nullptr, &at_once);
    auto cover = oracle::make_cover(data(2, 40, 6));
    EXPECT_TRUE(solver.fit(1, 2, cover).has_value());
    EXPECT_EQ(at_once.polls(), 0U);
}

DL85 dl85_search(std::uint64_t max_depth) {
    auto built = DL85Builder()
                     .with_max_depth(max_depth)
                     .with_min_sup(1)
                     .with_cache(std::make_unique<quorra::caching::trie::Trie>())
                     .with_heuristic(std::make_unique<quorra::algorithms::common::heuristics::NoHeuristic>())
                     .with_depth2_search(std::make_unique<DL85::ErrorMinimizer>(
                         std::make_unique<quorra::algorithms::common::errors::NativeError>()))
                     .with_error_function(std::make_unique<quorra::algorithms::common::errors::NativeError>())
                     .build();
    EXPECT_TRUE(built.has_value());
    return std::move(*built);
}

TEST(StopCheck, DL85PassEndsWhereTheCheckAsks) {
    const oracle::Dataset d = data(3, 80, 7);
    const double optimum = [&] {
        DL85 search = dl85_search(4);
        auto cover = oracle::make_cover(d);
        return search.partial_fit(cover).first;
    }();

    // Never asking changes nothing.
    {
        DL85 search = dl85_search(4);
        StopAfter quiet(never);
        search.set_stop_check(&quiet);
        auto cover = oracle::make_cover(d);
        EXPECT_EQ(search.partial_fit(cover).first, optimum);
        // at the root and at least once per max_clock_stride nodes entered
        EXPECT_GE(quiet.polls() * DL85::max_clock_stride, search.statistics().search_space_size);
    }
    // Asking at the root: the root leaf. Asking later: a real tree, whose
    // error its rows reproduce, no better than the optimum.
    for (const std::size_t after : {0U, 5U, 40U}) {
        DL85 search = dl85_search(4);
        StopAfter check(after);
        search.set_stop_check(&check);
        auto cover = oracle::make_cover(d);
        (void)search.partial_fit(cover);
        search.set_stop_check(nullptr);
        EXPECT_TRUE(cover.history().empty());
        EXPECT_LE(search.statistics().search_space_size, (after + 1) * DL85::max_clock_stride);
        const auto& tree = search.tree();
        ASSERT_FALSE(tree.nodes.empty());
        EXPECT_EQ(oracle::check_node_errors(tree, d, oracle::all_rows(d), 0.0), std::nullopt) << after;
        EXPECT_GE(tree.root_error(), optimum);
        if (after == 0) {
            EXPECT_EQ(tree.nodes.size(), 1U);
            EXPECT_EQ(tree.root_error(), oracle::misclassification(d, oracle::all_rows(d)));
        }
    }
}

TEST(StopCheck, LGDTFailsWithStoppedAndKeepsItsTree) {
    const oracle::Dataset d = data(4, 120, 6);
    quorra::algorithms::greedy::lgdt::LGDT search(std::make_unique<ErrorMinimizer>(), 1, 5);
    auto cover = oracle::make_cover(d);
    ASSERT_TRUE(search.fit(cover).has_value());
    const quorra::tree::Tree before = search.tree();
    for (const std::size_t after : {0U, 1U, 3U}) {
        StopAfter check(after);
        search.set_stop_check(&check);
        const auto stopped = search.fit(cover);
        ASSERT_FALSE(stopped.has_value());
        EXPECT_EQ(stopped.error().kind(), FitError::Kind::Stopped);
        EXPECT_EQ(check.polls(), after + 1);
        EXPECT_TRUE(cover.history().empty());
        EXPECT_EQ(search.tree().nodes.size(), before.nodes.size());
    }
    StopAfter quiet(never);
    search.set_stop_check(&quiet);
    ASSERT_TRUE(search.fit(cover).has_value());
    EXPECT_EQ(search.tree().root_error(), before.root_error());
}

}  // namespace
