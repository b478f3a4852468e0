#include "dialogs/DrumSetDlg.h"

#include <gtest/gtest.h>

#include <string>

#include "score/containers/Score.h"
#include "score/tables/DrumStyle.h"
#include "tests/app/AppTestSupport.h"

namespace {

// The title and a style's name are handed out as copies: a score or a style without one gives an
// empty text, and what the caller does with its copy leaves the owner as it was.
TEST(AccessorsTest, TitleAndStyleNameAreCopies) {
    CScore score;
    EXPECT_EQ(score.GetTitle(), "");
    score.SetTitle("Evening Song");
    std::string title = score.GetTitle();
    title += " (draft)";
    EXPECT_EQ(score.GetTitle(), "Evening Song");

    CDrumStyle style;
    EXPECT_EQ(style.GetName(), "");
    style.SetName("Bossa");
    std::string name = style.GetName();
    name.clear();
    EXPECT_EQ(style.GetName(), "Bossa");
}

// The grid names keys 35 to 81 as General MIDI's percussion map does, and no other key.
TEST(DrumMapTest, KeyNamesAreTheGeneralMidiDrums) {
    EnsureQtApplication();
    CDrumStatic grid;
    EXPECT_EQ(grid.GetKeyName(35), "");
    grid.LoadKeyNames();
    const std::pair<int, const char*> names[] = {
        {35, "Acou Bass Drum"}, {40, "Electric Snare"}, {42, "Closed Hi Hat"}, {56, "Cowbell"}, {81, "Open Triangle"},
        {34, ""},               {82, ""},
    };
    for (const auto& [key, text] : names) EXPECT_EQ(grid.GetKeyName(key), text) << key;
    for (int key = CDrumStatic::kFirstKey; key <= CDrumStatic::kLastKey; ++key)
        EXPECT_FALSE(grid.GetKeyName(key).empty()) << key;
}

// Fields are the same field by kind and index alone.
TEST(DrumMapTest, FieldsDifferByKindOrIndexOnly) {
    CDrumField a(CDrumField::kKeyName, 5);
    CDrumField b(CDrumField::kKeyName, 5);
    a.rect = {0, 0, 10, 10};
    a.key = 40;
    b.rect = {50, 60, 90, 70};
    b.key = 42;
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != CDrumField(CDrumField::kStaffPosition, 5));
    EXPECT_TRUE(a != CDrumField(CDrumField::kKeyName, 6));
}

// A drag's endpoints are the field it began on and, while it has one, its target; nothing is an
// endpoint while no drag is under way.
TEST(DrumMapTest, DragEndpointsAreTheStartAndTheTarget) {
    EnsureQtApplication();
    CDrumStatic grid;
    const CDrumField start(CDrumField::kKeyName, 7);
    const CDrumField target(CDrumField::kStaffPosition, 3);
    const CDrumField other(CDrumField::kStaffPosition, 4);
    for (const CDrumField& field : {start, target, other}) EXPECT_FALSE(grid.IsDragEndpoint(field));
    grid.SetDragTarget(target);
    EXPECT_FALSE(grid.IsDragEndpoint(target));
    grid.BeginDrag(start);
    EXPECT_TRUE(grid.IsDragEndpoint(start));
    EXPECT_TRUE(grid.IsDragEndpoint(CDrumField(CDrumField::kKeyName, 7)));
    EXPECT_FALSE(grid.IsDragEndpoint(target));
    grid.SetDragTarget(target);
    EXPECT_TRUE(grid.IsDragEndpoint(target));
    EXPECT_FALSE(grid.IsDragEndpoint(other));
    // Without a target, a field equal to the stored target is no endpoint unless it is the start.
    grid.ClearDragTarget();
    EXPECT_FALSE(grid.IsDragEndpoint(target));
    grid.SetDragTarget(start);
    grid.ClearDragTarget();
    EXPECT_TRUE(grid.IsDragEndpoint(start));
    grid.EndDrag();
    EXPECT_FALSE(grid.IsDragEndpoint(start));
}

}  // namespace
