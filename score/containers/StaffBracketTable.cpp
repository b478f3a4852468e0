/*
 * Edits a working copy of the bracketing flags of a part's staves, where each kind of group is
 * coded by a member, a begin and an end bit. Capture fills the entries from the staves, the
 * editing methods change only those entries, and Apply writes differing flags back. A group is a
 * run of adjacent entries, so placing a mark often depends on the entry before or after. The staff
 * pointers are held but not deleted here, so the staves must outlive the entries.
 */
#include "score/containers/StaffBracketTable.h"

#include <algorithm>

#include "edit/UndoTransaction.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"

// Null staves are skipped, so an entry's index can be lower than the staff's index in the manager.
// Without an owner or a manager the table is left empty.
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
    // Clamped before InsertAt does the same, so that index still names the new entry when the
    // joins below use it.
    index = std::clamp(index, 0, static_cast<int32_t>(entries.size()));
    InsertAt(index, staff);
    if (neighbour == nullptr) return;
    // The neighbour only decides the direction; the entry joined is whichever one lies directly
    // above or below the new one.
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

// Needs a valid entry i + 1, which InsertNear checks beforehand. If that entry is ungrouped, the
// new one drops this kind altogether, whatever its staff carried before.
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
    // The new entry becomes the top of the group, so the begin mark moves up to it. A one-staff
    // group below with g, b and e ends as g|b here and g|e there.
    if ((next & b) != 0) {
        next &= ~b;
        mine |= b;
    }
}

// Mirror of JoinNext for the entry above, so i must be at least 1. Here the end mark moves down to
// the new entry, unless its staff is an ossia, which leaves the marks of the group above as they
// are.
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

// Only adds missing marks to members and removes none. Three entries g, g, 0 become g|b, g|e, 0.
// An end on one member also forces a begin on a member right after it, and the reverse.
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

void TStaffBracketTable::SetGroup(int32_t kind, const std::vector<int32_t>& selection) {
    if (kind < 0 || kind >= kKindCount) return;
    const uint32_t all = kGrouped[kind] | kBegins[kind] | kEnds[kind];
    std::vector<int32_t> chosen;
    for (int32_t i : selection) {
        if (i >= 0 && i < static_cast<int32_t>(entries.size())) chosen.push_back(i);
    }
    std::sort(chosen.begin(), chosen.end());
    // A repeated index would be visited twice, and the second visit would wipe the begin mark set
    // by the first. With {3, 2, 2}, entry 2 begins the group and entry 3 ends it.
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    for (size_t k = 0; k < chosen.size(); ++k) {
        uint32_t& flags = entries[chosen[k]].flags;
        flags = (flags & ~all) | kGrouped[kind];
        if (k == 0) flags |= kBegins[kind];
        if (k + 1 == chosen.size()) flags |= kEnds[kind];
    }
}

// Marks of the remaining members are not adjusted. Clearing the middle of g|b, g, g|e leaves two
// halves, each lacking a mark that Normalize can add.
void TStaffBracketTable::ClearGroup(int32_t kind, const std::vector<int32_t>& selection) {
    if (kind < 0 || kind >= kKindCount) return;
    const uint32_t all = kGrouped[kind] | kBegins[kind] | kEnds[kind];
    for (int32_t i : selection) {
        if (i >= 0 && i < static_cast<int32_t>(entries.size())) entries[i].flags &= ~all;
    }
}

void TStaffBracketTable::ClearAllBarlines() {
    for (TEntry& entry : entries) entry.flags &= ~(kGrouped[kBarlines] | kBegins[kBarlines] | kEnds[kBarlines]);
}

// Scans brackets and braces, not barlines. Returns -1 if no fault is found; otherwise the first
// faulty index when only checking, or the last one when correcting, because the scan then goes on.
int32_t TStaffBracketTable::CheckGroups(bool correct) {
    bool inside[kKindCount] = {false, false, false};
    int32_t fault = -1;
    const int32_t count = static_cast<int32_t>(entries.size());
    // One kind's bits of entry i against the state of the scan; false on a fault.
    auto check = [&](int32_t i, int32_t kind) {
        const uint32_t g = kGrouped[kind], b = kBegins[kind], e = kEnds[kind];
        uint32_t& flags = entries[i].flags;
        uint32_t* previous = i > 0 ? &entries[i - 1].flags : nullptr;
        const uint32_t bits = flags & (g | b | e);
        bool& in = inside[kind];
        if (bits == g) {
            if (in) return true;
            if (correct) {
                flags |= b;
                in = true;
            }
            return false;
        }
        if (bits == (g | b)) {
            if (!in) {
                in = true;
                return true;
            }
            // A new group begins here: the one before ends.
            if (correct && previous != nullptr) *previous |= e;
            return false;
        }
        if (bits == (g | e)) {
            if (in) {
                in = false;
                return true;
            }
            // An end without a beginning: the entry is a group of its own.
            if (correct) flags |= b;
            return false;
        }
        // What remains is a non-member or a complete one-staff group, and both require the
        // previous group to be closed. For g|b, g, 0 the fault is reported at index 2, and
        // correcting puts the end mark on entry 1.
        if (!in) return true;
        if (correct) {
            if (previous != nullptr) *previous |= e;
            in = false;
        }
        return false;
    };
    for (int32_t i = 0; i < count; ++i) {
        // Brackets go first because they can add brace marks to this entry, which the brace check
        // below must already see.
        bool fine = check(i, kBrackets);
        // A bracket that begins or ends inside a brace group begins or ends a brace group too.
        uint32_t& flags = entries[i].flags;
        const uint32_t braceMember = kGrouped[kBraces];
        if ((flags & kBegins[kBrackets]) && (flags & braceMember) && !(flags & kBegins[kBraces])) {
            fine = false;
            if (correct) flags |= kBegins[kBraces];
        }
        if ((flags & kEnds[kBrackets]) && (flags & braceMember) && !(flags & kEnds[kBraces])) {
            fine = false;
            if (correct) flags |= kEnds[kBraces];
        }
        if (!check(i, kBraces)) fine = false;
        if (!fine) {
            fault = i;
            if (!correct) return fault;
        }
    }
    return fault;
}

// Puts ungrouped entries into barline groups while keeping existing begins. For 0, 0, g|b, 0 the
// result is two groups, entries 0 to 1 and 2 to 3.
void TStaffBracketTable::CompleteBarlineGroups() {
    const uint32_t g = kGrouped[kBarlines], b = kBegins[kBarlines], e = kEnds[kBarlines];
    const int32_t count = static_cast<int32_t>(entries.size());
    for (int32_t i = 0; i < count; ++i) {
        uint32_t& flags = entries[i].flags;
        uint32_t* previous = i > 0 ? &entries[i - 1].flags : nullptr;
        const uint32_t bits = flags & (g | b | e);
        // A begin or end bit without the member bit keeps the entry out of the grouping.
        if (!(bits & g) && (bits & (b | e))) continue;
        if ((bits & (g | b)) == (g | b)) {
            if (previous != nullptr && (*previous & g)) *previous |= e;
            continue;
        }
        flags |= g;
        const bool continues = previous != nullptr && (*previous & g) && !(*previous & e);
        if (!continues) flags |= b;
    }
    if (count > 0 && (entries[count - 1].flags & g)) entries[count - 1].flags |= e;
}

void TStaffBracketTable::BreakBarlinesByBrackets() {
    const uint32_t g = kGrouped[kBarlines], b = kBegins[kBarlines], e = kEnds[kBarlines];
    const uint32_t members = kGrouped[kBrackets] | kGrouped[kBraces];
    const uint32_t begins = kBegins[kBrackets] | kBegins[kBraces];
    const int32_t count = static_cast<int32_t>(entries.size());
    for (int32_t i = 0; i < count; ++i) {
        uint32_t& flags = entries[i].flags;
        flags &= ~(g | b | e);
        // A new barline group starts wherever bracket or brace membership changes, or where either
        // begins. With a bracket over the first two of four staves, the groups are 0 to 1 and 2 to
        // 3.
        const bool starts = i == 0 || (flags & members) != (entries[i - 1].flags & members) || (flags & begins);
        if (starts) {
            if (i > 0) entries[i - 1].flags |= e;
            flags |= g | b;
        } else {
            flags |= g;
        }
    }
    if (count > 0) entries[count - 1].flags |= e;
}

// With all three bits set, every entry is a barline group of its own.
void TStaffBracketTable::BreakBarlinesByStaff() {
    for (TEntry& entry : entries) entry.flags |= kGrouped[kBarlines] | kBegins[kBarlines] | kEnds[kBarlines];
}

bool TStaffBracketTable::Apply(CUndoTransaction* transaction) {
    if (transaction != nullptr) transaction->Begin(kStepChangeBracketing);
    for (const TEntry& entry : entries) {
        // Unchanged staves are skipped, so the transaction is not handed changes that alter
        // nothing.
        if (entry.staff != nullptr && entry.staff->GetBracketing() != entry.flags) {
            entry.staff->ChangeBracketing(transaction, entry.flags);
        }
    }
    // Pedal lines are drawn across a bracket group.
    CSystemManager* manager = part != nullptr ? part->GetSystemManager() : nullptr;
    if (manager != nullptr) {
        for (int32_t i = 0; i < manager->GetStaffCount(); ++i) {
            // Runs over all staves of the manager, and only after every flag is written, since a
            // group spans several staves. It also comes before Commit.
            if (CStaff* staff = manager->GetStaff(i)) staff->UpdatePedalProxies();
        }
    }
    return transaction != nullptr ? transaction->Commit() : true;
}

// Leaves part set, so a later Apply would write no flags but still update the pedal proxies.
void TStaffBracketTable::Destroy() {
    entries.clear();
    entries.shrink_to_fit();
}
