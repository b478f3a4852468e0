#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

class CScore;
struct CGuitarChunkData;

// Note accuracy of a recognized page against the generator's truth.
namespace omreval {

// One note head: page-wide stave index, measure (column of the score), onset in ticks from the
// measure's start (a quarter 384), MIDI key, duration code and dots. x and y place a truth note on
// the page (unused for recognized notes).
struct TEvalNote {
    int stave = 0, measure = 0, onset = 0, key = 0, duration = 0, dots = 0;
    // The staves a truth note's chord spans, when the file puts it on several: an engraver draws
    // such a chord on one of them, so the note may be found on any.
    int chordFirst = -1, chordLast = -1;
    double x = 0, y = 0;
};

// One rest: page-wide stave index, measure, onset in ticks, duration code and dots; x and y place
// a truth rest on the page.
struct TEvalRest {
    int stave = 0, measure = 0, onset = 0, duration = 0, dots = 0;
    // A whole-measure rest's value that fills the measure, drawn instead of the whole rest (0: none).
    int written = 0, writtenDots = 0;
    double x = 0, y = 0;
};

// A tuplet: page-wide stave index, measure of its first note, its number.
struct TEvalTuplet {
    int stave = 0, measure = 0, number = 0;
};

// A volta ending starting at the left of a measure: its numbers (bit 0 for 1 ... bit 7 for 8; 255
// an ending without numbers).
struct TEvalEnding {
    int measure = 0, numbers = 0;
};

// A chord diagram: page-wide stave, measure, and its fingering, one word per string from the
// leftmost, comma-separated: "x" not played, "o" open, else the row of its dot from the diagram's
// top ("-" a string a recognized diagram marks nothing on).
struct TEvalDiagram {
    int stave = 0, measure = 0;
    std::string fingering;
};

// A mark: a dynamic (`word` its text: "p", "sfz", ...), a pedal mark (`word` "down" for "Ped.",
// "up" for its release star) or an arpeggio at the stave, measure and onset of its event, a segno or
// coda at its measure (stave and onset unused), a measure-repeat sign at its stave and measure
// (onset unused).
enum EMark { kDynamic = 0, kArpeggio = 1, kSegno = 2, kCoda = 3, kPedal = 4, kMeasureRepeat = 5, kMarkTypes = 6 };
struct TEvalMark {
    int type = kDynamic;
    int stave = 0, measure = 0, onset = 0;
    std::string word;
};

// A tie, slur or hairpin: page-wide stave, measure and onset of its start and of its end (a tie's
// notes, a slur's or hairpin's events), a tie's key, a hairpin's kind (1 crescendo, 2 diminuendo).
enum ESpanner { kTie = 0, kSlur = 1, kHairpin = 2, kSpannerTypes = 3 };
struct TEvalSpanner {
    int type = kTie, kind = 0;
    int stave = 0, measure = 0, onset = 0, key = 0;
    int endStave = 0, endMeasure = 0, endOnset = 0;
};

// A text of the page: a lyric syllable (stave, measure, onset of its note, verse from 1, hyphen
// after it), a direction's words or a header text (title, composer); a recognized free text is
// `kText`, whether it stands in the header or by a staff, and so are the words a recognized tempo
// mark, tempo change or crescendo word shows (its own text, or its kind's word).
enum ETextKind { kLyric = 0, kTitle = 1, kDirection = 2, kText = 3, kTextKinds = 3 };
struct TEvalText {
    int kind = kLyric;
    int stave = 0, measure = 0, onset = 0, verse = 1;
    bool hyphen = false;
    std::string text;
};

struct TEvalPage {
    std::vector<TEvalText> texts;
    std::vector<TEvalTuplet> tuplets;
    std::vector<TEvalEnding> endings;
    std::vector<TEvalDiagram> diagrams;
    std::vector<TEvalNote> notes;
    std::vector<TEvalRest> rests;
    std::vector<TEvalSpanner> spanners;
    std::vector<TEvalMark> marks;
    // The (stave, measure) places scored by pitch only: measures holding a tuplet, whose onsets
    // and durations the recognizer does not read yet.
    std::set<std::pair<int, int>> pitchOnly;
    int staves = 0;
    int measures = 0;  // over the page's systems
    // A page of notation the recognizer does not read (octave lines, tremolos between notes):
    // scored by its marks alone, so that the note figures keep their meaning.
    bool marksOnly = false;
};

// The truth file's first page; false (with the reason) when it cannot be read or its notes carry
// no onsets.
bool ReadTruth(const std::string& path, TEvalPage& page, std::string& error);
// The fingering of a chord record in the words of TEvalDiagram (barres left out).
std::string FingeringOf(const CGuitarChunkData& chord);
// The recognized notes and rests of a score of one page: the onset of a stem or rest is the
// duration of the stems and rests before it in its voice and measure. The staves of a system are
// those its first measures show, counted page-wide from the top.
TEvalPage NotesOfScore(const CScore& score);
// The score file; false with the reason when it cannot be loaded.
bool ReadScoreFile(const std::string& path, CScore& score, std::string& error);

// Ticks of a duration code with dots (whole note 2: 1536).
int Ticks(int duration, int dots);

struct TEvalCounts {
    int truth = 0, found = 0;
    int right = 0;   // key, onset and duration
    int pitch = 0;   // key and onset
    int rhythm = 0;  // onset and duration
    int stavesExpected = 0, stavesFound = 0;
    int measuresExpected = 0, measuresFound = 0;
    // Rests: a rest is right when its onset, duration and dots match (in a pitch-only measure,
    // when one was found there in its turn).
    int rests = 0, restsFound = 0, restsRight = 0;
    // The measures scored by pitch only and the truth's notes in them.
    int pitchOnlyMeasures = 0, pitchOnlyNotes = 0;
    // Tuplets: right when found on the stave and measure of one with its number, one to one.
    int tuplets = 0, tupletsFound = 0, tupletsRight = 0;
    // Endings: placed when found at the measure of one, right when its numbers match too.
    int endings = 0, endingsFound = 0, endingsPlaced = 0, endingsRight = 0;
    // Chord diagrams: placed when found at the stave and measure of one, right when its fingering
    // matches string for string too.
    int diagrams = 0, diagramsFound = 0, diagramsPlaced = 0, diagramsRight = 0;
    // Ties, slurs and hairpins by type: a tie is right when it joins the truth's notes, a slur when
    // it runs between the truth's events (a recognized slur's ends are the events with stems nearest
    // its anchors, as a slur binds stems), a hairpin of the truth's kind when its ends lie within a
    // quarter of the truth's in their measures.
    int spanners[kSpannerTypes] = {}, spannersFound[kSpannerTypes] = {}, spannersRight[kSpannerTypes] = {};
    // Marks by type, one to one:
    //   dynamic   placed at its stave and measure, right with its word and onset too
    //   arpeggio  placed at its stave and measure, right at its chord's onset too
    //   segno     placed and right at its measure (a sign stands over every stave)
    //   coda      as a segno
    //   pedal     as a dynamic, its word "down" or "up"
    //   measure-repeat placed and right at its stave and measure
    // A recognized mark's onset is that of the event nearest its place in the measure (an
    // arpeggio's, its chord's).
    int marks[kMarkTypes] = {}, marksFound[kMarkTypes] = {}, marksPlaced[kMarkTypes] = {}, marksRight[kMarkTypes] = {};

    void Add(const TEvalCounts& other);
    double Precision() const { return found > 0 ? double(right) / found : 0; }
    double Recall() const { return truth > 0 ? double(right) / truth : 0; }
    double F1() const {
        const double p = Precision(), r = Recall();
        return p + r > 0 ? 2 * p * r / (p + r) : 0;
    }
};

// What each truth note became: 0 right, 1 wrong (paired with a note of another key, onset or
// duration), 2 missed.
enum EVerdict { kRight = 0, kWrong = 1, kMissed = 2 };

// Aligns the notes of each stave and measure: their events (notes of one onset) in order, most
// keys in common, then the notes of paired events one to one (equal key and rhythm first, then
// equal key, then equal rhythm, then any). A note is right when key, onset and duration match;
// pitch counts equal keys, rhythm equal onsets and durations; in a pitch-only measure a note is
// right when its key matches. A truth note of a chord the file spreads over several staves, left
// unpaired, then pairs with an unpaired note of its key, measure and onset on another of them. The rests of each stave and measure pair one to one by onset,
// duration and dots. A marks-only truth page counts its marks alone. `verdicts` receives one verdict
// per truth note when given.
TEvalCounts Compare(const TEvalPage& truth, const TEvalPage& found, std::vector<int>* verdicts = nullptr);

// One line of figures: "name notes N found N P x R x F1 x pitch x rhythm x staves a/b measures a/b",
// then "rests N found N right x" and, when there are any, "pitch-only measures N notes N",
// "tuplets N found N right N", "endings N found N placed N right N", "diagrams N found N placed N
// right N", "ties N found N right x slurs ... hairpins ..." and "dynamics N found N placed N right
// N arpeggios ... segnos ... codas ... pedals ... measure-repeats ..." (each when the truth or the
// score holds any).
std::string FiguresLine(const std::string& name, const TEvalCounts& counts);

// Text figures of a page, by truth kind (lyrics, titles, directions): a truth word is right when
// an equal word was read, the words of each kind taken in turn from one pool of every word read
// on the page (one to one); the characters of a truth word count right by its length less its edit
// distance to a word left over (none when farther than its length), the closest pairs taken first.
// A lyric syllable is placed when the score holds it, same text, under its note (stave, measure,
// onset) in its verse; a syllable read places one syllable of the truth at most.
struct TTextCounts {
    int words[kTextKinds] = {}, wordsRight[kTextKinds] = {};
    int chars[kTextKinds] = {}, charsRight[kTextKinds] = {};
    int syllables = 0, placed = 0;
    int read = 0, extra = 0;  // words read, and those no truth word took

    void Add(const TTextCounts& other);
};

// The words read: texts of the score's recognized page, or a plain text's words (whitespace apart).
std::vector<std::string> WordsOf(const std::vector<TEvalText>& texts);
std::vector<std::string> WordsOfText(const std::string& text);
// Prints each lyric syllable of the truth that no syllable of the score matches (place, verse and
// text), and the syllables the score holds at that stave and measure.
void PrintUnplacedLyrics(const TEvalPage& truth, const TEvalPage& found);
TTextCounts CompareTexts(const TEvalPage& truth, const std::vector<std::string>& read,
                         const std::vector<TEvalText>* found = nullptr);
int EditDistance(const std::string& a, const std::string& b);
// "lyrics N placed x words x chars x titles N words x chars x directions N words x chars x read N extra N".
std::string TextFiguresLine(const TTextCounts& counts, bool placement);

}  // namespace omreval
