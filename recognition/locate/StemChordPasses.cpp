// The page passes over the stem chords: stems shared with a neighbouring stave, headless and false
// stems, two voices on one stem, neighbours that claim the same ink, chords two staves share,
// grace notes, and the writing of the chords no beam wrote.
#include <algorithm>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocEmitter.h"
#include "recognition/locate/LocExc.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/MarkBits.h"

namespace {

// Where a stave's lines run at column x, and its record's flags.
struct TStaveAt {
    const TStaveRecord* record = nullptr;
    CStaveParams* params = nullptr;

    explicit operator bool() const { return record != nullptr; }
    int32_t Top(int32_t x) const { return params->TopLineAt(x); }
    int32_t Bottom(int32_t x) const { return Top(x) + params->Height(); }
    int32_t Middle(int32_t x) const { return Top(x) + params->Height() / 2; }
    bool Ossia() const { return record->ossiaMark != 0; }
    int32_t Flags() const { return record->splitFlags; }
};

constexpr uint32_t kTenutos = kMarkTenutoAbove | kMarkTenutoBelow;

// Tenutos of either chord that are the other's ledger lines.
void ClearLedgerTenutos(CLocStem& a, CLocStem& b, CStaveParams& params) {
    if ((a.marks & kTenutos) && b.ledgerCount > 0) a.ClearMarksOnLedgerLines(b.ledgerRect, params);
    if ((b.marks & kTenutos) && a.ledgerCount > 0) b.ClearMarksOnLedgerLines(a.ledgerRect, params);
}

// Whether the rectangle holds the stem of one of the stave's chords with heads: the stem of a
// full-size neighbour, which a beamed group sets close enough to pass for a grace stem.
bool HoldsChordStem(CStaveRecord& record, const TRect& rect) {
    for (int32_t j = 0; j < record.Count(); ++j) {
        const CLocStem& chord = record.GetStem(j);
        if (chord.headCount > 0 && chord.stem.left < rect.right && chord.stem.right > rect.left &&
            chord.stem.top < rect.bottom && chord.stem.bottom > rect.top)
            return true;
    }
    return false;
}

// Whether the grace stem found (the middle column of the rectangle) runs through the flags of one
// of the stave's chords: the tail of a neighbour's flag, which hangs as long as a grace stem.
bool RunsThroughChordFlags(CStaveRecord& record, const TRect& rect) {
    const int32_t column = (rect.left + rect.right) / 2;
    for (int32_t j = 0; j < record.Count(); ++j) {
        const CLocStem& chord = record.GetStem(j);
        const TRect& flags = chord.freeEndRect;
        if (chord.headCount > 0 && chord.freeEndFlags > 0 && column >= flags.left && column < flags.right &&
            flags.top < rect.bottom && flags.bottom > rect.top)
            return true;
    }
    return false;
}

}  // namespace

namespace {

// Gives an empty result for an index out of range, a block not yet valid or one without a stave,
// so callers can probe neighbours such as i - 1 without checking first.
TStaveAt StaveAt(CLocContext& context, int32_t i) {
    TStaveAt at;
    if (i < 0 || i >= CLocContext::kStaves || i >= context.CountStaves()) return at;
    CStaveParams& params = context.GetStave(i).Params();
    if (!params.IsValid() || params.Stave() == nullptr) return at;
    at.record = params.Stave();
    at.params = &params;
    return at;
}

// The stave above i for the sharing pass: -1 when there is none.
int32_t StaveAbove(CLocContext& context, int32_t i) {
    int32_t j = i - 1;
    if (j < 0) return -1;
    const auto flags = [&](int32_t k) {
        const TStaveAt at = StaveAt(context, k);
        return at ? at.Flags() : 0;
    };
    // Bit 4 on the nearest stave above starts a climb past staves with bit 1. With flags 5 on
    // staves 1 and 2 and none on stave 0, StaveAbove(3) gives 0; were bit 1 set on stave 0 too, it
    // would give -1.
    if (j > 0 && (flags(j) & 4)) {
        while (j > 0 && (flags(j) & 1)) --j;
        if (j == 0 && (flags(0) & 1)) return -1;
    }
    return j;
}

int32_t StaveBelow(CLocContext& context, int32_t i, int32_t count) {
    const int32_t k = i + 1;
    if (k >= count) return -1;
    const TStaveAt at = StaveAt(context, k);
    if (k == count - 1 && at && (at.Flags() & 4) && (at.Flags() & 1)) return -1;
    return k;
}

}  // namespace

// The beams are told first, while j still numbers this chord; the record then moves the later
// chords one slot down. Callers must drop references to slots from j up and look at j again
// instead of advancing.
void CLocContext::RemoveStemChord(int32_t i, int32_t j) {
    m_beams.RemoveStem(i, j);
    GetStave(i).RemoveStem(j);
}

// The insertion comes first because it throws on a full record; the beam links are then left as
// they were, and 0 tells the caller to undo its split.
int CLocContext::InsertSplitChord(int32_t i, int32_t j, const CLocStem& chord) {
    try {
        GetStave(i).InsertStem(j + 1, chord);
        m_beams.ShiftStemLinks(i, j, 1);
        return 1;
    } catch (const CLocExc& e) {
        LogException(e);
        return 0;
    }
}

// Gives neighbouring staves a copy of the stems that reach far enough into the gap;
// ResolveCrossStaffChords later chooses between the copies. One stem may go both up and down. The
// target is a different stave from i, so q's own slot does not move during the insertion.
void CLocContext::ShareCrossStaveStems() {
    Note("ShareCrossStaveStems");
    const int32_t count = CountStaves();
    for (int32_t i = 0; i < count; ++i) {
        const TStaveAt own = StaveAt(*this, i);
        if (!own) continue;
        CStaveRecord& record = GetStave(i);
        for (int32_t j = 0; j < record.Count(); ++j) {
            CLocStem& q = record.GetStem(j);
            // Copies arrive with the shared mark, so skipping them stops a stem from being handed
            // on from stave to stave.
            if (q.shared != 0) continue;
            const int32_t x = q.stem.left;
            // Upward: into the gap's upper half and not down into the lower half of its own stave.
            int32_t c = -1;
            if (i > 0) {
                if (own.Ossia()) {
                    c = i - 1;
                    while (c >= 0 && StaveAt(*this, c) && StaveAt(*this, c).Ossia()) --c;
                    if (c >= 0 && StaveAt(*this, c) && (StaveAt(*this, c).Flags() & 4)) c = StaveAbove(*this, c + 1);
                } else {
                    c = StaveAbove(*this, i);
                }
            }
            while (c >= 0) {
                const TStaveAt above = StaveAt(*this, c);
                if (!above) break;
                // An ossia gets an ordinary stave's stem only when the stem lies between the
                // ossia's left and right ends.
                const bool inside = above.record->leftX <= x && q.stem.right <= above.record->rightX;
                if (!above.Ossia() || (inside && !own.Ossia())) {
                    // With the upper stave's bottom line at 140 and the own top line at 200 the
                    // middle is 170: the stem must start above that, and also either end above the
                    // own stave's middle or start less than half a stave height below the upper
                    // stave.
                    const int32_t gapMid = (above.Bottom(x) + own.Top(x) + 1) / 2;
                    if (q.stem.top < gapMid &&
                        (q.stem.bottom < own.Middle(x) || q.stem.top < above.Bottom(x) + above.params->Height() / 2))
                        GetStave(c).InsertStemSorted(q);
                }
                if (own.Ossia() || !above.Ossia()) break;
                c = c - 1;
            }
            // Downward: beyond three tenths of the gap to the stave below.
            int32_t k = -1;
            if (i < count - 1) {
                if (own.Ossia()) {
                    k = i + 1;
                    while (k < count && StaveAt(*this, k) && StaveAt(*this, k).Ossia()) ++k;
                    if (k >= count) k = -1;
                    else if (k == count - 1 && (StaveAt(*this, k).Flags() & 5) == 5) k = -1;
                } else {
                    k = StaveBelow(*this, i, count);
                }
            }
            while (k >= 0 && k < count) {
                const TStaveAt below = StaveAt(*this, k);
                if (!below) break;
                const bool inside = below.record->leftX <= x && q.stem.right <= below.record->rightX;
                if (!below.Ossia() || (inside && !own.Ossia())) {
                    // With lines at 140 and 200 the limit is 140 + (180 + 5) / 10 = 158, the 5
                    // rounding to nearest; the stem must end below row 158.
                    const int32_t t = own.Bottom(x) + (3 * (below.Top(x) - own.Bottom(x)) + 5) / 10;
                    const bool blocked = !own.Ossia() && (below.Flags() & 0x20);
                    if (!blocked && q.stem.bottom > t &&
                        (q.stem.top > own.Middle(x) || q.stem.bottom > below.Top(x) - below.params->Height() / 2))
                        GetStave(k).InsertStemSorted(q);
                }
                if (own.Ossia() || !below.Ossia()) break;
                k = k + 1;
            }
        }
    }
}

// The order matters: headless stems leave before chords are split and compared, splitting comes
// before the pair tests so that they see the separate voices, and the beam lines are counted after
// these removals and before the false stem test. The cross-stave step needs more than one stave
// allocated.
void CLocContext::ResolveStems() {
    Note("ResolveStems");
    Guard([&] { RemoveHeadlessStems(); });
    Guard([&] { SplitChords(); });
    Guard([&] { ResolveStemPairs(); });
    if (m_allocated > 1) Guard([&] { ResolveCrossStaffChords(); });
    Guard([&] { m_beams.CountMinorityBeamLines(); });
    Guard([&] { RemoveFalseStems(); });
}

void CLocContext::RemoveHeadlessStems() {
    Note("RemoveHeadlessStems");
    for (int32_t i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        // The loop has no step of its own: after a removal the next chord is already in slot j. A
        // chord whose test throws is logged and stepped over, so the loop still ends.
        for (int32_t j = 0; j < record.Count();) {
            try {
                if (record.GetStem(j).headCount < 1) {
                    RemoveStemChord(i, j);
                    continue;
                }
            } catch (const CLocExc& e) {
                LogException(e);
            }
            ++j;
        }
    }
}

void CLocContext::SplitChords() {
    Note("SplitChords");
    for (int32_t i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        for (int32_t j = 0; j < record.Count(); ++j) {
            CLocStem* q = nullptr;
            CLocStem saved;
            // Tells the handler whether saved holds the chord yet: an exception from GetStem or
            // NeedsSplit comes before the copy, and restoring then would overwrite the chord with
            // a fresh one.
            bool kept = false;
            try {
                q = &record.GetStem(j);
                if (!q->NeedsSplit(record.Params())) continue;
                // A chord that cannot be split or whose lower voice finds no room stays whole.
                saved = *q;
                kept = true;
                CLocStem lower(this);
                q->SplitOff(lower);
                // The lower voice now sits at j + 1; the extra step passes over it, so it is not
                // tested for a split in its turn.
                if (InsertSplitChord(i, j, lower)) ++j;
                else *q = saved;
            } catch (const CLocExc& e) {
                LogException(e);
                if (kept) *q = saved;
            }
        }
    }
}

void CLocContext::ResolveStemPairs() {
    Note("ResolveStemPairs");
    for (int32_t i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        CStaveParams& params = record.Params();
        const int32_t h = params.Height();
        for (int32_t ja = 0; ja < record.Count();) {
            bool removedA = false;
            try {
                for (int32_t jb = ja + 1; jb < record.Count();) {
                    CLocStem& a = record.GetStem(ja);
                    CLocStem& b = record.GetStem(jb);
                    // Relies on the record's order by decreasing left edge: with h = 40 and a
                    // starting at 300, a chord ending left of 260 ends the search for a.
                    if (b.bounds.right < a.bounds.left - h) break;
                    ClearLedgerTenutos(a, b, params);
                    if (!a.bounds.Intersects(b.bounds)) {
                        ++jb;
                        continue;
                    }
                    int32_t out = 0;
                    // The first test that claims the pair decides it through out: nonzero removes
                    // a, zero removes b. The accidentals are trimmed only when both chords stay.
                    if (a.IsCutByNeighbourAccidentals(b, out, params) || a.IsPartOfNeighbourFlag(b, out, params) ||
                        a.ResolveSharedHeads(b, out, params)) {
                        if (out != 0) {
                            RemoveStemChord(i, ja);
                            removedA = true;
                            break;
                        }
                        RemoveStemChord(i, jb);
                        continue;
                    }
                    a.RemoveAccidentalsOverlapping(b, params);
                    ++jb;
                }
            } catch (const CLocExc& e) {
                LogException(e);
                removedA = false;
            }
            if (!removedA) ++ja;
        }
    }
}

namespace {

// Whether the chord n of the lower stave, shared with u of the upper one, belongs to the upper.
bool BelongsAbove(const CLocStem& n, const CLocStem& u, const TStaveAt& upper, const TStaveAt& lower) {
    // Decides by position in the gap first, then by ledger lines. With the upper bottom line at
    // 140 and the lower top line at 200, gap is 60, q 15 and hm 170. ub and lt are taken at the
    // stem's column, while the overlap test below uses the middle column of the bounds.
    const int32_t cx = (n.bounds.left + n.bounds.right) / 2;
    const int32_t x = n.stem.left;
    const int32_t ub = upper.Bottom(x), lt = lower.Top(x);
    const int32_t gap = lt - ub, q = gap / 4, hm = (lt + ub + 1) / 2;
    const int32_t V = (n.headsRect.top + n.headsRect.bottom) / 2;
    const int32_t hL = lower.params->Height() / 2;
    if (n.bounds.top < upper.Bottom(cx) || n.bounds.bottom > lower.Top(cx)) {
        const int32_t A = n.bounds.bottom - lower.Top(cx), B = upper.Bottom(cx) - n.bounds.top;
        return B >= A;
    }
    // Heads centred above 155 belong to the upper stave, those at 185 or further down to the lower
    // one; the ledger lines are asked only between these.
    if (V < ub + q) return true;
    if (V >= lt - q) return false;
    const bool nLedgers = n.ledgerCount > 0, uLedgers = u.ledgerCount > 0;
    // Ledger lines in just one copy give the chord to that copy's stave. With none in either, the
    // middle decides, and V = 170 itself goes up.
    if (!nLedgers) return uLedgers ? true : !(V > hm);
    if (!uLedgers) return false;
    const TRect& nl = n.ledgerRect;
    const TRect& ul = u.ledgerRect;
    // With a lower stave 40 high, hL is 20: ledger lines that all end above 180 send the chord up,
    // those that all start below 160 send it down.
    const int32_t unionTop = std::min(nl.top, ul.top), unionBottom = std::max(nl.bottom, ul.bottom);
    if (unionBottom < lt - hL) return true;
    if (unionTop > ub + hL) return false;
    // Compares how far each copy's ledger lines are from its own stave; to win here, one must be
    // nearer by at least hL / 2, which is 10 rows for hL = 20.
    if (lt - nl.bottom <= ul.top - hL / 2 - ub) return false;
    if (ul.top - ub <= lt - hL / 2 - nl.bottom) return true;
    if (n.stem.bottom < ub + (gap + 1) / 2) return true;
    if (n.stem.top > lt - (gap + 1) / 2) return false;
    if (nl.bottom > ul.bottom + hL / 4 && V > hm) return false;
    if (ul.top < nl.top - hL / 4 && V < hm) return true;
    // When one copy has a single ledger line and the other several, the several win; with one
    // each, the stave nearer to the heads wins and a tie goes down.
    if (n.ledgerCount == 1) return u.ledgerCount == 1 ? n.headsRect.top - ub < lt - n.headsRect.bottom : true;
    if (u.ledgerCount == 1) return false;
    // The copy with the closer ledger line spacing wins, a tie going up: three lines over 20 rows
    // count as 20 / 2 = 10.
    return (nl.bottom - nl.top) / std::max(1, n.ledgerCount - 1) >= (ul.bottom - ul.top) / std::max(1, u.ledgerCount - 1);
}

}  // namespace

void CLocContext::ResolveCrossStaffChords() {
    Note("ResolveCrossStaffChords");
    const int32_t count = CountStaves();
    for (int32_t v = 1; v < count; ++v) {
        try {
            const TStaveAt lower = StaveAt(*this, v);
            if (!lower) continue;
            // The partner is the next stave up; an ossia passes over other ossias, and bit 4
            // starts a climb past staves with bit 1. When this runs off the top, the stave is left
            // out.
            int32_t iu = v - 1;
            if (lower.Ossia())
                while (iu >= 0 && StaveAt(*this, iu) && StaveAt(*this, iu).Ossia()) --iu;
            if (iu >= 0 && StaveAt(*this, iu) && (StaveAt(*this, iu).Flags() & 4))
                while (iu >= 0 && StaveAt(*this, iu) && (StaveAt(*this, iu).Flags() & 1)) --iu;
            if (iu < 0) continue;
            const TStaveAt upper = StaveAt(*this, iu);
            if (!upper) continue;
            CStaveRecord& L = GetStave(v);
            CStaveRecord& U = GetStave(iu);
            // The chords both staves hold: one copy stays, with the heads the other stave reads.
            int32_t run = 0;
            for (int32_t jn = 0; jn < L.Count();) {
                CLocStem& n = L.GetStem(jn);
                if (n.shared == 0) {
                    ++jn;
                    continue;
                }
                while (run < U.Count() && U.GetStem(run).stem.left >= n.stem.right) ++run;
                // run moves forward past upper chords wholly to the right of n and then back by
                // one, so the chord just before the window is tested too.
                run = std::max(0, run - 1);
                bool removedN = false;
                for (int32_t ju = run; ju < U.Count(); ++ju) {
                    CLocStem& u = U.GetStem(ju);
                    if (u.stem.right < n.stem.left) break;
                    if (u.shared == 0 || !u.stem.Intersects(n.stem)) continue;
                    ClearLedgerTenutos(u, n, L.Params());
                    if (BelongsAbove(n, u, upper, lower)) {
                        // The heads are settled before the removal, which can put another chord
                        // into the slot that n refers to.
                        u.AssignHeadsToStaves(n, L.Params(), 0);
                        RemoveStemChord(v, jn);
                        removedN = true;
                    } else {
                        n.AssignHeadsToStaves(u, U.Params(), 1);
                        RemoveStemChord(iu, ju);
                    }
                    break;
                }
                if (!removedN) ++jn;
            }
            // What is left of one stave that collides with the other's chords.
            run = 0;
            for (int32_t jl = 0; jl < L.Count();) {
                CLocStem& l = L.GetStem(jl);
                while (run < U.Count() && U.GetStem(run).bounds.left >= l.bounds.right) ++run;
                run = std::max(0, run - 2);
                bool removedL = false;
                for (int32_t ju = run; ju < U.Count();) {
                    CLocStem& u = U.GetStem(ju);
                    if (u.bounds.right < l.bounds.left) break;
                    int32_t out = 0;
                    // A zero out removes the upper chord and the search goes on with the same l;
                    // otherwise l itself goes.
                    if (l.IsCutByNeighbourAccidentals(u, out, L.Params())) {
                        if (out == 0) {
                            RemoveStemChord(iu, ju);
                            continue;
                        }
                        RemoveStemChord(v, jl);
                        removedL = true;
                        break;
                    }
                    // A remaining clash of heads, or of a stem with heads, goes against the lower
                    // stave's chord; two stems that merely cross are left alone.
                    if (l.headsRect.Intersects(u.headsRect) || l.stem.Intersects(u.headsRect) ||
                        l.headsRect.Intersects(u.stem)) {
                        RemoveStemChord(v, jl);
                        removedL = true;
                        break;
                    }
                    ++ju;
                }
                if (!removedL) ++jl;
            }
        } catch (const CLocExc& e) {
            LogException(e);
        }
    }
}

void CLocContext::RemoveFalseStems() {
    Note("RemoveFalseStems");
    for (int32_t i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        for (int32_t j = 0; j < record.Count();) {
            try {
                if (record.GetStem(j).IsFalseStem(record.Params())) {
                    RemoveStemChord(i, j);
                    continue;
                }
            } catch (const CLocExc& e) {
                LogException(e);
            }
            ++j;
        }
    }
}

void CLocContext::FindGraceNotes() {
    Note("FindGraceNotes");
    for (int32_t i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        for (int32_t j = 0; j < record.Count(); ++j) {
            // Each chord on its own: a failing chord does not end the search of the page.
            try {
                // The search works on a copy, so what it changes in the chord's own fields does
                // not reach the record.
                CLocStem copy = record.GetStem(j);
                TRect found;
                int32_t position = 0;
                if (copy.FindGraceNote(record.Params(), found, position) == 1 && !HoldsChordStem(record, found) &&
                    !RunsThroughChordFlags(record, found)) {
                    const int32_t rect[4] = {found.left, found.top, found.right, found.bottom};
                    m_graceNotes.AddItemUnlessOverlapping(i, rect, position);
                }
            } catch (const CLocExc& e) {
                LogException(e);
            }
        }
    }
}

// Unlike ResolveStemPairs, this pass takes no chord out of the record, so a stays valid through
// the inner loop and both indices simply advance.
void CLocContext::ResolveNeighbourOverlaps() {
    Note("ResolveNeighbourOverlaps");
    for (int32_t i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        const int32_t h = record.Params().Height();
        for (int32_t ja = 0; ja < record.Count(); ++ja) {
            try {
                CLocStem& a = record.GetStem(ja);
                for (int32_t jb = ja + 1; jb < record.Count(); ++jb) {
                    CLocStem& b = record.GetStem(jb);
                    if (b.bounds.right < a.bounds.left - h) break;
                    if (a.bounds.Intersects(b.bounds)) a.RemoveAccidentalsOverlapping(b, record.Params());
                }
            } catch (const CLocExc& e) {
                LogException(e);
            }
        }
    }
}

void CLocContext::EmitStemChords(ILocEmitter& emitter, int c) {
    Guard([&] { Note("EmitStemChords"); });
    for (int32_t i = 0; i < m_staveCount; ++i) {
        CStaveRecord& record = *m_staves[i];
        if (record.Count() == 0 || !emitter.SelectStave(c, i)) continue;
        for (int32_t j = 0; j < record.Count(); ++j) {
            try {
                CLocStem& chord = record.GetStem(j);
                // Chords already written and stems without heads are left out; a chord that throws
                // is logged and the next one is still tried.
                if (!chord.emitted && chord.headCount > 0) chord.EmitToScore(emitter, c, record.Params(), 0, 0, nullptr);
            } catch (const CLocExc& e) {
                LogException(e);
            }
        }
    }
}
