// The transport commands of the Playback menu and the mini console: play, pause, stop, rewind,
// and the recording switches of the program settings.
#include "app/Quavertine4Doc.h"

#include <QMdiArea>

#include <vector>

#include "app/dialogs/MidiNewTrackDialog.h"
#include "app/dialogs/MidiPlayRangeDialog.h"
#include "app/frames/MainFrame.h"
#include "app/document/DocumentMidiHost.h"
#include "app/midiviews/MidiScrView.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/playback/JukeboxWindows.h"
#include "app/playback/MidiConsole.h"
#include "app/playback/PcKeyboardHook.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "edit/UndoTransaction.h"
#include "midi/convert/MidiTakeIntoScore.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "midi/playback/MidiRecorder.h"
#include "midi/playback/PcMidiKeyboard.h"
#include "midi/views/MidiView.h"
#include "midi/views/MidiViewBase.h"
#include "platform/core/MessageBox.h"
#include "score/ops/StepNames.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/Frames.h"
#include "platform/qt/WinApp.h"
#include "platform/qt/View.h"

namespace {

constexpr int kCmdPlayPause = 32869;
constexpr int kCmdPlayPauseKey = 32922;
constexpr int kCmdStop = 32870;
constexpr int kCmdRewind = 32871;
constexpr int kCmdSetPlayRange = 32881;
constexpr int kCmdRecord = 22442;
constexpr int kCmdRecordNewTrack = 33176;
constexpr int kCmdStepTimeRecord = 22459;
constexpr int kCmdVirtualDrumKit = 32883;
// The consoles' code of a changed record state.
constexpr int kRecordStateChanged = 13;
// The recorder's key split that takes every key.
constexpr int kAllKeys = 128;
// "new track"
constexpr const char* kNewTrackName = "new track";
// Program settings toggled by the Playback menu: External timer, Synchro start, Metronome.
constexpr std::pair<int, int32_t> kSettingToggles[] = {{22450, 1430}, {22451, 1440}, {22453, 1431}};

}  // namespace

// The handlers that reach the MIDI model test for it themselves, so the update handlers only steer
// what the menu shows as enabled and checked.
void CQuavertine4Doc::RegisterPlaybackCommands() {
    OnCommand(kCmdPlayPause, [this]() { OnPlayPause(); });
    OnCommand(kCmdPlayPauseKey, [this]() { OnPlayPause(); });
    OnCommand(kCmdStop, [this]() { OnPlaybackStop(); });
    OnCommand(kCmdRewind, [this]() { OnRewind(); });
    OnCommand(kCmdSetPlayRange, [this]() { OnSetPlayRange(); });
    for (const int id : {kCmdPlayPause, kCmdStop, kCmdRewind, kCmdSetPlayRange}) {
        OnUpdateCommand(id, [this](CCmdUI& ui) { ui.Enable(HasMidi()); });
    }
    // Enabled even without a MIDI model; OnPlayPause then returns at once.
    OnUpdateCommand(kCmdPlayPauseKey, [](CCmdUI& ui) { ui.Enable(true); });
    OnCommand(kCmdRecord, [this]() { OnRecord(); });
    OnCommand(kCmdRecordNewTrack, [this]() { OnRecordNewTrack(); });
    OnCommand(kCmdStepTimeRecord, [this]() { OnStepTimeRecord(); });
    OnCommand(kCmdVirtualDrumKit, [this]() { OnVirtualDrumKit(); });
    OnUpdateCommand(kCmdRecord, [this](CCmdUI& ui) {
        ui.Enable(HasMidi() && CanRecord());
        ui.SetCheck(IsRecordArmed());
    });
    OnUpdateCommand(kCmdRecordNewTrack, [this](CCmdUI& ui) {
        ui.Enable(HasMidi() && CanRecord());
        // The armed test comes with the flag because StopRecording leaves m_newTrackMode set;
        // alone, the flag would keep the check mark after a take.
        ui.SetCheck(IsRecordArmed() && m_newTrackMode);
    });
    OnUpdateCommand(kCmdStepTimeRecord, [this](CCmdUI& ui) {
        // Not offered in drum kit mode, since a drum kit take starts in a mode of its own and
        // never reads m_stepTimeMode.
        ui.Enable(HasMidi() && CanRecord() && !m_drumKitMode);
        ui.SetCheck(IsRecordArmed() && m_stepTimeMode);
    });
    OnUpdateCommand(kCmdVirtualDrumKit, [this](CCmdUI& ui) {
        // Unlike the other record commands, this one does not depend on CanRecord, as the computer
        // keyboard can play the take.
        ui.Enable(HasMidi() && !HasScore() && IsPlaybackEngineLoaded());
        ui.SetCheck(IsRecordArmed() && m_drumKitMode);
    });
    for (const auto& [command, setting] : kSettingToggles) {
        // The handlers run long after this loop, so each holds its own copy of the setting id.
        const int32_t id = setting;
        OnCommand(command, [id]() {
            if (g_pApp != nullptr) g_pApp->SetInternalBool(id, !g_pApp->GetInternalBool(id));
        });
        OnUpdateCommand(command, [id](CCmdUI& ui) { ui.SetCheck(g_pApp != nullptr && g_pApp->GetInternalBool(id)); });
    }
}

bool CQuavertine4Doc::IsPlaybackEngineLoaded() const { return true; }

bool CQuavertine4Doc::CanRecord() const {
    const CMidiPlayback* playback = GetMidiPlayback(false);
    // Bit 0 of the open inputs does not count: a value of 1 shifts to 0 and gives false, while 2
    // or 3 shifts to 1 and gives true.
    return playback != nullptr && (playback->GetOpenInputs() >> 1) != 0;
}

void CQuavertine4Doc::StartPlayback() {
    if (!m_midi) return;
    // The playback object is made on the first play; the model reaches it through its host.
    GetMidiPlayback(true);
    m_midi->Play();
    KeepPlaybackPolled();
}

// Pausing calls the model's Stop, not the ResetPlayback that the Stop command uses.
void CQuavertine4Doc::PausePlayback() {
    if (m_midi) m_midi->Stop();
}

namespace {

// The playback object, when it is free to start a take: neither playing nor recording.
CMidiPlayback* IdlePlayback() {
    CMidiPlayback* playback = GetMidiPlayback(true);
    // Null stands both for a busy playback object and for none at all, so callers need a single
    // test.
    return playback != nullptr && !playback->IsPlaying() && !playback->IsRecording() ? playback : nullptr;
}

// The track must not be null, as its part is read from it. The result is null when the view that
// opens is not a per-track view, and callers then leave nothing armed.
CMidiPerTrackView* PianoRollOn(CQuavertine4Doc& document, CMidiTrack* track) {
    return dynamic_cast<CMidiPerTrackView*>(OpenMidiView(document, qvmidiwindow::kPianoRoll, track->GetPart(), track));
}

// The window of the document that shows the per-track view.
CMDIChildWnd* FrameOf(const CQuavertine4Doc& document, const CMidiPerTrackView* view) {
    // An open view may be the per-track view itself or a MIDI window that holds it as its logic,
    // so both are compared.
    for (CView* open : document.GetViews()) {
        const auto* window = dynamic_cast<const CMidiScrView*>(open);
        const bool shows = dynamic_cast<const CMidiPerTrackView*>(open) == view ||
                           (window != nullptr && dynamic_cast<const CMidiPerTrackView*>(window->GetLogic()) == view);
        // Without the null test, a null view would match the first open window that is not a
        // per-track view, because its failed cast is null as well.
        if (view != nullptr && shows) return open->GetParentFrame();
    }
    return nullptr;
}

}  // namespace

void CQuavertine4Doc::OnPlayPause() {
    // The jukebox has the playback while it plays its list.
    if (!m_midi || IsJukeboxRunning()) return;
    // Recording is tested before playing, so the command ends a take properly instead of merely
    // pausing it.
    if (m_midi->IsRecording()) {
        StopRecording();
        return;
    }
    if (m_midi->IsPlaying()) {
        PausePlayback();
        return;
    }
    // With a live record target, Play starts a take rather than plain playback. This is where the
    // targets and modes chosen by the record commands are used.
    if (CMidiPerTrackView* target = GetRecordTarget()) {
        // The windows recorded into come to the top, the right hand's last.
        CMDIFrameWnd* main = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr;
        for (CMidiPerTrackView* view : {target, GetSecondRecordTarget()}) {
            CMDIChildWnd* frame = FrameOf(*this, view);
            if (frame != nullptr && main != nullptr && main->GetMdiArea() != nullptr) main->GetMdiArea()->setActiveSubWindow(frame);
        }
        if (m_drumKitMode) {
            StartDrumKitRecording(target->GetTrack(), target->GetChannel());
            return;
        }
        // With one hand only, the null second track lets the first take every key, and the split
        // pitch goes unread.
        CMidiPerTrackView* second = GetSecondRecordTarget();
        StartRecordingIntoTracks(target->GetTrack(), target->GetChannel(), second != nullptr ? second->GetTrack() : nullptr,
                                 second != nullptr ? second->GetChannel() : 0, m_splitPitch);
        return;
    }
    StartPlayback();
}

void CQuavertine4Doc::OnPlaybackStop() {
    if (!m_midi) return;
    // Both branches reach ResetPlayback; StopRecording calls it itself, so that it can also write
    // the take and disarm.
    if (m_midi->IsRecording()) {
        StopRecording();
    } else {
        m_midi->ResetPlayback();
    }
}

void CQuavertine4Doc::OnRewind() {
    if (!m_midi) return;
    if (m_midi->IsRecording()) {
        StopRecording();
    } else {
        m_midi->ResetPlayback();
    }
    // This call is all that sets Rewind apart from Stop.
    m_midi->SetPlayStart(-1);
}

// ---- recording

CMidiPerTrackView* CQuavertine4Doc::LiveRecordView(CMidiPerTrackView* view) const {
    // Returns the view only while it is still among the document's open views. The stored pointer
    // is compared and never dereferenced, so a view that has already been destroyed can be passed
    // in.
    if (view == nullptr) return nullptr;
    for (CView* open : GetViews()) {
        if (dynamic_cast<CMidiPerTrackView*>(open) == view) return view;
        const auto* window = dynamic_cast<const CMidiScrView*>(open);
        if (window != nullptr && dynamic_cast<CMidiPerTrackView*>(window->GetLogic()) == view) return view;
    }
    return nullptr;
}

CMidiPerTrackView* CQuavertine4Doc::GetRecordTarget() const { return LiveRecordView(m_recordTarget); }

CMidiPerTrackView* CQuavertine4Doc::GetSecondRecordTarget() const { return LiveRecordView(m_secondRecordTarget); }

void CQuavertine4Doc::OnChangedViewList() {
    // Targets whose windows have closed are dropped here, so the document does not keep pointers
    // to views that are gone.
    m_recordTarget = LiveRecordView(m_recordTarget);
    m_secondRecordTarget = LiveRecordView(m_secondRecordTarget);
    // Last: the document may close with its last view.
    CDocument::OnChangedViewList();
}

// Resets the step-time and new-track modes too, which StopRecording leaves alone. The consoles are
// not told; a caller that wants them to follow calls NotifyRecordState.
void CQuavertine4Doc::ClearRecordState() {
    m_recordTarget = m_secondRecordTarget = nullptr;
    m_splitPitch = 0;
    m_drumKitMode = m_stepTimeMode = m_newTrackMode = false;
}

void CQuavertine4Doc::NotifyRecordState() {
    if (m_midiHost) m_midiHost->NotifyMidiConsole(kRecordStateChanged);
}

// Arms the given views, or disarms when the target is null: a second view or drum kit mode never
// stands without a first target. The split pitch is left as it was.
void CQuavertine4Doc::SetRecordTarget(CMidiPerTrackView* target, CMidiPerTrackView* second, bool drumKit) {
    m_recordTarget = target;
    m_secondRecordTarget = target != nullptr ? second : nullptr;
    m_drumKitMode = target != nullptr && drumKit;
    NotifyRecordState();
}


// Works as a switch: when armed it only disarms, otherwise it asks for the tracks and opens their
// piano rolls. Recording itself begins later, in OnPlayPause.
void CQuavertine4Doc::OnRecord() {
    if (IsRecordArmed()) {
        m_recordTarget = m_secondRecordTarget = nullptr;
        m_newTrackMode = false;
        NotifyRecordState();
        return;
    }
    if (!m_midi || !CanRecord() || IdlePlayback() == nullptr) return;
    CMidiNewTrackDialog dialog(*m_midi, *m_transaction, true);
    CMidiTrack* left = nullptr;
    CMidiTrack* right = nullptr;
    // On Cancel both tracks stay null, so nothing is armed and the split pitch keeps its old
    // value.
    if (dialog.DoModal() == IDOK) {
        left = dialog.GetLeftTrack();
        m_splitPitch = dialog.GetSplitPitch();
        if (dialog.IsTwoHands()) right = dialog.GetRightTrack();
    }
    m_recordTarget = left != nullptr ? PianoRollOn(*this, left) : nullptr;
    // The right hand is armed only when the left hand's view did open, since a second target needs
    // a first.
    m_secondRecordTarget = right != nullptr && m_recordTarget != nullptr ? PianoRollOn(*this, right) : nullptr;
    // Two hands: the right hand's window above the left hand's, each half the client area.
    CMDIChildWnd* leftFrame = FrameOf(*this, m_recordTarget);
    CMDIChildWnd* rightFrame = FrameOf(*this, m_secondRecordTarget);
    CMDIFrameWnd* main = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr;
    // For a single hand rightFrame is null, so its window keeps its place and size.
    if (leftFrame != nullptr && rightFrame != nullptr && main != nullptr && main->GetMdiArea() != nullptr) {
        const int w = main->GetMdiArea()->viewport()->width();
        const int h = main->GetMdiArea()->viewport()->height();
        rightFrame->showNormal();
        leftFrame->showNormal();
        // Halves are whole numbers: a height of 701 gives each window 350 and leaves the last row
        // free.
        rightFrame->setGeometry(0, 0, w, h / 2);
        leftFrame->setGeometry(0, h / 2, w, h / 2);
    }
    // m_stepTimeMode is deliberately absent from this reset: OnStepTimeRecord sets it just before
    // calling this method.
    m_newTrackMode = m_drumKitMode = false;
    NotifyRecordState();
}

void CQuavertine4Doc::OnRecordNewTrack() {
    // When armed, OnRecord takes its disarming branch and shows no dialog.
    if (IsRecordArmed()) {
        OnRecord();
        return;
    }
    if (!m_midi || !CanRecord() || IdlePlayback() == nullptr) return;
    CMidiPart* part = m_midi->GetPartCount() > 0 ? m_midi->GetPart(0) : nullptr;
    if (part == nullptr) return;
    // The track is added through the document's transaction, always to the first part; without a
    // part the command has already returned.
    CMidiTrack* track = AddMidiTrack(*m_transaction, part, part->GetTrackCount(), kNewTrackName);
    UpdateAllViews(nullptr);
    // One track takes all the keys, so a split pitch from an earlier two-hand choice is cleared.
    m_splitPitch = 0;
    m_recordTarget = track != nullptr ? PianoRollOn(*this, track) : nullptr;
    m_secondRecordTarget = nullptr;
    m_drumKitMode = false;
    m_newTrackMode = true;
    NotifyRecordState();
}

void CQuavertine4Doc::OnStepTimeRecord() {
    const bool wasOff = !m_stepTimeMode;
    // The flag changes before OnRecord runs, so the consoles are notified with the new mode in
    // place. Switching off leaves the armed tracks as they are.
    m_stepTimeMode = !m_stepTimeMode;
    if (wasOff) OnRecord();
}

// With tracks armed, this only switches them between drum kit and ordinary recording; otherwise it
// asks for a track first.
void CQuavertine4Doc::OnVirtualDrumKit() {
    if (IsRecordArmed()) {
        m_drumKitMode = !m_drumKitMode;
    } else if (m_midi) {
        CMidiNewTrackDialog dialog(*m_midi, *m_transaction, false);
        if (dialog.DoModal() == IDOK && dialog.GetLeftTrack() != nullptr) {
            m_recordTarget = PianoRollOn(*this, dialog.GetLeftTrack());
            m_secondRecordTarget = nullptr;
            // The mode follows the view: if no piano roll could be opened, it stays off.
            m_drumKitMode = m_recordTarget != nullptr;
        }
    }
    NotifyRecordState();
}

// Sets the recorder up completely before the take starts: key ranges, then each track's
// destination, then the score grid. Returns without recording when the playback object, its
// session or its recorder is not to be had.
void CQuavertine4Doc::StartRecordingIntoTracks(CMidiTrack* track, int destination, CMidiTrack* second,
                                               int secondDestination, int splitPitch) {
    if (track == nullptr || !m_midi) return;
    CMidiPlayback* playback = GetMidiPlayback(true);
    CMidiPlaybackSession* session = playback != nullptr ? playback->GetSession(m_midi.get(), true, true) : nullptr;
    CMidiRecorder* recorder = session != nullptr ? session->GetRecorder() : nullptr;
    if (recorder == nullptr) return;
    // The left hand takes the keys below the split pitch, the right hand the split pitch and up.
    if (second != nullptr) {
        // Each number is the highest key its track takes: with a split pitch of 60 the first track
        // ends at 59 and the second begins at 60.
        recorder->SetTargets({track, second}, {splitPitch - 1, kAllKeys});
    } else {
        recorder->SetTargets({track}, {kAllKeys});
    }
    recorder->SetTrackTarget(track, destination);
    if (second != nullptr) recorder->SetTrackTarget(second, secondDestination);
    recorder->SetScoreGrid(ScoreTakeGrid());
    // Start modes used in this class: 0 for an ordinary take, 1 for the drum kit, 2 for step time.
    m_midi->StartRecordingWith(m_stepTimeMode ? 2 : 0);
    KeepPlaybackPolled();
}

// The same preparation as StartRecordingIntoTracks, but for one track without key ranges, and with
// the computer keyboard switched on after the take has started.
void CQuavertine4Doc::StartDrumKitRecording(CMidiTrack* track, int destination) {
    if (track == nullptr || !m_midi) return;
    CMidiPlayback* playback = GetMidiPlayback(true);
    CMidiPlaybackSession* session = playback != nullptr ? playback->GetSession(m_midi.get(), true, true) : nullptr;
    CMidiRecorder* recorder = session != nullptr ? session->GetRecorder() : nullptr;
    if (recorder == nullptr) return;
    recorder->SetSingleTarget(track);
    recorder->SetTrackTarget(track, destination);
    recorder->SetScoreGrid(ScoreTakeGrid());
    m_midi->StartRecordingWith(1);
    // The computer keyboard's keys are the drums while the take runs.
    if (CPcMidiKeyboard* keyboard = GetPcMidiKeyboard()) keyboard->StartKitPlay(1);
    KeepPlaybackPolled();
}

void CQuavertine4Doc::WriteRecordedTake() {
    // The take must be over before its notes are fetched, so a recorder still running means
    // nothing is written.
    if (!HasScore() || !m_midi || m_midi->IsRecording() || m_transaction == nullptr) return;
    CMidiPlayback* playback = GetMidiPlayback(false);
    CMidiPlaybackSession* session = playback != nullptr ? playback->GetSession(m_midi.get(), false, false) : nullptr;
    CMidiRecorder* recorder = session != nullptr ? session->GetRecorder() : nullptr;
    const std::vector<CMidiNote*> notes = recorder != nullptr ? recorder->TakeScoreNotes() : std::vector<CMidiNote*>{};
    // Leaving before Begin keeps an empty take from adding an undo step.
    if (notes.empty()) return;
    // Inside the take's step when Stop ends it; a step of its own when the input's MIDI Stop did.
    m_transaction->Begin(kStepRecordMidi);
    const TTakeIntoScore take = WriteTakeIntoScore(notes, *m_transaction);
    // A lost take is rolled back, which also closes the step StopRecording may have opened around
    // it; that is why StopRecording asks IsOpen before committing.
    if (take.IsLost()) {
        m_transaction->Rollback();
    } else {
        m_transaction->Commit();
    }
    UpdateAllViews(nullptr);
    // A refusal does not always mean loss: the notes may have gone into a new staff instead, and
    // the message id tells the two apart.
    if (take.refused.IsRefused()) QvMessageBox(take.IsLost() ? kIdsTakeNotWritten : kIdsTakeIntoNewStaff, take.Message());
}

int32_t CQuavertine4Doc::ScoreTakeGrid() const {
    // Without a score there are no staves to write to, and the grid is 0.
    if (!HasScore() || !m_midi) return 0;
    // The MIDI views' snap step; a quarter when they snap to nothing.
    const int32_t snap = m_midi->GetSnapGrid();
    // At 480 ticks per quarter, a snap of 120 gives 120, while a snap of 1 or less gives 480.
    return snap > 1 ? snap : m_midi->GetTicksPerQuarter();
}

void CQuavertine4Doc::StopRecording() {
    if (!m_midi) return;
    // The session's stop ends the take: the recorder commits it, and in a score the notes are then
    // written into their staves; the take and its writing are one undo step.
    const bool intoScore = HasScore() && m_transaction != nullptr;
    // Opened before the reset so that the recorder's own commit falls inside this step.
    if (intoScore) m_transaction->Begin(m_stepTimeMode ? kStepRecordStep : kStepRecordMidi);
    m_midi->ResetPlayback();
    WriteRecordedTake();
    // A take that could not be written was taken back whole, with this step.
    if (intoScore && m_transaction->IsOpen()) m_transaction->Commit();
    if (CPcMidiKeyboard* keyboard = GetPcMidiKeyboard()) keyboard->Stop();
    // Must come before the targets are cleared, as the armed state is lost with them.
    if (IsRecordArmed()) UpdateAllViews(nullptr);
    m_recordTarget = m_secondRecordTarget = nullptr;
    m_drumKitMode = false;
    m_splitPitch = 0;
    NotifyRecordState();
}

// Rewinding first ends a running take while the model and the views still exist, so its notes can
// be written. The consoles let go next, and the base class closes the document last.
void CQuavertine4Doc::OnCloseDocument() {
    OnRewind();
    CMidiConsole::DocumentClosing(*this);
    CDocument::OnCloseDocument();
}

void CQuavertine4Doc::OnSetPlayRange() {
    if (!m_midi) return;
    const int count = m_midi->GetMeasureCount();
    const bool whole = m_midi->IsWholeScore();
    // The dialog counts measures from 1 and the model from 0: a stored range of 3 to 7 is shown as
    // 4 to 8, and the 1 is taken off again afterwards.
    const int from = whole ? 1 : m_midi->GetPlayRangeFirst() + 1;
    const int to = whole ? count : m_midi->GetPlayRangeLast() + 1;
    CMidiPlayRangeDialog dialog(1, count, from, to, m_midi->IsLooping());
    if (dialog.DoModal() != IDOK) return;
    m_midi->SetPlayRange(dialog.GetFrom() - 1, dialog.GetTo() - 1);
    // A range typed in full, such as 1 to 32 of 32 measures, counts as the whole score, and the
    // next opening then shows the measure count of that time.
    m_midi->SetWholeScore(dialog.GetFrom() == 1 && dialog.GetTo() == count);
    m_midi->SetLoop(dialog.GetLoop());
    // A running take or playback is stopped, so the new range does not change under it and the
    // next play starts afresh.
    OnRewind();
}
