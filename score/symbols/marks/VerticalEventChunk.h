#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/containers/OwningList.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/marks/VeBaseChunk.h"

class CArpeggioChunk;
class CDurationChunk;
class CDynaSymbolChunk;
class CNoteChunk;
class CScoreObject;
class CVisitingVe;
class ITextBlockMeasurer;
class CTabulatureNoteChunk;
class CTempoChunkData;
class CUndoTransaction;

// One time column of a measure ('vert'): up to four voices start a rhythmic chunk here. Owns its
// voice chunks; holds one lyric syllable per verse, the grace flag and the arpeggio's id.
class CVerticalEventChunk : public CVeBaseChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("vert");
    static constexpr int32_t kVoices = 4;
    // Flag of the lyric marker's record (the staff entry lists it with the lyric records).
    static constexpr uint32_t kLyricMarkerFlag = 0x10;
    // Delete flag of a voice chunk deleted on its own: it never takes its column with it.
    static constexpr int32_t kDeleteVoiceOnly = -1;
    using TOrder = std::array<int32_t, kVoices>;

    explicit CVerticalEventChunk(uint32_t id);
    ~CVerticalEventChunk() override;

    // A new column at the position of the measure (through the measure-chunk creation atom).
    static CVerticalEventChunk* InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure,
                                                int32_t position);

    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    int32_t GetCheckedTool() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                       uint32_t flags) override;
    // The lyric marker of the column: a thin record flagged for the lyric list.
    void AddLayoutMarker(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects);
    // The handle that drags the lyric lines of the staff on a line (at x 0 and the lyric line).
    void AddLyricsRecord(CLayoutRecordPool* pool, std::vector<int32_t>& records, int32_t lyricLine);
    // Two linked handles above and below the staff that drag the column sideways.
    void CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) override;
    bool IsPresent() const override;
    // The voice chunk or the arpeggio with that object id, or null.
    CChunk* FindLinkedChunk(uint32_t id) override;
    // Deletes the voices, then the column; undo restores the grace flag and every verse.
    TDeletion Delete(CUndoTransaction* transaction, int32_t flag) override;

    // Selection: the column passes it on to its voices and its arpeggio.
    void ClearPreselected() override;
    void SetSelected(bool value) override;
    bool CommitPreselection() override;
    void ClearMark() override;
    bool IsInSelection() override;
    bool IsPreselectedFor(uint32_t tag) override;

    void SetPosition(int32_t position) override;
    void Rearrange() override;
    // Anchors of the spanners at the column follow it, then the column moves, together with the
    // columns of its arpeggio chain.
    void MoveTo(CUndoTransaction* transaction, int32_t position) override;
    // Moves this column alone (the arpeggio chain's step for each of its columns).
    void MoveColumn(CUndoTransaction* transaction, int32_t position);
    // The position clamp, then the check of every column of the arpeggio chain; when the chain
    // refuses, the suggestion is the current position.
    bool CanMoveTo(int32_t position, int32_t* suggestion) override;
    // A copy at own position + offset (carried on into the following measures); it merges into a
    // column already standing within a notehead width when both may share it.
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset) override;
    // The same, handing the paste's options to every copied head (CNoteChunk::EPasteOption).
    void PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                   uint32_t filter, int32_t offset, uint32_t headOptions);
    // True when the column may stand at the wanted position: it keeps 1.25 notehead widths from its
    // neighbouring columns and clefs and never crosses its own place the other way. Otherwise the
    // allowed position is written out.
    bool ClampPosition(int32_t wanted, int32_t* allowed) const;

    // File form: the measure-chunk body, the grace byte, the ids of voices 0..3 and of the arpeggio,
    // the verse count and the syllables. The voices' records follow the column's record.
    void PrepareRefLists() override;
    void Read(CEnfReader& reader) override;
    // Takes a loaded rest or stem named in voice entry i, whose own record names this column, as
    // voice i, and the arpeggio of the arpeggio entry that names this column.
    void ResolveLink(CScoreObject* object) override;
    // A column without voices leaves its measure.
    std::unique_ptr<CScoreObject> DropAfterLoad(TObjectList* removed) override;
    void CollectInto(TObjectList& list) override;
    // With selectedOnly, unselected voices are written as empty slots and left out.
    void WriteRecord(CEnfWriter& writer, bool selectedOnly = false) override;
    void WriteBody(CEnfWriter& writer) override;
    void WriteChildren(CEnfWriter& writer, bool selectedOnly) override;
    // The column's start time.
    int32_t GetTime() const override;

    // Clefs and accidentals (the measure's pass). On its own staff the column first places a
    // visitor into the staff above (below) for heads written there.
    void ApplyAccidentals(TAccidentalTable& running, int32_t staffSelector) override;
    // The heads of the staff the selector names apply their accidentals to the running table / read
    // the alteration in force again (the column's own pass and its visitors').
    void ApplyHeadAccidentals(TAccidentalTable& running, int32_t staffSelector);
    void RefreshHeadAlterations(int32_t staffSelector);
    // The visitor in the staff above (0x200000) or below (0x10000), made on first use; null for any
    // other selector or without a measure there.
    CVisitingVe* GetVisitingVe(int32_t staffSelector);
    // The visitor of that side when there is one.
    CVisitingVe* FindVisitingVe(int32_t staffSelector) const;
    // The visitor goes away.
    void ForgetVisitingVe(const CVisitingVe* visitor);
    void ForwardToVoices(IChunkDrawer& drawer, int32_t staffOffset) const override;
    void CollectNotes(std::vector<std::pair<CNoteChunk*, int32_t>>& notes) override;
    // The clef for heads on the staff the selector names: the own staff's clef in force, or the
    // clef of the visitor there (before it exists, the clef at the column's place in that measure).
    CClefChunk* GetClefForStaff(int32_t staffSelector) const;
    // The accidentals in force after the column's own for that staff; for another staff the
    // visitor's (before it exists, the key signature's of the measure there).
    TAccidentalTable GetAccidentalState(int32_t staffSelector) const;
    // The own staff's table in force after the column (withThis) or before it; null while the key
    // signature's is.
    const TAccidentalTable* InForce(bool withThis) const;
    int32_t LookupInForce(bool withThis, int32_t step) const;
    // The alteration in force for a diatonic step (octave * 7 + step) before (after) the column's
    // own accidentals on the staff; 0 outside the table.
    int32_t GetAlterationBefore(int32_t staffSelector, int32_t step) const;
    int32_t GetAlterationAfter(int32_t staffSelector, int32_t step) const;
    // After the notes changed: the measure's clef and accidental pass (also of the visitors'
    // measures), then the arpeggio takes the notes again.
    void UpdateAfterChange();
    // The grace shift and each voice's time taken by grace columns go back to 0 (the measure does
    // this before it computes its times again).
    void ClearGraceShift();
    // The tablature notes are fingered again (strings and frets, hinted by the lowest fret of the
    // column before), then the after-change pass runs.
    void ReassignTabStrings(CUndoTransaction* transaction);
    // Smallest fret above 0 over the tablature stems; 0x7FFFFFFF when none.
    int32_t GetLowestTabValue() const;

    // Voices. The column owns the chunks of its voices. Takes the chunk, which is on no column,
    // into the slot (-1: the first free one, written back) and links it; hands it back for an
    // occupied or invalid slot, null when it was taken.
    [[nodiscard]] std::unique_ptr<CDurationChunk> AttachVoice(std::unique_ptr<CDurationChunk> chunk, int32_t& slot);
    // AttachVoice into the chunk's own voice (the first free one when it has none); the chunk, or
    // null when it was refused and is gone.
    CDurationChunk* AddVoice(std::unique_ptr<CDurationChunk> chunk);
    // Puts the chunk into slot i; the former occupant of slot i moves to slot j (slot j is cleared
    // when slot i was empty). False when slot j holds another chunk, which would be lost.
    bool PlaceInVoice(CDurationChunk* chunk, int32_t i, int32_t j);
    // Clears the slot holding the chunk and hands the chunk over, unlinked; null when it is not
    // one of these voices.
    [[nodiscard]] std::unique_ptr<CDurationChunk> DetachVoice(CDurationChunk* chunk);
    // Slot i receives the chunk that was in slot order[i]; each chunk learns its new voice.
    void ReorderVoices(const TOrder& order);
    CDurationChunk* GetVoiceSlot(int32_t voice);
    const CDurationChunk* GetVoiceSlot(int32_t voice) const;
    int32_t FirstFreeVoice() const;
    bool IsVoiceFree(int32_t voice) const;
    bool IsOccupied() const;
    int32_t CountVoices(bool stemsOnly = false) const;
    // The first filled slot after the chunk, or the first filled slot for null.
    CDurationChunk* NextVoiceChunk(const CDurationChunk* after) const;
    bool HasTablatureStem() const;
    // The filled slots ordered by the voice-order byte of their chunks; answers their number.
    int32_t SortedVoiceIndices(TOrder& out) const;
    // True when both columns together hold at most four chunks and none of this column's chunks
    // shares a beam with one of the other's.
    virtual bool CanMergeWith(const CVerticalEventChunk* other) const;

    // Values over the voices (empty slots skipped).
    int32_t GetLongestDuration(bool raw) const;
    int32_t GetShortestDuration(bool raw) const;
    int32_t GetVoiceDuration(int32_t slot, bool raw) const;
    int32_t CountNotes() const;
    int32_t GetAverageVelocity() const;
    int32_t GetTopY() const;
    int32_t GetBottomY() const;
    int32_t GetMaxAccidentalSpace() const;
    int32_t GetMaxExtraWidth() const;
    // Smallest left and top / largest right and bottom edge of the voices' recognition rectangles
    // (0x7FFFFFFF and 0 when none).
    int32_t GetSourceLeft() const;
    int32_t GetSourceTop() const;
    int32_t GetSourceRight() const;
    int32_t GetSourceBottom() const;

    // Neighbouring columns within the measure, or on through the staff's measures; grace columns
    // passed over when asked.
    CVerticalEventChunk* GetNextVe(bool withinMeasure, bool skipGrace) const;
    CVerticalEventChunk* GetPrevVe(bool withinMeasure, bool skipGrace) const;

    // Start time in the measure; -1 while a grace column has not been given its time.
    void SetStartTime(int32_t time) { m_time = time; }
    int32_t GetGraceShift() const { return m_graceShift; }
    void SetGraceShift(int32_t shift) { m_graceShift = shift; }
    bool IsGrace() const { return m_grace != 0; }
    void SetGrace(bool grace) { m_grace = grace ? 1 : 0; }
    void SetGraceUndoable(CUndoTransaction* transaction, bool grace);
    // The arpeggio in front of the column, owned; null when none.
    CArpeggioChunk* GetArpeggio() const { return m_rare ? m_rare->arpeggio.get() : nullptr; }
    // Takes the arpeggio over and links it back; it takes the column's notes. A column that holds
    // one already refuses and answers null (the refused arpeggio dies).
    CArpeggioChunk* AddArpeggio(std::unique_ptr<CArpeggioChunk> arpeggio);
    // Unlinks the arpeggio both ways and hands it back; null when none.
    [[nodiscard]] std::unique_ptr<CArpeggioChunk> DetachArpeggio();
    // The arpeggio, when there is one, takes the column's notes again.
    void RefreshArpeggio();
    // Object id of the arpeggio, 0 when none.
    uint32_t GetArpeggioId() const;

    // True when any voice chunk is preselected.
    bool HasPreselectedVoice() const;
    // The listed slots are selected; with deselectOthers every other filled slot is deselected.
    void SelectVoices(const std::vector<int32_t>& slots, bool deselectOthers);
    // The chunk in slot v is fixed to voice v; other chunks fixed to another slot than theirs let go.
    void AdoptPermanentVoice(CUndoTransaction* transaction, int32_t voice);
    void ShiftPreselectedVoices(CUndoTransaction* transaction, int32_t steps, int32_t staffs);
    void SetNotesVelocity(CUndoTransaction* transaction, int32_t velocity);
    // What deleting the preselected voices leaves: the slot of the first voice left, or -1 with the
    // column's own deletion when none is left.
    struct TVoicesDeletion {
        int32_t firstLeft = -1;
        TDeletion column;
    };
    // Deletes the preselected voices and a preselected arpeggio; when no voice is left the column
    // goes too.
    TVoicesDeletion DeletePreselected(CUndoTransaction* transaction);

    // Voice order and the moves of voices between columns.
    // Reorders the slots into the voice order; with carrySpanners spanners follow their voices.
    void ReorderVoicesUndoable(CUndoTransaction* transaction, bool carrySpanners);
    // Puts the voices into their voice order; with spanners, spanner anchors follow the voices.
    virtual void ArrangeVoices(CUndoTransaction* transaction, bool withSpanners);
    // Recognition: each voice's order byte becomes its rank by the left edge of its scan, + 9.
    void RankVoicesBySource(CUndoTransaction* transaction);
    // Preparation after recognition, before close columns are merged.
    virtual void PrepareAfterRecognition(CUndoTransaction* transaction);
    // True when the column takes no part in merging close columns.
    virtual bool IsMergeExcluded() const;
    // The first two preselected voices exchange their order bytes (equal bytes: the left one + 4).
    void SwapVoiceOrderOfPreselected(CUndoTransaction* transaction);
    // Hands the preselected voices over to the target column (not beyond four; a voice sharing a
    // beam with one of the target's stays); each voice considered loses its preselection.
    virtual void MovePreselectedVoicesTo(CUndoTransaction* transaction, CVerticalEventChunk* target);
    // Spreads the preselected voices over new columns between the neighbours.
    virtual void SpreadPreselectedVoices(CUndoTransaction* transaction);
    // Moves every voice into the target (paste merge), settling equal order bytes; a tablature stem
    // meeting a tablature stem in its slot gives it its fret notes instead.
    void MergeWith(CUndoTransaction* transaction, CVerticalEventChunk* target);
    // Rewrites the column for a staff that becomes a tablature staff (stems of voices 0 and 1 become
    // tablature stems whose fret notes sound the heads; voices 2 and 3 go) or a staff of standard
    // notation (tablature stems become stems with heads of the same sound, voice 1 pointing down).
    void ConvertForTablature(CUndoTransaction* transaction, bool toTablature);
    // Requests handed to the stems of the column.
    // One articulation mark on every preselected stem, one step.
    bool SetMarkOfPreselected(CUndoTransaction* transaction, int32_t kind, bool above);
    // The preselected stems lose every articulation mark.
    void ResetArticulationsOfPreselected(CUndoTransaction* transaction);
    // The preselected stems turn their partial beams to the other side.
    void TogglePartialBeamSideOfPreselected(CUndoTransaction* transaction);
    // Every stem (only the preselected ones when asked) sets the head kind of its heads like the
    // model's (of all its heads without a model).
    void SetHeadKindLike(CUndoTransaction* transaction, const CNoteChunk* model, int32_t kind, bool preselectedOnly);
    // Adds the scanned widths of the stems' recognised heads to the running sum and counts them.
    void SumSourceWidths(double& sum, int32_t& count) const;
    // The recognised head nearest to a point of the scanned page over all stems; the squared
    // distance goes out (0x7FFFFFFF when none).
    CNoteChunk* FindNoteAtSourcePoint(int32_t x, int32_t y, int32_t side, int32_t verticalSide,
                                      int64_t& distance) const;
    // The heads of the stems, the fret notes of the tablature stems, in slot order.
    void CollectStemNotes(std::vector<CNoteChunk*>& notes);
    void CollectTabNotes(std::vector<CTabulatureNoteChunk*>& notes);
    // Rebuilds the stacking of the voices after voices joined or left: the heads are arranged again
    // and the layout of the column's score, when one is attached, places the voices side by side
    // (ILayoutServices::StackChord).
    virtual void Restack();

    // The dynamics mark in force at the column (the measure's pass sets it); the mark lists the
    // columns that point to it.
    CDynaSymbolChunk* GetDynamics() const { return m_dynamics; }
    void SetDynamics(CDynaSymbolChunk* mark);

    // Spanner anchors that follow the column.
    void RegisterSpanner(CScoreObject* spanner);
    void UnregisterSpanner(CScoreObject* spanner);
    const std::vector<CScoreObject*>& GetSpanners() const { return m_rare ? m_rare->spanners : kNoSpanners; }
    // A tempo line over the column: registered here and listed as the line's member.
    void AddTempoSpanner(CTempoChunkData* line);
    void RemoveTempoSpanner(CTempoChunkData* line);
    // Moves the anchors of the chunks that end (start) at this column to the position.
    virtual void MoveEndAnchors(CUndoTransaction* transaction, int32_t position, bool acrossMeasures,
                                bool all);
    virtual void MoveStartAnchors(CUndoTransaction* transaction, int32_t position, bool acrossMeasures,
                                  bool all);
    void NudgeAnchors(CUndoTransaction* transaction);

    // Lyrics: one syllable per verse, verse n at index n.
    int32_t GetVerseCount() const { return static_cast<int32_t>(GetLyrics().size()); }
    const std::vector<CLyricSyllable>& GetLyrics() const { return m_rare ? m_rare->lyrics : kNoLyrics; }
    // A copy of the verse's syllable; an empty one beyond the last verse.
    CLyricSyllable GetLyric(int32_t verse) const;
    // Stores the syllable (no undo); an empty one on a verse beyond the last changes nothing.
    void SetLyric(const CLyricSyllable& syllable, int32_t verse);
    // Ids for the converter of old files: slots 0 to 3 the voices, slot 4 the arpeggio.
    void SetSlotRefId(int32_t slot, uint32_t id);
    bool SetLyricUndoable(CUndoTransaction* transaction, int32_t verse, const CLyricSyllable& syllable);
    bool SetLyricTextUndoable(CUndoTransaction* transaction, int32_t verse, const std::string& text,
                              char separator);
    int32_t CountNonEmptyLyrics() const;
    // Every later verse moves up by one; the last becomes empty.
    void RemoveVerseUndoable(CUndoTransaction* transaction, int32_t verse);
    // Every verse from this one on moves down by one; this one becomes empty.
    void InsertVerseUndoable(CUndoTransaction* transaction, int32_t verse);
    void TrimTrailingEmptyLyrics();
    // For every verse whose own syllable is empty, the other column's syllable is taken.
    void TakeLyricsFrom(CUndoTransaction* transaction, const CVerticalEventChunk* other);
    int32_t GetLyricWidth(int32_t verse) const;
    // Measures every syllable with the text styles of the column's score (before spacing).
    void MeasureLyrics(ITextBlockMeasurer& measurer);
    int32_t GetVerseBeingEdited() const { return m_rare ? m_rare->verseBeingEdited : -1; }
    void SetVerseBeingEdited(int32_t verse);

    // Largest verse count a file may hold.
    static constexpr int32_t kMaxVerses = 255;

protected:
    // Measure placement: the measure reruns its clef and accidental pass after a column arrives.
    void JoinedMeasure() override;
    // The voices and their heads go to the collector; both visitors leave their measures, then the
    // column leaves its own.
    void LeaveMeasure(TRemovedList* collect) override;

private:
    void WriteFields(CEnfWriter& writer, bool selectedOnly);
    bool HasHeadsOn(int32_t staffSelector) const;
    // The end (start) anchors of the column's spanners that lie in another measure or on the wrong
    // side of the position, and unless all are kept those of spanners over several chunks, go to the
    // position in the column's measure.
    void MoveAnchors(CUndoTransaction* transaction, int32_t position, bool acrossMeasures, bool all,
                     bool ends);
    bool WritesVoice(const CDurationChunk* voice, bool selectedOnly) const;
    bool WritesArpeggio(bool selectedOnly) const;
    void RecomputeVoiceTimes();
    // What few columns have: made by the first of it, kept while the column stands, so that
    // the many plain columns stay small and their teardown reads one pointer for all of it.
    struct TRareLinks {
        // The spanners listed, most columns none.
        std::vector<CScoreObject*> spanners;
        std::vector<CLyricSyllable> lyrics;
        std::unique_ptr<CArpeggioChunk> arpeggio;
        CVisitingVe* visitorAbove = nullptr;
        CVisitingVe* visitorBelow = nullptr;
        int32_t verseBeingEdited = -1;
    };
    TRareLinks& Rare();
    // The syllables, made when missing.
    std::vector<CLyricSyllable>& Lyrics() { return Rare().lyrics; }
    static inline const std::vector<CLyricSyllable> kNoLyrics;
    static inline const std::vector<CScoreObject*> kNoSpanners;

    // kVoices slots, empty or holding a chunk, inside the column.
    using TVoiceSlots = TOwningList<CDurationChunk, kVoices>;
    // Ordered so that no padding lies between the fields: pointers first, then the narrower ones.
    TVoiceSlots m_voices;
    std::unique_ptr<TRareLinks> m_rare;
    // Set on most columns once a score has a dynamics mark: kept in the column.
    CDynaSymbolChunk* m_dynamics = nullptr;
    int32_t m_time = 0;
    int32_t m_graceShift = 0;
    // Where the column stands in its dynamics mark's list, so that it leaves the list in one step
    // (a list longer than a slot holds is searched instead).
    friend class CDynaSymbolChunk;
    uint32_t m_dynamicsSlot = 0;
    uint8_t m_grace = 0;
};
