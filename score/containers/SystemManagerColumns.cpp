// Raw column and staff insertion and removal of a part's structure, and the measure numbering.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/Assert.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/MidiPartners.h"
#include "score/containers/MidiSyncObject.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/settings/PreferenceIds.h"

namespace {

// Lists the staves top to bottom by position, so entry i stands for row i of the columns. It is a
// snapshot: callers take it after m_staves has changed, since an older list would miss a new staff
// or still name one taken out.
std::vector<CStaff*> StaffPointers(CSystemManager& manager) {
    std::vector<CStaff*> staves;
    for (int32_t i = 0; i < manager.GetStaffCount(); ++i) staves.push_back(manager.GetStaff(i));
    return staves;
}

// Null without a part, without a MIDI partner, or when the partner is not an IMidiPartPartner.
// Every caller tests for this and then leaves out its MIDI step.
IMidiPartPartner* MidiPartOf(const CPart* part) {
    return part != nullptr ? dynamic_cast<IMidiPartPartner*>(part->GetMidiPartner()) : nullptr;
}

}  // namespace

void CSystemManager::LinkMidiMeasure(CMeasure& measure) {
    if (IMidiPartPartner* midiPart = MidiPartOf(m_pPart)) midiPart->LinkScoreMeasure(measure);
}

// A negative preference counts as 0, so numbering never starts below 0.
int32_t CSystemManager::FirstMeasureNumber() const {
    const CScore* score = m_pPart != nullptr ? m_pPart->GetScore() : nullptr;
    if (score == nullptr || score->GetDocument() == nullptr) return 0;
    // A document that does not hold the property numbers from 0, as one without a document.
    return std::max(score->GetDocument()->GetPrefInt(kPrefFirstMeasureNumber), 0);
}

// Each barline carries the number of the measure that follows it, and each column adds its length
// to the running number. With first number 1 and multi-rest counts 0, 4, 0, the start barline gets
// 1 and the end barlines get 2, 6 and 7.
void CSystemManager::UpdateMeasureNumbers() {
    if (m_columns.empty()) return;
    const int32_t first = FirstMeasureNumber();
    if (m_columns.front() && m_columns.front()->GetBarline(true) != nullptr) {
        m_columns.front()->GetBarline(true)->SetMeasureNumber(first);
    }
    // Numbers stop growing at the largest one rather than wrap.
    int32_t number = first;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        CSystem* column = m_columns[i].get();
        // An empty slot adds nothing to the number, but it still takes up an index, since the
        // index stored below is the position in m_columns.
        if (column == nullptr) continue;
        const int32_t count = column->GetMultiRestCount();
        // The sum is made in 64 bits so that it can pass INT32_MAX before the next line cuts it
        // back. A count of 0 or 1 is an ordinary column and advances by one.
        const int64_t next = int64_t(number) + (count >= 2 ? count : 1);
        number = static_cast<int32_t>(std::min<int64_t>(next, INT32_MAX));
        if (column->GetBarline(false) != nullptr) column->GetBarline(false)->SetMeasureNumber(number);
        column->SetIndex(static_cast<int32_t>(i));
    }
}

// Insertion and removal pass index - 1, because the end barline of the column before the change
// may itself be new or replaced. After an insertion at 5, from is 4: the end barline of column 3
// supplies the number, and columns 4 onwards are numbered again.
void CSystemManager::UpdateMeasureNumbersFrom(int32_t from) {
    // The numbers before the column are current when the first column starts at the first number
    // and the column before ends on a numbered barline; otherwise everything is numbered anew.
    CSystem* before = GetSystem(from - 1);
    CBarlineChunk* start = before != nullptr ? before->GetBarline(false) : nullptr;
    CSystem* first = GetFirstSystem();
    // A from of 0 or less also ends here, because no column stands before it. The loop below can
    // therefore convert from to size_t without meeting a negative value.
    if (start == nullptr || first == nullptr || first->GetBarline(true) == nullptr ||
        first->GetBarline(true)->GetMeasureNumber() != FirstMeasureNumber()) {
        UpdateMeasureNumbers();
        return;
    }
    int32_t number = start->GetMeasureNumber();
    for (size_t i = static_cast<size_t>(from); i < m_columns.size(); ++i) {
        CSystem* column = m_columns[i].get();
        if (column == nullptr) continue;
        const int32_t count = column->GetMultiRestCount();
        number += count >= 2 ? count : 1;
        if (column->GetBarline(false) != nullptr) column->GetBarline(false)->SetMeasureNumber(number);
        column->SetIndex(static_cast<int32_t>(i));
    }
}

// Makes the staff and brings the rest of the structure into line with it: staff indexes first,
// then the rows of each column, then the MIDI track. An index out of range appends the staff. The
// new staff gets no measures here; CreateMeasuresForStaff supplies them.
CStaff* CSystemManager::InsertStaffAt(uint32_t id, int32_t ossiaPosition, int32_t index) {
    // An id of 0 asks for a fresh one; without a counter it stays 0. Undo and redo can pass a
    // given id, which is kept.
    if (id == 0 && m_pIdCounter != nullptr) id = static_cast<uint32_t>(m_pIdCounter->Next());
    if (index < 0 || index > GetStaffCount()) index = GetStaffCount();
    auto staff = std::make_unique<CStaff>(id);
    CStaff* raw = staff.get();
    m_staves.insert(m_staves.begin() + index, std::move(staff));
    raw->Init(this, index, GetSystemCount());
    raw->SetOssiaPosition(ossiaPosition);
    RenumberStaves();
    // Taken after the insertion and the renumbering, so the columns receive the order that
    // includes the new staff.
    const std::vector<CStaff*> staves = StaffPointers(*this);
    for (auto& column : m_columns) {
        if (column) column->ReorderMeasures(staves);
    }
    // An ossia staff gets no MIDI track here, so the ossia position has to be set before this
    // test.
    if (IMidiPartPartner* midiPart = MidiPartOf(m_pPart); midiPart != nullptr && !raw->IsOssia()) {
        midiPart->CreateMidiTrackForStaff(*raw);
    }
    return raw;
}

std::unique_ptr<CStaff> CSystemManager::RemoveStaff(CStaff* staff) {
    const int32_t index = IndexOfStaff(staff);
    if (index == kNotFound) return nullptr;
    // Measures still on the staff go with it rather than staying in the columns without a staff.
    for (auto& column : m_columns) {
        if (!column) continue;
        CMeasure* measure = column->GetMeasure(index);
        // Only a measure that names this staff is detached; one in the row that belongs to another
        // staff is left in its column.
        if (measure == nullptr || measure->GetStaff() != staff) continue;
        // The detached measure is destroyed at the end of each pass, so pointers to it must not be
        // kept beyond this call.
        std::unique_ptr<CMeasure> detached = measure->Detach(nullptr);
    }
    if (IMidiPartPartner* midiPart = MidiPartOf(m_pPart); midiPart != nullptr && staff->GetMidiPartner() != nullptr) {
        midiPart->RemoveTrack(*staff->GetMidiPartner());
    }
    // Ownership moves out before the erase, which would otherwise destroy the staff the caller is
    // to receive.
    std::unique_ptr<CStaff> removed = std::move(m_staves[size_t(index)]);
    m_staves.erase(m_staves.begin() + index);
    RenumberStaves();
    const std::vector<CStaff*> staves = StaffPointers(*this);
    for (auto& column : m_columns) {
        if (column) column->ReorderMeasures(staves);
    }
    return removed;
}

// Puts an empty column between its neighbours and rejoins the barlines so that adjacent columns go
// on sharing one. The flag decides which side of the new column gets the new barline; the existing
// barline serves the other side.
CSystem* CSystemManager::InsertSystemAt(uint32_t columnId, uint32_t barlineId, int32_t index,
                                        bool newBarlineAtStart) {
    if (index < 0 || index > GetSystemCount()) index = GetSystemCount();
    // Must be worked out before the insertion, which raises the column count.
    const bool appended = index == GetSystemCount();
    auto owned = std::make_unique<CSystem>(columnId, GetStaffCount(), this, index);
    CSystem* column = owned.get();
    m_columns.insert(m_columns.begin() + index, std::move(owned));
    // A column appended keeps the id table current (a score read column by column); any other
    // insert moves the indexes after it.
    if (m_columnIndexValid && appended) {
        m_columnIndexById.emplace(columnId, index);
    } else {
        m_columnIndexValid = false;
    }
    // The staves list their measures by column index, so each gets an empty slot at the same
    // place; without it, every later measure would be read one column too early. A list shorter
    // than index gets the slot at its end.
    for (auto& staff : m_staves) {
        std::vector<CMeasure*>& measures = staff->GetMeasures();
        const size_t at = std::min(static_cast<size_t>(index), measures.size());
        measures.insert(measures.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
    }
    CSystem* previous = GetSystem(index - 1);
    CSystem* next = GetSystem(index + 1);
    CBarlineChunk* barline =
        AdoptBarline(std::make_unique<CBarlineChunk>(barlineId, m_pPart, CBarlineChunk::kSingle));
    // With A x B and a new column N, x becomes the start of N, and the new barline b becomes the
    // end of N and the start of B: A x N b B.
    if (!newBarlineAtStart && previous != nullptr) {
        CBarlineChunk* previousEnd = previous->GetBarline(false);
        if (next != nullptr) barline->AttachToSystem(next, true);
        if (previousEnd != nullptr) previousEnd->AttachToSystem(column, true);
        barline->AttachToSystem(column, false);
    } else {
        // The mirror case, A b N x B: the old barline closes N, and b opens it and ends A. A
        // column at the very front comes here whatever the flag says, as there is no end barline
        // before it to reuse.
        if (next != nullptr && next->GetBarline(true) != nullptr) {
            next->GetBarline(true)->AttachToSystem(column, false);
        } else if (previous != nullptr && previous->GetBarline(false) != nullptr) {
            // Appending with the new barline at the start: the barline that closed the part moves
            // on to close the new last column.
            previous->GetBarline(false)->AttachToSystem(column, false);
        }
        barline->AttachToSystem(column, true);
        if (previous != nullptr) barline->AttachToSystem(previous, false);
    }
    // Starts one column early because the previous column may now end on the new barline, which
    // has no number yet.
    UpdateMeasureNumbersFrom(index - 1);
    // The new column uses the time signature in force before it; at the front there is none to
    // take over.
    if (previous != nullptr && previous->GetTimeSignature() != nullptr) {
        previous->GetTimeSignature()->AddUser(column, true);
    }
    if (IMidiPartPartner* midiPart = MidiPartOf(m_pPart)) midiPart->CreateMidiSystemForScoreSystem(*column);
    return column;
}

// Unlike InsertSystemAt, this makes a complete column: Init receives the staves to fill it, and
// the new barline always goes at the end. A start barline is made only when no previous end
// barline can be shared.
CSystem* CSystemManager::InsertSystemRaw(int32_t index, int32_t width, int32_t barlineKind) {
    if (index < 0 || index > GetSystemCount()) index = GetSystemCount();
    // Called for the column first, then for a start barline if one is needed, then for the end
    // barline, so ids are given in that order. Without a counter each id is 0.
    auto nextId = [this]() { return m_pIdCounter != nullptr ? static_cast<uint32_t>(m_pIdCounter->Next()) : 0u; };
    auto owned = std::make_unique<CSystem>(nextId(), 0, this, index);
    CSystem* column = owned.get();
    m_columns.insert(m_columns.begin() + index, std::move(owned));
    m_columnIndexValid = false;
    column->Init(this, StaffPointers(*this), index, width);
    CSystem* previous = GetSystem(index - 1);
    CSystem* next = GetSystem(index + 1);
    if (previous == nullptr || previous->GetBarline(false) == nullptr) {
        CBarlineChunk* barline = AdoptBarline(std::make_unique<CBarlineChunk>(nextId(), m_pPart, barlineKind));
        barline->AttachToSystem(column, true);
    } else {
        previous->GetBarline(false)->AttachToSystem(column, true);
    }
    CBarlineChunk* end = AdoptBarline(std::make_unique<CBarlineChunk>(nextId(), m_pPart, barlineKind));
    end->AttachToSystem(column, false);
    // The next column gives up its old start barline for this one, so both name the same object.
    if (next != nullptr) end->AttachToSystem(next, true);
    if (previous != nullptr && previous->GetTimeSignature() != nullptr) {
        previous->GetTimeSignature()->AddUser(column, true);
    }
    if (IMidiPartPartner* midiPart = MidiPartOf(m_pPart)) midiPart->CreateMidiSystemForScoreSystem(*column);
    UpdateMeasureNumbersFrom(index - 1);
    return column;
}

// Closes the gap so that the neighbours share the surviving barline. With A x C y B, removing C
// with its start barline leaves A y B; removing it with its end barline leaves A x B.
std::unique_ptr<CSystem> CSystemManager::RemoveSystem(CSystem* column, bool removeStartBarline,
                                                      std::vector<uint32_t>* removed) {
    const int32_t index = IndexOfSystem(column);
    if (index == kNotFound) return nullptr;
    CSystem* previous = GetSystem(index - 1);
    CSystem* next = GetSystem(index + 1);
    CBarlineChunk* start = column->GetBarline(true);
    CBarlineChunk* end = column->GetBarline(false);
    if (removeStartBarline) {
        // The previous column shares this barline as its end and must let go of it too, or the
        // barline would stay in use.
        if (start != nullptr && previous != nullptr && previous->GetBarline(false) == start) {
            previous->ClearBarline(false, removed);
        }
        if (start != nullptr) column->ClearBarline(true, removed);
        // The surviving barline is attached to the neighbour before the removed column lets go of
        // it, so that it still has a column when that happens.
        if (end != nullptr && previous != nullptr) end->AttachToSystem(previous, false);
        column->ClearBarline(false, removed);
    } else {
        if (end != nullptr && next != nullptr && next->GetBarline(true) == end)
            next->ClearBarline(true, removed);
        if (end != nullptr) column->ClearBarline(false, removed);
        if (start != nullptr && next != nullptr) start->AttachToSystem(next, true);
        column->ClearBarline(true, removed);
    }
    // These lists only point at the measures; the measures themselves leave with the column that
    // owns them.
    for (auto& staff : m_staves) {
        std::vector<CMeasure*>& measures = staff->GetMeasures();
        if (static_cast<size_t>(index) < measures.size()) measures.erase(measures.begin() + index);
    }
    std::unique_ptr<CSystem> owned = std::move(m_columns[index]);
    m_columns.erase(m_columns.begin() + index);
    m_columnIndexValid = false;
    UpdateMeasureNumbersFrom(index - 1);
    // The column is already out of m_columns but still alive in owned, so its MIDI partner can
    // still be read.
    if (IMidiPartPartner* midiPart = MidiPartOf(m_pPart); midiPart != nullptr && owned->GetMidiPartner() != nullptr) {
        midiPart->RemoveSystem(*owned->GetMidiPartner());
    }
    return owned;
}

// Exchanges two measures in both places that record them: the staves' pointer lists and the
// columns' owning slots. Either place may be empty, in which case the swap moves a single measure.
void CSystemManager::SwapMeasures(CStaff* staffA, int32_t indexA, CStaff* staffB, int32_t indexB) {
    CSystem* columnX = GetSystem(indexA);
    CSystem* columnY = GetSystem(indexB);
    const int32_t staffIndexA = IndexOfStaff(staffA);
    const int32_t staffIndexB = IndexOfStaff(staffB);
    // Everything is checked before the first change, so a refused swap leaves staves and columns
    // as they were.
    if (columnX == nullptr || columnY == nullptr || staffIndexA == kNotFound || staffIndexB == kNotFound)
        return;
    if (indexA >= staffA->GetMeasureCount() || indexB >= staffB->GetMeasureCount()) return;
    CMeasure* measureA = staffA->GetMeasure(indexA);
    CMeasure* measureB = staffB->GetMeasure(indexB);
    // Also covers two empty slots, where there is nothing to exchange.
    if (measureA == measureB) return;
    staffA->GetMeasures()[indexA] = measureB;
    staffB->GetMeasures()[indexB] = measureA;
    // Each column hands its measure over to the other slot.
    std::unique_ptr<CMeasure> ownedA = columnX->TakeMeasure(staffIndexA);
    // Both measures are taken out before either is put back. This also makes the swap work within
    // one column, where columnX and columnY are the same object.
    std::unique_ptr<CMeasure> ownedB = columnY->TakeMeasure(staffIndexB);
    QV_ASSERT(ownedA.get() == measureA && ownedB.get() == measureB);
    columnX->SetMeasure(staffIndexA, std::move(ownedB));
    columnY->SetMeasure(staffIndexB, std::move(ownedA));
    if (measureB != nullptr) measureB->SetStaff(staffA);
    if (measureA != nullptr) measureA->SetStaff(staffB);
    // A key held for a measure that moved to the other staff follows it there.
    for (CMeasure* moved : {measureA, measureB}) {
        if (CKeySignatureChunk* key = moved != nullptr ? moved->GetKeySignature() : nullptr)
            key->FollowFirstUser();
    }
    // MIDI meta events stay at their place: they move on into the measure that now stands there.
    constexpr uint32_t kMetaTag = enf::Tag("meta");
    auto metasOf = [](CMeasure* from) {
        // Collected into a separate list because taking a chunk out of its measure changes the
        // list being walked.
        std::vector<CMeasureChunk*> metas;
        if (from == nullptr) return metas;
        for (CMeasureChunk* chunk : from->GetChunks()) {
            if (chunk->GetTag() == kMetaTag) metas.push_back(chunk);
        }
        return metas;
    };
    if (measureA == nullptr || measureB == nullptr) return;
    // Both lists are complete before any chunk moves; otherwise the events just given to measureB
    // would be picked up again and sent back.
    const std::vector<CMeasureChunk*> metasA = metasOf(measureA);
    const std::vector<CMeasureChunk*> metasB = metasOf(measureB);
    for (CMeasureChunk* chunk : metasA) measureB->AdoptChunk(chunk->TakeFromMeasure(nullptr));
    for (CMeasureChunk* chunk : metasB) measureA->AdoptChunk(chunk->TakeFromMeasure(nullptr));
}

// Walks the measures in column order, handing each the clef returned by the one before; the first
// gets null. Empty slots pass the clef on unchanged. The result is the clef after the last
// measure, or null when the staff is not ready and nothing is relinked.
CClefChunk* CStaff::ChainMeasures() {
    CClefChunk* clef = nullptr;
    if (!IsReady()) return clef;
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) clef = measure->RelinkClefs(clef);
    }
    return clef;
}
