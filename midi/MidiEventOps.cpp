/*
 * Carries out reversible changes to MIDI events by address instead of by pointer. Each operation
 * stores a measure path and an event id, looks its target up in Apply and returns false when it
 * isn't found. Value changes and moves record the earlier state in Apply, and MakeInverse builds
 * the opposite operation from that record, so their inverse is right only after a successful
 * Apply. Insertion and deletion are each other's inverses and share the same id.
 */
#include "midi/MidiEventOps.h"

#include "midi/MidiChannelEvents.h"
#include "midi/MidiMeasure.h"
#include "midi/MidiMetaEvents.h"
#include "midi/MidiTrack.h"

void CMidiAtomOperation::SetPathFromPart(CMidiPart* part) {
    m_path = TMidiPath::OfPart(part);
    // -1 means that no event is addressed; without this reset an earlier event id would stay with
    // the new path.
    m_eventId = -1;
}

void CMidiAtomOperation::SetPathFromSystem(CMidiSystem* system) {
    m_path = TMidiPath::OfSystem(system);
    m_eventId = -1;
}

void CMidiAtomOperation::SetPathFromTrack(CMidiTrack* track) {
    m_path = TMidiPath::OfTrack(track);
    m_eventId = -1;
}

void CMidiAtomOperation::SetPathFromMeasure(CMidiMeasure* measure) {
    m_path = TMidiPath::OfMeasure(measure);
    m_eventId = -1;
}

void CMidiAtomOperation::SetPathFromEvent(CMidiTrackEvent* event) {
    // This call resets the id to -1, so the id has to be set after it.
    SetPathFromMeasure(event != nullptr ? event->GetMeasure() : nullptr);
    m_eventId = event != nullptr ? event->GetId() : -1;
}

CMidiMeasure* CMidiAtomOperation::ResolvePath() const { return m_path.FindMeasure(); }

CMidiTrackEvent* CMidiAtomOperation::ResolveEvent() const {
    CMidiMeasure* measure = ResolvePath();
    return measure != nullptr && m_eventId != -1 ? measure->FindEventById(m_eventId) : nullptr;
}

COpMidiControlChg::COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value)
    : m_controller(controller), m_value(value) {
    SetPathFromEvent(event);
}

bool COpMidiControlChg::Apply() {
    auto* event = dynamic_cast<CMidiControlEvent*>(ResolveEvent());
    if (event == nullptr) return false;
    // The old values are read at each application, not at construction, so the inverse restores
    // what was there just before this change.
    m_previousController = event->GetController();
    m_previousValue = event->GetValue();
    // SetValue masks by IsCoarse as it stands at the call, so keep the controller set before the
    // value.
    event->SetController(m_controller);
    event->SetValue(m_value);
    return true;
}

std::unique_ptr<COperation> COpMidiControlChg::MakeInverse() const {
    // The private constructor leaves the path empty, so CopyPathTo must follow; std::make_unique
    // could not reach that constructor.
    std::unique_ptr<COpMidiControlChg> inverse(new COpMidiControlChg(m_previousController, m_previousValue));
    CopyPathTo(*inverse);
    return inverse;
}

COpMidiEventTimeChg::COpMidiEventTimeChg(CMidiTrackEvent* event, int32_t tick) : m_tick(tick) { SetPathFromEvent(event); }

bool COpMidiEventTimeChg::Apply() {
    CMidiTrackEvent* event = ResolveEvent();
    CMidiTrack* track = event != nullptr && event->GetMeasure() != nullptr ? event->GetMeasure()->GetTrack() : nullptr;
    if (track == nullptr) return false;
    m_previousTick = event->GetAbsoluteTime();
    if (!track->MoveEventTo(event, m_tick, false)) return false;
    // The move can put the event in another measure, so the path is taken after it; under the old
    // path the inverse could miss the event.
    m_movedTo = TMidiPath::OfMeasure(event->GetMeasure());
    return true;
}

std::unique_ptr<COperation> COpMidiEventTimeChg::MakeInverse() const {
    std::unique_ptr<COpMidiEventTimeChg> inverse(new COpMidiEventTimeChg());
    inverse->SetPath(m_movedTo, GetEventId());
    inverse->m_tick = m_previousTick;
    return inverse;
}

COpMidiEventIns::COpMidiEventIns(CMidiMeasure* measure, int32_t id, int32_t tick, int32_t status, int32_t kind)
    : m_tick(tick), m_status(status), m_kind(kind) {
    SetPathFromMeasure(measure);
    // SetPathFromMeasure has just set the id to -1, so the path is stored again with the real id.
    SetPath(GetPath(), id);
}

CMidiTrackEvent* COpMidiEventIns::Execute(CMidiMeasure* measure, int32_t id, int32_t tick, int32_t status,
                                          int32_t kind) {
    std::unique_ptr<CMidiTrackEvent> event = measure != nullptr ? CreateMidiEvent(id, status, kind) : nullptr;
    if (event == nullptr) return nullptr;
    event->SetTimes(tick, tick);
    return measure->AddEvent(std::move(event));
}

bool COpMidiEventIns::Apply() { return Execute(ResolvePath(), GetEventId(), m_tick, m_status, m_kind) != nullptr; }

std::unique_ptr<COperation> COpMidiEventIns::MakeInverse() const {
    // The null event leaves the deletion without path and values; the path is copied next, and its
    // Apply reads the values from the event it finds.
    std::unique_ptr<COpMidiEventDel> inverse(new COpMidiEventDel(nullptr));
    CopyPathTo(*inverse);
    return inverse;
}

COpMidiEventDel::COpMidiEventDel(CMidiTrackEvent* event) {
    SetPathFromEvent(event);
    if (event == nullptr) return;
    m_tick = event->GetTime();
    m_status = event->GetStatus();
    m_kind = event->GetMetaType();
}

bool COpMidiEventDel::Apply() {
    CMidiTrackEvent* event = ResolveEvent();
    if (event == nullptr) return false;
    // The values are taken while the event still exists and replace those of the constructor,
    // which may be out of date by now.
    m_tick = event->GetTime();
    m_status = event->GetStatus();
    m_kind = event->GetMetaType();
    event->GetMeasure()->DeleteEvent(event);
    return true;
}

std::unique_ptr<COperation> COpMidiEventDel::MakeInverse() const {
    std::unique_ptr<COpMidiEventIns> inverse(new COpMidiEventIns());
    CopyPathTo(*inverse);
    inverse->m_tick = m_tick;
    inverse->m_status = m_status;
    inverse->m_kind = m_kind;
    return inverse;
}

COpMidiKeySignatureChg::COpMidiKeySignatureChg(CMidiTrackEvent* event, int32_t key, int32_t mode)
    : m_key(key), m_mode(mode) {
    SetPathFromEvent(event);
}

bool COpMidiKeySignatureChg::Apply() {
    // An event of another class under this id makes the cast null, as a missing event does, and
    // nothing is changed.
    auto* event = dynamic_cast<CMidiMetaKeySignature*>(ResolveEvent());
    if (event == nullptr) return false;
    m_previousKey = event->GetKey();
    m_previousMode = event->GetMode();
    event->SetKey(m_key);
    event->SetMode(m_mode);
    return true;
}

std::unique_ptr<COperation> COpMidiKeySignatureChg::MakeInverse() const {
    std::unique_ptr<COpMidiKeySignatureChg> inverse(new COpMidiKeySignatureChg(m_previousKey, m_previousMode));
    CopyPathTo(*inverse);
    return inverse;
}
