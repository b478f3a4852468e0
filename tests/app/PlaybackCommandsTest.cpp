#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiDeviceDialog.h"
#include "app/dialogs/MidiPlayRangeDialog.h"
#include "app/playback/MidiConsole.h"
#include "app/frames/MainFrame.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/NativePlaybackSetupDlg.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackSettings.h"
#include "platform/qt/FileDialog.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::AppTest;

// Set Play Range answered as the user would: the two numbers typed (or "|<" and ">|" pressed),
// the loop box, OK. The dialog ends only when it accepts the numbers.
struct TRangeAnswer {
    std::string from, to;
    bool ends = true;
    bool pressEnds = false;
    bool loop = false;
};

// The space bar in the score plays and pauses it, as Playback/Play-Pause does; with Ctrl it does not.
TEST_F(AppTest, TheSpaceBarPlaysAndPausesTheScore) {
    ASSERT_TRUE(Start({Sample("space/Sonatina.enf", "Sonatina.enf")}));
    qvtest::ProcessFor(100);
    CView* view = m_app->GetMainFrame()->GetActiveScoreView();
    ASSERT_NE(view, nullptr);
    auto* document = dynamic_cast<CQuavertine4Doc*>(view->GetDocument());
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);
    const auto press = [view](Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Space, modifiers, " ");
        QCoreApplication::sendEvent(view, &event);
    };
    press(Qt::ControlModifier);
    EXPECT_FALSE(midi->IsPlaying());
    press(Qt::NoModifier);
    EXPECT_TRUE(midi->IsPlaying());
    qvtest::ProcessFor(300);
    press(Qt::NoModifier);
    EXPECT_FALSE(midi->IsPlaying());
    EXPECT_TRUE(midi->IsSessionIdle());
}

TEST_F(AppTest, SetPlayRangeStoresTheMeasuresAndTheLoopOrRefusesAReversedRange) {
    ASSERT_TRUE(Start({Sample("range/Sonatina.enf", "Sonatina.enf")}));
    CQuavertine4Doc* document = nullptr;
    for (CDocument* open : m_app->GetOpenDocuments()) document = document != nullptr ? document : dynamic_cast<CQuavertine4Doc*>(open);
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);
    const int count = midi->GetMeasureCount();
    ASSERT_GT(count, 4);

    struct TCase {
        TRangeAnswer answer;
        // first, last (0-based), whole piece, loop
        int first, last;
        bool whole, loop;
    };
    const TCase cases[] = {
        {{"2", "4", true, false, true}, 1, 3, false, true},
        {{"1", std::to_string(count)}, 0, count - 1, true, false},
        // Refused: "to" before "from", and a measure past the end; the stored range stays.
        {{"4", "2", false}, 0, count - 1, true, false},
        {{"2", std::to_string(count + 1), false}, 0, count - 1, true, false},
        {{"3", "3", true, true}, 0, count - 1, true, false},
    };
    for (const TCase& c : cases) {
        bool ended = false;
        CDialog::SetModalHook([&](CDialog& dialog, int& result) {
            auto* range = dynamic_cast<CMidiPlayRangeDialog*>(&dialog);
            if (range == nullptr || !range->Create(false)) return false;
            range->SetDlgItemText(CMidiPlayRangeDialog::kFrom, c.answer.from);
            range->SetDlgItemText(CMidiPlayRangeDialog::kTo, c.answer.to);
            if (c.answer.pressEnds) {
                range->ClickDlgButton(CMidiPlayRangeDialog::kToLowest);
                range->ClickDlgButton(CMidiPlayRangeDialog::kToHighest);
            }
            range->CheckDlgButton(CMidiPlayRangeDialog::kLoop, c.answer.loop);
            range->ClickDlgButton(IDOK);
            ended = range->WasAccepted();
            result = ended ? IDOK : IDCANCEL;
            return true;
        });
        const size_t messages = CountMessages(CMidiPlayRangeDialog::kIdsIntegerRange);
        document->OnSetPlayRange();
        CDialog::SetModalHook(nullptr);
        const std::string name = c.answer.from + "-" + c.answer.to;
        EXPECT_EQ(ended, c.answer.ends) << name;
        EXPECT_EQ(CountMessages(CMidiPlayRangeDialog::kIdsIntegerRange) - messages, c.answer.ends ? 0u : 1u) << name;
        EXPECT_EQ(midi->GetPlayRangeFirst(), c.first) << name;
        EXPECT_EQ(midi->GetPlayRangeLast(), c.last) << name;
        EXPECT_EQ(midi->IsWholeScore(), c.whole) << name;
        EXPECT_EQ(midi->IsLooping(), c.loop) << name;
    }
}

// The stems of a score, and how many of them send their velocity as the modulation wheel.
std::pair<int, int> CountVelocityAsModulation(const CScore& score) {
    int stems = 0, modulated = 0;
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* columns = score.GetPart(p)->GetSystemManager();
        for (int32_t c = 0; columns != nullptr && c < columns->GetSystemCount(); ++c) {
            const CSystem* column = columns->GetSystem(c);
            for (int32_t m = 0; m < column->GetMeasureCount(); ++m) {
                const CMeasure* measure = column->GetMeasure(m);
                if (measure == nullptr) continue;
                for (const CMeasureChunk* chunk : measure->GetChunks()) {
                    const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                    for (int32_t v = 0; event != nullptr && v < CVerticalEventChunk::kVoices; ++v) {
                        const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(v));
                        if (stem == nullptr) continue;
                        ++stems;
                        if (stem->GetMidiVelocityMod() != nullptr) ++modulated;
                    }
                }
            }
        }
    }
    return {stems, modulated};
}

// Playback > VST Playback Setup opens its dialog over the plug-in list; the mod-wheel box is
// stored however the dialog ends, and every open score plays by it at once. The list is written
// only by OK.
TEST_F(AppTest, VstPlaybackSetupStoresTheModWheelBoxAndEveryScorePlaysByIt) {
    ASSERT_TRUE(Start({Sample("vst/Sonatina.enf", "Sonatina.enf")}));
    CQuavertine4Doc* document = nullptr;
    for (CDocument* open : m_app->GetOpenDocuments()) document = document != nullptr ? document : dynamic_cast<CQuavertine4Doc*>(open);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetScore(), nullptr);
    constexpr int kVstSetup = 22443;
    constexpr int kModWheel = 1825;
    constexpr int kPluginList = 1824;
    constexpr unsigned kIdsNotAvailable = 63562;
    m_app->SetInternalBool(kModWheel, false);
    m_app->SetInternalString(kPluginList, "/vst/Strings.so\n");
    const int stems = CountVelocityAsModulation(*document->GetScore()).first;
    ASSERT_GT(stems, 0);
    EXPECT_EQ(CountVelocityAsModulation(*document->GetScore()).second, 0);

    const struct {
        int button;
        bool box;
        const char* list;
    } cases[] = {{IDCANCEL, true, "/vst/Strings.so\n"}, {IDOK, false, "/vst/Strings.so\n/vst/Brass.so\n"}};
    for (const auto& c : cases) {
        int shown = 0;
        CDialog::SetModalHook([&](CDialog& dialog, int& result) {
            auto* setup = dynamic_cast<CNativePlaybackSetupDialog*>(&dialog);
            if (setup == nullptr || !setup->Create(false)) return false;
            ++shown;
            EXPECT_EQ(setup->IsDlgButtonChecked(CNativePlaybackSetupDialog::kModWheel), !c.box);
            EXPECT_EQ(setup->GetEntries(), std::vector<std::string>{"/vst/Strings.so"});
            setup->ClickDlgButton(CNativePlaybackSetupDialog::kModWheel);
            const TFileDialogHook previous = SetFileDialogHook([](TFileDialogRequest& request) {
                request.chosen = {"/vst/Brass.so"};
                return true;
            });
            setup->ClickDlgButton(CNativePlaybackSetupDialog::kAdd);
            SetFileDialogHook(previous);
            setup->ClickDlgButton(c.button);
            result = c.button;
            return true;
        });
        const size_t notAvailable = CountMessages(kIdsNotAvailable);
        m_app->GetMainFrame()->ExecuteCommand(kVstSetup);
        CDialog::SetModalHook(nullptr);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(CountMessages(kIdsNotAvailable), notAvailable);
        EXPECT_EQ(m_app->GetInternalBool(kModWheel), c.box);
        EXPECT_EQ(m_app->GetInternalString(kPluginList), c.list);
        EXPECT_EQ(CountVelocityAsModulation(*document->GetScore()).second, c.box ? stems : 0) << c.button;
    }
}

// The MIDI inputs chosen in the port manager are the playback object's: recording is offered
// while one is open (this machine has no sequencer, so none is read here).
TEST_F(AppTest, TheChosenMidiInputsAreThePlaybackObjects) {
    ASSERT_TRUE(Start());
    CMidiPortManager* ports = GetMidiPortManager();
    CMidiPlayback* playback = GetMidiPlayback(true);
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(playback, nullptr);
    const std::vector<CMidiInDevice> inputs = {CMidiInDevice(0, "Keyboard:in"), CMidiInDevice(1, "Pads:in")};
    for (const uint32_t mask : {DeviceMaskBit(1), DeviceMaskBit(0) | DeviceMaskBit(1), 0u}) {
        ports->SetDevices(ports->GetOutputDevices(), ports->GetOpenOutputs(), inputs, mask);
        RefreshMidiInputs();
        EXPECT_EQ(playback->GetOpenInputs(), mask);
    }
}

// MIDI Thru echoes the open inputs while it is on; new devices restart it on them, and an open
// playback console opens again with the new outputs in its port list.
TEST_F(AppTest, MidiThruAndNewDevicesReachThePlaybackObjectAndTheConsole) {
    ASSERT_TRUE(Start({Sample("devices/Sonatina.enf", "Sonatina.enf")}));
    CQuavertine4Doc* document = nullptr;
    for (CDocument* open : m_app->GetOpenDocuments()) document = document != nullptr ? document : dynamic_cast<CQuavertine4Doc*>(open);
    ASSERT_NE(document, nullptr);
    constexpr int kThru = 22452;
    constexpr int kDevices = 22433;
    CMainFrame* frame = m_app->GetMainFrame();
    // Thru is on at first; turning it on makes the playback object that echoes.
    for (const bool on : {false, true, false, true}) {
        frame->OnCmdMsg(kThru, nullptr);
        EXPECT_EQ(m_app->GetInternalBool(playback_settings::kEchoOn), on);
        CMidiPlayback* playback = GetMidiPlayback(false);
        if (on) ASSERT_NE(playback, nullptr);
        EXPECT_EQ(playback != nullptr && playback->GetEngine().IsEchoing(), on);
    }

    CMidiConsole::Toggle(*document);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    const auto ports = []() {
        auto* list = dynamic_cast<QComboBox*>(CMidiConsole::Get()->GetDlgItem(CMidiConsole::kPortList));
        std::vector<std::string> texts;
        for (int i = 0; list != nullptr && i < list->count(); ++i) texts.push_back(list->itemText(i).toStdString());
        return texts;
    };
    EXPECT_EQ(ports().size(), 1u);
    // The user opens two synthesizers in place of the one output.
    struct TAnswer {
        int button;
        size_t ports;
    };
    for (const TAnswer answer : {TAnswer{IDCANCEL, 1}, TAnswer{IDOK, 3}}) {
        CDialog::SetModalHook([&](CDialog& dialog, int& result) {
            auto* devices = dynamic_cast<CMidiDeviceDialog*>(&dialog);
            if (devices == nullptr) return false;
            devices->outputs = EnumerateMidiOutDevices(TMidiDeviceNames{{"Synth one", "Synth two"}, {}});
            devices->outputMask = DeviceMaskBit(0) | DeviceMaskBit(1);
            result = answer.button;
            return true;
        });
        frame->OnCmdMsg(kDevices, nullptr);
        CDialog::SetModalHook({});
        ASSERT_NE(CMidiConsole::Get(), nullptr) << answer.button;
        EXPECT_EQ(CMidiConsole::Get()->GetDocument(), document);
        EXPECT_EQ(ports().size(), answer.ports) << answer.button;
        EXPECT_TRUE(GetMidiPlayback(false)->GetEngine().IsEchoing()) << answer.button;
    }
    EXPECT_EQ(GetMidiPortManager()->GetOpenOutputs(), DeviceMaskBit(0) | DeviceMaskBit(1));
    EXPECT_EQ(ports(), (std::vector<std::string>{"All devices", "B", "C"}));
    CMidiConsole::CloseNow();
}

// At the program's start Thru sounds an open MIDI input at once; without an open input, or with
// Thru off, nothing is made before playback is asked for.
TEST_F(AppTest, ThruStartsWithTheProgramOnlyForAnOpenInput) {
    struct TCase {
        const char* name;
        uint32_t inputs;
        bool thru;
        bool echoing;
    };
    const TCase cases[] = {
        {"no input open", 0, true, false},
        {"Thru off", DeviceMaskBit(0), false, false},
        {"an input open", DeviceMaskBit(0), true, true},
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(Start()) << c.name;
        EXPECT_EQ(GetMidiPlayback(false), nullptr) << c.name;
        CMidiPortManager* ports = GetMidiPortManager();
        ports->SetDevices(ports->GetOutputDevices(), ports->GetOpenOutputs(), {CMidiInDevice(0, "Keyboard:in")}, c.inputs);
        m_app->SetInternalBool(playback_settings::kEchoOn, c.thru);
        EXPECT_EQ(StartMidiThruWithInputs(), c.echoing) << c.name;
        EXPECT_EQ(GetMidiPlayback(false) != nullptr && GetMidiPlayback(false)->GetEngine().IsEchoing(), c.echoing) << c.name;
        m_app.reset();
    }
}

// The windows' thread held up for a second and a half while the score plays (a long save, a
// layout): playback takes up where it stopped, with the notes it had still to play, instead of
// jumping on and sounding every note of the wait at once.
TEST_F(AppTest, PlaybackHeldUpByTheWindowsTakesUpWhereItStopped) {
    ASSERT_TRUE(Start({Sample("held/Sonatina.enf", "Sonatina.enf")}));
    CQuavertine4Doc* document = nullptr;
    for (CDocument* open : m_app->GetOpenDocuments()) document = document != nullptr ? document : dynamic_cast<CQuavertine4Doc*>(open);
    ASSERT_NE(document, nullptr);
    CPlaybackEngine& engine = GetMidiPlayback(true)->GetEngine();
    struct TNoteOns final : IEngineOutput {
        void Send(uint32_t message) override { count += (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0; }
        int count = 0;
    } output;
    IEngineOutput* live = engine.GetOutput();
    engine.SetOutput(&output);
    document->OnPlayPause();
    qvtest::ProcessFor(300);
    ASSERT_TRUE(document->GetMidi()->IsPlaying());
    const int32_t before = engine.GetCurrentTime();
    const int notesBefore = output.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    qvtest::ProcessFor(40);
    // A quarter lasts a third of a second or more in this score: the wait was four of them, and
    // less than one has passed since.
    EXPECT_LT(engine.GetCurrentTime() - before, engine.GetTicksPerQuarter());
    EXPECT_LE(output.count - notesBefore, 5);
    // The rest plays on.
    EXPECT_TRUE(qvtest::ProcessUntil([&] { return output.count - notesBefore > 5; }, 15000));
    document->OnPlaybackStop();
    engine.SetOutput(live);
}

}  // namespace
