// Old score files: the symbol records of one staff row become chunks and spanners.
#include <algorithm>
#include <cstdint>

#include "platform/core/EnfReader.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/stream/LegacyEnfConverter.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/containers/StoredRanges.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

using legacy::Tag;

// This selector bit lies above the values Height() gives near the staff, so it can be joined with
// a plain OR: 0x800800 becomes 0x8800800. Beam, tuplet, slur and spanner heights below carry it.
constexpr int32_t kOwnStaff = 0x08000000;
// Joined by OR to the staff steps of rests, notes and arpeggios, which lie around 0x8000: step
// 0x8004 is stored as 0x88004.
constexpr int32_t kPitchFlag = 0x80000;

// A position one step before or after another; an event placed far outside its measure stays in
// the range the reader allows.
int32_t Beside(int32_t position, int32_t step) {
    // The sum is formed in 64 bits, so a position near the 32-bit limit cannot overflow before the
    // clamp sees it.
    return static_cast<int32_t>(
        std::clamp<int64_t>(int64_t(position) + step, -qvrange::kMaxPosition, qvrange::kMaxPosition));
}

}  // namespace

int32_t CLegacyEnfConverter::CheckedDurationCode(int32_t code) const {
    return qvrange::Checked(m_reader, code, CDurationChunk::kFirstCode, CDurationChunk::kLastCode,
                            [] { return "a rhythmic symbol's duration code"; });
}

int32_t CLegacyEnfConverter::CheckedDots(int32_t dots) const {
    return qvrange::Checked(m_reader, dots, 0, CDurationChunk::kMaxDots, [] { return "a rhythmic symbol's dot count"; });
}

uint8_t CLegacyEnfConverter::CheckedAccidental(int32_t accidental) const {
    // The range test must come before the narrowing cast: 256 would otherwise turn into 0 and be
    // judged as a different accidental.
    if (accidental >= 0 && accidental <= 0xFF && CNoteChunk::IsValidAccidental(static_cast<uint8_t>(accidental)))
        return static_cast<uint8_t>(accidental);
    // The notehead survives a bad value; only its accidental is dropped, and the repair is noted
    // with the value that was read.
    m_reader.NoteRepair("a notehead has the impossible accidental " + std::to_string(accidental) + "; it has none");
    return CNoteChunk::kNoAccidental;
}

// Turns a downward y into a height word that grows upwards, with 512 units to one m_space. y = 0
// gives 0x800800, and y = 4 * m_space gives 0x800000. The product is taken in 64 bits so that a
// large y does not overflow, and m_space must not be zero.
int32_t CLegacyEnfConverter::Height(int32_t y) const {
    return static_cast<int32_t>(0x800800 - static_cast<int64_t>(y) * 512 / m_space);
}

// Links a chunk to the measure under x in both directions: the chunk names the measure and the
// measure lists the chunk. When no measure is found it returns false and leaves the chunk
// untouched, so callers that ignore the result look up the same x first.
bool CLegacyEnfConverter::Place(CMeasureChunk* chunk, int32_t row, int32_t x) {
    int32_t position = 0;
    CMeasure* measure = XToMeasurePosition(row, x, position);
    if (measure == nullptr) return false;
    chunk->SetPosition(position);
    chunk->SetMeasureRefId(measure->GetId());
    measure->AddChunkRefId(chunk->GetId());
    return true;
}

// Sends a record to the converter of its tag. The order of records matters, because many of them
// lean on what came before: a 'vrte' or 'grcn' sets m_event, 'stem' hangs on that event and sets
// m_stem, 'not~' hangs on that stem and sets m_note, and ties hang on that note. Beams, tuplets,
// ties, arpeggios and pedals are joined across records by their number.
void CLegacyEnfConverter::ConvertRecord(int32_t row, const CLegacyRecord& record) {
    switch (record.tag) {
        case Tag("clef"):
            ConvertClef(row, record);
            break;
        case Tag("kysg"):
            ConvertKeySignature(row, record);
            break;
        case Tag("tmsg"):
            ConvertTimeSignature(row, record);
            break;
        case Tag("vrte"):
        case Tag("grcn"):
            ConvertVerticalEvent(row, record);
            break;
        case Tag("stem"):
            ConvertStem(row, record);
            break;
        case Tag("not~"):
            ConvertNote(record);
            break;
        case Tag("tieb"):
            ConvertTieBegin(row, record);
            break;
        case Tag("tie-"):
            ConvertTieEnd(record);
            break;
        case Tag("beam"):
            ConvertBeam(row, record);
            break;
        case Tag("bea~"):
            ConvertBeamMember(record);
            break;
        case Tag("tupl"):
            ConvertTuplet(row, record);
            break;
        case Tag("tup~"):
            ConvertTupletEnd(record);
            break;
        case Tag("arpg"):
            ConvertArpeggio(record);
            break;
        case Tag("dyna"):
        case Tag("cres"):
        case Tag("all8"):
        case Tag("acct"):
        case Tag("ritt"):
        case Tag("tril"):
        case Tag("slur"):
            ConvertLineSpanner(row, record);
            break;
        case Tag("pedd"):
            ConvertPedalLine(row, record);
            break;
        case Tag("ped^"):
            ConvertPedalStep(row, record);
            break;
        case Tag("dyns"):
        case Tag("temp"):
        case Tag("brth"):
        case Tag("fing"):
        case Tag("pedl"):
        case Tag("guch"):
        case Tag("temk"):
        case Tag("text"):
            ConvertPointSymbol(row, record);
            break;
        case Tag("repe"):
            ConvertJump(row, record);
            break;
        default:
            // Barlines were taken by the columns; the rest carries nothing to convert.
            break;
    }
}

void CLegacyEnfConverter::ConvertClef(int32_t row, const CLegacyRecord& record) {
    int32_t d = 0;
    // A negative column means that x lies in no column; otherwise d receives the place of x within
    // the column.
    const int32_t column = FindColumn(record.offset + record.left, d);
    if (column < 0) return;
    CMeasure* measure = m_rowMeasures[row][column];
    CClefChunk* clef = Make<CClefChunk>();
    clef->SetMeasureRefId(measure->GetId());
    measure->AddChunkRefId(clef->GetId());
    // This is a reference to the stored content start of this row and column, so the assignment
    // below changes it for later records too.
    int32_t& leading = Leading(row, column);
    if (record.IsInnerClef()) {
        // An inner clef is placed within the content part only. With a width of 1000, a content
        // start of 200 and d = 600, it stands at 400 of a span of 800.
        const int32_t span = m_widths[column] - leading;
        clef->SetPosition(CheckedPosition(legacy::MeasurePosition(d - leading, span)));
    } else {
        clef->SetPosition(0);
        // d belongs to offset + left, so adding the distance from there to the right edge gives
        // the right edge within the column. With offset 10, left 100, right 160 and d = 20 the
        // content starts at 70 or later.
        leading = std::max(leading, record.right - record.offset - record.left + d);
    }
    clef->SetKind(record.GetClefKind());
    // Bit 2 of the header flags hides the symbol; the other converters test the same bit.
    if ((record.flags & 2) != 0) clef->SetHiddenFlag(true);
}

// Key and time signatures move the measure's content start to their right edge.
void CLegacyEnfConverter::RaiseLeading(int32_t row, const CLegacyRecord& record) {
    int32_t unused = 0;
    const int32_t column = FindColumn(record.left + record.offset, unused);
    if (column < 0) return;
    int32_t d = 0;
    FindColumn(record.right, d);
    int32_t& leading = Leading(row, column);
    // Taking the larger value lets clef, key and time signature come in either order and still
    // leaves the content start at the furthest edge.
    leading = std::max(leading, d);
}

void CLegacyEnfConverter::ConvertKeySignature(int32_t row, const CLegacyRecord& record) {
    int32_t unused = 0;
    const int32_t column = FindColumn(record.left + record.offset, unused);
    if (column < 0) return;
    RaiseLeading(row, record);
    CKeySignatureChunk* key = Make<CKeySignatureChunk>();
    m_rowMeasures[row][column]->SetKeySignatureRefId(key->GetId());
    key->SetKey(static_cast<uint8_t>(record.number), static_cast<uint8_t>(record.GetAccidental()), 1);
    if ((record.flags & 2) != 0) key->SetHiddenFlag(true);
}

void CLegacyEnfConverter::ConvertTimeSignature(int32_t row, const CLegacyRecord& record) {
    int32_t unused = 0;
    const int32_t column = FindColumn(record.left + record.offset, unused);
    if (column < 0) return;
    // This must stay ahead of the test for an existing signature: the content start is kept per
    // row, so each staff has to raise its own even when the signature chunk was made by another
    // staff.
    RaiseLeading(row, record);
    CSystem* system = m_columns[column];
    // The signature belongs to the system column and is shared by its staves; the first record
    // that reaches the column creates it.
    if (system->HasTimeSignatureRef()) return;
    CTimeSignatureChunk* signature = Make<CTimeSignatureChunk>();
    system->SetTimeSignatureRef(signature->GetId());
    // A zero numerator means that the denominator field holds the value for the first argument: 3
    // and 4 give (3, 4, 0), while 0 and 1 give (1, 0, 0).
    if (record.numerator != 0) {
        signature->SetSignature(record.numerator, record.denominator, 0);
    } else {
        signature->SetSignature(record.denominator, 0, 0);
    }
    if ((record.flags & 2) != 0) signature->SetHiddenFlag(true);
}

// Creates the event that the following stem, rest, tuplet and arpeggio records attach to, and
// remembers it in m_event with its measure, column and position.
void CLegacyEnfConverter::ConvertVerticalEvent(int32_t row, const CLegacyRecord& record) {
    const int32_t x = record.offset + record.left;
    int32_t offset = 0;
    const int32_t column = FindColumn(x, offset);
    int32_t position = 0;
    CMeasure* measure = XToMeasurePosition(row, x, position);
    if (measure == nullptr) {
        // No column on the line: what belongs to this event has no place either.
        m_event = TEvent();
        // Without this reset the notes, beams and ties of the unplaced event would attach to the
        // stem and note of an earlier one.
        m_stem = nullptr;
        m_note = nullptr;
        return;
    }
    CVerticalEventChunk* event = Make<CVerticalEventChunk>();
    // The same x was found just above, so Place links the event here and its result needs no test.
    Place(event, row, x);
    m_event = {event, measure, m_columns[column], position};
    // A pool offset of 0 means that the event has no lyrics. Syllables and separators are parallel
    // lists, and the index serves both as the syllable's own number and as its slot in the event.
    if (record.poolOffset != 0) {
        std::vector<std::string> syllables;
        std::vector<char> separators;
        GetPoolLyrics(record.poolOffset, syllables, separators);
        for (size_t i = 0; i < syllables.size(); ++i) {
            event->SetLyric(CLyricSyllable(syllables[i], separators[i], static_cast<int32_t>(i)),
                            static_cast<int32_t>(i));
        }
    }
    // The grace mark has to be set before the event's stem record is read, since ConvertStem
    // shortens the stem by it.
    if (record.tag == Tag("grcn")) event->SetGrace(true);
}

// Makes either a rest or a stem in the voice's slot of the current event. GetVoice takes the
// remainder by 4, so a voice that is not negative lands in slots 0 to 3, and slot 4 is left to the
// arpeggio.
void CLegacyEnfConverter::ConvertStem(int32_t row, const CLegacyRecord& record) {
    if (m_event.event == nullptr) return;
    const int32_t voice = record.GetVoice();
    if (record.IsRestRecord()) {
        // A rest code above 9 is a count of measures in its low seven bits, so 0x88 gives 8. It
        // goes to the column and no rest chunk is made. The test stands before CheckedDurationCode
        // so that the count is not checked as a duration.
        if (record.durationCode > 9) {
            m_event.column->SetMultiRestCount(record.durationCode & 0x7F);
            return;
        }
        CRestChunk* rest = Make<CRestChunk>(CheckedDurationCode(record.durationCode), CheckedDots(record.dotCount));
        m_event.event->SetSlotRefId(voice, rest->GetId());
        rest->SetVoice(voice);
        // The measure reference holds the id of the direct owner, which is not always a measure:
        // rests and stems name their event, notes name their stem, and only the event names the
        // measure.
        rest->SetMeasureRefId(m_event.event->GetId());
        rest->SetFermata(record.GetFermata());
        // Codes above 3 are measured at the middle of the rectangle, the others at its bottom
        // edge.
        const int32_t y = record.durationCode > 3 ? (record.top + record.bottom) / 2 : record.bottom;
        // One staff step is 256 height units, and adding 0x77 rounds to the nearest step with a
        // slight pull downwards: 0x800488 gives 0x8004, while 0x800489 gives 0x8005.
        int32_t step = (Height(y) + 0x77) >> 8;
        // A rest within one step of 0x8004, the height two spaces below y = 0, is snapped to it,
        // which absorbs small differences in the stored rectangle.
        if (step >= 0x8003 && step <= 0x8005) step = 0x8004;
        rest->SetPosition(step | kPitchFlag);
        if ((record.flags & 2) != 0) rest->SetHiddenFlag(true);
        // After a rest there is no current stem, so note and beam member records that follow are
        // skipped instead of joining the stem before it.
        m_stem = nullptr;
        return;
    }
    CStemChunk* stem = Make<CStemChunk>(CheckedDurationCode(record.durationCode), CheckedDots(record.dotCount));
    m_stem = stem;
    // The free end of the stem is the top of the rectangle for a kept direction and the bottom for
    // a turned one. ConvertBeamMember reads it later as the height of the beam at this stem.
    m_stemEndY = record.KeepsStemDirection() ? record.top : record.bottom;
    m_event.event->SetSlotRefId(voice, stem->GetId());
    stem->SetVoice(voice);
    stem->SetMeasureRefId(m_event.event->GetId());
    stem->SetArticulations(record.GetArticulations());
    // Grace stems get three quarters of the length, so 400 becomes 300. The sign is turned
    // afterwards, on the shortened length.
    if (m_event.event->IsGrace()) stem->SetStemLength(stem->GetStemLength() * 3 / 4);
    stem->SetFermata(record.GetFermata());
    // The direction is stored as the sign of the length.
    if (!record.KeepsStemDirection()) stem->SetStemLength(-stem->GetSignedStemLength());
    if ((record.flags & 2) != 0) stem->SetHiddenFlag(true);
}

void CLegacyEnfConverter::ConvertNote(const CLegacyRecord& record) {
    if (m_stem == nullptr) return;
    // The staff step is the pitch word without its low byte: 0x800400 gives step 0x8004, stored as
    // 0x88004.
    CNoteChunk* note = Make<CNoteChunk>(record.GetStaffStep() | kPitchFlag, CheckedAccidental(record.GetAccidental()));
    m_note = note;
    note->SetMeasureRefId(m_stem->GetId());
    m_stem->AddHeadRef(note->GetId());
}

void CLegacyEnfConverter::ConvertTieBegin(int32_t row, const CLegacyRecord& record) {
    if (m_note == nullptr) return;
    CTieChunkData* tie = Make<CTieChunkData>();
    m_staves[row]->GetRefList(CStaff::kRefSpanners).push_back(tie->GetId());
    tie->SetStaffRefId(m_staves[row]->GetId());
    // The matching 'tie-' record finds the tie by this number. A later 'tieb' with the same number
    // takes over the entry, so an end joins the latest beginning.
    m_ties[record.number] = tie;
    // y grows downwards, so an arc whose second point has the larger y hangs below its start: 100
    // and 140 give 1.
    tie->SetOptionalParam(CTieChunkData::kPropertyBelow, record.points[0].y < record.points[1].y ? 1 : 0);
    if ((record.flags & 2) != 0) tie->SetHiddenFlag(true);
    // The flags are opposite on the two sides: the tie's true end is its start note, and for that
    // note the tie is the false, outgoing one. ConvertTieEnd sets the mirrored pair.
    tie->SetNoteRefId(true, m_note->GetId());
    m_note->SetTieRef(false, tie->GetId());
}

void CLegacyEnfConverter::ConvertTieEnd(const CLegacyRecord& record) {
    if (m_note == nullptr) return;
    const auto found = m_ties.find(record.number);
    // An end whose number has no beginning is dropped and leaves the note without a tie.
    if (found == m_ties.end()) return;
    found->second->SetNoteRefId(false, m_note->GetId());
    m_note->SetTieRef(true, found->second->GetId());
}

// A beam takes its members from the 'bea~' records of its number; the beam record itself is the
// first of them. The stored beam offsets are not used.
void CLegacyEnfConverter::ConvertBeam(int32_t row, const CLegacyRecord& record) {
    CBeamChunkData* beam = Make<CBeamChunkData>();
    beam->BeginLoad();
    CStaff* staff = m_staves[row];
    staff->GetRefList(CStaff::kRefSpanners).push_back(beam->GetId());
    beam->SetStaffRefId(staff->GetId());
    // The beam must be registered before the call below, which looks it up by the same number to
    // add the current stem as first member.
    m_beams[record.number] = beam;
    ConvertBeamMember(record);
}

void CLegacyEnfConverter::ConvertBeamMember(const CLegacyRecord& record) {
    const auto found = m_beams.find(record.number);
    if (found == m_beams.end() || m_stem == nullptr) return;
    CBeamChunkData* beam = found->second;
    beam->AddMemberRefId(m_stem->GetId());
    const int32_t height = kOwnStaff | Height(m_stemEndY);
    // The count already includes this stem. The first member sets the start height, and each later
    // one overwrites the end height, so the last member's stem end remains.
    if (beam->GetMemberRefCount() == 1) {
        beam->SetStartHeight(height);
    } else {
        beam->SetEndHeight(height);
    }
    m_stem->AddSpannerRef(beam->GetId());
}

// A tuplet's anchors enclose the current event; its end anchor moves on with each 'tup~' of its
// number.
void CLegacyEnfConverter::ConvertTuplet(int32_t row, const CLegacyRecord& record) {
    if (m_event.event == nullptr) return;
    auto* tuplet = Make<CTupletChunkData>();
    CStaff* staff = m_staves[row];
    staff->GetRefList(CStaff::kRefSpanners).push_back(tuplet->GetId());
    tuplet->SetStaffRefId(staff->GetId());
    const int32_t height = kOwnStaff | Height((record.top + record.bottom) / 2);
    // Both bracket ends get the middle of the rectangle, so the bracket is level.
    tuplet->SetBracketHeight(0, height);
    tuplet->SetBracketHeight(1, height);
    tuplet->SetRatio(record.valueA, record.valueB, record.GetTupletLabel());
    // The voice comes from the current stem; after a rest there is none and the tuplet keeps its
    // initial voice.
    if (m_stem != nullptr) tuplet->SetVoice(m_stem->GetVoice());
    CLongChunkEnd* anchors[2] = {};
    for (int i = 0; i < 2; ++i) {
        // The list takes ownership of the anchor, and the pointer kept here, also in m_tupletEnds,
        // only refers to it.
        auto* anchor = static_cast<CLongChunkEnd*>(
            m_list.Adopt(std::make_unique<CLongChunkEnd>(i == 0 ? Tag("tup[") : Tag("tup]"), NextId())));
        anchor->SetDataRefId(tuplet->GetId());
        anchor->SetMeasureRefId(m_event.measure->GetId());
        // The anchors stand one step either side of the event: for position 0x2000 they are at
        // 0x1FFF and 0x2001.
        anchor->SetPosition(Beside(m_event.position, i == 0 ? -1 : 1));
        m_event.measure->AddChunkRefId(anchor->GetId());
        anchors[i] = anchor;
    }
    // The measure is kept beside the end anchor so that ConvertTupletEnd knows which chunk list to
    // take it from.
    m_tupletEnds[record.number] = {anchors[1], m_event.measure};
    tuplet->SetAnchorRefIds(anchors[0]->GetId(), anchors[1]->GetId());
    if ((record.flags & 2) != 0) tuplet->SetHiddenFlag(true);
}

void CLegacyEnfConverter::ConvertTupletEnd(const CLegacyRecord& record) {
    if (m_event.event == nullptr) return;
    const auto found = m_tupletEnds.find(record.number);
    if (found == m_tupletEnds.end()) return;
    TTupletEnd& end = found->second;
    // The anchor leaves the chunk list of its old measure for the event's measure: a measure takes
    // only the chunks that name it.
    if (end.measure != m_event.measure) {
        std::erase(end.measure->GetRefList(CMeasure::kRefChunks), end.anchor->GetId());
        m_event.measure->AddChunkRefId(end.anchor->GetId());
        end.anchor->SetMeasureRefId(m_event.measure->GetId());
        // The entry has to follow the move, or the next 'tup~' in another measure would look for
        // the anchor in the wrong list.
        end.measure = m_event.measure;
    }
    end.anchor->SetPosition(Beside(m_event.position, 1));
}

void CLegacyEnfConverter::ConvertArpeggio(const CLegacyRecord& record) {
    if (m_event.event == nullptr) return;
    CArpeggioChunk* arpeggio = Make<CArpeggioChunk>(record.valueC != 0 ? 1 : 0);
    arpeggio->SetMeasureRefId(m_event.event->GetId());
    m_event.event->SetSlotRefId(4, arpeggio->GetId());
    // There are two staff steps to one m_space, counted down from 0x8008: a top of 2 * m_space
    // gives 0x8004.
    arpeggio->SetRange((0x8008 - record.top * 2 / m_space) | kPitchFlag,
                       (0x8008 - record.bottom * 2 / m_space) | kPitchFlag);
    const auto found = m_arpeggios.find(record.number);
    if (found != m_arpeggios.end()) {
        // The earlier arpeggio (the staff above) and the new one join.
        found->second->GetRefList(CArpeggioChunk::kPartnerRefList)[1] = arpeggio->GetId();
        arpeggio->GetRefList(CArpeggioChunk::kPartnerRefList)[0] = found->second->GetId();
    }
    arpeggio->SetStyle(static_cast<uint8_t>(record.fourthValue));
    // The entry moves on to the newest arpeggio only after the lookup above, so three staves with
    // the same number form a chain of first to second and second to third.
    m_arpeggios[record.number] = arpeggio;
    if ((record.flags & 2) != 0) arpeggio->SetHiddenFlag(true);
}

// Creates the spanner that fits the tag, sets its height or curve, and lets CreateAnchors tie both
// ends to measures. A slur's start is looked up one m_space to the left of its rectangle.
void CLegacyEnfConverter::ConvertLineSpanner(int32_t row, const CLegacyRecord& record) {
    const bool slur = record.tag == Tag("slur");
    const int32_t startX = slur ? record.left - m_space : record.left;
    const int32_t endX = record.right;
    int32_t startPosition = 0;
    int32_t endPosition = 0;
    CMeasure* startMeasure = XToMeasurePosition(row, startX, startPosition);
    CMeasure* endMeasure = XToMeasurePosition(row, endX, endPosition);
    // Both ends are tested before anything is made, so no spanner is left with only one placed
    // anchor.
    if (startMeasure == nullptr || endMeasure == nullptr) return;
    CLongChunkData* data = nullptr;
    uint32_t startTag = 0;
    uint32_t endTag = 0;
    int32_t baseY = record.bottom;
    bool withVoice = true;
    switch (record.tag) {
        case Tag("dyna"):
            data = Make<CHairpinChunkData>(record.IsKind1() ? 1 : 2);
            startTag = Tag("dyn[");
            endTag = Tag("dyn]");
            baseY = (record.top + record.bottom) / 2;
            break;
        case Tag("cres"):
            data = Make<CCrescendoChunkData>(record.IsKind1() ? 1 : 2);
            startTag = Tag("cre[");
            endTag = Tag("cre]");
            break;
        case Tag("all8"):
            data = Make<CAll8ChunkData>(record.kind == 4096 ? 5 : 6);
            startTag = Tag("al8[");
            endTag = Tag("al8]");
            break;
        case Tag("tril"): {
            auto* trill = Make<CTrillChunkData>();
            trill->SetAccidental(static_cast<uint8_t>(record.GetAccidental()));
            data = trill;
            startTag = Tag("tri[");
            endTag = Tag("tri]");
            break;
        }
        case Tag("acct"):
        case Tag("ritt"):
            // The three cases share one class and differ only in the number passed; they also get
            // no voice.
            data = Make<CAccelerandoChunkData>(record.tag == Tag("ritt") ? 9 : (record.IsKind4() ? 3 : 4));
            startTag = Tag("acc[");
            endTag = Tag("acc]");
            withVoice = false;
            break;
        default:
            data = Make<CSlurChunkData>();
            startTag = Tag("slu[");
            endTag = Tag("slu]");
            break;
    }
    CStaff* staff = m_staves[row];
    staff->GetRefList(CStaff::kRefSpanners).push_back(data->GetId());
    data->SetStaffRefId(staff->GetId());
    if (withVoice) data->SetVoice(record.GetVoice());
    if (slur) {
        // The cast holds because a slur record reaches only the default case above, which makes a
        // CSlurChunkData.
        auto* arc = static_cast<CSlurChunkData*>(data);
        const auto h = [&](int32_t y) { return kOwnStaff | Height(y); };
        const auto& p = record.points;
        // The outer points keep their own x and take absolute heights. The inner points are stored
        // as distances from the nearer end, so the staff bit cancels in the subtraction. The x of
        // point 2 is counted back from the end: 300 and 350 give 50.
        arc->SetPoint(0, arc->GetPoint(0).x, h(p[0].y));
        arc->SetPoint(1, p[1].x - p[0].x, h(p[1].y) - h(p[0].y));
        arc->SetPoint(2, p[3].x - p[2].x, h(p[2].y) - h(p[3].y));
        arc->SetPoint(3, arc->GetPoint(3).x, h(p[3].y));
    } else {
        data->SetBasePosition(kOwnStaff | Height(baseY));
    }
    CreateAnchors(row, data, startX, endX, startTag, endTag);
    if ((record.flags & 2) != 0) data->SetHiddenFlag(true);
}

void CLegacyEnfConverter::AddPedalStep(int32_t row, CLongPedalChunkData* data, int32_t x) {
    auto* step = Make<CLongPedalStepChunk>();
    step->SetDataRefId(data->GetId());
    Place(step, row, x);
    data->AddMemberRefId(step->GetId());
}

void CLegacyEnfConverter::ConvertPedalLine(int32_t row, const CLegacyRecord& record) {
    int32_t position = 0;
    if (XToMeasurePosition(row, record.left, position) == nullptr) return;
    auto* data = Make<CLongPedalChunkData>(record.kind == 16 ? 8 : 7);
    // The step count and the left edge are kept for the 'ped^' records, whose x values are
    // relative to that edge.
    m_pedals[record.number] = {data, record.secondNumber, record.left};
    CStaff* staff = m_staves[row];
    staff->GetRefList(CStaff::kRefSpanners).push_back(data->GetId());
    data->SetStaffRefId(staff->GetId());
    // Both ends of the line are members like the inner steps and are added first; steps from
    // 'ped^' records are added after them.
    AddPedalStep(row, data, record.left);
    AddPedalStep(row, data, record.right);
    data->SetBasePosition(kOwnStaff | Height(record.bottom));
    // Each edge is scaled and truncated by itself, so the result equals Height(top) -
    // Height(bottom). With m_space 100, top 100 and bottom 250 it is 1280 - 512 = 768.
    data->SetParam(static_cast<int32_t>(static_cast<int64_t>(record.bottom) * 512 / m_space -
                                        static_cast<int64_t>(record.top) * 512 / m_space));
    if ((record.flags & 2) != 0) data->SetHiddenFlag(true);
}

void CLegacyEnfConverter::ConvertPedalStep(int32_t row, const CLegacyRecord& record) {
    const auto found = m_pedals.find(record.number);
    // Only lines of kind 16 take inner steps, and valueB must stay below the step count less one:
    // with 4 steps the values 0 to 2 pass and 3 is skipped.
    if (found == m_pedals.end() || record.kind != 16 || record.valueB >= found->second.steps - 1) return;
    int32_t position = 0;
    const int32_t x = record.valueA + found->second.left;
    if (XToMeasurePosition(row, x, position) == nullptr) return;
    AddPedalStep(row, found->second.data, x);
}

// Makes the start and end anchors, places each in the measure under its x, and gives both ids to
// the spanner at once. Place's result is not tested here, so the caller has to have found a
// measure for both x values.
void CLegacyEnfConverter::CreateAnchors(int32_t row, CLongChunkData* data, int32_t startX, int32_t endX,
                                        uint32_t startTag, uint32_t endTag) {
    uint32_t ids[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* anchor =
            static_cast<CLongChunkEnd*>(m_list.Adopt(std::make_unique<CLongChunkEnd>(i == 0 ? startTag : endTag, NextId())));
        anchor->SetDataRefId(data->GetId());
        Place(anchor, row, i == 0 ? startX : endX);
        ids[i] = anchor->GetId();
    }
    data->SetAnchorRefIds(ids[0], ids[1]);
}

void CLegacyEnfConverter::ConvertPointSymbol(int32_t row, const CLegacyRecord& record) {
    // The reference point depends on the tag: by default it is the offset left edge and the
    // bottom, a 'guch' uses the middle of its rectangle, 'temk' and 'text' ignore the offset, and
    // 'text' also takes the top.
    int32_t x = record.offset + record.left;
    int32_t y = record.bottom;
    if (record.tag == Tag("guch")) x = (record.left + record.right) / 2;
    if (record.tag == Tag("temk") || record.tag == Tag("text")) x = record.left;
    if (record.tag == Tag("text")) y = record.top;
    int32_t position = 0;
    // The place is tested before a chunk is made, so a symbol outside the columns leaves nothing
    // behind in the list.
    if (XToMeasurePosition(row, x, position) == nullptr) return;
    CMeasureSimplePosChunk* chunk = nullptr;
    switch (record.tag) {
        case Tag("dyns"):
            chunk = Make<CDynaSymbolChunk>(record.kind);
            break;
        case Tag("temp"):
            chunk = Make<CTempoSymbolChunk>(record.kind);
            break;
        case Tag("brth"):
            chunk = Make<CBreathChunk>();
            break;
        case Tag("fing"):
            // Kinds count from 1 and the mark's number from 0, so kind 1 gives 0, and kind 0 gives
            // -1, which is outside the range passed here.
            chunk = Make<CRehearsalChunk>(qvrange::Checked(m_reader, record.GetKindIndex(), 0,
                                                           CRehearsalChunk::kLastNumber,
                                                           [] { return "a rehearsal mark's number"; }));
            break;
        case Tag("pedl"):
            chunk = Make<CPedalChunk>(record.kind);
            break;
        case Tag("guch"): {
            auto* chord = Make<CGuitarChordChunk>();
            chord->SetChord(record.chord);
            chunk = chord;
            break;
        }
        case Tag("temk"): {
            auto* mark = Make<CTempoMarkChunk>();
            // valueA packs two numbers, the beat unit in the low byte and the dots above it:
            // 0x0102 is unit 2 with one dot.
            const int32_t unit = qvrange::Checked(m_reader, record.valueA & 0xFF, 0, CTempoMarkChunk::kLastBeatUnit,
                                                  [] { return "a tempo mark's beat unit"; });
            const int32_t dots = qvrange::Checked(m_reader, record.valueA >> 8, 0, CTempoMarkChunk::kMaxDots,
                                                  [] { return "a tempo mark's dot count"; });
            mark->SetTempo(unit, dots, record.valueB, true);
            chunk = mark;
            break;
        }
        default: {
            auto* text = Make<CTextChunk>();
            std::string words;
            int32_t style = 0;
            GetPoolText(record.poolOffset, m_reader.GetVersion(), words, style);
            // The style is an index into the score's style table: with 5 styles, 0 to 4 are
            // accepted and anything else becomes 0, while the words are kept.
            if (style < 0 || style >= m_score.GetTextStyles().GetSize()) {
                m_reader.NoteRepair("a text names the text style " + std::to_string(style) + "; the default is taken");
                style = 0;
            }
            text->SetText(CTextData(words, style));
            chunk = text;
            break;
        }
    }
    // Every later load gives a position word without a staff selector the own staff's.
    chunk->SetVerticalPositionRaw(CMeasureSimplePosChunk::WithOwnStaffSelector(Height(y)));
    Place(chunk, row, x);
    if ((record.flags & 2) != 0) chunk->SetHiddenFlag(true);
}

void CLegacyEnfConverter::ConvertJump(int32_t row, const CLegacyRecord& record) {
    const int32_t x = (record.left + record.right) / 2;
    int32_t offset = 0;
    // The column is taken from the same x as the measure, because the barlines are stored by
    // column and not by row.
    const int32_t column = FindColumn(x, offset);
    int32_t position = 0;
    CMeasure* measure = XToMeasurePosition(row, x, position);
    if (measure == nullptr) return;
    // Kind 10 is a property of the measure itself and needs neither a jump chunk nor a barline.
    if (record.kind == 10) {
        measure->SetRepeatLastFlag(true);
        return;
    }
    // The position decides which barline carries the jump: 0x3FFF still goes to the start barline,
    // 0x4000 to the end barline. If the column has no such barline, the jump is dropped.
    CBarlineChunk* barline = position < 0x4000 ? m_startBarlines[column] : m_endBarlines[column];
    if (barline == nullptr) return;
    CJumpChunk* jump = Make<CJumpChunk>(record.kind);
    jump->SetBarlineRefId(barline->GetId());
    barline->AddJumpRefId(jump->GetId());
    if ((record.flags & 2) != 0) jump->SetHiddenFlag(true);
}
