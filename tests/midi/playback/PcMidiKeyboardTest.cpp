#include "midi/playback/PcMidiKeyboard.h"

#include <gtest/gtest.h>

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
