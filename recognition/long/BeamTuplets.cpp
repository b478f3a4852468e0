// Tuplet numbers beside beamed groups: over the middle half of the group next to the beam, out of
// the stave when the beam lies in it, or at the far ends of the group's stems.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/long/LongSymbols.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/BeamManager.h"

void CLongSymbols::FindBeamTuplets() {
    CLocMgrBeam& beams = m_context->Beams();
    for (int i = 0; i < beams.GetBeamCount(); ++i) {
        try {
            FindBeamTuplet(i);
        } catch (const CLocExc& e) {
            // A beam whose links do not hold is left without a tuplet; the others are read.
            m_context->LogException(e);
        }
    }
}

void CLongSymbols::FindBeamTuplet(int i) {
    CLocMgrBeam& beams = m_context->Beams();
    {
        const int links = beams.GetBeamLinkCount(i);
        if (links < 2) return;
        int32_t below = 0;
        const int32_t stave = beams.GetBeamMainStave(i, below);
        if (!BindStave(stave)) return;
        int32_t start[2] = {}, end[2] = {};
        beams.GetBeamStart(i, start);
        beams.GetBeamEnd(i, end);
        const CLocBeamPage& beam = beams.GetBeam(i);
        std::vector<TRect> stems;
        for (int k = 0; k < links; ++k) stems.push_back(beam.GetLinkedStem(k).stem);
        const int32_t first = stems.front().left, last = stems.back().left;
        const int32_t space = StaffSpace();
        const int32_t lines = std::max(m_stave->samples[0].lineCount, 1);
        const int32_t shift = LineThickness() / lines;
        TLongBox box{first + (last - first) / 4, 0, last - (last - first) / 4, 0};
        if (below == 1) {
            box.top = std::max(start[1], end[1]) + shift;
            box.bottom = box.top + 2 * space;
        } else {
            box.bottom = std::min(start[1], end[1]) - shift;
            box.top = box.bottom - 2 * space;
        }
        TLongBox number = box;
        int32_t value = ReadNumberIn(number);
        const int32_t middle = (box.left + box.right) / 2;
        if (value < 0 && below == 1 && box.top < BottomAt(middle)) {
            box.top = BottomAt(middle) + space / 2;
            box.bottom = box.top + 2 * space;
            number = box;
            value = ReadNumberIn(number);
        } else if (value < 0 && below != 1 && box.bottom > TopAt(middle)) {
            box.bottom = TopAt(middle) - space / 2;
            box.top = box.bottom - 2 * space;
            number = box;
            value = ReadNumberIn(number);
        }
        if (value < 0) {
            // At the stems' far ends: the heads' side of the group.
            const int32_t narrow = int32_t(1.25 * m_params.FilledHeadWidth());
            box.left += narrow;
            box.right -= narrow;
            int32_t linkStave = 0, linkStem = 0, linkEnd = 0;
            beam.GetStemLink(links - 1, linkStave, linkStem, linkEnd);
            const auto near = [&](bool all) {
                int32_t y = linkEnd == 1 ? INT32_MAX : INT32_MIN;
                for (const TRect& r : stems)
                    if (all || (r.left <= box.right && r.right >= box.left))
                        y = linkEnd == 1 ? std::min(y, r.top) : std::max(y, r.bottom);
                return y;
            };
            int32_t y = near(false);
            if (y == INT32_MAX || y == INT32_MIN) y = near(true);
            box.top = linkEnd == 1 ? y - 2 * space : y;
            box.bottom = box.top + 2 * space;
            const int32_t least = int32_t(1.5 * space);
            if (box.right - box.left < least) {
                const int32_t centre = (box.left + box.right) / 2;
                box.left = centre - least / 2;
                box.right = box.left + least;
            }
            number = box;
            value = ReadNumberIn(number);
            if (value < 0) return;
            below = below == 1 ? 0 : 1;
        }
        auto tuplet = std::make_unique<CTuplet>();
        tuplet->side = below == 1 ? 1 : -1;
        tuplet->stave = stave;
        const int32_t offset = tuplet->side < 0 ? HeadWidth() / 2 : 0;
        const int32_t left = start[0] - offset, right = end[0] - offset;
        tuplet->SetLeftHalf({left, box.top, std::max(number.left, left + 1), box.bottom});
        tuplet->SetRightHalf({std::min(number.right, right - 1), box.top, right, box.bottom});
        tuplet->number = value;
        tuplet->numberBox = number;
        tuplet->kind = 2;
        AddTuplet(std::move(tuplet));
    }
}
