// Go To's ranges, clamping, preselection and kept values; the ending numbers' mask.
#include "dialogs/GotoDlg.h"

#include <gtest/gtest.h>

#include "platform/qt/WinApp.h"

namespace {

// The dialog remembers its last target between instances, so each case preselects its own. Typing
// "0" into 1..12 gives 1, "500" into 5..120 gives 120, and "2" in 1..3 stays as typed.
TEST(GotoDlg, ValuesAreClampedIntoTheRangeShown) {
    EnsureQtApplication();
    const struct {
        int target;
        const char* typed;
        int kept;
    } cases[] = {{CGotoDlg::kPage, "0", 1}, {CGotoDlg::kMeasure, "500", 120}, {CGotoDlg::kPart, "2", 2}};
    for (const auto& c : cases) {
        // The preselected target is passed plus one from bit 8 up, which leaves zero free to mean
        // that nothing is preselected.
        CGotoDlg dialog(static_cast<uint32_t>(c.target + 1) << 8);
        dialog.SetRange(CGotoDlg::kPart, 1, 3, 1);
        // The last argument is the starting value that the edit field shows for this target, here
        // page 4 of 1..12.
        dialog.SetRange(CGotoDlg::kPage, 1, 12, 4);
        dialog.SetRange(CGotoDlg::kMeasure, 5, 120, 9);
        ASSERT_TRUE(dialog.Create(false));
        EXPECT_EQ(dialog.GetTarget(), c.target);
        EXPECT_TRUE(dialog.IsDlgButtonChecked(CGotoDlg::kFirstRadio + c.target));
        if (c.target == CGotoDlg::kMeasure) EXPECT_EQ(dialog.GetDlgItemText(CGotoDlg::kRange), "5 ... 120");
        dialog.SetDlgItemText(CGotoDlg::kValue, c.typed);
        dialog.ClickDlgButton(IDOK);
        EXPECT_EQ(dialog.GetValue(c.target), c.kept) << c.target;
    }
}

TEST(GotoDlg, SwitchingTargetsKeepsTheValueTypedSoFar) {
    EnsureQtApplication();
    CGotoDlg dialog(uint32_t(2) << 8);
    dialog.SetRange(CGotoDlg::kPage, 1, 12, 4);
    dialog.SetRange(CGotoDlg::kMeasure, 1, 40, 9);
    ASSERT_TRUE(dialog.Create(false));
    dialog.SetDlgItemText(CGotoDlg::kValue, "7");
    dialog.ClickDlgButton(CGotoDlg::kFirstRadio + CGotoDlg::kMeasure);
    // Each target keeps a value of its own: the measure shows its starting 9, while the typed 7
    // waits for the page to be chosen again.
    EXPECT_EQ(dialog.GetDlgItemText(CGotoDlg::kValue), "9");
    dialog.ClickDlgButton(CGotoDlg::kFirstRadio + CGotoDlg::kPage);
    EXPECT_EQ(dialog.GetDlgItemText(CGotoDlg::kValue), "7");
    // Without preselection bits the target chosen last stays.
    CGotoDlg next(0);
    // The first dialog was never confirmed, so the remembered target does not depend on OK.
    EXPECT_EQ(next.GetTarget(), CGotoDlg::kPage);
}

TEST(AltEndRepDlg, ChecksAndMaskAgree) {
    EnsureQtApplication();
    CAltEndRepDlg eighth(0x80);
    ASSERT_TRUE(eighth.Create(false));
    // Bit k of the mask belongs to check k, so 0x80 marks the check at offset 7 alone.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(eighth.IsDlgButtonChecked(CAltEndRepDlg::kFirstCheck + k), k == 7);
    CAltEndRepDlg dialog(0);
    ASSERT_TRUE(dialog.Create(false));
    dialog.CheckDlgButton(CAltEndRepDlg::kFirstCheck + 0, true);
    dialog.CheckDlgButton(CAltEndRepDlg::kFirstCheck + 2, true);
    dialog.ClickDlgButton(IDOK);
    // Checks 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(dialog.GetMask(), 5u);
}

}  // namespace
