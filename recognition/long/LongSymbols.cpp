// The long-symbol store: the page search for seeds, the clean-up of the arcs found and the
// emission of arcs, hairpins, tuplets and endings.
#include "recognition/long/LongSymbols.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "edit/PropertiesOwner.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocEmitter.h"
#include "recognition/long/LongRuns.h"
#include "recognition/long/TupletNumbers.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

namespace {

// Arcs whose ends lie closer than this, of opposite bulge, are two halves of one closed shape.
constexpr double kClosedEnds = 10;
// How far a rectangle may stand beyond a tuplet's box and still be part of it.
constexpr int32_t kTupletMargin = 10;

// Searches the page stave by stave for long symbols, weeds out false ones and writes the rest to
// the score. Find scans a band of rows around each stave and offers each long black run to the
// detectors for endings, tuplet brackets, hairpins and arcs; CleanUpArcs then drops arcs that pair
// into closed shapes. EmitToScore comes last and tests what was found against grace notes, rests,
// pedals and guitar items. The detectors share the stave set by BindStave, so m_stave, m_params
// and m_index must be bound before sizes are asked for. Tuplets are also indexed by bands of rows,
// which must match m_tuplets.
double Distance(const int32_t a[2], const int32_t b[2]) { return std::hypot(double(a[0] - b[0]), double(a[1] - b[1])); }

// An end of a ring's upper half above one of its lower half, at most `most` rows apart, joined by
// ink row by row: the outline between where the two halves were traced to.
bool JoinedByInk(const CRleImage* image, const int32_t upper[2], const int32_t lower[2], int32_t most) {
    if (image == nullptr || std::abs(upper[0] - lower[0]) > 3 || upper[1] > lower[1] || lower[1] - upper[1] > most)
        return false;
    // Two columns of slack on each side: ends at 100 and 102 are searched over columns 98 to 104.
    const int32_t left = std::min(upper[0], lower[0]) - 2, right = std::max(upper[0], lower[0]) + 3;
    // Both end rows are included, and a single row without ink breaks the joint.
    for (int32_t y = upper[1]; y <= lower[1]; ++y)
        if (qvlong::CountBlack(*image, left, y, right, y + 1) == 0) return false;
    return true;
}

// Two arcs of opposite bulge that close into a ring: the one bulging up over the other, each end
// joined to the other's by the outline.
bool ClosedByOutline(const CRleImage* image, const CArcheInfo& a, const CArcheInfo& b, int32_t most) {
    // The caller must pass arcs of opposite bulge, as CleanUpArcs does; otherwise crown and foot
    // have no meaning. The order of a and b does not matter.
    const CArcheInfo& crown = a.bulgesDown == 0 ? a : b;
    const CArcheInfo& foot = a.bulgesDown == 0 ? b : a;
    return JoinedByInk(image, crown.leftEnd, foot.leftEnd, most) &&
           JoinedByInk(image, crown.rightEnd, foot.rightEnd, most);
}

}  // namespace

TLongBox TLongBox::Intersect(const TLongBox& o) const {
    const TLongBox r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    // Boxes that do not overlap give the default box rather than one with crossed edges.
    return r.IsEmpty() ? TLongBox{} : r;
}

TLongBox TLongBox::Union(const TLongBox& o) const {
    // A zero box means nothing collected yet. Without this test a union begun from it would be
    // stretched to the page's corner.
    if (IsZero()) return o;
    if (o.IsZero()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

// The side of the bulge comes from inner and the other side from the end points, so both must be
// set before. Ends in rows 100 and 104 with a bulge down to 120 give rows 100 to 120.
void CArcheInfo::UpdateExtent() {
    extent.left = leftEnd[0];
    extent.right = rightEnd[0];
    if (bulgesDown) {
        extent.top = std::min(leftEnd[1], rightEnd[1]);
        extent.bottom = inner.bottom;
    } else {
        extent.top = inner.top;
        extent.bottom = std::max(leftEnd[1], rightEnd[1]);
    }
}

// The outer edge is replaced, not widened, so a corrected half can also pull the box in, while its
// rows only grow. The halves may come in either order: {10, 50, 40, 60} on the left and {70, 48,
// 100, 58} on the right give {10, 48, 100, 60}.
void CTuplet::SetLeftHalf(const TLongBox& half) {
    leftHalf = half;
    if (box.IsZero()) {
        box = half;
        return;
    }
    box.left = half.left;
    box.top = std::min(box.top, half.top);
    box.bottom = std::max(box.bottom, half.bottom);
}

void CTuplet::SetRightHalf(const TLongBox& half) {
    rightHalf = half;
    if (box.IsZero()) {
        box = half;
        return;
    }
    box.right = half.right;
    box.top = std::min(box.top, half.top);
    box.bottom = std::max(box.bottom, half.bottom);
}

// The search covers the bracket's own rows and as many again on the side it points to: a box in
// rows 100 to 112 with side > 0 is searched down to 124. With both halves present the columns are
// those between them; with one, gap columns next to it.
TLongBox CTuplet::GetNumberSearchBox(int32_t gap) const {
    TLongBox r;
    const int32_t height = box.bottom - box.top;
    if (side > 0) {
        r.top = box.top;
        r.bottom = box.bottom + height;
    } else {
        r.top = box.top - height;
        r.bottom = box.bottom;
    }
    if (IsComplete()) {
        r.left = leftHalf.right + 1;
        r.right = rightHalf.left;
    } else if (gap < 1) {
        // With one half missing, the width must come from gap, so without it there is nothing to
        // search.
        return {};
    } else if (!leftHalf.IsZero()) {
        r.left = leftHalf.right + 1;
        r.right = r.left + gap;
    } else {
        r.right = rightHalf.left;
        r.left = r.right - gap;
    }
    return r;
}

// The bands hold positions in m_tuplets, so both must be emptied together, or TupletsNear would
// return positions that no longer exist.
void CLongSymbols::RemoveAll() {
    m_arcs.clear();
    m_tuplets.clear();
    m_tupletBands.clear();
    m_endings.clear();
}

void CLongSymbols::AddTuplet(std::unique_ptr<CTuplet> tuplet) {
    tuplet->SetNumber(tuplet->number);
    // The inner max keeps the range valid when no stave is known, as std::clamp requires its upper
    // limit not to lie below the lower one.
    tuplet->stave = std::clamp(tuplet->stave, 0, std::max(m_count - 1, 0));
    m_tuplets.push_back(std::move(tuplet));
    IndexTuplet(m_tuplets.size() - 1);
}

namespace {

constexpr int32_t kTupletBandRows = 128;

// Rows above the page fall into band 0; row 300 falls into band 2.
size_t BandOf(int32_t y) { return size_t(std::max(y, 0) / kTupletBandRows); }

}  // namespace

// A tuplet is entered in each band it touches, margin included: rows 120 to 130 become 110 to 140
// and so bands 0 and 1. The box is read as it stands now, so one that later grows into other bands
// must be indexed again.
void CLongSymbols::IndexTuplet(size_t i) {
    const TLongBox& box = m_tuplets[i]->box;
    const size_t first = BandOf(box.top - kTupletMargin), last = BandOf(box.bottom + kTupletMargin);
    if (last >= m_tupletBands.size()) m_tupletBands.resize(last + 1);
    for (size_t b = first; b <= last; ++b) m_tupletBands[b].push_back(uint32_t(i));
}

// Returns candidates by band, not exact hits, so the caller still has to compare boxes.
std::vector<size_t> CLongSymbols::TupletsNear(int32_t top, int32_t bottom) const {
    std::vector<size_t> near;
    if (m_tupletBands.empty()) return near;
    const size_t first = BandOf(top - kTupletMargin);
    const size_t last = std::min(BandOf(bottom + kTupletMargin), m_tupletBands.size() - 1);
    for (size_t b = first; b <= last; ++b) near.insert(near.end(), m_tupletBands[b].begin(), m_tupletBands[b].end());
    // A tuplet in several bands is collected several times. Sorting and removing repeats leaves
    // each position once, in the order of m_tuplets.
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    return near;
}

bool CLongSymbols::TupletsOn() const {
    const IPropertiesOwner* settings = m_context->Settings();
    return settings != nullptr && settings->GetInternalBool(kOptionTuplets);
}

int32_t CLongSymbols::LineThickness() const { return m_stave != nullptr ? m_stave->lineThickness : 0; }

// The fallback of 20 keeps distances derived from the space from shrinking to zero when no usable
// stave is bound.
int32_t CLongSymbols::StaffSpace() const { return m_stave != nullptr && m_stave->spacing > 0 ? m_stave->spacing : 20; }

int32_t CLongSymbols::ReadNumberIn(TLongBox& box, int32_t most) const {
    TLongBox glyph = box;
    const int32_t value = ReadAnyNumberIn(glyph);
    // The upper limit is at least 10: most = 6 still accepts 10, and most = 12 accepts 12. On
    // refusal the caller's box is left as it was.
    if (value < 2 || value > std::max(most, 10)) return -1;
    box = glyph;
    return value;
}

int32_t CLongSymbols::ReadAnyNumberIn(TLongBox& box) const {
    if (box.IsEmpty()) return -1;
    TLongBox glyph = box;
    int32_t value = -1;
    // A reader function set in m_readNumber takes precedence and needs neither image nor stave
    // here. The built-in reader needs both.
    if (m_readNumber) {
        value = m_readNumber(glyph);
    } else {
        const CRleImage* image = m_context->Image();
        if (image == nullptr || image->RowList() == nullptr || m_stave == nullptr) return -1;
        value = CTupletNumberReader(*image, *m_stave).Read(glyph, box);
    }
    if (value < 0) return -1;
    box = glyph;
    return value;
}

// An index out of range leaves the previous binding in place, but a stave with invalid parameters
// is already bound when false is returned.
bool CLongSymbols::BindStave(int32_t i) {
    const TStaveTable* table = m_context->Table();
    if (table == nullptr || i < 0 || i >= std::min(table->staveCount, kMaxStaves)) return false;
    m_count = std::min({table->staveCount, kMaxStaves, CLocContext::kStaves});
    m_index = i;
    m_stave = &table->records[i];
    m_params = m_context->GetStave(i).Params();
    return m_params.IsValid() && m_params.Height() > 0;
}

bool CLongSymbols::SearchBand(int32_t i, int32_t& upper, int32_t& lower) {
    if (!BindStave(i)) return false;
    const TStaveTable& table = *m_context->Table();
    const CRleImage* image = m_context->Image();
    int32_t height = m_params.PageHeight();
    // The image's height steps in when the parameters carry no page height.
    if (height <= 0 && image != nullptr) height = image->Geometry().height;
    const int32_t x0 = m_stave->leftX;
    const int32_t h = m_params.Height();
    const int32_t top = TopAt(x0);
    // Without a neighbour above, the band begins two stave heights over the top line; otherwise
    // halfway to the previous stave's bottom. With top 400 and height 80 that is row 240, or 350
    // for a neighbour ending at 300.
    if (i == 0 || m_stave->splitFlags != 0) {
        upper = std::max(top - 2 * h, 0);
    } else {
        const CStaveParams& previous = m_context->GetStave(i - 1).Params();
        upper = (previous.TopLineAt(x0) + previous.Height() + top) / 2;
    }
    // Three heights from the top line are two below the bottom one. The flag is read from the next
    // stave, which reads the same flag for its upper limit, so both treat the space between them
    // alike.
    if (i == m_count - 1 || table.records[i + 1].splitFlags != 0) {
        lower = std::min(top + 3 * h, height);
    } else {
        const CStaveParams& next = m_context->GetStave(i + 1).Params();
        lower = (next.TopLineAt(x0) + top + h) / 2;
    }
    upper = std::clamp(upper, 0, height);
    lower = std::clamp(lower, 0, height);
    return upper < lower;
}

void CLongSymbols::Find() {
    m_context->Note("CLongSymbols::Find");
    const TStaveTable* table = m_context->Table();
    const CRleImage* image = m_context->Image();
    if (table == nullptr || image == nullptr || image->RowList() == nullptr) return;
    // The count is needed before the loop binds a stave, since AddTuplet clamps stave numbers by
    // it.
    m_count = std::min({table->staveCount, kMaxStaves, CLocContext::kStaves});
    if (TupletsOn()) FindBeamTuplets();
    for (int32_t i = 0; i < m_count; ++i) {
        int32_t upper = 0, lower = 0;
        if (SearchBand(i, upper, lower)) ScanStave(upper, lower);
    }
    // Clean-up waits for the last stave, because ProcessSeed skips seeds lying on arcs already in
    // m_arcs. Arcs removed earlier would be found again from their other rows.
    CleanUpArcs();
    if (TupletsOn()) {
        FinishTuplets();
        FindLoneTupletNumbers();
    }
}

// Seeds are black runs longer than three quarters of a hollow head in the band's rows (the widest
// row of a tie between two heads of a chord is shorter than a head): top down, then bottom up (the
// band's top row is not visited again).
void CLongSymbols::ScanStave(int32_t upper, int32_t lower) {
    const CRleImage& image = *m_context->Image();
    const int32_t width = image.Geometry().width;
    const int32_t x0 = std::clamp(m_stave->leftX, 0, width);
    const int32_t x1 = std::clamp(m_stave->rightX, 0, width);
    const int32_t w = HeadWidth();
    const auto scanRow = [&](int32_t y, bool topDown) {
        for (int32_t x = x0; x < x1;) {
            int16_t start = int16_t(x), end = 0;
            const int white = image.GetRowRunAt(start, end, y);
            // A run that does not advance x would repeat forever, so the row is given up.
            if (end <= x) break;
            // With a head of 20, runs from 16 columns are seeds, those of 7 to 15 are short seeds
            // and shorter ones are passed over.
            if (white == 0 && 4 * (end - start) > 3 * w) {
                m_minLimb = w / 2;
                ProcessSeed({start, y, end, topDown});
            } else if (white == 0 && 3 * (end - start) >= w) {
                ProcessShortSeed({start, y, end, topDown});
            }
            x = end;
        }
    };
    // The direction travels with the seed: ProcessSeed looks for endings and tuplet brackets in
    // the downward pass alone, so they are not searched twice from the same row.
    for (int32_t y = upper; y < lower; ++y) scanRow(y, true);
    for (int32_t y = lower - 1; y > upper; --y) scanRow(y, false);
}

void CLongSymbols::ProcessSeed(const TSeed& seed) {
    TStaffLineSample lines{};
    lines.x = (seed.left + seed.right) / 2;
    lines.lineCount = 5;
    InterpolateStaffLines(lines, *m_stave);
    // For a line thickness of 5 this is one row and for 10 it is two. Runs that close to a staff
    // line are taken for the line itself.
    const int32_t near = (LineThickness() / 5 + 2) / 2;
    for (int l = 0; l < 5; ++l)
        if (std::abs(seed.y - lines.y[l]) <= near) return;
    for (const auto& arc : m_arcs) {
        const TLongBox& b = arc->inner;
        if (b.top <= seed.y && seed.y <= b.bottom && seed.left <= b.right && seed.right >= b.left) return;
    }
    // The outcome of these two searches is not consulted, so the same run is still tried as a
    // hairpin and as an arc.
    if (seed.topDown) FindEnding(seed.left, seed.y, seed.right);
    if (seed.topDown && TupletsOn()) FindTupletBracket(seed.left, seed.y, seed.right);
    if (FindCrescendo(seed) || FindDiminuendo(seed)) return;
    FindArcAtSeed(seed);
}

// A run shorter than a seed inside the stave's span may be the crown of a tie shorter than a head
// between two heads.
void CLongSymbols::ProcessShortSeed(const TSeed& seed) {
    const int32_t m = (seed.left + seed.right) / 2;
    if (seed.y < TopAt(m) || seed.y > BottomAt(m)) return;
    TStaffLineSample lines{};
    lines.x = m;
    lines.lineCount = 5;
    InterpolateStaffLines(lines, *m_stave);
    const int32_t near = (LineThickness() / 5 + 2) / 2;
    for (int l = 0; l < 5; ++l)
        if (std::abs(seed.y - lines.y[l]) <= near) return;
    for (const auto& arc : m_arcs) {
        // The whole extent, down to the arc's ends, is compared here, where ProcessSeed compares
        // inner.
        const TLongBox& b = arc->extent;
        if (b.top <= seed.y && seed.y <= b.bottom && seed.left <= b.right && seed.right >= b.left) return;
    }
    FindShortTieInStave(seed);
}

void CLongSymbols::CleanUpArcs() {
    const size_t n = m_arcs.size();
    // Arcs are marked first and removed at the end, so that the positions a and b stay valid
    // during the comparison.
    std::vector<char> gone(n, 0);
    const CStaveParams* first = m_context->CountStaves() > 0 ? &m_context->GetStave(0).Params() : nullptr;
    const CRleImage* image = m_context->Image();
    const int32_t space = StaffSpace();
    for (size_t a = 0; a < n; ++a) {
        const CArcheInfo& arc = *m_arcs[a];
        if (gone[a] || arc.IsHairpin()) continue;
        // An arc bulging down entirely above the first stave's top line is dropped as part of a
        // title, together with later arcs of opposite bulge that lie higher and between its ends.
        const bool title = first != nullptr && arc.stave == 0 && arc.bulgesDown != 0 &&
                           arc.inner.bottom < first->TopLineAt(arc.inner.left);
        for (size_t b = a + 1; b < n; ++b) {
            const CArcheInfo& other = *m_arcs[b];
            if (gone[b] || other.IsHairpin() || (other.bulgesDown != 0) == (arc.bulgesDown != 0)) continue;
            if (title) {
                // One pair of close ends is enough. Left ends at (100, 200) and (106, 207) are
                // about 9.2 apart and remove both arcs, while (106, 208) is exactly 10 away and
                // does not.
                if (other.inner.bottom < arc.inner.bottom && other.inner.left > arc.leftEnd[0] &&
                    other.inner.right < arc.rightEnd[0])
                    gone[b] = 1;
            } else if (Distance(arc.leftEnd, other.leftEnd) < kClosedEnds ||
                       Distance(arc.rightEnd, other.rightEnd) < kClosedEnds ||
                       ClosedByOutline(image, arc, other, space)) {
                gone[a] = gone[b] = 1;
                break;
            }
        }
        if (title) gone[a] = 1;
    }
    size_t kept = 0;
    // Survivors move forward in their old order. When kept equals i the pointer is moved onto
    // itself, which std::unique_ptr survives unchanged.
    for (size_t i = 0; i < n; ++i)
        if (!gone[i]) m_arcs[kept++] = std::move(m_arcs[i]);
    m_arcs.resize(kept);
}

bool CLongSymbols::HitsTuplet(const TLongBox& r) const {
    for (const size_t i : TupletsNear(r.top, r.bottom)) {
        const CTuplet* t = m_tuplets[i].get();
        // Tuplets without a right half are passed over, as their box does not yet span the
        // bracket.
        if (t->box.IsZero() || t->rightHalf.IsZero()) continue;
        if (r.left >= t->box.left - kTupletMargin && r.right <= t->box.right + kTupletMargin &&
            r.top >= t->box.top - kTupletMargin && r.bottom <= t->box.bottom + kTupletMargin)
            return true;
    }
    return false;
}

// Of two hairpins that mostly cover each other the smaller goes; of two equal ones the later, so
// that one of them is written.
bool CLongSymbols::IsHairpinCovered(size_t i) const {
    const CArcheInfo& a = *m_arcs[i];
    for (size_t j = 0; j < m_arcs.size(); ++j) {
        const CArcheInfo& b = *m_arcs[j];
        if (j == i || b.kind != a.kind) continue;
        const int64_t common = a.inner.Intersect(b.inner).Area();
        if (common == 0) continue;
        const int64_t areaA = a.inner.Area(), areaB = b.inner.Area();
        // The common part must be at least half of each box. Areas of 100 and 150 sharing 80
        // qualify and the 100 goes; with equal areas j < i lets the earlier one stay, so the two
        // cannot remove each other.
        if (areaA <= 2 * common && areaB <= 2 * common && (areaA < areaB || (areaA == areaB && j < i))) return true;
    }
    return false;
}

bool CLongSymbols::IsTupletDuplicate(size_t i) const {
    const CTuplet& t = *m_tuplets[i];
    for (size_t j = 0; j < m_tuplets.size(); ++j) {
        const CTuplet& o = *m_tuplets[j];
        if (j == i || o.stave != t.stave || o.side != t.side) continue;
        bool precedes = false;
        // Kind 1 gives way only to an earlier one of its kind, kind 2 also to kinds 1 and 3, and
        // kind 0 to all of these. Kind 3 gives way to none, and though EmitToScore does not write
        // it, it still holds back kinds 2 and 0.
        switch (t.kind) {
            case 1: precedes = o.kind == 1 && j < i; break;
            case 2: precedes = o.kind == 1 || o.kind == 3 || (o.kind == 2 && j < i); break;
            case 0: precedes = o.kind == 1 || o.kind == 2 || o.kind == 3 || (o.kind == 0 && j < i); break;
            default: break;
        }
        if (!precedes) continue;
        // Number boxes decide when both are known, since brackets of neighbouring tuplets may
        // touch without being the same.
        const bool overlap = !t.numberBox.IsZero() && !o.numberBox.IsZero() ? t.numberBox.Touches(o.numberBox)
                                                                              : t.box.Touches(o.box);
        if (overlap) return true;
    }
    return false;
}

namespace {

bool MeetsItem(CLocMgr& manager, const TLongBox& r, bool raiseTop = false) {
    for (int i = 0; i < manager.GetCount(); ++i) {
        const int32_t* q = manager.GetItem(i).rect;
        // The raised top adds a sixth of the item's height: rows 60 to 120 count from 50. Touching
        // edges count as meeting.
        const int32_t top = raiseTop ? q[1] - (q[3] - q[1]) / 6 : q[1];
        if (r.left <= q[2] && q[0] <= r.right && r.top <= q[3] && top <= r.bottom) return true;
    }
    return false;
}

}  // namespace

bool CLongSymbols::IsGraceSlur(const CArcheInfo& arc) const {
    const int32_t s = m_context->StaffSpace(arc.stave);
    if (arc.IsHairpin() || arc.rightEnd[0] - arc.leftEnd[0] > 3 * s) return false;
    CLocMgrGraceNotes& graces = m_context->GraceNotes();
    for (int i = 0; i < graces.GetCount(); ++i) {
        // With a space of 20 and a left end at column 100, the grace note must start at 130 or
        // before and end at 80 or after; its rows are widened by 20 both ways.
        const int32_t* q = graces.GetItem(i).rect;
        // The arc leaves from under (or over) the grace note's head, a little left of its stem.
        if (q[0] <= arc.leftEnd[0] + 3 * s / 2 && arc.leftEnd[0] - s <= q[2] && q[1] - s <= arc.leftEnd[1] &&
            arc.leftEnd[1] <= q[3] + s)
            return true;
    }
    return false;
}

void CLongSymbols::DropArcsInWords(const std::vector<TLongBox>& words) {
    std::erase_if(m_arcs, [&words](const std::unique_ptr<CArcheInfo>& arc) {
        if (arc->IsHairpin()) return false;
        const TLongBox& e = arc->extent;
        return std::any_of(words.begin(), words.end(), [&e](const TLongBox& w) {
            // The word holds more ink than the arc: a tie read as a lone glyph is no letter's crown.
            return w.left - 2 <= e.left && e.right <= w.right + 2 && w.top - 2 <= e.top && e.bottom <= w.bottom + 2 &&
                   w.Area() >= 4 * e.Area();
        });
    });
}

void CLongSymbols::DropElisions(const std::vector<TLongBox>& gaps) {
    std::erase_if(m_arcs, [&gaps](const std::unique_ptr<CArcheInfo>& arc) {
        if (arc->IsHairpin() || arc->bulgesDown == 0) return false;
        const TLongBox& e = arc->extent;
        return std::any_of(gaps.begin(), gaps.end(), [&e](const TLongBox& g) {
            const int32_t line = g.bottom - g.top;
            // The arc must fill at least half the gap and may hang below it by half its height.
            // For a gap in columns 100 to 140 and rows 50 to 70 that means an arc 20 or more wide,
            // starting no higher than 50 and ending no lower than 80.
            return g.left - 3 <= e.left && e.right <= g.right + 3 && 2 * (e.right - e.left) >= g.right - g.left &&
                   g.top <= e.top && 2 * e.bottom <= 2 * g.bottom + line;
        });
    });
}

bool CLongSymbols::IsSkipped(const CArcheInfo& arc) {
    if (HitsTuplet(arc.extent) || IsGraceSlur(arc)) return true;
    int32_t extent[4];
    arc.extent.ToArray(extent);
    for (int32_t s = 0; s < m_context->CountStaves(); ++s)
        if (m_context->GetStave(s).IsArcAtStemEnds(extent)) return true;
    // The corners of the extent are passed here, not the arc's own end points.
    const int32_t start[2] = {extent[0], extent[1]}, end[2] = {extent[2], extent[3]};
    return m_context->Rests().IsArcInFermata(start, end);
}

bool CLongSymbols::SelectStave(ILocEmitter& emitter, int c, int32_t stave) const {
    // The range is tested before the emitter is asked. On false the callers skip the symbol.
    return stave >= 0 && stave < m_context->CountStaves() && emitter.SelectStave(c, stave);
}

// The emitted flag links the two passes of EmitToScore: it stays 0 when the stave cannot be
// selected or AddArc refuses the arc, and the second pass then tries again.
void CLongSymbols::EmitArc(CArcheInfo& arc, ILocEmitter& emitter, int c, bool slursAllowed) {
    if (!SelectStave(emitter, c, arc.stave)) return;
    int32_t inner[4];
    arc.inner.ToArray(inner);
    if (arc.IsHairpin()) {
        emitter.AddHairpin(c, inner, arc.kind == kLongCrescendo);
        arc.emitted = 1;
        return;
    }
    int32_t extent[4];
    arc.extent.ToArray(extent);
    arc.emitted = emitter.AddArc(c, arc.leftEnd, arc.rightEnd, arc.bulgesDown != 0, inner, extent, slursAllowed,
                                 arc.kind)
                      ? 1
                      : 0;
}

void CLongSymbols::EmitToScore(ILocEmitter& emitter, int c) {
    m_context->Note("CLongSymbols::EmitToScore");
    for (size_t i = 0; i < m_arcs.size(); ++i) {
        CArcheInfo& arc = *m_arcs[i];
        if (IsSkipped(arc) || (arc.IsHairpin() && IsHairpinCovered(i))) continue;
        // Slurs are barred in this first pass, so that the second can judge what is left against
        // the ties.
        EmitArc(arc, emitter, c, false);
    }
    // What was not written as a tie may be a slur, unless ties lie both above and below it.
    for (size_t i = 0; i < m_arcs.size(); ++i) {
        CArcheInfo& arc = *m_arcs[i];
        if (arc.emitted != 0 || MeetsItem(m_context->LongPedals(), arc.extent)) continue;
        bool higher = false, lower = false;
        for (const auto& tie : m_arcs) {
            // Only ties of the same stave that share columns with the arc count, and the arc
            // itself is left out.
            if (tie.get() == &arc || tie->kind != kLongTie || tie->stave != arc.stave) continue;
            if (tie->extent.left > arc.extent.right || tie->extent.right < arc.extent.left) continue;
            higher = higher || tie->inner.top < arc.inner.top;
            lower = lower || arc.inner.bottom < tie->inner.bottom;
        }
        // Arcs skipped in the first pass also arrive here with emitted at 0, so the same tests
        // must be repeated.
        if (IsSkipped(arc) || (arc.IsHairpin() && IsHairpinCovered(i))) continue;
        EmitArc(arc, emitter, c, !(higher && lower));
    }
    // This must come before EmitTuplets, which leaves out a tuplet whose box meets a remaining
    // pedal. It comes after the arcs, which are tested against the full pedal list.
    DropPedalLinesAtTupletNumbers();
    for (const int32_t kind : {1, 2, 0}) EmitTuplets(emitter, c, kind);
    for (const auto& ending : m_endings) {
        if (MeetsItem(m_context->Guitar(), ending->rect, true) || !SelectStave(emitter, c, ending->stave)) continue;
        int32_t rect[4];
        ending->rect.ToArray(rect);
        emitter.AddEnding(c, rect, ending->leftHook, ending->rightHook, ending->number);
    }
}

void CLongSymbols::DropPedalLinesAtTupletNumbers() {
    CLocMgrLongPedal& pedals = m_context->LongPedals();
    // Going backward keeps the positions still to be visited unchanged when an item is removed.
    for (int i = pedals.GetCount() - 1; i >= 0; --i) {
        const int32_t* q = pedals.GetItem(i).rect;
        for (const auto& t : m_tuplets) {
            const TLongBox& n = t->numberBox;
            if (!t->IsComplete() || t->kind == 3 || n.IsEmpty()) continue;
            const int32_t h = n.bottom - n.top;
            // A pedal counts as level with the number when it comes within half the number's
            // height: for rows 100 to 120 it must touch rows 90 to 130.
            if (q[1] > n.bottom + h / 2 || q[3] < n.top - h / 2) continue;
            // The line may overlap the number by a quarter of its height or stop up to one height
            // away. With h = 20 and the number's left edge at 200, it must end between 180 and
            // 205.
            const bool before = q[2] <= n.left + h / 4 && n.left - q[2] <= h;
            const bool after = q[0] >= n.right - h / 4 && q[0] - n.right <= h;
            // A scan breaks the line beside a ratio, or joins its start to the number's last glyph.
            const auto along = [q](const TLongBox& half) {
                // More than half the pedal's length must run along the bracket half: columns 100
                // to 200 against 140 to 220 share 60, which is enough. Separate spans give a
                // negative share and fail.
                return 2 * (std::min(q[2], half.right) - std::max(q[0], half.left)) > q[2] - q[0];
            };
            if (!before && !after && !along(t->leftHalf) && !along(t->rightHalf)) continue;
            pedals.RemoveItem(i);
            // Item i is gone, so no further tuplet may be compared with it.
            break;
        }
    }
}

void CLongSymbols::EmitTuplets(ILocEmitter& emitter, int c, int32_t kind) {
    for (size_t i = 0; i < m_tuplets.size(); ++i) {
        const CTuplet& t = *m_tuplets[i];
        if (!t.IsComplete() || t.kind != kind || IsTupletDuplicate(i) || MeetsItem(m_context->LongPedals(), t.box))
            continue;
        if (!SelectStave(emitter, c, t.stave)) continue;
        const int32_t half = m_context->GetStave(t.stave).Params().Height() / 2;
        // The second row lies beyond the box on the side away from the number, by half a stave
        // height. For box rows 100 to 112 and a stave 80 high, side > 0 gives 112 and 60,
        // otherwise 100 and 152, so the rows are not in ascending order in the first case.
        const int32_t rect[4] = {t.box.left, t.side > 0 ? t.box.bottom : t.box.top, t.box.right,
                                 t.side > 0 ? t.box.top - half : t.box.bottom + half};
        emitter.AddTuplet(c, rect, t.number);
    }
}
