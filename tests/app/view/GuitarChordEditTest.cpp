// A chord symbol of the score opens the Guitar Chord dialog: a double click starts from the
// symbol's own label and fingering, the chord tool's right press from the last chord used; OK with a
// new chord is one undo step, Cancel and an unchanged OK record nothing. The chord tool pressed on an
// empty spot starts from the last chord used and puts a new chord symbol into the measure there.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPoint>
#include <QTest>

#include <cstdint>
#include <memory>
#include <set>

#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreView.h"
#include "dialogs/GuchMainDlg.h"
#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "painting/ScorePainter.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpGuitarChord.h"
#include "score/ops/StepNames.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "tests/app/view/ScoreViewFixture.h"

namespace {

constexpr uint8_t kC = 1;
constexpr uint8_t kD = 2;
constexpr uint8_t kG = 5;

CGuitarChunkData Chord(uint8_t root) {
    CGuitarChunkData chord;
    chord.root = root;
    chord.frame = 0x66;
    chord.position = 1;
    chord.strings[0] = CGuitarChunkData::kMarker | 1;
    return chord;
}

// The palette's edit mode for a while.
struct TEditModeScope {
    explicit TEditModeScope(uint32_t mode) : before(g_PaletteManager.GetEditMode()) {
        g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, mode);
    }
    ~TEditModeScope() { g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, before); }
    uint32_t before;
};

class GuitarChordSymbol : public qvtest::ScoreViewTest {
public:
    // A C chord over the first measure of the first staff, laid out and drawn.
    CGuitarChordChunk* AddChord() {
        CMeasure* measure = Editor().GetCurrentPart()->GetSystemManager()->GetStaff(0)->GetMeasure(0);
        CUndoTransaction& t = Document().GetTransaction();
        t.Begin(kStepInsertGuitarChord);
        const auto id = static_cast<uint32_t>(t.NextObjectId());
        RecordOrApply<COpGuitarChordChunkIns>(&t, measure, id, 0x1000);
        auto* chord = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id));
        if (chord != nullptr) {
            RecordOrApply<COpGuitarChordChunkChange>(&t, chord, Chord(kC), uint8_t(0));
            chord->ChangeVerticalPosition(&t, 0x8800C00);  // four steps above the top line
        }
        t.Commit();
        Document().GetHistory().Clear();
        Editor().GetCurrentPart()->UpdateLayout();
        m_view->RenderClient();
        Editor().SyncWithScore();
        return chord;
    }
    // A view pixel where the chord is the symbol touched (in Select mode, where every symbol is).
    bool PixelOf(const CGuitarChordChunk& chord, int& x, int& y) {
        CScoreEditor& editor = Editor();
        const double zoom = editor.GetPainter().GetZoom();
        const TEditModeScope select(CPaletteManager::EditSelect);
        for (int py = 0; py < kViewHeight; py += 2) {
            for (int px = 0; px < kViewWidth; px += 3) {
                editor.TouchChunkAt(TViewPoint::FromPixels(px, py, zoom), true, 0);
                const TChunkHitRect* touched = editor.GetTouchedSymbol();
                if (touched != nullptr && touched->chunk == &chord) {
                    x = px;
                    y = py;
                    return true;
                }
            }
        }
        return false;
    }
    // Opens the score with a chord symbol added, and finds the symbol's pixel in the view.
    void OpenWithChord(CGuitarChordChunk*& chord, int& x, int& y) {
        ASSERT_TRUE(Open());
        m_view->RenderClient();
        ASSERT_TRUE(Editor().SyncWithScore());
        chord = AddChord();
        ASSERT_NE(chord, nullptr);
        ASSERT_TRUE(PixelOf(*chord, x, y));
    }
    static std::set<const CGuitarChordChunk*> ChordsOf(const CMeasure& measure) {
        std::set<const CGuitarChordChunk*> found;
        for (const CMeasureChunk* chunk : measure.GetChunks()) {
            if (const auto* symbol = dynamic_cast<const CGuitarChordChunk*>(chunk)) found.insert(symbol);
        }
        return found;
    }
    // The first pixel right of the chord at (x, y) where no symbol is touched; kViewWidth if none.
    int EmptyXRightOf(int x, int y) {
        const TEditModeScope select(CPaletteManager::EditSelect);
        const double zoom = Editor().GetPainter().GetZoom();
        int emptyX = x + 40;
        for (; emptyX < kViewWidth; emptyX += 4) {
            Editor().TouchChunkAt(TViewPoint::FromPixels(emptyX, y, zoom), true, 0);
            if (Editor().GetTouchedSymbol() == nullptr) break;
        }
        return emptyX;
    }
    // The Guitar Chord dialog's root list is set to the letter and the dialog answered; every other
    // dialog is cancelled.
    void Answer(int result, uint8_t root) {
        CDialog::SetModalHook([this, result, root](CDialog& shown, int& answer) {
            answer = IDCANCEL;
            auto* dialog = dynamic_cast<CGuchMainDlg*>(&shown);
            if (dialog == nullptr) return true;
            ++m_opened;
            m_startRoot = dialog->GetWorkingChord().GetChord().root;
            dialog->SetLibraryPath({});
            if (!dialog->Create(false)) return true;
            auto* roots = dynamic_cast<QComboBox*>(dialog->GetDlgItem(CGuchMainDlg::kIdcRoot));
            if (roots != nullptr) {
                roots->setCurrentIndex(root - 1);
                roots->activated(root - 1);
            }
            m_chosen = dialog->GetWorkingChord().GetChord();
            dialog->DestroyWindow();
            answer = result;
            return true;
        });
    }
    // Selecting a tool toggles it: each test starts and ends with none selected.
    GuitarChordSymbol() { g_PaletteManager.Reset(); }
    ~GuitarChordSymbol() override {
        CDialog::SetModalHook({});
        g_PaletteManager.Reset();
    }

    int m_opened = 0;
    uint8_t m_startRoot = 0;
    CGuitarChunkData m_chosen;
};

TEST_F(GuitarChordSymbol, ADoubleClickEditsTheChordAsOneStep) {
    CGuitarChordChunk* chord = nullptr;
    int x = 0;
    int y = 0;
    ASSERT_NO_FATAL_FAILURE(OpenWithChord(chord, x, y));
    const TEditModeScope select(CPaletteManager::EditSelect);

    struct TCase {
        const char* name;
        int result;
        uint8_t root;
        bool changes;
    };
    const TCase cases[] = {
        {"Cancel", IDCANCEL, kG, false},
        {"OK with the same chord", IDOK, kC, false},
        {"OK with G", IDOK, kG, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_opened = 0;
        Answer(c.result, c.root);
        EXPECT_TRUE(Editor().OnLButtonDblClk(x, y));
        EXPECT_EQ(m_opened, 1);
        EXPECT_EQ(m_startRoot, kC);  // from the symbol, not from the last chord used
        EXPECT_EQ(chord->GetChord().root, c.changes ? kG : kC);
        EXPECT_EQ(Document().GetHistory().CanUndo(), c.changes);
    }
    // The dialog's whole chord went in, fingering and all, and goes back as one step.
    EXPECT_EQ(chord->GetChord(), m_chosen);
    ASSERT_NE(Document().GetHistory().GetCurrent(), nullptr);
    EXPECT_EQ(Document().GetHistory().GetCurrent()->GetNameStringId(), kStepInsertGuitarChord);
    EXPECT_EQ(Document().GetHistory().CountUndoable(), 1);
    ASSERT_TRUE(Document().GetHistory().Undo());
    EXPECT_EQ(chord->GetChord(), Chord(kC));
    EXPECT_FALSE(Document().GetHistory().CanUndo());
}

TEST_F(GuitarChordSymbol, TheChordToolsRightPressStartsFromTheLastChord) {
    CGuitarChordChunk* chord = nullptr;
    int x = 0;
    int y = 0;
    ASSERT_NO_FATAL_FAILURE(OpenWithChord(chord, x, y));
    LastGuitarChord().SetChord(Chord(kD));

    const TEditModeScope insert(CPaletteManager::EditInsert);
    g_PaletteManager.SelectTool(16531);
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left);
        m_opened = 0;
        Answer(IDCANCEL, kG);
        Editor().TouchChunkAt(TViewPoint::FromPixels(x, y, Editor().GetPainter().GetZoom()), true, 0);
        Editor().InsertByTool(TViewPoint::FromPixels(x, y, Editor().GetPainter().GetZoom()), left);
        EXPECT_EQ(m_opened, 1);
        EXPECT_EQ(m_startRoot, left ? kC : kD);
    }
    EXPECT_EQ(chord->GetChord().root, kC);
}

TEST_F(GuitarChordSymbol, TheChordToolPressedAboveTheStaffPutsANewChordThereAsOneStep) {
    CGuitarChordChunk* chord = nullptr;
    int x = 0;
    int y = 0;
    ASSERT_NO_FATAL_FAILURE(OpenWithChord(chord, x, y));
    const CMeasure* measure = chord->GetMeasure();
    const auto chords = [measure]() { return ChordsOf(*measure); };
    const std::set<const CGuitarChordChunk*> before = chords();
    // At the chord's height, right of it in the same measure, where no symbol is touched.
    const int emptyX = EmptyXRightOf(x, y);
    ASSERT_LT(emptyX, kViewWidth);
    const TPoint scroll = m_view->GetScrollPosition();
    const QPoint press(emptyX + m_view->GetLeftRulerWidth() - scroll.x,
                       y + m_view->GetTopRulerHeight() - scroll.y);

    const TEditModeScope insert(CPaletteManager::EditInsert);
    g_PaletteManager.SelectTool(16531);
    for (const int result : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(result);
        m_opened = 0;
        // The dialog keeps what it showed last, Cancel or not.
        LastGuitarChord().SetChord(Chord(kD));
        Answer(result, kG);
        QTest::mousePress(m_view, Qt::LeftButton, {}, press);
        QTest::mouseRelease(m_view, Qt::LeftButton, {}, press);
        qvtest::ProcessFor(20);  // the view paints again, as between a user's presses
        EXPECT_EQ(m_opened, 1);
        EXPECT_EQ(m_startRoot, kD);
        EXPECT_EQ(chords().size(), before.size() + (result == IDOK ? 1 : 0));
        EXPECT_EQ(Document().GetHistory().CountUndoable(), result == IDOK ? 1 : 0);
    }
    const CGuitarChordChunk* added = nullptr;
    for (const CGuitarChordChunk* symbol : chords()) {
        if (before.count(symbol) == 0) added = symbol;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetChord(), m_chosen);
    EXPECT_EQ(added->GetChord().root, kG);
    EXPECT_GT(added->GetPosition(), chord->GetPosition());  // at the press, right of the other chord
    ASSERT_NE(Document().GetHistory().GetCurrent(), nullptr);
    EXPECT_EQ(Document().GetHistory().GetCurrent()->GetNameStringId(), kStepInsertGuitarChord);
    ASSERT_TRUE(Document().GetHistory().Undo());
    EXPECT_EQ(chords(), before);
    EXPECT_FALSE(Document().GetHistory().CanUndo());
}

// With the hidden-symbol mode on, a chord symbol the tool makes is hidden, in the same undo step as
// the chord itself; a chord edited hidden is hidden and changed in one step.
TEST_F(GuitarChordSymbol, TheChordToolInTheHiddenModeMakesHiddenChords) {
    CGuitarChordChunk* chord = nullptr;
    int x = 0;
    int y = 0;
    ASSERT_NO_FATAL_FAILURE(OpenWithChord(chord, x, y));
    const CMeasure* measure = chord->GetMeasure();
    const auto chords = [measure]() { return ChordsOf(*measure); };
    const std::set<const CGuitarChordChunk*> before = chords();
    const double zoom = Editor().GetPainter().GetZoom();
    const int emptyX = EmptyXRightOf(x, y);
    ASSERT_LT(emptyX, kViewWidth);
    g_PaletteManager.SelectTool(16531);
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        const TEditModeScope insert(CPaletteManager::EditInsert | (hidden ? CPaletteManager::EditShowHidden : 0));
        Answer(IDOK, kG);
        const TViewPoint empty = TViewPoint::FromPixels(emptyX, y, zoom);
        Editor().TouchChunkAt(empty, true, 0);
        Editor().InsertByTool(empty, true);
        std::set<const CGuitarChordChunk*> after = chords();
        for (const CGuitarChordChunk* old : before) after.erase(old);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ((*after.begin())->IsHidden(), hidden);
        EXPECT_EQ((*after.begin())->GetChord().root, kG);
        EXPECT_EQ(Document().GetHistory().CountUndoable(), 1);
        ASSERT_TRUE(Document().GetHistory().Undo());
        EXPECT_EQ(chords(), before);
        Document().GetHistory().Clear();
    }
    // Edited hidden: one step hides the chord and changes it; undo gives both back.
    Answer(IDOK, kG);
    EXPECT_TRUE(Editor().EditGuitarChord(*chord, true, true));
    EXPECT_TRUE(chord->IsHidden());
    EXPECT_EQ(chord->GetChord().root, kG);
    EXPECT_EQ(Document().GetHistory().CountUndoable(), 1);
    ASSERT_TRUE(Document().GetHistory().Undo());
    EXPECT_FALSE(chord->IsHidden());
    EXPECT_EQ(chord->GetChord(), Chord(kC));
}

}  // namespace
