// Editing a vertical event: grace flag, lyrics, voice order, moving, spreading and merging voices
// between columns, and the anchors that follow a column.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "edit/UndoTransaction.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/VoiceOrder.h"
#include "score/ops/OpDurationChunk.h"
#include "score/ops/OpVerticalEvent.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/TempoChunkData.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

// Undo step name.

// True when the chunk's beam is also the beam of one of the column's chunks.
bool SharesBeamWith(const CDurationChunk* chunk, const CVerticalEventChunk& column) {
    const CBeamChunkData* beam = chunk->GetBeam();
    if (beam == nullptr) return false;
    for (int32_t i = 0; i < CVerticalEventChunk::kVoices; ++i) {
        const CDurationChunk* other = column.GetVoiceSlot(i);
        // Beams are compared by address, so two chunks count as sharing one when both point to the
        // same beam object. The chunk itself is skipped, which lets the test work on the chunk's
        // own column too: there it finds a second member of the beam, not the chunk matching
        // itself.
        if (other != nullptr && other != chunk && other->GetBeam() == beam) return true;
    }
    return false;
}

}  // namespace

void CVerticalEventChunk::SetGraceUndoable(CUndoTransaction* transaction, bool grace) {
    // A column that stands in no measure gets the flag set directly, without an undo entry, even
    // inside a recording transaction. The same pair of conditions guards the lyric and the
    // voice-order operations below.
    if (RecordsUndo(transaction) && m_measure != nullptr) {
        transaction->Add(std::make_unique<COpVeGrace>(this, grace));
    } else {
        SetGrace(grace);
    }
}

// ---------------------------------------------------------------------------------------------
// Lyrics

CLyricSyllable CVerticalEventChunk::GetLyric(int32_t verse) const {
    if (verse < 0 || verse >= GetVerseCount()) return CLyricSyllable();
    return GetLyrics()[verse];
}

void CVerticalEventChunk::SetLyric(const CLyricSyllable& syllable, int32_t verse) {
    // A file holds at most 255 verses.
    if (verse < 0 || verse >= kMaxVerses) return;
    bool grew = false;
    if (verse >= GetVerseCount()) {
        // Leaves before the resize, so clearing a verse the column does not have neither lengthens
        // the list nor creates the rare-links record.
        if (syllable.IsEmpty()) return;
        // Growing can skip verses: storing verse 2 in a column with one syllable makes the list
        // three long and leaves verse 1 empty, because the index of a syllable is its verse
        // number.
        Lyrics().resize(verse + 1);
        grew = true;
    }
    Lyrics()[verse] = syllable;
    if (syllable.IsEmpty()) {
        // Clearing a verse in the middle keeps its empty entry, so that later verses hold their
        // index. Clearing the last one also drops the empties before it: with verses a, empty, c,
        // clearing verse 2 leaves a alone.
        TrimTrailingEmptyLyrics();
        // The list may have become shorter, so the measure counts its verses again. Replacing one
        // filled syllable by another leaves the length as it was and needs no such update.
        if (m_measure != nullptr) m_measure->UpdateVerseCount();
    } else if (grew && m_measure != nullptr) {
        m_measure->UpdateVerseCount();
    }
}

bool CVerticalEventChunk::SetLyricUndoable(CUndoTransaction* transaction, int32_t verse,
                                           const CLyricSyllable& syllable) {
    if (transaction == nullptr) {
        SetLyric(syllable, verse);
        return true;
    }
    // Begin and Commit bracket the change whichever branch applies it, so the step is closed even
    // when the syllable was stored directly. The answer is that of Commit; without a transaction
    // it is true.
    transaction->Begin(kStepSetLyric);
    if (RecordsUndo(transaction) && m_measure != nullptr) {
        transaction->Add(std::make_unique<COpVeLyric>(this, verse, syllable));
    } else {
        SetLyric(syllable, verse);
    }
    return transaction->Commit();
}

bool CVerticalEventChunk::SetLyricTextUndoable(CUndoTransaction* transaction, int32_t verse,
                                               const std::string& text, char separator) {
    return SetLyricUndoable(transaction, verse, CLyricSyllable(text, separator, verse));
}

int32_t CVerticalEventChunk::CountNonEmptyLyrics() const {
    const std::vector<CLyricSyllable>& lyrics = GetLyrics();
    return static_cast<int32_t>(std::count_if(lyrics.begin(), lyrics.end(),
                                              [](const CLyricSyllable& s) { return !s.IsEmpty(); }));
}

void CVerticalEventChunk::RemoveVerseUndoable(CUndoTransaction* transaction, int32_t verse) {
    // The shift reads from a copy because each store may shorten the live list: emptying the last
    // verse trims it, and the syllable needed for the verse before would be gone.
    const std::vector<CLyricSyllable> former = GetLyrics();
    const int32_t count = static_cast<int32_t>(former.size());
    if (verse < 0 || verse >= count) return;
    // Runs from the last verse down to the removed one. With a, b, c and verse 1 removed, index 2
    // becomes empty and is trimmed, then index 1 takes c, which leaves a, c.
    for (int32_t i = count - 1; i >= verse; --i) {
        CLyricSyllable syllable = i + 1 < count ? former[i + 1] : CLyricSyllable();
        // A syllable carries its own verse number, which has to agree with its new index. An empty
        // one is left as it is.
        if (!syllable.IsEmpty()) syllable.SetVerse(i);
        SetLyricUndoable(transaction, i, syllable);
    }
}

void CVerticalEventChunk::InsertVerseUndoable(CUndoTransaction* transaction, int32_t verse) {
    if (verse < 0) return;
    const std::vector<CLyricSyllable> former = GetLyrics();
    const int32_t count = static_cast<int32_t>(former.size());
    // Starts one past the last verse, so the first store lengthens the list. With a, b, c and an
    // insertion at 1, index 3 takes c and index 2 takes b; the store after the loop then empties
    // index 1. For a verse beyond the last the loop does not run and that final store changes
    // nothing.
    for (int32_t i = count; i > verse; --i) {
        CLyricSyllable syllable = former[i - 1];
        if (!syllable.IsEmpty()) syllable.SetVerse(i);
        SetLyricUndoable(transaction, i, syllable);
    }
    SetLyricUndoable(transaction, verse, CLyricSyllable());
}

void CVerticalEventChunk::TrimTrailingEmptyLyrics() {
    if (!m_rare) return;
    // Empties between filled verses stay, since they hold the places of the later ones. The
    // rare-links record stays as well, even when its list ends up empty.
    std::vector<CLyricSyllable>& lyrics = m_rare->lyrics;
    while (!lyrics.empty() && lyrics.back().IsEmpty()) lyrics.pop_back();
}

void CVerticalEventChunk::TakeLyricsFrom(CUndoTransaction* transaction, const CVerticalEventChunk* other) {
    if (other == nullptr) return;
    // Runs over the longer of the two lists; GetLyric answers an empty syllable past the end of
    // the shorter one. With own verses a, empty and the other's x, y, z, the result is a, y, z.
    const int32_t verses = std::max(GetVerseCount(), other->GetVerseCount());
    for (int32_t verse = 0; verse < verses; ++verse) {
        const CLyricSyllable taken = other->GetLyric(verse);
        if (!GetLyric(verse).IsEmpty() || taken.IsEmpty()) continue;
        if (RecordsUndo(transaction)) {
            SetLyricUndoable(transaction, verse, taken);
        } else {
            SetLyric(taken, verse);
        }
    }
}

int32_t CVerticalEventChunk::GetLyricWidth(int32_t verse) const {
    return verse >= 0 && verse < GetVerseCount() ? GetLyrics()[verse].GetWidth() : 0;
}

void CVerticalEventChunk::MeasureLyrics(ITextBlockMeasurer& measurer) {
    // Most events hold no lyric: they build no style table.
    if (!m_rare || m_rare->lyrics.empty()) return;
    const CScore* score = GetScore();
    const CETextStyleMgr* styles = score != nullptr ? &score->GetTextStyles() : nullptr;
    std::optional<CETextStyleMgr> standard;
    // A column outside a score has no style table to borrow, so a standard one is built here. It
    // lives in the optional declared outside this branch, because the pointer is used by the loop
    // that follows.
    if (styles == nullptr) styles = &standard.emplace();
    for (CLyricSyllable& syllable : m_rare->lyrics) syllable.MeasureWidth(measurer, *styles);
}

// ---------------------------------------------------------------------------------------------
// Voice bookkeeping

void CVerticalEventChunk::AdoptPermanentVoice(CUndoTransaction* transaction, int32_t voice) {
    if (CDurationChunk* chunk = GetVoiceSlot(voice)) chunk->SetPermanentVoiceUndoable(transaction, voice);
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        CDurationChunk* other = m_voices[slot];
        if (other == nullptr || slot == voice) continue;
        // A permanent voice of -1 means the chunk is not fixed. A chunk fixed to the slot it
        // stands in keeps that; one in slot 2 that is fixed to voice 1 is released, so it no
        // longer competes with the chunk just fixed to voice 1.
        if (other->GetPermanentVoice() != -1 && other->GetPermanentVoice() != slot)
            other->ClearPermanentVoiceUndoable(transaction);
    }
}

void CVerticalEventChunk::ShiftPreselectedVoices(CUndoTransaction* transaction, int32_t steps,
                                                 int32_t staffs) {
    for (CDurationChunk* voice : m_voices) {
        if (voice != nullptr && voice->IsPreselected())
            voice->ShiftVerticallyUndoable(transaction, steps, staffs);
    }
}

void CVerticalEventChunk::SetNotesVelocity(CUndoTransaction* transaction, int32_t velocity) {
    for (CDurationChunk* voice : m_voices) {
        if (voice == nullptr) continue;
        for (CNoteChunk* note = voice->GetFirstNote(); note; note = voice->GetNextNote(note))
            note->SetVelocityPercent(transaction, velocity);
    }
}

CVerticalEventChunk::TVoicesDeletion CVerticalEventChunk::DeletePreselected(CUndoTransaction* transaction) {
    // Walks a copy of the slots, since deleting a voice can change the slots during the loop.
    for (CDurationChunk* voice : std::vector<CDurationChunk*>(m_voices)) {
        // The voice-only flag keeps the column standing while its voices go. Whether the column
        // follows is decided once, below, after the arpeggio has been dealt with.
        if (voice != nullptr && voice->IsPreselected()) voice->Delete(transaction, kDeleteVoiceOnly);
    }
    // A preselected arpeggio goes with its chain.
    if (CArpeggioChunk* arpeggio = GetArpeggio(); arpeggio != nullptr && arpeggio->IsPreselected())
        arpeggio->Delete(RecordsUndo(transaction) ? transaction : nullptr, 0);
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        if (m_voices[slot] != nullptr) return {slot, {}};
    }
    // Reached when all four slots are empty. The -1 tells the caller that the column itself was
    // deleted too, and the result of that deletion is passed along.
    return {-1, Delete(transaction, 0)};
}

int32_t CVerticalEventChunk::SortedVoiceIndices(TOrder& out) const {
    // Entries past the returned count stay -1. With order byte 14 in slot 0 and 10 in slot 2, the
    // result is 2, 0, -1, -1 and the count is 2.
    out.fill(-1);
    int32_t count = 0;
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        if (m_voices[slot] != nullptr) out[count++] = slot;
    }
    const auto byte = [this](int32_t slot) { return m_voices[slot]->GetHomeVoice(); };
    for (int32_t p = 0; p < count; ++p) {
        for (int32_t q = p + 1; q < count; ++q) {
            // Chunks with equal bytes do not necessarily keep their slot order: bytes 5, 5, 3 in
            // slots 0 to 2 come out as slots 2, 1, 0, because the first exchange carries slot 0 to
            // the end.
            if (byte(out[q]) < byte(out[p])) std::swap(out[p], out[q]);
        }
    }
    return count;
}

bool CVerticalEventChunk::CanMergeWith(const CVerticalEventChunk* other) const {
    if (other == nullptr || other == this) return false;
    // Empty slots do not count: two and two chunks pass, three and two are refused.
    if (CountVoices() + other->CountVoices() > kVoices) return false;
    for (const CDurationChunk* voice : m_voices) {
        // Merging would put two members of one beam into the same column, so a single shared beam
        // is enough to refuse.
        if (voice != nullptr && voice->GetBeam() != nullptr && SharesBeamWith(voice, *other)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Voice order

void CVerticalEventChunk::ReorderVoicesUndoable(CUndoTransaction* transaction, bool carrySpanners) {
    TOrder order{0, 1, 2, 3};
    // When no order can be computed the whole method ends here, the beam and spanner steps
    // included.
    if (!TVoiceOrder::Compute(*this, order)) return;
    // The unchanged order needs no operation, and an order that is not a permutation is not
    // applied, since a slot named twice would leave another chunk without a place. The steps below
    // still run in both cases.
    if (order != TOrder{0, 1, 2, 3} && COpVeReorderVoices::IsPermutation(order)) {
        if (RecordsUndo(transaction) && m_measure != nullptr) {
            transaction->Add(std::make_unique<COpVeReorderVoices>(this, order));
        } else {
            ReorderVoices(order);
        }
    }
    // The members of a beam follow a stem that left the beam's voice.
    for (CDurationChunk* voice : std::vector<CDurationChunk*>(m_voices)) {
        // The slots are walked as a copy, and so are the beam's stems below, because changing a
        // member's voice may alter either list during the loop.
        CBeamChunkData* beam = voice != nullptr ? voice->GetBeam() : nullptr;
        if (beam == nullptr || beam->GetVoice() == voice->GetVoice()) continue;
        const int32_t slot = voice->GetVoice();
        for (CDurationChunk* member : std::vector<CDurationChunk*>(beam->GetStems())) {
            // Members in other columns are changed as well, so the whole beam ends up in the voice
            // of the stem that moved.
            if (member->GetVoice() != slot) RecordOrApply<COpDurationChunkVoice>(transaction, member, slot);
        }
    }
    if (!carrySpanners) return;
    // The tuplets and other spanners that start at a voice take its new voice.
    for (CDurationChunk* voice : m_voices) {
        if (voice == nullptr) continue;
        for (CTupletChunkData* tuplet : std::vector<CTupletChunkData*>(voice->GetTuplets())) {
            // Only the chunk that starts the tuplet decides its voice; later members pass it by. A
            // tuplet with voice -1 is left alone, and so is one that already has the right voice.
            if (tuplet->GetFirstMemberChunk() == voice && tuplet->GetVoice() != -1 && tuplet->GetVoice() != voice->GetVoice()) {
                tuplet->ChangeVoice(transaction, voice->GetVoice());
            }
        }
        auto* stem = dynamic_cast<CStemChunk*>(voice);
        if (stem == nullptr) continue;
        const int32_t slot = stem->GetVoice();
        for (int32_t list = 0; list < CStemChunk::kSpannerListCount; ++list) {
            // Taken as a copy, since a change of voice may rearrange the stem's own spanner list.
            const std::vector<CLongChunkData*> covering = stem->GetCoveringSpanners(list);
            for (CLongChunkData* data : covering) {
                // The same rule as for tuplets: the column where the spanner starts sets the
                // voice, so a spanner that merely passes over this column is not touched.
                if (data->StartsAtEvent(this) && data->GetVoice() != -1 && data->GetVoice() != slot) {
                    data->ChangeVoice(transaction, slot);
                }
            }
        }
    }
}

void CVerticalEventChunk::ArrangeVoices(CUndoTransaction* transaction, bool withSpanners) {
    ReorderVoicesUndoable(transaction, withSpanners);
}

void CVerticalEventChunk::RankVoicesBySource(CUndoTransaction* transaction) {
    std::vector<CDurationChunk*> ranked;
    for (CDurationChunk* voice : m_voices) {
        if (voice != nullptr) ranked.push_back(voice);
    }
    // The sort is stable, so voices whose scans begin at the same left edge keep their slot order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const CDurationChunk* a, const CDurationChunk* b) {
        return a->GetSourceLeft() < b->GetSourceLeft();
    });
    for (size_t rank = 0; rank < ranked.size(); ++rank) {
        // The leftmost voice gets 10, the next 11, and a fourth one 13.
        ranked[rank]->SetHomeVoiceUndoable(transaction, static_cast<int32_t>(rank) + 1 + 9);
    }
}

void CVerticalEventChunk::PrepareAfterRecognition(CUndoTransaction* transaction) {
    RankVoicesBySource(transaction);
}

bool CVerticalEventChunk::IsMergeExcluded() const { return false; }

void CVerticalEventChunk::SwapVoiceOrderOfPreselected(CUndoTransaction* transaction) {
    std::vector<CDurationChunk*> chosen;
    for (CDurationChunk* voice : m_voices) {
        // Takes the first two in slot order; further preselected voices are ignored. With fewer
        // than two the method changes nothing.
        if (voice != nullptr && voice->IsPreselected() && chosen.size() < 2) chosen.push_back(voice);
    }
    if (chosen.size() < 2) return;
    CDurationChunk* first = chosen[0];
    CDurationChunk* second = chosen[1];
    const int32_t a = first->GetHomeVoice();
    const int32_t b = second->GetHomeVoice();
    if (a != b) {
        first->SetHomeVoiceUndoable(transaction, b);
        second->SetHomeVoiceUndoable(transaction, a);
    } else {
        // Exchanging equal bytes would have no effect, so the two are made different instead. The
        // chunk with the smaller x offset is raised by 4, the first one when the offsets are
        // equal: 12 and 12 become 16 and 12. The mask keeps the value within a byte, so 254
        // becomes 2.
        CDurationChunk* left = second->GetXOffset() < first->GetXOffset() ? second : first;
        left->SetHomeVoiceUndoable(transaction, (a + 4) & 0xFF);
    }
    // The order bytes alone do not move anything on the page; the heads and the layout have to be
    // arranged again.
    Restack();
}

// ---------------------------------------------------------------------------------------------
// Moving voices between columns

void CVerticalEventChunk::MovePreselectedVoicesTo(CUndoTransaction* transaction,
                                                  CVerticalEventChunk* target) {
    if (target == nullptr || target == this) return;
    // A voice that moves leaves its slot in this column, so the loop runs over a copy.
    for (CDurationChunk* voice : std::vector<CDurationChunk*>(m_voices)) {
        // Tested again before each voice, because every arrival fills a slot. Once the target is
        // full the remaining voices keep both their preselection and their order byte.
        if (target->FirstFreeVoice() < 0) return;
        if (voice == nullptr || !voice->IsPreselected()) continue;
        voice->ClearPreselected();
        // Raised by 4 before the beam test, so a voice held back by a shared beam has lost its
        // preselection and changed its byte as well.
        voice->SetHomeVoiceUndoable(transaction, (voice->GetHomeVoice() + 4) & 0xFF);
        if (!SharesBeamWith(voice, *target)) voice->ChangeVerticalEventUndoable(transaction, target);
    }
}

void CVerticalEventChunk::SpreadPreselectedVoices(CUndoTransaction* transaction) {
    if (transaction == nullptr || m_measure == nullptr) return;
    CMeasure* measure = m_measure;
    // Neighbours are looked up inside the measure, grace columns included. Where there is none,
    // the start or the end of the measure takes its place.
    const CVerticalEventChunk* previous = GetPrevVe(true, false);
    const CVerticalEventChunk* next = GetNextVe(true, false);
    const int64_t a = previous != nullptr ? previous->GetPosition() : 0;
    const int64_t b = next != nullptr ? next->GetPosition() : CMeasure::kPositionEnd;
    const int64_t c = 2 * int64_t(m_position);
    // Each bound lies a third of the way from this column towards its neighbour. With neighbours
    // at 300 and 900 and this column at 600, the bounds are (300 + 1200) / 3 = 500 and (900 +
    // 1200) / 3 = 700.
    const int64_t nearPosition = (a + c) / 3;
    const int64_t farPosition = (b + c) / 3;

    TOrder sorted;
    const int32_t count = SortedVoiceIndices(sorted);
    // The voices are gathered before any of them moves, since moving them changes the slots that
    // the sorted indices refer to.
    std::vector<std::pair<CDurationChunk*, int32_t>> moving;
    for (int32_t k = 0; k < count; ++k) {
        CDurationChunk* voice = m_voices[sorted[k]];
        // The rank k counts all voices, not just the preselected ones, so a voice that stays
        // behind leaves its share of the space unused.
        if (voice->IsPreselected()) moving.emplace_back(voice, k);
    }
    for (const auto& [voice, k] : moving) {
        // With bounds 500 and 700 and three voices the places are 500, 566 and 633. Dividing by
        // the count means that the far bound itself is not reached.
        const auto position = static_cast<int32_t>(nearPosition + (farPosition - nearPosition) * k / count);
        CVerticalEventChunk* column = InsertInMeasure(transaction, measure, position);
        // When no column can be made the voice stays here and the next one is tried.
        if (column == nullptr) continue;
        voice->ChangeVerticalEventUndoable(transaction, column);
        // Anchors and layout follow each column.
        MoveTo(transaction, m_position);
        // This is a move to the place the column already has: it is made for what MoveTo carries
        // along, not for a new position.
        column->MoveTo(transaction, column->GetPosition());
        MoveTo(transaction, m_position);
    }
}

void CVerticalEventChunk::MergeWith(CUndoTransaction* transaction, CVerticalEventChunk* target) {
    if (target == nullptr || target == this) return;
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        // Checked for each slot, as every voice handed over may take the last free one. Voices not
        // yet handled stay in this column, so the caller has to look whether it is still occupied.
        if (target->FirstFreeVoice() < 0) return;
        CDurationChunk* voice = m_voices[slot];
        if (voice == nullptr) continue;
        const bool shared = SharesBeamWith(voice, *target);
        for (int32_t i = 0; i < kVoices; ++i) {
            CDurationChunk* other = target->GetVoiceSlot(i);
            if (other == nullptr || other->GetHomeVoice() != voice->GetHomeVoice()) continue;
            // Two chunks with equal order bytes could not be ordered, so one is raised by 4: 10
            // and 10 become 10 and 14. It is the arriving voice, unless its stem direction is set
            // and the other's is not; then the target's chunk is raised. Only the first equal
            // chunk found is settled.
            if (other->GetStemDirection() || !voice->GetStemDirection()) {
                voice->SetHomeVoiceUndoable(transaction, (voice->GetHomeVoice() + 4) & 0xFF);
            } else {
                other->SetHomeVoiceUndoable(transaction, (voice->GetHomeVoice() + 4) & 0xFF);
            }
            break;
        }
        // A voice that shares a beam with the target stays in this column, though the order bytes
        // may already have been adjusted above.
        if (shared) continue;
        // A tablature stem hands its fret notes to the target's tablature stem of the same slot.
        auto* tab = dynamic_cast<CTabulatureStemChunk*>(voice);
        // Looks at the same slot number of the target. An empty slot or another kind of chunk
        // gives null, and the stem then moves over whole like any other voice.
        auto* targetTab = dynamic_cast<CTabulatureStemChunk*>(target->GetVoiceSlot(slot));
        if (tab != nullptr && targetTab != nullptr) {
            targetTab->MergeTabStem(transaction, tab);
        } else {
            voice->ChangeVerticalEventUndoable(transaction, target);
        }
    }
}

// Music moved by an offset to the measure end or past it goes on in the next measure.
void CVerticalEventChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                    CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {
    PasteCopy(target, transaction, pasteMap, filter, offset, 0);
}

void CVerticalEventChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                                    CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset,
                                    uint32_t headOptions) {
    if (target == nullptr || transaction == nullptr) return;
    // Computed in 64 bits, so that a large offset cannot overflow the sum.
    int64_t position = int64_t(m_position) + offset;
    // Each pass takes one measure length off: 100 before the end plus an offset of 300 becomes 200
    // in the next measure. Landing exactly on the end counts as position 0 of the next measure,
    // but a column that stands at the end and is pasted without an offset stays there. When the
    // staff has no further measure, nothing is pasted.
    while (position > CMeasure::kPositionEnd || (offset != 0 && position == CMeasure::kPositionEnd)) {
        position -= CMeasure::kPositionEnd;
        target = target->GetNextMeasure();
        if (target == nullptr) return;
    }
    // Looked up before the copy is inserted; afterwards the nearest column could be the copy
    // itself.
    auto* existing =
        dynamic_cast<CVerticalEventChunk*>(target->FindNearestVerticalEvent(int32_t(position), 0));
    CVerticalEventChunk* copy = InsertInMeasure(transaction, target, static_cast<int32_t>(position));
    if (copy == nullptr) return;
    // Recorded under the id of the source column, so whatever else is pasted can find the copy
    // that stands for it.
    if (pasteMap != nullptr) pasteMap->Record(GetId(), copy);
    copy->SetGraceUndoable(transaction, IsGrace());
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        if (m_voices[slot] != nullptr)
            m_voices[slot]->CopyToVoice(copy, slot, transaction, pasteMap, headOptions);
    }
    // The heads and their accidentals came one by one: the whole chord is stacked again, or its
    // accidentals would stand against the heads.
    copy->Restack();
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->PasteOnto(copy, transaction, pasteMap, filter);
    for (int32_t verse = 0; verse < GetVerseCount(); ++verse) {
        if (!GetLyrics()[verse].IsEmpty()) copy->SetLyricUndoable(transaction, verse, GetLyrics()[verse]);
    }
    // From here on the question is whether the copy joins the column found earlier. Grace and
    // ordinary columns are not joined, and the distance between the two has to be smaller than one
    // symbol unit.
    if (existing == nullptr || existing->IsGrace() != IsGrace()) return;
    if (std::abs(int64_t(existing->GetPosition()) - position) >= target->GetSymbolUnit()) return;
    for (const CDurationChunk* voice : m_voices) {
        if (voice == nullptr) continue;
        // One beamed voice, or one head with a tie on either side, keeps the whole copy as a
        // column of its own. The test reads the source's voices, not the copied ones.
        if (voice->IsBeamed()) return;
        for (CNoteChunk* head = voice->GetFirstNote(); head; head = voice->GetNextNote(head)) {
            if (head->GetSpannerLink(CNoteChunk::kTieIn) || head->GetSpannerLink(CNoteChunk::kTieOut)) return;
        }
    }
    copy->MergeWith(transaction, existing);
    // Voices the merge could not place, for instance because the target was full, remain in the
    // copy, which then stays beside the existing column.
    if (copy->IsOccupied()) return;
    // The emptied copy goes, with the copy of the arpeggio: the map must not name either.
    if (pasteMap != nullptr) {
        pasteMap->Remove(GetId());
        if (const CArpeggioChunk* arpeggio = GetArpeggio()) pasteMap->Remove(arpeggio->GetId());
    }
    copy->Delete(transaction, 0);
}

namespace {

struct TFretPlace {
    int32_t string;
    int32_t fret;
};

// Strings and frets for the keys of a chord: the highest key first, each on the highest free string
// below the one before that reaches it, so with the lowest fret. A key below the lowest open string
// sounds an octave higher, as often as needed; a key no free string reaches is left out.
std::vector<TFretPlace> PlaceOnStrings(std::vector<int32_t> keys, const CMeasure& measure, int32_t strings) {
    std::vector<TFretPlace> places;
    if (strings < 1) return places;
    // String 0 is the lowest one, and numbers rise with pitch; the search below relies on this
    // when it stops early.
    const int32_t lowestOpen = measure.GetTabStringPitch(0, 0);
    std::erase_if(keys, [](int32_t key) { return key <= 0; });
    // With a lowest open string of 40, a key of 30 becomes 42. Raising comes before sorting,
    // because it can change which key is the highest.
    for (int32_t& key : keys) {
        while (key < lowestOpen) key += 12;
    }
    std::sort(keys.begin(), keys.end(), std::greater<>());
    // Each key must lie below the string used last, starting just under the string count. With
    // open strings 40, 45, 50, 55, 59, 64 and keys 64, 60, 55, the places are string 5 fret 0,
    // string 4 fret 1 and string 3 fret 0.
    int32_t below = strings;
    for (int32_t key : keys) {
        for (int32_t string = below - 1; string >= 0; --string) {
            const int32_t fret = key - measure.GetTabStringPitch(string, 0);
            if (fret < 0) continue;
            // Lower strings would need still higher frets, so the search for this key ends. The
            // limit for the next key is not changed, and that key may use the strings this one
            // could not.
            if (fret > CTabulatureNoteChunk::kMaxFret) break;
            places.push_back({string, fret});
            below = string;
            break;
        }
    }
    // From the lowest string up, as the stem keeps its notes.
    std::reverse(places.begin(), places.end());
    return places;
}

}  // namespace

void CVerticalEventChunk::ConvertForTablature(CUndoTransaction* transaction, bool toTablature) {
    if (transaction == nullptr) return;
    const CMeasure* measure = m_measure;
    const int32_t strings = measure != nullptr ? measure->GetLineCount() : 6;
    const CStaff* staff = measure != nullptr ? measure->GetStaff() : nullptr;
    const bool staffIsTablature = staff != nullptr && staff->IsTablatureStaff();
    bool fingered = false;
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        CDurationChunk* voice = m_voices[slot];
        if (voice == nullptr) continue;
        const bool isStem = voice->GetTag() == enf::Tag("stem");
        const bool isTab = voice->GetTag() == CTabulatureStemChunk::kTag;
        // The tablature form keeps voices 0 and 1 only, so chunks of any kind in the other two
        // slots are deleted.
        if (toTablature && slot >= 2) {
            voice->Delete(transaction, kDeleteVoiceOnly);
            continue;
        }
        // Chunks that are not of the kind being converted, such as rests, stay as they are.
        if (toTablature ? !isStem : !isTab) continue;
        // Heads on a staff still of their own notation answer their keys afresh. Within a staff
        // conversion the keys were cached before the staff changed its clef
        // (CStaff::PrepareVerticalEvents): read now, the heads would answer for the new clef.
        if (staffIsTablature != toTablature) voice->RefreshMidiKeys();
        // Keys, duration and dots are read out before the old chunk is deleted, because the new
        // stem is built from them alone.
        std::vector<int32_t> keys;
        voice->CollectMidiKeys(keys);
        const int32_t code = voice->GetDurationCode();
        const int32_t dots = voice->GetDots();
        // The beam is held so that it outlives the stem it loses until the new stem joins it.
        CBeamChunkData* beam = voice->GetBeam();
        if (beam != nullptr) beam->Hold();
        // Deleted as a voice only: the column has to survive, since the new stem goes into the
        // same slot.
        voice->Delete(transaction, kDeleteVoiceOnly);
        if (toTablature) {
            auto* stem = dynamic_cast<CTabulatureStemChunk*>(
                CTabulatureStemChunk::InsertInVoice(transaction, this, slot, code));
            // When no stem could be made the beam's hold still has to be given back; each way out
            // of the loop body after Hold releases it once.
            if (stem == nullptr) {
                if (beam != nullptr) beam->Release();
                continue;
            }
            stem->SetDotsUndoable(transaction, dots, false);
            if (beam != nullptr) {
                beam->AssociateChunk(transaction, stem);
                beam->Release();
            }
            if (measure == nullptr) continue;
            for (const TFretPlace& place : PlaceOnStrings(keys, *measure, strings)) {
                if (CTabulatureNoteChunk* note = CTabulatureNoteChunk::InsertOnStem(transaction, stem, place.string))
                    note->SetParamUndoable(transaction, CTabulatureNoteChunk::kParamFret, place.fret);
            }
            fingered = true;
        } else {
            auto* stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(transaction, this, slot, code));
            if (stem == nullptr) {
                if (beam != nullptr) beam->Release();
                continue;
            }
            stem->SetDotsUndoable(transaction, dots, false);
            for (int32_t key : keys) {
                if (CNoteChunk* head =
                        CNoteChunk::InsertOnStem(transaction, stem, StaffPosition::kOwnStaff | 0x8000))
                    head->SetMidiKeyUndoable(key, transaction);
            }
            // Two voices of standard notation share the staff, so the second one is turned after
            // its heads are in place.
            if (slot == 1) stem->FlipStemUndoable(transaction, true);
            if (beam != nullptr) {
                beam->AssociateChunk(transaction, stem);
                beam->Release();
            }
        }
    }
    // The layout's fingering may place the chord's notes better for the hand.
    if (fingered) ReassignTabStrings(transaction);
}

// ---------------------------------------------------------------------------------------------
// Requests handed to the stems

bool CVerticalEventChunk::SetMarkOfPreselected(CUndoTransaction* transaction, int32_t kind, bool above) {
    if (transaction == nullptr) return false;
    transaction->Begin(kStepChangeArticulation);
    for (CDurationChunk* voice : m_voices) {
        auto* stem = dynamic_cast<CStemChunk*>(voice);
        if (stem != nullptr && stem->IsPreselected()) stem->SetMarkUndoable(transaction, kind, above);
    }
    return transaction->Commit();
}

void CVerticalEventChunk::ResetArticulationsOfPreselected(CUndoTransaction* transaction) {
    for (CDurationChunk* voice : m_voices) {
        auto* stem = dynamic_cast<CStemChunk*>(voice);
        if (stem != nullptr && stem->IsPreselected()) stem->ChangeArticulationUndoable(transaction, CArticulationSet());
    }
}

void CVerticalEventChunk::TogglePartialBeamSideOfPreselected(CUndoTransaction* transaction) {
    for (CDurationChunk* voice : m_voices) {
        auto* stem = dynamic_cast<CStemChunk*>(voice);
        if (stem != nullptr && stem->IsPreselected()) stem->TogglePartialBeamSide(transaction);
    }
}

void CVerticalEventChunk::SetHeadKindLike(CUndoTransaction* transaction, const CNoteChunk* model, int32_t kind,
                                          bool preselectedOnly) {
    for (CDurationChunk* voice : m_voices) {
        auto* stem = dynamic_cast<CStemChunk*>(voice);
        if (stem != nullptr && (!preselectedOnly || stem->IsPreselected()))
            stem->SetHeadKindLike(transaction, model, kind);
    }
}

void CVerticalEventChunk::SumSourceWidths(double& sum, int32_t& count) const {
    for (CDurationChunk* voice : m_voices) {
        if (const auto* stem = dynamic_cast<const CStemChunk*>(voice)) stem->SumSourceWidths(sum, count);
    }
}

CNoteChunk* CVerticalEventChunk::FindNoteAtSourcePoint(int32_t x, int32_t y, int32_t side, int32_t verticalSide,
                                                       int64_t& distance) const {
    CNoteChunk* nearest = nullptr;
    // Stands for "nothing found" and is also the limit: a head has to be nearer than this to
    // count. At equal distances the head of the lower slot wins, since the comparison is strict.
    distance = 0x7FFFFFFF;
    for (CDurationChunk* voice : m_voices) {
        auto* stem = dynamic_cast<CStemChunk*>(voice);
        if (stem == nullptr) continue;
        int64_t own = 0x7FFFFFFF;
        CNoteChunk* head = stem->FindNoteAtSourcePoint(x, y, side, verticalSide, own);
        if (head != nullptr && own < distance) {
            nearest = head;
            distance = own;
        }
    }
    return nearest;
}

void CVerticalEventChunk::CollectStemNotes(std::vector<CNoteChunk*>& notes) {
    for (CDurationChunk* voice : m_voices) {
        if (auto* stem = dynamic_cast<CStemChunk*>(voice)) stem->CollectNotes(notes);
    }
}

void CVerticalEventChunk::CollectTabNotes(std::vector<CTabulatureNoteChunk*>& notes) {
    for (CDurationChunk* voice : m_voices) {
        if (auto* stem = dynamic_cast<CTabulatureStemChunk*>(voice)) stem->CollectTabNotes(notes);
    }
}

void CVerticalEventChunk::Restack() {
    for (CDurationChunk* voice : m_voices) {
        if (voice != nullptr) voice->RearrangeNotes();
    }
    // Without a measure, a score or a layout the heads are still arranged within each voice, but
    // the voices are not placed against one another.
    const CScore* score = m_measure != nullptr ? m_measure->GetScore() : nullptr;
    if (ILayoutServices* layout = score != nullptr ? score->GetLayout() : nullptr) layout->StackChord(*this);
}

// ---------------------------------------------------------------------------------------------
// Anchors

void CVerticalEventChunk::RegisterSpanner(CScoreObject* spanner) {
    // The duplicate test runs on the read-only view, so a null or already listed spanner does not
    // create the rare-links record.
    const std::vector<CScoreObject*>& listed = GetSpanners();
    if (spanner == nullptr || std::find(listed.begin(), listed.end(), spanner) != listed.end()) return;
    Rare().spanners.push_back(spanner);
    if (auto* data = dynamic_cast<CLongChunkData*>(spanner)) data->NoteListedBy(this);
}

void CVerticalEventChunk::UnregisterSpanner(CScoreObject* spanner) {
    // The spanner forgets the column only when it was really listed here, which keeps the link the
    // same on both sides.
    if (!m_rare || std::erase(m_rare->spanners, spanner) == 0) return;
    if (auto* data = dynamic_cast<CLongChunkData*>(spanner)) data->ForgetListedBy(this);
}

void CVerticalEventChunk::AddTempoSpanner(CTempoChunkData* line) {
    if (line == nullptr) return;
    RegisterSpanner(line);
    line->AddMember(this);
}

void CVerticalEventChunk::RemoveTempoSpanner(CTempoChunkData* line) {
    if (line == nullptr) return;
    UnregisterSpanner(line);
    line->RemoveMember(this);
}

void CVerticalEventChunk::MoveAnchors(CUndoTransaction* transaction, int32_t position, bool acrossMeasures,
                                      bool all, bool ends) {
    for (CDurationChunk* voice : m_voices) {
        if (voice == nullptr) continue;
        if (ends) {
            voice->MoveSpannerEnds(transaction, position, acrossMeasures, all);
        } else {
            voice->MoveSpannerStarts(transaction, position, acrossMeasures, all);
        }
    }
    if (m_measure == nullptr) return;
    // A move may change the list: walk a copy.
    const std::vector<CScoreObject*> spanners = GetSpanners();
    for (CScoreObject* object : spanners) {
        auto* data = dynamic_cast<CLongChunkData*>(object);
        // A spanner may be listed here without ending, or starting, at this column; such a one
        // keeps its anchor.
        if (data == nullptr || (ends ? !data->EndsAtEvent(this) : !data->StartsAtEvent(this))) continue;
        CLongChunkEnd* anchor = ends ? data->GetEndAnchor() : data->GetStartAnchor();
        if (anchor == nullptr || anchor->GetMeasure() == nullptr) continue;
        const bool elsewhere = anchor->GetMeasure() != m_measure;
        if (elsewhere && !acrossMeasures) continue;
        // For a column going to 500, an end anchor at 400 is pulled up to 500 and one at 550
        // stays. For start anchors it is the reverse: 550 is pulled back to 500 and 450 stays.
        const bool wrongSide = ends ? anchor->GetPosition() < position : anchor->GetPosition() > position;
        // A spanner over several chunks is always re-anchored unless all anchors are kept.
        const bool always = !all && data->GetMemberCount() > 1;
        if (elsewhere || wrongSide || always) anchor->ChangeMeasure(transaction, m_measure, position);
    }
}

void CVerticalEventChunk::MoveEndAnchors(CUndoTransaction* transaction, int32_t position, bool acrossMeasures,
                                         bool all) {
    MoveAnchors(transaction, position, acrossMeasures, all, true);
}

void CVerticalEventChunk::MoveStartAnchors(CUndoTransaction* transaction, int32_t position,
                                           bool acrossMeasures, bool all) {
    MoveAnchors(transaction, position, acrossMeasures, all, false);
}

void CVerticalEventChunk::NudgeAnchors(CUndoTransaction* transaction) {
    // The step of 1 catches anchors that sit exactly on the column. At 500, end anchors before 501
    // go to 501 and start anchors after 499 go to 499, so each reaches just past the column.
    // Anchors in other measures are left alone.
    MoveEndAnchors(transaction, m_position + 1, false, false);
    MoveStartAnchors(transaction, m_position - 1, false, false);
}
