/*
 * Drives the MIDI event list, piano roll and karaoke windows of a running application and checks
 * them against the document they show. A test starts the application, opens a document, opens a
 * view on it and looks that view up, in that order, because the later steps need the earlier ones.
 * It then acts through mouse clicks, typed keys or command numbers and reads the outcome from the
 * events, the undo history, the view's own state or a rendered picture. Most of the tests use a
 * tiny two-note file written on the spot; the last two open a score, where MIDI edits also touch
 * staves and voices.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QPoint>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiNewEventDialog.h"
#include "app/dialogs/MidiVelocityDurationDialog.h"
#include "app/midiviews/MidiEventListView.h"
#include "app/midiviews/MidiKaraokeView.h"
#include "app/midiviews/MidiPianoRollView.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/view/ScoreView.h"
#include "app/shell/Quavertine4App.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/events/MidiTrackEvent.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/core/Files.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::AppTest;

// Format 0, 120 ticks a quarter: the lyric "la" on middle C for a quarter, then "lu" on D.
const std::vector<uint8_t> kSungFile = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120,
    'M', 'T', 'r', 'k', 0, 0, 0, 32,
    0x00, 0xFF, 0x05, 0x02, 'l', 'a',
    0x00, 0x90, 60, 80,
    0x78, 0x80, 60, 0,
    0x00, 0xFF, 0x05, 0x02, 'l', 'u',
    0x00, 0x90, 62, 80,
    0x78, 0x80, 62, 0,
    0x00, 0xFF, 0x2F, 0x00,
};

// The commands that open a window are sent to the document.
constexpr int kCmdPianoRoll = 33131;
constexpr int kCmdEventList = 33132;
constexpr int kCmdKaraokeView = 33134;
// Undo, redo and copy are sent to a view instead, so the tests show that a MIDI window routes them
// itself.
constexpr int kCmdUndo = 57643;
constexpr int kCmdRedo = 57644;
constexpr int kCmdCopy = 57634;

// Adds to the application fixture what these windows need: a small file to open, a way to find a
// view by its class, and picture comparison. Start() must have succeeded before OpenSung() is
// called, since that goes through m_app.
class MidiViewWindowsTest : public AppTest {
protected:
    // Returns an AssertionResult rather than a bool so that EXPECT_TRUE can print the comparison's
    // own message. The reference picture is named relative to the source tree, while the output
    // directory handed along lies in the build tree, apart from the references.
    static ::testing::AssertionResult LooksLike(const QImage& render, const std::string& reference) {
        return qvtest::MatchesReference(render, std::string(qvtest::kSourceDir) + "/tests/app/references/" + reference,
                                        std::string(qvtest::kBinaryDir) + "/rendered");
    }
    // Writes the bytes into the test's own directory and opens them the way a user's file is
    // opened. The events fall at ticks 0, 0, 120, 120 and 240, not counting note-offs, and the row
    // numbers and times in the tests below rest on that. The result is null if the application
    // opens no document of this class, so callers assert on it first.
    CQuavertine4Doc* OpenSung() {
        const std::string path = (m_dir / "Sung.mid").string();
        // EXPECT, not ASSERT: a fatal assertion can only be used in a function returning void. If
        // the write fails the test is marked as failed and still goes on to the open.
        EXPECT_TRUE(qv::WriteFileAtomically(path, kSungFile.data(), kSungFile.size()));
        return dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(path));
    }
    // Finds the document's first view of the given class, or null if it has none. The views are
    // searched afresh on each call and no pointer is kept, so it can also be used to wait until a
    // window has gone.
    template <class TView>
    TView* ViewOf(CQuavertine4Doc& document) {
        for (CView* view : document.GetViews()) {
            if (auto* found = dynamic_cast<TView*>(view)) return found;
        }
        return nullptr;
    }
};

// Types a new velocity into the row's editor and follows it into the note, the row's text, the
// history and the window title, then undoes it and expects all four to be back.
TEST_F(MidiViewWindowsTest, TheEventListEditsAVelocityInPlaceAsOneUndoStep) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdEventList, nullptr));
    CMidiEventList* view = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetTrack(), nullptr);
    CMidiEventListBox& box = view->GetListBox().GetBox();
    // Lyric, note, lyric, note, end of track; the note-offs hidden.
    ASSERT_EQ(box.GetRowCount(), 5);
    // The track holds seven events, and leaving out the two note-offs gives the five rows counted
    // above. This filter must start unticked for the row numbers used here to hold.
    EXPECT_FALSE(view->GetFilterCheck(1)->isChecked());
    // Row 1 is the first note, as row 0 is the lyric at the same tick. The pointer is kept through
    // the edit and the undo, so both are seen to change this very event.
    auto* note = dynamic_cast<CMidiNote*>(box.GetRowEvent(1));
    ASSERT_NE(note, nullptr);

    // A fixed size, so that the grabbed rows have the same dimensions as the reference picture.
    view->resize(760, 400);
    QWidget* rows = view->GetListBox().viewport();
    // The table as it shows: the lyrics and notes with their times, lengths, pitches and velocities.
    EXPECT_TRUE(LooksLike(rows->grab().toImage(), "midi-event-list-rows.png"));
    // The middle of row 1: with rows 20 pixels high, for example, y would be 20 + 10 = 30. This
    // works because the list is not scrolled and the viewport holds rows only.
    const int y = box.GetItemHeight() + box.GetItemHeight() / 2;
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
    ASSERT_EQ(box.GetEditEvent(), note);
    // Column 5 is the last one, the "Other..." of the copied header line, and for a note it holds
    // the velocity.
    auto* velocity = dynamic_cast<QLineEdit*>(box.GetEditor(5));
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->text(), QStringLiteral("80"));
    // Without selecting the old text first, the typed digits would be added to "80" instead of
    // replacing it.
    velocity->selectAll();
    QTest::keyClicks(velocity, QStringLiteral("100"));
    QTest::keyClick(velocity, Qt::Key_Return);
    // Return need not have stored the value by the time the key call returns, so events are
    // processed until the note has it.
    ASSERT_TRUE(qvtest::ProcessUntil([&]() { return note->GetVelocity() == 100; }));
    EXPECT_EQ(box.GetRowEvent(1)->GetParamText(5, 1), "100");
    EXPECT_TRUE(document->GetHistory().CanUndo());
    EXPECT_TRUE(document->IsModified());
    EXPECT_TRUE(view->GetParentFrame()->windowTitle().contains(QStringLiteral("*")));

    ASSERT_TRUE(view->OnCmdMsg(kCmdUndo, nullptr));
    EXPECT_EQ(note->GetVelocity(), 80);
    // One undo empties the history, so the three typed digits and Return made a single step.
    EXPECT_FALSE(document->GetHistory().CanUndo());
    EXPECT_EQ(box.GetRowEvent(1)->GetParamText(5, 1), "80");
    // Back where the file was opened: the window's title loses its mark.
    EXPECT_FALSE(document->IsModified());
    EXPECT_FALSE(view->GetParentFrame()->windowTitle().contains(QStringLiteral("*")));
}

// "New" asks for the kind in "Create New Event" and inserts it at the current row's time, one undo
// step; Cancel there inserts nothing; "Delete" takes the selected rows.
TEST_F(MidiViewWindowsTest, TheEventListsNewAndDeleteButtonsInsertAndRemoveEventsAsOneStepEach) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdEventList, nullptr));
    CMidiEventList* view = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(view, nullptr);
    view->resize(760, 400);
    CMidiEventListBox& box = view->GetListBox().GetBox();
    ASSERT_EQ(box.GetRowCount(), 5);
    QWidget* rows = view->GetListBox().viewport();
    // The second note's row (after the second lyric): the new event goes to its time, 120.
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(20, 3 * box.GetItemHeight() + 4));
    // The new event takes its time from the caret row, so the caret has to be on row 3 before
    // "New" is pressed.
    ASSERT_EQ(box.GetCaretRow(), 3);
    // Cancel goes first: it must leave 5 rows and an empty history, which could not be told apart
    // if the accepted insertion had already added its row and its step.
    for (const bool ok : {false, true}) {
        // The hook stands in for the user while the dialog would be modal. It returns false for
        // any other dialog or when a control is not found, and true once it has filled the dialog
        // in and set the result.
        CDialog::SetModalHook([ok](CDialog& dialog, int& result) {
            auto* chooser = dynamic_cast<CNewEventDialog*>(&dialog);
            if (chooser == nullptr || !chooser->Create(false)) return false;
            auto* type = dynamic_cast<QComboBox*>(chooser->GetDlgItem(CNewEventDialog::kType));
            auto* subtype = dynamic_cast<QComboBox*>(chooser->GetDlgItem(CNewEventDialog::kSubtype));
            if (type == nullptr || subtype == nullptr) return false;
            // Entries are found by the data stored with them, so their order and labels may
            // change. 0xB0 is the MIDI status of a control change, and controller 10 is pan.
            type->setCurrentIndex(type->findData(0xB0));
            subtype->setCurrentIndex(subtype->findData(10));
            chooser->ClickDlgButton(ok ? IDOK : IDCANCEL);
            result = ok ? IDOK : IDCANCEL;
            return true;
        });
        QTest::mouseClick(view->GetNewButton(), Qt::LeftButton);
        // The hook is removed straight after the click, so that it cannot answer a dialog opened
        // later.
        CDialog::SetModalHook({});
        EXPECT_EQ(box.GetRowCount(), ok ? 6 : 5) << ok;
        EXPECT_EQ(document->GetHistory().CountUndoable(), ok ? 1 : 0) << ok;
    }
    // The file has no control events of its own, so whichever one turns up is the inserted one.
    // Searching all rows avoids relying on its place among the events at tick 120.
    const CMidiControlEvent* pan = nullptr;
    for (int row = 0; row < box.GetRowCount(); ++row) {
        if (auto* control = dynamic_cast<const CMidiControlEvent*>(box.GetRowEvent(row))) pan = control;
    }
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->GetOriginalAbsoluteTime(), 120);
    EXPECT_EQ(pan->GetController(), 10);
    EXPECT_EQ(pan->GetChannel(), 0);

    // Delete takes the note selected; undo brings it back.
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(20, box.GetItemHeight() + 4));
    // The pan event went in at tick 120, behind the first note at tick 0, so row 1 is still that
    // note.
    ASSERT_NE(dynamic_cast<CMidiNote*>(box.GetRowEvent(box.GetCaretRow())), nullptr);
    QTest::mouseClick(view->GetDeleteButton(), Qt::LeftButton);
    EXPECT_EQ(box.GetRowCount(), 5);
    // Two steps now: the insertion and the deletion. The first undo brings the note back (6 rows),
    // the second takes the pan event out (5 rows), and the document counts as unmodified again.
    EXPECT_EQ(document->GetHistory().CountUndoable(), 2);
    ASSERT_TRUE(view->OnCmdMsg(kCmdUndo, nullptr));
    EXPECT_EQ(box.GetRowCount(), 6);
    ASSERT_TRUE(view->OnCmdMsg(kCmdUndo, nullptr));
    EXPECT_EQ(box.GetRowCount(), 5);
    EXPECT_FALSE(document->IsModified());
}

// The event list's Velocity/Duration and Snap act on its selected rows, one undo step each.
TEST_F(MidiViewWindowsTest, TheEventListsVelocityDurationAndSnapActOnItsSelection) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdEventList, nullptr));
    CMidiEventList* view = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(view, nullptr);
    view->resize(760, 400);
    CMidiEventListBox& box = view->GetListBox().GetBox();
    QWidget* rows = view->GetListBox().viewport();
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(20, box.GetItemHeight() + 4));
    auto* note = dynamic_cast<CMidiNote*>(box.GetRowEvent(box.GetCaretRow()));
    ASSERT_NE(note, nullptr);
    // Both fields are percentages: 50 turns the velocity 80 into 40, and 150 turns the length 120
    // into 180.
    CDialog::SetModalHook([](CDialog& dialog, int& result) {
        auto* scale = dynamic_cast<CMidiVelocityDurationDialog*>(&dialog);
        if (scale == nullptr || !scale->Create(false)) return false;
        scale->SetDlgItemText(CMidiVelocityDurationDialog::kVelocityEdit, "50");
        scale->SetDlgItemText(CMidiVelocityDurationDialog::kDurationEdit, "150");
        scale->ClickDlgButton(IDOK);
        result = IDOK;
        return true;
    });
    ASSERT_TRUE(view->OnCmdMsg(22465, nullptr));
    CDialog::SetModalHook({});
    EXPECT_EQ(note->GetOriginalVelocity(), 40);
    EXPECT_EQ(note->GetTiedDuration(0), 180);
    EXPECT_EQ(document->GetHistory().CountUndoable(), 1);
    // Snap to quarters: a length of 180 rounds up to 240.
    ASSERT_TRUE(view->OnCmdMsg(22406, nullptr));
    // 180 is one and a half quarters of 120 ticks, exactly halfway between 120 and 240, so this
    // also pins down which way a tie goes.
    EXPECT_EQ(note->GetTiedDuration(0), 240);
    EXPECT_EQ(document->GetHistory().CountUndoable(), 2);
    // Two undos for two steps, the snap first and then the scaling, which gives 80 and 120 again.
    ASSERT_TRUE(view->OnCmdMsg(kCmdUndo, nullptr));
    ASSERT_TRUE(view->OnCmdMsg(kCmdUndo, nullptr));
    EXPECT_EQ(note->GetOriginalVelocity(), 80);
    EXPECT_EQ(note->GetTiedDuration(0), 120);
}

// The piano roll deletes the notes the event list shows, one of them open in its in-place editor;
// undo and redo there bring them back and take them again: the list's rows and editor follow,
// and the list draws what the model holds each time.
TEST_F(MidiViewWindowsTest, TheEventListFollowsNotesDeletedUndoneAndRedoneInThePianoRoll) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdPianoRoll, nullptr));
    CMidiPianoRollView* roll = ViewOf<CMidiPianoRollView>(*document);
    ASSERT_NE(roll, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdEventList, nullptr));
    CMidiEventList* view = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(view, nullptr);
    // Both windows must show the same track, or deleting in the roll would leave the list
    // untouched and prove nothing.
    ASSERT_EQ(view->GetTrack(), roll->GetPianoRoll()->GetTrack());
    view->resize(760, 400);
    CMidiEventListBox& box = view->GetListBox().GetBox();
    QWidget* rows = view->GetListBox().viewport();
    ASSERT_EQ(box.GetRowCount(), 5);
    const int y = box.GetItemHeight() + box.GetItemHeight() / 2;
    QTest::mouseClick(rows, Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
    ASSERT_NE(box.GetEditEvent(), nullptr);
    // The rows' kinds and times; events of one tick in any order.
    const auto kinds = [&]() {
        std::vector<std::string> shown;
        for (int row = 0; row < box.GetRowCount(); ++row) {
            const CMidiTrackEvent* event = box.GetRowEvent(row);
            shown.push_back(std::to_string(event->GetAbsoluteTime()) + " " + event->GetParamText(0, 1));
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    // Taken before anything is deleted, as the state every undo must return to. Sorting compares
    // the rows as a set, so the lyric and note of one tick may come back in either order.
    const std::vector<std::string> all = kinds();

    ASSERT_TRUE(roll->OnCmdMsg(CMidiPianoRollView::kCmdSelectAll, nullptr));
    // The open editor belongs to one of the notes being deleted, so it has to close along with its
    // row. Five rows less two notes leave the two lyrics and the end of track. The grab that
    // follows makes the list paint its rows at once, which would reach any event it still held
    // wrongly.
    ASSERT_TRUE(roll->OnCmdMsg(CMidiPianoRollView::kCmdDelete, nullptr));
    EXPECT_EQ(box.GetEditEvent(), nullptr);
    EXPECT_EQ(box.GetRowCount(), 3);
    for (int row = 0; row < box.GetRowCount(); ++row) EXPECT_EQ(dynamic_cast<CMidiNote*>(box.GetRowEvent(row)), nullptr);
    (void)rows->grab();

    ASSERT_TRUE(roll->OnCmdMsg(CMidiScrView::kCmdUndo, nullptr));
    EXPECT_EQ(kinds(), all);
    std::vector<int> pitches;
    for (int row = 0; row < box.GetRowCount(); ++row)
        if (const auto* note = dynamic_cast<const CMidiNote*>(box.GetRowEvent(row))) pitches.push_back(note->GetPitch());
    // Not sorted, unlike the kinds: the notes lie at ticks 0 and 120, so their order in the list
    // is fixed.
    EXPECT_EQ(pitches, (std::vector<int>{60, 62}));
    (void)rows->grab();

    ASSERT_TRUE(roll->OnCmdMsg(CMidiScrView::kCmdRedo, nullptr));
    EXPECT_EQ(box.GetRowCount(), 3);
    EXPECT_EQ(box.GetEditEvent(), nullptr);
    (void)rows->grab();
    // A second undo after the redo, since the notes were taken out once more and must come back
    // just the same.
    ASSERT_TRUE(roll->OnCmdMsg(CMidiScrView::kCmdUndo, nullptr));
    EXPECT_EQ(kinds(), all);
}

// Copies two rows that are not neighbours and checks the text: a header line, then one
// tab-separated line for each selected row.
TEST_F(MidiViewWindowsTest, EditCopyPutsTheSelectedRowsOnTheClipboardAsText) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdEventList, nullptr));
    CMidiEventList* view = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(view, nullptr);
    CMidiEventListBox& box = view->GetListBox().GetBox();
    box.ClickRow(1, false, false);
    // Adds row 3 while keeping row 1. The lyric in row 2 between them stays unselected, as the
    // copied lines show.
    box.ClickRow(3, true, false);
    ASSERT_TRUE(view->OnCmdMsg(kCmdCopy, nullptr));
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // The text ends with a line break, so splitting it yields a fourth, empty piece.
    ASSERT_EQ(lines.size(), 4);  // three lines, each ended
    EXPECT_EQ(lines[0], QStringLiteral("Type\tVoice\tTime\tDuration\tPitch\tOther..."));
    // Values are shown as the list displays them: channel 0 as voice 1, bars and beats counted
    // from 1, and pitch 60 as C-5. The second note, at tick 120, is therefore at 1:2:0000, while a
    // length of one quarter reads 0:1:0000.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Note On\t1\t1:1:0000\t0:1:0000\tC-5\t80")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Note On\t1\t1:2:0000\t0:1:0000\tD-5\t80")));
}

// Sends the same play position twice, with the option off and then on. Only the second may scroll
// the list, so the option alone makes the difference.
TEST_F(MidiViewWindowsTest, TheEventListFollowsPlaybackOnlyWithScrollWhenPlaying) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdEventList, nullptr));
    CMidiEventList* view = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(view, nullptr);
    const CMidiEventListBox& box = view->GetListBox().GetBox();
    EXPECT_FALSE(view->IsScrollWhenPlaying());
    // At tick 130 the first row at or after the position is the end of the track (row 4).
    CPlayTimeHint hint(document->GetMidi(), {130}, 130, true, false, true);
    document->UpdateAllViews(nullptr, CPlayTimeHint::kCode, &hint);
    EXPECT_EQ(box.GetTopRow(), 0);
    view->SetScrollWhenPlaying(true);
    document->UpdateAllViews(nullptr, CPlayTimeHint::kCode, &hint);
    EXPECT_EQ(box.GetTopRow(), 4);
}

// With no other track to move to, the list has nothing left to show once its track is deleted, and
// its window must close even with an editor open.
TEST_F(MidiViewWindowsTest, RemovingTheOnlyTrackClosesTheWindow) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdEventList, nullptr));
    CMidiEventList* view = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(view, nullptr);
    CMidiTrack* shown = view->GetTrack();
    ASSERT_NE(shown, nullptr);
    // No neighbour on either side proves that this is the only track.
    ASSERT_EQ(document->GetMidi()->GetNextTrack(shown), nullptr);
    ASSERT_EQ(document->GetMidi()->GetPreviousTrack(shown), nullptr);
    // ">" past the last track comes round to the first: the same one here.
    view->ShowNextTrack(true);
    EXPECT_EQ(view->GetTrack(), shown);
    // An edit is open on the track that goes.
    view->GetListBox().GetBox().ClickRow(1, false, false);
    ASSERT_NE(view->GetListBox().GetBox().GetEditEvent(), nullptr);
    shown->DeleteTrack(document->GetTransaction());
    // The window may close only after DeleteTrack has returned, so events are processed until it
    // is gone. The view is looked up again each time because the pointer from above must not be
    // used once the window may have closed.
    ASSERT_TRUE(qvtest::ProcessUntil([&]() { return ViewOf<CMidiEventList>(*document) == nullptr; }));
}

// Sends a play position and checks it in three places: the tick the view stores, the picture it
// paints and the syllable its line has reached.
TEST_F(MidiViewWindowsTest, TheKaraokeViewFollowsThePlayPosition) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdKaraokeView, nullptr));
    CMidiKaraokeView* view = ViewOf<CMidiKaraokeView>(*document);
    ASSERT_NE(view, nullptr);
    // -1 stands for no play position received yet.
    EXPECT_EQ(view->GetCurrentTick(), -1);
    // One line: the file's track with its two syllables.
    int sung = 0;
    // Lines without height take up no room in the window and are skipped; exactly one line must
    // remain.
    for (const TKaraokeLine& line : view->GetLines().GetLines()) {
        if (line.height > 0) {
            ++sung;
            // A fatal check, because the lines below index the first two syllables.
            ASSERT_GE(line.syllables.size(), 2u);
            EXPECT_EQ(line.syllables[0].lyric, "la");
            EXPECT_EQ(line.syllables[1].lyric, "lu");
            EXPECT_EQ(line.syllables[1].start, 120);
        }
    }
    EXPECT_EQ(sung, 1);
    CPlayTimeHint hint(document->GetMidi(), {130}, 130, true, false, true);
    document->UpdateAllViews(nullptr, CPlayTimeHint::kCode, &hint);
    EXPECT_EQ(view->GetCurrentTick(), 130);
    // Painted at that tick, the line stands on its second syllable, drawn in the current lyric's colour.
    view->resize(600, 300);
    const QImage picture = view->grab().toImage();
    EXPECT_TRUE(LooksLike(picture, "midi-karaoke-second-syllable.png"));
    // Looks for one pixel of exactly the current lyric's colour and stops at the first hit. This
    // check reads the colour from the settings and so does not depend on the reference picture.
    bool current = false;
    const COLORREF colour = view->GetLines().GetSettings().currentLyric;
    for (int y = 0; y < picture.height() && !current; ++y) {
        for (int x = 0; x < picture.width() && !current; ++x) {
            current = picture.pixelColor(x, y) == QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
        }
    }
    EXPECT_TRUE(current);
    // Read after the picture was grabbed. Tick 130 is past the second syllable's start at 120, so
    // the cursor is index 1.
    for (const TKaraokeLine& line : view->GetLines().GetLines()) {
        if (line.height > 0) EXPECT_EQ(line.cursor, 1);
    }
    // A negative position (no play position) changes nothing.
    CPlayTimeHint none(document->GetMidi(), {-1}, -1, false, false, true);
    document->UpdateAllViews(nullptr, CPlayTimeHint::kCode, &none);
    EXPECT_EQ(view->GetCurrentTick(), 130);
}

// Runs menu commands on the karaoke view and checks that each one both stores its preference and
// changes the settings the lines are drawn with.
TEST_F(MidiViewWindowsTest, ChoosingTheLargestTextStoresItAndDrawsSixtyPixelText) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSung();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->OnCmdMsg(kCmdKaraokeView, nullptr));
    CMidiKaraokeView* view = ViewOf<CMidiKaraokeView>(*document);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetLines().GetSettings().textHeight, 40);
    ASSERT_TRUE(view->OnCmdMsg(CMidiKaraokeView::kCmdTextSizeLargest, nullptr));
    EXPECT_EQ(m_app->GetPrefInt(kPrefKaraokeTextSize), 4);
    EXPECT_EQ(view->GetLines().GetSettings().textHeight, 60);
    // The same command number with a CCmdUI asks for the menu item's state instead of carrying the
    // command out, and the chosen size must come back checked.
    CCmdUI largest(CMidiKaraokeView::kCmdTextSizeLargest);
    view->OnCmdMsg(CMidiKaraokeView::kCmdTextSizeLargest, &largest);
    EXPECT_TRUE(largest.IsChecked());
    // Ball mode and dashes go the same way.
    ASSERT_TRUE(view->OnCmdMsg(CMidiKaraokeView::kCmdScrollBall, nullptr));
    EXPECT_EQ(m_app->GetPrefInt(kPrefKaraokeScrolling), 1);
    EXPECT_TRUE(view->GetLines().GetSettings().ballScroll);
    ASSERT_TRUE(view->OnCmdMsg(CMidiKaraokeView::kCmdShowDashes, nullptr));
    EXPECT_TRUE(m_app->GetPrefBool(kPrefKaraokeShowDashes));
    // With dashes a syllable shows its joiner: the word end's blank before the space between syllables.
    for (const TKaraokeLine& line : view->GetLines().GetLines()) {
        if (line.height > 0) EXPECT_EQ(line.syllables[0].layout, "la  ");
    }
}

}  // namespace

namespace {

// An undo or redo taken in a score's event list leaves the score laid out as one taken in the
// score's window does: the note the step takes away or brings back is drawn so.
TEST_F(MidiViewWindowsTest, UndoAndRedoInAScoresEventListLayTheScoreOutAgain) {
    ASSERT_TRUE(Start());
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(document, nullptr);
    CQuavertine4View* score = ViewOf<CQuavertine4View>(*document);
    ASSERT_NE(score, nullptr);
    // A fixed size, so that the pictures taken below can be compared pixel by pixel.
    score->resize(900, 600);
    // Goes on to the first track that belongs to a staff, since only such a track has notes drawn
    // in the score.
    CMidiTrack* track = document->GetMidi()->GetFirstTrack();
    while (track != nullptr && track->GetStaff() == nullptr) track = document->GetMidi()->GetNextTrack(track);
    ASSERT_NE(track, nullptr);
    ASSERT_NE(OpenMidiView(*document, qvmidiwindow::kEventList, track->GetPart(), track), nullptr);
    CMidiEventList* list = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(list, nullptr);
    // The page, without the scroll bars' corner, whose button follows the focus.
    const auto render = [&]() {
        // Gives pending layout and painting time to finish; without it the picture could still
        // show the state before the step.
        qvtest::ProcessFor(50);
        const QImage whole = score->grab().toImage();
        return whole.copy(0, 0, whole.width() - 20, whole.height() - 20);
    };
    const QImage opened = render();
    // 0x90 is the MIDI status of a note-on, so this adds a note at the list's current position.
    ASSERT_TRUE(list->GetListBox().GetBox().InsertEvent(0x90, 0));
    const QImage inserted = render();
    // The insertion must be visible in the picture, or the two comparisons below would hold even
    // if undo and redo drew nothing new.
    ASSERT_NE(inserted, opened);

    // Sent to the event list, not to the score: the step must reach the score's layout from the
    // other window.
    ASSERT_TRUE(list->OnCmdMsg(kCmdUndo, nullptr));
    EXPECT_EQ(render(), opened);
    ASSERT_TRUE(list->OnCmdMsg(kCmdRedo, nullptr));
    EXPECT_EQ(render(), inserted);
}

// A note the Sonatina's event list adds opens a voice of its own, which plays the staff's program:
// the list shows no second "Program Change" row.
TEST_F(MidiViewWindowsTest, ANewNoteInAScoresEventListBringsNoSecondProgramChange) {
    ASSERT_TRUE(Start());
    auto* document = dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample("Sonatina.enf", "Sonatina.enf")));
    ASSERT_NE(document, nullptr);
    CMidiTrack* track = document->GetMidi()->GetFirstTrack();
    while (track != nullptr && track->GetStaff() == nullptr) track = document->GetMidi()->GetNextTrack(track);
    ASSERT_NE(track, nullptr);
    ASSERT_NE(OpenMidiView(*document, qvmidiwindow::kEventList, track->GetPart(), track), nullptr);
    CMidiEventList* list = ViewOf<CMidiEventList>(*document);
    ASSERT_NE(list, nullptr);
    // Counts the track's program changes by starting from null and passing each event found back
    // in, until null ends the search. It reads the track itself, so events that the list filters
    // out would be counted too.
    const auto programChanges = [track] {
        int count = 0;
        for (const CMidiTrackEvent* event = track->FindNextEventOfKind(nullptr, CMidiTrackEvent::kStatusProgramChange, 0);
             event != nullptr; event = track->FindNextEventOfKind(event, CMidiTrackEvent::kStatusProgramChange, 0)) {
            ++count;
        }
        return count;
    };
    const int before = programChanges();
    // Exactly one to begin with, so that a second one brought in by the new note would show as 2.
    ASSERT_EQ(before, 1);
    ASSERT_TRUE(list->GetListBox().GetBox().InsertEvent(0x90, 0));
    qvtest::ProcessFor(50);
    EXPECT_EQ(programChanges(), before);
    ASSERT_TRUE(list->OnCmdMsg(kCmdUndo, nullptr));
    // Undo must not take the original program change away together with the note.
    EXPECT_EQ(programChanges(), before);
}

}  // namespace
