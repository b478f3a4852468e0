/*
 * Keeps a clef's kind, its open-string pitches and the back references to the measures and
 * vertical events that use it. Facts that depend on the kind come from one table, which pitch
 * mapping, glyph choice and the checked tool all read through the same lookup. Edits go through
 * operation objects that are recorded in a transaction or, for most edits, applied at once without
 * one. The user and event lists must match the links on the other side, because the destructor
 * walks them to clear the pointers that would otherwise outlive the clef.
 */
#include "score/symbols/signatures/ClefChunk.h"

#include <algorithm>
#include <array>

#include "score/ops/OpClef.h"
#include "score/ops/OpHideChunk.h"
#include "edit/UndoTransaction.h"
#include "platform/core/Assert.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/containers/StoredRanges.h"
#include "score/symbols/base/ColumnOrderedMeasures.h"
#include "score/symbols/marks/VeBaseChunk.h"
#include "score/containers/System.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/ChunkCodes.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// The clef's rectangle: one step below the bottom line to one step above the top line.
constexpr int32_t kBandTop = 0x8800900;
constexpr int32_t kBandBottom = 0x87FFF00;
// Its handle above the staff, which drags it sideways.
constexpr int32_t kHandleY = 0x800400;
constexpr int32_t kClefHandleClass = 2;

// Positions count steps from 0x8000, the bottom line. Kind 1 has middle C at 0x7FFE, two steps
// below it, and kind 2 at 0x800A, ten steps above it. A middleC of 0 marks a kind without pitch
// mapping, which is what HasPitchMapping tests.
struct TClefKindInfo {
    int32_t middleC;
    int32_t glyph;
    int32_t glyphPosition;
    int32_t tool;
};

// Indexed by kind - 1; a kind outside 1..11 behaves like kind 1.
constexpr std::array<TClefKindInfo, 11> kClefKinds = {{
    {0x7FFE, 1, 0x8002, 16447},
    {0x800A, 2, 0x8006, 16448},
    {0x8002, 4, 0x8002, 16449},
    {0x8004, 4, 0x8004, 16450},
    {0x8006, 4, 0x8006, 16451},
    {0x7FF7, 6, 0x8002, 16452},
    {0x8005, 7, 0x8002, 16453},
    {0x8003, 8, 0x8006, 16454},
    {0x8011, 9, 0x8006, 16455},
    {0, 10, 0x8004, 16553},
    {0, 11, 0x8006, 16447},
}};

// Callers may pass a kind straight from a file, since Read does not check its range; the fallback
// keeps the index within the table.
const TClefKindInfo& InfoOf(int32_t kind) {
    if (kind < 1 || kind > static_cast<int32_t>(kClefKinds.size())) kind = 1;
    return kClefKinds[kind - 1];
}

// Semitone pitches by string index, the lowest first, as used for a staff of six lines.
constexpr std::array<int32_t, 6> kSixStringTuning = {52, 57, 62, 67, 71, 76};

// The range leaves out tool 16553 of kind 10, so IsToolEnabled does not count that one as a clef
// tool.
constexpr int32_t kFirstClefTool = 16447;
constexpr int32_t kLastClefTool = 16455;

}  // namespace

CClefChunk::CClefChunk(uint32_t id) : CMeasureChunk(kTag, id) {}

CClefChunk::~CClefChunk() {
    // Each measure lets go through its own link, which takes it out of the list; from the last
    // user back, so that each leaves from the end.
    const std::vector<CMeasure*> startUsers = m_startUsers;
    // Copies, because clearing a measure's link changes the member lists while the loops run.
    const std::vector<CMeasure*> endUsers = m_endUsers;
    for (auto it = startUsers.rbegin(); it != startUsers.rend(); ++it) {
        // A measure that already points to another clef keeps that link.
        if ((*it)->GetStartClef() == this) (*it)->SetStartClef(nullptr);
    }
    for (auto it = endUsers.rbegin(); it != endUsers.rend(); ++it) {
        if ((*it)->GetEndClef() == this) (*it)->SetEndClef(nullptr);
    }
    m_startUsers.clear();
    m_endUsers.clear();
    // The vertical events hold the clef only while it lives.
    std::vector<CVeBaseChunk*> events;
    // The list is emptied before the events are told, so the loop runs over a local list that no
    // callback can change.
    events.swap(m_events);
    for (CVeBaseChunk* event : events) event->ForgetClef(this);
}

int32_t CClefChunk::MiddleCPosition(int32_t kind) { return InfoOf(kind).middleC; }

int32_t CClefChunk::GlyphKind(int32_t kind) { return InfoOf(kind).glyph; }

int32_t CClefChunk::GlyphPosition(int32_t kind) { return InfoOf(kind).glyphPosition; }

int32_t CClefChunk::CheckedToolOfKind(int32_t kind) { return InfoOf(kind).tool; }

int32_t CClefChunk::PositionToPitch(int32_t position) const {
    return position - MiddleCPosition(m_kind) + 35;
}

// Only the step within the octave is taken from pitch; the octave comes from its own argument.
// Pitch 37 with octave 5 in kind 1 gives 0x7FFE + 2 + 35 - 35 = 0x8000, the bottom line.
int32_t CClefChunk::PitchToPosition(int32_t pitch, int32_t octave) const {
    return MiddleCPosition(m_kind) + pitch % 7 + 7 * octave - 35;
}

// A negative index is ignored. An index past the end grows the list, and the entries in between
// become 0.
void CClefChunk::SetStringPitch(int index, int32_t pitch) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= m_stringPitches.size()) m_stringPitches.resize(index + 1, 0);
    m_stringPitches[index] = pitch;
}

bool CClefChunk::SetStringPitchUndoable(CUndoTransaction* transaction, int index, int32_t pitch) {
    return RecordOrApply<COpClefTabStringPitch>(transaction, this, index, pitch);
}

// A stored pitch wins over the default. Without a measure the staff counts as having five lines,
// which selects the lower default tuning.
int32_t CClefChunk::GetStringPitch(int index) const {
    if (index >= 0 && static_cast<size_t>(index) < m_stringPitches.size()) return m_stringPitches[index];
    const int lines = m_measure != nullptr ? m_measure->GetLineCount() : 5;
    return DefaultStringPitch(index, lines);
}

// Any line count other than six lowers the tuning by an octave of 12 semitones: index 0 gives 52
// on six lines and 40 on four. An index outside 0 to 5 gives 0.
int32_t CClefChunk::DefaultStringPitch(int index, int lineCount) {
    if (index < 0 || index >= static_cast<int>(kSixStringTuning.size())) return 0;
    return lineCount == 6 ? kSixStringTuning[index] : kSixStringTuning[index] - 12;
}

// The caller's id is how the new clef is found again after the operation, so it must not belong to
// another chunk of the measure. Returns null when the operation is refused or no clef with that id
// turns up.
CClefChunk* CClefChunk::InsertClef(CUndoTransaction* transaction, CMeasure* measure, int32_t position,
                                   uint32_t id) {
    if (measure == nullptr) return nullptr;
    if (!RecordOrApply<COpClefIns>(transaction, measure, position, id)) return nullptr;
    return dynamic_cast<CClefChunk*>(measure->FindChunkById(id));
}

bool CClefChunk::ChangeKind(CUndoTransaction* transaction, int32_t kind) {
    // A transaction that is not recording is treated like none at all: the change is made
    // directly.
    if (transaction != nullptr && transaction->IsRecording()) {
        return transaction->Add(std::make_unique<COpClefChg>(this, kind));
    }
    // Made directly, the change answers false.
    COpClefChg::Execute(this, kind);
    return false;
}

// The list is kept in column order, so users have to go in and out through these methods rather
// than by appending.
void CClefChunk::AddUser(CMeasure* measure, bool end) {
    if (measure == nullptr) return;
    column_order::Insert(end ? m_endUsers : m_startUsers, measure);
}

void CClefChunk::RemoveUser(CMeasure* measure, bool end) {
    // A measure is in the list at most once.
    column_order::Remove(end ? m_endUsers : m_startUsers, measure);
}

bool CClefChunk::ListsUser(const CMeasure* measure, bool end) const {
    return column_order::Contains(end ? m_endUsers : m_startUsers, measure);
}

void CClefChunk::AddVerticalEvent(CVeBaseChunk* event) {
    // Only CVeBaseChunk::SetClef adds, and only when the event's clef changes to this one: the event
    // is not in the list yet, so a measure of many events links them in linear time.
    if (event == nullptr) return;
    event->m_clefSlot = static_cast<uint32_t>(m_events.size());
    m_events.push_back(event);
}

void CClefChunk::RemoveVerticalEvent(CVeBaseChunk* event) {
    // The event knows its slot: the last event takes it over, so that tearing down a staff that
    // keeps one clef is linear.
    size_t slot = event != nullptr ? event->m_clefSlot : 0;
    // The slot is only a hint. If it does not lead back to this event, a search decides, and an
    // event that is not listed changes nothing. A null event ends here too, since null is never
    // added.
    if (slot >= m_events.size() || m_events[slot] != event) {
        const auto found = std::find(m_events.begin(), m_events.end(), event);
        if (found == m_events.end()) return;
        slot = static_cast<size_t>(found - m_events.begin());
    }
    // The order of events is not kept. Removing B from A, B, C, D moves D into slot 1 and leaves
    // A, D, C; D's own slot number must follow, or its later removal would need the search.
    m_events[slot] = m_events.back();
    m_events[slot]->m_clefSlot = static_cast<uint32_t>(slot);
    m_events.pop_back();
}

bool CClefChunk::CommitPreselection() {
    SetSelected(IsPreselected());
    return IsPreselected();
}

// The fields must be read in the order WriteBody writes them. Files before version 585 carry no
// string pitches, so the list stays empty and GetStringPitch falls back to the defaults.
void CClefChunk::Read(CEnfReader& reader) {
    CMeasureChunk::Read(reader);
    m_kind = reader.ReadU8();
    m_hidden = reader.ReadU8() != 0 ? 1 : 0;
    m_stringPitches.clear();
    if (reader.GetVersion() >= 585) {
        const int count = reader.ReadU8();
        // The failure check ends the loop early when the data runs out, instead of adding up to
        // 255 entries from a failed reader.
        for (int i = 0; i < count && !reader.HasFailed(); ++i) m_stringPitches.push_back(reader.ReadU8());
    }
}

void CClefChunk::WriteBody(CEnfWriter& writer) {
    CMeasureChunk::WriteBody(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(m_kind), 1);
    writer.WriteBigEndian(m_hidden != 0 ? 1 : 0, 1);
    // The count is stored in one byte, so pitches beyond the first 255 are not written.
    const size_t count = std::min<size_t>(m_stringPitches.size(), 255);
    writer.WriteBigEndian(static_cast<uint32_t>(count), 1);
    for (size_t i = 0; i < count; ++i) writer.WriteBigEndian(static_cast<uint32_t>(m_stringPitches[i]), 1);
}

// Without a transaction the clef is deleted at once. Otherwise the preparing steps and the
// deletion sit between one Begin and Commit and so form a single step for the user.
TDeletion CClefChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    if (transaction == nullptr) return COpClefDel::Execute(this);
    transaction->Begin(kStepDeleteClef);
    if (transaction->IsRecording()) {
        // Bring the clef to the state of a new clef first, so that undoing the deletion restores it.
        transaction->Add(std::make_unique<COpClefChg>(this, kTreble));
        transaction->Add(std::make_unique<COpHideChunk>(this, false));
        // A copy, so that the loop does not depend on a list which its own steps may write to.
        const std::vector<int32_t> pitches = m_stringPitches;
        // Each pitch is set to the value it already has; the point is the record, which lets an
        // undo give the pitches back to the re-created clef.
        for (size_t i = 0; i < pitches.size(); ++i) SetStringPitchUndoable(transaction, int(i), pitches[i]);
    }
    // Nothing after this line touches a member, as the clef may no longer belong to its measure.
    TDeletion deleted = RecordOrDelete<COpClefDel>(transaction, this);
    transaction->Commit();
    return deleted;
}

// Kinds 10 and 11 refuse first, so even force cannot enable a tool on them. Otherwise bit 0 of
// force allows any tool, and so does context bit 0x100. With 0x10 alone tool 16450 is enabled but
// tool 0 is not; tool 0 needs 0x40, or 0x10 together with 0x10000.
bool CClefChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if (m_kind == kPercussion || m_kind == kTablature) return false;
    if ((force & 1) != 0) return true;
    const bool clefTool = tool >= kFirstClefTool && tool <= kLastClefTool;
    const uint32_t f = contextFlags;
    return ((f & 0x10) != 0 && clefTool) || ((f & 0x40) != 0 && (tool == 0 || clefTool)) ||
           (f & 0x100) != 0 || ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0);
}

int32_t CClefChunk::GetCheckedTool() { return CheckedToolOfKind(m_kind); }

void CClefChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawClef(*this, rect, flags);
}

void CClefChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                               std::vector<int32_t>& rects, uint32_t flags) {
    if (pool == nullptr) return;
    const bool area = (flags & kHitLineStartArea) != 0;
    // This clef shows as the copy in the line-start area, so a second rectangle here would make it
    // appear twice.
    if (!area && (flags & kHitLineStart) && m_position == 0) return;
    // GetX and the line's origin both lie within the coordinate limit: their sum fits.
    QV_ASSERT(xOrigin >= -qvrange::kCoordinateLimit && xOrigin <= qvrange::kCoordinateLimit);
    // Both area cases place the clef at the given origin; elsewhere its own place in the measure
    // is added.
    const int32_t x = area || (flags & kHitOpeningArea) ? xOrigin : GetX() + xOrigin;
    // The line-start copy has full width, the others half of it: 28 against 14 for a staff space
    // of 8. The opening-area bit only serves the placing above and is not passed on.
    pool->Add(this, x, kBandTop, x + GetWidth(staffSpace, !area), kBandBottom, x, flags & ~kHitOpeningArea, rects);
}

void CClefChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    if (pool == nullptr || rect == nullptr || (rect->flags & kHitLineStartArea)) return;
    const int32_t index = pool->Allocate();
    pool->Get(index)->Fill(rect->value, kHandleY, kClefHandleClass, this, kDragHorizontal);
    records.push_back(index);
}

// Position 0 is reserved for the clef that opens the measure. A clef at 40 dragged to -5 therefore
// stops at 1, while one already at 0 passes its position on unchanged.
void CClefChunk::MoveTo(CUndoTransaction* transaction, int32_t position) {
    if (m_position != 0 && position < 1) position = 1;
    CMeasureChunk::MoveTo(transaction, position);
}

bool CClefChunk::CanMoveTo(int32_t position, int32_t* limit) {
    if (m_measure == nullptr || position == m_position) return true;
    const int32_t unit = m_measure->GetSymbolUnit();
    // A distance of one and a quarter units: with a unit of 8 the gap is 10, so a next chunk at
    // 100 lets the clef go up to 90 and no further.
    const int32_t gap = unit + unit / 4;
    auto refuse = [&](int32_t at) {
        if (limit != nullptr) *limit = at;
        return false;
    };
    if (position > m_position) {
        // Vertical events are asked before clefs, so theirs is the limit reported when both stand
        // in the way. The limit is written only on refusal.
        for (uint32_t tag : {kVerticalEventTag, kTag}) {
            CMeasureChunk* next = m_measure->GetNextChunk(this, tag);
            if (next != nullptr && next->GetPosition() - gap < position)
                return refuse(next->GetPosition() - gap);
        }
    } else {
        for (uint32_t tag : {kVerticalEventTag, kTag}) {
            CMeasureChunk* previous = m_measure->GetPreviousChunk(this, tag);
            if (previous != nullptr && previous->GetPosition() + gap > position) {
                return refuse(previous->GetPosition() + gap);
            }
        }
    }
    return true;
}

void CClefChunk::PasteCopy(CMeasure* target, CUndoTransaction* transaction, CPasteAssociationsMap* pasteMap,
                           uint32_t filter, int32_t offset) {
    if (target == nullptr || transaction == nullptr) return;
    if (filter != 0) {
        auto byte = [filter](int n) { return (filter >> (8 * (n - 1))) & 0xFF; };
        // A filter lets the clef through if byte 4 is set, or bytes 3 and 1 both are: 0x01000000
        // and 0x00010001 pass, 0x00010000 does not.
        if (byte(4) == 0 && (byte(3) == 0 || byte(1) == 0)) return;
    }
    // Summed in 64 bits so that a large offset cannot overflow before the loop brings it down.
    int64_t position = int64_t(offset) + m_position;
    // Each full measure length carries the copy into the next measure. A position of exactly
    // kMeasureEnd stays where it is, and running out of measures pastes nothing.
    while (position > kMeasureEnd) {
        position -= kMeasureEnd;
        target = target->GetNextMeasure();
        if (target == nullptr) return;
    }
    const uint32_t id = static_cast<uint32_t>(transaction->NextObjectId());
    if (!transaction->Add(std::make_unique<COpClefIns>(target, int32_t(position), id))) return;
    auto* copy = dynamic_cast<CClefChunk*>(target->FindChunkById(id));
    if (copy == nullptr) return;
    // The inserted clef does not yet have this one's kind and pitches, so both follow as steps of
    // the same transaction, after the insertion they depend on.
    transaction->Add(std::make_unique<COpClefChg>(copy, m_kind));
    for (size_t i = 0; i < m_stringPitches.size(); ++i) {
        copy->SetStringPitchUndoable(transaction, int(i), m_stringPitches[i]);
    }
}
