// The Guitar Chord dialog on a small hand-made library: the label finds its first fingering, the
// index edit clamps, the long form setting changes the tonality list, Delete and Cancel still save
// the library (a failed write keeps the old file), OK with nothing changed writes nothing.
#include "dialogs/GuchMainDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QLineEdit>
#include <QRgb>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/WinApp.h"
#include "score/settings/PreferenceIds.h"
#include "score/tables/GuitarChunkData.h"

namespace {

using GD = CGuchMainDlg;
namespace fs = std::filesystem;

// Stands in for the score's preferences with just the two settings these tests read back: tonality
// names in the long form, and a chord scale of 100 percent.
class TDocumentPreferences : public IPropertiesOwner {
public:
    TDocumentPreferences() {
        CreatePreferences(false);
        AddBool(kPrefChordLongNames, false, true);
        AddInt(kPrefChordScale, false, 100);
    }
};

// Builds a record in the default frame at position 1 with only the first string set, so two chords
// of one label differ in that string alone.
CGuitarChunkData Chord(uint8_t root, const char* tonality, uint16_t firstString) {
    CGuitarChunkData chord;
    chord.root = root;
    // The copy is bounded by the field and stays terminated; a tonality longer than the field
    // would be cut.
    std::snprintf(chord.tonality, sizeof(chord.tonality), "%s", tonality);
    chord.frame = CGuitarChunkData::kDefaultFrame;
    chord.position = 1;
    chord.strings[0] = firstString;
    return chord;
}

// C, A minor twice (two fingerings), G.
std::vector<CGuitarChunkData> SmallLibrary() {
    // The order matters, because the tests use the positions: C is 0, the A minor fingerings are 1
    // and 2, G is 3. Only 0x10 against 0x12 tells the two A minors apart.
    return {Chord(1, "", 0x10), Chord(6, "min", 0x10), Chord(6, "min", 0x12), Chord(5, "", 0x13)};
}

// A base class is constructed before the members of the derived one, so the Qt application exists
// by the time the dialog member of TOpenDialog is built.
struct TQtFirst {
    TQtFirst() { EnsureQtApplication(); }
};

// Prepares the dialog but does not open it, so that a test can still replace the working chord or
// the template before it calls Open().
struct TOpenDialog : TQtFirst {
    explicit TOpenDialog(const std::string& path) {
        // A template that was used before: the dialog keeps the chord it is given.
        CGuitarChunkData used = Chord(1, "", 0x10);
        // The template is shared by the whole process, and other tests change it; setting it here
        // makes each test independent of the order they run in.
        LastGuitarChord().SetChord(used);
        dialog.GetWorkingChord().SetOwner(&preferences);
        for (const CGuitarChunkData& chord : SmallLibrary()) dialog.GetLibrary().AddChord(chord);
        dialog.SetLibraryPath(path);
    }
    bool Open() { return dialog.Create(false); }
    void Choose(int id, int index) {
        auto* box = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id));
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated(), which Qt reserves for a choice by
        // the user, so the signal is sent by hand.
        box->activated(index);
    }
    void TypeIndex(const std::string& text) {
        auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(GD::kIdcIndex));
        edit->setText(QString::fromStdString(text));
        // setText() emits textChanged() but not textEdited(); the latter is emitted here to act as
        // typing.
        edit->textEdited(edit->text());
    }
    // Declared before the dialog because the working chord is given a pointer to it: members are
    // destroyed in reverse order, so the preferences outlive the dialog.
    TDocumentPreferences preferences;
    CGuchMainDlg dialog;
};

// Gives each test a folder of its own, named by process id and test name, so that test processes
// running side by side do not share a library file.
class GuchMainDlgTest : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(m_dir); }
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("qv-guch-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an interrupted run may already have this
        // name; it is emptied before use.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Only the path is made, not the file. A file found there later was therefore written by
        // the dialog.
        m_path = (m_dir / "Quavertine.GCL").string();
    }
    fs::path m_dir;
    std::string m_path;
};

TEST_F(GuchMainDlgTest, ALabelShowsTheFirstFingeringOfItsEntriesWithItsRank) {
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    GD& d = opened.dialog;
    // Opened on C with its fingering: the first entry.
    EXPECT_EQ(d.GetCurrentIndex(), 0);
    // The edit counts from 1 while GetCurrentIndex() counts from 0.
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcIndex), "1");
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcIndexCaption), "&Index (1..4)");
    // Root A and the minor tonality: the first of the two A minor fingerings.
    opened.Choose(GD::kIdcRoot, 5);
    // List positions run one below the stored roots: item 5 is root 6, the letter A. With the root
    // alone changed the label is a plain A, which the library lacks; the tonality then leads to
    // entry 1.
    opened.Choose(GD::kIdcTonality, 2);
    EXPECT_EQ(d.GetCurrentIndex(), 1);
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcLabel), "Amin");
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcRank), "1/2");
    EXPECT_TRUE(d.IsDlgItemEnabled(GD::kIdcPrimary));
    EXPECT_EQ(d.GetWorkingChord().GetChord().strings[0], 0x10);
    // A label the library does not hold: no entry, Delete off.
    opened.Choose(GD::kIdcRoot, 1);
    // Item 1 is root 2, and the tonality is still minor, so the label looked for is D minor.
    EXPECT_EQ(d.GetCurrentIndex(), -1);
    EXPECT_FALSE(d.IsDlgItemEnabled(GD::kIdcDelete));
    // A frame of 0 marks a chord without a fingering, so the A minor diagram is not carried over
    // to the new label.
    EXPECT_EQ(d.GetWorkingChord().GetChord().frame, 0);
}

TEST_F(GuchMainDlgTest, TheLongFormSettingNamesTheTonalitiesOfTheList) {
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    GD& d = opened.dialog;
    auto* tonalities = dynamic_cast<QComboBox*>(d.GetDlgItem(GD::kIdcTonality));
    ASSERT_NE(tonalities, nullptr);
    EXPECT_EQ(tonalities->itemText(2).toStdString(), "min");
    EXPECT_TRUE(d.IsDlgButtonChecked(GD::kIdcLongTonality));
    d.ClickDlgButton(GD::kIdcLongTonality);
    // The click reaches the preference at once, without waiting for OK, and the list already open
    // is renamed in place.
    EXPECT_FALSE(opened.preferences.GetPrefBool(kPrefChordLongNames));
    EXPECT_EQ(tonalities->itemText(1).toStdString(), "M");
    EXPECT_EQ(tonalities->itemText(2).toStdString(), "m");
}

TEST_F(GuchMainDlgTest, TheIndexIsClampedToTheLibraryAndSharpAndFlatExcludeEachOther) {
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    GD& d = opened.dialog;
    opened.TypeIndex("999");
    // The clamped number is written back into the edit: with four entries "999" becomes 4, which
    // is index 3, and "0" becomes 1, which is index 0.
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcIndex), "4");
    EXPECT_EQ(d.GetCurrentIndex(), 3);
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcLabel), "G");
    opened.TypeIndex("0");
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcIndex), "1");
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcLabel), "C");
    d.ClickDlgButton(GD::kIdcRootSharp);
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcLabel), "C#");
    d.ClickDlgButton(GD::kIdcRootFlat);
    // Choosing flat takes the sharp away, so the label goes from C# to Cb instead of collecting
    // both signs.
    EXPECT_FALSE(d.IsDlgButtonChecked(GD::kIdcRootSharp));
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcLabel), "Cb");
}

TEST_F(GuchMainDlgTest, ScaleIsKeptWithinTenToFiveHundredForEveryChordOfTheScore) {
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    GD& d = opened.dialog;
    auto* scale = dynamic_cast<QLineEdit*>(d.GetDlgItem(GD::kIdcScale));
    const struct {
        const char* typed;
        const char* shown;
        int preference;
        int own;
    } cases[] = {{"700", "500", 500, 100}, {"5", "10", 10, 10}, {"60", "60", 60, 60}};
    // The preference takes the clamped number, but the chord's own percentage stops at 100: 700 is
    // stored as 500 and gives 100, whereas 5 gives 10 in both places and 60 stays 60.
    for (const auto& c : cases) {
        scale->setText(QString::fromLatin1(c.typed));
        scale->textEdited(scale->text());
        EXPECT_EQ(d.GetDlgItemText(GD::kIdcScale), c.shown);
        EXPECT_EQ(opened.preferences.GetPrefInt(kPrefChordScale), c.preference);
        EXPECT_EQ(d.GetWorkingChord().GetScalePercent(), c.own);
    }
}

// Opened on a symbol, the preview shows the symbol's own diagram even where the library has no
// such fingering; the hint shows only for a label without an entry.
TEST_F(GuchMainDlgTest, ThePreviewShowsTheSymbolsOwnDiagramOutsideTheLibrary) {
    const struct {
        const char* name;
        CGuitarChunkData chord;
        int index;
        bool diagram;
    } cases[] = {
        {"a library fingering", Chord(1, "", 0x10), 0, true},
        {"a fingering of its own", Chord(1, "", 0x14), -1, true},
        {"no fingering", [] {
             // Chord() fills in the default frame, so the frame has to be cleared afterwards to
             // get a label without a diagram.
             CGuitarChunkData bare = Chord(1, "", 0);
             bare.frame = 0;
             return bare;
         }(), -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOpenDialog opened(m_path);
        // Set before Open(), since the dialog looks up its entry for the working chord as it
        // opens.
        opened.dialog.GetWorkingChord().SetChord(c.chord);
        ASSERT_TRUE(opened.Open());
        GD& d = opened.dialog;
        auto* preview = dynamic_cast<CGuchCtrl*>(d.GetDlgItem(GD::kIdcPreview));
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(d.GetCurrentIndex(), c.index);
        // Addresses are compared: the preview refers to the dialog's working chord itself, and a
        // null pointer is what makes it show the hint.
        EXPECT_EQ(preview->GetChord(), c.diagram ? &d.GetWorkingChord() : nullptr);
        // Change acts on a library entry, so a symbol's own diagram is shown but cannot be changed
        // from here.
        EXPECT_EQ(d.IsDlgItemEnabled(GD::kIdcChange), c.index >= 0);
        if (c.diagram) {
            preview->resize(200, 190);
            // The string positions are checked after a paint, so grab() draws the widget without
            // it having to be on screen.
            preview->grab();
            EXPECT_EQ(preview->GetStringX().size(), 6u);  // drawn, not the hint
            EXPECT_EQ(d.GetWorkingChord().GetChord(), c.chord);
        }
        // Another label without an entry: the fingering goes, the hint shows.
        opened.Choose(GD::kIdcRoot, 1);
        EXPECT_EQ(preview->GetChord(), nullptr);
    }
}

// A diagram from the fifth fret: its "5fr." label stands right of the strings and the preview
// draws the diagram small enough that the whole label shows, at any scale.
TEST_F(GuchMainDlgTest, ThePreviewShowsTheWholeFretLabel) {
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    GD& d = opened.dialog;
    auto* preview = dynamic_cast<CGuchCtrl*>(d.GetDlgItem(GD::kIdcPreview));
    ASSERT_NE(preview, nullptr);
    CGuitarChunkData fifth = Chord(1, "", 0x11);
    fifth.position = 5;
    d.GetWorkingChord().SetChord(fifth);
    auto* scale = dynamic_cast<QLineEdit*>(d.GetDlgItem(GD::kIdcScale));
    for (const char* typed : {"100", "300"}) {
        scale->setText(QString::fromLatin1(typed));
        scale->textEdited(scale->text());
        // The label's rectangle is read after this paint, which follows the new scale; the image
        // also serves for counting ink below.
        const QImage shown = preview->grab().toImage();
        const TRect label = preview->GetFretLabelRect();
        ASSERT_FALSE(label.IsEmpty()) << typed;
        EXPECT_GE(label.left, 0) << typed;
        EXPECT_GE(label.top, 0) << typed;
        EXPECT_LE(label.right, preview->width()) << typed;
        EXPECT_LE(label.bottom, preview->height()) << typed;
        ASSERT_EQ(preview->GetStringX().size(), 6u);
        // The last string position is the rightmost one, so the label must begin beyond the
        // strings and not over them.
        EXPECT_GT(label.left, preview->GetStringX().back()) << typed;
        // The box holds the drawn text.
        const QRgb ground = shown.pixel(shown.width() - 2, shown.height() - 2);
        // A pixel just inside the lower right corner gives the background colour, and whatever
        // differs from it within the label's box counts as ink.
        int ink = 0;
        // The loops are cut to the image so that pixel() is never asked for a point outside it.
        for (int y = std::max(0, label.top); y < std::min(shown.height(), label.bottom); ++y) {
            for (int x = std::max(0, label.left); x < std::min(shown.width(), label.right); ++x) {
                if (shown.pixel(x, y) != ground) ++ink;
            }
        }
        EXPECT_GT(ink, 20) << typed;
    }
}

// The whole diagram shows, from the marks above the nut to the last fret line, for tall frames
// and at a large chord scale.
TEST_F(GuchMainDlgTest, ThePreviewShowsTheWholeDiagram) {
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    GD& d = opened.dialog;
    auto* preview = dynamic_cast<CGuchCtrl*>(d.GetDlgItem(GD::kIdcPreview));
    ASSERT_NE(preview, nullptr);
    // The high digit of the frame is the number of strings and the low digit is one more than the
    // number of frets: 0x87 has eight strings and six frets.
    const struct {
        uint8_t frame;
        uint8_t position;
        const char* scale;
    } cases[] = {{0x66, 1, "100"}, {0x87, 1, "100"}, {0x67, 1, "500"}, {0x45, 5, "300"}};
    auto* scale = dynamic_cast<QLineEdit*>(d.GetDlgItem(GD::kIdcScale));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + " at " + c.scale);
        CGuitarChunkData chord = Chord(1, "", CGuitarChunkData::kMarker);  // an open first string
        chord.frame = c.frame;
        chord.position = c.position;
        // For 0x87 this is 7 - 1 = 6, a dot on the sixth fret, the lowest place a mark can take.
        chord.strings[1] = CGuitarChunkData::kMarker | uint16_t((c.frame & 0x0F) - 1);  // a dot on the last fret
        d.GetWorkingChord().SetChord(chord);
        scale->setText(QString::fromLatin1(c.scale));
        scale->textEdited(scale->text());
        preview->grab();
        const std::vector<int>& rows = preview->GetRowY();
        // At least two lines are needed for the spacing computed next, which is taken from the
        // first pair.
        ASSERT_GE(rows.size(), 3u);
        const int space = rows[1] - rows[0];
        EXPECT_GT(space, 4);
        // The marks above the nut take up to one row, so a full row's space must remain over the
        // first line.
        EXPECT_GE(rows.front() - space, 0);              // the open string's ring
        EXPECT_LE(rows.back() + 2, preview->height());  // the last fret line
        EXPECT_LE(preview->GetStringX().back(), preview->width());
    }
}

TEST_F(GuchMainDlgTest, DeleteThenCancelSavesTheLibraryAndOkUnchangedWritesNothing) {
    {
        TOpenDialog opened(m_path);
        ASSERT_TRUE(opened.Open());
        opened.dialog.ClickDlgButton(IDOK);
        EXPECT_FALSE(fs::exists(m_path));
    }
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    GD& d = opened.dialog;
    // Number 2 is entry 1, the A minor with 0x10.
    opened.TypeIndex("2");
    d.ClickDlgButton(GD::kIdcDelete);
    // The other A minor fingering takes its place.
    EXPECT_EQ(d.GetCurrentIndex(), 1);
    // Entry 2 has moved down to 1, and being the only A minor left it now ranks 1/1.
    EXPECT_EQ(d.GetWorkingChord().GetChord().strings[0], 0x12);
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcRank), "1/1");
    d.ClickDlgButton(IDCANCEL);
    CGuchLibrary saved;
    // Three of the four entries are in the file although the dialog was cancelled: Cancel does not
    // take a deletion back.
    EXPECT_EQ(saved.ReadLibraryFile(m_path), 3);
    EXPECT_EQ(saved.FindExact(Chord(6, "min", 0x10)), -1);
    // The template keeps the dialog's last chord.
    EXPECT_EQ(LastGuitarChord().GetChord().strings[0], 0x12);
}

TEST_F(GuchMainDlgTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
    std::vector<std::string> said;
    const QvMessageBoxSink previous = QvSetMessageBoxSink([&said](unsigned, const std::string& text, unsigned) {
        said.push_back(text);
        return qvmb::kIdOk;
    });
    // The library's place is a folder: nothing can be written there.
    fs::create_directories(m_path);
    // A folder cannot be opened for writing as a file, so the save fails whatever rights the test
    // runs with.
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    // The deletion is what gives OK something to save; with an unchanged library no write would be
    // tried and no message shown.
    opened.dialog.ClickDlgButton(GD::kIdcDelete);
    opened.dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(said.size(), 1u);
    EXPECT_TRUE(fs::is_directory(m_path));
    // The sink holds a reference to the local list of messages, so it must be replaced before the
    // test returns.
    QvSetMessageBoxSink(previous);
}

TEST_F(GuchMainDlgTest, TheFirstOpeningFromTheTemplateTakesTheLibrarysSecondEntry) {
    TOpenDialog opened(m_path);
    CGuitarChunkData fresh;
    std::snprintf(fresh.augmentation, sizeof(fresh.augmentation), "undefined");
    // This has to follow the construction of the fixture, whose constructor puts a used chord into
    // the template.
    LastGuitarChord().SetChord(fresh);
    ASSERT_TRUE(opened.Open());
    EXPECT_EQ(opened.dialog.GetDlgItemText(GD::kIdcLabel), "Amin");
    // Opening alone already stores the A minor in the template; no button has been pressed.
    EXPECT_EQ(LastGuitarChord().GetChord().root, 6);
}

TEST_F(GuchMainDlgTest, FileExportsImportsAndClearsTheLibrary) {
    const std::string exported = (m_dir / "Mine.GCL").string();
    // Export and import both ask for a file through this hook and get the same path, so the import
    // reads back what the export wrote.
    const TFileDialogHook previousFiles = SetFileDialogHook([&exported](TFileDialogRequest& request) {
        EXPECT_EQ(request.filters.front().second, "*.GCL");
        request.chosen = {exported};
        return true;
    });
    // Each run of the management dialog presses one button.
    int press = 0;
    // The hook holds press by reference, so each value set below counts for the next run.
    // Returning false for other dialogs leaves them to run in the normal way.
    const CDialog::TModalHook previous = CDialog::SetModalHook([&press](CDialog& shown, int& result) {
        auto* advanced = dynamic_cast<CGuchAdvancedDlg*>(&shown);
        if (advanced == nullptr) return false;
        advanced->Create(false);
        advanced->ClickDlgButton(press);
        // The management dialog reports the button pressed as its result, and the Guitar Chord
        // dialog acts on that number.
        result = advanced->GetAction();
        return true;
    });
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    GD& d = opened.dialog;
    press = CGuchAdvancedDlg::kIdcExport;
    d.ClickDlgButton(GD::kIdcFile);
    CGuchLibrary written;
    EXPECT_EQ(written.ReadLibraryFile(exported), 4);
    // Exporting changes nothing the dialog must save.
    EXPECT_FALSE(d.IsLibraryChanged());

    press = CGuchAdvancedDlg::kIdcClear;
    d.ClickDlgButton(GD::kIdcFile);
    EXPECT_EQ(d.GetLibrary().GetCount(), 0);
    EXPECT_EQ(d.GetCurrentIndex(), -1);
    // Clearing removes the entries but not the label, so the import can find C again and make
    // entry 0 current.
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcLabel), "C");
    EXPECT_EQ(d.GetDlgItemText(GD::kIdcIndexCaption), "&Index (1..0)");
    EXPECT_FALSE(d.IsDlgItemEnabled(GD::kIdcSlider));

    press = CGuchAdvancedDlg::kIdcImport;
    d.ClickDlgButton(GD::kIdcFile);
    // The library was empty before, so all four entries come from the exported file.
    EXPECT_EQ(d.GetLibrary().GetCount(), 4);
    EXPECT_EQ(d.GetCurrentIndex(), 0);
    EXPECT_TRUE(d.IsLibraryChanged());
    d.ClickDlgButton(IDOK);
    CGuchLibrary saved;
    EXPECT_EQ(saved.ReadLibraryFile(m_path), 4);
    // Both hooks refer to locals of this test and are shared by the whole process, so the earlier
    // ones are put back.
    CDialog::SetModalHook(previous);
    SetFileDialogHook(previousFiles);
}

TEST_F(GuchMainDlgTest, TheLibraryButtonsExplainThemselves) {
    TOpenDialog opened(m_path);
    ASSERT_TRUE(opened.Open());
    const struct {
        int id;
        const char* tip;
    } tips[] = {
        {GD::kIdcAdd, "Adds new chords (one or more) to the end of the library."},
        {GD::kIdcChange, "Changes graphical symbol of current chord."},
        {GD::kIdcDelete, "Deletes current chord from the library."},
        {GD::kIdcReorder, "Reorders chords in the library."},
        {GD::kIdcFile, "Advanced Library Management."},
        {GD::kIdcIndex, "Index of current chord in the library."},
        {GD::kIdcScale, "Scale of symbol. This affects all chord symbols in the score."},
    };
    for (const auto& t : tips) EXPECT_EQ(opened.dialog.GetDlgItem(t.id)->toolTip().toStdString(), t.tip) << t.id;
}

// Each action of the library management has a picture of its own beside its button.
TEST(GuchAdvancedDlg, EachActionHasItsPicture) {
    EnsureQtApplication();
    CGuchLibrary library;
    CGuchAdvancedDlg advanced(library);
    ASSERT_TRUE(advanced.Create(false));
    std::vector<QImage> pictures;
    // The ids of the pictures and of the buttons run in step from kIdcFirstPicture and kIdcExport,
    // so the same offset pairs a picture with its button.
    for (int i = 0; i < 4; ++i) {
        auto* picture = dynamic_cast<QLabel*>(advanced.GetDlgItem(CGuchAdvancedDlg::kIdcFirstPicture + i));
        ASSERT_NE(picture, nullptr) << i;
        const QImage image = picture->pixmap().toImage();
        ASSERT_FALSE(image.isNull()) << i;
        for (const QImage& other : pictures) EXPECT_NE(image, other) << i;
        pictures.push_back(image);
        const QRect button = advanced.GetDlgItem(CGuchAdvancedDlg::kIdcExport + i)->geometry();
        EXPECT_FALSE(picture->geometry().intersects(button)) << i;
        EXPECT_LT(picture->geometry().right(), button.left()) << i;
    }
    advanced.DestroyWindow();
}

TEST(GuchReadyNotice, EndsByItselfWithOk) {
    EnsureQtApplication();
    // No hook is set here, so the notice really runs and must close without a click; otherwise the
    // test would hang.
    EXPECT_EQ(ShowReadyNotice(0), IDOK);
}

TEST(GuchReadyNotice, ShowsReadyBesideAnIcon) {
    EnsureQtApplication();
    bool text = false;
    bool icon = false;
    const CDialog::TModalHook previous = CDialog::SetModalHook([&](CDialog& notice, int& answer) {
        // The answer is set first, so it also holds if creation fails; the two flags then stay
        // false and the checks below report it.
        answer = IDCANCEL;
        if (!notice.Create(false)) return true;
        for (const QLabel* label : notice.GetWindow()->findChildren<QLabel*>()) {
            text = text || label->text() == QStringLiteral("Ready");
            icon = icon || !label->pixmap().isNull();
        }
        notice.DestroyWindow();
        return true;
    });
    // Left alone the notice ends with IDOK, so IDCANCEL shows that the hook answered in its place.
    EXPECT_EQ(ShowReadyNotice(500), IDCANCEL);
    EXPECT_TRUE(text);
    EXPECT_TRUE(icon);
    CDialog::SetModalHook(previous);
}

}  // namespace
