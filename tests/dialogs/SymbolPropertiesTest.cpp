// The property dialogs of the symbols a musician corrects most: each opens on its symbol with its
// values, OK applies them as one undo step that undo takes back, Cancel changes nothing, and values
// out of range are refused in the dialog.
#include "dialogs/DynaChunkPropDlg.h"
#include "dialogs/NotePropertiesDlg.h"
#include "dialogs/SignaturePropertyDlgs.h"
#include "dialogs/SpannerPropertyDlgs.h"
#include "dialogs/SymbolProperties.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "platform/qt/WinApp.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

// A score of one staff and two columns in 4/4 with a key of two sharps, an f, an Allegro and a
// quarter-note chord and a rest; the program's internal settings the dialogs use.
class SymbolProperties : public testing::Test {
protected:
    // Puts every symbol into the score within one transaction and keeps a pointer to each, then
    // clears the history, so that a test counts its own undo steps from 0.
    void SetUp() override {
        EnsureQtApplication();
        m_settings.CreateInternalSettings(false);
        // All 16 levels start at 70, so a default of 70 seen in a dialog comes from these settings
        // and can be told from the factory value.
        for (int level = 0; level < 16; ++level) m_settings.AddInt(kSettingVolumeBase + level, false, 70);
        // Runs from 30 for kind 1 to 240 for kind 8. Each kind has its own number, so a default
        // taken from the wrong kind would show.
        for (int kind = 1; kind <= 8; ++kind) m_settings.AddInt(kSettingKindTempoBase + kind, false, 30 * kind);
        m_settings.AddInt(kSettingATempo, false, 0);
        for (const int id : {kSettingStaccatoPercent, kSettingTenutoPercent, kSettingAccentPercent, kSettingFermataTempo})
            m_settings.AddInt(id, false, 40);

        CUndoTransaction& t = T();
        t.Begin(1);
        m_time = m_score.Column(0)->SetTimeSignature(&t, 4, 4);
        m_key = CKeySignatureChunk::InsertKeySignature(&t, NewId(), m_score.Measure(0, 0));
        m_key->ChangeUndoable(&t, 2, CKeySignatureChunk::kSharps, 1);
        m_mark = CDynaSymbolChunk::CreateDynamics(&t, m_score.Measure(0, 0), 8, 0);
        m_word = static_cast<CTempoSymbolChunk*>(
            CSimpleMeasureChunk::CreateInMeasure(&t, m_score.Measure(1, 0), CTempoSymbolChunk::kTag, 5, 0));
        // The measure takes ownership through the unique_ptr on the next line; the raw pointer
        // stays in use for the chord and the arpeggio below.
        auto* event = new CVerticalEventChunk(NewId());
        m_score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
        m_stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&t, event, 0, 4));
        m_note = CNoteChunk::InsertOnStem(&t, m_stem, 0x88000);
        // The tenuto gives the chord an articulation, which the tests of the note dialog's tabs
        // rely on.
        m_stem->SetMarkUndoable(&t, CArticulationSet::kMarkTenuto, false);
        auto* later = new CVerticalEventChunk(NewId());
        later->SetPosition(16384);
        m_score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(later));
        m_rest = CRestChunk::InsertInVoice(&t, later, 0, 4);
        m_arpeggio = CArpeggioChunk::InsertArpeggio(&t, event, 0);
        CMeasure* first = m_score.Measure(0, 0);
        CMeasure* second = m_score.Measure(1, 0);
        // The spanners below run from the first measure into the second, except the tuplet, which
        // stays in the first. The last argument chooses the kind: 1 is a rising hairpin, 2 the
        // decrescendo words, 9 a ritenuto.
        m_hairpin = CHairpinChunkData::CreateHairpin(&t, first, 0x0800, second, 0x7000, 1);
        m_slur = CSlurChunkData::CreateSlur(&t, first, 0x0800, second, 0x7000);
        m_words = CCrescendoChunkData::CreateCrescendo(&t, first, 0x0800, second, 0x7000, 2);
        m_ritenuto = CAccelerandoChunkData::CreateAccelerando(&t, first, 0x0800, second, 0x7000, 9);
        m_trill = CTrillChunkData::CreateTrill(&t, first, 0x0800, second, 0x7000);
        m_tuplet = CTupletChunkData::CreateTuplet(&t, first, 0x0800, first, 0x7000);
        t.Commit();
        m_barline = m_score.Column(1)->GetBarline(true);
        // Drops the step that built the score; without this CountUndoable would start at 1.
        m_history.Clear();
    }
    // The hook belongs to the dialog class and not to one dialog, so it would go on to play the
    // dialogs of the next test.
    void TearDown() override { CDialog::SetModalHook({}); }

    // Chunks made here with new need an id of their own, taken from the document's counter so that
    // it does not meet one already given out.
    uint32_t NewId() { return static_cast<uint32_t>(m_score.doc.GetIdCounter().Next()); }
    CUndoTransaction& T() { return m_score.Transaction(); }

    // Every dialog run next is played by the action, once it shows.
    void Answer(std::function<void(CDialog&)> action) {
        // Returning false lets the dialog run its own modal loop, and the timer of 0 ms fires once
        // that loop handles events. The action therefore works on an open dialog and has to end
        // it: with neither OK nor Cancel taking effect, the loop would wait for good.
        CDialog::SetModalHook([action](CDialog& dialog, int&) {
            QTimer::singleShot(0, [&dialog, action]() { action(dialog); });
            return false;
        });
    }

    // One staff and two columns. It has to stand before m_history, which is bound to the history
    // inside this document.
    qvtest::TColumnScore m_score{1, 2};
    CUndoHistory& m_history = m_score.doc.GetHistory();
    IPropertiesOwner m_settings;
    // This pointer and those below refer to symbols in the score; the fixture does not own them
    // and deletes none.
    CTimeSignatureChunk* m_time = nullptr;
    CKeySignatureChunk* m_key = nullptr;
    CDynaSymbolChunk* m_mark = nullptr;
    CTempoSymbolChunk* m_word = nullptr;
    CStemChunk* m_stem = nullptr;
    CNoteChunk* m_note = nullptr;
    CDurationChunk* m_rest = nullptr;
    CBarlineChunk* m_barline = nullptr;
    CArpeggioChunk* m_arpeggio = nullptr;
    CHairpinChunkData* m_hairpin = nullptr;
    CSlurChunkData* m_slur = nullptr;
    CCrescendoChunkData* m_words = nullptr;
    CAccelerandoChunkData* m_ritenuto = nullptr;
    CTrillChunkData* m_trill = nullptr;
    CTupletChunkData* m_tuplet = nullptr;
};

// An end of the spanner in a measure of the staff: what a click on it touches.
CChunk* SegmentOf(CLongChunkData* data, CStaff* staff) {
    // Goes through the measures in order and returns the first end that belongs to the spanner, or
    // null when the staff has none. The dialogs are opened on such an end, while values are read
    // from the spanner's shared data.
    for (CMeasure* measure : staff->GetMeasures()) {
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            auto* end = dynamic_cast<CLongChunkEnd*>(chunk);
            if (end != nullptr && end->GetData() == data) return end;
        }
    }
    return nullptr;
}

TEST_F(SymbolProperties, EachDialogShowsItsSymbolAndAppliesOnOkAsOneUndoStepAndNothingOnCancel) {
    ASSERT_NE(m_barline, nullptr);
    ASSERT_NE(m_rest, nullptr);
    // state reads the symbol itself, so it tells whether a value was stored. change first notes
    // what the dialog shows and then edits it; shown is the text expected there.
    struct TCase {
        const char* name;
        CChunk* symbol;
        std::function<std::string()> state;
        std::function<void(CDialog&)> change;
        std::string shown;  // what the dialog showed when it opened
    };
    // Declared ahead of the helpers, which hold a reference to it and fill it while a dialog is
    // open.
    std::string shown;
    // Makes a change for a combo box: the returned function keeps copies of the id and index and
    // notes the item that was chosen before it picks the new one.
    const auto combo = [&shown](int id, int index) {
        return [&shown, id, index](CDialog& dialog) {
            shown = std::to_string(GetComboIndex(dialog, id));
            SetComboIndex(dialog, id, index);
        };
    };
    // The same for a typed value. Some of these fields are combo boxes with an edit line and
    // others plain edits, so the combo box is tried first.
    const auto edit = [&shown](int id, const char* text) {
        return [&shown, id, text](CDialog& dialog) {
            shown = dialog.GetDlgItemText(id);
            if (auto* box = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id))) box->setEditText(QString::fromLatin1(text));
            else dialog.SetDlgItemText(id, text);
        };
    };
    // The expected texts are worked out here, before a dialog has run. For the key, item 7 has no
    // accidentals, sharps count up and flats down: two sharps are item 9, and the new item 4 is
    // three flats. For the note, item 3 is the quarter of code 4 and the new item 4 the eighth of
    // code 5.
    const TCase cases[] = {
        {"key", m_key, [this] { return std::to_string(m_key->GetCount()) + "/" + std::to_string(m_key->GetKind()); },
         combo(CKeySignaturePropertiesDlg::kType, 4), "9"},
        {"time", m_time,
         [this] { return std::to_string(m_time->GetNumerator()) + "/" + std::to_string(m_time->GetBeatValue()); },
         edit(CTimeSignaturePropertiesDlg::kType, "6/8"), "4/4"},
        {"barline", m_barline, [this] { return std::to_string(m_barline->GetPageLayout()); },
         combo(CBarlinePropertiesDlg::kPageLayout, 2), "0"},
        {"dynamic", m_mark, [this] { return std::to_string(m_mark->GetVolume()); },
         edit(CDynaChunkPropDlg::kSecondValue, "111"), std::to_string(m_mark->GetVolume())},
        {"tempo", m_word, [this] { return std::to_string(m_word->GetTempo()); },
         edit(CDynaChunkPropDlg::kSecondValue, "88"), std::to_string(m_word->GetTempo())},
        {"note", m_note, [this] { return std::to_string(m_stem->GetDurationCode()) + "." + std::to_string(m_stem->GetDots()); },
         combo(CStemPropDlg::kDuration, 4), "3"},
        {"rest", m_rest, [this] { return std::to_string(m_rest->GetDots()); }, combo(CStemPropDlg::kDots, 2), "0"},
        {"arpeggio", m_arpeggio, [this] { return std::to_string(m_arpeggio->GetSpread()); },
         [&shown](CDialog& dialog) {
             // The slider shows a position from 0 to 4 and not the spread itself; position 4 is a
             // spread of 128.
             auto* slider = dynamic_cast<QSlider*>(dialog.GetDlgItem(CArpeggioPropDlg::kSlider));
             shown = std::to_string(slider->value());
             slider->setValue(4);
         },
         std::to_string(CArpeggioPropDlg::PositionOfStyle(m_arpeggio->GetSpread()))},
        {"hairpin", SegmentOf(m_hairpin, m_score.Staff(0)), [this] { return std::to_string(m_hairpin->GetEndVelocity()); },
         edit(CDynaChunkPropDlg::kSecondValue, "120"), std::to_string(m_hairpin->GetEndVelocity())},
        {"slur", SegmentOf(m_slur, m_score.Staff(0)), [this] { return std::to_string(m_slur->GetExtendPercent()); },
         edit(CDynaChunkPropDlg::kSecondValue, "40"), std::to_string(m_slur->GetExtendPercent())},
        {"decrescendo words", SegmentOf(m_words, m_score.Staff(0)),
         [this] { return std::to_string(m_words->GetEndVelocity()); }, edit(CDynaChunkPropDlg::kSecondValue, "20"),
         std::to_string(m_words->GetEndVelocity())},
        {"ritenuto", SegmentOf(m_ritenuto, m_score.Staff(0)), [this] { return std::to_string(m_ritenuto->GetEndValue()); },
         edit(CDynaChunkPropDlg::kSecondValue, "30"), std::to_string(m_ritenuto->GetEndValue())},
        {"trill", SegmentOf(m_trill, m_score.Staff(0)), [this] { return std::to_string(m_trill->GetPermutationLevel()); },
         edit(CTrillPropDlg::kValue, "9"), std::to_string(m_trill->GetPermutationLevel())},
        {"tuplet", SegmentOf(m_tuplet, m_score.Staff(0)), [this] { return m_tuplet->GetText(); },
         edit(CTupletPropertiesDlg::kDivision, "5"), std::to_string(m_tuplet->GetActualCount())},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SegmentOf gives null for a spanner without an end on the staff, which has to stop the
        // test before the dialog is asked for.
        ASSERT_NE(c.symbol, nullptr);
        const std::string before = c.state();
        // Cancel: the dialog showed the symbol's value; nothing is stored.
        Answer([&](CDialog& dialog) {
            // The same change is made here as before OK, so an unchanged symbol shows that Cancel
            // threw a real edit away.
            c.change(dialog);
            dialog.ClickDlgButton(IDCANCEL);
        });
        // Returns only after the dialog has closed, so the locals that the action refers to are
        // still there while it runs.
        TSymbolPropertiesResult result = EditSymbolProperties(&T(), c.symbol, &m_settings);
        EXPECT_TRUE(result.opened);
        EXPECT_FALSE(result.changed);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(c.state(), before);
        EXPECT_EQ(m_history.CountUndoable(), 0);
        // OK: one step, undone to the value before.
        Answer([&](CDialog& dialog) {
            // The dialog is opened anew and the change made again, since the cancelled one left
            // nothing behind.
            c.change(dialog);
            dialog.ClickDlgButton(IDOK);
        });
        result = EditSymbolProperties(&T(), c.symbol, &m_settings);
        EXPECT_TRUE(result.changed);
        // Read back from the symbol and not compared with the typed text, because state may show
        // it in another form, as the key's item 4 becomes a count and a kind.
        const std::string after = c.state();
        EXPECT_NE(after, before);
        EXPECT_EQ(m_history.CountUndoable(), 1);
        ASSERT_TRUE(m_history.Undo());
        EXPECT_EQ(c.state(), before);
        // Redo has to bring back the same value, which shows that the step holds both the old and
        // the new state.
        ASSERT_TRUE(m_history.Redo());
        EXPECT_EQ(c.state(), after);
        // Leaves the symbol as the case found it, since all cases share one score.
        ASSERT_TRUE(m_history.Undo());
        // Also drops the step that could still be redone, so the next case starts with an empty
        // history.
        m_history.Clear();
    }
    // After all cases the key is still the two sharps of SetUp.
    EXPECT_EQ(m_key->GetCount(), 2);
}

TEST_F(SymbolProperties, ValuesOutOfRangeAreRefusedInTheDialog) {
    // A time signature that is none, and a velocity beyond the range, keep the dialog open.
    struct TCase {
        // Each text is typed into the field id of the symbol's dialog. The table holds signatures
        // that do not exist, velocities on either side of the range, a word where a number
        // belongs, and a tenuto above its limit.
        const char* name;
        CChunk* symbol;
        int id;
        const char* typed;
    } cases[] = {{"time 3/5", m_time, CTimeSignaturePropertiesDlg::kType, "3/5"},
                 {"time 0/4", m_time, CTimeSignaturePropertiesDlg::kType, "0/4"},
                 {"velocity 128", m_mark, CDynaChunkPropDlg::kSecondValue, "128"},
                 {"velocity 9", m_mark, CDynaChunkPropDlg::kSecondValue, "9"},
                 {"tempo text", m_word, CDynaChunkPropDlg::kSecondValue, "fast"},
                 {"tenuto 151", m_note, CStemPropDlg::kValue, "151"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as false, so a dialog that never opened fails the check as well.
        bool stayed = false;
        Answer([&](CDialog& dialog) {
            if (auto* box = dynamic_cast<QComboBox*>(dialog.GetDlgItem(c.id))) box->setEditText(QString::fromLatin1(c.typed));
            else dialog.SetDlgItemText(c.id, c.typed);
            dialog.ClickDlgButton(IDOK);
            // Read between the two buttons: a window still visible after OK is the refusal being
            // tested.
            stayed = dialog.GetWindow() != nullptr && dialog.GetWindow()->isVisible();
            // Ends the dialog that OK left open; without it EditSymbolProperties would not return.
            dialog.ClickDlgButton(IDCANCEL);
        });
        const TSymbolPropertiesResult result = EditSymbolProperties(&T(), c.symbol, &m_settings);
        EXPECT_TRUE(stayed);
        EXPECT_FALSE(result.changed);
        EXPECT_EQ(m_history.CountUndoable(), 0);
    }
    // Nor do the apply functions store what the dialog would refuse.
    EXPECT_FALSE(ApplyKeySignatureProperties(&T(), *m_key, 15, false));
    // Called without a dialog, with the same 3/5 that the dialog refused above.
    EXPECT_FALSE(ApplyTimeSignatureProperties(&T(), *m_time, 3, 5, false));
    EXPECT_EQ(m_history.CountUndoable(), 0);
}

// A tuplet's numbers below 1 are stored as 1, and beyond the spin range as its top.
TEST_F(SymbolProperties, TupletNumbersAreKeptWithinTheirRange) {
    // Unlike the values of the test before, these do not keep the dialog open: OK closes it and
    // the nearest allowed number is stored. "-3" becomes 1 and "150" becomes 100, while the other
    // number of the pair stays as typed.
    const struct {
        const char* division;
        const char* value;
        int storedDivision;
        int storedValue;
    } cases[] = {{"0", "2", 1, 2}, {"5", "0", 5, 1}, {"-3", "4", 1, 4}, {"150", "4", 100, 4}};
    // Nothing is undone between the cases, so each starts from the numbers the last one stored.
    // Neighbouring cases store different pairs (1:2, 5:1, 1:4, 100:4), so every OK is a change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.division + std::string(":") + c.value);
        Answer([&](CDialog& dialog) {
            dialog.SetDlgItemText(CTupletPropertiesDlg::kDivision, c.division);
            dialog.SetDlgItemText(CTupletPropertiesDlg::kValue, c.value);
            dialog.ClickDlgButton(IDOK);
        });
        const TSymbolPropertiesResult result = EditSymbolProperties(&T(), SegmentOf(m_tuplet, m_score.Staff(0)), &m_settings);
        EXPECT_TRUE(result.changed);
        EXPECT_EQ(m_tuplet->GetActualCount(), c.storedDivision);
        EXPECT_EQ(m_tuplet->GetNormalCount(), c.storedValue);
    }
}

// Split Systems on a laid-out line of four columns: offered on a barline inside the line, where
// OK ends the line there as one step (Cancel changes nothing), and not on the barline that ends
// the line.
TEST(BarlineSplit, SplitSystemsEndsTheLineAtTheBarline) {
    EnsureQtApplication();
    qvtest::TColumnScore score{1, 4};
    CPageLayoutServices services;
    // The score keeps using these services for its layout. They are declared after the score and
    // so destroyed before it, which is why the last line of the test detaches them.
    score.doc.GetScore()->AttachLayout(&services);
    CPageFormat format;
    // With margins of 1000 on each side 12000 is left for a line, and four columns of 2000 need
    // 8000, so all four fit on one line until it is split. The great height keeps the lines on one
    // page.
    format.width = 14000;
    format.height = 1000000;
    format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
    CPageTemplates templates;
    templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
    score.part->SetPageTemplates(templates);
    // The widths are given before UpdateLayout, which breaks the columns into lines.
    for (int c = 0; c < 4; ++c) score.Column(c)->SetWidth(2000);
    score.part->UpdateLayout();
    // Lists the number of columns in each line, page after page: {4} is one full line and {2, 2}
    // the same columns split in the middle. A part without pages gives an empty list.
    const auto lines = [&score]() {
        std::vector<int32_t> columns;
        const CPartPages* pages = CPartPages::Of(score.part);
        for (int32_t p = 0; pages != nullptr && p < pages->GetPageCount(); ++p) {
            for (int32_t l = 0; l < pages->GetPage(p)->GetLineCount(); ++l)
                columns.push_back(pages->GetPage(p)->GetLine(l)->GetColumnCount());
        }
        return columns;
    };
    // The starting point has to be a single line, or the later counts would say nothing about the
    // split.
    ASSERT_EQ(lines(), std::vector<int32_t>{4});
    IPropertiesOwner settings;
    CUndoHistory& history = score.doc.GetHistory();
    // Opens the barline's dialog, reports through offered whether the split is enabled, checks it
    // only in that case, and ends with the given button.
    const auto run = [&](CBarlineChunk* barline, int button, bool& offered) {
        CDialog::SetModalHook([&offered, button](CDialog& dialog, int&) {
            QTimer::singleShot(0, [&dialog, &offered, button]() {
                offered = dialog.IsDlgItemEnabled(CBarlinePropertiesDlg::kSplit);
                if (offered) dialog.CheckDlgButton(CBarlinePropertiesDlg::kSplit, true);
                dialog.ClickDlgButton(button);
            });
            // False lets the dialog run; the timer set above plays it from inside its own loop.
            return false;
        });
        EditSymbolProperties(&score.Transaction(), barline, &settings);
        // The hook refers to the caller's offered, so it is not left in place after the run.
        CDialog::SetModalHook({});
    };
    bool offered = false;
    // Column 3 is the last of the line, so its barline already ends it. OK is used here on
    // purpose: even then the line stays whole.
    run(score.Column(3)->GetBarline(false), IDOK, offered);
    EXPECT_FALSE(offered);
    EXPECT_EQ(lines(), std::vector<int32_t>{4});
    // The barline after the second of the four columns, so a split leaves two columns on each
    // side.
    CBarlineChunk* inside = score.Column(1)->GetBarline(false);
    run(inside, IDCANCEL, offered);
    EXPECT_TRUE(offered);
    EXPECT_EQ(lines(), std::vector<int32_t>{4});
    // Cancel came after the split was checked, and still no step was recorded.
    EXPECT_FALSE(history.CanUndo());
    run(inside, IDOK, offered);
    EXPECT_EQ(lines(), (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(history.CountUndoable(), 1);
    ASSERT_TRUE(history.Undo());
    // The undo is followed by a layout run before the lines are counted again.
    score.part->UpdateLayout();
    EXPECT_EQ(lines(), std::vector<int32_t>{4});
    score.doc.GetScore()->AttachLayout(nullptr);
}

TEST(TimeSignatureText, TypedSignaturesAreReadOrRefused) {
    // The two numbers are what Parse gives back. A beat value of 0 marks the signs: "C" is 4 and
    // "C|" is 2. Blanks around the text, small letters and a minus sign are accepted, and a single
    // number is read as that many eighths.
    const struct {
        const char* typed;
        bool read;
        int numerator;
        int beatValue;
    } cases[] = {{"6/8", true, 6, 8},  {" c ", true, 4, 0},   {"C|", true, 2, 0},    {"-3/4", true, 3, 4},
                 {"8", true, 8, 8},    {"3/5", false, 0, 0},  {"/4", false, 0, 0},   {"0/4", false, 0, 0},
                 {"x", false, 0, 0},   {"4/256", false, 0, 0}, {"100/4", false, 0, 0}, {"12/8", true, 12, 8}};
    for (const auto& c : cases) {
        // Set to 0 for each case; the refused texts are expected to end with both numbers at 0.
        int numerator = 0;
        int beatValue = 0;
        EXPECT_EQ(CTimeSignaturePropertiesDlg::Parse(c.typed, numerator, beatValue), c.read) << c.typed;
        EXPECT_EQ(numerator, c.numerator) << c.typed;
        EXPECT_EQ(beatValue, c.beatValue) << c.typed;
    }
    // The way back: a beat value of 0 is written as a sign again, chosen by the numerator.
    EXPECT_EQ(CTimeSignaturePropertiesDlg::Format(2, 0), "C|");
    EXPECT_EQ(CTimeSignaturePropertiesDlg::Format(4, 0), "C");
    // The list has 7 for no accidentals in its middle: three sharps are 7 + 3 = 10, three flats 7
    // - 3 = 4.
    EXPECT_EQ(CKeySignaturePropertiesDlg::IndexOfKey(3, CKeySignatureChunk::kSharps), 10);
    EXPECT_EQ(CKeySignaturePropertiesDlg::IndexOfKey(3, CKeySignatureChunk::kFlats), 4);
}

TEST_F(SymbolProperties, TheNoteDialogShowsTheArticulationTabsOfItsSymbol) {
    // The chord carries a tenuto: its tab comes first among those shown; a rest shows only the
    // fermata, disabled while it has none.
    m_stem->SetParam(CStemChunk::kParamTenutoPercent, 30);
    CStemPropDlg note(&m_settings);
    // SetSymbol takes the stem along with the clicked note, since the length and articulations
    // belong to the stem and the notehead to the note. It comes before Create.
    ASSERT_TRUE(note.SetSymbol(m_stem, m_note));
    ASSERT_TRUE(note.Create(false));
    ASSERT_EQ(note.GetTabCount(), 4);
    EXPECT_EQ(note.GetTab(note.GetCurrentTab()).kind, CStemPropDlg::kTenuto);
    // The field shows the length as a percentage of the whole: the stored 30 percent of
    // lengthening reads 130.
    EXPECT_EQ(note.GetDlgItemText(CStemPropDlg::kValue), "130");
    EXPECT_EQ(note.GetDlgItemText(CStemPropDlg::kDescription), "Lengthen note duration of associated note.");
    EXPECT_TRUE(note.GetDlgItem(CStemPropDlg::kNotehead)->isVisibleTo(note.GetWindow()));
    note.SetDlgItemText(CStemPropDlg::kValue, "140");
    note.CheckDlgButton(CStemPropDlg::kDontUse, true);
    note.ClickDlgButton(IDOK);
    // The typed 140 is stored as 40 beyond the full length, and "don't use" adds 128, which makes
    // 168. The tenuto stands at index 1 of the four tabs although it is the one opened.
    EXPECT_EQ(CStemPropDlg::StoredOfTab(note.GetTab(1)), 40 + 128);
    // OK only collects the values in the dialog; this call writes them to the stem.
    ASSERT_TRUE(ApplyNoteProperties(&T(), note, &m_settings));
    EXPECT_EQ(m_stem->GetArticulations().GetByte(CArticulationSet::kTenutoPercent), 40 + 128);

    CStemPropDlg rest(&m_settings);
    // A rest has no note to pass, and so the notehead choice is not shown for it.
    ASSERT_TRUE(rest.SetSymbol(m_rest, nullptr));
    ASSERT_TRUE(rest.Create(false));
    ASSERT_EQ(rest.GetTabCount(), 1);
    EXPECT_EQ(rest.GetTab(0).kind, CStemPropDlg::kFermata);
    EXPECT_FALSE(rest.IsDlgItemEnabled(CStemPropDlg::kSlider));
    EXPECT_FALSE(rest.GetDlgItem(CStemPropDlg::kNotehead)->isVisibleTo(rest.GetWindow()));

    // A whole note keeps its notehead.
    m_stem->SetDurationCode(2);
    // The dialog is given the note but drops it: with m_note null, the notehead part has nothing
    // to work on. Code 2 is the whole note; 3 is the half and 4 the quarter.
    CStemPropDlg whole(&m_settings);
    ASSERT_TRUE(whole.SetSymbol(m_stem, m_note));
    EXPECT_EQ(whole.m_note, nullptr);
}

TEST_F(SymbolProperties, TheDefaultsButtonsOfTheVolumeDialogUseTheLevelsSettings) {
    // An fp (level 15): Reset Defaults then Back to default shows the factory 80; future files stores
    // the chosen velocity under the level.
    m_mark->SetKind(15);
    CDynaChunkPropDlg dialog;
    // Fills the dialog from the mark and the settings. The 70 found next is the level's setting
    // made in SetUp.
    SetupDynamicMarkDialog(dialog, *m_mark, &m_settings);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.m_backSecond, 70);
    dialog.ClickDlgButton(CDynaChunkPropDlg::kResetDefaults);
    // Reset Defaults only changes the value to go back to; this button brings it into the field.
    dialog.ClickDlgButton(CDynaChunkPropDlg::kBackToDefault);
    EXPECT_EQ(dialog.GetDlgItemText(CDynaChunkPropDlg::kSecondValue), "80");
    dialog.CheckDlgButton(CDynaChunkPropDlg::kFuture, true);
    dialog.ClickDlgButton(IDOK);
    ASSERT_TRUE(ApplyDynamicMarkProperties(&T(), *m_mark, dialog, &m_settings));
    // The setting of level 15 is found at the base plus 15. It held 70 before, so the 80 shows
    // that the default was stored.
    EXPECT_EQ(m_settings.GetInternalInt(kSettingVolumeBase + 15), 80);
    EXPECT_EQ(m_mark->GetVolume(), 80);
}

TEST_F(SymbolProperties, ATempoWordWithNoneFollowsTheScoresTempo) {
    CDynaChunkPropDlg dialog;
    SetupTempoWordDialog(dialog, *m_word, m_score.doc.GetScore(), &m_settings);
    ASSERT_TRUE(dialog.Create(false));
    // None and future files are checked together, so OK has to bring the 0 to the word and to the
    // stored default of its kind.
    dialog.CheckDlgButton(CDynaChunkPropDlg::kNone, true);
    dialog.CheckDlgButton(CDynaChunkPropDlg::kFuture, true);
    dialog.ClickDlgButton(IDOK);
    ASSERT_TRUE(ApplyTempoWordProperties(&T(), *m_word, dialog, &m_settings));
    // A tempo of 0 stands for a word without a tempo of its own.
    EXPECT_EQ(m_word->GetTempo(), 0);
    EXPECT_EQ(GetTempoWordDefault(&m_settings, m_word->GetKind()), 0);
    // Opened again: the score's quarter tempo with None checked.
    CDynaChunkPropDlg again;
    // Only the members are filled and no window is made, so they are read directly. The stored 0
    // is not shown as a number.
    SetupTempoWordDialog(again, *m_word, m_score.doc.GetScore(), &m_settings);
    EXPECT_TRUE(again.m_none);
    EXPECT_EQ(again.m_second, m_score.doc.GetScore()->GetQuarterTempo());
}

TEST_F(SymbolProperties, RangeDialogsKeepTheirOrderAndDefaults) {
    // Dragging the second slider of a rising hairpin below the first pulls the first down.
    CDynaChunkPropDlg rising;
    // The fixture's hairpin is a rising one, so its first value must not be above its second.
    SetupHairpinDialog(rising, *m_hairpin, &m_settings);
    ASSERT_TRUE(rising.Create(false));
    rising.MoveSlider(CDynaChunkPropDlg::kFirstSlider, 60);
    // The first slider stands at 60 when the second goes to 40. The slider being moved wins and
    // the other follows, so both end at 40.
    rising.MoveSlider(CDynaChunkPropDlg::kSecondSlider, 40);
    EXPECT_EQ(rising.GetDlgItemText(CDynaChunkPropDlg::kFirstValue), "40");
    EXPECT_EQ(rising.GetDlgItemText(CDynaChunkPropDlg::kSecondValue), "40");

    // Defaults stored from a decrescendo hairpin of 110 to 40 are 40 to 110 for the next crescendo.
    m_settings.AddInt(kSettingSoftVelocity, false, 50);
    // The two defaults are kept as soft and loud and not as start and end, so one pair serves both
    // directions.
    m_settings.AddInt(kSettingLoudVelocity, false, 105);
    T().Begin(1);
    // The last argument 2 makes a falling hairpin, which starts at the loud default and ends at
    // the soft one.
    CHairpinChunkData* decrescendo =
        CHairpinChunkData::CreateHairpin(&T(), m_score.Measure(1, 0), 0x0800, m_score.Measure(1, 0), 0x7000, 2);
    T().Commit();
    ASSERT_NE(decrescendo, nullptr);
    CDynaChunkPropDlg falling;
    SetupHairpinDialog(falling, *decrescendo, &m_settings);
    // The first value of a falling hairpin goes back to the loud default, 105.
    EXPECT_EQ(falling.m_backFirst, 105);
    // The values are put straight into the members, as OK would leave them, so no window is needed
    // for this part.
    falling.m_first = 110;
    falling.m_second = 40;
    falling.m_future = true;
    ASSERT_TRUE(ApplyHairpinProperties(&T(), *decrescendo, falling, &m_settings));
    EXPECT_EQ(decrescendo->GetEndVelocity(), 40);
    CDynaChunkPropDlg next;
    SetupHairpinDialog(next, *m_hairpin, &m_settings);
    // The rising hairpin reads the pair the other way round: it starts at the soft 40 and ends at
    // the loud 110.
    EXPECT_EQ(next.m_backFirst, 40);
    EXPECT_EQ(next.m_backSecond, 110);

    // A slur with None stores its default with bit 7 and switches its extension off.
    m_settings.AddInt(kSettingSlurExtend, false, 25);
    CDynaChunkPropDlg slur;
    SetupSlurDialog(slur, *m_slur, &m_settings);
    ASSERT_TRUE(slur.Create(false));
    // None has to be off at first, because the next line is a click that turns it over.
    ASSERT_FALSE(slur.IsDlgButtonChecked(CDynaChunkPropDlg::kNone));
    slur.ClickDlgButton(CDynaChunkPropDlg::kNone);
    EXPECT_FALSE(slur.IsDlgItemEnabled(CDynaChunkPropDlg::kSecondSlider));
    slur.CheckDlgButton(CDynaChunkPropDlg::kFuture, true);
    slur.ClickDlgButton(IDOK);
    ASSERT_TRUE(ApplySlurProperties(&T(), *m_slur, slur, &m_settings));
    EXPECT_TRUE(m_slur->IsExtendOff());
    // The percentage stays in the lower bits below the None bit, so it is not lost: 25 would be
    // stored as 153.
    EXPECT_EQ(m_settings.GetInternalInt(kSettingSlurExtend), m_slur->GetExtendPercent() | 0x80);
}

TEST(SpannerDialogs, ArpeggioPositionsTrillExamplesAndTupletTexts) {
    EnsureQtApplication();
    // The positions are 32 apart. 50 is none of the steps and goes to the nearer one, 64, which is
    // position 2.
    const struct {
        int style;
        int position;
    } styles[] = {{0, 0}, {32, 1}, {64, 2}, {50, 2}, {96, 3}, {128, 4}};
    for (const auto& c : styles) EXPECT_EQ(CArpeggioPropDlg::PositionOfStyle(c.style), c.position) << c.style;
    // Level 5: whole 20, half 10, quarter 2 * 3, eighth 2 * 2, 16th 2 * 1.
    const int subnotes[] = {20, 10, 6, 4, 2};
    // Index 0 is the whole note, and each further index halves the length of the note that carries
    // the trill.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(CTrillPropDlg::Subnotes(5, i), subnotes[i]) << i;
}

TEST_F(SymbolProperties, ATupletKeepsItsTextAndReachesTheTupletsItNames) {
    // Text "3": "Value Number" checked; written back unchanged as "3".
    m_tuplet->SetDataUndoable(nullptr, 3, 2, "3");
    CTupletPropertiesDlg same;
    same.SetFromTuplet(*m_tuplet);
    // The window is made after the tuplet's values are in, so the check box can be read as a user
    // would find it.
    ASSERT_TRUE(same.Create(false));
    EXPECT_TRUE(same.IsDlgButtonChecked(CTupletPropertiesDlg::kHideValue));
    same.ClickDlgButton(IDOK);
    // Succeeds although the values are the same as before; the history then shows that no step was
    // made for it.
    ASSERT_TRUE(ApplyTupletProperties(&T(), *m_tuplet, same));
    EXPECT_EQ(m_tuplet->GetText(), "3");
    EXPECT_EQ(m_history.CountUndoable(), 0);
    // "All symbols" gives every tuplet of the same numbers the new ones, as one step.
    CTupletChunkData* other = CTupletChunkData::CreateTuplet(nullptr, m_score.Measure(1, 0), 0x0800, m_score.Measure(1, 0), 0x7000);
    ASSERT_NE(other, nullptr);
    // The second tuplet gets the numbers and text of the first, so that it counts as one of the
    // same kind. The null transaction keeps this out of the history.
    other->SetDataUndoable(nullptr, 3, 2, "3");
    CTupletPropertiesDlg all;
    all.SetFromTuplet(*m_tuplet);
    // Old and new numbers differ, so the other tuplet has to be found by the 3:2 both had before
    // the change and not by the new 5:4.
    all.m_division = 5;
    all.m_value = 4;
    // With the second number shown as well, the text becomes "5:4" instead of "5".
    all.m_hideValue = false;
    // Scope 1 is "All symbols".
    all.m_numberScope = 1;
    ASSERT_TRUE(ApplyTupletProperties(&T(), *m_tuplet, all));
    EXPECT_EQ(other->GetText(), "5:4");
    EXPECT_EQ(m_tuplet->GetText(), "5:4");
    EXPECT_EQ(m_history.CountUndoable(), 1);
    ASSERT_TRUE(m_history.Undo());
    EXPECT_EQ(other->GetText(), "3");
}

// Whatever runs while a dialog is open may delete its symbol: OK then applies nothing.
TEST_F(SymbolProperties, ASymbolDeletedWhileItsDialogIsOpenIsLeftAlone) {
    // remove deletes the symbol while its dialog is open, and change makes an edit first, so that
    // OK has something it could wrongly write.
    struct TCase {
        const char* name;
        CChunk* symbol;
        std::function<void()> remove;
        std::function<void(CDialog&)> change;
    } const cases[] = {
        {"dynamic mark", m_mark, [this] { (void)m_mark->Delete(&T(), 0); },
         [](CDialog& d) { d.SetDlgItemText(CDynaChunkPropDlg::kSecondValue, "100"); }},
        {"note", m_note, [this] { (void)m_note->Delete(&T(), 0); },
         [](CDialog& d) {
             if (auto* box = dynamic_cast<QComboBox*>(d.GetDlgItem(CStemPropDlg::kDuration))) box->setCurrentIndex(4);
         }},
        {"hairpin", SegmentOf(m_hairpin, m_score.Staff(0)), [this] { (void)m_hairpin->Delete(&T(), 0); },
         [](CDialog& d) { d.SetDlgItemText(CDynaChunkPropDlg::kSecondValue, "120"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.symbol, nullptr);
        // Set by the action; it stays false when OK closes the dialog.
        bool stayed = false;
        Answer([&](CDialog& dialog) {
            c.change(dialog);
            // The deletion is a step of its own, begun and committed before OK is clicked, as if
            // another command had run in between.
            T().Begin(1);
            c.remove();
            T().Commit();
            dialog.ClickDlgButton(IDOK);
            stayed = dialog.GetWindow() != nullptr && dialog.GetWindow()->isVisible();
            // Needed only if OK left the window open: the loop has to end so that the check below
            // can fail instead of the test hanging.
            if (stayed) dialog.ClickDlgButton(IDCANCEL);
        });
        const TSymbolPropertiesResult result = EditSymbolProperties(&T(), c.symbol, &m_settings);
        EXPECT_FALSE(stayed);
        // The dialog did open on a living symbol; only the change is missing from the result.
        EXPECT_TRUE(result.opened);
        EXPECT_FALSE(result.changed);
        // Only the deletion was done; its undo brings the symbol back as it was.
        EXPECT_EQ(m_history.CountUndoable(), 1);
        ASSERT_TRUE(m_history.Undo());
        m_history.Clear();
    }
}

}  // namespace

namespace {

// A symbol deleted while its dialog runs is looked for again afterwards and, gone, gets nothing:
// no value is written and no step is added.
TEST_F(SymbolProperties, ASymbolGoneDuringItsDialogIsLeftAlone) {
    // remove takes the transaction as an argument, because the deletion happens in the modal hook
    // below.
    struct TCase {
        const char* name;
        CChunk* symbol;
        std::function<void(CUndoTransaction&)> remove;
    };
    // Found before the deletion, since afterwards the staff may have no end of the hairpin left to
    // find.
    CChunk* hairpin = SegmentOf(m_hairpin, m_score.Staff(0));
    ASSERT_NE(hairpin, nullptr);
    const TCase cases[] = {
        {"dynamic mark", m_mark, [this](CUndoTransaction& t) { (void)m_mark->Delete(&t, 0); }},
        {"hairpin", hairpin, [this](CUndoTransaction& t) { (void)m_hairpin->Delete(&t, 0); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Here no window runs: the hook deletes the symbol, answers OK itself and returns true.
        // What follows the dialog is thus tested alone, without the dialog's own handling of OK.
        CDialog::SetModalHook([this, &c](CDialog&, int& result) {
            CUndoTransaction& t = T();
            t.Begin(1);
            c.remove(t);
            t.Commit();
            result = IDOK;
            return true;
        });
        // Neither case is undone, so the second begins with the step of the first still in the
        // history. Counting from here keeps the cases apart.
        const int32_t steps = m_history.CountUndoable();
        const TSymbolPropertiesResult result = EditSymbolProperties(&T(), c.symbol, &m_settings);
        EXPECT_TRUE(result.opened);
        EXPECT_FALSE(result.changed);
        EXPECT_EQ(m_history.CountUndoable(), steps + 1);  // the deletion alone
    }
}

}  // namespace

namespace {

// A quarter after an eighth in the first beat, made an eighth in the note's dialog: with
// Auto-Beaming the two are beamed in the same step, without it they stay apart; undo takes back
// the length and the beam together.
TEST_F(SymbolProperties, ANotesNewLengthIsBeamedWhenTheEditModeAsks) {
    for (const bool autoBeam : {false, true}) {
        SCOPED_TRACE(autoBeam ? "auto-beaming" : "no auto-beaming");
        CMeasure* measure = m_score.Measure(1, 0);
        // The two stems are entered in their own step, which is cleared from the history before
        // the dialog opens.
        T().Begin(1);
        std::vector<CStemChunk*> stems;
        // Each pair is a position in the measure and a length code: an eighth (5) at 100, then a
        // quarter (4) at 3100.
        for (const auto& [position, code] : {std::pair{100, 5}, std::pair{3100, 4}}) {
            auto* event = CVerticalEventChunk::InsertInMeasure(&T(), measure, position);
            stems.push_back(static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), event, 0, code)));
            CNoteChunk::InsertOnStem(&T(), stems.back(), 0x88004);
        }
        T().Commit();
        measure->ComputeVoiceTimes();
        m_history.Clear();
        Answer([](CDialog& dialog) {
            // Item 4 is the eighth, code 5, one above its place in the list.
            SetComboIndex(dialog, CStemPropDlg::kDuration, 4);
            dialog.ClickDlgButton(IDOK);
        });
        // Carries the edit mode into the call, so that the beaming is done inside the dialog's
        // step and not as a second one.
        SymbolEdits::TFollowUps followUps;
        followUps.autoBeam = autoBeam;
        const TSymbolPropertiesResult result =
            EditSymbolProperties(&T(), stems[1]->GetNoteAt(0), &m_settings, followUps);
        EXPECT_TRUE(result.changed);
        EXPECT_EQ(stems[1]->GetDurationCode(), 5);
        // One step whether or not the beam was made, which is what lets a single undo take back
        // both.
        EXPECT_EQ(m_history.CountUndoable(), 1);
        EXPECT_EQ(stems[0]->IsBeamed(), autoBeam);
        EXPECT_EQ(stems[1]->IsBeamed(), autoBeam);
        // Both being beamed is not enough: they have to share one beam.
        if (autoBeam) EXPECT_EQ(stems[0]->GetBeam(), stems[1]->GetBeam());
        ASSERT_TRUE(m_history.Undo());
        EXPECT_EQ(stems[1]->GetDurationCode(), 4);
        EXPECT_FALSE(stems[0]->IsBeamed());
        EXPECT_FALSE(stems[1]->IsBeamed());
        m_history.Clear();
        // Takes the two events out again, so the second pass builds in the same empty place. The
        // history is cleared afterwards to drop this deletion too.
        T().Begin(1);
        for (CStemChunk* stem : stems) (void)stem->GetVerticalEvent()->Delete(&T(), 0);
        T().Commit();
        m_history.Clear();
    }
}

// "Apply to all" in each dialog that offers it: the value reaches the symbol, another of the same
// kind elsewhere in the score, and not one of another kind (the other direction, tempo change,
// level or word), all in one step that undo takes back.
TEST_F(SymbolProperties, ApplyToAllReachesEverySymbolOfTheKindAndNoOther) {
    CMeasure* second = m_score.Measure(1, 0);
    CMeasure* first = m_score.Measure(0, 0);
    T().Begin(1);
    // For each kind a second symbol is made that should follow the fixture's one and, where there
    // is another kind, one that should not. The argument decides it: hairpin has the fixture's 1
    // and closing the other direction, 2.
    CHairpinChunkData* hairpin = CHairpinChunkData::CreateHairpin(&T(), second, 0x0800, second, 0x7000, 1);
    CHairpinChunkData* closing = CHairpinChunkData::CreateHairpin(&T(), second, 0x0800, second, 0x7000, 2);
    CCrescendoChunkData* words = CCrescendoChunkData::CreateCrescendo(&T(), second, 0x0800, second, 0x7000, 2);
    CCrescendoChunkData* rising = CCrescendoChunkData::CreateCrescendo(&T(), second, 0x0800, second, 0x7000, 1);
    CSlurChunkData* slur = CSlurChunkData::CreateSlur(&T(), second, 0x0800, second, 0x7000);
    // 9 is the kind of the fixture's ritenuto; the 3 below makes the tempo change that has to stay
    // as it is.
    CAccelerandoChunkData* ritenuto = CAccelerandoChunkData::CreateAccelerando(&T(), second, 0x0800, second, 0x7000, 9);
    CAccelerandoChunkData* accelerando = CAccelerandoChunkData::CreateAccelerando(&T(), second, 0x0800, second, 0x7000, 3);
    CTrillChunkData* trill = CTrillChunkData::CreateTrill(&T(), second, 0x0800, second, 0x7000);
    auto* event = CVerticalEventChunk::InsertInMeasure(&T(), second, 5000);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), event, 0, 4));
    CNoteChunk::InsertOnStem(&T(), stem, 0x88004);
    CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&T(), event, 0);
    // Level 8 is that of the fixture's mark; the mark of level 5 below must not follow it.
    CDynaSymbolChunk* mark = CDynaSymbolChunk::CreateDynamics(&T(), second, 8, 0);
    CDynaSymbolChunk* piano = CDynaSymbolChunk::CreateDynamics(&T(), second, 5, 0);
    // The tempo words go into the first measure, as the fixture's word stands in the second. This
    // one has its kind 5, the next has kind 3.
    auto* word = static_cast<CTempoSymbolChunk*>(CSimpleMeasureChunk::CreateInMeasure(&T(), first, CTempoSymbolChunk::kTag, 5, 0));
    auto* adagio = static_cast<CTempoSymbolChunk*>(CSimpleMeasureChunk::CreateInMeasure(&T(), first, CTempoSymbolChunk::kTag, 3, 0));
    T().Commit();
    // The symbols have different types, so their addresses are checked as plain pointers in one
    // loop.
    for (const void* made : std::initializer_list<const void*>{hairpin, closing, words, rising, slur, ritenuto, accelerando,
                                                               trill, arpeggio, mark, piano, word, adagio})
        ASSERT_NE(made, nullptr);
    m_history.Clear();

    // Takes the data class that hairpins and crescendo words share, so one helper reads both.
    const auto velocities = [](const CDynamicsChunkData* data) {
        return std::to_string(data->GetStartVelocity()) + "-" + std::to_string(data->GetEndVelocity());
    };
    const auto tempi = [](const CAccelerandoChunkData* data) {
        return std::to_string(data->GetStartValue()) + "-" + std::to_string(data->GetEndValue());
    };
    // own is the symbol edited, same the second of its kind, other the one of another kind. Slur,
    // trill and arpeggio have no other kind here and give an empty text, which stays equal to
    // itself.
    struct TCase {
        const char* name;
        std::function<bool()> apply;  // the dialog's values with "Apply to all", applied
        std::function<std::string()> own, same, other;
        std::string applied;
    };
    const TCase cases[] = {
        {"hairpin", [&] {
             CDynaChunkPropDlg d;
             SetupHairpinDialog(d, *m_hairpin, &m_settings);
             // The members are set after the setup function, which would otherwise fill them
             // again, and the dialog is never created.
             d.m_first = 60, d.m_second = 100, d.m_applyToAll = true;
             return ApplyHairpinProperties(&T(), *m_hairpin, d, &m_settings);
         },
         [&] { return velocities(m_hairpin); }, [&] { return velocities(hairpin); }, [&] { return velocities(closing); },
         "60-100"},
        {"decrescendo words", [&] {
             CDynaChunkPropDlg d;
             SetupCrescendoWordDialog(d, *m_words, &m_settings);
             d.m_first = 100, d.m_second = 40, d.m_applyToAll = true;
             return ApplyCrescendoWordProperties(&T(), *m_words, d, &m_settings);
         },
         [&] { return velocities(m_words); }, [&] { return velocities(words); }, [&] { return velocities(rising); },
         "100-40"},
        {"ritenuto", [&] {
             CDynaChunkPropDlg d;
             SetupAccelerandoDialog(d, *m_ritenuto, &m_settings);
             d.m_first = 90, d.m_second = 40, d.m_applyToAll = true;
             return ApplyAccelerandoProperties(&T(), *m_ritenuto, d, &m_settings);
         },
         [&] { return tempi(m_ritenuto); }, [&] { return tempi(ritenuto); }, [&] { return tempi(accelerando); }, "90-40"},
        {"slur", [&] {
             CDynaChunkPropDlg d;
             SetupSlurDialog(d, *m_slur, &m_settings);
             // Only the second value is set; the slur's extension is a single percentage.
             d.m_second = 40, d.m_applyToAll = true;
             return ApplySlurProperties(&T(), *m_slur, d, &m_settings);
         },
         [&] { return std::to_string(m_slur->GetExtendPercent()); }, [&] { return std::to_string(slur->GetExtendPercent()); },
         [] { return std::string(); }, "40"},
        {"trill", [&] {
             CTrillPropDlg d(&m_settings);
             d.m_level = 9, d.m_applyToAll = true;
             return ApplyTrillProperties(&T(), *m_trill, d);
         },
         [&] { return std::to_string(m_trill->GetPermutationLevel()); },
         [&] { return std::to_string(trill->GetPermutationLevel()); }, [] { return std::string(); }, "9"},
        {"arpeggio", [&] {
             CArpeggioPropDlg d(&m_settings);
             // Position 4 is the last of the slider and is stored as a spread of 128, the value
             // expected below.
             d.m_position = 4, d.m_applyToAll = true;
             return ApplyArpeggioProperties(&T(), *m_arpeggio, d, &m_settings);
         },
         [&] { return std::to_string(m_arpeggio->GetSpread()); }, [&] { return std::to_string(arpeggio->GetSpread()); },
         [] { return std::string(); }, "128"},
        {"dynamic mark", [&] {
             CDynaChunkPropDlg d;
             SetupDynamicMarkDialog(d, *m_mark, &m_settings);
             EXPECT_TRUE(d.m_applyToAll);  // on when the dialog opens
             d.m_second = 111;
             return ApplyDynamicMarkProperties(&T(), *m_mark, d, &m_settings);
         },
         [&] { return std::to_string(m_mark->GetVolume()); }, [&] { return std::to_string(mark->GetVolume()); },
         [&] { return std::to_string(piano->GetVolume()); }, "111"},
        {"tempo word", [&] {
             CDynaChunkPropDlg d;
             SetupTempoWordDialog(d, *m_word, m_score.doc.GetScore(), &m_settings);
             EXPECT_TRUE(d.m_applyToAll);
             // None is switched off along with the new tempo, so that the 88 counts and not a
             // tempo of 0.
             d.m_second = 88, d.m_none = false;
             return ApplyTempoWordProperties(&T(), *m_word, d, &m_settings);
         },
         [&] { return std::to_string(m_word->GetTempo()); }, [&] { return std::to_string(word->GetTempo()); },
         [&] { return std::to_string(adagio->GetTempo()); }, "88"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken right before the change, so that undo can be held against the values each symbol
        // really had.
        const std::string own = c.own(), same = c.same(), other = c.other();
        // Makes sure the expected value is not there already; otherwise the case would pass with
        // nothing applied.
        ASSERT_NE(own, c.applied);
        ASSERT_NE(same, c.applied);
        ASSERT_TRUE(c.apply());
        EXPECT_EQ(c.own(), c.applied);
        EXPECT_EQ(c.same(), c.applied);
        EXPECT_EQ(c.other(), other);
        // Several symbols were changed, but a user who chose "Apply to all" once has to undo only
        // once.
        EXPECT_EQ(m_history.CountUndoable(), 1);
        ASSERT_TRUE(m_history.Undo());
        EXPECT_EQ(c.own(), own);
        EXPECT_EQ(c.same(), same);
        m_history.Clear();
    }
}

// The stored defaults: the trill's and the arpeggio's "Reset Defaults" write the factory value at
// once, kept even when the dialog is cancelled; the ritenuto's is written on OK, where "future files"
// (written after it) wins.
TEST_F(SymbolProperties, ResetDefaultsWritesTheFactoryValuesAndFutureFilesWinsOverIt) {
    // The starting values differ from the factory ones: 12 against 5 here and 96 against 32 for
    // the arpeggio, so a reset that writes nothing would be noticed.
    m_settings.AddInt(1030, false, 12);
    m_settings.AddInt(CArpeggioChunk::kSettingSpread, false, 96);
    m_settings.AddInt(kSettingRitenutoStart, false, 90);
    m_settings.AddInt(kSettingRitenutoEnd, false, 20);
    {
        CTrillPropDlg trill(&m_settings);
        ASSERT_TRUE(trill.Create(false));
        trill.ClickDlgButton(CTrillPropDlg::kResetDefaults);
        // Cancel follows the reset, so the 5 can only have been written by the button itself.
        trill.ClickDlgButton(IDCANCEL);
        EXPECT_EQ(m_settings.GetInternalInt(1030), 5);
        CArpeggioPropDlg arpeggio(&m_settings);
        ASSERT_TRUE(arpeggio.Create(false));
        arpeggio.ClickDlgButton(CArpeggioPropDlg::kResetDefaults);
        arpeggio.ClickDlgButton(IDCANCEL);
        EXPECT_EQ(m_settings.GetInternalInt(CArpeggioChunk::kSettingSpread), 32);
    }
    // The reset alone stores the factory 100 and 50. With future files the typed 95 and 30 are
    // stored over them, because that write comes second.
    const struct {
        const char* name;
        bool future;
        int start, end;  // stored afterwards
    } cases[] = {{"reset alone", false, 100, 50}, {"reset and future files", true, 95, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDynaChunkPropDlg dialog;
        ASSERT_TRUE(SetupAccelerandoDialog(dialog, *m_ritenuto, &m_settings));
        EXPECT_EQ(dialog.m_caption, "Ritenuto Properties");
        ASSERT_TRUE(dialog.Create(false));
        dialog.ClickDlgButton(CDynaChunkPropDlg::kResetDefaults);
        // Typed in both cases. Without future files these numbers go to the ritenuto only and not
        // into the defaults.
        dialog.SetDlgItemText(CDynaChunkPropDlg::kFirstValue, "95");
        dialog.SetDlgItemText(CDynaChunkPropDlg::kSecondValue, "30");
        dialog.CheckDlgButton(CDynaChunkPropDlg::kFuture, c.future);
        dialog.ClickDlgButton(IDOK);
        // The ritenuto's defaults are written here and not by the button, unlike those of the
        // trill and the arpeggio above.
        ASSERT_TRUE(ApplyAccelerandoProperties(&T(), *m_ritenuto, dialog, &m_settings));
        EXPECT_EQ(m_settings.GetInternalInt(kSettingRitenutoStart), c.start);
        EXPECT_EQ(m_settings.GetInternalInt(kSettingRitenutoEnd), c.end);
        // Back to the values at the start, so the second case does not find the results of the
        // first.
        m_settings.SetInternalInt(kSettingRitenutoStart, 90);
        m_settings.SetInternalInt(kSettingRitenutoEnd, 20);
    }
}

// The barline's playback choice is offered only while the score does not play as written.
TEST_F(SymbolProperties, TheBarlinesPlaybackChoiceIsOfferedUnlessTheScorePlaysAsWritten) {
    for (const int asWritten : {0, 1}) {
        SCOPED_TRACE(asWritten);
        // Set before the dialog opens, as the state of the playback choice is read once it shows.
        m_score.doc.SetPrefInt(kPrefPlayAsWritten, asWritten);
        bool offered = false;
        Answer([&offered](CDialog& dialog) {
            offered = dialog.IsDlgItemEnabled(CBarlinePropertiesDlg::kPlayback);
            // Only the state of the control is wanted, so the dialog is cancelled and the barline
            // stays as it is.
            dialog.ClickDlgButton(IDCANCEL);
        });
        EXPECT_TRUE(EditSymbolProperties(&T(), m_barline, &m_settings).opened);
        EXPECT_EQ(offered, asWritten == 0);
    }
}

// The fermata's slider runs the other way (a tempo of 80 stands at 35 of 25 to 90); a tab's
// "Reset defaults" writes the factory value at once, kept when the dialog is cancelled.
TEST_F(SymbolProperties, TheFermataSliderRunsBackwardsAndATabsResetIsWrittenAtOnce) {
    // The fermata has to be on the rest before SetSymbol: without one its tab is shown disabled.
    m_rest->SetFermata(1);
    m_rest->SetFermataTempoPercent(80);
    CStemPropDlg rest(&m_settings);
    ASSERT_TRUE(rest.SetSymbol(m_rest, nullptr));
    ASSERT_TRUE(rest.Create(false));
    ASSERT_EQ(rest.GetTab(rest.GetCurrentTab()).kind, CStemPropDlg::kFermata);
    EXPECT_TRUE(rest.IsDlgItemEnabled(CStemPropDlg::kSlider));
    // The slider mirrors the value within its range: 25 + 90 - 80 = 35. The field beside it shows
    // the 80 itself.
    EXPECT_EQ(dynamic_cast<QSlider*>(rest.GetDlgItem(CStemPropDlg::kSlider))->value(), 35);
    EXPECT_EQ(rest.GetDlgItemText(CStemPropDlg::kValue), "80");
    rest.ClickDlgButton(IDCANCEL);

    // The chord's tenuto: its tab opens first; the setting (40 here) becomes the factory 30.
    CStemPropDlg note(&m_settings);
    ASSERT_TRUE(note.SetSymbol(m_stem, m_note));
    ASSERT_TRUE(note.Create(false));
    ASSERT_EQ(note.GetTab(note.GetCurrentTab()).kind, CStemPropDlg::kTenuto);
    note.ClickDlgButton(CStemPropDlg::kResetDefaults);
    note.ClickDlgButton(IDCANCEL);
    // SetUp stored 40, and only the button can have changed it, since the dialog was cancelled.
    EXPECT_EQ(m_settings.GetInternalInt(kSettingTenutoPercent), 30);
}

// A notehead chosen for a quarter goes to this note, with "Apply to all similar note values" to
// the other quarters of the staff, with "Apply to selected notes" to the notes of the selected
// stems; never to a note that is neither.
TEST_F(SymbolProperties, ANoteheadGoesToTheSimilarNotesOrTheSelectedOnes) {
    CMeasure* second = m_score.Measure(1, 0);
    T().Begin(1);
    std::vector<CNoteChunk*> heads;  // a quarter, a half (selected), a half
    // Position and length code: 4 is a quarter like the fixture's note, 3 a half.
    for (const auto& [position, code] : {std::pair{100, 4}, std::pair{3100, 3}, std::pair{6100, 3}}) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&T(), second, position);
        auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), event, 0, code));
        heads.push_back(CNoteChunk::InsertOnStem(&T(), stem, 0x88004));
    }
    T().Commit();
    // Selects the first of the two halves through its stem. The second half is neither selected
    // nor a quarter, so it has to stay unchanged in every case.
    heads[1]->GetStemChunk()->SetPreselected();
    m_history.Clear();
    // One character for each note, the fixture's first and then the three new ones: '3' where the
    // chosen notehead has arrived, '.' elsewhere.
    const auto changed = [&] {
        std::string marks;
        for (const CNoteChunk* head : {m_note, heads[0], heads[1], heads[2]})
            marks += head->GetParam(CNoteChunk::kParamHeadKind) == 3 ? '3' : '.';
        return marks;
    };
    // The two choices add up: with both on, "333." has the similar quarter and the selected half
    // changed and only the last half left out.
    const struct {
        bool similar, selected;
        const char* marks;  // this note, the other quarter, the selected half, the other half
    } cases[] = {{false, false, "3..."}, {true, false, "33.."}, {false, true, "3.3."}, {true, true, "333."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marks);
        CStemPropDlg dialog(&m_settings);
        ASSERT_TRUE(dialog.SetSymbol(m_stem, m_note));
        // Set as members after SetSymbol, without making the window; ApplyNoteProperties reads
        // them from there.
        dialog.m_notehead = 3;
        dialog.m_similar = c.similar;
        dialog.m_selected = c.selected;
        ASSERT_TRUE(ApplyNoteProperties(&T(), dialog, &m_settings));
        EXPECT_EQ(changed(), c.marks);
        // One step no matter how many notes were reached.
        EXPECT_EQ(m_history.CountUndoable(), 1);
        ASSERT_TRUE(m_history.Undo());
        EXPECT_EQ(changed(), "....");
        m_history.Clear();
    }
}

// "Symbol" hidden with "All subsequent symbols" hides the later tuplets of the staff with the same
// numbers, not one of other numbers; with "Only this symbol" this one alone. One step each.
TEST_F(SymbolProperties, HidingATupletReachesTheLaterOnesOfItsNumbersWhenAsked) {
    CMeasure* second = m_score.Measure(1, 0);
    T().Begin(1);
    // Each later tuplet over a note of its own.
    for (const int32_t position : {0x1000, 0x5000}) {
        // The events lie inside the two tuplets made below: 0x1000 between 0x0800 and 0x3000,
        // 0x5000 between 0x4000 and 0x7000.
        auto* event = CVerticalEventChunk::InsertInMeasure(&T(), second, position);
        CNoteChunk::InsertOnStem(&T(), static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), event, 0, 5)), 0x88004);
    }
    CTupletChunkData* later = CTupletChunkData::CreateTuplet(&T(), second, 0x0800, second, 0x3000);
    CTupletChunkData* other = CTupletChunkData::CreateTuplet(&T(), second, 0x4000, second, 0x7000);
    T().Commit();
    ASSERT_TRUE(later != nullptr && other != nullptr);
    // Has each tuplet look up the notes it covers; the next line makes sure the later one has
    // found its own.
    for (CTupletChunkData* tuplet : {m_tuplet, later, other}) tuplet->RebuildMembers();
    ASSERT_NE(later->GetFirstMemberChunk(), nullptr);
    m_tuplet->SetDataUndoable(nullptr, 3, 2, "3");
    later->SetDataUndoable(nullptr, 3, 2, "3");
    // Other numbers than the 3:2 of the first two, so that this tuplet has to stay visible
    // although it also comes later.
    other->SetDataUndoable(nullptr, 5, 4, "5");
    m_history.Clear();
    // One character for each tuplet in score order: 'h' for a hidden one, '.' for one still shown.
    const auto hidden = [&] {
        std::string marks;
        for (const CTupletChunkData* tuplet : {m_tuplet, later, other}) marks += tuplet->IsHidden() ? 'h' : '.';
        return marks;
    };
    // Scope 0 is "Only this symbol" and scope 1 "All subsequent symbols".
    const struct {
        int scope;
        const char* marks;  // this tuplet, the later 3:2, the later 5:4
    } cases[] = {{0, "h.."}, {1, "hh."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        CTupletPropertiesDlg dialog;
        dialog.SetFromTuplet(*m_tuplet);
        dialog.m_hideSymbol = true;
        dialog.m_symbolScope = c.scope;
        ASSERT_TRUE(ApplyTupletProperties(&T(), *m_tuplet, dialog));
        EXPECT_EQ(hidden(), c.marks);
        EXPECT_EQ(m_history.CountUndoable(), 1);
        ASSERT_TRUE(m_history.Undo());
        EXPECT_EQ(hidden(), "...");
        m_history.Clear();
    }
}

// The repeat section is offered on a repeat barline only: there the chosen count is stored, on a
// plain barline the combo is disabled and the count kept.
TEST_F(SymbolProperties, ARepeatBarlineOffersItsRepeatCount) {
    // Kind 4 is a repeat barline and kind 1 a plain one. Both start with a count of 2, so a stored
    // 2 means that the count was left alone.
    const struct {
        int kind;
        bool offered;
        int stored;
    } cases[] = {{4, true, 4}, {1, false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Set directly and without a transaction, so the preparation adds no undo step.
        m_barline->SetParam(CBarlineChunk::kParamKind, c.kind);
        m_barline->SetParam(CBarlineChunk::kParamRepeatCount, 2);
        bool offered = false;
        Answer([&offered](CDialog& dialog) {
            offered = dialog.IsDlgItemEnabled(CBarlinePropertiesDlg::kRepeat);
            // The list starts at a count of 2, so item 2 stands for 4.
            if (offered) SetComboIndex(dialog, CBarlinePropertiesDlg::kRepeat, 2);
            // Checked in both cases: on the plain barline it is the only edit, and without it the
            // result would not report a change.
            dialog.CheckDlgButton(CBarlinePropertiesDlg::kInvisible, true);
            dialog.ClickDlgButton(IDOK);
        });
        EXPECT_TRUE(EditSymbolProperties(&T(), m_barline, &m_settings).changed);
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(m_barline->GetRepeatCount(), c.stored);
        // Makes the barline visible again, so that hiding it is a change in the next case too.
        ASSERT_TRUE(m_history.Undo());
        m_history.Clear();
    }
}

// A tab's "Apply to all" gives its value to every stem of the score carrying that articulation and
// to no other; the ornament accidentals go to the stem; all in one step that undo takes back.
TEST_F(SymbolProperties, AnArticulationsValueReachesEveryStemCarryingItWhenAsked) {
    CMeasure* second = m_score.Measure(1, 0);
    T().Begin(1);
    std::vector<CStemChunk*> stems;  // one with a tenuto, one without
    for (const int32_t position : {100, 3100}) {
        auto* event = CVerticalEventChunk::InsertInMeasure(&T(), second, position);
        stems.push_back(static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&T(), event, 0, 4)));
        CNoteChunk::InsertOnStem(&T(), stems.back(), 0x88004);
    }
    // Only the first stem gets a tenuto; the second has the same length and must still be passed
    // over.
    stems[0]->SetMarkUndoable(&T(), CArticulationSet::kMarkTenuto, false);
    T().Commit();
    m_history.Clear();
    const auto tenuto = [](const CStemChunk* stem) { return stem->GetArticulations().GetByte(CArticulationSet::kTenutoPercent); };
    // Whatever the stem without a tenuto holds now is what it has to hold afterwards.
    const int plain = tenuto(stems[1]);
    CStemPropDlg dialog(&m_settings);
    ASSERT_TRUE(dialog.SetSymbol(m_stem, m_note));
    ASSERT_TRUE(dialog.Create(false));
    ASSERT_EQ(dialog.GetTab(dialog.GetCurrentTab()).kind, CStemPropDlg::kTenuto);
    // Shown as 140 and stored as the 40 beyond the full length.
    dialog.SetDlgItemText(CStemPropDlg::kValue, "140");
    dialog.CheckDlgButton(CStemPropDlg::kApplyToAll, true);
    dialog.ClickDlgButton(IDOK);
    // The accidentals are given as members once OK has been clicked; they are applied together
    // with the tab's value.
    dialog.m_upAccidental = 1;    // sharp
    dialog.m_downAccidental = 2;  // flat
    ASSERT_TRUE(ApplyNoteProperties(&T(), dialog, &m_settings));
    EXPECT_EQ(tenuto(m_stem), 40);
    EXPECT_EQ(tenuto(stems[0]), 40);
    EXPECT_EQ(tenuto(stems[1]), plain);
    // The two accidentals are kept in bytes of their own, the upper one as 128 and the lower one
    // as 32, so setting one does not touch the other.
    EXPECT_EQ(m_stem->GetArticulations().GetByte(CArticulationSet::kOrnamentUpper), 128);
    EXPECT_EQ(m_stem->GetArticulations().GetByte(CArticulationSet::kOrnamentLower), 32);
    EXPECT_EQ(m_history.CountUndoable(), 1);
    ASSERT_TRUE(m_history.Undo());
    // The one undo has to reach the other stem's tenuto as well as the ornament of the edited one.
    EXPECT_NE(tenuto(stems[0]), 40);
    EXPECT_EQ(m_stem->GetArticulations().GetByte(CArticulationSet::kOrnamentUpper), 0);
}

}  // namespace
