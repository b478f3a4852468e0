// Converting a staff between regular, percussion and tablature notation, and putting its opening
// clef and key signature back at its start.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"

namespace {

// Five lines have four gaps between them, and that is what ScaledMargin divides by when a staff
// goes back to regular notation.
constexpr int32_t kRegularLines = 5;
constexpr int32_t kRegularBottomLine = 0x8000;
// ResetToOpeningKey uses this with a count of 0 when there is no visible measure, or when the
// first visible one has no key signature to read.
constexpr uint8_t kDefaultKeyKind = 128;

// The transaction is asked first, and the staff's own counter only without one, so chunks can be
// inserted with or without undo. With neither at hand the id is 0.
uint32_t NewIdInStaff(CUndoTransaction* transaction, const CStaff& staff) {
    if (transaction != nullptr) return static_cast<uint32_t>(transaction->NextObjectId());
    CObjectIdCounter* counter = staff.GetIdCounter();
    return counter != nullptr ? static_cast<uint32_t>(counter->Next()) : 0;
}

// Lets the methods below run with a null transaction. Begin and Commit stay paired in either case,
// also when they nest, as when ConvertToTablature calls ConvertToRegular inside its own step.
void Begin(CUndoTransaction* transaction, int32_t name) {
    if (transaction != nullptr) transaction->Begin(name);
}

void Commit(CUndoTransaction* transaction) {
    if (transaction != nullptr) transaction->Commit();
}

// The answer is a separate vector, so callers may change the staff while they loop over it. Null
// slots are dropped, so a position in it need not be a column index; code that pairs columns of
// two staves goes through GetMeasure(i) instead.
std::vector<CMeasure*> MeasuresOf(CStaff& staff) {
    std::vector<CMeasure*> measures;
    for (CMeasure* measure : staff.GetMeasures()) {
        if (measure != nullptr) measures.push_back(measure);
    }
    return measures;
}

// Null when every measure is hidden; the two Reset methods then fall back to a default key or
// clef.
const CMeasure* FirstVisible(const CStaff& staff) {
    for (const CMeasure* measure : staff.GetMeasures()) {
        if (measure != nullptr && measure->IsVisible()) return measure;
    }
    return nullptr;
}

// The start margin keeps its proportion to the staff height when the line count changes.
int32_t ScaledMargin(int32_t margin, int32_t fromLines, int32_t toLines) {
    // The gaps count, not the lines: a margin of 60 on five lines becomes 60 * 4 / 5 = 48 on six.
    // The product is formed in 64 bits so that it can't overflow before the division, which drops
    // any remainder. toLines must not be 1; ConvertToTablature refuses fewer than two strings and
    // ConvertToRegular passes five.
    return static_cast<int32_t>(static_cast<int64_t>(margin) * (fromLines - 1) / (toLines - 1));
}

// Goes from each vertical event to the stem in each voice slot and on to every head of that stem.
// A slot that is empty or holds something other than a stem fails the cast and is passed over.
void ClearAccidentals(CUndoTransaction* transaction, CMeasure& measure) {
    for (CMeasureChunk* chunk : measure.GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceSlot(slot));
            if (stem == nullptr) continue;
            for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head)) {
                if (head->GetAccidental() != CNoteChunk::kNoAccidental)
                    head->SetAccidentalUndoable(transaction, CNoteChunk::kNoAccidental);
            }
        }
    }
}

// Another regular staff of the part that has key signatures: a tablature or drum staff has none, and
// one turned back into a regular staff takes that staff's keys.
const CStaff* KeySource(const CStaff& staff) {
    // A staff without a manager has no others to look at: the loop doesn't run, null is the
    // answer, and ConvertToRegular then sets no keys. Otherwise the first suitable staff in the
    // manager's order wins.
    const CSystemManager* manager = staff.GetSystemManager();
    for (int32_t s = 0; manager != nullptr && s < manager->GetStaffCount(); ++s) {
        const CStaff* other = manager->GetStaff(s);
        if (other == nullptr || other == &staff || other->IsTablatureStaff() || other->IsPercussionStaff() ||
            other->IsOssia()) {
            continue;
        }
        for (const CMeasure* measure : other->GetMeasures()) {
            // One signature anywhere in the staff is enough, even if its first measure has none.
            if (measure != nullptr && measure->OwnsKeySignature()) return other;
        }
    }
    return nullptr;
}

}  // namespace

// Only exactly six strings select the guitar template; every other count gets the bass guitar one.
int32_t CStaff::TablatureTemplate(int32_t strings) {
    return strings == 6 ? kGuitarTemplate : kBassGuitarTemplate;
}

// Callers delete clefs first and then put the opening one back through this. Without a first
// measure, or if the insertion fails, the answer is null and the measures aren't chained.
CClefChunk* CStaff::InsertOpeningClef(CUndoTransaction* transaction, int32_t kind) {
    CMeasure* first = GetMeasure(0);
    if (first == nullptr) return nullptr;
    CClefChunk* clef = CClefChunk::InsertClef(transaction, first, 0, NewIdInStaff(transaction, *this));
    if (clef == nullptr) return nullptr;
    // The insertion isn't told a kind, so the new clef is changed afterwards if it has another.
    // Chaining follows, when the clef is in its final state.
    if (clef->GetKind() != kind) clef->ChangeKind(transaction, kind);
    ChainMeasures();
    return clef;
}

void CStaff::DeleteClefChunks(CUndoTransaction* transaction) {
    for (CMeasure* measure : MeasuresOf(*this)) measure->DeleteChunksOfTag(transaction, CClefChunk::kTag, false);
}

// Differs from DeleteClefChunks only in passing true as the last argument of DeleteChunksOfTag.
void CStaff::DeleteClefChunksFlagged(CUndoTransaction* transaction) {
    for (CMeasure* measure : MeasuresOf(*this)) measure->DeleteChunksOfTag(transaction, CClefChunk::kTag, true);
}

// A measure that doesn't own a signature is left alone, so nothing is deleted on its account.
void CStaff::DeleteKeySignatures(CUndoTransaction* transaction) {
    for (CMeasure* measure : MeasuresOf(*this)) {
        if (measure->OwnsKeySignature()) measure->GetKeySignature()->Delete(transaction, 0);
    }
}

// The order is lines, clef, keys, then notes, so that ConvertNotesForStaff meets the finished
// staff. Called alone this is one undo step; ConvertToPercussion and ConvertToTablature call it
// inside theirs with a null job, which leaves the progress report to the outer call.
void CStaff::ConvertToRegular(CUndoTransaction* transaction, IProgressJob* job) {
    if (job != nullptr) job->OpenRange(2);
    // This and the line count are read before anything changes: the loop below overwrites the line
    // count and the clefs are deleted after it, yet the choice of the new clef depends on the old
    // state.
    const bool wasTablature = IsTablatureStaff();
    const CMeasure* first = GetMeasure(0);
    const int32_t lines = first != nullptr ? first->GetParam(CMeasure::kParamLineCount) : kRegularLines;
    Begin(transaction, kStepInsertClef);
    PrepareVerticalEvents();
    const std::vector<CMeasure*> measures = MeasuresOf(*this);
    for (CMeasure* measure : measures) {
        const int32_t count = measure->GetParam(CMeasure::kParamLineCount);
        // With one or two lines the margin stays as it is. Otherwise it follows the gaps: coming
        // from six lines, 48 becomes 48 * 5 / 4 = 60.
        if (count > 2) {
            measure->ChangeParam(transaction, CMeasure::kParamStartMargin,
                                 ScaledMargin(measure->GetParam(CMeasure::kParamStartMargin), count, kRegularLines));
        }
        measure->ChangeParam(transaction, CMeasure::kParamLineCount, kRegularLines);
        measure->ChangeParam(transaction, CMeasure::kParamBottomLine, kRegularBottomLine);
    }
    DeleteClefChunks(transaction);
    // A tablature of fewer than six lines, say a four-string one, gets the bass clef. One with six
    // or more, and any staff that was no tablature, gets the treble clef.
    InsertOpeningClef(transaction, wasTablature && lines < 6 ? CClefChunk::kBass : CClefChunk::kTreble);
    // The keys come back before the heads, which are spelt in them.
    if (const CStaff* keys = KeySource(*this)) {
        // Keys are paired by column as far as the shorter staff reaches. A measure that already
        // owns a signature keeps it.
        for (int32_t i = 0; i < GetMeasureCount() && i < keys->GetMeasureCount(); ++i) {
            CMeasure* mine = GetMeasure(i);
            const CMeasure* theirs = keys->GetMeasure(i);
            if (mine == nullptr || theirs == nullptr || !theirs->OwnsKeySignature() || mine->OwnsKeySignature()) continue;
            const CKeySignatureChunk* key = theirs->GetKeySignature();
            mine->SetKeySignature(transaction, key->GetCount(), key->GetKind(), false);
        }
        LinkKeySignatures();
    }
    // The first of the two outer steps is done; the second gets an inner range with one step for
    // each measure.
    if (job != nullptr) {
        job->Step();
        job->OpenRange(static_cast<int32_t>(measures.size()));
    }
    for (CMeasure* measure : measures) {
        // Conversion comes before beaming, so that the beams are built from the converted notes.
        measure->ConvertNotesForStaff(transaction);
        measure->BeamAllVoicesByBeat(transaction);
        if (job != nullptr) job->Step();
    }
    if (job != nullptr) job->CloseRange();
    Commit(transaction);
    if (job != nullptr) job->CloseRange();
}

// A percussion staff returns before Begin, so no empty step is opened. A tablature is made regular
// first, which leaves the rest with only a regular staff to handle; the clef and keys this brings
// in are deleted again below.
void CStaff::ConvertToPercussion(CUndoTransaction* transaction, IProgressJob* job) {
    if (IsPercussionStaff()) return;
    Begin(transaction, kStepInsertClef);
    if (job != nullptr) job->OpenRange(2);
    if (IsTablatureStaff()) ConvertToRegular(transaction, nullptr);
    if (job != nullptr) job->Step();
    DeleteClefChunks(transaction);
    DeleteKeySignatures(transaction);
    InsertOpeningClef(transaction, CClefChunk::kPercussion);
    // A drum is not raised or lowered: the heads lose their accidentals.
    for (CMeasure* measure : MeasuresOf(*this)) ClearAccidentals(transaction, *measure);
    Commit(transaction);
    if (job != nullptr) {
        job->Step();
        job->CloseRange();
    }
}

// The strings become the staff lines. pitches must hold at least that many values, or be null to
// leave the new clef's pitches as they are. False means fewer than two strings and is answered
// before anything has changed.
bool CStaff::ConvertToTablature(CUndoTransaction* transaction, int32_t strings, const int32_t* pitches,
                                bool alsoFromTablature, IProgressJob* job) {
    // The margins scale by the line gaps: one string has none.
    if (strings < 2) return false;
    if (job != nullptr) job->OpenRange(2);
    Begin(transaction, kStepInsertClef);
    // A percussion staff always goes through regular notation, a tablature only if the caller asks
    // for it. Otherwise a tablature is converted straight to the new string count, for example
    // from four to six.
    if (IsPercussionStaff() || (alsoFromTablature && IsTablatureStaff())) ConvertToRegular(transaction, nullptr);
    PrepareVerticalEvents();
    // Collected after the possible conversion to regular, and used by all three measure loops
    // below.
    const std::vector<CMeasure*> measures = MeasuresOf(*this);
    for (CMeasure* measure : measures) {
        const int32_t count = measure->GetParam(CMeasure::kParamLineCount);
        measure->ChangeParam(transaction, CMeasure::kParamStartMargin,
                             ScaledMargin(measure->GetParam(CMeasure::kParamStartMargin), count, strings));
        measure->ChangeParam(transaction, CMeasure::kParamLineCount, strings);
        // Each further string lowers the value by one: kBottomLineBase - 4 for four strings,
        // kBottomLineBase - 6 for six.
        measure->ChangeParam(transaction, CMeasure::kParamBottomLine, CMeasure::kBottomLineBase - strings);
    }
    DeleteClefChunks(transaction);
    DeleteKeySignatures(transaction);
    CClefChunk* clef = InsertOpeningClef(transaction, CClefChunk::kTablature);
    // The clef counts its strings from the other end: with six strings, pitches[0] goes to index 5
    // and pitches[5] to index 0.
    if (clef != nullptr && pitches != nullptr) {
        // The first pitch is the highest string's.
        for (int32_t i = 0; i < strings; ++i) clef->SetStringPitchUndoable(transaction, strings - 1 - i, pitches[i]);
    }
    if (job != nullptr) {
        job->Step();
        job->OpenRange(static_cast<int32_t>(measures.size()));
    }
    for (CMeasure* measure : measures) {
        measure->ConvertNotesForStaff(transaction);
        // Runs after the conversion, so that events it may have emptied go as well.
        measure->DeleteEmptyVerticalEvents(transaction);
        if (job != nullptr) job->Step();
    }
    if (job != nullptr) job->CloseRange();
    ChangeNameAndAbbreviation(transaction, "", "");
    for (int32_t voice = 0; voice < kVoiceCount; ++voice) ChangeVoiceInstrument(transaction, voice, kStaffProgram);
    ApplyTemplate(transaction, TablatureTemplate(strings));
    // The long chunks are rebuilt and laid out only when notes and events have their final form.
    // The voice times come last, still inside the undo step.
    RebuildLongChunks();
    UpdateLongChunkLayout();
    for (CMeasure* measure : measures) measure->ComputeVoiceTimes();
    Commit(transaction);
    if (job != nullptr) job->CloseRange();
    return true;
}

// Leaves the staff with one signature, in measure 0, taken from the first visible measure. No step
// is opened here, so a caller that wants the deletion and the insertion undone together opens one
// itself.
void CStaff::ResetToOpeningKey(CUndoTransaction* transaction) {
    uint8_t count = 0;
    uint8_t kind = kDefaultKeyKind;
    const CMeasure* visible = FirstVisible(*this);
    // Count and kind are copied out now, because the deletion below may remove the very signature
    // they come from.
    if (visible != nullptr && visible->GetKeySignature() != nullptr) {
        count = visible->GetKeySignature()->GetCount();
        kind = visible->GetKeySignature()->GetKind();
    }
    DeleteKeySignatures(transaction);
    CMeasure* first = GetMeasure(0);
    if (first == nullptr) return;
    CKeySignatureChunk* key = CKeySignatureChunk::InsertKeySignature(transaction, NewIdInStaff(transaction, *this), first);
    if (key != nullptr) key->ChangeUndoable(transaction, count, kind, 1);
}

// The kind is read before the deletion, which may take the start clef with it. Without a visible
// measure, or if that has no start clef, the new clef is a treble clef. flagged only chooses
// between the two deletions; the insertion follows either way.
void CStaff::ResetToOpeningClef(CUndoTransaction* transaction, bool flagged) {
    const CMeasure* visible = FirstVisible(*this);
    const CClefChunk* start = visible != nullptr ? visible->GetStartClef() : nullptr;
    const int32_t kind = start != nullptr ? start->GetKind() : CClefChunk::kTreble;
    if (flagged) {
        DeleteClefChunksFlagged(transaction);
    } else {
        DeleteClefChunks(transaction);
    }
    InsertOpeningClef(transaction, kind);
}

// Acts only when measure 0 is hidden. Clef and key are looked for separately, each only if measure
// 0 lacks its own, and neither search passes the first visible measure: with 0 and 1 hidden and 2
// visible, measures 1 and 2 are tried.
void CStaff::MoveOpeningSignaturesToStart(CUndoTransaction* transaction) {
    CMeasure* first = GetMeasure(0);
    if (first == nullptr || first->IsVisible()) return;
    Begin(transaction, 0);
    const int32_t count = GetMeasureCount();
    if (first->FindClefAtStart() == nullptr) {
        for (int32_t i = 1; i < count; ++i) {
            CMeasure* measure = GetMeasure(i);
            if (measure == nullptr) break;
            CClefChunk* clef = measure->FindClefAtStart();
            if (clef == nullptr) {
                // A hidden measure without a clef lets the search go on. A visible one ends it,
                // since a clef further on is not the one the visible music opens with.
                if (measure->IsVisible()) break;
                continue;
            }
            clef->MoveToMeasure(transaction, first);
            break;
        }
    }
    if (!first->OwnsKeySignature()) {
        for (int32_t i = 1; i < count; ++i) {
            CMeasure* measure = GetMeasure(i);
            if (measure == nullptr) break;
            if (measure->OwnsKeySignature()) {
                CKeySignatureChunk* theirs = measure->GetKeySignature();
                // The values are copied before the insertion and the measure is asked for its
                // signature again before the deletion, so theirs isn't used once
                // InsertKeySignature has run.
                const uint8_t keyCount = theirs->GetCount();
                const uint8_t keyKind = theirs->GetKind();
                const uint8_t flag = theirs->GetFlag();
                CKeySignatureChunk* mine =
                    CKeySignatureChunk::InsertKeySignature(transaction, NewIdInStaff(transaction, *this), first);
                if (mine != nullptr) mine->ChangeUndoable(transaction, keyCount, keyKind, flag);
                if (measure->OwnsKeySignature()) measure->GetKeySignature()->Delete(transaction, 0);
            }
            if (measure->IsVisible()) break;
        }
    }
    // Chaining is left out while the staff isn't ready, but the key signatures are linked in
    // either case, since one may have moved.
    if (IsReady()) ChainMeasures();
    LinkKeySignatures();
    Commit(transaction);
}

namespace {

// The staff's measures of columns first to last, held to the staff.
std::vector<CMeasure*> MeasuresIn(CStaff& staff, int32_t first, int32_t last) {
    // On a staff of eight measures, -1 to 100 gives columns 0 to 7. A range wholly outside the
    // staff gives an empty vector, and null slots are left out.
    std::vector<CMeasure*> measures;
    const int32_t end = std::min(last, staff.GetMeasureCount() - 1);
    for (int32_t i = std::max(first, 0); i <= end; ++i) {
        if (CMeasure* measure = staff.GetMeasure(i)) measures.push_back(measure);
    }
    return measures;
}

// Comparing first keeps unchanged parameters out of the transaction: setting the same layout twice
// asks for no change the second time.
void ChangeIfOther(CUndoTransaction* transaction, CMeasure& measure, int32_t param, int32_t value) {
    if (measure.GetParam(param) != value) measure.ChangeParam(transaction, param, value);
}

}  // namespace

// The spacing is kept in the start margin parameter, the same one the conversions scale by line
// gaps. A spacing below 1 changes nothing.
void CStaff::SetLineSpacing(CUndoTransaction* transaction, int32_t first, int32_t last, int32_t spacing) {
    if (spacing < 1) return;
    for (CMeasure* measure : MeasuresIn(*this, first, last))
        ChangeIfOther(transaction, *measure, CMeasure::kParamStartMargin, spacing);
}

void CStaff::ShowMeasures(CUndoTransaction* transaction, int32_t first, int32_t last) {
    for (CMeasure* measure : MeasuresIn(*this, first, last)) {
        // Hide takes the wanted visibility, so true shows the measure.
        if (!measure->IsVisible()) measure->Hide(transaction, true);
    }
}

void CStaff::SetLineLayout(CUndoTransaction* transaction, int32_t first, int32_t last, int32_t lines,
                           int32_t bottomLine, int32_t hiddenLines) {
    const std::vector<CMeasure*> measures = MeasuresIn(*this, first, last);
    // All measures get their new lines first; the voice times follow in a second pass, when the
    // whole range is up to date.
    for (CMeasure* measure : measures) {
        ChangeIfOther(transaction, *measure, CMeasure::kParamLineCount, lines);
        ChangeIfOther(transaction, *measure, CMeasure::kParamBottomLine, bottomLine);
        ChangeIfOther(transaction, *measure, CMeasure::kParamHiddenLines, hiddenLines);
    }
    // A drum head's key follows the kit of the visible line count.
    for (CMeasure* measure : measures) measure->ComputeVoiceTimes();
}

// A percussion or tablature staff gets the full conversion with its undo step. A regular one only
// has its line parameters put back, with its clefs untouched, no step opened here and the job
// unused.
void CStaff::RebuildClefs(CUndoTransaction* transaction, IProgressJob* job) {
    if (IsPercussionStaff() || IsTablatureStaff()) {
        ConvertToRegular(transaction, job);
        return;
    }
    for (CMeasure* measure : MeasuresOf(*this)) {
        ChangeIfOther(transaction, *measure, CMeasure::kParamLineCount, kRegularLines);
        ChangeIfOther(transaction, *measure, CMeasure::kParamBottomLine, kRegularBottomLine);
        ChangeIfOther(transaction, *measure, CMeasure::kParamHiddenLines, 0);
    }
    RefreshIfReady();
}
