/*
 * Checks the palette manager's rules for which tools may be selected together, how the edit mode
 * word changes, and which cursor results from both. Tools are picked by numeric id in order, and
 * the order matters because each pick can replace, disable or switch off earlier ones. The cursor
 * is worked out from tool and mode on a refresh. A saved tool state can be brought back later, and
 * the Shift key is simulated by a flag the tests set.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/palettes/PaletteManager.h"
#include "platform/qt/WinApp.h"

namespace {

using PM = CPaletteManager;

class PaletteManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // The lambda captures nothing and reads the static flag, which outlives each test; a test
        // that sets it has to put it back to false.
        pm.SetShiftQuery([]() { return shift; });
    }
    void Select(std::vector<int> ids) {
        // A failed ASSERT ends only this helper, not the calling test.
        for (int id : ids) ASSERT_TRUE(pm.SelectTool(id)) << id;
    }
    static inline bool shift = false;
    CPaletteManager pm;
};

TEST_F(PaletteManagerTest, AtStartNoToolIsSelectedInInsertModeWithTheArrow) {
    EXPECT_EQ(pm.GetSelectedTool(), 0);
    EXPECT_EQ(pm.FindSelectedToolInRange(PM::kFirstTool, PM::kLastTool), 0);
    EXPECT_EQ(pm.GetEditMode(), 0x10u);
    EXPECT_EQ(pm.GetCursorId(), PM::kCursorArrow);
    EXPECT_EQ(pm.GetCurrentCursor().shape(), Qt::ArrowCursor);
    // The last note or rest tool has a default even though no tool is selected.
    EXPECT_EQ(pm.GetLastNoteOrRestTool(), 16403);
    EXPECT_FALSE(pm.SelectTool(16574));
    EXPECT_FALSE(pm.SelectTool(16399));
}

TEST_F(PaletteManagerTest, ModeBitsOutsideTheMaskAreKept) {
    pm.SetEditMode(0x10 | 0x10000 | 0x400000 | 0x800000 | 0x1);
    // Only the bits under the mask change: 0x10 gives way to 0x800, while 0x1, 0x10000, 0x400000
    // and 0x800000 survive.
    EXPECT_EQ(pm.SetEditModeBits(PM::EditModeMask, PM::EditZoom), 0x800u | 0x10000 | 0x400000 | 0x800000 | 0x1);
}

// The tool rules: beams need a short note, a dot keeps its note, exclusive tools replace each other.
TEST_F(PaletteManagerTest, ToolSelectionFollowsTheRulesOfBeamsDotsAndExclusiveTools) {
    Select({16404, 16410});
    EXPECT_TRUE(pm.IsToolSelected(16404));
    EXPECT_TRUE(pm.IsToolSelected(16410));
    for (int id = 16410; id <= 16413; ++id) EXPECT_TRUE(pm.IsToolEnabled(id)) << id;
    // Selected, enabled and active are separate states. With 16403 the beam 16410 stays selected
    // but is disabled, and so does not count as active.
    Select({16403});
    EXPECT_FALSE(pm.IsToolSelected(16404));
    EXPECT_TRUE(pm.IsToolSelected(16410));
    for (int id = 16410; id <= 16413; ++id) EXPECT_FALSE(pm.IsToolEnabled(id)) << id;
    EXPECT_FALSE(pm.IsToolActive(16410));

    // A beam can be picked while the beams are disabled, and it still replaces the earlier one.
    Select({16412});
    EXPECT_TRUE(pm.IsToolSelected(16412));
    EXPECT_FALSE(pm.IsToolSelected(16410));

    pm.ClearToolSelection(true);
    // Picking 16403 a second time switches it off and leaves the dot 16432, which GetSelectedTool
    // then reports. SelectTool returns true for the switching off as well.
    Select({16403, 16432, 16403});
    EXPECT_FALSE(pm.IsToolSelected(16403));
    EXPECT_TRUE(pm.IsToolSelected(16432));
    EXPECT_EQ(pm.GetSelectedTool(), 16432);

    pm.ClearToolSelection(true);
    Select({16400, 16432});
    EXPECT_FALSE(pm.IsToolSelected(16400));
    EXPECT_TRUE(pm.IsToolSelected(16432));
    Select({16433});
    EXPECT_FALSE(pm.IsToolSelected(16432));

    // A grace note needs an eighth to a thirty-second without a beam.
    pm.ClearToolSelection(true);
    Select({16407});
    EXPECT_TRUE(pm.IsToolEnabled(16410));
    EXPECT_FALSE(pm.IsToolEnabled(16413));
    EXPECT_EQ(pm.GetLastNoteOrRestTool(), 16407);
}

TEST_F(PaletteManagerTest, TheCursorFollowsToolAndMode) {
    Select({16405, 16411});
    pm.SetEditMode(PM::EditInsert | PM::EditStemDown);
    pm.RefreshToolCursor(false, false, false);
    EXPECT_EQ(pm.GetCursorId(), 19285);
    EXPECT_EQ(pm.GetCurrentCursor().shape(), Qt::ArrowCursor);  // no cursor library

    struct TCase {
        uint32_t word;
        int tool;
        bool graph, pencil, grabbing;
        int id;
    };
    // Zoom wins over a selected note, while erasing with a note tool gives that tool's id plus
    // 512, here 16915. The hidden-items cursor appears in insert mode but not in properties mode.
    // In a graph the mode is overridden: the pencil flag alone decides between pencil and arrow.
    const std::vector<TCase> cases = {
        {PM::EditZoom, 16403, false, false, false, PM::kCursorZoom},
        {PM::EditDeleteByGroup, 0, false, false, false, PM::kCursorErase},
        {PM::EditDeleteByGroup, 16403, false, false, false, 16403 + 512},
        {PM::EditSelect, 0, false, false, false, PM::kCursorSelect},
        {PM::EditHand, 0, false, false, true, PM::kCursorHandClosed},
        {PM::EditHand, 0, false, false, false, PM::kCursorHandOpen},
        {PM::EditNudge, 0, false, false, false, PM::kCursorNudge},
        {PM::EditInsert | PM::EditShowHidden, 0, false, false, false, PM::kCursorShowHidden},
        {PM::EditProperties | PM::EditShowHidden, 0, false, false, false, PM::kCursorArrow},
        {PM::EditZoom, 0, true, true, false, PM::kCursorPencil},
        {PM::EditZoom, 0, true, false, false, PM::kCursorArrow},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(pm.ComputeCursorId(c.tool, c.word, c.graph, c.pencil, c.grabbing), c.id);
    }
    // The rehearsal letter setting is kept in the manager rather than passed in, so it has to be
    // set before the id is computed.
    pm.SetRehearsalLetters(true);
    EXPECT_EQ(pm.ComputeCursorId(16536, PM::EditInsert, false, false, false), 20011);

    pm.SetEditMode(PM::EditZoom);
    // The note and beam from the start are still selected; zoom mode overrides them and has a
    // bitmap cursor even without the library.
    pm.RefreshToolCursor(false, false, false);
    EXPECT_EQ(pm.GetCurrentCursor().shape(), Qt::BitmapCursor);
}

TEST_F(PaletteManagerTest, ShiftNudgeEndsWhenShiftIsUpAndRestoresToolAndMode) {
    Select({16404, 16410, 16432});
    pm.SetEditMode(PM::EditInsert | PM::EditAutoSpacing);
    // Saved before the clearing and the mode change below, which would otherwise lose what has to
    // come back.
    pm.SaveToolState();
    pm.ClearToolSelection(true);
    pm.SetEditModeBits(PM::EditModeMask, 0x8008);
    shift = true;
    EXPECT_TRUE(pm.IsStaffLocked());
    EXPECT_EQ(pm.GetSelectedTool(), 0);
    shift = false;
    // This query does the restoring itself: finding Shift up, it ends the nudge and brings back
    // the saved mode and all three tools.
    EXPECT_FALSE(pm.IsStaffLocked());
    EXPECT_EQ(pm.GetEditMode(), PM::EditInsert | PM::EditAutoSpacing);
    EXPECT_TRUE(pm.IsToolSelected(16404));
    EXPECT_TRUE(pm.IsToolSelected(16410));
    EXPECT_TRUE(pm.IsToolSelected(16432));
    // A lock set explicitly holds although Shift is up.
    pm.SetStaffLocked(true);
    EXPECT_TRUE(pm.IsStaffLocked());

    // A snapshot without a tool restores none.
    pm.ClearToolSelection(true);
    pm.SaveToolState();
    Select({16403});
    // 16403 was picked after the empty snapshot, and restoring deselects it instead of leaving it
    // in place.
    pm.RestoreToolState();
    EXPECT_EQ(pm.FindSelectedToolInRange(PM::kFirstTool, PM::kLastTool), 0);
}

}  // namespace
