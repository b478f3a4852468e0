/*
 * Logs device-context calls as snapshots and answers measuring queries by integer arithmetic on
 * the selected font's height. CellHeight is the base of the synthetic figures, and Advance halves
 * it. Glyph overrides are looked up first, so widths, extents and glyph metrics agree on an
 * overridden character.
 */
#include "platform/gdi/RecordingDC.h"

#include <algorithm>

std::vector<TDcCall> CRecordingDC::CallsNamed(const std::string& name) const {
    std::vector<TDcCall> out;
    for (const TDcCall& c : m_calls)
        if (c.name == name) out.push_back(c);
    return out;
}

size_t CRecordingDC::CountCalls(const std::string& name) const {
    return std::count_if(m_calls.begin(), m_calls.end(), [&](const TDcCall& c) { return c.name == name; });
}

// The selection state is copied into the entry, so later selections leave logged calls unchanged.
// A call without text logs an empty string.
void CRecordingDC::OnCall(const char* name, const std::vector<int64_t>& args, const std::string* text) {
    TDcCall call;
    call.name = name;
    call.args = args;
    if (text) call.text = *text;
    call.font = GetCurrentFont();
    call.textAlign = GetTextAlign();
    call.textColour = GetTextColor();
    call.pen = GetCurrentPen();
    call.brush = GetCurrentBrush();
    call.rop2 = GetROP2();
    m_calls.push_back(std::move(call));
}

int32_t CRecordingDC::CellHeight(int32_t lfHeight) {
    if (lfHeight > 0) return lfHeight;
    // A height of -12 gives 60 / 4 = 15.
    if (lfHeight < 0) return -lfHeight * 5 / 4;
    return 20;
}

int32_t CRecordingDC::Advance(int32_t lfHeight) { return std::max(1, CellHeight(lfHeight) / 2); }

int32_t CRecordingDC::AdvanceOf(uint8_t character) const {
    auto it = m_glyphs.find(character);
    if (it != m_glyphs.end()) return it->second.cellIncX;
    return Advance(GetCurrentFont().height);
}

TSize CRecordingDC::DoGetTextExtent(const std::string& text) {
    // Empty text still has the cell height, with width 0.
    TSize size{0, CellHeight(GetCurrentFont().height)};
    for (char ch : text) size.cx += AdvanceOf(static_cast<uint8_t>(ch));
    return size;
}

bool CRecordingDC::DoGetCharABCWidths(uint8_t first, uint8_t last, TAbcWidths* out) {
    // The counter is an int because a uint8_t would wrap and never pass a `last` of 255. `out`
    // needs last - first + 1 entries.
    for (int ch = first; ch <= last; ++ch) {
        const int32_t advance = AdvanceOf(static_cast<uint8_t>(ch));
        out[ch - first] = {0, static_cast<uint32_t>(advance), 0};
    }
    return true;
}

bool CRecordingDC::DoGetGlyphMetrics(uint8_t character, TGlyphMetrics& out) {
    // Tested before the overrides, so overridden characters fail too; the other measuring queries
    // ignore this flag.
    if (!m_metricsAvailable) return false;
    auto it = m_glyphs.find(character);
    if (it != m_glyphs.end()) {
        out = it->second;
        return true;
    }
    const int32_t cell = CellHeight(GetCurrentFont().height);
    // Two fifths of the cell is half the character height: a cell of 15 gives 6.
    const int32_t inkHeight = std::max(1, cell * 2 / 5);
    const int32_t advance = Advance(GetCurrentFont().height);
    out = {static_cast<uint32_t>(advance), static_cast<uint32_t>(inkHeight), {0, inkHeight},
           static_cast<int16_t>(advance), 0};
    return true;
}

bool CRecordingDC::DoGetTextMetrics(TTextMetrics& out) {
    const int32_t cell = CellHeight(GetCurrentFont().height);
    out.height = cell;
    out.ascent = cell * 4 / 5;
    // Descent takes the rounding remainder, so both parts sum to the cell: 16 splits into 12 and
    // 4.
    out.descent = cell - out.ascent;
    out.internalLeading = cell / 5;
    out.aveCharWidth = Advance(GetCurrentFont().height);
    return true;
}
