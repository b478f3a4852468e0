/*
 * Checks how a choice of tracks, a time range and channels becomes a note selection in the model.
 * The fixture builds a small part and keeps pointers to its four notes, and Selected() turns their
 * flags into a string such as "1101" that each test compares. One test calls the static Select
 * directly with a table of choices. The others create the dialog, work its controls by id and read
 * the outcome from the controls or from the notes.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <string>
#include <vector>

#include "app/dialogs/MidiSelectionDialog.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/qt/WinApp.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

// Two tracks of four 480-tick systems: track 1 holds channel 1 notes at 120 and 600 and a channel 2
// note at 360; track 2 a channel 1 note at 240.
class MidiSelectionDialogTest : public ::testing::Test {
protected:
    // The Qt application has to exist before a test creates a dialog. A failed ASSERT here ends
    // the setup, and gtest then skips the test body, so the tests can use the pointers unchecked.
    void SetUp() override {
        EnsureQtApplication();
        part = qvtest::MakePlainPart(root, 2, 4);
        first = part->GetTrack(1);
        second = part->GetTrack(2);
        CMidiInstrument* one = root.CreateChannelInstrument(0);
        CMidiInstrument* two = root.CreateChannelInstrument(1);
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        // The slot number is the track and the time counts from the start of the system, so 120 in
        // system 1 is tick 600. The order of this list fixes the digits of Selected(): channel 1
        // at 120, channel 2 at 360, channel 1 at 600, then the note of track 2.
        notes = {qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 120, 60, 60, one, root.NewObjectId()),
                 qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 360, 60, 62, two, root.NewObjectId()),
                 qvtest::AddNote(part->GetSystem(1)->GetMeasureSlot(1), 120, 60, 64, one, root.NewObjectId()),
                 qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(2), 240, 60, 67, one, root.NewObjectId())};
        for (int t = 0; t < part->GetTrackCount(); ++t) part->GetTrack(t)->PlaceEndOfTrackAtEnd();
    }
    // Which of the notes are selected, "1" or "0" each.
    std::string Selected() const {
        std::string text;
        for (const CMidiNote* note : notes) text += note->IsSelected() ? '1' : '0';
        return text;
    }
    qvtest::TFakeDocument doc;
    // A reference into doc, so doc must stay declared before it: members are initialised in order
    // of declaration.
    CMidi& root = doc.root;
    CMidiPart* part = nullptr;
    CMidiTrack* first = nullptr;
    CMidiTrack* second = nullptr;
    std::vector<CMidiNote*> notes;
};

// The mask has one bit per channel counted from 0, so 1u << 1 picks channel 2 and gives "0100",
// the note at 360. The range 0 to 480 leaves out the note at 600, hence "1101". With whole set,
// range and mask do not count: mask 1u still selects the channel 2 note, giving "1110".
TEST_F(MidiSelectionDialogTest, OKReplacesTheSelectionWithTheTracksRangeAndChannels) {
    struct TCase {
        const char* name;
        bool firstTrack, secondTrack, whole;
        int32_t from, to;
        uint32_t mask;
        const char* selected;
    } const cases[] = {
        {"whole ignores the channels", true, false, true, 0, 0, 1u, "1110"},
        {"range of both tracks", true, true, false, 0, 480, 0xFFFFFFFFu, "1101"},
        {"range of one channel", true, true, false, 0, 480, 1u << 1, "0100"},
        {"no track", false, false, false, 0, 480, 0xFFFFFFFFu, "0000"},
    };
    for (const TCase& c : cases) {
        // Selected beforehand so that a row expecting "0" in the last place also proves that the
        // old selection is dropped. The rows share one model, so each also starts with what the
        // row before it selected.
        notes[3]->Select();
        std::vector<CMidiTrack*> tracks;
        if (c.firstTrack) tracks.push_back(first);
        if (c.secondTrack) tracks.push_back(second);
        CMidiSelectionDialog::Select(root, tracks, c.whole, c.from, c.to, c.mask);
        EXPECT_EQ(Selected(), c.selected) << c.name;
    }
}

TEST_F(MidiSelectionDialogTest, TheTrackTimeAndVoiceChoicesFollowEachOther) {
    CMidiSelectionDialog dialog(root, nullptr, std::vector<COLORREF>(16, 0x0000FF));
    ASSERT_TRUE(dialog.Create(false));
    // The cast gives null for a missing control as well as for one of another type, and the
    // asserts below stop the test in either case.
    auto* tracks = dynamic_cast<QListWidget*>(dialog.GetDlgItem(CMidiSelectionDialog::kTrackList));
    auto* voices = dynamic_cast<QListWidget*>(dialog.GetDlgItem(CMidiSelectionDialog::kVoiceList));
    ASSERT_NE(tracks, nullptr);
    ASSERT_NE(voices, nullptr);
    // The part's two plain tracks and the fixed track 0 make three rows.
    EXPECT_EQ(tracks->count(), 3);
    EXPECT_EQ(voices->count(), 16);
    EXPECT_TRUE(voices->isHidden());
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CMidiSelectionDialog::kVoicesAll));
    // The whole time, so every track.
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CMidiSelectionDialog::kFull));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CMidiSelectionDialog::kTracksAll));
    EXPECT_EQ(dialog.GetDlgItemText(CMidiSelectionDialog::kTo), root.FormatPosition(root.GetEndTick()));

    // No track: the range collapses; a track again: the whole range comes back.
    dialog.ClickDlgButton(CMidiSelectionDialog::kTracksAll);
    EXPECT_EQ(tracks->selectedItems().size(), 0);
    EXPECT_EQ(dialog.GetTo(), dialog.GetFrom());
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CMidiSelectionDialog::kFull));
    // Row 1 is track 1, the one holding the first three notes. It stays the sole selected track
    // for the rest of the test, so the note of track 2 is not selected by the later OK clicks.
    tracks->item(1)->setSelected(true);
    EXPECT_EQ(dialog.GetTo(), root.GetEndTick());
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CMidiSelectionDialog::kFull));
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CMidiSelectionDialog::kTracksAll));

    // Voices: unchecking All shows the list with the first voice; deselecting it checks All again.
    dialog.ClickDlgButton(CMidiSelectionDialog::kVoicesAll);
    EXPECT_FALSE(voices->isHidden());
    ASSERT_EQ(voices->selectedItems().size(), 1);
    EXPECT_EQ(voices->row(voices->selectedItems().front()), 0);
    voices->item(0)->setSelected(false);
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CMidiSelectionDialog::kVoicesAll));
    EXPECT_TRUE(voices->isHidden());

    // An unreadable position is given back; the "from" passing "to" takes it along.
    dialog.SetDlgItemText(CMidiSelectionDialog::kFrom, ":::");
    // OK with the unreadable text selects nothing and puts the start position back into the field.
    // The dialog can still be used, so the same one takes the corrected value next.
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(Selected(), "0000");
    EXPECT_EQ(dialog.GetDlgItemText(CMidiSelectionDialog::kFrom), root.FormatPosition(0));
    // From 480 to the end, track 1 has just the note at 600. The voices are back on All, so the
    // channel does not narrow this further.
    dialog.SetDlgItemText(CMidiSelectionDialog::kFrom, root.FormatPosition(480));
    dialog.ClickDlgButton(IDOK);
    // The first track from the second measure on.
    EXPECT_EQ(Selected(), "0010");
}

TEST_F(MidiSelectionDialogTest, AllSelectsEverythingAndCloses) {
    CMidiSelectionDialog dialog(root, nullptr, std::vector<COLORREF>(4, 0));
    ASSERT_TRUE(dialog.Create(false));
    // The box starts checked, so this click leaves no track chosen. The "1111" below therefore
    // shows that the All button ignores the choices made in the dialog.
    dialog.ClickDlgButton(CMidiSelectionDialog::kTracksAll);
    dialog.ClickDlgButton(CMidiSelectionDialog::kAll);
    EXPECT_EQ(Selected(), "1111");
}

}  // namespace
