#pragma once

#include <array>
#include <cstdint>
#include <vector>

class CChunk;
class CNoteChunk;
class CStaff;
class CVerticalEventChunk;

// Collects the chunks of one kind from a list (normally the selection), keeps those of one staff
// and sorts them into score order, for an editing command that then reads the first and last
// entries and a few extremes. The chunks are not owned.
class CChunkListManager {
public:
    using TList = std::vector<CChunk*>;

    CChunkListManager() = default;
    virtual ~CChunkListManager();
    CChunkListManager(const CChunkListManager&) = delete;
    CChunkListManager& operator=(const CChunkListManager&) = delete;

    // Appends every chunk of the manager's tags, in the given order; answers how many.
    virtual int32_t Collect(const TList& chunks);
    // Keeps the entries whose staff is the staff; entries without a staff are dropped. Answers the
    // number left.
    virtual int32_t KeepStaff(const CStaff* staff);
    // Stable sort by the manager's key.
    virtual void Sort();

    // Null for an empty list.
    CChunk* GetFirst() const;
    CChunk* GetLast() const;
    // Over the rhythmic entries: the largest top y (0 when none) and the smallest bottom y
    // (0x7FFFFFFF when none) that any voice of the entry's vertical event reports.
    int32_t GetMaxTop() const;
    int32_t GetMinBottom() const;
    const TList& GetList() const { return m_list; }

protected:
    using TKey = std::array<int32_t, 3>;
    virtual bool Takes(const CChunk* chunk) const = 0;
    virtual const CStaff* StaffOf(const CChunk* chunk) const = 0;
    virtual TKey KeyOf(const CChunk* chunk) const = 0;
    // The vertical event whose voices give the extremes of an entry.
    virtual const CVerticalEventChunk* EventOf(const CChunk* chunk) const;
    // Column index and position of a vertical event; (-1, -1) for none.
    static TKey EventKey(const CVerticalEventChunk* event);
    static const CStaff* EventStaff(const CVerticalEventChunk* event);

    TList m_list;
};

// Rests, stems and tablature stems.
class CDurationChunkListManager : public CChunkListManager {
protected:
    bool Takes(const CChunk* chunk) const override;
    const CStaff* StaffOf(const CChunk* chunk) const override;
    TKey KeyOf(const CChunk* chunk) const override;
};

// Stems only.
class CStemListManager : public CDurationChunkListManager {
protected:
    bool Takes(const CChunk* chunk) const override;
};

// Noteheads ('note'), ordered by their stem's vertical event, then by pitch word.
class CNoteChunkListManager : public CChunkListManager {
public:
    // Keeps the notes whose stem belongs to the event; answers the number left.
    virtual int32_t KeepVerticalEvent(const CVerticalEventChunk* event);
    // Smallest and largest pitch word; 0x7FFFFFFF and 0 for an empty list.
    void GetPitchRange(int32_t& lowest, int32_t& highest) const;

protected:
    bool Takes(const CChunk* chunk) const override;
    const CStaff* StaffOf(const CChunk* chunk) const override;
    TKey KeyOf(const CChunk* chunk) const override;
    const CVerticalEventChunk* EventOf(const CChunk* chunk) const override;
};

// Vertical events.
class CVeListManager : public CChunkListManager {
public:
    int32_t GetMaxTop() const;
    int32_t GetMinBottom() const;

protected:
    bool Takes(const CChunk* chunk) const override;
    const CStaff* StaffOf(const CChunk* chunk) const override;
    TKey KeyOf(const CChunk* chunk) const override;
    const CVerticalEventChunk* EventOf(const CChunk* chunk) const override;
};
