/*
 * Finds the sync an edit has to notify by climbing from a measure or staff to its score; a null on
 * the way, or the score's switch being off, gives null.
 */
#include "score/containers/ScoreMidiSync.h"

#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"

IScoreMidiSync* ActiveScoreMidiSync(const CScore* score) {
    return score != nullptr && score->IsMidiSyncEnabled() ? score->GetMidiSync() : nullptr;
}

IScoreMidiSync* ActiveScoreMidiSync(const CMeasure* measure) {
    return measure != nullptr ? ActiveScoreMidiSync(measure->GetScore()) : nullptr;
}

IScoreMidiSync* ActiveScoreMidiSync(const CStaff* staff) {
    const CPart* part = staff != nullptr ? staff->GetPart() : nullptr;
    return part != nullptr ? ActiveScoreMidiSync(part->GetScore()) : nullptr;
}
