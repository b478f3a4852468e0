#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "midi/model/MidiIdIndex.h"
#include "midi/model/MidiObject.h"
#include "score/containers/MidiPartners.h"

class CMidi;
class CMidiEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiMetaEOT;
class CMidiNote;
class CMidiPart;
class CMidiStyle;
class CMidiStylesGroup;
class CMidiSystem;
class CMidiTrackEvent;
class CStaff;
class CUndoTransaction;

// One track of a MIDI part: its measures, one per system, in column order; its end of track;
// how many of its channel events (and notes) play on each instrument. Partnered with a staff in
// a score document; track 0 of a part is the fixed one.
class CMidiTrack : public CMidiRangeSelectionObject, public IMidiTrackPartner {
public:
    CMidiTrack(int32_t id, CMidiPart* part, bool fixed);
    ~CMidiTrack() override;

    CMidiPart* GetPart() const { return m_part; }
    CMidi* GetRoot() const;
    // The playback styles the track's measures are realised with.
    CMidiStylesGroup* GetStyles() const { return m_styles.get(); }
    // Whether the track plays styles: not the fixed track, not the automatic drum track.
    bool TakesStyles() const;
    // A style joins or leaves the track's group, then the track is realised again
    // (RefreshStyles); nothing for a track that takes no styles.
    void AddStyle(const std::shared_ptr<CMidiStyle>& style);
    void RemoveStyle(int32_t code);
    // Every measure is queued and the part realises its queue.
    void RefreshStyles();
    CStaff* GetStaff() const;
    bool IsFixed() const { return m_fixed; }
    bool IsEditable() const { return m_editable; }
    void SetEditable(bool editable) { m_editable = editable; }
    bool IsAutoDrumTrack() const;
    // Position in the part's track vector; -1 until inserted.
    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }
    int32_t GetGlobalIndex() const;

    // Measures.
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMidiMeasure* GetMeasure(int position) const;
    CMidiMeasure* GetFirstMeasure() const { return GetMeasure(0); }
    CMidiMeasure* GetLastMeasure() const { return GetMeasure(GetMeasureCount() - 1); }
    CMidiMeasure* GetNextMeasure(const CMidiMeasure* measure) const;
    int IndexOfMeasure(const CMidiMeasure* measure) const;
    CMidiMeasure* FindMeasureById(int32_t id) const;
    // The track's measure in the part's system at the tick (CMidiPart::FindSystemAt).
    CMidiMeasure* GetMeasureAt(int32_t tick, bool pastStart) const;
    // The same, systems created up to the tick through the transaction.
    CMidiMeasure* FindMeasure(CUndoTransaction& transaction, int32_t tick, bool pastStart);
    // Links the measure at the end of the chain into the system's slot of this track (the part's
    // system at the chain position, appended when missing, without one).
    CMidiMeasure* AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system);
    // The same before the measure at the chain position; null (the measure dropped) for a position
    // outside 0..count.
    CMidiMeasure* InsertMeasure(int position, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system);
    // Takes the measure out of the chain, the queue and its slot (with shift the later measures
    // move one system back); deletes it with its events, or hands it back with them. Null for a
    // measure of another track, and when deleted.
    std::unique_ptr<CMidiMeasure> RemoveMeasure(CMidiMeasure* measure, bool shift, bool deleteIt);

    // Names.
    std::string GetName() const;
    void SetOwnName(const std::string& name);
    const std::string& GetOwnName() const { return m_name; }
    void SetName(CUndoTransaction& transaction, const std::string& name);
    void LoadNameFromEvent();
    std::string GetDisplayName(bool shortForm) const;

    // Events across the measures (absolute ticks).
    CMidiTrackEvent* FindEventBefore(int32_t tick, int32_t status, int32_t kind) const;
    CMidiTrackEvent* FindEventAt(int32_t tick, int32_t status, int32_t kind) const;
    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* GetPreviousEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* FindNextEventOfKind(const CMidiTrackEvent* event, int32_t status, int32_t kind) const;
    CMidiTrackEvent* FindPreviousEventOfKind(const CMidiTrackEvent* event, int32_t status, int32_t kind) const;
    // Moves the event (as a single event, notes too) to the absolute tick of this track; a tick at
    // a system's end stays in that system with the flag. False when the track has no measure there.
    bool MoveEvent(CMidiTrackEvent* event, int32_t tick, bool pastEnd = false);
    // As MoveEvent; notes move through MoveNote.
    bool MoveEventTo(CMidiTrackEvent* event, int32_t tick, bool pastEnd);
    // Note moves with their tie chains, not done by the model itself.
    bool MoveNote(CMidiNote* note, int32_t tick, int32_t duration);
    bool SetNoteDuration(CMidiNote* note, int32_t duration);

    // End of track.
    CMidiMetaEOT* GetEndOfTrack() const { return m_endOfTrack; }
    void PlaceEndOfTrack(int32_t tick);
    void PlaceEndOfTrackAtEnd();
    CMidiMetaEOT* UpdateEndOfTrack(CUndoTransaction& transaction, bool atSystemEnd);
    void ForgetEndOfTrack(const CMidiMetaEOT* event);
    int32_t GetLastEventTick() const;

    void UpdatePitchRange();
    int32_t GetLowestPitch() const { return m_lowestPitch; }
    int32_t GetHighestPitch() const { return m_highestPitch; }
    bool HasSelection() const;

    // Instrument counts. The first use of an instrument in a staff-linked or drum track brings a
    // program change that follows the instrument; the last use takes it away.
    int32_t GetInstrumentUseCount(const CMidiInstrument* instrument) const;
    int32_t GetNoteUseCount(const CMidiInstrument* instrument) const;
    const std::map<CMidiInstrument*, int32_t>& GetInstrumentUses() const { return m_instrumentUses; }
    void AddInstrumentUse(CMidiInstrument* instrument);
    void RemoveInstrumentUse(CMidiInstrument* instrument);
    void AddNoteUse(CMidiInstrument* instrument);
    void RemoveNoteUse(CMidiInstrument* instrument);
    // Note use for notes, plain use for the other channel events.
    void CountUse(CMidiInstrument* instrument, bool note);
    void ReleaseUse(CMidiInstrument* instrument, bool note);
    CMidiInstrument* GetInstrument() const;
    CMidiInstrument* GetInstrumentAt(int32_t tick) const;
    CMidiEvent* FindProgramChange(int32_t tick, int32_t device, int32_t channel) const;
    // After an instrument's program, output or channel changed: a program change that sounds like one
    // before it goes, and every instrument still used that none serves gets its own.
    void ServeInstrumentsInUse();
    CMidiInstrument* FindInstrumentAt(int32_t tick, int32_t device, int32_t channel) const;
    void ReassignInstruments(CUndoTransaction& transaction);

    void SortEvents(int mode);
    void DistributeEvents(const std::vector<CMidiTrack*>& tracksByChannel, CMidiTrack* fallback);
    void ProcessPendingMeasures(bool regroup) override;
    // Refills the automatic drum track from the system on; the drum patterns are not here.
    void RefreshAutoDrums(CMidiSystem* system);
    // After a division change: plain tracks keep every event's absolute tick, score tracks are
    // queued to be derived again.
    void RescaleDivision(int32_t oldTicksPerQuarter, int32_t newTicksPerQuarter);
    // Undoable removal: a staff-linked track's staff, else the measures and the track.
    void DeleteTrack(CUndoTransaction& transaction);

    // Range selection over the measures.
    void SelectRange(int32_t start, int32_t end, uint32_t channelMask) override;

    // Told by a linked measure when it comes to hold its first key signature or lets go of its last.
    void SetHoldsKeySignature(const CMidiMeasure* measure, bool holds);

protected:
    int GetChildCount() const override { return GetMeasureCount(); }
    CMidiRangeSelectionObject* GetChild(int index) const override;

private:
    CMidiMeasure* Link(int position, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system);
    void Renumber(int from);
    void EnsureProgramChange(CMidiInstrument* instrument);
    void RemoveAutoProgramChange(CMidiInstrument* instrument);
    bool TakesAutoProgramChanges() const;
    void NotifyInstrumentSetChanged();

    // Orders measures of this track by their place in it, and finds them by place.
    struct TChainOrder {
        using is_transparent = void;
        bool operator()(const CMidiMeasure* a, const CMidiMeasure* b) const;
        bool operator()(const CMidiMeasure* a, int place) const;
        bool operator()(int place, const CMidiMeasure* b) const;
    };

    std::vector<std::unique_ptr<CMidiMeasure>> m_measures;
    // The measures that hold a key signature, so that the key in force is found without walking
    // back over every earlier measure.
    std::set<const CMidiMeasure*, TChainOrder> m_keyMeasures;
    TMidiIdIndex<CMidiMeasure> m_measureIds;
    CMidiPart* m_part;
    CMidiMetaEOT* m_endOfTrack = nullptr;
    // The end of track while it stands in no measure.
    std::unique_ptr<CMidiMetaEOT> m_unplacedEndOfTrack;
    std::map<CMidiInstrument*, int32_t> m_instrumentUses;
    std::map<CMidiInstrument*, int32_t> m_noteUses;
    std::string m_name;
    int32_t m_lowestPitch = -1;
    int32_t m_highestPitch = -1;
    bool m_fixed;
    bool m_editable = true;
    bool m_destroying = false;
    int32_t m_index = -1;
    std::unique_ptr<CMidiStylesGroup> m_styles;
};

// Undoable: a new track at the index (a staff in front of regular staff index - 1 for a
// score-linked part, 44112 "Create staff"; else 44170 "Add midi track" with a measure in every
// system). Answers the track.
CMidiTrack* AddMidiTrack(CUndoTransaction& transaction, CMidiPart* part, int index, const std::string& name);
