// The playback console, the jukebox windows and the metronome settings on the program, offscreen.
//
// The document's header comes before Qt's, whose "slots" keyword the score uses as a name.
#include "app/Quavertine4Doc.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QAbstractItemView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/MidiMetronomeDialog.h"
#include "app/playback/JukeboxWindows.h"
#include "app/playback/MidiConsole.h"
#include "app/playback/PcKeyboardHook.h"
#include "app/playback/PopUpCombo.h"
#include "app/playback/RepeatSlider.h"
#include "app/playback/TransportButton.h"
#include "app/view/ScoreView.h"
#include "dialogs/Midi2ScoreDialog.h"
#include "app/shell/MidiSingletons.h"
#include "dialogs/InstrumentSettingsDlg.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/PcMidiKeyboard.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackSettings.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/Files.h"
#include "platform/core/SettingsStore.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "platform/gdi/GdiTypes.h"
#include "score/settings/PreferenceIds.h"
#include "score/ops/StepNames.h"
#include "edit/UndoHistory.h"
#include "edit/Operation.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

namespace ps = playback_settings;

class PlaybackWindowsTest : public qvtest::AppTest {
protected:
    void TearDown() override {
        CMidiConsole::CloseNow();
        AppTest::TearDown();
    }
    CQuavertine4Doc* OpenSample(const std::string& name, const std::string& sample) {
        return dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample(name, sample)));
    }
    // Writes a MIDI file of these bytes into the test's folder and opens it.
    CQuavertine4Doc* OpenMidi(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (m_dir / name).string();
        if (!qv::WriteFileAtomically(path, bytes.data(), bytes.size())) return nullptr;
        return dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(path));
    }
    // One track, one middle C.
    static const std::vector<uint8_t>& Tune() {
        static const std::vector<uint8_t> kTune = {
            'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
            0x00, 0x90, 60, 80, 0x78, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00,
        };
        return kTune;
    }
    // Starts the program and opens the Sonatina with the console: the document, its score view and
    // the console's first strip.
    void OpenSonatinaConsole(CQuavertine4Doc*& sonatina, CQuavertine4View*& view, const CTrPlDlg::TRow*& row) {
        ASSERT_TRUE(Start());
        sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
        ASSERT_NE(sonatina, nullptr);
        view = nullptr;
        for (CView* each : sonatina->GetViews()) {
            if (view == nullptr) view = dynamic_cast<CQuavertine4View*>(each);
        }
        ASSERT_NE(view, nullptr);
        CMidiConsole::Toggle(*sonatina);
        ASSERT_NE(CMidiConsole::Get(), nullptr);
        row = &CMidiConsole::Get()->GetStrips()->GetRows().front();
    }
    static ::testing::AssertionResult LooksLike(const CDialog& dialog, const std::string& reference) {
        qvtest::ProcessFor(50);
        return qvtest::MatchesReference(dialog.GetWindow()->grab().toImage(),
                                        std::string(qvtest::kSourceDir) + "/tests/app/references/" + reference,
                                        std::string(qvtest::kBinaryDir) + "/rendered");
    }
};

TEST_F(PlaybackWindowsTest, TheConsoleCommandOpensRebindsAndClosesTheConsole) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
    CQuavertine4Doc* solo = OpenSample("Solo.enf", "Solo.enf");
    ASSERT_NE(sonatina, nullptr);
    ASSERT_NE(solo, nullptr);
    CMidiConsole::Toggle(*sonatina);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    EXPECT_TRUE(CMidiConsole::IsShowing(*sonatina));
    CTrPlDlg* strips = CMidiConsole::Get()->GetStrips();
    ASSERT_NE(strips, nullptr);
    EXPECT_EQ(strips->GetRows().size(), playback_console::BuildStrips(*sonatina->GetMidi()).size());
    EXPECT_GE(strips->GetRows().size(), 2u);
    // Another document's command re-binds the same console.
    CMidiConsole* console = CMidiConsole::Get();
    CMidiConsole::Toggle(*solo);
    EXPECT_EQ(CMidiConsole::Get(), console);
    EXPECT_TRUE(CMidiConsole::IsShowing(*solo));
    // Its own document's command closes it.
    CMidiConsole::Toggle(*solo);
    EXPECT_EQ(CMidiConsole::Get(), nullptr);
    qvtest::ProcessFor(50);
    // A document that closes takes the console showing it along.
    CMidiConsole::Toggle(*sonatina);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    sonatina->OnCloseDocument();
    EXPECT_EQ(CMidiConsole::Get(), nullptr);
}

// A strip's Mute box mutes its instrument; its volume slider, moved while stopped, is one undo
// step that undo takes back.
TEST_F(PlaybackWindowsTest, StripControlsChangeTheInstrumentAndVolumeIsUndoable) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
    ASSERT_NE(sonatina, nullptr);
    CMidiConsole::Toggle(*sonatina);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    const CTrPlDlg::TRow& row = CMidiConsole::Get()->GetStrips()->GetRows().front();
    row.mute->click();
    EXPECT_TRUE(row.strip.instrument->IsMuted());
    row.mute->click();
    EXPECT_FALSE(row.strip.instrument->IsMuted());
    const int before = row.strip.instrument->GetVolume();
    row.volume->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(row.strip.instrument->GetVolume(), before - 1);
    EXPECT_EQ(row.volumeText->text().toStdString(), std::to_string(before - 1));
    ASSERT_TRUE(sonatina->GetHistory().CanUndo());
    ASSERT_TRUE(sonatina->GetHistory().Undo());
    EXPECT_EQ(row.strip.instrument->GetVolume(), before);
}

// A click beside the position slider's thumb or its keys move the play position by a quarter
// (line) or eight quarters (page) at once, as a drag let go does; the periodic refresh keeps it.
TEST_F(PlaybackWindowsTest, ThePositionSliderMovesThePlayPositionOnEveryStep) {
    CQuavertine4Doc* sonatina = nullptr;
    CQuavertine4View* view = nullptr;
    const CTrPlDlg::TRow* row = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSonatinaConsole(sonatina, view, row));
    CMidi& midi = *sonatina->GetMidi();
    const int quarter = midi.GetTicksPerQuarter();
    auto* slider = dynamic_cast<QSlider*>(CMidiConsole::Get()->GetDlgItem(CMidiConsole::kPosition));
    ASSERT_NE(slider, nullptr);
    struct TCase {
        QAbstractSlider::SliderAction action;
        int tick;
        const char* shown;
    };
    // The sample is in 4/4: eight quarters on is the third measure's first beat.
    for (const TCase& c : {TCase{QAbstractSlider::SliderPageStepAdd, 8, "3:1"},
                           TCase{QAbstractSlider::SliderSingleStepAdd, 9, "3:2"},
                           TCase{QAbstractSlider::SliderSingleStepSub, 8, "3:1"},
                           TCase{QAbstractSlider::SliderToMinimum, 0, "1:1"}}) {
        SCOPED_TRACE(c.shown);
        slider->triggerAction(c.action);
        qvtest::ProcessFor(300);
        EXPECT_EQ(playback_console::GetPosition(midi), c.tick * quarter);
        EXPECT_EQ(slider->value(), c.tick * quarter);
        EXPECT_EQ(CMidiConsole::Get()->GetDlgItemText(CMidiConsole::kPositionText), c.shown);
    }
    // Play starts where the slider was put.
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    sonatina->OnPlayPause();
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return midi.IsPlaying(); }, 3000));
    EXPECT_GE(playback_console::GetPosition(midi), 8 * quarter);
    EXPECT_LT(playback_console::GetPosition(midi), 12 * quarter);
    sonatina->OnPlaybackStop();
}

// Edit/Undo of a volume or pan moved while stopped gives the old value back to the instrument, its
// slider and its figure; Redo brings the new one again.
TEST_F(PlaybackWindowsTest, UndoOfAStoppedVolumeOrPanShowsTheOldValue) {
    CQuavertine4Doc* sonatina = nullptr;
    CQuavertine4View* view = nullptr;
    const CTrPlDlg::TRow* first = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSonatinaConsole(sonatina, view, first));
    const CTrPlDlg::TRow& row = *first;
    CMidiInstrument& instrument = *row.strip.instrument;
    struct TCase {
        bool volume;
        QAbstractSlider::SliderAction action;
        int change;
    };
    for (const TCase& c : {TCase{true, QAbstractSlider::SliderSingleStepSub, -1},
                           TCase{false, QAbstractSlider::SliderSingleStepAdd, +1}}) {
        SCOPED_TRACE(c.volume ? "volume" : "pan");
        QSlider* slider = c.volume ? row.volume : row.pan;
        QLabel* figure = c.volume ? row.volumeText : row.panText;
        const auto value = [&]() { return c.volume ? instrument.GetVolume() : instrument.GetPan(); };
        const auto shown = [&](int level) { return std::to_string(c.volume ? level : level - 64); };
        const int before = value();
        ASSERT_EQ(slider->value(), before);
        slider->triggerAction(c.action);
        ASSERT_EQ(value(), before + c.change);
        ASSERT_EQ(slider->value(), before + c.change);

        view->OnCmdMsg(CQuavertine4View::kCmdUndo, nullptr);
        EXPECT_EQ(value(), before);
        EXPECT_EQ(slider->value(), before);
        EXPECT_EQ(figure->text().toStdString(), shown(before));
        view->OnCmdMsg(CQuavertine4View::kCmdRedo, nullptr);
        EXPECT_EQ(value(), before + c.change);
        EXPECT_EQ(slider->value(), before + c.change);
        EXPECT_EQ(figure->text().toStdString(), shown(before + c.change));
    }
}

// A staff voice's program chosen on its strip is one undo step of the score: the staff keeps it
// in the saved score, and Edit/Undo takes the score back to its bytes and the strip to the program
// before; Redo brings the new one again.
TEST_F(PlaybackWindowsTest, AStripsProgramIsAStepOfTheScoreThatUndoTakesBack) {
    CQuavertine4Doc* sonatina = nullptr;
    CQuavertine4View* view = nullptr;
    const CTrPlDlg::TRow* first = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSonatinaConsole(sonatina, view, first));
    const CTrPlDlg::TRow& row = *first;
    CMidiInstrument& instrument = *row.strip.instrument;
    int32_t slot = -1;
    const CStaff* staff = instrument.GetStaffBinding(&slot);
    ASSERT_NE(staff, nullptr);
    const auto saved = [sonatina]() {
        CEnfWriter writer;
        sonatina->GetScore()->Save(writer, false);
        return writer.GetBuffer();
    };
    const std::vector<uint8_t> before = saved();
    const int previous = instrument.GetProgram();
    const int program = previous == 40 ? 41 : 40;
    const int steps = sonatina->GetHistory().CountUndoable();

    const int index = row.program->findData(program);
    ASSERT_GE(index, 0);
    row.program->setCurrentIndex(index);
    Q_EMIT row.program->activated(index);
    EXPECT_EQ(instrument.GetProgram(), program);
    EXPECT_EQ(staff->GetVoiceProgram(slot), program);
    ASSERT_EQ(sonatina->GetHistory().CountUndoable(), steps + 1);
    EXPECT_EQ(sonatina->GetHistory().GetCurrent()->GetNameStringId(), kStepChangeInstrument);
    const std::vector<uint8_t> changed = saved();
    EXPECT_NE(changed, before);

    view->OnCmdMsg(CQuavertine4View::kCmdUndo, nullptr);
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(instrument.GetProgram(), previous);
    EXPECT_EQ(row.program->currentData().toInt(), previous);
    view->OnCmdMsg(CQuavertine4View::kCmdRedo, nullptr);
    EXPECT_EQ(saved(), changed);
    EXPECT_EQ(instrument.GetProgram(), program);
    EXPECT_EQ(row.program->currentData().toInt(), program);
}

// A strip's channel list moves its instrument; the Lock locks every strip and a strip's lock
// switched off ends it; a part name chosen from the list renames the staff's track in one step.
TEST_F(PlaybackWindowsTest, StripsMoveChannelsLockAndTakeAPartName) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
    ASSERT_NE(sonatina, nullptr);
    CMidiConsole::Toggle(*sonatina);
    CMidiConsole* console = CMidiConsole::Get();
    ASSERT_NE(console, nullptr);
    CTrPlDlg* strips = console->GetStrips();
    const CTrPlDlg::TRow& row = strips->GetRows().front();
    ASSERT_NE(row.partName, nullptr);
    EXPECT_EQ(row.nameEdit, nullptr);
    EXPECT_EQ(row.channel->count(), 16);

    // The space bar over a strip's box plays; in the part name it is typed.
    int played = 0;
    strips->SetPlayPause([&played]() { ++played; });
    const bool muted = row.mute->isChecked();
    QTest::keyClick(row.mute, Qt::Key_Space);
    EXPECT_EQ(played, 1);
    EXPECT_EQ(row.mute->isChecked(), muted);

    const int channel = row.strip.instrument->GetChannel() == 5 ? 6 : 5;
    row.channel->setCurrentIndex(channel);
    Q_EMIT row.channel->activated(channel);
    EXPECT_EQ(row.strip.instrument->GetChannel(), channel);
    EXPECT_EQ(row.channel->currentData().toInt(), channel);

    QAbstractButton* lock = console->GetLockButton();
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->isVisible());
    lock->click();
    EXPECT_TRUE(sonatina->GetMidi()->GetAssignmentLock());
    for (const CTrPlDlg::TRow& each : strips->GetRows()) EXPECT_TRUE(each.lock->isChecked());
    row.lock->click();
    EXPECT_FALSE(sonatina->GetMidi()->GetAssignmentLock());
    EXPECT_FALSE(lock->isChecked());
    for (const CTrPlDlg::TRow& each : strips->GetRows()) EXPECT_FALSE(each.lock->isChecked());

    // The list holds the staves' own names, then the templates'.
    const std::vector<std::string> names = playback_console::PartNames(*sonatina->GetMidi());
    ASSERT_EQ(row.partName->count(), static_cast<int>(names.size()));
    const int flute = row.partName->findText(QStringLiteral("Flute"));
    ASSERT_GE(flute, 0);
    const int steps = sonatina->GetHistory().CountUndoable();
    row.partName->setCurrentIndex(flute);
    Q_EMIT row.partName->activated(flute);
    EXPECT_EQ(row.strip.track->GetName(), "Flute");
    EXPECT_EQ(row.strip.track->GetStaff()->GetName(), "Flute");
    ASSERT_EQ(sonatina->GetHistory().CountUndoable(), steps + 1);
    ASSERT_TRUE(sonatina->GetHistory().Undo());
    EXPECT_NE(row.strip.track->GetStaff()->GetName(), "Flute");
    QTest::keyClick(row.partName->lineEdit(), Qt::Key_Space);
    EXPECT_EQ(played, 1);
    EXPECT_TRUE(row.partName->currentText().endsWith(QStringLiteral(" ")));
}

// Opened, the strips show a channel of its own for each instrument. Default gives the unlocked
// ones channels again while a locked one keeps its own; under the console's Lock nothing moves.
TEST_F(PlaybackWindowsTest, DefaultReassignsTheChannelsOfTheUnlockedStrips) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
    ASSERT_NE(sonatina, nullptr);
    CMidiConsole::Toggle(*sonatina);
    CMidiConsole* console = CMidiConsole::Get();
    ASSERT_NE(console, nullptr);
    const std::vector<CTrPlDlg::TRow>& rows = console->GetStrips()->GetRows();
    ASSERT_GE(rows.size(), 2u);
    std::vector<int> channels;
    for (const CTrPlDlg::TRow& row : rows) {
        channels.push_back(row.strip.instrument->GetChannel());
        EXPECT_EQ(row.channel->currentData().toInt(), channels.back());
    }
    std::vector<int> expected;
    for (int c = 0; c < static_cast<int>(rows.size()); ++c) expected.push_back(c);
    EXPECT_EQ(channels, expected);

    const auto choose = [](const CTrPlDlg::TRow& row, int channel) {
        row.channel->setCurrentIndex(channel);
        Q_EMIT row.channel->activated(channel);
    };
    choose(rows[0], 5);
    rows[0].lock->click();
    ASSERT_TRUE(rows[0].strip.instrument->IsFixedAssignment());
    choose(rows[1], 7);
    auto* defaults = qobject_cast<QAbstractButton*>(console->GetDlgItem(CMidiConsole::kDefault));
    ASSERT_NE(defaults, nullptr);
    defaults->click();
    EXPECT_EQ(rows[0].strip.instrument->GetChannel(), 5);
    EXPECT_EQ(rows[1].strip.instrument->GetChannel(), 0);
    EXPECT_EQ(rows[1].channel->currentData().toInt(), 0);
    EXPECT_TRUE(rows[0].lock->isChecked());

    console->GetLockButton()->click();
    ASSERT_TRUE(sonatina->GetMidi()->GetAssignmentLock());
    choose(rows[1], 7);
    defaults->click();
    EXPECT_EQ(rows[0].strip.instrument->GetChannel(), 5);
    EXPECT_EQ(rows[1].strip.instrument->GetChannel(), 7);
    EXPECT_TRUE(console->GetLockButton()->isChecked());
}

// A plain MIDI file's strips rename their track in one undo step and show no lock.
TEST_F(PlaybackWindowsTest, APlainFilesStripRenamesItsTrack) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* tune = OpenMidi("Tune.mid", Tune());
    ASSERT_NE(tune, nullptr);
    CMidiConsole::Toggle(*tune);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    EXPECT_FALSE(CMidiConsole::Get()->GetLockButton()->isVisible());
    const CTrPlDlg::TRow& row = CMidiConsole::Get()->GetStrips()->GetRows().front();
    ASSERT_NE(row.nameEdit, nullptr);
    EXPECT_FALSE(row.lock->isVisible());
    ASSERT_TRUE(CMidiConsole::Get()->GetStrips()->RenameStrip(0, "Melody"));
    EXPECT_EQ(row.strip.track->GetName(), "Melody");
    EXPECT_EQ(row.nameEdit->text(), QStringLiteral("Melody"));
    ASSERT_TRUE(tune->GetHistory().Undo());
    EXPECT_NE(row.strip.track->GetName(), "Melody");
}

// The strips of one track share a band: a track playing on two channels gives two strips in one
// band, the next track the next band.
TEST_F(PlaybackWindowsTest, TheStripsOfATrackShareABand) {
    ASSERT_TRUE(Start());
    static const std::vector<uint8_t> kTwoTracks = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 120,
        // Middle C on channel 1 and the E above on channel 2.
        'M', 'T', 'r', 'k', 0, 0, 0, 20,
        0x00, 0x90, 60, 80, 0x00, 0x91, 64, 80, 0x78, 0x80, 60, 0, 0x00, 0x81, 64, 0, 0x00, 0xFF, 0x2F, 0x00,
        // The G on channel 3.
        'M', 'T', 'r', 'k', 0, 0, 0, 12,
        0x00, 0x92, 67, 80, 0x78, 0x82, 67, 0, 0x00, 0xFF, 0x2F, 0x00,
    };
    CQuavertine4Doc* two = OpenMidi("Two.mid", kTwoTracks);
    ASSERT_NE(two, nullptr);
    CMidiConsole::Toggle(*two);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    const CTrPlDlg& strips = *CMidiConsole::Get()->GetStrips();
    ASSERT_EQ(strips.GetRows().size(), 3u);
    std::vector<int> bands;
    std::vector<int> channels;
    for (size_t i = 0; i < strips.GetRows().size(); ++i) {
        bands.push_back(strips.BandOf(i));
        channels.push_back(strips.GetRows()[i].strip.instrument->GetChannel());
    }
    EXPECT_EQ(bands, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(channels, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(LooksLike(*CMidiConsole::Get(), "playback-console-bands.png"));
    CMidiConsole::CloseNow();
}

// Closing the console of a plain MIDI file by its Close button, Escape or the command offers the
// file's conversion into a score; a score's console, and a console that goes with the program,
// offer nothing.
TEST_F(PlaybackWindowsTest, ClosingAPlainFilesConsoleOffersItsConversion) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* tune = OpenMidi("Tune.mid", Tune());
    CQuavertine4Doc* sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
    ASSERT_NE(tune, nullptr);
    ASSERT_NE(sonatina, nullptr);
    int offered = 0;
    CDialog::SetModalHook([&offered](CDialog& dialog, int& result) {
        if (dynamic_cast<CMidi2ScoreDialog*>(&dialog) != nullptr) ++offered;
        result = IDCANCEL;
        return true;
    });
    const auto byButton = [] { CMidiConsole::Get()->ClickDlgButton(CMidiConsole::kClose); };
    const auto byEscape = [] {
        QTest::keyClick(CMidiConsole::Get()->GetWindow(), Qt::Key_Escape);
    };
    const auto byCommand = [] { CMidiConsole::Toggle(*CMidiConsole::Get()->GetDocument()); };
    const auto byExit = [] { CMidiConsole::CloseNow(); };
    struct TCase {
        const char* name;
        CQuavertine4Doc* document;
        std::function<void()> close;
        int offered;
    };
    const TCase cases[] = {{"button", tune, byButton, 1},   {"escape", tune, byEscape, 1},
                           {"command", tune, byCommand, 1}, {"exit", tune, byExit, 0},
                           {"score", sonatina, byButton, 0}};
    for (const TCase& c : cases) {
        offered = 0;
        CMidiConsole::Toggle(*c.document);
        ASSERT_NE(CMidiConsole::Get(), nullptr) << c.name;
        c.close();
        qvtest::ProcessFor(100);
        EXPECT_EQ(CMidiConsole::Get(), nullptr) << c.name;
        EXPECT_EQ(offered, c.offered) << c.name;
    }
    CDialog::SetModalHook({});
}

TEST_F(PlaybackWindowsTest, JukeboxDialogEditsThePlaylistAndOnlyPlayStoresThePause) {
    ASSERT_TRUE(Start());
    CJukebox* jukebox = GetJukebox(true);
    ASSERT_NE(jukebox, nullptr);
    jukebox->Playlist() = {"/m/a.enf", "/m/b.mid", "/m/a.enf"};
    {
        CJukeboxDialog dialog;
        ASSERT_TRUE(dialog.Create(false));
        ASSERT_EQ(dialog.GetList()->count(), 3);
        EXPECT_EQ(dialog.GetList()->item(1)->text().toStdString(), "b.mid");
        // Removing the second "a.enf" removes the first entry of that path.
        dialog.FillList(2);
        dialog.ClickDlgButton(CJukeboxDialog::kRemove);
        EXPECT_EQ(jukebox->Playlist(), (std::vector<std::string>{"/m/b.mid", "/m/a.enf"}));
        dialog.FillList(0);
        dialog.ClickDlgButton(CJukeboxDialog::kMoveUp);
        EXPECT_EQ(jukebox->Playlist().front(), "/m/b.mid");
        dialog.FillList(1);
        dialog.ClickDlgButton(CJukeboxDialog::kMoveDown);
        EXPECT_EQ(jukebox->Playlist().front(), "/m/b.mid");
        dialog.ClickDlgButton(CJukeboxDialog::kMoveUp);
        EXPECT_EQ(jukebox->Playlist().front(), "/m/a.enf");
        m_fileAnswers.push_back({"/m/c.nif", 1});
        dialog.ClickDlgButton(CJukeboxDialog::kAddFile);
        EXPECT_EQ(jukebox->Playlist().back(), "/m/c.nif");
        static_cast<QSlider*>(dialog.GetDlgItem(CJukeboxDialog::kPause))->setValue(4);
        dialog.ClickDlgButton(CJukeboxDialog::kCloseJukebox);
    }
    EXPECT_EQ(jukebox->Playlist().size(), 3u);
    EXPECT_EQ(jukebox->GetPause(), CJukebox::kDefaultPause);
    CJukeboxDialog dialog;
    ASSERT_TRUE(dialog.Create(false));
    static_cast<QSlider*>(dialog.GetDlgItem(CJukeboxDialog::kPause))->setValue(0);
    dialog.ClickDlgButton(CJukeboxDialog::kPlayList);
    EXPECT_EQ(jukebox->GetPause(), 0);
}

// The floating window starts the list: the first file plays, the next entry shows, a file that
// cannot be opened is skipped with a note in the window; Stop Playing stops the playback and
// opens the Jukebox dialog again.
TEST_F(PlaybackWindowsTest, TheFloatingWindowPlaysTheListAndStopsIt) {
    ASSERT_TRUE(Start());
    CJukebox* jukebox = GetJukebox(true);
    jukebox->Playlist() = {Sample("Sonatina.enf", "Sonatina.enf"), (m_dir / "gone.enf").string(),
                           Sample("Solo.enf", "Solo.enf")};
    jukebox->SetPause(0);
    std::vector<std::string> dialogs;
    CDialog::SetModalHook([&](CDialog& dialog, int& result) {
        if (dynamic_cast<CJukeboxDialog*>(&dialog) != nullptr) dialogs.push_back("Jukebox");
        result = IDCANCEL;
        return true;
    });
    CJukeboxFloating* floating = CJukeboxFloating::Get(true);
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return IsJukeboxRunning(); }, 5000));
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return jukebox->HasNext(); }, 5000));
    qvtest::ProcessFor(50);
    EXPECT_EQ(floating->GetNowPlayingText(), "Sonatina.enf");
    // Next is the file loaded in advance, past the one that could not be opened.
    EXPECT_EQ(floating->GetNextText(), "Solo.enf");
    EXPECT_EQ(floating->GetDlgItemText(CJukeboxFloating::kLoading), "Cannot open gone.enf: skipped.");
    // No message box held the list up.
    EXPECT_TRUE(m_messages.empty());
    // A score window's Play does not take the playback from the jukebox.
    CQuavertine4Doc* other = OpenSample("Other.enf", "Solo.enf");
    ASSERT_NE(other, nullptr);
    other->OnPlayPause();
    EXPECT_FALSE(other->GetMidi()->IsPlaying());
    EXPECT_TRUE(IsJukeboxRunning());
    floating->StopPlaying();
    EXPECT_FALSE(IsJukeboxRunning());
    EXPECT_FALSE(GetMidiPlayback(false)->IsPlaying());
    EXPECT_FALSE(jukebox->HasCurrent());
    EXPECT_FALSE(jukebox->HasNext());
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return !dialogs.empty(); }, 2000));
    EXPECT_EQ(dialogs, std::vector<std::string>{"Jukebox"});
    EXPECT_EQ(CJukeboxFloating::Get(false), nullptr);
}

// The floating window has no caption: a left press anywhere but on its button drags it.
TEST_F(PlaybackWindowsTest, TheFloatingWindowIsDraggedByAnySpot) {
    ASSERT_TRUE(Start());
    CDialog::SetModalHook([](CDialog&, int& result) {
        result = IDCANCEL;
        return true;
    });
    CJukeboxFloating* floating = CJukeboxFloating::Get(true);
    ASSERT_NE(floating, nullptr);
    QDialog* window = floating->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    window->move(100, 100);
    qvtest::ProcessFor(50);
    const QPoint before = window->pos();
    QWidget* label = floating->GetDlgItem(CJukeboxFloating::kNowPlaying);
    ASSERT_NE(label, nullptr);
    const QPointF inside(4, 4);
    const QPointF grabbed = label->mapToGlobal(inside);
    const auto send = [](QWidget* to, QEvent::Type type, QPointF local, QPointF global, Qt::MouseButton button,
                         Qt::MouseButtons held) {
        QMouseEvent event(type, local, global, button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &event);
    };
    send(label, QEvent::MouseButtonPress, inside, grabbed, Qt::LeftButton, Qt::LeftButton);
    send(label, QEvent::MouseMove, inside, grabbed + QPointF(10, 5), Qt::NoButton, Qt::LeftButton);
    send(label, QEvent::MouseMove, inside, grabbed + QPointF(30, 20), Qt::NoButton, Qt::LeftButton);
    send(label, QEvent::MouseButtonRelease, inside, grabbed + QPointF(30, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window->pos(), before + QPoint(30, 20));
    // Released: moving on leaves it where it is.
    send(label, QEvent::MouseMove, inside, grabbed + QPointF(60, 60), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window->pos(), before + QPoint(30, 20));
    floating->StopPlaying();
    qvtest::ProcessFor(50);
}

// The console has no caption either: a press on a free spot drags it and the place is kept for the
// next console; a press on a control does not; the bottom edge changes its height down to the
// upper part, never its width.
TEST_F(PlaybackWindowsTest, TheConsoleIsDraggedByAFreeSpotAndKeepsItsPlace) {
    CQuavertine4Doc* sonatina = nullptr;
    CQuavertine4View* view = nullptr;
    const CTrPlDlg::TRow* row = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSonatinaConsole(sonatina, view, row));
    QDialog* window = CMidiConsole::Get()->GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    window->move(120, 90);
    qvtest::ProcessFor(50);
    const QPoint before = window->pos();
    const auto drag = [](QWidget* from, QPointF inside, QPointF by) {
        const QPointF grabbed = from->mapToGlobal(inside);
        const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, inside, global, button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(from, &event);
        };
        send(QEvent::MouseButtonPress, grabbed, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, grabbed + by / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, grabbed + by, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, grabbed + by, Qt::LeftButton, Qt::NoButton);
        qvtest::ProcessFor(50);
    };
    QWidget* label = CMidiConsole::Get()->GetDlgItem(CMidiConsole::kPositionText);
    ASSERT_NE(label, nullptr);
    drag(label, {3, 3}, {40, 24});
    EXPECT_EQ(window->pos(), before + QPoint(40, 24));
    EXPECT_EQ(m_app->GetInternalInt(CMidiConsole::kSettingLeft), before.x() + 40);
    EXPECT_EQ(m_app->GetInternalInt(CMidiConsole::kSettingTop), before.y() + 24);
    // A control keeps its press.
    drag(CMidiConsole::Get()->GetDlgItem(CMidiConsole::kVolume), {3, 3}, {40, 24});
    EXPECT_EQ(window->pos(), before + QPoint(40, 24));
    // The bottom edge: taller, then as short as it may be; the width stays.
    const QSize size = window->size();
    drag(window, {size.width() / 2.0, size.height() - 2.0}, {30, 50});
    EXPECT_EQ(window->size(), QSize(size.width(), size.height() + 50));
    QWidget* strips = CMidiConsole::Get()->GetDlgItem(CMidiConsole::kStrips);
    ASSERT_NE(strips, nullptr);
    QWidget* setInstrument = CMidiConsole::Get()->GetDlgItem(CMidiConsole::kSetInstrument);
    EXPECT_LT(strips->geometry().bottom(), setInstrument->y());
    EXPECT_GT(setInstrument->geometry().bottom(), window->height() - 30);
    drag(window, {size.width() / 2.0, size.height() + 48.0}, {0, -2000});
    EXPECT_EQ(window->height(), window->minimumHeight());
    EXPECT_GT(strips->height(), 0);
    EXPECT_EQ(window->pos(), before + QPoint(40, 24));
    // The next console opens where this one was.
    CMidiConsole::Toggle(*sonatina);
    qvtest::ProcessFor(50);
    CMidiConsole::Toggle(*sonatina);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    EXPECT_EQ(CMidiConsole::Get()->GetWindow()->pos(), before + QPoint(40, 24));
}

// Each transport button draws the image of its state: normal, pushed while held, the hover image
// where the state has one, the disabled image of state 0 where the state has none.
TEST_F(PlaybackWindowsTest, TheTransportButtonsDrawTheImageOfTheirState) {
    using ESymbol = CTransportButton::ESymbol;
    using ELook = CTransportButton::ELook;
    enum class EHow { kNormal, kHovered, kHeld, kDisabled };
    struct TCase {
        ESymbol symbol;
        int state;
        EHow how;
        ELook look;
    };
    const TCase cases[] = {
        {ESymbol::kRewind, 0, EHow::kNormal, ELook::kRaised}, {ESymbol::kRewind, 0, EHow::kHovered, ELook::kLit},
        {ESymbol::kRewind, 0, EHow::kHeld, ELook::kSunk},     {ESymbol::kStop, 0, EHow::kNormal, ELook::kSunk},
        {ESymbol::kStop, 0, EHow::kHovered, ELook::kSunk},    {ESymbol::kStop, 1, EHow::kNormal, ELook::kRaised},
        {ESymbol::kStop, 1, EHow::kHovered, ELook::kLit},     {ESymbol::kPlay, 0, EHow::kHovered, ELook::kLit},
        {ESymbol::kPlay, 1, EHow::kNormal, ELook::kLit},      {ESymbol::kPlay, 2, EHow::kHovered, ELook::kSunk},
        {ESymbol::kRecord, 1, EHow::kNormal, ELook::kSunk},   {ESymbol::kRecord, 1, EHow::kDisabled, ELook::kGreyed},
        {ESymbol::kRecord, 0, EHow::kHeld, ELook::kSunk},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.symbol) * 100 + c.state * 10 + static_cast<int>(c.how));
        CTransportButton button(c.symbol);
        EXPECT_EQ(button.size(), QSize(CTransportButton::kImageWidth, CTransportButton::kImageHeight));
        ASSERT_TRUE(button.SetState(c.state));
        if (c.how == EHow::kHovered) {
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QCoreApplication::sendEvent(&button, &enter);
        }
        button.setDown(c.how == EHow::kHeld);
        button.setEnabled(c.how != EHow::kDisabled);
        EXPECT_EQ(button.CurrentLook(), c.look);
        // What shows is the image on the face colour.
        QImage shown(button.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(button.palette().window().color());
        QPainter(&shown).drawImage(0, 0, CTransportButton::DrawImage(c.symbol, c.look));
        EXPECT_EQ(button.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), shown);
    }
    CTransportButton button(ESymbol::kPlay);
    EXPECT_FALSE(button.SetState(3));
    EXPECT_EQ(button.GetState(), 0);
    EXPECT_NE(CTransportButton::DrawImage(ESymbol::kPlay, ELook::kRaised), CTransportButton::DrawImage(ESymbol::kPlay, ELook::kSunk));
    EXPECT_NE(CTransportButton::DrawImage(ESymbol::kPlay, ELook::kRaised), CTransportButton::DrawImage(ESymbol::kStop, ELook::kRaised));
}

// A press beside a console slider's thumb moves it one line at once, again after 7 ticks of 50 ms,
// after 3 more, then on every tick; not while the pointer is off the slider, and no further once the
// thumb has reached the pointer. A press on the thumb drags it instead.
TEST_F(PlaybackWindowsTest, APressBesideASlidersThumbRepeatsFasterAndFaster) {
    ASSERT_TRUE(Start());
    CRepeatSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(400, 20);
    slider.show();
    qvtest::ProcessFor(20);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), slider.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&slider, &event);
    };
    send(QEvent::MouseButtonPress, {390, 10}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(slider.IsRepeating());
    std::vector<int> values{slider.value()};
    for (int tick = 1; tick <= 12; ++tick) {
        slider.Tick();
        values.push_back(slider.value());
    }
    EXPECT_EQ(values, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 3, 4, 5}));
    // Off the slider the ticks wait; back on, the next one repeats.
    send(QEvent::MouseMove, {390, 60}, Qt::NoButton, Qt::LeftButton);
    for (int tick = 0; tick < 5; ++tick) slider.Tick();
    EXPECT_EQ(slider.value(), 5);
    send(QEvent::MouseMove, {390, 10}, Qt::NoButton, Qt::LeftButton);
    slider.Tick();
    EXPECT_EQ(slider.value(), 6);
    send(QEvent::MouseButtonRelease, {390, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(slider.IsRepeating());
    slider.Tick();
    EXPECT_EQ(slider.value(), 6);
    // Towards the left end: the thumb stops where the pointer is.
    slider.setValue(60);
    send(QEvent::MouseButtonPress, {100, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(slider.value(), 59);
    for (int tick = 0; tick < 200; ++tick) slider.Tick();
    const int reached = slider.value();
    EXPECT_GT(reached, 15);
    EXPECT_LT(reached, 35);
    send(QEvent::MouseButtonRelease, {100, 10}, Qt::LeftButton, Qt::NoButton);
    // The thumb now lies under the pointer: a press there is no repetition.
    send(QEvent::MouseButtonPress, QPoint(100, 10), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(100, 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(slider.value(), reached);
    EXPECT_FALSE(slider.IsRepeating());
}

// The console's lists open over their box: the transposition list (49 values) nine rows high with
// a scroll bar, its chosen value level with the box; a short list as high as its items; near the
// screen's bottom the list moves up to end at the work area's bottom.
TEST_F(PlaybackWindowsTest, TheConsolesListsOpenOverTheirBox) {
    CQuavertine4Doc* sonatina = nullptr;
    CQuavertine4View* view = nullptr;
    const CTrPlDlg::TRow* row = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSonatinaConsole(sonatina, view, row));
    auto* list = dynamic_cast<CPopUpCombo*>(CMidiConsole::Get()->GetDlgItem(CMidiConsole::kTranspositionList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 49);
    const auto middle = [](const CPopUpCombo& box) { return box.mapToGlobal(box.rect().center()).y(); };
    const auto chosenMiddle = [](const CPopUpCombo& box) {
        QAbstractItemView* items = box.view();
        const QRect item = items->visualRect(box.model()->index(box.currentIndex(), 0));
        return items->viewport()->mapToGlobal(item.center()).y();
    };
    const auto rowsShown = [](const CPopUpCombo& box) {
        return box.view()->viewport()->height() / box.view()->sizeHintForRow(0);
    };
    list->setCurrentIndex(list->findText("-3"));
    list->showPopup();
    qvtest::ProcessFor(50);
    EXPECT_EQ(rowsShown(*list), CPopUpCombo::kVisibleRows);
    EXPECT_TRUE(list->view()->verticalScrollBar()->isVisible());
    EXPECT_NEAR(chosenMiddle(*list), middle(*list), 1);
    list->hidePopup();
    // A short list.
    CPopUpCombo shortList;
    for (const char* text : {"A", "B", "C"}) shortList.addItem(text);
    shortList.setCurrentIndex(1);
    shortList.setGeometry(200, 200, 60, 20);
    shortList.show();
    qvtest::ProcessFor(20);
    shortList.showPopup();
    qvtest::ProcessFor(50);
    EXPECT_EQ(rowsShown(shortList), 3);
    EXPECT_FALSE(shortList.view()->verticalScrollBar()->isVisible());
    EXPECT_NEAR(chosenMiddle(shortList), middle(shortList), 1);
    shortList.hidePopup();
    // At the bottom of the screen.
    const QRect work = shortList.screen()->availableGeometry();
    for (int i = 0; i < 20; ++i) shortList.addItem(QString::number(i));
    shortList.setCurrentIndex(shortList.count() - 1);
    shortList.move(200, work.bottom() - shortList.height());
    qvtest::ProcessFor(20);
    shortList.showPopup();
    qvtest::ProcessFor(50);
    EXPECT_LE(shortList.view()->window()->frameGeometry().bottom(), work.bottom());
    // Up to the work area's bottom, less what whole rows leave over.
    EXPECT_GT(shortList.view()->window()->frameGeometry().bottom(), work.bottom() - shortList.view()->sizeHintForRow(0));
    shortList.hidePopup();
}

// The console's transport shows what plays: stopped, playing, paused; the four buttons stand side
// by side in the order Rewind, Play, Stop, Record.
TEST_F(PlaybackWindowsTest, TheConsolesTransportFollowsThePlayback) {
    CQuavertine4Doc* sonatina = nullptr;
    CQuavertine4View* view = nullptr;
    const CTrPlDlg::TRow* row = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSonatinaConsole(sonatina, view, row));
    CMidiConsole& console = *CMidiConsole::Get();
    const auto button = [&](int id) { return dynamic_cast<CTransportButton*>(console.GetDlgItem(id)); };
    int x = button(CMidiConsole::kRewind)->x();
    for (const int id : {CMidiConsole::kRewind, CMidiConsole::kPlay, CMidiConsole::kStop, CMidiConsole::kRecord}) {
        ASSERT_NE(button(id), nullptr);
        EXPECT_EQ(button(id)->x(), x);
        EXPECT_EQ(button(id)->y(), button(CMidiConsole::kRewind)->y());
        x += button(id)->width();
    }
    const auto states = [&]() { return std::vector<int>{button(CMidiConsole::kPlay)->GetState(), button(CMidiConsole::kStop)->GetState()}; };
    EXPECT_EQ(states(), (std::vector<int>{0, 0}));
    button(CMidiConsole::kPlay)->click();
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return sonatina->GetMidi()->IsPlaying(); }, 3000));
    qvtest::ProcessFor(150);
    EXPECT_EQ(states(), (std::vector<int>{2, 1}));
    button(CMidiConsole::kPlay)->click();
    qvtest::ProcessFor(150);
    EXPECT_EQ(states(), (std::vector<int>{1, 1}));
    button(CMidiConsole::kStop)->click();
    qvtest::ProcessFor(150);
    EXPECT_EQ(states(), (std::vector<int>{0, 0}));
}

TEST_F(PlaybackWindowsTest, MetronomeSettings) {
    ASSERT_TRUE(Start());
    ps::SetBool(m_app.get(), ps::kSynchroStart, true);
    ps::SetInt(m_app.get(), ps::kLeadInMeasures, 3);
    {
        // Synchro start shows no lead-in, and OK stores none.
        CMidiMetronomeDialog dialog(m_app.get());
        ASSERT_TRUE(dialog.Create(false));
        int leadIn = -1;
        ASSERT_TRUE(dialog.GetDlgItemInt(CMidiMetronomeDialog::kLeadIn, leadIn));
        EXPECT_EQ(leadIn, 0);
        // "Step On" takes "Metronome On" off.
        dialog.ClickDlgButton(CMidiMetronomeDialog::kStepOn);
        EXPECT_FALSE(dialog.IsDlgButtonChecked(CMidiMetronomeDialog::kMetronomeOn));
        dialog.ClickDlgButton(IDOK);
    }
    EXPECT_FALSE(ps::GetBool(m_app.get(), ps::kMetronomeOn));
    EXPECT_EQ(ps::GetInt(m_app.get(), ps::kLeadInMeasures), 0);
    EXPECT_EQ(ps::GetInt(m_app.get(), ps::kPrimaryBeatPitch), 42);
    // A lead-in above 0 ends the synchro start.
    CMidiMetronomeDialog dialog(m_app.get());
    ASSERT_TRUE(dialog.Create(false));
    static_cast<QSpinBox*>(dialog.GetDlgItem(CMidiMetronomeDialog::kLeadIn))->stepUp();
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CMidiMetronomeDialog::kSynchroOn));
    dialog.ClickDlgButton(IDOK);
    EXPECT_FALSE(ps::GetBool(m_app.get(), ps::kSynchroStart));
    EXPECT_EQ(ps::GetInt(m_app.get(), ps::kLeadInMeasures), 1);
}

// Every value of the dialog goes into its setting on OK, and none on Cancel; the spin bars keep the
// values within 0..127.
TEST_F(PlaybackWindowsTest, TheMetronomesValuesAreStoredOnOkOnly) {
    ASSERT_TRUE(Start());
    struct TValue {
        int32_t setting;
        int chosen;
    };
    const TValue values[] = {
        {ps::kMetronomeOn, 0},        {ps::kPrimaryBeatOn, 0},       {ps::kSecondaryBeatOn, 0},
        {ps::kSynchroStart, 0},       {ps::kLeadInMeasures, 4},      {ps::kPrimaryBeatVolume, 100},
        {ps::kSecondaryBeatVolume, 7}, {ps::kPrimaryBeatPitch, 37},  {ps::kSecondaryBeatPitch, 56},
        {ps::kMetronomeChannel, 3},   {ps::kMetronomePort, 0},
    };
    const auto stored = [this, &values]() {
        std::vector<int> now;
        for (const TValue& v : values) {
            // The four switches are stored as booleans.
            const bool flag = v.setting == ps::kMetronomeOn || v.setting == ps::kPrimaryBeatOn ||
                              v.setting == ps::kSecondaryBeatOn || v.setting == ps::kSynchroStart;
            now.push_back(flag ? int(ps::GetBool(m_app.get(), v.setting)) : ps::GetInt(m_app.get(), v.setting));
        }
        return now;
    };
    const std::vector<int> defaults = stored();
    EXPECT_EQ(defaults, (std::vector<int>{1, 1, 1, 0, 2, 120, 90, 42, 42, 9, 0}));
    for (const int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        CMidiMetronomeDialog dialog(m_app.get());
        ASSERT_TRUE(dialog.Create(false));
        for (const int box : {CMidiMetronomeDialog::kMetronomeOn, CMidiMetronomeDialog::kPrimaryOn,
                              CMidiMetronomeDialog::kSecondaryOn}) {
            dialog.ClickDlgButton(box);
        }
        dialog.SetDlgItemInt(CMidiMetronomeDialog::kLeadIn, 4);
        auto* volume = dynamic_cast<QSpinBox*>(dialog.GetDlgItem(CMidiMetronomeDialog::kPrimaryVolume));
        ASSERT_NE(volume, nullptr);
        volume->setValue(127);
        volume->stepUp();
        EXPECT_EQ(volume->value(), 127);
        volume->setValue(0);
        volume->stepDown();
        EXPECT_EQ(volume->value(), 0);
        dialog.SetDlgItemInt(CMidiMetronomeDialog::kPrimaryVolume, 100);
        dialog.SetDlgItemInt(CMidiMetronomeDialog::kSecondaryVolume, 7);
        auto* channel = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CMidiMetronomeDialog::kChannel));
        ASSERT_NE(channel, nullptr);
        channel->setCurrentIndex(3);
        Q_EMIT channel->activated(3);
        for (const auto& [id, key] : {std::pair{CMidiMetronomeDialog::kPrimaryPitch, 37},
                                      std::pair{CMidiMetronomeDialog::kSecondaryPitch, 56}}) {
            auto* pitch = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id));
            ASSERT_NE(pitch, nullptr);
            pitch->setCurrentIndex(pitch->findData(key));
            Q_EMIT pitch->activated(pitch->currentIndex());
        }
        dialog.ClickDlgButton(button);
        if (button == IDCANCEL) {
            EXPECT_EQ(stored(), defaults);
            continue;
        }
        for (size_t i = 0; i < std::size(values); ++i) {
            EXPECT_EQ(stored()[i], values[i].chosen) << "setting " << values[i].setting;
        }
    }
}

// The colour box of a strip: refused outside the colours by part; by part, the staff's template takes
// the colour as one undo step.
TEST_F(PlaybackWindowsTest, AStripsColourIsTheStaffTemplatesAndOnlyByPart) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
    ASSERT_NE(sonatina, nullptr);
    CMidiConsole::Toggle(*sonatina);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    CTrPlDlg& strips = *CMidiConsole::Get()->GetStrips();
    const CTrPlDlg::TRow& row = strips.GetRows().front();
    ASSERT_NE(row.strip.instrument->GetStaffBinding(), nullptr);
    m_app->SetInternalDword(kSettingColourMode, 1);
    m_messages.clear();
    QTest::mouseClick(row.voice, Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].id, CTrPlDlg::kIdsColourNeedsPartMode);
    EXPECT_FALSE(sonatina->GetHistory().CanUndo());

    m_app->SetInternalDword(kSettingColourMode, 2);
    EXPECT_TRUE(strips.CanChooseColour(0));
    const uint32_t before = row.strip.instrument->GetColor();
    const uint32_t chosen = before == MakeRgb(10, 200, 30) ? MakeRgb(200, 10, 30) : MakeRgb(10, 200, 30);
    ASSERT_TRUE(strips.SetColour(0, chosen));
    EXPECT_EQ(row.strip.instrument->GetColor(), chosen);
    EXPECT_NE(row.voice->styleSheet().indexOf(QColor(RedOf(chosen), GreenOf(chosen), BlueOf(chosen)).name()), -1);
    ASSERT_TRUE(sonatina->GetHistory().CanUndo());
    EXPECT_EQ(sonatina->GetHistory().GetCurrent()->GetNameStringId(), kStepChangeScoreVoices);
    ASSERT_TRUE(sonatina->GetHistory().Undo());
    EXPECT_EQ(row.strip.instrument->GetColor(), before);
    CMidiConsole::CloseNow();
}

// "Set Instrument ..." edits the ports' bank settings, which are then kept in the profile.
TEST_F(PlaybackWindowsTest, SetInstrumentEditsTheBankSettingsOfThePorts) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
    ASSERT_NE(sonatina, nullptr);
    CMidiConsole::Toggle(*sonatina);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    CMidiPortManager* ports = GetMidiPortManager();
    ASSERT_NE(ports, nullptr);
    int shown = 0;
    for (const int button : {IDCANCEL, IDOK}) {
        CDialog::SetModalHook([&shown, button](CDialog& dialog, int& result) {
            auto* settings = dynamic_cast<CInstrumentSettingsDialog*>(&dialog);
            if (settings == nullptr || !settings->Create(false)) return false;
            ++shown;
            // Channel 1 plays drums besides channel 10.
            settings->CheckDlgButton(CInstrumentSettingsDialog::DrumButton(0), true);
            settings->ClickDlgButton(button);
            result = button;
            return true;
        });
        CMidiConsole::Get()->ClickDlgButton(CMidiConsole::kSetInstrument);
        const uint16_t mask = ports->GetOutputDevices()[0].banks.front().drumChannels;
        EXPECT_EQ(mask, button == IDOK ? 0x0201 : 0x0200) << button;
    }
    CDialog::SetModalHook({});
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(CMidiConsole::Get()->GetStrips()->GetRows().empty());
    EXPECT_NE(CSettingsStore::Instance().GetString(kBankSettingsSection, kBankSettingsKey, "").find("0,6,513"), std::string::npos);
    CMidiConsole::CloseNow();
}

// The pitch drop lists name drum sounds on a drum channel and pitches elsewhere, follow a change of
// channel, and the pitch chosen in one is stored by OK.
TEST_F(PlaybackWindowsTest, TheMetronomesPitchListsFollowTheChannel) {
    ASSERT_TRUE(Start());
    CMidiMetronomeDialog dialog(m_app.get());
    ASSERT_TRUE(dialog.Create(true));
    auto* channel = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CMidiMetronomeDialog::kChannel));
    auto* primary = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CMidiMetronomeDialog::kPrimaryPitch));
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(primary, nullptr);
    ASSERT_EQ(channel->currentIndex(), 9);
    ASSERT_EQ(primary->count(), 128);
    EXPECT_EQ(primary->currentData().toInt(), 42);
    const QString drum = primary->currentText();
    // The drop list stays one line high, below it the labels of the next row.
    EXPECT_LT(primary->height(), 30);
    EXPECT_TRUE(LooksLike(dialog, "metronome-dialog.png"));
    channel->setCurrentIndex(0);
    Q_EMIT channel->activated(0);
    EXPECT_EQ(primary->currentData().toInt(), 42);
    EXPECT_NE(primary->currentText(), drum);
    EXPECT_EQ(primary->currentText().toStdString(), "F#2");
    channel->setCurrentIndex(9);
    Q_EMIT channel->activated(9);
    EXPECT_EQ(primary->currentText(), drum);
    const int bassDrum = primary->findData(36);
    primary->setCurrentIndex(bassDrum);
    Q_EMIT primary->activated(bassDrum);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(ps::GetInt(m_app.get(), ps::kPrimaryBeatPitch), 36);
    EXPECT_EQ(ps::GetInt(m_app.get(), ps::kMetronomeChannel), 9);
}

// What a musician sees: the console on the stopped sample score, the Jukebox dialog with its list
// and the floating window while the list plays.
TEST_F(PlaybackWindowsTest, TheWindowsLookAsTheReferencesShow) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* sonatina = OpenSample("Sonatina.enf", "Sonatina.enf");
    ASSERT_NE(sonatina, nullptr);
    CMidiConsole::Toggle(*sonatina);
    ASSERT_NE(CMidiConsole::Get(), nullptr);
    CMidiConsole::Get()->GetStrips()->GetRows().front().mute->click();
    EXPECT_TRUE(LooksLike(*CMidiConsole::Get(), "playback-console.png"));
    CMidiConsole::CloseNow();

    CJukebox* jukebox = GetJukebox(true);
    jukebox->Playlist() = {Sample("Sonatina.enf", "Sonatina.enf"), (m_dir / "gone.enf").string(),
                           Sample("Solo.enf", "Solo.enf")};
    {
        CJukeboxDialog dialog;
        ASSERT_TRUE(dialog.Create(true));
        dialog.FillList(1);
        EXPECT_TRUE(LooksLike(dialog, "jukebox-dialog.png"));
    }
    jukebox->SetPause(0);
    CDialog::SetModalHook([](CDialog&, int& result) {
        result = IDCANCEL;
        return true;
    });
    CJukeboxFloating* floating = CJukeboxFloating::Get(true);
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return jukebox->HasNext(); }, 5000));
    EXPECT_TRUE(LooksLike(*floating, "jukebox-floating.png"));
    floating->StopPlaying();
    qvtest::ProcessFor(50);
}

// While the drum kit records, the program's pre-translation gives the computer keyboard's keys to
// the kit (the default kit from the program's settings: Z is the bass drum); the space bar and
// every key while nothing records go on to the windows.
TEST_F(PlaybackWindowsTest, TheDrumKitTakesTheKeysWhileItRecords) {
    ASSERT_TRUE(Start());
    CPlaybackEngine& engine = GetMidiPlayback(true)->GetEngine();
    struct TOutput final : IEngineOutput {
        void Send(uint32_t message) override { sent.push_back(message); }
        std::vector<uint32_t> sent;
    } output;
    IEngineOutput* live = engine.GetOutput();
    engine.SetOutput(&output);
    CPcMidiKeyboard* keyboard = GetPcMidiKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->FindNote('Z'), 35);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_FALSE(PreTranslatePcKeyboard(&press));
    keyboard->StartKitPlay(1);
    EXPECT_TRUE(PreTranslatePcKeyboard(&press));
    EXPECT_TRUE(PreTranslatePcKeyboard(&release));
    EXPECT_FALSE(PreTranslatePcKeyboard(&space));
    // A take that ended without the drum kit's own stop lets the keys go at the next state change.
    ReleasePcKeyboardAfterRecording();
    EXPECT_FALSE(keyboard->IsActive());
    EXPECT_FALSE(PreTranslatePcKeyboard(&press));
    engine.SetOutput(live);
    EXPECT_EQ(output.sent, (std::vector<uint32_t>{0x552399, 0x552389}));
}

// The program's exit takes the floating window and the jukebox's documents along, playing or not.
TEST_F(PlaybackWindowsTest, AJukeboxPlayingAtTheExitGoesWithTheProgram) {
    ASSERT_TRUE(Start());
    CJukebox* jukebox = GetJukebox(true);
    jukebox->Playlist() = {Sample("Sonatina.enf", "Sonatina.enf"), Sample("Solo.enf", "Solo.enf")};
    ASSERT_NE(CJukeboxFloating::Get(true), nullptr);
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return jukebox->HasNext(); }, 5000));
    m_app.reset();
    EXPECT_EQ(CJukeboxFloating::Get(false), nullptr);
    EXPECT_EQ(GetJukebox(false), nullptr);
}

}  // namespace
