// Edit > Transpose on the Sonatina (G major, two staves): Cancel leaves the score, the history and
// the kept choices alone; OK transposes the chosen measures as one "Transpose" step that undo takes
// back whole, and keeps the choices for the next time.
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QComboBox>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/TaskDlg.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "dialogs/TransposeDlg.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoHistory.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "tests/app/view/ScoreViewFixture.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using TP = CTransposeTypePage;
using RP = CTransposeRangePage;
using TS = TTransposeSettings;

// Answers the transpose sheet through a modal hook and compares snapshots of the score taken
// before and after the command. Answer must come before the command, because the sheet is opened
// and answered inside that call. AllNotes lists the measures staff by staff, so index staff *
// columns + column finds the same measure in both snapshots. The hook also records how many sheets
// and other dialogs came up and which key and clef the sheet first showed. TearDown removes the
// hook, which points back at the fixture.
struct TNote {
    int32_t position;
    int32_t accidental;
    bool operator==(const TNote&) const = default;
};

// Each head of the measure: its position byte (the bottom line is 128) and accidental code.
std::vector<TNote> Notes(CMeasure& measure) {
    std::vector<TNote> notes;
    // Chunks of other kinds cast to null and are skipped. The heads come out in chunk, voice slot
    // and stem order, which lets two snapshots be compared index by index.
    for (CMeasureChunk* chunk : measure.GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(slot));
            if (stem == nullptr) continue;
            // The low 16 bits of the pitch hold the position, and taking away 0x7F80 brings it to
            // the byte scale: 0x8000 becomes 128, the bottom line, and 0x8004 becomes 132, four
            // lines and spaces higher.
            for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head))
                notes.push_back({(head->GetPitch() & 0xFFFF) - 0x7F80, head->GetAccidental()});
        }
    }
    return notes;
}

// Signed count of the key signature: two sharps give 2, three flats give -3, and a measure without
// a key signature gives 0. The count is cast before the minus, so the negation is done on a signed
// number.
int32_t Fifths(const CMeasure& measure) {
    const CKeySignatureChunk* key = measure.GetKeySignature();
    if (key == nullptr) return 0;
    return key->GetKind() == CKeySignatureChunk::kFlats ? -int32_t(key->GetCount()) : int32_t(key->GetCount());
}

// Each note keeps its line or space distance (no enharmonic respelling).
void KeepLineAndSpace(CTransposeSheet& sheet) {
    // The exact position shifts checked below rest on this entry, since a respelled note could
    // land on another line. The sheet must already be created, as the combo box is used without a
    // null test.
    dynamic_cast<QComboBox*>(sheet.GetDlgItem(TP::kIdcStrategy))->setCurrentIndex(0);
}

class TransposeCommand : public qvtest::ScoreViewTest {
protected:
    bool OpenSonatina() { return Open(Sample("Sonatina.enf", "Sonatina.enf")); }
    // The sheet opened next is filled by the action, which answers OK or Cancel.
    void Answer(std::function<int(CTransposeSheet&)> fill) {
        // The action is captured by value because the hook is called after Answer has returned.
        CDialog::SetModalHook([this, fill](CDialog& dialog, int& result) {
            result = IDCANCEL;
            // Task dialogs are answered with Cancel and not counted, so m_otherDialogs stands for
            // unexpected dialogs only.
            if (dynamic_cast<CTaskDlg*>(&dialog) != nullptr) return true;
            auto* sheet = dynamic_cast<CTransposeSheet*>(&dialog);
            if (sheet == nullptr) {
                ++m_otherDialogs;
                return true;
            }
            ++m_sheets;
            // The controls must exist before the action can fill them. Key and clef are copied
            // first, so they show what the sheet opened with and not what the action chose.
            sheet->Create(false);
            m_shownKey = sheet->GetTypePage().key;
            m_shownClef = sheet->GetTypePage().clef;
            result = fill(*sheet);
            // An action that wants OK only sets the controls and returns IDOK; the click that
            // takes the values over is made here, after all of them are set.
            if (result == IDOK) sheet->ClickDlgButton(IDOK);
            return true;
        });
    }
    void TearDown() override {
        // Removed before the base class tears down, so that no dialog opened from then on can
        // reach this fixture.
        CDialog::SetModalHook({});
        ScoreViewTest::TearDown();
    }
    CSystemManager& Manager() { return *Editor().GetCurrentPart()->GetSystemManager(); }
    std::vector<std::vector<TNote>> AllNotes() {
        std::vector<std::vector<TNote>> all;
        for (int32_t s = 0; s < Manager().GetStaffCount(); ++s) {
            for (int32_t c = 0; c < Manager().GetSystemCount(); ++c) {
                CMeasure* measure = Manager().GetStaff(s)->GetMeasure(c);
                // A missing measure still adds an empty list; without it every later index would
                // be off by one.
                all.push_back(measure != nullptr ? Notes(*measure) : std::vector<TNote>{});
            }
        }
        return all;
    }

    int m_sheets = 0;
    int m_otherDialogs = 0;
    // No key signature has -99 sharps or flats, so a sheet that never opened cannot pass for one
    // that showed the right key.
    int32_t m_shownKey = -99;
    int32_t m_shownClef = -99;
};

TEST_F(TransposeCommand, CancelLeavesTheScoreTheHistoryAndTheKeptChoices) {
    ASSERT_TRUE(OpenSonatina());
    CPart& part = *Editor().GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    const int32_t steps = history.CountUndoable();
    // The kept value is read first and compared later, so the test does not depend on what the
    // default is.
    const int32_t halfSteps = GetProgramPropertiesOwner().GetInternalInt(TS::kSettingHalfSteps);
    Answer([](CTransposeSheet& sheet) {
        sheet.ClickDlgButton(TP::kIdcPitch);
        // A value is typed before Cancel so that there is something which could wrongly be applied
        // or kept.
        sheet.SetDlgItemText(TP::kIdcHalfSteps, "5");
        sheet.ClickDlgButton(IDCANCEL);
        return IDCANCEL;
    });
    // This test goes through the view's command, while the others call the editor directly.
    m_view->OnCmdMsg(CQuavertine4View::kCmdTranspose, nullptr);
    EXPECT_EQ(m_sheets, 1);
    // The sheet starts from the Sonatina's key and clef: one sharp, treble.
    EXPECT_EQ(m_shownKey, 1);
    EXPECT_EQ(m_shownClef, 1);
    EXPECT_EQ(history.CountUndoable(), steps);
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
    EXPECT_EQ(GetProgramPropertiesOwner().GetInternalInt(TS::kSettingHalfSteps), halfSteps);
    EXPECT_EQ(m_otherDialogs, 0);
}

TEST_F(TransposeCommand, KeyModeUpToDMajorIsOneStepOverTheWholeScoreAndUndoesWhole) {
    ASSERT_TRUE(OpenSonatina());
    CPart& part = *Editor().GetCurrentPart();
    CUndoHistory& history = Document().GetHistory();
    const qvtest::TRecordBytes before = qvtest::PartRecords(part);
    const std::vector<std::vector<TNote>> notes = AllNotes();
    const int32_t steps = history.CountUndoable();
    Answer([](CTransposeSheet& sheet) {
        sheet.ClickDlgButton(TP::kIdcKey);
        // One step down on the slider leads from G to D. The name is checked while the sheet is
        // open, so a wrong step shows up here and not as a puzzling shift of the notes.
        sheet.ScrollChooser(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(sheet.GetDlgItemText(TP::kIdcMajorName), "D Major");
        sheet.CheckDlgButton(TP::kIdcMoveNotes, true);
        // D lies four steps above G but three below it, so the direction decides between the +4
        // checked later and -3.
        sheet.ClickDlgButton(TP::kIdcUp);
        KeepLineAndSpace(sheet);
        return IDOK;
    });
    EXPECT_TRUE(Editor().Transpose());
    // Stops the test on failure, because the current step read next would otherwise not be the one
    // this command made.
    ASSERT_EQ(history.CountUndoable(), steps + 1);
    EXPECT_EQ(history.GetCurrent()->GetNameStringId(), kStepTranspose);
    // Every measure of both staves in D major; up from G to D is a fifth: every head four lines and
    // spaces higher.
    const std::vector<std::vector<TNote>> after = AllNotes();
    ASSERT_EQ(after.size(), notes.size());
    // Counts the compared heads: a score read as empty would pass every comparison in the loop,
    // and the check after it rules that out.
    size_t heads = 0;
    for (int32_t s = 0; s < Manager().GetStaffCount(); ++s) {
        for (int32_t c = 0; c < Manager().GetSystemCount(); ++c) {
            const CMeasure* measure = Manager().GetStaff(s)->GetMeasure(c);
            ASSERT_NE(measure, nullptr);
            EXPECT_EQ(Fifths(*measure), 2) << s << " " << c;
            const size_t i = size_t(s * Manager().GetSystemCount() + c);
            ASSERT_EQ(after[i].size(), notes[i].size());
            for (size_t n = 0; n < notes[i].size(); ++n) {
                EXPECT_EQ(after[i][n].position, notes[i][n].position + 4) << s << " " << c << " " << n;
                ++heads;
            }
        }
    }
    EXPECT_GT(heads, 100u);
    // The choices are kept: key mode, up.
    EXPECT_EQ(GetProgramPropertiesOwner().GetInternalInt(TS::kSettingMode), 1);
    EXPECT_EQ(GetProgramPropertiesOwner().GetInternalInt(TS::kSettingDirection), 1);
    // Undo is checked twice, by the part's record bytes and by the notes read from the measures.
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(qvtest::SameRecords(qvtest::PartRecords(part), before));
    EXPECT_EQ(AllNotes(), notes);
}

TEST_F(TransposeCommand, MeasuresFromThroughOnOneStaffLeaveTheRestAlone) {
    ASSERT_TRUE(OpenSonatina());
    const std::vector<std::vector<TNote>> notes = AllNotes();
    const int32_t columns = Manager().GetSystemCount();
    const int32_t first = Manager().GetFirstMeasureNumber();
    Answer([first](CTransposeSheet& sheet) {
        sheet.ClickDlgButton(TP::kIdcPitch);
        sheet.SetDlgItemText(TP::kIdcHalfSteps, "3");
        KeepLineAndSpace(sheet);
        sheet.SelectTab(1);
        sheet.ClickDlgButton(RP::kIdcMeasure);
        // The fields take measure numbers as the user sees them, while the columns count from 0.
        // With a first number of 1, the fields get 2 and 3, which are columns 1 and 2.
        sheet.SetDlgItemInt(RP::kIdcFrom, first + 1);
        sheet.SetDlgItemInt(RP::kIdcThrough, first + 2);
        auto* parts = dynamic_cast<QComboBox*>(sheet.GetDlgItem(RP::kIdcPart));
        parts->setCurrentIndex(1);
        // Qt does not emit activated when the index is set from code, so it is emitted by hand to
        // stand for the user's choice. Entry 1 turns out as staff 0 in the checks below.
        parts->activated(1);
        return IDOK;
    });
    EXPECT_TRUE(Editor().Transpose());
    const std::vector<std::vector<TNote>> after = AllNotes();
    for (int32_t s = 0; s < Manager().GetStaffCount(); ++s) {
        for (int32_t c = 0; c < columns; ++c) {
            const size_t i = size_t(s * columns + c);
            const bool chosen = s == 0 && (c == 1 || c == 2);
            if (!chosen) {
                // Compares whole notes, so a changed accidental outside the range fails as well as
                // a changed position.
                EXPECT_EQ(after[i], notes[i]) << s << " " << c;
                continue;
            }
            // Three half steps up: two steps higher (G to B-flat, D to F).
            ASSERT_EQ(after[i].size(), notes[i].size());
            // An empty measure would let the loop below pass without checking a note.
            ASSERT_FALSE(notes[i].empty());
            for (size_t n = 0; n < notes[i].size(); ++n) EXPECT_EQ(after[i][n].position, notes[i][n].position + 2);
        }
    }
    // Pitch mode leaves the key signatures.
    EXPECT_EQ(Fifths(*Manager().GetStaff(0)->GetMeasure(1)), 1);
}

}  // namespace

namespace {

TEST_F(TransposeCommand, ASelectionOpensOnTheSelectedAreaAndTransposesOnlyItsMeasures) {
    ASSERT_TRUE(OpenSonatina());
    const std::vector<std::vector<TNote>> notes = AllNotes();
    const int32_t columns = Manager().GetSystemCount();
    // Measures 2 and 3 of the lower staff.
    Editor().SelectMeasuresInColumns(1, 2, 1);
    ASSERT_TRUE(Editor().HasSelection());
    bool selectedArea = false;
    std::string from;
    std::string through;
    Answer([&](CTransposeSheet& sheet) {
        // Read before anything is clicked, so these three values are what the sheet took from the
        // selection.
        selectedArea = sheet.IsDlgButtonChecked(RP::kIdcSelected);
        from = sheet.GetDlgItemText(RP::kIdcFrom);
        through = sheet.GetDlgItemText(RP::kIdcThrough);
        sheet.ClickDlgButton(TP::kIdcPitch);
        // A minus sign moves the notes down. The strategy stays as the sheet opened with it.
        sheet.SetDlgItemText(TP::kIdcHalfSteps, "-12");
        return IDOK;
    });
    EXPECT_TRUE(Editor().Transpose());
    EXPECT_TRUE(selectedArea);
    const int32_t first = Manager().GetFirstMeasureNumber();
    // Column 1 of the selection must appear as the measure number first + 1.
    EXPECT_EQ(from, std::to_string(first + 1));
    EXPECT_EQ(through, std::to_string(first + 2));
    // An octave down: seven lines and spaces lower, in the chosen measures only.
    const std::vector<std::vector<TNote>> after = AllNotes();
    for (int32_t s = 0; s < Manager().GetStaffCount(); ++s) {
        for (int32_t c = 0; c < columns; ++c) {
            const size_t i = size_t(s * columns + c);
            // The lower staff has index 1; its columns 1 and 2 are the ones selected above.
            if (s != 1 || (c != 1 && c != 2)) {
                EXPECT_EQ(after[i], notes[i]) << s << " " << c;
                continue;
            }
            ASSERT_EQ(after[i].size(), notes[i].size());
            for (size_t n = 0; n < notes[i].size(); ++n) EXPECT_EQ(after[i][n].position, notes[i][n].position - 7);
        }
    }
    // The selection is dropped.
    EXPECT_FALSE(Editor().HasSelection());
}

}  // namespace
