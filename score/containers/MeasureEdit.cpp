// Edits of a measure as a whole: splitting, joining, rescaling, deleting by range, kind or
// selection, clef ranges, moving texts away, snapping spanner anchors and collecting for copy.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkCollector.h"
#include "score/containers/CopyOptions.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/base/RecordTags.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

constexpr int32_t kEnd = CMeasure::kPositionEnd;
constexpr uint32_t kPedalStepTag = enf::Tag("ped^");
constexpr uint32_t kTempoWordTag = enf::Tag("temp");
constexpr int32_t kTrebleIfNone = 1;

// Skips a move to the same position, so no empty undo step is recorded. A chunk that is in no
// measure is moved directly even when undo is on.
void MoveChunk(CUndoTransaction* transaction, CMeasureChunk* chunk, int32_t position) {
    if (chunk->GetPosition() == position) return;
    if (RecordsUndo(transaction) && chunk->GetMeasure() != nullptr) {
        transaction->Add(std::make_unique<COpMeasureChunkMove>(chunk, position));
    } else {
        COpMeasureChunkMove::Execute(chunk, position);
    }
}

// Follows the same rule as MoveChunk: recorded if undo is on and the chunk has a measure,
// otherwise carried out at once. A null target or the chunk's own measure changes nothing.
void ChangeChunkMeasure(CUndoTransaction* transaction, CMeasureChunk* chunk, CMeasure* target) {
    if (target == nullptr || chunk->GetMeasure() == target) return;
    if (RecordsUndo(transaction) && chunk->GetMeasure() != nullptr) {
        transaction->Add(std::make_unique<COpMeasureChunkChangeMeasure>(chunk, target));
    } else {
        COpMeasureChunkChangeMeasure::Execute(chunk, target);
    }
}

// A spanner anchor that stays where it is when positions are rescaled (pedal steps move).
bool IsFixedAnchor(const CMeasureChunk* chunk) {
    return chunk->IsLongChunkEnd() && chunk->GetTag() != kPedalStepTag;
}

// Segments and visiting proxies, which the spanners rebuild.
bool IsRebuilt(const CMeasureChunk* chunk) {
    return chunk->IsLongChunk() || chunk->IsSegmentTag() || (chunk->GetTag() & 0xFF) == uint8_t('~');
}

// Takes a list gathered before the edit, so events that have since gone to another measure are
// rearranged too. Chunks left without a measure are passed over.
void RefreshEvents(const CMeasure::TChunkList& chunks) {
    for (CMeasureChunk* chunk : chunks) {
        if (chunk->GetTag() == kVerticalEventTag && chunk->GetMeasure() != nullptr) chunk->Rearrange();
    }
}

// The loops below walk such a copy because moving or deleting a chunk changes m_chunks under an
// iterator.
CMeasure::TChunkList ChunkListOf(const CMeasure::TChunks& chunks) { return {chunks.begin(), chunks.end()}; }

uint32_t NewIdInMeasure(CUndoTransaction* transaction, const CMeasure& measure) {
    if (transaction != nullptr) return static_cast<uint32_t>(transaction->NextObjectId());
    CObjectIdCounter* counter = measure.GetStaff() != nullptr ? measure.GetStaff()->GetIdCounter() : nullptr;
    return counter != nullptr ? static_cast<uint32_t>(counter->Next()) : 0;
}

// A missing clef reads as kTrebleIfNone, so kinds can be compared without testing for null.
int32_t KindOf(const CClefChunk* clef) { return clef != nullptr ? clef->GetKind() : kTrebleIfNone; }

// The kind is set before the staff is chained again. Returns null, with nothing chained, when the
// insertion fails.
CClefChunk* InsertClefOfKind(CUndoTransaction* transaction, CMeasure* measure, int32_t position, int32_t kind) {
    CClefChunk* clef = CClefChunk::InsertClef(transaction, measure, position, NewIdInMeasure(transaction, *measure));
    if (clef == nullptr) return nullptr;
    if (clef->GetKind() != kind) clef->ChangeKind(transaction, kind);
    if (measure->GetStaff() != nullptr) measure->GetStaff()->ChainMeasures();
    return clef;
}

bool Listed(const std::vector<CScoreObject*>* skip, const CScoreObject* object) {
    return skip != nullptr && std::find(skip->begin(), skip->end(), object) != skip->end();
}

// Neither a clef, a segment nor an anchor: a chunk that stands for music an anchor may snap to.
bool IsPlainChunk(const CMeasureChunk* chunk) {
    return chunk->GetTag() != CClefChunk::kTag && !IsRebuilt(chunk) && !chunk->IsLongChunkEnd();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Splitting, rescaling, joining

void CMeasure::SplitAt(int32_t x, CMeasure* other, CUndoTransaction* transaction) {
    if (other == nullptr) return;
    const int64_t width = GetContentWidth();
    const int64_t offset = int64_t(x) - GetContentStart();
    int64_t split = 0;
    if (width > 0) {
        // With content starting at 100 and 400 wide, x = 200 gives an offset of 100 and so a
        // quarter of kEnd.
        split = static_cast<int64_t>(double(offset) / double(width) * kEnd);
    } else {
        // With no content width there is no scale, so all chunks fall on one side, depending on
        // the sign of the offset.
        split = offset > 0 ? kEnd : 0;
    }
    const int32_t f = static_cast<int32_t>(std::clamp<int64_t>(split, 0, kEnd));

    const TChunkList before = ChunkListOf(m_chunks);
    for (CMeasureChunk* chunk : before) {
        // This loop must finish before the rescaling, because it compares positions on the old
        // scale with f. A chunk exactly at f goes to the other measure.
        if (chunk->GetPosition() >= f) ChangeChunkMeasure(transaction, chunk, other);
    }
    for (CMeasureChunk* chunk : before) {
        // A fixed anchor may have changed measure above, but it keeps its position number.
        if (IsFixedAnchor(chunk)) continue;
        const int64_t position = chunk->GetPosition();
        // At a split on the content edge the side that cannot be scaled keeps its positions.
        if (position < f) {
            // Positions below f are spread over the whole measure: with f = 8192, position 4096
            // becomes 4096 * 32768 / 8192 = 16384. The 64-bit position keeps the shift from
            // overflowing.
            if (f > 0) MoveChunk(transaction, chunk, int32_t((position << 15) / f));
        } else if (f < kEnd) {
            // The start of the right part becomes 0. The test for f below kEnd avoids dividing by
            // zero.
            MoveChunk(transaction, chunk, int32_t(((position - f) << 15) / (kEnd - f)));
        }
    }
    RefreshEvents(before);

    const TMeasureExtraRecord rect = m_recogRect;
    // A page of -1 means that the measure has no rectangle to divide.
    if (rect.page != -1) {
        const int64_t nominal = GetSystemNominalWidth();
        // Interpolates across the rectangle: with left 1000, right 1800, x = 100 and a nominal
        // width of 400, the cut is at 1200. Both halves keep the page, top and bottom.
        const int32_t sx =
            nominal > 0 ? static_cast<int32_t>(rect.left + (int64_t(rect.right) - rect.left) * x / nominal) : rect.left;
        TMeasureExtraRecord left = rect;
        left.right = sx;
        TMeasureExtraRecord right = rect;
        right.left = sx;
        SetRecogRect(transaction, left);
        other->SetRecogRect(transaction, right);
    }
}

// Maps the full range 0 to kEnd linearly onto from to to, dropping fractions. Fixed anchors keep
// their positions.
void CMeasure::RescalePositions(int32_t from, int32_t to, CUndoTransaction* transaction) {
    const double factor = (double(to) - from) / kEnd;
    const TChunkList chunks = ChunkListOf(m_chunks);
    for (CMeasureChunk* chunk : chunks) {
        if (IsFixedAnchor(chunk) || chunk->GetMeasure() != this) continue;
        MoveChunk(transaction, chunk, from + static_cast<int32_t>(chunk->GetPosition() * factor));
    }
    RefreshEvents(chunks);
}

// Brings the chunks of next into this measure. The emptied measure itself is not removed here.
// With keepPositions the chunks keep their position numbers, so the two sets may overlap.
void CMeasure::MergeFrom(CMeasure* next, CUndoTransaction* transaction, bool keepPositions) {
    if (next == nullptr || next == this) return;
    if (!keepPositions) {
        const double w1 = GetSystemNominalWidth();
        const double w2 = next->GetSystemNominalWidth();
        // The boundary follows the widths: 300 and 100 put it at three quarters of kEnd, so a
        // chunk halfway through next ends at seven eighths. Two zero widths share the room
        // equally.
        const int32_t boundary = w1 + w2 > 0 ? static_cast<int32_t>(w1 / (w1 + w2) * kEnd) : kEnd / 2;
        // Both measures are rescaled while each still holds its own chunks. After the move below,
        // the two sets could no longer be told apart.
        RescalePositions(0, boundary, transaction);
        next->RescalePositions(boundary, kEnd, transaction);
    }
    // The joined measure repeats the last one only if both parts did.
    const bool repeatLast = IsRepeatLast() && next->IsRepeatLast();
    if (IsRepeatLast() != repeatLast) MakeRepeatLast(transaction, repeatLast);
    for (CMeasureChunk* chunk : ChunkListOf(next->m_chunks)) ChangeChunkMeasure(transaction, chunk, this);

    const TMeasureExtraRecord mine = m_recogRect;
    const TMeasureExtraRecord theirs = next->m_recogRect;
    TMeasureExtraRecord joined;
    // Rectangles are united only when they lie on the same page. Otherwise joined stays a default
    // record and replaces the one this measure had.
    if (mine.page != -1 && mine.page == theirs.page) {
        joined = mine;
        joined.left = std::min(mine.left, theirs.left);
        joined.top = std::min(mine.top, theirs.top);
        joined.right = std::max(mine.right, theirs.right);
        joined.bottom = std::max(mine.bottom, theirs.bottom);
    }
    if (!(joined == mine)) SetRecogRect(transaction, joined);
}

// ---------------------------------------------------------------------------------------------
// Deleting

void CMeasure::DeleteChunksInRange(CUndoTransaction* transaction, uint32_t tag, int32_t from, int32_t to,
                                   bool withAnchorsAndSegments, bool atStartOnly) {
    const int32_t low = std::max(from, 0);
    const int32_t high = std::min(to, kEnd);
    // From the end, so that undo puts chunks of one position back in their order.
    const TChunkList chunks = ChunkListOf(m_chunks);
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        CMeasureChunk* chunk = *it;
        // Deleting one chunk can take others with it, so each is looked up again before it is
        // touched.
        if (!m_chunks.contains(chunk)) continue;
        if (tag != 0 && chunk->GetTag() != tag) continue;
        if (!withAnchorsAndSegments && (chunk->IsLongChunkEnd() || IsRebuilt(chunk))) continue;
        const int32_t position = chunk->GetPosition();
        if (atStartOnly ? position != 0 : (position < low || position > high)) continue;
        chunk->Delete(transaction, 0);
    }
}

void CMeasure::DeleteChunksOfTag(CUndoTransaction* transaction, uint32_t tag, bool withAnchorsAndSegments) {
    DeleteChunksInRange(transaction, tag, 0, kEnd, withAnchorsAndSegments, false);
}

void CMeasure::DeleteVerticalEvents(CUndoTransaction* transaction) {
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (m_chunks.contains(chunk) && chunk->GetTag() == kVerticalEventTag) chunk->Delete(transaction, 0);
    }
}

// Tells the caller whether anything was deleted. Marks that are shown stay.
bool CMeasure::DeleteHiddenTempoMarks(CUndoTransaction* transaction) {
    bool deleted = false;
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (!m_chunks.contains(chunk) || chunk->GetTag() != CTempoMarkChunk::kTag) continue;
        auto* mark = dynamic_cast<CTempoMarkChunk*>(chunk);
        if (mark == nullptr || mark->IsShown()) continue;
        mark->Delete(transaction, 0);
        deleted = true;
    }
    return deleted;
}

// An empty list of tags clears all chunks. The measure also stops being a repeat of the last one.
void CMeasure::DeleteChunksExceptTags(CUndoTransaction* transaction, const std::vector<uint32_t>& tags) {
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (!m_chunks.contains(chunk)) continue;
        if (std::find(tags.begin(), tags.end(), chunk->GetTag()) == tags.end()) chunk->Delete(transaction, 0);
    }
    if (IsRepeatLast()) MakeRepeatLast(transaction, false);
}

void CMeasure::DeleteVoice(CUndoTransaction* transaction, int32_t voice) {
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (!m_chunks.contains(chunk) || chunk->GetTag() != kVerticalEventTag) continue;
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        // Only the slot of this voice goes, so other voices in the same column stay.
        if (CDurationChunk* slot = event->GetVoiceSlot(voice)) {
            slot->Delete(transaction, CVerticalEventChunk::kDeleteVoiceOnly);
        }
        // The slot's deletion may already have taken the column out of the list, so membership is
        // tested before the event is read. A column with no voice left is deleted too.
        if (m_chunks.contains(event) && !event->IsOccupied()) event->Delete(transaction, 0);
    }
}

// Removes chunks and voices that report themselves as not present. Since one deletion can take
// neighbours along, the walk goes by index and steps back to a known chunk after each change.
void CMeasure::DeleteAbsentChunks(CUndoTransaction* transaction) {
    // Only chunks with these tags serve as resume points. Chunks of other tags after the last such
    // point are examined again.
    static const uint32_t kSteady[] = {enf::Tag("brth"), CClefChunk::kTag, enf::Tag("expr"),   enf::Tag("guch"),
                                       CTempoMarkChunk::kTag, kTempoWordTag, kTextTag, kVerticalEventTag};
    const auto steady = [](const CMeasureChunk* chunk) {
        return std::find(std::begin(kSteady), std::end(kSteady), chunk->GetTag()) != std::end(kSteady);
    };
    CMeasureChunk* lastKept = nullptr;
    size_t index = 0;
    // Every deletion takes at least one chunk or voice away for good, so the walk ends.
    while (index < m_chunks.size()) {
        CMeasureChunk* chunk = m_chunks[index];
        bool deleted = false;
        if (chunk->GetTag() == kVerticalEventTag) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            for (int32_t slot = 0; event != nullptr && slot < CVerticalEventChunk::kVoices; ++slot) {
                CDurationChunk* voice = event->GetVoiceSlot(slot);
                if (voice == nullptr || voice->IsPresent()) continue;
                voice->Delete(transaction, CVerticalEventChunk::kDeleteVoiceOnly);
                // A voice counts as deleted only if its slot has changed or the column is gone.
                // Otherwise the walk would go back over the same column without end.
                if (!m_chunks.contains(event) || event->GetVoiceSlot(slot) != voice) deleted = true;
                if (!m_chunks.contains(event)) break;
            }
        }
        if (!m_chunks.contains(chunk)) {
            deleted = true;
        } else if (!chunk->IsPresent()) {
            chunk->Delete(transaction, 0);
            TakeChunk(chunk, nullptr).reset();
            deleted = true;
        }
        if (!deleted) {
            if (steady(chunk)) lastKept = chunk;
            ++index;
            continue;
        }
        // Resume after the last steady chunk kept; a deletion may have taken others with it.
        const auto kept = m_chunks.find(lastKept);
        // If the last steady chunk is now at index 4, the walk goes on at 5. With none kept, or if
        // it is gone, it begins again at 0.
        index = lastKept != nullptr && kept != m_chunks.end() ? size_t(kept - m_chunks.begin()) + 1 : 0;
    }
}

// A measure flagged as a whole is cleared in one go. Otherwise the time signature, single voices
// and other chunks are each deleted by their own selection.
void CMeasure::DeleteSelected(CUndoTransaction* transaction) {
    if (IsFlagA()) {
        // The measure's music goes, its clefs stay: the staff's opening clef and the clef changes
        // that the following measures read by. A clef selected by itself goes below.
        ClearChunks(transaction, true, true);
        return;
    }
    // The time signature is reached through its own getter and handled apart from the walk over
    // the chunks.
    CTimeSignatureChunk* signature = GetTimeSignature();
    if (signature != nullptr && signature->IsPreselected()) signature->Delete(transaction, 0);
    // From the last on, as ClearChunks, so that undo gives the list its order back.
    const auto chunks = ChunkListOf(m_chunks);
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        CMeasureChunk* chunk = *it;
        if (!m_chunks.contains(chunk)) continue;
        if (chunk->GetTag() == kVerticalEventTag) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            // Selection in a column is held per voice, so the event deletes its selected voices
            // and not necessarily itself.
            if (event != nullptr && event->HasPreselectedVoice()) event->DeletePreselected(transaction);
        } else if (chunk->IsPreselected()) {
            chunk->Delete(transaction, 0);
        }
    }
}

// Clears the measure and marks it as a repeat inside one undo step. It needs a transaction, since
// it opens and commits the step itself; the result is that of the commit.
bool CMeasure::InsertRepeatLastSymbol(CUndoTransaction* transaction) {
    if (transaction == nullptr) return false;
    transaction->Begin(kStepInsertRepeatLast);
    ClearChunks(transaction, false);
    Hide(transaction, true);
    MakeRepeatLast(transaction, true);
    return transaction->Commit();
}

// ---------------------------------------------------------------------------------------------
// Clefs, texts, styles

CClefChunk* CMeasure::SetClefRange(CUndoTransaction* transaction, int32_t kind, int32_t from, int32_t to) {
    from = std::max(from, 0);
    CMeasure* next = GetNextMeasure();
    // The kind to restore must be read before any clef is deleted, as it may come from a clef
    // inside the range.
    int32_t restore = kTrebleIfNone;
    if (to == -1 || to >= kEnd) {
        to = kEnd;
        // A range to the end of the measure is judged by what the next measure reads at its start,
        // or without one by this measure's last clef.
        const CClefChunk* following = next != nullptr ? next->GetClefAt(0) : nullptr;
        restore = KindOf(following != nullptr ? following : GetClefAt(kEnd));
    } else {
        restore = KindOf(GetClefAt(to));
    }
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (!m_chunks.contains(chunk) || chunk->GetTag() != CClefChunk::kTag) continue;
        // The end is exclusive: a clef standing at to is kept, since it already belongs to the
        // music after the range.
        if (chunk->GetPosition() >= from && chunk->GetPosition() < to) chunk->Delete(transaction, 0);
    }
    // The measures are chained again so that the GetClefAt calls below do not start from links to
    // deleted clefs.
    if (m_staff != nullptr) m_staff->ChainMeasures();

    CClefChunk* inserted = nullptr;
    const CClefChunk* atFrom = GetClefAt(from);
    if (atFrom == nullptr || atFrom->GetKind() != kind) inserted = InsertClefOfKind(transaction, this, from, kind);
    // With kind 1 throughout and kind 2 set between two positions, the end now reads 2 while
    // restore is 1, so a clef of kind 1 is inserted there.
    if (KindOf(GetClefAt(to)) != restore) {
        if (to == kEnd) {
            // In the last measure nothing follows, so there is nothing to restore.
            if (next != nullptr) InsertClefOfKind(transaction, next, 0, restore);
        } else {
            InsertClefOfKind(transaction, this, to, restore);
        }
    }
    return inserted;
}

// Only the measure changes; the chunks are not given new positions here.
void CMeasure::MoveTextAndTempoTo(CUndoTransaction* transaction, CMeasure* other) {
    if (other == nullptr || other == this) return;
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        const uint32_t tag = chunk->GetTag();
        if (tag == kTextTag || tag == CTempoMarkChunk::kTag || tag == kTempoWordTag) {
            ChangeChunkMeasure(transaction, chunk, other);
        }
    }
}

void CMeasure::RemapTextStyles(CUndoTransaction* transaction, const std::map<int32_t, int32_t>& styles) {
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (chunk->GetTag() != kTextTag) continue;
        auto* text = dynamic_cast<CTextChunk*>(chunk);
        if (text == nullptr) continue;
        // Each text is looked up once by its present style, so mappings do not chain: with 1 to 2
        // and 2 to 3, a text in style 1 ends in 2.
        const auto mapped = styles.find(text->GetText().GetStyle());
        // A style mapped to itself is skipped, which keeps needless steps out of the undo record.
        if (mapped == styles.end() || mapped->second == mapped->first) continue;
        CTextData data = text->GetText();
        data.SetStyle(mapped->second);
        text->SetTextUndoable(transaction, data);
    }
}

// ---------------------------------------------------------------------------------------------
// Snapping spanner anchors

void CMeasure::SnapLeadingAnchors(CUndoTransaction* transaction, std::vector<CScoreObject*>* skip) {
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (!m_chunks.contains(chunk) || Listed(skip, chunk)) continue;
        if (chunk->GetTag() == kVerticalEventTag) break;
        if (auto* anchor = chunk->IsLongChunkEnd() ? dynamic_cast<CLongChunkEnd*>(chunk) : nullptr) {
            FixSpannerAnchor(transaction, anchor, skip);
        }
    }
}

// Walks from the end and stops at the last event column, so it handles the anchors behind the
// music.
void CMeasure::SnapTrailingAnchors(CUndoTransaction* transaction, std::vector<CScoreObject*>* skip) {
    const TChunkList chunks = ChunkListOf(m_chunks);
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        CMeasureChunk* chunk = *it;
        if (!m_chunks.contains(chunk) || Listed(skip, chunk)) continue;
        if (chunk->GetTag() == kVerticalEventTag) break;
        if (auto* anchor = chunk->IsLongChunkEnd() ? dynamic_cast<CLongChunkEnd*>(chunk) : nullptr) {
            FixSpannerAnchor(transaction, anchor, skip);
        }
    }
}

// Places an anchor right beside the music its spanner covers, in this measure or in the neighbour.
// If the partner is missing or neither move applies, the whole spanner is deleted.
void CMeasure::FixSpannerAnchor(CUndoTransaction* transaction, CLongChunkEnd* anchor, std::vector<CScoreObject*>* skip) {
    CLongChunkData* data = anchor != nullptr ? anchor->GetData() : nullptr;
    if (data == nullptr) return;
    const bool start = anchor->IsStartAnchor();
    CLongChunkEnd* partner = start ? data->GetEndAnchor() : data->GetStartAnchor();
    CMeasureChunk* firstEvent = GetFirstChunk(kVerticalEventTag);
    CMeasureChunk* lastEvent = GetLastChunk(kVerticalEventTag);
    const bool partnerElsewhere = partner != nullptr && partner->GetMeasure() != this;

    if (partner != nullptr && start) {
        // The place keys tell whether the spanner reaches at least the first event. If so, the
        // start goes one unit before it: an event at 2048 puts the anchor at 2047.
        if (firstEvent != nullptr && partner->GetPlaceKey() >= firstEvent->GetPlaceKey()) {
            MoveChunk(transaction, anchor, firstEvent->GetPosition() - 1);
            return;
        }
        CMeasure* next = GetNextMeasure();
        // A measure without events has nothing to start on, so the start moves on to the next
        // measure, just before its first plain chunk, or to 0 if it has none.
        if (firstEvent == nullptr && partnerElsewhere && next != nullptr) {
            int32_t position = 0;
            for (CMeasureChunk* chunk : next->m_chunks) {
                if (IsPlainChunk(chunk)) {
                    position = chunk->GetPosition() - 1;
                    break;
                }
            }
            ChangeChunkMeasure(transaction, anchor, next);
            MoveChunk(transaction, anchor, position);
            return;
        }
    } else if (partner != nullptr) {
        // The mirrored case: the end goes one unit behind the last event, provided the spanner
        // starts no later than that event.
        if (lastEvent != nullptr && partner->GetPlaceKey() <= lastEvent->GetPlaceKey()) {
            MoveChunk(transaction, anchor, lastEvent->GetPosition() + 1);
            return;
        }
        CMeasure* previous = GetPreviousMeasure();
        if (lastEvent == nullptr && partnerElsewhere && previous != nullptr) {
            // If the previous measure has no plain chunk, the end anchor goes to the very end of
            // it.
            int32_t position = kEnd;
            for (auto it = previous->m_chunks.rbegin(); it != previous->m_chunks.rend(); ++it) {
                if (IsPlainChunk(*it)) {
                    position = (*it)->GetPosition() + 1;
                    break;
                }
            }
            ChangeChunkMeasure(transaction, anchor, previous);
            MoveChunk(transaction, anchor, position);
            return;
        }
    }
    // The spanner covers no music.
    if (skip != nullptr) {
        std::vector<CLongChunk*> segments;
        data->CollectSegments(segments);
        skip->insert(skip->end(), segments.begin(), segments.end());
        skip->push_back(data);
        skip->push_back(anchor);
        if (partner != nullptr) skip->push_back(partner);
    }
    data->Delete(transaction, 0);
}

// ---------------------------------------------------------------------------------------------
// Collecting for the clipboard

void CMeasure::CollectAllForCopy(IChunkCollector& collector) {
    if (CTimeSignatureChunk* signature = GetTimeSignature()) collector.AddChunk(signature);
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (!m_chunks.contains(chunk)) continue;
        if (chunk->GetTag() == kVerticalEventTag) {
            auto* event = static_cast<CVerticalEventChunk*>(chunk);
            for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
                if (CDurationChunk* voice = event->GetVoiceSlot(slot)) collector.AddChunk(voice);
            }
        } else {
            collector.AddChunk(chunk);
        }
    }
    collector.AddMeasure(this);
}

void CMeasure::CollectSelectedForCopy(IChunkCollector& collector) {
    // A measure flagged as a whole is collected complete. In the selective case below, AddMeasure
    // is not called, so only the selected parts are handed over.
    if (IsFlagA()) {
        CollectAllForCopy(collector);
        return;
    }
    CTimeSignatureChunk* signature = GetTimeSignature();
    if (signature != nullptr && signature->IsPreselected()) collector.AddChunk(signature);
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        if (!m_chunks.contains(chunk)) continue;
        if (chunk->GetTag() == kVerticalEventTag) {
            auto* event = static_cast<CVerticalEventChunk*>(chunk);
            for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
                CDurationChunk* voice = event->GetVoiceSlot(slot);
                if (voice != nullptr && voice->IsPreselected()) collector.AddChunk(voice);
            }
        } else if (chunk->IsPreselected()) {
            collector.AddChunk(chunk);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Copying into another measure

void CMeasure::CopyInto(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                        const TCopyOptions* options, int32_t offset) {
    // Whole measures in the offset are used up first: kEnd + 100 means position 100 in the measure
    // after the target. If the staff ends before that, nothing is copied.
    while (target != nullptr && offset >= kEnd) {
        target = target->GetNextMeasure();
        offset -= kEnd;
    }
    if (target == nullptr || target == this) return;
    // The first target recorded for the staff stands; later measures of the same staff do not
    // replace it.
    if (pasteMap != nullptr && m_staff != nullptr && target->GetStaff() != nullptr &&
        pasteMap->Find(m_staff->GetId()) == nullptr) {
        pasteMap->Record(m_staff->GetId(), target->GetStaff());
    }
    if (target->IsVisible() != IsVisible()) target->Hide(transaction, IsVisible());
    // The repeat state belongs to a whole measure, so it is carried over only when the copy is not
    // shifted.
    if (offset == 0 && target->IsRepeatLast() != IsRepeatLast()) target->MakeRepeatLast(transaction, IsRepeatLast());

    const bool whole = options == nullptr || options->wholeCopy ||
                       (options->insertColumns && options->insertWithSignature);
    uint32_t headOptions = options != nullptr ? options->headOptions : 0;
    if (whole && OwnsKeySignature()) headOptions |= CNoteChunk::kPasteKeepWrittenForOwnKey;
    for (CMeasureChunk* chunk : ChunkListOf(m_chunks)) {
        // Only event columns take head options. With none set, the cast is skipped and every chunk
        // goes through the plain PasteCopy.
        auto* event = headOptions != 0 ? dynamic_cast<CVerticalEventChunk*>(chunk) : nullptr;
        if (event != nullptr) {
            event->PasteCopy(target, transaction, pasteMap, 0, offset, headOptions);
        } else {
            chunk->PasteCopy(target, transaction, pasteMap, 0, offset);
        }
    }
    if (whole) {
        if (OwnsKeySignature()) {
            m_keySignature->PasteCopy(target, transaction, pasteMap);
        } else {
            bool keyBefore = false;
            // The source has no key of its own, so the target and the measures before it are
            // searched for an owner. If there is none, the nearest key after the target is copied
            // to it.
            for (const CMeasure* measure = target; measure != nullptr && !keyBefore;
                 measure = measure->GetPreviousMeasure()) {
                keyBefore = measure->OwnsKeySignature();
            }
            for (const CMeasure* measure = target->GetNextMeasure(); measure != nullptr && !keyBefore;
                 measure = measure->GetNextMeasure()) {
                if (!measure->OwnsKeySignature()) continue;
                measure->GetKeySignature()->PasteCopy(target, transaction, pasteMap);
                break;
            }
        }
        // A first measure without a clef takes over the kind of the next clef found in the staff,
        // and that later clef is then deleted as it would only repeat it.
        if (target->GetPreviousMeasure() == nullptr && !target->HasChunkWithTag(CClefChunk::kTag)) {
            CClefChunk* later = nullptr;
            for (CMeasure* measure = target->GetNextMeasure(); measure != nullptr && later == nullptr;
                 measure = measure->GetNextMeasure()) {
                later = static_cast<CClefChunk*>(measure->GetFirstChunk(CClefChunk::kTag));
            }
            if (later != nullptr) {
                const int32_t kind = later->GetKind();
                InsertClefOfKind(transaction, target, 0, kind);
                later->Delete(transaction, 0);
                // InsertClefOfKind chained the staff while the later clef still stood, so it is
                // chained again after the deletion.
                if (target->GetStaff() != nullptr) target->GetStaff()->ChainMeasures();
            }
        }
        // The loop relies on the parameter ids from kParamLeftPadding to kParamVertical being
        // consecutive.
        for (int32_t param = kParamLeftPadding; param <= kParamVertical; ++param) {
            if (target->GetParam(param) != GetParam(param)) target->ChangeParam(transaction, param, GetParam(param));
        }
    }
    target->ArrangeVoices(transaction, false, false);
    if (pasteMap != nullptr) {
        pasteMap->RecordAt(GetId(), 0, target);
        if (offset >= 1 && target->GetNextMeasure() != nullptr) {
            // A shifted copy runs over into the next measure. With an offset of a quarter of kEnd,
            // source positions from three quarters of kEnd on are recorded as lying there.
            pasteMap->RecordAt(GetId(), kEnd - offset, target->GetNextMeasure());
        }
    }
}
