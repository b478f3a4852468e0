// After the second free-symbol scan: augmentation dots that are parts of rests, key signatures made
// of note accidentals, and the marks around stem chords that belong to another symbol or chord.
#include <algorithm>
#include <cstdlib>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/stems/LocStem.h"

namespace {

// Touching edges count.
bool Meets(const int32_t a[4], const int32_t b[4]) { return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3]; }

bool Meets(const TRect& a, const TRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

void ToArray(const TRect& r, int32_t out[4]) { out[0] = r.left, out[1] = r.top, out[2] = r.right, out[3] = r.bottom; }

// Kinds 0, 1 and the even kinds are above the chord, the odd kinds from 3 on below it.
bool IsAboveKind(int kind) { return kind <= 1 || kind % 2 == 0; }

}  // namespace

// The rectangle is both question and answer: on a hit it is overwritten with the item's own
// rectangle, on a miss it stays as given. Only items whose low four value bits are 5 count, and
// the first hit in list order wins.
bool CLocContext::FindRestAt(int32_t rect[4]) {
    for (int i = 0; i < m_rests.GetCount(); ++i) {
        const TLocMgrData& item = m_rests.GetItem(i);
        if ((item.value & 0xF) == 5 && Meets(item.rect, rect)) {
            std::copy(item.rect, item.rect + 4, rect);
            return true;
        }
    }
    return false;
}

// As FindRestAt, but the item is tested with its top raised by a sixth of its height: an item on
// rows 100 to 160 is met from row 90 on. The rectangle handed back is the unraised one.
bool CLocContext::FindGuitarItemAt(int32_t rect[4]) {
    for (int i = 0; i < m_guitar.GetCount(); ++i) {
        const int32_t* r = m_guitar.GetItem(i).rect;
        const int32_t raised[4] = {r[0], r[1] - (r[3] - r[1]) / 6, r[2], r[3]};
        if (Meets(raised, rect)) {
            std::copy(r, r + 4, rect);
            return true;
        }
    }
    return false;
}

bool CLocContext::FindBeamAt(int32_t rect[4]) {
    for (int i = 0; i < m_beams.GetBeamCount(); ++i) {
        int32_t a[2] = {}, b[2] = {};
        m_beams.GetBeamStart(i, a);
        m_beams.GetBeamEnd(i, b);
        // A beam may slant either way, so the box takes the smaller and larger coordinate of its
        // two end points. It spans those points only and adds no thickness.
        const int32_t box[4] = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
        if (Meets(box, rect)) {
            std::copy(box, box + 4, rect);
            return true;
        }
    }
    return false;
}

// Sorting comes first because the next two passes walk staves and chords with cursors that only
// move forward. The accidentals are settled before the mark passes, since those compare chord
// bounds that removing an accidental can change.
void CLocContext::ReconcileMarks() {
    for (CLocMgr* manager : {static_cast<CLocMgr*>(&m_rests), static_cast<CLocMgr*>(&m_keys),
                             static_cast<CLocMgr*>(&m_clefs)})
        manager->Sort();
    TrimDotsByRests();
    RemoveKeySignaturesOnHeads();
    ResolveFeatureMarks();
    ResolveMarksBetweenStaves();
}

// One pass over rests and chords together, relying on both running from right to left within a
// stave. A chord is trimmed when its heads end less than about half the stave parameters' Height
// before the rest: with Height 40 and a rest starting at 300, heads ending at 280 to 299 qualify.
void CLocContext::TrimDotsByRests() {
    try {
        int stave = 0, chord = 0;
        for (int i = 0; i < m_rests.GetCount(); ++i) {
            const TLocMgrData& rest = m_rests.GetItem(i);
            const int kind = rest.value & 0xF;
            if (kind != 5 && kind != 6) continue;
            // The cursor cannot go back, so a rest of an earlier stave is passed over, as is one
            // with a negative stave.
            if (rest.stave < stave) continue;
            if (rest.stave >= kStaves || !m_staves[size_t(rest.stave)]) continue;
            CStaveRecord& record = *m_staves[size_t(rest.stave)];
            if (rest.stave > stave) stave = rest.stave, chord = 0;
            const int h = record.Params().Height() / 2;
            const int left = rest.rect[0];
            const TRect rect{rest.rect[0], rest.rect[1], rest.rect[2], rest.rect[3]};
            for (; chord < record.Count(); ++chord) {
                CLocStem& c = record.GetStem(chord);
                // This chord lies too far left for this rest but may suit a later one, so the
                // cursor stays on it.
                if (c.headsRect.right < left - h) break;
                if (c.headsRect.right < left) c.TrimDotsByRect(rect);
            }
        }
    } catch (const CLocExc& e) {
        // An exception ends this pass only; trims already made stay and ReconcileMarks goes on
        // with the next pass.
        LogException(e);
    }
}

// Settles accidentals that were read twice, as a key signature and as signs of note heads. Either
// the key is removed, or it stays and the heads give up the accidentals lying on it, so one glyph
// does not count for both.
void CLocContext::RemoveKeySignaturesOnHeads() {
    try {
        int stave = 0, chord = 0;
        // No step in the loop header: a removal shifts the next item into i, so only the paths
        // that keep the key advance it.
        for (int i = 0; i < m_keys.GetCount();) {
            const auto& key = static_cast<const TLocKeySignData&>(m_keys.GetItem(i));
            if (key.stave < stave || key.stave >= kStaves || !m_staves[size_t(key.stave)]) {
                ++i;
                continue;
            }
            if (key.stave > stave) stave = key.stave, chord = 0;
            CStaveRecord& record = *m_staves[size_t(stave)];
            const TRect r{key.rect[0], key.rect[1], key.rect[2], key.rect[3]};
            // Chords wholly right of this key are right of the keys after it too.
            while (chord < record.Count() && record.GetStem(chord).bounds.left >= r.right) ++chord;
            // The key's accidentals that heads' accidentals cover, and whether a head claims one as
            // its own (within a head's width of it).
            const int n = std::clamp(key.count, 0, TLocKeySignData::kMax);
            // Bit k stands for the key's accidental k. With three accidentals the key can go only
            // when this reaches 7; at 5 the second one is held by no head, so the key stays.
            uint32_t covered = 0;
            bool anyClaimed = false;
            for (int j = chord; j < record.Count(); ++j) {
                const CLocStem& c = record.GetStem(j);
                // Chords run leftwards, so the first one ending before the key's right edge closes
                // the search. Chords before it that merely start right of the key are skipped.
                if (c.bounds.right < r.right) break;
                if (c.bounds.left >= r.right) continue;
                for (int32_t h = 0; h < c.headCount && h < CLocStem::kHeads; ++h) {
                    const TNoteHead& head = c.heads[h];
                    if (head.accidental == -1 || !head.accidentalRect.Intersects(r)) continue;
                    // The gap is measured from the accidental's right edge to the head's left
                    // edge: a head 20 wide starting at 200 claims an accidental ending at 185, but
                    // not one ending at 180.
                    if (head.rect.left - head.accidentalRect.right < head.rect.Width()) anyClaimed = true;
                    for (int k = 0; k < n; ++k) {
                        const int32_t* a = key.accidentals[k];
                        if (head.accidentalRect.Intersects(TRect{a[0], a[1], a[2], a[3]})) covered |= 1u << k;
                    }
                }
            }
            // A key with a glyph no head holds is a key of its own.
            if (anyClaimed && (n == 0 || covered == (1u << n) - 1)) {
                m_keys.RemoveItem(i);  // the item that moves into i is examined next
                continue;
            }
            // The key stays, so the same chords are walked again and their heads lose the
            // accidentals that belong to it.
            for (int j = chord; j < record.Count(); ++j) {
                CLocStem& c = record.GetStem(j);
                if (c.bounds.right < r.right) break;
                if (c.bounds.left >= r.right) continue;
                bool removed = false;
                for (int32_t h = 0; h < c.headCount && h < CLocStem::kHeads; ++h) {
                    TNoteHead& head = c.heads[h];
                    if (head.accidental == -1 || !head.accidentalRect.Intersects(r)) continue;
                    // A key without listed accidentals has no boxes to compare, so meeting its
                    // whole rectangle is enough.
                    bool onKey = n == 0;
                    for (int k = 0; k < n && !onKey; ++k) {
                        const int32_t* a = key.accidentals[k];
                        onKey = head.accidentalRect.Intersects(TRect{a[0], a[1], a[2], a[3]});
                    }
                    if (!onKey) continue;
                    head.accidentalRect = TRect{};
                    head.accidental = -1;
                    head.accidentalPass = 0;
                    removed = true;
                }
                // The bounds are refreshed once per chord, after all its heads are done, because
                // the later passes measure overlap and distance from them.
                if (removed) c.UpdateBounds(1);
            }
            ++i;
        }
    } catch (const CLocExc& e) {
        LogException(e);
    }
}

// Bit n of a chord's marks goes with markRects[n]. A mark is first dropped when it coincides with
// a located symbol of another sort, then what remains is contested with the chords after it, so a
// mark cleared here no longer competes for this chord.
void CLocContext::ResolveFeatureMarks() {
    for (int s = 0; s < m_staveCount; ++s) {
        if (!m_staves[size_t(s)]) continue;
        CStaveRecord& record = *m_staves[size_t(s)];
        for (int j = 0; j < record.Count(); ++j) {
            CLocStem& c = record.GetStem(j);
            if (c.marks == 0) continue;
            // The finders overwrite the array on a hit, so it is loaded afresh from the chord
            // before each kind is tested; the chord's own rectangle is never altered.
            int32_t r[4];
            ToArray(c.markRects[1], r);
            if ((c.marks & 0x2) && (FindGuitarItemAt(r) || (ToArray(c.markRects[1], r), FindBeamAt(r)))) c.marks &= ~0x2u;
            ToArray(c.markRects[2], r);
            if ((c.marks & 0x4) && FindGuitarItemAt(r)) c.marks &= ~0x4u;
            ToArray(c.markRects[0], r);
            if ((c.marks & 0x1) && FindRestAt(r)) c.marks &= ~0x1u;
            static const std::pair<uint32_t, int> kShared[] = {{0x10, 4},   {0x20, 5},   {0x1, 0},   {0x2, 1},
                                                               {0x4, 2},    {0x8, 3},    {0x40, 6},  {0x80, 7},
                                                               {0x100, 8},  {0x200, 9},  {0x400, 10}, {0x800, 11}};
            for (const auto& [bit, kind] : kShared) ResolveSharedMark(record, j, bit, kind);
            if (c.marks & 0x80) {
                ToArray(c.markRects[7], r);
                int32_t copy[4] = {r[0], r[1], r[2], r[3]};
                if (FindRestAt(r) || FindDynamicsOrPedal(copy)) c.marks &= ~0x80u;
            }
        }
    }
}

// Settles one kind of mark that chord a and later chords both hold, leaving it with the chord it
// lies closer to. Earlier chords need no look, as they met this one on their own turn.
void CLocContext::ResolveSharedMark(CStaveRecord& record, int a, uint32_t bit, int kind) {
    CLocStem& A = record.GetStem(a);
    if ((A.marks & bit) == 0) return;
    for (int b = a + 1; b < record.Count(); ++b) {
        CLocStem& B = record.GetStem(b);
        const bool overlap = (A.bounds.left >= B.bounds.left && A.bounds.left <= B.bounds.right) ||
                             (A.bounds.right >= B.bounds.left && A.bounds.right <= B.bounds.right) ||
                             (B.bounds.left >= A.bounds.left && B.bounds.left <= A.bounds.right);
        // Neighbours in the list are neighbours on the page, so the first chord that shares no
        // columns with A ends the search.
        if (!overlap) break;
        if ((B.marks & bit) == 0) continue;
        const TRect& ma = A.markRects[kind];
        const TRect& mb = B.markRects[kind];
        const bool intersect = std::max(ma.left, mb.left) < std::min(ma.right, mb.right) &&
                               std::max(ma.top, mb.top) < std::min(ma.bottom, mb.bottom);
        if (!intersect) continue;
        // The distance runs from the chord's edge on the mark's side to the mark's far edge. With
        // A's top at 100, B's at 110 and both marks starting at 80, the distances are 20 and 30
        // and B loses the mark. On a tie the later chord loses.
        const int dA = IsAboveKind(kind) ? A.bounds.top - ma.top : ma.bottom - A.bounds.bottom;
        const int dB = IsAboveKind(kind) ? B.bounds.top - mb.top : mb.bottom - B.bounds.bottom;
        if (dA > dB) A.marks &= ~bit;
        else B.marks &= ~bit;
        // Once A has lost the mark it has nothing left to contest; while it keeps it, further
        // overlapping chords must still be checked.
        if ((A.marks & bit) == 0) return;
    }
}

// A mark in the gap between two staves can be held by a chord above it and by one below it. Each
// pair couples a kind below a chord with its counterpart above a chord of the next stave, and one
// side gives way.
void CLocContext::ResolveMarksBetweenStaves() {
    static const struct {
        uint32_t below;
        int belowKind;
        uint32_t above;
        int aboveKind;
    } kPairs[] = {{0x20, 5, 0x10, 4}, {0x80, 7, 0x1, 0}, {0x2000, 13, 0x1000, 12}, {0x8000, 15, 0x4000, 14}};
    for (int s = 0; s + 1 < kStaves && s < m_staveCount; ++s) {
        if (!m_staves[size_t(s)] || !m_staves[size_t(s + 1)]) continue;
        CStaveRecord& record = *m_staves[size_t(s)];
        for (int j = 0; j < record.Count(); ++j) {
            CLocStem& c = record.GetStem(j);
            for (const auto& p : kPairs) {
                if ((c.marks & p.below) == 0) continue;
                int32_t r[4];
                ToArray(c.markRects[p.belowKind], r);
                if (ClaimMarkForNextStave(r, p.above, p.aboveKind, s + 1, c)) c.marks &= ~p.below;
            }
        }
    }
}

// Returns 1 when a chord of stave n keeps the mark, and the caller then clears its own bit. It
// returns 0 otherwise, and may by then have cleared the bit on chords of stave n that lie farther
// from their mark than the asking chord does.
int CLocContext::ClaimMarkForNextStave(const int32_t r[4], uint32_t bit, int kind, int n, const CLocStem& asking) {
    if (n < 0 || n >= kStaves || !m_staves[size_t(n)]) return 0;
    CStaveRecord& record = *m_staves[size_t(n)];
    const int w = record.Params().HollowHeadWidth();
    const int rx = (r[0] + r[2]) / 2, ry = (r[1] + r[3]) / 2;
    for (int j = 0; j < record.Count(); ++j) {
        CLocStem& c = record.GetStem(j);
        const int cx = (c.bounds.left + c.bounds.right) / 2;
        // Only a chord centred within a hollow head's width of the mark can contend for it.
        if (std::abs(cx - rx) >= w || (c.marks & bit) == 0) continue;
        const TRect& m = c.markRects[kind];
        if (Meets(TRect{r[0], r[1], r[2], r[3]}, m)) {
            const int dA = std::abs((asking.bounds.top + asking.bounds.bottom) / 2 - ry);
            const int dC = std::abs((c.bounds.top + c.bounds.bottom) / 2 - (m.top + m.bottom) / 2);
            // Distances are between vertical centres; a tie goes to the chord of the lower stave.
            if (dA >= dC) return 1;
            c.marks &= ~bit;
        }
        // The chords that follow lie farther left, so once the asking mark is more than two head
        // widths right of this chord's mark none of them can match.
        if (rx > (m.left + m.right) / 2 + 2 * w) break;
    }
    return 0;
}
