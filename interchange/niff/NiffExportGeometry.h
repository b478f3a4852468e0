#pragma once

#include <cstdint>
#include <vector>

class CChunk;
class CLayoutLine;
class CLayoutPage;
class CLayoutStaffEntry;
class CLongChunkData;
class CPart;
class CScore;

// A fraction of a whole note for NIFF durations and slice times; reduced only on request.
struct CFinRational {
    int32_t num = 0;
    int32_t den = 1;

    CFinRational() = default;
    constexpr CFinRational(int32_t n, int32_t d) : num(n), den(d) {}

    CFinRational Times(const CFinRational& other) const;
    void MultiplyBy(const CFinRational& other);
    static CFinRational FromCount(int32_t count, const CFinRational& r);
    static uint32_t Gcd(uint32_t first, uint32_t second);
    // False when nothing changed (the divisor was 1); 0/d becomes 0/1.
    bool Reduce();
    void Invert();
    // Comparisons over the common denominator, the numerators taken as unsigned values (so that
    // a numerator of -1 stands above every real duration).
    bool Equals(int32_t n, int32_t d) const;
    bool IsLessThan(int32_t n, int32_t d) const;
    bool IsGreaterThan(int32_t n, int32_t d) const;
    // Not reduced.
    void Add(int32_t n, int32_t d);
};

struct TFinPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// One symbol of a staff on one line as the export writes it; lengths in 1/9144 inch, x from the
// start of the line's first column, y downward from the staff's top line.
struct CFinSymbolRecord {
    enum EKind : int {
        kChunk,
        kBarline,
        kBeam,          // the beam of the stem that is the chunk
        kTupletStart,   // spanner records: spanner is the tuplet, chunk the stem
        kTupletEnd,
        kSlurStart,     // slur anchors: chunk is the anchor, spanner the slur
        kSlurEnd,
        kHairpinStart,  // hairpin anchors: chunk is the anchor, spanner the hairpin
        kHairpinEnd,
        kTrillStart,    // the same for trills, crescendo words, octave signs and tempo-change words
        kTrillEnd,
        kCrescendoStart,
        kOctaveStart,
        kOctaveEnd,
        kTempoChangeStart,
    };
    const CChunk* chunk = nullptr;
    int kind = kChunk;
    const CLongChunkData* spanner = nullptr;
    int32_t position = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    TFinPoint points[4];
};

// Walks the laid-out score as the export writes it (parts, pages, lines, staff entries) and
// gives the rectangles of lines and staves and the records of one staff of one line.
class CFinLayoutWalker {
public:
    static constexpr int32_t kLayoutUnits = 9144;

    CFinLayoutWalker();
    ~CFinLayoutWalker();
    CFinLayoutWalker(const CFinLayoutWalker&) = delete;
    CFinLayoutWalker& operator=(const CFinLayoutWalker&) = delete;

    void Init(CScore* score);
    bool SelectPart(int index);
    bool SelectPage(int index);
    bool SelectLine(int index);
    bool SelectStaff(int index);
    int GetPageCount() const;
    int GetLineCount() const;
    int GetStaffCount() const;
    CPart* GetPart() const { return m_part; }
    CLayoutPage* GetPage() const { return m_page; }
    CLayoutLine* GetLine() const { return m_line; }
    CLayoutStaffEntry* GetStaffEntry(int index) const;

    int GetPartStaffIndex(int index) const;
    struct TRect {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    // Page size, scaled.
    int32_t GetPageWidth(int32_t units) const;
    int32_t GetPageHeight(int32_t units) const;
    TRect GetStaffRect(int32_t units, int index) const;
    int32_t GetStaffGap(int32_t units, int index) const;
    TRect GetLineRect(int32_t units) const;

    // The records of the current staff entry of the current line, in writing order.
    void CollectLineRecords();
    int GetRecordCount() const { return int(m_records.size()); }
    void SetCurrentRecord(int index) { m_current = index >= 0 && index < GetRecordCount() ? index : -1; }
    int GetNextRecordIndex() const { return m_current + 1 < GetRecordCount() ? m_current + 1 : -1; }
    // The first record after `after` of that kind whose chunk is of class T (any chunk with
    // nullptr test); -1 when none.
    int FindNextRecord(bool (*test)(const CFinSymbolRecord&), int after) const;
    int FindRecord(const CChunk* chunk) const;
    const CFinSymbolRecord* GetRecord(int index) const;
    const CChunk* GetRecordChunk(int index) const;
    int32_t GetRecordPosition(int index, int32_t units) const;
    TRect GetRecordRect(int index, int32_t units) const;
    TFinPoint GetRecordPoint(int index, int k, int32_t units) const;

    // Lengths in 1/9144 inch to the unit count, truncated toward zero.
    static int32_t Scale(int64_t length, int32_t units) { return int32_t(length * units / kLayoutUnits); }
    // The y below the staff's top line of a pitch word on a staff of that space.
    static int32_t PitchY(int32_t finePitch, int32_t staffSpace);

private:
    void AddColumnRecords(const class CMeasure* measure, int32_t x, bool first);
    void AddBarlineRecords(const class CBarlineChunk* barline, int32_t position);
    void AddVerticalEventRecords(const class CVerticalEventChunk* event);
    void AddStemRecords(const class CStemChunk* stem);
    // A chunk at its rectangle, or at x when it has none.
    void AddPlacedRecord(const CChunk* chunk, int32_t x, int kind = CFinSymbolRecord::kChunk,
                         const CLongChunkData* spanner = nullptr);
    bool AddChunkRecord(const CChunk* chunk, int kind = CFinSymbolRecord::kChunk,
                        const CLongChunkData* spanner = nullptr);

    CScore* m_score = nullptr;
    CPart* m_part = nullptr;
    CLayoutPage* m_page = nullptr;
    CLayoutLine* m_line = nullptr;
    CLayoutStaffEntry* m_entry = nullptr;
    // The line last laid out again for its records.
    const CLayoutLine* m_relaidLine = nullptr;
    int m_partIndex = -1;
    int m_pageIndex = -1;
    int m_lineIndex = -1;
    int m_staffIndex = -1;
    std::vector<CFinSymbolRecord> m_records;
    int m_current = -1;
};
