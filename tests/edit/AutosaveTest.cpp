#include "edit/Autosave.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "fixtures/edit/ProgramPropertiesScope.h"

namespace {

namespace fs = std::filesystem;

// A program property owner with the autosave settings, and TEMP pointing at a folder of the test.
class AutosaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_temp = fs::temp_directory_path() / ("qv_autosave_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_temp);
        fs::create_directories(m_temp);
        const char* former = std::getenv("TEMP");
        m_hadTemp = former != nullptr;
        if (m_hadTemp) m_formerTemp = former;
        ::setenv("TEMP", m_temp.c_str(), 1);

        m_owner.CreatePreferences(false);
        m_owner.AddInt(CAutosave::kModeSetting, false, 2);
        m_owner.AddInt(CAutosave::kMinutesSetting, false, 10);
        m_owner.AddInt(CAutosave::kActionsSetting, false, 30);
        m_owner.CreateInternalSettings(false);
        m_owner.AddInt(CAutosave::kLastNumberSetting, false, 0);
        m_scope = std::make_unique<CProgramPropertiesScope>(&m_owner);
    }
    void TearDown() override {
        m_scope.reset();
        if (m_hadTemp)
            ::setenv("TEMP", m_formerTemp.c_str(), 1);
        else
            ::unsetenv("TEMP");
        fs::remove_all(m_temp);
    }

    fs::path Folder() const { return m_temp / "Autosave"; }
    void Touch(const std::string& name) {
        fs::create_directories(Folder());
        std::ofstream(Folder() / name) << "x";
    }

    IPropertiesOwner m_owner;
    fs::path m_temp;

private:
    std::unique_ptr<CProgramPropertiesScope> m_scope;
    bool m_hadTemp = false;
    std::string m_formerTemp;
};

// Writes a small file for every copy asked of it, or fails as a full disk would.
class CFakeDocument : public IAutosaveDocument {
public:
    bool SaveEnfCopy(const std::string& path) override {
        paths.push_back(path);
        if (fail) return false;
        std::ofstream(path) << "copy " << paths.size();
        return true;
    }
    std::vector<std::string> paths;
    bool fail = false;
};

TEST_F(AutosaveTest, EveryThirtiethActionWritesTheRecoveryFileTimerTicksNever) {
    m_owner.SetPrefInt(CAutosave::kModeSetting, 1);
    CFakeDocument doc;
    std::vector<int> savedAt;
    {
        CAutosave autosave;
        autosave.SetDocument(&doc);
        EXPECT_EQ(autosave.GetFileName(), "recover0001.enf");
        for (int step = 1; step <= 75; ++step) {
            autosave.OnEdit();
            autosave.OnTimer();
            if (doc.paths.size() > savedAt.size()) savedAt.push_back(step);
        }
        EXPECT_EQ(savedAt, (std::vector<int>{30, 60}));
        EXPECT_EQ(doc.paths.front(), (Folder() / "recover0001.enf").string());
        EXPECT_TRUE(fs::exists(Folder() / "recover0001.enf"));
    }
    // Closing deletes the copy and nothing writes it again.
    EXPECT_FALSE(fs::exists(Folder() / "recover0001.enf"));
    EXPECT_EQ(doc.paths.size(), 2u);
}

TEST_F(AutosaveTest, ModesChooseTheTriggersAndCountsWrapInEveryMode) {
    struct TCase {
        int32_t mode;
        size_t saves;  // after 30 edits and 10 ticks
    };
    for (const TCase& c : {TCase{0, 1}, TCase{1, 1}, TCase{2, 2}, TCase{3, 0}}) {
        SCOPED_TRACE(c.mode);
        m_owner.SetPrefInt(CAutosave::kModeSetting, c.mode);
        CFakeDocument doc;
        CAutosave autosave;
        autosave.SetDocument(&doc);
        for (int i = 0; i < 30; ++i) autosave.OnEdit();
        for (int i = 0; i < 10; ++i) autosave.OnTimer();
        EXPECT_EQ(doc.paths.size(), c.saves);
        autosave.OnEdit();
        autosave.OnTimer();
        EXPECT_EQ(autosave.GetEditCount(), 1);
        EXPECT_EQ(autosave.GetTickCount(), 1);
    }
}

// Thresholds edited by hand below 1 count as 1.
TEST_F(AutosaveTest, ThresholdsBelowOneSaveOnEveryTrigger) {
    m_owner.SetPrefInt(CAutosave::kActionsSetting, 0);
    m_owner.SetPrefInt(CAutosave::kMinutesSetting, -4);
    CFakeDocument doc;
    CAutosave autosave;
    autosave.SetDocument(&doc);
    autosave.OnEdit();
    autosave.OnTimer();
    autosave.OnEdit();
    EXPECT_EQ(doc.paths.size(), 3u);
}

TEST_F(AutosaveTest, FileNumbersFollowEachOtherAndWrapAfter9999) {
    m_owner.SetInternalInt(CAutosave::kLastNumberSetting, 9998);
    CAutosave first;
    CAutosave second;
    EXPECT_EQ(first.GetFileName(), "recover9999.enf");
    EXPECT_EQ(second.GetFileName(), "recover0000.enf");
    EXPECT_EQ(m_owner.GetInternalInt(CAutosave::kLastNumberSetting), 0);
    EXPECT_EQ(second.GetFilePath(), (Folder() / "recover0000.enf").string());
}

// Opens what it is asked to, as the document of a retrieved file does, and posts the next step
// once that document is shown.
class CFakeRecoveryHost : public IAutosaveRecoveryHost {
public:
    bool OpenRecoveredFile(const std::string& path) override {
        opened.push_back(fs::path(path).filename().string());
        if (!canOpen) return false;
        PostRecoverAutosave();
        return true;
    }
    void PostRecoverAutosave() override { ++posted; }
    std::string GetProductName() const override { return "Quavertine"; }

    // Runs the posted steps as the main window would.
    void RunPosted(CAutosaveRecovery& recovery) {
        for (int guard = 0; posted > 0 && guard < 20; ++guard) {
            --posted;
            recovery.RecoverStep(*this);
        }
    }

    bool canOpen = true;
    int posted = 0;
    std::vector<std::string> opened;
};

// Answers every message with one button and keeps what was asked.
class CAnswering {
public:
    explicit CAnswering(int answer) {
        m_former = QvSetMessageBoxSink([this, answer](unsigned id, const std::string& text, unsigned) {
            asked.push_back(text);
            ids.push_back(id);
            return answer;
        });
    }
    ~CAnswering() { QvSetMessageBoxSink(m_former); }
    std::vector<std::string> asked;
    std::vector<unsigned> ids;

private:
    QvMessageBoxSink m_former;
};

TEST_F(AutosaveTest, YesRetrievesEveryFileOneAfterTheOtherAskingOnce) {
    Touch("recover0003.enf");
    Touch("recover0007.enf");
    fs::create_directories(Folder() / "sub");
    ASSERT_TRUE(HasAutosaveFiles());
    CAnswering answer(qvmb::kIdYes);
    CFakeRecoveryHost host;
    CAutosaveRecovery recovery;
    EXPECT_TRUE(recovery.RecoverStep(host));
    host.RunPosted(recovery);
    EXPECT_EQ(host.opened, (std::vector<std::string>{"recover0003.enf", "recover0007.enf"}));
    ASSERT_EQ(answer.asked.size(), 1u);
    EXPECT_EQ(answer.ids[0], CAutosaveRecovery::kAskStringId);
    EXPECT_EQ(answer.asked[0], "Quavertine ended abnormally.\nWould you like to retrieve your latest job?");
    // Each retrieved file stays with its document; none is offered twice.
    EXPECT_TRUE(fs::exists(Folder() / "recover0003.enf"));
    EXPECT_TRUE(fs::exists(Folder() / "recover0007.enf"));
    EXPECT_FALSE(recovery.RecoverStep(host));
}

TEST_F(AutosaveTest, NoDeletesOnlyTheFirstFileAndTheNextStartOffersTheSecond) {
    Touch("recover0003.enf");
    Touch("recover0007.enf");
    CAnswering answer(qvmb::kIdNo);
    CFakeRecoveryHost host;
    {
        CAutosaveRecovery recovery;
        EXPECT_TRUE(recovery.RecoverStep(host));
        host.RunPosted(recovery);
    }
    EXPECT_TRUE(host.opened.empty());
    EXPECT_FALSE(fs::exists(Folder() / "recover0003.enf"));
    EXPECT_TRUE(fs::exists(Folder() / "recover0007.enf"));
    CAutosaveRecovery nextRun;
    EXPECT_TRUE(nextRun.RecoverStep(host));
    EXPECT_EQ(answer.asked.size(), 2u);
    EXPECT_EQ(nextRun.GetRecoveryPath(), (Folder() / "recover0007.enf").string());
}

// A file that cannot be deleted is passed over instead of offered for ever.
class CUndeletable : public CAutosaveRecovery {
protected:
    bool RemoveRecoveryFile(const std::string& path) override {
        return fs::path(path).filename() == "recover0003.enf" ? false : CAutosaveRecovery::RemoveRecoveryFile(path);
    }
};

TEST_F(AutosaveTest, AFileThatCannotBeDeletedIsSkipped) {
    Touch("recover0003.enf");
    Touch("recover0007.enf");
    CAnswering answer(qvmb::kIdNo);
    CFakeRecoveryHost host;
    CUndeletable recovery;
    EXPECT_TRUE(recovery.RecoverStep(host));
    EXPECT_TRUE(recovery.RecoverStep(host));
    EXPECT_EQ(recovery.GetRecoveryPath(), (Folder() / "recover0007.enf").string());
    EXPECT_FALSE(fs::exists(Folder() / "recover0007.enf"));
    EXPECT_FALSE(recovery.RecoverStep(host));
    EXPECT_EQ(answer.asked.size(), 1u);
}

TEST_F(AutosaveTest, AFileThatCannotBeOpenedIsKeptAndNamedAndTheNextOneOffered) {
    Touch("recover0003.enf");
    Touch("recover0007.enf");
    CAnswering answer(qvmb::kIdYes);
    CFakeRecoveryHost host;
    host.canOpen = false;
    CAutosaveRecovery recovery;
    EXPECT_TRUE(recovery.RecoverStep(host));
    host.RunPosted(recovery);
    EXPECT_EQ(host.opened, (std::vector<std::string>{"recover0003.enf", "recover0007.enf"}));
    EXPECT_TRUE(fs::exists(Folder() / "recover0003.enf"));
    EXPECT_TRUE(fs::exists(Folder() / "recover0007.enf"));
    // The question, then one message per file that names it.
    ASSERT_EQ(answer.ids.size(), 3u);
    EXPECT_EQ(answer.ids[1], CAutosaveRecovery::kUnreadableStringId);
    EXPECT_NE(answer.asked[1].find((Folder() / "recover0003.enf").string()), std::string::npos);
    EXPECT_NE(answer.asked[2].find((Folder() / "recover0007.enf").string()), std::string::npos);
    EXPECT_FALSE(recovery.RecoverStep(host));
}

TEST_F(AutosaveTest, WhatAnInterruptedSaveLeftIsRemovedAtStartUpAndNeverOffered) {
    Touch("recover0003.enf.tmp4242");
    ASSERT_TRUE(fs::exists(Folder() / "recover0003.enf.tmp4242"));
    EXPECT_FALSE(HasAutosaveFiles());
    EXPECT_FALSE(fs::exists(Folder() / "recover0003.enf.tmp4242"));

    Touch("recover0003.enf.tmp17");
    Touch("recover0004.enf");
    CAnswering answer(qvmb::kIdYes);
    CFakeRecoveryHost host;
    CAutosaveRecovery recovery;
    EXPECT_TRUE(recovery.RecoverStep(host));
    host.RunPosted(recovery);
    EXPECT_EQ(host.opened, (std::vector<std::string>{"recover0004.enf"}));
    EXPECT_FALSE(fs::exists(Folder() / "recover0003.enf.tmp17"));
}

// A retrieved document keeps the file it came from until its own copy is written, it is saved, or
// it is closed; a failed write of its copy keeps it too.
TEST_F(AutosaveTest, TheFileADocumentWasRetrievedFromStaysUntilItsWorkIsSafeElsewhere) {
    const std::string recovered = (Folder() / "recover0099.enf").string();
    struct TCase {
        const char* name;
        bool writable;
        int action;  // 0 autosave, 1 save of the document, 2 close
        bool kept;
    };
    const TCase cases[] = {{"autosave", true, 0, false},
                           {"failed autosave", false, 0, true},
                           {"save", true, 1, false},
                           {"close", true, 2, true}};
    CAnswering answer(qvmb::kIdOk);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Touch("recover0099.enf");
        CFakeDocument doc;
        doc.fail = !c.writable;
        {
            CAutosave autosave;
            autosave.SetDocument(&doc);
            autosave.KeepRecoveredFile(recovered);
            if (c.action == 0) autosave.Save();
            if (c.action == 1) autosave.OnDocumentSaved();
            // A crash now finds the work in one file or the other.
            EXPECT_EQ(fs::exists(recovered), c.kept);
            EXPECT_TRUE(c.kept || fs::exists(autosave.GetFilePath()) || c.action == 1);
        }
        // Closing the document lets go of it.
        EXPECT_FALSE(fs::exists(recovered));
    }
}

TEST_F(AutosaveTest, AFailedAutosaveIsReportedOnceAndTriedAgainAtTheNextEdit) {
    m_owner.SetPrefInt(CAutosave::kModeSetting, 1);
    CAnswering answer(qvmb::kIdOk);
    CFakeDocument doc;
    doc.fail = true;
    CAutosave autosave;
    autosave.SetDocument(&doc);
    for (int i = 0; i < 30; ++i) autosave.OnEdit();
    EXPECT_EQ(doc.paths.size(), 1u);
    EXPECT_TRUE(autosave.IsRetryPending());
    autosave.OnEdit();
    autosave.OnTimer();
    EXPECT_EQ(doc.paths.size(), 3u);
    ASSERT_EQ(answer.ids.size(), 1u);
    EXPECT_EQ(answer.ids[0], CAutosave::kSaveFailedStringId);
    EXPECT_NE(answer.asked[0].find(autosave.GetFilePath()), std::string::npos);
    // Once a write works, the retries stop; a later failure is reported again.
    doc.fail = false;
    autosave.OnEdit();
    EXPECT_EQ(doc.paths.size(), 4u);
    EXPECT_FALSE(autosave.IsRetryPending());
    autosave.OnEdit();
    EXPECT_EQ(doc.paths.size(), 4u);
    doc.fail = true;
    EXPECT_FALSE(autosave.Save());
    EXPECT_EQ(answer.ids.size(), 2u);
}

// A document whose snapshots store through the atomic file write, each waiting at a gate the test
// opens, so that a slow autosave can be held in progress.
class CGatedDocument : public IAutosaveDocument {
public:
    explicit CGatedDocument(size_t bytes = 16) : m_bytes(bytes) {}
    bool SaveEnfCopy(const std::string&) override {
        ++direct;
        return true;
    }
    std::unique_ptr<IAutosaveSnapshot> TakeSnapshot(const std::string& path) override {
        // The contents are made here, on the editing side, as a score's bytes would be.
        return std::make_unique<CSnapshot>(*this, path, std::string(m_bytes, static_cast<char>('a' + ++taken % 26)));
    }
    void Open(bool value = true) {
        {
            const std::lock_guard lock(mutex);
            open = value;
        }
        changed.notify_all();
    }
    void WaitUntilStoring() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return storing > 0; });
    }
    std::vector<char> Stored() {
        const std::lock_guard lock(mutex);
        return stored;
    }

    int direct = 0;
    int taken = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int storing = 0;
    std::vector<char> stored;

private:
    class CSnapshot : public IAutosaveSnapshot {
    public:
        CSnapshot(CGatedDocument& doc, std::string path, std::string bytes)
            : m_doc(doc), m_path(std::move(path)), m_bytes(std::move(bytes)) {}
        bool Store() override {
            {
                std::unique_lock lock(m_doc.mutex);
                ++m_doc.storing;
                m_doc.changed.notify_all();
                m_doc.changed.wait(lock, [&] { return m_doc.open; });
            }
            const bool ok = qv::WriteFileAtomically(m_path, m_bytes.data(), m_bytes.size());
            const std::lock_guard lock(m_doc.mutex);
            m_doc.stored.push_back(m_bytes.front());
            return ok;
        }

    private:
        CGatedDocument& m_doc;
        std::string m_path;
        std::string m_bytes;
    };
    size_t m_bytes;
};

TEST_F(AutosaveTest, EditsGoOnWhileASlowAutosaveIsStoredAndTheNewestCopyFollows) {
    m_owner.SetPrefInt(CAutosave::kModeSetting, 1);
    CGatedDocument doc;
    CAutosave autosave;
    autosave.SetDocument(&doc);
    for (int i = 0; i < 30; ++i) autosave.OnEdit();
    doc.WaitUntilStoring();
    // The first copy is held at the gate; sixty more edits take two snapshots without waiting.
    for (int i = 0; i < 60; ++i) autosave.OnEdit();
    EXPECT_EQ(doc.taken, 3);
    EXPECT_TRUE(doc.Stored().empty());
    doc.Open();
    autosave.WaitUntilStored();
    // The second snapshot was superseded by the third before the writer was free.
    EXPECT_EQ(doc.Stored(), (std::vector<char>{'b', 'd'}));
    std::ifstream file(Folder() / "recover0001.enf");
    std::string text;
    std::getline(file, text);
    EXPECT_EQ(text, std::string(16, 'd'));
    EXPECT_EQ(doc.direct, 0);
}

TEST_F(AutosaveTest, TheRecoveryFileIsAlwaysAWholeCopy) {
    m_owner.SetPrefInt(CAutosave::kModeSetting, 1);
    m_owner.SetPrefInt(CAutosave::kActionsSetting, 1);
    constexpr size_t kBytes = size_t(1) << 20;
    CGatedDocument doc(kBytes);
    doc.Open();
    CAutosave autosave;
    autosave.SetDocument(&doc);
    const fs::path path = Folder() / "recover0001.enf";
    std::atomic<bool> done = false;
    std::atomic<int> whole = 0;
    std::atomic<int> broken = 0;
    std::thread reader([&] {
        while (!done) {
            std::ifstream file(path, std::ios::binary);
            if (!file) continue;
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const bool ok = bytes.size() == kBytes && bytes.find_first_not_of(bytes.front()) == std::string::npos;
            ++(ok ? whole : broken);
        }
    });
    for (int i = 0; i < 40; ++i) {
        autosave.OnEdit();
        if (i % 4 == 0) autosave.WaitUntilStored();
    }
    autosave.WaitUntilStored();
    done = true;
    reader.join();
    EXPECT_EQ(broken, 0);
    EXPECT_GT(whole, 0);
    EXPECT_GT(doc.Stored().size(), 10u);
}

// The writing thread's failure reaches the main thread: reported there once, the copy taken again
// at the next edits while nothing is being written, and a later success lets go of the file the
// document was retrieved from. No temporary file stays behind.
TEST_F(AutosaveTest, AFailureOnTheWritingThreadIsReportedOnceOnTheMainThreadAndRetried) {
    m_owner.SetPrefInt(CAutosave::kModeSetting, 1);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<bool> onMainThread;
    std::vector<unsigned> ids;
    const QvMessageBoxSink former = QvSetMessageBoxSink([&](unsigned id, const std::string&, unsigned) {
        ids.push_back(id);
        onMainThread.push_back(std::this_thread::get_id() == mainThread);
        return qvmb::kIdOk;
    });
    Touch("recover0099.enf");
    const fs::path recovered = Folder() / "recover0099.enf";
    CGatedDocument doc;
    doc.Open();
    {
        CAutosave autosave;
        autosave.SetDocument(&doc);
        autosave.KeepRecoveredFile(recovered.string());
        // A folder where the write's temporary file goes makes every write fail.
        const fs::path blocker = Folder() / ("recover0001.enf.tmp" + std::to_string(::getpid()));
        fs::create_directories(blocker);
        for (int i = 0; i < 30; ++i) autosave.OnEdit();
        autosave.WaitUntilStored();
        EXPECT_TRUE(autosave.IsRetryPending());
        EXPECT_EQ(ids, (std::vector<unsigned>{CAutosave::kSaveFailedStringId}));

        // While the retry is held on the writing thread, edits take no further copies.
        doc.Open(false);
        autosave.OnEdit();
        doc.WaitUntilStoring();
        for (int i = 0; i < 10; ++i) autosave.OnEdit();
        EXPECT_EQ(doc.taken, 2);
        doc.Open();
        autosave.WaitUntilStored();
        EXPECT_TRUE(autosave.IsRetryPending());
        EXPECT_EQ(ids.size(), 1u);
        EXPECT_TRUE(fs::exists(recovered));

        fs::remove(blocker);
        autosave.OnTimer();
        autosave.WaitUntilStored();
        EXPECT_EQ(doc.taken, 3);
        EXPECT_FALSE(autosave.IsRetryPending());
        EXPECT_FALSE(fs::exists(recovered));
        EXPECT_EQ(qv::ListFiles(Folder().string()), (std::vector<std::string>{"recover0001.enf"}));
        // Nothing more is written until the next thirtieth edit.
        autosave.OnEdit();
        autosave.WaitUntilStored();
        EXPECT_EQ(doc.taken, 3);
    }
    EXPECT_EQ(onMainThread, (std::vector<bool>{true}));
    EXPECT_TRUE(qv::ListFiles(Folder().string()).empty());
    EXPECT_EQ(doc.direct, 0);
    QvSetMessageBoxSink(former);
}

// A document that counts the ends of stores the writing thread posts to it.
class CPostedDocument : public CGatedDocument {
public:
    void PostStoreResult() override {
        const std::lock_guard lock(mutex);
        ++posted;
        changed.notify_all();
    }
    void WaitUntilPosted(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return posted >= count; });
    }
    int posted = 0;
};

// The end of a store reaches the document at once, from the writing thread; the call it posts takes
// the result up with no edit, tick or save.
TEST_F(AutosaveTest, TheEndOfAStoreIsPostedAndTheResultTakenUpWithoutAnEdit) {
    m_owner.SetPrefInt(CAutosave::kModeSetting, 1);
    Touch("recover0099.enf");
    const fs::path recovered = Folder() / "recover0099.enf";
    CPostedDocument doc;
    CAutosave autosave;
    autosave.SetDocument(&doc);
    autosave.KeepRecoveredFile(recovered.string());
    for (int i = 0; i < 30; ++i) autosave.OnEdit();
    doc.WaitUntilStoring();
    EXPECT_EQ(doc.posted, 0);
    doc.Open();
    doc.WaitUntilPosted(1);
    EXPECT_TRUE(fs::exists(Folder() / "recover0001.enf"));
    EXPECT_TRUE(fs::exists(recovered));
    // What the posted call runs on the main thread.
    autosave.TakeResult();
    EXPECT_FALSE(fs::exists(recovered));
    EXPECT_FALSE(autosave.IsRetryPending());
}

// Closing the document while a copy is being written waits for that write, drops the copy still
// waiting, and removes the recovery file.
TEST_F(AutosaveTest, ClosingDuringAWriteLeavesNoFileBehind) {
    m_owner.SetPrefInt(CAutosave::kModeSetting, 1);
    CGatedDocument doc;
    std::thread opener;
    {
        CAutosave autosave;
        autosave.SetDocument(&doc);
        for (int i = 0; i < 60; ++i) {
            autosave.OnEdit();
            if (i == 29) doc.WaitUntilStoring();
        }
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            doc.Open();
        });
    }
    opener.join();
    EXPECT_EQ(doc.Stored(), (std::vector<char>{'b'}));
    EXPECT_TRUE(qv::ListFiles(Folder().string()).empty());
}

// A snapshot of score-file bytes stores them whole; the next snapshot writes into the buffer of the
// one stored before, under its own path.
TEST_F(AutosaveTest, AScoreFileSnapshotStoresItsBytesAndLendsItsBufferToTheNext) {
    CAutosave autosave;
    const std::string first = autosave.GetFilePath();
    const std::string second = (Folder() / "second.enf").string();
    const uint8_t* buffer = nullptr;
    {
        std::unique_ptr<CEnfSnapshot> snapshot = autosave.NewEnfSnapshot(first);
        snapshot->Writer().WriteBigEndian(0x51564531, 4);
        buffer = snapshot->Writer().GetData();
        ASSERT_TRUE(snapshot->Store());
    }
    std::unique_ptr<CEnfSnapshot> next = autosave.NewEnfSnapshot(second);
    EXPECT_EQ(next->Writer().GetData(), buffer);
    EXPECT_EQ(next->Writer().GetSize(), 0u);
    next->Writer().WriteBigEndian(0x0102, 2);
    ASSERT_TRUE(next->Store());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(qv::ReadWholeFile(first, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x51, 0x56, 0x45, 0x31}));
    ASSERT_TRUE(qv::ReadWholeFile(second, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x02}));
}

}  // namespace

namespace {

// The pieces follow the writer's bytes in the file; a snapshot marked failed leaves the file as it was.
TEST_F(AutosaveTest, AScoreFileSnapshotJoinsItsPiecesAndOneMarkedFailedStoresNothing) {
    CAutosave autosave;
    const std::string path = autosave.GetFilePath();
    auto piece = [](std::vector<uint8_t> bytes) { return std::make_shared<const std::vector<uint8_t>>(std::move(bytes)); };
    {
        std::unique_ptr<CEnfSnapshot> snapshot = autosave.NewEnfSnapshot(path);
        snapshot->Writer().WriteBigEndian(0x0A0B, 2);
        auto block = [](std::vector<TBytePiece> pieces) { return std::make_shared<const std::vector<TBytePiece>>(std::move(pieces)); };
        snapshot->SetPieces(std::make_shared<const std::vector<TPieceBlock>>(
            std::vector<TPieceBlock>{block({piece({1, 2, 3}), nullptr}), nullptr, block({piece({}), piece({4})})}));
        ASSERT_TRUE(snapshot->Store());
    }
    std::unique_ptr<CEnfSnapshot> failed = autosave.NewEnfSnapshot(path);
    failed->SetPieces(std::make_shared<const std::vector<TPieceBlock>>(
        std::vector<TPieceBlock>{std::make_shared<const std::vector<TBytePiece>>(std::vector<TBytePiece>{piece({9, 9})})}));
    failed->MarkFailed();
    EXPECT_FALSE(failed->Store());
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(qv::ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0A, 0x0B, 1, 2, 3, 4}));
}

}  // namespace

namespace {

// A document with a name, which it may change.
class CNamedDocument : public CFakeDocument {
public:
    TRecoveryOrigin GetRecoveryOrigin() const override { return origin; }
    TRecoveryOrigin origin{"/music/Song.xml", "Song.xml"};
};

// The document's name is kept beside its recovery copy and follows a rename; the name file is no
// recovery file of its own, goes with its recovery file (deleted, declined, or closed), and one
// left without its recovery file is removed.
TEST_F(AutosaveTest, TheDocumentsNameIsKeptBesideItsRecoveryFile) {
    m_owner.SetPrefInt(CAutosave::kActionsSetting, 1);
    CNamedDocument doc;
    {
        CAutosave autosave;
        autosave.SetDocument(&doc);
        autosave.OnEdit();
        autosave.WaitUntilStored();
        TRecoveryOrigin read;
        ASSERT_TRUE(ReadRecoveryOrigin(autosave.GetFilePath(), read));
        EXPECT_EQ(read, doc.origin);
        doc.origin = {"/music/Song.enf", "Song.enf"};
        autosave.OnEdit();
        autosave.WaitUntilStored();
        ASSERT_TRUE(ReadRecoveryOrigin(autosave.GetFilePath(), read));
        EXPECT_EQ(read, doc.origin);
        EXPECT_TRUE(fs::exists(autosave.GetFilePath() + kOriginSuffix));
    }
    EXPECT_TRUE(qv::ListFiles(Folder().string()).empty());

    Touch("recover0003.enf");
    Touch(std::string("recover0003.enf") + kOriginSuffix);
    Touch(std::string("recover0009.enf") + kOriginSuffix);  // its recovery file is gone
    CAnswering answer(qvmb::kIdNo);
    CFakeRecoveryHost host;
    CAutosaveRecovery recovery;
    EXPECT_TRUE(recovery.RecoverStep(host));
    EXPECT_EQ(recovery.GetRecoveryPath(), (Folder() / "recover0003.enf").string());
    EXPECT_TRUE(qv::ListFiles(Folder().string()).empty());
    EXPECT_FALSE(HasAutosaveFiles());
}

}  // namespace
