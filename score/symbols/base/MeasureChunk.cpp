/*
 * Implements the common behaviour of a symbol that a measure owns and that points back to it
 * through m_measure. Edits take one of two paths: with a recording transaction and a linked
 * measure they become undo operations, otherwise they change the chunk at once. The stored place
 * is only m_position; the x comes from the measure's content width, and the time from the vertical
 * events on either side. Removal goes through the measure, which gives up its owning pointer. Many
 * virtual methods here are neutral defaults for derived symbols.
 */
#include "score/symbols/base/MeasureChunk.h"

#include "score/containers/LayoutStaff.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "edit/PropertiesOwner.h"
#include "score/ops/OpHideChunk.h"
#include "score/ops/OpMeasureChunk.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/StoredRanges.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkCodes.h"
#include "score/symbols/base/RecordTags.h"

namespace {

constexpr uint32_t kMeasureTag = enf::Tag("meas");

// Measure parameter holding the vertical position of the staff's lyric lines.
constexpr int32_t kParamLyricLine = 3;

}  // namespace

CMeasureChunk::CMeasureChunk(uint32_t tag, uint32_t id) : CChunk(tag, id) {}

CMeasureChunk::~CMeasureChunk() = default;

void CMeasureChunk::Read(CEnfReader& reader) {
    CChunk::Read(reader);
    // Entry 0 must exist by now; PrepareRefLists is what gives this list its one entry. Only the
    // id is stored here, and m_measure is left alone.
    GetRefList(kParentRefList)[0] = reader.ReadU32();
    m_position = qvrange::Checked(reader, static_cast<int32_t>(reader.ReadU32()), -qvrange::kMaxPosition,
                                  qvrange::kMaxPosition,
                                  [this] { return "symbol " + std::to_string(GetId()) + " position"; });
}

// The measure named in the record takes the chunk and links it (CMeasure::ResolveLink): a link
// made from this side alone would point into a measure that does not hold the chunk.
void CMeasureChunk::ResolveLink(CScoreObject*) {}

void CMeasureChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    if (!record || !m_measure) return;
    if (record->kind == kDragHorizontal) {
        int32_t position = XToPosition(x, m_measure->GetContentStart(), m_measure->GetContentWidth());
        if (position < 0) position = 0;
        if (position > kMeasureEnd - 1) position = kMeasureEnd;
        // Starts equal to the position, so a refusal that writes no suggestion still leaves a
        // defined value to move to.
        int32_t suggestion = position;
        if (!CanMoveTo(position, &suggestion)) position = suggestion;
        MoveTo(transaction, position);
    } else if (record->kind == kDragLyricLine) {
        // The lyric line belongs to the first measure of the dragged record's line; without the
        // line the chunk's own measure stands for it.
        CMeasure* first = record->owner != nullptr ? record->owner->GetFirstMeasure() : nullptr;
        (first != nullptr ? first : m_measure)->ChangeParam(transaction, kParamLyricLine, y);
    }
}

TDeletion CMeasureChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction && transaction->IsRecording() && m_measure) {
        transaction->Begin(kStepChangeVisibility);
        // SetHidden records an operation only while m_measure is set, so it has to come before the
        // deletion takes the chunk out of its measure. Its own Begin and Commit nest inside this
        // step.
        SetHidden(transaction, false);
        TDeletion deleted = AddDeletion(transaction, std::make_unique<COpMeasureChunkDel>(this)).Happened();
        transaction->Commit();
        return deleted;
    }
    return DeleteWithoutUndo();
}

bool CMeasureChunk::IsMeasureChunk() const { return true; }

void CMeasureChunk::PrepareRefLists() {
    CChunk::PrepareRefLists();
    // Exactly one entry, where 0 names no measure, the same value WriteBody stores for an unlinked
    // chunk.
    GetRefList(kParentRefList).assign(1, 0);
}

void CMeasureChunk::WriteBody(CEnfWriter& writer) {
    CChunk::WriteBody(writer);
    // Measure id, then position, four bytes each: the order must stay the one Read expects. The
    // cast keeps the bits of a negative position, and Read casts them back.
    writer.WriteBigEndian(m_measure ? m_measure->GetId() : 0, 4);
    writer.WriteBigEndian(static_cast<uint32_t>(m_position), 4);
}

bool CMeasureChunk::IsLongChunk() const { return false; }

bool CMeasureChunk::IsSegmentTag() const {
    static constexpr uint32_t kSegmentTags[] = {enf::Tag("acc~"), enf::Tag("cre~"), enf::Tag("dyn~"),
                                                enf::Tag("gli~"), enf::Tag("oss~"), enf::Tag("ped~"),
                                                enf::Tag("slu~"), enf::Tag("tre~"), enf::Tag("tri~")};
    for (uint32_t tag : kSegmentTags) {
        if (GetTag() == tag) return true;
    }
    return false;
}

void CMeasureChunk::ClearMark() { ClearMarked(); }

// The base class has no such name: the text is dropped and the getter returns an empty string.
// ChangeUncommonName ends here when it does not record, so a class with a name must override both.
void CMeasureChunk::SetUncommonName(const std::string& text) {}

std::string CMeasureChunk::GetUncommonName() const { return {}; }

void CMeasureChunk::JoinedMeasure() {}

void CMeasureChunk::LeaveMeasure(TRemovedList* collect) {}

std::unique_ptr<CMeasureChunk> CMeasureChunk::TakeFromMeasure(TRemovedList* collect) {
    if (m_measure == nullptr) return nullptr;
    // The caller becomes the owner, and dropping the result destroys this chunk.
    std::unique_ptr<CMeasureChunk> taken = m_measure->TakeChunk(this, collect);
    // A measure that does not list the chunk is a broken link; cleared, it leads nowhere later.
    if (taken == nullptr) m_measure = nullptr;
    return taken;
}

TDeletion CMeasureChunk::DeleteWithoutUndo() {
    if (m_measure == nullptr) return true;
    // A measure that does not list the chunk is a broken link: nothing is taken, nothing changes
    // (the link stays, unlike TakeFromMeasure).
    return TDeletion(m_measure->TakeChunk(this, nullptr));
}

// The measure changes first because the position is meant for the new one. With a null measure the
// chunk stays in its measure, but the position is still applied.
void CMeasureChunk::ChangeMeasure(CUndoTransaction* transaction, CMeasure* measure, int32_t position) {
    if (measure != m_measure) MoveToMeasure(transaction, measure);
    MoveTo(transaction, position);
}

void CMeasureChunk::MoveTo(CUndoTransaction* transaction, int32_t position) {
    if (m_measure && transaction && transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpMeasureChunkMove>(this, position));
    } else {
        // Without recording, or for a chunk that no measure holds, the operation's static Execute
        // makes the change with nothing to undo.
        COpMeasureChunkMove::Execute(this, position);
    }
}

// Accepts every position and never writes the suggestion, so callers set it to a usable value
// before the call.
bool CMeasureChunk::CanMoveTo(int32_t position, int32_t* suggestion) { return true; }

void CMeasureChunk::MoveToMeasure(CUndoTransaction* transaction, CMeasure* measure) {
    if (measure == m_measure || !measure) return;
    if (m_measure && transaction && transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpMeasureChunkChangeMeasure>(this, measure));
    } else {
        COpMeasureChunkChangeMeasure::Execute(this, measure);
    }
}

int32_t CMeasureChunk::GetVerticalPosition() const { return 0; }

void CMeasureChunk::SetVerticalPosition(CUndoTransaction* transaction, int32_t value) {}

// Tries up to three meeting places. Say the other chunk stands at 100 and this one refuses but
// suggests 120: if the other accepts 120, both move there. If it refuses and suggests 140, both
// move to 140 provided this chunk accepts it. The checks come before the moves, so a false result
// leaves both chunks where they were.
bool CMeasureChunk::AlignWith(CUndoTransaction* transaction, CMeasureChunk* other) {
    if (!other) return false;
    const int32_t target = other->GetPosition();
    int32_t mine = target;
    if (CanMoveTo(target, &mine)) {
        MoveTo(transaction, target);
        return true;
    }
    int32_t theirs = mine;
    if (other->CanMoveTo(mine, &theirs)) {
        other->MoveTo(transaction, mine);
        MoveTo(transaction, mine);
        return true;
    }
    // The other chunk is not asked again, since this place is its own suggestion.
    if (CanMoveTo(theirs, nullptr)) {
        MoveTo(transaction, theirs);
        other->MoveTo(transaction, theirs);
        return true;
    }
    return false;
}

void CMeasureChunk::SetPosition(int32_t position) {
    m_position = position;
    // The measure's list may no longer stand in order.
    if (m_measure != nullptr) m_measure->ForgetChunkOrder();
}

void CMeasureChunk::Rearrange() {}

// The tag plays no part here; derived classes can tell tags apart.
bool CMeasureChunk::IsPreselectedFor(uint32_t tag) { return IsPreselected(); }

IPropertiesOwner* CMeasureChunk::GetPropertiesOwner() const {
    const CScore* score = GetScore();
    return score ? score->GetDocument() : nullptr;
}

void CMeasureChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction,
                              CPasteAssociationsMap* pasteMap, uint32_t filter, int32_t offset) {}

// Where no vertical event stands before the chunk, the interval starts at position 0 and time 0;
// where none follows, it ends at kMeasureEnd and the measure's duration. In a measure of duration
// 960 without such events, a chunk at 0x4000 gets time 480.
int32_t CMeasureChunk::GetTime() const {
    if (!m_measure) return 0;
    int32_t prevPosition = 0;
    int32_t prevTime = 0;
    if (CMeasureChunk* before = m_measure->GetPreviousChunk(this, kVerticalEventTag)) {
        prevPosition = before->GetPosition();
        prevTime = before->GetTime();
    }
    int32_t nextPosition = kMeasureEnd;
    int32_t nextTime = m_measure->GetMeasureDuration();
    if (CMeasureChunk* after = m_measure->GetNextChunk(this, kVerticalEventTag)) {
        nextPosition = after->GetPosition();
        nextTime = after->GetTime();
    }
    return InterpolateTime(m_position, prevPosition, prevTime, nextPosition, nextTime);
}

int32_t CMeasureChunk::GetX() const {
    if (!m_measure) return 0;
    // The position and the width are held in range where they enter; the place is kept within the
    // coordinate limit all the same, so that an offset added to it cannot overflow.
    const double x = m_measure->GetContentStart() + double(m_measure->GetContentWidth()) * m_position / kMeasureEnd;
    // The clamp works on the double, because converting one outside the int32_t range is
    // undefined.
    return static_cast<int32_t>(std::clamp(x, double(-qvrange::kCoordinateLimit), double(qvrange::kCoordinateLimit)));
}

CStaff* CMeasureChunk::GetStaff() { return m_measure ? m_measure->GetStaff() : nullptr; }

const CStaff* CMeasureChunk::GetStaff() const { return m_measure ? m_measure->GetStaff() : nullptr; }

CScore* CMeasureChunk::GetScore() { return m_measure ? m_measure->GetScore() : nullptr; }

const CScore* CMeasureChunk::GetScore() const { return m_measure ? m_measure->GetScore() : nullptr; }

int64_t CMeasureChunk::GetPlaceKey() const {
    // The position is signed and 32 bits wide, so columns 2^32 apart never overlap: even the
    // lowest position in column 2 sorts after the highest in column 1. A chunk without a measure
    // counts as column 0.
    const int64_t column = m_measure ? m_measure->GetColumnIndex() : 0;
    return column * (int64_t(1) << 32) + m_position;
}

bool CMeasureChunk::SetHidden(CUndoTransaction* transaction, bool hidden) {
    if (!transaction) {
        SetHiddenFlag(hidden);
        return true;
    }
    // Begin and Commit enclose both branches, so they stay paired even when the flag is set
    // directly.
    transaction->Begin(kStepChangeVisibility);
    if (transaction->IsRecording() && m_measure) {
        transaction->Add(std::make_unique<COpHideChunk>(this, hidden));
    } else {
        SetHiddenFlag(hidden);
    }
    return transaction->Commit();
}

bool CMeasureChunk::ChangeUncommonName(CUndoTransaction* transaction, const std::string& text) {
    if (transaction && transaction->IsRecording() && m_measure) {
        return transaction->Add(std::make_unique<COpMeasureChunkSetUncommonName>(this, text));
    }
    SetUncommonName(text);
    return true;
}

int32_t CMeasureChunk::InterpolateTime(int32_t position, int32_t prevPosition, int32_t prevTime,
                                       int32_t nextPosition, int32_t nextTime) {
    // The subtraction is done in 64 bits, and an empty or reversed interval returns before the
    // division. With events at 0x2000, time 240, and 0x6000, time 720, position 0x4000 gives 240 +
    // 8192 * 480 / 16384 = 480. A position outside the interval is extrapolated, hence the final
    // clamp.
    const int64_t span = int64_t(nextPosition) - prevPosition;
    if (span <= 0) return 0;
    const int64_t p = position < 0 ? 0 : position;
    const int64_t time = prevTime + (p - prevPosition) * (int64_t(nextTime) - prevTime) / span;
    return static_cast<int32_t>(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX));
}

// With content start 100 and width 200, x 150 gives 8192 (0x2000), and x 90 gives -1638. Results
// outside the measure are returned as they are, so callers limit them if they need to. A width of
// zero or less gives 0 instead of a division by zero.
int32_t CMeasureChunk::XToPosition(int32_t x, int32_t contentStart, int32_t contentWidth) {
    if (contentWidth <= 0) return 0;
    const double position = (double(x) - contentStart) / contentWidth * kMeasureEnd;
    return static_cast<int32_t>(std::clamp(std::trunc(position), double(INT32_MIN), double(INT32_MAX)));
}
