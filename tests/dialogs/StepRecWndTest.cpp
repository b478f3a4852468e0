// The step-recording keypad: its keys and the commands they send, clicks on the button strip,
// latching, and the window's Close.
#include "dialogs/StepRecWnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include <memory>
#include <string>
#include <vector>

#include "midi/events/MidiNote.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "midi/playback/MidiRecorder.h"
#include "platform/qt/WinApp.h"
#include "tests/midi/playback/PlaybackTestSupport.h"

namespace {

TEST(StepKeys, EachKeySendsItsCommand) {
    const struct {
        int key;
        bool ctrl;
        int command;
    } cases[] = {{vk::kDivide, false, 310},  {vk::kMultiply, false, 311}, {vk::kSubtract, false, 312},
                 {vk::kNumpad0 + 7, false, 313}, {vk::kNumpad0 + 9, false, 315}, {vk::kNine, false, 315},
                 {vk::kNumpad0, false, 316},  {vk::kNumpad0 + 1, false, 317}, {vk::kNumpad0 + 6, false, 322},
                 {vk::kDelete, false, 323},   {vk::kDecimal, false, 323},  {vk::kLeft, false, 324},
                 {vk::kLeft, true, 326},      {vk::kRight, false, 325},    {vk::kRight, true, 327},
                 {vk::kReturn, false, 325},   {vk::kAdd, false, 327},      {0x41, false, 0},
                 {0x2A, false, 0}};
    for (const auto& c : cases) EXPECT_EQ(KeyToStepCommand(c.key, c.ctrl), c.command) << c.key << " " << c.ctrl;
}

class StepRecWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        window = std::make_unique<CStepRecWnd>();
        ASSERT_TRUE(window->IsWindow());
        window->SetCommandSink([this](int command) { sent.push_back(command); });
        strip = window->GetStrip();
        ASSERT_NE(strip, nullptr);
    }
    // The middle of a button.
    void Click(int index, int releaseIndex = -2) {
        const auto& b = strip->GetButtons()[size_t(index)];
        strip->ButtonDown((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        // -1: released outside every button, at the strip's corner.
        int x = 0, y = 0;
        if (releaseIndex != -1) {
            const auto& r = strip->GetButtons()[size_t(releaseIndex == -2 ? index : releaseIndex)];
            x = (r.left + r.right) / 2;
            y = (r.top + r.bottom) / 2;
        }
        strip->MoveTo(x, y, true);
        strip->ButtonUp(x, y);
    }
    std::unique_ptr<CStepRecWnd> window;
    CBtnBmpStatic* strip = nullptr;
    std::vector<int> sent;
};

TEST_F(StepRecWndTest, TheKeypadHasItsButtonsHidden) {
    EXPECT_EQ(strip->GetButtons().size(), 20u);
    EXPECT_EQ(strip->GetLatched(), 10);
    EXPECT_EQ(window->GetWindow()->windowTitle().toStdString(), "Step Time Recording Keyboard");
    EXPECT_FALSE(window->GetWindow()->isVisible());
    EXPECT_EQ(strip->HitTest(0, 0), -1);
    EXPECT_EQ(strip->HitTest(260, 200), 16);
    // The window grows to hold the whole keypad, with Close and the check box below it.
    const QRect close = window->GetDlgItem(IDCANCEL)->geometry();
    EXPECT_GE(close.top(), strip->geometry().bottom());
    EXPECT_LE(close.bottom(), window->GetWindow()->height());
    EXPECT_GE(window->GetWindow()->width(), strip->geometry().right());
}

TEST_F(StepRecWndTest, AClickSendsOnlyWhenReleasedOverItsButton) {
    Click(16);  // the tall Enter button
    Click(4, -1);  // released outside every button
    Click(4, 5);   // released over another button
    EXPECT_EQ(sent, std::vector<int>({325}));
    EXPECT_EQ(strip->GetPressed(), -1);
}

TEST_F(StepRecWndTest, KeysHighlightTheirButtonsAndLatch) {
    const struct {
        CStepRecWnd::EKeyMessage message;
        int key;
        bool ctrl;
        int highlighted, latched, command;  // command 0: none sent
    } cases[] = {{CStepRecWnd::kKeyDown, vk::kReturn, false, 16, 10, 325},
                 {CStepRecWnd::kKeyDown, vk::kLeft, true, 17, 10, 326},
                 {CStepRecWnd::kKeyDown, vk::kLeft, false, 14, 10, 324},
                 {CStepRecWnd::kKeyDown, vk::kNumpad0 + 4, false, 6, 6, 320},
                 {CStepRecWnd::kKeyDown, vk::kNumpad0 + 2, false, 10, 10, 318},
                 {CStepRecWnd::kKeyDown, vk::kDecimal, false, 13, 10, 323},
                 {CStepRecWnd::kKeyUp, vk::kDecimal, false, -1, 10, 0},
                 // A character is looked up as a key: "a" is the code of keypad 1.
                 {CStepRecWnd::kChar, 0x61, false, 9, 9, 317}};
    for (const auto& c : cases) {
        sent.clear();
        EXPECT_TRUE(window->RouteKey(c.message, c.key, c.ctrl)) << c.key;
        EXPECT_EQ(strip->GetKeyHighlighted(), c.highlighted) << c.key;
        EXPECT_EQ(strip->GetLatched(), c.latched) << c.key;
        EXPECT_EQ(sent, c.command == 0 ? std::vector<int>{} : std::vector<int>{c.command}) << c.key;
    }
    // "*" as a character is no step key; neither is a command outside 310 to 327.
    EXPECT_FALSE(window->RouteKey(CStepRecWnd::kChar, 0x2A, false));
    EXPECT_FALSE(window->RouteCommand(309));
    EXPECT_TRUE(window->RouteCommand(327));
}

TEST_F(StepRecWndTest, KeypadKeysPressedOnTheStripSendTheirCommandOnce) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_8, Qt::KeypadModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_8, Qt::KeypadModifier);
    QApplication::sendEvent(strip, &down);
    QApplication::sendEvent(strip, &up);
    EXPECT_EQ(sent, std::vector<int>({314}));
    EXPECT_EQ(strip->GetLatched(), 4);
}

TEST_F(StepRecWndTest, CloseHidesTheWindowAndReadsTheCheckBox) {
    window->ShowWindow(true);
    window->CheckDlgButton(CCheckedWindow::kCheck, true);
    window->ClickDlgButton(IDCANCEL);
    EXPECT_TRUE(window->IsWindow());
    EXPECT_FALSE(window->GetWindow()->isVisible());
    EXPECT_EQ(window->GetCheckState(), 1);
}

// The keypad in a program that step-records: the playback object makes it when step recording
// starts, and its buttons and keys reach the recorder's step entry.
class StepRecordingKeypadTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        doc.playback.SetStepWindowFactory([this] { return std::make_unique<CStepRecWnd>(&doc.playback); });
        doc.playback.SetOpenInputs(0b10);
        doc.playback.GetSession(&doc.root, true, true)->GetRecorder()->SetSingleTarget(track);
        doc.root.StartRecordingWith(2);
        ASSERT_TRUE(doc.playback.IsRecording());
        window = FindStepRecWnd(&doc.playback);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { doc.root.Stop(); }
    void Play(uint32_t on, uint32_t off) {
        doc.playback.GetEngine().ReceiveInput(on, 0);
        doc.playback.GetEngine().ReceiveInput(off, 0);
        doc.playback.Poll();
    }
    // The track's notes as "tick+length".
    std::vector<std::string> Notes() const {
        std::vector<std::string> notes;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            for (int i = 0; i < track->GetMeasure(m)->GetEventCount(); ++i) {
                const auto* note = dynamic_cast<const CMidiNote*>(track->GetMeasure(m)->GetEvent(i));
                if (note != nullptr) notes.push_back(std::to_string(note->GetAbsoluteTime()) + "+" + std::to_string(note->GetDuration()));
            }
        }
        return notes;
    }
    int32_t Position() const { return doc.playback.GetAttachedSession()->GetCurrentTime(); }
    void Click(int command) {
        CBtnBmpStatic* strip = window->GetStrip();
        for (const auto& b : strip->GetButtons()) {
            if (b.command != command) continue;
            strip->ButtonDown((b.left + b.right) / 2, (b.top + b.bottom) / 2);
            strip->ButtonUp((b.left + b.right) / 2, (b.top + b.bottom) / 2);
            return;
        }
        FAIL() << "no button sends " << command;
    }
    qvtest::TPlaybackDocument doc;
    CMidiTrack* track = qvtest::MakePlainPart(doc.root, 1, 4)->GetTrack(1);
    CStepRecWnd* window = nullptr;
};

TEST_F(StepRecordingKeypadTest, AButtonChoosesTheLengthOfTheStepEntered) {
    EXPECT_TRUE(window->GetWindow()->isVisible());
    // Keypad 1 is a half note: the next note takes 240 ticks and the position moves on.
    Click(317);
    Play(0x503C90, 0x003C80);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"0+240"}));
    EXPECT_EQ(Position(), 240);
    // "+" goes to the next measure, "." takes the last step back.
    Click(327);
    EXPECT_EQ(Position(), 480);
    Click(323);
    EXPECT_EQ(Notes(), std::vector<std::string>{});
}

TEST_F(StepRecordingKeypadTest, StepKeysReachTheRecorderOnlyWhileItsWindowIsShown) {
    // Keypad 3 (an eighth) as a key, then the program's command id 327.
    EXPECT_TRUE(RouteStepRecMessage(&doc.playback, CStepRecWnd::kKeyDown, vk::kNumpad0 + 3, false));
    EXPECT_TRUE(RouteStepRecMessage(&doc.playback, CStepRecWnd::kKeyUp, vk::kNumpad0 + 3, false));
    Play(0x503C90, 0x003C80);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"0+60"}));
    EXPECT_TRUE(RouteStepRecCommand(&doc.playback, 327));
    EXPECT_EQ(Position(), 480);
    EXPECT_FALSE(RouteStepRecMessage(&doc.playback, CStepRecWnd::kKeyDown, 0x41, false));
    // Recording stopped: the window is gone and the keys go on to the program.
    doc.root.Stop();
    EXPECT_EQ(FindStepRecWnd(&doc.playback), nullptr);
    EXPECT_FALSE(RouteStepRecMessage(&doc.playback, CStepRecWnd::kKeyDown, vk::kNumpad0 + 3, false));
    EXPECT_FALSE(RouteStepRecCommand(&doc.playback, 327));
}

}  // namespace
