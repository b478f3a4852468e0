/*
 * Keeps a table of instrument templates and moves it between memory, a line-based text form and
 * the big-endian form inside a score. The default constructor fills a table from the user's text
 * file or, failing that, the factory file, through a cache shared by the process. LoadText changes
 * the table row by row and can leave it partly changed when it fails, whereas Read works on a copy
 * and commits at the end. AddUnique and Merge bring templates over from another table and report
 * their new indices, so that references to the old ones can be translated.
 */
#include "score/tables/InstrumentTemplateTable.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "platform/core/CodePage.h"
#include "platform/core/DataFiles.h"
#include "platform/core/Files.h"
#include "platform/core/StringTable.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/tables/InstrumentNames.h"

namespace {

constexpr unsigned kIdsPiano = 24737;
constexpr size_t kMaxLineLength = 1023;
constexpr int kNameChars = int(TInstrumentTemplate::kNameSize) - 1;
constexpr int kAbbreviationChars = int(TInstrumentTemplate::kAbbreviationSize) - 1;
// Smallest stored template: index, two empty strings (without encoding bytes), program,
// transposition, colour.
constexpr int kMinStoredTemplate = 2 + 2 + 2 + 2 + 2 + 4;

// The field is cleared to its end first, so a short text leaves nothing of a longer one behind it.
// Text that does not fit is cut to size - 1 bytes, which keeps a terminator.
void CopyField(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The number at the start of the text as the C library's atoi reads it (0 when there is none).
long LeadingNumber(const std::string& text, size_t from = 0) {
    // A comma can be the last character of a line, and the caller then passes a start equal to the
    // length; that reads as 0.
    if (from >= text.size()) return 0;
    return std::strtol(text.c_str() + from, nullptr, 10);
}

// A last line without a line break is still returned. Files with LF and with CR LF endings give
// the same text.
bool ReadLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
    return true;
}

// A quoted field of the text form: the text before the marker "\0", padded with dots.
std::string QuotedField(const std::string& text, int width) {
    // Text and dots together fill width characters, so the columns line up: with width 6, "Pno" is
    // written as Pno, the two characters \0 and three dots, between quotes.
    const std::string cut = text.substr(0, static_cast<size_t>(width));
    return "\"" + cut + "\\0" + std::string(static_cast<size_t>(width) - cut.size(), '.') + "\"";
}

// Reads the text of a quoted field that opens at quote: up to the last backslash within the next
// width + 2 characters. False when there is none or the text is longer than width. end receives the
// position of the field's closing quote (or the end of the line).
bool ParseQuotedField(const std::string& line, size_t quote, int width, std::string& text, size_t& end) {
    // The window is width + 2 because a text of full length has its backslash at position width,
    // followed by the 0. With width 6, "Violin" has it at 6 and is accepted; a backslash at 7 is
    // refused.
    const size_t start = quote + 1;
    const std::string window = line.substr(std::min(start, line.size()), static_cast<size_t>(width) + 2);
    // Searching from the back lets the text itself contain backslashes.
    const size_t backslash = window.rfind('\\');
    if (backslash == std::string::npos || backslash > static_cast<size_t>(width)) return false;
    text = window.substr(0, backslash);
    // The closing quote is looked for only from the marker on, so a quote inside the text does not
    // end the field.
    end = line.find('"', start + backslash);
    if (end == std::string::npos) end = line.size();
    return true;
}

}  // namespace

std::string TInstrumentTemplate::GetName() const { return FieldText(name, kNameSize); }
std::string TInstrumentTemplate::GetAbbreviation() const {
    return FieldText(abbreviation, kAbbreviationSize);
}
void TInstrumentTemplate::SetName(const std::string& text) { CopyField(name, kNameSize, text); }
void TInstrumentTemplate::SetAbbreviation(const std::string& text) {
    CopyField(abbreviation, kAbbreviationSize, text);
}

namespace {

std::string UserFilePath() { return qv::GetUserDataPath(CInstrumentTemplateTable::kUserFileName); }
std::string FactoryFilePath() { return qv::FindDataFile(CInstrumentTemplateTable::kFactoryFileName); }

// A file's path and bytes as last read (empty when it could not be read).
struct TFileBytes {
    std::string path;
    bool read = false;
    std::vector<uint8_t> bytes;

    // An empty path counts as a file that could not be read and is not passed on to the file
    // system.
    static TFileBytes Of(std::string path) {
        TFileBytes file;
        file.path = std::move(path);
        file.read = !file.path.empty() && qv::ReadWholeFile(file.path, file.bytes);
        return file;
    }
    // Path, read flag and bytes all take part, so the same text under another path, or a file that
    // has vanished, counts as a change.
    bool operator==(const TFileBytes& other) const = default;
    // False when the file could not be read, else LoadText's answer over its bytes.
    bool LoadInto(CInstrumentTemplateTable& table) const {
        if (!read) return false;
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        return table.LoadText(in);
    }
};

}  // namespace

// An unchanged user file that loaded before is enough to reuse the cached table, and the factory
// file is then not even read. If the user's file did not load, the factory file is read and
// compared too, because the cached table may depend on it.
CInstrumentTemplateTable::CInstrumentTemplateTable() {
    // Every new score starts from this table: the files are read each time, but their text is
    // parsed again only when it differs from the last. The factory file counts only when the
    // user's does not load, and is then read over what the user's left.
    struct TDefault {
        std::mutex mutex;
        // Tells a cache that was never filled from one filled while no file could be read; a
        // default TFileBytes would equal an unread file with an empty path.
        bool valid = false;
        bool userLoaded = false;
        TFileBytes user, factory;
        // The empty form is required here: the default constructor would enter this same function
        // again while the static is still being built.
        CInstrumentTemplateTable table{TEmpty{}};
    };
    static TDefault cached;
    TFileBytes user = TFileBytes::Of(UserFilePath());
    // Held to the end of the constructor, so the copy out of the cache is covered as well as the
    // update.
    std::lock_guard<std::mutex> lock(cached.mutex);
    const bool sameUser = cached.valid && cached.user == user;
    if (!sameUser || !cached.userLoaded) {
        TFileBytes factory = TFileBytes::Of(FactoryFilePath());
        if (!sameUser || !(cached.factory == factory)) {
            // Parsing starts from an empty table each time, so rows of an earlier version of the
            // files cannot survive in the cache.
            CInstrumentTemplateTable table{TEmpty{}};
            cached.userLoaded = user.LoadInto(table);
            if (!cached.userLoaded) factory.LoadInto(table);
            cached.table = table;
            cached.user = std::move(user);
            cached.factory = std::move(factory);
            cached.valid = true;
        }
    }
    *this = cached.table;
}

CInstrumentTemplateTable::CInstrumentTemplateTable(TEmpty) {}

bool CInstrumentTemplateTable::LoadUserFile() { return LoadFile(UserFilePath()); }

bool CInstrumentTemplateTable::LoadFactoryFile() { return LoadFile(FactoryFilePath()); }

bool CInstrumentTemplateTable::LoadFile(const std::string& path) { return TFileBytes::Of(path).LoadInto(*this); }

// The first line holds the count and the two name sets; a set that is missing reads as 0. Rows
// overwrite the templates already there, and a false answer after some rows keeps those rows and
// the old name sets. Callers that need all or nothing must load into a separate table.
bool CInstrumentTemplateTable::LoadText(std::istream& in) {
    std::string line;
    if (!ReadLine(in, line)) return false;
    const size_t comma1 = line.find(',');
    const size_t comma2 = comma1 == std::string::npos ? std::string::npos : line.find(',', comma1 + 1);
    const long count = LeadingNumber(line);
    if (count <= 0) return false;
    const long instrumentSet = comma1 == std::string::npos ? 0 : LeadingNumber(line, comma1 + 1);
    const long drumSet = comma2 == std::string::npos ? 0 : LeadingNumber(line, comma2 + 1);

    for (long i = 0; i < count; ++i) {
        // Only a row that needs a new slot can hit the capacity; rows over existing templates are
        // still taken in a full table.
        if (i >= m_count && m_count >= kCapacity) return false;
        if (!ReadLine(in, line)) return false;
        // Rows must be numbered 0, 1, 2 and so on without gaps. The comma test catches a line
        // without any number, which would otherwise pass as row 0.
        if (line.find(',') == std::string::npos || LeadingNumber(line) != i) return false;

        std::string name;
        std::string abbreviation;
        size_t end = 0;
        const size_t nameQuote = line.find('"');
        if (nameQuote == std::string::npos || !ParseQuotedField(line, nameQuote, kNameChars, name, end)) {
            return false;
        }
        // Starting behind the name's closing quote keeps that quote from being taken as the
        // opening of the abbreviation.
        const size_t abbreviationQuote = line.find('"', end + 1);
        if (abbreviationQuote == std::string::npos ||
            !ParseQuotedField(line, abbreviationQuote, kAbbreviationChars, abbreviation, end)) {
            return false;
        }
        // Program, transposition, a number that is skipped, colour.
        long numbers[4] = {};
        // Starts at the abbreviation's closing quote, so commas inside the texts do not count. For
        // ", 40, -2, 0, 255, " the four numbers are 40, -2, 0 and 255; what follows the fourth is
        // not read.
        size_t at = end;
        for (long& number : numbers) {
            at = line.find(',', at);
            if (at == std::string::npos) return false;
            // The increment steps past the comma, which gives both the start of this number and
            // the place to look for the next comma.
            number = LeadingNumber(line, ++at);
        }

        // The slot is added only once the row has parsed completely, so a bad row does not leave a
        // default template behind. An existing slot keeps its index and drum flag, which the text
        // form does not carry.
        if (i >= m_count) {
            ++m_count;
            InitTemplate(static_cast<int>(i));
        }
        TInstrumentTemplate& t = m_templates[static_cast<size_t>(i)];
        t.SetName(name);
        t.SetAbbreviation(abbreviation);
        t.program = static_cast<int16_t>(numbers[0]);
        t.transposition = static_cast<int16_t>(numbers[1]);
        // Through the unsigned cast a colour that was written as a negative number comes back
        // whole: 0xFFFFFFFF is written as -1 and read as 0xFFFFFFFF.
        t.colour = static_cast<uint32_t>(numbers[3]);
    }
    // Surplus templates are dropped only after every row has been read, so a file that breaks off
    // does not shorten the table.
    if (count < m_count) m_count = static_cast<int16_t>(count);
    m_instrumentNameSet = static_cast<int16_t>(instrumentSet);
    m_drumNameSet = static_cast<int16_t>(drumSet);
    return true;
}

// Writes the form LoadText reads: a header such as "2, 0, 7," and then one numbered row per
// template. The drum flag is not part of it.
std::string CInstrumentTemplateTable::ToText() const {
    std::string text;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%d, %d, %d,\r\n", m_count, m_instrumentNameSet, m_drumNameSet);
    text += buffer;
    for (int i = 0; i < m_count; ++i) {
        const TInstrumentTemplate& t = m_templates[static_cast<size_t>(i)];
        std::snprintf(buffer, sizeof(buffer), "        %3d, ", i);
        text += buffer;
        text += QuotedField(t.GetName(), kNameChars) + ", ";
        text += QuotedField(t.GetAbbreviation(), kAbbreviationChars);
        std::snprintf(buffer, sizeof(buffer), ", %3d, %3d, 0, %3d, ", t.program, t.transposition,
                      static_cast<int>(t.colour));
        text += buffer;
        // These closing fields are the same for every row, and LoadText stops before them.
        text += "\"\\000\", \"\\000\", 0,\r\n";
    }
    return text;
}

bool CInstrumentTemplateTable::Save(const std::string& path) const {
    const std::string text = ToText();
    return qv::WriteFileAtomically(path, text.data(), text.size());
}

// The drum name set is not written, and Read accordingly leaves that member alone. The order and
// width of the fields must match Read exactly, since nothing in the data marks where a field
// starts.
void CInstrumentTemplateTable::Write(CEnfWriter& writer) const {
    writer.WriteBigEndian(static_cast<uint16_t>(m_count), 2);
    writer.WriteBigEndian(static_cast<uint16_t>(m_instrumentNameSet), 2);
    for (int i = 0; i < m_count; ++i) {
        const TInstrumentTemplate& t = m_templates[static_cast<size_t>(i)];
        // The index keeps 15 bits and the top bit carries the drum flag: index 3 of a drum
        // template is written as 0x8003.
        const uint32_t indexWord = (static_cast<uint32_t>(t.index) & 0x7FFF) | (t.drum != 0 ? 0x8000 : 0);
        writer.WriteBigEndian(indexWord, 2);
        writer.WriteEncodedBytes(t.name, sizeof(t.name), kEncoding1252);
        writer.WriteEncodedBytes(t.abbreviation, sizeof(t.abbreviation), kEncoding1252);
        // Going through uint16_t keeps the sign extension out of the value handed over: a
        // transposition of -2 would otherwise widen to 32 bits, but is passed as 0xFFFE.
        writer.WriteBigEndian(static_cast<uint16_t>(t.program), 2);
        writer.WriteBigEndian(static_cast<uint16_t>(t.transposition), 2);
        writer.WriteBigEndian(t.colour, 4);
    }
}

void CInstrumentTemplateTable::Read(CEnfReader& reader) {
    const int count = reader.ReadU16();
    const int instrumentSet = static_cast<int16_t>(reader.ReadU16());
    // Tested before the count is used, because a failed read gives no meaningful count.
    if (reader.HasFailed()) return;
    if (count > kCapacity) {
        reader.MarkFailed("more than 256 instrument templates");
        return;
    }
    // Bounds the count by the data before the loop starts. A template takes at least 14 bytes, so
    // 100 bytes left allow 7 templates and a count of 8 is refused.
    if (count > reader.BytesLeft() / kMinStoredTemplate) {
        reader.MarkFailed("the instrument templates are cut off");
        return;
    }
    // Read into a copy so that damaged data leaves the table untouched.
    auto templates = m_templates;
    const bool extraBytes = reader.GetVersion() < kVersionNoProgramExtra;
    for (int i = 0; i < count; ++i) {
        TInstrumentTemplate& t = templates[static_cast<size_t>(i)];
        const uint16_t indexWord = reader.ReadU16();
        t.index = static_cast<int16_t>(indexWord & 0x7FFF);
        t.drum = (indexWord & 0x8000) != 0 ? 1 : 0;
        std::memset(t.name, 0, sizeof(t.name));
        std::memset(t.abbreviation, 0, sizeof(t.abbreviation));
        reader.ReadStringToBuffer(t.name, sizeof(t.name), kEncoding1252);
        reader.ReadStringToBuffer(t.abbreviation, sizeof(t.abbreviation), kEncoding1252);
        // Keeps the field terminated even if the stored string fills the whole buffer.
        t.name[sizeof(t.name) - 1] = 0;
        t.abbreviation[sizeof(t.abbreviation) - 1] = 0;
        t.program = static_cast<int16_t>(reader.ReadU16());
        // Older versions have four more bytes between program and transposition; they must be
        // consumed or the fields after them would shift.
        if (extraBytes) reader.ReadU32();
        t.transposition = static_cast<int16_t>(reader.ReadU16());
        t.colour = reader.ReadU32();
        // Leaving here drops only the copy, so the members still hold the table as it was.
        if (reader.HasFailed()) return;
    }
    // Nothing can fail from here on, so templates, count and name set change together.
    m_templates = templates;
    m_count = static_cast<int16_t>(count);
    m_instrumentNameSet = static_cast<int16_t>(instrumentSet);
}

// Does not check i, so the caller must pass a slot within the capacity; LoadText and AddTemplate
// raise the count first.
int CInstrumentTemplateTable::InitTemplate(int i) {
    TInstrumentTemplate& t = m_templates[static_cast<size_t>(i)];
    t.index = static_cast<int16_t>(i);
    // The abbreviation is set first and the name is taken from it, so both hold the same text even
    // when the string is longer than the abbreviation field.
    t.SetAbbreviation(QvLoadString(kIdsPiano));
    t.SetName(t.GetAbbreviation());
    t.program = 0;
    t.transposition = 0;
    t.drum = 0;
    return i;
}

// Gives the new index, or -1 when the table is full. The new template is the last one, so existing
// indices stay valid.
int CInstrumentTemplateTable::AddTemplate() {
    if (m_count > kCapacity - 1) return -1;
    const int slot = m_count++;
    return InitTemplate(slot);
}

const TInstrumentTemplate* CInstrumentTemplateTable::GetTemplate(int i) const {
    // The limit is the current count and not the capacity, so slots not in use cannot be reached
    // from outside.
    return i >= 0 && i < m_count ? &m_templates[static_cast<size_t>(i)] : nullptr;
}

TInstrumentTemplate* CInstrumentTemplateTable::GetTemplate(int i) {
    return i >= 0 && i < m_count ? &m_templates[static_cast<size_t>(i)] : nullptr;
}

// The index is left out of the comparison, since the same template may stand at another place in
// the other table. The first match counts, and an i outside the other table gives -1.
int CInstrumentTemplateTable::FindEqual(const CInstrumentTemplateTable& other, int i) const {
    const TInstrumentTemplate* wanted = other.GetTemplate(i);
    if (wanted == nullptr) return -1;
    for (int k = 0; k < m_count; ++k) {
        const TInstrumentTemplate& t = m_templates[static_cast<size_t>(k)];
        if (t.GetName() == wanted->GetName() && t.GetAbbreviation() == wanted->GetAbbreviation() &&
            t.program == wanted->program && t.transposition == wanted->transposition &&
            t.colour == wanted->colour && t.drum == wanted->drum) {
            return k;
        }
    }
    return -1;
}

// Looking for an equal template first means that a full table still answers for one it already
// holds. Otherwise -1 means no room or no such source.
int CInstrumentTemplateTable::AddUnique(const CInstrumentTemplateTable& other, int i) {
    const int found = FindEqual(other, i);
    if (found >= 0) return found;
    const TInstrumentTemplate* source = other.GetTemplate(i);
    if (source == nullptr || m_count >= kCapacity) return -1;
    const int slot = m_count++;
    m_templates[static_cast<size_t>(slot)] = *source;
    // The copy brings the index of the other table with it, so it is set to the new slot here.
    m_templates[static_cast<size_t>(slot)].index = static_cast<int16_t>(slot);
    return slot;
}

// map[i] becomes the index in this table of template i of the other, or -1 when it did not fit. If
// this table holds A and the other B, A, B, the map is 1, 0, 1: the second B finds the one just
// added.
void CInstrumentTemplateTable::Merge(const CInstrumentTemplateTable& other, std::vector<int>& map) {
    map.assign(static_cast<size_t>(other.GetCount()), -1);
    for (int i = 0; i < other.GetCount(); ++i) map[static_cast<size_t>(i)] = AddUnique(other, i);
}

// The first exact match counts, with case. Stored names are cut to their field, so a longer name
// finds nothing even if its beginning agrees.
int CInstrumentTemplateTable::FindByName(const std::string& name) const {
    for (int i = 0; i < m_count; ++i) {
        if (m_templates[static_cast<size_t>(i)].GetName() == name) return i;
    }
    return -1;
}

int CInstrumentTemplateTable::FindByNameAndProgram(const std::string& name, int program) const {
    for (int i = 0; i < m_count; ++i) {
        const TInstrumentTemplate& t = m_templates[static_cast<size_t>(i)];
        if (t.program == program && t.GetName() == name) return i;
    }
    return -1;
}

std::string CInstrumentTemplateTable::GetName(int i) const {
    const TInstrumentTemplate* t = GetTemplate(i);
    return t != nullptr ? t->GetName() : std::string();
}

std::string CInstrumentTemplateTable::GetAbbreviation(int i) const {
    const TInstrumentTemplate* t = GetTemplate(i);
    return t != nullptr ? t->GetAbbreviation() : std::string();
}

std::string CInstrumentTemplateTable::GetProgramName(int i) const {
    const TInstrumentTemplate* t = GetTemplate(i);
    // A negative program turns into a very large number, which no name set covers, so the result
    // is a numbered placeholder and not an access outside a list.
    return t != nullptr ? GetInstrumentName(static_cast<unsigned>(t->program), m_instrumentNameSet)
                        : std::string();
}

bool CInstrumentTemplateTable::operator==(const CInstrumentTemplateTable& other) const {
    return m_count == other.m_count && m_instrumentNameSet == other.m_instrumentNameSet &&
           m_drumNameSet == other.m_drumNameSet && m_templates == other.m_templates;
}

// Rows are read over what the table already holds, so a false answer can still mean that some
// templates have changed.
bool LoadUserInstrumentTemplates(CInstrumentTemplateTable& table) {
    return table.LoadFile(qv::GetUserDataPath(CInstrumentTemplateTable::kUserFileName));
}

bool SaveUserInstrumentTemplates(const CInstrumentTemplateTable& table) {
    const std::string path = qv::GetUserDataPath(CInstrumentTemplateTable::kUserFileName);
    // The folder is created before writing because it may not exist yet on a first save. Only the
    // answer of Save reaches the caller.
    qv::CreateFolders(std::filesystem::path(path).parent_path().string());
    return table.Save(path);
}
