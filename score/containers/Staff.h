#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <string>
#include <vector>

#include "score/containers/DrumKitMaps.h"
#include "score/containers/ScoreObject.h"

class CObjectIdCounter;
class CClefChunk;
class CLongChunkData;
class CMeasure;
class CPart;
class CSystemManager;
class CUndoTransaction;

// One staff of a part: the strand that runs through every measure column. The measures belong to
// the columns; the staff refers to its measure in each column, in column order.
class CStaff : public CScoreObject {
public:
    static constexpr int32_t kNotFound = 0x7FFFFFFF;

    explicit CStaff(uint32_t id);
    ~CStaff() override;

    // Places the staff in a part: manager, staff index and one empty measure slot per column.
    void Init(CSystemManager* manager, int32_t staffIndex, int32_t columnCount);

    void SetSelected(bool value) override;
    bool CommitPreselection() override;
    void CollectInto(TObjectList& list) override;

    CSystemManager* GetSystemManager() const { return m_pManager; }
    void SetSystemManager(CSystemManager* manager) { m_pManager = manager; }
    CPart* GetPart() const;
    CObjectIdCounter* GetIdCounter() const;

    // Position in the part's staff vector; kNotFound when the staff is in no part.
    int32_t GetIndex() const;
    int32_t GetStoredIndex() const { return m_staffIndex; }
    void SetIndex(int32_t index) { m_staffIndex = index; }
    // Index among the regular staves; -1 for an ossia staff.
    int32_t GetRegularIndex() const;

    int32_t GetOssiaPosition() const { return m_ossiaPosition; }
    void SetOssiaPosition(int32_t position) { m_ossiaPosition = position; }
    bool IsOssia() const { return m_ossiaPosition != 0; }

    const std::string& GetRawName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetRawAbbreviation() const { return m_abbreviation; }
    void SetAbbreviation(const std::string& abbreviation) { m_abbreviation = abbreviation; }
    int32_t GetInstrumentIndex() const { return m_instrumentIndex; }
    void SetInstrumentIndex(int32_t index) { m_instrumentIndex = index; }
    uint32_t GetBracketing() const { return m_bracketing; }
    void SetBracketing(uint32_t flags) { m_bracketing = flags; }
    const TDrumKitMaps& GetDrumKits() const { return m_drumKits; }
    void SetDrumKits(const TDrumKitMaps& kits) { m_drumKits = kits; }
    // MIDI program of a voice (0..3); kStaffProgram when the voice plays the staff's own program.
    static constexpr uint8_t kStaffProgram = 255;
    uint8_t GetVoiceProgram(int32_t voice) const {
        return voice >= 0 && voice < 4 ? m_voicePrograms[voice] : kStaffProgram;
    }
    void SetVoiceProgram(int32_t voice, uint8_t program) {
        if (voice >= 0 && voice < 4) m_voicePrograms[voice] = program;
    }
    bool IsReady() const { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }

    CStaff* GetNextStaff() const;
    CStaff* GetPreviousStaff() const;

    // The measure of the staff in column i, null outside the columns or while not yet supplied.
    CMeasure* GetMeasure(int32_t column) const;
    // Stores the measure at column i (the vector grows when needed) and makes this its staff.
    void SetMeasure(int32_t column, CMeasure* measure);
    // Makes this the measure's staff and inserts it at column i (appended past the end).
    void InsertMeasureAt(int32_t column, CMeasure* measure);
    CMeasure* FindMeasureById(uint32_t id) const;
    // The column index of the measure; -1 when the staff does not hold it.
    int32_t FindMeasureIndex(const CMeasure* measure) const;
    // The measure after the given one (the first one for null); null after the last.
    CMeasure* GetNextMeasure(const CMeasure* measure) const;
    // Returns the measure at i and clears its slot; unless keepSlot, empty slots are then dropped.
    CMeasure* TakeMeasureAt(int32_t column, bool keepSlot);
    int32_t GetMeasureCount() const { return static_cast<int32_t>(m_measures.size()); }
    std::vector<CMeasure*>& GetMeasures() { return m_measures; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }

    // The relinking after a load: key signatures, then the clef chain when the staff is ready.
    void LinkKeySignatures();
    void RefreshIfReady();
    // Hands every measure the end clef of the previous one (ready staves only); answers the last
    // end clef.
    CClefChunk* ChainMeasures();

    // Spanner list (StaffSpanners.cpp): the spanner data of the staff, owned by it.
    const std::vector<std::unique_ptr<CLongChunkData>>& GetLongChunks() const { return m_longChunks; }
    CLongChunkData* FindChunkById(uint32_t id) const;
    // Takes the spanner into the list and makes this its staff.
    CLongChunkData* AddLongChunk(std::unique_ptr<CLongChunkData> data);
    // A loaded spanner that names this staff joins the list once.
    bool AdoptLongChunk(CLongChunkData* data);
    // Hands the spanner out of the list; null when the staff does not hold it.
    std::unique_ptr<CLongChunkData> TakeLongChunk(CLongChunkData* data);
    void RebuildLongChunks();
    void UpdateLongChunkLayout();
    void ClearLongChunkMarks();
    // Rebuilds every spanner and deletes those that are not complete.
    void RecomputeLongChunks(CUndoTransaction* transaction);
    void RehomeLongChunks(CUndoTransaction* transaction);
    void DeleteInvalidLongChunks(CUndoTransaction* transaction);
    void DeleteAllLongChunks(CUndoTransaction* transaction);

private:
    // Visits every spanner of the list as it stands, skipping those that left it meanwhile.
    void WalkLongChunks(const std::function<void(CLongChunkData*)>& visit);

    bool m_ready = true;
    CSystemManager* m_pManager = nullptr;
    int32_t m_staffIndex = 0;
    std::vector<CMeasure*> m_measures;
    int32_t m_ossiaPosition = 0;
    int32_t m_instrumentIndex = 0;
    std::string m_name;
    std::string m_abbreviation;
    uint32_t m_bracketing = 7;
    TDrumKitMaps m_drumKits;
    std::array<uint8_t, 4> m_voicePrograms{kStaffProgram, kStaffProgram, kStaffProgram, kStaffProgram};
    std::vector<std::unique_ptr<CLongChunkData>> m_longChunks;
    // The spanners that left the list during the walk under way, if any.
    std::unordered_set<const CLongChunkData*>* m_leftDuringWalk = nullptr;
};
