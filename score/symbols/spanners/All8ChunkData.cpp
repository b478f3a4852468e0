/*
 * Manages an ottava line's kind, voice, height and the stems it covers. The stems are not written
 * to the file: RefreshMembers derives them from the events between the two anchors and the line's
 * voice, so they have to be refreshed when either changes. Edits and deletion run through the
 * caller's transaction.
 */
#include "score/symbols/spanners/All8ChunkData.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/All8Chunk.h"

// Any kind other than kBassa gets the alta height, even though drawing treats any kind other than
// kAlta as 8vb.
CAll8ChunkData::CAll8ChunkData(uint32_t id, int32_t kind)
    : CLongChunkData(kTag, id),
      m_kind(kind),
      m_baseHeight(kind == kBassa ? kBassaHeight : kAltaHeight),
      m_members(CStemChunk::kOttavaList) {}

// Clear needs a pointer to this line, so the members are released here while the object still
// exists.
CAll8ChunkData::~CAll8ChunkData() { m_members.Clear(this); }

std::unique_ptr<CLongChunk> CAll8ChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CAll8Chunk>(id, this);
}

CAll8ChunkData* CAll8ChunkData::CreateOttava(CUndoTransaction* transaction, CMeasure* startMeasure,
                                             int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                             int32_t kind) {
    return static_cast<CAll8ChunkData*>(
        CreateWithAnchors(transaction, kTag, kind, startMeasure, startPosition, endMeasure, endPosition));
}

void CAll8ChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    m_kind = reader.ReadU16();
    // The signed cast turns the stored byte 0xFF back into -1.
    int32_t voice = static_cast<int8_t>(reader.ReadU8());
    m_baseHeight = static_cast<int32_t>(reader.ReadU32());
    if (voice < -1 || voice > 3) {
        Fail(reader, "(ottava line) has the impossible voice " + std::to_string(voice));
        // The bad voice is replaced by -1, so m_voice ends up within -1 to 3 after a read.
        voice = -1;
    }
    m_voice = voice;
}

void CAll8ChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind), 2);
    // A voice of -1 goes out as the byte 0xFF, which Read reverses.
    writer.WriteBigEndian(static_cast<uint8_t>(m_voice), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_baseHeight), 4);
}

TDeletion CAll8ChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, m_kind == kAlta ? kStepDeleteOttavaAlta : kStepDeleteOttavaBassa);
    if (SpannerAtoms::Records(transaction)) {
        // Voice, hidden state and height are reset through the transaction before the data is
        // taken, while the line is still in place.
        ChangeVoice(transaction, -1);
        SetHidden(transaction, false);
        ChangeBasePosition(transaction, kAltaHeight);
    }
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

// Works with any kind of long chunk, because the voice is the one property copied; kind and height
// stay.
void CAll8ChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {
    if (other != nullptr) ChangeVoice(transaction, other->GetVoice());
}

void CAll8ChunkData::RefreshMembers() {
    std::vector<CVerticalEventChunk*> events;
    // With an anchor missing the event list stays empty, and Refresh still runs with it.
    if (m_start != nullptr && m_end != nullptr) CollectEventsBetweenAnchors(events);
    m_members.Refresh(this, events, m_voice);
}

void CAll8ChunkData::AcceptMember(CChunk* member) {
    // The tag test is what makes the static cast valid; other chunks are ignored.
    if (member != nullptr && member->GetTag() == enf::Tag("stem")) m_members.Add(static_cast<CStemChunk*>(member));
}

void CAll8ChunkData::ForgetMember(CChunk* member) { m_members.Remove(static_cast<CStemChunk*>(member)); }

void CAll8ChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                               int32_t startColumn, int32_t positionShift) {
    if (map != nullptr) PasteAnchoredCopy(target, transaction, *map, positionShift);
}
