#pragma once

#include <cstdint>
#include <vector>

#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/base/SymbolSettings.h"

// What the property dialogs share: the program's internal settings read and written only where
// declared, and walks over a score's symbols.
inline void WriteInternalInt(IPropertiesOwner* owner, int32_t id, int32_t value) {
    if (owner == nullptr || owner->GetInternalSettings() == nullptr) return;
    if (owner->GetInternalSettings()->FindItem(id) == nullptr) return;
    owner->SetInternalInt(id, value);
}

// Calls visit(chunk) for every symbol held by a measure of the score, part by part, staff by staff.
template <class F>
void ForEachMeasureChunk(CScore& score, F&& visit) {
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CPart* part = score.GetPart(p);
        CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
        for (int32_t s = 0; manager != nullptr && s < manager->GetStaffCount(); ++s) {
            CStaff* staff = manager->GetStaff(s);
            if (staff == nullptr) continue;
            for (CMeasure* measure : staff->GetMeasures()) {
                if (measure == nullptr) continue;
                for (CMeasureChunk* chunk : measure->GetChunks()) visit(chunk);
            }
        }
    }
}

// Every spanner of the score (the staves' spanner data), collected first so that the caller may
// change them.
inline std::vector<CLongChunkData*> SpannersOf(CScore& score, uint32_t tag) {
    std::vector<CLongChunkData*> found;
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CPart* part = score.GetPart(p);
        CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
        for (int32_t s = 0; manager != nullptr && s < manager->GetStaffCount(); ++s) {
            CStaff* staff = manager->GetStaff(s);
            if (staff == nullptr) continue;
            for (const auto& data : staff->GetLongChunks()) {
                if (data != nullptr && data->GetTag() == tag) found.push_back(data.get());
            }
        }
    }
    return found;
}
