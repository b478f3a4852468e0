/*
 * Collects located symbols as owned items, one manager per kind, then writes them through an
 * emitter and paints their rectangles into a symbol mask. The add methods build an item and append
 * it, some of them first dropping or merging duplicates; barlines are inserted in place. EmitAll
 * sorts the list, selects a stave whenever it changes and hands each index to the virtual
 * EmitItem, which turns the item into an emitter call. The typed managers cast their items without
 * a check, so such a list may hold only items made by its own add method. Rests also look for dots
 * and fermatas while being emitted, and IsArcInFermata depends on that result.
 */
#include "recognition/locate/LocMgr.h"

#include <algorithm>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/SymbolMask.h"
#include "recognition/symbols/RestRecognizer.h"

namespace {
bool IsEmpty(const int32_t r[4]) { return r[0] >= r[2] || r[1] >= r[3]; }

// Rectangles are half-open: spans 0 to 10 and 10 to 20 give max(0, 10) < min(10, 20), which is
// false, so touching edges do not overlap. An empty rectangle overlaps nothing.
bool Overlap(const int32_t a[4], const int32_t b[4]) {
    if (IsEmpty(a) || IsEmpty(b)) return false;
    return std::max(a[0], b[0]) < std::min(a[2], b[2]) && std::max(a[1], b[1]) < std::min(a[3], b[3]);
}

void Copy(int32_t to[4], const int32_t from[4]) { std::copy(from, from + 4, to); }

void UniteRect(int32_t into[4], const int32_t r[4]) {
    into[0] = std::min(into[0], r[0]);
    into[1] = std::min(into[1], r[1]);
    into[2] = std::max(into[2], r[2]);
    into[3] = std::max(into[3], r[3]);
}

template <typename T>
std::unique_ptr<T> NewItem(int32_t stave, const int32_t rect[4], int32_t value) {
    auto item = std::make_unique<T>();
    item->stave = stave;
    Copy(item->rect, rect);
    item->value = value;
    return item;
}
}  // namespace

// Within a stave the order runs from right to left: left edges 10, 50 and 30 sort to 50, 30, 10.
int CLocMgr::Compare(int i, int j) const {
    const TLocMgrData& a = GetItem(i);
    const TLocMgrData& b = GetItem(j);
    if (a.stave < b.stave || (a.stave == b.stave && a.rect[0] > b.rect[0])) return -1;
    if (a.stave == b.stave && a.rect[0] == b.rect[0]) return 0;
    return 1;
}

void CLocMgr::Swap(int i, int j) {
    // Both calls are there for their range check, which throws before anything moves.
    GetItem(i);
    GetItem(j);
    std::swap(m_items[size_t(i)], m_items[size_t(j)]);
}

void CLocMgr::EmitItem(int, ILocEmitter&, int) {}

// The qualified call bypasses an overridden Sort, so managers whose Sort does nothing are sorted
// here too; Compare and Swap still dispatch virtually. Sorting by stave first is what makes one
// SelectStave per stave enough.
void CLocMgr::EmitAll(ILocEmitter& emitter, int c) {
    CLocMgr::SortItems();
    for (int i = 0; i < GetCount(); ++i) {
        // This stands outside the try block, so an exception from SelectStave ends the whole run,
        // while one from EmitItem costs only that item.
        if (i == 0 || GetItem(i).stave != GetItem(i - 1).stave) emitter.SelectStave(c, GetItem(i).stave);
        try {
            EmitItem(i, emitter, c);
        } catch (const CLocExc& e) {
            if (m_log) m_log->LogException(e);
        }
    }
}

void CLocMgr::MarkInMask(CSymbolMask& mask) {
    for (const auto& item : m_items) mask.PaintRect(item->rect);
}

void CLocMgr::AddItem(int32_t stave, const int32_t rect[4], int32_t value) {
    Append(NewItem<TLocMgrData>(stave, rect, value));
}

// The stave is not compared, so an item of another stave blocks the new one as well. An empty
// rectangle is added every time, since it overlaps nothing.
void CLocMgr::AddItemUnlessOverlapping(int32_t stave, const int32_t rect[4], int32_t value) {
    for (const auto& item : m_items)
        if (Overlap(item->rect, rect)) return;
    AddItem(stave, rect, value);
}

TLocMgrData& CLocMgr::GetItem(int i) const {
    if (i < 0 || size_t(i) >= m_items.size()) throw CLocExc_BadNum(i);
    return *m_items[size_t(i)];
}

// Ownership passes to the caller, and later items move down one index. A loop that removes while
// counting up must not advance after a removal.
std::unique_ptr<TLocMgrData> CLocMgr::RemoveItem(int i) {
    GetItem(i);
    std::unique_ptr<TLocMgrData> item = std::move(m_items[size_t(i)]);
    m_items.erase(m_items.begin() + i);
    return item;
}

void CLocMgr::SortItems() {
    const int n = GetCount();
    for (int p = 0; p + 1 < n; ++p) {
        int best = p;
        for (int j = p + 1; j < n; ++j)
            if (Compare(j, best) < 0) best = j;
        if (best != p) Swap(p, best);
    }
}

void CLocMgrGuitar::AddGuitarItem(int32_t stave, const int32_t rect[4]) {
    const int32_t r[4] = {rect[0], rect[1], rect[2] + 3, rect[3] + 3};
    AddItem(stave, r, 0);
}

void CLocMgrGuitarChord::AddChord(int32_t stave, const int32_t rect[4], const std::vector<uint8_t>& diagram) {
    auto item = NewItem<TLocGuitarChordData>(stave, rect, 0);
    item->diagram = diagram;
    Append(std::move(item));
}

void CLocMgrGuitarChord::EmitItem(int i, ILocEmitter& emitter, int c) {
    const auto& item = ItemAs<TLocGuitarChordData>(i);
    emitter.AddGuitarChord(c, item.rect, item.diagram);
}

void CLocMgrClef::EmitItem(int i, ILocEmitter& emitter, int c) {
    const TLocMgrData& item = GetItem(i);
    emitter.AddClef(c, item.rect, item.value);
}

void CLocMgrClef::MarkInMask(CSymbolMask& mask) {
    for (const auto& item : m_items) {
        int32_t r[4];
        Copy(r, item->rect);
        // The low byte is read as signed, so values of 0x80 and above are excluded before the low
        // four bits are tested: 0x01 and 0x11 pass, 0x81 does not.
        const int8_t low = int8_t(item->value & 0xFF);
        if (low >= 0 && (low & 0xF) == 1) {
            // A clef from 100 to 160 grows by 10 and is painted from 90 to 170. Only the copy
            // changes; the stored rectangle that EmitItem passes on stays as located.
            const int32_t grow = (r[3] - r[1]) / 6;
            r[1] -= grow;
            r[3] += grow;
        }
        mask.PaintRect(r);
    }
}

// The low byte of value keeps the requested count, with 0x200 added for flats, so three flats give
// 0x203. The count field holds only the rectangles stored: a request for 10 stores 8, and null
// rects store none.
void CLocMgrKeySign::AddKeySignature(int32_t stave, int32_t flats, int32_t count, const int16_t (*rects)[4]) {
    auto item = std::make_unique<TLocKeySignData>();
    item->stave = stave;
    item->flats = flats;
    item->value = flats != 0 ? 0x200 | (count & 0xFF) : count & 0xFF;
    // A non-null rects must have at least one row even when count is 0, because the first row is
    // read here regardless.
    if (rects != nullptr)
        for (int k = 0; k < 4; ++k) item->rect[k] = rects[0][k];
    const int n = rects != nullptr ? std::clamp(count, 0, TLocKeySignData::kMax) : 0;
    for (int i = 0; i < n; ++i) {
        const int32_t r[4] = {rects[i][0], rects[i][1], rects[i][2], rects[i][3]};
        Copy(item->accidentals[i], r);
        ++item->count;
        if (i == 0) Copy(item->rect, r);
        else UniteRect(item->rect, r);
    }
    Append(std::move(item));
}

void CLocMgrKeySign::EmitItem(int i, ILocEmitter& emitter, int c) {
    const auto& item = ItemAs<TLocKeySignData>(i);
    // The emitted number is that of the stored rectangles, not the one kept in value.
    emitter.AddKeySignature(c, item.rect, item.flats != 0 ? 32 : 128, item.count);
}

void CLocMgrKeySign::MarkInMask(CSymbolMask& mask) {
    for (int i = 0; i < GetCount(); ++i) {
        const auto& item = ItemAs<TLocKeySignData>(i);
        // Painting each accidental instead of the union leaves the gaps between them unmarked.
        for (int k = 0; k < item.count; ++k) mask.PaintRect(item.accidentals[k]);
    }
}

void TLocTimeSignData::AddRect(const int32_t r[4]) {
    if (glyphCount >= kMax) return;
    Copy(glyphs[glyphCount], r);
    // The first glyph replaces the bounding rectangle, because a union with the initial zeros
    // would stretch it to the page origin.
    if (glyphCount == 0) Copy(rect, r);
    else UniteRect(rect, r);
    ++glyphCount;
}

void CLocMgrTimeSign::AddTimeSignature(int32_t starts, int32_t stave, const int32_t rect[4], int32_t numerator,
                                       int32_t denominator) {
    if (starts == 0 && !m_items.empty()) {
        // The last item is the one at the end of the current order, so the rectangles of one
        // signature must be added before any sort. The stave is not compared when joining.
        auto& last = static_cast<TLocTimeSignData&>(*m_items.back());
        if (last.numerator == numerator && last.denominator == denominator) last.AddRect(rect);
        return;
    }
    auto item = NewItem<TLocTimeSignData>(stave, rect, 0);
    item->numerator = numerator;
    item->denominator = denominator;
    item->AddRect(rect);
    Append(std::move(item));
}

void CLocMgrTimeSign::EmitItem(int i, ILocEmitter& emitter, int c) {
    const auto& item = ItemAs<TLocTimeSignData>(i);
    emitter.AddTimeSignature(c, item.rect, item.numerator, item.denominator);
}

void CLocMgrTimeSign::MarkInMask(CSymbolMask& mask) {
    for (int i = 0; i < GetCount(); ++i) {
        const auto& item = ItemAs<TLocTimeSignData>(i);
        for (int k = 0; k < item.glyphCount; ++k) mask.PaintRect(item.glyphs[k]);
    }
}

// Overlapping rests of different kinds are both kept.
void CLocMgrRest::AddRest(int32_t stave, const int32_t rect[4], int32_t kind) {
    for (const auto& item : m_items)
        if (item->value == kind && Overlap(item->rect, rect)) return;
    Append(NewItem<TLocRestData>(stave, rect, kind));
}

// Code 4 copies the upper rectangle and returns -1, code 8 copies the lower and returns 1. Code
// 12, both found, returns 1 and leaves the fermata rectangle untouched, as does 0.
int32_t ApplyFermataCode(int32_t code, const int32_t above[4], const int32_t below[4], int32_t fermata[4]) {
    if (code == 4) Copy(fermata, above);
    else if (code == 8) Copy(fermata, below);
    if ((code & (4 | 8)) == 0) return 0;
    return code == 4 ? -1 : 1;
}

void CLocMgrRest::EmitItem(int i, ILocEmitter& emitter, int c) {
    auto& item = ItemAs<TLocRestData>(i);
    const int32_t* r = item.rect;
    int32_t code = 0;
    int32_t dots = 0;
    // Failures are caught here and not left to EmitAll, so the rest is still written, only without
    // its dots.
    try {
        if (m_context != nullptr) {
            const int32_t s = m_context->StaffSpace(item.stave);
            int32_t above[4] = {}, below[4] = {};
            code = m_context->FindFermatas(item.stave, r, above, below);
            ApplyFermataCode(code, above, below, item.fermata);
            CStaveParams& params = m_context->GetStave(item.stave).Params();
            int16_t* work[2] = {params.GetTransferRow(5), params.GetTransferRow(4)};
            // A whole or half rest's first dot may stand up to a staff space and a half clear of the
            // bar: the bar is narrower than the room the rest takes with its ledger stub.
            const bool bar = item.value == kRestWhole || item.value == kRestHalf;
            // With a staff space of 10 and a right edge at 100, the search spans 103 to 112, or
            // 103 to 122 for a whole or half rest, and starts 3 above the rest's top.
            int32_t window[4] = {r[2] + int32_t(0.3 * s), r[1] - int32_t(0.3 * s),
                                 r[2] + int32_t((bar ? 2.2 : 1.2) * s), r[3]};
            int32_t found = 0;
            for (int k = 0; k < 3; ++k) {
                if (!m_context->FindDot(window, work, int32_t(0.2 * s), int32_t(0.7 * s), 0, found)) break;
                ++dots;
                // Each further dot is sought from the position just found, over 1.2 staff spaces,
                // up to three dots in all.
                window[0] = found;
                window[2] = found + int32_t(1.2 * s);
            }
        }
    } catch (const CLocExc& e) {
        // Dots counted before the failure are discarded, but a fermata code already obtained is
        // kept. The context cannot be null here, since the block above does nothing without one.
        dots = 0;
        m_context->LogException(e);
    }
    int32_t unused[4] = {};
    // Called for its return value alone; the item's rectangle was already filled in the try block.
    const int32_t fermata = ApplyFermataCode(code, unused, unused, unused);
    emitter.AddRest(c, r[0], item.value, dots, r, fermata);
}

// Works only after the rests have been emitted, as their fermata rectangles are empty before that.
// Both ends must lie in the same grown rectangle: one spanning 100 to 140 accepts x from 80 up to,
// but not including, 160.
bool CLocMgrRest::IsArcInFermata(const int32_t start[2], const int32_t end[2]) const {
    for (const auto& p : m_items) {
        const auto& item = static_cast<const TLocRestData&>(*p);
        const int32_t* f = item.fermata;
        if (IsEmpty(f)) continue;
        const int32_t dx = (f[2] - f[0]) / 2;
        const int32_t dy = (f[3] - f[1]) / 2;
        const auto inside = [&](const int32_t pt[2]) {
            return pt[0] >= f[0] - dx && pt[0] < f[2] + dx && pt[1] >= f[1] - dy && pt[1] < f[3] + dy;
        };
        if (inside(start) && inside(end)) return true;
    }
    return false;
}

// The insertion point is the first item not before the new one, so left edges 10 and 50 take 30
// between them. This runs left to right, the reverse of Compare, so a sort breaks the order that
// later insertions rely on.
void CLocMgrBarline::AddBarline(int32_t stave, const int32_t rect[4]) {
    auto at = std::find_if(m_items.begin(), m_items.end(), [&](const std::unique_ptr<TLocMgrData>& item) {
        return item->stave > stave || (item->stave == stave && item->rect[0] >= rect[0]);
    });
    m_items.insert(at, NewItem<TLocMgrData>(stave, rect, 0));
}

// Items with any other value are skipped without an emitter call.
void CLocMgrJumps::EmitItem(int i, ILocEmitter& emitter, int c) {
    const TLocMgrData& item = GetItem(i);
    if (item.value == 'S') emitter.AddJump(c, item.rect, 6);
    else if (item.value == 'C') emitter.AddJump(c, item.rect, 8);
}

void CLocMgrMultiMeasureRests::EmitItem(int i, ILocEmitter& emitter, int c) {
    const TLocMgrData& item = GetItem(i);
    emitter.SetMultiMeasureRest(c, item.rect, item.value);
}

void CLocMgrGraceNotes::EmitItem(int i, ILocEmitter& emitter, int c) {
    const TLocMgrData& item = GetItem(i);
    emitter.AddGraceStem(c, item.rect, item.value);
}

void CLocMgrMeasureRepeat::EmitItem(int i, ILocEmitter& emitter, int c) {
    const TLocMgrData& item = GetItem(i);
    emitter.SetMeasureRepeat(c, item.rect, item.value);
}

// The steps are copied into the item, so the caller's vector may change or go away before
// emission.
void CLocMgrLongPedal::AddLongPedal(int32_t stave, const int32_t rect[4], const std::vector<int32_t>& steps) {
    auto item = NewItem<TLocLongPedalData>(stave, rect, 0);
    item->steps = steps;
    Append(std::move(item));
}

void CLocMgrLongPedal::EmitItem(int i, ILocEmitter& emitter, int c) {
    const auto& item = ItemAs<TLocLongPedalData>(i);
    emitter.AddLongPedal(c, item.rect, item.steps);
}
