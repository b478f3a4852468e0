/*
 * Tests a settings store kept as a text file of bracketed sections, with lines such as
 * 2091=int:250 whose prefix int, str or hex gives the form. A write changes the value in memory
 * and saves the file at once, unless a CSettingsBatch is open; then the save waits for the
 * outermost batch to end or for a call to Save. Reload replaces what is in memory with what the
 * file holds. To see what reached the disk, the tests open a second store on the same file or read
 * its text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/SettingsStore.h"

namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process ID and the test's name keep runs side by side out of each other's folders;
        // anything left by an earlier run is removed first.
        m_dir =
            fs::temp_directory_path() / ("qv_settings_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Only m_dir exists at this point. The two folders below it are left to the store, or to
        // WriteFile, to create.
        m_file = m_dir / "Korvane" / "Quavertine.ini";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void WriteFile(const std::string& text) {
        fs::create_directories(m_file.parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before a store reads it.
        std::ofstream(m_file, std::ios::binary) << text;
    }
    std::string ReadFile() const {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path m_dir;
    fs::path m_file;
};

TEST_F(SettingsStoreTest, ValuesSurviveAFreshStoreOnTheSameFile) {
    // A newline, a backslash and a byte above 127 would each upset a plain text line, so they have
    // to be escaped on the way out and restored on the way in.
    const std::string text = "caf\xE9 \\ tab\tline\nend";
    // The leading zero byte would cut the value short if it were handled as a C string.
    const std::vector<uint8_t> blob = {0x00, 0xFF, 0x10, 0x3C};
    {
        CSettingsStore store(m_file);
        EXPECT_TRUE(store.WriteInt("Settings", "2091", -250));
        EXPECT_TRUE(store.WriteInt("Settings", "ff", static_cast<int32_t>(0xFFFFFFFFu)));
        EXPECT_TRUE(store.WriteString("Settings", "40", text));
        EXPECT_TRUE(store.WriteString("Settings", "41", ""));
        // Spaces around a name are dropped when a file is read, but those inside a text value
        // belong to it.
        EXPECT_TRUE(store.WriteString("Settings", "43", "  spaces  "));
        EXPECT_TRUE(store.WriteBinary("Settings", "42", blob));
    }
    // A new store has nothing in memory from the first one, so these values can only come from the
    // file.
    CSettingsStore again(m_file);
    EXPECT_EQ(again.GetInt("Settings", "2091", 0), -250);
    EXPECT_EQ(again.GetInt("Settings", "ff", 0), -1);
    EXPECT_EQ(again.GetString("Settings", "40", "x"), text);
    EXPECT_EQ(again.GetString("Settings", "41", "x"), "");
    EXPECT_EQ(again.GetString("Settings", "43", "x"), "  spaces  ");
    EXPECT_EQ(again.GetBinary("Settings", "42"), blob);
}

TEST_F(SettingsStoreTest, AbsentOrOtherFormGivesTheFallback) {
    CSettingsStore store(m_file);
    store.WriteInt("Settings", "1", 5);
    store.WriteString("Settings", "2", "text");
    EXPECT_EQ(store.GetInt("Settings", "99", 17), 17);
    EXPECT_EQ(store.GetInt("Other", "1", 17), 17);
    // Values are not converted between forms: text read as a number gives the fallback 17, and a
    // number read as text gives "fb".
    EXPECT_EQ(store.GetInt("Settings", "2", 17), 17);
    EXPECT_EQ(store.GetString("Settings", "1", "fb"), "fb");
    EXPECT_FALSE(store.GetBinary("Settings", "1").has_value());
    EXPECT_FALSE(store.Contains("Settings", "99"));
}

TEST_F(SettingsStoreTest, NamesIgnoreCase) {
    CSettingsStore store(m_file);
    store.WriteInt("Settings", "2A", 3);
    EXPECT_EQ(store.GetInt("settings", "2a", 0), 3);
    // This must replace the value stored as 2A, not add a second entry beside it.
    store.WriteInt("SETTINGS", "2a", 4);
    EXPECT_EQ(store.GetInt("Settings", "2A", 0), 4);
}

TEST_F(SettingsStoreTest, ReadsAHandWrittenFileAndSkipsWhatDoesNotParse) {
    // Line ends of both kinds and spaces around the name and the equals sign are accepted, and a
    // section name may contain a space.
    WriteFile(
        "; comment\r\n"
        "[Settings]\r\n"
        "2091=int:250\r\n"
        "  7 = int:-3\n"
        "10=str:a\\x80b\\nc\n"
        "11=hex:0102ff\n"
        "12=int:12abc\n"
        "13=str:bad\\q\n"
        "14=hex:012\n"
        "15=250\n"
        "no equals sign\n"
        "[Midi Devs]\n"
        "InpDevNames=str:In\n");
    CSettingsStore store(m_file);
    EXPECT_EQ(store.GetInt("Settings", "2091", 0), 250);
    EXPECT_EQ(store.GetInt("Settings", "7", 0), -3);
    // The literal is split because a hex escape takes in every hex digit that follows, and the b
    // would become part of it.
    EXPECT_EQ(store.GetString("Settings", "10", ""),
              "a\x80"
              "b\nc");
    EXPECT_EQ(store.GetBinary("Settings", "11"), (std::vector<uint8_t>{0x01, 0x02, 0xFF}));
    // 12 has letters after the number, 13 an unknown escape, 14 an odd count of hex digits and 15
    // no form prefix. Each costs only its own line, as the section after them is still read.
    for (const char* bad : {"12", "13", "14", "15"}) EXPECT_FALSE(store.Contains("Settings", bad)) << bad;
    EXPECT_EQ(store.GetString("Midi Devs", "InpDevNames", ""), "In");
}

TEST_F(SettingsStoreTest, FileTextIsPlainAndLeavesNoTemporaryFile) {
    CSettingsStore store(m_file);
    store.WriteInt("Settings", "2091", 250);
    store.WriteString("Settings", "a", "x\xE9");
    // The byte E9 is written as the four characters \xe9, which keeps the file plain ASCII, and a
    // blank line closes the section.
    EXPECT_EQ(ReadFile(), "[Settings]\n2091=int:250\na=str:x\\xe9\n\n");
    for (const auto& entry : fs::directory_iterator(m_file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "Quavertine.ini");
}

TEST_F(SettingsStoreTest, BatchSavesOnceAtItsEnd) {
    CSettingsStore store(m_file);
    {
        CSettingsBatch batch(store);
        store.WriteInt("Settings", "1", 1);
        {
            CSettingsBatch inner(store);
            store.WriteInt("Settings", "2", 2);
        }
        // The inner batch has ended, but the outer one is still open, so nothing may be on disk
        // yet.
        EXPECT_FALSE(fs::exists(m_file));
    }
    CSettingsStore again(m_file);
    EXPECT_EQ(again.GetInt("Settings", "1", 0), 1);
    EXPECT_EQ(again.GetInt("Settings", "2", 0), 2);
}

TEST_F(SettingsStoreTest, SaveWritesTheFileAtOnceEvenInsideABatch) {
    CSettingsStore store(m_file);
    // Declared after the store, the batch is destroyed before it, so the store still exists when
    // the batch ends.
    CSettingsBatch batch(store);
    store.WriteInt("Settings", "1", 7);
    store.WriteString("Other", "2", "two");
    EXPECT_FALSE(fs::exists(m_file));
    ASSERT_TRUE(store.Save());
    // Other comes first although it was written second, so the file does not follow the order of
    // writing.
    EXPECT_EQ(ReadFile(), "[Other]\n2=str:two\n\n[Settings]\n1=int:7\n\n");
}

TEST_F(SettingsStoreTest, SaveFailsWithoutAFileOrWhereNoneCanBeWritten) {
    // A store without a path works in memory only: the value can be read back, but there is
    // nowhere to save it.
    CSettingsStore memoryOnly;
    memoryOnly.WriteInt("Settings", "1", 7);
    EXPECT_FALSE(memoryOnly.Save());
    EXPECT_EQ(memoryOnly.GetInt("Settings", "1", 0), 7);

    fs::create_directories(m_file);  // a folder where the file should be
    CSettingsStore blocked(m_file);
    EXPECT_FALSE(blocked.Save());
}

TEST_F(SettingsStoreTest, ReloadTakesTheFileAsItNowStands) {
    CSettingsStore store(m_file);
    store.WriteInt("Settings", "kept", 1);
    store.WriteInt("Settings", "changed", 2);
    store.WriteInt("Settings", "dropped", 3);
    {
        // Held in memory by the batch, then thrown away by the reload.
        CSettingsBatch batch(store);
        store.WriteInt("Settings", "unsaved", 4);
        WriteFile("[Settings]\nkept=int:1\nchanged=int:20\nadded=str:new\n");
        // The reload must also cancel the save that the batch is waiting to make, or the end of
        // the batch would write over the new file.
        store.Reload();
        EXPECT_FALSE(store.Contains("Settings", "unsaved"));
    }
    struct Case {
        const char* name;
        bool present;
        int32_t value;
    };
    // The absent names expect 0 because that is the fallback passed to GetInt; Contains tells them
    // apart from a stored 0.
    const Case cases[] = {
        {"kept", true, 1}, {"changed", true, 20}, {"dropped", false, 0}, {"unsaved", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.Contains("Settings", c.name), c.present);
        EXPECT_EQ(store.GetInt("Settings", c.name, 0), c.value);
    }
    EXPECT_EQ(store.GetString("Settings", "added", ""), "new");
    // The batch ended with nothing of its own left to save: the file is as written.
    EXPECT_EQ(ReadFile(), "[Settings]\nkept=int:1\nchanged=int:20\nadded=str:new\n");

    // A missing file reloads as an empty store instead of leaving the old values in place.
    fs::remove(m_file);
    store.Reload();
    EXPECT_FALSE(store.Contains("Settings", "kept"));
}

TEST_F(SettingsStoreTest, UnwritableFileIsReportedAndTheValueKept) {
    fs::create_directories(m_file);  // a folder where the file should be
    CSettingsStore store(m_file);
    // False reports the failed save only; the value is still set in memory.
    EXPECT_FALSE(store.WriteInt("Settings", "1", 9));
    EXPECT_EQ(store.GetInt("Settings", "1", 0), 9);
}

// Writing the value the file already holds saves nothing: a line put into the file behind the
// store's back shows whether it was rewritten. Other values, or the same number as text, are saved.
TEST_F(SettingsStoreTest, AnUnchangedValueIsNotSavedAgain) {
    struct Case {
        const char* name;
        bool (*write)(CSettingsStore&);
        bool saved;
    };
    const Case cases[] = {
        {"same", [](CSettingsStore& s) { return s.WriteInt("Settings", "1", 7); }, false},
        {"same in other case", [](CSettingsStore& s) { return s.WriteInt("SETTINGS", "1", 7); }, false},
        {"other number", [](CSettingsStore& s) { return s.WriteInt("Settings", "1", 8); }, true},
        {"as text", [](CSettingsStore& s) { return s.WriteString("Settings", "1", "7"); }, true},
    };
    // The store never reads the mark line, so any rewrite from its memory loses it. The value of 1
    // matches what the store holds, which leaves the mark as the only difference.
    const std::string outside = "[Settings]\n1=int:7\nmark=int:1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the file gone the new store starts empty, so the first write is a real change and
        // is saved.
        fs::remove(m_file);
        CSettingsStore store(m_file);
        ASSERT_TRUE(store.WriteInt("Settings", "1", 7));
        WriteFile(outside);
        EXPECT_TRUE(c.write(store));
        // The text still equals what was put there exactly when the store did not save.
        EXPECT_EQ(ReadFile() == outside, !c.saved);
    }
    // After a failed save an equal write tries again, and still reports the failure.
    fs::remove(m_file);
    fs::create_directories(m_file);
    CSettingsStore blocked(m_file);
    EXPECT_FALSE(blocked.WriteInt("Settings", "1", 9));
    EXPECT_FALSE(blocked.WriteInt("Settings", "1", 9));
}

TEST_F(SettingsStoreTest, DefaultPathFollowsTheConfigFolder) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // The text is copied because setenv may invalidate what getenv returned; afterwards the old
    // pointers are only tested for null.
    const std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";

    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(CSettingsStore::DefaultPath(), fs::path("/cfg/Korvane/Quavertine.ini"));
    setenv("HOME", "/home/u", 1);
    // An empty or relative XDG_CONFIG_HOME is passed over, and the path falls back to .config
    // under HOME.
    for (const char* ignored : {"", "relative/dir"}) {
        setenv("XDG_CONFIG_HOME", ignored, 1);
        EXPECT_EQ(CSettingsStore::DefaultPath(), fs::path("/home/u/.config/Korvane/Quavertine.ini"))
            << ignored;
    }

    // A variable that was not set before is removed again, since an empty one is not the same for
    // other code.
    oldXdg ? setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    oldHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
