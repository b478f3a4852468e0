#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/locate/LocEmitter.h"

class CLocContext;
class CSymbolMask;

// A located item: page-wide stave index, rectangle (left, top, right, bottom) and kind value.
struct TLocMgrData {
    virtual ~TLocMgrData() = default;
    int32_t stave = 0;
    int32_t rect[4] = {};
    int32_t value = 0;
};

struct TLocKeySignData : TLocMgrData {
    static constexpr int kMax = 8;
    int32_t flats = 0;
    int32_t count = 0;
    int32_t accidentals[kMax][4] = {};
};

struct TLocTimeSignData : TLocMgrData {
    static constexpr int kMax = 100;
    int32_t numerator = 0;
    int32_t denominator = 0;
    int32_t glyphCount = 0;
    int32_t glyphs[kMax][4] = {};
    // Stored and united into the bounding rectangle unless 100 are held.
    void AddRect(const int32_t r[4]);
};

struct TLocRestData : TLocMgrData {
    int32_t fermata[4] = {};  // empty until the rest is emitted
};

struct TLocGuitarChordData : TLocMgrData {
    std::vector<uint8_t> diagram;
};

struct TLocLongPedalData : TLocMgrData {
    std::vector<int32_t> steps;
};

// Collects the located symbols of one kind for the page until the passes have reconciled them,
// paints them into the symbol mask and writes them into the score. Items are owned.
class CLocMgr {
public:
    virtual ~CLocMgr() = default;

    // -1 when item i comes first: lower stave, or the same stave and a greater left edge.
    virtual int Compare(int i, int j) const;
    virtual void Swap(int i, int j);
    virtual int GetCount() const { return int(m_items.size()); }
    virtual void EmitItem(int i, ILocEmitter& emitter, int c);
    virtual void RemoveAll() { m_items.clear(); }
    virtual void Sort() { SortItems(); }
    // The base sort, then every item in order, the cursor set once per stave.
    virtual void EmitAll(ILocEmitter& emitter, int c);
    virtual void MarkInMask(CSymbolMask& mask);

    void AddItem(int32_t stave, const int32_t rect[4], int32_t value);
    void AppendItem(int32_t stave, const int32_t rect[4], int32_t value) { AddItem(stave, rect, value); }
    // Only when the rectangle meets no existing item's rectangle (touching edges do not count).
    void AddItemUnlessOverlapping(int32_t stave, const int32_t rect[4], int32_t value);
    // Throw CLocExc_BadNum (i) out of range.
    TLocMgrData& GetItem(int i) const;
    std::unique_ptr<TLocMgrData> RemoveItem(int i);
    // Selection sort by Compare; on ties the earliest stays first.
    void SortItems();
    // Where EmitAll logs an item's CLocExc (the item is then skipped).
    void SetLog(CLocContext* log) { m_log = log; }

protected:
    CLocContext* m_log = nullptr;
    void Append(std::unique_ptr<TLocMgrData> item) { m_items.push_back(std::move(item)); }
    template <typename T>
    T& ItemAs(int i) const {
        return static_cast<T&>(GetItem(i));
    }
    std::vector<std::unique_ptr<TLocMgrData>> m_items;
};

// Naturals of key changes: never sorted or emitted, only painted.
class CLocMgrTrash : public CLocMgr {
public:
    void Sort() override {}
    void AddRect(int32_t stave, const int32_t rect[4]) { AddItem(stave, rect, 0); }
};

class CLocMgrGuitar : public CLocMgr {
public:
    void Sort() override {}
    // The stored rectangle is 3 pixels wider and higher.
    void AddGuitarItem(int32_t stave, const int32_t rect[4]);
};

class CLocMgrGuitarChord : public CLocMgr {
public:
    void AddChord(int32_t stave, const int32_t rect[4], const std::vector<uint8_t>& diagram);
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
};

class CLocMgrClef : public CLocMgr {
public:
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
    // A start-of-stave treble clef is painted a sixth of its height taller at both ends.
    void MarkInMask(CSymbolMask& mask) override;
};

class CLocMgrKeySign : public CLocMgr {
public:
    // At most 8 accidental rectangles (four 16-bit values each); the bounding rectangle is their
    // union.
    void AddKeySignature(int32_t stave, int32_t flats, int32_t count, const int16_t (*rects)[4]);
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
    void MarkInMask(CSymbolMask& mask) override;
};

class CLocMgrTimeSign : public CLocMgr {
public:
    // A nonzero flag, or an empty manager, starts an item; otherwise the rectangle joins the last
    // item when its numbers agree, and is dropped when they do not.
    void AddTimeSignature(int32_t starts, int32_t stave, const int32_t rect[4], int32_t numerator, int32_t denominator);
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
    void MarkInMask(CSymbolMask& mask) override;
};

class CLocMgrRest : public CLocMgr {
public:
    explicit CLocMgrRest(CLocContext* context) : m_context(context) {}
    // Not when an item of the same kind overlaps it.
    void AddRest(int32_t stave, const int32_t rect[4], int32_t kind);
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
    // Both arc ends inside some item's fermata rectangle grown by half its size.
    bool IsArcInFermata(const int32_t start[2], const int32_t end[2]) const;

private:
    CLocContext* m_context;
};

// The fermata value of a rest from the fermata search's code: bit 4 above, bit 8 below. The item's
// fermata rectangle takes the one found alone; 0 when there is none, -1 above only, else +1.
int32_t ApplyFermataCode(int32_t code, const int32_t above[4], const int32_t below[4], int32_t fermata[4]);

class CLocMgrBarline : public CLocMgr {
public:
    // Kept by stave, then left edge; before the items of the same stave and left edge.
    void AddBarline(int32_t stave, const int32_t rect[4]);
};

class CLocMgrJumps : public CLocMgr {
public:
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
};

class CLocMgrMultiMeasureRests : public CLocMgr {
public:
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
};

class CLocMgrGraceNotes : public CLocMgr {
public:
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
};

class CLocMgrMeasureRepeat : public CLocMgr {
public:
    void Sort() override {}
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
};

class CLocMgrLongPedal : public CLocMgr {
public:
    void AddLongPedal(int32_t stave, const int32_t rect[4], const std::vector<int32_t>& steps);
    void EmitItem(int i, ILocEmitter& emitter, int c) override;
};
