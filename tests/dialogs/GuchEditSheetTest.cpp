// The fretboard editor: marks set with the mouse on the painted diagram (a muted-string click on a
// fret row places a dot, a barre dragged over strings, a right click clears), the strings and
// position lists, the diagram clipboard; Change in the Guitar Chord dialog stores the new
// fingering in the library entry on OK and leaves it on Cancel.
#include "dialogs/GuchEditSheet.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <cstdio>
#include <string>

#include "dialogs/GuchMainDlg.h"
#include "platform/qt/WinApp.h"
#include "score/tables/GuitarChunkData.h"

namespace {

using ES = CGuchEditSheet;

struct TQtReady {
    TQtReady() { EnsureQtApplication(); }
};

// A C chord on six strings, five rows, opened and painted so that the diagram can be clicked.
struct TOpenEditor : TQtReady {
    TOpenEditor() {
        CGuitarChunkData chord;
        chord.root = 1;
        chord.frame = 0x66;
        chord.position = 1;
        sheet.GetChord().SetChord(chord);
        created = sheet.Create(false);
        if (created) sheet.GetPreview()->resize(220, 180);
        Paint();
    }
    void Paint() {
        if (created) sheet.GetPreview()->grab();
    }
    // The middle of a string at the middle of a row (row 0 is above the nut).
    void At(int event, int string, int row) {
        const CGuchCtrl& preview = *sheet.GetPreview();
        const int x = preview.GetStringX()[size_t(string)];
        const int lower = preview.GetRowY()[size_t(row)];
        const int upper = row > 0 ? preview.GetRowY()[size_t(row - 1)] : lower - 10;
        sheet.OnPreviewMouse(event, x, (lower + upper) / 2);
        Paint();
    }
    uint16_t Word(int string) { return sheet.GetChord().GetChord().strings[size_t(string)]; }
    ES sheet;
    bool created = false;
};

TEST(GuchEditSheet, TheDiagramIsHitStringByStringAndRowByRow) {
    TOpenEditor opened;
    ASSERT_TRUE(opened.created);
    const CGuchCtrl& preview = *opened.sheet.GetPreview();
    ASSERT_EQ(preview.GetStringX().size(), 6u);
    ASSERT_GE(preview.GetRowY().size(), 5u);
    for (int string = 0; string < 6; ++string) {
        for (int row = 0; row < 5; ++row) {
            int s = -1;
            int r = -1;
            const int lower = preview.GetRowY()[size_t(row)];
            const int upper = row > 0 ? preview.GetRowY()[size_t(row - 1)] : lower - 10;
            ASSERT_TRUE(preview.HitTest(preview.GetStringX()[size_t(string)], (lower + upper) / 2, s, r));
            EXPECT_EQ(s, string);
            EXPECT_EQ(r, row);
        }
    }
}

TEST(GuchEditSheet, AMuteClickOnAFretRowPlacesADotAndTakesTheStringTool) {
    TOpenEditor opened;
    ASSERT_TRUE(opened.created);
    opened.sheet.ClickDlgButton(ES::kToolMute);
    ASSERT_EQ(opened.sheet.GetTool(), ES::kToolMute);
    // Above the nut the mute mark stays a mute mark.
    opened.At(CGuchCtrl::kLeftDown, 0, 0);
    EXPECT_EQ(opened.Word(0), CGuitarChunkData::kMuted);
    opened.At(CGuchCtrl::kLeftDown, 2, 3);
    EXPECT_EQ(opened.sheet.GetTool(), ES::kToolString);
    EXPECT_EQ(opened.Word(2), CGuitarChunkData::kMarker | 3);
    // A right click clears the string.
    opened.At(CGuchCtrl::kRightDown, 2, 1);
    EXPECT_EQ(opened.Word(2), 0);
}

TEST(GuchEditSheet, ABarreDraggedOverStringsIsKeptAndOneNotDraggedIsDropped) {
    TOpenEditor opened;
    ASSERT_TRUE(opened.created);
    opened.sheet.ClickDlgButton(ES::kToolBarre);
    opened.At(CGuchCtrl::kLeftDown, 1, 2);
    opened.At(CGuchCtrl::kMove, 3, 2);
    opened.At(CGuchCtrl::kMove, 4, 2);
    opened.At(CGuchCtrl::kLeftUp, 4, 2);
    EXPECT_EQ(opened.Word(1), CGuitarChunkData::kBarre | (2 << 8) | (4 << 12));
    opened.At(CGuchCtrl::kLeftDown, 0, 1);
    opened.At(CGuchCtrl::kLeftUp, 0, 1);
    EXPECT_EQ(opened.Word(0), 0);
    EXPECT_EQ(opened.Word(1), CGuitarChunkData::kBarre | (2 << 8) | (4 << 12));
}

TEST(GuchEditSheet, ListsSetFrameAndPositionAndTheClipboardCarriesADiagramToTheNextSheet) {
    {
        TOpenEditor opened;
        ASSERT_TRUE(opened.created);
        auto* frames = dynamic_cast<QComboBox*>(opened.sheet.GetDlgItem(ES::kIdcFrame));
        EXPECT_EQ(frames->currentIndex(), 2);  // 6 x 5
        frames->setCurrentIndex(12);
        frames->activated(12);
        auto* positions = dynamic_cast<QComboBox*>(opened.sheet.GetDlgItem(ES::kIdcPosition));
        positions->setCurrentIndex(10);
        positions->activated(10);
        EXPECT_EQ(opened.sheet.GetChord().GetChord().frame, 0x77);
        EXPECT_EQ(opened.sheet.GetChord().GetChord().position, 12);
        opened.Paint();
        opened.At(CGuchCtrl::kLeftDown, 6, 4);
        opened.sheet.ClickDlgButton(ES::kIdcCopy);
        opened.sheet.ClickDlgButton(ES::kIdcClearAll);
        EXPECT_EQ(opened.Word(6), 0);
        EXPECT_EQ(opened.sheet.GetChord().GetChord().frame, 0x77);
    }
    TOpenEditor next;
    ASSERT_TRUE(next.created);
    ASSERT_TRUE(next.sheet.IsDlgItemEnabled(ES::kIdcPaste));
    next.sheet.ClickDlgButton(ES::kIdcPaste);
    EXPECT_EQ(next.sheet.GetChord().GetChord().frame, 0x77);
    EXPECT_EQ(next.Word(6), CGuitarChunkData::kMarker | 4);
    EXPECT_EQ(dynamic_cast<QComboBox*>(next.sheet.GetDlgItem(ES::kIdcPosition))->currentIndex(), 10);
}

TEST(GuchEditSheet, ChangeStoresTheNewFingeringInTheEntryOnOkOnly) {
    EnsureQtApplication();
    CGuitarChunkData c;
    c.root = 1;
    c.frame = CGuitarChunkData::kDefaultFrame;
    c.position = 1;
    c.strings[0] = 0x11;
    CGuitarChunkData g = c;
    g.root = 5;
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        CGuitarChunkData used = c;
        LastGuitarChord().SetChord(used);
        CGuchMainDlg dialog;
        dialog.GetLibrary().AddChord(c);
        dialog.GetLibrary().AddChord(g);
        dialog.SetLibraryPath({});
        dialog.GetWorkingChord().SetChord(c);
        ASSERT_TRUE(dialog.Create(false));
        ASSERT_TRUE(dialog.IsDlgItemEnabled(CGuchMainDlg::kIdcChange));
        const CDialog::TModalHook previous = CDialog::SetModalHook([ok](CDialog& shown, int& result) {
            auto* sheet = dynamic_cast<CGuchEditSheet*>(&shown);
            if (sheet == nullptr) return false;
            CGuitarChunkData record = sheet->GetChord().GetChord();
            record.strings[0] = CGuitarChunkData::kMarker | 2;
            sheet->GetChord().SetChord(record);
            result = ok ? IDOK : IDCANCEL;
            return true;
        });
        dialog.ClickDlgButton(CGuchMainDlg::kIdcChange);
        CDialog::SetModalHook(previous);
        CGuitarChunkData entry;
        ASSERT_EQ(dialog.GetLibrary().GetChord(0, entry), 0);
        EXPECT_EQ(entry.strings[0], ok ? CGuitarChunkData::kMarker | 2 : 0x11);
        EXPECT_EQ(dialog.IsLibraryChanged(), ok);
        EXPECT_EQ(dialog.GetWorkingChord().GetChord().strings[0], entry.strings[0]);
    }
}

}  // namespace
