/*
 * Atoms for spanners, which a staff owns, and for the anchors and members that tie them to
 * measures. The value atoms keep an old and a new value, with a static Execute that refuses a null
 * or unfitting spanner. The structural atoms create, delete, link and move; their inverses are
 * built from ids, tags and list places, because the objects may be gone by then. A spanner has to
 * exist before its anchors and members, which find it by id. SpannerAtoms chooses between
 * recording an atom and calling Execute directly.
 */
#include "score/ops/OpLongChunk.h"

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/DynamicsChunkData.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

// --- CSpannerOperation ---

CSpannerOperation::CSpannerOperation(CLongChunkData* data) {
    SetPathEntry(kLevelChunk, data);
    SetPathFromStaff(data != nullptr ? data->GetStaff() : nullptr, Ids(), Objects());
}

// Resolves the path, then searches the spanner by id in the staff's list, so one that was deleted
// and made again under the same id is found as the new object. Null when either step fails.
CLongChunkData* CSpannerOperation::ResolveSpanner() {
    if (!ResolveTargets()) return nullptr;
    auto* staff = GetPathObject<CStaff>(kLevelStaff);
    return staff != nullptr ? staff->FindChunkById(GetId(kLevelChunk)) : nullptr;
}

// --- value atoms ---

COpHideLongChunk::COpHideLongChunk(CLongChunkData* data, uint8_t hidden)
    : TSwapAtom(data->GetStoredFlag(), hidden, {}, data) {}

bool COpHideLongChunk::Execute(CLongChunkData* data, uint8_t hidden) {
    if (data == nullptr) return false;
    data->SetHiddenFlag(hidden != 0);
    return true;
}

COpLongChunkBasePitchEx::COpLongChunkBasePitchEx(CLongChunkData* data, int32_t value)
    : TSwapAtom(data->GetBasePosition(), value, {}, data) {
    SetMergeKind(kMergeVerticalPosition);
}

bool COpLongChunkBasePitchEx::Execute(CLongChunkData* data, int32_t value) {
    if (data == nullptr) return false;
    data->SetBasePosition(value);
    return true;
}

// The property number is the atom's key, kept beside the old and the new value, so the atom knows
// which parameter it holds.
COpLongChunkProperty::COpLongChunkProperty(CLongChunkData* data, int32_t property, int32_t value)
    : TSwapAtom(data->GetOptionalParam(property), value, property, data) {
    SetMergeKind(kMergeLongChunkProperty);
}

bool COpLongChunkProperty::Execute(CLongChunkData* data, int32_t property, int32_t value) {
    if (data == nullptr) return false;
    data->SetOptionalParam(property, value);
    return true;
}

COpLongChunkUncommonName::COpLongChunkUncommonName(CLongChunkData* data, const std::string& text)
    : TSwapAtom(data->GetUncommonName(), text, {}, data) {}

bool COpLongChunkUncommonName::Execute(CLongChunkData* data, const std::string& text) {
    if (data == nullptr) return false;
    data->SetUncommonName(text);
    return true;
}

COpLongChunkVoice::COpLongChunkVoice(CLongChunkData* data, int32_t voice)
    : TSwapAtom(data->GetVoice(), voice, {}, data) {}

bool COpLongChunkVoice::Execute(CLongChunkData* data, int32_t voice) {
    if (data == nullptr) return false;
    data->SetVoice(voice);
    // Called after SetVoice, so whatever the spanner does in answer sees the new voice.
    data->OnVoiceChanged();
    return true;
}

namespace {

// Gives a default value when data is no arc or the index lies outside 0 to kPoints - 1. The
// constructor below calls it before Execute has checked anything, so it has to cope with any
// spanner, null included.
TArcPointValue PointOf(const CLongChunkData* data, int32_t index) {
    const auto* arc = dynamic_cast<const CArcChunkData*>(data);
    if (arc == nullptr || index < 0 || index >= CArcChunkData::kPoints) return {};
    return {arc->GetPoint(index).x, arc->GetPoint(index).y};
}

}  // namespace

COpArcChangePoint::COpArcChangePoint(CLongChunkData* data, int32_t index, int32_t x, int32_t y)
    : TSwapAtom(PointOf(data, index), TArcPointValue{x, y}, index, data) {
    SetMergeKind(kMergePointOrHeight);
}

bool COpArcChangePoint::Execute(CLongChunkData* data, int32_t index, int32_t x, int32_t y) {
    auto* arc = dynamic_cast<CArcChunkData*>(data);
    return arc != nullptr && arc->SetPoint(index, x, y);
}

namespace {

// The slur is asked whether the extension is off, the atom keeps whether it is on, so the flag is
// turned round: 80 percent with IsExtendOff false becomes {80, true}.
TSlurExtend ExtendOf(const CLongChunkData* data) {
    const auto* slur = dynamic_cast<const CSlurChunkData*>(data);
    return slur != nullptr ? TSlurExtend{slur->GetExtendPercent(), !slur->IsExtendOff()} : TSlurExtend{};
}

// The zeros stand for a spanner of another class; Execute refuses such a spanner, so they aren't
// written to it.
std::pair<int32_t, int32_t> VelocitiesOf(const CLongChunkData* data) {
    const auto* dynamics = dynamic_cast<const CDynamicsChunkData*>(data);
    return dynamics != nullptr ? std::pair{dynamics->GetStartVelocity(), dynamics->GetEndVelocity()}
                               : std::pair{0, 0};
}

std::pair<int32_t, int32_t> TempoValuesOf(const CLongChunkData* data) {
    const auto* tempo = dynamic_cast<const CTempoChunkData*>(data);
    return tempo != nullptr ? std::pair{tempo->GetStartValue(), tempo->GetEndValue()} : std::pair{0, 0};
}

}  // namespace

COpSlurExtendDurationValue::COpSlurExtendDurationValue(CLongChunkData* data, int32_t percent, bool on)
    : TSwapAtom(ExtendOf(data), TSlurExtend{percent, on}, {}, data) {}

bool COpSlurExtendDurationValue::Execute(CLongChunkData* data, int32_t percent, bool on) {
    auto* slur = dynamic_cast<CSlurChunkData*>(data);
    if (slur == nullptr) return false;
    slur->SetExtend(percent, on);
    return true;
}

COpDynamicsBeginEndVelocity::COpDynamicsBeginEndVelocity(CLongChunkData* data, int32_t start, int32_t end)
    : TSwapAtom(VelocitiesOf(data), {start, end}, {}, data) {}

bool COpDynamicsBeginEndVelocity::Execute(CLongChunkData* data, int32_t start, int32_t end) {
    auto* dynamics = dynamic_cast<CDynamicsChunkData*>(data);
    if (dynamics == nullptr) return false;
    dynamics->SetStartVelocity(start);
    dynamics->SetEndVelocity(end);
    return true;
}

COpAccelBeginEndValues::COpAccelBeginEndValues(CLongChunkData* data, int32_t start, int32_t end)
    : TSwapAtom(TempoValuesOf(data), {start, end}, {}, data) {}

bool COpAccelBeginEndValues::Execute(CLongChunkData* data, int32_t start, int32_t end) {
    auto* tempo = dynamic_cast<CTempoChunkData*>(data);
    if (tempo == nullptr) return false;
    tempo->SetStartValue(start);
    tempo->SetEndValue(end);
    return true;
}

// --- beams and tuplets ---

namespace {

// Gives 0 for a spanner that is no beam. COpBeamPitchEx uses the same flag as its key, so its old
// and new height belong to the same end.
int32_t BeamHeightOf(const CLongChunkData* data, bool start) {
    const auto* beam = dynamic_cast<const CBeamChunkData*>(data);
    if (beam == nullptr) return 0;
    return start ? beam->GetStartHeight() : beam->GetEndHeight();
}

TTupletData TupletDataOf(const CLongChunkData* data) {
    const auto* tuplet = dynamic_cast<const CTupletChunkData*>(data);
    if (tuplet == nullptr) return {};
    return {tuplet->GetActualCount(), tuplet->GetNormalCount(), tuplet->GetText()};
}

}  // namespace

COpBeamPitchEx::COpBeamPitchEx(CLongChunkData* data, bool start, int32_t height)
    : TSwapAtom(BeamHeightOf(data, start), height, start, data) {
    SetMergeKind(kMergePointOrHeight);
}

bool COpBeamPitchEx::Execute(CLongChunkData* data, bool start, int32_t height) {
    auto* beam = dynamic_cast<CBeamChunkData*>(data);
    if (beam == nullptr) return false;
    if (start) {
        beam->SetStartHeight(height);
    } else {
        beam->SetEndHeight(height);
    }
    return true;
}

// The old height is read for the same end that serves as the key. The static_cast relies on the
// dynamic_cast just before it; a spanner of another class gives 0.
COpTupletParam::COpTupletParam(CLongChunkData* data, int32_t end, int32_t height)
    : TSwapAtom(dynamic_cast<CTupletChunkData*>(data) != nullptr
                    ? static_cast<CTupletChunkData*>(data)->GetBracketHeight(end)
                    : 0,
                height, end, data) {}

bool COpTupletParam::Execute(CLongChunkData* data, int32_t end, int32_t height) {
    auto* tuplet = dynamic_cast<CTupletChunkData*>(data);
    if (tuplet == nullptr) return false;
    tuplet->SetBracketHeight(end, height);
    return true;
}

// Ratio and text form one value, so changing the text alone still passes both counts along.
COpTupletSetData::COpTupletSetData(CLongChunkData* data, int32_t actual, int32_t normal, const std::string& text)
    : TSwapAtom(TupletDataOf(data), TTupletData{actual, normal, text}, {}, data) {}

bool COpTupletSetData::Execute(CLongChunkData* data, int32_t actual, int32_t normal, const std::string& text) {
    auto* tuplet = dynamic_cast<CTupletChunkData*>(data);
    if (tuplet == nullptr) return false;
    tuplet->SetRatio(actual, normal, text);
    return true;
}

// --- COpLongChunkCreate / COpLongChunkDel ---

COpLongChunkCreate::COpLongChunkCreate(CStaff* staff, uint32_t tag, uint32_t newId, int32_t kind)
    : m_tag(tag), m_kind(kind) {
    SetPathFromStaff(staff, Ids(), Objects());
    Ids()[kLevelChunk] = newId;
}

// Picks the spanner's class by tag. kind reaches five of the constructors (accelerando, all8, long
// pedal, crescendo and hairpin) and is ignored for the others. An unknown tag gives null, which
// the callers turn into false, so a new spanner class needs its own case here before atoms can
// create it.
std::unique_ptr<CLongChunkData> COpLongChunkCreate::MakeData(uint32_t tag, uint32_t id, int32_t kind) {
    switch (tag) {
        case CAccelerandoChunkData::kTag:
            return std::make_unique<CAccelerandoChunkData>(id, kind);
        case CAll8ChunkData::kTag:
            return std::make_unique<CAll8ChunkData>(id, kind);
        case CGlissChunkData::kTag:
            return std::make_unique<CGlissChunkData>(id);
        case COssiaChunkData::kTag:
            return std::make_unique<COssiaChunkData>(id);
        case CLongPedalChunkData::kTag:
            return std::make_unique<CLongPedalChunkData>(id, kind);
        case CCrescendoChunkData::kTag:
            return std::make_unique<CCrescendoChunkData>(id, kind);
        case CHairpinChunkData::kTag:
            return std::make_unique<CHairpinChunkData>(id, kind);
        case CSlurChunkData::kTag:
            return std::make_unique<CSlurChunkData>(id);
        case CTieChunkData::kTag:
            return std::make_unique<CTieChunkData>(id);
        case CTrillChunkData::kTag:
            return std::make_unique<CTrillChunkData>(id);
        case CBeamChunkData::kTag:
            return std::make_unique<CBeamChunkData>(id);
        case CTupletChunkData::kTag:
            return std::make_unique<CTupletChunkData>(id);
        case CLongTremoloChunkData::kTag:
            return std::make_unique<CLongTremoloChunkData>(id);
        default:
            return nullptr;
    }
}

bool COpLongChunkCreate::Execute(CStaff* staff, uint32_t tag, uint32_t newId, int32_t kind) {
    // Spanners are found by id, so a second one under the same id is refused.
    if (staff == nullptr || staff->FindChunkById(newId) != nullptr) return false;
    std::unique_ptr<CLongChunkData> data = MakeData(tag, newId, kind);
    return data && staff->AddLongChunk(std::move(data)) != nullptr;
}

std::unique_ptr<COperation> COpLongChunkCreate::MakeInverse() const {
    // The deletion's Apply doesn't use tag, kind or index; they are there for its own inverse,
    // which must make the same spanner at the same place.
    std::unique_ptr<COpLongChunkDel> inverse(new COpLongChunkDel(m_tag, m_kind, m_index));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpLongChunkCreate::Apply() {
    if (!ResolveTargets()) return false;
    CStaff* staff = GetPathObject<CStaff>(kLevelStaff);
    // A negative index means no recorded place, and Execute just adds the spanner. An index of 0
    // or more, as a deletion records it, puts the spanner back at that place in the staff's list:
    // 2 goes to InsertLongChunk as 2.
    if (m_index < 0) return Execute(staff, m_tag, GetId(kLevelChunk), m_kind);
    // The checks of Execute are repeated because this branch doesn't pass through it.
    if (staff == nullptr || staff->FindChunkById(GetId(kLevelChunk)) != nullptr) return false;
    std::unique_ptr<CLongChunkData> data = MakeData(m_tag, GetId(kLevelChunk), m_kind);
    return data && staff->InsertLongChunk(std::move(data), static_cast<size_t>(m_index)) != nullptr;
}

// What the inverse needs is read now, while the spanner is still there to be asked. data must not
// be null; a spanner outside a staff gets index -1.
COpLongChunkDel::COpLongChunkDel(CLongChunkData* data)
    : CSpannerOperation(data),
      m_tag(data->GetTag()),
      m_kind(data->GetKind()),
      m_index(data->GetStaff() != nullptr ? data->GetStaff()->IndexOfLongChunk(data) : -1) {}

TDeletion COpLongChunkDel::Execute(CLongChunkData* data) {
    return TDeletion(data != nullptr ? data->Remove() : nullptr).Happened();
}

std::unique_ptr<COperation> COpLongChunkDel::MakeInverse() const {
    std::unique_ptr<COpLongChunkCreate> inverse(new COpLongChunkCreate(m_tag, m_kind, m_index));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpLongChunkDel::Apply() {
    // A spanner that is gone already is no failure: the rest of the step still applies.
    if (!ResolveTargets()) return true;
    // ResolveSpanner can still give null when the staff no longer holds the spanner; Execute
    // accepts that.
    return HandOver(Execute(ResolveSpanner()));
}

// --- COpLongChunkEndCreate / COpLongChunkEndDel ---

COpLongChunkEndCreate::COpLongChunkEndCreate(CLongChunkData* data, CMeasure* measure, uint32_t tag, uint32_t newId,
                                             int32_t position)
    : m_tag(tag), m_position(position) {
    SetPathFromMeasure(measure, Ids(), Objects());
    Ids()[kLevelChunk] = newId;
    // This level doesn't name a child of the anchor: it carries the spanner's id, which Apply
    // reads from here. 0 means no spanner was given.
    Ids()[kLevelSubChunk] = data != nullptr ? data->GetId() : 0;
}

// Finds the spanner by id, first in the measure's own staff and then in the staves of its system
// manager, because an anchor can lie in another staff than its spanner. A missing spanner is
// noticed before anything is made. Then the anchor is made, given to the measure and attached to
// the spanner, in that order.
bool COpLongChunkEndCreate::Execute(CMeasure* measure, uint32_t dataId, uint32_t tag, uint32_t newId,
                                    int32_t position) {
    CStaff* staff = measure != nullptr ? measure->GetStaff() : nullptr;
    if (staff == nullptr) return false;
    CLongChunkData* data = staff->FindChunkById(dataId);
    if (data == nullptr && staff->GetSystemManager() != nullptr) {
        CSystemManager* manager = staff->GetSystemManager();
        for (int32_t i = 0; data == nullptr && i < manager->GetStaffCount(); ++i) {
            if (CStaff* other = manager->GetStaff(i)) data = other->FindChunkById(dataId);
        }
    }
    if (data == nullptr) return false;
    auto made = std::make_unique<CLongChunkEnd>(tag, newId);
    made->SetPosition(position);
    // The measure owns the anchor from here on. The cast relies on AdoptChunk returning the chunk
    // it was given.
    auto* anchor = static_cast<CLongChunkEnd*>(measure->AdoptChunk(std::move(made)));
    if (data->AttachAnchor(anchor) == nullptr) {
        // The refused anchor dies at the closing brace, so a failed call leaves no loose anchor in
        // the measure.
        std::unique_ptr<CMeasureChunk> refused = anchor->TakeFromMeasure(nullptr);
        return false;
    }
    return true;
}

std::unique_ptr<COperation> COpLongChunkEndCreate::MakeInverse() const {
    std::unique_ptr<COpLongChunkEndDel> inverse(new COpLongChunkEndDel(m_tag, m_position, m_index));
    CopyAddressTo(*inverse);
    inverse->SetDepth(1);
    return inverse;
}

bool COpLongChunkEndCreate::Apply() {
    if (!ResolveTargets()) return false;
    CMeasure* measure = GetPathObject<CMeasure>(kLevelMeasure);
    if (!Execute(measure, GetId(kLevelSubChunk), m_tag, GetId(kLevelChunk), m_position)) return false;
    // Execute succeeded, so measure isn't null. It returns no pointer, which is why the new anchor
    // is searched by id. With index -1 it stays where AdoptChunk put it.
    if (m_index >= 0) {
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            if (chunk->GetId() == GetId(kLevelChunk)) {
                measure->PlaceChunkAt(chunk, m_index);
                // The loop must stop here, as moving the chunk can change the list being walked.
                break;
            }
        }
    }
    return true;
}

// The anchor must not be null, but it may lie in no measure, which gives index -1, or belong to no
// spanner, which gives spanner id 0.
COpLongChunkEndDel::COpLongChunkEndDel(CLongChunkEnd* anchor)
    : m_tag(anchor->GetTag()),
      m_position(anchor->GetPosition()),
      m_index(anchor->GetMeasure() != nullptr ? anchor->GetMeasure()->FindChunkIndex(anchor) : -1) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, anchor);
    SetPathFromMeasure(anchor->GetMeasure(), Ids(), Objects());
    Ids()[kLevelSubChunk] = anchor->GetData() != nullptr ? anchor->GetData()->GetId() : 0;
}

// The anchor taken out is destroyed on return, so pointers to it are dead once this gives true.
bool COpLongChunkEndDel::Execute(CLongChunkEnd* anchor) {
    // Only an anchor a measure holds is the score's to delete.
    std::unique_ptr<CMeasureChunk> taken = anchor != nullptr ? anchor->TakeFromMeasure(nullptr) : nullptr;
    return taken != nullptr;
}

std::unique_ptr<COperation> COpLongChunkEndDel::MakeInverse() const {
    std::unique_ptr<COpLongChunkEndCreate> inverse(new COpLongChunkEndCreate(m_tag, m_position, m_index));
    CopyAddressTo(*inverse);
    inverse->SetDepth(0);
    return inverse;
}

bool COpLongChunkEndDel::Apply() {
    if (!ResolveTargets()) return false;
    return Execute(dynamic_cast<CLongChunkEnd*>(GetPathObject<CScoreObject>(kLevelChunk)));
}

// --- COpLongChunkAssociate ---

COpLongChunkAssociate::COpLongChunkAssociate(CLongChunkData* data, CNoteChunk* note, bool add)
    : m_dataId(data != nullptr ? data->GetId() : 0), m_add(add) {
    // Event, stem and note make three levels below the measure. The walk goes upwards from the
    // note, and a missing parent leaves null for the levels above it.
    SetDepth(3);
    SetPathEntry(kLevelSubSubChunk, note);
    CStemChunk* stem = note != nullptr ? note->GetStemChunk() : nullptr;
    SetPathEntry(kLevelSubChunk, stem);
    CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    SetPathEntry(kLevelChunk, event);
    SetPathFromMeasure(event != nullptr ? event->GetMeasure() : nullptr, Ids(), Objects());
}

// A member directly in a measure needs one level. The spanner stays outside the path: it is
// remembered by id and looked up again when the atom is applied.
COpLongChunkAssociate::COpLongChunkAssociate(CLongChunkData* data, CMeasureChunk* member, bool add)
    : m_dataId(data != nullptr ? data->GetId() : 0), m_add(add) {
    SetDepth(1);
    SetPathEntry(kLevelChunk, member);
    SetPathFromMeasure(member != nullptr ? member->GetMeasure() : nullptr, Ids(), Objects());
}

COpLongChunkAssociate::COpLongChunkAssociate(CLongChunkData* data, CDurationChunk* stem, bool add)
    : m_dataId(data != nullptr ? data->GetId() : 0), m_add(add) {
    // Apply recognises the stem form by this depth.
    SetDepth(2);
    SetPathEntry(kLevelSubChunk, stem);
    CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    SetPathEntry(kLevelChunk, event);
    SetPathFromMeasure(event != nullptr ? event->GetMeasure() : nullptr, Ids(), Objects());
}

bool COpLongChunkAssociate::Execute(CLongChunkData* data, CNoteChunk* note, bool add) {
    return ExecuteMember(data, note, add);
}

// Sorts by the classes of spanner and member. Ties and glissandos take notes, pedal lines take
// steps, and the rest goes to AssociateMember, as does a note for a slur. Tie and pedal calls
// count as done whatever they found; so does removal from a glissando, while adding to one returns
// AddMember's own answer.
bool COpLongChunkAssociate::ExecuteMember(CLongChunkData* data, CScoreObject* member, bool add) {
    if (data == nullptr || member == nullptr) return false;
    auto* note = dynamic_cast<CNoteChunk*>(member);
    if (auto* tie = dynamic_cast<CTieChunkData*>(data); tie != nullptr && note != nullptr) {
        if (add) {
            tie->AddNote(note);
        } else {
            tie->RemoveNote(note);
        }
        return true;
    }
    if (auto* gliss = dynamic_cast<CGlissChunkData*>(data); gliss != nullptr && note != nullptr) {
        if (!add) {
            gliss->RemoveMember(note);
            return true;
        }
        return gliss->AddMember(note);
    }
    auto* step = dynamic_cast<CLongPedalStepChunk*>(member);
    if (auto* line = dynamic_cast<CLongPedalChunkData*>(data); line != nullptr && step != nullptr) {
        if (add) {
            line->AddStep(step);
        } else {
            line->RemoveStep(step);
        }
        return true;
    }
    // Beams and two-note tremolos take their stems themselves.
    auto* chunk = dynamic_cast<CChunk*>(member);
    return chunk != nullptr && data->AssociateMember(chunk, add);
}

std::unique_ptr<COperation> COpLongChunkAssociate::MakeInverse() const {
    // The member is the same, so only the flag turns: undoing an add is a removal, and the other
    // way round. The depth must stay as it is, because Apply chooses its branch by it.
    std::unique_ptr<COpLongChunkAssociate> inverse(new COpLongChunkAssociate(m_dataId, !m_add));
    CopyAddressTo(*inverse);
    return inverse;
}

bool COpLongChunkAssociate::Apply() {
    if (!ResolveTargets()) return false;
    if (auto* note = dynamic_cast<CNoteChunk*>(GetPathObject<CScoreObject>(kLevelSubSubChunk))) {
        CStaff* staff = note->GetStaff();
        return staff != nullptr && Execute(staff->FindChunkById(m_dataId), note, m_add);
    }
    if (GetDepth() == 2) {
        auto* stem = dynamic_cast<CDurationChunk*>(GetPathObject<CScoreObject>(kLevelSubChunk));
        auto* staff = GetPathObject<CStaff>(kLevelStaff);
        if (stem == nullptr || staff == nullptr) return false;
        CLongChunkData* data = staff->FindChunkById(m_dataId);
        // A spanner of another staff (a beam between staves) is looked for in the part's staves.
        if (data == nullptr && staff->GetSystemManager() != nullptr) {
            CSystemManager* manager = staff->GetSystemManager();
            for (int32_t i = 0; data == nullptr && i < manager->GetStaffCount(); ++i) {
                if (CStaff* other = manager->GetStaff(i)) data = other->FindChunkById(m_dataId);
            }
        }
        return ExecuteMember(data, stem, m_add);
    }
    // What is left is a chunk directly in the measure. Its spanner has to be in the chunk's own
    // staff, as other staves aren't searched here.
    auto* member = dynamic_cast<CMeasureChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    CStaff* staff = member != nullptr ? member->GetStaff() : nullptr;
    return staff != nullptr && ExecuteMember(staff->FindChunkById(m_dataId), member, m_add);
}

// --- COpLongChunkChangeStaff ---

COpLongChunkChangeStaff::COpLongChunkChangeStaff(CLongChunkData* data, CStaff* target) : CSpannerOperation(data) {
    // The inherited path names the staff the spanner is in, this second one the staff it goes to.
    SetPathFromStaff(target, m_targetIds, m_targetObjects);
}

bool COpLongChunkChangeStaff::Execute(CLongChunkData* data, CStaff* target) {
    if (data == nullptr || target == nullptr || data->GetStaff() == nullptr) return false;
    // The spanner itself changes hands, with no copy made here; owned holds it between the two
    // staves.
    std::unique_ptr<CLongChunkData> owned = data->GetStaff()->TakeLongChunk(data);
    return owned && target->AddLongChunk(std::move(owned)) != nullptr;
}

std::unique_ptr<COperation> COpLongChunkChangeStaff::MakeInverse() const {
    std::unique_ptr<COpLongChunkChangeStaff> inverse(new COpLongChunkChangeStaff());
    CopyAddressTo(*inverse);
    // Part and staff are exchanged between the two paths while the spanner's id stays. Moving
    // spanner 40 from staff 2 to staff 3 gives an inverse that looks for 40 in staff 3 and takes
    // it to staff 2.
    TIdPath& ids = inverse->Ids();
    ids[kLevelPart] = m_targetIds[kLevelPart];
    ids[kLevelStaff] = m_targetIds[kLevelStaff];
    inverse->m_targetIds[kLevelPart] = GetId(kLevelPart);
    inverse->m_targetIds[kLevelStaff] = GetId(kLevelStaff);
    return inverse;
}

void COpLongChunkChangeStaff::ReleaseTargets() {
    CScoreAtomOperation::ReleaseTargets();
    // The base call doesn't reach the second path, so its pointers are dropped here; left in place
    // they could outlive the staves.
    m_targetObjects.fill(nullptr);
}

bool COpLongChunkChangeStaff::Apply() {
    CLongChunkData* data = ResolveSpanner();
    // Both ends have to resolve before anything is moved.
    if (data == nullptr || !ResolvePath(GetScore(), m_targetIds, m_targetObjects)) return false;
    return Execute(data, static_cast<CStaff*>(m_targetObjects[kLevelStaff]));
}

// --- record or apply ---

namespace SpannerAtoms {

bool CreateLongChunk(CUndoTransaction* transaction, CStaff* staff, uint32_t tag, uint32_t id, int32_t kind) {
    // When the transaction records, the change goes in as an atom; otherwise the same change is
    // made at once and leaves no atom behind.
    if (Records(transaction)) return transaction->Add(std::make_unique<COpLongChunkCreate>(staff, tag, id, kind));
    return COpLongChunkCreate::Execute(staff, tag, id, kind);
}

bool CreateAnchor(CUndoTransaction* transaction, CLongChunkData* data, CMeasure* measure, uint32_t tag,
                  int32_t position) {
    // The transaction is needed even when nothing is recorded, because the anchor's id is drawn
    // from it.
    if (transaction == nullptr || data == nullptr || measure == nullptr) return false;
    const uint32_t id = uint32_t(transaction->NextObjectId());
    if (Records(transaction)) {
        return transaction->Add(std::make_unique<COpLongChunkEndCreate>(data, measure, tag, id, position));
    }
    return COpLongChunkEndCreate::Execute(measure, data->GetId(), tag, id, position);
}

bool Associate(CUndoTransaction* transaction, CLongChunkData* data, CNoteChunk* note, bool add) {
    if (Records(transaction)) return transaction->Add(std::make_unique<COpLongChunkAssociate>(data, note, add));
    return COpLongChunkAssociate::Execute(data, note, add);
}

bool Associate(CUndoTransaction* transaction, CLongChunkData* data, CChunk* member, bool add) {
    // Notes go to the overload with the three-level path; further down a stem gets two levels and
    // another chunk of a measure one.
    if (auto* note = dynamic_cast<CNoteChunk*>(member)) return Associate(transaction, data, note, add);
    if (!Records(transaction)) return COpLongChunkAssociate::ExecuteMember(data, member, add);
    if (auto* stem = dynamic_cast<CDurationChunk*>(member)) {
        return transaction->Add(std::make_unique<COpLongChunkAssociate>(data, stem, add));
    }
    // When recording, a member that is no note, stem or chunk of a measure can't be addressed, so
    // nothing is added and the result is false.
    auto* inMeasure = dynamic_cast<CMeasureChunk*>(member);
    return inMeasure != nullptr && transaction->Add(std::make_unique<COpLongChunkAssociate>(data, inMeasure, add));
}

}  // namespace SpannerAtoms
