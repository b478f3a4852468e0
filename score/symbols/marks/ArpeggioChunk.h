#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/Chunk.h"

class CMidiSyncObject;
class CNoteChunk;
class CPasteAssociationsMap;
class CVerticalEventChunk;

// The wavy line in front of a chord that spreads it. Its vertical event owns it; a chord over
// several staves has one arpeggio per staff, linked from the top staff down into a chain that is
// drawn, moved and deleted as one. The MIDI partner spreads the onsets of the covered notes.
class CArpeggioChunk : public CChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("arpg");
    static constexpr int32_t kArrowDown = 1;
    static constexpr int32_t kNoTop = 0x7FFFFFFF;
    // Program setting of the spread of a new arpeggio (128ths of the chord's duration).
    static constexpr int32_t kSettingSpread = 1062;
    static constexpr int32_t kDefaultSpread = 50;
    // Reference lists: the vertical event in list 0, the partners above and below in list 2.
    static constexpr int kPartnerRefList = 2;

    CArpeggioChunk(uint32_t id, int32_t arrow);
    ~CArpeggioChunk() override;

    // A new arpeggio on the event through the creation atom; null when the event does not hold it.
    static CArpeggioChunk* InsertArpeggio(CUndoTransaction* transaction, CVerticalEventChunk* event, int32_t arrow);

    int32_t GetArrow() const { return m_arrow; }
    int32_t GetTop() const { return m_top; }
    int32_t GetBottom() const { return m_bottom; }
    uint8_t GetSpread() const { return m_spread; }
    CArpeggioChunk* GetPartnerAbove() { return m_above; }
    const CArpeggioChunk* GetPartnerAbove() const { return m_above; }
    CArpeggioChunk* GetPartnerBelow() { return m_below; }
    const CArpeggioChunk* GetPartnerBelow() const { return m_below; }
    CVerticalEventChunk* GetVerticalEvent() const { return m_event; }
    // The MIDI group that spreads the chord; the arpeggio owns it.
    CMidiSyncObject* GetMidiGroup() const { return m_midiGroup.get(); }
    void SetMidiGroup(std::unique_ptr<CMidiSyncObject> group);

    // Sets the event link only (the event's own attach and detach, and a load).
    void LinkVerticalEvent(CVerticalEventChunk* event) { m_event = event; }
    // The covered pitch words, top and bottom; the MIDI notes follow.
    void SetRange(int32_t top, int32_t bottom);
    bool SetPitchesUndoable(CUndoTransaction* transaction, int32_t top, int32_t bottom);
    // Sets the spread along the whole chain.
    void SetStyle(uint8_t spread);
    bool SetStyleUndoable(CUndoTransaction* transaction, int32_t spread);
    // Set the partner below (above); with linkBack the old partner lets go and the new one links
    // back. Setting the same partner again does nothing.
    void LinkBelow(CArpeggioChunk* arpeggio, bool linkBack);
    void LinkAbove(CArpeggioChunk* arpeggio, bool linkBack);
    bool ConnectUndoable(CUndoTransaction* transaction, CArpeggioChunk* lower);
    // Nothing for an arpeggio that is neither partner.
    bool DisconnectUndoable(CUndoTransaction* transaction, CArpeggioChunk* partner);
    CArpeggioChunk* GetTopOfChain();
    CArpeggioChunk* GetBottomOfChain();
    // The highest (lowest) notehead of the chain's top (bottom) event, or null.
    CNoteChunk* GetHighestNote();
    CNoteChunk* GetLowestNote();
    // Accidental room in front of the chord, in quarters of a notehead width: the event's own plus
    // 2, raised to the partners' in the asked directions.
    int32_t GetChainAccidentalLevel(bool upward, bool downward);
    // Whether every event of the chain in the asked directions may stand at the position.
    bool CanMoveChainTo(int32_t position, bool upward, bool downward);
    void MoveChain(CUndoTransaction* transaction, int32_t position, bool upward, bool downward);
    // A copy on the target event, linked to the copies of its partners pasted before it.
    CArpeggioChunk* PasteOnto(CVerticalEventChunk* target, CUndoTransaction* transaction,
                              CPasteAssociationsMap* pasteMap, uint32_t flags);
    // The hit rectangle left of the chord at x.
    virtual void AddLayoutBox(CHitRectPool* pool, int32_t x, int32_t unit, std::vector<int32_t>& rects,
                              uint32_t flags);

    void SetPreselected() override;
    void ClearPreselected() override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void AfterLoad() override;
    void PrepareRefLists() override;
    void WriteBody(CEnfWriter& writer) override;
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;
    // Drags the top (record value 0) or bottom (value 1) handle.
    void MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) override;
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                             TChunkHitRect* rect) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing belongs to the painter.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;

    // Lets the MIDI partner take the covered notes again.
    void Recompute();

private:
    std::unique_ptr<CMidiSyncObject> m_midiGroup;
    int32_t m_arrow;
    CArpeggioChunk* m_above = nullptr;
    CArpeggioChunk* m_below = nullptr;
    CVerticalEventChunk* m_event = nullptr;
    int32_t m_top = kNoTop;
    int32_t m_bottom = 0;
    uint8_t m_spread = kDefaultSpread;
};
