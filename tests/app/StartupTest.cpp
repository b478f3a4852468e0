#include <gtest/gtest.h>

#include <QComboBox>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "app/Quavertine4Doc.h"
#include "app/frames/MainFrame.h"
#include "app/frames/SingleInstance.h"
#include "app/frames/SingleInstanceMessage.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/RecognitionDlg.h"
#include "recognition/ocr/Lexicon.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SaneTestBackend.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::AppTest;
using qvtest::ProcessFor;
using qvtest::ProcessUntil;

std::vector<std::string> Without(std::vector<std::string> log, const std::string& prefix) {
    std::erase_if(log, [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    return log;
}

// Start-up runs its steps in a fixed order.
TEST_F(AppTest, StartupRunsInOrder) {
    ASSERT_TRUE(Start());
    const std::vector<std::string> expected = {
        "framework", "program folder", "splash", "registry key", "font check", "first run", "recent files",
        "printers", "preferences", "internal settings", "sample files", "user folder", "cursor library",
        "file type", "templates", "main frame", "command line", "close splash", "show main frame", "count start",
        "About", "scanner", "other notation program", "autosave files", "post task window"};
    EXPECT_EQ(m_state->log, expected);
    EXPECT_EQ(g_pApp, m_app.get());
    EXPECT_EQ(m_app->GetInternalInt(qvapp::kStartCount), 1);
    EXPECT_TRUE(m_app->GetMainWnd()->isVisible());
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());  // an empty command line opens nothing
}

// The first start and every 1000th greet the user; the others do not.
TEST_F(AppTest, StartsAreCounted) {
    const struct {
        int32_t stored;
        std::vector<std::string> shown;
    } cases[] = {{0, {"About"}}, {998, {}}, {999, {"message 57349", "About"}}, {1000, {}}, {1999, {"message 57349", "About"}}};
    for (const auto& c : cases) {
        m_state->log.clear();
        m_messages.clear();
        ASSERT_TRUE(Start());
        m_app->SetInternalInt(qvapp::kStartCount, c.stored);
        m_state->log.clear();
        m_app->CountStart();
        EXPECT_EQ(Without(m_state->log, "count start"), c.shown) << c.stored;
        EXPECT_EQ(m_app->GetInternalInt(qvapp::kStartCount), c.stored + 1);
        if (!c.shown.empty() && c.shown[0] == "message 57349") {
            ASSERT_FALSE(m_messages.empty());
            EXPECT_EQ(m_messages[0].text, std::to_string(c.stored + 1) + "!\nCongratulations!");
        }
        m_app.reset();
    }
}

TEST_F(AppTest, AutosaveFilesAreOfferedInsteadOfTheTaskWindow) {
    m_state->autosaveFiles = true;
    ASSERT_TRUE(Start());
    EXPECT_NE(std::find(m_state->log.begin(), m_state->log.end(), "post recovery"), m_state->log.end());
    EXPECT_EQ(std::find(m_state->log.begin(), m_state->log.end(), "post task window"), m_state->log.end());
}

TEST_F(AppTest, MissingCursorsAndAnOldMusicFontAreReportedAndStartUpGoesOn) {
    m_state->cursors = false;
    m_state->musicFont = false;
    ASSERT_TRUE(Start());
    EXPECT_EQ(CountMessages(qvapp::kIdsNoCursorLibrary), 1u);
    EXPECT_EQ(CountMessages(qvapp::kIdsMusicFontVersion), 1u);
}

TEST_F(AppTest, PdfPrintersAreFoundByTheirExactNames) {
    m_state->printers = {"cutepdf writer", "PDF995", "PDFCreator "};
    ASSERT_TRUE(Start());
    EXPECT_FALSE(m_app->HasPdfPrinter(1));
    EXPECT_TRUE(m_app->HasPdfPrinter(2));
    EXPECT_FALSE(m_app->HasPdfPrinter(3));
}

// Exactly "-r" recognizes and exactly "-s" scans; anything else is opened as files, in order.
TEST_F(AppTest, CommandLine) {
    static constexpr const char* kBeginRecognition = "Begin Recognition";
    // Scanning finds no scanner: SANE sees none.
    qvtest::CSaneTestBackend noScanner({}, false);
    const std::string a = Sample("cmd/a.enf");
    const std::string b = Sample("cmd/b.enf", "Piano.enf");
    const struct {
        std::vector<std::string> words;
        const char* feature;  // the command's message, or null
        std::vector<std::string> opened;
        bool taskWindow;
    } cases[] = {
        {{"-r"}, kBeginRecognition, {}, false},
        {{"-s"}, "No scanner was found.", {}, false},
        {{"-R"}, nullptr, {}, true},
        {{"-r", a}, kBeginRecognition, {a}, true},
        {{}, nullptr, {}, true},
        {{b, a}, nullptr, {b, a}, true},
    };
    // Recognition opens the Begin Recognition dialog, which is cancelled; it stands for the message.
    CDialog::TModalHook watched = CDialog::SetModalHook({});
    CDialog::SetModalHook([this, watched](CDialog& dialog, int& result) {
        if (dynamic_cast<CRecognitionDlg*>(&dialog) == nullptr) return watched(dialog, result);
        m_messages.push_back({0, kBeginRecognition});
        result = IDCANCEL;
        return true;
    });
    for (const auto& c : cases) {
        const std::string name = c.words.empty() ? "(none)" : c.words[0];
        m_messages.clear();
        m_state->log.clear();
        ASSERT_TRUE(Start(c.words)) << name;
        ProcessFor(30);
        std::vector<std::string> opened;
        for (CDocument* document : m_app->GetOpenDocuments()) opened.push_back(document->GetPathName());
        EXPECT_EQ(opened, c.opened) << name;
        bool featureShown = false;
        for (const auto& m : m_messages) featureShown |= c.feature != nullptr && m.text.find(c.feature) != std::string::npos;
        EXPECT_EQ(featureShown, c.feature != nullptr) << name;
        const bool task = std::find(m_state->log.begin(), m_state->log.end(), "post task window") != m_state->log.end();
        EXPECT_EQ(task, c.taskWindow) << name;
        m_app.reset();
    }
}

// A file that fails from the command line is reported and the program goes on with the others.
TEST_F(AppTest, AFailingFileOnTheCommandLineDoesNotEndTheProgram) {
    const std::string good = Sample("good.enf");
    ASSERT_TRUE(Start({(m_dir / "missing.enf").string(), good}));
    ASSERT_EQ(m_app->GetOpenDocuments().size(), 1u);
    EXPECT_EQ(m_app->GetOpenDocuments()[0]->GetPathName(), good);
    EXPECT_EQ(CountMessages(61704), 1u);
}

TEST_F(AppTest, TemplatesByExtension) {
    ASSERT_TRUE(Start());
    const struct {
        const char* path;
        uint32_t mask;
    } cases[] = {{"/m/x.MID", qvapp::kMaskMidiOverview}, {"/m/x.midi", qvapp::kMaskMidiOverview},
                 {"/m/x.rmi", qvapp::kMaskMidiOverview}, {"/m/x.tif", qvapp::kMaskImage},
                 {"/m/x.PDF", qvapp::kMaskImage},        {"/m/x.enf", qvapp::kMaskScore},
                 {"/m/x.xml", qvapp::kMaskScore},        {"/m/x.nif", qvapp::kMaskScore},
                 {"/m/noextension", qvapp::kMaskScore}};
    for (const auto& c : cases) EXPECT_EQ(m_app->FindTemplateForPath(c.path), m_app->GetDocTemplateByMask(c.mask)) << c.path;
    EXPECT_EQ(m_app->GetDocTemplateByMask(0), nullptr);
    EXPECT_EQ(m_app->GetDocTemplateByMask(0x6), m_app->GetDocTemplateByMask(0x2));
}

// A page image named as no template's file ("All files" in File > Open) opens as an image, found by
// its first bytes; other files under such names stay the score template's.
TEST_F(AppTest, APageImageUnderAnotherNameOpensAsAnImage) {
    ASSERT_TRUE(Start());
    const struct {
        const char* name;
        std::string bytes;
        uint32_t mask;
    } cases[] = {{"scan", std::string("II*\0\x08\0\0\0", 8), qvapp::kMaskImage},
                 {"scan.dat", std::string("MM\0*\0\0\0\x08", 8), qvapp::kMaskImage},
                 {"page.img", std::string("BM\x3e\0\0\0", 6), qvapp::kMaskImage},
                 {"score.bin", "%PDF-1.4\n", qvapp::kMaskImage},
                 {"notes.txt", "II", qvapp::kMaskScore},
                 {"other.dat", "ENF 2", qvapp::kMaskScore}};
    for (const auto& c : cases) {
        const std::filesystem::path path = m_dir / c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(m_app->FindTemplateForPath(path.string()), m_app->GetDocTemplateByMask(c.mask)) << c.name;
    }
    // Opened, a damaged page says so instead of the score reader's bare failure.
    EXPECT_EQ(m_app->OpenDocumentFile((m_dir / "scan").string()), nullptr);
    EXPECT_EQ(CountMessages(63060), 1u);
    EXPECT_EQ(CountMessages(61704), 0u);
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
}

// An open, modified document asks string 26: No brings it forward, Yes loads the file again.
TEST_F(AppTest, ReopeningAModifiedDocumentAsks) {
    const std::string path = Sample("again.enf");
    ASSERT_TRUE(Start({path}));
    CDocument* first = m_app->GetOpenDocuments().at(0);
    first->SetModifiedFlag(true);
    m_answers = {qvmb::kIdNo};
    EXPECT_EQ(m_app->OpenDocumentFile(path), first);
    EXPECT_EQ(CountMessages(qvapp::kIdsDocumentModifiedReload), 1u);
    EXPECT_EQ(m_messages.back().text, "Document \"" + path + "\" has been modified since last saving.\nReload ?");
    EXPECT_TRUE(first->IsModified());
    m_answers = {qvmb::kIdYes};
    CDocument* reloaded = m_app->OpenDocumentFile(path);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_FALSE(reloaded->IsModified());
    EXPECT_EQ(m_app->GetOpenDocuments().size(), 1u);
}

// Documents match by their canonical path, in its letter case.
TEST_F(AppTest, DocumentsMatchByCanonicalPathCaseSensitively) {
    const std::string upper = Sample("case/Score.enf");
    const std::string lower = Sample("case/score.enf");
    ASSERT_TRUE(Start({upper}));
    CDocument* first = m_app->GetOpenDocuments().at(0);
    first->SetModifiedFlag(true);
    const std::string dotted = (m_dir / "case" / "." / "Score.enf").string();
    m_answers = {qvmb::kIdNo};
    EXPECT_EQ(m_app->OpenDocumentFile(dotted), first);
    CDocument* other = m_app->OpenDocumentFile(lower);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->GetPathName(), lower);
}

// A second start hands its files to the first, which opens them; a socket left by a crash is
// replaced; a malformed message opens nothing.
TEST_F(AppTest, ASecondStartHandsItsFilesToTheFirst) {
    // The socket of a run that crashed: bound, never unlinked.
    const std::string name = CSingleInstance::ServerName();
    QLocalServer::removeServer(QString::fromStdString(name));
    {
        QLocalServer stale;
        ASSERT_TRUE(stale.listen(QString::fromStdString(name)));
        const std::string file = stale.fullServerName().toStdString();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        stale.close();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(std::filesystem::exists(file));
    }
    ASSERT_TRUE(Start());
    const std::string path = Sample("handed.enf");
    bool handed = false;
    std::thread second([&]() { handed = CSingleInstance::HandOver({path}); });
    ASSERT_TRUE(ProcessUntil([&]() { return m_app->GetOpenDocuments().size() == 1; }));
    second.join();
    EXPECT_TRUE(handed);
    EXPECT_EQ(m_app->GetOpenDocuments()[0]->GetPathName(), path);

    // Garbage, a count past the words, and a message with bytes left over.
    const std::string encoded = handover::Encode({path});
    for (const std::string& bytes : {std::string("hello"), encoded.substr(0, 12), encoded + "x"}) {
        const QByteArray message(bytes.data(), static_cast<qsizetype>(bytes.size()));
        std::thread writer([&]() {
            QLocalSocket socket;
            socket.connectToServer(QString::fromStdString(name));
            if (!socket.waitForConnected(1000)) return;
            socket.write(message);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        });
        ProcessFor(200);
        writer.join();
        ProcessFor(50);
        EXPECT_EQ(m_app->GetOpenDocuments().size(), 1u);
    }
}

// Hand-made messages: what decodes, and what is refused.
TEST(HandOverMessage, DecodesOnlyWholeMessages) {
    using namespace std::string_literals;
    const std::string two = "QVH1\x02\0\0\0\x08\0\0\0/a b.enf\x02\0\0\0-r"s;
    std::vector<std::string> words;
    EXPECT_TRUE(handover::Decode(two, words));
    EXPECT_EQ(words, (std::vector<std::string>{"/a b.enf", "-r"}));
    EXPECT_EQ(handover::Encode(words), two);
    EXPECT_TRUE(handover::Decode("QVH1\0\0\0\0"s, words));
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(handover::Encode({}), "QVH1\0\0\0\0"s);

    const struct {
        const char* what;
        std::string message;
    } refused[] = {
        {"nothing", ""},
        {"another magic", "QVH2\0\0\0\0"s},
        {"a count without words", "QVH1\x01\0\0\0"s},
        {"a count past the limit", "QVH1\x01\x04\0\0"s},
        {"a huge count", "QVH1\xff\xff\xff\x7f"s},
        {"an empty word", "QVH1\x01\0\0\0\0\0\0\0"s},
        {"a word past the end", "QVH1\x01\0\0\0\x03\0\0\0ab"s},
        {"a word too long", "QVH1\x01\0\0\0\x01\x10\0\0"s + std::string(4097, 'a')},
        {"a zero byte in a word", "QVH1\x01\0\0\0\x02\0\0\0a\0"s},
        {"bytes left over", "QVH1\x01\0\0\0\x02\0\0\0abc"s},
        {"a short length", "QVH1\x01\0\0\0\x02\0"s},
    };
    for (const auto& c : refused) {
        words = {"stale"};
        EXPECT_FALSE(handover::Decode(c.message, words)) << c.what;
        EXPECT_TRUE(words.empty()) << c.what;
    }
    // The longest word and the most words are taken.
    const std::vector<std::string> longest(1, std::string(handover::kMaxWordLength, 'x'));
    EXPECT_TRUE(handover::Decode(handover::Encode(longest), words));
    const std::vector<std::string> most(handover::kMaxWords, "y");
    EXPECT_TRUE(handover::Decode(handover::Encode(most), words));
    EXPECT_EQ(words.size(), handover::kMaxWords);
}

TEST_F(AppTest, HandedOverPathsAreAbsolute) {
    // Relative paths are made absolute for the running instance; the two commands stay.
    const auto absolute = CSingleInstance::AbsoluteWords({"x.enf", "-s"});
    EXPECT_EQ(absolute[0], (std::filesystem::current_path() / "x.enf").string());
    EXPECT_EQ(absolute[1], "-s");
}

// The socket lies in a folder only the user may enter: $XDG_RUNTIME_DIR when it is such a folder,
// else a folder of our own under the temporary folder; never a folder that others may enter.
TEST_F(AppTest, TheSocketLiesInAFolderOnlyTheUserMayEnter) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = saved != nullptr ? saved : "";
    const std::string savedTemp = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    const auto runtime = m_dir / "runtime";
    std::filesystem::create_directories(runtime);
    ::setenv("TMPDIR", (m_dir / "temp").c_str(), 1);

    const struct {
        const char* what;
        std::filesystem::perms mode;
        bool usesRuntime;
    } cases[] = {
        {"private runtime folder", std::filesystem::perms::owner_all, true},
        {"runtime folder others may enter", std::filesystem::perms::all, false},
        {"runtime folder the group may read", std::filesystem::perms::owner_all | std::filesystem::perms::group_read,
         false},
    };
    for (const auto& c : cases) {
        std::filesystem::permissions(runtime, c.mode);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::string name = CSingleInstance::ServerName();
        const std::filesystem::path folder = std::filesystem::path(name).parent_path();
        if (c.usesRuntime) {
            EXPECT_EQ(folder, runtime) << c.what;
        } else {
            EXPECT_EQ(folder, m_dir / "temp" / ("quavertine-" + std::to_string(::getuid()))) << c.what;
        }
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << c.what;
        EXPECT_TRUE(std::filesystem::path(name).filename().string().starts_with("quavertine-")) << c.what;
    }

    // The name stays while the program makes its own temporary folder ($TEMP) during start-up.
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TEMP", (m_dir / "made-later").c_str(), 1);
    const std::string before = CSingleInstance::ServerName();
    std::filesystem::create_directories(m_dir / "made-later");
    EXPECT_EQ(CSingleInstance::ServerName(), before);

    // Our own folder that others may enter (made under an older umask) is closed again.
    const auto own = m_dir / "temp" / ("quavertine-" + std::to_string(::getuid()));
    std::filesystem::permissions(own, std::filesystem::perms::all);
    EXPECT_EQ(std::filesystem::path(CSingleInstance::ServerName()).parent_path(), own);
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A link of that name is never used, nor is a hand-over sent there.
    std::filesystem::remove_all(own);
    std::filesystem::create_directory_symlink(runtime, own);
    EXPECT_EQ(CSingleInstance::ServerName(), "");
    EXPECT_FALSE(CSingleInstance::HandOver({"a.enf"}));
    CSingleInstance instance;
    EXPECT_FALSE(instance.Listen([](const std::vector<std::string>&) {}));

    if (savedRuntime.empty()) ::unsetenv("XDG_RUNTIME_DIR"); else ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    if (savedTemp.empty()) ::unsetenv("TMPDIR"); else ::setenv("TMPDIR", savedTemp.c_str(), 1);
}

// A first instance that is busy (it takes connections but has not answered) keeps its socket: the
// second start does not put itself in its place.
TEST_F(AppTest, ABusyFirstInstanceIsNotReplaced) {
    const QString name = QString::fromStdString(CSingleInstance::ServerName());
    QLocalServer::removeServer(name);
    QLocalServer busy;
    ASSERT_TRUE(busy.listen(name));
    CSingleInstance second;
    EXPECT_FALSE(second.Listen([](const std::vector<std::string>&) {}));
    // The first still takes the next start's hand-over.
    QLocalSocket next;
    next.connectToServer(name);
    ASSERT_TRUE(next.waitForConnected(1000));
    EXPECT_TRUE(busy.waitForNewConnection(1000));
}

// The desktop opens files and addresses for the program; the printer list is the system's.
TEST_F(AppTest, ShellHelpersOpenThroughTheDesktop) {
    ASSERT_TRUE(Start());
    m_state->printers = {"PDFCreator", "Office Laser"};
    QComboBox list;
    m_app->FillPrinterList(list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(0).toStdString(), "PDFCreator");
    EXPECT_EQ(list.itemText(1).toStdString(), "Office Laser");

    EXPECT_TRUE(m_app->ShellOpen("/music/notes.pdf"));
    // A file of the program folder named by a string: opened only when it is there.
    m_state->programFolder = m_dir.string();
    EXPECT_FALSE(m_app->OpenProgramFolderFile(qvapp::kIdsAppTitle));
    std::ofstream(m_dir / "Quavertine") << "read me";
    EXPECT_TRUE(m_app->OpenProgramFolderFile(qvapp::kIdsAppTitle));
    m_app->OpenAddressFromString(qvapp::kIdsAppTitle);
    m_app->OpenAddressFromString(999999);  // no such string: nothing
    EXPECT_EQ(m_state->opened,
              (std::vector<std::string>{"/music/notes.pdf", (m_dir / "Quavertine").string(), "Quavertine"}));
}

// Each recognition language has one lexicon, loaded from the program folder's dictionary; a missing
// dictionary gives an empty lexicon that the next request loads once the file is there.
TEST_F(AppTest, TheLexiconOfALanguageLoadsItsDictionaryOnce) {
    ASSERT_TRUE(Start());
    m_state->programFolder = m_dir.string();
    EXPECT_EQ(m_app->GetLexicon(2), nullptr);
    EXPECT_EQ(m_app->GetLexicon(-1), nullptr);
    CLexicon* english = m_app->GetLexicon(0);
    ASSERT_NE(english, nullptr);
    EXPECT_FALSE(english->IsLoaded());
    EXPECT_EQ(english->GetWordCount(), 0);

    std::ofstream(m_dir / "en.dic") << "Hal|le|lu|jah  glory\n";
    std::ofstream(m_dir / "ger.dic") << "Fr\xC3\xBC" "h|ling\n";
    EXPECT_EQ(m_app->GetLexicon(0), english);
    EXPECT_TRUE(english->IsLoaded());
    EXPECT_EQ(english->GetWordCount(), 2);
    // Loaded once: a changed file is not read again.
    std::ofstream(m_dir / "en.dic") << "other words here\n";
    EXPECT_EQ(m_app->GetLexicon(0)->GetWordCount(), 2);
    CLexicon* german = m_app->GetLexicon(1);
    ASSERT_NE(german, english);
    EXPECT_EQ(german->GetWord(0, false), "Fr\xFC" "hling");
}

// An exception that escapes a handler shows message 1176 once and the program goes on.
TEST_F(AppTest, AnEscapingExceptionShowsTheCriticalErrorOnce) {
    ASSERT_TRUE(Start());
    m_messages.clear();
    QTimer::singleShot(0, []() { throw std::runtime_error("handler failed"); });
    ProcessFor(30);
    EXPECT_EQ(CountMessages(qvapp::kIdsCriticalError), 1u);
    EXPECT_EQ(m_messages.size(), 1u);
    bool later = false;
    QTimer::singleShot(0, [&]() { later = true; });
    ProcessFor(20);
    EXPECT_TRUE(later);
}

// The exit and the recovery of the autosave files: Yes opens the file as an untitled, modified
// document; the file stays until the document is saved or autosaved again.
TEST_F(AppTest, RecoveryOffersTheAutosaveFile) {
    ASSERT_TRUE(Start());
    const std::string recovery = GetAutosaveFolder() + "QV0001.enf";
    std::filesystem::copy_file(std::filesystem::path(qvtest::kSamplesDir) / "Solo.enf", recovery);
    m_answers = {qvmb::kIdYes, qvmb::kIdNo};  // retrieve it; do not Save As now
    m_app->GetMainWnd()->PostMessage(qvapp::kMsgRecoverAutosave);
    ASSERT_TRUE(ProcessUntil([&]() { return m_app->GetOpenDocuments().size() == 1; }));
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->GetOpenDocuments()[0]);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->GetPathName().empty());
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(document->IsRetrieved());
    EXPECT_TRUE(document->HasScore());
    EXPECT_TRUE(std::filesystem::exists(recovery));
    EXPECT_EQ(CountMessages(36), 1u);
    EXPECT_FALSE(m_app->HasFlags(qvapp::kReopenRecovered));
    // Once the document is shown, the user is told it is a retrieved copy, once.
    ASSERT_TRUE(ProcessUntil([&]() { return CountMessages(50036) == 1; }));
    EXPECT_FALSE(document->IsRetrieved());
    EXPECT_TRUE(m_fileRequests.empty());
    qvtest::ProcessFor(1200);
    EXPECT_EQ(CountMessages(50036), 1u);
}

}  // namespace
