/*
 * Checks how a chord keeps its heads in order and derives its geometry from them: sides, extreme
 * lines, stem ends and widths. Most chords come from MakeChord, which adds heads to a bare stem in
 * the order given, and Sides reads the result from the lowest head up. Stem length is signed, so
 * its sign also decides the direction and, through that, which heads of a second are displaced.
 * Later tests edit marks, ties and chord membership through the stem and its heads.
 */
#include <gtest/gtest.h>

#include "score/symbols/spanners/TieChunkData.h"

#include <memory>
#include <utility>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/HitArea.h"
#include "score/containers/LayoutRecord.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"

namespace {

constexpr uint8_t L = CNoteChunk::kLeftOfStem;
constexpr uint8_t R = CNoteChunk::kRightOfStem;

// Own-staff pitch words: the bottom line of a five-line staff is 0x88000.
constexpr int32_t Own(int32_t step) { return 0x88000 + step; }
// Only the staff selector differs from Own: 0x1 in place of 0x8 above the low sixteen bits. As
// plain numbers, words on the staff below are therefore smaller than words on the own staff.
constexpr int32_t Below(int32_t step) { return 0x18000 + step; }

// Head ids start at 10 to stay apart from the stem's id 1. Pitches are passed unsorted on purpose
// in several tests, since ordering them is the stem's work.
std::unique_ptr<CStemChunk> MakeChord(const std::vector<int32_t>& pitches, int32_t code = 4) {
    auto stem = std::make_unique<CStemChunk>(1, code);
    uint32_t id = 10;
    for (int32_t pitch : pitches) stem->NewNote(id++)->SetPitch(pitch, true);
    return stem;
}

// Follows the stem's own links, so the sides come out in sorted order and not in the order the
// heads were inserted.
std::vector<uint8_t> Sides(const CStemChunk& stem) {
    std::vector<uint8_t> sides;
    for (CNoteChunk* head = stem.GetFirstNote(); head != nullptr; head = stem.GetNextNote(head)) {
        sides.push_back(head->GetSide());
    }
    return sides;
}

struct TArrangeCase {
    const char* name;
    std::vector<int32_t> pitches;  // in insertion order
    bool stemDown;
    std::vector<uint8_t> sides;  // lowest head first
};

class NoteheadArrangement : public ::testing::TestWithParam<TArrangeCase> {};

TEST_P(NoteheadArrangement, SecondsAlternateSidesByStemDirection) {
    const TArrangeCase& c = GetParam();
    auto stem = MakeChord(c.pitches);
    // A new stem of this code points up, so only the down cases set a length. Changing the sign
    // must also arrange the heads again, because they were placed while the stem still pointed up.
    if (c.stemDown) stem->SetStemLength(-CStemChunk::kDefaultStemLength);
    EXPECT_EQ(Sides(*stem), c.sides);
}

// With the stem up, sides are dealt from the lowest head, starting on the left. With it down, they
// are dealt from the highest, starting on the right: steps 0, 1, 2 give R, L, R from the bottom.
// Heads two steps apart stay left, and a unison is displaced like a second. Below(8) is 0x18008,
// far from 0x88000 as a word, so it displaces nothing on the own staff.
INSTANTIATE_TEST_SUITE_P(
    Chords, NoteheadArrangement,
    ::testing::Values(TArrangeCase{"SecondUp", {Own(2), Own(1), Own(0)}, false, {L, R, L}},
                      TArrangeCase{"SecondDown", {Own(0), Own(1), Own(2)}, true, {R, L, R}},
                      TArrangeCase{"ClusterUp", {Own(3), Own(0), Own(2), Own(1)}, false, {L, R, L, R}},
                      TArrangeCase{"ClusterDown", {Own(0), Own(1), Own(2), Own(3)}, true, {L, R, L, R}},
                      TArrangeCase{"ThirdsStayLeft", {Own(0), Own(2), Own(4)}, false, {L, L, L}},
                      TArrangeCase{"UnisonIsDisplaced", {Own(4), Own(4)}, false, {L, R}},
                      TArrangeCase{"TwoStavesNeverDisplaced", {Own(0), Below(8), Own(1)}, false, {L, L, R}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StemChunk, HeadsAreKeptSortedWithTopAndBottomLines) {
    auto stem = MakeChord({Own(5), Own(0), Own(3)});
    ASSERT_EQ(stem->GetNoteCount(), 3);
    EXPECT_EQ(stem->GetNoteAt(0)->GetPitch(), Own(0));
    EXPECT_EQ(stem->GetNoteAt(2)->GetPitch(), Own(5));
    EXPECT_EQ(stem->GetBottomLine(), Own(0));
    EXPECT_EQ(stem->GetTopLine(), Own(5));
    // The halving drops the remainder: steps 0 and 5 give 0x88002, not a line between two steps.
    EXPECT_EQ(stem->GetMiddleLine(), (Own(0) + Own(5)) / 2);
    EXPECT_FALSE(stem->HasDisplacedHeads());
}

TEST(StemChunk, ExtremesPerStaffAndSide) {
    auto stem = MakeChord({Own(0), Own(1), Own(4), Below(3)});
    // Up stem: 0x18003 left (below staff), 0x88000 left, 0x88001 right, 0x88004 left.
    EXPECT_TRUE(stem->HasDisplacedHeads());
    // The argument picks the staff: 0 above, 1 own, 2 below. Results are lines without the staff
    // selector, so 0x18003 is reported as 0x8003. Where a staff has no head on a side, the highest
    // is 0 and the lowest is kNoLine, so callers must test for these before using them as lines.
    EXPECT_EQ(stem->GetLeftLowest(1), 0x8000);
    EXPECT_EQ(stem->GetLeftHighest(1), 0x8004);
    EXPECT_EQ(stem->GetRightLowest(1), 0x8001);
    EXPECT_EQ(stem->GetRightHighest(1), 0x8001);
    EXPECT_EQ(stem->GetLeftHighest(2), 0x8003);
    EXPECT_EQ(stem->GetRightHighest(2), 0);
    EXPECT_EQ(stem->GetRightLowest(2), CStemChunk::kNoLine);
    EXPECT_EQ(stem->GetLeftHighest(0), 0);
}

// A head's line is kept within 0..0xFFFE for the extremes, so the highest line still counts as a head.
TEST(StemChunk, ExtremesOfOutlyingLines) {
    struct TLineCase {
        int32_t word, line;
    };
    // The word 0x1080000 has zero in its low sixteen bits yet gives 0xFFFE, so an outlying line is
    // limited to the range and not simply masked.
    for (const TLineCase c : {TLineCase{Own(0), 0x8000}, TLineCase{0x8FFFE, 0xFFFE}, TLineCase{0x8FFFF, 0xFFFE},
                              TLineCase{0x1080000, 0xFFFE}}) {
        auto stem = MakeChord({c.word});
        EXPECT_EQ(stem->GetLeftLowest(1), c.line) << std::hex << c.word;
        EXPECT_EQ(stem->GetLeftHighest(1), c.line) << std::hex << c.word;
        EXPECT_EQ(stem->GetRightLowest(1), CStemChunk::kNoLine) << std::hex << c.word;
    }
}

TEST(StemChunk, NewStemLengthAndDirectionByCode) {
    CStemChunk half(1, 3);
    // 1792 is seven staff steps of 256. A whole note gets length 0, and a length of 0 reads as
    // pointing down.
    EXPECT_EQ(half.GetOwnStemLength(), 1792);
    EXPECT_FALSE(half.GetStemDirection());
    CStemChunk whole(2, 2);
    EXPECT_EQ(whole.GetOwnStemLength(), 0);
    EXPECT_TRUE(whole.GetStemDirection());
    // A whole note counts as pointing down: the upper head of a second keeps the right side.
    auto chord = MakeChord({Own(0), Own(1)}, 2);
    EXPECT_EQ(Sides(*chord), (std::vector<uint8_t>{L, R}));
    EXPECT_EQ(chord->GetTopY(false), Own(1) * 256);
}

TEST(StemChunk, VerticalExtentFollowsTheStem) {
    auto stem = MakeChord({Own(2), Own(6)});
    // The stem extends only the end it points to. Up, the top is seven steps above the highest
    // head and the bottom stays at the lowest; after the sign changes, the two roles swap.
    EXPECT_EQ(stem->GetTopY(false), Own(6) * 256 + 1792);
    EXPECT_EQ(stem->GetBottomY(false), Own(2) * 256);
    EXPECT_EQ(stem->GetStemEndY(), Own(6) * 256 + 1792);
    stem->SetStemLength(-1792);
    EXPECT_EQ(stem->GetTopY(false), Own(6) * 256);
    EXPECT_EQ(stem->GetBottomY(false), Own(2) * 256 - 1792);
    EXPECT_EQ(stem->GetBottomY(true), Own(2) * 256 - 1792);
    EXPECT_EQ(stem->GetStemEndY(), Own(2) * 256 - 1792);
}

TEST(StemChunk, WidthsBesideTheEvent) {
    auto quarter = MakeChord({Own(0), Own(4)});
    EXPECT_EQ(quarter->GetExtraWidth(), 4);  // heads left of an up stem
    quarter->SetXOffset(2);
    // The offset counts quarters of a notehead width, here 900, so an offset of 2 adds 450 and the
    // result is 1350.
    EXPECT_EQ(quarter->GetX(800), 900 + 900 * 2 / 4);
    auto second = MakeChord({Own(0), Own(1)});
    EXPECT_EQ(second->GetExtraWidth(), 8);  // heads on both sides
    auto eighth = MakeChord({Own(0)}, 5);
    EXPECT_EQ(eighth->GetExtraWidth(), 8);  // the flag needs room on the right
    eighth->GetFirstNote()->SetAccidental(CNoteChunk::kDoubleFlat);
    eighth->GetFirstNote()->SetAccidentalColumn(-2);
    EXPECT_EQ(eighth->GetAccidentalWidth(), 8);
    // The flag hangs from the end of the up stem and reaches 1536, or six steps, back towards the
    // head.
    EXPECT_EQ(eighth->GetFlagBottom(), eighth->GetTopY(false) - 1536);
    EXPECT_EQ(eighth->GetFlagTop(), eighth->GetTopY(false));
}

TEST(StemChunk, DraggingTheStemEnd) {
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    auto stem = MakeChord({Own(0), Own(4)});
    TLayoutRecord handle;
    handle.kind = 5;
    // The new length runs from the outer head on the side the handle is dragged to: positive above
    // the top head, negative below the bottom one. Between the two heads there is no such side, so
    // the old length stays.
    stem->MoveBy(&handle, 0, Own(2) * 256, &direct);  // inside the chord
    EXPECT_EQ(stem->GetOwnStemLength(), 1792);
    stem->MoveBy(&handle, 0, Own(7) * 256, &direct);  // 3 steps above the top head
    EXPECT_EQ(stem->GetOwnStemLength(), 768);
    stem->MoveBy(&handle, 0, Own(-2) * 256, &direct);  // 2 steps below the bottom head
    EXPECT_EQ(stem->GetOwnStemLength(), -512);
    EXPECT_TRUE(stem->GetStemDirection());
}

TEST(StemChunk, FlippingAnUnbeamedStem) {
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    auto stem = MakeChord({Own(0), Own(1)});
    stem->FlipStemUndoable(&direct, false);
    EXPECT_EQ(stem->GetOwnStemLength(), -1792);
    // A second of two heads reads L, R in either direction, since the up stem starts left from the
    // bottom and the down stem starts right from the top.
    EXPECT_EQ(Sides(*stem), (std::vector<uint8_t>{L, R}));
    // The most negative length a damaged file can hold flips to the largest positive one.
    stem->SetStemLength(INT32_MIN);
    // Plain negation of INT32_MIN does not fit in 32 bits, so the flip has to limit the result.
    stem->FlipStemUndoable(&direct, true);
    EXPECT_EQ(stem->GetOwnStemLength(), INT32_MAX);
}

TEST(StemChunk, MarksAreasShowAndDeleteOneSide) {
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    auto stem = MakeChord({Own(4)}, 3);
    // The last argument puts the mark above when true and below when false. Tenuto, up bow and
    // fermata thus share the upper side, with the accent alone below.
    stem->SetMarkUndoable(&direct, CArticulationSet::kMarkTenuto, true);
    stem->SetMarkUndoable(&direct, CArticulationSet::kMarkAccent, false);
    stem->SetMarkUndoable(&direct, CArticulationSet::kMarkUpBow, true);
    stem->SetFermata(-1);
    EXPECT_EQ(stem->GetCheckedToolForArea(HitArea::kMarksAbove), 16435);  // tenuto
    EXPECT_EQ(stem->GetCheckedToolForArea(HitArea::kMarksBelow), 16437);  // accent
    EXPECT_EQ(stem->GetCheckedTool(), 16402);                             // half note
    // The area shows only the tenuto, but a query with 0x40 still finds the up bow behind it on
    // the same side.
    EXPECT_TRUE(stem->IsToolEnabled(0x40, 16550, 0));

    // Everything above goes in one call, the fermata included, while the accent below and the head
    // itself must stay.
    EXPECT_TRUE(stem->Delete(&direct, HitArea::kMarksAbove));
    EXPECT_EQ(stem->GetArticulations().Get(CArticulationSet::kTenuto), 0);
    EXPECT_EQ(stem->GetArticulations().Get(CArticulationSet::kBowing), 0);
    EXPECT_EQ(stem->GetFermata(), 0);
    EXPECT_EQ(stem->GetArticulations().Get(CArticulationSet::kAccent), 1);
    EXPECT_EQ(stem->GetNoteCount(), 1);
    EXPECT_EQ(stem->GetCheckedToolForArea(HitArea::kMarksAbove), 0);

    EXPECT_TRUE(stem->Delete(&direct, HitArea::kMarksBelow));
    EXPECT_EQ(stem->GetArticulations().Get(CArticulationSet::kAccent), 0);
}

TEST(StemChunk, MarksAreaShowsItsFirstMarkInPaletteOrder) {
    using A = CArticulationSet;
    struct TCase {
        const char* name;
        std::vector<std::pair<A::Index, int>> marks;
        int fermata;
        int32_t above, below;
    };
    // For most marks the sign is the side, negative above and positive below, and the size picks
    // the variant, as in -2 for a bowing above. Sforzato differs: its positive values 1 and 2 both
    // belong to the area above, so the number tells only the variant.
    const TCase cases[] = {
        {"staccato before tenuto", {{A::kTenuto, -1}, {A::kStaccato, -1}}, 0, 16434, 0},
        {"tenuto before accent", {{A::kAccent, 1}, {A::kTenuto, 1}}, 0, 0, 16435},
        {"soft accent before mordent", {{A::kMordent, -1}, {A::kSoftAccent, -1}}, 0, 16438, 0},
        {"inverted mordent before turn", {{A::kTurn, 1}, {A::kInvertedMordent, 1}}, 0, 0, 16442},
        {"turn before the fermata", {{A::kTurn, 1}}, 1, 0, 16548},
        {"bowing before the fermata", {{A::kBowing, -2}}, -1, 16550, 0},
        {"fermata before sforzato", {{A::kSforzato, 1}}, -1, 16439, 0},
        {"sforzando", {{A::kSforzato, 2}}, 0, 16517, 0},
        {"one mark on each side", {{A::kMordent, 1}, {A::kAccent, -1}}, 0, 16437, 16441},
    };
    for (const TCase& c : cases) {
        auto stem = MakeChord({Own(4)});
        // The set is changed as a copy and written back whole. A fresh stem per case keeps marks
        // from leaking into the next row.
        CArticulationSet marks = stem->GetArticulations();
        for (const auto& [index, value] : c.marks) marks.Set(index, value);
        stem->SetArticulations(marks);
        stem->SetFermata(c.fermata);
        EXPECT_EQ(stem->GetCheckedToolForArea(HitArea::kMarksAbove), c.above) << c.name;
        EXPECT_EQ(stem->GetCheckedToolForArea(HitArea::kMarksBelow), c.below) << c.name;
    }
}

TEST(StemChunk, MultipleTieIsCheckedWhileAHeadHasATieOut) {
    auto stem = MakeChord({Own(0), Own(4)});
    EXPECT_FALSE(stem->IsToolEnabled(0x40, 16415, 0));
    CTieChunkData arriving(98);
    CTieChunkData leaving(99);
    // Slot 1 is the end where a tie arrives and slot 0 the end where it leaves. Only the leaving
    // tie turns the tool on.
    arriving.SetNoteAt(1, stem->GetLastNote());
    EXPECT_FALSE(stem->IsToolEnabled(0x40, 16415, 0));
    leaving.SetNoteAt(0, stem->GetLastNote());
    EXPECT_TRUE(stem->IsToolEnabled(0x40, 16415, 0));
    // The links are undone while the stem and both ties still exist; at the end of the scope the
    // ties are destroyed before the stem.
    arriving.RemoveNote(stem->GetLastNote());
    leaving.RemoveNote(stem->GetLastNote());
}

TEST(StemChunk, ChordBuildingAndRemoval) {
    auto stem = MakeChord({Own(4)});
    CNoteChunk* middle = stem->GetFirstNote();
    EXPECT_TRUE(stem->IsPresent());
    EXPECT_EQ(middle->GetStemChunk(), stem.get());

    CUndoTransaction direct(nullptr, nullptr, nullptr);
    CNoteChunk* top = CNoteChunk::InsertOnStem(&direct, stem.get(), Own(6));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(stem->GetNoteCount(), 2);
    EXPECT_EQ(stem->GetLastNote(), top);
    EXPECT_EQ(stem->FindNoteById(top->GetId()), top);
    EXPECT_EQ(stem->FindNoteByPitch(Own(4)), middle);

    // Moving a head to another stem takes it out of this chord.
    CStemChunk other(2, 4);
    // The second move returns false because the head is already on that stem.
    EXPECT_TRUE(top->MoveToStem(&other));
    EXPECT_FALSE(top->MoveToStem(&other));
    EXPECT_EQ(stem->GetNoteCount(), 1);
    EXPECT_EQ(other.GetFirstNote(), top);

    // Ownership passes to the caller here, which keeps the raw pointer top valid for the checks
    // below. With no stem left, a further removal returns null. A stem that has lost its last head
    // no longer counts as present.
    const std::unique_ptr<CNoteBaseChunk> removed = top->RemoveFromStem();
    EXPECT_EQ(removed.get(), top);
    EXPECT_EQ(top->GetStemChunk(), nullptr);
    EXPECT_EQ(top->RemoveFromStem(), nullptr);
    EXPECT_FALSE(other.IsPresent());
    EXPECT_TRUE(middle->Delete(&direct, 0));
    EXPECT_FALSE(stem->IsPresent());
}

TEST(StemChunk, ShiftMovesHeadsAcrossStaves) {
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    auto stem = MakeChord({Own(0), Own(2)});
    // The first number moves steps and the second moves staves, positive downwards: 0x88000 with 3
    // and 1 becomes 0x18003.
    stem->ShiftVerticallyUndoable(&direct, 3, 1);
    EXPECT_EQ(stem->GetNoteAt(0)->GetPitch(), Below(3));
    EXPECT_EQ(stem->GetNoteAt(1)->GetPitch(), Below(5));
    EXPECT_TRUE(stem->IsOnStaffBelow());
    // A preselected head stays where it is.
    CNoteChunk* lower = stem->GetNoteAt(0);
    CNoteChunk* upper = stem->GetNoteAt(1);
    upper->SetPreselected();
    // Two staves up from the staff below is the staff above, so 0x18003 becomes 0x208002. The
    // chord must be sorted again afterwards, because this head now has a larger word than the one
    // left at 0x18005.
    stem->ShiftVerticallyUndoable(&direct, -1, -2);
    EXPECT_EQ(lower->GetPitch(), 0x200000 + 0x8002);
    EXPECT_EQ(upper->GetPitch(), Below(5));
    // Sorted by whole pitch words, the head on the staff above now comes last.
    EXPECT_EQ(stem->GetLastNote(), lower);
}

}  // namespace
