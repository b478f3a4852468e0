#include "midi/playback/PcMidiKeyboard.h"

#include <gtest/gtest.h>

#include <iterator>

#include "midi/playback/MidiPortManager.h"
#include "tests/midi/playback/PlaybackTestSupport.h"

namespace {

constexpr int kVkZ = 'Z';
constexpr int kVkSpace = 0x20;

// A keyboard on a playback object whose output the test reads, with the default kit stored.
struct TKeyboard {
    TKeyboard() {
        doc.playback.GetEngine().SetOutput(&doc.output);
        for (int note = 0; note < 128; ++note) {
            doc.settings.AddDword(CPcMidiKeyboard::kFirstKitSetting + note, true, DefaultKitKey(note));
        }
        keyboard = std::make_unique<CPcMidiKeyboard>(&doc.settings, &doc.playback, &ports);
    }
    std::vector<uint32_t> Sent() const {
        std::vector<uint32_t> sent;
        for (const qvtest::TSentMessage& m : doc.output.sent) sent.push_back(m.message);
        return sent;
    }
    qvtest::TPlaybackDocument doc;
    CMidiPortManager ports{TMidiDeviceNames{}, "", ""};
    std::unique_ptr<CPcMidiKeyboard> keyboard;
};

TEST(PcMidiKeyboard, ZPlaysTheBassDrumOnceWhileHeldAndEndsItOnRelease) {
    TKeyboard k;
    k.keyboard->StartKitPlay(0);
    k.keyboard->KeyDown(kVkZ, 0, false, false);
    // The automatic repeats of a held key play nothing.
    k.keyboard->KeyDown(kVkZ, CPcMidiKeyboard::kRepeatFlag, false, false);
    k.keyboard->KeyUp(kVkZ, false, false);
    // The MIDI Mapper's percussion channel 10, note 35, velocity 85.
    EXPECT_EQ(k.Sent(), (std::vector<uint32_t>{0x552399, 0x552389}));
}

// The default kit: the General MIDI drum of each key, played on the MIDI Mapper's channel 10 at
// velocity 85 and ended on release; no other note has a key.
TEST(PcMidiKeyboard, TheDefaultKitPlaysItsDrumOnEachKey) {
    struct TCase {
        int virtualKey;
        int note;
    };
    static constexpr TCase kKit[] = {
        {'Z', 35}, {'X', 36}, {'C', 38}, {'V', 40}, {'A', 41}, {'N', 42}, {'M', 44}, {'S', 45},
        {0xBC, 46}, {'D', 48}, {'J', 49}, {'H', 51}, {'B', 54}, {'G', 63}, {'F', 64}, {'K', 81},
    };
    TKeyboard k;
    k.keyboard->StartKitPlay(0);
    int keyed = 0;
    for (int note = 0; note < 128; ++note) keyed += DefaultKitKey(note) != 0 ? 1 : 0;
    EXPECT_EQ(keyed, 16);
    for (const TCase& c : kKit) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(DefaultKitKey(c.note), uint32_t(c.virtualKey));
        EXPECT_EQ(k.keyboard->KeyDown(c.virtualKey, 0, false, false), 0x550099u | uint32_t(c.note) << 8);
        EXPECT_EQ(k.keyboard->KeyUp(c.virtualKey, false, false), 0x550089u | uint32_t(c.note) << 8);
    }
    // Keys outside the kit play nothing.
    EXPECT_EQ(k.keyboard->KeyDown('Q', 0, false, false), 0u);
    EXPECT_EQ(k.keyboard->KeyDown('1', 0, false, false), 0u);
    EXPECT_EQ(k.Sent().size(), 2 * std::size(kKit));
}

TEST(PcMidiKeyboard, ShiftAndCtrlMakeOtherKeys) {
    TKeyboard k;
    k.keyboard->StartKitPlay(0);
    EXPECT_EQ(k.keyboard->KeyDown(kVkZ, 0, true, false), 0u);
    EXPECT_EQ(k.keyboard->KeyDown(kVkZ, 0, false, true), 0u);
    // Pressed with Shift, released after letting Shift go: no note-off for the Shift key.
    k.keyboard->SetKit({{CPcMidiKeyboard::MakeKeyCode(kVkZ, true, false), 40}});
    EXPECT_NE(k.keyboard->KeyDown(kVkZ, 0, true, false), 0u);
    EXPECT_EQ(k.keyboard->KeyUp(kVkZ, false, false), 0u);
    // Not started: nothing.
    k.keyboard->Stop();
    EXPECT_EQ(k.keyboard->KeyDown(kVkZ, 0, true, false), 0u);
}

// Drum-kit recording: every key but the space bar is taken; the notes go to the engine as drum-kit
// words on channel 10, sound, and go into the recording's input.
TEST(PcMidiKeyboard, RecordingModeTakesEveryKeyButSpaceAndSendsDrumKitWords) {
    TKeyboard k;
    EXPECT_FALSE(k.keyboard->PreTranslateKey(true, kVkZ, false, false, false));
    k.keyboard->StartKitPlay(1);
    EXPECT_TRUE(k.keyboard->PreTranslateKey(true, kVkZ, false, false, false));
    EXPECT_TRUE(k.keyboard->PreTranslateKey(true, 'Q', false, false, false));
    EXPECT_FALSE(k.keyboard->PreTranslateKey(true, kVkSpace, false, false, false));
    EXPECT_TRUE(k.keyboard->PreTranslateKey(false, kVkZ, false, false, false));
    EXPECT_EQ(k.Sent(), (std::vector<uint32_t>{0x552399, 0x552389}));
    EXPECT_EQ(k.keyboard->KeyDown('N', 0, false, false), 0x9E552A99u);
}

TEST(PcMidiKeyboard, SavingStoresOneKeyPerNote) {
    TKeyboard k;
    k.keyboard->SetKit({{'Q', 38}, {'W', 38}, {'E', 36}});
    k.keyboard->SaveKit();
    EXPECT_EQ(k.doc.settings.GetInternalDword(CPcMidiKeyboard::kFirstKitSetting + 35), 0u);
    EXPECT_EQ(k.doc.settings.GetInternalDword(CPcMidiKeyboard::kFirstKitSetting + 36), uint32_t('E'));
    const uint32_t snare = k.doc.settings.GetInternalDword(CPcMidiKeyboard::kFirstKitSetting + 38);
    EXPECT_TRUE(snare == 'Q' || snare == 'W');
    k.keyboard->LoadKit();
    EXPECT_EQ(k.keyboard->GetKit().size(), 2u);
    k.keyboard->SetDefaultKit();
    EXPECT_EQ(k.keyboard->GetKit().size(), 16u);
    EXPECT_EQ(k.keyboard->FindNote(0xBC), 46);
}

}  // namespace
