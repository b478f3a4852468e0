#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The program's settings: typed values (32-bit integers, texts, binary blobs) by section and
// name, kept in an INI-style file. Every write saves the file at once, atomically, unless a
// CSettingsBatch is open; writing the value the saved file already holds saves nothing. Section and value names compare without regard to ASCII case.
//
// File form, one value per line under "[Section]":  name=int:-5   name=str:text   name=hex:0a1b
// Texts escape \\, control characters and bytes >= 0x80 (\n, \t, \r, \xNN).
class CSettingsStore {
public:
    // Keeps its values in memory only until a path is set.
    CSettingsStore() = default;
    explicit CSettingsStore(std::filesystem::path file);

    // The process-wide store, on first use at DefaultPath().
    static CSettingsStore& Instance();
    // $XDG_CONFIG_HOME (or ~/.config) / Korvane / Quavertine.ini.
    static std::filesystem::path DefaultPath();

    // Switches to another file and loads it (an absent file gives an empty store).
    void SetPath(std::filesystem::path file);
    std::filesystem::path GetPath() const;
    // Re-reads the file; lines that do not parse are skipped.
    void Reload();

    // The stored value, or the fallback when absent or stored in another form.
    int32_t GetInt(const std::string& section, const std::string& name, int32_t fallback) const;
    std::string GetString(const std::string& section, const std::string& name,
                          const std::string& fallback) const;
    std::optional<std::vector<uint8_t>> GetBinary(const std::string& section, const std::string& name) const;
    bool Contains(const std::string& section, const std::string& name) const;

    // False when the file cannot be saved (the value is still kept in memory).
    bool WriteInt(const std::string& section, const std::string& name, int32_t value);
    bool WriteString(const std::string& section, const std::string& name, const std::string& value);
    bool WriteBinary(const std::string& section, const std::string& name, const std::vector<uint8_t>& value);

    // Saves the file now; false on failure.
    bool Save();

private:
    friend class CSettingsBatch;

    enum class EKind { Int, String, Binary };
    struct TValue {
        EKind kind = EKind::Int;
        int32_t number = 0;
        std::string bytes;  // text or blob
    };
    struct TLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using TSection = std::map<std::string, TValue, TLess>;

    const TValue* Find(const std::string& section, const std::string& name) const;
    bool Store(const std::string& section, const std::string& name, TValue value);
    bool SaveLocked();
    void LoadLocked();

    mutable std::mutex m_mutex;
    std::filesystem::path m_path;
    std::map<std::string, TSection, TLess> m_sections;
    int m_batchDepth = 0;
    bool m_dirty = false;
};

// While one exists, writes to the store are kept in memory; the last one to end saves the file.
class CSettingsBatch {
public:
    explicit CSettingsBatch(CSettingsStore& store = CSettingsStore::Instance());
    ~CSettingsBatch();
    CSettingsBatch(const CSettingsBatch&) = delete;
    CSettingsBatch& operator=(const CSettingsBatch&) = delete;

private:
    CSettingsStore& m_store;
};
