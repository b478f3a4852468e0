#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/frames/MainFrame.h"
#include "app/jobs/ProgressJob.h"
#include "app/palettes/QVToolBox.h"
#include "app/shell/Quavertine4App.h"
#include "app/view/ScoreView.h"
#include "dialogs/AutoDrumStyle.h"
#include "dialogs/NewEmfDlg.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/Files.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/SettingsStore.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpScore.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "app/shell/AppUtilities.h"
#include "platform/core/MessageBox.h"
#include "tests/app/AppTestSupport.h"
#include "tests/interchange/SchemaCheck.h"
#include "tests/support/TestPaths.h"

namespace {

namespace fs = std::filesystem;
using qvtest::AppTest;
using qvtest::ProcessFor;

std::vector<uint8_t> SavedBytes(const std::string& path) {
    std::vector<uint8_t> data;
    qv::ReadWholeFile(path, data);
    return data;
}

CQuavertine4Doc* OnlyScore(CQuavertine4App& app) {
    const auto documents = app.GetOpenDocuments();
    return documents.size() == 1 ? dynamic_cast<CQuavertine4Doc*>(documents[0]) : nullptr;
}

TEST_F(AppTest, AScoreFileOpensWithItsLayoutAndMidiModel) {
    const std::string path = Sample("open/Sonatina.enf", "Sonatina.enf");
    ASSERT_TRUE(Start({path}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->HasScore());
    EXPECT_TRUE(document->HasMidi());
    EXPECT_TRUE(document->IsReady());
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(document->GetTitle(), "Sonatina.enf");
    EXPECT_EQ(m_app->GetInternalString(qvapp::kLastEnfPath), path);
    EXPECT_EQ(m_app->GetRecentFiles().front(), path);
    EXPECT_EQ(CountMessages(77), 0u);  // no page images to miss
    EXPECT_GT(document->GetScore()->GetPartCount(), 0);
}

// The installed sample names its instrument: each braced piano staff has the instrument list's name
// and abbreviation, which the first line of the score shows left of the brace.
TEST_F(AppTest, TheSampleScoreNamesItsPiano) {
    ASSERT_TRUE(Start({Sample("named/Sonatina.enf", "Sonatina.enf")}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    EXPECT_GT(document->GetScore()->GetInstrumentTemplates().GetCount(), 0);
    const CSystemManager* manager = document->GetScore()->GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 2);
    for (int32_t i = 0; i < manager->GetStaffCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(manager->GetStaff(i)->GetName().empty());
        EXPECT_EQ(manager->GetStaff(i)->GetAbbreviation(), "Gr. Pno.");
    }
}

// The idle time after opening a score writes its file's pieces once: the first autosave after an
// edit of one column then writes only the pieces of that column and its neighbours. An autosave
// before that idle time writes the whole file. Either file is the whole write, byte for byte, for a
// score opened by the program and for one taken from a recovery file.
TEST_F(AppTest, TheFirstAutosaveAfterOpeningWritesOnlyWhatTheEditChanged) {
    ASSERT_TRUE(Start());
    for (const bool recovered : {false, true})
    for (const bool idle : {true, false}) {
        SCOPED_TRACE(recovered ? "recovered" : "opened");
        SCOPED_TRACE(idle ? "after idle time" : "before idle time");
        // A recovery file goes once the document's own copy holds its work: each case has its own.
        const std::string path = Sample(std::string("primed/") + (idle ? "idle" : "busy") + "/Sonatina.enf", "Sonatina.enf");
        CQuavertine4Doc document;
        ASSERT_TRUE(recovered ? document.OpenRecoveredFile(path) : document.OnOpenDocument(path));
        EXPECT_EQ(document.GetFileCache().GetLastWritten(), 0u);
        if (idle) {
            m_app->RunIdle();
            EXPECT_TRUE(document.GetFileCache().GetLastWroteAll());
        }
        CSystemManager* manager = document.GetScore()->GetPart(0)->GetSystemManager();
        ASSERT_GT(manager->GetSystemCount(), 4);
        CUndoTransaction& transaction = document.GetTransaction();
        transaction.Begin(44000);
        manager->GetSystem(2)->GetMeasure(0)->CreateStemAt(&transaction, 0x88009, 0.5, 1u << 7, 0);
        ASSERT_TRUE(transaction.Commit());
        ASSERT_TRUE(document.GetAutosave().Save());
        document.GetAutosave().WaitUntilStored();
        EXPECT_EQ(document.GetFileCache().GetLastWroteAll(), !idle);
        if (idle) EXPECT_LE(document.GetFileCache().GetLastWritten(), 8u);
        CEnfWriter whole;
        document.GetScore()->Save(whole, false);
        EXPECT_EQ(SavedBytes(document.GetAutosave().GetFilePath()), whole.GetBuffer());
        document.GetHistory().Clear();
    }
}

// A score opened from the recent-file list after idle time ran out (the load's progress loop spends
// it before the window comes, and the command's click came before the load) has the bars' commands
// enabled at the first idle time after the open, without a click in the score.
TEST_F(AppTest, AScoreOpenedFromTheRecentFilesEnablesTheBarsAtTheNextIdleTime) {
    ASSERT_TRUE(Start());
    m_app->AddToRecentFileList(Sample("recent/Sonatina.enf", "Sonatina.enf"));
    CMainFrame& frame = *m_app->GetMainFrame();
    auto* save = dynamic_cast<QWidget*>(frame.GetMainBar().FindControl(qvcmd::kFileSave));
    ASSERT_NE(save, nullptr);
    for (int i = 0; i < 4; ++i) m_app->RunIdle();
    ProcessFor(50);
    ASSERT_FALSE(save->isEnabled());
    frame.ExecuteCommand(qvcmd::kFileMruFirst);
    ASSERT_EQ(m_app->GetOpenDocuments().size(), 1u);
    m_app->RunIdle();
    EXPECT_TRUE(save->isEnabled());
}

// A document closed while its file waits for idle time is dropped from it; one open beside it, from
// a recovery file, is still written at that idle time.
TEST_F(AppTest, ClosingADocumentBeforeIdleTimeLeavesTheOthersPriming) {
    ASSERT_TRUE(Start());
    const std::string opened = Sample("closed/Sonatina.enf", "Sonatina.enf");
    const std::string recovered = Sample("kept/Sonatina.enf", "Sonatina.enf");
    auto closed = std::make_unique<CQuavertine4Doc>();
    ASSERT_TRUE(closed->OnOpenDocument(opened));
    CQuavertine4Doc kept;
    ASSERT_TRUE(kept.OpenRecoveredFile(recovered));
    closed.reset();
    EXPECT_EQ(kept.GetFileCache().GetLastWritten(), 0u);
    m_app->RunIdle();
    EXPECT_TRUE(kept.GetFileCache().GetLastWroteAll());
    EXPECT_GT(kept.GetFileCache().GetLastWritten(), 0u);
}

// With autosave off, opening writes no pieces, not even at idle time; the first autosave once it is
// on writes whole.
TEST_F(AppTest, OpeningWithAutosaveOffLeavesTheFileToTheFirstAutosave) {
    const std::string path = Sample("unprimed/Sonatina.enf", "Sonatina.enf");
    ASSERT_TRUE(Start());
    m_app->SetPrefInt(CAutosave::kModeSetting, 3);
    CQuavertine4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(path));
    m_app->RunIdle();
    EXPECT_EQ(document.GetFileCache().GetLastWritten(), 0u);
    m_app->SetPrefInt(CAutosave::kModeSetting, 2);
    ASSERT_TRUE(document.GetAutosave().Save());
    document.GetAutosave().WaitUntilStored();
    EXPECT_TRUE(document.GetFileCache().GetLastWroteAll());
}

// The reader is chosen by the text after the last '.', in lower case.
TEST_F(AppTest, TheReaderFollowsTheLowerCaseExtension) {
    ASSERT_TRUE(Start());
    const struct {
        const char* name;
        bool opens;
        unsigned message;  // shown instead, or 0
    } cases[] = {{"upper/X.ENF", true, 0}, {"dots/a.b.Enf", true, 0}, {"text/a.txt", false, 61704},
                 {"none/noextension", false, 61704}, {"midi/a.MID", false, 313},
                 {"xml/a.Xml", false, 61704}, {"niff/a.nif", false, 57365}};  // not a NIFF file
    for (const auto& c : cases) {
        m_messages.clear();
        const std::string path = Sample(c.name);
        CDocument* document = m_app->OpenDocumentFile(path);
        EXPECT_EQ(document != nullptr, c.opens) << c.name;
        if (c.message != 0) EXPECT_EQ(CountMessages(c.message), 1u) << c.name;
        if (document != nullptr) document->OnCloseDocument();
        EXPECT_TRUE(m_app->GetOpenDocuments().empty()) << c.name;
    }
}

TEST_F(AppTest, HasScoreOnlyForAScoreNamingThisDocument) {
    ASSERT_TRUE(Start({Sample("mine.enf")}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->HasScore());
    CQuavertine4Doc other;
    document->GetScore()->AttachDocument(&other, nullptr);
    EXPECT_FALSE(document->HasScore());
    document->GetScore()->AttachDocument(document, &document->GetIdCounter());
}

// Single-byte corruptions and truncations of a sample either load or end in the loader's message;
// none crashes. Every byte of the header and the first records is corrupted, then every 16th.
TEST_F(AppTest, DamagedScoreFilesEndInAMessage) {
    ASSERT_TRUE(Start());
    g_bDirectJobCall = true;
    const std::vector<uint8_t> original = SavedBytes(std::string(qvtest::kSamplesDir) + "/Solo.enf");
    ASSERT_FALSE(original.empty());
    const std::string path = (m_dir / "damaged.enf").string();
    std::vector<std::vector<uint8_t>> variants;
    for (size_t i = 0; i < original.size(); i += i < 160 ? 1 : 16) {
        auto copy = original;
        copy[i] ^= 0xFF;
        variants.push_back(std::move(copy));
    }
    for (size_t length : {size_t(0), size_t(3), size_t(8), original.size() / 2, original.size() - 1})
        variants.emplace_back(original.begin(), original.begin() + std::ptrdiff_t(length));
    size_t failed = 0;
    // Each document takes an autosave number from the settings: one save of their file at the end
    // rather than one per document.
    std::optional<CSettingsBatch> batch(std::in_place);
    for (size_t v = 0; v < variants.size(); ++v) {
        const auto& variant = variants[v];
        {
            // Written plainly: an atomic write waits for the disk, hundreds of times here.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(variant.data()), std::streamsize(variant.size()));
            out.close();
            ASSERT_FALSE(out.fail()) << v;
        }
        m_messages.clear();
        CQuavertine4Doc document;
        if (!document.OnOpenDocument(path)) {
            ++failed;
            EXPECT_FALSE(m_messages.empty()) << v;
            EXPECT_TRUE(document.IsReady());
        }
    }
    batch.reset();
    // Through the application a damaged file leaves no document and no window.
    ASSERT_TRUE(qv::WriteFileAtomically(path, original.data(), 10));
    EXPECT_EQ(m_app->OpenDocumentFile(path), nullptr);
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
    EXPECT_TRUE(m_app->GetMainWnd()->GetMdiArea()->subWindowList().isEmpty());
    g_bDirectJobCall = false;
    EXPECT_GT(failed, 5u);
}

// A document whose writes fail as a full disk or a vanished folder would make them.
class CFailingDoc : public CQuavertine4Doc {
public:
    static inline bool fail = false;
    static inline bool throwInstead = false;

protected:
    bool WriteScoreFile(const std::string& path) override {
        if (throwInstead) throw std::runtime_error("write");
        return fail ? false : CQuavertine4Doc::WriteScoreFile(path);
    }
};

// A score holding a record too large for the score file does not save, and the message names the
// record and its object.
TEST_F(AppTest, AFailedSaveNamesTheRecordThatDoesNotFit) {
    const std::string path = Sample("large/Piano.enf", "Piano.enf");
    ASSERT_TRUE(Start({path}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    CStaff* staff = document->GetScore()->GetPart(0)->GetSystemManager()->GetStaff(0);
    staff->SetName(std::string(40000, 'n'));
    staff->SetAbbreviation(std::string(40000, 'a'));
    const auto before = SavedBytes(path);
    m_messages.clear();
    EXPECT_FALSE(document->SaveByType(path, CQuavertine4Doc::kSaveEnf, false));
    ASSERT_EQ(CountMessages(61705), 1u);
    EXPECT_NE(m_messages.back().text.find("\nThe record 'staf' of object " + std::to_string(staff->GetId()) +
                                          " needs 80"),
              std::string::npos)
        << m_messages.back().text;
    EXPECT_EQ(SavedBytes(path), before);
}

// A failed save says so and changes nothing: the old file, the modified flag, the path and the
// recent files stay.
TEST_F(AppTest, AFailedSaveChangesNothing) {
    const std::string path = Sample("keep/kept.enf");
    const std::string other = Sample("keep/other.enf", "Piano.enf");
    ASSERT_TRUE(Start({other, path}));
    CQuavertine4Doc* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(path));
    ASSERT_NE(document, nullptr);
    // Replace it by a document that fails its writes, holding the same score file.
    document->OnCloseDocument();
    auto failing = std::make_unique<CFailingDoc>();
    CFailingDoc* raw = failing.get();
    ASSERT_TRUE(raw->OnOpenDocument(path));
    raw->SetPathName(path, true);
    raw->SetModifiedFlag(true);
    const auto before = SavedBytes(path);
    const auto recent = m_app->GetRecentFiles();
    const std::string folder = m_app->GetInternalString(qvapp::kLastEnfFolder);
    CFailingDoc::fail = true;
    m_messages.clear();
    EXPECT_FALSE(raw->SaveByType(path, CQuavertine4Doc::kSaveEnf, false));
    EXPECT_FALSE(raw->SaveByType((m_dir / "keep" / "new.enf").string(), CQuavertine4Doc::kSaveEnf, false));
    EXPECT_FALSE(raw->OnSaveDocument((m_dir / "keep" / "new2.enf").string()));
    CFailingDoc::fail = false;
    EXPECT_EQ(CountMessages(61705), 3u);
    EXPECT_EQ(SavedBytes(path), before);
    EXPECT_TRUE(raw->IsModified());
    EXPECT_EQ(raw->GetPathName(), path);
    EXPECT_EQ(m_app->GetRecentFiles(), recent);
    EXPECT_EQ(m_app->GetInternalString(qvapp::kLastEnfFolder), folder);
    EXPECT_FALSE(fs::exists(m_dir / "keep" / "new.enf"));
    EXPECT_TRUE(raw->IsReady());

    // The ready flag comes back when the write throws too.
    CFailingDoc::throwInstead = true;
    EXPECT_THROW(raw->SaveByType(path, CQuavertine4Doc::kSaveEnf, false), std::runtime_error);
    CFailingDoc::throwInstead = false;
    EXPECT_TRUE(raw->IsReady());

    // A good save writes, clears the flag and puts the path on top of the recent files.
    const std::string saved = (m_dir / "keep" / "saved.enf").string();
    EXPECT_TRUE(raw->SaveByType(saved, CQuavertine4Doc::kSaveEnf, false));
    EXPECT_FALSE(raw->IsModified());
    EXPECT_EQ(raw->GetPathName(), saved);
    EXPECT_EQ(m_app->GetRecentFiles().front(), saved);
    EXPECT_EQ(m_app->GetInternalString(qvapp::kLastEnfFolder), (m_dir / "keep").string() + "/");
    EXPECT_EQ(m_app->GetInternalString(qvapp::kLastEnfPath), saved);
}

TEST_F(AppTest, DefaultSaveNames) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc document;
    EXPECT_EQ(document.BuildDefaultSaveName("/music/Fugue.enf", "enf"), "/music/Fugue");
    EXPECT_EQ(document.BuildDefaultSaveName("/music.d/Fugue", "enf"), "/music.d/Fugue");
    // A score named after its scanned page keeps its whole name: the page's is never offered.
    EXPECT_EQ(document.BuildDefaultSaveName("/scans/page.tif.enf", "enf"), "/scans/page.tif.enf");
    EXPECT_EQ(document.BuildDefaultSaveName("/scans/page.PNG.enf", "enf"), "/scans/page.PNG.enf");
    std::ofstream(m_dir / "scan") << "page";
    EXPECT_EQ(document.BuildDefaultSaveName((m_dir / "scan.enf").string(), "enf"), (m_dir / "scan.enf").string());
    EXPECT_EQ(document.BuildDefaultSaveName("", "enf"), "");  // no score: nothing to offer
    document.SetScore(std::make_unique<CScore>());
    m_app->SetInternalString(qvapp::kLastEnfFolder, "/scores");
    document.GetScore()->SetTitle("Sonata");
    EXPECT_EQ(document.BuildDefaultSaveName("", "enf"), "/scores/Sonata");
    document.GetScore()->SetTitle("");
    EXPECT_EQ(document.BuildDefaultSaveName("", "wav"), "/scores/Unnamed.enf");
    m_app->SetInternalString(qvapp::kLastEnfFolder, "");
    EXPECT_EQ(document.BuildDefaultSaveName("", "enf"), "Unnamed.enf");

    // A title never leads out of the folder, nor puts control characters into the name.
    m_app->SetInternalString(qvapp::kLastEnfFolder, "/scores");
    const struct {
        const char* title;
        const char* name;
    } titles[] = {{"Act 1/Scene 2", "/scores/Act 1_Scene 2"},
                  {"../../etc/passwd", "/scores/.._.._etc_passwd"},
                  {"Line\nbreak\tand\rmore", "/scores/Line_break_and_more"},
                  {"back\\slash\x7f", "/scores/back_slash_"},
                  {"..", "/scores/Unnamed.enf"},
                  {"Op. 2", "/scores/Op. 2"}};
    for (const auto& t : titles) {
        document.GetScore()->SetTitle(t.title);
        EXPECT_EQ(document.BuildDefaultSaveName("", "enf"), t.name) << t.title;
    }
}

// Save of an untitled or a recognised score is Save As, with the filters of a score.
TEST_F(AppTest, SaveOfAnUntitledOrRecognisedScoreIsSaveAs) {
    const std::string path = Sample("as/recognised.enf");
    ASSERT_TRUE(Start({path}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    document->SetRecognizedUnsaved(true);
    const std::string target = (m_dir / "as" / "copy.enf").string();
    m_fileAnswers = {{target, 1}};
    m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
    ASSERT_EQ(m_fileRequests.size(), 1u);
    EXPECT_TRUE(m_fileRequests[0].save);
    EXPECT_EQ(m_fileRequests[0].defaultExtension, "enf");
    EXPECT_EQ(m_fileRequests[0].initialPath, (m_dir / "as" / "recognised").string());
    const std::vector<std::pair<std::string, std::string>> filters66 = {
        {"ENF File (*.enf)", "*.enf"}, {"MIDI Format 0 (*.mid)", "*.mid"}, {"MIDI Format 1 (*.mid)", "*.mid"},
        {"Music XML (*.xml)", "*.xml"}, {"NIFF (*.nif)", "*.nif"}};
    EXPECT_EQ(m_fileRequests[0].filters, filters66);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(document->IsRecognizedUnsaved());
    EXPECT_EQ(document->GetPathName(), target);
    // Now a plain Save writes in place without asking.
    document->SetModifiedFlag(true);
    m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
    EXPECT_EQ(m_fileRequests.size(), 1u);
    EXPECT_FALSE(document->IsModified());

    // A Save As that fails leaves a recognised score recognised: the next Save asks for a name again.
    CFailingDoc failing;
    ASSERT_TRUE(failing.OnOpenDocument(path));
    failing.SetRecognizedUnsaved(true);
    m_fileAnswers = {{(m_dir / "as" / "failed.enf").string(), 1}};
    CFailingDoc::fail = true;
    failing.OnFileSaveAs();
    CFailingDoc::fail = false;
    EXPECT_EQ(m_fileRequests.size(), 2u);
    EXPECT_TRUE(failing.IsRecognizedUnsaved());
    EXPECT_FALSE(fs::exists(m_dir / "as" / "failed.enf"));
    failing.OnFileSave();
    EXPECT_EQ(m_fileRequests.size(), 3u);

    const std::vector<std::pair<std::string, std::string>> filters69 = {{"MIDI Format 0 (*.mid)", "*.mid"},
                                                                        {"MIDI Format 1 (*.mid)", "*.mid"}};
    EXPECT_EQ(CQuavertine4Doc::GetSaveFilters(CQuavertine4Doc::kFiltersWithoutScore), filters69);
    EXPECT_EQ(CQuavertine4Doc::SaveTypeOfFilter(66, 4), CQuavertine4Doc::kSaveMusicXml);
    EXPECT_EQ(CQuavertine4Doc::SaveTypeOfFilter(69, 2), CQuavertine4Doc::kSaveMidi1);
}

// Saving a score recognised from "page.tif" offers "page.tif.enf" and asks about no file: the
// page stays as it was.
TEST_F(AppTest, SaveOfARecognisedPageNeverOffersThePage) {
    constexpr unsigned kIdsReplaceFile = 63650;  // "... already exists. Do you want to replace it?"
    const std::string path = Sample("as/recognised.enf");
    ASSERT_TRUE(Start({path}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    const fs::path page = m_dir / "as" / "page.tif";
    std::ofstream(page) << "scan";
    const std::string score = page.string() + ".enf";
    document->SetPathName(score, false);
    document->SetRecognizedUnsaved(true);
    const struct {
        const char* chosen;  // what the user accepts in the dialog
        int filter;
    } cases[] = {{"page.tif.enf", 1}, {"page.tif", 1}};
    for (const auto& c : cases) {
        fs::remove(score);
        document->SetRecognizedUnsaved(true);
        m_messages.clear();
        m_fileRequests.clear();
        m_fileAnswers = {{(m_dir / "as" / c.chosen).string(), c.filter}};
        m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
        ASSERT_EQ(m_fileRequests.size(), 1u) << c.chosen;
        EXPECT_EQ(m_fileRequests[0].initialPath, score) << c.chosen;
        EXPECT_FALSE(m_fileRequests[0].confirmReplace) << c.chosen;
        EXPECT_EQ(CountMessages(kIdsReplaceFile), 0u) << c.chosen;
        EXPECT_TRUE(fs::exists(score)) << c.chosen;
        std::ifstream in(page);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "scan") << c.chosen;
    }
    // The score file itself, once written, is asked about.
    document->SetRecognizedUnsaved(true);
    m_messages.clear();
    m_answers = {qvmb::kIdNo};
    m_fileAnswers = {{score, 1}};
    m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
    EXPECT_EQ(CountMessages(kIdsReplaceFile), 1u);
}

// File/New: the new-score dialog; Cancel leaves no document and no window.
TEST_F(AppTest, NewScoreFromTheDialog) {
    ASSERT_TRUE(Start());
    QTimer::singleShot(20, []() {
        auto* dialog = dynamic_cast<CNewEmfDlg*>(CDialog::GetRunningModal());
        ASSERT_NE(dialog, nullptr);
        dialog->ClickDlgButton(IDCANCEL);
    });
    m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileNew);
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
    EXPECT_TRUE(m_app->GetMainWnd()->GetMdiArea()->subWindowList().isEmpty());

    QTimer::singleShot(20, []() {
        auto* dialog = dynamic_cast<CNewEmfDlg*>(CDialog::GetRunningModal());
        ASSERT_NE(dialog, nullptr);
        dialog->SelectPosition(1);
        dialog->SetDlgItemText(CNewEmfDlg::kIdcTitle, "Small Rondo");
        dialog->ClickDlgButton(IDOK);
    });
    m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileNew);
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->HasScore());
    EXPECT_TRUE(document->HasMidi());
    EXPECT_EQ(document->GetScore()->GetTitle(), "Small Rondo");
    ASSERT_EQ(document->GetScore()->GetPartCount(), 1);
    EXPECT_EQ(document->GetScore()->GetPart(0)->GetSystemManager()->GetStaffCount(), 2);
    EXPECT_TRUE(document->GetPathName().empty());
    EXPECT_EQ(m_app->GetMainWnd()->GetMdiArea()->subWindowList().size(), 1);
}

// The one-shot bits are tested in a fixed order and each branch clears its own (recognition, the
// first, is tested with its dialog).
TEST_F(AppTest, NewDocumentBitsInOrder) {
    ASSERT_TRUE(Start());
    const struct {
        uint32_t bits;
        const char* feature;  // the branch's message, or the branch when it says nothing
        bool says;
        uint32_t left;        // bits still set afterwards
    } cases[] = {// Without a structure being applied no score is built.
                 {qvapp::kStructureNext | qvapp::kMidiToScoreNext, "score structure", false, qvapp::kMidiToScoreNext},
                 // Without a MIDI document to convert the conversion makes no document.
                 {qvapp::kMidiToScoreNext | qvapp::kNewMidi, "Converting MIDI", false, qvapp::kNewMidi}};
    for (const auto& c : cases) {
        m_messages.clear();
        m_app->SetFlags(c.bits);
        m_app->OnFileNew();
        EXPECT_TRUE(m_app->GetOpenDocuments().empty()) << c.feature;
        ASSERT_EQ(m_messages.size(), c.says ? 1u : 0u) << c.feature;
        if (c.says) EXPECT_NE(m_messages[0].text.find(c.feature), std::string::npos) << m_messages[0].text;
        EXPECT_EQ(m_app->GetFlags(), c.left) << c.feature;
        m_app->ClearFlags(0xFFFFFFFF);
    }
    // The drum score branch makes a document without asking.
    m_app->SetFlags(qvapp::kDrumScoreNext);
    m_app->OnFileNew();
    EXPECT_EQ(m_app->GetOpenDocuments().size(), 1u);
    EXPECT_EQ(m_app->GetFlags(), 0u);
}

// New MIDI and MIDI input: a MIDI document without score, with one part, a track at index 1 and one
// measure column, its objects numbered from the document's counter.
TEST_F(AppTest, NewMidiDocuments) {
    ASSERT_TRUE(Start());
    for (const int command : {qvapp::kCmdNewMidi, qvapp::kCmdMidiInput}) {
        m_messages.clear();
        m_app->GetMainWnd()->ExecuteCommand(command);
        CQuavertine4Doc* document = OnlyScore(*m_app);
        ASSERT_NE(document, nullptr) << command;
        EXPECT_EQ(document->GetDocTemplate(), m_app->GetDocTemplateByMask(qvapp::kMaskMidiOverview));
        EXPECT_FALSE(document->HasScore());
        ASSERT_TRUE(document->HasMidi());
        CMidi* midi = document->GetMidi();
        ASSERT_EQ(midi->GetPartCount(), 1);
        CMidiPart* part = midi->GetPart(0);
        ASSERT_EQ(part->GetTrackCount(), 2);
        EXPECT_EQ(part->GetSystemCount(), 1);
        EXPECT_EQ(part->GetTrack(1)->GetMeasureCount(), 1);
        const std::vector<int32_t> ids = {part->GetId(), part->GetTrack(0)->GetId(), part->GetTrack(1)->GetId(),
                                          part->GetSystem(0)->GetId(), part->GetTrack(1)->GetMeasure(0)->GetId()};
        EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size());
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);
        EXPECT_EQ(m_app->GetFlags(), 0u);
        EXPECT_TRUE(m_messages.empty());
        document->OnCloseDocument();
    }
}

// A drum track MIDI document: a column per measure of the pending style, each in its beats over 4.
TEST_F(AppTest, ANewDrumTrackMidiDocumentFollowsThePendingStyle) {
    ASSERT_TRUE(Start());
    CDrumStyle& style = PendingAutoDrumStyle();
    style = CDrumStyle();
    TDrumEvent last;
    last.measure = 3;  // four measures
    last.beat = 2;     // three beats
    last.key = 36;
    last.duration = 500;
    last.velocity = 100;
    style.AddEvent(last);
    ASSERT_EQ(style.GetMeasures(), 4);
    ASSERT_EQ(style.GetBeats(), 3);
    m_app->SetFlags(qvapp::kDrumMidiNext);
    m_app->OnFileNew();
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->HasScore());
    ASSERT_TRUE(document->HasMidi());
    CMidiPart* part = document->GetMidi()->GetPart(0);
    ASSERT_EQ(part->GetSystemCount(), 4);
    EXPECT_EQ(part->GetTrack(1)->GetMeasureCount(), 4);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(part->GetSystem(s)->GetNumerator(), 3) << s;
        EXPECT_EQ(part->GetSystem(s)->GetDenominator(), 4) << s;
    }
    EXPECT_EQ(document->GetDrumStyle().GetMeasures(), 4);
    EXPECT_EQ(m_app->GetFlags(), 0u);
    style = CDrumStyle();
}

}  // namespace

namespace {

// The score view draws the pages of the score it shows.
using qvtest::AppTest;

TEST_F(AppTest, TheScoreViewDrawsItsPages) {
    ASSERT_TRUE(Start({Sample("view/Sonatina.enf", "Sonatina.enf")}));
    CView* view = m_app->GetMainWnd()->GetActiveView();
    auto* scoreView = dynamic_cast<CQuavertine4View*>(view);
    ASSERT_NE(scoreView, nullptr);
    ASSERT_GT(scoreView->GetPageCount(), 0);
    const QImage page = scoreView->RenderPage(0);
    ASSERT_FALSE(page.isNull());
    std::filesystem::create_directories(std::string(qvtest::kBinaryDir) + "/rendered");
    page.save(QString::fromStdString(std::string(qvtest::kBinaryDir) + "/rendered/sonatina-page-1.png"));
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(dark, 500);
    EXPECT_EQ(m_app->GetMainWnd()->windowTitle().toStdString(), "Quavertine - [Sonatina.enf]");
}

}  // namespace

namespace {

// A score whose page images are missing warns with message 77, unless the open is quiet.
TEST_F(AppTest, MissingPageImagesAreReportedUnlessQuiet) {
    ASSERT_TRUE(Start());
    const std::string path = Sample("images/imaged.enf");
    {
        CQuavertine4Doc document;
        ASSERT_TRUE(document.OnOpenDocument(path));
        document.GetScore()->SetPageImage(0, 0, (m_dir / "images" / "gone.tif").string(), 1, (m_dir / "images").string());
        ASSERT_TRUE(document.GetScore()->HasPageImages());
        ASSERT_TRUE(document.SaveScoreToFile(path));
    }
    m_messages.clear();
    {
        CQuavertine4Doc document;
        EXPECT_TRUE(document.OnOpenDocument(path));
    }
    EXPECT_EQ(CountMessages(77), 1u);
    m_messages.clear();
    m_app->SetFlags(qvapp::kQuietSave);
    {
        CQuavertine4Doc document;
        EXPECT_TRUE(document.OnOpenDocument(path));
    }
    m_app->ClearFlags(qvapp::kQuietSave);
    EXPECT_EQ(CountMessages(77), 0u);
}

}  // namespace

// A MusicXML file opens as a score document through the MusicXML reader.
TEST_F(AppTest, AMusicXmlFileOpensAsAScore) {
    ASSERT_TRUE(Start());
    const auto path = m_dir / "xml" / "one-note.xml";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\">"
                           "<part-name>Flute</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\">"
                           "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                           "<clef><sign>G</sign><line>2</line></clef></attributes><note><pitch><step>C</step>"
                           "<octave>5</octave></pitch><duration>4</duration><type>whole</type></note></measure></part>"
                           "</score-partwise>";
    m_messages.clear();
    CDocument* document = m_app->OpenDocumentFile(path.string());
    ASSERT_NE(document, nullptr);
    auto* score = dynamic_cast<CQuavertine4Doc*>(document);
    ASSERT_NE(score, nullptr);
    ASSERT_NE(score->GetScore(), nullptr);
    EXPECT_EQ(score->GetScore()->GetPartCount(), 1);
    EXPECT_TRUE(m_messages.empty());
    document->OnCloseDocument();
}

// An opened MusicXML file is spaced as the view lays it out: a whole-bar rest stands in the middle
// of its measure, the notes of a full measure at their own places.
TEST_F(AppTest, AnOpenedMusicXmlFileIsSpacedAsItIsLaidOut) {
    ASSERT_TRUE(Start());
    const auto path = m_dir / "xml" / "rest.xml";
    std::filesystem::create_directories(path.parent_path());
    std::string notes;
    for (const char* step : {"C", "D", "E", "F"})
        notes += std::string("<note><pitch><step>") + step + "</step><octave>5</octave></pitch><duration>1</duration><type>quarter</type></note>";
    std::ofstream(path) << "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\">"
                           "<part-name>Flute</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\">"
                           "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                           "<clef><sign>G</sign><line>2</line></clef></attributes>" + notes + "</measure>"
                           "<measure number=\"2\"><note><rest measure=\"yes\"/><duration>4</duration></note></measure>"
                           "</part></score-partwise>";
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(path.string()));
    ASSERT_NE(document, nullptr);
    const CSystemManager* manager = document->GetScore()->GetPart(0)->GetSystemManager();
    const CMeasure* rest = manager->GetStaff(0)->GetMeasure(1);
    ASSERT_NE(rest->GetSingleWholeRest(), nullptr);
    EXPECT_EQ(rest->GetSingleWholeRest()->GetVerticalEvent()->GetPosition(), 0x4000);
    // The quarters are spread over the measure, not left at their shares of time.
    std::vector<int32_t> positions;
    for (const CMeasureChunk* chunk : manager->GetStaff(0)->GetMeasure(0)->GetChunks()) {
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) positions.push_back(event->GetPosition());
    }
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_NE(positions, (std::vector<int32_t>{8191, 16383, 24575, 32767}));
    document->OnCloseDocument();
}

namespace {

namespace fs = std::filesystem;
using qvtest::AppTest;

std::string FileText(const std::string& path) {
    const std::vector<uint8_t> bytes = SavedBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The score's title changed as one undo step, as the Score Header dialog changes it.
void EditTitle(CQuavertine4Doc& document, const std::string& title) {
    CUndoTransaction& transaction = document.GetTransaction();
    transaction.Begin(44000);
    ASSERT_TRUE(transaction.Add(std::make_unique<COpScoreTitleComposer>(document.GetScore(), title, "")));
    ASSERT_TRUE(transaction.Commit());
    ASSERT_TRUE(document.IsModified());
}

// A copy of a file of the outside MusicXML suite, the user's own to write (the suite's files may be
// write-protected, which a save refuses).
std::string SuiteFile(const fs::path& dir, const char* name) {
    fs::create_directories(dir);
    const fs::path target = dir / name;
    fs::copy_file(fs::path(qvtest::kMusicXmlSuite) / name, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    return target.string();
}

// Save of a score read from MusicXML writes MusicXML under its name, with the edit, and the file
// opens again; by File/Save and by the save that closing a modified document asks for. A score of
// several parts, which would be several files, goes to Save As offering a score file's name.
TEST_F(AppTest, SaveOfAnImportedScoreKeepsItsFormat) {
    ASSERT_TRUE(Start());
    // The file of the report (a score of many staff groups), saved by File/Save, and a small one
    // saved when its window closes.
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "saved on closing" : "File/Save");
        const std::string path =
            SuiteFile(m_dir / (closing ? "close" : "save"), closing ? "01a-Pitches-Pitches.xml" : "41c-StaffGroups.xml");
        auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(path));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->GetFileType(), CQuavertine4Doc::kSaveMusicXml);
        EditTitle(*document, "Moved Pitches");
        m_messages.clear();
        if (closing) {
            m_answers = {qvmb::kIdYes};
            EXPECT_TRUE(document->SaveModified());
        } else {
            m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
        }
        EXPECT_TRUE(m_fileRequests.empty());
        EXPECT_FALSE(document->IsModified());
        EXPECT_EQ(document->GetPathName(), path);
        const std::string text = FileText(path);
        EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text.substr(0, 16);
        EXPECT_NE(text.find("<movement-title>Moved Pitches</movement-title>"), std::string::npos);
        if (qvtest::SchemaPresent()) {
            ASSERT_TRUE(qvtest::XmllintPresent()) << qvtest::kXmllintMissing;
            EXPECT_EQ(qvtest::SchemaErrors(path), "");
        }
        EXPECT_EQ(m_app->GetRecentFiles().front(), path);
        document->OnCloseDocument();
        // Our reader takes it back.
        CQuavertine4Doc again;
        ASSERT_TRUE(again.OnOpenDocument(path));
        EXPECT_EQ(again.GetScore()->GetPartCount(), 1);
        EXPECT_EQ(CountMessages(61704), 0u);
    }

    // Two parts: Save asks for a score file's name and leaves the MusicXML file as it was.
    const std::string twoParts = SuiteFile(m_dir / "parts", "01a-Pitches-Pitches.xml");
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(twoParts));
    ASSERT_NE(document, nullptr);
    auto part = std::make_unique<CPart>(document->GetIdCounter().Next());
    part->InitEmpty(document->GetScore());
    document->GetScore()->AppendPart(std::move(part));
    document->SetModifiedFlag(true);
    const auto before = SavedBytes(twoParts);
    m_fileAnswers = {{(m_dir / "parts" / "01a-Pitches-Pitches.enf").string(), 1}};
    m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
    ASSERT_EQ(m_fileRequests.size(), 1u);
    EXPECT_EQ(m_fileRequests[0].initialPath, (m_dir / "parts" / "01a-Pitches-Pitches.enf").string());
    EXPECT_EQ(SavedBytes(twoParts), before);
    EXPECT_EQ(document->GetPathName(), (m_dir / "parts" / "01a-Pitches-Pitches.enf").string());
    EXPECT_EQ(document->GetFileType(), CQuavertine4Doc::kSaveEnf);
    EXPECT_FALSE(document->IsModified());
    document->OnCloseDocument();
}

// Save As of a score read from MusicXML, as MusicXML, makes the new file the document's own, as Save
// As of a score file does: the next Save writes there and leaves the file it came from as it was.
// As MIDI or as a score file of another kind it stays an export or takes the score file's name.
TEST_F(AppTest, SaveAsOfAnImportedScoreInItsFormatRenamesIt) {
    ASSERT_TRUE(Start());
    m_app->SetPrefBool(1443, false);  // no articulation question on saving MIDI
    const struct {
        const char* typed;
        int filter;
        const char* ownAfter;  // the document's name after Save As; empty: the original's
        unsigned typeAfter;
    } cases[] = {{"copy", 4, "copy.xml", CQuavertine4Doc::kSaveMusicXml},
                 {"sound", 3, "", CQuavertine4Doc::kSaveMusicXml},
                 {"score", 1, "score.enf", CQuavertine4Doc::kSaveEnf}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const fs::path dir = m_dir / "own" / c.typed;
        const std::string original = SuiteFile(dir, "01a-Pitches-Pitches.xml");
        const auto before = SavedBytes(original);
        auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(original));
        ASSERT_NE(document, nullptr);
        EditTitle(*document, "First Edit");
        m_fileAnswers = {{(dir / c.typed).string(), c.filter}};
        m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSaveAs);
        const std::string own = *c.ownAfter != 0 ? (dir / c.ownAfter).string() : original;
        EXPECT_EQ(document->GetPathName(), own);
        EXPECT_EQ(document->GetFileType(), c.typeAfter);
        EXPECT_EQ(document->IsModified(), own == original);
        EditTitle(*document, "Second Edit");
        m_fileRequests.clear();
        m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
        EXPECT_TRUE(m_fileRequests.empty());
        EXPECT_FALSE(document->IsModified());
        if (own != original) EXPECT_EQ(SavedBytes(original), before);
        document->OnCloseDocument();
        CQuavertine4Doc again;
        ASSERT_TRUE(again.OnOpenDocument(own));
        EXPECT_EQ(again.GetScore()->GetTitle(), "Second Edit");
    }
}

// Score-file bytes never go under a MusicXML, MIDI or NIFF name; a MIDI document saves as MIDI.
TEST_F(AppTest, NoScoreFileUnderAnotherFormatsName) {
    ASSERT_TRUE(Start());
    const std::string path = Sample("names/Sonatina.enf", "Sonatina.enf");
    CQuavertine4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(path));
    for (const char* name : {"x.xml", "x.XML", "x.mid", "x.midi", "x.rmi", "x.nif"}) {
        SCOPED_TRACE(name);
        const std::string target = (m_dir / "names" / name).string();
        EXPECT_FALSE(document.SaveByType(target, CQuavertine4Doc::kSaveEnf, true));
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_EQ(CQuavertine4Doc::SaveTypeOfName("/a.b/c"), CQuavertine4Doc::kSaveEnf);
    EXPECT_EQ(CQuavertine4Doc::SaveTypeOfName("/a/c.Mid"), CQuavertine4Doc::kSaveMidi1);

    // A MIDI document's Save writes a Standard MIDI File under its name.
    const std::string midi = (m_dir / "names" / "song.midi").string();
    ASSERT_TRUE(document.SaveByType(midi, CQuavertine4Doc::kSaveMidi1, true));
    auto* opened = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(midi));
    ASSERT_NE(opened, nullptr);
    ASSERT_FALSE(opened->HasScore());
    opened->SetModifiedFlag(true);
    m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
    EXPECT_TRUE(m_fileRequests.empty());
    EXPECT_EQ(FileText(midi).substr(0, 4), "MThd");
    EXPECT_FALSE(opened->IsModified());
    opened->OnCloseDocument();
}

// Save As writes the format of the chosen filter under a name with that filter's extension; a file
// the name only then points at is asked about before anything is written.
TEST_F(AppTest, SaveAsTakesTheChosenFiltersExtension) {
    const std::string path = Sample("as/Sonatina.enf", "Sonatina.enf");
    ASSERT_TRUE(Start({path}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    m_app->SetPrefBool(1443, false);  // no articulation question on saving MIDI
    const struct {
        const char* typed;
        int filter;
        const char* written;
        const char* magic;
    } cases[] = {{"song", 4, "song.xml", "<?xml"},       {"song", 2, "song.mid", "MThd"},
                 {"song1", 3, "song1.mid", "MThd"},      {"song", 1, "song.enf", nullptr},
                 {"draft.enf", 4, "draft.enf.xml", "<?xml"}, {"tune.XML", 4, "tune.XML", "<?xml"},
                 {"tune.midi", 2, "tune.midi", "MThd"},     {"tune.RMI", 3, "tune.RMI", "MThd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " with filter " + std::to_string(c.filter));
        m_fileAnswers = {{(m_dir / "as" / c.typed).string(), c.filter}};
        m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSaveAs);
        const std::string written = (m_dir / "as" / c.written).string();
        ASSERT_TRUE(fs::exists(written));
        if (c.magic != nullptr) EXPECT_EQ(FileText(written).rfind(c.magic, 0), 0u);
        if (std::string(c.typed) != c.written) EXPECT_FALSE(fs::exists(m_dir / "as" / c.typed));
    }
    // The score file saved as ENF opens again as a score.
    CQuavertine4Doc again;
    EXPECT_TRUE(again.OnOpenDocument((m_dir / "as" / "song.enf").string()));

    // "taken" with the MusicXML filter names taken.xml, which exists: No keeps it, Yes replaces it.
    const std::string taken = (m_dir / "as" / "taken.xml").string();
    std::ofstream(taken) << "mine";
    for (const int answer : {qvmb::kIdNo, qvmb::kIdYes}) {
        m_messages.clear();
        m_answers = {answer};
        m_fileAnswers = {{(m_dir / "as" / "taken").string(), 4}};
        m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSaveAs);
        ASSERT_EQ(CountMessages(63650), 1u);
        EXPECT_NE(m_messages[0].text.find(taken), std::string::npos);
        EXPECT_EQ(FileText(taken) == "mine", answer == qvmb::kIdNo);
    }
}

// Every extension the MIDI reader takes is among the Open dialog's MIDI patterns.
TEST_F(AppTest, TheOpenDialogsMidiFilterHasEveryMidiExtension) {
    const auto filters = LoadFilterList(64);
    const auto midi = std::find_if(filters.begin(), filters.end(),
                                   [](const auto& filter) { return filter.first == "MIDI Files"; });
    ASSERT_NE(midi, filters.end());
    const QStringList patterns = QString::fromStdString(midi->second).split(';');
    for (const char* name : {"a.mid", "a.midi", "a.rmi"}) {
        EXPECT_TRUE(std::any_of(patterns.begin(), patterns.end(), [name](const QString& pattern) {
            return QDir::match(pattern, QString::fromLatin1(name));
        })) << name;
    }
}

// A document's windows show a mark while it holds unsaved changes.
TEST_F(AppTest, TheWindowTitlesMarkAModifiedDocument) {
    const std::string path = Sample("title/Sonatina.enf", "Sonatina.enf");
    ASSERT_TRUE(Start({path}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    QMdiSubWindow* child = m_app->GetMainWnd()->GetMdiArea()->subWindowList().front();
    EXPECT_EQ(child->windowTitle().toStdString(), "Sonatina.enf");
    EditTitle(*document, "Sonatina in C");
    EXPECT_EQ(child->windowTitle().toStdString(), "Sonatina.enf *");
    EXPECT_NE(m_app->GetMainWnd()->windowTitle().toStdString().find("[Sonatina.enf *]"), std::string::npos);
    m_app->GetMainWnd()->ExecuteCommand(qvcmd::kFileSave);
    EXPECT_EQ(child->windowTitle().toStdString(), "Sonatina.enf");
    EXPECT_NE(m_app->GetMainWnd()->windowTitle().toStdString().find("[Sonatina.enf]"), std::string::npos);
    // Undoing the saved edit changes the document again.
    document->GetHistory().Undo();
    EXPECT_TRUE(document->IsModified());
    EXPECT_EQ(child->windowTitle().toStdString(), "Sonatina.enf *");
}

// After a crash, the autosave's recovery file comes back as the document it was kept for: its
// name, path and format, modified, with the edit the autosave held; the recovery file enters no
// list of the user's files, and goes once the document is saved under a name the user gives.
TEST_F(AppTest, RecoveryRestoresTheDocumentsNameAndEdits) {
    const fs::path autosave = m_dir / "temp" / "Autosave";
    const std::string path = SuiteFile(m_dir / "crash", "01a-Pitches-Pitches.xml");
    {
        ASSERT_TRUE(Start({path}));
        CQuavertine4Doc* document = OnlyScore(*m_app);
        ASSERT_NE(document, nullptr);
        EditTitle(*document, "Before The Crash");
        ASSERT_TRUE(document->GetAutosave().Save());
        document->GetAutosave().WaitUntilStored();
        // What a crash leaves: the files as they are while the program runs.
        const std::string file = document->GetAutosave().GetFilePath();
        fs::copy_file(file, autosave / "recover0777.enf");
        fs::copy_file(file + ".name", autosave / "recover0777.enf.name");
        // One of a document that had no name.
        fs::copy_file(file, autosave / "recover0778.enf");
        m_app.reset();
    }
    m_messages.clear();
    m_answers = {qvmb::kIdYes, qvmb::kIdNo, qvmb::kIdNo};  // retrieve them; Save As neither now
    m_state->autosaveFiles = true;
    ASSERT_TRUE(Start());
    qvtest::ProcessFor(1500);
    EXPECT_EQ(CountMessages(36), 1u);
    const auto documents = m_app->GetOpenDocuments();
    ASSERT_EQ(documents.size(), 2u);
    auto* untitled = dynamic_cast<CQuavertine4Doc*>(documents[1]);
    ASSERT_NE(untitled, nullptr);
    EXPECT_EQ(untitled->GetTitle(), "Untitled");
    EXPECT_TRUE(untitled->GetPathName().empty());
    EXPECT_TRUE(untitled->IsModified());
    auto* document = dynamic_cast<CQuavertine4Doc*>(documents[0]);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPathName(), path);
    EXPECT_EQ(document->GetTitle(), "01a-Pitches-Pitches.xml");
    EXPECT_TRUE(document->IsModified());
    // Each retrieved document tells the user once that it is a retrieved copy.
    ASSERT_TRUE(qvtest::ProcessUntil([&]() { return CountMessages(50036) == 2u; }));
    EXPECT_FALSE(document->IsRetrieved());
    EXPECT_FALSE(untitled->IsRetrieved());
    EXPECT_TRUE(m_fileRequests.empty());
    EXPECT_EQ(document->GetScore()->GetTitle(), "Before The Crash");
    for (const std::string& recent : m_app->GetRecentFiles()) EXPECT_EQ(recent.find("recover0777"), std::string::npos) << recent;
    EXPECT_EQ(m_app->GetInternalString(qvapp::kLastEnfPath).find("recover0777"), std::string::npos);
    EXPECT_TRUE(fs::exists(autosave / "recover0777.enf"));
    // Save asks for a name first, as Save As does: cancelled, the file the document came from is
    // left as it was, and so is the recovery file.
    const std::string original = FileText(path);
    document->OnFileSave();
    ASSERT_EQ(m_fileRequests.size(), 1u);
    EXPECT_TRUE(m_fileRequests[0].save);
    EXPECT_EQ(FileText(path), original);
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(fs::exists(autosave / "recover0777.enf"));
    // Named as the MusicXML file it came from, and its replacing agreed to, the file is written;
    // the recovery file goes.
    m_fileAnswers = {{path, 4}};
    m_answers = {qvmb::kIdYes};
    document->OnFileSave();
    EXPECT_EQ(m_fileRequests.size(), 2u);
    EXPECT_NE(FileText(path).find("<movement-title>Before The Crash</movement-title>"), std::string::npos);
    EXPECT_FALSE(fs::exists(autosave / "recover0777.enf"));
    EXPECT_FALSE(fs::exists(autosave / "recover0777.enf.name"));
}

}  // namespace

namespace {

using qvtest::AppTest;

// A score of several parts exported as MusicXML first says that each part goes to a file of its own.
TEST_F(AppTest, AMusicXmlExportOfSeveralPartsSaysSo) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc document;
    // The sink outlives the document: it looks at it only while the test holds it.
    auto watched = std::make_shared<const CQuavertine4Doc*>(&document);
    struct TForget {
        std::shared_ptr<const CQuavertine4Doc*> watched;
        ~TForget() { *watched = nullptr; }
    } forget{watched};
    QvSetMessageBoxSink([this, watched](unsigned id, const std::string& text, unsigned flags) {
        m_messages.push_back({id, text});
        if (*watched != nullptr && (*watched)->IsBusy()) m_state->log.push_back("busy at message " + std::to_string(id));
        return QvDefaultMessageBoxAnswer(flags);
    });
    ASSERT_TRUE(document.OnOpenDocument(Sample("parts/Sonatina.enf", "Sonatina.enf")));
    for (const int parts : {1, 3}) {
        while (document.GetScore()->GetPartCount() < parts) {
            auto part = std::make_unique<CPart>(document.GetIdCounter().Next());
            part->InitEmpty(document.GetScore());
            document.GetScore()->AppendPart(std::move(part));
        }
        m_messages.clear();
        EXPECT_TRUE(document.SaveByType((m_dir / "parts" / "Song.xml").string(), CQuavertine4Doc::kSaveMusicXml, true));
        if (parts == 1) {
            EXPECT_EQ(CountMessages(24763), 0u);
        } else {
            ASSERT_EQ(CountMessages(24763), 1u);
            EXPECT_EQ(m_messages[0].text, "This ENF contains 3 score parts.\nEach one will be saved in a separate file.");
            // The document is busy (its views wait) from before the message until the files are written.
            EXPECT_NE(std::find(m_state->log.begin(), m_state->log.end(), "busy at message 24763"), m_state->log.end());
        }
        EXPECT_FALSE(document.IsBusy());
    }
}

// Save As NIFF writes the laid-out score, one file per score part after saying so; a save that
// cannot write reports it and leaves what stood under the name.
TEST_F(AppTest, ANiffSaveWritesEachPartAndReportsAFailedWrite) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Sample("niffsave/Sonatina.enf", "Sonatina.enf")));
    const fs::path folder = m_dir / "niffsave";
    const auto form = [](const fs::path& file) {
        const std::string text = FileText(file.string());
        return text.size() >= 12 ? text.substr(0, 4) + text.substr(8, 4) : text;
    };
    m_messages.clear();
    ASSERT_TRUE(document.SaveByType((folder / "Song.nif").string(), CQuavertine4Doc::kSaveNiff, true));
    EXPECT_EQ(form(folder / "Song.nif"), "RIFXNIFF");
    EXPECT_EQ(CountMessages(24763), 0u);

    while (document.GetScore()->GetPartCount() < 3) {
        auto part = std::make_unique<CPart>(document.GetIdCounter().Next());
        part->InitEmpty(document.GetScore());
        document.GetScore()->AppendPart(std::move(part));
    }
    m_messages.clear();
    ASSERT_TRUE(document.SaveByType((folder / "Parts.nif").string(), CQuavertine4Doc::kSaveNiff, true));
    EXPECT_EQ(CountMessages(24763), 1u);
    for (const char* name : {"Parts_part1.nif", "Parts_part2.nif", "Parts_part3.nif"}) EXPECT_EQ(form(folder / name), "RIFXNIFF") << name;
    EXPECT_FALSE(fs::exists(folder / "Parts.nif"));

    // A folder stands under the first part's name: nothing replaces it, and the save says it failed.
    fs::remove(folder / "Parts_part1.nif");
    fs::create_directories(folder / "Parts_part1.nif" / "kept");
    m_messages.clear();
    EXPECT_FALSE(document.SaveByType((folder / "Parts.nif").string(), CQuavertine4Doc::kSaveNiff, true));
    EXPECT_EQ(CountMessages(61705), 1u);
    EXPECT_TRUE(fs::is_directory(folder / "Parts_part1.nif" / "kept"));
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(qv::IsAtomicWriteTemporary(entry.path().filename().string())) << entry.path();
    }
}

// A part opened in a window of its own is a document of its own: a copy of that part, or of every
// part, with the source's document preferences and a MIDI model; the source stays as it was.
TEST_F(AppTest, ADocumentMadeFromAnotherCopiesItsScoreAndPreferences) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc source;
    ASSERT_TRUE(source.OnOpenDocument(Sample("from/Sonatina.enf", "Sonatina.enf")));
    auto part = std::make_unique<CPart>(source.GetIdCounter().Next());
    part->InitEmpty(source.GetScore());
    source.GetScore()->AppendPart(std::move(part));
    source.SetPrefInt(8224, 1);
    for (const CPart* only : {static_cast<const CPart*>(nullptr), static_cast<const CPart*>(source.GetScore()->GetPart(1))}) {
        CQuavertine4Doc copy;
        ASSERT_TRUE(copy.InitFromDocument(source, only));
        ASSERT_TRUE(copy.HasScore());
        EXPECT_TRUE(copy.HasMidi());
        EXPECT_TRUE(copy.IsReady());
        EXPECT_FALSE(copy.IsModified());
        EXPECT_EQ(copy.GetScore()->GetPartCount(), only == nullptr ? 2 : 1);
        EXPECT_EQ(copy.GetPrefInt(8224), 1);
        EXPECT_NE(copy.GetScore(), source.GetScore());
    }
    EXPECT_EQ(source.GetScore()->GetPartCount(), 2);
}

// A window's title suffix: " : " and the text, nothing for an empty text.
TEST_F(AppTest, TheFrameTitleSuffixFollowsTheText) {
    const std::string path = Sample("suffix/Sonatina.enf", "Sonatina.enf");
    ASSERT_TRUE(Start({path}));
    CQuavertine4Doc* document = OnlyScore(*m_app);
    ASSERT_NE(document, nullptr);
    CView* view = document->GetViews().front();
    CQuavertine4Doc::SetFrameTitleSuffix(view, "Track 2");
    EXPECT_EQ(view->GetParentFrame()->windowTitle().toStdString(), "Sonatina.enf : Track 2");
    CQuavertine4Doc::SetFrameTitleSuffix(view, "");
    EXPECT_EQ(view->GetParentFrame()->windowTitle().toStdString(), "Sonatina.enf");
    CQuavertine4Doc::SetFrameTitleSuffix(nullptr, "ignored");
}

}  // namespace

namespace {

// The load numbers the objects in file order, whatever other documents are open: the sample saved
// twice, and saved again after reopening that save, gives the same bytes each time.
TEST_F(AppTest, SavesOfAnOpenedScoreAgreeByteForByte) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc other;
    ASSERT_TRUE(other.OnOpenDocument(Sample("stable/Solo.enf")));
    CQuavertine4Doc document;
    ASSERT_TRUE(document.OnOpenDocument(Sample("stable/Sonatina.enf", "Sonatina.enf")));
    const std::string first = (m_dir / "stable" / "first.enf").string();
    const std::string second = (m_dir / "stable" / "second.enf").string();
    const std::string reopened = (m_dir / "stable" / "reopened.enf").string();
    ASSERT_TRUE(document.SaveScoreToFile(first));
    ASSERT_TRUE(document.SaveScoreToFile(second));
    CQuavertine4Doc again;
    ASSERT_TRUE(again.OnOpenDocument(first));
    ASSERT_TRUE(again.SaveScoreToFile(reopened));
    const std::vector<uint8_t> saved = SavedBytes(first);
    ASSERT_FALSE(saved.empty());
    EXPECT_TRUE(SavedBytes(second) == saved);
    EXPECT_TRUE(SavedBytes(reopened) == saved);
    EXPECT_EQ(saved.size(), SavedBytes(Sample("stable/copy.enf", "Sonatina.enf")).size());
}

}  // namespace
