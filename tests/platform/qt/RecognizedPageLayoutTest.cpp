// A recognized page is laid out on a page of its own size and margins: every system the page shows
// stays on one page of the score, at the place the scan gives it.
#include <gtest/gtest.h>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace {

struct TPageCase {
    const char* name;
    int width, height;  // pixels at 300 dpi
    int firstTop;       // the first stave's top line
    int gap;            // from one stave's top line to the next
};

TEST(RecognizedPageLayout, ThePagesSystemsStayOnOnePage) {
    const TPageCase cases[] = {
        {"A4, staves from an inch down", 2480, 3508, 300, 400},
        {"letter, first stave close to the top", 2550, 3300, 60, 400},
        {"letter, last stave close to the bottom", 2550, 3300, 300, 960},
    };
    for (const TPageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TBuilderFixture f;
        CPageFormat format;
        format.SetSizeFromPixels(c.width, c.height, 300);
        f.builder->BeginPage(nullptr, 1, format, 300);
        f.table.staveCount = 4;
        for (int i = 0; i < 4; ++i) SetStave(f.table.records[i], 300, 2200, c.firstTop + i * c.gap, 5, 20);
        f.builder->CreateSystems(f.table);
        f.builder->FinishPage();
        CPageLayoutServices layout;
        f.score.AttachLayout(&layout);
        f.score.UpdatePartLayout(nullptr);
        const CPartPages* pages = CPartPages::Of(f.builder->GetPart());
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->GetPageCount(), 1);
        const CLayoutPage* page = pages->GetPage(0);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetLineCount(), 4);
        EXPECT_EQ(page->GetFormat().height, c.height * 9144 / 300);
        for (int i = 0; i < page->GetLineCount(); ++i) {
            CLayoutLine* line = page->GetLine(i);
            EXPECT_NEAR(line->GetStaffTop(line->GetFirstStaffEntry()), (c.firstTop + i * c.gap) * 9144 / 300, 60) << i;
        }
        f.score.AttachLayout(nullptr);
    }
}

}  // namespace
