/*
 * Writes the note, backup and forward elements of a measure, from vertical events down to single
 * heads and their lyrics. WriteVerticalEvent keeps a cursor and an end time per voice in the
 * measure state: it moves to the event's start, writes the voices one after another with a step
 * back between them, and leaves the cursor at the earliest end. The writers for stems, tablature
 * stems and rests share WriteNoteBody and WriteNotations, and their calls follow the element order
 * MusicXML prescribes inside a note. Beam voices, lyric states and line voices are kept between
 * calls, so events have to come in score order.
 */
#include <algorithm>
#include <array>
#include <cstdint>

#include "interchange/musicxml/MusicXmlExportInternal.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace musicxml {

const char* NoteTypeName(int32_t code) {
    static constexpr const char* kNames[10] = {nullptr,  "breve", "whole", "half",  "quarter",
                                               "eighth", "16th",  "32nd",  "64th", "128th"};
    // Code 4 is the quarter, and each code above it halves the value. Codes outside 1 to 9 give
    // null, which WriteNoteType turns into no element.
    return code >= 1 && code <= 9 ? kNames[code] : nullptr;
}

char StepLetter(int64_t index) {
    static constexpr char kSteps[] = "CDEFGAB";
    // The remainder of a negative number is negative in C++, so 7 is added and the remainder taken
    // again: index -1 gives 6, the letter B.
    return kSteps[((index % 7) + 7) % 7];
}

}  // namespace musicxml

namespace {

// Score time units to the quarter note.
constexpr int64_t kQuarterUnits = 0xA800;

// The tag is checked first, so a hidden chunk that is not a rest does not count.
bool IsHiddenRest(const CDurationChunk* chunk) {
    return chunk != nullptr && chunk->GetTag() == CRestChunk::kTag && chunk->IsHidden();
}

// The clamp keeps the result fit for the four-bit voice masks and for the blocks of four voice
// numbers per staff.
int32_t VoiceOf(const CDurationChunk& chunk) { return std::clamp(chunk.GetVoice(), 0, 3); }

// Bit v for each voice v with a note at the event (a stem or tablature stem with heads).
uint8_t VoicesWithNotes(const CVerticalEventChunk& event) {
    uint8_t voices = 0;
    for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v) {
        const CDurationChunk* chunk = event.GetVoiceSlot(v);
        const auto* stem = musicxml::ByTag<CStemChunk>(chunk);
        const auto* tabStem = musicxml::ByTag<CTabulatureStemChunk>(chunk);
        // The bit comes from the chunk's own voice, not from its slot, as in the masks that
        // WriteVerticalEvent builds. Rests and stems without heads set no bit.
        if ((stem != nullptr && stem->GetNoteCount() > 0) || (tabStem != nullptr && !tabStem->GetTabNotes().empty()))
            voices |= uint8_t(1u << VoiceOf(*chunk));
    }
    return voices;
}

// The alteration a notehead sounds: its own accidental, else the one in force at its event.
int32_t AlterationOf(const CNoteChunk& note, int32_t step) {
    // The note's own stored value is the fallback for a head whose stem has no event or whose
    // event has no measure.
    int32_t inForce = note.GetAlterationInForce();
    const CStemChunk* stem = note.GetStemChunk();
    if (const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
        event != nullptr && event->GetMeasure() != nullptr) {
        // The selector says which staff the head stands on, so a head moved to a neighbouring
        // staff gets the accidentals in force there.
        inForce = event->GetAlterationAfter(StaffPosition::Selector(note.GetPitch()), step);
    }
    return CNoteChunk::AlterationOf(note.GetAccidental(), inForce);
}

int32_t ClefKindAt(const CNoteChunk& note) {
    // A head on the staff above or below reads the clef of that staff at the same place.
    const CStemChunk* stem = note.GetStemChunk();
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    const CClefChunk* clef =
        event != nullptr && event->GetMeasure() != nullptr ? event->GetClefForStaff(StaffPosition::Selector(note.GetPitch())) : nullptr;
    // A head for which no clef can be found is read in the treble clef.
    return clef != nullptr ? clef->GetKind() : CClefChunk::kTreble;
}

}  // namespace

int32_t CMusicXmlWriter::DurationInDivisions(const CDurationChunk& chunk) const {
    const int32_t code = chunk.GetDurationCode();
    // Code 4 equals m_divisions and lower codes double it step by step, higher ones halve it. With
    // 480 divisions a half note (code 3) is 960 and an eighth (code 5) is 240.
    int64_t a = code < 5 ? int64_t(m_divisions) << std::clamp(4 - code, 0, 8) : int64_t(m_divisions) >> std::clamp(code - 4, 0, 62);
    int64_t value = a;
    // Each dot adds half of what the one before added: a quarter of 480 becomes 720 with one dot
    // and 840 with two.
    for (int32_t d = 1; d <= std::clamp(chunk.GetDots(), 0, 6); ++d) value += a >> d;
    for (const CTupletChunkData* tuplet : chunk.GetTuplets()) {
        // Nested tuplets multiply one after another. Three in the time of two turn 480 into 320; a
        // ratio with a zero or negative count is skipped, which also avoids a division by zero.
        if (tuplet->GetActualCount() > 0 && tuplet->GetNormalCount() > 0)
            value = value * tuplet->GetNormalCount() / tuplet->GetActualCount();
    }
    // A duration is a positive number, also where capped divisions round it down.
    return static_cast<int32_t>(std::clamp<int64_t>(value, 1, INT32_MAX));
}

// A step too long for one 32-bit duration is written as several.
void CMusicXmlWriter::WriteBackupForward(int64_t d) {
    // The sign gives the direction: -480 writes a backup of 480, 480 a forward, and 0 writes
    // nothing.
    while (d != 0) {
        // The lower bound is -INT32_MAX, not INT32_MIN, so that the step can be negated without
        // overflow.
        const int64_t step = std::clamp<int64_t>(d, -INT32_MAX, INT32_MAX);
        m_xml->OpenElement(step < 0 ? "backup" : "forward", false, false);
        m_xml->WriteIntElement("duration", int32_t(step < 0 ? -step : step));
        m_xml->CloseElement();
        d -= step;
    }
}

// The measure's rest as a whole-measure rest that lasts to the measure's end, in its voice and on its
// staff, whatever the time signature.
void CMusicXmlWriter::WriteLoneWholeRest(const CVerticalEventChunk& event, TMeasureState& state, int32_t staff,
                                         int32_t staffCount) {
    const CDurationChunk* rest = nullptr;
    for (int v = 0; v < 4 && rest == nullptr; ++v) rest = event.GetVoiceSlot(v);
    // The rest fills what is left of the measure from the cursor on. When nothing is left, or the
    // length does not fit one duration, only the cursor is moved.
    const int64_t length = state.measureLength - state.cursor;
    if (rest == nullptr || length <= 0 || length > INT32_MAX) {
        WriteBackupForward(length);
    } else {
        const int32_t base = staffCount < 2 ? 1 : staff + 1;
        m_xml->OpenElement("note", false, false);
        m_xml->OpenElement("rest", true, true);
        m_xml->WriteAttribute("measure", "yes");
        m_xml->CloseStartTag();
        m_xml->WriteIntElement("duration", int32_t(length));
        // Each staff has a block of four voice numbers: base 1 gives 1 to 4 and base 2 gives 5 to
        // 8.
        m_xml->WriteIntElement("voice", VoiceOf(*rest) + 4 * base - 3);
        if (staffCount >= 2) m_xml->WriteIntElement("staff", staff + 1);
        WriteNotations(*rest, true);
        TLyricPick lyrics;
        lyrics.voice = VoiceOf(*rest);
        // The rest is the only thing written here, so it also takes the lyric lines that belong to
        // other voices.
        lyrics.strays = true;
        lyrics.voicesAt = uint8_t(1u << lyrics.voice);
        WriteLyrics(event, lyrics);
        m_xml->CloseElement();
    }
    state.cursor = state.measureLength;
    // All four voices are moved to the measure's end, so that no later event starts inside the
    // rest.
    for (int v = 0; v < 4; ++v) state.voiceEnds[v] = std::max(state.voiceEnds[v], state.cursor);
}

void CMusicXmlWriter::WriteVerticalEvent(const CVerticalEventChunk& event, TMeasureState& state, int32_t staff,
                                         int32_t staffCount, TMusicXmlExportPart& part) {
    const bool grace = event.IsGrace();
    int64_t start = 0;
    for (int v = 0; v < 4; ++v) {
        // The event starts where the latest of its own voices ends; voices without a chunk here do
        // not hold it back.
        if (event.GetVoiceSlot(v) != nullptr) start = std::max(start, state.voiceEnds[v]);
    }
    // Grace notes that stand inside a longer chunk of their voice (a lower staff's grace notes into an
    // upper staff's note while the lower rests) go where the note they lead into starts.
    if (const CMeasure* measure = grace ? event.GetMeasure() : nullptr) {
        const int32_t lead = measure->GraceLeadTime(&event);
        if (lead >= 0) {
            // Adding half a quarter's units before the division rounds to the nearest division:
            // with 480 divisions, a lead time of 0x5400 gives 240.
            const int64_t at = (int64_t(lead) * m_divisions + kQuarterUnits / 2) / kQuarterUnits;
            // A difference of one division is taken as rounding and ignored; otherwise it would
            // cause a needless backup.
            if (at + 1 < start) start = at;
        }
    }
    // From here on, -1 stands for a part with one staff: the writers then leave out the staff
    // element and use the first block of voices.
    if (staffCount < 2) staff = -1;
    WriteBackupForward(start - state.cursor);
    state.cursor = start;
    if (!grace) state.lastEventStart = start;
    // This becomes the number of voices that are really written, so that the loop below can tell
    // which is the last. A hidden rest counted here would leave the last voice with a backup after
    // it.
    int32_t count = event.CountVoices();
    for (int v = 0; v < 4; ++v) {
        if (!grace && IsHiddenRest(event.GetVoiceSlot(v))) --count;
    }
    // The lyric lines are shared among the voices written at the event.
    uint8_t voicesAt = 0;
    for (int v = 0; v < 4; ++v) {
        const CDurationChunk* chunk = event.GetVoiceSlot(v);
        if (chunk != nullptr && (grace || !IsHiddenRest(chunk))) voicesAt |= uint8_t(1u << VoiceOf(*chunk));
    }
    int32_t k = 0;
    for (int v = 0; v < 4; ++v) {
        const CDurationChunk* chunk = event.GetVoiceSlot(v);
        if (chunk == nullptr) {
            // An empty voice is brought up to this event, so that it cannot enter later at a time
            // already passed. A voice still sounding beyond it keeps its end.
            if (!grace) state.voiceEnds[v] = std::max(start, state.voiceEnds[v]);
            continue;
        }
        // A hidden rest only holds its voice's time: the next chunk of the voice starts after it,
        // through a "forward" when nothing else filled that time.
        if (!grace && IsHiddenRest(chunk)) {
            state.voiceEnds[v] = start + DurationInDivisions(*chunk);
            continue;
        }
        TLyricPick lyrics;
        if (event.GetVerseCount() > 0) {
            lyrics.voice = VoiceOf(*chunk);
            // Grace notes take all lines of their event without asking whose line it is.
            lyrics.every = grace;
            // The first voice written also takes the lines whose own voice is absent, so that
            // those words are not lost and not written twice.
            lyrics.strays = k == 0;
            lyrics.voicesAt = voicesAt;
        }
        if (const auto* stem = musicxml::ByTag<CStemChunk>(chunk)) {
            WriteStemNotes(*stem, staff, staffCount, lyrics, part);
        } else if (const auto* tabStem = musicxml::ByTag<CTabulatureStemChunk>(chunk)) {
            WriteTabStemNotes(*tabStem, staff, lyrics);
        } else if (const auto* rest = musicxml::ByTag<CRestChunk>(chunk)) {
            WriteRestNote(*rest, staff, lyrics);
        }
        // Grace notes take no time, so neither the cursor nor the voice's end moves.
        if (grace) continue;
        const int64_t e = DurationInDivisions(*chunk);
        state.voiceEnds[v] = start + e;
        ++k;
        // The last voice leaves the cursor at its end; the earlier ones step back to the start.
        // With durations 480 and 960 this gives note, backup 480, note.
        if (k == count) {
            state.cursor += e;
        } else {
            WriteBackupForward(-e);
        }
    }
    // The next event may start when the shortest voice ends. If the voices end at 1440 and 1920
    // and the cursor stands at 1920, a backup of 480 returns it to 1440.
    int64_t m = state.cursor;
    for (int v = 0; v < 4; ++v) {
        if (event.GetVoiceSlot(v) != nullptr) m = std::min(m, state.voiceEnds[v]);
    }
    if (m < state.cursor) {
        WriteBackupForward(m - state.cursor);
        state.cursor = m;
    }
}

void CMusicXmlWriter::WriteRestNote(const CRestChunk& rest, int32_t staff, const TLyricPick& lyrics) {
    m_xml->OpenElement("note", false, false);
    m_xml->OpenElement("rest", true, false);
    // A rest has no ties, accidental or instrument. Staff -1 and staff 0 both use the first block
    // of voices.
    WriteNoteBody(rest, false, false, 0, staff < 1 ? 1 : staff + 1, false, std::string_view());
    if (staff >= 0) m_xml->WriteIntElement("staff", staff + 1);
    WriteNotations(rest, true);
    if (rest.GetVerticalEvent() != nullptr) WriteLyrics(*rest.GetVerticalEvent(), lyrics);
    m_xml->CloseElement();
}

void CMusicXmlWriter::WriteStemNotes(const CStemChunk& stem, int32_t staff, int32_t staffCount, const TLyricPick& lyrics,
                                     TMusicXmlExportPart& part) {
    CXmlTextWriter& xml = *m_xml;
    const bool grace = stem.IsGrace();
    const CVerticalEventChunk* event = stem.GetVerticalEvent();
    const CMeasure* measure = stem.GetMeasure();
    const int32_t lines = measure != nullptr ? measure->GetVisibleLineCount() : 5;
    bool first = true;
    for (int32_t i = 0; i < stem.GetNoteCount(); ++i) {
        const CNoteChunk* note = stem.GetNoteAt(i);
        // Skipped heads are the reason for the flag "first": testing i == 0 could leave the chord
        // without a head that opens it.
        if (note == nullptr) continue;
        xml.OpenElement("note", false, false);
        // "grace" comes before "chord", as the schema orders them.
        if (grace) {
            xml.OpenElement("grace", true, true);
            xml.WriteAttribute("slash", stem.IsBeamed() ? "no" : "yes");
            xml.CloseStartTag();
        }
        if (!first) xml.OpenElement("chord", true, false);
        const int32_t clefKind = ClefKindAt(*note);
        const bool percussion = clefKind == CClefChunk::kPercussion;
        if (percussion) {
            // Turns the line value into a step index whose remainder by 7 is the letter and whose
            // quotient is the octave. On five lines a value of 0x8000 gives h = 4 and index 30,
            // which is E in octave 4.
            int64_t h = int64_t(StaffPosition::LineValue(note->GetPitch())) - 0x8000;
            if (lines == 2) h -= 2;
            else if (lines == 4) h += 3;
            else if (lines == 5) h += 4;
            // Far below the staff the index turns negative: the octave is then rounded down.
            const int64_t index = h + 26;
            const int64_t octave = index >= 0 ? index / 7 : -((-index + 6) / 7);
            xml.OpenElement("unpitched", false, false);
            const char letter = musicxml::StepLetter(index);
            xml.WriteTextElement("display-step", std::string_view(&letter, 1));
            xml.WriteIntElement("display-octave", int32_t(octave));
            xml.CloseElement();
        } else {
            const int32_t step = CNoteChunk::ComputeStep(note->GetPitch(), clefKind);
            const int32_t alter = AlterationOf(*note, step);
            xml.OpenElement("pitch", false, false);
            const char letter = musicxml::StepLetter(step);
            xml.WriteTextElement("step", std::string_view(&letter, 1));
            if (alter != 0) xml.WriteIntElement("alter", alter);
            // The step counts letters from C, seven to an octave. Step 35 without an octave shift
            // is C in octave 35 / 7 - 1 = 4.
            xml.WriteIntElement("octave", step / 7 + stem.GetOctaveShift() - 1);
            xml.CloseElement();
        }
        const int32_t selector = StaffPosition::Selector(note->GetPitch());
        // A head on a neighbouring staff moves its staff number and its block of voices by one.
        // The checks keep the shift within the part's staves, and staff -1 gets none.
        int32_t shift = 0;
        if (staff >= 1 && selector == StaffPosition::kStaffAbove) shift = -1;
        if (staff >= 0 && staff < staffCount - 1 && selector == StaffPosition::kStaffBelow) shift = 1;
        // The declared id is named where it is; only a percussion key or an undeclared voice builds one.
        std::string built;
        // The view may point into "built", so that string has to live until WriteNoteBody returns.
        std::string_view instrument;
        if (percussion) {
            instrument = built = part.id + "-M" + std::to_string(note->GetMidiKey(false));
        } else if (part.voices.size() >= 2 || part.staves.size() >= 2) {
            // The ids lie four to a staff: staff 1 and voice 2 read slot 6. The stem's own staff
            // is used without the shift, so a head on the neighbouring staff keeps its instrument.
            const size_t slot = size_t(std::max(staff, 0)) * 4 + size_t(VoiceOf(stem));
            if (slot < part.voiceInstrumentIds.size()) instrument = part.voiceInstrumentIds[slot];
            if (instrument.empty())
                instrument = built =
                    part.id + "-S" + std::to_string(std::max(staff, 0)) + "V" + std::to_string(VoiceOf(stem));
        }
        const int32_t base = (staff < 1 ? 1 : staff + 1) + shift;
        // Only what belongs to the head is passed as an argument; duration, type, dots and tuplet
        // come from the stem and are the same for the whole chord.
        WriteNoteBody(stem, note->GetTie(0) != nullptr, note->GetTie(1) != nullptr, note->GetAccidental(), base, grace,
                      instrument);
        // Codes below 3 are the whole note and longer values, which have no stem.
        xml.WriteTextElement("stem", stem.GetDurationCode() < 3 ? "none" : stem.GetStemDirection() ? "down" : "up");
        if (staff >= 0) xml.WriteIntElement("staff", staff + shift + 1);
        WriteBeams(stem);
        WriteNotations(*note, first);
        if (first && event != nullptr) WriteLyrics(*event, lyrics);
        xml.CloseElement();
        first = false;
    }
}

void CMusicXmlWriter::WriteTabStemNotes(const CTabulatureStemChunk& stem, int32_t staff, const TLyricPick& lyrics) {
    // The two tables spell the twelve semitones with naturals and sharps. Key 61 has remainder 1,
    // so it is C with alter 1, in octave 61 / 12 - 1 = 4.
    static constexpr int kSteps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    static constexpr bool kSharp[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    CXmlTextWriter& xml = *m_xml;
    const bool grace = stem.IsGrace();
    const CVerticalEventChunk* event = stem.GetVerticalEvent();
    bool first = true;
    for (const auto& owned : stem.GetTabNotes()) {
        const CTabulatureNoteChunk& note = *owned;
        xml.OpenElement("note", false, false);
        if (grace) {
            xml.OpenElement("grace", true, true);
            xml.WriteAttribute("slash", stem.IsBeamed() ? "no" : "yes");
            xml.CloseStartTag();
        }
        if (!first) xml.OpenElement("chord", true, false);
        // The clamp also keeps the remainder below from turning negative and reading outside the
        // tables.
        const int32_t key = std::clamp(note.GetMidiKey(false), 0, 127);
        xml.OpenElement("pitch", false, false);
        xml.WriteTextElement("step", std::string_view(&"CDEFGAB"[kSteps[key % 12]], 1));
        if (kSharp[key % 12]) xml.WriteIntElement("alter", 1);
        xml.WriteIntElement("octave", key / 12 - 1);
        xml.CloseElement();
        // The accidental is 0 because tablature shows frets; the sharp is given through "alter"
        // alone.
        WriteNoteBody(stem, note.GetTie(0) != nullptr, note.GetTie(1) != nullptr, 0, staff < 1 ? 1 : staff + 1, grace,
                      std::string_view());
        xml.WriteTextElement("stem", "none");
        if (staff >= 0) xml.WriteIntElement("staff", staff + 1);
        WriteBeams(stem);
        WriteNotations(note, first);
        if (first && event != nullptr) WriteLyrics(*event, lyrics);
        xml.CloseElement();
        first = false;
    }
}

void CMusicXmlWriter::WriteNoteBody(const CDurationChunk& chunk, bool tieStop, bool tieStart, uint8_t accidental,
                                    int32_t base, bool grace, std::string_view instrument) {
    CXmlTextWriter& xml = *m_xml;
    // MusicXML gives grace notes no duration element.
    if (!grace) xml.WriteIntElement("duration", DurationInDivisions(chunk));
    // The stop comes before the start for a head that is tied on both sides.
    for (const auto& [present, type] : {std::pair{tieStop, "stop"}, std::pair{tieStart, "start"}}) {
        if (!present) continue;
        xml.OpenElement("tie", true, true);
        xml.WriteAttribute("type", type);
        xml.CloseStartTag();
    }
    if (!instrument.empty()) {
        xml.OpenElement("instrument", true, true);
        xml.WriteAttribute("id", instrument);
        xml.CloseStartTag();
    }
    if (const CBeamChunkData* beam = chunk.GetBeam()) {
        // A beam keeps the voice of the staff it started on.
        base = m_beamVoices.emplace(beam, base).first->second;
    }
    xml.WriteIntElement("voice", VoiceOf(chunk) + 4 * base - 3);
    WriteNoteType("type", chunk.GetDurationCode());
    for (int32_t d = 0; d < chunk.GetDots(); ++d) xml.OpenElement("dot", true, false);
    if (accidental != 0) WriteAccidental(accidental);
    int32_t actual = 1, normal = 1;
    const bool tuplet = chunk.GetTupletRatio(actual, normal);
    // The two notes of a two-note tremolo share their time: each sounds half its value.
    const bool shared = chunk.IsTremoloMember();
    // A ratio of 3 to 2 becomes 6 to 2, and one of 1 to 1 becomes 2 to 1. The product is formed in
    // 64 bits so that it cannot overflow before it is capped.
    if (shared) actual = int32_t(std::min<int64_t>(int64_t{actual} * 2, INT32_MAX));
    if (!grace && (tuplet || shared)) {
        xml.OpenElement("time-modification", false, false);
        xml.WriteIntElement("actual-notes", actual);
        xml.WriteIntElement("normal-notes", normal);
        xml.CloseElement();
    }
}

void CMusicXmlWriter::WriteNoteType(const char* element, int32_t code) {
    if (const char* name = musicxml::NoteTypeName(code)) m_xml->WriteTextElement(element, name);
}

void CMusicXmlWriter::WriteAccidental(uint8_t code) {
    const char* value = nullptr;
    switch (code & ~CNoteChunk::kParenthesized) {
        case CNoteChunk::kNatural:
            value = "natural";
            break;
        case CNoteChunk::kFlat:
            value = "flat";
            break;
        case CNoteChunk::kDoubleFlat:
            value = "flat-flat";
            break;
        case CNoteChunk::kSharp:
            value = "sharp";
            break;
        case CNoteChunk::kDoubleSharp:
            value = "double-sharp";
            break;
        default:
            // An accidental element needs a value: a code without one writes none.
            return;
    }
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("accidental", false, true);
    // The switch masked this flag off to find the sign, so it is read again from the full code.
    xml.WriteAttribute("parentheses", (code & CNoteChunk::kParenthesized) != 0 ? "yes" : "no");
    xml.CloseStartTag();
    xml.WriteText(value);
    xml.CloseElement();
}

void CMusicXmlWriter::WriteBeams(const CDurationChunk& stem) {
    int32_t p = 0, n = 0, hp = 0, hn = 0;
    // p and n count the beams shared with the chunk before and after, hp and hn the further ones
    // that become hooks.
    stem.GetSharedBeamCounts(p, n, true);
    stem.GetSharedBeamCounts(hp, hn, false);
    for (int32_t i = 0; i < 6; ++i) {
        if (!(i < p || i < n || i < hp || i < hn)) continue;
        // Levels are decided one by one: with p = 2 and n = 1 the first beam continues and the
        // second ends. With p = 1, n = 0 and hp = 2 the first ends and the second is a backward
        // hook.
        const char* text = i < p && i < n ? "continue"
                           : i < p        ? "end"
                           : i < n        ? "begin"
                           : i < hp       ? "backward hook"
                                          : "forward hook";
        m_xml->OpenElement("beam", false, true);
        m_xml->WriteIntAttribute("number", i + 1);
        m_xml->CloseStartTag();
        m_xml->WriteText(text);
        m_xml->CloseElement();
    }
}

const std::vector<int32_t>& CMusicXmlWriter::LineVoices(const CStaff& staff) {
    const auto [found, added] = m_lineVoices.try_emplace(&staff);
    std::vector<int32_t>& voices = found->second;
    // The list is built once per staff and then reused. The test is on the insertion, not on an
    // empty list, so a staff without lyrics is not searched again.
    if (!added) return voices;
    // Per line and voice: the events where the line has a syllable and the voice a note.
    std::vector<std::array<int32_t, 4>> counts;
    for (const CMeasure* measure : staff.GetMeasures()) {
        if (measure == nullptr) continue;
        for (const CMeasureChunk* chunk : measure->GetChunks()) {
            const auto* event = musicxml::ByTag<CVerticalEventChunk>(chunk);
            // Grace events are not counted, as WriteLyrics writes their lines without asking for a
            // voice.
            if (event == nullptr || event->IsGrace() || event->GetVerseCount() == 0) continue;
            const uint8_t notes = VoicesWithNotes(*event);
            const std::vector<CLyricSyllable>& syllables = event->GetLyrics();
            for (size_t i = 0; i < syllables.size(); ++i) {
                if (syllables[i].IsEmpty()) continue;
                if (counts.size() <= i) counts.resize(i + 1, {0, 0, 0, 0});
                // One syllable can count for several voices: notes of 0b0101 add one each to
                // voices 0 and 2.
                for (int32_t v = 0; v < 4; ++v) counts[i][size_t(v)] += (notes >> v) & 1;
            }
        }
    }
    // A line is sung by the voice with a note under most of its syllables, the lower on a tie: the
    // words of a voice that moves alone are its own, lines over common notes stay with the first.
    voices.assign(counts.size(), -1);
    for (size_t i = 0; i < counts.size(); ++i) {
        for (int32_t v = 0; v < 4; ++v) {
            // The strict comparison keeps the lower voice on a tie: counts of 5, 7, 7 and 0 choose
            // voice 1. A line with no note under it stays at -1.
            if (counts[i][size_t(v)] > (voices[i] < 0 ? 0 : counts[i][size_t(voices[i])])) voices[i] = v;
        }
    }
    return voices;
}

void CMusicXmlWriter::WriteLyrics(const CVerticalEventChunk& event, const TLyricPick& lyrics) {
    // A negative voice marks a pick that asks for no lyrics.
    if (lyrics.voice < 0) return;
    CXmlTextWriter& xml = *m_xml;
    const CStaff* staff = event.GetMeasure() != nullptr ? event.GetMeasure()->GetStaff() : nullptr;
    // Without a list of line voices, for grace notes or an event outside a staff, all lines are
    // written.
    const std::vector<int32_t>* lineVoices = !lyrics.every && staff != nullptr ? &LineVoices(*staff) : nullptr;
    for (int32_t i = 0; i < event.GetVerseCount(); ++i) {
        const CLyricSyllable syllable = event.GetLyric(i);
        // A "_" only prolongs the syllable before it and is written through WriteExtend. Skipping
        // it leaves m_verseState alone, so a word goes on across it.
        if (syllable.IsEmpty() || syllable.GetText() == "_") continue;
        // Each line goes on its voice's note; the first note written takes a line whose voice has none here.
        if (lineVoices != nullptr) {
            const int32_t voice = size_t(i) < lineVoices->size() ? (*lineVoices)[size_t(i)] : -1;
            // A line is stray when it has no voice or its voice is not written at this event: with
            // voicesAt 0b0101, a line of voice 1 goes to the note that takes strays.
            const bool stray = voice < 0 || ((lyrics.voicesAt >> voice) & 1) == 0;
            if (voice != lyrics.voice && !(lyrics.strays && stray)) continue;
        }
        xml.OpenElement("lyric", false, true);
        xml.WriteIntAttribute("number", i + 1);
        // The staff's lyric line, where it is not the program's usual one, with the first line.
        const CMeasure* measure = event.GetMeasure();
        if (i == 0 && measure != nullptr && measure->GetParam(CMeasure::kParamVertical) != CMeasure::kDefaultVertical)
            xml.WriteRealAttribute("default-y", musicxml::HeightOverTopLine(measure->GetParam(CMeasure::kParamVertical), *measure));
        xml.CloseStartTag();
        // c says that the line's previous syllable left its word open, h that this one does. A
        // word of two syllables gives "begin" and then "end".
        const bool c = m_verseState[i];
        const bool h = syllable.GetSeparator() != CLyricSyllable::kWordEnd;
        m_verseState[i] = h;
        xml.WriteTextElement("syllabic", c && h ? "middle" : c ? "end" : h ? "begin" : "single");
        xml.WriteTextElement("text", syllable.GetText());
        // The extension belongs inside the lyric, after its text, so this comes before
        // CloseElement.
        WriteExtend(event, i);
        xml.CloseElement();
    }
}

void CMusicXmlWriter::WriteExtend(const CVerticalEventChunk& event, int32_t verse) {
    // Only the next event is looked at: a "_" there in the same verse starts the extension.
    // Further "_" syllables write nothing, since WriteLyrics skips them.
    const CVerticalEventChunk* next = event.GetNextVe(false, false);
    if (next == nullptr || verse >= next->GetVerseCount()) return;
    const CLyricSyllable syllable = next->GetLyric(verse);
    if (!syllable.IsEmpty() && syllable.GetText() == "_") m_xml->OpenElement("extend", true, false);
}
