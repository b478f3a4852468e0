/*
 * Gives tests a private folder, a chainable builder of little-endian bytes, helpers that read and
 * write whole files, and a fixture that redirects the data folders. The fixture owns a temporary
 * folder and publishes two subfolders of it through environment variables, so code that reads them
 * must run between SetUp and TearDown.
 */
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qvtest {

// A folder of its own for one test, removed afterwards.
class TTempFolder {
public:
    // Needs a running test, since the name comes from it and the process id. A second instance in
    // the same test would get the same path and wipe the first one's files.
    TTempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() / ("qv_tables_" + std::to_string(::getpid()) + "_" +
                                                           info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TTempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Appends little-endian items to a byte fixture.
class TLeBytes {
public:
    TLeBytes& U8(uint32_t v) {
        m_bytes.push_back(uint8_t(v));
        return *this;
    }
    // U8 keeps only the low eight bits, so no masking is needed: U16(0x1234) appends 34 12, and
    // U32(0x12345678) appends 78 56 34 12.
    TLeBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    TLeBytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    TLeBytes& Text(const std::string& s) {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The text, zero-padded (or cut) to a fixed field.
    TLeBytes& Field(const std::string& s, size_t size) {
        // Field("AB", 4) gives 41 42 00 00; a text of four or more characters fills the field and
        // leaves no closing zero.
        for (size_t i = 0; i < size; ++i) U8(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    TLeBytes& Raw(std::initializer_list<uint8_t> bytes) {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    TLeBytes& Zeros(size_t n) {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    // Refers into the builder, so copy the bytes if the builder is a temporary.
    const std::vector<uint8_t>& Get() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that can't be opened gives an empty vector, just like an empty file.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace qvtest

namespace qvtest {

// Points the user data folder and the installed data folder at folders of their own for one test.
class TDataFoldersSandbox : public ::testing::Test {
protected:
    // A derived fixture with its own SetUp must call this one first.
    void SetUp() override {
        std::filesystem::create_directories(m_folder.Path() / "user");
        std::filesystem::create_directories(m_folder.Path() / "data");
        setenv("QUAVERTINE_USER_DIR", UserDir().c_str(), 1);
        setenv("QUAVERTINE_DATA_DIR", DataDir().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QUAVERTINE_USER_DIR");
        unsetenv("QUAVERTINE_DATA_DIR");
    }
    std::string UserDir() const { return m_folder / "user"; }
    std::string DataDir() const { return m_folder / "data"; }
    const TTempFolder& Folder() const { return m_folder; }

private:
    // Outlives TearDown, so the variables are unset before the folder goes.
    TTempFolder m_folder;
};

}  // namespace qvtest
