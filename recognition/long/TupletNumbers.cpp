// The tuplet number reader: glyph boxes grown from the middle of a search box along the page's row
// runs (staff-line rows passed over), grown past the box's edges, widened to the runs at their
// sides, or the search box moved off a staff line; each box read once by the OCR.
#include "recognition/long/TupletNumbers.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "recognition/classify/GlyphModels.h"
#include "recognition/classify/Image.h"
#include "recognition/classify/NormalizedPicture.h"
#include "recognition/classify/SvmTree.h"
#include "recognition/ocr/GlyphComponent.h"
#include "recognition/staves/StaveTable.h"

namespace {

// Components smaller than this (pixels of their box) are specks, not glyphs.
constexpr int32_t kSpeckArea = 9;
// Boxes of the page wider or taller than this are not read (no glyph of a number is so large).
constexpr int32_t kLargestBox = 400;
// The slant of italic figures: columns moved per row, from the glyph's bottom up.
constexpr double kItalicSlant = 0.2;

// The installed text classifier, one per thread (its nodes keep scratch values). The installed
// model lives as long as the process, so its tree is built once; a caller's model may be freed
// and another built in its place, so its tree is built for each call.
struct TTextTree {
    std::unique_ptr<CSVM> own;
    CSVM* tree = nullptr;
};

TTextTree TextTree(const TTextTreeModel* model) {
    TTextTree result;
    if (model == nullptr) {
        thread_local const std::unique_ptr<CSVM> installed = [] {
            const TTextTreeModel* m = GetTextTreeModel();
            return m != nullptr ? CSVM::BuildTextTree(m->nodes) : nullptr;
        }();
        result.tree = installed.get();
    } else {
        result.own = CSVM::BuildTextTree(model->nodes);
        result.tree = result.own.get();
    }
    return result;
}

// The ink components of a box inside the page (`box` clipped already), their boxes relative to it.
CGlyphComponentList ComponentsIn(const CRleImage& image, const TLongBox& box) {
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    CImage cut(w, h);
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right;) {
            int16_t s = int16_t(x), e = 0;
            const int white = image.GetRowRunAt(s, e, y);
            if (e <= x) break;
            if (white == 0)
                for (int32_t k = std::max<int32_t>(s, box.left); k < std::min<int32_t>(e, box.right); ++k)
                    cut.SetPixel(k - box.left, y - box.top, 1);
            x = e;
        }
    return ExtractComponents(cut);
}

}  // namespace

TLongBox TupletLabelOf(const CRleImage& image, const TLongBox& glyph, bool& ratio) {
    ratio = false;
    const int32_t w = glyph.right - glyph.left, h = glyph.bottom - glyph.top;
    if (w <= 0 || h <= 0) return glyph;
    const int32_t width = image.Geometry().width, height = image.Geometry().height;
    const TLongBox area{glyph.left, std::max(glyph.top - h, 0), std::min(glyph.left + 6 * w, width),
                        std::min(glyph.bottom + h, height)};
    if (area.IsEmpty() || area.right - area.left > kLargestBox || area.bottom - area.top > kLargestBox) return glyph;
    std::vector<TLongBox> parts;
    for (const CGlyphComponent& c : ComponentsIn(image, area)) {
        // Ink meeting the number's rows, at most twice its height and width (a note symbol's stem
        // reaches above it); a longer stem or a line belongs to something else.
        const TLongBox part{area.left + c.x, area.top + c.y, area.left + c.x + c.width, area.top + c.y + c.height};
        if (part.bottom <= glyph.top || part.top >= glyph.bottom || part.bottom - part.top > 2 * h ||
            part.right - part.left > 2 * w)
            continue;
        parts.push_back(part);
    }
    std::sort(parts.begin(), parts.end(), [](const TLongBox& a, const TLongBox& b) { return a.left < b.left; });
    TLongBox label = glyph;
    for (const TLongBox& part : parts) {
        if (part.left >= label.right + w) break;
        if (part.right > label.right) label.right = part.right;
        label.top = std::min(label.top, part.top);
        label.bottom = std::max(label.bottom, part.bottom);
    }
    const int32_t middle = (glyph.top + glyph.bottom) / 2;
    const auto dot = [&](const TLongBox& d) {
        const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
        return d.left >= glyph.right - w / 4 && d.right <= label.right && dh <= h / 3 + 1 &&
               2 * dw <= 3 * std::max(dh, 2) && 2 * dh <= 3 * std::max(dw, 2);
    };
    for (const TLongBox& upper : parts) {
        if (!dot(upper) || (upper.top + upper.bottom) / 2 >= middle) continue;
        for (const TLongBox& lower : parts) {
            if (!dot(lower) || (lower.top + lower.bottom) / 2 <= middle || upper.bottom >= lower.top) continue;
            // One over the other, the upper one up to its width right of the lower (italic).
            if (upper.right < lower.left || upper.left > lower.right + (lower.right - lower.left)) continue;
            ratio = true;
        }
    }
    return label;
}

int32_t DigitOfLabel(const std::string& label) {
    if (label.empty()) return -1;
    const char c = label[0];
    if (c >= '0' && c <= '9') return c - '0';
    if (c == 'o' || c == 'O') return 0;
    return -1;
}

std::vector<TOcrGlyph> RecognizeGlyphs(const CRleImage& image, const TLongBox& area, const TTextTreeModel* model) {
    std::vector<TOcrGlyph> glyphs;
    const TPageGeometry& page = image.Geometry();
    const TLongBox box{std::max(area.left, 0), std::max(area.top, 0), std::min<int32_t>(area.right, page.width),
                       std::min<int32_t>(area.bottom, page.height)};
    if (box.IsEmpty() || box.right - box.left > kLargestBox || box.bottom - box.top > kLargestBox) return glyphs;
    const TTextTree text = TextTree(model);
    CSVM* const tree = text.tree;
    if (tree == nullptr) return glyphs;
    CGlyphComponentList components = ComponentsIn(image, box);
    std::sort(components.begin(), components.end(),
              [](const CGlyphComponent& a, const CGlyphComponent& b) { return a.x < b.x; });
    CVector features(kGlyphFeatureCount);
    for (const CGlyphComponent& c : components) {
        if (c.width * c.height < kSpeckArea || c.GetImage() == nullptr) continue;
        // The component alone, ink as set bits, as the classifier was trained; a glyph it refuses
        // is read again set upright from the slant of italic figures.
        TOcrGlyph g;
        for (const double slant : {0.0, kItalicSlant}) {
            const int32_t shift = int32_t(slant * (c.height - 1) + 0.5);
            CImage glyph(c.width + shift, c.height);
            for (int32_t y = 0; y < c.height; ++y) {
                const int32_t dx = int32_t(slant * y + 0.5);
                for (int32_t x = 0; x < c.width; ++x)
                    if (c.GetImage()->GetPixel(x, y) == 0) glyph.SetPixel(x + dx, y, 1);
            }
            CNormalizedPictureInterface picture;
            picture.SetRegion(&glyph, TRect{0, 0, c.width + shift, c.height}, 0, 0);
            CFeatureExtractor extractor;
            extractor.SetPicture(&picture);
            extractor.Compute(0);
            int32_t fw = 0, fh = 0;
            extractor.GetFeatures(kGlyphFeatureCount, features, fw, fh);
            std::string label;
            ClassifyFeatures(*tree, label, features);
            if (slant == 0.0) g.label = label;
            if (label.empty() || label[0] != '*') {
                if (slant == 0.0 || DigitOfLabel(label) >= 0) g.label = label;
                break;
            }
        }
        g.box = {box.left + c.x, box.top + c.y, box.left + c.x + c.width, box.top + c.y + c.height};
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

CTupletNumberReader::CTupletNumberReader(const CRleImage& image, const TStaveRecord& stave, TGlyphOcr ocr)
    : m_image(image), m_stave(stave), m_ocr(std::move(ocr)) {
    m_space = stave.spacing > 0 ? stave.spacing : 20;
    m_thickness = stave.lineThickness;
    m_lineCount = std::clamp(stave.samples[0].lineCount, 0, 12);
    if (m_lineCount == 0) m_lineCount = std::clamp(stave.samples[1].lineCount, 1, 12);
    m_widest = int32_t(1.7 * m_space);
    m_width = image.Geometry().width;
    m_height = image.Geometry().height;
    if (!m_ocr)
        m_ocr = [this](TLongBox& box) {
            for (const TOcrGlyph& g : RecognizeGlyphs(m_image, box, m_model)) {
                int32_t digit = DigitOfLabel(g.label);
                // A tens digit can only be a 1; an italic 1 reads as a letter l or I. Such a letter
                // spans the rows of the units digit; a bar starting or ending far from them (a
                // bracket's hook) is none.
                if (digit < 0 && m_tens && (g.label[0] == 'l' || g.label[0] == 'I')) {
                    const int32_t slack = (m_units.bottom - m_units.top) / 4;
                    if (std::abs(g.box.top - m_units.top) <= slack && std::abs(g.box.bottom - m_units.bottom) <= slack)
                        digit = 1;
                }
                if (digit >= 0) {
                    box = g.box;
                    return digit;
                }
            }
            return -1;
        };
}

void CTupletNumberReader::EvaluateLines(int32_t x) {
    m_lines = {};
    m_lines.x = int16_t(x);
    m_lines.lineCount = int16_t(m_lineCount);
    InterpolateStaffLines(m_lines, m_stave);
}

bool CTupletNumberReader::NearestRunInRow(int32_t x, int32_t y, int32_t& a, int32_t& b) const {
    if (y < 0 || y >= m_height || x < 0 || x >= m_width) return false;
    int16_t s = int16_t(x), e = 0;
    if (m_image.GetRowRunAt(s, e, y) == 0) {
        a = s, b = e;
        return true;
    }
    const bool left = x - s + 1 < e - x;
    const int32_t at = left ? s - 1 : e;
    if (at < 0 || at >= m_width) return false;
    int16_t rs = int16_t(at), re = 0;
    if (m_image.GetRowRunAt(rs, re, y) != 0) return false;
    a = rs, b = re;
    return true;
}

CTupletNumberReader::EAccept CTupletNumberReader::AcceptGlyphRun(int32_t y, int32_t a, int32_t b,
                                                                 const TLongBox& search, int32_t& left,
                                                                 int32_t& right) const {
    if (b - a > m_widest) {
        const int32_t near = m_thickness / std::max(m_lineCount, 1);
        for (int l = 0; l < m_lines.lineCount && l < 12; ++l)
            if (std::abs(y - m_lines.y[l]) < near) return EAccept::kPass;
    }
    const bool startsInside = a >= search.left && a < search.right;
    const bool endsInside = b - 1 >= search.left && b - 1 < search.right;
    if (!startsInside && (!endsInside || b - a > m_widest)) return EAccept::kRefuse;
    if (right <= left) {
        left = a, right = b;
        return EAccept::kGrow;
    }
    if (a < left && right - a <= m_widest) left = a;
    if (b > right && b - left <= m_widest) right = b;
    return EAccept::kGrow;
}

TLongBox CTupletNumberReader::GrowGlyphFromMiddle(const TLongBox& search) const {
    if (search.IsEmpty()) return {};
    const int32_t middleRow = (search.top + search.bottom) / 2;
    const int32_t middle = (search.left + search.right) / 2;
    // One part: rows walked from `from` by `step`; [top, bottom) and its columns.
    struct TPart {
        int32_t top, bottom, left = 0, right = 0;
    };
    const auto walk = [&](int32_t from, int step) {
        TPart part{from, from};
        if (step < 0) part.top = part.bottom = from + 1;
        bool accepted = false;
        for (int32_t y = from; step > 0 ? y < search.bottom : y >= search.top; y += step) {
            int32_t a = 0, b = 0;
            const bool run = NearestRunInRow(middle, y, a, b);
            if (run && AcceptGlyphRun(y, a, b, search, part.left, part.right) != EAccept::kRefuse) {
                accepted = true;
                if (step > 0) part.bottom = y + 1;
                else part.top = y;
                continue;
            }
            if (accepted) return part;
            // Refused before any row: the part starts past it.
            if (step > 0) part.top = part.bottom = y + 1;
            else part.top = part.bottom = y;
        }
        if (accepted) {
            if (step > 0) part.bottom = search.bottom;
            else part.top = search.top;
        }
        return part;
    };
    const TPart lower = walk(middleRow, 1);
    const TPart upper = walk(middleRow - 1, -1);
    const bool lowerWide = lower.right > lower.left, upperWide = upper.right > upper.left;
    TLongBox glyph;
    if (lowerWide && upperWide && upper.bottom == lower.top && upper.bottom > upper.top && lower.bottom > lower.top) {
        glyph = {std::min(upper.left, lower.left), upper.top, std::max(upper.right, lower.right), lower.bottom};
    } else {
        const int32_t lowerHeight = lowerWide ? lower.bottom - lower.top : 0;
        const int32_t upperHeight = upperWide ? upper.bottom - upper.top : 0;
        const TPart& p = upperHeight >= lowerHeight ? upper : lower;
        if (std::max(lowerHeight, upperHeight) == 0) return {};
        glyph = {p.left, p.top, p.right, p.bottom};
    }
    return glyph.IsEmpty() ? TLongBox{} : glyph;
}

TLongBox CTupletNumberReader::GrowGlyphPastEdges(const TLongBox& glyph, const TLongBox& search) const {
    if (glyph.IsEmpty()) return {};
    TLongBox grown = glyph;
    const int32_t middle = (glyph.left + glyph.right) / 2;
    const auto accepted = [&](int32_t y) {
        int32_t a = 0, b = 0;
        return NearestRunInRow(middle, y, a, b) &&
               AcceptGlyphRun(y, a, b, search, grown.left, grown.right) != EAccept::kRefuse;
    };
    if (grown.top == search.top)
        while (grown.top > 0 && grown.bottom - grown.top <= kLargestBox && accepted(grown.top - 1)) --grown.top;
    if (grown.bottom == search.bottom)
        while (grown.bottom < m_height && grown.bottom - grown.top <= kLargestBox && accepted(grown.bottom)) ++grown.bottom;
    return grown;
}

TLongBox CTupletNumberReader::WidenGlyphToRuns(const TLongBox& glyph) const {
    if (glyph.IsEmpty()) return {};
    TLongBox wide = glyph;
    for (int32_t y = glyph.top; y < glyph.bottom; ++y) {
        int32_t a = 0, b = 0;
        if (NearestRunInRow(wide.left, y, a, b) && a < wide.left && wide.right - a <= m_widest) wide.left = a;
        // At the right edge the run holding right - 1, or the one just right of its gap.
        const int32_t x = wide.right - 1;
        int16_t s = int16_t(x), e = 0;
        if (x >= 0 && x < m_width && y >= 0 && y < m_height) {
            const int white = m_image.GetRowRunAt(s, e, y);
            if (white != 0 && e < m_width) {
                int16_t rs = e, re = 0;
                if (m_image.GetRowRunAt(rs, re, y) == 0) e = re;
            }
            if (e > wide.right && e - wide.left <= m_widest) wide.right = e;
        }
    }
    return wide;
}

TLongBox CTupletNumberReader::MoveBoxOffStaffLine(const TLongBox& search) const {
    const int32_t height = search.bottom - search.top;
    const int32_t middle = (search.left + search.right) / 2;
    // The whole width of the box is one run in row y (a line, not a glyph).
    const auto spanned = [&](const TLongBox& box, int32_t y) {
        int32_t a = 0, b = 0;
        return NearestRunInRow(middle, y, a, b) && a <= box.left && b >= box.right;
    };
    if (m_lines.lineCount < 1) return search;
    const int32_t first = m_lines.y[0];
    if (search.top < first && first < search.bottom) {
        TLongBox moved{search.left, first - height, search.right, first};
        while (moved.top > 0 && spanned(moved, moved.bottom - 1)) --moved.top, --moved.bottom;
        moved.top = std::max(moved.top, 0);
        return moved;
    }
    if (m_lines.lineCount >= 5) {
        const int32_t fifth = m_lines.y[4];
        if (search.top < fifth && fifth < search.bottom) {
            TLongBox moved{search.left, fifth, search.right, fifth + height};
            while (moved.bottom < m_height && spanned(moved, moved.top)) ++moved.top, ++moved.bottom;
            moved.bottom = std::min(moved.bottom, m_height);
            return moved;
        }
    }
    return search;
}

int32_t CTupletNumberReader::ReadDigitAt(TLongBox& box) const {
    if (box.IsEmpty()) return -1;
    const int32_t height = box.bottom - box.top;
    if (height > int32_t(3.0 * m_space) || height < m_space) return -1;
    TLongBox read = box;
    int32_t value = m_ocr(read);
    if (value < 0) return -1;
    // A glyph whose ink runs on past the box was read cut (a 3 without its lower tip reads as a
    // 1): the box holding its whole ink is read instead. When that reads no digit, a cut 1 (a
    // stem, a letter's bar) is no number, but another digit is kept: a figure whose tail broke
    // off on the scan reads as a letter with that tail's rows. Ink running on further than half the
    // box's height (a line or beam it touches) is left as it was read.
    const TLongBox whole = WholeGlyphInk(box, read);
    if (whole != box) {
        TLongBox again = whole;
        const int32_t other = ReadDigitAt(again);
        if (other < 0 && value == 1) return -1;
        if (other >= 0) read = again, value = other;
    }
    box = read;
    return value;
}

TLongBox CTupletNumberReader::WholeGlyphInk(const TLongBox& box, const TLongBox& glyph) const {
    const int32_t h = box.bottom - box.top;
    const TLongBox area{std::max(box.left - h / 2, 0), std::max(box.top - h / 2, 0),
                        std::min(box.right + h / 2, m_width), std::min(box.bottom + h / 2, m_height)};
    if (area.IsEmpty() || area.right - area.left > kLargestBox || area.bottom - area.top > kLargestBox) return box;
    TLongBox whole = box;
    for (const CGlyphComponent& c : ComponentsIn(m_image, area)) {
        const TLongBox part{area.left + c.x, area.top + c.y, area.left + c.x + c.width, area.top + c.y + c.height};
        if (part.Intersect(glyph).IsEmpty() || part.Intersect(box) == part) continue;
        // Reaching the area's edge, or larger than a glyph: not the glyph's own ink.
        if ((part.left == area.left && area.left > 0) || (part.top == area.top && area.top > 0) ||
            (part.right == area.right && area.right < m_width) || (part.bottom == area.bottom && area.bottom < m_height))
            return box;
        whole = whole.Union(part);
    }
    return whole;
}

int32_t CTupletNumberReader::BrokenFootTop(const TLongBox& box) const {
    const int32_t h = box.bottom - box.top;
    const TLongBox area{std::max(box.left - h / 2, 0), std::max(box.top - h / 2, 0),
                        std::min(box.right + h / 2, m_width), std::min(box.bottom + h / 2, m_height)};
    if (h < 4 || area.IsEmpty() || area.right - area.left > kLargestBox || area.bottom - area.top > kLargestBox)
        return box.top;
    std::vector<TLongBox> parts;
    size_t main = 0;
    for (const CGlyphComponent& c : ComponentsIn(m_image, area)) {
        parts.push_back({area.left + c.x, area.top + c.y, area.left + c.x + c.width, area.top + c.y + c.height});
        if (parts.back().Area() > parts[main].Area()) main = parts.size() - 1;
    }
    int32_t top = box.top;
    for (size_t k = 0; k < parts.size(); ++k) {
        const TLongBox& part = parts[k];
        // A piece apart from the figure's stroke, starting in the box's lower quarter, small and
        // wholly inside the area (not a line or a neighbour running out of it).
        if (k == main || part.Intersect(box).IsEmpty() || part.top < box.bottom - h / 4 || part.top >= box.bottom) continue;
        if (2 * (part.bottom - part.top) > h || 2 * (part.right - part.left) > box.right - box.left + h / 2) continue;
        if (part.left == area.left || part.right == area.right || part.bottom == area.bottom) continue;
        if (top == box.top || part.top < top) top = part.top;
    }
    return top;
}

bool CTupletNumberReader::TryBox(const TLongBox& box, TLongBox& glyph, int32_t& value,
                                 std::vector<TLongBox>& tried) const {
    if (std::find(tried.begin(), tried.end(), box) != tried.end()) return false;
    tried.push_back(box);
    TLongBox read = box;
    value = ReadDigitAt(read);
    if (value < 0) {
        // The stroke running on beside a foot that broke off reads as a letter: the box cut above
        // the broken piece is read instead (a cut 1 is no number).
        const int32_t foot = BrokenFootTop(box);
        if (foot <= box.top) return false;
        read = {box.left, box.top, box.right, foot};
        value = ReadDigitAt(read);
        if (value <= 1) return false;
    }
    glyph = read;
    return true;
}

int32_t CTupletNumberReader::Read(TLongBox& glyph, const TLongBox& search, bool single) {
    std::vector<TLongBox> tried;
    return Read(glyph, search, single, tried);
}

int32_t CTupletNumberReader::Read(TLongBox& glyph, const TLongBox& search, bool single, std::vector<TLongBox>& tried) {
    return ReadOnce(glyph, search, single, tried, 0);
}

int32_t CTupletNumberReader::ReadOnce(TLongBox& glyph, const TLongBox& search, bool single,
                                      std::vector<TLongBox>& tried, int depth) {
    if (search.IsEmpty()) return -1;
    EvaluateLines((search.left + search.right) / 2);
    int32_t value = -1;
    const TLongBox a = GrowGlyphFromMiddle(search);
    bool found = TryBox(a, glyph, value, tried);
    if (!found) {
        const TLongBox b = GrowGlyphPastEdges(a, search);
        found = TryBox(b, glyph, value, tried);
        if (!found) {
            const TLongBox c = WidenGlyphToRuns(a);
            found = TryBox(c, glyph, value, tried) || TryBox(c.Union(b), glyph, value, tried);
        }
    }
    // The middle column in the gap between two digits grows a box across both: each half of the
    // search box grown from its own middle.
    for (const bool leftHalf : {true, false}) {
        if (found) break;
        const int32_t middle = (search.left + search.right) / 2;
        const TLongBox half = leftHalf ? TLongBox{search.left, search.top, middle, search.bottom}
                                       : TLongBox{middle, search.top, search.right, search.bottom};
        if (half.IsEmpty()) continue;
        EvaluateLines((half.left + half.right) / 2);
        found = TryBox(GrowGlyphFromMiddle(half), glyph, value, tried);
    }
    if (!found) EvaluateLines((search.left + search.right) / 2);
    if (!found) {
        if (single || depth > 1) return -1;
        const TLongBox moved = MoveBoxOffStaffLine(search);
        if (moved == search || std::find(tried.begin(), tried.end(), moved) != tried.end()) return -1;
        return ReadOnce(glyph, moved, single, tried, depth + 1);
    }
    if (single) return value;
    // A ratio: the tuplet's number is the one before the colon. Read from the number after it, the
    // one before it is read instead (once: that read does not look further left).
    TLongBox before;
    const bool ratio = FindRatioColon(glyph, 1, before);
    if (!ratio && depth == 0 && FindRatioColon(glyph, -1, before)) {
        TLongBox first;
        const TLongBox search{before.left, std::min(before.top, glyph.top), before.right,
                              std::max(before.bottom, glyph.bottom)};
        int32_t actual = ReadOnce(first, search, false, tried, 1);
        if (actual < 0) {
            // A note symbol between the number and the colon ("3" and an eighth, ":"): the number
            // stands just before it.
            const int32_t w = glyph.right - glyph.left;
            const TLongBox further{before.left - 1 - (3 * w) / 2, search.top, before.left - 1, search.bottom};
            actual = further.left >= 0 ? ReadOnce(first, further, false, tried, 1) : -1;
            if (first.right > before.left) actual = -1;
        }
        if (actual >= 0) {
            glyph = first;
            return actual;
        }
    }
    // A second digit beside the glyph, starting less than half its width away: on its left (a tens
    // digit), else on its right. The boxes reach a glyph and a half out, so that a neighbour as
    // wide as the glyph is held whole wherever it starts; a narrow 1 read first counts as wide as
    // two thirds of its height, a digit's width (an office scan's 7 beside it was cut).
    const int32_t w = std::max(glyph.right - glyph.left, 2 * (glyph.bottom - glyph.top) / 3);
    const TLongBox leftBox{glyph.left - 1 - (3 * w) / 2, glyph.top, glyph.left - 1, glyph.bottom};
    const TLongBox rightBox{glyph.right + 1, glyph.top, glyph.right + 1 + (3 * w) / 2, glyph.bottom};
    if (leftBox.left >= 0) {
        TLongBox second;
        m_tens = true;
        m_units = glyph;
        const int32_t d = ReadOnce(second, leftBox, true, tried, depth + 1);
        m_tens = false;
        // A read reaching back to the first digit's own ink is no second digit.
        if (d > 0 && second.right <= glyph.left) {
            glyph = glyph.Union(second);
            return d * 10 + value;
        }
    }
    if (!ratio && rightBox.right <= m_width) {
        TLongBox second;
        const int32_t e = ReadOnce(second, rightBox, true, tried, depth + 1);
        if (e > 0 && second.left >= glyph.right) {
            glyph = glyph.Union(second);
            return value * 10 + e;
        }
    }
    return value;
}

bool CTupletNumberReader::FindRatioColon(const TLongBox& glyph, int direction, TLongBox& beyond) const {
    const int32_t w = glyph.right - glyph.left, h = glyph.bottom - glyph.top;
    if (w <= 0 || h < 6) return false;
    const int32_t reach = w + h;
    // The glyph is held whole, so that a colon's dot reaching over its edge (an italic colon) is
    // not cut; the glyph's own ink, reaching a quarter of its width past that edge, is left out.
    TLongBox area = direction > 0
                        ? TLongBox{glyph.left, glyph.top - h / 4, glyph.right + reach, glyph.bottom + h / 4}
                        : TLongBox{glyph.left - reach, glyph.top - h / 4, glyph.right, glyph.bottom + h / 4};
    area = {std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, m_width), std::min(area.bottom, m_height)};
    if (area.IsEmpty() || area.right - area.left > kLargestBox || area.bottom - area.top > kLargestBox) return false;
    std::vector<TLongBox> parts;
    for (const CGlyphComponent& c : ComponentsIn(m_image, area)) {
        const TLongBox part{area.left + c.x, area.top + c.y, area.left + c.x + c.width,
                            area.top + c.y + c.height};
        if (c.width * c.height < 2) continue;
        if (direction > 0 ? part.left < glyph.right - w / 4 : part.right > glyph.left + w / 4) continue;
        parts.push_back(part);
    }
    // Nearest to the glyph first.
    std::sort(parts.begin(), parts.end(), [direction](const TLongBox& a, const TLongBox& b) {
        return direction > 0 ? a.left < b.left : a.right > b.right;
    });
    if (parts.size() < 3) return false;
    TLongBox upper = parts[0], lower = parts[1];
    if (upper.top > lower.top) std::swap(upper, lower);
    const int32_t middle = (glyph.top + glyph.bottom) / 2;
    const auto dot = [&](const TLongBox& d) {
        const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
        return dh <= h / 3 + 1 && 2 * dw <= 3 * std::max(dh, 2) && 2 * dh <= 3 * std::max(dw, 2) &&
               d.top >= glyph.top - h / 8 && d.bottom <= glyph.bottom + h / 8;
    };
    if (!dot(upper) || !dot(lower) || upper.bottom >= lower.top) return false;
    // One over the other, the upper one as far right of the lower as its width (an italic colon).
    if (upper.right < lower.left || upper.left > lower.right + (lower.right - lower.left)) return false;
    if ((upper.top + upper.bottom) / 2 >= middle || (lower.top + lower.bottom) / 2 <= middle) return false;
    const TLongBox colon = upper.Union(lower);
    if ((direction > 0 ? colon.left - glyph.right : glyph.left - colon.right) >= w) return false;
    for (size_t k = 2; k < parts.size(); ++k) {
        const TLongBox& g = parts[k];
        // Beyond the colon's middle (an italic colon's dot may reach over the glyph after it).
        if (direction > 0 ? g.left + g.right <= colon.left + colon.right
                          : g.left + g.right >= colon.left + colon.right)
            continue;
        if ((direction > 0 ? g.left - colon.right : colon.left - g.right) >= w) return false;
        if (2 * (g.bottom - g.top) < h) return false;
        beyond = g;
        return true;
    }
    return false;
}
