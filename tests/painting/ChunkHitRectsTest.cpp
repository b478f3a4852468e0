/*
 * Lays out small hand-built scores and checks the rectangles that clicks are tested against and
 * the handles that drags work on. Each test fills a TLaidOutScore, has it laid out, and then reads
 * the result: RectOf goes from a chunk to its rectangle, ChunkAt from a point back to the chunk.
 * Both resolve indices in a pool shared by the part's pages, so nothing can be read before a
 * layout has run. Horizontal values count from the start of the line with a staff space of 600;
 * vertical ones of symbols are 256 to a step and grow upwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageBreaker.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "score/containers/HitArea.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Staff.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/OssiaChunk.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "tests/layout/SpacingTestSupport.h"

namespace {

using qvtest::CEventBuilder;
using qvtest::Step;
using qvtest::TColumnScore;

constexpr int32_t kSpace = 600;
// Integer arithmetic, multiplied first: 600 * 9 / 8 = 675.
constexpr int32_t kHead = kSpace * 9 / 8;

// One staff of two columns 12000 wide on one line, staff space 600.
struct TLaidOutScore {
    // Must stay declared before build, which is constructed from it; members are initialised in
    // declaration order.
    TColumnScore model;
    CEventBuilder build{model};

    // Leaves the score filled but not laid out, so that a test can still add its chunks before it
    // calls LayOut.
    explicit TLaidOutScore(int staves = 1) : model(staves, 2) {
        for (int c = 0; c < 2; ++c) {
            model.Column(c)->SetWidth(12000);
            for (int s = 0; s < staves; ++s) model.Measure(c, s)->SetParam(CMeasure::kParamStartMargin, kSpace);
        }
        // A local transaction for the preparation; the respacing test uses the model's own
        // Transaction() for the step it later undoes.
        CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
        direct.Begin(0);
        model.Column(0)->SetTimeSignature(&direct, 4, 4);
        direct.Commit();
        CPageTemplates templates;
        CPageFormat format;
        // 24000 is the room of both columns and 4572 is added on either side, 33144 in all. The
        // tests count on the columns keeping their 12000: they expect the second one to start at
        // exactly 12000.
        format.width = 24000 + 2 * 4572;
        templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
        model.part->SetPageTemplates(templates);
    }
    void LayOut() { CPageBreaker::Relayout(*model.part, false); }
    CLayoutLine* Line() const { return CPartPages::Of(model.part)->GetPage(0)->GetLine(0); }
    CLayoutStaffEntry* Entry(int n = 0) const { return Line()->GetStaffEntry(n); }
    // The chunk of the record found at the point, null when none.
    CChunk* ChunkAt(int32_t x, int32_t fine, int n = 0) const {
        const CLayoutStaffEntry* entry = Entry(n);
        // A negative index means that no record lies under the point; only other values may be
        // looked up in the pool.
        const int32_t index = entry->FindRecordAt(x, fine);
        const TChunkHitRect* rect = index >= 0 ? CPartPages::Of(model.part)->GetPools().chunks->Get(index) : nullptr;
        return rect ? rect->chunk : nullptr;
    }
};

struct TBox {
    // Top holds the smaller vertical value. As steps grow upwards, that is the lower edge on the
    // page: a head on Step(0) has top Step(0) * 256 - 256 and bottom Step(0) * 256 + 256.
    int32_t left, top, right, bottom;
};

TBox BoxOf(const TChunkHitRect* rect) { return {rect->left, rect->top, rect->right, rect->bottom}; }

// The rectangle of the chunk for the hit area (not a lyric marker), null when it has none.
const TChunkHitRect* RectOf(const CChunk* chunk, int32_t area = HitArea::kSymbol) {
    const CHitRectPool* pool = chunk->GetHitRectPool();
    for (int32_t index : chunk->GetHitRectIndices()) {
        const TChunkHitRect* rect = pool ? pool->Get(index) : nullptr;
        // The marker bit is compared along with the area bits, so a rectangle carrying it differs
        // from a plain area and is passed over. The first match wins.
        const uint32_t kinds = 0x700 | CVerticalEventChunk::kLyricMarkerFlag;
        if (rect && int32_t(rect->flags & kinds) == area) return rect;
    }
    return nullptr;
}

TEST(ChunkHitRectsTest, EachKindOfSymbolLaysOutItsOwnRectangle) {
    TLaidOutScore score;
    CMeasure* first = score.model.Measure(0, 0);
    CMeasure* second = score.model.Measure(1, 0);
    // A chord of two heads (the lower with a sharp, a staccato below) and a rest in the second voice.
    CVerticalEventChunk* event = score.build.Event(
        second, 8192, {{0, 4, {Step(0), Step(4)}, CNoteChunk::kSharp}, {1, 4, {}}});
    // The casts rest on the event built above: voice 0 has heads and so gets a stem, voice 1 has
    // an empty list of heads and so gets a rest.
    auto* stem = static_cast<CStemChunk*>(event->GetVoiceSlot(0));
    auto* rest = static_cast<CRestChunk*>(event->GetVoiceSlot(1));
    CArticulationSet marks;
    marks.Set(CArticulationSet::kStaccato, 1);
    stem->SetArticulations(marks);
    auto* clef = new CClefChunk(score.build.NextId());
    clef->SetPosition(24576);
    // The measure takes ownership; the raw pointer stays behind only for reading the chunk after
    // the layout.
    second->AdoptChunk(std::unique_ptr<CMeasureChunk>(clef));
    auto* text = new CTextChunk(score.build.NextId());
    text->SetPosition(16384);
    text->SetVerticalPositionRaw(0x8800C00);
    // A size given by hand makes the expected box computable: 900 high becomes 900 * 512 / 600 =
    // 768, three steps below the text's position.
    text->SetMeasuredSize(1500, 900);
    first->AdoptChunk(std::unique_ptr<CMeasureChunk>(text));
    auto* chord = new CGuitarChordChunk(score.build.NextId());
    chord->SetPosition(8192);
    chord->SetVerticalPositionRaw(0x8800C00);
    first->AdoptChunk(std::unique_ptr<CMeasureChunk>(chord));
    score.LayOut();

    // Every x from the line's start: the second column starts 12000 on.
    const int32_t eventX = 12000 + event->GetX();
    // The stem's rectangle is as wide as its heads, so its sides don't tell where the stem stands;
    // its value field does.
    const int32_t stemX = RectOf(stem)->value;
    // Heads stand on the side of the stem the stacker gave them.
    auto headBox = [&](const CNoteChunk* head, int32_t bottom, int32_t top) {
        return head->GetSide() == CNoteChunk::kLeftOfStem ? TBox{stemX - kHead, bottom, stemX, top}
                                                          : TBox{stemX, bottom, stemX + kHead, top};
    };
    // The stem's box grows by one head width, 675, on each side that has heads and ends at the
    // stem itself on a side without.
    const int32_t stemLeft = stem->HasHeadsLeft() ? stemX - kHead : stemX;
    const int32_t stemRight = stem->HasHeadsRight() ? stemX + kHead : stemX;
    const CNoteChunk* low = stem->GetNoteAt(0);
    const CNoteChunk* high = stem->GetNoteAt(1);
    // Accidental columns and rest offsets count in quarters of a head. The product comes first to
    // keep precision: an offset of 2 gives 675 * 2 / 4 = 337, where 675 / 4 * 2 would give 336.
    const int32_t accidentalRight = eventX + kHead * low->GetAccidentalColumn() / 4;
    const int32_t restLeft = eventX + kHead * rest->GetXOffset() / 4;
    const int32_t clefX = 12000 + clef->GetX();
    const int32_t textX = text->GetX();
    const CTimeSignatureChunk* time = score.model.Column(0)->GetTimeSignature();
    // Six strings of 18 hundredths of a centimetre at 100 %, five frets: a diagram 3061 wide about
    // a grid of 2551, with 510 to its left, 12 steps high (two above the position, ten of grid).
    const int32_t chordX = chord->GetX();
    struct TCase {
        std::string name;
        const CChunk* chunk;
        int32_t area;
        TBox box;
    };
    // Vertical extents in steps of 256: a head reaches one step either way from its pitch, a sharp
    // three (768), and the marks below take the range from one to five steps under the stem's
    // bottom. The clef is 1050 wide and ten steps high. For the guitar chord 2551 / 2 truncates to
    // 1275, so its box runs from 1785 left of chordX to 1786 right of it.
    std::vector<TCase> cases = {
        {"stem", stem, HitArea::kSymbol, {stemLeft, stem->GetBottomY(false), stemRight, stem->GetTopY(false)}},
        {"low head", low, HitArea::kSymbol, headBox(low, Step(0) * 256 - 256, Step(0) * 256 + 256)},
        {"high head", high, HitArea::kSymbol, headBox(high, Step(4) * 256 - 256, Step(4) * 256 + 256)},
        {"sharp", low, HitArea::kAccidental,
         {accidentalRight - kHead, Step(0) * 256 - 768, accidentalRight, Step(0) * 256 + 768}},
        {"staccato below", stem, HitArea::kMarksBelow,
         {stemLeft, stem->GetBottomY(false) - 1280, stemRight, stem->GetBottomY(false) - 256}},
        {"quarter rest", rest, HitArea::kSymbol,
         {restLeft, rest->GetBottomY(true), restLeft + kHead * 4 / 4, rest->GetTopY(true)}},
        {"clef in the measure", clef, HitArea::kSymbol,
         {clefX, 0x87FFF00, clefX + kSpace * 7 / 4, 0x8800900}},
        {"guitar chord", chord, HitArea::kSymbol,
         {chordX - 2551 / 2 - 510, 0x8800C00, chordX - 2551 / 2 + 3061, 0x8800C00 + 12 * 256}},
        {"text", text, HitArea::kSymbol, {textX, 0x8800C00 - 900 * 512 / kSpace, textX + 1500, 0x8800C00}},
    };
    for (const TCase& c : cases) {
        const TChunkHitRect* rect = RectOf(c.chunk, c.area);
        // Ends the test at the first missing rectangle, because it is dereferenced next; the
        // comparisons after it carry on, so one run shows every wrong side.
        ASSERT_NE(rect, nullptr) << c.name;
        const TBox box = BoxOf(rect);
        EXPECT_EQ(box.left, c.box.left) << c.name;
        EXPECT_EQ(box.top, c.box.top) << c.name;
        EXPECT_EQ(box.right, c.box.right) << c.name;
        EXPECT_EQ(box.bottom, c.box.bottom) << c.name;
        EXPECT_EQ(rect->owner, score.Entry()) << c.name;
    }
    // The time signature of the first column stands in its time area.
    ASSERT_NE(time, nullptr);
    const TChunkHitRect* timeRect = RectOf(time);
    ASSERT_NE(timeRect, nullptr);
    const TLayoutColumn& column = score.Line()->GetColumns()[0];
    EXPECT_EQ(timeRect->left, column.keyEnd);
    // Two staff spaces wide, 1200, starting where the column's key area ends.
    EXPECT_EQ(timeRect->right, column.keyEnd + 2 * kSpace);
    // The column's own rectangle holds its voices, a unit beyond them.
    const TChunkHitRect* columnRect = RectOf(event);
    ASSERT_NE(columnRect, nullptr);
    // Bounds rather than exact values, since the column's rectangle has to enclose both voices.
    // Bottom is the upper edge here, hence the comparison with the stem's top.
    EXPECT_LE(columnRect->left, RectOf(rest)->left - 1);
    EXPECT_GE(columnRect->bottom, stem->GetTopY(false) + 1);
}

TEST(ChunkHitRectsTest, AClickFindsTheSmallestSymbolUnderIt) {
    TLaidOutScore score;
    CVerticalEventChunk* event = score.build.Event(score.model.Measure(1, 0), 8192, {{0, 4, {Step(0), Step(4)}}});
    auto* stem = static_cast<CStemChunk*>(event->GetVoiceSlot(0));
    score.LayOut();
    const TChunkHitRect* head = RectOf(stem->GetNoteAt(1));
    ASSERT_NE(head, nullptr);
    // The head overlaps the stem's and the column's rectangles: the head, the smallest, wins.
    const int32_t x = (head->left + head->right) / 2;
    EXPECT_EQ(score.ChunkAt(x, Step(4) * 256), stem->GetNoteAt(1));
    // 100 off the centre is still within the 256 that a head reaches.
    EXPECT_EQ(score.ChunkAt(x, Step(0) * 256 + 100), stem->GetNoteAt(0));
    // Between the heads only the stem and the column lie under the point.
    EXPECT_EQ(score.ChunkAt(x, Step(2) * 256), stem);
    // Beside the staff, before the column, the start barline's edge record.
    EXPECT_EQ(score.ChunkAt(10, 0x8800400), score.model.Column(0)->GetBarline(true));
    // 0x8900000 is 4096 steps above 0x8800000, far away from the staff, so the search gives a
    // negative index and ChunkAt null.
    EXPECT_EQ(score.ChunkAt(5000, 0x8900000), nullptr);
}

TEST(ChunkHitRectsTest, RespacingMovesTheRectanglesAndUndoBringsThemBack) {
    TLaidOutScore score;
    CPageLayoutServices services;
    // The score is handed the address of a local that is destroyed before it, so the test's last
    // line detaches it again while it still exists.
    score.model.doc.GetScore()->AttachLayout(&services);
    CVerticalEventChunk* event = score.build.Event(score.model.Measure(0, 0), 4096, {{0, 4, {Step(2)}}});
    CNoteChunk* note = static_cast<CStemChunk*>(event->GetVoiceSlot(0))->GetNoteAt(0);
    score.model.Column(0)->RelayoutFrom(nullptr);
    // Kept as a number, not as a pointer to the rectangle, because the later layouts may replace
    // the rectangles.
    const int32_t before = RectOf(note)->left;

    // The first column widens: on the stretched line its content moves right.
    CUndoTransaction& transaction = score.model.Transaction();
    transaction.Begin(0);
    score.model.Column(0)->Resize(&transaction, 20000);
    // Runs inside the open transaction, before Commit, unlike the first relayout, which was given
    // none.
    score.model.Column(0)->RelayoutFrom(&transaction);
    transaction.Commit();
    const int32_t moved = RectOf(note)->left;
    EXPECT_GT(moved, before);
    // 10 to the right of the head's left edge is well inside its 675, so the search by point must
    // have followed the move too.
    EXPECT_EQ(score.ChunkAt(moved + 10, Step(2) * 256), note);

    ASSERT_TRUE(score.model.doc.GetHistory().Undo());
    // Rebuilds the layout from the restored widths before the rectangles are read again.
    CPageBreaker::Relayout(*score.model.part, false);
    EXPECT_EQ(RectOf(note)->left, before);
    EXPECT_EQ(score.ChunkAt(before + 10, Step(2) * 256), note);
    score.model.doc.GetScore()->AttachLayout(nullptr);
}

TEST(ChunkHitRectsTest, HandlesOfTheSymbolsAndTheLyricLine) {
    TLaidOutScore score;
    CVerticalEventChunk* event = score.build.Event(score.model.Measure(0, 0), 8192, {{0, 4, {Step(2)}}});
    event->SetLyric(CLyricSyllable("la", CLyricSyllable::kWordEnd, 0), 0);
    score.model.Measure(0, 0)->UpdateVerseCount();
    // The height of the lyric line, which the lyric handle is expected to take over as its y.
    score.model.Measure(0, 0)->SetParam(CMeasure::kParamVertical, 0x87FF800);
    score.LayOut();
    CLayoutStaffEntry* entry = score.Entry();
    ASSERT_EQ(entry->GetLyricRecords().size(), 1u);
    const CLayoutRecordPool* pool = CPartPages::Of(score.model.part)->GetPools().handles;
    int columnHandles = 0;
    int lyricHandles = 0;
    int noteHandles = 0;
    // Handles are told apart by kind: two of kind 1 for the event's column, one of kind 8 for the
    // lyric line and one of kind 6. The last is counted without looking at its chunk, so the
    // expected 1 holds for the whole staff entry.
    for (int32_t index : entry->GetHandleRecords()) {
        const TLayoutRecord* record = pool->Get(index);
        if (record->chunk == event && record->kind == 1) {
            ++columnHandles;
            EXPECT_NE(record->GetLinked(), nullptr);
        }
        if (record->chunk == event && record->kind == 8) {
            ++lyricHandles;
            // The lyric handle names the event as its chunk but stands at the start of the line,
            // not at the event.
            EXPECT_EQ(record->x, 0);
            EXPECT_EQ(record->y, 0x87FF800);
        }
        if (record->kind == 6) ++noteHandles;
    }
    EXPECT_EQ(columnHandles, 2);
    EXPECT_EQ(lyricHandles, 1);
    EXPECT_EQ(noteHandles, 1);

    // Dragging the lyric handle moves the lyric lines of the line's first measure.
    for (int32_t index : entry->GetHandleRecords()) {
        TLayoutRecord* record = CPartPages::Of(score.model.part)->GetPools().handles->Get(index);
        if (record->kind != 8) continue;
        // The height is absolute, not an offset: 0x87FF000 is 0x800, or eight steps, below the old
        // line, and the measure's parameter must end up with exactly this value.
        record->DragTo(0, 0x87FF000, nullptr);
        break;
    }
    EXPECT_EQ(score.model.Measure(0, 0)->GetParam(CMeasure::kParamVertical), 0x87FF000);
}

// The two handles of an arpeggio are told apart by their drag kinds, 0 for the top and 1 for the bottom
// (class 1): dragging the top one of a selected arpeggio moves the selection's top handles, so the
// arpeggio's bottom stays.
TEST(ChunkHitRectsTest, DraggingTheTopHandleOfASelectedArpeggioMovesItsTopOnly) {
    TLaidOutScore score;
    CVerticalEventChunk* event = score.build.Event(score.model.Measure(0, 0), 8192, {{0, 4, {Step(2), Step(6)}}});
    CUndoTransaction direct(&score.model.doc, nullptr, &score.model.doc.GetIdCounter());
    direct.Begin(0);
    CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&direct, event, 1);
    ASSERT_NE(arpeggio, nullptr);
    // Reaches two steps beyond the chord's Step(2) to Step(6) at both ends, so the handles can
    // only match if they follow the arpeggio's own pitches.
    arpeggio->SetPitchesUndoable(&direct, Step(8), Step(0));
    direct.Commit();
    score.LayOut();
    CLayoutStaffEntry* entry = score.Entry();
    // The key is the arpeggio's link id, the class and the drag kind; the two lookups differ in
    // the last number only.
    TLayoutRecord* top = entry->FindHandleEqual({arpeggio->GetLinkId(), 1, 0});
    const TLayoutRecord* bottom = entry->FindHandleEqual({arpeggio->GetLinkId(), 1, 1});
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(top->y, Step(8) * 256);
    EXPECT_EQ(bottom->y, Step(0) * 256);

    arpeggio->SetPreselected();
    // A record's x counts from its staff entry, so the entry's origin is added to leave the handle
    // where it is horizontally. 512 is two steps, which takes the top from Step(8) to Step(10).
    top->DragSelectionOrTo(entry->GetXOrigin() + top->x, top->y + 512, nullptr);
    EXPECT_EQ(arpeggio->GetTop(), Step(10));
    EXPECT_EQ(arpeggio->GetBottom(), Step(0));
}

TEST(ChunkHitRectsTest, AnOssiaStaffKeepsOnlyWhatAnOssiaCovers) {
    TLaidOutScore score(2);
    CStaff* ossia = score.model.Staff(0);
    // Makes the upper staff an ossia; the lower one stays a regular staff for comparison.
    ossia->SetOssiaPosition(1);
    CVerticalEventChunk* covered = score.build.Event(score.model.Column(0)->GetMeasure(0), 8192, {{0, 4, {Step(2)}}});
    CVerticalEventChunk* outside = score.build.Event(score.model.Column(1)->GetMeasure(0), 8192, {{0, 4, {Step(2)}}});
    score.LayOut();
    CLayoutStaffEntry* entry = score.Line()->FindStaffEntry(ossia);
    ASSERT_NE(entry, nullptr);
    // Without ossia segments nothing stays.
    EXPECT_TRUE(entry->GetChunkRecords().empty());
    EXPECT_TRUE(entry->GetOssiaRanges().empty());
    // The regular staff below keeps its own.
    EXPECT_FALSE(score.Line()->FindStaffEntry(score.model.manager->GetStaff(1))->GetEdgeRecords().empty());

    // An ossia over the first column keeps what stands under it.
    COssiaChunkData data(score.build.NextId());
    COssiaChunk segment(score.build.NextId(), &data);
    // Ends at 11000, short of the second column's start at 12000, so the event there can't be
    // covered.
    segment.SetExtent(0, 11000);
    CHitRectPool* pool = CPartPages::Of(score.model.part)->GetPools().chunks;
    std::vector<int32_t> made;
    segment.BuildHitRects(pool, 0, kSpace, made, 0);
    // Builds the records by hand into the same list as the segment's, each measure shifted to its
    // column's start: 0 and 12000.
    for (int c = 0; c < 2; ++c) score.model.Column(c)->GetMeasure(0)->BuildHitRects(pool, 12000 * c, kSpace, {}, c == 0, 0, made);
    // The order matters: the ranges are derived from the adopted records, and clipping then drops
    // what lies outside these ranges.
    entry->AdoptRecords(made);
    entry->SortChunkRecordsByArea();
    entry->BuildOssiaRanges();
    entry->ClipToOssiaRanges();
    ASSERT_EQ(entry->GetOssiaRanges().size(), 1u);
    EXPECT_EQ(entry->GetOssiaRanges()[0].ossia, &data);
    EXPECT_EQ(entry->GetOssiaRanges()[0].to, 11000);
    EXPECT_NE(RectOf(covered), nullptr);
    EXPECT_EQ(RectOf(outside), nullptr);
    EXPECT_NE(RectOf(&segment), nullptr);
    // The segment is a local, so its records must leave the entry before it is destroyed.
    entry->ClearChunkRecords(false);
}

TEST(ChunkHitRectsTest, StaffHandlesSitAtTheStavesMiddlesAndBetweenForHiddenOnes) {
    TLaidOutScore score(3);
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 3; ++s) {
            CMeasure* measure = score.model.Measure(c, s);
            measure->SetParam(CMeasure::kParamLeftPadding, 1000);
            measure->SetParam(CMeasure::kParamRightPadding, 1000);
        }
        // Hidden in both columns, so the line makes no staff entry for it and counts two staves
        // instead of three.
        score.model.Measure(c, 1)->SetVisible(false);
    }
    score.LayOut();
    CLayoutLine* line = score.Line();
    ASSERT_EQ(line->GetStaffCount(), 2);
    line->BuildStaffHandles();
    // Staff height 4 spaces of 600: the first middle at 1200, the third at 1200 + 1200 + 1000 +
    // 1000 + 1200; the hidden one halfway.
    const int32_t heights[] = {1200, 1200 + (2400 - 1200) + 1000 + 1000 + 1200};
    const TStaffHandle* top = line->FindHandleOfStaff(score.model.manager->GetStaff(0));
    const TStaffHandle* hidden = line->FindHandleOfStaff(score.model.manager->GetStaff(1));
    const TStaffHandle* bottom = line->FindHandleOfStaff(score.model.manager->GetStaff(2));
    ASSERT_TRUE(top && hidden && bottom);
    EXPECT_EQ(top->y, heights[0]);
    EXPECT_EQ(bottom->y, heights[1]);
    EXPECT_EQ(hidden->y, heights[0] + (heights[1] - heights[0]) / 2);
    // A hidden staff still has a handle, but without an entry; code that goes from a handle to its
    // entry must expect null.
    EXPECT_EQ(hidden->entry, nullptr);
    EXPECT_EQ(top->entry, line->GetStaffEntry(0));
    EXPECT_EQ(line->GetStaffHandles().GetIndices().size(), 3u);
    // A second build gives the first handles back.
    CStaffHandlePool* pool = CPartPages::Of(score.model.part)->GetPools().staffHandles;
    // Taken after the first build, so an unchanged count means that the second one returned as
    // many handles as it took.
    const int32_t free = pool->GetFreeCount();
    line->BuildStaffHandles();
    EXPECT_EQ(pool->GetFreeCount(), free);
}

}  // namespace
