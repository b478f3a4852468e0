/*
 * Carries out the structural edits of the MIDI model as atoms that can be undone. Apart from the
 * division atom, which holds the root itself, an atom keeps a path of ids and looks its object up
 * anew in Apply, so it still finds an object that undo has made again under the same id. The
 * insertion and deletion templates reach the static Execute methods here through the level
 * structs; Execute acts at once on live objects and returns false when one is null or does not
 * belong. Apply notes the old state before changing it, so an inverse made after Apply restores
 * what Apply found.
 */
#include "midi/model/MidiStructureOps.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

// A null part gives a path without a root, and with that every Find method returns null. An atom
// built on nothing therefore fails in Apply instead of crashing.
TMidiPath TMidiPath::OfPart(CMidiPart* part) {
    TMidiPath path;
    if (part == nullptr) return path;
    path.root = part->GetRoot();
    path.part = part->GetId();
    return path;
}

TMidiPath TMidiPath::OfSystem(CMidiSystem* system) {
    if (system == nullptr) return {};
    TMidiPath path = OfPart(system->GetPart());
    path.system = system->GetId();
    return path;
}

TMidiPath TMidiPath::OfTrack(CMidiTrack* track) {
    if (track == nullptr) return {};
    TMidiPath path = OfPart(track->GetPart());
    path.track = track->GetId();
    return path;
}

// A measure hangs on two parents. The way up goes through the track, and the system id is added
// because making the measure again needs both.
TMidiPath TMidiPath::OfMeasure(CMidiMeasure* measure) {
    if (measure == nullptr) return {};
    TMidiPath path = OfTrack(measure->GetTrack());
    if (measure->GetSystem() != nullptr) path.system = measure->GetSystem()->GetId();
    path.measure = measure->GetId();
    return path;
}

CMidiPart* TMidiPath::FindPart() const { return root != nullptr ? root->FindPartById(part) : nullptr; }

CMidiSystem* TMidiPath::FindSystem() const {
    CMidiPart* found = FindPart();
    return found != nullptr ? found->FindSystemById(system) : nullptr;
}

CMidiTrack* TMidiPath::FindTrack() const {
    CMidiPart* found = FindPart();
    return found != nullptr ? found->FindTrackById(track) : nullptr;
}

// Resolved through part and track only; the system id in the path plays no role in finding a
// measure.
CMidiMeasure* TMidiPath::FindMeasure() const {
    CMidiTrack* found = FindTrack();
    return found != nullptr ? found->FindMeasureById(measure) : nullptr;
}

// Read before the deletion, since the index can no longer be asked once the system is gone.
TMidiSystemLevel::TData TMidiSystemLevel::Keep(const CMidiSystem& system) { return system.GetIndex(); }

bool TMidiSystemLevel::Insert(const TMidiPath& part, int32_t id, const TData& index) {
    return COpMidiSystemIns::Execute(part.FindPart(), id, index);
}

bool TMidiSystemLevel::Delete(CMidiSystem* system) { return COpMidiSystemDel::Execute(system); }

TMidiTrackLevel::TData TMidiTrackLevel::Keep(const CMidiTrack& track) { return {track.GetIndex(), track.GetName()}; }

bool TMidiTrackLevel::Insert(const TMidiPath& part, int32_t id, const TData& data) {
    return COpMidiTrackIns::Execute(part.FindPart(), id, data.index, data.name);
}

bool TMidiTrackLevel::Delete(CMidiTrack* track) { return COpMidiTrackDel::Execute(track); }

// Both parents come from the one path; if either id no longer resolves, Execute gets a null and
// refuses.
bool TMidiMeasureLevel::Insert(const TMidiPath& trackAndSystem, int32_t id, const TData&) {
    return COpMidiMeasureIns::Execute(trackAndSystem.FindTrack(), trackAndSystem.FindSystem(), id);
}

bool TMidiMeasureLevel::Delete(CMidiMeasure* measure) { return COpMidiMeasureDel::Execute(measure); }

COpMidiSystemIns::COpMidiSystemIns(CMidiPart* part, int32_t id, int32_t index)
    : TMidiInsertOp(TMidiPath::OfPart(part), id, index) {}

bool COpMidiSystemIns::Execute(CMidiPart* part, int32_t id, int32_t index) {
    if (part == nullptr) return false;
    part->InsertSystem(id, index, false);
    return true;
}

COpMidiSystemDel::COpMidiSystemDel(CMidiSystem* system) : TMidiDeleteOp(TMidiPath::OfSystem(system)) {}

// RemoveSystem hands back null when it took nothing out, and that becomes the failure result.
bool COpMidiSystemDel::Execute(CMidiSystem* system) {
    CMidiPart* part = system != nullptr ? system->GetPart() : nullptr;
    return part != nullptr && part->RemoveSystem(system, false) != nullptr;
}

COpMidiTrackIns::COpMidiTrackIns(CMidiPart* part, int32_t id, int32_t index, const std::string& name)
    : TMidiInsertOp(TMidiPath::OfPart(part), id, TMidiTrackData{index, name}) {}

// The track is complete with id and name before the part takes ownership of it.
bool COpMidiTrackIns::Execute(CMidiPart* part, int32_t id, int32_t index, const std::string& name) {
    if (part == nullptr) return false;
    auto track = std::make_unique<CMidiTrack>(id, part, false);
    track->SetOwnName(name);
    return part->InsertTrack(index, std::move(track));
}

COpMidiTrackDel::COpMidiTrackDel(CMidiTrack* track) : TMidiDeleteOp(TMidiPath::OfTrack(track)) {}

// The index is checked first because the result of RemoveTrack is not read; a track its part does
// not list must end in false.
bool COpMidiTrackDel::Execute(CMidiTrack* track) {
    CMidiPart* part = track != nullptr ? track->GetPart() : nullptr;
    if (part == nullptr || part->GetTrackIndex(track) < 0) return false;
    part->RemoveTrack(track, true);
    return true;
}

namespace {

// Joins the two parents of a new measure in one path; the part and root come from the track.
TMidiPath TrackAndSystem(CMidiTrack* track, CMidiSystem* system) {
    TMidiPath path = TMidiPath::OfTrack(track);
    if (system != nullptr) path.system = system->GetId();
    return path;
}

}  // namespace

COpMidiMeasureIns::COpMidiMeasureIns(CMidiTrack* track, CMidiSystem* system, int32_t id)
    : TMidiInsertOp(TrackAndSystem(track, system), id, {}) {}

bool COpMidiMeasureIns::Execute(CMidiTrack* track, CMidiSystem* system, int32_t id) {
    CMidiPart* part = track != nullptr ? track->GetPart() : nullptr;
    if (part == nullptr || system == nullptr || part->GetSystemIndex(system) < 0) return false;
    // The chain position of the system: after the track's measures in earlier systems.
    int position = 0;
    // With measures in systems 0, 1 and 3, a new one for system 2 passes positions 0 and 1 and
    // stops at 2, before the measure of system 3. Measures that stand in no system are passed
    // over.
    while (position < track->GetMeasureCount()) {
        const CMidiSystem* own = track->GetMeasure(position)->GetSystem();
        if (own != nullptr && own->GetIndex() >= system->GetIndex()) break;
        ++position;
    }
    return track->InsertMeasure(position, std::make_unique<CMidiMeasure>(id), system) != nullptr;
}

COpMidiMeasureDel::COpMidiMeasureDel(CMidiMeasure* measure) : TMidiDeleteOp(TMidiPath::OfMeasure(measure)) {}

bool COpMidiMeasureDel::Execute(CMidiMeasure* measure) {
    CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    if (track == nullptr || track->IndexOfMeasure(measure) < 0) return false;
    track->RemoveMeasure(measure, false, true);
    return true;
}

// The old name stays empty until Apply reads it from the track.
COpMidiTrackNameChg::COpMidiTrackNameChg(CMidiTrack* track, std::string name)
    : m_track(TMidiPath::OfTrack(track)), m_name(std::move(name)) {}

bool COpMidiTrackNameChg::Apply() {
    CMidiTrack* track = m_track.FindTrack();
    // Asked at Apply and not when the atom is built, as the track may have gained a staff in
    // between; a track with a staff is refused.
    if (track == nullptr || track->GetStaff() != nullptr) return false;
    m_previous = track->GetOwnName();
    // The cast gives null when the track has no track-name event; then only the own name changes
    // and no event is added.
    if (auto* event = dynamic_cast<CMidiMetaText*>(
            track->FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeTrackName))) {
        event->SetText(m_name);
    }
    track->SetOwnName(m_name);
    return true;
}

std::unique_ptr<COperation> COpMidiTrackNameChg::MakeInverse() const {
    // Plain new, because std::make_unique cannot reach the private constructor. That constructor
    // copies the path, so the track need not exist at this moment.
    std::unique_ptr<COpMidiTrackNameChg> inverse(new COpMidiTrackNameChg(m_track, m_previous));
    // Lets the inverse be inverted in turn before it was ever applied.
    inverse->m_previous = m_name;
    return inverse;
}

// The root is kept as a pointer and not by id, so it has to outlive the atom.
COpMidiDivisionChg::COpMidiDivisionChg(CMidi* root, int32_t ticksPerQuarter)
    : m_root(root), m_ticksPerQuarter(ticksPerQuarter), m_previous(root != nullptr ? root->GetTicksPerQuarter() : 0) {}

bool COpMidiDivisionChg::Execute(CMidi* root, int32_t ticksPerQuarter) {
    return root != nullptr && root->ApplyDivision(ticksPerQuarter);
}

bool COpMidiDivisionChg::Apply() {
    if (m_root == nullptr) return false;
    // Noted before the change; if the root refuses the new division, old and current value are the
    // same and the inverse changes nothing.
    m_previous = m_root->GetTicksPerQuarter();
    return Execute(m_root, m_ticksPerQuarter);
}

std::unique_ptr<COperation> COpMidiDivisionChg::MakeInverse() const {
    auto inverse = std::make_unique<COpMidiDivisionChg>(m_root, m_previous);
    inverse->m_previous = m_ticksPerQuarter;
    return inverse;
}

// Both arrays use the order numerator, denominator, clocks, notated 32nds. Without a system the
// path stays empty and the defaults of the old values remain.
COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiSystem* system, int32_t numerator, int32_t denominator,
                                                 int32_t clocks, int32_t notated32nds)
    : m_system(TMidiPath::OfSystem(system)), m_values{numerator, denominator, clocks, notated32nds} {
    if (system == nullptr) return;
    m_previous[0] = system->GetNumerator();
    m_previous[1] = system->GetDenominator();
    m_previous[2] = system->GetClocks();
    m_previous[3] = system->GetNotated32nds();
}

// The constructor it delegates to fills the old values from the system, then the event's own
// replace them until Apply reads the system again.
COpMidiTimeSignatureChg::COpMidiTimeSignatureChg(CMidiTimeSignature* event, int32_t numerator, int32_t denominator,
                                                 int32_t clocks, int32_t notated32nds)
    : COpMidiTimeSignatureChg(event != nullptr && event->GetMeasure() != nullptr ? event->GetMeasure()->GetSystem()
                                                                                 : nullptr,
                              numerator, denominator, clocks, notated32nds) {
    if (event != nullptr) event->GetSignature(m_previous[0], m_previous[1], m_previous[2], m_previous[3]);
}

bool COpMidiTimeSignatureChg::Execute(CMidiSystem* system, int32_t numerator, int32_t denominator, int32_t clocks,
                                      int32_t notated32nds) {
    return system != nullptr && system->ApplyTimeSignature(numerator, denominator, clocks, notated32nds);
}

bool COpMidiTimeSignatureChg::Apply() {
    CMidiSystem* system = m_system.FindSystem();
    if (system == nullptr) return false;
    // Has to come before Execute, which overwrites these values in the system.
    m_previous[0] = system->GetNumerator();
    m_previous[1] = system->GetDenominator();
    m_previous[2] = system->GetClocks();
    m_previous[3] = system->GetNotated32nds();
    return Execute(system, m_values[0], m_values[1], m_values[2], m_values[3]);
}

// After a change from 4/4 to 3/4 the inverse carries 4/4 as its values and 3/4 as its old ones.
std::unique_ptr<COperation> COpMidiTimeSignatureChg::MakeInverse() const {
    CMidiSystem* system = m_system.FindSystem();
    auto inverse = std::make_unique<COpMidiTimeSignatureChg>(system, m_previous[0], m_previous[1], m_previous[2],
                                                             m_previous[3]);
    // The constructor leaves an empty path when the system does not exist right now; the copied
    // one can still find it later.
    inverse->m_system = m_system;
    // Replaces what the constructor read from the system, which may already hold something else.
    for (int i = 0; i < 4; ++i) inverse->m_previous[i] = m_values[i];
    return inverse;
}
