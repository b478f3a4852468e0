// The note record: reading, link resolution and writing.
#include <algorithm>
#include <string>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"

namespace {

// Bits a staff position word may carry: the step and the staff selectors.
constexpr uint32_t kPitchBits = 0x2FFFFF;

}  // namespace

void CNoteChunk::PrepareRefLists() {
    CChunk::PrepareRefLists();
    GetRefList(kStemRefList).assign(1, 0);
    GetRefList(kSpannerRefList).assign(kSpannerRefCount, 0);
}

void CNoteChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    GetRefList(kStemRefList)[0] = reader.ReadU32();
    uint32_t pitch = reader.ReadU32();
    uint8_t accidental = reader.ReadU8();
    m_diatonicStep = static_cast<int8_t>(reader.ReadU8());
    int32_t alteration = static_cast<int8_t>(reader.ReadU8());
    if (reader.GetVersion() >= kVersionMidiKey) m_midiKey = reader.ReadU8();

    TRefIds& spanners = GetRefList(kSpannerRefList);
    const int count = reader.ReadIdList(spanners);
    spanners.resize(kSpannerRefCount, 0);

    m_velocity = reader.ReadU8();
    int32_t headKind = reader.ReadU8();
    TMeasureExtraRecord source = GetSourceRect();
    source.Read(reader);
    SetSourceRect(source);

    // Values no notehead can hold are clamped and noted as repairs.
    const std::string head = "notehead " + std::to_string(GetId());
    if ((pitch & ~kPitchBits) != 0)
        reader.NoteRepair(head + " has the impossible pitch " + std::to_string(pitch));
    if (!IsValidAccidental(accidental)) {
        reader.NoteRepair(head + " has the impossible accidental " + std::to_string(accidental));
        accidental = kNoAccidental;
    }
    if (alteration < -2 || alteration > 2) {
        reader.NoteRepair(head + " has the impossible alteration " + std::to_string(alteration));
        alteration = std::clamp(alteration, -2, 2);
    }
    if (!IsHeadKind(headKind)) {
        reader.NoteRepair(head + " has the impossible head kind " + std::to_string(headKind));
        headKind = 0;
    }
    if (count != kSpannerRefCount) {
        reader.NoteRepair(head + " lists " + std::to_string(count) + " spanners instead of 4");
    }
    m_pitch = static_cast<int32_t>(pitch & kPitchBits);
    m_accidental = accidental;
    m_alterationInForce = static_cast<int8_t>(alteration);
    m_headKind = static_cast<uint8_t>(headKind);
}

void CNoteChunk::ResolveLink(CScoreObject* object) {
    // The stem named here links the head only by taking it from its own head list: a head that no
    // stem takes stays loose and is not reached by the score, whatever stem it names.
    if (object->GetTag() == enf::Tag("stem")) return;
    // Ties and glissandos link both their notes when they find them naming them back
    // (CTieChunkData::ResolveLink, CGlissChunkData::ResolveLink).
}

void CNoteChunk::SetTieRef(bool incoming, uint32_t id) {
    if (GetRefListCount() <= kSpannerRefList) PrepareRefLists();
    TRefIds& list = GetRefList(kSpannerRefList);
    if (list.size() < size_t(kSpannerRefCount)) list.resize(kSpannerRefCount, 0);
    list[incoming ? 0 : 1] = id;
}

void CNoteChunk::WriteBody(CEnfWriter& writer) {
    CChunk::WriteBody(writer);
    RefreshMidiKey();
    writer.WriteBigEndian(m_stem != nullptr ? m_stem->GetId() : 0, 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_pitch), 4);
    writer.WriteBigEndian(m_accidental, 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_diatonicStep), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_alterationInForce), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_midiKey), 1);
    std::vector<uint32_t> spanners;
    for (int32_t slot = 0; slot < kSpannerRefCount; ++slot) {
        const CScoreObject* spanner = GetSpannerLink(slot);
        spanners.push_back(spanner != nullptr ? spanner->GetId() : 0);
    }
    writer.WriteIdList(spanners);
    writer.WriteBigEndian(static_cast<uint8_t>(m_velocity), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_headKind), 1);
    GetSourceRect().Write(writer);
}
