/*
 * Keeps one beam together: the stems it joins in score order, the heights of its two ends, and one
 * drawn segment after another along the staff. Membership is held on both sides, since a stem
 * points to its beam and the beam lists the stem, and the add and detach paths keep the two in
 * step. A change of members sorts the list, rebuilds the segments and deals the stems out to them.
 * Layout then places the stem ends on the line between the two heights and counts the beam lines
 * at each stem. Edits that take a transaction go through recorded operations.
 */
#include "score/symbols/notes/BeamChunkData.h"

#include <algorithm>
#include <cmath>

#include "edit/ObjectIdCounter.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/PasteAssociationsMap.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/spanners/BeamChunk.h"
#include "score/symbols/base/RecordTags.h"
#include "score/symbols/base/ChunkHelpers.h"

namespace {

// The reference list in which a stem (or tablature stem) names its beam.
constexpr size_t kStemSpannerRefList = 1;
// Steps a beam keeps clear of every note it joins.
constexpr int32_t kClearance = 5;
// Selector bits of a notehead pitch word.
constexpr int32_t kPitchSelectorMask = 0x2F0000;

bool IsBeamable(const CScoreObject* object) {
    return object != nullptr && (object->GetTag() == kStemTag || object->GetTag() == kTabStemTag);
}

// A height word packs a staff selector together with a position. Two heights can be compared as
// positions only when their selectors agree.
int32_t Selector(int32_t height) { return int32_t(uint32_t(height) & CBeamChunkData::kSelectorMask); }

int32_t Position(int32_t height) { return int32_t(uint32_t(height) & CBeamChunkData::kPositionMask); }

// Lines of a beam member: its duration code less a quarter's.
int32_t LinesOf(const CDurationChunk* stem) { return stem != nullptr ? stem->GetDurationCode() - 4 : 0; }

// The free end of a stem: its bottom when it points down, else its top.
int32_t FreeEnd(const CDurationChunk* stem) {
    return stem->GetSignedStemLength() < 0 ? stem->GetBottomY(true) : stem->GetTopY(true);
}

}  // namespace

// There is no length before the first layout; ApplyStemEnds raises such a value to 1 before
// dividing by it.
CBeamChunkData::CBeamChunkData(uint32_t id) : CLongChunkData(kTag, id) { m_totalLength = -1; }

CBeamChunkData::~CBeamChunkData() {
    while (!m_stems.empty()) {
        CDurationChunk* stem = m_stems.front();
        // The stem leaves the list before its pointer is cleared, so a call back from SetBeam no
        // longer finds it here. A stem that already names another beam keeps that one.
        m_stems.erase(m_stems.begin());
        if (stem->GetBeam() == this) stem->SetBeam(nullptr);
    }
    DeleteSegments();
}

std::unique_ptr<CLongChunk> CBeamChunkData::MakeSegment(uint32_t id) {
    ++m_segmentsMade;
    return std::make_unique<CBeamChunk>(id, this);
}

CBeamChunkData* CBeamChunkData::CreateInStaff(CUndoTransaction* transaction, CStaff* staff) {
    if (staff == nullptr) return nullptr;
    uint32_t id = 0;
    if (transaction != nullptr) {
        // The transaction's id is preferred, and the staff's counter serves only without one. An
        // id of 0 means none could be had, and nothing is created.
        id = uint32_t(transaction->NextObjectId());
    } else if (CObjectIdCounter* counter = staff->GetIdCounter()) {
        id = uint32_t(counter->Next());
    }
    if (id == 0) return nullptr;
    SpannerAtoms::CreateLongChunk(transaction, staff, kTag, id, 0);
    // The creation step hands back no object, so the new beam is looked up by its id; the result
    // is null if it is not found as a beam.
    return dynamic_cast<CBeamChunkData*>(staff->FindChunkById(id));
}

// Selection and derived questions -------------------------------------------------------------------

bool CBeamChunkData::IsSelected() const {
    int32_t selected = 0;
    for (const CDurationChunk* stem : m_stems) {
        // One selected stem is not enough: the beam counts as selected from the second one, and
        // the search stops there.
        if (stem->IsSelected() && ++selected >= 2) return true;
    }
    return false;
}

bool CBeamChunkData::CommitPreselection() {
    // The beam's own flag is dropped because selection is derived from the stems.
    m_selected = 0;
    return IsSelected();
}

// This and the next queries speak for the whole beam through its first stem. An empty beam is
// hidden, has voice -1 and counts as neither down nor small.
bool CBeamChunkData::IsHidden() const { return m_stems.empty() || m_stems.front()->IsHidden(); }

int32_t CBeamChunkData::GetVoice() const { return m_stems.empty() ? -1 : m_stems.front()->GetVoice(); }

bool CBeamChunkData::IsStemDown() const { return !m_stems.empty() && m_stems.front()->GetStemDirection(); }

bool CBeamChunkData::IsSmall() const { return !m_stems.empty() && m_stems.front()->IsGrace(); }

bool CBeamChunkData::IsComplete() const { return !m_stems.empty() || !m_segments.empty(); }

// Fewer than two stems make no beam, except while m_holds is above 0.
bool CBeamChunkData::IsUsable() const { return m_holds > 0 || m_stems.size() > 1; }

bool CBeamChunkData::SpansMeasures() const {
    // Comparing only the ends is enough because the members are kept in score order.
    return !m_stems.empty() && m_stems.front()->GetMeasure() != m_stems.back()->GetMeasure();
}

bool CBeamChunkData::IsOnTablature() const { return m_staff != nullptr && m_staff->IsTablatureStaff(); }

CMeasure* CBeamChunkData::GetStartMeasure() const { return m_stems.empty() ? nullptr : m_stems.front()->GetMeasure(); }

CMeasure* CBeamChunkData::GetEndMeasure() const { return m_stems.empty() ? nullptr : m_stems.back()->GetMeasure(); }

// Record --------------------------------------------------------------------------------------------

void CBeamChunkData::PrepareRead() {
    CLongChunkData::PrepareRead();
    GetRefList(kMemberRefList).clear();
}

void CBeamChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    m_loading = true;
    // A beam has no anchors: whatever ids the file holds there are not followed.
    GetRefList(kAnchorRefList).assign(2, 0);
    // Only ids are taken here. The stems themselves enter m_stems one at a time through
    // ResolveLink.
    reader.ReadIdList(GetRefList(kMemberRefList));
    int32_t start = int32_t(reader.ReadU32());
    int32_t end = int32_t(reader.ReadU32());
    // A height without selector bits is the own staff's.
    if (Selector(start) == 0) start |= kOwnStaff;
    if (Selector(end) == 0) end |= kOwnStaff;
    // The start decides the staff and the end keeps only its position. An end stored without
    // selector bits has just become own staff, so beside a start on the staff above it is repaired
    // too.
    if (Selector(start) != Selector(end)) {
        reader.NoteRepair("beam " + std::to_string(GetId()) + " has its two ends on different staves");
        end = Position(end) | Selector(start);
    }
    m_startHeight = start;
    m_endHeight = end;
}

bool CBeamChunkData::StemNamesBeam(const CDurationChunk* stem) const {
    // The count is tested first, since a stem may have too few reference lists to hold this one.
    return stem->GetRefListCount() > kStemSpannerRefList && stem->RefListContains(kStemSpannerRefList, GetId());
}

void CBeamChunkData::ResolveLink(CScoreObject* object) {
    if (object == nullptr) return;
    if (!IsBeamable(object)) {
        CLongChunkData::ResolveLink(object);
        return;
    }
    auto* stem = dynamic_cast<CDurationChunk*>(object);
    if (stem == nullptr || !RefListContains(kMemberRefList, stem->GetId())) return;
    // Both records must agree, and a stem keeps the first beam that took it.
    if (!StemNamesBeam(stem) || (stem->GetBeam() != nullptr && stem->GetBeam() != this)) return;
    // Linking the same stem twice must not list it twice.
    if (std::find(m_stems.begin(), m_stems.end(), stem) != m_stems.end()) return;
    // The stem is listed before SetBeam, so if that calls AddStem it finds the stem present, and
    // m_loading keeps the segments from being rebuilt.
    m_stems.push_back(stem);
    stem->SetBeam(this);
}

void CBeamChunkData::AfterLoad() {
    m_loading = false;
    // Links arrive in the order objects are resolved, which need not be score order.
    if (m_stems.size() > 1) SortMembers();
}

void CBeamChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    writer.WriteBigEndian(uint32_t(m_stems.size() & 0xFFFF), 2);
    // The loop uses the same 16-bit count as was just written, so the number of ids always agrees
    // with the count in front of them.
    for (size_t i = 0; i < (m_stems.size() & 0xFFFF); ++i) writer.WriteBigEndian(m_stems[i]->GetId(), 4);
    writer.WriteBigEndian(uint32_t(m_startHeight), 4);
    writer.WriteBigEndian(uint32_t(m_endHeight), 4);
}

// Membership ----------------------------------------------------------------------------------------

void CBeamChunkData::AddStem(CDurationChunk* chunk) {
    if (chunk == nullptr) return;
    // The stem's SetBeam calls back once it names this beam.
    if (chunk->GetBeam() != this) {
        chunk->SetBeam(this);
        return;
    }
    // A new stem goes to the end of the list; RebuildSegments then sorts it into place.
    if (std::find(m_stems.begin(), m_stems.end(), chunk) == m_stems.end()) m_stems.push_back(chunk);
    RebuildSegments();
}

void CBeamChunkData::DetachStem(CDurationChunk* chunk) {
    const auto it = std::find(m_stems.begin(), m_stems.end(), chunk);
    // This also ends the recursion: the stem is erased before SetBeam(nullptr), so a nested call
    // stops here.
    if (it == m_stems.end()) return;
    m_stems.erase(it);
    if (chunk->GetBeam() == this) chunk->SetBeam(nullptr);
    // The segment still lists the stem at this point and must drop it before the stems are dealt
    // out again.
    if (CBeamChunk* segment = chunk->GetBeamSegment()) segment->RemoveStem(chunk);
    RebuildSegments();
}

void CBeamChunkData::ForgetStem(CDurationChunk* chunk) {
    // Unlike DetachStem, this leaves the stem's beam pointer alone and does not rebuild the
    // segments.
    std::erase(m_stems, chunk);
    if (CBeamChunk* segment = chunk->GetBeamSegment()) segment->RemoveStem(chunk);
}

bool CBeamChunkData::AssociateMember(CChunk* member, bool add) {
    // The result tells whether the object is of a kind a beam can join, not whether anything
    // changed: removing a stem that is no member still returns true.
    if (!IsBeamable(member)) return false;
    auto* stem = static_cast<CDurationChunk*>(member);
    if (add) {
        // A stem belongs to one beam: it leaves the one it had.
        if (stem->GetBeam() != nullptr && stem->GetBeam() != this) stem->GetBeam()->DetachStem(stem);
        AddStem(stem);
    } else {
        DetachStem(stem);
    }
    return true;
}

CDurationChunk* CBeamChunkData::GetPreviousStem(const CDurationChunk* chunk) const {
    const auto it = std::find(m_stems.begin(), m_stems.end(), chunk);
    // Null means either that the stem is the first or that it is no member.
    return it == m_stems.end() || it == m_stems.begin() ? nullptr : *(it - 1);
}

CDurationChunk* CBeamChunkData::GetNextStem(const CDurationChunk* chunk) const {
    const auto it = std::find(m_stems.begin(), m_stems.end(), chunk);
    return it == m_stems.end() || it + 1 == m_stems.end() ? nullptr : *(it + 1);
}

bool CBeamChunkData::IsFirstStem(const CDurationChunk* chunk) const {
    return !m_stems.empty() && m_stems.front() == chunk;
}

// Heights -------------------------------------------------------------------------------------------

void CBeamChunkData::SetStartHeight(int32_t height) {
    m_startHeight = height;
    // Both ends must share one staff selector. The other end follows the height just set and keeps
    // its own position, so the later of two calls decides the staff.
    if (Selector(m_endHeight) != Selector(height)) m_endHeight = Position(m_endHeight) | Selector(height);
}

void CBeamChunkData::SetEndHeight(int32_t height) {
    m_endHeight = height;
    if (Selector(m_startHeight) != Selector(height)) m_startHeight = Position(m_startHeight) | Selector(height);
}

bool CBeamChunkData::ChangeStartHeight(CUndoTransaction* transaction, int32_t height) {
    // The flag says which end is meant: true for the start, false for the end.
    return RecordOrApply<COpBeamPitchEx>(transaction, this, true, height);
}

bool CBeamChunkData::ChangeEndHeight(CUndoTransaction* transaction, int32_t height) {
    return RecordOrApply<COpBeamPitchEx>(transaction, this, false, height);
}

// Segments and layout -------------------------------------------------------------------------------

namespace {

// Whether b stands after a in score order, when that is quick to see: in one measure, or within
// a few measures along the staff. False when it is not known.
bool PlainlyInOrder(const CDurationChunk* a, const CDurationChunk* b) {
    constexpr int kSteps = 4;
    const CMeasure* ma = a->GetMeasure();
    const CMeasure* mb = b->GetMeasure();
    // Equal positions count as in order, which agrees with the stable sort in SortMembers.
    if (ma == mb) return a->GetPosition() <= b->GetPosition();
    const CMeasure* next = ma;
    for (int i = 0; i < kSteps && next != nullptr; ++i) {
        next = next->GetNextMeasure();
        if (next == mb) return true;
    }
    // A wrong false costs only a full sort, so giving up after four measures is harmless.
    return false;
}

}  // namespace

void CBeamChunkData::SortMembers() {
    // Members are nearly always in order already; finding a column's index is a search of the staff.
    bool sorted = true;
    // Checking neighbours is enough, and the first doubtful pair ends the scan.
    for (size_t i = 1; i < m_stems.size() && sorted; ++i) sorted = PlainlyInOrder(m_stems[i - 1], m_stems[i]);
    if (sorted) return;
    struct TKey {
        int32_t column;
        int32_t position;
        CDurationChunk* stem;
    };
    std::vector<TKey> keys;
    keys.reserve(m_stems.size());
    const CMeasure* lastMeasure = nullptr;
    int32_t lastColumn = -1;
    for (CDurationChunk* stem : m_stems) {
        const CMeasure* measure = stem->GetMeasure();
        // The column is searched again only when the measure changes, so a run of stems in one
        // measure costs one search. Stems without a measure get column -1 and sort to the front.
        if (measure != lastMeasure || keys.empty()) {
            lastMeasure = measure;
            lastColumn = measure != nullptr ? measure->GetColumnIndex() : -1;
        }
        keys.push_back({lastColumn, stem->GetPosition(), stem});
    }
    // Column decides first, then position: (3, 0) comes after (2, 480). Being stable, the sort
    // leaves stems at the same place in their present order.
    std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
        return a.column != b.column ? a.column < b.column : a.position < b.position;
    });
    for (size_t i = 0; i < keys.size(); ++i) m_stems[i] = keys[i].stem;
}

void CBeamChunkData::RebuildSegments() {
    // While loading, the members are still being linked; the staff's rebuild follows the load.
    if (m_loading) return;
    // Sorting must come first, because DistributeStems walks the members and the segments forward
    // only once.
    if (m_stems.size() > 1) SortMembers();
    RebuildSegmentList();
    DistributeStems();
}

CBeamChunk* CBeamChunkData::Segment(size_t index) const {
    return index < m_segments.size() ? static_cast<CBeamChunk*>(m_segments[index]) : nullptr;
}

void CBeamChunkData::DistributeStems() {
    for (size_t i = 0; i < m_segments.size(); ++i) Segment(i)->ClearStems();
    size_t segment = 0;
    size_t member = 0;
    // Both lists are walked in measure order. With segments in measures 1, 2 and 3 and stems in 1,
    // 1 and 3, the segments receive 2, 0 and 1 stems. A stem whose measure matches no remaining
    // segment uses up the segments, and it and the stems after it are dealt to none.
    while (segment < m_segments.size() && member < m_stems.size()) {
        if (m_stems[member]->GetMeasure() == m_segments[segment]->GetMeasure()) {
            Segment(segment)->AppendStem(m_stems[member]);
            ++member;
        } else {
            ++segment;
        }
    }
}

void CBeamChunkData::LayoutSegments() {
    if (m_segments.empty() || m_stems.empty()) return;
    LayoutSegmentsBetween(m_stems.front()->GetX(-1), m_stems.back()->GetX(-1));
    // The line counts come after this step because it deals the stems out again, and the entries
    // are laid out by each segment's stem list.
    ApplyStemEnds();
    ComputeLineCounts();
}

void CBeamChunkData::ApplyStemEnds() {
    // At least 1, so that a beam without a length does not divide by 0.
    const double length = std::max(m_totalLength, 1);
    // Both heights carry the same selector, so it cancels out and the difference is purely one of
    // position.
    const int64_t rise = int64_t(m_endHeight) - m_startHeight;
    m_placingStemEnds = true;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        CBeamChunk* segment = Segment(i);
        if (segment->GetStems().empty()) continue;
        const int64_t before = segment->GetLengthBefore();
        // In a segment with no length before it, distances start at its first stem. In later ones
        // the stem's x is added to the length already covered: x 30 after 120 stands 150 along the
        // beam.
        const int64_t origin = before == 0 ? segment->GetFirstStem()->GetX(-1) : 0;
        for (CDurationChunk* stem : segment->GetStems()) {
            if (stem->GetTag() != kStemTag) continue;
            // The height grows in proportion to the distance from the start. With a length of 200,
            // a rise of 512, a first stem at x 100 and this one at 150, the offset is 50 * 512 /
            // 200 = 128.
            const double offset = double(int64_t(stem->GetX(-1)) + before - origin) * double(rise) / length;
            stem->SetStemEndY(SaturateToInt32(int64_t(m_startHeight) + int64_t(std::trunc(offset))));
        }
    }
    m_placingStemEnds = false;
    // Sorting and dealing wait until the loop is over, since they clear the very stem lists it
    // walks.
    SortMembers();
    DistributeStems();
}

CDurationChunk* CBeamChunkData::GetStemBeforeSegment(const CLongChunk* segment) const {
    const auto self = std::find(m_segments.begin(), m_segments.end(), segment);
    if (self == m_segments.end()) return nullptr;
    // Empty segments are stepped over, so the nearest stem may stand several segments back.
    // GetStemAfterSegment does the same in the other direction.
    for (auto it = self; it != m_segments.begin();) {
        --it;
        if (CDurationChunk* stem = static_cast<CBeamChunk*>(*it)->GetLastStem()) return stem;
    }
    return nullptr;
}

CDurationChunk* CBeamChunkData::GetStemAfterSegment(const CLongChunk* segment) const {
    const auto self = std::find(m_segments.begin(), m_segments.end(), segment);
    if (self == m_segments.end()) return nullptr;
    for (auto it = self + 1; it != m_segments.end(); ++it) {
        if (CDurationChunk* stem = static_cast<CBeamChunk*>(*it)->GetFirstStem()) return stem;
    }
    return nullptr;
}

void CBeamChunkData::ComputeLineCounts() {
    for (size_t s = 0; s < m_segments.size(); ++s) {
        CBeamChunk* segment = Segment(s);
        const std::vector<CDurationChunk*>& stems = segment->GetStems();
        const size_t n = stems.size();
        std::vector<TBeamStemEntry>& e = segment->Entries();
        // Entry 0 and entry n + 1 stand for the neighbouring stems in other segments, so the loops
        // below need no special case at the edges. They stay at zero lines where the beam has no
        // further stem.
        e.assign(n + 2, TBeamStemEntry{});
        if (const CDurationChunk* b = GetStemBeforeSegment(segment)) e[0].right = e[0].own = LinesOf(b);
        if (const CDurationChunk* a = GetStemAfterSegment(segment)) {
            e[n + 1].left = e[n + 1].own = LinesOf(a);
            e[n + 1].x = segment->GetEndX() - segment->GetStartX();
        }
        for (size_t k = 1; k <= n; ++k) {
            const CDurationChunk* stem = stems[k - 1];
            e[k].own = LinesOf(stem);
            e[k].x = stem->GetX(-1);
            e[k].hookLeft = stem->GetParam(CStemChunk::kParamPartialBeamSide) == 0 ? 1 : 0;
        }
        for (size_t k = 1; k <= n; ++k) {
            // Two neighbours share as many lines as the one with fewer has. For own counts 1, 2,
            // 1, the middle stem gets left 1 and right 1, and its second line is left over for a
            // half-beam.
            e[k].left = std::min(e[k - 1].own, e[k].own);
            e[k].right = std::min(e[k].own, e[k + 1].own);
        }
        // Lines a stem shares with neither neighbour go to one side as a half-beam: inwards at the
        // ends of the beam, else to the side the stem names.
        for (size_t k = 1; k <= n; ++k) {
            // If one side already carries all the lines, nothing is left over.
            if (e[k].left == e[k].own || e[k].right == e[k].own) continue;
            // With just two stems of 1 and 2 lines, the second has left 1 and right 0. It is the
            // last, with no lines beyond it, so left becomes 2 and the half-beam points inwards.
            if (k == n && e[n + 1].left == 0) {
                e[k].left = e[k].own;
            } else if (k == 1 && e[0].right == 0) {
                e[k].right = e[k].own;
            } else if (e[k].hookLeft != 0) {
                e[k].left = e[k].own;
            } else {
                e[k].right = e[k].own;
            }
        }
    }
}

// Editing -------------------------------------------------------------------------------------------

void CBeamChunkData::FitToStems(CUndoTransaction* transaction) {
    CDurationChunk* first = GetFirstStem();
    CDurationChunk* last = GetLastStem();
    // A beam that begins or ends on a tablature stem is left as it is.
    if (first == nullptr || last == nullptr || first->GetTag() == kTabStemTag || last->GetTag() == kTabStemTag) return;
    const int32_t a = FreeEnd(first);
    // The first stem sets the direction. The last one is turned to match before its free end is
    // measured, or the two heights would lie on opposite sides of the notes.
    if ((first->GetSignedStemLength() < 0) != (last->GetSignedStemLength() < 0)) {
        last->FlipStemUndoable(transaction, true);
    }
    const int32_t d = FreeEnd(last);
    const bool up = first->GetSignedStemLength() > 0;
    uint32_t selector = 0;
    for (const CDurationChunk* stem : m_stems) {
        // The selectors of all members are combined. The beam goes to a neighbouring staff only
        // when the result is exactly that staff's selector; any mixture falls back to the own
        // staff.
        selector |= uint32_t(up ? stem->GetTopY(false) : stem->GetBottomY(false)) & kSelectorMask;
    }
    if (selector != uint32_t(kStaffBelow) && selector != uint32_t(kStaffAbove)) selector = kOwnStaff;
    int32_t start = Position(a) | int32_t(selector);
    int32_t end = Position(d) | int32_t(selector);
    for (const CDurationChunk* stem : m_stems) {
        const int32_t t = up ? SaturateToInt32((int64_t(stem->GetTopLine()) + kClearance) * 256)
                             : SaturateToInt32((int64_t(stem->GetBottomLine()) - kClearance) * 256);
        // An end is only ever pushed away from the notes, and only by notes with its own selector.
        // Since each end clears every such note by itself, the straight line between them does
        // too.
        if (Selector(start) == Selector(t) && (up ? start <= t : start >= t)) start = t;
        if (Selector(end) == Selector(t) && (up ? end <= t : end >= t)) end = t;
    }
    ChangeStartHeight(transaction, start);
    ChangeEndHeight(transaction, end);
    LayoutSegments();
}

void CBeamChunkData::MoveMembersUntil(CUndoTransaction* transaction, CBeamChunkData* target, CDurationChunk* stem,
                                      bool front) {
    // Bounded by the members there are: a member that does not leave must not hold the loop.
    for (size_t left = m_stems.size(); left > 0 && !m_stems.empty(); --left) {
        CDurationChunk* member = front ? m_stems.front() : m_stems.back();
        if (member == stem) break;
        // The member leaves this beam before it joins the target, since it can belong to one only.
        // That also brings the next member to the front or back of the list.
        DeassociateChunk(transaction, member);
        target->AssociateChunk(transaction, member);
    }
}

void CBeamChunkData::SplitBefore(CUndoTransaction* transaction, CDurationChunk* stem) {
    // Splitting before the first stem would create a beam without members.
    if (stem == nullptr || m_stems.empty() || m_stems.front() == stem) return;
    // A stem that is no member would never be met by MoveMembersUntil, and the whole beam would be
    // moved.
    if (std::find(m_stems.begin(), m_stems.end(), stem) == m_stems.end()) return;
    CMeasure* measure = stem->GetMeasure();
    CBeamChunkData* created = CreateInStaff(transaction, measure != nullptr ? measure->GetStaff() : m_staff);
    if (created == nullptr) return;
    // Stems A B C D split before C leave C D here and put A B into the new beam. Both are then
    // fitted again, as each has a new end.
    MoveMembersUntil(transaction, created, stem, true);
    created->FitToStems(transaction);
    FitToStems(transaction);
}

void CBeamChunkData::SplitAfter(CUndoTransaction* transaction, CDurationChunk* stem) {
    if (stem == nullptr || m_stems.empty() || m_stems.back() == stem) return;
    if (std::find(m_stems.begin(), m_stems.end(), stem) == m_stems.end()) return;
    CMeasure* measure = stem->GetMeasure();
    CBeamChunkData* created = CreateInStaff(transaction, measure != nullptr ? measure->GetStaff() : m_staff);
    if (created == nullptr) return;
    // Members are taken from the back: for A B C D split after B, D moves first and then C. The
    // new beam sorts them into score order as they are added.
    MoveMembersUntil(transaction, created, stem, false);
    created->FitToStems(transaction);
    FitToStems(transaction);
}

void CBeamChunkData::MergeFrom(CUndoTransaction* transaction, CBeamChunkData* other) {
    if (other == nullptr || other == this) return;
    // A null stem matches no member, so all of them move and the other beam is empty when it is
    // deleted. The heights of this beam are not adjusted here.
    other->MoveMembersUntil(transaction, this, nullptr, true);
    other->Delete(transaction, 0);
}

void CBeamChunkData::MirrorHeights(CUndoTransaction* transaction) {
    const CDurationChunk* first = GetFirstStem();
    const CDurationChunk* last = GetLastStem();
    if (first == nullptr || last == nullptr) return;
    const int64_t start = (int64_t(first->GetTopLine()) + first->GetBottomLine()) * 256 - m_startHeight;
    const int64_t end = (int64_t(last->GetTopLine()) + last->GetBottomLine()) * 256 - m_endHeight;
    ChangeStartHeight(transaction, SaturateToInt32(start));
    ChangeEndHeight(transaction, SaturateToInt32(end));
    // The stems are turned only when both end stems point up; otherwise just the heights change.
    if (first->GetStemDirection() != last->GetStemDirection() || first->GetStemDirection()) return;
    const std::vector<CDurationChunk*> members = m_stems;
    for (CDurationChunk* member : members) {
        if (member->GetTag() != kStemTag || member->GetSignedStemLength() <= 0) continue;
        static_cast<CStemChunk*>(member)->SetHeight(transaction, -member->GetSignedStemLength());
    }
}

void CBeamChunkData::FlipDirection(CUndoTransaction* transaction) {
    if (m_stems.empty() || IsOnTablature()) return;
    // The first stem decides, and every ordinary stem takes the opposite of its direction, so
    // mixed directions come out uniform.
    const bool down = !IsStemDown();
    const std::vector<CDurationChunk*> members = m_stems;
    for (CDurationChunk* member : members) {
        if (member->GetTag() != kStemTag) continue;
        const int64_t own = member->GetSignedStemLength();
        // The length is kept and only the sign chosen, negative for down. A length of 0 has no
        // size to keep and takes the default. The limit matters for the most negative value, whose
        // magnitude does not fit in 32 bits.
        const int64_t length =
            own != 0 ? std::min<int64_t>(own < 0 ? -own : own, INT32_MAX) : CStemChunk::kDefaultStemLength;
        static_cast<CStemChunk*>(member)->SetHeight(transaction, int32_t(down ? -length : length));
    }
    FitToStems(transaction);
    // The first placing measured each stem end from the side it pointed to before; now that the
    // stems point the new way, the ends are measured from their own side.
    LayoutSegments();
}

void CBeamChunkData::ChangeMembersVoice(CUndoTransaction* transaction, int32_t voice) {
    const std::vector<CDurationChunk*> members = m_stems;
    for (CDurationChunk* member : members) member->ChangeVoice(transaction, voice);
}

void CBeamChunkData::ChangeMembersPermanentVoice(CUndoTransaction* transaction, int32_t voice) {
    const std::vector<CDurationChunk*> members = m_stems;
    for (CDurationChunk* member : members) member->SetPermanentVoiceUndoable(transaction, voice);
}

TDeletion CBeamChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    // The order of the steps matters for undo, which runs backwards: the beam returns first, then
    // its members, then its heights.
    const bool recording = SpannerAtoms::Records(transaction);
    if (recording) {
        // Recorded with their present values so that undoing the deletion restores them.
        ChangeStartHeight(transaction, m_startHeight);
        ChangeEndHeight(transaction, m_endHeight);
    }
    // A copy is walked because each member taken out shortens m_stems.
    const std::vector<CDurationChunk*> members = m_stems;
    for (CDurationChunk* member : members) DeassociateChunk(transaction, member);
    // When nothing is to be recorded, a null transaction is passed on even if the caller gave one.
    return RecordOrDelete<COpLongChunkDel>(recording ? transaction : nullptr, this);
}

TDeletion CBeamChunkData::MoveToAnchorStaff(CUndoTransaction* transaction) {
    if (m_stems.empty()) return {};
    CMeasure* firstMeasure = m_stems.front()->GetMeasure();
    CStaff* staff = firstMeasure != nullptr ? firstMeasure->GetStaff() : nullptr;
    // The first stem's staff is the candidate, and one member on another staff, or without a
    // measure while the first has one, makes this false.
    const bool agree = std::all_of(m_stems.begin(), m_stems.end(), [staff](const CDurationChunk* stem) {
        const CMeasure* measure = stem->GetMeasure();
        return (measure != nullptr ? measure->GetStaff() : nullptr) == staff;
    });
    return FollowMembersToStaff(transaction, staff, agree);
}

CBeamChunkData* CBeamChunkData::PasteCopy(CStaff* staff, CUndoTransaction* transaction,
                                          const CPasteAssociationsMap& map) {
    // Unlike CreateInStaff, pasting needs a transaction, as the id comes from it.
    if (staff == nullptr || transaction == nullptr) return nullptr;
    const uint32_t id = uint32_t(transaction->NextObjectId());
    SpannerAtoms::CreateLongChunk(transaction, staff, kTag, id, 0);
    auto* copy = dynamic_cast<CBeamChunkData*>(staff->FindChunkById(id));
    if (copy == nullptr) return nullptr;
    for (const CDurationChunk* member : std::vector<CDurationChunk*>(m_stems)) {
        auto* pasted = dynamic_cast<CDurationChunk*>(map.Find(member->GetId()));
        // Members without a pasted counterpart are left out, so the copy may have fewer stems or
        // none.
        if (pasted != nullptr) copy->AssociateChunk(transaction, pasted);
    }
    const CDurationChunk* first = GetFirstStem();
    const CDurationChunk* copied = copy->GetFirstStem();
    if (first == nullptr || copied == nullptr) return copy;
    if (first->GetTag() == kStemTag && copied->GetTag() == kStemTag) {
        const CNoteChunk* p = first->GetFirstNote();
        const CNoteChunk* q = copied->GetFirstNote();
        if (p != nullptr && q != nullptr) {
            // The heights move with the pitch of the first notes, compared without selector bits.
            // From pitch 10 to 12 the shift is 2 * 256 = 512, so a height of 2048 becomes 2560.
            const int64_t shift = (int64_t(q->GetPitch() & ~kPitchSelectorMask) - (p->GetPitch() & ~kPitchSelectorMask)) * 256;
            copy->ChangeStartHeight(transaction, SaturateToInt32(m_startHeight + shift));
            copy->ChangeEndHeight(transaction, SaturateToInt32(m_endHeight + shift));
        }
    } else if (first->GetTag() == kTabStemTag && copied->GetTag() == kStemTag) {
        // Heights from tablature give no measure for ordinary notation, so they are worked out
        // from the pasted stems.
        copy->FitToStems(transaction);
    }
    return copy;
}

void CBeamChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                               int32_t startColumn, int32_t positionShift) {
    // The column and the position shift are not used, because the map already leads to the pasted
    // stems. Without a map nothing is pasted.
    if (map != nullptr) PasteCopy(target, transaction, *map);
}
