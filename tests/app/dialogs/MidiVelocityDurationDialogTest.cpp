/*
 * Checks which typed percentages the velocity and duration dialog takes, and that an edit and its
 * scroll bar settle on one value. The first test calls the static text rules without a dialog,
 * while the second drives the Qt widgets and so needs the Qt application first.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <string>

#include "app/dialogs/MidiVelocityDurationDialog.h"
#include "platform/qt/WinApp.h"

namespace {

TEST(MidiVelocityDurationDialog, TypedPercentagesAreDigitsAndNeverOnlyZeros) {
    struct TCase {
        const char* text;
        bool stands;
    } const cases[] = {{"", true}, {"150", true}, {"007", true}, {"0", false}, {"000", false}, {"1x", false}, {"-5", false}};
    // The empty text stands here although FinishedPercent gives no value for it, so a caller must
    // handle nullopt after a field is cleared.
    for (const TCase& c : cases) EXPECT_EQ(CMidiVelocityDurationDialog::IsTypedPercent(c.text), c.stands) << c.text;
    EXPECT_EQ(CMidiVelocityDurationDialog::FinishedPercent("350"), 350);
    EXPECT_EQ(CMidiVelocityDurationDialog::FinishedPercent(""), std::nullopt);
}

// Typing 0 is undone, typing 350 widens the bar to hold it, the bar sets the edit, and OK reads both.
TEST(MidiVelocityDurationDialog, TheEditsAndBarsKeepOnePercentageEach) {
    EnsureQtApplication();
    CMidiVelocityDurationDialog dialog;
    ASSERT_TRUE(dialog.Create(false));
    auto* velocity = dynamic_cast<QLineEdit*>(dialog.GetDlgItem(CMidiVelocityDurationDialog::kVelocityEdit));
    auto* velocityBar = dynamic_cast<QScrollBar*>(dialog.GetDlgItem(CMidiVelocityDurationDialog::kVelocityBar));
    auto* durationBar = dynamic_cast<QScrollBar*>(dialog.GetDlgItem(CMidiVelocityDurationDialog::kDurationBar));
    ASSERT_NE(velocity, nullptr);
    ASSERT_NE(velocityBar, nullptr);
    ASSERT_NE(durationBar, nullptr);
    EXPECT_EQ(velocity->text().toStdString(), "100");
    EXPECT_EQ(velocityBar->maximum(), 200);

    // Selecting the text first makes the key replace it, so the candidate text is "0" alone and
    // not "1000".
    velocity->selectAll();
    QTest::keyClicks(velocity, QStringLiteral("0"));
    EXPECT_EQ(velocity->text().toStdString(), "100");
    velocity->selectAll();
    QTest::keyClicks(velocity, QStringLiteral("350"));
    // keyClicks neither presses Return nor moves the focus, so the signal that ends an entry is
    // sent by hand before the value is read.
    Q_EMIT velocity->editingFinished();
    EXPECT_EQ(dialog.GetVelocityPercent(), 350);
    EXPECT_EQ(velocityBar->maximum(), 350);
    EXPECT_EQ(velocityBar->value(), 350);

    // Asking the bar for 0 ends at 1 percent in both the getter and the edit, in line with the
    // refusal of typed zeros.
    durationBar->setValue(0);
    EXPECT_EQ(dialog.GetDurationPercent(), 1);
    EXPECT_EQ(dialog.GetDlgItemText(CMidiVelocityDurationDialog::kDurationEdit), "1");
    durationBar->setValue(50);
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(dialog.GetVelocityPercent(), 350);
    EXPECT_EQ(dialog.GetDurationPercent(), 50);
}

}  // namespace
