// Settling stem chords against their neighbours: shared and contested heads, stems cut by a
// neighbour's accidentals or standing in its flag, overlapping accidentals and dots, two voices on
// one stem line, chords two staves share, and stems that cannot be real.
#include <algorithm>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/stems/LocStem.h"
#include "recognition/stems/MarkBits.h"

namespace {

TRect Intersection(const TRect& a, const TRect& b) {
    // Rectangles that do not meet give a zero or negative width or height, so callers test both
    // sizes before using the result.
    return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

int32_t CentreY(const TRect& r) { return (r.top + r.bottom) / 2; }

// The heads of a chord after a change: counts, order, rectangles, kind and direction.
void Refresh(CLocStem& chord, bool direction) {
    // The order is rebuilt first, and a chord left without heads has its head rectangles emptied
    // here. Callers that have already settled the direction pass false, which leaves it untouched.
    chord.OrderHeads();
    if (chord.headCount <= 0) chord.headsRect = chord.headsAndAccidentalsRect = TRect{};
    chord.UpdateBounds(1);
    chord.filled = 0;
    for (int32_t i = 0; i < chord.headCount && i < CLocStem::kHeads; ++i)
        chord.filled = chord.filled || chord.heads[i].filled;
    if (direction) chord.UpdateDirection();
}

// Removes the heads whose slot is marked, from the last slot down.
int RemoveMarked(CLocStem& chord, const bool* marked) {
    // Counting down, a removal that closes the gap shifts only slots already visited, so marks
    // made under the old numbering still fit. The derived rectangles and order are left to the
    // caller's Refresh.
    int removed = 0;
    for (int32_t i = std::min(chord.headCount, int32_t(CLocStem::kHeads)) - 1; i >= 0; --i)
        if (marked[i]) {
            chord.RemoveHead(i);
            ++removed;
        }
    return removed;
}

// On the side a head belongs on: left of an up stem, right of a down stem.
bool OnProperSide(const CLocStem& chord, const TNoteHead& head) { return (head.left != 0) == (chord.direction == 0); }

// Two voices on one stave, a head each: the up stem's head a third or more above the down stem's
// (the upper voice's interval), so each is a note of its own and neither repeats the other.
bool AreStackedVoices(const CLocStem& a, const CLocStem& b) {
    if (a.headCount != 1 || b.headCount != 1 || a.direction == b.direction) return false;
    const CLocStem& up = a.direction == 0 ? a : b;
    const CLocStem& down = a.direction == 0 ? b : a;
    // Position codes rise upward, two per line: an up head at 134 over a down head at 132 is a
    // third and passes, while a second or a unison does not.
    return up.heads[0].position - down.heads[0].position >= 2;
}

}  // namespace

int CLocStem::CompareHeads(CLocStem& other, const TRect& region, int32_t* ownFlags, int32_t* otherFlags,
                           int32_t& sharedCount, int32_t& conflicts, int32_t& lowest, int32_t& highest) {
    // Flags are written as 1 for a head both chords hold at the same position and 2 for an overlap
    // at different positions. The arrays are not cleared here, so the caller must zero them first.
    // With no shared head, lowest stays 255 and highest 0.
    sharedCount = conflicts = 0;
    lowest = 255;
    highest = 0;
    try {
        bool received[2] = {false, false};
        for (int32_t i = 0; i < headCount; ++i) {
            TNoteHead& mine = GetHead(i);
            if (!mine.rect.Intersects(region)) continue;
            const int32_t w = mine.rect.Width(), h = mine.rect.Height();
            for (int32_t j = 0; j < other.headCount; ++j) {
                TNoteHead& theirs = other.GetHead(j);
                const TRect overlap = Intersection(mine.rect, theirs.rect);
                // A 20 by 18 head needs an overlap of at least 4 by 3. The tests against zero
                // matter for tiny heads, whose fractions round down to 0.
                if (overlap.Width() <= 0 || overlap.Height() <= 0 || overlap.Width() < w / 5 ||
                    overlap.Height() < h / 6)
                    continue;
                if (mine.position == theirs.position) {
                    ++sharedCount;
                    // A shared position overrides a conflict mark set earlier on either head, and
                    // the break below pairs each own head with at most one of the other chord's.
                    ownFlags[i] = otherFlags[j] = 1;
                    lowest = std::min(lowest, mine.position);
                    highest = std::max(highest, mine.position);
                    // Both heads are the same note, so an accidental found by one chord only is
                    // copied to the other. received[0] stands for this chord and received[1] for
                    // the other; their bounds are updated once the loops are done.
                    const bool mineHas = mine.accidental != -1, theirsHas = theirs.accidental != -1;
                    if (mineHas != theirsHas) {
                        TNoteHead& from = mineHas ? mine : theirs;
                        TNoteHead& to = mineHas ? theirs : mine;
                        to.accidental = from.accidental;
                        to.accidentalRect = from.accidentalRect;
                        received[mineHas ? 1 : 0] = true;
                    }
                    break;
                }
                // An own head counts as one conflict however many of the other chord's heads it
                // overlaps.
                if (ownFlags[i] == 0) {
                    ownFlags[i] = 2;
                    ++conflicts;
                }
                if (otherFlags[j] == 0) otherFlags[j] = 2;
            }
        }
        if (received[0]) UpdateBounds(1);
        if (received[1]) other.UpdateBounds(1);
    } catch (const CLocExc&) {
        return 0;
    }
    return sharedCount > 0 || conflicts > 0 ? 1 : 0;
}

int CLocStem::DropStrayHeads(const int32_t* flags) {
    if (headCount <= 0) return 0;
    if (headCount == 1) {
        // A lone head is judged by its side only and the flags are not consulted, so this can
        // leave the chord with no heads.
        if (OnProperSide(*this, GetHead(0))) return 0;
        RemoveHead(0);
        Refresh(*this, true);
        return 1;
    }
    OrderHeads();
    bool marked[kHeads] = {};
    bool anyMarked = false;
    const TNoteHead* kept = nullptr;
    // From the head end of the stem: the lowest head of an up stem, the highest of a down stem.
    const int32_t count = std::min(headCount, int32_t(kHeads));
    for (int32_t step = 0; step < count; ++step) {
        // order runs from the highest head to the lowest, so an up stem is walked from its end and
        // a down stem from its start.
        const int32_t k = direction == 0 ? count - 1 - step : step;
        const int32_t slot = order[k];
        if (slot < 0) continue;
        const TNoteHead& head = heads[slot];
        bool mark = false;
        if (kept == nullptr) {
            mark = !OnProperSide(*this, head);
        } else if (head.position == kept->position) {
            mark = true;
        } else {
            const bool adjacent = std::abs(head.position - kept->position) == 1;
            // A head one step from the last kept one must sit across the stem from it; otherwise
            // it belongs on the proper side. On an up stem with 130 kept on the left, 131 has to
            // be on the right, and 133 on the left again. A marked head never becomes the one
            // compared against.
            mark = adjacent ? head.left == kept->left : !OnProperSide(*this, head);
        }
        if (mark) {
            marked[slot] = true;
            anyMarked = true;
        } else {
            kept = &head;
        }
    }
    if (!anyMarked) return 0;
    // With flags given, only heads that CompareHeads marked as shared or conflicting may go, so
    // strays outside the contested area stay.
    if (flags != nullptr)
        for (int32_t i = 0; i < count; ++i)
            if (flags[i] == 0) marked[i] = false;
    if (RemoveMarked(*this, marked) == 0) return 0;
    Refresh(*this, true);
    return 1;
}

int CLocStem::SplitScore(CStaveParams& params, const CLocStem& other) const {
    const int32_t H = params.Height();
    // For a height of 40 a stem scores one point when longer than 23, and a second when its free
    // part passes 10 on the side its heads suggest and stays under 10 on the other. An up stem
    // crossed by the flag of a down neighbour earns the second point too. ResolveSharedHeads takes
    // the lower score as the weaker claim.
    const int32_t a = (H + 2) / 4;
    const int32_t above = headsRect.top - stem.top;
    const int32_t below = stem.bottom - headsRect.bottom;
    int score = 0;
    if (stem.Height() > (4 * H + 6) / 7) ++score;
    if ((above > a && below < a && leftHeads >= rightHeads) || (above < a && below > a && rightHeads >= leftHeads) ||
        (direction == 0 && other.direction == 1 && other.freeEndFlags > 0 && other.freeEndRect.Intersects(stem) &&
         below > a))
        ++score;
    return score;
}

int CLocStem::ResolveSharedHeads(CLocStem& other, int32_t& out, CStaveParams& params) {
    try {
        // A return of 1 means one chord should go, and out names it: 1 for this chord, 0 for the
        // other. With a return of 0 both stay and out carries no verdict, though it may have been
        // written.
        int32_t own[kHeads], theirs[kHeads], sharedCount = 0, conflicts = 0, lowest = 255, highest = 0;
        // Compare, drop the stray heads, and again while that removed some.
        for (int round = 0;; ++round) {
            if (!headsRect.Intersects(other.headsRect) || round > 2 * kHeads) return 0;
            // Slots can shift when a head is dropped, so the flags are cleared and built again
            // each round. The loop is left only after a round that removed nothing, which is why
            // own and theirs still match the slots further down.
            std::fill(own, own + kHeads, 0);
            std::fill(theirs, theirs + kHeads, 0);
            if (!CompareHeads(other, Intersection(headsRect, other.headsRect), own, theirs, sharedCount, conflicts,
                              lowest, highest))
                return 0;
            const int mine = DropStrayHeads(own);
            const int its = other.DropStrayHeads(theirs);
            if (headCount == 0 || other.headCount == 0) {
                out = headCount == 0 ? 1 : 0;
                return 1;
            }
            if (!mine && !its) break;
        }
        const int f = SplitScore(params, other);
        const int g = other.SplitScore(params, *this);
        if (direction == other.direction) {
            CLocStem* m = nullptr;
            // The lower score loses. On a tie the left one of two up stems loses, and the right
            // one of two down stems.
            if (f != g) m = f < g ? this : &other;
            else if (direction == 0) m = other.stem.left < stem.left ? &other : this;
            else m = other.stem.left > stem.left ? &other : this;
            // The side away from the stem's own: right of an up stem, left of a down one.
            const int32_t awayLeft = m->direction == 0 ? 0 : 1;
            int32_t away = 0;
            for (int32_t i = 0; i < m->headCount; ++i) away += m->GetHead(i).left == awayLeft ? 1 : 0;
            // When all of the loser's heads are on one side the whole chord is given up; with
            // heads on both sides it loses one side and stays.
            if (away == m->headCount || away == 0) {
                out = m == this ? 1 : 0;
                return 1;
            }
            m->RemoveHeadsOnSide(awayLeft ? 0 : 1);
            Refresh(*m, false);
            return 0;
        }
        if (f != g) {
            CLocStem& loser = f < g ? *this : other;
            const int32_t* flags = f < g ? own : theirs;
            out = f < g ? 1 : 0;
            bool marked[kHeads] = {};
            // The weaker chord gives up each flagged head, shared or conflicting, and is dropped
            // only when nothing is left.
            for (int32_t i = 0; i < loser.headCount; ++i) marked[i] = flags[i] != 0;
            RemoveMarked(loser, marked);
            if (loser.headCount == 0) return 1;
            Refresh(loser, false);
            return 0;
        }
        // Opposite directions, equal scores.
        auto shorter = [&] {
            // Equal heights give 0, so the other chord is the one named.
            out = stem.Height() < other.stem.Height() ? 1 : 0;
            return 1;
        };
        // With one head each, a shared note keeps both stems as two voices in unison, and stacked
        // voices stay too; any other pair loses its shorter stem.
        if (headCount == 1 && other.headCount == 1)
            return sharedCount > 0 || AreStackedVoices(*this, other) ? 0 : shorter();
        if (sharedCount == 0) return 0;
        CLocStem& up = direction == 0 ? *this : other;
        CLocStem& down = direction == 0 ? other : *this;
        if (up.stem.bottom > down.stem.top) {
            // White gaps across the stems where the up stem reaches into the down one: each is cut
            // there, and the pair is compared again.
            const int32_t H = params.Height();
            // The page's bottom limits the downward search. It comes from the stave parameters,
            // else from the image, else from one stave height below the down stem.
            int32_t pageBottom = params.PageHeight();
            if (pageBottom <= 0 && context != nullptr && context->Image() != nullptr)
                pageBottom = context->Image()->Geometry().height;
            if (pageBottom <= 0) pageBottom = down.stem.bottom + H;
            bool clipped = false;
            for (int round = 0; round < kHeads; ++round) {
                int32_t upFirst = 0, upLast = 0, downFirst = 0, downLast = 0;
                // The up stem is searched from its foot upward to a quarter stave above the down
                // stem's top, and the down stem from its top to a quarter stave below the up
                // stem's foot.
                const bool upGap = up.FindWhiteGapAcross(0, up.stem.bottom, std::max(0, down.stem.top - H / 4),
                                                         up.stem.left, up.stem.right, upFirst, upLast) != 0;
                const bool downGap =
                    down.FindWhiteGapAcross(0, down.stem.top, std::min(pageBottom, up.stem.bottom + H / 4),
                                            down.stem.left, down.stem.right, downFirst, downLast) != 0;
                if (!upGap && !downGap) break;
                if (upGap) up.ClipStem(up.stem.top, upLast);
                if (downGap) down.ClipStem(downLast, down.stem.bottom);
                // Clipping may renumber the heads, so own and theirs can be out of date from here
                // on; this flag makes the method return before they are read again.
                clipped = true;
                if (up.headCount == 0 || down.headCount == 0) {
                    // Both sides of the comparison agree exactly when the emptied chord is this
                    // one: if the down stem is empty and is this chord, false == false gives 1.
                    out = (up.headCount == 0) == (&up == this) ? 1 : 0;
                    return 1;
                }
                int32_t a[kHeads] = {}, b[kHeads] = {};
                CompareHeads(other, Intersection(headsRect, other.headsRect), a, b, sharedCount, conflicts, lowest,
                             highest);
                DropStrayHeads(nullptr);
                other.DropStrayHeads(nullptr);
                if (headCount == 0 || other.headCount == 0) {
                    out = headCount == 0 ? 1 : 0;
                    return 1;
                }
                if (headCount == 1 && other.headCount == 1)
                    return sharedCount > 0 || AreStackedVoices(*this, other) ? 0 : shorter();
            }
            // Without a gap the shared head is still claimed twice: one chord keeps it, as below.
            if (clipped) return 0;
        }
        CLocStem& keeper = (other.direction == 1 && headCount > 1) || other.headCount == 1 ? other : *this;
        CLocStem& giver = &keeper == this ? other : *this;
        const int32_t* keeperFlags = &keeper == this ? own : theirs;
        // The keeper holds on to the shared note at its own head end, the highest for a down stem
        // and the lowest for an up stem. With 130 and 132 shared, a down keeper drops 130 and the
        // giver drops 132, so each note ends with one owner.
        const int32_t t = keeper.direction == 1 ? highest : lowest;
        bool marked[kHeads] = {};
        for (int32_t i = 0; i < keeper.headCount; ++i)
            marked[i] = keeperFlags[i] != 0 && keeper.GetHead(i).position != t;
        RemoveMarked(keeper, marked);
        for (int32_t i = 0; i < giver.headCount; ++i)
            if (giver.GetHead(i).position == t) {
                giver.RemoveHead(i);
                break;
            }
        Refresh(keeper, false);
        Refresh(giver, false);
        return 0;
    } catch (const CLocExc&) {
        return 0;
    }
}

int CLocStem::ClipStem(int32_t top, int32_t bottom) {
    bool changed = false;
    // The limits can only shorten the stem; a top above it or a bottom below it changes nothing.
    if (stem.top < top) {
        stem.top = top;
        changed = true;
    }
    if (stem.bottom > bottom) {
        stem.bottom = bottom;
        changed = true;
    }
    if (!changed) return 0;
    bool marked[kHeads] = {};
    for (int32_t i = 0; i < headCount && i < kHeads; ++i) {
        const TRect& r = heads[i].rect;
        // A head must reach more than about a sixth of its height into what is left: 3 rows for a
        // height of 18.
        const int32_t margin = (r.Height() + 3) / 6;
        marked[i] = r.top + margin >= stem.bottom || stem.top >= r.bottom - margin;
    }
    // The result reports lost heads and not the shortening, so a stem that was clipped but kept
    // its heads also returns 0.
    if (RemoveMarked(*this, marked) == 0) return 0;
    Refresh(*this, false);
    return 1;
}

int CLocStem::IsCutByNeighbourAccidentals(CLocStem& other, int32_t& out, CStaveParams& params) {
    try {
        // Stems sharing columns are not compared. Accidentals stand left of their heads, so only
        // the left stem can be cut by those of the right one.
        if (stem.left < other.stem.right && other.stem.left < stem.right) return 0;
        CLocStem& cut = stem.left < other.stem.left ? *this : other;
        CLocStem& right = &cut == this ? other : *this;
        out = &cut == this ? 1 : 0;
        const int32_t H = params.Height();
        const int32_t overlapMin = (H + 4) / 8;
        for (int32_t i = 0; i < right.headCount; ++i) {
            const TNoteHead& head = right.GetHead(i);
            if (head.accidental == -1 || head.accidentalRect.IsEmpty()) continue;
            const TRect& a = head.accidentalRect;
            // Fresh for each accidental, because removals for an earlier one may have renumbered
            // the heads.
            bool marked[kHeads] = {};
            if (a.Intersects(cut.stem)) {
                // A stem starting above the accidental keeps its upper part, any other its lower
                // part. Below three quarters of the stave's height (30 of 40) the remainder is
                // given up at once; otherwise heads centred beyond the cut go with the lost part.
                const bool fromTop = cut.stem.top < a.top;
                if (fromTop) cut.stem.bottom = a.top;
                else cut.stem.top = a.bottom;
                if (cut.stem.Height() < (3 * H + 2) / 4) return 1;
                for (int32_t j = 0; j < cut.headCount; ++j) {
                    const TRect& r = cut.GetHead(j).rect;
                    marked[j] = fromTop ? CentreY(r) > cut.stem.bottom : CentreY(r) < cut.stem.top;
                }
            }
            bool overlapped[kHeads] = {};
            int32_t overlaps = 0;
            for (int32_t j = 0; j < cut.headCount; ++j) {
                const TRect o = Intersection(a, cut.GetHead(j).rect);
                // With a height of 40 the overlap must be 5 by 5. The tests against zero are
                // needed because overlapMin itself is 0 for very small staves.
                overlapped[j] = o.Width() >= overlapMin && o.Height() >= overlapMin && o.Width() > 0 && o.Height() > 0;
                overlaps += overlapped[j] ? 1 : 0;
            }
            // A stem the accidental leaves whole, with beam lines at an end, is a note: when the
            // accidental's box covers all its heads it took in the head it touches, and they stay.
            const bool beamed = cut.ends[0].leftCount + cut.ends[0].rightCount + cut.ends[1].leftCount +
                                    cut.ends[1].rightCount > 0;
            if (!(beamed && !a.Intersects(cut.stem) && overlaps == cut.headCount))
                for (int32_t j = 0; j < cut.headCount; ++j) marked[j] = marked[j] || overlapped[j];
            if (RemoveMarked(cut, marked) > 0) Refresh(cut, false);
            if (cut.headCount == 0) return 1;
        }
    } catch (const CLocExc&) {
        return 0;
    }
    return 0;
}

int CLocStem::IsPartOfNeighbourFlag(CLocStem& other, int32_t& out, CStaveParams& params) {
    const int32_t H = params.Height();
    // Each chord is tried in both roles, r as the flagged stem and q as the suspect. out names q,
    // 1 when it is this chord, and counts only when the result is 1.
    for (int pass = 0; pass < 2; ++pass) {
        CLocStem& r = pass == 0 ? *this : other;
        CLocStem& q = pass == 0 ? other : *this;
        if (r.freeEndFlags <= 0 || !q.headsRect.Intersects(r.stem)) continue;
        out = pass == 0 ? 0 : 1;
        // A stem in the same direction, at most a third of the stave's height to the right (13 of
        // 40) and without heads on its right, is taken whole as part of the flag.
        if (q.direction == r.direction && q.stem.left >= r.stem.right && q.stem.left - r.stem.right <= H / 3 &&
            q.rightHeads == 0)
            return 1;
        if (q.headCount == 0) return 1;
        bool marked[kHeads] = {};
        for (int32_t i = 0; i < q.headCount; ++i) {
            const TNoteHead& head = q.GetHead(i);
            // Only hollow heads inside the flag are removed here; IsFalseStem deals with filled
            // ones, in a chord's own flag.
            marked[i] = !head.filled && head.rect.Intersects(r.freeEndRect);
        }
        if (RemoveMarked(q, marked) > 0) Refresh(q, false);
        if (q.headCount == 0) return 1;
    }
    return 0;
}

int CLocStem::RemoveAccidentalsOverlapping(const CLocStem& other, CStaveParams& params) {
    const int32_t H = params.Height();
    int removed = 0;
    for (int32_t i = 0; i < headCount && i < kHeads; ++i) {
        TNoteHead& head = heads[i];
        if (head.accidental == -1 || head.accidentalRect.IsEmpty()) continue;
        for (int32_t j = 0; j < other.headCount && j < kHeads; ++j) {
            const TNoteHead& theirs = other.heads[j];
            if (theirs.accidental == -1) continue;
            const TRect o = Intersection(head.accidentalRect, theirs.accidentalRect);
            // A real collision is at least an eighth of the stave's height wide and a quarter
            // tall: 5 by 10 for a height of 40. This chord loses its accidental and the other is
            // never changed.
            if (o.Width() <= 0 || o.Height() <= 0 || o.Width() < H / 8 || o.Height() < H / 4) continue;
            head.accidentalRect = TRect{};
            head.accidental = -1;
            head.accidentalPass = 0;
            removed = 1;
            break;
        }
    }
    if (removed) {
        // The old rectangle still covers the removed accidental, so it is emptied before the
        // bounds are worked out again.
        headsAndAccidentalsRect = TRect{};
        UpdateBounds(1);
    }
    return removed;
}

int CLocStem::RemoveAccidentalsInRect(const TRect& rect, int32_t& out) {
    int removed = 0;
    for (int32_t i = 0; i < headCount && i < kHeads; ++i) {
        TNoteHead& head = heads[i];
        if (head.accidental == -1 || !head.accidentalRect.Intersects(rect)) continue;
        // An accidental closer to its head than the head's width is kept, and out = 1 tells the
        // caller so. With the head starting at 100, 20 wide, an accidental ending at 85 is such a
        // case. out is not written otherwise, so the caller must set it beforehand.
        if (head.rect.left - head.accidentalRect.right < head.rect.Width()) {
            out = 1;
            return 1;
        }
        head.accidentalRect = TRect{};
        head.accidental = -1;
        head.accidentalPass = 0;
        removed = 1;
    }
    if (removed) UpdateBounds(1);
    return removed;
}

int CLocStem::TrimDotsByRect(const TRect& rect) {
    if (dotCount <= 0) return 0;
    bool changed = false;
    for (int32_t i = 0; i < headCount && i < kHeads; ++i) {
        TNoteHead& head = heads[i];
        if (head.dots <= 0 || !head.dotsRect.Intersects(rect)) continue;
        const TRect& d = head.dotsRect;
        const int32_t overlap = std::min(d.right, rect.right) - std::max(d.left, rect.left);
        // A single dot goes at any overlap, several only when more than about three quarters of
        // their width is covered: over 15 of 20.
        if (head.dots == 1 || overlap > (3 * d.Width() + 2) / 4) {
            head.dots = 0;
            head.dotsRect = TRect{};
            changed = true;
            continue;
        }
        // The part of the dots outside the rectangle: the wider side.
        TRect rest = d;
        if (rect.left - d.left >= d.right - rect.right) rest.right = rect.left;
        else rest.left = rect.right;
        const int32_t w = rest.Width(), h = rest.Height();
        // Counts the dots that fit at a pitch of one and a half dot heights. For a rest 20 wide
        // and 8 high, (2 + 20) / 4 is 5, and (5 + 2) / 3 gives 2 dots. The max keeps the divisor
        // from being zero for a flat rectangle.
        const int32_t n = ((h / 4 + w) / std::max(1, (h + 1) / 2) + 2) / 3;
        // The estimate may lower a head's count but never raise it.
        if (n < head.dots) {
            head.dots = n;
            head.dotsRect = n > 0 ? rest : TRect{};
            changed = true;
        }
    }
    if (!changed) return 0;
    UpdateChordDots();
    return 1;
}

void CLocStem::UpdateChordDots() {
    int32_t tally[4] = {};
    for (int32_t i = 0; i < headCount && i < kHeads; ++i)
        if (heads[i].dots >= 0 && heads[i].dots <= 3) ++tally[heads[i].dots];
    int32_t best = 0;
    // The chord takes the count most of its heads agree on. Only a strictly larger tally wins, so
    // a tie goes to fewer dots: two heads with one dot and two with none give 0.
    for (int32_t n = 1; n <= 3; ++n)
        if (tally[n] > tally[best]) best = n;
    dotCount = best;
    if (best <= 0) return;
    dotsRight = headsRect.right;
    for (int32_t i = 0; i < headCount && i < kHeads; ++i)
        if (heads[i].dots == best) dotsRight = std::max(dotsRight, heads[i].dotsRect.right);
    // The bounds only grow here; a chord without dots returned earlier with dotsRight and bounds
    // unchanged.
    bounds.right = std::max(bounds.right, dotsRight);
}

int CLocStem::NeedsSplit(CStaveParams& params) const {
    if (headCount < 2) return 0;
    const auto lines = [&](int end) { return ends[end].leftCount != 0 || ends[end].rightCount != 0; };
    // Beam lines at both ends mean two voices on one line. Without them, heads on both sides and
    // at least three eighths of the stave's height free at each end (15 of 40) are asked for.
    if (lines(0) && lines(1)) return 1;
    const int32_t free = 3 * params.Height() / 8;
    if (leftHeads > 0 && rightHeads > 0 && headsRect.top - stem.top >= free && stem.bottom - headsRect.bottom >= free)
        return 1;
    return 0;
}

namespace {

// The second half of a split: the lower end moves to `split`, which takes the stem from row y + 1;
// the heads `moves` names go there too.
void MoveLowerVoice(CLocStem& chord, CLocStem& split, int32_t splitTop, int32_t keptBottom, const bool* moves) {
    CLocContext* context = chord.Context();
    const int32_t sharedFlag = chord.shared;
    split.BindContext(context);
    split.Reset();
    split.valid = 1;
    split.shared = sharedFlag;
    // The full stem is copied before the chord's own bottom moves, since the lower half needs the
    // original foot.
    split.stem = split.firstRect = split.bounds = chord.stem;
    split.stem.top = splitTop;
    split.bounds = split.stem;
    chord.stem.bottom = keptBottom;
    // Index 1 is the lower end. Its lines and tracer go with the lower half, and the upper half
    // gets a blank end because its new foot is only the cut.
    split.ends[1] = chord.ends[1];
    split.tracers[1] = chord.tracers[1];
    chord.ends[1] = TStemEnd{};
    chord.tracers[1].Clear();
    bool marked[CLocStem::kHeads] = {};
    for (int32_t i = 0; i < chord.headCount && i < CLocStem::kHeads; ++i) {
        if (!moves[i]) continue;
        // The lower half takes at most kHeads - 1 heads; one more throws, so callers must expect
        // CLocExc_NoEmptyNote.
        if (split.headCount >= CLocStem::kHeads - 1) throw CLocExc_NoEmptyNote();
        split.heads[split.headCount++] = chord.heads[i];
        marked[i] = true;
    }
    RemoveMarked(chord, marked);
    // The upper half becomes the up stem and the lower half the down stem. Refresh is called with
    // false below so that these directions hold.
    chord.direction = 0;
    split.direction = 1;
    chord.headsAndAccidentalsRect = TRect{};
    chord.bounds = chord.stem;
    Refresh(chord, false);
    Refresh(split, false);
}

}  // namespace

void CLocStem::SplitOff(CLocStem& split) {
    bool hollow = false, solid = false;
    for (int32_t i = 0; i < headCount && i < kHeads; ++i) (heads[i].filled ? solid : hollow) = true;
    // Heads of both kinds are divided by kind; only a chord of one kind is cut by height.
    if (hollow && solid) {
        SplitByKind(split);
        return;
    }
    const int32_t count = std::min(headCount, int32_t(kHeads));
    int32_t y = 0;
    int32_t sharedPosition = -1;
    bool found = false;
    for (int32_t i = 0; i < count && !found; ++i)
        for (int32_t j = i + 1; j < count && !found; ++j)
            if (heads[i].position == heads[j].position) {
                // Two heads at one position are the strongest sign of two voices, so the cut goes
                // midway between their centres and no gap is looked for.
                y = (CentreY(heads[i].rect) + CentreY(heads[j].rect)) / 2;
                sharedPosition = heads[i].position;
                found = true;
            }
    std::vector<int32_t> centres;
    for (int32_t i = 0; i < count; ++i) centres.push_back(CentreY(heads[i].rect));
    std::sort(centres.begin(), centres.end());
    int32_t first = 0, last = 0;
    if (!found && count > 0) {
        if (FindWhiteGapAcross(1, headsRect.top, headsRect.bottom, stem.left, stem.right, first, last)) {
            y = (first + last) / 2;
            // The cut is shifted so that neither half is empty. For centres 50 and 70 with the
            // gap's middle at 72, y becomes 69 and the head at 70 still moves down.
            if (centres.front() > y) y = centres.front() + 1;
            else if (centres.back() <= y) y = centres.back() - 1;
        } else if (count == 2) {
            y = (centres[0] + centres[1] + 1) / 2;
        } else {
            // Without a gap, the cut falls between the two closest neighbours: centres 40, 60 and
            // 70 give y = 65. Starting at index 1 takes at least two heads for granted, which
            // NeedsSplit also requires.
            size_t best = 1;
            for (size_t k = 1; k < centres.size(); ++k)
                if (centres[k] - centres[k - 1] < centres[best] - centres[best - 1]) best = k;
            y = (centres[best] + centres[best - 1]) / 2;
        }
    }
    bool moves[kHeads] = {};
    // Of two heads at the shared position, the one right of the stem goes to the down stem even if
    // its centre is not below y. A sharedPosition of -1 means there was no such pair.
    for (int32_t i = 0; i < count; ++i)
        moves[i] = CentreY(heads[i].rect) > y || (heads[i].position == sharedPosition && !heads[i].left);
    MoveLowerVoice(*this, split, y + 1, y, moves);
}

void CLocStem::SplitByKind(CLocStem& split) {
    const int32_t count = std::min(headCount, int32_t(kHeads));
    bool filledRight = false, filledLeft = false, allLeftFilled = true, allRightFilled = true;
    int32_t filledBottom = 0, hollowBottom = 0, heightSum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TNoteHead& h = heads[i];
        heightSum += h.rect.Height();
        if (h.filled) {
            (h.left ? filledLeft : filledRight) = true;
            filledBottom = std::max(filledBottom, h.rect.bottom);
        } else {
            (h.left ? allLeftFilled : allRightFilled) = false;
            hollowBottom = std::max(hollowBottom, h.rect.bottom);
        }
    }
    bool filledMove = false;
    // Left heads suit the upper, up-stemmed half and right heads the lower one, so the filled
    // heads stay or move by the side they fill. If the sides do not decide, the kind reaching
    // lower moves: filled down to 120 against hollow down to 90 moves the filled ones.
    if (!filledRight || (allLeftFilled && leftHeads > 0)) filledMove = false;
    else if (!filledLeft || (allRightFilled && rightHeads > 0)) filledMove = true;
    else filledMove = !(filledBottom < hollowBottom);
    const int32_t m = count > 0 ? heightSum / count : 0;
    bool moves[kHeads] = {};
    int32_t stayBottom = INT32_MIN, moveTop = INT32_MAX;
    for (int32_t i = 0; i < count; ++i) {
        moves[i] = (heads[i].filled != 0) == filledMove;
        if (moves[i]) moveTop = std::min(moveTop, heads[i].rect.top);
        else stayBottom = std::max(stayBottom, heads[i].rect.bottom);
    }
    // With no head on one side of the division, the fallback cancels the half head applied below,
    // which puts that cut exactly at the stem's foot.
    if (stayBottom == INT32_MIN) stayBottom = stem.bottom + m / 2;
    if (moveTop == INT32_MAX) moveTop = stem.bottom - m / 2;
    // Each half stops half a mean head inside its outermost head. With m = 16, moveTop 100 and
    // stayBottom 90, the lower stem starts at 108 and the upper one ends at 82; where the kinds
    // interleave, the two stems may overlap.
    MoveLowerVoice(*this, split, moveTop + m / 2, stayBottom - m / 2, moves);
}

void CLocStem::AssignHeadsToStaves(const CLocStem& other, CStaveParams& otherParams, int32_t upward) {
    shared = 0;
    if (headCount < 2) return;
    OrderHeads();
    const int32_t H2 = otherParams.Height();
    const int32_t top = otherParams.TopLineAt(stem.left);
    const int32_t bottom = top + H2;
    const int32_t k = std::max(1, (H2 + 4) / 8);
    const int32_t count = std::min(headCount, int32_t(kHeads));
    // Starts at the end facing the other stave and stops one short, so at least one head stays
    // with the chord's own stave.
    for (int32_t step = 0; step < count - 1; ++step) {
        const int32_t slot = order[upward ? step : count - 1 - step];
        if (slot < 0) continue;
        TNoteHead& head = heads[slot];
        const int32_t half = head.rect.Height() / 2;
        const int32_t centre = CentreY(head.rect);
        // Only a head centred within the other stave's lines, give or take half its height, is
        // handed over.
        if (centre < top - half || centre > bottom + half) continue;
        head.staveOffset = upward ? -1 : 1;
        int32_t best = -1, bestScore = 0;
        for (int32_t j = 0; j + 1 < other.headCount && j < kHeads; ++j) {
            const TRect o = Intersection(head.rect, other.heads[j].rect);
            if (o.Width() <= 0 || o.Height() <= 0) continue;
            if (o.Width() + o.Height() > bestScore) {
                bestScore = o.Width() + o.Height();
                best = j;
            }
        }
        // The position is counted on the other stave, taken from the head overlapping most there,
        // else from the height above its bottom line, code 128. With k = 5, bottom 200 and centre
        // 184, (2 + 16) / 5 gives 131.
        head.position = best >= 0 ? other.heads[best].position : 128 + (k / 2 + bottom - centre) / k;
    }
}

int CLocStem::IsFalseStem(CStaveParams& params) {
    const int32_t H = params.Height();
    // The chord is cleaned up while it is judged, so it may have changed even when the result is
    // 1. A result of 0 also means that its stem, bounds and marks are final.
    UpdateDirection();
    DropStrayHeads(nullptr);
    if (headCount <= 0) return 1;
    bool hollow = false, solid = false;
    for (int32_t i = 0; i < headCount && i < kHeads; ++i) (heads[i].filled ? solid : hollow) = true;
    // One stem carries one note value, so a mixture of kinds is reduced to a single kind before
    // the lengths are measured.
    if (hollow && solid) RemoveHeadsOfKind(1);
    OrderHeads();
    const int32_t above = headsRect.top - stem.top;
    const int32_t below = stem.bottom - headsRect.bottom;
    // Under three quarters of the stave's height (30 of 40), a stem sticking out further at its
    // head end than at its free end is refused.
    if (stem.Height() < (3 * H + 2) / 4 && (direction == 0 ? above < below : above > below)) return 1;
    if (headCount == 1) {
        const TRect& r = heads[0].rect;
        // A lone head must leave at least a quarter of the stave's height free (10 of 40). A head
        // reaching past the tip gives a negative distance and is not judged by this test.
        const int32_t near = (H + 2) / 4;
        if (direction == 0 && r.top - stem.top >= 0 && r.top - stem.top < near) return 1;
        if (direction == 1 && stem.bottom - r.bottom >= 0 && stem.bottom - r.bottom < near) return 1;
    }
    filled = 0;
    for (int32_t i = 0; i < headCount && i < kHeads; ++i) filled = filled || heads[i].filled;
    if (stem.Height() <= (3 * H + 4) / 8) return 1;
    UpdateChordDots();
    int32_t filledCount = 0;
    for (int32_t i = 0; i < headCount && i < kHeads; ++i) filledCount += heads[i].filled ? 1 : 0;
    if (filledCount > 1 && freeEndFlags > 0) {
        // Filled "heads" in the flag near the tip are the flag's own ink.
        for (int32_t i = headCount - 1; i >= 0 && headCount > 1; --i) {
            const TRect& r = heads[i].rect;
            if (!heads[i].filled) continue;
            const TRect o = Intersection(r, freeEndRect);
            const int32_t h = r.Height();
            const bool inFlag = o.Width() > 0 && o.Height() * 2 > h;
            const bool nearTip = direction == 0 ? r.top - stem.top <= 3 * h / 2 : stem.bottom - r.bottom <= 3 * h / 2;
            if (inFlag && nearTip) RemoveHead(i);
        }
        Refresh(*this, false);
    }
    // The stem is trimmed to its outermost head before the marks are sought, because
    // DetectEndFeatures builds its search region from the stem and the heads.
    if (direction == 0) stem.bottom = headsRect.bottom;
    else stem.top = headsRect.top;
    UpdateBounds(0);
    DetectEndFeatures(params);
    // Needs the marks just found, since DetectEndFeatures starts by clearing them and would bring
    // back a tenuto removed earlier.
    if ((marks & (kMarkTenutoAbove | kMarkTenutoBelow)) && ledgerCount > 0) ClearMarksOnLedgerLines(ledgerRect, params);
    return 0;
}
