// The Drum Set dialog: a kit per line count on its tab, keys linked to positions by dragging,
// unlinked by a right click, the defaults restored; OK hands back every kit edited.
#include "dialogs/DrumSetDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QPointF>

#include <utility>
#include <vector>

#include "platform/qt/WinApp.h"

namespace {

void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

void Drag(CDrumStatic* map, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    Mouse(map, QEvent::MouseButtonPress, from, Qt::LeftButton, modifiers);
    Mouse(map, QEvent::MouseMove, to, Qt::LeftButton, modifiers);
    Mouse(map, QEvent::MouseButtonRelease, to, Qt::LeftButton, modifiers);
}

int PositionOf(const CDrumStatic& map, int key) {
    for (int p = 0; p < TDrumKitMaps::kPositions; ++p) {
        if (map.GetCurrentKit()[p] == key) return p;
    }
    return -1;
}

TEST(DrumSetDlg, DraggingLinksAKeyToOnePositionAndOkHandsBackEveryKit) {
    EnsureQtApplication();
    const TDrumKitMaps defaults;
    CDrumSetDlg dialog;
    dialog.SetKits(defaults, 3);
    ASSERT_TRUE(dialog.Create(false));
    CDrumStatic* map = dialog.GetMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetLines(), 3);
    // Snare (38) sits at position 6 of the three-line kit; dragged from its name to the middle.
    ASSERT_EQ(PositionOf(*map, 38), 6);
    Drag(map, map->KeyPoint(38), map->PositionPoint(12));
    EXPECT_EQ(PositionOf(*map, 38), 12);
    EXPECT_EQ(map->GetCurrentKit()[6], 0);
    // From a position to a key works the other way round; a drop on a field of the same kind does
    // nothing.
    Drag(map, map->PositionPoint(2), map->KeyPoint(60));
    EXPECT_EQ(map->GetCurrentKit()[2], 60);
    Drag(map, map->PositionPoint(3), map->PositionPoint(4));
    EXPECT_EQ(map->GetCurrentKit()[3], defaults.GetKeyAt(3, 3));
    // A right click unlinks.
    Mouse(map, QEvent::MouseButtonPress, map->PositionPoint(8), Qt::RightButton);
    EXPECT_EQ(map->GetCurrentKit()[8], 0);

    // The five-line kit is edited on its tab; the three-line edits stay.
    dialog.SelectLines(5);
    EXPECT_EQ(map->GetLines(), 5);
    Drag(map, map->KeyPoint(81), map->PositionPoint(0));
    dialog.ClickDlgButton(IDOK);
    const TDrumKitMaps& kits = dialog.GetKits();
    EXPECT_EQ(kits.GetKeyAt(3, 12), 38);
    EXPECT_EQ(kits.GetKeyAt(3, 6), 0);
    EXPECT_EQ(kits.GetKeyAt(3, 8), 0);
    EXPECT_EQ(kits.GetKeyAt(5, 0), 81);
    EXPECT_EQ(kits.GetKeyAt(5, 24), 0);  // 81 left its default place
    for (int p = 0; p < TDrumKitMaps::kPositions; ++p) EXPECT_EQ(kits.GetKeyAt(1, p), defaults.GetKeyAt(1, p));
}

TEST(DrumSetDlg, DefaultRestoresTheKitAndShiftSoundsTheKeyUnderThePointer) {
    EnsureQtApplication();
    std::vector<int> sounded;
    CDrumStatic::TAuditionSink previous = CDrumStatic::SetAuditionSink([&sounded](int key, const CMidiInstrument* instrument) {
        EXPECT_NE(instrument, nullptr);
        sounded.push_back(key);
    });
    TDrumKitMaps cleared;
    cleared.keys.fill(0);
    CDrumSetDlg dialog;
    dialog.SetKits(cleared, 9);  // held to five lines
    ASSERT_TRUE(dialog.Create(false));
    CDrumStatic* map = dialog.GetMap();
    EXPECT_EQ(map->GetLines(), 5);
    Drag(map, map->KeyPoint(42), map->PositionPoint(10), Qt::ShiftModifier);
    EXPECT_EQ(sounded, (std::vector<int>{42, 0}));
    dialog.ClickDlgButton(CDrumSetDlg::kIdcDefault);
    const TDrumKitMaps defaults;
    for (int p = 0; p < TDrumKitMaps::kPositions; ++p) EXPECT_EQ(map->GetCurrentKit()[p], defaults.GetKeyAt(5, p)) << p;
    CDrumStatic::SetAuditionSink(std::move(previous));
    // Staff positions of each kit: the middle line or space is position 12.
    const std::pair<int, int> onStaff[] = {{12, 12}, {10, 14}, {10, 14}, {9, 15}, {8, 16}};
    for (int lines = 1; lines <= 5; ++lines) {
        EXPECT_EQ(CDrumStatic::FirstStaffPosition(lines), onStaff[lines - 1].first) << lines;
        EXPECT_EQ(CDrumStatic::LastStaffPosition(lines), onStaff[lines - 1].second) << lines;
    }
}

}  // namespace
