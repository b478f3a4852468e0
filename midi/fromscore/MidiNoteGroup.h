#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiObject.h"

class CDurationChunk;
class CMidi;
class CMidiMeasure;
class CMidiNote;
class CMidiTrackEvent;

// A performance mark of the score realised on the MIDI notes it concerns: the group changes their
// performed timing, length and velocity and may add notes or events of its own. The code orders
// the realisation of a measure's groups and decides the ornament precedence.
class CMidiNoteGroup : public CMidiObject {
public:
    enum Code : int32_t {
        kVelocityAsMod = 0,
        kAccelerando = 1,
        kFermata = 2,
        kCrescendo = 3,
        kSforzato = 4,
        kSforzando = 5,
        kSoftAccent = 6,
        kAccent = 7,
        kStaccato = 8,
        kTenuto = 9,
        kSlur = 10,
        kArpeggio = 11,
        kGlissando = 12,
        kTrill = 13,
        kMordent = 14,
        kInvertedMordent = 15,
        kTremolo = 16,
        kAltTremolo = 17,
        kTurn = 18,
        kStyles = 19,
        kSwing = 20,
        kRandom = 21
    };

    CMidiNoteGroup(int32_t id, int32_t code);
    // Removes every note, leaves every measure, destroys what it generated.
    ~CMidiNoteGroup() override;

    int32_t GetCode() const { return m_code; }
    bool IsOrnament() const { return m_code >= kGlissando && m_code <= kStyles; }
    // Notes in measure order (system index, then event order); measures by system index, then by
    // descending global track number.
    const std::vector<CMidiNote*>& GetNotes() const { return m_notes; }
    const std::vector<CMidiMeasure*>& GetMeasures() const { return m_measures; }
    const std::vector<CMidiTrackEvent*>& GetGeneratedEvents() const { return m_generated; }

    // The distinct measures of the notes, in note order.
    virtual void CollectMeasures(std::vector<CMidiMeasure*>& out) const;
    // Leaves the measures no longer collected and registers with the collected ones.
    virtual void Refresh();
    // False for a note already held or not placed in a measure.
    virtual bool AddNote(CMidiNote* note);
    // False for a note the group does not hold.
    virtual bool RemoveNote(CMidiNote* note);
    void RemoveAllNotes();
    // An event the group generated is going.
    virtual void RemoveGeneratedEvent(CMidiTrackEvent* event);
    // Realises the mark in the measure.
    virtual void Apply(CMidiMeasure* measure) = 0;
    // Queues the measure of each note.
    virtual void InvalidateMeasures();
    // The measure changed: it is queued.
    virtual void OnMeasureChanged(CMidiMeasure* measure);
    // Absolute tick of the first note; 0 without notes.
    virtual int32_t GetStartTime() const;

    void AddMeasure(CMidiMeasure* measure);
    void RemoveMeasure(CMidiMeasure* measure);
    bool HasNoteInMeasure(const CMidiMeasure* measure) const;
    // Leaves each registered measure that CollectMeasures no longer gives.
    void DropStaleMeasures();

    // Destroys every generated event (a note with the tie pieces after it).
    void DestroyAllGenerated();
    // Destroys the generated events in the measure.
    void DestroyGeneratedIn(const CMidiMeasure* measure);

protected:
    // Articulation groups insert without sorting and registering (their measure is the stem's).
    virtual bool IsArticulation() const { return false; }
    CMidi* GetRoot() const;
    void SortNotes();

    // Reuse of the generated items of one measure during an Apply: BeginGenerated collects the
    // group's earlier items there (tie continuations left out); NextGeneratedNote hands them out in
    // order, or makes a new note in the measure; EndGenerated destroys the unused ones and prunes
    // the items in measures CollectMeasures no longer gives.
    void BeginGenerated(const CMidiMeasure* measure);
    CMidiNote* NextGeneratedNote(CMidiMeasure* measure, const CMidiNote& source);
    CMidiTrackEvent* NextGeneratedEvent(int32_t status, int32_t kind);
    void AdoptGenerated(CMidiTrackEvent* event);
    void EndGenerated();
    // The tie pieces after the note become the group's generated notes.
    void RecordTiePieces(CMidiNote* note);
    void SortGenerated();
    void DestroyGenerated(CMidiTrackEvent* event);

private:
    void InsertNote(CMidiNote* note);

    int32_t m_code;
    std::vector<CMidiNote*> m_notes;
    std::vector<CMidiMeasure*> m_measures;
    std::vector<CMidiTrackEvent*> m_generated;
    std::vector<CMidiTrackEvent*> m_pool;
    size_t m_poolNext = 0;
    bool m_busy = false;
};

// Whether the group acts on a note with these groups: every group but an ornament does; an
// ornament when no style and no other ornament (for a glissando: no style) comes before it.
bool CanGroupActOnNote(const std::vector<CMidiNoteGroup*>& noteGroups, const CMidiNoteGroup* group);
// A group's change of a note through its track: the performed values change, the note's original
// time and duration stay. False when the note has no track.
bool SetGroupNoteDuration(CMidiNote* note, int32_t duration);
bool MoveGroupNote(CMidiNote* note, int32_t absoluteTick, int32_t duration);
// Realisation order: code ascending, then start time.
bool MidiNoteGroupOrderLess(const CMidiNoteGroup* a, const CMidiNoteGroup* b);

// The families: the group belongs to a stem (articulation groups), and adds notes or events.
class CMidiArticulationGroup : public CMidiNoteGroup {
public:
    CMidiArticulationGroup(int32_t id, int32_t code) : CMidiNoteGroup(id, code) {}
    ~CMidiArticulationGroup() override;
    CDurationChunk* GetStem() const { return m_stem; }
    // Takes the stem's MIDI notes (the stem's list of groups is the stem's own).
    virtual void AttachToStem(CDurationChunk* stem);
    void CollectMeasures(std::vector<CMidiMeasure*>& out) const override;
    int32_t GetStartTime() const override;

protected:
    bool IsArticulation() const override { return true; }
    // The stem's last note's MIDI note when it lies in the measure and accepts the group.
    CMidiNote* GetActingNote(const CMidiMeasure* measure) const;

private:
    CDurationChunk* m_stem = nullptr;
};
