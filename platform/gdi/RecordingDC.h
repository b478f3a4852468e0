#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/DeviceContext.h"

// One call made on a recording device context, with the state it was made in.
struct TDcCall {
    std::string name;
    std::vector<int64_t> args;
    std::string text;
    TLogFont font;
    uint32_t textAlign = 0;
    COLORREF textColour = 0;
    TPenDesc pen;
    TBrushDesc brush;
    int rop2 = 0;
};

// A device context that draws nothing and logs every call. Its metrics are synthetic and depend
// only on the selected font's height: the cell H is a positive height itself, else 5/4 of the
// character height; ascent is 4/5 of H; every character advances H / 2 (at least 1) and has an ink
// box of that width and half the character height standing on the baseline. SetGlyphMetrics
// overrides one character for every font.
class CRecordingDC : public CDC {
public:
    explicit CRecordingDC(TRect surface = {0, 0, 10000, 10000}) : m_surface(surface) {}

    const std::vector<TDcCall>& GetCalls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // The calls of one name, in order.
    std::vector<TDcCall> CallsNamed(const std::string& name) const;
    size_t CountCalls(const std::string& name) const;

    void SetGlyphMetrics(uint8_t character, const TGlyphMetrics& metrics) { m_glyphs[character] = metrics; }
    // Makes every glyph query fail.
    void SetMetricsAvailable(bool available) { m_metricsAvailable = available; }

    TRect GetSurfaceRect() const override { return m_surface; }

    // The synthetic metrics of a font height.
    static int32_t CellHeight(int32_t lfHeight);
    static int32_t Advance(int32_t lfHeight);

protected:
    void OnCall(const char* name, const std::vector<int64_t>& args, const std::string* text) override;

    void DoLine(TPoint, TPoint) override {}
    void DoTextOut(TPoint, const std::string&) override {}
    void DoRectangle(const TRect&) override {}
    void DoEllipse(const TRect&) override {}
    void DoPolygon(const std::vector<TPoint>&) override {}
    void DoPolyBezier(const std::vector<TPoint>&) override {}
    void DoFillSolidRect(const TRect&, COLORREF) override {}
    void DoPatBlt(const TRect&, uint32_t) override {}

    TSize DoGetTextExtent(const std::string& text) override;
    bool DoGetCharABCWidths(uint8_t first, uint8_t last, TAbcWidths* out) override;
    bool DoGetGlyphMetrics(uint8_t character, TGlyphMetrics& out) override;
    bool DoGetTextMetrics(TTextMetrics& out) override;

private:
    int32_t AdvanceOf(uint8_t character) const;

    TRect m_surface;
    std::vector<TDcCall> m_calls;
    std::map<uint8_t, TGlyphMetrics> m_glyphs;
    bool m_metricsAvailable = true;
};
