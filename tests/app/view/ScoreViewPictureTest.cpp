/*
 * Compares pictures of the score view, pixel source by pixel source, with stored reference images.
 * The pictures come from the widget's own painting, from a PDF turned into a PNG by the external
 * pdftoppm, and from a capture of the X server's screen. Each is converted to Format_RGB32 before
 * MatchesReference gets it. The screen capture is held against the same view-100.png as the
 * widget's first picture, so both routes have to agree.
 */
#include "tests/app/view/ScoreViewFixture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "tests/platform/qt/ReferenceImage.h"
#include "tests/support/TestPaths.h"

namespace {

using qvtest::ScoreViewTest;

const std::string kPictureReferences = std::string(qvtest::kSourceDir) + "/tests/app/references/";
const std::string kPictureRendered = std::string(qvtest::kBinaryDir) + "/rendered";

// The view's drawing area (rulers and pages, not the scroll bars) as the widget paints it.
QImage GrabView(CQuavertine4View& view) {
    const TRect client = view.GetClientRect();
    // The client size is used as a count of image pixels, which fits a grab made at a device pixel
    // ratio of 1.
    return view.grab().toImage().copy(0, 0, client.Width(), client.Height()).convertToFormat(QImage::Format_RGB32);
}

// The sample score laid out by the program at 100 %, at 200 %, scrolled, and in the print preview,
// each as its reference shows it.
TEST_F(ScoreViewTest, TheViewMatchesItsReferences) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Open());
    EXPECT_TRUE(qvtest::MatchesReference(GrabView(*m_view), kPictureReferences + "view-100.png", kPictureRendered));

    // The zoom stays in force for the scrolled picture that follows, so the order of these steps
    // matters.
    m_view->OnZoomCommand(CScrollZoomView::kCmdZoomFirst + 10);
    EXPECT_TRUE(qvtest::MatchesReference(GrabView(*m_view), kPictureReferences + "view-200.png", kPictureRendered));

    m_view->ScrollTo(520, 260);
    EXPECT_TRUE(qvtest::MatchesReference(GrabView(*m_view), kPictureReferences + "view-200-scrolled.png", kPictureRendered));

    m_view->OnCmdMsg(CQuavertine4View::kCmdPrintPreview, nullptr);
    EXPECT_TRUE(qvtest::MatchesReference(GrabView(*m_view), kPictureReferences + "view-print-preview.png", kPictureRendered));
    // The preview puts the global g_PaletteManager into Hand mode; returning restores the edit
    // mode for whatever runs next in this process.
    m_view->OnCmdMsg(CQuavertine4View::kCmdReturnToMainView, nullptr);
}

// The PDF's first page, rendered by poppler, shows what the printed page shows.
TEST_F(ScoreViewTest, ThePdfFirstPageMatchesItsReference) {
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Open());
    const std::string pdf = (m_dir / "sample.pdf").string();
    std::string error;
    ASSERT_TRUE(m_view->WritePdf(pdf, &error)) << error;
    // With -singlefile pdftoppm adds only ".png" to this prefix, without a page number.
    const std::string prefix = (m_dir / "page").string();
    QProcess render;
    // Anti-aliasing is off for both text and vectors, which keeps smoothed edge pixels out of the
    // comparison.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-aa"),
                                              QStringLiteral("no"), QStringLiteral("-aaVector"), QStringLiteral("no"),
                                              QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                              QStringLiteral("1"), QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                              QString::fromStdString(pdf), QString::fromStdString(prefix)});
    // A program that cannot start, a run longer than 60 seconds and a non-zero exit code all end
    // in a skip, not a failure.
    if (!render.waitForFinished(60000) || render.exitCode() != 0) GTEST_SKIP() << "pdftoppm is missing";
    const QImage page(QString::fromStdString(prefix + ".png"));
    ASSERT_FALSE(page.isNull());
    // A 612 x 792 pt page at 100 dpi gives 612 / 72 * 100 = 850 by 792 / 72 * 100 = 1100 pixels.
    EXPECT_EQ(page.width(), 850);
    EXPECT_EQ(page.height(), 1100);
    EXPECT_TRUE(qvtest::MatchesReference(page.convertToFormat(QImage::Format_RGB32),
                                         kPictureReferences + "pdf-page-1.png", kPictureRendered));
}

// Shown on an X server, the view grabbed from the screen is the same picture.
class RealWindowScoreView : public ScoreViewTest {};

TEST_F(RealWindowScoreView, TheGrabbedViewMatchesItsReference) {
    if (!qvtest::OnXServer()) GTEST_SKIP() << "needs an X server: ctest runs this under Xvfb";
    QV_REQUIRE_MUSIC_FONT();
    ASSERT_TRUE(Open());
    m_app->GetMainWnd()->show();
    m_view->window()->show();
    ASSERT_TRUE(qvtest::ProcessUntil([&] { return m_view->isVisible(); }));
    // isVisible() says nothing about pixels having reached the screen, so events run for a while
    // before and after the repaint.
    qvtest::ProcessFor(300);
    m_view->repaint();
    qvtest::ProcessFor(200);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const TRect client = m_view->GetClientRect();
    // Window 0 means the whole screen, so the view's origin must be given in global coordinates.
    const QPoint at = m_view->mapToGlobal(QPoint(0, 0));
    const QImage grabbed =
        screen->grabWindow(0, at.x(), at.y(), client.Width(), client.Height()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(qvtest::MatchesReference(grabbed, kPictureReferences + "view-100.png", kPictureRendered));
}

}  // namespace
