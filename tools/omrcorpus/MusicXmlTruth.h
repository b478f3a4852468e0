#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The truth of engraved MusicXML: what each measure of each staff holds, read from the file itself
// (not through the program's importer), and the pages of truth for a layout of its measures.
namespace omrcorpus {

// One printed note head or rest: staff of its part (0 the top), onset in ticks from the measure's
// start (a quarter 384), duration code (whole 2, half 3, ... 64th 8) and dots, MIDI key of a note.
struct TXmlEvent {
    int staff = 0;
    int onset = 0;
    int duration = 0, dots = 0;
    bool rest = false;
    // A whole-measure rest (duration a whole) whose file names the value that fills the measure
    // (a half in 2/4): an engraver draws that value or the whole rest. 0 when the file names none.
    int written = 0, writtenDots = 0;
    int key = 0;
    // The first and last staff of the note's chord: a chord whose notes the file puts on several
    // staves is drawn by an engraver on any of them.
    int chordFirst = 0, chordLast = 0;
    // A tie starting or ending at the note; the slurs (by number) starting and ending at it.
    bool tieStart = false, tieStop = false;
    std::vector<int> slurStarts, slurStops;
    // The syllables sung on it: verse (1 the first the part names), text, and whether a hyphen
    // follows (the syllable begins or continues a word).
    struct TSyllable {
        int verse = 1;
        std::string text;
        bool hyphen = false;
    };
    std::vector<TSyllable> lyrics;
};

// The words of a direction (tempo, expression, jump): staff and onset of the direction.
struct TXmlWords {
    int staff = 0, onset = 0;
    std::string text;
};

// A hairpin's start (kind 1 crescendo, 2 diminuendo) or its end (kind 0), by number.
struct TXmlWedge {
    int staff = 0, onset = 0, kind = 0, number = 1;
};

// A chord diagram: staff and onset of its chord symbol and its fingering, one word per string from
// the lowest (leftmost) string: "x" a string not played, "o" an open string, else the row of its dot
// counted from the diagram's first fret (1 the row below the top line).
struct TXmlDiagram {
    int staff = 0, onset = 0;
    std::string fingering;
};

// A mark: a dynamic (its word: "p", "sfz", ...), "arpeggio", "segno", "coda", "pedal-down" ("Ped."),
// "pedal-up" (its star) or "measure-repeat", with the staff and onset of its direction or note (a
// measure-repeat sign onset 0); a mark once per place (a chord's arpeggio, a doubled sign).
struct TXmlMark {
    int staff = 0, onset = 0;
    std::string kind;
};

// A note as it sounds, hidden ones too (cue notes do not sound): staff, onset in ticks from the
// measure's start, length in ticks (0 for a grace note), MIDI key (the written pitch moved by the
// part's transposition; an unpitched note plays its instrument's key, else the pitch it is drawn at,
// and is `unpitched` then: the file names no key for it). A microtone's key is its nearest, `alter`
// its alteration.
struct TXmlSound {
    // What a note's notations make of its sound: a trill (a trill mark, mordent, turn or shake), a
    // tremolo on it, the first or second note of a two-note tremolo, the start or end of a glissando
    // or slide, a rolled chord; a wavy line's start and stop.
    enum EPlay { kTrill = 1, kTremolo = 2, kPairStart = 4, kPairStop = 8, kGlideStart = 16, kGlideStop = 32,
                 kRolled = 64, kWavyStart = 128, kWavyStop = 256 };
    int staff = 0, onset = 0, ticks = 0, key = 0;
    bool tieStart = false, tieStop = false, grace = false, unpitched = false;
    int play = 0;  // EPlay bits
    double alter = 0;
};

struct TXmlMeasure {
    std::vector<TXmlEvent> events;
    std::vector<TXmlSound> sounds;
    std::vector<TXmlMark> marks;
    std::vector<TXmlDiagram> diagrams;
    std::vector<TXmlWedge> wedges;
    std::vector<TXmlWords> words;
    int length = 0;    // ticks its voices fill
    int expected = 0;  // ticks of its time signature (0 without one)
    std::set<int> tupletStaves;  // staves with a tuplet in this measure
    // Staff and number of each tuplet starting here with its number shown: the number the file
    // displays (tuplet-actual), else its actual notes.
    std::vector<std::pair<int, int>> tuplets;
    int endings = 0;  // the numbers of a volta ending starting here (bit 0 for 1; 255 none)
    bool endingStop = false;  // a volta ending ends here
    bool repeatForward = false;
    int repeatBackward = 0;  // times the repeated section plays (0: no repeat ends here)
    int onsets = 0;    // most distinct onsets of one staff
};

struct TXmlPart {
    int staves = 1;
    std::vector<TXmlMeasure> measures;
};

struct TXmlScore {
    std::vector<TXmlPart> parts;
    // The header's printed texts by page (from 1): the credits' words, or without credits the
    // work's and movement's titles and the composer and lyricist on page 1, as engravers print them.
    std::vector<std::pair<int, std::string>> credits;
    // Why the file is no ordinary notation (microtones, tablature, ...), first reason first.
    std::vector<std::string> unusual;

    int Staves() const;
    int Measures() const { return parts.empty() ? 0 : int(parts.front().measures.size()); }
};

// Reads a MusicXML file (partwise); false with the reason when it cannot be read.
bool ReadMusicXml(const std::string& path, TXmlScore& score, std::string& error);

// A note of the performance the file writes: MIDI key, onset from the start and length in ticks
// (a quarter 384; a grace note's length 0, its onset the written note it precedes).
// An ornamented note (a trill, tremolo, glissando or rolled chord) is played as notes of keys
// `low` to `high` starting from `from` to before `to`, its own key among them. A microtone has no
// MIDI key: it sounds as one less than two semitones away, `low` to `high`. An unpitched note
// whose file names no key may sound as any.
struct TXmlPlayed {
    int key = 0, onset = 0, ticks = 0;
    bool grace = false, unpitched = false, ornamented = false, microtone = false;
    int low = 0, high = 0, from = 0, to = 0;
};

// The notes of the score as played: repeats and volta endings of the first part unfolded (a
// repeat's section from its forward repeat, or the end of the last repeat, to its backward one, as
// often as the backward repeat says, 2 by default; an ending played on the passes it names), a tie
// chain one note, measures as long as the longest part fills them (an empty one its signature). A
// trill's notes lie within three semitones of its note and last to its wavy line's end, a two-note
// tremolo's between its notes' keys over both, a glissando's between its ends.
std::vector<TXmlPlayed> PlayedNotes(const TXmlScore& score);

// Whether a file of unusual notation (false for an ordinary one) can still be scored by its marks: every reason it is unusual
// leaves its five-line staves and its measures as they are (octave lines, tremolos between two
// notes, percussion, other note heads, microtones), and it holds a mark.
bool MarksReadable(const TXmlScore& score);

// The measures of each system on each page: pages[p][s] is the measure count of system s of page p.
using TLayout = std::vector<std::vector<int>>;

// Reads and writes a layout as lines "page P systems N N N".
bool ReadLayout(const std::string& path, TLayout& layout, std::string& error);
std::string LayoutText(const TLayout& layout);

// The truth of page p (from 0) of the layout, in the generated pages' truth format: a page line,
// each stave and system, every note and rest with stave (page-wide, top-down), measure (column of
// the page), onset, duration and dots (a note of a chord spread over staves then names its first
// and last stave after `chord`), and a `pitchonly` line for each stave and measure that
// holds a tuplet, a `tuplet` line for each tuplet whose number is shown and an `ending` line for
// each volta ending (measure and numbers), a `diagram` line for each chord diagram (stave, measure,
// fingering as TXmlDiagram spells it), a `dynamic` line for each dynamic (stave, measure, onset,
// kind its word), a `pedal` line for each sign "Ped." or its star (stave, measure, onset, kind down
// or up), an `arpeggio` line for each arpeggiated chord (stave, measure, onset), a `segno` or `coda`
// line for each of those signs (the measure it stands in) and a `measure-repeat` line for each
// measure showing that sign (stave, measure); then the ties, slurs and hairpins whose both ends lie on
// the page, each with the stave, measure and onset of its ends (a tie's key, a hairpin's kind 1
// crescendo or 2 diminuendo); last the texts: a `lyric` line for each syllable (stave, measure,
// onset, verse, hyphen 0 or 1, text), a `direction` line for each direction's words (stave,
// measure, text) and a `title` line for each header text of the page. A page of a file of unusual
// notation is marked `marks-only`. Empty when the layout does not hold the score's measures.
std::string PageTruth(const TXmlScore& score, const TLayout& layout, int page, const std::string& name);

// Where an engraver draws a file otherwise than the file says, the truth follows the drawing. The
// list (tools/omrcorpus/drawn-otherwise.txt) holds lines "ENGRAVER FILE PAGE LINE", LINE a truth line
// as drawn, '#' starting a comment; `drawn` receives the lines of the engraver and file by page
// (from 1). False with the reason when the list cannot be read or a line has too few words.
bool ReadDrawnOtherwise(const std::string& path, const std::string& engraver, const std::string& file,
                        std::map<int, std::vector<std::string>>& drawn, std::string& error);
// The page's truth with every line of a kind (its first word) the drawn lines name replaced by them;
// a drawn line "KIND none" leaves that kind out.
std::string DrawnTruth(const std::string& truth, const std::vector<std::string>& drawn);

// The layout LilyPond engraved, from the lines tools/omrcorpus/systems.ly writes into its log
// ("qv-system page P first M last N"): each system holds its measures M to N - 1, the last system
// the rest of the score's `measures` (the end of a short closing measure is not a measure's
// start). False with the reason when the log has no system or its systems do not add up.
bool LayoutOfSystemLines(const std::string& log, int measures, TLayout& layout, std::string& error);
// The layout MuseScore engraved, from its measure positions file (.mpos): measures of one page and
// one top share a system. False with the reason when it cannot be read.
bool LayoutOfMeasurePositions(const std::string& path, TLayout& layout, std::string& error);

}  // namespace omrcorpus
