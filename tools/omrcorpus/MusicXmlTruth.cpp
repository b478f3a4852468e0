/*
 * Turns a partwise MusicXML score and an engraver's page layout into plain text lines that say
 * what each engraved page shows, and into the list of notes heard when the score is played.
 * ReadMusicXml feeds the file through expat into CReader, which fills a TXmlScore measure by
 * measure; its times are ticks, counted from the measure's start. A layout holds the measure count
 * of each system of each page and comes from ReadLayout, LayoutOfSystemLines or
 * LayoutOfMeasurePositions. PageTruth joins score and layout, so the layout's counts must add up
 * to the score's measures. PlayedNotes needs the score alone.
 */
#include "tools/omrcorpus/MusicXmlTruth.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace omrcorpus {
namespace {

// Ticks of a quarter note. A whole note is 1536, which halves evenly down to the 256th (6), and an
// eighth of a triplet is a whole 128.
constexpr int kQuarter = 384;
// Reasons a file is left out that keep its staves and measures as written: its marks can still be scored.
constexpr const char* kOctaveLines = "octave lines";
constexpr const char* kTremolos = "tremolos between two notes";
constexpr const char* kUnpitched = "unpitched notes (percussion)";
constexpr const char* kPercussionClef = "percussion clef";
constexpr const char* kOtherHeads = "note heads of other shapes";
constexpr const char* kMicrotones = "microtones";

// The length in ticks of a note value: code 2 is the whole note and each further code halves it,
// to 10 for the 256th. Each dot adds half of what was added before, so code 4 with one dot gives
// 384 + 192 = 576. Codes outside 2 to 10 give 0, which no real duration equals.
int TicksOf(int code, int dots) {
    if (code < 2 || code > 10) return 0;
    int ticks = 4 * kQuarter >> (code - 2);
    for (int d = 0, add = ticks / 2; d < dots; ++d, add /= 2) ticks += add;
    return ticks;
}

// The MIDI key of a pitch (C4 60).
int KeyOf(char stepName, double alter, int octave) {
    // Semitones above C. A and B stand at 9 and 11 because octave numbers change at C, so A4 is 12
    // * 5 + 9 = 69.
    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    const int step = stepName >= 'A' && stepName <= 'G' ? kSemitones[stepName - 'A'] : 0;
    // The alteration is rounded to a whole semitone, halves away from zero: a quarter tone up
    // (0.5) counts as 1. PlayedNotes undoes this rounding when it needs the exact pitch.
    return 12 * (octave + 1) + step + int(std::lround(alter));
}

// Names outside the table, and an empty one, give 0. EndNote takes 0 as "no type" and looks for a
// note value that fits the duration instead.
int CodeOfType(const std::string& type) {
    static const std::map<std::string, int> codes = {{"whole", 2}, {"half", 3},  {"quarter", 4}, {"eighth", 5},
                                                     {"16th", 6},  {"32nd", 7},  {"64th", 8},    {"128th", 9},
                                                     {"256th", 10}};
    const auto found = codes.find(type);
    return found != codes.end() ? found->second : 0;
}

// Reads the bytes unchanged (binary mode), so that expat sees the encoding and line ends as
// stored. When the file cannot be opened, text keeps what it held.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// The reader's state between expat's calls.
class CReader {
public:
    // Keeps a reference, so the score must outlive the reader.
    explicit CReader(TXmlScore& score) : m_score(score) {}

    // Handles an opening tag. The first branch that fits wins, so the order of the tests matters
    // where one name has several, as "tremolo" does. The element's own name is pushed at the very
    // end, so InElement and m_depth speak of its ancestors here, not of itself. Most branches just
    // note something down; the values in an element's text are picked up in End.
    void Start(const std::string& name, const char** attributes) {
        // Text is gathered from the last tag on. Clearing it here keeps the white space before a
        // child element out of that child's text.
        m_text.clear();
        // expat passes names and values in turn, closed by a null pointer, hence the steps of two.
        // An absent attribute reads as an empty string, just like one written empty.
        const auto attribute = [&](const char* key) -> std::string {
            for (int i = 0; attributes[i] != nullptr; i += 2)
                if (std::strcmp(attributes[i], key) == 0) return attributes[i + 1];
            return {};
        };
        // Depth 1 means directly below the root. What one part sets (divisions, meter, verses,
        // transposition, repeat signs) must not reach into the next, so it is reset here;
        // m_unpitchedKeys stays, because the instruments are declared ahead of the parts.
        if (name == "part" && m_depth == 1) {
            m_score.parts.emplace_back();
            m_part = &m_score.parts.back();
            m_divisions = 1;
            m_beats = 0;
            m_timeTicks = 4 * kQuarter;  // a file without a time signature is engraved in 4/4
            m_verses.clear();
            m_voiceVerses.clear();
            m_transpose = 0;
            m_repeatStaves.clear();
        } else if (name == "measure" && m_part != nullptr) {
            m_part->measures.emplace_back();
            // Positions start anew in each measure, so every onset stored is relative to its own
            // measure.
            m_position = m_previous = 0;
        } else if (name == "note") {
            // A fresh note: the elements up to its end tag fill it in, and EndNote then turns it
            // into sounds and events.
            m_note = TNote{};
            m_note.printed = attribute("print-object") != "no";
        } else if (name == "rest") {
            m_note.rest = true;
            m_note.measureRest = attribute("measure") == "yes";
        } else if (name == "grace") {
            m_note.grace = true;
        } else if (name == "cue") {
            m_note.cue = true;
        } else if (name == "chord") {
            m_note.chord = true;
        } else if (name == "time-modification") {
            m_note.tuplet = true;
        } else if (name == "tuplet" && attribute("type") == "start" && attribute("show-number") != "none") {
            // The 0 holds the place until a tuplet-number inside tuplet-actual overwrites it. If
            // none comes, EndNote falls back on the note's actual-notes. A start with show-number
            // "none" gets no entry, as no number is drawn.
            m_note.tupletShown.push_back(0);
        } else if (name == "ending" && attribute("type") == "start" && m_part == &m_score.parts.front() &&
                   !m_part->measures.empty()) {
            // One bit per pass, the lowest for the first: "1, 2" gives 1 | 2 = 3 and "3" gives 4.
            // The first part alone carries endings and repeats, since PlayedNotes reads the road
            // map from there.
            int numbers = 0;
            for (const char c : attribute("number"))
                if (c >= '1' && c <= '8') numbers |= 1 << (c - '1');
            // An ending without a digit from 1 to 8 gets all eight bits, which PlayedNotes takes
            // as "played on every pass".
            m_part->measures.back().endings = numbers != 0 ? numbers : 255;
        } else if (name == "ending" && (attribute("type") == "stop" || attribute("type") == "discontinue") &&
                   m_part == &m_score.parts.front() && !m_part->measures.empty()) {
            m_part->measures.back().endingStop = true;
        } else if (name == "repeat" && m_part == &m_score.parts.front() && !m_part->measures.empty()) {
            TXmlMeasure& measure = m_part->measures.back();
            if (attribute("direction") == "forward") {
                measure.repeatForward = true;
            } else if (attribute("direction") == "backward") {
                const int times = std::atoi(attribute("times").c_str());
                // The count is the total number of times the section sounds, not the number of
                // jumps. A missing attribute reads as 0 through atoi and so becomes the usual 2.
                measure.repeatBackward = times > 0 ? times : 2;
            }
        } else if (name == "transpose") {
            // Both parts of the sum are cleared, so that a transposition without an octave-change
            // does not inherit the one before it.
            m_chromatic = m_octaveChange = 0;
        } else if (name == "midi-instrument") {
            // Kept for the midi-unpitched element inside, which carries the key but not the
            // instrument it belongs to.
            m_midiInstrument = attribute("id");
        } else if (name == "instrument" && InElement("note")) {
            m_note.instrument = attribute("id");
        } else if (name == "lyric" && InElement("note")) {
            // Verses by number (or name), counted in the order the part first names them.
            std::string number = attribute("number");
            if (number.empty()) number = attribute("name");
            // The size is taken before the insertion, so the first verse named becomes 1, the next
            // 2. A number already known keeps its line.
            const auto [at, added] = m_verses.emplace(number, int(m_verses.size()) + 1);
            // The voices of a staff share its lyric lines, one syllable a line at a time: a voice
            // whose verse another voice of the staff sings already takes the next free line.
            const auto [line, first] = m_voiceVerses.try_emplace({m_note.staff, m_note.voice, number}, at->second);
            if (first) {
                const auto taken = [&](int verse) {
                    for (const auto& [key, other] : m_voiceVerses)
                        if (std::get<0>(key) == m_note.staff && std::get<1>(key) != m_note.voice && other == verse)
                            return true;
                    return false;
                };
                while (taken(line->second)) ++line->second;
            }
            // An empty syllable that the text and syllabic elements fill in. EndNote drops it if
            // no text arrives.
            m_note.lyrics.push_back({line->second, {}, false});
        } else if (name == "credit") {
            const std::string page = attribute("page");
            m_creditPage = page.empty() ? 1 : std::max(1, std::atoi(page.c_str()));
        } else if (name == "creator") {
            m_creator = attribute("type");
        } else if (name == "unpitched") {
            m_note.unpitched = true;
            Unusual(kUnpitched);
        } else if (name == "octave-shift") {
            Unusual(kOctaveLines);
        } else if (name == "multiple-rest") {
            Unusual("multi-measure rests");
        } else if (name == "senza-misura") {
            Unusual("no meter (senza misura)");
        } else if (name == "slash" && InElement("measure-style")) {
            Unusual("slash notation");
        } else if (name == "tremolo" && (attribute("type") == "start" || attribute("type") == "stop")) {
            // The two ends of a tremolo that alternates between two notes or chords; PlayedNotes
            // joins them. A tremolo on a single note takes the next branch and is not reported as
            // unusual.
            m_note.play |= attribute("type") == "start" ? TXmlSound::kPairStart : TXmlSound::kPairStop;
            Unusual(kTremolos);
        } else if (name == "tremolo" && InElement("note") && attribute("type") != "unmeasured") {
            m_note.play |= TXmlSound::kTremolo;
        } else if ((name == "trill-mark" || name == "mordent" || name == "inverted-mordent" || name == "shake" ||
                    name.find("turn") != std::string::npos) && InElement("ornaments")) {
            // The search for "turn" also takes in its compound names, such as delayed-turn and
            // inverted-turn. All of these count as one kind of ornament, because PlayedNotes needs
            // no more than the range of keys they may touch.
            m_note.play |= TXmlSound::kTrill;
        } else if (name == "wavy-line" && InElement("note")) {
            m_note.play |= attribute("type") == "start" ? TXmlSound::kWavyStart
                           : attribute("type") == "stop" ? TXmlSound::kWavyStop : 0;
        } else if ((name == "glissando" || name == "slide") && InElement("note")) {
            m_note.play |= attribute("type") == "start" ? TXmlSound::kGlideStart
                           : attribute("type") == "stop" ? TXmlSound::kGlideStop : 0;
        } else if (name == "time") {
            // The length is built up from zero by the beats and beat-type pairs that follow. A
            // signature without them leaves 0, which ReadMusicXml later reports as a missing time
            // signature.
            m_beats = m_timeTicks = 0;
        } else if ((name == "tie" || name == "tied") && InElement("note")) {
            // The sound's tie or the drawn one: files give either or both.
            (attribute("type") == "start" ? m_note.tieStart : m_note.tieStop) = true;
        } else if (name == "slur" && InElement("note")) {
            const std::string number = attribute("number");
            const int n = number.empty() ? 1 : std::atoi(number.c_str());
            if (attribute("type") == "start") m_note.slurStarts.push_back(n);
            else if (attribute("type") == "stop") m_note.slurStops.push_back(n);
        } else if (name == "harmony") {
            m_frame = TFrame{};
        } else if (name == "frame-note") {
            // String 0 is no valid string, so a frame note that never names one is passed over in
            // EndHarmony.
            m_frame.notes.emplace_back(0, 0);
        } else if (name == "direction") {
            // Words, marks and hairpins wait in these lists until the direction ends, because the
            // staff they belong to is named after them.
            m_wedges.clear();
            m_words.clear();
            m_marks.clear();
            m_directionStaff = 0;
        } else if ((name == "segno" || name == "coda") && InElement("direction-type")) {
            m_marks.push_back(name);
        } else if (name == "pedal" && InElement("direction-type")) {
            // The signs "Ped." and its star, drawn unless the file asks for a line alone (a line
            // draws no sign unless it says so).
            const std::string type = attribute("type"), sign = attribute("sign");
            // A sign attribute of "yes" settles it. With no sign attribute the signs are drawn
            // unless a line is asked for; with sign "no" nothing is stored.
            if (sign == "yes" || (sign.empty() && attribute("line") != "yes")) {
                // A change lifts and presses the pedal at one spot, so it yields both marks, the
                // release first.
                if (type == "stop" || type == "change") m_marks.push_back("pedal-up");
                if (type == "start" || type == "change") m_marks.push_back("pedal-down");
            }
        } else if (name == "measure-style") {
            m_styleStaff = attribute("number");
        } else if (name == "measure-repeat" && InElement("measure-style") && m_part != nullptr) {
            // The measures from its start to its stop show the sign, on the staff the style names
            // or on all.
            for (int staff = 0; staff < m_part->staves; ++staff)
                if (m_styleStaff.empty() || std::atoi(m_styleStaff.c_str()) == staff + 1) {
                    // The set is read when a measure ends and lasts from measure to measure. The
                    // measure holding the start therefore shows the sign, and the one holding the
                    // stop no longer does.
                    if (attribute("type") == "start") m_repeatStaves.insert(staff);
                    else if (attribute("type") == "stop") m_repeatStaves.erase(staff);
                }
        } else if (name == "arpeggiate" && InElement("note")) {
            m_note.arpeggio = true;
            // The drawn sign and the sound are kept apart: arpeggio becomes a mark on the page,
            // kRolled goes with the played note.
            m_note.play |= TXmlSound::kRolled;
        } else if (InElement("dynamics") && m_names.back() == "dynamics" && name != "other-dynamics") {
            // The dynamic is the element's name: <p/>, <sfz/> ...
            (InElement("note") ? m_note.dynamics : m_marks).push_back(name);
        } else if (name == "wedge") {
            // Kind 0 is the end of a hairpin, which SpannerLines pairs with the start of the same
            // number. A "continue" is not stored, since it neither opens nor closes one.
            const std::string type = attribute("type"), number = attribute("number");
            TXmlWedge wedge;
            wedge.kind = type == "crescendo" ? 1 : type == "diminuendo" ? 2 : 0;
            wedge.number = number.empty() ? 1 : std::atoi(number.c_str());
            if (type == "crescendo" || type == "diminuendo" || type == "stop") m_wedges.push_back(wedge);
        }
        // Last on purpose: the tests above must see the element's ancestors alone.
        m_names.push_back(name);
        ++m_depth;
    }

    // Handles a closing tag, when the element's text is complete. The name is popped first, so
    // InElement again means "inside", and an element such as harmony or note has to be tested by
    // its own name as well. Credits and MIDI keys come before the early return because they stand
    // ahead of the first part.
    void End(const std::string& name) {
        --m_depth;
        if (!m_names.empty()) m_names.pop_back();
        const std::string text = Trimmed(m_text);
        // Emptied at once, so that a parent closing next does not take over its child's text.
        m_text.clear();
        if (name == "credit-words" && !text.empty()) m_score.credits.emplace_back(m_creditPage, Spaced(text));
        // MusicXML counts these keys from 1 and MIDI from 0: 36 in the file is key 35.
        if (name == "midi-unpitched" && !m_midiInstrument.empty()) m_unpitchedKeys[m_midiInstrument] = std::atoi(text.c_str()) - 1;
        // Until the first part opens, titles and creators are all that is left to collect.
        // ReadMusicXml uses them when the file has no credits.
        if (m_part == nullptr) {
            if ((name == "work-title" || name == "movement-title") && !text.empty()) m_titles.push_back(Spaced(text));
            if (name == "creator" && (m_creator == "composer" || m_creator == "lyricist" || m_creator == "poet") &&
                !text.empty())
                m_titles.push_back(Spaced(text));
            return;
        }
        // Null until the part's first measure opens. The pointer is fetched anew at each tag, as
        // adding a measure may move the others.
        TXmlMeasure* measure = m_part->measures.empty() ? nullptr : &m_part->measures.back();
        if (name == "chromatic" && InElement("transpose")) {
            m_chromatic = std::atoi(text.c_str());
        } else if (name == "octave-change" && InElement("transpose")) {
            m_octaveChange = std::atoi(text.c_str());
        } else if (name == "transpose") {
            // Octaves count twelve semitones: chromatic -2 with octave-change -1 gives -14. The
            // sum is added to sounds but not to events, which keep the written pitch.
            m_transpose = m_chromatic + 12 * m_octaveChange;
        } else if (name == "divisions") {
            // The floor of 1 guards the divisions below, where an unreadable or zero text would
            // otherwise divide by 0.
            m_divisions = std::max(1.0, std::atof(text.c_str()));
        } else if (name == "staves" && InElement("attributes")) {
            m_part->staves = std::max(1, std::atoi(text.c_str()));
        } else if (name == "beats") {
            // Composite numerators ("3+2") add up.
            int sum = 0;
            // For "3+2" strtol reads 3 and stops at the plus, which is stepped over, then reads 2:
            // the sum is 5. Where no digits are found the pointer moves on by one character, so
            // the loop ends on any text.
            for (const char* p = text.c_str(); *p != 0;) {
                char* end = nullptr;
                sum += int(std::strtol(p, &end, 10));
                p = end != p && *end == '+' ? end + 1 : (end != p ? end : p + 1);
            }
            m_beats = sum;
        } else if (name == "beat-type") {
            // Several numerators and beat values in one signature (3/8 + 2/4) add up too.
            const int beatType = std::atoi(text.c_str());
            // 6/8 adds 6 * 1536 / 8 = 1152 ticks. With 3/8 + 2/4 the two pairs add 576 and 768 to
            // give 1344. The signature inside an interchangeable element is an alternative to the
            // main one and must not be added to it.
            if (beatType > 0 && !InElement("interchangeable")) m_timeTicks += m_beats * 4 * kQuarter / beatType;
            m_beats = 0;
        } else if (name == "sign" && InElement("clef")) {
            if (text == "TAB") Unusual("tablature");
            if (text == "percussion") Unusual(kPercussionClef);
        } else if (name == "staff-lines") {
            if (std::atoi(text.c_str()) != 5) Unusual("staves of other line counts");
        } else if (name == "notehead") {
            if (text != "normal") Unusual(kOtherHeads);
        } else if (name == "harmony" || InElement("harmony")) {
            // Reached for the children of a harmony and for the harmony itself. It stands before
            // the direction and note branches, so that the staff named inside a harmony goes to
            // its frame.
            EndHarmony(name, text, measure);
        } else if (name == "staff" && InElement("direction")) {
            m_directionStaff = std::max(1, std::atoi(text.c_str())) - 1;
        } else if (name == "words" && InElement("direction") && !text.empty()) {
            m_words.push_back(Spaced(text));
        } else if (name == "direction" && measure != nullptr) {
            // The position is that of the reading cursor, since a direction belongs to the moment
            // between the notes around it.
            for (std::string& words : m_words)
                measure->words.push_back({m_directionStaff, int(std::lround(m_position)), std::move(words)});
            m_words.clear();
            for (std::string& kind : m_marks) AddMark(*measure, {m_directionStaff, int(std::lround(m_position)), kind});
            m_marks.clear();
            for (TXmlWedge wedge : m_wedges) {
                wedge.staff = m_directionStaff;
                wedge.onset = int(std::lround(m_position));
                measure->wedges.push_back(wedge);
            }
            m_wedges.clear();
        } else if (InElement("lyric") && !m_note.lyrics.empty()) {
            // A lyric may hold several text elements sung on one note; they are joined by a space.
            // The hyphen says that the word goes on after this syllable, which "begin" and
            // "middle" mean.
            TXmlEvent::TSyllable& syllable = m_note.lyrics.back();
            if (name == "text") syllable.text += (syllable.text.empty() ? "" : " ") + text;
            else if (name == "syllabic") syllable.hyphen = text == "begin" || text == "middle";
        } else if (InElement("note")) {
            // The parts of a note. A duration is converted by the divisions in force at that
            // moment: 2 at 4 divisions a quarter is 2 * 384 / 4 = 192 ticks. Staves are counted
            // from 1 in the file and from 0 here.
            if (name == "step") m_note.step = text.empty() ? 'C' : text[0];
            else if (name == "alter") m_note.alter = std::atof(text.c_str());
            else if (name == "octave" && InElement("pitch")) m_note.octave = std::atoi(text.c_str());
            else if (name == "display-step" && InElement("unpitched")) m_note.displayStep = text.empty() ? 'C' : text[0];
            else if (name == "display-octave" && InElement("unpitched")) m_note.displayOctave = std::atoi(text.c_str());
            else if (name == "duration") m_note.ticks = std::atof(text.c_str()) * kQuarter / m_divisions;
            else if (name == "type") m_note.code = CodeOfType(text);
            else if (name == "dot") ++m_note.dots;
            else if (name == "actual-notes" && InElement("time-modification")) m_note.actual = std::atoi(text.c_str());
            else if (name == "tuplet-number" && InElement("tuplet-actual") && !m_note.tupletShown.empty())
                m_note.tupletShown.back() = std::atoi(text.c_str());
            else if (name == "voice") m_note.voice = text;
            else if (name == "staff") m_note.staff = std::max(1, std::atoi(text.c_str())) - 1;
        } else if (name == "duration" && (InElement("backup") || InElement("forward"))) {
            // The duration closes before the backup or forward around it, so the move is ready
            // when that element ends.
            m_move = std::atof(text.c_str()) * kQuarter / m_divisions;
        } else if (name == "backup") {
            // Goes back to write another voice, but not past the start of the measure.
            m_position = std::max(0.0, m_position - m_move);
        } else if (name == "forward") {
            m_position += m_move;
            // Time skipped forward counts as part of the measure's length, so a voice that ends in
            // a gap does not make the measure look short.
            if (measure) measure->length = std::max(measure->length, int(std::lround(m_position)));
        }
        // Stands outside the chain above, because a closing note is no longer inside itself and
        // none of the branches take it.
        if (name == "note" && measure != nullptr) EndNote(*measure);
        if (name == "measure" && measure != nullptr) {
            // A staff showing the sign prints none of the notes and rests the file writes for it.
            for (const int staff : m_repeatStaves) {
                AddMark(*measure, {staff, 0, "measure-repeat"});
                // Only the events go. The sounds read from the same notes stay, so PlayedNotes
                // still hears the repeated measure.
                auto& events = measure->events;
                events.erase(std::remove_if(events.begin(), events.end(), [staff](const TXmlEvent& e) { return e.staff == staff; }),
                             events.end());
            }
            // Taken at the end of the measure, so a time signature written in it already holds for
            // it.
            measure->expected = m_timeTicks;
            // The busiest staff decides: distinct onsets are counted per staff, and with four on
            // one staff and two on the other the measure gets 4. Notes of a chord share an onset
            // and count once. This has to follow the removal above.
            std::map<int, std::set<int>> onsets;
            for (const TXmlEvent& e : measure->events) onsets[e.staff].insert(e.onset);
            for (const auto& [staff, set] : onsets) measure->onsets = std::max(measure->onsets, int(set.size()));
        }
    }

    // Appends, because expat may hand over one run of text in several calls.
    void Text(const char* s, int length) { m_text.append(s, size_t(length)); }

private:
    // What has been read of the note at hand. The defaults stand for elements a note may leave
    // out: printed, first staff, no type, no duration.
    struct TNote {
        bool printed = true, rest = false, measureRest = false, grace = false, cue = false, chord = false;
        bool tuplet = false, tieStart = false, tieStop = false, arpeggio = false, unpitched = false;
        std::string instrument;  // the id of the instrument it plays
        int play = 0;  // TXmlSound::EPlay bits
        int actual = 0;
        // Per tuplet starting here, the number its bracket shows when the file names one (else 0:
        // the actual notes).
        std::vector<int> tupletShown;
        std::vector<std::string> dynamics;
        std::vector<int> slurStarts, slurStops;
        std::vector<TXmlEvent::TSyllable> lyrics;
        char step = 'C';
        double alter = 0;
        int octave = 4;
        char displayStep = 'C';  // where an unpitched note is drawn
        int displayOctave = 4;
        double ticks = 0;
        int code = 0, dots = 0, staff = 0;
        std::string voice;
    };

    // Runs of white space (line breaks of a multi-line text) as one space.
    static std::string Spaced(const std::string& s) {
        // Leading white space is dropped, while a trailing run would leave one space; the callers
        // pass text that is already trimmed.
        std::string out;
        for (const char c : s) {
            const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (!space) out += c;
            else if (!out.empty() && out.back() != ' ') out += ' ';
        }
        return out;
    }
    static std::string Trimmed(const std::string& s) {
        const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    }
    // True for any open ancestor, not just the direct parent.
    bool InElement(const char* name) const {
        return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
    }
    // Adds a mark unless the same kind already stands at that staff and onset. An arpeggio written
    // on each of a chord's three notes thus gives one mark, as it is drawn once.
    static void AddMark(TXmlMeasure& measure, const TXmlMark& mark) {
        for (const TXmlMark& m : measure.marks)
            if (m.staff == mark.staff && m.onset == mark.onset && m.kind == mark.kind) return;
        measure.marks.push_back(mark);
    }
    // Each reason is listed once, in the order first met, however often the score gives cause for
    // it.
    void Unusual(const std::string& why) {
        if (std::find(m_score.unusual.begin(), m_score.unusual.end(), why) == m_score.unusual.end())
            m_score.unusual.push_back(why);
    }

    // The frame of a chord symbol: strings, first fret, and its notes (string from 1 the highest,
    // fret 0 open); at the harmony's end a diagram of the measure.
    void EndHarmony(const std::string& name, const std::string& text, TXmlMeasure* measure) {
        // Runs for every element closed inside a harmony. The number is read before the name is
        // known, since text without one gives 0 and is then not used.
        const int value = std::atoi(text.c_str());
        if (name == "staff") m_frame.staff = std::max(1, value) - 1;
        else if (name == "frame-strings") m_frame.strings = value;
        else if (name == "first-fret") m_frame.first = std::max(1, value);
        else if (name == "string" && InElement("frame-note") && !m_frame.notes.empty()) m_frame.notes.back().first = value;
        else if (name == "fret" && InElement("frame-note") && !m_frame.notes.empty()) m_frame.notes.back().second = value;
        // The diagram is made when the harmony itself closes. A chord symbol without a frame still
        // has 0 strings and leaves here.
        if (name != "harmony" || measure == nullptr || m_frame.strings <= 0 || m_frame.strings > 16) return;
        // Strings the frame does not list are not played.
        std::vector<std::string> words(size_t(m_frame.strings), "x");
        for (const auto& [string, fret] : m_frame.notes) {
            if (string < 1 || string > m_frame.strings) continue;
            // Strings are numbered from the highest, but the words run from the lowest: of six
            // strings, string 6 goes to place 0. Frets are counted from the first one shown, so
            // fret 5 in a frame starting at 5 is 1.
            words[size_t(m_frame.strings - string)] = fret == 0 ? "o" : std::to_string(fret - m_frame.first + 1);
        }
        TXmlDiagram diagram{m_frame.staff, int(std::lround(m_position)), {}};
        // A common C chord comes out as "x,3,2,o,1,o".
        for (const std::string& word : words) diagram.fingering += (diagram.fingering.empty() ? "" : ",") + word;
        measure->diagrams.push_back(std::move(diagram));
    }

    // Turns the finished note into a sound, for PlayedNotes, and into an event, for the printed
    // page. The two differ: hidden notes and grace notes sound without an event, rests are events
    // without a sound, and cue notes give neither. The sound is made first, since it needs the
    // position before the note moves it on.
    void EndNote(TXmlMeasure& measure) {
        if (!m_note.rest && !m_note.cue) {
            TXmlSound sound;
            sound.staff = m_note.staff;
            // A chord's further notes start with its first, whose onset is m_previous, as the
            // position has already moved past it. Grace notes take no time and leave m_previous
            // alone, so even those in a chord use the position itself.
            sound.onset = int(std::lround(m_note.chord && !m_note.grace ? m_previous : m_position));
            sound.ticks = m_note.grace ? 0 : int(std::lround(m_note.ticks));
            // An unpitched note has no key of its own; the place where it is drawn serves until
            // the instrument's MIDI key, if the file gives one, replaces it below.
            sound.key = m_note.unpitched ? KeyOf(m_note.displayStep, 0, m_note.displayOctave)
                                         : KeyOf(m_note.step, m_note.alter, m_note.octave) + m_transpose;
            const auto found = m_unpitchedKeys.find(m_note.instrument);
            if (m_note.unpitched && found != m_unpitchedKeys.end()) sound.key = found->second;
            sound.alter = m_note.unpitched ? 0 : m_note.alter;
            sound.tieStart = m_note.tieStart;
            sound.tieStop = m_note.tieStop;
            sound.grace = m_note.grace;
            // Stays set only while the key is a guess from the drawn place, so a known MIDI key is
            // treated like any other.
            sound.unpitched = m_note.unpitched && found == m_unpitchedKeys.end();
            sound.play = m_note.play;
            // A new chord begins with each note not marked as a chord note and with each grace
            // note. The size test covers a chord note that opens a measure, where the index still
            // belongs to the measure before.
            if (!m_note.chord || m_note.grace || m_soundChordStart > measure.sounds.size()) m_soundChordStart = measure.sounds.size();
            measure.sounds.push_back(sound);
            // A tremolo or a roll written on one note of a chord plays the whole chord.
            constexpr int kChordWide = TXmlSound::kTremolo | TXmlSound::kPairStart | TXmlSound::kPairStop | TXmlSound::kRolled;
            // Run again after every note of the chord, so that the first notes receive what a
            // later one brings and the later ones what the first had.
            int chordWide = 0;
            for (size_t k = m_soundChordStart; k < measure.sounds.size(); ++k) chordWide |= measure.sounds[k].play & kChordWide;
            for (size_t k = m_soundChordStart; k < measure.sounds.size(); ++k) measure.sounds[k].play |= chordWide;
        }
        // Grace notes end here: they neither move the position nor become events.
        if (m_note.grace) return;
        const double onset = m_note.chord ? m_previous : m_position;
        if (!m_note.chord) {
            // The index the next event will get. It is set for hidden notes too, so that a printed
            // chord note after a hidden first one still finds its chord.
            m_chordStart = measure.events.size();
            // A quarter at 0 leaves m_previous at 0 and the position at 384; chord notes that
            // follow it use the former.
            m_previous = m_position;
            m_position += m_note.ticks;
            measure.length = std::max(measure.length, int(std::lround(m_position)));
        }
        if (m_note.staff >= m_part->staves) Unusual("notes on a staff the part does not have");
        // PageTruth writes a "pitchonly" line for each of these staves. They are gathered before
        // the test for hidden notes, so a hidden tuplet counts as well.
        if (m_note.tuplet) measure.tupletStaves.insert(m_note.staff);
        for (const int shown : m_note.tupletShown)
            measure.tuplets.push_back({m_note.staff, shown > 0 ? shown : m_note.actual});
        // Hidden and cue notes have moved the position and the length by now, which keeps what
        // follows them in place, but they leave nothing on the page.
        if (!m_note.printed || m_note.cue) return;
        const int at = int(std::lround(onset));
        if (m_note.arpeggio) AddMark(measure, {m_note.staff, at, "arpeggio"});
        for (const std::string& kind : m_note.dynamics) AddMark(measure, {m_note.staff, at, kind});
        TXmlEvent e;
        e.staff = m_note.staff;
        e.onset = int(std::lround(onset));
        e.rest = m_note.rest;
        e.duration = m_note.code;
        e.dots = m_note.dots;
        e.tieStart = m_note.tieStart;
        e.tieStop = m_note.tieStop;
        e.slurStarts = m_note.slurStarts;
        e.slurStops = m_note.slurStops;
        for (TXmlEvent::TSyllable& syllable : m_note.lyrics)
            if (!syllable.text.empty()) e.lyrics.push_back(std::move(syllable));
        const int ticks = int(std::lround(m_note.ticks));
        // A rest fills the measure if the file says so, or if it has no type and lasts exactly as
        // long as the time signature. Either way it is recorded as a whole rest, whatever the
        // meter.
        if (e.rest && (m_note.measureRest || (e.duration == 0 && ticks == m_timeTicks))) {
            // The file may also name the rest's true value. In 3/4 a measure rest typed as a
            // dotted half has 768 + 384 = 1152 ticks, equal to its duration, so code 3 with one
            // dot is kept beside the whole rest.
            if (e.duration > 2 && TicksOf(e.duration, e.dots) == ticks) {
                e.written = e.duration;
                e.writtenDots = e.dots;
            }
            e.duration = 2;  // the whole-measure rest
            e.dots = 0;
        } else if (e.duration == 0) {
            // No type: the value whose length the duration is.
            for (int code = 2; code <= 10 && e.duration == 0; ++code)
                for (int dots = 0; dots <= 2; ++dots)
                    if (TicksOf(code, dots) == ticks) {
                        // 576 ticks match the quarter with one dot. The break leaves just the loop
                        // over dots; the outer loop ends because the duration is now set.
                        e.duration = code;
                        e.dots = dots;
                        break;
                    }
            // No plain or dotted value fits, as for a triplet eighth of 128 ticks that comes
            // without a type.
            if (e.duration == 0) Unusual("durations without a note value");
        }
        if (!e.rest) {
            if (m_note.alter != std::floor(m_note.alter)) Unusual(kMicrotones);
            // The written key, without the transposition that the sound received: this is what a
            // reader of the page sees.
            e.key = KeyOf(m_note.step, m_note.alter, m_note.octave);
        }
        e.chordFirst = e.chordLast = e.staff;
        measure.events.push_back(e);
        // Rests belong to no chord. The size test keeps a chord start left over from a longer
        // measure from being used as an index here.
        if (e.rest || m_chordStart >= measure.events.size()) return;
        int first = e.staff, last = e.staff;
        // Finds the outermost staves of the chord so far and gives them to all its notes. With one
        // note on staff 0 and another on staff 1, each ends up with 0 and 1, and PageTruth then
        // names both staves.
        for (size_t k = m_chordStart; k < measure.events.size(); ++k) {
            first = std::min(first, measure.events[k].staff);
            last = std::max(last, measure.events[k].staff);
        }
        for (size_t k = m_chordStart; k < measure.events.size(); ++k) {
            measure.events[k].chordFirst = first;
            measure.events[k].chordLast = last;
        }
    }

    TXmlScore& m_score;
    // Points into m_score.parts, whose growth may move the parts; it is therefore set again right
    // after each one is added.
    TXmlPart* m_part = nullptr;
    // The open elements from the root inwards, without the one being handled.
    std::vector<std::string> m_names;
    std::string m_text;
    int m_depth = 0;
    // Kept as fractions and rounded when stored, so that errors do not add up: five quintuplet
    // sixteenths of 76.8 ticks make exactly a quarter, where five rounded ones would make 385.
    double m_divisions = 1, m_position = 0, m_previous = 0, m_move = 0;
    size_t m_chordStart = 0;  // the first event of the chord being read in its measure
    size_t m_soundChordStart = 0;  // the first sound of the chord being read in its measure
    int m_beats = 0, m_timeTicks = 0;  // the numerator read, the time signature's ticks
    TNote m_note;
    struct TFrame {
        int staff = 0, strings = 0, first = 1;
        std::vector<std::pair<int, int>> notes;  // string, fret
    } m_frame;  // of the harmony being read
    std::vector<TXmlWedge> m_wedges;  // of the direction being read
    std::vector<std::string> m_words;  // of the direction being read
    std::vector<std::string> m_marks;  // of the direction being read
    int m_directionStaff = 0;
    std::set<int> m_repeatStaves;  // the part's staves showing a measure-repeat sign
    std::string m_styleStaff;  // the staff number of the measure style being read (empty: all)
    std::map<std::string, int> m_verses;  // of the part being read
    std::map<std::tuple<int, std::string, std::string>, int> m_voiceVerses;  // staff, voice, number
    int m_creditPage = 1;
    std::string m_creator;  // type of the creator being read
    int m_chromatic = 0, m_octaveChange = 0;  // of the transposition being read
    int m_transpose = 0;  // semitones from the written to the sounding pitch in the part being read
    std::string m_midiInstrument;  // the id of the MIDI instrument being read
    std::map<std::string, int> m_unpitchedKeys;  // MIDI key of each instrument's unpitched notes

public:
    // The titles and creators, printed in the header when the file has no credits.
    std::vector<std::string> m_titles;
};

// The ties, slurs and hairpins of the page's measures first .. first + count - 1 whose both ends lie
// there, as truth lines; `staveOf` gives a measure's page-wide stave of a staff of the part.
std::string SpannerLines(const TXmlPart& part, int first, int count, const std::function<int(int, int)>& staveOf) {
    struct TEnd {
        int measure = 0, onset = 0, key = 0, staff = 0;
    };
    std::string lines;
    char line[256];
    const auto onPage = [&](int m) { return m >= first && m < first + count; };
    std::map<std::pair<int, int>, TEnd> ties;  // by staff and key
    std::map<int, TEnd> wedges;                // by number
    // Open slurs by number: a file may open one number on two staves at once; a stop takes its own
    // staff's start, else the latest.
    std::map<int, std::vector<TEnd>> slurs;
    std::map<int, int> wedgeKinds;
    // Walks the part from its first measure, not from the page's. A spanner opened on an earlier
    // page is thereby closed by its own end and cannot be taken for the start of one on this page.
    for (int m = 0; m < int(part.measures.size()); ++m) {
        const TXmlMeasure& measure = part.measures[size_t(m)];
        // Events and wedges in the order of their onsets; a wedge's end before a note's start.
        std::vector<std::pair<int, int>> order;  // onset, index (wedges negative)
        for (size_t i = 0; i < measure.events.size(); ++i) order.emplace_back(measure.events[i].onset, int(i));
        // Wedge i is stored as -1 - i, so that wedge 0 (-1) can be told from event 0; the same
        // formula turns it back.
        for (size_t i = 0; i < measure.wedges.size(); ++i) order.emplace_back(measure.wedges[i].onset, -1 - int(i));
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [onset, index] : order) {
            if (index < 0) {
                const TXmlWedge& w = measure.wedges[size_t(-1 - index)];
                if (w.kind != 0) {
                    // A new start replaces one left open under the same number, which then yields
                    // no line.
                    wedges[w.number] = {m, w.onset, 0, w.staff};
                    wedgeKinds[w.number] = w.kind;
                    continue;
                }
                const auto open = wedges.find(w.number);
                if (open == wedges.end()) continue;
                const TEnd start = open->second;
                wedges.erase(open);
                // Must come before staveOf, which PageTruth backs with a table of this page's
                // measures alone. The measures written are counted from the page's first.
                if (!onPage(start.measure) || !onPage(m)) continue;
                std::snprintf(line, sizeof line,
                              "hairpin stave %d kind %d measure %d onset %d endmeasure %d endonset %d\n",
                              staveOf(start.measure, start.staff), wedgeKinds[w.number], start.measure - first,
                              start.onset, m - first, w.onset);
                lines += line;
                continue;
            }
            const TXmlEvent& e = measure.events[size_t(index)];
            if (e.rest) continue;
            // A tie is drawn to the next note of its pitch on its staff, whether or not that note
            // says it ends there (a start left open, as engravers draw it).
            {
                // The note must come strictly later: another voice striking the same key on the
                // same staff at the same moment does not end the tie.
                const auto open = ties.find({e.staff, e.key});
                if (open != ties.end() &&
                    std::make_pair(open->second.measure, open->second.onset) < std::make_pair(m, e.onset)) {
                    const TEnd start = open->second;
                    ties.erase(open);
                    if (onPage(start.measure) && onPage(m)) {
                        std::snprintf(line, sizeof line,
                                      "tie stave %d measure %d onset %d key %d endstave %d endmeasure %d endonset %d\n",
                                      staveOf(start.measure, start.staff), start.measure - first, start.onset,
                                      start.key, staveOf(m, e.staff), m - first, e.onset);
                        lines += line;
                    }
                }
            }
            // After the closing above, so the middle note of a chain ends one tie and opens the
            // next under the same key.
            if (e.tieStart) ties[{e.staff, e.key}] = {m, e.onset, e.key, e.staff};
            // Stops are handled before starts, because a note may end one slur and begin another
            // of the same number.
            for (const int n : e.slurStops) {
                std::vector<TEnd>& open = slurs[n];
                if (open.empty()) continue;
                // Searched from the back, so that of several starts on this staff the latest is
                // taken.
                auto own = std::find_if(open.rbegin(), open.rend(), [&e](const TEnd& s) { return s.staff == e.staff; });
                if (own == open.rend()) own = open.rbegin();
                const TEnd start = *own;
                // The base of a reverse iterator lies one element further on; stepping once before
                // taking it gives the position of the very element found.
                open.erase(std::next(own).base());
                if (!onPage(start.measure) || !onPage(m)) continue;
                std::snprintf(line, sizeof line,
                              "slur stave %d measure %d onset %d endstave %d endmeasure %d endonset %d\n",
                              staveOf(start.measure, start.staff), start.measure - first, start.onset,
                              staveOf(m, e.staff), m - first, e.onset);
                lines += line;
            }
            for (const int n : e.slurStarts) slurs[n].push_back({m, e.onset, e.key, e.staff});
        }
    }
    return lines;
}

// The data pointer is the one Parse registers, so these three handlers may be used with a CReader
// and no other type.
void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<CReader*>(data)->Start(name, attributes);
}
void XMLCALL OnEnd(void* data, const XML_Char* name) { static_cast<CReader*>(data)->End(name); }
void XMLCALL OnText(void* data, const XML_Char* s, int length) { static_cast<CReader*>(data)->Text(s, length); }

// Parses the text with expat into the handlers' owner; false with expat's reason.
template <class THandler>
bool Parse(const std::string& text, THandler& handler, void (*start)(void*, const XML_Char*, const XML_Char**),
           void (*end)(void*, const XML_Char*), void (*chars)(void*, const XML_Char*, int), std::string& error) {
    // With no encoding given, expat goes by the document's own declaration. It passes names and
    // text on as UTF-8 whichever that is.
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        error = "no XML parser";
        return false;
    }
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(parser, start, end);
    if (chars != nullptr) XML_SetCharacterDataHandler(parser, chars);
    // The whole text goes in as one final piece, so an unfinished document is reported as an error
    // here. The reason and line must be fetched before the parser is freed.
    const bool ok = XML_Parse(parser, text.data(), int(text.size()), 1) != XML_STATUS_ERROR;
    if (!ok)
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    return ok;
}

}  // namespace

// The staves of one system: each part adds its own, and PageTruth numbers the staves of a page by
// multiples of this.
int TXmlScore::Staves() const {
    int staves = 0;
    for (const TXmlPart& part : parts) staves += part.staves;
    return staves;
}

// Unfolds repeats and endings into an order of measures, then walks the parts in that order,
// joining tied notes and widening ornamented ones to the keys and times they may cover. Repeats
// are read from the first part and hold for all. The result is sorted by onset, then key; a score
// without parts gives an empty list.
std::vector<TXmlPlayed> PlayedNotes(const TXmlScore& score) {
    std::vector<TXmlPlayed> played;
    if (score.parts.empty()) return played;
    const std::vector<TXmlMeasure>& marks = score.parts.front().measures;
    const size_t count = marks.size();
    std::vector<int> lengths(count, 0);
    for (const TXmlPart& part : score.parts)
        for (size_t m = 0; m < part.measures.size() && m < count; ++m)
            lengths[m] = std::max(lengths[m], part.measures[m].length);
    // A measure in which no part moves the position still takes time: that of its time signature,
    // or 1536 ticks when there is none.
    for (size_t m = 0; m < count; ++m)
        if (lengths[m] == 0) lengths[m] = marks[m].expected > 0 ? marks[m].expected : 4 * kQuarter;
    // Each backward repeat's section: from its forward repeat, else from the score's start or the
    // end of the last repeat outside an ending (a repeat inside an ending is nested in the repeat
    // the ending belongs to).
    constexpr size_t kNone = size_t(-1);
    std::vector<size_t> sectionOf(count, kNone);
    {
        // Open forward repeats are kept as a stack, so an inner repeat takes the nearest one. With
        // a forward repeat at measure 2 and a backward one at 5, the section of 5 starts at 2, and
        // a later backward repeat without a forward one starts at 6.
        std::vector<size_t> forwards;
        size_t sectionStart = 0;
        bool inEnding = false;
        for (size_t m = 0; m < count; ++m) {
            if (marks[m].endings != 0) inEnding = true;
            if (marks[m].repeatForward) forwards.push_back(m);
            if (marks[m].repeatBackward > 0) {
                if (!forwards.empty()) {
                    sectionOf[m] = forwards.back();
                    forwards.pop_back();
                } else {
                    sectionOf[m] = sectionStart;
                }
                // The next section starts after this repeat only when no outer forward repeat is
                // open and the ending, if there is one, closes here.
                if (forwards.empty() && (!inEnding || marks[m].endingStop)) sectionStart = m + 1;
            }
            if (marks[m].endingStop) inEnding = false;
        }
    }
    // Each ending is chosen by the passes of the repeat that ends the first ending of its group.
    std::vector<size_t> endingRepeat(count, kNone);
    for (size_t m = 0, last = kNone; m < count; ++m) {
        if (marks[m].endings == 0) continue;
        // Looks from the ending onwards for the first repeat that jumps back to before it. A last
        // ending usually has none and takes that of the ending before. With a first ending and its
        // repeat in measure 2 and a second ending in measure 3, both are chosen by the passes of
        // measure 2.
        size_t found = kNone;
        for (size_t k = m; k < count && found == kNone; ++k)
            if (sectionOf[k] != kNone && sectionOf[k] < m) found = k;
        endingRepeat[m] = last = found != kNone ? found : last;
    }
    // The measures in play order.
    std::vector<size_t> order;
    std::vector<int> passes(count, 0);  // by backward repeat: the jumps back made
    int ending = 0;  // the numbers of the ending being walked through (0 outside one)
    size_t endingStart = 0, chooser = kNone;
    // Walks the road map, jumping back at repeats. In the example of measures 0 to 3, with endings
    // in 2 and 3, the order is 0, 1, 2, 0, 1, 3. The limit of 64 times the score's length stops
    // nested repeats with large counts from growing without end.
    for (size_t m = 0; m < count && order.size() <= 64 * count;) {
        const TXmlMeasure& measure = marks[m];
        if (measure.endings != 0) {
            ending = measure.endings;
            endingStart = m;
            chooser = endingRepeat[m];
        }
        const int pass = chooser != kNone ? passes[chooser] + 1 : 1;
        // On pass 2 the second bit decides: an ending marked 1 is skipped and one marked 2 is
        // played. Passes beyond 8 have no bit, so numbered endings are skipped there.
        const bool skipped = ending != 0 && ending != 255 && (pass > 8 || (ending & (1 << (pass - 1))) == 0);
        if (!skipped) order.push_back(m);
        // Cleared after the test above, because the measure with the stop still belongs to its
        // ending.
        if (measure.endingStop) ending = 0;
        // With a count of 2 this jumps once: 0 + 1 < 2 holds the first time, 1 + 1 < 2 does not. A
        // skipped measure does not jump, or the first ending's repeat would be made again on the
        // second pass.
        if (sectionOf[m] != kNone && !skipped && passes[m] + 1 < measure.repeatBackward) {
            ++passes[m];
            // The repeats inside the section play their passes again.
            for (size_t k = sectionOf[m]; k < m; ++k) passes[k] = 0;
            // A jump to or before the ending's start leaves the ending. A repeat lying wholly
            // inside it keeps it, so its measures are judged by the same numbers again.
            if (sectionOf[m] <= endingStart) ending = 0;
            m = sectionOf[m];
            continue;
        }
        ++m;
    }
    // Per part and key the note a tie holds on, while it does.
    std::map<std::pair<size_t, int>, size_t> tied;
    // Per part the notes (a chord's) a two-note tremolo and a glissando start from, and the note a
    // wavy line starts from, while open.
    std::map<size_t, std::vector<size_t>> pairs, glides;
    std::map<size_t, size_t> wavy;
    // The start of the current measure in played time. The maps above hold indices into the played
    // list rather than pointers, as the list moves when it grows.
    int at = 0;
    for (const size_t m : order) {
        for (size_t p = 0; p < score.parts.size(); ++p) {
            const std::vector<TXmlMeasure>& measures = score.parts[p].measures;
            if (m >= measures.size()) continue;
            // A copy, since the score is const and the voices of a measure, written one after
            // another, have to be brought into time order. The stable sort keeps notes of one
            // onset as the file has them.
            std::vector<TXmlSound> sounds = measures[m].sounds;
            std::stable_sort(sounds.begin(), sounds.end(),
                             [](const TXmlSound& a, const TXmlSound& b) { return a.onset < b.onset; });
            for (const TXmlSound& sound : sounds) {
                const int onset = at + sound.onset;
                // A trill's wavy line runs on over the notes under it, trilled too, to the one it
                // ends at.
                if (const auto line = wavy.find(p); line != wavy.end() && !(sound.play & TXmlSound::kWavyStart)) {
                    TXmlPlayed& trill = played[line->second];
                    // The trill is stretched to the end of each note under the line and its range
                    // opened to three semitones around their keys. The note under the line is
                    // still recorded in its own right below.
                    trill.to = std::max(trill.to, onset + sound.ticks);
                    if (!sound.grace) {
                        trill.low = std::min(trill.low, sound.key - 3);
                        trill.high = std::max(trill.high, sound.key + 3);
                    }
                    if (sound.play & TXmlSound::kWavyStop) wavy.erase(line);
                }
                if (sound.grace) {
                    // Grace notes have no length of their own and stand at the onset of the note
                    // they lead to. They take no part in ties, tremolos or glissandos.
                    played.push_back({sound.key, onset, 0, true, sound.unpitched});
                    continue;
                }
                const std::pair<size_t, int> key{p, sound.key};
                const auto held = tied.find(key);
                // A tie holds its note on into the next of its key that starts where it ends.
                if (held != tied.end() && std::abs(played[held->second].onset + played[held->second].ticks - onset) <= 1) {
                    // Two tied quarters at 0 and 384 become one note of 384 + 384 - 0 = 768 ticks,
                    // and no second one is added. The tick of tolerance in the test absorbs the
                    // rounding of onsets and lengths.
                    played[held->second].ticks = onset + sound.ticks - played[held->second].onset;
                    // If this note is tied on in turn, the entry stays and the next one extends
                    // the same played note.
                    if (!sound.tieStart) tied.erase(held);
                    continue;
                }
                played.push_back({sound.key, onset, sound.ticks, false, sound.unpitched});
                TXmlPlayed& note = played.back();  // until the next push
                note.low = note.high = note.key;
                note.from = onset;
                note.to = onset + sound.ticks;
                if (sound.alter != std::floor(sound.alter)) {
                    // Takes the rounding of KeyOf back out. For C4 raised by 0.5 the key is 61 and
                    // the exact pitch 61 - 1 + 0.5 = 60.5; the range then runs from 59 to 62, the
                    // keys less than two semitones away.
                    const double exact = sound.key - std::lround(sound.alter) + sound.alter;
                    note.microtone = true;
                    note.low = int(std::floor(exact - 2)) + 1;
                    note.high = int(std::ceil(exact + 2)) - 1;
                }
                const int trilled = TXmlSound::kTrill | TXmlSound::kWavyStart;
                note.ornamented = (sound.play & (trilled | TXmlSound::kTremolo | TXmlSound::kRolled)) != 0;
                // Three semitones either way leave room for the neighbouring notes: a trill on 60
                // spans 57 to 63.
                if (sound.play & trilled) {
                    note.low -= 3;
                    note.high += 3;
                }
                // The second of a pair or a glissando's end: the first plays through to it.
                // A two-note tremolo's notes (both chords) or a glissando's first note play the
                // keys between its ends over the time from its first note to its second (through it
                // for a tremolo).
                const auto join = [&](std::map<size_t, std::vector<size_t>>& open, int startBit, int stopBit, bool pair) {
                    const size_t index = played.size() - 1;
                    std::vector<size_t>& group = open[p];
                    // The closing note joins the group and the range is taken over all of it. The
                    // group stays open, so the remaining notes of a closing chord widen it
                    // further; the next start at another onset clears it.
                    if ((sound.play & stopBit) && !group.empty()) {
                        group.push_back(index);
                        int low = 127, high = 0, from = played[group.front()].onset;
                        for (const size_t k : group) {
                            low = std::min(low, played[k].key);
                            high = std::max(high, played[k].key);
                        }
                        for (const size_t k : group) {
                            TXmlPlayed& n = played[k];
                            // In a glissando just the notes at its beginning are widened. The
                            // ending note is a plain note, and in a tremolo both sides are
                            // ornamented.
                            if (!pair && (n.onset != from || k == index)) continue;
                            n.ornamented = true;
                            n.low = std::min(n.low, low);
                            n.high = std::max(n.high, high);
                            n.from = std::min(n.from, from);
                            // A tremolo lasts through its second note. A glissando ends as that
                            // note begins, with one tick more so that its onset is included.
                            n.to = std::max(n.to, pair ? onset + sound.ticks : onset + 1);
                        }
                    }
                    if (sound.play & startBit) {
                        // A new chord starts anew.
                        if (!group.empty() && played[group.front()].onset != onset) group.clear();
                        group.push_back(index);
                    }
                };
                join(pairs, TXmlSound::kPairStart, TXmlSound::kPairStop, true);
                join(glides, TXmlSound::kGlideStart, TXmlSound::kGlideStop, false);
                // A line that starts and stops on the same note has nothing to run over and is not
                // left open.
                if ((sound.play & TXmlSound::kWavyStart) && !(sound.play & TXmlSound::kWavyStop)) wavy[p] = played.size() - 1;
                // A note that does not continue the held one takes its place if it is tied itself;
                // otherwise the old entry is dropped, so that it cannot catch a later note.
                if (sound.tieStart) tied[key] = played.size() - 1;
                else if (held != tied.end()) tied.erase(held);
            }
        }
        // All parts advance by the longest part's length, which keeps them together when one of
        // them is short in this measure.
        at += lengths[m];
    }
    // An ornament sounds as long as its tied note.
    for (TXmlPlayed& note : played)
        if (note.ornamented) note.to = std::max(note.to, note.onset + note.ticks);
    std::stable_sort(played.begin(), played.end(), [](const TXmlPlayed& a, const TXmlPlayed& b) {
        return a.onset != b.onset ? a.onset < b.onset : a.key < b.key;
    });
    return played;
}

// Reads a score, then judges whether it is regular. False means that it could not be read; a score
// with unusual features still gives true, with the reasons listed in score.unusual. The score is
// reset once the file has proved to be partwise, so a parse error can leave it partly filled.
bool ReadMusicXml(const std::string& path, TXmlScore& score, std::string& error) {
    std::string text;
    if (!ReadFile(path, text)) {
        error = "cannot open " + path;
        return false;
    }
    // Scores ordered by time rather than by part have another root element, for which CReader
    // would find no measures in the places it expects.
    if (text.find("<score-partwise") == std::string::npos) {
        error = path + ": not a partwise MusicXML score";
        return false;
    }
    score = TXmlScore{};
    CReader reader(score);
    if (!Parse(text, reader, OnStart, OnEnd, OnText, error)) {
        error = path + ": " + error;
        return false;
    }
    // Titles and creators stand in for missing credits and are placed on page 1, where PageTruth
    // writes them.
    if (score.credits.empty())
        for (const std::string& title : reader.m_titles) score.credits.emplace_back(1, title);
    if (score.parts.empty() || score.Measures() == 0) {
        error = path + ": no measures";
        return false;
    }
    for (const TXmlPart& part : score.parts)
        if (part.measures.size() != score.parts.front().measures.size()) {
            score.unusual.push_back("parts of different measure counts");
            break;
        }
    const std::vector<TXmlMeasure>& measures = score.parts.front().measures;
    bool untimed = false, irregular = false;
    for (const TXmlPart& part : score.parts)
        for (size_t m = 0; m < part.measures.size(); ++m) {
            const TXmlMeasure& measure = part.measures[m];
            // No time signature means an expected length of 0, as a senza misura or an empty time
            // element leaves it.
            untimed = untimed || measure.expected == 0;
            // A pickup opens and a short measure may close the piece; inside it every measure is full.
            const bool inner = m > 0 && m + 1 < measures.size();
            // Inner measures must match their time signature exactly. The first and last may be
            // shorter but not longer: a pickup of 384 ticks in 4/4 passes.
            irregular = irregular || (inner && measure.expected > 0 && measure.length != measure.expected) ||
                        measure.length > measure.expected;
        }
    // An untimed measure with any notes is also longer than its expected 0, so the first reason is
    // given in place of the second, not along with it.
    if (untimed) score.unusual.push_back("no time signature");
    else if (irregular) score.unusual.push_back("measures shorter or longer than their time signature");
    return true;
}

// Reads exceptions of the form ENGRAVER FILE PAGE LINE and keeps those of one engraver and file,
// by page counted from 1. The line "X a.xml 2 tie none", asked for X and a.xml, puts "tie none"
// under page 2; DrawnTruth then applies it.
bool ReadDrawnOtherwise(const std::string& path, const std::string& engraver, const std::string& file,
                        std::map<int, std::vector<std::string>>& drawn, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    drawn.clear();
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Cuts off a comment. Without a # the find gives npos, and substr then keeps the whole
        // line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string who, name, rest;
        int page = 0;
        if (!(words >> who)) continue;
        // A malformed line fails the whole read even if it is meant for another engraver, so a
        // typing error does not go unnoticed.
        if (!(words >> name >> page) || page < 1 || !std::getline(words >> std::ws, rest) || rest.empty()) {
            error = path + ":" + std::to_string(number) + ": not ENGRAVER FILE PAGE LINE";
            return false;
        }
        // Drops trailing blanks and a carriage return. The rest begins with a visible character,
        // so the search finds one.
        if (who == engraver && name == file) drawn[page].push_back(rest.substr(0, rest.find_last_not_of(" \t\r") + 1));
    }
    return true;
}

// Replaces every truth line of the kinds named in drawn, a kind being a line's first word. For the
// truth lines "tie A", "note B", "tie C" and the drawn line "tie D" the result is "tie D", "note
// B".
std::string DrawnTruth(const std::string& truth, const std::vector<std::string>& drawn) {
    std::set<std::string> kinds;
    // The drawn lines stand where the first line they replace stood; "KIND none" draws none of them.
    std::string lines;
    for (const std::string& line : drawn) {
        kinds.insert(line.substr(0, line.find(' ')));
        // A line "KIND none" still enters its kind in the set above, so the kind's lines are
        // removed with nothing put in their place.
        if (line.size() < 5 || line.compare(line.size() - 5, 5, " none") != 0) lines += line + "\n";
    }
    std::string out;
    bool placed = false;
    // Copies line by line. A last line without a line break is taken as well and gets one.
    for (size_t at = 0; at < truth.size();) {
        size_t end = truth.find('\n', at);
        if (end == std::string::npos) end = truth.size();
        const std::string line = truth.substr(at, end - at);
        at = end + 1;
        if (!kinds.count(line.substr(0, line.find(' ')))) {
            out += line + "\n";
            continue;
        }
        if (!placed) out += lines;
        placed = true;
    }
    // When the truth had no line of these kinds there is no place to take over, and the drawn
    // lines go to the end.
    return placed ? out : out + lines;
}

// Reads the lines that LayoutText writes: "page 1 systems 4 5" is a page with systems of 4 and 5
// measures. Other lines are skipped. Pages are taken in the order of their lines; the number after
// "page" must be there but does not place them.
bool ReadLayout(const std::string& path, TLayout& layout, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    layout.clear();
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string page, systems;
        int number = 0;
        if (!(words >> page >> number >> systems) || page != "page" || systems != "systems") continue;
        layout.emplace_back();
        for (int count = 0; words >> count;) layout.back().push_back(count);
    }
    if (layout.empty()) {
        error = path + ": no page";
        return false;
    }
    return true;
}

// The layout of two pages {4, 5} and {6} becomes "page 1 systems 4 5" and "page 2 systems 6",
// which ReadLayout turns back into the same.
std::string LayoutText(const TLayout& layout) {
    std::string text;
    for (size_t p = 0; p < layout.size(); ++p) {
        text += "page " + std::to_string(p + 1) + " systems";
        for (int count : layout[p]) text += " " + std::to_string(count);
        text += "\n";
    }
    return text;
}

// Says whether a score with unusual features can still serve for its marks: every reason must be
// one that leaves staves and measures as written, and at least one mark must exist. A score
// without any reason also gives false, so false alone does not mean that it is hard to read.
bool MarksReadable(const TXmlScore& score) {
    // Reasons are compared by their text, so CReader has to report them through the same
    // constants.
    static const std::set<std::string> kHarmless = {kOctaveLines, kTremolos, kUnpitched,
                                                    kPercussionClef, kOtherHeads, kMicrotones};
    if (score.unusual.empty()) return false;
    for (const std::string& reason : score.unusual)
        if (kHarmless.count(reason) == 0) return false;
    for (const TXmlPart& part : score.parts)
        for (const TXmlMeasure& measure : part.measures)
            if (!measure.marks.empty()) return true;
    return false;
}

// Builds the truth text of one page, counted from 0: first the page, its staves and systems, then
// events and spanners, then lyrics, directions and titles. Staves run on through the systems of
// the page and measures count from its first one. An empty result means that the page does not
// exist or the layout does not hold exactly the score's measures.
std::string PageTruth(const TXmlScore& score, const TLayout& layout, int page, const std::string& name) {
    // For a layout of {4, 5} and {6}, page 1 starts at measure 9 and the total is 15.
    int total = 0, first = 0;
    for (size_t p = 0; p < layout.size(); ++p)
        for (int count : layout[p]) {
            total += count;
            if (int(p) < page) first += count;
        }
    if (total != score.Measures() || page < 0 || page >= int(layout.size())) return {};
    const int staves = score.Staves();
    const std::vector<int>& systems = layout[size_t(page)];
    char line[256];
    std::snprintf(line, sizeof line, "page %s dpi 300 staves %d number %d of %zu systems %zu\n", name.c_str(),
                  staves * int(systems.size()), page + 1, layout.size(), systems.size());
    std::string text = line;
    // Tells whoever reads the truth that such a score is good for its marks and not for its notes.
    if (!score.unusual.empty()) text += "marks-only\n";
    // With 3 staves a system, staff 2 of system 1 is stave 1 * 3 + 2 = 5. The same formula is used
    // for every stave number below.
    for (size_t k = 0; k < systems.size(); ++k)
        for (int s = 0; s < staves; ++s) text += "stave " + std::to_string(int(k) * staves + s) + " system " + std::to_string(k) + "\n";
    std::string events;
    for (size_t k = 0, start = size_t(first); k < systems.size(); start += size_t(systems[k]), ++k) {
        std::snprintf(line, sizeof line, "system %zu first %d staves %d measures %d\n", k, int(k) * staves, staves,
                      systems[k]);
        text += line;
        // The staves of the parts already passed, which turns a part's own staff number into one
        // of the system.
        int offset = 0;
        for (const TXmlPart& part : score.parts) {
            for (size_t m = start; m < start + size_t(systems[k]); ++m) {
                const TXmlMeasure& measure = part.measures[m];
                const int column = int(m) - first;
                for (const TXmlEvent& e : measure.events) {
                    const int stave = int(k) * staves + offset + e.staff;
                    if (e.rest && e.written != 0)
                        std::snprintf(line, sizeof line,
                                      "rest stave %d measure %d duration %d dots %d onset %d written %d %d\n", stave,
                                      column, e.duration, e.dots, e.onset, e.written, e.writtenDots);
                    else if (e.rest)
                        std::snprintf(line, sizeof line, "rest stave %d measure %d duration %d dots %d onset %d\n", stave,
                                      column, e.duration, e.dots, e.onset);
                    else if (e.chordFirst == e.chordLast)
                        std::snprintf(line, sizeof line, "note stave %d measure %d key %d duration %d dots %d onset %d\n",
                                      stave, column, e.key, e.duration, e.dots, e.onset);
                    else
                        std::snprintf(line, sizeof line,
                                      "note stave %d measure %d key %d duration %d dots %d onset %d chord %d %d\n", stave,
                                      column, e.key, e.duration, e.dots, e.onset, stave - e.staff + e.chordFirst,
                                      stave - e.staff + e.chordLast);
                    events += line;
                }
                // Names the staves with tuplets in this measure.
                for (int staff : measure.tupletStaves)
                    events += "pitchonly stave " + std::to_string(int(k) * staves + offset + staff) + " measure " +
                              std::to_string(column) + "\n";
                for (const auto& [staff, number] : measure.tuplets)
                    events += "tuplet stave " + std::to_string(int(k) * staves + offset + staff) + " measure " +
                              std::to_string(column) + " number " + std::to_string(number) + "\n";
                // Just the first part carries endings, so each is written once and not per part.
                if (measure.endings != 0)
                    events += "ending measure " + std::to_string(column) + " numbers " + std::to_string(measure.endings) + "\n";
                for (const TXmlDiagram& diagram : measure.diagrams)
                    events += "diagram stave " + std::to_string(int(k) * staves + offset + diagram.staff) + " measure " +
                              std::to_string(column) + " fingering " + diagram.fingering + "\n";
                for (const TXmlMark& mark : measure.marks) {
                    const std::string place = " stave " + std::to_string(int(k) * staves + offset + mark.staff) +
                                              " measure " + std::to_string(column) + " onset " + std::to_string(mark.onset);
                    if (mark.kind == "arpeggio" || mark.kind == "segno" || mark.kind == "coda" ||
                        mark.kind == "measure-repeat")
                        events += mark.kind + place + "\n";
                    else if (mark.kind == "pedal-down" || mark.kind == "pedal-up")
                        events += "pedal" + place + " kind " + mark.kind.substr(6) + "\n";
                    else
                        events += "dynamic" + place + " kind " + mark.kind + "\n";
                }
            }
            offset += part.staves;
        }
    }
    // A measure's system on the page, for the staves of the spanners' ends.
    std::vector<int> systemOf;
    // For systems of 4 and 5 measures this holds four zeros and five ones, indexed by the
    // measure's place on the page.
    for (size_t k = 0; k < systems.size(); ++k) systemOf.insert(systemOf.end(), size_t(systems[k]), int(k));
    int offset = 0;
    for (const TXmlPart& part : score.parts) {
        // Valid for measures on this page alone; SpannerLines tests both ends before it asks.
        const auto staveOf = [&](int m, int staff) { return systemOf[size_t(m - first)] * staves + offset + staff; };
        events += SpannerLines(part, first, int(systemOf.size()), staveOf);
        offset += part.staves;
    }
    // The texts: syllables and directions of the page's measures, the header's texts.
    std::string texts;
    // A second walk over the same systems, as the texts are to follow all events and spanners.
    for (size_t k = 0, start = size_t(first); k < systems.size(); start += size_t(systems[k]), ++k) {
        int partOffset = 0;
        for (const TXmlPart& part : score.parts) {
            for (size_t m = start; m < start + size_t(systems[k]); ++m) {
                const TXmlMeasure& measure = part.measures[m];
                const int column = int(m) - first;
                const int base = int(k) * staves + partOffset;
                for (const TXmlEvent& e : measure.events)
                    for (const TXmlEvent::TSyllable& syllable : e.lyrics)
                        texts += "lyric stave " + std::to_string(base + e.staff) + " measure " + std::to_string(column) +
                                 " onset " + std::to_string(e.onset) + " verse " + std::to_string(syllable.verse) +
                                 " hyphen " + (syllable.hyphen ? "1" : "0") + " text " + syllable.text + "\n";
                for (const TXmlWords& words : measure.words)
                    texts += "direction stave " + std::to_string(base + words.staff) + " measure " +
                             std::to_string(column) + " text " + words.text + "\n";
            }
            partOffset += part.staves;
        }
    }
    // Credits count their pages from 1, the page argument from 0.
    for (const auto& [creditPage, words] : score.credits)
        if (creditPage == page + 1) texts += "title text " + words + "\n";
    return text + events + texts;
}

// Builds a layout from the "qv-system" lines in an engraver's log, which may have other text
// before and around them. The score's measure count is needed because the last system is worked
// out from it.
bool LayoutOfSystemLines(const std::string& log, int measures, TLayout& layout, std::string& error) {
    layout.clear();
    std::istringstream lines(log);
    int page = -1, counted = 0, previousPage = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("qv-system page ");
        if (at == std::string::npos) continue;
        int number = 0, first = 0, last = 0;
        if (std::sscanf(line.c_str() + at, "qv-system page %d first %d last %d", &number, &first, &last) != 3) continue;
        // A change of the logged number opens a page. The number is not used as an index, so it
        // does not matter where the log begins to count.
        if (page < 0 || number != previousPage) {
            layout.emplace_back();
            ++page;
            previousPage = number;
        }
        layout.back().push_back(last - first);
        counted += last - first;
    }
    if (layout.empty()) {
        error = "no system in the engraver's log";
        return false;
    }
    // The last system holds what is left.
    counted -= layout.back().back();
    // With 12 measures and systems logged as 0 to 4, 4 to 8 and 8 to 11, the first two hold 8, so
    // the last gets 12 - 8 = 4 instead of the logged 3.
    layout.back().back() = measures - counted;
    // A log with more measures than the score leaves 0 or less for the last system, and that is an
    // error rather than a layout.
    for (const auto& systems : layout)
        for (int count : systems)
            if (count <= 0) {
                error = "the engraver's systems hold " + std::to_string(counted + layout.back().back()) + " measures of " +
                        std::to_string(measures);
                return false;
            }
    return true;
}

namespace {

struct TPositions {
    std::vector<std::pair<int, double>> measures;  // page and top of each
};

// Notes the page and height of each "element" in file order, which LayoutOfMeasurePositions relies
// on. A missing attribute counts as 0.
void XMLCALL OnPosition(void* data, const XML_Char* name, const XML_Char** attributes) {
    if (std::strcmp(name, "element") != 0) return;
    int page = 0;
    double y = 0;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::strcmp(attributes[i], "page") == 0) page = std::atoi(attributes[i + 1]);
        if (std::strcmp(attributes[i], "y") == 0) y = std::atof(attributes[i + 1]);
    }
    static_cast<TPositions*>(data)->measures.emplace_back(page, y);
}
void XMLCALL OnPositionEnd(void*, const XML_Char*) {}

}  // namespace

// Builds a layout from measure positions: a new page starts a system, and so does a jump in height
// on the same page. Heights 100, 100.4 and 300 on page 0 and 100 on page 1 give the pages {2, 1}
// and {1}.
bool LayoutOfMeasurePositions(const std::string& path, TLayout& layout, std::string& error) {
    std::string text;
    if (!ReadFile(path, text)) {
        error = "cannot open " + path;
        return false;
    }
    TPositions positions;
    if (!Parse(text, positions, OnPosition, OnPositionEnd, nullptr, error)) {
        error = path + ": " + error;
        return false;
    }
    layout.clear();
    // Pages count from 0, so -1 makes the first measure open a page and a system.
    std::pair<int, double> last{-1, 0};
    for (const auto& [page, y] : positions.measures) {
        if (page != last.first) {
            // Pages may be passed over, and then get an entry without systems, but a step back
            // would add measures to a page already finished.
            if (page < last.first) {
                error = path + ": measures out of page order";
                return false;
            }
            while (int(layout.size()) <= page) layout.emplace_back();
            layout[size_t(page)].push_back(0);
        } else if (std::fabs(y - last.second) > 1) {
            // Differences of up to 1 are taken as the same system. The comparison is with the
            // measure just before, not with the first of the system.
            layout[size_t(page)].push_back(0);
        }
        ++layout[size_t(page)].back();
        last = {page, y};
    }
    if (layout.empty()) {
        error = path + ": no measure";
        return false;
    }
    return true;
}

}  // namespace omrcorpus
