/*
 * Checks how CMidiPortManager spreads a document's instruments over the channels of its open
 * outputs. AutoAssignChannels only writes a device and channel into the instruments;
 * AcquireInstrument makes an instrument occupy its channel, and ReleaseInstrument gives it back
 * once the uses are counted down. Settings made for a channel reach the instruments that occupy
 * it. Outputs are compared as "device:channel", both counted from 0: device 0 is the MIDI Mapper,
 * the named devices follow from 1, and channel 9 is the drum channel unless a bank says otherwise.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/files/MidiFileReader.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/playback/MidiPortManager.h"
#include "score/containers/Staff.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using Strings = std::vector<std::string>;

// One instrument of a case: its program, kind, uses and output as the document has it.
struct TGiven {
    // Programs matter beyond the sound: when channels run out, instruments with equal programs may
    // share one.
    int program;
    bool drum = false;
    // All uses of the instrument; 0 makes it unused, and the assignment then leaves it alone.
    int events = 1;
    // How many of the events are notes. With 2 events and 0 notes the instrument is in use but
    // silent, and is placed after those with notes.
    int notes = 1;
    // A fixed instrument keeps the device and channel below if that output is open. For the others
    // the two values show through only where the assignment leaves the instrument as it was.
    bool fixed = false;
    int device = 0;
    int channel = 0;
};

CMidiInstrument* Make(qvtest::TFakeDocument& doc, const TGiven& given) {
    CMidiInstrument* instrument = doc.list.CreateInstrument();
    instrument->SetProgram(static_cast<uint8_t>(given.program));
    instrument->SetTransposition(0);
    instrument->SetPercussion(given.drum);
    instrument->SetFixedAssignment(given.fixed);
    instrument->SetDevice(given.device);
    instrument->SetChannel(static_cast<uint8_t>(given.channel));
    // The first `notes` uses are reported as notes and the rest as other events.
    for (int i = 0; i < given.events; ++i) instrument->AddUse(i < given.notes);
    return instrument;
}

// The common notation of the expectations: device 0, channel 9 reads "0:9".
std::string Output(int32_t device, int channel) { return std::to_string(device) + ":" + std::to_string(channel); }

std::string Output(const CMidiInstrument& instrument) { return Output(instrument.GetDevice(), instrument.GetChannel()); }

// `count` melodic instruments with notes, programs from `program` on.
std::vector<TGiven> Melodic(int count, int program = 0) {
    std::vector<TGiven> given;
    // The programs are all different, so no two instruments of one call can share a channel on
    // account of their program.
    for (int i = 0; i < count; ++i) given.push_back({program + i});
    return given;
}

// Joins two groups in the order in which the instruments will be created, which is also the order
// in which they are given channels.
std::vector<TGiven> operator+(std::vector<TGiven> a, const std::vector<TGiven>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The channels 0:0 ... in order of the melodic channels of the MIDI Mapper, then of output 1.
Strings MelodicChannels(int count) {
    Strings channels;
    for (int device = 0; device < 2; ++device) {
        for (int c = 0; c < 16 && int(channels.size()) < count; ++c) {
            // Channel 9 is left out, so one output yields 15 channels: a count of 17 ends with
            // "0:15", "1:0", "1:1". Two outputs give at most 30.
            if (c != 9) channels.push_back(std::to_string(device) + ":" + std::to_string(c));
        }
    }
    return channels;
}

Strings operator+(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MidiChannelAssignment, TheStrategiesPlaceEveryInstrumentInUse) {
    struct TCase {
        const char* name;
        const char* openOutputs;  // stored names; none: the MIDI Mapper alone
        // One bit per channel, bit 0 for channel 0: 0x0200 is channel 9 and 0x2000 channel 13.
        uint16_t drumChannels;
        std::vector<TGiven> given;
        // One entry per given instrument, in the same order, unused instruments included.
        Strings outputs;
        // False when some instrument in use found no channel; the others are placed all the same.
        bool answer;
    };
    // Several cases turn on the 15 melodic channels of one output. Fourteen instruments with notes
    // fill 0:0 to 0:14 without 0:9, so the three without notes share 0:15. With 15 channels taken,
    // a sixteenth instrument of program 3 joins the fourth on 0:3. With 17 different programs the
    // last two find nothing: program 15 keeps its initial 0:0 and program 40 its 0:7, and the
    // answer is false.
    const TCase cases[] = {
        {"one channel each, drums on 10", "", 0x0200, Melodic(3) + std::vector<TGiven>{{0, true}},
         {"0:0", "0:1", "0:2", "0:9"}, true},
        {"a fixed instrument keeps its channel and the others skip it", "", 0x0200,
         std::vector<TGiven>{{1}, {2, false, 1, 1, true, 0, 1}, {3}, {4, false, 0, 0}},
         {"0:0", "0:1", "0:2", "0:0"}, true},
        {"a second output when the first is full", "MIDI Mapper\nSynth\n", 0x0200, Melodic(17),
         MelodicChannels(17), true},
        {"instruments without notes share the channel after the others", "", 0x0200,
         Melodic(14) + std::vector<TGiven>{{20, false, 2, 0}, {21, false, 1, 0}, {22, false, 1, 0}},
         MelodicChannels(14) + Strings{"0:15", "0:15", "0:15"}, true},
        {"more instruments than channels: one program shares a channel", "", 0x0200, Melodic(15) + Melodic(1, 3),
         MelodicChannels(15) + Strings{"0:3"}, true},
        {"more programs than channels: the last keep what they had", "", 0x0200,
         Melodic(16) + std::vector<TGiven>{{40, false, 1, 1, false, 0, 7}},
         MelodicChannels(15) + Strings{"0:0", "0:7"}, false},
        {"two percussion instruments share the one drum channel", "", 0x0200,
         std::vector<TGiven>{{0, true, 1, 1, false, 0, 3}, {0, true, 1, 1, false, 0, 4}, {5}}, {"0:9", "0:9", "0:0"},
         true},
        {"drums on channel 13 of this output", "", 0x2000, std::vector<TGiven>{{0, true}, {1}}, {"0:13", "0:0"}, true},
        {"no drum channel: percussion stays where it was", "", 0x0000, std::vector<TGiven>{{0, true, 1, 1, false, 0, 9}, {0, true, 1, 1, false, 0, 9}},
         {"0:9", "0:9"}, false},
        {"unused instruments are left alone", "", 0x0200,
         std::vector<TGiven>{{0, false, 0, 0, false, 0, 6}, {1}, {0, true, 0, 0, false, 0, 2}}, {"0:6", "0:0", "0:2"},
         true},
        {"a fixed instrument on a closed output goes to the first open one", "Synth\n", 0x0200,
         std::vector<TGiven>{{1, false, 1, 1, true, 0, 0}, {2}}, {"1:0", "1:1"}, true},
    };
    for (const TCase& c : cases) {
        // Synth exists as device 1 in every case; whether it is open depends on the stored names
        // alone. An empty text opens just the MIDI Mapper.
        CMidiPortManager ports(TMidiDeviceNames{{"Synth"}, {}}, c.openOutputs, "");
        // This is a copy, so the changed drum flags take effect only through ApplyBanks, which has
        // to come before the assignment.
        std::vector<CMidiOutDevice> devices = ports.GetOutputDevices();
        for (CMidiOutDevice& device : devices) device.banks[0].drumChannels = c.drumChannels;
        ports.ApplyBanks(devices);
        qvtest::TFakeDocument doc;
        std::vector<CMidiInstrument*> instruments;
        for (const TGiven& given : c.given) instruments.push_back(Make(doc, given));
        EXPECT_EQ(ports.AutoAssignChannels(doc.root), c.answer) << c.name;
        Strings outputs;
        for (const CMidiInstrument* instrument : instruments) outputs.push_back(Output(*instrument));
        EXPECT_EQ(outputs, c.outputs) << c.name;
        // Choosing leaves every channel free until playback assigns the instruments.
        EXPECT_TRUE(ports.GetOccupants().empty()) << c.name;
    }
}

TEST(MidiChannelAssignment, ChannelSearchesFollowTheOpenOutputsAndTheDrumFlags) {
    CMidiPortManager ports(TMidiDeviceNames{{"Synth", "Keys"}, {}}, "MIDI Mapper\nKeys\n", "");
    int melodic = 0;
    int drum = 0;
    ports.CountChannels(melodic, drum);
    // Two open outputs, the MIDI Mapper and Keys, each with 15 melodic channels and one for drums.
    EXPECT_EQ(melodic, 30);
    EXPECT_EQ(drum, 2);
    int32_t device = -1;
    int channel = -1;
    ASSERT_TRUE(ports.FindFirstDrumChannel(device, channel));
    EXPECT_EQ(Output(device, channel), "0:9");
    // Device and channel are both input and result: the search goes on behind the position they
    // hold, so these calls depend on their order.
    ASSERT_TRUE(ports.FindNextChannel(device, channel, true));
    EXPECT_EQ(Output(device, channel), "2:9");  // output 1 is closed
    EXPECT_FALSE(ports.FindNextChannel(device, channel, true));
    // A search that finds nothing sets both values to 0 rather than leaving the last position, so
    // the answer must be checked before they are used.
    EXPECT_EQ(Output(device, channel), "0:0");
    // The keys alone mark a channel as taken; the search does not need the instruments, which are
    // null here.
    const TMidiChannelOccupants used{{{0, 0}, nullptr}, {{0, 1}, nullptr}, {{2, 0}, nullptr}};
    ASSERT_TRUE(ports.FindFirstFreeChannel(device, channel, false, used));
    EXPECT_EQ(Output(device, channel), "0:2");
    device = 0;
    channel = 15;
    ASSERT_TRUE(ports.FindNextFreeChannel(device, channel, false, used));
    // Channel 15 is the last of output 0 and output 1 is closed, so the search goes on at output
    // 2, where 2:0 is taken.
    EXPECT_EQ(Output(device, channel), "2:1");
}

TEST(MidiChannelAssignment, UseCountsHoldAChannelUntilItsLastInstrumentLeaves) {
    CMidiPortManager ports(TMidiDeviceNames{}, "", "");
    qvtest::TFakeDocument doc;
    CMidiInstrument* a = Make(doc, {12, false, 1, 1, true, 0, 4});
    CMidiInstrument* b = Make(doc, {30, false, 1, 1, true, 0, 4});
    // A reference into the manager's own list, so the checks below see each change of the channel.
    const TMidiChannelState& four = ports.GetOutputDevices()[0].channels[4];
    ASSERT_TRUE(ports.AcquireInstrument(*a));
    ASSERT_TRUE(ports.AcquireInstrument(*b));
    EXPECT_EQ(ports.GetOccupants().count({0, 4}), 2u);
    // The instrument acquired last sets the program of a shared channel.
    EXPECT_EQ(four.program, 30);
    ports.ReleaseInstrument(a);
    EXPECT_FALSE(ports.IsAssigned(a));
    // The channel keeps its program because b still occupies it.
    EXPECT_EQ(four.program, 30);
    ports.ReleaseInstrument(b);
    // 255 stands for a channel without a program, the state of a channel nobody occupies.
    EXPECT_EQ(four.program, 255);
    EXPECT_TRUE(ports.GetOccupants().empty());

    // Twice acquired, once released: still assigned.
    ASSERT_TRUE(ports.AcquireInstrument(*a));
    ASSERT_TRUE(ports.AcquireInstrument(*a));
    ports.ReleaseInstrument(a);
    // Uses are counted for each instrument, apart from the number of instruments on the channel.
    EXPECT_EQ(ports.GetUseCount(a), 1);
    ports.ReleaseInstrument(a);
    EXPECT_FALSE(ports.IsAssigned(a));
    ports.ReleaseInstrument(a);  // not assigned: nothing

    // Not fixed: the first free channel of its kind, the MIDI Mapper's channel 0 when none is left.
    CMidiInstrument* drums = Make(doc, {0, true});
    ASSERT_TRUE(ports.AcquireInstrument(*drums));
    EXPECT_EQ(Output(*drums), "0:9");
    std::vector<CMidiInstrument*> melodic;
    for (int i = 0; i < 16; ++i) {
        // The channel 3 given here is ignored, as the instruments are not fixed.
        melodic.push_back(Make(doc, {i, false, 1, 1, false, 0, 3}));
        ASSERT_TRUE(ports.AcquireInstrument(*melodic.back()));
    }
    EXPECT_EQ(Output(*melodic[0]), "0:0");
    EXPECT_EQ(Output(*melodic[14]), "0:15");
    // The first 15 filled the melodic channels. The sixteenth doubles up on 0:0 although its
    // program differs, and AcquireInstrument still answers true.
    EXPECT_EQ(Output(*melodic[15]), "0:0");
    EXPECT_EQ(ports.GetOccupants().count({0, 0}), 2u);

    // An instrument that goes is forgotten; its channel is free once no one is left on it.
    ports.ForgetInstrument(melodic[14]);
    EXPECT_FALSE(ports.IsAssigned(melodic[14]));
    // melodic[14] was alone on channel 15, so forgetting it also clears the channel's program.
    EXPECT_EQ(ports.GetOutputDevices()[0].channels[15].program, 255);
    ports.ReleaseAllInstruments(doc.root);
    EXPECT_TRUE(ports.GetOccupants().empty());
    // This includes the drum channel and 0:0, which two instruments occupied.
    for (const TMidiChannelState& state : ports.GetOutputDevices()[0].channels) EXPECT_EQ(state.program, 255);
}

// Grouped in a score: by staff and program while the channels allow, else by staff alone.
TEST(MidiChannelAssignment, InAScoreTheVoicesOfAStaffShareAChannel) {
    struct TCase {
        int staves;
        bool samePrograms;  // both voices of a staff: one program, else two
        std::vector<int> expected;  // the channel of each staff's two voices in turn
    };
    // The number of groups is measured against the 15 melodic channels. Eight instruments fit
    // singly. Sixteen do not, but their 8 pairs of staff and program do. Twenty pairs are again
    // too many, so the 10 staves count alone, and the tenth staff gets channel 10 because 9 is for
    // drums.
    const TCase cases[] = {
        // 16 instruments, 8 staves with one program each: a channel per staff.
        {8, true, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
        // 20 staff and program pairs, 10 staves: a channel per staff still.
        {10, false, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 10, 10}},
        // Four staves, eight instruments: a channel each, no grouping.
        {4, false, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const TCase& c : cases) {
        CMidiPortManager ports(TMidiDeviceNames{}, "", "");
        qvtest::TScoreMidi score(c.staves, 1);
        score.Attach();
        // Without a score at the root there would be no staves to group by, and the case would
        // prove nothing.
        ASSERT_NE(score.Root().GetScore(), nullptr);
        std::vector<CMidiInstrument*> instruments;
        for (int staff = 0; staff < c.staves; ++staff) {
            for (int voice = 0; voice < 2; ++voice) {
                CMidiInstrument* instrument = score.midiDoc.list.CreateInstrument();
                instrument->BindToStaff(score.score.Staff(staff), voice);
                // Different programs never repeat across the score: staff 0 has 10 and 11, staff 1
                // has 12 and 13. Sharing can then come from the staff alone.
                instrument->SetProgram(static_cast<uint8_t>(c.samePrograms ? 10 + staff : 10 + 2 * staff + voice));
                instrument->AddUse(true);
                instruments.push_back(instrument);
            }
        }
        EXPECT_TRUE(ports.AutoAssignChannels(score.Root())) << c.staves;
        std::vector<int> channels;
        for (const CMidiInstrument* instrument : instruments) channels.push_back(instrument->GetChannel());
        EXPECT_EQ(channels, c.expected) << c.staves;
    }
}

// A percussion staff plays on the drum channel whatever its instrument definition says: a staff
// written from a MIDI file's channel 10 has no drum definition, and its drums sounded as a piano.
TEST(MidiChannelAssignment, APercussionStaffPlaysOnTheDrumChannel) {
    CMidiPortManager ports(TMidiDeviceNames{}, "", "");
    qvtest::TScoreMidi score(2, 1);
    // The percussion clef at the start is what makes staff 1 a percussion staff, as the next check
    // confirms.
    ASSERT_NE(score.Measure(0, 1)->ChangeStartClefKind(&score.direct, CClefChunk::kPercussion), nullptr);
    ASSERT_TRUE(score.score.Staff(1)->IsPercussionStaff());
    score.Attach();
    std::vector<CMidiInstrument*> instruments;
    for (int staff = 0; staff < 2; ++staff) {
        CMidiInstrument* instrument = score.midiDoc.list.CreateInstrument();
        instrument->BindToStaff(score.score.Staff(staff), 0);
        instrument->AddUse(true);
        instruments.push_back(instrument);
    }
    EXPECT_TRUE(ports.AutoAssignChannels(score.Root()));
    EXPECT_FALSE(instruments[0]->IsPercussion());
    EXPECT_NE(instruments[0]->GetChannel(), 9);
    // Nothing here called SetPercussion: the assignment itself marks the instrument, going by its
    // staff.
    EXPECT_TRUE(instruments[1]->IsPercussion());
    EXPECT_EQ(instruments[1]->GetChannel(), 9);
}

// The instruments sharing a channel share its settings: one's change reaches the others; an
// instrument not assigned changes nothing.
TEST(MidiChannelAssignment, InstrumentsOnOneChannelTakeItsSettings) {
    CMidiPortManager ports(TMidiDeviceNames{}, "", "");
    qvtest::TFakeDocument doc;
    CMidiInstrument* a = Make(doc, {12, false, 1, 1, true, 0, 4});
    CMidiInstrument* b = Make(doc, {12, false, 1, 1, true, 0, 4});
    // Never acquired, so it occupies no channel even though it is fixed to 0:6.
    CMidiInstrument* alone = Make(doc, {40, false, 1, 1, true, 0, 6});
    TMidiPortSettings settings;
    // A channel has settings to report only while an instrument occupies it.
    EXPECT_FALSE(ports.GetPortSettings(0, 4, settings));
    ASSERT_TRUE(ports.AcquireInstrument(*a));
    ASSERT_TRUE(ports.AcquireInstrument(*b));
    // Volume and pan are set through a, transposition and program through b, so the loop below
    // checks both directions.
    EXPECT_TRUE(ports.SetChannelVolume(70, *a));
    EXPECT_TRUE(ports.SetChannelPan(20, *a));
    EXPECT_TRUE(ports.SetChannelTransposition(-5, *b));
    EXPECT_TRUE(ports.SetChannelProgram(33, *b));
    for (const CMidiInstrument* each : {a, b}) {
        EXPECT_EQ(each->GetVolume(), 70);
        EXPECT_EQ(each->GetPan(), 20);
        EXPECT_EQ(each->GetTransposition(), -5);
        EXPECT_EQ(each->GetCurrentProgram(), 33);
    }
    ASSERT_TRUE(ports.GetPortSettings(0, 4, settings));
    EXPECT_EQ(settings.volume, 70);
    EXPECT_FALSE(ports.SetChannelVolume(10, *alone));
    EXPECT_FALSE(ports.GetPortSettings(0, 6, settings));
    // The refused change left the volume the instrument was created with.
    EXPECT_EQ(alone->GetVolume(), 100);
}

// A MIDI file's channels are its own: choosing channels leaves them where the file has them.
TEST(MidiChannelAssignment, AMidiFilesInstrumentsKeepTheirChannels) {
    // The track length 27 is one event of 3 bytes and six of 4, and must be changed along with the
    // events. The low half of a status byte is the channel counted from 0, so 0xC3 is the channel
    // the comments call 4 and the expectations "0:3".
    const std::vector<uint8_t> file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120,
        'M', 'T', 'r', 'k', 0, 0, 0, 27,
        0, 0xC3, 5,               // program 6 on channel 4
        0, 0x93, 60, 100,         // a note on channel 4
        0, 0x9C, 64, 100,         // and one on channel 13
        120, 0x83, 60, 0,
        0, 0x8C, 64, 0,
        0, 0xB6, 7, 90,           // a controller alone on channel 7
        0, 0xFF, 0x2F, 0,
    };
    qvtest::TFakeDocument doc;
    CMidiFileReader reader(static_cast<int32_t>(file.size()), file.data());
    ASSERT_TRUE(reader.ReadBuffer(doc.root)) << reader.GetError();
    Strings before;
    for (int i = 0; i < doc.list.GetCount(); ++i) {
        // Only instruments with events are compared; a controller counts as one, which is why the
        // channel without notes is listed too.
        if (doc.list.GetAt(i)->GetEventCount() > 0) before.push_back(Output(*doc.list.GetAt(i)));
    }
    // The order is that of each channel's first event in the file, not of the channel numbers.
    EXPECT_EQ(before, (Strings{"0:3", "0:12", "0:6"}));
    CMidiPortManager ports(TMidiDeviceNames{}, "", "");
    EXPECT_TRUE(ports.AutoAssignChannels(doc.root));
    Strings after;
    for (int i = 0; i < doc.list.GetCount(); ++i) {
        if (doc.list.GetAt(i)->GetEventCount() > 0) after.push_back(Output(*doc.list.GetAt(i)));
    }
    EXPECT_EQ(after, before);
}

}  // namespace
