// On a real X server (ctest runs these under Xvfb): on a sample score, a double click in Select
// mode opens the property dialog of a note, of the time signature and of the key signature; a value
// changed in the dialog and applied with a click on OK is one step that Ctrl+Z takes back; so is a
// staff inserted from the layout menu of a right click in Properties mode. The
// dialogs and the score are written to the build folder's "rendered" folder (properties-*.png).
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "tests/app/ScoreWindowTest.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/frames/MainFrame.h"
#include "app/palettes/PaletteManager.h"
#include "dialogs/NotePropertiesDlg.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "edit/UndoHistory.h"
#include "score/containers/Part.h"
#include "score/containers/SystemManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/TestPaths.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/score/ops/UndoOracle.h"
#include "dialogs/DynaChunkPropDlg.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "dialogs/GotoDlg.h"
#include "dialogs/GuchMainDlg.h"
#include "dialogs/SpannerPropertyDlgs.h"
#include "dialogs/StaffPropDlg.h"
#include "dialogs/TempoDlg.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/ops/SymbolEdits.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include <QSlider>

namespace {

using PM = CPaletteManager;

class RealWindowProperties : public qvtest::ScoreWindowTest {
protected:
    bool DoubleClick(const QPoint& client) {
        return MoveTo(m_view->mapToGlobal(client)) &&
               XDo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                    QStringLiteral("60"), QStringLiteral("1")});
    }
    static void Shoot(const std::string& name) { GrabScreen("properties-" + name + ".png"); }
    // The first symbol with the tag on the first staff of the first line, and the client point at
    // the middle of its hit rectangle.
    std::pair<CChunk*, QPoint> SymbolOnFirstStaff(uint32_t tag, const std::function<bool(CChunk*)>& wanted = {}) {
        CScoreEditor& editor = *m_view->GetEditor();
        m_view->RenderClient();
        CLayoutStaffEntry* entry = editor.GetPage(0)->GetLine(0)->GetStaffEntry(0);
        const TChunkHitRect* found = nullptr;
        for (int32_t index : entry->GetChunkRecords()) {
            TChunkHitRect* rect = entry->GetChunkHitRect(index);
            if (rect == nullptr || rect->chunk == nullptr || rect->chunk->GetTag() != tag) continue;
            if (wanted && !wanted(rect->chunk)) continue;
            if (found == nullptr || rect->left < found->left) found = rect;
        }
        if (found == nullptr) return {nullptr, {}};
        CScorePainter& painter = editor.GetPainter();
        painter.SetCurrentStaff(entry);
        const QPoint a = Client(painter.Scale(entry->GetXOrigin() + found->left), painter.PitchToY(found->bottom));
        const QPoint b = Client(painter.Scale(entry->GetXOrigin() + found->right), painter.PitchToY(found->top));
        return {found->chunk, QRect(a, b).normalized().center()};
    }
    // The dialog opened next is shot, changed by the action, and closed with a click on its OK.
    // The dialog's own picture, with the button focused, is kept in m_grabs under the name.
    void AnswerWithOk(const std::string& name, std::function<void(CDialog&)> change, int button = IDOK) {
        AnswerNext("properties-" + name + ".png", std::move(change), button, 100, [this, name](QPushButton& ok) {
            ok.setFocus();
            qvtest::ProcessFor(50);
            m_grabs[name] = ok.window()->grab().toImage();
        });
    }
    // The symbol's dialog, opened by a double-click at `point`: Cancel leaves `state` and the history
    // as they were, OK with `change` is one step that changes it, and Ctrl+Z gives it back.
    void CancelOkAndUndo(const std::string& name, const std::function<void(CDialog&)>& change, const QPoint& point,
                         const std::function<qvtest::TRecordBytes()>& state) {
        const qvtest::TRecordBytes before = state();
        const int32_t steps = History().CountUndoable();
        const int dialogs = m_dialogs;
        AnswerWithOk(name + "-cancel", change, IDCANCEL);
        ASSERT_TRUE(DoubleClick(point));
        ASSERT_TRUE(qvtest::ProcessUntil([&] { return CDialog::GetRunningModal() == nullptr && m_dialogs == dialogs + 1; }, 10000));
        qvtest::ProcessFor(200);
        EXPECT_EQ(History().CountUndoable(), steps);
        EXPECT_TRUE(qvtest::SameRecords(state(), before));

        AnswerWithOk(name, change);
        ASSERT_TRUE(DoubleClick(point));
        ASSERT_TRUE(qvtest::ProcessUntil([&] { return CDialog::GetRunningModal() == nullptr && m_dialogs == dialogs + 2; }, 10000));
        qvtest::ProcessFor(200);
        EXPECT_EQ(History().CountUndoable(), steps + 1);
        EXPECT_FALSE(qvtest::SameRecords(state(), before));
        ASSERT_TRUE(Key("ctrl+z"));
        qvtest::ProcessFor(200);
        EXPECT_EQ(History().CountUndoable(), steps);
        EXPECT_TRUE(qvtest::SameRecords(state(), before));
    }
    // The first symbol with the tag on the first page (a spanner by its drawn segment's tag), and the
    // client point at the middle of its hit rectangle (or at the fraction across it, for a word that
    // starts a line).
    std::pair<CChunk*, QPoint> SymbolOnFirstPage(uint32_t tag, double across = 0.5) {
        CScoreEditor& editor = *m_view->GetEditor();
        m_view->RenderClient();
        CLayoutPage* page = editor.GetPage(0);
        for (int32_t l = 0; page != nullptr && l < page->GetLineCount(); ++l) {
            CLayoutLine* line = page->GetLine(l);
            for (int32_t e = 0; e < line->GetStaffCount(); ++e) {
                CLayoutStaffEntry* entry = line->GetStaffEntry(e);
                for (int32_t index : entry->GetChunkRecords()) {
                    TChunkHitRect* rect = entry->GetChunkHitRect(index);
                    if (rect == nullptr || rect->chunk == nullptr) continue;
                    if (rect->chunk->GetTag() != tag || rect->right - rect->left < 2) continue;
                    CScorePainter& painter = editor.GetPainter();
                    painter.SetCurrentStaff(entry);
                    const QPoint a = Client(painter.Scale(entry->GetXOrigin() + rect->left), painter.PitchToY(rect->bottom));
                    const QPoint b = Client(painter.Scale(entry->GetXOrigin() + rect->right), painter.PitchToY(rect->top));
                    const QRect box = QRect(a, b).normalized();
                    const QPoint centre(box.left() + static_cast<int>(box.width() * across), box.center().y());
                    if (!m_view->rect().contains(centre)) continue;
                    return {rect->chunk, centre};
                }
            }
        }
        return {nullptr, {}};
    }

    std::map<std::string, QImage> m_grabs;  // each dialog as it was before its button was clicked
};

TEST_F(RealWindowProperties, ThreeDialogsOpenFromTheViewApplyAsOneStepAndUndo) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditSelect);
    const int32_t steps = History().CountUndoable();

    // A note alone on its stem: its duration becomes an eighth.
    auto [noteChunk, notePoint] = SymbolOnFirstStaff(CNoteChunk::kTag, [](CChunk* chunk) {
        const CStemChunk* stem = static_cast<CNoteChunk*>(chunk)->GetStemChunk();
        return stem != nullptr && stem->GetNoteCount() == 1;
    });
    auto* note = dynamic_cast<CNoteChunk*>(noteChunk);
    ASSERT_NE(note, nullptr);
    CStemChunk* stem = note->GetStemChunk();
    ASSERT_NE(stem, nullptr);
    const int32_t code = stem->GetDurationCode();
    const int32_t eighth = code == 5 ? 6 : 5;
    bool headShown = false;
    AnswerWithOk("note", [eighth, &headShown](CDialog& dialog) {
        headShown = dialog.GetDlgItem(CStemPropDlg::kNotehead)->isVisible();
        SetComboIndex(dialog, CStemPropDlg::kDuration, eighth - 1);
    });
    ASSERT_TRUE(DoubleClick(notePoint));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return CDialog::GetRunningModal() == nullptr && m_dialogs == 1; }, 10000));
    qvtest::ProcessFor(300);
    EXPECT_EQ(stem->GetDurationCode(), eighth);
    // A quarter note's notehead can be changed.
    EXPECT_TRUE(headShown);
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    Shoot("note-applied");
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(stem->GetDurationCode(), code);
    EXPECT_EQ(History().CountUndoable(), steps);

    // The time signature: 3/4.
    auto [timeChunk, timePoint] = SymbolOnFirstStaff(CTimeSignatureChunk::kTag);
    auto* time = dynamic_cast<CTimeSignatureChunk*>(timeChunk);
    ASSERT_NE(time, nullptr);
    const int32_t numerator = time->GetNumerator();
    const int32_t beatValue = time->GetBeatValue();
    AnswerWithOk("time", [](CDialog& dialog) {
        if (auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CTimeSignaturePropertiesDlg::kType)))
            combo->setEditText(QStringLiteral("3/4"));
    });
    ASSERT_TRUE(DoubleClick(timePoint));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return CDialog::GetRunningModal() == nullptr && m_dialogs == 2; }, 10000));
    qvtest::ProcessFor(300);
    EXPECT_EQ(time->GetNumerator(), 3);
    EXPECT_EQ(time->GetBeatValue(), 4);
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    Shoot("time-applied");
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(time->GetNumerator(), numerator);
    EXPECT_EQ(time->GetBeatValue(), beatValue);

    // The key signature: three flats.
    auto [keyChunk, keyPoint] = SymbolOnFirstStaff(CKeySignatureChunk::kTag);
    auto* key = dynamic_cast<CKeySignatureChunk*>(keyChunk);
    ASSERT_NE(key, nullptr);
    const int count = key->GetCount();
    const int kind = key->GetKind();
    AnswerWithOk("key", [](CDialog& dialog) { SetComboIndex(dialog, CKeySignaturePropertiesDlg::kType, 4); });
    ASSERT_TRUE(DoubleClick(keyPoint));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return CDialog::GetRunningModal() == nullptr && m_dialogs == 3; }, 10000));
    qvtest::ProcessFor(300);
    EXPECT_EQ(key->GetCount(), 3);
    EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    Shoot("key-applied");
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(key->GetCount(), count);
    EXPECT_EQ(key->GetKind(), kind);
    EXPECT_EQ(History().CountUndoable(), steps);
    // The click that opened the dialog selected the key, and the undo keeps the selection: the page
    // below shows the key lit at the start of every line that draws it.
    EXPECT_TRUE(key->IsSelected());

    // A structure edit from the layout menu of a right click in Properties mode: a staff below.
    CSystemManager& manager = *m_view->GetEditor()->GetCurrentPart()->GetSystemManager();
    const int32_t staves = manager.GetStaffCount();
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditProperties);
    const QPoint at = m_view->mapToGlobal(notePoint + QPoint(40, 0));
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())}));
    ASSERT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("3")}));
    QMenu* menu = nullptr;
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000));
    QAction* below = nullptr;
    for (QAction* action : menu->actions()) below = action->text() == QStringLiteral("Staff Insert Below") ? action : below;
    ASSERT_NE(below, nullptr);
    ASSERT_TRUE(below->isEnabled());
    Shoot("layout-menu");
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(below).center());
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(item.x()), QString::number(item.y())}));
    ASSERT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("1")}));
    qvtest::ProcessFor(500);
    EXPECT_EQ(manager.GetStaffCount(), staves + 1);
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    Shoot("staff-inserted");
    {
        // The page with the new empty staff under the first one, its brace reaching over all three.
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect page = qvtest::FindPage(screen);
        ASSERT_FALSE(page.isNull());
        EXPECT_TRUE(qvtest::MatchesReference(
            screen.copy(page), std::string(qvtest::kSourceDir) + "/tests/app/references/properties-staff-inserted-page.png",
            Rendered()));
    }
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(manager.GetStaffCount(), staves);

    // System Remove from the same menu takes the line's columns away; Ctrl+Z brings them back.
    const int32_t columns = manager.GetSystemCount();
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())}));
    ASSERT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("3")}));
    menu = nullptr;
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000));
    QAction* remove = nullptr;
    for (QAction* action : menu->actions()) remove = action->text() == QStringLiteral("System Remove") ? action : remove;
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());
    const QPoint removeItem = menu->mapToGlobal(menu->actionGeometry(remove).center());
    ASSERT_TRUE(XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(removeItem.x()), QString::number(removeItem.y())}));
    ASSERT_TRUE(XDo({QStringLiteral("click"), QStringLiteral("1")}));
    qvtest::ProcessFor(500);
    EXPECT_LT(manager.GetSystemCount(), columns);
    EXPECT_EQ(History().CountUndoable(), steps + 1);
    Shoot("system-removed");
    ASSERT_TRUE(Key("ctrl+z"));
    EXPECT_EQ(manager.GetSystemCount(), columns);
    Shoot("system-remove-undone");
}

// Each property dialog whose symbol the sample's first page holds, and the staff's from its header,
// opens from a double click; Cancel leaves the part's bytes and the history alone, OK with a changed
// value is one step, and Ctrl+Z gives the bytes back.
TEST_F(RealWindowProperties, EachDialogOnThePageClosesWithCancelAndWithOkAsOneStep) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(StartWithScore("Sonatina.enf"));
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditSelect);
    CPart& part = *m_view->GetEditor()->GetCurrentPart();
    const auto text = [](int id, const char* value) {
        return [id, value](CDialog& dialog) {
            if (auto* box = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id))) box->setEditText(QString::fromLatin1(value));
            else dialog.SetDlgItemText(id, value);
        };
    };
    struct TCase {
        const char* name;
        uint32_t tag;
        std::function<void(CDialog&)> change;
        std::function<std::string(CChunk*)> spanner;  // a spanner's values, kept beside the part's records
        std::function<QPoint()> at;                    // where to click when the symbol has no drawn record
    };
    const auto slur = [](CChunk* chunk) {
        auto* data = dynamic_cast<CSlurChunkData*>(static_cast<CLongChunk*>(chunk)->GetData());
        return data == nullptr ? std::string("?") : std::to_string(data->GetExtendPercent());
    };
    const auto hairpin = [](CChunk* chunk) {
        auto* data = dynamic_cast<CHairpinChunkData*>(static_cast<CLongChunk*>(chunk)->GetData());
        return data == nullptr ? std::string("?") : std::to_string(data->GetEndVelocity());
    };
    // The sample has no tuplet, trill or arpeggio; their dialogs are driven without a window elsewhere.
    const TCase cases[] = {
        {"dynamic", CDynaSymbolChunk::kTag, text(CDynaChunkPropDlg::kSecondValue, "111")},
        {"rest", CRestChunk::kTag, [](CDialog& d) { SetComboIndex(d, CStemPropDlg::kDots, 1); }},
        {"slur", 0x736C757Eu /* slu~ */, text(CDynaChunkPropDlg::kSecondValue, "40"), slur},
        {"hairpin", 0x64796E7Eu /* dyn~ */, text(CDynaChunkPropDlg::kSecondValue, "120"), hairpin},
        {"key", CKeySignatureChunk::kTag, [](CDialog& d) { SetComboIndex(d, CKeySignaturePropertiesDlg::kType, 4); }},
        {"time", CTimeSignatureChunk::kTag, text(CTimeSignaturePropertiesDlg::kType, "3/4")},
        {"barline", CBarlineChunk::kTag, [](CDialog& d) { SetComboIndex(d, CBarlinePropertiesDlg::kPageLayout, 2); }, {},
         [this] {
             // On the first barline inside the first line (the staff's edge records hold barlines).
             CScoreEditor& editor = *m_view->GetEditor();
             m_view->RenderClient();
             CLayoutStaffEntry* entry = editor.GetPage(0)->GetLine(0)->GetStaffEntry(0);
             for (const int32_t index : entry->GetEdgeRecords()) {
                 const TChunkHitRect* rect = entry->GetChunkHitRect(index);
                 if (rect == nullptr || rect->chunk == nullptr || rect->chunk->GetTag() != CBarlineChunk::kTag ||
                     (rect->flags & CBarlineChunk::kRecordLineStart) != 0)
                     continue;
                 CScorePainter& painter = editor.GetPainter();
                 painter.SetCurrentStaff(entry);
                 const QPoint a = Client(painter.Scale(entry->GetXOrigin() + rect->left), painter.PitchToY(rect->bottom));
                 const QPoint b = Client(painter.Scale(entry->GetXOrigin() + rect->right), painter.PitchToY(rect->top));
                 return QRect(a, b).normalized().center();
             }
             return QPoint(-1, -1);
         }},
        {"chord", CGuitarChordChunk::kTag, [](CDialog& d) {
             // Root D, chosen as from the list: the dialog takes the library's D fingering.
             auto* roots = dynamic_cast<QComboBox*>(d.GetDlgItem(CGuchMainDlg::kIdcRoot));
             if (roots == nullptr) return;
             roots->setCurrentIndex(1);
             roots->activated(1);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto [symbol, point] = SymbolOnFirstPage(c.tag);
        if (c.at) point = c.at();
        ASSERT_TRUE(symbol != nullptr || c.at);
        const auto state = [&part, &c, symbol = symbol] {
            qvtest::TRecordBytes bytes = qvtest::PartRecords(part);
            const std::string values = c.spanner ? c.spanner(symbol) : std::string();
            bytes.insert(bytes.end(), values.begin(), values.end());
            return bytes;
        };
        ASSERT_NO_FATAL_FAILURE(CancelOkAndUndo(c.name, c.change, point, state));
    }
    // The staff's dialog from a double click on the lower staff's header (left of its start): two
    // measures a line.
    {
        SCOPED_TRACE("staff");
        CScoreEditor& editor = *m_view->GetEditor();
        m_view->RenderClient();
        const CLayoutStaffEntry* bass = editor.GetPage(0)->GetLine(0)->GetStaffEntry(1);
        CScorePainter& painter = editor.GetPainter();
        const int px = painter.Scale(bass->GetXOrigin()) - 6;
        QPoint header(-1, -1);
        for (int py = 0; py < 3000 && header.x() < 0; py += 2) {
            const TViewPoint point = TViewPoint::FromPixels(px, py, painter.GetZoom());
            if (!editor.IsOnStaffHeader(point)) continue;
            editor.TouchChunkAt(point, true, 0);
            if (editor.GetCurrentStaffEntry() == bass) header = Client(px, py);
        }
        ASSERT_TRUE(m_view->rect().contains(header));
        const auto measures = [](CDialog& d) {
            d.ClickDlgButton(CStaffPropDlg::kIdcSetMeasures);
            d.SetDlgItemText(CStaffPropDlg::kIdcMeasures, "2");
        };
        ASSERT_NO_FATAL_FAILURE(CancelOkAndUndo("staff", measures, header, [&part] { return qvtest::PartRecords(part); }));
    }
    // Three of the dialogs with their changed values, as the musician saw them before OK.
    for (const char* name : {"slur", "hairpin", "key"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(m_grabs.count(name), 1u);
        EXPECT_TRUE(qvtest::MatchesReference(
            m_grabs[name], std::string(qvtest::kSourceDir) + "/tests/app/references/properties-" + name + "-dialog.png",
            Rendered()));
    }
}

// A page that has them: on an empty score, three eighths under a tuplet, a note under a trill, a
// chord with an arpeggio, a metronome mark, a multi-measure rest, a first ending, crescendo words,
// a ritenuto and a tempo word, each in a measure of its own on the first lines. Each dialog opens from a double click; Cancel leaves the
// part's bytes and the history alone, OK with a changed value is one step, and Ctrl+Z gives the
// bytes back.
TEST_F(RealWindowProperties, SpannerTempoRestAndEndingDialogsOnAPageThatHasThemCloseWithCancelAndWithOk) {
    QV_REQUIRE_X_SERVER();
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Start());
    Frame().setGeometry(0, 0, 1280, 960);
    Frame().show();
    ASSERT_NE(m_app->OpenDocumentFile(Sample("symbols.enf")), nullptr);
    qvtest::ProcessFor(300);
    m_view = dynamic_cast<CQuavertine4View*>(Frame().GetActiveView());
    ASSERT_NE(m_view, nullptr);
    g_PaletteManager.SetEditModeBits(PM::EditModeMask, PM::EditSelect);
    CScoreEditor& editor = *m_view->GetEditor();
    CPart& part = *editor.GetCurrentPart();
    m_view->RenderClient();
    // The first staff's measures of the page's lines, each with the line's entry.
    std::vector<CMeasure*> measures;
    CLayoutPage* page = editor.GetPage(0);
    for (int32_t l = 0; l < page->GetLineCount() && measures.size() < 9; ++l) {
        CLayoutStaffEntry* line = page->GetLine(l)->GetStaffEntry(0);
        for (CMeasure* measure : line->GetMeasures()) measures.push_back(measure);
    }
    ASSERT_GE(measures.size(), 9u);

    CUndoTransaction& t = *editor.GetTransaction();
    SymbolEdits::TNoteValues eighth;
    eighth.duration = 5;
    t.Begin(1);
    for (const int32_t at : {0x0800, 0x2000, 0x3800}) SymbolEdits::InsertNote(t, *measures[0], at, eighth, {});
    CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(&t, measures[0], 0x0400, measures[0], 0x4800);
    SymbolEdits::TNoteValues half;
    half.duration = 3;
    SymbolEdits::InsertNote(t, *measures[1], 0x0800, half, {});
    CTrillChunkData* trill = CTrillChunkData::CreateTrill(&t, measures[1], 0x0400, measures[1], 0x7000);
    CStemChunk* chord = SymbolEdits::InsertNote(t, *measures[2], 0x0800, half, {});
    ASSERT_NE(chord, nullptr);
    CNoteChunk::InsertOnStem(&t, chord, 0x88006);
    CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&t, chord->GetVerticalEvent(), 0);
    ASSERT_NE(arpeggio, nullptr);
    arpeggio->SetPitchesUndoable(&t, 0x88006, 0x88004);
    CTempoMarkChunk* mark = CTempoMarkChunk::CreateTempoMark(&t, measures[3], 0x0800, static_cast<uint32_t>(part.GetScore()->GetIdCounter()->Next()));
    measures[4]->GetSystem()->SetMultiRest(&t, 8);
    CBarlineChunk* ending = measures[5]->GetSystem()->GetBarline(true);
    ending->SetEndingsUndoable(&t, 0b1);
    measures[5]->GetSystem()->GetBarline(false)->SetAltRepeatEndUndoable(&t, true);
    CCrescendoChunkData* words = CCrescendoChunkData::CreateCrescendo(&t, measures[6], 0x0800, measures[6], 0x7000, 1);
    CAccelerandoChunkData* ritenuto = CAccelerandoChunkData::CreateAccelerando(&t, measures[7], 0x0800, measures[7], 0x7000, 9);
    auto* word = static_cast<CTempoSymbolChunk*>(
        CSimpleMeasureChunk::CreateInMeasure(&t, measures[8], CTempoSymbolChunk::kTag, 5, 0x2000));
    ASSERT_NE(words, nullptr);
    ASSERT_NE(ritenuto, nullptr);
    ASSERT_NE(word, nullptr);
    // Just above the staff, where the band tools put them.
    words->ChangeBasePosition(&t, 0x8800E00);
    ritenuto->ChangeBasePosition(&t, 0x8800E00);
    t.Commit();
    ASSERT_NE(tuplet, nullptr);
    ASSERT_NE(trill, nullptr);
    ASSERT_NE(arpeggio, nullptr);
    ASSERT_NE(mark, nullptr);
    mark->SetTempo(4, 0, 96, true);
    History().Clear();
    part.UpdateLayout();
    editor.EnsureSynced();
    m_view->InvalidateAll(true);
    qvtest::ProcessFor(300);
    Shoot("symbols-page");

    // The client point at the fraction across the measure and the staff step.
    const auto inMeasure = [&](size_t m, double fraction, int32_t step) {
        const CMeasure* measure = measures[m];
        // The line holding the measure as laid out now.
        CLayoutStaffEntry* entry = nullptr;
        int32_t x = 0;
        CLayoutPage* now = editor.GetPage(0);
        for (int32_t l = 0; l < now->GetLineCount() && entry == nullptr; ++l) {
            CLayoutStaffEntry* first = now->GetLine(l)->GetStaffEntry(0);
            if (first->FindMeasureX(measure, x)) entry = first;
        }
        if (entry == nullptr) return QPoint(-1, -1);
        CScorePainter& painter = editor.GetPainter();
        painter.SetCurrentStaff(entry);
        const int32_t width = measure->GetSystem()->GetLaidOutWidth();
        return Client(painter.Scale(x + static_cast<int32_t>(width * fraction)), painter.StepToY(step));
    };
    const auto text = [](int id, const char* value) {
        return [id, value](CDialog& dialog) { dialog.SetDlgItemText(id, value); };
    };
    struct TCase {
        const char* name;
        std::function<QPoint()> point;
        std::function<void(CDialog&)> change;
        std::function<std::string()> values;  // what the part's records may not hold
    };
    const auto at = [this](uint32_t tag, double across = 0.5) {
        return [this, tag, across] { return SymbolOnFirstPage(tag, across).second; };
    };
    const TCase cases[] = {
        {"tuplet", at(0x7475707Eu /* tup~ */), text(CTupletPropertiesDlg::kDivision, "5"),
         [tuplet] { return tuplet->GetText() + "/" + std::to_string(tuplet->GetActualCount()); }},
        {"trill", at(0x7472697Eu /* tri~ */), text(CTrillPropDlg::kValue, "9"),
         [trill] { return std::to_string(trill->GetPermutationLevel()); }},
        {"arpeggio", at(CArpeggioChunk::kTag),
         [](CDialog& d) {
             if (auto* slider = dynamic_cast<QSlider*>(d.GetDlgItem(CArpeggioPropDlg::kSlider))) slider->setValue(4);
         },
         [arpeggio] { return std::to_string(arpeggio->GetSpread()); }},
        {"tempo", at(CTempoMarkChunk::kTag), text(CTempoDlg::kTempo, "132"),
         [mark] { return std::to_string(mark->GetBeatsPerMinute()); }},
        {"multirest", [&] { return inMeasure(4, 0.5, 0x88004); }, text(CPalCustomRestDlg::kCount, "12"),
         [&] { return std::to_string(measures[4]->GetSystem()->GetMultiRestCount()); }},
        {"ending", [&] { return inMeasure(5, 0.5, 0x88008 + 5); },
         [](CDialog& d) { d.CheckDlgButton(CAltEndRepDlg::kFirstCheck + 1, true); },
         [ending] { return std::to_string(ending->GetEndings()); }},
        {"crescendo-words", at(0x6372657Eu /* cre~ */, 0.1), text(CDynaChunkPropDlg::kSecondValue, "120"),
         [words] { return std::to_string(words->GetEndVelocity()); }},
        {"ritenuto", at(0x6163637Eu /* acc~ */, 0.1), text(CDynaChunkPropDlg::kSecondValue, "30"),
         [ritenuto] { return std::to_string(ritenuto->GetEndValue()); }},
        {"tempo-word", at(CTempoSymbolChunk::kTag), text(CDynaChunkPropDlg::kSecondValue, "88"),
         [word] { return std::to_string(word->GetTempo()); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_view->RenderClient();
        const QPoint point = c.point();
        ASSERT_TRUE(m_view->rect().contains(point));
        const auto state = [&part, &c] {
            qvtest::TRecordBytes bytes = qvtest::PartRecords(part);
            const std::string values = c.values();
            bytes.insert(bytes.end(), values.begin(), values.end());
            return bytes;
        };
        ASSERT_NO_FATAL_FAILURE(CancelOkAndUndo(c.name, c.change, point, state));
    }
    // Two of the dialogs with their changed values, as the musician saw them before OK.
    for (const char* name : {"tuplet", "ending"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(m_grabs.count(name), 1u);
        EXPECT_TRUE(qvtest::MatchesReference(
            m_grabs[name], std::string(qvtest::kSourceDir) + "/tests/app/references/properties-" + name + "-dialog.png",
            Rendered()));
    }
}

}  // namespace
