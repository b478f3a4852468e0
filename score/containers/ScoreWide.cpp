// Operations on the whole score, carried out part by part.
#include <algorithm>
#include <functional>

#include "edit/UndoStepScope.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/PageImageList.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/spanners/AccelerandoChunkData.h"
#include "score/symbols/spanners/CrescendoChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/tables/ETextStyleMgr.h"

namespace {

// Step name shared by deleting hidden tempo marks and scaling the tempo marks.
constexpr int32_t kStringEditTempo = 63503;
// The chunks FinishRecognizedScore brings to one height within each part.
constexpr uint32_t kGuitarChordTag = enf::Tag("guch");
// Styles before this index keep their size when the layout is scaled.
constexpr int kFirstScaledStyle = 5;

using CStep = CUndoStepScope;

// Calls fn for each part's system manager, in part order. Empty slots and parts without a manager
// are passed over, so callers get a reference and need no null test.
template <class TFn>
void ForEachManager(CScore& score, TFn fn) {
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CPart* part = score.GetPart(p);
        if (part != nullptr && part->GetSystemManager() != nullptr) fn(*part->GetSystemManager());
    }
}

template <class TFn>
void ForEachScoreStaff(CScore& score, TFn fn) {
    ForEachManager(score, [&](CSystemManager& manager) {
        // The count is read again on each round, so the loop follows a staff list that changes its
        // length.
        for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
            if (CStaff* staff = manager.GetStaff(s)) fn(*staff);
        }
    });
}

// Visits measures part by part, then column by column, then in the column's own order.
template <class TFn>
void ForEachScoreMeasure(CScore& score, TFn fn) {
    ForEachManager(score, [&](CSystemManager& manager) {
        for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
            CSystem* column = manager.GetSystem(c);
            if (column == nullptr) continue;
            // The column's measures are being walked here, so fn may change what a measure holds
            // but should not add measures to the column or take them out.
            for (CMeasure* measure : column->GetMeasures()) {
                if (measure != nullptr) fn(*measure);
            }
        }
    });
}

// The chunks of a measure with the tag, taken before any of them changes the list.
template <class T>
std::vector<T*> ChunksOfType(CMeasure& measure) {
    std::vector<T*> chunks;
    for (CMeasureChunk* chunk : measure.GetChunks()) {
        // The tag alone justifies the cast, so T::kTag must belong to no other chunk class.
        if (chunk != nullptr && chunk->GetTag() == T::kTag) chunks.push_back(static_cast<T*>(chunk));
    }
    return chunks;
}

// The spanner data of a staff with the tag.
template <class T>
std::vector<T*> SpannersOf(const CStaff& staff) {
    std::vector<T*> spanners;
    for (const auto& data : staff.GetLongChunks()) {
        // The staff keeps owning the data; the pointers collected here last only as long as it
        // does.
        if (data != nullptr && data->GetTag() == T::kTag) spanners.push_back(static_cast<T*>(data.get()));
    }
    return spanners;
}

}  // namespace

// Numbering is left to each manager, so each part is numbered on its own.
void CScore::UpdateMeasureNumbers() {
    ForEachManager(*this, [](CSystemManager& manager) { manager.UpdateMeasureNumbers(); });
}

void CScore::SyncMultiRestsToMidi() {
    ForEachManager(*this, [](CSystemManager& manager) {
        for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
            CSystem* column = manager.GetSystem(c);
            if (column == nullptr) continue;
            // The MIDI column reads the length mode back from its partner; nothing without one.
            column->UpdateMidiLengthMode();
        }
    });
}

// Clears marks in two places, because long chunks are kept by the staff and are not reached
// through the columns.
void CScore::RefreshAllMeasures() {
    ForEachManager(*this, [](CSystemManager& manager) {
        for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
            if (CSystem* column = manager.GetSystem(c)) column->ClearMarks();
        }
        for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
            if (CStaff* staff = manager.GetStaff(s)) staff->ClearLongChunkMarks();
        }
    });
}

bool CScore::DeleteHiddenTempoMarks(CUndoTransaction* transaction) {
    CStep step(transaction, kStringEditTempo);
    bool any = false;
    ForEachScoreMeasure(*this, [&](CMeasure& measure) {
        // The loop runs over a copied list, so a deletion may change the measure's chunks without
        // upsetting it.
        for (CTempoMarkChunk* mark : ChunksOfType<CTempoMarkChunk>(measure)) {
            // Delete stands before the "or": the other way round, the first success would stop
            // later marks from being deleted.
            if (!mark->IsShown()) any = mark->Delete(transaction, 0) || any;
        }
    });
    return any;
}

// Sets the start and end velocity of the hairpins of one kind on each staff.
void CScore::SetHairpinProperties(CUndoTransaction* transaction, int32_t start, int32_t end, int32_t kind) {
    // The kind is checked before the step is opened, so an unknown kind leaves no step behind.
    if (kind != CDynamicsChunkData::kCrescendo && kind != CDynamicsChunkData::kDecrescendo) return;
    CStep step(transaction, kStepDynamicsProperties);
    ForEachScoreStaff(*this, [&](CStaff& staff) {
        for (CHairpinChunkData* data : SpannersOf<CHairpinChunkData>(staff)) {
            if (data->GetKind() == kind) data->SetBeginEndVelocityUndoable(transaction, start, end);
        }
    });
}

// Works like SetHairpinProperties, but on the crescendo data with its own tag, so hairpins are
// left alone.
void CScore::SetCrescendoWordProperties(CUndoTransaction* transaction, int32_t start, int32_t end, int32_t kind) {
    if (kind != CDynamicsChunkData::kCrescendo && kind != CDynamicsChunkData::kDecrescendo) return;
    CStep step(transaction, kStepDynamicsProperties);
    ForEachScoreStaff(*this, [&](CStaff& staff) {
        for (CCrescendoChunkData* data : SpannersOf<CCrescendoChunkData>(staff)) {
            if (data->GetKind() == kind) data->SetBeginEndVelocityUndoable(transaction, start, end);
        }
    });
}

// Has no kind to filter by: each slur found on a staff gets the same percentage and switch.
void CScore::SetSlurProperties(CUndoTransaction* transaction, int32_t percent, bool on) {
    CStep step(transaction, kStepSlurProperties);
    ForEachScoreStaff(*this, [&](CStaff& staff) {
        for (CSlurChunkData* data : SpannersOf<CSlurChunkData>(staff))
            data->SetExtendDurationUndoable(transaction, percent, on);
    });
}

// The kind is not checked beforehand; one that no accelerando has simply matches nothing.
void CScore::SetAccelerandoProperties(CUndoTransaction* transaction, int32_t start, int32_t end, int32_t kind) {
    CStep step(transaction, kStepAccelerandoProperties);
    ForEachScoreStaff(*this, [&](CStaff& staff) {
        for (CAccelerandoChunkData* data : SpannersOf<CAccelerandoChunkData>(staff)) {
            if (data->GetKind() == kind) data->SetBeginEndValuesUndoable(transaction, start, end);
        }
    });
}

// Dynamic symbols are chunks of a measure, not spanners of a staff, so this goes through the
// measures.
void CScore::SetDynamicSymbolProperties(CUndoTransaction* transaction, int32_t volume, int32_t kind) {
    CStep step(transaction, kStepDynamicSymbolProperties);
    ForEachScoreMeasure(*this, [&](CMeasure& measure) {
        for (CDynaSymbolChunk* mark : ChunksOfType<CDynaSymbolChunk>(measure)) {
            if (mark->GetKind() == kind) mark->SetVolumeUndoable(transaction, volume);
        }
    });
}

void CScore::SetTempoProperties(CUndoTransaction* transaction, int32_t tempo, int32_t kind) {
    CStep step(transaction, kStepTempoProperties);
    ForEachScoreMeasure(*this, [&](CMeasure& measure) {
        for (CTempoSymbolChunk* word : ChunksOfType<CTempoSymbolChunk>(measure)) {
            // Only tempo words of the given kind change; the other kinds keep their tempo.
            if (word->GetKind() == kind) word->ChangeTempoUndoable(transaction, tempo);
        }
    });
}

// Scales the text styles first and then the parts, both through the same transaction. No step is
// opened here.
void CScore::ScaleLayout(CUndoTransaction* transaction, int32_t percent) {
    // Heights are changed in a copy, so the score's styles change only through RecordOrApply.
    CETextStyleMgr styles = GetTextStyles();
    for (int i = kFirstScaledStyle; i < styles.GetSize(); ++i) {
        int32_t& height = styles[i].font.height;
        // The product is formed in 64 bits so that a large height cannot overflow. Division cuts
        // toward zero: -24 at 150 percent gives -36, and -25 at 50 percent gives -12.
        height = static_cast<int32_t>(static_cast<int64_t>(height) * percent / 100);
    }
    RecordOrApply<COpScoreTextStylesChange>(transaction, this, styles);
    for (const auto& part : m_parts) {
        if (part != nullptr) part->ScaleLayout(transaction, percent);
    }
}

void CScore::SetPageImage(int32_t partIndex, int32_t slot, const std::string& path, int32_t pageNumber,
                          const std::string& folder) {
    // Nothing happens when GetPart finds no part for the index.
    if (CPart* part = GetPart(partIndex)) part->SetPageImage(slot, path, pageNumber, folder);
}

bool CScore::HasPageImages() const {
    return std::any_of(m_parts.begin(), m_parts.end(),
                       [](const auto& part) { return part != nullptr && part->HasPageImages(); });
}

// Also true for a score without parts, so HasPageImages must be asked to tell loaded images from
// none.
bool CScore::AreAllPageImagesLoaded() const {
    return std::all_of(m_parts.begin(), m_parts.end(),
                       [](const auto& part) { return part == nullptr || part->AreAllPageImagesLoaded(); });
}

// Rows are added part by part, and the list is not cleared here; the caller passes an empty one
// for a fresh listing.
void CScore::ListPageImages(std::vector<TPageImageRow>& rows) const {
    for (const auto& part : m_parts) {
        if (part != nullptr) part->ListPageImages(rows);
    }
}

// Opens no step of its own, so grouping the deletions of several parts is up to the caller's
// transaction.
void CScore::DeleteSelectedColumns(CUndoTransaction* transaction) {
    ForEachManager(*this, [&](CSystemManager& manager) { manager.DeleteSelectedColumns(transaction); });
}

void CScore::DeleteEmptyOssiaStaves(CUndoTransaction* transaction) {
    ForEachManager(*this, [&](CSystemManager& manager) { manager.DeleteEmptyOssiaStaves(transaction); });
}

// Returns whether at least one staff reported a change.
bool CScore::ChangeVelocity(CUndoTransaction* transaction, double factor) {
    CStep step(transaction, kStepChangeVelocity);
    bool any = false;
    // The staff call comes first in the "or", so later staves are still worked on after one has
    // reported a change.
    ForEachScoreStaff(*this, [&](CStaff& staff) { any = staff.CompressVelocities(transaction, factor) || any; });
    return any;
}

// Uses the same step name as ChangeVelocity and collects its result in the same way.
bool CScore::ResetVelocity(CUndoTransaction* transaction) {
    CStep step(transaction, kStepChangeVelocity);
    bool any = false;
    ForEachScoreStaff(*this, [&](CStaff& staff) { any = staff.ResetVelocities(transaction) || any; });
    return any;
}

// Goes through the staves, unlike DeleteHiddenTempoMarks, which looks for the marks in the
// measures.
bool CScore::ScaleTempoMarks(CUndoTransaction* transaction, double factor) {
    CStep step(transaction, kStringEditTempo);
    bool any = false;
    ForEachScoreStaff(*this, [&](CStaff& staff) { any = staff.CompressTempi(transaction, factor) || any; });
    return any;
}

void CScore::SetTrillProperties(CUndoTransaction* transaction, int32_t value) {
    CStep step(transaction, kStepTrillProperties);
    ForEachScoreStaff(*this, [&](CStaff& staff) { staff.SetTrillValue(transaction, value); });
}

// Unlike the trill setter, this opens no step of its own; the transaction goes straight to the
// staves.
void CScore::SetArpeggioStyle(CUndoTransaction* transaction, int32_t style) {
    ForEachScoreStaff(*this, [&](CStaff& staff) { staff.SetArpeggioStyle(transaction, style); });
}

void CScore::SetDurationParams(CUndoTransaction* transaction, int32_t param, int32_t value, bool stems, bool rests) {
    ForEachScoreStaff(*this, [&](CStaff& staff) { staff.SetDurationParams(transaction, param, value, stems, rests); });
}

void CScore::SetTupletData(CUndoTransaction* transaction, int32_t actual, int32_t normal, const std::string& text) {
    ForEachScoreStaff(*this, [&](CStaff& staff) { staff.SetTupletData(transaction, actual, normal, text); });
}

void CScore::ConvertVerticalEvents(CUndoTransaction* transaction, const std::string& pattern, int32_t actual,
                                   int32_t normal, const std::string& text) {
    // The beam pattern is passed on unread; each staff does its own matching.
    ForEachScoreStaff(*this, [&](CStaff& staff) { staff.ApplyTupletToBeamPattern(transaction, pattern, actual, normal, text); });
}

// Brings the chunks with the tag to one height per part, in two passes: the first finds the
// smallest position over the staves, the second sets it. Staves giving 40 and 25 both end at 25.
// Returns whether some part had such a chunk.
bool CScore::ApplyToChunksOfTag(CUndoTransaction* transaction, uint32_t tag, bool preselectedOnly) {
    bool any = false;
    ForEachManager(*this, [&](CSystemManager& manager) {
        // The minimum starts from kNotFound, so that value must be greater than a real position; a
        // staff without such chunks then leaves the minimum alone.
        int32_t lowest = CStaff::kNotFound;
        for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
            if (CStaff* staff = manager.GetStaff(s))
                lowest = std::min(lowest, staff->GetLowestVerticalPosition(tag, preselectedOnly));
        }
        // Leaves only this part's round; the next part is still looked at, with a minimum of its
        // own.
        if (lowest == CStaff::kNotFound) return;
        any = true;
        for (int32_t s = 0; s < manager.GetStaffCount(); ++s) {
            if (CStaff* staff = manager.GetStaff(s)) staff->SetVerticalPositions(transaction, tag, preselectedOnly, lowest);
        }
    });
    return any;
}

void CScore::RefreshTextsOfStyle(CUndoTransaction* transaction, int32_t style) {
    ForEachScoreStaff(*this, [&](CStaff& staff) { staff.RefreshTextsOfStyle(transaction, style); });
}

// The texts changed are the preselected ones, which need not be the same as the committed
// selection.
void CScore::SetTextStyleOfSelectedTexts(CUndoTransaction* transaction, int32_t style) {
    ForEachScoreStaff(*this, [&](CStaff& staff) { staff.SetStyleOfPreselectedTexts(transaction, style); });
}

// Goes through the parts and not the staves, so each part applies the map to what it holds, with
// or without a system manager.
void CScore::RemapTextStyles(CUndoTransaction* transaction, const std::map<int32_t, int32_t>& styles) {
    for (int32_t p = 0; p < GetPartCount(); ++p) {
        if (CPart* part = GetPart(p)) part->RemapTextStyles(transaction, styles);
    }
}

void CScore::RefreshVerticalEvents() {
    // Null stands in the transaction's place, so this refresh is not recorded for undo.
    ForEachScoreStaff(*this, [](CStaff& staff) { staff.RefreshVerticalEvents(nullptr); });
}

// The result says whether there was something to beam, not whether beams changed.
bool CScore::ApplyAutoBeams(CUndoTransaction* transaction) {
    bool any = false;
    ForEachManager(*this, [&](CSystemManager& manager) {
        for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
            CSystem* column = manager.GetSystem(c);
            if (column == nullptr) continue;
            for (const CMeasure* measure : column->GetMeasures()) {
                // Measures without a staff and those on ossia staves do not count toward the
                // result.
                if (measure != nullptr && measure->GetStaff() != nullptr && !measure->GetStaff()->IsOssia()) any = true;
            }
            // Called for each column present, even one whose measures did not count above.
            column->AutoBeam(transaction);
        }
    });
    return any;
}

// Returns whether at least one column was laid out again; with preselectedOnly and nothing
// preselected that is false.
bool CScore::ApplyAutoSpace(bool preselectedOnly) {
    bool any = false;
    ForEachManager(*this, [&](CSystemManager& manager) {
        for (int32_t c = 0; c < manager.GetSystemCount(); ++c) {
            CSystem* column = manager.GetSystem(c);
            // The null test must come first, as the preselection is asked of the column itself.
            if (column == nullptr || (preselectedOnly && !column->HasPreselectedMeasure())) continue;
            any = true;
            column->RelayoutFrom(nullptr);
        }
    });
    return any;
}

void CScore::CopyFirstVisibleMargins(CUndoTransaction* transaction) {
    ForEachScoreStaff(*this, [&](CStaff& staff) { staff.CopyFirstVisibleMargins(transaction); });
}

// The layout service does the work; a score without one keeps its page lines as they are.
void CScore::FinishPageLines(CUndoTransaction* transaction) {
    if (m_pLayout == nullptr) return;
    for (const auto& part : m_parts) {
        if (part != nullptr) m_pLayout->FinishPageLines(*part, transaction);
    }
}

// Parts are drawn in score order through the layout service, and nothing is drawn without one.
void CScore::DrawPages(ILayoutPainter* painter, const TRect& clip, const IEditorQueries* editor) {
    if (m_pLayout == nullptr) return;
    for (const auto& part : m_parts) {
        if (part != nullptr) m_pLayout->DrawPagesForEditor(*part, painter, clip, editor);
    }
}

void CScore::RegisterPagesWithPainter(CPageGeometry& painter) const {
    if (m_pLayout == nullptr) return;
    for (const auto& part : m_parts) {
        if (part != nullptr) m_pLayout->RegisterPages(*part, painter);
    }
    // Called once after the loop, so the registration is closed only when the pages of the last
    // part are in.
    m_pLayout->FinishPageRegistration(painter);
}

// Adds up the pages the parts report; an empty slot adds nothing.
int32_t CScore::GetLaidOutPageCount() const {
    int32_t count = 0;
    for (const auto& part : m_parts) {
        if (part != nullptr) count += part->GetPageCount();
    }
    return count;
}

void CScore::DrawPageImages(ILayoutPainter* painter, const TRect& clip,
                            std::vector<std::vector<std::unique_ptr<CMonoBitmap>>>& cache) {
    if (m_pLayout == nullptr) return;
    // Part i uses cache entry i, so the shorter list sets the limit: with 3 parts and 2 cache
    // entries, only the first two parts are drawn. The caller sizes the cache beforehand.
    const size_t count = std::min(m_parts.size(), cache.size());
    for (size_t i = 0; i < count; ++i) {
        if (m_parts[i] != nullptr) m_pLayout->DrawPageImages(*m_parts[i], painter, clip, cache[i]);
    }
}

void CScore::RemoveUselessClefs(CUndoTransaction* transaction, IProgressJob* progress) {
    CStep step(transaction, kStepRemoveUselessClefs);
    if (progress != nullptr) progress->OpenRange(GetPartCount());
    for (const auto& part : m_parts) {
        if (part != nullptr) part->RemoveUselessClefs(transaction);
        // Stepping for empty slots too keeps the number of steps equal to the range opened above.
        if (progress != nullptr) progress->Step();
    }
    if (progress != nullptr) progress->CloseRange();
}

// Finishes each part first, then computes voice times and the layout, and last makes the edits
// that go through a transaction.
void CScore::FinishRecognizedScore(ILyricCorrector* corrector, IProgressJob* progress) {
    if (progress != nullptr) progress->OpenRange(GetPartCount());
    for (const auto& part : m_parts) {
        // The same progress job is passed down, so a part can report its own work before the step
        // that closes its share.
        if (part != nullptr) part->FinishRecognition(corrector, progress);
        if (progress != nullptr) progress->Step();
    }
    if (progress != nullptr) progress->CloseRange();
    ComputeVoiceTimes();
    // The layout is brought up to date before FinishPageLines, which works on the laid-out pages.
    UpdatePartLayout(nullptr);
    // A local transaction built on the score's own id counter, with this score as its context. The
    // edits below share its one Begin and Commit.
    CUndoTransaction local(nullptr, nullptr, m_pIdCounter);
    local.SetContextOverride(this);
    local.Begin(0);
    FinishPageLines(&local);
    // No progress is passed, since the range for this job has been closed already.
    RemoveUselessClefs(&local, nullptr);
    CopyFirstVisibleMargins(&local);
    ApplyCutTimeTempo(&local);
    // False takes in the guitar chords that are not preselected as well, because nobody has picked
    // any at this point.
    ApplyToChunksOfTag(&local, kGuitarChordTag, false);
    local.Commit();
}
