/*
 * Stores a copied piece of a part as the bytes of a small score file and pastes it from there.
 * Copying writes the source part, reads it into a scratch score, cuts staves and columns there,
 * then writes and reads the result again before keeping it. Each paste reads the bytes into a
 * fresh scratch score, which it may alter while the stored copy stays as it is. Both kinds of
 * paste set options in m_context, which outlives them, and change the target between Begin and
 * Commit of the caller's transaction.
 */
#include "score/clipboard/ScoreClipboard.h"

#include <algorithm>
#include <map>
#include <set>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/CopyOptions.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/base/RecordTags.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

// A score of its own for the copy, numbered by its own counter (declared first, so that it
// outlives the score).
struct CScoreClipboard::TScratch {
    CObjectIdCounter counter;
    CScore score;

    TScratch() { score.AttachDocument(nullptr, &counter); }
    // Any number of parts other than one gives null, which Read turns into a failure.
    CPart* Part() { return score.GetPartCount() == 1 ? score.GetPart(0) : nullptr; }
    CSystemManager* Manager() {
        CPart* part = Part();
        return part != nullptr ? part->GetSystemManager() : nullptr;
    }
};

namespace {

constexpr int32_t kEnd = CMeasure::kPositionEnd;

// A score file of the part alone, with the text styles and instrument templates of the score
// whose settings are given.
std::vector<uint8_t> WriteCopy(const CPart& part, const CScore* settings, bool selectedOnly) {
    CScore head;
    if (settings != nullptr) head.CopySettingsFrom(*settings);
    CEnfWriter writer;
    writer.WriteHeader();
    writer.BeginRecord(head.GetTag(), head.GetId());
    // The head score does not contain the part: its record names the part by id, and the part
    // writes its own records once that record is closed.
    writer.WriteIdList({part.GetId()});
    head.WriteFields(writer);
    writer.EndRecord();
    part.Save(writer, selectedOnly);
    // A failed write gives no bytes, which Read refuses as an empty copy.
    if (writer.HasFailed()) return {};
    return writer.GetBuffer();
}

// What a paste at a position lines up: notes, rests, texts and marks; not clefs, meta events or
// the pieces of spanners.
bool IsPlacedMusic(const CMeasureChunk* chunk) {
    return chunk != nullptr && chunk->GetTag() != CClefChunk::kTag && chunk->GetTag() != kMetaTag &&
           !chunk->IsLongChunkEnd() && !chunk->IsLongChunk();
}

// The earliest position of placed music in the column, kEnd when it has none.
int32_t FirstMusicIn(const CSystem& column) {
    // Starting from kEnd makes it the answer for a column without music. All staves are searched,
    // so the result is the earliest position in any of them.
    int32_t first = kEnd;
    for (int32_t s = 0; s < column.GetMeasureCount(); ++s) {
        const CMeasure* measure = column.GetMeasure(s);
        if (measure == nullptr) continue;
        for (const CMeasureChunk* chunk : measure->GetChunks()) {
            if (IsPlacedMusic(chunk)) first = std::min(first, chunk->GetPosition());
        }
    }
    return first;
}

// A missing column does not count as empty, so the trimming loops stop at one.
bool ColumnIsEmpty(const CSystem* column) { return column != nullptr && column->IsEmpty(); }

}  // namespace

CScoreClipboard::CScoreClipboard() = default;

CScoreClipboard::~CScoreClipboard() { Clear(); }

int32_t CScoreClipboard::CountSelectedParts(CScore& score) { return score.CountSelectedParts(); }

void CScoreClipboard::Clear() {
    m_bytes.clear();
    m_columns = 0;
    m_staves = 0;
}

bool CScoreClipboard::CopySelection(const CPart& source, bool trimColumns, bool dropEmptyStaves) {
    return Store(source, true, trimColumns, dropEmptyStaves, -1);
}

bool CScoreClipboard::CopyFrom(const CPart& source, bool trimColumns, int32_t staffIndex) {
    return Store(source, false, trimColumns, false, staffIndex);
}

bool CScoreClipboard::Store(const CPart& source, bool selectedOnly, bool trimColumns, bool dropEmptyStaves,
                            int32_t onlyStaff) {
    // The former copy goes first, so a copy that fails leaves the clipboard empty and not holding
    // older music.
    Clear();
    // The cuts below work on this scratch score, so the source part is not changed by them.
    std::unique_ptr<TScratch> scratch = Read(WriteCopy(source, source.GetScore(), selectedOnly), nullptr);
    CSystemManager* manager = scratch != nullptr ? scratch->Manager() : nullptr;
    if (manager == nullptr) return false;
    CStaff::TDeadList dead;

    if (onlyStaff >= 0) {
        if (onlyStaff >= manager->GetStaffCount()) return false;
        const CStaff* kept = manager->GetStaff(onlyStaff);
        // The staves are gathered before any is removed, so the loop does not rely on indexes that
        // removals may shift.
        std::vector<CStaff*> staves;
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s) staves.push_back(manager->GetStaff(s));
        for (CStaff* staff : staves) {
            if (staff != nullptr && staff != kept) staff->Remove(&dead);
        }
    }
    if (trimColumns) {
        // Empty columns go from either end; a clef change in one moves on to the music after it.
        if (manager->GetSystemCount() == 0 || manager->GetSystem(0)->AreAllFollowingEmpty()) return false;
        while (manager->GetSystemCount() > 1 && ColumnIsEmpty(manager->GetSystem(0))) {
            CSystem* column = manager->GetSystem(0);
            // This has to come before the removal, while the column still holds its clefs. The
            // scratch counter is passed because the clefs belong to the scratch score, not to the
            // source.
            column->CarryEndClefs(&scratch->counter);
            // A refused removal must end the loop: the same empty column would still be first, and
            // the loop would go round forever.
            if (!column->RemoveIfEmpty(&dead, true)) break;
        }
        while (manager->GetSystemCount() > 1 && ColumnIsEmpty(manager->GetLastSystem())) {
            if (!manager->GetLastSystem()->RemoveIfEmpty(&dead, true)) break;
        }
    }
    if (dropEmptyStaves) {
        std::vector<CStaff*> staves;
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s) staves.push_back(manager->GetStaff(s));
        const bool anyMusic = std::any_of(staves.begin(), staves.end(),
                                          [](const CStaff* staff) { return staff && !staff->AreAllMeasuresEmpty(); });
        // A copy without music in any staff is refused here, before staves are dropped.
        if (!anyMusic) return false;
        for (CStaff* staff : staves) {
            // The count is read again for each staff, so the last remaining one is kept.
            if (staff != nullptr && manager->GetStaffCount() > 1) staff->RemoveIfEmpty(&dead);
        }
    }
    if (manager->GetStaffCount() == 0 || manager->GetSystemCount() == 0) return false;

    // Written again and read back, the copy drops what the cuts left incomplete and is numbered
    // afresh; what is stored is what every paste will read.
    std::vector<uint8_t> bytes = WriteCopy(*scratch->Part(), &scratch->score, false);
    return SetBytes(bytes, nullptr);
}

// The bytes are read in full before anything is stored, so on failure the clipboard keeps what it
// had. The column and staff counts come from that same reading and so match the stored bytes. Read
// has already made sure that the manager exists.
bool CScoreClipboard::SetBytes(const std::vector<uint8_t>& bytes, std::string* error) {
    std::unique_ptr<TScratch> scratch = Read(bytes, error);
    if (scratch == nullptr) return false;
    m_bytes = bytes;
    m_columns = scratch->Manager()->GetSystemCount();
    m_staves = scratch->Manager()->GetStaffCount();
    return true;
}

std::unique_ptr<CScoreClipboard::TScratch> CScoreClipboard::Read(const std::vector<uint8_t>& bytes,
                                                                 std::string* error) const {
    // A reason is written only into an empty string. When loading fails with a reason of its own,
    // that one stands; the general wording fills in when the loader gave none.
    auto fail = [&](const char* reason) -> std::unique_ptr<TScratch> {
        if (error != nullptr && error->empty()) *error = reason;
        return nullptr;
    };
    if (bytes.empty()) return fail("nothing copied");
    auto scratch = std::make_unique<TScratch>();
    CEnfReader reader;
    reader.InitFromBytes(bytes);
    std::string reason;
    if (!scratch->score.LoadFromStream(reader, &reason)) {
        if (error != nullptr) *error = reason;
        return fail("the copy does not read");
    }
    const CSystemManager* manager = scratch->Manager();
    if (manager == nullptr) return fail("the copy holds no single part");
    if (manager->GetStaffCount() == 0 || manager->GetSystemCount() == 0) return fail("the copy holds no music");
    return scratch;
}

void CScoreClipboard::MergeTextStyles(TScratch& scratch, CScore* target, CUndoTransaction& transaction) {
    CSystemManager* manager = scratch.Manager();
    if (target == nullptr || manager == nullptr) return;
    // Style numbers index the copy's own table and would mean other styles in the target. The
    // numbers in use are collected first, then each is imported and mapped.
    std::set<int32_t> used;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        const CSystem* column = manager->GetSystem(c);
        for (int32_t s = 0; column != nullptr && s < column->GetMeasureCount(); ++s) {
            const CMeasure* measure = column->GetMeasure(s);
            if (measure == nullptr) continue;
            for (const CMeasureChunk* chunk : measure->GetChunks()) {
                const auto* text = chunk->GetTag() == kTextTag ? dynamic_cast<const CTextChunk*>(chunk) : nullptr;
                if (text != nullptr) used.insert(text->GetText().GetStyle());
            }
        }
    }
    const CETextStyleMgr& theirs = scratch.score.GetTextStyles();
    CETextStyleMgr merged = target->GetTextStyles();
    std::map<int32_t, int32_t> remap;
    for (int32_t style : used) {
        // If style 4 of the copy ends up as style 9 in the merged table, remap[4] is 9. Numbers
        // outside the copy's table get no entry.
        if (style >= 0 && style < theirs.GetSize()) remap[style] = merged.ImportStyle(theirs, style);
    }
    // Only the styles pasted music uses come over.
    if (merged.GetSize() != target->GetTextStyles().GetSize()) {
        // A larger table shows that a style was added; when the target already had them all, its
        // table is left alone.
        RecordOrApply<COpScoreTextStylesChange>(&transaction, target, merged);
    }
    // The remap runs even when no style was added, since an equal style may have another number in
    // the target. It must come before the paste, so that the texts are copied with the target's
    // numbers.
    scratch.Part()->RemapTextStyles(nullptr, remap);
}

namespace {

// The instrument templates the copied staves use join the target's table (an equal one is used
// as it is); the map takes each copied template to its index in the target.
void MergeTemplates(const CScore& clipboard, const CSystemManager& copied, CScore* target,
                    CUndoTransaction& transaction, TCopyOptions& options) {
    if (target == nullptr) return;
    const CInstrumentTemplateTable& theirs = clipboard.GetInstrumentTemplates();
    CInstrumentTemplateTable merged = target->GetInstrumentTemplates();
    for (int32_t s = 0; s < copied.GetStaffCount(); ++s) {
        const CStaff* staff = copied.GetStaff(s);
        const int32_t index = staff != nullptr ? staff->GetInstrumentIndex() : CStaff::kNoInstrument;
        // The index also subscripts templateMap below, so it must lie within that array as well as
        // within the copy's table.
        if (index < 0 || index >= theirs.GetCount() || index >= TCopyOptions::kTemplateCount) continue;
        const int32_t mapped = merged.AddUnique(theirs, index);
        if (mapped >= 0) options.templateMap[index] = mapped;
    }
    // When each template was already there the merged table equals the target's, and no change is
    // made; the map is filled all the same.
    if (merged == target->GetInstrumentTemplates()) return;
    if (transaction.IsRecording()) {
        transaction.Add(std::make_unique<COpScoreVoicesChange>(target, merged));
    } else {
        target->SetInstrumentTemplates(merged);
    }
}

}  // namespace

// Pastes whole columns at a barline as one step. It returns false before the transaction begins
// when the copy does not read or the prompt is declined. With the dialog turned off or no prompt
// given, the options are taken as they stand.
bool CScoreClipboard::PasteAtBarline(CSystemManager& target, int32_t column, CUndoTransaction& transaction,
                                     bool forceReplace, IPasteOptionsPrompt* prompt) {
    std::unique_ptr<TScratch> scratch = Read(m_bytes, nullptr);
    if (scratch == nullptr) return false;
    CPasteAssociationsMap::Clear();
    m_context.atBarline = true;
    // A forced replace holds for this paste only: the lasting choice comes back afterwards.
    const TPasteContext lasting = m_context;
    if (forceReplace) {
        m_context.insertNewBars = false;
        m_context.replaceExisting = true;
    }
    const bool go = !m_showOptionsDialog || prompt == nullptr || prompt->AskPasteOptions(*this);
    // Taken after the prompt, which may have changed the options, and before the lasting ones
    // return. If inserting was on and replacing off, a forced replace gives chosen the opposite
    // pair unless the prompt changes it, while m_context gets its own pair back, even when the
    // prompt is declined.
    const TPasteContext chosen = m_context;
    if (forceReplace) {
        m_context.insertNewBars = lasting.insertNewBars;
        m_context.replaceExisting = lasting.replaceExisting;
    }
    if (!go) return false;

    CPart* targetPart = target.GetPart();
    CScore* targetScore = targetPart != nullptr ? targetPart->GetScore() : nullptr;
    TCopyOptions options;
    options.headOptions = CNoteChunk::kPasteOptionsGiven;
    options.insertColumns = chosen.insertNewBars;
    options.startBarlineOnly = chosen.beforeBarline;
    // Inserting new bars wins when both options are set: the target's bars are then not emptied.
    options.emptyTargets = !chosen.insertNewBars && chosen.replaceExisting;
    // The column count itself is allowed and means after the last column: with 8 columns, 12
    // becomes 8 and -1 becomes 0.
    column = std::clamp(column, 0, target.GetSystemCount());

    transaction.Begin(kStepPaste);
    // Templates and styles are merged before the columns are pasted, because the paste uses the
    // template map in options and the renumbered texts.
    MergeTemplates(scratch->score, *scratch->Manager(), targetScore, transaction, options);
    MergeTextStyles(*scratch, targetScore, transaction);
    CPasteAssociationsMap::Clear();
    scratch->Part()->PasteColumns(&target, column, &transaction, this, options);
    transaction.Commit();
    return true;
}

// Pastes the symbols that the offset pushes over a barline into the measure after it. Taking kEnd
// as 1000 for illustration, offset 1300 gives within 300 and a measure two after row; a symbol at
// 800 would reach 1100, so it goes there with -700 and lands at 100. Vertical events and spanners
// are left for CopyInto. Offsets of zero, below zero or of whole measures push nothing over.
void CScoreClipboard::PasteOverflow(CMeasure& copied, CMeasure& row, int32_t offset, CUndoTransaction& transaction) {
    if (offset <= 0 || offset % kEnd == 0) return;
    const int32_t within = offset % kEnd;
    CMeasure* next = &row;
    for (int32_t n = offset / kEnd; next != nullptr && n >= 0; --n) next = next->GetNextMeasure();
    // Listed first, because deleting a symbol changes the list being walked.
    std::vector<CMeasureChunk*> over;
    for (CMeasureChunk* chunk : copied.GetChunks()) {
        if (chunk->GetTag() == CVerticalEventChunk::kTag || chunk->IsLongChunkEnd() || chunk->IsLongChunk()) continue;
        if (chunk->GetPosition() + within >= kEnd) over.push_back(chunk);
    }
    for (CMeasureChunk* chunk : over) {
        // Past the part's last measure the symbol is not pasted, as the music there is not.
        if (next != nullptr) chunk->PasteCopy(next, &transaction, this, 0, within - kEnd);
        // Taken out of the scratch measure whether pasted or not, so that the CopyInto that
        // follows does not paste it a second time.
        chunk->Delete(nullptr, 0);
    }
}

// Pastes the copy so that its earliest music falls on the given position of the target measure,
// each copied staff going one row further down. The replace choice stays in m_context afterwards.
bool CScoreClipboard::PasteAtPosition(CMeasure& target, int32_t position, CUndoTransaction& transaction,
                                      bool replace) {
    std::unique_ptr<TScratch> scratch = Read(m_bytes, nullptr);
    if (scratch == nullptr) return false;
    CPasteAssociationsMap::Clear();
    m_context.replaceExisting = replace;
    m_context.atBarline = false;
    CSystemManager* copied = scratch->Manager();
    position = std::clamp(position, 0, kEnd);

    // The copy's first music lines up with the position; columns before it hold none.
    int32_t first = -1;
    int32_t start = kEnd;
    for (int32_t c = 0; c < copied->GetSystemCount() && first < 0; ++c) {
        start = FirstMusicIn(*copied->GetSystem(c));
        if (start < kEnd) first = c;
    }
    // Nothing has been changed yet, so a copy holding just clefs or spanners is refused with the
    // target untouched.
    if (first < 0) return false;
    // One shift serves all staves, which keeps them aligned with each other. Music starting at 240
    // and pasted at 600 gives 360; pasted at 0 it gives -240.
    const int32_t shift = position - start;

    CPart* targetPart = target.GetSystem() != nullptr ? target.GetSystem()->GetPart() : nullptr;
    CScore* targetScore = targetPart != nullptr ? targetPart->GetScore() : nullptr;
    TCopyOptions options;
    options.headOptions = CNoteChunk::kPasteOptionsGiven;
    // Nothing below returns early, so this Begin is matched by the Commit at the end.
    transaction.Begin(kStepPaste);
    MergeTextStyles(*scratch, targetScore, transaction);
    CPasteAssociationsMap::Clear();

    CMeasure* row = &target;
    // The walk ends with the copied staves or with the rows below the target, whichever runs out
    // first; further copied staves are not pasted. A skipped staff still uses up its row.
    for (int32_t s = 0; s < copied->GetStaffCount() && row != nullptr; ++s, row = row->GetMeasureBelow(true)) {
        CStaff* staff = copied->GetStaff(s);
        if (staff == nullptr) continue;
        std::vector<CMeasure*> measures;
        // Entry k is the measure k columns after the first one with music. Entries may be null,
        // and the loops below skip those.
        for (int32_t c = first; c < copied->GetSystemCount(); ++c) measures.push_back(copied->GetSystem(c)->GetMeasure(s));
        if (measures.empty() || measures.front() == nullptr) continue;
        // What lies before the first music would land before the target measure: it stays behind.
        if (shift < 0) measures.front()->DeleteChunksInRange(nullptr, 0, 0, -shift - 1, true, false);
        // A leading clef of the kind in force where it lands would only repeat it.
        std::vector<CMeasureChunk*> repeated;
        for (CMeasureChunk* chunk : measures.front()->GetChunks()) {
            const auto* clef = chunk->GetTag() == CClefChunk::kTag ? dynamic_cast<const CClefChunk*>(chunk) : nullptr;
            // Clefs at or after the first music are real changes within the copy and stay.
            if (clef == nullptr || chunk->GetPosition() >= start) continue;
            const int32_t at = chunk->GetPosition() + shift;
            // Where the clef would land outside the target measure there is nothing to compare
            // with, so it is kept.
            const CClefChunk* inForce = at >= 0 && at < kEnd ? row->GetClefAt(at) : nullptr;
            if (inForce != nullptr && inForce->GetKind() == clef->GetKind()) repeated.push_back(chunk);
        }
        for (CMeasureChunk* chunk : repeated) chunk->Delete(nullptr, 0);

        if (replace) {
            int32_t from = -1;
            int32_t to = -1;
            for (size_t k = 0; k < measures.size(); ++k) {
                if (measures[k] == nullptr) continue;
                for (const CMeasureChunk* chunk : measures[k]->GetChunks()) {
                    // Positions are counted from the start of row, each later measure adding kEnd.
                    // With kEnd taken as 1000 and shift 360, position 100 in the second measure
                    // gives 1460.
                    const int32_t at = chunk->GetPosition() + static_cast<int32_t>(k) * kEnd + shift;
                    if (from < 0 && chunk->GetTag() != CClefChunk::kTag) from = at;
                    to = std::max(to, at);
                }
            }
            for (CMeasure* into = row; into != nullptr && from >= 0 && to >= 0;
                 into = into->GetNextMeasure(), from -= kEnd, to -= kEnd) {
                if (from <= kEnd) into->DeleteChunksInRange(&transaction, 0, from, to, false, false);
            }
        }
        for (size_t k = 0; k < measures.size(); ++k) {
            if (measures[k] == nullptr) continue;
            const int32_t offset = shift + static_cast<int32_t>(k) * kEnd;
            // This must run before CopyInto, since it takes the symbols that cross a barline out
            // of the copied measure.
            PasteOverflow(*measures[k], *row, offset, transaction);
            // Each measure is given row itself with a growing offset, not the measure it will land
            // in.
            measures[k]->CopyInto(row, &transaction, this, &options, offset);
        }
        // Runs once for each staff, after its measures, with the same shift.
        if (row->GetStaff() != nullptr) {
            staff->CopyFrom(row->GetStaff(), &transaction, this, nullptr, nullptr, row->GetColumnIndex(), shift, true);
        }
    }
    transaction.Commit();
    return true;
}
