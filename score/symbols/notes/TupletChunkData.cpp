/*
 * Keeps a tuplet's ratio, label, voice and bracket heights, and derives from its two anchors which
 * chunks it covers. The member list is a cache: RebuildMembers fills it from the events between
 * the anchors, filtered by voice, so it has to run again after an anchor moves or the voice
 * changes. Each member also holds a link back to the tuplet, and AddMember and RemoveMember change
 * both sides together. FitToBeams uses all of this to align the tuplet with nearby beams before
 * PlaceBracket sets the heights from the members.
 */
#include "score/symbols/notes/TupletChunkData.h"

#include <algorithm>
#include <cstdio>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "platform/core/CodePage.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/ops/OpLongChunk.h"
#include "score/ops/StepNames.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/TupletChunk.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// The middle line of the own staff: a bracket whose middle lies above it goes above the notes.
constexpr int32_t kMiddleLineHeight = 0x8800400;
// The two limits lie equally far from the middle line: 0xA00, or ten steps of 256, above and below
// it.
constexpr int32_t kLowestAbove = 0x8800E00;
constexpr int32_t kHighestBelow = 0x87FFA00;
constexpr int32_t kStep = 256;

int32_t TupletWithOwnStaff(int32_t height) {
    // A height with none of the masked bits set gets the own-staff bit: 0x00800400 becomes
    // 0x08800400, while 0x08800400 is returned unchanged.
    return (uint32_t(height) & 0x2F000000u) == 0 ? int32_t(uint32_t(height) | 0x08000000u) : height;
}

std::string Label(int32_t n) { return std::to_string(n); }

int32_t IndexOf(const CBeamChunkData* beam, const CDurationChunk* stem) {
    const std::vector<CDurationChunk*>& stems = beam->GetStems();
    const auto found = std::find(stems.begin(), stems.end(), stem);
    // A stem that is not in the beam gives -1, which callers must tell apart from index 0.
    return found == stems.end() ? -1 : int32_t(found - stems.begin());
}

int32_t EventPosition(const CDurationChunk* chunk) { return chunk != nullptr ? chunk->GetPosition() : 0; }

}  // namespace

CTupletChunkData::CTupletChunkData(uint32_t id) : CLongChunkData(kTag, id) {}

// The members outlive the tuplet, so their links to it are removed before it goes.
CTupletChunkData::~CTupletChunkData() { ClearMembers(); }

std::unique_ptr<CLongChunk> CTupletChunkData::MakeSegment(uint32_t id) {
    return std::make_unique<CTupletChunk>(id, this);
}

CTupletChunkData* CTupletChunkData::CreateTuplet(CUndoTransaction* transaction, CMeasure* startMeasure,
                                                 int32_t startPosition, CMeasure* endMeasure, int32_t endPosition) {
    CStaff* staff = startMeasure != nullptr ? startMeasure->GetStaff() : nullptr;
    if (staff == nullptr || endMeasure == nullptr) return nullptr;
    if (transaction != nullptr) {
        return dynamic_cast<CTupletChunkData*>(
            CreateWithAnchors(transaction, kTag, 0, startMeasure, startPosition, endMeasure, endPosition));
    }
    CObjectIdCounter* counter = staff->GetIdCounter();
    if (counter == nullptr) return nullptr;
    const uint32_t id = uint32_t(counter->Next());
    // The tuplet is created before its ends because they refer to it by id, and a failure here
    // leaves no stray anchors. The ids are drawn in turn: if the counter gives 10 for the tuplet,
    // the start gets 11 and the end 12.
    if (!COpLongChunkCreate::Execute(staff, kTag, id, 0)) return nullptr;
    COpLongChunkEndCreate::Execute(startMeasure, id, StartTagOf(kTag), uint32_t(counter->Next()), startPosition);
    COpLongChunkEndCreate::Execute(endMeasure, id, EndTagOf(kTag), uint32_t(counter->Next()), endPosition);
    return dynamic_cast<CTupletChunkData*>(staff->FindChunkById(id));
}

// Mind the argument order, which is the reverse of SetRatio. Normal 2 with actual 3 gives "3",
// normal 3 with actual 2 gives "2", and a pair outside the table such as normal 8 with actual 9
// gives "9:8".
std::string CTupletChunkData::FormatRatioText(int32_t normal, int32_t actual) {
    static constexpr struct {
        int32_t actual;
        int32_t normal;
    } kNamed[] = {{2, 3}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 4}};
    for (const auto& named : kNamed) {
        if (named.actual == actual && named.normal == normal) return Label(actual);
    }
    return std::to_string(actual) + ":" + std::to_string(normal);
}

// Record --------------------------------------------------------------------------------------------

void CTupletChunkData::Read(CEnfReader& reader) {
    CLongChunkData::Read(reader);
    if (reader.GetVersion() >= kVersionVoice) {
        // The byte is read as signed, so 0xFF means -1, a tuplet that covers all voices. Other
        // values outside 0 to 3 are noted as a repair and replaced by -1, so loading goes on.
        int32_t voice = int8_t(reader.ReadU8());
        if (voice < -1 || voice > 3) {
            reader.NoteRepair("tuplet " + std::to_string(GetId()) + " has the impossible voice " +
                              std::to_string(voice));
            voice = -1;
        }
        m_voice = voice;
    }
    m_normal = reader.ReadU16();
    m_actual = reader.ReadU16();
    m_text = reader.ReadStdString(kEncoding1252);
    // Older records end before the heights, which then keep the values the object already had.
    if (reader.GetVersion() >= kVersionBracketHeights) {
        m_startHeight = TupletWithOwnStaff(int32_t(reader.ReadU32()));
        m_endHeight = TupletWithOwnStaff(int32_t(reader.ReadU32()));
    }
}

void CTupletChunkData::WriteBody(CEnfWriter& writer) {
    CLongChunkData::WriteBody(writer);
    // The fields must stay in the order Read expects. A voice of -1 is stored as 0xFF, and the
    // ratio numbers keep only their low 16 bits.
    writer.WriteBigEndian(uint8_t(m_voice), 1);
    writer.WriteBigEndian(uint32_t(m_normal) & 0xFFFF, 2);
    writer.WriteBigEndian(uint32_t(m_actual) & 0xFFFF, 2);
    writer.WriteStdString(m_text, kEncoding1252);
    writer.WriteBigEndian(uint32_t(m_startHeight), 4);
    writer.WriteBigEndian(uint32_t(m_endHeight), 4);
}

// Values --------------------------------------------------------------------------------------------

void CTupletChunkData::SetVoice(int32_t voice) { m_voice = CDurationChunk::VoiceOrNone(voice); }

// The voice decides which chunks belong to the tuplet, so a change makes the member list stale.
void CTupletChunkData::OnVoiceChanged() { RebuildMembers(); }

int32_t CTupletChunkData::GetEndExtension(int32_t staffSpace) const {
    const bool tab = m_staff != nullptr && m_staff->IsTablatureStaff();
    // The extension is one and a half times e: a space of 16 gives 18 + 9 = 27, and on a tablature
    // staff 9 + 4 = 13. The 64-bit arithmetic keeps a large space from overflowing before the
    // clamp.
    const int64_t e = tab ? int64_t(staffSpace) * 9 / 16 : int64_t(staffSpace) * 9 / 8;
    return int32_t(std::clamp<int64_t>(e + e / 2, INT32_MIN, INT32_MAX));
}

void CTupletChunkData::SetRatio(int32_t actual, int32_t normal, const std::string& text) {
    m_actual = actual;
    m_normal = normal;
    m_text = text;
}

bool CTupletChunkData::SetDataUndoable(CUndoTransaction* transaction, int32_t actual, int32_t normal,
                                       const std::string& text) {
    return SpannerAtoms::RecordOrSet<COpTupletSetData>(transaction, this, actual, normal, text);
}

void CTupletChunkData::SetStandardRatio(int32_t n) {
    static constexpr int32_t kNormal[] = {3, 2, 3, 4, 4, 4, 12, 12, 12};  // of 2..10 notes
    // Outside 2 to 10 the old ratio stays, which also keeps the table index in bounds. For 5 the
    // index is 3 and the ratio 5 to 4; for 8 it is 8 to 12. The label is the bare number even
    // where FormatRatioText would write "8:12".
    if (n < 2 || n > 10) return;
    SetRatio(n, kNormal[n - 2], Label(n));
}

int32_t CTupletChunkData::GetCheckedTool() const {
    if (m_normal == 3 && m_actual == 2) return kToolDuplet;
    if (m_normal == 2 && m_actual == 3) return kToolTriplet;
    if (m_normal == 3 && m_actual == 4) return kToolQuadruplet;
    if (m_normal == 4 && m_actual == 5) return kToolQuintuplet;
    if (m_normal == 4 && m_actual == 6) return kToolSextuplet;
    if (m_normal == 4 && m_actual == 7) return kToolSeptuplet;
    return kToolCustom;
}

void CTupletChunkData::SetBracketHeight(int32_t end, int32_t height) {
    // End 0 is the start and 1 the end; any other number is ignored here and read as 0 by
    // GetBracketHeight.
    if (end == 0) m_startHeight = height;
    if (end == 1) m_endHeight = height;
}

int32_t CTupletChunkData::GetBracketHeight(int32_t end) const {
    return end == 0 ? m_startHeight : end == 1 ? m_endHeight : 0;
}

bool CTupletChunkData::SetBracketHeightUndoable(CUndoTransaction* transaction, int32_t end, int32_t height) {
    return SpannerAtoms::RecordOrSet<COpTupletParam>(transaction, this, end, height);
}

// The style is a preference reached through the start anchor. Without an anchor or preferences, or
// with a stored value outside the known styles, the bracket counts as flat.
int32_t CTupletChunkData::GetStyle() const {
    const IPropertiesOwner* owner = m_start != nullptr ? m_start->GetPropertiesOwner() : nullptr;
    if (owner == nullptr || owner->GetPreferences() == nullptr) return kStyleFlat;
    const int32_t style = owner->GetPrefInt(kPreferenceStyle);
    return style >= kStyleFlat && style <= kStyleNone ? style : kStyleFlat;
}

bool CTupletChunkData::IsInsideBracket() const {
    const IPropertiesOwner* owner = m_start != nullptr ? m_start->GetPropertiesOwner() : nullptr;
    return owner != nullptr && owner->GetPreferences() != nullptr && owner->GetPrefBool(kPreferenceInsideBracket);
}

int32_t CTupletChunkData::GetDrawnEndHeight() const {
    const int32_t style = GetStyle();
    // Only the beamed and round styles use the second height; for the others both ends are drawn
    // at the start height, even if m_endHeight differs.
    return style == kStyleBeamed || style == kStyleRound ? m_endHeight : m_startHeight;
}

// Members -------------------------------------------------------------------------------------------

void CTupletChunkData::AddMember(CDurationChunk* chunk) {
    // A chunk is listed once at most, so adding it again neither repeats it nor links it back a
    // second time.
    if (chunk == nullptr || std::find(m_members.begin(), m_members.end(), chunk) != m_members.end()) return;
    m_members.push_back(chunk);
    chunk->AddTuplet(this);
}

void CTupletChunkData::RemoveMember(CDurationChunk* chunk) {
    const auto it = std::find(m_members.begin(), m_members.end(), chunk);
    if (it == m_members.end()) return;
    m_members.erase(it);
    chunk->RemoveTuplet(this);
}

void CTupletChunkData::ClearMembers() {
    // RemoveMember erases from m_members, so the loop has to run over a copy.
    const std::vector<CDurationChunk*> members = m_members;
    for (CDurationChunk* member : members) RemoveMember(member);
}

void CTupletChunkData::RebuildMembers() {
    ClearMembers();
    // Without both anchors there is no range, and the list stays empty.
    if (m_start == nullptr || m_end == nullptr) return;
    std::vector<CVerticalEventChunk*> events;
    CollectEventsBetweenAnchors(events);
    for (CVerticalEventChunk* event : events) {
        // Members are listed in the order of the collected events and, within an event, by voice
        // slot. The code that uses front() and back() as the tuplet's outer members relies on
        // this.
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
            if (m_voice != -1 && slot != m_voice) continue;
            if (CDurationChunk* chunk = event->GetVoiceSlot(slot)) AddMember(chunk);
        }
    }
}

CDurationChunk* CTupletChunkData::GetNextMember(const CDurationChunk* chunk) const {
    // Null is returned both for the last member and for a chunk that is not a member.
    const auto it = std::find(m_members.begin(), m_members.end(), chunk);
    return it == m_members.end() || it + 1 == m_members.end() ? nullptr : *(it + 1);
}

CDurationChunk* CTupletChunkData::GetPreviousMember(const CDurationChunk* chunk) const {
    const auto it = std::find(m_members.begin(), m_members.end(), chunk);
    return it == m_members.end() || it == m_members.begin() ? nullptr : *(it - 1);
}

bool CTupletChunkData::StartsAtEvent(const CVerticalEventChunk* event) const {
    // The test uses the column of the first member rather than the anchor, so a tuplet without
    // members starts nowhere.
    return !m_members.empty() && m_members.front()->GetVerticalEvent() == event;
}

bool CTupletChunkData::EndsAtEvent(const CVerticalEventChunk* event) const {
    return !m_members.empty() && m_members.back()->GetVerticalEvent() == event;
}

bool CTupletChunkData::CoversWholeBeam(bool stemsOnly, CBeamChunkData** out) const {
    if (out != nullptr) *out = nullptr;
    CBeamChunkData* beam = nullptr;
    const CDurationChunk* firstStem = nullptr;
    const CDurationChunk* lastStem = nullptr;
    for (CDurationChunk* member : m_members) {
        // Members that are not stems do not break the match here, but a stem without a beam or on
        // a second beam does.
        if (member->GetTag() != kStemTag) continue;
        if (member->GetBeam() == nullptr || (beam != nullptr && member->GetBeam() != beam)) return false;
        beam = member->GetBeam();
        if (firstStem == nullptr) firstStem = member;
        lastStem = member;
    }
    if (beam == nullptr) return false;
    // With a rest followed by all stems of one beam the answer is true for stemsOnly; otherwise it
    // is false, since the first member is then the rest and not the beam's first stem.
    const CDurationChunk* first = stemsOnly ? firstStem : GetFirstMemberChunk();
    const CDurationChunk* last = stemsOnly ? lastStem : GetLastMemberChunk();
    if (first != beam->GetFirstStem() || last != beam->GetLastStem()) return false;
    if (out != nullptr) *out = beam;
    return true;
}

std::string CTupletChunkData::GetRhythmSignature() const {
    std::string signature;
    for (const CDurationChunk* member : m_members) {
        // Each member adds two characters, a letter for its value and a digit for its dots. Code 4
        // without dots is "D0" for a chord (64 + 4) and "d0" for a rest (96 + 4), so equal strings
        // mean the same rhythm.
        const int32_t base = member->GetTag() == kRestTag ? 96 : 64;
        signature += char(base + member->GetDurationCode());
        signature += char('0' + member->GetDots());
    }
    return signature;
}

// Placement -----------------------------------------------------------------------------------------

int32_t CTupletChunkData::MiddleHeight() const { return int32_t((int64_t(m_startHeight) + m_endHeight) / 2); }

void CTupletChunkData::PlaceBracket(CUndoTransaction* transaction) {
    int64_t height = 0;
    // The present heights decide the side, so placing a bracket keeps it above or below where it
    // was.
    if (MiddleHeight() > kMiddleLineHeight) {
        int32_t top = 0;
        for (const CDurationChunk* member : m_members) top = std::max(top, member->GetTopY(false));
        if (top == 0) return;
        // Three steps above the highest member, but no lower than the limit: a top of 0x8800800
        // would give 0x8800B00 and is raised to 0x8800E00.
        height = std::max<int64_t>(int64_t(top) + 3 * kStep, kLowestAbove);
    } else {
        if (m_members.empty()) return;
        int32_t bottom = INT32_MAX;
        for (const CDurationChunk* member : m_members) bottom = std::min(bottom, member->GetBottomY(false));
        // The mirrored rule, with three further steps taken off after the limit: a bottom of
        // 0x8800000 gives 0x87FFD00, is lowered to 0x87FFA00 and ends at 0x87FF700.
        height = std::min<int64_t>(int64_t(bottom) - 3 * kStep, kHighestBelow) - 3 * kStep;
    }
    const int32_t level = int32_t(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
    SetBracketHeightUndoable(transaction, 0, level);
    SetBracketHeightUndoable(transaction, 1, level);
}

void CTupletChunkData::MoveAnchor(CLongChunkEnd* anchor, int64_t position) {
    // Callers pass a stem's position plus or minus 1; for a stem at 0 that is -1, which the clamp
    // turns into 0. The move is made without a transaction and so is not recorded.
    if (anchor != nullptr) anchor->MoveTo(nullptr, int32_t(std::clamp<int64_t>(position, 0, 0x7FFF)));
}

// First settles on one voice, then widens or trims the range at beams that it cuts, and finally
// places the bracket. Nothing in it is recorded for undo.
void CTupletChunkData::FitToBeams() {
    if (m_members.empty()) return;
    // The voice of the outermost member on the bracket's side.
    const CDurationChunk* winner = nullptr;
    if (MiddleHeight() > kMiddleLineHeight) {
        int32_t top = 0;
        for (const CDurationChunk* member : m_members) {
            if (member->GetTopY(false) > top) top = member->GetTopY(false), winner = member;
        }
    } else {
        int32_t bottom = INT32_MAX;
        for (const CDurationChunk* member : m_members) {
            if (member->GetBottomY(false) < bottom) bottom = member->GetBottomY(false), winner = member;
        }
    }
    // From here on only the voice nearest the bracket counts. On a tie the strict comparisons
    // above keep the earlier member.
    if (winner != nullptr) SetVoice(winner->GetVoice());
    RebuildMembers();
    if (m_members.empty()) return;

    // These four are taken once and not renewed by the rebuilds below, so each later case judges
    // the range as it was before any anchor moved.
    CDurationChunk* f = m_members.front();
    CDurationChunk* l = m_members.back();
    CBeamChunkData* bf = f->GetBeam();
    CBeamChunkData* bl = l->GetBeam();
    // Step 3: a tuplet that nearly covers one beam is widened to all of it.
    if (bf != nullptr && bl == bf) {
        const int32_t li = IndexOf(bf, l);
        const int32_t fi = IndexOf(bf, f);
        const int32_t n = int32_t(bf->GetStems().size());
        // At most one stem may be missing at either side: in a beam of four, a tuplet over stems 1
        // and 2 is widened to 0 to 3. The anchors go one position outside the outer stems so that
        // both are covered.
        if ((li == n - 1 || li == n - 2) && (fi == 0 || fi == 1)) {
            MoveAnchor(m_start, int64_t(EventPosition(bf->GetFirstStem())) - 1);
            MoveAnchor(m_end, int64_t(EventPosition(bf->GetLastStem())) + 1);
            RebuildMembers();
        }
    }
    if (bl != nullptr && bl != bf) {
        const int32_t li = IndexOf(bl, l);
        const int32_t n = int32_t(bl->GetStems().size());
        // Index 0 equal to n - 2 means a beam of exactly two stems. With three or more members
        // such a beam fits neither case, and the end anchor stays.
        if (m_members.size() < 3 && li == 0 && li == n - 2) {
            // Step 4: a two-stem beam begun at the end is taken whole.
            MoveAnchor(m_end, int64_t(EventPosition(bl->GetLastStem())) + 1);
            RebuildMembers();
        } else if (li == 0 && li != n - 2) {
            // Step 5: a longer beam begun at the end is left out.
            MoveAnchor(m_end, int64_t(EventPosition(bl->GetFirstStem())) - 1);
            RebuildMembers();
            if (!m_members.empty()) MoveAnchor(m_end, int64_t(EventPosition(m_members.back())) + 1);
        }
    }
    // The same two cases mirrored for the start, where the tuplet begins on the last stem of a
    // beam. The member count tested here already reflects any change made at the end.
    if (bf != nullptr && bl != bf) {
        const int32_t fi = IndexOf(bf, f);
        const int32_t n = int32_t(bf->GetStems().size());
        if (m_members.size() < 3 && fi == n - 1 && fi == 1) {
            MoveAnchor(m_start, int64_t(EventPosition(bf->GetFirstStem())) - 1);
            RebuildMembers();
        } else if (fi == n - 1 && fi != 1) {
            MoveAnchor(m_start, int64_t(EventPosition(bf->GetLastStem())) + 1);
            RebuildMembers();
            if (!m_members.empty()) MoveAnchor(m_start, int64_t(EventPosition(m_members.front())) - 1);
        }
    }
    // An anchor may have moved since the last rebuild, and PlaceBracket takes its height from the
    // members, so they must be current.
    RebuildMembers();
    PlaceBracket(nullptr);
}

// Editing -------------------------------------------------------------------------------------------

TDeletion CTupletChunkData::Delete(CUndoTransaction* transaction, int32_t flag) {
    BeginStep(transaction, kStepDeleteTuplet);
    if (SpannerAtoms::Records(transaction)) {
        // Recorded first so that undoing the deletion restores them.
        ChangeVoice(transaction, -1);
        // The present values are written again so that their undo side can put them back on the
        // tuplet once its deletion has been undone.
        SetDataUndoable(transaction, m_actual, m_normal, m_text);
        SetBracketHeightUndoable(transaction, 0, m_startHeight);
        SetBracketHeightUndoable(transaction, 1, m_endHeight);
        SetHidden(transaction, false);
    }
    TDeletion taken = DeleteAnchorsAndData(transaction);
    CommitStep(transaction);
    return taken;
}

void CTupletChunkData::CopyPropertiesFrom(CUndoTransaction* transaction, CLongChunkData* other) {
    auto* tuplet = dynamic_cast<CTupletChunkData*>(other);
    // A source of another kind is ignored. The ratio, text and voice are copied, but the bracket
    // heights are not.
    if (tuplet == nullptr) return;
    SetDataUndoable(transaction, tuplet->m_actual, tuplet->m_normal, tuplet->m_text);
    ChangeVoice(transaction, tuplet->m_voice);
}

void CTupletChunkData::PasteCopy(CStaff* target, CUndoTransaction* transaction, CPasteAssociationsMap* map,
                                 int32_t startColumn, int32_t positionShift) {
    // Without an associations map no copy is made.
    if (map != nullptr) PasteAnchoredCopy(target, transaction, *map, positionShift);
}
