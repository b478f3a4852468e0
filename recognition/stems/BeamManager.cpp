/*
 * Keeps the links between beams and stem ends valid while chords come and go, then writes the
 * finished beams to the score and paints them into the symbol mask. A link names its stem by stave
 * and index, not by pointer, so a change in a stave record has to be passed on through
 * ShiftStemLinks or RemoveStem, or later links name the wrong chord. EmitAll is no plain reader:
 * it drops links and whole beams as it writes, and MarkInMask reorders links. The walks that
 * count, write and paint catch exceptions beam by beam, so one failing beam does not stop the
 * others.
 */
#include "recognition/stems/BeamManager.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocEmitter.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/SymbolMask.h"

CLocBeamPage::CLocBeamPage(CLocContext* context) : TStrokeTracer(context) { Reset(); }

void CLocBeamPage::Reset() {
    linkCount = 0;
    endStrokeLinks = 0;
    for (TBeamLink& link : links) link = TBeamLink();
    permissions[0] = permissions[1] = 1;
}

void CLocBeamPage::GetStemLink(int32_t i, int32_t& stave, int32_t& stem, int32_t& end) const {
    if (i < 0 || i >= linkCount) throw CLocExc_BadNumStem(i);
    stave = links[i].stave;
    stem = links[i].stem;
    end = links[i].end;
}

void CLocBeamPage::SetStemLink(int32_t i, int32_t stave, int32_t stem, int32_t end) {
    if (i < 0 || i >= linkCount) throw CLocExc_BadNumStem(i);
    links[i] = {stave, stem, end};
}

bool CLocBeamPage::AddStemLink(int32_t stave, int32_t stem, int32_t end) {
    if (linkCount >= kLinks) return false;
    links[linkCount++] = {stave, stem, end};
    return true;
}

bool CLocBeamPage::HasStem(int32_t stave, int32_t stem) const {
    for (int32_t i = 0; i < linkCount; ++i)
        if (links[i].stave == stave && links[i].stem == stem) return true;
    return false;
}

bool CLocBeamPage::HasStemAtEnd(int32_t stave, int32_t stem, int32_t end) const {
    for (int32_t i = 0; i < linkCount; ++i)
        if (links[i].stave == stave && links[i].stem == stem && links[i].end == end) return true;
    return false;
}

void CLocBeamPage::RemoveLink(int32_t i) {
    if (i < 0 || i >= linkCount) throw CLocExc_BadNumStem(i);
    // Shifts the later links instead of moving the last one into the gap, so an order made by
    // SortLinks survives. Removing link 1 of A B C D leaves A C D.
    for (int32_t k = i; k + 1 < linkCount; ++k) links[k] = links[k + 1];
    --linkCount;
    links[linkCount].stave = -1;
    links[linkCount].stem = -1;
}

CLocStem& CLocBeamPage::GetLinkedStem(int32_t i) const {
    if (context == nullptr) throw CLocExc_BadNumStave(links[i].stave);
    return context->GetStem(links[i].stave, links[i].stem);
}

void CLocBeamPage::SortLinks() {
    for (int32_t p = 0; p + 1 < linkCount; ++p) {
        int32_t best = p;
        for (int32_t q = p + 1; q < linkCount; ++q) {
            // Within a stave the higher index comes first, so links given as stave, stem (1,2)
            // (0,3) (0,5) end as (0,5) (0,3) (1,2).
            const TBeamLink& a = links[q];
            const TBeamLink& b = links[best];
            if (a.stave < b.stave || (a.stave == b.stave && a.stem > b.stem)) best = q;
        }
        if (best != p) std::swap(links[p], links[best]);
    }
}

void CLocBeamPage::MergeLinks(const CLocBeamPage& other) {
    for (int32_t i = 0; i < other.linkCount; ++i) {
        const TBeamLink& link = other.links[i];
        // The test ignores the end: a stem linked here at its top does not get a second link when
        // the other beam holds it at its bottom.
        if (!HasStem(link.stave, link.stem)) AddStemLink(link.stave, link.stem, link.end);
    }
}

int32_t CLocBeamPage::GetMainStave(int32_t& stave, int32_t& side) const {
    if (linkCount == 0) throw CLocExc_NoStemsInBeam();
    int32_t best = 0, bestCount = 0, bottom = 0;
    for (int32_t i = 0; i < linkCount; ++i) {
        int32_t count = 0;
        for (int32_t k = 0; k < linkCount; ++k) count += links[k].stave == links[i].stave ? 1 : 0;
        // Strictly greater, so of two staves with equally many links the one met first in link
        // order wins; reordering the links can therefore change the main stave.
        if (count > bestCount) best = i, bestCount = count;
        bottom += links[i].end == 1 ? 1 : 0;
    }
    stave = links[best].stave;
    // Doubling avoids a fraction and gives ties to the bottom: 2 bottom links of 4 give 4 >= 4,
    // side 1, while 2 of 5 give 4 < 5, side 0.
    side = 2 * bottom >= linkCount ? 1 : 0;
    return side;
}

void CLocMgrBeam::RemoveAll() {
    CLocMgr::RemoveAll();
    // Swapping with an empty vector also gives up the array's room, which clear() would keep.
    std::vector<std::unique_ptr<CLocBeamPage>>().swap(m_beams);
}

int CLocMgrBeam::AddBeam(const CLocBeamPage& beam) {
    size_t at = 0;
    while (at < m_beams.size() && m_beams[at]->x1 <= beam.x1) ++at;
    // Stores a copy, so later changes to the caller's beam do not reach the list. With left points
    // 10, 20, 20, 30 a new beam at 20 lands at index 3, and the indexes of the beams behind it
    // grow by one.
    m_beams.insert(m_beams.begin() + std::ptrdiff_t(at), std::make_unique<CLocBeamPage>(beam));
    return int(at);
}

CLocBeamPage& CLocMgrBeam::GetBeam(int i) {
    if (i < 0 || size_t(i) >= m_beams.size()) throw CLocExc_BadNum(i);
    return *m_beams[size_t(i)];
}

int CLocMgrBeam::GetBeamLinkCount(int i) const {
    if (i < 0 || size_t(i) >= m_beams.size()) return -1;
    return m_beams[size_t(i)]->linkCount;
}

int CLocMgrBeam::GetBeamMainStave(int i, int32_t& side) const {
    if (i < 0 || size_t(i) >= m_beams.size()) return -1;
    int32_t stave = -1;
    // The -1 covers a bad index only; a beam without links makes this call throw
    // CLocExc_NoStemsInBeam.
    m_beams[size_t(i)]->GetMainStave(stave, side);
    return stave;
}

int CLocMgrBeam::GetBeamStart(int i, int32_t point[2]) const {
    if (i < 0 || size_t(i) >= m_beams.size()) return -1;
    point[0] = m_beams[size_t(i)]->x1;
    point[1] = m_beams[size_t(i)]->y1;
    return 0;
}

int CLocMgrBeam::GetBeamEnd(int i, int32_t point[2]) const {
    if (i < 0 || size_t(i) >= m_beams.size()) return -1;
    point[0] = m_beams[size_t(i)]->x2;
    point[1] = m_beams[size_t(i)]->y2;
    return 0;
}

void CLocMgrBeam::RemoveStem(int32_t stave, int32_t stem) {
    for (size_t b = 0; b < m_beams.size();) {
        CLocBeamPage& beam = *m_beams[b];
        bool gone = false;
        for (int32_t i = 0; i < beam.linkCount;) {
            TBeamLink& link = beam.links[i];
            if (link.stave == stave && link.stem == stem) {
                beam.RemoveLink(i);
                if (beam.linkCount == 0) {
                    // Destroys the beam that the references `beam` and `link` point into, so the
                    // loop has to be left before either is used again.
                    m_beams.erase(m_beams.begin() + std::ptrdiff_t(b));
                    gone = true;
                    break;
                }
                // The next link has moved into slot i, so i must not advance.
                continue;
            }
            // Keeps links in step with the shortened stave record: after stem 3 goes, a link to
            // stem 5 names stem 4. Stems of other staves keep their index.
            if (link.stave == stave && link.stem > stem) --link.stem;
            ++i;
        }
        if (!gone) ++b;
    }
}

void CLocMgrBeam::ShiftStemLinks(int32_t stave, int32_t stem, int32_t split) {
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams)
        for (int32_t i = 0; i < owned->linkCount; ++i) {
            TBeamLink& link = owned->links[i];
            if (link.stave != stave) continue;
            // After an insertion at stem 4 with split 1, a link to the top of 4 stays, one to its
            // bottom becomes 5, and one to stem 6 becomes 7. With split 0 both links to stem 4
            // become 5.
            if (link.stem > stem || (link.stem == stem && (split == 0 || link.end == 1))) ++link.stem;
        }
}

void CLocMgrBeam::CountMinorityBeamLines() {
    if (m_context) m_context->Note("CountMinorityBeamLines");
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams) {
        CLocBeamPage& beam = *owned;
        try {
            int32_t main = 0, side = 0;
            beam.GetMainStave(main, side);
            for (int32_t i = 0; i < beam.linkCount; ++i) {
                const TBeamLink& link = beam.links[i];
                // Only links at the end opposite the beam's side go on. GetMainStave gives ties to
                // the bottom, so with two top and two bottom links the top ones are taken.
                if (link.end == side) continue;
                beam.GetLinkedStem(i).CountBeamLinesBeyondEnd(link.end, m_context->GetStave(link.stave).Params());
            }
        } catch (const CLocExc& e) {
            if (m_context) m_context->LogException(e);
        }
    }
}

bool CLocMgrBeam::HasOwnChordUnder(const CLocBeamPage& beam, int32_t stave) {
    CStaveRecord& record = m_context->GetStave(stave);
    for (int32_t j = 0; j < record.Count(); ++j) {
        const TRect& stem = record.GetStem(j).stem;
        // A stem that just touches the beam's first or last column counts as under it. Linked
        // stems are recognised by their index j, whichever end is linked.
        if (stem.right >= beam.x1 && stem.left <= beam.x2 && !beam.HasStem(stave, j)) return true;
    }
    return false;
}

void CLocMgrBeam::EmitAll(ILocEmitter& emitter, int c) {
    // The last group beamed across two neighbouring staves: those staves, the stave it was written
    // on, its left end and its links.
    struct {
        // The value -1 means that there is no run, so the first cross-stave group keeps the main
        // stave its links gave it.
        int32_t low = -1, high = -1, main = -1, x = 0;
        std::vector<TBeamLink> links;
    } run;
    for (size_t b = 0; b < m_beams.size();) {
        CLocBeamPage& beam = *m_beams[b];
        try {
            int32_t main = 0, side = 0;
            beam.GetMainStave(main, side);
            int32_t low = INT32_MAX, high = INT32_MIN;
            for (int32_t i = 0; i < beam.linkCount; ++i) {
                low = std::min(low, beam.links[i].stave);
                high = std::max(high, beam.links[i].stave);
            }
            // A group joining chords two staves apart is written on the stave between them, which
            // reaches both, unless that stave holds chords of its own under the beam.
            if (high - low == 2 && !HasOwnChordUnder(beam, low + 1)) main = low + 1;
            const bool cross = high - low == 1;
            // Groups across the same two staves in a row keep to one stave, so that their voice
            // runs on, unless the other stave holds chords of its own between them.
            if (cross && run.low == low && run.high == high && run.main != main) {
                CStaveRecord& record = m_context->GetStave(main);
                bool own = false;
                for (int32_t j = 0; j < record.Count() && !own; ++j) {
                    const int32_t x = record.GetStem(j).stem.left;
                    // Only chords starting after the left end of the previous group and up to the
                    // left end of this one can break the voice; this beam's own chords do not
                    // count.
                    if (x <= run.x || x > beam.x1 || beam.HasStem(main, j)) continue;
                    // Link equality includes the end, so each chord is looked up once as a top
                    // link and once as a bottom link before it counts as foreign to the previous
                    // group.
                    own = std::find(run.links.begin(), run.links.end(), TBeamLink{main, j, 0}) == run.links.end() &&
                          std::find(run.links.begin(), run.links.end(), TBeamLink{main, j, 1}) == run.links.end();
                }
                if (!own) main = run.main;
            }
            if (cross) {
                // Stores the stave just chosen, not the one GetMainStave gave, so that the choice
                // carries on through a longer row of groups.
                run.low = low;
                run.high = high;
                run.main = main;
                run.x = beam.x1;
                // A copy is needed because the pruning below can remove links from this beam or
                // erase it before the next group is compared.
                run.links.assign(beam.links, beam.links + beam.linkCount);
            } else if (low == run.low || low == run.high) {
                // A group that is not a neighbour-stave pair but has its lowest stave index on one
                // of the run's two staves ends the run, and the next cross group chooses its stave
                // afresh.
                run.low = run.high = -1;
            }
            // A stave the builder does not hold costs this beam only; its chords are written
            // unbeamed with the others.
            if (!emitter.SelectStave(c, main)) {
                ++b;
                continue;
            }
            for (int32_t i = 0; i < beam.linkCount;) {
                const CLocStem& chord = beam.GetLinkedStem(i);
                bool lines = false;
                // Both ends are looked at, not just the linked one: a link goes only when its
                // chord has no lines on either side at either end.
                for (const TStemEnd& end : chord.ends) lines = lines || end.leftCount != 0 || end.rightCount != 0;
                if (lines) ++i;
                else beam.RemoveLink(i);
            }
            if (beam.linkCount >= 2) {
                // The score gives a stem heads on its neighbouring staves only: a chord two staves
                // or more from the main one is written on its own stave, outside the beam.
                const auto far = [&](const TBeamLink& link) { return std::abs(link.stave - main) > 1; };
                int32_t near = 0;
                for (int32_t i = 0; i < beam.linkCount; ++i) near += far(beam.links[i]) ? 0 : 1;
                // With fewer than two chords in reach there is nothing to join, so the near chord
                // is still written but with null beam data.
                beam.beamData = near >= 2 ? emitter.AddBeam(c, beam.y1, beam.y2) : nullptr;
                CStaveParams& params = m_context->GetStave(main).Params();
                for (int32_t i = 0; i < beam.linkCount; ++i) {
                    const TBeamLink& link = beam.links[i];
                    if (far(link)) continue;
                    // The stave offset is -1, 0 or 1 here because far links were passed over: with
                    // main stave 2, a chord on stave 1 gets -1.
                    beam.GetLinkedStem(i).EmitToScore(emitter, c, params, link.stave - main, link.end, beam.beamData);
                }
                if (near < beam.linkCount) {
                    for (int32_t i = 0; i < beam.linkCount; ++i) {
                        const TBeamLink& link = beam.links[i];
                        if (far(link) && emitter.SelectStave(c, link.stave))
                            beam.GetLinkedStem(i).EmitToScore(emitter, c, m_context->GetStave(link.stave).Params(), 0,
                                                              link.end, nullptr);
                    }
                    // Writing the far chords has switched the emitter to other staves; this
                    // returns it to the beam's main stave.
                    emitter.SelectStave(c, main);
                }
                ++b;
                continue;
            }
            // At most one link is left here. Its chord loses the counts at the linked end, since
            // the beam they belonged to is erased next.
            for (int32_t i = 0; i < beam.linkCount; ++i) beam.GetLinkedStem(i).ClearEndCounts(beam.links[i].end);
            m_beams.erase(m_beams.begin() + std::ptrdiff_t(b));
        } catch (const CLocExc& e) {
            if (m_context) m_context->LogException(e);
            // The beam stays in the list; without this step the loop would meet the same exception
            // again.
            ++b;
        }
    }
}

void CLocMgrBeam::MarkInMask(CSymbolMask& mask) {
    for (std::unique_ptr<CLocBeamPage>& owned : m_beams) {
        CLocBeamPage& beam = *owned;
        if (beam.linkCount < 1) continue;
        try {
            // Links by the left edge of their stems, ascending.
            int32_t thicknessStave = beam.links[0].stave;
            for (int32_t p = 0; p + 1 < beam.linkCount; ++p) {
                int32_t best = p;
                int32_t bestLeft = beam.GetLinkedStem(p).stem.left;
                for (int32_t q = p + 1; q < beam.linkCount; ++q) {
                    const int32_t left = beam.GetLinkedStem(q).stem.left;
                    if (left < bestLeft) best = q, bestLeft = left;
                }
                thicknessStave = beam.links[p].stave;
                if (best != p) {
                    // Both links are copied first, because the first SetStemLink overwrites slot
                    // p, which the second call still needs.
                    const TBeamLink a = beam.links[p], z = beam.links[best];
                    beam.SetStemLink(p, z.stave, z.stem, z.end);
                    beam.SetStemLink(best, a.stave, a.stem, a.end);
                }
            }
            const int32_t g = m_context->GetStave(thicknessStave).Params().BeamThickness() / 3;
            for (int32_t k = 0; k + 1 < beam.linkCount; ++k) {
                int32_t x1 = 0, top1 = 0, bottom1 = 0, x2 = 0, top2 = 0, bottom2 = 0;
                // When a stem yields no band, just this pair is left unpainted; the next pair is
                // still tried.
                if (!beam.GetLinkedStem(k).GetEndBand(beam.links[k].end, 1, x1, top1, bottom1)) continue;
                if (!beam.GetLinkedStem(k + 1).GetEndBand(beam.links[k + 1].end, 0, x2, top2, bottom2)) continue;
                // The margin g goes above and below at both ends: a stave beam thickness of 10
                // gives g = 3, so the quadrilateral grows by 6 rows. Three links give two
                // quadrilaterals.
                mask.PaintQuad(x1, top1 - g, bottom1 + g, x2, top2 - g, bottom2 + g);
            }
        } catch (const CLocExc& e) {
            if (m_context) m_context->LogException(e);
        }
    }
}
