/*
 * Picks strings and frets for the notes of one tablature column by trying every arrangement and
 * keeping the cheapest. Assign drives the run: it settles the hand position, gathers and sorts the
 * notes, deletes those that exceed the strings, lets Enumerate build and score the candidates, and
 * writes the best one back. Sorting has to come before both the deletion and the enumeration,
 * since each relies on the order of the notes.
 */
#include "layout/tablature/TabFingering.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

constexpr int32_t kBelowOpenString = 10000;
constexpr int32_t kTooHigh = 1000;
constexpr int32_t kStretchPerFret = 100;
constexpr int32_t kComfortableStretch = 3;

// The highest fret a string plays without the high-fret cost.
int32_t HighestComfortableFret(size_t string) {
    // Strings are numbered from the lowest pitch, so the two lowest become costly above fret 12
    // and the third above fret 14.
    if (string <= 1) return 12;
    if (string == 2) return 14;
    return 24;
}

}  // namespace

int32_t CTabFingering::Score(const TFingeringCandidate& candidate, int32_t hand) {
    const std::vector<int32_t>& fretOnString = candidate.fretOnString;
    int32_t score = 0;
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = std::numeric_limits<int32_t>::min();
    for (size_t string = 0; string < fretOnString.size(); ++string) {
        // The null note marks an unused string. The fret cannot, because -1 is also a real result
        // for a note one semitone below the open string.
        if (candidate.noteOnString[string] == nullptr) continue;
        const int32_t fret = fretOnString[string];
        if (fret < 0) score += kBelowOpenString;
        if (fret > HighestComfortableFret(string)) score += kTooHigh;
        // Frets from 0 up to the hand all cost the same, and those above it cost two per fret:
        // with the hand at 5, frets 0 and 3 cost 5 and fret 7 costs 2 + 7 = 9.
        score += std::abs(hand - fret) + fret;
        // Open strings need no finger, so they do not count toward the stretch.
        if (fret != 0) {
            lowest = std::min(lowest, fret);
            highest = std::max(highest, fret);
        }
    }
    // Frets 2 and 5 are free, while 2 and 6 cost 400. The first test also keeps the starting
    // limits out of the subtraction when no string is fretted.
    if (lowest < highest && highest - lowest > kComfortableStretch) score += (highest - lowest) * kStretchPerFret;
    if (lowest != std::numeric_limits<int32_t>::max()) score += lowest;
    return score;
}

void CTabFingering::Assign(CUndoTransaction* transaction, CVerticalEventChunk& event, int32_t hand) {
    CMeasure* measure = event.GetMeasure();
    if (measure == nullptr) return;
    if (hand < 0) {
        const CVerticalEventChunk* previous = event.GetPrevVe(false, false);
        // Staying near the previous column's lowest fret keeps the hand in place; a value above 24
        // is not used as a position.
        hand = previous != nullptr ? previous->GetLowestTabValue() : 0;
        if (hand > kMaxHandPosition) hand = 0;
    }
    CTabFingering run(*measure, std::max(measure->GetLineCount(), 0));
    event.CollectTabNotes(run.m_notes);
    if (run.m_notes.empty() || run.m_strings == 0) return;
    run.SortNotes();
    // Enumerate needs at least as many strings as notes, or its unsigned subtraction would wrap
    // around. Notes and keys are parallel and must shrink together.
    while (static_cast<int32_t>(run.m_notes.size()) > run.m_strings) {
        CTabulatureNoteChunk* highest = run.m_notes.back();
        run.m_notes.pop_back();
        run.m_keys.pop_back();
        highest->Delete(transaction, 0);
    }
    run.Enumerate(hand);
    const TFingeringCandidate* best = nullptr;
    for (const TFingeringCandidate& candidate : run.m_candidates) {
        // The strict comparison keeps the first of equally cheap candidates, which is the one
        // using the lower-numbered strings.
        if (best == nullptr || candidate.score < best->score) best = &candidate;
    }
    if (best == nullptr) return;
    for (size_t string = 0; string < best->noteOnString.size(); ++string) {
        CTabulatureNoteChunk* note = best->noteOnString[string];
        if (note == nullptr) continue;
        note->SetParamUndoable(transaction, CTabulatureNoteChunk::kParamFret, best->fretOnString[string]);
        note->SetParamUndoable(transaction, CTabulatureNoteChunk::kParamString, static_cast<int32_t>(string));
    }
}

// Orders the notes by key and stores their keys in the same order. Keys below the lowest open
// string or more than 24 frets above the highest one sort last, so Assign deletes them first.
void CTabFingering::SortNotes() {
    const int32_t lowest = m_measure.GetTabStringPitch(0, 0);
    const int32_t highest = m_measure.GetTabStringPitch(m_strings - 1, 0) + kFretRange;
    struct TEntry {
        CTabulatureNoteChunk* note;
        int32_t key;
        int32_t sortKey;
        int32_t voice;
    };
    std::vector<TEntry> entries;
    entries.reserve(m_notes.size());
    for (CTabulatureNoteChunk* note : m_notes) {
        const int32_t key = note->GetMidiKey(true);
        const bool inRange = key >= lowest && key <= highest;
        entries.push_back({note, key, inRange ? key : std::numeric_limits<int32_t>::max(), note->GetVoice()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        if (a.sortKey != b.sortKey) return a.sortKey < b.sortKey;
        // On equal keys the higher voice number comes first and so gets the lower string.
        return a.voice > b.voice;
    });
    m_notes.clear();
    m_keys.clear();
    for (const TEntry& entry : entries) {
        m_notes.push_back(entry.note);
        m_keys.push_back(entry.key);
    }
}

void CTabFingering::Enumerate(int32_t hand) {
    const size_t notes = m_notes.size();
    const size_t strings = static_cast<size_t>(m_strings);
    std::vector<int32_t> openPitch(strings);
    for (size_t s = 0; s < strings; ++s) openPitch[s] = m_measure.GetTabStringPitch(static_cast<int32_t>(s), 0);
    // choice[k] is the string of note k; successive choices in lexicographic order.
    std::vector<size_t> choice(notes);
    for (size_t k = 0; k < notes; ++k) choice[k] = k;
    for (;;) {
        TFingeringCandidate candidate;
        candidate.noteOnString.assign(strings, nullptr);
        candidate.fretOnString.assign(strings, -1);
        for (size_t k = 0; k < notes; ++k) {
            candidate.noteOnString[choice[k]] = m_notes[k];
            // May be negative or very high; such candidates are kept and only made expensive by
            // Score, so a result exists even for unplayable chords.
            candidate.fretOnString[choice[k]] = m_keys[k] - openPitch[choice[k]];
        }
        candidate.score = Score(candidate, hand);
        m_candidates.push_back(std::move(candidate));
        // The next choice: raise the last note that can still move up and reset those after it.
        size_t k = notes;
        while (k > 0 && choice[k - 1] == strings - notes + (k - 1)) --k;
        if (k == 0) break;
        // With 3 notes on 6 strings, the choice 0, 4, 5 has its last two notes at their limits, so
        // the first moves up and the rest follow it: 1, 2, 3. That makes 20 candidates in all.
        ++choice[k - 1];
        for (size_t j = k; j < notes; ++j) choice[j] = choice[j - 1] + 1;
    }
}
