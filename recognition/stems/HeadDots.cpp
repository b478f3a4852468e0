// The augmentation dots behind a chord's heads.
#include <algorithm>
#include <cstdlib>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/Flags.h"
#include "recognition/stems/HeadSearch.h"
#include "recognition/stems/LocStem.h"

namespace {

int32_t StaffSpace(const CStaveParams& params) { return params.Stave() ? params.Stave()->spacing : 0; }

}  // namespace

void CLocStem::DotRows(const TNoteHead& head, int32_t lowerLimit, int32_t& top, int32_t& bottom) {
    const int32_t hh = head.rect.Height(), centre = qvheads::CenterY(head.rect);
    if (head.position % 2 == 0) {
        top = std::max(lowerLimit, centre - hh);
        bottom = std::max(lowerLimit, centre + hh);
        return;
    }
    top = head.rect.top;
    bottom = head.rect.bottom;
    // A head in an outer space reaches half its height further out; its dot stays at its middle row.
    if (head.position > 134) top -= hh / 2;
    else if (head.position < 128) bottom += hh / 2;
}

void CLocStem::FindDots(CStaveParams& params, int32_t pastFlags) {
    if (context == nullptr) return;
    const int32_t a = filled ? params.FilledHeadWidth() : params.HollowHeadWidth();
    const int32_t space = StaffSpace(params);
    int32_t lowerLimit = headsRect.top - space;
    int16_t* rows[2] = {params.GetTransferRow(5), params.GetTransferRow(4)};
    const int32_t left = std::max(headsRect.right + a / 5, pastFlags);
    if (pastFlags > 0 && left == headsRect.right + a / 5) return;
    try {
        for (int32_t k = 0; k < headCount; ++k) {
            TNoteHead* head = OrderedHead(k);
            if (head == nullptr) break;
            if (pastFlags > 0 && head->dots > 0) {
                lowerLimit = head->dotsRect.bottom;
                continue;
            }
            int32_t top = 0, bottom = 0;
            DotRows(*head, lowerLimit, top, bottom);
            int32_t window[4] = {left, top, left + (3 * a) / 2, bottom};
            int32_t found = 0;
            TRect dots;
            for (; found < 3; ++found) {
                int32_t x = 0;
                TRect dot;
                if (!context->FindDot(window, rows, a / 5, (3 * a) / 5 + 1, a / 5, x, &dot) || x < 1) break;
                // A head on a line has its dot in a space beside the line: a mark on the line's own
                // rows is the end of a ledger line or beam past the next stem, not a dot.
                const int32_t offLine = std::abs(qvheads::CenterY(dot) - qvheads::CenterY(head->rect));
                if (head->position % 2 == 0 && 4 * offLine < space) break;
                // The dot's own rows: the next head's window starts below this dot, not below the
                // whole window, which would hold that head's own dot.
                dots = UnionLocRects(dots, TRect{dot.left, dot.top, x + 1, dot.bottom});
                const int32_t width = window[2] - window[0];
                window[0] = x + 1;
                window[2] = x + 1 + width;
            }
            if (found > 0) {
                head->dots = found;
                head->dotsRect = dots;
                lowerLimit = dots.bottom;
                dotCount = std::max(dotCount, found);
                dotsRight = std::max(dotsRight, dots.right);
            }
        }
    } catch (const CLocExc&) {
    }
}
