/*
 * Derives a MIDI model from a score and keeps the two in step as the score changes. A full build
 * goes from parts to systems, then staffs, measures, chunks and notes, linking each score object
 * with its MIDI partner on the way. Those links are the shared state: later edits use them to find
 * the event to update, and ties, spanners and resyncing look up notes through them. Order matters,
 * since systems must exist before measures, measures before notes and notes before the spanner
 * groups that collect them. The score reaches the same per-chunk functions through one sync
 * object, which also marks the touched measures as invalid.
 */
#include "midi/fromscore/ScoreToMidi.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/fromscore/MidiNoteGroup.h"
#include "midi/fromscore/MidiOrnamentGroups.h"
#include "midi/model/MidiPart.h"
#include "midi/fromscore/MidiPerformanceGroups.h"
#include "midi/events/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/fromscore/ScorePartner.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/events/ControlChange.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/events/MidiChunk.h"
#include "score/symbols/notes/NoteBaseChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/events/TempoChange.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/DynamicsChunkData.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/StemMembers.h"
#include "score/symbols/spanners/TempoChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

// Packs four characters into one number, the first in the highest byte, so "stem" becomes
// 0x7374656D. The array length of 5 counts the terminating zero, and text of any other length does
// not compile.
constexpr uint32_t Tag(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

CMidi* RootOf(const CMidiMeasure* measure) {
    const CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    return track != nullptr ? track->GetRoot() : nullptr;
}

// Without a root there is nobody to hand out ids, and the event gets id 0.
int32_t NewId(const CMidiMeasure* measure) {
    CMidi* root = RootOf(measure);
    return root != nullptr ? root->NewObjectId() : 0;
}

// Voices run from 0 to 3. Any other voice, a track without a staff or a root without a document
// gives null, which the callers pass on as the event's instrument.
CMidiInstrument* VoiceInstrument(const CMidiMeasure* measure, int32_t voice) {
    if (voice < 0 || voice > 3 || measure == nullptr || measure->GetTrack() == nullptr) return nullptr;
    CStaff* staff = measure->GetTrack()->GetStaff();
    CMidi* root = RootOf(measure);
    IMidiInstrumentHost* host = root != nullptr ? root->GetDocument() : nullptr;
    if (staff == nullptr || host == nullptr) return nullptr;
    return host->GetVoiceInstrument(*staff, voice);
}

// Clamping before the cast keeps a large 64-bit value from wrapping to a wrong sign.
int32_t Ticks(const CMidiMeasure& measure, int64_t units) {
    return measure.ScoreUnitsToTicks(static_cast<int32_t>(std::clamp<int64_t>(units, INT32_MIN, INT32_MAX)));
}

// Start and duration cut at the measure's length: a note passing the end ends there, one starting
// at or past it lasts 0 at the end.
void ClipToMeasure(int32_t length, int32_t& start, int32_t& duration) {
    // With length 1920, a note at 1800 lasting 240 is cut to 120, and one at 2000 becomes start
    // 1920 with duration 0. The sum is made in 64 bits so that it cannot overflow.
    if (int64_t{start} + duration > length) {
        if (length - int64_t{start} > 0) {
            duration = length - start;
        } else {
            duration = 0;
            start = length;
        }
    }
}

// A new event of the chunk's measure, or the existing one re-sorted; linked with the chunk.
CMidiTrackEvent* PlaceEvent(CMidiMeasure* measure, std::unique_ptr<CMidiTrackEvent> made, CMidiTrackEvent* existing,
                            CScoreSyncObject& chunk) {
    // Callers pass either a new event or an existing one. When existing is set, made is not used;
    // when it is null, the measure takes ownership of made and the returned pointer is the
    // measure's.
    CMidiTrackEvent* event = existing;
    if (event == nullptr) {
        event = measure->AddEvent(std::move(made));
    } else if (event->GetMeasure() != nullptr) {
        // The caller has already changed the event's time, so its place in the measure's order has
        // to be found again before the link is renewed.
        event->GetMeasure()->KeepEventSorted(event);
    }
    chunk.Link(event);
    return event;
}

CMidiMeasure* MidiMeasureOfChunk(const CChunk& chunk) {
    if (const auto* placed = dynamic_cast<const CMeasureChunk*>(&chunk)) return MidiMeasureOf(placed->GetMeasure());
    if (const auto* duration = dynamic_cast<const CDurationChunk*>(&chunk)) return MidiMeasureOf(duration->GetMeasure());
    return nullptr;
}

// The MIDI notes of a stem's heads.
void AddStemNotes(const CDurationChunk* stem, std::vector<CMidiNote*>& notes) {
    // Heads that have no MIDI note yet are skipped, so the result depends on the notes having been
    // built first.
    if (stem == nullptr) return;
    for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) {
        if (auto* note = dynamic_cast<CMidiNote*>(head->GetMidiPartner())) notes.push_back(note);
    }
}

// The MIDI notes a spanner covers.
std::vector<CMidiNote*> CollectSpannerNotes(const CLongChunkData& data) {
    // A spanner of a kind not tested below gives an empty list. The notes come in the order of the
    // members, and a stem's chord notes stand together.
    std::vector<CMidiNote*> notes;
    auto fromMembers = [&notes](const CStemMembers& members) {
        for (const CStemChunk* stem : members.Get()) AddStemNotes(stem, notes);
    };
    if (const auto* slur = dynamic_cast<const CSlurChunkData*>(&data)) {
        fromMembers(slur->GetMembers());
    } else if (const auto* trill = dynamic_cast<const CTrillChunkData*>(&data)) {
        fromMembers(trill->GetMembers());
    } else if (const auto* dynamics = dynamic_cast<const CDynamicsChunkData*>(&data)) {
        fromMembers(dynamics->GetMembers());
    } else if (const auto* tempo = dynamic_cast<const CTempoChunkData*>(&data)) {
        // A tempo spanner acts on time itself, so the notes of all voices in its events are taken,
        // not those of one line of stems.
        for (const CVerticalEventChunk* event : tempo->GetMemberEvents()) {
            for (const CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr;
                 voice = event->NextVoiceChunk(voice)) {
                AddStemNotes(voice, notes);
            }
        }
    } else if (const auto* gliss = dynamic_cast<const CGlissChunkData*>(&data)) {
        // A glissando counts its two end notes alone; either may be missing.
        for (const CNoteChunk* head : {gliss->GetStartNote(), gliss->GetEndNote()}) {
            auto* note = head != nullptr ? dynamic_cast<CMidiNote*>(head->GetMidiPartner()) : nullptr;
            if (note != nullptr) notes.push_back(note);
        }
    } else if (const auto* tremolo = dynamic_cast<const CLongTremoloChunkData*>(&data)) {
        AddStemNotes(tremolo->GetFirstStem(), notes);
        AddStemNotes(tremolo->GetSecondStem(), notes);
    }
    return notes;
}

// The notes a voice sounds: a stem's heads or a tablature stem's fret notes.
std::vector<CNoteBaseChunk*> NotesOfVoice(CDurationChunk& voice) {
    // The result is a separate list, so callers may build or delete MIDI notes while they go
    // through it.
    std::vector<CNoteBaseChunk*> notes;
    if (auto* tab = dynamic_cast<CTabulatureStemChunk*>(&voice)) {
        const auto heads = tab->GetTabNotes();
        notes.reserve(heads.size());
        for (CTabulatureNoteChunk* head : heads) notes.push_back(head);
        return notes;
    }
    for (CNoteChunk* head = voice.GetFirstNote(); head != nullptr; head = voice.GetNextNote(head)) notes.push_back(head);
    return notes;
}

// The tie partner of a note chunk in one direction (next: the note it ties to).
CNoteBaseChunk* TiedChunk(const CNoteBaseChunk& chunk, bool next) {
    return next ? chunk.GetNextTiedNote() : chunk.GetPrevTiedNote();
}

// Passes the score's change notices on to the free functions of the same names. The leading :: is
// needed there, as the member names hide those functions. The class holds no data, so one object
// can serve several scores.
class CScoreToMidiSync : public IScoreMidiSync {
public:
    // The measure is found through the stem, and the present partner is handed over so that the
    // note is updated in place and not added twice.
    void BuildMidiNote(CNoteBaseChunk& note) override {
        const CDurationChunk* stem = note.GetStem();
        CMidiMeasure* measure = stem != nullptr ? MidiMeasureOf(stem->GetMeasure()) : nullptr;
        if (measure == nullptr) return;
        ::BuildMidiNote(&note, measure, dynamic_cast<CMidiNote*>(note.GetMidiPartner()));
        measure->Invalidate(true);
    }
    void RemoveMidiNote(CNoteBaseChunk& note) override {
        auto* event = dynamic_cast<CMidiTrackEvent*>(note.GetMidiPartner());
        // The measure is fetched before the deletion, since the event can no longer be asked for
        // it afterwards.
        CMidiMeasure* measure = event != nullptr ? event->GetMeasure() : nullptr;
        if (measure == nullptr) return;
        measure->DeleteEvent(event);
        measure->Invalidate(true);
    }
    void CreateMidiEventForChunk(CMeasureChunk& chunk) override {
        CMidiMeasure* measure = MidiMeasureOfChunk(chunk);
        if (measure == nullptr) return;
        // For a vertical event the heads get their notes first, then each voice refreshes its
        // groups, and the event's own lyric and arpeggio come last. Partners that exist are
        // reused, unlike in SyncMeasureToMidi.
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(&chunk)) {
            for (CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr;
                 voice = event->NextVoiceChunk(voice)) {
                for (CNoteBaseChunk* head : NotesOfVoice(*voice)) {
                    ::BuildMidiNote(head, measure, dynamic_cast<CMidiNote*>(head->GetMidiPartner()));
                }
                ::CreateMidiEventForChunk(*voice, measure, nullptr);
            }
        }
        ::CreateMidiEventForChunk(chunk, measure, dynamic_cast<CMidiTrackEvent*>(chunk.GetMidiPartner()));
        measure->Invalidate(true);
    }
    void RemoveControlChunkEvents(CMeasureChunk& chunk) override {
        // The measure is looked up before anything is deleted, so it can still be invalidated at
        // the end, also when the chunk had no events.
        CMidiMeasure* measure = MidiMeasureOfChunk(chunk);
        ::RemoveControlChunkEvents(chunk);
        // The notes of a vertical event and a linked event leave with the chunk.
        std::vector<CMidiTrackEvent*> leaving;
        // Events are collected first and deleted in a second loop, so no deletion happens while
        // the voices and heads are still being walked.
        if (auto* event = dynamic_cast<CMidiTrackEvent*>(chunk.GetMidiPartner())) leaving.push_back(event);
        if (auto* column = dynamic_cast<CVerticalEventChunk*>(&chunk)) {
            for (CDurationChunk* voice = column->NextVoiceChunk(nullptr); voice != nullptr;
                 voice = column->NextVoiceChunk(voice)) {
                for (CNoteBaseChunk* head : NotesOfVoice(*voice)) {
                    if (auto* note = dynamic_cast<CMidiTrackEvent*>(head->GetMidiPartner())) leaving.push_back(note);
                }
            }
        }
        for (CMidiTrackEvent* event : leaving) {
            if (CMidiMeasure* holder = event->GetMeasure()) holder->DeleteEvent(event);
        }
        if (measure != nullptr) measure->Invalidate(true);
    }
    void LinkTiedMidiNotes(CNoteBaseChunk& first, CNoteBaseChunk& second) override {
        ::LinkTiedMidiNotes(first, second);
    }
    void ClearMidiTiePrevious(CNoteBaseChunk& note) override { ::ClearMidiTiePrevious(note); }
    void CreateLongChunkGroup(CLongChunkData& data) override { ::CreateLongChunkGroup(data); }
    void RefreshDurationGroups(CDurationChunk& chunk) override { RefreshDurationChunkGroups(chunk); }
    void InvalidateMeasure(CMeasure& measure, bool regroup) override {
        if (CMidiMeasure* midi = MidiMeasureOf(&measure)) midi->Invalidate(regroup);
    }
    void ForgetControlSource(CMidiTrackEvent& event) override {
        if (auto* control = dynamic_cast<CMidiControlEvent*>(&event)) control->ForgetControlSource();
    }
    // A staff with no MIDI track as partner is ignored.
    void RefreshVoicePrograms(CStaff& staff) override {
        if (auto* track = dynamic_cast<CMidiTrack*>(staff.GetMidiPartner())) track->ServeInstrumentsInUse();
    }
};

}  // namespace

// The static object is made at the first call and lives until the program ends, so the plain
// pointer a score keeps to it stays valid.
IScoreMidiSync& GetScoreToMidiSync() {
    static CScoreToMidiSync sync;
    return sync;
}

void ConnectScoreToMidi(CScore& score) {
    // The sync object is set before syncing is enabled, so no notice can arrive without a
    // receiver.
    score.SetMidiSync(&GetScoreToMidiSync());
    score.EnableMidiSync(true);
}

bool IsScoreToMidiSyncOn(const CMeasure* measure) {
    const CScore* score = measure != nullptr ? measure->GetScore() : nullptr;
    // Syncing counts as on when there is no measure or no score to ask. Only a score that has
    // switched it off blocks the work.
    return score == nullptr || score->IsMidiSyncEnabled();
}

namespace {

const CMeasure* MeasureOfHead(const CNoteBaseChunk* chunk) {
    const CDurationChunk* stem = chunk != nullptr ? chunk->GetStem() : nullptr;
    return stem != nullptr ? stem->GetMeasure() : nullptr;
}

}  // namespace

CMidiMeasure* MidiMeasureOf(const CMeasure* measure) {
    // Null both for a measure without a partner and for a partner of another kind, so callers need
    // one test.
    return measure != nullptr ? dynamic_cast<CMidiMeasure*>(measure->GetMidiPartner()) : nullptr;
}

// Tempo ----------------------------------------------------------------------------------------------

int32_t GetBeatDuration(int32_t beatUnit, int32_t dots) { return CTempoMarkChunk::GetBeatDuration(beatUnit, dots); }

// Scales by the length of the beat against a quarter: with a dotted quarter of 24576 units and a
// quarter of 16384, 80 beats become 120 quarters. The division drops any fraction.
int32_t BeatTempoToQuarterTempo(int32_t beatUnit, int32_t dots, int32_t beatsPerMinute) {
    const int64_t quarter = GetBeatDuration(4, 0);
    if (quarter <= 0) return beatsPerMinute;
    return static_cast<int32_t>(int64_t{beatsPerMinute} * GetBeatDuration(beatUnit, dots) / quarter);
}

// The inverse of BeatTempoToQuarterTempo, with 16384 as the quarter's length. Both round down, so
// a round trip may lose a beat: 100 quarters give 66 dotted quarters, which turn back into 99.
int32_t QuarterTempoToBeatTempo(int32_t quarterBeatsPerMinute, int32_t beatUnit, int32_t dots) {
    const int64_t beat = GetBeatDuration(beatUnit, dots);
    if (beat <= 0) return quarterBeatsPerMinute;
    return static_cast<int32_t>(int64_t{quarterBeatsPerMinute} * 16384 / beat);
}

// Building ---------------------------------------------------------------------------------------------

bool BuildMidiFromScore(CScore& score, CMidi& midi) {
    // A failed build leaves no half-made model behind: the parts finished before the failure are
    // removed too.
    if (BuildMidiParts(score, midi)) return true;
    midi.RemoveAllParts();
    return false;
}

// Clears the model first, so it can be called again on a filled one. It returns false for a score
// without parts or with a null part and then leaves the parts built so far, which
// BuildMidiFromScore removes.
bool BuildMidiParts(CScore& score, CMidi& midi) {
    midi.RemoveAllParts();
    midi.SetQuarterTempo(score.GetQuarterTempo());
    if (CMidiTempo* tempo = midi.GetDefaultTempo()) tempo->SetBPM(score.GetQuarterTempo());
    if (score.GetPartCount() == 0) return false;
    for (int32_t i = 0; i < score.GetPartCount(); ++i) {
        CPart* part = score.GetPart(i);
        if (part == nullptr) return false;
        auto made = std::make_unique<CMidiPart>(static_cast<int32_t>(part->GetId()), &midi);
        CMidiPart* midiPart = made.get();
        // The part joins the model before its contents are built, because building asks the
        // track's root for new ids. The raw pointer taken above stays valid after the move, as
        // only the ownership passes over.
        midi.InsertPart(i, std::move(made));
        if (!BuildMidiPart(*part, *midiPart)) return false;
        if (score.GetAutoDrumPart() == part) midi.SetAutoDrumPart(midiPart);
    }
    midi.RefreshDefaultTempo();
    // The default tempo is fetched and set again after the refresh, so the score's tempo is the
    // value that stands at the end.
    if (CMidiTempo* tempo = midi.GetDefaultTempo()) tempo->SetBPM(score.GetQuarterTempo());
    return true;
}

bool BuildMidiPart(CPart& part, CMidiPart& midiPart) {
    // Old tracks go first, then the systems are made from the score's columns, and the staffs
    // follow. BuildMidiTrack needs the full set of systems, since it fills a short track up to
    // their number.
    midiPart.ResetTracks();
    part.Link(&midiPart);
    CSystemManager* manager = part.GetSystemManager();
    if (manager == nullptr) return false;
    for (int32_t i = 0; i < manager->GetSystemCount(); ++i) {
        CSystem* column = manager->GetSystem(i);
        CMidiSystem* system = midiPart.InsertSystem(static_cast<int32_t>(column->GetId()), i, false);
        column->Link(system);
        // Set while the system is the last, each change reaches no further systems. A fresh system
        // is of free length until then: the score's columns are timed, and their duration chunks
        // join their MIDI groups as their measures are built below, so the change of length does
        // not time the column again.
        SyncSystemSettingsToMidi(*column, *system, true);
    }
    for (int32_t i = 0; i < manager->GetStaffCount(); ++i) {
        CStaff* staff = manager->GetStaff(i);
        // Ossia staffs get no track, so a track's position can be lower than that of its staff
        // among all staffs.
        if (staff == nullptr || staff->IsOssia()) continue;
        auto track = std::make_unique<CMidiTrack>(static_cast<int32_t>(staff->GetId()), &midiPart, false);
        CMidiTrack* made = track.get();
        midiPart.AppendTrack(std::move(track));
        if (!BuildMidiTrack(*staff, *made)) return false;
    }
    return true;
}

// Works in two passes: the first makes and links empty measures, the second fills them. A note at
// a barline can be tied only if its measure already knows the next one, which IsTickContinuation
// asks for.
bool BuildMidiTrack(CStaff& staff, CMidiTrack& track) {
    staff.Link(&track);
    CMidiPart* part = track.GetPart();
    CMidi* root = track.GetRoot();
    std::vector<std::pair<CMeasure*, CMidiMeasure*>> pairs;
    for (int32_t i = 0; i < staff.GetMeasureCount(); ++i) {
        CMeasure* measure = staff.GetMeasure(i);
        if (measure == nullptr) continue;
        CMidiMeasure* midiMeasure =
            track.AppendMeasure(std::make_unique<CMidiMeasure>(static_cast<int32_t>(measure->GetId())), nullptr);
        if (midiMeasure == nullptr) return false;
        // The system's signature and length are settled before any note is placed, because ticks
        // are converted and clipped by the measure's length.
        if (CSystem* column = measure->GetSystem(); column != nullptr && midiMeasure->GetSystem() != nullptr) {
            column->Link(midiMeasure->GetSystem());
            SyncSystemSettingsToMidi(*column, *midiMeasure->GetSystem());
        }
        measure->Link(midiMeasure);
        pairs.emplace_back(measure, midiMeasure);
    }
    // A staff with fewer measures than the part has systems gets empty measures at the end, so the
    // track covers every system of the part.
    while (part != nullptr && track.GetMeasureCount() < part->GetSystemCount()) {
        if (track.AppendMeasure(std::make_unique<CMidiMeasure>(root != nullptr ? root->NewObjectId() : 0), nullptr) ==
            nullptr) {
            return false;
        }
    }
    for (auto& [measure, midiMeasure] : pairs) SyncMeasureToMidi(*measure, *midiMeasure);
    // Spanners come after the notes of the whole staff, since their groups collect the MIDI
    // partners of the heads and one spanner may cross several measures.
    for (const auto& data : staff.GetLongChunks()) CreateLongChunkGroup(*data);
    if (CMidiMeasure* last = track.GetLastMeasure(); last != nullptr && last->GetSystem() != nullptr) {
        // The track ends where its last system ends, start tick plus length, and not at its last
        // note. The sum is made in 64 bits and then clamped.
        track.PlaceEndOfTrack(
            ClampMidiTick(int64_t{last->GetSystem()->GetStartTick()} + last->GetSystem()->GetLength()));
    }
    // Building marks measures as invalid many times; the waiting ones are worked off here, when
    // notes and spanner groups are in place.
    if (part != nullptr) part->GetPendingMeasures().Process(true);
    return true;
}

void SyncSystemSettingsToMidi(CSystem& column, CMidiSystem& midiSystem, bool columnTimed) {
    // A column without a time signature chunk is treated as 4/4.
    int32_t numerator = 4;
    int32_t denominator = 4;
    if (const CTimeSignatureChunk* signature = column.GetTimeSignature()) signature->GetSignature(numerator, denominator);
    if (denominator < 1) denominator = numerator;
    // Each change recomputes the following systems: only changes are applied.
    const bool signatureHeld = midiSystem.GetNumerator() == numerator && midiSystem.GetDenominator() == denominator &&
                               midiSystem.GetClocks() == 120 && midiSystem.GetNotated32nds() == 8;
    // A signature with the right numbers is not enough for the first system, which must also hold
    // its own event. A later system may do without one.
    const bool eventHeld = midiSystem.GetTimeSignatureEvent() != nullptr || midiSystem.GetPrevious() != nullptr;
    if (!signatureHeld || !eventHeld) midiSystem.ApplyTimeSignature(numerator, denominator, 120, 8);
    // A multi-measure rest of 8 makes one system stand for 8 measures. A count below 1 is raised
    // to 1, and a count above the maximum is cut to it.
    const int32_t count = std::clamp(column.GetMultiRestCount(), 1, CMidiSystem::kMaxMeasureCount);
    if (midiSystem.GetMeasureCount() != count) midiSystem.SetMeasureCount(count);
    midiSystem.SetFreeLength(column.GetMultiRestCount() > 1, columnTimed);
}

// MIDI writes a key as one signed number: three sharps are 3 and three flats are -3. Any other
// kind of signature gives 0.
void SyncKeySignatureToMidi(const CKeySignatureChunk& chunk, CMidiMeasure& midiMeasure) {
    int32_t key = 0;
    if (chunk.GetKind() == CKeySignatureChunk::kSharps) key = chunk.GetCount();
    if (chunk.GetKind() == CKeySignatureChunk::kFlats) key = -int32_t{chunk.GetCount()};
    midiMeasure.ApplyKeySignature(key, 0);
}

// Meant for a MIDI measure that has no notes yet: null is passed as the existing note, so every
// head gets a new one, and a second call would add the notes again.
bool SyncMeasureToMidi(CMeasure& measure, CMidiMeasure& midiMeasure) {
    if (CSystem* column = measure.GetSystem(); column != nullptr && midiMeasure.GetSystem() != nullptr) {
        SyncSystemSettingsToMidi(*column, *midiMeasure.GetSystem());
    }
    if (const CKeySignatureChunk* key = measure.GetKeySignature()) SyncKeySignatureToMidi(*key, midiMeasure);
    // The chunks are walked in a copy of the list, so a change to the measure's own list during
    // the work cannot break the loop.
    const std::vector<CMeasureChunk*> chunks(measure.GetChunks().begin(), measure.GetChunks().end());
    for (CMeasureChunk* chunk : chunks) {
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) {
            for (CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr;
                 voice = event->NextVoiceChunk(voice)) {
                for (CNoteBaseChunk* head : NotesOfVoice(*voice)) BuildMidiNote(head, &midiMeasure, nullptr);
                CreateMidiEventForChunk(*voice, &midiMeasure, nullptr);
            }
        }
        CreateMidiEventForChunk(*chunk, &midiMeasure, nullptr);
    }
    midiMeasure.Invalidate(true);
    return true;
}

CMidiPart* CreateMidiPartForScorePart(CPart& part, CMidi& midi) {
    CScore* score = midi.GetScore();
    int index = midi.GetPartCount();
    // The new part takes the position its partner has in the score. Without a score, or when the
    // score does not list the part, it goes to the end.
    if (score != nullptr) {
        for (int32_t i = 0; i < score->GetPartCount(); ++i) {
            if (score->GetPart(i) == &part) index = i;
        }
    }
    CMidiPart* midiPart = midi.CreatePart(index);
    part.Link(midiPart);
    BuildMidiPart(part, *midiPart);
    return midiPart;
}

// The system gets the same index as its column, and null is returned when the column's manager
// does not list it. Signature and length are not set here; SyncSystemSettingsToMidi does that.
CMidiSystem* CreateMidiSystemForScoreSystem(CSystem& column, CMidiPart& midiPart) {
    const CSystemManager* manager = column.GetSystemManager();
    const int32_t index = manager != nullptr ? manager->IndexOfSystem(&column) : CSystemManager::kNotFound;
    if (manager == nullptr || index == CSystemManager::kNotFound || index < 0) return nullptr;
    CMidiSystem* system = midiPart.InsertSystem(static_cast<int32_t>(column.GetId()), index, false);
    column.Link(system);
    return system;
}

CMidiTrack* CreateMidiTrackForStaff(CStaff& staff, CMidiPart& midiPart) {
    auto track = std::make_unique<CMidiTrack>(static_cast<int32_t>(staff.GetId()), &midiPart, false);
    CMidiTrack* made = track.get();
    const CSystemManager* manager = staff.GetSystemManager();
    const int32_t regular = manager != nullptr ? manager->GetRegularStaffIndex(&staff) : staff.GetRegularIndex();
    // The index counts regular staffs and adds one, so the first regular staff gives track index
    // 1. The track is inserted before it is built, as in BuildMidiPart.
    midiPart.InsertTrack(regular + 1, std::move(track));
    BuildMidiTrack(staff, *made);
    return made;
}

CMidiMeasure* CreateMidiMeasureForScoreMeasure(CMeasure& measure, CMidiSystem& midiSystem) {
    CStaff* staff = measure.GetStaff();
    // The staff must already have a track, and the system must belong to that track's part;
    // otherwise nothing is made and null is returned.
    auto* track = staff != nullptr ? dynamic_cast<CMidiTrack*>(staff->GetMidiPartner()) : nullptr;
    CMidiPart* part = track != nullptr ? track->GetPart() : nullptr;
    const int index = part != nullptr ? part->GetSystemIndex(&midiSystem) : -1;
    if (index < 0) return nullptr;
    CMidiMeasure* midiMeasure = track->InsertMeasure(
        std::min(index, track->GetMeasureCount()), std::make_unique<CMidiMeasure>(static_cast<int32_t>(measure.GetId())),
        &midiSystem);
    if (midiMeasure == nullptr) return nullptr;
    // The link has to come before the sync, because GetDurationChunkTicks and others find the MIDI
    // measure through the score measure's partner.
    measure.Link(midiMeasure);
    SyncMeasureToMidi(measure, *midiMeasure);
    return midiMeasure;
}

// Per chunk ----------------------------------------------------------------------------------------------

CMidiTrackEvent* CreateMidiEventForChunk(CChunk& chunk, CMidiMeasure* midiMeasure, CMidiTrackEvent* existing) {
    // Sorts a chunk by its tag to the function that builds its event. Stems, rests and other
    // duration chunks return null: they have no event of their own and just refresh their groups,
    // while their notes are built by the caller.
    const uint32_t tag = chunk.GetTag();
    // Every chunk of every measure comes here: its own answers stand in for the slower casts.
    auto* placed = chunk.IsMeasureChunk() ? static_cast<CMeasureChunk*>(&chunk) : nullptr;
    if (placed == nullptr) {
        if (auto* duration = dynamic_cast<CDurationChunk*>(&chunk)) RefreshDurationChunkGroups(*duration);
        return nullptr;
    }
    if (tag == Tag("bend") || tag == Tag("chpr") || tag == Tag("kepr") || tag == Tag("pchg") || tag == Tag("meta") ||
        tag == Tag("sysx")) {
        return BuildMidiChannelEvent(*placed, midiMeasure, existing);
    }
    // The tag alone does not decide: a chunk with one of these tags that offers no control changes
    // falls through to the null at the end.
    if ((tag == Tag("ctrl") || tag == Tag("ped^") || tag == Tag("pedl") || tag == Tag("lpv~") || tag == Tag("pdv~")) &&
        dynamic_cast<IControlChange*>(&chunk) != nullptr) {
        return BuildMidiControlEvents(*placed, midiMeasure, existing);
    }
    if (tag == Tag("temk") || tag == Tag("temp")) {
        auto* tempo = dynamic_cast<ITempoChange*>(&chunk);
        if (tempo == nullptr) return nullptr;
        auto* event = dynamic_cast<CMidiTempo*>(existing);
        // The chunk's present partner is used when the caller names no event, so a repeated call
        // changes the tempo in place and adds no second one.
        if (event == nullptr) event = dynamic_cast<CMidiTempo*>(chunk.GetMidiPartner());
        return BuildMidiTempo(*tempo, *placed, midiMeasure, event);
    }
    if (tag == Tag("stem") || tag == Tag("rest") || tag == Tag("tstm")) {
        if (auto* duration = dynamic_cast<CDurationChunk*>(&chunk)) RefreshDurationChunkGroups(*duration);
        return nullptr;
    }
    if (tag == CVerticalEventChunk::kTag) {
        auto* event = static_cast<CVerticalEventChunk*>(&chunk);
        if (CArpeggioChunk* arpeggio = event->GetArpeggio()) {
            // The group is made and linked once and then kept. The refresh below runs on each
            // call, so the group follows later changes of the event.
            if (arpeggio->GetMidiGroup() == nullptr) {
                auto made = std::make_unique<CMidiArpeggio>(-1);
                CMidiArpeggio* group = made.get();
                arpeggio->SetMidiGroup(std::move(made));
                arpeggio->Link(group);
            }
            arpeggio->RefreshMidiPartner();
        }
        // Verse 0 is the one verse that gets lyric events.
        return BuildMidiLyric(*event, 0, midiMeasure, dynamic_cast<CMidiLyricText*>(existing));
    }
    return nullptr;
}

void RemoveControlChunkEvents(CMeasureChunk& chunk) {
    auto* source = dynamic_cast<IControlChange*>(&chunk);
    if (source == nullptr) return;
    // The listeners are copied, so the loop is not disturbed if a deletion takes an event off the
    // source's list. Events that no measure holds are left alone.
    const auto listeners = source->GetListeners();
    for (const auto& listener : listeners) {
        CMidiTrackEvent* event = listener.first;
        if (CMidiMeasure* measure = event->GetMeasure()) measure->DeleteEvent(event);
    }
}

// Notes ------------------------------------------------------------------------------------------------

int32_t GetNoteChunkVelocity(const CNoteBaseChunk& chunk) {
    // Dynamics act as a percentage: velocity 80 with a value of 125 gives 100, and 100 with 150
    // gives 150, which is cut to 127. The product is made in 64 bits.
    int64_t velocity = chunk.GetParam(CNoteChunk::kParamVelocity);
    const CDurationChunk* stem = chunk.GetStem();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    if (event != nullptr && event->GetDynamics() != nullptr) velocity = velocity * event->GetDynamics()->GetValue() / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(velocity, 0, 127));
}

// Ticks count from the start of the measure. A chunk without a stem gets start 0 and duration 0,
// and a chord's heads share one result because the times come from the event and the stem.
void GetNoteChunkTicks(const CNoteBaseChunk& chunk, const CMidiMeasure& measure, int32_t& start, int32_t& duration) {
    const CDurationChunk* stem = chunk.GetStem();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    start = event != nullptr ? Ticks(measure, event->GetTime()) : 0;
    duration = stem != nullptr ? Ticks(measure, stem->GetDuration(false)) : 0;
    ClipToMeasure(measure.GetLength(), start, duration);
}

// Returns false and leaves both outputs untouched when the score measure has no MIDI partner, so
// callers must test the result before using them.
bool GetDurationChunkTicks(const CDurationChunk& chunk, int32_t& start, int32_t& duration) {
    const CMidiMeasure* measure = MidiMeasureOf(chunk.GetMeasure());
    if (measure == nullptr) return false;
    start = Ticks(*measure, chunk.GetTime());
    duration = Ticks(*measure, chunk.GetDuration(false));
    ClipToMeasure(measure->GetLength(), start, duration);
    return true;
}

bool IsTickContinuation(int32_t endTick, const CMidiMeasure* a, int32_t startTick, const CMidiMeasure* b) {
    if (a == nullptr || b == nullptr) return false;
    // In one measure the ticks must match exactly. Across a barline the second note must start at
    // 0 of the very next measure, and the first must reach the end: with length 1920, an end of
    // 1920 and a start of 0 continue.
    if (a == b) return endTick == startTick;
    return a->GetNext() == b && endTick >= a->GetLength() && startTick == 0;
}

bool AreNotesContinuous(const CMidiNote* first, const CMidiNote* second) {
    if (first == nullptr || second == nullptr) return false;
    return IsTickContinuation(ClampMidiTick(int64_t{first->GetTime()} + first->GetDuration()), first->GetMeasure(),
                              second->GetTime(), second->GetMeasure());
}

CMidiNote* BuildMidiNote(CNoteBaseChunk* chunk, CMidiMeasure* midiMeasure, CMidiNote* note) {
    // With syncing off the given note comes back unchanged, null included, so a null result does
    // not by itself mean that the build failed.
    if (!IsScoreToMidiSyncOn(MeasureOfHead(chunk))) return note;
    if (chunk == nullptr || midiMeasure == nullptr) return nullptr;
    const int32_t pitch = chunk->GetPlayedKey();
    int32_t start = 0;
    int32_t duration = 0;
    GetNoteChunkTicks(*chunk, *midiMeasure, start, duration);
    // The written timing with the grace lead before the event.
    const CDurationChunk* stem = chunk->GetStem();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    const int32_t lead = event != nullptr ? Ticks(*midiMeasure, event->GetGraceShift()) : 0;
    // The lead moves the original start back without moving the end: start 480, duration 480 and
    // lead 60 give 420 and 540, which still ends at 960.
    int32_t originalStart = ClampMidiTick(int64_t{start} - lead);
    int32_t originalDuration = ClampMidiTick(int64_t{duration} + lead);
    const int32_t length = midiMeasure->GetLength();
    // The original values are cut at the measure's end by the same rule as ClipToMeasure,
    // separately from the played ones.
    if (int64_t{originalStart} + originalDuration > length) {
        originalDuration = static_cast<int32_t>(std::max<int64_t>(0, int64_t{length} - originalStart));
        if (int64_t{length} - originalStart < 1) originalStart = length;
    }
    const int32_t velocity = GetNoteChunkVelocity(*chunk);
    // A note that no measure holds is not reused; a new one is made and added, and the chunk is
    // linked to that one below.
    if (note == nullptr || note->GetMeasure() == nullptr) {
        auto made = std::make_unique<CMidiNote>(NewId(midiMeasure));
        made->SetPitch(pitch);
        made->SetVelocities(velocity, velocity, false);
        made->SetNoteOffVelocities(velocity, velocity);
        made->SetTimes(start, originalStart);
        made->SetDurations(duration, originalDuration);
        // Ownership passes to the measure here, and note then points to the event the measure
        // holds. The end event is synced after that, when pitch, times and velocities are set.
        note = static_cast<CMidiNote*>(midiMeasure->AddEvent(std::move(made)));
        note->SyncEndEvent();
    } else {
        note->SetPitch(pitch);
        note->SetVelocities(velocity, velocity, false);
        note->SetNoteOffVelocities(velocity, velocity);
        // The played time and duration are set first and the original ones after them, so the
        // values with the grace lead are the last to be written.
        note->SetTime(start);
        note->SetDuration(duration);
        note->SetOriginalTime(originalStart);
        note->SetOriginalDuration(originalDuration);
        if (note->GetMeasure() != nullptr) note->GetMeasure()->KeepEventSorted(note);
    }
    // Without a staff there is no voice to look up, so the note keeps the instrument it has.
    if (midiMeasure->GetTrack() != nullptr && midiMeasure->GetTrack()->GetStaff() != nullptr) {
        note->SetInstrument(VoiceInstrument(midiMeasure, chunk->GetVoice()));
    }
    // The link is renewed also for an existing note, so the chunk's partner is the note returned
    // here, even when a new one replaced the old.
    chunk->Link(note);
    note->SetVoice(chunk->GetVoice());
    // Ties: the pieces a group generated after the note go; the score's tie partners are linked
    // when they continue the note at one pitch.
    for (CMidiNote* piece = note->GetTieNext(); piece != nullptr && piece != note;) {
        // The next piece is read before this one is deleted. The loop ends at the first piece that
        // was not generated or has a score partner, since that one belongs to the score.
        CMidiNote* next = piece->GetTieNext();
        if (piece->IsGenerated() && piece->GetScorePartner() == nullptr) {
            if (CMidiMeasure* holder = piece->GetMeasure()) holder->DeleteEvent(piece);
            piece = next;
            continue;
        }
        break;
    }
    // A tie needs a partner that is already built, the same pitch and no gap in time. If the next
    // head has no MIDI note yet, the tie stays empty here and is made when that head is built and
    // looks back.
    CMidiNote* tieNext = nullptr;
    if (const CNoteBaseChunk* next = TiedChunk(*chunk, true)) {
        auto* candidate = dynamic_cast<CMidiNote*>(next->GetMidiPartner());
        if (candidate != nullptr && candidate->GetPitch() == note->GetPitch() &&
            IsTickContinuation(ClampMidiTick(int64_t{start} + duration), midiMeasure, candidate->GetTime(),
                               candidate->GetMeasure())) {
            tieNext = candidate;
        }
    }
    // Null is written as well, which removes a tie that no longer holds after a change of pitch or
    // time.
    note->SetTieNext(tieNext);
    note->SetSplitNext(nullptr);
    CMidiNote* tiePrevious = nullptr;
    if (const CNoteBaseChunk* previous = TiedChunk(*chunk, false)) {
        auto* candidate = dynamic_cast<CMidiNote*>(previous->GetMidiPartner());
        if (candidate != nullptr && candidate->GetPitch() == note->GetPitch() && AreNotesContinuous(candidate, note)) {
            tiePrevious = candidate;
        }
    }
    note->SetTiePrevious(tiePrevious);
    note->SetSplitPrevious(nullptr);
    // The end event is synced again at the end, as the ties have changed since the first time.
    note->SyncEndEvent();
    return note;
}

void LinkTiedMidiNotes(CNoteBaseChunk& first, CNoteBaseChunk& second) {
    if (!IsScoreToMidiSyncOn(MeasureOfHead(&first))) return;
    // A head without a MIDI note gets one on the spot, provided it has a stem to find its measure.
    // That build may already make the tie; setting it again below does no harm.
    auto midiOf = [](CNoteBaseChunk& chunk) {
        auto* note = dynamic_cast<CMidiNote*>(chunk.GetMidiPartner());
        if (note == nullptr && chunk.GetStem() != nullptr) {
            note = BuildMidiNote(&chunk, MidiMeasureOf(chunk.GetStem()->GetMeasure()), nullptr);
        }
        return note;
    };
    CMidiNote* a = midiOf(first);
    CMidiNote* b = midiOf(second);
    // Two heads tied in the score stay untied in MIDI when their pitches differ or a gap lies
    // between them.
    if (a != nullptr && b != nullptr && a->GetPitch() == b->GetPitch() && AreNotesContinuous(a, b)) a->SetTieNext(b);
}

void ClearMidiTiePrevious(CNoteBaseChunk& note) {
    if (!IsScoreToMidiSyncOn(MeasureOfHead(&note))) return;
    // The note itself stays, and a head that has no MIDI note needs no work.
    if (auto* midi = dynamic_cast<CMidiNote*>(note.GetMidiPartner())) midi->SetTiePrevious(nullptr);
}

// Other events -------------------------------------------------------------------------------------------

CMidiTempo* BuildMidiTempo(ITempoChange& tempo, CMeasureChunk& chunk, CMidiMeasure* midiMeasure, CMidiTempo* event) {
    if (midiMeasure == nullptr) return event;
    const int32_t tick = Ticks(*midiMeasure, tempo.GetTime());
    // An event is reused only while a measure holds it; otherwise a new one is made and given to
    // the measure.
    if (event == nullptr || event->GetMeasure() == nullptr) {
        auto made = std::make_unique<CMidiTempo>(NewId(midiMeasure));
        made->SetTimes(tick, tick);
        event = static_cast<CMidiTempo*>(midiMeasure->AddEvent(std::move(made)));
    } else {
        event->SetTimes(tick, tick);
    }
    chunk.Link(event);
    // The score's tempo is taken in quarters per minute, whatever beat the mark shows, so no
    // conversion is needed here.
    event->SetBPM(tempo.GetQuarterTempo());
    return event;
}

// Reuses the given event when its type fits the chunk's tag and makes a new one otherwise. The
// returned pointer may therefore differ from the one passed in, and the old event may be gone:
// callers must go on with the result.
CMidiTrackEvent* BuildMidiChannelEvent(CMeasureChunk& chunk, CMidiMeasure* midiMeasure, CMidiTrackEvent* event) {
    auto* source = dynamic_cast<CMidiChunk*>(&chunk);
    if (source == nullptr || midiMeasure == nullptr) return event;
    const TMidiEventRecord record = source->GetEventRecord();
    const int32_t tick = Ticks(*midiMeasure, record.time);
    const uint32_t tag = chunk.GetTag();
    std::unique_ptr<CMidiTrackEvent> made;
    CMidiTrackEvent* target = event;
    // Keeps the new event in made, which owns it, and points target to it, so the code below fills
    // old and new events in the same way.
    auto fresh = [&](std::unique_ptr<CMidiTrackEvent> candidate) {
        made = std::move(candidate);
        target = made.get();
    };
    if (tag == Tag("bend")) {
        auto* bend = dynamic_cast<CMidiPitchBend*>(target);
        if (bend == nullptr) fresh(std::make_unique<CMidiPitchBend>(NewId(midiMeasure)));
        static_cast<CMidiPitchBend*>(target)->SetValue(record.value1);
    } else if (tag == Tag("kepr")) {
        if (dynamic_cast<CMidiKeyPressure*>(target) == nullptr) fresh(std::make_unique<CMidiKeyPressure>(NewId(midiMeasure)));
        static_cast<CMidiKeyPressure*>(target)->SetPitch(record.value1);
        static_cast<CMidiKeyPressure*>(target)->SetPressure(record.value2);
    } else if (tag == Tag("chpr")) {
        // The status is compared as well, because the cast would also accept an event of a derived
        // class that has another status.
        if (dynamic_cast<CMidiChannelPressure*>(target) == nullptr || target->GetStatus() != CMidiEvent::kStatusChannelPressure) {
            fresh(std::make_unique<CMidiChannelPressure>(NewId(midiMeasure)));
        }
        static_cast<CMidiChannelPressure*>(target)->SetPressure(record.value2);
    } else if (tag == Tag("pchg")) {
        if (dynamic_cast<CMidiProgramChange*>(target) == nullptr) fresh(std::make_unique<CMidiProgramChange>(NewId(midiMeasure)));
        static_cast<CMidiProgramChange*>(target)->SetProgram(record.value1);
    } else if (tag == Tag("meta")) {
        auto* meta = dynamic_cast<CMidiMetaEvent*>(target);
        // An event is made for one meta type, so a chunk whose type has changed needs a new event
        // and not just new data.
        if (meta == nullptr || meta->GetMetaType() != record.kind) {
            fresh(CreateMidiMetaEvent(NewId(midiMeasure), record.kind));
            meta = static_cast<CMidiMetaEvent*>(target);
        }
        if (meta != nullptr) meta->SetData(record.data);
    } else if (tag == Tag("sysx")) {
        // Any kind other than 0xF0 is sent as 0xF7, so the two values are the only ones that can
        // be compared below.
        const int32_t status = record.kind == 0xF0 ? 0xF0 : 0xF7;
        auto* sysex = dynamic_cast<CMidiSysExEvent*>(target);
        if (sysex == nullptr || sysex->GetStatus() != status) {
            std::unique_ptr<CMidiTrackEvent> candidate = CreateMidiEvent(NewId(midiMeasure), status, status);
            // The candidate is checked before fresh takes it, so on failure the old event is
            // returned as it was.
            if (dynamic_cast<CMidiSysExEvent*>(candidate.get()) == nullptr) return event;
            fresh(std::move(candidate));
            sysex = static_cast<CMidiSysExEvent*>(target);
        }
        sysex->SetData(record.data);
    } else {
        return event;
    }
    if (target == nullptr) return event;
    target->SetTimes(tick, tick);
    if (auto* channel = dynamic_cast<CMidiEvent*>(target); channel != nullptr && record.voice >= 0 && record.voice <= 3) {
        channel->SetInstrument(VoiceInstrument(midiMeasure, record.voice));
    }
    // This must be read before made is moved from, as the pointer is empty afterwards. A replaced
    // event is deleted from its measure first, so the chunk does not end up with two.
    const bool isNew = made != nullptr;
    if (isNew && event != nullptr && event->GetMeasure() != nullptr) event->GetMeasure()->DeleteEvent(event);
    return PlaceEvent(midiMeasure, std::move(made), isNew ? nullptr : target, chunk);
}

// One chunk can stand for several control events, each bound to the source by an index. A given
// event is refilled for its own index; without one, the events already listening are refilled, and
// new ones are made only if there are none.
CMidiTrackEvent* BuildMidiControlEvents(CMeasureChunk& chunk, CMidiMeasure* midiMeasure, CMidiTrackEvent* event) {
    auto* source = dynamic_cast<IControlChange*>(&chunk);
    if (source == nullptr || midiMeasure == nullptr) return event;
    auto fill = [&](CMidiControlEvent* control, int32_t index) {
        const int32_t tick = Ticks(*midiMeasure, source->GetTime(index));
        control->SetTimes(tick, tick);
        // Binds the event to chunk, source and index. ResyncEventFromScore later asks the event
        // for this chunk, since control events are not reached through a score partner there.
        control->SetControlSource(&chunk, source, index);
        const int32_t voice = source->GetChannel(index);
        if (voice >= 0 && voice <= 3) control->SetInstrument(VoiceInstrument(midiMeasure, voice));
        control->SetController(source->GetController(index));
        control->SetValue(source->GetValue(index));
    };
    if (auto* control = dynamic_cast<CMidiControlEvent*>(event)) {
        fill(control, control->GetSourceIndex());
        if (control->GetMeasure() != nullptr) control->GetMeasure()->KeepEventSorted(control);
        return control;
    }
    // The change kind serves as the number of events, and a negative value counts as none.
    const int32_t count = std::max(0, source->GetChangeKind());
    std::vector<CMidiControlEvent*> listening;
    // The listening events are gathered first, because fill and the deletions below may change the
    // source's list of listeners.
    for (const auto& listener : source->GetListeners()) {
        if (auto* control = dynamic_cast<CMidiControlEvent*>(listener.first)) listening.push_back(control);
    }
    CMidiControlEvent* last = nullptr;
    if (!listening.empty()) {
        for (size_t i = 0; i < listening.size(); ++i) {
            CMidiControlEvent* control = listening[i];
            // Events beyond the count are surplus: with three listening and a count of 2, those at
            // index 0 and 1 are refilled and the one at 2 is dropped.
            if (static_cast<int32_t>(i) >= count) {
                // An event no measure holds is its holder's: it only stops listening.
                if (CMidiMeasure* holder = control->GetMeasure()) {
                    holder->DeleteEvent(control);
                } else {
                    control->SetControlSource(nullptr, nullptr, 0);
                }
                continue;
            }
            fill(control, static_cast<int32_t>(i));
            if (control->GetMeasure() != nullptr) {
                control->GetMeasure()->KeepEventSorted(control);
            }
            last = control;
        }
        return last;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto made = std::make_unique<CMidiControlEvent>(NewId(midiMeasure));
        CMidiControlEvent* control = made.get();
        // Filled before it is added, so the measure receives the event with its final tick and can
        // sort it in at once.
        fill(control, i);
        midiMeasure->AddEvent(std::move(made));
        last = control;
    }
    return last;
}

CMidiLyricText* BuildMidiLyric(CVerticalEventChunk& event, int32_t verse, CMidiMeasure* midiMeasure,
                               CMidiLyricText* lyric) {
    if (midiMeasure == nullptr) return lyric;
    const CLyricSyllable syllable = event.GetLyric(verse);
    // Falls back to the event's present partner, so a changed syllable updates the lyric and adds
    // no second one.
    if (lyric == nullptr) lyric = dynamic_cast<CMidiLyricText*>(event.GetMidiPartner());
    if (syllable.IsEmpty()) {
        // A lyric no measure holds is its holder's to free.
        if (CMidiMeasure* holder = lyric != nullptr ? lyric->GetMeasure() : nullptr) holder->DeleteEvent(lyric);
        return nullptr;
    }
    std::string text = syllable.GetText();
    // A lone underscore still makes an event, but with empty text. Otherwise the separator is
    // added to the text unless it is a hyphen or an extender, which stay out.
    if (text == "_") {
        text.clear();
    } else if (syllable.GetSeparator() != CLyricSyllable::kHyphen && syllable.GetSeparator() != CLyricSyllable::kExtender) {
        text += syllable.GetSeparator();
    }
    const int32_t tick = Ticks(*midiMeasure, event.GetTime());
    std::unique_ptr<CMidiTrackEvent> made;
    CMidiLyricText* target = lyric;
    // A lyric without a measure is left to its holder, and a new one is made in its place.
    if (target == nullptr || target->GetMeasure() == nullptr) {
        made = std::make_unique<CMidiLyricText>(NewId(midiMeasure));
        target = static_cast<CMidiLyricText*>(made.get());
    }
    target->SetTimes(tick, tick);
    target->SetText(text);
    const bool isNew = made != nullptr;
    return static_cast<CMidiLyricText*>(PlaceEvent(midiMeasure, std::move(made), isNew ? nullptr : target, event));
}

// Re-deriving ------------------------------------------------------------------------------------------

CMidiTrackEvent* ResyncEventFromScore(CMidiTrackEvent* event) {
    // Goes back from an event to its score object and builds the event again. Null means no event,
    // syncing switched off or a status not handled here; an event whose score side is missing
    // comes back unchanged. The result may be another object than the one passed in.
    if (event == nullptr) return nullptr;
    CMidiMeasure* measure = event->GetMeasure();
    if (!IsScoreToMidiSyncOn(measure != nullptr ? measure->GetScoreMeasure() : nullptr)) return nullptr;
    const int32_t status = event->GetStatus();
    if (status == CMidiTrackEvent::kStatusControlChange) {
        auto* control = dynamic_cast<CMidiControlEvent*>(event);
        if (control == nullptr || control->GetSourceChunk() == nullptr || measure == nullptr) return event;
        return BuildMidiControlEvents(*control->GetSourceChunk(), measure, control);
    }
    if (status == CMidiTrackEvent::kStatusNoteOn) {
        auto* head = dynamic_cast<CNoteBaseChunk*>(event->GetScorePartner());
        if (head == nullptr || measure == nullptr) return event;
        return BuildMidiNote(head, measure, static_cast<CMidiNote*>(event));
    }
    auto* chunk = dynamic_cast<CMeasureChunk*>(event->GetScorePartner());
    switch (status) {
        case CMidiTrackEvent::kStatusProgramChange:
            // A program change that follows the instrument does not come from a chunk, so it is
            // left as it is. The others share the path of the channel events below.
            if (static_cast<CMidiProgramChange*>(event)->FollowsInstrument()) return event;
            [[fallthrough]];
        case CMidiEvent::kStatusKeyPressure:
        case CMidiEvent::kStatusChannelPressure:
        case CMidiEvent::kStatusPitchBend:
        case 0xF0:
        case 0xF7:
            if (dynamic_cast<CMidiChunk*>(chunk) == nullptr || measure == nullptr) return event;
            return BuildMidiChannelEvent(*chunk, measure, event);
        case CMidiTrackEvent::kStatusMeta: {
            if (chunk == nullptr || measure == nullptr) return event;
            // Lyrics and tempos are built from their own kinds of chunk, so they are sorted out
            // before the general meta events.
            if (event->GetMetaType() == CMidiMetaEvent::kTypeLyric) {
                auto* column = dynamic_cast<CVerticalEventChunk*>(chunk);
                return column != nullptr ? BuildMidiLyric(*column, 0, measure, static_cast<CMidiLyricText*>(event)) : event;
            }
            if (event->GetMetaType() == CMidiMetaEvent::kTypeTempo) {
                auto* tempo = dynamic_cast<ITempoChange*>(chunk);
                return tempo != nullptr ? BuildMidiTempo(*tempo, *chunk, measure, static_cast<CMidiTempo*>(event)) : event;
            }
            if (dynamic_cast<CMidiChunk*>(chunk) == nullptr) return event;
            return BuildMidiChannelEvent(*chunk, measure, event);
        }
        default:
            return nullptr;
    }
}

// Groups -------------------------------------------------------------------------------------------------

void CreateLongChunkGroup(CLongChunkData& data) {
    // The tag picks the kind of group, and a spanner with an unlisted tag gets none. An existing
    // group is kept and refilled, so the function can be called again whenever the spanner or its
    // notes change.
    const uint32_t tag = data.GetTag();
    CMidiNoteGroup* group = dynamic_cast<CMidiNoteGroup*>(data.GetMidiGroup());
    if (group == nullptr) {
        std::unique_ptr<CMidiNoteGroup> made;
        if (tag == Tag("acc-")) made = std::make_unique<CMidiAccelerando>(-1);
        if (tag == Tag("cre-") || tag == Tag("dyn-")) made = std::make_unique<CMidiCrescendo>(-1);
        if (tag == Tag("gli-")) made = std::make_unique<CMidiGlissando>(-1);
        if (tag == Tag("slu-")) made = std::make_unique<CMidiSlur>(-1);
        if (tag == Tag("tri-")) made = std::make_unique<CMidiTrill>(-1);
        if (tag == Tag("tre-")) made = std::make_unique<CMidiAltTremolo>(-1);
        if (made == nullptr) return;
        group = made.get();
        data.SetMidiGroup(std::move(made));
    }
    if (group->GetScorePartner() != &data) data.Link(group);
    // The measures are invalidated twice: here while the group still has its old notes, and at the
    // end with the new ones, so measures the spanner has left are worked out again too.
    group->InvalidateMeasures();
    group->RemoveAllNotes();
    for (CMidiNote* note : CollectSpannerNotes(data)) group->AddNote(note);
    group->Refresh();
    group->InvalidateMeasures();
}

void RefreshDurationChunkGroups(CDurationChunk& chunk) {
    // Null for rests and tablature stems, which skips the articulation and velocity steps. The
    // fermata at the end applies to any duration chunk.
    CStemChunk* stem = ScoreObjectAs<CStemChunk>(&chunk);
    // Articulation groups of a stem, one per mark, rebuilt when the marks differ.
    if (stem != nullptr) {
        const std::vector<CArticulationSet::MidiGroup> wanted = stem->GetArticulations().GetMidiGroups();
        std::vector<int32_t> codes;
        for (CArticulationSet::MidiGroup kind : wanted) codes.push_back(ArticulationGroupCode(kind));
        std::vector<int32_t> current;
        for (const auto& group : chunk.GetMidiGroups()) {
            if (const auto* noteGroup = dynamic_cast<const CMidiNoteGroup*>(group.get())) current.push_back(noteGroup->GetCode());
        }
        // The lists are compared in order, so the same marks in another order also cause a
        // rebuild. When nothing has changed the groups are kept and just attached again.
        if (current != codes) {
            chunk.RemoveAllMidiGroups();
            for (int32_t code : codes) chunk.AddMidiGroup(CreateArticulationGroup(code));
        }
        for (const auto& group : chunk.GetMidiGroups()) {
            if (auto* articulation = dynamic_cast<CMidiArticulationGroup*>(group.get())) {
                // Done on every call, also for kept groups, since the stem's notes may have
                // changed while its marks stayed the same.
                articulation->AttachToStem(&chunk);
                articulation->InvalidateMeasures();
            }
        }
    }
    // Velocity as modulation, while the program asks for it.
    const IPropertiesOwner* program = GetProgramProperties();
    if (stem != nullptr && program != nullptr &&
        program->GetInternalBool(kSettingVelocityAsMod)) {
        if (chunk.GetMidiVelocityMod() == nullptr) chunk.SetMidiVelocityMod(std::make_unique<CMidiVelocityAsMod>(-1));
        if (auto* modulation = dynamic_cast<CMidiVelocityAsMod*>(chunk.GetMidiVelocityMod())) modulation->SetChunk(&chunk);
    } else if (chunk.GetMidiVelocityMod() != nullptr) {
        chunk.SetMidiVelocityMod(nullptr);
    }
    if (chunk.GetFermata() != 0) {
        // The group is made once and then kept, with its chunk set again on each call. When the
        // fermata is taken off the chunk, the group goes too.
        if (chunk.GetMidiFermata() == nullptr) chunk.SetMidiFermata(std::make_unique<CMidiFermata>(-1));
        if (auto* fermata = dynamic_cast<CMidiFermata*>(chunk.GetMidiFermata())) fermata->SetChunk(&chunk);
    } else if (chunk.GetMidiFermata() != nullptr) {
        chunk.SetMidiFermata(nullptr);
    }
}
