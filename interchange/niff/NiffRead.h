#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// A NIFF file loaded whole, its setup section checked and its data section indexed into pages,
// systems and staves with their rectangles in the file's absolute units; the import walks it with
// up to eight cursors. Chunks and tags are pointers into the file image, which never changes once
// loaded. Every chunk and tag handed out lies whole inside the image and inside its list or chunk:
// a size that reaches past its container ends the walk there.
class CNiffRead {
public:
    using TChunk = const uint8_t*;
    using TTag = const uint8_t*;

    // Failure codes of a load, each with its message.
    enum ECode : int {
        kOk = 0,
        kSizeMismatch = -1,
        kNotNiff = -2,
        kNoMemory = -3,
        kBadSetup = -4,
        kBadData = -5,
        kBadVersion = -6,
        kNoGeometry = -7,
    };
    // Cursor targets and results.
    enum : int { kLast = -1, kNext = -2, kPrevious = -3, kReset = -4 };
    static constexpr int kCursorCount = 8;

    struct TRect {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool IsEmpty() const { return right <= left || bottom <= top; }
        bool operator==(const TRect&) const = default;
    };

    CNiffRead() = default;
    virtual ~CNiffRead() = default;
    CNiffRead(const CNiffRead&) = delete;
    CNiffRead& operator=(const CNiffRead&) = delete;

    // Loads, checks and indexes the file; false after the failure's message was shown. A file
    // that cannot be read at all ends false without a message.
    bool OpenFile(const std::string& path);
    // The same from bytes already in memory: the failure code, no message (fuzzing and tests).
    int Load(std::vector<uint8_t> bytes);
    // Shows the message of a negative code, the path in place of "%1": false when it showed one;
    // true for codes >= 0 and for codes without a message (-6, shown by OpenFile, and below -7).
    static bool ReportError(int code, const std::string& path);
    // The version text of the information chunk up to its seventh character.
    std::string GetVersionText() const;

    // Setup section.
    int GetPartCount() const { return int(m_parts.size()); }
    TChunk GetPartChunk(int i) const;
    int GetFontCount() const { return int(m_fonts.size()); }
    TChunk GetFontChunk(int i) const;
    TChunk GetInfoList() const { return m_info; }
    int GetStandardUnits() const { return m_standardUnits; }
    int GetAbsoluteUnits() const { return m_absoluteUnits; }
    bool HasLongStringOffsets() const { return m_longOffsets; }
    bool IsReversedForm() const { return m_reversed; }
    bool IsEarlierProduct() const { return m_earlierProduct; }

    // Chunks and tags.
    static uint32_t GetChunkId(TChunk chunk);
    static int32_t GetChunkSize(TChunk chunk);
    static const uint8_t* GetChunkData(TChunk chunk) { return chunk + 8; }
    // For a LIST, its list type; else 0.
    static uint32_t GetListType(TChunk chunk);
    // The chunk after this one at the same level; null at the end of the image.
    TChunk NextChunk(TChunk chunk) const;
    // The first (child null) or next child of a LIST; null at its end or for a chunk that is no list.
    TChunk NextChild(TChunk list, TChunk child) const;
    // Index of the first length-table entry of the id, with its length; -1 when there is none.
    int FindLengthEntry(uint32_t id, int32_t* length) const;
    int GetChunkKind(TChunk chunk) const;
    // The first (tag null) or next tag of a chunk; null when the chunk has no readable tags or no
    // further tag lies inside it.
    TTag NextTag(TChunk chunk, TTag tag) const;
    TTag FindTag(TChunk chunk, int tagId) const;
    static int GetTagId(TTag tag) { return tag[0]; }
    static int GetTagSize(TTag tag) { return tag[1]; }
    static const uint8_t* GetTagData(TTag tag) { return tag + 2; }
    // The string at that offset of the string table; empty for a negative offset, one past the
    // table, or no table.
    std::string GetString(int32_t offset) const;
    // The fixed part's fields: false (value 0) when the chunk's data is too short.
    static bool ReadByte(TChunk chunk, int offset, int* value);
    static bool ReadSignedByte(TChunk chunk, int offset, int* value);
    static bool ReadShort(TChunk chunk, int offset, int* value);
    static bool ReadLong(TChunk chunk, int offset, int32_t* value);
    // A tag's SHORT at that offset of its data: false (value 0) when the tag is too short or null.
    static bool ReadTagShort(TTag tag, int offset, int* value);

    // Counts; -1 for an index out of range.
    int GetPageCount() const { return int(m_pages.size()); }
    int GetSystemCount(int page) const;
    int GetStaffCount(int page, int system) const;
    int GetStaffLineCount(int page, int system, int staff) const;

    // Cursors (slot 0..7).
    int OpenCursor();
    int CloseCursor(int c);
    int CloneCursor(int c);
    int MovePage(int c, int to);
    int MoveSystem(int c, int to);
    int MoveStaff(int c, int to);
    int GetCursorStaff(int c) const;
    TChunk NextObject(int c, int from);
    TChunk GetCurrentObject(int c) const;
    int GetCursorStaffId(int c) const;
    // The PartID of the cursor's staff; -1 without one.
    int GetCursorPartId(int c) const;
    TTag FindObjectTag(int c, int tagId) const;
    bool GetObjectPlacement(int c, int* x, int* y) const;
    void GetPageSize(int c, int* width, int* height) const;
    TRect GetSystemRect(int c) const;
    // The LIST "syst" of the cursor's system; null without one.
    TChunk GetSystemList(int c) const;
    TRect GetStaffRect(int c) const;

private:
    struct TPage {
        int width = 0, height = 0;
        int firstSystem = 0;
        int systemCount = 0;
        TChunk list = nullptr;
    };
    struct TSystem {
        TRect rect;
        int page = 0;
        int firstStaff = 0;
        int staffCount = 0;
        TChunk list = nullptr;
    };
    struct TStaff {
        TRect rect;
        int system = 0;
        int lines = 5;
        int partId = -1;
        int staffId = -1;
        TChunk list = nullptr;
    };
    struct TCursor {
        bool open = false;
        int page = -1, system = -1, staff = -1;
        TChunk object = nullptr;
    };

    bool Inside(const uint8_t* at, size_t bytes) const;
    // The end of a chunk's data when the chunk lies whole in the image, else null.
    const uint8_t* ChunkEnd(TChunk chunk) const;
    int ReadSetup();
    int CheckVersion() const;
    int ReadUnits();
    int IndexData();
    int ComputeGeometry();
    int EstimateStaves();
    void CorrectPageSizes();
    bool ValidCursor(int c) const { return c >= 0 && c < kCursorCount && m_cursors[size_t(c)].open; }
    // The chosen (or first) page, system and staff of a cursor; -1 when there is none.
    int PageOf(const TCursor& cursor) const;
    int SystemOf(const TCursor& cursor) const;
    int StaffOf(const TCursor& cursor) const;

    std::vector<uint8_t> m_image;
    TChunk m_setup = nullptr;
    TChunk m_nnfo = nullptr;
    TChunk m_lengthTable = nullptr;
    int m_lengthCount = 0;
    // The table's first entry of each chunk id: its index and fixed length.
    std::unordered_map<uint32_t, std::pair<int, int32_t>> m_lengthIndex;
    TChunk m_info = nullptr;
    const uint8_t* m_strings = nullptr;
    int32_t m_stringSize = 0;
    std::vector<TChunk> m_parts;
    std::vector<TChunk> m_fonts;
    int m_standardUnits = 0;
    int m_absoluteUnits = 0;
    bool m_longOffsets = false;
    bool m_reversed = false;
    bool m_earlierProduct = false;
    std::vector<TPage> m_pages;
    std::vector<TSystem> m_systems;
    std::vector<TStaff> m_staves;
    std::array<TCursor, kCursorCount> m_cursors{};
};
