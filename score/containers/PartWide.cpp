// Changes applied to a whole part: shaping a new part, the Unify Score steps, the layout values of
// all columns and measures, equal column widths, appended lines and expanded multi-measure rests.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoStepScope.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpPart.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/tables/SystemTemplates.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// Indexes of the part's own parameters, a different set from the column parameters below.
constexpr int32_t kParamShowTitle = 0;
constexpr int32_t kParamShowComposer = 1;
// Column parameters: spacing, left and right indent, part-name offset.
constexpr int32_t kColumnSpacing = 0;
constexpr int32_t kColumnLeftIndent = 1;
constexpr int32_t kColumnRightIndent = 2;
constexpr int32_t kColumnNameOffset = 3;
// A new part's first line leaves room for the part name; every line places it above.
constexpr int32_t kFirstLineIndent = 6705;
constexpr int32_t kNewPartNameOffset = -4572;
// Description kinds: the piano system pans its two staves apart; the custom system takes one clef
// for every staff and no key signatures.
constexpr int32_t kGrandStaffKind = 1;
constexpr int32_t kSingleClefKind = 17;
// So wide that the layout gives the column a line of its own at the line's full width.
constexpr int32_t kLineWideColumn = 429496729;
// A start barline's layout value that ends the line before its column.
constexpr int32_t kBreakBefore = 1;
// Larger counts in the new-score tables are cut to seven sharps or flats.
constexpr int32_t kMaxKeyAccidentals = 7;
// The common-time signature of a new part and of Unify Time Signatures.
constexpr int32_t kCommonNumerator = 4;
constexpr int32_t kCommonBeat = 0;
constexpr uint8_t kSignatureShown = 1;

using CStep = CUndoStepScope;

// An open transaction hands out the id; otherwise it comes from the manager's counter, and a
// manager without a counter yields 0.
uint32_t NewIdInPart(CUndoTransaction* transaction, const CSystemManager& manager) {
    if (transaction != nullptr) return static_cast<uint32_t>(transaction->NextObjectId());
    CObjectIdCounter* counter = manager.GetIdCounter();
    return counter != nullptr ? static_cast<uint32_t>(counter->Next()) : 0;
}

// Null when the part has no score or the score has no layout. Callers take that as "no line widths
// to be had" and leave out the work that depends on them.
ILayoutServices* LayoutOf(const CPart& part) {
    const CScore* score = part.GetScore();
    return score != nullptr ? score->GetLayout() : nullptr;
}

// The staff count is asked again on every turn, so the walk follows staves that fn adds or
// removes. The second argument is the staff's index in the part, and a null entry still uses up
// its index.
template <class TFn>
void ForEachPartStaff(CSystemManager& manager, TFn fn) {
    for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
        if (CStaff* staff = manager.GetStaff(s)) fn(*staff, s);
    }
}

template <class TFn>
void ForEachColumn(CSystemManager& manager, TFn fn) {
    for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
        if (CSystem* column = manager.GetSystem(c)) fn(*column, c);
    }
}

// A selection command: one named step running the staff pass on every staff, then the part's
// preselection is cleared.
void RunSelectionPass(CPart& part, CUndoTransaction* transaction, int32_t stepName,
                      void (CStaff::*pass)(CUndoTransaction*)) {
    // The staff passes find their targets through the preselection, so it is cleared after the
    // last staff and not in between. The step scope is still open at that point.
    CSystemManager* manager = part.GetSystemManager();
    if (manager == nullptr) return;
    CStep step(transaction, stepName);
    ForEachPartStaff(*manager, [&](CStaff& staff, int32_t) { (staff.*pass)(transaction); });
    part.ClearPreselection();
}

// One named step running a staff pass that answers whether it changed something on every
// staff; true when any staff did.
template <class TPass>
bool AnyStaffChanged(CSystemManager* manager, CUndoTransaction* transaction, int32_t stepName, TPass pass) {
    if (manager == nullptr) return false;
    CStep step(transaction, stepName);
    bool any = false;
    // The pass stands before the || on purpose: the other way round, the first staff that reports
    // a change would keep the pass from running on the staves after it.
    ForEachPartStaff(*manager, [&](CStaff& staff, int32_t) { any = pass(staff) || any; });
    return any;
}

template <class TFn>
void ForEachPartMeasure(CSystemManager& manager, TFn fn) {
    ForEachColumn(manager, [&](CSystem& column, int32_t) {
        // Walks a copy of the column's measure list, so that fn may change the list without
        // upsetting the iteration. The copy holds pointers, so fn still works on the column's own
        // measures.
        for (CMeasure* measure : std::vector<CMeasure*>(column.GetMeasures().begin(), column.GetMeasures().end())) {
            if (measure != nullptr) fn(*measure);
        }
    });
}

// These three helpers let every caller pass a null job. A range is opened with its number of steps
// and has to be closed again, because ranges nest: UnifyScore keeps one open while its first two
// passes open their own.
void OpenRange(IProgressJob* progress, int32_t steps) {
    if (progress != nullptr) progress->OpenRange(steps);
}
void Step(IProgressJob* progress) {
    if (progress != nullptr) progress->Step();
}
void CloseRange(IProgressJob* progress) {
    if (progress != nullptr) progress->CloseRange();
}

// Tenths of a point in page units (127 to the point), truncated.
int32_t FromTenthsOfPoint(double tenths) { return static_cast<int32_t>(tenths / 10.0 * 127.0); }

}  // namespace

// ---- CSystem

void CSystem::ShowRegularMeasures(CUndoTransaction* transaction) {
    // Touches a measure only if it is not visible now, so that the others record nothing. Measures
    // on ossia staves keep their state.
    for (int32_t i = 0; i < GetMeasureCount(); ++i) {
        CMeasure* measure = GetMeasure(i);
        const CStaff* staff = GetMeasureStaff(i);
        if (measure != nullptr && staff != nullptr && !staff->IsOssia() && !measure->IsVisible())
            measure->Hide(transaction, true);
    }
}

void CSystem::RespaceMeasures(CUndoTransaction* transaction) {
    // Without a score or a layout the column keeps the spacing it has.
    const CScore* score = GetScore();
    if (ILayoutServices* layout = score != nullptr ? score->GetLayout() : nullptr) layout->SpaceColumn(*this, transaction);
}

// ---- New part

bool CPart::ApplyNewScoreSettings(CUndoTransaction* transaction, const CNewScoreInfo& info,
                                  const CStaffLayoutList& staves, const CPageTemplates& templates) {
    // The part must already hold at least one column and one staff, as InitStructure leaves it.
    // They become the first column and the first staff of the new part, and just the rest is
    // created.
    if (!m_pManager || m_pManager->GetSystemCount() == 0 || m_pManager->GetStaffCount() == 0) return false;
    // The settings tables have a fixed number of staff rows. Too many staves are turned down here,
    // before the step opens, so a refusal leaves the part unchanged.
    if (staves.staffCount > CNewScoreInfo::kStaffTables) return false;
    // ApplyStaffSettings, ChangePageTemplates and EqualizeSystemWidths open steps of their own,
    // which nest inside this one.
    CStep step(transaction, kStepInsertPart);
    ChangeParam(transaction, kParamShowTitle, info.titleFlag ? 1 : 0);
    ChangeParam(transaction, kParamShowComposer, info.composerFlag ? 1 : 0);
    ChangeName(transaction, info.partName);

    // The product is formed in 64 bits so that two large counts cannot overflow. Four systems of
    // four measures make 16 columns, of which 15 are created; a product of zero still leaves the
    // one column the part has.
    const int64_t columns = int64_t{info.systemsPerPage} * info.measuresPerSystem;
    // Half of 127 units for each unit by which the system spacing exceeds the staff spacing: 120
    // against 60 gives 60 * 127 / 2 = 3810. A staff spacing above the system spacing makes the
    // value negative.
    const int32_t spacing = static_cast<int32_t>((int64_t{info.systemSpacing} - info.staffSpacing) * 127 / 2);
    for (int64_t i = 0; i < std::max<int64_t>(columns, 1); ++i) {
        // New columns go in at index 1, right behind the first, so the first column stays the
        // first and keeps the indent made for the part name.
        CSystem* column = i == 0 ? m_pManager->GetFirstSystem() : m_pManager->CreateSystem(transaction, 1, true);
        if (column == nullptr) continue;
        column->ChangeParam(transaction, kColumnLeftIndent, i == 0 ? kFirstLineIndent : 0);
        column->ChangeParam(transaction, kColumnNameOffset, kNewPartNameOffset);
        column->ChangeParam(transaction, kColumnSpacing, spacing);
    }

    // One staff is shaped even when the list counts none, because the skeleton's staff is there in
    // any case; it then reads entry 0.
    const int32_t staffCount = std::max<int32_t>(staves.staffCount, 1);
    for (int32_t i = 0; i < staffCount; ++i) {
        CStaff* staff = i == 0 ? m_pManager->GetStaff(0) : m_pManager->CreateStaff(transaction, 0, CSystemManager::kNotFound);
        if (staff == nullptr) continue;
        // The staff is asked for its index because CreateStaff decides where it lands. The
        // measures must exist before ShowAllMeasures and the template can work on them.
        m_pManager->CreateMeasuresForStaff(staff->GetIndex(), transaction, m_pManager->GetIdCounter());
        staff->ShowAllMeasures(transaction);
        const TStaffLayoutEntry& entry = staves.entries[static_cast<size_t>(i)];
        staff->ChangeBracketing(transaction, entry.flags);
        staff->ApplyTemplate(transaction, entry.staffNumber);
    }

    CSystem* first = m_pManager->GetFirstSystem();
    CTimeSignatureChunk* signature =
        CTimeSignatureChunk::InsertTimeSignature(transaction, first, NewIdInPart(transaction, *m_pManager));
    // The signature is inserted first and given its values by a second change, so both go through
    // the transaction.
    if (signature != nullptr) signature->ChangeUndoable(transaction, kCommonNumerator, kCommonBeat, kSignatureShown);

    // Comes after the staff loop because it walks the finished staves and picks each one's clef
    // and key by its index.
    ApplyStaffSettings(transaction, info);
    ChangePageTemplates(transaction, templates);
    // The layout has to know the new columns, staves and templates before the next call, which
    // reads the line widths from it.
    if (m_pScore != nullptr) m_pScore->UpdatePartLayout(this);
    // A run is one system's worth of measures: with four per system, each column gets a quarter of
    // its line.
    EqualizeSystemWidths(transaction, 0, CSystemManager::kNotFound, info.measuresPerSystem);
    // The pan needs exactly two staves that are no ossias; with any other number the piano system
    // keeps the pans it has.
    if (info.systemType == kGrandStaffKind && m_pManager->GetRegularStaffCount() == 2)
        m_pManager->SetGrandStaffPan(transaction, m_pManager->GetRegularStaff(1), m_pManager->GetRegularStaff(0));
    return true;
}

bool CPart::ApplyStaffSettings(CUndoTransaction* transaction, const CNewScoreInfo& info) {
    // The staff index is used directly as a row of the clef and key tables below, so a part with
    // more staves than rows is refused.
    if (!m_pManager || m_pManager->GetStaffCount() > CNewScoreInfo::kStaffTables) return false;
    CStep step(transaction, kStepInsertPart);
    // Half the staff spacing goes to each side of a measure. A spacing of 20 gives 10 tenths, one
    // point, so 127 units on the left and 127 on the right.
    const int32_t padding = FromTenthsOfPoint(info.staffSpacing * 0.5);
    const int32_t startMargin = FromTenthsOfPoint(info.lineSpacing);
    const bool singleClef = info.systemType == kSingleClefKind;
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t i) {
        // The three margin setters take no transaction, unlike the clef and key calls further
        // down.
        staff.SetLeftPadding(padding);
        staff.SetRightPadding(padding);
        staff.SetStartMargin(startMargin);
        if (info.insertClefs) {
            // A single-clef system reads row 1 for every staff, whatever its index; otherwise each
            // staff has a row of its own.
            staff.InsertOpeningClef(transaction, info.valuesA[static_cast<size_t>(singleClef ? 1 : i)]);
            CMeasure* head = staff.GetMeasure(0);
            if (!singleClef && head != nullptr) {
                // The sign tells the kind and the size tells the number: -3 becomes three flats, 2
                // becomes two sharps, and 9 is cut to seven sharps. 0 goes in as a signature with
                // no accidentals, filed under flats.
                const int64_t key = info.valuesB[static_cast<size_t>(i)];
                const auto count = static_cast<uint8_t>(std::min<int64_t>(std::llabs(key), kMaxKeyAccidentals));
                CKeySignatureChunk* signature =
                    CKeySignatureChunk::InsertKeySignature(transaction, NewIdInPart(transaction, *m_pManager), head);
                if (signature != nullptr) {
                    signature->ChangeUndoable(transaction, count,
                                              key > 0 ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats,
                                              kSignatureShown);
                }
            }
        }
        // Runs last for each staff, when its margins, clef and key are in place, and also when no
        // clefs were asked for.
        staff.AfterLoad();
    });
    return true;
}

// ---- Unify Score

void CPart::NormalizeKeySignatures(CUndoTransaction* transaction, IProgressJob* progress) {
    if (!m_pManager) return;
    CStep step(transaction, kStepUnifyScore);
    // One step per staff. When UnifyScore calls this, the range lies inside its own and is closed
    // before the outer range moves on.
    OpenRange(progress, m_pManager->GetStaffCount());
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) {
        staff.RemoveRedundantKeySignatures(transaction);
        Step(progress);
    });
    CloseRange(progress);
}

void CPart::RemoveUselessClefs(CUndoTransaction* transaction, IProgressJob* progress) {
    if (!m_pManager) return;
    CStep step(transaction, kStepUnifyScore);
    OpenRange(progress, m_pManager->GetStaffCount());
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) {
        staff.RemoveUselessClefs(transaction);
        Step(progress);
    });
    CloseRange(progress);
}

void CPart::UnifyStaffKeySignatures(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    CStep step(transaction, kStepUnifyScore);
    // Works along each staff, where UnifyColumnKeySignatures works down each column; UnifyScore
    // runs one of the two, never both.
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.ResetToOpeningKey(transaction); });
}

void CPart::UnifyColumnKeySignatures(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    CStep step(transaction, kStepUnifyScore);
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.NormalizeKeySignatures(transaction); });
}

void CPart::UnifyTimeSignatures(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    CStep step(transaction, kStepUnifyScore);
    CSystem* first = m_pManager->GetFirstSystem();
    // Starts at column 1 because the opening signature is the one to keep.
    for (int32_t c = 1; c < m_pManager->GetSystemCount(); ++c) {
        CSystem* column = m_pManager->GetSystem(c);
        if (column == nullptr || first == nullptr) continue;
        CTimeSignatureChunk* signature = column->GetTimeSignature();
        // A column without a signature leads to a common-time one at the first column, not at the
        // column where the gap was found.
        if (signature == nullptr) {
            CTimeSignatureChunk* added =
                CTimeSignatureChunk::InsertTimeSignature(transaction, first, NewIdInPart(transaction, *m_pManager));
            if (added != nullptr) added->ChangeUndoable(transaction, kCommonNumerator, kCommonBeat, kSignatureShown);
        } else if (signature->IsFirstUser(column)) {
            // Several columns can share one signature, so it is deleted just at the first column
            // that uses it. With one signature at column 0 and another from column 5 on, columns 1
            // to 4 are passed over and column 5 removes the second.
            signature->Delete(transaction, 0);
        }
    }
}

void CPart::UnifyClefs(CUndoTransaction* transaction, bool parseForChanges) {
    if (!m_pManager) return;
    CStep step(transaction, kStepUnifyScore);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.ResetToOpeningClef(transaction, parseForChanges); });
}

void CPart::UnifyColumnLayout(CUndoTransaction* transaction, const CSystem* reference) {
    // The reference must be a column of this very part; a null one or one from another part leaves
    // everything as it was.
    if (!m_pManager || reference == nullptr || reference->GetSystemManager() != m_pManager.get()) return;
    CStep step(transaction, kStepUnifyScore);
    const int32_t spacing = reference->GetParam(kColumnSpacing);
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) {
        if (&column == reference) return;
        column.ChangeParam(transaction, kColumnSpacing, spacing);
        // Rows are paired by staff index, as far as both columns have them.
        const int32_t rows = std::min(column.GetMeasureCount(), reference->GetMeasureCount());
        for (int32_t s = 0; s < rows; ++s) {
            const CMeasure* model = reference->GetMeasure(s);
            CMeasure* measure = column.GetMeasure(s);
            // A model that is not laid out has no values worth passing on, so its row keeps its
            // own in every column.
            if (model == nullptr || measure == nullptr || !model->IsLaidOut()) continue;
            for (int32_t index : {CMeasure::kParamLeftPadding, CMeasure::kParamRightPadding, CMeasure::kParamStartMargin,
                                  CMeasure::kParamVertical}) {
                measure->ChangeParam(transaction, index, model->GetParam(index));
            }
        }
    });
}

void CPart::UnifyScore(CUndoTransaction* transaction, const TUnifyOptions& options, IProgressJob* progress) {
    if (!m_pManager) return;
    CStep step(transaction, kStepUnifyScore);
    // Six steps, counted whether or not an option is on, so the range always reaches its end.
    OpenRange(progress, 6);
    // Redundant key signatures and useless clefs are removed whatever the options say, and before
    // the optional passes, which then meet just the signatures and clefs that are left.
    NormalizeKeySignatures(transaction, progress);
    Step(progress);
    RemoveUselessClefs(transaction, progress);
    Step(progress);
    if (options.keySignatures) {
        if (options.keysFromFirstMeasure) {
            UnifyStaffKeySignatures(transaction);
        } else {
            UnifyColumnKeySignatures(transaction);
        }
    }
    Step(progress);
    if (options.timeSignatures) UnifyTimeSignatures(transaction);
    Step(progress);
    if (options.clefs) UnifyClefs(transaction, options.parseForChanges);
    Step(progress);
    if (options.spacing) {
        // Without a chosen reference the first column is the model.
        UnifyColumnLayout(transaction,
                          options.spacingReference != nullptr ? options.spacingReference : m_pManager->GetFirstSystem());
    }
    Step(progress);
    CloseRange(progress);
}

// ---- Layout values

void CPart::SetColumnDefaults(CUndoTransaction* transaction, int32_t parameter0, int32_t leftPadding,
                              int32_t rightPadding) {
    if (!m_pManager) return;
    CStep step(transaction, kStepFormatScore);
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.ChangeParam(transaction, kColumnSpacing, parameter0); });
    ForEachPartMeasure(*m_pManager, [&](CMeasure& measure) {
        // SetMargins takes all three values together, so the start margin is read from the measure
        // and handed back unchanged.
        measure.SetMargins(transaction, leftPadding, rightPadding, measure.GetParam(CMeasure::kParamStartMargin));
    });
}

void CPart::SetMeasureStartMargins(CUndoTransaction* transaction, int32_t startMargin) {
    if (!m_pManager) return;
    CStep step(transaction, kStepFormatScore);
    ForEachPartMeasure(*m_pManager, [&](CMeasure& measure) {
        // The counterpart of SetColumnDefaults: both paddings are handed back as they are and the
        // start margin is the one that changes.
        measure.SetMargins(transaction, measure.GetParam(CMeasure::kParamLeftPadding),
                           measure.GetParam(CMeasure::kParamRightPadding), startMargin);
    });
}

void CPart::SetColumnIndents(CUndoTransaction* transaction, int32_t leftIndent) {
    if (!m_pManager) return;
    CStep step(transaction, kStepFormatScore);
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t c) {
        // The indent belongs to the first column alone. The others are set to 0 and not skipped,
        // so that indents from earlier settings go away, as do all right indents.
        column.ChangeParam(transaction, kColumnLeftIndent, c == 0 ? leftIndent : 0);
        column.ChangeParam(transaction, kColumnRightIndent, 0);
    });
}

void CPart::ScaleLayout(CUndoTransaction* transaction, int32_t percent) {
    if (!m_pManager) return;
    CStep step(transaction, kStepFormatScore);
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.ScaleByPercent(transaction, percent); });
    // The scaling is done on a copy, because the change has to reach the part through
    // ChangePageTemplates to be recorded. Scaling the member itself would leave nothing to undo
    // to.
    CPageTemplates scaled = m_pageTemplates;
    scaled.ScaleAll(percent);
    ChangePageTemplates(transaction, scaled);
}

void CPart::RelayoutColumnsFrom(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    CStep step(transaction, kStepApplyAutoSpace);
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.RelayoutFrom(transaction); });
}

void CPart::EqualizeSystemWidths(CUndoTransaction* transaction, int32_t firstColumn, int32_t lastColumn,
                                 int32_t count) {
    ILayoutServices* layout = LayoutOf(*this);
    // The widths come from the laid-out lines, so without a layout nothing is changed and no step
    // is opened.
    if (!m_pManager || layout == nullptr) return;
    CStep step(transaction, kStepFormatScore);
    count = std::max(count, 1);
    // Cuts the range to the columns there are. In an empty part this is -1 and the loop below does
    // not run.
    const int64_t last = std::min<int64_t>(lastColumn, m_pManager->GetSystemCount() - 1);
    // Each run takes an equal share of the line that holds its first column. Every later column
    // takes the same share at once: lines of one width then need no new layout run by run, only
    // where a line's width or start differs (the first line's indent, another page format).
    bool stale = false;
    // Every column from appliedFrom to the last has the width applied: a run that finds that width
    // again walks nothing, so that the columns are walked once per width, not once per run.
    int64_t appliedFrom = last + 1;
    // No share has been applied yet: -1 here goes with an appliedFrom beyond the last column.
    int32_t applied = -1;
    for (int64_t c = std::max(firstColumn, 0); c <= last; c += count) {
        TLineSpan line;
        // A column that no line holds ends the loop, not the method: widths already set still get
        // their layout at the end.
        if (!layout->FindLineOfColumn(*this, static_cast<int32_t>(c), line)) break;
        // After a resize the layout is out of date, yet its answer is good enough if the line
        // starts at this run and its share is the width the column already has. Otherwise the
        // layout is renewed and the line looked up again, since a width taken from an old line
        // could be wrong.
        if (stale && (line.firstColumn != c || line.width / count != m_pManager->GetSystem(int32_t(c))->GetNominalWidth())) {
            UpdateLayout();
            stale = false;
            if (!layout->FindLineOfColumn(*this, static_cast<int32_t>(c), line)) break;
        }
        // The division truncates: 1000 shared by 3 gives 333 each and leaves one unit of the line
        // unused.
        const int32_t share = line.width / count;
        // Both tests are needed: the same share must have been applied, and from a column no later
        // than this line's start, or some columns would be missed.
        if (line.firstColumn >= appliedFrom && share == applied) continue;
        appliedFrom = line.firstColumn;
        applied = share;
        // Starts at the line's first column, which can lie before c. The columns in front of the
        // run share its line and so take its width too.
        int64_t k = line.firstColumn;
        for (CSystem* column = m_pManager->GetSystem(line.firstColumn); column != nullptr && k <= last;
             ++k, column = column->GetNextSystem()) {
            // Columns that already have the width are left alone, so they record nothing and do
            // not cause a new layout.
            if (column->GetNominalWidth() != share) {
                column->Resize(transaction, share);
                stale = true;
            }
        }
    }
    // Covers the last resizes, after which no run asked for a layout. Callers find the layout up
    // to date.
    if (stale) UpdateLayout();
}

void CPart::AppendColumns(CUndoTransaction* transaction, int32_t lineCount, int32_t columnsPerLine) {
    if (!m_pManager) return;
    // Taken once, before anything is added, so that every new column copies the old last column
    // and not the one created just before it. A part with no columns offers nothing to copy and is
    // left unchanged.
    CSystem* last = m_pManager->GetLastSystem();
    if (last == nullptr) return;
    CStep step(transaction, kStepAddEmptyPages);
    columnsPerLine = std::max(columnsPerLine, 1);
    // Settled once for all lines, because it decides both the trial width and where the share
    // comes from.
    const bool laidOut = LayoutOf(*this) != nullptr;
    // A new empty column at the end with the last column's parameters, its regular staves shown.
    auto append = [&](int32_t width) {
        CSystem* column = m_pManager->CreateSystem(transaction, m_pManager->GetSystemCount(), false);
        if (column == nullptr) return column;
        column->Resize(transaction, width);
        column->ShowRegularMeasures(transaction);
        last->CopyParamsTo(column, transaction, true, false);
        last->PassTranspositionShiftsTo(column, transaction);
        return column;
    };
    for (int32_t l = 0; l < lineCount; ++l) {
        // The line's real width is learned by trial: one oversized column is added, the layout
        // fits it to a line, and its laid-out width is what the columns of that line then share.
        CSystem* column = append(laidOut ? kLineWideColumn : CSystem::kDefaultWidth);
        // A failed creation ends the loop but still reaches the last UpdateLayout, so the lines
        // added so far are laid out.
        if (column == nullptr) break;
        // The new lines start on a line of their own, however much room the last one has left.
        if (CBarlineChunk* start = l == 0 ? column->GetBarline(true) : nullptr; start != nullptr)
            start->SetParams(transaction, CBarlineChunk::kParamPageLayout, kBreakBefore);
        UpdateLayout();
        // Without a layout nothing gives the line's width: the columns keep the default width.
        const int32_t share = laidOut ? column->GetLaidOutWidth() / columnsPerLine : CSystem::kDefaultWidth;
        // The trial column shrinks to its share and becomes the first of its line. A laid-out
        // width of 12000 and four columns per line make 3000 for it and for each of the three
        // added next.
        column->Resize(transaction, share);
        for (int32_t k = 1; k < columnsPerLine; ++k) append(share);
    }
    // Each turn of the loop lays out the line finished before it, so the last line still needs
    // this call.
    UpdateLayout();
}

void CPart::ExpandMultiRests(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    CStep step(transaction, kStepDeleteMultiRest);
    for (int32_t i = 0; i < m_pManager->GetSystemCount(); ++i) {
        CSystem* column = m_pManager->GetSystem(i);
        const int32_t count = column != nullptr ? column->GetMultiRestCount() : 0;
        // A count of 0 or 1 stands for no more than the column itself, so there is nothing to
        // expand.
        if (count < 2) continue;
        // The column itself is the first of the measures it stands for: a rest of 4 adds three
        // columns and becomes four in all.
        for (int32_t k = 1; k < count; ++k) {
            // Each one goes in directly behind the rest column, whose own index i therefore stays
            // valid. The outer loop asks for the count every time and so walks over the added
            // columns as well.
            CSystem* added = m_pManager->CreateSystem(transaction, i + 1, true);
            if (added == nullptr) continue;
            added->RespaceMeasures(transaction);
            added->ShowRegularMeasures(transaction);
        }
        // The count is cleared before the column is spaced again, so that the spacing is worked
        // out for a single measure.
        column->SetMultiRest(transaction, 0);
        column->RespaceMeasures(transaction);
        column->ShowRegularMeasures(transaction);
    }
}

// ---- Part-wide forms

bool CPart::FlipPreselectedStems(CUndoTransaction* transaction) {
    if (!m_pManager) return false;
    CStep step(transaction, kStepFlipStems);
    bool any = false;
    // The staff call stands first here too, so a change on one staff does not keep the later
    // staves from being flipped.
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { any = staff.FlipPreselectedStems(transaction) || any; });
    ClearPreselection();
    return any;
}

void CPart::SplitPreselectedVoices(CUndoTransaction* transaction) {
    RunSelectionPass(*this, transaction, kStepSplitVoices, &CStaff::AdjustPreselectedStems);
}

void CPart::ClearPreselectedVoices(CUndoTransaction* transaction) {
    RunSelectionPass(*this, transaction, kStepDefaultVoices, &CStaff::ClearPreselectedVoices);
}

void CPart::DeleteSelectedColumns(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    CStep step(transaction, kStepDeleteSelection);
    m_pManager->DeleteSelectedColumns(transaction);
}

bool CPart::CompressVelocities(CUndoTransaction* transaction, double factor) {
    return AnyStaffChanged(m_pManager.get(), transaction, kStepChangeVelocity,
                           [&](CStaff& staff) { return staff.CompressVelocities(transaction, factor); });
}

bool CPart::ResetVelocities(CUndoTransaction* transaction) {
    return AnyStaffChanged(m_pManager.get(), transaction, kStepChangeVelocity,
                           [&](CStaff& staff) { return staff.ResetVelocities(transaction); });
}

bool CPart::CompressTempi(CUndoTransaction* transaction, double factor) {
    return AnyStaffChanged(m_pManager.get(), transaction, kStepTempoProperties,
                           [&](CStaff& staff) { return staff.CompressTempi(transaction, factor); });
}

bool CPart::RemoveEmptyTempoMarks(CUndoTransaction* transaction) {
    return AnyStaffChanged(m_pManager.get(), transaction, kStepRemoveTempoMark,
                           [&](CStaff& staff) { return staff.RemoveEmptyTempoMarks(transaction); });
}

// From here to SetDurationParams the methods share one pattern: the values go unchanged to every
// staff under a single named step, and which symbols are affected is left to the staff.
void CPart::SetHairpinVelocities(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind) {
    if (!m_pManager) return;
    CStep step(transaction, kStepDynamicsProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetHairpinVelocities(transaction, begin, end, kind); });
}

void CPart::SetCrescendoVelocities(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind) {
    if (!m_pManager) return;
    CStep step(transaction, kStepDynamicsProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetCrescendoVelocities(transaction, begin, end, kind); });
}

void CPart::SetSlurExtension(CUndoTransaction* transaction, int32_t percent, bool on) {
    if (!m_pManager) return;
    CStep step(transaction, kStepSlurProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetSlurExtension(transaction, percent, on); });
}

void CPart::SetTrillValue(CUndoTransaction* transaction, int32_t value) {
    if (!m_pManager) return;
    CStep step(transaction, kStepTrillProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetTrillValue(transaction, value); });
}

void CPart::SetAccelerandoValues(CUndoTransaction* transaction, int32_t begin, int32_t end, int32_t kind) {
    if (!m_pManager) return;
    CStep step(transaction, kStepAccelerandoProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetAccelerandoValues(transaction, begin, end, kind); });
}

void CPart::SetTupletData(CUndoTransaction* transaction, int32_t actual, int32_t normal, const std::string& text) {
    if (!m_pManager) return;
    CStep step(transaction, kStepProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetTupletData(transaction, actual, normal, text); });
}

void CPart::SetArpeggioStyle(CUndoTransaction* transaction, int32_t style) {
    if (!m_pManager) return;
    CStep step(transaction, kStepArpeggioProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetArpeggioStyle(transaction, style); });
}

void CPart::SetDurationParams(CUndoTransaction* transaction, int32_t param, int32_t value, bool stems, bool rests) {
    if (!m_pManager) return;
    CStep step(transaction, kStepChangeVelocitiesDurations);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetDurationParams(transaction, param, value, stems, rests); });
}

void CPart::RemapStaffTemplates(CUndoTransaction* transaction, const std::vector<int32_t>& table) {
    if (!m_pManager) return;
    CStep step(transaction, kStepPaste);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) {
        const int32_t own = staff.GetInstrumentIndex();
        // The table is indexed by the staff's present instrument index. With a table of 0, 2, 1, a
        // staff at 1 goes to 2, while a staff at 5 or at a negative index lies outside and keeps
        // its template.
        if (own < 0 || static_cast<size_t>(own) >= table.size()) return;
        const int32_t mapped = table[static_cast<size_t>(own)];
        // Entries that map to themselves are passed over, so that such a staff records no change.
        if (mapped != own) staff.ApplyTemplate(transaction, mapped);
    });
}

void CPart::RemapTextStyles(CUndoTransaction* transaction, const std::map<int32_t, int32_t>& styles) {
    if (!m_pManager) return;
    CStep step(transaction, kStepChangeTextStyles);
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.RemapTextStyles(transaction, styles); });
}

bool CPart::AlignChunksOfTag(CUndoTransaction* transaction, uint32_t tag, bool preselectedOnly) {
    if (!m_pManager) return false;
    // kNotFound is both the starting value of the minimum and a staff's answer when it has no such
    // chunk. Staves at 300, kNotFound and 120 give 120, provided kNotFound lies above real
    // positions.
    int32_t lowest = CStaff::kNotFound;
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) {
        lowest = std::min(lowest, staff.GetLowestVerticalPosition(tag, preselectedOnly));
    });
    // Leaves before the step opens, so a part without matching chunks gets no empty undo step.
    if (lowest == CStaff::kNotFound) return false;
    CStep step(transaction, kStepChangePosition);
    // Needs a second walk, because the lowest position is known just when all staves have been
    // asked.
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) {
        staff.SetVerticalPositions(transaction, tag, preselectedOnly, lowest);
    });
    return true;
}

void CPart::BeamSelection(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    CStep step(transaction, kStepBeamNotes);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) {
        // Staves without a preselected stem, in notation or tablature, are left out entirely, so
        // their beams are not recomputed.
        if (!staff.HasPreselectedChunk(kStemTag) && !staff.HasPreselectedChunk(kTabStemTag)) return;
        // Selecting the stems of one whole beam and beaming them takes the beam away.
        if (!staff.DeassociateLongChunks(transaction)) {
            // A beam joins stems of one voice and one kind, so each voice is tried for normal
            // notes and then again for grace notes.
            for (const bool grace : {false, true}) {
                for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice)
                    staff.CreateBeamForVoice(transaction, voice, grace);
            }
        }
        // Runs for both outcomes, new beams or a removed one: the old links between chunks and
        // spanners are dropped first and then worked out afresh.
        staff.DeassociateAllLongChunks(transaction);
        staff.RecomputeLongChunks(transaction);
    });
    ClearPreselection();
}

void CPart::AlignSelectionVertically(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    int32_t events = 0;
    // Counted over the whole part before the step opens, so an empty selection leaves no undo step
    // and keeps the preselection as it is.
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { events += column.CountPreselectedVerticalEvents(); });
    if (events == 0) return;
    CStep step(transaction, kStepVerticalAlignment);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) {
        // The choice depends on the part's total and not on the staff's own number: with one event
        // on each of two staves the total is 2, and both staves regroup.
        if (events == 1) {
            staff.SpreadVerticalEvents(transaction);
        } else {
            staff.RegroupVerticalEvents(transaction);
        }
    });
    ClearPreselection();
}

void CPart::SwapSelectedStems(CUndoTransaction* transaction) {
    RunSelectionPass(*this, transaction, kStepSwapStems, &CStaff::SwapPreselectedVoices);
}

void CPart::ChangeHalfBeamDirection(CUndoTransaction* transaction) {
    RunSelectionPass(*this, transaction, kStepHalfBeamDirection, &CStaff::ToggleParam5OfPreselectedStems);
}

void CPart::DeleteSelectedArticulations(CUndoTransaction* transaction) {
    RunSelectionPass(*this, transaction, kStepDeleteSelectedArticulations, &CStaff::ResetPreselectedArticulations);
}

void CPart::HideVoices(CUndoTransaction* transaction, const TVoiceTable& flags, bool hidden) {
    if (!m_pManager) return;
    {
        // The inner block closes the step before the layout is updated, which is why UpdateLayout
        // stands outside it.
        CStep step(transaction, kStepSystemManagerChanges);
        ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t s) {
            // The table has kMaxStaves rows; staves beyond them have no flags and are left as they
            // are.
            if (s >= kMaxStaves) return;
            for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice) {
                // A zero marks the voice to act on. With flags[2][1] at 0, voice 1 of staff 2
                // takes the state in hidden, while voices with a nonzero flag are not touched.
                if (flags[static_cast<size_t>(s)][static_cast<size_t>(voice)] == 0) staff.HideVoice(transaction, voice, hidden);
            }
        });
    }
    UpdateLayout();
}

void CPart::GetVoiceUsageTable(TVoiceTable& table) const {
    // The whole table is cleared first, so rows for staves the part does not have read 0, as does
    // the entire table when there is no manager.
    for (auto& row : table) row.fill(0);
    if (!m_pManager) return;
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t s) {
        if (s >= kMaxStaves) return;
        for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice)
            table[static_cast<size_t>(s)][static_cast<size_t>(voice)] = staff.HasVoice(voice) ? 1 : 0;
    });
}

void CPart::SetDynamicsVolume(CUndoTransaction* transaction, int32_t volume, int32_t kind) {
    if (!m_pManager) return;
    CStep step(transaction, kStepDynamicSymbolProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetDynamicsVolume(transaction, volume, kind); });
}

void CPart::SetTempoWordValue(CUndoTransaction* transaction, int32_t tempo, int32_t kind) {
    if (!m_pManager) return;
    CStep step(transaction, kStepTempoProperties);
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetTempoWordValue(transaction, tempo, kind); });
}

// ---- The rest of the family: the caller holds the transaction open.

bool CPart::RelayoutPreselectedColumns(CUndoTransaction* transaction) {
    if (!m_pManager) return false;
    bool any = false;
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) {
        // Columns without a preselected measure are skipped, so the result is true exactly when at
        // least one column was laid out again.
        if (!column.HasPreselectedMeasure()) return;
        column.RelayoutFrom(transaction);
        any = true;
    });
    return any;
}

void CPart::SetColumnSpacing(CUndoTransaction* transaction, int32_t value) {
    if (!m_pManager) return;
    // The same change as the first half of SetColumnDefaults, without a step of its own and
    // without touching the measures' paddings.
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.ChangeParam(transaction, kColumnSpacing, value); });
}

void CPart::ShiftRecognitionPages(int32_t offset) {
    if (!m_pManager) return;
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.ShiftRecognitionPages(offset); });
}

bool CPart::NormalizePreselectedMeasures(CUndoTransaction* transaction) {
    if (!m_pManager) return false;
    bool any = false;
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) {
        // The column's answer is taken before the ||, so that every column is normalized and not
        // just those up to the first change.
        any = column.NormalizePreselectedMeasures(transaction) || any;
    });
    return any;
}

void CPart::UpdateMidiLengthModes() {
    if (!m_pManager) return;
    ForEachColumn(*m_pManager, [](CSystem& column, int32_t) { column.UpdateMidiLengthMode(); });
}

void CPart::ComputeVoiceTimes() {
    if (!m_pManager) return;
    ForEachColumn(*m_pManager, [](CSystem& column, int32_t) { column.ComputeVoiceTimes(); });
}

int32_t CPart::CollectSelectedForCopy(IChunkCollector& collector) {
    if (!m_pManager) return 0;
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.CollectSelectedForCopy(collector); });
    // The number of columns in the part, not of those that had something selected; 0 when there is
    // no manager.
    return m_pManager->GetSystemCount();
}

namespace {

// Columns first..last of the part, -1 standing for the first (last) column.
template <class TFn>
void ForEachColumnIn(CSystemManager& manager, int32_t first, int32_t last, TFn fn) {
    // The -1 values must be replaced before the limits are applied, since a last of -1 would
    // otherwise leave an empty range. In a part of 8 columns, -1 and -1 cover 0 to 7, 6 and 20
    // cover 6 and 7, and 5 and 2 cover nothing.
    if (first == -1) first = 0;
    if (last == -1) last = manager.GetSystemCount() - 1;
    last = std::min(last, manager.GetSystemCount() - 1);
    for (int32_t c = std::max(first, 0); c <= last; ++c) {
        if (CSystem* column = manager.GetSystem(c)) fn(*column);
    }
}

}  // namespace

void CPart::CollectForCopy(IChunkCollector& collector, int32_t staffIndex, int32_t firstColumn, int32_t lastColumn) {
    if (!m_pManager) return;
    // Both ends of the range go in as the caller gave them; ForEachColumnIn resolves -1 and cuts
    // them to the columns there are.
    ForEachColumnIn(*m_pManager, firstColumn, lastColumn,
                    [&](CSystem& column) { column.CollectForCopy(collector, staffIndex); });
}

void CPart::CollectMeasures(std::vector<CMeasure*>& list, int32_t staffIndex, int32_t firstColumn,
                            int32_t lastColumn) const {
    if (!m_pManager) return;
    ForEachColumnIn(*m_pManager, firstColumn, lastColumn,
                    [&](const CSystem& column) { column.CollectMeasures(list, staffIndex); });
}

void CPart::ResetTextStyle(CUndoTransaction* transaction, int32_t style) {
    if (!m_pManager) return;
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.ResetTextStyle(transaction, style); });
}

void CPart::SetSelectedTextStyle(CUndoTransaction* transaction, int32_t style) {
    if (!m_pManager) return;
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.SetSelectedTextStyle(transaction, style); });
}

void CPart::PrepareTextMetrics(ITextBlockMeasurer& measurer) {
    if (!m_pManager) return;
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.PrepareTextMetrics(measurer); });
}

void CPart::DeleteAbsentChunks(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    // Columns go before staves: a spanner can become invalid through the chunks deleted here, and
    // the staff pass after it then finds it.
    ForEachColumn(*m_pManager, [&](CSystem& column, int32_t) { column.DeleteAbsentChunks(transaction); });
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.DeleteInvalidLongChunks(transaction); });
}

void CPart::RehomeLongChunks(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.RehomeLongChunks(transaction); });
}

void CPart::SetNoteParam4OfPreselected(CUndoTransaction* transaction, int32_t value) {
    if (!m_pManager) return;
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.SetNoteParam4OfPreselected(transaction, value); });
}

void CPart::RelayoutVoices() {
    if (!m_pManager) return;
    ForEachPartStaff(*m_pManager, [](CStaff& staff, int32_t) { staff.RelayoutVoices(); });
}

void CPart::CopyFirstVisibleMargins(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.CopyFirstVisibleMargins(transaction); });
}

void CPart::MoveOpeningSignaturesToStart(CUndoTransaction* transaction) {
    if (!m_pManager) return;
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) { staff.MoveOpeningSignaturesToStart(transaction); });
}

bool CPart::ApplyTupletToBeamPattern(CUndoTransaction* transaction, const std::string& pattern, int32_t actual,
                                     int32_t normal, const std::string& text) {
    if (!m_pManager) return false;
    bool any = false;
    ForEachPartStaff(*m_pManager, [&](CStaff& staff, int32_t) {
        // As in the other passes that report a change, the staff call comes first so that no staff
        // is left out.
        any = staff.ApplyTupletToBeamPattern(transaction, pattern, actual, normal, text) || any;
    });
    return any;
}

// A part without a manager answers false here and in HasSeveralStaves, so false does not by itself
// mean that the part is full.
bool CPart::HasFewerThanMaxStaves() const { return m_pManager && m_pManager->GetStaffCount() < kMaxStaves; }

bool CPart::HasSeveralStaves() const { return m_pManager && m_pManager->GetStaffCount() >= 2; }

// ---- Page templates

bool CPart::ChangePageTemplates(CUndoTransaction* transaction, const CPageTemplates& templates, bool rescale,
                                IProgressJob* progress) {
    CStep step(transaction, kStepPageSettings);
    OpenRange(progress, 3);
    // A null layout, whether because no rescaling was asked for or because there is none, turns
    // this into a plain change of templates.
    ILayoutServices* layout = rescale ? LayoutOf(*this) : nullptr;
    // The widths must be captured before the templates change, while the layout still shows the
    // columns under the old page format.
    std::unique_ptr<IColumnWidths> widths = layout != nullptr ? layout->CaptureColumnWidths(*this, progress, true) : nullptr;
    Step(progress);
    const bool result = RecordOrApply<COpPartPageTemplates>(transaction, this, templates);
    Step(progress);
    // Follows the change, so the captured widths are fitted to the new format within the same
    // step. The steps of the progress range are counted without rescaling too.
    if (widths) widths->Rescale(transaction);
    Step(progress);
    CloseRange(progress);
    // Reports the template change alone; the rescaling has no say in it.
    return result;
}
