#pragma once

// Header only: the support library links the score alone, and only the targets that include the
// layout's headers link the layout.
#include <cstdint>
#include <string>
#include <vector>

#include "layout/LayoutPage.h"
#include "layout/PartPages.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "layout/TextStyleTable.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/tables/ETextStyleMgr.h"

namespace qvfuzz {

// The recording device context's metrics without its log.
class CDiscardingDC : public CRecordingDC {
protected:
    void OnCall(const char*, const std::vector<int64_t>&, const std::string*) override {}
};

// The score's own text styles, as the painter reads them.
class CScoreStyles : public ITextStyleTable {
public:
    explicit CScoreStyles(const CETextStyleMgr& styles) : m_styles(styles) {}
    int GetStyleCount() const override { return m_styles.GetSize(); }
    TLogFont GetStyleFont(int style) const override { return m_styles.GetAt(style).font; }
    COLORREF GetStyleColour(int style) const override { return m_styles.GetAt(style).colour; }

private:
    const CETextStyleMgr& m_styles;
};

// Draws the first `pageCount` pages of every part of a laid-out score into a device context that
// draws nothing.
inline void DrawFirstPages(CScore& score, int32_t pageCount) {
    const CScoreStyles styles(score.GetTextStyles());
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CPartPages* pages = CPartPages::Of(score.GetPart(p));
        if (pages == nullptr) continue;
        CScorePainter painter(&styles);
        painter.SetZoom(25.0);
        painter.ResetLayout(0);
        pages->RegisterWithPainter(painter);
        painter.FinishLayout();
        const int32_t count = pages->GetPageCount() < pageCount ? pages->GetPageCount() : pageCount;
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

}  // namespace qvfuzz
