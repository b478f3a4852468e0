/*
 * Manages a column of a measure: up to four voices at one position, with an arpeggio, lyrics and
 * visitors on the neighbouring staves in a record made on demand. Methods that move voices keep
 * slots, voice numbers and back links in agreement and then retime the music. The measure's
 * accidental pass hands a running table from column to column through ApplyAccidentals, and later
 * queries search back for the nearest kept table. On loading, Read stores ids, ResolveLink claims
 * the objects they name, and DropAfterLoad gives up a column that stayed without voices.
 */
#include "score/symbols/marks/VerticalEventChunk.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "edit/UndoTransaction.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "edit/ObjectIdCounter.h"
#include "platform/core/Assert.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/StoredRanges.h"
#include "score/containers/System.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/ops/OpVerticalEvent.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VisitingVe.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/TempoChunkData.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

// While a column's heads refresh their alterations in the measure's pass, the table in force after
// the column is the pass's running one: the heads read it from here instead of searching back
// through the measure for the last column that kept a table (which made each pass quadratic).
thread_local const CVerticalEventChunk* t_refreshing = nullptr;
thread_local const CVeBaseChunk::TAccidentalTable* t_running = nullptr;

// Publishes the running table for the length of one refresh. The former pair is saved and put
// back, so a refresh started inside another one leaves the outer one intact. The table belongs to
// the caller of the pass, so the pointer must not outlive the scope.
class TRunningTableScope {
public:
    TRunningTableScope(const CVerticalEventChunk* column, const CVeBaseChunk::TAccidentalTable* running)
        : m_column(t_refreshing), m_running(t_running) {
        t_refreshing = column;
        t_running = running;
    }
    ~TRunningTableScope() {
        t_refreshing = m_column;
        t_running = m_running;
    }
    // A copy would restore the former pair a second time, at the wrong moment.
    TRunningTableScope(const TRunningTableScope&) = delete;
    TRunningTableScope& operator=(const TRunningTableScope&) = delete;

private:
    const CVerticalEventChunk* m_column;
    const CVeBaseChunk::TAccidentalTable* m_running;
};

// Reference list of the voice ids (entries 0..3) and the arpeggio id (entry 4).
constexpr int kVoiceRefList = 2;

// The column's rectangle before its voices widen it (top above bottom: empty).
constexpr int32_t kEmptyTop = 0x20FFFF00;
constexpr int32_t kEmptyBottom = 0x1000000;
// The staff's lines, for a column without drawn voices.
constexpr int32_t kFiveLineBottom = 0x8800000;
constexpr int32_t kFiveLineTop = 0x8800800;
// The lyric marker: a band 16 to 11 steps below the bottom line.
constexpr int32_t kLyricMarkerBottom = 0x87FF000;
constexpr int32_t kLyricMarkerTop = 0x87FF500;
// The column's two linked handles above and below the staff, which drag the column sideways.
constexpr int32_t kHandleAbove = 0x801200;
constexpr int32_t kHandleBelow = 0x7FF600;
constexpr int32_t kColumnHandleClass = 2;
// The handle of a staff's lyric lines on a line of music.
constexpr int32_t kLyricHandleClass = 1;
constexpr int kArpeggioEntry = 4;

// Undo step name.

// Palette tools and editor context bits of the column.
constexpr int32_t kToolDecel = 16552;
constexpr int32_t kToolLyric = 16530;
constexpr int32_t kToolFirstNote = 16400;
constexpr int32_t kToolLastNote = 16408;
constexpr int32_t kToolFirstGraceNote = 16404;
constexpr int32_t kToolLastGraceNote = 16406;
constexpr uint32_t kContextAll = 0x1000;
constexpr uint32_t kContextColumns = 0x2000;
// Highest fret a hand position may name; a column before with a higher lowest fret gives none.
constexpr int32_t kHighestHandFret = 24;

bool IsVoiceTag(uint32_t tag) {
    return tag == enf::Tag("rest") || tag == enf::Tag("stem") || tag == enf::Tag("tstm");
}

bool ToolInRange(int32_t tool, int32_t first, int32_t last) { return tool >= first && tool <= last; }

}  // namespace

// A column is a 176-byte heap block: a score holds several per measure and frees them all at once.
// The size holds with libstdc++ on a 64-bit target; other standard libraries size their vectors and
// pointers otherwise.
#if defined(__GLIBCXX__) && UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(CVerticalEventChunk) <= 168);
#endif

CVerticalEventChunk::CVerticalEventChunk(uint32_t id) : CVeBaseChunk(kTag, id), m_voices(kVoices) {}

CVerticalEventChunk::~CVerticalEventChunk() {
    // The spanners the column lists forget it; a tempo line loses a member.
    for (CScoreObject* spanner : m_rare ? std::exchange(m_rare->spanners, {}) : std::vector<CScoreObject*>{}) {
        auto* data = dynamic_cast<CLongChunkData*>(spanner);
        if (data == nullptr) continue;
        data->ForgetListedBy(this);
        if (auto* line = dynamic_cast<CTempoChunkData*>(data)) line->RemoveMember(this);
    }
    SetDynamics(nullptr);
    // The visitors and the arpeggio let go of the column before its voices go.
    if (m_rare != nullptr) {
        // The visitors are owned by measures on other staves, so they are told to forget the
        // column but are not freed here. The column's pointers are already null when they are
        // told.
        for (CVisitingVe* visitor : {std::exchange(m_rare->visitorAbove, nullptr),
                                     std::exchange(m_rare->visitorBelow, nullptr)}) {
            if (visitor != nullptr) visitor->ForgetOwner();
        }
        // The arpeggio is unlinked while it is still alive and is destroyed at the end of this
        // statement.
        if (std::unique_ptr<CArpeggioChunk> arpeggio = std::move(m_rare->arpeggio)) arpeggio->LinkVerticalEvent(nullptr);
    }
    // Each voice is out of its slot before it goes. The record, with the syllables, goes after
    // the voices, in the order they were made.
    for (int32_t i = 0; i < kVoices; ++i) m_voices.take(i).reset();
    m_rare.reset();
}

// Creates the record at the first write. Code that merely reads tests m_rare instead, so that a
// plain column pays for one pointer.
CVerticalEventChunk::TRareLinks& CVerticalEventChunk::Rare() {
    if (!m_rare) m_rare = std::make_unique<TRareLinks>();
    return *m_rare;
}

// The value -1 does not create a record, so resetting a column that never had one costs no
// allocation.
void CVerticalEventChunk::SetVerseBeingEdited(int32_t verse) {
    if (m_rare || verse != -1) Rare().verseBeingEdited = verse;
}

void CVerticalEventChunk::SetDynamics(CDynaSymbolChunk* mark) {
    if (mark == m_dynamics) return;
    if (CDynaSymbolChunk* old = m_dynamics) {
        // The link is cleared before the old mark is told, so the column no longer points at it if
        // the mark looks back.
        m_dynamics = nullptr;
        old->RemoveVerticalEvent(this);
    }
    m_dynamics = mark;
    if (mark != nullptr) mark->AddVerticalEvent(this);
}

// Takes at most one arpeggio. The argument is owned by value, so a refused arpeggio is destroyed
// and the caller gets null.
CArpeggioChunk* CVerticalEventChunk::AddArpeggio(std::unique_ptr<CArpeggioChunk> arpeggio) {
    if (arpeggio == nullptr || GetArpeggio() != nullptr) return nullptr;
    QV_ASSERT(arpeggio->GetVerticalEvent() == nullptr);
    CArpeggioChunk* added = (Rare().arpeggio = std::move(arpeggio)).get();
    // The link has to be in place before Recompute, which works out the arpeggio for the column it
    // belongs to.
    added->LinkVerticalEvent(this);
    RefreshArpeggio();
    added->Recompute();
    // The MIDI side gives a new arpeggio its group and spreads the chord.
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(GetMeasure())) sync->CreateMidiEventForChunk(*this);
    return added;
}

std::unique_ptr<CArpeggioChunk> CVerticalEventChunk::DetachArpeggio() {
    CArpeggioChunk* arpeggio = GetArpeggio();
    if (arpeggio == nullptr) return nullptr;
    QV_ASSERT(arpeggio->GetVerticalEvent() == this);
    // Unlinked and recomputed while the column still owns it; only then does ownership pass to the
    // caller, which leaves the record's pointer null.
    arpeggio->LinkVerticalEvent(nullptr);
    arpeggio->Recompute();
    return std::move(m_rare->arpeggio);
}

void CVerticalEventChunk::RefreshArpeggio() {
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->Recompute();
}

uint32_t CVerticalEventChunk::GetArpeggioId() const {
    const CArpeggioChunk* arpeggio = GetArpeggio();
    return arpeggio != nullptr ? arpeggio->GetId() : 0;
}

// The id is drawn before the insertion, since it is the handle by which the new column is found
// afterwards. A recording transaction gets an operation that can be undone; otherwise the same
// insertion is executed directly.
CVerticalEventChunk* CVerticalEventChunk::InsertInMeasure(CUndoTransaction* transaction, CMeasure* measure,
                                                          int32_t position) {
    if (transaction == nullptr || measure == nullptr) return nullptr;
    const auto id = static_cast<uint32_t>(transaction->NextObjectId());
    if (transaction->IsRecording()) {
        transaction->Add(std::make_unique<COpMeasureChunkIns>(measure, kTag, position, id, 0));
    } else {
        COpMeasureChunkIns::Execute(measure, kTag, position, id, 0);
    }
    // The new event stands after the chunks of its place: looked for from the end back to there.
    const auto& chunks = measure->GetChunks();
    // The chunks are ordered by position, so the backward walk can stop at the first one before
    // the wanted place. It normally ends after a few steps.
    for (auto it = chunks.rbegin(); it != chunks.rend() && (*it)->GetPosition() >= position; ++it) {
        if ((*it)->GetId() == id) return dynamic_cast<CVerticalEventChunk*>(*it);
    }
    // Searches the whole measure by id in case the walk did not meet the column, and gives null
    // when it is not there.
    return dynamic_cast<CVerticalEventChunk*>(measure->FindChunkById(id));
}

// The column draws nothing of its own: its voices, lyrics and arpeggio draw themselves.
void CVerticalEventChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags,
                               int32_t extra) const {
    drawer.DrawVerticalEvent(*this, rect, flags, extra != 0);
}

int32_t CVerticalEventChunk::GetCheckedTool() { return 0; }

bool CVerticalEventChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    // Bit 0 of force disables every tool here, unlike for the tempo marks, where it enables them.
    if ((force & 1) != 0) return false;
    // Tools that this block does not decide fall through to the two context bits below.
    if ((contextFlags & kContextInsert) != 0) {
        if (tool == kToolRitenuto || tool == kToolAccelerando || tool == kToolDecel) return true;
        // Lyrics are refused on grace columns and in an ossia staff.
        if (tool == kToolLyric) return !IsGrace() && !(m_measure != nullptr && m_measure->IsInOssiaStaff());
        const bool free = FirstFreeVoice() >= 0;
        // A grace column takes just the tools 16404 to 16406 out of the note range 16400 to 16408,
        // and never a rest. Both kinds of column need a free voice slot.
        if (IsGrace()) {
            if (ToolInRange(tool, kToolFirstGraceNote, kToolLastGraceNote)) return free;
            if (ToolInRange(tool, kToolFirstRest, kToolLastRest)) return false;
        } else {
            if (ToolInRange(tool, kToolFirstNote, kToolLastNote)) return free;
            if (ToolInRange(tool, kToolFirstRest, kToolLastRest)) return free;
        }
    }
    if ((contextFlags & kContextAll) != 0) return true;
    return (contextFlags & kContextColumns) != 0;
}

// Hit rectangles belong to the layout pass.
void CVerticalEventChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                        std::vector<int32_t>& rects, uint32_t flags) {
    if (pool == nullptr) return;
    // GetX and the line's origin both lie within the coordinate limit: their sum fits.
    QV_ASSERT(xOrigin >= -qvrange::kCoordinateLimit && xOrigin <= qvrange::kCoordinateLimit);
    const int32_t x = GetX() + xOrigin;
    // Empty vertically until the voices widen it.
    const int32_t index = pool->Allocate();
    TChunkHitRect* rect = pool->Get(index);
    rect->Fill(this, x, 0, x + 1, 0, x);
    // Starting with the top beyond the bottom lets the first voice set both edges by a plain
    // minimum and maximum. If no voice does so, the inverted pair remains as a sign for the test
    // further down.
    rect->top = kEmptyTop;
    rect->bottom = kEmptyBottom;
    // The context carries the index of the column's rectangle, so that the voices can widen it
    // while they add their own to the same pool.
    THitRectContext context{pool, &rects, staffSpace, xOrigin, index};
    for (CDurationChunk* voice : m_voices) {
        // Hidden voices count only when the flags ask for hidden objects to be shown.
        if (voice == nullptr || (voice->IsHidden() && !(flags & kHitRectsShowHidden))) continue;
        voice->ComputeGeometry(context);
    }
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->AddLayoutBox(pool, x, staffSpace, rects, 0);
    // Fetched again by index, because the voices and the arpeggio may have allocated from the pool
    // since the first pointer was taken.
    rect = pool->Get(index);
    if (rect->top > rect->bottom) {
        // No voice drawn: the column covers the staff's lines.
        rect->top = kFiveLineBottom;
        // Vertical positions grow upwards and the rectangle's top holds the smaller number, so the
        // staff's bottom line goes into top and its top line into bottom.
        rect->bottom = kFiveLineTop;
    }
    rect->left -= 1;
    rect->top -= 1;
    rect->right += 1;
    rect->bottom += 1;
    // A narrow column is widened to the right only, so its left edge stays put. With a staff space
    // of 16 the least width is 18, or 9 for a grace column.
    const int32_t least = IsGrace() ? staffSpace * 9 / 16 : staffSpace * 9 / 8;
    if (rect->right - rect->left < least) rect->right = rect->left + least;
    rects.push_back(index);
}

void CVerticalEventChunk::AddLayoutMarker(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace,
                                          std::vector<int32_t>& rects) {
    if (pool == nullptr) return;
    QV_ASSERT(xOrigin >= -qvrange::kCoordinateLimit && xOrigin <= qvrange::kCoordinateLimit);
    // The marker stands 9/16 of a staff space right of the column, half the least width of a
    // normal column. It carries kLyricMarkerFlag so that CreateLayoutRecords can tell it from the
    // column's own rectangle.
    const int32_t x = GetX() + xOrigin + staffSpace * 9 / 16;
    pool->Add(this, x, kLyricMarkerBottom, x + 1, kLyricMarkerTop, x, kLyricMarkerFlag, rects);
}

void CVerticalEventChunk::AddLyricsRecord(CLayoutRecordPool* pool, std::vector<int32_t>& records, int32_t lyricLine) {
    if (pool == nullptr) return;
    const int32_t index = pool->Allocate();
    pool->Get(index)->Fill(0, lyricLine, kLyricHandleClass, this, kDragLyricLine);
    records.push_back(index);
}

void CVerticalEventChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records,
                                              TChunkHitRect* rect) {
    // A lyric marker also names the column as its owner, but it must not produce a second pair of
    // column handles.
    if (pool == nullptr || rect == nullptr || (rect->flags & kLyricMarkerFlag)) return;
    const int32_t upper = pool->Allocate();
    pool->Get(upper)->Fill(rect->value, kHandleAbove, kColumnHandleClass, this, kDragHorizontal);
    const int32_t lower = pool->Allocate();
    pool->Get(lower)->Fill(rect->value, kHandleBelow, kColumnHandleClass, this, kDragHorizontal);
    pool->Get(upper)->LinkTo(lower);
    records.push_back(upper);
    records.push_back(lower);
}

bool CVerticalEventChunk::IsPresent() const { return IsOccupied(); }

int32_t CVerticalEventChunk::GetTime() const { return m_time; }

// Covers the chunks the column itself owns, which are its voices and its arpeggio; null for other
// ids.
CChunk* CVerticalEventChunk::FindLinkedChunk(uint32_t id) {
    for (CDurationChunk* voice : m_voices) {
        if (voice && voice->GetId() == id) return voice;
    }
    if (CArpeggioChunk* arpeggio = GetArpeggio(); arpeggio != nullptr && arpeggio->GetId() == id) return arpeggio;
    return nullptr;
}

// Takes the voices, the arpeggio and the column away within one undo step. The order matters for
// undo, which runs backwards: the column has to be back before its arpeggio, lyrics and voices can
// return to it.
TDeletion CVerticalEventChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Without a transaction the change is made directly, as by one that does not record.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    CUndoTransaction* t = transaction != nullptr ? transaction : &direct;
    t->Begin(kStepDeleteVerticalEvent);
    for (CDurationChunk* voice : m_voices) {
        if (voice != nullptr) voice->Delete(t, kDeleteVoiceOnly);
    }
    if (t->IsRecording()) {
        // Recorded so that undoing the deletion restores them on the re-created column.
        SetGraceUndoable(t, false);
        // Each verse is written back with its own content, which changes nothing now but puts the
        // text into the step.
        for (int32_t verse = 0; verse < GetVerseCount(); ++verse) SetLyricUndoable(t, verse, GetLyrics()[verse]);
    }
    // The arpeggio goes through its own deletion (with its chain), so that undo brings it back.
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->Delete(t->IsRecording() ? t : nullptr, flag);
    // After this call just the local transaction and the result are used, so nothing here depends
    // on the column still existing.
    TDeletion deleted = CMeasureChunk::Delete(t, flag);
    t->Commit();
    return deleted;
}

// ---------------------------------------------------------------------------------------------
// Selection

void CVerticalEventChunk::ClearPreselected() {
    CVeBaseChunk::ClearPreselected();
    for (CDurationChunk* voice : m_voices) {
        if (voice) voice->ClearPreselected();
    }
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->ClearPreselected();
}

void CVerticalEventChunk::SetSelected(bool value) {
    CVeBaseChunk::SetSelected(value);
    for (CDurationChunk* voice : m_voices) {
        if (voice) voice->SetSelected(value);
    }
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->SetSelected(value);
}

bool CVerticalEventChunk::CommitPreselection() {
    bool any = false;
    for (CDurationChunk* voice : m_voices) {
        // The call stands first in the condition, so every voice commits its preselection even
        // after one has already reported a selection.
        if (voice && voice->CommitPreselection()) any = true;
    }
    // The arpeggio keeps its own selection; only the voices select the column.
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->CommitPreselection();
    // The column's own flag is derived from the voices and is cleared when none of them was
    // selected.
    m_selected = any ? 1 : 0;
    return any;
}

void CVerticalEventChunk::ClearMark() {
    ClearMarked();
    for (CDurationChunk* voice : m_voices) {
        if (voice) voice->ClearMark();
    }
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->ClearMarked();
}

bool CVerticalEventChunk::IsInSelection() { return HasPreselectedVoice(); }

// Tag 0 accepts a preselected voice of whatever type; another tag must match the voice's exactly.
bool CVerticalEventChunk::IsPreselectedFor(uint32_t tag) {
    for (CDurationChunk* voice : m_voices) {
        if (voice && voice->IsPreselected() && (tag == 0 || voice->GetTag() == tag)) return true;
    }
    return false;
}

bool CVerticalEventChunk::HasPreselectedVoice() const {
    return std::any_of(m_voices.begin(), m_voices.end(),
                       [](const CDurationChunk* voice) { return voice && voice->IsPreselected(); });
}

// Slots are voice numbers from 0. Empty slots are skipped, and voices not listed keep their state
// unless deselectOthers is set.
void CVerticalEventChunk::SelectVoices(const std::vector<int32_t>& slots, bool deselectOthers) {
    for (int32_t i = 0; i < kVoices; ++i) {
        CDurationChunk* voice = m_voices[i];
        if (voice == nullptr) continue;
        if (std::find(slots.begin(), slots.end(), i) != slots.end()) {
            voice->SetSelected(true);
            m_selected = 1;
        } else if (deselectOthers) {
            voice->SetSelected(false);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Measure placement

void CVerticalEventChunk::JoinedMeasure() { GetMeasure()->UpdateClefsAndAccidentals(); }

void CVerticalEventChunk::SetPosition(int32_t position) {
    CVeBaseChunk::SetPosition(position);
    for (CDurationChunk* voice : m_voices) {
        if (voice) voice->RefreshLayout();
    }
    // The visitors stand where the column stands, also when undo puts it back.
    if (m_rare) {
        // The visitors are moved without a transaction: undoing the column's move comes through
        // SetPosition again and takes them along. The comparison spares visitors that already
        // stand there.
        for (CVisitingVe* visitor : {m_rare->visitorAbove, m_rare->visitorBelow}) {
            if (visitor != nullptr && visitor->GetPosition() != position) visitor->MoveTo(nullptr, position);
        }
    }
}

void CVerticalEventChunk::LeaveMeasure(TRemovedList* collect) {
    // The caller's list receives the ids of the voices and of their heads and frets, since these
    // leave the score together with the column.
    if (collect != nullptr) {
        for (CDurationChunk* voice : m_voices) {
            if (voice == nullptr) continue;
            collect->push_back(voice->GetId());
            std::vector<CNoteChunk*> heads;
            voice->CollectNotes(heads);
            for (const CNoteChunk* head : heads) collect->push_back(head->GetId());
            if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(voice)) {
                for (const CTabulatureNoteChunk* fret : tab->GetTabNotes()) collect->push_back(fret->GetId());
            }
        }
    }
    if (m_rare) {
        // The loop goes over the addresses of the two pointers so that each can be cleared before
        // its visitor is told and destroyed. Otherwise the record would hold a dangling pointer.
        for (CVisitingVe** side : {&m_rare->visitorAbove, &m_rare->visitorBelow}) {
            CVisitingVe* visitor = *side;
            *side = nullptr;
            if (visitor == nullptr) continue;
            visitor->ForgetOwner();
            // The visitors stand for this event elsewhere and end with it.
            std::unique_ptr<CMeasureChunk> gone = visitor->TakeFromMeasure(nullptr);
        }
    }
    CVeBaseChunk::LeaveMeasure(collect);
}

void CVerticalEventChunk::Rearrange() {
    for (CDurationChunk* voice : m_voices) {
        if (voice) voice->RearrangeNotes();
    }
}

// Moving to 480 puts the end anchors at 481 and the start anchors at 479. Anchors move first and
// through the same transaction, so one undo takes the whole move back.
void CVerticalEventChunk::MoveTo(CUndoTransaction* transaction, int32_t position) {
    // Anchors stay just outside the column, so that the walk between them still takes it.
    MoveEndAnchors(transaction, position + 1, false, false);
    MoveStartAnchors(transaction, position - 1, false, false);
    // The columns of a chord's arpeggio chain move as one.
    if (CArpeggioChunk* arpeggio = GetArpeggio()) {
        arpeggio->MoveChain(transaction, position, true, true);
    } else {
        MoveColumn(transaction, position);
    }
}

// Moves this column alone, without its anchors and without asking the arpeggio. It is separate
// from MoveTo because that one starts the move of the whole chain.
void CVerticalEventChunk::MoveColumn(CUndoTransaction* transaction, int32_t position) {
    CVeBaseChunk::MoveTo(transaction, position);
}

bool CVerticalEventChunk::CanMoveTo(int32_t position, int32_t* suggestion) {
    int32_t allowed = position;
    bool free = ClampPosition(position, &allowed);
    // The chain is asked only when this column could take the wanted position itself. If another
    // member blocks the move, the current position is suggested, since the chain can at least stay
    // where it is.
    if (CArpeggioChunk* arpeggio = GetArpeggio(); free && arpeggio != nullptr && !arpeggio->CanMoveChainTo(position, true, true)) {
        allowed = m_position;
        free = false;
    }
    if (suggestion != nullptr) *suggestion = allowed;
    return free;
}

// Keeps the column at least a gap away from its neighbouring columns and clefs, and never before
// position 1. Returns true when the wanted position is free, and otherwise stores the nearest
// allowed one. With a symbol unit of 100 the gap is 125, so a column at 300 with the next one at
// 600 that wants 550 is held at 475. The arithmetic runs in 64 bits so that sums near the limits
// do not overflow.
bool CVerticalEventChunk::ClampPosition(int32_t wanted, int32_t* allowed) const {
    bool free = true;
    int64_t q = wanted;
    int64_t gap = 1;
    if (m_measure != nullptr) {
        const int64_t w = m_measure->GetSymbolUnit();
        gap = std::max<int64_t>(1, w + w / 4);
    }
    if (q < 1) {
        q = 1;
        free = false;
    }
    const int64_t current = m_position;
    // Only the neighbours in the direction of the move are checked, so a column that already
    // stands too close on the other side can still move away.
    if (m_measure != nullptr && q > current) {
        if (const CMeasureChunk* next = m_measure->GetNextChunk(this, kTag)) {
            if (next->GetPosition() - gap < q) {
                // The maximum keeps a crowded column from being pushed backwards: at 300 with the
                // next one at 400, the limit of 275 lies behind it and it stays at 300.
                q = std::max(current, next->GetPosition() - gap);
                free = false;
            }
        }
        const CMeasureChunk* clef = m_measure->GetNextChunk(this, CClefChunk::kTag);
        // A clef at position 0 stands at the start of the measure and sets no limit.
        if (clef != nullptr && clef->GetPosition() != 0 && clef->GetPosition() - gap < q) {
            q = std::max(current, clef->GetPosition() - gap);
            free = false;
        }
    }
    if (m_measure != nullptr && q < current) {
        if (const CMeasureChunk* previous = m_measure->GetPreviousChunk(this, kTag)) {
            if (previous->GetPosition() + gap > q) {
                // Mirrors the case above: the minimum keeps a column that already stands too close
                // from being pushed to the right when it was to go left.
                q = std::min(current, previous->GetPosition() + gap);
                free = false;
            }
        }
        const CMeasureChunk* clef = m_measure->GetPreviousChunk(this, CClefChunk::kTag);
        if (clef != nullptr && clef->GetPosition() != 0 && clef->GetPosition() + gap > q) {
            q = std::min(current, clef->GetPosition() + gap);
            free = false;
        }
    }
    if (allowed != nullptr) *allowed = static_cast<int32_t>(q);
    return free;
}

// ---------------------------------------------------------------------------------------------
// Clefs and accidentals

void CVerticalEventChunk::ApplyAccidentals(TAccidentalTable& running, int32_t staffSelector) {
    // For heads on another staff the given table belongs to that staff, so m_after, which
    // describes the own staff, is left alone.
    if (staffSelector != StaffPosition::kOwnStaff) {
        ApplyHeadAccidentals(running, staffSelector);
        RefreshHeadAlterations(staffSelector);
        return;
    }
    // Heads written on the staff above or below take that staff's clef and accidentals through a
    // visitor there.
    for (int32_t selector : {StaffPosition::kStaffAbove, StaffPosition::kStaffBelow}) {
        // Visitors are created at the first need, when a head is found on the other staff and none
        // stands there yet.
        if (FindVisitingVe(selector) == nullptr && HasHeadsOn(selector)) GetVisitingVe(selector);
    }
    // The copy is needed for the comparison after the heads have written into the running table.
    const TAccidentalTable before = running;
    ApplyHeadAccidentals(running, staffSelector);
    // Only a column whose heads change the table keeps a copy of it.
    if (running == before) {
        // An old table has to go, or later columns would find it when they search back and read
        // accidentals that no longer hold. With a sharp in the first of three columns, just the
        // first keeps a table, and the other two find it there.
        m_after.reset();
    } else if (m_after) {
        *m_after = running;
    } else {
        m_after = std::make_unique<TAccidentalTable>(running);
    }
    const TRunningTableScope scope(this, &running);
    RefreshHeadAlterations(staffSelector);
}

bool CVerticalEventChunk::HasHeadsOn(int32_t staffSelector) const {
    for (const CDurationChunk* voice : m_voices) {
        // The loop ends at once for an empty slot, because the first note is then null and the
        // voice is not asked for a next one.
        for (CNoteChunk* note = voice ? voice->GetFirstNote() : nullptr; note; note = voice->GetNextNote(note)) {
            if (StaffPosition::Selector(note->GetPitch()) == staffSelector) return true;
        }
    }
    return false;
}

void CVerticalEventChunk::ApplyHeadAccidentals(TAccidentalTable& running, int32_t staffSelector) {
    for (CDurationChunk* voice : m_voices) {
        auto* stem = dynamic_cast<CStemChunk*>(voice);
        if (stem == nullptr) continue;
        // The diatonic steps are refreshed first because the table is indexed by them, and a
        // changed clef or pitch would otherwise write into the wrong entry. The same table passes
        // through the voices in slot order. Rests and tablature stems fail the cast and take no
        // part.
        stem->RefreshDiatonicSteps(staffSelector);
        stem->CollectAccidentalState(running, staffSelector);
    }
}

// Runs as a second round over the voices, after ApplyHeadAccidentals, so that a head also sees
// accidentals set by voices in later slots.
void CVerticalEventChunk::RefreshHeadAlterations(int32_t staffSelector) {
    for (CDurationChunk* voice : m_voices) {
        if (auto* stem = dynamic_cast<CStemChunk*>(voice)) stem->RefreshAlterations(staffSelector);
    }
}

CVisitingVe* CVerticalEventChunk::FindVisitingVe(int32_t staffSelector) const {
    if (!m_rare) return nullptr;
    if (staffSelector == StaffPosition::kStaffAbove) return m_rare->visitorAbove;
    if (staffSelector == StaffPosition::kStaffBelow) return m_rare->visitorBelow;
    return nullptr;
}

// Returns the visitor on the neighbouring staff and creates it when needed. The result is null for
// the own staff, without a neighbouring measure, or when the column stands in no staff that can
// give out ids.
CVisitingVe* CVerticalEventChunk::GetVisitingVe(int32_t staffSelector) {
    if (staffSelector != StaffPosition::kStaffAbove && staffSelector != StaffPosition::kStaffBelow) return nullptr;
    if (CVisitingVe* visitor = FindVisitingVe(staffSelector)) return visitor;
    if (m_measure == nullptr || m_measure->GetStaff() == nullptr) return nullptr;
    CMeasure* other = staffSelector == StaffPosition::kStaffAbove ? m_measure->GetMeasureAbove(false)
                                                                  : m_measure->GetMeasureBelow(false);
    CObjectIdCounter* counter = m_measure->GetStaff()->GetIdCounter();
    if (other == nullptr || counter == nullptr) return nullptr;
    auto made = std::make_unique<CVisitingVe>(static_cast<uint32_t>(counter->Next()), this, staffSelector);
    // The visitor takes the column's position before it enters the other measure, so it is put in
    // at the right place among that measure's chunks.
    made->SetPosition(m_position);
    // The pointer is recorded before the other measure adopts the visitor and runs its pass, so
    // that lookups made during the pass already find it. Ownership goes to that measure; the
    // column keeps a plain pointer.
    CVisitingVe** side = staffSelector == StaffPosition::kStaffAbove ? &Rare().visitorAbove : &Rare().visitorBelow;
    *side = made.get();
    other->AdoptChunk(std::move(made));
    other->UpdateClefsAndAccidentals();
    return *side;
}

// Clears whichever side points at this visitor; one that is not the column's own changes nothing.
void CVerticalEventChunk::ForgetVisitingVe(const CVisitingVe* visitor) {
    if (visitor == nullptr || !m_rare) return;
    if (m_rare->visitorAbove == visitor) m_rare->visitorAbove = nullptr;
    if (m_rare->visitorBelow == visitor) m_rare->visitorBelow = nullptr;
}

void CVerticalEventChunk::ForwardToVoices(IChunkDrawer& drawer, int32_t staffOffset) const {
    // Each voice decides by the offset which of its notes need ledger lines on that staff.
    for (const CDurationChunk* voice : m_voices) {
        if (voice) voice->DrawLedgerLines(drawer, staffOffset);
    }
}

void CVerticalEventChunk::CollectNotes(std::vector<std::pair<CNoteChunk*, int32_t>>& notes) {
    for (CDurationChunk* voice : m_voices) {
        if (auto* stem = dynamic_cast<CStemChunk*>(voice)) stem->CollectHeadsWithKeys(notes);
    }
}

namespace {

// The measure of the column's place on the staff the selector names, as const as the one given.
template <class Measure>
Measure* MeasureForStaff(Measure* measure, int32_t staffSelector) {
    if (measure == nullptr) return nullptr;
    if (staffSelector == StaffPosition::kStaffAbove) return measure->GetMeasureAbove(false);
    if (staffSelector == StaffPosition::kStaffBelow) return measure->GetMeasureBelow(false);
    return measure;
}

// The flat table counts steps upwards, seven to an octave: entry 38 goes to octave 5, step 3.
CVeBaseChunk::TAccidentalTable KeyTable(const CMeasure& measure) {
    const auto flat = measure.MakeAccidentalTable();
    CVeBaseChunk::TAccidentalTable table{};
    for (int i = 0; i < CMeasure::kAccidentalTableSize; ++i) table[i / 7][i % 7] = static_cast<int8_t>(flat[i]);
    return table;
}

// Steps outside the eleven octaves, below 0 or from 77 on, count as unaltered.
int32_t Lookup(const CVeBaseChunk::TAccidentalTable& table, int32_t step) {
    if (step < 0 || step / 7 >= 11) return 0;
    return table[step / 7][step % 7];
}

}  // namespace

CClefChunk* CVerticalEventChunk::GetClefForStaff(int32_t staffSelector) const {
    // A visitor is used only while it stands in a measure. Otherwise the neighbouring measure is
    // asked for its clef at this position, and the default clef is the last resort, so the result
    // is never null.
    if (const CVisitingVe* visitor = FindVisitingVe(staffSelector); visitor != nullptr && visitor->GetMeasure() != nullptr)
        return visitor->GetClef();
    if (staffSelector == StaffPosition::kStaffAbove || staffSelector == StaffPosition::kStaffBelow) {
        const CMeasure* other = MeasureForStaff(m_measure, staffSelector);
        CClefChunk* clef = other != nullptr ? other->GetClefAt(m_position) : nullptr;
        return clef != nullptr ? clef : GetDefaultClef();
    }
    return GetClef();
}

CVeBaseChunk::TAccidentalTable CVerticalEventChunk::GetAccidentalState(int32_t staffSelector) const {
    // A visitor knows the running accidentals of its staff. Without one, no more than the other
    // measure's key signature is known, and without a measure the table is all naturals.
    if (const CVisitingVe* visitor = FindVisitingVe(staffSelector)) return visitor->GetAccidentalsAfter();
    if (staffSelector == StaffPosition::kStaffAbove || staffSelector == StaffPosition::kStaffBelow) {
        const CMeasure* other = MeasureForStaff(m_measure, staffSelector);
        return other != nullptr ? KeyTable(*other) : TAccidentalTable{};
    }
    if (const TAccidentalTable* table = InForce(true)) return *table;
    return m_measure != nullptr ? KeyTable(*m_measure) : TAccidentalTable{};
}

// Finds the table in force after this column, or before it when withThis is false. The column's
// own table comes first, then the running one of a refresh in progress, then the search back. Null
// tells the caller to use the key signature.
const CVeBaseChunk::TAccidentalTable* CVerticalEventChunk::InForce(bool withThis) const {
    if (withThis && m_after) return m_after.get();
    if (withThis && t_refreshing == this) return t_running;
    if (m_measure == nullptr) return nullptr;
    // The nearest column before with a table of its own, or a visitor from another staff (which
    // always keeps one); none when the key signature is in force.
    const CMeasure::TChunks& chunks = m_measure->GetChunks();
    // If the measure does not list this column, the iterator is at the end and the loop does not
    // run.
    auto it = std::find(chunks.begin(), chunks.end(), this);
    while (it != chunks.begin() && it != chunks.end()) {
        --it;
        if (*it == nullptr) continue;
        // Comparing tags makes the static cast valid and avoids a dynamic cast for each chunk
        // passed on the way.
        if ((*it)->GetTag() == CVisitingVe::kTag)
            return &static_cast<const CVisitingVe*>(*it)->GetAccidentalsAfter();
        if ((*it)->GetTag() != kTag) continue;
        const auto* column = static_cast<const CVerticalEventChunk*>(*it);
        if (column->m_after) return column->m_after.get();
    }
    return nullptr;
}

int32_t CVerticalEventChunk::LookupInForce(bool withThis, int32_t step) const {
    if (const TAccidentalTable* table = InForce(withThis)) return Lookup(*table, step);
    // Reads the flat key table directly, so a single lookup does not build the table by octaves.
    // The range check covers steps the key table does not hold.
    if (m_measure == nullptr || step < 0 || step >= CMeasure::kAccidentalTableSize) return 0;
    return m_measure->MakeAccidentalTable()[step];
}

int32_t CVerticalEventChunk::GetAlterationBefore(int32_t staffSelector, int32_t step) const {
    // Before and after differ on another staff only if a visitor stands there; without one both
    // come from the key signature.
    if (const CVisitingVe* visitor = FindVisitingVe(staffSelector)) return Lookup(visitor->GetAccidentalsBefore(), step);
    if (staffSelector == StaffPosition::kStaffAbove || staffSelector == StaffPosition::kStaffBelow) {
        return Lookup(GetAccidentalState(staffSelector), step);
    }
    return LookupInForce(false, step);
}

int32_t CVerticalEventChunk::GetAlterationAfter(int32_t staffSelector, int32_t step) const {
    // GetAccidentalState already looks for a visitor, so none is looked up here.
    if (staffSelector == StaffPosition::kStaffAbove || staffSelector == StaffPosition::kStaffBelow) {
        return Lookup(GetAccidentalState(staffSelector), step);
    }
    return LookupInForce(true, step);
}

void CVerticalEventChunk::UpdateAfterChange() {
    if (m_measure == nullptr) return;
    // The own measure goes first because its pass may create visitors in the neighbouring
    // measures, which are brought up to date after it.
    m_measure->UpdateClefsAndAccidentals();
    RefreshArpeggio();
    for (int32_t selector : {StaffPosition::kStaffAbove, StaffPosition::kStaffBelow}) {
        if (CMeasure* other = MeasureForStaff(m_measure, selector))
            other->UpdateClefsAndAccidentals();
    }
}

// The column's shift and the time taken from its voices describe the same grace notes, so they are
// cleared together.
void CVerticalEventChunk::ClearGraceShift() {
    m_graceShift = 0;
    for (CDurationChunk* voice : m_voices) {
        if (voice != nullptr) voice->SetGraceTimeTaken(0);
    }
}

// The minimum starts at kNotFound, which therefore has to be larger than a real fret. A column
// without tablature stems returns it unchanged.
int32_t CVerticalEventChunk::GetLowestTabValue() const {
    int32_t lowest = CMeasure::kNotFound;
    for (const CDurationChunk* voice : m_voices) {
        if (const auto* stem = dynamic_cast<const CTabulatureStemChunk*>(voice))
            lowest = std::min(lowest, stem->GetLowestFret());
    }
    return lowest;
}

void CVerticalEventChunk::ReassignTabStrings(CUndoTransaction* transaction) {
    const CScore* score = GetScore();
    ILayoutServices* layout = score != nullptr ? score->GetLayout() : nullptr;
    if (layout != nullptr && HasTablatureStem()) {
        // The hand stays near the lowest fret of the chord before.
        const CVerticalEventChunk* previous = GetPrevVe(false, false);
        // If the column before has its lowest fret at 7, the hand starts at 7. A fret above 24, or
        // no column before, gives 0.
        int32_t hand = previous != nullptr ? previous->GetLowestTabValue() : 0;
        if (hand > kHighestHandFret) hand = 0;
        layout->AssignTabFrets(transaction, *this, hand);
    }
    // Runs even when no frets were assigned, since callers rely on the clefs, accidentals and
    // arpeggio being refreshed.
    UpdateAfterChange();
}

// ---------------------------------------------------------------------------------------------
// Voices

void CVerticalEventChunk::RecomputeVoiceTimes() {
    if (m_measure == nullptr) return;
    if (CSystem* system = m_measure->GetSystem()) {
        // A metric column times the changed measure alone; otherwise the whole column.
        system->ComputeVoiceTimesAfterChange(m_measure);
    } else {
        m_measure->ComputeVoiceTimes();
    }
}

// Takes the chunk into the slot, where -1 asks for the first free one and comes back as the slot
// chosen. Null means success. A chunk that finds no place, because the slot is taken, out of range
// or none is free, is returned to the caller, who still owns it.
std::unique_ptr<CDurationChunk> CVerticalEventChunk::AttachVoice(std::unique_ptr<CDurationChunk> chunk,
                                                                 int32_t& slot) {
    if (!chunk) return nullptr;
    QV_ASSERT(chunk->GetVerticalEvent() == nullptr);
    if (slot == -1) slot = FirstFreeVoice();
    if (slot < 0 || slot >= kVoices || m_voices[slot]) return chunk;
    CDurationChunk* voice = chunk.get();
    // The link and the slot are set before the refreshes below, which look at the column's voices
    // and at the voice's place in them.
    voice->LinkVerticalEvent(this);
    m_voices.exchange(slot, std::move(chunk));
    voice->SetVoice(slot);
    voice->UpdateMidiVelocityMod();
    RefreshArpeggio();
    Restack();
    RecomputeVoiceTimes();
    return nullptr;
}

CDurationChunk* CVerticalEventChunk::AddVoice(std::unique_ptr<CDurationChunk> chunk) {
    if (!chunk) return nullptr;
    CDurationChunk* voice = chunk.get();
    // A valid voice number is kept as the wanted slot, and other numbers ask for a free one. If
    // the wanted slot is taken, the chunk is not moved elsewhere: it is destroyed with the
    // returned pointer and the result is null.
    int32_t slot = voice->GetVoice() >= 0 && voice->GetVoice() < kVoices ? voice->GetVoice() : -1;
    return AttachVoice(std::move(chunk), slot) == nullptr ? voice : nullptr;
}

// Puts a chunk the column already owns into slot i and moves the one standing there to slot j.
// Nothing has changed when the result is false, because the tests all come before the first move.
bool CVerticalEventChunk::PlaceInVoice(CDurationChunk* chunk, int32_t i, int32_t j) {
    if (!chunk || i < 0 || i >= kVoices || j < 0 || j >= kVoices) return false;
    CDurationChunk* former = m_voices[i];
    if (former == chunk) return true;
    // Slot j must be free for the former occupant: the chunk's own slot, or an empty one.
    if (i == j ? former != nullptr : (m_voices[j] != nullptr && m_voices[j] != chunk)) return false;
    const auto own = m_voices.find(chunk);
    if (own == m_voices.end()) return false;
    // To bring the chunk of slot 2 to slot 0 with j = 2, slot 2 is emptied first, the chunk is
    // exchanged into slot 0, and the former occupant then goes into the emptied slot 2.
    std::unique_ptr<CDurationChunk> displaced =
        m_voices.exchange(i, m_voices.take(static_cast<size_t>(own - m_voices.begin())));
    if (displaced) m_voices.exchange(j, std::move(displaced));
    if (former) former->SetVoice(j);
    chunk->SetVoice(i);
    RecomputeVoiceTimes();
    return true;
}

std::unique_ptr<CDurationChunk> CVerticalEventChunk::DetachVoice(CDurationChunk* chunk) {
    const auto at = m_voices.find(chunk);
    // The null test is needed because a search for null could match an empty slot.
    if (chunk == nullptr || at == m_voices.end()) return nullptr;
    std::unique_ptr<CDurationChunk> taken = m_voices.take(static_cast<size_t>(at - m_voices.begin()));
    QV_ASSERT(taken->GetVerticalEvent() == this);
    // The voice is already out of its slot here, so the arpeggio, the stacking and the times below
    // are worked out from the voices that remain. The caller becomes the owner.
    taken->LinkVerticalEvent(nullptr);
    RefreshArpeggio();
    Restack();
    RecomputeVoiceTimes();
    return taken;
}

// Entry i of the order names the former slot whose voice moves to slot i, so {1, 0, 2, 3} swaps
// the first two. Entries out of range leave their slot empty for the moment.
void CVerticalEventChunk::ReorderVoices(const TOrder& order) {
    TVoiceSlots former(kVoices);
    former.swap(m_voices);
    for (int32_t i = 0; i < kVoices; ++i) {
        const int32_t from = order[i];
        if (from >= 0 && from < kVoices && former[from] != nullptr) m_voices.exchange(i, former.take(from));
    }
    // A damaged order must not lose a chunk: every former chunk lands in some slot.
    for (size_t k = 0; k < former.size(); ++k) {
        if (former[k] == nullptr) continue;
        const auto free = std::find(m_voices.begin(), m_voices.end(), nullptr);
        if (free != m_voices.end()) m_voices.exchange(static_cast<size_t>(free - m_voices.begin()), former.take(k));
    }
    for (int32_t i = 0; i < kVoices; ++i) {
        // The numbers are renewed for all slots at the end, since a voice may have reached its
        // slot by either loop.
        if (m_voices[i]) m_voices[i]->SetVoice(i);
    }
    Restack();
    RecomputeVoiceTimes();
}

CDurationChunk* CVerticalEventChunk::GetVoiceSlot(int32_t voice) {
    return voice >= 0 && voice < kVoices ? m_voices[voice] : nullptr;
}

const CDurationChunk* CVerticalEventChunk::GetVoiceSlot(int32_t voice) const {
    return voice >= 0 && voice < kVoices ? m_voices[voice] : nullptr;
}

int32_t CVerticalEventChunk::FirstFreeVoice() const {
    for (int32_t i = 0; i < kVoices; ++i) {
        if (!m_voices[i]) return i;
    }
    return -1;
}

bool CVerticalEventChunk::IsVoiceFree(int32_t voice) const {
    return voice >= 0 && voice < kVoices && m_voices[voice] == nullptr;
}

bool CVerticalEventChunk::IsOccupied() const {
    for (CDurationChunk* voice : m_voices) {
        if (voice) return true;
    }
    return false;
}

// With stemsOnly set, rests and tablature stems are left out.
int32_t CVerticalEventChunk::CountVoices(bool stemsOnly) const {
    int32_t count = 0;
    for (const CDurationChunk* voice : m_voices) {
        if (voice && (!stemsOnly || voice->GetTag() == enf::Tag("stem"))) ++count;
    }
    return count;
}

// Steps through the occupied slots: null starts at the first, and the last voice returned leads to
// the next. The result is null at the end, and also when the given chunk is not in this column.
CDurationChunk* CVerticalEventChunk::NextVoiceChunk(const CDurationChunk* after) const {
    int32_t start = 0;
    if (after != nullptr) {
        const auto it = std::find(m_voices.begin(), m_voices.end(), after);
        if (it == m_voices.end()) return nullptr;
        start = static_cast<int32_t>(it - m_voices.begin()) + 1;
    }
    for (int32_t i = start; i < kVoices; ++i) {
        if (m_voices[i]) return m_voices[i];
    }
    return nullptr;
}

bool CVerticalEventChunk::HasTablatureStem() const {
    return std::any_of(m_voices.begin(), m_voices.end(), [](const CDurationChunk* voice) {
        return voice && voice->GetTag() == enf::Tag("tstm");
    });
}

// ---------------------------------------------------------------------------------------------
// Values over the voices

int32_t CVerticalEventChunk::GetLongestDuration(bool raw) const {
    int32_t longest = 0;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) longest = std::max(longest, voice->GetDuration(raw));
    }
    return longest;
}

int32_t CVerticalEventChunk::GetShortestDuration(bool raw) const {
    int32_t shortest = 0;
    for (const CDurationChunk* voice : m_voices) {
        if (!voice) continue;
        const int32_t duration = voice->GetDuration(raw);
        // Voices of duration 0 are passed over, so 0 as a result means that no voice has a length.
        // The durations 0, 8192 and 4096 give 4096.
        if (duration != 0 && (shortest == 0 || duration < shortest)) shortest = duration;
    }
    return shortest;
}

int32_t CVerticalEventChunk::GetVoiceDuration(int32_t slot, bool raw) const {
    const CDurationChunk* voice = GetVoiceSlot(slot);
    return voice ? voice->GetDuration(raw) : 0;
}

int32_t CVerticalEventChunk::CountNotes() const {
    int32_t count = 0;
    for (const CDurationChunk* voice : m_voices) {
        for (CNoteChunk* note = voice ? voice->GetFirstNote() : nullptr; note;
             note = voice->GetNextNote(note))
            ++count;
    }
    return count;
}

int32_t CVerticalEventChunk::GetAverageVelocity() const {
    int64_t sum = 0;
    int32_t count = 0;
    for (const CDurationChunk* voice : m_voices) {
        for (CNoteChunk* note = voice ? voice->GetFirstNote() : nullptr; note;
             note = voice->GetNextNote(note)) {
            sum += note->GetParam(CNoteChunk::kParamVelocity);
            ++count;
        }
    }
    // The mean is cut to a whole number, so 80 and 81 give 80, and a column without notes gives 0
    // instead of dividing by zero.
    return count == 0 ? 0 : static_cast<int32_t>(sum / count);
}

int32_t CVerticalEventChunk::GetTopY() const {
    int32_t top = 0;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) top = std::max(top, voice->GetTopY(false));
    }
    return top;
}

// A column without voices returns kNotFound here but 0 from GetTopY, so callers that use both
// should first check that the column is occupied.
int32_t CVerticalEventChunk::GetBottomY() const {
    int32_t bottom = CMeasure::kNotFound;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) bottom = std::min(bottom, voice->GetBottomY(false));
    }
    return bottom;
}

int32_t CVerticalEventChunk::GetMaxAccidentalSpace() const {
    int32_t widest = 0;
    for (CDurationChunk* voice : m_voices) {
        if (voice) widest = std::max(widest, voice->GetAccidentalWidth());
    }
    return widest;
}

int32_t CVerticalEventChunk::GetMaxExtraWidth() const {
    int32_t widest = 0;
    for (CDurationChunk* voice : m_voices) {
        if (voice) widest = std::max(widest, voice->GetExtraWidth());
    }
    return widest;
}

// The four source edges combine the voices' boxes: left and top take the minimum, right and bottom
// the maximum. Without voices left and top are kNotFound while right and bottom are 0, which is
// not a usable box.
int32_t CVerticalEventChunk::GetSourceLeft() const {
    int32_t left = CMeasure::kNotFound;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) left = std::min(left, voice->GetSourceLeft());
    }
    return left;
}

int32_t CVerticalEventChunk::GetSourceTop() const {
    int32_t top = CMeasure::kNotFound;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) top = std::min(top, voice->GetSourceTop());
    }
    return top;
}

int32_t CVerticalEventChunk::GetSourceRight() const {
    int32_t right = 0;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) right = std::max(right, voice->GetSourceRight());
    }
    return right;
}

int32_t CVerticalEventChunk::GetSourceBottom() const {
    int32_t bottom = 0;
    for (const CDurationChunk* voice : m_voices) {
        if (voice) bottom = std::max(bottom, voice->GetSourceBottom());
    }
    return bottom;
}

// ---------------------------------------------------------------------------------------------
// Neighbours

namespace {

CVerticalEventChunk* AsColumn(CMeasureChunk* chunk) { return dynamic_cast<CVerticalEventChunk*>(chunk); }

}  // namespace

// Finds the next column, on request within this measure only or without grace columns. Across
// measures the search ends at the end of the staff or when it comes back to the starting measure,
// so the columns before this one there are not returned.
CVerticalEventChunk* CVerticalEventChunk::GetNextVe(bool withinMeasure, bool skipGrace) const {
    CMeasure* measure = m_measure;
    const CMeasureChunk* after = this;
    // A staff is walked at most once around, whatever its measures' links say.
    for (int guard = 0; measure != nullptr && guard < 100000; ++guard) {
        for (CMeasureChunk* chunk = measure->GetNextChunk(after, kTag); chunk;
             chunk = measure->GetNextChunk(chunk, kTag)) {
            CVerticalEventChunk* column = AsColumn(chunk);
            if (column && !(skipGrace && column->IsGrace())) return column;
        }
        if (withinMeasure) return nullptr;
        measure = measure->GetNextMeasure();
        // Null makes the search in the next measure begin at its first chunk.
        after = nullptr;
        if (measure == m_measure) return nullptr;
    }
    return nullptr;
}

CVerticalEventChunk* CVerticalEventChunk::GetPrevVe(bool withinMeasure, bool skipGrace) const {
    CMeasure* measure = m_measure;
    const CMeasureChunk* before = this;
    for (int guard = 0; measure != nullptr && guard < 100000; ++guard) {
        for (CMeasureChunk* chunk = measure->GetPreviousChunk(before, kTag); chunk;
             chunk = measure->GetPreviousChunk(chunk, kTag)) {
            CVerticalEventChunk* column = AsColumn(chunk);
            if (column && !(skipGrace && column->IsGrace())) return column;
        }
        if (withinMeasure) return nullptr;
        measure = measure->GetPreviousMeasure();
        // Null makes the search in the previous measure begin at its last chunk.
        before = nullptr;
        if (measure == m_measure) return nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// File form

void CVerticalEventChunk::PrepareRefLists() {
    CVeBaseChunk::PrepareRefLists();
    // Five entries, four voices and the arpeggio, all 0 for none. Read takes its number of ids
    // from this length.
    GetRefList(kVoiceRefList).assign(kVoices + 1, 0);
}

void CVerticalEventChunk::SetSlotRefId(int32_t slot, uint32_t id) {
    if (slot < 0 || slot > kArpeggioEntry) return;
    // Prepares the lists when they do not exist yet, so that an id can be set on a column that was
    // not read from a file.
    if (GetRefListCount() <= size_t(kVoiceRefList)) PrepareRefLists();
    GetRefList(kVoiceRefList)[slot] = id;
}

void CVerticalEventChunk::Read(CEnfReader& reader) {
    CVeBaseChunk::Read(reader);
    m_grace = reader.ReadU8() != 0 ? 1 : 0;
    // The list's length decides how many ids are read, so it must already hold its five entries
    // here or the fields that follow would be read from the wrong place.
    TRefIds& ids = GetRefList(kVoiceRefList);
    for (uint32_t& id : ids) id = reader.ReadU32();
    const int verses = reader.ReadU8();
    // Every syllable takes at least its marker byte.
    if (verses > reader.BytesLeft()) {
        reader.MarkFailed("vertical event " + std::to_string(GetId()) + " holds " + std::to_string(verses) +
                          " verses, more than its data holds");
        return;
    }
    if (verses == 0) {
        // The swap also gives back the list's memory, and a column without a record does not get
        // one for an empty list.
        if (m_rare) std::vector<CLyricSyllable>().swap(m_rare->lyrics);
        return;
    }
    Lyrics().assign(verses, CLyricSyllable());
    for (CLyricSyllable& syllable : Lyrics()) syllable.Read(reader);
}

void CVerticalEventChunk::ResolveLink(CScoreObject* object) {
    if (!object) return;
    if (object->GetTag() == CArpeggioChunk::kTag) {
        auto* arpeggio = static_cast<CArpeggioChunk*>(object);
        // Both records must agree, and the first claim wins.
        if (GetArpeggio() == nullptr && object->GetId() != 0 && object->GetId() == GetRefList(kVoiceRefList)[kArpeggioEntry] &&
            arpeggio->GetMeasureRefId() == GetId()) {
            // ClaimLoaded gives null when the load no longer holds the object, and then nothing is
            // linked.
            if (std::unique_ptr<CArpeggioChunk> owned = ClaimLoaded(arpeggio)) {
                Rare().arpeggio = std::move(owned);
                arpeggio->LinkVerticalEvent(this);
            }
        }
        return;
    }
    if (!IsVoiceTag(object->GetTag())) {
        CVeBaseChunk::ResolveLink(object);
        return;
    }
    auto* chunk = dynamic_cast<CDurationChunk*>(object);
    // Both records must agree: the chunk's own record names this column as its vertical event.
    if (!chunk || object->GetId() == 0 || chunk->GetMeasureRefId() != GetId()) return;
    const TRefIds& ids = GetRefList(kVoiceRefList);
    for (int32_t i = 0; i < kVoices; ++i) {
        // The place in the id list decides the slot. A slot that already holds a voice is passed
        // over, so a repeated id cannot replace it.
        if (ids[i] != object->GetId() || m_voices[i]) continue;
        // A damaged file may name one chunk twice: only the first slot takes it.
        std::unique_ptr<CDurationChunk> owned = ClaimLoaded(chunk);
        if (!owned) return;
        m_voices.exchange(i, std::move(owned));
        chunk->LinkVerticalEvent(this);
        // The slot overrules the voice number in the chunk's own record, so the two agree after
        // loading.
        if (chunk->GetVoice() != i) chunk->SetVoice(i);
        return;
    }
}

// Null means that the column stays. Otherwise ownership of this column itself goes to the caller,
// so nothing in it may be used once the result has been dropped.
std::unique_ptr<CScoreObject> CVerticalEventChunk::DropAfterLoad(TObjectList* removed) {
    // The link is set only by a measure that took the event; an event that no measure took is
    // deleted by the loader with the rest of what nothing reaches.
    if (IsOccupied() || m_measure == nullptr) return nullptr;
    // The loader's list still shows the arpeggio: it goes back to the list, which frees it with
    // what nothing reaches.
    if (GetArpeggio() != nullptr) CScoreObject::ReturnToLoad(DetachArpeggio());
    if (std::unique_ptr<CMeasureChunk> taken = TakeFromMeasure(nullptr)) return taken;
    // A measure that does not list the column never took it over: the load still holds it.
    return ClaimLoaded(this);
}

void CVerticalEventChunk::CollectInto(TObjectList& list) {
    for (CDurationChunk* voice : m_voices) {
        if (voice) voice->CollectInto(list);
    }
    if (CArpeggioChunk* arpeggio = GetArpeggio()) arpeggio->CollectInto(list);
    CVeBaseChunk::CollectInto(list);
}

// Used both for the ids in the column's record and for the records that follow it. A voice left
// out of a partial copy is therefore written as 0 and not as an id without a record.
bool CVerticalEventChunk::WritesVoice(const CDurationChunk* voice, bool selectedOnly) const {
    return voice && (!selectedOnly || voice->IsSelected());
}

// The records of the voices and the arpeggio follow the column's closed record and do not lie
// inside it. ResolveLink joins them again by their ids.
void CVerticalEventChunk::WriteRecord(CEnfWriter& writer, bool selectedOnly) {
    writer.BeginRecord(GetTag(), GetId());
    WriteFields(writer, selectedOnly);
    writer.EndRecord();
    WriteChildren(writer, selectedOnly);
}

void CVerticalEventChunk::WriteBody(CEnfWriter& writer) { WriteFields(writer, false); }

void CVerticalEventChunk::WriteFields(CEnfWriter& writer, bool selectedOnly) {
    // The order has to match Read: the base fields, the grace byte, four voice ids, the arpeggio
    // id, the verse count and then the syllables.
    CVeBaseChunk::WriteBody(writer);
    writer.WriteBigEndian(m_grace != 0 ? 1 : 0, 1);
    for (const CDurationChunk* voice : m_voices) {
        writer.WriteBigEndian(WritesVoice(voice, selectedOnly) ? voice->GetId() : 0, 4);
    }
    writer.WriteBigEndian(WritesArpeggio(selectedOnly) ? GetArpeggio()->GetId() : 0, 4);
    const std::vector<CLyricSyllable>& lyrics = GetLyrics();
    // The byte and the loop use the same capped number, so a reader finds exactly as many
    // syllables as are announced.
    const size_t verses = std::min<size_t>(lyrics.size(), kMaxVerses);
    writer.WriteBigEndian(static_cast<uint32_t>(verses), 1);
    for (size_t verse = 0; verse < verses; ++verse) lyrics[verse].Write(writer);
}

// Writes the records in the order of the ids in the column's record, with the same choice of
// voices and arpeggio.
void CVerticalEventChunk::WriteChildren(CEnfWriter& writer, bool selectedOnly) {
    for (CDurationChunk* voice : m_voices) {
        if (WritesVoice(voice, selectedOnly)) voice->WriteRecord(writer, selectedOnly);
    }
    if (WritesArpeggio(selectedOnly)) GetArpeggio()->WriteRecord(writer, selectedOnly);
}

// The counterpart of WritesVoice: in a partial copy the arpeggio goes along only when it is
// selected itself, whatever the state of the voices.
bool CVerticalEventChunk::WritesArpeggio(bool selectedOnly) const {
    const CArpeggioChunk* arpeggio = GetArpeggio();
    return arpeggio != nullptr && (!selectedOnly || arpeggio->IsSelected());
}
