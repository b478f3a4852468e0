// Instrument Templates: cells edited in place and stored by OK (which then keeps the dialog open),
// Cancel dropping a running edit, the add button and its limit, the row colours and selection taken
// at OK, and the user's defaults file written only when the box asks for it.
#include "dialogs/InstrumentTemplatesDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "tests/score/tables/TablesTestSupport.h"

namespace {

using TemplatesDialog = CInstrumentTemplatesDialog;

// Flute (program 73, colour blue) and a snare drum template (key 38).
CInstrumentTemplateTable FluteAndSnare() {
    // The table starts empty, so the flute becomes row 0 and the snare row 1; the tests below
    // address both by these numbers.
    CInstrumentTemplateTable table{CInstrumentTemplateTable::TEmpty{}};
    const int flute = table.AddTemplate();
    table.GetTemplate(flute)->SetName("Flute");
    table.GetTemplate(flute)->SetAbbreviation("Fl.");
    table.GetTemplate(flute)->program = 73;
    // Red is the lowest byte of a colour here, so 0xFF0000 is blue and 0x00FF00, used further
    // down, is green.
    table.GetTemplate(flute)->colour = 0xFF0000;
    const int snare = table.AddTemplate();
    table.GetTemplate(snare)->SetName("Snare");
    table.GetTemplate(snare)->SetAbbreviation("S.D.");
    table.GetTemplate(snare)->program = 38;
    // The drum mark changes what program means: 38 is then a key in the drum names instead of a
    // program number, and the cell is edited with the key list in place of the program list.
    table.GetTemplate(snare)->drum = 1;
    return table;
}

// A dialog without a window counts as closed too, so this may be asked before Create as well as
// after the closing button.
bool IsOpen(const TemplatesDialog& dialog) { return dialog.GetWindow() != nullptr && dialog.GetWindow()->isVisible(); }

// The list has to be visible, which Qt grants only when its parent window is shown as well, so a
// test calls this after Create(true) and StartCellEdit. A failed ASSERT here leaves only this
// helper; the calling test goes on and reports its own failures.
void Choose(TemplatesDialog& dialog, int id, int entry) {
    auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id));
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isVisible()) << id;
    combo->setCurrentIndex(entry);
}

// The user and data folders of the libraries, within a temporary folder.
class LibraryFolders {
public:
    // The folders are made first, then the variables are pointed at them with overwriting on, so
    // values from the surrounding environment do not reach the test. setenv copies its text, so
    // the temporary strings may go at the end of each line. An object of this class has to exist
    // before the dialog whose files it redirects.
    LibraryFolders() {
        std::filesystem::create_directories(User());
        std::filesystem::create_directories(m_folder / "data");
        setenv("QUAVERTINE_USER_DIR", User().c_str(), 1);
        setenv("QUAVERTINE_DATA_DIR", (m_folder / "data").c_str(), 1);
    }
    // The variables are removed, not put back to earlier values. This body runs before m_folder is
    // destroyed, so they are gone before the folder object is.
    ~LibraryFolders() {
        unsetenv("QUAVERTINE_USER_DIR");
        unsetenv("QUAVERTINE_DATA_DIR");
    }
    std::string User() const { return m_folder / "user"; }
    std::string UserFile() const { return User() + "/instemp.def"; }
    std::string FactoryFile() const { return m_folder / "data/instemp.dat"; }

private:
    qvtest::TTempFolder m_folder;
};

// The text of a table with a single named template. The name in row 0 then tells which file a
// table was loaded from, "Factory" or "Mine".
std::string OneTemplateFile(const char* name) {
    CInstrumentTemplateTable table{CInstrumentTemplateTable::TEmpty{}};
    table.GetTemplate(table.AddTemplate())->SetName(name);
    return table.ToText();
}

}  // namespace

// Each case gets a fresh dialog and table, so a case states all four stored values, also those
// that its edit must leave alone. The first OK ends the edit and stores it, and only the second
// closes the dialog.
TEST(InstrumentTemplatesDlg, EachCellIsStoredByOkWhichKeepsTheDialogOpenUntilPressedAgain) {
    EnsureQtApplication();
    const std::string longName(30, 'x');
    // In UTF-8 this is 60 bytes. Cutting those at 25 bytes would keep 12 characters and half of
    // the thirteenth, so 25 whole characters in the result show that the text is converted before
    // it is cut.
    std::string accented;  // 30 times U+00E9 in UTF-8
    for (int i = 0; i < 30; ++i) accented += "\u00E9";
    const std::string accented1252(25, '\xE9');
    // An entry of the transposition list stands for 24 minus its index: entry 29 gives -5 and
    // entry 0 gives 24. In the program and key lists the index is the value itself. A name keeps
    // 25 bytes and an abbreviation 11, so "Alto flute in G" ends after the space behind "flute".
    const struct {
        int row, column;
        int list;           // the editor's drop-down list, or 0 for the text editor
        int entry;          // entry chosen in the list
        const char* text;   // text typed
        int program, transposition;
        const char* name;
        const char* abbreviation;
    } cases[] = {
        {0, TemplatesDialog::kColumnTranspose, TemplatesDialog::kTransposeList, 29, nullptr, 73, -5, "Flute", "Fl."},
        {0, TemplatesDialog::kColumnTranspose, TemplatesDialog::kTransposeList, 0, nullptr, 73, 24, "Flute", "Fl."},
        {0, TemplatesDialog::kColumnInstrument, TemplatesDialog::kProgramList, 40, nullptr, 40, 0, "Flute", "Fl."},
        {1, TemplatesDialog::kColumnInstrument, TemplatesDialog::kKeyList, 42, nullptr, 42, 0, "Snare", "S.D."},
        {0, TemplatesDialog::kColumnName, 0, 0, longName.c_str(), 73, 0, "xxxxxxxxxxxxxxxxxxxxxxxxx", "Fl."},
        {0, TemplatesDialog::kColumnAbbreviation, 0, 0, "Flute in G", 73, 0, "Flute", "Flute in G"},
        {0, TemplatesDialog::kColumnAbbreviation, 0, 0, "Alto flute in G", 73, 0, "Flute", "Alto flute "},
        // Typed text is kept in code page 1252, one byte a character, never cut inside a character.
        {0, TemplatesDialog::kColumnName, 0, 0, "Fl\u00FBte \u00E0 bec", 73, 0, "Fl\xFBte \xE0 bec", "Fl."},
        {0, TemplatesDialog::kColumnName, 0, 0, accented.c_str(), 73, 0, accented1252.c_str(), "Fl."},
        {0, TemplatesDialog::kColumnAbbreviation, 0, 0, "Fl\u00FB.", 73, 0, "Flute", "Fl\xFB."},
    };
    for (const auto& c : cases) {
        TemplatesDialog dialog(FluteAndSnare());
        ASSERT_TRUE(dialog.Create(true));
        ASSERT_TRUE(dialog.StartCellEdit(c.row, c.column));
        // Adding is barred while a cell is being edited and allowed again once OK has ended the
        // edit.
        EXPECT_FALSE(dialog.IsDlgItemEnabled(TemplatesDialog::kAdd));
        if (c.list != 0) {
            Choose(dialog, c.list, c.entry);
        } else {
            auto* edit = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(TemplatesDialog::kCellEdit));
            ASSERT_NE(edit, nullptr);
            // The editor opens with the old text. It is emptied first, so that what is inserted at
            // the cursor is the whole new content. The text is null in the list cases, so it is
            // read only in this branch.
            edit->clear();
            edit->insert(QString::fromUtf8(c.text));
        }
        dialog.ClickDlgButton(IDOK);
        EXPECT_FALSE(dialog.IsEditing());
        EXPECT_TRUE(IsOpen(dialog)) << "the first OK only stores the cell";
        EXPECT_TRUE(dialog.IsDlgItemEnabled(TemplatesDialog::kAdd));
        // The table is read between the two presses of OK, which shows that the first one already
        // stored the cell and that closing is not needed for it.
        const TInstrumentTemplate& t = *dialog.GetTable().GetTemplate(c.row);
        EXPECT_EQ(t.program, c.program) << c.column;
        EXPECT_EQ(t.transposition, c.transposition) << c.column;
        EXPECT_EQ(t.GetName(), c.name);
        EXPECT_EQ(t.GetAbbreviation(), c.abbreviation);
        dialog.ClickDlgButton(IDOK);
        EXPECT_FALSE(IsOpen(dialog));
    }
}

// The drum mark decides both the naming of the instrument cell and whether the transposition cell
// can be edited at all. For the snare that cell is blank rather than "0", and StartCellEdit
// refuses it by returning false without starting an edit.
TEST(InstrumentTemplatesDlg, ADrumTemplateShowsItsKeyAndNoTransposition) {
    EnsureQtApplication();
    TemplatesDialog dialog(FluteAndSnare());
    ASSERT_TRUE(dialog.Create(true));
    EXPECT_EQ(dialog.GetCellText(0, TemplatesDialog::kColumnInstrument), "Flute");
    EXPECT_EQ(dialog.GetCellText(0, TemplatesDialog::kColumnTranspose), "0");
    EXPECT_EQ(dialog.GetCellText(1, TemplatesDialog::kColumnInstrument), "Acou Snare");
    EXPECT_EQ(dialog.GetCellText(1, TemplatesDialog::kColumnTranspose), "");
    EXPECT_FALSE(dialog.StartCellEdit(1, TemplatesDialog::kColumnTranspose));
    EXPECT_FALSE(dialog.IsEditing());
    // The transposition list offers 24 down to -24.
    auto* transpose = dynamic_cast<QComboBox*>(dialog.GetDlgItem(TemplatesDialog::kTransposeList));
    ASSERT_NE(transpose, nullptr);
    // From 24 down to -24 there are 24 + 1 + 24 = 49 entries, so the last index is 48.
    ASSERT_EQ(transpose->count(), 49);
    EXPECT_EQ(transpose->itemText(0), "24");
    EXPECT_EQ(transpose->itemText(48), "-24");
    // Another name set names the programs, in the list and in the editor.
    auto* names = dynamic_cast<QComboBox*>(dialog.GetDlgItem(TemplatesDialog::kNameSetList));
    ASSERT_NE(names, nullptr);
    names->setCurrentIndex(4);  // "Numeric"
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    Q_EMIT names->activated(4);
    EXPECT_EQ(dialog.GetTable().GetInstrumentNameSet(), 4);
    // The numeric names count from one: program 73 reads 74. The entry's index in the program list
    // stays 73.
    EXPECT_EQ(dialog.GetCellText(0, TemplatesDialog::kColumnInstrument), " - 74 - ");
    auto* programs = dynamic_cast<QComboBox*>(dialog.GetDlgItem(TemplatesDialog::kProgramList));
    ASSERT_NE(programs, nullptr);
    EXPECT_EQ(programs->itemText(73), " - 74 - ");
}

TEST(InstrumentTemplatesDlg, CancelDropsARunningEditAndThenClosesWithTheTableUntouched) {
    EnsureQtApplication();
    // A copy is kept outside the dialog, so the whole table can be compared after each Cancel and
    // not just the edited cell.
    const CInstrumentTemplateTable table = FluteAndSnare();
    TemplatesDialog dialog(table);
    ASSERT_TRUE(dialog.Create(true));
    ASSERT_TRUE(dialog.StartCellEdit(0, TemplatesDialog::kColumnTranspose));
    // Entry 10 would be a transposition of 14; it must not show up in the table after either
    // Cancel.
    Choose(dialog, TemplatesDialog::kTransposeList, 10);
    dialog.ClickDlgButton(IDCANCEL);
    EXPECT_FALSE(dialog.IsEditing());
    EXPECT_TRUE(IsOpen(dialog));
    EXPECT_TRUE(dialog.GetTable() == table);
    dialog.ClickDlgButton(IDCANCEL);
    EXPECT_FALSE(IsOpen(dialog));
    EXPECT_TRUE(dialog.GetTable() == table);
}

TEST(InstrumentTemplatesDlg, AddMakesABlackPianoAndEditsItsNameUntilTheTableIsFull) {
    EnsureQtApplication();
    TemplatesDialog dialog(FluteAndSnare());
    // This has to be set before Create, since the new row is made while the dialog opens. With two
    // templates there already, the new one is row 2 and its name cell is in edit straight away.
    dialog.SetAddOnOpening(true);
    ASSERT_TRUE(dialog.Create(true));
    ASSERT_EQ(dialog.GetTable().GetCount(), 3);
    EXPECT_EQ(dialog.GetEditRow(), 2);
    EXPECT_EQ(dialog.GetEditColumn(), TemplatesDialog::kColumnName);
    const TInstrumentTemplate& added = *dialog.GetTable().GetTemplate(2);
    EXPECT_EQ(added.GetName(), "Piano");
    EXPECT_EQ(added.GetAbbreviation(), "Pia");
    EXPECT_EQ(added.drum, 0);
    // The first OK ends the name edit that was started on opening, with "Piano" left as it stands;
    // the second closes the dialog.
    dialog.ClickDlgButton(IDOK);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetTable().GetTemplate(2)->colour, 0u);
    std::string selected;
    ASSERT_TRUE(dialog.GetSelectedTemplateName(selected));
    EXPECT_EQ(selected, "Piano");

    CInstrumentTemplateTable full{CInstrumentTemplateTable::TEmpty{}};
    // AddTemplate returns a negative index once the table is full, which ends the loop; the count
    // is then checked against the capacity.
    while (full.AddTemplate() >= 0) {
    }
    ASSERT_EQ(full.GetCount(), CInstrumentTemplateTable::kCapacity);
    TemplatesDialog crowded(full);
    ASSERT_TRUE(crowded.Create(true));
    EXPECT_FALSE(crowded.IsDlgItemEnabled(TemplatesDialog::kAdd));
    // A click on the disabled button must neither add a row nor start an edit.
    crowded.ClickDlgButton(TemplatesDialog::kAdd);
    EXPECT_EQ(crowded.GetTable().GetCount(), CInstrumentTemplateTable::kCapacity);
    EXPECT_FALSE(crowded.IsEditing());
}

TEST(InstrumentTemplatesDlg, OkTakesTheRowColoursAndTheSelectedRow) {
    EnsureQtApplication();
    TemplatesDialog dialog(FluteAndSnare());
    dialog.SetInitialRow(1);
    ASSERT_TRUE(dialog.Create(true));
    EXPECT_EQ(dialog.GetRowColour(0), 0xFF0000u);
    // The colour is set on the row, not on the template, and is looked for in the table only after
    // OK. Row 0 was not touched and has to keep the blue that it was opened with.
    dialog.SetRowColour(1, 0x00FF00);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetTable().GetTemplate(0)->colour, 0xFF0000u);
    EXPECT_EQ(dialog.GetTable().GetTemplate(1)->colour, 0x00FF00u);
    std::string selected;
    ASSERT_TRUE(dialog.GetSelectedTemplateName(selected));
    EXPECT_EQ(selected, "Snare");
}

// The defaults buttons change the working table only; the user's file is written at OK with the box
// checked, never otherwise.
TEST(InstrumentTemplatesDlg, TheUsersFileIsWrittenOnlyWhenTheBoxAsksAtOk) {
    EnsureQtApplication();
    // Declared ahead of the dialogs, so the variables already name the temporary folders when a
    // dialog looks for its files.
    LibraryFolders folders;
    ASSERT_TRUE(qv::WriteFileAtomically(folders.FactoryFile(), OneTemplateFile("Factory").data(),
                                        OneTemplateFile("Factory").size()));
    {
        // No user file: Default loads the factory table and creates no file.
        TemplatesDialog dialog(FluteAndSnare());
        ASSERT_TRUE(dialog.Create(true));
        dialog.ClickDlgButton(TemplatesDialog::kDefault);
        EXPECT_EQ(dialog.GetTable().GetName(0), "Factory");
        dialog.ClickDlgButton(IDOK);
        EXPECT_FALSE(std::filesystem::exists(folders.UserFile()));
    }
    const std::string mine = OneTemplateFile("Mine");
    ASSERT_TRUE(qv::WriteFileAtomically(folders.UserFile(), mine.data(), mine.size()));
    // With a user's file present, Default loads "Mine", while the reset button goes past it to
    // "Factory". Button 0 presses neither, so the dialog's own "Flute" stays first. Only the last
    // case, OK with the box checked, may change the file.
    const struct {
        int button;
        const char* first;
        int close;
        bool saveBox;
        const char* fileAfter;  // the user's first template afterwards
    } cases[] = {
        {TemplatesDialog::kDefault, "Mine", IDOK, false, "Mine"},
        {TemplatesDialog::kResetDefault, "Factory", IDCANCEL, false, "Mine"},
        {TemplatesDialog::kResetDefault, "Factory", IDOK, false, "Mine"},
        {0, "Flute", IDCANCEL, true, "Mine"},
        {0, "Flute", IDOK, true, "Flute"},
    };
    for (const auto& c : cases) {
        // Written anew for each case, so that a case which replaces the file cannot affect the
        // next one.
        ASSERT_TRUE(qv::WriteFileAtomically(folders.UserFile(), mine.data(), mine.size()));
        TemplatesDialog dialog(FluteAndSnare());
        ASSERT_TRUE(dialog.Create(true));
        if (c.button != 0) dialog.ClickDlgButton(c.button);
        EXPECT_EQ(dialog.GetTable().GetName(0), c.first);
        dialog.CheckDlgButton(TemplatesDialog::kSaveAsDefaults, c.saveBox);
        dialog.ClickDlgButton(c.close);
        CInstrumentTemplateTable saved{CInstrumentTemplateTable::TEmpty{}};
        // The file is loaded again from disk into a separate table, because the dialog's working
        // table would not tell whether anything was written.
        ASSERT_TRUE(LoadUserInstrumentTemplates(saved));
        EXPECT_EQ(saved.GetName(0), c.fileAfter) << c.button << " " << c.close;
    }
}

// A user's file that cannot be written is said at OK; the dialog still ends with OK for the score.
TEST(InstrumentTemplatesDlg, AFailedWriteOfTheUsersFileIsSaid) {
    EnsureQtApplication();
    LibraryFolders folders;
    std::filesystem::create_directories(folders.UserFile());  // a folder where the file would go
    std::vector<unsigned> said;
    // The sink takes the place of the message box: it notes the id and gives the default answer
    // for the flags, so the test does not wait for a user.
    const QvMessageBoxSink previous = QvSetMessageBoxSink([&](unsigned id, const std::string&, unsigned flags) {
        said.push_back(id);
        return QvDefaultMessageBoxAnswer(flags);
    });
    TemplatesDialog dialog(FluteAndSnare());
    ASSERT_TRUE(dialog.Create(true));
    dialog.CheckDlgButton(TemplatesDialog::kSaveAsDefaults, true);
    dialog.ClickDlgButton(IDOK);
    QvSetMessageBoxSink(previous);
    EXPECT_FALSE(IsOpen(dialog));
    EXPECT_EQ(said, std::vector<unsigned>{63690});
    EXPECT_TRUE(std::filesystem::is_directory(folders.UserFile()));
}
