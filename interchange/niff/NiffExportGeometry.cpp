// Fractions of the NIFF export and the walk over the laid-out score.
#include "interchange/niff/NiffExportGeometry.h"

#include <algorithm>
#include <utility>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/TextChunk.h"

// ----- fractions -----

CFinRational CFinRational::Times(const CFinRational& other) const { return {num * other.num, den * other.den}; }

// Neither term is reduced: 1/2 times 2/4 leaves 2/8. Long chains of products should call Reduce in
// between, or the terms keep growing.
void CFinRational::MultiplyBy(const CFinRational& other) { *this = Times(other); }

// Only the numerator is multiplied, so the denominator of `r` survives: three times 2/8 is 6/8,
// not 3/4.
CFinRational CFinRational::FromCount(int32_t count, const CFinRational& r) { return {count * r.num, r.den}; }

// A zero argument returns the other one, so the result is zero only when both are. The loop below
// therefore starts with two nonzero values and keeps them so.
uint32_t CFinRational::Gcd(uint32_t first, uint32_t second) {
    if (first == 0) return second;
    if (second == 0) return first;
    // Subtraction, with the remainder taking the long runs of it at once.
    while (first != second) {
        if (first > second) {
            // An exact division stores the divisor instead of a zero remainder, which ends the
            // loop with equal values and avoids a later modulo by zero. For 12 and 8: 12 becomes
            // 4, then 8 is a multiple of 4 and becomes 4, and 4 is returned.
            first = first % second == 0 ? second : first % second;
        } else {
            second = second % first == 0 ? first : second % first;
        }
    }
    return first;
}

// Returns whether the terms changed, not whether the fraction is in lowest terms: 6/8 becomes 3/4
// and gives true, a second call gives false.
bool CFinRational::Reduce() {
    // Zero has a single reduced form, 0/1, whatever the denominator was; 0/8 becomes 0/1 and
    // counts as a change.
    if (num == 0) {
        const bool changed = den != 1;
        den = 1;
        return changed;
    }
    const uint32_t divisor = Gcd(uint32_t(num), uint32_t(den));
    if (divisor <= 1) return false;
    num = int32_t(uint32_t(num) / divisor);
    den = int32_t(uint32_t(den) / divisor);
    return true;
}

// Inverting zero leaves a zero denominator, which Common and Add read as 1.
void CFinRational::Invert() { std::swap(num, den); }

namespace {

// Marks of a measure the export writes where they stand.
bool IsWrittenMark(const CChunk& chunk) {
    // Jumps are not in this list because AddBarlineRecords takes them from the barline they hang
    // on.
    return dynamic_cast<const CDynaSymbolChunk*>(&chunk) != nullptr || dynamic_cast<const CBreathChunk*>(&chunk) != nullptr ||
           dynamic_cast<const CTempoMarkChunk*>(&chunk) != nullptr ||
           dynamic_cast<const CTempoSymbolChunk*>(&chunk) != nullptr ||
           dynamic_cast<const CPedalChunk*>(&chunk) != nullptr ||
           dynamic_cast<const CRehearsalChunk*>(&chunk) != nullptr ||
           dynamic_cast<const CGuitarChordChunk*>(&chunk) != nullptr ||
           dynamic_cast<const CTextChunk*>(&chunk) != nullptr;
}

// The record kind of a spanner's anchor; kChunk for spanners the export does not write.
int AnchorKind(const CLongChunkData* data, bool start) {
    using R = CFinSymbolRecord;
    // A null spanner fails each of these casts and falls through to kChunk, which AddColumnRecords
    // takes as "no record".
    if (dynamic_cast<const CSlurChunkData*>(data) != nullptr) return start ? R::kSlurStart : R::kSlurEnd;
    if (dynamic_cast<const CHairpinChunkData*>(data) != nullptr) return start ? R::kHairpinStart : R::kHairpinEnd;
    if (dynamic_cast<const CTrillChunkData*>(data) != nullptr) return start ? R::kTrillStart : R::kTrillEnd;
    if (dynamic_cast<const CAll8ChunkData*>(data) != nullptr) return start ? R::kOctaveStart : R::kOctaveEnd;
    // Crescendo and tempo-change words are written at their start only.
    if (dynamic_cast<const CCrescendoChunkData*>(data) != nullptr) return start ? R::kCrescendoStart : R::kChunk;
    // Giving kChunk for the end anchor is what keeps it out of the records; the caller needs no
    // special case for words.
    if (dynamic_cast<const CAccelerandoChunkData*>(data) != nullptr) return start ? R::kTempoChangeStart : R::kChunk;
    return R::kChunk;
}

// The two numerators over the common denominator, as unsigned values.
std::pair<uint64_t, uint64_t> Common(const CFinRational& a, int32_t n, int32_t d) {
    // A zero denominator counts as 1 to keep the divisions below defined. Because the numerators
    // are read as unsigned, a start value of -1/1 compares as 4294967295, above ordinary times,
    // and not as less than zero.
    const uint64_t ad = uint32_t(a.den == 0 ? 1 : a.den);
    const uint64_t bd = uint32_t(d == 0 ? 1 : d);
    // The least common multiple is formed in 64 bits, as the product of two 32-bit denominators
    // may not fit in 32. For 1/4 and 1/6 it is 24 / 2 = 12, and the pair returned is 3 and 2.
    const uint64_t l = ad * bd / CFinRational::Gcd(uint32_t(ad), uint32_t(bd));
    return {uint64_t(uint32_t(a.num)) * (l / ad), uint64_t(uint32_t(n)) * (l / bd)};
}

}  // namespace

// Compares values, not terms, so neither side has to be reduced first: 2/4 equals 1/2, both being
// 2 over the common denominator 4.
bool CFinRational::Equals(int32_t n, int32_t d) const {
    const auto [a, b] = Common(*this, n, d);
    return a == b;
}

bool CFinRational::IsLessThan(int32_t n, int32_t d) const {
    const auto [a, b] = Common(*this, n, d);
    return a < b;
}

bool CFinRational::IsGreaterThan(int32_t n, int32_t d) const {
    const auto [a, b] = Common(*this, n, d);
    return a > b;
}

// Unlike the comparisons, the sum is signed, so a negative `n` subtracts. The result stands over
// the least common multiple and is not reduced: 1/4 plus 1/6 is 5/12, but 1/4 plus 1/4 is 2/4.
void CFinRational::Add(int32_t n, int32_t d) {
    const int64_t ad = den == 0 ? 1 : den;
    const int64_t bd = d == 0 ? 1 : d;
    const int64_t l = ad * bd / CFinRational::Gcd(uint32_t(ad), uint32_t(bd));
    // The sum is formed in 64 bits and narrowed only when stored, so the final terms still have to
    // fit in 32 bits.
    num = int32_t(int64_t(num) * (l / ad) + int64_t(n) * (l / bd));
    den = int32_t(l);
}

// ----- the walker -----

CFinLayoutWalker::CFinLayoutWalker() = default;
CFinLayoutWalker::~CFinLayoutWalker() = default;

// Leaves nothing selected. Part, page, line and staff must then be selected in that order, since
// each selection looks only inside the one above it and clears the ones below it.
void CFinLayoutWalker::Init(CScore* score) {
    m_score = score;
    m_part = nullptr;
    m_page = nullptr;
    m_line = nullptr;
    m_entry = nullptr;
    m_partIndex = m_pageIndex = m_lineIndex = m_staffIndex = -1;
    m_relaidLine = nullptr;
    m_records.clear();
    m_current = -1;
}

bool CFinLayoutWalker::SelectPart(int index) {
    m_part = nullptr;
    m_partIndex = -1;
    // An index of -1 clears page, line, staff and records in a cascade. It runs before the range
    // test, so a failed selection never leaves a page of the previous part behind.
    SelectPage(-1);
    if (m_score == nullptr || index < 0 || index >= m_score->GetPartCount()) return false;
    m_part = m_score->GetPart(index);
    m_partIndex = index;
    return m_part != nullptr;
}

// A part without laid-out pages counts as having none, so loops over its pages do not run and
// SelectPage refuses every index.
int CFinLayoutWalker::GetPageCount() const {
    const CPartPages* pages = m_part != nullptr ? CPartPages::Of(m_part) : nullptr;
    return pages != nullptr ? pages->GetPageCount() : 0;
}

bool CFinLayoutWalker::SelectPage(int index) {
    m_page = nullptr;
    m_pageIndex = -1;
    SelectLine(-1);
    if (index < 0 || index >= GetPageCount()) return false;
    // No null test is needed here: an index below GetPageCount() means that both the part and its
    // pages were found there.
    m_page = CPartPages::Of(m_part)->GetPage(index);
    m_pageIndex = index;
    return m_page != nullptr;
}

int CFinLayoutWalker::GetLineCount() const { return m_page != nullptr ? m_page->GetLineCount() : 0; }

bool CFinLayoutWalker::SelectLine(int index) {
    m_line = nullptr;
    m_lineIndex = -1;
    SelectStaff(-1);
    if (index < 0 || index >= GetLineCount()) return false;
    m_line = m_page->GetLine(index);
    m_lineIndex = index;
    // Selecting a line, even the same one again, forgets that it was laid out, so the next
    // CollectLineRecords lays it out afresh. The line's other staves then share that layout.
    m_relaidLine = nullptr;
    return m_line != nullptr;
}

int CFinLayoutWalker::GetStaffCount() const { return m_line != nullptr ? m_line->GetStaffCount() : 0; }

// Any index is accepted, with null for those out of range; GetStaffGap relies on this when it asks
// for the staff after the last, and GetLineRect when the line is empty.
CLayoutStaffEntry* CFinLayoutWalker::GetStaffEntry(int index) const {
    if (index < 0 || index >= GetStaffCount()) return nullptr;
    return m_line->GetStaffEntry(index);
}

// The records belong to the staff they were collected for, so they are dropped here, and
// CollectLineRecords has to be called again after each selection.
bool CFinLayoutWalker::SelectStaff(int index) {
    m_entry = GetStaffEntry(index);
    m_staffIndex = m_entry != nullptr ? index : -1;
    m_records.clear();
    m_current = -1;
    return m_entry != nullptr;
}

// Gives the staff's index from the staff itself, not its place on the line; the two differ when a
// line does not show every staff. The result is -1 when there is no entry or no staff.
int CFinLayoutWalker::GetPartStaffIndex(int index) const {
    const CLayoutStaffEntry* entry = GetStaffEntry(index);
    if (entry == nullptr || entry->GetStaff() == nullptr) return -1;
    return entry->GetStaff()->GetIndex();
}

int32_t CFinLayoutWalker::GetPageWidth(int32_t units) const {
    return m_page != nullptr ? Scale(m_page->GetFormat().width, units) : 0;
}

int32_t CFinLayoutWalker::GetPageHeight(int32_t units) const {
    return m_page != nullptr ? Scale(m_page->GetFormat().height, units) : 0;
}

// The horizontal edges come from the page margins and the line's indents, the vertical ones from
// the staff. With a page width of 1000, margins of 100 and a left indent of 50, the staff runs
// from 150 to 900 before scaling. A missing staff gives a default rectangle.
CFinLayoutWalker::TRect CFinLayoutWalker::GetStaffRect(int32_t units, int index) const {
    TRect rect;
    const CLayoutStaffEntry* entry = GetStaffEntry(index);
    if (entry == nullptr) return rect;
    const CPageFormat& format = m_page->GetFormat();
    // The sums are made in 64-bit layout units and each edge is scaled once, so rounding does not
    // add up over margins and indents.
    const int64_t left = int64_t(format.leftMargin) + m_line->GetLeftIndent();
    const int64_t right = int64_t(format.width) - format.rightMargin - m_line->GetRightIndent();
    const int64_t top = m_line->GetStaffTop(entry);
    rect.left = Scale(left, units);
    // Margins and indents wider than the page would put the right edge before the left; the staff
    // then gets zero width instead.
    rect.right = Scale(std::max(right, left), units);
    rect.top = Scale(top, units);
    rect.bottom = Scale(top + entry->GetHeight(), units);
    return rect;
}

// The gap is this staff's space below plus the space above the staff that follows, for example 30
// + 20 = 50 before scaling.
int32_t CFinLayoutWalker::GetStaffGap(int32_t units, int index) const {
    const CLayoutStaffEntry* entry = GetStaffEntry(index);
    if (entry == nullptr) return 0;
    int64_t gap = entry->GetSpaceBelow();
    if (const CLayoutStaffEntry* next = GetStaffEntry(index + 1)) {
        // After the line's last staff, the next one is the first staff of the following line on
        // the same page. On the page's last line only the space below remains.
        gap += next->GetSpaceAbove();
    } else if (m_lineIndex + 1 < GetLineCount()) {
        if (const CLayoutStaffEntry* first = m_page->GetLine(m_lineIndex + 1)->GetFirstStaffEntry()) {
            gap += first->GetSpaceAbove();
        }
    }
    return Scale(gap, units);
}

// Joins the first and last staff only and keeps the first one's top, which relies on the entries
// standing from top to bottom. With a single staff both are the same rectangle.
CFinLayoutWalker::TRect CFinLayoutWalker::GetLineRect(int32_t units) const {
    TRect first = GetStaffRect(units, 0);
    const TRect last = GetStaffRect(units, GetStaffCount() - 1);
    first.left = std::min(first.left, last.left);
    first.right = std::max(first.right, last.right);
    first.bottom = std::max(first.bottom, last.bottom);
    return first;
}

// Turns a pitch into a distance below the top staff line. The bits from 8 up hold the staff step,
// each step being half a staff space, and the low byte is a fraction that raises the point, 255
// being a full step. With a space of 100, one step below the top line gives 50, and the same step
// with a low byte of 255 gives 50 - 50 = 0.
int32_t CFinLayoutWalker::PitchY(int32_t finePitch, int32_t staffSpace) {
    const int32_t step = (finePitch >> 8) & 0xFFFF;
    const int64_t half = staffSpace / 2;
    return int32_t((int64_t(CLayoutStaffEntry::kFiveLineTop) - step) * half - half * (finePitch & 0xFF) / 255);
}

// Needs a selected staff; without one the list stays empty. The records run as the opening
// barline, then for each measure its signatures and contents followed by its closing barline. This
// is the order of the walk, not a sort by position.
void CFinLayoutWalker::CollectLineRecords() {
    m_records.clear();
    m_records.reserve(1000);
    m_current = -1;
    if (m_entry == nullptr || m_line == nullptr) return;
    // The line lays itself out once, at its first staff walked; hidden symbols get rectangles
    // too: they are written as invisible.
    if (m_relaidLine != m_line) {
        m_line->Relayout(false);
        m_relaidLine = m_line;
    }
    // AddChunkRecord looks up the rectangles built here for this entry, so this call must come
    // before the walk and the restoring one after it.
    m_entry->BuildChunkRecords(m_line->GetColumns(), false, true);
    const std::vector<CMeasure*>& measures = m_entry->GetMeasures();
    // Only the first measure is asked for its left barline; at every later boundary the closing
    // barline of the measure before already stands there.
    if (!measures.empty() && measures.front() != nullptr) {
        AddBarlineRecords(measures.front()->GetBarline(true), 0);
    }
    // `x` is the left edge of the current column, summed from the measure widths. Two measures of
    // 400 and 300 put the barlines at 0, 400 and 700. A null measure adds neither records nor
    // width.
    int64_t x = 0;
    for (size_t i = 0; i < measures.size(); ++i) {
        const CMeasure* measure = measures[i];
        if (measure == nullptr) continue;
        AddColumnRecords(measure, int32_t(x), i == 0);
        x += measure->GetSystemWidth();
        AddBarlineRecords(measure->GetBarline(false), int32_t(x));
    }
    // The entry's records go back to what drawing builds.
    m_entry->BuildChunkRecords(m_line->GetColumns(), false, false);
}

// The record has no width, and a missing barline adds nothing, not even jumps.
void CFinLayoutWalker::AddBarlineRecords(const CBarlineChunk* barline, int32_t position) {
    if (barline == nullptr) return;
    CFinSymbolRecord record;
    record.chunk = barline;
    record.kind = CFinSymbolRecord::kBarline;
    record.position = record.left = record.right = position;
    m_records.push_back(record);
    // The barline's jumps follow it, at their rectangles or at the barline.
    for (int i = 0; i < barline->GetJumpCount(); ++i) AddPlacedRecord(barline->GetJump(i), position);
}

// Signatures come first, as clef, key and time, and then the measure's chunks in their stored
// order. `first` marks the column at the line's start, where the clef and key in force are
// recorded again.
void CFinLayoutWalker::AddColumnRecords(const CMeasure* measure, int32_t x, bool first) {
    const int32_t space = m_entry->GetStaffSpace();
    // Signatures without a rectangle of their own stand at the column's start.
    const auto signature = [&](const CChunk* chunk) {
        if (AddChunkRecord(chunk)) return;
        CFinSymbolRecord record;
        record.chunk = chunk;
        record.position = record.left = x;
        record.right = x + space;
        record.top = 0;
        // Four spaces is the height of a five-line staff, with y counted down from the top line.
        record.bottom = 4 * space;
        m_records.push_back(record);
    };
    // The line's clef, or a clef at this measure's start; a change inside an earlier measure, in
    // force here, was written there.
    const CClefChunk* clef = measure->GetStartClef();
    const bool startsHere = clef != nullptr && !clef->GetStartUsers().empty() && clef->GetStartUsers().front() == measure &&
                            (clef->GetMeasure() == nullptr || clef->GetMeasure() == measure);
    if (clef != nullptr && (first || startsHere)) signature(clef);
    const CKeySignatureChunk* key = measure->GetKeySignature();
    if (key != nullptr && (first || key->GetFirstUser() == measure)) signature(key);
    const CSystem* column = measure->GetSystem();
    const CTimeSignatureChunk* time = column != nullptr ? column->GetTimeSignature() : nullptr;
    // Unlike the clef and key, a time signature is not repeated at the line's start; it is
    // recorded only in the column where it first applies.
    if (time != nullptr && time->GetFirstUser() == column) signature(time);
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) {
            AddVerticalEventRecords(event);
        } else if (const auto* change = dynamic_cast<const CClefChunk*>(chunk)) {
            // The start clef was dealt with above, so it is skipped here to avoid a second record.
            // A change without a rectangle gets no record at all.
            if (change != clef) AddChunkRecord(change);
        } else if (IsWrittenMark(*chunk)) {
            AddPlacedRecord(chunk, x + chunk->GetPosition());
        } else if (const auto* anchor = dynamic_cast<const CLongChunkEnd*>(chunk)) {
            const CLongChunkData* data = anchor->GetData();
            const int kind = AnchorKind(data, anchor->IsStartAnchor());
            if (kind == CFinSymbolRecord::kSlurStart || kind == CFinSymbolRecord::kSlurEnd) {
                // A slur's anchor stands where it is in the measure: the slur's rectangle is not the anchor's.
                CFinSymbolRecord record;
                record.chunk = anchor;
                record.kind = kind;
                record.spanner = data;
                record.position = record.left = record.right = x + anchor->GetPosition();
                m_records.push_back(record);
            } else if (kind != CFinSymbolRecord::kChunk) {
                // The anchor's place on the line is where it stands in its measure, whatever the
                // rectangle its drawing takes.
                AddPlacedRecord(anchor, x + anchor->GetX(), kind, data);
                // AddPlacedRecord always appends exactly one record, so back() is this anchor's.
                // Only the position is replaced; the left and right edges stay as the rectangle
                // gave them.
                m_records.back().position = x + anchor->GetX();
            }
        }
    }
}

// Appends one record in every case: at the chunk's rectangle if it has one, else as a point at
// `x`. Callers rely on that.
void CFinLayoutWalker::AddPlacedRecord(const CChunk* chunk, int32_t x, int kind, const CLongChunkData* spanner) {
    if (AddChunkRecord(chunk, kind, spanner)) return;
    CFinSymbolRecord record;
    record.chunk = chunk;
    record.kind = kind;
    record.spanner = spanner;
    record.position = record.left = record.right = x;
    m_records.push_back(record);
}

// The event's own record comes first, followed by those of its four voice slots, so a reader of
// the list meets the time before the notes and rests that share it.
void CFinLayoutWalker::AddVerticalEventRecords(const CVerticalEventChunk* event) {
    if (!AddChunkRecord(event)) {
        // An event without a rectangle still stands for its time.
        CFinSymbolRecord record;
        record.chunk = event;
        // The event's GetX() is used as a place on the line as it stands, so no column offset is
        // added, unlike for marks and spanner anchors.
        record.position = record.left = record.right = event->GetX();
        m_records.push_back(record);
    }
    for (int v = 0; v < 4; ++v) {
        const CDurationChunk* voice = event->GetVoiceSlot(v);
        if (voice == nullptr) continue;
        if (const auto* stem = dynamic_cast<const CStemChunk*>(voice)) {
            AddStemRecords(stem);
        } else if (dynamic_cast<const CRestChunk*>(voice) != nullptr) {
            if (!AddChunkRecord(voice)) {
                CFinSymbolRecord record;
                record.chunk = voice;
                record.position = record.left = record.right = event->GetX();
                m_records.push_back(record);
            }
            for (const CTupletChunkData* tuplet : voice->GetTuplets()) {
                const bool firstMember = !tuplet->GetMembers().empty() && tuplet->GetMembers().front() == voice;
                AddChunkRecord(voice, firstMember ? CFinSymbolRecord::kTupletStart : CFinSymbolRecord::kTupletEnd,
                               tuplet);
            }
        }
    }
}

// The order is stem, beam, tuplets, notes. Each beamed stem gets its own kBeam record, so a beam
// over four stems appears four times.
void CFinLayoutWalker::AddStemRecords(const CStemChunk* stem) {
    if (!AddChunkRecord(stem)) {
        CFinSymbolRecord record;
        record.chunk = stem;
        if (const CVerticalEventChunk* event = stem->GetVerticalEvent()) record.position = record.left = record.right = event->GetX();
        m_records.push_back(record);
    }
    // This is a copy, not a reference, because the push_back calls below may move the vector's
    // storage.
    const CFinSymbolRecord copy = m_records.back();
    if (stem->GetBeam() != nullptr) {
        // The chunk stays the stem and the beam goes into `spanner`, so the record names both and
        // stands at the stem's place.
        CFinSymbolRecord beam = copy;
        beam.kind = CFinSymbolRecord::kBeam;
        beam.spanner = stem->GetBeam();
        m_records.push_back(beam);
    }
    for (const CTupletChunkData* tuplet : stem->GetTuplets()) {
        CFinSymbolRecord record = copy;
        // Only the tuplet's first member is marked as a start; each later one gets kTupletEnd, so
        // a triplet of three stems yields one start and two ends.
        const bool firstMember = !tuplet->GetMembers().empty() && tuplet->GetMembers().front() == stem;
        record.kind = firstMember ? CFinSymbolRecord::kTupletStart : CFinSymbolRecord::kTupletEnd;
        record.spanner = tuplet;
        m_records.push_back(record);
    }
    for (int32_t i = 0; i < stem->GetNoteCount(); ++i) {
        const CChunk* note = stem->GetNoteAt(i);
        if (!AddChunkRecord(note)) {
            // A note without a rectangle borrows the stem's place, which keeps it in the list next
            // to its stem.
            CFinSymbolRecord record = copy;
            record.chunk = note;
            record.kind = CFinSymbolRecord::kChunk;
            m_records.push_back(record);
        }
    }
}

// Returns false and adds nothing when the chunk is null or has no rectangle on this staff; the
// callers then decide on a fallback place.
bool CFinLayoutWalker::AddChunkRecord(const CChunk* chunk, int kind, const CLongChunkData* spanner) {
    const TChunkHitRect* rect = chunk != nullptr ? chunk->FindHitRect(m_entry) : nullptr;
    if (rect == nullptr) return false;
    const int32_t space = m_entry->GetStaffSpace();
    CFinSymbolRecord record;
    record.chunk = chunk;
    record.kind = kind;
    record.spanner = spanner;
    record.position = rect->value;
    record.left = rect->left;
    record.right = rect->right;
    // The rectangle's top and bottom are stored as pitches, which grow upward while y grows
    // downward. Taking the smaller and larger result keeps top above bottom whichever way round
    // they came.
    const int32_t a = PitchY(rect->top, space);
    const int32_t b = PitchY(rect->bottom, space);
    record.top = std::min(a, b);
    record.bottom = std::max(a, b);
    m_records.push_back(record);
    return true;
}

// The search starts behind `after`, so -1 begins at the first record and passing back the last hit
// continues from there. A result of -1 means no match and must end the loop, as passing it back
// would start over. A null `test` accepts any record.
int CFinLayoutWalker::FindNextRecord(bool (*test)(const CFinSymbolRecord&), int after) const {
    for (int i = std::max(after + 1, 0); i < GetRecordCount(); ++i) {
        if (test == nullptr || test(m_records[size_t(i)])) return i;
    }
    return -1;
}

// One chunk may have several records, and the first is returned. For a beamed stem that is the
// stem's own record, because AddStemRecords puts it before the beam and tuplet ones.
int CFinLayoutWalker::FindRecord(const CChunk* chunk) const {
    for (int i = 0; i < GetRecordCount(); ++i) {
        if (m_records[size_t(i)].chunk == chunk) return i;
    }
    return -1;
}

// The pointer leads into the record list and holds only until the list is next filled or cleared,
// which any new selection does.
const CFinSymbolRecord* CFinLayoutWalker::GetRecord(int index) const {
    return index >= 0 && index < GetRecordCount() ? &m_records[size_t(index)] : nullptr;
}

const CChunk* CFinLayoutWalker::GetRecordChunk(int index) const {
    const CFinSymbolRecord* record = GetRecord(index);
    return record != nullptr ? record->chunk : nullptr;
}

// A missing record gives 0, which is also a valid position at the line's start; callers that must
// tell them apart have to check the index.
int32_t CFinLayoutWalker::GetRecordPosition(int index, int32_t units) const {
    const CFinSymbolRecord* record = GetRecord(index);
    return record != nullptr ? Scale(record->position, units) : 0;
}

// Records are kept in layout units and scaled only here, so one collected list can serve different
// units. The vertical values count from the staff's top line, not from the page.
CFinLayoutWalker::TRect CFinLayoutWalker::GetRecordRect(int index, int32_t units) const {
    TRect rect;
    if (const CFinSymbolRecord* record = GetRecord(index)) {
        rect.left = Scale(record->left, units);
        rect.top = Scale(record->top, units);
        rect.right = Scale(record->right, units);
        rect.bottom = Scale(record->bottom, units);
    }
    return rect;
}

// `k` picks one of the record's four points; any other value, or a missing record, gives a default
// point.
TFinPoint CFinLayoutWalker::GetRecordPoint(int index, int k, int32_t units) const {
    TFinPoint point;
    const CFinSymbolRecord* record = GetRecord(index);
    if (record != nullptr && k >= 0 && k < 4) {
        point.x = Scale(record->points[k].x, units);
        point.y = Scale(record->points[k].y, units);
    }
    return point;
}
