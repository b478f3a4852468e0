/*
 * Scores a recognized page of music against its truth. ReadTruth parses a truth text and
 * NotesOfScore walks a loaded score, and both yield the same page record, with staves numbered
 * down the page and measures by column, so that stave and measure together are the key the two
 * sides are matched on. Compare pairs notes, rests, tuplets, endings, diagrams, spanners and marks
 * one to one and returns counts, while CompareTexts does the same for words and lyric syllables.
 * The Add methods sum counts over pages, and the line builders turn counts into percentages last,
 * so sums are taken over raw counts and not over rates.
 */
#include "tools/omreval/NoteEval.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/containers/Staff.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/TextChunk.h"

namespace omreval {

namespace {

// The words a direction the score holds shows: its own text, or the word of its kind as drawn.
// A text of the score (code page 1252) as the truth spells it (UTF-8), a no-break space (the one
// between words sung on one note) as the space it prints.
std::string ShownText(const std::string& text) {
    // The no-break space is the two bytes C2 A0 in UTF-8, so the search has to come after the
    // conversion. Each replacement shortens the text by one byte, and the search goes on from the
    // space just written, so neighbouring ones are found too.
    std::string shown;
    ConvertToUtf8(text, kEncoding1252, shown);
    for (size_t at = shown.find("\xC2\xA0"); at != std::string::npos; at = shown.find("\xC2\xA0", at))
        shown.replace(at, 2, " ");
    return shown;
}

// The tempo's own text wins over its kind. Kinds count from 1, so kind 5 gives the fifth word,
// "Allegro"; a kind outside 1 to 9 gives an empty word, which NotesOfScore leaves out of the
// page's texts.
std::string TempoWord(const CTempoSymbolChunk& tempo) {
    static const char* const kWords[] = {"Lento",      "Largo",  "Adagio",      "Andante", "Allegro",
                                         "Allegretto", "Presto", "Prestissimo", "a tempo"};
    if (tempo.HasText()) return tempo.GetUncommonName();
    const int32_t kind = tempo.GetKind();
    return kind >= 1 && kind <= 9 ? kWords[kind - 1] : "";
}

// The word of a dynamic mark's kind, as drawn; empty for a kind without one.
std::string DynamicWord(int32_t kind) {
    // The 13 words answer to kinds 3 to 15: kind 3 is "ppp", kind 15 "fp". The order is the
    // score's numbering and not one of loudness, so a new word must go at the place of its kind. A
    // mark without a word is still counted as found, but is right only for a truth mark whose word
    // is empty as well.
    static const char* const kWords[] = {"ppp", "pp", "p",   "mp",   "mf",   "f",  "ff",
                                         "fff", "sf", "sfz", "pppp", "ffff", "fp"};
    return kind >= 3 && kind <= 15 ? kWords[kind - 3] : "";
}

// The mark type a truth line's first word names, -1 for none.
int MarkType(const std::string& word) {
    // The index returned is stored as the mark's type and later compared with kDynamic, kPedal and
    // the others, so the words must stand in the order of those constants.
    static const char* const kWords[kMarkTypes] = {"dynamic", "arpeggio", "segno", "coda", "pedal", "measure-repeat"};
    for (int type = 0; type < kMarkTypes; ++type)
        if (word == kWords[type]) return type;
    return -1;
}

// A name of the spanner's own wins over the word of its kind. The casts choose the table, because
// the same kind number means different things in different spanner classes. Slurs, ties and other
// spanners without a name give an empty word, so the caller records no text for them.
std::string SpannerWord(const CLongChunkData& spanner) {
    if (spanner.HasUncommonName()) return spanner.GetUncommonName();
    if (dynamic_cast<const CAccelerandoChunkData*>(&spanner) != nullptr)
        return spanner.GetKind() == 3 ? "accel." : spanner.GetKind() == 4 ? "decel." : spanner.GetKind() == 9 ? "rit." : "";
    if (dynamic_cast<const CCrescendoChunkData*>(&spanner) != nullptr)
        return spanner.GetKind() == 1 ? "cresc." : spanner.GetKind() == 2 ? "dim." : "";
    return "";
}

}  // namespace

int Ticks(int duration, int dots) {
    // Codes 2 to 12 run from the whole note down, each half the one before: code 2 is 1536 ticks,
    // code 4 is 384, code 12 is 1. A code outside that range takes no time, so a voice holding it
    // does not move on.
    if (duration < 2 || duration > 12) return 0;
    int ticks = 1536 >> (duration - 2);
    // Each dot adds half of what was added before it: a quarter with one dot is 384 + 192 = 576,
    // with two 672. The halving is in whole ticks and ends at 0, so further dots on a very short
    // note add nothing.
    for (int d = 0, add = ticks / 2; d < dots; ++d, add /= 2) ticks += add;
    return ticks;
}

// Reads line by line, the first word choosing the record and the rest being pairs of a key and a
// value in any order. Lines with an unknown first word are skipped. The page is cleared once the
// file is open, so a file that cannot be opened leaves the caller's page as it was, whereas a
// later failure leaves it partly filled.
bool ReadTruth(const std::string& path, TEvalPage& page, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    page = TEvalPage{};
    int pages = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> t;
        for (std::string w; words >> w;) t.push_back(w);
        if (t.empty()) continue;
        // A second page line ends the reading, so a truth file of several pages gives its first.
        // The count is raised before the test, which lets the check after the loop tell a file
        // without a page line from one cut off here.
        if (t[0] == "page" && ++pages > 1) break;
        // The value is the word after the first word equal to the key. The bound i + 1 keeps a key
        // at the end of the line from reading past the words, and it then counts as absent and
        // gives the fallback. Callers use -1 where 0 is a real stave, measure or onset.
        auto field = [&](const std::string& key, int fallback) {
            for (size_t i = 1; i + 1 < t.size(); ++i)
                if (t[i] == key) return std::atoi(t[i + 1].c_str());
            return fallback;
        };
        auto real = [&](const std::string& key) {
            for (size_t i = 1; i + 1 < t.size(); ++i)
                if (t[i] == key) return std::atof(t[i + 1].c_str());
            return 0.0;
        };
        // A text's words follow "text" to the end of the line.
        const auto textOf = [&] {
            // The text is cut from the raw line, not put together from the words, so its inner
            // spacing survives. Six is the length of " text " with both its spaces; a line without
            // it gives an empty text, which is dropped below.
            const size_t at = line.find(" text ");
            return at == std::string::npos ? std::string() : line.substr(at + 6);
        };
        if (t[0] == "lyric" || t[0] == "direction" || t[0] == "title") {
            TEvalText text;
            text.kind = t[0] == "lyric" ? kLyric : t[0] == "title" ? kTitle : kDirection;
            text.stave = field("stave", -1);
            text.measure = field("measure", -1);
            text.onset = field("onset", -1);
            text.verse = field("verse", 1);
            text.hyphen = field("hyphen", 0) != 0;
            text.text = textOf();
            if (!text.text.empty()) page.texts.push_back(text);
        } else if (t[0] == "stave") {
            ++page.staves;
        } else if (t[0] == "system") {
            // Measures are counted once per stave: a system of 4 measures on 2 staves adds 8.
            // NotesOfScore counts the same way by adding the shown staves for each column, and the
            // two totals are comparable only while both do so.
            page.measures += field("measures", 0) * field("staves", 0);
        } else if (t[0] == "note") {
            TEvalNote n;
            n.stave = field("stave", -1);
            n.measure = field("measure", -1);
            n.onset = field("onset", -1);
            n.key = field("key", 0);
            n.duration = field("duration", 0);
            n.dots = field("dots", 0);
            n.x = real("x");
            n.y = real("y");
            // The word "chord" is followed by two values, the first and last stave, so the bound
            // leaves room for both. A note without it keeps its initial range; Compare takes a
            // negative first stave to mean that the chord is not spread.
            for (size_t i = 1; i + 2 < t.size(); ++i)
                if (t[i] == "chord") {
                    n.chordFirst = std::atoi(t[i + 1].c_str());
                    n.chordLast = std::atoi(t[i + 2].c_str());
                }
            // The onset is the one field a note cannot do without, since events are grouped and
            // timed by it. A missing one shows as the fallback -1 and fails the whole file, where
            // a missing key or duration just reads as 0.
            if (n.onset < 0) {
                error = path + ": a note without its onset";
                return false;
            }
            page.notes.push_back(n);
        } else if (t[0] == "rest") {
            TEvalRest r;
            r.stave = field("stave", -1);
            r.measure = field("measure", -1);
            r.onset = field("onset", -1);
            r.duration = field("duration", 0);
            r.dots = field("dots", 0);
            // The written value is a duration and its dots, for a whole-measure rest that may be
            // drawn as the value filling the measure. CompareRests accepts either spelling.
            for (size_t i = 1; i + 2 < t.size(); ++i)
                if (t[i] == "written") {
                    r.written = std::atoi(t[i + 1].c_str());
                    r.writtenDots = std::atoi(t[i + 2].c_str());
                }
            r.x = real("x");
            r.y = real("y");
            if (r.onset < 0) {
                error = path + ": a rest without its onset";
                return false;
            }
            page.rests.push_back(r);
        } else if (t[0] == "tie" || t[0] == "slur" || t[0] == "hairpin") {
            TEvalSpanner sp;
            sp.type = t[0] == "tie" ? kTie : t[0] == "slur" ? kSlur : kHairpin;
            sp.kind = field("kind", 0);
            sp.stave = field("stave", -1);
            sp.measure = field("measure", -1);
            sp.onset = field("onset", -1);
            sp.key = field("key", 0);
            // The end stave falls back to the start stave, so a spanner that stays on one stave
            // need not name it twice. The end measure has no such fallback and reads -1 when
            // absent.
            sp.endStave = field("endstave", sp.stave);
            sp.endMeasure = field("endmeasure", -1);
            sp.endOnset = field("endonset", -1);
            page.spanners.push_back(sp);
        } else if (t[0] == "marks-only") {
            page.marksOnly = true;
        } else if (t[0] == "pitchonly") {
            // The measure goes into a set by stave and measure. For the places in it Compare
            // judges notes by key alone, CompareRests by number and CompareMarks by how many
            // onsets lie before the mark.
            page.pitchOnly.insert({field("stave", -1), field("measure", -1)});
        } else if (t[0] == "tuplet") {
            page.tuplets.push_back({field("stave", -1), field("measure", -1), field("number", 0)});
        } else if (t[0] == "diagram") {
            // The fingering is taken as the last word of the line, which holds because
            // FingeringOf's form joins the strings with commas and has no spaces. A diagram line
            // without a fingering is dropped.
            const size_t at = line.find(" fingering ");
            if (at != std::string::npos)
                page.diagrams.push_back({field("stave", -1), field("measure", -1), t.back()});
        } else if (t[0] == "ending") {
            page.endings.push_back({field("measure", -1), field("numbers", 0)});
        } else if (const int type = MarkType(t[0]); type >= 0) {
            TEvalMark mark;
            mark.type = type;
            mark.stave = field("stave", -1);
            mark.measure = field("measure", -1);
            mark.onset = field("onset", -1);
            // Just dynamics and pedal signs carry a word. The other types keep an empty one, and
            // so do their counterparts from NotesOfScore, so the comparison of words in
            // CompareMarks passes for them without a special case.
            if (mark.type == kDynamic || mark.type == kPedal)
                for (size_t i = 1; i + 1 < t.size(); ++i)
                    if (t[i] == "kind") mark.word = t[i + 1];
            page.marks.push_back(mark);
        }
    }
    if (pages == 0) {
        error = path + ": no page";
        return false;
    }
    return true;
}

// The whole file is read into memory and handed over to the reader. An error the loader reports
// itself is kept; the general message is filled in just when the loader fails without giving a
// reason.
bool ReadScoreFile(const std::string& path, CScore& score, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CEnfReader reader;
    reader.InitFromBytes(std::move(bytes));
    if (!score.LoadFromStream(reader, &error)) {
        if (error.empty()) error = path + ": not a score file";
        return false;
    }
    return true;
}

namespace {

// Where the notes and measures of a recognized score lie on the page, for its spanners.
struct TPlaces {
    // A measure's place on the page with its timed events in reading order. The position is where
    // the event stands in the score's own units and the onset is in ticks; the list links the two,
    // so that something anchored at a position can be given a time.
    struct TMeasurePlace {
        int stave = 0, measure = 0;
        struct TEvent {
            int32_t position = 0;
            int onset = 0;
            bool stem = false;  // a voice holds a stem
        };
        std::vector<TEvent> events;
    };
    // Both maps are keyed by the addresses of objects inside the score, so they hold only while
    // that score lives unchanged. A tie finds its ends through the notes, the other spanners
    // theirs through the measures.
    std::map<const CNoteChunk*, TEvalNote> notes;
    std::map<const CMeasure*, TMeasurePlace> measures;

    // The stave, measure and onset of the event nearest to an anchor; false off the page. A slur
    // binds stems: with `stems`, the nearest event holding one, when its measure has any.
    bool Place(const CLongChunkEnd* anchor, int& stave, int& measure, int& onset, bool stems = false) const {
        // A missing anchor and a measure that was not recorded, such as one on a hidden stave or
        // under a multi-measure rest, both end here as false. The outputs are then left as the
        // caller set them.
        const auto found = anchor != nullptr ? measures.find(anchor->GetMeasure()) : measures.end();
        if (found == measures.end()) return false;
        stave = found->second.stave;
        measure = found->second.measure;
        onset = 0;
        const int32_t at = anchor->GetPosition();
        // A negative best means that nothing has been taken yet. The strict comparison keeps the
        // earlier event when two are equally far: with events at positions 100 and 140 and an
        // anchor at 120, the one at 100 is taken.
        int32_t best = -1;
        for (const TMeasurePlace::TEvent& e : found->second.events) {
            if (!stems || !e.stem) continue;
            const int32_t distance = std::abs(e.position - at);
            if (best < 0 || distance < best) best = distance, onset = e.onset;
        }
        // The first pass runs over stems and finds nothing when they were not asked for or the
        // measure has none. The second then takes the nearest event of any sort. A measure without
        // events still counts as a place, with onset 0.
        if (best >= 0) return true;
        for (const TMeasurePlace::TEvent& e : found->second.events) {
            const int32_t distance = std::abs(e.position - at);
            if (best < 0 || distance < best) best = distance, onset = e.onset;
        }
        return true;
    }
};

// Runs after all columns of a part have been walked, since a spanner may end in a later column
// than the one it starts in and both ends are looked up in the places gathered by then.
void AddSpanners(const CSystemManager& manager, const TPlaces& places, TEvalPage& page) {
    for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
        const CStaff* staff = manager.GetStaff(s);
        if (staff == nullptr) continue;
        for (const auto& chunk : staff->GetLongChunks()) {
            TEvalSpanner sp;
            // A tie is placed by its two notes and not by its anchors, because SameSpanner
            // compares its key and the stave of each head, and a head may have been moved to a
            // neighbouring stave. An end whose note was not recorded gets -1 for its place.
            if (const auto* tie = dynamic_cast<const CTieChunkData*>(chunk.get())) {
                const auto start = places.notes.find(tie->GetStartNote());
                const auto end = places.notes.find(tie->GetEndNote());
                sp.type = kTie;
                sp.stave = start != places.notes.end() ? start->second.stave : -1;
                sp.measure = start != places.notes.end() ? start->second.measure : -1;
                sp.onset = start != places.notes.end() ? start->second.onset : -1;
                sp.key = start != places.notes.end() ? start->second.key : 0;
                sp.endStave = end != places.notes.end() ? end->second.stave : -1;
                sp.endMeasure = end != places.notes.end() ? end->second.measure : -1;
                sp.endOnset = end != places.notes.end() ? end->second.onset : -1;
            } else if (dynamic_cast<const CSlurChunkData*>(chunk.get()) != nullptr ||
                       dynamic_cast<const CHairpinChunkData*>(chunk.get()) != nullptr) {
                const bool slur = dynamic_cast<const CSlurChunkData*>(chunk.get()) != nullptr;
                sp.type = slur ? kSlur : kHairpin;
                // The kind tells a crescendo from a diminuendo and matters for hairpins alone;
                // SameSpanner does not look at the kind of a slur.
                sp.kind = slur ? 0 : chunk->GetKind();
                if (!places.Place(chunk->GetStartAnchor(), sp.stave, sp.measure, sp.onset, slur)) sp.stave = -1;
                if (!places.Place(chunk->GetEndAnchor(), sp.endStave, sp.endMeasure, sp.endOnset, slur))
                    sp.endStave = -1;
            } else {
                continue;
            }
            // A spanner whose ends could not be placed is still added. It raises the number found,
            // and its stave of -1 keeps it from matching a truth spanner that names its stave.
            page.spanners.push_back(sp);
        }
    }
}

}  // namespace

// Spells a fingering as the truth does, strings separated by commas: "x" muted, "o" open, a number
// for the row of the dot. Muted is tested first, so it wins over a marker on the same string. A
// string with neither gives "-". An example is "x,3,2,o,1,o"; Compare needs the whole word to be
// equal.
std::string FingeringOf(const CGuitarChunkData& chord) {
    std::string text;
    for (int s = 0; s < chord.GetStringCount(); ++s) {
        const uint16_t word = chord.strings[size_t(s)];
        const int row = word & CGuitarChunkData::kRowMask;
        text += s > 0 ? "," : "";
        if ((word & CGuitarChunkData::kMuted) != 0) text += "x";
        else if ((word & CGuitarChunkData::kMarker) == 0) text += "-";
        else text += row == 0 ? "o" : std::to_string(row);
    }
    return text;
}

// Walks each part column by column, a column being one measure of all its staves, and numbers
// staves down the page across systems and parts, while the measure number starts again from 0 in
// each part. Notes, rests, marks and texts are added on the way and spanners at the end of the
// part.
TEvalPage NotesOfScore(const CScore& score) {
    TEvalPage page;
    TPlaces places;
    int staveBase = 0;
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
        if (manager == nullptr) continue;
        const int staves = manager->GetRegularStaffCount();
        // The columns of one page system share the top of their first measure's recognized place;
        // its staves are those its first column shows, numbered from the system's first.
        std::pair<int, int> last{-2, -2};
        // For each staff of the part its row within the current page system, or -1 when the system
        // does not show it. A page-wide stave number is staveBase plus this row, so staves hidden
        // in a system leave no gap in the numbering.
        std::vector<int> rank(size_t(std::max(staves, 0)), -1);
        int shown = 0;
        // A column showing a multi-measure rest stands for that many measures, each a whole rest on
        // every stave; the measures after it are numbered on.
        int skipped = 0;
        for (int32_t index = 0; index < manager->GetSystemCount(); ++index) {
            const CSystem* column = manager->GetSystem(index);
            if (column == nullptr || column->GetMeasure(0) == nullptr) continue;
            // The column's measure number. With a rest of 4 measures at index 2, that column gives
            // measures 2 to 5 and raises skipped by 3, so the column at index 3 becomes measure 6.
            const int32_t c = index + skipped;
            const TMeasureExtraRecord rect = column->GetMeasure(0)->GetRecogRect();
            // A new page or top means a new page system. The staves of the system before are added
            // first and the rows then counted afresh from this column. The starting value -2, -2
            // is meant to differ from the first column's place, where shown is still 0 and nothing
            // is added.
            if (std::pair<int, int>{rect.page, rect.top} != last) {
                last = {rect.page, rect.top};
                staveBase += shown;
                page.staves += shown;
                shown = 0;
                for (int s = 0; s < staves; ++s) {
                    const CMeasure* measure = column->GetMeasure(s);
                    rank[size_t(s)] = measure != nullptr && measure->IsVisible() ? shown++ : -1;
                }
            }
            // An ending over a multi-measure rest starts at its first measure.
            if (const CBarlineChunk* barline = column->GetBarline(true))
                if (barline->GetEndings() != 0) page.endings.push_back({c, barline->GetEndings()});
            // A segno or coda on a column's barline stands in its measure; a barline the next column
            // starts with is that column's.
            const CSystem* next = index + 1 < manager->GetSystemCount() ? manager->GetSystem(index + 1) : nullptr;
            // Both barlines of a column are looked at. The closing one is passed over when the
            // next column opens with the very same object, which would otherwise give its signs
            // twice, once in each measure.
            for (const bool start : {true, false})
                if (const CBarlineChunk* barline = column->GetBarline(start);
                    barline != nullptr && (start || next == nullptr || next->GetBarline(true) != barline))
                    for (int j = 0; j < barline->GetJumpCount(); ++j) {
                        // The stave 0 and onset 0 given here are fillers: a barline belongs to no
                        // single stave, and CompareMarks matches a segno or coda by its measure
                        // alone. Other jump kinds are not marks of the truth and are left out.
                        const int32_t kind = barline->GetJump(j)->GetKind();
                        if (kind == CJumpChunk::kSegno || kind == CJumpChunk::kCoda)
                            page.marks.push_back({kind == CJumpChunk::kSegno ? kSegno : kCoda, 0, c, 0, {}});
                    }
            const int32_t multiRest = column->GetMultiRestCount();
            if (multiRest >= 2) {
                // The columns the rest stands for count as if each had been printed, on each shown
                // stave: a rest of 4 measures on 2 staves adds 8 measures and 8 whole rests.
                page.measures += shown * multiRest;
                for (int32_t m = 0; m < multiRest; ++m)
                    for (int s = 0; s < staves; ++s) {
                        if (column->GetMeasure(s) == nullptr || rank[size_t(s)] < 0) continue;
                        TEvalRest r;
                        r.stave = staveBase + rank[size_t(s)];
                        r.measure = c + m;
                        r.duration = 2;
                        page.rests.push_back(r);
                    }
                // One less than the rest's length, since the index already counts this column
                // once. Nothing below runs for such a column, so it has no entry in the places and
                // an anchor in it is not found.
                skipped += multiRest - 1;
                continue;
            }
            page.measures += shown;
            for (int s = 0; s < staves; ++s) {
                const CMeasure* measure = column->GetMeasure(s);
                // Staves the system does not show are left out, so what a hidden staff holds does
                // not count as read. The numbering and the measure total skip them by the same
                // rank.
                if (measure == nullptr || rank[size_t(s)] < 0) continue;
                const int stave = staveBase + rank[size_t(s)];
                for (const auto& chunk : measure->GetChunks())
                    if (const auto* text = dynamic_cast<const CTextChunk*>(chunk)) {
                        // A text of the score does not tell a title from a direction, so it gets a
                        // kind of its own. Its lines are joined by a space, because a word at the
                        // end of one line and the first of the next would otherwise run together.
                        TEvalText t;
                        t.kind = kText;
                        t.stave = stave;
                        t.measure = c;
                        for (const std::string& line : text->GetText().GetLines())
                            t.text += (t.text.empty() ? "" : " ") + ShownText(line);
                        page.texts.push_back(t);
                    } else if (const auto* guitar = dynamic_cast<const CGuitarChordChunk*>(chunk)) {
                        // A chord shown by its name only prints no diagram, whatever fingering it holds.
                        if (guitar->GetChord().GetStringCount() > 0 &&
                            guitar->GetDisplayMode() != CGuitarChordChunk::kDisplayNameOnly)
                            page.diagrams.push_back({stave, c, FingeringOf(guitar->GetChord())});
                    } else if (const auto* tempo = dynamic_cast<const CTempoSymbolChunk*>(chunk)) {
                        TEvalText t;
                        t.kind = kText;
                        t.stave = stave;
                        t.measure = c;
                        t.text = TempoWord(*tempo);
                        if (!t.text.empty()) page.texts.push_back(t);
                    }
                if (const CStaff* staff = measure->GetStaff())
                    for (const auto& chunk : staff->GetLongChunks()) {
                        // The spanners are held by the staff and would be met again in each of its
                        // measures. Taking them just in the measure of their start anchor records
                        // each tuplet and each word once, and one without a start anchor not at
                        // all.
                        const bool startsHere =
                            chunk->GetStartAnchor() != nullptr &&
                            static_cast<const CMeasureChunk*>(chunk->GetStartAnchor())->GetMeasure() == measure;
                        if (!startsHere) continue;
                        if (const auto* tuplet = dynamic_cast<const CTupletChunkData*>(chunk.get()))
                            page.tuplets.push_back({stave, c, tuplet->GetActualCount()});
                        TEvalText t;
                        t.kind = kText;
                        t.stave = stave;
                        t.measure = c;
                        t.text = SpannerWord(*chunk);
                        if (!t.text.empty()) page.texts.push_back(t);
                    }
                std::vector<CVerticalEventChunk*> events;
                measure->CollectVerticalEvents(events);
                // The running time of each voice, in ticks from the measure's start. It is
                // advanced by what the voice's notes and rests last, so onsets follow from the
                // durations read and not from the horizontal positions.
                int onsets[CVerticalEventChunk::kVoices] = {};
                // The entry is made even when the measure turns out to have no events, so that a
                // spanner anchored in an empty measure still gets its stave and measure.
                TPlaces::TMeasurePlace& place = places.measures[measure];
                place.stave = stave;
                place.measure = c;
                for (const CVerticalEventChunk* event : events) {
                    // Grace notes take no time, and the truth leaves them out.
                    if (event->IsGrace()) continue;
                    // An event's voices sound together, as the score times them: at the latest of
                    // their running onsets (a second voice entering under the first's third note
                    // starts there, not at the measure's start).
                    int first = -1;
                    // With three quarter notes in voice 0 and a second voice entering under the
                    // third, the running times are 768 and 0. The event starts at 768, and both
                    // voices go on from there. An event with no voice at all keeps -1 and gets no
                    // place.
                    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
                        if (event->GetVoiceSlot(v) != nullptr) first = std::max(first, onsets[v]);
                    bool stem = false;
                    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v)
                        stem = stem || dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(v)) != nullptr;
                    if (first >= 0) place.events.push_back({event->GetPosition(), first, stem});
                    // The score counts verses from 0 and the truth from 1, hence the added 1.
                    // Syllables that are empty or just an underscore are no text to compare. A
                    // syllable at an event without voices is given onset 0.
                    for (const CLyricSyllable& syllable : event->GetLyrics())
                        if (!syllable.GetText().empty() && syllable.GetText() != "_")
                            page.texts.push_back({kLyric, stave, c, std::max(first, 0), syllable.GetVerse() + 1,
                                                  syllable.GetSeparator() == '-', ShownText(syllable.GetText())});
                    for (int v = 0; v < CVerticalEventChunk::kVoices; ++v) {
                        const CDurationChunk* chunk = event->GetVoiceSlot(v);
                        if (const auto* rest = dynamic_cast<const CRestChunk*>(chunk)) {
                            TEvalRest r;
                            r.stave = stave;
                            r.measure = c;
                            r.onset = first;
                            r.duration = rest->GetDurationCode();
                            r.dots = rest->GetDots();
                            page.rests.push_back(r);
                            // The voice moves on from the event's common onset and not from its
                            // own old time, so a voice that lagged behind is brought level with
                            // the others here.
                            onsets[v] = first + Ticks(rest->GetDurationCode(), rest->GetDots());
                            continue;
                        }
                        const auto* stem = dynamic_cast<const CStemChunk*>(chunk);
                        if (stem == nullptr) continue;
                        for (int32_t k = 0; k < stem->GetNoteCount(); ++k) {
                            const CNoteChunk* note = stem->GetNoteAt(k);
                            if (note == nullptr) continue;
                            TEvalNote n;
                            // A head the stem sends to the staff above or below is that stave's, when
                            // the system shows it.
                            n.stave = stave;
                            // Slot 1 is the stem's own staff, 0 the one above and 2 the one below,
                            // so the head lies on staff s + slot - 1. With s = 1 and slot 0 that
                            // is staff 0. When that staff does not exist or is hidden, the note
                            // stays with its stem's stave.
                            const int slot = StaffPosition::StaffSlot(note->GetPitch());
                            const int side = s + slot - 1;
                            if (slot != 1 && side >= 0 && side < staves && rank[size_t(side)] >= 0)
                                n.stave = staveBase + rank[size_t(side)];
                            n.measure = c;
                            n.onset = first;
                            n.key = note->GetMidiKey(true);
                            n.duration = stem->GetDurationCode();
                            n.dots = stem->GetDots();
                            page.notes.push_back(n);
                            // The note is remembered by its address with its final stave and
                            // onset, because AddSpanners looks up a tie's two ends in this map.
                            places.notes[note] = n;
                        }
                        onsets[v] = first + Ticks(stem->GetDurationCode(), stem->GetDots());
                    }
                    // The mark is added once for the event however many notes its chord has, as
                    // the truth gives one arpeggio line per chord.
                    if (first >= 0 && event->GetArpeggio() != nullptr)
                        page.marks.push_back({kArpeggio, stave, c, first, {}});
                }
                // A mark's onset is that of the event nearest it.
                const auto onsetNear = [&place](int32_t position) {
                    // The same choice as in TPlaces::Place: the earlier event wins when two are
                    // equally far, and a measure without timed events gives 0. It must run after
                    // the event loop, which fills the list it searches.
                    int32_t best = -1, onset = 0;
                    for (const TPlaces::TMeasurePlace::TEvent& e : place.events) {
                        const int32_t distance = std::abs(e.position - position);
                        if (best < 0 || distance < best) best = distance, onset = e.onset;
                    }
                    return onset;
                };
                for (const auto& chunk : measure->GetChunks())
                    if (const auto* dynamic = dynamic_cast<const CDynaSymbolChunk*>(chunk))
                        page.marks.push_back({kDynamic, stave, c, onsetNear(dynamic->GetPosition()),
                                              DynamicWord(dynamic->GetKind())});
                    else if (const auto* pedal = dynamic_cast<const CPedalChunk*>(chunk))
                        page.marks.push_back({kPedal, stave, c, onsetNear(pedal->GetPosition()),
                                              pedal->GetKind() == CPedalChunk::kKindDown ? "down" : "up"});
                if (measure->IsRepeatLast()) page.marks.push_back({kMeasureRepeat, stave, c, 0, {}});
            }
        }
        // The loop adds a system's staves when the next system begins, so the last one is added
        // here. Without this the next part's staves would start on the same numbers.
        staveBase += shown;
        page.staves += shown;
        AddSpanners(*manager, places, page);
    }
    return page;
}

// Adds another page's counts field by field. Rates are worked out from the sums, so a page with
// many notes weighs more than one with few. A field that is not listed here stays out of the
// totals.
void TEvalCounts::Add(const TEvalCounts& o) {
    truth += o.truth;
    found += o.found;
    right += o.right;
    pitch += o.pitch;
    rhythm += o.rhythm;
    stavesExpected += o.stavesExpected;
    stavesFound += o.stavesFound;
    measuresExpected += o.measuresExpected;
    measuresFound += o.measuresFound;
    rests += o.rests;
    restsFound += o.restsFound;
    restsRight += o.restsRight;
    pitchOnlyMeasures += o.pitchOnlyMeasures;
    pitchOnlyNotes += o.pitchOnlyNotes;
    tuplets += o.tuplets;
    tupletsFound += o.tupletsFound;
    tupletsRight += o.tupletsRight;
    endings += o.endings;
    endingsFound += o.endingsFound;
    endingsPlaced += o.endingsPlaced;
    endingsRight += o.endingsRight;
    diagrams += o.diagrams;
    diagramsFound += o.diagramsFound;
    diagramsPlaced += o.diagramsPlaced;
    diagramsRight += o.diagramsRight;
    for (int t = 0; t < kMarkTypes; ++t) {
        marks[t] += o.marks[t];
        marksFound[t] += o.marksFound[t];
        marksPlaced[t] += o.marksPlaced[t];
        marksRight[t] += o.marksRight[t];
    }
    for (int t = 0; t < kSpannerTypes; ++t) {
        spanners[t] += o.spanners[t];
        spannersFound[t] += o.spannersFound[t];
        spannersRight[t] += o.spannersRight[t];
    }
}

namespace {

// The notes of one stave and measure as events: the notes sharing an onset, by onset.
std::vector<std::vector<size_t>> EventsOf(const std::vector<TEvalNote>& notes, const std::vector<size_t>& indices) {
    // The map puts the onsets in rising order, which the alignment in Compare depends on. An entry
    // exists just where a note was added, so no event is empty and its first note can be read for
    // the onset.
    std::map<int, std::vector<size_t>> byOnset;
    for (size_t i : indices) byOnset[notes[i].onset].push_back(i);
    std::vector<std::vector<size_t>> events;
    for (auto& [onset, members] : byOnset) events.push_back(std::move(members));
    return events;
}

int CommonKeys(const std::vector<TEvalNote>& a, const std::vector<size_t>& x, const std::vector<TEvalNote>& b,
               const std::vector<size_t>& y) {
    // Each note of the second event can be used once, so doubled keys count as often as both sides
    // hold them: 60, 60, 64 against 60, 64, 67 gives 2 and not 3.
    std::vector<bool> used(y.size(), false);
    int common = 0;
    for (size_t i : x)
        for (size_t k = 0; k < y.size(); ++k)
            if (!used[k] && a[i].key == b[y[k]].key) {
                used[k] = true;
                ++common;
                break;
            }
    return common;
}

// The rests of each stave and measure one to one: equal onset, duration and dots (a whole-measure
// rest's written value counts as its own); in a pitch-only measure as many as the fewer side holds.
void CompareRests(const TEvalPage& truth, const TEvalPage& found, TEvalCounts& counts) {
    counts.rests = int(truth.rests.size());
    counts.restsFound = int(found.rests.size());
    std::map<std::pair<int, int>, std::vector<const TEvalRest*>> mine, theirs;
    for (const TEvalRest& r : truth.rests) mine[{r.stave, r.measure}].push_back(&r);
    for (const TEvalRest& r : found.rests) theirs[{r.stave, r.measure}].push_back(&r);
    for (const auto& [place, expected] : mine) {
        const auto other = theirs.find(place);
        if (other == theirs.end()) continue;
        // The rhythm of such a measure is not compared, so its rests are counted without looking
        // at onset or value: 3 expected and 2 found give 2 right.
        if (truth.pitchOnly.count(place) > 0) {
            counts.restsRight += int(std::min(expected.size(), other->second.size()));
            continue;
        }
        std::vector<bool> used(other->second.size(), false);
        for (const TEvalRest* t : expected)
            for (size_t k = 0; k < other->second.size(); ++k) {
                const TEvalRest* f = other->second[k];
                // In a 2/4 measure the truth may hold a whole rest, duration 2, with written value
                // 3. A whole rest read there is right, and so is a half. A written value of 0
                // means that there is no second spelling.
                const bool value = (f->duration == t->duration && f->dots == t->dots) ||
                                   (t->written != 0 && f->duration == t->written && f->dots == t->writtenDots);
                if (used[k] || f->onset != t->onset || !value) continue;
                used[k] = true;
                ++counts.restsRight;
                break;
            }
    }
}

bool SameSpanner(const TEvalSpanner& t, const TEvalSpanner& f) {
    // The type, the starting stave and both measures must agree for each sort of spanner. What
    // else has to agree depends on how exactly the sign is tied to notes.
    if (t.type != f.type || t.stave != f.stave || t.measure != f.measure || t.endMeasure != f.endMeasure) return false;
    switch (t.type) {
        case kTie:
            // A tie joins two definite heads, so its key, its onsets and the stave of its end have
            // to be exact. A slur is held to its two onsets and may end on another stave without
            // being wrong.
            return t.onset == f.onset && t.key == f.key && t.endStave == f.endStave && t.endOnset == f.endOnset;
        case kSlur:
            return t.onset == f.onset && t.endOnset == f.endOnset;
        default:
            // A hairpin is drawn between notes and not on them, so each end may be off by up to a
            // quarter: a start at 384 matches one at 0, one at 385 does not. The direction must
            // agree.
            return t.kind == f.kind && std::abs(t.onset - f.onset) <= 384 && std::abs(t.endOnset - f.endOnset) <= 384;
    }
}

// Pairs truth and found items one to one: first every truth item with a right one, then the rest
// with any at their place, so that a truth item read wrong does not take the right reading of
// another at its place. Per truth item: 0 unpaired, 1 placed, 2 right.
template <class T, class Placed, class Right>
std::vector<int> PairAtPlaces(const std::vector<T>& truth, const std::vector<T>& found, Placed placed, Right right) {
    // Suppose endings 1 and 2 are expected in one measure and just 2 is read. The pass for right
    // pairs gives the reading to 2, and 1 stays unpaired. In a single pass 1 would come first,
    // take the reading as merely placed and leave 2 with nothing.
    std::vector<int> verdicts(truth.size(), 0);
    std::vector<bool> taken(found.size(), false);
    for (const int verdict : {2, 1})
        for (size_t t = 0; t < truth.size(); ++t)
            for (size_t k = 0; k < found.size() && verdicts[t] == 0; ++k)
                if (!taken[k] && (verdict == 2 ? right(truth[t], found[k]) : placed(truth[t], found[k]))) {
                    taken[k] = true;
                    verdicts[t] = verdict;
                }
    return verdicts;
}

// Each truth spanner takes the first found one of its type that matches it, one to one.
// Each truth mark takes a found one of its type at its place that is right for it, else any left at
// its place.
void CompareMarks(const TEvalPage& truth, const TEvalPage& found, TEvalCounts& counts) {
    for (const TEvalMark& m : truth.marks) ++counts.marks[m.type];
    for (const TEvalMark& m : found.marks) ++counts.marksFound[m.type];
    const auto placed = [](const TEvalMark& a, const TEvalMark& b) {
        // Segno and coda belong to a measure of the whole system, and NotesOfScore gives them
        // stave 0 whatever staves there are, so the stave is not compared for them.
        const bool jump = a.type == kSegno || a.type == kCoda;
        return a.type == b.type && a.measure == b.measure && (jump || a.stave == b.stave);
    };
    // In a measure scored by pitch only the onsets are not read: a mark is at the same note when as
    // many notes or rests of its stave and measure begin before it.
    const auto before = [](const TEvalPage& page, const TEvalMark& m) {
        // A set of onsets, so a chord, or a note and a rest that begin together, count once. For a
        // mark on the third note of a triplet, two onsets lie before it in the truth at 0 and 128;
        // read as eighths they are 0 and 192, and the mark still agrees.
        std::set<int> onsets;
        for (const TEvalNote& n : page.notes)
            if (n.stave == m.stave && n.measure == m.measure && n.onset < m.onset) onsets.insert(n.onset);
        for (const TEvalRest& r : page.rests)
            if (r.stave == m.stave && r.measure == m.measure && r.onset < m.onset) onsets.insert(r.onset);
        return onsets.size();
    };
    const auto sameOnset = [&](const TEvalMark& a, const TEvalMark& b) {
        // The measure is looked up by the truth's stave and measure. That serves both marks,
        // because the test for the place has already passed when this is called.
        if (truth.pitchOnly.count({a.stave, a.measure}) > 0) return before(truth, a) == before(found, b);
        return a.onset == b.onset;
    };
    const auto right = [&](const TEvalMark& a, const TEvalMark& b) {
        const bool timeless = a.type == kSegno || a.type == kCoda || a.type == kMeasureRepeat;
        // The test for the place is part of being right, as PairAtPlaces asks for right pairs
        // without checking the place itself. Signs without a time of their own skip the onset.
        return placed(a, b) && (timeless || sameOnset(a, b)) && a.word == b.word;
    };
    const std::vector<int> verdicts = PairAtPlaces(truth.marks, found.marks, placed, right);
    // A right mark counts as placed too, so the number right cannot exceed the number placed, and
    // the difference is the marks read at their place with a wrong word or onset.
    for (size_t t = 0; t < truth.marks.size(); ++t) {
        counts.marksPlaced[truth.marks[t].type] += verdicts[t] > 0 ? 1 : 0;
        counts.marksRight[truth.marks[t].type] += verdicts[t] == 2 ? 1 : 0;
    }
}

// A spanner is either right or not; unlike marks, endings and diagrams it has no middle verdict.
// Each found one is used once, so a spanner read twice raises the number found but not the number
// right.
void CompareSpanners(const TEvalPage& truth, const TEvalPage& found, TEvalCounts& counts) {
    for (const TEvalSpanner& s : truth.spanners) ++counts.spanners[s.type];
    for (const TEvalSpanner& s : found.spanners) ++counts.spannersFound[s.type];
    std::vector<bool> used(found.spanners.size(), false);
    for (const TEvalSpanner& t : truth.spanners)
        for (size_t k = 0; k < found.spanners.size(); ++k) {
            if (used[k] || !SameSpanner(t, found.spanners[k])) continue;
            used[k] = true;
            ++counts.spannersRight[t.type];
            break;
        }
}

}  // namespace

// Counts what the found page has right. The optional verdicts hold one entry per note of the
// truth, in its order, starting as missed and changed to right or wrong when the note is paired.
TEvalCounts Compare(const TEvalPage& truth, const TEvalPage& found, std::vector<int>* verdicts) {
    TEvalCounts counts;
    counts.truth = int(truth.notes.size());
    counts.found = int(found.notes.size());
    counts.stavesExpected = truth.staves;
    counts.stavesFound = found.staves;
    counts.measuresExpected = truth.measures;
    counts.measuresFound = found.measures;
    if (verdicts) verdicts->assign(truth.notes.size(), kMissed);
    std::map<std::pair<int, int>, std::vector<size_t>> mine, theirs;
    // The notes are kept as indices into the pages and not as copies, since the verdicts and the
    // paired flags are addressed by those indices.
    for (size_t i = 0; i < truth.notes.size(); ++i) mine[{truth.notes[i].stave, truth.notes[i].measure}].push_back(i);
    for (size_t i = 0; i < found.notes.size(); ++i) theirs[{found.notes[i].stave, found.notes[i].measure}].push_back(i);
    // Tuplets and endings one to one.
    counts.tuplets = int(truth.tuplets.size());
    counts.tupletsFound = int(found.tuplets.size());
    std::vector<bool> taken(found.tuplets.size(), false);
    for (const TEvalTuplet& t : truth.tuplets)
        for (size_t k = 0; k < found.tuplets.size(); ++k) {
            const TEvalTuplet& f = found.tuplets[k];
            // A tuplet has to agree in stave, measure and number at once; one read with another
            // number adds to the found ones without counting as placed.
            if (taken[k] || f.stave != t.stave || f.measure != t.measure || f.number != t.number) continue;
            taken[k] = true;
            ++counts.tupletsRight;
            break;
        }
    counts.endings = int(truth.endings.size());
    counts.endingsFound = int(found.endings.size());
    // An ending spans the whole system, so its place is the measure alone. It is right when its
    // set of numbers is equal, which makes a first ending read as a second one placed but not
    // right.
    const auto endingPlaced = [](const TEvalEnding& a, const TEvalEnding& b) { return a.measure == b.measure; };
    for (const int verdict :
         PairAtPlaces(truth.endings, found.endings, endingPlaced, [&](const TEvalEnding& a, const TEvalEnding& b) {
             return endingPlaced(a, b) && a.numbers == b.numbers;
         })) {
        counts.endingsPlaced += verdict > 0 ? 1 : 0;
        counts.endingsRight += verdict == 2 ? 1 : 0;
    }
    counts.diagrams = int(truth.diagrams.size());
    counts.diagramsFound = int(found.diagrams.size());
    const auto diagramPlaced = [](const TEvalDiagram& a, const TEvalDiagram& b) {
        return a.stave == b.stave && a.measure == b.measure;
    };
    for (const int verdict :
         PairAtPlaces(truth.diagrams, found.diagrams, diagramPlaced, [&](const TEvalDiagram& a, const TEvalDiagram& b) {
             return diagramPlaced(a, b) && a.fingering == b.fingering;
         })) {
        counts.diagramsPlaced += verdict > 0 ? 1 : 0;
        counts.diagramsRight += verdict == 2 ? 1 : 0;
    }
    counts.pitchOnlyMeasures = int(truth.pitchOnly.size());
    for (const TEvalNote& n : truth.notes) counts.pitchOnlyNotes += truth.pitchOnly.count({n.stave, n.measure}) ? 1 : 0;
    CompareRests(truth, found, counts);
    CompareSpanners(truth, found, counts);
    CompareMarks(truth, found, counts);
    // These flags outlast the loop over the measures: the pass for spread chords at the end takes
    // up just the notes that are still free on both sides.
    std::vector<bool> pairedTruth(truth.notes.size(), false), pairedFound(found.notes.size(), false);
    const auto pair = [&](size_t t, size_t f, bool pitchOnly) {
        const TEvalNote& a = truth.notes[t];
        const TEvalNote& b = found.notes[f];
        const bool key = a.key == b.key;
        const bool time = a.onset == b.onset && a.duration == b.duration && a.dots == b.dots;
        // In a pitch-only measure the key alone makes a note right. The rhythm count still goes up
        // just when onset, duration and dots agree, so it may stay below the number right there.
        const bool right = key && (time || pitchOnly);
        pairedTruth[t] = pairedFound[f] = true;
        counts.right += right ? 1 : 0;
        counts.pitch += key ? 1 : 0;
        counts.rhythm += time ? 1 : 0;
        if (verdicts) (*verdicts)[t] = right ? kRight : kWrong;
    };
    for (const auto& [place, expectedNotes] : mine) {
        const auto other = theirs.find(place);
        // A stave and measure with no notes read leaves its truth notes unpaired and their
        // verdicts at missed. Notes read where the truth has none show just in the number found.
        if (other == theirs.end()) continue;
        const bool pitchOnly = truth.pitchOnly.count(place) > 0;
        // The events of both sides aligned in order, most keys in common, then most onsets equal (a
        // missed or extra event does not shift the ones after it, and of events with the same keys
        // the one at its onset is taken); then the notes of each pair of events one to one.
        const auto te = EventsOf(truth.notes, expectedNotes);
        const auto fe = EventsOf(found.notes, other->second);
        const size_t n = te.size(), m = fe.size();
        // What pairing two events is worth: 256 with no key in common, 1280 with one, 2304 with
        // two, and 1 more for an equal onset. Since even a pair without common keys gains, two
        // events facing each other are paired as wrong rather than skipped.
        const auto gain = [&](size_t i, size_t j) {
            const bool onset = truth.notes[te[i][0]].onset == found.notes[fe[j][0]].onset;
            // Equal onsets break ties only: fewer than 256 events to a measure.
            return 256 * (1 + 4 * CommonKeys(truth.notes, te[i], found.notes, fe[j])) + (onset ? 1 : 0);
        };
        // best[i][j] is the most that can be gained from truth event i and found event j to the
        // end. The extra row and column stay 0, for a side with no events left. The table is
        // filled from the end so that the walk below can go forward.
        std::vector<std::vector<int>> best(n + 1, std::vector<int>(m + 1, 0));
        for (size_t i = n; i-- > 0;)
            for (size_t j = m; j-- > 0;)
                best[i][j] = std::max({best[i + 1][j], best[i][j + 1], best[i + 1][j + 1] + gain(i, j)});
        for (size_t i = 0, j = 0; i < n && j < m;) {
            const int paired = best[i + 1][j + 1] + gain(i, j);
            // The walk repeats the choice that gave the table's value. A pair is preferred when
            // skipping would gain as much; otherwise the side whose skipping keeps the value is
            // moved on, the truth first.
            if (best[i][j] == paired) {
                const auto& a = te[i];
                const auto& b = fe[j];
                std::vector<bool> usedA(a.size(), false), usedB(b.size(), false);
                // Rounds: key and duration, key, duration, anything.
                for (int round = 0; round < 4; ++round)
                    for (size_t x = 0; x < a.size(); ++x) {
                        if (usedA[x]) continue;
                        const TEvalNote& t = truth.notes[a[x]];
                        for (size_t y = 0; y < b.size(); ++y) {
                            if (usedB[y]) continue;
                            const TEvalNote& f = found.notes[b[y]];
                            const bool key = t.key == f.key;
                            const bool time = t.onset == f.onset && t.duration == f.duration && t.dots == f.dots;
                            // Take 60 and 64 expected and 64 and 67 read, all quarters at one
                            // onset. Round 0 pairs the two 64s, round 1 finds no equal key, and
                            // round 2 pairs 60 with 67 by their time, which counts for rhythm and
                            // not for pitch. In one greedy round 60 could take 64 first.
                            const bool take = round == 0 ? key && time : round == 1 ? key : round == 2 ? time : true;
                            if (!take) continue;
                            usedA[x] = usedB[y] = true;
                            pair(a[x], b[y], pitchOnly);
                            break;
                        }
                    }
                // Notes the larger chord has left over stay unpaired: a truth note remains missed
                // unless the pass for spread chords finds it on another stave.
                ++i;
                ++j;
            } else if (best[i][j] == best[i + 1][j]) {
                ++i;
            } else {
                ++j;
            }
        }
    }
    // A spread chord's notes left over: on another of its staves, same measure, key and onset.
    for (size_t t = 0; t < truth.notes.size(); ++t) {
        const TEvalNote& a = truth.notes[t];
        // This runs after the measures have been matched, so a note read on its own stave has been
        // paired there first. A negative first stave means that the chord is not spread and the
        // note has no other place to be looked for.
        if (pairedTruth[t] || a.chordFirst < 0) continue;
        for (size_t f = 0; f < found.notes.size(); ++f) {
            const TEvalNote& b = found.notes[f];
            // For a chord over staves 0 to 1, a truth note on stave 1 may be met by one read on
            // stave 0 if measure, key and onset are equal. The duration is left to the pairing,
            // which counts the note wrong when it differs.
            if (pairedFound[f] || b.stave == a.stave || b.stave < a.chordFirst || b.stave > a.chordLast ||
                b.measure != a.measure || b.key != a.key || b.onset != a.onset)
                continue;
            // The note counts as pitch-only if either stave involved is, since the truth does not
            // vouch for the rhythm on that stave.
            pair(t, f, truth.pitchOnly.count({a.stave, a.measure}) > 0 || truth.pitchOnly.count({b.stave, b.measure}) > 0);
            break;
        }
    }
    // A marks-only page is scored by its marks alone, so the four mark tallies are carried into
    // fresh counts and the rest is dropped; added to a total, it leaves the note and stave figures
    // alone. Any verdicts asked for keep what the pairing above gave.
    if (truth.marksOnly) {
        TEvalCounts marks;
        std::copy(std::begin(counts.marks), std::end(counts.marks), std::begin(marks.marks));
        std::copy(std::begin(counts.marksFound), std::end(counts.marksFound), std::begin(marks.marksFound));
        std::copy(std::begin(counts.marksPlaced), std::end(counts.marksPlaced), std::begin(marks.marksPlaced));
        std::copy(std::begin(counts.marksRight), std::end(counts.marksRight), std::begin(marks.marksRight));
        return marks;
    }
    return counts;
}

std::string FiguresLine(const std::string& name, const TEvalCounts& c) {
    // An empty whole gives 0 rather than a division by zero, so 0.0% may mean that nothing was
    // expected; the counts beside it tell which.
    const auto rate = [](int a, int b) { return b > 0 ? 100.0 * a / b : 0.0; };
    char line[512];
    // The output is cut at the buffer's size and cannot run over it. The name is padded to 28
    // characters to line up the columns; a longer one is printed whole and pushes them to the
    // right.
    std::snprintf(line, sizeof line,
                  "%-28s notes %5d found %5d right %5.1f%% P %5.1f%% R %5.1f%% F1 %5.1f%% pitch %5.1f%% rhythm "
                  "%5.1f%% staves %d/%d measures %d/%d",
                  name.c_str(), c.truth, c.found, rate(c.right, c.truth), 100 * c.Precision(), 100 * c.Recall(),
                  100 * c.F1(), rate(c.pitch, c.truth), rate(c.rhythm, c.truth), c.stavesFound, c.stavesExpected,
                  c.measuresFound, c.measuresExpected);
    std::string text = line;
    std::snprintf(line, sizeof line, " rests %d found %d right %.1f%%", c.rests, c.restsFound, rate(c.restsRight, c.rests));
    text += line;
    if (c.pitchOnlyMeasures > 0) {
        std::snprintf(line, sizeof line, " pitch-only measures %d notes %d", c.pitchOnlyMeasures, c.pitchOnlyNotes);
        text += line;
    }
    if (c.tuplets > 0 || c.tupletsFound > 0) {
        std::snprintf(line, sizeof line, " tuplets %d found %d right %d", c.tuplets, c.tupletsFound, c.tupletsRight);
        text += line;
    }
    if (c.endings > 0 || c.endingsFound > 0) {
        std::snprintf(line, sizeof line, " endings %d found %d placed %d right %d", c.endings, c.endingsFound,
                      c.endingsPlaced, c.endingsRight);
        text += line;
    }
    if (c.diagrams > 0 || c.diagramsFound > 0) {
        std::snprintf(line, sizeof line, " diagrams %d found %d placed %d right %d", c.diagrams, c.diagramsFound,
                      c.diagramsPlaced, c.diagramsRight);
        text += line;
    }
    int any = 0;
    // Expected and found are both added, so that signs read on a page that has none still show.
    // Once any type has a count, all of them are printed.
    for (int t = 0; t < kSpannerTypes; ++t) any += c.spanners[t] + c.spannersFound[t];
    if (any > 0) {
        // Indexed by spanner type, so the names must stand in the order of the type constants. The
        // same holds for the names of the marks below, whose order is that of the words in
        // MarkType.
        const char* names[kSpannerTypes] = {"ties", "slurs", "hairpins"};
        for (int t = 0; t < kSpannerTypes; ++t) {
            std::snprintf(line, sizeof line, " %s %d found %d right %.1f%%", names[t], c.spanners[t],
                          c.spannersFound[t], rate(c.spannersRight[t], c.spanners[t]));
            text += line;
        }
    }
    any = 0;
    for (int t = 0; t < kMarkTypes; ++t) any += c.marks[t] + c.marksFound[t];
    if (any > 0) {
        const char* names[kMarkTypes] = {"dynamics", "arpeggios", "segnos", "codas", "pedals", "measure-repeats"};
        for (int t = 0; t < kMarkTypes; ++t) {
            std::snprintf(line, sizeof line, " %s %d found %d placed %d right %d", names[t], c.marks[t],
                          c.marksFound[t], c.marksPlaced[t], c.marksRight[t]);
            text += line;
        }
    }
    return text;
}

// The fewest insertions, deletions and replacements that turn one word into the other, kept in a
// single row of the table. It works on bytes: an accented letter of two bytes in UTF-8 can count
// as two. "Allegro" against "A1legro" gives 1.
int EditDistance(const std::string& a, const std::string& b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, because it is the diagonal
            // neighbour of the next column. Without it the replacement step would read the current
            // row in place of the one before.
            const int above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> WordsOfText(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Joins the words of the texts in their order, split at white space. CompareTexts works on single
// words, so where a text was broken into pieces does not matter to it.
std::vector<std::string> WordsOf(const std::vector<TEvalText>& texts) {
    std::vector<std::string> words;
    for (const TEvalText& t : texts)
        for (std::string& w : WordsOfText(t.text)) words.push_back(std::move(w));
    return words;
}

namespace {

// Which texts of the truth are lyric syllables placed: one read, same text, under the same note in
// the same verse. A syllable read places one syllable of the truth at most.
std::vector<bool> PlacedLyrics(const std::vector<TEvalText>& truth, const std::vector<TEvalText>& found) {
    // The result has an entry for each text of the truth, false for those that are no lyrics, so
    // it can be read with the same index as the texts. The hyphen is not compared: a syllable read
    // without its hyphen still counts as placed.
    std::vector<bool> placed(truth.size(), false), used(found.size(), false);
    for (size_t t = 0; t < truth.size(); ++t) {
        const TEvalText& a = truth[t];
        if (a.kind != kLyric) continue;
        for (size_t i = 0; i < found.size() && !placed[t]; ++i) {
            const TEvalText& f = found[i];
            if (!used[i] && f.kind == kLyric && f.stave == a.stave && f.measure == a.measure && f.onset == a.onset &&
                f.verse == a.verse && f.text == a.text)
                placed[t] = used[i] = true;
        }
    }
    return placed;
}

}  // namespace

TTextCounts CompareTexts(const TEvalPage& truth, const std::vector<std::string>& read,
                         const std::vector<TEvalText>* found) {
    TTextCounts counts;
    counts.read = int(read.size());
    std::vector<bool> taken(read.size(), false);
    // Exact words first, kind by kind; then the closest left over for the characters.
    std::vector<std::pair<int, std::string>> missed;
    // A word read once can serve one truth word. When the same word is expected in two kinds, the
    // kind that comes first takes it and the other goes to the missed ones.
    for (int kind = 0; kind < kTextKinds; ++kind)
        for (const TEvalText& t : truth.texts) {
            if (t.kind != kind) continue;
            for (const std::string& word : WordsOfText(t.text)) {
                ++counts.words[kind];
                counts.chars[kind] += int(word.size());
                size_t i = 0;
                while (i < read.size() && (taken[i] || read[i] != word)) ++i;
                if (i < read.size()) {
                    taken[i] = true;
                    ++counts.wordsRight[kind];
                    counts.charsRight[kind] += int(word.size());
                } else {
                    // A word without an exact match is kept with its kind and waits until all
                    // exact matches are made, so that a near miss cannot take a reading that
                    // another word matches fully.
                    missed.emplace_back(kind, word);
                }
            }
        }
    // Closest pairs first, so that a word read once gives its characters to the truth word it is
    // nearest, not to whichever came first.
    struct TPair {
        int distance;
        size_t missed, read;
    };
    std::vector<TPair> pairs;
    for (size_t m = 0; m < missed.size(); ++m)
        for (size_t i = 0; i < read.size(); ++i) {
            if (taken[i]) continue;
            const int d = EditDistance(missed[m].second, read[i]);
            // A pair is of use just when some characters survive: "con" against "rit" has distance
            // 3 for 3 characters and is not offered. This also keeps the characters credited below
            // above 0.
            if (d < int(missed[m].second.size())) pairs.push_back({d, m, i});
        }
    // Pairs at the same distance keep the order they were made in, by missed word and then by word
    // read, so the same input gives the same figures each time.
    std::stable_sort(pairs.begin(), pairs.end(), [](const TPair& a, const TPair& b) { return a.distance < b.distance; });
    std::vector<bool> paired(missed.size(), false);
    for (const TPair& pair : pairs) {
        if (paired[pair.missed] || taken[pair.read]) continue;
        paired[pair.missed] = true;
        taken[pair.read] = true;
        const auto& [kind, word] = missed[pair.missed];
        // The word is credited with its length less the distance: "Allegro" read as "A1legro"
        // gives 6 of 7 characters. The word itself stays not right.
        counts.charsRight[kind] += int(word.size()) - pair.distance;
    }
    // What is left are words read that no truth word took, neither exactly nor as a near miss.
    // This count must follow both passes.
    counts.extra = int(std::count(taken.begin(), taken.end(), false));
    if (found != nullptr) {
        const std::vector<bool> placed = PlacedLyrics(truth.texts, *found);
        counts.placed = int(std::count(placed.begin(), placed.end(), true));
    }
    // Counted by text and not by word, since a syllable is placed as a whole: two words sung on
    // one note add 2 to the words and 1 here.
    for (const TEvalText& t : truth.texts) counts.syllables += t.kind == kLyric ? 1 : 0;
    return counts;
}

void PrintUnplacedLyrics(const TEvalPage& truth, const TEvalPage& found) {
    const std::vector<bool> placed = PlacedLyrics(truth.texts, found.texts);
    for (size_t i = 0; i < truth.texts.size(); ++i) {
        const TEvalText& t = truth.texts[i];
        if (t.kind != kLyric || placed[i]) continue;
        // Lists what was read in the same stave and measure as onset/verse:text. An entry with the
        // right text shows that the syllable was read but put under another note or verse; an
        // empty list shows that none was read there.
        std::string there;
        for (const TEvalText& f : found.texts)
            if (f.kind == kLyric && f.stave == t.stave && f.measure == t.measure)
                there += " " + std::to_string(f.onset) + "/" + std::to_string(f.verse) + ":" + f.text;
        std::printf("  unplaced stave %d measure %d onset %d verse %d %s; read:%s\n", t.stave, t.measure, t.onset,
                    t.verse, t.text.c_str(), there.c_str());
    }
}

// Adds raw counts, as TEvalCounts::Add does, so that the percentages of a whole run come from its
// sums.
void TTextCounts::Add(const TTextCounts& o) {
    for (int k = 0; k < kTextKinds; ++k) {
        words[k] += o.words[k];
        wordsRight[k] += o.wordsRight[k];
        chars[k] += o.chars[k];
        charsRight[k] += o.charsRight[k];
    }
    syllables += o.syllables;
    placed += o.placed;
    read += o.read;
    extra += o.extra;
}

std::string TextFiguresLine(const TTextCounts& c, bool placement) {
    const auto percent = [](int part, int whole) { return whole > 0 ? 100.0 * part / whole : 0.0; };
    char line[512];
    std::string text;
    const char* names[kTextKinds] = {"lyrics", "titles", "directions"};
    for (int k = 0; k < kTextKinds; ++k) {
        std::snprintf(line, sizeof line, "%s%s %4d ", text.empty() ? "" : " ", names[k], c.words[k]);
        text += line;
        // The share of placed syllables is left out unless asked for, because CompareTexts counts
        // placements just when it is given the found texts; without them the line would show a
        // rate that was not measured.
        if (k == kLyric && placement) {
            std::snprintf(line, sizeof line, "placed %5.1f%% ", percent(c.placed, c.syllables));
            text += line;
        }
        std::snprintf(line, sizeof line, "words %5.1f%% chars %5.1f%%", percent(c.wordsRight[k], c.words[k]),
                      percent(c.charsRight[k], c.chars[k]));
        text += line;
    }
    // Read and extra are totals over all kinds, as a word read does not say which kind it belongs
    // to until a truth word takes it.
    std::snprintf(line, sizeof line, " read %d extra %d", c.read, c.extra);
    return text + line;
}

}  // namespace omreval
