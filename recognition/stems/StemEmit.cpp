// A settled stem chord written into the score and painted into the symbol mask.
#include <algorithm>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocEmitter.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/locate/SymbolMask.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/LocStem.h"
#include "score/symbols/notes/ArticulationSet.h"

namespace {

// The shortest duration code the score holds (a 128th).
constexpr int32_t kShortestCode = 9;
// Sent with 0 when the left side of the end has more beams and 1 when the right side has; equal
// sides send nothing.
constexpr int32_t kParamBeamSide = 5;

// Mark bits and the articulation byte each sets, in the order applied (a later bit of a pair wins).
struct TMarkByte {
    uint32_t bit;
    CArticulationSet::Index index;
    int value;
};
// Bits 0x4 and 0x8 are absent because they are fermatas, which EmitToScore passes on through a
// call of their own.
constexpr TMarkByte kMarkBytes[] = {
    {0x1, CArticulationSet::kBowing, -2},          {0x2, CArticulationSet::kBowing, -1},
    {0x10, CArticulationSet::kAccent, -1},         {0x20, CArticulationSet::kAccent, 1},
    {0x40, CArticulationSet::kSoftAccent, -1},     {0x80, CArticulationSet::kSoftAccent, 1},
    {0x100, CArticulationSet::kTenuto, -1},        {0x200, CArticulationSet::kTenuto, 1},
    {0x400, CArticulationSet::kStaccato, -1},      {0x800, CArticulationSet::kStaccato, 1},
    {0x1000, CArticulationSet::kMordent, -1},      {0x2000, CArticulationSet::kMordent, 1},
    {0x4000, CArticulationSet::kInvertedMordent, -1}, {0x8000, CArticulationSet::kInvertedMordent, 1},
};

void Paint(CSymbolMask& mask, const TRect& r) {
    const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
    mask.PaintRect(rect);
}

}  // namespace

// Beams take precedence over flags, and the side with more beams decides: 1 left and 2 right give
// 2 + 4 = 6. A filled head with neither gives 4, a negative flag count being taken as 0, and 6
// flags would give 10 but are held to 9.
int32_t CLocStem::DurationCode(int32_t end) const {
    if (stemless) return 2;
    if (!filled) return 3;
    const TStemEnd& e = ends[end == 0 ? 0 : 1];
    int32_t code = 0;
    if (e.leftCount > 0 || e.rightCount > 0) code = std::max(e.leftCount, e.rightCount) + 4;
    else code = std::max(freeEndFlags, 0) + 4;
    return std::min(code, kShortestCode);
}

void CLocStem::EmitToScore(ILocEmitter& emitter, int c, CStaveParams&, int32_t staveOffset, int32_t end,
                           CBeamChunkData* beam) {
    if (headCount <= 0) return;
    end = end == 0 ? 0 : 1;
    const int32_t code = DurationCode(end);
    // Has to come before the note loop, which fetches the heads through OrderedHead.
    OrderHeads();
    int32_t x = stem.left - 1;
    for (int32_t i = 0; i < headCount; ++i) x = std::min(x, GetHead(i).rect.left);
    const bool up = direction == 0;
    // On refusal no notes, marks or length are sent and `emitted` keeps its value, though the
    // heads have already been reordered.
    if (!emitter.AddStem(c, x, code, dotCount, up, beam)) return;
    const TStemEnd& e = ends[end];
    if (e.leftCount > e.rightCount) emitter.SetStemParam(kParamBeamSide, 0);
    else if (e.rightCount > e.leftCount) emitter.SetStemParam(kParamBeamSide, 1);

    CArticulationSet articulations;
    articulations.Init(context ? context->Settings() : nullptr);
    for (const TMarkByte& m : kMarkBytes)
        if (marks & m.bit) articulations.Set(m.index, m.value);
    emitter.SetStemArticulations(articulations);
    if (marks & 0x4) emitter.SetStemFermata(-1);
    if (marks & 0x8) emitter.SetStemFermata(1);

    // Shortened at the head end as the notes go out. Rows grow downward, so an up stem from 100 to
    // 180 with heads centred on rows 178 and 162 ends at 162, the centre of its highest head; a
    // down stem starts at the centre of its lowest.
    TRect length = stem;
    for (int32_t k = 0; k < headCount; ++k) {
        const TNoteHead* head = OrderedHead(k);
        if (head == nullptr) break;
        // The note's box is widened sideways to take in the stem but keeps the head's own rows.
        const int32_t note[4] = {std::min(head->rect.left, stem.left), head->rect.top,
                                 std::max(head->rect.right, stem.right), head->rect.bottom};
        // A nonzero offset from the caller overrides the one stored with each head.
        const int32_t selector = staveOffset != 0 ? staveOffset : head->staveOffset;
        // The mask keeps the low byte, so an accidental of -1 (none) goes out as 255.
        emitter.AddNote(head->position, head->accidental & 0xFF, selector, note);
        const int32_t centre = (head->rect.top + head->rect.bottom) / 2;
        if (up) length.bottom = std::min(length.bottom, centre);
        else length.top = std::max(length.top, centre);
    }
    const int32_t r[4] = {length.left, length.top, length.right, length.bottom};
    emitter.SetStemLength(c, up, r);
    emitted = 1;
}

// With flag 0 the stem, its flags, the heads and all their accidentals are painted; with any other
// flag only accidentals whose accidentalPass is set.
void CLocStem::MarkInMask(CSymbolMask& mask, int flag, CStaveParams& params) {
    const int32_t s = params.Stave() ? params.Stave()->spacing : 0;
    if (flag == 0) {
        // Each side grows by the stem's own width, at least 2 pixels: a stem 3 wide is painted 9
        // wide.
        const int32_t grow = std::max(stem.Width(), 2);
        Paint(mask, TRect{stem.left - grow, stem.top - s / 4, stem.right + grow, stem.bottom + s / 4});
        if (freeEndFlags > 0) Paint(mask, freeEndRect);
    }
    for (int32_t i = 0; i < headCount; ++i) {
        const TNoteHead& head = GetHead(i);
        const bool hasAccidental = head.accidental != -1 && !head.accidentalRect.IsEmpty();
        if (flag != 0) {
            if (hasAccidental && head.accidentalPass != 0) Paint(mask, head.accidentalRect);
            continue;
        }
        TRect r = head.rect;
        // A quarter of the height is added above and below, so a head 20 rows high covers 30
        // before the staff lines are considered.
        const int32_t grow = r.Height() / 4;
        r.top -= grow;
        r.bottom += grow;
        if (params.Stave() != nullptr) {
            TStaffLineSample lines;
            lines.x = (r.left + r.right) / 2;
            lines.lineCount = 5;
            InterpolateStaffLines(lines, *params.Stave());
            const int n = std::clamp(lines.lineCount, 0, 12);
            // Onto a staff line close outside the box, so that no sliver of the head stays.
            for (int k = 0; k < n; ++k)
                if (lines.y[k] < r.bottom && r.bottom - lines.y[k] < s / 4) {
                    // The grown edge is drawn back to the line: with spacing 20 the limit is 5, so
                    // a bottom at 105 moves to a line at 102 but ignores one at 99. The first line
                    // that matches in index order wins.
                    r.bottom = lines.y[k];
                    break;
                }
            for (int k = 0; k < n; ++k)
                if (lines.y[k] > r.top && lines.y[k] - r.top < s / 4) {
                    r.top = lines.y[k];
                    break;
                }
        }
        Paint(mask, r);
        if (hasAccidental) Paint(mask, head.accidentalRect);
    }
}
