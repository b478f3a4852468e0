#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/Deletion.h"
#include "score/containers/MeasureExtraRecord.h"
#include "score/containers/OwningList.h"
#include "score/containers/ScoreObject.h"

class CChunk;
class CClefChunk;
class CDurationChunk;
class CDynaSymbolChunk;
class CEnfWriter;
class CKeySignatureChunk;
class CMeasureChunk;
class CScore;
class CStaff;
class CSystem;
class CSystemManager;
class CTimeSignatureChunk;
class CUndoTransaction;
class CVerticalEventChunk;
class CNoteChunk;
class CBarlineChunk;
class CHitRectPool;
class CLongChunkEnd;
struct TPitchGroupRecord;
class CPasteAssociationsMap;
struct TCopyOptions;
class IChunkDrawer;
class IChunkCollector;

// The text of one verse over a measure and the vertical events that gave it a syllable.
struct TVerseLine {
    std::vector<CVerticalEventChunk*> events;
    std::vector<int32_t> offsets;
    std::string text;
};

// One staff's share of one measure column: the ordered symbols that stand in it, the clef, key and
// dynamics in force at its start and end, and its layout parameters. The column owns the measure;
// the staff refers to it.
// Where a column on a line places its signature areas, from the column's left edge: the clef of
// a line start, the key signature, the time signature, and where a repeat opening a line starts.
struct TMeasureAreas {
    int32_t clef = 0;
    int32_t key = 0;
    int32_t time = 0;
    int32_t repeat = 0;
};

class CMeasure final : public CScoreObject {
public:
    static constexpr uint32_t kTag = 0x6D656173;  // 'meas'

    // Numbered parameters of GetParam and SetParam.
    enum EParam : int32_t {
        kParamLeftPadding = 0,
        kParamRightPadding = 1,
        kParamStartMargin = 2,
        kParamVertical = 3,
        kParamLineCount = 4,
        kParamBottomLine = 5,
        kParamHiddenLines = 6,
        kParamCount = 7,
    };
    // Reference lists: column, staff, chunks, owned key signature.
    enum ERefList : int32_t { kRefColumn = 0, kRefStaff = 1, kRefChunks = 2, kRefKey = 3, kRefListCount = 4 };

    static constexpr int32_t kDefaultPadding = 2286;
    static constexpr int32_t kDefaultStartMargin = 609;
    static constexpr int32_t kDefaultVertical = 0x087FF900;
    static constexpr int32_t kDefaultLineCount = 5;
    static constexpr int32_t kBottomLineBase = 0x8005;
    // The bottom-line codes a file may give: 256 staff steps either side of the usual one.
    static constexpr int32_t kLowestBottomLine = kBottomLineBase - 256;
    static constexpr int32_t kHighestBottomLine = kBottomLineBase + 256;
    static constexpr int32_t kPositionEnd = 0x8000;
    static constexpr int32_t kWholeNote = 0x2A000;
    static constexpr int32_t kNotFound = 0x7FFFFFFF;
    // Size of the accidental table: 11 octaves of 7 note names.
    static constexpr int kAccidentalTableSize = 77;

    // First file versions whose record holds the vertical parameter, the line fields and the mask.
    static constexpr uint16_t kVersionVertical = 518;
    static constexpr uint16_t kVersionLines = 576;
    static constexpr uint16_t kVersionHiddenLines = 580;

    // The chunks the measure owns, in position order, and a list of them as they stand at one time.
    // A measure mostly holds a few chunks: the first eight stay inside the measure.
    using TChunks = TOwningList<CMeasureChunk, 8>;
    using TChunkList = std::vector<CMeasureChunk*>;
    // The ids of discarded objects.
    using TDeadList = std::vector<uint32_t>;

    explicit CMeasure(uint32_t id);
    ~CMeasure() override;
    CMeasure(const CMeasure&) = delete;
    CMeasure& operator=(const CMeasure&) = delete;

    // Score object protocol.
    void SetSelected(bool value) override;
    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void AfterLoad() override;
    void CollectInto(TObjectList& list) override;

    // Whole-measure preselection (A) and mark (B).
    virtual bool IsFlagA() const { return m_flagA != 0; }
    virtual void SetFlagA() { m_flagA = 1; }
    virtual void ClearFlagA() { m_flagA = 0; }
    virtual bool IsFlagB() const { return m_flagB != 0; }
    virtual void SetFlagB() { m_flagB = 1; }
    virtual void ClearFlagB() { m_flagB = 0; }

    // Writes the record, then the records of its chunks and of the key signature it owns. A
    // selection write takes only selected chunks and puts a start clef of this measure first.
    void Write(CEnfWriter& writer, bool selectedOnly);

    // Links and lifecycle.
    // The column takes the measure over in the staff's row and the staff lists it; the measure takes
    // the key and clef in force. Null, the measure gone, when the staff has no row in the column.
    static CMeasure* AttachToSystem(std::unique_ptr<CMeasure> measure, CSystem* column, CStaff* staff);
    void SetSystem(CSystem* column, bool visible);
    void SetStaff(CStaff* staff) { m_staff = staff; }
    CSystem* GetSystem() { return m_system; }
    const CSystem* GetSystem() const { return m_system; }
    CStaff* GetStaff() { return m_staff; }
    const CStaff* GetStaff() const { return m_staff; }
    // The column's hold on the deleted measure comes back in the answer, recorded or not.
    TDeletion Delete(CUndoTransaction* transaction);
    // Leaves the staff's list and its column, which hands its hold on the measure back.
    [[nodiscard]] std::unique_ptr<CMeasure> Detach(TDeadList* collect);
    [[nodiscard]] std::unique_ptr<CMeasure> Destroy(TDeadList* collect);
    void CollectChunksAndSelf(TDeadList& list);

    // Reference ids for the old-file converter.
    void SetRefIds(uint32_t staffId, uint32_t columnId);
    void AddChunkRefId(uint32_t id);
    void SetKeySignatureRefId(uint32_t id);

    // Parameters.
    int32_t GetParam(int32_t index) const;
    void SetParam(int32_t index, int32_t value);
    bool ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value);
    void SetMargins(CUndoTransaction* transaction, int32_t left, int32_t right, int32_t start);
    void ScaleMargins(CUndoTransaction* transaction, int32_t percent);
    void CopyParamsFrom(CMeasure* target, CUndoTransaction* transaction, bool withVisibility,
                        bool withoutLines) const;
    void SetLineCount(int32_t count);
    int32_t GetLineCount() const { return m_lineCount; }
    int32_t GetVisibleLineCount() const;

    bool IsVisible() const { return m_visible != 0; }
    void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
    bool IsLaidOut() const { return m_laidOut != 0; }
    void SetLaidOut(bool laidOut) { m_laidOut = laidOut ? 1 : 0; }
    bool IsRepeatLast() const { return m_repeatLast != 0; }
    bool HasRhythmError() const { return m_rhythmError != 0; }
    void SetRhythmError(bool error) { m_rhythmError = error ? 1 : 0; }
    int32_t GetContentDuration() const { return m_contentDuration; }
    void SetContentDuration(int32_t duration) { m_contentDuration = duration; }
    int32_t GetVerseCount() const { return m_verseCount; }
    // The verse count becomes the largest number of syllables of the vertical events.
    void UpdateVerseCount();

    // Semitones the measure's notes sound beyond the transposition of the staff's instrument: where
    // a staff's transposition changes, every measure from the change on holds the difference.
    static constexpr int32_t kMaxTranspositionShift = 96;
    int32_t GetTranspositionShift() const { return m_transpositionShift; }
    // Stores the shift without undo, held to +-kMaxTranspositionShift.
    void SetTranspositionShift(int32_t semitones);
    bool ChangeTranspositionShift(CUndoTransaction* transaction, int32_t semitones);

    bool Hide(CUndoTransaction* transaction, bool show);
    bool MakeRepeatLast(CUndoTransaction* transaction, bool on);
    void SetRepeatLastFlag(bool on);
    bool SetRecogRect(CUndoTransaction* transaction, const TMeasureExtraRecord& record);
    TMeasureExtraRecord GetRecogRect() const { return m_recogRect; }
    // Stores the recognition rectangle without undo.
    void SetRecogRectRaw(const TMeasureExtraRecord& record) { m_recogRect = record; }
    void ClearMultiRest(CUndoTransaction* transaction);

    CScore* GetScore();
    const CScore* GetScore() const;
    CSystemManager* GetSystemManager();
    const CSystemManager* GetSystemManager() const;
    CTimeSignatureChunk* GetTimeSignature() const;
    bool IsInOssiaStaff() const;
    CBarlineChunk* GetBarline(bool start) const;
    int32_t GetColumnIndex() const;
    int32_t GetLeadingClefWidth(int32_t unit) const;
    int32_t GetKeySignatureWidth(int32_t unit, bool atLineStart) const;
    // Within a line: the room of the clef that changes at this measure's start (its own clef at
    // position 0, drawn small before the key signature, and a gap after it); 0 without one.
    int32_t GetOpeningClefWidth(int32_t unit) const;
    // Offset plus the open-string pitch: from a tablature start clef's own table, else the default
    // tuning for the line count.
    int32_t GetTabStringPitch(int32_t string, int32_t offset) const;
    // Staff index used by the navigation: the staff's index, else the index in the column; -1 when none.
    int32_t GetStaffIndex() const;

    // Navigation.
    CMeasure* GetNextMeasure();
    const CMeasure* GetNextMeasure() const;
    CMeasure* GetPreviousMeasure();
    const CMeasure* GetPreviousMeasure() const;
    CMeasure* GetMeasureBelow(bool skip);
    const CMeasure* GetMeasureBelow(bool skip) const;
    CMeasure* GetMeasureAbove(bool skip);
    const CMeasure* GetMeasureAbove(bool skip) const;

    // Geometry.
    int32_t GetSystemWidth() const;
    int32_t GetSystemNominalWidth() const;
    int32_t GetContentStart() const;
    int32_t GetContentWidth() const;
    int32_t GetStartOffsetFraction() const;
    // 9/8 of the staff space (parameter 2) in measure positions.
    int32_t GetSymbolUnit() const;
    int32_t GetMinimumOffsetFraction() const;
    int32_t XToRelativePosition(int32_t x) const;
    int32_t GetMeasureDuration() const;
    int32_t FractionToDuration(int32_t fraction) const;
    int32_t DurationToFraction(int32_t duration) const;

    // While one is alive on this thread, a chunk other than a vertical event that enters or leaves
    // a measure leaves its voice times alone: they read only the vertical events. Each measure so
    // touched is timed later (when the outermost batch ends, or earlier once more measures wait),
    // once as after one such change, twice where the column is timed as a whole and the measure
    // saw more than one.
    class CVoiceTimeBatch {
    public:
        CVoiceTimeBatch();
        ~CVoiceTimeBatch();
        CVoiceTimeBatch(const CVoiceTimeBatch&) = delete;
        CVoiceTimeBatch& operator=(const CVoiceTimeBatch&) = delete;
    };

    // While one is alive on this thread, the clefs and accidentals (UpdateClefsAndAccidentals) and
    // the voice times after a change (CSystem::ComputeVoiceTimesAfterChange) of a measure are not
    // worked out at once but when the outermost batch ends, once per measure, in first-change order:
    // the accidentals, then the times (twice where the column is timed as a whole, so the filled
    // length the later measures set is seen by the first). For a run of insertions that reads
    // neither, such as an importer filling a measure note by note.
    class CEventBatch {
    public:
        CEventBatch();
        ~CEventBatch();
        CEventBatch(const CEventBatch&) = delete;
        CEventBatch& operator=(const CEventBatch&) = delete;
    };
    // True when an open event batch takes over the work (kEventWork...) for this measure.
    bool DeferEventWork(uint8_t work);
    static constexpr uint8_t kEventWorkAccidentals = 1;
    static constexpr uint8_t kEventWorkTimes = 2;

    // Chunk list. AdoptChunk is the one way in: the measure takes the chunk over, links it, places it
    // after the chunks of its position and lets it join (JoinedMeasure); answers it, null for none.
    // TakeChunk lets go of a listed chunk and hands it to the caller, which decides whether it dies
    // or goes on to a new owner; null when the measure does not hold the chunk.
    CMeasureChunk* AdoptChunk(std::unique_ptr<CMeasureChunk> chunk);
    [[nodiscard]] std::unique_ptr<CMeasureChunk> TakeChunk(CMeasureChunk* chunk, TDeadList* collect);
    void SortChunks();
    // Where a listed chunk stands in the list; -1 when the measure does not hold it.
    int32_t FindChunkIndex(const CMeasureChunk* chunk) const;
    // Moves a listed chunk to the index as far as the chunks of its position allow, so the list
    // stays in order (undo gives chunks of one position their order back); answers where it stands.
    int32_t PlaceChunkAt(const CMeasureChunk* chunk, int32_t index);
    void RemoveAllChunks(TDeadList* collect, bool hide);
    // Deletes every chunk through the transaction (the clefs stay with keepClefs), drops the
    // repeat-last sign, hides when asked.
    void ClearChunks(CUndoTransaction* transaction, bool hide, bool keepClefs = false);
    void MoveAllChunksTo(CMeasure* other);
    // A const measure shows its chunks const.
    const TChunks& GetChunks() { return m_chunks; }
    TChunks::const_view GetChunks() const { return m_chunks.view(); }
    static bool PositionLess(const CMeasureChunk* a, const CMeasureChunk* b);
    // Whether the chunks stand in position order. The answer is kept until a listed chunk moves
    // (CMeasureChunk::SetPosition tells its measure) or one joins out of order, so a measure that
    // takes its chunks in order checks the list once, not once per chunk.
    bool ChunksInOrder() const;
    void ForgetChunkOrder() { m_chunksInOrder = false; }

    // Searches; a tag of 0 matches every chunk.
    CMeasureChunk* GetFirstChunk(uint32_t tag) { return FindInList(tag, m_chunks.begin(), m_chunks.end()); }
    const CMeasureChunk* GetFirstChunk(uint32_t tag) const {
        return FindInList(tag, m_chunks.begin(), m_chunks.end());
    }
    CMeasureChunk* GetNextChunk(const CMeasureChunk* after, uint32_t tag) { return NextChunkOf(after, tag); }
    const CMeasureChunk* GetNextChunk(const CMeasureChunk* after, uint32_t tag) const {
        return NextChunkOf(after, tag);
    }
    CMeasureChunk* GetPreviousChunk(const CMeasureChunk* before, uint32_t tag) {
        return PreviousChunkOf(before, tag);
    }
    const CMeasureChunk* GetPreviousChunk(const CMeasureChunk* before, uint32_t tag) const {
        return PreviousChunkOf(before, tag);
    }
    CMeasureChunk* GetLastChunk(uint32_t tag) { return PreviousChunkOf(nullptr, tag); }
    const CMeasureChunk* GetLastChunk(uint32_t tag) const { return PreviousChunkOf(nullptr, tag); }
    // The key signature when its id matches, else the first chunk of the list with the id.
    CChunk* FindChunkById(uint32_t id) const;
    bool HasChunkWithTag(uint32_t tag) const;
    CMeasureChunk* GetFirstPreselectedChunk(uint32_t tag) const;
    CMeasureChunk* GetFirstNonClefChunk(uint32_t tag) const;
    bool HasPreselectedChunk(uint32_t tag) const;
    bool HoldsNoMusic() const;
    int32_t GetMinVerticalPosition(uint32_t tag, bool preselectedOnly) const;
    void SetVerticalPositions(CUndoTransaction* transaction, uint32_t tag, bool preselectedOnly,
                              int32_t value);
    CMeasureChunk* FindNearestVerticalEvent(int32_t position, int32_t direction) const;
    int32_t CountVerticalEvents() const;

    // Vertical events and their voice slots; the non-grace searches pass over grace events.
    CVerticalEventChunk* GetNextVerticalEvent(const CMeasureChunk* after) const;
    CVerticalEventChunk* GetPreviousVerticalEvent(const CMeasureChunk* before) const;
    CVerticalEventChunk* FindVerticalEventAtPosition(int32_t position, bool nonGraceOnly, bool fromEnd) const;
    CDurationChunk* GetNextDurationChunk(const CDurationChunk* chunk) const;
    CDurationChunk* GetNextInVoice(const CDurationChunk* chunk, int32_t voice) const;
    CDurationChunk* GetPreviousInVoice(const CDurationChunk* chunk, int32_t voice) const;
    void GetVoiceNeighbours(const CDurationChunk* chunk, int32_t voice, CDurationChunk*& before,
                            CDurationChunk*& after) const;
    void CollectVerticalEvents(std::vector<CVerticalEventChunk*>& list) const;
    // The recognised head nearest to a point of the scanned page (CStemChunk::FindNoteAtSourcePoint
    // with the two sides) over the measure's events; with neighbours the same staff's measures in
    // the next and then the previous column are searched first, a later candidate winning only
    // when strictly nearer. The squared distance goes out (0x7FFFFFFF and null when none).
    CNoteChunk* FindNearestNote(int32_t x, int32_t y, int32_t side, int32_t verticalSide, bool neighbours,
                                int64_t& distance) const;
    CDurationChunk* GetSingleWholeRest() const;
    int32_t CountPreselectedVerticalEvents() const;
    bool IsVoiceUsed(int32_t voice) const;
    void GetUsedVoices(bool used[4]) const;
    int32_t CountUsedVoices() const;

    // Clefs, key signature and dynamics in force.
    CClefChunk* GetStartClef() const { return m_startClef; }
    CClefChunk* GetEndClef() const { return m_endClef; }
    void SetStartClef(CClefChunk* clef);
    void SetEndClef(CClefChunk* clef);
    CClefChunk* GetClefAt(int32_t position) const;
    CClefChunk* RelinkClefs(CClefChunk* startClef);
    void RemoveUselessClefs(CUndoTransaction* transaction);
    CClefChunk* FindClefAtStart() const;
    CClefChunk* ChangeStartClefKind(CUndoTransaction* transaction, int32_t kind);
    CClefChunk* InsertStartClefCopy(const CClefChunk* clef, uint32_t id);
    // Each vertical event takes the clef in force at its place and, from the key signature's table
    // on, the running accidentals of the measure.
    void UpdateClefsAndAccidentals();
    // The accidentals that the key signature puts in force, entry octave * 7 + note name.
    std::array<int32_t, kAccidentalTableSize> MakeAccidentalTable() const;
    // Layout records of the measure on a line, placed from the column's x origin: at a line start
    // the start clef and key signature, the key where the measure begins it, the column's time
    // signature where the column begins it, then every chunk's rectangles (hidden ones only with
    // kHitRectsShowHidden in the flags) and a lyric marker for every vertical event.
    void BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, const TMeasureAreas& areas,
                       bool lineStart, uint32_t flags, std::vector<int32_t>& rects);
    // The lyric markers alone.
    void BuildLyricMarkers(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects);
    // The edge record of the column's start barline (line start) or end barline at x, over the
    // staff's lines and a step beyond; with the jumps of the barline on the line's first entry and,
    // where a repeat opens the line, a second record for its dots at the repeat area.
    void BuildBarlineHitRects(CHitRectPool* pool, int32_t x, int32_t staffSpace, const TMeasureAreas& areas,
                              bool lineStart, bool firstEntry, bool lastMeasure, uint32_t flags,
                              std::vector<int32_t>& rects);
    CKeySignatureChunk* GetKeySignature() const { return m_keySignature; }
    bool OwnsKeySignature() const;
    void SetKeySignatureLink(CKeySignatureChunk* signature);
    CKeySignatureChunk* SetKeySignature(CUndoTransaction* transaction, int32_t count, int32_t kind,
                                        bool keepFollowing);
    // The measure's own key goes to the target, and a copy of its opening clef, where the target has
    // none; the clef itself goes when the caller clears the measure.
    void MoveKeySignatureTo(CUndoTransaction* transaction, CMeasure* target);
    CDynaSymbolChunk* GetStartDynamics() const { return m_startDynamics; }
    CDynaSymbolChunk* GetEndDynamics() const { return m_endDynamics; }
    // The dynamics mark in force at the start (end) of the measure; the marks keep the reverse lists.
    void SetStartDynamics(CDynaSymbolChunk* mark);
    void SetEndDynamics(CDynaSymbolChunk* mark);

    // Voice start times of the vertical events and the rhythm check; answers the check's result.
    // columnHoldsGrace false tells that no measure of the column holds a grace event, so the other
    // staves of the brace need no look.
    bool ComputeVoiceTimes(bool withoutGracePlacement = false, bool columnHoldsGrace = true);
    // The measure's part of timing its whole column (CSystem::ComputeVoiceTimes), which has timed the
    // measures before it already: graceGroup, when given, is its brace's measures in the column (this
    // one first, the others timed), whose grace events it places.
    bool ComputeVoiceTimesInColumn(const std::vector<CMeasure*>* graceGroup);
    // True when one of the measure's vertical events is a grace event.
    bool HoldsGraceEvents() const;
    // Voices and time (MeasureVoices.cpp).
    void ResetVoiceTimes();
    // Places the grace events of this measure and of the measures timed with it (the other staves
    // of its brace in the column), whose start times it computes afresh.
    void PlaceGraceEvents();
    // The start, before any grace delay, of the note the grace event's notes lead into: the next
    // non-grace event of the measure or the note of another staff of its brace; -1 without one.
    int32_t GraceLeadTime(const CVerticalEventChunk* grace) const;
    // Sets and answers the rhythm-error flag.
    bool CheckRhythm();
    int32_t TimeToPosition(int32_t time) const;
    int32_t TimeToPositionBetween(int32_t time) const;
    // The first event, searching forward or from the end, whose start time is the time.
    CVerticalEventChunk* FindVerticalEventAtTime(int32_t time, bool fromEnd) const;
    // The event at the measure length x fraction (0..1), rounded up.
    CVerticalEventChunk* FindVerticalEventAtFraction(double fraction, bool fromEnd) const;
    int32_t FractionToTime(double fraction) const;
    void AlignPositionsTo(CUndoTransaction* transaction, const CMeasure* other);
    // Least common multiple of the quarter-note subdivisions of the rhythmic chunks (1 when none).
    int64_t GetDurationLcm() const;
    // Duration bits: the highest of bits 10..2 gives the code (11 - bit), the set bits right below
    // it the dots; none gives a quarter.
    static void DecodeDurationBits(uint32_t bits, int32_t& code, int32_t& dots);
    // A note of the pitch on a stem of the voice at the time measure length x fraction; null when the
    // voice there holds anything but a stem of that value.
    CNoteChunk* CreateStemAt(CUndoTransaction* transaction, int32_t pitch, double fraction,
                             uint32_t durationBits, int32_t voice);
    // A rest in the voice at that time; null when an existing event's voice is taken.
    CDurationChunk* CreateRestAt(CUndoTransaction* transaction, double fraction, uint32_t durationBits,
                                 int32_t voice);
    CDurationChunk* CreateCentredWholeRest(CUndoTransaction* transaction);
    // A note of the MIDI key, spelled in the measure's key and clef, of the length in 1/512 whole
    // notes (its set bits below the highest give the dots) at the fraction of the measure, in the
    // voice; null when the voice there holds anything but a stem of that value.
    CNoteChunk* AddNote(CUndoTransaction* transaction, int32_t key, double fraction, int32_t length, int32_t voice);
    // A rest of the length in 1/512 whole notes; null when the voice there is taken.
    CDurationChunk* AddRest(CUndoTransaction* transaction, double fraction, int32_t length, int32_t voice);
    // A whole rest in the middle of the measure, voice 0.
    CDurationChunk* AddWholeMeasureRest(CUndoTransaction* transaction);
    void DeleteEmptyVerticalEvents(CUndoTransaction* transaction);
    // Without undo.
    void RemoveEmptyVerticalEvents();
    // Mean width of the recognised noteheads of the non-grace events; the start margin when none.
    double GetAverageNoteheadWidth() const;
    // Orders the voices of the columns: the non-grace ones in list order, then the grace ones from
    // the last. Unless one of the flags is set, the rest of the staff follows, each measure's
    // predecessor re-orders its grace columns, and the columns recompute their voice times.
    void ArrangeVoices(CUndoTransaction* transaction, bool graceOnly, bool thisMeasureOnly);
    void RearrangeVoices(CUndoTransaction* transaction);
    // A column with preselected voices takes the preselected voices of the columns that follow it.
    void JoinPreselectedVerticalEvents(CUndoTransaction* transaction);
    // Each column with preselected voices among others spreads them over new columns.
    void SplitPreselectedVerticalEvents(CUndoTransaction* transaction);
    // After recognition: columns whose scans lie within the merge tolerance join the column before.
    void MergeCloseVerticalEvents(CUndoTransaction* transaction);
    // Merge tolerance from the mean notehead width and the merge setting (0..4; other: the width).
    static int32_t MergeTolerance(double noteheadWidth, int32_t setting);
    bool IsTablatureMeasure() const;

    // Measure editing (MeasureEdit.cpp). x is a distance from the column's left edge; the other
    // measure is this staff's measure of the new column.
    void SplitAt(int32_t x, CMeasure* other, CUndoTransaction* transaction);
    // Every chunk but the spanner anchors (pedal steps included) moves into from..to.
    void RescalePositions(int32_t from, int32_t to, CUndoTransaction* transaction);
    // Takes over the next measure of the staff, whose column goes away.
    void MergeFrom(CMeasure* next, CUndoTransaction* transaction, bool keepPositions);
    // Pastes a copy of the content into the target from the offset on (an offset of a measure or
    // more starts in a later measure); without options or with a whole copy the key signature, a
    // leading clef and the parameters come along.
    virtual void CopyInto(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                          const TCopyOptions* options, int32_t offset);
    // Tag 0 takes every tag; without the flag anchors and segments stay.
    void DeleteChunksInRange(CUndoTransaction* transaction, uint32_t tag, int32_t from, int32_t to,
                             bool withAnchorsAndSegments, bool atStartOnly);
    void DeleteChunksOfTag(CUndoTransaction* transaction, uint32_t tag, bool withAnchorsAndSegments);
    void DeleteVerticalEvents(CUndoTransaction* transaction);
    bool DeleteHiddenTempoMarks(CUndoTransaction* transaction);
    void DeleteChunksExceptTags(CUndoTransaction* transaction, const std::vector<uint32_t>& tags);
    void DeleteVoice(CUndoTransaction* transaction, int32_t voice);
    // Voices and chunks that are not present (a stem without heads, an empty event) go.
    void DeleteAbsentChunks(CUndoTransaction* transaction);
    // Delete and Cut: a measure selected as a whole is cleared and hidden, else its selection goes.
    void DeleteSelected(CUndoTransaction* transaction);
    // One undo step of its own; answers the commit's result.
    bool InsertRepeatLastSymbol(CUndoTransaction* transaction);
    // A clef of the kind over from..to (-1: the measure's start, its end); the clef after to is
    // restored. Answers the clef inserted at from, or null.
    CClefChunk* SetClefRange(CUndoTransaction* transaction, int32_t kind, int32_t from, int32_t to);
    void MoveTextAndTempoTo(CUndoTransaction* transaction, CMeasure* other);
    void RemapTextStyles(CUndoTransaction* transaction, const std::map<int32_t, int32_t>& styles);
    // After a paste: the anchors before the first (after the last) vertical event are put onto the
    // music; spanners that cover none are deleted and, with a skip list, listed in it.
    void SnapLeadingAnchors(CUndoTransaction* transaction, std::vector<CScoreObject*>* skip);
    void SnapTrailingAnchors(CUndoTransaction* transaction, std::vector<CScoreObject*>* skip);
    void FixSpannerAnchor(CUndoTransaction* transaction, CLongChunkEnd* anchor, std::vector<CScoreObject*>* skip);
    void CollectAllForCopy(IChunkCollector& collector);
    void CollectSelectedForCopy(IChunkCollector& collector);

    // Walks over the symbols of the measure (MeasureWalks.cpp).
    void ShiftPreselectedVoices(CUndoTransaction* transaction, int32_t steps, int32_t staffs);
    void RelayoutVoices();
    void ForwardToEvents(IChunkDrawer& drawer) const;
    // Drawing on a laid-out line: the measure draws its staff lines and furniture at the painter's
    // running x (where its entry places it, CLayoutStaff::FindMeasureX); its symbols draw from
    // their layout records. Then the vertical events draw their voices' pass.
    void Draw(IChunkDrawer& drawer, uint32_t flags) const;
    void DrawVerticalEvents(IChunkDrawer& drawer) const;
    void SetArpeggioStyle(CUndoTransaction* transaction, int32_t style);
    void SetDurationParams(CUndoTransaction* transaction, int32_t param, int32_t value, bool stems, bool rests);
    void SetNoteParam4OfPreselected(CUndoTransaction* transaction, int32_t value);
    // Head kind of the heads like the model (of every head without one) on every stem.
    void SetNoteParam4Like(CUndoTransaction* transaction, const CNoteChunk* model, int32_t value);
    // Preselected stems: half-beam direction turned over; articulations back to the defaults and
    // their trill lines deleted; one articulation mark set above (on) or below.
    void ToggleParam5OfPreselectedStems(CUndoTransaction* transaction);
    void ResetPreselectedArticulations(CUndoTransaction* transaction);
    void SetPreselectedArticulation(CUndoTransaction* transaction, int32_t kind, bool on);
    // Every voice chunk lays itself out again (its beam, its event), as after loading.
    void RefreshVerticalEvents(CUndoTransaction* transaction);
    // Every voice chunk brings its heads' sounding keys up to date before a change of notation.
    void PrepareVerticalEvents();
    void SwapPreselectedVoices(CUndoTransaction* transaction);
    // The rests and stems of the voice (0..3) in every event are hidden or shown.
    void HideVoice(CUndoTransaction* transaction, int32_t voice, bool hidden);
    void FlipStemsOfVoices2And4(CUndoTransaction* transaction);
    void ConvertNotesForStaff(CUndoTransaction* transaction);
    void SelectVoices(const int32_t* voices, int32_t count, bool deselectOthers, bool voicesOnly);
    // Appends the pitch-group record of every vertical event, in list order (layout's matching).
    void CollectEventLayoutRecords(std::vector<TPitchGroupRecord>& records) const;
    // Sets flags[k] to 1 for every key k (0..255) that the notes of a vertical event sound.
    void MarkUsedDrumKeys(uint8_t* flags) const;
    void SetDynamicsVolume(CUndoTransaction* transaction, int32_t volume, int32_t kind);
    void SetTempoWordValue(CUndoTransaction* transaction, int32_t tempo, int32_t kind);
    void RefreshTextsOfStyle(CUndoTransaction* transaction, int32_t style);
    void SetStyleOfPreselectedTexts(CUndoTransaction* transaction, int32_t style);
    void ClearPreselection();
    void ClearMarks();
    // Pulls the velocities (tempi) toward their middle by the factor (strictly between 0 and 1);
    // true when any changed.
    bool CompressVelocities(CUndoTransaction* transaction, double factor);
    bool ResetVelocities(CUndoTransaction* transaction);
    bool CompressTempi(CUndoTransaction* transaction, double factor);

    // Automatic beaming (MeasureBeams.cpp): beams within the measure go, then every voice is beamed
    // by the beat groups of the time signature.
    void AutoBeam(CUndoTransaction* transaction);
    void RemoveSingleSegmentBeams(CUndoTransaction* transaction);
    void BeamAllVoicesByBeat(CUndoTransaction* transaction);
    // The length of one beam group in time units.
    int32_t GetBeamGroupLength() const;
    void BeamByBeat(CUndoTransaction* transaction, const std::vector<CDurationChunk*>& stems);
    // A quarter or longer closes the group, a beamed stem is passed over.
    void BeamStems(CUndoTransaction* transaction, const std::vector<CDurationChunk*>& stems);
    // One beam over the stems (at least two).
    void CreateBeam(CUndoTransaction* transaction, const std::vector<CDurationChunk*>& stems);
    void CopyBeamsFrom(CUndoTransaction* transaction, const CMeasure* other);

    // Tie chains and verses (MeasureLyrics.cpp).
    CMeasure* GetTieChainPrevious() const;
    CMeasure* GetTieChainNext() const;
    void GetTieChainRange(CMeasure*& first, CMeasure*& last);
    void CollectNotes(std::vector<std::pair<CNoteChunk*, int32_t>>& notes) const;
    void MarkNoteKeys(std::vector<uint8_t>& keys) const;
    bool IsVerseEmpty(int32_t verse) const;
    void DeleteVerse(CUndoTransaction* transaction, int32_t verse);
    void InsertVerse(CUndoTransaction* transaction, int32_t verse);
    // Empty verses are removed; a lone syllable per event above verse 0 moves down to verse 0.
    void CompactVerses(CUndoTransaction* transaction);
    void CollectVerseLines(std::vector<TVerseLine>& lines) const;

private:
    // This measure first, then the other measures of its column whose staves share its brace.
    std::vector<CMeasure*> GraceGroup();
    // The start times of the measure's own non-grace events and its content duration; answers whether
    // it holds grace events.
    bool TimeOwnVoices();
    bool GraceGroupHoldsGraceEvents();
    void PlaceGraceEventsOf(const std::vector<CMeasure*>& measures);
    // The event at the time of the fraction, inserted at the fraction's position when none stands
    // there; found tells whether it existed.
    CVerticalEventChunk* FindOrInsertEventAt(CUndoTransaction* transaction, double fraction, bool fromEnd,
                                             bool& found);
    // Steps over this measure's own columns only.
    void ArrangeOwnVoices(CUndoTransaction* transaction, bool graceOnly);
    void ReleaseLinks();
    CMeasureChunk* FindInList(uint32_t tag, TChunks::const_iterator from, TChunks::const_iterator to) const;
    // The matching chunk after (before) the given one, or the first (last) when it is null; the
    // public searches hand it out const or writable as the measure is.
    CMeasureChunk* NextChunkOf(const CMeasureChunk* after, uint32_t tag) const;
    CMeasureChunk* PreviousChunkOf(const CMeasureChunk* before, uint32_t tag) const;
    // Times the column after a chunk entered or left, or, when that kept the voice times as they
    // were, leaves it to the open batch.
    void TimeAfterChange(bool keepsTimes);
    // Times the measures held back by the batch, oldest first, until keep remain.
    static void TimeBatchedMeasures(size_t keep);
    void TimeBatchedChanges();
    void LeaveTimeBatch();
    static void DoEventBatchWork();
    void LeaveEventBatch();

    // Ordered so that no padding lies between the fields: the first fills the end of the base's.
    int32_t m_leftPadding = kDefaultPadding;
    CSystem* m_system = nullptr;
    CStaff* m_staff = nullptr;
    CClefChunk* m_startClef = nullptr;
    CClefChunk* m_endClef = nullptr;
    CKeySignatureChunk* m_keySignature = nullptr;
    CDynaSymbolChunk* m_startDynamics = nullptr;
    CDynaSymbolChunk* m_endDynamics = nullptr;
    int32_t m_rightPadding = kDefaultPadding;
    int32_t m_startMargin = kDefaultStartMargin;
    int32_t m_minimumOffset = kDefaultStartMargin;
    int32_t m_vertical = kDefaultVertical;
    int32_t m_verseCount = 0;
    int32_t m_leadingOffset = 0;
    int32_t m_lineCount = kDefaultLineCount;
    int32_t m_bottomLine = kBottomLineBase - kDefaultLineCount;
    uint32_t m_hiddenLines = 0;
    int32_t m_contentDuration = 0;
    int32_t m_transpositionShift = 0;
    uint8_t m_visible = 1;
    uint8_t m_laidOut = 1;
    uint8_t m_repeatLast = 0;
    uint8_t m_flagA = 0;
    uint8_t m_flagB = 0;
    uint8_t m_rhythmError = 0;
    // Changes left to the voice-time batch, counted up to 2.
    uint8_t m_batchedChanges = 0;
    // Work left to the event batch (kEventWork... bits).
    uint8_t m_eventWork = 0;
    // True when the chunks are known to stand in position order; false when unknown.
    mutable bool m_chunksInOrder = true;
    // Clefs among the chunks: a search for the clef in force stops once it has passed them all.
    int32_t m_clefChunks = 0;
    TChunks m_chunks;
    TMeasureExtraRecord m_recogRect;
};
