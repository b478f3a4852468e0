// Column widths of a part scaled all at once.
#include <algorithm>
#include <cstdint>

#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

// The 64-bit product cannot overflow, and the division drops fractions: width 3 at 50 percent
// becomes 1, and at 10 percent 0 is raised to 1.
void CSystemManager::ScaleColumnWidths(int32_t percent) {
    for (int32_t c = 0; c < GetSystemCount(); ++c) {
        CSystem* column = GetSystem(c);
        if (column == nullptr) continue;
        const int64_t width = int64_t{column->GetNominalWidth()} * percent / 100;
        column->SetWidth(static_cast<int32_t>(std::clamp<int64_t>(width, 1, INT32_MAX)));
    }
}
