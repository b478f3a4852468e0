// What the loader accepts, the layout and the painter take: a whole score file is loaded, laid out
// in every layout mode of the score and of the parts' page templates, its spanners placed, and the
// first pages of every part drawn into a device context that draws nothing, in each page
// arrangement (in the score's modes a second paint draws again from the records the first one
// built).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/DrawnPages.h"
#include "fuzz/support/ScoreFile.h"
#include "layout/LayoutPage.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "layout/TextStyleTable.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/tables/ETextStyleMgr.h"

namespace {

// The score's layout modes (3 puts every column on one line) and the page templates' modes.
constexpr int32_t kLayoutModes = 4;
constexpr int32_t kTemplateModes = 6;
// Pages a part may have before the rest are left undrawn: the layout makes them all, drawing a
// few shows what drawing does.
constexpr int32_t kDrawnPages = 4;

// The recording device context's metrics without its log: nothing here reads the calls, and
// keeping every one of them took about a third of a run.
using qvfuzz::CDiscardingDC;
using qvfuzz::CScoreStyles;

void LayOutSpanners(CScore& score) {
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* manager = score.GetPart(p)->GetSystemManager();
        for (int32_t s = 0; manager != nullptr && s < manager->GetStaffCount(); ++s) {
            if (CStaff* staff = manager->GetStaff(s)) staff->UpdateLongChunkLayout();
        }
    }
}

void DrawPart(CPart& part, int32_t arrangement, int passes, const ITextStyleTable& styles) {
    CPartPages* pages = CPartPages::Of(&part);
    if (pages == nullptr) return;
    CScorePainter painter(&styles);
    painter.SetZoom(25.0);
    painter.ResetLayout(arrangement);
    pages->RegisterWithPainter(painter);
    painter.FinishLayout();
    const int32_t count = pages->GetPageCount() < kDrawnPages ? pages->GetPageCount() : kDrawnPages;
    // The first paint builds the records the layout left unbuilt, a second draws from them.
    for (int pass = 0; pass < passes; ++pass) {
        CDiscardingDC dc;
        painter.BeginPaint(&dc, false, false);
        for (int32_t n = 0; n < count; ++n) {
            painter.DrawPageFrame(n, false);
            CLayoutPage* page = pages->GetPage(n);
            if (page == nullptr) continue;
            PreparePageForDrawing(painter, *page, nullptr);
            DrawPage(painter, *page, nullptr, nullptr);
        }
        painter.EndPaint();
    }
}

void LayOutAndDraw(CScore& score, int32_t arrangement, int passes, const ITextStyleTable& styles) {
    LayOutSpanners(score);
    for (int32_t p = 0; p < score.GetPartCount(); ++p) DrawPart(*score.GetPart(p), arrangement, passes, styles);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TQuietMessages quiet;
    qvfuzz::TLoadedScore loaded;
    if (!loaded.Load(data, size)) return 0;
    CScore& score = loaded.score;
    CPageLayoutServices services;
    score.AttachLayout(&services);
    const CScoreStyles styles(score.GetTextStyles());
    for (int32_t mode = 0; mode < kLayoutModes; ++mode) {
        score.SetLayoutMode(mode);
        LayOutAndDraw(score, mode, 2, styles);
    }
    score.SetLayoutMode(0);
    for (int32_t mode = 0; mode < kTemplateModes; ++mode) {
        for (int32_t p = 0; p < score.GetPartCount(); ++p) score.GetPart(p)->GetPageTemplates().layoutMode = mode;
        score.UpdatePartLayout(nullptr);
        LayOutAndDraw(score, mode % 5, 1, styles);
    }
    score.AttachLayout(nullptr);
    return 0;
}
