/*
 * Exercises the editor of a drum kit played from the computer keyboard, where a pair joins a key
 * code to a percussion note. The kit is read from the settings into the keyboard object and listed
 * by the dialog. An edit reaches the keyboard object at once, so it can be heard, but the settings
 * change with OK, and Cancel brings the stored kit back. The tests therefore look at the list, the
 * keyboard and the settings separately.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/MidiVDrumKitDialog.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PcMidiKeyboard.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "tests/midi/playback/PlaybackTestSupport.h"

namespace {

using TTexts = std::vector<std::string>;
// Windows virtual-key codes: a letter's code is its uppercase ASCII character, and 0x1B is Escape.
constexpr int kVkA = 'A';
constexpr int kVkF = 'F';
constexpr int kVkZ = 'Z';
constexpr int kVkEscape = 0x1B;

// A keyboard whose kit is Z: bass drum 35, C: snare 38, H: ride 51, stored in settings the test
// reads, playing through an output it records.
class MidiVDrumKitDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        // There is one setting per MIDI note and its value is the key that plays the note, with 0
        // for none. The kit has to be in place before the keyboard object is built below.
        for (int note = 0; note < 128; ++note) doc.settings.AddDword(CPcMidiKeyboard::kFirstKitSetting + note, true, 0);
        doc.settings.SetInternalDword(CPcMidiKeyboard::kFirstKitSetting + 35, kVkZ);
        doc.settings.SetInternalDword(CPcMidiKeyboard::kFirstKitSetting + 38, 'C');
        doc.settings.SetInternalDword(CPcMidiKeyboard::kFirstKitSetting + 51, 'H');
        keyboard = std::make_unique<CPcMidiKeyboard>(&doc.settings, &doc.playback, &ports);
        dialog = std::make_unique<CMidiVDrumKitDialog>(*keyboard);
        ASSERT_TRUE(dialog->Create(false));
        previousSink = QvSetMessageBoxSink([this](unsigned id, const std::string& text, unsigned) {
            messages.push_back(id);
            messageTexts.push_back(text);
            return qvmb::kIdOk;
        });
    }
    void TearDown() override {
        // The dialog goes first, while the sink is still there to catch a message. It also works
        // on the keyboard object by reference and so must not outlive it.
        dialog.reset();
        QvSetMessageBoxSink(previousSink);
    }
    // Each row reads as sound name, tab, key name, from top to bottom.
    TTexts Items() const {
        TTexts texts;
        for (int i = 0; i < dialog->GetList()->count(); ++i) texts.push_back(dialog->GetList()->item(i)->text().toStdString());
        return texts;
    }
    // Reads the settings and not the keyboard object, which tells a stored pair from one that
    // merely sounds.
    uint32_t StoredKey(int note) const { return doc.settings.GetInternalDword(CPcMidiKeyboard::kFirstKitSetting + note); }
    // A full press, down and up, handed straight to the dialog. The tests that use QTest::keyClick
    // go through the list widget and its key events instead.
    void Press(int key, bool shift = false, bool ctrl = false) {
        dialog->OnKitKey(true, key, shift, ctrl, false);
        dialog->OnKitKey(false, key, shift, ctrl, false);
    }

    qvtest::TPlaybackDocument doc;
    CMidiPortManager ports{TMidiDeviceNames{}, "", ""};
    std::unique_ptr<CPcMidiKeyboard> keyboard;
    std::unique_ptr<CMidiVDrumKitDialog> dialog;
    QvMessageBoxSink previousSink;
    std::vector<unsigned> messages;
    TTexts messageTexts;
};

// Modifier flags are combined with the key code, and Shift is named before Ctrl. The other codes
// are Windows virtual keys: 0xBC is the comma, 0x71 is F2 and 0x0D is Enter.
TEST(KitKeyName, NamesTheKeyAndItsModifiers) {
    const struct {
        uint16_t code;
        const char* name;
    } cases[] = {
        {'F', "F"},
        {'F' | CPcMidiKeyboard::kShift, "F + Shift"},
        {'7' | CPcMidiKeyboard::kShift | CPcMidiKeyboard::kCtrl, "7 + Shift + Ctrl"},
        {0xBC, ","},
        {0x71 | CPcMidiKeyboard::kCtrl, "F2 + Ctrl"},
        {0x0D, "Enter"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetKitKeyName(c.code), c.name) << c.code;
}

TEST_F(MidiVDrumKitDialogTest, ListsTheKitInDescendingNoteOrder) {
    EXPECT_EQ(Items(), (TTexts{"Ride Cymbal 1\tH", "Acou Snare\tC", "Acou Bass Drum\tZ"}));
    // A second pair of the snare goes after the first.
    EXPECT_EQ(dialog->GetList()->AddPair('X', 38), 2);
    // The key value 0xFFFF keeps the pair's key and changes the note alone. Note 60 is now the
    // highest, so the pair moves from row 2 to row 0, still on X.
    EXPECT_EQ(dialog->GetList()->ChangePair(2, 0xFFFF, 60), 0);
    // The note value 255 keeps the note, so the bass drum changes its key and stays in row 3. Row
    // 9 does not exist and gives -1.
    EXPECT_EQ(dialog->GetList()->ChangePair(3, 'Q', 255), 3);
    EXPECT_EQ(dialog->GetList()->ChangePair(9, 'Q', 255), -1);
    uint16_t key = 0;
    int note = 0;
    ASSERT_TRUE(dialog->GetList()->GetPair(0, key, note));
    EXPECT_EQ(key, 'X');
    EXPECT_EQ(note, 60);
    EXPECT_FALSE(dialog->GetList()->GetPair(4, key, note));
}

// Add asks for the key, then the sound; the new pair sounds at once and is stored by OK.
TEST_F(MidiVDrumKitDialogTest, AddCapturesAKeyThenASound) {
    dialog->ClickDlgButton(CMidiVDrumKitDialog::kAdd);
    EXPECT_EQ(dialog->GetState(), CMidiVDrumKitDialog::EState::CapturingKey);
    EXPECT_FALSE(dialog->IsDlgItemEnabled(IDOK));
    // The new pair starts as note 0 on key A, and as the lowest note it sorts to the end of the
    // list.
    EXPECT_EQ(Items().back(), " - 1 - \tA") << "note 0 has no percussion name";
    // Shift alone (no key of its own) is ignored; Shift+F is taken.
    Press(0, true);
    // Pressing the key moves on to the choice of a sound; its release follows in the same call and
    // must not disturb that state.
    Press(kVkF, true);
    EXPECT_EQ(Items().back(), " - 1 - \tF + Shift");
    EXPECT_EQ(dialog->GetState(), CMidiVDrumKitDialog::EState::ChoosingSound);
    EXPECT_TRUE(dialog->GetDlgItem(CMidiVDrumKitDialog::kInstrument)->isEnabled());
    // Note 42 lies between the ride's 51 and the snare's 38, so the pair moves up to row 1.
    dialog->ChooseSound(42);
    EXPECT_EQ(dialog->GetState(), CMidiVDrumKitDialog::EState::Idle);
    EXPECT_EQ(Items(), (TTexts{"Ride Cymbal 1\tH", "Closed Hi Hat\tF + Shift", "Acou Snare\tC", "Acou Bass Drum\tZ"}));
    EXPECT_EQ(keyboard->FindNote('F' | CPcMidiKeyboard::kShift), 42);
    EXPECT_EQ(StoredKey(42), 0u) << "nothing is stored before OK";
    dialog->ClickDlgButton(IDOK);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(StoredKey(42), uint32_t('F' | CPcMidiKeyboard::kShift));
    EXPECT_EQ(StoredKey(35), uint32_t(kVkZ));
}

TEST_F(MidiVDrumKitDialogTest, KeysPlayTheirSoundsOnTheDrumChannel) {
    QTest::keyClick(dialog->GetList(), Qt::Key_Z);
    // The MIDI Mapper's percussion channel 10: the bass drum on and off, velocity 85.
    std::vector<uint32_t> sent;
    // A short message is packed from the low byte up: 0x99 is note on for channel 10, 0x23 is note
    // 35 and 0x55 is velocity 85. The second message differs in its status byte 0x89, note off.
    for (const qvtest::TSentMessage& m : doc.output.sent) sent.push_back(m.message);
    EXPECT_EQ(sent, (std::vector<uint32_t>{0x552399, 0x552389}));
}

TEST_F(MidiVDrumKitDialogTest, EscapeWhileCapturingKeepsTheKeyAndTheDialog) {
    dialog->SelectItem(1);
    dialog->ClickDlgButton(CMidiVDrumKitDialog::kChangeKey);
    // While a key is being captured, Escape ends the capture and must not reach the dialog as a
    // cancel. The snare keeps its C and the window stays.
    QTest::keyClick(dialog->GetList(), Qt::Key_Escape);
    EXPECT_EQ(dialog->GetState(), CMidiVDrumKitDialog::EState::Idle);
    EXPECT_TRUE(dialog->GetWindow() != nullptr && !messages.size());
    EXPECT_EQ(Items()[1], "Acou Snare\tC");
    dialog->ClickDlgButton(CMidiVDrumKitDialog::kChangeKey);
    QTest::keyClick(dialog->GetList(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Items()[1], "Acou Snare\tV + Ctrl");
}

// The first pair clashes twice, with the snare's key C and the ride's note 51, yet one message is
// expected: keys are checked before sounds. The second has a free key and clashes through note 35
// alone. The message text names the offender on a line of its own.
TEST_F(MidiVDrumKitDialogTest, OkRefusesAKeyOrASoundUsedTwice) {
    const struct {
        const char* name;
        uint16_t key;
        int note;
        unsigned message;
        const char* listed;
    } cases[] = {
        {"keys and sounds twice: keys first", 'C', 51, CMidiVDrumKitDialog::kIdsDuplicatedKeys, "\n   C\n"},
        {"a sound twice", 'Q', 35, CMidiVDrumKitDialog::kIdsDuplicatedSounds, "\n   Acou Bass Drum\n"},
    };
    for (const auto& c : cases) {
        messages.clear();
        messageTexts.clear();
        const int row = dialog->GetList()->AddPair(c.key, c.note);
        dialog->ClickDlgButton(IDOK);
        ASSERT_EQ(messages, std::vector<unsigned>{c.message}) << c.name;
        EXPECT_NE(messageTexts[0].find(c.listed), std::string::npos) << messageTexts[0];
        EXPECT_EQ(StoredKey(38), uint32_t('C')) << c.name;
        EXPECT_TRUE(dialog->GetWindow() != nullptr) << "the dialog stays open";
        // takeItem gives the item to the caller, who has to delete it. Removing the row also
        // returns the list to the original kit for the next case.
        delete dialog->GetList()->takeItem(row);
    }
}

TEST_F(MidiVDrumKitDialogTest, DefaultThenCancelLeavesTheStoredKit) {
    dialog->ClickDlgButton(CMidiVDrumKitDialog::kDefault);
    EXPECT_EQ(dialog->GetList()->count(), 16);
    dialog->SelectItem(0);
    dialog->ClickDlgButton(CMidiVDrumKitDialog::kDelete);
    EXPECT_EQ(dialog->GetList()->count(), 15);
    dialog->ClickDlgButton(IDCANCEL);
    EXPECT_EQ(StoredKey(35), uint32_t(kVkZ));
    EXPECT_EQ(StoredKey(36), 0u);
    // X has no note in the stored kit, so -1 shows that Cancel also reset the keyboard object and
    // not just the list.
    EXPECT_EQ(keyboard->FindNote('X'), -1) << "the keys play the stored kit again";
}

}  // namespace
