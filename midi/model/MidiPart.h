#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "midi/model/MidiIdIndex.h"
#include "midi/model/MidiObject.h"
#include "score/containers/MidiPartners.h"

class CMidi;
class CMidiEvent;
class CMidiInstrument;
class CMidiMeasure;
class CMidiPart;
class CMidiStyle;
class CMidiStylesGroup;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CPart;
class CPlayOrderEntry;
class CUndoTransaction;
struct TPlayOrderEntry;

// The measures of a part that wait to be refreshed and realised: the queue, in system order and
// within a system by descending global track number, each measure once; and the batch of those
// queued and not yet handed out.
class CMidiPendingMeasures {
public:
    explicit CMidiPendingMeasures(CMidiPart* part) : m_part(part) {}

    // Queues the measure (nothing when it is queued already).
    void Add(CMidiMeasure* measure);
    // Queues the measures not queued yet, merged into the queue at once: the queue comes out as
    // adding them one by one would leave it, the batch takes them in the order given.
    void AddAll(const std::vector<CMidiMeasure*>& measures);
    // Refreshes the queued measures (realising them with the flag) and empties queue and batch.
    void Process(bool regroup);
    // The measure leaves queue and batch.
    void Remove(const CMidiMeasure* measure);
    const std::vector<CMidiMeasure*>& GetQueue() const { return m_queue; }
    const std::vector<CMidiMeasure*>& GetBatch() const { return m_batch; }
    bool Contains(const CMidiMeasure* measure) const { return m_queued.count(measure) != 0; }

private:
    CMidiPart* m_part;
    std::vector<CMidiMeasure*> m_queue;
    std::vector<CMidiMeasure*> m_batch;
    std::unordered_set<const CMidiMeasure*> m_queued;
};

// One part of the MIDI model: its tracks (track 0 the fixed one) and its systems in column order,
// each system with one measure slot per track. Partnered with a score part, it follows the part's
// staves and columns.
class CMidiPart : public CMidiRangeSelectionObject, public IMidiPartPartner {
public:
    // The most systems a part takes by appending for a tick (a tick near 2^31 from a file would
    // otherwise make millions).
    static constexpr int kMaxSystemCount = 100000;

    CMidiPart(int32_t id, CMidi* root);
    ~CMidiPart() override;

    CMidi* GetRoot() const { return m_root; }
    CPart* GetScorePart() const;
    std::string GetName() const;
    void SetOwnName(const std::string& name) { m_name = name; }
    std::string GetDisplayName(bool shortForm) const;
    void UpdateScoreLayout();
    // The columns to play: the first run of marked columns, else the full play order; empty
    // without score part.
    std::vector<TPlayOrderEntry> CreatePlayOrder() const;
    void StopForEdit();

    int32_t GetPartIndex() const { return m_partIndex; }
    void SetPartIndex(int32_t index) { m_partIndex = index; }
    int32_t GetFirstGlobalTrack() const { return m_firstGlobalTrack; }
    void SetFirstGlobalTrack(int32_t number) { m_firstGlobalTrack = number; }

    // Tracks.
    int GetTrackCount() const { return static_cast<int>(m_tracks.size()); }
    // One less with the flag when slot 0 holds a track.
    int GetTrackCount(bool excludeFirst) const;
    CMidiTrack* GetTrack(int index) const;
    CMidiTrack* GetFirstTrack() const { return GetTrack(0); }
    int GetTrackIndex(const CMidiSyncObject* track) const;
    CMidiTrack* FindTrackById(int32_t id) const;
    bool CanDeleteTrack(const CMidiTrack* track) const;
    // Takes the track at the index (appended past the end); its measures fill the systems in
    // order, systems appended when it brings more. Always true.
    bool InsertTrack(int index, std::unique_ptr<CMidiTrack> track);
    bool AppendTrack(std::unique_ptr<CMidiTrack> track);
    // Takes the track out; deletes it, or hands it back. Null for a track of another part.
    std::unique_ptr<CMidiTrack> RemoveTrack(CMidiTrack* track, bool deleteIt);
    // Back to the fixed track alone, without systems.
    bool ResetTracks();
    bool HasSelection() const;
    CMidiTrack* GetAutoDrumTrack() const { return m_drumTrack; }
    CMidiTrack* GetOrCreateAutoDrumTrack();
    // Moves the fixed track's events to one track per channel (or to one new track).
    void SplitByChannel(bool byChannel);
    void ReassignInstruments(CUndoTransaction& transaction);

    // Playback styles: the part's group, then every track that takes styles (a new track takes
    // the part's).
    const CMidiStylesGroup& GetStyles() const { return *m_styles; }
    void AddStyle(const std::shared_ptr<CMidiStyle>& style);
    void RemoveStyle(int32_t code);
    void RefreshStyles();
    CMidiEvent* FindProgramChange(int32_t tick, int32_t device, int32_t channel) const;
    CMidiEvent* FindProgramChangeFor(const CMidiTrackEvent* event, int32_t device, int32_t channel) const;
    CMidiInstrument* FindInstrumentFor(const CMidiTrackEvent* event, int32_t device, int32_t channel) const;

    // Systems.
    int GetSystemCount() const { return static_cast<int>(m_systems.size()); }
    // Positions on the part's systems: measure, beat and tick in beat, measure and beat from 0.
    void TickToPosition(int32_t tick, int32_t& measure, int32_t& beat, int32_t& tickInBeat) const;
    // 0 for a negative argument or without systems; a beat past the numerator carries into the
    // following measures (not in measure 0).
    int32_t PositionToTick(int32_t measure, int32_t beat, int32_t tick) const;
    std::string FormatPosition(int32_t tick) const;
    std::string FormatPosition(int32_t measure, int32_t beat, int32_t tick) const;
    // -1 for a text it cannot read.
    int32_t ParsePosition(const std::string& text) const;
    bool ParsePosition(const std::string& text, int32_t& measure, int32_t& beat, int32_t& tick) const;
    CMidiSystem* GetFirstSystem() const { return GetSystem(0); }
    CMidiSystem* GetLastSystem() const { return GetSystem(GetSystemCount() - 1); }
    CMidiSystem* GetSystem(int index) const;
    int GetSystemIndex(const CMidiSystem* system) const;
    CMidiSystem* FindSystemById(int32_t id) const;
    int32_t GetMeasureIndexOfSystem(const CMidiSystem* system) const;
    // The last system whose start tick (plus one with the flag) is at or below the tick; the first
    // one before that; null only without systems.
    CMidiSystem* FindSystemAt(int32_t tick, bool pastStart) const;
    CMidiSystem* FindSystemAtFrom(const CMidiSystem* from, int32_t tick, bool pastStart) const;
    int32_t GetEndTick() const;
    // A new system at the index (0..count), starting where the one before ends; with the flag (or
    // for score-linked parts, tracks without staff) every track gets a measure in it.
    CMidiSystem* InsertSystem(int32_t id, int index, bool allTracks);
    CMidiSystem* AppendSystem(bool allTracks);
    // Takes the system out of the list (measures of the score and of plain parts stay unless the
    // flag says all) and hands it to the caller.
    std::unique_ptr<CMidiSystem> RemoveSystem(CMidiSystem* system, bool allMeasures);
    // Whether systems of the length appended past the end reach the tick within kMaxSystemCount.
    bool CanReachTick(int64_t tick, int64_t length) const;
    // The system at the tick, appended until there is one; null (nothing appended) when that would
    // take more than kMaxSystemCount systems.
    CMidiSystem* GetSystemAt(int32_t tick, bool pastStart);
    CMidiSystem* GetOrCreateSystemAt(CUndoTransaction& transaction, int32_t tick, bool pastStart);
    // Makes the span lie in systems of one measure each (score multi-measure rests split around
    // it) with systems reaching past its end; answers the system of the start tick. Null (nothing
    // changed) for a span beyond what kMaxSystemCount systems reach.
    CMidiSystem* SplitSystemsForSpan(CUndoTransaction& transaction, int32_t tick, int32_t length);
    void RescaleDivision(int32_t oldTicksPerQuarter, int32_t newTicksPerQuarter);
    void SortEvents(int mode);

    CMidiPendingMeasures& GetPendingMeasures() { return m_pending; }

    // The score side: a track behind the fixed one at the staff's regular index, a system at the
    // column's index; each linked to its score object.
    void CreateMidiTrackForStaff(CStaff& staff) override;
    void RemoveTrack(CMidiSyncObject& track) override;
    void CreateMidiSystemForScoreSystem(CSystem& column) override;
    void RemoveSystem(CMidiSyncObject& system) override;
    void LinkScoreMeasure(CMeasure& measure) override;

protected:
    int GetChildCount() const override { return GetTrackCount(); }
    CMidiRangeSelectionObject* GetChild(int index) const override;

public:
    void SelectRange(int32_t start, int32_t end, uint32_t channelMask) override;

private:
    friend class CMidi;
    void RenumberTracks(int from);
    void RenumberSystems(int from);

    CMidi* m_root;
    std::string m_name;
    std::vector<std::unique_ptr<CMidiSystem>> m_systems;
    TMidiIdIndex<CMidiSystem> m_systemIds;
    std::vector<std::unique_ptr<CMidiTrack>> m_tracks;
    TMidiIdIndex<CMidiTrack> m_trackIds;
    CMidiTrack* m_drumTrack = nullptr;
    int32_t m_partIndex = 0;
    int32_t m_firstGlobalTrack = 0;
    CMidiPendingMeasures m_pending{this};
    std::unique_ptr<CMidiStylesGroup> m_styles;
};
