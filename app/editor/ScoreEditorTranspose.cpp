/*
 * Runs the transpose dialog for the current part and carries out the answer as one undoable step.
 * The dialog starts from the key and clef of one measure, looked for in the selection, then on the
 * current line, then at the start of the part. Its answer becomes a list of measures, ordered by
 * staff and column, and a job armed according to the chosen mode. The job runs inside the editor's
 * transaction, which is committed if something changed and rolled back if not.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/jobs/ProgressJob.h"
#include "app/view/ScoreView.h"
#include "app/view/SelectionSet.h"
#include "dialogs/TransposeDlg.h"
#include "edit/ProgramProperties.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/containers/TransposeJob.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"

namespace {

// Puts the key signature into one signed number: 3 flats give -3, while 2 of another kind stay 2.
// Without a signature the result is 0. Transpose subtracts two such numbers to get a key change.
int32_t KeyOf(const CMeasure* measure) {
    const CKeySignatureChunk* key = measure != nullptr ? measure->GetKeySignature() : nullptr;
    if (key == nullptr) return 0;
    const int32_t count = key->GetCount();
    return key->GetKind() == CKeySignatureChunk::kFlats ? -count : count;
}

// Prefers a clef at position 0 of the measure over its start clef. A missing measure, a missing
// clef or a kind below 1 gives 1.
int32_t ClefOf(const CMeasure* measure) {
    if (measure == nullptr) return 1;
    const CClefChunk* clef = measure->GetClefAt(0);
    if (clef == nullptr) clef = measure->GetStartClef();
    return clef != nullptr && clef->GetKind() >= 1 ? clef->GetKind() : 1;
}

// Staff by staff, each staff's measures in column order: the job rewrites a signature at the first
// measure of each run.
void SortByStaffThenColumn(std::vector<CMeasure*>& measures) {
    // Staff 1 column 0, staff 0 column 1 and staff 0 column 0 come out as staff 0 columns 0 and 1,
    // then staff 1 column 0.
    std::stable_sort(measures.begin(), measures.end(), [](const CMeasure* a, const CMeasure* b) {
        const int32_t sa = a->GetStaffIndex();
        const int32_t sb = b->GetStaffIndex();
        return sa != sb ? sa < sb : a->GetColumnIndex() < b->GetColumnIndex();
    });
}

// The measures of the columns first..last (indices) on one staff, or on every staff with -1.
std::vector<CMeasure*> MeasuresInColumns(CSystemManager& manager, int32_t first, int32_t last, int staff) {
    std::vector<CMeasure*> measures;
    for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
        if (staff != -1 && s != staff) continue;
        CStaff* line = manager.GetStaff(s);
        if (line == nullptr) continue;
        // The range is cut to the existing columns: 8 to 15 in a part of 10 gives 8 and 9. A last
        // column before the first gives an empty list.
        for (int32_t c = std::max(0, first); c <= last && c < manager.GetSystemCount(); ++c) {
            if (CMeasure* measure = line->GetMeasure(c)) measures.push_back(measure);
        }
    }
    return measures;
}

// Measure numbers need not match column indices, so the columns are searched. The first match
// wins; an unknown number gives the fallback.
int32_t ColumnOfNumber(const CSystemManager& manager, int32_t number, int32_t fallback) {
    for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
        const CSystem* column = manager.GetSystem(c);
        if (column != nullptr && column->GetMeasureNumber() == number) return c;
    }
    return fallback;
}

}  // namespace

bool CScoreEditor::Transpose() {
    SyncIfStale();
    // An open transaction is refused because the job below begins a step of its own and may roll
    // it back.
    if (m_part == nullptr || m_transaction == nullptr || m_transaction->IsOpen()) return false;
    CSystemManager* manager = m_part->GetSystemManager();
    if (manager == nullptr || manager->GetSystemCount() == 0) return false;
    const uint32_t partId = m_part->GetId();

    TTransposeSettings settings;
    settings.Load(GetProgramProperties());
    // The range works on a copy of the selection, its measures taken from its symbols.
    CSelectionSet selection;
    if (HasSelection()) {
        selection = *m_selection;
        selection.DeriveMeasuresFromChunks();
    }
    // A selection whose symbols yield no measures is treated as no selection.
    const bool selected = !selection.GetMeasures().empty();

    // The key and clef the Type page starts from.
    CMeasure* start = selected ? selection.GetFirstMeasure(-1) : nullptr;
    if (start == nullptr && m_line != nullptr) {
        if (CSystem* column = m_line->GetFirstColumnSystem()) start = column->GetMeasure(std::max(0, m_staffIndex));
    }
    // If this finds no measure either, KeyOf and ClefOf still give usable starting values, 0 and
    // 1.
    if (start == nullptr) start = manager->GetFirstMeasure(false);
    const int32_t startingKey = KeyOf(start);
    const int32_t startingClef = ClefOf(start);

    CTransposeSheet sheet(settings, startingKey, startingClef, m_line != nullptr ? m_staffIndex : -1);
    CTransposeRangePage& range = sheet.GetRangePage();
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        const CStaff* staff = manager->GetStaff(s);
        range.staffNames.push_back(staff != nullptr ? staff->GetName() : std::string());
    }
    range.Start(selected, selection.GetLowestMeasureNumber(), selection.GetHighestMeasureNumber(),
                manager->GetFirstMeasureNumber(), manager->GetLastMeasureNumber());
    const int result = sheet.DoModal();

    bool changed = false;
    CPart* part = result == IDOK ? PartAfterDialog(partId) : nullptr;
    // The manager and the selected measures were taken before the dialog, so the job runs only if
    // the same part is still current.
    if (part != nullptr && part == m_part) {
        sheet.GetSettings().Save(GetProgramProperties());
        const CTransposeTypePage& type = sheet.GetTypePage();
        // The page counts staves from 1 and uses 0 for the whole part, so 0 becomes -1, every
        // staff, and 1 becomes staff index 0.
        const int staff = range.part - 1;
        std::vector<CMeasure*> measures;
        if (range.range == CTransposeRangePage::kSelectedArea) {
            measures = selection.GetMeasures();
        } else if (range.range == CTransposeRangePage::kMeasures) {
            const int32_t last = manager->GetSystemCount() - 1;
            // An unknown start number falls back to the first column and an unknown end number to
            // the last.
            measures = MeasuresInColumns(*manager, ColumnOfNumber(*manager, range.from, 0),
                                         ColumnOfNumber(*manager, range.through, last), staff);
        } else {
            measures = MeasuresInColumns(*manager, 0, manager->GetSystemCount() - 1, staff);
        }
        SortByStaffThenColumn(measures);

        TTransposeJob job;
        job.measures = std::move(measures);
        job.startingKey = startingKey;
        job.chosenKey = type.key;
        job.voice = range.voice - 1;
        job.adjustStems = type.adjustStems;
        job.transposeSymbols = type.transposeSymbols;
        job.mode = type.mode;
        job.strategy = type.strategy;
        job.startingClef = startingClef;
        job.moveRests = type.moveRests;
        job.transaction = m_transaction;
        // The mode decides what the first argument means: a clef, a key difference or a number of
        // half steps. From 3 flats (-3) to key 2 the difference is 5.
        if (type.mode == 0) job.Arm(type.clef, type.octaves, type.ask);
        else if (type.mode == 1) job.Arm(type.key - startingKey, type.direction, type.ask);
        else job.Arm(type.halfSteps, type.direction, type.ask);
        if (!job.measures.empty()) {
            const CDocumentBusyScope busy(m_view != nullptr ? m_view->GetScoreDocument() : nullptr);
            CProgressJob progress;
            progress.SetTextId(kStepTranspose);
            m_transaction->Begin(kStepTranspose);
            changed = RunTransposeJob(job, &progress) != 0;
            // An unchanged run is rolled back, so it leaves no empty step in the history.
            if (changed) m_transaction->Commit();
            else m_transaction->Rollback();
        }
    }
    // This is reached after Cancel too, so the selection is cleared whatever the answer was.
    ClearSelection(true);
    EnsureSynced();
    UpdateAllViews();
    return changed;
}
