/*
 * Writes and reads single panes of the main frame's status bar, and marks a long operation for the
 * life of one object. The bar is looked up anew on each call through application and frame; when
 * one of them is missing, a write does nothing and a read gives an empty text.
 */
#include "image/views/ImageStatus.h"

#include <QApplication>
#include <QCursor>

#include "platform/core/StringTable.h"
#include "platform/qt/Frames.h"
#include "platform/qt/StatusBar.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr unsigned kIdsPleaseWait = 63056;
constexpr unsigned kIdsReady = 57345;

CStatusBar* MainStatusBar() {
    CWinApp* app = CWinApp::Get();
    CMDIFrameWnd* frame = app != nullptr ? app->GetMainWnd() : nullptr;
    return frame != nullptr ? frame->GetStatusBarWnd() : nullptr;
}

}  // namespace

void SetImageStatusPane(int index, const std::string& text) {
    if (CStatusBar* bar = MainStatusBar(); bar != nullptr && index >= 0 && index < bar->GetCount())
        bar->SetPaneText(index, text);
}

std::string GetImageStatusPane(int index) {
    CStatusBar* bar = MainStatusBar();
    return bar != nullptr && index >= 0 && index < bar->GetCount() ? bar->GetPaneText(index) : std::string();
}

CBusyStatus::CBusyStatus() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    SetImageStatusPane(qvimgstatus::kMessagePane, QvLoadString(kIdsPleaseWait));
}

// Qt keeps override cursors on a stack, so the restore must match the constructor's single set
// call, under the same application check.
CBusyStatus::~CBusyStatus() {
    SetImageStatusPane(qvimgstatus::kMessagePane, QvLoadString(kIdsReady));
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::restoreOverrideCursor();
}
