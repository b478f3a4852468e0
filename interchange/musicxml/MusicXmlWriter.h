#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CBarlineChunk;
class CBeamChunkData;
class CChunk;
class CClefChunk;
class CDurationChunk;
class CGuitarChordChunk;
class CKeySignatureChunk;
class CLayoutLine;
class CLayoutPage;
class CLongChunkData;
class CMeasure;
class CMeasureChunk;
class CNoteChunk;
class CPart;
class CRestChunk;
class CScore;
class CStaff;
class CStemChunk;
class CSystem;
class CTabulatureNoteChunk;
class CTabulatureStemChunk;
class CTextChunk;
class CTieChunkData;
class CTimeSignatureChunk;
class CTrillChunkData;
class CVerticalEventChunk;
class CXmlTextWriter;
class IProgressJob;
struct CPageFormat;

// Six MusicXML "number" levels for the open spanners of one kind, each slot holding the object id
// of a spanner's data (0 free). Every call answers the level, 1 to 6, or 0.
struct TSpannerNumberPool {
    static constexpr int kSlots = 6;
    uint32_t slots[kSlots] = {};

    // Takes the first free level for the id; 0 when all six are taken.
    int Acquire(uint32_t id);
    int Find(uint32_t id) const;
    // Frees the id's level; 0 when the id holds none.
    int Release(uint32_t id);
};

// One MusicXML part: the staves of a score part that it groups, top to bottom.
// The lyric lines one note element carries.
struct TLyricPick {
    // The chunk's voice (0 to 3), -1 for no lyrics.
    int32_t voice = -1;
    // Every line, whichever voice sings it (the chunks of a grace event).
    bool every = false;
    // Also the lines whose voice has no note element at the event (the first chunk written).
    bool strays = false;
    // Bit v: voice v has a note element at the event.
    uint8_t voicesAt = 0;
};

struct TMusicXmlExportPart {
    std::vector<const CStaff*> staves;
    std::string id;
    // Voices 0 to 3 used on the first staff, ascending.
    std::vector<int> voices;
    // The declared instrument id of each staff voice, at staff index * 4 + voice.
    std::vector<std::string> voiceInstrumentIds;

    void CollectVoices();
    // Whether any measure of the staff holds the voice (0 to 3); a staff whose voices were not
    // given is walked once.
    bool IsVoiceUsed(size_t staff, int32_t voice);
    // The voices the measures of the part's staves hold, bit v for voice v, one entry per staff.
    void SetUsedVoices(const std::vector<uint8_t>& masks);
    // flags[k] = 1 for every key k that the notes of the staves sound.
    void MarkUsedDrumKeys(uint8_t* flags) const;
    // The keys of the heads that stand under a percussion clef (on a staff that changes to one).
    void MarkPercussionKeys(uint8_t* flags) const;

private:
    // Per staff: bit v set when voice v is used, bit 4 once the staff was walked.
    std::vector<uint8_t> m_usedVoices;
};

// The MusicXML 1.1 partwise export of one score part into one file. Write builds the whole document
// in memory and saves it; the score is only read, apart from its laid-out lines, which are brought
// up to date first.
class CMusicXmlWriter {
public:
    CMusicXmlWriter(CScore* score, std::string path);
    ~CMusicXmlWriter();
    CMusicXmlWriter(const CMusicXmlWriter&) = delete;
    CMusicXmlWriter& operator=(const CMusicXmlWriter&) = delete;

    // The export job: every score part of the score in turn, each to its file, one progress step
    // each; true only when every file was saved (the others are written all the same).
    static bool ExportScoreParts(CScore* score, const std::string& path, IProgressJob* job);
    // Writes the file of score part i: the path itself for a score of one score part, else the
    // part's own file name. True when the file was saved.
    bool Write(IProgressJob* job, int32_t partIndex);
    // The document of score part i, as Write saves it.
    void BuildDocument(int32_t partIndex, CXmlTextWriter& xml);
    // The path with "_part" and the 1-based number i + 1 before its extension (the last dot of
    // the file name), or at its end when it has none.
    static std::string MakePartFileName(const std::string& path, int32_t index);
    // The path score part i is saved to.
    std::string GetFileName(int32_t partIndex) const;
    // The ending numbers of the bits of the mask, "1, 3" for 0b101.
    static std::string FormatEndingNumbers(uint32_t mask);
    // The encoding date written; today's local date unless set.
    void SetEncodingDate(const std::string& date) { m_encodingDate = date; }
    int32_t GetDivisions() const { return m_divisions; }
    // Divisions so that a measure of 255 whole notes still fits 32 bits; a part whose durations
    // would need more is written with durations rounded down (at least 1).
    static constexpr int64_t kMaxDivisions = INT32_MAX / (4 * 255) / 10 * 10;
    const std::vector<TMusicXmlExportPart>& GetParts() const { return m_parts; }

    // The system identifier of the MusicXML 1.1 partwise document type.
    static constexpr const char* kDoctype =
        "score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\"";

private:
    struct TMeasureState;
    struct TInstrumentEntry;
    struct TColumnSummary;

    // Header.
    void WriteMovementTitle();
    void WriteIdentification();
    void WriteDefaults(const CPart& part);
    void WritePageLayoutValues(const CPageFormat& size, const std::vector<std::pair<const char*, const CPageFormat*>>& margins);
    // The staves' voices come from the scan of the score part, one entry per staff index.
    void BuildParts(const CPart& part, const std::vector<uint8_t>& staffVoices);
    void WritePartList();
    // Groups of consecutive parts: brackets and barlines joined across them.
    struct TPartGroup {
        int first = 0;
        int last = 0;
        bool bracket = false;
        bool barlines = false;
    };
    std::vector<TPartGroup> FindPartGroups() const;
    void WriteVoiceInstruments(TMusicXmlExportPart& part);
    // The instruments of the drum keys the part's notes use: their score instruments, their MIDI
    // instruments or both, which the schema wants in that order.
    static constexpr int kScoreInstruments = 1;
    static constexpr int kMidiInstruments = 2;
    // With `percussionOnly` only the keys of heads under a percussion clef count.
    void WriteDrumInstruments(const TMusicXmlExportPart& part, int kinds = kScoreInstruments | kMidiInstruments,
                              bool percussionOnly = false);

    // Parts and measures.
    // What the measures of every part read of a column, gathered once per column.
    TColumnSummary SummarizeColumn(const CSystem& column, int32_t index, const CLayoutLine* line) const;
    void SummarizeColumns(const CPart& part);
    void WritePart(TMusicXmlExportPart& part);
    void WriteMeasure(TMusicXmlExportPart& part, int32_t index);
    void WritePrintNoNewSystem();
    void WritePrintLayout(const CLayoutLine& line, const TMusicXmlExportPart& part);
    void WritePagePageLayout(const CLayoutPage& page);
    void WriteFirstAttributes(const TMusicXmlExportPart& part, const TColumnSummary& column);
    void WriteChangedAttributes(const TMusicXmlExportPart& part, int32_t index, const TColumnSummary& column);
    void WriteRepeatStopAttributes(const TMusicXmlExportPart& part, int32_t index,
                                   const TColumnSummary& column);
    void WriteClefAttributes(const CClefChunk* clef, int32_t staff, int32_t staffCount);
    void WriteKeys(const TMusicXmlExportPart& part, int32_t index);
    void WriteKey(const CKeySignatureChunk* key, int32_t staff);
    void WriteTimes(const TMusicXmlExportPart& part, int32_t index);
    void WriteTime(const CTimeSignatureChunk* time, int32_t staff);
    void WriteClef(const CClefChunk* clef, int32_t staff);
    void WriteStaffDetails(const CMeasure& measure, int32_t staff);
    // The transposition the staff's measure at index sounds in; number: the staff's within its part, -1 for all.
    void WriteTranspose(const CStaff& staff, int32_t index, int32_t number);
    // The summary answers for the measure's column when it is that column.
    void WriteMeasureStyle(const CMeasure& measure, int32_t staff, bool start, const TColumnSummary& column);
    void WriteStaffChunks(TMusicXmlExportPart& part, const CMeasure& measure, int32_t index, int32_t staff,
                          TMeasureState& state);
    // A dynamic or wedge start goes out `offset` divisions from the cursor.
    void WriteStaffChunk(TMusicXmlExportPart& part, const CMeasure& measure, const CMeasureChunk& chunk, int32_t index,
                         int32_t staff, TMeasureState& state, int64_t offset);
    const CLayoutLine* FindLineStartingAt(const CPart* part, int32_t columnIndex) const;

    // Barlines.
    // Whether WriteBarline writes anything for the barline on that side.
    static bool WritesBarline(const CBarlineChunk* barline, bool left);
    void WriteBarline(const CBarlineChunk* barline, bool left);
    void WriteJumpWords(int32_t kind);
    void WriteBarlineJumpWords(const CBarlineChunk& barline);
    void WriteCodaSegno(const CBarlineChunk& barline);

    // Notes.
    void WriteBackupForward(int64_t d);
    void WriteLoneWholeRest(const CVerticalEventChunk& event, TMeasureState& state, int32_t staff, int32_t staffCount);
    void WriteVerticalEvent(const CVerticalEventChunk& event, TMeasureState& state, int32_t staff,
                            int32_t staffCount, TMusicXmlExportPart& part);
    void WriteStemNotes(const CStemChunk& stem, int32_t staff, int32_t staffCount, const TLyricPick& lyrics,
                        TMusicXmlExportPart& part);
    void WriteTabStemNotes(const CTabulatureStemChunk& stem, int32_t staff, const TLyricPick& lyrics);
    void WriteRestNote(const CRestChunk& rest, int32_t staff, const TLyricPick& lyrics);
    void WriteNoteBody(const CDurationChunk& chunk, bool tieStop, bool tieStart, uint8_t accidental, int32_t base,
                       bool grace, std::string_view instrument);
    void WriteNoteType(const char* element, int32_t code);
    void WriteAccidental(uint8_t code);
    void WriteBeams(const CDurationChunk& stem);
    void WriteLyrics(const CVerticalEventChunk& event, const TLyricPick& lyrics);
    // The voice that sings each lyric line of the staff.
    const std::vector<int32_t>& LineVoices(const CStaff& staff);
    void WriteExtend(const CVerticalEventChunk& event, int32_t verse);
    int32_t DurationInDivisions(const CDurationChunk& chunk) const;

    // Notations.
    void WriteNotations(const CChunk& chunk, bool first);
    void WriteTied(const CTieChunkData& tie, bool start);
    void WriteSlur(const CLongChunkData& slur, const CStemChunk& stem);
    void WriteTuplet(const CLongChunkData& tuplet, const CDurationChunk& chunk);
    void WriteGlissando(const CLongChunkData& glissando, bool start);
    void WriteOrnaments(const CStemChunk& stem);
    void WriteTrill(const CTrillChunkData& trill, const CStemChunk& stem);
    void WriteTurn(const CStemChunk& stem);
    void WriteInvertedMordent(const CStemChunk& stem);
    void WriteMordent(const CStemChunk& stem);
    void WriteTremolo(const CStemChunk& stem);
    void WriteAccidentalMark(uint8_t code, int32_t placement);
    void WriteTechnical(const CStemChunk* stem, const CTabulatureNoteChunk* tabNote);
    void WriteArticulations(const CStemChunk& stem);
    void WriteFermata(const CDurationChunk& chunk);
    void WriteArpeggiate(const CStemChunk& stem);

    // Directions and harmony.
    void OpenDirection(int32_t placement);
    void WriteDirectionStaff(int32_t staff);
    void OpenDirectionFrame(int32_t verticalPosition);
    // An offset (in divisions, 0 for none) places the direction away from the cursor.
    void CloseDirectionFrame(int32_t staff, int64_t offset = 0);
    void WriteRehearsal(const CMeasureChunk& chunk, int32_t staff);
    void WriteDynamics(const CMeasureChunk& chunk, int32_t staff, int64_t offset = 0);
    void WritePedal(const CMeasureChunk& chunk, int32_t staff);
    void WriteTempoWords(const CMeasureChunk& chunk, int32_t staff);
    void WriteExpressionWords(const CMeasureChunk& chunk, int32_t staff);
    void WriteMetronome(const CMeasureChunk& chunk, int32_t staff);
    void WriteTextWords(const CTextChunk& text, int32_t staff, int64_t cursor, int64_t measureLength);
    void WriteWedgeStart(const CLongChunkData& hairpin, int32_t staff, int64_t offset = 0);
    void WriteWedgeStop(const CLongChunkData& hairpin, int32_t staff);
    void WriteOctaveShiftStart(const CLongChunkData& ottava, int32_t staff);
    void WriteOctaveShiftStop(const CLongChunkData& ottava, int32_t staff);
    std::map<const CVerticalEventChunk*, std::vector<const CGuitarChordChunk*>> MapChordsToEvents(
        const CMeasure& measure) const;
    void WriteHarmony(const CGuitarChordChunk& chord, int32_t staff, int64_t cursor, int64_t measureLength,
                      int32_t eventPosition);

    CScore* m_score;
    std::string m_path;
    std::string m_encodingDate;
    int32_t m_divisions = 10;
    std::vector<TMusicXmlExportPart> m_parts;
    // Per column index of the score part; read by every part's measures.
    std::vector<TColumnSummary> m_columns;
    CXmlTextWriter* m_xml = nullptr;
    // Per verse, whether the last syllable written continues into the next one.
    std::map<int32_t, bool> m_verseState;
    // Per staff, the voice of each lyric line, found when the staff's first lyric is written.
    std::unordered_map<const CStaff*, std::vector<int32_t>> m_lineVoices;
    // The voice base of each beam met so far.
    std::unordered_map<const CBeamChunkData*, int32_t> m_beamVoices;
    TSpannerNumberPool m_tupletNumbers;
    TSpannerNumberPool m_slurNumbers;
    TSpannerNumberPool m_tieNumbers;
    TSpannerNumberPool m_glissandoNumbers;
    TSpannerNumberPool m_wavyLineNumbers;
    TSpannerNumberPool m_octaveShiftNumbers;
    TSpannerNumberPool m_wedgeNumbers;
};
