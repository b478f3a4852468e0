/*
 * Checks the list that holds a document's instruments: how it numbers, finds, creates, orders and
 * deletes them, and how it passes setup messages to the engine. The fixture joins a fake document
 * to a recording engine and an undo history, so a test changes the list and then looks at its
 * order, its lookups or the engine's log. After an undo or redo the tests ask the list again
 * instead of using earlier instrument pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using qvtest::TFakeDocument;
using qvtest::TRecordingEngine;

class MidiInstrumentListTest : public ::testing::Test {
protected:
    // The order matters: the document takes the engine's address, and the transaction takes those
    // of the history and the document's id counter, so each is built after what it points to.
    TRecordingEngine engine_;
    TFakeDocument doc_{&engine_};
    CUndoHistory history_;
    CUndoTransaction transaction_{nullptr, &history_, &doc_.idCounter};
};

TEST_F(MidiInstrumentListTest, InstrumentsTakeIdsFromTheDocument) {
    // Id 101 went to the root's default tempo when the root was attached.
    CMidiInstrument* first = doc_.list.CreateInstrument();
    EXPECT_EQ(first->GetId(), 102);
    EXPECT_EQ(first->GetList(), &doc_.list);
    CMidiInstrument* added = doc_.list.AddInstrument(std::make_unique<CMidiInstrument>());
    EXPECT_EQ(added->GetId(), 103);
    // An id already given is kept, so 40 stays 40, while the default-constructed instrument above
    // arrives with -1 and is numbered 103.
    EXPECT_EQ(doc_.list.AddInstrument(std::make_unique<CMidiInstrument>(40, nullptr))->GetId(), 40);
    EXPECT_EQ(doc_.list.FindById(103), added);
    EXPECT_EQ(doc_.list.FindById(7), nullptr);
    EXPECT_EQ(first->GetMidi(), &doc_.root);

    // A list without document numbers its own instruments.
    CMidiInstrumentList detached;
    EXPECT_EQ(detached.CreateInstrument()->GetId(), 1);
    EXPECT_EQ(detached.CreateInstrument()->GetId(), 2);
    EXPECT_EQ(detached.GetAt(0)->GetMidi(), nullptr);
    EXPECT_EQ(detached.GetNameSet(), 0);
    EXPECT_TRUE(detached.UpdateAssignments());
}

// The number asked for is a channel, held to 0 to 15, when no staff is given, and a voice, held to
// 0 to 3, when there is one.
TEST_F(MidiInstrumentListTest, ChannelsAndVoicesAreClamped) {
    struct TCase {
        int asked, channel;
    };
    for (const TCase& c : {TCase{16, 15}, TCase{20, 15}, TCase{-1, 0}, TCase{9, 9}}) {
        CMidiInstrument* instrument =
            doc_.list.GetOrCreateInstrument(transaction_, nullptr, c.asked, 5, false);
        ASSERT_NE(instrument, nullptr) << c.asked;
        EXPECT_EQ(instrument->GetChannel(), c.channel) << c.asked;
    }
    // The four requests end on channels 15, 15, 0 and 9, which makes three instruments.
    EXPECT_EQ(doc_.list.GetCount(), 3);  // channel 15 is found the second time
    CMidiInstrument* made = doc_.list.FindByChannel(9);
    EXPECT_EQ(made->GetRawProgram(), 5);
    EXPECT_EQ(made->GetDevice(), 2);  // the first output device
    EXPECT_TRUE(made->IsNativeSound());
    EXPECT_EQ(made->GetRawTransposition(), 0);

    CStaff staff(3);
    // Voices 4 and 9 both end in slot 3, and -2 in slot 0. The slot starts at -1 below so that a
    // binding query that fails to write it would be noticed.
    for (const TCase& c : {TCase{4, 3}, TCase{9, 3}, TCase{-2, 0}}) {
        CMidiInstrument* instrument =
            doc_.list.GetOrCreateInstrument(transaction_, &staff, c.asked, 5, false);
        int32_t slot = -1;
        EXPECT_EQ(instrument->GetStaffBinding(&slot), &staff) << c.asked;
        EXPECT_EQ(slot, c.channel) << c.asked;
    }
}

TEST_F(MidiInstrumentListTest, InsertingAnInstrumentIsUndoable) {
    // The numbers are program 24, device 1 and channel 4, in that order, as the checks here and
    // after the redo show.
    CMidiInstrument* inserted = InsertMidiInstrument(transaction_, &doc_.root, 24, 1, 4, true, false);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetId(), 102);
    EXPECT_EQ(inserted->GetRawProgram(), 24);
    EXPECT_TRUE(inserted->IsPercussion());
    ASSERT_TRUE(history_.Undo());
    EXPECT_EQ(doc_.list.GetCount(), 0);
    ASSERT_TRUE(history_.Redo());
    ASSERT_EQ(doc_.list.GetCount(), 1);
    EXPECT_EQ(doc_.list.GetAt(0)->GetChannel(), 4);
    EXPECT_EQ(doc_.list.GetAt(0)->GetDevice(), 1);
}

TEST_F(MidiInstrumentListTest, ThePercussionInstrumentIsMadeOnceAndNeverDeletedAsUnused) {
    CMidiInstrument* percussion = doc_.list.GetPercussionInstrument();
    EXPECT_EQ(doc_.list.GetPercussionInstrument(), percussion);
    EXPECT_EQ(percussion->GetName(), "Percussion");
    EXPECT_TRUE(percussion->IsPercussion());
    EXPECT_EQ(percussion->GetProgram(), 0);
    EXPECT_EQ(percussion->GetTransposition(), 0);

    CMidiInstrument* used = doc_.list.CreateInstrument();
    used->AddUse(true);
    const int32_t usedId = used->GetId();
    // This one has no use, so it is the one to go; channel 4 makes it recognisable when the undo
    // brings it back. The percussion instrument has no use either but is kept.
    doc_.list.CreateInstrument()->SetChannel(4);
    doc_.list.DeleteUnusedInstruments(transaction_);
    ASSERT_EQ(doc_.list.GetCount(), 2);
    EXPECT_EQ(doc_.list.GetAt(0), percussion);
    EXPECT_EQ(doc_.list.GetAt(1)->GetId(), usedId);

    // The deleted instrument comes back with its output.
    ASSERT_TRUE(history_.Undo());
    ASSERT_EQ(doc_.list.GetCount(), 3);
    EXPECT_EQ(doc_.list.GetAt(2)->GetChannel(), 4);
}

TEST_F(MidiInstrumentListTest, DeletingClearsTheSoloAndPercussionReferences) {
    CMidiInstrument* percussion = doc_.list.GetPercussionInstrument();
    doc_.list.SetSolo(percussion);
    CMidiInstrumentList other;
    doc_.list.SetSolo(other.CreateInstrument());  // of another list: ignored
    EXPECT_EQ(doc_.list.GetSolo(), percussion);
    percussion->Delete(transaction_);
    EXPECT_EQ(doc_.list.GetSolo(), nullptr);
    // The list must have dropped its reference on deletion: this call makes a new instrument,
    // which is in the list and is the only one there.
    CMidiInstrument* again = doc_.list.GetPercussionInstrument();
    EXPECT_EQ(doc_.list.FindById(again->GetId()), again);
    EXPECT_EQ(doc_.list.GetCount(), 1);
}

// Device outranks channel in the order: the instrument on device 0, channel 9 comes before the one
// on device 1, channel 2. The one bound to a staff precedes both, although it was created last.
TEST_F(MidiInstrumentListTest, AssignmentsOrderBoundInstrumentsFirst) {
    CStaff staff(5);
    CMidiInstrument* late = doc_.list.CreateInstrument();
    late->SetDevice(1);
    late->SetChannel(2);
    CMidiInstrument* early = doc_.list.CreateInstrument();
    early->SetChannel(9);
    CMidiInstrument* bound = doc_.list.CreateInstrument();
    bound->BindToStaff(&staff, 0);

    EXPECT_TRUE(doc_.list.UpdateAssignments());
    EXPECT_EQ(engine_.reassignments, 0);  // nothing changed yet
    EXPECT_EQ(doc_.list.GetAt(0), late);

    doc_.list.MarkAllChanged();
    // While the engine holds an instrument the update is refused. The changed flags stay up, so
    // the next call still has the work to do.
    engine_.held = early;
    EXPECT_FALSE(doc_.list.UpdateAssignments());
    EXPECT_TRUE(late->IsChanged());

    engine_.held = nullptr;
    // Success reorders the list, clears the flags and tells the engine once.
    EXPECT_TRUE(doc_.list.UpdateAssignments());
    EXPECT_EQ(engine_.reassignments, 1);
    EXPECT_FALSE(late->IsChanged());
    EXPECT_EQ(doc_.list.GetAt(0), bound);
    EXPECT_EQ(doc_.list.GetAt(1), early);
    EXPECT_EQ(doc_.list.GetAt(2), late);
}

TEST_F(MidiInstrumentListTest, NameSetAndSetupOfUsedInstruments) {
    doc_.templates.SetInstrumentNameSet(3);
    EXPECT_EQ(doc_.list.GetNameSet(), 3);
    doc_.withTemplates = false;
    EXPECT_EQ(doc_.list.GetNameSet(), 0);

    doc_.list.CreateInstrument();
    CMidiInstrument* used = doc_.list.CreateInstrument();
    used->SetChannel(1);
    used->AddUse(false);
    doc_.list.SendSetupOfUsed();
    // Six messages are the setup of one instrument, so the unused one sent nothing. 177 is a
    // control change (176) on channel 1.
    ASSERT_EQ(engine_.sent.size(), 6u);
    EXPECT_EQ(engine_.sent.front(), "event 177 121 0");
    engine_.sent.clear();
    // Unlike the setup, this also reaches the unused instrument, on channel 0.
    doc_.list.SendSustainOff();
    EXPECT_EQ(engine_.sent, (std::vector<std::string>{"event 176 64 0", "event 177 64 0"}));
}

}  // namespace
