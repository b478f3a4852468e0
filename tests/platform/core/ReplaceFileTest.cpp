// Files replaced through a temporary beside them: the old file stays on failure, and the new one
// keeps the old one's permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/Files.h"
#include "platform/core/ReplaceFile.h"

namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("qv-replace-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_path = (m_dir / "page.tif").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void Write(const std::string& path, const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
    std::string Read() const {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    unsigned Mode() const {
        struct stat info = {};
        return ::stat(m_path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
    }
    size_t FilesInFolder() const { return size_t(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator())); }

    fs::path m_dir;
    std::string m_path;
};

TEST_F(ReplaceFileTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
    Write(m_path, "old");
    EXPECT_FALSE(ReplaceFileWith(m_path, [&](const std::string& temporary) {
        Write(temporary, "half");
        return false;
    }));
    EXPECT_EQ(Read(), "old");
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_TRUE(ReplaceFileWith(m_path, [&](const std::string& temporary) {
        Write(temporary, "new");
        return true;
    }));
    EXPECT_EQ(Read(), "new");
    EXPECT_EQ(FilesInFolder(), 1u);
}

// A file the user keeps private (or shares with a group) stays so after a save replaces it.
TEST_F(ReplaceFileTest, TheReplacedFileKeepsItsPermissions) {
    for (const unsigned mode : {0600u, 0640u, 0664u}) {
        Write(m_path, "old");
        ASSERT_EQ(::chmod(m_path.c_str(), mode), 0);
        EXPECT_TRUE(ReplaceFileWith(m_path, [&](const std::string& temporary) {
            Write(temporary, "new");
            return true;
        }));
        EXPECT_EQ(Read(), "new");
        EXPECT_EQ(Mode(), mode) << std::oct << mode;
        ASSERT_EQ(::chmod(m_path.c_str(), mode), 0);
        EXPECT_TRUE(qv::WriteFileAtomically(m_path, "score", 5));
        EXPECT_EQ(Read(), "score");
        EXPECT_EQ(Mode(), mode) << std::oct << mode;
    }
}

// Both ways of replacing a file: through a writing function and from bytes in memory.
bool ReplaceWith(int way, const std::string& path, const std::string& text) {
    if (way == 1) return qv::WriteFileAtomically(path, text.data(), text.size());
    return ReplaceFileWith(path, [&](const std::string& temporary) {
        std::ofstream(temporary, std::ios::binary) << text;
        return true;
    });
}

// A file the user protected from writing is not replaced (the folder alone would let a rename do
// it), and nothing is left beside it.
TEST_F(ReplaceFileTest, AWriteProtectedFileIsNotReplaced) {
    for (const int way : {0, 1}) {
        Write(m_path, "old");
        ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
        EXPECT_FALSE(ReplaceWith(way, m_path, "new")) << way;
        EXPECT_EQ(Read(), "old") << way;
        EXPECT_EQ(FilesInFolder(), 1u) << way;
        ASSERT_EQ(::chmod(m_path.c_str(), 0644), 0);
        EXPECT_TRUE(ReplaceWith(way, m_path, "new")) << way;
        EXPECT_EQ(Read(), "new") << way;
    }
}

// Saving through a symbolic link writes the file it points at; the link stays a link.
TEST_F(ReplaceFileTest, ALinkedFileIsWrittenWhereTheLinkPoints) {
    for (const int way : {0, 1}) {
        Write(m_path, "old");
        const fs::path link = m_dir / "link.tif";
        fs::remove(link);
        fs::create_symlink("page.tif", link);
        EXPECT_TRUE(ReplaceWith(way, link.string(), "new")) << way;
        EXPECT_TRUE(fs::is_symlink(link)) << way;
        EXPECT_EQ(Read(), "new") << way;
        EXPECT_EQ(FilesInFolder(), 2u) << way;
    }
}

}  // namespace
