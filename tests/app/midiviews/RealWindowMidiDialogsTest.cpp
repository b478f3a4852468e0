// On a real X server (ctest runs these under Xvfb): with a piano roll open on a MIDI file of
// Debian's planetblupi-music-midi, the event dialog (a double click on a note), System Settings (a
// double click in the ruler), Midi devices and the Virtual Drum Kit Definition each open, show, and close with Cancel (nothing changes) and with
// OK after one change (the model or the stored settings hold it). The dialogs are written to the
// build folder's "rendered" folder (midi-dialogs-*.png).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiDeviceDialog.h"
#include "app/dialogs/MidiEventDialog.h"
#include "app/dialogs/MidiFileDialog.h"
#include "app/dialogs/MidiNewEventDialog.h"
#include "app/dialogs/MidiNewViewDialog.h"
#include "app/dialogs/MidiSystemDialog.h"
#include "app/dialogs/MidiVDrumKitDialog.h"
#include "app/frames/MainFrame.h"
#include "app/midiviews/MidiEventListView.h"
#include "app/midiviews/MidiOverViewWindow.h"
#include "app/midiviews/MidiPianoRollView.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/shell/Quavertine4App.h"
#include "edit/UndoHistory.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/PcMidiKeyboard.h"
#include "midi/views/MidiOverView.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/core/SettingsStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr const char* kDialogsTune = "/usr/share/planetblupi/music/music002.mid";
constexpr int kCmdDevicesDialog = 22433;
constexpr int kCmdDrumKitDialog = 22475;

// The fixture counts dialogs in m_dialogs and drives them from outside their own event loop. A
// test first arms an answer with Answer, then does what opens the dialog (a double click, a button
// or RunFrameCommand), then waits in WaitClosed for the count to grow by one and the dialog to be
// gone. Answering after the trigger would be too late, because the hook must be in place when the
// dialog starts.
class RealWindowMidiDialogs : public qvtest::AppTest {
protected:
    void TearDown() override {
        // The hook captures this fixture, so it is dropped before the base class tears the
        // application down; a dialog opened later would otherwise call into a dead object.
        CDialog::SetModalHook({});
        AppTest::TearDown();
    }
    static std::string Rendered() { return std::string(qvtest::kBinaryDir) + "/rendered"; }
    // Window 0 stands for the whole screen, so the picture holds the dialog together with the
    // windows behind it.
    void Shoot(const std::string& name) {
        std::filesystem::create_directories(Rendered());
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(QString::fromStdString(Rendered() + "/midi-dialogs-" + name + ".png"));
    }
    // The next dialog is changed, shot and closed with a click on the button.
    void Answer(const std::string& name, int button, std::function<void(CDialog&)> change) {
        // Name, button and change are captured by value because Answer returns long before the
        // dialog opens. The hook stays installed until the next Answer replaces it or TearDown
        // clears it, so each expected dialog needs its own call.
        CDialog::SetModalHook([this, name, button, change](CDialog& dialog, int&) {
            // Counted on opening, not on closing; WaitClosed therefore also checks that no modal
            // dialog is running.
            ++m_dialogs;
            // The half second gives the dialog time to appear. The timer then fires while the
            // dialog is still open, which is what keeps the captured reference to it valid.
            QTimer::singleShot(500, [this, &dialog, name, button, change]() {
                change(dialog);
                // Lets the changed controls repaint before the picture is taken.
                qvtest::ProcessFor(150);
                Shoot(name);
                auto* pushed = dynamic_cast<QPushButton*>(dialog.GetDlgItem(button));
                // Without a button nothing is clicked: the dialog stays open and WaitClosed
                // reports the failure by timing out.
                if (pushed == nullptr) return;
                // xdotool moves the X server's own pointer, so the button's centre is needed in
                // screen coordinates. The click then reaches the dialog through the window system,
                // unlike the QTest events used elsewhere in this test. The process is detached so
                // that this callback returns and the dialog's loop is free to handle the click.
                const QPoint at = pushed->mapToGlobal(pushed->rect().center());
                QProcess::startDetached(QStringLiteral("xdotool"),
                                        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
            });
            // False leaves the dialog to open and run as usual, instead of being answered by the
            // hook itself.
            return false;
        });
    }
    // Takes the total count expected, not the number of new dialogs. Having no running modal is
    // not enough, since that also holds before the dialog opens; the exact count rules this out,
    // and it also makes an unexpected second dialog fail the wait after 15 seconds.
    bool WaitClosed(int dialogs) {
        return qvtest::ProcessUntil([&] { return m_dialogs == dialogs && CDialog::GetRunningModal() == nullptr; }, 15000);
    }
    // Runs a main-frame command whose dialog is answered.
    bool RunFrameCommand(int command) {
        const int dialogs = m_dialogs;
        // Posted rather than called, so the command starts from the event processing inside
        // WaitClosed. The count was read beforehand, so exactly one further dialog is awaited.
        QTimer::singleShot(0, [this, command]() { m_app->GetMainFrame()->OnCmdMsg(command, nullptr); });
        return WaitClosed(dialogs + 1);
    }

    int m_dialogs = 0;
};

TEST_F(RealWindowMidiDialogs, EachDialogOpensFromAMidiViewAndKeepsOrDropsItsChange) {
    QV_REQUIRE_X_SERVER();
    if (!std::filesystem::exists(kDialogsTune)) GTEST_SKIP() << "needs Debian's planetblupi-music-midi";
    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    frame.setGeometry(0, 0, 1280, 960);
    frame.show();
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(kDialogsTune));
    ASSERT_NE(document, nullptr);
    auto* overview = dynamic_cast<CMidiOverViewWindow*>(document->GetViews().front());
    ASSERT_NE(overview, nullptr);
    overview->GetParentFrame()->resize(900, 600);
    qvtest::ProcessFor(500);
    const int firstRowTop = overview->GetOverView()->TickToClient(0, 0).y;
    QTest::mouseDClick(overview, Qt::LeftButton, Qt::NoModifier, QPoint(10, firstRowTop + 20));
    QTest::mouseRelease(overview, Qt::LeftButton, Qt::NoModifier, QPoint(10, firstRowTop + 20));
    CMidiPianoRollView* view = nullptr;
    ASSERT_TRUE(qvtest::ProcessUntil([&] {
        // The poll runs repeatedly; once a piano roll is found it is kept and later views are
        // ignored.
        for (CView* each : document->GetViews()) view = view != nullptr ? view : dynamic_cast<CMidiPianoRollView*>(each);
        return view != nullptr;
    }, 3000));
    view->GetParentFrame()->setGeometry(0, 0, 900, 600);
    view->GetParentFrame()->raise();
    qvtest::ProcessFor(500);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    ASSERT_NE(roll, nullptr);

    // A double click on a note's bar: its event dialog.
    const TRect data = roll->GetDataArea();
    CMidiNote* note = nullptr;
    QPoint bar;
    for (const auto& measure : roll->GetRows().at(0)) {
        for (const auto& rect : measure->GetRects()) {
            const TRect r = roll->ModelRectToClient(rect->GetBounds());
            // Accepts the first bar that lies well inside the data area and is at least 8 pixels
            // wide, so that its centre is a sure target. There is no break: once note is set, its
            // test skips the remaining bars. A bar from (100, 200) to (140, 208) gives the click
            // point (120, 204).
            if (note != nullptr || r.left < data.left + 10 || r.right > data.right - 10 || r.top < data.top + 60 ||
                r.bottom > data.bottom || r.Width() < 8)
                continue;
            note = dynamic_cast<CMidiNote*>(rect->GetEvent());
            bar = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
    }
    ASSERT_NE(note, nullptr);
    CUndoHistory& history = document->GetHistory();
    const int32_t steps = history.CountUndoable();
    const int velocity = note->GetOriginalVelocity();
    // The new velocity must differ from the old one, or OK would have nothing to change: 100
    // becomes 90, and 64 becomes 100.
    const int changed = velocity == 100 ? 90 : 100;
    const auto setVelocity = [changed](CDialog& dialog) {
        QWidget* editor = static_cast<CMidiEventDialog&>(dialog).GetParamEditor(5);
        // The editor may be either a line edit or a combo box; in the combo box the index is taken
        // as the velocity itself.
        if (auto* edit = dynamic_cast<QLineEdit*>(editor)) edit->setText(QString::number(changed));
        if (auto* combo = dynamic_cast<QComboBox*>(editor)) combo->setCurrentIndex(changed);
    };
    const struct {
        const char* name;
        int button;
        int velocity;
        int32_t steps;
    } eventCases[] = {{"event-cancel", IDCANCEL, velocity, steps}, {"event-ok", IDOK, changed, steps + 1}};
    for (const auto& c : eventCases) {
        SCOPED_TRACE(c.name);
        const int dialogs = m_dialogs;
        Answer(c.name, c.button, setVelocity);
        QTest::mouseMove(view, bar);
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, bar);
        ASSERT_TRUE(WaitClosed(dialogs + 1));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, bar);
        EXPECT_EQ(note->GetOriginalVelocity(), c.velocity);
        EXPECT_EQ(history.CountUndoable(), c.steps);
    }

    // A double click in the ruler, mid-measure: the column's settings.
    const QPoint ruler((data.left + data.right) / 2 + 7, roll->GetRulerHeight() / 2);
    const int32_t tick = roll->ClientToModel(ruler.x(), ruler.y()).x;
    // The column is looked up from the tick under the click point, so the checks read the same
    // measure column that the double click addresses.
    CMidiSystem* column = roll->GetPart()->FindSystemAt(tick, false);
    ASSERT_NE(column, nullptr);
    CMidi* root = document->GetMidi();
    const auto tempoOf = [&]() {
        // The event is searched for anew on each call, since an edit may replace it, and the
        // search starts one tick past the column's start so that a tempo set at the start itself
        // counts. With no tempo event the result is 0.
        const CMidiTempo* tempo = root->GetTempoEventAt(column->GetStartTick() + 1);
        return tempo != nullptr ? tempo->GetTempo() : 0;
    };
    const int32_t tempo = tempoOf();
    const int32_t systemSteps = history.CountUndoable();
    const struct {
        const char* name;
        int button;
        int32_t tempo;
        int32_t steps;
    } systemCases[] = {{"system-cancel", IDCANCEL, tempo, systemSteps}, {"system-ok", IDOK, 600'000, systemSteps + 1}};
    for (const auto& c : systemCases) {
        SCOPED_TRACE(c.name);
        const int dialogs = m_dialogs;
        Answer(c.name, c.button, [](CDialog& dialog) { dialog.SetDlgItemText(CMidiSystemDialog::kTempo, "100"); });
        QTest::mouseMove(view, ruler);
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, ruler);
        ASSERT_TRUE(WaitClosed(dialogs + 1));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, ruler);
        EXPECT_EQ(tempoOf(), c.tempo);
        EXPECT_EQ(history.CountUndoable(), c.steps);
    }

    // A double click in the overview's corner cell: the file's settings; OK doubles the time base.
    const int32_t division = root->GetTicksPerQuarter();
    const QPoint corner(overview->GetOverView()->GetHeaderWidth() / 2, overview->GetOverView()->GetRulerHeight() / 2);
    const int32_t fileSteps = history.CountUndoable();
    const struct {
        const char* name;
        int button;
        int32_t division;
        int32_t steps;
    } fileCases[] = {{"file-cancel", IDCANCEL, division, fileSteps}, {"file-ok", IDOK, 2 * division, fileSteps + 1}};
    // The piano roll was raised over the overview earlier, so the overview is brought back to the
    // front.
    overview->GetParentFrame()->raise();
    qvtest::ProcessFor(300);
    for (const auto& c : fileCases) {
        SCOPED_TRACE(c.name);
        const int dialogs = m_dialogs;
        Answer(c.name, c.button, [division](CDialog& dialog) {
            // The text is typed into the box, so the doubled value need not be among its listed
            // choices.
            dynamic_cast<QComboBox*>(dialog.GetDlgItem(CMidiFileDialog::kTimeBase))->setEditText(QString::number(2 * division));
        });
        QTest::mouseMove(overview, corner);
        QTest::mouseDClick(overview, Qt::LeftButton, Qt::NoModifier, corner);
        ASSERT_TRUE(WaitClosed(dialogs + 1));
        QTest::mouseRelease(overview, Qt::LeftButton, Qt::NoModifier, corner);
        EXPECT_EQ(root->GetTicksPerQuarter(), c.division);
        EXPECT_EQ(history.CountUndoable(), c.steps);
    }

    // New MIDI View: Cancel opens nothing; OK opens the event list chosen.
    const auto eventLists = [&]() {
        int count = 0;
        for (CView* each : document->GetViews()) count += dynamic_cast<CMidiEventList*>(each) != nullptr ? 1 : 0;
        return count;
    };
    const int lists = eventLists();
    const auto chooseEventList = [](CDialog& dialog) {
        dynamic_cast<QComboBox*>(dialog.GetDlgItem(CMidiNewView::kKind))->setCurrentIndex(CMidiNewView::kEventList);
    };
    Answer("views-cancel", IDCANCEL, chooseEventList);
    ASSERT_TRUE(RunFrameCommand(qvmidiwindow::kCmdNewMidiView));
    EXPECT_EQ(eventLists(), lists);
    Answer("views-ok", IDOK, chooseEventList);
    ASSERT_TRUE(RunFrameCommand(qvmidiwindow::kCmdNewMidiView));
    // The new view may appear only after the dialog has closed, hence the further wait of up to 3
    // seconds.
    EXPECT_TRUE(qvtest::ProcessUntil([&] { return eventLists() == lists + 1; }, 3000));

    // The event list's New: "Create New Event" with a text event (the list shows the file's first
    // track, which takes meta events only); Cancel inserts nothing, OK inserts it as one step.
    CMidiEventList* list = nullptr;
    for (CView* each : document->GetViews()) {
        if (auto* found = dynamic_cast<CMidiEventList*>(each)) list = found;
    }
    ASSERT_NE(list, nullptr);
    list->GetParentFrame()->raise();
    qvtest::ProcessFor(300);
    const auto chooseText = [](CDialog& dialog) {
        auto* type = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CNewEventDialog::kType));
        auto* subtype = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CNewEventDialog::kSubtype));
        // Entries are found by their stored value, not their position: 0xFF is the status byte of
        // MIDI meta events and 1 is the text event among them. The type is set first, and the
        // subtype is then looked up in the list as it stands after that choice.
        type->setCurrentIndex(type->findData(0xFF));
        subtype->setCurrentIndex(subtype->findData(1));
    };
    const int rows = list->GetListBox().GetBox().GetRowCount();
    const int32_t newSteps = history.CountUndoable();
    for (const bool ok : {false, true}) {
        const int dialogs = m_dialogs;
        Answer(ok ? "new-event-ok" : "new-event-cancel", ok ? IDOK : IDCANCEL, chooseText);
        // Posted for the same reason as in RunFrameCommand: the click runs while WaitClosed
        // processes events.
        QTimer::singleShot(0, [list]() { list->GetNewButton()->click(); });
        ASSERT_TRUE(WaitClosed(dialogs + 1));
        // Both passes share one baseline, as Cancel must leave rows and undo steps as they were;
        // only the second pass expects one more of each.
        EXPECT_EQ(list->GetListBox().GetBox().GetRowCount(), rows + (ok ? 1 : 0)) << ok;
        EXPECT_EQ(history.CountUndoable(), newSteps + (ok ? 1 : 0)) << ok;
    }

    // Midi devices: Cancel stores nothing; OK stores the chosen outputs by name.
    CSettingsStore& profile = CSettingsStore::Instance();
    // The default text tells a missing key from a stored empty string, so Cancel is also caught if
    // it creates the key.
    const std::string storedOutputs = profile.GetString(kMidiDevsSection, kOutputNamesKey, "<none>");
    Answer("devices-cancel", IDCANCEL, [](CDialog& dialog) { static_cast<CMidiDeviceDialog&>(dialog).SelectItem(true, 0, true); });
    ASSERT_TRUE(RunFrameCommand(kCmdDevicesDialog));
    EXPECT_EQ(profile.GetString(kMidiDevsSection, kOutputNamesKey, "<none>"), storedOutputs);
    Answer("devices-ok", IDOK, [](CDialog& dialog) { static_cast<CMidiDeviceDialog&>(dialog).SelectItem(true, 0, true); });
    ASSERT_TRUE(RunFrameCommand(kCmdDevicesDialog));
    // Each stored name ends with a newline, so a single chosen output is its name and one line
    // break.
    EXPECT_EQ(profile.GetString(kMidiDevsSection, kOutputNamesKey, "<none>"), "MIDI Mapper\n");

    // The drum kit: F with Shift added as the closed hi-hat; stored by OK only.
    const int32_t hiHat = CPcMidiKeyboard::kFirstKitSetting + 42;
    const uint32_t storedHiHat = g_pApp->GetInternalDword(hiHat);
    const uint16_t shiftF = CPcMidiKeyboard::MakeKeyCode('F', true, false);
    const auto addShiftF = [](CDialog& dialog) {
        auto& kit = static_cast<CMidiVDrumKitDialog&>(dialog);
        for (int i = 0; i < kit.GetList()->count(); ++i) {
            uint16_t key = 0;
            int sound = 0;
            // The closed hi-hat's own entry goes, so that the new one is its only key.
            if (kit.GetList()->GetPair(i, key, sound) && sound == 42) delete kit.GetList()->takeItem(i);
        }
        // Add comes first, then the key, then the sound, which together make one new entry:
        // Shift+F plays 42. The key and its Shift flag must match those given to MakeKeyCode
        // above.
        kit.ClickDlgButton(CMidiVDrumKitDialog::kAdd);
        kit.OnKitKey(true, 'F', true, false, false);
        kit.ChooseSound(42);
    };
    Answer("drum-kit-cancel", IDCANCEL, addShiftF);
    ASSERT_TRUE(RunFrameCommand(kCmdDrumKitDialog));
    EXPECT_EQ(g_pApp->GetInternalDword(hiHat), storedHiHat);
    Answer("drum-kit-ok", IDOK, addShiftF);
    ASSERT_TRUE(RunFrameCommand(kCmdDrumKitDialog));
    // The whole 32-bit setting is compared with a 16-bit key code, so it must hold this one key
    // and nothing in its upper half.
    EXPECT_EQ(g_pApp->GetInternalDword(hiHat), shiftF);
}

}  // namespace
