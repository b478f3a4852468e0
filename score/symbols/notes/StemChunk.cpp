/*
 * Keeps the chord of one stem in pitch order and derives from it which side each head takes, how
 * far the stem and flag reach, and the areas that react to the mouse. A change of heads runs sort,
 * then side placement, then a layout refresh, because placement compares neighbours in the sorted
 * list. The sign of the stem length drives much of the rest: positive points up, zero or negative
 * down, and a beam's length replaces the stem's own where direction and outline are computed.
 * Vertical values count 256 to a staff step and grow upwards.
 */
#include "score/symbols/notes/StemChunk.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/Assert.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/SortNearlyOrdered.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/symbols/notes/HeadWidths.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/stream/ObjectList.h"
#include "score/containers/HitArea.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "edit/ProgramProperties.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/RecordTags.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

// Y values are staff positions x 256 plus a length; damaged values must not overflow.
int64_t LineY(int32_t line) { return int64_t(line) * 256; }

// Kind of the handle at the end of the stem.
constexpr int32_t kStemEndHandle = 5;

}  // namespace

// InitValue runs first because the default length depends on the stored code: codes 3 and up start
// with a positive length, so the stem points up, and lower codes get 0.
CStemChunk::CStemChunk(uint32_t id, int32_t durationCode, int32_t dots) : CDurationChunk(kStemTag, id) {
    InitValue(durationCode, dots);
    m_stemLength = m_durationCode >= 3 ? kDefaultStemLength : 0;
    m_articulations.Init(GetProgramProperties());
}

// The tremolo and the covering spanners refer to this stem, so both must drop it before its memory
// goes. The heads are freed afterwards with the member that owns them.
CStemChunk::~CStemChunk() {
    if (m_tremolo != nullptr) m_tremolo->ForgetStem(this);
    LeaveCoveringSpanners();
}

// Chord --------------------------------------------------------------------------------------------

bool CStemChunk::AddNote(std::unique_ptr<CNoteChunk> note) {
    // A refused note is destroyed here, since the parameter owns it; the caller gets only false.
    if (note == nullptr || note->GetTag() != kNoteTag) return false;
    // A head has one owner: one still on a stem comes here by MoveToStem.
    QV_ASSERT(note->GetStemChunk() == nullptr);
    note->SetStem(this);
    // The reference is taken before the pointer is moved into the list. It stays valid through the
    // sort, which moves the owning pointers and not the notes.
    CNoteChunk& added = *note;
    m_heads.push_back(std::move(note));
    RearrangeNotes();
    RefreshLayout();
    if (m_verticalEvent != nullptr) m_verticalEvent->RefreshArpeggio();
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(GetMeasure())) sync->BuildMidiNote(added);
    return true;
}

// Hands ownership to the caller, or returns null when the note is not in this chord. Removing the
// last head leaves the stem empty, with the top and bottom lines of its former head.
std::unique_ptr<CNoteChunk> CStemChunk::RemoveNote(CNoteChunk* note) {
    auto found =
        std::find_if(m_heads.begin(), m_heads.end(), [note](const auto& head) { return head.get() == note; });
    if (found == m_heads.end()) return nullptr;
    // Ownership has to leave the slot before erase, which would otherwise destroy the note.
    std::unique_ptr<CNoteChunk> taken = std::move(*found);
    m_heads.erase(found);
    QV_ASSERT(taken->GetStemChunk() == this);
    taken->SetStem(nullptr);
    RearrangeNotes();
    RefreshLayout();
    if (m_verticalEvent != nullptr) m_verticalEvent->RefreshArpeggio();
    return taken;
}

// The raw pointer is read before the move empties the owner; the chord owns the new note, and the
// caller only borrows it.
CNoteChunk* CStemChunk::NewNote(uint32_t id) {
    auto note = std::make_unique<CNoteChunk>(id);
    CNoteChunk* head = note.get();
    return AddNote(std::move(note)) ? head : nullptr;
}

CNoteChunk* CStemChunk::GetFirstNote() const { return m_heads.empty() ? nullptr : m_heads.front().get(); }

CNoteChunk* CStemChunk::GetLastNote() const { return m_heads.empty() ? nullptr : m_heads.back().get(); }

// Walks the chord from low to high: null starts at the lowest head, and the highest head or a note
// of another chord gives null.
CNoteChunk* CStemChunk::GetNextNote(CNoteChunk* note) const {
    if (note == nullptr) return GetFirstNote();
    const int32_t index = GetNoteIndex(note);
    return index < 0 || index + 1 >= GetNoteCount() ? nullptr : m_heads[index + 1].get();
}

CNoteChunk* CStemChunk::GetNoteAt(int32_t index) {
    return (index >= 0 && index < GetNoteCount()) ? m_heads[index].get() : nullptr;
}

const CNoteChunk* CStemChunk::GetNoteAt(int32_t index) const {
    return (index >= 0 && index < GetNoteCount()) ? m_heads[index].get() : nullptr;
}

int32_t CStemChunk::GetNoteIndex(const CNoteChunk* note) const {
    for (size_t i = 0; i < m_heads.size(); ++i) {
        if (m_heads[i].get() == note) return static_cast<int32_t>(i);
    }
    return -1;
}

CNoteChunk* CStemChunk::FindNoteByPitch(int32_t word) const {
    for (const auto& head : m_heads) {
        if (head->GetPitch() == word) return head.get();
    }
    return nullptr;
}

// Compares cached keys, so the result is only as fresh as the last key refresh. Of two heads with
// the same key the one earlier in the list is returned.
CNoteChunk* CStemChunk::FindNoteByMidiKey(int32_t key) const {
    for (const auto& head : m_heads) {
        if (head->GetCachedMidiKey() == key) return head.get();
    }
    return nullptr;
}

CNoteChunk* CStemChunk::FindNoteById(uint32_t id) const {
    for (const auto& head : m_heads) {
        if (head->GetId() == id) return head.get();
    }
    return nullptr;
}

CChunk* CStemChunk::FindLinkedChunk(uint32_t id) { return FindNoteById(id); }

void CStemChunk::CollectNotes(std::vector<CNoteChunk*>& notes) {
    for (const auto& head : m_heads) notes.push_back(head.get());
}

void CStemChunk::CollectMidiKeys(std::vector<int32_t>& keys) {
    for (const auto& head : m_heads) keys.push_back(head->GetCachedMidiKey());
}

void CStemChunk::CollectHeadsWithKeys(std::vector<std::pair<CNoteChunk*, int32_t>>& heads) const {
    for (const auto& head : m_heads) heads.emplace_back(head.get(), head->GetCachedMidiKey());
}

void CStemChunk::RefreshMidiKeys() {
    for (const auto& head : m_heads) head->RefreshMidiKey();
}

// A stem counts as present only while it carries a head.
bool CStemChunk::IsPresent() const { return !m_heads.empty(); }

void CStemChunk::SortNotes() {
    // A pitch change leaves the heads nearly in order and is sorted without an allocation; heads
    // loaded in any order cost O(n log n).
    qv::SortNearlyOrdered(m_heads.begin(), m_heads.end(),
                          [](const auto& a, const auto& b) { return a->GetPitch() < b->GetPitch(); });
    // An empty chord keeps its previous lines, as there is no front or back head to read.
    if (!m_heads.empty()) {
        m_bottomLine = m_heads.front()->GetPitch();
        m_topLine = m_heads.back()->GetPitch();
    }
}

void CStemChunk::RearrangeNotes() {
    SortNotes();
    ArrangeNoteheads();
}

// Rebuilds sides and per-staff extremes from nothing in one pass. It needs sorted heads, because a
// second is found by comparing each head only with the one before it.
void CStemChunk::ArrangeNoteheads() {
    m_hasDisplaced = 0;
    m_leftHighest.fill(0);
    m_rightHighest.fill(0);
    m_leftLowest.fill(kNoLowest);
    m_rightLowest.fill(kNoLowest);

    // An up stem stacks its seconds from the bottom, a down stem from the top; the displaced head of
    // a second goes to the far side of the stem and ends the pair.
    const bool up = !GetStemDirection();
    const size_t count = m_heads.size();
    bool previousDisplaced = false;
    for (size_t n = 0; n < count; ++n) {
        CNoteChunk* head = m_heads[up ? n : count - 1 - n].get();
        const int32_t word = head->GetPitch();
        bool displaced = false;
        if (n > 0) {
            const CNoteChunk* previous = m_heads[up ? n - 1 : count - n].get();
            // Widened to 64 bits so that the difference of two extreme words cannot overflow.
            const int64_t distance = std::llabs(int64_t(word) - previous->GetPitch());
            // Equal words count as a clash too. With an up stem and words 10, 11, 12, head 10
            // stays left, 11 is displaced to the right, and 12 returns left because its neighbour
            // was already displaced.
            displaced = distance <= 1 && !previousDisplaced;
        }
        // The normal side is left of an up stem and right of a down stem. Codes up to 2 count as
        // down, so their undisplaced heads sit on the right.
        const bool left = displaced ? !up : up;
        head->SetSide(left ? CNoteChunk::kLeftOfStem : CNoteChunk::kRightOfStem);
        if (displaced) m_hasDisplaced = 1;
        previousDisplaced = displaced;

        const int slot = StaffPosition::StaffSlot(word);
        // The clamp keeps the line within 16 bits and off the value that marks an empty side:
        // 70000 is stored as 65534, and a negative line as 0.
        const auto line = static_cast<uint16_t>(std::clamp(StaffPosition::LineValue(word), 0, kHighestLine));
        auto& highest = left ? m_leftHighest : m_rightHighest;
        auto& lowest = left ? m_leftLowest : m_rightLowest;
        highest[slot] = std::max(highest[slot], line);
        lowest[slot] = std::min(lowest[slot], line);
    }
    RefreshLayout();
}

bool CStemChunk::HasHeadsLeft() const {
    return std::any_of(m_heads.begin(), m_heads.end(),
                       [](const auto& head) { return head->GetSide() == CNoteChunk::kLeftOfStem; });
}

bool CStemChunk::HasHeadsRight() const {
    return std::any_of(m_heads.begin(), m_heads.end(),
                       [](const auto& head) { return head->GetSide() == CNoteChunk::kRightOfStem; });
}

bool CStemChunk::HasFlag() const { return m_durationCode > 4 && !IsBeamed(); }

// Selection ---------------------------------------------------------------------------------------

void CStemChunk::SetPreselected() {
    CDurationChunk::SetPreselected();
    for (const auto& head : m_heads) head->SetPreselected();
}

void CStemChunk::ClearPreselected() {
    CDurationChunk::ClearPreselected();
    for (const auto& head : m_heads) head->ClearPreselected();
}

void CStemChunk::SetSelected(bool value) {
    CDurationChunk::SetSelected(value);
    for (const auto& head : m_heads) head->SetSelected(value);
}

void CStemChunk::ClearMark() {
    ClearMarked();
    for (const auto& head : m_heads) head->ClearMarked();
}

void CStemChunk::AfterLoad() { RearrangeNotes(); }

void CStemChunk::CollectInto(TObjectList& list) {
    for (const auto& head : m_heads) head->CollectInto(list);
    CDurationChunk::CollectInto(list);
}

// Geometry ----------------------------------------------------------------------------------------

bool CStemChunk::IsGrace() const { return m_verticalEvent != nullptr && m_verticalEvent->IsGrace(); }

// A beam length left over on a stem that is no longer beamed is ignored, as is a beam that has not
// set one yet.
int32_t CStemChunk::GetEffectiveLength() const {
    return (IsBeamed() && m_beamLength != kNoBeamLength) ? m_beamLength : m_stemLength;
}

int32_t CStemChunk::GetStemLength() const { return m_durationCode <= 2 ? 0 : GetEffectiveLength(); }

// Always the stem's own length, even under a beam; use the effective length for what the beam
// imposes.
int32_t CStemChunk::GetSignedStemLength() const { return m_durationCode < 3 ? 0 : m_stemLength; }

// True means down. A length of 0 counts as down, and so does any code up to 2, whatever length is
// stored.
bool CStemChunk::GetStemDirection() const { return m_durationCode <= 2 || GetEffectiveLength() < 1; }

int32_t CStemChunk::GetTopY(bool own) const {
    if (own) {
        const int32_t length = GetSignedStemLength();
        return SaturateToInt32(LineY(m_topLine) + (length > 0 ? length : 0));
    }
    const bool withStem = !GetStemDirection() && m_durationCode >= 3;
    return SaturateToInt32(LineY(m_topLine) + (withStem ? GetEffectiveLength() : 0));
}

int32_t CStemChunk::GetBottomY(bool own) const {
    if (own) {
        const int32_t length = GetSignedStemLength();
        return SaturateToInt32(LineY(m_bottomLine) + (length <= 0 ? length : 0));
    }
    const bool withStem = GetStemDirection() && m_durationCode >= 3;
    return SaturateToInt32(LineY(m_bottomLine) + (withStem ? GetEffectiveLength() : 0));
}

int32_t CStemChunk::GetStemEndY() const {
    const int32_t line = GetStemDirection() ? m_bottomLine : m_topLine;
    return SaturateToInt32(LineY(line) + GetSignedStemLength());
}

int32_t CStemChunk::GetFlagTop() const {
    if (m_durationCode < 5) return 0;
    if (!GetStemDirection()) return GetTopY(false);
    // The flag starts at the stem end and reaches back towards the heads by 6 steps, plus one step
    // for every two codes above 5: codes 5 and 6 give 1536, code 7 gives 1792.
    return SaturateToInt32(int64_t(GetBottomY(false)) + (m_durationCode - 5) / 2 * 256 + 1536);
}

int32_t CStemChunk::GetFlagBottom() const {
    if (m_durationCode < 5) return 0;
    if (GetStemDirection()) return GetBottomY(false);
    return SaturateToInt32(int64_t(GetTopY(false)) - (m_durationCode - 5) / 2 * 256 - 1536);
}

// A new length can change sign and so flip the stem, which swaps the sides of the heads. The
// pitches are untouched, so no sort is needed.
void CStemChunk::SetStemLength(int32_t length) {
    m_stemLength = length;
    ArrangeNoteheads();
}

// Returns the x of the stem line, not of the chord's left edge: heads on the left push the stem
// right by one head width.
int32_t CStemChunk::GetX(int32_t staffSpace) const {
    // No staff space given: the default one until the layout hands measures theirs.
    if (staffSpace < 0) staffSpace = kDefaultStaffSpace;
    // A head is 9/8 of a staff space wide and a grace head half that: the default space of 609
    // gives 685 and 342 after truncation.
    const int64_t width = IsGrace() ? int64_t(staffSpace) * 9 / 16 : int64_t(staffSpace) * 9 / 8;
    int64_t x = CDurationChunk::GetX(staffSpace);
    if (HasHeadsLeft()) x += width;
    // The offset counts quarters of a head width, so 2 moves the stem by half a head.
    x += width * m_xOffset / 4;
    return SaturateToInt32(x);
}

// Subtracting the column makes a negative column add to the width: width 4 in column -3 needs 7.
// The result is never below 0.
int32_t CStemChunk::GetAccidentalWidth() {
    int32_t widest = 0;
    for (const auto& head : m_heads) {
        if (head->GetAccidental() == CNoteChunk::kNoAccidental) continue;
        widest = std::max(widest, head->GetAccidentalExtents().width - head->GetAccidentalColumn());
    }
    return widest;
}

// Counted in quarters of a head width, 4 for each occupied side. A flag takes the same room as
// heads on the right, so having both still adds only 4.
int32_t CStemChunk::GetExtraWidth() {
    return m_xOffset + (HasHeadsLeft() ? 4 : 0) + ((HasHeadsRight() || HasFlag()) ? 4 : 0);
}

// Heads without a source area are skipped. When none has one, the result is INT32_MAX here and 0
// for the right edge, so left exceeds right; top and bottom behave likewise.
int32_t CStemChunk::GetSourceLeft() const {
    int32_t value = INT32_MAX;
    for (const auto& head : m_heads) {
        if (head->GetSourceRect().HasArea()) value = std::min(value, head->GetSourceRect().left);
    }
    return value;
}

int32_t CStemChunk::GetSourceRight() const {
    int32_t value = 0;
    for (const auto& head : m_heads) {
        if (head->GetSourceRect().HasArea()) value = std::max(value, head->GetSourceRect().right);
    }
    return value;
}

int32_t CStemChunk::GetSourceTop() const {
    int32_t value = INT32_MAX;
    for (const auto& head : m_heads) {
        if (head->GetSourceRect().HasArea()) value = std::min(value, head->GetSourceRect().top);
    }
    return value;
}

int32_t CStemChunk::GetSourceBottom() const {
    int32_t value = 0;
    for (const auto& head : m_heads) {
        if (head->GetSourceRect().HasArea()) value = std::max(value, head->GetSourceRect().bottom);
    }
    return value;
}

// Testing the lowest head is enough for the chord, as the test below uses the highest. A chord
// whose lowest head is on its own staff and highest on the staff above satisfies none of the three
// staff tests.
bool CStemChunk::IsOnStaffAbove() const {
    return StaffPosition::Selector(m_bottomLine) == StaffPosition::kStaffAbove;
}

bool CStemChunk::IsOnStaffBelow() const {
    return StaffPosition::Selector(m_topLine) == StaffPosition::kStaffBelow;
}

bool CStemChunk::IsOnOwnStaff() const {
    return StaffPosition::Selector(m_topLine) == StaffPosition::kOwnStaff &&
           StaffPosition::Selector(m_bottomLine) == StaffPosition::kOwnStaff;
}

bool CStemChunk::IsTremoloLeader() const { return m_tremolo != nullptr && m_tremolo->GetFirstStem() == this; }

CDurationChunk* CStemChunk::GetTremoloPartner() const {
    return m_tremolo != nullptr ? m_tremolo->GetPartner(this) : nullptr;
}

// Entries without a matching head keep what the caller put there, so one table can gather several
// chords in turn. When two heads share a step, the later one in pitch order wins.
void CStemChunk::CollectAccidentalState(std::array<std::array<int8_t, 7>, 11>& table,
                                        int32_t staffSelector) const {
    for (const auto& head : m_heads) {
        const uint8_t code = head->GetAccidental();
        // Parenthesized accidentals are left out and do not alter the table.
        if (code == CNoteChunk::kNoAccidental || (code & CNoteChunk::kParenthesized) != 0) continue;
        if (StaffPosition::Selector(head->GetPitch()) != staffSelector) continue;
        const int32_t step = head->GetDiatonicStep();
        if (step < 0) continue;
        const int32_t octave = step / 7;
        if (octave >= 11) continue;
        // Step 37 lands in octave 5, entry 2. The checks above keep steps below 0 or from 77 on
        // out of the table.
        table[octave][step % 7] = static_cast<int8_t>(CNoteChunk::AlterationOf(code, 0));
    }
}

void CStemChunk::RefreshDiatonicSteps(int32_t staffSelector) {
    for (const auto& head : m_heads) {
        if (StaffPosition::Selector(head->GetPitch()) == staffSelector) head->RefreshDiatonicStep();
    }
}

void CStemChunk::RefreshAlterations(int32_t staffSelector) {
    for (const auto& head : m_heads) {
        if (StaffPosition::Selector(head->GetPitch()) == staffSelector) head->RefreshAlteration();
    }
}

// Adds one area for the whole stem, then one for each head and its accidental, then up to two for
// the marks. Bottom is passed before top, as the smaller y is the lower one.
void CStemChunk::ComputeGeometry(THitRectContext& context) {
    const int32_t space = context.staffSpace;
    const int32_t head = IsGrace() ? space * 9 / 16 : space * 9 / 8;
    const int32_t x = GetX(space) + context.xOrigin;
    const int32_t left = HasHeadsLeft() ? x - head : x;
    const int32_t right = HasHeadsRight() || HasFlag() ? x + head : x;
    const int32_t top = GetTopY(false);
    const int32_t bottom = GetBottomY(false);
    context.Add(this, left, bottom, right, top, x);
    const int32_t eventX = m_verticalEvent != nullptr ? m_verticalEvent->GetX() : 0;
    for (const auto& note : m_heads) {
        // A head's area reaches one step above and below its position, its accidental's three
        // steps.
        const int32_t fine = note->GetPitch() * 256;
        const bool leftOfStem = note->GetSide() == CNoteChunk::kLeftOfStem;
        const int32_t drawn = IsGrace() ? heads::Small(space) : head;
        context.Add(note.get(), leftOfStem ? x - drawn : x, fine - 256, leftOfStem ? x : x + drawn,
                    fine + 256, x);
        if (note->GetAccidental() != CNoteChunk::kNoAccidental) {
            const int32_t edge = SaturateToInt32(heads::AccidentalEdge(
                int64_t(eventX) + context.xOrigin, space, note->GetAccidentalColumn(), IsGrace()));
            context.Add(note.get(), edge - head, fine - 768, edge, fine + 768, edge, HitArea::kAccidental);
        }
    }
    // The sign of a mark gives its side: negative above, positive below, 0 for no mark.
    bool above = m_fermata < 0;
    bool below = m_fermata > 0;
    for (int i = CArticulationSet::kStaccato; i <= CArticulationSet::kInvertedMordent; ++i) {
        const int8_t mark = m_articulations.Get(CArticulationSet::Index(i));
        above = above || mark < 0;
        below = below || mark > 0;
    }
    // Bowing and sforzato count as above for either sign, so they are tested apart from the loop.
    above = above || m_articulations.Get(CArticulationSet::kBowing) != 0 ||
            m_articulations.Get(CArticulationSet::kSforzato) != 0;
    // The strip above spans 2 to 6 steps over the outline, the one below 1 to 5 steps under it.
    // Both start from the effective length, so they follow a beamed stem.
    if (above) context.Add(this, left, top + 512, right, top + 1536, x, HitArea::kMarksAbove);
    if (below) context.Add(this, left, bottom - 1280, right, bottom - 256, x, HitArea::kMarksBelow);
}

// Offers a handle for dragging the stem end, only for the symbol's own area. Beamed stems and
// codes below 3 get none.
void CStemChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    if (pool == nullptr || rect == nullptr || rect->flags != HitArea::kSymbol) return;
    if (IsBeamed() || m_durationCode < 3) return;
    const int32_t line = GetStemDirection() ? m_bottomLine : m_topLine;
    const int32_t index = pool->Allocate();
    TLayoutRecord* record = pool->Get(index);
    record->Fill(rect->value, GetSignedStemLength() + line * 256, 0, this, kStemEndHandle);
    record->flags = 1;
    records.push_back(index);
}

// Drawing belongs to the painter.
void CStemChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawStem(*this, rect, flags, extra != 0);
}

void CStemChunk::DrawLedgerLines(IChunkDrawer& drawer, int32_t staffIndex) const { drawer.DrawLedgerLines(*this, staffIndex); }
