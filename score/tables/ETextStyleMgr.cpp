/*
 * Holds text styles in a vector, matches them by value and converts them to the fixed library
 * record and to the score-file block. The constructor sizes the table first, because
 * SetStandardStyles fills entries that must already exist. ImportStyle and MergeFrom rest on
 * TextStylesEqual, so the fields it ignores decide which styles collapse into one. WriteToEnf and
 * ReadFromEnf have to handle the same fields in the same order.
 */
#include "score/tables/ETextStyleMgr.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/core/CodePage.h"
#include "platform/core/StringTable.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

// A negative height asks a LOGFONT for character height instead of cell height. Colours are
// 0x00BBGGRR, so the lyric style's 0xFF0000 is blue.
struct TStandardStyle {
    unsigned nameId;
    int32_t height;
    int32_t weight;
    uint8_t italic;
    uint32_t colour;
};

// Default, Lyric, Title, Composer, Part names.
constexpr TStandardStyle kStandardStyles[CETextStyleMgr::kStandardCount] = {
    {24580, -16, 0, 0, 0},   {24581, -13, 0, 0, 0xFF0000}, {33209, -32, 700, 1, 0},
    {33208, -18, 700, 1, 0}, {33210, -12, 700, 1, 0},
};
constexpr uint8_t kDefaultCharSet = 1;
constexpr const char* kStandardFace = "Times New Roman";

// The name starts at 0, the font at 64, the colour at 124 and the spare value at 128. The
// assertion ties the end to 132, so a changed field size stops the build instead of shifting the
// file layout.
constexpr size_t kNameOffset = 0;
constexpr size_t kFontOffset = tagETextStyle::kNameSize;
constexpr size_t kColourOffset = kFontOffset + TLogFont::kByteSize;
constexpr size_t kSpareOffset = kColourOffset + 4;
static_assert(kSpareOffset + 4 == tagETextStyle::kRecordSize);

// Smallest stored style: empty name and face, the numbers and the flag bytes.
constexpr int kMinStoredStyle = 2 + 20 + 8 + 2 + 8;

// Shifting makes the byte order independent of the machine: 0xFF0000 is stored as 00 00 FF 00.
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

}  // namespace

std::string tagETextStyle::GetName() const { return std::string(name, strnlen(name, kNameSize)); }

void tagETextStyle::SetName(const std::string& text) {
    // Clearing the whole field terminates the new name and removes the tail of a longer old one,
    // which ToBytes would otherwise write out.
    std::memset(name, 0, kNameSize);
    std::memcpy(name, text.data(), std::min(text.size(), kNameSize - 1));
}

std::array<uint8_t, tagETextStyle::kRecordSize> tagETextStyle::ToBytes() const {
    std::array<uint8_t, kRecordSize> b{};
    std::memcpy(&b[kNameOffset], name, kNameSize);
    const auto fontBytes = font.ToBytes();
    std::memcpy(&b[kFontOffset], fontBytes.data(), fontBytes.size());
    PutLe32(&b[kColourOffset], colour);
    PutLe32(&b[kSpareOffset], static_cast<uint32_t>(spare));
    return b;
}

tagETextStyle tagETextStyle::FromBytes(const uint8_t* bytes) {
    tagETextStyle style;
    std::memcpy(style.name, bytes + kNameOffset, kNameSize);
    style.name[kNameSize - 1] = 0;
    style.font.CopyFromBytes(bytes + kFontOffset, TLogFont::kByteSize);
    style.colour = GetLe32(bytes + kColourOffset);
    style.spare = static_cast<int32_t>(GetLe32(bytes + kSpareOffset));
    return style;
}

// Two styles that differ only in weight are equal here, so importing a bold style can answer the
// index of a regular one.
bool TextStylesEqual(const tagETextStyle& a, const tagETextStyle& b) {
    return a.colour == b.colour && a.spare == b.spare && a.font.height == b.font.height &&
           a.font.width == b.font.width && a.font.italic == b.font.italic &&
           a.font.underline == b.font.underline &&
           std::strncmp(a.name, b.name, tagETextStyle::kNameSize) == 0 &&
           std::strncmp(a.font.faceName, b.font.faceName, TLogFont::kFaceSize) == 0;
}

CETextStyleMgr::CETextStyleMgr() {
    SetSize(kStandardCount);
    SetStandardStyles();
}

CETextStyleMgr::~CETextStyleMgr() = default;

void CETextStyleMgr::SetStandardStyles() {
    for (int i = 0; i < kStandardCount; ++i) {
        const TStandardStyle& standard = kStandardStyles[i];
        tagETextStyle& style = ElementAt(i);
        style.SetName(QvLoadString(standard.nameId));
        style.font.height = standard.height;
        style.font.weight = standard.weight;
        style.font.italic = standard.italic;
        style.font.charSet = kDefaultCharSet;
        style.font.SetFaceName(kStandardFace);
        style.colour = standard.colour;
    }
}

void CETextStyleMgr::CheckIndex(int index) const {
    if (index < 0 || index >= GetSize()) throw std::invalid_argument("text style index out of range");
}

void CETextStyleMgr::SetSize(int size) {
    if (size < 0) throw std::invalid_argument("negative text style count");
    m_styles.resize(static_cast<size_t>(size));
}

int CETextStyleMgr::Add(const tagETextStyle& style) {
    m_styles.push_back(style);
    return GetSize() - 1;
}

const tagETextStyle& CETextStyleMgr::GetAt(int index) const {
    CheckIndex(index);
    return m_styles[static_cast<size_t>(index)];
}

tagETextStyle& CETextStyleMgr::ElementAt(int index) {
    CheckIndex(index);
    return m_styles[static_cast<size_t>(index)];
}

void CETextStyleMgr::SetAt(int index, const tagETextStyle& style) { ElementAt(index) = style; }

// Stored indexes are not updated here: after RemoveAt(6) a reference to entry 7 has to become 6.
void CETextStyleMgr::RemoveAt(int index) {
    CheckIndex(index);
    m_styles.erase(m_styles.begin() + index);
}

void CETextStyleMgr::SetAtGrow(int index, const tagETextStyle& style) {
    if (index < 0) throw std::invalid_argument("negative text style index");
    if (index >= GetSize()) SetSize(index + 1);
    m_styles[static_cast<size_t>(index)] = style;
}

int CETextStyleMgr::FindStyle(const tagETextStyle& style) const {
    for (int i = 0; i < GetSize(); ++i) {
        if (TextStylesEqual(m_styles[i], style)) return i;
    }
    return -1;
}

// A text of 64 or more characters matches no terminated entry, even one that SetName made by
// cutting that same text.
int CETextStyleMgr::FindByName(const char* name) const {
    for (int i = 0; i < GetSize(); ++i) {
        if (std::strncmp(m_styles[i].name, name, tagETextStyle::kNameSize) == 0) return i;
    }
    return -1;
}

// Starting past the standard styles keeps one of them from being chosen for its size. Size 12
// looks for height -12, and an italic argument other than 1 asks for an upright style.
int CETextStyleMgr::FindRecognitionStyle(int size, int italic) const {
    for (int i = kStandardCount; i < GetSize(); ++i) {
        const TLogFont& font = m_styles[i].font;
        if (font.height == -size && (font.italic != 0) == (italic == 1)) return i;
    }
    return -1;
}

// Face, weight and colour follow whatever style 0 holds now; an empty table throws from GetAt. No
// existing match is looked for, so a caller that wants no duplicates asks FindRecognitionStyle
// first.
int CETextStyleMgr::AddRecognitionStyle(int size, bool italic) {
    tagETextStyle style = GetAt(0);
    style.font.height = -size;
    style.font.italic = italic ? 1 : 0;
    char name[tagETextStyle::kNameSize];
    std::snprintf(name, sizeof(name), "Recognition %i", size);
    style.SetName(name);
    return Add(style);
}

int CETextStyleMgr::ImportStyle(const CETextStyleMgr& source, int index) {
    const tagETextStyle& style = source.GetAt(index);
    const int found = FindStyle(style);
    return found >= 0 ? found : Add(style);
}

// Entries appended earlier in the loop are searched too, so equal source entries 2 and 6 get the
// same index here. Keys of remap beyond the source's range keep their old values.
void CETextStyleMgr::MergeFrom(const CETextStyleMgr& source, std::map<int, int>& remap) {
    for (int i = 0; i < source.GetSize(); ++i) remap[i] = ImportStyle(source, i);
}

void CETextStyleMgr::WriteToEnf(CEnfWriter& writer) const {
    writer.WriteBigEndian(static_cast<uint32_t>(m_styles.size()), 4);
    for (const tagETextStyle& style : m_styles) {
        writer.WriteEncodedBytes(style.name, strnlen(style.name, tagETextStyle::kNameSize), kEncoding1252);
        const TLogFont& f = style.font;
        // Negative numbers travel as two's complement: -16 goes out as 0xFFFFFFF0, and the cast in
        // ReadFromEnf restores it.
        for (int32_t n : {f.height, f.width, f.escapement, f.orientation, f.weight}) {
            writer.WriteBigEndian(static_cast<uint32_t>(n), 4);
        }
        for (uint8_t b : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision,
                          f.quality, f.pitchAndFamily}) {
            writer.WriteBigEndian(b, 1);
        }
        writer.WriteEncodedBytes(f.faceName, strnlen(f.faceName, TLogFont::kFaceSize), kEncoding1252);
        writer.WriteBigEndian(style.colour, 4);
        writer.WriteBigEndian(static_cast<uint32_t>(style.spare), 4);
    }
}

void CETextStyleMgr::ReadFromEnf(CEnfReader& reader) {
    const uint32_t count = reader.ReadU32();
    if (reader.HasFailed()) return;
    // Checked before the resize, so that a damaged count cannot demand a huge allocation. With 100
    // bytes left, at most 100 / 40 = 2 styles are accepted.
    if (count > static_cast<uint32_t>(reader.BytesLeft() / kMinStoredStyle)) {
        reader.MarkFailed("the text style table promises more styles than it holds");
        return;
    }
    // Read into a copy so that damaged data leaves the table untouched.
    std::vector<tagETextStyle> styles = m_styles;
    styles.resize(count);
    for (tagETextStyle& style : styles) {
        TLogFont& f = style.font;
        // The copy's entries still hold the old table's texts; clearing both fields keeps remnants
        // from staying behind a shorter new text.
        std::memset(style.name, 0, tagETextStyle::kNameSize);
        std::memset(f.faceName, 0, TLogFont::kFaceSize);
        reader.ReadStringToBuffer(style.name, tagETextStyle::kNameSize, kEncoding1252);
        style.name[tagETextStyle::kNameSize - 1] = 0;
        for (int32_t* n : {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight}) {
            *n = static_cast<int32_t>(reader.ReadU32());
        }
        for (uint8_t* b : {&f.italic, &f.underline, &f.strikeOut, &f.charSet, &f.outPrecision,
                           &f.clipPrecision, &f.quality, &f.pitchAndFamily}) {
            *b = reader.ReadU8();
        }
        reader.ReadStringToBuffer(f.faceName, TLogFont::kFaceSize, kEncoding1252);
        f.faceName[TLogFont::kFaceSize - 1] = 0;
        style.colour = reader.ReadU32();
        style.spare = static_cast<int32_t>(reader.ReadU32());
        if (reader.HasFailed()) return;
    }
    // Reached once every promised style was read. A count of 0 leaves an empty table, without the
    // standard styles.
    m_styles = std::move(styles);
}
