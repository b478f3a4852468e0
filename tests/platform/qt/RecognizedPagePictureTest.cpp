// The score recognized from a generated page, drawn by the painter beside the page itself, for a
// look: written to the build tree as recognized-page.png.
#include "fixtures/score/TestDocument.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "image/Gear.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "layout/LayoutPage.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "platform/qt/QtDC.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "tests/platform/qt/QtTestSupport.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/support/TestPaths.h"

namespace {

// Only the steps are asserted: recognition, layout, loading and saving must succeed, while the
// drawn pixels are compared with nothing.
TEST(RecognizedPagePicture, FirstPageBesideItsSource) {
    const std::string page = std::string(qvtest::kPagesDir) + "/piano3_300_p1.tif";
    qvtest::CTestDocument doc;
    doc.SetScore(std::make_unique<CScore>());
    CScore& score = *doc.GetScore();
    CPageLayoutServices layout;
    // Attached before the job runs, because the part's pages are read right after it with no
    // separate layout call in between.
    score.AttachLayout(&layout);
    CRecogList list;
    list.Append(std::make_unique<CRecogItem>("Piano", 0, std::make_unique<CRecogList>()));
    list.Append(std::make_unique<CRecogItem>(page, 1))->OpenImage();
    qvtest::CTestRunHost host(2);
    CRecogJob job(&score, &list, nullptr);
    // These assertions stop the test early, since part 0 and page 0 are used below without further
    // checks.
    ASSERT_EQ(job.Recognize(&host), 1);
    CPart* part = score.GetPart(0);
    CPartPages* pages = CPartPages::Of(part);
    ASSERT_NE(pages, nullptr);
    ASSERT_GT(pages->GetPageCount(), 0);

    // Both halves at the same scale: a page of 8.5 x 11 inches in 850 x 1100 pixels.
    constexpr int kWidth = 850, kHeight = 1100;
    QImage image(2 * kWidth, kHeight, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    CGear source;
    ASSERT_EQ(source.LoadImage(page, 1, nullptr), 0);
    source.SetZoom(33);
    {
        CQtDC dc(image);
        source.Paint(dc, -1, false);
    }
    CScorePainter painter;
    painter.SetDocument(&doc);
    // Page widths are in units of 9144 to the inch, so this is the target width over the page's
    // width at 96 dpi: 8.5 inches give 816 pixels, and 850 / 816 is a zoom of about 1.04.
    painter.SetZoom(double(kWidth) / (score.GetPart(0)->GetPageTemplates().pageFormats.front().width / 9144.0 * 96.0));
    painter.ResetLayout(4);
    pages->RegisterWithPainter(painter);
    painter.FinishLayout();
    {
        CRecordingDC records;
        painter.BeginPaint(&records, false, false);
        DrawPage(painter, *pages->GetPage(0), nullptr, nullptr);
        painter.EndPaint();
    }
    QImage right(kWidth, kHeight, QImage::Format_RGB32);
    right.fill(qRgb(255, 255, 255));
    {
        CQtDC dc(right);
        painter.BeginPaint(&dc, false, false);
        DrawPage(painter, *pages->GetPage(0), nullptr, nullptr);
        painter.EndPaint();
    }
    {
        // The scope ends this painter before the image is saved; Qt lets only one painter be
        // active on an image at a time.
        QPainter join(&image);
        join.drawImage(kWidth, 0, right);
        join.setPen(qRgb(200, 0, 0));
        join.drawLine(kWidth, 0, kWidth, kHeight);
    }
    const std::string out = std::string(qvtest::kBinaryDir) + "/recognized-page.png";
    EXPECT_TRUE(image.save(QString::fromStdString(out)));
    // The layout is declared after the document and so is destroyed before it; detaching keeps the
    // score from holding its address.
    score.AttachLayout(nullptr);
}

}  // namespace
