/*
 * Writes a measure's marks, texts, hairpins, octave lines and chord symbols as MusicXML direction
 * and harmony elements. The direction writers share one path: OpenDirectionFrame opens direction
 * and direction-type, the method writes its own element inside, and CloseDirectionFrame closes
 * both and adds offset and staff. Hairpins and octave lines are split into a start and a stop call
 * tied by a number from m_wedgeNumbers or m_octaveShiftNumbers, so the start has to come first.
 * MapChordsToEvents pairs chord symbols with events, and WriteHarmony states a symbol's distance
 * from the event position passed to it.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "edit/PropertiesOwner.h"
#include "interchange/musicxml/MusicXmlExportInternal.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/marks/PedalBaseChunk.h"
#include "score/symbols/base/SimpleMeasureChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/DynamicsChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/tables/GuitarChunkData.h"

namespace musicxml {

// The result is positive above the top line and negative below it. Positions count 256 per half
// space, so a space is 512. With the bottom line at b, five lines put the top one at b + 2 * 5 - 2
// = b + 8 half spaces; a word at b + 10 differs by 512, one space, which the measure's parameter
// then scales.
double HeightOverTopLine(int32_t word, const CMeasure& measure) {
    const int64_t topLine =
        (int64_t(measure.GetParam(CMeasure::kParamBottomLine)) + 2 * int64_t(measure.GetLineCount()) - 2) * 256;
    // Only the low 24 bits hold the height, so both sides are masked before the subtraction.
    const int64_t difference = int64_t(uint32_t(word) & 0xFFFFFF) - (topLine & 0xFFFFFF);
    return double(difference) * measure.GetParam(CMeasure::kParamStartMargin) / 512.0 / kTenth;
}

// The fourth line of a five-line staff is the last height still placed below.
int32_t PlacementOf(int32_t word) { return word <= 0x08800600 ? 1 : -1; }

}  // namespace musicxml

namespace {

// Takes the tonality as stored, in either spelling, so "m" and "min" both count as minor. A
// quality that matches none of the names counts as plain: with "7" it gives dominant, while "maj"
// gives major-seventh.
const char* KindName(const std::string& quality, const std::string& extension) {
    enum { kPlain, kMajor, kMinor, kDiminished, kAugmented };
    int q = kPlain;
    if (quality == "m" || quality == "min") q = kMinor;
    else if (quality == "M" || quality == "maj") q = kMajor;
    else if (quality == "dim") q = kDiminished;
    else if (quality == "aug") q = kAugmented;
    static constexpr const char* kRows[5][5] = {
        {"major-sixth", "major-sixth", "minor-sixth", "major", "major"},
        {"dominant", "major-seventh", "minor-seventh", "diminished-seventh", "augmented-seventh"},
        {"dominant-ninth", "major-ninth", "minor-ninth", "major", "major"},
        {"dominant-11th", "major-11th", "minor-11th", "major", "major"},
        {"dominant-13th", "major-13th", "minor-13th", "major", "major"},
    };
    static constexpr const char* kOther[5] = {"major", "major", "minor", "diminished", "augmented"};
    // The order must match the rows of kRows. An extension not listed here leaves the quality
    // alone to decide, through kOther.
    const char* extensions[5] = {"6", "7", "9", "11", "13"};
    for (int row = 0; row < 5; ++row) {
        if (extension == extensions[row]) return kRows[row][q];
    }
    return kOther[q];
}

// The low six bits hold the step counted from 1 and the top two the accidental: 01 raises, 10
// lowers, 00 and 11 write no alter. Byte 0x42 thus asks StepLetter for index 1 and writes an alter
// of 1.
void WriteStepAndAlter(CXmlTextWriter& xml, uint8_t byte, const char* stepName, const char* alterName) {
    xml.WriteTextElement(stepName, std::string(1, musicxml::StepLetter(int64_t(byte & 0x3F) - 1)));
    if ((byte & 0xC0) == 0x40) xml.WriteIntElement(alterName, 1);
    if ((byte & 0xC0) == 0x80) xml.WriteIntElement(alterName, -1);
}

}  // namespace

// A positive placement means below and a negative one above, the reverse of a height; 0 writes no
// attribute. The element stays open for the caller to fill and close.
void CMusicXmlWriter::OpenDirection(int32_t placement) {
    m_xml->OpenElement("direction", false, true);
    if (placement > 0) m_xml->WriteAttribute("placement", "below");
    if (placement < 0) m_xml->WriteAttribute("placement", "above");
    m_xml->CloseStartTag();
}

// Staves count from 0 here and from 1 in the output. A negative staff leaves the element out.
void CMusicXmlWriter::WriteDirectionStaff(int32_t staff) {
    if (staff >= 0) m_xml->WriteIntElement("staff", staff + 1);
}

// Leaves two elements open, which CloseDirectionFrame closes. A return between the two calls would
// break the nesting, so a writer that may have nothing to write has to find that out before
// calling this.
void CMusicXmlWriter::OpenDirectionFrame(int32_t verticalPosition) {
    OpenDirection(musicxml::PlacementOf(verticalPosition));
    m_xml->OpenElement("direction-type", false, false);
}

// The first close ends direction-type, the last one direction. MusicXML wants the offset before
// the staff, and both after direction-type.
void CMusicXmlWriter::CloseDirectionFrame(int32_t staff, int64_t offset) {
    m_xml->CloseElement();
    // A distance beyond 32 bits is held at the limit, where a bare cast could turn it into an
    // unrelated value or flip its sign.
    if (offset != 0) m_xml->WriteIntElement("offset", int32_t(std::clamp<int64_t>(offset, -INT32_MAX, INT32_MAX)));
    WriteDirectionStaff(staff);
    m_xml->CloseElement();
}

// The cast is unchecked, here and in the writers below that take a CMeasureChunk, so the caller
// has to pass a chunk of the matching type. Kinds count from 0: kind 0 is written as 1.
void CMusicXmlWriter::WriteRehearsal(const CMeasureChunk& chunk, int32_t staff) {
    const auto& mark = static_cast<const CSimpleMeasureChunk&>(chunk);
    OpenDirectionFrame(mark.GetVerticalPosition());
    m_xml->OpenElement("rehearsal", false, true);
    m_xml->WriteAttribute("enclosure", "circle");
    m_xml->CloseStartTag();
    m_xml->WriteIntText(mark.GetKind() + 1);
    m_xml->CloseElement();
    CloseDirectionFrame(staff);
}

void CMusicXmlWriter::WriteDynamics(const CMeasureChunk& chunk, int32_t staff, int64_t offset) {
    static constexpr const char* kMarks[16] = {nullptr, nullptr, nullptr, "ppp", "pp", "p",  "mp",   "mf",
                                               "f",     "ff",    "fff",   "sf",  "sfz", "pppp", "ffff", "fp"};
    const auto& mark = static_cast<const CSimpleMeasureChunk&>(chunk);
    OpenDirectionFrame(mark.GetVerticalPosition());
    m_xml->OpenElement("dynamics", false, false);
    // Kinds 0 to 2 and those outside the table leave dynamics without a child; kind 4, for
    // example, writes pp.
    if (mark.GetKind() >= 0 && mark.GetKind() < 16 && kMarks[mark.GetKind()] != nullptr)
        m_xml->OpenElement(kMarks[mark.GetKind()], true, false);
    m_xml->CloseElement();
    CloseDirectionFrame(staff, offset);
}

void CMusicXmlWriter::WritePedal(const CMeasureChunk& chunk, int32_t staff) {
    const auto& mark = static_cast<const CSimpleMeasureChunk&>(chunk);
    OpenDirectionFrame(mark.GetVerticalPosition());
    m_xml->OpenElement("pedal", false, true);
    // Every kind other than kKindDown is written as a release.
    m_xml->WriteAttribute("type", mark.GetKind() == CPedalBaseChunk::kKindDown ? "start" : "stop");
    m_xml->CloseStartTag();
    m_xml->CloseElement();
    CloseDirectionFrame(staff);
}

void CMusicXmlWriter::WriteTempoWords(const CMeasureChunk& chunk, int32_t staff) {
    static constexpr const char* kWords[10] = {"",        "Lento",      "Largo",  "Adagio",      "Andante",
                                               "Allegro", "Allegretto", "Presto", "Prestissimo", "a tempo"};
    const auto& word = static_cast<const CSimpleMeasureChunk&>(chunk);
    const std::string own = word.GetUncommonName();
    OpenDirectionFrame(word.GetVerticalPosition());
    m_xml->OpenElement("words", false, true);
    m_xml->WriteAttribute("font-weight", "bold");
    m_xml->CloseStartTag();
    // A name of its own takes precedence over the table; without one, kind 5 gives Allegro. A kind
    // outside 1 to 9 without a name gives empty words.
    m_xml->WriteText(!own.empty() ? own : word.GetKind() >= 1 && word.GetKind() <= 9 ? kWords[word.GetKind()] : "");
    m_xml->CloseElement();
    CloseDirectionFrame(staff);
}

void CMusicXmlWriter::WriteExpressionWords(const CMeasureChunk& chunk, int32_t staff) {
    const auto& expression = static_cast<const CSimpleMeasureChunk&>(chunk);
    OpenDirectionFrame(expression.GetVerticalPosition());
    m_xml->OpenElement("words", false, true);
    m_xml->WriteAttribute("font-weight", "bold");
    m_xml->CloseStartTag();
    m_xml->WriteText(expression.GetUncommonName());
    m_xml->CloseElement();
    CloseDirectionFrame(staff);
}

void CMusicXmlWriter::WriteMetronome(const CMeasureChunk& chunk, int32_t staff) {
    const auto& mark = static_cast<const CTempoMarkChunk&>(chunk);
    // A metronome mark needs its beat unit; a mark without a known one is left out.
    const char* unit = musicxml::NoteTypeName(mark.GetBeatUnit());
    if (unit == nullptr) return;
    OpenDirectionFrame(mark.GetVerticalPosition());
    m_xml->OpenElement("metronome", false, false);
    m_xml->WriteTextElement("beat-unit", unit);
    // The dots have to stand between the beat unit they lengthen and per-minute; two dots give two
    // empty elements.
    for (int32_t d = 0; d < mark.GetDots(); ++d) m_xml->OpenElement("beat-unit-dot", true, false);
    m_xml->WriteIntElement("per-minute", mark.GetBeatsPerMinute());
    m_xml->CloseElement();
    CloseDirectionFrame(staff);
}

void CMusicXmlWriter::WriteTextWords(const CTextChunk& text, int32_t staff, int64_t cursor, int64_t measureLength) {
    CXmlTextWriter& xml = *m_xml;
    const CMeasure* measure = text.GetMeasure();
    OpenDirectionFrame(text.GetVerticalPosition());
    xml.OpenElement("words", false, true);
    if (measure != nullptr) {
        // The text's position is a fraction of the measure with 32768 as the whole, and the cursor
        // is brought to the same scale. A text at 16384 with the cursor a quarter of the way
        // through gives 0.5 - 0.25 = 0.25, a quarter of the width to the right of the cursor. A
        // measure length of 0 puts the cursor at the start, which avoids a division by zero.
        const double fromCursor = double(text.GetPosition()) / 32768.0 -
                                  (measureLength != 0 ? double(cursor) / double(measureLength) : 0.0);
        xml.WriteRealAttribute("relative-x", fromCursor * measure->GetSystemWidth() / musicxml::kTenth);
        xml.WriteRealAttribute("default-y", musicxml::HeightOverTopLine(text.GetVerticalPosition(), *measure));
    }
    const CScore* score = m_score;
    const CETextStyleMgr* styles = score != nullptr ? &score->GetTextStyles() : nullptr;
    // An empty table has no first style to fall back on, so the font attributes are then left out,
    // as they are without a score.
    if (styles != nullptr && styles->GetSize() > 0) {
        // A style index outside the table falls back to the first style.
        int32_t index = text.GetText().GetStyle();
        if (index < 0 || index >= styles->GetSize()) index = 0;
        const tagETextStyle& style = styles->GetAt(index);
        xml.WriteAttribute("font-family", style.font.GetFaceName());
        xml.WriteAttribute("font-style", style.font.italic != 0 ? "italic" : "normal");
        // Only the magnitude of the height is written; its sign is dropped.
        xml.WriteIntAttribute("font-size", std::abs(style.font.height));
        xml.WriteAttribute("font-weight", style.font.weight >= 700 ? "bold" : "normal");
        xml.WriteColorAttribute("color", style.colour);
    }
    xml.CloseStartTag();
    std::string joined;
    for (const std::string& line : text.GetText().GetLines()) {
        // The first line is known by its address and not by joined being empty, so a blank first
        // line keeps its line break.
        if (&line != &text.GetText().GetLines().front()) joined += '\n';
        joined += line;
    }
    xml.WriteText(joined);
    xml.CloseElement();
    CloseDirectionFrame(staff);
}

// The number is taken under the hairpin's id, and WriteWedgeStop asks for it under the same id. It
// lets a reader tell overlapping wedges apart. With 0 there is no number to write, so the whole
// direction is left out.
void CMusicXmlWriter::WriteWedgeStart(const CLongChunkData& hairpin, int32_t staff, int64_t offset) {
    const int number = m_wedgeNumbers.Acquire(hairpin.GetId());
    if (number == 0) return;
    OpenDirectionFrame(hairpin.GetBasePosition());
    m_xml->OpenElement("wedge", true, true);
    // Any kind but a crescendo comes out as a diminuendo.
    m_xml->WriteAttribute("type", hairpin.GetKind() == CDynamicsChunkData::kCrescendo ? "crescendo" : "diminuendo");
    m_xml->WriteIntAttribute("number", number);
    m_xml->CloseStartTag();
    CloseDirectionFrame(staff, offset);
}

// The number is asked for before anything is opened, so a hairpin that has none leaves no
// half-written direction and no stop without a number.
void CMusicXmlWriter::WriteWedgeStop(const CLongChunkData& hairpin, int32_t staff) {
    const int number = m_wedgeNumbers.Release(hairpin.GetId());
    if (number == 0) return;
    OpenDirectionFrame(hairpin.GetBasePosition());
    m_xml->OpenElement("wedge", true, true);
    m_xml->WriteAttribute("type", "stop");
    m_xml->WriteIntAttribute("number", number);
    m_xml->CloseStartTag();
    CloseDirectionFrame(staff);
}

// Works as WriteWedgeStart does but with a set of numbers of its own, so an octave line and a
// wedge may carry the same number at once.
void CMusicXmlWriter::WriteOctaveShiftStart(const CLongChunkData& ottava, int32_t staff) {
    const int number = m_octaveShiftNumbers.Acquire(ottava.GetId());
    if (number == 0) return;
    OpenDirectionFrame(ottava.GetBasePosition());
    m_xml->OpenElement("octave-shift", true, true);
    // MusicXML names the shift of the written notes, not of the sound: under an alta line they
    // stand lower than they sound, hence down.
    m_xml->WriteAttribute("type", ottava.GetKind() == CAll8ChunkData::kAlta ? "down" : "up");
    m_xml->WriteIntAttribute("number", number);
    m_xml->CloseStartTag();
    CloseDirectionFrame(staff);
}

void CMusicXmlWriter::WriteOctaveShiftStop(const CLongChunkData& ottava, int32_t staff) {
    const int number = m_octaveShiftNumbers.Release(ottava.GetId());
    if (number == 0) return;
    OpenDirectionFrame(ottava.GetBasePosition());
    m_xml->OpenElement("octave-shift", true, true);
    m_xml->WriteAttribute("type", "stop");
    m_xml->WriteIntAttribute("number", number);
    m_xml->CloseStartTag();
    CloseDirectionFrame(staff);
}

// Gives each chord symbol to the nearest event in one forward pass, which relies on chords and
// events both lying in order of position. The pointers are borrowed from the measure, so the table
// must not outlive its chunks. The map is sorted by address and therefore suits a lookup by event,
// not a walk in score order. Without events the table stays empty.
std::map<const CVerticalEventChunk*, std::vector<const CGuitarChordChunk*>> CMusicXmlWriter::MapChordsToEvents(
    const CMeasure& measure) const {
    std::map<const CVerticalEventChunk*, std::vector<const CGuitarChordChunk*>> table;
    std::vector<const CGuitarChordChunk*> chords;
    for (const CMeasureChunk* chunk : measure.GetChunks()) {
        if (const auto* chord = musicxml::ByTag<CGuitarChordChunk>(chunk)) chords.push_back(chord);
    }
    // Most measures hold no chord symbol: their events are not collected.
    if (chords.empty()) return table;
    std::vector<const CVerticalEventChunk*> events;
    for (const CMeasureChunk* chunk : measure.GetChunks()) {
        if (const auto* event = musicxml::ByTag<CVerticalEventChunk>(chunk)) events.push_back(event);
    }
    if (events.empty()) return table;
    size_t start = 0;
    for (const CGuitarChordChunk* chord : chords) {
        const int64_t position = chord->GetPosition();
        size_t best = start;
        size_t earliest = start;
        int64_t bestDistance = std::llabs(events[start]->GetPosition() - position);
        // An exact hit ends the search at the first event in that place. Otherwise it goes on
        // while the distance does not grow, so a tie goes to the later event: with events at 0 and
        // 200, a chord at 100 goes to the one at 200.
        for (size_t i = start + 1; i < events.size() && bestDistance != 0; ++i) {
            const int64_t distance = std::llabs(events[i]->GetPosition() - position);
            // Positions rise along the list, so once the distance grows no later event can be
            // nearer.
            if (distance > bestDistance) break;
            // Stays at the first of several equally near events, where the search for the next
            // chord resumes. In the example above best becomes 1 and earliest remains 0.
            if (distance < bestDistance) earliest = i;
            best = i;
            bestDistance = distance;
        }
        table[events[best]].push_back(chord);
        start = earliest;
    }
    return table;
}

void CMusicXmlWriter::WriteHarmony(const CGuitarChordChunk& chordChunk, int32_t staff, int64_t cursor,
                                   int64_t measureLength, int32_t eventPosition) {
    const CGuitarChunkData& chord = chordChunk.GetChord();
    // The low six bits hold the step, and 0 means that there is no root. This test and the one for
    // the measure come before the first OpenElement, so an early return leaves nothing half
    // written.
    if ((chord.root & 0x3F) == 0) return;
    const CMeasure* measure = chordChunk.GetMeasure();
    if (measure == nullptr) return;
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("harmony", false, true);
    const bool hidden = chordChunk.IsHidden();
    if (hidden) xml.WriteAttribute("print-object", "no");
    switch (chordChunk.GetDisplayMode()) {
        case 1:
            // A hidden chord has its print-object already, and XML allows an attribute only once
            // in a tag.
            if (!hidden) xml.WriteAttribute("print-object", "yes");
            xml.WriteAttribute("print-frame", "yes");
            break;
        case 2:
            xml.WriteAttribute("print-frame", "yes");
            break;
        case 3:
            xml.WriteAttribute("print-frame", "no");
            break;
        default:
            break;
    }
    // The low four bits count the rows of the diagram and the bits above them the strings: 0x65 is
    // six strings and five rows.
    const int32_t rows = chord.frame & 0x0F;
    // The height grows with the rows of the diagram: five rows give 4 * -566.93, cut to -2267, and
    // subtracting that raises the position by 2267.
    const int64_t raised = int64_t(chordChunk.GetVerticalPosition()) - int64_t(std::trunc((rows - 1) * -28.346456692913385 * 20));
    xml.WriteRealAttribute("default-y", musicxml::HeightOverTopLine(int32_t(raised), *measure));
    xml.CloseStartTag();
    xml.OpenElement("root", false, false);
    WriteStepAndAlter(xml, chord.root, "root-step", "root-alter");
    xml.CloseElement();
    // Major and minor chords give their text as the score shows it ("m" or "min").
    const std::string quality = NormalizeChordTonality(chord.GetTonality());
    xml.OpenElement("kind", false, true);
    if (quality == "min" || quality == "maj") {
        const IPropertiesOwner* owner = chordChunk.GetPropertiesOwner();
        const bool longNames = owner != nullptr && owner->GetPrefBool(kPrefChordLongNames);
        // The extension follows the suffix, so a minor chord with "7" reads "m7" or "min7"
        // depending on the preference. Without an owner longNames is false.
        xml.WriteAttribute("text", CGuitarChordChunk::NormalizeSuffix(quality, longNames) + chord.GetExtension());
    }
    xml.CloseStartTag();
    xml.WriteText(KindName(chord.GetTonality(), chord.GetExtension()));
    xml.CloseElement();
    // A byte of 0 stands for a chord without a separate bass note.
    if (chord.bass != 0) {
        xml.OpenElement("bass", false, false);
        WriteStepAndAlter(xml, chord.bass, "bass-step", "bass-alter");
        xml.CloseElement();
    }
    const int32_t strings = chord.frame >> 4;
    // A string without its marker is not played: the frame leaves it out, which a reader takes as
    // muted. A frame with no string played says nothing a frame can hold.
    const auto played = [&chord](int32_t i) { return (chord.strings[size_t(i)] & CGuitarChunkData::kMarker) != 0; };
    bool anyPlayed = false;
    // Both string loops also stop at kMaxStrings, so a larger count in the frame byte does not
    // lead to reads beyond it.
    for (int32_t i = 0; i < strings && i < CGuitarChunkData::kMaxStrings; ++i) anyPlayed = anyPlayed || played(i);
    if (strings > 0 && anyPlayed) {
        xml.OpenElement("frame", false, true);
        // The top of the diagram stands 510 units below the symbol, just under one space of 512.
        xml.WriteRealAttribute("default-y", musicxml::HeightOverTopLine(int32_t(raised - 510), *measure));
        xml.WriteAttribute("valign", "top");
        xml.CloseStartTag();
        xml.WriteIntElement("frame-strings", strings);
        // The nibble counts the row above the nut too (0 stands for 5 rows); frets are one fewer.
        const int32_t nibble = rows != 0 ? rows : 5;
        // Five rows give 4 frets, and so does 0. One row would give 0 and is held at 1.
        xml.WriteIntElement("frame-frets", std::max(nibble - 1, 1));
        const int32_t firstFret = chord.position & 0x0F;
        // Stored frets count from the first row shown, while MusicXML counts them from the nut.
        // With first fret 5 the offset is 4, so a stored 2 is written as 6. A first fret of 0 or 1
        // needs neither shift nor element.
        const int32_t offset = firstFret > 1 ? firstFret - 1 : 0;
        if (firstFret > 1) xml.WriteIntElement("first-fret", firstFret);
        for (int32_t i = 0; i < strings && i < CGuitarChunkData::kMaxStrings; ++i) {
            if (!played(i)) continue;
            xml.OpenElement("frame-note", false, false);
            // MusicXML numbers strings from the highest, the array runs the other way: of six
            // strings, index 0 is string 6 and index 5 is string 1.
            xml.WriteIntElement("string", strings - i);
            const int32_t fret = chord.strings[size_t(i)] & 0x0F;
            // An open string is fret 0 wherever the frame starts.
            xml.WriteIntElement("fret", fret != 0 ? fret + offset : 0);
            xml.CloseElement();
        }
        xml.CloseElement();
    }
    // Positions are fractions of the measure out of 32768, so the distance is scaled to the
    // measure's length: 8192 in a length of 3840 gives 960. The product is formed in 64 bits,
    // since it can exceed 32.
    int64_t offset = int64_t(chordChunk.GetPosition() - eventPosition) * measureLength / 32768;
    // With the cursor at the start of the measure, a negative offset would point before the
    // measure.
    if (offset < 0 && cursor == 0) offset = 0;
    // Unlike in CloseDirectionFrame, an offset of 0 is written too.
    xml.WriteIntElement("offset", int32_t(std::clamp<int64_t>(offset, -INT32_MAX, INT32_MAX)));
    // A negative staff is not left out here as in WriteDirectionStaff, so the caller has to pass a
    // real one, counted from 0.
    xml.WriteIntElement("staff", staff + 1);
    xml.CloseElement();
}
