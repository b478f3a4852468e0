// The emitters through which recognized symbols enter the page score.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "edit/UndoTransaction.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/ocr/Lexicon.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

int32_t MiddleX(const int32_t rect[4]) { return (rect[0] + rect[2]) / 2; }
int32_t MiddleY(const int32_t rect[4]) { return (rect[1] + rect[3]) / 2; }

// The position of a column's end on PositionIn's scale, where content starts at 0. AddTuplet
// subtracts from it to learn how much of a measure lies right of a point.
constexpr int32_t kFullPosition = 0x8000;
constexpr int32_t kUpsideDownBracket = 0x87FFA00;
constexpr int32_t kJumpFine = 8;
constexpr int32_t kJumpToCoda = 9;
// Stored when AddEnding is given number 0, so that an ending without a number is still set on its
// barline.
constexpr int32_t kUnnumberedEnding = 255;
// This and the next value are what AddArc reports through symbolCode, telling its caller which of
// the two kinds of arc was made.
constexpr int32_t kTieTool = 16414;
constexpr int32_t kLegatoTool = 16436;

// Division rounding down, where C++ division rounds towards zero: -1 gives -1 and -257 gives -2.
// Steps below zero therefore stay as wide as those above.
int32_t Floor256(int32_t value) { return value >= 0 ? value / 256 : -((-value + 255) / 256); }

}  // namespace

// Turns a page y in pixels into the height word the symbols store: the height on cursor c's stave
// with kVerticalFlag set. Without a stave the middle line stands in. Code that compares the result
// with a plain height must mask the flag off first, as AddOctaveLine does.
int32_t CScoreBuilder::VerticalWord(int c, int32_t y) const {
    const CPageStave* stave = GetCursorStave(c);
    return (stave != nullptr ? stave->GetVerticalPosition(y) : kMiddleLine) | kVerticalFlag;
}

// Takes x in page pixels, whereas FindMeasureAt wants score units. An x already converted must go
// to FindMeasureAt directly, as in AddSlur, or it would be scaled twice. The offset comes back in
// score units.
CMeasure* CScoreBuilder::MeasureUnder(int c, int32_t x, int32_t& offset) const {
    return FindMeasureAt(c, ToScore(x), offset);
}

CClefChunk* CScoreBuilder::AddClef(int c, const int32_t rect[4], int32_t code) {
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, rect[0], offset);
    if (measure == nullptr) return nullptr;
    const int32_t position = PositionIn(measure, offset);
    // On an ossia staff a clef past the middle of the measure (0x4000 of 0x8000) is taken as
    // standing inside it even when the caller did not set the bit.
    if (measure->IsInOssiaStaff() && position > 0x4000) code |= 0x80;
    auto clef = std::make_unique<CClefChunk>(NextId());
    // Bit 0x80 only chooses the placing and is stripped from the kind.
    clef->SetKind(code & ~0x80);
    if (code & 0x80) {
        clef->SetPosition(position);
    } else {
        clef->SetPosition(0);
        // An opening clef pushes the rhythmic content behind its right edge: the offset of its
        // left edge plus its width. At 300 dpi a clef from pixel 300 to 350 adds 10668 - 9144 =
        // 1524. PositionIn counts from this start, so symbols placed later in the measure depend
        // on the opening clef having been added first.
        RaiseContentStart(measure, offset + ToScore(rect[2]) - ToScore(rect[0]));
    }
    return static_cast<CClefChunk*>(measure->AdoptChunk(std::move(clef)));
}

// A measure chunk made at the measure under x, at the position and height given.
template <typename TChunk, typename... TArgs>
TChunk* CScoreBuilder::PlaceChunk(int c, int32_t x, int32_t y, TArgs... args) {
    // Nothing is made and no id is drawn until the measure is known, so a symbol that falls
    // outside leaves no trace. The measure owns the chunk afterwards, and the returned pointer is
    // only borrowed.
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, x, offset);
    if (measure == nullptr) return nullptr;
    auto made = std::make_unique<TChunk>(NextId(), args...);
    made->SetPosition(PositionIn(measure, offset));
    auto* chunk = static_cast<TChunk*>(measure->AdoptChunk(std::move(made)));
    chunk->SetVerticalPositionRaw(VerticalWord(c, y));
    return chunk;
}

// Engravers centre a dynamic under its note, so its middle, not its left edge, finds the note's place:
// a wide mark such as fp starts nearer the note before.
CDynaSymbolChunk* CScoreBuilder::AddDynamics(int c, const int32_t rect[4], int32_t level) {
    return PlaceChunk<CDynaSymbolChunk>(c, MiddleX(rect), MiddleY(rect), level);
}

// A pedal sign acts at the note it stands under: engravers centre "Ped." under its note, or start
// it there, and the centre lies over the note either way.
CPedalChunk* CScoreBuilder::AddPedal(int c, const int32_t rect[4], int32_t kind) {
    return PlaceChunk<CPedalChunk>(c, MiddleX(rect), MiddleY(rect), kind);
}

CTempoSymbolChunk* CScoreBuilder::AddTempo(int c, const int32_t rect[4], int32_t word) {
    // The left edge finds the place and the bottom edge gives the height, unlike dynamics and
    // pedal marks, which use the middle for both.
    return PlaceChunk<CTempoSymbolChunk>(c, rect[0], rect[3], word);
}

// Shared by the line symbols whose two ends are simply the rectangle's left and right edges. Both
// ends must lie over a measure of the cursor's stave, otherwise nothing is created. The height is
// a finished word from VerticalWord, flag included.
CLongChunkData* CScoreBuilder::AddSpanner(int c, const int32_t rect[4], uint32_t tag, int32_t kind, int32_t height) {
    int32_t startOffset = 0, endOffset = 0;
    CMeasure* start = MeasureUnder(c, rect[0], startOffset);
    CMeasure* end = MeasureUnder(c, rect[2], endOffset);
    if (start == nullptr || end == nullptr) return nullptr;
    CLongChunkData* data = CLongChunkData::CreateWithAnchors(m_transaction.get(), tag, kind, start,
                                                             PositionIn(start, startOffset), end,
                                                             PositionIn(end, endOffset));
    if (data != nullptr) data->SetBasePosition(height);
    return data;
}

CLongChunkData* CScoreBuilder::AddHairpin(int c, const int32_t rect[4], bool crescendo) {
    return AddSpanner(c, rect, CHairpinChunkData::kTag, crescendo ? 1 : 2, VerticalWord(c, MiddleY(rect)));
}

CLongChunkData* CScoreBuilder::AddCrescendo(int c, const int32_t rect[4], int32_t kind) {
    return AddSpanner(c, rect, CCrescendoChunkData::kTag, kind, VerticalWord(c, MiddleY(rect)));
}

// Does not go through AddSpanner because the right end may have to move away from the rectangle's
// edge. When the word spans two measures, the edge's own position is kept.
CLongChunkData* CScoreBuilder::AddAccelerando(int c, const int32_t rect[4], int32_t kind) {
    int32_t startOffset = 0, endOffset = 0;
    CMeasure* start = MeasureUnder(c, rect[0], startOffset);
    CMeasure* end = MeasureUnder(c, rect[2], endOffset);
    if (start == nullptr || end == nullptr) return nullptr;
    int32_t endPosition = PositionIn(end, endOffset);
    // Within one measure the word reaches to the measure's end.
    if (start == end && endPosition <= 0x7FFF) endPosition = 0x7FFF;
    CLongChunkData* data = CLongChunkData::CreateWithAnchors(m_transaction.get(), CAccelerandoChunkData::kTag, kind,
                                                             start, PositionIn(start, startOffset), end, endPosition);
    if (data != nullptr) data->SetBasePosition(VerticalWord(c, MiddleY(rect)));
    return data;
}

CLongChunkData* CScoreBuilder::AddTrill(int c, const int32_t rect[4]) {
    return AddSpanner(c, rect, CTrillChunkData::kTag, 0, VerticalWord(c, MiddleY(rect)));
}

CLongChunkData* CScoreBuilder::AddOctaveLine(int c, const int32_t rect[4], int32_t side) {
    const int32_t height = VerticalWord(c, MiddleY(rect));
    // A given side decides alone. With side 0 the flag is masked off so that the bare height can
    // be compared with the middle line; a height exactly on that line counts as below and gives
    // kind 6.
    const int32_t kind = side > 0 ? 5 : side < 0 ? 6 : (height & ~kVerticalFlag) > kMiddleLine ? 5 : 6;
    return AddSpanner(c, rect, CAll8ChunkData::kTag, kind, height);
}

CStemChunk* CScoreBuilder::AddStem(int c, int32_t x, int32_t durationCode, int32_t voice, bool up,
                                   CBeamChunkData* beam) {
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, x, offset);
    if (measure == nullptr) return nullptr;
    // The place is taken one score unit to the left of an up stem and one to the right of a down
    // stem.
    offset += up ? -1 : 1;
    // A stem standing before the content start would get a negative position, so it is moved to 0.
    const int32_t position = std::max(PositionIn(measure, offset), 0);
    CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(m_transaction.get(), measure, position);
    if (event == nullptr) return nullptr;
    auto* stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(m_transaction.get(), event, voice, durationCode));
    if (stem == nullptr) return nullptr;
    // Set only once the stem exists. After a null answer the previous stem is still current, so
    // the caller must check the result before calling AddNote.
    m_currentStem = stem;
    if (beam != nullptr) beam->AddStem(stem);
    return stem;
}

CNoteChunk* CScoreBuilder::AddNote(int32_t lineCode, int32_t accidental, int32_t staffSide, const int32_t rect[4]) {
    if (m_currentStem == nullptr) return nullptr;
    const int32_t low = accidental & 0xFF;
    // Only these five accidental codes are passed on, and any other low byte becomes 0, so the
    // note is still added but without the unknown code.
    const bool known = low == 8 || low == 32 || low == 48 || low == 128 || low == 192;
    const int32_t selector = staffSide < 0 ? 0x200000 : staffSide > 0 ? 0x10000 : kOwnStaff;
    // The line code is shifted by 0x7F80 and joined with the staff selector. Line code 0x84 with a
    // negative staffSide gives 0x8004 | 0x200000 = 0x208004.
    auto owned = std::make_unique<CNoteChunk>(NextId(), (lineCode + 0x7F80) | selector, uint8_t(known ? low : 0));
    CNoteChunk* note = owned.get();
    // Ownership moves to the stem here. If the stem refuses the head, the raw pointer must not be
    // used, so the source rectangle is set only after success.
    if (!m_currentStem->AddNote(std::move(owned))) return nullptr;
    TMeasureExtraRecord source;
    source.left = rect[0];
    source.top = rect[1];
    source.right = rect[2];
    source.bottom = rect[3];
    source.page = m_pageIndex;
    note->SetSourceRect(source);
    return note;
}

// The beam belongs to the cursor's staff, not to a measure, and starts without stems. It has to be
// made before its stems, since each one joins through the beam argument of AddStem.
CBeamChunkData* CScoreBuilder::AddBeam(int c, int32_t y1, int32_t y2) {
    CStaff* staff = GetCursorStaff(c);
    if (staff == nullptr) return nullptr;
    auto beam = std::make_unique<CBeamChunkData>(NextId());
    beam->SetStartHeight(VerticalWord(c, y1));
    beam->SetEndHeight(VerticalWord(c, y2));
    return static_cast<CBeamChunkData*>(staff->AddLongChunk(std::move(beam)));
}

CRestChunk* CScoreBuilder::AddRest(int c, int32_t x, int32_t durationCode, int32_t voice, const int32_t rect[4]) {
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, x, offset);
    const CPageStave* stave = GetCursorStave(c);
    if (measure == nullptr || stave == nullptr) return nullptr;
    // Codes up to 3 are placed by the bottom edge of the sign, the others by its middle.
    const int32_t y = durationCode <= 3 ? rect[3] : MiddleY(rect);
    // Heights run in 256ths of a step. Adding 119 before rounding down makes step n cover the
    // heights from 256n - 119 to 256n + 136.
    int32_t step = Floor256(stave->GetVerticalPosition(y) + 119);
    // One step either side of 0x8004 is treated as reading noise and snapped to it.
    if (step >= 0x8003 && step <= 0x8005) step = 0x8004;
    const int32_t bottom = measure->GetParam(CMeasure::kParamBottomLine);
    const int32_t lines = measure->GetLineCount();
    // Refuses a rest more than 20 steps below the bottom line or above the top one, which lies 2 *
    // (lines - 1) steps higher. With five lines, steps from bottom - 20 to bottom + 28 pass. The
    // test comes before InsertInMeasure, so a refused rest leaves no empty event behind.
    if (step - bottom - 2 * lines + 2 > 20 || bottom - step > 20) return nullptr;
    const int32_t position = std::max(PositionIn(measure, offset), 0);
    CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(m_transaction.get(), measure, position);
    if (event == nullptr) return nullptr;
    auto* rest = dynamic_cast<CRestChunk*>(CRestChunk::InsertInVoice(m_transaction.get(), event, voice, durationCode));
    if (rest == nullptr) return nullptr;
    int32_t place = step;
    if (durationCode > 3) {
        // Away from the middle, these rests move one step further out: 0x8001 becomes 0x8000 and
        // 0x8007 becomes 0x8008, while 0x8002 to 0x8006 stay.
        if (place < 0x8002) --place;
        if (place > 0x8006) ++place;
    }
    rest->SetPosition(place | kOwnStaff);
    TMeasureExtraRecord source;
    source.left = rect[0];
    source.top = rect[1];
    source.right = rect[2];
    source.bottom = rect[3];
    source.page = m_pageIndex;
    rest->SetSourceRect(source);
    return rest;
}

// Finds the column under x and answers the barline of the half x falls in: in a column 6000 wide,
// offset 2999 asks for the left one and 3000 for the right one. x is a page pixel. The rectangle's
// left and right are rewritten relative to the page system, so a caller that needs the page values
// must keep a copy.
CBarlineChunk* CScoreBuilder::BarlineOfHalf(int c, int32_t rect[4], int32_t x) {
    const CPageSystem* system = GetCursorSystem(c);
    if (system == nullptr) return nullptr;
    for (int i : {0, 2}) rect[i] -= system->Rect().left;
    int32_t offset = 0;
    const CSystem* column = FindColumnAt(c, ToScore(x - system->Rect().left), offset);
    if (column == nullptr) return nullptr;
    return column->GetBarline(offset < column->GetNominalWidth() / 2);
}

CJumpChunk* CScoreBuilder::AddJump(int c, const int32_t rect[4], int32_t kind) {
    int32_t shifted[4] = {rect[0], rect[1], rect[2], rect[3]};
    CBarlineChunk* barline = BarlineOfHalf(c, shifted, MiddleX(rect));
    if (barline == nullptr) return nullptr;
    // Kinds 8 and 9 do not share a barline, and 9 wins: an 8 arriving later is refused, while a 9
    // arriving later replaces the 8 below.
    if (kind == kJumpFine && barline->HasJumpOfKind(kJumpToCoda)) return nullptr;
    if (kind == kJumpToCoda) {
        if (CJumpChunk* fine = barline->FindJumpOfKind(kJumpFine)) {
            // The jump has no kind of its own to change: a jump of the new kind takes its place.
            const uint32_t id = fine->GetId();
            // The id is read before the detaching, and the new jump takes it over instead of
            // drawing another. The old jump lives until the end of this block.
            std::unique_ptr<CJumpChunk> gone = fine->DetachFromBarline();
            return barline->AddJump(std::make_unique<CJumpChunk>(id, kJumpToCoda));
        }
    }
    if (barline->HasJumpOfKind(kind)) return nullptr;
    return barline->AddJump(std::make_unique<CJumpChunk>(NextId(), kind));
}

void CScoreBuilder::AddEnding(int c, int32_t rect[4], bool hasStart, bool hasEnd, int32_t number) {
    // Both edges are saved first because the call for the start shifts rect. The end works on a
    // fresh copy in page pixels, otherwise the system's left edge would be subtracted twice.
    const int32_t left = rect[0], right = rect[2];
    if (hasStart) {
        if (CBarlineChunk* barline = BarlineOfHalf(c, rect, left))
            barline->SetEndings(number == 0 ? kUnnumberedEnding : number);
    }
    if (hasEnd) {
        int32_t again[4] = {left, rect[1], right, rect[3]};
        if (CBarlineChunk* barline = BarlineOfHalf(c, again, right)) barline->SetEndingCloses(true);
    }
}

void CScoreBuilder::SetMultiMeasureRest(int c, int32_t rect[4], int32_t count) {
    const CPageSystem* system = GetCursorSystem(c);
    if (system == nullptr) return;
    // Must be read before the loop shifts the rectangle. With the system at 100 and a rectangle
    // from 300 to 500, the middle 400 gives 300 in the system; read afterwards it would give 200.
    const int32_t middle = MiddleX(rect);
    for (int i : {0, 2}) rect[i] -= system->Rect().left;
    int32_t offset = 0;
    if (CSystem* column = FindColumnAt(c, ToScore(middle - system->Rect().left), offset))
        column->SetMultiRestCount(count);
}

void CScoreBuilder::SetMeasureRepeat(int c, const int32_t rect[4], bool onlyIfEmpty) {
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, MiddleX(rect), offset);
    if (measure == nullptr) return;
    // With onlyIfEmpty, a measure that already holds a chunk found by GetFirstChunk(0) is left as
    // it is.
    if (onlyIfEmpty && measure->GetFirstChunk(0) != nullptr) return;
    measure->SetRepeatLastFlag(true);
}

CTupletChunkData* CScoreBuilder::AddTuplet(int c, const int32_t rect[4], int32_t number) {
    if (m_options.limitToTriplets && number != 3) return nullptr;
    int32_t o1 = 0, o2 = 0;
    CMeasure* m1 = MeasureUnder(c, rect[0], o1);
    CMeasure* m2 = MeasureUnder(c, rect[2], o2);
    if (m1 == nullptr || m2 == nullptr) return nullptr;
    int32_t p1 = PositionIn(m1, o1), p2 = PositionIn(m2, o2);
    if (m1 != m2) {
        // A tuplet must lie in one measure, so the one with the larger share of the rectangle
        // keeps it. With p1 = 0x6000 the first measure holds 0x2000: p2 = 0x1000 keeps the first
        // and stretches the group to its end, p2 = 0x3000 moves it to the second. A tie goes to
        // the second.
        if (p2 < kFullPosition - p1) {
            m2 = m1;
            p2 = 0x7FFF;
        } else {
            m1 = m2;
            p1 = 1;
        }
    }
    // The anchors go one position outside the nearest events so that these fall within the group.
    // If no event is found, the position from the rectangle stays.
    if (const CMeasureChunk* event = m1->FindNearestVerticalEvent(p1, 0)) p1 = event->GetPosition() - 1;
    if (const CMeasureChunk* event = m2->FindNearestVerticalEvent(p2, -1)) p2 = event->GetPosition() + 1;
    auto* data = static_cast<CTupletChunkData*>(
        CLongChunkData::CreateWithAnchors(m_transaction.get(), CTupletChunkData::kTag, 0, m1, p1, m2, p2));
    if (data == nullptr) return nullptr;
    if (number > 10) {
        // A long group (eleven to fifteen notes in the time of eight, seventeen in the time of
        // sixteen): the power of two just below it.
        int32_t normal = 8;
        while (2 * normal < number) normal *= 2;
        data->SetRatio(number, normal, std::to_string(number));
    } else {
        data->SetStandardRatio(number);
    }
    // A rectangle whose bottom lies above its top is the caller's sign for an upside-down bracket,
    // and both bracket ends then get the same special height.
    if (rect[3] < rect[1]) {
        data->SetBracketHeight(0, kUpsideDownBracket);
        data->SetBracketHeight(1, kUpsideDownBracket);
    }
    return data;
}

void CScoreBuilder::AddSlur(int c, const int32_t start[2], const int32_t end[2], bool below, const int32_t controls[8]) {
    const CPageStave* stave = GetCursorStave(c);
    if (stave == nullptr) return;
    // A quarter of the stave's height, the line distance on five lines. The arc is widened by one
    // such space on the left and a quarter of it on the right: on a stave 80 pixels high, 20 and 5
    // pixels.
    const int32_t space = (int32_t(stave->Rect().bottom) - stave->Rect().top) / 4;
    const int32_t startX = ToScore(start[0] - space);
    const int32_t endX = ToScore(end[0] + space / 4);
    const int32_t middle = ToScore((controls[0] + controls[2]) / 2);
    int32_t o1 = 0, o2 = 0;
    CMeasure* m1 = FindMeasureAt(c, startX, o1);
    CMeasure* m2 = FindMeasureAt(c, endX, o2);
    if (m1 == nullptr || m2 == nullptr) return;
    // A start anchor belongs to the event at or after it, an end anchor to the event at or before
    // it: each is set just beside the event nearest its end, so that an arc ending a little short of
    // its note (at the tip of a stem on the heads' left) does not end on the note before.
    int32_t p1 = PositionIn(m1, o1), p2 = PositionIn(m2, o2);
    if (const CMeasureChunk* event = m1->FindNearestVerticalEvent(p1, 0)) p1 = event->GetPosition() - 1;
    if (const CMeasureChunk* event = m2->FindNearestVerticalEvent(p2, 0)) p2 = event->GetPosition() + 1;
    auto* data = static_cast<CSlurChunkData*>(
        CLongChunkData::CreateWithAnchors(m_transaction.get(), CSlurChunkData::kTag, 0, m1, p1, m2, p2));
    if (data == nullptr) return;
    const int32_t startHeight = VerticalWord(c, start[1]);
    const int32_t endHeight = VerticalWord(c, end[1]);
    const int32_t h = VerticalWord(c, below ? controls[7] : controls[5]);
    data->SetPoint(0, 0, startHeight);
    // Points 0 and 3 hold the heights of the ends, while 1 and 2 hold distances from them. Both
    // words carry kVerticalFlag, so it cancels in the subtraction.
    data->SetPoint(1, (endX - middle) / 3, h - startHeight);
    data->SetPoint(2, (middle - startX) / 3, h - endHeight);
    data->SetPoint(3, 0, endHeight);
}

bool CScoreBuilder::AddArc(int c, const int32_t start[2], const int32_t end[2], bool below, const int32_t controls[8],
                           bool slurAllowed, int32_t& symbolCode) {
    // A tie is tried first and a slur is only the fallback. When neither is allowed, symbolCode is
    // left untouched, so it may be read only after a true answer.
    if (AddTie(c, start, end, below, controls)) {
        symbolCode = kTieTool;
        return true;
    }
    if (!slurAllowed) return false;
    AddSlur(c, start, end, below, controls);
    symbolCode = kLegatoTool;
    return true;
}

CTextChunk* CScoreBuilder::AddText(int c, const int32_t rect[4], const std::string& text, int32_t height, bool italic) {
    // A point is 1/72 inch, or 127 score units, so this is the size in points: 50 pixels at 300
    // dpi are 1524 units, size 12.
    const int32_t size = ToScore(height) / 127;
    std::string copy = text;
    // Done on a copy and before the lexicon, so that the correction sees words with the letter in
    // place.
    std::replace(copy.begin(), copy.end(), '%', 'b');
    if (m_lexicon != nullptr) m_lexicon->CorrectText(copy);
    RemoveTextMarkers(copy, true);
    int32_t offset = 0;
    CMeasure* measure = MeasureUnder(c, rect[0], offset);
    if (measure == nullptr || m_score == nullptr) return nullptr;
    CETextStyleMgr& styles = m_score->GetTextStyles();
    // An existing style of the same size and slant is reused; a new one is added only when none
    // matches, which keeps equal texts on one style.
    int style = styles.FindRecognitionStyle(size, italic ? 1 : 0);
    if (style < 0) style = styles.AddRecognitionStyle(size, italic);
    CTextChunk* chunk = CTextChunk::InsertText(m_transaction.get(), measure, PositionIn(measure, offset));
    if (chunk == nullptr) return nullptr;
    chunk->SetText(CTextData(copy, style));
    chunk->SetVerticalPositionRaw(VerticalWord(c, rect[1]));
    return chunk;
}
