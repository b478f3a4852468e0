/*
 * Passes each layout service on to the helper that does the work: chord stacking, column spacing,
 * tablature fingering, rhythm guessing or staff matching. The one state kept between calls is the
 * text measurer, which only column spacing uses.
 */
#include "layout/SpacingServices.h"

#include "layout/ChordStacker.h"
#include "layout/ColumnSpacer.h"
#include "layout/tablature/TabFingering.h"
#include "layout/tablature/TabRhythmGuess.h"
#include "layout/tablature/TabStaffMatcher.h"
#include "score/containers/System.h"

void CSpacingServices::StackChord(CVerticalEventChunk& event) { CChordStacker::Stack(event); }

void CSpacingServices::SpaceColumn(CSystem& column, CUndoTransaction* transaction) {
    // The last two arguments are inclusive indexes: a column of 4 measures runs from 0 to 3.
    CColumnSpacer spacer(column, transaction, true, 0, column.GetMeasureCount() - 1);
    // Must be set before Run. The pointer is never null, since SetTextMeasurer replaces null with
    // the synthetic measurer.
    spacer.SetTextMeasurer(m_measurer);
    spacer.Run();
}

void CSpacingServices::RelayoutPart(CPart&, int32_t) {}

void CSpacingServices::AssignTabFrets(CUndoTransaction* transaction, CVerticalEventChunk& event, int32_t hand) {
    CTabFingering::Assign(transaction, event, hand);
}

void CSpacingServices::GuessTabRhythm(CMeasure& measure) { CTabRhythmGuess().Run(measure); }

bool CSpacingServices::MatchTabStaff(CStaff& tablature, CStaff& companion) {
    return CTabStaffMatcher().Match(tablature, companion);
}
