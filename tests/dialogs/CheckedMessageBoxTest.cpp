// The check-box message box: button sets and answers, the check box read back, Escape, the default
// button and the layout's text and button heights.
#include "dialogs/CheckedMessageBox.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QSize>
#include <QTimer>

#include <functional>

#include "platform/core/StringTable.h"
#include "platform/qt/WinApp.h"

namespace {

using Box = CCheckedMessageBox;

// Runs `act` on the box once it runs modally.
void WhenShown(const std::function<void(Box&)>& act) {
    // The zero timer fires once the event loop of the modal box runs, so this must be called
    // before the Show call, which blocks until a button is pressed. `act` is copied into the
    // timer; whatever it captures by reference has to live until the box closes.
    QTimer::singleShot(0, [act]() {
        auto* box = dynamic_cast<Box*>(CDialog::GetRunningModal());
        ASSERT_NE(box, nullptr);
        act(*box);
    });
}

// isHidden() reports a control that was hidden itself, whereas isVisible() would also be false
// while the parent window is not shown.
bool Shown(const Box& box, int id) { return box.GetDlgItem(id) != nullptr && !box.GetDlgItem(id)->isHidden(); }

// No action is queued here, so a box that did open would wait for a click that never comes.
TEST(CheckedMessageBox, WithoutAShowItAnswersMinusOne) {
    EnsureQtApplication();
    Box box;
    EXPECT_EQ(box.DoModal(), -1);
}

TEST(CheckedMessageBox, EachButtonOfEachSetAnswersAsTheSystemsBox) {
    EnsureQtApplication();
    const int ids[3] = {Box::kButton1, Box::kButton2, Box::kButton3};
    // A 0 in `results` marks a button that must not be shown. Style 9 belongs to none of the sets
    // 0 to 5 and falls back to a lone OK.
    const struct {
        int style;
        int results[3];
    } cases[] = {{0, {IDOK, 0, 0}},
                 {1, {IDOK, IDCANCEL, 0}},
                 {2, {Box::kIdAbort, Box::kIdRetry, Box::kIdIgnore}},
                 {3, {Box::kIdYes, Box::kIdNo, IDCANCEL}},
                 {4, {Box::kIdYes, Box::kIdNo, 0}},
                 {5, {Box::kIdRetry, IDCANCEL, 0}},
                 {9, {IDOK, 0, 0}}};
    for (const auto& c : cases) {
        for (int b = 0; b < 3; ++b) {
            if (c.results[b] == 0) continue;
            // An answer closes the box, so each button of a set gets a box of its own.
            Box box;
            WhenShown([&](Box& shown) {
                for (int k = 0; k < 3; ++k) EXPECT_EQ(Shown(shown, ids[k]), c.results[k] != 0) << c.style << " " << k;
                shown.ClickDlgButton(ids[b]);
            });
            // The extra 0x20 lies outside the low four bits that select the button set, so the
            // answers stay those of the plain style.
            EXPECT_EQ(box.ShowText("Caption", "Text", "Check", c.style | 0x20, 0), c.results[b])
                << "style " << c.style << " button " << b;
        }
    }
}

// Every button reads the check box back; without a pointer the box starts checked.
TEST(CheckedMessageBox, TheCheckBoxIsReadBackThroughThePointer) {
    EnsureQtApplication();
    WhenShown([](Box& box) {
        EXPECT_TRUE(box.IsDlgButtonChecked(Box::kCheckBox));
        box.ClickDlgButton(Box::kButton1);
    });
    EXPECT_EQ(ShowCheckedMessageBox(57344, 24604, 30, 4, nullptr), Box::kIdYes);
    int check = 0;
    WhenShown([](Box& box) {
        EXPECT_FALSE(box.IsDlgButtonChecked(Box::kCheckBox));
        box.CheckDlgButton(Box::kCheckBox, true);
        box.ClickDlgButton(Box::kButton2);
    });
    // The value 0 starts the box unchecked, and the tick is written back even though the answer is
    // IDCANCEL.
    EXPECT_EQ(ShowCheckedMessageBox(57344, 24604, 30, 1, &check), IDCANCEL);
    EXPECT_EQ(check, 1);
}

// Buttons of the caller's texts: the second answers No, and the check box comes back.
TEST(CheckedMessageBox, ButtonTextsAnswerAndReadTheCheckBoxBack) {
    EnsureQtApplication();
    int check = 0;
    WhenShown([](Box& box) {
        EXPECT_EQ(box.GetDlgItemText(Box::kButton2), "Leave");
        // The empty third text leaves its button out.
        EXPECT_FALSE(box.GetDlgItem(Box::kButton3)->isVisible());
        box.CheckDlgButton(Box::kCheckBox, true);
        box.ClickDlgButton(Box::kButton2);
    });
    EXPECT_EQ(ShowCheckedMessageBoxButtons(57344, 24604, 30, "Remove", "Leave", "", &check), Box::kIdNo);
    EXPECT_EQ(check, 1);
}

// Escape acts as the second button; an OK box stays until OK. Enter presses the default button.
TEST(CheckedMessageBox, EscapeAndEnter) {
    EnsureQtApplication();
    {
        Box box;
        WhenShown([](Box& shown) {
            // Qt calls reject() for Escape. With a lone OK it must leave the window open, so the
            // click that follows is what ends the modal loop.
            shown.GetWindow()->reject();
            EXPECT_TRUE(shown.GetWindow()->isVisible());
            shown.ClickDlgButton(Box::kButton1);
        });
        EXPECT_EQ(box.ShowText("Caption", "Only OK", "", 0, 0), IDOK);
    }
    {
        Box box;
        WhenShown([](Box& shown) { shown.GetWindow()->reject(); });
        EXPECT_EQ(box.ShowText("Caption", "Yes or no", "", 4, 0), Box::kIdNo);
    }
    {
        Box box;
        // Stands in for Enter. The last argument of ShowButtonIds is 2 here, and accept() then
        // answers as the second button, not the first.
        WhenShown([](Box& shown) { shown.GetWindow()->accept(); });
        EXPECT_EQ(box.ShowButtonIds(57344, 303, 30, 304, 305, 0, 0x20, 0, 2), Box::kIdNo);
    }
}

TEST(CheckedMessageBox, TextsWithLineFeedsMakeTallerTextsAndButtons) {
    EnsureQtApplication();
    Box box;
    int tmH = 0;
    int plainButton = 0;
    WhenShown([&](Box& shown) {
        // Measured on the running box, so that the expected heights use the font of its own
        // window.
        tmH = QFontMetrics(shown.GetWindow()->font()).height();
        plainButton = shown.MapDialogRect({0, 0, 50, 14}).height();
        EXPECT_EQ(shown.GetTextHeight(), 3 * tmH);
        shown.ClickDlgButton(Box::kButton1);
    });
    box.ShowText("Caption", "one\ntwo\nthree", "", 0, 0);
    WhenShown([&](Box& shown) {
        // A carriage return counts as a line of its own: two line feeds gave 3 heights, and the
        // two added carriage returns make it 5.
        EXPECT_EQ(shown.GetTextHeight(), 5 * tmH);
        shown.ClickDlgButton(Box::kButton1);
    });
    box.ShowText("Caption", "one\r\ntwo\r\nthree", "", 0, 0);
    // "Remove Articulations\n(For notation programs)": one line feed adds (3h + 2) / 4.
    WhenShown([&](Box& shown) {
        // `plainButton` was taken while the first box ran. With a plain height of 23, the addition
        // is (69 + 2) / 4 = 17 in whole numbers, giving 40.
        EXPECT_EQ(shown.GetButtonHeight(), plainButton + (3 * plainButton + 2) / 4);
        // Two button texts and no third select set 4, which is why button 1 answers Yes below.
        EXPECT_EQ(shown.GetStyle() & 0xF, 4);
        shown.ClickDlgButton(Box::kButton1);
    });
    EXPECT_EQ(box.ShowButtonIds(57344, 303, 30, 304, 305, 0, 0x20, 0, 1), Box::kIdYes);
}

// The message shows whole: its label holds every line of it, descenders included, at the width it
// is given, and ends above the check box.
TEST(CheckedMessageBox, TheMessageLabelHoldsItsWholeText) {
    EnsureQtApplication();
    const struct {
        const char* name;
        std::string text;
    } cases[] = {{"one line", "Only one line"},
                 {"two long lines", QvLoadString(303)},
                 {"five lines", "one\r\ntwo\r\nthree"},
                 {"descenders", "gjpqy\ngjpqy\ngjpqy\ngjpqy"}};
    for (const auto& c : cases) {
        Box box;
        WhenShown([&](Box& shown) {
            const auto* label = dynamic_cast<const QLabel*>(shown.GetDlgItem(Box::kMessage));
            ASSERT_NE(label, nullptr) << c.name;
            const QSize needed = label->sizeHint();
            // A label that wraps has a height that depends on its width, so the size hint would be
            // the wrong measure for it.
            const int neededHeight = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : needed.height();
            EXPECT_GE(label->height(), neededHeight) << c.name;
            // A wrapped label may well be narrower than its hint; without wrapping a narrower
            // label would cut the line.
            if (!label->wordWrap()) EXPECT_GE(label->width(), needed.width()) << c.name;
            // QRect::bottom() is the last row inside the label, top + height - 1, so being equal
            // to the check box's top already means an overlap of one row at most.
            EXPECT_LE(label->geometry().bottom(), shown.GetDlgItem(Box::kCheckBox)->geometry().top()) << c.name;
            shown.ClickDlgButton(Box::kButton1);
        });
        box.ShowText("Caption", c.text, "Check", 4, 0);
    }
}

// Texts 1 and 3 without text 2 make an OK box of button 1 alone.
TEST(CheckedMessageBox, NoSecondTextShowsTheFirstButtonAlone) {
    EnsureQtApplication();
    Box box;
    WhenShown([](Box& shown) {
        EXPECT_TRUE(Shown(shown, Box::kButton1));
        EXPECT_FALSE(Shown(shown, Box::kButton2));
        EXPECT_FALSE(Shown(shown, Box::kButton3));
        EXPECT_EQ(shown.GetDlgItemText(Box::kButton1), "First");
        shown.ClickDlgButton(Box::kButton1);
    });
    // The third text is dropped together with the missing second one, and the answer is IDOK, not
    // Yes.
    EXPECT_EQ(box.ShowButtonTexts(57344, 303, 30, "First", "", "Third", 0), IDOK);
}

}  // namespace
