/*
 * Checks the record that holds a stave's stems in a fixed set of slots, and the exceptions it
 * raises. Stems enter by index, by sorted insert or in bulk from a candidate list, and each way
 * has its own limit and its own answer when the record is full. Slots beyond the count can still
 * be read and written, so clearing has to reach them too. Most checks compare the text of the
 * thrown exception, which carries the offending index.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/staves/StaveTable.h"

namespace {

// The text of whatever the call throws ("" when it throws nothing).
std::string Thrown(const std::function<void()>& f) {
    // Only the CLocExc family is turned into text; an exception of another type passes through and
    // fails the test.
    try {
        f();
    } catch (const CLocExc& e) {
        return e.GetText();
    }
    return "";
}

TEST(LocExcTest, EveryKindNamesItselfAndItsNumber) {
    struct TCase {
        std::function<void()> raise;
        const char* text;
    } cases[] = {
        {[] { throw CLocExc(); }, "CLocExc - unknown"},
        {[] { throw CLocExc_BadNum(-3); }, "CLocExc_BadNum(-3)"},
        {[] { throw CLocExc_BadNumStem(256); }, "CLocExc_BadNumStem(256)"},
        {[] { throw CLocExc_NoEmptyStem(); }, "CLocExc_NoEmptyStem"},
        {[] { throw CLocExc_BadStaveParams(); }, "CLocExc_BadStaveParams"},
        {[] { throw CLocExc_BadStaveParamsTrBufNum(11); }, "CLocExc_BadStaveParamsTrBufNum(11)"},
        {[] { throw CLocExc_BadStaveParamsTrBuf(); }, "CLocExc_BadStaveParamsTrBuf"},
        {[] { throw CLocExc_BadStaveParamsCut(); }, "CLocExc_BadStaveParamsCut"},
        {[] { throw CLocExc_NoStemsInBeam(); }, "CLocExc_NoStemsInBeam"},
        {[] { throw CLocExc_BadNumStave(64); }, "CLocExc_BadNumStave(64)"},
        {[] { throw CLocExc_NoMemory(); }, "CLocExc_NoMemory"},
        {[] { throw CLocExc_BadNumNote(16); }, "CLocExc_BadNumNote(16)"},
        {[] { throw CLocExc_NoEmptyNote(); }, "CLocExc_NoEmptyNote"},
        {[] { throw CLocExc_NoTakenNote(); }, "CLocExc_NoTakenNote"},
        {[] { throw CLocExc_NoEmptyNoteTry(); }, "CLocExc_NoEmptyNoteTry"},
        {[] { throw CLocExc_NotRecognizedBeam(); }, "CLocExc_NotRecognizedBeam"},
        {[] { throw CLocExc_BadRect(1, 2, 3, 4); }, "CLocExc_BadRect(1,2,3,4)"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Thrown(c.raise), c.text);
    // The numbered kinds are caught as CLocExc_BadNum with their number.
    try {
        // Thrown as the derived kind and caught by reference to the base, so the number must be
        // readable without knowing which kind it was.
        throw CLocExc_BadNumStave(-1);
    } catch (const CLocExc_BadNum& e) {
        EXPECT_EQ(e.GetNumber(), -1);
    }
}

CLocStem StemAt(int left) {
    CLocStem stem;
    stem.stem.left = left;
    stem.stem.right = left + 2;
    stem.stem.bottom = 40;
    return stem;
}

std::unique_ptr<CStaveRecord> RecordWith(int count) {
    auto record = std::make_unique<CStaveRecord>(nullptr);
    // Inserting at i while the count is i appends. The left edges fall from 1000 by one each time,
    // which gives the right-to-left order that sorted inserts keep.
    for (int i = 0; i < count; ++i) record->InsertStem(i, StemAt(1000 - i));
    return record;
}

TEST(StaveRecordTest, IndicesOutsideTheRecordThrowTheirNumber) {
    auto record = RecordWith(0);
    // GetStem checks against the 256 slots and not against the count, so slot 255 of an empty
    // record is readable. A right edge of 0 marks it as cleared, since StemAt sets right to left +
    // 2.
    EXPECT_EQ(record->GetStem(255).stem.right, 0);  // the cleared last slot
    EXPECT_EQ(Thrown([&] { record->GetStem(256); }), "CLocExc_BadNumStem(256)");
    EXPECT_EQ(Thrown([&] { record->GetStem(-1); }), "CLocExc_BadNumStem(-1)");
    // InsertStem (count) appends, count + 1 throws.
    record->InsertStem(0, StemAt(30));
    EXPECT_EQ(Thrown([&] { record->InsertStem(2, StemAt(20)); }), "CLocExc_BadNumStem(2)");
    record->InsertStem(1, StemAt(20));
    EXPECT_EQ(record->Count(), 2);
    EXPECT_EQ(record->GetStem(1).stem.left, 20);
    // Removing the last chord clears its slot.
    record->RemoveStem(1);
    EXPECT_EQ(record->Count(), 1);
    EXPECT_EQ(record->GetStem(1).stem.right, 0);
    EXPECT_EQ(Thrown([&] { record->RemoveStem(1); }), "CLocExc_BadNumStem(1)");
    // A full record takes no more.
    auto full = RecordWith(256);
    // Index 255 is a valid slot, but the insert would push the last stem out of the record, so it
    // throws and the count stays at 256.
    EXPECT_EQ(Thrown([&] { full->InsertStem(255, StemAt(0)); }), "CLocExc_BadNumStem(255)");
    EXPECT_EQ(full->Count(), 256);
}

TEST(StaveRecordTest, SortedInsertKeepsRightToLeftAndMarksBoth) {
    auto record = RecordWith(0);
    for (int left : {30, 20, 10}) record->InsertStem(record->Count(), StemAt(left));
    CLocStem added = StemAt(25);
    // 25 belongs between 30 and 20, so it lands at index 1 and the stems at 20 and 10 move up one.
    // The mark is set on the caller's stem as well as on the stored one, which is why the argument
    // is a named variable; the neighbours stay unmarked.
    record->InsertStemSorted(added);
    ASSERT_EQ(record->Count(), 4);
    const int expected[] = {30, 25, 20, 10};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(record->GetStem(i).stem.left, expected[i]);
    EXPECT_EQ(added.shared, 1);
    EXPECT_EQ(record->GetStem(1).shared, 1);
    EXPECT_EQ(record->GetStem(0).shared, 0);
    // 255 chords: ignored.
    auto full = RecordWith(255);
    CLocStem late = StemAt(5);
    // Sorted insert stops one short of the 256 that InsertStem reaches, and does so without
    // throwing. The unset mark on the caller's stem tells that it was not taken.
    full->InsertStemSorted(late);
    EXPECT_EQ(full->Count(), 255);
    EXPECT_EQ(late.shared, 0);
}

// Clear leaves every slot as a new record has it, however the slot was written: through a
// reference handed out beyond the count, by inserting, or by the moves of an insert and a remove.
TEST(StaveRecordTest, ClearResetsEverySlotWrittenSinceTheLastClear) {
    const struct TCase {
        const char* name;
        std::function<void(CStaveRecord&)> write;
    } cases[] = {
        {"handed out beyond the count", [](CStaveRecord& r) { r.GetStem(200).stem = TRect{1, 2, 3, 4}; }},
        {"the last slot", [](CStaveRecord& r) { r.GetStem(255).headCount = 2; }},
        {"inserted", [](CStaveRecord& r) { for (int i = 0; i < 40; ++i) r.InsertStem(0, StemAt(i)); }},
        {"moved up and removed",
         [](CStaveRecord& r) {
             // After three inserts and one removal the count is 2, so the write to slot 2 below
             // lands just beyond it. A Clear that reset only the counted slots would leave that
             // one dirty.
             for (int i = 0; i < 3; ++i) r.InsertStem(0, StemAt(i));
             r.RemoveStem(0);
             r.GetStem(2).valid = 1;
         }},
        {"sorted in", [](CStaveRecord& r) {
             CLocStem chord = StemAt(7);
             r.InsertStemSorted(chord);
         }},
    };
    // This has to be a copy, because the record it is read from is gone at the end of the
    // statement.
    const CLocStem fresh = RecordWith(0)->GetStem(0);
    for (const TCase& c : cases) {
        auto record = RecordWith(0);
        c.write(*record);
        record->Clear();
        // Twice: a slot written after a Clear is reset by the next one.
        c.write(*record);
        record->Clear();
        EXPECT_EQ(record->Count(), 0) << c.name;
        // Runs over every slot, not just the counted ones, since the count is already 0 here.
        for (int i = 0; i < CStaveRecord::kStems; ++i)
            EXPECT_TRUE(record->GetStem(i) == fresh) << c.name << ", slot " << i;
    }
}

// The candidate list starts with its length, followed by left, top, right and bottom for each
// entry. The second entry runs from 60 to 60, so it has no width and is skipped: three candidates
// give two stems.
TEST(StaveRecordTest, AddStemsNeedsParametersAndRoom) {
    TStaveRecord stave{};
    stave.sampleCount = 2;
    stave.spacing = 20;
    for (int s = 0; s < 2; ++s) {
        stave.samples[s].x = s * 400;
        stave.samples[s].lineCount = 5;
        for (int l = 0; l < 5; ++l) stave.samples[s].y[l] = 100 + 20 * l;
    }
    stave.rightX = 400;
    const uint16_t page[2] = {500, 300};
    int16_t row[4] = {};
    int16_t* rows[11] = {row, row, row, row, row, row, row, row, row, row, row};
    // Three candidates, the middle one empty.
    const int16_t candidates[] = {3, 50, 90, 52, 140, 60, 90, 60, 140, 40, 100, 42, 160};
    auto record = RecordWith(0);
    EXPECT_EQ(Thrown([&] { record->AddStems(rows, candidates); }), "CLocExc_BadStaveParams");
    EXPECT_EQ(record->Count(), 0);
    // Set must come before AddStems; without it the call above threw and added nothing.
    record->Params().Set(&stave, page, 22, 25, false);
    record->AddStems(rows, candidates);
    ASSERT_EQ(record->Count(), 2);
    EXPECT_EQ(record->GetStem(0).stem.left, 50);
    EXPECT_EQ(record->GetStem(1).firstRect.bottom, 160);
    // AddStems also hands the rows to the parameters, so the last of the 11 can now be fetched.
    EXPECT_EQ(record->Params().GetTransferRow(10), row);
    auto full = RecordWith(255);
    full->Params().Set(&stave, page, 22, 25, false);
    // With 255 stems there is no room for even the first candidate. Unlike the sorted insert,
    // which ignores the stem, this throws, and the count is left as it was.
    EXPECT_EQ(Thrown([&] { full->AddStems(rows, candidates); }), "CLocExc_NoEmptyStem");
    EXPECT_EQ(full->Count(), 255);
}

}  // namespace
