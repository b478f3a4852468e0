#pragma once

#include <cstdint>
#include <vector>

class CLongChunkData;
class CStemChunk;
class CVerticalEventChunk;

// The stems a spanner covers (slurs, hairpins, crescendo words, ottava lines). Each stem keeps the
// spanner in its own list of that kind, so both sides stay in step.
class CStemMembers {
public:
    // The stem's list that holds this kind of spanner (CStemChunk::ESpannerList).
    explicit CStemMembers(int32_t stemList) : m_stemList(stemList) {}

    const std::vector<CStemChunk*>& Get() const { return m_stems; }
    int32_t Count() const { return static_cast<int32_t>(m_stems.size()); }
    CStemChunk* First() const { return m_stems.empty() ? nullptr : m_stems.front(); }
    CStemChunk* Last() const { return m_stems.empty() ? nullptr : m_stems.back(); }
    // Appends the stem (the stem's own add calls this).
    void Add(CStemChunk* stem);
    void Remove(const CStemChunk* stem);
    // Every member stem forgets the spanner.
    void Clear(CLongChunkData* data);
    // The stems of the voice (all four for -1) in the events, in order.
    void Refresh(CLongChunkData* data, const std::vector<CVerticalEventChunk*>& events, int32_t voice);
    void Mark(bool flag);
    bool StartsAt(const CVerticalEventChunk* event) const;
    bool EndsAt(const CVerticalEventChunk* event) const;

private:
    int32_t m_stemList;
    std::vector<CStemChunk*> m_stems;
};
