#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "score/containers/MeasureExtraRecord.h"
#include "recognition/builder/PageModel.h"
#include "score/containers/PageTemplates.h"

class CBarlineChunk;
class CBeamChunkData;
class CLexicon;
class CMeasure;
class CMeasureChunk;
class CPart;
class CScore;
class CStaff;
class CStemChunk;
class CSystem;
class CSystemManager;
class CUndoTransaction;
class CVerticalEventChunk;
class CClefChunk;
class CDynaSymbolChunk;
class CNoteChunk;
class CTempoSymbolChunk;
class CPedalChunk;
class CRestChunk;
class CJumpChunk;
class CTextChunk;
class CLongChunkData;
class CTupletChunkData;
class CKeySignatureChunk;
class CTimeSignatureChunk;
class CTabulatureStemChunk;
class CTabulatureNoteChunk;
class CArpeggioChunk;
class CLongPedalChunkData;
class CGuitarChordChunk;
class CGuchLibrary;
class COssiaChunkData;
struct CGuitarChunkData;
struct TStaveRecord;
struct TStaveTable;

// The recognition options the builder reads, copied from the settings when a run starts.
struct TRecogOptions {
    // 524 "Part linking": nonzero adds a new page's staves at the bottom of the part (the first
    // staves carry the page), zero at the top.
    int32_t partLinking = 1;
    // 529 "Ossias".
    bool ossias = false;
    // 533 "Limit to triplets".
    bool limitToTriplets = false;
};

// The eight counts of a run, in report order.
struct TRecogStatistics {
    int32_t systems = 0;
    int32_t pages = 0;
    int32_t largestParts = 0;
    int32_t largestCount = 0;
    int32_t largestPage = 0;
    int32_t smallestParts = 0x7FFFFFFF;
    int32_t smallestCount = 0;
    int32_t smallestPage = 0;
};

// Turns what the recognition finds on the pages of one part into score objects of its page score.
// Page places are pixels; score places are 1/9144 inch (x * 9144 / dpi). Used by one thread.
class CScoreBuilder {
public:
    static constexpr int kCursors = 4;
    static constexpr int32_t kAdvance = 0x7FFF;
    static constexpr int32_t kVerticalFlag = 0x8000000;

    // Object ids come from the counter (the page score's own while the run goes on).
    CScoreBuilder(CScore* score, CObjectIdCounter* idCounter, CLexicon* lexicon = nullptr,
                  const TRecogOptions& options = {});
    ~CScoreBuilder();
    CScoreBuilder(const CScoreBuilder&) = delete;
    CScoreBuilder& operator=(const CScoreBuilder&) = delete;

    CPart* BeginPart();
    void EndPart() { m_part = nullptr; }
    void BeginPage(const std::string* imagePath, int32_t pageNumber, const CPageFormat& format, int32_t dpi);
    void CreateSystems(const TStaveTable& table);
    int32_t CreateSystem(const TStaveTable& table, int32_t first);
    void FinishPage();

    // The column under x (score units from the left edge of the cursor's page system) and x's
    // offset in it.
    CSystem* FindColumnAt(int c, int32_t x, int32_t& offset) const;
    // The page-marked measure of the cursor's stave under a page x in score units.
    CMeasure* FindMeasureAt(int c, int32_t x, int32_t& offset) const;
    // The barline at x (pixels from the left edge of the cursor's page system), splitting the
    // column there unless x is near one of its ends.
    CBarlineChunk* BarlineAt(int c, int32_t x);
    // Joins the last column of the cursor's page system to the one before it, whose end barline
    // takes the kind of the barline between them; false unless the barline at x (pixels from the
    // page system's left edge) opened the last column.
    bool JoinLastColumn(int c, int32_t x);

    bool IsFirstColumnOfPageSystem(const CSystem* column) const;
    bool IsInFirstColumn(const CMeasure* measure) const;
    // Whether nothing stands left (right) of the event on its line of music: no earlier (later)
    // event of its measure ends before it starts (starts after it ends), and the measure is in the
    // first (last) column of its page system.
    bool IsFirstEventOfLine(const CVerticalEventChunk* event) const;
    bool IsLastEventOfLine(const CVerticalEventChunk* event) const;
    // The vertical events of cursor c's stave along its page system, column by column.
    std::vector<CVerticalEventChunk*>& GetStaveVerticalEvents(std::vector<CVerticalEventChunk*>& list, int c) const;
    // The chord library, loaded on first use.
    CGuchLibrary& GetChordLibrary();

    // Cursors.
    void ResetCursor(int c);
    void ResetCursorStave(int c);
    void CopyCursor(int a, int b);
    int SelectSystem(int c, int32_t i);
    int SelectStaveInSystem(int c, int32_t j);
    bool SelectStave(int c, int32_t k);
    bool SelectNearestStave(int c, int32_t y);
    bool SelectStaveUnder(int c, int32_t y);
    bool SelectStaveOver(int c, int32_t y);
    bool SelectSystemTopStaveUnder(int c, int32_t y);
    int32_t GetSystemCount() const;
    int32_t GetSystemStaveCount(int c) const;
    CPageSystem* GetCursorSystem(int c) const;
    CPageStave* GetCursorStave(int c) const;
    int32_t GetCursorStaveIndex(int c) const;
    int32_t GetCursorStaveInSystem(int c) const;
    int32_t GetCursorSystemIndex(int c) const;
    CMeasure* GetCursorFirstMeasure(int c) const;
    CStaff* GetCursorStaff(int c) const;

    // Emitters: each finds the measure under the symbol on cursor c's stave and answers the new
    // object, or null (false) when there is no measure or the symbol is refused.
    // A clef: bit 0x80 of the code places it inside the measure; without it the clef opens the
    // measure and the content starts behind it.
    CClefChunk* AddClef(int c, const int32_t rect[4], int32_t code);
    // kind 0x20 flats, 0x80 sharps.
    CKeySignatureChunk* AddKeySignature(int c, const int32_t rect[4], int32_t kind, int32_t count);
    // A first value of 0 gives the symbol form second/0.
    CTimeSignatureChunk* AddTimeSignature(int c, const int32_t rect[4], int32_t first, int32_t second);
    CDynaSymbolChunk* AddDynamics(int c, const int32_t rect[4], int32_t level);
    // kind: the pedal mark's (CPedalChunk::kKindDown or kKindRelease).
    CPedalChunk* AddPedal(int c, const int32_t rect[4], int32_t kind);
    CTempoSymbolChunk* AddTempo(int c, const int32_t rect[4], int32_t word);
    CLongChunkData* AddHairpin(int c, const int32_t rect[4], bool crescendo);
    CLongChunkData* AddCrescendo(int c, const int32_t rect[4], int32_t kind);
    CLongChunkData* AddAccelerando(int c, const int32_t rect[4], int32_t kind);
    CLongChunkData* AddTrill(int c, const int32_t rect[4]);
    // An ottava line of kind 5 (above the stave: side +1) or 6 (below: side -1); undecided (0), the
    // rectangle's height on the stave chooses.
    CLongChunkData* AddOctaveLine(int c, const int32_t rect[4], int32_t side = 0);
    CStemChunk* AddStem(int c, int32_t x, int32_t durationCode, int32_t voice, bool up, CBeamChunkData* beam);
    // A note head on the stem of the last AddStem.
    CNoteChunk* AddNote(int32_t lineCode, int32_t accidental, int32_t staffSide, const int32_t rect[4]);
    // The stem's length from the rectangle's height on cursor c's stave, then its heads arranged.
    bool SetStemLength(int c, CStemChunk* stem, bool up, const int32_t rect[4]);
    // A grace stem with one head at the rectangle's left edge; the current stem stays.
    CStemChunk* AddGraceStem(int c, const int32_t rect[4], int32_t lineCode);
    CTabulatureStemChunk* AddTabStem(int c, const int32_t rect[4], int32_t durationCode, int32_t voice);
    // A fret note on the string (counted from the bottom line).
    CTabulatureNoteChunk* AddTabNote(CTabulatureStemChunk* stem, int32_t string, int32_t fret, const int32_t rect[4]);
    // The partner is the arpeggio made on the stave above for the same chord, or null.
    CArpeggioChunk* AddArpeggio(int c, CVerticalEventChunk* event, const int32_t rect[4], CArpeggioChunk* partner);
    // A pedal line between the rectangle's edges with a change at each x of the list.
    CLongPedalChunkData* AddLongPedal(int c, const int32_t rect[4], const std::vector<int32_t>& changes);
    CBeamChunkData* AddBeam(int c, int32_t y1, int32_t y2);
    CRestChunk* AddRest(int c, int32_t x, int32_t durationCode, int32_t voice, const int32_t rect[4]);
    CJumpChunk* AddJump(int c, const int32_t rect[4], int32_t kind);
    void AddEnding(int c, int32_t rect[4], bool hasStart, bool hasEnd, int32_t number);
    void SetMultiMeasureRest(int c, int32_t rect[4], int32_t count);
    void SetMeasureRepeat(int c, const int32_t rect[4], bool onlyIfEmpty);
    CTupletChunkData* AddTuplet(int c, const int32_t rect[4], int32_t number);
    // Points are (x, y); controls four of them.
    bool AddTie(int c, const int32_t start[2], const int32_t end[2], bool below, const int32_t controls[8]);
    void AddSlur(int c, const int32_t start[2], const int32_t end[2], bool below, const int32_t controls[8]);
    bool AddArc(int c, const int32_t start[2], const int32_t end[2], bool below, const int32_t controls[8],
                bool slurAllowed, int32_t& symbolCode);
    CTextChunk* AddText(int c, const int32_t rect[4], const std::string& text, int32_t height, bool italic);
    // fromName: the chord was read as a name (its fingering comes from the library); otherwise as
    // a diagram.
    CGuitarChordChunk* AddGuitarChord(int c, const int32_t rect[4], const CGuitarChunkData& chord, bool fromName,
                                      uint8_t display);
    // The ossia staff of record (marked in word 23), inserted above cursor c's stave.
    COssiaChunkData* AddOssia(const TStaveRecord& record, int32_t index, int c);
    // Walks the page staves with cursor 3 along the records, inserting every marked ossia.
    void AddOssias(const TStaveTable& table);

    // The measure position of an offset in the measure's column (content start = 0, column end =
    // 32768).
    int32_t PositionIn(const CMeasure* measure, int32_t offset) const;
    int32_t ContentStart(const CMeasure* measure) const;
    void RaiseContentStart(const CMeasure* measure, int32_t offset);
    // A measure shows on the page of its column when it belongs to a stave of the page system.
    bool HasPageMark(const CMeasure* measure) const;
    // The score length of a pixel length on the current page.
    int32_t ToScore(int32_t pixels) const;

    CScore* GetScore() const { return m_score; }
    CPart* GetPart() const { return m_part; }
    CPageModel* GetPageModel() const { return m_model.get(); }
    const CPageFormat& GetPageFormat() const { return m_format; }
    int32_t GetDpi() const { return m_dpi; }
    int32_t GetPageIndex() const { return m_pageIndex; }
    const TRecogOptions& GetOptions() const { return m_options; }
    const TRecogStatistics& GetStatistics() const { return m_statistics; }
    bool GetNewPartFlag() const { return m_itemFlag != 0; }
    void SetNewPartFlag(bool on) { m_itemFlag = on ? 1 : 0; }
    const std::vector<CSystem*>& GetFirstColumns() const { return m_firstColumns; }

private:
    uint32_t NextId();
    // CreateSystem's steps: the number j of records in the system from `first` (`width` the last
    // joined record's, in score units), enough regular staves for them, the part's column for the
    // system, the page system with its staves (their smallest left edge), the part statistics,
    // and the system's records given to the column's page-marked measures.
    int32_t SystemRecordCount(const TStaveTable& table, int32_t first, int32_t count, int32_t& width) const;
    void AddRegularStaves(CSystemManager* manager, int32_t j);
    CSystem* SystemColumn(CSystemManager* manager, int32_t first);
    int32_t AddPageSystem(const TStaveTable& table, int32_t first, int32_t j);
    void CountSystemParts(int32_t j);
    void SetPageMeasures(const TStaveTable& table, CSystem* column, int32_t first, int32_t j, int32_t count);
    void MarkPageMeasures(CSystem* column, int32_t count);
    void SetStaffSpacing();
    CMeasure* MeasureOfCursorStave(CSystem* column, int c) const;
    CMeasure* MeasureUnder(int c, int32_t x, int32_t& offset) const;
    template <typename TChunk, typename... TArgs>
    TChunk* PlaceChunk(int c, int32_t x, int32_t y, TArgs... args);
    int32_t VerticalWord(int c, int32_t y) const;
    CBarlineChunk* BarlineOfHalf(int c, int32_t rect[4], int32_t x);
    CLongChunkData* AddSpanner(int c, const int32_t rect[4], uint32_t tag, int32_t kind, int32_t height);
    CSystem* FirstColumnOfNextSystem(const CSystem* first) const;
    TMeasureExtraRecord SourceOf(const int32_t rect[4]) const;
    CNoteChunk* FindTieHead(int c, const int32_t point[2], bool start, bool below, int32_t& headX) const;

    struct TCursor {
        int32_t system = -1;
        int32_t stave = -1;
    };

    CScore* m_score;
    CPart* m_part = nullptr;
    CStemChunk* m_currentStem = nullptr;
    CObjectIdCounter* m_idCounter;
    std::unique_ptr<CUndoTransaction> m_transaction;
    CLexicon* m_lexicon;
    TRecogOptions m_options;
    CPageFormat m_format;
    int32_t m_dpi = 300;
    int32_t m_pageIndex = -1;
    std::vector<CSystem*> m_firstColumns;
    std::unique_ptr<CPageModel> m_model;
    std::array<TCursor, kCursors> m_cursors;
    uint8_t m_itemFlag = 1;
    TRecogStatistics m_statistics;
    std::unique_ptr<CGuchLibrary> m_chordLibrary;
    // Where a measure's rhythmic content starts (score units from its column's left edge), kept by
    // the builder while it places the page's symbols.
    std::unordered_map<const CMeasure*, int32_t> m_contentStarts;
};
