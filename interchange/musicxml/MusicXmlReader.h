#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "score/symbols/text/LyricSyllable.h"

class CBeamChunkData;
class CDurationChunk;
class CGuitarChordChunk;
class CMeasure;
class CNoteChunk;
class CPart;
class CQVXmlElement;
class CScore;
class CSlurChunkData;
class CStaff;
class CStemChunk;
class CSystem;
class CTrillChunkData;
class CTupletChunkData;
class CUndoTransaction;
class CVerticalEventChunk;
class IMidiInstrumentHost;
class IProgressJob;

// A score instrument of a MusicXML part with its MIDI settings.
struct TMusicXmlInstrument {
    std::string name;
    int32_t channel = 0;
    int32_t program = 0;
    int32_t volume = 100;
    int32_t pan = 64;
    // Whether the file names the channel (midi-channel).
    bool channelGiven = false;
};

// One staff of a MusicXML part.
struct TMusicXmlStaff {
    CStaff* staff = nullptr;
    // Nonzero once a note gave the voice slot its instrument.
    std::array<uint8_t, 4> voiceInstrumentSet{};
    // Lyric lines (0-based) whose extender runs on this staff.
    std::vector<int32_t> extenderLines;
    // The lyric line each voice's lyric number (both 0-based) takes: a number another voice of the
    // staff took first moves to the next line free.
    std::map<std::pair<int32_t, int32_t>, int32_t> lyricLines;
    // The height of the first lyric line over the top staff line, in tenths, as the file last gave it.
    std::optional<double> lyricHeight;
    // The transposition its voices play in, and whether a pitched note was read on it.
    int32_t transposition = 0;
    bool sounded = false;
    // Semitones beyond that transposition from the measure being read on: a transposition changed
    // after the staff's first notes.
    int32_t shift = 0;
};

// One score-part of the part list.
struct TMusicXmlPart {
    std::string id;
    std::map<std::string, int32_t> unpitchedKeys;
    std::map<std::string, TMusicXmlInstrument> instruments;
    // A part name the file gives but does not show; the staves draw their names, so it names the
    // part's instrument instead.
    std::string hiddenName;
    // The channel of the part's instruments whose file names none.
    int32_t channel = 0;
    // Index = MusicXML staff number - 1.
    std::vector<std::unique_ptr<TMusicXmlStaff>> staves;
};

// A part group of the part list: the parts it holds (indexes into the parts read) and how it is shown.
struct TMusicXmlGroup {
    int32_t firstPart = 0;
    int32_t lastPart = -1;
    int32_t order = 0;
    bool bracket = false;
    bool brace = false;
    bool barlines = false;
    // The group's shown name and abbreviation.
    std::string name;
    std::string abbreviation;
};

// What one note element carries besides pitch and duration.
struct TMusicXmlNote {
    struct TSlur {
        int32_t placement = 0;  // 1 above, 2 below
        int32_t type = 0;       // 1 start, 2 stop, 3 continue
        // A note may end one slur and start the next of the same number.
        bool stopsToo = false;
    };
    int32_t tupletPresent = 0;
    int32_t actualNotes = 1;
    int32_t normalNotes = 1;
    int32_t tupletNumber = 0;
    int32_t tupletStop = 0;
    int32_t string = 0;
    int32_t fret = 0;
    // 0 absent, 1 present, 2 present and placed below.
    int32_t accent = 0;
    int32_t strongAccent = 0;
    int32_t staccato = 0;
    int32_t tenuto = 0;
    // A fermata: -1 above (upright), 1 below (inverted), 0 none.
    int32_t fermata = 0;
    // An arpeggio through the head: 0 none, 1 rolled upwards, 2 rolled downwards.
    int32_t arpeggiate = 0;
    std::array<TSlur, 6> slurs{};
    std::vector<const CQVXmlElement*> dynamics;
    // Ties the notations draw (<tied>): one arriving, one leaving.
    bool tiedStop = false;
    bool tiedStart = false;
    // Ornaments: the strokes of a one-note tremolo; a two-note tremolo's start or stop (1, 2) and
    // its strokes.
    int32_t tremolo = 0;
    int32_t tremoloPair = 0;
    int32_t tremoloPairStrokes = 0;
    // The beam elements the note gives: on a quarter or longer, the strokes of its two-note tremolo
    // drawn as beams.
    int32_t beamElements = 0;
    // A trill sign with the accidental of its upper note, and the wavy lines started and stopped
    // (bit n - 1 for number n).
    bool trill = false;
    uint8_t trillAccidental = 0;
    uint32_t wavyStarts = 0;
    uint32_t wavyStops = 0;
    // Glissandos and slides started and stopped (bit n - 1 for number n).
    uint32_t glissStarts = 0;
    uint32_t glissStops = 0;
};

// The state of one MusicXML import: reads a "score-partwise" file into one new part of the score.
// Every change goes through the transaction, which records nothing; nothing is reported but the
// result. Positions in a measure follow from offsets in divisions (PlaceNote and its kin).
class CMusicXmlReader {
public:
    // The host, when given, is the document whose instrument list receives the parts' instruments;
    // without one the staves' voice records alone take them.
    CMusicXmlReader(CScore& score, IProgressJob* progress, IMidiInstrumentHost* host = nullptr);
    ~CMusicXmlReader();
    CMusicXmlReader(const CMusicXmlReader&) = delete;
    CMusicXmlReader& operator=(const CMusicXmlReader&) = delete;

    // False when the file is not well-formed XML or has no root (no score object is made then), or
    // its root is not "score-partwise" (an empty part is made).
    bool Import(CUndoTransaction& transaction, const std::string& path);
    // The same over a parsed tree's root; the transaction must be open.
    bool ImportTree(CUndoTransaction& transaction, const CQVXmlElement* root);

    // On (the default), a measure's notes are placed first and its accidentals and voice times
    // worked out once its content is in; off, after each note as it is placed (same result, the cost
    // growing with the square of the notes a measure holds).
    void SetMeasureBatching(bool on) { m_measureBatching = on; }

    CPart* GetPart() const { return m_part; }
    // What the import changed of the file so that the score can be saved, one line per kind of
    // change; empty when it read the file as it stands.
    const std::vector<std::string>& GetNotes() const { return m_notes; }

    // Bytes of imported text one record of the score file holds, as it stores them, besides its
    // other fields.
    static constexpr size_t kRecordTextRoom = 0xFFFF - 4096;
    // Bytes the score's title and its composer may each take of the score's record, which holds
    // its tables as well.
    static constexpr size_t kHeaderTextRoom = 1024;
    // The bytes a text of code page 1252 takes in the score file at most (UTF-8: up to three for a
    // character beyond ASCII).
    static size_t StoredTextSize(const std::string& text);

    // Measure positions of an offset in divisions under the current divisions and time signature.
    int32_t NotePosition(int64_t offset) const;
    int32_t GracePosition(int64_t offset, int32_t k) const { return Clamp(Scaled(offset) + k + 1); }
    int32_t DynamicsPosition(int64_t offset) const { return Clamp(Scaled(offset + 1) - 2); }
    int32_t WedgeEndPosition(int64_t offset) const { return Clamp(Scaled(offset + 1)); }
    int32_t ClefPosition(int64_t offset) const;
    int32_t GetDivisionUnit() const { return m_divisionUnit; }
    // Duration code and dots of a duration in divisions.
    void DurationToCode(int64_t duration, int32_t& code, int32_t& dots) const;
    static int32_t PercussionPosition(int32_t lines, int32_t step, int32_t octave);

    // Most staves a part of the score holds.
    static constexpr int32_t kMaxStaves = 100;

private:
    struct TSlurSlot {
        int32_t voice = 0;
        CMeasure* startMeasure = nullptr;
        int32_t startPosition = 0;
        int32_t placement = 0;
        // Whether the start's stem points down: without a placement, a slur of a voice whose stems
        // point down while another voice shares its staff goes below, on the side of its stems.
        bool stemDown = false;
        // A stop read before its start (in a voice written before the start's, after a backup):
        // where it ends, kept for a start later in that measure.
        CMeasure* earlyEndMeasure = nullptr;
        int32_t earlyEndPosition = 0;
    };
    // Makes a slur from the slot's start to the end in the measure; the slot's start is cleared.
    void CloseSlur(TSlurSlot& slot, CMeasure* measure, int32_t endPosition);
    struct TWedgeSlot {
        int32_t kind = 0;
        CMeasure* startMeasure = nullptr;
        int32_t startPosition = 0;
        bool below = false;
    };
    // The current stem of a measure (chord tones join it) and the column.
    struct TChordContext {
        CDurationChunk* stem = nullptr;
        int32_t column = 0;
    };
    struct TNoteValues;

    // The position within the range a score file holds; one outside it is noted.
    int32_t Clamp(int64_t position) const;
    // The text cut to what `room` bytes of the score file hold; a cut is noted.
    std::string FitText(const std::string& text, size_t room);
    // Makes the notes of what the import changed.
    void CollectNotes();
    int64_t Scaled(int64_t offset) const;
    void ComputeDivisionUnit();

    // Driver, part list, parts and measures (MusicXmlReader.cpp).
    void CreatePart();
    CSystem* GetColumn(int32_t index);
    TMusicXmlStaff* GetStaffRecord(int32_t part, int32_t index);
    TMusicXmlStaff* AddStaffRecord(TMusicXmlPart& record, int32_t index);
    void ApplyInstrument(CStaff* staff, int32_t slot, const TMusicXmlInstrument& entry);
    bool ReadScorePartwise(const CQVXmlElement* root);
    // The score's title and composer from the file's header (metadata first, then credits).
    void ReadHeader(const CQVXmlElement* root);
    // The scaling, the page size and margins and the systems' margins and distances the
    // defaults give.
    void ReadDefaults(const CQVXmlElement* root);
    // A length in tenths of the file's scaling, in score units, held to a page's reach.
    int32_t TenthsToUnits(double tenths) const;
    // A staff space in score units, held to what a staff can be drawn with.
    static int32_t StaffSpaceOf(double units);
    // The left and right margins of a system-layout on the column's line (false: none given).
    bool ReadSystemMargins(const CQVXmlElement* layout, CSystem* column);
    bool ReadPartList(const CQVXmlElement* element);
    // Each part for which the file names no channel gets one of its own (TMusicXmlPart::channel).
    void AssignPartChannels();
    // The part groups' brackets, braces and joined barlines on the staves they hold, once every
    // staff is made.
    void ApplyGroups();
    // A named group's name leads the names of the parts it holds, its abbreviation their abbreviations.
    void NameGroupMembers(const TMusicXmlGroup& group);
    bool ReadScorePart(const CQVXmlElement* element);
    void ReadScoreInstrument(const CQVXmlElement* element, TMusicXmlPart& record);
    void ReadMidiInstrument(const CQVXmlElement* element, TMusicXmlPart& record);
    int32_t FindPartIndex(const std::string& id) const;
    bool ReadPart(const CQVXmlElement* element);
    bool ReadMeasure(const CQVXmlElement* element, int32_t column, int32_t part);
    void ApplyStaffDetails(int32_t column, int32_t part);
    // The staff's first lyric line as the file places it, on the measure (nothing when not given).
    void ApplyLyricLine(const TMusicXmlStaff& staff, CMeasure* measure) const;
    // Beside another voice's notes or rests, a rest the file left in the middle of the staff moves
    // out of their way: up in the upper voice, down in the others.
    // True when a voice of the measure element has notes on more than one staff.
    static bool ChangesStaffInVoice(const CQVXmlElement* measure);
    void SeparateRests(CMeasure& measure);
    // Whether a voice slot other than the given one has a note or a rest shown in the measure.
    static bool SharesStaff(const CMeasure& measure, int32_t voice);
    // Once the columns are spaced: every beam the import made lies at the free ends of its outer
    // stems, clear of its members' heads, and its stems reach it.
    void FitBeams();
    // Stems the file gives no direction, on staves where one voice sounds in the measure: down
    // above the middle line, up on and below it; a beam's stems all by their mean.
    void TurnStemsByPitch();
    void Finish();

    // Attributes, barlines and breaks (MusicXmlAttributes.cpp).
    bool ReadAttributes(const CQVXmlElement* element, int32_t part, int32_t column, int64_t offset);
    bool ReadKey(const CQVXmlElement* element, int32_t part, int32_t column);
    bool ReadTime(const CQVXmlElement* element, int32_t part, int32_t column);
    void ReadStaves(const CQVXmlElement* element, int32_t part, int32_t column);
    bool ReadClef(const CQVXmlElement* element, int32_t part, int32_t column, int64_t offset);
    void ReadStaffDetails(const CQVXmlElement* element, int32_t part, int32_t column);
    void ReadTranspose(const CQVXmlElement* element, int32_t part);
    bool ReadBarline(const CQVXmlElement* element, int32_t column);
    bool ReadPrint(const CQVXmlElement* element, CSystem* column, int32_t part);
    // Gives each line the extra room above it that brings it to the distance its print asked.
    void ApplyLineDistances();

    // Notes, rests and chords with their notations (MusicXmlNotes.cpp).
    bool ReadNote(const CQVXmlElement* element, int32_t part, int32_t column, int64_t& offset,
                  TChordContext& chord);
    bool ReadForward(const CQVXmlElement* element, int32_t part, int32_t column, int64_t& offset);
    void ReadBeam(const CQVXmlElement* element, int32_t key, CStaff* staff, CBeamChunkData*& beam,
                  int32_t& hook);
    void ReadNotations(const CQVXmlElement* element, TMusicXmlNote& note);
    void ReadTimeModification(const CQVXmlElement* element, TMusicXmlNote& note);
    void ReadLyric(const CQVXmlElement* element, std::vector<CLyricSyllable>& syllables, TMusicXmlStaff& staff,
                   int32_t voice);
    CVerticalEventChunk* TakeEvent(CMeasure* measure, int32_t position);
    // Before a rest or stem goes into the slot of the event at the offset: hidden rests over the time
    // from the slot's last end in the measure to the offset, unless another voice of the event times
    // it; then the slot ends at end (when that is later).
    void FillVoiceGap(CVerticalEventChunk* target, int32_t slot, int64_t offset, int64_t end);
    void PlaceHead(TNoteValues& values, const TMusicXmlNote& note, int32_t part, int32_t slot,
                   CDurationChunk* stem);
    void ApplySlurs(const TMusicXmlNote& note, CDurationChunk* stem);
    // Tremolos and trills of a new stem; glissandos of a new head.
    void ApplyStemOrnaments(const TMusicXmlNote& note, CStemChunk* stem, int32_t staffVoice);
    void ApplyGlissandos(const TMusicXmlNote& note, CNoteChunk* head);
    // The event's arpeggio, made by the first head that carries it; each further one widens its
    // range to take the head in.
    void ApplyArpeggio(const TMusicXmlNote& note, CNoteChunk* head, CStemChunk* stem);
    // A note or rest longer than a breve, the longest value the score holds: read as a breve, the
    // rest of its time follows as tied breves (or rests) once its measure is read.
    struct TLongNote {
        CDurationChunk* chunk = nullptr;
        int64_t offset = 0;
        int64_t duration = 0;
        int64_t breve = 0;  // in divisions when it was read
    };
    void ContinueLongNotes();
    // A note whose time is modified without a tuplet mark joins the unmarked tuplet of its voice,
    // which closes once its notes fill the written length of its actual notes.
    void GroupUnmarkedTuplet(TMusicXmlNote& note, const TNoteValues& values, int32_t voice);
    void ApplyTuplet(const TMusicXmlNote& note, CVerticalEventChunk* event, int32_t voice);

    // Directions (MusicXmlDirections.cpp).
    bool ReadDirection(const CQVXmlElement* element, int32_t part, int32_t column, int64_t offset);
    void ReadWedge(const CQVXmlElement* element, CMeasure* measure, int32_t voice, int64_t offset, bool below);
    void ReadPedal(const CQVXmlElement* element, CMeasure* measure, int64_t offset);

public:
    // One dynamics mark per recognised child of a dynamics element; below puts it under the staff.
    void ReadDynamics(const CQVXmlElement* element, CMeasure* measure, int32_t position, bool below = false);

private:
    // Chord symbols (MusicXmlHarmony.cpp).
    bool ReadHarmony(const CQVXmlElement* element, int32_t part, int32_t column, int64_t offset);

    CScore& m_score;
    // How the first major or minor chord kind spells its quality: 1 long ("min"), 0 short ("m"),
    // -1 not yet seen; the document's chord names follow it.
    int m_longQualities = -1;
    CPart* m_part = nullptr;
    CUndoTransaction* m_transaction = nullptr;
    IProgressJob* m_progress;
    IMidiInstrumentHost* m_host;
    // The slurs made, each with its side; one the file placed nowhere whose first stem points
    // down takes its side once every voice is in.
    struct TCreatedSlur {
        CSlurChunkData* slur = nullptr;
        bool below = false;
        bool byStems = false;
    };
    std::vector<TCreatedSlur> m_createdSlurs;
    // Every tuplet of the part, whose ends follow its notes when the columns are spaced.
    std::vector<CTupletChunkData*> m_createdTuplets;
    // Stems whose direction the file gives (compared, never followed).
    std::set<const CDurationChunk*> m_directedStems;
    // The stems of each two-note tremolo, each mapped to its pair's first stem: an unbeamed pair
    // turns its stems together, as a beam's do.
    std::map<const CStemChunk*, const CStemChunk*> m_tremoloPairs;
    // Every trill of the part, whose ends follow its notes in the same way.
    std::vector<CTrillChunkData*> m_createdTrills;
    std::vector<CNoteChunk*> m_pendingTies;
    // Per staff and voice slot: the rest or stem placed before the last one, and the last one.
    std::map<std::pair<const CStaff*, int32_t>, std::pair<CDurationChunk*, CDurationChunk*>> m_voiceChunks;
    void NoteVoiceChunk(CDurationChunk* chunk);
    // Ornaments waiting for their ends: glissandos by number, two-note tremolos by staff and voice
    // (with their strokes), wavy lines of trills by number (the start and the stem's voice).
    // A glissando's start is kept with its measure and taken at the stop only while that measure
    // still holds the head, so a glissando may cross barlines without trusting a stale chunk.
    struct TGlissStart {
        CMeasure* measure = nullptr;
        CNoteChunk* head = nullptr;
    };
    std::array<TGlissStart, 6> m_glissStarts{};
    std::map<int32_t, std::pair<CStemChunk*, int32_t>> m_tremoloStarts;
    struct TWavySlot {
        CMeasure* measure = nullptr;
        int32_t position = 0;
        int32_t voice = 0;
        uint8_t accidental = 0;
    };
    std::array<TWavySlot, 6> m_wavySlots{};
    int32_t m_graceCounter = 0;
    std::array<TSlurSlot, 6> m_slurSlots{};
    std::array<TWedgeSlot, 6> m_wedgeSlots{};
    std::vector<std::unique_ptr<TMusicXmlPart>> m_parts;
    // The part groups of the part list, outer ones first.
    std::vector<TMusicXmlGroup> m_groups;
    bool m_firstStaffFree = false;
    int32_t m_divisions = 4;
    int32_t m_divisionUnit = 8;
    // The measure length in divisions behind the unit; used when a measure is longer than 32768
    // divisions and the unit would be 0.
    int64_t m_measureLength = 0;
    int32_t m_beats = 0;
    int32_t m_beatType = 0;
    // Whether the last key read was the part's (no staff number): staves made after it take it.
    bool m_keyForAllStaves = true;
    bool m_stavesShown = true;
    bool m_measureBatching = true;
    // Whether a part of the part list has a name to show.
    int32_t m_staffLines = 5;
    // The staff space the defaults' scaling gives (0: the measures keep their own), and per staff
    // index of the current part the space its staff size asks.
    int32_t m_scaledSpace = 0;
    std::map<int32_t, int32_t> m_staffSpaces;
    std::map<int32_t, CBeamChunkData*> m_openBeams;
    std::map<int32_t, CTupletChunkData*> m_openTuplets;
    // The numbers of marked tuplets are at least 0; those below name the unmarked tuplets of the
    // staves' voices, with what their notes have left to fill.
    struct TTupletRoom {
        int32_t actual = 1;
        int32_t normal = 1;
        int64_t left = 0;
    };
    std::map<int32_t, TTupletRoom> m_unmarkedTupletRoom;
    // The tuplets begun in the current measure, whose members follow the voices' arrangement.
    std::vector<CTupletChunkData*> m_measureTuplets;
    // Per measure of the current column: the alteration in force of every diatonic pitch (C0 = 0),
    // from its key signature and the heads placed so far.
    std::map<const CMeasure*, std::array<int32_t, 77>> m_alterations;
    // Per measure of the current column: where each voice slot's last rest or stem ends, in divisions.
    std::map<const CMeasure*, std::array<int64_t, 4>> m_voiceEnds;
    std::vector<TLongNote> m_longNotes;
    // Whether texts were cut and positions held to the file's range, for the notes.
    bool m_textCut = false;
    // The numbers (from 1) of the measures whose notes reach past their time signature, ascending.
    std::set<int32_t> m_overfullMeasures;
    // The distance in tenths a print asks above the line its column starts: from the page's top
    // margin to the line's first staff (firstOnPage) or from the line above.
    struct TLineDistance {
        bool firstOnPage = false;
        int32_t units = 0;
    };
    std::map<const CSystem*, TLineDistance> m_lineDistances;
    // The distances the defaults give the lines no print places (-1: none).
    int32_t m_defaultTopDistance = -1;
    int32_t m_defaultLineDistance = -1;
    // Score units in one tenth of the file's scaling (40 tenths = 6 mm without one).
    double m_unitsPerTenth = 54;
    // Per column, part and staff index in the part: the units a print asks between that staff's
    // top line and the bottom line of the staff above.
    std::map<std::tuple<const CSystem*, int32_t, int32_t>, int32_t> m_staffDistances;
    mutable bool m_positionHeld = false;
    // Notes held at the farthest place that found no voice free there.
    bool m_notesLeftOut = false;
    std::vector<std::string> m_notes;
};
