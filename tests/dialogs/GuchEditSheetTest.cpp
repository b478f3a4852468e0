// The fretboard editor: marks set with the mouse on the painted diagram (a muted-string click on a
// fret row places a dot, a barre dragged over strings, a right click clears), the strings and
// position lists, the diagram clipboard; Change in the Guitar Chord dialog stores the new
// fingering in the library entry on OK and leaves it on Cancel.
#include "dialogs/GuchEditSheet.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <QPushButton>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/GuchMainDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "score/tables/GuchLibrary.h"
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

// A narrower frame hides strings without clearing them: marks on strings 6 and 7 of an eight-string
// frame are there again once the frame has eight strings again.
TEST(GuchEditSheet, StringsBeyondANarrowerFrameKeepTheirMarks) {
    TOpenEditor opened;
    ASSERT_TRUE(opened.created);
    auto* frames = dynamic_cast<QComboBox*>(opened.sheet.GetDlgItem(ES::kIdcFrame));
    ASSERT_NE(frames, nullptr);
    const auto choose = [&](int item) {
        frames->setCurrentIndex(item);
        frames->activated(item);
        opened.Paint();
    };
    choose(14);  // 8 x 5
    ASSERT_EQ(opened.sheet.GetChord().GetChord().frame, 0x86);
    opened.At(CGuchCtrl::kLeftDown, 6, 2);
    opened.At(CGuchCtrl::kLeftDown, 7, 3);
    choose(2);  // 6 x 5
    EXPECT_EQ(opened.sheet.GetChord().GetChord().frame, 0x66);
    choose(14);
    EXPECT_EQ(opened.Word(6), CGuitarChunkData::kMarker | 2);
    EXPECT_EQ(opened.Word(7), CGuitarChunkData::kMarker | 3);
}

// The Frets page's six buttons show pictures with their names as tool tips; a tool shows its down
// picture while it is chosen, Paste its disabled one until a diagram was copied; the page's
// fretboard picture stands beside them, clear of the buttons and the preview.
TEST(GuchEditSheet, TheFretsPageButtonsArePicturesNamedByTheirTips) {
    TOpenEditor opened;
    ASSERT_TRUE(opened.created);
    ES& sheet = opened.sheet;
    const struct {
        int id;
        const char* tip;
    } buttons[] = {{ES::kToolString, "String Marker"}, {ES::kToolMute, "Mute String Marker"},
                   {ES::kToolBarre, "Barre Marker"},   {ES::kIdcClearAll, "Clear all"},
                   {ES::kIdcCopy, "Copy"},             {ES::kIdcPaste, "Paste"}};
    std::vector<QImage> pictures;
    std::vector<QRect> places = {sheet.GetDlgItem(ES::kIdcPreview)->geometry()};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.tip);
        auto* button = dynamic_cast<QAbstractButton*>(sheet.GetDlgItem(b.id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip().toStdString(), b.tip);
        EXPECT_TRUE(button->text().isEmpty());
        ASSERT_FALSE(button->icon().isNull());
        const QSize size = button->iconSize();
        EXPECT_GE(button->width(), size.width());
        EXPECT_GE(button->height(), size.height());
        const QImage up = button->icon().pixmap(size, QIcon::Normal, QIcon::Off).toImage();
        for (const QImage& other : pictures) EXPECT_NE(up, other);
        pictures.push_back(up);
        places.push_back(button->geometry());
    }
    // The chosen tool's picture is its down one.
    sheet.ClickDlgButton(ES::kToolBarre);
    auto* barre = dynamic_cast<QAbstractButton*>(sheet.GetDlgItem(ES::kToolBarre));
    EXPECT_TRUE(barre->isChecked());
    EXPECT_NE(barre->icon().pixmap(barre->iconSize(), QIcon::Normal, QIcon::On).toImage(),
              barre->icon().pixmap(barre->iconSize(), QIcon::Normal, QIcon::Off).toImage());
    auto* paste = dynamic_cast<QAbstractButton*>(sheet.GetDlgItem(ES::kIdcPaste));
    EXPECT_NE(paste->icon().pixmap(paste->iconSize(), QIcon::Disabled, QIcon::Off).toImage(),
              paste->icon().pixmap(paste->iconSize(), QIcon::Normal, QIcon::Off).toImage());
    auto* picture = dynamic_cast<QLabel*>(sheet.GetDlgItem(ES::kIdcPicture));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    places.push_back(picture->geometry());
    for (size_t i = 0; i < places.size(); ++i) {
        for (size_t j = i + 1; j < places.size(); ++j) EXPECT_FALSE(places[i].intersects(places[j])) << i << " " << j;
    }
}

// Over the diagram the cursor shows the chosen tool, and while a barre is drawn a cursor of its own.
TEST(GuchEditSheet, TheCursorShowsTheToolAndABarreBeingDrawn) {
    TOpenEditor opened;
    ASSERT_TRUE(opened.created);
    const CGuchCtrl& preview = *opened.sheet.GetPreview();
    const auto shown = [&preview]() { return preview.cursor().pixmap().toImage(); };
    std::vector<QImage> cursors;
    for (const int tool : {ES::kToolString, ES::kToolMute, ES::kToolBarre}) {
        SCOPED_TRACE(tool);
        opened.sheet.ClickDlgButton(tool);
        EXPECT_EQ(preview.cursor().shape(), Qt::BitmapCursor);
        for (const QImage& other : cursors) EXPECT_NE(shown(), other);
        cursors.push_back(shown());
    }
    opened.At(CGuchCtrl::kLeftDown, 1, 2);
    const QImage drawing = shown();
    for (const QImage& other : cursors) EXPECT_NE(drawing, other);
    opened.At(CGuchCtrl::kLeftUp, 1, 2);
    EXPECT_EQ(shown(), cursors.back());
}

// In the Add mode the buttons and the picture stand on the Frets page, inside its frame.
TEST(GuchEditSheet, TheFretsPageHoldsItsButtonsInTheAddMode) {
    EnsureQtApplication();
    CGuchLibrary library;
    ES sheet(&library);
    CGuitarChunkData chord;
    chord.root = 1;
    chord.frame = 0x66;
    chord.position = 1;
    sheet.GetChord().SetChord(chord);
    ASSERT_TRUE(sheet.Create(false));
    QWidget* pages = sheet.GetDlgItem(ES::kIdcPages);
    ASSERT_NE(pages, nullptr);
    for (const int id : {ES::kToolString, ES::kToolMute, ES::kToolBarre, ES::kIdcClearAll, ES::kIdcCopy, ES::kIdcPaste,
                         ES::kIdcPicture}) {
        SCOPED_TRACE(id);
        QWidget* control = sheet.GetDlgItem(id);
        ASSERT_NE(control, nullptr);
        EXPECT_NE(control->parentWidget(), sheet.GetWindow());  // on the page
        EXPECT_GE(control->x(), 0);
        EXPECT_LE(control->geometry().right() + 4, pages->width());
        EXPECT_LE(control->geometry().bottom() + 30, pages->height());  // below the tabs
    }
    sheet.DestroyWindow();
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

// Any dialog run while the sheet adds (the "Ready" notice) ends at once.
struct TNoticesEnd {
    TNoticesEnd()
        : previous(CDialog::SetModalHook([](CDialog&, int& result) {
              result = IDOK;
              return true;
          })) {}
    ~TNoticesEnd() { CDialog::SetModalHook(previous); }
    CDialog::TModalHook previous;
};

// Answers every question with the given button and counts them.
struct TAnswers {
    explicit TAnswers(int answer) {
        QvSetMessageBoxSink([this, answer](unsigned id, const std::string& text, unsigned) {
            ++asked;
            last = text;
            return answer;
        });
    }
    ~TAnswers() { QvSetMessageBoxSink({}); }
    int asked = 0;
    std::string last;
};

CGuitarChunkData ChordOf(uint8_t root, uint16_t firstString) {
    CGuitarChunkData chord;
    chord.root = root;
    chord.frame = 0x66;
    chord.position = 1;
    chord.strings[0] = firstString;
    return chord;
}

TEST(GuchEditSheet, AddModeAddsEachNewChordOnceAndStaysOpen) {
    TQtReady qt;
    TNoticesEnd notices;
    TAnswers answers(qvmb::kIdNo);
    CGuchLibrary library;
    ES sheet(&library);
    sheet.GetChord().SetChord(ChordOf(1, CGuitarChunkData::kMarker | 1));
    ASSERT_TRUE(sheet.Create(false));
    auto* add = dynamic_cast<QPushButton*>(sheet.GetDlgItem(IDOK));
    auto* done = dynamic_cast<QPushButton*>(sheet.GetDlgItem(IDCANCEL));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(add->text().toStdString(), "Add");
    EXPECT_EQ(done->text().toStdString(), "Done");
    EXPECT_EQ(sheet.GetWindow()->windowTitle().toStdString(), "Add Guitar Chords");
    ASSERT_TRUE(sheet.IsDlgItemEnabled(IDOK));

    sheet.ClickDlgButton(IDOK);
    EXPECT_EQ(library.GetCount(), 1);
    EXPECT_FALSE(sheet.IsDlgItemEnabled(IDOK));  // the same chord cannot go in twice
    sheet.ClickDlgButton(IDOK);
    EXPECT_EQ(library.GetCount(), 1);
    EXPECT_TRUE(sheet.IsWindow());

    // A new root on the Label page makes a new chord: Add comes back and appends it.
    auto* roots = dynamic_cast<QComboBox*>(sheet.GetDlgItem(ES::kIdcRoot));
    ASSERT_NE(roots, nullptr);
    roots->setCurrentIndex(1);
    roots->activated(1);
    EXPECT_EQ(sheet.GetChord().GetChord().root, 2);
    EXPECT_EQ(sheet.GetDlgItemText(ES::kIdcLabelLabel), "D");
    ASSERT_TRUE(sheet.IsDlgItemEnabled(IDOK));
    sheet.ClickDlgButton(IDOK);
    ASSERT_EQ(library.GetCount(), 2);
    CGuitarChunkData second;
    ASSERT_GE(library.GetChord(1, second), 0);
    EXPECT_EQ(second.root, 2);
    EXPECT_EQ(second.strings[0], CGuitarChunkData::kMarker | 1);
    EXPECT_EQ(answers.asked, 0);
    EXPECT_EQ(sheet.GetAddedCount(), 2);

    sheet.ClickDlgButton(IDCANCEL);
    EXPECT_EQ(library.GetCount(), 2);
}

// A label the library knows with another diagram is added only when the user says so.
TEST(GuchEditSheet, AnotherDiagramForAKnownLabelIsAddedOnlyOnYes) {
    TQtReady qt;
    TNoticesEnd notices;
    for (const int answer : {qvmb::kIdNo, qvmb::kIdYes}) {
        SCOPED_TRACE(answer);
        TAnswers answers(answer);
        CGuchLibrary library;
        library.AddChord(ChordOf(1, CGuitarChunkData::kMarker | 1));
        ES sheet(&library);
        sheet.GetChord().SetChord(ChordOf(1, CGuitarChunkData::kMarker | 3));
        ASSERT_TRUE(sheet.Create(false));
        ASSERT_TRUE(sheet.IsDlgItemEnabled(IDOK));
        sheet.ClickDlgButton(IDOK);
        EXPECT_EQ(answers.asked, 1);
        const std::string question = "The guitar chord with label 'C' already exists in the library.";
        EXPECT_NE(answers.last.find(question), std::string::npos) << answers.last;
        EXPECT_EQ(library.GetCount(), answer == qvmb::kIdYes ? 2 : 1);
        EXPECT_EQ(sheet.IsDlgItemEnabled(IDOK), answer != qvmb::kIdYes);
    }
}

// Add... in the Guitar Chord dialog: the sheet starts from the working chord (a root and a frame
// given where it has none); a chord added there becomes the current entry and the library is saved.
TEST(GuchEditSheet, AddInTheGuitarChordDialogMakesTheAddedChordCurrent) {
    TQtReady qt;
    TAnswers answers(qvmb::kIdNo);
    const CGuitarChunkData c = ChordOf(1, CGuitarChunkData::kMarker | 1);
    LastGuitarChord().SetChord(c);
    CGuchMainDlg dialog;
    dialog.GetLibrary().AddChord(c);
    dialog.SetLibraryPath({});
    CGuitarChunkData bare;  // no root, no frame
    dialog.GetWorkingChord().SetChord(bare);
    ASSERT_TRUE(dialog.Create(false));
    ASSERT_TRUE(dialog.IsDlgItemEnabled(CGuchMainDlg::kIdcAdd));
    CGuitarChunkData seen;
    const CDialog::TModalHook previous = CDialog::SetModalHook([&seen](CDialog& shown, int& result) {
        result = IDOK;
        auto* sheet = dynamic_cast<CGuchEditSheet*>(&shown);
        if (sheet == nullptr) return true;
        seen = sheet->GetChord().GetChord();
        CGuitarChunkData record = seen;
        record.root = 5;  // G, a label the library lacks
        record.strings[1] = CGuitarChunkData::kMarker | 2;
        sheet->GetChord().SetChord(record);
        if (!sheet->Create(false)) return true;
        sheet->ClickDlgButton(IDOK);
        sheet->DestroyWindow();
        result = IDCANCEL;
        return true;
    });
    dialog.ClickDlgButton(CGuchMainDlg::kIdcAdd);
    CDialog::SetModalHook(previous);

    EXPECT_EQ(seen.root & CGuitarChunkData::kLetterMask, 1);
    EXPECT_NE(seen.frame, 0);
    ASSERT_EQ(dialog.GetLibrary().GetCount(), 2);
    EXPECT_EQ(dialog.GetCurrentIndex(), 1);
    EXPECT_EQ(dialog.GetWorkingChord().GetChord().root, 5);
    EXPECT_EQ(dialog.GetWorkingChord().GetChord().strings[1], CGuitarChunkData::kMarker | 2);
    EXPECT_TRUE(dialog.IsLibraryChanged());
    EXPECT_EQ(dialog.GetDlgItemText(CGuchMainDlg::kIdcLabel), "G");
}

}  // namespace
