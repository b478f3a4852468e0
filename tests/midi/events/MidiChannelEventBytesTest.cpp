/*
 * Checks MIDI events from their raw bytes up to undo and redo. The first tests read data bytes
 * without a status, then compare what is written to a file, where the instrument supplies channel
 * and transposition, with the packed short message. The middle tests follow a note's end event,
 * which lives in the measure beside the note and has to keep up with changes of time, duration,
 * ties and measure. The last tests send edits through a CUndoTransaction into a CUndoHistory and
 * look events up by id, since an event may be deleted and made again between steps.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/files/MidiByteBuffer.h"
#include "midi/events/MidiEventOps.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/events/MidiSysExEvents.h"
#include "platform/core/StringTable.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Mode 0 writes a note's current velocities, mode 1 its original ones; the note test below relies
// on both.
Bytes WrittenBytes(const CMidiTrackEvent& event, int32_t mode = 0) {
    CMidiByteBuffer buffer;
    EXPECT_TRUE(event.WriteToFile(buffer, mode));
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// The data starts after the status byte. A read counts as good only when it also uses up the whole
// buffer, so an event that takes too few bytes fails here too.
bool Read(CMidiEvent& event, const Bytes& data) {
    CMidiByteBuffer reader(static_cast<int32_t>(data.size()), data.data());
    return event.ReadFromFile(reader) && reader.GetRemaining() == 0;
}

// An instrument on the channel, transposed.
std::unique_ptr<CMidiInstrument> Instrument(int channel, int transposition = 0) {
    auto instrument = std::make_unique<CMidiInstrument>();
    instrument->SetChannel(static_cast<uint8_t>(channel));
    instrument->SetTransposition(transposition);
    return instrument;
}

TEST(MidiChannelEventBytes, TheFactoryMakesTheClassOfTheStatus) {
    // A note-off gets no event of its own: both 0x80 and 0x81 yield null, because the end of a
    // note is held by the note's end event. 0x00 yields null as well, having no status bit.
    EXPECT_EQ(CreateMidiEvent(1, 0x80, 0), nullptr);
    EXPECT_EQ(CreateMidiEvent(1, 0x81, 0), nullptr);
    EXPECT_EQ(CreateMidiEvent(1, 0x00, 0), nullptr);
    const auto note = CreateMidiEvent(1, 0x90, 0);
    EXPECT_NE(dynamic_cast<CMidiNote*>(note.get()), nullptr);
    // The temporary event lives until the whole comparison is done, so the raw pointer taken from
    // it is still valid inside the macro.
    EXPECT_NE(dynamic_cast<CMidiKeyPressure*>(CreateMidiEvent(1, 0xA0, 0).get()), nullptr);
    const auto control = CreateMidiEvent(1, 0xB0, 0);
    ASSERT_NE(dynamic_cast<CMidiControlEvent*>(control.get()), nullptr);
    // Channel events report -1 here although 0 was passed in; the third argument is kept only for
    // the system and meta statuses checked below.
    EXPECT_EQ(control->GetMetaType(), -1);
    EXPECT_NE(dynamic_cast<CMidiProgramChange*>(CreateMidiEvent(1, 0xC0, 0).get()), nullptr);
    const auto pressure = CreateMidiEvent(1, 0xD0, 0);
    EXPECT_NE(dynamic_cast<CMidiChannelPressure*>(pressure.get()), nullptr);
    // A dynamic_cast also succeeds on derived classes, so this holds the two pressure classes
    // apart: channel pressure must not become a subclass of key pressure.
    EXPECT_EQ(dynamic_cast<CMidiKeyPressure*>(pressure.get()), nullptr);
    EXPECT_NE(dynamic_cast<CMidiPitchBend*>(CreateMidiEvent(1, 0xE0, 0).get()), nullptr);
    const auto sysex = CreateMidiEvent(1, 0xF0, 0);
    EXPECT_NE(dynamic_cast<CMidiSysExEvent*>(sysex.get()), nullptr);
    const auto common = CreateMidiEvent(1, 0xF7, 0xF3);
    ASSERT_NE(dynamic_cast<CMidiSysCommon*>(common.get()), nullptr);
    EXPECT_EQ(common->GetMetaType(), 0xF3);
    const auto meta = CreateMidiEvent(1, 0xFF, 0x10);
    ASSERT_NE(dynamic_cast<CMidiMetaData*>(meta.get()), nullptr);
    EXPECT_EQ(meta->GetMetaType(), 0x10);
    EXPECT_EQ(QvLoadString(GetMidiStatusNameId(0xE0)), "Pitch Bend Change");
    EXPECT_EQ(GetMidiStatusNameId(0x70), 0u);
}

TEST(MidiChannelEventBytes, NotesReadTheirBytes) {
    struct TCase {
        Bytes data;
        int32_t status, pitch, velocity;
    };
    // A note-on with velocity 0 is MIDI's other way of writing a note-off, so it reads as status
    // 0x80 with the neutral velocity 64. Data bytes above 127 are clamped, not masked: 0x90 is 144
    // and becomes 127, where masking would give 16.
    for (const TCase& c : {TCase{{0x3C, 0x50}, 0x90, 60, 80}, TCase{{0x3C, 0x00}, 0x80, 60, 64},
                           TCase{{0x90, 0xFF}, 0x90, 127, 127}}) {
        CMidiNote note(1);
        ASSERT_TRUE(Read(note, c.data));
        EXPECT_EQ(note.GetStatus(), c.status);
        EXPECT_EQ(note.GetPitch(), c.pitch);
        EXPECT_EQ(note.GetVelocity(), c.velocity);
        EXPECT_EQ(note.GetOriginalVelocity(), c.velocity);
    }
    CMidiNote note(1);
    // The velocity byte is missing, so the read has to report failure.
    EXPECT_FALSE(Read(note, {0x3C}));
}

TEST(MidiChannelEventBytes, NotesWriteTransposedPitchesAndTheirVelocities) {
    const auto instrument = Instrument(2, 3);
    CMidiNote note(1);
    note.SetInstrument(instrument.get());
    note.SetPitch(126);
    note.SetVelocity(90);
    note.SetOriginalVelocity(70);
    // The first value is the current release velocity, the second the original one.
    note.SetNoteOffVelocities(40, 30);
    CMidiDurationEndEvent end(2, &note);
    // 126 + 3 exceeds the highest key and is held at 127. Channel 2 goes into the low four bits of
    // the status. Mode 0 gives velocities 90 and 40, mode 1 gives 70 and 30.
    EXPECT_EQ(WrittenBytes(note), (Bytes{0x92, 0x7F, 90}));
    EXPECT_EQ(WrittenBytes(end), (Bytes{0x82, 0x7F, 40}));
    EXPECT_EQ(WrittenBytes(note, 1), (Bytes{0x92, 0x7F, 70}));
    EXPECT_EQ(WrittenBytes(end, 1), (Bytes{0x82, 0x7F, 30}));
    // Messages carry the pitch as it is.
    EXPECT_EQ(note.GetShortMessage(-1), 0x82u | 126u << 8 | 40u << 16);
    // A short message packs the status in the lowest byte, then the pitch, then the velocity. The
    // argument -1 asks the note for its note-off, which must equal what the end event sends for 1.
    EXPECT_EQ(end.GetShortMessage(1), note.GetShortMessage(-1));
    EXPECT_EQ(note.GetShortMessage(1), 0x92u | 126u << 8 | 90u << 16);
    note.SetInstrument(nullptr);
}

TEST(MidiChannelEventBytes, AZeroLengthNoteAtTheSystemsEndIsNotEdited) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 1);
    // The measure is 480 ticks long. Only a note that both starts at 480 and has no length is
    // locked, together with its end event; starting one tick earlier or lasting 10 ticks is enough
    // to make it editable.
    CMidiMeasure* measure = part->GetSystem(0)->GetMeasureSlot(1);
    const CMidiNote* atEnd = qvtest::AddNote(measure, 480, 0, 60);
    const CMidiNote* before = qvtest::AddNote(measure, 479, 0, 62);
    const CMidiNote* long_ = qvtest::AddNote(measure, 480, 10, 64);
    EXPECT_FALSE(atEnd->CanEdit(false));
    EXPECT_FALSE(atEnd->GetEndEvent()->CanEdit(false));
    EXPECT_TRUE(before->CanEdit(false));
    EXPECT_TRUE(long_->CanEdit(true));
}

TEST(MidiChannelEventBytes, ControlChangesHoldCoarseValues) {
    const auto instrument = Instrument(3);
    CMidiControlEvent volume(1);
    volume.SetInstrument(instrument.get());
    ASSERT_TRUE(Read(volume, {0x07, 100}));
    EXPECT_EQ(volume.GetController(), 7);
    // The seven-bit value is held in the upper half of a fourteen-bit one: 100 * 128 = 12800.
    // GetValue7 undoes this, so the file and message 1 still carry 100.
    EXPECT_EQ(volume.GetValue(), 12800);
    EXPECT_EQ(volume.GetValue7(), 100);
    EXPECT_EQ(volume.GetShortMessage(1), 0xB3u | 7u << 8 | 100u << 16);
    EXPECT_EQ(WrittenBytes(volume), (Bytes{0xB3, 0x07, 100}));
    // A fine value stays in the model; message 2 carries it on the fine partner.
    volume.SetFineValue(5);
    EXPECT_EQ(volume.GetValue7(), 100);
    EXPECT_EQ(volume.GetShortMessage(1), 0xB3u | 7u << 8 | 100u << 16);
    // The fine partner lies 32 controllers higher: 7 + 32 = 39.
    EXPECT_EQ(volume.GetShortMessage(2), 0xB3u | 39u << 8 | 5u << 16);
    // A control change has nothing to switch off, so asking for the off message gives 0, which
    // means there is nothing to send.
    EXPECT_EQ(volume.GetShortMessage(-1), 0u);
    volume.SetInstrument(nullptr);

    CMidiControlEvent damper(1);
    ASSERT_TRUE(Read(damper, {0x40, 0x7F}));
    // Controller 0x40 has no fine partner and keeps its byte unscaled: 127, not 127 * 128. Code
    // that reads GetValue has to know which kind of controller it is dealing with.
    EXPECT_EQ(damper.GetValue(), 127);
    EXPECT_EQ(WrittenBytes(damper), (Bytes{0xB0, 0x40, 0x7F}));
    EXPECT_FALSE(Read(damper, {0x40}));
}

TEST(MidiChannelEventBytes, PitchBendsAreCenteredFourteenBits) {
    struct TCase {
        Bytes data;
        int32_t value;
    };
    // The low seven bits come first. {0x00, 0x40} is 64 * 128 + 0 = 8192, and taking off the
    // centre 8192 leaves 0; {0x7F, 0x7F} is 16383 and leaves 8191.
    for (const TCase& c : {TCase{{0x00, 0x40}, 0}, TCase{{0x7F, 0x7F}, 8191}, TCase{{0x00, 0x00}, -8192},
                           TCase{{0x01, 0x40}, 1}}) {
        CMidiPitchBend bend(1);
        ASSERT_TRUE(Read(bend, c.data));
        EXPECT_EQ(bend.GetValue(), c.value);
        EXPECT_EQ(WrittenBytes(bend), (Bytes{0xE0, c.data[0], c.data[1]}));
    }
    CMidiPitchBend bend(1);
    bend.SetValue(-8192);
    // The lowest bend has both data bytes at zero, so only the status remains in the message.
    EXPECT_EQ(bend.GetShortMessage(1), 0xE0u);
}

TEST(MidiChannelEventBytes, ProgramsAndPressuresAreShort) {
    const auto instrument = Instrument(1, 2);
    CMidiProgramChange program(1);
    ASSERT_TRUE(Read(program, {0x05}));
    EXPECT_EQ(program.GetProgram(), 5);
    // This event has no instrument, so it is written on channel 0; the instrument above is on
    // channel 1 and serves the two pressures below.
    EXPECT_EQ(WrittenBytes(program), (Bytes{0xC0, 0x05}));
    EXPECT_FALSE(Read(program, {}));

    CMidiChannelPressure pressure(1);
    pressure.SetInstrument(instrument.get());
    ASSERT_TRUE(Read(pressure, {0x33}));
    EXPECT_EQ(WrittenBytes(pressure), (Bytes{0xD1, 0x33}));
    // Channel pressure has a single data byte, so the third byte of the message stays empty.
    EXPECT_EQ(pressure.GetShortMessage(1), 0xD1u | 0x33u << 8);
    pressure.SetInstrument(nullptr);

    CMidiKeyPressure key(1);
    key.SetInstrument(instrument.get());
    ASSERT_TRUE(Read(key, {60, 0x20}));
    // The file gets the transposed key, 60 + 2 = 62, while the message below still carries 60,
    // just as for notes.
    EXPECT_EQ(WrittenBytes(key), (Bytes{0xA1, 62, 0x20}));
    EXPECT_EQ(key.GetShortMessage(1), 0xA1u | 60u << 8 | 0x20u << 16);
    // The transposed pitch is clamped as a note's.
    key.SetPitch(127);
    EXPECT_EQ(WrittenBytes(key), (Bytes{0xA1, 127, 0x20}));
    key.SetInstrument(nullptr);
}

}  // namespace

namespace {

TEST(MidiDurationEvents, EndEventsFollowTimeAndDuration) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 1);
    CMidiMeasure* measure = part->GetSystem(0)->GetMeasureSlot(1);
    auto made = std::make_unique<CMidiNote>(5);
    made->SetTimes(100, 100);
    // A duration of -1 means the note has no end yet, so adding it to the measure must not create
    // an end event. This differs from 0, which does create one.
    made->SetDurations(-1, -1);
    // The measure takes ownership; the returned pointer is used from here on, since made is empty
    // after the move.
    auto* note = static_cast<CMidiNote*>(measure->AddEvent(std::move(made)));
    ASSERT_EQ(note->GetEndEvent(), nullptr);
    // Duration 0: an end event at the note's own tick, after it.
    note->SetDuration(0);
    // This pointer is fetched once and used until the duration is removed, so the steps between
    // also require that the same end event is moved and not replaced.
    const CMidiDurationEndEvent* end = note->GetEndEvent();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetMeasure(), measure);
    EXPECT_EQ(end->GetTime(), 100);
    EXPECT_EQ(qvtest::EventsOf(measure), (std::vector<const CMidiTrackEvent*>{note, end}));
    // Another event between them: the end event moves along and stays after the note.
    const CMidiTrackEvent* control = qvtest::AddControl(measure, 150, 7, 1);
    // The end goes from 100 to 200 and so has to pass the control change at 150 in the measure's
    // order.
    note->SetDuration(100);
    EXPECT_EQ(qvtest::EventsOf(measure), (std::vector<const CMidiTrackEvent*>{note, control, end}));
    note->SetTime(120);
    EXPECT_EQ(end->GetTime(), 220);
    EXPECT_EQ(qvtest::EventsOf(measure), (std::vector<const CMidiTrackEvent*>{note, control, end}));
    // Re-placing the note (as a move does) takes the end event along.
    note->SetTime(300);
    // The note is already in the measure. Inserting it again re-sorts it past the control change
    // at 150 and must not list it twice, which the count of 3 confirms.
    measure->InsertEventSorted(note, nullptr);
    EXPECT_EQ(end->GetTime(), 400);
    EXPECT_EQ(qvtest::EventsOf(measure), (std::vector<const CMidiTrackEvent*>{control, note, end}));
    EXPECT_EQ(measure->GetEventCount(), 3);
    // Original times are kept apart from the current ones, and the end event derives its own in
    // the same way: 10 + 20 = 30.
    note->SetOriginalTime(10);
    note->SetOriginalDuration(20);
    EXPECT_EQ(end->GetOriginalTime(), 30);
    // Duration -1 removes it.
    note->SetDuration(-1);
    EXPECT_EQ(note->GetEndEvent(), nullptr);
    EXPECT_EQ(qvtest::EventsOf(measure), (std::vector<const CMidiTrackEvent*>{control, note}));
}

}  // namespace

namespace {

TEST(MidiNotes, TyingHandsTheEndEventToTheLastNote) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 2);
    CMidiNote* a = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 400, 80, 60);
    CMidiNote* b = qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(1), 0, 40, 60);
    CMidiDurationEndEvent* endOfA = a->GetEndEvent();
    ASSERT_NE(endOfA, nullptr);
    // A tied chain sounds as one note and needs one note-off, so the first note gives up its end
    // event and the last one holds it. The first measure is then left with a single event, and the
    // tied duration is 80 + 40 = 120.
    a->SetTieNext(b);
    EXPECT_EQ(b->GetTiePrevious(), a);
    EXPECT_EQ(a->GetEndEvent(), nullptr);
    ASSERT_NE(b->GetEndEvent(), nullptr);
    EXPECT_EQ(a->GetTiedDuration(0), 120);
    EXPECT_EQ(part->GetSystem(0)->GetMeasureSlot(1)->GetEventCount(), 1);
    a->SetTieNext(nullptr);
    // Untying makes an end event for the first note again, at 400 + 80 = 480, and the second note
    // keeps its own.
    ASSERT_NE(a->GetEndEvent(), nullptr);
    EXPECT_EQ(a->GetEndEvent()->GetTime(), 480);
    EXPECT_NE(b->GetEndEvent(), nullptr);
}

TEST(MidiNotes, ADurationPastTheBarlineTiesIntoTheNextMeasure) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 1);
    CMidiTrack* track = part->GetTrack(1);
    CMidiMeasure* first = part->GetSystem(0)->GetMeasureSlot(1);
    CMidiNote* note = qvtest::AddNote(first, 400, 40, 64);
    // The note would end at 400 + 300 = 700, but its measure stops at 480. It keeps 80 ticks, and
    // a tied follower takes the other 220 in a second system, which is added because the part had
    // only one.
    ASSERT_TRUE(track->SetNoteDuration(note, 300));
    ASSERT_EQ(part->GetSystemCount(), 2);
    EXPECT_EQ(note->GetDuration(), 80);
    CMidiNote* follower = note->GetTieNext();
    ASSERT_NE(follower, nullptr);
    CMidiMeasure* second = part->GetSystem(1)->GetMeasureSlot(1);
    EXPECT_EQ(follower->GetMeasure(), second);
    EXPECT_EQ(follower->GetTime(), 0);
    EXPECT_EQ(follower->GetDuration(), 220);
    EXPECT_EQ(follower->GetPitch(), 64);
    EXPECT_EQ(note->GetEndEvent(), nullptr);
    ASSERT_NE(follower->GetEndEvent(), nullptr);
    EXPECT_EQ(follower->GetEndEvent()->GetAbsoluteTime(), 700);
    EXPECT_EQ(note->GetTiedDuration(0), 300);
    // Back to 50: the follower goes and the note-off comes back.
    ASSERT_TRUE(track->SetNoteDuration(note, 50));
    EXPECT_EQ(note->GetTieNext(), nullptr);
    EXPECT_EQ(second->GetEventCount(), 0);
    ASSERT_NE(note->GetEndEvent(), nullptr);
    EXPECT_EQ(note->GetEndEvent()->GetTime(), 450);
    EXPECT_EQ(qvtest::EventsOf(first), (std::vector<const CMidiTrackEvent*>{note, note->GetEndEvent()}));
    // A move into the next system with the whole tied duration.
    ASSERT_TRUE(track->MoveNote(note, 500, -1));
    EXPECT_EQ(note->GetMeasure(), second);
    // Tick 500 counts from the start of the track, so the note lands at 500 - 480 = 20 in the
    // second measure. Its end event has to leave the first measure with it.
    EXPECT_EQ(note->GetTime(), 20);
    ASSERT_NE(note->GetEndEvent(), nullptr);
    EXPECT_EQ(note->GetEndEvent()->GetMeasure(), second);
    EXPECT_EQ(first->GetEventCount(), 0);
}

}  // namespace

namespace {

struct TControlValues {
    int32_t controller, value;
    bool operator==(const TControlValues&) const = default;
};

// A missing event, or one that is no control change, gives -2 for both values. No expected pair
// contains -2, so a lost event shows up as a failed comparison and not as a null access.
TControlValues ValuesOf(const CMidiMeasure* measure, int32_t id) {
    const auto* event = dynamic_cast<const CMidiControlEvent*>(measure->FindEventById(id));
    return event != nullptr ? TControlValues{event->GetController(), event->GetValue()} : TControlValues{-2, -2};
}

TEST(MidiEventAtoms, AControlChangeUndoesAndRedoesByItsIdPath) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiMeasure* measure = part->GetSystem(1)->GetMeasureSlot(1);
    CMidiControlEvent* event = qvtest::AddControl(measure, 10, 7, 100, nullptr, doc.root.NewObjectId());
    // Copied now because the event object is deleted further down, after which only the id can be
    // used to find its successor.
    const int32_t id = event->GetId();
    const TControlValues before = ValuesOf(measure, id);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    transaction.Begin(0);
    event->ChangeControl(transaction, 10, 64);
    transaction.Commit();
    const TControlValues after{10, 64};
    EXPECT_EQ(ValuesOf(measure, id), after);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(ValuesOf(measure, id), before);
    // The event goes and comes back under its id: the atoms find the new one.
    measure->DeleteEvent(event);
    // The replacement starts with the values the undo has just restored, so the redo finds the
    // state it was recorded against. The old event pointer is no longer valid from here on.
    qvtest::AddControl(measure, 10, 7, 100, nullptr, id);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(ValuesOf(measure, id), after);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(ValuesOf(measure, id), before);
    // An atom whose event is gone applies nothing.
    COpMidiControlChg lost(static_cast<CMidiControlEvent*>(measure->FindEventById(id)), 1, 1);
    // The operation was built while the event existed. Once the event is gone, Apply reports
    // false, yet the path still resolves as far as the measure that held it.
    measure->DeleteEvent(measure->FindEventById(id));
    EXPECT_FALSE(lost.Apply());
    EXPECT_EQ(lost.ResolvePath(), measure);
}

}  // namespace

namespace {

TEST(MidiEventAtoms, AnEventMovedToAnotherMeasureIsFoundThereOnUndoAndRedo) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiMeasure* first = part->GetSystem(0)->GetMeasureSlot(1);
    CMidiMeasure* second = part->GetSystem(1)->GetMeasureSlot(1);
    const int32_t id = doc.root.NewObjectId();
    qvtest::AddControl(first, 100, 7, 1, nullptr, id);
    CMidiNote* note = qvtest::AddNote(first, 200, 100, 60, nullptr, doc.root.NewObjectId());
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    transaction.Begin(0);
    // Both new times are absolute and lie past the barline at 480, so the events change measures.
    // The note is 100 ticks long, which puts its end event at 800.
    first->FindEventById(id)->ChangeTime(transaction, 600);
    note->ChangeTime(transaction, 700);
    transaction.Commit();
    ASSERT_NE(second->FindEventById(id), nullptr);
    EXPECT_EQ(second->FindEventById(id)->GetAbsoluteTime(), 600);
    EXPECT_EQ(note->GetMeasure(), second);
    EXPECT_EQ(note->GetAbsoluteTime(), 700);
    ASSERT_NE(note->GetEndEvent(), nullptr);
    EXPECT_EQ(note->GetEndEvent()->GetAbsoluteTime(), 800);
    // The second round undoes a state that came from a redo, not from the first edit. The note
    // pointer is used throughout, so moving a note between measures has to keep the same object.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(history.Undo());
        ASSERT_NE(first->FindEventById(id), nullptr);
        EXPECT_EQ(first->FindEventById(id)->GetAbsoluteTime(), 100);
        EXPECT_EQ(second->FindEventById(id), nullptr);
        EXPECT_EQ(note->GetMeasure(), first);
        EXPECT_EQ(note->GetAbsoluteTime(), 200);
        EXPECT_EQ(note->GetEndEvent()->GetMeasure(), first);
        // Zero events also proves that the note's end event has left, not just the note and the
        // control change.
        EXPECT_EQ(second->GetEventCount(), 0);
        ASSERT_TRUE(history.Redo());
        ASSERT_NE(second->FindEventById(id), nullptr);
        EXPECT_EQ(second->FindEventById(id)->GetAbsoluteTime(), 600);
        EXPECT_EQ(note->GetAbsoluteTime(), 700);
        EXPECT_EQ(first->GetEventCount(), 0);
    }
}

}  // namespace

namespace {

TEST(MidiEventAtoms, ADeletedControlChangeComesBackUnderItsId) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    CMidiMeasure* measure = part->GetSystem(0)->GetMeasureSlot(1);
    const int32_t id = doc.root.NewObjectId();
    qvtest::AddControl(measure, 10, 7, 100, nullptr, id);
    qvtest::AddControl(measure, 20, 10, 64, nullptr, doc.root.NewObjectId());
    // The rows include the id, so an event that came back with the right values under another id
    // would not match. The cast result is used unchecked, which works because this measure holds
    // nothing but control changes.
    const auto snapshot = [&] {
        std::vector<std::vector<int32_t>> rows;
        for (const CMidiTrackEvent* event : qvtest::EventsOf(measure)) {
            const auto* control = dynamic_cast<const CMidiControlEvent*>(event);
            rows.push_back({event->GetId(), event->GetTime(), event->GetStatus(), control->GetController(),
                            control->GetValue()});
        }
        return rows;
    };
    const auto before = snapshot();
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    // There is no Begin or Commit around this call, yet the undo below finds a step: outside an
    // open step, Delete makes one of its own.
    measure->FindEventById(id)->Delete(transaction);
    EXPECT_EQ(measure->FindEventById(id), nullptr);
    EXPECT_EQ(measure->GetEventCount(), 1);
    const auto after = snapshot();
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(snapshot(), before);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(snapshot(), after);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(snapshot(), before);
    // Looked up anew by id, since the deletion may have ended the life of the first object.
    const auto* back = dynamic_cast<const CMidiControlEvent*>(measure->FindEventById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetController(), 7);
    EXPECT_EQ(back->GetValue(), 100);
}

}  // namespace

namespace {

TEST(MidiEventAtoms, AKeySignatureChangeKeepsTheMode) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    CMidiMeasure* measure = part->GetSystem(0)->GetMeasureSlot(1);
    CMidiMetaKeySignature* key = qvtest::AddMeta<CMidiMetaKeySignature>(measure, 0, doc.root.NewObjectId());
    key->SetKey(2);
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc.idCounter);
    transaction.Begin(0);
    // The measure already has a key signature, so it is changed in place and returned; a second
    // one must not be added. Key and mode (-3 is three flats, 1 is minor) change in one step, so a
    // single undo has to bring back both.
    EXPECT_EQ(measure->SetKeySignature(transaction, -3, 1), key);
    transaction.Commit();
    EXPECT_EQ(key->GetKey(), -3);
    EXPECT_EQ(key->GetMode(), 1);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(key->GetKey(), 2);
    EXPECT_EQ(key->GetMode(), 0);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(key->GetKey(), -3);
    EXPECT_EQ(key->GetMode(), 1);
}

}  // namespace
