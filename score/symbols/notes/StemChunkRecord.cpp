// The stem record: reading, link resolution and writing with the heads after it.
#include <algorithm>
#include <string>

#include "score/symbols/notes/BeamChunkData.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"

namespace {

// A stem belongs to at most one beam and one two-note tremolo.
constexpr int kMaxSpannerRefs = 2;

}  // namespace

void CStemChunk::PrepareRefLists() {
    CDurationChunk::PrepareRefLists();
    GetRefList(kSpannerRefList).clear();
    GetRefList(kHeadRefList).clear();
}

void CStemChunk::Read(CEnfReader& reader) {
    CDurationChunk::Read(reader);
    m_articulations.Read(reader);
    m_stemLength = static_cast<int32_t>(reader.ReadU32());
    if (reader.GetVersion() >= kVersionPartialBeamSide) {
        const uint8_t side = reader.ReadU8();
        if (side > 1) {
            reader.NoteRepair("stem " + std::to_string(GetId()) + " has the impossible partial-beam side " +
                              std::to_string(side));
        }
        m_partialBeamSide = side != 0 ? 1 : 0;
    }
    // A head count the data cannot hold is damage, not a reason to read on past the record.
    uint32_t heads = reader.ReadU16();
    if (heads * 4u > uint32_t(std::max(reader.BytesLeft(), 0))) {
        reader.MarkFailed("stem " + std::to_string(GetId()) + " lists " + std::to_string(heads) +
                          " heads, more than the data holds");
        heads = uint32_t(std::max(reader.BytesLeft(), 0)) / 4;
    }
    TRefIds& headIds = GetRefList(kHeadRefList);
    headIds.clear();
    for (uint32_t i = 0; i < heads; ++i) headIds.push_back(reader.ReadU32());
    TRefIds& spanners = GetRefList(kSpannerRefList);
    reader.ReadIdList(spanners);
    if (spanners.size() > size_t(kMaxSpannerRefs)) {
        reader.NoteRepair("stem " + std::to_string(GetId()) + " lists " + std::to_string(spanners.size()) +
                          " beams and tremolos");
        spanners.resize(kMaxSpannerRefs);
    }
}

void CStemChunk::ResolveLink(CScoreObject* object) {
    const uint32_t tag = object->GetTag();
    if (tag == enf::Tag("note")) {
        auto* note = static_cast<CNoteChunk*>(object);
        // A head named twice, or by two stems, stays with the first stem that took it. The heads are
        // put in pitch order once, after loading (AfterLoad).
        if (note->GetStemChunk() != nullptr) return;
        std::unique_ptr<CNoteChunk> owned = ClaimLoaded(note);
        if (!owned) return;
        note->SetStem(this);
        m_heads.push_back(std::move(owned));
        return;
    }
    // The beam and the tremolo take the stem when both records agree (their ResolveLink).
    if (tag == enf::Tag("bea-") || tag == enf::Tag("tre-")) return;
    CDurationChunk::ResolveLink(object);
}

void CStemChunk::AddHeadRef(uint32_t id) {
    if (GetRefListCount() <= size_t(kHeadRefList)) PrepareRefLists();
    GetRefList(kHeadRefList).push_back(id);
}

void CStemChunk::AddSpannerRef(uint32_t id) {
    if (GetRefListCount() <= size_t(kHeadRefList)) PrepareRefLists();
    GetRefList(kSpannerRefList).push_back(id);
}

void CStemChunk::WriteBody(CEnfWriter& writer) {
    CDurationChunk::WriteBody(writer);
    m_articulations.Write(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_stemLength), 4);
    writer.WriteBigEndian(static_cast<uint8_t>(m_partialBeamSide), 1);
    std::vector<uint32_t> heads;
    for (const auto& head : m_heads) heads.push_back(head->GetId());
    writer.WriteIdList(heads);
    std::vector<uint32_t> spanners;
    if (m_beam != nullptr) spanners.push_back(m_beam->GetId());
    if (m_tremolo != nullptr) spanners.push_back(m_tremolo->GetId());
    writer.WriteIdList(spanners);
}

void CStemChunk::WriteChildren(CEnfWriter& writer, bool selectedOnly) {
    for (const auto& head : m_heads) head->WriteRecord(writer);
}
