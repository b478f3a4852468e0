/*
 * Checks what a MIDI track keeps in step with the part around it: its slot in every system, the
 * instruments its events use, its name, its measures and its end of track. Tests that need ids,
 * instruments or change hints build on TFakeDocument, which holds a root, an instrument list, an
 * id counter and the hints sent so far; the others get by with a bare CMidi. Where an edit is
 * undone, objects are looked up again by id, because a pointer from before the step may no longer
 * be good. Systems are 480 ticks long throughout, so most expected ticks are multiples of that.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/instruments/MidiInstrument.h"
#include "score/containers/Staff.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/MidiUndoOracle.h"

namespace {

using qvtest::AddControl;
using qvtest::AddMeta;
using qvtest::AddNote;

TEST(MidiTrack, DisplayNamesNumberPartsAndTracks) {
    CMidi root;
    CMidiPart* first = qvtest::MakePlainPart(root, 2, 0);
    first->GetTrack(2)->SetOwnName("Flute");
    // In the first part the number and the name are enough. From the second part on the long form
    // puts the part in front, and passing true cuts it back to the short form.
    EXPECT_EQ(first->GetTrack(2)->GetDisplayName(false), "2: Flute");
    EXPECT_EQ(first->GetTrack(1)->GetDisplayName(false), "1");
    CMidiPart* second = qvtest::MakePlainPart(root, 2, 0);
    second->GetTrack(2)->SetOwnName("Oboe");
    EXPECT_EQ(second->GetTrack(2)->GetDisplayName(false), "Part  2, Track  2: Oboe");
    EXPECT_EQ(second->GetTrack(1)->GetDisplayName(false), "Part  2, Track  1");
    EXPECT_EQ(second->GetTrack(2)->GetDisplayName(true), "2: Oboe");
    // Without a name of its own the part shows just its number; the colon comes with the name.
    EXPECT_EQ(second->GetDisplayName(false), "Score Part  2");
    second->SetOwnName("Winds");
    EXPECT_EQ(second->GetDisplayName(false), "Score Part  2: Winds");
    EXPECT_EQ(second->GetDisplayName(true), "2: Winds");
}

// A track with neither events nor a staff that name an instrument plays on the used instrument of
// the lowest id, wherever it lies in memory and whichever use came first. The two instruments share
// one array, so that their order in memory is fixed.
TEST(MidiTrack, ATrackWithoutEventsPlaysOnTheUsedInstrumentOfTheLowestId) {
    // The four combinations set the order in memory against the order of use, as the choice may
    // depend on neither.
    for (const bool lowestAtLowerAddress : {true, false}) {
        for (const bool lowestUsedFirst : {true, false}) {
            SCOPED_TRACE(std::string(lowestAtLowerAddress ? "lowest id at the lower address"
                                                          : "lowest id at the higher address") +
                         (lowestUsedFirst ? ", used first" : ", used last"));
            CMidi root;
            CMidiTrack* track = qvtest::MakePlainPart(root, 1, 0)->GetTrack(1);
            // Element 0 has the lower address, so swapping the ids 3 and 7 between the elements
            // moves the lowest id in memory.
            CMidiInstrument instruments[2] = {CMidiInstrument(lowestAtLowerAddress ? 3 : 7, nullptr),
                                              CMidiInstrument(lowestAtLowerAddress ? 7 : 3, nullptr)};
            CMidiInstrument* lowest = &instruments[lowestAtLowerAddress ? 0 : 1];
            CMidiInstrument* other = &instruments[lowestAtLowerAddress ? 1 : 0];
            for (CMidiInstrument* instrument : lowestUsedFirst ? std::vector{lowest, other} : std::vector{other, lowest}) {
                track->AddInstrumentUse(instrument);
            }
            EXPECT_EQ(track->GetInstrument(), lowest);
            // The array is destroyed before the root and its track, so the uses must be taken back
            // first or the track would keep dangling pointers. With no use left there is no
            // instrument to play on.
            for (CMidiInstrument& instrument : instruments) track->RemoveInstrumentUse(&instrument);
            EXPECT_EQ(track->GetInstrument(), nullptr);
        }
    }
}

TEST(MidiTrack, AnInsertedTrackTakesASlotInEverySystem) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 3);
    CMidiTrack* old = part->GetTrack(1);
    // The new track brings no measures, so its slot 1 is empty in each system and the old track's
    // measures move from slot 1 to slot 2.
    part->InsertTrack(1, std::make_unique<CMidiTrack>(0, part, false));
    for (int s = 0; s < 3; ++s) {
        const CMidiSystem* system = part->GetSystem(s);
        ASSERT_EQ(system->GetSlotCount(), 3);
        EXPECT_EQ(system->GetMeasureSlot(1), nullptr);
        EXPECT_EQ(system->GetMeasureSlot(2), system->GetTrackMeasure(old));
        EXPECT_NE(system->GetMeasureSlot(2), nullptr);
    }
    EXPECT_EQ(old->GetIndex(), 2);

    // A track that brings five measures: two systems more.
    auto full = std::make_unique<CMidiTrack>(0, part, false);
    // The raw pointer is taken before the move below leaves full empty.
    CMidiTrack* brought = full.get();
    // These measures belong to no system yet; InsertTrack ties measure s to system s and makes
    // systems 3 and 4 for the last two.
    for (int m = 0; m < 5; ++m) brought->AppendMeasure(std::make_unique<CMidiMeasure>(0), nullptr);
    // Index 3 is the track count at this point, so the track goes to the end.
    part->InsertTrack(3, std::move(full));
    ASSERT_EQ(part->GetSystemCount(), 5);
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(part->GetSystem(s)->GetMeasureSlot(3), brought->GetMeasure(s)) << s;
        EXPECT_EQ(brought->GetMeasure(s)->GetSystem(), part->GetSystem(s)) << s;
        // The systems made for the new track have slots for the other tracks as well.
        EXPECT_EQ(part->GetSystem(s)->GetSlotCount(), 4);
    }
    EXPECT_EQ(part->GetSystem(4)->GetStartTick(), 1920);
}

TEST(MidiTrack, SystemsAreFoundByTick) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 3);
    struct TCase {
        int32_t tick;
        // Decides a tick on a boundary: with true it belongs to the system that ends there, with
        // false to the one that starts there.
        bool pastStart;
        int system;
    };
    // Ticks outside the part don't fail: -10 gives the first system and 5000, past the end at
    // 1440, the last. Tick 0 gives the first system even with true, as no system ends there.
    for (const TCase& c : {TCase{480, true, 0}, TCase{480, false, 1}, TCase{-10, false, 0}, TCase{0, true, 0},
                           TCase{959, false, 1}, TCase{961, true, 2}, TCase{5000, false, 2}}) {
        EXPECT_EQ(part->FindSystemAt(c.tick, c.pastStart), part->GetSystem(c.system)) << c.tick << " " << c.pastStart;
    }
    CMidi empty;
    // Without systems there is nothing to fall back on, so the result is null.
    EXPECT_EQ(empty.CreatePart(0)->FindSystemAt(0, false), nullptr);
    // Systems are appended up to the tick.
    EXPECT_EQ(part->GetSystemAt(1440, true), part->GetSystem(2));
    // 1440 is where the third system ends. With true that system still takes it, but with false a
    // fourth has to be made.
    const CMidiSystem* appended = part->GetSystemAt(1440, false);
    EXPECT_EQ(appended, part->GetSystem(3));
    // The appended system came with a measure for the track.
    EXPECT_EQ(part->GetTrack(0)->GetMeasureCount(), 4);
}

TEST(MidiTrack, AFirstNoteOfAStaffTrackBringsAProgramChange) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiTrack* track = part->GetTrack(1);
    CStaff staff(77);
    // The link to a staff is what makes the track get a program change with its first note.
    staff.Link(track);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    // Drops the hints sent so far, so that the comparisons below see those of the notes alone.
    doc.hints.clear();
    // The note goes into the second measure, yet the program change is expected at tick 0 of the
    // first, ahead of anything the track plays.
    CMidiNote* note = AddNote(part->GetSystem(1)->GetMeasureSlot(1), 30, 60, 60, piano);
    const CMidiMeasure* first = track->GetFirstMeasure();
    ASSERT_EQ(first->GetEventCount(), 1);
    const auto* program = dynamic_cast<const CMidiProgramChange*>(first->GetEvent(0));
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->FollowsInstrument());
    EXPECT_EQ(program->GetInstrument(), piano);
    EXPECT_EQ(program->GetTime(), 0);
    // The program change and the note each count as a use, but only the note counts as a note use.
    EXPECT_EQ(track->GetInstrumentUseCount(piano), 2);
    EXPECT_EQ(track->GetNoteUseCount(piano), 1);
    EXPECT_EQ(doc.hints, std::vector<std::string>{"19"});
    EXPECT_EQ(track->GetInstrument(), piano);

    // A second note brings nothing more; deleting both takes the program change away.
    CMidiNote* second = AddNote(part->GetSystem(0)->GetMeasureSlot(1), 100, 60, 62, piano);
    // A note puts two events into its measure, which with the program change makes three. The
    // track without staff further down ends up with the note's two alone.
    EXPECT_EQ(first->GetEventCount(), 3);
    note->GetMeasure()->DeleteEvent(note);
    // The deleted note was in the other measure, and the program change stays as long as one note
    // is left.
    EXPECT_EQ(first->GetEventCount(), 3);
    second->GetMeasure()->DeleteEvent(second);
    EXPECT_EQ(first->GetEventCount(), 0);
    EXPECT_EQ(track->GetInstrumentUseCount(piano), 0);
    // The hint came once with the program change and once more when it went; the second note and
    // the first deletion sent none.
    EXPECT_EQ(doc.hints, (std::vector<std::string>{"19", "19"}));

    // A track without staff gets none.
    AddNote(part->GetSystem(0)->GetMeasureSlot(0), 0, 60, 60, piano);
    EXPECT_EQ(part->GetTrack(0)->GetFirstMeasure()->GetEventCount(), 2);
    // The staff is destroyed before the document, so it is unlinked while both still exist.
    staff.Link(nullptr);
}

TEST(MidiTrack, SplittingByChannelHappensOnceAfterAFormatZeroRead) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 0, 2);
    // Channel 3 is made before channel 1 and its note comes first, so tracks in channel order
    // can't come from the order of making.
    CMidiInstrument* channel3 = doc.list.CreateInstrument();
    channel3->SetChannel(3);
    CMidiInstrument* channel1 = doc.list.CreateInstrument();
    channel1->SetChannel(1);
    CMidiTrack* first = part->GetTrack(0);
    CMidiNote* low = AddNote(first->GetMeasure(0), 0, 100, 40, channel3);
    CMidiNote* high = AddNote(first->GetMeasure(1), 10, 100, 70, channel1);
    // A tempo has no channel and stays behind in the first track.
    CMidiTrackEvent* tempo = AddMeta<CMidiTempo>(first->GetMeasure(0), 0);
    // Tick 960 is the end of the second system; the tracks made by the split must end there too.
    first->PlaceEndOfTrack(960);

    // Format 1: nothing.
    doc.root.SplitTracksByChannel(true);
    EXPECT_EQ(part->GetTrackCount(), 1);

    // The split works on format 0 and sets the format to 1 afterwards, which is why the last call
    // in this test changes nothing.
    doc.root.SetSmfFormat(0);
    doc.root.SplitTracksByChannel(true);
    EXPECT_EQ(doc.root.GetSmfFormat(), 1);
    ASSERT_EQ(part->GetTrackCount(), 3);
    // Tracks in channel order.
    EXPECT_EQ(high->GetMeasure()->GetTrack(), part->GetTrack(1));
    EXPECT_EQ(low->GetMeasure()->GetTrack(), part->GetTrack(2));
    EXPECT_EQ(tempo->GetMeasure()->GetTrack(), first);
    EXPECT_EQ(first->GetEndOfTrack()->GetAbsoluteTime(), 960);
    // Each new track has its own end of track and a measure for both systems, though its one note
    // fills only one of them.
    for (int t = 1; t < 3; ++t) {
        ASSERT_NE(part->GetTrack(t)->GetEndOfTrack(), nullptr);
        EXPECT_EQ(part->GetTrack(t)->GetEndOfTrack()->GetAbsoluteTime(), 960);
        EXPECT_EQ(part->GetTrack(t)->GetMeasureCount(), 2);
    }
    doc.root.SplitTracksByChannel(true);
    EXPECT_EQ(part->GetTrackCount(), 3);
}

// The tracks a split makes draw their ids in the order of their instruments' ids, whichever
// instrument was made first (and so lies lower in memory).
TEST(MidiTrack, SplittingByChannelMakesTracksInTheOrderOfTheInstrumentIds) {
    for (const bool lowestFirst : {true, false}) {
        SCOPED_TRACE(lowestFirst ? "lowest id made first" : "lowest id made last");
        std::vector<std::unique_ptr<CMidiInstrument>> made;  // outlives the notes that use them
        qvtest::TFakeDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 0, 1);
        for (const int32_t id : lowestFirst ? std::vector<int32_t>{3, 7} : std::vector<int32_t>{7, 3}) {
            made.push_back(std::make_unique<CMidiInstrument>(id, nullptr));
            // The lower id gets the higher channel, so that id order and channel order disagree
            // and can be told apart below.
            made.back()->SetChannel(id == 3 ? 5 : 2);
        }
        for (const auto& instrument : made) AddNote(part->GetTrack(0)->GetMeasure(0), 0, 100, 60, instrument.get());
        doc.root.SetSmfFormat(0);
        doc.root.SplitTracksByChannel(true);
        ASSERT_EQ(part->GetTrackCount(), 3);
        // Channel order: channel 2 (instrument 7), then channel 5 (instrument 3), whose track came first.
        CMidiTrack* channel2 = part->GetTrack(1);
        CMidiTrack* channel5 = part->GetTrack(2);
        EXPECT_EQ(channel2->GetInstrument()->GetId(), 7);
        EXPECT_EQ(channel5->GetInstrument()->GetId(), 3);
        // Ids are drawn as tracks are made: the track of instrument 3 was made first and has the
        // lower id, though it stands last. The same goes for the measures.
        EXPECT_LT(channel5->GetId(), channel2->GetId());
        EXPECT_LT(channel5->GetMeasure(0)->GetId(), channel2->GetMeasure(0)->GetId());
    }
}

TEST(MidiTrack, SplittingWithoutChannelsMakesOneTrack) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 0, 1);
    CMidiInstrument* channel3 = doc.list.CreateInstrument();
    channel3->SetChannel(3);
    CMidiNote* note = AddNote(part->GetTrack(0)->GetMeasure(0), 0, 100, 40, channel3);
    doc.root.SetSmfFormat(0);
    // Even with the flag off the note leaves track 0, here for a single new track.
    doc.root.SplitTracksByChannel(false);
    ASSERT_EQ(part->GetTrackCount(), 2);
    EXPECT_EQ(note->GetMeasure()->GetTrack(), part->GetTrack(1));
}

TEST(MidiTrack, ARootHasOneAutomaticDrumTrack) {
    qvtest::TFakeDocument doc;
    CMidiPart* a = qvtest::MakePlainPart(doc.root, 0, 2);
    CMidiPart* b = qvtest::MakePlainPart(doc.root, 0, 2);
    // Naming the part is enough to make the drum track, with a measure for each of its two
    // systems.
    doc.root.SetAutoDrumPart(a);
    CMidiTrack* drums = a->GetAutoDrumTrack();
    ASSERT_NE(drums, nullptr);
    EXPECT_TRUE(drums->IsAutoDrumTrack());
    EXPECT_FALSE(drums->IsEditable());
    EXPECT_EQ(drums->GetName(), "Automatic drum track");
    EXPECT_EQ(drums->GetMeasureCount(), 2);
    // Asking again returns the track that is there instead of making a second one.
    EXPECT_EQ(a->GetOrCreateAutoDrumTrack(), drums);
    // Noted now, because the track is gone after the move and the hints still name its id.
    const int32_t id = drums->GetId();

    doc.hints.clear();
    // Choosing another part takes the drum track away from the first one, so the root never has
    // two.
    doc.root.SetAutoDrumPart(b);
    EXPECT_EQ(a->GetAutoDrumTrack(), nullptr);
    EXPECT_EQ(a->GetTrackCount(), 1);
    ASSERT_NE(b->GetAutoDrumTrack(), nullptr);
    EXPECT_EQ(b->GetTrackCount(), 2);
    // The order counts: two hints carry the id of the track that went, and the one without an id
    // comes last.
    const std::vector<std::string> expected{"4:" + std::to_string(id), "5:" + std::to_string(id), "6"};
    EXPECT_EQ(doc.hints, expected);
    // Score-linked parts keep their drum track; plain ones may lose any but the fixed track.
    EXPECT_FALSE(b->CanDeleteTrack(b->GetTrack(0)));
    // The drum track can be deleted although such a track isn't editable; only track 0 is refused
    // here.
    EXPECT_TRUE(b->CanDeleteTrack(b->GetAutoDrumTrack()));
}

TEST(MidiTrack, AddingAndDeletingTracksAreUndoable) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 3);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    // Index 1 puts the new track before the old track 1, and it gets a measure in each of the
    // three systems at once.
    CMidiTrack* added = AddMidiTrack(transaction, part, 1, "Viola");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetIndex(), 1);
    EXPECT_EQ(added->GetName(), "Viola");
    EXPECT_EQ(added->GetMeasureCount(), 3);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(part->GetSystem(s)->GetMeasureSlot(1), added->GetMeasure(s));
    const int32_t id = added->GetId();

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(part->GetTrackCount(), 2);
    // Undo takes the slot out of the systems as well as the track out of the part.
    EXPECT_EQ(part->GetSystem(0)->GetSlotCount(), 2);
    ASSERT_TRUE(history.Redo());
    // Redo brings the track back under the same id; the pointer from before the undo isn't used
    // again.
    CMidiTrack* again = part->FindTrackById(id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetMeasureCount(), 3);

    AddControl(again->GetMeasure(2), 10, 7, 1);
    // The pointer again is finished with here, and the rest of the test goes by the id.
    again->DeleteTrack(transaction);
    EXPECT_EQ(part->FindTrackById(id), nullptr);
    EXPECT_EQ(part->GetTrackCount(), 2);
    ASSERT_TRUE(history.Undo());
    CMidiTrack* back = part->FindTrackById(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetMeasureCount(), 3);
    EXPECT_EQ(back->GetName(), "Viola");
}

// A track that no staff names keeps its name in a name event: renaming it is one undoable step,
// whether the event is there already or made for it.
TEST(MidiTrack, RenamingATrackWithoutStaffIsUndoable) {
    for (const bool hasEvent : {true, false}) {
        SCOPED_TRACE(hasEvent ? "with a name event" : "without a name event");
        qvtest::TFakeDocument doc;
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
        CMidiTrack* track = part->GetTrack(1);
        if (hasEvent) {
            auto* event = qvtest::AddMetaOfType<CMidiMetaText>(track->GetMeasure(0), 0, doc.root.NewObjectId(),
                                                               CMidiMetaEvent::kTypeTrackName);
            event->SetText("Flute");
            // The text was set on the event directly, so the track has to be told to take its name
            // from there.
            track->LoadNameFromEvent();
        }
        qvtest::ExpectUndoOracle(doc.root, &doc.idCounter,
                                 [&](CUndoTransaction& transaction) { track->SetName(transaction, "Oboe d'amore"); });
        // The oracle's rename must leave no trace: the old name is back, or the empty one where
        // there was no event.
        EXPECT_EQ(track->GetName(), hasEvent ? "Flute" : "");
        CUndoHistory history;
        CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
        // Here the caller opens and commits the step around the rename, unlike AddMidiTrack above,
        // which is called without either.
        transaction.Begin(0);
        track->SetName(transaction, "Oboe");
        transaction.Commit();
        EXPECT_EQ(track->GetName(), "Oboe");
        // The search starts at the beginning of the track, given null. It must find an event in
        // both cases, so where none existed the rename has made one.
        const auto* event = dynamic_cast<const CMidiMetaText*>(
            track->FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusMeta, CMidiMetaEvent::kTypeTrackName));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetText(), "Oboe");
    }
}

TEST(MidiTrack, MeasuresAreAddedAndRemovedUndoably) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* second = track->GetMeasure(1);
    AddControl(second, 100, 7, 1);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    const int32_t id = second->GetId();
    DeleteMidiMeasure(second, transaction);
    EXPECT_EQ(track->GetMeasureCount(), 1);
    // The measure goes but the system stays, leaving an empty slot that Undo fills again with a
    // measure of the same id.
    EXPECT_EQ(part->GetSystem(1)->GetMeasureSlot(1), nullptr);
    EXPECT_EQ(track->FindMeasureById(id), nullptr);
    ASSERT_TRUE(history.Undo());
    CMidiMeasure* back = track->FindMeasureById(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(part->GetSystem(1)->GetMeasureSlot(1), back);
    EXPECT_EQ(track->GetMeasure(1), back);

    CMidiMeasure* made = InsertMidiMeasure(transaction, part->GetTrack(0), part->GetSystem(1));
    EXPECT_EQ(made, part->GetSystem(1)->GetMeasureSlot(0));
}

TEST(MidiTrack, EventsMoveAcrossSystemsAndTheEndOfTrackFollows) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiTrack* track = part->GetTrack(1);
    CMidiTrackEvent* event = AddControl(track->GetMeasure(0), 100, 7, 1);
    EXPECT_TRUE(track->MoveEventTo(event, 700, false));
    EXPECT_EQ(event->GetMeasure(), track->GetMeasure(1));
    // 700 lies in the second system, which starts at 480, so the time within the measure is 220.
    EXPECT_EQ(event->GetTime(), 220);
    // At a system's end: the next system, or the same one with the flag.
    EXPECT_TRUE(track->MoveEventTo(event, 480, true));
    EXPECT_EQ(event->GetMeasure(), track->GetMeasure(1));
    EXPECT_TRUE(track->MoveEventTo(event, 480, false));
    EXPECT_EQ(event->GetMeasure(), track->GetMeasure(1));
    // 480 is the start of the second system, hence time 0 there.
    EXPECT_EQ(event->GetTime(), 0);
    // Beyond the last system: systems are made.
    EXPECT_TRUE(track->MoveEventTo(event, 1500, false));
    // 1500 falls between 1440 and 1920, in a fourth system, so two are added to the two that
    // exist.
    EXPECT_EQ(part->GetSystemCount(), 4);
    EXPECT_EQ(event->GetAbsoluteTime(), 1500);

    CUndoTransaction transaction(nullptr, nullptr, &doc.idCounter);
    // With false the end of track goes to the last event at 1500; with true it is moved on to the
    // end of that system, 4 * 480 = 1920.
    const CMidiMetaEOT* end = track->UpdateEndOfTrack(transaction, false);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetAbsoluteTime(), 1500);
    EXPECT_EQ(track->UpdateEndOfTrack(transaction, true)->GetAbsoluteTime(), 1920);
    // The end of track counts as an event here, so the last tick is 1920 and no longer 1500.
    EXPECT_EQ(track->GetLastEventTick(), 1920);
    // Deleting the measure that holds the end of track takes it away.
    track->RemoveMeasure(end->GetMeasure(), false, true);
    EXPECT_EQ(track->GetEndOfTrack(), nullptr);
}

TEST(MidiTrack, RemovingAMeasureWithShiftMovesTheLaterOnesBack) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 3);
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* second = track->GetMeasure(1);
    CMidiMeasure* third = track->GetMeasure(2);
    // A measure of another track is refused with null, and that track keeps all three of its
    // measures.
    EXPECT_EQ(track->RemoveMeasure(part->GetTrack(0)->GetMeasure(0), false, true), nullptr);
    EXPECT_EQ(part->GetTrack(0)->GetMeasureCount(), 3);
    // With the shift the third measure moves from system 2 to system 1 and the empty slot ends up
    // in the last system, which itself remains.
    track->RemoveMeasure(second, true, true);
    EXPECT_EQ(part->GetSystem(1)->GetMeasureSlot(1), third);
    EXPECT_EQ(third->GetSystem(), part->GetSystem(1));
    EXPECT_EQ(part->GetSystem(2)->GetMeasureSlot(1), nullptr);
    EXPECT_EQ(track->GetMeasureCount(), 2);
    // The chain of neighbours is closed over the gap: the first measure is now followed directly
    // by the third.
    EXPECT_EQ(third->GetPrevious(), track->GetMeasure(0));
    EXPECT_EQ(third->GetNext(), nullptr);
}

TEST(MidiTrack, EventsFollowTheProgramChangeOfTheirChannel) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 2, 2);
    CMidiInstrument* strings = doc.list.CreateInstrument();
    CMidiInstrument* strays = doc.list.CreateInstrument();
    // Both instruments share channel 4 and device 1, so events set to strays match the program
    // change that names strings.
    for (CMidiInstrument* instrument : {strings, strays}) {
        instrument->SetChannel(4);
        instrument->SetDevice(1);
    }
    CMidiTrack* track = part->GetTrack(1);
    CMidiProgramChange* program = qvtest::AddProgram(track->GetMeasure(0), 0);
    program->SetInstrument(strings);
    CMidiNote* note = AddNote(track->GetMeasure(1), 0, 100, 60, strays);
    // Another track: no program change of its own, the part's is found.
    CMidiTrackEvent* control = AddControl(part->GetTrack(2)->GetMeasure(1), 10, 7, 1, strays);
    // The arguments are tick, device and channel. Both device and channel must match, so device 0
    // finds nothing.
    EXPECT_EQ(track->FindProgramChange(600, 1, 4), program);
    EXPECT_EQ(track->FindProgramChange(600, 0, 4), nullptr);
    // Track 2 has no program change, so the search goes on through the part and finds the one in
    // track 1.
    EXPECT_EQ(part->FindInstrumentFor(control, 1, 4), strings);
    EXPECT_EQ(track->GetInstrumentAt(600), strings);
    EXPECT_EQ(track->GetInstrument(), strings);

    CUndoTransaction transaction(nullptr, nullptr, &doc.idCounter);
    // Both events change over to strings, and the use counts must follow: strays drops to zero on
    // the track and strings gains the note.
    part->ReassignInstruments(transaction);
    EXPECT_EQ(note->GetInstrument(), strings);
    EXPECT_EQ(static_cast<CMidiEvent*>(control)->GetInstrument(), strings);
    EXPECT_EQ(track->GetInstrumentUseCount(strays), 0);
    EXPECT_EQ(track->GetNoteUseCount(strings), 1);
}

TEST(MidiTrack, ASystemKnowsTheSlotsOfSavedSelections) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 3, 1);
    CMidiSystem* system = part->GetSystem(0);
    int first = -1, last = -1;
    EXPECT_FALSE(system->GetSavedSelectionRange(first, last));
    // Without a selection the result is false, but first is still written, from -1 to 0.
    EXPECT_EQ(first, 0);
    AddControl(system->GetMeasureSlot(0), 0, 7, 1)->SetSavedSelection(1);
    EXPECT_TRUE(system->GetSavedSelectionRange(first, last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    // Slot 3 is marked before slot 2, so the range can't come from the order in which the
    // selections were made.
    AddControl(system->GetMeasureSlot(3), 0, 7, 1)->SetSavedSelection(1);
    AddControl(system->GetMeasureSlot(2), 0, 7, 1)->SetSavedSelection(1);
    EXPECT_TRUE(system->GetSavedSelectionRange(first, last));
    // Once a later slot is marked, slot 0 no longer counts: 0, 2 and 3 are marked, yet the range
    // is 2 to 3.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
}

TEST(MidiTrack, APlainPartMakesSystemsForASpan) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    const CMidiSystem* second = part->GetSystem(1);
    // The span runs from 700 to 1300. Its start lies in system 1, which is returned, and its end
    // needs a third system, from 960 to 1440.
    EXPECT_EQ(part->SplitSystemsForSpan(transaction, 700, 600), second);
    ASSERT_EQ(part->GetSystemCount(), 3);
    EXPECT_EQ(part->GetTrack(1)->GetMeasureCount(), 3);
    // A span inside one system changes nothing.
    EXPECT_EQ(part->SplitSystemsForSpan(transaction, 10, 100), part->GetSystem(0));
    EXPECT_EQ(part->GetSystemCount(), 3);
    // From beyond the end: systems up to the start and past the end.
    const CMidiSystem* start = part->SplitSystemsForSpan(transaction, 2000, 480);
    // Tick 2000 lies in system 4 (1920 to 2400) and the span ends at 2480 in system 5, which makes
    // six systems.
    EXPECT_EQ(start, part->GetSystem(4));
    EXPECT_EQ(part->GetSystemCount(), 6);
    // A span or a tick beyond what the most systems reach (a file's length near 2^31) is refused
    // without appending.
    EXPECT_EQ(part->SplitSystemsForSpan(transaction, 10, 0x7FFFFFF0), nullptr);
    // Here the start and the length add up past 32 bits; a sum that wrapped below zero would look
    // like a short span. The span before it ends at 0x7FFFFFFA, which still fits, and is refused
    // all the same.
    EXPECT_EQ(part->SplitSystemsForSpan(transaction, 0x7FFFFFFF, 0x7FFFFFFF), nullptr);
    EXPECT_EQ(part->GetOrCreateSystemAt(transaction, 0x7FFFFFFF, false), nullptr);
    EXPECT_EQ(part->GetSystemAt(0x7FFFFFFF, true), nullptr);
    EXPECT_EQ(part->GetSystemCount(), 6);
    // A move to such a tick reports false and, like the calls above, adds no systems.
    EXPECT_FALSE(part->GetTrack(1)->MoveEvent(AddControl(part->GetSystem(0)->GetMeasureSlot(1), 0, 7, 1), 0x7FFFFFFF));
    EXPECT_EQ(part->GetSystemCount(), 6);
}

TEST(MidiTrack, AbsoluteTimesStayInTheTickRange) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 2);
    // 0x7FFFFF00 + 0x1000 is 0x80000F00, too large for a signed 32-bit tick, so both absolute
    // times are held at 0x7FFFFFFF instead of turning negative.
    part->GetSystem(1)->SetStartTick(0x7FFFFF00);
    CMidiTrackEvent* event = AddControl(part->GetSystem(1)->GetMeasureSlot(1), 0x1000, 7, 1);
    EXPECT_EQ(event->GetAbsoluteTime(), 0x7FFFFFFF);
    EXPECT_EQ(event->GetOriginalAbsoluteTime(), 0x7FFFFFFF);
}

}  // namespace
