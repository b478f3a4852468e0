#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CMidi;
class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CMidiTrack;
class CMidiTrackEvent;
class CPlayOrderList;

// A position of a walk: the current event, or a measure alone at a column boundary (a jump into a
// column). The measure is kept only when there is no event or the event stands in another one.
// The counter is 1 (-1 for backward steps inside a measure); the playback feeder keeps the number
// of the next message of the event to hand on in it.
class CMidiEventPos {
public:
    // True when an event or a measure is set.
    bool Set(CMidiTrackEvent* event, CMidiMeasure* measure, int32_t counter);
    // Measure null; Reset(nullptr, 0) empties the record.
    void Reset(CMidiTrackEvent* event, int32_t counter);
    void Clear() { Reset(nullptr, 0); }
    void Copy(const CMidiEventPos& other) { *this = other; }

    CMidiTrackEvent* GetEvent() const { return m_event; }
    int32_t GetCounter() const { return m_counter; }
    void SetCounter(int32_t counter) { m_counter = counter; }
    bool IsEmpty() const { return m_event == nullptr && m_measure == nullptr; }
    // The measure, else the event's measure, else null.
    CMidiMeasure* GetMeasure() const;
    // Linear model ticks: the start of the measure's column plus the event's performed tick (the
    // column start without an event); without a measure the event's absolute tick.
    int32_t GetAbsoluteTime() const;
    // The part of the measure's track, else of the event's track.
    CMidiPart* GetPart() const;

private:
    CMidiMeasure* m_measure = nullptr;
    CMidiTrackEvent* m_event = nullptr;
    int32_t m_counter = 0;
};

// A time-ordered walk over MIDI events, forwards or backwards. Time base 1 walks notated ticks,
// any other value performed ticks. Owners delete the concrete iterator.
class IMidiIterator {
public:
    // Just before the first event at or after the tick (forward), or just after the last event
    // before it (backward); a negative tick positions before the whole walk.
    virtual void Seek(int32_t timeBase, int32_t tick) = 0;
    virtual void Restart(bool forward, int32_t timeBase, int32_t tick) = 0;
    // One step in the direction; false when the walk is exhausted.
    virtual bool Advance() = 0;
    virtual CMidiSystem* GetSystem() const = 0;
    virtual int32_t GetTime(int32_t timeBase) const = 0;
    virtual int32_t GetTick() const { return GetTime(0); }
    virtual bool IsBeforeFirst() const = 0;
    virtual bool IsFinished() const = 0;
    bool IsValid() const { return !IsBeforeFirst() && !IsFinished(); }
    virtual bool IsForward() const = 0;

protected:
    ~IMidiIterator() = default;
};

// The play order of a part as the iterators walk it: null for a part without score part.
std::unique_ptr<CPlayOrderList> CreateMidiPlayOrder(const CMidiPart& part);

// Walks one track column by column: in column order, or along a play-order list (each entry
// played by the MIDI partner of its score column, timed on the unfolded performance). A column
// whose measure repeats the previous one plays the nearest earlier measure that does not.
class CMidiTrackIterator final : public IMidiIterator {
public:
    // The list, when given, is shared and must outlive the iterator.
    CMidiTrackIterator(bool forward, CMidiTrack* track, const CPlayOrderList* playOrder);
    CMidiTrackIterator(bool forward, CMidiTrack* track, std::unique_ptr<CPlayOrderList> ownedPlayOrder);
    ~CMidiTrackIterator();
    CMidiTrackIterator(const CMidiTrackIterator&) = delete;
    CMidiTrackIterator& operator=(const CMidiTrackIterator&) = delete;

    void Seek(int32_t timeBase, int32_t tick) override;
    void Restart(bool forward, int32_t timeBase, int32_t tick) override;
    bool Advance() override;
    CMidiSystem* GetSystem() const override { return m_column; }
    int32_t GetTime(int32_t timeBase) const override;
    bool IsBeforeFirst() const override { return m_beforeFirst; }
    bool IsFinished() const override { return !m_beforeFirst && m_pos.IsEmpty(); }
    bool IsForward() const override { return m_forward; }

    // As Seek, but the column is found by linear model tick, also along a play order (its first
    // entry playing that column, else the nearest listed column in the direction).
    void SeekSystem(int32_t timeBase, int32_t tick);
    void RestartAtSystem(bool forward, int32_t timeBase, int32_t tick);
    // Turns around: before-first becomes finished and finished before-first; a positioned
    // iterator keeps its position.
    void SetDirection(bool forward);

    const CMidiEventPos& GetPosition() const { return m_pos; }
    CMidiTrack* GetTrack() const { return m_track; }
    const CPlayOrderList* GetPlayOrder() const { return m_order; }
    int32_t GetPlayOrderIndex() const { return m_index; }
    // The column walked just before the current one in the direction of the walk; null at the
    // ends or without a current column.
    CMidiSystem* GetVisitedBefore() const;

private:
    CMidiSystem* ColumnOfEntry(int32_t index) const;
    int64_t EntryStart(int32_t index) const;
    CMidiMeasure* PlayableMeasure(const CMidiSystem* column) const;
    int EventCount() const;
    CMidiTrackEvent* EventAt(int index) const;
    void PlaceInColumn(int64_t relativeTick);
    void EndAt();
    bool StepForward();
    bool StepBackward();
    bool NextColumn();
    bool PreviousColumn();
    bool StepColumn(bool forward);

    CMidiEventPos m_pos;
    CMidiTrack* m_track;
    const CPlayOrderList* m_order;
    std::unique_ptr<CPlayOrderList> m_ownedOrder;
    bool m_jumpPending = false;
    int32_t m_index = -1;
    CMidiSystem* m_column = nullptr;
    CMidiMeasure* m_measure = nullptr;
    // Index into the measure's event list; the count is its end.
    int m_cursor = 0;
    bool m_beforeFirst = true;
    bool m_forward;
    int32_t m_timeBase = 0;
    int64_t m_baseTime = 0;
};

// Merges the walks of several tracks into one stream by time (then play-order entry or column,
// then track number). Each step moves only the stepped track iterator to its place; a column
// boundary of a part comes once per part, its other tracks stepping past theirs.
class CMidiFlatIterator final : public IMidiIterator {
public:
    // Every track of every part, each part along its play order when the flag is set.
    CMidiFlatIterator(bool forward, CMidi& midi, bool usePlayOrder);
    // The tracks of one part along the given list (none: column order); shared, it must outlive
    // the iterator.
    CMidiFlatIterator(bool forward, CMidiPart& part, const CPlayOrderList* playOrder);
    CMidiFlatIterator(bool forward, CMidiPart& part, std::unique_ptr<CPlayOrderList> ownedPlayOrder);
    // The listed tracks in list order, each part along its play order when the flag is set.
    CMidiFlatIterator(bool forward, const std::vector<CMidiTrack*>& tracks, bool usePlayOrder);
    ~CMidiFlatIterator();
    CMidiFlatIterator(const CMidiFlatIterator&) = delete;
    CMidiFlatIterator& operator=(const CMidiFlatIterator&) = delete;

    void Seek(int32_t timeBase, int32_t tick) override;
    void Restart(bool forward, int32_t timeBase, int32_t tick) override;
    bool Advance() override;
    CMidiSystem* GetSystem() const override;
    int32_t GetTime(int32_t timeBase) const override;
    bool IsBeforeFirst() const override;
    bool IsFinished() const override;
    bool IsForward() const override { return m_forward; }

    void SeekSystem(int32_t timeBase, int32_t tick);
    // Turns the merged walk around at the current position: the next step walks away from the
    // current event in the new direction.
    void SetDirection(bool forward);
    // Joins the track at the stream's current time; the current event stays current unless the
    // track has an earlier one.
    void AddTrack(CMidiTrack* track);
    void RemoveTrack(const CMidiTrack* track);
    // Steps past the event wherever it is current (before it leaves the model).
    void SkipEvent(const CMidiTrackEvent* event);

    const CMidiEventPos& GetPosition() const { return m_pos; }
    CMidiTrackIterator* GetCurrent() const;
    int GetTrackIteratorCount() const { return static_cast<int>(m_iterators.size()); }

private:
    const CPlayOrderList* ListOfPart(const CMidiPart* part, bool build);
    void AddIterator(CMidiTrack* track);
    bool Less(const CMidiTrackIterator* a, const CMidiTrackIterator* b) const;
    void SortRange(size_t first, size_t last);
    void SortAll() { SortRange(0, m_iterators.size()); }
    void MoveCurrentToPlace();
    void CopyCurrent();
    void AdvanceIfCurrentInvalid();

    CMidiEventPos m_pos;
    std::vector<std::unique_ptr<CMidiTrackIterator>> m_iterators;
    int32_t m_timeBase = 0;
    // Lists by part index; the owned ones also kept in m_ownedLists.
    std::vector<const CPlayOrderList*> m_lists;
    std::vector<std::unique_ptr<CPlayOrderList>> m_ownedLists;
    bool m_ownsLists;
    bool m_usePlayOrder;
    bool m_forward;
};
