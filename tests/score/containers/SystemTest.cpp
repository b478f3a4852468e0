/*
 * Tests a score column and its measures: defaults, links to neighbours, joined widths, measure
 * numbers, and the record read and written. Apart from the defaults and the record read, the tests
 * build a small score with TColumnScore, given the number of staves and then of columns, and ask a
 * column or measure for what follows from its place there. The record tests compare bytes, so they
 * pin the order and size of the fields. The last test writes a selection and reads it back through
 * the object factory.
 */
#include <gtest/gtest.h>

#include <utility>

#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/EnfReader.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"

using qvtest::Bytes;
using qvtest::TBytes;

namespace {

TEST(SystemTest, NewColumnHasTheDefaults) {
    CSystem column(5, 2);
    EXPECT_EQ(column.GetTag(), enf::Tag("syst"));
    EXPECT_EQ(column.GetNominalWidth(), 10668);
    EXPECT_EQ(column.GetLaidOutWidth(), 10668);
    EXPECT_EQ(column.GetStartTempo(), 120);
    EXPECT_EQ(column.GetStoredIndex(), -1);
    EXPECT_EQ(column.GetParam(CSystem::kParamMetricLength), 1);
    EXPECT_EQ(column.GetMeasureCount(), 2);
    EXPECT_EQ(column.GetMeasure(0), nullptr);
    EXPECT_EQ(column.GetBarline(true), nullptr);
    EXPECT_EQ(column.GetBarline(false), nullptr);
    // A width of 0 is raised to 1, and the nominal and the laid out width both take the raised
    // value.
    column.SetWidth(0);
    EXPECT_EQ(column.GetLaidOutWidth(), 1);
    EXPECT_EQ(column.GetNominalWidth(), 1);
    // The record read further down fills parameters 0 to 5; index 6 lies past them and has to read
    // as 0.
    EXPECT_EQ(column.GetParam(6), 0);
}

TEST(SystemTest, ConsecutiveColumnsShareTheirBarlines) {
    qvtest::TColumnScore score(2, 3);
    for (int i = 0; i < 3; ++i) {
        CSystem* column = score.Column(i);
        EXPECT_EQ(column->GetIndex(), i);
        EXPECT_EQ(column->GetMeasureCount(), 2);
        for (int s = 0; s < 2; ++s) {
            CMeasure* measure = column->GetMeasure(s);
            ASSERT_NE(measure, nullptr);
            EXPECT_EQ(measure->GetSystem(), column);
            EXPECT_EQ(measure->GetStaff(), score.Staff(s));
            EXPECT_EQ(score.Staff(s)->GetMeasure(i), measure);
        }
        ASSERT_NE(column->GetBarline(true), nullptr);
        ASSERT_NE(column->GetBarline(false), nullptr);
    }
    // The pointers themselves are compared: the right barline of one column is the same object as
    // the left barline of the next, so a change made through either column shows in both.
    EXPECT_EQ(score.Column(0)->GetBarline(false), score.Column(1)->GetBarline(true));
    EXPECT_EQ(score.Column(1)->GetBarline(false), score.Column(2)->GetBarline(true));
    EXPECT_EQ(score.Column(0)->GetNextSystem(), score.Column(1));
    EXPECT_EQ(score.Column(2)->GetPreviousSystem(), score.Column(1));
    EXPECT_EQ(score.Column(2)->GetNextSystem(), nullptr);
    EXPECT_EQ(score.Measure(1, 1)->GetNextMeasure(), score.Measure(2, 1));
    EXPECT_EQ(score.Measure(1, 1)->GetPreviousMeasure(), score.Measure(0, 1));
    // Measure takes the column first and the staff second, so these two lines walk down column 1
    // from the upper staff to the lower one and then off the end.
    EXPECT_EQ(score.Measure(1, 0)->GetMeasureBelow(false), score.Measure(1, 1));
    EXPECT_EQ(score.Measure(1, 1)->GetMeasureBelow(false), nullptr);
}

TEST(SystemTest, MeasuresUpAndDownTheColumnPassOverUnplacedOnesOnlyWhenAsked) {
    qvtest::TColumnScore score(3, 2);
    // The middle measure of column 1 is the unplaced one. From staff 0, going below gives staff 1
    // without skipping and staff 2 with it; from staff 2, going above gives staff 1 or staff 0.
    score.Measure(1, 1)->SetLaidOut(false);
    enum Way { kBelow, kAbove, kNext, kPrevious };
    struct Case {
        int column;
        int staff;
        Way way;
        bool skip;
        // Chooses the const or the non-const overload of the step, so that both are held to the
        // same answers.
        bool viaConst;
        int expectedColumn;  // -1 for none
        int expectedStaff;
    };
    const Case cases[] = {
        {1, 0, kBelow, false, true, 1, 1},     {1, 0, kBelow, true, false, 1, 2},
        {1, 2, kAbove, false, true, 1, 1},     {1, 2, kAbove, false, false, 1, 1},
        {1, 2, kAbove, true, true, 1, 0},      {1, 2, kAbove, true, false, 1, 0},
        {1, 1, kAbove, true, true, 1, 0},      {1, 1, kBelow, true, false, 1, 2},
        {1, 0, kAbove, false, true, -1, 0},    {1, 0, kAbove, false, false, -1, 0},
        {1, 2, kBelow, false, true, -1, 0},    {1, 2, kBelow, false, false, -1, 0},
        {0, 2, kNext, false, true, 1, 2},      {0, 2, kNext, false, false, 1, 2},
        {1, 2, kNext, false, true, -1, 0},     {1, 1, kNext, false, false, -1, 0},
        {1, 1, kPrevious, false, true, 0, 1},  {1, 1, kPrevious, false, false, 0, 1},
        {0, 2, kPrevious, false, true, -1, 0}, {0, 2, kPrevious, false, false, -1, 0},
    };
    // Taking the measure as auto& makes one instance for a const measure and one for a non-const
    // one, and each calls the matching overloads. The skip flag matters only for the steps up and
    // down the column.
    auto step = [](auto& from, Way way, bool skip) {
        switch (way) {
            case kBelow: return from.GetMeasureBelow(skip);
            case kAbove: return from.GetMeasureAbove(skip);
            case kNext: return from.GetNextMeasure();
            case kPrevious: return from.GetPreviousMeasure();
        }
        // Reached only if the value is none of the four ways. The null needs the type of the other
        // returns, because the lambda's return type is deduced and all returns must agree.
        return decltype(from.GetNextMeasure())(nullptr);
    };
    const char* const wayNames[] = {"below", "above", "next", "previous"};
    for (const Case& c : cases) {
        CMeasure& from = *score.Measure(c.column, c.staff);
        const CMeasure* found = c.viaConst ? step(std::as_const(from), c.way, c.skip) : step(from, c.way, c.skip);
        EXPECT_EQ(found, c.expectedColumn < 0 ? nullptr : score.Measure(c.expectedColumn, c.expectedStaff))
            << c.column << "/" << c.staff << " " << wayNames[c.way] << (c.skip ? " skipping" : "")
            << (c.viaConst ? " const" : "");
    }
}

TEST(SystemTest, JoinedWidthFollowsBarlinesThatForbidABreak) {
    qvtest::TColumnScore score(1, 4);
    score.Column(0)->SetWidth(1000);
    score.Column(1)->SetWidth(2000);
    score.Column(2)->SetWidth(3000);
    // The value 2 on a column's right barline forbids a break after that column. With it on
    // columns 0 and 1, the first three columns hang together: 1000 + 2000 + 3000 = 6000. Column 2
    // has no such barline, so its joined width is its own 3000 and column 3 is not joined to it.
    score.Column(0)->GetBarline(false)->SetParam(CBarlineChunk::kParamPageLayout, 2);
    score.Column(1)->GetBarline(false)->SetParam(CBarlineChunk::kParamPageLayout, 2);
    EXPECT_EQ(score.Column(0)->GetJoinedWidth(), 6000);
    EXPECT_EQ(score.Column(2)->GetJoinedWidth(), 3000);
    EXPECT_TRUE(score.Column(1)->IsJoinedToPrevious());
    EXPECT_FALSE(score.Column(3)->IsJoinedToPrevious());
}

TEST(SystemTest, RecordReadsParameterZeroAsSigned) {
    // The fields in order: the part, two barlines, the time signature, one more reference left at
    // 0, the measures, the width, and then six parameters. Parameter 0 takes 16 bits, parameters 1
    // to 4 take 32 bits each and parameter 5 takes 8.
    const Bytes body = TBytes()
                           .U32(1)
                           .U32(2)
                           .U32(3)
                           .U32(4)
                           .U32(0)
                           .Ids({7, 8})
                           .U32(5000)
                           .U16(0xFFFE)
                           .U32(9144)
                           .U32(10)
                           .U32(0xFFFFF726)
                           .U32(12)
                           .U8(0);
    auto reader = qvtest::ReaderOver(body);
    CSystem column(9);
    column.Read(*reader);
    // The read must use up the record exactly; a field read with the wrong size would leave the
    // position short of the end or past it.
    EXPECT_EQ(reader->GetPosition(), reader->GetSize());
    EXPECT_EQ(column.GetRefList(CSystem::kRefPart), TRefIds{1});
    EXPECT_EQ(column.GetRefList(CSystem::kRefBarlines), (TRefIds{2, 3}));
    EXPECT_TRUE(column.HasTimeSignatureRef());
    EXPECT_EQ(column.GetRefList(CSystem::kRefMeasures), (TRefIds{7, 8}));
    EXPECT_EQ(column.GetMeasureCount(), 2);
    EXPECT_EQ(column.GetNominalWidth(), 5000);
    // The 16-bit 0xFFFE has to be widened with its sign to give -2 and not 65534. The 32-bit
    // 0xFFFFF726 gives -2266.
    const int32_t params[] = {-2, 9144, 10, -2266, 12, 0};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(column.GetParam(i), params[i]) << i;
}

TEST(SystemTest, WritesTheColumnAndThenItsMeasures) {
    qvtest::TColumnScore score(1, 1);
    CSystem* column = score.Column(0);
    column->SetParam(0, -2);
    column->SetParam(4, 7);
    // A new column holds 1 here, so it is cleared to match the zeros in the expected record.
    column->SetParam(CSystem::kParamMetricLength, 0);
    CEnfWriter writer;
    column->Write(writer, false);
    const Bytes body = TBytes()
                           .U32(score.part->GetId())
                           .U32(column->GetBarline(true)->GetId())
                           .U32(column->GetBarline(false)->GetId())
                           .U32(0)
                           .U32(0)
                           .Ids({column->GetMeasure(0)->GetId()})
                           .U32(10668)
                           .U16(0xFFFE)
                           .U32(0)
                           .U32(0)
                           .U32(0)
                           .U32(7)
                           .U8(0);
    const Bytes head = TBytes().Record("syst", column->GetId(), body);
    ASSERT_GT(writer.GetSize(), head.size());
    const Bytes written = writer.GetBuffer();
    EXPECT_EQ(Bytes(written.begin(), written.begin() + head.size()), head);
    // The measure's record follows.
    EXPECT_EQ(Bytes(written.begin() + head.size(), written.begin() + head.size() + 4),
              TBytes().Tag("meas").Get());
}

TEST(SystemTest, MultiRestCountsAdvanceTheMeasureNumbers) {
    qvtest::TColumnScore score(1, 4);
    // A count of 4 makes column 1 stand for measures 2 to 5, so column 2 is number 6. A count of 1
    // advances by one like a plain column, which gives 7 for column 3 and 8 for the barline that
    // ends it.
    score.Column(1)->SetMultiRestCount(4);
    score.Column(2)->SetMultiRestCount(1);
    // Numbered from the document's starting number, 1 by default.
    const int32_t numbers[] = {1, 2, 6, 7};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(score.Column(i)->GetMeasureNumber(), numbers[i]) << i;
    EXPECT_EQ(score.Column(3)->GetBarline(false)->GetMeasureNumber(), 8);
}

TEST(SystemTest, SelectionWriteTakesTheOwnStartClefFirstAndNoMidiMeta) {
    qvtest::TColumnScore score(1, 1);
    CMeasure* measure = score.Measure(0, 0);
    auto* text = new qvtest::CPlainChunk(enf::Tag("text"), 901, 100);
    auto* meta = new qvtest::CPlainChunk(enf::Tag("meta"), 902, 200);
    // The clef is adopted last on purpose: the write has to bring it to the front, which the order
    // of adoption would not do.
    auto* clef = new CClefChunk(903);
    measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(text));
    measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(meta));
    measure->AdoptChunk(std::unique_ptr<CMeasureChunk>(clef));
    // The staff's measures are chained once the clef is in place, and the check below makes sure
    // the measure now takes this clef as its own start clef.
    score.Staff(0)->ChainMeasures();
    ASSERT_EQ(measure->GetStartClef(), clef);
    measure->SetSelected(true);
    EXPECT_FALSE(meta->IsSelected());
    EXPECT_TRUE(text->IsSelected());
    // The clef is taken out of the selection but is still expected in the output: the measure's
    // own start clef is written even when it is not selected.
    clef->SetSelected(false);
    CEnfWriter writer;
    measure->Write(writer, true);
    CEnfReader reader;
    reader.InitFromWriter(writer);
    TObjectList list;
    // The plain chunks use the tags of real chunk types, so the factory has to make plain chunks
    // for these tags while the stream is read. The former makers are kept to be put back.
    const auto formerText = CObjectFactory::Replace(enf::Tag("text"), &qvtest::CPlainChunk::Make);
    const auto formerMeta = CObjectFactory::Replace(enf::Tag("meta"), &qvtest::CPlainChunk::Make);
    const bool read = ReadObjectStream(list, reader);
    // The makers are put back before the result is asserted, because a failing ASSERT leaves the
    // test at once and later tests would then run with the replaced makers.
    CObjectFactory::Replace(enf::Tag("text"), formerText);
    CObjectFactory::Replace(enf::Tag("meta"), formerMeta);
    ASSERT_TRUE(read);
    std::vector<uint32_t> ids;
    for (CScoreObject* object : list) ids.push_back(object->GetId());
    // The measure comes first, then its clef 903, then the text 901. The meta chunk 902 was not
    // selected and is missing.
    EXPECT_EQ(ids, (std::vector<uint32_t>{measure->GetId(), 903, 901}));
    ASSERT_GE(list.GetCount(), 1u);
    // The measure's own list of references has to match the chunks that were written, in the same
    // order, without an entry for 902.
    EXPECT_EQ(list[0]->GetRefList(CMeasure::kRefChunks), (TRefIds{903, 901}));
}

}  // namespace
