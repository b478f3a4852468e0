// The measure's record in the score file, its link resolution and its selection protocol.
#include <algorithm>
#include <string>

#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/stream/ObjectFactory.h"
#include "score/containers/Measure.h"
#include "score/containers/StoredRanges.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// Tags of the chunks that a measure's id list may name.
bool IsMeasureChunkTag(uint32_t tag) {
    static constexpr uint32_t kTags[] = {
        enf::Tag("acc["), enf::Tag("acc]"), enf::Tag("al8["), enf::Tag("al8]"), enf::Tag("bend"),
        enf::Tag("brth"), enf::Tag("chpr"), enf::Tag("clef"), enf::Tag("cre["), enf::Tag("cre]"),
        enf::Tag("ctrl"), enf::Tag("dyn["), enf::Tag("dyn]"), enf::Tag("dyns"), enf::Tag("expr"),
        enf::Tag("fing"), enf::Tag("guch"), enf::Tag("kepr"), enf::Tag("meta"), enf::Tag("oss["),
        enf::Tag("oss]"), enf::Tag("pchg"), enf::Tag("ped^"), enf::Tag("pedl"), enf::Tag("slu["),
        enf::Tag("slu]"), enf::Tag("sysx"), enf::Tag("temk"), enf::Tag("temp"), enf::Tag("text"),
        enf::Tag("tri["), enf::Tag("tri]"), enf::Tag("tup["), enf::Tag("tup]"), enf::Tag("vert"),
    };
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// An empty list gives 0, the same value that Write stores for a missing system, staff or key
// signature.
uint32_t FirstRef(const CScoreObject& object, size_t list) {
    const TRefIds& ids = object.GetRefList(list);
    return ids.empty() ? 0 : ids.front();
}

}  // namespace

// Takes the fields in the order Write puts them down. System, staff, key signature and chunks are
// kept here as ids in the reference lists; ResolveLink turns the staff, key and chunk ids into
// pointers as the objects arrive.
void CMeasure::Read(CEnfReader& reader) {
    ClearRefLists();
    EnsureRefLists(kRefListCount);
    GetRefList(kRefColumn).assign(1, reader.ReadU32());
    GetRefList(kRefStaff).assign(1, reader.ReadU32());
    GetRefList(kRefKey).assign(1, reader.ReadU32());
    // The layout and the painter add the paddings to places and multiply the line count and the
    // bottom line into heights: each is held to what a staff can have.
    const auto what = [this](const char* field) {
        // Returns a function rather than a string, so the text is not put together until somebody
        // calls it.
        return [this, field] { return "measure " + std::to_string(GetId()) + " " + field; };
    };
    // The cast to a signed value comes before the range check, as a padding may be negative.
    m_leftPadding = qvrange::Checked(reader, static_cast<int32_t>(reader.ReadU32()), -qvrange::kMaxLength,
                                     qvrange::kMaxLength, what("left padding"));
    m_rightPadding = qvrange::Checked(reader, static_cast<int32_t>(reader.ReadU32()), -qvrange::kMaxLength,
                                      qvrange::kMaxLength, what("right padding"));
    m_startMargin = reader.ReadU16();
    const uint16_t version = reader.GetVersion();
    // Fields that came with later versions are read only if the file is recent enough; otherwise
    // the member keeps the value it had.
    if (version >= kVersionVertical) m_vertical = static_cast<int32_t>(reader.ReadU32());
    if (version >= kVersionLines) {
        m_bottomLine = qvrange::Checked(reader, static_cast<int32_t>(reader.ReadU32()), kLowestBottomLine,
                                        kHighestBottomLine, what("bottom line"));
        m_lineCount = qvrange::Checked(reader, static_cast<int32_t>(reader.ReadU32()), 0, qvrange::kMaxLineCount,
                                       what("line count"));
    }
    if (version >= kVersionHiddenLines) m_hiddenLines = reader.ReadU32();
    m_recogRect.Read(reader);
    m_visible = reader.ReadU8() != 0 ? 1 : 0;
    m_repeatLast = reader.ReadU8() != 0 ? 1 : 0;
    const uint16_t count = reader.ReadU16();
    // Each id takes 4 bytes, so a count of 100 needs 400 bytes still in the record. The test comes
    // before the list is resized, and on failure the chunk list stays empty.
    if (static_cast<int>(count) * 4 > reader.BytesLeft()) {
        reader.MarkFailed("measure " + std::to_string(GetId()) + " lists " + std::to_string(count) +
                          " symbols, more than the data holds");
        return;
    }
    TRefIds& ids = GetRefList(kRefChunks);
    ids.resize(count);
    for (uint32_t& id : ids) id = reader.ReadU32();
    // Written after the id list only where the staff's transposition changed before the measure.
    if (reader.BytesLeft() >= 2) {
        // The 16-bit cast restores the sign, so a stored 0xFFFE is read as -2.
        const int32_t shift = static_cast<int16_t>(reader.ReadU16());
        m_transpositionShift = qvrange::Checked(reader, shift, -kMaxTranspositionShift, kMaxTranspositionShift,
                                                what("transposition shift"));
    }
}

// Writes the measure's record first, then the records of its chunks and its own key signature.
// With selectedOnly the chunks are limited to the selected ones, apart from the start clef, which
// is handled on its own.
void CMeasure::Write(CEnfWriter& writer, bool selectedOnly) {
    CClefChunk* ownStartClef =
        m_startClef != nullptr && m_startClef->GetMeasure() == this ? m_startClef : nullptr;
    TChunkList taken;
    for (CMeasureChunk* chunk : m_chunks) {
        // Proxies and drawn segments are rebuilt, never stored.
        if (chunk->IsLongChunk() || !CObjectFactory::IsLoadableTag(chunk->GetTag())) continue;
        // In a partial write, meta chunks are left out even if selected. The start clef is left
        // out as well because writeStartClef adds it separately, and it would otherwise be listed
        // twice.
        if (!selectedOnly) {
            taken.push_back(chunk);
        } else if (chunk->IsSelected() && chunk != m_startClef && chunk->GetTag() != kMetaTag) {
            taken.push_back(chunk);
        }
    }
    // A start clef that belongs to this measure goes into a partial write whether or not it is
    // selected. In a full write it is an ordinary entry among the taken chunks.
    const bool writeStartClef = selectedOnly && ownStartClef != nullptr;

    writer.BeginRecord(kTag, GetId());
    writer.WriteBigEndian(m_system != nullptr ? m_system->GetId() : 0, 4);
    writer.WriteBigEndian(m_staff != nullptr ? m_staff->GetId() : 0, 4);
    // Only the owner names the key signature; a measure that merely uses it stores 0.
    writer.WriteBigEndian(OwnsKeySignature() ? m_keySignature->GetId() : 0, 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_leftPadding), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_rightPadding), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_startMargin), 2);
    // This field and the next three are written without a version test, while Read takes them
    // depending on the file's version.
    writer.WriteBigEndian(static_cast<uint32_t>(m_vertical), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_bottomLine), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_lineCount), 4);
    writer.WriteBigEndian(m_hiddenLines, 4);
    m_recogRect.Write(writer);
    writer.WriteBigEndian(m_visible != 0 ? 1 : 0, 1);
    writer.WriteBigEndian(m_repeatLast != 0 ? 1 : 0, 1);
    std::vector<uint32_t> ids;
    // The start clef is named ahead of the other chunks, in the same order in which the records
    // follow below.
    if (writeStartClef) ids.push_back(ownStartClef->GetId());
    for (const CMeasureChunk* chunk : taken) ids.push_back(chunk->GetId());
    writer.WriteIdList(ids);
    // Left out when 0. Read recognises the field by the two bytes that remain after the id list,
    // so nothing else may be written behind that list.
    if (m_transpositionShift != 0) writer.WriteBigEndian(static_cast<uint32_t>(m_transpositionShift), 2);
    writer.EndRecord();

    if (writeStartClef) ownStartClef->WriteRecord(writer);
    for (CMeasureChunk* chunk : taken) chunk->WriteRecord(writer, selectedOnly);
    if (OwnsKeySignature() && (!selectedOnly || m_keySignature->IsSelected())) {
        m_keySignature->WriteRecord(writer);
    }
}

// Called with one loaded object at a time. The tag selects the kind of link, and the ids stored by
// Read decide whether the object belongs to this measure; objects that do not match are ignored.
void CMeasure::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    const uint32_t tag = object->GetTag();
    const uint32_t id = object->GetId();
    // The column that takes the measure links it (CSystem::ResolveLink).
    if (tag == CSystem::kTag) return;
    if (tag == CStaff::kTag) {
        if (id == FirstRef(*this, kRefStaff)) m_staff = dynamic_cast<CStaff*>(object);
        return;
    }
    if (tag == CKeySignatureChunk::kTag) {
        auto* key = dynamic_cast<CKeySignatureChunk*>(object);
        // Id 0 stands for no key signature and must not match. A key signature that is already
        // linked is not replaced.
        if (key != nullptr && id != 0 && id == FirstRef(*this, kRefKey) && m_keySignature == nullptr) {
            m_keySignature = key;
            key->AppendUserAfterLoad(this);
        }
        return;
    }
    if (!IsMeasureChunkTag(tag)) return;
    auto* chunk = dynamic_cast<CMeasureChunk*>(object);
    // A chunk belongs to the measure its own record names; another measure's chunk is refused. A
    // chunk named twice, or by two measures sharing one file id, is taken once, by the first.
    if (chunk == nullptr || FirstRef(*chunk, CMeasureChunk::kParentRefList) != GetId()) return;
    std::unique_ptr<CMeasureChunk> owned = ClaimLoaded(chunk);
    if (!owned) return;
    // Moving the owner into the list leaves the object where it is, so the plain pointer can still
    // be used below.
    m_chunks.push_back(std::move(owned));
    ForgetChunkOrder();
    // Keeps the count of clefs in step with the list.
    if (tag == CClefChunk::kTag) ++m_clefChunks;
    chunk->LinkMeasure(this);
}

// ResolveLink appends chunks in the order they arrive, so they are sorted once loading is done.
void CMeasure::AfterLoad() {
    // The voice times come once every column is linked to its time signature (the loader's last
    // step), not here.
    SortChunks();
}

void CMeasure::CollectInto(TObjectList& list) {
    for (CMeasureChunk* chunk : m_chunks) chunk->CollectInto(list);
    // Collected by the owner alone, so that a key signature shared by several measures is not
    // collected by each of them.
    if (OwnsKeySignature()) m_keySignature->CollectInto(list);
}

void CMeasure::SetSelected(bool value) {
    m_selected = value ? 1 : 0;
    // Meta chunks are never selected along with the measure; they are deselected whichever value
    // is passed.
    for (CMeasureChunk* chunk : m_chunks) chunk->SetSelected(chunk->GetTag() == kMetaTag ? false : value);
    // Applies to a key signature the measure merely uses as well as to one it owns.
    if (m_keySignature != nullptr) m_keySignature->SetSelected(value);
}

// Turns the preselection into the selection and reports whether anything in the measure is now
// selected. If m_flagA is set the whole measure is taken; otherwise each chunk decides for itself.
bool CMeasure::CommitPreselection() {
    // Starts from the flag of the whole measure; the loop below can still raise it to 1 when a
    // single chunk commits.
    m_selected = m_flagA;
    auto commit = [this](CChunk* chunk) {
        if (chunk->GetTag() == kMetaTag) {
            // Meta chunks are deselected in either case and do not make the measure count as
            // selected.
            chunk->SetSelected(false);
        } else if (m_flagA != 0) {
            chunk->SetSelected(true);
        } else if (chunk->CommitPreselection()) {
            m_selected = 1;
        }
    };
    for (CMeasureChunk* chunk : m_chunks) commit(chunk);
    // The key signature is not in m_chunks, so it needs its own call, and it too can make the
    // measure selected.
    if (m_keySignature != nullptr) commit(m_keySignature);
    return m_selected != 0;
}
