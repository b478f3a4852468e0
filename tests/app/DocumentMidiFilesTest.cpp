#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/TaskDlg.h"
#include "app/frames/MainFrame.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/CheckedMessageBox.h"
#include "dialogs/Midi2ScoreDialog.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/Files.h"
#include "platform/qt/Dialog.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::AppTest;

// Format 0, one track, 96 ticks a quarter: middle C for a quarter, then the end of the track.
const std::vector<uint8_t> kSmallMidiFile = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
    'M', 'T', 'r', 'k', 0, 0, 0, 12,
    0x00, 0x90, 60, 64,
    0x60, 0x80, 60, 64,
    0x00, 0xFF, 0x2F, 0x00,
};

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> data;
    qv::ReadWholeFile(path, data);
    return data;
}

// The format word of a Standard MIDI File; -1 when it is none.
int SmfFormatOf(const std::string& path) {
    const std::vector<uint8_t> data = FileBytes(path);
    if (data.size() < 14 || !std::equal(data.begin(), data.begin() + 4, "MThd")) return -1;
    return data[8] << 8 | data[9];
}

int CountMidiEvents(CMidi& midi) {
    int events = 0;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        CMidiPart* part = midi.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m) events += track->GetMeasure(m)->GetEventCount();
        }
    }
    return events;
}

class MidiFilesTest : public AppTest {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (m_dir / name).string();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_TRUE(qv::WriteFileAtomically(path, bytes.data(), bytes.size()));
        return path;
    }
    CQuavertine4Doc* OnlyDocument() const {
        const auto documents = m_app->GetOpenDocuments();
        return documents.size() == 1 ? dynamic_cast<CQuavertine4Doc*>(documents[0]) : nullptr;
    }
};

// A hand-made MIDI file opens as a MIDI document (the extension in any case) and Save As writes the
// chosen format without changing the model's.
TEST_F(MidiFilesTest, AMidiFileOpensAndSavesAsEitherFormat) {
    ASSERT_TRUE(Start());
    const std::string path = Write("in/Tune.MID", kSmallMidiFile);
    CDocument* opened = m_app->OpenDocumentFile(path);
    ASSERT_NE(opened, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(opened);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetDocTemplate(), m_app->GetDocTemplateByMask(qvapp::kMaskMidiOverview));
    EXPECT_FALSE(document->HasScore());
    ASSERT_TRUE(document->HasMidi());
    EXPECT_EQ(document->GetMidi()->GetSmfFormat(), 0);
    EXPECT_GT(CountMidiEvents(*document->GetMidi()), 0);
    EXPECT_TRUE(document->IsReady());
    EXPECT_TRUE(m_messages.empty());

    const std::string out = (m_dir / "out" / "Tune1.mid").string();
    std::filesystem::create_directories(m_dir / "out");
    document->SetModifiedFlag(true);
    m_fileAnswers.push_back({out, 2});
    document->OnFileSaveAs();
    ASSERT_EQ(m_fileRequests.size(), 1u);
    // A document without a score is offered the two MIDI formats only.
    EXPECT_EQ(m_fileRequests.back().filters.size(), 2u);
    EXPECT_EQ(SmfFormatOf(out), 1);
    EXPECT_EQ(document->GetMidi()->GetSmfFormat(), 0);
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(document->GetPathName(), CDocument::CanonicalPath(out));
    EXPECT_EQ(m_app->GetRecentFiles().front(), out);
    EXPECT_EQ(m_app->GetInternalString(qvapp::kLastMidiFolder), (m_dir / "out").string() + "/");

    // Save keeps the model's format; the written file reads back with its notes.
    document->OnFileSave();
    EXPECT_EQ(SmfFormatOf(out), 0);
    const int events = CountMidiEvents(*document->GetMidi());
    document->OnCloseDocument();
    CQuavertine4Doc again;
    ASSERT_TRUE(again.OnOpenDocument(out));
    EXPECT_EQ(CountMidiEvents(*again.GetMidi()), events);
    EXPECT_TRUE(m_messages.empty());
}

// A format 2 file (independent sequences) is saved as format 2, each sequence a chunk.
TEST_F(MidiFilesTest, AFormatTwoFileIsSavedAsFormatTwo) {
    const std::vector<uint8_t> sequences = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 2, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 12, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 64, 0x00, 0xFF, 0x2F, 0x00,
        'M', 'T', 'r', 'k', 0, 0, 0, 12, 0x00, 0x90, 67, 100, 0x60, 0x80, 67, 64, 0x00, 0xFF, 0x2F, 0x00,
    };
    ASSERT_TRUE(Start());
    const std::string path = Write("in/Sequences.mid", sequences);
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetMidi()->GetSmfFormat(), 2);
    document->SetModifiedFlag(true);
    document->OnFileSave();
    EXPECT_EQ(SmfFormatOf(path), 2);
    EXPECT_TRUE(m_messages.empty());
}

// A file that is no Standard MIDI File ends in the reader's message with the position in hex and
// leaves no document.
TEST_F(MidiFilesTest, ADamagedMidiFileEndsInAMessage) {
    ASSERT_TRUE(Start());
    std::vector<uint8_t> truncated(kSmallMidiFile.begin(), kSmallMidiFile.begin() + 10);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"text.mid", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
                 {"cut.midi", truncated},
                 {"empty.rmi", {}}};
    for (const auto& c : cases) {
        m_messages.clear();
        EXPECT_EQ(m_app->OpenDocumentFile(Write(c.name, c.bytes)), nullptr) << c.name;
        EXPECT_TRUE(m_app->GetOpenDocuments().empty()) << c.name;
        ASSERT_EQ(m_messages.size(), 1u) << c.name;
        EXPECT_EQ(m_messages[0].id, 313u) << c.name;
        EXPECT_NE(m_messages[0].text.find(" at position "), std::string::npos) << m_messages[0].text;
    }
}

// A damaged file opened beside a good one ends in its message; the open document stays as it was.
TEST_F(MidiFilesTest, ADamagedMidiFileLeavesTheOtherOpenDocuments) {
    ASSERT_TRUE(Start());
    CDocument* good = m_app->OpenDocumentFile(Write("good.mid", kSmallMidiFile));
    ASSERT_NE(good, nullptr);
    m_messages.clear();
    std::vector<uint8_t> cut(kSmallMidiFile.begin(), kSmallMidiFile.end() - 6);
    EXPECT_EQ(m_app->OpenDocumentFile(Write("cut.mid", cut)), nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].id, 313u);
    ASSERT_EQ(m_app->GetOpenDocuments().size(), 1u);
    EXPECT_EQ(m_app->GetOpenDocuments()[0], good);
    EXPECT_FALSE(good->IsModified());
    EXPECT_FALSE(good->GetViews().empty());
}

// A score saved as MIDI asks about articulations (preference 1443): "Remove" stores 0 in 1442, a
// ticked check box stops the question; the document keeps its score file's path and state.
TEST_F(MidiFilesTest, AScoreSavedAsMidiAsksAboutArticulations) {
    const std::string score = Sample("score/Solo.enf");
    ASSERT_TRUE(Start({score}));
    CQuavertine4Doc* document = OnlyDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(m_app->GetPrefBool(1443));
    int asked = 0;
    CDialog::SetModalHook([&](CDialog& dialog, int& result) {
        result = IDCANCEL;
        auto* box = dynamic_cast<CCheckedMessageBox*>(&dialog);
        if (box == nullptr) return dynamic_cast<CTaskDlg*>(&dialog) != nullptr;
        ++asked;
        // The user ticks the check box and chooses "Remove Articulations".
        box->SetCheckState(1);
        result = CCheckedMessageBox::kIdYes;
        return true;
    });
    const std::string midi = (m_dir / "score" / "Solo.mid").string();
    EXPECT_TRUE(document->SaveByType(midi, CQuavertine4Doc::kSaveMidi0, false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_app->GetPrefInt(1442), 0);
    EXPECT_FALSE(m_app->GetPrefBool(1443));
    EXPECT_EQ(SmfFormatOf(midi), 0);
    EXPECT_EQ(document->GetPathName(), CDocument::CanonicalPath(score));
    EXPECT_EQ(m_app->GetRecentFiles().front(), midi);
    EXPECT_TRUE(document->SaveByType(midi, CQuavertine4Doc::kSaveMidi1, false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(SmfFormatOf(midi), 1);
}

// A quiet MIDI save answers whether the file was written: a folder that cannot be made is a
// failure, not a success.
TEST_F(MidiFilesTest, AQuietMidiSaveReportsAFailedWrite) {
    ASSERT_TRUE(Start({Write("small.mid", kSmallMidiFile)}));
    CQuavertine4Doc* document = OnlyDocument();
    ASSERT_NE(document, nullptr);
    const std::string blocked = (m_dir / "small.mid" / "copy.mid").string();
    EXPECT_FALSE(document->SaveMidiQuiet(blocked));
    EXPECT_FALSE(std::filesystem::exists(blocked));
    const std::string written = (m_dir / "copy.mid").string();
    EXPECT_TRUE(document->SaveMidiQuiet(written));
    EXPECT_EQ(SmfFormatOf(written), 1);
}

// The main window's request: a score that is not open is opened, rendered and closed again, and the
// recent files stay as they were.
TEST_F(MidiFilesTest, SaveScoreFileAsMidiOpensAScoreForTheWhile) {
    ASSERT_TRUE(Start());
    const std::string score = Sample("quiet/Solo.enf");
    const std::string midi = (m_dir / "quiet" / "Solo.mid").string();
    const auto recent = m_app->GetRecentFiles();
    EXPECT_EQ(m_app->SaveScoreFileAsMidi(score, midi), 1);
    EXPECT_EQ(SmfFormatOf(midi), 1);
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
    EXPECT_EQ(m_app->GetRecentFiles(), recent);
    EXPECT_EQ(m_app->GetFlags() & qvapp::kQuietSave, 0u);
    // An open score is saved through its document, which stays open.
    ASSERT_NE(m_app->OpenDocumentFile(score), nullptr);
    std::filesystem::remove(midi);
    EXPECT_EQ(m_app->SaveScoreFileAsMidi(score, midi), 1);
    EXPECT_EQ(SmfFormatOf(midi), 1);
    EXPECT_EQ(m_app->GetOpenDocuments().size(), 1u);
    EXPECT_EQ(m_app->SaveScoreFileAsMidi((m_dir / "none.enf").string(), midi), 0);
}

}  // namespace

// The task window's "MIDI to ENF" opens the chosen MIDI file and goes on to convert it, as Edit >
// Convert MIDI to ENF does; a cancelled choice leaves no request behind for the next file opened.
TEST_F(MidiFilesTest, MidiToEnfOpensTheFileAndConvertsIt) {
    ASSERT_TRUE(Start());
    qvtest::ProcessFor(50);  // the start page of start-up is answered by the hook
    int conversionDialogs = 0;
    CDialog::SetModalHook([&](CDialog& dialog, int& result) {
        result = IDCANCEL;
        if (dynamic_cast<CMidi2ScoreDialog*>(&dialog) == nullptr) return dynamic_cast<CTaskDlg*>(&dialog) != nullptr;
        ++conversionDialogs;
        result = IDOK;
        return true;
    });
    constexpr int kCmdMidiToEnf = 63530;
    // Cancelled: nothing opens, and a MIDI file opened afterwards stays a MIDI document only.
    m_app->GetMainFrame()->ExecuteCommand(kCmdMidiToEnf);
    ASSERT_EQ(m_fileRequests.size(), 1u);
    EXPECT_EQ(m_fileRequests[0].filterIndex, 2);
    ASSERT_NE(m_app->OpenDocumentFile(Write("plain.mid", kSmallMidiFile)), nullptr);
    qvtest::ProcessFor(50);
    EXPECT_EQ(conversionDialogs, 0);
    EXPECT_EQ(m_app->GetOpenDocuments().size(), 1u);

    m_fileAnswers.push_back({Write("convert.mid", kSmallMidiFile), 2});
    m_app->GetMainFrame()->ExecuteCommand(kCmdMidiToEnf);
    qvtest::ProcessFor(100);
    EXPECT_EQ(conversionDialogs, 1);
    int scores = 0, midis = 0;
    for (CDocument* open : m_app->GetOpenDocuments()) {
        auto* document = dynamic_cast<CQuavertine4Doc*>(open);
        ASSERT_NE(document, nullptr);
        scores += document->GetScore() != nullptr ? 1 : 0;
        midis += document->GetScore() == nullptr && document->GetMidi() != nullptr ? 1 : 0;
    }
    EXPECT_EQ(midis, 2);
    EXPECT_EQ(scores, 1);
}
