/*
 * Exercises the lookup of shipped data files and of the user's own folder against a scratch
 * directory. The results depend on process-wide environment variables, so the fixture clears them
 * before each test and puts them back afterwards; a test then sets just the ones it is about.
 */
#include "platform/core/DataFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Saves and restores the environment variables the paths depend on.
class DataFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty text, so that
            // TearDown can unset the first and restore the second.
            saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("qv_datafiles_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "Style");
        std::ofstream(dir_ / "present.dat") << "x";
        std::ofstream(dir_ / "Style" / "Rock.qvd") << "x";
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
        fs::remove_all(dir_);
    }

    static constexpr const char* kNames[] = {"QUAVERTINE_DATA_DIR", "QUAVERTINE_USER_DIR", "XDG_DATA_HOME",
                                             "HOME"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
    fs::path dir_;
};

TEST_F(DataFilesTest, TheOverrideIsTheOnlyDataFolder) {
    setenv("QUAVERTINE_DATA_DIR", dir_.c_str(), 1);
    EXPECT_EQ(qv::GetDataFolders(), std::vector<std::string>{dir_.string() + "/"});
    EXPECT_EQ(qv::FindDataFile("present.dat"), dir_.string() + "/present.dat");
    EXPECT_EQ(qv::FindDataFile("Style/Rock.qvd"), dir_.string() + "/Style/Rock.qvd");
    EXPECT_EQ(qv::FindDataFile("missing.dat"), "");
    // Style exists in the data folder, created by SetUp, so only the check for a regular file
    // makes this come back empty.
    EXPECT_EQ(qv::FindDataFile("Style"), "");  // a folder is no data file
    EXPECT_EQ(qv::FindDataFile(""), "");
}

TEST_F(DataFilesTest, WithoutOverrideTheProgramFolderComesFirst) {
    const std::string program = qv::GetProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    EXPECT_TRUE(fs::is_regular_file(program + "platform_core_tests"));
    const std::vector<std::string> folders = qv::GetDataFolders();
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(folders[0], program);
    EXPECT_EQ(folders[1], program + "../share/quavertine/");
    EXPECT_NE(folders.back().find("quavertine/"), std::string::npos);
}

TEST_F(DataFilesTest, UserDataFolder) {
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(qv::GetUserDataPath("Quavertn.tsl"), "/home/someone/.local/share/Quavertine/Quavertn.tsl");
    // Each setting here outranks the one before while the earlier ones stay set. The trailing
    // slash of XDG_DATA_HOME is not doubled, and the QUAVERTINE_USER_DIR path is used as it is,
    // without a Quavertine subfolder.
    setenv("XDG_DATA_HOME", "/data/home/", 1);
    EXPECT_EQ(qv::GetUserDataPath("Style/Rock.qvd"), "/data/home/Quavertine/Style/Rock.qvd");
    setenv("QUAVERTINE_USER_DIR", dir_.c_str(), 1);
    EXPECT_EQ(qv::GetUserDataPath("instemp.def"), dir_.string() + "/instemp.def");
    EXPECT_TRUE(qv::CreateFolders((dir_ / "a" / "b").string()));
    // Folders that already exist count as success; below, a regular file in the place of a parent
    // folder is a failure.
    EXPECT_TRUE(qv::CreateFolders((dir_ / "a" / "b").string()));
    EXPECT_FALSE(qv::CreateFolders((dir_ / "present.dat" / "c").string()));
}

}  // namespace
