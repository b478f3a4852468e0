/*
 * Measures a text block by building a short-lived text drawer over it at 100 % and reading its
 * widest line and total height. The synthetic variant does the same on its own recording device
 * context.
 */
#include "layout/TextBlockMeasurer.h"

#include "layout/TextDataDrawer.h"
#include "layout/TextStyleTable.h"
#include "score/tables/ETextStyleMgr.h"

namespace {

// The score's text styles as the drawer reads them.
class CStyleView : public ITextStyleTable {
public:
    explicit CStyleView(const CETextStyleMgr& styles) : m_styles(styles) {}
    int GetStyleCount() const override { return m_styles.GetSize(); }
    TLogFont GetStyleFont(int style) const override { return m_styles.GetAt(style).font; }
    COLORREF GetStyleColour(int style) const override { return m_styles.GetAt(style).colour; }

private:
    const CETextStyleMgr& m_styles;
};

}  // namespace

TTextExtent CTextBlockMeasurer::Measure(const CTextData& block, const CETextStyleMgr& styles) {
    // Without a device context or any style the extent is empty.
    if (m_dc == nullptr || styles.GetSize() == 0) return {};
    const CStyleView view(styles);
    const TTextBlock text{block.GetLines(), block.GetStyle()};
    // The drawer keeps references to the block and the style view, so both are locals that outlive
    // it.
    CTextDataDrawer drawer(m_dc, text, view, 100.0, false);
    return {drawer.GetMaxLineWidth(), drawer.GetTotalHeight()};
}

TTextExtent CSyntheticTextMeasurer::Measure(const CTextData& block, const CETextStyleMgr& styles) {
    const TTextExtent extent = CTextBlockMeasurer(&m_dc).Measure(block, styles);
    // The recorded calls are dropped after each measuring; otherwise the member context would
    // gather them for as long as the measurer lives.
    m_dc.ClearCalls();
    return extent;
}
