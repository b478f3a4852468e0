#include "app/frames/MainFrame.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QRect>
#include <QUrl>

#include "app/dialogs/MidiDeviceDialog.h"
#include "app/dialogs/MidiMetronomeDialog.h"
#include "app/dialogs/MidiVDrumKitDialog.h"
#include "app/dialogs/TaskDlg.h"
#include "app/PreferenceEnvironment.h"
#include "app/Quavertine4Doc.h"
#include "app/document/ScoreStructure.h"
#include "app/palettes/PaletteManager.h"
#include "app/playback/JukeboxWindows.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/InstrumentSettingsDlg.h"
#include "dialogs/NativePlaybackSetupDlg.h"
#include "platform/qt/WindowFrame.h"
#include "score/containers/Score.h"

namespace {

constexpr int kPrefRecycle = 64;
constexpr int kPrefPdfDriver = 8336;
constexpr int kSettingMidiThru = 1429;
constexpr int kSettingVstPlayback = 1825;
constexpr int kCmdMetronomeSettings = 22454;

// Every open score times its voices again (which also sets up its notes' MIDI anew).
void ComputeVoiceTimesOfAllScores() {
    if (g_pApp == nullptr) return;
    for (CDocument* document : g_pApp->GetOpenDocuments()) {
        auto* score = dynamic_cast<CQuavertine4Doc*>(document);
        if (score != nullptr && score->HasScore()) score->GetScore()->ComputeVoiceTimes();
    }
}

// VST Playback Setup: the box is stored whichever button closed the dialog.
void OnVstSetup() {
    CNativePlaybackSetupDialog dialog(g_pApp, GetPreferenceEnvironment().defaultInstrumentPlugin);
    dialog.SetModWheel(g_pApp != nullptr && g_pApp->GetInternalBool(kSettingVstPlayback));
    dialog.DoModal();
    if (g_pApp != nullptr) g_pApp->SetInternalBool(kSettingVstPlayback, dialog.GetModWheel());
    ComputeVoiceTimesOfAllScores();
}

}  // namespace

void CMainFrame::ToggleBar(int command, CControlBar& bar) {
    OnCommand(command, [this, &bar]() { ShowControlBar(&bar, !bar.IsBarVisible()); });
    OnUpdateCommand(command, [&bar](CCmdUI& ui) { ui.SetCheck(bar.IsBarVisible()); });
}

void CMainFrame::RegisterFrameCommands() {
    // The transport goes to the mini console.
    for (int id = CQVMiniConsole::kFirstTransport; id <= CQVMiniConsole::kLastTransport; ++id) {
        OnCommand(id, [this, id]() { m_console.OnCommand(id); });
        OnUpdateCommand(id, [this](CCmdUI& ui) { m_console.UpdateCommand(ui); });
    }
    // The status panes' enabling by the kind of the active view.
    const std::pair<int, uint32_t> panes[] = {{21, 31}, {22, 63}, {40000, 63}, {16, 63}, {18, 33}};
    for (const auto& [id, mask] : panes) {
        const uint32_t kinds = mask;
        OnUpdateCommand(id, [this, kinds](CCmdUI& ui) { ui.Enable(IsActiveViewKind(kinds)); });
    }
    for (int id = CPaletteManager::kFirstPalette; id <= CPaletteManager::kLastPalette; ++id) {
        OnCommand(id, [id]() { g_PaletteManager.ShowPalette(id, 0); });
        OnUpdateCommand(id, [id](CCmdUI& ui) { ui.SetCheck(g_PaletteManager.IsPaletteVisible(id)); });
    }
    OnCommand(32897, []() {
        g_PaletteManager.m_paletteToReplace = 0;
        g_PaletteManager.ShowAllPalettes(true);
    });
    OnCommand(32898, []() {
        g_PaletteManager.m_paletteToReplace = 0;
        g_PaletteManager.ShowAllPalettes(false);
    });
    OnCommand(99, []() {
        g_PaletteManager.m_paletteToReplace = 0;
        if (g_pApp != nullptr) g_pApp->SetPrefBool(kPrefRecycle, !g_pApp->GetPrefBool(kPrefRecycle));
    });
    OnUpdateCommand(99, [](CCmdUI& ui) { ui.SetCheck(g_pApp != nullptr && g_pApp->GetPrefBool(kPrefRecycle)); });
    OnCommand(32877, [this]() { OnResetPalettes(); });
    OnCommand(32928, [this]() {
        OnResetPalettes();
        ResetToolbars();
    });
    ToggleBar(32912, m_navigator);
    ToggleBar(32799, m_imageBar);
    ToggleBar(59392, m_mainBar);
    ToggleBar(32838, m_enfBar);
    ToggleBar(32935, m_console);
    ToggleBar(32929, m_midiBar);
    OnCommand(qvapp::kCmdShowTaskWindow, []() {
        CTaskDlg dialog;
        dialog.DoModal();
    });
    OnCommand(22475, []() { EditVirtualDrumKit(); });
    OnCommand(22468, []() {
        if (CMidiPortManager* ports = GetMidiPortManager()) EditInstrumentSettings(*ports);
    });
    OnCommand(22433, []() {
        // New devices: the scores set their instruments up again.
        if (!EditMidiDevices()) return;
        if (g_pApp != nullptr) g_pApp->RefreshSoundSetupOfAllScores();
    });
    OnCommand(22452, []() {
        // MIDI Thru: turning it on makes the playback object, which echoes the open inputs; turning it
        // off stops an echo in progress.
        if (g_pApp == nullptr) return;
        const bool on = !g_pApp->GetInternalBool(kSettingMidiThru);
        g_pApp->SetInternalBool(kSettingMidiThru, on);
        if (GetMidiPlayback(on) != nullptr) RestartMidiEcho();
    });
    OnUpdateCommand(22452, [](CCmdUI& ui) { ui.SetCheck(g_pApp != nullptr && g_pApp->GetInternalBool(kSettingMidiThru)); });
    OnCommand(22444, []() {
        // MIDI Panic: playback stops and every note still sounding (an audition note too) goes off.
        CMidiPlayback* playback = GetMidiPlayback(true);
        if (playback == nullptr) return;
        playback->Stop();
        playback->GetEngine().AllNotesOff();
    });
    OnCommand(22445, []() { RunJukeboxCommand(); });
    OnCommand(kCmdMetronomeSettings, []() {
        CMidiMetronomeDialog dialog(g_pApp);
        dialog.DoModal();
    });
    OnCommand(22443, []() { OnVstSetup(); });
    // The synthesizer loads no plug-in, so there is no plug-in editor to show: the command stays disabled.
    OnCommand(32809, []() {});
    OnUpdateCommand(32809, [](CCmdUI& ui) { ui.Enable(false); });
    OnCommand(33221, [this]() { InstallPdfPrinter("PDF/CuteWriter.exe", 1); });
    OnCommand(33222, [this]() { InstallPdfPrinter("PDF/PDF995/autosetup.exe", 2); });
    OnCommand(33223, [this]() { InstallPdfPrinter("PDF/PDFCreator-0_9_3_GPLGhostscript.exe", 3); });
    OnCommand(32820, []() { RunScoreStructureCommand(); });
    // Main View ends print preview.
    OnCommand(33199, [this]() { SetToolbarMode(kModeScore, true); });
}

void CMainFrame::InstallPdfPrinter(const std::string& relativePath, int choice) {
    // The Windows printer-driver installers have no Linux form: only the choice is kept.
    const std::string path = GetProgramFilePath(relativePath);
    if (m_launcher) m_launcher(path);
    if (g_pApp != nullptr) g_pApp->SetPrefInt(kPrefPdfDriver, choice);
}

void CMainFrame::OnResetPalettes() {
    g_PaletteManager.m_paletteToReplace = 0;
    if (isMinimized() || isMaximized()) showNormal();
    const TWindowRect area = GetWorkArea();
    if (!area.IsEmpty())
        PlaceWindowFrame(*this, QRect(area.left + kLeftOffset, area.top, area.right - area.left - kLeftOffset,
                                      area.bottom - area.top));
    if (g_pApp != nullptr && g_pApp->CountDocuments(qvapp::kMaskScore) > 0) {
        g_PaletteManager.ResetPalettePositions();
        g_PaletteManager.ClosePopups();
        g_PaletteManager.PlacePalettes(false);
    }
}
