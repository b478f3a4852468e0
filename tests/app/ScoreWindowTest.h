#pragma once

// The fixture of the tests that drive the program's own window on a real X server from inside this
// process: xdotool as the user's hands, a sample score opened in its view, where the heads of its
// first staff stand on the screen, and the dialogs it opens answered with clicks on their buttons.
//
// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/view/ScoreView.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/symbols/notes/NoteChunk.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/frames/MainFrame.h"
#include "app/palettes/PaletteManager.h"
#include "edit/UndoHistory.h"
#include "platform/core/EnfWriter.h"
#include "platform/qt/Dialog.h"
#include "score/containers/Score.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/support/TestPaths.h"

namespace qvtest {

class ScoreWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_PaletteManager.Reset();
        std::filesystem::create_directories(Rendered());
    }
    void TearDown() override {
        CDialog::SetModalHook({});
        g_PaletteManager.Reset();
        AppTest::TearDown();
    }
    // Where the screens are written to be looked at.
    static std::string Rendered() { return std::string(kBinaryDir) + "/rendered"; }
    CMainFrame& Frame() { return *m_app->GetMainFrame(); }

    // Runs xdotool with the arguments while the program keeps answering its events.
    bool XDo(const QStringList& arguments) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForStarted(5000)) return false;
        ProcessUntil([&] { return tool.state() == QProcess::NotRunning; }, 10000);
        ProcessFor(80);
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }
    bool MoveTo(const QPoint& global) {
        return XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                    QString::number(global.y())});
    }
    // A click of the button (xdotool's number: 1 left, 3 right) at the screen point.
    bool Click(const QPoint& global, const char* button = "1") {
        return MoveTo(global) && XDo({QStringLiteral("click"), QString::fromLatin1(button)});
    }
    bool ClickAt(const QWidget* widget, const QPoint& point) { return Click(widget->mapToGlobal(point)); }
    bool Key(const char* keys) { return XDo({QStringLiteral("key"), QString::fromLatin1(keys)}); }
    // The screen as the X server shows it, written as the file in the rendered folder.
    static void GrabScreen(const std::string& file) {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(QString::fromStdString(Rendered() + "/" + file));
    }
    // The same once the program has answered its events for a while.
    void ShootAs(const std::string& file) {
        ProcessFor(200);
        GrabScreen(file);
    }

    // A click on the dialog's button, where the button shows and takes clicks; false where it does not.
    bool ClickButton(CDialog& dialog, int button) {
        auto* target = dynamic_cast<QPushButton*>(dialog.GetDlgItem(button));
        if (target == nullptr || !target->isVisible() || !target->isEnabled()) return false;
        ClickAt(target, target->rect().center());
        return true;
    }
    // The dialog opened next is changed by the action, shot as the file, and closed with a click on
    // the button by an xdotool left to run on its own (the dialog's modal loop goes on meanwhile).
    // The change is given `settle` milliseconds to show; `beforeClick` is done with the button just
    // before its click. m_dialogs counts the dialogs that opened.
    void AnswerNext(const std::string& file, std::function<void(CDialog&)> change, int button, int settle = 100,
                    std::function<void(QPushButton&)> beforeClick = {}) {
        CDialog::SetModalHook([this, file, change, button, settle, beforeClick](CDialog& dialog, int&) {
            ++m_dialogs;
            QTimer::singleShot(400, [&dialog, file, change, button, settle, beforeClick]() {
                change(dialog);
                ProcessFor(settle);
                GrabScreen(file);
                auto* target = dynamic_cast<QPushButton*>(dialog.GetDlgItem(button));
                if (target == nullptr) return;
                if (beforeClick) beforeClick(*target);
                const QPoint at = target->mapToGlobal(target->rect().center());
                QProcess::startDetached(QStringLiteral("xdotool"),
                                        {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                                         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
            });
            return false;
        });
    }
    // The whole score as its file's records.
    std::vector<uint8_t> ScoreBytes() const {
        CEnfWriter writer;
        m_view->GetScore()->Save(writer, false);
        return writer.GetBuffer();
    }

    // The program started with its window at the rectangle, shown, and the sample open in its view.
    bool StartWithScore(const char* sample, const QRect& window = QRect(0, 0, 1280, 960)) {
        if (!Start()) return false;
        Frame().setGeometry(window);
        Frame().show();
        return OpenScore(sample);
    }
    bool OpenScore(const char* sample) {
        if (m_app->OpenDocumentFile(Sample(sample, sample)) == nullptr) return false;
        ProcessFor(300);
        m_view = dynamic_cast<CQuavertine4View*>(Frame().GetActiveView());
        return m_view != nullptr;
    }
    // The client point of a document pixel.
    QPoint Client(int px, int py) const {
        const TPoint scroll = m_view->GetScrollPosition();
        return {px + m_view->GetLeftRulerWidth() - scroll.x, py + m_view->GetTopRulerHeight() - scroll.y};
    }
    // The heads of the first staff on the first line, left to right, in client pixels.
    std::vector<std::pair<CNoteChunk*, QRect>> FirstStaffHeads() {
        CScoreEditor& editor = *m_view->GetEditor();
        m_view->RenderClient();
        CLayoutStaffEntry* entry = editor.GetPage(0)->GetLine(0)->GetStaffEntry(0);
        CScorePainter& painter = editor.GetPainter();
        painter.SetCurrentStaff(entry);
        std::vector<std::pair<CNoteChunk*, QRect>> heads;
        for (int32_t index : entry->GetChunkRecords()) {
            TChunkHitRect* rect = entry->GetChunkHitRect(index);
            auto* note = rect != nullptr ? dynamic_cast<CNoteChunk*>(rect->chunk) : nullptr;
            if (note == nullptr) continue;
            const QPoint a = Client(painter.Scale(entry->GetXOrigin() + rect->left), painter.PitchToY(rect->bottom));
            const QPoint b = Client(painter.Scale(entry->GetXOrigin() + rect->right), painter.PitchToY(rect->top));
            heads.emplace_back(note, QRect(a, b).normalized());
        }
        std::stable_sort(heads.begin(), heads.end(),
                         [](const auto& x, const auto& y) { return x.second.left() < y.second.left(); });
        return heads;
    }
    CUndoHistory& History() { return m_view->GetScoreDocument()->GetHistory(); }

    CQuavertine4View* m_view = nullptr;
    int m_dialogs = 0;
};

}  // namespace qvtest
