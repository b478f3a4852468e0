// Tool boxes: the layouts by count and by width, buttons that post their id once, blank buttons,
// pop-up bars that open after a held press and hand their choice to the owner, nested search.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPoint>

#include <memory>
#include <utility>

#include "app/palettes/QVToolBox.h"
#include "tests/app/CommandRecorder.h"

namespace {

using qvtest::CCommandRecordingApp;

// Checks tool boxes as live widgets, from their layout to the commands they send. Layout and
// picture tests need just Qt and a box without an owner; the others put the main window of a
// recording application behind the box. There a mouse event goes to a control, the button posts
// its id, and the id shows up in app.commands once qvtest::Deliver has let the queue run. A popup
// bar hangs on its owner button, which opens it and takes over the choice made in it. Layout cases
// name the buttons per row, the direction and the box size they must give.
struct TLayoutCase {
    int perRow;
    bool horizontal;
    int buttons;
    int width, height;
};

TEST(ToolBox, LayoutsByCountAndByWidth) {
    EnsureQtApplication();
    // The sizes are buttons of 23 plus a border of 2 on both sides: two in a row give 2 * 23 + 4 =
    // 50, three rows give 3 * 23 + 4 = 73, and five in a row give 5 * 23 + 4 = 119.
    const TLayoutCase cases[] = {
        {2, true, 5, 50, 73},           // three rows of two, the last with one
        {0x7FFFFFFF, true, 5, 119, 27},  // one row
        {0x7FFFFFFF, false, 5, 27, 119}, // docked at a side: one per row when the default is 23 wide
        {3, true, 3, 73, 27},
    };
    for (const auto& c : cases) {
        CQVToolBox box;
        box.Create(nullptr, 0, 500);
        box.SetDefaultButtonSize(23, 23);
        box.SetButtonsPerRow(c.perRow);
        // The id is followed by the button's four bitmap ids.
        for (int i = 0; i < c.buttons; ++i) box.AddButton(100 + i, 1, 2, 3, 4);
        const QSize size = box.CalcFixedLayout(false, c.horizontal);
        EXPECT_EQ(size, QSize(c.width, c.height)) << c.perRow << " " << c.horizontal;
    }
}

TEST(ToolBox, ASeparatorTurnsWithTheBar) {
    EnsureQtApplication();
    CQVToolBox box;
    box.Create(nullptr, 0, 500);
    box.SetDefaultButtonSize(30, 30);
    box.AddButton(1, 1, 2, 3, 4);
    box.AddSeparator();
    box.CalcFixedLayout(false, true);
    // Border 2 plus a button of 30 puts the separator at 32; it is 10 along the bar and as deep as
    // a button across it.
    EXPECT_EQ(box.GetControls()[1]->geometry(), QRect(32, 2, 10, 30));
    box.CalcDynamicLayout(-1, qvbar::kModeVertDock);
    // In a vertical bar the same numbers change places: the separator lies below the button, 30
    // wide and 10 high.
    EXPECT_EQ(box.GetControls()[1]->geometry(), QRect(2, 32, 30, 10));
}

TEST(ToolBox, AReleasePostsTheIdOnceAndABlankButtonNothing) {
    CCommandRecordingApp app;
    CQVToolBox box;
    box.Create(app.GetMainWnd(), 0, 500);
    CQVToolBoxBtn* button = box.AddButton(57601, 1, 2, 3, 4);
    // The id -1 makes a blank button, which ignores the press and has nothing to post.
    CQVToolBoxBtn* blank = box.AddButton(-1, 1, 2, 3, 4);
    qvtest::SendMouse(button, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(button->GetHoverState(), CQVToolBoxBtn::kHoverPressed);
    qvtest::SendMouse(button, QEvent::MouseButtonRelease, Qt::LeftButton);
    qvtest::SendMouse(blank, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(blank->GetHoverState(), CQVToolBoxBtn::kHoverNone);
    qvtest::SendMouse(blank, QEvent::MouseButtonRelease, Qt::LeftButton);
    qvtest::Deliver();
    // Comparing the whole list catches a second post of 57601 as well as anything from the blank
    // button.
    EXPECT_EQ(app.commands, std::vector<int>{57601});
}

TEST(ToolBox, PicturesShowDisabledOverCheckedOverHover) {
    EnsureQtApplication();
    CQVToolBox box;
    box.Create(nullptr, 0, 500);
    CQVToolBoxBtn* button = box.AddButton(7, 1, 2, 3, 4);
    EXPECT_EQ(button->GetPictureIndex(), CQVToolBoxBtn::kNormal);
    button->SetCheck(true);
    EXPECT_EQ(button->GetPictureIndex(), CQVToolBoxBtn::kChecked);
    // The check is still on, so the next line shows that disabled wins over checked.
    button->setEnabled(false);
    EXPECT_EQ(button->GetPictureIndex(), CQVToolBoxBtn::kDisabled);
}

// One way to open a popup: how labels the failure messages, and waitMs is a time by which the
// popup must be open, above 500 for the plain hold and short where it opens without one.
struct TPopupCase {
    const char* how;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    int waitMs;
};

TEST(ToolBox, AHeldOwnerButtonOpensItsPopupAndPostsItsIdOnce) {
    const TPopupCase cases[] = {
        {"held 500 ms", Qt::LeftButton, Qt::NoModifier, 650},
        {"Ctrl", Qt::LeftButton, Qt::ControlModifier, 80},
        {"middle button", Qt::MiddleButton, Qt::NoModifier, 80},
    };
    for (const auto& c : cases) {
        // A new application for each case, so that its command list starts empty.
        CCommandRecordingApp app;
        CQVToolBox box;
        box.Create(app.GetMainWnd(), 0, 500);
        CQVToolBoxBtn* owner = box.AddButton(16400, 1, 2, 3, 4);
        CQVToolBox* popup = owner->CreatePopupBar(*app.GetMainWnd(), 501);
        popup->AddButton(16401, 1, 2, 3, 4);
        box.show();
        qvtest::SendMouse(owner, QEvent::MouseButtonPress, c.button, {5, 5}, c.modifiers);
        // Half of 650 is 325 ms, still short of the 500 ms hold; the full wait further down brings
        // the total to 975 ms, well past it.
        qvtest::Wait(c.waitMs / 2);
        // Ctrl also comes with the left button, so the wait time is what keeps that quick case out
        // of this check.
        if (c.button == Qt::LeftButton && c.waitMs > 100) EXPECT_FALSE(popup->isVisible()) << c.how;
        qvtest::Wait(c.waitMs);
        EXPECT_TRUE(popup->isVisible()) << c.how;
        // Opened to the right of the owner.
        EXPECT_GE(popup->x(), owner->mapToGlobal(QPoint(owner->width(), 0)).x()) << c.how;
        qvtest::Deliver();
        // No release was sent, so the single command comes from the press that opened the popup.
        EXPECT_EQ(app.commands, std::vector<int>{16400}) << c.how;
    }
}

TEST(ToolBox, AChoiceInAnUnmovedPopupHidesItAndTheOwnerTakesIt) {
    CCommandRecordingApp app;
    CQVToolBox box;
    box.Create(app.GetMainWnd(), 0, 500);
    CQVToolBoxBtn* owner = box.AddButton(16400, 1, 2, 3, 4);
    CQVToolBox* popup = owner->CreatePopupBar(*app.GetMainWnd(), 501);
    CQVToolBoxBtn* choice = popup->AddButton(16405, 11, 12, 13, 14);
    box.show();
    // Opens the popup directly, without the held press.
    owner->PopUp();
    ASSERT_TRUE(popup->isVisible());
    qvtest::Click(choice);
    EXPECT_FALSE(popup->isVisible());
    // The owner goes from 16400 to the chosen 16405, and its first bitmap from 1 to 11.
    EXPECT_EQ(owner->GetID(), 16405);
    EXPECT_EQ(owner->GetBitmapIds()[0], 11);
    // Moved away (torn off), it stays open after a choice.
    owner->PopUp();
    // A place other than the one PopUp gave it is what marks the popup as torn off.
    popup->move(popup->pos() + QPoint(40, 40));
    qvtest::Click(choice);
    EXPECT_TRUE(popup->isVisible());
}

TEST(ToolBox, FindControlReachesAPopupOfAPopup) {
    CCommandRecordingApp app;
    CQVToolBox box;
    box.Create(app.GetMainWnd(), 0, 500);
    box.AddButton(1, 1, 2, 3, 4);
    CQVToolBoxBtn* owner = box.AddButton(2, 1, 2, 3, 4);
    CQVToolBox* first = owner->CreatePopupBar(*app.GetMainWnd(), 501);
    CQVToolBoxBtn* inner = first->AddButton(3, 1, 2, 3, 4);
    CQVToolBox* second = inner->CreatePopupBar(*app.GetMainWnd(), 502);
    CQVToolBoxBtn* deepest = second->AddButton(4, 1, 2, 3, 4);
    // The search goes from the box through button 2 and its popup to button 3, and through that
    // one's popup to button 4.
    EXPECT_EQ(box.FindControl(4), deepest);
    EXPECT_EQ(box.FindControl(3), inner);
    EXPECT_EQ(box.FindControl(99), nullptr);
}

TEST(ToolBox, TheUpdatePassEnablesAndChecksFromTheRouting) {
    CCommandRecordingApp app;
    // Command 10 is enabled and checked, 12 is neither, and 11 has no entry, so nobody handles it.
    app.states[10] = {true, true};
    app.states[12] = {false, false};
    CQVToolBox box;
    box.Create(app.GetMainWnd(), 0, 500);
    CQVToolBoxBtn* checked = box.AddButton(10, 1, 2, 3, 4);
    CQVToolBoxBtn* unhandled = box.AddButton(11, 1, 2, 3, 4);
    CQVToolBoxBtn* disabled = box.AddButton(12, 1, 2, 3, 4);
    // The flag true also disables buttons whose command has no handler, here 11.
    box.OnUpdateCmdUI(app.GetMainWnd(), true);
    EXPECT_TRUE(checked->isEnabled());
    EXPECT_TRUE(checked->GetCheck());
    EXPECT_FALSE(unhandled->isEnabled());
    EXPECT_FALSE(disabled->isEnabled());
    // Without the disabling flag a command nobody handles keeps its state.
    unhandled->setEnabled(true);
    box.OnUpdateCmdUI(app.GetMainWnd(), false);
    EXPECT_TRUE(unhandled->isEnabled());
}

TEST(ToolBox, TheSliderClampsAndSendsItsIdOnAChange) {
    CCommandRecordingApp app;
    CQVToolBox box;
    box.Create(app.GetMainWnd(), 0, 500);
    // Declared after the box and so destroyed before it: a Qt parent deletes the children it still
    // has, which must not happen to one on the stack.
    CQVToolBoxSlider slider;
    slider.Create(&box, 1175);
    slider.SetPos(150);
    EXPECT_EQ(slider.GetPos(), 100);
    EXPECT_EQ(slider.ThumbX(), 105);
    // The position was already clamped from 150 to 100, so this is no change and adds no second
    // command.
    slider.SetPos(100);
    // No Deliver comes before this check: the slider sends its command at once, where a button
    // posts it.
    EXPECT_EQ(app.commands, std::vector<int>{1175});
    slider.SetPos(-5);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.ThumbX(), 0);
}

}  // namespace

namespace {

// Right presses and releases on any control reach the box at the box's point; the control itself
// neither presses nor posts.
TEST(ToolBox, RightButtonsGoToTheBoxAtItsPoint) {
    CCommandRecordingApp app;
    CQVToolBox box;
    box.Create(app.GetMainWnd(), 0, 500);
    box.SetDefaultButtonSize(23, 23);
    box.AddButton(57601, 1, 2, 3, 4);
    // The second button is used because it lies away from the corner: after a border of 2 and a
    // button of 23 it starts at 25, 2, so its point 4, 3 is 29, 5 on the box.
    CQVToolBoxBtn* button = box.AddButton(57602, 1, 2, 3, 4);
    auto slider = std::make_unique<CQVToolBoxSlider>();
    // The plain pointer is kept because the unique_ptr is empty once the box has adopted the
    // slider.
    CQVToolBoxSlider* sliderControl = slider.get();
    sliderControl->Create(&box, 700);
    box.AdoptControl(std::move(slider));
    // Gives the controls their places, from which the expected points are worked out.
    box.CalcFixedLayout(false, true);
    struct CRightButtonLog : QObject {
        std::vector<std::pair<QEvent::Type, QPoint>> seen;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::RightButton) seen.emplace_back(event->type(), mouse->position().toPoint());
            }
            // False lets the event go on to the box, so the log watches without changing what
            // happens.
            return false;
        }
    } log;
    box.installEventFilter(&log);
    for (QWidget* control : {static_cast<QWidget*>(button), static_cast<QWidget*>(sliderControl)}) {
        log.seen.clear();
        qvtest::SendMouse(control, QEvent::MouseButtonPress, Qt::RightButton, {4, 3});
        qvtest::SendMouse(control, QEvent::MouseButtonRelease, Qt::RightButton, {4, 3});
        const QPoint expected = control->pos() + QPoint(4, 3);
        // Exactly one press and one release: a control passing them on twice would give four. It
        // also guards the two indexes below.
        ASSERT_EQ(log.seen.size(), 2u);
        EXPECT_EQ(log.seen[0], std::make_pair(QEvent::MouseButtonPress, expected));
        EXPECT_EQ(log.seen[1], std::make_pair(QEvent::MouseButtonRelease, expected));
    }
    EXPECT_EQ(button->GetHoverState(), CQVToolBoxBtn::kHoverNone);
    // Lets anything posted by mistake arrive before the list is found empty.
    qvtest::Deliver();
    EXPECT_TRUE(app.commands.empty());
    box.removeEventFilter(&log);
}

}  // namespace
