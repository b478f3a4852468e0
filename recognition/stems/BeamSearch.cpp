// The beam search of a page (FindBeams) and its clean-up steps: beams merged, trimmed to their
// stems, filtered and joined, their thickness and line counts evened out, the stem ends set.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"

// The test is one-sided: b must lie within a's columns, near a's line, and close to a stem that a
// links. Swapping the arguments asks a different question.
bool CLocMgrBeam::IsInnerBeam(const CLocBeamPage& a, const CLocBeamPage& b) {
    if (!(a.x1 <= b.x1 && b.x2 <= a.x2)) return false;
    const int32_t T = a.thickness + b.thickness;
    // A cheap test that the row ranges come within T of each other, made before the distances of
    // b's two end points from a's line are measured.
    if (!(std::min(a.y1, a.y2) <= std::max(b.y1, b.y2) + T && std::min(b.y1, b.y2) <= std::max(a.y1, a.y2) + T))
        return false;
    if (LineDistance(b.x1, b.y1, a.x1, a.y1, a.slope) > T || LineDistance(b.x2, b.y2, a.x1, a.y1, a.slope) > T)
        return false;
    // Needed before the next line, which reads b's first link to find the stave.
    if (b.linkCount < 1) return false;
    // A quarter of the stave height, rounded: height 30 gives 32 / 4 = 8 columns of slack on each
    // side of b.
    const int32_t m = (m_context->GetStave(b.links[0].stave).Params().Height() + 2) / 4;
    for (int32_t i = 0; i < a.linkCount; ++i) {
        const TRect& r = a.GetLinkedStem(i).stem;
        if (r.left < b.x2 + m && r.right > b.x1 - m) return true;
    }
    return false;
}

void CLocMgrBeam::MergeBeams() {
    // Beam i takes the first later beam (in list order, left of its right end and a bit) that joins
    // it or lies within it, until none does. Both need the two beams' rows to meet within their
    // thicknesses: the later beams come from the bands around beam i's rows. The beams taken leave
    // the list at the end, so the list's places stay those of the bands.
    const size_t n = m_beams.size();
    TBeamBands<size_t>& bands = m_placeBands;
    const int32_t thickest = IndexBands(bands, 0);
    // Beams are only marked while the loops run. Erasing one at once would shift the later places
    // and make those stored in the bands name other beams.
    std::vector<char> taken(n, 0);
    std::vector<size_t>& near = m_nearPlaces;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (taken[i]) continue;
        CStaveParams& params = GetBeamStaveParams(int(i));
        CLocBeamPage& a = *m_beams[i];
        for (bool merged = true; merged;) {
            merged = false;
            // One and a half thicknesses, rounded: 6 gives 9 and 5 gives 8. It is worked out again
            // on each round, as are the rows, because a successful join can change beam i.
            const int32_t h = (3 * a.thickness + 1) / 2;
            int32_t top = 0, bottom = 0;
            a.Rows(0, top, bottom);
            const int32_t margin = std::abs(a.thickness) + thickest;
            bands.Collect(top - margin, bottom + margin, near);
            for (const size_t j : near) {
                if (j <= i || taken[j]) continue;
                const CLocBeamPage& b = *m_beams[j];
                // Relies on the places coming in list order, thus by left point: once one beam
                // starts too far right, those behind it do too.
                if (a.x2 + h <= b.x1) break;
                try {
                    // Join is tried first; IsInnerBeam catches a beam that Join refuses but that
                    // lies along beam i. Either way b's links pass to beam i before b is marked.
                    if (a.Join(b, h, params) || IsInnerBeam(a, b)) {
                        a.MergeLinks(b);
                        taken[j] = 1;
                        merged = true;
                        a.Rows(0, top, bottom);
                        bands.Add(i, top, bottom);
                        break;
                    }
                } catch (const CLocExc& e) {
                    // A failing pair is logged and the next candidate is tried, so beam i can
                    // still take others.
                    m_context->LogException(e);
                }
            }
        }
    }
    // Closes the gaps in one pass and keeps the left-point order: of places 0 to 4 with 1 and 3
    // taken, beams 0, 2 and 4 move to 0, 1 and 2, and the resize drops the rest.
    size_t kept = 0;
    for (size_t b = 0; b < n; ++b)
        if (!taken[b]) m_beams[kept++] = std::move(m_beams[b]);
    m_beams.resize(kept);
}

void CLocMgrBeam::TrimToStems() {
    // While the search runs, the stems' rectangles come from its gathered list (by stave, then
    // index, in compact rows) rather than from the chord records.
    std::vector<size_t> first;  // each stave's first entry in the list
    // With three stems on stave 0 and two on stave 1 the list has five entries and the starts are
    // 0 and 3, so stem 1 of stave 1 is at 3 + 1 = 4. A stave without stems gets the start of the
    // next stave that has some.
    for (size_t k = 0; k < m_stems.size(); ++k)
        if (first.size() <= size_t(m_stems[k].stave)) first.resize(size_t(m_stems[k].stave) + 1, k);
    const auto stemRect = [&](const CLocBeamPage& beam, int32_t i) -> const TRect& {
        const TBeamLink& link = beam.links[i];
        if (beam.context == m_context && link.stave >= 0 && size_t(link.stave) < first.size() && link.stem >= 0) {
            const size_t k = first[size_t(link.stave)] + size_t(link.stem);
            // Confirms that the computed place really holds this stem. It does not for a stave
            // without stems or an index past the stave's last one; then the chord record answers.
            if (k < m_stems.size() && m_stems[k].stave == link.stave && m_stems[k].stem == link.stem)
                return m_stems[k].rect;
        }
        return beam.GetLinkedStem(i).stem;
    };
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams) {
        CLocBeamPage& beam = *owned;
        if (beam.linkCount < 1) continue;
        try {
            // The two starting values are crossed on purpose, so that the first stem can pull each
            // one outward.
            int32_t left = beam.x2, right = beam.x1;
            for (int32_t i = 0; i < beam.linkCount; ++i) {
                const TRect& r = stemRect(beam, i);
                left = std::min(left, r.left);
                right = std::max(right, r.right);
            }
            // Limits the result to the present ends, so this step shortens a beam but does not
            // lengthen it. A beam from 100 to 200 with stems at 110-113 and 180-183 becomes 110 to
            // 183; a stem starting at 95 would leave the left end at 100.
            left = std::max(left, beam.x1);
            right = std::min(right, beam.x2);
            if (left != beam.x1 || right != beam.x2) beam.SetEnds(left, right);
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
}

// The counterpart of TrimToStems: it moves the ends outward to the outermost stems and never
// inward. JoinBeamLines calls it after a beam has taken over links.
void CLocMgrBeam::ExtendToStems(CLocBeamPage& beam) {
    if (beam.linkCount < 2) return;
    int32_t left = 0, right = 0;
    for (int32_t i = 0; i < beam.linkCount; ++i) {
        const TRect& r = beam.GetLinkedStem(i).stem;
        left = i == 0 ? r.left : std::min(left, r.left);
        right = i == 0 ? r.right : std::max(right, r.right);
    }
    // Both heights are read before either end moves, so that they come from the same line.
    const int32_t leftY = beam.YAt(left), rightY = beam.YAt(right);
    if (beam.x1 > left) beam.x1 = left, beam.y1 = leftY;
    if (beam.x2 < right) beam.x2 = right, beam.y2 = rightY;
}

// Answers whether the two lines belong together and which one is to go. The erasing is left to the
// caller, which has to do it when the answer is true.
bool CLocMgrBeam::JoinBeamLines(CLocBeamPage& a, CLocBeamPage& b, bool& removeA) {
    int32_t shared = 0, bottoms = 0;
    for (int32_t i = 0; i < a.linkCount; ++i) {
        shared += b.HasStemAtEnd(a.links[i].stave, a.links[i].stem, a.links[i].end) ? 1 : 0;
        bottoms += a.links[i].end == 1 ? 1 : 0;
    }
    // The lines must share a stem at the same end; the same stem linked at opposite ends is not
    // enough.
    if (shared == 0) return false;
    for (int32_t i = 0; i < b.linkCount; ++i) bottoms += b.links[i].end == 1 ? 1 : 0;
    // Beam b's height is taken at a's left end, so the two lines are compared in one column even
    // when they slope.
    const int32_t yB = LineYAt(a.x1, b.x1, b.y1, b.slope);
    // The line farther from most stems' heads stays.
    const int32_t tops = a.linkCount + b.linkCount - bottoms;
    // Rows grow downward. With mostly top links the heads lie below, so the lower line goes: a.y1
    // = 120 against yB = 108 removes a. With mostly bottom links, or a tie, the upper line goes;
    // at equal height a stays.
    removeA = tops > bottoms ? a.y1 > yB : a.y1 < yB;
    CLocBeamPage& stay = removeA ? b : a;
    const CLocBeamPage& other = removeA ? a : b;
    bool allShared = true;
    for (int32_t i = 0; i < other.linkCount && allShared; ++i)
        allShared = stay.HasStemAtEnd(other.links[i].stave, other.links[i].stem, other.links[i].end);
    // When the staying line already holds every stem end of the other, its geometry is left
    // untouched; otherwise it takes over slope and links and then grows to reach the new stems.
    if (!allShared) {
        stay.MergeSlope(other);
        stay.MergeLinks(other);
        ExtendToStems(stay);
    }
    return true;
}

void CLocMgrBeam::FilterAndJoinLines() {
    for (size_t i = 0; i < m_beams.size();) {
        // Decided before the stave's parameters are asked for, so a beam with one link or none
        // goes without a length test.
        bool remove = m_beams[i]->linkCount <= 1;
        if (!remove) {
            try {
                const int32_t H = GetBeamStaveParams(int(i)).Height();
                const CLocBeamPage& beam = *m_beams[i];
                const int32_t length = beam.x2 - beam.x1;
                // Beams backed by more than one stem-end stroke may be shorter. For H = 32 the
                // limits are 11 and 16 columns, so a beam 14 long stays with two such links and
                // goes with one.
                remove = beam.endStrokeLinks > 1 ? length <= (H + 2) / 3 : length <= (H + 1) / 2;
            } catch (const CLocExc& e) {
                m_context->LogException(e);
            }
        }
        if (remove) m_beams.erase(m_beams.begin() + std::ptrdiff_t(i));
        else ++i;
    }
    // Two lines join only when they share a stem end, so only when they share a stave: the staves
    // of each beam's links, as bits, pass over the pairs of other staves in the same columns.
    const auto staveBits = [](const CLocBeamPage& beam) {
        uint64_t bits = 0;
        for (int32_t k = 0; k < beam.linkCount; ++k) {
            const int32_t stave = beam.links[k].stave;
            // A stave outside 0 to 63 sets all bits, which lets the pair through to JoinBeamLines
            // instead of wrongly passing it over. Staves 1 and 2 give 6, stave 3 gives 8, and 6 &
            // 8 = 0 skips the pair.
            bits |= stave >= 0 && stave < 64 ? uint64_t(1) << stave : ~uint64_t(0);
        }
        return bits;
    };
    std::vector<uint64_t> staves(m_beams.size());
    for (size_t b = 0; b < m_beams.size(); ++b) staves[b] = staveBits(*m_beams[b]);
    for (size_t i = 0; i + 1 < m_beams.size();) {
        bool again = false;
        for (size_t j = i + 1; j < m_beams.size();) {
            if (m_beams[i]->x2 <= m_beams[j]->x1 - 2 * m_beams[j]->thickness) break;
            if ((staves[i] & staves[j]) == 0) {
                ++j;
                continue;
            }
            bool removeA = false, joined = false;
            try {
                joined = JoinBeamLines(*m_beams[i], *m_beams[j], removeA);
            } catch (const CLocExc& e) {
                m_context->LogException(e);
            }
            if (!joined) {
                ++j;
            } else if (removeA) {
                // Refreshed while j still names the staying beam, as erasing entry i moves it to j
                // - 1. Both arrays must be erased alike, or the bits belong to other beams.
                staves[j] = staveBits(*m_beams[j]);
                m_beams.erase(m_beams.begin() + std::ptrdiff_t(i));
                staves.erase(staves.begin() + std::ptrdiff_t(i));
                // Place i now holds the beam that followed, so the outer loop runs again without
                // advancing.
                again = true;
                break;
            } else {
                // Beam i may have gained links on further staves, and the beams behind j have to
                // be tested against those too. After the erase, j already names the next one.
                staves[i] = staveBits(*m_beams[i]);
                m_beams.erase(m_beams.begin() + std::ptrdiff_t(j));
                staves.erase(staves.begin() + std::ptrdiff_t(j));
            }
        }
        if (!again) ++i;
    }
}

void CLocMgrBeam::EqualizeBeamThickness() {
    const int staves = m_context->CountStaves();
    if (staves == 0) return;
    const int32_t first = m_context->GetStave(0).Params().Height();
    for (int32_t s = 1; s < staves; ++s) {
        try {
            const int32_t h = m_context->GetStave(s).Params().Height();
            // Gives up unless each stave is within about a sixth of the first one's height, tested
            // both ways round. For a first height of 60, heights from 52 to 69 pass: 51 fails
            // because (7 * 51 + 3) / 6 = 60.
            if (h <= (5 * first + 3) / 6 || h >= (7 * first + 3) / 6 || first <= (5 * h + 3) / 6 ||
                first >= (7 * h + 3) / 6)
                return;
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
    int64_t sum = 0;
    int32_t count = 0;
    for (int32_t s = 0; s < staves; ++s) {
        try {
            const CStaveParams& params = m_context->GetStave(s).Params();
            // Staves of low weight do not shape the mean, yet they receive it below like the
            // others.
            if (params.BeamThicknessWeight() > 1) {
                sum += params.BeamThickness();
                ++count;
            }
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
    if (count == 0) return;
    // Rounded to the nearest whole: 9 and 10 give (19 + 1) / 2 = 10.
    const int32_t mean = int32_t((sum + count / 2) / count);
    for (int32_t s = 0; s < staves; ++s) {
        try {
            m_context->GetStave(s).Params().SetBeamThickness(mean);
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
}

void CLocMgrBeam::AdjustEndLineCounts() {
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams)
        for (int32_t i = 0; i < owned->linkCount; ++i) {
            CLocBeamPage& beam = *owned;
            try {
                const TBeamLink& link = beam.links[i];
                // The stave parameters passed here already carry the thickness set by
                // EqualizeBeamThickness.
                beam.GetLinkedStem(i).AdjustEndLineCount(m_context->GetStave(link.stave).Params(), link.end);
            } catch (const CLocExc& e) {
                m_context->LogException(e);
            }
        }
}

void CLocMgrBeam::DropBeamsAtHeldStemsOtherEnds() {
    // A stem carries beams at one end: a short stroke traced between two stems at their heads' end
    // (along an accidental's bowl into the next head) is no beam.
    const auto heldAtOtherEnd = [&](const CLocBeamPage& shortBeam, const TBeamLink& link) {
        for (const std::unique_ptr<CLocBeamPage>& other : m_beams) {
            // Only beams with strictly more links count as holders. As just beams of exactly two
            // links are dropped below, a holder is never dropped itself, and the order of the
            // removals does not change the result.
            if (other.get() == &shortBeam || other->linkCount <= shortBeam.linkCount) continue;
            for (int32_t i = 0; i < other->linkCount; ++i) {
                const TBeamLink& o = other->links[i];
                if (o.stave == link.stave && o.stem == link.stem && o.end != link.end) return true;
            }
        }
        return false;
    };
    for (size_t b = 0; b < m_beams.size();) {
        const CLocBeamPage& beam = *m_beams[b];
        bool held = beam.linkCount == 2;
        // Both links have to be held, though possibly by two different beams; one free stem end
        // keeps the beam.
        for (int32_t i = 0; held && i < beam.linkCount; ++i) held = heldAtOtherEnd(beam, beam.links[i]);
        if (held) m_beams.erase(m_beams.begin() + std::ptrdiff_t(b));
        else ++b;
    }
}

void CLocMgrBeam::SetStemEnds() {
    for (size_t b = 0; b < m_beams.size();) {
        CLocBeamPage& beam = *m_beams[b];
        beam.SortLinks();
        // Has to precede the loop, which takes both the height at each stem and the slope from the
        // beam's line.
        beam.UpdateSlope();
        for (int32_t i = 0; i < beam.linkCount;) {
            try {
                const TBeamLink link = beam.links[i];
                const int32_t bt = m_context->GetStave(link.stave).Params().BeamThickness();
                // A weighted mean, one part the beam's own thickness and two parts the stave's,
                // rounded: 8 and 11 give (8 + 22 + 1) / 3 = 10.
                const int32_t d = (beam.thickness + 2 * bt + 1) / 3;
                CLocStem& chord = beam.GetLinkedStem(i);
                const int32_t y = beam.YAt((chord.stem.left + chord.stem.right) / 2);
                // A stem that refuses the end loses its link, and i stays put because the next
                // link has moved into its place. An exception, by contrast, keeps the link and
                // moves on.
                if (!chord.SetEndFromBeam(y, beam.x1, beam.x2, d, beam.slope, link.end)) {
                    beam.RemoveLink(i);
                    continue;
                }
            } catch (const CLocExc& e) {
                m_context->LogException(e);
            }
            ++i;
        }
        // Only a beam that lost all its links goes here; one with a single link left remains in
        // the list.
        if (beam.linkCount == 0) m_beams.erase(m_beams.begin() + std::ptrdiff_t(b));
        else ++b;
    }
}

void CLocMgrBeam::FindBeams() {
    if (m_context == nullptr) return;
    m_context->Note("FindBeams");
    m_longest = 0;
    // Beams already in the list take part in the search, so the longest length starts from them
    // and not from zero.
    for (const std::unique_ptr<CLocBeamPage>& beam : m_beams) m_longest = std::max(m_longest, beam->x2 - beam->x1);
    m_bandHeight = BandHeight();
    IndexBeams();
    m_collecting = true;
    // The gathered stems hold the chords' rectangles until the stem ends are set: the list is
    // emptied once the search ends.
    struct TGathered {
        std::vector<TStemAt>& stems;
        TBeamBands<size_t>& bands;
        // Runs on each way out, including the early return without beams and an exception, so no
        // stale rectangles outlive the search.
        ~TGathered() {
            stems.clear();
            bands.Clear();
        }
    } gathered{m_stems, m_placeBands};
    {
        struct TCollected {  // the later steps remove beams: the index would point at them
            CLocMgrBeam& manager;
            ~TCollected() { manager.EndCollecting(); }
        } collected{*this};
        // The stems are gathered on the way, for the later steps to sweep in place of the records.
        m_stems.clear();
        const int staves = m_context->CountStaves();
        for (int32_t s = 0; s < staves; ++s) {
            CStaveRecord& record = m_context->GetStave(s);
            for (int32_t j = 0; j < record.Count(); ++j) {
                CLocStem& chord = record.GetStem(j);
                // Gathered before the tracer test, so stems without an end stroke are in the list
                // as well. TrimToStems depends on this order, by stave and then index without
                // gaps.
                m_stems.push_back({s, j, chord.stem});
                if (!chord.tracers[0].found && !chord.tracers[1].found) continue;
                try {
                    CollectStemEnd(chord, record.Params(), s, j);
                } catch (const CLocExc& e) {
                    m_context->LogException(e);
                }
            }
        }
    }
    if (m_beams.empty()) return;
    // The order matters: stems are attached before beams with too few links are filtered out,
    // beams are trimmed before their length is judged, and the thickness is evened out before
    // SetStemEnds uses it.
    AttachCrossingStems(m_stems);
    MergeBeams();
    HandEndsToOwnSideStems(m_stems);
    TrimToStems();
    FilterAndJoinLines();
    EqualizeBeamThickness();
    AdjustEndLineCounts();
    DropBeamsAtHeldStemsOtherEnds();
    SetStemEnds();
}
