/*
 * Writes the measures of one MusicXML part from the score model. SummarizeColumns reduces the
 * score's columns to summaries held in m_columns, which WriteMeasure looks up while WritePart
 * walks the columns, with a summary made on the spot when the stored one does not match. In a
 * measure, layout, attributes and the left barline come first. The staves then follow one after
 * another, sharing one time cursor that is rewound between them, and repeat stops and the right
 * barline close the measure. WriteStaffChunks settles the order and offset of a staff's marks and
 * events, and WriteStaffChunk hands them to the element writers by tag.
 */
#include <algorithm>
#include <vector>

#include "interchange/musicxml/MusicXmlExportInternal.h"
#include "interchange/musicxml/XmlTextWriter.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/ExpressionChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"

namespace {

// Column parameters of a line's first column: the spacing to the next line and the line's top offset.
constexpr int32_t kColumnSpacing = 0;
constexpr int32_t kColumnTopOffset = 4;

// Compared with the previous measure's value to decide when staff-details must be written again,
// and the source of the staff-size element there.
int32_t StaffSpace(const CMeasure& measure) { return measure.GetParam(CMeasure::kParamStartMargin); }

// A measure without a start clef counts as neither tablature nor percussion, so its staff-details
// carry no line count and no tuning.
bool IsTablature(const CMeasure& measure) {
    return measure.GetStartClef() != nullptr && measure.GetStartClef()->GetKind() == CClefChunk::kTablature;
}

bool IsPercussion(const CMeasure& measure) {
    return measure.GetStartClef() != nullptr && measure.GetStartClef()->GetKind() == CClefChunk::kPercussion;
}

// The lone whole-measure rest that the measure's closing "forward" stands for: one vertical event
// holding nothing but an undotted whole rest that is shown.
bool IsLoneWholeRest(const CMeasure& measure, const CVerticalEventChunk& event) {
    // A grace event or one with several voices is ruled out first, so the loop can decide on the
    // first filled voice slot it meets.
    if (event.IsGrace() || event.CountVoices() != 1) return false;
    for (int v = 0; v < 4; ++v) {
        const CDurationChunk* chunk = event.GetVoiceSlot(v);
        if (chunk == nullptr) continue;
        // The measure's events are only counted for such a rest.
        return chunk->GetTag() == CRestChunk::kTag && chunk->GetDurationCode() == 2 &&
               chunk->GetDots() == 0 && !chunk->IsHidden() && measure.CountVerticalEvents() == 1;
    }
    return false;
}

}  // namespace

// The verse and voice state belongs to one part and is cleared before anything is written, so
// nothing carries over from the part before. CollectVoices runs before the first measure. The part
// must hold at least one staff, since the first staff gives the number of columns to walk.
void CMusicXmlWriter::WritePart(TMusicXmlExportPart& part) {
    m_verseState.clear();
    m_lineVoices.clear();
    m_xml->WriteSeparatorComment();
    // The last argument of OpenElement tells that attributes follow: the start tag then stays open
    // until CloseStartTag. With false there, as for "attributes" below, content follows directly
    // and CloseStartTag is not called.
    m_xml->OpenElement("part", false, true);
    m_xml->WriteAttribute("id", part.id);
    m_xml->CloseStartTag();
    part.CollectVoices();
    const int32_t columns = part.staves.front()->GetMeasureCount();
    for (int32_t index = 0; index < columns; ++index) {
        // Fetches ahead for all staves of the part before the measure is read, since WriteMeasure
        // goes through them in turn.
        for (const CStaff* staff : part.staves) musicxml::PrefetchStaffAhead(*staff, index);
        WriteMeasure(part, index);
    }
    m_xml->CloseElement();
}

namespace {

// The line when it begins with the column at the index, else null.
const CLayoutLine* IfLineBegins(const CLayoutLine* line, int32_t columnIndex) {
    // A line without columns begins nothing. A column in the middle of a line also gives null,
    // which WriteMeasure turns into a print element with new-system "no".
    if (line == nullptr || line->GetColumnCount() == 0) return nullptr;
    const CSystem* first = line->GetFirstColumnSystem();
    return first != nullptr && first->GetIndex() == columnIndex ? line : nullptr;
}

}  // namespace

// Searches the part's lines for a single column. WriteMeasure needs this for a column that has no
// matching entry in m_columns; SummarizeColumns finds its lines in one walk instead.
const CLayoutLine* CMusicXmlWriter::FindLineStartingAt(const CPart* part, int32_t columnIndex) const {
    const CPartPages* pages = part != nullptr ? CPartPages::Of(part) : nullptr;
    return pages != nullptr ? IfLineBegins(pages->FindLineByColumnIndex(columnIndex), columnIndex) : nullptr;
}

// Works out the values of a column that do not depend on the part being written. The length starts
// as four quarters, is replaced by the time signature's, and is then adjusted to what the column
// is filled with.
CMusicXmlWriter::TColumnSummary CMusicXmlWriter::SummarizeColumn(const CSystem& column, int32_t index,
                                                                 const CLayoutLine* line) const {
    TColumnSummary summary;
    summary.column = &column;
    summary.line = line;
    // The left barline goes to slot 0 and the right one to slot 1, the order WriteMeasure reads
    // them in. A barline that WritesBarline rejects leaves its slot null.
    for (const bool left : {true, false}) {
        const CBarlineChunk* barline = column.GetBarline(left);
        summary.barlines[left ? 0 : 1] = WritesBarline(barline, left) ? barline : nullptr;
    }
    // Without a time signature the measure lasts four quarters, which agrees with the 4/4 that
    // WriteTime writes for a missing one.
    summary.measureLength = int64_t(m_divisions) * 4;
    if (const CTimeSignatureChunk* time = column.GetTimeSignature()) {
        const int32_t beats = time->GetNumerator();
        // A beat value of 0 marks a signature shown as a symbol, and the numerator then serves as
        // the beat value too: 4 gives 4/4 and 2 gives 2/2, both four quarters long.
        const int32_t value = time->GetBeatValue() != 0 ? time->GetBeatValue() : beats;
        // With 480 divisions to the quarter, 6/8 gives 480 * 6 * 4 / 8 = 1440. The multiplication
        // comes before the division so that the eighths are not rounded away.
        if (value > 0) summary.measureLength = int64_t(m_divisions) * beats * 4 / value;
    }
    // A signature beyond 255 whole notes (or below nothing) is held to what one duration can say.
    // A measure played for its filled length is written that long; only a short first measure (a
    // pickup) is marked as not counted, since other programs number the measures after such a mark
    // as if it were not there.
    constexpr int64_t kUnitsPerQuarter = 43008;
    // Converts the filled length to divisions, rounded to the nearest by adding half a quarter's
    // units first. With 480 divisions, a filled length of 21504 is half a quarter and gives 240.
    const int64_t filled = (int64_t(column.GetFilledLength()) * m_divisions + kUnitsPerQuarter / 2) / kUnitsPerQuarter;
    // A metric length of 0 with something in the column means that the filled length rules. An
    // empty column of that kind falls to the other branch and keeps the signature's length.
    if (column.GetParam(CSystem::kParamMetricLength) == 0 && column.GetFilledLength() > 0) {
        summary.implicit = index == 0;
        summary.measureLength = filled;
    } else {
        // An overfull measure is written as long as its notes last: nothing passes its end.
        summary.measureLength = std::max(summary.measureLength, filled);
    }
    summary.measureLength = std::clamp<int64_t>(summary.measureLength, 0, INT32_MAX);
    summary.number = column.GetMeasureNumber();
    summary.width = column.GetLaidOutWidth() / musicxml::kTenth;
    summary.multiRest = column.GetMultiRestCount();
    // The first column is left out because WriteFirstAttributes writes its time signature in any
    // case.
    summary.timeChange = index != 0 && column.StartsTimeSignature();
    return summary;
}

// Fills m_columns so that the entry at n describes the column at index n. It has to run before the
// parts are written for WriteMeasure to gain from it; without it each column is summarized again
// for each part.
void CMusicXmlWriter::SummarizeColumns(const CPart& part) {
    m_columns.clear();
    const CSystemManager* manager = part.GetSystemManager();
    if (manager == nullptr) return;
    // A negative count would turn into a huge size in the conversions to size_t below.
    const int32_t count = std::max(manager->GetSystemCount(), 0);
    // The first line, in page order, that holds each column: one walk over the lines in place of
    // a search of all of them per column.
    std::vector<const CLayoutLine*> holders(size_t(count), nullptr);
    if (const CPartPages* pages = CPartPages::Of(&part)) {
        for (int32_t p = 0; p < pages->GetPageCount(); ++p) {
            const CLayoutPage* page = pages->GetPage(p);
            for (int32_t l = 0; page != nullptr && l < page->GetLineCount(); ++l) {
                const CLayoutLine* line = page->GetLine(l);
                const CSystem* first = line != nullptr ? line->GetFirstColumnSystem() : nullptr;
                const CSystem* last = line != nullptr ? line->GetLastColumnSystem() : nullptr;
                if (first == nullptr || last == nullptr) continue;
                // The range is held to the columns that exist: with 6 columns, a line from column
                // 4 to 7 fills the entries 4 and 5.
                const int32_t to = std::min(last->GetIndex(), count - 1);
                for (int32_t n = std::max(first->GetIndex(), 0); n <= to; ++n) {
                    // An entry already set is kept, so where two lines hold the same column the
                    // earlier one in page order wins.
                    if (holders[size_t(n)] == nullptr) holders[size_t(n)] = line;
                }
            }
        }
    }
    m_columns.reserve(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        const CSystem* column = manager->GetSystem(n);
        if (column == nullptr) {
            // An empty summary keeps the later entries at their own index. Its null column matches
            // no real one, so WriteMeasure does not take it for a valid entry.
            m_columns.emplace_back();
            continue;
        }
        // The holder may be a line that merely contains the column, so it is passed on only where
        // the line begins here.
        m_columns.push_back(SummarizeColumn(*column, n, IfLineBegins(holders[size_t(n)], n)));
    }
}

// Writes one column for all staves of the part. A column standing for a multiple rest becomes
// several measure elements: a count of 4 at number 5 gives the measures 5, 6, 7 and 8. Width,
// print, opening attributes and left barline go to the first of them, the right barline to the
// last.
void CMusicXmlWriter::WriteMeasure(TMusicXmlExportPart& part, int32_t index) {
    CXmlTextWriter& xml = *m_xml;
    // The first staff's measure leads to the column. Without it nothing is written for this index.
    const CMeasure* firstMeasure = part.staves.front()->GetMeasure(index);
    const CSystem* column = firstMeasure != nullptr ? firstMeasure->GetSystem() : nullptr;
    if (column == nullptr) return;
    // A measure in a column other than the score part's at its index is summarized on its own.
    TColumnSummary own;
    // The stored entry is used only when it describes the very column this measure stands in, not
    // merely the same index.
    const TColumnSummary* summary =
        size_t(index) < m_columns.size() && m_columns[size_t(index)].column == column
            ? &m_columns[size_t(index)]
            : nullptr;
    if (summary == nullptr) {
        // The line is looked up in the part the column belongs to, which need not be the one
        // m_columns was built from.
        own = SummarizeColumn(*column, index, FindLineStartingAt(column->GetPart(), index));
        summary = &own;
    }
    if (index != 0) xml.WriteSeparatorComment();
    // Counts of 0 and 1 both give a single measure element.
    const int32_t count = summary->multiRest >= 2 ? summary->multiRest : 1;
    const int32_t staffCount = int32_t(part.staves.size());
    const int64_t measureLength = summary->measureLength;
    for (int32_t c = 0; c < count; ++c) {
        xml.OpenElement("measure", false, true);
        xml.WriteIntAttribute("number", summary->number + c);
        if (summary->implicit) xml.WriteAttribute("implicit", "yes");
        if (c == 0) xml.WriteIntAttribute("width", summary->width);
        xml.CloseStartTag();
        if (c == 0) {
            if (summary->line != nullptr) {
                WritePrintLayout(*summary->line, part);
            } else {
                WritePrintNoNewSystem();
            }
            if (index == 0) WriteFirstAttributes(part, *summary);
            // Runs for the first column too, where its comparisons with a previous measure find
            // none and its key and time changes are off.
            WriteChangedAttributes(part, index, *summary);
            if (summary->barlines[0] != nullptr) WriteBarline(summary->barlines[0], true);
        }
        int64_t cursor = 0;
        for (int32_t j = 0; j < staffCount; ++j) {
            // The argument is a signed distance in divisions. Here it takes the time back to the
            // measure's start before the next staff: after a staff that ended at 1440 it is -1440.
            // For the first staff the cursor is still 0.
            WriteBackupForward(-cursor);
            const CMeasure* measure = part.staves[size_t(j)]->GetMeasure(index);
            // A fresh state for each staff, so that neither the cursor, the voice ends nor the
            // last event's start of the staff above is taken over.
            TMeasureState state;
            state.measureLength = measureLength;
            if (measure != nullptr) {
                // The chords have to be mapped before the chunks are written, because
                // WriteStaffChunk looks them up when it comes to their event.
                state.chords = MapChordsToEvents(*measure);
                WriteStaffChunks(part, *measure, index, j, state);
            }
            cursor = state.cursor;
        }
        // Takes the time from where the last staff ended to the measure's end. With a length of
        // 1920 and a last staff that stopped at 960, this moves on by 960.
        WriteBackupForward(measureLength - cursor);
        WriteRepeatStopAttributes(part, index, *summary);
        if (c == count - 1 && summary->barlines[1] != nullptr) WriteBarline(summary->barlines[1], false);
        xml.CloseElement();
    }
}

namespace {

// Marks that sound from where they stand: one at an event's own place belongs to that event.
bool StartsAtItsPlace(uint32_t tag) {
    // The ends of octave shifts and hairpins are left out, as are clefs: WriteStaffChunks keeps
    // those at their own turn in the list instead of moving them ahead of an event.
    return tag == enf::Tag("al8[") || tag == enf::Tag("dyn[") || tag == CDynaSymbolChunk::kTag ||
           tag == CExpressionChunk::kTag || tag == CRehearsalChunk::kTag || tag == CPedalChunk::kTag ||
           tag == CTempoMarkChunk::kTag || tag == CTempoSymbolChunk::kTag || tag == CTextChunk::kTag;
}

}  // namespace

// Writes a staff's chunks in list order, with two corrections: marks at the same position as an
// event are brought forward to stand before its notes, and a dynamic or hairpin start that lies
// just behind an event gets a negative offset back to it. The list is taken to be in order of
// position.
void CMusicXmlWriter::WriteStaffChunks(TMusicXmlExportPart& part, const CMeasure& measure, int32_t index, int32_t j,
                                       TMeasureState& state) {
    const auto chunks = measure.GetChunks();
    constexpr int32_t kMeasureEnd = 0x8000;
    int32_t lastEventPosition = 0;
    // A mark after an event, nearer to it than to the next one (or to the measure's end), is that
    // event's: it is written back at the event's start.
    const auto offsetOf = [&](size_t n) -> int64_t {
        // Only hairpin starts and dynamics are shifted; WriteStaffChunk passes the offset on for
        // no other tag.
        const uint32_t tag = chunks[n]->GetTag();
        if (tag != enf::Tag("dyn[") && tag != CDynaSymbolChunk::kTag) return 0;
        // There is nothing to go back to before the first event, or when the cursor has not moved
        // past the last event's start.
        if (state.lastEventStart < 0 || state.lastEventStart >= state.cursor) return 0;
        const int32_t position = chunks[n]->GetPosition();
        int32_t after = kMeasureEnd;
        // Looks for the next event after the mark, passing over other marks. If none follows, the
        // measure's end counts as the next place.
        for (size_t next = n + 1; next < chunks.size(); ++next) {
            if (chunks[next]->GetTag() != CVerticalEventChunk::kTag) continue;
            after = chunks[next]->GetPosition();
            break;
        }
        // With events at 0 and 0x4000, a dynamic at 0x3000 is nearer to the second and stays at
        // the cursor. One at 0x1000 belongs to the first, and one at 0x2000 does too, since a tie
        // goes to the earlier event.
        if (after - position < position - lastEventPosition) return 0;
        // Negative, in divisions: for an event that started at 480 with the cursor now at 960, the
        // mark is written with -480.
        return state.lastEventStart - state.cursor;
    };
    // The marks at an event's place go before its notes, whichever stands first in the list.
    std::vector<bool> written(chunks.size(), false);
    for (size_t n = 0; n < chunks.size(); ++n) {
        if (written[n]) continue;
        if (chunks[n]->GetTag() == CVerticalEventChunk::kTag) {
            // Looks only as far as the chunks share the event's position. Another event there is
            // passed over, so marks behind it are also written before the first event; the second
            // event gets its own turn in the outer loop.
            for (size_t m = n + 1; m < chunks.size() && chunks[m]->GetPosition() == chunks[n]->GetPosition(); ++m) {
                if (!StartsAtItsPlace(chunks[m]->GetTag())) continue;
                // The cursor has not yet moved on for this event, so its marks need no offset.
                WriteStaffChunk(part, measure, *chunks[m], index, j, state, 0);
                // Keeps the outer loop from writing the mark a second time when it reaches it.
                written[m] = true;
            }
            lastEventPosition = chunks[n]->GetPosition();
            WriteStaffChunk(part, measure, *chunks[n], index, j, state, 0);
            continue;
        }
        WriteStaffChunk(part, measure, *chunks[n], index, j, state, offsetOf(n));
    }
}

// Picks the element writer by the chunk's tag; a tag not listed here writes nothing. The cursor in
// the state is where the chunk falls in time, so the order of the calls matters. The index j is
// the staff's place in the part, counted from 0.
void CMusicXmlWriter::WriteStaffChunk(TMusicXmlExportPart& part, const CMeasure& measure, const CMeasureChunk& chunk,
                                      int32_t index, int32_t j, TMeasureState& state, int64_t offset) {
    const int32_t staffCount = int32_t(part.staves.size());
    const bool firstColumn = index == 0;
    const uint32_t tag = chunk.GetTag();
    // Hairpins and octave shifts keep their values in data reached through their end chunks. A
    // chunk that is no such end, or has no data, leaves the pointer null and its branch writes
    // nothing.
    const auto* anchor = chunk.IsLongChunkEnd() ? static_cast<const CLongChunkEnd*>(&chunk) : nullptr;
    const CLongChunkData* data = anchor != nullptr ? anchor->GetData() : nullptr;
    if (tag == enf::Tag("al8[")) {
        if (data != nullptr) WriteOctaveShiftStart(*data, j);
    } else if (tag == enf::Tag("al8]")) {
        if (data != nullptr) WriteOctaveShiftStop(*data, j);
    } else if (tag == CClefChunk::kTag) {
        // WriteFirstAttributes has already written the start clef of the first column, so a clef
        // at position 0 there would come out twice.
        if (!(firstColumn && chunk.GetPosition() == 0))
            WriteClefAttributes(static_cast<const CClefChunk*>(&chunk), j, staffCount);
    } else if (tag == enf::Tag("dyn[")) {
        if (data != nullptr) WriteWedgeStart(*data, j, offset);
    } else if (tag == enf::Tag("dyn]")) {
        if (data != nullptr) WriteWedgeStop(*data, j);
    } else if (tag == CDynaSymbolChunk::kTag) {
        WriteDynamics(chunk, j, offset);
    } else if (tag == CExpressionChunk::kTag) {
        WriteExpressionWords(chunk, j);
    } else if (tag == CRehearsalChunk::kTag) {
        WriteRehearsal(chunk, j);
    } else if (tag == CPedalChunk::kTag) {
        WritePedal(chunk, j);
    } else if (tag == CTempoMarkChunk::kTag) {
        WriteMetronome(chunk, j);
    } else if (tag == CTempoSymbolChunk::kTag) {
        WriteTempoWords(chunk, j);
    } else if (tag == CTextChunk::kTag) {
        WriteTextWords(static_cast<const CTextChunk&>(chunk), j, state.cursor, state.measureLength);
    } else if (tag == CVerticalEventChunk::kTag) {
        const auto& event = static_cast<const CVerticalEventChunk&>(chunk);
        // Chord symbols go before the event's notes, while the cursor is still at the event's
        // start.
        if (const auto found = state.chords.find(&event); found != state.chords.end()) {
            for (const CGuitarChordChunk* chord : found->second)
                WriteHarmony(*chord, j, state.cursor, state.measureLength, event.GetPosition());
        }
        if (IsLoneWholeRest(measure, event)) {
            WriteLoneWholeRest(event, state, j, staffCount);
        } else {
            WriteVerticalEvent(event, state, j, staffCount, part);
        }
    }
}

// Written for a column that begins no laid-out line, so a reader that follows these marks does not
// break the system here.
void CMusicXmlWriter::WritePrintNoNewSystem() {
    m_xml->OpenElement("print", false, true);
    m_xml->WriteAttribute("new-system", "no");
    m_xml->CloseStartTag();
    m_xml->CloseElement();
}

// Writes the page's size and margins in tenths, as real numbers, so that fractions survive, while
// the distances in WritePrintLayout are cut to whole tenths. The bottom margin goes out at half
// its stored value.
void CMusicXmlWriter::WritePagePageLayout(const CLayoutPage& page) {
    CXmlTextWriter& xml = *m_xml;
    const CPageFormat& format = page.GetFormat();
    xml.OpenElement("page-layout", false, false);
    xml.WriteRealElement("page-height", double(format.height) / musicxml::kTenth);
    xml.WriteRealElement("page-width", double(format.width) / musicxml::kTenth);
    xml.OpenElement("page-margins", false, false);
    xml.WriteRealElement("left-margin", double(format.leftMargin) / musicxml::kTenth);
    xml.WriteRealElement("right-margin", double(format.rightMargin) / musicxml::kTenth);
    xml.WriteRealElement("top-margin", double(format.topMargin) / musicxml::kTenth);
    xml.WriteRealElement("bottom-margin", double(format.bottomMargin) * 0.5 / musicxml::kTenth);
    xml.CloseElement();
    xml.CloseElement();
}

// Writes the break and the distances for a column that begins a line. The page layout is added for
// the first line of a page, and the distance above the system is measured from the page's top
// there and from the line before otherwise.
void CMusicXmlWriter::WritePrintLayout(const CLayoutLine& line, const TMusicXmlExportPart& part) {
    CXmlTextWriter& xml = *m_xml;
    const CLayoutPage* page = line.GetPage();
    const bool firstOnPage = page != nullptr && page->IsFirstLine(&line);
    const CPartPages* pages = page != nullptr ? CPartPages::Of(page->GetPart()) : nullptr;
    const bool firstOfPart = firstOnPage && pages != nullptr && pages->IndexOfPage(page) == 0;
    xml.OpenElement("print", false, true);
    // The very first line of the part starts the music and is no break, so it gets neither
    // attribute.
    if (!firstOfPart) {
        xml.WriteAttribute("new-system", "yes");
        if (firstOnPage) xml.WriteAttribute("new-page", "yes");
    }
    xml.CloseStartTag();
    if (firstOnPage) WritePagePageLayout(*page);

    const CSystem* column = line.GetFirstColumnSystem();
    const int64_t spacing = column != nullptr ? column->GetParam(kColumnSpacing) : 0;
    const int64_t topOffset = column != nullptr ? column->GetParam(kColumnTopOffset) : 0;
    // The topmost regular staff gives the room above the system. A line without regular staves
    // counts as having none.
    const CLayoutStaffEntry* firstRegular = line.CountRegularStaves() > 0 ? line.GetRegularStaffEntry(0) : nullptr;
    const int64_t above = firstRegular != nullptr ? firstRegular->GetSpaceAbove() : 0;
    xml.OpenElement("system-layout", false, false);
    xml.OpenElement("system-margins", false, false);
    xml.WriteIntElement("left-margin", line.GetLeftIndent() / musicxml::kTenth);
    xml.WriteIntElement("right-margin", line.GetRightIndent() / musicxml::kTenth);
    xml.CloseElement();
    if (firstOnPage) {
        // On the first line of a page, the room for title and subtitle is part of the distance
        // from the top.
        const int64_t offsets = int64_t(page->GetTitleRoom()) + page->GetSubtitleRoom();
        xml.WriteIntElement("top-system-distance",
                            int32_t((above + spacing / 2 + offsets + topOffset) / musicxml::kTenth));
    } else {
        // Half of each line's spacing meets in the gap between them. With spacings of 300 and 200,
        // no top offset, 50 above this line and 60 below the last staff of the previous one, the
        // sum is 150 + 100 + 50 + 60 = 360, before it is converted to tenths.
        const CLayoutLine* previous = page != nullptr ? page->GetPreviousLine(&line, false) : nullptr;
        const CSystem* previousColumn = previous != nullptr ? previous->GetFirstColumnSystem() : nullptr;
        const int64_t previousSpacing = previousColumn != nullptr ? previousColumn->GetParam(kColumnSpacing) : 0;
        const CLayoutStaffEntry* last = previous != nullptr ? previous->GetLastStaffEntry() : nullptr;
        const int64_t below = last != nullptr ? last->GetSpaceBelow() : 0;
        xml.WriteIntElement("system-distance",
                            int32_t((spacing / 2 + topOffset + previousSpacing / 2 + above + below) / musicxml::kTenth));
    }
    xml.CloseElement();

    const int32_t regular = line.CountRegularStaves();
    for (size_t k = 0; k < part.staves.size(); ++k) {
        // Starts at the second regular staff, because the distance is measured from the staff
        // above. That neighbour may belong to another part. A staff of the part that does not
        // appear in the line writes no staff-layout.
        for (int32_t e = 1; e < regular; ++e) {
            const CLayoutStaffEntry* entry = line.GetRegularStaffEntry(e);
            if (entry == nullptr || entry->GetStaff() != part.staves[k]) continue;
            const CLayoutStaffEntry* before = line.GetRegularStaffEntry(e - 1);
            xml.OpenElement("staff-layout", false, true);
            xml.WriteIntAttribute("number", int32_t(k) + 1);
            xml.CloseStartTag();
            xml.WriteIntElement("staff-distance",
                                int32_t((int64_t(before->GetSpaceBelow()) + entry->GetSpaceAbove()) / musicxml::kTenth));
            xml.CloseElement();
            break;
        }
    }
    xml.CloseElement();
}

// Writes the attributes of the first column whether or not they differ from a default. MusicXML
// fixes the order of the elements inside "attributes", so there is one loop over the staves for
// each kind of element rather than one loop that writes all kinds for a staff.
void CMusicXmlWriter::WriteFirstAttributes(const TMusicXmlExportPart& part, const TColumnSummary& column) {
    CXmlTextWriter& xml = *m_xml;
    const int32_t staffCount = int32_t(part.staves.size());
    xml.OpenElement("attributes", false, false);
    xml.WriteIntElement("divisions", m_divisions);
    WriteKeys(part, 0);
    WriteTimes(part, 0);
    if (staffCount >= 2) xml.WriteIntElement("staves", staffCount);
    for (int32_t s = 0; s < staffCount; ++s) {
        const CMeasure* measure = part.staves[size_t(s)]->GetMeasure(0);
        // The clef carries a staff number only when the part has several staves; -1 stands for no
        // number.
        WriteClef(measure != nullptr ? measure->GetStartClef() : nullptr, staffCount >= 2 ? s : -1);
    }
    for (int32_t s = 0; s < staffCount; ++s) {
        if (const CMeasure* measure = part.staves[size_t(s)]->GetMeasure(0)) WriteStaffDetails(*measure, s);
    }
    for (int32_t s = 0; s < staffCount; ++s) WriteTranspose(*part.staves[size_t(s)], 0, -1);
    for (int32_t s = 0; s < staffCount; ++s) {
        if (const CMeasure* measure = part.staves[size_t(s)]->GetMeasure(0))
            WriteMeasureStyle(*measure, s, true, column);
    }
    xml.CloseElement();
}

// Writes what differs from the previous column, in the same element order as WriteFirstAttributes.
// The attributes element is opened even when nothing in it has changed.
void CMusicXmlWriter::WriteChangedAttributes(const TMusicXmlExportPart& part, int32_t index,
                                             const TColumnSummary& column) {
    CXmlTextWriter& xml = *m_xml;
    const CMeasure* first = part.staves.front()->GetMeasure(index);
    const CKeySignatureChunk* key = first != nullptr ? first->GetKeySignature() : nullptr;
    // A key counts as a change in the measure that is the first to use it. The first staff
    // decides, and WriteKeys then looks at all of them.
    const bool keyChange = index != 0 && key != nullptr && key->IsFirstUser(first);
    xml.OpenElement("attributes", false, false);
    if (keyChange) WriteKeys(part, index);
    if (column.timeChange) WriteTimes(part, index);
    for (size_t j = 0; j < part.staves.size(); ++j) {
        const CMeasure* measure = part.staves[j]->GetMeasure(index);
        // At index 0 there is no previous measure, so staff details and transpositions already
        // written for the first column are not repeated.
        const CMeasure* previous = index > 0 ? part.staves[j]->GetMeasure(index - 1) : nullptr;
        if (measure != nullptr && previous != nullptr && StaffSpace(*measure) != StaffSpace(*previous))
            WriteStaffDetails(*measure, int32_t(j));
    }
    for (size_t j = 0; j < part.staves.size(); ++j) {
        const CMeasure* measure = part.staves[j]->GetMeasure(index);
        const CMeasure* previous = index > 0 ? part.staves[j]->GetMeasure(index - 1) : nullptr;
        // The instrument's own transposition is the same for the whole staff, so comparing the
        // measures' shift is enough to find a change in the sum that WriteTranspose writes.
        if (measure != nullptr && previous != nullptr &&
            measure->GetTranspositionShift() != previous->GetTranspositionShift())
            WriteTranspose(*part.staves[j], index, part.staves.size() >= 2 ? int32_t(j) : -1);
    }
    for (size_t j = 0; j < part.staves.size(); ++j) {
        if (const CMeasure* measure = part.staves[j]->GetMeasure(index))
            WriteMeasureStyle(*measure, int32_t(j), true, column);
    }
    xml.CloseElement();
}

// Closes measure repeats at the end of the measure. The staves are checked first so that no empty
// attributes element is written when none of them ends a repeat.
void CMusicXmlWriter::WriteRepeatStopAttributes(const TMusicXmlExportPart& part, int32_t index,
                                                const TColumnSummary& column) {
    const bool any = std::any_of(part.staves.begin(), part.staves.end(), [index](const CStaff* staff) {
        const CMeasure* measure = staff->GetMeasure(index);
        return measure != nullptr && measure->IsRepeatLast();
    });
    if (!any) return;
    m_xml->OpenElement("attributes", false, false);
    for (size_t j = 0; j < part.staves.size(); ++j) {
        if (const CMeasure* measure = part.staves[j]->GetMeasure(index))
            WriteMeasureStyle(*measure, int32_t(j), false, column);
    }
    m_xml->CloseElement();
}

// Wraps a clef met among a staff's chunks in its own attributes element, at the point in time
// where it stands.
void CMusicXmlWriter::WriteClefAttributes(const CClefChunk* clef, int32_t staff, int32_t staffCount) {
    m_xml->OpenElement("attributes", false, false);
    WriteClef(clef, staffCount >= 2 ? staff : -1);
    m_xml->CloseElement();
}

// One key without a number serves all staves when they agree in kind and count; otherwise each
// staff gets a numbered one. A staff with no key differs from one that has a key, even a key
// without accidentals.
void CMusicXmlWriter::WriteKeys(const TMusicXmlExportPart& part, int32_t index) {
    const CMeasure* first = part.staves.front()->GetMeasure(index);
    const CKeySignatureChunk* key = first != nullptr ? first->GetKeySignature() : nullptr;
    bool differ = false;
    for (size_t j = 1; j < part.staves.size(); ++j) {
        const CMeasure* measure = part.staves[j]->GetMeasure(index);
        const CKeySignatureChunk* other = measure != nullptr ? measure->GetKeySignature() : nullptr;
        const bool same = (other == nullptr && key == nullptr) ||
                          (other != nullptr && key != nullptr && other->GetKind() == key->GetKind() &&
                           other->GetCount() == key->GetCount());
        differ = differ || !same;
    }
    if (!differ) {
        WriteKey(key, -1);
        return;
    }
    for (size_t j = 0; j < part.staves.size(); ++j) {
        const CMeasure* measure = part.staves[j]->GetMeasure(index);
        WriteKey(measure != nullptr ? measure->GetKeySignature() : nullptr, int32_t(j));
    }
}

// Writes a key, together with the accidentals it takes away from the one before. A negative staff
// means that the key holds for all staves and carries no number.
void CMusicXmlWriter::WriteKey(const CKeySignatureChunk* key, int32_t staff) {
    CXmlTextWriter& xml = *m_xml;
    const CKeySignatureChunk* previous = key != nullptr ? key->GetPreviousKey() : nullptr;
    // A key that repeats the previous one writes nothing, so WriteKeys may produce fewer keys than
    // there are staves.
    if (previous != nullptr && previous->GetKind() == key->GetKind() && previous->GetCount() == key->GetCount())
        return;
    xml.OpenElement("key", false, staff >= 0);
    if (staff >= 0) {
        xml.WriteIntAttribute("number", staff + 1);
        xml.CloseStartTag();
    }
    if (key == nullptr) {
        xml.WriteIntElement("fifths", 0);
        xml.CloseElement();
        return;
    }
    if (previous != nullptr) {
        // From 3 flats to 1 flat, 3 - 1 = 2 are cancelled and -2 is written. From 3 sharps to 2
        // flats the kinds differ, so all 3 are cancelled. From 2 flats to 3 the result is -1 and
        // no cancel is written.
        int32_t cancel = previous->GetCount();
        if (previous->GetKind() == key->GetKind()) cancel -= key->GetCount();
        if (cancel > 0) xml.WriteIntElement("cancel", previous->GetKind() == CKeySignatureChunk::kFlats ? -cancel : cancel);
    }
    const int32_t count = key->GetCount();
    // Fifths are positive for sharps and negative for flats: 2 flats give -2.
    xml.WriteIntElement("fifths", key->GetKind() == CKeySignatureChunk::kSharps ? count : -count);
    xml.CloseElement();
}

// Chooses between one time signature for all staves and a numbered one for each. A staff without a
// signature does not count as different, and if the first staff has none, a single 4/4 is written.
void CMusicXmlWriter::WriteTimes(const TMusicXmlExportPart& part, int32_t index) {
    // Resolves a beat value of 0 as SummarizeColumn does, so a common-time symbol and a plain 4/4
    // compare as equal.
    const auto valueOf = [](const CTimeSignatureChunk* t) { return t->GetBeatValue() != 0 ? t->GetBeatValue() : t->GetNumerator(); };
    const CMeasure* first = part.staves.front()->GetMeasure(index);
    const CTimeSignatureChunk* time = first != nullptr ? first->GetTimeSignature() : nullptr;
    bool differ = false;
    for (size_t j = 1; j < part.staves.size() && time != nullptr; ++j) {
        const CMeasure* measure = part.staves[j]->GetMeasure(index);
        const CTimeSignatureChunk* other = measure != nullptr ? measure->GetTimeSignature() : nullptr;
        if (other != nullptr && (other->GetNumerator() != time->GetNumerator() || valueOf(other) != valueOf(time)))
            differ = true;
    }
    if (!differ) {
        WriteTime(time, -1);
        return;
    }
    for (size_t j = 0; j < part.staves.size(); ++j) {
        const CMeasure* measure = part.staves[j]->GetMeasure(index);
        WriteTime(measure != nullptr ? measure->GetTimeSignature() : nullptr, int32_t(j));
    }
}

void CMusicXmlWriter::WriteTime(const CTimeSignatureChunk* time, int32_t staff) {
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("time", false, true);
    if (staff >= 0) xml.WriteIntAttribute("number", staff + 1);
    // A beat value of 0 means that a symbol is shown: "cut" for a numerator of 2, "common" for
    // others. The numbers are still written below, as 2/2 or 4/4.
    if (time != nullptr && time->GetBeatValue() == 0) xml.WriteAttribute("symbol", time->GetNumerator() == 2 ? "cut" : "common");
    xml.CloseStartTag();
    if (time == nullptr) {
        xml.WriteIntElement("beats", 4);
        xml.WriteIntElement("beat-type", 4);
    } else {
        xml.WriteIntElement("beats", time->GetNumerator());
        xml.WriteIntElement("beat-type", time->GetBeatValue() != 0 ? time->GetBeatValue() : time->GetNumerator());
    }
    xml.CloseElement();
}

void CMusicXmlWriter::WriteClef(const CClefChunk* clef, int32_t staff) {
    struct TClefRow {
        const char* sign;
        int line;
        int octaveChange;
    };
    static constexpr TClefRow kRows[] = {
        {"G", 2, 0},  {"G", 2, 0}, {"F", 4, 0},  {"C", 2, 0},  {"C", 3, 0},          {"C", 4, 0},
        {"G", 2, 1},  {"G", 2, -1}, {"F", 4, 1}, {"F", 4, -1}, {"percussion", 0, 0}, {"TAB", 5, 0},
    };
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("clef", false, staff >= 0);
    if (staff >= 0) {
        xml.WriteIntAttribute("number", staff + 1);
        xml.CloseStartTag();
    }
    if (clef == nullptr) {
        xml.WriteTextElement("sign", "none");
    } else {
        const int32_t kind = clef->GetKind();
        const TClefRow& row = kind >= 1 && kind <= 11 ? kRows[kind] : kRows[0];
        xml.WriteTextElement("sign", row.sign);
        if (row.line != 0) xml.WriteIntElement("line", row.line);
        if (row.octaveChange != 0) xml.WriteIntElement("clef-octave-change", row.octaveChange);
    }
    xml.CloseElement();
}

// Writes a staff's visibility and size, the line count for tablature and percussion, and the
// string tuning for tablature. The size is left out for a hidden staff.
void CMusicXmlWriter::WriteStaffDetails(const CMeasure& measure, int32_t staff) {
    // Each key of the octave as a step and a sharp.
    static constexpr const char* kKeySteps[12] = {"C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"};
    static constexpr bool kKeySharp[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("staff-details", false, true);
    xml.WriteIntAttribute("number", staff + 1);
    xml.WriteAttribute("print-object", measure.IsVisible() ? "yes" : "no");
    xml.CloseStartTag();
    const bool tablature = IsTablature(measure);
    if (tablature || IsPercussion(measure)) xml.WriteIntElement("staff-lines", measure.GetVisibleLineCount());
    if (tablature) {
        // At most six strings get a tuning, numbered from 1.
        const int32_t lines = std::min(measure.GetLineCount(), 6);
        for (int32_t i = 0; i < lines; ++i) {
            // The open string's key as the staff plays it.
            const int32_t key = measure.GetTabStringPitch(i, 0);
            // A key outside 1 to 127 is no usable pitch; its line is passed over while the others
            // keep their numbers.
            if (key < 1 || key > 127) continue;
            xml.OpenElement("staff-tuning", false, true);
            xml.WriteIntAttribute("line", i + 1);
            xml.CloseStartTag();
            xml.WriteTextElement("tuning-step", kKeySteps[key % 12]);
            if (kKeySharp[key % 12]) xml.WriteIntElement("tuning-alter", 1);
            // Key 40 has the remainder 4, an E, and the octave 40 / 12 - 1 = 2. Key 61 gives C
            // with an alter of 1 in octave 4.
            xml.WriteIntElement("tuning-octave", key / 12 - 1);
            xml.CloseElement();
        }
    }
    // To the hundredth, so that the staff comes back at its size when the file is read.
    if (measure.IsVisible()) xml.WriteRealElement("staff-size", StaffSpace(measure) * 10.0 / musicxml::kTenth);
    xml.CloseElement();
}

// Writes the sum of the instrument's transposition, taken from voice 0 for the whole staff, and
// the measure's own shift. An instrument at -2 in a measure shifted by 2 comes to 0. A negative
// number leaves out the staff number.
void CMusicXmlWriter::WriteTranspose(const CStaff& staff, int32_t index, int32_t number) {
    const CMeasure* measure = staff.GetMeasure(index);
    const int32_t semitones =
        TInstrumentEntry::Of(staff, 0).transposition + (measure != nullptr ? measure->GetTranspositionShift() : 0);
    // A change back to concert pitch is written; the first measure leaves it out.
    if (semitones == 0 && index == 0) return;
    if (number >= 0) {
        m_xml->OpenElement("transpose", false, true);
        m_xml->WriteIntAttribute("number", number + 1);
        m_xml->CloseStartTag();
    } else {
        m_xml->OpenElement("transpose", false, false);
    }
    m_xml->WriteIntElement("chromatic", semitones);
    m_xml->CloseElement();
}

// Writes a multiple rest or a measure repeat for one staff. With start set, a multiple rest takes
// precedence over a repeat; without it, only the stop of a repeat can be written. A measure that
// ends a repeat thus gets "start" among its opening attributes and "stop" at its end.
void CMusicXmlWriter::WriteMeasureStyle(const CMeasure& measure, int32_t staff, bool start,
                                        const TColumnSummary& column) {
    // The summary's count is reused when the measure stands in the summarized column; otherwise it
    // is read from the measure's own column, with 0 when there is none.
    const CSystem* own = measure.GetSystem();
    const int32_t count = own == column.column ? column.multiRest
                          : own != nullptr     ? own->GetMultiRestCount()
                                               : 0;
    if (!((start && count != 0) || measure.IsRepeatLast())) return;
    CXmlTextWriter& xml = *m_xml;
    xml.OpenElement("measure-style", false, true);
    xml.WriteIntAttribute("number", staff + 1);
    xml.CloseStartTag();
    if (start && count != 0) {
        xml.WriteIntElement("multiple-rest", count);
    } else {
        xml.OpenElement("measure-repeat", false, true);
        xml.WriteAttribute("type", start ? "start" : "stop");
        xml.CloseStartTag();
        xml.CloseElement();
    }
    xml.CloseElement();
}
