// Document Page Setup: the layout library file and its built-in fallback, what the lists offer for
// each layout and paper, the buttons, the read-back into the record and the silent centring.
#include "dialogs/DocumentPageSetupDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"

namespace {

namespace fs = std::filesystem;
using Dlg = CDialogDocumentPageSetup;

// Big-endian bytes of a library file, written out field by field.
struct TBytes {
    // Calls append in order, so the order of calls is the layout of the file.
    std::vector<uint8_t> data;
    // Writes the low n bytes, highest first: 50000 with n = 4 becomes 00 00 C3 50.
    void Int(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // A tag byte 3, a two-byte length and the characters without a terminator: "VER 007" takes 3 +
    // 7 = 10 bytes.
    void Text(const std::string& text) {
        data.push_back(3);
        Int(static_cast<uint32_t>(text.size()), 2);
        data.insert(data.end(), text.begin(), text.end());
    }
    // One record; the side adjustments only in the newer form.
    void Record(int32_t width, int32_t height, int32_t margin, int paper, int orientation, const std::string& name,
                bool sides) {
        Int(uint32_t(width), 4);
        Int(uint32_t(height), 4);
        // One value serves all four margins, so these files cannot show two margins being swapped.
        for (int i = 0; i < 4; ++i) Int(uint32_t(margin), 4);
        Int(uint32_t(paper), 1);
        Int(uint32_t(orientation), 1);
        Text(name);
        Int(5, 1);
        // The adjustments carry different values so that a mix-up shows: 11 and 12 are read back
        // as topAdjust and bottomAdjust.
        Int(11, 4);
        Int(12, 4);
        // Without the sides a record takes 38 bytes plus its name, with them 46. A reader that
        // expects the wrong form would therefore start the next record eight bytes off.
        if (sides) {
            Int(13, 4);
            Int(14, 4);
        }
    }
};

// Gives each test an empty user directory of its own and points the program at it through the
// environment, so the library path leads there and not to the user's own layouts. The helpers
// write and read the raw library file and reach the dialog's lists as Qt widgets.
class DocumentPageSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // The process id keeps test processes that run side by side out of each other's directory;
        // the removal below clears what an aborted run with the same id left behind.
        m_dir = fs::temp_directory_path() / ("qv-pagesetup-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ::setenv("QUAVERTINE_USER_DIR", m_dir.string().c_str(), 1);
    }
    // The variable goes first, so nothing later in this process resolves to a directory that is
    // being deleted.
    void TearDown() override {
        ::unsetenv("QUAVERTINE_USER_DIR");
        fs::remove_all(m_dir);
    }
    static void WriteLibrary(const TBytes& bytes) {
        // An output stream does not create directories, and the library may lie deeper than the
        // directory made in SetUp.
        fs::create_directories(fs::path(Dlg::GetLibraryPath()).parent_path());
        std::ofstream out(Dlg::GetLibraryPath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data.data()), std::streamsize(bytes.data.size()));
    }
    // A file that cannot be opened gives an empty vector, so callers compare sizes or contents
    // rather than wait for an error.
    static std::vector<uint8_t> ReadLibraryBytes() {
        std::ifstream in(Dlg::GetLibraryPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Null when the control is not a combo box; the callers use the result unchecked, so a wrong
    // id crashes the test instead of failing it.
    static QComboBox* Combo(Dlg& dialog, int id) { return dynamic_cast<QComboBox*>(dialog.GetDlgItem(id)); }
    static QListWidget* Available(Dlg& dialog) { return dynamic_cast<QListWidget*>(dialog.GetDlgItem(Dlg::kAvailableList)); }
    static std::vector<std::string> Items(QListWidget* list) {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text().toStdString());
        return items;
    }
    static std::vector<std::string> Items(QComboBox* combo) {
        std::vector<std::string> items;
        for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
        return items;
    }
    // The usual starting record. Its layout mode is Loose Leaf, which later tests rely on to see
    // that a mode was left unchanged.
    static CPageTemplates LetterPortrait() {
        CPageTemplates record;
        record.InitDefaults(CPageFormat::kPaperLetter, CPageFormat::kPortrait);
        return record;
    }

    fs::path m_dir;
};

// Without a library file the built-in layouts of the record's paper are offered, the four
// document lists select them in order, and the built-in ones cannot be edited or removed.
TEST_F(DocumentPageSetupTest, TheBuiltInLayoutsServeWithoutALibraryFile) {
    Dlg dialog;
    CPageTemplates record = LetterPortrait();
    // This layout shows the front, left and right lists but hides the centre one, which is still
    // filled and checked below.
    record.layoutMode = Dlg::kFacingHeader;
    dialog.SetRecord(record);
    ASSERT_TRUE(dialog.Create(false));
    // The library holds the built-in layouts of all papers and orientations; the list then narrows
    // these 24 to the four of Letter, Portrait.
    EXPECT_EQ(dialog.GetLibrary().size(), 24u);
    const std::vector<std::string> expected = {
        "Default Header Page (Letter, Portrait)", "Default Centered (Letter, Portrait)",
        "Default Left (Letter, Portrait)", "Default Right (Letter, Portrait)"};
    EXPECT_EQ(Items(Available(dialog)), expected);
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kAvailableGroup), "Available Letter (8.5 x 11 in.) Layouts");
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kFrontList), expected[0]);
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kCentreList), expected[1]);
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kLeftList), expected[2]);
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kRightList), expected[3]);
    // The first and the last built-in row. Later tests find that an entry at row 4 can be edited
    // or removed.
    for (int row : {0, 3}) {
        Available(dialog)->setCurrentRow(row);
        EXPECT_FALSE(dialog.IsDlgItemEnabled(Dlg::kEdit)) << row;
        EXPECT_FALSE(dialog.IsDlgItemEnabled(Dlg::kRemove)) << row;
    }
    // One part: the all-parts box is not offered.
    EXPECT_TRUE(dialog.GetDlgItem(Dlg::kAllParts)->isHidden());
}

// What each layout offers: recognised pages bring From Recognition, Center on Page and the
// separator; the separator falls back to the first entry; the layout decides the lists shown and
// whether Custom paper is offered.
TEST_F(DocumentPageSetupTest, EachLayoutOffersItsListsAndPapers) {
    Dlg dialog;
    CPageTemplates record = LetterPortrait();
    // A single recognised page is enough to bring the two extra layouts and the separator.
    record.AddRecognizedPage(CPageFormat());
    dialog.SetRecord(record);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(Items(Combo(dialog, Dlg::kLayoutList)),
              (std::vector<std::string>{"From Recognition", "Center on Page", "----- Custom Layouts -----", "Loose Leaf",
                                        "Loose Leaf with Header Page", "Facing", "Facing with Header Page"}));
    // The call itself succeeds: the separator is an ordinary entry of the list, and choosing it
    // lands on the first one. That layout has no papers to offer and locks the orientation.
    ASSERT_TRUE(dialog.ChooseLayout("----- Custom Layouts -----"));
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kLayoutList), "From Recognition");
    EXPECT_EQ(Combo(dialog, Dlg::kPaperList)->count(), 0);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(Dlg::kOrientationList));

    const struct {
        const char* layout;
        // What must be on offer: the front list, the centre list, the left and right lists
        // together, the Custom paper, and the available layouts.
        bool front, centre, sides, custom, available;
    } cases[] = {
        {"Center on Page", false, false, false, false, false},
        {"Loose Leaf", false, true, false, true, true},
        {"Loose Leaf with Header Page", true, true, false, true, true},
        {"Facing", false, false, true, true, true},
        {"Facing with Header Page", true, false, true, true, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(dialog.ChooseLayout(c.layout)) << c.layout;
        EXPECT_EQ(!dialog.GetDlgItem(Dlg::kFrontList)->isHidden(), c.front) << c.layout;
        EXPECT_EQ(!dialog.GetDlgItem(Dlg::kCentreList)->isHidden(), c.centre) << c.layout;
        EXPECT_EQ(!dialog.GetDlgItem(Dlg::kLeftList)->isHidden(), c.sides) << c.layout;
        EXPECT_EQ(!dialog.GetDlgItem(Dlg::kRightList)->isHidden(), c.sides) << c.layout;
        // findText gives -1 when the text is absent, so any index from 0 up means that Custom is
        // offered.
        EXPECT_EQ(Combo(dialog, Dlg::kPaperList)->findText("Custom") >= 0, c.custom) << c.layout;
        EXPECT_EQ(dialog.IsDlgItemEnabled(Dlg::kAvailableList), c.available) << c.layout;
        EXPECT_EQ(Available(dialog)->count() > 0, c.available) << c.layout;
    }
}

// A library file of the older kind loads whole, with the side adjustments 0; Custom paper lists
// only the custom layouts, whatever their place; OK writes the newer kind back with full records.
TEST_F(DocumentPageSetupTest, AnOlderLibraryLoadsAndIsWrittenBackInTheNewerForm) {
    TBytes file;
    file.Text("VER 007");
    // The number of records fits in one byte and follows the version text.
    file.Int(3, 1);
    // The two custom layouts stand around a Letter one, so a list that simply took the first
    // entries would show the wrong names.
    file.Record(50000, 70000, 3000, CPageFormat::kPaperScaled, CPageFormat::kPortrait, "Small", false);
    file.Record(77724, 100584, 6858, CPageFormat::kPaperLetter, CPageFormat::kPortrait, "Plain", false);
    file.Record(60000, 80000, 4000, CPageFormat::kPaperScaled, CPageFormat::kPortrait, "Wide", false);
    WriteLibrary(file);
    const std::vector<CPageFormat> library = Dlg::LoadLibrary(Dlg::GetLibraryPath());
    ASSERT_EQ(library.size(), 3u);
    EXPECT_EQ(library[0].name, "Small");
    EXPECT_EQ(library[0].width, 50000);
    EXPECT_EQ(library[0].bottomMargin, 3000);
    EXPECT_EQ(library[0].topAdjust, 11);
    EXPECT_EQ(library[0].bottomAdjust, 12);
    // The older record ends after the top and bottom adjustments, so this 0 is filled in and not
    // read.
    EXPECT_EQ(library[0].leftAdjust, 0);
    EXPECT_EQ(library[2].name, "Wide");

    Dlg dialog;
    CPageTemplates record = LetterPortrait();
    record.paperKind = CPageFormat::kPaperScaled;
    dialog.SetRecord(record);
    ASSERT_TRUE(dialog.Create(false));
    // Sizes are stored at 9144 units to the inch, since the Letter width 77724 is 8.5 inches.
    // 50000 / 9144 is 5.47 and shows as 5.5; 80000 / 9144 is 8.75, just below the half, and shows
    // as 8.7.
    EXPECT_EQ(Items(Available(dialog)),
              (std::vector<std::string>{"Small (5.5 x 7.7 in., Portrait)", "Wide (6.6 x 8.7 in., Portrait)"}));
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kAvailableGroup), "Available Custom Layouts");
    // With Custom paper even the first entries can be edited.
    Available(dialog)->setCurrentRow(0);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(Dlg::kRemove));
    // OK is what writes the library, although nothing in it was edited.
    dialog.ClickDlgButton(IDOK);

    TBytes expected;
    expected.Text("VER 008");
    expected.Int(3, 1);
    expected.Record(50000, 70000, 3000, CPageFormat::kPaperScaled, CPageFormat::kPortrait, "Small", false);
    // The two zeros complete the first record: it was loaded without side adjustments and is saved
    // with them.
    expected.Int(0, 4);
    expected.Int(0, 4);
    const std::vector<uint8_t> written = ReadLibraryBytes();
    // Guards the iterator arithmetic below, which would run past the end of a shorter file. Only
    // the header and the first record, 62 bytes, are compared.
    ASSERT_GE(written.size(), expected.data.size());
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + long(expected.data.size())), expected.data);
    // Reading the file again shows that the other two records came through as well.
    EXPECT_EQ(Dlg::LoadLibrary(Dlg::GetLibraryPath()).size(), 3u);
}

// A damaged or foreign library file gives the built-in layouts.
TEST_F(DocumentPageSetupTest, AForeignOrCutLibraryFallsBackOrKeepsWholeRecords) {
    TBytes foreign;
    foreign.Text("VER 009");
    // The count is 0, so a loader that ignored the version would return an empty library instead
    // of the 24 built-in layouts.
    foreign.Int(0, 1);
    WriteLibrary(foreign);
    EXPECT_EQ(Dlg::LoadLibrary(Dlg::GetLibraryPath()).size(), 24u);

    TBytes cut;
    cut.Text("VER 008");
    // The count promises 200 records, but the file holds one and four bytes of a second. Loading
    // must stop at the end of the data and keep what was complete.
    cut.Int(200, 1);
    cut.Record(50000, 70000, 3000, CPageFormat::kPaperA4, CPageFormat::kPortrait, "Whole", true);
    cut.Int(1, 4);
    WriteLibrary(cut);
    const std::vector<CPageFormat> library = Dlg::LoadLibrary(Dlg::GetLibraryPath());
    ASSERT_EQ(library.size(), 1u);
    // The last field of the complete record, which shows that it was read to its end.
    EXPECT_EQ(library[0].rightAdjust, 14);
}

// Remove asks first and then takes every identical copy; Cancel writes nothing back.
TEST_F(DocumentPageSetupTest, RemoveTakesEveryCopyAndCancelKeepsTheFile) {
    TBytes file;
    file.Text("VER 008");
    file.Int(6, 1);
    // Four fillers take rows 0 to 3, the rows that stay locked for the built-in layouts, so the
    // two copies land on rows 4 and 5.
    for (const char* name : {"A", "B", "C", "D", "Twice", "Twice"})
        file.Record(77724, 100584, 6858, CPageFormat::kPaperLetter, CPageFormat::kPortrait, name, true);
    WriteLibrary(file);
    const std::vector<uint8_t> before = ReadLibraryBytes();
    std::vector<std::string> asked;
    // Collects the question and answers OK at once. The sink refers to `asked`, so the former one
    // is put back as soon as the click is done.
    const auto previous = QvSetMessageBoxSink([&](unsigned, const std::string& text, unsigned) {
        asked.push_back(text);
        return qvmb::kIdOk;
    });
    Dlg dialog;
    dialog.SetRecord(LetterPortrait());
    ASSERT_TRUE(dialog.Create(false));
    ASSERT_EQ(Available(dialog)->count(), 6);
    Available(dialog)->setCurrentRow(4);
    ASSERT_TRUE(dialog.IsDlgItemEnabled(Dlg::kRemove));
    dialog.ClickDlgButton(Dlg::kRemove);
    QvSetMessageBoxSink(previous);
    EXPECT_EQ(asked, (std::vector<std::string>{"Do you want to remove the Twice (Letter, Portrait) template?"}));
    EXPECT_EQ(Available(dialog)->count(), 4);
    // One question removed both copies, from the library in memory as well as from the list.
    EXPECT_EQ(dialog.GetLibrary().size(), 4u);
    dialog.ClickDlgButton(IDCANCEL);
    // The dialog's library has shrunk by now, so equal bytes show that the removal reached the
    // file neither at the click nor at Cancel.
    EXPECT_EQ(ReadLibraryBytes(), before);
}

// OK and Apply read the lists back into the record; a chosen text without its layout stops the
// reading there.
TEST_F(DocumentPageSetupTest, TheListsAreReadBackIntoTheRecord) {
    // Both buttons must fill the record in the same way, so the whole sequence runs once for each
    // with a new dialog.
    for (int button : {IDOK, int(Dlg::kApply)}) {
        Dlg dialog;
        dialog.SetRecord(LetterPortrait());
        dialog.SetPartCount(2);
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_FALSE(dialog.GetDlgItem(Dlg::kAllParts)->isHidden());
        dialog.ChooseLayout("Facing");
        QComboBox* paper = Combo(dialog, Dlg::kPaperList);
        paper->setCurrentIndex(paper->findText("A4 (210 x 297 mm)"));
        // Qt sends activated only when a user picks an entry; changing the index in code does not.
        // It is sent by hand here so that the dialog refills its lists for A4.
        paper->activated(paper->currentIndex());
        // Row 3 is Default Right, a layout the left page does not start with. The right list is
        // not touched and already stands there, so both pages end on the same name.
        Combo(dialog, Dlg::kLeftList)->setCurrentIndex(3);
        dialog.CheckDlgButton(Dlg::kAllParts, true);
        dialog.ClickDlgButton(button);
        const CPageTemplates& record = dialog.GetRecord();
        EXPECT_EQ(record.layoutMode, Dlg::kFacing);
        EXPECT_EQ(record.paperKind, CPageFormat::kPaperA4);
        EXPECT_EQ(record.GetDefaultFormat(CPageTemplates::kSlotLeft).name, "Default Right");
        // An A4 width of 210 mm at 360 units to the millimetre, the same scale as 9144 to the
        // inch.
        EXPECT_EQ(record.GetDefaultFormat(CPageTemplates::kSlotLeft).width, 75600);
        EXPECT_EQ(record.GetDefaultFormat(CPageTemplates::kSlotRight).name, "Default Right");
        EXPECT_TRUE(dialog.IsAllParts());
    }
    // A right page whose layout left the library: the left page is read, nothing after it.
    Dlg dialog;
    dialog.SetRecord(LetterPortrait());
    ASSERT_TRUE(dialog.Create(false));
    dialog.ChooseLayout("Facing");
    Combo(dialog, Dlg::kLeftList)->setCurrentIndex(3);
    // The text is added to the list alone and has no layout behind it. It lands at index 4, after
    // the four built-in ones.
    Combo(dialog, Dlg::kRightList)->addItem("Gone (Letter, Portrait)");
    Combo(dialog, Dlg::kRightList)->setCurrentIndex(4);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetRecord().GetDefaultFormat(CPageTemplates::kSlotLeft).name, "Default Right");
    // Facing was chosen, but the mode is taken over after the pages, so the stop at the right page
    // leaves it at Loose Leaf.
    EXPECT_EQ(dialog.GetRecord().layoutMode, Dlg::kLooseLeaf);
}

// The layouts chosen for the pages stay chosen when Add and Edit refill the lists.
TEST_F(DocumentPageSetupTest, AddingOrEditingALayoutKeepsThePagesChosen) {
    // Returning false lets the layout editor really open; the zero timer then presses its OK from
    // inside the editor's own event loop. The timer holds the editor by reference, which works
    // because the editor is still running when it fires.
    const auto previous = CDialog::SetModalHook([](CDialog& editor, int&) {
        QTimer::singleShot(0, [&editor] { editor.ClickDlgButton(IDOK); });
        return false;
    });
    Dlg dialog;
    dialog.SetRecord(LetterPortrait());
    ASSERT_TRUE(dialog.Create(false));
    dialog.ChooseLayout("Facing");
    // The lists start with left on row 2 and right on row 3. Swapping them makes a refill that
    // falls back to the starting choice visible.
    Combo(dialog, Dlg::kLeftList)->setCurrentIndex(3);
    Combo(dialog, Dlg::kRightList)->setCurrentIndex(2);
    dialog.ClickDlgButton(Dlg::kAdd);
    // Accepting the editor unchanged still adds an entry, which takes row 4 behind the four
    // built-in ones.
    ASSERT_EQ(Available(dialog)->count(), 5);
    Available(dialog)->setCurrentRow(4);
    ASSERT_TRUE(dialog.IsDlgItemEnabled(Dlg::kEdit));
    dialog.ClickDlgButton(Dlg::kEdit);
    // The hook has to stay until Edit has returned as well, since that opens the editor a second
    // time.
    CDialog::SetModalHook(previous);
    EXPECT_EQ(Combo(dialog, Dlg::kLeftList)->count(), 5);
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kLeftList), "Default Right (Letter, Portrait)");
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kRightList), "Default Left (Letter, Portrait)");
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetRecord().GetDefaultFormat(CPageTemplates::kSlotLeft).name, "Default Right");
    EXPECT_EQ(dialog.GetRecord().GetDefaultFormat(CPageTemplates::kSlotRight).name, "Default Left");
}

// A score whose page is no layout of the library (one made without the program's paper, one read
// from MusicXML with its own page size) still shows it in the page lists, and OK keeps it, also
// after a layout was added to the library.
TEST_F(DocumentPageSetupTest, APageOutsideTheLibraryIsShownAndKept) {
    const auto previous = CDialog::SetModalHook([](CDialog& editor, int&) {
        QTimer::singleShot(0, [&editor] { editor.ClickDlgButton(IDOK); });
        return false;
    });
    CPageFormat imported = LetterPortrait().GetDefaultFormat(CPageTemplates::kSlotCentred);
    // 75000 / 9144 is 8.2 inches, which matches no built-in width. Name and height stay those of
    // the centred layout, so the size in the shown text is what tells the two apart.
    imported.width = 75000;
    imported.paperKind = CPageFormat::kPaperNone;
    imported.orientation = CPageFormat::kOrientationNone;
    const struct {
        CPageFormat format;
        const char* shown;
    } cases[] = {
        {CPageFormat(), "8.5 x 11.0 in."},
        {imported, "Default Centered (8.2 x 11.0 in.)"},
    };
    for (const auto& c : cases) {
        CPageTemplates record = LetterPortrait();
        record.SetDefaultFormat(CPageTemplates::kSlotCentred, c.format);
        record.SetDefaultFormat(CPageTemplates::kSlotHeader, c.format);
        // With this layout the front and centre lists are the ones in use, so both slots set above
        // are on show.
        record.layoutMode = Dlg::kLooseLeafHeader;
        Dlg dialog;
        dialog.SetRecord(record);
        ASSERT_TRUE(dialog.Create(false));
        const int offered = Available(dialog)->count();
        // The first pass looks at the lists as opened, the second after Add has refilled them with
        // one more entry.
        for (const int added : {0, 1}) {
            if (added == 1) dialog.ClickDlgButton(Dlg::kAdd);
            for (int id : {Dlg::kFrontList, Dlg::kCentreList}) {
                QComboBox* list = Combo(dialog, id);
                EXPECT_EQ(list->count(), offered + added) << c.shown;
                // No entry is selected and none is added for the foreign page; its text appears as
                // the placeholder that Qt shows while the index is -1.
                EXPECT_EQ(list->currentIndex(), -1) << c.shown;
                EXPECT_EQ(list->placeholderText().toStdString(), c.shown);
            }
        }
        dialog.ClickDlgButton(IDOK);
        // The whole record is compared: an empty selection at OK must leave the page formats alone
        // and not count as a missing layout.
        EXPECT_TRUE(dialog.GetRecord() == record) << c.shown;
    }
    CDialog::SetModalHook(previous);
}

// The silent centring needs recognised pages; it then keeps the record's paper and orientation.
TEST_F(DocumentPageSetupTest, CentringSilentlyChoosesCenterOnPage) {
    // Neither dialog is created in this test, so the silent choice must work from the record
    // alone, without any controls.
    Dlg plain;
    plain.SetRecord(LetterPortrait());
    // Refused without recognised pages, and the record keeps its mode.
    EXPECT_FALSE(plain.ChooseCentredSilently());
    EXPECT_EQ(plain.GetRecord().layoutMode, Dlg::kLooseLeaf);

    Dlg recognised;
    CPageTemplates record = LetterPortrait();
    record.layoutMode = Dlg::kFromRecognition;
    // Legal and Landscape differ from the Letter, Portrait start, so a centring that reset either
    // of them would be noticed.
    record.paperKind = CPageFormat::kPaperLegal;
    record.orientation = CPageFormat::kLandscape;
    record.AddRecognizedPage(CPageFormat());
    recognised.SetRecord(record);
    ASSERT_TRUE(recognised.ChooseCentredSilently());
    EXPECT_EQ(recognised.GetRecord().layoutMode, Dlg::kCentred);
    EXPECT_EQ(recognised.GetRecord().paperKind, CPageFormat::kPaperLegal);
    EXPECT_EQ(recognised.GetRecord().orientation, CPageFormat::kLandscape);
    EXPECT_EQ(recognised.GetRecord().pageFormats.size(), 1u);
}

}  // namespace
