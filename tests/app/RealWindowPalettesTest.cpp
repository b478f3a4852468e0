// On a real X server: the Sonatina opened, the "Notes & Rests" palette shown from the View menu's
// command, the eighth note chosen from the pop-up of its note button with the mouse (xdotool), a
// click in the first measure in Insert mode puts an eighth note there, and Ctrl+Z takes it back.
// A note value chosen by its key and then dropped by Escape no longer shows checked on its palette
// button, so that Insert mode does not look ready to add that note.
// The screens are written to the build folder's "rendered" folder (palettes-*.png).
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/notes/NoteChunk.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMdiArea>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/frames/MainFrame.h"
#include "app/palettes/PaletteBar.h"
#include "app/palettes/PaletteManager.h"
#include "edit/UndoHistory.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/app/ScoreWindowTest.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/TestPaths.h"

namespace {

using PM = CPaletteManager;

class RealWindowPalettes : public qvtest::ScoreWindowTest {
protected:
    static QPoint Centre(QWidget* widget) { return widget->mapToGlobal(QPoint(widget->width() / 2, widget->height() / 2)); }
    void Shoot(const char* name) { ShootAs(std::string("palettes-") + name + ".png"); }
    // The program's window, right of the palettes, with the Sonatina open.
    bool OpenSonatina() {
        if (!StartWithScore("Sonatina.enf", QRect(300, 0, 980, 960))) return false;
        qvtest::ProcessFor(300);
        return true;
    }
};

TEST_F(RealWindowPalettes, AnEighthChosenFromTheNotesPopupIsInsertedByAClickAndUndone) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenSonatina());
    // The score view owns the palettes: the first four show at the work area's left.
    EXPECT_TRUE(g_PaletteManager.ArePalettesActive());
    CPaletteBar* notes = g_PaletteManager.GetPalette(16384);
    ASSERT_NE(notes, nullptr);
    if (!notes->isVisible()) Frame().ExecuteCommand(16384);
    qvtest::ProcessUntil([&] { return notes->isVisible(); }, 3000);
    ASSERT_TRUE(notes->isVisible());
    // Clear of the other palettes at the work area's left.
    notes->move(150, 400);
    notes->raise();
    qvtest::ProcessFor(200);
    Shoot("shown");

    // Held on the note button, the pop-up of note values opens; the eighth is chosen in it.
    auto* owner = dynamic_cast<CQVToolBoxBtn*>(notes->GetControls()[0].get());
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(MoveTo(Centre(owner)));
    ASSERT_TRUE(XDo({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    ASSERT_TRUE(XDo({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(XDo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(XDo({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    CQVToolBox* popup = owner->GetPopupBar();
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return popup->isVisible(); }, 3000));
    Shoot("popup");
    auto* eighth = dynamic_cast<CQVToolBoxBtn*>(popup->GetControls()[4].get());
    ASSERT_TRUE(Click(Centre(eighth)));
    qvtest::ProcessFor(200);
    EXPECT_EQ(owner->GetID(), 16404);
    EXPECT_TRUE(g_PaletteManager.IsToolActive(16404));
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditInsert));
    EXPECT_FALSE(popup->isVisible());

    // A click between the first two heads of the first staff inserts the eighth.
    const auto before = FirstStaffHeads();
    ASSERT_GE(before.size(), 2u);
    const int steps = History().CountUndoable();
    // Between the first chord and the next note, at the top of the chord.
    const QRect a = before[0].second;
    QRect b;
    for (const auto& head : before) {
        if (head.second.left() > a.right() + 4) {
            b = head.second;
            break;
        }
    }
    ASSERT_FALSE(b.isNull());
    int top = a.top();
    for (const auto& head : before) {
        if (head.second.left() <= a.right()) top = std::min(top, head.second.top());
    }
    const QPoint at((a.right() + b.left()) / 2, top + a.height() / 2);
    ASSERT_TRUE(Click(m_view->mapToGlobal(at)));
    qvtest::ProcessFor(300);
    ASSERT_EQ(History().CountUndoable(), steps + 1);
    Shoot("inserted");
    const auto after = FirstStaffHeads();
    ASSERT_EQ(after.size(), before.size() + 1);
    CNoteChunk* inserted = nullptr;
    for (const auto& [note, rect] : after) {
        if (std::none_of(before.begin(), before.end(), [n = note](const auto& old) { return old.first == n; })) inserted = note;
    }
    ASSERT_NE(inserted, nullptr);

    ASSERT_TRUE(Key("ctrl+z"));
    qvtest::ProcessFor(200);
    EXPECT_EQ(History().CountUndoable(), steps);
    EXPECT_EQ(FirstStaffHeads().size(), before.size());
    Shoot("undone");
}

TEST_F(RealWindowPalettes, ANoteValueDroppedByEscapeNoLongerShowsChecked) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenSonatina());
    CPaletteBar* notes = g_PaletteManager.GetPalette(16384);
    ASSERT_NE(notes, nullptr);
    CQVToolBoxCtrl* quarter = notes->FindControl(16403);
    ASSERT_NE(quarter, nullptr);
    m_view->activateWindow();
    m_view->setFocus();
    qvtest::ProcessFor(200);

    ASSERT_TRUE(Key("3"));
    qvtest::ProcessFor(200);
    ASSERT_TRUE(g_PaletteManager.IsToolActive(16403));
    EXPECT_TRUE(quarter->GetCheck());

    // Escape drops the tool and leaves Insert mode; going back to Insert mode keeps no tool.
    for (const char* key : {"Escape", "c"}) {
        ASSERT_TRUE(Key(key));
        qvtest::ProcessFor(200);
        EXPECT_EQ(g_PaletteManager.GetSelectedTool(), 0) << key;
        EXPECT_FALSE(quarter->GetCheck()) << key;
    }
    EXPECT_TRUE(g_PaletteManager.IsModeSet(PM::EditInsert));
    Shoot("escaped");
}

// An image window hides the palettes and records where they were; back in the score window they
// show again where they were left.
TEST_F(RealWindowPalettes, AnImageWindowHidesThePalettesAndTheScoreShowsThemAgain) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(OpenSonatina());
    CPaletteBar* notes = g_PaletteManager.GetPalette(16384);
    ASSERT_NE(notes, nullptr);
    if (!notes->isVisible()) Frame().ExecuteCommand(16384);
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return notes->isVisible(); }, 3000));
    notes->window()->move(150, 400);
    qvtest::ProcessFor(200);
    const QPoint placed = notes->window()->frameGeometry().topLeft();

    // A page of 8 x 8 white pixels, 1 bit deep: file header, info header, two palette entries, rows
    // of four bytes.
    std::vector<uint8_t> bmp = {'B', 'M', 94, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,  // file header
                                40, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 32, 0, 0, 0,
                                0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,  // 72 dpi, 2 colours
                                0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    for (int row = 0; row < 8; ++row) bmp.insert(bmp.end(), {0xFF, 0, 0, 0});
    const std::filesystem::path page = std::filesystem::path(Rendered()) / "palettes-page.bmp";
    {
        std::ofstream out(page, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    ASSERT_NE(m_app->OpenDocumentFile(page.string()), nullptr);
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return Frame().GetActiveView() != m_view; }, 5000));
    qvtest::ProcessFor(300);
    EXPECT_FALSE(g_PaletteManager.ArePalettesActive());
    EXPECT_FALSE(notes->isVisible());
    const uint32_t word = g_PaletteManager.GetStoredPositions()[0];
    EXPECT_EQ(int(word & 0xFFF), placed.x());
    EXPECT_EQ(int((word >> 12) & 0xFFF), placed.y());
    EXPECT_NE(word & 0x80000000u, 0u);
    Shoot("image-window");

    Frame().GetMdiArea()->setActiveSubWindow(m_view->GetParentFrame());
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return notes->isVisible(); }, 5000));
    EXPECT_TRUE(g_PaletteManager.ArePalettesActive());
    EXPECT_EQ(notes->window()->frameGeometry().topLeft(), placed);
    std::filesystem::remove(page);
}

}  // namespace
