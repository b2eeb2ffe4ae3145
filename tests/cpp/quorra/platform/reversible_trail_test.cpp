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

}  // namespace
