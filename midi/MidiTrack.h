#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "midi/MidiObject.h"
#include "score/containers/MidiPartners.h"

class CMidiInstrument;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrackEvent;

// One track of a MIDI part: its measures, one per system, in column order, and how many of its
// channel events play on each instrument. Partnered with a staff in a score document.
class CMidiTrack : public CMidiObject, public IMidiTrackPartner {
public:
    CMidiTrack(int32_t id, CMidiPart* part, bool fixed);
    ~CMidiTrack() override;

    CMidiPart* GetPart() const { return m_part; }
    bool IsFixed() const { return m_fixed; }
    // Position in the part's track vector; -1 until inserted.
    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }

    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMidiMeasure* GetMeasure(int position) const;
    // Links the measure at the end of the chain into the system's slot of this track (the part's
    // system at the chain position when none is given) and counts its channel events.
    CMidiMeasure* AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system);
    // The track's measure in the part's system at the tick (CMidiPart::FindSystemAt).
    CMidiMeasure* GetMeasureAt(int32_t tick, bool pastStart) const;

    // The latest event of the status and kind (meta type, controller, 0 for program changes)
    // strictly before the absolute tick; null when none.
    CMidiTrackEvent* FindEventBefore(int32_t tick, int32_t status, int32_t kind) const;
    // The first such event after FindEventBefore(tick) when it stands exactly at the tick.
    CMidiTrackEvent* FindEventAt(int32_t tick, int32_t status, int32_t kind) const;
    // The next (previous) event across the measures; null starts at the first (last) measure.
    CMidiTrackEvent* GetNextEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* GetPreviousEvent(const CMidiTrackEvent* event) const;
    CMidiTrackEvent* FindNextEventOfKind(const CMidiTrackEvent* event, int32_t status, int32_t kind) const;
    CMidiTrackEvent* FindPreviousEventOfKind(const CMidiTrackEvent* event, int32_t status, int32_t kind) const;

    // The part's pending measures; nothing is queued yet.
    void ProcessPendingMeasures(bool regroup) override {}

    int32_t GetInstrumentUseCount(const CMidiInstrument* instrument) const;
    void AddInstrumentUse(CMidiInstrument* instrument);
    void RemoveInstrumentUse(CMidiInstrument* instrument);

private:
    int IndexOfMeasure(const CMidiMeasure* measure) const;

    std::vector<std::unique_ptr<CMidiMeasure>> m_measures;
    CMidiPart* m_part;
    bool m_fixed;
    int32_t m_index = -1;
    std::map<const CMidiInstrument*, int32_t> m_instrumentUses;
};
