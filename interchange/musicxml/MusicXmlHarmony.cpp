// Chord symbols and fretboard frames.
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/musicxml/MusicXmlValues.h"
#include "interchange/musicxml/XmlTree.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/tables/GuitarChunkData.h"

using qvxml::Atoi;
using qvxml::ValueOf;

namespace {

// The field lengths of the chord's name texts, terminator excluded.
constexpr size_t kQualityLength = CGuitarChunkData::kTonalitySize - 1;
constexpr size_t kNumberLength = CGuitarChunkData::kExtensionSize - 1;
constexpr size_t kAdditionsLength = CGuitarChunkData::kAugmentationSize - 1;
// A frame's strings and rows are 4-bit fields.
constexpr int32_t kMaxFrameField = 15;

// One row of the kind table. ReadKind compares an element's text with kind and copies the other
// three texts into the chord's name, each cut to its field length.
struct TKindName {
    const char* kind;
    const char* quality;
    const char* number;
    const char* additions;
};

// A kind without a row here makes ReadKind fail, and ReadHarmony then places no chord. A
// minor-seventh becomes "min" and "7"; a major-minor carries its seventh in the additions instead.
const TKindName kKindNames[] = {
    {"major", "", "", ""},
    {"minor", "min", "", ""},
    {"augmented", "aug", "", ""},
    {"diminished", "dim", "", ""},
    {"dominant", "", "7", ""},
    {"major-seventh", "maj", "7", ""},
    {"minor-seventh", "min", "7", ""},
    {"diminished-seventh", "dim", "7", ""},
    {"augmented-seventh", "aug", "7", ""},
    {"half-diminished", "", "", ""},
    {"major-minor", "min", "", "(maj7)"},
    {"major-sixth", "", "6", ""},
    {"minor-sixth", "min", "6", ""},
    {"dominant-ninth", "", "9", ""},
    {"major-ninth", "maj", "9", ""},
    {"minor-ninth", "min", "9", ""},
    {"dominant-11th", "", "11", ""},
    {"major-11th", "maj", "11", ""},
    {"minor-11th", "min", "11", ""},
    {"dominant-13th", "", "13", ""},
    {"major-13th", "maj", "13", ""},
    {"minor-13th", "min", "13", ""},
    {"suspended-second", "", "", "sus2"},
    {"suspended-fourth", "", "", "sus4"},
    {"Neapolitan", "", "", "N"},
    {"Italian", "", "", "It"},
    {"French", "", "", "Fr"},
    {"German", "", "", "Ge"},
    {"pedal", "", "", "ped"},
    {"power", "", "", "5"},
    {"Tristan", "", "", "Tristan"},
};

// The chord's name fields while they are read; written to the chord record at the end.
struct TChordName {
    // The letter counts from C = 1 to B = 7 in the kLetterMask bits, with kSharp or kFlat added
    // for an alteration.
    uint8_t root = 0;
    // Stays 0 when the harmony has no bass or its step cannot be read.
    uint8_t bass = 0;
    std::string quality;
    std::string number;
    std::string additions;
};

// Cutting at every change keeps the text within the record's field. The cut falls at the end, so
// it can also take off a closing parenthesis, which ReadDegree allows for.
void SetAdditions(TChordName& name, const std::string& text) { name.additions = text.substr(0, kAdditionsLength); }

// Root or bass: the step child first, then optionally the alteration.
bool ReadChordNote(const CQVXmlElement* element, const char* stepName, const char* alterName, uint8_t& field) {
    const CQVXmlElement* step = element->GetFirstChild();
    if (step == nullptr || !step->IsNamed(stepName)) return false;
    static const char kSteps[] = "CDEFGAB";
    uint8_t letter = 0;
    for (uint8_t i = 0; i < 7; ++i) {
        if (step->TextEquals(std::string_view(&kSteps[i], 1))) letter = uint8_t(i + 1);
    }
    // The old letter is cleared before the check, so a step that names no letter leaves none
    // behind.
    field &= uint8_t(~CGuitarChunkData::kLetterMask);
    if (letter == 0) return false;
    field |= letter;
    // Only the element right after the step counts as the alteration, and only "1" and "-1" change
    // the field; other values keep the plain letter.
    const CQVXmlElement* alter = step->GetNextSibling();
    if (alter != nullptr && alter->IsNamed(alterName)) {
        if (alter->TextEquals("1")) field = uint8_t((field & CGuitarChunkData::kLetterMask) | CGuitarChunkData::kSharp);
        else if (alter->TextEquals("-1")) field = uint8_t((field & CGuitarChunkData::kLetterMask) | CGuitarChunkData::kFlat);
    }
    return true;
}

// Finds the row whose kind equals the element's text and fills the three name texts from it.
// longQualities is the reader's own setting, negative until a chord decides it, so the first chord
// that does settles it for later ones.
bool ReadKind(const CQVXmlElement* element, TChordName& name, bool& parentheses, int& longQualities) {
    parentheses = qvxml::Attribute(element, "parentheses-degrees") == "yes";
    for (const TKindName& entry : kKindNames) {
        if (!element->TextEquals(entry.kind)) continue;
        // The kind's displayed text tells whether major and minor are spelled long or short.
        const std::string quality = entry.quality;
        const std::string shown = qvxml::Attribute(element, "text");
        // For a "min" row the text "min7" sets 1 and "m7" sets 0. The whole word is tested first
        // because it begins with the short letter too. A text such as "-7" decides nothing and
        // leaves the choice to a later chord.
        if (longQualities < 0 && (quality == "min" || quality == "maj") && !shown.empty()) {
            if (shown.compare(0, 3, quality) == 0) longQualities = 1;
            else if (shown[0] == (quality == "min" ? 'm' : 'M')) longQualities = 0;
        }
        name.quality = NormalizeChordTonality(entry.quality).substr(0, kQualityLength);
        name.number = std::string(entry.number).substr(0, kNumberLength);
        SetAdditions(name, entry.additions);
        return true;
    }
    return false;
}

// Appends one degree, such as "#9" or "add9", to the additions. The value, alter and type children
// must come in that order; a degree that breaks this is skipped and the chord is kept.
void ReadDegree(const CQVXmlElement* element, TChordName& name, bool parentheses, bool& opened) {
    if (qvxml::Attribute(element, "print-object") == "no") return;
    const CQVXmlElement* value = element->GetFirstChild();
    if (value == nullptr || !value->IsNamed("degree-value") || ValueOf(value) < 1) return;
    const CQVXmlElement* alter = value->GetNextSibling();
    if (alter == nullptr || !alter->IsNamed("degree-alter")) return;
    // The alteration must read as a number.
    const std::string alterText = alter->GetText();
    const size_t digit = alterText.find_first_of("0123456789");
    if (digit == std::string::npos) return;
    const CQVXmlElement* type = alter->GetNextSibling();
    if (type == nullptr || !type->IsNamed("degree-type") || type->IsTextEmpty()) return;
    const int32_t amount = Atoi(alterText);
    const bool plusMinus = qvxml::Attribute(alter, "plus-minus") == "yes";
    const char* prefix = nullptr;
    // Only the sign of the alteration matters: value 9 with 1 gives "#9" or "+9", value 5 with -1
    // gives "b5" or "-5". An alteration of 0 prints only for the type "add".
    if (amount > 0) prefix = plusMinus ? "+" : "#";
    else if (amount < 0) prefix = plusMinus ? "-" : "b";
    else if (type->TextEquals("add")) prefix = "add";
    else return;
    char text[32];
    std::snprintf(text, sizeof(text), "%s%d", prefix, ValueOf(value));
    // Without parentheses, "b5" and then "#9" give "b5#9". With them the first degree writes
    // "(b5)" and the next reopens the group to make "(b5#9)".
    if (!parentheses) {
        SetAdditions(name, name.additions + text);
    } else if (!opened) {
        SetAdditions(name, name.additions + "(" + text + ")");
        // A flag is needed because a kind's own text may already end in a parenthesis: "(maj7)"
        // followed by a first degree "#9" becomes "(maj7)(#9)", not one merged group.
        opened = true;
    } else if (!name.additions.empty() && name.additions.back() == ')') {
        SetAdditions(name, name.additions.substr(0, name.additions.size() - 1) + text + ")");
    }
}

// Handles one end of a barre. A stop needs a start on a lower string index from a note read before
// it; without one, or without a type, the result is false and ReadFrame stops there.
bool ReadBarre(const CQVXmlElement* element, CGuitarChordChunk& chord, int32_t string, int32_t fret) {
    std::string type;
    if (!element->FindAttribute("type", type)) return false;
    if (type == "start") {
        chord.SetBarreFret(string, fret);
    } else if (type == "stop") {
        // Searching down from the string below takes the nearest barre start.
        for (int32_t j = string - 1; j >= 0; --j) {
            if ((chord.GetChord().strings[size_t(j)] & CGuitarChunkData::kBarre) != 0) {
                chord.SetBarreEnd(j, string);
                return true;
            }
        }
        return false;
    }
    return true;
}

// Reads string, fret, then optional fingering and barre, in that order. The marker is set before
// the barre is checked, so a note that fails late still leaves its marker on the chord.
bool ReadFrameNote(const CQVXmlElement* element, CGuitarChordChunk& chord, int32_t strings, int32_t frets,
                   int32_t firstFret) {
    const CQVXmlElement* child = element->GetFirstChild();
    if (child == nullptr || !child->IsNamed("string")) return false;
    // The file's string numbers run opposite to the indexes: on six strings, string 6 is index 0
    // and string 1 is index 5.
    const int32_t index = strings - ValueOf(child);
    if (index < 0 || index >= strings) return false;
    child = child->GetNextSibling();
    if (child == nullptr || !child->IsNamed("fret")) return false;
    // Frets count from the frame's first fret, where an open string stays open; the frame's rows
    // are 1 to its frets (the field counts the nut's row too).
    int64_t fret = ValueOf(child);
    // With a first fret of 5, fret 7 lands on row 3, while fret 3 gives -1 and is rejected below.
    if (firstFret != 0 && fret != 0) fret = fret + 1 - firstFret;
    if (fret < 0 || fret > frets - 1) return false;
    chord.SetString(index, int32_t(fret), CGuitarChunkData::kMarker);
    child = child->GetNextSibling();
    if (child != nullptr && child->IsNamed("fingering")) child = child->GetNextSibling();
    if (child != nullptr && child->IsNamed("barre")) {
        if (!ReadBarre(child, chord, index, int32_t(fret))) return false;
        child = child->GetNextSibling();
    }
    return child == nullptr;
}

// Each part is written back as soon as it is read, so an early return keeps what was valid up to
// there. The notes go straight to the chord and not into data, so data must not be written back
// after them.
void ReadFrame(const CQVXmlElement* element, CGuitarChordChunk& chord) {
    CGuitarChunkData data = chord.GetChord();
    const CQVXmlElement* child = element->GetFirstChild();
    if (child == nullptr || !child->IsNamed("frame-strings")) return;
    const int32_t strings = ValueOf(child);
    if (strings < 1 || strings > kMaxFrameField) return;
    data.frame = uint8_t((strings << 4) | (data.frame & 0x0F));
    chord.SetChord(data);
    child = child->GetNextSibling();
    if (child == nullptr || !child->IsNamed("frame-frets")) return;
    // One row is added for the nut: six strings with four frets in the file are stored as 0x65.
    // The 4-bit field therefore admits 1 to 14 frets from the file.
    const int32_t frets = ValueOf(child) + 1;
    if (frets < 2 || frets > kMaxFrameField) return;
    data.frame = uint8_t((strings << 4) | frets);
    chord.SetChord(data);
    child = child->GetNextSibling();
    int32_t firstFret = 0;
    if (child != nullptr && child->IsNamed("first-fret")) {
        firstFret = ValueOf(child);
        if (firstFret < 0 || firstFret > kMaxFrameField) return;
        child = child->GetNextSibling();
    }
    data.position = uint8_t((data.position & ~0x0F) | firstFret);
    chord.SetChord(data);
    // A frame without notes ends here, before the muting step, so its strings are not marked as
    // muted.
    if (child == nullptr || !child->IsNamed("frame-note")) return;
    for (; child != nullptr; child = child->GetNextSibling()) {
        if (!child->IsNamed("frame-note") || !ReadFrameNote(child, chord, strings, frets, firstFret)) return;
    }
    // A barre's stop may stand on a later note than its start, so unfinished ones can only be told
    // once all notes are read.
    chord.ClearUnfinishedBarres();
    // Strings the file does not mention become muted. An open string was given its marker by
    // ReadFrameNote and is left alone.
    for (int32_t i = 0; i < strings; ++i) {
        int32_t fret = 0;
        const uint16_t flags = chord.GetString(i, fret);
        if ((flags & (CGuitarChunkData::kMarker | CGuitarChunkData::kMuted)) == 0)
            chord.SetString(i, 0, CGuitarChunkData::kMuted);
    }
}

}  // namespace

// Builds the chord symbol outside the score and hands it to the measure only when its name is read
// and the measure found. Each return of false comes before that and frees the chord with its
// pointer.
bool CMusicXmlReader::ReadHarmony(const CQVXmlElement* element, int32_t part, int32_t column, int64_t offset) {
    auto chord = std::make_unique<CGuitarChordChunk>(uint32_t(m_transaction->NextObjectId()));
    std::string po;
    std::string pf;
    const bool hasPo = element->FindAttribute("print-object", po);
    const bool hasPf = element->FindAttribute("print-frame", pf);
    uint8_t mode = 0;
    bool hidden = false;
    // Without print-frame the mode is 0, and with "no" it is 3, whatever print-object says.
    // Another print-frame value gives 2 when print-object is absent, 1 when it shows the chord and
    // 0 when it hides it.
    if (!hasPo) {
        mode = !hasPf ? 0 : pf == "no" ? 3 : 2;
    } else if (po == "no") {
        hidden = true;
        mode = hasPf && pf == "no" ? 3 : 0;
    } else {
        mode = !hasPf ? 0 : pf == "no" ? 3 : 1;
    }
    chord->SetDisplayMode(mode);
    if (hidden) chord->SetHiddenFlag(true);

    const CQVXmlElement* root = nullptr;
    const CQVXmlElement* kind = nullptr;
    const CQVXmlElement* bass = nullptr;
    const CQVXmlElement* frame = nullptr;
    const CQVXmlElement* staffChild = nullptr;
    std::vector<const CQVXmlElement*> degrees;
    // The first root, kind and bass count, but the last frame and staff; degrees are kept in file
    // order, which is the order they are printed in.
    for (const CQVXmlElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        const std::string& name = c->GetName();
        if (name == "root" && root == nullptr) root = c;
        else if (name == "kind" && kind == nullptr) kind = c;
        else if (name == "bass" && bass == nullptr) bass = c;
        else if (name == "degree") degrees.push_back(c);
        else if (name == "frame") frame = c;
        else if (name == "staff") staffChild = c;
    }
    TChordName name;
    bool parentheses = false;
    if (root == nullptr || kind == nullptr || !ReadChordNote(root, "root-step", "root-alter", name.root) ||
        !ReadKind(kind, name, parentheses, m_longQualities))
        return false;
    // The result is ignored on purpose of the flow: a bass that cannot be read costs only the
    // bass, not the chord.
    if (bass != nullptr) ReadChordNote(bass, "bass-step", "bass-alter", name.bass);
    bool opened = false;
    for (const CQVXmlElement* degree : degrees) ReadDegree(degree, name, parentheses, opened);
    chord->SetChordName(name.root, name.bass, name.quality.c_str(), name.number.c_str(), name.additions.c_str());
    if (frame != nullptr) ReadFrame(frame, *chord);

    // Staff numbers start at 1 in the file and at 0 here; a missing or empty staff element means
    // the part's first staff.
    const int32_t staffIndex = staffChild != nullptr && !staffChild->IsTextEmpty() ? ValueOf(staffChild) - 1 : 0;
    TMusicXmlStaff* staff = GetStaffRecord(part, staffIndex);
    CMeasure* measure = staff != nullptr ? staff->staff->GetMeasure(column) : nullptr;
    if (measure == nullptr) return false;
    const bool relativeX = !qvxml::Attribute(element, "relative-x").empty();
    const int32_t x = NotePosition(offset);
    chord->SetPosition(x);
    // The measure owns the chord from here on, so the steps below work through the plain pointer.
    auto* placed = static_cast<CGuitarChordChunk*>(measure->AdoptChunk(std::move(chord)));
    if (relativeX) return true;

    // Chord symbols at one place spread over the second half of the way from the vertical event
    // before them.
    auto* previous = dynamic_cast<CGuitarChordChunk*>(measure->GetPreviousChunk(placed, CGuitarChordChunk::kTag));
    if (previous == nullptr || previous->GetPosition() != x) return true;
    std::vector<CMeasureChunk*> group;
    int32_t z = 0;
    // Positions are not compared on this walk, because earlier calls have already moved the first
    // chords of the group left of x. Inserting at the front keeps them in score order, and z stays
    // 0 when no vertical event comes before.
    for (CMeasureChunk* c = measure->GetPreviousChunk(placed, 0); c != nullptr; c = measure->GetPreviousChunk(c, 0)) {
        if (c->GetTag() == CVerticalEventChunk::kTag) {
            z = c->GetPosition();
            break;
        }
        if (c->GetTag() == CGuitarChordChunk::kTag) group.insert(group.begin(), c);
    }
    group.push_back(placed);
    const double n = double(group.size());
    for (size_t k = 1; k < group.size(); ++k) {
        // With z = 20, x = 100 and three chords, the first two go to 73 and 86. The formula would
        // give x for the last one, so the new chord needs no move.
        const double position = (double(x) + z) / 2 + double(k) * (double(x) - z) / (2 * n);
        group[k - 1]->SetPosition(int32_t(position));
    }
    // The positions were changed in place, while searches such as TakeEvent rely on the chunks
    // standing in position order.
    measure->SortChunks();
    return true;
}
