/*
 * Runs edits of dynamics marks on one staff of twelve measures and sets its links beside those of
 * a whole-staff relink, for the edit, its undo and its redo. Links walks the live score and takes
 * a snapshot of pointers; RelinkedAgain checks the order of the user lists, relinks the staff in
 * place and takes another. The parameter cases supply the edits, each run as one transaction so
 * that one undo reverts it. A separate test without a score checks that a mark and its events
 * agree on their links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/TestDocument.h"

namespace {

constexpr uint32_t kDynamicsQuarter = 1u << 7;
constexpr int kDynamicsColumns = 12;
constexpr int32_t kInside = 8000;
constexpr int32_t kPiano = 5;
constexpr int32_t kForte = 8;

// Everything the dynamics links of a staff decide: per measure its marks in force at start and end
// and its events' marks; per mark its user lists and its events.
struct TDynamicsLinks {
    struct TMeasure {
        const void* start;
        const void* end;
        std::vector<const void*> events;
        bool operator==(const TMeasure&) const = default;
    };
    struct TMark {
        const void* mark;
        std::vector<CMeasure*> startUsers;
        std::vector<CMeasure*> endUsers;
        std::vector<const void*> events;
        bool operator==(const TMark&) const = default;
    };
    std::vector<TMeasure> measures;
    std::vector<TMark> marks;
    // Pointers are compared as identities and not followed, so two snapshots are equal only if
    // they name the same objects in the same order.
    bool operator==(const TDynamicsLinks&) const = default;
};

class DynamicsChain : public testing::Test {
public:
    CMeasure* Measure(int c) const { return m_manager->GetSystem(c)->GetMeasure(0); }
    CUndoTransaction& T() { return m_doc.GetTransaction(); }
    // Has to run inside Step, since it works on the open transaction. A failed ASSERT leaves only
    // this function, so the calling change carries on.
    void Mark(int c, int32_t position, int32_t kind) {
        ASSERT_NE(CDynaSymbolChunk::CreateDynamics(&T(), Measure(c), kind, position), nullptr);
    }
    // Counts marks in chunk order from 0. nth drops only when the tag matches, so with nth 1 the
    // first mark is passed over and the second returned. With too few marks the result is nullptr.
    CDynaSymbolChunk* MarkIn(int c, int nth = 0) const {
        for (CMeasureChunk* chunk : Measure(c)->GetChunks()) {
            if (chunk->GetTag() == CDynaSymbolChunk::kTag && nth-- == 0) return static_cast<CDynaSymbolChunk*>(chunk);
        }
        return nullptr;
    }

protected:
    void SetUp() override {
        m_manager = qvtest::MakeGridScore(m_doc, 1, kDynamicsColumns, [](CUndoTransaction& direct, CMeasure& measure, int, int) {
            measure.CreateStemAt(&direct, 0x88003, 0.0, kDynamicsQuarter, 0);
            measure.CreateStemAt(&direct, 0x88004, 0.5, kDynamicsQuarter, 0);
        });
        m_staff = m_manager->GetStaff(0);
        // Marks at the start of measure 0, inside measure 4 and at the start of measure 8.
        Step([&] {
            Mark(0, 0, kPiano);
            Mark(4, kInside, kForte);
            Mark(8, 0, kPiano);
        });
        // Without this the fixture's own marks would be an undo step too; now the tested change is
        // the only one to take back.
        m_doc.GetHistory().Clear();
    }

    void Step(const std::function<void()>& change) {
        T().Begin(0);
        change();
        T().Commit();
    }

    TDynamicsLinks Links() const {
        TDynamicsLinks links;
        std::vector<CDynaSymbolChunk*> marks;
        for (int c = 0; c < kDynamicsColumns; ++c) {
            CMeasure* measure = Measure(c);
            TDynamicsLinks::TMeasure m{measure->GetStartDynamics(), measure->GetEndDynamics(), {}};
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) m.events.push_back(event->GetDynamics());
                if (chunk->GetTag() == CDynaSymbolChunk::kTag) marks.push_back(static_cast<CDynaSymbolChunk*>(chunk));
            }
            links.measures.push_back(std::move(m));
        }
        for (CDynaSymbolChunk* mark : marks) {
            std::vector<const void*> events(mark->GetVerticalEvents().begin(), mark->GetVerticalEvents().end());
            // A mark promises no order for its events, so they are sorted by address before
            // snapshots are compared.
            std::sort(events.begin(), events.end());
            links.marks.push_back({mark, mark->GetStartMeasures(), mark->GetEndMeasures(), std::move(events)});
        }
        return links;
    }

    // The links as the whole staff relinks them; the user lists must already be in column order.
    TDynamicsLinks RelinkedAgain() {
        // The order is checked on the lists as found, before the relink below. Binding to the
        // member keeps the temporary from Links alive for the whole loop.
        for (const TDynamicsLinks::TMark& mark : Links().marks) {
            for (const std::vector<CMeasure*>* users : {&mark.startUsers, &mark.endUsers}) {
                EXPECT_TRUE(std::is_sorted(users->begin(), users->end(), [](CMeasure* a, CMeasure* b) {
                    return a->GetSystem()->GetIndex() < b->GetSystem()->GetIndex();
                })) << "the users of a mark are out of column order";
            }
        }
        // This changes the live staff, so a following undo or redo starts from the relinked state.
        m_staff->RelinkDynamics();
        return Links();
    }

    qvtest::CTestDocument m_doc;
    CSystemManager* m_manager = nullptr;
    CStaff* m_staff = nullptr;
};

// The name becomes part of the test's name, so it must be unique in the suite and free of spaces
// and punctuation.
struct TDynamicsCase {
    const char* name;
    std::function<void(DynamicsChain&)> change;
};

class DynamicsChainEdits : public DynamicsChain, public testing::WithParamInterface<TDynamicsCase> {};

TEST_P(DynamicsChainEdits, LinksAfterChangeUndoAndRedoEqualAWholeStaffRelink) {
    const TDynamicsLinks initial = Links();
    ASSERT_EQ(initial, RelinkedAgain());
    ASSERT_EQ(initial.measures[5].start, MarkIn(4)) << "the fixture's run reaches past the mark's measure";
    Step([&] { GetParam().change(*this); });
    EXPECT_EQ(Links(), RelinkedAgain()) << "after the change";
    ASSERT_TRUE(m_doc.GetHistory().Undo());
    EXPECT_EQ(Links(), RelinkedAgain()) << "after the undo";
    ASSERT_TRUE(m_doc.GetHistory().Redo());
    EXPECT_EQ(Links(), RelinkedAgain()) << "after the redo";
}

using D = DynamicsChain;
// Marks in measures 0, 4 and 8 give the fixture three runs. The cases put a new mark into each run
// and delete each of the three marks once, so the first, a middle and the last run are all
// covered.
INSTANTIATE_TEST_SUITE_P(
    Edits, DynamicsChainEdits,
    testing::Values(
        TDynamicsCase{"MarkInsideARun", [](D& f) { f.Mark(2, kInside, kForte); }},
        TDynamicsCase{"MarkAtARunsStart", [](D& f) { f.Mark(6, 0, kForte); }},
        TDynamicsCase{"MarkBeforeAllOthers", [](D& f) { f.Mark(0, 0, kForte); }},
        TDynamicsCase{"SecondMarkInAMeasure", [](D& f) { f.Mark(4, kInside + 1000, kPiano); }},
        TDynamicsCase{"MarkInTheLastMeasure", [](D& f) { f.Mark(11, kInside, kForte); }},
        TDynamicsCase{"MarkJustBeforeTheNextOne", [](D& f) { f.Mark(7, kInside, kForte); }},
        TDynamicsCase{"FirstMarkDeleted", [](D& f) { f.MarkIn(0)->Delete(&f.T(), 0); }},
        TDynamicsCase{"MiddleMarkDeleted", [](D& f) { f.MarkIn(4)->Delete(&f.T(), 0); }},
        TDynamicsCase{"LastMarkDeleted", [](D& f) { f.MarkIn(8)->Delete(&f.T(), 0); }},
        TDynamicsCase{"TwoMarksInserted", [](D& f) {
            // The later column comes first, so the second insertion has to fit in front of links
            // made by the first. Both share one undo step.
            f.Mark(10, 0, kForte);
            f.Mark(1, kInside, kForte);
        }}),
    [](const testing::TestParamInfo<TDynamicsCase>& info) { return std::string(info.param.name); });

TEST(DynamicsEvents, EventsLeaveTheMarkInAnyOrder) {
    CDynaSymbolChunk mark(1, kPiano);
    std::vector<std::unique_ptr<CVerticalEventChunk>> events;
    for (int i = 0; i < 6; ++i) {
        events.push_back(std::make_unique<CVerticalEventChunk>(static_cast<uint32_t>(i + 2)));
        events.back()->SetDynamics(&mark);
    }
    const auto listed = [&] {
        std::vector<CVerticalEventChunk*> list = mark.GetVerticalEvents();
        std::sort(list.begin(), list.end());
        return list;
    };
    // Leaving in the order 1, 4, 0, 5 takes events from the middle and from both ends and keeps 2
    // and 3. The mark's list must match the events that still name it, so both directions of the
    // link are checked.
    for (int leaving : {1, 4, 0, 5}) {
        events[size_t(leaving)]->SetDynamics(nullptr);
        std::vector<CVerticalEventChunk*> expected;
        for (const auto& event : events) {
            if (event->GetDynamics() == &mark) expected.push_back(event.get());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed(), expected) << "after event " << leaving << " left";
    }
    // Events 2 and 3 are still linked here; destroying them must take them off the mark's list.
    events.clear();
    EXPECT_TRUE(mark.GetVerticalEvents().empty());
}

}  // namespace
