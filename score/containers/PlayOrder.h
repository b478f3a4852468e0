#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CBarlineChunk;
class CPart;
class CSystem;
class CSystemManager;

// What the play order needs of a column's MIDI partner; the MIDI model's column implements it.
class IMidiColumnLength {
public:
    virtual ~IMidiColumnLength() = default;
    // Length of the column in MIDI ticks.
    virtual int32_t GetLength() const = 0;
};

// One played column.
struct TPlayOrderEntry {
    int32_t columnIndex = 0;
    CSystem* column = nullptr;
    // How many entries of the same column come before this one.
    int32_t pass = 0;
};

// A part's columns in playing order, with the time queries of the playback side.
class CPlayOrderList {
public:
    static constexpr size_t kInitialReserve = 100;

    CPlayOrderList() { m_entries.reserve(kInitialReserve); }

    void Clear() { m_entries.clear(); }
    void Reserve(size_t count) { m_entries.reserve(count); }
    void Append(const TPlayOrderEntry& entry) { m_entries.push_back(entry); }

    bool IsEmpty() const { return m_entries.empty(); }
    int32_t GetCount() const { return static_cast<int32_t>(m_entries.size()); }
    const TPlayOrderEntry& GetEntry(int32_t index) const { return m_entries[static_cast<size_t>(index)]; }
    // The list must not be empty.
    const TPlayOrderEntry& GetLastEntry() const { return m_entries.back(); }
    const std::vector<TPlayOrderEntry>& GetEntries() const { return m_entries; }

    // Index of the first entry of the column; -1 when none.
    int32_t FindEntry(const CSystem* column) const;
    // FindEntry, or else the nearest column of the part that has an entry, stepping one column
    // forward (tried first) and one backward at a time in the allowed directions; -1 when none.
    int32_t FindEntryNear(const CSystem* column, bool forward, bool backward) const;
    // The MIDI partner of the entry's column; null outside the list or without one.
    IMidiColumnLength* GetMidiSystem(int32_t index) const;
    // Start tick of entry n: the lengths of entries 0..n-1 added up; 0 for n < 1.
    int64_t GetTimeBefore(int32_t n) const;
    // The entry playing at the tick: 0 before the start, the last one at or past the end, -1 for
    // an empty list.
    int32_t GetEntryAtTime(int64_t tick) const;
    int64_t GetTotalLength() const;

private:
    int64_t LengthOf(int32_t index) const;

    std::vector<TPlayOrderEntry> m_entries;
};

// Unfolds one part's columns into playing order: repeats with their endings and play counts, and
// the navigation marks (D.C., D.S., Segno, Fine, Coda, To Coda). Made for one Build.
class CPlayOrder {
public:
    // Mark kinds of the jump symbols on barlines.
    enum EMark : int32_t {
        kDaCapoAlCoda = 1,
        kDalSegnoAlCoda = 2,
        kDaCapoAlFine = 3,
        kDaCapoAlSegno = 4,
        kFine = 5,
        kSegno = 6,
        kDalSegnoAlFine = 7,
        kCoda = 8,
        kToCoda = 9,
        kDaCapo = 11,
        kDalSegno = 12,
        kMarkKinds = 13
    };
    // Passes of one repeated section beyond this are not played.
    static constexpr int32_t kMaxPasses = 32;
    static constexpr int32_t kStopWalk = 0x7FFFFFFF;

    explicit CPlayOrder(CPart* part) : m_part(part) {}

    void Build(CPlayOrderList& list);

private:
    struct TEndingRecord {
        uint32_t passMask = 0xFFFFFFFFu;
        uint32_t nestedMask = 0;
        int32_t nestedCount = 0;
    };

    CBarlineChunk* StartBar(int32_t column) const;
    CBarlineChunk* EndBar(int32_t column) const;
    bool StartHas(int32_t column, int32_t mark) const;
    bool EndHas(int32_t column, int32_t mark) const;
    void Append(CPlayOrderList& list, int32_t column);

    void PreScan();
    int32_t FindJumpColumn(int32_t mark, bool onStartBarlines) const;
    int32_t FindEndMark(int32_t mark) const;
    bool IsRepeatOpenAtStart() const;
    bool IsCodaJumpAllowed() const;
    void WalkRange(CPlayOrderList& list, int32_t first, int32_t last);
    int32_t WalkRepeat(CPlayOrderList& list, int32_t start, int32_t end);
    // The last column of the repeat that opens at the first column inside an ending: the first
    // right repeat before the ending closes; -1 when the ending closes first or with it.
    int32_t NestedRepeatEnd(int32_t first, int32_t end) const;
    static uint32_t EndingPassMask(const TEndingRecord& record, uint32_t allNested, int32_t passes);

    void DoDaCapoAlSegno(CPlayOrderList& list);
    int32_t DoDaCapoAlCoda(CPlayOrderList& list);
    int32_t DoDalSegnoAlCoda(CPlayOrderList& list);
    void DoDaCapoAlFine(CPlayOrderList& list);
    void DoDalSegnoAlFine(CPlayOrderList& list);
    void DoDalSegno(CPlayOrderList& list);
    void DoToCoda(CPlayOrderList& list);

    CPart* m_part;
    CSystemManager* m_manager = nullptr;
    int32_t m_count = 0;
    std::vector<int32_t> m_entryCounts;
    std::array<uint8_t, kMarkKinds> m_taken{};
    std::array<uint8_t, kMarkKinds> m_done{};
    std::array<uint8_t, kMarkKinds> m_present{};
    bool m_stopAtCoda = false;
    bool m_stopAtFine = false;
    bool m_daCapoReplay = false;
    bool m_jumpsInsideRepeats = false;
};
