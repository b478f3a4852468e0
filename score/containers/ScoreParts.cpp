// Undoable insertion and removal of parts, and the settings a paste gives the target score.
#include <map>
#include <memory>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpPart.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"

CPart* CScore::InsertPartUndoable(CUndoTransaction* transaction, int32_t index) {
    // Ids come from the transaction when there is one, otherwise from the score's counter. With
    // neither source each id is 0.
    auto next = [&]() -> uint32_t {
        if (transaction != nullptr) return static_cast<uint32_t>(transaction->NextObjectId());
        return m_pIdCounter != nullptr ? static_cast<uint32_t>(m_pIdCounter->Next()) : 0;
    };
    TPartSkeleton ids;
    // The six ids are drawn before anything is built, part first and end barline last, so the
    // operation carries fixed ids instead of drawing its own.
    for (uint32_t* id : {&ids.part, &ids.staff, &ids.column, &ids.measure, &ids.startBarline, &ids.endBarline}) {
        *id = next();
    }
    // A part id of 0 means there was no id to give. The test stands before Begin, so this return
    // leaves no step open.
    if (ids.part == 0) return nullptr;
    if (transaction == nullptr) return COpPartIns::Execute(this, index, ids) ? FindPartById(ids.part) : nullptr;
    transaction->Begin(kStepInsertPart);
    if (transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpPartIns>(index, ids));
    } else {
        COpPartIns::Execute(this, index, ids);
    }
    // The part is looked up by its id, not its index, so the lookup serves both branches above.
    CPart* part = FindPartById(ids.part);
    transaction->Commit();
    return part;
}

bool CScore::DeletePartUndoable(CPart* part, CUndoTransaction* transaction) {
    if (part == nullptr || IndexOfPart(part) < 0) return false;
    // The pointer is not used after this call, since the part may be gone. Numbers and layout are
    // brought up to date whatever the result.
    const bool deleted = part->DeleteUndoable(transaction);
    RenumberParts();
    UpdatePartLayout(nullptr);
    return deleted;
}

void CScore::ChangeInstrumentTemplates(CScore* target, CUndoTransaction* transaction, std::vector<int>& map) const {
    map.clear();
    if (target == nullptr) return;
    // The merge works on a copy, so the target changes only through the operation or the setter
    // below.
    CInstrumentTemplateTable merged = target->GetInstrumentTemplates();
    merged.Merge(m_instrumentTemplates, map);
    // An unchanged table leaves no undo entry, but the map has been through the merge by then and
    // is still handed back.
    if (merged == target->GetInstrumentTemplates()) return;
    if (transaction != nullptr && transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpScoreVoicesChange>(target, merged));
    } else {
        target->SetInstrumentTemplates(merged);
    }
}

void CScore::ChangeTextStyles(CScore* target, CUndoTransaction* transaction, std::map<int, int>& map) const {
    map.clear();
    if (target == nullptr) return;
    CETextStyleMgr merged = target->GetTextStyles();
    merged.MergeFrom(m_textStyles, map);
    // Unlike the instrument templates, the merged styles are handed on without a comparison with
    // the old ones.
    RecordOrApply<COpScoreTextStylesChange>(transaction, target, merged);
}

void CScore::MergePageScore(CScore& page, bool newPart, bool fromBottom) {
    // Merging a score into itself would empty its own part list below.
    if (&page == this || page.m_parts.empty()) return;
    std::map<int32_t, int32_t> styles;
    const CETextStyleMgr& theirs = page.m_textStyles;
    // Styles below kStandardCount get no map entry. Each later one is matched by size and italics,
    // and added here only when no match exists.
    for (int i = CETextStyleMgr::kStandardCount; i < theirs.GetSize(); ++i) {
        // The sign is turned for the lookup: a height of -24 gives size 24.
        const int size = -theirs[i].font.height;
        const bool italic = theirs[i].font.italic != 0;
        int found = m_textStyles.FindRecognitionStyle(size, italic ? 1 : 0);
        if (found < 0) found = m_textStyles.AddRecognitionStyle(size, italic);
        styles[i] = found;
    }
    // The first part is moved out before the list is cleared, so it survives. Other parts of the
    // page are freed with the list.
    std::unique_ptr<CPart> part = std::move(page.m_parts.front());
    page.m_parts.clear();
    page.m_pAutoDrumPart = nullptr;
    page.m_autoDrumPartId = 0;
    if (part == nullptr) return;
    // Ids of what is added later come from this score's counter: the page's goes with the page.
    if (m_pIdCounter != nullptr && part->GetSystemManager() != nullptr) part->GetSystemManager()->SetIdCounter(m_pIdCounter);
    // The remap runs before the part joins, so texts already in this score keep their style
    // numbers.
    if (!styles.empty()) part->RemapTextStyles(nullptr, styles);
    if (newPart || m_parts.empty()) {
        AppendPart(std::move(part));
        return;
    }
    // Only a plain pointer is passed: the page's part stays owned here and is freed on return.
    m_parts.back()->AppendPart(part.get(), fromBottom);
}
