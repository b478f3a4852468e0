// The stems linked to the beams: stems crossing a beam, and a beam's far end handed to a stem of
// its own stave.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"

void CLocMgrBeam::AttachCrossingStems(const std::vector<TStemAt>& stems) {
    for (std::unique_ptr<CLocBeamPage>& beam : m_beams) beam->endStrokeLinks = beam->linkCount;
    // A stem meets a beam within a quarter of its stave's height beyond the beam's ends, and only
    // when the beam's row at the stem lies within the stave's height (and a beam's thickness, twice)
    // of the stem: the bands of the beams' rows over those columns hold every beam a stem may meet.
    const int staves = m_context->CountStaves();
    std::vector<int32_t> quarters(size_t(std::max(staves, 0)));
    for (int32_t s = 0; s < staves; ++s) quarters[size_t(s)] = m_context->GetStave(s).Params().Height() / 4;
    int32_t reach = 0;
    for (const TStemAt& at : stems)
        reach = std::max(reach, quarters[size_t(at.stave)] + std::abs(at.rect.right - at.rect.left) + 1);
    TBeamBands<size_t>& bands = m_placeBands;
    const int32_t thickest = IndexBands(bands, reach);
    std::vector<size_t>& near = m_nearPlaces;
    // The stem ends whose own strokes a beam took, with that beam's own-stroke link count: a stem
    // carries its beams at one end, so a line it crosses is not taken at the other (an inner line of
    // its own beam, or one traced from an accidental standing on that line, would cut its heads off)
    // unless the crossing line's beam holds more stems by their own strokes than the one at that end.
    struct TStrokeEnd {
        TBeamLink link;
        int32_t links;
    };
    std::vector<TStrokeEnd> strokeEnds;
    for (const std::unique_ptr<CLocBeamPage>& beam : m_beams)
        for (int32_t i = 0; i < beam->endStrokeLinks; ++i) strokeEnds.push_back({beam->links[i], beam->endStrokeLinks});
    const auto order = [](const TStrokeEnd& a, const TStrokeEnd& b) {
        return std::tie(a.link.stave, a.link.stem, a.link.end) < std::tie(b.link.stave, b.link.stem, b.link.end);
    };
    std::sort(strokeEnds.begin(), strokeEnds.end(), order);
    // The most own-stroke links of a beam holding that stem end by its stroke; 0 when none does.
    const auto heldBy = [&](int32_t stave, int32_t stem, int32_t end) {
        const auto [first, last] = std::equal_range(strokeEnds.begin(), strokeEnds.end(),
                                                    TStrokeEnd{TBeamLink{stave, stem, end}, 0}, order);
        int32_t most = 0;
        for (auto it = first; it != last; ++it) most = std::max(most, it->links);
        return most;
    };
    for (const TStemAt& at : stems) {
        try {
            CStaveParams& params = m_context->GetStave(at.stave).Params();
            const int32_t H = params.Height();
            const int32_t q = H / 4;
            const TRect& r = at.rect;
            bands.Collect(r.top - H - 2 * thickest - 2, r.bottom + H + 2 * thickest + 2, near);
            const size_t start = FirstReaching(r.left - q);
            for (const size_t b : near) {
                if (b < start) continue;
                CLocBeamPage& beam = *m_beams[b];
                if (r.right < beam.x1 - q) break;
                if (beam.HasStem(at.stave, at.stem)) continue;
                int32_t end = 0;
                if (!beam.TestCrossingStem(r, q, end, params)) continue;
                if (heldBy(at.stave, at.stem, 1 - end) >= beam.endStrokeLinks && heldBy(at.stave, at.stem, end) == 0)
                    continue;
                beam.AddStemLink(at.stave, at.stem, end);
            }
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
}

namespace {

using TStemAt = CLocMgrBeam::TStemAt;

// Whether the beam holds stems meeting it from above and from below.
bool MetFromBothSides(const CLocBeamPage& beam) {
    int32_t tops = 0;
    for (int32_t i = 0; i < beam.linkCount; ++i) tops += beam.links[i].end == 0 ? 1 : 0;
    return tops != 0 && tops != beam.linkCount;
}

// The outermost stem at one end of a beam (side 0 the left end, 1 the right), as a link index, with
// its copies in other staves (one rectangle of `rects`, a link's stem each). A stem crossing the
// beam may already hold the end from the side most stems meet it: the far stem is then the
// outermost one meeting it from the other side, and that stem its taker (else -1).
struct TOuterStem {
    int32_t link = 0;
    int32_t linkedTaker = -1;
};

TOuterStem FindOuterStem(const CLocBeamPage& beam, const TRect* rects, int side) {
    int32_t outer = 0;
    for (int32_t i = 1; i < beam.linkCount; ++i)
        if (side == 1 ? rects[i].right > rects[outer].right : rects[i].left < rects[outer].left) outer = i;
    int32_t onOuterSide = 0, onOtherSide = 0;  // stems, each copy counted once
    for (int32_t i = 0; i < beam.linkCount; ++i) {
        bool copy = false;
        for (int32_t k = 0; k < i; ++k)
            copy = copy || (rects[k] == rects[i] && beam.links[k].end == beam.links[i].end);
        if (!copy) (beam.links[i].end == beam.links[outer].end ? onOuterSide : onOtherSide) += 1;
    }
    int32_t inner = -1;
    for (int32_t i = 0; i < beam.linkCount; ++i)
        if (beam.links[i].end != beam.links[outer].end &&
            (inner < 0 ||
             (side == 1 ? rects[i].right > rects[inner].right : rects[i].left < rects[inner].left)))
            inner = i;
    if (inner >= 0 && onOuterSide > onOtherSide) return {inner, outer};
    return {outer, -1};
}

// The stave holding most of the beam's other stems (the links not marked in `isE`) when they mostly
// meet the beam from the side other than `endE`; -1 otherwise.
int32_t OwnStave(const CLocBeamPage& beam, const bool* isE, int32_t endE) {
    int32_t same = 0, opposite = 0, own = -1, ownCount = 0;
    for (int32_t i = 0; i < beam.linkCount; ++i) {
        if (isE[i]) continue;
        (beam.links[i].end == endE ? same : opposite) += 1;
        int32_t count = 0;
        for (int32_t k = 0; k < beam.linkCount; ++k)
            count += !isE[k] && beam.links[k].stave == beam.links[i].stave ? 1 : 0;
        if (count > ownCount) own = beam.links[i].stave, ownCount = count;
    }
    return opposite <= same ? -1 : own;
}

// The middle of the gap between a beam's stave and its neighbour stave on the side of the outer
// stem's end `endE` (1: the neighbour above, 0: below).
struct TGapMiddle {
    int32_t middle;
    int32_t endE;

    // Whether the head end of a stem meeting the beam at `end` lies on the neighbour's side.
    bool Beyond(const TRect& r, int32_t end) const {
        const int32_t head = end == 1 ? r.top : r.bottom;
        return endE == 1 ? head < middle : head > middle;
    }
};

TGapMiddle GapMiddle(const CStaveParams& own, const CStaveParams& neighbour, int32_t x, int32_t endE) {
    const CStaveParams& P = own;
    const CStaveParams& N = neighbour;
    const int32_t middle = endE == 1 ? (N.TopLineAt(x) + N.Height() + P.TopLineAt(x) + 1) / 2
                                     : (P.TopLineAt(x) + P.Height() + N.TopLineAt(x) + 1) / 2;
    return {middle, endE};
}

// Whether the crossing stem already linked (`linkedTaker`) takes the end of the outer stem e: its
// copy in the beam's stave `own` meets the beam from the other stems' side within `reach` past e,
// its head on this side of the middle.
bool LinkedTakerTakes(const CLocBeamPage& beam, const TRect* rects, int32_t linkedTaker, int32_t own,
                      const TRect& e, int side, int32_t reach, const TGapMiddle& gap) {
    const TRect r = rects[linkedTaker];
    int32_t t = -1;
    for (int32_t i = 0; i < beam.linkCount; ++i)
        if (rects[i] == r && beam.links[i].stave == own) t = i;
    const int32_t apart = side == 1 ? r.left - e.right : e.left - r.right;
    return !(t < 0 || beam.links[t].end == gap.endE || apart < 0 || apart > reach ||
             gap.Beyond(r, beam.links[t].end));
}

// The stem that takes the end of the outer stem e: the nearest stem of the beam's stave `own`
// (`stems` sorted by stave) within `reach` past e, not yet the beam's, meeting the beam's line from
// the other stems' side with the band's ink reaching it, its head on this side of the middle, and
// no other beam holding that end of it. Null when there is none.
const TStemAt* FindTaker(const std::vector<TStemAt>& stems, const std::vector<std::unique_ptr<CLocBeamPage>>& beams,
                         const CLocBeamPage& beam, int32_t own, const TRect& e, int side, int32_t reach,
                         const TGapMiddle& gap, CStaveParams& P) {
    const TStemAt* taker = nullptr;
    int32_t nearest = 0;
    const auto first =
        std::partition_point(stems.begin(), stems.end(), [&](const TStemAt& at) { return at.stave < own; });
    for (auto at = first; at != stems.end() && at->stave == own; ++at) {
        if (beam.HasStem(at->stave, at->stem)) continue;
        const TRect& r = at->rect;
        const int32_t apart = side == 1 ? r.left - e.right : e.left - r.right;
        if (apart < 0 || apart > reach || (taker != nullptr && apart >= nearest)) continue;
        const int32_t beyond = side == 1 ? r.right - beam.x2 : beam.x1 - r.left;
        int32_t end = 0;
        if (!beam.TestCrossingStem(r, std::max(beyond, 0) + 1, end, P) || end == gap.endE || gap.Beyond(r, end))
            continue;
        // Not a stem whose end another beam holds.
        const auto holds = [&](const std::unique_ptr<CLocBeamPage>& other) {
            return other.get() != &beam && other->HasStemAtEnd(at->stave, at->stem, end);
        };
        if (std::any_of(beams.begin(), beams.end(), holds)) continue;
        taker = &*at, nearest = apart;
    }
    return taker;
}

// Removes the links marked in `isE`, keeping the count of own-stroke links in step.
void DropMarkedLinks(CLocBeamPage& beam, const bool* isE) {
    for (int32_t i = beam.linkCount - 1; i >= 0; --i)
        if (isE[i]) {
            if (i < beam.endStrokeLinks) --beam.endStrokeLinks;
            beam.RemoveLink(i);
        }
}

}  // namespace

void CLocMgrBeam::HandEndsToOwnSideStems(const std::vector<TStemAt>& stems) {
    const int32_t staves = m_context->CountStaves();
    bool moved = false;
    TRect rects[CLocBeamPage::kLinks];
    bool isE[CLocBeamPage::kLinks];
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams) {
        CLocBeamPage& beam = *owned;
        // Only a beam met from both sides has a stem from the far side.
        if (!MetFromBothSides(beam)) continue;
        for (int side = 0; side < 2; ++side) {  // 0 the left end, 1 the right end
            if (beam.linkCount < 2) break;
            try {
                for (int32_t i = 0; i < beam.linkCount; ++i) rects[i] = beam.GetLinkedStem(i).stem;
                const TOuterStem outer = FindOuterStem(beam, rects, side);
                const TRect e = rects[outer.link];
                const int32_t endE = beam.links[outer.link].end;
                for (int32_t i = 0; i < beam.linkCount; ++i)
                    isE[i] = beam.links[i].end == endE && rects[i] == e;
                // The other stems must mostly meet the beam from the other side; the stave holding
                // most of them is the beam's.
                const int32_t own = OwnStave(beam, isE, endE);
                if (own < 0 || own >= staves) continue;
                // The outer stem's head end lies beyond the middle of the gap to the neighbour stave
                // on that side: its heads belong there.
                const int32_t neighbour = endE == 1 ? own - 1 : own + 1;
                if (neighbour < 0 || neighbour >= staves) continue;
                CStaveParams& P = m_context->GetStave(own).Params();
                const CStaveParams& N = m_context->GetStave(neighbour).Params();
                if (P.Stave() == nullptr || N.Stave() == nullptr) continue;
                const TGapMiddle gap = GapMiddle(P, N, e.left, endE);
                if (!gap.Beyond(e, endE)) continue;
                // A stem of the beam's stave within a head's width past it takes the end.
                const int32_t reach = std::max(P.FilledHeadWidth(), 1);
                if (outer.linkedTaker >= 0) {
                    if (!LinkedTakerTakes(beam, rects, outer.linkedTaker, own, e, side, reach, gap)) continue;
                    DropMarkedLinks(beam, isE);
                    ExtendToStems(beam);
                    moved = true;
                    continue;
                }
                const TStemAt* taker = FindTaker(stems, m_beams, beam, own, e, side, reach, gap, P);
                if (taker == nullptr) continue;
                DropMarkedLinks(beam, isE);
                beam.AddStemLink(taker->stave, taker->stem, 1 - endE);
                ExtendToStems(beam);
                m_longest = std::max(m_longest, beam.x2 - beam.x1);
                moved = true;
            } catch (const CLocExc& error) {
                m_context->LogException(error);
            }
        }
    }
    // A left end taken by a stem beyond it moved the beam's left point: the list stays in order.
    if (moved)
        std::stable_sort(m_beams.begin(), m_beams.end(),
                         [](const auto& a, const auto& b) { return a->x1 < b->x1; });
}

