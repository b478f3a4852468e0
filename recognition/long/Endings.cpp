// Volta endings: a thin bracket line above a stave with a hook hanging down at one end or both,
// and the ending numbers under the line beside its left hook.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/long/TupletNumbers.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

namespace {

// The black pixels of row y (or column x) between from and to, read from the row runs.
int32_t BlackInRow(const CRleImage& image, int32_t y, int32_t from, int32_t to) {
    int32_t black = 0;
    for (int32_t x = from; x < to;) {
        int16_t s = int16_t(x), e = 0;
        const int white = image.GetRowRunAt(s, e, y);
        if (e <= x) break;
        if (white == 0) black += std::min<int32_t>(e, to) - x;
        x = e;
    }
    return black;
}

int32_t BlackInColumn(const CRleImage& image, int32_t x, int32_t from, int32_t to) {
    int32_t black = 0;
    for (int32_t y = from; y < to;) {
        int16_t s = int16_t(y), e = 0;
        const int white = image.GetColumnRunAt(x, s, e);
        if (e <= y) break;
        if (white == 0) black += std::min<int32_t>(e, to) - y;
        y = e;
    }
    return black;
}

// The threshold of a profile: the smaller of `half` and (its maximum + its rounded mean) / 2.
int32_t ProfileThreshold(const std::vector<int32_t>& profile, int32_t half) {
    if (profile.empty()) return half;
    int64_t sum = 0;
    int32_t most = 0;
    for (const int32_t v : profile) sum += v, most = std::max(most, v);
    const int32_t mean = int32_t(std::lround(double(sum) / double(profile.size())));
    return std::min(half, (most + mean) / 2);
}

}  // namespace

namespace {

// A one: an upright stroke from near the glyph's top to near its bottom, alone in the rows from
// three fifths to three quarters of its height (its flag above them and its foot below them may be
// wide; a four's crossbar and a two's or seven's diagonal cross them).
bool IsUprightStroke(const CRleImage& image, const TLongBox& box) {
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    const int32_t from = box.top + 3 * h / 5, to = box.top + 3 * h / 4;
    for (int32_t c = box.left; c < box.right; ++c) {
        int16_t s = int16_t(from), e = 0;
        if (image.GetColumnRunAt(c, s, e) != 0 || s > box.top + h / 5 || e < box.bottom - h / 5) continue;
        // The stroke's run is the row's only one inside the box, and narrow.
        bool alone = true;
        for (int32_t y = from; y < to && alone; ++y) {
            int32_t runs = 0;
            bool holds = false;
            for (int32_t x = box.left; x < box.right;) {
                int16_t a = int16_t(x), b = 0;
                const int white = image.GetRowRunAt(a, b, y);
                if (b <= x) break;
                if (white == 0) {
                    ++runs;
                    holds = a <= c && c < b && 2 * (std::min<int32_t>(b, box.right) - std::max<int32_t>(a, box.left)) < w;
                }
                x = b;
            }
            alone = runs == 1 && holds;
        }
        return alone;
    }
    return false;
}

}  // namespace

void ReadBoldFigures(CPageRecognizer& reader, std::vector<TOcrGlyph>& glyphs, int32_t space) {
    for (TOcrGlyph& g : glyphs) {
        const char c = g.label.size() == 2 && g.label[0] == '_' ? g.label[1] : g.label.empty() ? '\0' : g.label[0];
        if ((c >= '1' && c <= '8') || c == 'I' || c == 'l') continue;
        const int32_t w = g.box.right - g.box.left, h = g.box.bottom - g.box.top;
        if (2 * h < space || w < 2 || h > 3 * space) continue;
        const TShortRect box{int16_t(g.box.left), int16_t(g.box.top), int16_t(g.box.right), int16_t(g.box.bottom)};
        if (IsUprightStroke(reader.RleImage(), g.box)) {
            g.label = "1";
            continue;
        }
        const int digit = reader.TimeSignatureFinder().ClassifyTimeDigit(
            box, box.top, (box.top + box.bottom) / 2, box.bottom);
        if (digit >= 1 && digit <= 8) g.label = std::string(1, char('0' + digit));
    }
}

int32_t EndingNumbersOf(const std::vector<TOcrGlyph>& glyphs, int32_t left, int32_t top, int32_t space) {
    int32_t numbers = 0;
    int32_t reference = left;
    for (const TOcrGlyph& g : glyphs) {
        if (g.label.empty() || g.box.left - reference >= 2 * space || g.box.top - top >= 2 * space) continue;
        // A capital's label is "_" and the letter.
        const char c = g.label.size() == 2 && g.label[0] == '_' ? g.label[1] : g.label[0];
        int32_t bit = -1;
        if (c == '1' || c == 'I' || c == 'l') bit = 0;
        else if (c >= '2' && c <= '8') bit = c - '1';
        if (bit < 0) continue;
        numbers |= 1 << bit;
        reference = g.box.right;
    }
    return numbers;
}

int32_t CLongSymbols::MeanStrokeHeight(int32_t left, int32_t y, int32_t right, int32_t beam) const {
    const CRleImage& image = *m_context->Image();
    int64_t sum = 0;
    int32_t count = 0;
    for (int32_t x = left; x < right; ++x) {
        int16_t s = int16_t(y), e = 0;
        if (image.GetColumnRunAt(x, s, e) != 0 || e <= s) continue;
        sum += std::min<int32_t>(e - s, beam);
        ++count;
    }
    return count > 0 ? int32_t(sum / count) : 0;
}

bool CLongSymbols::IsInsideEnding(const TLongBox& r) const {
    for (const auto& e : m_endings)
        if (r.left >= e->rect.left && r.right <= e->rect.right && r.top >= e->rect.top && r.bottom <= e->rect.bottom)
            return true;
    return false;
}

bool CLongSymbols::FindEnding(int32_t left, int32_t y, int32_t right) {
    const TStaveTable* table = m_context->Table();
    if (table == nullptr || m_stave == nullptr) return false;
    const CRleImage& image = *m_context->Image();
    const auto outside = [&](const CStaveParams& p, int32_t space) {
        const int32_t top = p.TopLineAt((left + right) / 2);
        return y > top + p.Height() + space || y < top - space;
    };
    if (!outside(m_params, StaffSpace())) return false;
    int32_t stave = m_index;
    if (BottomAt(left) < y) {
        if (m_index + 1 >= m_count) return false;
        stave = m_index + 1;
    }
    const CStaveParams& p = m_context->GetStave(stave).Params();
    const TStaveRecord& record = table->records[stave];
    const int32_t space = record.spacing > 0 ? record.spacing : 20;
    if (!p.IsValid() || p.Height() <= 0 || !outside(p, space)) return false;
    const int32_t beam = std::max(p.BeamThickness(), 1);
    if (MeanStrokeHeight(left, y, right, beam) >= 0.9 * beam) return false;
    int32_t lineTop = y;
    ExtendLine(left, right, y, true, &lineTop);
    if (lineTop < y - beam) return false;
    if (stave > 0) {
        const CStaveParams& above = m_context->GetStave(stave - 1).Params();
        if (lineTop < above.TopLineAt(left) + above.Height()) return false;
    }
    const int32_t w = p.HollowHeadWidth();
    if (right - left < 5 * w || IsInsideEnding({left, y, right, y})) return false;
    // The stems hanging from a beam over the stave look like hooks: a hook on a located stem is
    // none.
    const auto onStem = [&](int32_t from, int32_t to, int32_t length) {
        for (const int32_t s : {m_index, stave}) {
            CStaveRecord& record = m_context->GetStave(s);
            for (int32_t j = 0; j < record.Count(); ++j) {
                const TRect& r = record.GetStem(j).stem;
                if (r.left <= to && r.right >= from && r.top <= y + length && r.bottom >= y) return true;
            }
        }
        return false;
    };
    // A hook hanging from inside the line starts the next ending (MuseScore draws "1, 2, 3" and
    // "2" as one line with the second one's hook under it): columns black from the line down at
    // least 1.5 staff spaces, at most half a head wide, on no stem, split the line there.
    std::vector<std::pair<int32_t, int32_t>> pieces;
    int32_t from = left;
    const int32_t drop = int32_t(1.5 * space);
    for (int32_t x = left + w; x < right - w; ++x) {
        int16_t s = int16_t(y), e = 0;
        if (image.GetColumnRunAt(x, s, e) != 0 || e - y < drop) continue;
        int32_t last = x;
        while (last + 1 < right - w) {
            int16_t s2 = int16_t(y), e2 = 0;
            if (image.GetColumnRunAt(last + 1, s2, e2) != 0 || e2 - y < drop) break;
            ++last;
        }
        const int32_t length = int32_t(e) - y;
        if (last - x < w / 2 && !onStem(x, last, length) && p.TopLineAt(x) >= y + length) {
            // A second hook close after it: the one ending's right hook, the next one's left.
            int32_t next = last + 2;
            for (; next <= last + w / 2 && next < right - w; ++next) {
                int16_t s2 = int16_t(y), e2 = 0;
                if (image.GetColumnRunAt(next, s2, e2) == 0 && e2 - y >= drop) break;
            }
            const bool pair = next <= last + w / 2 && next < right - w;
            pieces.emplace_back(from, pair ? last + 1 : x);
            from = pair ? next : x;
            if (pair) last = next;
        }
        x = last + w / 2;
    }
    pieces.emplace_back(from, right);
    bool stored = false;
    for (const auto& [l, r] : pieces) stored = StoreEnding(l, y, r, stave, pieces.size() > 1) || stored;
    return stored;
}

bool CLongSymbols::StoreEnding(int32_t left, int32_t y, int32_t right, int32_t stave, bool piece) {
    const CRleImage& image = *m_context->Image();
    const int32_t height = image.Geometry().height;
    const CStaveParams& p = m_context->GetStave(stave).Params();
    const TStaveRecord& record = m_context->Table()->records[stave];
    const int32_t space = record.spacing > 0 ? record.spacing : 20;
    const int32_t beam = std::max(p.BeamThickness(), 1);
    const int32_t w = p.HollowHeadWidth();
    // The longest black column run under the line among the columns, or -1 when a white column
    // finds no ink within a beam's thickness below the line.
    const auto hook = [&](int32_t from, int32_t to, int step) {
        int32_t longest = 0;
        for (int32_t x = from; step > 0 ? x < to : x > to; x += step) {
            int16_t s = int16_t(y + 1), e = 0;
            if (image.GetColumnRunAt(x, s, e) != 0) {
                const int32_t r = e;  // the first black row below
                if (r >= height || r - y >= beam) return -1;
                s = int16_t(r + 1);
                if (image.GetColumnRunAt(x, s, e) != 0) continue;
            }
            longest = std::max(longest, int32_t(e) - std::max<int32_t>(y, s));
        }
        return longest;
    };
    const int32_t leftHook = hook(left, left + w / 2, 1);
    if (leftHook < 0 || p.TopLineAt(left) < y + leftHook) return false;
    // An open end (no hook) may stop a pixel or two past the line's lower rows.
    const int32_t rightHook = std::max(hook(right - 1, right - w / 2, -1), 0);
    const auto onStem = [&](int32_t from, int32_t to, int32_t length) {
        for (const int32_t s : {m_index, stave}) {
            CStaveRecord& stems = m_context->GetStave(s);
            for (int32_t j = 0; j < stems.Count(); ++j) {
                const TRect& r = stems.GetStem(j).stem;
                if (r.left <= to && r.right >= from && r.top <= y + length && r.bottom >= y) return true;
            }
        }
        return false;
    };
    auto ending = std::make_unique<CEnding>();
    ending->leftHook = leftHook >= 1.5 * space && !onStem(left, left + w / 2 - 1, leftHook);
    ending->rightHook = rightHook >= 1.5 * space && !onStem(right - w / 2 + 1, right - 1, rightHook);
    if (!ending->leftHook && !ending->rightHook) return false;
    // A piece of a split line is at least two heads wide.
    if (piece && right - left < 2 * w) return false;
    ending->rect = {left, y, right, y + std::max(leftHook, rightHook)};
    ending->stave = stave;
    for (int i = 0; i < m_context->Guitar().GetCount(); ++i) {
        const int32_t* q = m_context->Guitar().GetItem(i).rect;
        if (q[0] <= left && q[1] <= ending->rect.top && q[2] >= right && q[3] >= ending->rect.bottom) return false;
    }
    if (ending->rect.bottom > p.TopLineAt(left)) return false;
    if (ending->leftHook) ReadEndingNumbers(*ending, p, space);
    AddEnding(std::move(ending));
    return true;
}

void CLongSymbols::ReadEndingNumbers(CEnding& ending, const CStaveParams& p, int32_t space) {
    const CRleImage& image = *m_context->Image();
    const TLongBox& r = ending.rect;
    const int32_t middle = (r.left + r.right) / 2;
    TLongBox box{r.left, r.top, r.right, std::min(r.bottom + (r.bottom - r.top) / 2, p.TopLineAt(middle) - 1)};
    if (box.IsEmpty()) return;
    const int32_t width = box.right - box.left, height = box.bottom - box.top;
    std::vector<int32_t> rows;
    for (int32_t y = box.top; y < box.bottom; ++y) rows.push_back(BlackInRow(image, y, box.left, box.right));
    const int32_t rowLevel = ProfileThreshold(rows, width / 2);
    for (int32_t y = box.top + height / 2; y >= box.top; --y)
        if (rows[size_t(y - box.top)] > rowLevel) {
            box.top = y;
            break;
        }
    std::vector<int32_t> columns;
    for (int32_t x = box.left; x < box.right; ++x) columns.push_back(BlackInColumn(image, x, box.top, box.bottom));
    const int32_t columnLevel = ProfileThreshold(columns, (box.bottom - box.top) / 2);
    for (int32_t x = box.left; x < box.left + width / 2; ++x)
        if (columns[size_t(x - box.left)] < columnLevel) {
            box.left = x;
            break;
        }
    box.top += 1;
    const TLongBox read{box.left + 1, box.top, box.right - 1, box.bottom - 1};
    if (read.IsEmpty()) return;
    std::vector<TOcrGlyph> glyphs = RecognizeGlyphs(image, read);
    if (CPageRecognizer* owner = m_context->Owner(); owner != nullptr) ReadBoldFigures(*owner, glyphs, space);
    ending.number = EndingNumbersOf(glyphs, box.left + 1, box.top, space);
}
