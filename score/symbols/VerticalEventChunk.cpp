/*
 * Holds the notes and rests that share one moment of a measure, one per voice slot, plus an
 * optional arpeggio, and owns them all. On loading, Read stores their ids in a reference list,
 * ResolveLink turns each offered object into a pointer when both records agree, and DropAfterLoad
 * removes a column left without voices. On saving, the column's record comes first and its
 * children follow, with one selection test deciding both the ids and the child records.
 */
#include "score/symbols/VerticalEventChunk.h"

#include <algorithm>

#include "score/symbols/ArpeggioChunk.h"
#include "score/symbols/DurationChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/stream/ObjectList.h"

namespace {

// Reference list of the voice ids (entries 0..3) and the arpeggio id (entry 4).
constexpr int kVoiceRefList = 2;
// Must stay equal to kVoices: PrepareRefLists makes kVoices + 1 entries, and WriteFields puts the
// arpeggio id right after the voices.
constexpr int kArpeggioEntry = 4;

bool IsVoiceTag(uint32_t tag) {
    return tag == enf::Tag("rest") || tag == enf::Tag("stem") || tag == enf::Tag("tstm");
}

}  // namespace

CVerticalEventChunk::CVerticalEventChunk(uint32_t id) : CMeasureChunk(enf::Tag("vert"), id) {}

// Each pointer is cleared before its object is deleted, so a child that calls back while it dies,
// for instance into DetachVoice, no longer finds itself in the column.
CVerticalEventChunk::~CVerticalEventChunk() {
    if (CArpeggioChunk* arpeggio = m_arpeggio) {
        m_arpeggio = nullptr;
        arpeggio->LinkVerticalEvent(nullptr);
        delete arpeggio;
    }
    for (CDurationChunk*& voice : m_voices) {
        CDurationChunk* chunk = voice;
        voice = nullptr;
        delete chunk;
    }
}

uint32_t CVerticalEventChunk::GetArpeggioId() const { return m_arpeggio != nullptr ? m_arpeggio->GetId() : 0; }

void CVerticalEventChunk::Draw(CScorePainter* painter, TChunkHitRect* rect, uint32_t flags, int32_t extra) {}

int32_t CVerticalEventChunk::GetCheckedTool() { return 0; }

void CVerticalEventChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                        std::vector<int32_t>& rects, uint32_t flags) {}

bool CVerticalEventChunk::IsPresent() const { return IsOccupied(); }

int32_t CVerticalEventChunk::GetTime() const { return m_time; }

CChunk* CVerticalEventChunk::FindLinkedChunk(uint32_t id) {
    for (CDurationChunk* voice : m_voices) {
        if (voice && voice->GetId() == id) return voice;
    }
    if (m_arpeggio != nullptr && m_arpeggio->GetId() == id) return m_arpeggio;
    return nullptr;
}

bool CVerticalEventChunk::AttachVoice(CDurationChunk* chunk, int32_t& slot) {
    if (!chunk) return false;
    // A chunk that does not yet name this column is sent through its own AttachVerticalEvent; slot
    // is neither passed on nor updated on that path.
    if (chunk->GetVerticalEvent() != this) return chunk->AttachVerticalEvent(this);
    // A slot of -1 asks for the first free voice, and the choice goes back to the caller through
    // the reference. In a full column it stays -1, and the range check below refuses it.
    if (slot == -1) slot = FirstFreeVoice();
    if (slot < 0 || slot >= kVoices || m_voices[slot]) return false;
    m_voices[slot] = chunk;
    chunk->SetVoice(slot);
    return true;
}

// Puts the chunk in slot i and moves the occupant of i to slot j. With the chunk in slot 2 and
// another in slot 0, PlaceInVoice(chunk, 0, 2) swaps them. With i equal to j the slot must be
// empty, since an occupant would have nowhere to go.
bool CVerticalEventChunk::PlaceInVoice(CDurationChunk* chunk, int32_t i, int32_t j) {
    if (!chunk || i < 0 || i >= kVoices || j < 0 || j >= kVoices) return false;
    CDurationChunk* former = m_voices[i];
    if (former == chunk) return true;
    // Slot j must be free for the former occupant: the chunk's own slot, or an empty one.
    if (i == j ? former != nullptr : (m_voices[j] != nullptr && m_voices[j] != chunk)) return false;
    // The chunk leaves its old slot first so that it is not listed twice. Slot j is then written
    // before slot i, because with i equal to j the reverse order would overwrite the chunk with
    // null.
    DetachVoice(chunk);
    m_voices[j] = former;
    m_voices[i] = chunk;
    if (former) former->SetVoice(j);
    chunk->SetVoice(i);
    return true;
}

// Only empties the slot: the chunk is not deleted and keeps its voice number, so the caller now
// has to look after it.
void CVerticalEventChunk::DetachVoice(CDurationChunk* chunk) {
    for (CDurationChunk*& voice : m_voices) {
        if (voice == chunk) voice = nullptr;
    }
}

CDurationChunk* CVerticalEventChunk::GetVoiceSlot(int32_t voice) const {
    return voice >= 0 && voice < kVoices ? m_voices[voice] : nullptr;
}

int32_t CVerticalEventChunk::FirstFreeVoice() const {
    for (int32_t i = 0; i < kVoices; ++i) {
        if (!m_voices[i]) return i;
    }
    return -1;
}

bool CVerticalEventChunk::IsOccupied() const {
    for (CDurationChunk* voice : m_voices) {
        if (voice) return true;
    }
    return false;
}

void CVerticalEventChunk::PrepareRefLists() {
    CMeasureChunk::PrepareRefLists();
    GetRefList(kVoiceRefList).assign(kVoices + 1, 0);
}

void CVerticalEventChunk::Read(CEnfReader& reader) {
    CMeasureChunk::Read(reader);
    m_grace = reader.ReadU8() != 0 ? 1 : 0;
    std::vector<uint32_t>& ids = GetRefList(kVoiceRefList);
    // The list's size decides how many ids are read, kVoices + 1, so PrepareRefLists must have run
    // before this loop.
    for (uint32_t& id : ids) id = reader.ReadU32();
    // The verse count and the syllables after it are not kept.
    reader.ReadU8();
}

void CVerticalEventChunk::ResolveLink(CScoreObject* object) {
    if (!object) return;
    // ClaimOwnership comes last in the condition below, so an arpeggio that fails the id checks is
    // left unclaimed for another column.
    if (object->GetTag() == CArpeggioChunk::kTag) {
        auto* arpeggio = static_cast<CArpeggioChunk*>(object);
        // Both records must agree, and the first claim wins.
        if (m_arpeggio == nullptr && object->GetId() != 0 && object->GetId() == GetRefList(kVoiceRefList)[kArpeggioEntry] &&
            arpeggio->GetMeasureRefId() == GetId() && arpeggio->ClaimOwnership()) {
            m_arpeggio = arpeggio;
            arpeggio->LinkVerticalEvent(this);
        }
        return;
    }
    if (!IsVoiceTag(object->GetTag())) {
        CMeasureChunk::ResolveLink(object);
        return;
    }
    auto* chunk = dynamic_cast<CDurationChunk*>(object);
    // Both records must agree: the chunk's own record names this column as its vertical event.
    if (!chunk || object->GetId() == 0 || chunk->GetMeasureRefId() != GetId()) return;
    const std::vector<uint32_t>& ids = GetRefList(kVoiceRefList);
    for (int32_t i = 0; i < kVoices; ++i) {
        // A slot that is already filled is passed over, so a second object with the same id cannot
        // replace the first.
        if (ids[i] != object->GetId() || m_voices[i]) continue;
        // A damaged file may name one chunk twice: only the first slot takes it.
        if (!chunk->ClaimOwnership()) return;
        m_voices[i] = chunk;
        // The slot in the column's record decides: a chunk that loaded with another voice number
        // is changed to match.
        if (chunk->GetVoice() != i) chunk->SetVoice(i);
        return;
    }
}

bool CVerticalEventChunk::DropAfterLoad(TObjectList* removed) {
    // IsOccupied looks at the voices alone, so an arpeggio does not keep a column alive. A column
    // without a measure is left as it is.
    if (IsOccupied() || !m_measure) return false;
    RemoveFromMeasure(m_measure, true, nullptr);
    return true;
}

// Children enter the list before their column, the reverse of the order in which WriteRecord
// writes them.
void CVerticalEventChunk::CollectInto(TObjectList& list) {
    for (CDurationChunk* voice : m_voices) {
        if (voice) voice->CollectInto(list);
    }
    if (m_arpeggio != nullptr) m_arpeggio->CollectInto(list);
    CMeasureChunk::CollectInto(list);
}

// WriteFields and WriteChildren both ask this, so an id stored in the column's record is matched
// by a child record after it.
bool CVerticalEventChunk::WritesVoice(const CDurationChunk* voice, bool selectedOnly) const {
    return voice && (!selectedOnly || voice->IsSelected());
}

// Replaces the base version because WriteBody cannot be told selectedOnly: through it a partial
// save would name voices whose records are not written.
void CVerticalEventChunk::WriteRecord(CEnfWriter& writer, bool selectedOnly) {
    writer.BeginRecord(GetTag(), GetId());
    WriteFields(writer, selectedOnly);
    writer.EndRecord();
    WriteChildren(writer, selectedOnly);
}

void CVerticalEventChunk::WriteBody(CEnfWriter& writer) { WriteFields(writer, false); }

// After the base body come 1 byte for grace, four voice ids of 4 bytes, the arpeggio id and 1
// verse byte: 1 + 16 + 4 + 1 = 22 bytes. An empty or skipped voice is written as 0 rather than
// left out, because the position of an id is its slot number on loading.
void CVerticalEventChunk::WriteFields(CEnfWriter& writer, bool selectedOnly) {
    CMeasureChunk::WriteBody(writer);
    writer.WriteBigEndian(m_grace != 0 ? 1 : 0, 1);
    for (const CDurationChunk* voice : m_voices) {
        writer.WriteBigEndian(WritesVoice(voice, selectedOnly) ? voice->GetId() : 0, 4);
    }
    writer.WriteBigEndian(WritesArpeggio(selectedOnly) ? m_arpeggio->GetId() : 0, 4);
    writer.WriteBigEndian(0, 1);  // verses
}

void CVerticalEventChunk::WriteChildren(CEnfWriter& writer, bool selectedOnly) {
    for (CDurationChunk* voice : m_voices) {
        if (WritesVoice(voice, selectedOnly)) voice->WriteRecord(writer, selectedOnly);
    }
    if (WritesArpeggio(selectedOnly)) m_arpeggio->WriteRecord(writer, selectedOnly);
}

bool CVerticalEventChunk::WritesArpeggio(bool selectedOnly) const {
    return m_arpeggio != nullptr && (!selectedOnly || m_arpeggio->IsSelected());
}

bool CVerticalEventChunk::HasPreselectedVoice() const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [](const CDurationChunk* voice) { return voice && voice->IsPreselected(); });
}

int32_t CVerticalEventChunk::GetSourceLeft() const {
    // A column without voices returns this maximum, so it cannot win when a caller takes the
    // smallest left edge.
    int32_t left = 0x7FFFFFFF;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) left = std::min(left, voice->GetSourceLeft());
    }
    return left;
}

int32_t CVerticalEventChunk::GetSourceRight() const {
    // The search starts at 0, so an empty column, or one whose right edges are all negative,
    // returns 0.
    int32_t right = 0;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) right = std::max(right, voice->GetSourceRight());
    }
    return right;
}

void CVerticalEventChunk::ArrangeVoices(CUndoTransaction* transaction, bool withSpanners) {}

void CVerticalEventChunk::PrepareAfterRecognition(CUndoTransaction* transaction) {}

bool CVerticalEventChunk::IsMergeExcluded() const { return false; }

bool CVerticalEventChunk::CanMergeWith(const CVerticalEventChunk* other) const { return false; }

void CVerticalEventChunk::MoveEndAnchors(CUndoTransaction* transaction, int32_t position, bool acrossMeasures,
                                         bool all) {}

void CVerticalEventChunk::MoveStartAnchors(CUndoTransaction* transaction, int32_t position,
                                           bool acrossMeasures, bool all) {}

void CVerticalEventChunk::Restack() {}

void CVerticalEventChunk::MovePreselectedVoicesTo(CUndoTransaction* transaction,
                                                  CVerticalEventChunk* target) {}

void CVerticalEventChunk::SpreadPreselectedVoices(CUndoTransaction* transaction) {}
