#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "score/containers/Deletion.h"
#include "score/containers/OwningList.h"
#include "score/containers/ScoreObject.h"

class ITextBlockMeasurer;
class CObjectIdCounter;
class CBarlineChunk;
class CPasteAssociationsMap;
struct TCopyOptions;
class CEnfWriter;
class CMeasure;
class CPart;
class CScore;
class CStaff;
class CSystemManager;
class CTimeSignatureChunk;
class CUndoTransaction;
class IChunkCollector;

// One measure column of a part: one measure per staff (owned, in staff order), the barlines that
// open and close it (shared with the neighbouring columns) and the time signature in force.
class CSystem final : public CScoreObject {
public:
    static constexpr uint32_t kTag = 0x73797374;  // 'syst'
    static constexpr int32_t kDefaultWidth = 10668;
    static constexpr int32_t kDefaultTempo = 120;
    static constexpr int32_t kNotFound = 0x7FFFFFFF;
    // The most measures one multi-measure rest stands for.
    static constexpr int32_t kMaxMultiRestCount = 9999;
    // The parameters of GetParam and SetParam. The first five are the line parameters, which a
    // line of music takes from its first column.
    enum EParam : int32_t {
        kParamStaffMargin = 0,     // the extra room between the staves of the line
        kParamLeftIndent = 1,      // the line's indent from the left margin
        kParamRightIndent = 2,     // the line's indent from the right margin
        kParamPartNameOffset = 3,  // where the part name stands, from the line's start
        kParamExtraSpace = 4,      // the extra room above the line
        kParamMetricLength = 5,    // the metric length flag
    };
    static constexpr int32_t kLineParamCount = 5;
    // Reference lists: measures, part, barlines (start, end), time signature.
    enum ERefList : int32_t {
        kRefMeasures = 0,
        kRefPart = 1,
        kRefBarlines = 2,
        kRefTime = 3,
        kRefListCount = 4
    };

    // The ids of discarded objects.
    using TDeadList = std::vector<uint32_t>;

    explicit CSystem(uint32_t id, int32_t staffCount = 0, CSystemManager* manager = nullptr,
                     int32_t columnIndex = -1);
    ~CSystem() override;
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    // Score object protocol.
    void SetSelected(bool value) override;
    bool CommitPreselection() override;
    void Read(CEnfReader& reader) override;
    void ResolveLink(CScoreObject* object) override;
    void CollectInto(TObjectList& list) override;
    // Writes the record, the records of the measures and the time signature this column starts.
    void Write(CEnfWriter& writer, bool selectedOnly);

    void PrepareRefLists();
    bool HasTimeSignatureRef() const;
    void SetPartRef(uint32_t id);
    void AddMeasureRef(uint32_t id);
    void SetStartBarlineRef(uint32_t id);
    void SetEndBarlineRef(uint32_t id);
    void SetTimeSignatureRef(uint32_t id);

    // Construction of the measures.
    void Init(CSystemManager* manager, const std::vector<CStaff*>& staves, int32_t columnIndex,
              int32_t width);
    void InitSingle(CSystemManager* manager, const std::vector<CStaff*>& staves, uint32_t measureId,
                    int32_t width);
    void CreateMissingMeasures();
    // Lets go of the measures in the slots from count on and drops those slots; the measures are
    // left without column or staff to the caller, who deletes them.
    void TrimMeasures(int32_t count);
    void ReorderMeasures(const std::vector<CStaff*>& staves);

    // Measures.
    int32_t GetMeasureCount() const { return static_cast<int32_t>(m_measures.size()); }
    // One measure per staff; those of one or two staves stay inside the column.
    using TMeasures = TOwningList<CMeasure, 2>;
    // A const column shows its measures const.
    const TMeasures& GetMeasures() { return m_measures; }
    TMeasures::const_view GetMeasures() const { return m_measures.view(); }
    CMeasure* GetMeasure(int32_t index) { return MeasureSlot(index); }
    const CMeasure* GetMeasure(int32_t index) const { return MeasureSlot(index); }
    // Takes the measure over into the slot of the index (growing the list), which must be empty,
    // and sets its column link.
    void SetMeasure(int32_t index, std::unique_ptr<CMeasure> measure);
    // Empties the slot and hands its measure over.
    std::unique_ptr<CMeasure> TakeMeasure(int32_t index);
    // While loading: the column keeps its first count measure rows; the measures of the rows after
    // them leave it unlinked, and the loader deletes them with what no container holds.
    void LetGoMeasuresFrom(int32_t count);
    CStaff* GetMeasureStaff(int32_t index) const;
    int32_t FindMeasureIndex(const CMeasure* measure) const;
    CMeasure* FindMeasureById(uint32_t id) const;
    CMeasure* GetMeasureAbove(const CMeasure* measure, bool flaggedOnly) const;
    CMeasure* GetMeasureBelow(const CMeasure* measure, bool flaggedOnly) const;
    CMeasure* GetRegularMeasure(int32_t n) const;
    CMeasure* GetFirstVisibleMeasure() const;
    CMeasure* GetLastVisibleMeasure() const;
    int32_t CountVisibleRegularMeasures() const;
    bool HasVisibleMeasureFrom(int32_t index) const;
    bool AllMeasuresHidden() const;
    bool HasPreselectedMeasure() const;
    bool HasRepeatLastMeasure() const;
    bool IsEmpty() const;
    bool AreAllFollowingEmpty() const;
    bool AreAllPrecedingEmpty() const;
    void CollectMeasures(std::vector<CMeasure*>& list, int32_t staffIndex) const;

    // Neighbours and owners.
    // The neighbouring columns, through the barline between or the manager's order.
    CSystem* GetNextSystem() { return const_cast<CSystem*>(std::as_const(*this).GetNextSystem()); }
    const CSystem* GetNextSystem() const;
    CSystem* GetPreviousSystem() { return const_cast<CSystem*>(std::as_const(*this).GetPreviousSystem()); }
    const CSystem* GetPreviousSystem() const;
    bool IsLastSystem() const;
    // Position in the manager's column vector; kNotFound when the column is in none.
    int32_t GetIndex() const;
    int32_t GetStoredIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }
    CSystemManager* GetSystemManager() { return m_pManager; }
    const CSystemManager* GetSystemManager() const { return m_pManager; }
    void SetSystemManager(CSystemManager* manager) { m_pManager = manager; }
    CPart* GetPart();
    const CPart* GetPart() const;
    CScore* GetScore() { return const_cast<CScore*>(std::as_const(*this).GetScore()); }
    const CScore* GetScore() const;
    int32_t GetMeasureNumber() const;

    // Width and parameters.
    int32_t GetLaidOutWidth() const { return m_width; }
    int32_t GetNominalWidth() const { return m_nominalWidth; }
    int32_t GetContentStart() const { return m_contentStart; }
    int32_t GetContentEnd() const { return m_contentEnd; }
    void SetContentOffsets(int32_t start, int32_t end) {
        m_contentStart = start;
        m_contentEnd = end;
    }
    void SetWidth(int32_t width);
    bool Resize(CUndoTransaction* transaction, int32_t width);
    void ScaleWidth(double factor);
    int32_t GetJoinedWidth() const;
    bool IsJoinedToPrevious() const;
    bool HasPageBreak() const;
    int32_t GetParam(int32_t index) const;
    void SetParam(int32_t index, int32_t value);
    bool ChangeParam(CUndoTransaction* transaction, int32_t index, int32_t value);
    void ScaleByPercent(CUndoTransaction* transaction, int32_t percent);
    int32_t TimeSignatureAllowance(int32_t unit) const;

    // Barlines and time signature.
    CBarlineChunk* GetBarline(bool startSide) const { return startSide ? m_startBarline : m_endBarline; }
    // Stores the barline on one side without detaching the former one (the barline's own attach).
    void SetBarlinePointer(bool startSide, CBarlineChunk* barline);
    // While loading: the barline of one side that the column's record names, found by ResolveLink
    // but not linked (CSystemManager::LinkSharedBarlines links it); null once linked.
    CBarlineChunk* GetNamedBarline(bool startSide) const { return m_namedBarlines[startSide ? 0 : 1]; }
    void ForgetNamedBarlines() { m_namedBarlines[0] = m_namedBarlines[1] = nullptr; }
    // Puts the barline on one side; the former one is detached (and deleted when no column keeps it).
    // Start side: the former barline when it survived, else null. End side: the new barline.
    CBarlineChunk* ReplaceBarline(bool startSide, CBarlineChunk* barline, TDeadList* dead);
    bool ClearBarline(bool startSide, TDeadList* dead);
    CTimeSignatureChunk* GetTimeSignature() const { return m_timeSignature; }
    bool StartsTimeSignature() const;
    void SetTimeSignaturePointer(CTimeSignatureChunk* signature);
    CTimeSignatureChunk* SetTimeSignature(CUndoTransaction* transaction, int32_t numerator,
                                          int32_t denominator);
    void RefreshTimeSignature(CUndoTransaction* transaction);
    void RefreshKeySignatures(CUndoTransaction* transaction);
    void NormalizeKeySignatures(CUndoTransaction* transaction);
    // Every hidden measure of a regular staff shows itself.
    void ShowRegularMeasures(CUndoTransaction* transaction);
    // The column is spaced anew when the score has a layout.
    void RespaceMeasures(CUndoTransaction* transaction);

    // Multi-measure rests and length.
    int32_t GetMultiRestCount() const { return m_multiRestCount; }
    void SetMultiRestCount(int32_t count);
    bool SetMultiRest(CUndoTransaction* transaction, int32_t count);
    bool UsesMetricLength() const;
    // The MIDI partner takes the length mode anew (metric or filled) and re-times what follows.
    void UpdateMidiLengthMode() { RefreshMidiPartner(); }
    int32_t GetStartTempo() const { return m_startTempo; }
    void SetStartTempo(int32_t tempo) { m_startTempo = tempo; }
    int32_t GetFilledLength() const { return m_filledLength; }

    // Column-wide edits.
    // The manager's hold on the deleted column comes back in the answer, recorded or not.
    TDeletion Delete(CUndoTransaction* transaction);
    // Gives the barline the values of a new one through the transaction, before it goes: undo makes
    // it anew with those values and then gives it its own back.
    static void ResetBarline(CUndoTransaction* transaction, CBarlineChunk* barline);
    void ClearContents(CUndoTransaction* transaction);
    void PassSignaturesTo(CUndoTransaction* transaction, CSystem* next);
    void CopyParamsTo(CSystem* target, CUndoTransaction* transaction, bool skipParam4, bool measureOption);
    // A column made beside this one sounds in its transpositions: each measure takes the shift of
    // this column's measure on its staff.
    void PassTranspositionShiftsTo(CSystem* target, CUndoTransaction* transaction) const;
    // Both widths back to the nominal width (one resize atom).
    bool RestoreWidth(CUndoTransaction* transaction);
    // Copies this column into the target part at the column index (advanced by one): a new or the
    // existing target column, the measures of the source staves on the target staves of their
    // mapped templates, and as the options ask the time signature, line parameters, barline and
    // multi-measure rest. Answers the target column.
    virtual CSystem* CopyFrom(CSystemManager* target, int32_t& columnIndex, CUndoTransaction* transaction,
                              CPasteAssociationsMap* map, TCopyOptions& options);
    // The measure of this (target) column that takes the source staff's measure: the n-th staff of
    // the mapped template, n counting the staves of that template this copy used; a staff made by
    // InsertStaffMeasures when there is none left.
    // Template indexes outside the tables are not mapped and are counted in outsideCounters.
    CMeasure* FindOrCreateTargetMeasure(const CStaff* source, CUndoTransaction* transaction,
                                        const int32_t* templateMap, int32_t* templateCounters,
                                        std::map<int32_t, int32_t>* outsideCounters = nullptr);
    // A new regular staff at the end of the part, with a measure in every column, the template and
    // the model staff's displayed name, abbreviation and bracketing.
    CStaff* InsertStaffMeasures(CUndoTransaction* transaction, const CStaff* model, int32_t instrumentIndex);
    // Structure around the column (SystemStructure.cpp). Splits at x (from the left edge, inside
    // the laid-out width): the chunks at or after x go to a new column right after this one, which
    // is answered; null when x is not inside.
    CSystem* SplitAt(int32_t x, CUndoTransaction* transaction);
    // Takes over the content of the other column; the caller deletes the other column.
    void JoinWith(CSystem* other, CUndoTransaction* transaction, bool keepPositions);
    // Moves the visible measures of this column onto free staves of the target column of the same
    // part and deletes this column, whose deletion answers; not done when the target has no staff
    // to offer.
    TDeletion StackOnto(CSystem* target, CUndoTransaction* transaction);
    TDeletion StackOntoFrom(CSystem* source, CUndoTransaction* transaction);
    // The staff after the last visible measure of the column, or a new regular staff at the end of
    // the part; answers 1 when the staff is new.
    int32_t GetOrCreateFreeStaff(CUndoTransaction* transaction, CStaff*& staff);
    // Moves the visible measures of the regular staves to the regular positions of the targets
    // (one per visible measure, strictly increasing); a list that does not fit changes nothing.
    // With kReorderFollowing the columns after this one are reordered the same way.
    static constexpr int32_t kReorderFollowing = 8;
    void ReorderStaves(const int32_t* targets, int32_t count, CUndoTransaction* transaction, int32_t mode);
    void SwapMeasures(CUndoTransaction* transaction, CStaff* staffA, CSystem* columnA, CStaff* staffB,
                      CSystem* columnB);
    // The same for the ossia staves of both staves, made where one side lacks them.
    void SwapOssiaMeasures(CUndoTransaction* transaction, CStaff* staffA, CSystem* columnA, CStaff* staffB,
                           CSystem* columnB);
    // Takes the column out of its part with the barline of one side; the manager's hold on it is
    // handed back.
    [[nodiscard]] std::unique_ptr<CSystem> RemoveFromPart(bool startSide, TDeadList* dead);
    // Not done when the column holds something (or, asked for an end, lies inside the part).
    TDeletion RemoveIfEmpty(TDeadList* dead, bool onlyAtAnEnd);
    void ClearMarks();
    // Before an empty column goes: a clef change that ends in it moves to the start of the next
    // measure of its staff.
    void CarryEndClefs(CObjectIdCounter* idCounter);

    // Column-wide forwarders.
    void ComputeVoiceTimes();
    // After an edit inside the column: the voice times anew, then, when the score has a layout,
    // the column is spaced again and the part laid out from this column on.
    void RelayoutFrom(CUndoTransaction* transaction);
    // After a change inside one measure of the column: what the change can affect is timed anew.
    void ComputeVoiceTimesAfterChange(CMeasure* changed);
    // Whether a change inside the measure times that measure alone rather than the whole column.
    bool TimesMeasureAlone(const CMeasure* changed) const;
    void RecomputeFilledLength();
    void ClearMeasureFlagA();
    void ClearPreselection();
    void MarkRhythmErrors();
    bool HasRhythmError(int32_t count) const;
    void ShiftRecognitionPages(int32_t offset);
    void CountChunkTags(std::map<uint32_t, int32_t>& counts) const;
    void GetVisibilityBits(std::vector<bool>& bits) const;
    int32_t CountVerticalEvents() const;
    // Measure edits column by column (SystemMeasureEdit.cpp). Auto-beaming treats regular staves only.
    void AutoBeam(CUndoTransaction* transaction);
    void DeleteSelected(CUndoTransaction* transaction);
    // Only the measure of the staff index unless it is -1.
    void CollectForCopy(IChunkCollector& collector, int32_t staffIndex);
    void CollectSelectedForCopy(IChunkCollector& collector);
    void DeleteAbsentChunks(CUndoTransaction* transaction);
    void RemapTextStyles(CUndoTransaction* transaction, const std::map<int32_t, int32_t>& styles);
    // Auto-beaming of the measures preselected as a whole (regular staves only); true when any was.
    bool NormalizePreselectedMeasures(CUndoTransaction* transaction);
    // The vertical events with a preselected member, over all measures.
    int32_t CountPreselectedVerticalEvents() const;
    // Texts of the style go back to style 0 / preselected texts of another style take the style.
    void ResetTextStyle(CUndoTransaction* transaction, int32_t style);
    void SetSelectedTextStyle(CUndoTransaction* transaction, int32_t style);
    // Texts and lyrics of every measure take their measured sizes (after loading).
    void PrepareTextMetrics(ITextBlockMeasurer& measurer);

private:
    // The measure of the slot, or null when the index is outside the list.
    CMeasure* MeasureSlot(int32_t index) const;
    bool ReorderOne(const int32_t* targets, int32_t count, CUndoTransaction* transaction);

    int32_t m_multiRestCount = 0;
    int32_t m_index = -1;
    int32_t m_startTempo = kDefaultTempo;
    CSystemManager* m_pManager = nullptr;
    TMeasures m_measures;
    int32_t m_nominalWidth = kDefaultWidth;
    int32_t m_width = kDefaultWidth;
    int32_t m_contentStart = 0;
    int32_t m_contentEnd = 0;
    int32_t m_param0 = 0;
    int32_t m_param4 = 0;
    int32_t m_filledLength = 0;
    int32_t m_param1 = 0;
    int32_t m_param2 = 0;
    int32_t m_param3 = 0;
    bool m_metricLength = true;
    CBarlineChunk* m_startBarline = nullptr;
    CBarlineChunk* m_endBarline = nullptr;
    CBarlineChunk* m_namedBarlines[2] = {nullptr, nullptr};
    // While loading: the measure slot after the last one filled, where the next offer is looked for.
    size_t m_measureHint = 0;
    CTimeSignatureChunk* m_timeSignature = nullptr;
};
