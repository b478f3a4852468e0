/*
 * Loads text styles from disk into the inherited table and writes that table back. Construction
 * runs Load once; after that the table lives in memory until a caller asks for Save. Load prefers
 * the user path and turns to the fallback when the first does not open, while Save writes to the
 * user path alone. The damage flag set by Load is what tells a caller that saving would lose data.
 */
#include "score/tables/ETextStyleLib.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"

namespace {

constexpr char kStyleLibMagic[4] = {'S', 'T', 'S', 'L'};
constexpr uint8_t kVersion[4] = {0x00, 0x00, 0x00, 0x01};  // 0x01000000, little-endian

}  // namespace

CETextStyleLib::CETextStyleLib()
    : CETextStyleLib(qv::GetUserDataPath(kFileName), qv::FindDataFile(kFileName)) {}

CETextStyleLib::CETextStyleLib(std::string userPath, std::string fallbackPath)
    : m_userPath(std::move(userPath)), m_fallbackPath(std::move(fallbackPath)) {
    // The base constructor has already added the five standard styles; left in place, they would
    // precede the file's records and be saved with them.
    RemoveAll();
    Load();
}

CETextStyleLib::~CETextStyleLib() = default;

bool CETextStyleLib::Load() {
    FILE* file = m_userPath.empty() ? nullptr : std::fopen(m_userPath.c_str(), "rb");
    // Only damage to the user's own file matters to a save, which writes that file.
    const bool userFile = file != nullptr;
    if (file == nullptr && !m_fallbackPath.empty()) file = std::fopen(m_fallbackPath.c_str(), "rb");
    if (file == nullptr) return false;
    // Set before the header check, so that the early return for a bad header leaves the flag
    // raised.
    m_damaged = userFile;

    uint8_t header[8];
    if (std::fread(header, 1, sizeof(header), file) != sizeof(header) ||
        std::memcmp(header, kStyleLibMagic, 4) != 0 || std::memcmp(header + 4, kVersion, 4) != 0) {
        std::fclose(file);
        return false;
    }
    uint8_t record[tagETextStyle::kRecordSize];
    size_t n = 0;
    while ((n = std::fread(record, 1, sizeof(record), file)) == sizeof(record)) {
        Add(tagETextStyle::FromBytes(record));
    }
    std::fclose(file);
    // n is the last fread result: 0 at a record boundary, 1 to 131 for a cut record.
    m_damaged = userFile && n != 0;
    return n == 0;
}

bool CETextStyleLib::Save() {
    if (m_userPath.empty()) return false;
    std::vector<uint8_t> bytes(kStyleLibMagic, kStyleLibMagic + 4);
    bytes.insert(bytes.end(), kVersion, kVersion + 4);
    for (const tagETextStyle& style : m_styles) {
        const auto record = style.ToBytes();
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    const std::filesystem::path folder = std::filesystem::path(m_userPath).parent_path();
    if (!folder.empty()) qv::CreateFolders(folder.string());
    return qv::WriteFileAtomically(m_userPath, bytes.data(), bytes.size());
}
