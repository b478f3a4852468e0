// The MIDI To ENF dialog: its opening choices by the file's format, the tuplet box following the
// NoteOn grid, quantization off greying the grids, and the choices OK hands on.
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
    Choose(dialog, CMidi2ScoreDialog::kIdcNoteOffGrid, 4);
    Choose(dialog, CMidi2ScoreDialog::kIdcMaxVoices, 2);
    Choose(dialog, CMidi2ScoreDialog::kIdcMeasuresPerSystem, 0);
    dialog.CheckDlgButton(CMidi2ScoreDialog::kIdcDurationMode, true);
    dialog.CheckDlgButton(CMidi2ScoreDialog::kIdcLengthen, true);
    dialog.CheckDlgButton(CMidi2ScoreDialog::kIdcSmoothVoices, false);
    // Quantization off greys the grids and their modes.
    dialog.ClickDlgButton(CMidi2ScoreDialog::kIdcNone);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CMidi2ScoreDialog::kIdcNone));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CMidi2ScoreDialog::kIdcNoteOnGrid));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CMidi2ScoreDialog::kIdcJustify));
    dialog.ClickDlgButton(IDOK);
    const TMidiToScoreOptions& options = dialog.GetOptions();
    EXPECT_TRUE(options.none);
    EXPECT_EQ(options.noteOnGrid, 7);
    EXPECT_EQ(options.noteOffGrid, 4);
    EXPECT_EQ(options.offMode, 1);
    EXPECT_EQ(options.rounding, 1);
    EXPECT_EQ(options.maxVoiceIndex, 2);
    EXPECT_EQ(options.measuresPerSystem, 0);
    EXPECT_FALSE(dialog.GetSmoothVoices());
}

}  // namespace
