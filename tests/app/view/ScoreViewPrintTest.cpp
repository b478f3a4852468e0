#include "tests/app/view/ScoreViewFixture.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/palettes/PaletteManager.h"
#include "layout/LayoutLine.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"

namespace {

using qvtest::ScoreViewTest;

// The output of a command line; empty when it could not run.
std::string RunCommand(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    return out;
}

std::string InfoLine(const std::string& info, const std::string& key) {
    const size_t at = info.find(key + ":");
    if (at == std::string::npos) return {};
    const size_t end = info.find('\n', at);
    std::string value = info.substr(at + key.size() + 1, end - at - key.size() - 1);
    return value.substr(value.find_first_not_of(' '));
}

// A printer prints at 97 % of the page's size, by its smaller resolution.
TEST(ScoreViewPrinting, ThePrintZoomFollowsTheSmallerResolution) {
    EXPECT_NEAR(CQuavertine4View::PrintZoom(600, 300), 3.1824146981627297, 1e-12);
    EXPECT_NEAR(CQuavertine4View::PrintZoom(300, 600), 3.1824146981627297, 1e-12);
    EXPECT_NEAR(CQuavertine4View::PrintZoom(1200, 1200), 12.729658792650919, 1e-12);
}

// A print job draws in Hand mode at the printer's zoom, monochrome unless colours are asked for,
// with rehearsal letters when the document wants them, over the pages 1 to the page count; the
// edit mode comes back at its end.
TEST_F(ScoreViewTest, APrintJobDrawsEachPageAsAsked) {
    ASSERT_TRUE(Open({}, 4));
    int from = 0;
    int to = 0;
    m_view->GetPrintRange(from, to);
    EXPECT_EQ(from, 1);
    EXPECT_EQ(to, Editor().GetPageCount());
    g_PaletteManager.SetEditMode(CPaletteManager::EditInsert);
    struct TCase {
        bool colours;
        int rehearsal;
        bool monochrome;
        bool letters;
    };
    const TCase cases[] = {{false, 0, true, false}, {true, 0, false, false}, {false, 1, true, true}};
    for (const TCase& c : cases) {
        GetProgramPropertiesOwner().SetPrefBool(1539, c.colours);
        Document().SetPrefInt(8224, c.rehearsal);
        ASSERT_TRUE(m_view->BeginPrinting(600, 300));
        EXPECT_EQ(g_PaletteManager.GetEditMode(), CPaletteManager::EditHand);
        ASSERT_NE(m_view->GetPrintPainter(), nullptr);
        EXPECT_NEAR(m_view->GetPrintPainter()->GetZoom(), 3.1824146981627297, 1e-12);
        CRecordingDC dc;
        EXPECT_TRUE(m_view->PrintPage(dc, 1));
        EXPECT_TRUE(m_view->PrintPage(dc, to));
        EXPECT_FALSE(m_view->PrintPage(dc, to + 1));
        EXPECT_FALSE(m_view->PrintPage(dc, 0));
        EXPECT_GT(dc.CountCalls("TextOut"), 10u);
        EXPECT_EQ(m_view->GetPrintPainter()->IsMonochrome(), c.monochrome);
        EXPECT_TRUE(m_view->GetPrintPainter()->IsPrinting());
        EXPECT_EQ(m_view->GetPrintPainter()->GetRehearsalLetters(), c.letters);
        m_view->EndPrinting();
        EXPECT_EQ(m_view->GetPrintPainter(), nullptr);
        EXPECT_EQ(g_PaletteManager.GetEditMode(), CPaletteManager::EditInsert);
    }
}

// "song.enf" proposes "song" for MusicXML and "song.wav" for WAVE; without a path the title, then
// the unnamed name, lose their extension.
TEST(ScoreViewPrinting, ExportNamesFollowTheDocument) {
    EXPECT_EQ(CQuavertine4View::ProposeMusicXmlName("/music/song.enf", "Title"), "/music/song");
    EXPECT_EQ(CQuavertine4View::ProposeMusicXmlName("", "Title"), "Title");
    EXPECT_EQ(CQuavertine4View::ProposeMusicXmlName("/a.b/song", ""), "/a.b/song");
    EXPECT_EQ(CQuavertine4View::ProposeWaveName("/music/song.enf", "x.wav"), "/music/song.wav");
    EXPECT_EQ(CQuavertine4View::ProposeWaveName("", "Untitled.wav"), "Untitled.wav");
}

// Save as PDF writes one page per score page at the page format's size; the edit mode comes back
// after the job.
TEST_F(ScoreViewTest, SaveAsPdfWritesEveryPage) {
    ASSERT_TRUE(Open({}, 4));
    const int pages = Editor().GetPageCount();
    ASSERT_GE(pages, 2);
    const std::string path = (m_dir / "out.pdf").string();
    m_fileAnswers.push_back({path, 1});
    const uint32_t mode = g_PaletteManager.GetEditMode();
    m_view->OnCmdMsg(CQuavertine4View::kCmdSaveAsPdf, nullptr);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    EXPECT_EQ(g_PaletteManager.GetEditMode(), mode);
    ASSERT_EQ(m_fileRequests.size(), 1u);
    EXPECT_EQ(m_fileRequests[0].defaultExtension, "pdf");
    const std::string info = RunCommand("pdfinfo '" + path + "' 2>&1");
    if (info.find("Pages:") == std::string::npos) GTEST_SKIP() << "pdfinfo is missing: " << info;
    EXPECT_EQ(InfoLine(info, "Pages"), std::to_string(pages));
    EXPECT_EQ(InfoLine(info, "Page size").substr(0, 15), "612 x 792 pts (");
    // Text goes out as glyph outlines: no font is left unembedded.
    const std::string fonts = RunCommand("pdffonts '" + path + "' 2>&1");
    EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
}

// A PDF that cannot be written says so and leaves no file behind.
TEST_F(ScoreViewTest, AFailedPdfLeavesNoFile) {
    ASSERT_TRUE(Open());
    const std::filesystem::path path = m_dir / "missing" / "out.pdf";
    std::string error;
    EXPECT_FALSE(m_view->WritePdf(path.string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));

    m_fileAnswers.push_back({path.string(), 1});
    m_view->OnCmdMsg(CQuavertine4View::kCmdSaveAsPdf, nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_FALSE(m_messages[0].text.empty());
}

// The print preview shows every staff active at the 50 % preset on horizontal pages in Hand mode,
// disables itself, and Return to Main View puts zoom, layout mode, edit mode and scroll back.
TEST_F(ScoreViewTest, PrintPreviewComesAndGoes) {
    ASSERT_TRUE(Open({}, 4));
    CScore* score = Document().GetScore();
    m_view->OnZoomCommand(CScrollZoomView::kCmdZoomFirst + 10);  // 200 %
    m_view->ScrollTo(100, 300);
    const double zoom = m_view->GetZoom();
    const TPoint scroll = m_view->GetScrollPosition();
    const int32_t layoutMode = score->GetLayoutMode();
    g_PaletteManager.SetEditMode(CPaletteManager::EditInsert);
    std::vector<std::pair<int, bool>> frameModes;
    const auto previousHook =
        CQuavertine4View::SetFrameModeHook([&](int mode, bool force) { frameModes.emplace_back(mode, force); });

    m_view->OnCmdMsg(CQuavertine4View::kCmdPrintPreview, nullptr);
    EXPECT_TRUE(m_view->IsPrintPreview());
    EXPECT_EQ(frameModes, (std::vector<std::pair<int, bool>>{{4, false}}));
    EXPECT_EQ(static_cast<int>(std::ceil(m_view->GetDisplayZoom())), 50);
    EXPECT_EQ(score->GetLayoutMode(), 0);
    EXPECT_EQ(g_PaletteManager.GetEditMode(), CPaletteManager::EditHand);
    EXPECT_TRUE(Editor().IsAllStavesMode());
    ASSERT_TRUE(Editor().SyncWithScore());
    const CLayoutLine* line = Editor().GetCurrentLine();
    for (int i = 0; i < line->GetStaffCount(); ++i) EXPECT_TRUE(Editor().IsStaffActive(line->GetStaffEntry(i)));
    CCmdUI ui(CQuavertine4View::kCmdPrintPreview);
    m_view->OnCmdMsg(CQuavertine4View::kCmdPrintPreview, &ui);
    EXPECT_FALSE(ui.IsEnabled());

    m_view->OnCmdMsg(CQuavertine4View::kCmdReturnToMainView, nullptr);
    EXPECT_EQ(frameModes, (std::vector<std::pair<int, bool>>{{4, false}, {1, true}}));
    CQuavertine4View::SetFrameModeHook(previousHook);
    EXPECT_FALSE(m_view->IsPrintPreview());
    EXPECT_DOUBLE_EQ(m_view->GetZoom(), zoom);
    EXPECT_EQ(score->GetLayoutMode(), layoutMode);
    EXPECT_EQ(g_PaletteManager.GetEditMode(), CPaletteManager::EditInsert);
    EXPECT_EQ(m_view->GetScrollPosition(), scroll);
    CCmdUI again(CQuavertine4View::kCmdPrintPreview);
    m_view->OnCmdMsg(CQuavertine4View::kCmdPrintPreview, &again);
    EXPECT_TRUE(again.IsEnabled());
}

// Page Setup passes through the preview and its OK returns to the main view.
TEST_F(ScoreViewTest, PageSetupReturnsToTheMainView) {
    ASSERT_TRUE(Open());
    const double zoom = m_view->GetZoom();
    const auto previous = CDialog::SetModalHook([](CDialog&, int& result) {
        result = IDOK;
        return true;
    });
    m_view->OnCmdMsg(CQuavertine4View::kCmdPageSetup, nullptr);
    CDialog::SetModalHook(previous);
    EXPECT_FALSE(m_view->IsPrintPreview());
    EXPECT_DOUBLE_EQ(m_view->GetZoom(), zoom);
}

// A band dragged past the right edge scrolls by half the overshoot per tick and stops at the limit.
TEST_F(ScoreViewTest, AutoScrollMovesHalfTheOvershoot) {
    ASSERT_TRUE(Open({}, 2));
    m_view->OnZoomCommand(CScrollZoomView::kCmdZoomFirst + 11);  // 400 %
    const TRect client = m_view->GetClientRect();
    Editor().BeginRubberBand(TViewPoint::FromPixels(50, 50, m_view->GetZoom()));
    m_view->TrackMouse(0, client.right + 60, 100);
    m_view->ScrollTo(0, 0);
    Editor().OnTimer(CScoreEditor::kTimerAutoScroll);
    EXPECT_EQ(m_view->GetScrollPosition().x, 30);
    Editor().OnTimer(CScoreEditor::kTimerAutoScroll);
    EXPECT_EQ(m_view->GetScrollPosition().x, 60);
    const int limit = m_view->GetMaxScrollPos(0);
    m_view->ScrollTo(limit - 10, 0);
    Editor().OnTimer(CScoreEditor::kTimerAutoScroll);
    EXPECT_EQ(m_view->GetScrollPosition().x, limit);
    Editor().OnTimer(CScoreEditor::kTimerAutoScroll);
    EXPECT_EQ(m_view->GetScrollPosition().x, limit);
    // Inside the client nothing scrolls.
    m_view->TrackMouse(0, client.right - 60, 100);
    m_view->ScrollTo(40, 0);
    Editor().OnTimer(CScoreEditor::kTimerAutoScroll);
    EXPECT_EQ(m_view->GetScrollPosition().x, 40);
}

// The band is an inverted frame two pixels wide: drawn again elsewhere it erases itself, and its
// moving corner stays off the last two columns and rows of the clip.
TEST_F(ScoreViewTest, TheBandErasesItselfAndStaysInside) {
    ASSERT_TRUE(Open());
    const QImage before = m_view->RenderClient();
    const double zoom = m_view->GetZoom();
    const int rl = CQuavertine4View::kRulerSize;
    Editor().BeginRubberBand(TViewPoint::FromPixels(100, 100, zoom));
    const TRect clip{0, 0, 400, 300};
    TViewPoint pointer = TViewPoint::FromPixels(200, 180, zoom);
    Editor().DrawRubberBand({200, 180}, pointer, 0, clip);
    const QImage first = m_view->GetBuffer();
    // The frame's right edge at x 198 and 199 (right is exclusive), inside it nothing.
    EXPECT_NE(first.pixel(rl + 198, rl + 140), before.pixel(rl + 198, rl + 140));
    EXPECT_NE(first.pixel(rl + 199, rl + 140), before.pixel(rl + 199, rl + 140));
    EXPECT_EQ(first.pixel(rl + 150, rl + 140), before.pixel(rl + 150, rl + 140));
    pointer = TViewPoint::FromPixels(260, 180, zoom);
    Editor().DrawRubberBand({260, 180}, pointer, 0, clip);
    const QImage second = m_view->GetBuffer();
    EXPECT_EQ(second.pixel(rl + 198, rl + 140), before.pixel(rl + 198, rl + 140));
    EXPECT_EQ(second.pixel(rl + 199, rl + 140), before.pixel(rl + 199, rl + 140));
    EXPECT_NE(second.pixel(rl + 258, rl + 140), before.pixel(rl + 258, rl + 140));

    pointer = TViewPoint::FromPixels(450, 320, zoom);
    Editor().DrawRubberBand({450, 320}, pointer, 0, clip);
    EXPECT_EQ(Editor().GetRubberBand()->GetEnd().px, clip.right - 2);
    EXPECT_EQ(Editor().GetRubberBand()->GetEnd().py, clip.bottom - 2);
    pointer = TViewPoint::FromPixels(-30, -5, zoom);
    Editor().DrawRubberBand({-30, -5}, pointer, 0, clip);
    EXPECT_EQ(Editor().GetRubberBand()->GetEnd().px, clip.left + 1);
    EXPECT_EQ(Editor().GetRubberBand()->GetEnd().py, clip.top + 1);
}

}  // namespace
