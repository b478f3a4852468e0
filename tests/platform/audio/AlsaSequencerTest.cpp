#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/audio/AlsaSequencer.h"

namespace {

// Without a sequencer (no sound hardware, no ALSA kernel module) both lists are empty and come
// back at once; with one, every listed port is named and none is listed twice.
TEST(AlsaSequencer, PortListsNeverFailOrHang) {
    for (bool outputs : {true, false}) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<TSequencerPort> ports = ListSequencerPorts(outputs);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        if (!HasSequencer()) {
            EXPECT_TRUE(ports.empty());
            continue;
        }
        for (size_t i = 0; i < ports.size(); ++i) {
            EXPECT_FALSE(ports[i].name.empty());
            EXPECT_NE(ports[i].client, 0);
            if (i > 0) {
                EXPECT_TRUE(ports[i - 1].client < ports[i].client ||
                            (ports[i - 1].client == ports[i].client && ports[i - 1].port < ports[i].port));
            }
        }
    }
}

snd_seq_event_t EventFrom(int client, int port) {
    snd_seq_event_t event{};
    event.source.client = static_cast<unsigned char>(client);
    event.source.port = static_cast<unsigned char>(port);
    return event;
}

// What a keyboard sends, as the sequencer gives it, and the short message recorded from it.
TEST(SequencerInput, EventsBecomeTheShortMessagesOfTheirChannel) {
    struct TCase {
        const char* what;
        void (*make)(snd_seq_event_t&);
        uint32_t message;
    };
    const TCase cases[] = {
        {"note on", [](snd_seq_event_t& e) { snd_seq_ev_set_noteon(&e, 2, 60, 100); }, 0x643C92},
        {"note off", [](snd_seq_event_t& e) { snd_seq_ev_set_noteoff(&e, 0, 60, 64); }, 0x403C80},
        {"key pressure", [](snd_seq_event_t& e) { snd_seq_ev_set_keypress(&e, 15, 64, 30); }, 0x1E40AF},
        {"controller", [](snd_seq_event_t& e) { snd_seq_ev_set_controller(&e, 1, 7, 90); }, 0x5A07B1},
        {"program", [](snd_seq_event_t& e) { snd_seq_ev_set_pgmchange(&e, 9, 40); }, 0x28C9},
        {"channel pressure", [](snd_seq_event_t& e) { snd_seq_ev_set_chanpress(&e, 3, 70); }, 0x46D3},
        // The bend's centre is 0 to the sequencer and 8192 (0x00 0x40) in the message.
        {"bend centre", [](snd_seq_event_t& e) { snd_seq_ev_set_pitchbend(&e, 0, 0); }, 0x4000E0},
        {"bend down", [](snd_seq_event_t& e) { snd_seq_ev_set_pitchbend(&e, 0, -8192); }, 0x0000E0},
        {"bend up", [](snd_seq_event_t& e) { snd_seq_ev_set_pitchbend(&e, 0, 8191); }, 0x7F7FE0},
        {"controller value out of range", [](snd_seq_event_t& e) { snd_seq_ev_set_controller(&e, 0, 64, 300); }, 0x7F40B0},
        {"stop", [](snd_seq_event_t& e) { e.type = SND_SEQ_EVENT_STOP; }, 0xFC},
        {"clock", [](snd_seq_event_t& e) { e.type = SND_SEQ_EVENT_CLOCK; }, 0},
        {"system exclusive", [](snd_seq_event_t& e) { e.type = SND_SEQ_EVENT_SYSEX; }, 0},
    };
    for (const TCase& c : cases) {
        snd_seq_event_t event = EventFrom(20, 0);
        c.make(event);
        EXPECT_EQ(SequencerEventMessage(event), c.message) << c.what;
    }
}

// Each message goes out with the index of the source port it came from; events of other ports,
// and events without a message, go nowhere.
TEST(SequencerInput, MessagesCarryTheIndexOfTheirSource) {
    CSequencerInput input;
    input.SetSources({{-1, -1, "Gone:port"}, {24, 0, "Keys:in"}, {28, 1, "Pads:in"}});
    std::vector<std::pair<uint32_t, int>> handed;
    const auto sink = [&handed](uint32_t message, int source) { handed.emplace_back(message, source); };
    snd_seq_event_t keys = EventFrom(24, 0), pads = EventFrom(28, 1), other = EventFrom(28, 0), clock = EventFrom(24, 0);
    snd_seq_ev_set_noteon(&keys, 0, 60, 100);
    snd_seq_ev_set_noteon(&pads, 9, 38, 90);
    snd_seq_ev_set_noteon(&other, 0, 61, 90);
    clock.type = SND_SEQ_EVENT_CLOCK;
    EXPECT_TRUE(input.Deliver(keys, sink));
    EXPECT_TRUE(input.Deliver(pads, sink));
    EXPECT_FALSE(input.Deliver(other, sink));
    EXPECT_FALSE(input.Deliver(clock, sink));
    EXPECT_EQ(handed, (std::vector<std::pair<uint32_t, int>>{{0x643C90u, 1}, {0x5A2699u, 2}}));
}

// Without a sequencer the input does not open, reads nothing and never blocks.
// What playback sends to a port outside the program: the sequencer event of each channel
// message, which reads back as the same message; no other message goes out.
TEST(SequencerOutput, ChannelMessagesBecomeTheirSequencerEvents) {
    struct TCase {
        uint32_t message;
        int type;
    };
    const TCase cases[] = {
        {0x643C92, SND_SEQ_EVENT_NOTEON},     {0x403C80, SND_SEQ_EVENT_NOTEOFF},  {0x1E40AF, SND_SEQ_EVENT_KEYPRESS},
        {0x5A07B1, SND_SEQ_EVENT_CONTROLLER}, {0x28C9, SND_SEQ_EVENT_PGMCHANGE}, {0x46D3, SND_SEQ_EVENT_CHANPRESS},
        {0x4000E0, SND_SEQ_EVENT_PITCHBEND},  {0x0000E0, SND_SEQ_EVENT_PITCHBEND}, {0x7F7FE0, SND_SEQ_EVENT_PITCHBEND},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        snd_seq_event_t event{};
        ASSERT_TRUE(SequencerEventOf(c.message, event));
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(SequencerEventMessage(event), c.message);
    }
    snd_seq_event_t bend{};
    ASSERT_TRUE(SequencerEventOf(0x7F7FE0, bend));
    EXPECT_EQ(bend.data.control.value, 8191);
    for (uint32_t other : {0xFCu, 0xF8u, 0x0u, 0x7F3Cu}) {
        snd_seq_event_t event{};
        EXPECT_FALSE(SequencerEventOf(other, event)) << other;
    }
}

TEST(SequencerOutput, WithoutASequencerNothingOpensOrIsSent) {
    if (HasSequencer()) GTEST_SKIP() << "this machine has a sequencer";
    const auto start = std::chrono::steady_clock::now();
    CSequencerOutput output;
    EXPECT_FALSE(output.Open({"Synth:in"}));
    EXPECT_FALSE(output.IsOpen());
    EXPECT_FALSE(output.Send(0x643C90, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(SequencerInput, WithoutASequencerNothingOpensOrBlocks) {
    if (HasSequencer()) GTEST_SKIP() << "this machine has a sequencer";
    const auto start = std::chrono::steady_clock::now();
    CSequencerInput input;
    EXPECT_FALSE(input.Open({"Keys:in"}));
    EXPECT_FALSE(input.IsOpen());
    EXPECT_EQ(input.Read([](uint32_t, int) { ADD_FAILURE(); }), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
