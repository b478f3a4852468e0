// The Tempo dialog of a metronome mark and the Multiple-measure Rest dialog: values kept within
// their ranges, the beat changed at the same speed, and OK as one undo step that undo takes back.
#include "dialogs/TempoDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSlider>

#include "dialogs/SymbolProperties.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "platform/qt/WinApp.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/TempoMarkChunk.h"

namespace {

// Selects an entry the way a user would. QComboBox emits activated only for a user's choice, not
// for setCurrentIndex, so the signal is emitted by hand; without it a handler connected to
// activated would not run. The ASSERT leaves only this helper, not the test that called it.
void ChooseBaseNote(CTempoDlg& dialog, int entry) {
    auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CTempoDlg::kBaseNote));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(entry);
    Q_EMIT combo->activated(entry);
}

// The speed of the music is kept, so the number moves against the length of the new beat. A
// quarter at 120 is a half at 60 and a dotted quarter at 120 / 1.5 = 80. An eighth would need 240,
// and 200 is kept instead. In the units a higher number is a shorter note: 3 half, 4 quarter, 5
// eighth, 6 sixteenth.
TEST(TempoDlg, TheBeatChangesAtTheSameSpeedWithinTheRange) {
    EnsureQtApplication();
    const struct {
        int unit, dots, tempo, entry;
        int shown, unitAfter, dotsAfter;
    } cases[] = {
        {4, 0, 120, 0, 200, 5, 0},  // an eighth at 240 is beyond the range
        {4, 0, 120, 3, 60, 3, 0},   // a half
        {4, 0, 120, 2, 80, 4, 1},   // a dotted quarter
        {6, 0, 90, 1, 90, 4, 0},    // a sixteenth opens as a quarter
    };
    for (const auto& c : cases) {
        CTempoDlg dialog;
        dialog.m_beatUnit = c.unit;
        dialog.m_dots = c.dots;
        dialog.m_tempo = c.tempo;
        ASSERT_TRUE(dialog.Create(false));
        ChooseBaseNote(dialog, c.entry);
        // The members are read after OK, so the expectations below cover what a caller gets back,
        // not only what the controls show.
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.m_tempo, c.shown) << c.entry;
        EXPECT_EQ(dialog.m_beatUnit, c.unitAfter);
        EXPECT_EQ(dialog.m_dots, c.dotsAfter);
    }
}

// One slider position stands for ten beats per minute: position 7 writes 70 and a typed 134 puts
// the slider at 13. A typed 10 leaves the slider at 3, not at 1.
TEST(TempoDlg, TheSliderAndTheFieldFollowEachOther) {
    EnsureQtApplication();
    CTempoDlg dialog;
    dialog.m_tempo = 250;  // kept within the range
    ASSERT_TRUE(dialog.Create(false));
    auto* slider = dynamic_cast<QSlider*>(dialog.GetDlgItem(CTempoDlg::kSlider));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(dialog.GetDlgItemText(CTempoDlg::kTempo), "200");
    // setValue emits valueChanged just as a drag does, so the field follows without a signal sent
    // by hand.
    slider->setValue(7);
    EXPECT_EQ(dialog.GetDlgItemText(CTempoDlg::kTempo), "70");
    dialog.SetDlgItemInt(CTempoDlg::kTempo, 10);
    EXPECT_EQ(slider->value(), 3);
    dialog.SetDlgItemInt(CTempoDlg::kTempo, 134);
    EXPECT_EQ(slider->value(), 13);
    // The slider at 13 must not round the field back to 130. OK answers the typed 134, so
    // following goes one way for each change.
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.m_tempo, 134);
}

// The count is held between 1 and 9999: a typed 0 becomes 1 and 12000 becomes 9999, while 500
// passes as typed. The last row starts from a longer number, 300, and must end with 9 alone.
TEST(PalCustomRestDlg, TheCountStaysWithinWhatAColumnHolds) {
    EnsureQtApplication();
    const struct {
        int start, typed, kept;
    } cases[] = {{4, 12, 12}, {4, 0, 1}, {4, 500, 500}, {4, 12000, 9999}, {300, 9, 9}};
    for (const auto& c : cases) {
        CPalCustomRestDlg dialog;
        dialog.m_count = c.start;
        ASSERT_TRUE(dialog.Create(false));
        dialog.SetDlgItemInt(CPalCustomRestDlg::kCount, c.typed);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.m_count, c.kept) << c.typed;
    }
}

// A count the dialog did not touch comes back unchanged, up to the largest a column holds.
TEST(PalCustomRestDlg, OkKeepsAnUntouchedCount) {
    // The values 1 and 9999 are the two ends of the range that the typed counts above are clamped
    // to, so opening and closing the dialog must not shift a count at either end.
    EnsureQtApplication();
    for (const int count : {1, 127, 200, 9999}) {
        CPalCustomRestDlg dialog;
        dialog.m_count = count;
        ASSERT_TRUE(dialog.Create(false));
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.m_count, count);
    }
}

// A score with a shown metronome mark, quarter at 120, in the first column and a multiple-measure
// rest of 8 on the second. Both tests count undo steps from an empty history.
class TempoAndRestProperties : public testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // Creating the mark goes through an open transaction, which records a step of its own.
        // Clearing the history at the end of the set-up takes that step away, so a later count of
        // 1 means the tested edit alone.
        CUndoTransaction& t = m_score.Transaction();
        t.Begin(1);
        m_mark = CTempoMarkChunk::CreateTempoMark(&t, m_score.Measure(0, 0), 0, m_score.doc.GetIdCounter().Next());
        t.Commit();
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use
        // m_mark without checking it.
        ASSERT_NE(m_mark, nullptr);
        m_mark->SetTempo(4, 0, 120, true);
        m_score.Column(1)->SetMultiRest(nullptr, 8);
        m_history.Clear();
    }
    // The hook is set on CDialog, not on this fixture, so it would outlive the test and answer
    // dialogs in later ones.
    void TearDown() override { CDialog::SetModalHook({}); }

    qvtest::TColumnScore m_score{1, 2};
    // A reference into m_score. Members are initialised in the order of declaration, so m_score
    // has to stay above it.
    CUndoHistory& m_history = m_score.doc.GetHistory();
    CTempoMarkChunk* m_mark = nullptr;
};

// Cancel runs first and OK second. The second opening still expects 4 and 120, which shows that
// Cancel left the mark alone, and the single undoable step at the end shows that it recorded
// nothing either.
TEST_F(TempoAndRestProperties, AMetronomeMarkTakesTheDialogsValuesAsOneStep) {
    for (const int answer : {IDCANCEL, IDOK}) {
        // The hook takes the place of the modal run: it changes the dialog's fields directly, puts
        // the button in result and returns true to say that the dialog was handled.
        CDialog::SetModalHook([answer](CDialog& dialog, int& result) {
            auto& tempo = dynamic_cast<CTempoDlg&>(dialog);
            EXPECT_EQ(tempo.m_beatUnit, 4);
            EXPECT_EQ(tempo.m_tempo, 120);
            tempo.m_beatUnit = 3;
            tempo.m_tempo = 66;
            result = answer;
            return true;
        });
        const TSymbolPropertiesResult result = EditSymbolProperties(&m_score.Transaction(), m_mark, nullptr);
        EXPECT_TRUE(result.opened);
        EXPECT_EQ(result.changed, answer == IDOK);
    }
    EXPECT_EQ(m_mark->GetBeatUnit(), 3);
    EXPECT_EQ(m_mark->GetBeatsPerMinute(), 66);
    ASSERT_EQ(m_history.CountUndoable(), 1);
    ASSERT_TRUE(m_history.Undo());
    EXPECT_EQ(m_mark->GetBeatUnit(), 4);
    EXPECT_EQ(m_mark->GetBeatsPerMinute(), 120);
    // A mark that is not shown opens nothing.
    m_mark->SetTempo(4, 0, 120, false);
    EXPECT_FALSE(HasSymbolProperties(m_mark));
}

// The column starts at 8 from the set-up. A 0 is refused here, not raised to 1 as the dialog does
// with a typed 0, and neither refused call leaves an empty step behind. Only the change to 20 is
// recorded, and undo returns to 8.
TEST_F(TempoAndRestProperties, AMultiRestCountIsOneUndoStep) {
    CSystem& column = *m_score.Column(1);
    EXPECT_FALSE(ApplyMultiRestProperties(&m_score.Transaction(), column, 8));  // unchanged
    EXPECT_FALSE(ApplyMultiRestProperties(&m_score.Transaction(), column, 0));  // out of range
    EXPECT_EQ(m_history.CountUndoable(), 0);
    EXPECT_TRUE(ApplyMultiRestProperties(&m_score.Transaction(), column, 20));
    EXPECT_EQ(column.GetMultiRestCount(), 20);
    ASSERT_EQ(m_history.CountUndoable(), 1);
    ASSERT_TRUE(m_history.Undo());
    EXPECT_EQ(column.GetMultiRestCount(), 8);
}

}  // namespace
