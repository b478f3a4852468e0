// Staff Remove and the ossia entries on the sample score: each is one undo step that keeps the
// symbols of the staves it did not touch and whose undo gives back the part's record bytes; an ossia
// goes over the measure at the point, and removing the last ossia of an ossia staff removes the staff.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <utility>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreView.h"
#include "edit/UndoHistory.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "painting/ScorePainter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "dialogs/TempoDlg.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "platform/qt/Dialog.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "tests/app/view/ScoreViewFixture.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::ScoreViewTest;

class ScoreViewOssia : public ScoreViewTest {
protected:
    // A point over the measure of the column index on the entry's line that the editor finds on the
    // entry: the first such pixel row, from the top of the view down.
    TViewPoint PointOver(const CLayoutStaffEntry& entry, int32_t lineColumn) {
        CScoreEditor& editor = Editor();
        CScorePainter& painter = editor.GetPainter();
        int32_t x = 0;
        const CMeasure* measure = entry.GetStaff()->GetMeasure(entry.GetFirstMeasure()->GetSystem()->GetIndex() + lineColumn);
        EXPECT_TRUE(entry.FindMeasureX(measure, x));
        const int px = painter.Scale(entry.GetXOrigin() + x + 300);
        for (int py = 0; py < 2000; py += 2) {
            const TViewPoint point = TViewPoint::FromPixels(px, py, painter.GetZoom());
            editor.TouchChunkAt(point, true, 0);
            if (editor.GetCurrentStaffEntry() == &entry) return point;
        }
        ADD_FAILURE() << "no point over the entry";
        return {};
    }
    // The symbols of each staff's measures, in staff order.
    static std::vector<size_t> Symbols(const CPart& part) {
        std::vector<size_t> counts;
        const CSystemManager& manager = *part.GetSystemManager();
        for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
            size_t n = 0;
            for (const CMeasure* measure : manager.GetStaff(s)->GetMeasures()) n += measure->GetChunks().size();
            counts.push_back(n);
        }
        return counts;
    }
    // A press of the button on the view at the point.
    void Click(const TViewPoint& point, Qt::MouseButton button) {
        const TPoint scroll = m_view->GetScrollPosition();
        QTest::mouseClick(m_view, button, {},
                          QPoint(point.px + m_view->GetLeftRulerWidth() - scroll.x,
                                 point.py + m_view->GetTopRulerHeight() - scroll.y));
        qvtest::ProcessFor(20);
    }
    size_t Ossias(const CStaff& staff) {
        size_t n = 0;
        for (const auto& data : staff.GetLongChunks()) n += data->GetTag() == COssiaChunkData::kTag ? 1 : 0;
        return n;
    }
    // Puts an ossia over the second measure of the current line's first staff; that staff and the
    // new ossia staff above it (null when none came), with the editor synced to the new layout.
    std::pair<CStaff*, CStaff*> OssiaOverFirstStaff() {
        CScoreEditor& editor = Editor();
        CStaff* regular = editor.GetCurrentLine()->GetStaffEntry(0)->GetStaff();
        if (!editor.InsertOssia(PointOver(*editor.GetCurrentLine()->GetStaffEntry(0), 1), true)) return {regular, nullptr};
        CStaff* ossia = editor.GetCurrentPart()->GetSystemManager()->GetStaff(regular->GetIndex() - 1);
        editor.EnsureSynced();
        return {regular, ossia != nullptr && ossia->IsOssia() ? ossia : nullptr};
    }
};

TEST_F(ScoreViewOssia, AnOssiaGoesOverTheMeasureAtThePointAndComesOffWithItsStaff) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CPart& part = *editor.GetCurrentPart();
    CSystemManager& manager = *part.GetSystemManager();
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    const int32_t staves = manager.GetStaffCount();
    const int32_t steps = history.CountUndoable();
    const CLayoutStaffEntry* first = editor.GetCurrentLine()->GetStaffEntry(0);
    ASSERT_NE(first, nullptr);
    CStaff* regular = first->GetStaff();
    const int32_t column = first->GetFirstMeasure()->GetSystem()->GetIndex() + 1;

    ASSERT_TRUE(editor.InsertOssia(PointOver(*first, 1), true));
    EXPECT_EQ(history.CountUndoable(), steps + 1);
    ASSERT_EQ(manager.GetStaffCount(), staves + 1);
    CStaff* ossia = manager.GetStaff(regular->GetIndex() - 1);
    ASSERT_NE(ossia, nullptr);
    EXPECT_EQ(ossia->GetOssiaPosition(), 1);
    EXPECT_EQ(Ossias(*ossia), 1u);
    EXPECT_TRUE(ossia->GetMeasure(column)->IsVisible());
    EXPECT_TRUE(qvtest::LinksHold(part));

    // The ossia staff's entry on the line: Remove there takes the ossia and the staff.
    editor.EnsureSynced();
    const CLayoutStaffEntry* entry = editor.GetCurrentLine()->FindStaffEntry(ossia);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(editor.RemoveOssia(PointOver(*entry, 1)));
    EXPECT_EQ(history.CountUndoable(), steps + 2);
    EXPECT_EQ(manager.GetStaffCount(), staves);
    EXPECT_TRUE(qvtest::LinksHold(part));

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(manager.GetStaffCount(), staves + 1);
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
    // Away from any measure nothing is done and no step is left.
    editor.EnsureSynced();
    EXPECT_FALSE(editor.InsertOssia(TViewPoint::FromPixels(-500, -500, editor.GetPainter().GetZoom()), true));
    EXPECT_EQ(history.CountUndoable(), steps);
}

// Outside the layout menu the ossia entries work on the current staff: their state query leaves it
// where it is, and Remove takes the current staff's ossia even though the last click was elsewhere.
TEST_F(ScoreViewOssia, OssiaEntriesOutsideTheLayoutMenuWorkOnTheCurrentStaff) {
    constexpr int kCmdOssiaRemove = 33215;
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CSystemManager& manager = *editor.GetCurrentPart()->GetSystemManager();
    const auto [regular, ossia] = OssiaOverFirstStaff();
    ASSERT_NE(ossia, nullptr);
    const int32_t staves = manager.GetStaffCount();

    // The last click: on the regular staff, under the ossia's measure.
    const TViewPoint onRegular = PointOver(*editor.GetCurrentLine()->FindStaffEntry(regular), 1);
    Click(onRegular, Qt::LeftButton);
    editor.EnsureSynced();
    const CLayoutStaffEntry* ossiaEntry = editor.GetCurrentLine()->FindStaffEntry(ossia);
    ASSERT_NE(ossiaEntry, nullptr);
    PointOver(*ossiaEntry, 1);
    ASSERT_EQ(editor.GetCurrentStaffEntry(), ossiaEntry);

    for (int refresh = 0; refresh < 2; ++refresh) {
        CCmdUI ui(kCmdOssiaRemove);
        m_view->OnCmdMsg(kCmdOssiaRemove, &ui);
        EXPECT_TRUE(ui.IsEnabled());
        EXPECT_EQ(editor.GetCurrentStaffEntry(), ossiaEntry);
    }
    m_view->OnCmdMsg(kCmdOssiaRemove, nullptr);
    EXPECT_EQ(manager.GetStaffCount(), staves - 1);
}

// In the layout menu the staff under the point where it opened decides whether Remove is offered,
// and opening the menu leaves the current staff where it was.
TEST_F(ScoreViewOssia, TheLayoutMenuOffersRemoveOverAnOssiaStaff) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CSystemManager& manager = *editor.GetCurrentPart()->GetSystemManager();
    const auto [regular, ossia] = OssiaOverFirstStaff();
    ASSERT_NE(ossia, nullptr);
    const int32_t staves = manager.GetStaffCount();
    const TViewPoint onOssia = PointOver(*editor.GetCurrentLine()->FindStaffEntry(ossia), 1);
    const CLayoutStaffEntry* current = editor.GetCurrentLine()->FindStaffEntry(regular);
    PointOver(*current, 1);
    ASSERT_EQ(editor.GetCurrentStaffEntry(), current);

    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, CPaletteManager::EditProperties);
    Click(onOssia, Qt::RightButton);
    g_PaletteManager.Reset();
    QMenu* menu = m_view->GetLayoutMenu();
    ASSERT_NE(menu, nullptr);
    QAction* remove = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Ossia Remove") remove = action;
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(editor.GetCurrentStaffEntry(), current);
    EXPECT_EQ(manager.GetStaffCount(), staves);
    menu->hide();
}

TEST_F(ScoreViewOssia, StaffRemoveTakesTheStaffOffTheLineOnly) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CPart& part = *editor.GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    ASSERT_TRUE(editor.CanRemoveStaff());
    const CLayoutStaffEntry* current = editor.GetCurrentStaffEntry();
    ASSERT_NE(current, nullptr);
    const CStaff* removed = current->GetStaff();
    const int32_t firstColumn = current->GetFirstMeasure()->GetSystem()->GetIndex();
    const int32_t lastColumn = firstColumn + editor.GetCurrentLine()->GetColumnCount() - 1;
    const auto symbols = Symbols(part);
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    const int32_t steps = history.CountUndoable();
    ASSERT_TRUE(editor.RemoveStaff());
    EXPECT_EQ(history.CountUndoable(), steps + 1);
    // Hidden on the line's columns, shown after them.
    EXPECT_FALSE(removed->GetMeasure(firstColumn)->IsVisible());
    EXPECT_FALSE(removed->GetMeasure(lastColumn)->IsVisible());
    if (const CMeasure* after = removed->GetMeasure(lastColumn + 1)) EXPECT_TRUE(after->IsVisible());
    EXPECT_TRUE(qvtest::LinksHold(part));
    // The line keeps one regular staff, which cannot go.
    editor.EnsureSynced();
    EXPECT_FALSE(editor.CanRemoveStaff());
    EXPECT_FALSE(editor.RemoveStaff());
    ASSERT_TRUE(history.Undo());
    // Undo shows the staff again with every symbol, and the part as it was.
    EXPECT_TRUE(removed->GetMeasure(firstColumn)->IsVisible());
    EXPECT_EQ(Symbols(part), symbols);
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
    EXPECT_TRUE(qvtest::LinksHold(part));
}

// A double click's properties on a measure of a multi-measure rest open its dialog with the count;
// OK sets the new count as one step, Cancel leaves it.
TEST_F(ScoreViewOssia, AMultiMeasureRestOpensItsDialogFromTheView) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    CPart& part = *editor.GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    const CLayoutStaffEntry* entry = editor.GetCurrentLine()->GetStaffEntry(0);
    ASSERT_NE(entry, nullptr);
    CSystem* column = part.GetSystemManager()->GetSystem(entry->GetFirstMeasure()->GetSystem()->GetIndex() + 1);
    ASSERT_TRUE(column->SetMultiRest(nullptr, 4));
    editor.EnsureSynced();
    const TViewPoint point = PointOver(*editor.GetCurrentLine()->GetStaffEntry(0), 1);
    const int32_t steps = history.CountUndoable();
    for (const int answer : {IDCANCEL, IDOK}) {
        int shown = 0;
        CDialog::SetModalHook([answer, &shown](CDialog& dialog, int& result) {
            auto* rest = dynamic_cast<CPalCustomRestDlg*>(&dialog);
            if (rest == nullptr) return false;
            shown = rest->m_count;
            rest->m_count = 9;
            result = answer;
            return true;
        });
        EXPECT_TRUE(editor.EditMultiRestProperties(point));
        EXPECT_EQ(shown, 4);
        EXPECT_EQ(column->GetMultiRestCount(), answer == IDOK ? 9 : 4);
    }
    EXPECT_EQ(history.CountUndoable(), steps + 1);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(column->GetMultiRestCount(), 4);
}

// A double click on a barline in Select mode, which passes over barlines, opens its properties:
// Cancel changes nothing, OK with "Never break system" is one step that undo takes back.
TEST_F(ScoreViewOssia, ADoubleClickOnABarlineInSelectModeOpensItsProperties) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, CPaletteManager::EditSelect);
    editor.EnsureSynced();
    (void)m_view->grab();
    CLayoutStaffEntry* entry = editor.GetCurrentLine()->GetStaffEntry(0);
    ASSERT_NE(entry, nullptr);
    // The first barline inside the line (the staff's edge records hold the barlines).
    const TChunkHitRect* rect = nullptr;
    for (const int32_t index : entry->GetEdgeRecords()) {
        const TChunkHitRect* record = entry->GetChunkHitRect(index);
        if (record != nullptr && record->chunk != nullptr && record->chunk->GetTag() == CBarlineChunk::kTag &&
            (record->flags & CBarlineChunk::kRecordLineStart) == 0) {
            rect = record;
            break;
        }
    }
    ASSERT_NE(rect, nullptr);
    auto* barline = static_cast<CBarlineChunk*>(rect->chunk);
    CScorePainter& painter = editor.GetPainter();
    painter.SetCurrentStaff(entry);
    const int px = painter.Scale(entry->GetXOrigin() + (rect->left + rect->right) / 2);
    const int py = (painter.PitchToY(rect->top) + painter.PitchToY(rect->bottom)) / 2;
    CUndoHistory& history = Document().GetHistory();
    const int32_t steps = history.CountUndoable();
    for (const int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        int shown = 0;
        CDialog::SetModalHook([answer, &shown](CDialog& dialog, int& result) {
            auto* properties = dynamic_cast<CBarlinePropertiesDlg*>(&dialog);
            if (properties == nullptr) return false;
            ++shown;
            properties->m_pageLayout = 2;
            result = answer;
            return true;
        });
        EXPECT_TRUE(editor.OnLButtonDblClk(px, py));
        CDialog::SetModalHook({});
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(barline->GetPageLayout(), answer == IDOK ? 2 : 0);
        EXPECT_EQ(history.CountUndoable(), steps + (answer == IDOK ? 1 : 0));
    }
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(barline->GetPageLayout(), 0);
}


// The key signature a double click lit for its dialog is drawn as any other symbol once the dialog
// has closed and once Ctrl+Z has taken its change back.
TEST_F(ScoreViewOssia, AKeySignatureLitForItsDialogIsNotLeftLitAfterOkAndUndo) {
    ASSERT_TRUE(Open());
    CScoreEditor& editor = Editor();
    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, CPaletteManager::EditSelect);
    editor.EnsureSynced();
    (void)m_view->grab();
    const CSystemManager& manager = *editor.GetCurrentPart()->GetSystemManager();
    const auto litKeys = [&manager] {
        int n = 0;
        for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
            for (const CMeasure* measure : manager.GetStaff(s)->GetMeasures())
                n += measure->GetKeySignature() != nullptr && measure->GetKeySignature()->IsMarked() ? 1 : 0;
        }
        return n;
    };
    CLayoutStaffEntry* entry = editor.GetCurrentLine()->GetStaffEntry(0);
    ASSERT_NE(entry, nullptr);
    const TChunkHitRect* rect = nullptr;
    std::vector<int32_t> records = entry->GetEdgeRecords();
    records.insert(records.end(), entry->GetChunkRecords().begin(), entry->GetChunkRecords().end());
    for (const int32_t index : records) {
        const TChunkHitRect* record = entry->GetChunkHitRect(index);
        if (rect == nullptr && record != nullptr && record->chunk != nullptr &&
            record->chunk->GetTag() == CKeySignatureChunk::kTag)
            rect = record;
    }
    ASSERT_NE(rect, nullptr);
    CScorePainter& painter = editor.GetPainter();
    painter.SetCurrentStaff(entry);
    const int px = painter.Scale(entry->GetXOrigin() + (rect->left + rect->right) / 2);
    const int py = (painter.PitchToY(rect->top) + painter.PitchToY(rect->bottom)) / 2;
    CUndoHistory& history = Document().GetHistory();
    const int32_t steps = history.CountUndoable();
    int shown = 0;
    CDialog::SetModalHook([&shown](CDialog& dialog, int& result) {
        auto* properties = dynamic_cast<CKeySignaturePropertiesDlg*>(&dialog);
        if (properties == nullptr) return false;
        ++shown;
        properties->m_index = 4;
        result = IDOK;
        return true;
    });
    EXPECT_TRUE(editor.OnLButtonDblClk(px, py));
    CDialog::SetModalHook({});
    ASSERT_EQ(shown, 1);
    ASSERT_EQ(history.CountUndoable(), steps + 1);
    (void)m_view->grab();
    EXPECT_EQ(litKeys(), 0) << "after OK";
    ASSERT_TRUE(history.Undo());
    editor.EnsureSynced();
    (void)m_view->grab();
    EXPECT_EQ(litKeys(), 0) << "after undo";
    // Nor is any symbol the page draws.
    int litRecords = 0;
    const CLayoutPage* page = editor.GetCurrentPage();
    for (int32_t l = 0; l < page->GetLineCount(); ++l) {
        const CLayoutLine* line = page->GetLine(l);
        for (int s = 0; s < line->GetStaffCount(); ++s) {
            const CLayoutStaffEntry* staff = line->GetStaffEntry(s);
            std::vector<int32_t> all = staff->GetEdgeRecords();
            all.insert(all.end(), staff->GetChunkRecords().begin(), staff->GetChunkRecords().end());
            for (const int32_t index : all) {
                const TChunkHitRect* record = staff->GetChunkHitRect(index);
                litRecords += record != nullptr && record->chunk != nullptr && record->chunk->IsMarked() ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(litRecords, 0);
}

}  // namespace
