// The column's record in the score file, its link resolution and its selection protocol.
#include <algorithm>
#include <string>

#include "score/symbols/signatures/BarlineChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/stream/ObjectList.h"
#include "score/containers/Part.h"
#include "score/containers/System.h"
#include "score/containers/StoredRanges.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"

namespace {

// Stores a column as a record and restores its links after a load. Reading fills the plain fields
// and lists of ids; loaded objects are then offered one at a time, and those whose ids match the
// lists are linked. Writing takes the ids from the live pointers instead, with 0 for a missing
// object, in the same field order as reading, so the two must be changed together. An id that a
// list does not hold reads as 0. Selection is handed down to the measures and the time signature,
// and on a commit it is gathered back from them.
uint32_t RefAt(const CScoreObject& object, size_t list, size_t index) {
    const TRefIds& ids = object.GetRefList(list);
    return index < ids.size() ? ids[index] : 0;
}

}  // namespace

// Gives the part, barline and time signature lists their fixed sizes, filled with 0, so the
// setters and Read can write to a slot by index. The measure list stays empty and grows with the
// measures.
void CSystem::PrepareRefLists() {
    ClearRefLists();
    EnsureRefLists(kRefListCount);
    GetRefList(kRefPart).assign(1, 0);
    GetRefList(kRefBarlines).assign(2, 0);
    GetRefList(kRefTime).assign(1, 0);
}

// Answers from the stored id, so it is already true before the signature itself has been linked.
bool CSystem::HasTimeSignatureRef() const {
    return GetRefListCount() >= kRefListCount && RefAt(*this, kRefTime, 0) != 0;
}

void CSystem::SetPartRef(uint32_t id) {
    // Preparing wipes all lists, so it is done only while they are not there yet; otherwise ids
    // set earlier would be lost.
    if (GetRefListCount() < kRefListCount) PrepareRefLists();
    GetRefList(kRefPart)[0] = id;
}

void CSystem::AddMeasureRef(uint32_t id) {
    if (GetRefListCount() < kRefListCount) PrepareRefLists();
    GetRefList(kRefMeasures).push_back(id);
    // An empty slot is added along with each id, so that index i means the same measure in both
    // lists. ResolveLink depends on this.
    m_measures.push_back(nullptr);
}

void CSystem::SetStartBarlineRef(uint32_t id) {
    if (GetRefListCount() < kRefListCount) PrepareRefLists();
    GetRefList(kRefBarlines)[0] = id;
}

void CSystem::SetEndBarlineRef(uint32_t id) {
    if (GetRefListCount() < kRefListCount) PrepareRefLists();
    GetRefList(kRefBarlines)[1] = id;
}

void CSystem::SetTimeSignatureRef(uint32_t id) {
    if (GetRefListCount() < kRefListCount) PrepareRefLists();
    GetRefList(kRefTime)[0] = id;
}

void CSystem::Read(CEnfReader& reader) {
    PrepareRefLists();
    GetRefList(kRefPart)[0] = reader.ReadU32();
    GetRefList(kRefBarlines)[0] = reader.ReadU32();
    GetRefList(kRefBarlines)[1] = reader.ReadU32();
    GetRefList(kRefTime)[0] = reader.ReadU32();
    const uint32_t multiRestCount = reader.ReadU32();
    // The limit is applied while the value is still unsigned. Cast first, 4294967295 would turn
    // into -1 and slip under the maximum.
    m_multiRestCount = static_cast<int32_t>(std::min<uint32_t>(multiRestCount, kMaxMultiRestCount));
    if (multiRestCount > uint32_t(kMaxMultiRestCount)) {
        reader.NoteRepair("column " + std::to_string(GetId()) + " has the impossible multi-measure rest count " +
                          std::to_string(multiRestCount));
    }
    const uint16_t count = reader.ReadU16();
    // Each id takes 4 bytes, so 1000 measures need 4000 bytes still to come. A count the data
    // can't cover fails the read before the lists are sized, and the fields after it keep their
    // former values.
    if (static_cast<int>(count) * 4 > reader.BytesLeft()) {
        reader.MarkFailed("column " + std::to_string(GetId()) + " lists " + std::to_string(count) +
                          " measures, more than the data holds");
        return;
    }
    TRefIds& ids = GetRefList(kRefMeasures);
    ids.resize(count);
    for (uint32_t& id : ids) id = reader.ReadU32();
    // Clearing before resizing leaves every slot null, also when the column held measures before,
    // so that ResolveLink can fill them.
    m_measures.clear();
    m_measures.resize(count);
    // The layout adds widths and indents up: each is held to a length a page can have.
    const auto what = [this](const char* field) {
        return [this, field] { return "column " + std::to_string(GetId()) + " " + field; };
    };
    m_nominalWidth = qvrange::Checked(reader, static_cast<int32_t>(reader.ReadU32()), 1, qvrange::kMaxLength,
                                      what("width"));
    // Only the nominal width is stored; the current width starts out equal to it.
    m_width = m_nominalWidth;
    m_param0 = static_cast<int16_t>(reader.ReadU16());
    // The array fixes the order in which the four values follow in the record, which has to match
    // Write. They may be negative, unlike the width, whose lower limit is 1.
    int32_t* params[] = {&m_param1, &m_param2, &m_param3, &m_param4};
    for (int32_t* param : params) {
        *param = qvrange::Checked(reader, static_cast<int32_t>(reader.ReadU32()), -qvrange::kMaxLength,
                                  qvrange::kMaxLength, what("line-layout parameter"));
    }
    m_metricLength = reader.ReadU8() != 0;
}

// The column's own record is written in full even if selectedOnly is set; the flag only affects
// the measures and the time signature, whose records follow after this one is closed.
void CSystem::Write(CEnfWriter& writer, bool selectedOnly) {
    writer.BeginRecord(kTag, GetId());
    const CPart* part = GetPart();
    writer.WriteBigEndian(part != nullptr ? part->GetId() : 0, 4);
    writer.WriteBigEndian(m_startBarline != nullptr ? m_startBarline->GetId() : 0, 4);
    writer.WriteBigEndian(m_endBarline != nullptr ? m_endBarline->GetId() : 0, 4);
    writer.WriteBigEndian(m_timeSignature != nullptr ? m_timeSignature->GetId() : 0, 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_multiRestCount), 4);
    std::vector<uint32_t> ids;
    // An empty slot is written as 0 instead of being left out, so that later measures keep their
    // row.
    for (const CMeasure* measure : m_measures) ids.push_back(measure != nullptr ? measure->GetId() : 0);
    writer.WriteIdList(ids);
    writer.WriteBigEndian(static_cast<uint32_t>(m_nominalWidth), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_param0), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(m_param1), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_param2), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_param3), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_param4), 4);
    writer.WriteBigEndian(m_metricLength ? 1 : 0, 1);
    writer.EndRecord();

    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->Write(writer, selectedOnly);
    }
    // A time signature can have several columns as users. Only the column that starts it writes
    // it, so it does not appear once per user.
    if (StartsTimeSignature() && (!selectedOnly || m_timeSignature->IsSelected())) {
        m_timeSignature->WriteRecord(writer, selectedOnly);
    }
}

// Called with one loaded object at a time; the tag selects the kind of link, and objects this
// column doesn't name are ignored. Without prepared lists there is nothing to compare with.
void CSystem::ResolveLink(CScoreObject* object) {
    if (object == nullptr || GetRefListCount() < kRefListCount) return;
    const uint32_t tag = object->GetTag();
    const uint32_t id = object->GetId();
    if (tag == CBarlineChunk::kTag) {
        auto* barline = dynamic_cast<CBarlineChunk*>(object);
        if (barline == nullptr) return;
        // Only noted: the part that places the column links its barlines on both sides.
        if (id == RefAt(*this, kRefBarlines, 0) && m_namedBarlines[0] == nullptr) m_namedBarlines[0] = barline;
        // Tested independently of the start side, so one barline named by both ids fills both
        // slots.
        if (id == RefAt(*this, kRefBarlines, 1) && m_namedBarlines[1] == nullptr) m_namedBarlines[1] = barline;
    } else if (tag == CMeasure::kTag) {
        auto* measure = dynamic_cast<CMeasure*>(object);
        // A measure is taken once, by the first column of the id its record names, so no measure
        // has two owners.
        if (measure == nullptr || measure->GetSystem() != nullptr) return;
        // The link must be named from both ends: the measure's record has to point to this column,
        // and the column's list to the measure.
        if (RefAt(*measure, CMeasure::kRefColumn, 0) != GetId()) return;
        // Measures are offered in the order of the ids: the slot after the last one filled comes first.
        const TRefIds& ids = GetRefList(kRefMeasures);
        const size_t count = std::min(ids.size(), m_measures.size());
        for (size_t n = 0; n < count; ++n) {
            // The search goes round in a circle from the hint: with 4 slots and a hint of 2 it
            // tries 2, 3, 0, 1. A hint equal to the count wraps to 0, and with no slots the loop
            // body and its division are never reached.
            const size_t i = (m_measureHint + n) % count;
            if (ids[i] == id && m_measures[i] == nullptr) {
                // Ownership is taken over before the slot is touched, so if the claim yields
                // nothing, the column and the hint stay as they were.
                std::unique_ptr<CMeasure> owned = ClaimLoaded(measure);
                if (!owned) return;
                m_measures.exchange(i, std::move(owned));
                // From here on the measure has a system, which makes the check above turn it away
                // if it is offered again.
                measure->SetSystem(this, measure->IsVisible());
                m_measureHint = i + 1;
                return;
            }
        }
    } else if (tag == CPart::kTag) {
        // The part places its columns and gives them its manager.
    } else if (tag == CTimeSignatureChunk::kTag) {
        auto* signature = dynamic_cast<CTimeSignatureChunk*>(object);
        if (signature != nullptr && id == RefAt(*this, kRefTime, 0) && m_timeSignature == nullptr) {
            // The column registers itself as a user with the signature instead of just storing a
            // pointer, since other columns can use the same signature.
            signature->AppendUserAfterLoad(this);
        }
    }
}

// Contents come before their holder: each measure's objects, then the measure, then a time
// signature that starts here, and the column's own part last.
void CSystem::CollectInto(TObjectList& list) {
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr) continue;
        measure->CollectInto(list);
        list.Append(measure);
    }
    if (StartsTimeSignature()) m_timeSignature->CollectInto(list);
    CScoreObject::CollectInto(list);
}

void CSystem::SetSelected(bool value) {
    CScoreObject::SetSelected(value);
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->SetSelected(value);
    }
    // Reaches the signature through every column that uses it, not only through the one where it
    // starts.
    if (m_timeSignature != nullptr) m_timeSignature->SetSelected(value);
}

// The old state is reset first, so the column ends up selected exactly when a measure or its time
// signature reports a selection. The loop doesn't stop at the first hit, because each measure has
// to commit its own preselection.
bool CSystem::CommitPreselection() {
    m_selected = 0;
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr && measure->CommitPreselection()) m_selected = 1;
    }
    if (m_timeSignature != nullptr && m_timeSignature->CommitPreselection()) m_selected = 1;
    return IsSelected();
}
