#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "score/containers/HeldList.h"

class CObjectIdCounter;
class CEnfWriter;
class CPasteAssociationsMap;
struct TCopyOptions;
class CBarlineChunk;
class CMeasure;
class CUndoTransaction;
class CPart;
class CStaff;
class CSystem;
class CTimeSignatureChunk;
class TObjectList;

// The structure of one part: its measure columns in order and its staves from top to bottom. Owns
// both. While a part loads, slots may be empty until the objects are placed.
class CSystemManager {
public:
    static constexpr int32_t kNotFound = 0x7FFFFFFF;

    explicit CSystemManager(CObjectIdCounter* idCounter);
    virtual ~CSystemManager();
    CSystemManager(const CSystemManager&) = delete;
    CSystemManager& operator=(const CSystemManager&) = delete;

    virtual void SetSelected(bool value);
    virtual bool CommitPreselection();
    // Every column with what it holds and its end barline, every staff, then the first column's
    // start barline.
    virtual void CollectInto(TObjectList& list);
    // Copies every column of this (clipboard) part into the target from the position on, then the
    // spanners and voice instruments of every staff the map pairs with a target staff; with
    // insertColumns the clefs after the pasted columns keep what they were.
    virtual void PasteColumns(CSystemManager* target, int32_t position, CUndoTransaction* transaction,
                              CPasteAssociationsMap* map, TCopyOptions& options);
    // Around columns first..last just pasted: a start clef that repeats the clef in force before it
    // goes, and the measure after the range gets back the clef in force before the range.
    void FixClefContinuity(CUndoTransaction* transaction, CSystem* first, CSystem* last);

    CPart* GetPart() { return m_pPart; }
    const CPart* GetPart() const { return m_pPart; }
    CObjectIdCounter* GetIdCounter() const { return m_pIdCounter; }
    void SetIdCounter(CObjectIdCounter* counter) { m_pIdCounter = counter; }

    // Sets the part and sizes both vectors with empty slots, ready for placement.
    void InitSized(CPart* part, int32_t staffCount, int32_t columnCount);
    // Placement while loading: the vector grows to index + 1 when needed. A staff or column that
    // another container has claimed, an occupied slot or a negative index is refused (false).
    bool PlaceStaffAt(int32_t index, CStaff* staff);
    bool PlaceSystemAt(int32_t index, CSystem* column);
    // Drops the slots that loading left empty, gives every staff one empty measure slot per column
    // and renumbers what remains.
    void RemoveEmptySlots();
    // A loaded measure whose record names a staff outside this part takes the staff of its row in
    // the column: the named staff may not survive the load. A measure in a row past the last staff
    // has no staff to take and leaves its column (CSystem::LetGoMeasuresFrom).
    void LinkMeasuresToOwnStaves();
    // After loading: every staff holds, at column i, the measure that column i keeps in its row;
    // a row left without a measure gets a new one, so no slot stays empty.
    void LinkStaffMeasures();
    // While loading, before LinkStaffMeasures: how many measures the placed columns lack in the rows
    // of the placed staves, which LinkStaffMeasures would make.
    int64_t CountMissingMeasures() const;
    // While loading, before RemoveEmptySlots: the staff slots that hold a staff, which are the rows
    // the columns keep once the empty slots go.
    int32_t CountLoadedStaves() const;
    // Makes the loaded columns share the barlines their records name (CSystem::GetNamedBarline):
    // column i + 1 starts with the end barline of column i, each barline names the two columns
    // beside it and the part, and a barline that an earlier column or another part took already is
    // not taken again. The manager holds the barlines it takes; those left out are not collected
    // and go with the load.
    void LinkSharedBarlines();

    int32_t GetSystemCount() const { return static_cast<int32_t>(m_columns.size()); }
    int32_t GetStaffCount() const { return static_cast<int32_t>(m_staves.size()); }
    CSystem* GetSystem(int32_t i);
    const CSystem* GetSystem(int32_t i) const;
    CStaff* GetStaff(int32_t i);
    const CStaff* GetStaff(int32_t i) const;
    CSystem* GetFirstSystem() { return GetSystem(0); }
    const CSystem* GetFirstSystem() const { return GetSystem(0); }
    CSystem* GetLastSystem() { return GetSystem(GetSystemCount() - 1); }
    const CSystem* GetLastSystem() const { return GetSystem(GetSystemCount() - 1); }
    int32_t IndexOfSystem(const CSystem* column) const;
    int32_t IndexOfStaff(const CStaff* staff) const;
    int32_t GetRegularStaffCount() const;
    CStaff* GetRegularStaff(int32_t n);
    const CStaff* GetRegularStaff(int32_t n) const;
    int32_t GetRegularStaffIndex(const CStaff* staff) const;
    CSystem* FindSystemById(uint32_t id);
    const CSystem* FindSystemById(uint32_t id) const;
    CStaff* FindStaffById(uint32_t id);
    const CStaff* FindStaffById(uint32_t id) const;
    // The start or end barline of a column with the id (columns in order, start before end).
    class CBarlineChunk* FindBarlineById(uint32_t id) const;
    CMeasure* FindMeasureById(uint32_t id) const;
    // The first spanner data with the id in any staff.
    class CLongChunkData* FindStaffChunk(uint32_t id) const;
    // The first staff; with skipUnlaid, the first with a measure the layout placed.
    const CStaff* GetFirstStaff(bool skipUnlaid) const;
    // The first staff's measure in the first column; with skipUnlaid, the first measure down the
    // column the layout placed.
    CMeasure* GetFirstMeasure(bool skipUnlaid);
    const CMeasure* GetFirstMeasure(bool skipUnlaid) const;
    // The nominal widths of all columns and the first column's line indents.
    int32_t GetTotalWidth() const;
    // Number of the first column's start barline, of the last column's end barline; 0 without.
    int32_t GetFirstMeasureNumber() const;
    int32_t GetLastMeasureNumber() const;
    // The column whose measure number is n, or the multi-measure rest that covers n; null when
    // none does.
    CSystem* FindSystemByMeasureNumber(int32_t n) const;

    // A 16-bit count and the id of every staff (column) in order, for the part record.
    bool WriteStaffIds(CEnfWriter& writer) const;
    bool WriteColumnIds(CEnfWriter& writer) const;

    // The record of every staff in staff order.
    void WriteStaffRecords(CEnfWriter& writer, bool selectedOnly) const;
    // The records of the columns in file order: the first column's start barline, then every
    // column (with its measures and their symbols) followed by its end barline, so that every
    // shared barline is written once. Nothing without a column.
    void WriteColumnRecords(CEnfWriter& writer, bool selectedOnly) const;
    // The pieces of WriteColumnRecords: the first column's start barline, and one column with its
    // end barline (nothing for an empty slot).
    void WriteStartBarline(CEnfWriter& writer) const;
    void WriteColumn(CEnfWriter& writer, int32_t index, bool selectedOnly) const;

    // Staff i gets index i.
    void RenumberStaves();
    // Numbers the barlines from the first measure number on and stores every column's index.
    void UpdateMeasureNumbers();
    // The same from the column at the index on, for a change that leaves the columns before it.
    void UpdateMeasureNumbersFrom(int32_t from);

    // Raw structure changes, the effects behind the column, staff and measure atoms.
    CStaff* InsertStaffAt(uint32_t id, int32_t ossiaPosition, int32_t index);
    // Takes the staff out (its measures detached from the columns) and hands it to the caller;
    // null when the manager does not list it.
    [[nodiscard]] std::unique_ptr<CStaff> RemoveStaff(CStaff* staff);
    // An empty column with a new barline (kind 1); the measures come from measure atoms.
    CSystem* InsertSystemAt(uint32_t columnId, uint32_t barlineId, int32_t index, bool newBarlineAtStart);
    // A column with new ids, new barlines of the kind and a new measure for every staff.
    CSystem* InsertSystemRaw(int32_t index, int32_t width, int32_t barlineKind);
    // Takes the column out with the barline of one side and hands it to the caller; the ids of the
    // barlines that went are added to removed.
    std::unique_ptr<CSystem> RemoveSystem(CSystem* column, bool removeStartBarline,
                                          std::vector<uint32_t>* removed);
    void SwapMeasures(CStaff* staffA, int32_t indexA, CStaff* staffB, int32_t indexB);
    // Undoable structure changes: each records its atoms when the transaction records, else applies
    // their effects at once.
    // A new column at the index with a measure for every staff.
    CSystem* CreateSystem(CUndoTransaction* transaction, int32_t index, bool newBarlineAtStart);
    // Every column's nominal width becomes width x percent / 100, without undo.
    void ScaleColumnWidths(int32_t percent);
    // A new staff at the index (limited to the staff count) with a measure in every column.
    CStaff* CreateStaff(CUndoTransaction* transaction, int32_t ossiaPosition, int32_t index);
    // A new regular staff directly below the given one (at the top without one).
    CStaff* InsertStaffAfter(CUndoTransaction* transaction, CStaff* staff);
    // The inserted staff with the id gets a measure in every column that lacks one; with a source
    // staff every new measure takes the parameters of the source's measure in its column, and the
    // source's first clef starts the first measure.
    CStaff* CreateStaffMeasures(CUndoTransaction* transaction, uint32_t staffId, const CStaff* source);
    // A measure made after its staff's track (a new staff's) links to its MIDI measure.
    void LinkMidiMeasure(CMeasure& measure);
    // A measure in every column that has none for the staff.
    void CreateMeasuresForStaff(int32_t staffIndex, CUndoTransaction* transaction, CObjectIdCounter* counter);
    CMeasure* CreateMeasure(int32_t columnIndex, int32_t staffIndex, CUndoTransaction* transaction,
                            CObjectIdCounter* counter);

    // Empties every staff and column and deletes staves and columns from the last until one of each
    // is left, recording the atoms that give everything back (PartStructure.cpp).
    void ReduceToSkeleton(CUndoTransaction* transaction);

    // One regular staff and one column (width 100) under new ids.
    void InitDefault(CPart* part);
    // Every column's start tempo from the tempo marks of the column before it (the latest mark
    // wins); a column without marks passes its own on. The first column keeps its tempo.
    void PropagateStartTempo();
    void ClearPreselection();
    // Every staff's spanners lay out their segments again / are rebuilt.
    void RefreshStaves();
    void RebuildLongChunks();
    // Every ready staff rebuilds its clef chain.
    void RefreshStavesIfReady();
    // A column without a time signature of its own becomes a user of the one in force before it.
    void LinkTimeSignatureUsers();
    // The manager takes the time signatures the load still holds that its columns name: called by
    // the load once the objects no container took are gone, like ClaimLoadedKeys.
    void ClaimLoadedTimeSignatures();
    // Each key signature the load still holds goes to the staff of its first user: called by the
    // load once the objects no container took are gone, so that no measure left names a key the
    // load would free.
    void ClaimLoadedKeys();
    // The manager holds the time signatures its columns name; the columns are their users.
    CTimeSignatureChunk* AdoptTimeSignature(std::unique_ptr<CTimeSignatureChunk> signature);
    // Hands a time signature of the manager's back; null when the manager does not hold it.
    [[nodiscard]] std::unique_ptr<CTimeSignatureChunk> TakeTimeSignature(
        const CTimeSignatureChunk* signature);
    const std::vector<std::unique_ptr<CTimeSignatureChunk>>& GetTimeSignatures() const {
        return m_timeSignatures.Items();
    }
    // The manager holds the barlines of its columns; the columns either side only name them, and
    // the last to let go gets the barline back (CBarlineChunk::DetachFromSystem).
    CBarlineChunk* AdoptBarline(std::unique_ptr<CBarlineChunk> barline);
    // Hands a barline of the manager's back; null when the manager does not hold it.
    [[nodiscard]] std::unique_ptr<CBarlineChunk> TakeBarline(const CBarlineChunk* barline);
    const std::vector<std::unique_ptr<CBarlineChunk>>& GetBarlines() const { return m_barlines.Items(); }
    void ComputeVoiceTimes();
    // True while the destructor runs: the columns are going, so their measures are not timed again
    // as the spanners leave them.
    bool IsTearingDown() const { return m_tearingDown; }
    // Joining and completing recognised parts (PartJoin.cpp).
    // Moves the other part's columns behind this part's, creating the staves either side lacks.
    void AppendPart(CSystemManager* other, bool fromBottom);
    // Numbers the alternative endings recognition left unnumbered (255).
    void AssignEndingNumbers();
    // Columns of signatures or clefs without notes merge into the column beside them.
    void MergeCourtesyColumns(CUndoTransaction* transaction);
    void ArrangeAllVoices(CUndoTransaction* transaction);
    void SetGrandStaffPan(CUndoTransaction* transaction, CStaff* upper, CStaff* lower);
    // Only in a part of two regular staves: a kind-3 bracket group over both.
    void BraceGrandStaff(CUndoTransaction* transaction);
    void CompleteRecognizedStaves(CUndoTransaction* transaction, class ILyricCorrector* corrector = nullptr,
                                  class IProgressJob* progress = nullptr);
    // Content of an ossia staff moves to the ossia staff right below it.
    void MoveOssiaChunksDown();
    // Tablature staves go through the layout's tablature steps.
    void PairTablatureStaves();
    // Deletes (ManagerDeletes.cpp): all spanners and content, every staff and column but the
    // first; the selection with the columns it empties; ossia staves left without ossia.
    void DeleteAllButFirst(CUndoTransaction* transaction);
    void DeleteSelectedColumns(CUndoTransaction* transaction);
    void DeleteEmptyOssiaStaves(CUndoTransaction* transaction);

    // Every staff relinks its key signatures and rebuilds its clef chain when ready.
    void RelinkStaffState();
    // RelinkStaffState and ComputeVoiceTimes for a part just loaded, column by column: each staff
    // still takes its measures in its own order, a column is timed once its measures are relinked,
    // and the walk goes through the score in the order it was read. What relinking a measure reads
    // or changes of the other staves lies in its own column, and timing reads nothing relinking
    // sets. A staff whose measures do not line up with the columns is relinked staff by staff.
    void RelinkAndTimeLoadedColumns();

private:
    int32_t FirstMeasureNumber() const;
    // The column at i, null out of range; the one place a const method reaches a column to change.
    CSystem* ColumnAt(int32_t i) const;
    // The staff at i, null out of range; both GetStaff read it.
    CStaff* StaffAt(int32_t i) const;

    CPart* m_pPart = nullptr;
    // Declared before the columns, so that it outlives them.
    THeldList<CBarlineChunk, CSystemManager> m_barlines;
    std::vector<std::unique_ptr<CSystem>> m_columns;
    // Column index by column id for FindSystemById; made anew after the columns change.
    mutable std::unordered_map<uint32_t, int32_t> m_columnIndexById;
    mutable bool m_columnIndexValid = false;
    std::vector<std::unique_ptr<CStaff>> m_staves;
    CObjectIdCounter* m_pIdCounter = nullptr;
    THeldList<CTimeSignatureChunk, CSystemManager> m_timeSignatures;
    bool m_tearingDown = false;
};
