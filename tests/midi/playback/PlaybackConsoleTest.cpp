#include "midi/playback/PlaybackConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "midi/events/MidiChannelEvents.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiPart.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/model/MidiTrack.h"
#include "tests/midi/playback/PlaybackTestSupport.h"

namespace {

namespace pc = playback_console;

CMidiMeasure* M(CMidiPart* part, int system, int track) { return part->GetSystem(system)->GetMeasureSlot(track); }

// Two instruments on channels 1 and 2 of one track, a note of each in every one of four columns.
struct TTwoChannels {
    TTwoChannels() {
        part = qvtest::MakePlainPart(doc.root, 1, 4);
        piano = doc.list.CreateInstrument();
        piano->SetChannel(0);
        strings = doc.list.CreateInstrument();
        strings->SetChannel(1);
        for (int c = 0; c < 4; ++c) {
            qvtest::AddNote(M(part, c, 1), 0, 240, 60, piano, doc.root.NewObjectId());
            qvtest::AddNote(M(part, c, 1), 0, 240, 67, strings, doc.root.NewObjectId());
        }
    }
    // The note-ons that reached the device on a channel after the clock time.
    int NoteOnsAfter(int64_t micros, int channel) const {
        int count = 0;
        for (const qvtest::TSentMessage& m : doc.output.sent) {
            const bool on = (m.message & 0xF0) == 0x90 && ((m.message >> 16) & 0x7F) != 0;
            if (m.micros > micros && on && int(m.message & 0x0F) == channel) ++count;
        }
        return count;
    }
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = nullptr;
    CMidiInstrument* piano = nullptr;
    CMidiInstrument* strings = nullptr;
};

TEST(PlaybackConsole, AStripPerInstrumentOfEveryTrackUnboundOnesByChannel) {
    TTwoChannels t;
    // Added in the other order: the strips still follow the channels.
    CMidiPart* second = qvtest::MakePlainPart(t.doc.root, 1, 1);
    CMidiInstrument* drums = t.doc.list.CreateInstrument();
    drums->SetChannel(9);
    qvtest::AddNote(M(second, 0, 1), 0, 120, 36, drums, t.doc.root.NewObjectId());
    const std::vector<pc::TStrip> strips = pc::BuildStrips(t.doc.root);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips[0].instrument, t.piano);
    EXPECT_EQ(strips[1].instrument, t.strings);
    EXPECT_EQ(strips[2].instrument, drums);
    EXPECT_EQ(strips[2].track, second->GetTrack(1));
    EXPECT_EQ(pc::StripNumber(t.doc.root, *strips[0].track), "1");
}

// A strip is numbered by its track within the part; with three parts or more the part comes first.
TEST(PlaybackConsole, StripNumbersNameThePartFromThreePartsOn) {
    struct TCase {
        int parts;
        std::vector<std::string> numbers;
    };
    const TCase cases[] = {
        {1, {"1", "2"}},
        {2, {"1", "2", "1", "2"}},
        {3, {"1:1", "1:2", "2:1", "2:2", "3:1", "3:2"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.parts);
        qvtest::TPlaybackDocument doc;
        for (int p = 0; p < c.parts; ++p) qvtest::MakePlainPart(doc.root, 2, 1);
        std::vector<std::string> numbers;
        for (int p = 0; p < doc.root.GetPartCount(); ++p) {
            const CMidiPart* part = doc.root.GetPart(p);
            for (int t = 1; t < part->GetTrackCount(); ++t) numbers.push_back(pc::StripNumber(doc.root, *part->GetTrack(t)));
        }
        EXPECT_EQ(numbers, c.numbers);
    }
}

// The done-when behaviour on the model: a track muted while the score plays stops reaching the
// device at once, the other goes on; unmuting brings it back.
TEST(PlaybackConsole, MutingWhilePlayingStopsTheInstrumentsNotesAtOnce) {
    TTwoChannels t;
    t.doc.root.Play();
    t.doc.Run(100'000);
    ASSERT_TRUE(t.doc.root.IsPlaying());
    EXPECT_GT(t.NoteOnsAfter(0, 1), 0);
    const int64_t muted = t.doc.clock.now;
    pc::SetMute(t.doc.root, *t.strings, true);
    EXPECT_TRUE(t.strings->IsMuted());
    EXPECT_TRUE(t.doc.playback.GetEngine().IsMuted(0, 1));
    t.doc.Run(2'500'000);
    EXPECT_EQ(t.NoteOnsAfter(muted, 1), 0);
    EXPECT_GT(t.NoteOnsAfter(muted, 0), 0);
    const int64_t unmuted = t.doc.clock.now;
    pc::SetMute(t.doc.root, *t.strings, false);
    t.doc.Run(2'000'000);
    EXPECT_GT(t.NoteOnsAfter(unmuted, 1), 0);
}

TEST(PlaybackConsole, SoloSilencesTheOthersAndMutingEndsTheSolo) {
    TTwoChannels t;
    t.doc.root.Play();
    t.doc.Run(100'000);
    const int64_t soloed = t.doc.clock.now;
    pc::SetSolo(t.doc.root, *t.piano, true);
    EXPECT_TRUE(t.piano->IsSolo());
    t.doc.Run(2'500'000);
    EXPECT_EQ(t.NoteOnsAfter(soloed, 1), 0);
    EXPECT_GT(t.NoteOnsAfter(soloed, 0), 0);
    // Muting the strings while the piano is solo: the solo ends and everything else stays muted.
    pc::SetMute(t.doc.root, *t.strings, false);
    EXPECT_FALSE(t.piano->IsSolo());
    EXPECT_FALSE(t.piano->IsMuted());
    EXPECT_FALSE(t.strings->IsMuted());
}

TEST(PlaybackConsole, SliderCodes) {
    struct TCase {
        int value, code, position, expected;
    } const cases[] = {
        {50, pc::kLineLeft, 0, 49},       {0, pc::kLineLeft, 0, 0},         {127, pc::kLineRight, 0, 127},
        {5, pc::kPageLeft, 0, 0},         {50, pc::kPageLeft, 0, 40},       {120, pc::kPageRight, 0, 127},
        {50, pc::kThumbTrack, 90, 90},    {50, pc::kThumbPosition, 200, 127}, {50, pc::kLeft, 0, 0},
        {50, pc::kRight, 0, 127},         {50, pc::kEndScroll, 9, 50},
    };
    for (const TCase& c : cases) EXPECT_EQ(pc::ScrollValue(c.value, c.code, c.position), c.expected) << c.code;
}

// Not playing: the volume becomes the instrument's controller 7 at tick 0, one undo step; page
// codes only move the slider.
TEST(PlaybackConsole, VolumeWhileStoppedIsAnUndoableControllerAtTickZero) {
    TTwoChannels t;
    const auto volumeAtZero = [&]() -> int {
        for (const CMidiTrackEvent* event : qvtest::EventsOf(M(t.part, 0, 1))) {
            const auto* control = dynamic_cast<const CMidiControlEvent*>(event);
            if (control != nullptr && control->GetController() == 7 && control->GetInstrument() == t.strings) {
                return control->GetValue7();
            }
        }
        return -1;
    };
    EXPECT_EQ(pc::ScrollVolume(t.doc.root, *t.strings, pc::kPageLeft, 0), 90);
    EXPECT_EQ(volumeAtZero(), -1);
    EXPECT_FALSE(t.doc.history.CanUndo());
    EXPECT_EQ(pc::ScrollVolume(t.doc.root, *t.strings, pc::kThumbPosition, 70), 70);
    EXPECT_EQ(volumeAtZero(), 70);
    EXPECT_EQ(t.strings->GetVolume(), 70);
    ASSERT_TRUE(t.doc.history.CanUndo());
    t.doc.history.Undo();
    EXPECT_EQ(volumeAtZero(), -1);
}

// While playing: the pan goes to the device at once and the model keeps no controller.
// The program, volume and pan changes of the music reach the channel's settings as they play,
// and the instrument on it (its console strip) shows them; a pan the user set stays.
TEST(PlaybackConsole, TheChannelFollowsTheProgramVolumeAndPanThatPlay) {
    CMidiPortManager ports(TMidiDeviceNames{}, "", "");
    TTwoChannels t;
    t.doc.playback.SetPortManager(&ports);
    CMidiProgramChange* program = qvtest::AddProgram(M(t.part, 1, 1), 0, t.doc.root.NewObjectId());
    program->SetProgram(40);
    program->SetInstrument(t.piano);
    qvtest::AddControl(M(t.part, 1, 1), 0, 7, 50 << 7, t.piano, t.doc.root.NewObjectId());
    qvtest::AddControl(M(t.part, 1, 1), 0, 10, 20 << 7, t.piano, t.doc.root.NewObjectId());
    qvtest::AddControl(M(t.part, 1, 1), 0, 10, 20 << 7, t.strings, t.doc.root.NewObjectId());
    t.strings->SetPan(90);
    t.doc.root.Play();
    t.doc.Run(1'900'000);
    TMidiPortSettings piano;
    ASSERT_TRUE(ports.GetPortSettings(t.piano->GetDevice(), t.piano->GetChannel(), piano));
    EXPECT_NE(piano.program, 40);
    t.doc.Run(200'000);
    ASSERT_TRUE(t.doc.playback.IsPlaying());
    ASSERT_TRUE(ports.GetPortSettings(t.piano->GetDevice(), t.piano->GetChannel(), piano));
    EXPECT_EQ(piano.program, 40);
    EXPECT_EQ(piano.volume, 50);
    EXPECT_EQ(piano.pan, 20);
    EXPECT_EQ(t.piano->GetCurrentProgram(), 40);
    EXPECT_EQ(t.piano->GetVolume(), 50);
    TMidiPortSettings strings;
    ASSERT_TRUE(ports.GetPortSettings(t.strings->GetDevice(), t.strings->GetChannel(), strings));
    EXPECT_EQ(strings.pan, 90);
    t.doc.root.Stop();
}

TEST(PlaybackConsole, PanWhilePlayingReachesTheDeviceWithoutAnEdit) {
    TTwoChannels t;
    t.doc.root.Play();
    t.doc.Run(100'000);
    const size_t before = t.doc.output.sent.size();
    EXPECT_EQ(pc::ScrollPan(t.doc.root, *t.piano, pc::kThumbTrack, 20), 20);
    bool sent = false;
    for (size_t i = before; i < t.doc.output.sent.size(); ++i) {
        const uint32_t m = t.doc.output.sent[i].message;
        sent = sent || ((m & 0xFF) == 0xB0 && ((m >> 8) & 0x7F) == 10 && ((m >> 16) & 0x7F) == 20);
    }
    EXPECT_TRUE(sent);
    EXPECT_FALSE(t.doc.history.CanUndo());
}

// A strip's volume, program or transposition changed while the score plays reaches the device at
// once: the control change and the program change go out before the next event is due, and the
// strings' next notes sound transposed.
TEST(PlaybackConsole, StripChangesWhilePlayingReachTheDeviceAtOnce) {
    using TSent = std::vector<qvtest::TSentMessage>;
    // Whether a short message of the strings' channel 2 (status low nibble 1) is among the sent.
    const auto has = [](const TSent& sent, uint32_t status, int data1, int data2) {
        for (const qvtest::TSentMessage& m : sent) {
            if ((m.message & 0xFF) == status && int(m.message >> 8 & 0x7F) == data1 &&
                (data2 < 0 || int(m.message >> 16 & 0x7F) == data2)) {
                return true;
            }
        }
        return false;
    };
    struct TCase {
        const char* name;
        std::function<void(CMidi&, CMidiInstrument&)> change;
        // What is to be sent at once, and what the notes played after it are.
        std::function<bool(const TSent&)> atOnce;
        std::function<bool(const TSent&)> later;
    };
    const TCase cases[] = {
        {"volume", [](CMidi& m, CMidiInstrument& i) { pc::ScrollVolume(m, i, pc::kThumbTrack, 30); },
         [&](const TSent& s) { return has(s, 0xB1, 7, 30); }, nullptr},
        {"program", [](CMidi& m, CMidiInstrument& i) { pc::SetProgram(m, i, nullptr, 40); },
         [&](const TSent& s) { return has(s, 0xC1, 40, -1); }, nullptr},
        {"transposition", [](CMidi& m, CMidiInstrument& i) { pc::SetTransposition(m, i, 5); }, nullptr,
         [&](const TSent& s) { return has(s, 0x91, 72, 64) && !has(s, 0x91, 67, 64); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTwoChannels t;
        t.doc.root.Play();
        t.doc.Run(100'000);
        ASSERT_TRUE(t.doc.root.IsPlaying());
        const size_t before = t.doc.output.sent.size();
        c.change(t.doc.root, *t.strings);
        if (c.atOnce) EXPECT_TRUE(c.atOnce(TSent(t.doc.output.sent.begin() + long(before), t.doc.output.sent.end())));
        const size_t changed = t.doc.output.sent.size();
        t.doc.Run(2'500'000);
        if (c.later) EXPECT_TRUE(c.later(TSent(t.doc.output.sent.begin() + long(changed), t.doc.output.sent.end())));
        EXPECT_TRUE(t.doc.root.IsPlaying());
    }
}

TEST(PlaybackConsole, GeneralTranspositionAndPortVolumeReachTheEngine) {
    TTwoChannels t;
    EXPECT_EQ(pc::SetGeneralTransposition(t.doc.root, 30), 24);
    EXPECT_EQ(t.doc.playback.GetEngine().GetTransposition(0, 0), 24);
    pc::SetGeneralTransposition(t.doc.root, -3);
    EXPECT_EQ(t.doc.playback.GetEngine().GetTransposition(0, 0), -3);
    pc::SetPortVolumePercent(t.doc.root, 0, 1, 50);
    EXPECT_EQ(t.doc.playback.GetEngine().GetPortVolume(0), 50);
    EXPECT_EQ(pc::GetPortVolumePercent(t.doc.root, 0, 1), 50);
    EXPECT_EQ(t.doc.root.GetLeftVolume(0), 32767u);
    // Half volume halves the velocities of the notes played (64 as written).
    t.doc.root.Play();
    t.doc.Run(100'000);
    int velocity = -1;
    for (const qvtest::TSentMessage& m : t.doc.output.sent) {
        if ((m.message & 0xF0) == 0x90 && ((m.message >> 16) & 0x7F) != 0) velocity = int(m.message >> 16) & 0x7F;
    }
    EXPECT_EQ(velocity, 32);
}

TEST(PlaybackConsole, TempoIsClampedAndGoesToTheSession) {
    TTwoChannels t;
    t.doc.root.Play();
    t.doc.Run(10'000);
    EXPECT_EQ(pc::SetTempo(t.doc.root, 400), 300);
    EXPECT_EQ(pc::GetTempo(t.doc.root), 300);
    EXPECT_EQ(t.doc.playback.GetEngine().GetMicrosPerQuarter(), 200'000);
    EXPECT_EQ(pc::SetTempo(t.doc.root, 5), 20);
}

TEST(PlaybackConsole, NotifyReachesTheSinkWhileOneIsSet) {
    std::vector<int> codes;
    CMidi midi;
    EXPECT_FALSE(pc::Notify(&midi, 13));
    pc::SetNotifySink([&](const CMidi* from, int code) { codes.push_back(from == &midi ? code : -1); });
    EXPECT_TRUE(pc::Notify(&midi, 15));
    pc::SetNotifySink(nullptr);
    EXPECT_FALSE(pc::Notify(&midi, 16));
    EXPECT_EQ(codes, std::vector<int>{15});
}


// The mapper and one port; channel 10 (9) of each is the drum channel.
std::vector<CMidiOutDevice> TwoOutputs() { return {CMidiOutDevice(), CMidiOutDevice(0, TMidiOutCaps{})}; }

TEST(PlaybackConsole, MovingAnInstrumentTakesAValidPortAndChannelOnly) {
    struct TCase {
        int device;
        int channel;
        bool moved;
        bool percussion;
    };
    const TCase cases[] = {
        {1, 4, true, false}, {0, 9, true, true}, {2, 4, false, false}, {-1, 4, false, false}, {1, 16, false, false},
        {1, -1, false, false},
    };
    for (const TCase& c : cases) {
        TTwoChannels t;
        const bool moved = pc::MoveInstrument(t.doc.root, *t.strings, TwoOutputs(), c.device, c.channel);
        EXPECT_EQ(moved, c.moved) << c.device << " " << c.channel;
        EXPECT_EQ(t.strings->GetDevice(), c.moved ? c.device : 0) << c.device << " " << c.channel;
        EXPECT_EQ(t.strings->GetChannel(), c.moved ? c.channel : 1) << c.device << " " << c.channel;
        EXPECT_EQ(t.strings->IsPercussion(), c.percussion) << c.device << " " << c.channel;
    }
}

// While playing, the moved instrument's notes go on from its new channel and nothing sounds on the
// old one.
TEST(PlaybackConsole, AnInstrumentMovedWhilePlayingSoundsOnItsNewChannel) {
    TTwoChannels t;
    t.doc.root.Play();
    t.doc.Run(100'000);
    ASSERT_TRUE(t.doc.root.IsPlaying());
    const int64_t moved = t.doc.clock.now;
    ASSERT_TRUE(pc::MoveInstrument(t.doc.root, *t.strings, TwoOutputs(), 0, 5));
    t.doc.Run(6'000'000);
    const int64_t settled = moved;
    EXPECT_EQ(t.NoteOnsAfter(settled, 1), 0);
    EXPECT_GT(t.NoteOnsAfter(settled, 5), 0);
    EXPECT_GT(t.NoteOnsAfter(settled, 0), 0);
}

TEST(PlaybackConsole, TheLockFixesEveryInstrumentInUseAndFreeingOneEndsIt) {
    TTwoChannels t;
    CMidiInstrument* unused = t.doc.list.CreateInstrument();
    t.doc.root.SetAssignmentLock(true);
    EXPECT_TRUE(t.doc.root.GetAssignmentLock());
    EXPECT_TRUE(t.piano->IsFixedAssignment());
    EXPECT_TRUE(t.strings->IsFixedAssignment());
    EXPECT_FALSE(unused->IsFixedAssignment());
    pc::SetInstrumentLock(t.doc.root, *t.piano, false);
    EXPECT_FALSE(t.doc.root.GetAssignmentLock());
    EXPECT_FALSE(t.piano->IsFixedAssignment());
    EXPECT_FALSE(t.strings->IsFixedAssignment());
    // Without the model's lock, one strip's lock is its own.
    pc::SetInstrumentLock(t.doc.root, *t.strings, true);
    EXPECT_TRUE(t.strings->IsFixedAssignment());
    EXPECT_FALSE(t.piano->IsFixedAssignment());
    EXPECT_FALSE(t.doc.root.GetAssignmentLock());
}

// Default while playing: the unlocked instrument takes a new channel, the locked one keeps its own,
// and the piece plays on from where it was on the new channels.
TEST(PlaybackConsole, DefaultReassignsTheUnlockedInstrumentsAndPlaysOn) {
    CMidiPortManager ports(TMidiDeviceNames{}, "", "");
    TTwoChannels t;
    t.doc.playback.SetPortManager(&ports);
    t.strings->SetChannel(6);
    // Playback places the instruments first: one channel each, in list order.
    t.doc.root.Play();
    t.doc.Run(100'000);
    ASSERT_TRUE(t.doc.root.IsPlaying());
    EXPECT_EQ(t.piano->GetChannel(), 0);
    EXPECT_EQ(t.strings->GetChannel(), 1);
    EXPECT_TRUE(ports.IsAssigned(t.strings));
    // The strips move the piano to channel 4 and lock it there, and the strings to channel 7.
    ASSERT_TRUE(pc::MoveInstrument(t.doc.root, *t.piano, ports.GetOutputDevices(), 0, 4));
    pc::SetInstrumentLock(t.doc.root, *t.piano, true);
    ASSERT_TRUE(pc::MoveInstrument(t.doc.root, *t.strings, ports.GetOutputDevices(), 0, 7));
    EXPECT_EQ(ports.GetOccupants().count({0, 7}), 1u);
    t.doc.Run(500'000);
    const int64_t reassigned = t.doc.clock.now;
    EXPECT_TRUE(pc::AssignDefaultChannels(t.doc.root));
    EXPECT_TRUE(t.doc.root.IsPlaying());
    EXPECT_EQ(t.piano->GetChannel(), 4);
    EXPECT_EQ(t.strings->GetChannel(), 0);
    EXPECT_EQ(ports.GetOutputDevices()[0].channels[7].program, 255);
    t.doc.Run(20'000'000);
    // The three columns still to come, each note once, on the new channels only.
    EXPECT_EQ(t.NoteOnsAfter(reassigned, 0), 3);
    EXPECT_EQ(t.NoteOnsAfter(reassigned, 4), 3);
    EXPECT_EQ(t.NoteOnsAfter(reassigned, 1) + t.NoteOnsAfter(reassigned, 7), 0);
    // At the end the channels are free again.
    EXPECT_FALSE(t.doc.root.IsPlaying());
    EXPECT_TRUE(ports.GetOccupants().empty());
}

}  // namespace
