#include "platform/qt/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

// The window a message box belongs to: the active one, unless that window closes by itself (the
// splash, a popup), which would take the box with it while it waits for an answer; the box then
// stands alone.
QWidget* MessageOwner() {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr) return nullptr;
    switch (active->windowType()) {
        case Qt::SplashScreen:
        case Qt::Popup:
        case Qt::ToolTip: return nullptr;
        default: return active;
    }
}

int ShowQtMessage(unsigned stringId, const std::string& text, unsigned flags) {
    const std::string shown = text.empty() ? QvLoadString(stringId) : text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & qvmb::kIconMask) {
        case qvmb::kIconError: icon = QMessageBox::Critical; break;
        case qvmb::kIconQuestion: icon = QMessageBox::Question; break;
        case qvmb::kIconWarning: icon = QMessageBox::Warning; break;
        case qvmb::kIconInformation: icon = QMessageBox::Information; break;
        default: break;
    }
    // On the heap: should its owner still go while it waits, the owner deletes it, never the stack.
    QPointer<QMessageBox> box =
        new QMessageBox(icon, QStringLiteral("Quavertine"), QvText(shown), QMessageBox::NoButton, MessageOwner());
    struct TButton {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<TButton> buttons;
    switch (flags & qvmb::kButtonsMask) {
        case qvmb::kOkCancel: buttons = {{QMessageBox::Ok, qvmb::kIdOk}, {QMessageBox::Cancel, qvmb::kIdCancel}}; break;
        case qvmb::kAbortRetryIgnore:
            buttons = {{QMessageBox::Abort, qvmb::kIdAbort}, {QMessageBox::Retry, qvmb::kIdRetry}, {QMessageBox::Ignore, qvmb::kIdIgnore}};
            break;
        case qvmb::kYesNoCancel:
            buttons = {{QMessageBox::Yes, qvmb::kIdYes}, {QMessageBox::No, qvmb::kIdNo}, {QMessageBox::Cancel, qvmb::kIdCancel}};
            break;
        case qvmb::kYesNo: buttons = {{QMessageBox::Yes, qvmb::kIdYes}, {QMessageBox::No, qvmb::kIdNo}}; break;
        case qvmb::kRetryCancel: buttons = {{QMessageBox::Retry, qvmb::kIdRetry}, {QMessageBox::Cancel, qvmb::kIdCancel}}; break;
        default: buttons = {{QMessageBox::Ok, qvmb::kIdOk}}; break;
    }
    for (const TButton& b : buttons) box->addButton(b.button);
    const size_t defaultIndex = (flags & qvmb::kDefaultButtonMask) >> 8;
    if (defaultIndex < buttons.size()) box->setDefaultButton(buttons[defaultIndex].button);
    const int pressed = box->exec();
    const bool closedWithOwner = box.isNull();
    delete box.data();
    for (const TButton& b : buttons) {
        if (!closedWithOwner && b.button == pressed) return b.answer;
    }
    // Closed without a button: Cancel where there is one, else the default.
    for (const TButton& b : buttons) {
        if (b.answer == qvmb::kIdCancel) return b.answer;
    }
    return QvDefaultMessageBoxAnswer(flags);
}

}  // namespace

void InstallQtMessageBoxSink() {
    QvSetMessageBoxSink(&ShowQtMessage);
}
