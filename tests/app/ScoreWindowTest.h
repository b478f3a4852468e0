#pragma once

// The fixture of the tests that drive the program's own window on a real X server from inside this
// process: xdotool as the user's hands, a sample score opened in its view, and where the heads of
// its first staff stand on the screen.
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
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/frames/MainFrame.h"
#include "app/palettes/PaletteManager.h"
#include "edit/UndoHistory.h"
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
    void ShootAs(const std::string& file) {
        ProcessFor(200);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(QString::fromStdString(Rendered() + "/" + file));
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
};

}  // namespace qvtest
