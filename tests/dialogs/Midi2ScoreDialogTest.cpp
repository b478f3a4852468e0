// The MIDI To ENF dialog: its opening choices by the file's format, the tuplet box following the
// NoteOn grid, the grid lists following each other, quantization off and the off mode greying what
// they leave unused, and the choices OK hands on.
#include "dialogs/Midi2ScoreDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>

#include <utility>

#include "midi/model/StandaloneMidiDocument.h"
#include "platform/qt/WinApp.h"

namespace {

void Choose(CMidi2ScoreDialog& dialog, int id, int index) {
    auto* box = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id));
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(index);
}

TEST(Midi2ScoreDialog, EachDropListStandsClearOfTheControlsBelowIt) {
    EnsureQtApplication();
    CStandaloneMidiDocument file;
    CMidi2ScoreDialog dialog(file.root);
    ASSERT_TRUE(dialog.Create(false));
    using D = CMidi2ScoreDialog;
    // Each list and the control under it (the grids one above the other, the voices over the
    // density box, the measures over the systems).
    const std::pair<int, int> pairs[] = {{D::kIdcNoteOnGrid, D::kIdcNoteOffGrid},
                                         {D::kIdcNoteOffGrid, D::kIdcNoteOffMode},
                                         {D::kIdcMeasuresPerSystem, D::kIdcSystemsPerPage},
                                         {D::kIdcSystemsPerPage, D::kIdcDivideByBeats},
                                         {D::kIdcMaxVoices, D::kIdcMeasuresPerSystem}};
    for (const auto& [upper, lower] : pairs) {
        const QWidget* top = dialog.GetDlgItem(upper);
        const QWidget* bottom = dialog.GetDlgItem(lower);
        ASSERT_TRUE(top != nullptr && bottom != nullptr);
        EXPECT_LE(top->geometry().bottom(), bottom->geometry().top()) << upper << " over " << lower;
    }
}

TEST(Midi2ScoreDialog, OnlyAFormatZeroFileIsSplitByChannel) {
    EnsureQtApplication();
    for (const int format : {0, 1}) {
        CStandaloneMidiDocument file;
        file.root.SetSmfFormat(format);
        CMidi2ScoreDialog dialog(file.root);
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_EQ(dialog.IsDlgButtonChecked(CMidi2ScoreDialog::kIdcByChannel), format == 0) << format;
        EXPECT_EQ(dialog.IsDlgItemEnabled(CMidi2ScoreDialog::kIdcByChannel), format == 0) << format;
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.GetOptions().byChannel, format == 0) << format;
        // The opening choices: sixteenth grids, note-offs snapped, justified, one voice, three measures a line.
        const TMidiToScoreOptions& options = dialog.GetOptions();
        EXPECT_FALSE(options.none);
        EXPECT_EQ(options.noteOnGrid, 6);
        EXPECT_EQ(options.noteOffGrid, 6);
        EXPECT_EQ(options.offMode, 0);
        EXPECT_EQ(options.rounding, 2);
        EXPECT_EQ(options.maxVoiceIndex, 0);
        EXPECT_EQ(options.measuresPerSystem, 3);
        EXPECT_TRUE(dialog.GetSmoothVoices());
        EXPECT_TRUE(dialog.GetDivideByBeats());
    }
}

TEST(Midi2ScoreDialog, TheTupletBoxShowsWhetherTheNoteOnGridIsATripletGrid) {
    EnsureQtApplication();
    CStandaloneMidiDocument file;
    CMidi2ScoreDialog dialog(file.root);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CMidi2ScoreDialog::kIdcTuplets));
    for (int grid = 0; grid < CMidi2ScoreDialog::kGridCount; ++grid) {
        Choose(dialog, CMidi2ScoreDialog::kIdcNoteOnGrid, grid);
        EXPECT_EQ(dialog.IsDlgButtonChecked(CMidi2ScoreDialog::kIdcTuplets), grid == 5 || grid == 7 || grid == 9) << grid;
    }
}

TEST(Midi2ScoreDialog, TheChoicesMadeAreTheOptionsOkHandsOn) {
    EnsureQtApplication();
    CStandaloneMidiDocument file;
    CMidi2ScoreDialog dialog(file.root);
    ASSERT_TRUE(dialog.Create(false));
    Choose(dialog, CMidi2ScoreDialog::kIdcNoteOnGrid, 7);
    Choose(dialog, CMidi2ScoreDialog::kIdcNoteOffGrid, 5);
    Choose(dialog, CMidi2ScoreDialog::kIdcMaxVoices, 2);
    Choose(dialog, CMidi2ScoreDialog::kIdcMeasuresPerSystem, 0);
    dialog.CheckDlgButton(CMidi2ScoreDialog::kIdcDurationMode, true);
    dialog.CheckDlgButton(CMidi2ScoreDialog::kIdcLengthen, true);
    dialog.CheckDlgButton(CMidi2ScoreDialog::kIdcSmoothVoices, false);
    dialog.ClickDlgButton(IDOK);
    const TMidiToScoreOptions& options = dialog.GetOptions();
    EXPECT_FALSE(options.none);
    EXPECT_EQ(options.noteOnGrid, 7);
    EXPECT_EQ(options.noteOffGrid, 5);
    EXPECT_EQ(options.offMode, 1);
    EXPECT_EQ(options.rounding, 1);
    EXPECT_EQ(options.maxVoiceIndex, 2);
    EXPECT_EQ(options.measuresPerSystem, 0);
    EXPECT_FALSE(dialog.GetSmoothVoices());
}

// A grid chosen in one list sets the other: both end straight or both triplet, and the NoteOff
// grid no coarser than the NoteOn grid (a larger index is a finer grid).
TEST(Midi2ScoreDialog, TheGridListsKeepEachOtherOfOneKind) {
    EnsureQtApplication();
    using D = CMidi2ScoreDialog;
    struct TCase {
        int on, off;  // before
        int list, chosen;
        int wantOn, wantOff;
    };
    const TCase cases[] = {
        {6, 6, D::kIdcNoteOnGrid, 5, 5, 5},   // "1/8 Triplet" NoteOn: NoteOff to "1/8 Triplet"
        {6, 6, D::kIdcNoteOffGrid, 3, 6, 3},  // "1/4" NoteOff under "1/16": both stay
        {6, 6, D::kIdcNoteOnGrid, 2, 2, 2},   // "1/2" NoteOn: NoteOff follows to "1/2"
        {6, 6, D::kIdcNoteOffGrid, 8, 8, 8},  // a finer NoteOff takes the NoteOn along
        {7, 7, D::kIdcNoteOnGrid, 4, 4, 4},   // straight NoteOn over triplets: NoteOff one coarser
        {6, 6, D::kIdcNoteOffGrid, 7, 7, 7},  // triplet NoteOff under straight: NoteOn to the triplet
        {4, 4, D::kIdcNoteOnGrid, 9, 9, 5},   // triplet NoteOn over straight: NoteOff one finer
    };
    for (const TCase& c : cases) {
        CStandaloneMidiDocument file;
        D dialog(file.root);
        ASSERT_TRUE(dialog.Create(false));
        Choose(dialog, D::kIdcNoteOffGrid, c.off);
        Choose(dialog, D::kIdcNoteOnGrid, c.on);
        Choose(dialog, D::kIdcNoteOffGrid, c.off);
        Choose(dialog, c.list, c.chosen);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.GetOptions().noteOnGrid, c.wantOn) << c.list << " " << c.chosen << " from " << c.on << "/" << c.off;
        EXPECT_EQ(dialog.GetOptions().noteOffGrid, c.wantOff) << c.list << " " << c.chosen << " from " << c.on << "/" << c.off;
    }
}

// "None" greys the grids and modes and sets the finest grid; "1/128" in a list checks it; unchecked,
// the grids are sixteenths again. The rounding modes serve the duration mode only, whose label says so.
TEST(Midi2ScoreDialog, NoneAndTheOffModeGreyWhatTheyLeaveUnused) {
    EnsureQtApplication();
    using D = CMidi2ScoreDialog;
    CStandaloneMidiDocument file;
    D dialog(file.root);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetDlgItemText(D::kIdcNoteOffLabel), "NoteOff");
    EXPECT_FALSE(dialog.IsDlgItemEnabled(D::kIdcJustify));
    dialog.CheckDlgButton(D::kIdcDurationMode, true);
    EXPECT_EQ(dialog.GetDlgItemText(D::kIdcNoteOffLabel), "NoteDuration");
    EXPECT_TRUE(dialog.IsDlgItemEnabled(D::kIdcJustify));

    Choose(dialog, D::kIdcNoteOffGrid, 0);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(D::kIdcNone));
    for (const int control : {D::kIdcNoteOnGrid, D::kIdcNoteOffGrid, D::kIdcNoteOffMode, D::kIdcJustify}) {
        EXPECT_FALSE(dialog.IsDlgItemEnabled(control)) << control;
    }
    dialog.ClickDlgButton(D::kIdcNone);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(D::kIdcNone));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(D::kIdcNoteOnGrid));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(D::kIdcJustify));
    dialog.ClickDlgButton(D::kIdcNone);
    dialog.ClickDlgButton(IDOK);
    const TMidiToScoreOptions& options = dialog.GetOptions();
    EXPECT_TRUE(options.none);
    EXPECT_EQ(options.noteOnGrid, 0);
    EXPECT_EQ(options.noteOffGrid, 0);
}

}  // namespace
