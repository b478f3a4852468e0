/*
 * Keeps the state of one stem and its chord: heads in fixed slots, the order that ranks them, and
 * the counts and rectangles derived from them. Heads fill the first headCount slots without gaps,
 * and `order` holds slot indices, so moving a head makes the order stale. After a change to slots,
 * OrderHeads must run before UpdateDirection, which reads the side counts, and UpdateBounds(1)
 * must refresh the rectangles. The bulk removals do both steps themselves; RemoveHead repairs
 * order and counts but leaves the rectangles to its caller.
 */
#include "recognition/stems/LocStem.h"

#include <algorithm>
#include <cstddef>

#include "recognition/locate/LocExc.h"

// The beam search skips chords with no end stroke reading one cache line for both ends.
static_assert((offsetof(CLocStem, tracers) + offsetof(TStrokeTracer, found)) / 64 ==
                  (offsetof(CLocStem, tracers) + sizeof(TStrokeTracer) + offsetof(TStrokeTracer, found)) / 64,
              "both tracers' found flags on one cache line");

TRect LocRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return TRect{left, top, right, bottom}; }

TRect UnionLocRects(const TRect& a, const TRect& b) {
    // An empty rectangle adds nothing, so a union can be built up from TRect{} without being
    // dragged to the origin.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

void TStrokeTracer::Clear() {
    // The whole object is replaced by a fresh one, so the context pointer has to be carried over
    // by hand.
    CLocContext* kept = context;
    *this = TStrokeTracer(kept);
}

void TNoteHead::Clear() {
    CLocContext* kept = context;
    *this = TNoteHead(kept);
}

void TNoteHead::Init(int32_t position, const TRect& rect) {
    // Clear runs before the arguments are stored, so `rect` must not refer to this head's own
    // rectangle.
    Clear();
    valid = 1;
    this->rect = rect;
    this->position = position;
}

CLocStem::CLocStem(CLocContext* context) {
    // Reset keeps the pointers bound here, so a stem can be reset and reused without binding it
    // again.
    BindContext(context);
    Reset();
}

void CLocStem::BindContext(CLocContext* context) {
    this->context = context;
    for (TStrokeTracer& tracer : tracers) tracer.context = context;
    for (TNoteHead& head : heads) head.context = context;
}

void CLocStem::ClearHeadSlots() {
    for (TNoteHead& head : heads) head.Clear();
    // -1 marks a rank with no head, which OrderedHead answers with null.
    std::fill(std::begin(order), std::end(order), int8_t(-1));
}

void CLocStem::Reset() {
    valid = 0;
    shared = 0;
    freeEndFlags = 0;
    stem = firstRect = bounds = TRect{};
    direction = 0;
    for (TStemEnd& end : ends) end = TStemEnd{};
    for (TStrokeTracer& tracer : tracers) tracer.Clear();
    ClearHeadSlots();
    headCount = 0;
    headsRect = headsAndAccidentalsRect = TRect{};
    filled = 1;
    stemless = 0;
    leftHeads = rightHeads = 0;
    ledgerCount = 0;
    ledgerRect = TRect{};
    dotCount = 0;
    dotsRight = 0;
    for (TRect& rect : markRects) rect = TRect{};
    marks = 0;
    freeEndRect = TRect{};
    emitted = 0;
}

TNoteHead& CLocStem::GetHead(int32_t i) {
    // The check is against the capacity, not headCount, so an unused slot can be fetched too.
    if (i < 0 || i >= kHeads) throw CLocExc_BadNumNote(i);
    return heads[i];
}

TNoteHead* CLocStem::OrderedHead(int32_t k) {
    // k is a rank in the sorted order, not a slot index.
    if (k < 0 || k >= kHeads || order[k] < 0) return nullptr;
    return &heads[order[k]];
}

void CLocStem::AddHead(int32_t position, const TRect& rect) {
    // The slots are a fixed array: a full chord takes no more.
    if (headCount < 0 || headCount >= kHeads) throw CLocExc_BadNumNote(headCount);
    heads[headCount].Init(position, rect);
    ++headCount;
    stemless = 1;
    // The first head replaces whatever bounds were left; later ones widen them. The stem rectangle
    // follows, so UpdateBounds, which starts from it, still covers the heads of a stemless chord.
    bounds = headCount == 1 ? rect : UnionLocRects(bounds, rect);
    headsRect = stem = bounds;
    valid = 1;
    OrderHeads();
}

void CLocStem::RemoveHead(int32_t i) {
    if (i < 0 || i >= headCount || headCount > kHeads) throw CLocExc_BadNumNote(i);
    // The order entry of slot i goes; the slots after it move down, and so do their entries.
    int k = 0;
    // Removing slot 0 from the order 2, 0, 1 leaves 1, 0; entries of -1 pass through unchanged.
    for (int j = 0; j < kHeads; ++j) {
        if (order[j] == i) continue;
        order[k++] = order[j] > i ? int8_t(order[j] - 1) : order[j];
    }
    while (k < kHeads) order[k++] = -1;
    // The side must be read before the slots move down, as slot i then holds another head.
    if (heads[i].left) --leftHeads;
    else --rightHeads;
    for (int j = i; j + 1 < headCount; ++j) heads[j] = heads[j + 1];
    --headCount;
    heads[headCount].Clear();
}

void CLocStem::RemoveHeadsOnSide(int32_t side) {
    // By each head's own side: the slots need not hold the left heads first.
    const int32_t removedLeft = side == 0 ? 1 : 0;
    // `kept` never runs ahead of j, so moving heads down overwrites none still to be read and
    // keeps their sequence.
    int32_t kept = 0;
    for (int j = 0; j < headCount && j < kHeads; ++j) {
        if (heads[j].left == removedLeft) continue;
        if (kept != j) heads[kept] = heads[j];
        ++kept;
    }
    if (kept == headCount) return;
    for (int j = kept; j < headCount && j < kHeads; ++j) heads[j].Clear();
    headCount = kept;
    OrderHeads();
    UpdateBounds(1);
}

void CLocStem::RemoveHeadsOfKind(int32_t hollow) {
    // A non-zero `hollow` drops the heads whose `filled` is 0; zero drops those where it is 1.
    const int32_t removedFilled = hollow ? 0 : 1;
    int32_t kept = 0;
    for (int j = 0; j < headCount; ++j) {
        if (heads[j].filled == removedFilled) continue;
        if (kept != j) heads[kept] = heads[j];
        ++kept;
    }
    if (kept == headCount) return;
    for (int j = kept; j < headCount; ++j) heads[j].Clear();
    headCount = kept;
    OrderHeads();
    UpdateBounds(1);
}

void CLocStem::OrderHeads() {
    const int32_t count = std::clamp(headCount, 0, int32_t(kHeads));
    leftHeads = rightHeads = 0;
    for (int j = 0; j < count; ++j) (heads[j].left ? leftHeads : rightHeads) += 1;
    // Indices are sorted, not heads, so slots stay put. Positions 5, 9, 9 with slot 1 left and
    // slot 2 right of the stem give the order 2, 1, 0; full ties keep slot order.
    int8_t sorted[kHeads];
    for (int j = 0; j < count; ++j) sorted[j] = int8_t(j);
    // Higher positions first; on a tie the head right of the stem first.
    std::stable_sort(sorted, sorted + count, [&](int8_t a, int8_t b) {
        if (heads[a].position != heads[b].position) return heads[a].position > heads[b].position;
        return heads[a].left < heads[b].left;
    });
    std::fill(std::begin(order), std::end(order), int8_t(-1));
    std::copy(sorted, sorted + count, order);
}

void CLocStem::UpdateHeadRects() {
    headsRect = TRect{};
    for (int j = 0; j < headCount && j < kHeads; ++j) headsRect = UnionLocRects(headsRect, heads[j].rect);
    headsAndAccidentalsRect = headsRect;
    for (int j = 0; j < headCount && j < kHeads; ++j)
        if (heads[j].accidental != -1)
            headsAndAccidentalsRect = UnionLocRects(headsAndAccidentalsRect, heads[j].accidentalRect);
    // This can only widen the bounds; UpdateBounds rebuilds them afterwards and so lets them
    // shrink.
    bounds = UnionLocRects(bounds, headsAndAccidentalsRect);
}

void CLocStem::UpdateBounds(int32_t flag) {
    if (flag && headCount > 0) UpdateHeadRects();
    // Starts again from the stem, so removed heads no longer hold the bounds open. Dots move only
    // the right edge, and of the mark rectangles only the first is included.
    bounds = UnionLocRects(stem, headsAndAccidentalsRect);
    if (dotCount > 0) bounds.right = std::max(bounds.right, dotsRight);
    bounds = UnionLocRects(bounds, markRects[0]);
    if (freeEndFlags > 0) bounds = UnionLocRects(bounds, freeEndRect);
}

void CLocStem::UpdateDirection() {
    // Strokes decide first, end 0 before end 1, then heads that all stand on one side. With heads
    // on both sides the nearer stem end decides: a stem from 100 to 200 with heads from 110 to 130
    // compares 10 with 70 and gives 1, as a tie does.
    if (ends[0].leftCount != 0 || ends[0].rightCount != 0) direction = 0;
    else if (ends[1].leftCount != 0 || ends[1].rightCount != 0) direction = 1;
    else if (leftHeads == 0) direction = 1;
    else if (rightHeads == 0) direction = 0;
    else direction = headsRect.top - stem.top <= stem.bottom - headsRect.bottom ? 1 : 0;
}

void CLocStem::SetMarkRect(int32_t k, const int16_t rect[4]) {
    if (k < 0 || k >= kMarks) throw CLocExc_BadNum(k);
    markRects[k] = TRect{rect[0], rect[1], rect[2], rect[3]};
}

TStrokeTracer& CLocStem::GetEndTracer(int32_t end) {
    // An end without a found stroke throws, so a caller never gets an empty trace to read.
    if (end < 0 || end > 1 || !tracers[end].found) throw CLocExc_NotRecognizedBeam();
    return tracers[end];
}

void CLocStem::ClearEndCounts(int32_t end) {
    if (end < 0 || end > 1) return;
    if (ends[end].leftCount != 0 || ends[end].rightCount != 0) ends[end].leftCount = ends[end].rightCount = 0;
}

int CLocStem::GetEndBand(int32_t end, int32_t side, int32_t& x, int32_t& top, int32_t& bottom) const {
    if (end < 0 || end > 1) return 0;
    const TStemEnd& e = ends[end];
    // With no stroke on that side the outputs are left untouched, so they may be read only after a
    // return of 1.
    if ((side == 0 ? e.leftCount : e.rightCount) < 1) return 0;
    x = side == 0 ? stem.left : stem.right;
    const int32_t inner = side == 0 ? e.innerLeft : e.innerRight;
    // The inner edge may lie above or below edgeY, so the two are sorted to keep top no greater
    // than bottom.
    top = std::min(e.edgeY, inner);
    bottom = std::max(e.edgeY, inner);
    return 1;
}
