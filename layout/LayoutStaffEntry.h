#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "layout/LayoutEditTypes.h"
#include "layout/LayoutPools.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutStaff.h"

class CChunk;
class CMeasureChunk;
class CLayoutLine;
class CPageGeometry;
class CUndoTransaction;
class CVerticalEventChunk;
class IEditorQueries;
struct TLayoutColumn;
class CMeasure;
class CStaff;
class CLongChunkData;
class CSystem;
class COssiaChunkData;
struct TChunkHitRect;
struct TLayoutColumn;
struct TRect;

// One staff of one line of music: the staff's measures in the line's columns, the room around it,
// the pitch range it spans, its barline, bracket and brace group bits, and the lists of records
// through which the symbols drawn on it are found. Made and owned by its line.
class CLayoutStaffEntry : public CLayoutStaff {
public:
    // Group bits: membership, start on this staff, end on this staff.
    static constexpr int32_t kBarlineGroup = 1;
    static constexpr int32_t kBarlineStart = 2;
    static constexpr int32_t kBarlineEnd = 4;
    static constexpr int32_t kBracketGroup = 16;
    static constexpr int32_t kBracketStart = 32;
    static constexpr int32_t kBracketEnd = 64;
    static constexpr int32_t kBraceGroup = 256;
    static constexpr int32_t kBraceStart = 512;
    static constexpr int32_t kBraceEnd = 1024;
    // Pitches of the bottom and top line of a five-line staff.
    static constexpr int32_t kFiveLineBottom = 0x8000;
    static constexpr int32_t kFiveLineTop = 0x8008;
    // Rectangle flags that put a record in the lyric or in the edge list.
    static constexpr uint32_t kLyricRecord = 0x10;
    static constexpr uint32_t kEdgeRecord = 0x20;

    CLayoutStaffEntry(CStaff* staff, CLayoutLine* line, const TLayoutPools& pools);
    ~CLayoutStaffEntry() override;
    CLayoutStaffEntry(const CLayoutStaffEntry&) = delete;
    CLayoutStaffEntry& operator=(const CLayoutStaffEntry&) = delete;

    // The entry starts again as a new entry of the staff on the line, keeping the room of its
    // lists: a relayout reuses the entries of the layout before. Its symbol and handle records
    // stay listed until BuildChunkRecords (or ClearAllRecords) gives them back; with other pools
    // they go at once.
    void Reset(CStaff* staff, CLayoutLine* line, const TLayoutPools& pools);

    // Appends the staff's measure of the next column; the first one sets the spacing and range.
    void AddMeasure(CMeasure* measure);
    // A range of 4 steps or less becomes the five-line range.
    void FixPitchRange();
    // Group starts and ends on this line, from the staves of the entries above and below (null at
    // the line's top or bottom): a group whose first or last staff is not shown on the line starts
    // or ends at the nearest shown staff of the group.
    void ComputeBracketFlags(const CStaff* above, const CStaff* below);

    // Hands the painter the entry's staff row: its room, spacing, pitch range and how its barlines
    // join the entries above and below on the line.
    void RegisterWithPainter(CPageGeometry& painter) const;
    // Takes its place on the page from its registered row: the row's x as its start,
    // the widths of its columns to its end, the page y of its top and bottom line.
    void UpdateDeviceGeometry(CPageGeometry& painter);
    int32_t GetXEnd() const { return m_xEnd; }
    int32_t GetTopY() const { return m_topY; }
    int32_t GetBottomY() const { return m_bottomY; }

    // The editor shows the handles of this entry: text mode on its current staff.
    bool ShowsHandles(const IEditorQueries* editor) const;
    // The record pools the entry's lists index.
    const TLayoutPools& GetPools() const { return m_pools; }
    // Width of the entry's measure i: its column's width on the line.
    int32_t ColumnWidth(size_t i) const;

    // The chunk records of every measure with the edge records of the line's start and of every
    // measure's end, sorted by area (smallest first), placed by the line's columns; with lyricsOnly
    // only the lyric records are made again. On an ossia staff only what an ossia covers stays.
    // With showHidden hidden symbols get records too.
    void BuildChunkRecords(const std::vector<TLayoutColumn>& columns, bool lyricsOnly, bool showHidden = false);
    // Drops the lyric records, and unless keepMain the chunk and edge records.
    void ClearChunkRecords(bool keepMain);
    // Handle records of every chunk and edge record (not of barlines on an ossia staff), and the
    // lyric-line handle of the staff when it has lyrics.
    void BuildHandles();
    // One range (from the entry's start) for every ossia segment among the chunk records.
    void BuildOssiaRanges();
    // Drops every chunk record that is no ossia segment and touches no ossia range.
    void ClipToOssiaRanges();
    struct TOssiaRange {
        int32_t from = 0;
        int32_t to = 0;
        CLongChunkData* ossia = nullptr;
    };
    const std::vector<TOssiaRange>& GetOssiaRanges() const { return m_ossiaRanges; }
    // Some measure of the entry holds a lyric verse.
    bool HasLyrics() const;
    // The largest verse count of the entry's measures.
    int32_t GetMaxVerseCount() const;
    // Every vertical event of every measure has a syllable in the verse (0-based); false without
    // vertical events.
    bool HasLyricsInVerse(int32_t verse) const;
    // The next chunk with the tag after the given one (from the start of the first measure when
    // null), across the entry's measures; null at the end or when the chunk is not on the entry.
    CMeasureChunk* FindNextChunk(const CMeasureChunk* after, uint32_t tag) const;
    CMeasureChunk* GetFirstVerticalEvent() const;
    // The clef and the key signature of measure i at the entry's staff space (the key with its line
    // start form for the first measure); 0 outside the entry.
    int32_t GetClefAreaWidth(int32_t i) const;
    int32_t GetKeyAreaWidth(int32_t i) const;
    // Parameter 3 of the first measure; 0 without measures.
    int32_t GetFirstMeasureParam3() const;
    // Where the entry's lyric lines start (a fine pitch): parameter 3 of the first measure, moved
    // down under the hairpins and the lines with words that the entry's measures set below the staff.
    int32_t GetLyricLine() const;
    // How far below the bottom line the lyric verses reach, each verse a line of lineHeight (layout
    // units); 0 without lyrics, with lyrics above the bottom line or placed from another staff.
    int32_t GetLyricReachBelow(int32_t lineHeight) const;
    void ClearHandles();
    // Every list dropped: chunk, lyric, edge, handle, velocity and tempo records.
    void ClearAllRecords();
    // The chunk record under (x, fine pitch) relative to the entry: the smallest one, then the edges;
    // -1 when none.
    int32_t FindRecordAt(int32_t x, int32_t finePitch) const;

    // CLayoutStaff.
    int32_t GetXOrigin() const override { return m_xStart; }
    int32_t GetStaffSpace() const override { return m_staffSpace; }
    int32_t GetRightEnd() const override { return m_xEnd - m_xStart; }
    bool FindMeasureX(const CMeasure* measure, int32_t& x) const override;
    CMeasure* FindColumnAt(int32_t x, int32_t& offset) const override;
    CMeasure* GetFirstMeasure() const override;
    CMeasure* GetLastMeasure() const override;
    void ForgetRecord(int32_t index) override;
    void ForgetHitRect(const CHitRectPool* pool, int32_t index) override;
    void MoveSelectedRecords(int32_t dx, int32_t dy, int32_t kind, CUndoTransaction* transaction) override;

    // Queries.
    CStaff* GetStaff() const { return m_staff; }
    CLayoutLine* GetLine() const { return m_line; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    int32_t IndexOfMeasure(const CMeasure* measure) const;
    // (topPitch - bottomPitch) x staff space / 2.
    int32_t GetHeight() const;
    int32_t GetSpaceAbove() const { return m_spaceAbove; }
    int32_t GetSpaceBelow() const { return m_spaceBelow; }
    void SetSpaces(int32_t above, int32_t below) {
        m_spaceAbove = above;
        m_spaceBelow = below;
    }
    int32_t GetTopPitch() const { return m_topPitch; }
    int32_t GetBottomPitch() const { return m_bottomPitch; }
    int32_t GetGroupFlags() const { return m_groupFlags; }
    bool IsOssia() const;
    bool IsTablature() const override;
    // Where the entry starts and ends on the page (set from the painter when drawn).
    void SetXRange(int32_t start, int32_t end) {
        m_xStart = start;
        m_xEnd = end;
    }
    // The measure under the page x (counted from the entry's start) and the offset in it; with
    // clampToEnds a point before the first or after the last measure takes that measure.
    bool FindMeasureAt(int32_t x, CMeasure*& measure, int32_t& offset, bool clampToEnds) const;
    // x - start - the widths of the measures before it; false when the measure is not shown here.
    bool GetOffsetInMeasure(const CMeasure* measure, int32_t x, int32_t& offset) const;

    const std::vector<int32_t>& GetChunkRecords() const { return m_chunkRecords; }
    const std::vector<int32_t>& GetEdgeRecords() const { return m_edgeRecords; }
    const std::vector<int32_t>& GetLyricRecords() const { return m_lyricRecords; }
    const std::vector<int32_t>& GetHandleRecords() const { return m_handleRecords; }
    std::vector<int32_t>& GetVelocityRecords() { return m_velocityRecords; }
    std::vector<int32_t>& GetTempoRecords() { return m_tempoRecords; }
    bool AreChunkRecordsBuilt() const { return m_chunkRecordsBuilt; }
    bool AreHandlesBuilt() const { return m_handlesBuilt; }
    // Sorts chunk records by area, each side taken as at most 65535, keeping the order of equals.
    void SortChunkRecordsByArea();
    // Takes the records made elsewhere into the lists their flags name, with this entry as owner.
    void AdoptRecords(const std::vector<int32_t>& records);
    // The first chunk record of the chunk; -1 when none.
    int32_t FindChunkRecordOf(const CChunk* chunk) const;

    // ---- the editor's velocity overlay (VelocityOverlay.cpp)
    // Velocity records: one bar left of every vertical event with notes.
    void BuildVelocityRecords();
    void ClearVelocityRecords();
    bool IsVelocityBuilt() const { return m_velocityBuilt; }
    // A marker (x from the entry's start, fine pitch on the velocity scale) per vertical event with
    // notes at the height of its notes' velocity, previewing the hairpins and crescendo words over
    // them, in record order; none on an ossia staff. Builds the velocity records first.
    std::vector<std::pair<int32_t, int32_t>> GetVelocityMarkers();
    // The heights (velocity scale) of the events under a change from one velocity to another, keyed
    // by their chunk records; events that keep a velocity of their own show it.
    void PreviewHairpinVelocities(const std::vector<const CVerticalEventChunk*>& events,
                                  int32_t startVelocity, int32_t endVelocity,
                                  std::map<int32_t, int32_t>& heights) const;
    // Gives the events between x0 and x1 the velocity of the line from (x0, y0) to (x1, y1) (fine
    // pitches on the velocity scale); true when any event changed.
    bool SetVelocitiesAlongLine(CUndoTransaction* transaction, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // ---- the editor's tempo curve (TempoOverlay.cpp)
    // Tempo records, in ascending x: the ramps of the line's accelerandos and its tempo marks.
    void BuildTempoRecords();
    void ClearTempoRecords();
    bool IsTempoBuilt() const { return m_tempoBuilt; }
    // The tempo as a step line from the tempo of the first column (120 without one) across the
    // line's columns; false (nothing) on an ossia staff. Builds the tempo records first.
    struct TTempoCurve {
        int32_t startFine = 0;
        // (x from the entry's start, fine pitch) of every tempo point, in ascending x.
        std::vector<std::pair<int32_t, int32_t>> points;
        int32_t endX = 0;
    };
    bool GetTempoCurve(const std::vector<TLayoutColumn>& columns, const CSystem* firstColumn, TTempoCurve& curve);
    // Deletes the tempo marks whose x lies between x0 (excluded) and x1; y is not used. True when
    // any went.
    bool DeleteTempoMarksInRange(CUndoTransaction* transaction, int32_t x0, int32_t y, int32_t x1);

    // Editing through the entry (LayoutEditStaff.cpp), through the transaction (null: at once).
    // One of the three margins on every measure, the others at the entry's values.
    void SetSpaceAbove(CUndoTransaction* transaction, int32_t value) const;
    void SetSpaceBelow(CUndoTransaction* transaction, int32_t value) const;
    void SetStaffSpace(CUndoTransaction* transaction, int32_t value) const;
    // Every measure's chunks but texts go to the other entry's measure of the same column; false
    // (nothing moved) when the entries differ in measures.
    bool MoveContentsTo(CUndoTransaction* transaction, const CLayoutStaffEntry& other) const;
    // Every measure emptied and hidden.
    void ClearMeasures(CUndoTransaction* transaction) const;
    // Answers the measure count.
    int32_t RemoveVerse(CUndoTransaction* transaction, int32_t verse) const;
    void InsertVerse(CUndoTransaction* transaction, int32_t verse) const;
    void ForEachVerticalEvent(const TVerticalEventVisit& visit) const;
    // The operation on the voice from the entry's first measure to its last, or to the staff's end.
    void ApplyVoiceOperation(const TVoiceOperation& operation, int32_t voice, bool toEnd) const;
    // "Delete staff" on this line: the content goes to the nearest regular entry, the ossia
    // entries around are cleared, key signatures move on and the measures are cleared and hidden.
    void DeleteMeasures(CUndoTransaction* transaction) const;
    // Whether any measure holds a rhythmic chunk in the voice (0-3).
    bool HasVoice(int32_t voice) const;
    // 0 regular, 1 ossia above, 2 ossia below.
    int32_t GetOssiaKind() const;
    // The ossia of the first ossia segment record whose x range (from the entry's start) holds x;
    // null when none.
    COssiaChunkData* FindOssiaRangeAt(int32_t x) const;

    // Hit tests and selection (LayoutEditSelection.cpp); the tool arguments are those of the
    // chunks' tool query.
    // The record under x (page units) and the pitch code, the smallest first, then the edges, whose
    // chunk takes the tool; -1 when none.
    int32_t FindChunkAt(int32_t x, int32_t pitchCode, uint32_t context, int32_t tool, int32_t mode) const;
    // The symbol record of the index (from FindChunkAt); null when none is in use there.
    TChunkHitRect* GetChunkHitRect(int32_t index) const;
    // The chunks taking the tool whose records meet the rectangle (x in page units, y in device
    // units), appended in record order.
    void CollectChunksInRect(const TRect& rect, CPageGeometry& painter, uint32_t context, int32_t tool, int32_t mode,
                             std::vector<CChunk*>& chunks) const;
    // The same, as their symbol records.
    void CollectRecordsInRect(const TRect& rect, CPageGeometry& painter, uint32_t context, int32_t tool, int32_t mode,
                              std::vector<TChunkHitRect*>& records) const;
    // The measures whose five-line area meets the rectangle, appended left to right.
    void CollectMeasuresInRect(const TRect& rect, CPageGeometry& painter, std::vector<CMeasure*>& measures) const;
    // The first handle within 3 units of the point in x and in y; null when none.
    TLayoutRecord* FindHandleNear(int32_t x, int32_t y) const;
    // The first handle drawn within reach device pixels of the point (document pixels at the
    // painter's zoom) in x and in y; null when none.
    TLayoutRecord* FindHandleAtPixel(int32_t px, int32_t py, CPageGeometry& painter, int32_t reach) const;
    // The first handle whose key is the one given; null when none.
    TLayoutRecord* FindHandleEqual(const TLayoutRecord::TInfo& key) const;

private:
    void DropHitRects(std::vector<int32_t>& list, CHitRectPool* pool);
    // Gives the listed rectangles this entry still owns back to the pool, each after `forget` has
    // taken it off its chunk; empties the list.
    using TForgetRect = void (*)(CChunk& chunk, CHitRectPool* pool, int32_t index);
    void DropRects(std::vector<int32_t>& list, CHitRectPool* pool, TForgetRect forget);
    // Overlay records: taken from the pool with this entry as owner and named by the chunk.
    int32_t TakeOverlayRecord(CHitRectPool* pool, CChunk* chunk, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, int32_t value);
    void DropOverlayRecords(std::vector<int32_t>& list, CHitRectPool* pool);
    // X of the column of the index from the entry's start.
    int32_t ColumnX(size_t index) const;
    // Index of the line column that holds the measure (of any staff); -1 when the line does not show it.
    int32_t ColumnIndexOf(const CMeasure* measure) const;
    void InsertTempoRecord(int32_t x, int32_t y, CChunk* chunk, size_t* at);
    void AddAccelerandoRecords();
    void AddTempoMarkRecords();
    // The x on this entry of the time that x has in the measure of another staff of the same column
    // (measureX the column's x).
    int32_t CarryOverByTime(int32_t x, const CMeasure* source, const CMeasure* target, int32_t measureX) const;

    std::vector<CMeasure*> m_measures;
    TLayoutPools m_pools;
    CStaff* m_staff = nullptr;
    CLayoutLine* m_line = nullptr;
    int32_t m_spaceAbove = 0;
    int32_t m_spaceBelow = 0;
    int32_t m_staffSpace = 0;
    int32_t m_topPitch = 0x8004;
    int32_t m_bottomPitch = 0x8004;
    int32_t m_xStart = 0;
    int32_t m_xEnd = 0;
    int32_t m_topY = 0;
    int32_t m_bottomY = 0;
    int32_t m_groupFlags = 0;
    std::vector<int32_t> m_chunkRecords;
    std::vector<int32_t> m_edgeRecords;
    std::vector<int32_t> m_lyricRecords;
    std::vector<int32_t> m_handleRecords;
    std::vector<int32_t> m_velocityRecords;
    std::vector<int32_t> m_tempoRecords;
    std::vector<TOssiaRange> m_ossiaRanges;
    // Room for the records a build makes before they are sorted into the lists.
    std::vector<int32_t> m_madeRecords;
    bool m_chunkRecordsBuilt = false;
    bool m_handlesBuilt = false;
    bool m_velocityBuilt = false;
    bool m_tempoBuilt = false;
    // The lists still hold the records of the entry's last layout (see Reset).
    bool m_recordsOfLastLayout = false;
    // Measure indexes of the last accelerando entered, so that its other segments are passed over.
    int32_t m_tempoRangeFrom = -1;
    int32_t m_tempoRangeTo = -1;
};

// Swaps the sides of a rectangle that were given the wrong way round.
void NormalizeRect(TRect& rect);
