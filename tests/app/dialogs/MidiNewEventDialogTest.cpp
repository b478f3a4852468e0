/*
 * Checks the dialog that picks the kind of a new MIDI event. KindsFor narrows the kinds by a
 * filter, by whether the model belongs to a score and by whether the track is the fixed one, and
 * the dialog lists what is left. The chosen type decides what the subtype list offers, and OK
 * turns both choices into a status byte and a subtype number.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include <algorithm>
#include <string>
#include <vector>

#include "app/dialogs/MidiNewEventDialog.h"
#include "platform/qt/WinApp.h"

namespace {

QComboBox* Combo(CDialog& dialog, int id) { return dynamic_cast<QComboBox*>(dialog.GetDlgItem(id)); }

std::vector<std::string> Texts(QComboBox* combo) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i).toStdString());
    return texts;
}

TEST(NewEventDialog, OffersTheKindsOfTheFilterInTheirOrder) {
    EnsureQtApplication();
    struct Case {
        uint16_t filter;
        bool scoreLinked;
        bool fixed;
        std::vector<std::string> kinds;
    };
    // The first two cases differ by the two "System Exclusive" entries that a score drops: nine
    // kinds become seven. The filter 0x0010 brings both of them by itself, so one bit can stand
    // for two entries.
    const Case cases[] = {
        {0x7FFF, false, false,
         {"Note On", "Control Change", "System Exclusive", "System Exclusive", "Program Change", "Poly. key press.",
          "Channel Presure", "Pitch Bend Change", "Meta Event"}},
        // A score's model: no note-offs and no system exclusive.
        {0x7FFF, true, false,
         {"Note On", "Control Change", "Program Change", "Poly. key press.", "Channel Presure", "Pitch Bend Change", "Meta Event"}},
        {0x7FFF, true, true, {"Meta Event"}},
        {0x0002, false, false, {"Note On"}},
        {0x0010, false, false, {"System Exclusive", "System Exclusive"}},
    };
    for (const Case& c : cases) {
        // 0x90, the status of a note-on, is the type to start with. Two of the cases offer no
        // note-on, and the list has to be built there as well.
        CNewEventDialog dialog(CNewEventDialog::KindsFor(c.filter, c.scoreLinked, c.fixed), 0x90, c.scoreLinked, c.fixed);
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_EQ(Texts(Combo(dialog, CNewEventDialog::kType)), c.kinds) << c.filter << c.scoreLinked << c.fixed;
    }
}

TEST(NewEventDialog, ControllersAndMetaEventsTakeASubtype) {
    EnsureQtApplication();
    CNewEventDialog dialog(CNewEventDialog::kAllKinds, 0x90, false, false);
    ASSERT_TRUE(dialog.Create(false));
    QComboBox* type = Combo(dialog, CNewEventDialog::kType);
    QComboBox* subtype = Combo(dialog, CNewEventDialog::kSubtype);
    EXPECT_EQ(type->currentText().toStdString(), "Note On");
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CNewEventDialog::kSubtype));
    EXPECT_EQ(subtype->count(), 0);

    // Qt signals the new row at once, so the subtype list is already refilled when the next lines
    // read it.
    type->setCurrentIndex(1);
    ASSERT_TRUE(dialog.IsDlgItemEnabled(CNewEventDialog::kSubtype));
    EXPECT_EQ(subtype->currentText().toStdString(), "@ Bank");
    for (const std::string& name : Texts(subtype)) EXPECT_NE(name, "@ Undefined");
    // Row 2 is also controller 2, because the undefined controllers left out of the list begin at
    // 3. Further down, a row is no longer the controller's number.
    subtype->setCurrentIndex(2);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetStatus(), 0xB0);
    EXPECT_EQ(dialog.GetSubtype(), 2) << "Breath";

    type->setCurrentIndex(type->count() - 1);
    const std::vector<std::string> metas = Texts(subtype);
    EXPECT_EQ(metas.size(), 17u);
    EXPECT_EQ(std::count(metas.begin(), metas.end(), "# End of Track"), 0);
    EXPECT_EQ(std::count(metas.begin(), metas.end(), "# Undefined"), 0);
    // Found by name because the type numbers have gaps and the row does not give them: this entry
    // has to answer 0x20.
    subtype->setCurrentIndex(int(std::find(metas.begin(), metas.end(), "# Channel Prefix") - metas.begin()));
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetStatus(), 0xFF);
    EXPECT_EQ(dialog.GetSubtype(), 0x20);
}

TEST(NewEventDialog, AFixedTracksScoreMeasureTakesOnlyTempoAndTimeSignature) {
    EnsureQtApplication();
    // With both flags set the meta event is the sole type, so the subtype list is filled from the
    // start without a choice of type.
    CNewEventDialog dialog(CNewEventDialog::KindsFor(0x7FFF, true, true), 0x90, true, true);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(Texts(Combo(dialog, CNewEventDialog::kSubtype)), (std::vector<std::string>{"# Tempo", "# Time Signature"}));
}

TEST(NewEventDialog, NoKindAllowedAnswersStatusZero) {
    EnsureQtApplication();
    CNewEventDialog dialog(0, 0x90, false, false);
    ASSERT_TRUE(dialog.Create(false));
    // OK still answers with an empty type list. MIDI status bytes have their top bit set, so 0
    // cannot be mistaken for a kind and a caller can test for it.
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetStatus(), 0);
    EXPECT_EQ(dialog.GetSubtype(), 0);
}

}  // namespace
