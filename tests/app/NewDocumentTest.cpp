// New scores from the New score dialog, as File/New makes them: the template's lines laid out on
// the first page under the title and the composer, a custom system's lines of the measures asked
// for, and the edit modes a new score starts in.
#include <gtest/gtest.h>

#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/palettes/PaletteManager.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/NewEmfDlg.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PartPages.h"
#include "platform/qt/Dialog.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::AppTest;

// The score document File/New makes with the dialog filled by fill and confirmed.
CQuavertine4Doc* NewScoreThroughTheDialog(CQuavertine4App& app, const std::function<void(CNewEmfDlg&)>& fill) {
    QTimer::singleShot(20, [fill]() {
        auto* dialog = dynamic_cast<CNewEmfDlg*>(CDialog::GetRunningModal());
        ASSERT_NE(dialog, nullptr);
        fill(*dialog);
        dialog->ClickDlgButton(IDOK);
    });
    app.GetMainWnd()->ExecuteCommand(qvcmd::kFileNew);
    const auto documents = app.GetOpenDocuments();
    return documents.size() == 1 ? dynamic_cast<CQuavertine4Doc*>(documents[0]) : nullptr;
}

// The number of columns on each line of the part's first page.
std::vector<int32_t> ColumnsPerLine(const CPart& part) {
    std::vector<int32_t> columns;
    const CPartPages* pages = CPartPages::Of(&part);
    if (pages == nullptr || pages->GetPageCount() == 0) return columns;
    const CLayoutPage* page = pages->GetPage(0);
    for (int32_t l = 0; l < page->GetLineCount(); ++l) columns.push_back(page->GetLine(l)->GetColumnCount());
    return columns;
}

TEST_F(AppTest, ANewVocalPianoScoreHasThreeLinesUnderItsTitleAndComposer) {
    ASSERT_TRUE(Start());
    g_PaletteManager.SetEditMode(CPaletteManager::EditInsert);
    CQuavertine4Doc* document = NewScoreThroughTheDialog(*m_app, [](CNewEmfDlg& dialog) {
        dialog.SetDlgItemText(CNewEmfDlg::kIdcTitle, "Evening Song");
        dialog.SetDlgItemText(CNewEmfDlg::kIdcComposer, "Night Piece");
        dialog.SelectPosition(2);  // Vocal, Piano
    });
    ASSERT_NE(document, nullptr);
    const CScore* score = document->GetScore();
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->GetTitle(), "Evening Song");
    EXPECT_EQ(score->GetSubtitle(), "Night Piece");
    ASSERT_EQ(score->GetPartCount(), 1);
    const CPart& part = *score->GetPart(0);
    EXPECT_EQ(ColumnsPerLine(part), (std::vector<int32_t>{4, 4, 4}));
    const CLayoutPage* page = CPartPages::Of(&part)->GetPage(0);
    EXPECT_GT(page->GetTitleRoom(), 0);
    EXPECT_GT(page->GetSubtitleRoom(), 0);
    const CSystemManager* manager = part.GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 3);
    EXPECT_EQ(manager->GetStaff(0)->GetName(), "Soprano");
    EXPECT_EQ(manager->GetStaff(1)->GetName(), "Grand Piano");
    EXPECT_EQ(manager->GetStaff(1)->GetBracketing() & 0x700u, 0x300u);  // brace group and start
    EXPECT_EQ(manager->GetStaff(2)->GetBracketing() & 0x700u, 0x500u);  // brace group and end
    // No edit mode, automatic beaming and spacing on.
    EXPECT_EQ(g_PaletteManager.GetEditMode() & CPaletteManager::EditModeMask, 0u);
    EXPECT_TRUE(g_PaletteManager.IsModeSet(CPaletteManager::EditAutoBeaming));
    EXPECT_TRUE(g_PaletteManager.IsModeSet(CPaletteManager::EditAutoSpacing));
}

// A custom system is shaped while the document's layout is attached: its lines hold the measures
// asked for.
TEST_F(AppTest, ANewCustomScoreHasTheLinesOfMeasuresAskedFor) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = NewScoreThroughTheDialog(*m_app, [](CNewEmfDlg& dialog) {
        dialog.SelectPosition(CNewEmfDlg::kCustomType);
        dialog.SetDlgItemInt(CNewEmfDlg::kIdcStaves, 2);
        dialog.SetDlgItemInt(CNewEmfDlg::kIdcSystems, 2);
        dialog.SetDlgItemInt(CNewEmfDlg::kIdcMeasures, 3);
    });
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetScore()->GetPartCount(), 1);
    EXPECT_EQ(ColumnsPerLine(*document->GetScore()->GetPart(0)), (std::vector<int32_t>{3, 3}));
}

}  // namespace
