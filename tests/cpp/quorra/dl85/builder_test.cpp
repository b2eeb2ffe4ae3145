// DL85Builder: its defaults, what each rule setter installs, and the order of
// the checks of build.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "quorra/algorithms/common/errors/native_error.hpp"
#include "quorra/algorithms/common/heuristics/no_heuristic.hpp"
#include "quorra/algorithms/optimal/dl85/builder.hpp"
#include "quorra/algorithms/optimal/rules/max_depth_rule.hpp"
#include "quorra/algorithms/optimal/rules/min_support_rule.hpp"

namespace {

namespace errors = quorra::algorithms::common::errors;
namespace heuristics = quorra::algorithms::common::heuristics;
namespace rules = quorra::algorithms::optimal::rules;
using quorra::algorithms::optimal::dl85::BuildError;
using quorra::algorithms::optimal::dl85::DL85;
using quorra::algorithms::optimal::dl85::DL85Builder;

std::vector<unsigned> priorities(const rules::RuleManager& manager) {
    std::vector<unsigned> out;
    for (const rules::Rule& rule : manager.rules()) {
        out.push_back(rule.priority());
    }
    return out;
}

DL85Builder with_parts(DL85Builder builder, bool cache, bool depth2, bool error, bool heuristic) {
    if (cache) builder = std::move(builder).with_cache(std::make_unique<quorra::caching::trie::Trie>());
    if (depth2) {
        builder = std::move(builder).with_depth2_search(
            std::make_unique<DL85::ErrorMinimizer>(std::make_unique<errors::NativeError>()));
    }
    if (error) builder = std::move(builder).with_error_function(std::make_unique<errors::NativeError>());
    if (heuristic) builder = std::move(builder).with_heuristic(std::make_unique<heuristics::NoHeuristic>());
    return builder;
}

TEST(DL85Builder, DefaultsDescribeAPlainSearch) {
    auto built = with_parts(DL85Builder(), true, true, true, true).build();
    ASSERT_TRUE(built.has_value());
    const DL85& search = *built;
    EXPECT_EQ(priorities(search.node_rules()), (std::vector<unsigned>{101, 100, 99}));
    EXPECT_EQ(search.node_rules().find_first<rules::MaxDepthRule>(), nullptr);
    EXPECT_EQ(search.node_rules().find_first<rules::MinSupportRule>(), nullptr);
    EXPECT_TRUE(search.branch_rules().empty());
    EXPECT_EQ(search.min_sup(), 1U);
    EXPECT_EQ(search.max_depth(), 1U);
    EXPECT_EQ(search.max_error(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(search.time_limit(), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(search.always_sort() || search.fast_d2() || search.similarity_lb() || search.dynamic_branching() ||
                 search.row_indices_input());
    EXPECT_EQ(search.hard_time_limit().limit(), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(search.hard_time_limit().is_relaxable());
    EXPECT_FALSE(search.hard_time_limit().is_active());
    // Nothing has run yet.
    EXPECT_TRUE(search.tree().nodes.empty());
    EXPECT_TRUE(search.root_attributes().empty());
    EXPECT_EQ(search.statistics(), quorra::algorithms::optimal::dl85::SearchStatistics{});
    EXPECT_EQ(search.cache().size(), 0U);
}

TEST(DL85Builder, SettersInstallTheirRulesAndValues) {
    auto built = with_parts(DL85Builder()
                                .with_max_depth(3)
                                .with_min_sup(5)
                                .with_min_sup(2)
                                .with_max_error(7.5)
                                .with_time_limit(10.0)
                                .with_time_limit(600.0)
                                .with_always_sort(true)
                                .with_fast_d2(true)
                                .with_similarity_lb(true)
                                .with_dynamic_branching(true)
                                .with_row_indices_input(true),
                            true, true, true, true)
                     .build();
    ASSERT_TRUE(built.has_value());
    const DL85& search = *built;
    // A second with_min_sup adds a second rule; the first stays.
    EXPECT_EQ(priorities(search.node_rules()), (std::vector<unsigned>{101, 100, 99, 98, 97, 97}));
    EXPECT_EQ(search.min_sup(), 2U);
    EXPECT_EQ(search.max_depth(), 3U);
    EXPECT_EQ(search.max_error(), 7.5);
    // A second with_time_limit replaces the hard limit.
    EXPECT_EQ(search.time_limit(), 600.0);
    EXPECT_EQ(search.hard_time_limit().limit(), 600.0);
    EXPECT_FALSE(search.hard_time_limit().is_relaxable());
    EXPECT_FALSE(search.hard_time_limit().is_active());
    EXPECT_EQ(search.hard_time_limit().priority(), 100U);
    EXPECT_TRUE(search.always_sort() && search.fast_d2() && search.similarity_lb() && search.dynamic_branching() &&
                search.row_indices_input());
}

TEST(DL85Builder, BuildNamesTheFirstMissingPart) {
    struct Case {
        bool cache, depth2, error, heuristic;
        const char* message;
    };
    const Case cases[] = {
        {false, true, true, false, "Cache is required"},
        {false, false, false, false, "Cache is required"},
        {true, false, false, true, "Depth-2 search is required"},
        {true, true, false, false, "Error function is required"},
        {true, true, true, false, "Heuristic is required"},
    };
    for (const Case& c : cases) {
        auto built = with_parts(DL85Builder(), c.cache, c.depth2, c.error, c.heuristic).build();
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(message(built.error()), c.message);
    }
}

}  // namespace
