/*
 * Tests arpeggio chunks, which belong to a vertical event and can be linked across staves into a
 * chain. The fixture builds a small score, and its tests edit it through a transaction, then
 * compare snapshots and partner links after undo and redo. They cover deleting, moving, selecting,
 * connecting, dragging, pasting and layout, where a change to one member often has to reach its
 * partners. The last two tests work without the fixture: one loads linked chunks from raw records
 * and writes them back, the other checks how a column takes and gives up its arpeggio.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/SymbolTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;

// A chord over three staves: one vertical event per staff in the same column.
class Arpeggios : public testing::Test {
protected:
    // Three staves by two columns. The six events start at position 0x2000, and their ids are kept
    // because the tests find them again by id.
    Arpeggios() : m_score(3, 2) {
        for (int staff = 0; staff < 3; ++staff) {
            for (int column = 0; column < 2; ++column) {
                const auto id = static_cast<uint32_t>(m_score.doc.GetIdCounter().Next());
                COpMeasureChunkIns::Execute(m_score.Measure(column, staff), enf::Tag("vert"), 0x2000, id, 0);
                m_events[column][staff] = id;
            }
        }
    }

    // Looks the event up anew on each call, so a test need not hold a pointer across delete, undo
    // or redo. Gives null when the event is gone. The staff comes first here, while m_events and
    // Measure() take the column first.
    CVerticalEventChunk* Event(int staff, int column = 0) const {
        return dynamic_cast<CVerticalEventChunk*>(m_score.Measure(column, staff)->FindChunkById(m_events[column][staff]));
    }
    // Null means the event has no arpeggio. The event itself must exist, because it is
    // dereferenced without a check.
    CArpeggioChunk* Arpeggio(int staff, int column = 0) const { return Event(staff, column)->GetArpeggio(); }
    CUndoTransaction& Transaction() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    Bytes State() const { return qvtest::Snapshot(*m_score.manager); }

    // Arpeggios on the events of the staves, connected from the top down, as one step.
    void InsertChain(std::initializer_list<int> staves, int column = 0) {
        // Begin and Commit enclose the whole loop, so one Undo removes the arpeggios together with
        // their links.
        Transaction().Begin(44118);
        CArpeggioChunk* previous = nullptr;
        for (int staff : staves) {
            CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&Transaction(), Event(staff, column), 1);
            ASSERT_NE(arpeggio, nullptr);
            // The upper one connects to the lower one, which is why the staves must be listed from
            // the top down. With a single staff nothing is connected.
            if (previous != nullptr) previous->ConnectUndoable(&Transaction(), arpeggio);
            previous = arpeggio;
        }
        Transaction().Commit();
    }

    qvtest::TColumnScore m_score;
    // Indexed by column, then staff.
    uint32_t m_events[2][3] = {};
};

// The chain gets distinct pitches at its ends and a style set in the middle, so that a restore
// which lost a single member's values would change the snapshot.
TEST_F(Arpeggios, DeletingTheMiddleOfAChainDeletesAllAndUndoRestoresIt) {
    InsertChain({0, 1, 2});
    ASSERT_EQ(Arpeggio(0)->GetPartnerBelow(), Arpeggio(1));
    ASSERT_EQ(Arpeggio(1)->GetPartnerAbove(), Arpeggio(0));
    ASSERT_EQ(Arpeggio(1)->GetPartnerBelow(), Arpeggio(2));
    Transaction().Begin(44000);
    Arpeggio(0)->SetPitchesUndoable(&Transaction(), 0x8009, 0x7FF0);
    Arpeggio(2)->SetPitchesUndoable(&Transaction(), 0x8004, 0x7FFE);
    // Set on the middle one only; the spread of 96 found on staves 0 and 2 shows that the style
    // runs through the chain in both directions.
    Arpeggio(1)->SetStyleUndoable(&Transaction(), 96);
    Transaction().Commit();
    EXPECT_EQ(Arpeggio(0)->GetSpread(), 96);
    EXPECT_EQ(Arpeggio(2)->GetSpread(), 96);

    const Bytes chain = State();
    const uint32_t ids[] = {Arpeggio(0)->GetId(), Arpeggio(1)->GetId(), Arpeggio(2)->GetId()};
    // Called without Begin and Commit around it, and yet a single Undo brings the whole chain
    // back.
    EXPECT_TRUE(Arpeggio(1)->Delete(&Transaction(), 0));
    for (int staff = 0; staff < 3; ++staff) EXPECT_EQ(Arpeggio(staff), nullptr) << staff;
    const Bytes none = State();
    // The second round undoes a deletion that was itself redone, which fails if redo leaves
    // anything different from the first deletion.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(State(), chain);
        for (int staff = 0; staff < 3; ++staff) ASSERT_NE(Arpeggio(staff), nullptr);
        // The arpeggios must return under their old ids, not fresh ones.
        EXPECT_EQ(Arpeggio(0)->GetId(), ids[0]);
        EXPECT_EQ(Arpeggio(1)->GetId(), ids[1]);
        EXPECT_EQ(Arpeggio(2)->GetId(), ids[2]);
        EXPECT_EQ(Arpeggio(1)->GetPartnerAbove(), Arpeggio(0));
        EXPECT_EQ(Arpeggio(1)->GetPartnerBelow(), Arpeggio(2));
        EXPECT_EQ(Arpeggio(2)->GetPartnerAbove(), Arpeggio(1));
        EXPECT_EQ(Arpeggio(0)->GetTop(), 0x8009);
        EXPECT_EQ(Arpeggio(2)->GetBottom(), 0x7FFE);
        EXPECT_EQ(Arpeggio(1)->GetSpread(), 96);
        ASSERT_TRUE(History().Redo());
        EXPECT_EQ(State(), none);
    }
}

// Deleting the vertical event on staff 1 must also remove the arpeggio on staff 0, while the event
// on staff 0 stays. Undo then has to restore the event, both arpeggios and the link between them.
TEST_F(Arpeggios, DeletingAColumnDeletesItsChainAndUndoBringsBothBack) {
    InsertChain({0, 1});
    Transaction().Begin(44000);
    Arpeggio(1)->SetPitchesUndoable(&Transaction(), 0x8004, 0x7FFC);
    Arpeggio(0)->SetStyleUndoable(&Transaction(), 96);
    Transaction().Commit();
    const Bytes chain = State();
    const uint32_t ids[] = {Arpeggio(0)->GetId(), Arpeggio(1)->GetId()};

    ASSERT_TRUE(Event(1)->Delete(&Transaction(), 0));
    // Asks the measure directly, since Arpeggio(1) would dereference the missing event.
    EXPECT_EQ(m_score.Measure(0, 1)->FindChunkById(m_events[0][1]), nullptr);
    EXPECT_EQ(Arpeggio(0), nullptr);  // the chain goes with it
    const Bytes none = State();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(History().Undo());
        EXPECT_EQ(State(), chain);
        // Has to come before the next check, which goes through this event to reach its arpeggio.
        ASSERT_NE(Event(1), nullptr);
        ASSERT_NE(Arpeggio(1), nullptr);
        EXPECT_EQ(Arpeggio(0)->GetId(), ids[0]);
        EXPECT_EQ(Arpeggio(1)->GetId(), ids[1]);
        EXPECT_EQ(Arpeggio(1)->GetPartnerAbove(), Arpeggio(0));
        EXPECT_EQ(Arpeggio(1)->GetTop(), 0x8004);
        EXPECT_EQ(Arpeggio(1)->GetSpread(), 96);
        ASSERT_TRUE(History().Redo());
        EXPECT_EQ(State(), none);
    }
}

TEST_F(Arpeggios, TheColumnsOfAChainMoveAsOne) {
    InsertChain({0, 1});
    // A neighbour close to the right of the lower column.
    const auto neighbour = static_cast<uint32_t>(m_score.doc.GetIdCounter().Next());
    COpMeasureChunkIns::Execute(m_score.Measure(0, 1), enf::Tag("vert"), 0x3000, neighbour, 0);

    int32_t allowed = 0;
    // The event on staff 0 has a free path itself; the neighbour at 0x3000 on staff 1 blocks its
    // partner. The position allowed is then the present one, 0x2000.
    EXPECT_FALSE(Event(0)->CanMoveTo(0x3000, &allowed));  // the lower column may not go there
    EXPECT_EQ(allowed, 0x2000);
    EXPECT_TRUE(Event(0)->CanMoveTo(0x1000, &allowed));
    EXPECT_EQ(allowed, 0x1000);

    Transaction().Begin(44000);
    // Moved from the lower staff this time, so the upper event has to follow its partner. Both
    // moves belong to one undo step.
    Event(1)->MoveTo(&Transaction(), 0x1000);
    Transaction().Commit();
    EXPECT_EQ(Event(0)->GetPosition(), 0x1000);
    EXPECT_EQ(Event(1)->GetPosition(), 0x1000);
    EXPECT_EQ(Event(2)->GetPosition(), 0x2000);  // not in the chain
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Event(0)->GetPosition(), 0x2000);
    EXPECT_EQ(Event(1)->GetPosition(), 0x2000);
}

// A MIDI partner that counts how often its arpeggio asks it to take the notes again.
class CCountingPartner : public CMidiSyncObject {
public:
    void RefreshFromScorePartner() override { ++refreshes; }
    int refreshes = 0;
};

TEST_F(Arpeggios, TheArpeggioTakesTheNotesAgainWheneverItsColumnChanges) {
    InsertChain({0});
    CCountingPartner partner;
    Arpeggio(0)->Link(&partner);
    CVerticalEventChunk* event = Event(0);
    auto madeStem = std::make_unique<CStemChunk>(9001, 4);
    // Taken before the unique_ptr is moved into the column, because madeStem is empty afterwards.
    CStemChunk* stem = madeStem.get();
    // Runs one change and requires at least one refresh from it. The exact number is left open, so
    // a change may refresh more than once.
    const auto refreshes = [&](const char* change, const auto& apply) {
        const int before = partner.refreshes;
        apply();
        EXPECT_GT(partner.refreshes, before) << change;
    };
    refreshes("a voice joins", [&] { ASSERT_NE(event->AddVoice(std::move(madeStem)), nullptr); });
    auto owned = std::make_unique<CNoteChunk>(9002);
    CNoteChunk* head = owned.get();
    refreshes("a head joins", [&] { ASSERT_TRUE(stem->AddNote(std::move(owned))); });
    refreshes("the notes changed", [&] { event->UpdateAfterChange(); });
    // The returned owner is a temporary, so the head is freed at the end of this statement and
    // must not be used after it.
    refreshes("a head leaves", [&] { EXPECT_EQ(stem->RemoveNote(head).get(), head); });
    // Declared outside the lambda so that the detached stem is still alive for the comparison at
    // the end.
    std::unique_ptr<CDurationChunk> left;
    refreshes("the voice leaves", [&] { left = stem->DetachFromVerticalEvent(); });
    ASSERT_EQ(event->GetVoiceSlot(0), nullptr);
    EXPECT_EQ(left.get(), stem);
}

// The column has no voices here, so what the checks see comes from the arpeggio alone.
TEST_F(Arpeggios, AColumnPassesSelectionMarksAndPreselectionOnToItsArpeggio) {
    InsertChain({0, 1});
    CVerticalEventChunk* event = Event(0);
    event->SetSelected(true);
    EXPECT_TRUE(Arpeggio(0)->IsSelected());
    event->SetSelected(false);
    EXPECT_FALSE(Arpeggio(0)->IsSelected());

    Arpeggio(0)->SetPreselected();  // the whole chain
    // Without this the later check that staff 1 is no longer preselected could pass for the wrong
    // reason.
    ASSERT_TRUE(Arpeggio(1)->IsPreselected());
    // The result is false although the arpeggio does become selected by this call.
    EXPECT_FALSE(event->CommitPreselection());  // only voices select the column
    EXPECT_TRUE(Arpeggio(0)->IsSelected());
    // Clearing through the column on staff 0 also reaches the partner on staff 1, which belongs to
    // another column.
    event->ClearPreselected();
    EXPECT_FALSE(Arpeggio(0)->IsPreselected());
    EXPECT_FALSE(Arpeggio(1)->IsPreselected());

    Arpeggio(0)->SetMarked();
    event->ClearMark();
    EXPECT_FALSE(Arpeggio(0)->IsMarked());
}

// Staff 0 has two voices and staff 1 has one. Only voice 1 and the arpeggio of staff 0 are
// preselected, so voice 0 must survive while the arpeggio on staff 1 goes with its chain.
TEST_F(Arpeggios, DeletingPreselectedVoicesTakesAPreselectedArpeggioWithItsChain) {
    Transaction().Begin(44000);
    for (int voice : {0, 1}) ASSERT_NE(CStemChunk::InsertInVoice(&Transaction(), Event(0), voice, 4), nullptr);
    ASSERT_NE(CStemChunk::InsertInVoice(&Transaction(), Event(1), 0, 4), nullptr);
    Transaction().Commit();
    // Opens and commits its own transaction, so the voices before it form a separate undo step.
    InsertChain({0, 1});
    const Bytes before = State();
    Arpeggio(0)->SetPreselected();
    Event(0)->GetVoiceSlot(1)->SetPreselected();

    Transaction().Begin(44000);
    // Voice 0 is the one that stays, hence firstLeft is 0.
    EXPECT_EQ(Event(0)->DeletePreselected(&Transaction()).firstLeft, 0);
    Transaction().Commit();
    EXPECT_EQ(Event(0)->GetVoiceSlot(1), nullptr);
    EXPECT_NE(Event(0)->GetVoiceSlot(0), nullptr);
    EXPECT_EQ(Arpeggio(0), nullptr);
    EXPECT_EQ(Arpeggio(1), nullptr);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(State(), before);
    ASSERT_NE(Arpeggio(0), nullptr);
    EXPECT_EQ(Arpeggio(0)->GetPartnerBelow(), Arpeggio(1));
}

TEST_F(Arpeggios, DisconnectingAndUndoingLinksBothWaysAgain) {
    InsertChain({0, 1});
    Transaction().Begin(44000);
    // Called on the lower one with the upper as argument, the reverse of how InsertChain connected
    // them; the link is found either way.
    EXPECT_TRUE(Arpeggio(1)->DisconnectUndoable(&Transaction(), Arpeggio(0)));
    // The link is already gone, so the second call reports false.
    EXPECT_FALSE(Arpeggio(1)->DisconnectUndoable(&Transaction(), Arpeggio(0)));
    Transaction().Commit();
    EXPECT_EQ(Arpeggio(0)->GetPartnerBelow(), nullptr);
    EXPECT_EQ(Arpeggio(1)->GetPartnerAbove(), nullptr);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Arpeggio(0)->GetPartnerBelow(), Arpeggio(1));
    EXPECT_EQ(Arpeggio(1)->GetPartnerAbove(), Arpeggio(0));
    // Preselecting one arpeggio preselects the chain.
    Arpeggio(1)->SetPreselected();
    EXPECT_TRUE(Arpeggio(0)->IsPreselected());
    Arpeggio(0)->ClearPreselected();
    EXPECT_FALSE(Arpeggio(1)->IsPreselected());
}

// The two arpeggios stand on neighbouring staves, 0 and 1, so only the different column can be the
// reason for the refusal.
TEST_F(Arpeggios, ArpeggiosOfDifferentColumnsDoNotConnect) {
    InsertChain({0});
    InsertChain({1}, 1);
    Transaction().Begin(44000);
    EXPECT_FALSE(Arpeggio(0)->ConnectUndoable(&Transaction(), Arpeggio(1, 1)));
    Transaction().Commit();
    EXPECT_EQ(Arpeggio(0)->GetPartnerBelow(), nullptr);
}

// The top may not end up below the bottom: the handle being dragged wins and the other one takes
// its value. A new arpeggio starts with an open range, kNoTop and 0.
TEST_F(Arpeggios, DraggingAHandlePastTheOtherTakesItAlong) {
    InsertChain({0});
    CArpeggioChunk* arpeggio = Arpeggio(0);
    EXPECT_EQ(arpeggio->GetTop(), CArpeggioChunk::kNoTop);
    EXPECT_EQ(arpeggio->GetBottom(), 0);
    Transaction().Begin(44000);
    arpeggio->SetPitchesUndoable(&Transaction(), 0x8008, 0x8002);
    TLayoutRecord top;
    // Kind 0 stands for the top handle, kind 1 further down for the bottom one.
    top.kind = 0;
    // The vertical argument is a target pitch shifted left by 8, not a distance. The top goes from
    // 0x8008 to 0x8000, which is below the bottom at 0x8002, so the bottom drops to 0x8000 too.
    arpeggio->MoveBy(&top, 0, 0x8000 << 8, &Transaction());
    Transaction().Commit();
    EXPECT_EQ(arpeggio->GetTop(), 0x8000);
    EXPECT_EQ(arpeggio->GetBottom(), 0x8000);
    Transaction().Begin(44000);
    TLayoutRecord bottom;
    bottom.kind = 1;
    // The other direction: the bottom rises from 0x8000 to 0x8006, past the top at 0x8000, and the
    // top is carried up to 0x8006.
    arpeggio->MoveBy(&bottom, 0, 0x8006 << 8, &Transaction());
    Transaction().Commit();
    EXPECT_EQ(arpeggio->GetTop(), 0x8006);
    EXPECT_EQ(arpeggio->GetBottom(), 0x8006);
}

TEST_F(Arpeggios, PastedChainsReconnectOnlyWhatWasPasted) {
    InsertChain({0, 1});
    Transaction().Begin(44000);
    Arpeggio(1)->SetPitchesUndoable(&Transaction(), 0x8004, 0x7FFC);
    Transaction().Commit();
    // Shared by both pastes below, so the second copy can find the first and link to it. Each copy
    // is made separately and no connect call follows.
    CPasteAssociationsMap map;
    Transaction().Begin(44093);
    // Pastes from column 0 onto the same staff in column 1.
    CArpeggioChunk* upper = Arpeggio(0)->PasteOnto(Event(0, 1), &Transaction(), &map, 0);
    CArpeggioChunk* lower = Arpeggio(1)->PasteOnto(Event(1, 1), &Transaction(), &map, 0);
    Transaction().Commit();
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(upper->GetPartnerBelow(), lower);
    EXPECT_EQ(lower->GetPartnerAbove(), upper);
    EXPECT_EQ(lower->GetTop(), 0x8004);
    EXPECT_EQ(lower->GetBottom(), 0x7FFC);
    EXPECT_EQ(lower->GetSpread(), Arpeggio(1)->GetSpread());
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Arpeggio(0, 1), nullptr);

    // A fresh map knows nothing of an upper copy. The pasted arpeggio therefore stays single, and
    // it does not link to the source's partner in column 0 either.
    CPasteAssociationsMap lowerOnly;
    Transaction().Begin(44093);
    CArpeggioChunk* single = Arpeggio(1)->PasteOnto(Event(2, 1), &Transaction(), &lowerOnly, 0);
    Transaction().Commit();
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->GetPartnerAbove(), nullptr);
    EXPECT_EQ(single->GetPartnerBelow(), nullptr);
}

// Checks what is worked out over the whole chain: its highest and lowest note, and the distance of
// the box from the chord, which depends on accidentals in either staff.
TEST_F(Arpeggios, ChainNotesAndLayoutBox) {
    InsertChain({0, 1});
    Transaction().Begin(44009);
    auto* upperStem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(&Transaction(), Event(0), 0, 4));
    auto* lowerStem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(&Transaction(), Event(1), 0, 4));
    ASSERT_NE(upperStem, nullptr);
    ASSERT_NE(lowerStem, nullptr);
    for (int32_t pitch : {0x88002, 0x88006}) CNoteChunk::InsertOnStem(&Transaction(), upperStem, pitch)->SetPitchUndoable(&Transaction(), pitch, false);
    for (int32_t pitch : {0x87FFE, 0x88003}) CNoteChunk::InsertOnStem(&Transaction(), lowerStem, pitch)->SetPitchUndoable(&Transaction(), pitch, false);
    Transaction().Commit();
    ASSERT_NE(Arpeggio(1)->GetHighestNote(), nullptr);
    // Each end is asked from the other staff: the lower arpeggio finds 0x88006 in the upper staff,
    // and the upper one finds 0x87FFE in the lower staff.
    EXPECT_EQ(Arpeggio(1)->GetHighestNote()->GetPitch(), 0x88006);
    EXPECT_EQ(Arpeggio(0)->GetLowestNote()->GetPitch(), 0x87FFE);

    // Without accidentals the box stands one notehead width plus half of one left of the chord.
    CHitRectPool pool;
    std::vector<int32_t> rects;
    Arpeggio(0)->AddLayoutBox(&pool, 10000, 600, rects, 0);
    ASSERT_EQ(rects.size(), 1u);
    const TChunkHitRect* rect = pool.Get(rects[0]);
    // Integer division gives 675 * 2 / 4 = 337, so the right edge is 9663 and the left edge 8988,
    // a box 675 wide.
    EXPECT_EQ(rect->right, 10000 - 675 * 2 / 4);
    EXPECT_EQ(rect->left, 10000 - 675 - 675 * 2 / 4);
    EXPECT_EQ(rect->value, rect->right);
    // An arpeggio without a set top has no upper limit, and 0x7FFFFFFF is the largest signed
    // 32-bit value.
    EXPECT_EQ(rect->bottom, 0x7FFFFFFF);  // the open top stays inside the word
    // Needs the index in rects[0], so the vector is cleared only later, before the next box is
    // added.
    Arpeggio(0)->RemoveHitRect(rects[0], true);

    // An accidental space of 2 in the lower staff shifts the whole chain by a full notehead width.
    CNoteChunk* sharp = lowerStem->GetHighestNote();
    sharp->SetAccidental(CNoteChunk::kSharp);
    sharp->SetAccidentalColumn(2);
    ASSERT_EQ(Event(1)->GetMaxAccidentalSpace(), 2);
    // The level counts quarters of a notehead width: 2 without accidentals, plus the space of 2 in
    // the lower staff, makes 4.
    EXPECT_EQ(Arpeggio(0)->GetChainAccidentalLevel(true, true), 4);
    EXPECT_EQ(Arpeggio(0)->GetChainAccidentalLevel(true, false), 2);  // not asked downward
    rects.clear();
    Arpeggio(0)->AddLayoutBox(&pool, 10000, 600, rects, 0);
    ASSERT_EQ(rects.size(), 1u);
    // At level 4 the right edge is 10000 - 675 = 9325, which is 338 further left than before.
    EXPECT_EQ(pool.Get(rects[0])->right, 10000 - 675 * 4 / 4);
    Arpeggio(0)->RemoveHitRect(rects[0], true);
}

TEST(ArpeggioRecord, PartnersAndEventResolveFromTheRecords) {
    // Event 30 owns arpeggio 40, whose partner below is 41 (of event 31).
    const Bytes stream = TBytes()
                             .Record("vert", 30, TBytes().U32(0).U32(0).U8(0).U32(0).U32(0).U32(0).U32(0).U32(40).U8(0))
                             .Record("arpg", 40, TBytes().U32(30).U32(0).U32(41).U8(1).U32(0x8008).U32(0x8000).U8(64))
                             .Record("vert", 31, TBytes().U32(0).U32(0).U8(0).U32(0).U32(0).U32(0).U32(0).U32(41).U8(0))
                             .Record("arpg", 41, TBytes().U32(31).U32(40).U32(0).U8(0).U32(0x8004).U32(0x7FFC).U8(0));
    auto reader = qvtest::ReaderOver(stream);
    TObjectList list;
    ASSERT_TRUE(ReadObjectStream(list, *reader));
    TObjectIdMap ids;
    list.BuildIdMap(ids);
    // Arpeggio 40 names 41, which comes later in the stream, so ids can be resolved only after the
    // whole list is read. AfterLoad has its own loop so that it runs when the references of all
    // objects are in place.
    for (CScoreObject* object : list) object->ResolveRefLists(ids);
    for (CScoreObject* object : list) object->AfterLoad();
    // The list keeps the order of the records: the events are at 0 and 2, their arpeggios at 1 and
    // 3.
    auto* upper = dynamic_cast<CArpeggioChunk*>(list[1]);
    auto* lower = dynamic_cast<CArpeggioChunk*>(list[3]);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(upper->GetVerticalEvent(), list[0]);
    EXPECT_EQ(upper->GetPartnerBelow(), lower);
    EXPECT_EQ(lower->GetPartnerAbove(), upper);
    EXPECT_EQ(upper->GetArrow(), 1);
    EXPECT_EQ(upper->GetSpread(), 64);
    CEnfWriter writer;
    // Only the two events are written, yet the result must equal all four records: an event writes
    // its arpeggio directly behind itself.
    static_cast<CChunk*>(list[0])->WriteRecord(writer);
    static_cast<CChunk*>(list[2])->WriteRecord(writer);
    EXPECT_EQ(writer.GetBuffer(), stream);
    // The list frees the events, the events their arpeggios.
}

}  // namespace

namespace {

// Works on bare chunks without a score or a transaction, so only the ownership calls themselves
// are tested.
TEST(ArpeggioOwnership, AColumnOwnsOneArpeggioAndHandsItBack) {
    CVerticalEventChunk column(1);
    CArpeggioChunk* arpeggio = column.AddArpeggio(std::make_unique<CArpeggioChunk>(2, 0));
    ASSERT_NE(arpeggio, nullptr);
    EXPECT_EQ(column.GetArpeggio(), arpeggio);
    EXPECT_EQ(arpeggio->GetVerticalEvent(), &column);
    // A second one is refused; the first stays.
    EXPECT_EQ(column.AddArpeggio(std::make_unique<CArpeggioChunk>(3, 0)), nullptr);
    EXPECT_EQ(column.GetArpeggio(), arpeggio);

    // Detaching hands the owner to the caller and clears the links on both sides. On an empty
    // column it gives null, as the last check before the handover shows.
    std::unique_ptr<CArpeggioChunk> taken = column.DetachArpeggio();
    EXPECT_EQ(taken.get(), arpeggio);
    EXPECT_EQ(column.GetArpeggio(), nullptr);
    EXPECT_EQ(taken->GetVerticalEvent(), nullptr);
    EXPECT_EQ(column.DetachArpeggio(), nullptr);
    // Handed on, it belongs to the next column.
    CVerticalEventChunk next(4);
    // The same object moves on, so the raw pointer stays valid, and its event pointer now names
    // the new column.
    EXPECT_EQ(next.AddArpeggio(std::move(taken)), arpeggio);
    EXPECT_EQ(arpeggio->GetVerticalEvent(), &next);
}

}  // namespace
