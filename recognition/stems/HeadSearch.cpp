// The note heads along a stem: the search over the line and space positions beside it, with the
// flag tails at its free end, and a consistent choice among the heads accepted. The candidates and
// their shape tests: HeadCandidates.cpp; ledger lines: LedgerLines.cpp; then the heads' accidentals
// (HeadAccidentals.cpp) and dots (HeadDots.cpp).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "edit/PropertiesOwner.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/Flags.h"
#include "recognition/stems/HeadSearch.h"
#include "recognition/stems/HeadShapes.h"
#include "recognition/stems/LocStem.h"

namespace {

constexpr int32_t kOptionHymnalFonts = 520;

bool UsesHymnalFonts(const CLocContext* context) {
    return context && context->Settings() && context->Settings()->GetInternalBool(kOptionHymnalFonts);
}

// The flags at a stem's free end, counted as the page's font draws them.
int CountFlagsAtFreeEnd(const CLocContext* context, const int32_t stem[4], bool up, int32_t region[4],
                        const CStaveParams& params, int32_t* farthest = nullptr) {
    return UsesHymnalFonts(context) ? CountFreeEndFlagsHymnal(qvheads::ImageOf(context), stem, up, region, params)
                  : CountFreeEndFlags(qvheads::ImageOf(context), stem, up, region, params, farthest);
}

}  // namespace

int CLocStem::RecognizeHeads(CStaveParams& params) {
    if (stem.IsEmpty()) throw CLocExc_BadRect(stem.left, stem.top, stem.right, stem.bottom);
    valid = 0;
    const TStemEnd before[2] = {ends[0], ends[1]};
    CountBeamLinesAtEnd(0, params);
    CountBeamLinesAtEnd(1, params);
    // Without heads, a further line running on along the beam within a space of the stem's end (a
    // short stem ending in its head's middle row) may have been taken for a ledger line, which set
    // the heads' windows by it. Counted, the heads are searched again; the counts stay when that
    // finds none either.
    const auto searchPastLinesAlongBeam = [&] {
        const TStemEnd counted[2] = {ends[0], ends[1]};
        bool more = false, fewer = false;
        for (int32_t end = 0; end < 2; ++end) {
            ends[end] = before[end];
            CountBeamLinesAlongBeam(end, params);
            const TStemEnd& e = ends[end];
            more = more || e.leftCount > counted[end].leftCount || e.rightCount > counted[end].rightCount;
            fewer = fewer || e.leftCount < counted[end].leftCount || e.rightCount < counted[end].rightCount;
        }
        if (more && !fewer && FindHeads(params) != 0) return true;
        ends[0] = counted[0];
        ends[1] = counted[1];
        return false;
    };
    if (FindHeads(params) == 0 && !searchPastLinesAlongBeam()) return 0;
    CountBeamLinesPastHeads(before, params);
    FindAccidentals(params, 0);
    FindDots(params);
    if (headCount == 0) return 0;
    UpdateDirection();
    const int32_t above = headsRect.top - stem.top, below = stem.bottom - headsRect.bottom;
    if ((direction == 0 && above <= 0 && below > 0) || (direction == 1 && above > 0 && below <= 0)) {
        headCount = 0;
        return 0;
    }
    // A stroke without end strokes that reaches no more than a staff space beyond its heads is no
    // stem: a head's edge lined up with the strokes of a flag stack beside it (on a turned page the
    // stacked heads' right edges and the flag tails reach exactly one space past the heads).
    const bool strokes = ends[0].leftCount > 0 || ends[0].rightCount > 0 || ends[1].leftCount > 0 ||
                         ends[1].rightCount > 0;
    if (!strokes && params.Stave() != nullptr &&
        (direction == 0 ? above : below) <= params.Stave()->spacing) {
        headCount = 0;
        return 0;
    }
    if (filled && !strokes) {
        freeEndRect = TRect{};
        const int32_t r[4] = {stem.left, stem.top, stem.right, stem.bottom};
        int32_t region[4] = {};
        const bool up = direction == 0;
        int32_t farthest = 0;
        freeEndFlags = CountFlagsAtFreeEnd(context, r, up, region, params, &farthest);
        if (freeEndFlags > 0) {
            freeEndRect = TRect{region[0], region[1], region[2], region[3]};
            if (up) freeEndRect.top = stem.top;
            else freeEndRect.bottom = stem.bottom;
            RemoveHeadsAmongFlags();
            // The stack's last flag may lie in the head right of the stem nearest the flags.
            const TNoteHead* nearest = nullptr;
            for (int32_t i = 0; i < headCount; ++i) {
                const TNoteHead& h = heads[i];
                if (!h.left && (!nearest || (up ? h.rect.top < nearest->rect.top : h.rect.bottom > nearest->rect.bottom)))
                    nearest = &h;
            }
            if (!UsesHymnalFonts(context) && nearest && freeEndFlags < 6) {
                const int32_t head[4] = {nearest->rect.left, nearest->rect.top, nearest->rect.right, nearest->rect.bottom};
                int more = CountFlagInHead(qvheads::ImageOf(context), r, up, region, farthest, head, params);
                const int32_t beyond = nearest->position + (up ? -2 : 2);
                for (int32_t i = 0; i < headCount && more == 0; ++i) {
                    const TNoteHead& h = heads[i];
                    if (h.left || !h.filled || h.position != beyond) continue;
                    const int32_t further[4] = {h.rect.left, h.rect.top, h.rect.right, h.rect.bottom};
                    more = CountFlagTailInFurtherHead(qvheads::ImageOf(context), r, up, freeEndFlags,
                                                      farthest, head, further, params);
                }
                freeEndFlags += more;
            }
            // Engravers set a dot past the flags of an up stem, beyond the window the flags fill.
            if (up) FindDots(params, freeEndRect.right + 1);
        }
    }
    UpdateBounds(1);
    valid = 1;
    return 1;
}

int CLocStem::FindHeads(CStaveParams& params) {
    headCount = 0;
    leftHeads = rightHeads = 0;
    THeadCandidates candidates;
    if (BuildHeadCandidates(params, candidates) == 0) return 0;
    bool complete = true;
    try {
        for (int32_t k = 0; k < candidates.count; ++k) {
            const THeadCandidate& c = candidates.items[k];
            if (headCount < 0 || headCount > kHeads - 2) throw CLocExc_NoEmptyNote();
            TNoteHead& slot = heads[headCount];
            slot.Clear();
            ++headCount;
            if (TestHeadCandidate(slot, c.side == 0 ? 1 : 0, c.position, c.rect, params)) {
                ++(c.side == 0 ? leftHeads : rightHeads);
            } else {
                if (headCount <= 0) throw CLocExc_NoTakenNote();
                --headCount;
                slot.Clear();
            }
        }
    } catch (const CLocExc&) {
        complete = false;
    }
    if (complete) FindHeadsBesideFlagTails(params, candidates);
    if (complete && headCount > 0) {
        SelectHeads(params);
        UpdateHeadRects();
    }
    OrderHeads();
    const int32_t H = params.Height();
    if (stem.Height() >= (3 * H + 2) / 4)
        for (int32_t i = 0; i < headCount; ++i) {
            if (heads[i].filled) params.AddFilledHeadWidth(heads[i].rect.Width());
            else params.AddHollowHeadWidth(heads[i].rect.Width());
        }
    return headCount;
}

int CLocStem::FindHeadsBesideFlagTails(CStaveParams& params, const THeadCandidates& candidates) {
    for (int32_t i = 0; i < headCount; ++i)
        if (heads[i].filled) return 0;
    // A flag hidden in the head nearest the stack: its tail leaves the head on the far side and the
    // stack's tails reach its near side in the same columns, which the filled test's window half a
    // head beyond takes for a bar.
    const int32_t H = params.Height();
    const int32_t r[4] = {stem.left, stem.top, stem.right, stem.bottom};
    if (stem.Height() < H / 2) return 0;
    int added = 0;
    for (int end = 0; end < 2; ++end) {
        const bool up = end == 1;  // heads at the bottom, flags hanging from the top
        int32_t region[4] = {};
        bool counted = false;
        for (int32_t k = 0; k < candidates.count; ++k) {
            const THeadCandidate& c = candidates.items[k];
            if (std::abs(qvheads::CenterY(c.rect) - (up ? stem.bottom : stem.top)) > c.rect.Height()) continue;
            if (!counted && CountFlagsAtFreeEnd(context, r, up, region, params) == 0) break;
            counted = true;
            const int32_t left = c.side == 0 ? 1 : 0;
            int32_t index = headCount;  // a hollow head at its place gives way
            for (int32_t i = 0; i < headCount; ++i)
                if (heads[i].position == c.position && heads[i].left == left) index = i;
            if (index > kHeads - 2) return added;
            TNoteHead trial(context);
            if (!TestHeadCandidate(trial, left, c.position, c.rect, params, true)) continue;
            heads[index] = trial;
            if (index == headCount) {
                ++headCount;
                ++(left ? leftHeads : rightHeads);
            }
            ++added;
        }
    }
    return added;
}

void CLocStem::SelectHeads(CStaveParams& params) {
    UpdateDirection();
    for (int32_t i = 0; i < headCount; ++i) heads[i].valid = 0;
    const int32_t T = stem.top, B = stem.bottom, H = params.Height();

    // A hollow head with filled heads one position above and below it on its side is the white
    // between those two, not a head.
    for (int32_t i = headCount - 1; i >= 0; --i) {
        if (heads[i].filled) continue;
        bool above = false, below = false;
        for (int32_t j = 0; j < headCount; ++j) {
            const TNoteHead& other = heads[j];
            if (!other.filled || other.left != heads[i].left) continue;
            above = above || other.position == heads[i].position + 1;
            below = below || other.position == heads[i].position - 1;
        }
        if (above && below) RemoveHead(i);
    }

    // Two heads at one position near an end: the one on the wrong side goes.
    for (bool removed = true; removed;) {
        removed = false;
        for (int32_t i = 0; i < headCount && !removed; ++i)
            for (int32_t j = i + 1; j < headCount && !removed; ++j) {
                const TNoteHead& a = heads[i];
                const TNoteHead& b = heads[j];
                if (a.position != b.position || (a.filled == b.filled && headCount != 2)) continue;
                const int32_t cy = qvheads::CenterY(a.rect), hh = a.rect.Height();
                const int32_t leftOne = a.left ? i : j, rightOne = a.left ? j : i;
                if (std::abs(cy - T) <= hh) {
                    RemoveHead(leftOne);
                    removed = true;
                } else if (std::abs(cy - B) <= hh) {
                    RemoveHead(rightOne);
                    removed = true;
                }
            }
    }

    // A filled head between two hollow neighbours: the filled ones are misreadings.
    int32_t hollowCount = 0;
    for (int32_t i = 0; i < headCount; ++i) hollowCount += heads[i].filled ? 0 : 1;
    if (hollowCount >= headCount - hollowCount && headCount > 2) {
        bool between = false;
        for (int32_t k = 1; k + 1 < headCount && !between; ++k) {
            const TNoteHead& h = heads[k];
            const TNoteHead& up = heads[k - 1];
            const TNoteHead& down = heads[k + 1];
            between = h.filled && !up.filled && !down.filled && up.left == h.left && down.left == h.left &&
                      up.position == h.position + 1 && down.position == h.position - 1;
        }
        if (between)
            for (int32_t i = headCount - 1; i >= 0; --i)
                if (heads[i].filled) RemoveHead(i);
    }

    // Greedy choice, best first.
    int32_t filledCount = 0;
    for (int32_t i = 0; i < headCount; ++i) filledCount += heads[i].filled ? 1 : 0;
    const bool preferFilled = filledCount >= headCount - filledCount;
    bool chosen[kHeads] = {};
    for (int32_t round = 0; round < headCount; ++round) {
        int32_t best = -1;
        for (int32_t i = 0; i < headCount; ++i) {
            if (chosen[i]) continue;
            if (best < 0) {
                best = i;
                continue;
            }
            const TNoteHead& a = heads[i];
            const TNoteHead& b = heads[best];
            if (std::fabs(a.score - b.score) > 0.001) {
                if (a.score > b.score) best = i;
                continue;
            }
            if (!a.filled && !b.filled) continue;
            if (a.filled && b.filled) {
                if (direction == 0 ? a.position > b.position : a.position < b.position) best = i;
                continue;
            }
            if ((a.filled != 0) == preferFilled) best = i;
        }
        if (best < 0) break;
        chosen[best] = true;
        TNoteHead& head = heads[best];
        bool keep = true;
        for (int32_t j = 0; j < headCount && keep; ++j) {
            const TNoteHead& other = heads[j];
            if (j == best || !other.valid) continue;
            if (other.left == head.left && std::abs(other.position - head.position) < 2) keep = false;
            if (other.left != head.left && other.position == head.position && stem.Height() < (7 * H + 2) / 4)
                keep = false;
        }
        if (keep) head.valid = 1;
    }
    for (int32_t i = headCount - 1; i >= 0; --i)
        if (!heads[i].valid) RemoveHead(i);

    filled = 0;
    for (int32_t i = 0; i < headCount; ++i) filled = filled || heads[i].filled;
    OrderHeads();
    TNoteHead* highest = OrderedHead(0);
    TNoteHead* lowest = OrderedHead(headCount - 1);
    bool mixed = false;
    for (int32_t i = 0; i < headCount; ++i) mixed = mixed || heads[i].filled != heads[0].filled;
    if (mixed && highest && lowest && highest->filled && !highest->left && !lowest->filled && !lowest->left) {
        const int32_t gap = B - lowest->rect.bottom;
        if (gap >= 0 && gap < std::min(2 * lowest->rect.Height(), stem.Height() / 2))
            RemoveHead(int32_t(lowest - heads));
    }
    OrderHeads();
}

void CLocStem::RemoveHeadsAmongFlags() {
    // Hollow heads right of the stem with their centre among the flags are the loops between the
    // flag strokes, when the chord keeps a filled head.
    if (!filled) return;
    bool removed = false;
    for (int32_t i = headCount - 1; i >= 0; --i) {
        const TNoteHead& head = heads[i];
        const int32_t centre = (head.rect.top + head.rect.bottom) / 2;
        if (head.filled || head.left || centre < freeEndRect.top || centre >= freeEndRect.bottom) continue;
        RemoveHead(i);
        removed = true;
    }
    if (!removed) return;
    UpdateHeadRects();
    OrderHeads();
}
