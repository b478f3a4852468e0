// Notes, rests and chords, with their beams, ties, slurs, tuplets, articulations and lyrics.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

#include "edit/UndoTransaction.h"
#include "interchange/musicxml/MusicXmlReader.h"
#include "interchange/musicxml/MusicXmlValues.h"
#include "interchange/musicxml/XmlTree.h"
#include "score/containers/DrumKitMaps.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/StoredRanges.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

using qvxml::Atoi;
using qvxml::ValueOf;

namespace {

// The duration code of a quarter note: longer notes have no beams of their own.
constexpr int32_t kQuarterCode = 4;

// Staff selectors of a head's position word: the staff before, the own staff, the staff after.
constexpr int32_t kSelectorAbove = 0x200000;
constexpr int32_t kSelectorOwn = 0x80000;
constexpr int32_t kSelectorBelow = 0x10000;
// Stem parameter of a partial beam's side (0 backward, 1 forward).
constexpr int32_t kParamHookSide = 5;
// Tablature note parameter holding the fret.
constexpr int32_t kParamFret = 5;
// Ratios of a tuplet the model can time.
constexpr int32_t kMaxTupletCount = 255;

int32_t TypeCode(const CQVXmlElement* element) {
    static const struct {
        const char* text;
        int32_t code;
    } kTypes[] = {{"long", 1},  {"breve", 1}, {"whole", 2}, {"half", 3},   {"quarter", 4}, {"eighth", 5},
                  {"16th", 6},  {"32nd", 7},  {"64th", 8},  {"128th", 9},  {"256th", 9}};
    for (const auto& type : kTypes) {
        if (element->TextEquals(type.text)) return type.code;
    }
    return 0;
}

// Whether the note is a quarter or longer that starts or stops a two-note tremolo: its beams are
// the tremolo's strokes.
bool LongTremoloMember(const CQVXmlElement* note) {
    const CQVXmlElement* type = qvxml::LastChild(note, "type");
    const int32_t code = type != nullptr ? TypeCode(type) : 0;
    if (code == 0 || code > kQuarterCode) return false;
    for (const CQVXmlElement* n = note->GetFirstChild(); n != nullptr; n = n->GetNextSibling()) {
        if (!n->IsNamed("notations")) continue;
        for (const CQVXmlElement* o = n->GetFirstChild(); o != nullptr; o = o->GetNextSibling()) {
            if (!o->IsNamed("ornaments")) continue;
            for (const CQVXmlElement* t = o->GetFirstChild(); t != nullptr; t = t->GetNextSibling()) {
                const std::string kind = t->IsNamed("tremolo") ? qvxml::Attribute(t, "type", "single") : "";
                if (kind == "start" || kind == "stop") return true;
            }
        }
    }
    return false;
}

uint8_t AccidentalShape(const CQVXmlElement* element) {
    if (element->TextEquals("sharp") || element->TextEquals("natural-sharp")) return CNoteChunk::kSharp;
    if (element->TextEquals("flat") || element->TextEquals("natural-flat")) return CNoteChunk::kFlat;
    if (element->TextEquals("natural")) return CNoteChunk::kNatural;
    if (element->TextEquals("double-sharp") || element->TextEquals("sharp-sharp")) return CNoteChunk::kDoubleSharp;
    if (element->TextEquals("flat-flat")) return CNoteChunk::kDoubleFlat;
    return CNoteChunk::kNoAccidental;
}

// The shape, in parentheses when the element asks for them (as our own files write a cautionary one).
uint8_t AccidentalCode(const CQVXmlElement* element) {
    const uint8_t shape = AccidentalShape(element);
    if (shape == CNoteChunk::kNoAccidental || qvxml::Attribute(element, "parentheses") != "yes") return shape;
    return uint8_t(shape | CNoteChunk::kParenthesized);
}

// The alteration an accidental code sounds.
int32_t AlterationOfCode(uint8_t code) {
    switch (code) {
        case CNoteChunk::kSharp: return 1;
        case CNoteChunk::kDoubleSharp: return 2;
        case CNoteChunk::kFlat: return -1;
        case CNoteChunk::kDoubleFlat: return -2;
        default: return 0;
    }
}

uint8_t CodeOfAlteration(int32_t alteration) {
    switch (alteration) {
        case 1: return CNoteChunk::kSharp;
        case 2: return CNoteChunk::kDoubleSharp;
        case -1: return CNoteChunk::kFlat;
        case -2: return CNoteChunk::kDoubleFlat;
        default: return CNoteChunk::kNatural;
    }
}

// A whole number of semitones from -2 to 2 in an alter element; false for anything else (quarter
// tones among them).
bool ReadAlter(const CQVXmlElement* element, int32_t& alteration) {
    const std::string text = element->GetText();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(value >= -2 && value <= 2) || value != double(int32_t(value))) return false;
    alteration = int32_t(value);
    return true;
}

// Step (C 0 .. B 6) and octave from the two children of a pitch or unpitched element, and the
// alteration of a pitch.
void ReadStepOctave(const CQVXmlElement* element, const char* stepName, const char* octaveName, int32_t& step,
                    int32_t& octave, bool* altered = nullptr, int32_t* alteration = nullptr) {
    step = 0;
    octave = 4;
    for (const CQVXmlElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (altered != nullptr && c->IsNamed("alter")) *altered = ReadAlter(c, *alteration);
        if (c->IsNamed(stepName)) {
            static const char kSteps[] = "CDEFGAB";
            for (int32_t i = 0; i < 7; ++i) {
                if (c->TextEquals(std::string_view(&kSteps[i], 1))) step = i;
            }
        } else if (c->IsNamed(octaveName)) {
            // MusicXML octaves run from 0 to 9; others would leave the staff's range of words.
            octave = std::clamp(ValueOf(c), 0, 9);
        }
    }
}

int32_t Placement(const CQVXmlElement* element) {
    const std::string placement = qvxml::Attribute(element, "placement");
    return placement == "above" ? 1 : placement == "below" ? 2 : 0;
}

}  // namespace

// What a note element says besides its notations.
struct CMusicXmlReader::TNoteValues {
    int64_t duration = 1;
    int32_t voice = 1;
    TMusicXmlStaff* staff = nullptr;
    int32_t code = 0;
    int32_t dots = 0;
    int32_t step = 0;
    int32_t octave = 3;
    bool chord = false;
    bool rest = false;
    // A rest the file calls a whole-bar rest (measure="yes").
    bool wholeBar = false;
    // A rest whose staff place the file gives (display-step and display-octave).
    bool restPlaced = false;
    bool typed = false;
    bool grace = false;
    int32_t stemDirection = 0;
    uint8_t accidental = 0;
    // The pitch's alteration, when it is a whole number of semitones.
    bool altered = false;
    int32_t alteration = 0;
    // A pitch, not a display place of an unpitched note.
    bool pitched = false;
    bool tieStart = false;
    bool tieStop = false;
    std::string instrument;
    CBeamChunkData* beam = nullptr;
    int32_t hook = 0;
    std::vector<CLyricSyllable> syllables;
    // Filled while the note is placed.
    CMeasure* measure = nullptr;
    CVerticalEventChunk* event = nullptr;
    int32_t part = 0;
};

void CMusicXmlReader::DurationToCode(int64_t duration, int32_t& code, int32_t& dots) const {
    const double x = double(duration) / double(m_divisions);
    dots = 0;
    if (x >= 8) code = 1;
    else if (x >= 6) code = 2, dots = 1;
    else if (x >= 4) code = 2;
    else if (x >= 3.5) code = 3, dots = 2;
    else if (x >= 3) code = 3, dots = 1;
    else if (x >= 2) code = 3;
    else if (x >= 1.5) code = 4, dots = 1;
    else if (x >= 1) code = 4;
    else if (x >= 0.5) code = 5;
    else if (x >= 0.25) code = 6;
    else if (x >= 0.125) code = 7;
    else if (x >= 0.0625) code = 8;
    else code = 9;
}

namespace {

// The written length of a duration code with its dots, in 64ths of a 128th.
int64_t WrittenLength(int32_t code, int32_t dots) {
    const int64_t plain = int64_t{1} << (6 + CDurationChunk::kLastCode - std::clamp(code, 1, CDurationChunk::kLastCode));
    int64_t length = plain;
    for (int32_t d = 1; d <= dots; ++d) length += plain >> d;
    return length;
}

// The MIDI key of a step (C 0 .. B 6), octave and alteration.
int32_t PitchKey(int32_t step, int32_t octave, int32_t alteration) {
    static constexpr int32_t kStepKeys[7] = {0, 2, 4, 5, 7, 9, 11};
    return std::clamp(12 * (octave + 1) + kStepKeys[std::clamp(step, 0, 6)] + alteration, 0, 127);
}

}  // namespace

int32_t CMusicXmlReader::PercussionPosition(int32_t lines, int32_t step, int32_t octave) {
    const int32_t a = step + 7 * octave + 32740;
    switch (lines) {
        case 1:
        case 3: return a + 2;
        case 2: return a + 4;
        case 4: return a - 1;
        case 5: return a - 2;
        default: return a;
    }
}

CVerticalEventChunk* CMusicXmlReader::TakeEvent(CMeasure* measure, int32_t position) {
    // Notes mostly come in time order and the chunks stand in position order: the search runs back
    // from the end and stops before the place.
    const auto& chunks = measure->GetChunks();
    for (auto it = chunks.rbegin(); it != chunks.rend() && (*it)->GetPosition() >= position; ++it) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(*it);
        if (event != nullptr && event->GetPosition() == position && !event->IsGrace()) return event;
    }
    return CVerticalEventChunk::InsertInMeasure(m_transaction, measure, position);
}

void CMusicXmlReader::FillVoiceGap(CVerticalEventChunk* target, int32_t slot, int64_t offset, int64_t end) {
    CMeasure* measure = target->GetMeasure();
    if (measure == nullptr || slot < 0 || slot >= CVerticalEventChunk::kVoices) return;
    int64_t& voiceEnd = m_voiceEnds.try_emplace(measure).first->second[size_t(slot)];
    // The model starts an event where the latest of its voices ended: another voice already at the
    // offset times the event, and the gap needs no rests.
    bool timed = false;
    for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        if (v != slot && !target->IsVoiceFree(v)) timed = true;
    }
    // The gap is cut into the longest rests that fit, counted in 1/256 of a division (at divisions 1
    // a hundred-twenty-eighth is 8 of them); a rest shorter than that is left out.
    constexpr int64_t kFraction = 256;
    // A hostile offset far past the measure gets no more rests than a few measures need.
    constexpr int32_t kMostRests = 64;
    const auto position = [this](int64_t at) {
        const int32_t place = Clamp(Scaled(at + kFraction) / kFraction - 1);
        return m_divisionUnit > 0 ? place : std::max(0, place);
    };
    const auto length = [this](int32_t code) { return int64_t(m_divisions) << (12 - code); };
    const int32_t limit = NotePosition(offset);
    int64_t at = voiceEnd * kFraction;
    const int64_t to = offset * kFraction;
    for (int32_t count = 0; !timed && at < to && count < kMostRests; ++count) {
        int32_t code = CDurationChunk::kFirstCode;
        while (code < CDurationChunk::kLastCode && length(code) > to - at) ++code;
        if (length(code) > to - at || position(at) >= limit) break;
        CVerticalEventChunk* event = TakeEvent(measure, position(at));
        if (event == nullptr || !event->IsVoiceFree(slot)) break;
        CDurationChunk* rest = CRestChunk::InsertInVoice(m_transaction, event, slot, code);
        if (rest == nullptr) break;
        rest->HideUndoable(m_transaction, true);
        at += length(code);
    }
    voiceEnd = std::max(voiceEnd, end);
}

bool CMusicXmlReader::ReadNote(const CQVXmlElement* element, int32_t part, int32_t column, int64_t& offset,
                               TChordContext& chord) {
    TNoteValues v;
    TMusicXmlNote note;
    const bool tremoloStrokeBeams = LongTremoloMember(element);
    v.part = part;
    v.staff = GetStaffRecord(part, 0);
    bool staffMissing = false;
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        if (name == "chord") {
            v.chord = true;
        } else if (name == "rest") {
            v.rest = true;
            v.wholeBar = qvxml::Attribute(child, "measure") == "yes";
            if (child->HasChildren()) {
                v.restPlaced = true;
                ReadStepOctave(child, "display-step", "display-octave", v.step, v.octave);
            }
        } else if (name == "duration") {
            v.duration = ValueOf(child);
        } else if (name == "voice") {
            v.voice = ValueOf(child);
        } else if (name == "staff") {
            const int32_t staff = ValueOf(child);
            v.staff = GetStaffRecord(part, staff > 0 ? staff - 1 : 0);
            staffMissing = v.staff == nullptr;
        } else if (name == "type") {
            v.code = TypeCode(child);
            v.typed = true;
        } else if (name == "dot") {
            ++v.dots;
        } else if (name == "pitch") {
            v.pitched = true;
            v.altered = true;
            v.alteration = 0;
            ReadStepOctave(child, "step", "octave", v.step, v.octave, &v.altered, &v.alteration);
        } else if (name == "unpitched") {
            ReadStepOctave(child, "display-step", "display-octave", v.step, v.octave);
        } else if (name == "grace") {
            v.grace = true;
        } else if (name == "stem") {
            if (child->TextEquals("up")) v.stemDirection = -1;
            else if (child->TextEquals("down")) v.stemDirection = 1;
        } else if (name == "accidental") {
            v.accidental = AccidentalCode(child);
        } else if (name == "beam") {
            ++note.beamElements;
            // A quarter or longer in a two-note tremolo has no beam: its beams are the tremolo's.
            if (v.staff != nullptr && !tremoloStrokeBeams) ReadBeam(child, v.grace ? v.voice + 100 : v.voice, v.staff->staff, v.beam, v.hook);
        } else if (name == "notations") {
            ReadNotations(child, note);
        } else if (name == "time-modification") {
            ReadTimeModification(child, note);
        } else if (name == "tie") {
            const std::string type = qvxml::Attribute(child, "type");
            if (type == "start") v.tieStart = true;
            else if (type == "stop") v.tieStop = true;
        } else if (name == "instrument") {
            v.instrument = qvxml::Attribute(child, "id");
        } else if (name == "lyric") {
            if (v.staff != nullptr) ReadLyric(child, v.syllables, *v.staff, v.voice);
        }
    }
    v.tieStart = v.tieStart || note.tiedStart;
    v.tieStop = v.tieStop || note.tiedStop;
    const bool advances = !v.chord && !v.grace;
    if (v.code == 0) DurationToCode(v.duration, v.code, v.dots);
    const int64_t breve = int64_t{m_divisions} * 8;
    // A rest that fills its measure from the start, called so or without a written value, is a
    // whole-bar rest: a whole rest, whatever the time signature. One called so that lasts other than
    // the signature says (a measure without one, senza misura) keeps the length it is written with.
    const bool fillsSignature = m_measureLength > 0 && v.duration == m_measureLength;
    const bool wholeBarRest = v.rest && !v.chord && !v.grace && offset == 0 && fillsSignature && (v.wholeBar || !v.typed);
    // Longer than a breve (a long, a maxima): a breve now, the rest after the measure.
    const bool longerThanBreve = !wholeBarRest && !v.grace && v.duration > breve;
    if (wholeBarRest) {
        v.code = 2;
        v.dots = 0;
    } else if (longerThanBreve) {
        v.code = CDurationChunk::kFirstCode;
        v.dots = 0;
    }
    v.dots = std::min(v.dots, CDurationChunk::kMaxDots);
    // A note on a staff the part cannot hold is left out; the time goes on.
    if (staffMissing || v.staff == nullptr) {
        if (advances) offset += v.duration;
        return false;
    }

    // The notes of a two-note tremolo share their time: the file writes each at half its value with
    // a 2:1 time modification, which the tremolo itself makes; what is left of a larger ratio (3:1 is
    // 2:1 inside a triplet) is a tuplet around the pairs. A pair written otherwise keeps its written
    // time and no tremolo. A pair that only halves its durations, with no time modification, shares
    // its time as well.
    if (note.tremoloPair != 0) {
        const int64_t actual = note.actualNotes;
        const int64_t normal = 2 * int64_t{note.normalNotes};
        if (actual == normal) {
            note.actualNotes = note.normalNotes = 1;
        } else if (note.normalNotes > 0 && actual > normal && normal <= kMaxTupletCount) {
            const int64_t common = std::gcd(actual, normal);
            note.actualNotes = int32_t(actual / common);
            note.normalNotes = int32_t(normal / common);
        } else if (note.actualNotes == note.normalNotes && v.typed &&
                   2 * int64_t{v.duration} * WrittenLength(4, 0) == WrittenLength(v.code, v.dots) * m_divisions) {
            // Already at its written value with no tuplet.
        } else {
            note.tremoloPair = 0;
        }
    }
    // Staff: a beamed chord tone keeps its stem's beam; a note beamed from another staff is
    // written into the beam's staff.
    CStaff* noteStaff = v.staff->staff;
    if (v.chord && chord.stem != nullptr) v.beam = chord.stem->GetBeam();
    CStaff* writeStaff = noteStaff;
    if (v.beam != nullptr && v.beam->GetStaff() != nullptr && v.beam->GetStaff() != noteStaff)
        writeStaff = v.beam->GetStaff();
    v.measure = writeStaff->GetMeasure(column);
    ApplyLyricLine(*v.staff, noteStaff->GetMeasure(column));
    if (v.measure == nullptr) {
        if (advances) offset += v.duration;
        return false;
    }

    // Vertical event.
    if (v.grace) {
        const int32_t k = m_graceCounter++;
        v.event = CVerticalEventChunk::InsertInMeasure(m_transaction, v.measure, GracePosition(offset, k));
        if (v.event != nullptr) v.event->SetGrace(true);
    } else {
        m_graceCounter = 0;
        v.event = TakeEvent(v.measure, NotePosition(offset));
    }
    if (v.event == nullptr) {
        if (advances) offset += v.duration;
        return false;
    }

    // Voice slot: the voice's own when free, else the first free one. A voice that is not a number
    // of at least 1 has no slot of its own.
    int32_t slot = v.voice - 1;
    if (slot < 0 || slot > 3 || !v.event->IsVoiceFree(slot)) slot = v.event->FirstFreeVoice();
    // Notes beyond what a score stores meet at its farthest place: one that finds no voice free
    // there is left out with its chord, rather than joining the chord of another note.
    if (slot < 0 && !v.grace && (!v.chord || chord.stem == nullptr) &&
        std::abs(v.event->GetPosition()) >= qvrange::kMaxPosition) {
        m_notesLeftOut = true;
        chord.stem = nullptr;
        if (advances) offset += v.duration;
        return false;
    }

    // The voice slot the note's chunk stands in, for its tuplet.
    int32_t voiceSlot = -1;
    if (v.rest) {
        if (slot >= 0) {
            if (!v.grace) FillVoiceGap(v.event, slot, offset, offset + v.duration);
            CDurationChunk* rest = CRestChunk::InsertInVoice(m_transaction, v.event, slot, v.code);
            if (rest != nullptr) rest->SetDots(v.dots);
            if (rest != nullptr && !v.grace) NoteVoiceChunk(rest);
            if (rest != nullptr && longerThanBreve) m_longNotes.push_back({rest, offset, v.duration, breve});
            if (rest != nullptr && note.fermata != 0) rest->SetFermata(note.fermata);
            if (auto* placed = dynamic_cast<CRestChunk*>(rest); placed != nullptr && v.restPlaced) {
                // The place names the rest's middle line, a whole rest's the line it hangs from.
                const CClefChunk* clef = v.measure->GetClefAt(v.event->GetPosition());
                // A staff without a clef of pitches (percussion, tablature) places as a treble staff.
                const int32_t kind = clef != nullptr && clef->GetKind() != CClefChunk::kPercussion &&
                                             CClefChunk::HasPitchMapping(clef->GetKind())
                                         ? clef->GetKind()
                                         : CClefChunk::kTreble;
                const int32_t step = CClefChunk::MiddleCPosition(kind) + v.step + 7 * (v.octave + 1) - 35 -
                                     (v.code == 2 ? 2 : 0);
                placed->SetPosition(step | kSelectorOwn);
            }
            voiceSlot = slot;
        }
    } else {
        if (!v.chord || chord.stem == nullptr) {
            if (slot >= 0) {
                if (!v.grace) FillVoiceGap(v.event, slot, offset, offset + v.duration);
                const bool tablature = writeStaff->IsTablatureStaff();
                CDurationChunk* stem = tablature ? CTabulatureStemChunk::InsertInVoice(m_transaction, v.event, slot, v.code)
                                                 : CStemChunk::InsertInVoice(m_transaction, v.event, slot, v.code);
                if (stem != nullptr) {
                    if (!v.grace) NoteVoiceChunk(stem);
                    if (auto* regular = dynamic_cast<CStemChunk*>(stem); regular != nullptr) {
                        if (v.stemDirection != 0) {
                            m_directedStems.insert(regular);
                            const int32_t length = std::abs(regular->GetStemLength() / (v.grace ? 2 : 1));
                            regular->SetStemLength(v.stemDirection < 0 ? length : -length);
                            regular->ArrangeNoteheads();
                        }
                        if (note.accent != 0 || note.strongAccent != 0 || note.staccato != 0 || note.tenuto != 0) {
                            CArticulationSet marks = regular->GetArticulations();
                            const auto mark = [](int32_t field) { return field == 2 ? 1 : -1; };
                            if (note.staccato != 0) marks.Set(CArticulationSet::kStaccato, mark(note.staccato));
                            if (note.accent != 0) marks.Set(CArticulationSet::kAccent, mark(note.accent));
                            if (note.strongAccent != 0) marks.Set(CArticulationSet::kSoftAccent, mark(note.strongAccent));
                            if (note.tenuto != 0) marks.Set(CArticulationSet::kTenuto, mark(note.tenuto));
                            regular->ChangeArticulationUndoable(m_transaction, marks);
                        }
                    }
                    stem->SetDots(v.dots);
                    if (note.fermata != 0) stem->SetFermata(note.fermata);
                    if (v.hook != 0) stem->SetParam(kParamHookSide, v.hook < 0 ? 0 : 1);
                    if (v.beam != nullptr) v.beam->AssociateChunk(m_transaction, stem);
                    chord.stem = stem;
                    if (!v.grace && v.duration > breve && !tablature) m_longNotes.push_back({stem, offset, v.duration, breve});
                }
            }
        }
        if (chord.stem != nullptr) {
            // Any tone of a chord may carry the stem's ornaments.
            if (auto* regular = dynamic_cast<CStemChunk*>(chord.stem))
                ApplyStemOrnaments(note, regular, (v.staff->staff->GetIndex() << 8) + regular->GetVoice());
            PlaceHead(v, note, part, slot, chord.stem);
            voiceSlot = chord.stem->GetVoice();
        }
    }

    if (note.tupletPresent == 0 && advances) GroupUnmarkedTuplet(note, v, voiceSlot);
    ApplyTuplet(note, v.event, voiceSlot);
    // Lyrics: a running extender shows "_" on every note of the staff until its line has text.
    for (const int32_t line : v.staff->extenderLines) {
        if (int32_t(v.syllables.size()) <= line) v.syllables.resize(size_t(line) + 1);
        if (v.syllables[size_t(line)].IsEmpty()) v.syllables[size_t(line)] = CLyricSyllable("_", '_', line);
    }
    for (size_t i = 0; i < v.syllables.size(); ++i) {
        const std::vector<CLyricSyllable>& lyrics = v.event->GetLyrics();
        // A line this note does not sing keeps what another voice of the event sings on it.
        if (v.syllables[i].IsEmpty() && i < lyrics.size() && !lyrics[i].IsEmpty()) continue;
        // The event's record holds the texts of all its verses.
        size_t others = 0;
        for (size_t j = 0; j < lyrics.size(); ++j) {
            if (j != i) others += StoredTextSize(lyrics[j].GetText());
        }
        const CLyricSyllable& syllable = v.syllables[i];
        const size_t room = kRecordTextRoom - std::min(others, kRecordTextRoom);
        const std::string text = FitText(syllable.GetText(), room);
        v.event->SetLyricUndoable(m_transaction, int32_t(i),
                                  text.size() == syllable.GetText().size()
                                      ? syllable
                                      : CLyricSyllable(text, syllable.GetSeparator(), syllable.GetVerse()));
    }
    for (const CQVXmlElement* dynamics : note.dynamics) ReadDynamics(dynamics, v.event->GetMeasure(), v.event->GetPosition() - 1);
    if (advances) offset += v.duration;
    return true;
}

void CMusicXmlReader::PlaceHead(TNoteValues& v, const TMusicXmlNote& note, int32_t part, int32_t slot,
                                CDurationChunk* stem) {
    CMeasure* stemMeasure = stem->GetMeasure();
    if (stemMeasure == nullptr) return;
    v.staff->sounded = true;
    CStaff* stemStaff = stemMeasure->GetStaff();
    CStaff* noteStaff = v.staff->staff;
    int32_t selector = kSelectorOwn;
    CMeasure* pitchMeasure = v.measure;
    if (stemStaff != nullptr && noteStaff != stemStaff) {
        selector = noteStaff->GetIndex() < stemStaff->GetIndex() ? kSelectorAbove : kSelectorBelow;
        CMeasure* neighbour =
            selector == kSelectorAbove ? stemMeasure->GetMeasureAbove(false) : stemMeasure->GetMeasureBelow(false);
        if (neighbour != nullptr) {
            pitchMeasure = neighbour;
        } else {
            selector = kSelectorOwn;
        }
    }

    if (auto* tabStem = dynamic_cast<CTabulatureStemChunk*>(stem); tabStem != nullptr) {
        const int32_t lines = stemMeasure->GetLineCount();
        if (note.string >= 1 && note.string <= lines) {
            CTabulatureNoteChunk* head = CTabulatureNoteChunk::InsertOnStem(m_transaction, tabStem, lines - note.string);
            if (head != nullptr) head->SetParamUndoable(m_transaction, kParamFret, note.fret);
            return;
        }
        // A pitch without a string of its own takes the string and fret that sound it.
        const int32_t key = PitchKey(v.step, v.octave, v.altered ? v.alteration : 0);
        CTabulatureNoteChunk* head = CTabulatureNoteChunk::InsertOnStem(m_transaction, tabStem, 0);
        if (head != nullptr) head->SetMidiKeyUndoable(key, m_transaction);
        return;
    }
    auto* regular = dynamic_cast<CStemChunk*>(stem);
    if (regular == nullptr) return;

    // Without a clef in force the staff reads as a treble staff (MusicXML's default clef), as the
    // model sounds it; placing every head on the bottom line would lose the pitches.
    int32_t word = (CClefChunk::MiddleCPosition(CClefChunk::kTreble) + v.step + 7 * (v.octave + 1) - 35) | selector;
    bool percussion = false;
    if (const CClefChunk* clef = pitchMeasure->GetClefAt(v.event->GetPosition()); clef != nullptr) {
        if (clef->GetKind() != CClefChunk::kPercussion) {
            word = clef->PitchToPosition(v.step, v.octave + 1) | selector;
        } else {
            percussion = true;
            const int32_t lines = v.measure->GetVisibleLineCount();
            const int32_t position = PercussionPosition(lines, v.step, v.octave);
            word = position | kSelectorOwn;
            // A note sounds its instrument's key; a pitch under the clef without one sounds as written.
            int32_t key = -1;
            if (!v.instrument.empty()) {
                const TMusicXmlPart& record = *m_parts[size_t(part)];
                const auto found = record.unpitchedKeys.find(v.instrument);
                key = (found != record.unpitchedKeys.end() ? found->second : 0) - 1;
            }
            if (key < 0 && v.pitched) key = PitchKey(v.step, v.octave, v.alteration);
            if (key >= 0) {
                const int32_t entry = position - 0x8000 + 8;
                // Only a real key on one of the kit's places is written.
                if (entry >= 0 && entry < TDrumKitMaps::kPositions && key >= 0 && key <= 127) {
                    TDrumKitMaps kits = noteStaff->GetDrumKits();
                    kits.SetKey(TDrumKitMaps::NormalizeKit(((lines - 1) % 5 + 5) % 5 + 1), TDrumKitMaps::kFirstPitch + entry, key);
                    noteStaff->SetDrumKits(kits);
                }
            }
        }
    }
    if (!percussion && slot >= 0 && slot < 4) {
        const TMusicXmlPart& record = *m_parts[size_t(part)];
        const auto found = record.instruments.find(v.instrument);
        if (found != record.instruments.end() && v.staff->voiceInstrumentSet[size_t(slot)] == 0) {
            ApplyInstrument(stemStaff, slot, found->second);
            v.staff->voiceInstrumentSet[size_t(slot)] = 1;
        }
    }
    // A pitch whose alteration differs from the one in force and that names no accidental (or one
    // in parentheses, which changes nothing) gets the accidental it needs, so that it sounds as written.
    uint8_t accidental = v.accidental;
    if (!percussion) {
        auto [found, added] = m_alterations.try_emplace(pitchMeasure);
        if (added) found->second = pitchMeasure->MakeAccidentalTable();
        int32_t& inForce = found->second[size_t(std::clamp(v.step + 7 * (v.octave + 1), 0, 76))];
        if (accidental != CNoteChunk::kNoAccidental && (accidental & CNoteChunk::kParenthesized) == 0) {
            inForce = AlterationOfCode(accidental);
        } else if (v.altered && v.alteration != inForce) {
            accidental = CodeOfAlteration(v.alteration);
            inForce = v.alteration;
        }
    }
    CNoteChunk* head = CNoteChunk::InsertOnStem(m_transaction, regular, word);
    if (head == nullptr) return;
    head->SetAccidental(accidental);

    // Ties: the last pending head of the same word on the same staff. A tie whose stop the file
    // leaves out still joins the next head of its pitch in its voice, as it is drawn.
    {
        CNoteChunk* from = nullptr;
        for (CNoteChunk* pending : m_pendingTies) {
            if (pending == head || pending->GetPitch() != head->GetPitch() || pending->GetStaff() != head->GetStaff()) continue;
            if (v.tieStop) {
                from = pending;
                continue;
            }
            const auto found = m_voiceChunks.find({stemStaff, regular->GetVoice()});
            if (found != m_voiceChunks.end() && found->second.second == regular && found->second.first != nullptr &&
                found->second.first == pending->GetStemChunk())
                from = pending;
        }
        if (from != nullptr) {
            m_pendingTies.erase(std::remove(m_pendingTies.begin(), m_pendingTies.end(), from), m_pendingTies.end());
            from->TieToDefaultCurve(m_transaction, head, false);
        }
    }
    if (v.tieStart) m_pendingTies.push_back(head);
    ApplySlurs(note, stem);
    ApplyGlissandos(note, head);
    ApplyArpeggio(note, head, regular);
}

void CMusicXmlReader::ApplyArpeggio(const TMusicXmlNote& note, CNoteChunk* head, CStemChunk* stem) {
    if (note.arpeggiate == 0) return;
    CVerticalEventChunk* event = stem->GetVerticalEvent();
    if (event == nullptr) return;
    const int32_t word = head->GetPitch();
    CArpeggioChunk* arpeggio = event->GetArpeggio();
    if (arpeggio == nullptr) {
        arpeggio = CArpeggioChunk::InsertArpeggio(m_transaction, event,
                                                  note.arpeggiate == 2 ? CArpeggioChunk::kArrowDown : 0);
        if (arpeggio != nullptr) arpeggio->SetRange(word, word);
    } else {
        arpeggio->SetRange(std::max(arpeggio->GetTop(), word), std::min(arpeggio->GetBottom(), word));
    }
}

void CMusicXmlReader::NoteVoiceChunk(CDurationChunk* chunk) {
    const CMeasure* measure = chunk->GetMeasure();
    if (measure == nullptr) return;
    auto& [previous, last] = m_voiceChunks[{measure->GetStaff(), chunk->GetVoice()}];
    previous = last;
    last = chunk;
}

void CMusicXmlReader::ApplyStemOrnaments(const TMusicXmlNote& note, CStemChunk* stem, int32_t staffVoice) {
    if (note.tremolo > 0 && stem->GetArticulations().Get(CArticulationSet::kTremolo) == 0) {
        CArticulationSet marks = stem->GetArticulations();
        marks.Set(CArticulationSet::kTremolo, note.tremolo);
        stem->ChangeArticulationUndoable(m_transaction, marks);
    }
    // A two-note tremolo joins the stems of one voice that start and stop it.
    if (note.tremoloPair == 1) {
        // A quarter or longer has no beams of its own: those the file gives it are the tremolo's
        // strokes attached to the stems, which its count leaves out.
        const bool unbeamable = stem->GetDurationCode() <= kQuarterCode;
        m_tremoloStarts[staffVoice] = {stem, note.tremoloPairStrokes + (unbeamable ? note.beamElements : 0)};
    } else if (note.tremoloPair == 2) {
        const auto start = m_tremoloStarts.find(staffVoice);
        if (start != m_tremoloStarts.end()) {
            auto [first, strokes] = start->second;
            m_tremoloStarts.erase(start);
            if (CLongTremoloChunkData* tremolo = CLongTremoloChunkData::CreateTwoNoteTremolo(m_transaction, first, stem)) {
                tremolo->SetOptionalParam(CLongTremoloChunkData::kPropertyStrokes, std::max(1, strokes));
                m_tremoloPairs[first] = first;
                m_tremoloPairs[stem] = first;
            }
        }
    }
    // A trill sign covers its own note, or with a wavy line every note of its voice up to the
    // line's stop.
    CMeasure* measure = stem->GetMeasure();
    if (measure == nullptr) return;
    const auto makeTrill = [&](CMeasure* startMeasure, int32_t startPosition, int32_t voice, uint8_t accidental) {
        CTrillChunkData* trill =
            CTrillChunkData::CreateTrill(m_transaction, startMeasure, startPosition, measure, stem->GetPosition() + 1);
        if (trill == nullptr) return;
        trill->SetVoice(voice);
        trill->SetAccidental(accidental);
        // Alternating in thirty-second notes.
        trill->SetPermutationLevel(8);
        trill->RefreshMembers();
        m_createdTrills.push_back(trill);
    };
    for (int32_t i = 0; i < 6; ++i) {
        TWavySlot& slot = m_wavySlots[size_t(i)];
        if ((note.wavyStops & (1u << i)) != 0 && slot.measure != nullptr) {
            makeTrill(slot.measure, slot.position, slot.voice, slot.accidental);
            slot = {};
        }
    }
    bool started = false;
    for (int32_t i = 0; i < 6; ++i) {
        if ((note.wavyStarts & (1u << i)) == 0 || (note.wavyStops & (1u << i)) != 0) continue;
        m_wavySlots[size_t(i)] = {measure, stem->GetPosition() - 1, stem->GetVoice(), note.trillAccidental};
        started = true;
    }
    if (note.trill && !started && stem->GetCoveringSpanners(CStemChunk::kTrillList).empty()) makeTrill(measure, stem->GetPosition() - 1, stem->GetVoice(), note.trillAccidental);
}

namespace {

// Whether the measure still holds the head on one of its stems; the head is compared by address
// only, never followed, so a head the import has since replaced is simply not found.
bool MeasureHoldsHead(CMeasure* measure, const CNoteChunk* head) {
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        for (const CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr;
             voice = event->NextVoiceChunk(voice)) {
            const auto* stem = dynamic_cast<const CStemChunk*>(voice);
            if (stem == nullptr) continue;
            for (int32_t k = 0; k < stem->GetNoteCount(); ++k) {
                if (stem->GetNoteAt(k) == head) return true;
            }
        }
    }
    return false;
}

}  // namespace

void CMusicXmlReader::ApplyGlissandos(const TMusicXmlNote& note, CNoteChunk* head) {
    for (int32_t i = 0; i < 6; ++i) {
        TGlissStart& slot = m_glissStarts[size_t(i)];
        if ((note.glissStops & (1u << i)) != 0 && slot.head != nullptr && slot.head != head) {
            CNoteChunk* start = MeasureHoldsHead(slot.measure, slot.head) ? slot.head : nullptr;
            CStaff* staff = start != nullptr ? start->GetStaff() : nullptr;
            const auto id = uint32_t(m_transaction->NextObjectId());
            // A note starts one glissando and ends one at most.
            if (staff != nullptr && start->GetGlissando(false) == nullptr && head->GetGlissando(true) == nullptr &&
                SpannerAtoms::CreateLongChunk(m_transaction, staff, CGlissChunkData::kTag, id, 0)) {
                if (auto* gliss = dynamic_cast<CGlissChunkData*>(staff->FindChunkById(id))) {
                    SpannerAtoms::Associate(m_transaction, gliss, start, true);
                    SpannerAtoms::Associate(m_transaction, gliss, head, true);
                }
            }
            slot = TGlissStart{};
        }
        if ((note.glissStarts & (1u << i)) != 0) {
            CDurationChunk* stem = head->GetStem();
            slot = stem != nullptr && stem->GetMeasure() != nullptr ? TGlissStart{stem->GetMeasure(), head} : TGlissStart{};
        }
    }
}

void CMusicXmlReader::ContinueLongNotes() {
    for (const TLongNote& entry : m_longNotes) {
        CDurationChunk* previous = entry.chunk;
        auto* stem = dynamic_cast<CStemChunk*>(previous);
        const int32_t slot = previous->GetVoice();
        CMeasure* measure = previous->GetMeasure();
        if (measure == nullptr || slot < 0) continue;
        // The heads of the chord as placed, each tied on to its continuation.
        std::vector<CNoteChunk*> heads;
        if (stem != nullptr) {
            for (int32_t i = 0; i < stem->GetNoteCount(); ++i) heads.push_back(stem->GetNoteAt(i));
        }
        for (int64_t at = entry.offset + entry.breve; at < entry.offset + entry.duration; at += entry.breve) {
            int32_t code = 0;
            int32_t dots = 0;
            DurationToCode(std::min(entry.breve, entry.offset + entry.duration - at), code, dots);
            CVerticalEventChunk* event = TakeEvent(measure, NotePosition(at));
            if (event == nullptr || !event->IsVoiceFree(slot)) break;
            if (stem == nullptr) {
                CDurationChunk* rest = CRestChunk::InsertInVoice(m_transaction, event, slot, code);
                if (rest == nullptr) break;
                rest->SetDots(dots);
                continue;
            }
            auto* next = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(m_transaction, event, slot, code));
            if (next == nullptr) break;
            next->SetDots(dots);
            for (CNoteChunk*& head : heads) {
                CNoteChunk* continued = CNoteChunk::InsertOnStem(m_transaction, next, head->GetPitch());
                if (continued == nullptr) continue;
                continued->SetAccidental(CNoteChunk::kNoAccidental);
                // A tie written from the long goes on from its last part.
                std::replace(m_pendingTies.begin(), m_pendingTies.end(), head, continued);
                head->TieToDefaultCurve(m_transaction, continued, false);
                head = continued;
            }
        }
    }
    m_longNotes.clear();
}

bool CMusicXmlReader::SharesStaff(const CMeasure& measure, int32_t voice) {
    std::vector<CVerticalEventChunk*> events;
    measure.CollectVerticalEvents(events);
    for (const CVerticalEventChunk* event : events) {
        for (int32_t slot = 0; slot < 4; ++slot) {
            const CDurationChunk* chunk = slot != voice ? event->GetVoiceSlot(slot) : nullptr;
            if (chunk != nullptr && !chunk->IsHidden()) return true;
        }
    }
    return false;
}

void CMusicXmlReader::ApplySlurs(const TMusicXmlNote& note, CDurationChunk* stem) {
    CMeasure* measure = stem->GetMeasure();
    if (measure == nullptr) return;
    for (size_t i = 0; i < note.slurs.size(); ++i) {
        const TMusicXmlNote::TSlur& entry = note.slurs[i];
        TSlurSlot& slot = m_slurSlots[i];
        if (entry.type == 2 || entry.stopsToo) {
            if (slot.startMeasure != nullptr) {
                CloseSlur(slot, measure, stem->GetPosition() + 1);
            } else {
                slot.earlyEndMeasure = measure;
                slot.earlyEndPosition = stem->GetPosition() + 1;
            }
        }
        if (entry.type == 1) {
            slot.startMeasure = measure;
            slot.startPosition = stem->GetPosition() - 1;
            slot.voice = stem->GetVoice();
            slot.placement = entry.placement;
            slot.stemDown = stem->GetStemDirection();
            // A stop read earlier in this measure's column, later in time, ends the slur.
            CMeasure* early = slot.earlyEndMeasure;
            slot.earlyEndMeasure = nullptr;
            if (early != nullptr && early->GetSystem() == measure->GetSystem() && slot.earlyEndPosition > stem->GetPosition())
                CloseSlur(slot, early, slot.earlyEndPosition);
        } else if (entry.type == 3) {
            if (stem->GetVoice() != slot.voice) slot.voice = -1;
        }
    }
}

void CMusicXmlReader::GroupUnmarkedTuplet(TMusicXmlNote& note, const TNoteValues& v, int32_t voice) {
    if (note.actualNotes == note.normalNotes || voice < 0 || v.event == nullptr) return;
    const CStaff* staff = v.event->GetMeasure() != nullptr ? v.event->GetMeasure()->GetStaff() : nullptr;
    // Between the ends of a marked tuplet of its own staff and voice a note needs no mark of its own;
    // one of another staff or voice times none of its notes.
    for (const auto& [number, tuplet] : m_openTuplets) {
        if (number < 0 || tuplet == nullptr) continue;
        if (tuplet->GetStaff() == staff && (tuplet->GetVoice() == -1 || tuplet->GetVoice() == voice)) return;
    }
    const int32_t key = -1 - (staff != nullptr ? staff->GetIndex() : 0) * 4 - voice;
    // Written lengths in 1/64 of a 128th, dots included.
    const auto written = [](int32_t code, int32_t dots) {
        const int64_t plain = int64_t{1} << (6 + CDurationChunk::kLastCode - std::clamp(code, 1, CDurationChunk::kLastCode));
        int64_t length = plain;
        for (int32_t d = 1; d <= dots; ++d) length += plain >> d;
        return length;
    };
    auto room = m_unmarkedTupletRoom.find(key);
    const bool open = m_openTuplets.count(key) != 0 && room != m_unmarkedTupletRoom.end() &&
                      room->second.actual == note.actualNotes && room->second.normal == note.normalNotes;
    if (!open) {
        m_openTuplets.erase(key);
        room = m_unmarkedTupletRoom.insert_or_assign(key, TTupletRoom{note.actualNotes, note.normalNotes,
                                                                      written(v.code, 0) * note.actualNotes}).first;
    }
    // The notes of one unmarked tuplet fill the written length of its actual notes.
    note.tupletPresent = 1;
    note.tupletNumber = key;
    room->second.left -= written(v.code, v.dots);
    if (room->second.left <= 0) note.tupletStop = 1;
}

void CMusicXmlReader::CloseSlur(TSlurSlot& slot, CMeasure* measure, int32_t endPosition) {
    // The slur stays in the staff it started in: its end goes into that staff's measure.
    CStaff* target = slot.startMeasure->GetStaff();
    CMeasure* end = measure;
    for (int32_t guard = 0; end != nullptr && target != nullptr && end->GetStaff() != target && guard <= kMaxStaves;
         ++guard) {
        end = end->GetStaff()->GetIndex() < target->GetIndex() ? end->GetMeasureBelow(false) : end->GetMeasureAbove(false);
    }
    if (end != nullptr && end->GetStaff() == target) {
        CSlurChunkData* slur =
            CSlurChunkData::CreateSlur(m_transaction, slot.startMeasure, slot.startPosition, end, endPosition);
        if (slur != nullptr) {
            slur->SetVoice(slot.voice);
            const bool byStems = slot.placement == 0 && slot.stemDown;
            const bool below = slot.placement == 2 || (byStems && SharesStaff(*slot.startMeasure, slot.voice));
            slur->PlaceEndsAtNotes(m_transaction, below);
            m_createdSlurs.push_back({slur, below, byStems});
        }
    }
    slot.startMeasure = nullptr;
}

void CMusicXmlReader::ApplyTuplet(const TMusicXmlNote& note, CVerticalEventChunk* event, int32_t voice) {
    if (note.tupletPresent == 0 || (note.actualNotes == 1 && note.normalNotes == 1)) return;
    // A ratio the model cannot time is left out.
    if (note.actualNotes < 1 || note.normalNotes < 1 || note.actualNotes > kMaxTupletCount ||
        note.normalNotes > kMaxTupletCount)
        return;
    CMeasure* measure = event->GetMeasure();
    const int32_t position = event->GetPosition();
    const auto open = m_openTuplets.find(note.tupletNumber);
    if (open == m_openTuplets.end()) {
        // A time modification holds the ratios of the tuplets around the note as well: the new one
        // takes its own share of it, as the tuplets around it time it again.
        int64_t actual = note.actualNotes;
        int64_t normal = note.normalNotes;
        for (const auto& [number, outer] : m_openTuplets) {
            if (outer == nullptr || outer->GetActualCount() < 1 || outer->GetNormalCount() < 1) continue;
            if (outer->GetVoice() != -1 && voice >= 0 && outer->GetVoice() != voice) continue;
            actual *= outer->GetNormalCount();
            normal *= outer->GetActualCount();
            const int64_t common = std::gcd(actual, normal);
            actual /= common;
            normal /= common;
        }
        if (actual > kMaxTupletCount || normal > kMaxTupletCount || actual == normal) {
            actual = note.actualNotes;
            normal = note.normalNotes;
        }
        CTupletChunkData* tuplet =
            CTupletChunkData::CreateTuplet(m_transaction, measure, position - 1, measure, position + 1);
        if (tuplet != nullptr) {
            tuplet->SetRatio(int32_t(actual), int32_t(normal), CTupletChunkData::FormatRatioText(int32_t(normal), int32_t(actual)));
            // The tuplet times its own voice only: another voice between its ends keeps its length.
            if (voice >= 0) tuplet->SetVoice(voice);
            tuplet->RefreshMembers();
            m_openTuplets[note.tupletNumber] = tuplet;
            m_measureTuplets.push_back(tuplet);
            m_createdTuplets.push_back(tuplet);
        }
    } else if (CLongChunkEnd* end = open->second->GetEndAnchor(); end != nullptr) {
        end->MoveTo(m_transaction, position + 1);
        open->second->RefreshMembers();
    }
    if (note.tupletStop != 0) m_openTuplets.erase(note.tupletNumber);
}

bool CMusicXmlReader::ReadForward(const CQVXmlElement* element, int32_t part, int32_t column, int64_t& offset) {
    if (!element->HasChildren()) return false;
    const CQVXmlElement* durationChild = qvxml::LastChild(element, "duration");
    const CQVXmlElement* voiceChild = qvxml::LastChild(element, "voice");
    const CQVXmlElement* staffChild = qvxml::LastChild(element, "staff");
    const int64_t duration = durationChild != nullptr ? ValueOf(durationChild) : 0;
    if (voiceChild != nullptr) {
        const int32_t voice = ValueOf(voiceChild) - 1;
        const int32_t staffIndex = staffChild != nullptr ? ValueOf(staffChild) - 1 : 0;
        TMusicXmlStaff* staff = GetStaffRecord(part, staffIndex);
        CMeasure* measure = staff != nullptr ? staff->staff->GetMeasure(column) : nullptr;
        if (measure != nullptr) {
            int32_t code = 0;
            int32_t dots = 0;
            DurationToCode(duration, code, dots);
            // A forward over the whole measure is its voice's whole-bar rest, as the export writes one.
            if (offset == 0 && m_measureLength > 0 && duration == m_measureLength) code = 2, dots = 0;
            CVerticalEventChunk* event = TakeEvent(measure, NotePosition(offset));
            if (event != nullptr) {
                // A voice below 1 has no slot of its own.
                int32_t slot = (voice - 1) % 4;
                if (slot < 0 || !event->IsVoiceFree(slot)) slot = event->FirstFreeVoice();
                if (slot >= 0) {
                    FillVoiceGap(event, slot, offset, offset + duration);
                    CDurationChunk* rest = CRestChunk::InsertInVoice(m_transaction, event, slot, code);
                    if (rest != nullptr) rest->SetDots(dots);
                }
            }
        }
    }
    offset += duration;
    return true;
}

void CMusicXmlReader::ReadBeam(const CQVXmlElement* element, int32_t key, CStaff* staff, CBeamChunkData*& beam,
                               int32_t& hook) {
    if (element->HasAttributes()) {
        const int32_t number = Atoi(qvxml::Attribute(element, "number", "1"));
        if (number != 1) {
            if (element->TextEquals("forward hook")) hook = 1;
            else if (element->TextEquals("backward hook")) hook = -1;
            return;
        }
    }
    const auto open = m_openBeams.find(key);
    if (element->TextEquals("begin")) {
        if (open != m_openBeams.end()) {
            beam = open->second;
        } else {
            beam = CBeamChunkData::CreateInStaff(m_transaction, staff);
            if (beam != nullptr) m_openBeams[key] = beam;
        }
    } else if (element->TextEquals("continue")) {
        beam = open != m_openBeams.end() ? open->second : nullptr;
    } else if (element->TextEquals("end")) {
        beam = open != m_openBeams.end() ? open->second : nullptr;
        if (open != m_openBeams.end()) m_openBeams.erase(open);
    }
}

void CMusicXmlReader::ReadNotations(const CQVXmlElement* element, TMusicXmlNote& note) {
    for (const CQVXmlElement* child = element->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const std::string& name = child->GetName();
        if (name == "tuplet") {
            note.tupletPresent = 1;
            note.tupletNumber = std::max(0, Atoi(qvxml::Attribute(child, "number", "0")));
            if (qvxml::Attribute(child, "type") == "stop") note.tupletStop = 1;
        } else if (name == "slur") {
            std::string value;
            int32_t number = 1;
            if (child->FindAttribute("number", value)) {
                number = Atoi(value);
                if (number < 1 || number > 6) continue;
            }
            TMusicXmlNote::TSlur& slur = note.slurs[size_t(number - 1)];
            const std::string type = qvxml::Attribute(child, "type");
            if (type == "start") {
                // A stop read before it on the note ends the earlier slur first.
                slur.stopsToo = slur.stopsToo || slur.type == 2;
                slur.type = 1;
            } else if (type == "stop") {
                if (slur.type == 1) slur.stopsToo = true;
                else slur.type = 2;
            }
            else if (type == "continue") slur.type = 3;
            const int32_t placement = Placement(child);
            if (placement != 0) slur.placement = placement;
        } else if (name == "tied") {
            // A file may write its ties only here; "continue" ends one and starts the next.
            const std::string type = qvxml::Attribute(child, "type");
            if (type == "stop" || type == "continue") note.tiedStop = true;
            if (type == "start" || type == "continue") note.tiedStart = true;
        } else if (name == "glissando" || name == "slide") {
            const int32_t number = Atoi(qvxml::Attribute(child, "number", "1"));
            if (number < 1 || number > 6) continue;
            const std::string type = qvxml::Attribute(child, "type");
            if (type == "start") note.glissStarts |= 1u << (number - 1);
            else if (type == "stop") note.glissStops |= 1u << (number - 1);
        } else if (name == "ornaments") {
            for (const CQVXmlElement* c = child->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
                if (c->IsNamed("tremolo")) {
                    const int32_t strokes = std::clamp(ValueOf(c), 0, int32_t{CArticulationSet::kTremoloMax});
                    const std::string type = qvxml::Attribute(c, "type", "single");
                    if (type == "single") {
                        note.tremolo = strokes;
                    } else if (type == "start" || type == "stop") {
                        note.tremoloPair = type == "start" ? 1 : 2;
                        note.tremoloPairStrokes = strokes;
                    }
                } else if (c->IsNamed("trill-mark")) {
                    note.trill = true;
                } else if (c->IsNamed("wavy-line")) {
                    const int32_t number = Atoi(qvxml::Attribute(c, "number", "1"));
                    if (number < 1 || number > 6) continue;
                    const std::string type = qvxml::Attribute(c, "type");
                    if (type == "start") note.wavyStarts |= 1u << (number - 1);
                    else if (type == "stop") note.wavyStops |= 1u << (number - 1);
                } else if (c->IsNamed("accidental-mark") && note.trill) {
                    // The trill's upper note: natural, flat or sharp.
                    if (c->TextEquals("natural")) note.trillAccidental = 8;
                    else if (c->TextEquals("flat")) note.trillAccidental = 32;
                    else if (c->TextEquals("sharp")) note.trillAccidental = 128;
                }
            }
        } else if (name == "arpeggiate") {
            note.arpeggiate = qvxml::Attribute(child, "direction") == "down" ? 2 : 1;
        } else if (name == "fermata") {
            note.fermata = qvxml::Attribute(child, "type") == "inverted" ? 1 : -1;
        } else if (name == "dynamics") {
            note.dynamics.push_back(child);
        } else if (name == "technical") {
            for (const CQVXmlElement* c = child->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
                // Strings and frets of a real instrument.
                if (c->IsNamed("string")) note.string = std::clamp(ValueOf(c), 0, 16);
                else if (c->IsNamed("fret")) note.fret = std::clamp(ValueOf(c), 0, 99);
            }
        } else if (name == "articulations") {
            for (const CQVXmlElement* c = child->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
                const int32_t value = Placement(c) == 2 ? 2 : 1;
                if (c->IsNamed("accent")) note.accent = value;
                else if (c->IsNamed("strong-accent")) note.strongAccent = value;
                else if (c->IsNamed("staccato")) note.staccato = value;
                else if (c->IsNamed("tenuto")) note.tenuto = value;
            }
        }
    }
}

void CMusicXmlReader::ReadTimeModification(const CQVXmlElement* element, TMusicXmlNote& note) {
    if (!element->HasChildren()) return;
    for (const CQVXmlElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (c->IsNamed("actual-notes")) note.actualNotes = ValueOf(c);
        else if (c->IsNamed("normal-notes")) note.normalNotes = ValueOf(c);
    }
}

void CMusicXmlReader::ReadLyric(const CQVXmlElement* element, std::vector<CLyricSyllable>& syllables,
                                TMusicXmlStaff& staff, int32_t voice) {
    std::string number;
    int32_t line = 0;
    if (element->FindAttribute("number", number)) {
        // A name such as "verse1" is no line number: the lyric and its extender are left out.
        const int32_t value = Atoi(number);
        if (value < 1 || value > CVerticalEventChunk::kMaxVerses) return;
        line = value - 1;
    }
    // Two voices of a staff share its events, whose lyric lines hold one syllable each: a voice
    // whose line another voice took sings on the next free line.
    const auto [mapped, added] = staff.lyricLines.try_emplace({voice, line}, line);
    if (added) {
        const auto taken = [&](int32_t candidate) {
            for (const auto& [key, other] : staff.lyricLines) {
                if (key.first != voice && other == candidate) return true;
            }
            return false;
        };
        int32_t free = line;
        while (free < CVerticalEventChunk::kMaxVerses && taken(free)) ++free;
        if (free == CVerticalEventChunk::kMaxVerses) {
            staff.lyricLines.erase(mapped);
            return;
        }
        mapped->second = free;
    }
    line = mapped->second;
    // The first line's height places the staff's lyric line from this note on.
    std::string height;
    if (line == 0 && element->FindAttribute("default-y", height)) {
        const double tenths = qvxml::RealOfText(height, std::numeric_limits<double>::quiet_NaN());
        if (tenths == tenths) staff.lyricHeight = tenths;
    }
    std::vector<int32_t>& extenderLines = staff.extenderLines;
    const auto addExtender = [&]() {
        if (std::find(extenderLines.begin(), extenderLines.end(), line) == extenderLines.end())
            extenderLines.push_back(line);
    };
    char separator = CLyricSyllable::kWordEnd;
    std::string text;
    for (const CQVXmlElement* c = element->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
        if (c->IsNamed("syllabic")) {
            if (c->TextEquals("single") || c->TextEquals("end")) separator = CLyricSyllable::kWordEnd;
            else if (c->TextEquals("begin") || c->TextEquals("middle")) separator = CLyricSyllable::kHyphen;
        } else if (c->IsNamed("text")) {
            text = c->GetText();
            if (text != "_") {
                extenderLines.erase(std::remove(extenderLines.begin(), extenderLines.end(), line), extenderLines.end());
            } else {
                addExtender();
            }
        } else if (c->IsNamed("extend")) {
            addExtender();
        }
    }
    if (int32_t(syllables.size()) <= line) syllables.resize(size_t(line) + 1);
    syllables[size_t(line)] = CLyricSyllable(text, separator, line);
}
