/*
 * Keeps typed settings in nested maps and mirrors them in a text file that is read whole and
 * written whole. The typed writers all go through Store, which updates the map, marks it dirty and
 * saves unless a batch is open; the getters go through Find. One mutex guards the path, the maps,
 * the dirty flag and the batch depth. It is not recursive, so the methods ending in Locked, and
 * Find, expect their caller to hold it and must not call the public methods.
 */
#include "platform/core/SettingsStore.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/Files.h"
#include "platform/core/TextEscape.h"

namespace {

constexpr const char* kIntPrefix = "int:";
constexpr const char* kStringPrefix = "str:";
constexpr const char* kBinaryPrefix = "hex:";

// Turns a text into one line of printable ASCII that UnescapeText reads back: byte 0xE9 becomes
// \xe9, and a last space \x20. A leading space needs no escape, since the str: prefix stands
// between it and the trimming.
std::string EscapeText(const std::string& text) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A last space would be lost to the trimming of lines.
        const bool lastSpace = c == ' ' && i + 1 == text.size();
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c >= 0x7F || lastSpace) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// Accepts decimal numbers from INT32_MIN to UINT32_MAX and keeps their low 32 bits, so a value
// written unsigned loads too: 4294967295 gives -1. Anything left after the digits, or an overflow
// reported through errno, makes it fail with value untouched.
bool ParseInt(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || v < INT32_MIN || v > UINT32_MAX) return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

}  // namespace

// Orders names by their lower-cased characters, then by length: "Font" and "font" are the same
// key, and "font" comes before "fonts". Both the section map and the value maps use it, so
// lookups, duplicates and the order in the saved file all follow it.
bool CSettingsStore::TLess::operator()(const std::string& a, const std::string& b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

// No lock is taken, as no other thread can know the object yet.
CSettingsStore::CSettingsStore(std::filesystem::path file) : m_path(std::move(file)) { LoadLocked(); }

CSettingsStore& CSettingsStore::Instance() {
    static CSettingsStore store(DefaultPath());
    return store;
}

std::filesystem::path CSettingsStore::DefaultPath() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored; without a HOME either, the path starts at
    // the working directory.
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".config";
    }
    return base / "Korvane" / "Quavertine.ini";
}

void CSettingsStore::SetPath(std::filesystem::path file) {
    std::lock_guard lock(m_mutex);
    m_path = std::move(file);
    LoadLocked();
}

std::filesystem::path CSettingsStore::GetPath() const {
    std::lock_guard lock(m_mutex);
    return m_path;
}

void CSettingsStore::Reload() {
    std::lock_guard lock(m_mutex);
    LoadLocked();
}

// Replaces everything in memory with the file's content, so values not yet saved are dropped. With
// no path, or a file that cannot be opened, the store is simply left empty and not dirty.
void CSettingsStore::LoadLocked() {
    m_sections.clear();
    m_dirty = false;
    if (m_path.empty()) return;
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return;
    std::string line;
    TSection* section = nullptr;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[') {
            // A header without its closing bracket leaves no section, so the values below it are
            // skipped instead of landing in the section before. A section named twice is
            // continued, not restarted.
            section = line.back() == ']' ? &m_sections[line.substr(1, line.size() - 2)] : nullptr;
            continue;
        }
        // The first equals sign splits the line, so a text may contain more of them but a name may
        // not.
        const size_t eq = line.find('=');
        if (!section || eq == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, eq));
        const std::string raw = Trim(line.substr(eq + 1));
        if (name.empty()) continue;
        TValue value;
        if (raw.rfind(kIntPrefix, 0) == 0) {
            value.kind = EKind::Int;
            // Skipping the line leaves a value read earlier under the same name in place; a later
            // line that parses replaces it.
            if (!ParseInt(raw.substr(4), value.number)) continue;
        } else if (raw.rfind(kStringPrefix, 0) == 0) {
            value.kind = EKind::String;
            if (!qv::UnescapeText(raw.substr(4), value.bytes)) continue;
        } else if (raw.rfind(kBinaryPrefix, 0) == 0) {
            value.kind = EKind::Binary;
            const std::string hex = raw.substr(4);
            if (hex.size() % 2 != 0) continue;
            bool ok = true;
            for (size_t i = 0; i < hex.size() && ok; i += 2) {
                const int hi = qv::HexDigitValue(hex[i]), lo = qv::HexDigitValue(hex[i + 1]);
                ok = hi >= 0 && lo >= 0;
                // With a bad digit this byte is meaningless, but the whole value is then discarded
                // below.
                value.bytes += static_cast<char>(hi * 16 + lo);
            }
            if (!ok) continue;
        } else {
            continue;
        }
        (*section)[name] = std::move(value);
    }
}

// The pointer leads into the map, so it may be used only while the caller still holds the mutex; a
// later load clears the map and would leave it dangling.
const CSettingsStore::TValue* CSettingsStore::Find(const std::string& section,
                                                   const std::string& name) const {
    const auto s = m_sections.find(section);
    if (s == m_sections.end()) return nullptr;
    const auto v = s->second.find(name);
    return v == s->second.end() ? nullptr : &v->second;
}

int32_t CSettingsStore::GetInt(const std::string& section, const std::string& name, int32_t fallback) const {
    std::lock_guard lock(m_mutex);
    const TValue* v = Find(section, name);
    return v && v->kind == EKind::Int ? v->number : fallback;
}

std::string CSettingsStore::GetString(const std::string& section, const std::string& name,
                                      const std::string& fallback) const {
    std::lock_guard lock(m_mutex);
    const TValue* v = Find(section, name);
    return v && v->kind == EKind::String ? v->bytes : fallback;
}

std::optional<std::vector<uint8_t>> CSettingsStore::GetBinary(const std::string& section,
                                                              const std::string& name) const {
    std::lock_guard lock(m_mutex);
    const TValue* v = Find(section, name);
    if (!v || v->kind != EKind::Binary) return std::nullopt;
    return std::vector<uint8_t>(v->bytes.begin(), v->bytes.end());
}

bool CSettingsStore::Contains(const std::string& section, const std::string& name) const {
    std::lock_guard lock(m_mutex);
    return Find(section, name) != nullptr;
}

bool CSettingsStore::WriteInt(const std::string& section, const std::string& name, int32_t value) {
    return Store(section, name, TValue{EKind::Int, value, {}});
}

bool CSettingsStore::WriteString(const std::string& section, const std::string& name,
                                 const std::string& value) {
    return Store(section, name, TValue{EKind::String, 0, value});
}

bool CSettingsStore::WriteBinary(const std::string& section, const std::string& name,
                                 const std::vector<uint8_t>& value) {
    return Store(section, name, TValue{EKind::Binary, 0, std::string(value.begin(), value.end())});
}

bool CSettingsStore::Store(const std::string& section, const std::string& name, TValue value) {
    std::lock_guard lock(m_mutex);
    // The same value again, with nothing unsaved: the file already holds it.
    const TValue* stored = Find(section, name);
    // The dirty test matters after a failed save: the value is then in memory but not in the file,
    // and writing it again must try the save again.
    if (stored && !m_dirty && !m_path.empty() && stored->kind == value.kind && stored->number == value.number &&
        stored->bytes == value.bytes)
        return true;
    // When the key exists in another letter case, the map keeps its first spelling and only the
    // value changes.
    m_sections[section][name] = std::move(value);
    m_dirty = true;
    // Inside a batch true means only that the value was kept; the file is written when the batch
    // ends.
    return m_batchDepth > 0 ? true : SaveLocked();
}

bool CSettingsStore::Save() {
    std::lock_guard lock(m_mutex);
    return SaveLocked();
}

// Writes every section and value in map order. Comment lines and lines that did not parse were
// never kept in memory, so they are gone from the file after a save.
bool CSettingsStore::SaveLocked() {
    if (m_path.empty()) return false;
    std::ostringstream out;
    static const char* kHex = "0123456789abcdef";
    for (const auto& [sectionName, section] : m_sections) {
        out << '[' << sectionName << "]\n";
        for (const auto& [name, value] : section) {
            out << name << '=';
            switch (value.kind) {
                case EKind::Int:
                    out << kIntPrefix << value.number;
                    break;
                case EKind::String:
                    out << kStringPrefix << EscapeText(value.bytes);
                    break;
                case EKind::Binary:
                    out << kBinaryPrefix;
                    for (unsigned char c : value.bytes) out << kHex[c >> 4] << kHex[c & 15];
                    break;
            }
            out << '\n';
        }
        out << '\n';
    }
    std::error_code ec;
    // The error is not looked at here, since a folder that could not be made shows as a failed
    // write below. Only a successful write clears the dirty flag.
    if (m_path.has_parent_path()) std::filesystem::create_directories(m_path.parent_path(), ec);
    const std::string text = out.str();
    if (!qv::WriteFileAtomically(m_path.string(), text.data(), text.size())) return false;
    m_dirty = false;
    return true;
}

// Batches may nest or overlap: the depth counts them. The store is held by reference and must
// outlive the batch.
CSettingsBatch::CSettingsBatch(CSettingsStore& store) : m_store(store) {
    std::lock_guard lock(m_store.m_mutex);
    ++m_store.m_batchDepth;
}

// Saves only when the depth returns to zero and something changed. A destructor cannot report a
// failed save, but the store stays dirty, so the next write or Save tries again.
CSettingsBatch::~CSettingsBatch() {
    std::lock_guard lock(m_store.m_mutex);
    if (--m_store.m_batchDepth == 0 && m_store.m_dirty) m_store.SaveLocked();
}
