#include "app/shell/MidiSingletons.h"

#include <QObject>
#include <QTimer>

#include <memory>

#include "edit/ProgramProperties.h"
#include "midi/playback/LiveSynthOutput.h"
#include "midi/playback/MidiPortManager.h"

namespace {

// Polls the playback object while it is active; started again by each start of playback. The
// engine keeps its own time line when a poll comes late (the GUI thread held up by a long save or
// a layout): playback takes up where it stopped rather than sounding every note of the wait at once.
class CPlaybackPoller final : public IPlaybackListener {
public:
    static constexpr int kIntervalMs = 4;

    explicit CPlaybackPoller(CMidiPlayback& playback) : m_playback(playback) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_playback.AddListener(this);
    }
    ~CPlaybackPoller() override { m_playback.RemoveListener(this); }

    void Keep() {
        if (!m_timer.isActive()) m_timer.start();
    }
    void OnPlaybackStarted(bool playing) override {
        if (playing) Keep();
    }
    void OnPlaybackStopped() override {}

private:
    void Tick() {
        m_playback.Poll();
        m_playback.CheckAudition();
        if (!m_playback.IsActive()) m_timer.stop();
    }

    CMidiPlayback& m_playback;
    QTimer m_timer;
};

struct TMidiSingletons {
    std::unique_ptr<CLiveSynthOutput> output;
    std::unique_ptr<CMidiPlayback> playback;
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
        s.playback->GetEngine().SetOutput(s.output.get());
        s.poller = std::make_unique<CPlaybackPoller>(*s.playback);
    }
    return s.playback.get();
}

CLiveSynthOutput* GetLiveSynthOutput() { return Singletons().output.get(); }

void KeepPlaybackPolled() {
    if (Singletons().poller != nullptr) Singletons().poller->Keep();
}

CMidiPortManager* GetMidiPortManager() {
    TMidiSingletons& s = Singletons();
    if (s.portManager == nullptr) s.portManager = std::make_unique<CMidiPortManager>(ProbeMidiDevices(), "", "");
    return s.portManager.get();
}

void DeleteMidiSingletons() {
    TMidiSingletons& s = Singletons();
    s.poller.reset();
    s.playback.reset();
    s.output.reset();
    s.portManager.reset();
}
