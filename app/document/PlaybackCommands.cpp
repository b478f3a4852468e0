// The transport commands of the Playback menu and the mini console: play, pause, stop, rewind,
// and the recording switches of the program settings.
#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiPlayRangeDialog.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "midi/Midi.h"
#include "midi/playback/MidiPlayback.h"
#include "platform/qt/CmdTarget.h"

namespace {

constexpr int kCmdPlayPause = 32869;
constexpr int kCmdPlayPauseKey = 32922;
constexpr int kCmdStop = 32870;
constexpr int kCmdRewind = 32871;
constexpr int kCmdSetPlayRange = 32881;
// Program settings toggled by the Playback menu: External timer, Synchro start, Metronome.
constexpr std::pair<int, int32_t> kSettingToggles[] = {{22450, 1430}, {22451, 1440}, {22453, 1431}};

}  // namespace

void CQuavertine4Doc::RegisterPlaybackCommands() {
    OnCommand(kCmdPlayPause, [this]() { OnPlayPause(); });
    OnCommand(kCmdPlayPauseKey, [this]() { OnPlayPause(); });
    OnCommand(kCmdStop, [this]() { OnPlaybackStop(); });
    OnCommand(kCmdRewind, [this]() { OnRewind(); });
    OnCommand(kCmdSetPlayRange, [this]() { OnSetPlayRange(); });
    for (const int id : {kCmdPlayPause, kCmdStop, kCmdRewind, kCmdSetPlayRange}) {
        OnUpdateCommand(id, [this](CCmdUI& ui) { ui.Enable(HasMidi()); });
    }
    OnUpdateCommand(kCmdPlayPauseKey, [](CCmdUI& ui) { ui.Enable(true); });
    for (const auto& [command, setting] : kSettingToggles) {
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
    return playback != nullptr && (playback->GetOpenInputs() >> 1) != 0;
}

void CQuavertine4Doc::StartPlayback() {
    if (!m_midi) return;
    // The playback object is made on the first play; the model reaches it through its host.
    GetMidiPlayback(true);
    m_midi->Play();
    KeepPlaybackPolled();
}

void CQuavertine4Doc::PausePlayback() {
    if (m_midi) m_midi->Stop();
}

void CQuavertine4Doc::OnPlayPause() {
    if (!m_midi) return;
    if (m_midi->IsPlaying()) {
        PausePlayback();
        return;
    }
    StartPlayback();
}

void CQuavertine4Doc::OnPlaybackStop() {
    if (m_midi) m_midi->ResetPlayback();
}

void CQuavertine4Doc::OnRewind() {
    if (!m_midi) return;
    m_midi->ResetPlayback();
    m_midi->SetPlayStart(-1);
}

void CQuavertine4Doc::OnCloseDocument() {
    OnRewind();
    CDocument::OnCloseDocument();
}

void CQuavertine4Doc::OnSetPlayRange() {
    if (!m_midi) return;
    const int count = m_midi->GetMeasureCount();
    const bool whole = m_midi->IsWholeScore();
    const int from = whole ? 1 : m_midi->GetPlayRangeFirst() + 1;
    const int to = whole ? count : m_midi->GetPlayRangeLast() + 1;
    CMidiPlayRangeDialog dialog(1, count, from, to, m_midi->IsLooping());
    if (dialog.DoModal() != IDOK) return;
    m_midi->SetPlayRange(dialog.GetFrom() - 1, dialog.GetTo() - 1);
    m_midi->SetWholeScore(dialog.GetFrom() == 1 && dialog.GetTo() == count);
    m_midi->SetLoop(dialog.GetLoop());
    OnRewind();
}
