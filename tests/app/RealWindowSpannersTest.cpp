// On a real X server: the Sonatina opened, the Legato tool chosen in Insert mode and a band drawn
// with the mouse (xdotool) over three notes of its first staff puts one slur over them, drawn, as
// one undo step that Ctrl+Z takes back. The screens are written to the build folder's "rendered"
// folder (spanners-*.png).
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "score/containers/Staff.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/app/ScoreWindowTest.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/palettes/PaletteManager.h"
#include "tests/app/RealWindowSupport.h"

namespace {

using PM = CPaletteManager;

class RealWindowSpanners : public qvtest::ScoreWindowTest {
protected:
    void Shoot(const char* name) { ShootAs(std::string("spanners-") + name + ".png"); }
    std::vector<const CSlurChunkData*> Slurs(const CStaff& staff) {
        std::vector<const CSlurChunkData*> found;
        for (const auto& data : staff.GetLongChunks()) {
            if (const auto* slur = dynamic_cast<const CSlurChunkData*>(data.get())) found.push_back(slur);
        }
        return found;
    }
    // A press, a drag in a few moves and a release of the left button, as the user's hand.
    bool DragWithMouse(const QPoint& from, const QPoint& to) {
        if (!MoveTo(from) || !XDo({QStringLiteral("mousedown"), QStringLiteral("1")})) return false;
        for (int i = 1; i <= 4; ++i) {
            if (!MoveTo(from + (to - from) * i / 4)) return false;
        }
        return XDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
};

TEST_F(RealWindowSpanners, ALegatoBandOverThreeNotesPutsOneSlurOverThem) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf", QRect(300, 0, 980, 960)));
    qvtest::ProcessFor(300);

    // Three notes of separate chords of the first staff, the second, third and fourth.
    std::vector<std::pair<CNoteChunk*, QRect>> notes;
    for (const auto& head : FirstStaffHeads()) {
        if (notes.empty() || head.first->GetStem() != notes.back().first->GetStem()) notes.push_back(head);
    }
    ASSERT_GE(notes.size(), 4u);
    const auto& from = notes[1];
    const auto& to = notes[3];
    CStaff* staff = m_view->GetEditor()->GetPage(0)->GetLine(0)->GetStaffEntry(0)->GetStaff();
    const std::vector<const CSlurChunkData*> before = Slurs(*staff);
    const int steps = History().CountUndoable();

    g_PaletteManager.SetEditMode(PM::EditInsert);
    ASSERT_TRUE(g_PaletteManager.SelectTool(16436));
    QRect around = from.second.united(to.second);
    for (size_t i = 1; i <= 3; ++i) around = around.united(notes[i].second);
    around.adjust(-6, -6, 6, 6);
    ASSERT_TRUE(DragWithMouse(m_view->mapToGlobal(around.topLeft()), m_view->mapToGlobal(around.bottomRight())));
    qvtest::ProcessFor(300);
    Shoot("slur");

    ASSERT_EQ(History().CountUndoable(), steps + 1);
    std::vector<const CSlurChunkData*> added;
    for (const CSlurChunkData* slur : Slurs(*staff)) {
        if (std::find(before.begin(), before.end(), slur) == before.end()) added.push_back(slur);
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added.front()->GetFirstMemberStem(), from.first->GetStem());
    EXPECT_EQ(added.front()->GetLastMemberStem(), to.first->GetStem());
    // Drawn above the notes: the band was drawn downward.
    EXPECT_FALSE(added.front()->IsBelow());
    EXPECT_FALSE(added.front()->GetSegments().empty());

    ASSERT_TRUE(Key("ctrl+z"));
    qvtest::ProcessFor(300);
    EXPECT_EQ(History().CountUndoable(), steps);
    EXPECT_EQ(Slurs(*staff).size(), before.size());
    Shoot("undone");
}

}  // namespace
