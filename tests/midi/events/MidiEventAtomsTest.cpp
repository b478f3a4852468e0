/*
 * Puts small undoable edits of MIDI events and instruments through apply, undo and redo, and
 * checks which of them are refused. A table pairs a function that makes an event with one that
 * changes it, and a fresh scene is built for each case. One test hands that change to the undo
 * oracle; another applies it outright and then hands the oracle a delete of the changed event. The
 * other tests apply atoms by hand or use a real history, and compare single values or a text
 * description of the model. An atom added directly goes into a step opened with Begin, while the
 * events' own change methods also work without one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrumentOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/events/MidiSysExEvents.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/MidiUndoOracle.h"

namespace {

// A plain part of one track and three 4/4 systems (480 ticks each at 120), two instruments.
struct TAtomScene {
    // Members are initialised in the order they are declared. The part is made under the
    // document's root, and the measures are looked up in the part, so moving either one further
    // down would use objects that do not exist yet.
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 3);
    // Slot 1 is the measure that takes notes and channel events; the time signature case below
    // uses slot 0. At 480 ticks a system, this measure runs from tick 0 up to the barline at 480,
    // and the next from 480 to 960.
    CMidiMeasure* first = part->GetSystem(0)->GetMeasureSlot(1);
    CMidiMeasure* second = part->GetSystem(1)->GetMeasureSlot(1);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    CMidiInstrument* organ = doc.list.CreateInstrument();

    // With channels 0 and 1 taken, a change to channel 1 meets the organ, while a change to
    // channel 5 finds no instrument.
    TAtomScene() {
        piano->SetChannel(0);
        organ->SetChannel(1);
    }
    // Each event made for a scene draws its own id, which matters because the tests find events
    // again by id after a change.
    int32_t Id() { return doc.root.NewObjectId(); }
    template <class TEvent>
    TEvent* Add(int32_t tick) {
        // The event lands in the first measure. A case that needs another slot or an explicit meta
        // type calls the support functions itself.
        return qvtest::AddMeta<TEvent>(first, tick, Id());
    }
};

using TChange = std::function<void(CUndoTransaction&, TAtomScene&, CMidiTrackEvent*)>;

// One row of the table. Both functions receive the scene as an argument, so a row holds no pointer
// into any scene and can be run again on a new one by the next test.
struct TAtomCase {
    const char* name;
    std::function<CMidiTrackEvent*(TAtomScene&)> make;
    TChange change;
};

// Turns an atom class and its new value into a change, for the atoms that need just the event and
// one value. Atoms that need something else from the scene, or a narrower event type, have their
// own lambda in the table.
template <class TAtom>
TChange Atom(typename TAtom::TValueType value) {
    // The value is captured by copy because the returned function lives on in the static table,
    // long after this call has ended.
    return [value](CUndoTransaction& transaction, TAtomScene&, CMidiTrackEvent* event) {
        EXPECT_TRUE(transaction.Add(std::make_unique<TAtom>(event, value)));
    };
}

// Makes a note that is tied over the barline. It starts at 400 with 80 ticks and so ends exactly
// at 480; lengthening it to 300 makes it end at 700, which leaves 80 ticks in the first measure
// and 220 for a tied note in the second. The note returned is the one that starts the tie.
CMidiNote* TiedNote(TAtomScene& s) {
    CMidiNote* note = qvtest::AddNote(s.first, 400, 80, 60, s.piano, s.Id());
    s.first->GetTrack()->SetNoteDuration(note, 300);
    return note;
}

const std::vector<TAtomCase>& AtomCases() {
    // Built on the first call and shared by both tests that walk it. Nothing in a row may keep
    // state from one run to the next.
    static const std::vector<TAtomCase> cases = {
        {"channel pressure",
         [](TAtomScene& s) {
             auto* e = s.Add<CMidiChannelPressure>(10);
             e->SetPressure(30);
             return e;
         },
         Atom<COpMidiChannelPressureChg>(90)},
        {"key pressure, key clamped",
         [](TAtomScene& s) {
             // The key starts at 60 and the change brings in 200, which is beyond 127, the highest
             // value a MIDI data byte can hold. The case therefore also covers undo where the
             // stored value differs from the one asked for.
             auto* e = s.Add<CMidiKeyPressure>(10);
             e->SetPitch(60);
             return e;
         },
         Atom<COpMidiKeyPressureChg>({70, 200})},
        {"pitch bend", [](TAtomScene& s) { return s.Add<CMidiPitchBend>(10); }, Atom<COpMidiPitchBendChg>(-8192)},
        {"tempo", [](TAtomScene& s) { return s.Add<CMidiTempo>(0); }, Atom<COpMidiTempoChg>(250000)},
        {"meta data",
         [](TAtomScene& s) { return qvtest::AddMetaOfType<CMidiMetaData>(s.first, 5, s.Id(), 0x7F); },
         Atom<COpMidiMetaDataChg>({0x00, 0x41, 0x01})},
        {"system exclusive", [](TAtomScene& s) { return s.Add<CMidiSysExEvent>(5); },
         Atom<COpMidiSysExChg>({0x7E, 0x7F, 0x09, 0x01, 0xF7})},
        {"sequence number",
         [](TAtomScene& s) { return qvtest::AddMetaOfType<CMidiMetaNumber>(s.first, 0, s.Id(), 0x00); },
         Atom<COpMidiMetaNumberChg>(258)},
        {"SMPTE offset", [](TAtomScene& s) { return s.Add<CMidiMetaSMPTE>(0); },
         Atom<COpMidiSMPTEChg>({1, 2, 3, 4, 5})},
        {"text", [](TAtomScene& s) { return s.Add<CMidiLyricText>(0); }, Atom<COpMidiTextChg>("la")},
        {"instrument of an instrument name",
         [](TAtomScene& s) {
             auto* e = s.Add<CMidiInstrumentNameText>(0);
             e->SetText("Organ");
             return e;
         },
         [](CUndoTransaction& transaction, TAtomScene& s, CMidiTrackEvent* event) {
             // The atom is given the instrument's id rather than a pointer, so the instrument has
             // to be found in the model when the atom is applied.
             EXPECT_TRUE(transaction.Add(std::make_unique<COpMidiTextInstrChg>(event, s.organ->GetId())));
         }},
        {"instrument of a channel event",
         [](TAtomScene& s) { return qvtest::AddControl(s.first, 10, 7, 100, s.piano, s.Id()); },
         [](CUndoTransaction& transaction, TAtomScene& s, CMidiTrackEvent* event) {
             // This goes through the event's own method instead of an atom. It runs here inside a
             // step that the caller may already have opened, as the delete test does, so the
             // method must also work nested.
             static_cast<CMidiEvent*>(event)->ChangeInstrument(transaction, s.organ);
         }},
        {"channel of a channel event",
         [](TAtomScene& s) { return qvtest::AddControl(s.first, 10, 7, 100, s.piano, s.Id()); },
         [](CUndoTransaction& transaction, TAtomScene&, CMidiTrackEvent* event) {
             // Channel 1 already belongs to the organ. The case of a channel without an instrument
             // has its own test below, because there the undo does not restore the whole model.
             static_cast<CMidiEvent*>(event)->ChangeChannel(transaction, 1);
         }},
        {"program", [](TAtomScene& s) { return qvtest::AddProgram(s.first, 0, s.Id()); },
         Atom<COpMidiPChChg>({42, false})},
        {"pitch and velocity of a tied note", [](TAtomScene& s) { return TiedNote(s); },
         Atom<COpMidiNoteChg>({64, 100})},
        {"duration across the barline",
         [](TAtomScene& s) { return qvtest::AddNote(s.first, 400, 50, 60, s.piano, s.Id()); },
         Atom<COpMidiEventDurationChg>(300)},
        {"duration of a tied note back inside its measure", [](TAtomScene& s) { return TiedNote(s); },
         Atom<COpMidiEventDurationChg>(50)},
        {"time and duration into the next system",
         [](TAtomScene& s) { return qvtest::AddNote(s.first, 100, 50, 60, s.piano, s.Id()); },
         [](CUndoTransaction& transaction, TAtomScene&, CMidiTrackEvent* event) {
             // The note moves from 100 to 900, which is in the second system, and with 200 ticks
             // it ends at 1100. It thus crosses the barline at 960 too, 60 ticks before it and 140
             // after, and needs the third system of the scene.
             EXPECT_TRUE(transaction.Add(
                 std::make_unique<COpMidiEventTimeDurationChg>(static_cast<CMidiNote*>(event), 900, 200)));
         }},
        {"time at a measure's end stays with the flag",
         [](TAtomScene& s) { return qvtest::AddControl(s.first, 10, 7, 100, s.piano, s.Id()); },
         [](CUndoTransaction& transaction, TAtomScene& s, CMidiTrackEvent* event) {
             // Tick 480 is both the end of the first measure and the start of the second. The flag
             // settles the choice in favour of the measure the event is already in.
             EXPECT_TRUE(transaction.Add(std::make_unique<COpMidiEventTimeChg>(event, 480, true)));
             EXPECT_EQ(event->GetMeasure(), s.first);
         }},
        {"time signature through its event",
         [](TAtomScene& s) {
             // The time signature sits in slot 0 of the system, so the scene's Add, which fills
             // slot 1, cannot be used.
             return qvtest::AddMeta<CMidiTimeSignature>(s.part->GetSystem(0)->GetMeasureSlot(0), 0, s.Id());
         },
         [](CUndoTransaction& transaction, TAtomScene&, CMidiTrackEvent* event) {
             // The atom wants the time signature class itself, hence the cast, which holds because
             // this row's make function returns that class.
             EXPECT_TRUE(transaction.Add(
                 std::make_unique<COpMidiTimeSignatureChg>(static_cast<CMidiTimeSignature*>(event), 3, 4, 24, 8)));
         }},
    };
    return cases;
}

// Runs each row's change through the oracle on a scene of its own, so that one case cannot disturb
// the next. The trace puts the row's name into any failure reported from inside the oracle.
TEST(MidiEventAtoms, EveryValueAtomPassesTheUndoOracle) {
    for (const TAtomCase& c : AtomCases()) {
        SCOPED_TRACE(c.name);
        TAtomScene scene;
        CMidiTrackEvent* event = c.make(scene);
        qvtest::ExpectUndoOracle(scene.doc.root, &scene.doc.idCounter,
                                 [&](CUndoTransaction& transaction) { c.change(transaction, scene, event); });
    }
}

// Changes the event first and deletes it afterwards, with only the delete under the oracle. If
// restoring the event dropped a field, a bare event could hide that, since its defaults would look
// the same.
TEST(MidiEventAtoms, EveryDeletedEventComesBackWithItsValues) {
    for (const TAtomCase& c : AtomCases()) {
        SCOPED_TRACE(c.name);
        TAtomScene scene;
        CMidiTrackEvent* event = c.make(scene);
        {
            // Values other than the bare event's, so that a lost value shows.
            CUndoTransaction direct(nullptr, nullptr, &scene.doc.idCounter);
            // The transaction has no history, so this change cannot be undone and simply becomes
            // the starting state. Begin is needed because many rows add their atom directly.
            direct.Begin(0);
            c.change(direct, scene, event);
            direct.Commit();
        }
        // An event that no longer sits in a measure has nothing to be deleted from, and time
        // signatures are left out of this test.
        if (event->GetMeasure() == nullptr || dynamic_cast<CMidiTimeSignature*>(event) != nullptr) continue;
        // The change may have moved the event to another measure, as with the note sent to tick
        // 900, so the delete is given the object that the current measure holds under this id.
        event = event->GetMeasure()->FindEventById(event->GetId());
        qvtest::ExpectUndoOracle(scene.doc.root, &scene.doc.idCounter,
                                 [&](CUndoTransaction& transaction) { event->Delete(transaction); });
    }
}

// Apply answers false and leaves the model alone in three situations: the instrument id is
// unknown, the event is of another class than the atom expects, or the event has been deleted.
TEST(MidiEventAtoms, AnAtomWhoseEventOrInstrumentIsGoneAppliesNothing) {
    TAtomScene scene;
    CMidiControlEvent* control = qvtest::AddControl(scene.first, 10, 7, 100, scene.piano, scene.Id());
    COpMidiEventInstrChg unknownInstrument(control, 999999);
    EXPECT_FALSE(unknownInstrument.Apply());
    EXPECT_EQ(control->GetInstrument(), scene.piano);
    COpMidiPitchBendChg wrongClass(control, 5);
    EXPECT_FALSE(wrongClass.Apply());
    // The atom is made while the control still exists, because its constructor takes the pointer.
    // Only Apply comes after the deletion, and it has to notice that the event is gone.
    COpMidiEventChanChg channel(control, 3);
    scene.first->DeleteEvent(control);
    EXPECT_FALSE(channel.Apply());
}

// Undo gives the control its old instrument back but does not remove the one created for channel
// 5, so the instrument count stays one higher than before the change.
TEST(MidiEventAtoms, AChannelChangeToAnUnusedChannelMakesAnInstrumentThatStays) {
    TAtomScene scene;
    CMidiControlEvent* control = qvtest::AddControl(scene.first, 10, 7, 100, scene.piano, scene.Id());
    const int32_t instruments = scene.doc.list.GetCount();
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
    // No Begin comes first: the method opens and commits its own step, which is what the Undo
    // below takes back.
    control->ChangeChannel(transaction, 5);
    ASSERT_NE(control->GetInstrument(), nullptr);
    EXPECT_EQ(control->GetChannel(), 5);
    EXPECT_EQ(scene.doc.list.GetCount(), instruments + 1);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(control->GetInstrument(), scene.piano);
    EXPECT_EQ(scene.doc.list.GetCount(), instruments + 1);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(control->GetChannel(), 5);
}

TEST(MidiEventAtoms, UndoingAProgramChangeSetsTheFlagBeforeTheProgram) {
    TAtomScene scene;
    scene.piano->SetProgram(10);
    CMidiProgramChange* change = qvtest::AddProgram(scene.first, 0, scene.Id());
    change->SetInstrument(scene.piano);
    // Three different programs are in play, 10 in the piano, 20 in the event and 30 in the change,
    // so each check shows where a value came from.
    change->SetProgram(20);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
    transaction.Begin(0);
    // Own program 20 to following the instrument with 30: the instrument takes 30.
    transaction.Add(std::make_unique<COpMidiPChChg>(change, TMidiProgramValue{30, true}));
    transaction.Commit();
    EXPECT_TRUE(change->FollowsInstrument());
    EXPECT_EQ(scene.piano->GetProgram(), 30);
    // Were the program put back while the event still followed its instrument, the 20 would go to
    // the piano, just as the 30 did on the way in.
    ASSERT_TRUE(history.Undo());
    // The flag goes first: the old program is the event's own, the instrument keeps 30.
    EXPECT_FALSE(change->FollowsInstrument());
    EXPECT_EQ(change->GetProgram(), 20);
    EXPECT_EQ(scene.piano->GetProgram(), 30);
}

// The atom is given the second note of the tie, yet the first must change as well, so the whole
// chain has to be reached from any of its notes.
TEST(MidiEventAtoms, ANoteChangeSetsPitchAndBothVelocitiesOnEveryTiedNote) {
    TAtomScene scene;
    CMidiNote* note = TiedNote(scene);
    ASSERT_NE(note->GetTieNext(), nullptr);
    // The original velocity is set apart from the new one, so that the check for 90 fails if only
    // the playing velocity is written.
    note->SetOriginalVelocity(30);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMidiNoteChg>(note->GetTieNext(), TMidiNoteValue{72, 90}));
    transaction.Commit();
    for (CMidiNote* tied : {note, note->GetTieNext()}) {
        EXPECT_EQ(tied->GetPitch(), 72);
        EXPECT_EQ(tied->GetVelocity(), 90);
        EXPECT_EQ(tied->GetOriginalVelocity(), 90);
    }
}

// Setting a link from either end must keep both ends in agreement. When c takes b's place after a,
// b loses its link back, and destroying c clears a's link forward, so no note is left pointing at
// one that is gone.
TEST(MidiNotes, SplitLinksArePairedAndUnlinkOnBothSides) {
    auto a = std::make_unique<CMidiNote>(1);
    auto b = std::make_unique<CMidiNote>(2);
    auto c = std::make_unique<CMidiNote>(3);
    a->SetSplitNext(b.get());
    EXPECT_EQ(b->GetSplitPrevious(), a.get());
    c->SetSplitPrevious(a.get());
    EXPECT_EQ(a->GetSplitNext(), c.get());
    EXPECT_EQ(b->GetSplitPrevious(), nullptr);
    c.reset();
    EXPECT_EQ(a->GetSplitNext(), nullptr);
    // Split links and ties are separate: the links set above never made a tie.
    EXPECT_EQ(a->GetTieNext(), nullptr);
}

}  // namespace

namespace {

// The named change methods must record exactly one undo step under the right name, and no step at
// all when the value is already there.
TEST(MidiEventChanges, AChangeIsOneNamedStepAndTheSameValueNone) {
    struct TCase {
        const char* name;
        std::function<CMidiTrackEvent*(TAtomScene&)> make;
        std::function<void(CUndoTransaction&, CMidiTrackEvent*)> change;
        // The string id under which the step is expected in the history.
        int32_t step;
    };
    const std::vector<TCase> cases = {
        {"channel pressure", [](TAtomScene& s) { return s.Add<CMidiChannelPressure>(0); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { static_cast<CMidiChannelPressure*>(e)->ChangePressure(t, 9); }, 44145},
        {"key pressure", [](TAtomScene& s) { return s.Add<CMidiKeyPressure>(0); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { static_cast<CMidiKeyPressure*>(e)->ChangeKeyPressure(t, 9, 61); }, 44146},
        {"pitch bend", [](TAtomScene& s) { return s.Add<CMidiPitchBend>(0); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { static_cast<CMidiPitchBend*>(e)->ChangeBend(t, 100); }, 44148},
        {"tempo", [](TAtomScene& s) { return s.Add<CMidiTempo>(0); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { static_cast<CMidiTempo*>(e)->ChangeTempo(t, 600000); }, 44111},
        {"system exclusive", [](TAtomScene& s) { return s.Add<CMidiSysExEvent>(0); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { static_cast<CMidiSysExEvent*>(e)->ChangeData(t, {1, 2}); }, 44149},
        {"SMPTE", [](TAtomScene& s) { return s.Add<CMidiMetaSMPTE>(0); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { static_cast<CMidiMetaSMPTE*>(e)->ChangeOffset(t, {1, 0, 0, 0, 0}); }, 44150},
        {"note", [](TAtomScene& s) { return qvtest::AddNote(s.first, 0, 60, 60, s.piano, s.Id()); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { static_cast<CMidiNote*>(e)->ChangePitchAndVelocity(t, 61, 64); }, 44158},
        {"note duration", [](TAtomScene& s) { return qvtest::AddNote(s.first, 0, 60, 60, s.piano, s.Id()); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { static_cast<CMidiNote*>(e)->ChangeDuration(t, 600); }, 44153},
        {"start time", [](TAtomScene& s) { return qvtest::AddControl(s.first, 0, 7, 1, nullptr, s.Id()); },
         [](CUndoTransaction& t, CMidiTrackEvent* e) { e->ChangeTime(t, 500); }, 44152},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TAtomScene scene;
        CMidiTrackEvent* event = c.make(scene);
        const std::string before = qvtest::DescribeMidi(scene.doc.root);
        CUndoHistory history;
        CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
        c.change(transaction, event);
        // This stops the case on failure, because the next line uses the current step, which an
        // empty history would not have.
        ASSERT_EQ(history.CountUndoable(), 1);
        EXPECT_EQ(history.GetCurrent()->GetNameStringId(), c.step);
        const std::string after = qvtest::DescribeMidi(scene.doc.root);
        EXPECT_NE(after, before);
        // The event as it stands now: the same change again records nothing.
        event = scene.part->GetSystem(event->GetMeasure()->GetSystem()->GetIndex())
                    ->GetMeasureSlot(1)
                    ->FindEventById(event->GetId());
        // The event was looked up through its present system because it may have moved: the start
        // time case goes from 0 to 500, past the barline at 480. Repeating the change must then
        // leave the count at 1.
        c.change(transaction, event);
        EXPECT_EQ(history.CountUndoable(), 1);
        ASSERT_TRUE(history.Undo());
        // One undo has to bring back the full description, including notes that a longer duration
        // added after the barline: 600 ticks from 0 run 120 past it.
        EXPECT_EQ(qvtest::DescribeMidi(scene.doc.root), before);
    }
}

// Instrument atoms hold the root and an id, so they keep working when the object behind the id has
// been removed and made again.
TEST(MidiInstrumentAtoms, InstrumentsAreFoundByIdThroughTheModel) {
    TAtomScene scene;
    const int32_t id = scene.Id();
    COpMidiInstrumentIns insert(&scene.doc.root, id, 19, 1, 3, false, true);
    ASSERT_TRUE(insert.Apply());
    CMidiInstrument* inserted = scene.doc.list.FindById(id);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetProgram(), 19);
    EXPECT_EQ(inserted->GetChannel(), 3);
    // The id is already in the list, so a second insert is refused instead of making a duplicate.
    EXPECT_FALSE(COpMidiInstrumentIns(&scene.doc.root, id, 1, 0, 0, false, false).Apply());
    COpMidiInstrumentChg change(&scene.doc.root, id, 40);
    ASSERT_TRUE(change.Apply());
    EXPECT_EQ(inserted->GetProgram(), 40);
    // The inverse is made after the change was applied and still knows the old program, 19.
    ASSERT_TRUE(change.MakeInverse()->Apply());
    EXPECT_EQ(scene.doc.list.FindById(id)->GetProgram(), 19);
    COpMidiInstrumentDel remove(&scene.doc.root, id);
    ASSERT_TRUE(remove.Apply());
    EXPECT_EQ(scene.doc.list.FindById(id), nullptr);
    // The inverse of the delete rebuilds the instrument under the same id. It is looked up afresh
    // from here on, since the earlier pointer belongs to the deleted one.
    ASSERT_TRUE(remove.MakeInverse()->Apply());
    EXPECT_EQ(scene.doc.list.FindById(id)->GetChannel(), 3);
    // No model, or an id the list does not hold: nothing.
    EXPECT_FALSE(COpMidiInstrumentChg(nullptr, id, 5).Apply());
    EXPECT_FALSE(COpMidiInstrumentDel(&scene.doc.root, 999999).Apply());
}

}  // namespace
