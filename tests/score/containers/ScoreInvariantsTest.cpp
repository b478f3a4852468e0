/*
 * Checks the walk that looks for broken links between the objects of a score. It answers an empty
 * string while the links agree and otherwise a text describing the break. The first test runs it
 * on a built score and again after edits; the second damages one link at a time in a fresh score.
 * Each damaging function hands back another that undoes the damage, and the walk must find the
 * link broken before that runs and whole afterwards. Ownership matters throughout: an object taken
 * from its manager has to stay alive until it is put back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// Two staves through two columns: a chord in each measure of the second staff, a clef at its start
// and a slur from its first measure to its second.
struct TLinkedScore {
    qvtest::TColumnScore score{2, 2};
    // Has to follow score, since members are initialised in declaration order and this one takes
    // the address of the document's id counter.
    CUndoTransaction direct{nullptr, nullptr, &score.doc.GetIdCounter()};
    CSlurChunkData* slur = nullptr;
    std::vector<CStemChunk*> stems;

    TLinkedScore() {
        for (int c = 0; c < 2; ++c) {
            auto* event = new CVerticalEventChunk(uint32_t(score.doc.GetIdCounter().Next()));
            event->SetPosition(0x1000);
            // The measure owns the event from here on; the raw pointer is kept only to hang the
            // stem on it.
            score.Measure(c, 1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 1, 4));
            CNoteChunk::InsertOnStem(&direct, stem, 0x88004);
            stems.push_back(stem);
        }
        CClefChunk::InsertClef(&direct, score.Measure(0, 1), 0, score.doc.GetIdCounter().Next());
        // Both ends use 0x1000, the position given to the events, so the slur runs from one chord
        // to the other.
        slur = CSlurChunkData::CreateSlur(&direct, score.Measure(0, 1), 0x1000, score.Measure(1, 1), 0x1000);
    }

    std::string Broken() const { return score.doc.GetScore()->FindBrokenInvariant(); }
};

TEST(ScoreInvariants, HoldInABuiltScoreAndAfterEdits) {
    TLinkedScore s;
    ASSERT_NE(s.slur, nullptr);
    EXPECT_EQ(s.Broken(), "");
    // A head moves to the other chord; a column goes in between; a head goes.
    ASSERT_TRUE(s.stems[0]->GetFirstNote()->MoveToStem(s.stems[1]));
    s.score.manager->InsertSystemRaw(1, CSystem::kDefaultWidth, 1);
    EXPECT_EQ(s.Broken(), "");
    EXPECT_NE(s.stems[1]->GetFirstNote()->RemoveFromStem(), nullptr);
    EXPECT_EQ(s.Broken(), "");
}

// Each case breaks one link, expects the walk to name it, and mends it again.
struct TBrokenLink {
    const char* name;
    // The mend keeps pointers into the score it was made for, so it must run while that
    // TLinkedScore is alive.
    std::function<std::function<void()>(TLinkedScore&)> breakLink;  // answers the mend
    // Only a part of the message, looked up with find, so the ids or other details around it don't
    // matter.
    const char* described;
};

TEST(ScoreInvariants, NameTheFirstBrokenLink) {
    const TBrokenLink cases[] = {
        {"a head naming no stem",
         [](TLinkedScore& s) {
             CNoteChunk* head = s.stems[0]->GetFirstNote();
             // Changes the link on the head's side. A null stem is reported with the same words as
             // a wrong one.
             head->SetStem(nullptr);
             return std::function<void()>([head, stem = s.stems[0]] { head->SetStem(stem); });
         },
         "names another stem"},
        {"two measures with one id",
         [](TLinkedScore& s) {
             CMeasure* measure = s.score.Measure(1, 0);
             // Saved before it is overwritten, as the mend has no other way to get the id back.
             const uint32_t id = measure->GetId();
             measure->SetId(s.score.Measure(0, 0)->GetId());
             return std::function<void()>([measure, id] { measure->SetId(id); });
         },
         "shares its id with"},
        {"a staff listing a measure of another staff",
         [](TLinkedScore& s) {
             // Bound to the staff's own list, so the write below changes the staff itself. The
             // mend can go on using it after this function returns, because the list belongs to
             // the staff.
             std::vector<CMeasure*>& measures = s.score.Staff(0)->GetMeasures();
             CMeasure* own = measures[0];
             // Measure takes the column first and then the staff, so this puts the second staff's
             // first measure into the first staff's list.
             measures[0] = s.score.Measure(0, 1);
             return std::function<void()>([&measures, own] { measures[0] = own; });
         },
         "is not where its staff lists it"},
        {"a barline naming another column",
         [](TLinkedScore& s) {
             CBarlineChunk* barline = s.score.Column(1)->GetBarline(false);
             barline->SetLeftColumn(s.score.Column(0));
             return std::function<void()>([barline, column = s.score.Column(1)] { barline->SetLeftColumn(column); });
         },
         "its end barline does not name it"},
        {"a clef that does not list its measure",
         [](TLinkedScore& s) {
             CMeasure* measure = s.score.Measure(1, 1);
             CClefChunk* clef = measure->GetStartClef();
             EXPECT_NE(clef, nullptr);
             // Takes the measure off the clef's list of users while the measure goes on naming the
             // clef, so just one of the two directions is broken.
             clef->RemoveUser(measure, false);
             return std::function<void()>([clef, measure] { clef->AddUser(measure, false); });
         },
         "its start clef does not list it"},
        {"a chunk naming another measure",
         [](TLinkedScore& s) {
             CMeasureChunk* chunk = s.score.Measure(0, 1)->GetChunks().front();
             // The chunk stays in the list of the first column's measure but now names the second
             // column's.
             chunk->LinkMeasure(s.score.Measure(1, 1));
             return std::function<void()>([chunk, measure = s.score.Measure(0, 1)] { chunk->LinkMeasure(measure); });
         },
         "names another measure than"},
        {"a time signature another part's manager holds",
         [](TLinkedScore& s) {
             CTimeSignatureChunk* time = s.score.Column(0)->SetTimeSignature(&s.direct, 3, 4);
             EXPECT_NE(time, nullptr);
             // Shared because std::function needs a callable it can copy, which a captured
             // unique_ptr would prevent. The capture also keeps this manager, and the time
             // signature it holds, alive until the mend has moved the signature back.
             auto other = std::make_shared<CSystemManager>(nullptr);
             other->AdoptTimeSignature(s.score.manager->TakeTimeSignature(time));
             return std::function<void()>([other, time, manager = s.score.manager] {
                 manager->AdoptTimeSignature(other->TakeTimeSignature(time));
             });
         },
         "held by another manager than its first user's"},
        {"a held key no measure uses",
         [](TLinkedScore& s) {
             CStaff* staff = s.score.Staff(0);
             // Held by the staff, but no measure is made to use it, so ownership is in order and
             // only the users are lacking.
             CKeySignatureChunk* key =
                 staff->AdoptKeySignature(std::make_unique<CKeySignatureChunk>(s.score.doc.GetIdCounter().Next()));
             return std::function<void()>([staff, key] { (void)staff->TakeKeySignature(key); });
         },
         "with no users"},
        {"a barline another part's manager holds",
         [](TLinkedScore& s) {
             CBarlineChunk* barline = s.score.Column(0)->GetBarline(false);
             auto other = std::make_shared<CSystemManager>(nullptr);
             other->AdoptBarline(s.score.manager->TakeBarline(barline));
             return std::function<void()>([other, barline, manager = s.score.manager] {
                 manager->AdoptBarline(other->TakeBarline(barline));
             });
         },
         "is held by another manager"},
        {"a barline no manager holds",
         [](TLinkedScore& s) {
             CBarlineChunk* barline = s.score.Column(1)->GetBarline(false);
             // The column still names the barline, so it must not be freed here. The owner is
             // move-only, so it sits in a shared_ptr to let the mend be copied into a
             // std::function.
             auto taken =
                 std::make_shared<std::unique_ptr<CBarlineChunk>>(s.score.manager->TakeBarline(barline));
             return std::function<void()>(
                 [taken, manager = s.score.manager] { manager->AdoptBarline(std::move(*taken)); });
         },
         "no manager holds its barline"},
        {"a held barline no column names",
         [](TLinkedScore& s) {
             CSystemManager* manager = s.score.manager;
             // Takes a fresh id from the document's counter, so the missing column is what gets
             // reported and not a shared id.
             CBarlineChunk* barline = manager->AdoptBarline(std::make_unique<CBarlineChunk>(
                 s.score.doc.GetIdCounter().Next(), s.score.part, CBarlineChunk::kSingle));
             // Dropping the owner that TakeBarline returns destroys the barline, which leaves the
             // manager as it was.
             return std::function<void()>([manager, barline] { (void)manager->TakeBarline(barline); });
         },
         "held by its manager with no column"},
    };
    // Mends the link when the case leaves early too, before the score goes: a taken object must
    // not be freed while the score still names it.
    struct TMendOnExit {
        std::function<void()> mend;
        // Empties mend before calling it, so the destructor finds nothing left to do after an
        // explicit call. Some mends move their object out and can't run twice.
        void operator()() { std::exchange(mend, nullptr)(); }
        ~TMendOnExit() {
            if (mend) (*this)();
        }
    };
    for (const TBrokenLink& c : cases) {
        // Declared before the mend on purpose: locals are destroyed in reverse order, so the mend
        // still finds the score.
        TLinkedScore s;
        TMendOnExit mend{c.breakLink(s)};
        const std::string broken = s.Broken();
        EXPECT_NE(broken.find(c.described), std::string::npos) << c.name << ": " << broken;
        mend();
        // Shows that the mend restored the link fully and that the break was the only thing wrong.
        EXPECT_EQ(s.Broken(), "") << c.name;
    }
}

}  // namespace
