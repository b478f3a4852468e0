#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QTest>

#include "dialogs/Midi2ScoreDialog.h"
#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiNewViewDialog.h"
#include "app/dialogs/MidiPasteDialog.h"
#include "app/dialogs/MidiSelectionDialog.h"
#include "app/dialogs/MidiTrackDialog.h"
#include "app/frames/MidiFrame.h"
#include "app/midiviews/MidiPianoRollView.h"
#include "app/midiviews/MidiOverViewWindow.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/playback/MidiConsole.h"
#include "app/palettes/PaletteManager.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/DrumTrackCreateDialog.h"
#include "edit/Autosave.h"
#include "edit/UndoHistory.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/PlaybackEngine.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiOverView.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/core/Files.h"
#include "platform/qt/CmdTarget.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::AppTest;

// Format 1, 96 ticks a quarter: a tempo track, then a track named "Tune" with C-5 and E-5 as
// quarters on channel 1.
const std::vector<uint8_t> kTwoTrackFile = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96,
    'M', 'T', 'r', 'k', 0, 0, 0, 11,
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
    0x00, 0xFF, 0x2F, 0x00,
    'M', 'T', 'r', 'k', 0, 0, 0, 28,
    0x00, 0xFF, 0x03, 0x04, 'T', 'u', 'n', 'e',
    0x00, 0x90, 60, 100,
    0x60, 0x80, 60, 64,
    0x00, 0x90, 64, 100,
    0x60, 0x80, 64, 64,
    0x00, 0xFF, 0x2F, 0x00,
};

class MidiViewWindowTest : public AppTest {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (m_dir / name).string();
        EXPECT_TRUE(qv::WriteFileAtomically(path, bytes.data(), bytes.size()));
        return path;
    }
    // The document's piano roll, opened with Window/Piano Roll when it has none: a MIDI file opens
    // as its overview.
    static CMidiPianoRollView* PianoRollOf(CDocument* document) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            for (CView* view : document->GetViews())
                if (auto* roll = dynamic_cast<CMidiPianoRollView*>(view)) return roll;
            if (attempt == 0 && !document->OnCmdMsg(qvmidiwindow::kCmdPianoRoll, nullptr)) break;
        }
        return nullptr;
    }
};

TEST_F(MidiViewWindowTest, AMidiFileOpensAsAnOverviewOfItsTracksAndItsFirstTrackInThePianoRoll) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->GetViews().size(), 1u);
    auto* overview = dynamic_cast<CMidiOverViewWindow*>(opened->GetViews().front());
    ASSERT_NE(overview, nullptr);
    ASSERT_NE(overview->GetOverView(), nullptr);
    // Track 0 of a format-1 file stays hidden: one row, the track with both notes.
    EXPECT_EQ(overview->GetOverView()->GetFirstRow(), 1);
    EXPECT_EQ(overview->GetOverView()->GetRowEnd(), 2);
    int cells = 0;
    for (const auto& measure : overview->GetOverView()->GetRows().at(1)) cells += static_cast<int>(measure->GetRects().size());
    EXPECT_EQ(cells, 2);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(dynamic_cast<CMidiFrame*>(view->GetParentFrame()), nullptr);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    ASSERT_NE(roll, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(opened);
    CMidiTrack* track = document->GetMidi()->GetPart(0)->GetTrack(1);
    EXPECT_EQ(roll->GetTrack(), track);
    // The frame's title names the track.
    EXPECT_NE(view->GetParentFrame()->windowTitle().toStdString().find("Tune"), std::string::npos);
    // Both notes have their bars, and the window paints them.
    int bars = 0;
    for (const auto& measure : roll->GetRows().at(0))
        bars += static_cast<int>(measure->GetRects().size());
    EXPECT_EQ(bars, 2);
    // The corner's channel box: sixteen channels, the choice giving new notes their channel.
    ASSERT_NE(view->GetChannelBox(), nullptr);
    EXPECT_EQ(view->GetChannelBox()->count(), 16);
    EXPECT_EQ(view->GetChannelBox()->itemText(0).toStdString(), "1");
    view->GetChannelBox()->setCurrentIndex(2);
    EXPECT_EQ(roll->GetChannel(), 2);
    const QImage image = view->RenderClient();
    EXPECT_GT(image.width(), 100);
    EXPECT_TRUE(m_messages.empty());
}

// A note the view sounds while nothing plays (a key of the keyboard, a dragged note) ends after
// its duration instead of sounding on.
TEST_F(MidiViewWindowTest, AnAuditionedNoteEndsWhileNothingPlays) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    view->AuditionNote(60, 48, 0, false);
    CMidiPlayback* playback = GetMidiPlayback(false);
    ASSERT_NE(playback, nullptr);
    EXPECT_TRUE(playback->IsActive());
    for (int wait = 0; wait < 60 && playback->IsActive(); ++wait) QTest::qWait(50);
    EXPECT_FALSE(playback->IsActive());
}

// A drum track: a key clicked on the keyboard and a note dragged to another row sound on the
// track's channel and device, not as a piano on the first channel.
TEST_F(MidiViewWindowTest, AuditionsSoundOnTheChannelAndDeviceOfTheTracksInstrument) {
    std::vector<uint8_t> drums = kTwoTrackFile;
    for (size_t at : {50u, 54u, 58u, 62u}) drums[at] = uint8_t((drums[at] & 0xF0) | 9);
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Drums.mid", drums));
    ASSERT_NE(opened, nullptr);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    auto* note = dynamic_cast<CMidiNote*>(roll->GetTrack()->GetMeasure(0)->FindNote(0, 60));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->GetInstrument(), nullptr);
    ASSERT_EQ(note->GetInstrument()->GetChannel(), 9);
    note->GetInstrument()->SetDevice(3);

    CPlaybackEngine& engine = GetMidiPlayback(true)->GetEngine();
    struct TNotes final : IEngineOutput {
        void Send(uint32_t message) override {
            if ((message & 0xE0) == 0x80) sent.push_back(message & 0x7F0000FFu);
        }
        std::vector<uint32_t> sent;
    } output;
    IEngineOutput* live = engine.GetOutput();
    engine.SetOutput(&output);
    // A key of the keyboard, held and let go.
    const TPoint key = roll->TickToClient(0, (127 - 60) * CMidiPianoRoll::kRowUnits + CMidiPianoRoll::kRowUnits / 2);
    roll->OnSetCursor(5, key.y);
    roll->OnLButtonDown(5, key.y);
    roll->OnLButtonUp(5, key.y);
    // The note dragged two rows up sounds its new pitch.
    const TRect bounds = roll->ModelRectToClient(roll->GetEventRect(note)->GetBounds());
    const TPoint from{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    roll->TrackMouse(1, from.x, from.y - (bounds.bottom - bounds.top) * 2);
    roll->OnLButtonUp(from.x, from.y - (bounds.bottom - bounds.top) * 2);
    GetMidiPlayback(false)->StopAuditionNote();
    engine.SetOutput(live);
    const std::vector<uint32_t> expected = {0x03000099, 0x03000089, 0x03000099, 0x03000089};
    EXPECT_EQ(output.sent, expected);
}

TEST_F(MidiViewWindowTest, MovingANoteInTheWindowIsUndoneByTheUndoCommand) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(opened);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    CMidiTrack* track = roll->GetTrack();
    auto* note = dynamic_cast<CMidiNote*>(track->GetMeasure(0)->FindNote(0, 60));
    ASSERT_NE(note, nullptr);
    const TRect bounds = roll->ModelRectToClient(roll->GetEventRect(note)->GetBounds());
    const TPoint from{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    const TPoint to = {from.x, from.y - (bounds.bottom - bounds.top) * 2};
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    roll->TrackMouse(1, to.x, to.y);
    roll->OnLButtonUp(to.x, to.y);
    EXPECT_GT(note->GetPitch(), 60);
    EXPECT_TRUE(document->GetHistory().CanUndo());
    EXPECT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdUndo, nullptr));
    EXPECT_EQ(note->GetPitch(), 60);
    // The view was laid out again: the note's bar is on its row.
    EXPECT_EQ(roll->ModelRectToClient(roll->GetEventRect(note)->GetBounds()), bounds);
}

// Ctrl+Z, Ctrl+Y, Delete and Delete Track while the button still holds a dragged note: the drag's
// step is open, so they wait; the release makes the drag one step that undo takes back alone.
TEST_F(MidiViewWindowTest, UndoAndEditsWaitWhileANoteIsDragged) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(opened);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    CMidiTrack* track = roll->GetTrack();
    auto* first = dynamic_cast<CMidiNote*>(track->GetMeasure(0)->FindNote(0, 60));
    auto* second = dynamic_cast<CMidiNote*>(track->GetMeasure(0)->FindNote(96, 64));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const auto grab = [&](CMidiNote* note) {
        const TRect bounds = roll->ModelRectToClient(roll->GetEventRect(note)->GetBounds());
        return TPoint{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    };
    const auto rowOf = [&](int pitch) {
        return roll->TickToClient(0, (127 - pitch) * CMidiPianoRoll::kRowUnits + CMidiPianoRoll::kRowUnits / 2).y;
    };
    // A first move, finished: one step.
    TPoint from = grab(first);
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    roll->TrackMouse(1, from.x, rowOf(62));
    roll->OnLButtonUp(from.x, rowOf(62));
    ASSERT_EQ(first->GetPitch(), 62);
    ASSERT_EQ(document->GetHistory().CountUndoable(), 1);
    // The second note selected (so Delete could take it), then dragged, the button held.
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdSelectAll, nullptr));
    from = grab(second);
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    roll->TrackMouse(1, from.x, rowOf(67));
    const int dragged = second->GetPitch();
    ASSERT_GT(dragged, 64);
    for (const int id : {CMidiScrView::kCmdUndo, CMidiScrView::kCmdRedo, CMidiPianoRollView::kCmdDelete,
                         CMidiPianoRollView::kCmdCut, CMidiPianoRollView::kCmdDeleteTrack}) {
        CCmdUI ui(id);
        view->OnCmdMsg(id, &ui);
        EXPECT_FALSE(ui.IsEnabled()) << id;
        view->OnCmdMsg(id, nullptr);
    }
    EXPECT_EQ(first->GetPitch(), 62);
    EXPECT_EQ(second->GetPitch(), dragged);
    EXPECT_EQ(roll->GetTrack(), track);
    roll->OnLButtonUp(from.x, rowOf(67));
    EXPECT_EQ(document->GetHistory().CountUndoable(), 2);
    ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdUndo, nullptr));
    EXPECT_EQ(second->GetPitch(), 64);
    EXPECT_EQ(first->GetPitch(), 62);
    ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdUndo, nullptr));
    EXPECT_EQ(first->GetPitch(), 60);
}

// A drag whose release never comes (its window closed with the button held) leaves no step open:
// undo and the autosave go on.
TEST_F(MidiViewWindowTest, AWindowClosedInTheMiddleOfADragLeavesNoEditOpen) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(opened);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    auto* note = dynamic_cast<CMidiNote*>(roll->GetTrack()->GetMeasure(0)->FindNote(0, 60));
    ASSERT_NE(note, nullptr);
    const TRect bounds = roll->ModelRectToClient(roll->GetEventRect(note)->GetBounds());
    const TPoint from{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    roll->TrackMouse(1, from.x, from.y - 3 * CMidiPianoRoll::kRowUnits);
    ASSERT_TRUE(IsMidiEditOpen(document));
    // A second window keeps the document open when the first goes.
    ASSERT_NE(OpenMidiView(*document, qvmidiwindow::kPianoRoll, nullptr, nullptr), nullptr);
    view->GetParentFrame()->close();
    qvtest::ProcessFor(20);
    EXPECT_FALSE(IsMidiEditOpen(document));
    // What the drag did so far is one step, which undo takes back.
    EXPECT_EQ(document->GetHistory().CountUndoable(), 1);
    EXPECT_TRUE(document->GetHistory().CanUndo());
}

TEST_F(MidiViewWindowTest, SelectAllCopyAndPasteAtThePlayStartAreUndoneByUndo) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(opened);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidiTrack* track = view->GetPianoRoll()->GetTrack();
    // Nothing copied yet: Paste is disabled.
    CCmdUI paste(CMidiPianoRollView::kCmdPaste);
    view->OnCmdMsg(CMidiPianoRollView::kCmdPaste, &paste);
    EXPECT_FALSE(paste.IsEnabled());
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdSelectAll, nullptr));
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdCopy, nullptr));
    document->GetMidi()->SetPlayStart(384);
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdPaste, nullptr));
    // Four quarters of 96 ticks: the second measure holds the copies.
    const CMidiMeasure* second = track->GetPart()->GetSystem(1)->GetTrackMeasure(track);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->FindNote(0, 60), nullptr);
    EXPECT_NE(second->FindNote(96, 64), nullptr);
    ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdUndo, nullptr));
    // Snap to with notes selected snaps them: on the grid already, nothing to undo.
    ASSERT_TRUE(view->OnCmdMsg(22406, nullptr));
    EXPECT_EQ(document->GetMidi()->GetSnapCommand(), 22406);
    EXPECT_EQ(document->GetHistory().CountUndoable(), 0);
    const CMidiSystem* system = track->GetPart()->GetSystem(1);
    const CMidiMeasure* after = system != nullptr ? system->GetTrackMeasure(track) : nullptr;
    EXPECT_TRUE(after == nullptr || after->FindNote(0, 60) == nullptr);
}

// Paste Special from the piano roll: Cancel changes nothing; OK pastes as the dialog says, one step.
TEST_F(MidiViewWindowTest, PasteSpecialPastesAsTheDialogSaysAndCancelChangesNothing) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(opened);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidiTrack* track = view->GetPianoRoll()->GetTrack();
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdSelectAll, nullptr));
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdCopy, nullptr));
    document->GetMidi()->SetPlayStart(384);
    const int tracks = track->GetPart()->GetTrackCount();
    struct TAnswer {
        bool ok;
        const char* repetitions;
        int mode;
    };
    std::string shownStart;
    const auto answerWith = [&](TAnswer answer) {
        CDialog::SetModalHook([&shownStart, answer](CDialog& dialog, int& result) {
            auto* paste = dynamic_cast<CMidiPasteDialog*>(&dialog);
            if (paste == nullptr || !paste->Create(false)) return false;
            shownStart = paste->GetDlgItemText(CMidiPasteDialog::kStart);
            paste->SetDlgItemText(CMidiPasteDialog::kRepetitions, answer.repetitions);
            paste->CheckDlgButton(answer.mode, true);
            paste->ClickDlgButton(answer.ok ? IDOK : IDCANCEL);
            result = paste->WasAccepted() ? IDOK : IDCANCEL;
            return true;
        });
    };
    answerWith({false, "2", CMidiPasteDialog::kModeNewTrack});
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdPasteSpecial, nullptr));
    EXPECT_EQ(shownStart, track->GetPart()->FormatPosition(384));
    EXPECT_EQ(document->GetHistory().CountUndoable(), 0);
    EXPECT_EQ(track->GetPart()->GetTrackCount(), tracks);
    // Twice into a new track from the second measure: two quarters a copy.
    answerWith({true, "2", CMidiPasteDialog::kModeNewTrack});
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdPasteSpecial, nullptr));
    CDialog::SetModalHook({});
    ASSERT_EQ(track->GetPart()->GetTrackCount(), tracks + 1);
    const CMidiTrack* added = track->GetPart()->GetTrack(tracks);
    const CMidiMeasure* second = track->GetPart()->GetSystem(1)->GetTrackMeasure(added);
    ASSERT_NE(second, nullptr);
    for (const auto& [tick, pitch] : std::vector<std::pair<int, int>>{{0, 60}, {96, 64}, {192, 60}, {288, 64}})
        EXPECT_NE(second->FindNote(tick, pitch), nullptr) << tick;
    EXPECT_EQ(document->GetHistory().CountUndoable(), 1);
    ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdUndo, nullptr));
    EXPECT_EQ(track->GetPart()->GetTrackCount(), tracks);
}

// Select... of a MIDI view: OK selects the tracks' events from the typed time on, Cancel nothing.
TEST_F(MidiViewWindowTest, SelectOpensTheSelectionDialogAndOKSelectsItsRange) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidi* midi = dynamic_cast<CQuavertine4Doc*>(opened)->GetMidi();
    const CMidiMeasure* measure = view->GetPianoRoll()->GetTrack()->GetMeasure(0);
    CMidiTrackEvent* c = measure->FindNote(0, 60);
    CMidiTrackEvent* e = measure->FindNote(96, 64);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(e, nullptr);
    for (const bool ok : {false, true}) {
        CDialog::SetModalHook([midi, ok](CDialog& dialog, int& result) {
            auto* select = dynamic_cast<CMidiSelectionDialog*>(&dialog);
            if (select == nullptr || !select->Create(false)) return false;
            select->SetDlgItemText(CMidiSelectionDialog::kFrom, midi->FormatPosition(96));
            select->ClickDlgButton(ok ? IDOK : IDCANCEL);
            result = ok ? IDOK : IDCANCEL;
            return true;
        });
        ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdSelectDialog, nullptr));
        CDialog::SetModalHook({});
        EXPECT_FALSE(c->IsSelected()) << ok;
        EXPECT_EQ(e->IsSelected(), ok);
    }
}

// The overview's Edit commands take the whole part: Copy every track's selection, Paste it back at
// the play start into the tracks it came from, Paste Special into new tracks; each paste is one
// undo step.
TEST_F(MidiViewWindowTest, TheOverviewCopiesAndPastesTheSelectionOfItsWholePart) {
    ASSERT_TRUE(Start());
    auto* opened = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile)));
    ASSERT_NE(opened, nullptr);
    CMidiOverViewWindow* window = nullptr;
    for (CView* view : opened->GetViews())
        if (auto* overview = dynamic_cast<CMidiOverViewWindow*>(view)) window = overview;
    ASSERT_NE(window, nullptr);
    CMidiPart* part = window->GetOverView()->GetPart();
    ASSERT_NE(part, nullptr);
    const int tracks = part->GetTrackCount();
    CMidiClipboard::Get().Clear();
    ASSERT_TRUE(window->OnCmdMsg(CMidiOverViewWindow::kCmdSelectAll, nullptr));
    ASSERT_TRUE(window->OnCmdMsg(CMidiOverViewWindow::kCmdCopy, nullptr));
    ASSERT_EQ(CMidiClipboard::Get().GetEntries().size(), 2u);
    const int first = CMidiClipboard::Get().GetFirstTrackIndex();
    CMidiTrack* tune = part->GetTrack(first);
    ASSERT_NE(tune, nullptr);
    opened->GetMidi()->SetPlayStart(960);
    ASSERT_TRUE(window->OnCmdMsg(CMidiOverViewWindow::kCmdPaste, nullptr));
    EXPECT_NE(tune->GetMeasure(2), nullptr);
    int notes = 0;
    for (int m = 0; m < tune->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = tune->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) notes += dynamic_cast<const CMidiNote*>(measure->GetEvent(i)) != nullptr;
    }
    EXPECT_EQ(notes, 4);
    EXPECT_EQ(opened->GetHistory().CountUndoable(), 1);
    // Paste Special into new tracks, twice over.
    CDialog::SetModalHook([](CDialog& dialog, int& result) {
        auto* paste = dynamic_cast<CMidiPasteDialog*>(&dialog);
        if (paste == nullptr || !paste->Create(false)) return false;
        paste->CheckDlgButton(CMidiPasteDialog::kModeNewTrack, true);
        paste->SetDlgItemText(CMidiPasteDialog::kRepetitions, "2");
        paste->ClickDlgButton(IDOK);
        result = IDOK;
        return true;
    });
    ASSERT_TRUE(window->OnCmdMsg(CMidiOverViewWindow::kCmdPasteSpecial, nullptr));
    CDialog::SetModalHook({});
    EXPECT_EQ(part->GetTrackCount(), tracks + 1);
    EXPECT_EQ(opened->GetHistory().CountUndoable(), 2);
    ASSERT_TRUE(opened->GetHistory().Undo());
    EXPECT_EQ(part->GetTrackCount(), tracks);
}

// A right click on a track's header in the overview opens its Track Properties; OK transposes it.
TEST_F(MidiViewWindowTest, ARightClickOnATrackHeaderOpensTrackPropertiesAndOKApplies) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    CMidiOverViewWindow* window = nullptr;
    for (CView* view : opened->GetViews())
        if (auto* overview = dynamic_cast<CMidiOverViewWindow*>(view)) window = overview;
    ASSERT_NE(window, nullptr);
    CMidiOverView* overview = window->GetOverView();
    QPoint header(-1, -1);
    CMidiTrack* tune = nullptr;
    for (int y = 0; y < window->height() && tune == nullptr; ++y) {
        CMidiTrack* track = overview->HeaderTrackAt(4, y);
        if (track != nullptr && track->GetName() == "Tune") {
            tune = track;
            header = QPoint(4, y + 2);
        }
    }
    ASSERT_NE(tune, nullptr);
    const CMidiNote* c = dynamic_cast<const CMidiNote*>(tune->GetMeasure(0)->FindNote(0, 60));
    ASSERT_NE(c, nullptr);
    std::vector<std::string> shownNames;
    for (const bool ok : {false, true}) {
        CDialog::SetModalHook([&shownNames, ok](CDialog& dialog, int& result) {
            auto* properties = dynamic_cast<CMidiTrackDialog*>(&dialog);
            if (properties == nullptr || !properties->Create(false)) return false;
            shownNames.push_back(properties->GetDlgItemText(CMidiTrackDialog::kName));
            properties->SetDlgItemText(CMidiTrackDialog::kTranspose, "2");
            properties->ClickDlgButton(ok ? IDOK : IDCANCEL);
            result = ok ? IDOK : IDCANCEL;
            return true;
        });
        QTest::mouseRelease(window, Qt::RightButton, {}, header);
        CDialog::SetModalHook({});
        EXPECT_EQ(c->GetPitch(), ok ? 62 : 60);
    }
    EXPECT_EQ(shownNames, (std::vector<std::string>{"Tune", "Tune"}));
}

// The autosave comes due while an edit holds the document's step open (a note held in a piano
// roll's drag): it waits for the step to close and keeps the score at the next tick.
TEST_F(MidiViewWindowTest, TheAutosaveWaitsForAnEditUnderWay) {
    ASSERT_TRUE(Start());
    m_app->SetPrefInt(CAutosave::kModeSetting, 0);
    m_app->SetPrefInt(CAutosave::kMinutesSetting, 1);
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(document, nullptr);
    const std::string path = document->GetAutosave().GetFilePath();
    std::filesystem::remove(path);
    document->GetTransaction().Begin(qvmidiedit::kMoveNote);
    document->OnAutosaveTimer(1);
    document->GetAutosave().WaitUntilStored();
    EXPECT_FALSE(std::filesystem::exists(path));
    document->GetTransaction().Commit();
    document->OnAutosaveTimer(1);
    document->GetAutosave().WaitUntilStored();
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The note of the track at the tick with the pitch (the first piece of its chain); null when none.
CMidiNote* TrackNoteAt(const CMidiTrack& track, int32_t tick, int pitch) {
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
            if (note != nullptr && note->GetTiePrevious() == nullptr && note->GetPitch() == pitch &&
                note->GetOriginalAbsoluteTime() == tick)
                return note;
        }
    }
    return nullptr;
}

std::vector<uint8_t> SavedScore(const CQuavertine4Doc& document) {
    CEnfWriter writer;
    document.GetScore()->Save(writer, false);
    return writer.GetBuffer();
}

// A staff's track in the piano roll of a score: a note dragged there is written into the score as
// one undo step, which puts the score's bytes back; its notes can be cut and deleted there too.
TEST_F(MidiViewWindowTest, TheNotesOfAStaffsTrackAreEditedInThePianoRollAndWrittenIntoTheScore) {
    ASSERT_TRUE(Start());
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdPianoRoll, nullptr));
    CMidiPianoRollView* view = PianoRollOf(document);
    ASSERT_NE(view, nullptr);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    ASSERT_NE(roll->GetTrack()->GetStaff(), nullptr);
    EXPECT_TRUE(roll->TrackEditable());
    const CMidiRect* bar = nullptr;
    for (const auto& measure : roll->GetRows().at(0))
        if (bar == nullptr && !measure->GetRects().empty()) bar = measure->GetRects().front().get();
    ASSERT_NE(bar, nullptr);
    auto* note = dynamic_cast<CMidiNote*>(bar->GetEvent());
    ASSERT_NE(note, nullptr);
    const CMidiTrack& track = *roll->GetTrack();
    const int pitch = note->GetPitch();
    const int32_t tick = note->GetOriginalAbsoluteTime();
    const std::vector<uint8_t> before = SavedScore(*document);
    const TRect bounds = roll->ModelRectToClient(bar->GetBounds());
    const TPoint from{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    const int to = roll->TickToClient(0, (127 - pitch - 3) * CMidiPianoRoll::kRowUnits + CMidiPianoRoll::kRowUnits / 2).y;
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    roll->TrackMouse(1, from.x, to);
    roll->OnLButtonUp(from.x, to);
    // The model is made again from the score, which holds the note three semitones up.
    const CMidiNote* moved = TrackNoteAt(track, tick, pitch + 3);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved->GetScorePartner(), nullptr);
    EXPECT_NE(SavedScore(*document), before);
    ASSERT_EQ(document->GetHistory().CountUndoable(), 1);
    ASSERT_TRUE(document->GetHistory().Undo());
    EXPECT_EQ(SavedScore(*document), before);
    EXPECT_NE(TrackNoteAt(track, tick, pitch), nullptr);
    ASSERT_TRUE(view->OnCmdMsg(CMidiPianoRollView::kCmdSelectAll, nullptr));
    for (const int id : {CMidiPianoRollView::kCmdDelete, CMidiPianoRollView::kCmdCut, CMidiPianoRollView::kCmdCopy}) {
        CCmdUI ui(id);
        view->OnCmdMsg(id, &ui);
        EXPECT_TRUE(ui.IsEnabled()) << id;
    }
}

// The document's other MIDI commands: enabled as their conditions say, and those whose dialog or
// window is still to come say so by name; the others show no message.
TEST_F(MidiViewWindowTest, TheDocumentsMidiCommandsAreEnabledByTheirConditionsAndNameWhatIsMissing) {
    std::vector<uint8_t> drums = kTwoTrackFile;
    for (size_t at : {50u, 54u, 58u, 62u}) drums[at] = uint8_t((drums[at] & 0xF0) | 9);
    ASSERT_TRUE(Start());
    auto* score = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    auto* tune = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile)));
    auto* drumFile = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Write("Drums.mid", drums)));
    ASSERT_NE(score, nullptr);
    ASSERT_NE(tune, nullptr);
    ASSERT_NE(drumFile, nullptr);
    using namespace qvmidiwindow;
    // The dialogs the commands open are cancelled.
    CDialog::SetModalHook([](CDialog&, int& result) {
        result = IDCANCEL;
        return true;
    });
    struct TCase {
        CQuavertine4Doc* document;
        int id;
        bool enabled;
        const char* named;  // what the message names when run; null: no message
    } const cases[] = {
        {score, kCmdConvertMidiToEnf, false, nullptr},
        {tune, kCmdConvertMidiToEnf, true, nullptr},
        {score, kCmdDefaultTempo, true, nullptr},
        {tune, kCmdDefaultTempo, true, nullptr},
        {score, kCmdInstrumentTemplates, true, nullptr},
        {score, kCmdCreateDrumPattern, false, nullptr},
        {tune, kCmdCreateDrumPattern, false, nullptr},
        {drumFile, kCmdCreateDrumPattern, true, nullptr},
        {tune, kCmdPlaybackConsole, true, nullptr},
        {score, kCmdNewMidiView, true, nullptr},
    };
    // The drum pattern dialog opens on the drum file and captures its drums into a new style.
    int drumDialogs = 0;
    CDialog::TModalHook previous;
    previous = CDialog::SetModalHook([&drumDialogs, &previous](CDialog& dialog, int& result) {
        // New MIDI View: a piano roll chosen in the MIDI Views dialog.
        if (auto* views = dynamic_cast<CMidiNewView*>(&dialog); views != nullptr && views->Create(false)) {
            dynamic_cast<QComboBox*>(views->GetDlgItem(CMidiNewView::kKind))->setCurrentIndex(CMidiNewView::kPianoRoll);
            views->ClickDlgButton(IDOK);
            result = IDOK;
            return true;
        }
        auto* drums = dynamic_cast<CDrumTrackCreateDialog*>(&dialog);
        if (drums == nullptr) return previous ? previous(dialog, result) : false;
        ++drumDialogs;
        if (!drums->Create(false)) return false;
        drums->SetDlgItemText(CDrumTrackCreateDialog::kIdcName, "Groove");
        drums->SetDlgItemInt(CDrumTrackCreateDialog::kIdcLength, 999);
        drums->ClickDlgButton(IDOK);
        result = drums->GetStyle().HasEvents() ? IDOK : IDCANCEL;
        return true;
    });
    for (const TCase& c : cases) {
        CCmdUI ui(c.id);
        ASSERT_TRUE(c.document->OnCmdMsg(c.id, &ui)) << c.id;
        EXPECT_EQ(ui.IsEnabled(), c.enabled) << c.id;
        m_messages.clear();
        if (!c.enabled) continue;
        ASSERT_TRUE(c.document->OnCmdMsg(c.id, nullptr)) << c.id;
        if (c.named == nullptr) {
            EXPECT_TRUE(m_messages.empty()) << c.id;
            continue;
        }
        ASSERT_EQ(m_messages.size(), 1u) << c.id;
        EXPECT_NE(m_messages[0].text.find(c.named), std::string::npos) << m_messages[0].text;
    }
    CDialog::SetModalHook(previous);
    EXPECT_EQ(drumDialogs, 1);
    EXPECT_EQ(drumFile->GetDrumStyle().GetName(), "Groove");
    EXPECT_TRUE(std::filesystem::exists(m_dir / "user" / "Style" / "Groove.qvd"));
    // New MIDI View opened the piano roll chosen of the score's MIDI model, Playback Console the console on
    // the tune.
    EXPECT_NE(PianoRollOf(score), nullptr);
    EXPECT_TRUE(CMidiConsole::IsShowing(*tune));
}

// The MIDI To ENF dialog answered with its opening choices (OK) or cancelled; other dialogs go to
// the hook before (the start page posted at start-up runs while the conversion's progress shows).
void AnswerConversionDialog(bool ok) {
    auto previous = std::make_shared<CDialog::TModalHook>();
    *previous = CDialog::SetModalHook([ok, previous](CDialog& dialog, int& result) {
        auto* choices = dynamic_cast<CMidi2ScoreDialog*>(&dialog);
        if (choices == nullptr) return *previous ? (*previous)(dialog, result) : false;
        if (!choices->Create(false)) return false;
        choices->ClickDlgButton(ok ? IDOK : IDCANCEL);
        result = ok ? IDOK : IDCANCEL;
        return true;
    });
}

// Edit > Convert MIDI to ENF asks its choices, then opens a new score document converted from the
// MIDI file: a staff per track, named by it, that plays the file's notes. Cancel makes nothing.
TEST_F(MidiViewWindowTest, ConvertMidiToEnfOpensTheFileAsANewScore) {
    ASSERT_TRUE(Start());
    auto* tune = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile)));
    ASSERT_NE(tune, nullptr);
    CDocTemplate* scores = m_app->GetScoreTemplate();
    ASSERT_NE(scores, nullptr);
    const size_t before = scores->GetDocuments().size();
    AnswerConversionDialog(false);
    ASSERT_TRUE(tune->OnCmdMsg(qvmidiwindow::kCmdConvertMidiToEnf, nullptr));
    ASSERT_EQ(scores->GetDocuments().size(), before);
    AnswerConversionDialog(true);
    ASSERT_TRUE(tune->OnCmdMsg(qvmidiwindow::kCmdConvertMidiToEnf, nullptr));
    ASSERT_EQ(scores->GetDocuments().size(), before + 1);
    auto* converted = dynamic_cast<CQuavertine4Doc*>(scores->GetDocuments().back().get());
    ASSERT_NE(converted, nullptr);
    CScore* score = converted->GetScore();
    ASSERT_NE(score, nullptr);
    ASSERT_EQ(score->GetPartCount(), 1);
    CSystemManager* manager = score->GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 1);
    EXPECT_EQ(manager->GetStaff(0)->GetName(), "Tune");
    ASSERT_NE(converted->GetMidi(), nullptr);
    std::vector<std::pair<int32_t, int32_t>> notes;  // tick, pitch
    CMidiTrack* track = converted->GetMidi()->GetPart(0)->GetTrack(1);
    ASSERT_NE(track, nullptr);
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        CMidiMeasure* measure = track->GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i));
            if (note != nullptr && note->GetStatus() == 0x90) notes.emplace_back(note->GetAbsoluteTime(), note->GetPitch());
        }
    }
    EXPECT_EQ(notes, (std::vector<std::pair<int32_t, int32_t>>{{0, 60}, {120, 64}}));
}

// Converting prepares a copy of the model: the open file's off-grid notes of two channels in one
// format 0 track stay where they are, in one track, and the document stays unchanged, while the
// new score has them snapped, a staff per channel.
TEST_F(MidiViewWindowTest, ConvertMidiToEnfLeavesTheMidiDocumentAsItIs) {
    const std::vector<uint8_t> offGrid = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 20,
        0x05, 0x90, 60, 100,
        0x00, 0x91, 67, 100,
        0x5A, 0x80, 60, 64,
        0x00, 0x81, 67, 64,
        0x00, 0xFF, 0x2F, 0x00,
    };
    ASSERT_TRUE(Start());
    auto* tune = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Write("OffGrid.mid", offGrid)));
    ASSERT_NE(tune, nullptr);
    // Per track of the first part, its notes as "tick:pitch".
    auto describe = [](CMidi& midi) {
        std::vector<std::vector<std::string>> tracks;
        CMidiPart* part = midi.GetPart(0);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            tracks.emplace_back();
            for (int m = 0; m < track->GetMeasureCount(); ++m) {
                CMidiMeasure* measure = track->GetMeasure(m);
                for (int i = 0; i < measure->GetEventCount(); ++i) {
                    const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(i));
                    if (note != nullptr && note->GetStatus() == 0x90)
                        tracks.back().push_back(std::to_string(note->GetAbsoluteTime()) + ":" +
                                                std::to_string(note->GetPitch()));
                }
            }
        }
        return tracks;
    };
    const auto before = describe(*tune->GetMidi());
    ASSERT_EQ(before, (std::vector<std::vector<std::string>>{{"5:60", "5:67"}}));
    CDocTemplate* scores = m_app->GetScoreTemplate();
    const size_t documents = scores->GetDocuments().size();
    AnswerConversionDialog(true);
    ASSERT_TRUE(tune->OnCmdMsg(qvmidiwindow::kCmdConvertMidiToEnf, nullptr));
    EXPECT_EQ(describe(*tune->GetMidi()), before);
    EXPECT_FALSE(tune->IsModified());
    EXPECT_FALSE(tune->GetHistory().CanUndo());
    ASSERT_EQ(scores->GetDocuments().size(), documents + 1);
    auto* converted = dynamic_cast<CQuavertine4Doc*>(scores->GetDocuments().back().get());
    ASSERT_NE(converted, nullptr);
    ASSERT_NE(converted->GetScore(), nullptr);
    EXPECT_EQ(converted->GetScore()->GetPart(0)->GetSystemManager()->GetStaffCount(), 2);
    EXPECT_EQ(describe(*converted->GetMidi()), (std::vector<std::vector<std::string>>{{}, {"0:60"}, {"0:67"}}));
}

// Options > Shuttle on, then the left button in the piano roll: the file plays in scrub mode from
// the tick under the mouse while the button is held and stops where it stands at the release.
TEST_F(MidiViewWindowTest, TheShuttleScrubsTheFileUnderTheMouse) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(opened, nullptr);
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    CPlaybackEngine& engine = GetMidiPlayback(true)->GetEngine();
    struct TSilent final : IEngineOutput {
        void Send(uint32_t) override {}
    } output;
    IEngineOutput* live = engine.GetOutput();
    engine.SetOutput(&output);
    ASSERT_FALSE(CMidiScrView::IsShuttleSwitchOn());
    ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdShuttle, nullptr));
    CCmdUI shuttle(CMidiScrView::kCmdShuttle);
    view->OnCmdMsg(CMidiScrView::kCmdShuttle, &shuttle);
    EXPECT_TRUE(shuttle.IsChecked());

    const TPoint from = roll->TickToClient(48, 60 * CMidiPianoRoll::kRowUnits);
    const TPoint to = roll->TickToClient(144, 60 * CMidiPianoRoll::kRowUnits);
    roll->OnSetCursor(from.x, from.y);
    roll->OnLButtonDown(from.x, from.y);
    EXPECT_TRUE(view->IsScrubbing());
    roll->TrackMouse(1, to.x, to.y);
    EXPECT_TRUE(view->IsScrubbing());
    roll->OnLButtonUp(to.x, to.y);
    EXPECT_FALSE(view->IsScrubbing());
    EXPECT_FALSE(GetMidiPlayback(false)->IsPlaying());
    ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdShuttle, nullptr));
    EXPECT_FALSE(CMidiScrView::IsShuttleSwitchOn());
    engine.SetOutput(live);
}

TEST_F(MidiViewWindowTest, WindowPianoRollOpensTheScoresMidiInASecondWindow) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf"));
    ASSERT_NE(opened, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(opened);
    ASSERT_NE(document->GetMidi(), nullptr);
    CCmdUI state(qvmidiwindow::kCmdPianoRoll);
    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdPianoRoll, &state));
    EXPECT_TRUE(state.IsEnabled());
    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdPianoRoll, nullptr));
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    ASSERT_NE(roll, nullptr);
    ASSERT_NE(roll->GetTrack(), nullptr);
    // A score's staff track: four voices to choose from, and its notes laid out.
    EXPECT_NE(roll->GetTrack()->GetStaff(), nullptr);
    EXPECT_EQ(view->GetChannelBox()->count(), 4);
    int bars = 0;
    for (const auto& measure : roll->GetRows().at(0)) bars += static_cast<int>(measure->GetRects().size());
    EXPECT_GT(bars, 10);
    const QImage image = view->RenderClient();
    EXPECT_FALSE(image.isNull());
    if (const char* out = std::getenv("QV_MIDI_VIEW_PICTURE")) image.save(QString::fromLocal8Bit(out));
}

TEST_F(MidiViewWindowTest, ZoomModeIsEnteredAndLeftWithTheEditModeItReplaced) {
    ASSERT_TRUE(Start());
    CDocument* opened = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    CMidiPianoRollView* view = PianoRollOf(opened);
    ASSERT_NE(view, nullptr);
    g_PaletteManager.SetEditModeBits(CPaletteManager::EditModeMask, CPaletteManager::EditSelect);
    const uint32_t before = g_PaletteManager.GetEditMode();
    ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdZoomMode, nullptr));
    EXPECT_TRUE(view->IsZoomMode());
    EXPECT_FALSE(g_PaletteManager.IsModeSet(CPaletteManager::EditSelect));
    // A click zooms the piano roll in by 1.5.
    const double zoom = view->GetPianoRoll()->GetHorzZoom();
    view->GetPianoRoll()->OnLButtonDown(400, 200);
    view->GetPianoRoll()->OnLButtonUp(400, 200);
    EXPECT_DOUBLE_EQ(view->GetPianoRoll()->GetHorzZoom(), zoom * 1.5);
    ASSERT_TRUE(view->OnCmdMsg(CMidiScrView::kCmdZoomMode, nullptr));
    EXPECT_FALSE(view->IsZoomMode());
    EXPECT_EQ(g_PaletteManager.GetEditMode(), before);
}

TEST_F(MidiViewWindowTest, ADamagedMidiFileLeavesTheOpenDocuments) {
    ASSERT_TRUE(Start());
    CDocument* first = m_app->OpenDocumentFile(Write("Tune.mid", kTwoTrackFile));
    ASSERT_NE(first, nullptr);
    std::vector<uint8_t> cut(kTwoTrackFile.begin(), kTwoTrackFile.begin() + 40);
    EXPECT_EQ(m_app->OpenDocumentFile(Write("Cut.mid", cut)), nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].id, 313u);
    const auto documents = m_app->GetOpenDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], first);
    EXPECT_NE(PianoRollOf(first), nullptr);
}

TEST(MidiSplitter, RowsKeepTheirProportionOnResize) {
    struct TCase {
        int current0, current1, available, upper, lower;
    } const cases[] = {
        {300, 100, 600, 450, 150},  // 150 = 600 / 4 + 0.5, truncated
        {390, 10, 300, 290, 10},    // the lower row's share is below its minimum: the minimum
        {5, 95, 60, 10, 50},        // the upper row would fall below its minimum
        {0, 0, 100, 50, 50},        // rows without height share it
    };
    for (const TCase& c : cases) {
        const auto [upper, lower] = CMidiSplitter::ProportionalHeights(c.current0, 10, c.current1, 10, c.available);
        EXPECT_EQ(upper, c.upper) << c.current0 << "/" << c.current1;
        EXPECT_EQ(lower, c.lower) << c.current0 << "/" << c.current1;
    }
}

}  // namespace
