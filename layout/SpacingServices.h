#pragma once

#include <cstdint>

#include "layout/TextBlockMeasurer.h"
#include "score/containers/LayoutServices.h"

// The layout layer's services to the score model: spacing the measure columns after an edit, the
// voice and accidental stacking of vertical events and the tablature helpers. Laying a part out on
// pages and lines is left to a derived class.
class CSpacingServices : public ILayoutServices {
public:
    CSpacingServices() = default;
    CSpacingServices(const CSpacingServices&) = delete;
    CSpacingServices& operator=(const CSpacingServices&) = delete;

    // Runs the column spacer over every staff, widening the column once when it is too narrow. The
    // lyric syllables are measured first.
    void SpaceColumn(CSystem& column, CUndoTransaction* transaction) override;
    // The chord stacker's run over the column.
    void StackChord(CVerticalEventChunk& event) override;
    // The measurer of the lyric syllables (not owned); null goes back to the synthetic metrics.
    void SetTextMeasurer(ITextBlockMeasurer* measurer) { m_measurer = measurer != nullptr ? measurer : &m_synthetic; }
    // Nothing here: the page layout overrides it.
    void RelayoutPart(CPart& part, int32_t fromColumn) override;

    void AssignTabFrets(CUndoTransaction* transaction, CVerticalEventChunk& event, int32_t hand) override;
    void GuessTabRhythm(CMeasure& measure) override;
    bool MatchTabStaff(CStaff& tablature, CStaff& companion) override;

private:
    CSyntheticTextMeasurer m_synthetic;
    ITextBlockMeasurer* m_measurer = &m_synthetic;
};
