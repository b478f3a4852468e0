// Voice start times of a measure's vertical events.
#include "score/Measure.h"

bool CMeasure::ComputeVoiceTimes(bool withoutGracePlacement) {
    (void)withoutGracePlacement;
    return false;
}
