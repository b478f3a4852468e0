#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/LogFont.h"

class CEnfReader;
class CEnfWriter;

// One named text style. Its 132-byte record (name, LOGFONT, colour, spare value; integers
// little-endian) is also the record of the style library file.
struct tagETextStyle {
    static constexpr size_t kNameSize = 64;
    static constexpr size_t kRecordSize = 132;

    char name[kNameSize] = {};
    TLogFont font;
    uint32_t colour = 0;  // 0x00BBGGRR
    int32_t spare = 0;    // carried along, never set by the program

    std::string GetName() const;
    // Keeps at most 63 characters.
    void SetName(const std::string& text);

    std::array<uint8_t, kRecordSize> ToBytes() const;
    // Reads a whole record; the name and the face name stay terminated.
    static tagETextStyle FromBytes(const uint8_t* bytes);
};

// The equality every search and merge uses: colour, spare value, height, width, italic, underline,
// name and face name; weight, strike-out, character set and the other font fields do not count.
bool TextStylesEqual(const tagETextStyle& a, const tagETextStyle& b);

// A score's ordered table of text styles. Texts refer to a style by its index, and indexes 0 to 4
// are the standard styles. An index outside the table throws std::invalid_argument.
class CETextStyleMgr {
public:
    static constexpr int kStandardCount = 5;
    static constexpr int kDefault = 0;
    static constexpr int kLyric = 1;
    static constexpr int kTitle = 2;
    static constexpr int kComposer = 3;
    static constexpr int kPartNames = 4;

    // The five standard styles.
    CETextStyleMgr();
    virtual ~CETextStyleMgr();
    CETextStyleMgr(const CETextStyleMgr&) = default;
    CETextStyleMgr& operator=(const CETextStyleMgr&) = default;

    // Writes the standard names, sizes, weights, italics, colours, character set and face into
    // entries 0 to 4; other fields and later entries stay. The table must hold five entries.
    void SetStandardStyles();

    int GetSize() const { return static_cast<int>(m_styles.size()); }
    // New entries are zero-filled.
    void SetSize(int size);
    int Add(const tagETextStyle& style);
    const tagETextStyle& GetAt(int index) const;
    tagETextStyle& ElementAt(int index);
    const tagETextStyle& operator[](int index) const { return GetAt(index); }
    tagETextStyle& operator[](int index) { return ElementAt(index); }
    void SetAt(int index, const tagETextStyle& style);
    // Grows the table (zero-filled) when the index lies past its end.
    void SetAtGrow(int index, const tagETextStyle& style);
    void RemoveAll() { m_styles.clear(); }
    // Later entries move down by one.
    void RemoveAt(int index);

    // Index of the first equal entry, or -1.
    int FindStyle(const tagETextStyle& style) const;
    // Index of the first entry with exactly this name, or -1.
    int FindByName(const char* name) const;
    // First entry from index 5 on with height -size and the italic state of the flag; -1 when none.
    int FindRecognitionStyle(int size, int italic) const;
    // Appends a copy of style 0 with height -size, the italic flag and the name "Recognition <size>".
    int AddRecognitionStyle(int size, bool italic);
    // The index of an entry equal to the source's entry, appending a copy when there is none.
    int ImportStyle(const CETextStyleMgr& source, int index);
    // Imports every source entry in order; remap receives source index -> index here.
    void MergeFrom(const CETextStyleMgr& source, std::map<int, int>& remap);

    // The score-file block: count, then each style's fields.
    void WriteToEnf(CEnfWriter& writer) const;
    // Reads the block. A block that is cut off or promises more styles than the data holds marks
    // the reader as failed and leaves the table as it was.
    void ReadFromEnf(CEnfReader& reader);

protected:
    void CheckIndex(int index) const;

    std::vector<tagETextStyle> m_styles;
};
