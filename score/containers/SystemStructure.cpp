// Splitting, joining, stacking and reordering measure columns.
#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpMeasure.h"

// Edits the measure columns of a score: one column can be cut in two, merged with another, stacked
// onto another, or have its staves reordered. Stacking and reordering both come down to exchanging
// measures through SwapMeasures, which records an operation or swaps directly in the manager. A
// cut divides the measures at x before either column is resized, because the widths of both parts
// come from the old width. Width 1000 cut at 300 gives 300 and 700, and a rest count goes right
// since 300 is below 500. An x at or outside the borders gives null and changes nothing.
CSystem* CSystem::SplitAt(int32_t x, CUndoTransaction* transaction) {
    const int32_t width = m_width;
    if (m_pManager == nullptr || x <= 0 || x >= width) return nullptr;
    const int32_t index = GetIndex();
    if (index == kNotFound) return nullptr;
    CSystem* next = m_pManager->CreateSystem(transaction, index + 1, true);
    if (next == nullptr) return nullptr;
    const int32_t count = std::min(GetMeasureCount(), next->GetMeasureCount());
    for (int32_t i = 0; i < count; ++i) {
        CMeasure* own = GetMeasure(i);
        CMeasure* other = next->GetMeasure(i);
        if (own != nullptr && other != nullptr) own->SplitAt(x, other, transaction);
    }
    Resize(transaction, x);
    next->Resize(transaction, width - x);
    // A rest split off near its start goes with the larger, right-hand part.
    if (m_multiRestCount != 0 && x < width / 2) {
        next->SetMultiRest(transaction, m_multiRestCount);
        SetMultiRest(transaction, 0);
    }
    CopyParamsTo(next, transaction, true, false);
    PassTranspositionShiftsTo(next, transaction);
    return next;
}

// Merges row by row over the rows both columns have; surplus rows of the longer column are not
// visited. Nothing in this method deletes the other column.
void CSystem::JoinWith(CSystem* other, CUndoTransaction* transaction, bool keepPositions) {
    if (other == nullptr || other == this) return;
    // Read before the merge, so the larger count is known whatever merging does to either column.
    const int32_t rests = std::max(m_multiRestCount, other->m_multiRestCount);
    const int32_t count = std::min(GetMeasureCount(), other->GetMeasureCount());
    for (int32_t i = 0; i < count; ++i) {
        CMeasure* own = GetMeasure(i);
        CMeasure* theirs = other->GetMeasure(i);
        if (own != nullptr && theirs != nullptr) own->MergeFrom(theirs, transaction, keepPositions);
    }
    // A rest count is set only on a column without vertical events: joining 4 with 6 then gives 6,
    // while a joined column that holds events keeps the count it has.
    if (rests != 0 && CountVerticalEvents() == 0 && rests != m_multiRestCount) SetMultiRest(transaction, rests);
}

TDeletion CSystem::StackOntoFrom(CSystem* source, CUndoTransaction* transaction) {
    return source != nullptr ? source->StackOnto(this, transaction) : TDeletion();
}

// Exchanges each row's measure with one from a free staff of the target, so the target's unused
// measures land here and go when this column is deleted. Both columns must belong to one manager,
// because the swap looks both up there.
TDeletion CSystem::StackOnto(CSystem* target, CUndoTransaction* transaction) {
    if (target == nullptr || target == this || m_pManager == nullptr || target->m_pManager != m_pManager) {
        return false;
    }
    // Staves the target makes add rows to this column too; those hold nothing to stack.
    const int32_t rows = GetMeasureCount();
    // Ends once no visible measure is left from row i on. A hidden row above a visible one still
    // goes through the swap.
    for (int32_t i = 0; i < rows && HasVisibleMeasureFrom(i); ++i) {
        CMeasure* measure = GetMeasure(i);
        CStaff* from = measure != nullptr ? measure->GetStaff() : nullptr;
        if (from == nullptr) continue;
        CStaff* free = nullptr;
        const int32_t created = target->GetOrCreateFreeStaff(transaction, free);
        if (free == nullptr) return false;
        // A staff made just now takes its bracketing and instrument from the source staff; one
        // that existed before keeps its own.
        if (created != 0) {
            free->ChangeBracketing(transaction, from->GetBracketing());
            free->ApplyTemplate(transaction, from->GetInstrumentIndex());
        }
        SwapMeasures(transaction, free, target, from, this);
    }
    return Delete(transaction).Happened();
}

// Finds the row just below the last visible measure by walking up from the bottom, so hidden rows
// between visible ones are not used. Returns 1 only when a staff was created. A result of 0 can
// also mean failure, so callers must test the staff for null.
int32_t CSystem::GetOrCreateFreeStaff(CUndoTransaction* transaction, CStaff*& staff) {
    staff = nullptr;
    int32_t position = GetMeasureCount();
    while (position > 0) {
        const CMeasure* last = GetMeasure(position - 1);
        if (last != nullptr && last->IsVisible()) break;
        --position;
    }
    if (CMeasure* measure = GetMeasure(position)) {
        staff = measure->GetStaff();
        return 0;
    }
    if (m_pManager == nullptr) return 0;
    staff = m_pManager->CreateStaff(transaction, 0, kNotFound);
    return staff != nullptr ? 1 : 0;
}

// While the transaction records, the swap is handed over as an operation holding staves and
// columns; otherwise the columns are turned into indices at the moment of the swap. A null staff
// or column makes it a no-op.
void CSystem::SwapMeasures(CUndoTransaction* transaction, CStaff* staffA, CSystem* columnA, CStaff* staffB,
                           CSystem* columnB) {
    if (m_pManager == nullptr || staffA == nullptr || staffB == nullptr || columnA == nullptr || columnB == nullptr)
        return;
    if (transaction != nullptr && transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpSwapMeasures>(staffA, columnA, staffB, columnB));
        return;
    }
    m_pManager->SwapMeasures(staffA, m_pManager->IndexOfSystem(columnA), staffB, m_pManager->IndexOfSystem(columnB));
}

// Carries the ossia staves along with a swap of their main staves. The larger count of the two
// sides sets the number of rounds: with 2 ossias above A and none above B, B is given both, each
// created with A's counterpart as the model, before the measures change places.
void CSystem::SwapOssiaMeasures(CUndoTransaction* transaction, CStaff* staffA, CSystem* columnA, CStaff* staffB,
                                CSystem* columnB) {
    if (staffA == nullptr || staffB == nullptr || staffA->IsOssia() || staffB->IsOssia()) return;
    const int32_t above = std::max(staffA->CountOssiaAbove(), staffB->CountOssiaAbove());
    for (int32_t i = 0; i < above; ++i) {
        CStaff* b = staffB->GetOrCreateOssiaAbove(transaction, i, staffA->GetOssiaAbove(i));
        CStaff* a = staffA->GetOrCreateOssiaAbove(transaction, i, staffB->GetOssiaAbove(i));
        SwapMeasures(transaction, a, columnA, b, columnB);
    }
    const int32_t below = std::max(staffA->CountOssiaBelow(), staffB->CountOssiaBelow());
    for (int32_t i = 0; i < below; ++i) {
        CStaff* b = staffB->GetOrCreateOssiaBelow(transaction, i, staffA->GetOssiaBelow(i));
        CStaff* a = staffA->GetOrCreateOssiaBelow(transaction, i, staffB->GetOssiaBelow(i));
        SwapMeasures(transaction, a, columnA, b, columnB);
    }
}

// Applies one target list to this column, or to this and the following ones. It stops at the first
// column that refuses the list, leaving the columns before it reordered.
void CSystem::ReorderStaves(const int32_t* targets, int32_t count, CUndoTransaction* transaction, int32_t mode) {
    for (CSystem* column = this; column != nullptr;
         column = mode == kReorderFollowing ? column->GetNextSystem() : nullptr) {
        if (!column->ReorderOne(targets, count, transaction)) return;
    }
}

// The k-th visible regular staff goes to position targets[k], so the list must have exactly one
// entry per visible measure. All checks come before the first swap, so a refused column is
// unchanged.
bool CSystem::ReorderOne(const int32_t* targets, int32_t count, CUndoTransaction* transaction) {
    if (m_pManager == nullptr) return false;
    const int32_t regular = m_pManager->GetRegularStaffCount();
    auto visibleAt = [this](int32_t n) {
        const CStaff* staff = m_pManager->GetRegularStaff(n);
        const CMeasure* measure = staff != nullptr ? GetMeasure(staff->GetIndex()) : nullptr;
        return measure != nullptr && measure->IsVisible();
    };
    int32_t visible = 0;
    for (int32_t j = 0; j < regular; ++j) visible += visibleAt(j) ? 1 : 0;
    if (visible != count || (count > 0 && targets == nullptr)) return false;
    // Only targets inside the staves and strictly increasing make chains that end at a hidden
    // measure; any other list could move measures in a loop.
    for (int32_t k = 0; k < count; ++k) {
        if (targets[k] < 0 || targets[k] >= regular || (k > 0 && targets[k] <= targets[k - 1])) return false;
    }

    // Source position -> target position, in the order of adding for one source.
    std::multimap<int32_t, int32_t> moves;
    for (int32_t j = 0, k = 0; j < regular; ++j) {
        if (!visibleAt(j)) continue;
        const int32_t t = targets[k++];
        if (t != j) moves.emplace(j, t);
    }
    // A chain j -> t -> u whose middle holds a visible measure becomes j -> t, j -> u: exchanging
    // through the chain's first position in this order leaves every measure at its target.
    for (auto it = moves.begin(); it != moves.end(); ++it) {
        const int32_t t = it->second;
        if (t == -1 || !visibleAt(t)) continue;
        auto [from, to] = moves.equal_range(t);
        std::vector<int32_t> onward;
        for (auto next = from; next != to; ++next) {
            if (next->second == -1 || next == it) continue;
            onward.push_back(next->second);
            // Marked instead of erased, so the walk through the range can go on; -1 is no valid
            // target and is passed over later.
            next->second = -1;
        }
        // Equal keys are added behind the existing ones and insertion keeps iterators valid, so
        // the outer loop still reaches these moves and follows longer chains.
        for (int32_t u : onward) moves.emplace(it->first, u);
    }
    // With A at 0, B at 1 and targets 1, 2, the moves are 0 -> 1 and 0 -> 2. The first swap gives
    // B, A, empty; the second gives empty, A, B.
    for (const auto& [j, t] : moves) {
        if (t == -1) continue;
        CStaff* a = m_pManager->GetRegularStaff(j);
        CStaff* b = m_pManager->GetRegularStaff(t);
        SwapMeasures(transaction, a, this, b, this);
        SwapOssiaMeasures(transaction, a, this, b, this);
    }
    return true;
}
