// Staff kind conversions: not built yet; the staff keeps its kind.
#include "score/containers/Staff.h"

void CStaff::ConvertToPercussion(CUndoTransaction* /*transaction*/, IProgressJob* /*progress*/) {}

void CStaff::ConvertToTablature(CUndoTransaction* /*transaction*/, int32_t /*strings*/, const int32_t* /*pitches*/,
                                bool /*alsoFromTablature*/, IProgressJob* /*progress*/) {}
