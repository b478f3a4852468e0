#include "score/containers/StaffBracketTable.h"

#include <algorithm>

#include "edit/UndoTransaction.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"

void TStaffBracketTable::Capture(CPart* owner) {
    part = owner;
    entries.clear();
    CSystemManager* manager = owner != nullptr ? owner->GetSystemManager() : nullptr;
    if (manager == nullptr) return;
    entries.reserve(static_cast<size_t>(manager->GetStaffCount()));
    for (int32_t i = 0; i < manager->GetStaffCount(); ++i) {
        CStaff* staff = manager->GetStaff(i);
        if (staff != nullptr) entries.push_back({staff, staff->GetBracketing()});
    }
}

std::string TStaffBracketTable::GetStaffName(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(entries.size()) || entries[index].staff == nullptr) return {};
    return entries[index].staff->GetName();
}

void TStaffBracketTable::InsertAt(int32_t index, CStaff* staff) {
    if (staff == nullptr) return;
    index = std::clamp(index, 0, static_cast<int32_t>(entries.size()));
    entries.insert(entries.begin() + index, TEntry{staff, staff->GetBracketing()});
}

void TStaffBracketTable::InsertNear(int32_t index, CStaff* staff, const CStaff* neighbour) {
    if (staff == nullptr) return;
    index = std::clamp(index, 0, static_cast<int32_t>(entries.size()));
    InsertAt(index, staff);
    if (neighbour == nullptr) return;
    const bool below = neighbour->GetIndex() < staff->GetIndex();
    const int32_t beside = below ? index - 1 : index + 1;
    if (beside < 0 || beside >= static_cast<int32_t>(entries.size())) return;
    for (int32_t kind = 0; kind < kKindCount; ++kind) {
        if (below) {
            JoinPrevious(index, kind);
        } else {
            JoinNext(index, kind);
        }
    }
}

void TStaffBracketTable::JoinNext(int32_t i, int32_t kind) {
    const uint32_t g = kGrouped[kind];
    const uint32_t b = kBegins[kind];
    const uint32_t e = kEnds[kind];
    uint32_t& mine = entries[i].flags;
    uint32_t& next = entries[i + 1].flags;
    if ((next & g) == 0) {
        mine &= ~(g | b | e);
        return;
    }
    mine &= ~(b | e);
    if (entries[i].staff->IsOssia()) {
        // An ossia staff in front of a group is a kind-1 group of its own.
        if ((next & b) != 0) {
            if (kind == 0) mine |= g | b | e;
        } else {
            mine |= g;
        }
        return;
    }
    mine |= g;
    if ((next & b) != 0) {
        next &= ~b;
        mine |= b;
    }
}

void TStaffBracketTable::JoinPrevious(int32_t i, int32_t kind) {
    const uint32_t g = kGrouped[kind];
    const uint32_t b = kBegins[kind];
    const uint32_t e = kEnds[kind];
    uint32_t& mine = entries[i].flags;
    uint32_t& previous = entries[i - 1].flags;
    if ((previous & g) == 0) {
        mine &= ~(g | b | e);
        return;
    }
    mine &= ~(b | e);
    if (entries[i].staff->IsOssia()) {
        if ((previous & e) != 0) {
            if (kind == 0) mine |= g | b | e;
        } else {
            mine |= g;
        }
        return;
    }
    mine |= g;
    if ((previous & e) != 0) {
        previous &= ~e;
        mine |= e;
        mine &= ~b;
    }
}

void TStaffBracketTable::FixMarks(int32_t kind) {
    const uint32_t g = kGrouped[kind];
    const uint32_t b = kBegins[kind];
    const uint32_t e = kEnds[kind];
    const int32_t count = static_cast<int32_t>(entries.size());
    for (int32_t i = 0; i < count; ++i) {
        uint32_t& flags = entries[i].flags;
        if ((flags & g) == 0) continue;
        const uint32_t* before = i > 0 ? &entries[i - 1].flags : nullptr;
        const uint32_t* after = i + 1 < count ? &entries[i + 1].flags : nullptr;
        if (before == nullptr || (*before & g) == 0 || (*before & e) != 0) flags |= b;
        if (after == nullptr || (*after & g) == 0 || (*after & b) != 0) flags |= e;
    }
}

void TStaffBracketTable::Normalize() {
    for (int32_t kind = 0; kind < kKindCount; ++kind) FixMarks(kind);
}

bool TStaffBracketTable::Apply(CUndoTransaction* transaction) {
    if (transaction != nullptr) transaction->Begin(kStepChangeBracketing);
    for (const TEntry& entry : entries) {
        if (entry.staff != nullptr && entry.staff->GetBracketing() != entry.flags) {
            entry.staff->ChangeBracketing(transaction, entry.flags);
        }
    }
    // Pedal lines are drawn across a bracket group.
    CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
    if (manager != nullptr) {
        for (int32_t i = 0; i < manager->GetStaffCount(); ++i) {
            if (CStaff* staff = manager->GetStaff(i)) staff->UpdatePedalProxies();
        }
    }
    return transaction != nullptr ? transaction->Commit() : true;
}

void TStaffBracketTable::Destroy() {
    entries.clear();
    entries.shrink_to_fit();
}
