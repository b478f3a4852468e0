// The accidentals in front of a chord's heads.
#include <algorithm>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/HeadSearch.h"
#include "recognition/stems/LocStem.h"

namespace {
// The accidentals in front of the heads, through the page recognizer's test with its own profile
// buffer and the stave's lines at the chord; boxes and values in and out as there.
bool FindNoteAccidentals(CLocContext* context, int16_t (*boxes)[4], int32_t* values, int32_t count,
                         const CStaveParams& params) {
    // Without a recognizer or a stave there is nothing to test with, and an empty list would leave
    // heads[0], read below, unset. Boxes and values then stay as they came.
    CPageRecognizer* recognizer = context != nullptr ? context->Owner() : nullptr;
    const TStaveRecord* stave = params.Stave();
    if (recognizer == nullptr || stave == nullptr || count <= 0) return false;
    TShortRect heads[CLocStem::kHeads];
    for (int32_t k = 0; k < count; ++k) heads[k] = TShortRect{boxes[k][0], boxes[k][1], boxes[k][2], boxes[k][3]};
    TStaffLineSample lines{};
    // The lines are sampled once, at the left edge of the first box, and serve the whole chord.
    lines.x = heads[0].left;
    InterpolateStaffLines(lines, *stave);
    CAccidentalFinder accidentals = recognizer->AccidentalFinder();
    const bool found =
        accidentals.RecognizeNoteAccidentals(heads, values, count, accidentals.SignProfile(), lines);
    for (int32_t k = 0; k < count; ++k) {
        boxes[k][0] = heads[k].left;
        boxes[k][1] = heads[k].top;
        boxes[k][2] = heads[k].right;
        boxes[k][3] = heads[k].bottom;
    }
    return found;
}
}  // namespace

// Gathers the heads in OrderedHead order, hands over their boxes and positions, and stores the
// accidentals that come back. Returns how many heads got one.
int CLocStem::FindAccidentals(CStaveParams& params, int pass) {
    int16_t boxes[kHeads][4];
    int32_t values[kHeads];
    TNoteHead* ordered[kHeads];
    int32_t n = 0;
    for (int32_t k = 0; k < headCount && k < kHeads; ++k) {
        TNoteHead* head = OrderedHead(k);
        if (head == nullptr) break;
        ordered[n] = head;
        // The box of a head right of the stem starts at the stem's left edge, so the columns
        // before it lie in front of the stem, not between stem and head.
        boxes[n][0] = int16_t(head->left ? head->rect.left : stem.left);
        boxes[n][1] = int16_t(head->rect.top);
        boxes[n][2] = int16_t(head->rect.right);
        boxes[n][3] = int16_t(head->rect.bottom);
        values[n] = head->position;
        ++n;
    }
    if (n == 0 || !FindNoteAccidentals(context, boxes, values, n, params)) return 0;
    int found = 0;
    for (int32_t k = 0; k < n; ++k) {
        // The values went in as staff positions and are read here as results: zero leaves the
        // head's accidental fields untouched.
        if (values[k] == 0) continue;
        TNoteHead& head = *ordered[k];
        head.accidental = values[k];
        head.accidentalRect = TRect{boxes[k][0], boxes[k][1], boxes[k][2], boxes[k][3]};
        head.accidentalPass = pass;
        // The right bound is not widened, since accidentals stand in front of the heads.
        bounds.left = std::min(bounds.left, head.accidentalRect.left);
        bounds.top = std::min(bounds.top, head.accidentalRect.top);
        bounds.bottom = std::max(bounds.bottom, head.accidentalRect.bottom);
        ++found;
    }
    return found;
}
