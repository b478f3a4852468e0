// The custom colours every colour dialog shares: what opening and OK remember, and where.
#include "dialogs/QVColorDlg.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/qt/WinApp.h"

namespace {

// The custom colours are static and outlive each dialog, so they are reset on both sides of a
// test; otherwise the entry a colour lands in would depend on which tests ran before.
class QVColorDlg : public ::testing::Test {
protected:
    void SetUp() override { CQVColorDlg::ResetCustomColours(); }
    void TearDown() override { CQVColorDlg::ResetCustomColours(); }
};

TEST_F(QVColorDlg, OpeningRemembersANewColourInTheFirstEmptyEntry) {
    const struct {
        uint32_t initial;
        uint32_t entry7;
        uint32_t colour;
    } cases[] = {
        {0xF0F0F0, CQVColorDlg::kEmpty, 0xF0F0F0},  // already entry 6
        {0x123456, 0x123456, 0x123456},
        {0xAB123456, 0x123456, 0x123456},  // the top byte is dropped
    };
    for (const auto& c : cases) {
        CQVColorDlg::ResetCustomColours();
        CQVColorDlg dialog(c.initial);
        EXPECT_EQ(dialog.GetColor(), c.colour);
        // Entry 7 is the first empty one after a reset. A colour already in the table takes no
        // second entry, so 0xF0F0F0 leaves it empty.
        EXPECT_EQ(CQVColorDlg::CustomColours()[7], c.entry7) << std::hex << c.initial;
        EXPECT_EQ(CQVColorDlg::CustomColours()[6], 0xF0F0F0u);
    }
}

TEST_F(QVColorDlg, WithEveryEntryFilledANewColourReplacesEntryZero) {
    // The nine colours fill entries 7 to 15, the last being 0x18. The result is false for a colour
    // that was not in the table yet and true for one that was.
    for (uint32_t i = 0; i < 9; ++i) EXPECT_FALSE(CQVColorDlg::RememberCustomColour(0x10 + i));
    EXPECT_EQ(CQVColorDlg::CustomColours()[15], 0x18u);
    EXPECT_TRUE(CQVColorDlg::RememberCustomColour(0x18));
    EXPECT_FALSE(CQVColorDlg::RememberCustomColour(0x0000FF));
    EXPECT_FALSE(CQVColorDlg::RememberCustomColour(0x00FF00));
    // Replacement does not move on to the next entry: the second new colour overwrites the first
    // in entry 0, and entry 1 keeps its own.
    EXPECT_EQ(CQVColorDlg::CustomColours()[0], 0x00FF00u);
    EXPECT_EQ(CQVColorDlg::CustomColours()[1], 0xFFF0F0u);
}

TEST_F(QVColorDlg, OkRemembersTheChosenColourAndCancelKeepsTheFirst) {
    EnsureQtApplication();
    for (const bool accept : {true, false}) {
        CQVColorDlg::ResetCustomColours();
        CQVColorDlg dialog(0x000080);
        // DoModal blocks in its own event loop, so the answer is queued beforehand and runs inside
        // that loop, once the dialog is the active modal widget.
        QTimer::singleShot(0, [accept] {
            auto* shown = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            shown->setCurrentColor(QColor(0x11, 0x22, 0x33));
            if (accept)
                shown->accept();
            else
                shown->reject();
        });
        EXPECT_EQ(dialog.DoModal(), accept);
        // Red is in the low byte, so QColor(0x11, 0x22, 0x33) comes back as 0x332211.
        EXPECT_EQ(dialog.GetColor(), accept ? 0x332211u : 0x000080u);
        EXPECT_EQ(CQVColorDlg::CustomColours()[7], 0x000080u);
        // Opening has already put the first colour in entry 7, whatever the answer; OK adds the
        // chosen one in the next entry, and Cancel leaves that empty.
        EXPECT_EQ(CQVColorDlg::CustomColours()[8], accept ? 0x332211u : CQVColorDlg::kEmpty);
    }
}

}  // namespace
