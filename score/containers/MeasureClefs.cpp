// Clefs and key signature in force in a measure, and the accidentals they imply.
#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/Assert.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/containers/Score.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/Measure.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/marks/VisitingVe.h"
#include "edit/UndoTransaction.h"
#include "score/settings/PreferenceIds.h"

namespace {

// A new object id from the transaction, else from the staff's document counter.
uint32_t NewObjectId(CUndoTransaction* transaction, const CStaff* staff) {
    if (transaction != nullptr) return static_cast<uint32_t>(transaction->NextObjectId());
    CObjectIdCounter* counter = staff != nullptr ? staff->GetIdCounter() : nullptr;
    // Without a transaction and without a staff that has a counter, the id is 0.
    return counter != nullptr ? static_cast<uint32_t>(counter->Next()) : 0;
}

// The tag test is what makes the static_cast valid. A null chunk gives null, so callers can test
// the result alone.
CClefChunk* AsClef(CMeasureChunk* chunk) {
    return chunk != nullptr && chunk->GetTag() == CClefChunk::kTag ? static_cast<CClefChunk*>(chunk)
                                                                   : nullptr;
}

}  // namespace

// Moves the measure's user entry from the old clef to the new one. The flag false marks the entry
// as the start link and true, in SetEndClef, as the end link, so one clef can list the same
// measure twice. Null clears the link.
void CMeasure::SetStartClef(CClefChunk* clef) {
    if (m_startClef == clef) return;
    if (m_startClef != nullptr) {
        // A clef the measure names lists it.
        QV_ASSERT(m_startClef->ListsUser(this, false));
        m_startClef->RemoveUser(this, false);
    }
    m_startClef = clef;
    if (clef != nullptr) {
        clef->AddUser(this, false);
        QV_ASSERT(clef->ListsUser(this, false));
    }
}

// Mirror of SetStartClef with the flag true. Set the member only through this method, or the
// clef's user list and m_endClef drift apart and the asserts fire.
void CMeasure::SetEndClef(CClefChunk* clef) {
    if (m_endClef == clef) return;
    if (m_endClef != nullptr) {
        QV_ASSERT(m_endClef->ListsUser(this, true));
        m_endClef->RemoveUser(this, true);
    }
    m_endClef = clef;
    if (clef != nullptr) {
        clef->AddUser(this, true);
        QV_ASSERT(clef->ListsUser(this, true));
    }
}

// Starts from the inherited clef and lets each clef chunk up to and including the position replace
// it. With clefs at 0 and 500, position 499 gives the first and 500 the second. The result is null
// when there is no start clef and none has been passed.
CClefChunk* CMeasure::GetClefAt(int32_t position) const {
    CClefChunk* clef = m_startClef;
    int32_t passed = 0;
    // Counting the clefs passed ends the walk early once m_clefChunks of them are seen. The break
    // below relies on the list being in order of position.
    for (auto it = m_chunks.begin(); passed < m_clefChunks && it != m_chunks.end(); ++it) {
        if ((*it)->GetPosition() > position) break;
        if (CClefChunk* found = AsClef(*it)) {
            clef = found;
            ++passed;
        }
    }
    return clef;
}

// Takes the clef in force before the measure and works out both links from the chunk list. The
// return value is the clef in force at the end, which is what a following measure takes as its
// start clef.
CClefChunk* CMeasure::RelinkClefs(CClefChunk* startClef) {
    CClefChunk* start = startClef;
    CClefChunk* current = startClef;
    for (CMeasureChunk* chunk : m_chunks) {
        CClefChunk* clef = AsClef(chunk);
        if (clef == nullptr) continue;
        current = clef;
        // A clef at position 0 replaces the inherited one as start clef, while a later one changes
        // only the end clef.
        if (clef->GetPosition() == 0) start = clef;
    }
    SetStartClef(start);
    SetEndClef(current);
    // Runs after both links are set, because the pass over the events begins with m_startClef.
    UpdateClefsAndAccidentals();
    return m_endClef;
}

// Deletes a clef at position 0 that repeats the kind already in force. In a first measure nothing
// is in force yet, so its first clef stays. A clef further in is kept even when it repeats the
// kind.
void CMeasure::RemoveUselessClefs(CUndoTransaction* transaction) {
    const CMeasure* previous = GetPreviousMeasure();
    CClefChunk* current = previous != nullptr ? previous->GetEndClef() : nullptr;
    // Walk a copy: a deletion takes the clef out of the list.
    const TChunkList chunks(m_chunks);
    for (CMeasureChunk* chunk : chunks) {
        // Deleting one chunk may have taken others of the copy out of the list, so membership is
        // checked before the pointer is used.
        if (std::find(m_chunks.begin(), m_chunks.end(), chunk) == m_chunks.end()) continue;
        CClefChunk* clef = AsClef(chunk);
        if (clef == nullptr) continue;
        if (clef->GetPosition() == 0 && current != nullptr && clef != current &&
            clef->GetKind() == current->GetKind()) {
            // Both links are handed to the clef that stays before the deletion, so the measure
            // does not go on naming a deleted clef.
            if (m_startClef == clef) SetStartClef(current);
            if (m_endClef == clef) SetEndClef(current);
            clef->Delete(transaction, 0);
            continue;
        }
        current = clef;
    }
    SetEndClef(current);
    if (m_staff != nullptr) m_staff->ChainMeasures();
}

CClefChunk* CMeasure::FindClefAtStart() const {
    for (CMeasureChunk* chunk : m_chunks) {
        if (CClefChunk* clef = AsClef(chunk); clef != nullptr && clef->GetPosition() == 0) return clef;
    }
    return nullptr;
}

// Returns the clef that now carries the kind. That may be a clef of an earlier measure, and the
// result is null when a new clef could not be inserted.
CClefChunk* CMeasure::ChangeStartClefKind(CUndoTransaction* transaction, int32_t kind) {
    if (m_startClef != nullptr && m_startClef->GetKind() == kind) return m_startClef;
    // An inherited start clef (or the first measure's own) carries the change itself; a clef of
    // this measure with a predecessor gets a new clef at the start instead.
    if (m_startClef != nullptr && (GetPreviousMeasure() == nullptr || m_startClef->GetMeasure() != this)) {
        // The clef object is shared, so this change shows in the other measures that link to it as
        // well.
        m_startClef->ChangeKind(transaction, kind);
        return m_startClef;
    }
    CClefChunk* clef = CClefChunk::InsertClef(transaction, this, 0, NewObjectId(transaction, m_staff));
    if (clef != nullptr) {
        clef->ChangeKind(transaction, kind);
        // The new clef stands at position 0, so RelinkClefs makes it the start clef whatever the
        // previous measure ends with.
        RelinkClefs(GetPreviousMeasure() != nullptr ? GetPreviousMeasure()->GetEndClef() : nullptr);
    }
    return clef;
}

// Only kind and position 0 are carried over to the copy. There is no transaction here, so nothing
// is recorded for undo by this method itself.
CClefChunk* CMeasure::InsertStartClefCopy(const CClefChunk* clef, uint32_t id) {
    if (clef == nullptr) return nullptr;
    auto made = std::make_unique<CClefChunk>(id);
    made->SetKind(clef->GetKind());
    made->SetPosition(0);
    // AdoptChunk receives the ownership. The raw pointer it returns is the one to use from here
    // on, since made is empty after the move.
    auto* copy = static_cast<CClefChunk*>(AdoptChunk(std::move(made)));
    SetStartClef(copy);
    RelinkClefs(copy);
    return copy;
}

// Walks the chunks in order and gives each event column the clef and dynamics in force at its
// place, then has it apply accidentals. One table that starts from the key signature is handed to
// the columns in turn, so their order matters.
void CMeasure::UpdateClefsAndAccidentals() {
    // A measure without chunks has nothing to set: a key change passes over the empty measures
    // after it, as an import's are until they are read.
    if (m_chunks.empty()) return;
    // When the work is deferred nothing is changed here, so clefs and accidentals on the events
    // are not yet up to date on return.
    if (DeferEventWork(kEventWorkAccidentals)) return;
    const std::array<int32_t, kAccidentalTableSize> key = MakeAccidentalTable();
    CVeBaseChunk::TAccidentalTable running{};
    // The flat table is laid out in rows of seven: index 9 goes to row 1, column 2.
    for (int i = 0; i < kAccidentalTableSize; ++i) running[i / 7][i % 7] = static_cast<int8_t>(key[i]);
    CClefChunk* clef = m_startClef;
    CDynaSymbolChunk* dynamics = m_startDynamics;
    // Walk a copy: a column's pass must not disturb the walk. A measure of common size copies onto
    // the stack: this runs for every edit of a head.
    constexpr size_t kOnStack = 64;
    // The array is left uninitialised on purpose of speed; the span below limits reading to the
    // entries that were copied.
    std::array<CMeasureChunk*, kOnStack> stackCopy;
    TChunkList heapCopy;
    CMeasureChunk* const* first = stackCopy.data();
    if (m_chunks.size() <= kOnStack) {
        std::copy(m_chunks.begin(), m_chunks.end(), stackCopy.begin());
    } else {
        heapCopy.assign(m_chunks.begin(), m_chunks.end());
        first = heapCopy.data();
    }
    const std::span<CMeasureChunk* const> chunks(first, m_chunks.size());
    for (CMeasureChunk* chunk : chunks) {
        if (CClefChunk* found = AsClef(chunk)) {
            clef = found;
            continue;
        }
        // A dynamics mark counts from its place in the list on; columns before it keep the start
        // dynamics.
        if (chunk->GetTag() == CDynaSymbolChunk::kTag) dynamics = static_cast<CDynaSymbolChunk*>(chunk);
        // A visitor runs the accidentals of another staff's column that reach into this staff.
        if (chunk->GetTag() == CVisitingVe::kTag) {
            auto* visitor = static_cast<CVisitingVe*>(chunk);
            visitor->SetClef(clef);
            visitor->ApplyAccidentals(running, visitor->GetStaffSelector());
            continue;
        }
        if (chunk->GetTag() != CVerticalEventChunk::kTag) continue;
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        event->SetClef(clef);
        event->SetDynamics(dynamics);
        event->ApplyAccidentals(running, StaffPosition::kOwnStaff);
    }
}

// Without a key signature the table stays all zeros.
std::array<int32_t, CMeasure::kAccidentalTableSize> CMeasure::MakeAccidentalTable() const {
    std::array<int32_t, kAccidentalTableSize> table{};
    if (m_keySignature != nullptr) m_keySignature->FillAccidentalTable(table.data());
    return table;
}

// A signature is shared by the measures it governs, and its first user counts as the owner. The
// others only read it.
bool CMeasure::OwnsKeySignature() const {
    return m_keySignature != nullptr && m_keySignature->IsFirstUser(this);
}

// The old signature loses this measure as user only when a different, non-null one takes its
// place. Null just clears the pointer, and the new signature's user list is not touched here.
void CMeasure::SetKeySignatureLink(CKeySignatureChunk* signature) {
    if (m_keySignature != nullptr && m_keySignature != signature && signature != nullptr) {
        CKeySignatureChunk* old = m_keySignature;
        m_keySignature = nullptr;
        // A key the measure was the last user of goes: nothing can name it again.
        const std::unique_ptr<CKeySignatureChunk> unused = old->RemoveUser(this, true, nullptr);
    }
    m_keySignature = signature;
}

void CMeasure::SetStartDynamics(CDynaSymbolChunk* mark) {
    if (mark == m_startDynamics) return;
    if (CDynaSymbolChunk* old = m_startDynamics) {
        // The link is cleared before RemoveUser, so code reached from there does not find the old
        // mark still named by the measure.
        m_startDynamics = nullptr;
        old->RemoveUser(this, false);
    }
    m_startDynamics = mark;
    if (mark != nullptr) mark->AddUser(this, false);
}

void CMeasure::SetEndDynamics(CDynaSymbolChunk* mark) {
    if (mark == m_endDynamics) return;
    if (CDynaSymbolChunk* old = m_endDynamics) {
        m_endDynamics = nullptr;
        old->RemoveUser(this, true);
    }
    m_endDynamics = mark;
    if (mark != nullptr) mark->AddUser(this, true);
}

// Changes the key from this measure on. With keepFollowing the next measure's count and kind are
// noted first and put back if the change reached it: if it read count 2 before and 4 after, it is
// given 2 again.
CKeySignatureChunk* CMeasure::SetKeySignature(CUndoTransaction* transaction, int32_t count, int32_t kind,
                                              bool keepFollowing) {
    if (m_keySignature != nullptr && m_keySignature->GetCount() == count &&
        m_keySignature->GetKind() == kind) {
        return m_keySignature;
    }
    CMeasure* next = keepFollowing ? GetNextMeasure() : nullptr;
    int32_t nextCount = 0;
    int32_t nextKind = 0;
    if (next != nullptr && next->GetKeySignature() != nullptr) {
        nextCount = next->GetKeySignature()->GetCount();
        nextKind = next->GetKeySignature()->GetKind();
    }
    // A measure that only shares an earlier key gets a signature of its own, so the measures
    // before it keep theirs.
    if (!OwnsKeySignature()) {
        CKeySignatureChunk::InsertKeySignature(transaction, NewObjectId(transaction, m_staff), this);
    }
    if (m_keySignature != nullptr) {
        m_keySignature->ChangeUndoable(transaction, static_cast<uint8_t>(count), static_cast<uint8_t>(kind),
                                       1);
    }
    if (next != nullptr && next->GetKeySignature() != nullptr &&
        (next->GetKeySignature()->GetCount() != nextCount ||
         next->GetKeySignature()->GetKind() != nextKind)) {
        // Passing false ends the recursion after this one measure.
        next->SetKeySignature(transaction, nextCount, nextKind, false);
    }
    return m_keySignature;
}

// Carries the key and the opening clef over to the target unless it already has its own. Call it
// before the measure's chunks are cleared, since the clef is read from here.
void CMeasure::MoveKeySignatureTo(CUndoTransaction* transaction, CMeasure* target) {
    if (target == nullptr) return;
    if (OwnsKeySignature() && !target->OwnsKeySignature()) {
        CKeySignatureChunk* key = m_keySignature;
        // The values are read before Delete, because the signature must not be relied on
        // afterwards.
        const uint8_t count = key->GetCount();
        const uint8_t kind = key->GetKind();
        const uint8_t flag = key->GetFlag();
        key->Delete(transaction, 0);
        CKeySignatureChunk* moved =
            CKeySignatureChunk::InsertKeySignature(transaction, NewObjectId(transaction, m_staff), target);
        if (moved != nullptr) moved->ChangeUndoable(transaction, count, kind, flag);
    }
    // The opening clef is copied: it goes with the measure's other chunks when the caller clears
    // them, so that undo puts it back in its place among them.
    CClefChunk* clef = m_startClef;
    if (clef != nullptr && clef->GetMeasure() == this && clef->GetPosition() == 0 &&
        target->FindClefAtStart() == nullptr) {
        const int32_t kind = clef->GetKind();
        const bool hidden = clef->IsHidden();
        CClefChunk* moved = CClefChunk::InsertClef(transaction, target, 0, NewObjectId(transaction, m_staff));
        if (moved != nullptr) {
            moved->SetHidden(transaction, hidden);
            moved->ChangeKind(transaction, kind);
        }
    }
}

// Width of the clef in force, drawn or not in this measure. With the preference set to 1, a clef
// inherited from another measure takes no room; without a document the preference is not
// consulted.
int32_t CMeasure::GetLeadingClefWidth(int32_t unit) const {
    if (m_startClef == nullptr) return 0;
    const CScore* score = GetScore();
    const IPropertiesOwner* document = score != nullptr ? score->GetDocument() : nullptr;
    if (document != nullptr && document->GetPrefInt(kPrefClefOnlyWhereItStands) == 1 &&
        m_startClef->GetMeasure() != this) {
        return 0;
    }
    return m_startClef->GetWidth(unit, false);
}

// Counts only a clef that belongs to this measure and stands at position 0. The clearance is an
// integer division, so a unit of 10 adds 2.
int32_t CMeasure::GetOpeningClefWidth(int32_t unit) const {
    if (m_startClef == nullptr || m_startClef->GetMeasure() != this || m_startClef->GetPosition() != 0) return 0;
    // A quarter space clear of what follows.
    return m_startClef->GetWidth(unit, true) + unit / 4;
}

// At a line start the key takes room in any measure that has one; elsewhere only in the measure
// that owns it.
int32_t CMeasure::GetKeySignatureWidth(int32_t unit, bool atLineStart) const {
    if (m_keySignature == nullptr) return 0;
    if (atLineStart) return m_keySignature->GetWidth(unit, false);
    return OwnsKeySignature() ? m_keySignature->GetWidth(unit, true) : 0;
}

// A tablature clef supplies its own string pitches. Otherwise the default for the staff's line
// count is used, and the offset is added in both cases.
int32_t CMeasure::GetTabStringPitch(int32_t string, int32_t offset) const {
    if (m_startClef != nullptr && m_startClef->GetKind() == CClefChunk::kTablature) {
        return offset + m_startClef->GetStringPitch(string);
    }
    return offset + CClefChunk::DefaultStringPitch(string, m_lineCount);
}
