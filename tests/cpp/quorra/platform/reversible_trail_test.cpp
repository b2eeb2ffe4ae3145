// The trail's undo contract: first change per level recorded, unchanged
// writes free, restores newest first, and the sibling branch after a
// restore at the same depth.
#include <gtest/gtest.h>

#include "platform/reversible_trail.hpp"

namespace {

using platform::ReversibleTrail;

TEST(ReversibleTrail, RestoreGivesBackValuesOfTheSave) {
    ReversibleTrail trail;
    const auto a = trail.make_cell(5);
    const auto b = trail.make_cell(7);
    trail.save_level();
    trail.set(a, 6);
    trail.set(a, 8);  // second write of the level: in place
    trail.set(b, 7);  // unchanged: nothing recorded
    EXPECT_EQ(trail.records(), 1U);
    EXPECT_EQ(trail.get(a), 8U);
    trail.restore_level();
    EXPECT_EQ(trail.get(a), 5U);
    EXPECT_EQ(trail.get(b), 7U);
    EXPECT_EQ(trail.records(), 0U);
}

TEST(ReversibleTrail, NestedLevelsUndoOneAtATime) {
    ReversibleTrail trail;
    const auto a = trail.make_cell(0);
    trail.save_level();
    trail.set(a, 1);
    trail.save_level();
    trail.set(a, 2);
    trail.restore_level();
    EXPECT_EQ(trail.get(a), 1U);
    trail.restore_level();
    EXPECT_EQ(trail.get(a), 0U);
}

// After a restore the depth equals the depth before the sibling's save; a
// stamp keyed on depth alone would skip the sibling's record.
TEST(ReversibleTrail, SiblingAfterRestoreIsRecordedAgain) {
    ReversibleTrail trail;
    const auto a = trail.make_cell(0);
    trail.save_level();  // parent
    trail.save_level();  // first child
    trail.set(a, 1);
    trail.restore_level();
    EXPECT_EQ(trail.get(a), 0U);
    trail.save_level();  // sibling at the same depth
    trail.set(a, 2);
    trail.restore_level();
    EXPECT_EQ(trail.get(a), 0U);
    trail.restore_level();
    EXPECT_EQ(trail.get(a), 0U);
}

TEST(ReversibleTrail, WriteAfterInnerRestoreIsUndoneByOuterRestore) {
    ReversibleTrail trail;
    const auto a = trail.make_cell(0);
    trail.save_level();
    trail.set(a, 1);
    trail.save_level();
    trail.set(a, 2);
    trail.restore_level();
    trail.set(a, 3);  // back in the outer level, after a restore
    trail.restore_level();
    EXPECT_EQ(trail.get(a), 0U);
}

TEST(ReversibleTrail, WritesBeforeAnySaveRecordNothing) {
    ReversibleTrail trail;
    const auto a = trail.make_cell(~0ULL);
    trail.set(a, 0x3F);
    EXPECT_EQ(trail.records(), 0U);
    EXPECT_EQ(trail.get(a), 0x3FU);
}

TEST(ReversibleTrail, RestoreWithoutLevelStops) {
    ReversibleTrail trail;
    EXPECT_EQ(trail.levels(), 1U);
    trail.restore_level();  // the trail's own level
    EXPECT_EQ(trail.levels(), 0U);
    try {
        trail.restore_level();
        FAIL() << "restore without a level did not stop";
    } catch (const platform::BrokenInvariant& e) {
        EXPECT_STREQ(e.what(), "Can not pop the root level of the state manager");
    }
}

TEST(ReversibleTrail, WriterRecordsEveryChangeAndUndoesIt) {
    ReversibleTrail trail;
    std::vector<ReversibleTrail::Handle> cells;
    for (std::uint64_t i = 0; i < 100; ++i) {
        cells.push_back(trail.make_cell(i));
    }
    trail.save_level();
    {
        ReversibleTrail::Writer writer(trail, 100);
        for (std::uint64_t i = 0; i < 100; ++i) {
            writer.set(cells[i], i % 3 == 0 ? i : 1000 + i);  // every third unchanged
        }
        EXPECT_EQ(writer.get(cells[1]), 1001U);
    }
    EXPECT_EQ(trail.records(), 66U);
    EXPECT_EQ(trail.get(cells[2]), 1002U);
    trail.set(cells[2], 5);  // after the writer, within the same level
    trail.restore_level();
    for (std::uint64_t i = 0; i < 100; ++i) {
        ASSERT_EQ(trail.get(cells[i]), i);
    }
}

TEST(ReversibleTrail, WriterWritingACellTwiceStillUndoes) {
    ReversibleTrail trail;
    const auto a = trail.make_cell(1);
    trail.save_level();
    {
        ReversibleTrail::Writer writer(trail, 2);
        writer.set(a, 2);
        writer.set(a, 3);
    }
    trail.restore_level();
    EXPECT_EQ(trail.get(a), 1U);
}

TEST(ReversibleTrail, WriterPastItsReservationStops) {
    ReversibleTrail trail;
    const auto a = trail.make_cell(0);
    const auto b = trail.make_cell(0);
    trail.save_level();
    ReversibleTrail::Writer writer(trail, 1);
    writer.set(a, 1);
    writer.set(b, 0);  // unchanged: needs no room
    EXPECT_THROW(writer.set(b, 1), platform::BrokenInvariant);
}

TEST(ReversibleTrail, RecordsSurviveGrowthAndMoves) {
    ReversibleTrail trail;
    const auto a = trail.make_cell(0);
    for (std::uint64_t level = 1; level <= 1000; ++level) {
        trail.save_level();
        trail.set(a, level);
    }
    ReversibleTrail moved(std::move(trail));
    for (std::uint64_t level = 1000; level >= 1; --level) {
        ASSERT_EQ(moved.get(a), level);
        moved.restore_level();
    }
    EXPECT_EQ(moved.get(a), 0U);
}

}  // namespace
