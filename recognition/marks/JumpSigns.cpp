// Segno and coda signs above the measures, named by the music-symbol classifier ("CS0").
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/SymbolClassifier.h"
#include "recognition/locate/LocContext.h"
#include "recognition/marks/MarkSymbols.h"

namespace {

bool SameRect(const TShortRect& a, const TShortRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

uint64_t RectKey(const TShortRect& r) {
    return uint64_t(uint16_t(r.left)) | uint64_t(uint16_t(r.top)) << 16 | uint64_t(uint16_t(r.right)) << 32 |
           uint64_t(uint16_t(r.bottom)) << 48;
}

// One step of a rectangle's growth towards its blob.
struct TGrowth {
    TShortRect rect;
    bool within;
};

}  // namespace

void CLocContext::FindJumpSigns(const TShortRect& band, int stave) {
    Note("FindJumpSigns");
    if (m_image == nullptr || stave < 0 || stave >= kStaves) return;
    const int s = StaffSpace(stave);
    if (s <= 0) return;
    int32_t& limit = m_jumpLimits[size_t(stave)];
    TShortRect window{};
    // From 4 S before the measure's start to its end: a sign stands over the start of its measure
    // or over the note it marks.
    window.left = int16_t(std::max<int>(limit + 1, band.left - 4 * s));
    window.right = int16_t(std::max<int>(band.left + 4 * s, band.right));
    limit = window.right;
    window.top = band.top;
    window.bottom = int16_t(std::max(band.bottom - s / 2, 0));
    const TShortRect clipped = m_image->ClipShortRectToImage(window);
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return;
    std::vector<int16_t> columns(size_t(clipped.right - clipped.left));
    int least = 0, most = 0, mean = 0;
    m_image->GetColumnProfile(clipped, least, most, mean, columns.data(), m_image->ColumnList());
    if (most <= s) return;
    std::vector<int16_t> rows(size_t(clipped.bottom - clipped.top));
    int runStart = -1;
    // The pieces of one blob grow into the same rectangles: each rectangle's step is taken once.
    std::unordered_map<uint64_t, TGrowth> steps;
    const auto grow = [&](const TShortRect& r) {
        const auto [it, fresh] = steps.try_emplace(RectKey(r));
        if (fresh) {
            TShortRect g = r;
            const bool within = m_image->GrowRectToBlob(g, 6 * s) != 0;
            it->second = TGrowth{g, within};
        }
        return it->second;
    };
    std::unordered_set<uint64_t> examined;
    for (int x = clipped.left; x < clipped.right; ++x) {
        const bool inked = columns[size_t(x - clipped.left)] > s;
        if (inked) {
            if (runStart < 0) runStart = x;
            continue;
        }
        if (runStart < 0) continue;
        const TShortRect run{int16_t(runStart), clipped.top, int16_t(x), clipped.bottom};
        runStart = -1;
        m_image->GetRowProfile(run, least, most, mean, rows.data(), m_image->RowList());
        // Over the measure's notes, ink reaching the window's foot goes on down towards the stave:
        // a note on ledger lines with its accidental or stem, not a sign standing above them.
        const bool overNotes = run.left >= band.left + 4 * s;
        auto reachesFoot = [&](const TShortRect& b) {
            const TGrowth g = grow(b);
            return g.within && g.rect.bottom >= clipped.bottom;
        };
        int rowStart = -1;
        for (int y = clipped.top; y <= clipped.bottom; ++y) {
            const bool ink = y < clipped.bottom && rows[size_t(y - clipped.top)] > 0;
            if (ink && rowStart < 0) rowStart = y;
            if ((!ink || y == clipped.bottom - 1) && rowStart >= 0) {
                const int last = ink ? clipped.bottom : y - 1;
                const TShortRect blob{run.left, int16_t(rowStart), run.right, int16_t(last)};
                rowStart = -1;
                if (overNotes && reachesFoot(blob)) continue;
                // A sign drawn in thin strokes falls apart into column runs, and their rows into
                // pieces lower than a sign: a piece stands for the ink it belongs to, when that
                // stays within the sign's bounds; each such blob is examined once.
                TShortRect grown = blob, before{};
                bool within = true;
                for (int pass = 0; pass < 4 && within && !SameRect(grown, before); ++pass) {
                    before = grown;
                    const TGrowth g = grow(grown);
                    grown = g.rect;
                    within = g.within;
                }
                if (within) {
                    if (!examined.insert(RectKey(grown)).second) continue;
                    RecognizeJumpSign(grown, stave);
                } else {
                    RecognizeJumpSign(blob, stave);
                }
            }
        }
    }
}

bool CLocContext::RecognizeJumpSign(TShortRect b, int stave) {
    const int s = StaffSpace(stave);
    if (m_image == nullptr || s <= 0 || 2 * (b.bottom - b.top) < 3 * s) return false;
    if (!m_image->GrowRectToBlob(b, 6 * s)) return false;
    const int w = b.right - b.left, h = b.bottom - b.top;
    if (w < s || h < s) return false;
    for (int i = 0; i < m_jumps.GetCount();) {
        const int32_t* r = m_jumps.GetItem(i).rect;
        const bool meets = r[0] < b.right && b.left < r[2] && r[1] < b.bottom && b.top < r[3];
        if (!meets) {
            ++i;
            continue;
        }
        if (int64_t(w) * h < int64_t(r[2] - r[0]) * (r[3] - r[1])) {
            m_jumpLimits[size_t(stave)] = b.right;
            return false;
        }
        m_jumps.RemoveItem(i);
    }
    m_jumpLimits[size_t(stave)] = b.right;
    // The blob's ink as set bits.
    const CMarkPixels px(m_image);
    CImage glyph(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px.Black(b.left + x, b.top + y)) glyph.SetPixel(x, y, 1);
    CSymbolClassifier classifier(m_jumpModelSet ? m_jumpModel : GetSymbolModel(ESymbolModel::JumpSigns));
    const char label = classifier.ClassifyRegion(glyph);
    if (label == '0') return false;
    if (label == 'C') {
        // A coda has its upright stroke through the middle, longer than 0.8 of its width, and its
        // cross bar through the middle, spanning 0.8 of its width (a sharp's upright beside its
        // note on ledger lines has no such bar).
        const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        bool stroke = false, bar = false;
        for (int x = cx - 3; x <= cx + 2 && !stroke; ++x) {
            if (!px.Black(x, cy)) continue;
            int top = 0, bottom = 0;
            px.ColumnRun(x, cy, 0, int(m_image->Geometry().height), top, bottom);
            stroke = 10 * (bottom - top) > 8 * w;
        }
        for (int y = cy - 3; y <= cy + 2 && !bar; ++y)
            for (int x = cx - 3; x <= cx + 2 && !bar; ++x) {
                if (!px.Black(x, y)) continue;
                int left = 0, right = 0;
                px.RowRun(x, y, 0, int(m_image->Geometry().width), left, right);
                bar = 10 * (right - left) >= 8 * w;
            }
        if (!stroke || !bar) return false;
    }
    const int32_t rect[4] = {b.left, b.top, b.right, b.bottom};
    m_jumps.AppendItem(stave, rect, label);
    return true;
}
