#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/core/MessageBox.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/WinApp.h"

namespace {

class QtMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        InstallQtMessageBoxSink();
    }
    void TearDown() override { QvSetMessageBoxSink({}); }
};

// A window of the kind given, active while the message is asked, deleted while the message waits
// (as the splash's timer closes it at start-up); the message is answered once its window is gone.
// Answers what the message box answered and whether the box stood alone.
struct TOutcome {
    int answer = 0;
    bool ownedByNone = false;
    bool answeredAfterTheWindowWent = false;
};

TOutcome AskWhileAWindowCloses(Qt::WindowType type) {
    QPointer<QWidget> window = new QWidget(nullptr, type | Qt::FramelessWindowHint);
    window->resize(200, 100);
    window->show();
    QApplication::setActiveWindow(window);
    TOutcome outcome;
    QTimer::singleShot(50, [&]() {
        delete window.data();
        QTimer::singleShot(50, [&]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            outcome.ownedByNone = box->parentWidget() == nullptr;
            outcome.answeredAfterTheWindowWent = window.isNull();
            box->button(QMessageBox::Ok)->click();
        });
    });
    outcome.answer = QvMessageBox(0, "Damaged score data", qvmb::kOk | qvmb::kIconError);
    delete window.data();
    return outcome;
}

TEST_F(QtMessageBoxTest, AMessageAskedOverTheSplashOutlivesIt) {
    const TOutcome outcome = AskWhileAWindowCloses(Qt::SplashScreen);
    EXPECT_EQ(outcome.answer, qvmb::kIdOk);
    EXPECT_TRUE(outcome.ownedByNone);
    EXPECT_TRUE(outcome.answeredAfterTheWindowWent);
}

// Any other owner that goes while its message waits takes the box with it, not the program: the
// message answers as if closed.
TEST_F(QtMessageBoxTest, AMessageWhoseOwnerGoesAnswersAsClosed) {
    const TOutcome outcome = AskWhileAWindowCloses(Qt::Window);
    EXPECT_EQ(outcome.answer, qvmb::kIdOk);
    EXPECT_FALSE(outcome.answeredAfterTheWindowWent);
}

}  // namespace
