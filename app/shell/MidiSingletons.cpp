#include "app/shell/MidiSingletons.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/DrumSetDlg.h"
#include "dialogs/InstrumentSettingsDlg.h"
#include "dialogs/StepRecWnd.h"
#include "edit/ProgramProperties.h"
#include "midi/playback/LiveSynthOutput.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackSettings.h"
#include "platform/audio/AlsaSequencer.h"
#include "platform/core/SettingsStore.h"

namespace {

// Polls the playback object while it is active; started again by each start of playback. The
// GUI thread it runs on may be held up (a long save, a layout): a poll that comes that late holds
// the engine's time line back by the wait, so playback takes up where it stopped rather than
// sounding every note of the wait at once.
class CPlaybackPoller final : public IPlaybackListener {
public:
    static constexpr int kIntervalMs = 4;
    static constexpr int64_t kHeldUpMicros = 250'000;

    CPlaybackPoller(CMidiPlayback& playback, CSequencerInput& input) : m_playback(playback), m_input(input) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_playback.AddListener(this);
    }
    ~CPlaybackPoller() override { m_playback.RemoveListener(this); }

    void Keep() {
        if (m_timer.isActive()) return;
        // The first poll is measured from now: playback started here.
        m_lastTick = m_playback.GetEngine().NowMicros();
        m_timer.start();
    }
    void OnPlaybackStarted(bool playing) override {
        if (playing) Keep();
    }
    void OnPlaybackStopped() override {}

private:
    void Tick() {
        CPlaybackEngine& engine = m_playback.GetEngine();
        const int64_t now = engine.NowMicros();
        if (now - m_lastTick > kHeldUpMicros) engine.HoldBack(now - m_lastTick - kIntervalMs * 1000);
        m_lastTick = now;
        // The keys played since the last poll reach the engine as its input.
        m_input.Read([&engine](uint32_t message, int device) { engine.ReceiveInput(message, device); });
        m_playback.Poll();
        m_playback.CheckAudition();
        // MIDI Thru keeps the inputs read while nothing plays.
        if (!m_playback.IsActive() && !engine.IsEchoing()) m_timer.stop();
    }

    CMidiPlayback& m_playback;
    CSequencerInput& m_input;
    QTimer m_timer;
    // The engine clock at the last poll, or when the timer started.
    int64_t m_lastTick = 0;
};

struct TMidiSingletons {
    std::unique_ptr<CLiveSynthOutput> output;
    std::unique_ptr<CMidiPlayback> playback;
    // Before the poller, which reads it.
    CSequencerInput input;
    // The outputs chosen among the sequencer's ports; the synthesizer output sends to it.
    CSequencerOutput external;
    std::unique_ptr<CPlaybackPoller> poller;
    std::unique_ptr<CMidiPortManager> portManager;
};

TMidiSingletons& Singletons() {
    static TMidiSingletons singletons;
    return singletons;
}

}  // namespace

CMidiPlayback* GetMidiPlayback(bool create) {
    TMidiSingletons& s = Singletons();
    if (s.playback == nullptr && create) {
        s.output = std::make_unique<CLiveSynthOutput>();
        s.output->Open();
        s.playback = std::make_unique<CMidiPlayback>();
        s.playback->SetSettings(GetProgramProperties());
        s.playback->SetPortManager(GetMidiPortManager());
        s.playback->GetEngine().SetOutput(s.output.get());
        // Step recording shows the keypad of step commands.
        s.playback->SetStepWindowFactory([playback = s.playback.get()] { return std::make_unique<CStepRecWnd>(playback); });
        s.poller = std::make_unique<CPlaybackPoller>(*s.playback, s.input);
        RefreshMidiInputs();
        RefreshMidiOutputs();
        RestartMidiEcho();
    }
    return s.playback.get();
}

CLiveSynthOutput* GetLiveSynthOutput() { return Singletons().output.get(); }

void KeepPlaybackPolled() {
    if (Singletons().poller != nullptr) Singletons().poller->Keep();
}

CMidiPortManager* GetMidiPortManager() {
    TMidiSingletons& s = Singletons();
    if (s.portManager == nullptr) {
        const CSettingsStore& profile = CSettingsStore::Instance();
        s.portManager = std::make_unique<CMidiPortManager>(ProbeMidiDevices(), profile.GetString("Midi Devs", "OutDevNames", ""),
                                                           profile.GetString("Midi Devs", "InpDevNames", ""));
        s.portManager->ApplyStoredBanks(profile.GetString(kBankSettingsSection, kBankSettingsKey, ""));
    }
    return s.portManager.get();
}

CMidiPortManager* FindMidiPortManager() { return Singletons().portManager.get(); }

void RefreshMidiInputs() {
    TMidiSingletons& s = Singletons();
    CMidiPortManager* ports = GetMidiPortManager();
    if (s.playback == nullptr || ports == nullptr) return;
    s.playback->SetOpenInputs(ports->GetOpenInputs());
    // By device number, the message's device byte; closed devices stay unconnected.
    std::vector<std::string> names;
    for (const CMidiInDevice& device : ports->GetInputDevices()) {
        const size_t number = size_t(std::max(device.GetNumber(), 0));
        if (names.size() <= number) names.resize(number + 1);
        if ((ports->GetOpenInputs() & device.GetMaskBit()) != 0) names[number] = device.GetName();
    }
    s.input.Close();
    if (!names.empty()) s.input.Open(names);
}

void RefreshMidiOutputs() {
    TMidiSingletons& s = Singletons();
    CMidiPortManager* ports = GetMidiPortManager();
    if (s.output == nullptr || ports == nullptr) return;
    std::vector<std::string> sequencer;
    for (const TSequencerPort& port : ListSequencerPorts(true)) sequencer.push_back(port.name);
    CMidiPortManager::TExternalOutputs external = ports->GetExternalOutputs(sequencer);
    s.external.Close();
    if (!external.names.empty()) s.external.Open(external.names);
    s.output->RouteExternalPorts(std::move(external.destinationOfPort),
                                 [&out = s.external](uint32_t message, int destination) { out.Send(message, destination); });
}

bool RestartMidiEcho() {
    TMidiSingletons& s = Singletons();
    CMidiPortManager* ports = FindMidiPortManager();
    if (s.playback == nullptr || ports == nullptr) return false;
    CPlaybackEngine& engine = s.playback->GetEngine();
    if (!engine.StopEcho()) return false;
    if (!playback_settings::GetBool(GetProgramProperties(), playback_settings::kEchoOn)) return true;
    if (!engine.StartEcho(ports->GetOpenInputs(), ports->GetOpenOutputs())) return false;
    if (s.poller != nullptr) s.poller->Keep();
    return true;
}

bool StartMidiThruWithInputs() {
    CMidiPortManager* ports = GetMidiPortManager();
    if (ports == nullptr || ports->GetOpenInputs() == 0) return false;
    if (!playback_settings::GetBool(GetProgramProperties(), playback_settings::kEchoOn)) return false;
    return GetMidiPlayback(true) != nullptr && GetMidiPlayback(false)->GetEngine().IsEchoing();
}

void DeleteMidiSingletons() {
    TMidiSingletons& s = Singletons();
    s.input.Close();
    s.poller.reset();
    if (s.output != nullptr) s.output->RouteExternalPorts({}, nullptr);
    s.external.Close();
    s.playback.reset();
    s.output.reset();
    s.portManager.reset();
}

void InstallDrumMapAudition() {
    CDrumStatic::SetAuditionSink([](int key, const CMidiInstrument* instrument) {
        CMidiPlayback* playback = GetMidiPlayback(key != 0);
        if (playback == nullptr) return;
        if (key == 0) {
            playback->StopAuditionNote();
            return;
        }
        playback->AuditionNote(key, 0, true, instrument);
        KeepPlaybackPolled();
    });
}
