/*
 * Implements the state shared by hairpins and crescendo words: kind, voice, base height, two
 * velocities and the list of member stems. The constructor picks velocities from the settings, and
 * Read replaces them with the stored ones after repairing values out of range. The voice and the
 * two anchors decide which stems RefreshMembers passes to the list. Velocity changes either go
 * straight to the field and refresh the staff's MIDI, or pass through an undo step.
 */
#include "score/symbols/spanners/DynamicsChunkData.h"

#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

CDynamicsChunkData::CDynamicsChunkData(uint32_t tag, uint32_t id, int32_t kind)
    : CLongChunkData(tag, id), m_members(CStemChunk::kDynamicsList) {
    // An unknown kind becomes a crescendo and keeps the header's velocities, 50 to 105, without
    // consulting the settings.
    if (kind != kCrescendo && kind != kDecrescendo) {
        m_kind = kCrescendo;
        return;
    }
    m_kind = kind;
    const int32_t soft = InternalSetting(kSettingSoftVelocity, kDefaultSoft, 0, 127);
    const int32_t loud = InternalSetting(kSettingLoudVelocity, kDefaultLoud, 0, 127);
    // With soft 50 and loud 105, a crescendo runs from 50 to 105 and a decrescendo from 105 to 50.
    m_startVelocity = kind == kCrescendo ? soft : loud;
    m_endVelocity = kind == kCrescendo ? loud : soft;
}

// The list is emptied while this object still exists, because Clear needs it as the owner.
CDynamicsChunkData::~CDynamicsChunkData() { m_members.Clear(this); }

void CDynamicsChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    int32_t voice = -1;
    // The byte is signed: 0xFF reads as -1. Files older than kVersionVoice have no such byte and
    // keep the -1 set above.
    if (reader.GetVersion() >= kVersionVoice) voice = static_cast<int8_t>(reader.ReadU8());
    const int32_t kind = static_cast<int32_t>(reader.ReadU32());
    m_baseHeight = static_cast<int32_t>(reader.ReadU32());
    int32_t start = reader.ReadU8();
    int32_t end = reader.ReadU8();
    // A damaged value, not broken structure: the dynamics line then belongs to no voice.
    if (voice < -1 || voice > 3) {
        reader.NoteRepair("spanner " + std::to_string(GetId()) + " (dynamics) has the impossible voice " +
                          std::to_string(voice) + "; it belongs to no voice");
        voice = -1;
    }
    if (kind != kCrescendo && kind != kDecrescendo) {
        Fail(reader, "(dynamics) has the impossible kind " + std::to_string(kind));
    }
    // A velocity is a damaged value too: it is held to the loudest.
    if (start > 127 || end > 127) {
        // Both values come from unsigned bytes, so only the upper bound needs a test: 200 becomes
        // 127, while 90 stays 90.
        reader.NoteRepair("spanner " + std::to_string(GetId()) + " (dynamics) has a velocity above 127 (" +
                          std::to_string(start) + " to " + std::to_string(end) + "); it is held to 127");
        start = std::min(start, 127);
        end = std::min(end, 127);
    }
    m_voice = voice;
    // Whatever was read, m_kind ends up as one of the two known kinds, which the rest of the code
    // relies on.
    m_kind = kind == kDecrescendo ? kDecrescendo : kCrescendo;
    m_startVelocity = start;
    m_endVelocity = end;
}

void CDynamicsChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    // The cast turns -1 into 0xFF, which Read turns back into -1. The field order here must match
    // Read.
    writer.WriteBigEndian(static_cast<uint8_t>(m_voice), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_baseHeight), 4);
    writer.WriteBigEndian(static_cast<uint8_t>(m_startVelocity), 1);
    writer.WriteBigEndian(static_cast<uint8_t>(m_endVelocity), 1);
}

void CDynamicsChunkData::RefreshMembers() {
    std::vector<CVerticalEventChunk*> events;
    // With an anchor missing, the vector stays empty and Refresh is still called, so the list is
    // brought up to date with no events.
    if (m_start != nullptr && m_end != nullptr) CollectEventsBetweenAnchors(events);
    m_members.Refresh(this, events, m_voice);
}

void CDynamicsChunkData::AcceptMember(CChunk* member) {
    // The tag is tested before the static_cast, so a chunk that is not a stem is ignored.
    if (member != nullptr && member->GetTag() == enf::Tag("stem")) m_members.Add(static_cast<CStemChunk*>(member));
}

void CDynamicsChunkData::ForgetMember(CChunk* member) { m_members.Remove(static_cast<CStemChunk*>(member)); }

void CDynamicsChunkData::SetStartVelocity(int32_t velocity) {
    m_startVelocity = velocity;
    RefreshStaffMidi();
}

void CDynamicsChunkData::SetEndVelocity(int32_t velocity) {
    m_endVelocity = velocity;
    RefreshStaffMidi();
}

bool CDynamicsChunkData::SetBeginEndVelocityUndoable(CUndoTransaction* transaction, int32_t start, int32_t end) {
    BeginStep(transaction, kStepDynamicsProperties);
    // The result is kept so that the step is closed before returning, whether or not the change
    // was made.
    const bool done = SpannerAtoms::RecordOrSet<COpDynamicsBeginEndVelocity>(transaction, this, start, end);
    CommitStep(transaction);
    return done;
}
