/*
 * Loads a NIFF music notation file into one byte buffer, checks its structure and offers cursors
 * that walk its pages, systems, staves and the symbols on each staff. Load runs its steps in a
 * fixed order: the setup section gives the tables that tag lookup depends on, then version and
 * units are checked, the data section is indexed into flat page, system and staff tables, and
 * rectangles are read or estimated from them. Chunks and tags are handed out as plain pointers
 * into m_image, so the buffer has to stay unchanged while they are in use. The static field
 * readers trust the chunk they are given, while ChunkEnd, NextChild and NextTag do the bounds
 * checks that make such pointers valid. Cursors hold indexes into the flat tables plus a current
 * object.
 */
#include "interchange/niff/NiffRead.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>

#include "interchange/niff/NiffFormat.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"

namespace {

using namespace niff;

// Each id serves twice in ReportError: as the key of the string to load and as the id of the
// message box that shows it.
constexpr unsigned kIdsSizeMismatch = 57360;
constexpr unsigned kIdsBadSetup = 57361;
constexpr unsigned kIdsBadData = 57362;
constexpr unsigned kIdsBadVersion = 57363;
constexpr unsigned kIdsNoGeometry = 57364;
constexpr unsigned kIdsNotNiff = 57365;
constexpr unsigned kIdsNoMemory = 57366;

// One byte more than the 12 that CheckHeader reads, so a file that ends right after the form type
// counts as not NIFF.
constexpr size_t kHeaderBytes = 13;
// The 18 characters of the earlier product's software text.
constexpr char kEarlierProduct[] = "KORVANE's PARVELOX";
// Leaves out the terminating zero, which the compared text in the chunk need not have.
constexpr size_t kEarlierProductLength = sizeof(kEarlierProduct) - 1;
// Fixed part of the information chunk: version text, program type, units, clocks.
constexpr int kNnfoLength = 14;
// The version field is at most this long and may fill it without a terminator, so its readers
// limit themselves by this count.
constexpr int kVersionChars = 8;
// Measure-start sums, one per volta-ending number.
constexpr int kEndingSums = 256;

// Multi-byte values are read with the high byte first, whatever the byte order of the machine.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// The cast through uint16_t and int16_t restores the sign: bytes FF FE give -2.
int Get16Signed(const uint8_t* p) { return int16_t(uint16_t(p[0] << 8 | p[1])); }

// The kinds in kind order, from 1.
constexpr uint32_t kKindIds[] = {
    FourCC("pghd"), FourCC("syhd"), FourCC("sthd"), FourCC("barl"), FourCC("clef"), FourCC("time"), FourCC("keys"),
    FourCC("stem"), FourCC("note"), FourCC("tmsl"), FourCC("rest"), FourCC("beam"), FourCC("slur"), FourCC("tie "),
    FourCC("acdl"), FourCC("augd"), FourCC("artc"), FourCC("ornm"), FourCC("rept"), FourCC("dynm"), FourCC("hrpn"),
    FourCC("tmlo"), FourCC("tupl"), FourCC("arpg"), FourCC("fing"), FourCC("glis"), FourCC("gttb"), FourCC("port"),
    FourCC("chrd"), FourCC("figb"), FourCC("pren"), FourCC("pdlo"), FourCC("text"), FourCC("tmpo"), FourCC("altg"),
    FourCC("pdlp"), FourCC("lyrc"), FourCC("octv"), FourCC("gtgr"), FourCC("user"),
};

// The form length of a header: the form size rounded up to even, plus 8; -1 for a negative size.
int64_t FormLength(const uint8_t* header) {
    // The size is read as signed, so a value with the top bit set turns negative and is rejected.
    // The sum below is done in 64 bits because rounding up and adding 8 could overflow 32 bits. A
    // size of 5 gives 6 + 8 = 14, a size of 4 gives 12.
    const int32_t size = int32_t(Get32(header + 4));
    if (size < 0) return -1;
    return (int64_t(size) + 1) / 2 * 2 + 8;
}

// Looks at the first 12 bytes and nothing else. The length test comes first, so an empty buffer is
// refused before any byte is read. Both form types are accepted here; Load tells them apart
// afterwards.
int CheckHeader(const uint8_t* header, size_t available) {
    if (available < kHeaderBytes || Get32(header) != kRifx) return CNiffRead::kNotNiff;
    const uint32_t form = Get32(header + 8);
    if (form != kFormNiff && form != kFormFfin) return CNiffRead::kNotNiff;
    return CNiffRead::kOk;
}

// Replaces the first occurrence of the key and leaves the text as it is when the key is missing.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
    return text;
}

// Case-insensitive comparison of the version field with a version, stopping at the end of the
// shorter text, over at most eight characters.
bool SameVersion(const uint8_t* field, const char* version) {
    // Both texts have to end at the same place to match: against "6a", a field of "6A" and a zero
    // byte matches, while "6ab" fails at the third character. The version's own terminator ends
    // the loop by a match or a mismatch, so nothing is read beyond it.
    for (int i = 0; i < kVersionChars; ++i) {
        const int a = std::tolower(field[i]);
        const int b = std::tolower(static_cast<unsigned char>(version[i]));
        if (a != b) return false;
        if (a == 0) return true;
    }
    return true;
}

}  // namespace

// ---- Loading ----

bool CNiffRead::OpenFile(const std::string& path) {
    // The header is checked before the rest is read, so a large file of another kind is turned
    // away without allocating memory for it. A file that cannot be opened, or whose bytes cannot
    // all be read later, returns false without a message; the other failures report one.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    uint8_t header[kHeaderBytes] = {};
    in.read(reinterpret_cast<char*>(header), kHeaderBytes);
    int code = CheckHeader(header, size_t(in.gcount()));
    if (code != kOk) return ReportError(code, path);
    in.clear();
    in.seekg(0, std::ios::end);
    // The real file size is compared with the length claimed in the header before the buffer is
    // allocated, so a damaged size field cannot ask for more memory than the file has bytes. Extra
    // bytes behind the form are accepted and not read.
    const int64_t fileSize = int64_t(in.tellg());
    const int64_t length = FormLength(header);
    if (length < 0 || fileSize < length) return ReportError(kSizeMismatch, path);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        return ReportError(kNoMemory, path);
    }
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length));
    if (in.gcount() != std::streamsize(length)) return false;
    code = Load(std::move(bytes));
    // Handled apart from ReportError because its text also takes the version found. That text is
    // available, since CheckVersion runs after ReadSetup has stored the information chunk.
    if (code == kBadVersion) {
        std::string text = QvLoadString(kIdsBadVersion);
        text = Replace(Replace(text, "%1", path), "%2", GetVersionText());
        QvMessageBox(kIdsBadVersion, text, qvmb::kIconInformation);
        return false;
    }
    // ReportError shows the message and returns false for the codes it knows, which becomes the
    // result here.
    return code == kOk || ReportError(code, path);
}

// Takes over the bytes and runs the whole analysis, returning the first failing step's code. It
// repeats the header and length checks of OpenFile because it may be given bytes from elsewhere.
int CNiffRead::Load(std::vector<uint8_t> bytes) {
    int code = CheckHeader(bytes.data(), bytes.size());
    if (code != kOk) return code;
    m_reversed = Get32(bytes.data() + 8) == kFormFfin;
    const int64_t length = FormLength(bytes.data());
    if (length < 0 || int64_t(bytes.size()) < length) return kSizeMismatch;
    // Bytes past the form are never read.
    bytes.resize(size_t(length));
    // From here on chunk pointers refer to this buffer. The resize has to come before this point,
    // because reallocating the bytes later would leave the stored pointers dangling.
    m_image = std::move(bytes);
    try {
        // The order matters. ReadSetup builds the length index without which NextTag finds no
        // tags, and checks the information chunk that CheckVersion and ReadUnits read. IndexData
        // starts from the setup chunk and fills the tables that ComputeGeometry completes. The
        // version is checked for one of the two form types and skipped for the other.
        if ((code = ReadSetup()) != kOk) return code;
        if (!m_reversed && (code = CheckVersion()) != kOk) return code;
        if ((code = ReadUnits()) != kOk) return code;
        if ((code = IndexData()) != kOk) return code;
        if ((code = ComputeGeometry()) != kOk) return code;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    // Comes last because it compares page sizes with the system rectangles that ComputeGeometry
    // has just set. It cannot fail, it only adjusts.
    CorrectPageSizes();
    return kOk;
}

// Shows the message for a load code and returns false. A code without a message here, kBadVersion
// among them, returns true and shows nothing, so callers have to deal with such a code themselves.
bool CNiffRead::ReportError(int code, const std::string& path) {
    unsigned id = 0;
    unsigned icon = 0;
    switch (code) {
    case kSizeMismatch: id = kIdsSizeMismatch; break;
    case kNotNiff: id = kIdsNotNiff; break;
    case kNoMemory: id = kIdsNoMemory; icon = qvmb::kIconError; break;
    case kBadSetup: id = kIdsBadSetup; break;
    case kBadData: id = kIdsBadData; break;
    case kNoGeometry: id = kIdsNoGeometry; icon = qvmb::kIconInformation; break;
    default: return true;
    }
    QvMessageBox(id, Replace(QvLoadString(id), "%1", path), qvmb::kOk | icon);
    return false;
}

// Empty until a setup section with an information chunk has been read. At most seven characters
// are returned, so a field without a terminator is cut and not overrun.
std::string CNiffRead::GetVersionText() const {
    if (m_nnfo == nullptr) return {};
    const char* text = reinterpret_cast<const char*>(GetChunkData(m_nnfo));
    return std::string(text, strnlen(text, kVersionChars - 1));
}

int CNiffRead::ReadSetup() {
    // Skips the form header of id, size and form type, 4 bytes each. The setup list has to be the
    // first chunk; ChunkEnd also rejects a form too short to hold one.
    TChunk setup = m_image.data() + 12;
    if (ChunkEnd(setup) == nullptr || GetListType(setup) != kSetup) return kBadSetup;
    m_setup = setup;
    // Children may come in any order and unknown ones are passed over. When an information, length
    // or string chunk occurs twice, the last one counts, while parts and fonts of several lists
    // are collected together.
    for (TChunk child = NextChild(setup, nullptr); child != nullptr; child = NextChild(setup, child)) {
        const uint32_t id = GetChunkId(child);
        const uint32_t type = GetListType(child);
        if (id == kNiffInfo) {
            m_nnfo = child;
        } else if (id == kLengthTable) {
            m_lengthTable = child;
            // An entry takes 8 bytes, a 4-byte chunk id and a 4-byte length. The division drops an
            // incomplete entry at the end: 20 bytes give 2 entries.
            m_lengthCount = GetChunkSize(child) / 8;
        } else if (id == kStringTable) {
            m_strings = GetChunkData(child);
            m_stringSize = GetChunkSize(child);
        } else if (type == kParts || type == kFonts) {
            std::vector<TChunk>& table = type == kParts ? m_parts : m_fonts;
            const uint32_t wanted = type == kParts ? kPart : kFont;
            for (TChunk item = NextChild(child, nullptr); item != nullptr; item = NextChild(child, item)) {
                if (GetChunkId(item) == wanted) table.push_back(item);
            }
        } else if (type == kInfo) {
            m_info = child;
            for (TChunk text = NextChild(child, nullptr); text != nullptr; text = NextChild(child, text)) {
                // The size is tested first, so the comparison stays within the chunk. Text after
                // the compared characters is ignored, which lets any suffix match.
                if (GetChunkId(text) == kSoftware && size_t(GetChunkSize(text)) >= kEarlierProductLength &&
                    std::memcmp(GetChunkData(text), kEarlierProduct, kEarlierProductLength) == 0) {
                    m_earlierProduct = true;
                }
            }
        }
    }
    // The string table, fonts and information list are optional; these parts are not. The minimum
    // size checked here is what lets CheckVersion and ReadUnits read their fields without testing
    // each read.
    if (m_nnfo == nullptr || GetChunkSize(m_nnfo) < kNnfoLength || m_lengthCount <= 0 || m_parts.empty())
        return kBadSetup;
    // Every tag walked looks its chunk's entry up: indexed once, the first entry of an id counting.
    const uint8_t* entries = GetChunkData(m_lengthTable);
    // The index maps a chunk id to its entry number and its fixed length. NextTag uses the length
    // to find where the tags of a chunk begin.
    m_lengthIndex.clear();
    for (int i = 0; i < m_lengthCount; ++i)
        m_lengthIndex.try_emplace(Get32(entries + 8 * i), i, int32_t(Get32(entries + 8 * i + 4)));
    int32_t partLength = 0;
    // The length declared for part chunks tells which of two layouts the file uses. Without an
    // entry for them the flag stays false.
    m_longOffsets = FindLengthEntry(kPart, &partLength) >= 0 && partLength == kPartLengthLong;
    return kOk;
}

int CNiffRead::CheckVersion() const {
    const uint8_t* version = GetChunkData(m_nnfo);
    return SameVersion(version, "6a") || SameVersion(version, "6b") ? kOk : kBadVersion;
}

// Reads the standard unit and the number of absolute units in one of them. A count of zero is
// replaced by a default for the unit: unit 1 becomes 300. Unit 0 has no default, so with a zero
// count it ends in kNoGeometry.
int CNiffRead::ReadUnits() {
    int standard = 0;
    int absolute = 0;
    ReadSignedByte(m_nnfo, 9, &standard);
    ReadShort(m_nnfo, 10, &absolute);
    // This range check also keeps the table index below within bounds; the byte is read as signed,
    // so FF arrives as -1.
    if (standard < kUnitsNone || standard > kUnitsPoints || absolute < 0) return kNoGeometry;
    if (absolute == 0) {
        static constexpr int kDefaults[] = {0, 300, 118, 1};
        absolute = kDefaults[standard];
        if (absolute == 0) return kNoGeometry;
    }
    m_standardUnits = standard;
    m_absoluteUnits = absolute;
    return kOk;
}

// Flattens the nested lists into m_pages, m_systems and m_staves. A page stores its first system
// and a count, a system its first staff and a count, so children of one parent lie next to each
// other. Tables therefore have to be filled in file order.
int CNiffRead::IndexData() {
    // The data list must directly follow the setup list.
    TChunk data = NextChunk(m_setup);
    if (data == nullptr || GetListType(data) != kData) return kBadData;
    // Counting first, so that each table is reserved once.
    size_t pages = 0, systems = 0, staves = 0;
    for (TChunk page = NextChild(data, nullptr); page != nullptr; page = NextChild(data, page)) {
        if (GetListType(page) != kPageList) continue;
        ++pages;
        for (TChunk system = NextChild(page, nullptr); system != nullptr; system = NextChild(page, system)) {
            if (GetListType(system) != kSystemList) continue;
            ++systems;
            for (TChunk staff = NextChild(system, nullptr); staff != nullptr; staff = NextChild(system, staff))
                if (GetListType(staff) == kStaffList) ++staves;
        }
    }
    m_pages.reserve(pages);
    m_systems.reserve(systems);
    m_staves.reserve(staves);
    for (TChunk page = NextChild(data, nullptr); page != nullptr; page = NextChild(data, page)) {
        if (GetListType(page) != kPageList) continue;
        TPage pageEntry;
        pageEntry.list = page;
        // The current table size is the index the next system will get. The same holds for the
        // page and system numbers stored below: an entry is pushed after its children, so during
        // the inner loops the size is still the index of the entry being built.
        pageEntry.firstSystem = int(m_systems.size());
        for (TChunk system = NextChild(page, nullptr); system != nullptr; system = NextChild(page, system)) {
            if (GetListType(system) != kSystemList) continue;
            TSystem systemEntry;
            systemEntry.list = system;
            systemEntry.page = int(m_pages.size());
            systemEntry.firstStaff = int(m_staves.size());
            for (TChunk staff = NextChild(system, nullptr); staff != nullptr; staff = NextChild(system, staff)) {
                if (GetListType(staff) != kStaffList) continue;
                TStaff staffEntry;
                staffEntry.list = staff;
                staffEntry.system = int(m_systems.size());
                // The first child is taken as the staff header without checking its id here;
                // ComputeGeometry rejects the file when it is another chunk. Missing tags leave
                // the defaults of TStaff.
                if (TChunk header = NextChild(staff, nullptr)) {
                    if (TTag lines = FindTag(header, kTagStaffLines); lines != nullptr && GetTagSize(lines) >= 1)
                        staffEntry.lines = GetTagData(lines)[0];
                    if (TTag part = FindTag(header, kTagPartId)) ReadTagShort(part, 0, &staffEntry.partId);
                    if (TTag id = FindTag(header, kTagId)) ReadTagShort(id, 0, &staffEntry.staffId);
                }
                m_staves.push_back(staffEntry);
                ++systemEntry.staffCount;
            }
            // A system's staves and a page's systems are counted in a byte.
            if (systemEntry.staffCount > 255) return kBadData;
            m_systems.push_back(systemEntry);
            ++pageEntry.systemCount;
        }
        if (pageEntry.systemCount > 255) return kBadData;
        m_pages.push_back(pageEntry);
    }
    return kOk;
}

// Sets page sizes and then staff and system rectangles. Page sizes must be known first because
// EstimateStaves distributes the staves over them.
int CNiffRead::ComputeGeometry() {
    for (TPage& page : m_pages) {
        TChunk header = NextChild(page.list, nullptr);
        if (header == nullptr || GetChunkId(header) != kPageHeader) return kBadData;
        TTag width = FindTag(header, kTagWidth);
        TTag height = FindTag(header, kTagHeight);
        if (!ReadTagShort(width, 0, &page.width) || !ReadTagShort(height, 0, &page.height)) return kNoGeometry;
    }
    for (TStaff& staff : m_staves) {
        TChunk header = NextChild(staff.list, nullptr);
        if (header == nullptr || GetChunkId(header) != kStaffHeader) return kBadData;
        int x = 0, y = 0, width = 0, height = 0;
        TTag place = FindTag(header, kTagAbsPlace);
        // ReadTagShort takes a null tag and returns false, so a missing tag and one that is too
        // short end up here alike. One staff without a full placement is enough to switch all
        // staves to estimated rectangles, replacing those already read, and the loop ends because
        // none is left to do.
        if (!ReadTagShort(place, 0, &x) || !ReadTagShort(place, 2, &y) ||
            !ReadTagShort(FindTag(header, kTagWidth), 0, &width) ||
            !ReadTagShort(FindTag(header, kTagHeight), 0, &height)) {
            if (const int code = EstimateStaves(); code != kOk) return code;
            break;
        }
        // The right and bottom edges are inclusive: x 100 with width 50 gives a right edge of 149.
        staff.rect = {x, y, x + width - 1, y + height - 1};
    }
    for (TSystem& system : m_systems) {
        if (system.staffCount == 0) continue;
        const TStaff& first = m_staves[size_t(system.firstStaff)];
        const TStaff& last = m_staves[size_t(system.firstStaff + system.staffCount - 1)];
        // Top and bottom come from the first and last staff, so staves are taken to be stored from
        // top to bottom. Left and right are widened over all staves, which may differ in length.
        system.rect = {first.rect.left, first.rect.top, first.rect.right, last.rect.bottom};
        for (int s = 0; s < system.staffCount; ++s) {
            const TRect& rect = m_staves[size_t(system.firstStaff + s)].rect;
            system.rect.left = std::min(system.rect.left, rect.left);
            system.rect.right = std::max(system.rect.right, rect.right);
        }
    }
    if (m_earlierProduct) {
        // For files of that product every staff is extended to the right edge of its system. This
        // has to follow the loop above, which works out that edge from the staves' own widths.
        for (TStaff& staff : m_staves) staff.rect.right = m_systems[size_t(staff.system)].rect.right;
    }
    return kOk;
}

// Estimates staff rectangles from the measure starts when the file does not give them. A first
// pass over a page measures its staves, then the space left is shared out as equal gaps. It runs
// for all pages, and fails when a page has no systems or its content does not fit.
int CNiffRead::EstimateStaves() {
    struct TEstimate {
        int64_t width = 0;
        int64_t height = 0;
    };
    std::vector<TEstimate> estimates(m_staves.size());
    for (const TPage& page : m_pages) {
        if (page.systemCount == 0) return kBadData;
        int64_t widest = 0, heights = 0;
        const int firstStaff = m_systems[size_t(page.firstSystem)].firstStaff;
        int staffCount = 0;
        // The staves of a page form one unbroken run in m_staves, starting at the first staff of
        // its first system, so the sum of the counts is all the loop needs.
        for (int sy = 0; sy < page.systemCount; ++sy) staffCount += m_systems[size_t(page.firstSystem + sy)].staffCount;
        for (int s = firstStaff; s < firstStaff + staffCount; ++s) {
            TChunk list = m_staves[size_t(s)].list;
            if (NextChild(list, nullptr) == nullptr) return kBadData;
            std::array<int64_t, kEndingSums> sums{};
            int64_t ySum = 0;
            int64_t n = 0;
            for (TChunk chunk = NextChild(list, nullptr); chunk != nullptr; chunk = NextChild(list, chunk)) {
                const uint32_t id = GetChunkId(chunk);
                if (id == kTimeSlice) {
                    int x = 0, y = 0, type = 0;
                    TTag place = FindTag(chunk, kTagAbsPlace);
                    if (!ReadTagShort(place, 0, &x) || !ReadTagShort(place, 2, &y)) return kNoGeometry;
                    ReadByte(chunk, 0, &type);
                    // A slice whose type byte is missing is treated as type 0, because ReadByte
                    // clears the value on failure. The placement was already required above, so a
                    // slice of any type without one fails the file.
                    if (type != kSliceMeasureStart) continue;
                    TTag ending = FindTag(chunk, kTagAlterEnd);
                    if (ending != nullptr && GetTagSize(ending) >= 1) {
                        // Alternative endings are added up separately so that their widths do not
                        // pile up. With starts at 100 and 100 in common, 80 in ending 1 and 60 in
                        // ending 2, the sums are 280 for ending 1, 260 for ending 2 and 200 for
                        // the rest, and the staff is 280 wide. The one-byte ending number always
                        // fits the 256 sums.
                        sums[GetTagData(ending)[0]] += x;
                    } else {
                        for (int64_t& sum : sums) sum += x;
                    }
                    ySum += y;
                    ++n;
                } else if (id == kStem) {
                    if (FindTag(chunk, kTagHeight) == nullptr || FindTag(chunk, kTagLogPlace) == nullptr)
                        return kNoGeometry;
                }
            }
            // Without a measure start there is nothing to measure, and the average below would
            // divide by zero.
            if (n == 0) return kBadData;
            TEstimate& estimate = estimates[size_t(s)];
            estimate.width = std::max<int64_t>(0, *std::max_element(sums.begin(), sums.end()));
            // The height is the mean y of the measure starts, rounded to the nearest unit with
            // halves going up.
            estimate.height = int64_t(std::floor(double(ySum) / double(n) + 0.5));
            widest = std::max(widest, estimate.width);
            heights += estimate.height;
        }
        if (widest > page.width || heights > page.height) return kBadData;
        // The margin is half the width that the widest staff leaves free, and is used at the top
        // and bottom too.
        const int64_t margin = (page.width - widest) / 2;
        // There is one gap between neighbouring staves and a second one between systems:
        // staffCount - 1 plus systemCount - 1. On a 1000 by 1000 page with one system of two
        // staves, each 800 wide and 100 high, the margin is 100 and the single gap 1000 - 200 -
        // 200 = 600. The staves then start at y 100 and 800, and the second ends at 900, on the
        // bottom margin. A page with a single staff has no gap and is refused.
        const int64_t gaps = int64_t(page.systemCount) + staffCount - 2;
        if (gaps <= 0) return kBadData;
        const int64_t gap = int64_t(std::floor(double(page.height - 2 * margin - heights) / double(gaps) + 0.5));
        if (gap <= 0) return kBadData;
        int64_t y = margin;
        for (int sy = 0; sy < page.systemCount; ++sy) {
            const TSystem& system = m_systems[size_t(page.firstSystem + sy)];
            for (int s = system.firstStaff; s < system.firstStaff + system.staffCount; ++s) {
                const TEstimate& estimate = estimates[size_t(s)];
                // Staves are aligned at the right margin: with page width 1000 and margin 100, a
                // staff 700 wide runs from 200 to 900.
                const int64_t left = page.width - estimate.width - margin;
                m_staves[size_t(s)].rect = {int(left), int(y), int(left + estimate.width), int(y + estimate.height)};
                y += estimate.height + gap;
            }
            // Together with the step after the last staff this makes the double gap between
            // systems that the count of gaps allowed for.
            y += gap;
        }
    }
    return kOk;
}

// Repairs pages whose systems do not lie inside the stated size. The usual case is treated as
// exchanged width and height: a page of 800 by 600 whose content reaches down to 700 becomes 600
// by 800. The result is not tested again.
void CNiffRead::CorrectPageSizes() {
    for (TPage& page : m_pages) {
        if (page.systemCount == 0) continue;
        TRect all = m_systems[size_t(page.firstSystem)].rect;
        for (int sy = 1; sy < page.systemCount; ++sy) {
            const TRect& rect = m_systems[size_t(page.firstSystem + sy)].rect;
            all = {std::min(all.left, rect.left), std::min(all.top, rect.top), std::max(all.right, rect.right),
                   std::max(all.bottom, rect.bottom)};
        }
        const bool inside = all.right >= 0 && all.right < page.width - 1 && all.bottom >= 0 && all.bottom < page.height - 1;
        if (inside) continue;
        // Swapping would change nothing on a square page, so its height is extended to leave two
        // staff heights below the content. With the bottom at 650 and a last staff 50 high it
        // becomes 650 + 100 + 1 = 751.
        if (page.width == page.height) {
            const TSystem& last = m_systems[size_t(page.firstSystem + page.systemCount - 1)];
            int staffHeight = 0;
            if (last.staffCount > 0) {
                const TRect& staff = m_staves[size_t(last.firstStaff + last.staffCount - 1)].rect;
                staffHeight = staff.bottom - staff.top + 1;
            }
            page.height = all.bottom + 2 * staffHeight + 1;
        } else {
            std::swap(page.width, page.height);
        }
    }
}

// ---- Chunks and tags ----

bool CNiffRead::Inside(const uint8_t* at, size_t bytes) const {
    const uint8_t* begin = m_image.data();
    const uint8_t* end = begin + m_image.size();
    // Compares the bytes left with the bytes wanted instead of adding to the pointer, so a huge
    // size cannot run past the address range. With at equal to the end, only zero bytes fit.
    return at >= begin && at <= end && size_t(end - at) >= bytes;
}

// The basic check behind all walking: returns the end of the chunk's data when header and data
// both lie in the image, otherwise null. The pad byte after data of odd size is not included, so
// callers that step onward add it. The static getters do no such check and need a chunk that has
// passed it.
const uint8_t* CNiffRead::ChunkEnd(TChunk chunk) const {
    if (chunk == nullptr || !Inside(chunk, 8)) return nullptr;
    const int32_t size = GetChunkSize(chunk);
    if (size < 0 || !Inside(chunk + 8, size_t(size))) return nullptr;
    return chunk + 8 + size;
}

uint32_t CNiffRead::GetChunkId(TChunk chunk) { return Get32(chunk); }

int32_t CNiffRead::GetChunkSize(TChunk chunk) { return int32_t(Get32(chunk + 4)); }

uint32_t CNiffRead::GetListType(TChunk chunk) {
    // Returns 0 for a chunk that is not a list or is too small for a type, so callers can compare
    // the result with a list type without testing the id first.
    return GetChunkId(chunk) == kList && GetChunkSize(chunk) >= 4 ? Get32(chunk + 8) : 0;
}

CNiffRead::TChunk CNiffRead::NextChunk(TChunk chunk) const {
    const uint8_t* end = ChunkEnd(chunk);
    if (end == nullptr) return nullptr;
    // Chunks start at even offsets, so data of odd size is followed by one pad byte. A chunk that
    // does not fit in the image ends the walk.
    const uint8_t* next = end + (GetChunkSize(chunk) & 1);
    return ChunkEnd(next) != nullptr ? next : nullptr;
}

// Passing null gives the first child, otherwise the one after the given child. The result is null
// at the end, for a chunk that is no list, and for a child outside the list. Damaged children thus
// end a loop early and do not raise an error.
CNiffRead::TChunk CNiffRead::NextChild(TChunk list, TChunk child) const {
    const uint8_t* listEnd = ChunkEnd(list);
    if (listEnd == nullptr || GetListType(list) == 0) return nullptr;
    // The children begin after the 8-byte chunk header and the 4-byte list type.
    const uint8_t* next = list + 12;
    if (child != nullptr) {
        const uint8_t* childEnd = ChunkEnd(child);
        if (childEnd == nullptr || child < list + 12 || childEnd > listEnd) return nullptr;
        next = childEnd + (GetChunkSize(child) & 1);
    }
    // A child that begins in the list but would reach past its end is not read.
    if (next >= listEnd || size_t(listEnd - next) < 8) return nullptr;
    const uint8_t* nextEnd = ChunkEnd(next);
    return nextEnd != nullptr && nextEnd <= listEnd ? next : nullptr;
}

// Returns the entry number, or -1 when the id is absent, in which case the length is left
// untouched. The length argument may be null.
int CNiffRead::FindLengthEntry(uint32_t id, int32_t* length) const {
    const auto found = m_lengthIndex.find(id);
    if (found == m_lengthIndex.end()) return -1;
    if (length != nullptr) *length = found->second.second;
    return found->second.first;
}

// The kind is the position in kKindIds plus one, so "stem", the eighth id, is kind 8. Reordering
// that table changes the kinds returned.
int CNiffRead::GetChunkKind(TChunk chunk) const {
    if (chunk == nullptr || !Inside(chunk, 4)) return kKindNone;
    const uint32_t id = GetChunkId(chunk);
    for (size_t k = 0; k < std::size(kKindIds); ++k)
        if (kKindIds[k] == id) return int(k) + 1;
    return kKindNone;
}

// Tags follow the fixed part of a chunk, whose size comes from the file's own length table.
// Passing null gives the first tag. A chunk whose id has no length entry yields no tags, even if
// some are present, because their start is unknown.
CNiffRead::TTag CNiffRead::NextTag(TChunk chunk, TTag tag) const {
    const uint8_t* end = ChunkEnd(chunk);
    if (end == nullptr) return nullptr;
    int32_t fixed = 0;
    if (FindLengthEntry(GetChunkId(chunk), &fixed) < 0 || fixed < 0) return nullptr;
    const uint8_t* next = nullptr;
    if (tag == nullptr) {
        if (fixed > GetChunkSize(chunk)) return nullptr;
        next = chunk + 8 + fixed;
    } else {
        if (tag < chunk + 8 || tag + 2 > end) return nullptr;
        const int size = GetTagSize(tag);
        // A tag is a 2-byte head and its data, padded to an even size: 3 data bytes make a step of
        // 2 + 3 + 1 = 6.
        next = tag + 2 + size + (size & 1);
    }
    if (next >= end || end - next < 2) return nullptr;
    // The tag is returned only if its data ends within the chunk, so users of GetTagData can rely
    // on GetTagSize bytes being there.
    return end - (next + 2) >= GetTagSize(next) ? next : nullptr;
}

CNiffRead::TTag CNiffRead::FindTag(TChunk chunk, int tagId) const {
    for (TTag tag = NextTag(chunk, nullptr); tag != nullptr; tag = NextTag(chunk, tag))
        if (GetTagId(tag) == tagId) return tag;
    return nullptr;
}

std::string CNiffRead::GetString(int32_t offset) const {
    if (m_strings == nullptr || offset < 0 || offset >= m_stringSize) return {};
    const char* text = reinterpret_cast<const char*>(m_strings + offset);
    // The length is limited by the rest of the table, so a last string without a terminator ends
    // with the table.
    return std::string(text, strnlen(text, size_t(m_stringSize - offset)));
}

// Like the readers below, clears the value first and returns false when the field does not fit, so
// a caller may ignore the result and work with 0. Offsets count from the chunk's data. The chunk
// may be null but otherwise has to come from the walking methods, since its size is trusted here.
bool CNiffRead::ReadByte(TChunk chunk, int offset, int* value) {
    *value = 0;
    if (chunk == nullptr || offset < 0 || offset + 1 > GetChunkSize(chunk)) return false;
    *value = GetChunkData(chunk)[offset];
    return true;
}

bool CNiffRead::ReadSignedByte(TChunk chunk, int offset, int* value) {
    if (!ReadByte(chunk, offset, value)) return false;
    *value = int8_t(uint8_t(*value));
    return true;
}

bool CNiffRead::ReadShort(TChunk chunk, int offset, int* value) {
    *value = 0;
    if (chunk == nullptr || offset < 0 || offset + 2 > GetChunkSize(chunk)) return false;
    *value = Get16Signed(GetChunkData(chunk) + offset);
    return true;
}

bool CNiffRead::ReadLong(TChunk chunk, int offset, int32_t* value) {
    *value = 0;
    if (chunk == nullptr || offset < 0 || offset + 4 > GetChunkSize(chunk)) return false;
    *value = int32_t(Get32(GetChunkData(chunk) + offset));
    return true;
}

// Accepts a null tag, which lets callers pass the result of FindTag straight in and treat a
// missing tag like a short one.
bool CNiffRead::ReadTagShort(TTag tag, int offset, int* value) {
    *value = 0;
    if (tag == nullptr || offset < 0 || offset + 2 > GetTagSize(tag)) return false;
    *value = Get16Signed(GetTagData(tag) + offset);
    return true;
}

CNiffRead::TChunk CNiffRead::GetPartChunk(int i) const {
    return i >= 0 && i < GetPartCount() ? m_parts[size_t(i)] : nullptr;
}

CNiffRead::TChunk CNiffRead::GetFontChunk(int i) const {
    return i >= 0 && i < GetFontCount() ? m_fonts[size_t(i)] : nullptr;
}

// ---- Counts ----

int CNiffRead::GetSystemCount(int page) const {
    return page >= 0 && page < GetPageCount() ? m_pages[size_t(page)].systemCount : -1;
}

int CNiffRead::GetStaffCount(int page, int system) const {
    const int systems = GetSystemCount(page);
    // An invalid page gives a count of -1, and then no system index can pass this test, so the
    // page needs no check of its own. GetStaffLineCount relies on the same effect.
    if (system < 0 || system >= systems) return -1;
    return m_systems[size_t(m_pages[size_t(page)].firstSystem + system)].staffCount;
}

int CNiffRead::GetStaffLineCount(int page, int system, int staff) const {
    const int staves = GetStaffCount(page, system);
    if (staff < 0 || staff >= staves) return -1;
    const TSystem& entry = m_systems[size_t(m_pages[size_t(page)].firstSystem + system)];
    return m_staves[size_t(entry.firstStaff + staff)].lines;
}

// ---- Cursors ----

int CNiffRead::OpenCursor() {
    for (int c = 0; c < kCursorCount; ++c) {
        if (m_cursors[size_t(c)].open) continue;
        m_cursors[size_t(c)] = TCursor{true};
        return c;
    }
    return -3;
}

int CNiffRead::CloseCursor(int c) {
    if (!ValidCursor(c)) return -2;
    m_cursors[size_t(c)] = TCursor{};
    return 0;
}

int CNiffRead::CloneCursor(int c) {
    if (!ValidCursor(c)) return -2;
    const int copy = OpenCursor();
    // The whole position is copied, the current object included, so the copy goes on from the same
    // symbol and then moves independently.
    if (copy >= 0) m_cursors[size_t(copy)] = m_cursors[size_t(c)];
    return copy;
}

namespace {

// The index a move goes to, from the current one (-1: none) and the count; -1 when there is none.
int MoveTarget(int current, int to, int count) {
    switch (to) {
    case CNiffRead::kLast: return count - 1;
    // With no current position, the previous entry is the last one and the next is the first. From
    // index 0 the previous gives -1, and from the last the next gives the count; the callers turn
    // both into "none".
    case CNiffRead::kPrevious: return current < 0 ? count - 1 : current - 1;
    case CNiffRead::kNext: return current < 0 ? 0 : current + 1;
    default: return to;
    }
}

}  // namespace

// This and the two methods below resolve a cursor that has not been placed to the first page,
// system or staff, without changing it. They return -1 when that level is empty.
int CNiffRead::PageOf(const TCursor& cursor) const {
    if (cursor.page >= 0) return cursor.page;
    return GetPageCount() > 0 ? 0 : -1;
}

int CNiffRead::SystemOf(const TCursor& cursor) const {
    const int page = PageOf(cursor);
    if (page < 0) return -1;
    if (cursor.page == page && cursor.system >= 0) return cursor.system;
    return GetSystemCount(page) > 0 ? 0 : -1;
}

int CNiffRead::StaffOf(const TCursor& cursor) const {
    const int page = PageOf(cursor);
    const int system = SystemOf(cursor);
    if (system < 0) return -1;
    if (cursor.page == page && cursor.system == system && cursor.staff >= 0) return cursor.staff;
    return GetStaffCount(page, system) > 0 ? 0 : -1;
}

// Returns the new index, -2 for an invalid cursor, -4 for an index at or beyond the count, and -1
// after a reset or when there is no page to go to. A move that fails leaves the cursor where it
// was, so a loop over kNext ends on the last page. MoveSystem and MoveStaff follow the same
// scheme.
int CNiffRead::MovePage(int c, int to) {
    if (!ValidCursor(c)) return -2;
    TCursor& cursor = m_cursors[size_t(c)];
    const int count = GetPageCount();
    if (to >= count) return -4;
    // Moving to the page already current keeps system, staff and object; a move to another page
    // clears them.
    if (to >= 0 && to == cursor.page) return to;
    if (to == kReset) {
        cursor = TCursor{true};
        return -1;
    }
    const int target = MoveTarget(cursor.page, to, count);
    if (target < 0 || target >= count) return -1;
    cursor = TCursor{true, target};
    return target;
}

int CNiffRead::MoveSystem(int c, int to) {
    if (!ValidCursor(c)) return -2;
    TCursor& cursor = m_cursors[size_t(c)];
    const int page = PageOf(cursor);
    const int count = page >= 0 ? GetSystemCount(page) : 0;
    const int current = cursor.page == page ? cursor.system : -1;
    if (to >= count) return -4;
    if (to >= 0 && to == current) return to;
    if (to == kReset) {
        // Resetting this level clears the levels below it too, but keeps the page.
        cursor.system = cursor.staff = -1;
        cursor.object = nullptr;
        return -1;
    }
    const int target = MoveTarget(current, to, count);
    if (target < 0 || target >= count) return -1;
    // Stores the resolved page as well, so a cursor with a system has a page, and likewise one
    // with a staff has both. The getters below index the tables relying on this.
    cursor = TCursor{true, page, target};
    return target;
}

int CNiffRead::MoveStaff(int c, int to) {
    if (!ValidCursor(c)) return -2;
    TCursor& cursor = m_cursors[size_t(c)];
    const int page = PageOf(cursor);
    const int system = SystemOf(cursor);
    const int count = system >= 0 ? GetStaffCount(page, system) : 0;
    const int current = cursor.page == page && cursor.system == system ? cursor.staff : -1;
    if (to >= count) return -4;
    if (to >= 0 && to == current) return to;
    if (to == kReset) {
        cursor.staff = -1;
        cursor.object = nullptr;
        return -1;
    }
    const int target = MoveTarget(current, to, count);
    if (target < 0 || target >= count) return -1;
    cursor = TCursor{true, page, system, target};
    return target;
}

int CNiffRead::GetCursorStaff(int c) const {
    if (!ValidCursor(c)) return -2;
    return m_cursors[size_t(c)].staff;
}

// Steps through the chunks of a staff. A start value of 0 goes to the first chunk after the staff
// header; other values go on from the current object, or to the header when there is none. After
// the last chunk the object is null, so a further call begins again at the header.
CNiffRead::TChunk CNiffRead::NextObject(int c, int from) {
    if (!ValidCursor(c)) return nullptr;
    TCursor& cursor = m_cursors[size_t(c)];
    if (from == kReset) {
        cursor.object = nullptr;
        return nullptr;
    }
    const int page = PageOf(cursor);
    const int system = SystemOf(cursor);
    const int staff = StaffOf(cursor);
    if (staff < 0) return nullptr;
    // A cursor not yet on a staff is placed on the first one available, which makes the staff
    // getters valid after the call. Assigning a new cursor also drops the old object.
    if (cursor.page != page || cursor.system != system || cursor.staff != staff) {
        cursor = TCursor{true, page, system, staff};
    }
    const TSystem& entry = m_systems[size_t(m_pages[size_t(page)].firstSystem + system)];
    TChunk list = m_staves[size_t(entry.firstStaff + staff)].list;
    TChunk header = NextChild(list, nullptr);
    if (from == 0) {
        cursor.object = header != nullptr ? NextChild(list, header) : nullptr;
    } else {
        cursor.object = cursor.object == nullptr ? header : NextChild(list, cursor.object);
    }
    return cursor.object;
}

CNiffRead::TChunk CNiffRead::GetCurrentObject(int c) const {
    return ValidCursor(c) ? m_cursors[size_t(c)].object : nullptr;
}

// Unlike NextObject, this does not fall back to the first staff: a cursor without a staff gives 0,
// which a staff may also have as its id. GetCursorPartId gives -1 in that case.
int CNiffRead::GetCursorStaffId(int c) const {
    if (!ValidCursor(c)) return 0;
    const TCursor& cursor = m_cursors[size_t(c)];
    if (cursor.staff < 0) return 0;
    const TSystem& system = m_systems[size_t(m_pages[size_t(cursor.page)].firstSystem + cursor.system)];
    return int16_t(m_staves[size_t(system.firstStaff + cursor.staff)].staffId);
}

int CNiffRead::GetCursorPartId(int c) const {
    if (!ValidCursor(c)) return -1;
    const TCursor& cursor = m_cursors[size_t(c)];
    if (cursor.staff < 0) return -1;
    const TSystem& system = m_systems[size_t(m_pages[size_t(cursor.page)].firstSystem + cursor.system)];
    return m_staves[size_t(system.firstStaff + cursor.staff)].partId;
}

CNiffRead::TTag CNiffRead::FindObjectTag(int c, int tagId) const {
    TChunk object = GetCurrentObject(c);
    return object != nullptr ? FindTag(object, tagId) : nullptr;
}

// Both coordinates come from the tag or both are 0, so a half-read placement is not passed on.
bool CNiffRead::GetObjectPlacement(int c, int* x, int* y) const {
    TTag place = FindObjectTag(c, kTagAbsPlace);
    if (ReadTagShort(place, 0, x) && ReadTagShort(place, 2, y)) return true;
    *x = *y = 0;
    return false;
}

// Gives the size after CorrectPageSizes, which may differ from the one in the page header. It is 0
// by 0 for a cursor without a page.
void CNiffRead::GetPageSize(int c, int* width, int* height) const {
    *width = *height = 0;
    if (!ValidCursor(c) || m_cursors[size_t(c)].page < 0) return;
    const TPage& page = m_pages[size_t(m_cursors[size_t(c)].page)];
    *width = page.width;
    *height = page.height;
}

CNiffRead::TRect CNiffRead::GetSystemRect(int c) const {
    if (!ValidCursor(c) || m_cursors[size_t(c)].system < 0) return {};
    const TCursor& cursor = m_cursors[size_t(c)];
    return m_systems[size_t(m_pages[size_t(cursor.page)].firstSystem + cursor.system)].rect;
}

CNiffRead::TChunk CNiffRead::GetSystemList(int c) const {
    if (!ValidCursor(c) || m_cursors[size_t(c)].system < 0) return nullptr;
    const TCursor& cursor = m_cursors[size_t(c)];
    return m_systems[size_t(m_pages[size_t(cursor.page)].firstSystem + cursor.system)].list;
}

CNiffRead::TRect CNiffRead::GetStaffRect(int c) const {
    if (!ValidCursor(c) || m_cursors[size_t(c)].staff < 0) return {};
    const TCursor& cursor = m_cursors[size_t(c)];
    const TSystem& system = m_systems[size_t(m_pages[size_t(cursor.page)].firstSystem + cursor.system)];
    return m_staves[size_t(system.firstStaff + cursor.staff)].rect;
}
