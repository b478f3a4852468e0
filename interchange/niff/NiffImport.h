#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interchange/niff/NiffPartBuilder.h"
#include "interchange/niff/NiffRead.h"

class CDurationChunk;
class CNoteChunk;
class CPart;
class CScore;
class CStemChunk;
class CUndoTransaction;
class CVerticalEventChunk;

// Reads one NIFF file into a new part appended to a score: the part's staves and measure columns
// from the file's pages, systems and staves, each system split at its barlines, then every staff's
// signatures, notes, rests and spanners. One importer serves one file.
class CNiffImport {
public:
    explicit CNiffImport(CScore* score);
    virtual ~CNiffImport();
    CNiffImport(const CNiffImport&) = delete;
    CNiffImport& operator=(const CNiffImport&) = delete;

    // True when the part was made (also when the conversion stopped at a damaged system); false,
    // after its message, when the file was refused or could not be read.
    bool ImportFile(CUndoTransaction* transaction, const std::string& path);
    // The same from bytes in memory; the failure code of the reader, or 57368's refusal as -8.
    int ImportBytes(CUndoTransaction* transaction, std::vector<uint8_t> bytes, const std::string& path);

    static constexpr int kRefusedLimits = -8;

private:
    struct TTieStart {
        CNoteChunk* note = nullptr;
        int32_t direction = 0;
        bool hidden = false;
    };
    struct TSlur {
        CStemChunk* start = nullptr;
        CStemChunk* end = nullptr;
        int32_t direction = 0;
        bool hidden = false;
    };
    struct TTrill {
        int32_t start = -1;
        int32_t end = -1;
        int32_t accidental = 0;
        int32_t id = -1;
        bool hidden = false;
    };
    struct TTuplet {
        int32_t nodes = 0;
        int32_t used = 0;
        int32_t actual = 0;
        int32_t normal = 0;
        int32_t placement = 0;
        bool hidden = false;
    };
    // The offsets of a walk over one staff, in file units.
    struct TSliceState {
        int32_t measureStart = 0;
        int32_t x = 0;
        int32_t y = 0;
    };

    bool CheckLimits();
    void Convert(CUndoTransaction* transaction);
    void ReadPartsAndTexts();
    void ReadFonts();
    int32_t Scale() const;
    // File units to score units, held within a range no sum of them overflows.
    int32_t Convert(int32_t value) const;
    // A sum of file-unit offsets, held to 2^28 either way.
    static int32_t Advance(int32_t a, int32_t b);
    CNiffRead::TRect ConvertRect(const CNiffRead::TRect& rect) const;
    int32_t MapX(int c, int32_t x) const;
    void StructurePass(int c);
    void PlaceStaffSpaces(int c, int32_t page, int32_t system, int32_t staff, CMeasure* measure);
    void ConversionPass(int c);
    // Brackets and braces of the line's staff groupings; false when the line lists none.
    bool ConvertGroups(int c, const std::vector<int32_t>& staves);
    bool SplitSystem(int c);
    void ConvertSignatures(int c);
    // The rhythm pass over staff c: notes and rests with what hangs on them, the grace notes alone
    // on the grace pass; graceSeen is set when a grace stem is met.
    void ConvertRhythm(int c, bool gracePass, bool* graceSeen);
    // The state of a rhythm pass over one staff.
    struct TRhythmWalk {
        int c = 0;
        bool gracePass = false;
        TSliceState state;
        CVerticalEventChunk* event = nullptr;
        int32_t eventOffset = 0;
        bool newSlice = false;
        // The current stem's data, taken when its first head comes.
        int stemVoice = -1, stemFlags = 0;
        bool stemUp = true, stemHidden = false;
        int32_t stemOffset = 0;
        bool firstNotePending = false;
        CNiffRead::TChunk lastBeam = nullptr;
        CNiffRead::TChunk lastTremolo = nullptr;
        CDurationChunk* lastRhythmic = nullptr;
        CNoteChunk* lastNote = nullptr;
        // A stem of the other pass, or one that could not be made: its heads and marks are passed over.
        bool skip = false;
        int previousKind = 0;
        // Marks met before their stem's first head.
        std::vector<CNiffRead::TChunk> waitingArticulations, waitingOrnaments, waitingSlurs, waitingLyrics;
        std::map<int32_t, TTuplet> tuplets;
        // Tuplets whose next node is the coming stem.
        std::vector<int32_t> pendingTuplets;
    };
    void ReadStem(TRhythmWalk& walk, CNiffRead::TChunk chunk, bool hidden, bool* graceSeen);
    void ReadNotehead(TRhythmWalk& walk, CNiffRead::TChunk chunk);
    // The stem's first head: its vertical event (a new one at a new time slice), the stem and the
    // note, then the tuplets and marks that waited for it.
    void BeginStem(TRhythmWalk& walk, int shape, int pitch);
    void StartPendingTuplets(TRhythmWalk& walk, CStemChunk* stem);
    void ApplyWaitingMarks(TRhythmWalk& walk, CStemChunk* stem);
    void ApplyWaitingLyrics(TRhythmWalk& walk);
    void ReadRest(TRhythmWalk& walk, CNiffRead::TChunk chunk, bool hidden);
    // A dot, accidental or parenthesis of the last head.
    void ReadHeadMark(TRhythmWalk& walk, int kind, CNiffRead::TChunk chunk);
    void ReadTuplet(TRhythmWalk& walk, CNiffRead::TChunk chunk, bool hidden);
    void ApplyOrWait(TRhythmWalk& walk, std::vector<CNiffRead::TChunk>& waiting, CNiffRead::TChunk chunk,
                     void (CNiffImport::*apply)(TRhythmWalk&, CNiffRead::TChunk));
    void ApplyArticulation(TRhythmWalk& walk, CNiffRead::TChunk chunk);
    int OrnamentAccidental(CNiffRead::TChunk chunk) const;
    void ApplyOrnament(TRhythmWalk& walk, CNiffRead::TChunk chunk);
    void AddTrill(TRhythmWalk& walk, CNiffRead::TChunk chunk, int accidental, bool invisible);
    void ApplySlur(TRhythmWalk& walk, CNiffRead::TChunk chunk);
    void ConvertMarks(int c);
    void CompleteTies();
    void CompleteSlurs();
    void CompleteTrills();
    void Slice(TSliceState& state, CNiffRead::TChunk chunk) const;
    // The string-table offset at the chunk's data offset, in the file's layout; -1 when unread.
    int32_t StringOffset(CNiffRead::TChunk chunk, int offset) const;
    // A text of the string table, cut to what a record of the score file holds of it.
    std::string ReadText(CNiffRead::TChunk chunk, int offset) const;
    // The text's start that takes at most `room` bytes in the score file (a byte of code page 1252
    // above 0x7F takes three); notes when it cuts.
    std::string FitText(const std::string& text, size_t room) const;
    static size_t StoredTextSize(const std::string& text);
    // What a record of the score file holds of its texts, with room for the record's other fields.
    static constexpr size_t kRecordTextRoom = 0xFFFF - 4096;
    void ApplyLyric(CNiffRead::TChunk chunk, CVerticalEventChunk* event);

    CScore* m_score;
    std::string m_path;
    std::unique_ptr<CNiffRead> m_reader;
    CPart* m_part = nullptr;
    std::unique_ptr<CNiffPartBuilder> m_builder;
    int32_t m_scale = 1;
    // The first system that could not be split at its barlines (-1: none); the conversion ends there.
    int m_failedSystem = -1;
    mutable bool m_textCut = false;
    // The form of the first chord quality read that has a short and a long form: -1 none, 0 short
    // ("m", "M"), 1 long ("min", "maj"). The score shows its chord names in that form.
    int m_longQualities = -1;
    // The staff groupings are taken from the first line that lists them.
    bool m_groupsRead = false;
    std::vector<TTieStart> m_ties;
    std::map<int32_t, TSlur> m_slurs;
    std::vector<TTrill> m_trills;
    std::map<int32_t, std::string> m_words;
    std::vector<int> m_fonts;
    // The instrument template made for each part description, by its part id.
    std::map<int, int> m_partTemplates;
};
