// Tie chains, note collection and the lyric verses of a measure.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/VeBaseChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/base/RecordTags.h"

namespace {

constexpr uint32_t kTieSegmentTag = enf::Tag("tie~");

std::vector<CVerticalEventChunk*> Events(const CMeasure::TChunks& chunks) {
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* chunk : chunks) {
        if (chunk->GetTag() != CVerticalEventChunk::kTag) continue;
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) events.push_back(event);
    }
    return events;
}

// Gives -1 when the note, its stem or the stem's measure is missing, which TieReach then skips as
// a tie end without a column.
int32_t ColumnOf(const CNoteChunk* note) {
    const CDurationChunk* stem = note != nullptr ? note->GetStem() : nullptr;
    const CMeasure* measure = stem != nullptr ? stem->GetMeasure() : nullptr;
    return measure != nullptr ? measure->GetColumnIndex() : -1;
}

// The column of the earliest first (latest last) note of the measure's tie segments; -1 when none.
int32_t TieReach(const CMeasure::TChunks& chunks, bool forward) {
    int32_t reach = -1;
    for (CMeasureChunk* chunk : chunks) {
        if (chunk->GetTag() != kTieSegmentTag) continue;
        const auto* segment = dynamic_cast<const CLongChunk*>(chunk);
        const auto* tie = segment != nullptr ? dynamic_cast<const CTieChunkData*>(segment->GetData()) : nullptr;
        if (tie == nullptr) continue;
        const int32_t column = ColumnOf(forward ? tie->GetEndNote() : tie->GetStartNote());
        if (column < 0) continue;
        // Forward keeps the largest column and backward the smallest: end notes in columns 4 and 6
        // give 6, start notes in 4 and 2 give 2. The test for a negative reach lets the first
        // column in.
        if (reach < 0 || (forward ? column > reach : column < reach)) reach = column;
    }
    return reach;
}

// Removes every blank and every '|'.
std::string Squeezed(const std::string& text) {
    std::string squeezed;
    for (char c : text) {
        if (c != ' ' && c != '|') squeezed.push_back(c);
    }
    return squeezed;
}

}  // namespace

CMeasure* CMeasure::GetTieChainPrevious() const {
    const int32_t column = TieReach(m_chunks, false);
    // The column must lie strictly before this measure, so a tie that starts here gives no link.
    // GetTieChainRange relies on this for its loop to end.
    if (column < 0 || column >= GetColumnIndex() || m_staff == nullptr) return nullptr;
    return m_staff->GetMeasure(column);
}

CMeasure* CMeasure::GetTieChainNext() const {
    const int32_t column = TieReach(m_chunks, true);
    // Strictly later for the same reason: each step of the forward walk has to move on.
    if (column < 0 || column <= GetColumnIndex() || m_staff == nullptr) return nullptr;
    return m_staff->GetMeasure(column);
}

// Follows the ties outward in both directions until a measure has no link further on. Without ties
// to other measures, first and last are both this measure.
void CMeasure::GetTieChainRange(CMeasure*& first, CMeasure*& last) {
    first = this;
    while (CMeasure* previous = first->GetTieChainPrevious()) first = previous;
    last = this;
    while (CMeasure* next = last->GetTieChainNext()) last = next;
}

void CMeasure::CollectNotes(std::vector<std::pair<CNoteChunk*, int32_t>>& notes) const {
    for (CMeasureChunk* chunk : m_chunks) {
        // Takes chunks with the visitor tag as well as vertical events, whereas MarkNoteKeys looks
        // at vertical events alone.
        if (chunk->GetTag() != CVerticalEventChunk::kTag && chunk->GetTag() != kVisitorTag) continue;
        if (auto* event = dynamic_cast<CVeBaseChunk*>(chunk)) event->CollectNotes(notes);
    }
}

// Sets marks and never clears any, so one array can gather the keys of several measures. Its size
// is the limit: keys below 0 or beyond the end are ignored.
void CMeasure::MarkNoteKeys(std::vector<uint8_t>& keys) const {
    std::vector<std::pair<CNoteChunk*, int32_t>> notes;
    for (CVerticalEventChunk* event : Events(m_chunks)) event->CollectNotes(notes);
    for (const auto& [note, key] : notes) {
        if (key >= 0 && size_t(key) < keys.size()) keys[size_t(key)] = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Verses

bool CMeasure::IsVerseEmpty(int32_t verse) const {
    for (const CVerticalEventChunk* event : Events(m_chunks)) {
        if (!event->GetLyric(verse).IsEmpty()) return false;
    }
    return true;
}

void CMeasure::DeleteVerse(CUndoTransaction* transaction, int32_t verse) {
    for (CVerticalEventChunk* event : Events(m_chunks)) event->RemoveVerseUndoable(transaction, verse);
}

void CMeasure::InsertVerse(CUndoTransaction* transaction, int32_t verse) {
    for (CVerticalEventChunk* event : Events(m_chunks)) {
        // An event that has no verse at this index is left alone: inserting verse 2 changes an
        // event with three verses but not one with two.
        if (verse < event->GetVerseCount()) event->InsertVerseUndoable(transaction, verse);
    }
}

// First removes the verses that are empty in the whole measure. Then, if no event has more than
// one syllable left, it moves each remaining syllable to verse 0.
void CMeasure::CompactVerses(CUndoTransaction* transaction) {
    const std::vector<CVerticalEventChunk*> events = Events(m_chunks);
    int32_t verses = 0;
    for (const CVerticalEventChunk* event : events) verses = std::max(verses, event->GetVerseCount());
    std::vector<int32_t> empty;
    // Counts down so that removing one verse leaves the numbers of those still to come unchanged:
    // with 1 and 3 empty, 3 goes first and 1 is still 1. A verse that a single event still uses is
    // kept for all events.
    for (int32_t verse = verses - 1; verse >= 0; --verse) {
        if (IsVerseEmpty(verse)) empty.push_back(verse);
    }
    for (CVerticalEventChunk* event : events) {
        for (int32_t verse : empty) event->RemoveVerseUndoable(transaction, verse);
        event->TrimTrailingEmptyLyrics();
    }
    for (const CVerticalEventChunk* event : events) {
        // One event with two syllables needs separate verses, so nothing is moved in the other
        // events either.
        if (event->CountNonEmptyLyrics() > 1) return;
    }
    for (CVerticalEventChunk* event : events) {
        // Starts at 1 because a syllable in verse 0 is already in place. At most one syllable is
        // left per event, so the loop can stop after the first move.
        for (int32_t verse = 1; verse < event->GetVerseCount(); ++verse) {
            CLyricSyllable syllable = event->GetLyric(verse);
            if (syllable.IsEmpty()) continue;
            // The syllable carries its own verse number, which has to match the slot it is stored
            // in.
            syllable.SetVerse(0);
            event->SetLyricUndoable(transaction, 0, syllable);
            event->SetLyricUndoable(transaction, verse, CLyricSyllable());
            break;
        }
        event->TrimTrailingEmptyLyrics();
    }
    UpdateVerseCount();
}

void CMeasure::CollectVerseLines(std::vector<TVerseLine>& lines) const {
    for (CVerticalEventChunk* event : Events(m_chunks)) {
        const int32_t count = event->GetVerseCount();
        if (count <= 0) continue;
        // Grows the list to one line more than the event's verse count and never shrinks it, so
        // text gathered from earlier measures is kept.
        if (lines.size() < size_t(count) + 1) lines.resize(size_t(count) + 1);
        for (int32_t verse = 0; verse < count; ++verse) {
            const CLyricSyllable syllable = event->GetLyric(verse);
            if (syllable.IsEmpty()) continue;
            const std::string text = Squeezed(syllable.GetText());
            // A syllable of nothing but blanks, or a lone placeholder sign, adds neither text nor
            // an event.
            if (text.empty() || text == "_" || text == "-") continue;
            TVerseLine& line = lines[size_t(verse)];
            line.text += text;
            const char separator = syllable.GetSeparator();
            // A word end or an extender is followed by a blank, anything else by '|'. Squeezed has
            // taken both signs out of the text, so each one marks the end of a syllable and the
            // nth belongs to the nth event: three syllables of one word become "glo|ri|a ".
            line.text += separator == CLyricSyllable::kWordEnd || separator == CLyricSyllable::kExtender ? ' ' : '|';
            line.events.push_back(event);
        }
    }
}
