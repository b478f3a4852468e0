/*
 * Checks pedal marks and the proxies that show them in the other staff of a braced group. A mark
 * owns the link: inserting, moving, deleting or updating it creates, shifts or drops the proxy in
 * the same column of the partner staff. Proxies are derived state, so they stay out of the
 * snapshot and are made again from the marks and the staves' brace flags. The last case checks the
 * group walk that decides which staves belong together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/VisitingPedalChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

// Brace group flags: member, first, last.
constexpr uint32_t kMember = 0x100;
constexpr uint32_t kFirst = 0x200;
constexpr uint32_t kLast = 0x400;

// Picks the proxies out of a measure's chunks. The pointers are borrowed from the measure and go
// stale when a proxy is dropped, so the cases call this again after each change.
std::vector<CVisitingPedalChunk*> ProxiesIn(CMeasure* measure) {
    std::vector<CVisitingPedalChunk*> found;
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        if (auto* proxy = dynamic_cast<CVisitingPedalChunk*>(chunk)) found.push_back(proxy);
    }
    return found;
}

// A piano part: a grand staff (staves 0 and 1 braced) over a third staff of its own.
class Pedals : public testing::Test {
protected:
    Pedals() : m_score(3, 2) {
        m_score.Staff(0)->SetBracketing(kMember | kFirst);
        m_score.Staff(1)->SetBracketing(kMember | kLast);
        m_score.Staff(2)->SetBracketing(0);
    }

    // Takes the staff before the column, while Measure takes the column before the staff; mixing
    // them up picks another measure without an error.
    CPedalChunk* Insert(int staff, int column, int32_t kind, int32_t position) {
        CPedalChunk* mark = nullptr;
        m_score.Transaction().Begin(44035);
        mark = CPedalChunk::CreatePedal(&m_score.Transaction(), m_score.Measure(column, staff), kind, position);
        m_score.Transaction().Commit();
        return mark;
    }

    qvtest::TColumnScore m_score;
};

// A pedal down sends two changes for each of four channels, on controller 64, the MIDI sustain
// pedal. Change i goes to channel i / 2, with value 0 when i is even and 127 when it is odd:
// change 5 is channel 2, value 127. The release comes first so that a pedal already held is
// pressed anew. A pedal up needs just the four releases.
TEST_F(Pedals, PedalDownSendsAReleaseAndAPressPerVoice) {
    CPedalChunk down(1, CPedalChunk::kKindDown);
    ASSERT_EQ(down.GetChangeKind(), 8);
    std::vector<int32_t> voices, values;
    for (int32_t i = 0; i < down.GetChangeKind(); ++i) {
        voices.push_back(down.GetChannel(i));
        values.push_back(down.GetValue(i));
        EXPECT_EQ(down.GetController(i), 64);
    }
    EXPECT_EQ(voices, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(values, (std::vector<int32_t>{0, 127, 0, 127, 0, 127, 0, 127}));
    EXPECT_FALSE(down.SetValueUndoable(nullptr, 5));
    EXPECT_EQ(down.GetWidth(), 3);
    EXPECT_EQ(down.GetCheckedTool(), 16532);
    EXPECT_EQ(down.GetVerticalPosition(), 0x87FF900);

    CPedalChunk up(2, CPedalChunk::kKindRelease);
    ASSERT_EQ(up.GetChangeKind(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(up.GetChannel(i), i);
        EXPECT_EQ(up.GetValue(i), 0);
    }
    EXPECT_EQ(up.GetWidth(), 2);
    EXPECT_EQ(up.GetCheckedTool(), 16533);
    EXPECT_FALSE(up.IsToolEnabled(0x100000, 0, 0));
    EXPECT_TRUE(up.IsToolEnabled(0x40, 16532, 0));
}

TEST_F(Pedals, AMarkInTheUpperStaffHasOneProxyInTheLowerStaff) {
    CPedalChunk* mark = Insert(0, 1, CPedalChunk::kKindDown, 0x1200);
    ASSERT_NE(mark, nullptr);
    ASSERT_EQ(mark->GetProxies().size(), 1u);
    const std::vector<CVisitingPedalChunk*> proxies = ProxiesIn(m_score.Measure(1, 1));
    ASSERT_EQ(proxies.size(), 1u);
    CVisitingPedalChunk* proxy = proxies[0];
    EXPECT_EQ(mark->FindProxy(m_score.Staff(1)), proxy);
    EXPECT_EQ(proxy->GetOwner(), mark);
    EXPECT_EQ(proxy->GetPosition(), 0x1200);
    EXPECT_EQ(proxy->GetKind(), CPedalChunk::kKindDown);
    EXPECT_EQ(proxy->GetChangeKind(), 8);
    // The proxy copies kind and position but has an id of its own, so looking up the mark's id
    // cannot turn up the proxy.
    EXPECT_NE(proxy->GetId(), mark->GetId());
    // Staff 2 is outside the brace and column 0 is not the mark's column, so neither gets a proxy.
    EXPECT_TRUE(ProxiesIn(m_score.Measure(1, 2)).empty());
    EXPECT_TRUE(ProxiesIn(m_score.Measure(0, 1)).empty());

    // Moving the mark moves the proxy; another column gets a new one and the old one goes.
    mark->SetPosition(0x3000);
    EXPECT_EQ(proxy->GetPosition(), 0x3000);
    // From here the earlier proxy pointer is stale, since the move drops that proxy and makes
    // another in column 0. The new one must take over the position 0x3000.
    mark->MoveToMeasure(nullptr, m_score.Measure(0, 0));
    EXPECT_TRUE(ProxiesIn(m_score.Measure(1, 1)).empty());
    ASSERT_EQ(ProxiesIn(m_score.Measure(0, 1)).size(), 1u);
    EXPECT_EQ(ProxiesIn(m_score.Measure(0, 1))[0]->GetPosition(), 0x3000);
    EXPECT_EQ(mark->GetProxies().size(), 1u);
}

TEST_F(Pedals, AMarkInTheLowerStaffLooksUpAndAMarkOutsideAGroupHasNone) {
    CPedalChunk* lower = Insert(1, 0, CPedalChunk::kKindRelease, 0);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(ProxiesIn(m_score.Measure(0, 0)).size(), 1u);
    CPedalChunk* alone = Insert(2, 0, CPedalChunk::kKindDown, 0);
    ASSERT_NE(alone, nullptr);
    EXPECT_TRUE(alone->GetProxies().empty());

    // Leaving the group drops the proxy at the next update.
    m_score.Staff(1)->SetBracketing(0);
    // Changing the brace flags does not touch existing proxies; the update compares them with the
    // group and removes those that no longer fit.
    lower->UpdateProxies();
    EXPECT_TRUE(ProxiesIn(m_score.Measure(0, 0)).empty());
    EXPECT_TRUE(lower->GetProxies().empty());
}

TEST_F(Pedals, ProxiesAreNotSavedAndTheStaffRebuildsThem) {
    // With staff 0 out of the brace, the mark goes in without a proxy, which gives a snapshot to
    // compare against.
    m_score.Staff(0)->SetBracketing(0);
    CPedalChunk* mark = Insert(0, 0, CPedalChunk::kKindDown, 0x400);
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->GetProxies().empty());
    const qvtest::Bytes without = qvtest::Snapshot(*m_score.manager);

    // The after-load step of the staves makes the proxies a group asks for.
    m_score.Staff(0)->SetBracketing(kMember | kFirst);
    m_score.doc.GetScore()->RelinkStaffState();
    ASSERT_EQ(ProxiesIn(m_score.Measure(0, 1)).size(), 1u);
    // Staff 0 has different brace flags in the two snapshots as well, so equal bytes mean that
    // neither those flags nor the proxy are part of them.
    EXPECT_EQ(qvtest::Snapshot(*m_score.manager), without);
}

TEST_F(Pedals, DeletingTheMarkOrItsProxysMeasureLeavesNothingBehind) {
    CPedalChunk* mark = Insert(0, 0, CPedalChunk::kKindDown, 0x400);
    ASSERT_NE(mark, nullptr);
    const uint32_t id = mark->GetId();
    m_score.Transaction().Begin(44040);
    mark->Delete(&m_score.Transaction(), 0);
    m_score.Transaction().Commit();
    EXPECT_TRUE(ProxiesIn(m_score.Measure(0, 1)).empty());
    // Undo re-creates the mark, which makes its proxy again.
    ASSERT_TRUE(m_score.doc.GetHistory().Undo());
    // The first pointer refers to the deleted mark, so the re-created one is found by its id.
    auto* back = dynamic_cast<CPedalChunk*>(m_score.Measure(0, 0)->FindChunkById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ProxiesIn(m_score.Measure(0, 1)).size(), 1u);

    // Clearing the lower measure takes the proxy out without recording it; the mark forgets it.
    m_score.Transaction().Begin(44000);
    m_score.Measure(0, 1)->ClearChunks(&m_score.Transaction(), false);
    m_score.Transaction().Commit();
    // The mark must drop its link when the proxy goes first, or it would keep a pointer to a chunk
    // that no longer exists.
    EXPECT_TRUE(back->GetProxies().empty());
}

TEST(StaffGroup, MembershipWalksTheBraceFlags) {
    qvtest::TColumnScore s(5, 1);
    // Staves 0 to 2 form one group, staff 3 opens another that has no closing flag, and staff 4 is
    // in none. A staff with an open group still matches itself, while a staff without a group does
    // not even do that.
    const uint32_t flags[] = {kMember | kFirst, kMember, kMember | kLast, kMember | kFirst, 0};
    for (int i = 0; i < 5; ++i) s.Staff(i)->SetBracketing(flags[i]);
    EXPECT_TRUE(s.Staff(0)->IsInSameGroup(s.Staff(2)));
    EXPECT_TRUE(s.Staff(2)->IsInSameGroup(s.Staff(1)));
    EXPECT_TRUE(s.Staff(3)->IsInSameGroup(s.Staff(3)));
    EXPECT_FALSE(s.Staff(2)->IsInSameGroup(s.Staff(3)));  // a new group starts at 3
    EXPECT_FALSE(s.Staff(4)->IsInSameGroup(s.Staff(4)));
    EXPECT_FALSE(s.Staff(3)->IsInSameGroup(s.Staff(4)));
}

}  // namespace
