// The NIFF export of one staff of one line: time slices, barlines, signatures, notes, rests,
// beams, tuplets, ties, slurs and lyrics.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "interchange/niff/NiffExport.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"

namespace {

// The first two values are the line types handed to chk_Barline::Set. WriteBarline builds heavier
// barlines by writing several such lines one after another, from left to right.
constexpr int kBarlineThin = 1;
constexpr int kBarlineThick = 2;
constexpr int kBarlineExtendsTo = 2;
constexpr int kRepeatForward = 1;
constexpr int kRepeatBackward = 2;
// The staff step of the bottom line in a height word's step field.
constexpr int32_t kBottomLineStep = 0x8000;
constexpr int32_t kBracketAbove = 0x8800600;
// The distance, in export units, of the extra chunks a tie gets when it runs over a line break: to
// the right of the note that starts it and to the left of the note that ends it.
constexpr int kTieSecondLineOffset = 60;
constexpr int kParenthesisAroundAccidental = 7;
// The accidental byte: bit 2 puts it in parentheses; the kinds sit above the low three bits.
constexpr uint8_t kParenthesised = 4;
// Lyrics of at most this many verses are written. The per-verse join counters are indexed up to
// the same bound, so it cannot be raised without enlarging them.
constexpr int kVerses = 8;
constexpr int kMultiMeasureRestShape = 12;
// The staff step of the middle line of five, counted up from the bottom line.
constexpr int kRestMiddleLineStep = 4;
// The diatonic pitch number of middle C.
constexpr int32_t kMiddleCPitch = 35;

CFinRational Min(const CFinRational& a, const CFinRational& b) { return a.IsLessThan(b.num, b.den) ? a : b; }

// Takes its argument by value, so the caller's fraction stays unreduced unless the result is
// assigned back.
CFinRational Reduced(CFinRational r) {
    r.Reduce();
    return r;
}

// 1 / 2^(c - 2) of a whole note; a breve (c 1) is 2/1.
CFinRational NoteValue(int32_t code) {
    // Code 4 gives 1/4 and code 5 gives 1/8. The shift stops at 14, so the smallest value is
    // 1/16384, whose denominator still fits a signed 16-bit field.
    if (code <= 1) return {2, 1};
    const int shift = std::min(code - 2, 14);
    return {1, int32_t(1) << shift};
}

// The low three bits hold flags such as the parentheses and are masked off before the kind is
// chosen: 32 and 36 both give shape 2. A kind without its own case gives 3.
int AccidentalShape(uint8_t a) {
    if (a < 32 || a > 195) return 3;
    switch (a & ~7) {
    case 32: return 2;
    case 48: return 1;
    case 128: return 4;
    case 192: return 5;
    default: return 3;
    }
}

// The three values go to chk_Clef::Set in this order. The step counts lines and spaces up from the
// bottom line at 0, so a bass clef on the fourth line has 6 and a treble clef on the second has 2.
// The octave is 0 for none, 1 for up and 2 for down.
struct TClefForm {
    int shape, step, octave;
};

TClefForm ClefForm(int32_t kind) {
    switch (kind) {
    case CClefChunk::kBass: return {2, 6, 0};
    case CClefChunk::kMezzoSoprano: return {3, 2, 0};
    case CClefChunk::kAlto: return {3, 4, 0};
    case CClefChunk::kTenor: return {3, 6, 0};
    case CClefChunk::kTrebleOctaveUp: return {1, 2, 1};
    case CClefChunk::kTrebleOctaveDown: return {1, 2, 2};
    case CClefChunk::kBassOctaveUp: return {2, 6, 1};
    case CClefChunk::kBassOctaveDown: return {2, 6, 2};
    case CClefChunk::kPercussion: return {4, 4, 0};
    default: return {1, 2, 0};
    }
}

// The standard code of a key: 0 none, 1 to 7 sharps, 8 to 14 one to seven flats.
int KeyCode(const CKeySignatureChunk* key) {
    if (key == nullptr) return 0;
    // The cap keeps the two ranges apart: sharps can reach 7 at most and flats 14. Three flats
    // give 7 + 3 = 10.
    const int count = std::min<int>(key->GetCount(), 7);
    return count == 0 ? 0 : key->GetKind() == CKeySignatureChunk::kFlats ? 7 + count : count;
}

// The key of the measure a clef stands in (a change inside a measure) or starts.
const CKeySignatureChunk* KeyInForce(const CClefChunk& clef) {
    // A clef inside a measure knows that measure, and any other clef is looked up through the
    // first measure it starts. The result may be null, which KeyCode turns into 0.
    if (const auto* placed = dynamic_cast<const CMeasureChunk*>(&clef); placed != nullptr && placed->GetMeasure() != nullptr) {
        return placed->GetMeasure()->GetKeySignature();
    }
    return clef.GetStartUsers().empty() || clef.GetStartUsers().front() == nullptr
               ? nullptr
               : clef.GetStartUsers().front()->GetKeySignature();
}

// The "dynm" code of a dynamics level; levels past the table write 0.
int DynamicCode(int32_t level) {
    static constexpr int kCodes[] = {0, 17, 19, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 1, 10, 20};
    return level >= 0 && level < int32_t(std::size(kCodes)) ? kCodes[level] : 0;
}

// Mark placement: 2 below for a positive value, 1 above otherwise.
int Placement(int value) { return value > 0 && value != 255 ? 2 : 1; }

// The record kind is tested first, so a spanner record is never taken for a key, whatever chunk it
// is anchored to.
bool IsKeyRecord(const CFinSymbolRecord& record) {
    return record.kind == CFinSymbolRecord::kChunk && dynamic_cast<const CKeySignatureChunk*>(record.chunk) != nullptr;
}

}  // namespace

// ----- the staff clock -----

CFinRational CFinStaffClock::ComputeDuration(const CDurationChunk& chunk) const {
    // Two values depend on the time signature: a breve lasts two measures and a whole rest one,
    // while a whole note stays 1/1. In 3/4, code 1 gives 6/4 and a rest of code 2 gives 3/4.
    const int32_t code = chunk.GetDurationCode();
    CFinRational value;
    if (code <= 1) {
        value = {2 * length.num, length.den};
    } else if (code == 2 && dynamic_cast<const CRestChunk*>(&chunk) != nullptr) {
        value = length;
    } else {
        value = NoteValue(code);
    }
    const CFinRational plain = value;
    // Each dot doubles the fraction's denominator and adds the plain value in the new unit: a
    // quarter goes from 1/4 to 3/8 with one dot and to 7/16 with two. The denominator test bounds
    // the doubling when the dot count is large.
    for (int32_t k = 0; k < chunk.GetDots() && value.den < (1 << 20); ++k) {
        value = {value.num * 2 + plain.num, value.den * 2};
    }
    value.Reduce();
    return value;
}

// Called once for each stem or rest of a slice. The length just counted waits in previous and
// enters the minimum only when the next one comes or the slice ends, because WriteTuplet may still
// shorten it after the symbol is written. Folding it in at once would make the clock use the
// unshortened length.
void CFinStaffClock::CountDuration(const CDurationChunk& chunk) {
    if (firstInSlice) {
        firstInSlice = false;
    } else {
        minimum = Min(minimum, previous);
    }
    duration = ComputeDuration(chunk);
    // A symbol met when the clock already stands at the end of the measure gets no duration, so it
    // cannot push the time any further.
    if (time.Equals(length.num, length.den)) duration = {0, 1};
    previous = duration;
}

// Ends the running slice and moves the time on. With a measure number, at a barline, the time
// becomes the full length of the measures passed, whatever the notes added up to: from measure 5
// to 9 in 3/4 it is 4 × 3/4 = 3/1. With 0 it moves on by the slice's minimum.
void CFinStaffClock::AdvanceSlice(int32_t measureNumber) {
    minimum = Min(minimum, previous);
    if (measureNumber != 0) {
        time = Reduced(CFinRational::FromCount(measureNumber - measure, length));
    } else if (minimum.num >= 0) {
        time.Add(minimum.num, minimum.den);
        time.Reduce();
        // An overfull measure stops at its end: in 4/4, a half note counted at 3/4 brings the time
        // to 1/1 and not to 5/4.
        time = Min(time, length);
    }
    // The negative minimum means that nothing has been folded in yet; the test above leaves the
    // time alone for a negative one.
    minimum = {-1, 1};
    duration = previous = {0, 1};
    firstInSlice = true;
}

// Moves the measure's start time on and handles alternative endings, which all begin at the same
// time. Say a first ending opens at 4/1 and the next barline closes it at 6/1 and opens a second:
// 6/1 is kept as the maximum and the start goes back to 4/1. If the second closes at 5/1, the
// start is raised to 6/1, the end of the longer one.
void CFinStaffClock::StartMeasure(int32_t measureNumber, int32_t endings, bool endingEnds) {
    const CFinRational passed = CFinRational::FromCount(measureNumber - measure, length);
    start.Add(passed.num, passed.den);
    start.Reduce();
    // Set only after the passed time is computed from the old number. When a line repeats the
    // barline that ended the line before, the numbers are equal, nothing is added, and each branch
    // below leaves the start as it was.
    measure = measureNumber;
    time = {0, 1};
    if (endings != 0 && !endingEnds) {
        savedStart = start;
        endingMax = {0, 1};
    } else if (endings != 0) {
        if (endingMax.IsLessThan(start.num, start.den)) endingMax = start;
        start = savedStart;
    } else if (endingEnds) {
        if (start.IsLessThan(endingMax.num, endingMax.den)) start = endingMax;
        endingMax = {0, 1};
    }
}

// ----- the staff walk -----

niff::chunk* CEMF_FIN::Place(niff::chunk* chunk, int32_t x, int32_t y) {
    // A null chunk is passed on as null, so a caller can hand in the result of an Add call
    // directly and test once for both failures.
    if (chunk == nullptr || m_root->AddTagAbsPlace(chunk, x, y) == nullptr) return nullptr;
    return chunk;
}

// Adds the tag only for a hidden symbol; a visible one comes back as it is. Null therefore means
// failure here and never just "not hidden".
niff::chunk* CEMF_FIN::Hidden(niff::chunk* chunk, bool hidden) {
    if (chunk == nullptr || (hidden && m_root->AddTagInvisible(chunk) == nullptr)) return nullptr;
    return chunk;
}

// Walks the records of one staff in order and hands each to its writer, which appends chunks to
// m_root. The order of the chunks carries meaning: a slice comes before its symbols and a stem
// before its heads, so records must not be reordered or written late except where it is done on
// purpose, as for slurs. A staff that cannot be selected counts as success with nothing written.
bool CEMF_FIN::WriteStaffContent(int entryIndex) {
    if (!m_walker.SelectStaff(entryIndex)) return true;
    m_walker.CollectLineRecords();
    // The clock belongs to the staff's place within its part and is not reset here, so its measure
    // and time carry on from one line to the next. Indexes past the last clock share that one.
    const int partStaff = std::clamp(m_walker.GetPartStaffIndex(entryIndex), 0, kStaffClocks - 1);
    m_clock = &m_clocks[size_t(partStaff)];
    const CFinLayoutWalker::TRect rect = m_walker.GetStaffRect(kUnits, entryIndex);
    m_height = rect.bottom - rect.top;
    // Slices are placed horizontally against m_measureRef, the last barline, and symbols against
    // m_symbolRef, the last slice or barline. Vertical positions count from the bottom line, with
    // negative values upwards, which is why m_height is subtracted all over. The IDs in m_ids and
    // the pending slurs are not reset, so a spanner can run on into another line.
    m_measureRef = m_symbolRef = 0;
    m_lastStem = nullptr;
    m_lastStemRecord = -1;
    m_lastRhythmic = nullptr;
    m_graceCount = 0;
    const int count = m_walker.GetRecordCount();
    int i = 0;
    // A barline at the head of the line ends no measure here, so it is written as a start only and
    // the loop begins after it.
    if (count > 0 && m_walker.GetRecord(0)->kind == CFinSymbolRecord::kBarline) {
        if (!WriteBarline(0, true) || !WriteMultiRest(0, entryIndex)) return false;
        i = 1;
    }
    for (; i < count; ++i) {
        const CFinSymbolRecord& record = *m_walker.GetRecord(i);
        const CChunk* chunk = record.chunk;
        bool ok = true;
        switch (record.kind) {
        case CFinSymbolRecord::kBarline:
            // The barline has to come first: it sets m_measureRef and starts the measure on the
            // clock, and WriteMultiRest relies on both.
            ok = WriteBarline(i, false) && WriteMultiRest(i, entryIndex);
            m_graceCount = 0;
            break;
        case CFinSymbolRecord::kBeam: ok = WriteBeam(i); break;
        case CFinSymbolRecord::kSlurStart:
            // A slur start is held back until FlushSlurs runs after the next stem, since the slur
            // belongs to the stem written before it.
            m_pendingSlurStarts.push_back(static_cast<const CSlurChunkData*>(record.spanner));
            break;
        case CFinSymbolRecord::kSlurEnd: {
            // The end stands after the stem it ends at: written at once when that stem was the last
            // thing written (at the slur's last event, or at or past the anchor), else after the next
            // stem. A reader takes the end at the last rhythmic symbol before it.
            const auto* slur = static_cast<const CSlurChunkData*>(record.spanner);
            const auto* anchor = static_cast<const CMeasureChunk*>(chunk);
            const CVerticalEventChunk* event = m_lastStem != nullptr ? m_lastStem->GetVerticalEvent() : nullptr;
            // A rest written since the last stem makes m_lastRhythmic differ from m_lastStem. The
            // end then waits for the next stem, as a reader would otherwise attach it to the rest.
            if (event != nullptr && m_lastRhythmic == m_lastStem &&
                (slur->EndsAtEvent(event) ||
                 (event->GetMeasure() == anchor->GetMeasure() && event->GetPosition() >= anchor->GetPosition()))) {
                ok = WriteSlurEnd(slur);
            } else {
                m_pendingSlurEnds.push_back(slur);
            }
            break;
        }
        case CFinSymbolRecord::kHairpinStart:
        case CFinSymbolRecord::kHairpinEnd: ok = WriteHairpin(i); break;
        case CFinSymbolRecord::kTupletStart:
        case CFinSymbolRecord::kTupletEnd: WriteTuplet(i); break;
        case CFinSymbolRecord::kTrillStart:
        case CFinSymbolRecord::kTrillEnd: ok = WriteTrillAnchor(i); break;
        case CFinSymbolRecord::kCrescendoStart: ok = WriteCrescendoWord(i); break;
        case CFinSymbolRecord::kOctaveStart:
        case CFinSymbolRecord::kOctaveEnd: ok = WriteOctaveSign(i); break;
        case CFinSymbolRecord::kTempoChangeStart: ok = WriteTempoChangeAnchor(i); break;
        default:
            if (dynamic_cast<const CVerticalEventChunk*>(chunk) != nullptr) {
                ok = WriteEvent(i) && FlushTempoChanges();
            } else if (dynamic_cast<const CStemChunk*>(chunk) != nullptr) {
                // The flushes must follow the stem at once, before its noteheads, so that the stem
                // is the last rhythmic symbol a reader has seen.
                ok = WriteStem(i) && FlushSlurs() && FlushTrills();
            } else if (dynamic_cast<const CNoteChunk*>(chunk) != nullptr) {
                ok = WriteNotehead(i);
            } else if (dynamic_cast<const CRestChunk*>(chunk) != nullptr) {
                ok = WriteRest(i);
            } else if (dynamic_cast<const CClefChunk*>(chunk) != nullptr) {
                WriteClef(i);
                // A clef is always followed by a key signature: the key in force, so that a clef
                // change keeps the key's accidentals.
                const int next = i + 1 < count ? i + 1 : -1;
                // When the next record is a key signature, the loop writes it on its next turn,
                // and adding one here would give the clef two.
                if (next < 0 || !IsKeyRecord(*m_walker.GetRecord(next))) {
                    niff::chk_KeySgn* key = m_root->AddKeySgn();
                    if (key == nullptr) return false;
                    key->SetCode(KeyCode(KeyInForce(static_cast<const CClefChunk&>(*chunk))));
                    const CFinLayoutWalker::TRect clef = m_walker.GetRecordRect(i, kUnits);
                    // No drawn key signature exists in this case, so the key is put at the right
                    // edge of the clef.
                    if (Place(key, clef.right - m_symbolRef, -m_height) == nullptr) return false;
                }
            } else if (dynamic_cast<const CKeySignatureChunk*>(chunk) != nullptr) {
                ok = WriteKey(i);
            } else if (dynamic_cast<const CTimeSignatureChunk*>(chunk) != nullptr) {
                WriteTime(i);
            } else if (dynamic_cast<const CDynaSymbolChunk*>(chunk) != nullptr) {
                ok = WriteDynamic(i);
            } else if (dynamic_cast<const CBreathChunk*>(chunk) != nullptr) {
                ok = WriteBreath(i);
            } else {
                ok = WriteMark(i);
            }
            break;
        }
        if (!ok) return false;
    }
    // The loop does not look at the results of WriteTuplet, WriteClef and WriteTime, so the root
    // is asked here for the state of the whole staff.
    return !m_root->HasFailed();
}

// Writes the slice that ends the running measure, the lines and repeat signs, and the slice that
// starts the next measure, in this order. The first barline of a line leaves out the ending slice.
bool CEMF_FIN::WriteBarline(int index, bool first) {
    niff::finscore& root = *m_root;
    const auto* barline = static_cast<const CBarlineChunk*>(m_walker.GetRecordChunk(index));
    const int32_t position = m_walker.GetRecordPosition(index, kUnits);
    const int32_t x = position - m_measureRef;
    // A barline that numbers no later measure ends the measure that runs.
    int32_t number = barline->GetMeasureNumber();
    if (number <= m_clock->measure) number = m_clock->measure + 1;
    if (!first) {
        // Must run before StartMeasure, because the time at the barline is worked out from the
        // number of the measure that is ending.
        m_clock->AdvanceSlice(number);
        niff::chk_TimeSlice* slice = root.AddTimeSlice();
        if (slice == nullptr) return false;
        slice->Set(niff::kSliceEvent, m_clock->time.num, m_clock->time.den);
        if (Place(slice, x, m_height) == nullptr) return false;
    }
    const auto line = [&](int type) {
        niff::chk_Barline* made = root.AddBarline();
        if (made != nullptr) made->Set(type, kBarlineExtendsTo, 1);
        return made != nullptr;
    };
    const auto repeat = [&](int logical) {
        niff::chk_RepeatSign* made = root.AddRepeatSign();
        if (made != nullptr) made->Set(niff::kRepeatDots, logical);
        return made != nullptr;
    };
    bool ok = true;
    // At the head of a line the barline is a plain thin one whatever its kind. Repeat signs are
    // thus written only where the barline ends a measure, not a second time on the next line.
    switch (first ? 1 : barline->GetKind()) {
    case 1: ok = line(kBarlineThin); break;
    case 2: ok = line(kBarlineThick) && line(kBarlineThick); break;
    case 3: ok = line(kBarlineThin) && line(kBarlineThick); break;
    // These three kinds get the same chunks: thick line, thin line, then the sign that starts a
    // repeat.
    case 4:
    case 7:
    case 8: ok = line(kBarlineThick) && line(kBarlineThin) && repeat(kRepeatForward); break;
    case 5: ok = repeat(kRepeatBackward) && line(kBarlineThin) && line(kBarlineThick); break;
    case 6:
        ok = repeat(kRepeatBackward) && line(kBarlineThin) && line(kBarlineThick) && line(kBarlineThin) &&
             repeat(kRepeatForward);
        break;
    default: break;
    }
    if (!ok) return false;
    if (first) {
        // Passing the clock's own measure number adds no time, so only the rules for endings take
        // effect.
        m_clock->StartMeasure(m_clock->measure, barline->GetEndings(), barline->GetEndingCloses());
    } else {
        m_clock->StartMeasure(number, barline->GetEndings(), barline->GetEndingCloses());
    }
    niff::chk_TimeSlice* slice = root.AddTimeSlice();
    if (slice == nullptr) return false;
    // A measure-start slice carries the time since the beginning of the score, whereas the event
    // slices carry the time within their measure.
    slice->Set(niff::kSliceMeasureStart, m_clock->start.num, m_clock->start.den);
    if (Place(slice, x, m_height) == nullptr) return false;
    // Both references move to this barline only now: the two slices above are placed against the
    // barline before it.
    m_measureRef = m_symbolRef = position;
    return WriteEndings(*barline);
}

// After the measure start: an "altg" where an ending stops, then one where endings start, with an
// AlterEnd tag per ending number. A barline that ends one line and starts the next is written on
// both lines, and the same brackets with it.
bool CEMF_FIN::WriteEndings(const CBarlineChunk& barline) {
    // Both forms take the same values, and m_long chooses the chunk type. A text of -1 stands for
    // no string, as at the stop of an ending.
    const auto add = [this](int shape, int32_t text) -> niff::chunk* {
        if (m_long) {
            niff::chk_lAltEnding* made = m_root->AddlAltEnding();
            if (made != nullptr) made->Set(shape, text);
            return made;
        }
        niff::chk_AltEnding* made = m_root->AddAltEnding();
        if (made != nullptr) made->Set(shape, text);
        return made;
    };
    if (barline.GetEndingCloses() && add(niff::kEndingStopShape, -1) == nullptr) return false;
    const uint32_t mask = uint32_t(barline.GetEndings());
    if (mask == 0) return true;
    std::string text;
    // Bit 0 stands for ending 1. A mask of 5 gives the text "1, 3." and, in the second loop, one
    // tag for 1 and one for 3.
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1) == 0) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(bit + 1);
    }
    niff::chunk* made = add(niff::kEndingStartShape, AddString(text + "."));
    if (made == nullptr) return false;
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1) != 0 && m_root->AddTagAlterEnd(made, bit + 1) == nullptr) return false;
    }
    return true;
}

// Writes a rest of several measures as a single rest chunk with its count as a numeral. It runs
// after every barline and returns true without writing anything when the column to the right joins
// fewer than two measures.
bool CEMF_FIN::WriteMultiRest(int index, int entryIndex) {
    const auto* barline = static_cast<const CBarlineChunk*>(m_walker.GetRecordChunk(index));
    const CSystem* column = barline->GetRightColumn();
    if (column == nullptr || column->GetMultiRestCount() < 2) return true;
    // Only the column that starts here on this line: a line's closing barline also has one.
    const CLayoutStaffEntry* entry = m_walker.GetStaffEntry(entryIndex);
    if (entry == nullptr) return true;
    const std::vector<CMeasure*>& measures = entry->GetMeasures();
    const auto found = std::find_if(measures.begin(), measures.end(),
                                    [column](const CMeasure* m) { return m != nullptr && m->GetSystem() == column; });
    if (found == measures.end()) return true;
    const int32_t count = column->GetMultiRestCount();
    // Half the measure's width counted from the barline, which is the middle of the measure.
    // WriteBarline has just made that barline the reference for slices.
    const int32_t x = CFinLayoutWalker::Scale((*found)->GetSystemWidth(), kUnits) / 2;
    niff::finscore& root = *m_root;
    niff::chk_TimeSlice* slice = root.AddTimeSlice();
    if (slice == nullptr) return false;
    // The slice sits in the middle on paper but at time 0 of the measure, because the rest starts
    // with the measure.
    slice->Set(niff::kSliceEvent, 0, 1);
    if (Place(slice, x, m_height) == nullptr) return false;
    // The rest lasts all its measures; a span no 16-bit fraction holds is written as one measure.
    CFinRational duration = Reduced(CFinRational::FromCount(count, m_clock->length));
    if (duration.num > INT16_MAX || duration.den > INT16_MAX) duration = Reduced(m_clock->length);
    niff::chk_Rest* made = root.AddRest();
    if (made == nullptr) return false;
    made->Set(kMultiMeasureRestShape, kRestMiddleLineStep, duration.num, duration.den);
    // Centred in its measure: at its slice.
    m_symbolRef = m_measureRef + x;
    return Place(made, 0, -m_height / 2) != nullptr && root.AddTagRestNumeral(made, count) != nullptr;
}

bool CEMF_FIN::WriteDynamic(int index) {
    const auto* mark = static_cast<const CDynaSymbolChunk*>(m_walker.GetRecordChunk(index));
    niff::chk_Dynamic* made = m_root->AddDynamic();
    if (made == nullptr) return false;
    made->SetCode(DynamicCode(mark->GetKind()));
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    return Place(made, rect.left - m_symbolRef, rect.bottom - m_height) != nullptr &&
           Hidden(made, mark->IsHidden()) != nullptr;
}

// Start and end are separate chunks joined by an ID. The start creates the ID and keeps it in
// m_ids under the spanner; the end looks it up, tags itself and drops the entry. An end without an
// entry is still written, only without an ID.
bool CEMF_FIN::WriteHairpin(int index) {
    niff::finscore& root = *m_root;
    const CFinSymbolRecord& record = *m_walker.GetRecord(index);
    const CLongChunkData* hairpin = record.spanner;
    niff::chk_Hairpin* made = root.AddHairpin();
    if (made == nullptr) return false;
    if (record.kind == CFinSymbolRecord::kHairpinEnd) {
        made->SetDirection(0);
        const auto found = m_ids.find(hairpin);
        if (found == m_ids.end()) return true;
        const bool ok = root.AddTagID(made, found->second) != nullptr;
        m_ids.erase(found);
        return ok;
    }
    // 1 opens (a crescendo, kind 1), 2 closes: as NIFF readers, ours among them, take it.
    made->SetDirection(hairpin->GetKind() == 1 ? 1 : 2);
    const int16_t id = NewId();
    m_ids[hairpin] = id;
    CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    // The start anchor's own rectangle does not reach to the end of the hairpin, so the right edge
    // is taken from SpannerRight before the width is worked out.
    rect.right = SpannerRight(hairpin, rect);
    // The anchors' rectangles carry no height: the hairpin stands at its base height, given in
    // 1/256 staff steps over the bottom line (eight steps to the staff's height).
    int32_t y = rect.top - m_height;
    if (hairpin->HasBasePosition()) {
        const int32_t base = hairpin->GetBasePosition();
        // The middle 16 bits hold the staff step and the low byte its 1/256 parts. For 0x800280
        // the step is 2 and the fraction 128, so fine is 640; with a staff height of 800, y
        // becomes -640 × 800 / 2048 = -250, above the bottom line. The 64-bit type keeps the
        // product from overflowing.
        const int64_t fine = int64_t(((base >> 8) & 0xFFFF) - kBottomLineStep) * 256 + (base & 0xFF);
        y = int32_t(-fine * m_height / (8 * 256));
    }
    return root.AddTagID(made, id) != nullptr && root.AddTagWidth(made, rect.right - rect.left) != nullptr &&
           root.AddTagHeight(made, rect.bottom - rect.top) != nullptr &&
           Place(made, rect.left - m_symbolRef, y) != nullptr &&
           root.AddTagNumNodes(made, 2) != nullptr && Hidden(made, hairpin->IsHidden()) != nullptr;
}

bool CEMF_FIN::WriteClef(int index) {
    const auto* clef = static_cast<const CClefChunk*>(m_walker.GetRecordChunk(index));
    const TClefForm form = ClefForm(clef->GetKind());
    niff::chk_Clef* made = m_root->AddClef();
    if (made == nullptr) return false;
    made->Set(form.shape, form.step, form.octave);
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    // The clef is placed by a point inside its rectangle and not by an edge: the fraction of its
    // height, from the top, depends on the shape. A shape 1 clef with a height of 100 is placed 61
    // units below its top, and shapes other than 1 and 2 at their middle.
    const double f = form.shape == 1 ? 0.616 : form.shape == 2 ? 0.313 : 0.5;
    const int32_t y = rect.top + int32_t((rect.bottom - rect.top) * f) - m_height;
    if (Place(made, (rect.left + rect.right) / 2 - m_symbolRef, y) == nullptr) return false;
    const auto* placed = dynamic_cast<const CMeasureChunk*>(clef);
    // A clef change within a measure gets the small-size tag. A clef at position 0, or one that is
    // not a measure chunk, stays at full size.
    if (placed != nullptr && placed->GetPosition() != 0 && m_root->AddTagSmallSize(made) == nullptr) return false;
    return Hidden(made, clef->IsHidden()) != nullptr;
}

bool CEMF_FIN::WriteKey(int index) {
    const auto* key = static_cast<const CKeySignatureChunk*>(m_walker.GetRecordChunk(index));
    niff::chk_KeySgn* made = m_root->AddKeySgn();
    if (made == nullptr) return false;
    made->SetCode(KeyCode(key));
    return Place(made, m_walker.GetRecordRect(index, kUnits).left - m_symbolRef, -m_height) != nullptr;
}

// Besides writing the signature, this sets the measure length for the clock of this staff. Breves,
// whole rests and barline times after it depend on that length, so the signature must be handled
// before the notes it governs.
bool CEMF_FIN::WriteTime(int index) {
    const auto* time = static_cast<const CTimeSignatureChunk*>(m_walker.GetRecordChunk(index));
    const int32_t numerator = time->GetNumerator();
    const int32_t denominator = time->GetBeatValue();
    // A beat value of 0 comes with a symbol in place of figures. The length then becomes the
    // numerator over itself, one whole note: 4/4 or 2/2. A numerator of 0 or less leaves the old
    // length in force.
    if (numerator > 0) m_clock->length = {numerator, denominator > 0 ? denominator : numerator};
    niff::chk_TimeSgn* made = m_root->AddTimeSgn();
    if (made == nullptr) return false;
    if (denominator == 0) {
        made->Set(numerator == 4 ? 255 : 254, 255);
    } else {
        made->Set(numerator, denominator);
    }
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    return Place(made, (rect.left + rect.right) / 2 - m_symbolRef, -m_height) != nullptr;
}

// Opens the time slice that the following stems and heads belong to. A run of grace events shares
// one slice with its main event: the first grace event opens it, the others add nothing, and the
// main event finds it open and does not move the clock again.
bool CEMF_FIN::WriteEvent(int index) {
    const auto* event = static_cast<const CVerticalEventChunk*>(m_walker.GetRecordChunk(index));
    if (event->IsGrace()) {
        if (m_graceCount == 0) {
            OpenGraceGroup(index);
            niff::chk_TimeSlice* slice = m_root->AddTimeSlice();
            if (slice == nullptr) return false;
            slice->Set(niff::kSliceEvent, m_clock->time.num, m_clock->time.den);
            if (Place(slice, m_graceX - m_measureRef, m_height) == nullptr) return false;
            m_symbolRef = m_graceX;
        }
        return true;
    }
    if (m_graceCount == 0) {
        m_clock->AdvanceSlice(0);
        niff::chk_TimeSlice* slice = m_root->AddTimeSlice();
        if (slice == nullptr) return false;
        slice->Set(niff::kSliceEvent, m_clock->time.num, m_clock->time.den);
        const int32_t left = m_walker.GetRecordRect(index, kUnits).left;
        if (Place(slice, left - m_measureRef, m_height) == nullptr) return false;
        m_symbolRef = left;
    }
    // Lyrics are anchored to the time slice, so they are written once the slice is there. Clearing
    // the count after them ends the grace group, and the main event's own stem is counted as a
    // normal one.
    const bool ok = WriteLyrics(*event);
    m_graceCount = 0;
    return ok;
}

// Looks ahead from the first grace event to the main note, without writing anything, to find the
// common scale for the grace durations and the place of the shared slice. The search stops at a
// barline.
void CEMF_FIN::OpenGraceGroup(int index) {
    CFinRational sum{0, 1};
    CFinRational main{0, 1};
    bool mainFound = false;
    bool afterMain = false;
    int graces = 0;
    int32_t mainX = m_walker.GetRecordRect(index, kUnits).left;
    for (int i = index; i < m_walker.GetRecordCount(); ++i) {
        const CFinSymbolRecord& record = *m_walker.GetRecord(i);
        if (record.kind == CFinSymbolRecord::kBarline) break;
        if (record.kind != CFinSymbolRecord::kChunk) continue;
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(record.chunk)) {
            if (event->IsGrace()) {
                ++graces;
            } else if (!afterMain) {
                afterMain = true;
                mainX = m_walker.GetRecordRect(i, kUnits).left;
            }
        } else if (const auto* stem = dynamic_cast<const CStemChunk*>(record.chunk)) {
            if (afterMain) {
                // Only computes the main note's length. It must not be counted here, since
                // WriteStem counts it when its record comes up.
                main = m_clock->ComputeDuration(*stem);
                mainFound = true;
                break;
            }
            // The graces are summed by their plain values, without dots, in the same way as
            // WriteStem and WriteNotehead later scale them.
            const CFinRational value = NoteValue(stem->GetDurationCode());
            sum.Add(value.num, value.den);
            sum.Reduce();
        }
    }
    // A count above 0 marks the group as open, so it must be at least 1.
    m_graceCount = std::max(graces, 1);
    if (mainFound && main.num != 0 && sum.num != 0) {
        // min(1, 2 × D / G) / 4
        CFinRational ratio{2 * main.num * sum.den, main.den * sum.num};
        // Scaled this way, the graces take a quarter of their written length, but no more than
        // half the main note. Two eighths (G = 1/4) before a quarter give a ratio of 2, cut to 1,
        // so the scale is 1/4 and each lasts 1/32. Before a sixteenth the ratio is 1/2 and the
        // scale 1/8: each lasts 1/64, and together they fill 1/32.
        ratio.Reduce();
        if (ratio.IsGreaterThan(1, 1)) ratio = {1, 1};
        m_graceScale = Reduced({ratio.num, ratio.den * 4});
        m_graceX = mainX;
    } else {
        // Without a main note on this side of the barline there is nothing to measure against, so
        // the graces take the plain quarter scale and the slice stays at the first of them.
        m_graceScale = {1, 4};
        m_graceX = m_walker.GetRecordRect(index, kUnits).left;
    }
    // Closes the slice before the group. The time reached is the main note's own, and WriteEvent
    // writes it into the shared slice.
    m_clock->AdvanceSlice(0);
    m_graceOffset = {0, 1};
}

// Returns the tip of a stem. A false GetStemDirection means up. The tip is at the left edge for
// downward stems and for codes below 3, and at the right edge for an upward stem that has no flag
// or is beamed. An upward stem with a flag takes the middle of its rectangle.
TFinPoint CEMF_FIN::StemEnd(int index) const {
    const auto* stem = static_cast<const CStemChunk*>(m_walker.GetRecordChunk(index));
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    const int32_t code = stem->GetDurationCode();
    const bool up = !stem->GetStemDirection();
    TFinPoint end;
    end.y = up ? rect.top : rect.bottom;
    if (!up || code < 3) {
        end.x = rect.left;
    } else if (code <= 4 || stem->GetBeam() != nullptr) {
        end.x = rect.right;
    } else {
        end.x = (rect.left + rect.right) / 2;
    }
    return end;
}

// Writes the stem with its tags, then its articulations, ornaments and tremolo, and leaves it in
// m_lastStem. WriteNotehead reads the value, dots and direction from there, so a stem has to be
// written before its heads.
bool CEMF_FIN::WriteStem(int index) {
    niff::finscore& root = *m_root;
    const auto* stem = static_cast<const CStemChunk*>(m_walker.GetRecordChunk(index));
    const bool grace = m_graceCount > 0;
    // Grace notes take no time on the clock. Counting them would shorten the slice to the length
    // of a grace note.
    if (!grace) m_clock->CountDuration(*stem);
    const int32_t code = stem->GetDurationCode();
    const bool up = !stem->GetStemDirection();
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    const TFinPoint end = StemEnd(index);
    niff::chk_Stem* made = root.AddStem();
    if (Place(made, end.x - m_symbolRef, end.y - m_height) == nullptr) return false;
    // Codes below 3 are notes without a visible stem. They still get a stem chunk, as the heads
    // hang on it, but with a height of 0.
    if (root.AddTagHeight(made, code < 3 ? 0 : rect.bottom - rect.top) == nullptr) return false;
    if (root.AddTagLogPlace(made, 0, up ? 1 : 2, 0) == nullptr) return false;
    // An eighth, code 5, has one flag and a sixteenth two. A beamed stem gets no flags, since
    // WriteBeam writes its beams.
    if (stem->GetBeam() == nullptr && code > 4 && root.AddTagNumFlags(made, code - 4) == nullptr) return false;
    if (root.AddTagVoiceID(made, stem->GetVoice()) == nullptr) return false;
    if (Hidden(made, stem->IsHidden()) == nullptr) return false;
    const CArticulationSet& marks = stem->GetArticulations();
    // A value of 0 means the mark is absent and counts as success, so the calls below can be
    // chained. Otherwise the value only decides between above and below.
    const auto mark = [&](int shape, int value) {
        if (value == 0) return true;
        niff::chk_Articln* articulation = root.AddArticln();
        if (articulation == nullptr) return false;
        articulation->SetShape(shape);
        return root.AddTagLogPlace(articulation, 0, Placement(value), 0) != nullptr;
    };
    if (!mark(8, stem->GetFermata()) || !mark(2, marks.Get(CArticulationSet::kAccent)) ||
        !mark(1, marks.Get(CArticulationSet::kSoftAccent)) || !mark(4, marks.GetByte(CArticulationSet::kStaccato)) ||
        !mark(3, marks.GetByte(CArticulationSet::kTenuto))) {
        return false;
    }
    // Like mark, with an optional accidental. The sign is small, stands on the same side as the
    // ornament, and is anchored to the ornament chunk, so that it is not read as the accidental of
    // a note.
    const auto ornament = [&](int shape, int value, int accidental) {
        if (value == 0) return true;
        niff::chk_Ornament* made = root.AddOrnament();
        if (made == nullptr) return false;
        made->SetShape(shape);
        if (root.AddTagLogPlace(made, 0, Placement(value), 0) == nullptr) return false;
        if (accidental == 0) return true;
        niff::chk_Accidental* sign = root.AddAccidental();
        if (sign == nullptr) return false;
        sign->SetShape(accidental == 128 ? 4 : accidental == 32 ? 2 : 3);
        return root.AddTagSmallSize(sign) != nullptr && root.AddTagAnchorOvr(sign, niff::FourCC("ornm")) != nullptr &&
               root.AddTagLogPlace(sign, 0, Placement(value), 0) != nullptr;
    };
    if (!ornament(5, marks.Get(CArticulationSet::kTurn), 0) ||
        !ornament(1, marks.Get(CArticulationSet::kInvertedMordent), marks.GetByte(CArticulationSet::kOrnamentLower)) ||
        !ornament(2, marks.Get(CArticulationSet::kMordent), marks.GetByte(CArticulationSet::kOrnamentUpper))) {
        return false;
    }
    if (const int tremolo = marks.Get(CArticulationSet::kTremolo); tremolo != 0) {
        niff::chk_Tremolo* strokes = root.AddTremolo();
        if (strokes == nullptr) return false;
        strokes->Set(tremolo, 0);
    }
    // Each grace stem is tagged with its start within the group, and only then is the offset moved
    // on by its scaled length. Two eighths at a scale of 1/4 get the offsets 0 and 1/32.
    if (grace) {
        const CFinRational offset = Reduced(m_graceOffset);
        if (root.AddTagSlashed(made) == nullptr || root.AddTagSmallSize(made) == nullptr ||
            root.AddTagGraceNote(made, offset.num, offset.den) == nullptr) {
            return false;
        }
        const CFinRational step = NoteValue(code).Times(m_graceScale);
        m_graceOffset.Add(step.num, step.den);
        m_graceOffset.Reduce();
    }
    m_lastStem = stem;
    m_lastStemRecord = index;
    m_lastRhythmic = stem;
    return true;
}

// Writes the slurs held back until this stem. The lists are swapped out first, so they are empty
// even after an early return. Starts go before ends, because an end needs the ID that its start
// puts into m_ids.
bool CEMF_FIN::FlushSlurs() {
    std::vector<const CSlurChunkData*> starts, ends;
    starts.swap(m_pendingSlurStarts);
    ends.swap(m_pendingSlurEnds);
    for (const CSlurChunkData* slur : starts) {
        if (!WriteSlurStart(slur)) return false;
    }
    for (const CSlurChunkData* slur : ends) {
        if (!WriteSlurEnd(slur)) return false;
    }
    return true;
}

bool CEMF_FIN::WriteSlurStart(const CSlurChunkData* slur) {
    niff::finscore& root = *m_root;
    // 2: the slur bends below its ends, 1: above.
    const int direction = slur->IsBelow() ? 2 : 1;
    const int16_t id = NewId();
    m_ids[slur] = id;
    niff::chk_Slur* made = root.AddSlur();
    // The start carries the node count, the direction and its outgoing curve point, half a staff
    // height to the right and a quarter up or down. WriteSlurEnd mirrors that point to the left,
    // so the two sides have to be changed together.
    return Place(made, 0, 0) != nullptr && root.AddTagID(made, id) != nullptr &&
           root.AddTagNumNodes(made, 2) != nullptr && root.AddTagTieDir(made, direction) != nullptr &&
           root.AddTagBezierOut(made, m_height / 2, direction == 2 ? m_height / 4 : -m_height / 4) != nullptr &&
           Hidden(made, slur->IsHidden()) != nullptr;
}

bool CEMF_FIN::WriteSlurEnd(const CSlurChunkData* slur) {
    niff::finscore& root = *m_root;
    const auto found = m_ids.find(slur);
    // A slur whose start was never written writes no end.
    if (found == m_ids.end()) return true;
    niff::chk_Slur* made = root.AddSlur();
    if (Place(made, 0, 0) == nullptr || root.AddTagID(made, found->second) == nullptr ||
        root.AddTagBezierIn(made, -m_height / 2, slur->IsBelow() ? m_height / 4 : -m_height / 4) == nullptr) {
        return false;
    }
    m_ids.erase(found);
    return true;
}

// Writes a head with everything that belongs to it: accidental, dots, glissandi, arpeggio and
// ties. The value, dots and direction come from the last stem written; a head that comes before
// any stem on this staff writes nothing.
bool CEMF_FIN::WriteNotehead(int index) {
    niff::finscore& root = *m_root;
    const auto* note = static_cast<const CNoteChunk*>(m_walker.GetRecordChunk(index));
    if (m_lastStem == nullptr) return true;
    const int32_t code = m_lastStem->GetDurationCode();
    const int shape = code == 1 ? 1 : code == 2 ? 2 : code == 3 ? 3 : 4;
    // A head of the staff above or below is written on its stem's staff, at the place its pitch
    // has under that staff's clef.
    int32_t line = StaffPosition::LineValue(note->GetPitch());
    if (StaffPosition::Selector(note->GetPitch()) != StaffPosition::kOwnStaff) {
        const CVerticalEventChunk* event = m_lastStem->GetVerticalEvent();
        const CClefChunk* own = event != nullptr ? event->GetClefForStaff(StaffPosition::kOwnStaff) : nullptr;
        if (own != nullptr && CClefChunk::HasPitchMapping(own->GetKind()) && note->GetDiatonicStep() >= 0) {
            // The distance from middle C is added to the place middle C has under the stem's own
            // clef. A diatonic number of 37 thus lands two steps above that place. Without a
            // usable clef the line read from the pitch is kept.
            line = note->GetDiatonicStep() - kMiddleCPitch + CClefChunk::MiddleCPosition(own->GetKind());
        }
    }
    // The step is counted from the bottom line and held within the range of a signed byte.
    const int step = std::clamp(line - CLayoutStaffEntry::kFiveLineBottom, -128, 127);
    CFinRational duration = m_clock->duration;
    // The same product that WriteStem adds to the offset, so each grace note ends where the next
    // one begins.
    if (m_graceCount > 0) duration = Reduced(NoteValue(code).Times(m_graceScale));
    niff::chk_Notehead* made = root.AddNotehead();
    if (made == nullptr) return false;
    made->Set(shape, step, duration.num, duration.den);
    // A head lies left of an upward stem and right of a downward one (a stemless note counts as
    // downward); on the other side it is marked 2.
    const bool down = m_lastStem->GetStemDirection();
    const bool left = note->GetSide() == CNoteChunk::kLeftOfStem;
    if (root.AddTagLogPlace(made, left == down ? 2 : 1, 0, 0) == nullptr) return false;
    if (const uint8_t a = note->GetAccidental(); a != 0) {
        niff::chk_Accidental* sign = root.AddAccidental();
        if (sign == nullptr) return false;
        sign->SetShape(AccidentalShape(a));
        // The parentheses are a chunk of their own and must come right after the accidental they
        // enclose.
        if (a & kParenthesised) {
            niff::chk_Parenthesis* around = root.AddParenthesis();
            if (around == nullptr) return false;
            around->SetCode(kParenthesisAroundAccidental);
        }
    }
    // The kind of the chunk last written for this head, which a glissando or arpeggio is anchored to.
    uint32_t before = 0;
    if (const uint8_t a = note->GetAccidental(); a != 0) before = (a & kParenthesised) ? niff::FourCC("pren") : niff::FourCC("acdl");
    // The dots are stored with the stem, and every head on it gets the full number. From the first
    // dot on, later symbols are anchored to the dot and not to the accidental.
    for (int32_t k = 0; k < m_lastStem->GetDots(); ++k) {
        if (root.AddAugmnDot() == nullptr) return false;
        before = niff::FourCC("augd");
    }
    // With no accidental or dot before it, the symbol gets no anchor tag. A null chunk fails here,
    // so callers need no test of their own.
    const auto anchored = [&](niff::chunk* made) {
        return made != nullptr && (before == 0 || root.AddTagAnchorOvr(made, before) != nullptr);
    };
    // The glissando that ends here is handled before the one that starts here. An end takes its ID
    // from m_ids and frees the entry; if the start left none, it is tagged with -1.
    if (const CGlissChunkData* arriving = note->GetGlissando(true); arriving != nullptr && arriving->GetEndNote() == note) {
        const auto found = m_ids.find(arriving);
        niff::chk_Glissando* made = root.AddGlissando();
        if (!anchored(made) || root.AddTagID(made, found != m_ids.end() ? found->second : -1) == nullptr) return false;
        if (found != m_ids.end()) m_ids.erase(found);
        before = niff::FourCC("glis");
    }
    if (const CGlissChunkData* leaving = note->GetGlissando(false); leaving != nullptr && leaving->GetStartNote() == note) {
        const int16_t id = NewId();
        m_ids[leaving] = id;
        niff::chk_Glissando* made = root.AddGlissando();
        if (!anchored(made) || root.AddTagID(made, id) == nullptr) return false;
        before = niff::FourCC("glis");
    }
    // An arpeggio is written at the first and the last note it spreads.
    const CVerticalEventChunk* own = m_lastStem->GetVerticalEvent();
    if (CArpeggioChunk* arpeggio = own != nullptr ? own->GetArpeggio() : nullptr;
        arpeggio != nullptr && (arpeggio->GetHighestNote() == note || arpeggio->GetLowestNote() == note)) {
        // The key is the top of the chain, so linked arpeggios share one ID. Whichever of their
        // outer notes is written first creates it, and the others find it.
        const CArpeggioChunk* chain = arpeggio->GetTopOfChain();
        auto found = m_ids.find(chain);
        if (found == m_ids.end()) found = m_ids.emplace(chain, NewId()).first;
        niff::chk_Arpeggio* made = root.AddArpeggio();
        const uint32_t after = before == niff::FourCC("glis") ? before : 0;
        if (made == nullptr || (after != 0 && root.AddTagAnchorOvr(made, after) == nullptr) ||
            root.AddTagID(made, found->second) == nullptr) {
            return false;
        }
    }
    // Ties: the one that ends here, then the one that starts here.
    // Whether a note stands on some staff of the current line.
    const auto onLine = [this](const CNoteChunk* other) {
        // A null note counts as not on the line, so the callers test for null first where a
        // missing note must not be taken for a line break.
        for (int k = 0; other != nullptr && k < m_walker.GetStaffCount(); ++k) {
            if (other->FindHitRect(m_walker.GetStaffEntry(k)) != nullptr) return true;
        }
        return false;
    };
    if (const CTieChunkData* tie = note->GetTie(0); tie != nullptr && tie->GetEndNote() == note) {
        const auto found = m_ids.find(tie);
        // Copied before the entry is erased, as both chunks of a tie that crosses a line need it.
        const int id = found != m_ids.end() ? found->second : -1;
        const bool crossing = tie->GetStartNote() != nullptr && !onLine(tie->GetStartNote());
        // The tie began on another line. An extra chunk to the left of the head, tagged as the
        // start on this line, comes before the actual end and has the same ID.
        if (crossing) {
            niff::chk_Tie* from = root.AddTie();
            if (Place(from, -kTieSecondLineOffset, 0) == nullptr || root.AddTagID(from, id) == nullptr ||
                root.AddTagMStartSys(from) == nullptr) {
                return false;
            }
        }
        niff::chk_Tie* made = root.AddTie();
        if (Place(made, 0, 0) == nullptr || root.AddTagID(made, id) == nullptr) return false;
        if (found != m_ids.end()) m_ids.erase(found);
    }
    if (const CTieChunkData* tie = note->GetTie(1); tie != nullptr && tie->GetStartNote() == note) {
        const int16_t id = NewId();
        m_ids[tie] = id;
        const CNoteChunk* other = tie->GetEndNote();
        // A tie within one line has two nodes. One that crosses a line break has four: its start,
        // the onward chunk at the end of this line, the one at the head of the next line, and its
        // end. A missing end note is treated as being on this line.
        const int nodes = other == nullptr || onLine(other) ? 2 : 4;
        niff::chk_Tie* made = root.AddTie();
        if (Place(made, 0, 0) == nullptr || root.AddTagID(made, id) == nullptr ||
            root.AddTagNumNodes(made, nodes) == nullptr || root.AddTagTieDir(made, tie->IsBelowFlag() ? 2 : 1) == nullptr ||
            Hidden(made, tie->IsHidden()) == nullptr) {
            return false;
        }
        if (nodes == 4) {
            niff::chk_Tie* onward = root.AddTie();
            if (Place(onward, kTieSecondLineOffset, 0) == nullptr || root.AddTagID(onward, id) == nullptr ||
                root.AddTagMEndSys(onward) == nullptr) {
                return false;
            }
        }
    }
    return true;
}

bool CEMF_FIN::WriteRest(int index) {
    niff::finscore& root = *m_root;
    const auto* rest = static_cast<const CRestChunk*>(m_walker.GetRecordChunk(index));
    m_clock->CountDuration(*rest);
    const int32_t code = rest->GetDurationCode();
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    // The height of one staff step, with eight steps to the staff. The lower bound of 1 keeps the
    // division below from dividing by zero on a very small staff.
    const int32_t s = std::max(m_height / 8, 1);
    // A whole rest hangs from its line and is measured at its top, a half rest sits on its line
    // and is measured at its bottom, and the others at the middle. With a height of 800, s is 100,
    // and a whole rest whose top is at 200 gives (800 + 50 - 200) / 100 = 6, the fourth line.
    const int32_t b = code == 2 ? rect.top : code == 3 ? rect.bottom : (rect.top + rect.bottom) / 2;
    const int step = (m_height + s / 2 - b) / s;
    niff::chk_Rest* made = root.AddRest();
    if (made == nullptr) return false;
    made->Set(code & 0xFF, step, m_clock->duration.num, m_clock->duration.den);
    if (Place(made, (rect.left + rect.right) / 2 - m_symbolRef, (rect.top + rect.bottom) / 2 - m_height) == nullptr) {
        return false;
    }
    for (int32_t k = 0; k < rest->GetDots(); ++k) {
        if (root.AddAugmnDot() == nullptr) return false;
    }
    if (rest->GetFermata() != 0) {
        niff::chk_Articln* fermata = root.AddArticln();
        if (fermata == nullptr) return false;
        fermata->SetShape(8);
        if (root.AddTagLogPlace(fermata, 0, Placement(rest->GetFermata()), 0) == nullptr) return false;
    }
    if (root.AddTagVoiceID(made, rest->GetVoice()) == nullptr || Hidden(made, rest->IsHidden()) == nullptr) return false;
    // Tells the slur handling that the last stem is no longer the latest rhythmic symbol.
    // m_lastStem itself stays as it is.
    m_lastRhythmic = rest;
    return true;
}

bool CEMF_FIN::WriteBreath(int index) {
    niff::finscore& root = *m_root;
    const CChunk* breath = m_walker.GetRecordChunk(index);
    const CFinLayoutWalker::TRect rect = m_walker.GetRecordRect(index, kUnits);
    const int32_t s = std::max(m_height / 8, 1);
    const int32_t middle = (rect.top + rect.bottom) / 2;
    niff::chk_Rest* made = root.AddRest();
    if (made == nullptr) return false;
    // A breath mark is written as a rest of length 0/1. It is neither counted on the clock nor
    // noted in m_lastRhythmic, so it changes no times and no slur ends.
    made->Set(niff::kBreathShape, (m_height + s / 2 - middle) / s, 0, 1);
    return Place(made, (rect.left + rect.right) / 2 - m_symbolRef, middle - m_height) != nullptr &&
           Hidden(made, breath->IsHidden()) != nullptr;
}

// Writes one chunk for each stem under the beam, with the number of beams it shares to its left
// and right. The first stem creates the ID and gives the member count, the following ones repeat
// the ID, and the last one frees the entry.
bool CEMF_FIN::WriteBeam(int index) {
    niff::finscore& root = *m_root;
    const CFinSymbolRecord& record = *m_walker.GetRecord(index);
    const auto* stem = static_cast<const CStemChunk*>(record.chunk);
    const auto* beam = static_cast<const CBeamChunkData*>(record.spanner);
    int32_t left = 0, right = 0;
    stem->GetSharedBeamCounts(left, right, false);
    niff::chk_Beam* made = root.AddBeam();
    if (made == nullptr) return false;
    made->Set(std::max(left, 0), std::max(right, 0));
    const int members = beam->GetMemberCount();
    // A beam with a single member joins nothing and needs no ID.
    if (members <= 1) return true;
    if (beam->GetFirstStem() == stem) {
        const int16_t id = NewId();
        m_ids[beam] = id;
        return root.AddTagID(made, id) != nullptr && root.AddTagNumNodes(made, members) != nullptr;
    }
    const auto found = m_ids.find(beam);
    if (found != m_ids.end()) {
        if (root.AddTagID(made, found->second) == nullptr) return false;
        if (beam->GetLastStem() == stem) m_ids.erase(found);
    }
    return true;
}

bool CEMF_FIN::WriteTuplet(int index) {
    niff::finscore& root = *m_root;
    const CFinSymbolRecord& record = *m_walker.GetRecord(index);
    const auto* tuplet = static_cast<const CTupletChunkData*>(record.spanner);
    // Read as n notes in the time of m; the lower bound of 1 avoids a zero in the ratio. For a
    // triplet of eighths, the time kept in previous goes from 1/8 to 1/8 × 2/3 = 1/12, while the
    // duration written in the heads stays 1/8. That works only if the member has been counted and
    // the next one has not.
    const int32_t n = std::max(tuplet->GetActualCount(), 1);
    const int32_t m = std::max(tuplet->GetNormalCount(), 1);
    if (record.kind == CFinSymbolRecord::kTupletStart) {
        if (tuplet->GetMembers().empty()) return true;
        const int16_t id = NewId();
        m_ids[tuplet] = id;
        niff::chk_Tuplet* made = root.AddTuplet();
        if (root.AddTagTupletDes(made, n, 1, m, 1) == nullptr ||
            root.AddTagLogPlace(made, 0, tuplet->GetBracketHeight(0) > kBracketAbove ? 1 : 2, 0) == nullptr ||
            Hidden(made, tuplet->IsHidden()) == nullptr || root.AddTagID(made, id) == nullptr ||
            root.AddTagNumNodes(made, int(tuplet->GetMembers().size()) + 1) == nullptr) {
            return false;
        }
    } else {
        const auto found = m_ids.find(tuplet);
        niff::chk_Tuplet* made = root.AddTuplet();
        if (root.AddTagID(made, found != m_ids.end() ? found->second : -1) == nullptr) return false;
        // The entry is kept until the record of the last member, since the members before it need
        // the same ID.
        if (found != m_ids.end() && !tuplet->GetMembers().empty() && tuplet->GetMembers().back() == record.chunk) {
            m_ids.erase(found);
        }
    }
    // The tuplet shortens the time the member takes in its slice.
    m_clock->previous = Reduced(m_clock->previous.Times({m, n}));
    return true;
}

// Writes the syllables of one event, verse by verse. A hyphenated word is written whole at its
// first syllable, and m_lyricJoinedLeft holds how many later syllables of that verse are already
// in it; those get a chunk that refers back by ID, without text.
bool CEMF_FIN::WriteLyrics(const CVerticalEventChunk& event) {
    niff::finscore& root = *m_root;
    const int verses = std::min<int>(event.GetVerseCount(), kVerses);
    if (verses == 0) {
        // An event without lyrics ends any word still running in all verses, just as an empty
        // syllable does in its own verse.
        m_lyricJoinedLeft.fill(0);
        return true;
    }
    for (int i = 0; i < verses; ++i) {
        const CLyricSyllable syllable = event.GetLyric(i);
        const std::string& text = syllable.GetText();
        if (text.empty()) {
            m_lyricJoinedLeft[size_t(i)] = 0;
            continue;
        }
        // Verses are numbered from 0 when m_ffin is set and from 1 otherwise.
        const int verse = m_ffin ? i : i + 1;
        const auto lyric = [&](int32_t offset) -> niff::fixedchunk* {
            if (m_long) {
                niff::chk_lLyric* made = root.AddlLyric();
                if (made != nullptr) made->Set(offset, verse);
                return made;
            }
            niff::chk_Lyric* made = root.AddLyric();
            if (made != nullptr) made->Set(offset, verse);
            return made;
        };
        // Only a syllable the word's first one took in is written without its text: a word the
        // line ends in the middle of starts again with its text on the next line.
        if (m_lyricJoinedLeft[size_t(i)] > 0) {
            // This syllable's text already stands in the first chunk of its word, so it uses up
            // one of the joined count and writes the offset -1 in place of a string.
            --m_lyricJoinedLeft[size_t(i)];
            niff::fixedchunk* made = lyric(-1);
            if (made == nullptr || root.AddTagAnchorOvr(made, niff::kTimeSlice) == nullptr ||
                root.AddTagID(made, m_lyricWords[size_t(i)]) == nullptr) {
                return false;
            }
        } else {
            // A word of several syllables is written whole at its first one; with lyric IDs each
            // syllable is written alone.
            std::string word = text;
            int joined = 1;
            if (syllable.GetSeparator() == '-' && !m_options.lyricIds) {
                bool more = true;
                // Collects the rest of the word from the following records of this line. For the
                // syllables "glo", "ri" and "a" the word becomes "glo\-ri\-a" with joined at 3, so
                // two later events find a count left. If the event is not found and the index is
                // negative, the loop does not run.
                for (int r = m_walker.FindRecord(&event) + 1; more && r > 0 && r < m_walker.GetRecordCount(); ++r) {
                    const auto* next = dynamic_cast<const CVerticalEventChunk*>(m_walker.GetRecordChunk(r));
                    // Grace events are passed over because WriteEvent writes no lyrics for them;
                    // counting one would put the later syllables out of step.
                    if (next == nullptr || next->IsGrace()) continue;
                    const CLyricSyllable following = next->GetLyric(i);
                    if (following.GetText().empty()) break;
                    word += "\\-" + following.GetText();
                    ++joined;
                    more = following.GetSeparator() == '-';
                }
            }
            // The word's ID and node count let a reader hand its syllables back to their events,
            // in either form; without them the joined text would land on the first event.
            m_lyricJoinedLeft[size_t(i)] = joined - 1;
            if (joined > 1) m_lyricWords[size_t(i)] = NewId();
            niff::fixedchunk* made = lyric(AddString(word));
            if (made == nullptr || root.AddTagAnchorOvr(made, niff::kTimeSlice) == nullptr) return false;
            if (joined > 1 && (root.AddTagID(made, m_lyricWords[size_t(i)]) == nullptr ||
                               root.AddTagNumNodes(made, joined) == nullptr)) {
                return false;
            }
            if (m_options.lyricIds && root.AddTagID(made, m_lyricWords[size_t(i)]) == nullptr) return false;
            if (root.AddTagFontID(made, 1) == nullptr) return false;
        }
    }
    // Verses this event does not have also lose their running word. A count left over would make a
    // later syllable of that verse lose its text.
    for (int i = verses; i < kVerses; ++i) m_lyricJoinedLeft[size_t(i)] = 0;
    return true;
}
