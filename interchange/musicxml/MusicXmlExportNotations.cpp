/*
 * Writes the MusicXML notations of a note, tablature note or rest: ties, slurs, tuplets,
 * glissandos, ornaments, technical signs, articulations, fermata and arpeggio. WriteNotations
 * gathers what the chunk and its stem carry, returns without output when there is nothing, and
 * otherwise opens the element and calls one helper per kind. The helpers append to the shared
 * m_xml, so the order of the calls is the order of the output. Ties, slurs, tuplets, glissandos
 * and trill lines take a number from a pool at their start and hand it back at their stop, so
 * notes have to be written in score order.
 */
#include <string>

#include "interchange/musicxml/MusicXmlExportInternal.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

using A = CArticulationSet;

// The bow byte of an up-bow.
constexpr uint8_t kUpBow = 0xFE;

// The sign carries the side. Zero would fall to "below", so callers test for a nonzero value
// before they ask.
const char* AboveOrBelow(int32_t value) { return value < 0 ? "above" : "below"; }

const char* AccidentalMarkText(uint8_t code) {
    // The parenthesis flag is masked off first, so a flat in parentheses still reads as "flat". A
    // code outside the list gives an empty text, not null.
    switch (code & ~CNoteChunk::kParenthesized) {
        case CNoteChunk::kNatural:
            return "natural";
        case CNoteChunk::kFlat:
            return "flat";
        case CNoteChunk::kDoubleFlat:
            return "flat-flat";
        case CNoteChunk::kSharp:
            return "sharp";
        case CNoteChunk::kDoubleSharp:
            return "double-sharp";
        default:
            return "";
    }
}

std::vector<const CSlurChunkData*> SlursOf(const CStemChunk* stem) {
    std::vector<const CSlurChunkData*> slurs;
    if (stem == nullptr) return slurs;
    for (const CLongChunkData* data : stem->GetCoveringSpanners(CStemChunk::kSlurList)) {
        // The vector borrows the pointers from the score; entries whose tag is not that of a slur
        // are dropped.
        if (const auto* slur = musicxml::ByTag<CSlurChunkData>(data)) slurs.push_back(slur);
    }
    return slurs;
}

// Works as SlursOf does. WriteNotations uses the list to decide whether there are ornaments, and
// WriteOrnaments builds it again to write them.
std::vector<const CTrillChunkData*> TrillsOf(const CStemChunk* stem) {
    std::vector<const CTrillChunkData*> trills;
    if (stem == nullptr) return trills;
    for (const CLongChunkData* data : stem->GetCoveringSpanners(CStemChunk::kTrillList)) {
        if (const auto* trill = musicxml::ByTag<CTrillChunkData>(data)) trills.push_back(trill);
    }
    return trills;
}

}  // namespace

void CMusicXmlWriter::WriteNotations(const CChunk& chunk, bool first) {
    const auto* note = musicxml::ByTag<CNoteChunk>(&chunk);
    const auto* tabNote = musicxml::ByTag<CTabulatureNoteChunk>(&chunk);
    const auto* rest = musicxml::ByTag<CRestChunk>(&chunk);
    if (note == nullptr && tabNote == nullptr && rest == nullptr) return;
    // This stays null for tablature notes and rests, which keeps slurs, trills, ornaments and
    // articulation marks off them further down.
    const CStemChunk* stem = note != nullptr ? note->GetStemChunk() : nullptr;
    // Fermata, tuplets and the vertical event hang on the duration: a note takes them from its
    // stem, a tablature note from its tablature stem, a rest from itself. A head without a stem
    // has no duration and writes nothing.
    const CDurationChunk* duration = note != nullptr      ? static_cast<const CDurationChunk*>(stem)
                                     : tabNote != nullptr ? static_cast<const CDurationChunk*>(tabNote->GetTabStem())
                                                          : rest;
    if (duration == nullptr) return;
    const CNoteBaseChunk* head = note != nullptr ? static_cast<const CNoteBaseChunk*>(note) : tabNote;
    // Tie 0 comes in from an earlier head and tie 1 goes out to a later one. A rest has no head
    // and so no ties.
    const CTieChunkData* tieIn = head != nullptr ? head->GetTie(0) : nullptr;
    const CTieChunkData* tieOut = head != nullptr ? head->GetTie(1) : nullptr;
    const CGlissChunkData* glissIn = note != nullptr ? note->GetGlissando(true) : nullptr;
    const CGlissChunkData* glissOut = note != nullptr ? note->GetGlissando(false) : nullptr;
    const std::vector<const CSlurChunkData*> slurs = SlursOf(stem);
    const std::vector<const CTrillChunkData*> trills = TrillsOf(stem);
    const A articulations = stem != nullptr ? stem->GetArticulations() : A();
    const CVerticalEventChunk* event = duration->GetVerticalEvent();
    const bool arpeggio = note != nullptr && event != nullptr && event->GetArpeggio() != nullptr;
    // This test has to cover the same cases as WriteOrnaments: one missing here would not be
    // written when it stands alone, and one missing there would leave the element empty.
    const bool ornaments = stem != nullptr && (!trills.empty() || articulations.Get(A::kTurn) != 0 ||
                                               articulations.Get(A::kInvertedMordent) != 0 ||
                                               articulations.Get(A::kMordent) != 0 || articulations.Get(A::kTremolo) != 0 ||
                                               stem->IsTremoloMember());
    // A tablature note sets this by itself, because its fret and string are written under
    // "technical".
    const bool technical = (stem != nullptr && articulations.GetByte(A::kBowing) != 0) || tabNote != nullptr;
    const bool marks = stem != nullptr && (articulations.Get(A::kAccent) != 0 || articulations.Get(A::kSoftAccent) != 0 ||
                                           articulations.Get(A::kStaccato) != 0 || articulations.Get(A::kTenuto) != 0);
    // The cast makes the byte signed, so that 0xFF counts as -1; WriteFermata takes the shape from
    // the sign.
    const int8_t fermata = static_cast<int8_t>(duration->GetFermata());
    if (slurs.empty() && duration->GetTuplets().empty() && tieIn == nullptr && tieOut == nullptr && glissIn == nullptr &&
        glissOut == nullptr && fermata == 0 && !arpeggio && !ornaments && !technical && !marks)
        return;

    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("notations", false, false);
    // On a head that ends one tie and starts another, the stop is written before the start.
    if (tieIn != nullptr) WriteTied(*tieIn, false);
    if (tieOut != nullptr) WriteTied(*tieOut, true);
    // The heads of a chord share one stem, so its slurs and tuplets go on the first head written;
    // otherwise they would be repeated for each head.
    if (first) {
        for (const CSlurChunkData* slur : slurs) {
            // A slur whose members stand at a single event has nothing to span and is left out.
            // The stem cannot be null here, since SlursOf gives an empty list for a null stem.
            if (slur->CountMemberEvents() >= 2) WriteSlur(*slur, *stem);
        }
        for (const CTupletChunkData* tuplet : duration->GetTuplets()) WriteTuplet(*tuplet, *duration);
    }
    if (glissIn != nullptr) WriteGlissando(*glissIn, false);
    if (glissOut != nullptr) WriteGlissando(*glissOut, true);
    if (ornaments) WriteOrnaments(*stem);
    if (technical) WriteTechnical(stem, tabNote);
    if (marks) WriteArticulations(*stem);
    if (fermata != 0) WriteFermata(*duration);
    // The flag requires a note, and a note without a stem has already returned above, so the stem
    // can be dereferenced.
    if (arpeggio) WriteArpeggiate(*stem);
    xml.CloseElement();
}

void CMusicXmlWriter::WriteTied(const CTieChunkData& tie, bool start) {
    // The id links the two ends, so the stop finds the number that the start took. A number of 0
    // means there is none, and the tag is left out.
    const int number = start ? m_tieNumbers.Acquire(tie.GetId()) : m_tieNumbers.Release(tie.GetId());
    if (number == 0) return;
    m_xml->OpenElement("tied", true, true);
    m_xml->WriteAttribute("type", start ? "start" : "stop");
    m_xml->WriteIntAttribute("number", number);
    m_xml->WriteAttribute("orientation", tie.IsBelowFlag() ? "under" : "over");
    // The element was opened as an empty one, so closing its start tag finishes it and no
    // CloseElement may follow.
    m_xml->CloseStartTag();
}

namespace {

// A start and stop pair of a member spanner: the start when the chunk is its first member, the
// stop when it is its last; nothing at all when the start finds no free number.
template <class TWrite>
void WriteStartStop(TSpannerNumberPool& pool, uint32_t id, bool isFirst, bool isLast, TWrite write) {
    if (isFirst) {
        const int number = pool.Acquire(id);
        if (number == 0) return;
        write("start", number);
    }
    // Not an else: a spanner with one member is first and last at once and writes start and stop
    // on the same chunk. A member in between writes nothing.
    if (isLast) {
        const int number = pool.Release(id);
        if (number != 0) write("stop", number);
    }
}

}  // namespace

void CMusicXmlWriter::WriteSlur(const CLongChunkData& data, const CStemChunk& stem) {
    const auto& slur = static_cast<const CSlurChunkData&>(data);
    // Members are compared by address, so the stem passed in must be the object held in the score,
    // not a copy.
    WriteStartStop(m_slurNumbers, slur.GetId(), slur.GetFirstMemberStem() == &stem, slur.GetLastMemberStem() == &stem,
                   [this](const char* type, int number) {
                       m_xml->OpenElement("slur", false, true);
                       m_xml->WriteAttribute("type", type);
                       m_xml->WriteIntAttribute("number", number);
                       m_xml->CloseStartTag();
                       m_xml->CloseElement();
                   });
}

void CMusicXmlWriter::WriteTuplet(const CLongChunkData& data, const CDurationChunk& chunk) {
    const auto& tuplet = static_cast<const CTupletChunkData&>(data);
    // Unlike the slurs, tuplets are not checked for a second member, so one with a single chunk
    // gets its start and stop together.
    WriteStartStop(m_tupletNumbers, tuplet.GetId(), tuplet.GetFirstMemberChunk() == &chunk,
                   tuplet.GetLastMemberChunk() == &chunk, [this](const char* type, int number) {
                       m_xml->OpenElement("tuplet", false, true);
                       m_xml->WriteAttribute("type", type);
                       m_xml->WriteIntAttribute("number", number);
                       m_xml->CloseStartTag();
                       m_xml->CloseElement();
                   });
}

void CMusicXmlWriter::WriteGlissando(const CLongChunkData& glissando, bool start) {
    const int number = start ? m_glissandoNumbers.Acquire(glissando.GetId()) : m_glissandoNumbers.Release(glissando.GetId());
    if (number == 0) return;
    m_xml->OpenElement("glissando", true, true);
    m_xml->WriteAttribute("type", start ? "start" : "stop");
    m_xml->WriteIntAttribute("number", number);
    m_xml->CloseStartTag();
}

void CMusicXmlWriter::WriteOrnaments(const CStemChunk& stem) {
    const A& set = stem.GetArticulations();
    m_xml->OpenElement("ornaments", false, false);
    for (const CTrillChunkData* trill : TrillsOf(&stem)) WriteTrill(*trill, stem);
    if (set.Get(A::kTurn) != 0) WriteTurn(stem);
    if (set.Get(A::kInvertedMordent) != 0) WriteInvertedMordent(stem);
    if (set.Get(A::kMordent) != 0) WriteMordent(stem);
    if (set.Get(A::kTremolo) != 0) WriteTremolo(stem);
    // The single-note tremolo above is written as a bare count. A pair also needs a type, and a
    // stem that is not its first counts as the stop.
    if (const CLongTremoloChunkData* pair = stem.GetTremolo()) {
        m_xml->OpenElement("tremolo", false, true);
        m_xml->WriteAttribute("type", pair->GetFirstStem() == &stem ? "start" : "stop");
        m_xml->CloseStartTag();
        m_xml->WriteText(std::to_string(pair->GetStrokes()));
        m_xml->CloseElement();
    }
    m_xml->CloseElement();
}

void CMusicXmlWriter::WriteTrill(const CTrillChunkData& trill, const CStemChunk& stem) {
    const bool isFirst = trill.GetMembers().First() == &stem;
    if (isFirst) {
        m_xml->OpenElement("trill-mark", true, false);
        WriteAccidentalMark(trill.GetAccidental(), -1);
    }
    // A trill on one stem is just the sign; the wavy line needs a second member to run to.
    if (trill.GetMembers().Count() < 2) return;
    const bool isLast = trill.GetMembers().Last() == &stem;
    // The first stem takes the number, the last hands it back, and those between only look it up,
    // so that it stays taken. Three stems give "start", "continue" and "stop".
    const int number = isFirst  ? m_wavyLineNumbers.Acquire(trill.GetId())
                       : isLast ? m_wavyLineNumbers.Release(trill.GetId())
                                : m_wavyLineNumbers.Find(trill.GetId());
    if (number == 0) return;
    m_xml->OpenElement("wavy-line", true, true);
    m_xml->WriteAttribute("type", isFirst ? "start" : isLast ? "stop" : "continue");
    m_xml->WriteIntAttribute("number", number);
    m_xml->CloseStartTag();
}

void CMusicXmlWriter::WriteTurn(const CStemChunk& stem) {
    const A& set = stem.GetArticulations();
    m_xml->OpenElement("turn", true, true);
    m_xml->WriteAttribute("placement", AboveOrBelow(set.Get(A::kTurn)));
    m_xml->CloseStartTag();
    // A turn can carry both accidentals, so they are told apart by placement: the upper one above,
    // the lower one below.
    WriteAccidentalMark(set.GetByte(A::kOrnamentUpper), -1);
    WriteAccidentalMark(set.GetByte(A::kOrnamentLower), 1);
}

void CMusicXmlWriter::WriteInvertedMordent(const CStemChunk& stem) {
    const A& set = stem.GetArticulations();
    m_xml->OpenElement("inverted-mordent", true, true);
    m_xml->WriteAttribute("placement", AboveOrBelow(set.Get(A::kInvertedMordent)));
    m_xml->CloseStartTag();
    // The inverted mordent reads the upper accidental and the mordent the lower one. With
    // placement 0 the mark gets no placement attribute.
    WriteAccidentalMark(set.GetByte(A::kOrnamentUpper), 0);
}

void CMusicXmlWriter::WriteMordent(const CStemChunk& stem) {
    const A& set = stem.GetArticulations();
    m_xml->OpenElement("mordent", true, true);
    m_xml->WriteAttribute("placement", AboveOrBelow(set.Get(A::kMordent)));
    m_xml->CloseStartTag();
    WriteAccidentalMark(set.GetByte(A::kOrnamentLower), 0);
}

void CMusicXmlWriter::WriteTremolo(const CStemChunk& stem) {
    m_xml->WriteIntElement("tremolo", stem.GetArticulations().Get(A::kTremolo));
}

void CMusicXmlWriter::WriteAccidentalMark(uint8_t code, int32_t placement) {
    if (code == 0) return;
    // The third argument has to agree with the branch below: with attributes to come, the start
    // tag stays open until CloseStartTag; without them it is already complete.
    m_xml->OpenElement("accidental-mark", false, placement != 0);
    if (placement != 0) {
        m_xml->WriteAttribute("placement", placement < 0 ? "above" : "below");
        m_xml->CloseStartTag();
    }
    m_xml->WriteText(AccidentalMarkText(code));
    m_xml->CloseElement();
}

void CMusicXmlWriter::WriteTechnical(const CStemChunk* stem, const CTabulatureNoteChunk* tabNote) {
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("technical", false, false);
    // WriteNotations passes a stem for a note and a tabNote for tablature, not both, so each is
    // checked for null.
    if (stem != nullptr && stem->GetArticulations().GetByte(A::kBowing) != 0) {
        xml.OpenElement(stem->GetArticulations().GetByte(A::kBowing) == kUpBow ? "up-bow" : "down-bow", true, true);
        xml.WriteAttribute("placement", "above");
        xml.CloseStartTag();
    }
    if (tabNote != nullptr) {
        const CMeasure* measure = tabNote->GetTabStem() != nullptr ? tabNote->GetTabStem()->GetMeasure() : nullptr;
        // String numbers run the other way in the output: with 6 lines, string 0 is written as 6
        // and string 5 as 1. Six lines are assumed when the stem has no measure.
        const int32_t lines = measure != nullptr ? measure->GetLineCount() : 6;
        xml.WriteIntElement("fret", tabNote->GetFret());
        xml.WriteIntElement("string", lines - tabNote->GetString());
    }
    xml.CloseElement();
}

void CMusicXmlWriter::WriteArticulations(const CStemChunk& stem) {
    const A& set = stem.GetArticulations();
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("articulations", false, false);
    const auto mark = [&xml](const char* name, const char* placement) {
        xml.OpenElement(name, true, true);
        xml.WriteAttribute("placement", placement);
        xml.CloseStartTag();
    };
    if (set.Get(A::kAccent) != 0) mark("accent", AboveOrBelow(set.Get(A::kAccent)));
    if (set.Get(A::kSoftAccent) != 0) mark("strong-accent", AboveOrBelow(set.Get(A::kSoftAccent)));
    // Staccato and tenuto are compared with -1 itself, not by sign as the accents are; other
    // nonzero values give "below".
    if (set.Get(A::kStaccato) != 0) mark("staccato", set.Get(A::kStaccato) == -1 ? "above" : "below");
    if (set.Get(A::kTenuto) != 0) mark("tenuto", set.Get(A::kTenuto) == -1 ? "above" : "below");
    xml.CloseElement();
}

void CMusicXmlWriter::WriteFermata(const CDurationChunk& chunk) {
    m_xml->OpenElement("fermata", true, true);
    m_xml->WriteAttribute("type", static_cast<int8_t>(chunk.GetFermata()) < 0 ? "upright" : "inverted");
    m_xml->CloseStartTag();
}

void CMusicXmlWriter::WriteArpeggiate(const CStemChunk& stem) {
    const CVerticalEventChunk* event = stem.GetVerticalEvent();
    const CArpeggioChunk* arpeggio = event != nullptr ? event->GetArpeggio() : nullptr;
    // The attribute argument repeats the condition of the branch below. If the two differed, the
    // start tag would be left open or closed twice.
    m_xml->OpenElement("arpeggiate", true, arpeggio != nullptr && arpeggio->GetArrow() == CArpeggioChunk::kArrowDown);
    if (arpeggio != nullptr && arpeggio->GetArrow() == CArpeggioChunk::kArrowDown) {
        m_xml->WriteAttribute("direction", "down");
        m_xml->CloseStartTag();
    }
}
