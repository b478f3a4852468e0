// A musician's first files on a real X server (ctest runs this under Xvfb with
// QT_QPA_PLATFORM=xcb): the built program opens a MusicXML file of the outside suite, a note is
// dragged to another pitch and the score saved, saved again as MIDI and as a score file by the
// filter of the Save As dialog alone, edited once more and killed; the next start retrieves it with
// its name and both edits. The files are checked, not only the windows; the screens are written to
// the build folder to be looked at.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "interchange/musicxml/InterchangeImporters.h"
#include "platform/core/Files.h"
#include "score/containers/Score.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/interchange/SchemaCheck.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using qvtest::FocusWindow;
using qvtest::Keys;
using qvtest::Titles;
using qvtest::Type;
using qvtest::WaitFor;
using qvtest::WaitForTitle;
using qvtest::Xdotool;

// The main window, given the keyboard.
void ActivateMainWindow() { FocusWindow(QStringLiteral("Quavertine - ")); }

// Shift held, a drag of the note at (x, y) up by dy pixels: the temporary Nudge mode moves it.
void NudgeUp(int x, int y, int dy) {
    const QString sx = QString::number(x);
    Xdotool({QStringLiteral("mousemove"), sx, QString::number(y)});
    std::this_thread::sleep_for(300ms);
    Xdotool({QStringLiteral("keydown"), QStringLiteral("shift")});
    std::this_thread::sleep_for(300ms);
    Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    std::this_thread::sleep_for(300ms);
    Xdotool({QStringLiteral("mousemove"), sx, QString::number(y - 4)});
    std::this_thread::sleep_for(200ms);
    Xdotool({QStringLiteral("mousemove"), sx, QString::number(y - dy)});
    std::this_thread::sleep_for(300ms);
    Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    std::this_thread::sleep_for(300ms);
    Xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
    std::this_thread::sleep_for(500ms);
}

// The pitches ("A3") of the notes of each measure of a partwise MusicXML file, in file order.
std::vector<std::vector<std::string>> Pitches(const std::string& path) {
    std::vector<uint8_t> bytes;
    qv::ReadWholeFile(path, bytes);
    QXmlStreamReader xml(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    std::vector<std::vector<std::string>> measures;
    std::string step;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == QStringLiteral("measure")) measures.emplace_back();
        else if (xml.name() == QStringLiteral("step")) step = xml.readElementText().toStdString();
        else if (xml.name() == QStringLiteral("octave") && !measures.empty())
            measures.back().push_back(step + xml.readElementText().toStdString());
    }
    return measures;
}

// Our MusicXML reader takes the file as a score of one part.
bool ReadsBack(const std::string& path) {
    CQuavertine4Doc document;
    CScore score;
    score.AttachDocument(&document, &document.GetIdCounter());
    score.AttachHost(&document);
    CInterchangeImporters importers;
    score.AttachImporters(&importers);
    return score.ImportMusicXml(path, nullptr) && score.GetPartCount() == 1;
}

// The notes whose pitch differs between two files of the same notes; -1 when the files hold
// different numbers of measures or notes.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int ChangedNotes(const std::string& before, const std::string& after) {
    const auto a = Pitches(before);
    const auto b = Pitches(after);
    if (a.size() != b.size()) return -1;
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return -1;
        for (size_t j = 0; j < a[i].size(); ++j) changed += a[i][j] != b[i][j] ? 1 : 0;
    }
    return changed;
}

class RealWindowFiles : public qvtest::TRealWindowTest<qvtest::AppTest> {
protected:
    RealWindowFiles() : TRealWindowTest("files", "rendered/files") {}

    void SetUp() override {
        TRealWindowTest::SetUp();
        // Autosave at every action (setting 0x76); no start-up task window (preference 0x43).
        WriteSettings("76=int:1\n43=int:0\n");
    }

    // Save As through the File menu: the name typed, the filter chosen by Down presses from the
    // first one, then Save.
    void SaveAs(const char* name, int downs) {
        ActivateMainWindow();
        Keys("alt+f a");
        ASSERT_TRUE(WaitForTitle("Save As"));
        // On a loaded machine the dialog may show before it takes the keys: typed text went to the
        // main window.
        std::this_thread::sleep_for(1000ms);
        FocusWindow(QStringLiteral("^Save As$"));
        Type(name);
        if (downs > 0) {
            Keys("Tab");
            for (int i = 0; i < downs; ++i) Keys("Down");
        }
        Screen((std::string("save-as-") + name + ".png").c_str());
        Keys("Return");
    }

};

TEST_F(RealWindowFiles, AnImportedScoreIsEditedSavedInEveryFormatAndRecoveredAfterACrash) {
    QV_REQUIRE_X_SERVER();
    const fs::path suiteFile = fs::path(qvtest::kMusicXmlSuite) / "01a-Pitches-Pitches.xml";
    if (!fs::exists(suiteFile)) GTEST_SKIP() << "the MusicXML suite is not at " << suiteFile;
    const std::string xml = (m_dir / "01a-Pitches-Pitches.xml").string();
    fs::copy_file(suiteFile, xml);
    // The suite's files are write-protected; the test edits a user's own copy.
    fs::permissions(xml, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    const std::string original = (m_dir / "original.xml").string();
    fs::copy_file(suiteFile, original);

    ASSERT_TRUE(StartProgram({QString::fromStdString(xml)}));
    ASSERT_TRUE(WaitForTitle("Quavertine - [01a-Pitches-Pitches.xml]"))
        << Titles("Quavertine") << m_program.readAllStandardError().toStdString();
    std::this_thread::sleep_for(1500ms);
    ActivateMainWindow();
    Screen("1-opened.png");

    // The first note of measure 3 (A3, below the staff) dragged up to F4: the window marks the change.
    NudgeUp(664, 304, 16);
    ASSERT_TRUE(WaitForTitle("[01a-Pitches-Pitches.xml *]")) << Titles("Quavertine");
    Screen("2-moved.png");

    // Save: still MusicXML under its name, valid by the schema, read by our reader, with the note moved.
    Keys("ctrl+s");
    ASSERT_TRUE(WaitForTitle("[01a-Pitches-Pitches.xml]")) << Titles("Quavertine");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(qv::ReadWholeFile(xml, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "<?xml");
    if (qvtest::SchemaPresent()) {
        ASSERT_TRUE(qvtest::XmllintPresent()) << qvtest::kXmllintMissing;
        EXPECT_EQ(qvtest::SchemaErrors(xml), "");
    }
    EXPECT_TRUE(ReadsBack(xml));
    EXPECT_EQ(ChangedNotes(original, xml), 1);
    EXPECT_EQ(Pitches(xml)[2][0], "F4");

    // Save As with the filter "MIDI Format 1" and a bare name: a format-1 MIDI file named .mid.
    SaveAs("copy-midi", 2);
    const std::string midi = (m_dir / "copy-midi.mid").string();
    // The articulation question, answered with its default.
    std::this_thread::sleep_for(1500ms);
    Screen("3-articulations.png");
    Keys("Return");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(midi); }));
    ASSERT_TRUE(qv::ReadWholeFile(midi, bytes));
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MThd");
    EXPECT_EQ(bytes[9], 1);  // format 1
    EXPECT_FALSE(fs::exists(m_dir / "copy-midi.enf"));

    // Save As "taken" with the filter "Music XML" names taken.xml, which exists: the dialog asks
    // first, and No (its default) writes nothing.
    const std::string taken = (m_dir / "taken.xml").string();
    std::ofstream(taken) << "mine";
    SaveAs("taken", 3);
    std::this_thread::sleep_for(1000ms);
    Screen("replace-question.png");
    Keys("Return Escape");
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(qv::ReadWholeFile(taken, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "mine");
    for (const char* other : {"taken", "taken.enf", "taken.xml.enf"}) EXPECT_FALSE(fs::exists(m_dir / other)) << other;

    // Save As with the first filter, "ENF File": a score file, which the document now is.
    SaveAs("copy-enf", 0);
    const std::string enf = (m_dir / "copy-enf.enf").string();
    ASSERT_TRUE(WaitForTitle("Quavertine - [copy-enf.enf]")) << Titles("Quavertine");
    ASSERT_TRUE(qv::ReadWholeFile(enf, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ENF ");

    // One more note moved (the last of measure 3, D4), kept by the autosave; then the program dies.
    ActivateMainWindow();
    NudgeUp(758, 294, 21);
    ASSERT_TRUE(WaitForTitle("[copy-enf.enf *]")) << Titles("Quavertine");
    const fs::path autosave = m_home / "temp" / "Autosave";
    std::string recovery;
    ASSERT_TRUE(WaitFor([&] {
        for (const std::string& name : qv::ListFiles(autosave.string()))
            if (name.size() > 4 && name.substr(name.size() - 4) == ".enf") recovery = name;
        return !recovery.empty() && fs::exists(autosave / (recovery + ".name"));
    }));
    std::this_thread::sleep_for(1500ms);
    Screen("4-before-the-crash.png");
    const std::string savedBeforeTheCrash = FileBytes(enf);
    m_program.kill();
    ASSERT_TRUE(m_program.waitForFinished(10000));

    // The next start offers the recovery; Yes brings the score back under its own name, modified.
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitForTitle("Quavertine"));
    std::this_thread::sleep_for(2500ms);
    Screen("5-recovery-offer.png");
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("Quavertine - [copy-enf.enf *]")) << Titles("Quavertine");
    std::this_thread::sleep_for(1500ms);
    Screen("6-recovered.png");
    std::string settings;
    {
        std::ifstream in(m_home / "config" / "Korvane" / "Quavertine.ini");
        settings.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(settings.find(recovery), std::string::npos) << settings;
    // The user was told it is a retrieved copy and declined to save it now.
    Keys("Escape");

    // Save asks for a name; the copy goes there, with both edits, and the score file it came from
    // stays as it was saved before the crash. The recovery file goes.
    Keys("ctrl+s");
    ASSERT_TRUE(WaitForTitle("Save As"));
    std::this_thread::sleep_for(1000ms);
    FocusWindow(QStringLiteral("^Save As$"));
    const std::string copy = (m_dir / "recovered-copy.enf").string();
    Type(copy.c_str());
    Keys("Return");
    ASSERT_TRUE(WaitForTitle("Quavertine - [recovered-copy.enf]")) << Titles("Quavertine");
    EXPECT_FALSE(fs::exists(autosave / recovery));
    EXPECT_EQ(FileBytes(enf), savedBeforeTheCrash);
    m_program.terminate();
    m_program.waitForFinished(10000);
    CQuavertine4Doc saved;
    ASSERT_TRUE(saved.OnOpenDocument(copy));
    const std::string exported = (m_dir / "recovered.xml").string();
    ASSERT_TRUE(saved.SaveByType(exported, CQuavertine4Doc::kSaveMusicXml, true));
    EXPECT_EQ(ChangedNotes(original, exported), 2);
    EXPECT_EQ(Pitches(exported)[2], (std::vector<std::string>{"F4", "B3", "C4", "D5"}));
}

}  // namespace
