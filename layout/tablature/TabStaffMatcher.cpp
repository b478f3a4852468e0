/*
 * Gives a tablature staff the rhythm of an ordinary staff with the same music. Match builds column
 * records for each measure of both staves, pairs those of equally numbered measures by pitch
 * class, and goes on only when more than half of the measures agree. It then copies voice,
 * duration, dots, beam and tuplets from paired companion notes to the tablature stems. Pairs are
 * raw pointers between records in m_tablature and m_companion, so those lists must not be resized
 * between pairing and copying.
 */
#include "layout/tablature/TabStaffMatcher.h"

#include <algorithm>
#include <utility>

#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteBaseChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"

namespace {

// The remainder of a negative number is negative in C++, so 12 is added before the second
// remainder: -1 becomes 11, and 60 gives 0.
int32_t PitchClass(int32_t key) { return ((key % 12) + 12) % 12; }

// The place of a measure symbol along the staff: column, then position.
std::pair<int32_t, int32_t> Place(const CMeasureChunk* chunk) {
    const CMeasure* measure = chunk->GetMeasure();
    return {measure != nullptr ? measure->GetColumnIndex() : -1, chunk->GetPosition()};
}

void MoveAnchor(CUndoTransaction& direct, CLongChunkEnd* anchor, CMeasure& measure, int32_t position) {
    anchor->MoveToMeasure(&direct, &measure);
    // Callers pass p - 1 and p + 1, so an event at position 0 asks for -1 and is held at 0.
    anchor->MoveTo(&direct, std::clamp(position, 0, 0x7FFF));
}

// One walk over two record lists from the front (step +1) or the back (step -1): a mismatch
// skips one record of the longer list once; the walk ends on a second mismatch, on a mismatch
// when the lists are equally long, at either end, or when count reaches n.
void Walk(CTabStaffMatcher::TMeasureRecords& a, CTabStaffMatcher::TMeasureRecords& b, bool fromFront,
          size_t n, size_t& count) {
    // Signed sizes and indices let the backward walk step to -1 and end the loop.
    const auto sizeA = static_cast<std::ptrdiff_t>(a.size());
    const auto sizeB = static_cast<std::ptrdiff_t>(b.size());
    const std::ptrdiff_t step = fromFront ? 1 : -1;
    std::ptrdiff_t i = fromFront ? 0 : sizeA - 1;
    std::ptrdiff_t j = fromFront ? 0 : sizeB - 1;
    bool skipped = false;
    while (i >= 0 && i < sizeA && j >= 0 && j < sizeB && count < n) {
        if (CTabStaffMatcher::MatchRecords(a[size_t(i)], b[size_t(j)])) {
            ++count;
            i += step;
            j += step;
            continue;
        }
        // With 5 records against 4, one extra record of the longer list can be passed over; equal
        // lengths leave no such extra, so the first mismatch ends the walk.
        if (skipped || sizeA == sizeB) break;
        skipped = true;
        if (sizeA > sizeB) {
            i += step;
        } else {
            j += step;
        }
    }
}

}  // namespace

bool CTabStaffMatcher::MatchRecords(TPitchGroupRecord& a, TPitchGroupRecord& b) {
    // A record takes one partner only. This also keeps the backward walk from counting the forward
    // walk's pairs again, as it meets them as mismatches.
    if (a.partner != nullptr || b.partner != nullptr) return false;
    const size_t na = a.groups.size();
    const size_t nb = b.groups.size();
    bool match = false;
    if (na >= 1 && na <= 2 && nb >= 1 && nb <= 2) {
        // For columns of one or two groups it is enough that one outer pitch class is shared: keys
        // 60 and 64 match a lone 52, since 64 and 52 both give 4.
        const int32_t ends[2][2] = {{PitchClass(a.groups.front().key), PitchClass(a.groups.back().key)},
                                    {PitchClass(b.groups.front().key), PitchClass(b.groups.back().key)}};
        for (int32_t x : ends[0]) {
            for (int32_t y : ends[1]) match = match || x == y;
        }
    } else if (na == nb) {
        // Here both columns have three or more groups, or both have none. One difference is
        // allowed for 3 to 5 groups, two for 6 to 8; two empty columns match.
        size_t differing = 0;
        for (size_t k = 0; k < na; ++k) {
            if (PitchClass(a.groups[k].key) != PitchClass(b.groups[k].key)) ++differing;
        }
        match = differing <= na / 3;
    }
    if (match) {
        a.partner = &b;
        b.partner = &a;
    }
    return match;
}

bool CTabStaffMatcher::MatchMeasures(TMeasureRecords& tablature, TMeasureRecords& companion) {
    const size_t n = std::min(tablature.size(), companion.size());
    size_t count = 0;
    Walk(tablature, companion, true, n, count);
    // At most one column of the shorter list is unpaired, which is enough; with n of 0 or 1 this
    // holds without a pair.
    if (count + 1 >= n) return true;
    Walk(tablature, companion, false, n, count);
    // Up to two columns may stay unpaired, but at least n / 2 must have partners: n = 10 needs 8,
    // n = 3 needs 1.
    return !(count + 2 < n || count < n / 2);
}

CTabStaffMatcher::TMeasureRecords CTabStaffMatcher::Collect(const CMeasure* measure) {
    TMeasureRecords records;
    if (measure == nullptr) return records;
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    records.reserve(events.size());
    for (CVerticalEventChunk* event : events) records.push_back(TPitchGroupRecord::Build(event));
    return records;
}

bool CTabStaffMatcher::Match(CStaff& tablature, CStaff& companion) {
    if (!tablature.IsTablatureStaff() || companion.IsTablatureStaff() || companion.IsPercussionStaff()) return false;
    const int32_t measures = tablature.GetMeasureCount();
    m_tablature.clear();
    m_companion.clear();
    m_tablature.reserve(size_t(measures));
    m_companion.reserve(size_t(measures));
    for (int32_t i = 0; i < measures; ++i) {
        m_tablature.push_back(Collect(tablature.GetMeasures()[size_t(i)]));
        m_companion.push_back(Collect(i < companion.GetMeasureCount() ? companion.GetMeasures()[size_t(i)] : nullptr));
    }
    int32_t agreeing = 0;
    for (int32_t i = 0; i < measures; ++i) {
        if (MatchMeasures(m_tablature[size_t(i)], m_companion[size_t(i)])) ++agreeing;
    }
    // Copying starts only after this test. 2 agreeing measures of 4 fail and 3 pass; a staff
    // without measures fails too.
    if (agreeing * 2 <= measures) return false;
    CScore* score = nullptr;
    for (CMeasure* measure : tablature.GetMeasures()) {
        if (measure != nullptr && (score = measure->GetScore()) != nullptr) break;
    }
    CUndoTransaction direct(nullptr, nullptr, score != nullptr ? score->GetIdCounter() : nullptr);
    for (int32_t j = 0; j < measures; ++j) {
        TMeasureRecords& records = m_tablature[size_t(j)];
        CMeasure* measure = tablature.GetMeasures()[size_t(j)];
        if (measure == nullptr) continue;
        const auto partnered = std::count_if(records.begin(), records.end(),
                                             [](const TPitchGroupRecord& r) { return r.partner != nullptr; });
        // This test counts the tablature's own columns, so an agreeing measure can still be left
        // out: with 5 columns, 3 must have partners.
        if (partnered + 2 >= static_cast<std::ptrdiff_t>(records.size())) CopyMeasure(direct, *measure, records);
    }
    return true;
}

void CTabStaffMatcher::CopyMeasure(CUndoTransaction& direct, CMeasure& tablature, TMeasureRecords& records) {
    for (TPitchGroupRecord& record : records) {
        if (record.partner == nullptr) continue;
        const TPitchGroupRecord& partner = *record.partner;
        // Groups pair by index, and the surplus groups of the larger column are left alone.
        const size_t pairs = std::min(record.groups.size(), partner.groups.size());
        for (size_t k = 0; k < pairs; ++k) {
            if (record.groups[k].notes.empty() || partner.groups[k].notes.empty()) continue;
            CopyPair(direct, tablature, partner.groups[k].notes.front(), record.groups[k].notes.front());
        }
    }
}

void CTabStaffMatcher::CopyPair(CUndoTransaction& direct, CMeasure& tablature, CNoteBaseChunk* model,
                                CNoteBaseChunk* fret) {
    auto* note = dynamic_cast<CTabulatureNoteChunk*>(fret);
    CDurationChunk* modelStem = model->GetStem();
    if (note == nullptr || modelStem == nullptr || note->GetTabStem() == nullptr) return;
    CTabulatureStemChunk* stem = note->GetTabStem();
    CVerticalEventChunk* event = stem->GetVerticalEvent();
    if (event == nullptr) return;
    // Only a move into voice 1 is made. If the slot is taken or the stem carries other notes, just
    // this note changes stem; otherwise the whole stem changes slot.
    if (model->GetVoice() == 1 && note->GetVoice() != 1) {
        CDurationChunk* occupant = event->GetVoiceSlot(1);
        if (occupant != nullptr || stem->GetTabNoteCount() > 1) {
            auto* target = dynamic_cast<CTabulatureStemChunk*>(occupant);
            if (occupant == nullptr) {
                target = dynamic_cast<CTabulatureStemChunk*>(
                    CTabulatureStemChunk::InsertInVoice(&direct, event, 1, modelStem->GetDurationCode()));
            }
            if (target != nullptr && note->MoveToStemUndoable(nullptr, target)) {
                // The old stem goes only when its last note has left it. After this, stem means
                // the new one, so that the values below reach the note just moved.
                if (stem->GetTabNoteCount() == 0) stem->Delete(&direct, CVerticalEventChunk::kDeleteVoiceOnly);
                stem = target;
            }
        } else {
            const int32_t slot = stem->GetVoice();
            if (slot >= 0 && slot < CVerticalEventChunk::kVoices) event->PlaceInVoice(stem, 1, slot);
        }
    }
    // If the voices still differ, as with the model in voice 0 and the note in voice 1, the value
    // would land in the wrong voice.
    if (model->GetVoice() != note->GetVoice()) return;
    stem->SetDurationCode(modelStem->GetDurationCode());
    stem->SetDots(modelStem->GetDots());
    if (CBeamChunkData* beam = modelStem->GetBeam(); beam != nullptr && stem->GetBeam() == nullptr) {
        // The map entry starts as null and is filled through the reference, so stems whose models
        // share a companion beam join one tablature beam, across measures too.
        CBeamChunkData*& tabBeam = m_beams[beam->GetId()];
        if (tabBeam == nullptr) tabBeam = CBeamChunkData::CreateInStaff(&direct, tablature.GetStaff());
        if (tabBeam != nullptr) tabBeam->AssociateChunk(&direct, stem);
    }
    const int32_t p = event->GetPosition();
    for (CTupletChunkData* tuplet : modelStem->GetTuplets()) {
        CTupletChunkData*& tabTuplet = m_tuplets[tuplet->GetId()];
        if (tabTuplet == nullptr) {
            // The first member asks for a tuplet just around its own position, and later members
            // widen it: members at 100, 200 and 300 put the end at 101, 201 and 301, while the
            // start stays at 99.
            tabTuplet = CTupletChunkData::CreateTuplet(&direct, &tablature, p - 1, &tablature, p + 1);
            if (tabTuplet == nullptr) continue;
            tabTuplet->SetRatio(tuplet->GetActualCount(), tuplet->GetNormalCount(), tuplet->GetText());
            tabTuplet->SetHiddenFlag(tuplet->IsHidden());
        } else {
            const std::pair<int32_t, int32_t> here{tablature.GetColumnIndex(), p};
            if (CLongChunkEnd* start = tabTuplet->GetStartAnchor(); start != nullptr && here < Place(start)) {
                MoveAnchor(direct, start, tablature, p - 1);
            }
            if (CLongChunkEnd* end = tabTuplet->GetEndAnchor(); end != nullptr && Place(end) < here) {
                MoveAnchor(direct, end, tablature, p + 1);
            }
        }
        tabTuplet->RebuildMembers();
    }
}
