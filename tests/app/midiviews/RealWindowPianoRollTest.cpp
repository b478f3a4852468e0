// On a real X server (ctest runs these under Xvfb): a MIDI file of Debian's planetblupi-music-midi
// opens as a piano roll that matches its reference; a note dragged up with the mouse moves two rows
// up, and Ctrl+Z puts it back; a note of a score dragged in its piano roll moves in the score; its
// event list and, with words given to its first notes, its karaoke match their references.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiNewViewDialog.h"
#include "app/frames/MainFrame.h"
#include "app/frames/MenuResource.h"
#include "app/frames/MidiFrame.h"
#include "app/midiviews/MidiControllersView.h"
#include "app/midiviews/MidiKaraokeView.h"
#include "app/midiviews/MidiEventListView.h"
#include "app/midiviews/MidiOverViewWindow.h"
#include "app/midiviews/MidiPianoRollView.h"
#include "app/midiviews/MidiViewCommands.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/events/MidiEventOps.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiControllers.h"
#include "midi/views/MidiEventListBox.h"
#include "midi/views/MidiKaraoke.h"
#include "midi/views/MidiOverView.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RealWindowSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr const char* kTune = "/usr/share/planetblupi/music/music002.mid";

class RealWindowPianoRoll : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (!qvtest::OnXServer()) return;
        qvtest::UseReferenceLook();
    }
    // The view as the X server shows it.
    static QImage Grab(QWidget* view) {
        qvtest::ProcessFor(300);
        const QPoint at = view->mapTo(view->window(), QPoint(0, 0));
        return view->screen()->grabWindow(view->window()->winId(), at.x(), at.y(), view->width(), view->height()).toImage();
    }
    static std::string Reference(const char* name) {
        return std::string(qvtest::kSourceDir) + "/tests/app/references/" + name;
    }
};

TEST_F(RealWindowPianoRoll, AMidiFileShowsItsNotesAndANoteDraggedUpIsPutBackByCtrlZ) {
    QV_REQUIRE_X_SERVER();
    if (!std::filesystem::exists(kTune)) GTEST_SKIP() << "needs Debian's planetblupi-music-midi";
    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    frame.setGeometry(0, 0, 1280, 900);
    frame.show();
    CDocument* document = m_app->OpenDocumentFile(kTune);
    ASSERT_NE(document, nullptr);
    // The file opens as its overview: a row per track; a double click on a track's header opens
    // its piano roll.
    auto* overview = dynamic_cast<CMidiOverViewWindow*>(document->GetViews().front());
    ASSERT_NE(overview, nullptr);
    overview->GetParentFrame()->resize(900, 600);
    qvtest::ProcessFor(500);
    CMidiOverView* grid = overview->GetOverView();
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->GetRowEnd() - grid->GetFirstRow(), 2);
    QTest::mouseMove(overview, QPoint(overview->width() - 30, 5));
    EXPECT_TRUE(qvtest::MatchesReference(Grab(overview), Reference("overview-music002.png"),
                                         std::string(qvtest::kBinaryDir) + "/rendered"));
    const int firstRowTop = grid->TickToClient(0, 0).y;
    // The button's last release, which the double click's events leave out.
    QTest::mouseDClick(overview, Qt::LeftButton, Qt::NoModifier, QPoint(10, firstRowTop + 20));
    QTest::mouseRelease(overview, Qt::LeftButton, Qt::NoModifier, QPoint(10, firstRowTop + 20));
    CMidiPianoRollView* view = nullptr;
    ASSERT_TRUE(qvtest::ProcessUntil([&] {
        for (CView* each : document->GetViews()) view = view != nullptr ? view : dynamic_cast<CMidiPianoRollView*>(each);
        return view != nullptr;
    }, 3000));
    EXPECT_EQ(view->GetPianoRoll()->GetTrack(), grid->GetPart()->GetTrack(grid->GetFirstRow()));
    // The header's click selected the track; the drag below starts with nothing selected.
    EXPECT_TRUE(view->GetPianoRoll()->GetTrack()->IsSelected());
    grid->GetMidi()->DeselectAll(true);
    view->OnUpdate(nullptr, qvmidiview::kUpdateSelection, nullptr);
    ASSERT_NE(view, nullptr);
    view->GetParentFrame()->setGeometry(0, 0, 900, 600);
    view->GetParentFrame()->raise();
    qvtest::ProcessFor(500);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    ASSERT_NE(roll, nullptr);
    // Away from the notes, so that no bar is lit.
    QTest::mouseMove(view, QPoint(view->width() - 30, 5));
    const QImage before = Grab(view);
    EXPECT_TRUE(qvtest::MatchesReference(before, Reference("piano-roll-music002.png"),
                                         std::string(qvtest::kBinaryDir) + "/rendered"));
    // The window opens split: the velocities of the piano roll's track below it.
    auto* window = dynamic_cast<CMidiFrame*>(view->GetParentFrame());
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->GetSplitter().GetRowCount(), 2);
    auto* lanes = dynamic_cast<CMidiControllersView*>(window->GetSplitter().GetPane(1));
    ASSERT_NE(lanes, nullptr);
    ASSERT_NE(lanes->GetControllers(), nullptr);
    EXPECT_EQ(lanes->GetControllers()->GetTrack(), roll->GetTrack());
    EXPECT_EQ(lanes->GetControllers()->GetLane(), CMidiControllers::kLaneVelocity);
    EXPECT_EQ(lanes->GetControllers()->GetHorzZoom(), roll->GetHorzZoom());
    EXPECT_TRUE(qvtest::MatchesReference(Grab(lanes), Reference("controllers-music002-velocity.png"),
                                         std::string(qvtest::kBinaryDir) + "/rendered"));

    // The first note whose bar lies in the window.
    const TRect data = roll->GetDataArea();
    CMidiNote* note = nullptr;
    TRect bar;
    for (const auto& measure : roll->GetRows().at(0)) {
        for (const auto& rect : measure->GetRects()) {
            const TRect r = roll->ModelRectToClient(rect->GetBounds());
            if (r.left < data.left + 10 || r.right > data.right - 10 || r.top < data.top + 60 || r.bottom > data.bottom) continue;
            if (r.Width() < 8) continue;
            note = dynamic_cast<CMidiNote*>(rect->GetEvent());
            bar = r;
            break;
        }
        if (note != nullptr) break;
    }
    ASSERT_NE(note, nullptr);
    const int pitch = note->GetPitch();
    const QPoint grab((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
    const int row = std::max(1, static_cast<int>(CMidiPianoRoll::kRowUnits * roll->GetVertZoom()));
    QTest::mouseMove(view, grab);
    qvtest::ProcessFor(100);
    ASSERT_NE(roll->GetHotRect(), nullptr);
    EXPECT_EQ(roll->GetHotRect()->GetEvent(), note);
    QTest::mousePress(view, Qt::LeftButton, {}, grab);
    QTest::mouseMove(view, grab - QPoint(0, row));
    QTest::mouseMove(view, grab - QPoint(0, 2 * row));
    QTest::mouseRelease(view, Qt::LeftButton, {}, grab - QPoint(0, 2 * row));
    EXPECT_EQ(note->GetPitch(), pitch + 2);
    QTest::mouseMove(view, QPoint(view->width() - 30, 5));
    const QColor fill = before.pixelColor(grab);
    const QColor background = before.pixelColor(grab - QPoint(0, 2 * row));
    ASSERT_NE(fill, background);
    // The bar stands two rows higher; a note moved in pitch only is selected afterwards.
    const QImage moved = Grab(view);
    EXPECT_EQ(moved.pixelColor(grab - QPoint(0, 2 * row)), fill);
    EXPECT_EQ(moved.pixelColor(grab), background);
    EXPECT_TRUE(note->IsSelected());

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    qvtest::ProcessFor(300);
    EXPECT_EQ(note->GetPitch(), pitch);
    QTest::mouseMove(view, QPoint(view->width() - 30, 5));
    const QImage undone = Grab(view);
    EXPECT_EQ(undone.pixelColor(grab), fill);
    EXPECT_EQ(undone.pixelColor(grab - QPoint(0, 2 * row)), background);
    EXPECT_EQ(roll->ModelRectToClient(roll->GetEventRect(note)->GetBounds()), bar);
}

// The first note whose bar lies well inside the window, and its bar.
CMidiNote* NoteInWindow(CMidiPianoRoll& roll, TRect& bar) {
    const TRect data = roll.GetDataArea();
    for (const auto& measure : roll.GetRows().at(0)) {
        for (const auto& rect : measure->GetRects()) {
            const TRect r = roll.ModelRectToClient(rect->GetBounds());
            if (r.left < data.left + 10 || r.right > data.right - 10 || r.top < data.top + 60 || r.bottom > data.bottom) continue;
            if (r.Width() < 8) continue;
            bar = r;
            return dynamic_cast<CMidiNote*>(rect->GetEvent());
        }
    }
    return nullptr;
}

// Ctrl+Z typed while the button still holds a dragged note waits: the drag ends as one step of its
// own, and the earlier move stays until Ctrl+Z is pressed again.
TEST_F(RealWindowPianoRoll, CtrlZTypedDuringADragWaitsForTheRelease) {
    QV_REQUIRE_X_SERVER();
    if (!std::filesystem::exists(kTune)) GTEST_SKIP() << "needs Debian's planetblupi-music-midi";
    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    frame.setGeometry(0, 0, 1280, 900);
    frame.show();
    CDocument* document = m_app->OpenDocumentFile(kTune);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdPianoRoll, nullptr));
    CMidiPianoRollView* view = nullptr;
    for (CView* each : document->GetViews()) view = view != nullptr ? view : dynamic_cast<CMidiPianoRollView*>(each);
    ASSERT_NE(view, nullptr);
    view->GetParentFrame()->setGeometry(0, 0, 900, 600);
    view->GetParentFrame()->raise();
    qvtest::ProcessFor(500);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    TRect bar;
    CMidiNote* note = NoteInWindow(*roll, bar);
    ASSERT_NE(note, nullptr);
    const int pitch = note->GetPitch();
    const int row = std::max(1, static_cast<int>(CMidiPianoRoll::kRowUnits * roll->GetVertZoom()));
    QPoint grab((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
    const auto drag = [&](int rows, bool typeUndo) {
        QTest::mouseMove(view, grab);
        qvtest::ProcessFor(100);
        QTest::mousePress(view, Qt::LeftButton, {}, grab);
        QTest::mouseMove(view, grab - QPoint(0, rows * row));
        if (typeUndo) {
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
            qvtest::ProcessFor(200);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, grab - QPoint(0, rows * row));
        grab -= QPoint(0, rows * row);
    };
    drag(2, false);
    ASSERT_EQ(note->GetPitch(), pitch + 2);
    drag(1, true);
    EXPECT_EQ(note->GetPitch(), pitch + 3);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    qvtest::ProcessFor(200);
    EXPECT_EQ(note->GetPitch(), pitch + 2);
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    qvtest::ProcessFor(200);
    EXPECT_EQ(note->GetPitch(), pitch);
}

// The score-made track's note of the pitch starting at the tick (the first piece of its chain).
CMidiNote* ScoreTrackNoteAt(const CMidiTrack& track, int32_t tick, int pitch) {
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasure(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
            if (note != nullptr && note->GetTiePrevious() == nullptr && note->GetPitch() == pitch &&
                note->GetOriginalAbsoluteTime() == tick)
                return note;
        }
    }
    return nullptr;
}

std::vector<uint8_t> SavedScoreBytes(const CQuavertine4Doc& document) {
    CEnfWriter writer;
    document.GetScore()->Save(writer, false);
    return writer.GetBuffer();
}

// Ctrl+I in a score's window opens the piano roll of its MIDI model; a staff's note dragged up
// there moves up in the score as one step, and Ctrl+Z puts the score back as it was.
TEST_F(RealWindowPianoRoll, CtrlIOpensTheScoresPianoRollWhereADraggedNoteMovesInTheScore) {
    QV_REQUIRE_X_SERVER();
    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    frame.setGeometry(0, 0, 1280, 900);
    frame.show();
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(document, nullptr);
    qvtest::ProcessFor(500);
    QWidget* scoreView = nullptr;
    for (CView* each : document->GetViews()) scoreView = scoreView != nullptr ? scoreView : each;
    ASSERT_NE(scoreView, nullptr);
    scoreView->activateWindow();
    scoreView->setFocus();
    // Ctrl+I asks for the kind of window in the MIDI Views dialog: a piano roll.
    auto previous = std::make_shared<CDialog::TModalHook>();
    *previous = CDialog::SetModalHook([previous](CDialog& dialog, int& result) {
        auto* views = dynamic_cast<CMidiNewView*>(&dialog);
        if (views == nullptr || !views->Create(false)) return *previous ? (*previous)(dialog, result) : false;
        dynamic_cast<QComboBox*>(views->GetDlgItem(CMidiNewView::kKind))->setCurrentIndex(CMidiNewView::kPianoRoll);
        views->ClickDlgButton(IDOK);
        result = IDOK;
        return true;
    });
    QTest::keyClick(scoreView, Qt::Key_I, Qt::ControlModifier);
    CMidiPianoRollView* view = nullptr;
    ASSERT_TRUE(qvtest::ProcessUntil([&] {
        for (CView* each : document->GetViews()) view = view != nullptr ? view : dynamic_cast<CMidiPianoRollView*>(each);
        return view != nullptr;
    }, 3000));
    // The score above, the piano roll below: both show the move.
    if (QWidget* scoreFrame = scoreView->parentWidget()) scoreFrame->setGeometry(0, 0, 1260, 380);
    view->GetParentFrame()->setGeometry(0, 390, 1260, 420);
    view->GetParentFrame()->raise();
    qvtest::ProcessFor(500);
    CMidiPianoRoll* roll = view->GetPianoRoll();
    TRect bar;
    CMidiNote* note = NoteInWindow(*roll, bar);
    ASSERT_NE(note, nullptr);
    ASSERT_NE(note->GetTrack()->GetStaff(), nullptr);
    const CMidiTrack& track = *note->GetTrack();
    const int pitch = note->GetPitch();
    const int32_t tick = note->GetOriginalAbsoluteTime();
    const std::vector<uint8_t> before = SavedScoreBytes(*document);
    const char* out = std::getenv("QV_MIDI_SCREENS");
    if (out != nullptr) frame.screen()->grabWindow(0).save(QString::fromLocal8Bit(out) + QStringLiteral("/score-piano-roll-before.png"));
    const int row = std::max(1, static_cast<int>(CMidiPianoRoll::kRowUnits * roll->GetVertZoom()));
    const QPoint grab((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
    QTest::mouseMove(view, grab);
    qvtest::ProcessFor(100);
    QTest::mousePress(view, Qt::LeftButton, {}, grab);
    QTest::mouseMove(view, grab - QPoint(0, 2 * row));
    QTest::mouseRelease(view, Qt::LeftButton, {}, grab - QPoint(0, 2 * row));
    qvtest::ProcessFor(300);
    // The model was made again from the score: the note stands two semitones up, with a score partner.
    const CMidiNote* moved = ScoreTrackNoteAt(track, tick, pitch + 2);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved->GetScorePartner(), nullptr);
    EXPECT_TRUE(document->GetHistory().CanUndo());
    EXPECT_NE(SavedScoreBytes(*document), before);
    if (out != nullptr) frame.screen()->grabWindow(0).save(QString::fromLocal8Bit(out) + QStringLiteral("/score-piano-roll-moved.png"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    qvtest::ProcessFor(300);
    EXPECT_EQ(SavedScoreBytes(*document), before);
    EXPECT_NE(ScoreTrackNoteAt(track, tick, pitch), nullptr);
}

// The first notes of the first track that has notes, in the order of their measures.
std::vector<CMidiNote*> FirstNotes(CMidiPart& part, size_t count, CMidiTrack*& track) {
    std::vector<CMidiNote*> notes;
    for (int t = 0; t < part.GetTrackCount() && notes.empty(); ++t) {
        track = part.GetTrack(t);
        for (int m = 0; m < track->GetMeasureCount() && notes.size() < count; ++m) {
            CMidiMeasure* measure = track->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount() && notes.size() < count; ++i) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
                if (note != nullptr && note->GetTiePrevious() == nullptr &&
                    (notes.empty() || note->GetAbsoluteTime() > notes.back()->GetAbsoluteTime()))
                    notes.push_back(note);
            }
        }
    }
    return notes;
}

// The tune's event list shows its events with their times, pitches and velocities; sung words
// given to its first notes (one undo step) show in the karaoke window, the current one lit at the
// play position.
TEST_F(RealWindowPianoRoll, TheEventListAndTheKaraokeOfAMidiFileShowWhatItHolds) {
    QV_REQUIRE_X_SERVER();
    if (!std::filesystem::exists(kTune)) GTEST_SKIP() << "needs Debian's planetblupi-music-midi";
    ASSERT_TRUE(Start());
    CMainFrame& frame = *m_app->GetMainFrame();
    frame.setGeometry(0, 0, 1280, 900);
    frame.show();
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(kTune));
    ASSERT_NE(document, nullptr);
    CMidiTrack* track = nullptr;
    const std::vector<CMidiNote*> notes = FirstNotes(*document->GetMidi()->GetPart(0), 6, track);
    ASSERT_EQ(notes.size(), 6u);

    // The track's event list, as its header in the overview opens it.
    ASSERT_NE(OpenMidiView(*document, qvmidiwindow::kEventList, track->GetPart(), track), nullptr);
    CMidiEventList* list = nullptr;
    for (CView* each : document->GetViews()) list = list != nullptr ? list : dynamic_cast<CMidiEventList*>(each);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetTrack(), track);
    list->GetParentFrame()->setGeometry(0, 0, 900, 600);
    list->GetParentFrame()->raise();
    qvtest::ProcessFor(500);
    CMidiEventListBox& box = list->GetListBox().GetBox();
    EXPECT_GE(box.GetRowCount(), 6);
    // The pointer right of the list's buttons, so that none is lit.
    QTest::mouseMove(list, QPoint(list->width() - 10, 5));
    EXPECT_TRUE(qvtest::MatchesReference(Grab(list), Reference("event-list-music002.png"),
                                         std::string(qvtest::kBinaryDir) + "/rendered"));

    // Words for the first six notes, as a user's edit: one undo step.
    const char* const words[] = {"Pla", "net ", "Blu", "pi ", "sings ", "on"};
    CUndoTransaction& transaction = document->GetTransaction();
    transaction.Begin(0);
    for (size_t i = 0; i < notes.size(); ++i) {
        const int32_t id = transaction.NextObjectId();
        transaction.Add(std::make_unique<COpMidiEventIns>(notes[i]->GetMeasure(), id, notes[i]->GetTime(),
                                                          CMidiTrackEvent::kStatusMeta, 5));
        auto* lyric = dynamic_cast<CMidiMetaText*>(notes[i]->GetMeasure()->FindEventById(id));
        ASSERT_NE(lyric, nullptr);
        lyric->ChangeText(transaction, words[i]);
    }
    transaction.Commit();
    document->UpdateAllViews(nullptr, 0, nullptr);

    ASSERT_TRUE(document->OnCmdMsg(qvmidiwindow::kCmdKaraoke, nullptr));
    CMidiKaraokeView* karaoke = nullptr;
    for (CView* each : document->GetViews()) karaoke = karaoke != nullptr ? karaoke : dynamic_cast<CMidiKaraokeView*>(each);
    ASSERT_NE(karaoke, nullptr);
    karaoke->GetParentFrame()->setGeometry(0, 0, 900, 400);
    karaoke->GetParentFrame()->raise();
    // The play position on the third word.
    const int32_t at = notes[2]->GetAbsoluteTime() + 1;
    CPlayTimeHint hint(document->GetMidi(), {at}, at, true, false, true);
    document->UpdateAllViews(nullptr, CPlayTimeHint::kCode, &hint);
    qvtest::ProcessFor(300);
    EXPECT_EQ(karaoke->GetCurrentTick(), at);
    int sung = 0;
    for (const TKaraokeLine& line : karaoke->GetLines().GetLines()) {
        if (line.track != track) continue;
        ++sung;
        // The words, with empty syllables standing for the measures before them.
        std::vector<std::string> lyrics;
        for (const TKaraokeSyllable& syllable : line.syllables)
            if (!syllable.lyric.empty()) lyrics.push_back(syllable.lyric);
        EXPECT_EQ(lyrics, std::vector<std::string>(std::begin(words), std::end(words)));
        ASSERT_GE(line.cursor, 0);
        ASSERT_LT(size_t(line.cursor), line.syllables.size());
        EXPECT_EQ(line.syllables[size_t(line.cursor)].lyric, "Blu");
    }
    EXPECT_EQ(sung, 1);
    EXPECT_TRUE(qvtest::MatchesReference(Grab(karaoke), Reference("karaoke-music002.png"),
                                         std::string(qvtest::kBinaryDir) + "/rendered"));
    // Undo takes the words away again.
    ASSERT_TRUE(document->GetHistory().Undo());
    document->UpdateAllViews(nullptr, 0, nullptr);
    qvtest::ProcessFor(200);
    for (const TKaraokeLine& line : karaoke->GetLines().GetLines()) {
        for (const TKaraokeSyllable& syllable : line.syllables) EXPECT_EQ(syllable.lyric, "");
    }
}

TEST(MidiViewMenus, TheMidiMenuHoldsTheEditSnapAndWindowCommands) {
    std::map<int, std::string> items;
    for (const TMenuItem& item : GetMenuResource())
        if (std::find(item.menus.begin(), item.menus.end(), 20753) != item.menus.end()) items[item.id] = item.text;
    EXPECT_EQ(items[22465], "&Velocity/Duration...");
    EXPECT_EQ(items[57643], "&Undo");
    EXPECT_EQ(items[22405], "Eighth Triplet");
    EXPECT_EQ(items[33131], "&Piano Roll");
    EXPECT_EQ(items[33216], "Show Actual Playback");
}

}  // namespace
