// Barlines, time and key signatures of a column, and the column-wide edits.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Assert.h"
#include "edit/ObjectIdCounter.h"
#include "score/ops/OpBarline.h"
#include "score/ops/OpSystem.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/EnfVersion.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/Staff.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"

// ---------------------------------------------------------------------------------------------
// Barlines and time signature

void CSystem::SetBarlinePointer(bool startSide, CBarlineChunk* barline) {
    (startSide ? m_startBarline : m_endBarline) = barline;
}

// The slot takes the new barline before the old one is detached, so the column no longer points to
// the old one while it may be going away. A non-null answer of the detach means the old barline
// went; the start side then answers null rather than a dangling pointer. Putting the same barline
// in again detaches nothing.
CBarlineChunk* CSystem::ReplaceBarline(bool startSide, CBarlineChunk* barline, TDeadList* dead) {
    CBarlineChunk*& slot = startSide ? m_startBarline : m_endBarline;
    CBarlineChunk* old = slot;
    slot = barline;
    bool went = false;
    if (old != nullptr && old != barline) went = old->DetachFromSystem(this, dead) != nullptr;
    if (!startSide) return barline;
    return old != nullptr && old != barline && !went ? old : nullptr;
}

// True means that the barline itself went. An empty slot and a barline that the neighbouring
// column still keeps both answer false, though the slot is empty afterwards in either case.
bool CSystem::ClearBarline(bool startSide, TDeadList* dead) {
    CBarlineChunk*& slot = startSide ? m_startBarline : m_endBarline;
    CBarlineChunk* old = slot;
    slot = nullptr;
    return old != nullptr && old->DetachFromSystem(this, dead) != nullptr;
}

bool CSystem::StartsTimeSignature() const {
    // Columns under one time signature point to the same chunk, so holding the pointer isn't
    // enough: the column must be the chunk's first user.
    return m_timeSignature != nullptr && m_timeSignature->IsFirstUser(this);
}

void CSystem::SetTimeSignaturePointer(CTimeSignatureChunk* signature) {
    CTimeSignatureChunk* old = m_timeSignature;
    // The old signature is told to drop this column when another one takes its place. Setting null
    // merely clears the pointer and leaves the old signature's users as they are.
    if (old != nullptr && signature != nullptr && old != signature) {
        // The pointer is cleared first, so that the column doesn't refer to the old signature
        // while RemoveUser runs. If that hands the chunk back, the local owner deletes it at the
        // end of this block.
        m_timeSignature = nullptr;
        std::unique_ptr<CTimeSignatureChunk> unused = old->RemoveUser(this, true);
    }
    m_timeSignature = signature;
}

CTimeSignatureChunk* CSystem::SetTimeSignature(CUndoTransaction* transaction, int32_t numerator,
                                               int32_t denominator) {
    // A signature in force from an earlier column counts too: asking for 4/4 under a running 4/4
    // inserts nothing and answers the shared chunk.
    if (m_timeSignature != nullptr && m_timeSignature->GetNumerator() == numerator &&
        m_timeSignature->GetBeatValue() == denominator) {
        return m_timeSignature;
    }
    // A change has to go through a transaction; without one the present signature, possibly null,
    // is the answer.
    if (transaction == nullptr) return m_timeSignature;
    // A signature that began earlier isn't changed in place, as that would alter the columns
    // before this one. This column gets its own first.
    if (m_timeSignature == nullptr || !StartsTimeSignature()) {
        CTimeSignatureChunk::InsertTimeSignature(transaction, this,
                                                 static_cast<uint32_t>(transaction->NextObjectId()));
    }
    // The member is read again here, because the insertion works on the column and its result
    // isn't kept. It may still be null when the insertion failed.
    if (m_timeSignature != nullptr) m_timeSignature->ChangeUndoable(transaction, numerator, denominator, 1);
    return m_timeSignature;
}

void CSystem::RefreshTimeSignature(CUndoTransaction* transaction) {
    // StartsTimeSignature also proves the pointer non-null for the call below. Columns that merely
    // stand under the signature do nothing, so a pass over the whole part changes each signature
    // once.
    if (!StartsTimeSignature() || transaction == nullptr) return;
    m_timeSignature->ChangeUndoable(transaction, m_timeSignature->GetNumerator(),
                                    m_timeSignature->GetBeatValue(), m_timeSignature->GetFlag());
}

void CSystem::RefreshKeySignatures(CUndoTransaction* transaction) {
    if (transaction == nullptr) return;
    for (CMeasure* measure : m_measures) {
        // A measure may show a key it doesn't own; changing that one here would reach beyond this
        // column.
        if (measure == nullptr || !measure->OwnsKeySignature()) continue;
        CKeySignatureChunk* key = measure->GetKeySignature();
        key->ChangeUndoable(transaction, key->GetCount(), key->GetKind(), key->GetFlag());
    }
}

// Makes the other measures of the column agree with a model measure, the first visible one or else
// slot 0. If the model owns a key, the others take its values, in place or through an inserted
// key; if it owns none, the keys they own are deleted. Hidden measures are brought into line as
// well.
void CSystem::NormalizeKeySignatures(CUndoTransaction* transaction) {
    CMeasure* model = GetFirstVisibleMeasure();
    if (model == nullptr) model = GetMeasure(0);
    if (model == nullptr || transaction == nullptr) return;
    const CKeySignatureChunk* key = model->OwnsKeySignature() ? model->GetKeySignature() : nullptr;
    // The zeros stand in when the model owns no key; they aren't written anywhere, since each use
    // below is under a test for the key.
    const uint8_t count = key != nullptr ? key->GetCount() : 0;
    const uint8_t kind = key != nullptr ? key->GetKind() : 0;
    const uint8_t flag = key != nullptr ? key->GetFlag() : 0;
    // The loop runs over a copy of the list, so the edits inside can't disturb the iteration.
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure == nullptr || measure == model) continue;
        if (measure->OwnsKeySignature()) {
            if (key != nullptr) {
                measure->GetKeySignature()->ChangeUndoable(transaction, count, kind, flag);
            } else {
                measure->GetKeySignature()->Delete(transaction, 0);
            }
        } else if (key != nullptr) {
            // The measure has no key of its own yet, so one is inserted with a fresh id and then
            // given the model's values. A failed insertion leaves this measure as it was and goes
            // on with the rest.
            CKeySignatureChunk* inserted = CKeySignatureChunk::InsertKeySignature(
                transaction, static_cast<uint32_t>(transaction->NextObjectId()), measure);
            if (inserted != nullptr) inserted->ChangeUndoable(transaction, count, kind, flag);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Column-wide edits

TDeletion CSystem::Delete(CUndoTransaction* transaction) {
    const bool recording = transaction != nullptr && transaction->IsRecording();
    // The signatures move on first, while they still exist; ClearContents below deletes the time
    // signature this column starts. The last column has no next one, and its signatures go with
    // it.
    if (CSystem* next = GetNextSystem()) PassSignaturesTo(transaction, next);
    if (recording) {
        // The line parameters are set to zero through the transaction, so undo gives the column
        // its own values back. When nothing is recorded the column simply goes, and this step is
        // left out.
        for (int32_t index = 0; index < kLineParamCount; ++index) ChangeParam(transaction, index, 0);
    }
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        // Deleting one measure can take others out of the column, so each pointer of the copied
        // list is looked up in the live list before it is used.
        if (measure != nullptr && FindMeasureIndex(measure) >= 0) measure->Delete(transaction);
    }
    ClearContents(transaction);
    // The start barline goes with the column.
    if (recording) ResetBarline(transaction, GetBarline(true));
    // This comes last, as the steps above still work on the column; the answer carries the
    // manager's hold on it.
    return RecordOrDelete<COpSystemDel>(transaction, this, true);
}

void CSystem::ResetBarline(CUndoTransaction* transaction, CBarlineChunk* barline) {
    if (barline == nullptr || transaction == nullptr) return;
    // The jumps go before the values are reset; they are objects of the barline and aren't covered
    // by the parameters below.
    barline->DeleteJumps(transaction);
    // A throwaway barline supplies the values of a new one, so the defaults are kept in one place,
    // the barline's own class. It isn't part of the score.
    CBarlineChunk fresh(0);
    transaction->Add(std::make_unique<COpBarlineAltRepeatNum>(barline, fresh.GetEndings()));
    transaction->Add(std::make_unique<COpBarlineAltRepeatEnd>(barline, fresh.GetEndingCloses()));
    for (int index : {CBarlineChunk::kParamKind, CBarlineChunk::kParamHidden, CBarlineChunk::kParamPageLayout,
                      CBarlineChunk::kParamRepeatCount}) {
        transaction->Add(std::make_unique<COpBarlineParam>(barline, index, fresh.GetParam(index)));
    }
}

// Empties the column but leaves it and its measures standing. Delete uses it before the column
// goes.
void CSystem::ClearContents(CUndoTransaction* transaction) {
    RecordOrApply<COpSystemResize>(transaction, this, m_nominalWidth);
    // The test for the first user keeps a signature that began in an earlier column, which still
    // rules that one.
    if (StartsTimeSignature()) m_timeSignature->Delete(transaction, 0);
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure != nullptr) measure->ClearChunks(transaction, false);
    }
}

void CSystem::PassSignaturesTo(CUndoTransaction* transaction, CSystem* next) {
    if (next == nullptr) return;
    // If the next column starts its own signature, that one wins and this column's stays here. For
    // 3/4 here and none starting next, the next column then starts the 3/4.
    if (StartsTimeSignature() && !next->StartsTimeSignature() && transaction != nullptr) {
        int32_t numerator = 0;
        int32_t denominator = 0;
        // Numbers and flag are read out before the deletion, after which the chunk may not be
        // used.
        m_timeSignature->GetSignature(numerator, denominator);
        // A beat value of 0 is passed on as 0, whatever GetSignature gave for the denominator, so
        // the moved signature keeps it.
        if (m_timeSignature->GetBeatValue() == 0) denominator = 0;
        const uint8_t flag = m_timeSignature->GetFlag();
        m_timeSignature->Delete(transaction, 0);
        // The insertion follows the deletion, so the next column is no longer under the old chunk
        // when it gets its own.
        CTimeSignatureChunk* moved = CTimeSignatureChunk::InsertTimeSignature(
            transaction, next, static_cast<uint32_t>(transaction->NextObjectId()));
        if (moved != nullptr) moved->ChangeUndoable(transaction, numerator, denominator, flag);
    }
    // Measures are paired by slot, up to the shorter column: with 3 and 5 measures, slots 0 to 2
    // are handled. This part also runs without a transaction, unlike the move of the time
    // signature above.
    const int32_t count = std::min(GetMeasureCount(), next->GetMeasureCount());
    for (int32_t i = 0; i < count; ++i) {
        CMeasure* own = GetMeasure(i);
        CMeasure* target = next->GetMeasure(i);
        if (own != nullptr && target != nullptr) own->MoveKeySignatureTo(transaction, target);
    }
}

void CSystem::PassTranspositionShiftsTo(CSystem* target, CUndoTransaction* transaction) const {
    if (target == nullptr) return;
    const int32_t count = std::min(GetMeasureCount(), target->GetMeasureCount());
    for (int32_t i = 0; i < count; ++i) {
        const CMeasure* own = GetMeasure(i);
        CMeasure* other = target->GetMeasure(i);
        // The shift goes through the target measure's own change method with the transaction.
        // Slots without a partner in the other column keep their shift.
        if (own != nullptr && other != nullptr) other->ChangeTranspositionShift(transaction, own->GetTranspositionShift());
    }
}

void CSystem::CopyParamsTo(CSystem* target, CUndoTransaction* transaction, bool skipParam4,
                           bool measureOption) {
    if (target == nullptr) return;
    const int32_t count = std::min(GetMeasureCount(), target->GetMeasureCount());
    for (int32_t i = 0; i < count; ++i) {
        CMeasure* own = GetMeasure(i);
        CMeasure* other = target->GetMeasure(i);
        if (own != nullptr && other != nullptr)
            own->CopyParamsFrom(other, transaction, skipParam4, measureOption);
    }
    for (int32_t index = 0; index < 4; ++index) target->ChangeParam(transaction, index, GetParam(index));
    // Parameter 4 is apart from the first four, because a caller may want the target to keep its
    // own; the metric length flag isn't copied here.
    if (!skipParam4) target->ChangeParam(transaction, 4, GetParam(4));
}

// The manager hands the column over. A column that neither its manager nor the load holds is a
// broken link and is left alone.
std::unique_ptr<CSystem> CSystem::RemoveFromPart(bool startSide, TDeadList* dead) {
    std::unique_ptr<CSystem> owned;
    // The manager is asked first. A column that isn't in a manager yet may still be held by the
    // load, which is what the second claim covers.
    if (m_pManager != nullptr) owned = m_pManager->RemoveSystem(this, startSide, dead);
    if (owned == nullptr) owned = ClaimLoaded(this);
    QV_ASSERT(owned != nullptr);
    // The ids are gathered after the removal, which works because the hold in the local pointer
    // keeps the column and its measures alive until the caller lets go of it.
    if (dead != nullptr) {
        dead->push_back(GetId());
        for (CMeasure* measure : m_measures) {
            if (measure != nullptr) measure->CollectChunksAndSelf(*dead);
        }
        if (m_timeSignature != nullptr) dead->push_back(m_timeSignature->GetId());
    }
    return owned;
}

TDeletion CSystem::RemoveIfEmpty(TDeadList* dead, bool onlyAtAnEnd) {
    if (!IsEmpty()) return false;
    // With onlyAtAnEnd the column must belong to an empty run that reaches the start or the end of
    // the part. An empty column between two with music stays; in music, empty, empty either of the
    // last two may go.
    if (onlyAtAnEnd && !AreAllFollowingEmpty() && !AreAllPrecedingEmpty()) return false;
    // The hold on the column passes into a temporary that ends with this statement, and the caller
    // learns just whether it happened. After a yes the column must not be used any more.
    return TDeletion(RemoveFromPart(false, dead)).Happened();
}

void CSystem::CarryEndClefs(CObjectIdCounter* idCounter) {
    // This must run while the column is still in the part, since the neighbouring measures are
    // looked up through it. A column with content keeps its clefs, and without a counter there is
    // no id for the copy.
    if (!IsEmpty() || idCounter == nullptr) return;
    for (CMeasure* measure : std::vector<CMeasure*>(m_measures)) {
        if (measure == nullptr || measure->GetEndClef() == nullptr) continue;
        CMeasure* next = measure->GetNextMeasure();
        const CMeasure* previous = measure->GetPreviousMeasure();
        // At the end of the part there is no measure to take the clef, so it goes with the column.
        if (next == nullptr) continue;
        // When the previous measure ends in the very same clef object, the clef didn't change in
        // this column and nothing needs carrying over.
        if (previous != nullptr && previous->GetEndClef() == measure->GetEndClef()) continue;
        // An id is drawn for each copy actually made; the measures passed over above use none.
        next->InsertStartClefCopy(measure->GetEndClef(), static_cast<uint32_t>(idCounter->Next()));
    }
}

void CSystem::ClearMarks() {
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr) continue;
        for (CMeasureChunk* chunk : measure->GetChunks()) chunk->ClearMark();
        // The key signature is held apart from the chunks and is lit like any symbol.
        if (CKeySignatureChunk* key = measure->GetKeySignature()) key->ClearMarked();
    }
    // A start barline is also the end barline of the column before, which clears it there. The
    // first column has none before it, so it clears its own.
    if (m_startBarline != nullptr && GetIndex() == 0) m_startBarline->ClearMarked();
    if (m_endBarline != nullptr) m_endBarline->ClearMarked();
    if (m_timeSignature != nullptr) m_timeSignature->ClearMarked();
}

// ---------------------------------------------------------------------------------------------
// Column-wide forwarders

void CSystem::ComputeVoiceTimes() {
    // One look over the column spares each measure the look over its brace when no grace event stands here.
    const bool graceEvents = std::any_of(m_measures.begin(), m_measures.end(),
                                         [](const CMeasure* measure) { return measure != nullptr && measure->HoldsGraceEvents(); });
    // Without grace events, or without a manager to ask for the staves, each measure is timed by
    // itself and the brace tables below aren't built.
    if (!graceEvents || m_pManager == nullptr) {
        for (CMeasure* measure : m_measures) {
            if (measure != nullptr) measure->ComputeVoiceTimes(false, graceEvents);
        }
        RecomputeFilledLength();
        return;
    }
    // The column's braces in one walk down the staves: per staff, the index of its brace's first
    // staff (-1 outside any), and per brace its measures in column order.
    const int32_t staves = m_pManager->GetStaffCount();
    // The size is held at 0 or more before the cast, as a negative count would turn into a huge
    // size.
    std::vector<int32_t> braceOf(size_t(std::max(staves, 0)), -1);
    for (int32_t s = 0; s < staves; ++s) {
        const CStaff* staff = m_pManager->GetStaff(s);
        // A staff in no brace is in no group, not even its own.
        if (staff == nullptr || !staff->IsInSameGroup(staff)) continue;
        // A staff that continues the group above takes over the entry of the staff above it, which
        // this walk has already filled. With staff 0 on its own and staves 1 and 2 braced, the
        // table reads -1, 1, 1.
        braceOf[size_t(s)] = s > 0 && staff->ContinuesGroupAbove() ? braceOf[size_t(s - 1)] : s;
    }
    const auto braceIndex = [&](const CMeasure* measure) {
        const CStaff* staff = measure->GetStaff();
        // An index of a staff from another part would point at the wrong entry of this table, so
        // such a measure counts as outside any brace.
        if (staff == nullptr || staff->GetSystemManager() != m_pManager) return -1;
        const int32_t index = staff->GetIndex();
        return index >= 0 && index < staves ? braceOf[size_t(index)] : -1;
    };
    // Both tables are indexed by a brace's first staff, so they have an entry per staff and most
    // indexes can stay empty.
    std::vector<std::vector<CMeasure*>> braces(braceOf.size());
    std::vector<bool> braceHoldsGrace(braceOf.size(), false);
    for (CMeasure* measure : m_measures) {
        const int32_t brace = measure != nullptr ? braceIndex(measure) : -1;
        if (brace < 0) continue;
        // Pushing in column order makes front and back the first and the last measure of the
        // brace, which the timing loop relies on.
        braces[size_t(brace)].push_back(measure);
        if (measure->HoldsGraceEvents()) braceHoldsGrace[size_t(brace)] = true;
    }
    // The grace events of a brace are placed once, by its last measure, over the times of all its
    // measures: placed by each, they were placed again by every later one.
    IScoreMidiSync* sync = ActiveScoreMidiSync(GetScore());
    // Per brace, its measures' event times before the timing, in column order.
    std::vector<std::vector<std::vector<std::pair<int32_t, int32_t>>>> was(braces.size());
    const auto eventTimes = [](const CMeasure& measure) {
        std::vector<std::pair<int32_t, int32_t>> times;
        for (const CMeasureChunk* chunk : measure.GetChunks()) {
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) times.emplace_back(event->GetTime(), event->GetGraceShift());
        }
        return times;
    };
    for (size_t i = 0; i < m_measures.size(); ++i) {
        CMeasure* measure = m_measures[i];
        const int32_t brace = measure != nullptr ? braceIndex(measure) : -1;
        // A brace needs at least two measures in this column and a grace event in one of them for
        // the joint timing; the others are timed singly.
        if (brace < 0 || braces[size_t(brace)].size() < 2 || !braceHoldsGrace[size_t(brace)]) {
            if (measure != nullptr) measure->ComputeVoiceTimes(false, false);
            continue;
        }
        std::vector<CMeasure*>& group = braces[size_t(brace)];
        // The old times are taken when the first measure of the brace comes up, before any of its
        // measures is timed anew. Without an active sync there is nobody to tell, and they aren't
        // gathered.
        if (sync != nullptr && measure == group.front()) {
            for (const CMeasure* member : group) was[size_t(brace)].push_back(eventTimes(*member));
        }
        // The earlier measures of the brace are timed without the group; the last one gets the
        // whole group, when the times of the others are ready.
        if (measure != group.back()) {
            measure->ComputeVoiceTimesInColumn(nullptr);
            continue;
        }
        // The last measure first, then the others in column order, as its own timing orders them.
        std::rotate(group.begin(), group.end() - 1, group.end());
        measure->ComputeVoiceTimesInColumn(&group);
        // Without a sync no old times were gathered, so the comparison below would read from an
        // empty list.
        if (sync == nullptr) continue;
        // A partner whose times change plays anew.
        for (size_t m = 1; m < group.size(); ++m) {
            // The rotation shifts the group by one against the old times. For measures A, B, C the
            // group is now C, A, B and the old times are still A, B, C, so group[1], A, is
            // compared with entry 0. C at index 0 isn't compared.
            if (eventTimes(*group[m]) != was[size_t(brace)][m - 1]) sync->InvalidateMeasure(*group[m], true);
        }
    }
    // The filled length is taken after every measure has been timed, so it rests on the new state
    // of the column.
    RecomputeFilledLength();
}

void CSystem::RelayoutFrom(CUndoTransaction* transaction) {
    // The times come before the spacing, and they are computed even for a score without layout.
    ComputeVoiceTimes();
    const CScore* score = GetScore();
    ILayoutServices* layout = score != nullptr ? score->GetLayout() : nullptr;
    if (layout == nullptr) return;
    layout->SpaceColumn(*this, transaction);
    CPart* part = GetPart();
    const int32_t index = GetIndex();
    // A column that is in no manager has the index kNotFound; it has been spaced, but there is no
    // position to lay the part out from.
    if (part != nullptr && index != kNotFound) layout->RelayoutPart(*part, index);
}

bool CSystem::TimesMeasureAlone(const CMeasure* changed) const {
    // With a time signature in force and metric lengths, a measure's times and rhythm check read
    // only the measure itself. Otherwise the checks read the column's filled length.
    return changed != nullptr && FindMeasureIndex(changed) >= 0 && m_timeSignature != nullptr && UsesMetricLength();
}

void CSystem::ComputeVoiceTimesAfterChange(CMeasure* changed) {
    // While the part is being taken down its measures and staves are going away, so nothing is
    // timed.
    if (m_pManager != nullptr && m_pManager->IsTearingDown()) return;
    // The measure may put the work off; when it takes the request, nothing is done in this call.
    if (changed != nullptr && changed->DeferEventWork(CMeasure::kEventWorkTimes)) return;
    // The other measures of a metric column stay as they are; otherwise the whole column is timed anew.
    if (!TimesMeasureAlone(changed)) {
        ComputeVoiceTimes();
        return;
    }
    const bool graceEvents = std::any_of(m_measures.begin(), m_measures.end(),
                                         [](const CMeasure* measure) { return measure != nullptr && measure->HoldsGraceEvents(); });
    // The measure can't be null here, as TimesMeasureAlone has answered true. The look for grace
    // events still covers the whole column, because a grace event on another staff can matter to
    // this measure.
    changed->ComputeVoiceTimes(false, graceEvents);
    // The other measures keep their times, but the longest one may now be another, so the maximum
    // is taken over all of them.
    RecomputeFilledLength();
}

void CSystem::RecomputeFilledLength() {
    // Starting from 0 gives a column without measures the length 0. With durations of 480, 960 and
    // 720 the result is 960.
    uint32_t longest = 0;
    for (const CMeasure* measure : m_measures) {
        if (measure != nullptr)
            longest = std::max(longest, static_cast<uint32_t>(measure->GetContentDuration()));
    }
    m_filledLength = static_cast<int32_t>(longest);
}

void CSystem::ClearMeasureFlagA() {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->ClearFlagA();
    }
}

void CSystem::ClearPreselection() {
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr) continue;
        // The measure's own mark and the marks inside it are cleared by two separate calls; either
        // alone would leave part of the preselection standing.
        measure->ClearPreselected();
        // Its chunks, the voices of its events and its key signature too.
        measure->ClearPreselection();
    }
    // A signature shared with other columns is cleared from each of them; doing so again changes
    // nothing.
    if (m_timeSignature != nullptr) m_timeSignature->ClearPreselected();
}

void CSystem::MarkRhythmErrors() {
    for (CMeasure* measure : m_measures) {
        if (measure != nullptr) measure->SetRhythmError(true);
    }
}

bool CSystem::HasRhythmError(int32_t count) const {
    // The count is cut to the measures there are: asked for 5 with 3 present, slots 0 to 2 are
    // looked at. A count of 0 or less answers false.
    for (int32_t i = 0; i < std::min(count, GetMeasureCount()); ++i) {
        if (m_measures[i] != nullptr && m_measures[i]->HasRhythmError()) return true;
    }
    return false;
}

void CSystem::ShiftRecognitionPages(int32_t offset) {
    for (CMeasure* measure : m_measures) {
        if (measure == nullptr) continue;
        TMeasureExtraRecord record = measure->GetRecogRect();
        // A page of -1 must stay as it is: shifted by 2 it would become 1 and pass for a real
        // page.
        if (record.page == -1) continue;
        record.page += offset;
        // The record is a local copy, so the shifted page has to be stored back into the measure.
        measure->SetRecogRectRaw(record);
    }
}

void CSystem::CountChunkTags(std::map<uint32_t, int32_t>& counts) const {
    for (const CMeasure* measure : m_measures) {
        // Hidden measures are left out, with their chunks and their keys. The counts are added to
        // what the map already holds, so one map can gather several columns.
        if (measure == nullptr || !measure->IsVisible()) continue;
        for (const CMeasureChunk* chunk : measure->GetChunks()) ++counts[chunk->GetTag()];
        // Key and time signatures are counted where they are owned or start, so one that rules
        // many columns is counted once and not in each.
        if (measure->OwnsKeySignature()) ++counts[CKeySignatureChunk::kTag];
    }
    if (StartsTimeSignature()) ++counts[CTimeSignatureChunk::kTag];
}

void CSystem::GetVisibilityBits(std::vector<bool>& bits) const {
    // The list grows to the number of measures and isn't cut when it is longer, since an earlier
    // column may have had more.
    if (bits.size() < m_measures.size()) bits.resize(m_measures.size(), false);
    for (size_t i = 0; i < m_measures.size(); ++i) {
        // Each bit is joined with its former value, so a staff counts as visible once any column
        // shows it. Bits 1, 0 with measures hidden, hidden, visible give 1, 0, 1.
        bits[i] = (m_measures[i] != nullptr && m_measures[i]->IsVisible()) || bits[i];
    }
}

int32_t CSystem::CountVerticalEvents() const {
    int32_t count = 0;
    for (const CMeasure* measure : m_measures) {
        // Hidden measures count here too, unlike in CountChunkTags.
        if (measure != nullptr) count += measure->CountVerticalEvents();
    }
    return count;
}
