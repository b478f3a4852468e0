/*
 * Checks the dialog that chooses a kind of view and the track it opens on. The kind, for the piano
 * roll together with the file's format, decides which tracks fill the list; OK turns the current
 * row back into a track pointer. The tests compare pointers, so a wrong track or a wrong order
 * shows at once.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include <vector>

#include "app/dialogs/MidiNewViewDialog.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/qt/WinApp.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

// Two parts: the first with its fixed track and two more, the second with its fixed track and one.
class MidiNewViewDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        first = qvtest::MakePlainPart(doc.root, 2, 1);
        second = qvtest::MakePlainPart(doc.root, 1, 1);
        doc.root.SetSmfFormat(1);
    }
    std::vector<CMidiTrack*> Listed(const CMidiNewView& dialog) const {
        std::vector<CMidiTrack*> tracks;
        for (int row = 0; row < dialog.GetListedCount(); ++row) tracks.push_back(dialog.GetListedTrack(row));
        return tracks;
    }
    static QListWidget* List(CDialog& dialog) { return dynamic_cast<QListWidget*>(dialog.GetDlgItem(CMidiNewView::kList)); }

    qvtest::TUndoDocument doc;
    CMidiPart* first = nullptr;
    CMidiPart* second = nullptr;
};

TEST_F(MidiNewViewDialogTest, EachKindListsItsTracksAndChoosesItsFirst) {
    CMidiTrack* fixed = first->GetTrack(0);
    CMidiTrack* a = first->GetTrack(1);
    CMidiTrack* b = first->GetTrack(2);
    CMidiTrack* c = second->GetTrack(1);
    struct Case {
        int kind;
        int format;
        std::vector<CMidiTrack*> listed;
        CMidiTrack* chosen;
        bool listEnabled;
    };
    // The model has five tracks, but the kinds that list single tracks leave out the second part's
    // fixed one; the overview shows it as that part's first. In format 0 a piano roll does list
    // the first part's fixed track, yet it still proposes a, the first ordinary one.
    const Case cases[] = {
        // A piano roll shows no fixed track of a multi-track file, nor another part's.
        {CMidiNewView::kPianoRoll, 1, {a, b, c}, a, true},
        {CMidiNewView::kPianoRoll, 0, {fixed, a, b, c}, a, true},
        {CMidiNewView::kEventList, 1, {fixed, a, b, c}, fixed, true},
        // The overview lists the parts, each by its first track.
        {CMidiNewView::kOverview, 1, {fixed, second->GetTrack(0)}, fixed, true},
        {CMidiNewView::kKaraoke, 1, {fixed, a, b, c}, fixed, false},
    };
    for (const Case& k : cases) {
        // Set before the dialog is built, because the piano roll's list depends on the format.
        doc.root.SetSmfFormat(k.format);
        CMidiNewView dialog(doc.root, k.kind);
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_EQ(Listed(dialog), k.listed) << k.kind << " format " << k.format;
        // For karaoke the list is filled but disabled; OK then still answers with the track of its
        // first row.
        EXPECT_EQ(List(dialog)->isEnabled(), k.listEnabled) << k.kind;
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.GetKind(), k.kind);
        EXPECT_EQ(dialog.GetTrack(), k.chosen) << k.kind << " format " << k.format;
    }
}

TEST_F(MidiNewViewDialogTest, ChangingTheKindRefillsTheListAndOkTakesTheChosenRow) {
    // Without a kind given, the dialog starts on the overview with one row per part, two here.
    CMidiNewView dialog(doc.root);
    ASSERT_TRUE(dialog.Create(false));
    auto* kind = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CMidiNewView::kKind));
    EXPECT_EQ(kind->currentText().toStdString(), "Over view");
    EXPECT_EQ(kind->itemText(0).toStdString(), "Piano roll");
    EXPECT_EQ(dialog.GetListedCount(), 2);
    // The kind constants double as rows of this combo box.
    kind->setCurrentIndex(CMidiNewView::kEventList);
    // Three tracks of the first part and one of the second, whose fixed track stays out, make four
    // rows. Row 3 is therefore track 1 of the second part.
    ASSERT_EQ(dialog.GetListedCount(), 4);
    List(dialog)->setCurrentRow(3);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetKind(), CMidiNewView::kEventList);
    EXPECT_EQ(dialog.GetTrack(), second->GetTrack(1));
}

TEST_F(MidiNewViewDialogTest, ARootWithoutTracksChoosesNone) {
    qvtest::TUndoDocument empty;
    CMidiNewView dialog(empty.root, CMidiNewView::kPianoRoll);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(dialog.GetListedCount(), 0);
    // OK is accepted with nothing to choose, so whoever uses the result has to check the track for
    // null.
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetTrack(), nullptr);
}

}  // namespace
