// Edits in the MIDI views of a track that a staff makes: written into the score as one step of
// the document, or refused with a message and nothing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "edit/Operation.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/convert/MidiWriteBack.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentOps.h"
#include "midi/model/MidiMeasure.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackConsole.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiEventListBox.h"
#include "midi/views/MidiOverView.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/midi/ScoreToMidiSupport.h"
#include "tests/midi/views/MidiViewTestSupport.h"
#include "tests/midi/views/MidiViewsTestSupport.h"

namespace {

using qvtest::StepWord;

std::vector<uint8_t> Saved(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    return writer.GetBuffer();
}

// The MIDI note of the first head of the measure that sounds the key.
CMidiNote* NoteOfKey(CMeasure* measure, int32_t key) {
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        for (CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr; voice = event->NextVoiceChunk(voice)) {
            for (CNoteChunk* head = voice->GetFirstNote(); head != nullptr; head = voice->GetNextNote(head)) {
                if (head->GetMidiKey(false) == key) return qvtest::MidiNoteOf(head);
            }
        }
    }
    return nullptr;
}

// One staff of two 4/4 measures: a quarter B at 0 and a quarter C at 120 in the first.
class MidiScoreTrackEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages = std::make_unique<QvMessageBoxSink>(QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned) {
            shown.push_back(id);
            updatesWhenShown = host.updates;
            return 1;
        }));
        s.AddStem(0, 0x1000, 4, {StepWord(0)});
        s.AddStem(0, 0x2000, 4, {StepWord(1)});
    }
    void TearDown() override { QvSetMessageBoxSink(*messages); }
    void Open() {
        s.ShareUndo();
        s.Attach();
        s.Process();
        s.Root().SetSnapCommand(22404);  // eighths
        host.client = {0, 0, 700, 500};
        roll = std::make_unique<CMidiPianoRoll>(host, &s.Root());
        host.view = roll.get();
        roll->OnInitialUpdate();
        roll->SetTrack(s.Part()->GetTrack(1));
        roll->SetZoom(0.5, 0.1);
        host.ScrollTo(0, (127 - 80) * CMidiPianoRoll::kRowUnits / 10);
    }
    TPoint At(int tick, int pitch) const {
        return roll->TickToClient(tick, (127 - pitch) * CMidiPianoRoll::kRowUnits + CMidiPianoRoll::kRowUnits / 2);
    }
    void Drag(TPoint from, TPoint to) {
        roll->OnSetCursor(from.x, from.y);
        roll->OnLButtonDown(from.x, from.y);
        roll->TrackMouse(1, to.x, to.y);
        roll->OnLButtonUp(to.x, to.y);
    }
    CUndoHistory& History() { return s.score.doc.GetHistory(); }

    qvtest::TScoreMidi s{1, 2};
    qvtest::TFakeMidiViewHost host;
    std::unique_ptr<CMidiPianoRoll> roll;
    std::unique_ptr<QvMessageBoxSink> messages;
    std::vector<unsigned> shown;
    // What the views had been told when the last message showed.
    std::vector<int32_t> updatesWhenShown;
};

TEST_F(MidiScoreTrackEditTest, ANoteDraggedInThePianoRollMovesInTheScoreAsOneStep) {
    Open();
    ASSERT_TRUE(roll->TrackEditable());
    const std::vector<uint8_t> before = Saved(s.Score());
    Drag(At(180, 72), At(180 + 240, 74));
    s.Process();
    EXPECT_EQ(roll->GetOperation(), 0);
    EXPECT_TRUE(shown.empty());
    // The score holds a D at the fourth beat; the B stays.
    CMidiNote* moved = NoteOfKey(s.Measure(0), 74);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetOriginalTime(), 360);
    EXPECT_EQ(NoteOfKey(s.Measure(0), 72), nullptr);
    EXPECT_NE(NoteOfKey(s.Measure(0), 71), nullptr);
    ASSERT_EQ(History().CountUndoable(), 1);
    EXPECT_EQ(History().GetCurrent()->GetNameStringId(), qvmidiedit::kMoveNote);
    ASSERT_TRUE(History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
    EXPECT_NE(NoteOfKey(s.Measure(0), 72), nullptr);
}

TEST_F(MidiScoreTrackEditTest, DeletingASelectedNoteTakesItOutOfTheScoreAsCut) {
    Open();
    const std::vector<uint8_t> before = Saved(s.Score());
    CMidiNote* c = NoteOfKey(s.Measure(0), 72);
    ASSERT_NE(c, nullptr);
    c->Select();
    ASSERT_TRUE(DeleteTrackSelection(s.Part()->GetTrack(1), host));
    s.Process();
    EXPECT_EQ(NoteOfKey(s.Measure(0), 72), nullptr);
    EXPECT_NE(NoteOfKey(s.Measure(0), 71), nullptr);
    ASSERT_EQ(History().CountUndoable(), 1);
    EXPECT_EQ(History().GetCurrent()->GetNameStringId(), qvmidiedit::kCut);
    ASSERT_TRUE(History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
}

TEST_F(MidiScoreTrackEditTest, ADragTheScoreCannotTakeIsRefusedWithAMessage) {
    // A slur over both notes: rewriting their voice would lose it.
    CSlurChunkData::CreateSlur(&s.direct, s.Measure(0), 0x1000, s.Measure(0), 0x2000);
    Open();
    const std::vector<uint8_t> before = Saved(s.Score());
    const std::vector<std::string> notes = qvtest::NotesOf(s.MidiMeasure(0));
    host.updates.clear();
    Drag(At(180, 72), At(180 + 240, 72));
    s.Process();
    EXPECT_EQ(shown, (std::vector<unsigned>{kIdsWriteBackRefused}));
    // The remade measure's old notes are gone: the views laid out again before the message could
    // let them paint.
    EXPECT_EQ(updatesWhenShown, (std::vector<int32_t>{qvmidiview::kUpdateAll}));
    EXPECT_EQ(Saved(s.Score()), before);
    EXPECT_EQ(qvtest::NotesOf(s.MidiMeasure(0)), notes);
    EXPECT_EQ(History().CountUndoable(), 0);
    EXPECT_FALSE(s.score.doc.GetTransaction().IsOpen());
}

// A pedal mark's controller event in a staff's track is the score's: an edit of it alone is refused
// with the write-back's message, records no step, and the event stays.
TEST_F(MidiScoreTrackEditTest, AnEditOfAMarkingsControllerEventIsRefusedWithoutAStep) {
    struct TCase {
        const char* name;
        bool (*run)(CMidiTrack*, IMidiViewHost&);
    };
    const TCase cases[] = {
        {"delete", [](CMidiTrack* t, IMidiViewHost& h) { return DeleteTrackSelection(t, h); }},
        {"snap to the measure", [](CMidiTrack* t, IMidiViewHost& h) { return SnapTrackSelection(t, 480, h); }},
        {"delete in the part", [](CMidiTrack* t, IMidiViewHost& h) { return DeletePartSelection(t->GetPart(), h); }},
    };
    // Pedal down on the second beat of the second measure, whose notes nothing changes.
    ASSERT_NE(CPedalChunk::CreatePedal(&s.direct, s.Measure(1), CPedalChunk::kKindDown, 0x2000), nullptr);
    Open();
    const std::vector<uint8_t> before = Saved(s.Score());
    auto pedalEvent = [this]() -> CMidiControlEvent* {
        CMidiMeasure* measure = s.MidiMeasure(1);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* control = dynamic_cast<CMidiControlEvent*>(measure->GetEvent(i));
            if (control != nullptr && control->GetSourceChunk() != nullptr) return control;
        }
        return nullptr;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        CMidiControlEvent* pedal = pedalEvent();
        ASSERT_NE(pedal, nullptr);
        const int32_t tick = pedal->GetOriginalTime();
        ASSERT_NE(tick % 480, 0);
        pedal->Select();
        host.updates.clear();
        EXPECT_FALSE(c.run(s.Part()->GetTrack(1), host));
        s.Process();
        EXPECT_EQ(shown, (std::vector<unsigned>{kIdsWriteBackRefused}));
        EXPECT_EQ(updatesWhenShown, (std::vector<int32_t>{qvmidiview::kUpdateAll}));
        EXPECT_EQ(History().CountUndoable(), 0);
        EXPECT_FALSE(s.score.doc.GetTransaction().IsOpen());
        EXPECT_EQ(Saved(s.Score()), before);
        ASSERT_NE(pedalEvent(), nullptr);
        EXPECT_EQ(pedalEvent()->GetOriginalTime(), tick);
        pedalEvent()->Deselect();
    }
}

// The overview takes a staff's notes as well: a note moved later there is written into the score.
TEST_F(MidiScoreTrackEditTest, ANoteMovedInTheOverviewMovesInTheScoreAsOneStep) {
    s.ShareUndo();
    s.Attach();
    s.Process();
    s.Root().SetSnapCommand(22404);  // eighths
    host.client = {0, 0, 700, 500};
    auto overview = std::make_unique<CMidiOverView>(host, &s.Root());
    host.view = overview.get();
    overview->OnInitialUpdate();
    overview->SetPart(s.Part());
    overview->OnUpdate(qvmidiview::kUpdateAll, nullptr);
    const std::vector<uint8_t> before = Saved(s.Score());
    const int row = 1;
    const TPoint from{overview->TickToClient(180, 0).x, overview->YOfPitch(72, row)};
    const TPoint to{overview->TickToClient(180 + 240, 0).x, overview->YOfPitch(72, row)};
    overview->OnSetCursor(from.x, from.y);
    overview->OnLButtonDown(from.x, from.y);
    overview->TrackMouse(1, to.x, to.y);
    overview->OnLButtonUp(to.x, to.y);
    s.Process();
    EXPECT_TRUE(shown.empty());
    CMidiNote* moved = NoteOfKey(s.Measure(0), 72);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetOriginalTime(), 360);
    ASSERT_EQ(History().CountUndoable(), 1);
    EXPECT_EQ(History().GetCurrent()->GetNameStringId(), qvmidiedit::kMoveNote);
    ASSERT_TRUE(History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
    host.view = nullptr;
}

// A paste into a staff's track is one step that writes the notes into the score; undo puts the
// score's bytes back. A paste reaching past the score's last measure is refused and says so.
TEST_F(MidiScoreTrackEditTest, APasteIntoAStaffsTrackIsOneStepOfTheScore) {
    Open();
    CMidiTrack* track = s.Part()->GetTrack(1);
    CMidiNote* c = NoteOfKey(s.Measure(0), 72);
    ASSERT_NE(c, nullptr);
    c->Select();
    ASSERT_TRUE(CopyTrackSelection(track));
    const std::vector<uint8_t> before = Saved(s.Score());
    ASSERT_TRUE(PasteIntoTrack(track, 600, host));
    s.Process();
    CMidiNote* pasted = NoteOfKey(s.Measure(1), 72);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetOriginalTime(), 120);
    ASSERT_EQ(History().CountUndoable(), 1);
    EXPECT_EQ(History().GetCurrent()->GetNameStringId(), qvmidiedit::kPaste);
    ASSERT_TRUE(History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
    // Past the score's last measure: refused with a message, the score as it was.
    History().Clear();
    const int columns = s.score.manager->GetSystemCount();
    EXPECT_FALSE(PasteIntoTrack(track, 1020, host));
    s.Process();
    EXPECT_EQ(shown, (std::vector<unsigned>{kIdsWriteBackRefused}));
    EXPECT_EQ(s.score.manager->GetSystemCount(), columns);
    EXPECT_EQ(Saved(s.Score()), before);
    EXPECT_EQ(History().CountUndoable(), 0);
}



// The event list's window for the staff's track: it refills on every update and answers "Create
// New Event" with a note.
class TScoreListWindow : public IMidiEventListWindow {
public:
    void UpdateAllViews() override {
        if (box != nullptr) box->Refill();
    }
    bool ChooseNewEvent(uint16_t kinds, bool scoreLinked, bool, int32_t& status, int32_t&) override {
        offered = kinds;
        linked = scoreLinked;
        status = 0x90;
        return true;
    }
    CMidiEventListBox* box = nullptr;
    uint16_t offered = 0;
    bool linked = false;
};


// The program changes of the part's tracks, as "track:tick:program".
std::vector<std::string> ProgramChanges(const CMidiPart& part) {
    std::vector<std::string> found;
    for (int t = 0; t < part.GetTrackCount(); ++t) {
        const CMidiTrack* track = part.GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasure(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const auto* change = dynamic_cast<const CMidiProgramChange*>(measure->GetEvent(e));
                if (change != nullptr)
                    found.push_back(std::to_string(t) + ":" + std::to_string(change->GetAbsoluteTime()) + ":" +
                                    std::to_string(change->GetProgram()));
            }
        }
    }
    return found;
}

// A new note from the event list opens a voice of its own; that voice plays the staff's program
// on the staff's channel, so the track gets no second program change.
TEST_F(MidiScoreTrackEditTest, TheEventListsNewNoteTakesTheStaffsProgram) {
    Open();
    const std::vector<std::string> before = ProgramChanges(*s.Part());
    ASSERT_EQ(before.size(), 1u);
    const CMidiInstrument* staffs = s.Part()->GetTrack(1)->GetInstrument();
    ASSERT_NE(staffs, nullptr);
    TScoreListWindow window;
    CMidiEventListBox box(&window);
    window.box = &box;
    for (int c = 0; c < CMidiEventListBox::kColumnCount; ++c) box.SetColumn(c, c * 60, c * 60 + 60);
    box.SetTrack(s.Part()->GetTrack(1));
    for (const bool onARow : {false, true}) {
        if (onARow) box.SetCaretRow(box.FindItem(NoteOfKey(s.Measure(0), 72), 0));
        ASSERT_TRUE(box.NewEvent());
        s.Process();
        box.Refill();
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(ProgramChanges(*s.Part()), before) << onARow;
        const CMidiNote* added = NoteOfKey(s.Measure(0), 60);
        ASSERT_NE(added, nullptr);
        ASSERT_NE(added->GetInstrument(), nullptr);
        EXPECT_EQ(added->GetInstrument()->GetProgram(), staffs->GetProgram()) << onARow;
        EXPECT_EQ(added->GetInstrument()->GetChannel(), staffs->GetChannel()) << onARow;
        ASSERT_TRUE(History().Undo());
        s.Process();
        box.Refill();
        EXPECT_EQ(ProgramChanges(*s.Part()), before) << onARow;
    }
}

// Two voices of the staff play by one program change. When the first voice's instrument takes
// another program, the second keeps its sound with a program change of its own; undo leaves the
// track with the one program change again.
TEST_F(MidiScoreTrackEditTest, AVoiceSharingTheStaffsProgramKeepsItWhenTheOtherVoiceChanges) {
    s.AddStem(0, 0x3000, 4, {StepWord(2)}, 1);
    Open();
    const std::vector<std::string> before = ProgramChanges(*s.Part());
    ASSERT_EQ(before, (std::vector<std::string>{"1:0:0"}));
    CMidiInstrument* first = NoteOfKey(s.Measure(0), 71)->GetInstrument();
    CMidiInstrument* second = NoteOfKey(s.Measure(0), 74)->GetInstrument();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    ASSERT_EQ(first->GetChannel(), second->GetChannel());

    CUndoTransaction& transaction = s.score.doc.GetTransaction();
    transaction.Begin(kStepChangeInstrument);
    transaction.Add(std::make_unique<COpMidiInstrumentChg>(&s.Root(), first->GetId(), 40));
    transaction.Commit();
    s.Process();
    EXPECT_EQ(first->GetProgram(), 40);
    // Each voice's notes play after a program change of their own instrument, at its program.
    const CMidiTrack* track = s.Part()->GetTrack(1);
    for (const auto& [key, program] : std::vector<std::pair<int, int>>{{71, 40}, {72, 40}, {74, 0}}) {
        const CMidiNote* note = NoteOfKey(s.Measure(0), key);
        ASSERT_NE(note, nullptr) << key;
        const CMidiEvent* change = track->FindProgramChange(note->GetAbsoluteTime(), note->GetInstrument()->GetDevice(),
                                                            note->GetInstrument()->GetChannel());
        ASSERT_NE(change, nullptr) << key;
        int served = 0;
        for (const CMidiTrackEvent* event = track->FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusProgramChange, 0);
             event != nullptr; event = track->FindNextEventOfKind(event, CMidiTrackEvent::kStatusProgramChange, 0)) {
            const auto* each = static_cast<const CMidiProgramChange*>(event);
            if (each->GetInstrument() == note->GetInstrument()) served = each->GetProgram() == program ? 1 : -1;
        }
        EXPECT_EQ(served, 1) << key;
    }
    std::vector<std::string> changed = ProgramChanges(*s.Part());
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"1:0:0", "1:0:40"}));

    ASSERT_TRUE(History().Undo());
    s.Process();
    EXPECT_EQ(first->GetProgram(), 0);
    EXPECT_EQ(ProgramChanges(*s.Part()), before);
    ASSERT_TRUE(History().Redo());
    s.Process();
    changed = ProgramChanges(*s.Part());
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"1:0:0", "1:0:40"}));
}

// The console moves the first voice's instrument to another channel: the second voice, left on
// the staff's channel, gets its own program change there; moved back, the two share one again.
TEST_F(MidiScoreTrackEditTest, AVoiceSharingTheStaffsProgramKeepsItWhenTheOtherVoiceMoves) {
    s.AddStem(0, 0x3000, 4, {StepWord(2)}, 1);
    Open();
    const std::vector<std::string> before = ProgramChanges(*s.Part());
    ASSERT_EQ(before.size(), 1u);
    CMidiInstrument* first = NoteOfKey(s.Measure(0), 71)->GetInstrument();
    CMidiInstrument* second = NoteOfKey(s.Measure(0), 74)->GetInstrument();
    ASSERT_NE(first, second);
    const int channel = first->GetChannel();
    const std::vector<CMidiOutDevice> outputs{CMidiOutDevice()};
    ASSERT_TRUE(playback_console::MoveInstrument(s.Root(), *first, outputs, 0, 4));
    s.Process();
    const CMidiTrack* track = s.Part()->GetTrack(1);
    for (const CMidiInstrument* instrument : {first, second}) {
        const CMidiEvent* change = track->FindProgramChange(0, instrument->GetDevice(), instrument->GetChannel());
        ASSERT_NE(change, nullptr) << instrument->GetChannel();
        EXPECT_EQ(change->GetInstrument(), instrument);
    }
    EXPECT_EQ(ProgramChanges(*s.Part()).size(), 2u);
    ASSERT_TRUE(playback_console::MoveInstrument(s.Root(), *first, outputs, 0, channel));
    s.Process();
    EXPECT_EQ(ProgramChanges(*s.Part()), before);
}

// The keys of the measure whose notes would sound another program than their instrument's: no
// program change on their output and channel before them, or one of another program.
std::vector<int> Unserved(CMeasure* measure, const CMidiTrack& track, const std::vector<int>& keys) {
    std::vector<int> unserved;
    for (const int key : keys) {
        const CMidiNote* note = NoteOfKey(measure, key);
        const CMidiInstrument* instrument = note != nullptr ? note->GetInstrument() : nullptr;
        const auto* change = dynamic_cast<const CMidiProgramChange*>(
            instrument != nullptr ? track.FindProgramChange(note->GetAbsoluteTime(), instrument->GetDevice(), instrument->GetChannel())
                                  : nullptr);
        if (change == nullptr || change->GetProgram() != instrument->GetProgram()) unserved.push_back(key);
    }
    return unserved;
}

// Channels chosen for playback give each voice of the staff a channel of its own: the voice that
// played by the other's program change gets one on its new channel.
TEST_F(MidiScoreTrackEditTest, ChannelsChosenForPlaybackLeaveEveryVoiceOnItsProgram) {
    s.AddStem(0, 0x3000, 4, {StepWord(2)}, 1);
    Open();
    ASSERT_EQ(ProgramChanges(*s.Part()).size(), 1u);
    CMidiPortManager ports(TMidiDeviceNames{}, "", "");
    ASSERT_TRUE(ports.AutoAssignChannels(s.Root()));
    s.Process();
    const CMidiInstrument* first = NoteOfKey(s.Measure(0), 71)->GetInstrument();
    const CMidiInstrument* second = NoteOfKey(s.Measure(0), 74)->GetInstrument();
    ASSERT_NE(first->GetChannel(), second->GetChannel());
    EXPECT_EQ(Unserved(s.Measure(0), *s.Part()->GetTrack(1), {71, 72, 74}), std::vector<int>{});
}

// Both voices play by the first voice's program change. The second voice's program changed as the
// document changes a voice's program (the staff's record, in one step) sounds at once with a
// program change of its own; undo brings back the score's bytes and the one program change.
TEST_F(MidiScoreTrackEditTest, AVoicesProgramIsTheStaffsRecordAndUndoServesItAgain) {
    s.AddStem(0, 0x3000, 4, {StepWord(2)}, 1);
    Open();
    CMidiInstrument* second = NoteOfKey(s.Measure(0), 74)->GetInstrument();
    const std::vector<std::string> before = ProgramChanges(*s.Part());
    ASSERT_EQ(before, (std::vector<std::string>{"1:0:0"}));
    const std::vector<uint8_t> bytes = Saved(s.Score());

    CUndoTransaction& transaction = s.score.doc.GetTransaction();
    transaction.Begin(kStepChangeInstrument);
    s.score.Staff(0)->ChangeVoiceInstrument(&transaction, 1, 40);
    ASSERT_TRUE(transaction.Commit());
    s.Process();
    EXPECT_EQ(second->GetProgram(), 40);
    std::vector<std::string> changed = ProgramChanges(*s.Part());
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"1:0:0", "1:0:40"}));
    const std::vector<uint8_t> changedBytes = Saved(s.Score());
    EXPECT_NE(changedBytes, bytes);

    ASSERT_TRUE(History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), bytes);
    EXPECT_EQ(second->GetProgram(), 0);
    EXPECT_EQ(ProgramChanges(*s.Part()), before);
    ASSERT_TRUE(History().Redo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), changedBytes);
    EXPECT_EQ(second->GetProgram(), 40);
    changed = ProgramChanges(*s.Part());
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, (std::vector<std::string>{"1:0:0", "1:0:40"}));
}

// A note inserted from the event list, and a pitch changed in its row, go into the score, each as
// one step that undo takes back to the score's bytes.
TEST_F(MidiScoreTrackEditTest, TheEventListsNewNoteAndPitchEditGoIntoTheScore) {
    qvtest::TTypedEditorFactory factory;
    Open();
    const std::vector<uint8_t> before = Saved(s.Score());
    TScoreListWindow window;
    CMidiEventListBox box(&window);
    window.box = &box;
    for (int c = 0; c < CMidiEventListBox::kColumnCount; ++c) box.SetColumn(c, c * 60, c * 60 + 60);
    box.SetTrack(s.Part()->GetTrack(1));
    // The C at 120 is the caret row: the new note goes there.
    CMidiNote* c = NoteOfKey(s.Measure(0), 72);
    ASSERT_NE(c, nullptr);
    box.SetCaretRow(box.FindItem(c, 0));
    ASSERT_TRUE(box.NewEvent());
    s.Process();
    EXPECT_TRUE(window.linked);
    EXPECT_EQ(window.offered & 0x12, 0) << "no note-offs nor system exclusive in a score";
    EXPECT_TRUE(shown.empty());
    CMidiNote* added = NoteOfKey(s.Measure(0), 60);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetOriginalTime(), 120);
    ASSERT_EQ(History().CountUndoable(), 1);
    EXPECT_EQ(History().GetCurrent()->GetNameStringId(), qvmidiedit::kInsertEvent);
    ASSERT_TRUE(History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);

    // The B's row: its pitch becomes a D.
    box.Refill();
    CMidiNote* b = NoteOfKey(s.Measure(0), 71);
    ASSERT_NE(b, nullptr);
    box.ClickRow(box.FindItem(b, 0), false, false);
    auto* pitch = dynamic_cast<qvtest::TTypedEditor*>(box.GetEditor(4));
    ASSERT_NE(pitch, nullptr);
    pitch->selection = 127 - 74;
    CMidiParam* param = box.GetEditParam(4);
    ASSERT_TRUE(param->ReadEditor(*pitch));
    EXPECT_TRUE(box.OnCommitParam(param));
    s.Process();
    EXPECT_TRUE(shown.empty());
    EXPECT_NE(NoteOfKey(s.Measure(0), 74), nullptr);
    EXPECT_EQ(NoteOfKey(s.Measure(0), 71), nullptr);
    ASSERT_EQ(History().CountUndoable(), 1);
    box.EndEdit(false);
    ASSERT_TRUE(History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
}

}  // namespace
