/*
 * Keeps the arpeggios of one chord as a doubly linked chain and edits them at once or, given a
 * transaction, through undoable atoms. Changes of range and links end in Recompute, which
 * refreshes the MIDI partner. Loading runs in steps: Read stores ids in the reference lists,
 * ResolveLink turns the partner ids into pointers, and AfterLoad drops links that are not mutual.
 * The loops along the chain are bounded by kMaxChain and stop on coming back to their start.
 */
#include "score/symbols/marks/ArpeggioChunk.h"

#include <algorithm>
#include <memory>

#include "edit/ProgramProperties.h"
#include "edit/UndoTransaction.h"
#include "platform/core/Assert.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/StepNames.h"
#include "score/ops/OpArpeggio.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/base/SymbolSettings.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/base/ChunkDrawer.h"

namespace {

constexpr int32_t kArpeggioTool = 16556;
// The spread a deleted arpeggio is given before it goes; undo restores the real one.
constexpr int32_t kDeletedSpread = 32;
// Handle records: their class, and the drag kinds of the top and the bottom handle.
constexpr int32_t kHandleClass = 1;
constexpr int32_t kTopHandle = 0;
constexpr int32_t kBottomHandle = 1;
// A chain is never longer than a part has staves; the walk stops long before this.
constexpr int kMaxChain = 1024;

// A pitch word scaled to a fine pitch word, kept inside 32 bits.
int32_t Fine(int64_t word) {
    // The product is made in 64 bits and then clamped: 60 becomes 15360, while kNoTop times 256
    // lands on INT32_MAX instead of overflowing.
    return static_cast<int32_t>(std::clamp<int64_t>(word * 256, INT32_MIN, INT32_MAX));
}

// Room the event's accidentals take in front of the chord, in quarters of a notehead width.
int32_t AccidentalSpaceOf(const CVerticalEventChunk* event) {
    // An arpeggio that is not attached has no event and so asks for no room.
    return event != nullptr ? event->GetMaxAccidentalSpace() : 0;
}

std::vector<CStemChunk*> StemsOf(CVerticalEventChunk* event) {
    std::vector<CStemChunk*> stems;
    if (event == nullptr) return stems;
    for (int32_t voice = 0; voice < CVerticalEventChunk::kVoices; ++voice) {
        // A voice slot that is empty or holds something other than a stem fails the cast and is
        // skipped.
        if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(voice))) stems.push_back(stem);
    }
    return stems;
}

}  // namespace

CArpeggioChunk::CArpeggioChunk(uint32_t id, int32_t arrow) : CChunk(kTag, id), m_arrow(arrow) {
    // The table default of 50 is only the fallback for the program setting. Read and PasteOnto
    // replace this spread with the stored or copied one.
    m_spread = static_cast<uint8_t>(InternalIntOr(GetProgramProperties(), kSettingSpread, kDefaultSpread));
}

void CArpeggioChunk::SetMidiGroup(std::unique_ptr<CMidiSyncObject> group) { m_midiGroup = std::move(group); }

CArpeggioChunk::~CArpeggioChunk() {
    // The group goes first, while the event and partner links are still set.
    m_midiGroup.reset();
    // The column that owns the arpeggio has let go of it before it dies.
    QV_ASSERT(m_event == nullptr || m_event->GetArpeggio() != this);
    m_event = nullptr;
    // A partner is changed only when it points back here, since linking without linkBack can leave
    // a link one-sided. Its pointer is cleared before its Recompute, so the refresh no longer sees
    // the dying arpeggio.
    if (CArpeggioChunk* above = m_above; above != nullptr && above->m_below == this) {
        above->m_below = nullptr;
        above->Recompute();
    }
    if (CArpeggioChunk* below = m_below; below != nullptr && below->m_above == this) {
        below->m_above = nullptr;
        below->Recompute();
    }
}

CArpeggioChunk* CArpeggioChunk::InsertArpeggio(CUndoTransaction* transaction, CVerticalEventChunk* event,
                                               int32_t arrow) {
    if (transaction == nullptr || event == nullptr) return nullptr;
    transaction->Begin(kStepInsertArpeggio);
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    transaction->Add(std::make_unique<COpArpeggioIns>(event, id, arrow));
    transaction->Commit();
    // The atom makes the arpeggio itself from event, id and arrow, so the result is fetched by the
    // id reserved above.
    return dynamic_cast<CArpeggioChunk*>(event->FindLinkedChunk(id));
}

void CArpeggioChunk::SetRange(int32_t top, int32_t bottom) {
    m_top = top;
    m_bottom = bottom;
    // Both ends are stored before the refresh, so the MIDI side never works from half a change.
    Recompute();
}

// Without a transaction the range is set at once and cannot be undone; SetStyleUndoable does the
// same, while the connect and disconnect calls refuse a null transaction.
bool CArpeggioChunk::SetPitchesUndoable(CUndoTransaction* transaction, int32_t top, int32_t bottom) {
    if (transaction == nullptr) {
        SetRange(top, bottom);
        return true;
    }
    return transaction->Add(std::make_unique<COpArpeggioChangePitches>(this, top, bottom));
}

void CArpeggioChunk::SetStyle(uint8_t spread) {
    // The own spread is stored before the partners are asked, so a partner finds this one equal
    // and does not call back. In a chain A, B, C at 50, SetStyle(32) on B sets B, then A, which
    // refreshes as the top, then C. A partner that already has the value ends the walk on its
    // side.
    m_spread = spread;
    if (m_above != nullptr && m_above->m_spread != spread) m_above->SetStyle(spread);
    if (m_below != nullptr && m_below->m_spread != spread) m_below->SetStyle(spread);
    // The top of the chain lets the MIDI side realise the new spread once.
    if (m_above == nullptr) Recompute();
}

bool CArpeggioChunk::SetStyleUndoable(CUndoTransaction* transaction, int32_t spread) {
    if (transaction == nullptr) {
        SetStyle(static_cast<uint8_t>(spread));
        return true;
    }
    return transaction->Add(std::make_unique<COpArpeggioProperty>(this, static_cast<uint8_t>(spread & 0xFF)));
}

void CArpeggioChunk::LinkBelow(CArpeggioChunk* arpeggio, bool linkBack) {
    // A link to itself would close the chain into a ring, and an unchanged partner needs neither
    // relinking nor a refresh.
    if (arpeggio == m_below || arpeggio == this) return;
    CArpeggioChunk* old = m_below;
    // Set before the old partner is released, so the refreshes below already meet this side's new
    // link.
    m_below = arpeggio;
    // Example: A holds B below it and X holds C. Linking C below A clears B's link up and X's link
    // down, then A and C point at each other. Without linkBack only this side changes, and the
    // caller has to set the other.
    if (linkBack) {
        if (old != nullptr && old->m_above == this) {
            old->m_above = nullptr;
            old->Recompute();
        }
        if (arpeggio != nullptr) {
            // The new partner's former partner lets go of it: links stay symmetric.
            if (arpeggio->m_above != nullptr && arpeggio->m_above != this) {
                arpeggio->m_above->m_below = nullptr;
                arpeggio->m_above->Recompute();
            }
            arpeggio->m_above = this;
            arpeggio->Recompute();
        }
    }
    Recompute();
}

// Mirrors LinkBelow with the directions swapped. The order of steps is the same and matters for
// the same reasons, so a change to one belongs in the other too.
void CArpeggioChunk::LinkAbove(CArpeggioChunk* arpeggio, bool linkBack) {
    if (arpeggio == m_above || arpeggio == this) return;
    CArpeggioChunk* old = m_above;
    m_above = arpeggio;
    if (linkBack) {
        if (old != nullptr && old->m_below == this) {
            old->m_below = nullptr;
            old->Recompute();
        }
        if (arpeggio != nullptr) {
            if (arpeggio->m_below != nullptr && arpeggio->m_below != this) {
                arpeggio->m_below->m_above = nullptr;
                arpeggio->m_below->Recompute();
            }
            arpeggio->m_below = this;
            arpeggio->Recompute();
        }
    }
    Recompute();
}

bool CArpeggioChunk::ConnectUndoable(CUndoTransaction* transaction, CArpeggioChunk* lower) {
    if (transaction == nullptr || lower == nullptr) return false;
    // The atom takes the upper arpeggio first and the lower one second; true joins them, false
    // parts them.
    return transaction->Add(std::make_unique<COpArpeggioConnect>(this, lower, true));
}

bool CArpeggioChunk::DisconnectUndoable(CUndoTransaction* transaction, CArpeggioChunk* partner) {
    if (transaction == nullptr || partner == nullptr) return false;
    if (partner == m_below) return transaction->Add(std::make_unique<COpArpeggioConnect>(this, partner, false));
    // Here the partner is the upper one, so the two arguments trade places.
    if (partner == m_above) return transaction->Add(std::make_unique<COpArpeggioConnect>(partner, this, false));
    return false;
}

CArpeggioChunk* CArpeggioChunk::GetTopOfChain() {
    CArpeggioChunk* top = this;
    // An arpeggio without a partner above is its own top, so the result is never null. The test
    // against this stops a walk before a ring closes: from A in a ring of A and B it ends on B.
    for (int i = 0; i < kMaxChain && top->m_above != nullptr && top->m_above != this; ++i) top = top->m_above;
    return top;
}

CArpeggioChunk* CArpeggioChunk::GetBottomOfChain() {
    CArpeggioChunk* bottom = this;
    for (int i = 0; i < kMaxChain && bottom->m_below != nullptr && bottom->m_below != this; ++i) {
        bottom = bottom->m_below;
    }
    return bottom;
}

CNoteChunk* CArpeggioChunk::GetHighestNote() {
    CNoteChunk* highest = nullptr;
    for (CStemChunk* stem : StemsOf(GetTopOfChain()->m_event)) {
        CNoteChunk* note = stem->GetHighestNote();
        // A stem without notes is passed over. The comparison is strict, so of two equal pitches
        // the one found in the earlier voice stays; GetLowestNote settles ties the same way.
        if (note != nullptr && (highest == nullptr || note->GetPitch() > highest->GetPitch())) highest = note;
    }
    return highest;
}

CNoteChunk* CArpeggioChunk::GetLowestNote() {
    CNoteChunk* lowest = nullptr;
    // If the bottom arpeggio has no event there are no stems to search, and the result is null.
    for (CStemChunk* stem : StemsOf(GetBottomOfChain()->m_event)) {
        CNoteChunk* note = stem->GetLowestNote();
        if (note != nullptr && (lowest == nullptr || note->GetPitch() < lowest->GetPitch())) lowest = note;
    }
    return lowest;
}

int32_t CArpeggioChunk::GetChainAccidentalLevel(bool upward, bool downward) {
    // Example: an own space of 1 gives level 3, and partners with 4 and 2 give 6 and 4. Asked in
    // both directions the result is 6, asked in neither it is 3.
    int32_t level = AccidentalSpaceOf(m_event) + 2;
    int steps = 0;
    for (CArpeggioChunk* a = upward ? m_above : nullptr; a != nullptr && a != this && steps < kMaxChain;
         a = a->m_above, ++steps) {
        level = std::max(level, AccidentalSpaceOf(a->m_event) + 2);
    }
    steps = 0;
    for (CArpeggioChunk* a = downward ? m_below : nullptr; a != nullptr && a != this && steps < kMaxChain;
         a = a->m_below, ++steps) {
        level = std::max(level, AccidentalSpaceOf(a->m_event) + 2);
    }
    return level;
}

bool CArpeggioChunk::CanMoveChainTo(int32_t position, bool upward, bool downward) {
    auto allows = [position](const CArpeggioChunk* a) {
        // An arpeggio without an event puts no limit on the move. Only a yes or no is wanted, so
        // no place is given for a corrected position.
        return a->m_event == nullptr || a->m_event->ClampPosition(position, nullptr);
    };
    // The own event is tested when at most one direction is asked; with both, the answer covers
    // the partners alone.
    if (!(upward && downward) && !allows(this)) return false;
    int steps = 0;
    for (CArpeggioChunk* a = upward ? m_above : nullptr; a != nullptr && a != this && steps < kMaxChain;
         a = a->m_above, ++steps) {
        if (!allows(a)) return false;
    }
    steps = 0;
    for (CArpeggioChunk* a = downward ? m_below : nullptr; a != nullptr && a != this && steps < kMaxChain;
         a = a->m_below, ++steps) {
        if (!allows(a)) return false;
    }
    return true;
}

void CArpeggioChunk::MoveChain(CUndoTransaction* transaction, int32_t position, bool upward, bool downward) {
    auto move = [&](CArpeggioChunk* a) {
        if (a->m_event != nullptr) a->m_event->MoveColumn(transaction, position);
    };
    // This column moves whichever directions are asked. Nothing is checked here, so the caller has
    // to ask CanMoveChainTo first if a refusal matters.
    move(this);
    int steps = 0;
    for (CArpeggioChunk* a = upward ? m_above : nullptr; a != nullptr && a != this && steps < kMaxChain;
         a = a->m_above, ++steps) {
        move(a);
    }
    steps = 0;
    for (CArpeggioChunk* a = downward ? m_below : nullptr; a != nullptr && a != this && steps < kMaxChain;
         a = a->m_below, ++steps) {
        move(a);
    }
}

CArpeggioChunk* CArpeggioChunk::PasteOnto(CVerticalEventChunk* target, CUndoTransaction* transaction,
                                          CPasteAssociationsMap* pasteMap, uint32_t flags) {
    if (target == nullptr || transaction == nullptr) return nullptr;
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    if (!transaction->Add(std::make_unique<COpArpeggioIns>(target, id, m_arrow))) return nullptr;
    auto* copy = dynamic_cast<CArpeggioChunk*>(target->FindLinkedChunk(id));
    if (copy == nullptr) return nullptr;
    // The insertion atom carries only the arrow, so range and spread are brought over separately.
    // This happens while the copy has no partners yet.
    transaction->Add(std::make_unique<COpArpeggioChangePitches>(copy, m_top, m_bottom));
    copy->SetStyleUndoable(transaction, m_spread);
    // Without a map the partners' copies cannot be found, so the copy stays unlinked.
    if (pasteMap == nullptr) return copy;
    // Recording the copy lets a partner pasted later find it, so whichever of two linked arpeggios
    // is pasted second makes the connection. With A above B and A pasted first, A finds no copy of
    // B, then B finds the copy of A and joins the two.
    pasteMap->Record(GetId(), copy);
    if (m_above != nullptr) {
        if (auto* above = dynamic_cast<CArpeggioChunk*>(pasteMap->Find(m_above->GetId()))) {
            transaction->Add(std::make_unique<COpArpeggioConnect>(above, copy, true));
        }
    }
    if (m_below != nullptr) {
        if (auto* below = dynamic_cast<CArpeggioChunk*>(pasteMap->Find(m_below->GetId()))) {
            transaction->Add(std::make_unique<COpArpeggioConnect>(copy, below, true));
        }
    }
    return copy;
}

void CArpeggioChunk::AddLayoutBox(CHitRectPool* pool, int32_t x, int32_t unit, std::vector<int32_t>& rects,
                                  uint32_t flags) {
    if (pool == nullptr) return;
    // Asking both directions gives each arpeggio of the chain the same level, so the boxes of all
    // staves are shifted alike.
    const int32_t level = GetChainAccidentalLevel(true, true);
    // The box is one head wide, and the level moves it left in quarters of a head. With unit 16,
    // level 2 and x 100, head is 18 and shift is 9, so the box runs from 73 to 91.
    const int32_t head = unit * 9 / 8;
    const int32_t shift = head * level / 4;
    const int32_t right = x - shift;
    const int32_t index = pool->Allocate();
    TChunkHitRect* rect = pool->Get(index);
    // The box reaches one pitch word beyond the range at either end. The sums are made in 64 bits
    // because kNoTop plus 1 does not fit in 32.
    rect->Fill(this, x - head - shift, Fine(int64_t(m_top) + 1), right, Fine(int64_t(m_bottom) - 1), right);
    rect->flags = flags;
    rects.push_back(index);
}

void CArpeggioChunk::SetPreselected() {
    // The own state changes before the partners are visited. A partner skips whoever is already
    // preselected, so the call runs out to both ends of the chain and stops there.
    CChunk::SetPreselected();
    for (CArpeggioChunk* partner : {m_above, m_below}) {
        if (partner != nullptr && !partner->IsPreselected()) partner->SetPreselected();
    }
}

void CArpeggioChunk::ClearPreselected() {
    // Cleared first for the same reason: partners that still saw each other preselected would call
    // back and forth without end.
    CChunk::ClearPreselected();
    for (CArpeggioChunk* partner : {m_above, m_below}) {
        if (partner != nullptr && partner->IsPreselected()) partner->ClearPreselected();
    }
}

void CArpeggioChunk::PrepareRefLists() {
    CChunk::PrepareRefLists();
    // Read fills these slots by index, so the lists must have their sizes before it runs. An id of
    // 0 means no link.
    GetRefList(0).assign(1, 0);
    GetRefList(kPartnerRefList).assign(2, 0);
}

void CArpeggioChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    // Only ids are kept here, and the order and widths of the fields must match WriteBody.
    GetRefList(0)[0] = reader.ReadU32();
    GetRefList(kPartnerRefList)[0] = reader.ReadU32();
    GetRefList(kPartnerRefList)[1] = reader.ReadU32();
    m_arrow = reader.ReadU8();
    m_top = static_cast<int32_t>(reader.ReadU32());
    m_bottom = static_cast<int32_t>(reader.ReadU32());
    m_spread = reader.ReadU8();
}

void CArpeggioChunk::ResolveLink(CScoreObject* object) {
    // Id 0 is what WriteBody stores for a missing partner, so an object with that id must not
    // match an empty slot.
    if (object == nullptr || object == this || object->GetId() == 0) return;
    const uint32_t id = object->GetId();
    if (object->GetTag() == kTag) {
        auto* partner = static_cast<CArpeggioChunk*>(object);
        const TRefIds& partners = GetRefList(kPartnerRefList);
        // A link that is already set stays. When both slots name the same id, the arpeggio becomes
        // the partner above only, since the test against m_above keeps it from being taken as the
        // one below too.
        if (partners.size() == 2 && id == partners[0] && m_above == nullptr) m_above = partner;
        if (partners.size() == 2 && id == partners[1] && m_below == nullptr && partner != m_above) m_below = partner;
    }
}

void CArpeggioChunk::AfterLoad() {
    // A damaged file may link partners one way only: such a link is dropped.
    if (m_above != nullptr && m_above->m_below != this) m_above = nullptr;
    // Both tests read the partner's own links, so they give the right answer only after
    // ResolveLink has run for the whole chain.
    if (m_below != nullptr && m_below->m_above != this) m_below = nullptr;
}

void CArpeggioChunk::WriteBody(CEnfWriter& writer) {
    writer.WriteBigEndian(m_event != nullptr ? m_event->GetId() : 0, 4);
    writer.WriteBigEndian(m_above != nullptr ? m_above->GetId() : 0, 4);
    writer.WriteBigEndian(m_below != nullptr ? m_below->GetId() : 0, 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_arrow), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_top), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_bottom), 4);
    writer.WriteBigEndian(m_spread, 1);
}

TDeletion CArpeggioChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) {
        // The partners are remembered and unlinked before they are deleted, so their own Delete
        // finds no way back here and each arpeggio goes once. Only the deletion of this one is
        // returned.
        CArpeggioChunk* above = m_above;
        CArpeggioChunk* below = m_below;
        LinkAbove(nullptr, true);
        LinkBelow(nullptr, true);
        if (above != nullptr) above->Delete(nullptr, flag);
        if (below != nullptr) below->Delete(nullptr, flag);
        // The column owns the arpeggio: taken out, it goes to the caller.
        return m_event != nullptr ? TDeletion(m_event->DetachArpeggio()) : TDeletion();
    }
    transaction->Begin(kStepDeleteArpeggio);
    if (transaction->IsRecording()) {
        // The range is set to the value it already has, so this adds an atom without changing the
        // range; the spread is really changed. Both go on record ahead of the unlinking and the
        // deletion.
        SetPitchesUndoable(transaction, m_top, m_bottom);
        SetStyleUndoable(transaction, kDeletedSpread);
    }
    // The list copies both pointers before the loop starts, so parting from one partner does not
    // disturb the walk. Unlinking has to come before the partner's Delete, or the two would keep
    // deleting each other.
    for (CArpeggioChunk* partner : {m_above, m_below}) {
        if (partner == nullptr) continue;
        DisconnectUndoable(transaction, partner);
        partner->Delete(transaction, flag);
    }
    TDeletion deleted = AddDeletion(transaction, std::make_unique<COpArpeggioDel>(this)).Happened();
    transaction->Commit();
    return deleted;
}

void CArpeggioChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    if (record == nullptr) return;
    // The vertical coordinate has the scale Fine produces, so the shift gives back the pitch word:
    // 15360 becomes 60.
    const int32_t p = y >> 8;
    if (record->kind == kTopHandle) {
        // A handle dragged past the other takes it along, so the ends never cross. With a range of
        // 60 down to 50, dragging the top to 45 gives 45 to 45, and dragging the bottom to 65
        // gives 65 to 65.
        SetPitchesUndoable(transaction, p, std::min(m_bottom, p));
    } else if (record->kind == kBottomHandle) {
        SetPitchesUndoable(transaction, std::max(m_top, p), p);
    }
}

void CArpeggioChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                         TChunkHitRect* rect) {
    if (pool == nullptr || rect == nullptr) return;
    const int32_t x = rect->left + (rect->right - rect->left) / 2;
    auto add = [&](int32_t word, int32_t kind) {
        const int32_t index = pool->Allocate();
        pool->Get(index)->Fill(x, Fine(word), kHandleClass, this, kind);
        records.push_back(index);
    };
    // Only the free ends of the chain get handles: a lone arpeggio has both, one in the middle has
    // none.
    if (m_above == nullptr) add(m_top, kTopHandle);
    if (m_below == nullptr) add(m_bottom, kBottomHandle);
}

bool CArpeggioChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const uint32_t f = contextFlags;
    // Bit 0 of force overrides the context. Flags 0x100 and 0x100000 each admit any tool, 0x40
    // admits the arpeggio tool and tool 0, and 0x10 together with 0x10000 admits tool 0 only.
    return (force & 1) != 0 || ((f & 0x40) != 0 && (tool == kArpeggioTool || tool == 0)) || (f & 0x100) != 0 ||
           (f & 0x100000) != 0 || ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

int32_t CArpeggioChunk::GetCheckedTool() { return kArpeggioTool; }

void CArpeggioChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                          int32_t extra) const {
    drawer.DrawArpeggio(*this, rect, flags, extra != 0);
}

void CArpeggioChunk::Recompute() { RefreshMidiPartner(); }
