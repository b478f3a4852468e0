// Tuplet numbers beside beamed groups: over the middle half of the group next to the beam, out of
// the stave when the beam lies in it, or at the far ends of the group's stems; numbers standing alone
// beyond unbeamed notes.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/long/LongRuns.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/long/TupletNumbers.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"

void CLongSymbols::FindBeamTuplets() {
    CLocMgrBeam& beams = m_context->Beams();
    for (int i = 0; i < beams.GetBeamCount(); ++i) {
        try {
            FindBeamTuplet(i);
        } catch (const CLocExc& e) {
            // A beam whose links do not hold is left without a tuplet; the others are read.
            m_context->LogException(e);
        }
    }
}

// A beamed group as the tuplet search reads it: its beam and stave, the beam's ends and the stems it
// links.
struct CLongSymbols::TBeamGroup {
    const CLocBeamPage& beam;
    int32_t links = 0;
    int32_t stave = 0;
    int32_t start[2] = {};
    int32_t end[2] = {};
    std::vector<TRect> stems;
};

void CLongSymbols::FindBeamTuplet(int i) {
    CLocMgrBeam& beams = m_context->Beams();
    const int links = beams.GetBeamLinkCount(i);
    if (links < 2) return;
    int32_t below = 0;
    const int32_t stave = beams.GetBeamMainStave(i, below);
    if (!BindStave(stave)) return;
    TBeamGroup group{beams.GetBeam(i), links, stave, {}, {}, {}};
    beams.GetBeamStart(i, group.start);
    beams.GetBeamEnd(i, group.end);
    for (int k = 0; k < links; ++k) group.stems.push_back(group.beam.GetLinkedStem(k).stem);
    TLongBox box, number;
    const int32_t value = ReadBeamTupletNumber(group, box, number, below);
    if (value < 0) return;
    AddBeamTuplets(group, value, box, number, below);
}

// The number of a beamed group: over the middle half of the group next to the beam, out of the
// stave when the beam lies in it, over either half of a long group, or at the far ends of the stems
// (`below` turned then). The value read, -1 when none; `box` the search's last box, `number` the
// number's.
int32_t CLongSymbols::ReadBeamTupletNumber(const TBeamGroup& group, TLongBox& box, TLongBox& number,
                                           int32_t& below) {
    const int32_t links = group.links;
    const std::vector<TRect>& stems = group.stems;
    const int32_t* start = group.start;
    const int32_t* end = group.end;
    const CLocBeamPage& beam = group.beam;
    const int32_t first = stems.front().left, last = stems.back().left;
    const int32_t space = StaffSpace();
    const int32_t lines = std::max(m_stave->samples[0].lineCount, 1);
    const int32_t shift = LineThickness() / lines;
    box = {first + (last - first) / 4, 0, last - (last - first) / 4, 0};
    if (below == 1) {
        box.top = std::max(start[1], end[1]) + shift;
        box.bottom = box.top + 2 * space;
    } else {
        box.bottom = std::min(start[1], end[1]) - shift;
        box.top = box.bottom - 2 * space;
    }
    number = box;
    int32_t value = ReadNumberIn(number, links);
    const int32_t middle = (box.left + box.right) / 2;
    if (value < 0 && below == 1 && box.top < BottomAt(middle)) {
        box.top = BottomAt(middle) + space / 2;
        box.bottom = box.top + 2 * space;
        number = box;
        value = ReadNumberIn(number, links);
    } else if (value < 0 && below != 1 && box.bottom > TopAt(middle)) {
        box.bottom = TopAt(middle) - space / 2;
        box.top = box.bottom - 2 * space;
        number = box;
        value = ReadNumberIn(number, links);
    }
    if (value < 0 && links >= 6) {
        // Over the middle of either half: a beam of two groups numbered each.
        for (const int32_t half : {0, 1}) {
            const TRect& a = stems[size_t(half * (links / 2))];
            const TRect& b = stems[size_t(half == 0 ? links / 2 - 1 : links - 1)];
            const int32_t quarter = (b.right - a.left) / 4;
            number = {a.left + quarter, box.top, b.right - quarter, box.bottom};
            value = ReadNumberIn(number, links - links / 2);
            if (value >= 0) break;
        }
    }
    if (value < 0) {
        // At the stems' far ends: the heads' side of the group.
        const int32_t narrow = int32_t(1.25 * m_params.FilledHeadWidth());
        box.left += narrow;
        box.right -= narrow;
        int32_t linkStave = 0, linkStem = 0, linkEnd = 0;
        beam.GetStemLink(links - 1, linkStave, linkStem, linkEnd);
        const auto near = [&](bool all) {
            int32_t y = linkEnd == 1 ? INT32_MAX : INT32_MIN;
            for (const TRect& r : stems)
                if (all || (r.left <= box.right && r.right >= box.left))
                    y = linkEnd == 1 ? std::min(y, r.top) : std::max(y, r.bottom);
            return y;
        };
        int32_t y = near(false);
        if (y == INT32_MAX || y == INT32_MIN) y = near(true);
        box.top = linkEnd == 1 ? y - 2 * space : y;
        box.bottom = box.top + 2 * space;
        const int32_t least = int32_t(1.5 * space);
        if (box.right - box.left < least) {
            const int32_t centre = (box.left + box.right) / 2;
            box.left = centre - least / 2;
            box.right = box.left + least;
        }
        number = box;
        value = ReadNumberIn(number, links);
        if (value < 0) return value;
        below = below == 1 ? 0 : 1;
    }
    return value;
}

// The tuplets of a beamed group whose number `value` was read at `number`: the whole group, or the
// run of `value` stems centred nearest the number, with the numbers of the stems left beside it.
void CLongSymbols::AddBeamTuplets(const TBeamGroup& group, int32_t value, const TLongBox& box,
                                  const TLongBox& number, int32_t below) {
    const int32_t links = group.links;
    const std::vector<TRect>& stems = group.stems;
    const int32_t* start = group.start;
    const int32_t* end = group.end;
    const int32_t stave = group.stave;
    const int32_t side = below == 1 ? 1 : -1;
    const int32_t offset = side < 0 ? HeadWidth() / 2 : 0;
    const int32_t groupLeft = start[0] - offset, groupRight = end[0] - offset;
    // The run of `count` stems from stem `from` on, as a tuplet with its number.
    const auto add = [&](int32_t count, const TLongBox& first, size_t from, size_t to) {
        // A ratio's number box is its whole label: a bracket's halves end beside it.
        bool ratio = false;
        const TLongBox label = TupletLabelOf(*m_context->Image(), first, ratio);
        const TLongBox& glyph = ratio ? label : first;
        int32_t left = groupLeft, right = groupRight;
        if (count < links) {
            left = std::max(left, stems[from].left - HeadWidth());
            right = std::min(right, stems[to].right + HeadWidth() / 2);
        }
        auto tuplet = std::make_unique<CTuplet>();
        tuplet->side = side;
        tuplet->stave = stave;
        tuplet->SetLeftHalf({left, box.top, std::max(glyph.left, left + 1), box.bottom});
        tuplet->SetRightHalf({std::min(glyph.right, right - 1), box.top, right, box.bottom});
        tuplet->number = count;
        tuplet->numberBox = glyph;
        tuplet->kind = 2;
        AddTuplet(std::move(tuplet));
    };
    // The run of `count` stems among first .. last - 1 centred nearest column x.
    const auto nearest = [&](int32_t count, int32_t x, int32_t firstStem, int32_t lastStem) {
        int32_t from = firstStem, best = INT32_MAX;
        for (int32_t k = firstStem; k + count <= lastStem; ++k) {
            const int32_t d = std::abs((stems[size_t(k)].left + stems[size_t(k + count - 1)].right) / 2 - x);
            if (d < best) best = d, from = k;
        }
        return from;
    };
    if (value >= links) {
        add(value, number, 0, size_t(links) - 1);
        return;
    }
    // Fewer notes than the beam holds: the run of `value` stems centred nearest the number;
    // the stems left beside it may carry numbers of their own (two triplets under one beam).
    const int32_t from = nearest(value, (number.left + number.right) / 2, 0, links);
    add(value, number, size_t(from), size_t(from + value - 1));
    for (const bool before : {true, false}) {
        const int32_t lo = before ? 0 : from + value, hi = before ? from : links;
        if (hi - lo < 2) continue;
        TLongBox other{stems[size_t(lo)].left, box.top, stems[size_t(hi - 1)].right, box.bottom};
        const int32_t quarter = (other.right - other.left) / 4;
        other.left += quarter;
        other.right -= quarter;
        const int32_t count = ReadNumberIn(other, hi - lo);
        if (count < 2 || count > hi - lo) continue;
        const int32_t k = nearest(count, (other.left + other.right) / 2, lo, hi);
        add(count, other, size_t(k), size_t(k + count - 1));
    }
}

void CLongSymbols::FindLoneTupletNumbers() {
    std::vector<const CLocStem*> beamed;
    CLocMgrBeam& beams = m_context->Beams();
    for (int i = 0; i < beams.GetBeamCount(); ++i) {
        try {
            const CLocBeamPage& beam = beams.GetBeam(i);
            for (int k = 0; k < beams.GetBeamLinkCount(i); ++k) beamed.push_back(&beam.GetLinkedStem(k));
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
    std::sort(beamed.begin(), beamed.end());
    for (int32_t s = 0; s < m_count && s < m_context->AllocatedStaves(); ++s) {
        if (!BindStave(s)) continue;
        try {
            // The unbeamed chords' ink (stem and heads), left to right.
            std::vector<TLongBox> chords;
            CStaveRecord& record = m_context->GetStave(s);
            for (int32_t j = 0; j < record.Count(); ++j) {
                const CLocStem& chord = record.GetStem(j);
                if (chord.headCount <= 0 || std::binary_search(beamed.begin(), beamed.end(), &chord)) continue;
                const TRect& a = chord.stem;
                const TRect& b = chord.headsRect;
                chords.push_back({std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                                  std::max(a.bottom, b.bottom)});
                if (a.bottom > a.top && b.bottom > b.top)
                    FindTremoloTuplet({a.left, a.top, a.right, a.bottom}, {b.left, b.top, b.right, b.bottom});
            }
            std::sort(chords.begin(), chords.end(),
                      [](const TLongBox& a, const TLongBox& b) { return a.left + a.right < b.left + b.right; });
            FindLoneTupletNumbers(chords);
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
}

void CLongSymbols::FindLoneTupletNumbers(const std::vector<TLongBox>& chords) {
    const int32_t space = StaffSpace();
    const int32_t half = int32_t(1.5 * space) / 2;
    const auto centre = [](const TLongBox& b) { return (b.left + b.right) / 2; };
    const int32_t n = int32_t(chords.size());
    for (int32_t i = 0; i < n; ++i) {
        // Centred on chord i, or between it and the next one, or a ratio's label centred on chord
        // i, its first number read a head and a half to the left.
        for (const int place : {0, 1, 2}) {
            const bool between = place == 1;
            if (between && i + 1 >= n) continue;
            const TLongBox under = between ? chords[size_t(i)].Union(chords[size_t(i) + 1]) : chords[size_t(i)];
            const int32_t x = between ? (centre(chords[size_t(i)]) + centre(chords[size_t(i) + 1])) / 2 : centre(under);
            const int32_t searched = place == 2 ? x - 3 * HeadWidth() / 2 : x;
            for (const int32_t side : {-1, 1}) {
                TLongBox box{searched - half, 0, searched + half, 0};
                if (side > 0) {
                    box.top = std::max(under.bottom, BottomAt(x)) + 2;
                    box.bottom = box.top + 2 * space;
                } else {
                    box.bottom = std::min(under.top, TopAt(x)) - 2;
                    box.top = box.bottom - 2 * space;
                }
                if (box.top < 0) continue;
                TLongBox glyph = box;
                const int32_t value = ReadNumberIn(glyph);
                if (value < 2 || value > n) continue;
                // The number (its first glyph when it is a ratio) stands over the column searched;
                // a ratio's whole label, note symbols and all, is centred on it.
                const int32_t w = HeadWidth();
                bool ratio = false;
                const TLongBox label = TupletLabelOf(*m_context->Image(), glyph, ratio);
                if (place == 2 && !ratio) continue;
                if ((place == 2 || glyph.right < x - w || glyph.left > x + w) && !(ratio && std::abs(centre(label) - x) <= w))
                    continue;
                // A glyph of a word (a fingering "0/2/0", a text) has tall ink close beside it; a
                // ratio's colon is dots, and its note symbols lie within its label.
                const int32_t gw = glyph.right - glyph.left, gh = glyph.bottom - glyph.top;
                bool inWord = false;
                const int32_t width = m_context->Image()->Geometry().width;
                for (const int32_t from : {glyph.left - gw / 2, ratio ? label.right : glyph.right})
                    for (int32_t cx = std::max(from, 0); cx < std::min(from + gw / 2, width) && !inWord; ++cx)
                        for (int32_t y = glyph.top; y < glyph.bottom && !inWord; ++y) {
                            const qvlong::TRun column = qvlong::ColumnRun(*m_context->Image(), cx, y);
                            if (column.IsBlack() && 2 * column.Width() >= gh) inWord = true;
                            if (!column.IsEmpty()) y = std::max(y, column.end - 1);
                        }
                if (inWord) continue;
                bool known = false;
                for (const auto& t : m_tuplets) known = known || t->box.Touches(glyph) || t->numberBox.Touches(glyph);
                if (known) continue;
                // The run of `value` chords whose middle lies nearest the column searched.
                int32_t first = -1, best = INT32_MAX;
                for (int32_t k = 0; k + value <= n; ++k) {
                    const int32_t d =
                        std::abs((centre(chords[size_t(k)]) + centre(chords[size_t(k + value - 1)])) / 2 - x);
                    if (d < best) best = d, first = k;
                }
                if (first < 0 || 2 * best > space) continue;
                // Alone: the nearest chords either side that the number does not stand over hold
                // no number at its height (fingerings stand over every note).
                bool alone = true;
                for (const int32_t direction : {-1, 1}) {
                    int32_t k = between ? (direction < 0 ? i - 1 : i + 2) : i + direction;
                    if (k < 0 || k >= n) continue;
                    const int32_t c = centre(chords[size_t(k)]);
                    TLongBox beside{c - half, glyph.top - space / 2, c + half, glyph.bottom + space / 2};
                    // The ratio's own second number is no neighbour's.
                    if (ReadAnyNumberIn(beside) >= 0 && !(ratio && beside.Touches(label))) alone = false;
                }
                if (!alone) continue;
                const TLongBox& a = chords[size_t(first)];
                const TLongBox& b = chords[size_t(first + value - 1)];
                auto tuplet = std::make_unique<CTuplet>();
                tuplet->side = side;
                tuplet->stave = m_index;
                const TLongBox& number = ratio ? label : glyph;
                tuplet->SetLeftHalf({a.left, number.top, std::max(number.left, a.left + 1), number.bottom});
                tuplet->SetRightHalf({std::min(number.right, b.right - 1), number.top, b.right, number.bottom});
                tuplet->number = value;
                tuplet->numberBox = number;
                tuplet->kind = 2;
                AddTuplet(std::move(tuplet));
            }
        }
    }
}

bool CLongSymbols::HasTremoloStrokes(const TLongBox& stem, const TLongBox& heads) const {
    const CRleImage& image = *m_context->Image();
    const int32_t w = HeadWidth();
    const bool up = heads.top + heads.bottom > stem.top + stem.bottom;
    const int32_t from = up ? stem.top : heads.bottom, to = up ? heads.top : stem.bottom;
    const int32_t x = (stem.left + stem.right) / 2;
    // A stroke's rows: runs through the stem reaching a quarter head beyond it on one side at
    // least, at most two heads wide, the stroke's rows together reaching beyond it on both sides
    // (a steep stroke's rows reach left low and right high, none both); a staff line's rows (longer
    // runs) neither count nor part a stroke.
    const int32_t least = std::max(3, BeamThickness() / 2);
    int32_t rows = 0;
    bool left = false, right = false;
    for (int32_t y = from; y < to; ++y) {
        const qvlong::TRun run = qvlong::RowRun(image, x, y);
        if (run.IsBlack() && run.Width() > 2 * w) continue;
        const bool before = run.IsBlack() && run.start <= stem.left - w / 4;
        const bool after = run.IsBlack() && run.end >= stem.right + w / 4;
        if (before || after) {
            left = left || before;
            right = right || after;
            if (++rows >= least && left && right) return true;
        } else {
            rows = 0;
            left = right = false;
        }
    }
    return false;
}

void CLongSymbols::FindTremoloTuplet(const TLongBox& stem, const TLongBox& heads) {
    if (!HasTremoloStrokes(stem, heads)) return;
    const int32_t space = StaffSpace(), w = HeadWidth();
    const bool up = heads.top + heads.bottom > stem.top + stem.bottom;
    const int32_t x = (stem.left + stem.right) / 2;
    const int32_t half = int32_t(1.5 * space) / 2;
    TLongBox box{x - half, 0, x + half, 0};
    if (up) {
        box.bottom = std::min(stem.top, TopAt(x)) - 2;
        box.top = box.bottom - 2 * space;
    } else {
        box.top = std::max(stem.bottom, BottomAt(x)) + 2;
        box.bottom = box.top + 2 * space;
    }
    if (box.top < 0) return;
    TLongBox glyph = box;
    const int32_t value = ReadNumberIn(glyph);
    if (value < 0 || glyph.right < x - w / 2 || glyph.left > x + w / 2) return;
    for (const auto& t : m_tuplets)
        if (t->box.Touches(glyph) || t->numberBox.Touches(glyph)) return;
    const TLongBox ink = stem.Union(heads);
    auto tuplet = std::make_unique<CTuplet>();
    tuplet->side = up ? -1 : 1;
    tuplet->stave = m_index;
    tuplet->SetLeftHalf({ink.left, glyph.top, std::max(glyph.left, ink.left + 1), glyph.bottom});
    tuplet->SetRightHalf({std::min(glyph.right, ink.right - 1), glyph.top, ink.right, glyph.bottom});
    tuplet->number = value;
    tuplet->numberBox = glyph;
    tuplet->kind = 2;
    AddTuplet(std::move(tuplet));
}
