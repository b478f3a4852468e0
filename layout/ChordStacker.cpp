/*
 * Spreads the voices of one vertical event sideways until they clear one another, then sets their
 * accidentals to the left. A grid with one entry per staff step records how far right that step is
 * taken; voices are placed in turn, reading the grid to find an offset and then marking what they
 * occupy. Accidentals come last because their distance is measured from the finished offsets: they
 * are gathered by step, sorted into columns, given a right limit and written back to the heads.
 * The stages share the member vectors, so they depend on the order in which Arrange runs them.
 */
#include "layout/ChordStacker.h"

#include <algorithm>
#include <limits>

#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

constexpr int32_t kNothing = std::numeric_limits<int32_t>::max();

// The shift drops 8 fraction bits and leaves the staff step that GetPitch also uses; higher steps
// have larger numbers.
int32_t TopRow(const CDurationChunk& chunk) { return chunk.GetTopY(false) >> 8; }
int32_t BottomRow(const CDurationChunk& chunk) { return chunk.GetBottomY(false) >> 8; }

// Heads left of the stem show in its left-side line records.
bool HasLeftHeads(const CStemChunk& stem) {
    for (int32_t staff = 0; staff < 3; ++staff) {
        if (stem.GetLeftHighest(staff) != 0) return true;
    }
    return false;
}

bool SameHead(const CNoteChunk& a, const CNoteChunk& b) {
    return a.GetPitch() == b.GetPitch() && a.GetAccidental() == b.GetAccidental();
}

std::vector<CNoteChunk*> HeadsOf(CStemChunk& stem) {
    std::vector<CNoteChunk*> heads;
    for (int32_t i = 0; i < stem.GetNoteCount(); ++i) {
        if (CNoteChunk* head = stem.GetNoteAt(i)) heads.push_back(head);
    }
    return heads;
}

std::vector<const CNoteChunk*> HeadsOf(const CStemChunk& stem) {
    std::vector<const CNoteChunk*> heads;
    for (int32_t i = 0; i < stem.GetNoteCount(); ++i) {
        if (const CNoteChunk* head = stem.GetNoteAt(i)) heads.push_back(head);
    }
    return heads;
}

}  // namespace

CChordStacker::CChordStacker(CVerticalEventChunk& event) : m_event(event) {}

void CChordStacker::Stack(CVerticalEventChunk& event) { CChordStacker(event).Arrange(); }

void CChordStacker::Arrange() {
    m_voices.clear();
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
        if (CDurationChunk* chunk = m_event.GetVoiceSlot(slot)) {
            // Offsets are reset before any early return, so a run that stops in PrepareRows leaves
            // the voices at 0, not at an earlier result.
            chunk->SetXOffset(0);
            m_voices.push_back(chunk);
        }
    }
    if (m_voices.empty()) return;
    // The order decides who yields: a later voice moves clear of what the earlier ones hold. Equal
    // home voices keep their slot order.
    std::stable_sort(m_voices.begin(), m_voices.end(), [](const CDurationChunk* a, const CDurationChunk* b) {
        return a->GetHomeVoice() < b->GetHomeVoice();
    });
    if (!PrepareRows()) return;
    for (CDurationChunk* chunk : m_voices) {
        if (auto* stem = dynamic_cast<CStemChunk*>(chunk)) {
            PlaceStem(*stem);
        } else {
            PlaceRest(*chunk);
        }
    }
    CollectAccidentals();
    if (m_accidentals.empty()) return;
    OrderAccidentals();
    ComputeLimits();
    WriteColumns();
}

bool CChordStacker::PrepareRows() {
    int32_t top = 0;
    int32_t bottom = kNothing;
    for (const CDurationChunk* chunk : m_voices) {
        if (auto* stem = dynamic_cast<const CStemChunk*>(chunk); stem != nullptr && stem->GetNoteCount() == 0)
            return false;
        top = std::max(top, TopRow(*chunk));
        bottom = std::min(bottom, BottomRow(*chunk));
    }
    if (top == 0 || bottom == kNothing || top == bottom) return false;
    // The top row is exclusive. Voices from 0x87FFE to 0x88004 give rows from 0x87FF9 up to but
    // not including 0x88009, which makes 16 entries. Voices far beyond one end clamp to equal
    // bounds and are rejected below.
    m_topRow = std::clamp(top + kRowMargin, kLowestRow, kHighestRow);
    m_bottomRow = std::clamp(bottom - kRowMargin, kLowestRow, kHighestRow);
    if (m_topRow <= m_bottomRow) return false;
    m_rows.assign(static_cast<size_t>(m_topRow - m_bottomRow), TStackRow{});
    return true;
}

TStackRow* CChordStacker::RowAt(int32_t row) {
    if (row < m_bottomRow || row >= m_topRow) return nullptr;
    return &m_rows[static_cast<size_t>(row - m_bottomRow)];
}

// Overwrites the extent instead of keeping the larger one, and forgets the recorded head. Callers
// therefore mark wide parts after narrow ones and store a head only after its Fill.
void CChordStacker::Fill(int32_t lo, int32_t hi, int32_t extent) {
    for (int32_t row = std::max(lo, m_bottomRow); row <= hi && row < m_topRow; ++row) {
        TStackRow& entry = m_rows[static_cast<size_t>(row - m_bottomRow)];
        entry.extent = extent;
        entry.head = nullptr;
    }
}

int32_t CChordStacker::ClampInner(int32_t row, int32_t margin) const {
    return std::max(std::min(row, m_topRow - margin), m_bottomRow + margin);
}

// The whole height shares one offset, so the largest extent on its rows, widened by a step each
// way, decides it. Next to heads that end at 4 the rest starts at 4.
void CChordStacker::PlaceRest(CDurationChunk& chunk) {
    const int32_t lo = ClampInner(BottomRow(chunk) - 1, 2);
    const int32_t hi = ClampInner(TopRow(chunk) + 1, 2);
    int32_t x = 0;
    for (int32_t row = lo; row <= hi; ++row) {
        if (const TStackRow* entry = RowAt(row)) x = std::max(x, entry->extent);
    }
    chunk.SetXOffset(x);
    const auto* rest = dynamic_cast<const CRestChunk*>(&chunk);
    Fill(lo, hi, x + (rest != nullptr ? rest->GetRestWidth() : kTabStemWidth));
}

void CChordStacker::PlaceStem(CStemChunk& stem) {
    const int32_t lo = ClampInner(BottomRow(stem), 2);
    const int32_t hi = ClampInner(TopRow(stem) + 1, 2);
    const int32_t left = HasLeftHeads(stem) ? 4 : 0;
    const std::vector<CNoteChunk*> heads = HeadsOf(stem);

    // Heads left of the stem stand clear of what the rows hold, except a head in unison with one
    // an earlier voice placed there.
    int32_t x = 0;
    bool unison = false;
    bool seenLeft = false;
    // A match counts as unison only while no left head has had to stand clear; another left head
    // cancels it. Say an earlier stem at 0 has a right head, so its rows end at 4. A matching left
    // head leaves x at 0 and puts this stem at 4; a different one makes x 4 and puts the stem at
    // 8.
    for (CNoteChunk* head : heads) {
        if (head->GetSide() != CNoteChunk::kLeftOfStem) continue;
        const TStackRow* entry = RowAt(head->GetPitch());
        if (entry == nullptr) continue;
        if (!seenLeft && entry->head != nullptr && SameHead(*entry->head, *head)) {
            unison = true;
            continue;
        }
        x = std::max(x, entry->extent);
        unison = false;
        seenLeft = true;
    }
    auto hasRightHeadOn = [&](int32_t row) {
        return std::any_of(heads.begin(), heads.end(), [row](const CNoteChunk* head) {
            return head->GetPitch() == row && head->GetSide() == CNoteChunk::kRightOfStem;
        });
    };
    for (int32_t row = lo; row <= hi; ++row) {
        const TStackRow* entry = RowAt(row);
        // The stem stands at x + left and is clear once that reaches the extent. With x 0, left 4
        // and extent 6, x becomes 2, and a pending unison adds 1, once.
        if (entry == nullptr || entry->extent == 0 || x + left - entry->extent >= 0) continue;
        if (hasRightHeadOn(row)) continue;
        x = std::max(x, entry->extent - left);
        if (unison) {
            x += 1;
            unison = false;
        }
    }
    stem.SetXOffset(x);
    // The stem takes one quarter. It is marked before the heads and the flag, whose wider extents
    // then replace it on their rows.
    Fill(lo, hi, x + left + 1);

    // Heads right of the stem take their step and the steps beside it, within the rows.
    for (CNoteChunk* head : heads) {
        if (head->GetSide() != CNoteChunk::kRightOfStem) continue;
        const int32_t row = head->GetPitch();
        if (RowAt(row) == nullptr) continue;
        Fill(row - 1, row + 1, x + left + 4);
        RowAt(row)->head = head;
    }

    // A flag reaches two quarters further than a right head. If low ends up above high, Fill marks
    // nothing.
    if (stem.GetDurationCode() > 4 && !stem.IsBeamed()) {
        int32_t low = (stem.GetFlagBottom() >> 8) + 1;
        int32_t high = (stem.GetFlagTop() >> 8) - 1;
        if (stem.GetStemDirection()) high = std::min(high, stem.GetBottomLine() - 1);
        low = ClampInner(low, 1);
        high = ClampInner(high, 1);
        Fill(low, high, x + left + 6);
    }
}

// Heads on one step share a slot, even across voices. It takes the leftmost head column and the
// largest reach and width, so one column suits them all; rightHead stays that of the first head
// found.
void CChordStacker::CollectAccidentals() {
    m_accidentals.clear();
    for (CDurationChunk* chunk : m_voices) {
        const auto* stem = dynamic_cast<const CStemChunk*>(chunk);
        if (stem == nullptr) continue;
        for (const CNoteChunk* head : HeadsOf(*stem)) {
            if (head->GetAccidental() == CNoteChunk::kNoAccidental || RowAt(head->GetPitch()) == nullptr)
                continue;
            const CNoteChunk::TAccidentalExtents extents = head->GetAccidentalExtents();
            auto same =
                std::find_if(m_accidentals.begin(), m_accidentals.end(),
                             [&](const TAccidentalSlot& slot) { return slot.row == head->GetPitch(); });
            if (same != m_accidentals.end()) {
                same->headColumn = std::min(same->headColumn, head->GetHeadColumn());
                same->above = std::max(same->above, extents.above);
                same->below = std::max(same->below, extents.below);
                same->width = std::max(same->width, extents.width);
                continue;
            }
            TAccidentalSlot slot;
            slot.row = head->GetPitch();
            slot.headColumn = head->GetHeadColumn();
            slot.above = extents.above;
            slot.below = extents.below;
            slot.width = extents.width;
            slot.rightHead = head->GetSide() == CNoteChunk::kRightOfStem;
            m_accidentals.push_back(slot);
        }
    }
}

void CChordStacker::OrderAccidentals() {
    std::stable_sort(m_accidentals.begin(), m_accidentals.end(),
                     [](const TAccidentalSlot& a, const TAccidentalSlot& b) {
                         if (a.headColumn != b.headColumn) return a.headColumn > b.headColumn;
                         if (a.rightHead != b.rightHead) return a.rightHead;
                         return a.row > b.row;
                     });
    // Each pass fills one column from the top with accidentals that do not overlap (touching by
    // one step is allowed); what it skips goes to later passes. A pass always takes its first slot.
    int32_t next = 0;
    bool skipped = true;
    while (skipped) {
        skipped = false;
        // Starting at the maximum lets the first unplaced slot through, so each pass places at
        // least one and the loop ends.
        int64_t previousRow = kNothing;
        int64_t previousBelow = 0;
        for (TAccidentalSlot& slot : m_accidentals) {
            if (slot.placed) continue;
            // If the previous slot is on row 10 and reaches 3 down, and this one reaches 3 up, the
            // bound is 10 - 3 - 3 + 1 = 5: row 5 fits, while row 6 waits for a later pass.
            if (previousRow - slot.above - previousBelow + 1 < slot.row) {
                skipped = true;
                continue;
            }
            slot.order = next++;
            slot.placed = true;
            previousRow = slot.row;
            previousBelow = slot.below;
        }
    }
    std::stable_sort(m_accidentals.begin(), m_accidentals.end(),
                     [](const TAccidentalSlot& a, const TAccidentalSlot& b) { return a.order < b.order; });
}

void CChordStacker::ComputeLimits() {
    // From here on placed marks slots whose limit is known. ObstacleAt looks at those alone, so an
    // accidental stands clear of the ones ordered before it.
    for (TAccidentalSlot& slot : m_accidentals) slot.placed = false;
    for (TAccidentalSlot& slot : m_accidentals) {
        int32_t limit = kNothing;
        for (int64_t row = int64_t(slot.row) - slot.below; row < int64_t(slot.row) + slot.above; ++row)
            limit = std::min(limit, ObstacleAt(static_cast<int32_t>(row)));
        // An accidental without reach has nothing to stand clear of: it goes beside the event's place.
        slot.limit = limit == kNothing ? 0 : limit;
        slot.placed = true;
    }
}

// Returns the leftmost edge on the step, or kNothing. A stem with left heads counts at its offset
// + 4, because those heads stand in front of it; they count separately, and only on their own
// steps.
int32_t CChordStacker::ObstacleAt(int32_t row) const {
    int32_t nearest = kNothing;
    for (const CDurationChunk* chunk : m_voices) {
        if (row < BottomRow(*chunk) || row > TopRow(*chunk)) continue;
        const auto* stem = dynamic_cast<const CStemChunk*>(chunk);
        if (stem == nullptr || !HasLeftHeads(*stem)) {
            nearest = std::min(nearest, chunk->GetXOffset());
            continue;
        }
        nearest = std::min(nearest, stem->GetXOffset() + 4);
        for (const CNoteChunk* head : HeadsOf(*stem)) {
            if (head->GetPitch() == row) nearest = std::min(nearest, head->GetHeadColumn());
        }
    }
    for (const TAccidentalSlot& slot : m_accidentals) {
        if (!slot.placed) continue;
        // Leaving out the slot's lowest step matches the touch allowed in OrderAccidentals. A slot
        // on row 10 reaching 3 each way blocks 8 to 12, while one on row 5 asks for 2 to 7, so the
        // two can share a column.
        if (int64_t(slot.row) - slot.below < row && row < int64_t(slot.row) + slot.above)
            nearest = std::min(nearest, slot.limit - slot.width);
    }
    return nearest;
}

void CChordStacker::WriteColumns() {
    for (CDurationChunk* chunk : m_voices) {
        auto* stem = dynamic_cast<CStemChunk*>(chunk);
        if (stem == nullptr) continue;
        for (CNoteChunk* head : HeadsOf(*stem)) {
            if (head->GetAccidental() == CNoteChunk::kNoAccidental) continue;
            auto slot = std::find_if(m_accidentals.begin(), m_accidentals.end(),
                                     [&](const TAccidentalSlot& s) { return s.row == head->GetPitch(); });
            // The limit is the first quarter right of the accidental, so a limit of 0 gives column
            // -1. A head on a step without a slot keeps its column.
            if (slot != m_accidentals.end()) head->SetAccidentalColumn(slot->limit - 1);
        }
    }
}
