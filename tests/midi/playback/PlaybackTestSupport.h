#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/model/MidiHints.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/PlaybackEngine.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace qvtest {

// A clock the test moves.
struct TFakeClock : IPlaybackClock {
    int64_t now = 1'000'000;
    int64_t NowMicros() const override { return now; }
};

// What reached the output device, with the clock's time.
struct TSentMessage {
    int64_t micros;
    uint32_t message;
};

struct TRecordingOutput : IEngineOutput {
    explicit TRecordingOutput(const TFakeClock& c) : clock(c) {}
    void Send(uint32_t message) override { sent.push_back({clock.now, message}); }

    // The note messages as "on60@ms" / "off60@ms" (milliseconds from `start`), note-ons of
    // velocity 0 counted as note-offs.
    std::vector<std::string> Notes(int64_t start) const {
        std::vector<std::string> notes;
        for (const TSentMessage& m : sent) {
            const int kind = int(m.message & 0xF0);
            if (kind != 0x80 && kind != 0x90) continue;
            const bool on = kind == 0x90 && ((m.message >> 16) & 0x7F) != 0;
            notes.push_back((on ? "on" : "off") + std::to_string((m.message >> 8) & 0x7F) + "@" +
                            std::to_string((m.micros - start) / 1000));
        }
        return notes;
    }

    const TFakeClock& clock;
    std::vector<TSentMessage> sent;
};

// A document playing through a playback object on a fake clock; it records the played-note hints
// and keeps its own undo history.
class TPlaybackDocument : public TFakeDocument {
public:
    TPlaybackDocument() : TFakeDocument(&playback), transaction(nullptr, &history, &idCounter) {
        playback.GetEngine().SetClock(&clock);
        playback.GetEngine().SetOutput(&output);
    }
    ~TPlaybackDocument() override {
        root.ForgetPlaybackSession();
        engine = nullptr;
    }

    void UpdateAllViews(int32_t code, CMidiHint* hint) override {
        if (const auto* played = dynamic_cast<const CPlayHighlight*>(hint)) {
            highlights.push_back(std::string(played->IsOn() ? "+" : "-") + std::to_string(code));
        }
    }
    void NotifyMidiViews(int32_t code, const CMidiHint* hint) override {
        if (const auto* time = dynamic_cast<const CPlayTimeHint*>(hint)) partPositions.push_back(time->GetPartTime(0));
    }
    CUndoTransaction* GetUndoTransaction() override { return &transaction; }

    // Polls, then moves the clock in steps of `stepMicros`, polling after each, for `micros` or
    // until playback ends.
    void Run(int64_t micros, int64_t stepMicros = 1000) {
        playback.Poll();
        for (int64_t t = 0; t < micros && playback.IsPlaying(); t += stepMicros) {
            clock.now += stepMicros;
            playback.Poll();
        }
    }

    TFakeClock clock;
    TRecordingOutput output{clock};
    CUndoHistory history;
    std::vector<std::string> highlights;
    std::vector<int32_t> partPositions;
    // Declared before the root's document parts go: the sessions hold the root.
    CMidiPlayback playback;
    CUndoTransaction transaction;
};

}  // namespace qvtest
