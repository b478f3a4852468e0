// Bracketing Options: the buttons follow the selection and the break options, a faulty grouping
// cannot be confirmed, and the correction mends what the buttons leave open.
#include "dialogs/BracketDlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "score/containers/StaffBracketTable.h"

namespace {

TStaffBracketTable Table(int staves) {
    TStaffBracketTable table;
    for (int i = 0; i < staves; ++i) table.entries.push_back({nullptr, 0});
    return table;
}

uint32_t Braces(const TStaffBracketTable& table, int i) { return table.entries[i].flags & 0x700u; }

TEST(BracketDlg, ButtonsFollowTheSelectionAndTheBreakOptions) {
    EnsureQtApplication();
    TStaffBracketTable table = Table(4);
    CBracketDlg dialog(&table);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CBracketDlg::kIdcCorrection));
    for (const int id : {CBracketDlg::kIdcSetBracket, CBracketDlg::kIdcSetBrace, CBracketDlg::kIdcSetBarlines,
                         CBracketDlg::kIdcClearBracket, CBracketDlg::kIdcClearBrace, CBracketDlg::kIdcClearParts})
        EXPECT_FALSE(dialog.IsDlgItemEnabled(id)) << id;
    EXPECT_TRUE(dialog.IsDlgItemEnabled(CBracketDlg::kIdcClearAllBarlines));
    dialog.SetSelection({1});
    EXPECT_TRUE(dialog.IsDlgItemEnabled(CBracketDlg::kIdcSetBarlines));
    // "| Set Sel |" on the second staff: a barline group of its own; the first ends before it and
    // the staves after it join one group.
    dialog.ClickDlgButton(CBracketDlg::kIdcSetBarlines);
    const uint32_t barlines[] = {7, 7, 3, 5};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table.entries[i].flags & 7u, barlines[i]) << i;
    dialog.ClickDlgButton(CBracketDlg::kIdcBreakByBrackets);
    dialog.ClickDlgButton(CBracketDlg::kIdcBreakByStaff);
    EXPECT_FALSE(dialog.IsDlgButtonChecked(CBracketDlg::kIdcBreakByBrackets));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CBracketDlg::kIdcSetBarlines));
    EXPECT_FALSE(dialog.IsDlgItemEnabled(CBracketDlg::kIdcClearAllBarlines));
}

TEST(BracketDlg, AFaultyGroupingIsNamedOnOkAndCorrectionMendsIt) {
    EnsureQtApplication();
    std::vector<std::string> shown;
    int answer = qvmb::kIdRetry;
    const QvMessageBoxSink previous = QvSetMessageBoxSink([&](unsigned, const std::string& text, unsigned) {
        shown.push_back(text);
        return answer;
    });
    TStaffBracketTable table = Table(6);
    CBracketDlg dialog(&table);
    ASSERT_TRUE(dialog.Create(false));
    dialog.ClickDlgButton(CBracketDlg::kIdcCorrection);  // off
    dialog.SetSelection({1, 4});
    dialog.ClickDlgButton(CBracketDlg::kIdcSetBrace);
    dialog.ClickDlgButton(IDOK);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Error at part 3 (\"\")");
    EXPECT_EQ(dialog.GetSelection(), std::vector<int32_t>{2});
    // Correction leaves two one-staff braces, at staves 2 and 5, and OK passes.
    dialog.ClickDlgButton(CBracketDlg::kIdcCorrection);
    const std::vector<uint32_t> want = {0, 0x700, 0, 0, 0x700, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Braces(table, i), want[i]) << i;
    dialog.ClickDlgButton(IDOK);
    EXPECT_EQ(shown.size(), 1u);
    QvSetMessageBoxSink(previous);
}

}  // namespace
