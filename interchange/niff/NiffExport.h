#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interchange/niff/NiffExportGeometry.h"
#include "interchange/niff/NiffWrite.h"

class CBarlineChunk;
class CDurationChunk;
class CGuitarChordChunk;
class CLongChunkData;
class CScore;
class CStemChunk;
class CTextChunk;
class CTrillChunkData;
class CVerticalEventChunk;

// The time of one part staff while its lines are written: the measure length, the durations of
// the current slice, the slice and measure start times and the volta endings seen.
struct CFinStaffClock {
    CFinRational length{4, 4};
    CFinRational duration{0, 1};
    CFinRational previous{0, 1};
    CFinRational minimum{-1, 1};
    CFinRational time{0, 1};
    CFinRational start{0, 1};
    int32_t measure = 1;
    CFinRational savedStart{0, 1};
    CFinRational endingMax{0, 1};
    bool firstInSlice = true;

    void Reset() { *this = CFinStaffClock(); }
    // Breve: twice the measure; whole rest: the measure; else 1 / 2^(c - 2); dots added; reduced.
    CFinRational ComputeDuration(const CDurationChunk& chunk) const;
    void CountDuration(const CDurationChunk& chunk);
    // n != 0: the slice at the barline of measure n; 0: the next event slice.
    void AdvanceSlice(int32_t measureNumber);
    void StartMeasure(int32_t measureNumber, int32_t endings, bool endingEnds);
};

// Options of NIFF part files: a part description per staff of an instrument, a placeholder staff
// wherever a staff of an instrument is not shown on a line, and one lyric chunk per syllable with
// an ID.
struct TNiffOptions {
    bool splitInstruments = false;
    bool placeholderStaves = false;
    bool lyricIds = false;
};

// Writes the laid-out score as NIFF: one file per score part (or, in the FFIN form, one for the
// whole score), built as a chunk tree and saved in one piece so that a failed write keeps the
// file that was there.
class CEMF_FIN {
public:
    enum EResult : int { kWritten = 0, kNotBuilt = 1, kNotWritten = 2 };
    static constexpr int kStaffClocks = 100;
    static constexpr int32_t kUnits = 300;

    using TOptions = TNiffOptions;

    CEMF_FIN();
    virtual ~CEMF_FIN();
    CEMF_FIN(const CEMF_FIN&) = delete;
    CEMF_FIN& operator=(const CEMF_FIN&) = delete;

    // One file per score part: the path itself for a score of one part, else each part's name.
    int WriteScore(CScore* score, const std::string& path, bool longLayout, const TOptions& options = {});
    // The whole score in one "FFIN" file.
    int WriteFfinFile(CScore* score, const std::string& path);
    // The bytes of score part i (-1: every part, the FFIN form); kWritten or kNotBuilt.
    int BuildFile(CScore* score, int partIndex, bool longLayout, niff::TFileBytes& bytes, const TOptions& options = {});
    // The path with "_part" and the part's number before its last four characters.
    static std::string MakePartFileName(const std::string& path, int index);
    // The files the last WriteScore or WriteFfinFile wrote, in order (some, when one failed).
    const std::vector<std::string>& GetWrittenFiles() const { return m_written; }
    // How many positions and sizes of the files built so far were beyond 16 bits and held at
    // the nearest end of that range.
    int GetClampedCount() const { return m_clamped; }

private:
    struct TPending;

    // The user learns which part files were written before one failed, and of clamped values.
    void ReportPartialWrite(const std::string& failed) const;
    void ReportClamped() const;
    void ResetFileState();
    bool WriteSetup(bool ffin, int partIndex);
    bool WriteParts(int partIndex);
    bool WritePartPages(int partIndex, bool markFirstPage);
    bool WriteSystemHeader(int32_t y, int32_t height);
    // y: how far the staff moves down for the placeholders above it.
    bool WriteStaffHeader(int entryIndex, int32_t y);
    // Placeholder staves: where each line's shown staves and placeholders stand.
    struct TPlannedStaff {
        int partStaff = -1;
        int entry = -1;  // the shown staff, or the one whose rectangle and barlines a placeholder takes
        int32_t y = 0;   // how far that rectangle moves down
        bool shown = true;
    };
    struct TLinePlan {
        std::vector<TPlannedStaff> staves;  // in writing order
        int32_t height = 0;
        int32_t extraBefore = 0;  // the page's extra height above the line, and below it
        int32_t extraAfter = 0;
    };
    TLinePlan PlanLine(int32_t extraBefore) const;
    bool WritePlaceholder(const TPlannedStaff& placeholder);
    // Split instruments: the part's instrument entries and the part id a staff of one takes.
    struct TInstrumentEntry {
        int32_t index = -1;
        int staves = 0;
        int running = 0;
    };
    void BuildInstrumentTables(int partIndex);
    int32_t TakePartId(int32_t instrument);
    void ClearRunningCounts();
    int16_t NewId() { return ++m_idCounter; }
    int32_t AddString(const std::string& text);
    int32_t PartIdOfStaff(const class CStaff* staff);

    // Staff content.
    bool WriteStaffContent(int entryIndex);
    bool WriteBarline(int record, bool first);
    bool WriteEndings(const CBarlineChunk& barline);
    // The rest of a column that stands for several measures, after the barline that starts it.
    bool WriteMultiRest(int record, int entryIndex);
    bool WriteClef(int record);
    bool WriteDynamic(int record);
    bool WriteHairpin(int record);
    bool WriteKey(int record);
    bool WriteTime(int record);
    bool WriteEvent(int record);
    void OpenGraceGroup(int record);
    bool WriteStem(int record);
    bool WriteNotehead(int record);
    bool WriteRest(int record);
    bool WriteBreath(int record);
    bool WriteBeam(int record);
    bool WriteTuplet(int record);
    // The slur anchors met wait for the next stem; after each stem they are written.
    bool FlushSlurs();
    bool WriteSlurStart(const class CSlurChunkData* slur);
    bool WriteSlurEnd(const class CSlurChunkData* slur);
    bool WriteLyrics(const CVerticalEventChunk& event);
    // A trill's anchor is written for the stem nearer to it: at once for the last one, or after
    // the next one.
    struct TPendingTrill {
        const CTrillChunkData* trill = nullptr;
        bool start = true;
        int32_t left = 0;
        int32_t right = 0;
    };
    // Where a spanner starting at `start` ends on this line: its end anchor, or the line's end.
    int32_t SpannerRight(const CLongChunkData* spanner, const CFinLayoutWalker::TRect& start) const;
    bool WriteTrillAnchor(int record);
    bool FlushTrills();
    bool WriteTrill(const TPendingTrill& trill);
    bool WriteCrescendoWord(int record);
    bool WriteOctaveSign(int record);
    // A tempo-change word nearer to the next event than to the symbol reference waits for it.
    struct TPendingWord {
        const CLongChunkData* spanner = nullptr;
        CFinLayoutWalker::TRect rect;
    };
    bool WriteTempoChangeAnchor(int record);
    bool FlushTempoChanges();
    bool WriteTempoChange(const TPendingWord& word);
    // Tempo marks and words, pedal marks, fingerings, jumps, chord symbols and texts.
    bool WriteMark(int record);
    bool WriteGuitarChord(int record, const CGuitarChordChunk& chord);
    bool WriteText(int record, const CTextChunk& text);
    niff::chunk* AddTextChunk(int32_t text);
    niff::chunk* AddChordSymbolChunk(int32_t text);
    niff::chunk* AddTempoChunk(int32_t text, int num, int den, int beatsPerMinute);
    // The end point of the stem of a record: AbsPlace's point before it is made relative.
    TFinPoint StemEnd(int record) const;
    niff::chunk* Place(niff::chunk* chunk, int32_t x, int32_t y);
    niff::chunk* Hidden(niff::chunk* chunk, bool hidden);

    CScore* m_score = nullptr;
    std::vector<std::string> m_written;
    int m_clamped = 0;
    TOptions m_options;
    std::vector<TInstrumentEntry> m_instruments;
    std::unique_ptr<niff::finscore> m_root;
    niff::chk_StringTbl* m_strings = nullptr;
    bool m_long = true;
    bool m_ffin = false;
    CFinLayoutWalker m_walker;
    int32_t m_idCounter = -1;
    std::map<const void*, int16_t> m_ids;
    std::array<CFinStaffClock, kStaffClocks> m_clocks{};
    // Per verse, the following syllables already written as part of the last word.
    std::array<int, 8> m_lyricJoinedLeft{};
    std::array<int16_t, 8> m_lyricWords{};

    // While one staff of one line is written.
    CFinStaffClock* m_clock = nullptr;
    int32_t m_height = 0;
    int32_t m_measureRef = 0;
    int32_t m_symbolRef = 0;
    const CStemChunk* m_lastStem = nullptr;
    int m_lastStemRecord = -1;
    const CDurationChunk* m_lastRhythmic = nullptr;
    std::vector<const class CSlurChunkData*> m_pendingSlurStarts;
    std::vector<const class CSlurChunkData*> m_pendingSlurEnds;
    std::vector<TPendingTrill> m_pendingTrills;
    std::vector<TPendingWord> m_pendingTempoChanges;
    int m_graceCount = 0;
    int32_t m_graceX = 0;
    CFinRational m_graceScale{1, 4};
    CFinRational m_graceOffset{0, 1};
};
