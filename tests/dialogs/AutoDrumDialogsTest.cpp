// The Automatic Drum Track dialog (style ranges of the score) and the dialog that captures a new
// drum style from a MIDI document and saves its style file.
#include <gtest/gtest.h>

#include <QSpinBox>

#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/DrumTrackCreateDialog.h"
#include "dialogs/SelectAutoDrumPtrn.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/score/tables/TablesTestSupport.h"

namespace {

using Files = std::vector<CSelectAutoDrumPtrn::TStyleFile>;

// Runs both drum dialogs against sandboxed user and data folders, with message boxes caught by a
// sink that notes each id and text and gives the answer. The range tests hand the dialog a fixed
// list of styles, while the others write style files first and let the dialog find them. The
// capture tests take notes from a small MIDI document and check the saved file by loading it
// again. Messages pile up during a test, so a test that checks them in several stages clears them
// in between.
class AutoDrumDialogs : public qvtest::TDataFoldersSandbox {
protected:
    void SetUp() override {
        qvtest::TDataFoldersSandbox::SetUp();
        EnsureQtApplication();
        m_previous = QvSetMessageBoxSink([this](unsigned id, const std::string& text, unsigned flags) {
            m_messages.push_back(id);
            m_texts.push_back(text);
            // With m_answer at 0 the box gets the default answer for its buttons; a test sets
            // another value to choose a button itself.
            return m_answer != 0 ? m_answer : QvDefaultMessageBoxAnswer(flags);
        });
    }
    void TearDown() override {
        // The sink points at this fixture, so the earlier one is put back before the fixture goes.
        QvSetMessageBoxSink(m_previous);
        qvtest::TDataFoldersSandbox::TearDown();
    }
    std::string StylePath(const std::string& name) const { return UserDir() + "/Style/" + name + ".qvd"; }
    // Writes the file into either folder, so that a user style and a supplied style can share a
    // name. The style itself is given no name: the file name carries it.
    void WriteStyle(const std::string& folder, const std::string& name, int genre, int beats, int measures) {
        CDrumStyle style;
        style.SetGenre(static_cast<uint8_t>(genre));
        style.SetBeats(static_cast<uint16_t>(beats));
        style.SetMinMeasures(static_cast<uint16_t>(measures));
        std::filesystem::create_directories(folder + "/Style");
        const std::vector<uint8_t> bytes = style.ToFileBytes();
        ASSERT_TRUE(qv::WriteFileAtomically(folder + "/Style/" + name + ".qvd", bytes.data(), bytes.size()));
    }

    QvMessageBoxSink m_previous;
    std::vector<unsigned> m_messages;
    std::vector<std::string> m_texts;
    int m_answer = 0;
};

std::vector<std::string> Lines(std::initializer_list<const char*> lines) { return {lines.begin(), lines.end()}; }

TEST_F(AutoDrumDialogs, SilenceAloneShowsOneOpenRangeWithNothingToMove) {
    CSelectAutoDrumPtrn dialog(CDrumStyleList(), {"Voice"}, 0);
    // An explicit list, even an empty one, stands in for the style folders; without this call the
    // dialog looks for files itself.
    dialog.SetStyleFiles({});
    ASSERT_TRUE(dialog.Create(false));
    // A line holds the first and last measure, a tab and the style's name. No name means silence,
    // and "..." means that the range runs on to the end.
    EXPECT_EQ(dialog.GetRangeLines(), Lines({"  1 - ...\t"}));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CSelectAutoDrumPtrn::kIdcSwapPrevious));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CSelectAutoDrumPtrn::kIdcSwapNext));
    // The dialog is never shown, so isVisible() would be false for every control. isVisibleTo()
    // tells whether the control would appear once the window did.
    EXPECT_FALSE(dialog.GetDlgItem(CSelectAutoDrumPtrn::kIdcBegin)->isVisibleTo(dialog.GetWindow()));
    EXPECT_FALSE(dialog.GetDlgItem(CSelectAutoDrumPtrn::kIdcEnd)->isVisibleTo(dialog.GetWindow()));
    // One part: no choice of part is offered.
    EXPECT_FALSE(dialog.GetDlgItem(CSelectAutoDrumPtrn::kIdcPart)->isVisibleTo(dialog.GetWindow()));
}

TEST_F(AutoDrumDialogs, InsertingAndSilencingRangesFromAMeasure) {
    CSelectAutoDrumPtrn dialog(CDrumStyleList(), {"", "Drums"}, 1);
    dialog.SetStyleFiles({{"A", 4, 1, 0}, {"B", 4, 1, 0}});
    ASSERT_TRUE(dialog.Create(false));
    ASSERT_EQ(dialog.GetListedStyles(), Lines({"B", "A"}));
    EXPECT_TRUE(dialog.GetDlgItem(CSelectAutoDrumPtrn::kIdcPart)->isVisibleTo(dialog.GetWindow()));
    // The list shows B before A, so index 1 is A.
    dialog.SelectStyle(1);
    dialog.SetDlgItemInt(CSelectAutoDrumPtrn::kIdcFrom, 5);
    dialog.ClickDlgButton(CSelectAutoDrumPtrn::kIdcInsert);
    // The style runs from measure 5 to the end, and the silence before it is cut to 1 - 4.
    EXPECT_EQ(dialog.GetRangeLines(), Lines({"  1 - 4  \t", "  5 - ...\tA"}));

    // A on 1 to 8, B from 9; silence from 3 cuts A there.
    dialog.SetDlgItemInt(CSelectAutoDrumPtrn::kIdcFrom, 1);
    dialog.ClickDlgButton(CSelectAutoDrumPtrn::kIdcInsert);
    dialog.SelectStyle(0);
    dialog.SetDlgItemInt(CSelectAutoDrumPtrn::kIdcFrom, 9);
    dialog.ClickDlgButton(CSelectAutoDrumPtrn::kIdcInsert);
    // The earlier border at measure 5 is gone: A put in at 1 has become one range with the A that
    // stood there.
    ASSERT_EQ(dialog.GetRangeLines(), Lines({"  1 - 8  \tA", "  9 - ...\tB"}));
    dialog.SetDlgItemInt(CSelectAutoDrumPtrn::kIdcFrom, 3);
    dialog.ClickDlgButton(CSelectAutoDrumPtrn::kIdcInsertSilents);
    // Silence fills only the rest of the range it starts in, 3 to 8; B keeps its start at 9.
    EXPECT_EQ(dialog.GetRangeLines(), Lines({"  1 - 2  \tA", "  3 - 8  \t", "  9 - ...\tB"}));

    // The named first range can move; its end follows the spin.
    dialog.SelectRange(0);
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CSelectAutoDrumPtrn::kIdcSwapPrevious));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(CSelectAutoDrumPtrn::kIdcSwapNext));
    auto* end = dynamic_cast<QSpinBox*>(dialog.GetDlgItem(CSelectAutoDrumPtrn::kIdcEnd));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->value(), 2);
    // setValue signals the change just as typing does, so the lines follow without a button. The
    // end moves from 2 to 4, the silence now starts at 5, and B stays at 9.
    end->setValue(4);
    EXPECT_EQ(dialog.GetRangeLines(), Lines({"  1 - 4  \tA", "  5 - 8  \t", "  9 - ...\tB"}));
    dialog.SelectRange(2);
    dialog.ClickDlgButton(CSelectAutoDrumPtrn::kIdcDelete);
    // With the last range deleted, the one before it becomes open-ended.
    EXPECT_EQ(dialog.GetRangeLines(), Lines({"  1 - 4  \tA", "  5 - ...\t"}));
    dialog.ClickDlgButton(CSelectAutoDrumPtrn::kIdcDeleteAll);
    EXPECT_EQ(dialog.GetRangeLines(), Lines({"  1 - ...\t"}));
    EXPECT_EQ(dialog.GetDrumPart(), 1);
}

TEST_F(AutoDrumDialogs, StyleFilesAreListedOnceByBeatsThenNameAndDamagedOnesAreNamed) {
    WriteStyle(UserDir(), "Waltz", 23, 3, 2);
    WriteStyle(UserDir(), "Rock", 0, 4, 1);
    // The same name in both folders with different lengths, 1 and 8 measures, shows which file
    // wins.
    WriteStyle(DataDir(), "Rock", 0, 4, 8);
    WriteStyle(DataDir(), "Rock Fill", 0, 4, 1);
    WriteStyle(DataDir(), "Ballad", 13, 4, 2);
    qvtest::WriteFile(DataDir() + "/Style/Broken.qvd", {'Q', 'V', 'D', 'X', 1, 0});
    // A file with another extension is neither listed nor reported as damaged.
    qvtest::WriteFile(DataDir() + "/Style/notes.txt", {'x'});
    std::vector<std::string> damaged;
    const Files files = CSelectAutoDrumPtrn::OrderStyleFiles(CSelectAutoDrumPtrn::GatherStyleFiles(&damaged));
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.name);
    // The four-beat styles come before the three-beat Waltz, and Rock appears once although two
    // files have that name.
    EXPECT_EQ(names, Lines({"Rock Fill", "Rock", "Ballad", "Waltz"}));
    EXPECT_EQ(files[1].measures, 1);  // the user's header
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_NE(damaged[0].find("Broken.qvd"), std::string::npos);

    CSelectAutoDrumPtrn dialog(CDrumStyleList(), {"P"}, 0);
    // No list was set, so Create gathers the files itself and reports the damaged one in a
    // message.
    ASSERT_TRUE(dialog.Create(false));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], 63670u);
    EXPECT_NE(m_texts[0].find("Broken.qvd"), std::string::npos);
    EXPECT_EQ(dialog.GetListedStyles().size(), 4u);
    dialog.SortStylesByColumn(0);
    EXPECT_EQ(dialog.GetListedStyles(), Lines({"Ballad", "Rock", "Rock Fill", "Waltz"}));
    dialog.SortStylesByColumn(3);
    // Rock and Rock Fill have 1 measure, Ballad and Waltz 2; equal lengths stand in name order, as
    // the sort before left them.
    EXPECT_EQ(dialog.GetListedStyles(), Lines({"Rock", "Rock Fill", "Ballad", "Waltz"}));
}

TEST_F(AutoDrumDialogs, ModifyHandsBackTheChosenPatternWithItsEvents) {
    CDrumStyle rock;
    rock.SetName("Rock");
    rock.AddEvent(TDrumEvent{1, 2, 0, 38, 500, 100});
    // Saved before the dialog is created, which then finds the style among the files.
    ASSERT_TRUE(rock.SaveFile());
    CSelectAutoDrumPtrn dialog(CDrumStyleList(), {"P"}, 0);
    int result = 0;
    CDialog::SetModalHook([&](CDialog& shown, int& answer) {
        auto* typed = dynamic_cast<CSelectAutoDrumPtrn*>(&shown);
        // Returning false leaves a dialog to its normal course; only the drum pattern dialog is
        // answered here.
        if (typed == nullptr || !typed->Create(false)) return false;
        typed->SelectStyle(0);
        typed->ClickDlgButton(CSelectAutoDrumPtrn::kIdModify);
        // The answer set here is what DoModal returns.
        answer = CSelectAutoDrumPtrn::kIdModify;
        return true;
    });
    result = dialog.DoModal();
    // This fixture's TearDown does not clear the hook, so the test must, or it would answer
    // dialogs of later tests.
    CDialog::SetModalHook({});
    EXPECT_EQ(result, CSelectAutoDrumPtrn::kIdModify);
    EXPECT_EQ(dialog.GetPattern().GetName(), "Rock");
    EXPECT_EQ(dialog.GetPattern().GetEvents(), rock.GetEvents());
    // The chosen style also fills the open range, although Insert was never pressed.
    EXPECT_EQ(dialog.GetRangeLines(), Lines({"  1 - ...\tRock"}));
}

// A MIDI document of two parts of twelve measures, drums in the second part's track.
struct TDrumDocument {
    // Must stay the first member: members are initialised in the order of their declaration, and
    // the parts and instruments below are made from doc.
    qvtest::TFakeDocument doc;
    CMidiPart* melody = qvtest::MakePlainPart(doc.root, 1, 12);
    CMidiPart* drums = qvtest::MakePlainPart(doc.root, 1, 12);
    CMidiInstrument* kit = doc.list.CreateInstrument();
    CMidiInstrument* piano = doc.list.CreateInstrument();
    TDrumDocument() {
        kit->SetPercussion(true);
        // Systems count from 0, so the drum note stands in measure 10 and the piano note in
        // measure 3.
        qvtest::AddNote(drums->GetSystem(9)->GetMeasureSlot(1), 0, 10, 36, kit);
        qvtest::AddNote(melody->GetSystem(2)->GetMeasureSlot(1), 0, 10, 60, piano);
    }
};

TEST_F(AutoDrumDialogs, CaptureRangeIsHeldToTheDocument) {
    TDrumDocument d;
    CDrumTrackCreateDialog dialog(&d.doc.root, "Beat", 3, 5);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetTrackEntries().back(), nullptr);  // "All" last, chosen
    EXPECT_EQ(dialog.GetDlgItemText(CDrumTrackCreateDialog::kIdcName), "Beat");
    dialog.SetDlgItemInt(CDrumTrackCreateDialog::kIdcBeginning, 10);
    int length = 0;
    ASSERT_TRUE(dialog.GetDlgItemInt(CDrumTrackCreateDialog::kIdcLength, length));
    // The length of 5 is cut to what is left: measures 10 to 12 are 3.
    EXPECT_EQ(length, 3);
    // Out of range values are refused by the spins.
    dialog.SetDlgItemInt(CDrumTrackCreateDialog::kIdcBeginning, 40);
    int beginning = 0;
    ASSERT_TRUE(dialog.GetDlgItemInt(CDrumTrackCreateDialog::kIdcBeginning, beginning));
    // The document has 12 measures, so 40 must not get through; which value the spin ends on is
    // left open.
    EXPECT_LE(beginning, 12);
}

TEST_F(AutoDrumDialogs, GenerateRefusesWhatItCannotSaveAndWritesTheStyle) {
    TDrumDocument d;
    {
        CDrumTrackCreateDialog dialog(&d.doc.root, "", 0, 0);
        ASSERT_TRUE(dialog.Create(false));
        dialog.ClickDlgButton(IDOK);
        // An empty name brings exactly one message and captures nothing.
        EXPECT_EQ(m_messages, std::vector<unsigned>{61467u});
        EXPECT_FALSE(dialog.GetStyle().HasEvents());
    }
    for (const char* name : {"Rock 2.1", "../Beat", "Beat/2"}) {
        // The style file could not be found again under this name, or would be written elsewhere.
        m_messages.clear();
        CDrumTrackCreateDialog dialog(&d.doc.root, name, 0, 2);
        ASSERT_TRUE(dialog.Create(false));
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(m_messages, std::vector<unsigned>{63672u}) << name;
        EXPECT_FALSE(dialog.GetStyle().HasEvents()) << name;
    }
    m_messages.clear();
    {
        // Measures 1 to 4 hold only the piano.
        CDrumTrackCreateDialog dialog(&d.doc.root, "Beat", 0, 4);
        ASSERT_TRUE(dialog.Create(false));
        dialog.ClickDlgButton(IDOK);
        // The piano note in measure 3 lies within the range but does not count as drums, so no
        // file is written.
        EXPECT_EQ(m_messages, std::vector<unsigned>{61469u});
        EXPECT_FALSE(std::filesystem::exists(StylePath("Beat")));
    }
    m_messages.clear();
    {
        CDrumTrackCreateDialog dialog(&d.doc.root, "Beat", 0, 2);
        ASSERT_TRUE(dialog.Create(false));
        // The field counts measures from 1, while the constructor's start counts from 0.
        dialog.SetDlgItemInt(CDrumTrackCreateDialog::kIdcBeginning, 9);
        dialog.ClickDlgButton(IDOK);
        EXPECT_TRUE(m_messages.empty());
        EXPECT_TRUE(dialog.GetStyle().HasEvents());
        // Loaded into a fresh style, so the checks see what is in the file and not what the dialog
        // still holds.
        CDrumStyle saved;
        saved.SetName("Beat");
        ASSERT_TRUE(saved.LoadFile(true));
        ASSERT_EQ(saved.GetEvents().size(), 1u);
        // Measures within a style count from 0: the range starts at 9, so the note in measure 10
        // gets 1.
        EXPECT_EQ(saved.GetEvents()[0].measure, 1);
        EXPECT_EQ(saved.GetEvents()[0].key, 36);
        // The length is that of the chosen range, 2, although only its second measure has a note.
        EXPECT_EQ(saved.GetMeasures(), 2);
    }
    std::vector<uint8_t> before;
    ASSERT_TRUE(qv::ReadWholeFile(StylePath("Beat"), before));
    {
        // The style exists: No keeps the dialog and the file.
        m_answer = qvmb::kIdNo;
        CDrumTrackCreateDialog dialog(&d.doc.root, "Beat", 0, 1);
        ASSERT_TRUE(dialog.Create(false));
        // This range would give a different style, one measure long with the note in measure 0, so
        // an overwritten file would differ in its bytes.
        dialog.SetDlgItemInt(CDrumTrackCreateDialog::kIdcBeginning, 10);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(m_messages.back(), 61468u);
        EXPECT_FALSE(dialog.GetStyle().HasEvents());
        std::vector<uint8_t> after;
        ASSERT_TRUE(qv::ReadWholeFile(StylePath("Beat"), after));
        EXPECT_EQ(after, before);
    }
}

}  // namespace
