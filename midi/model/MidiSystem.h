#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiObject.h"
#include "score/containers/PlayOrder.h"

class CMidi;
class CMidiMeasure;
class CMidiMetaKeySignature;
class CMidiPart;
class CMidiTimeSignature;
class CMidiTrack;
class CSystem;
class CUndoTransaction;

// One measure column of a MIDI part: one or more measures of one time signature, an absolute
// start tick and one measure slot per track of the part (the measures are the tracks'). A score
// column's partner takes its measure length from the column unless its length is free.
class CMidiSystem : public CMidiObject, public IMidiColumnLength {
public:
    // MIDI clocks per metronome click of new systems and of a time signature outside a system.
    static constexpr int32_t kDefaultClocks = 120;
    // Score units to the quarter note, and the factor of the tick conversion.
    static constexpr int64_t kUnitsPerQuarter = 43008;
    static constexpr int64_t kUnitsPerEighthTicks = 344064;
    // Bounds of the signature values and the measure count: a file's byte numerator, a
    // denominator of at most 2^8, and a count no multi-measure rest reaches.
    static constexpr int32_t kMaxNumerator = 255;
    static constexpr int32_t kMaxDenominator = 256;
    static constexpr int32_t kMaxMeasureCount = 0xFFFF;

    // Slots for the part's tracks and the time signature 4/4.
    CMidiSystem(int32_t id, CMidiPart* part);
    ~CMidiSystem() override;

    CMidiPart* GetPart() const { return m_part; }
    CMidi* GetRoot() const;
    CSystem* GetScoreSystem() const;
    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }
    CMidiSystem* GetPrevious() const;
    CMidiSystem* GetNext() const;

    // Slots.
    int GetSlotCount() const { return static_cast<int>(m_slots.size()); }
    CMidiMeasure* GetMeasureSlot(int trackIndex) const;
    void SetMeasureSlot(int trackIndex, CMidiMeasure* measure);
    void InsertMeasureSlot(int trackIndex);
    void RemoveMeasureSlot(int trackIndex);
    // The slot of the track's index; null for a track of another part.
    CMidiMeasure* GetTrackMeasure(const CMidiTrack* track) const;
    CMidiMeasure* GetFirstTrackMeasure() const { return GetMeasureSlot(0); }
    int GetSlotIndex(const CMidiMeasure* measure) const;
    CMidiMeasure* GetPreviousSlot(const CMidiMeasure* measure) const;
    CMidiMeasure* GetNextSlot(const CMidiMeasure* measure) const;
    CMidiMeasure* FindMeasureById(int32_t id) const;
    // Empties every slot that holds the measure (a measure about to go).
    void ForgetMeasure(const CMidiMeasure* measure);

    // Time signature values.
    int32_t GetNumerator() const { return m_numerator; }
    int32_t GetDenominator() const { return m_denominator; }
    int32_t GetClocks() const { return m_clocks; }
    int32_t GetNotated32nds() const { return m_notated32nds; }
    int32_t GetMeasureCount() const { return m_measureCount; }
    bool IsFreeLength() const { return m_freeLength != 0; }
    int32_t GetStartTick() const { return m_startTick; }
    void SetStartTick(int32_t tick) { m_startTick = tick; }

    // Tick arithmetic (at least 1 tick a measure; 64-bit inside, clamped to 32 bits).
    int32_t GetTicksPerQuarter() const;
    int32_t GetMeasureLength() const;
    int32_t GetSignatureMeasureLength() const;
    int32_t GetLength() const override;
    int32_t GetLengthAtDivision(int32_t ticksPerQuarter) const;
    // The start tick of the next system, else start tick + length.
    int32_t GetEndTick() const;
    int32_t GetBeatLength() const;
    void TickToBeat(int32_t tick, int32_t& beat, int32_t& rest) const;
    int32_t ScoreUnitsToTicks(int32_t units) const;
    int32_t TicksToScoreUnits(int32_t ticks) const;
    // A tick span from the system's start as whole systems, beats and ticks, walking on through
    // systems of the same signature.
    void SplitDuration(int32_t span, int32_t& units, int32_t& beats, int32_t& ticks) const;
    int32_t JoinDuration(int32_t units, int32_t beats, int32_t ticks) const;
    bool HasSameSignature(const CMidiSystem& other) const;

    // Clamped to 1..kMaxMeasureCount.
    void SetMeasureCount(int32_t count);
    // A change times the linked column's voices again, unless the column is known to be timed
    // (columnTimed).
    void SetFreeLength(bool free, bool columnTimed = false);
    // The column's length mode (metric or filled) changed: its voice times and the start ticks from
    // here on are recomputed.
    void RefreshFromScorePartner() override;
    // From this system on, each starts where the one before ends.
    void UpdateStartTicks();
    // As UpdateStartTicks, but past the system of index lastChanged the walk stops at the first
    // system whose start already holds: the lengths of the systems after it have not changed (a
    // system whose length changes updates the starts itself or is the one of a queued measure).
    void UpdateStartTicksThrough(int lastChanged);
    void InvalidateAll();
    bool IsScoreMultiRest() const;
    void SetScoreMultiRest(CUndoTransaction& transaction, int32_t count);
    void ClearScoreMultiRest(CUndoTransaction& transaction);

    // Signature events of the fixed track.
    CMidiTimeSignature* GetTimeSignatureEvent() const;
    // This system and the following ones up to one with its own event take the values; false
    // (nothing changed) for a numerator or denominator out of range.
    static bool IsValidSignature(int32_t numerator, int32_t denominator);
    bool ApplyTimeSignature(int32_t numerator, int32_t denominator, int32_t clocks, int32_t notated32nds);
    CMidiTimeSignature* SetTimeSignature(CUndoTransaction& transaction, int32_t numerator, int32_t denominator,
                                         int32_t clocks, int32_t notated32nds);
    CMidiTimeSignature* SetTimeSignature(CUndoTransaction& transaction, int32_t numerator, int32_t denominator);
    // The key signature in force for a track index at this system's end.
    CMidiMetaKeySignature* GetKeySignature(int trackIndex) const;
    CMidiMetaKeySignature* GetAnyKeySignature() const;
    void SetKeySignature(int trackIndex, int32_t key, int32_t mode);
    void RemoveKeySignature(int trackIndex);
    void SetKeySignatureAll(CUndoTransaction& transaction, int32_t key, int32_t mode);
    // The tempo in force at the column's start takes the value, wherever it stands; without one an
    // event is made at the start. Undoable when the transaction records.
    void SetTempo(CUndoTransaction& transaction, int32_t microsecondsPerQuarter);
    void MoveFirstTrackEvents(CMidiSystem* other);
    // Whether a measure holds saved-selected events, and the lowest and highest such slot from 1.
    bool GetSavedSelectionRange(int& first, int& last) const;

private:
    CMidiPart* m_part;
    std::vector<CMidiMeasure*> m_slots;
    int32_t m_startTick = 0;
    int32_t m_numerator = 4;
    int32_t m_denominator = 4;
    int32_t m_clocks = kDefaultClocks;
    int32_t m_notated32nds = 8;
    int32_t m_measureCount = 1;
    uint8_t m_freeLength = 1;
    int32_t m_index = -1;
};

// Undoable: a new system of the part at the index (44174 "Add midi system"), with the previous
// system's time signature and a measure for every track. Answers the system.
CMidiSystem* InsertMidiSystem(CUndoTransaction& transaction, CMidiPart* part, int index);
