/*
 * Checks the column and staff bookkeeping of a part: lookups by id, total width, first staff and
 * measure, voice masks, start tempos and the insertion of a column. The rule behind much of it is
 * that neighbouring columns share one barline object, the end of one being the start of the next.
 * Three columns therefore have four barlines, and an insertion has to rewire a neighbour as well
 * as the new column.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

TEST(SystemManagerLookup, BarlinesMeasuresAndWidths) {
    qvtest::TColumnScore model(2, 3);
    const CSystemManager* manager = model.manager;
    // End barlines are looked up through the manager; the opening barline of the first column is
    // no column's end and is looked up through the part below.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(manager->FindBarlineById(model.Column(c)->GetBarline(false)->GetId()),
                  model.Column(c)->GetBarline(false));
        EXPECT_EQ(manager->FindMeasureById(model.Measure(c, 1)->GetId()), model.Measure(c, 1));
    }
    EXPECT_EQ(model.part->FindStartBarline(model.Column(0)->GetBarline(true)->GetId()), model.Column(0)->GetBarline(true));
    // An id that belongs to another kind of object gives null, not a wrongly typed result.
    EXPECT_EQ(manager->FindBarlineById(model.Measure(0, 0)->GetId()), nullptr);
    EXPECT_EQ(manager->FindMeasureById(model.Column(1)->GetId()), nullptr);

    model.Column(0)->SetParam(1, 300);
    model.Column(0)->SetParam(2, 40);
    model.Column(2)->SetWidth(5000);
    // Columns 0 and 1 count with the default width and column 2 with 5000. The two parameters of
    // column 0 add 300 + 40 = 340 on top.
    EXPECT_EQ(manager->GetTotalWidth(), 2 * CSystem::kDefaultWidth + 5000 + 340);

    // With the first staff's measures left out of the layout the second staff comes first.
    for (int c = 0; c < 3; ++c) model.Measure(c, 0)->SetLaidOut(false);
    // With false the layout state is ignored; with true only measures that are laid out count, and
    // null is returned once none is left.
    EXPECT_EQ(manager->GetFirstStaff(false), model.Staff(0));
    EXPECT_EQ(manager->GetFirstStaff(true), model.Staff(1));
    EXPECT_EQ(manager->GetFirstMeasure(false), model.Measure(0, 0));
    EXPECT_EQ(manager->GetFirstMeasure(true), model.Measure(0, 1));
    for (int c = 0; c < 3; ++c) model.Measure(c, 1)->SetLaidOut(false);
    EXPECT_EQ(manager->GetFirstStaff(true), nullptr);
    EXPECT_EQ(manager->GetFirstMeasure(true), nullptr);
}

TEST(SystemManagerLookup, ADefaultPartHasOneStaffAndOneColumn) {
    qvtest::CTestDocument doc;
    // The score must be in the document first, since InitDefault is handed the document's score.
    doc.SetScore(std::make_unique<CScore>());
    CPart part(static_cast<uint32_t>(doc.GetIdCounter().Next()));
    part.InitDefault(doc.GetScore());
    const CSystemManager* manager = part.GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 1);
    ASSERT_EQ(manager->GetSystemCount(), 1);
    EXPECT_EQ(manager->GetSystem(0)->GetNominalWidth(), 100);
    ASSERT_NE(manager->GetStaff(0)->GetMeasure(0), nullptr);
    EXPECT_EQ(manager->GetStaff(0)->GetMeasure(0), manager->GetSystem(0)->GetMeasure(0));
    EXPECT_NE(manager->GetSystem(0)->GetBarline(true), nullptr);
    EXPECT_NE(manager->GetSystem(0)->GetBarline(false), nullptr);
    std::vector<uint16_t> masks;
    part.GetVoiceUsageMasks(masks);
    // One staff gives one mask, and it is 0 because no voice holds a note yet.
    EXPECT_EQ(masks, std::vector<uint16_t>{0});
}

TEST(SystemManagerLookup, VoiceMasksOfTheRegularStaves) {
    qvtest::TColumnScore model(2, 2);
    CUndoTransaction& t = model.Transaction();
    t.Begin(44000);
    model.Staff(1)->GetOrCreateOssiaAbove(&t, 0, model.Staff(1));
    // The ossia above the second staff moves that staff to index 2, so both stems land on the
    // regular staff. They use voices 2 and 0 in different columns, and the staff's mask joins
    // them: 4 + 1 = 5. The ossia itself gets no entry, hence two masks for three staves.
    model.Measure(1, 2)->CreateStemAt(&t, 0x88000, 0.0, 1u << 7, 2);
    model.Measure(0, 2)->CreateStemAt(&t, 0x88000, 0.0, 1u << 7, 0);
    t.Commit();
    std::vector<uint16_t> masks;
    model.part->GetVoiceUsageMasks(masks);
    EXPECT_EQ(masks, (std::vector<uint16_t>{0, 0x5}));
}

TEST(SystemManagerLookup, StartTemposFollowTheMarksOfTheColumnBefore) {
    qvtest::TColumnScore model(1, 3);
    auto* mark = new CTempoMarkChunk(static_cast<uint32_t>(model.doc.GetIdCounter().Next()));
    mark->SetTempo(4, 0, 90, true);
    ASSERT_TRUE(model.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(mark)));
    model.Column(0)->SetStartTempo(77);
    model.manager->PropagateStartTempo();
    // The first column has no column before it and keeps the 77 set by hand, even though it
    // contains the mark. Column 2 gets the mark's tempo through column 1, which has no mark of its
    // own.
    EXPECT_EQ(model.Column(0)->GetStartTempo(), 77);
    EXPECT_EQ(model.Column(1)->GetStartTempo(), mark->GetQuarterTempo());
    EXPECT_EQ(model.Column(2)->GetStartTempo(), mark->GetQuarterTempo());
}

TEST(SystemManagerStructure, AnInsertedColumnTakesItsBarlinesFromItsNeighbours) {
    // Columns 0..2 with barlines b0..b3; "new" is the inserted column's own barline.
    struct TCase {
        const char* name;
        int32_t index;
        bool newAtStart;
        int start;  // barline of the new column: 0..3 one of b0..b3, -1 the new one
        int end;
    };
    // Old column i runs from b(i) to b(i+1). Inserting at 1 normally gives b1 as start and the new
    // barline as end; with newAtStart the new barline comes first and b1 closes the column. Before
    // the first column the flag makes no difference, because b0 must remain the start of the old
    // first column.
    const TCase cases[] = {
        {"before the first", 0, false, -1, 0},
        {"before the first, new at start", 0, true, -1, 0},
        {"between the first two", 1, false, 1, -1},
        {"between the first two, new at start", 1, true, -1, 1},
        {"after the last", 3, false, 3, -1},
        {"after the last, new at start", 3, true, -1, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The insertion is not undone, so each case needs a fresh model.
        qvtest::TColumnScore model(1, 3);
        std::vector<CBarlineChunk*> old{model.Column(0)->GetBarline(true)};
        for (int i = 0; i < 3; ++i) old.push_back(model.Column(i)->GetBarline(false));
        // The id is drawn beforehand so that the new barline can be recognised by it below.
        const uint32_t barlineId = model.doc.GetIdCounter().Next();
        CSystem* column = model.manager->InsertSystemAt(model.doc.GetIdCounter().Next(), barlineId, c.index, c.newAtStart);
        ASSERT_EQ(model.manager->GetSystemCount(), 4);
        ASSERT_EQ(model.Column(c.index), column);
        CBarlineChunk* start = column->GetBarline(true);
        CBarlineChunk* end = column->GetBarline(false);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        // The barline is turned into its index in the old list, or -1 for the new one. One that is
        // neither would give 4, which no case expects.
        EXPECT_EQ(start->GetId() == barlineId ? -1 : int(std::find(old.begin(), old.end(), start) - old.begin()), c.start);
        EXPECT_EQ(end->GetId() == barlineId ? -1 : int(std::find(old.begin(), old.end(), end) - old.begin()), c.end);
        // Neighbours still share their barlines and the numbers run on.
        for (int i = 0; i + 1 < 4; ++i) {
            EXPECT_EQ(model.Column(i)->GetBarline(false), model.Column(i + 1)->GetBarline(true)) << i;
            EXPECT_EQ(model.Column(i + 1)->GetMeasureNumber(), model.Column(i)->GetMeasureNumber() + 1) << i;
        }
    }
}

}  // namespace
