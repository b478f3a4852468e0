// A new score from an installed template, laid out and drawn as a new user first sees it: the
// title and the composer on the page, the template's lines of measures, the piano's brace, and
// each staff's label left of its staff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/tables/SystemTemplates.h"
#include "fixtures/layout/LayoutTestStyles.h"
#include "fixtures/score/TestDocument.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int32_t kPrefPartNames = 8240;
constexpr int32_t kAbbreviationsOnce = 3;

struct TText {
    std::string text;
    int64_t x = 0;
    int64_t right = 0;  // x plus the advance of its characters
};

class NewScorePage : public ::testing::Test {
protected:
    NewScorePage() {
        for (int style = 0; style < 6; ++style) styles.Add(300 + 10 * style);
    }
    void SetUp() override {
        const char* former = std::getenv("QUAVERTINE_DATA_DIR");
        m_hadFormer = former != nullptr;
        if (m_hadFormer) m_former = former;
        ::setenv("QUAVERTINE_DATA_DIR", qvtest::kDataDir, 1);
    }
    void TearDown() override {
        if (doc.GetScore() != nullptr) doc.GetScore()->AttachLayout(nullptr);
        if (m_hadFormer)
            ::setenv("QUAVERTINE_DATA_DIR", m_former.c_str(), 1);
        else
            ::unsetenv("QUAVERTINE_DATA_DIR");
    }

    // The score of the template, titled as a user titles it, laid out on the default page.
    bool Create(const char* identifier, bool showTitle = true) {
        if (!library.LoadInstalled()) return false;
        doc.SetScore(std::make_unique<CScore>());
        doc.GetScore()->AttachLayout(&services);
        doc.SetPrefInt(kPrefPartNames, kAbbreviationsOnce);
        CNewScoreInfo info;
        info.title = "Evening Song";
        info.composer = "Night Piece";
        info.titleFlag = showTitle;
        info.systemType = library.Find(identifier);
        CStaffLayoutList layout;
        layout.FillFromTemplate(library, info.systemType, CPageFormat::kPaperLetter);
        return doc.GetScore()->CreateFromTemplate(CPageFormat(), info, layout, CDocPageSetup(), library);
    }
    CPart* Part() const { return doc.GetScore()->GetPart(0); }
    CPartPages* Pages() const { return CPartPages::Of(Part()); }

    // The texts the first page draws, in drawing order.
    std::vector<TText> DrawFirstPage() {
        CScorePainter painter(&styles);
        painter.ResetLayout(4);
        Pages()->RegisterWithPainter(painter);
        painter.FinishLayout();
        CRecordingDC dc;
        painter.BeginPaint(&dc, false, false);
        DrawPage(painter, *Pages()->GetPage(0), nullptr, nullptr);
        painter.EndPaint();
        std::vector<TText> texts;
        for (const TDcCall& call : dc.CallsNamed("TextOut")) {
            const int64_t advance = CRecordingDC::Advance(call.font.height);
            texts.push_back({call.text, call.args[0], call.args[0] + advance * int64_t(call.text.size())});
        }
        return texts;
    }
    static std::vector<TText> Named(const std::vector<TText>& texts, const std::string& text) {
        std::vector<TText> found;
        std::copy_if(texts.begin(), texts.end(), std::back_inserter(found),
                     [&](const TText& t) { return t.text == text; });
        return found;
    }

    qvtest::CTestDocument doc;
    CPageLayoutServices services;
    CSystemTemplateList library;
    CTestStyleTable styles;
    bool m_hadFormer = false;
    std::string m_former;
};

TEST_F(NewScorePage, AVocalPianoScoreHasThreeLinesOfFourMeasuresAndTheTitleRooms) {
    ASSERT_TRUE(Create("IDR_ST_SYSTEM_VOCAL_PIANO"));
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    const CLayoutPage* page = Pages()->GetPage(0);
    ASSERT_EQ(page->GetLineCount(), 3);
    for (int32_t l = 0; l < 3; ++l) {
        SCOPED_TRACE(l);
        EXPECT_EQ(page->GetLine(l)->GetColumnCount(), 4);
        EXPECT_EQ(page->GetLine(l)->GetStaffCount(), 3);
    }
    EXPECT_GT(page->GetTitleRoom(), 0);
    EXPECT_GT(page->GetSubtitleRoom(), 0);
}

TEST_F(NewScorePage, ItDrawsTheTitleComposerBraceAndOneLabelPerPartLeftOfTheStaves) {
    ASSERT_TRUE(Create("IDR_ST_SYSTEM_VOCAL_PIANO"));
    const std::vector<TText> texts = DrawFirstPage();
    EXPECT_EQ(Named(texts, "Evening Song").size(), 1u);
    EXPECT_EQ(Named(texts, "Night Piece").size(), 1u);
    // One brace on the piano's staves of every line, none on the voice's.
    const std::vector<TText> braces = Named(texts, "{");
    ASSERT_EQ(braces.size(), 3u);
    // The first line labels the voice and, once, the piano; the later lines show no labels.
    const std::vector<TText> voice = Named(texts, "S.");
    const std::vector<TText> piano = Named(texts, "Gr. Pno.");
    ASSERT_EQ(voice.size(), 1u);
    ASSERT_EQ(piano.size(), 1u);
    // The brace is drawn right-aligned at the staves' start: each label ends left of it.
    const int64_t staffStart = braces[0].x;
    EXPECT_LT(voice[0].right, staffStart);
    EXPECT_LT(piano[0].right, staffStart);
}

TEST_F(NewScorePage, WithoutTheTitleShownThePageLeavesNoRoomForIt) {
    ASSERT_TRUE(Create("IDR_ST_SYSTEM_VOCAL_PIANO", false));
    EXPECT_EQ(Pages()->GetPage(0)->GetTitleRoom(), 0);
    EXPECT_GT(Pages()->GetPage(0)->GetSubtitleRoom(), 0);
    const std::vector<TText> texts = DrawFirstPage();
    EXPECT_TRUE(Named(texts, "Evening Song").empty());
    EXPECT_EQ(Named(texts, "Night Piece").size(), 1u);
}

}  // namespace
