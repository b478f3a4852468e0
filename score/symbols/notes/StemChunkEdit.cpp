// Editing a chord: creation, stem length, vertical shifts, marks, deletion and palette tools.
#include <algorithm>
#include <memory>
#include <utility>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/HitArea.h"
#include "score/containers/LayoutRecord.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/ops/RhythmAtoms.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/containers/Staff.h"
#include "score/symbols/spanners/LongTremoloChunkData.h"
#include "score/settings/PreferenceIds.h"
#include "score/ops/StepNames.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

// Drag kind of the stem-end handle.
constexpr int32_t kDragStemEnd = 5;

// Palette tools.
constexpr int32_t kToolRightBeam = 16410;
constexpr int32_t kToolMiddleBeam = 16411;
constexpr int32_t kToolLeftBeam = 16412;
constexpr int32_t kToolGrace = 16413;
constexpr int32_t kToolMultipleTie = 16415;
constexpr int32_t kToolStaccato = 16434;
constexpr int32_t kToolTenuto = 16435;
constexpr int32_t kToolAccent = 16437;
constexpr int32_t kToolSoftAccent = 16438;
constexpr int32_t kToolMordent = 16441;
constexpr int32_t kToolInvertedMordent = 16442;
constexpr int32_t kToolFirstTremolo = 16443;
constexpr int32_t kToolLastTremolo = 16446;
constexpr int32_t kToolSforzato = 16516;
constexpr int32_t kToolSforzando = 16517;
constexpr int32_t kToolTurn = 16548;
constexpr int32_t kToolDownBow = 16549;
constexpr int32_t kToolUpBow = 16550;
constexpr int32_t kToolFirstPairTremolo = 16564;
constexpr int32_t kToolLastPairTremolo = 16567;

// Both ends belong to the range.
bool ToolInRange(int32_t tool, int32_t first, int32_t last) { return tool >= first && tool <= last; }

// The marks placed above or below by their sign, in the order a marks area shows them.
constexpr std::pair<CArticulationSet::Index, int32_t> kSidedMarkTools[] = {
    {CArticulationSet::kStaccato, kToolStaccato}, {CArticulationSet::kTenuto, kToolTenuto},
    {CArticulationSet::kAccent, kToolAccent},     {CArticulationSet::kSoftAccent, kToolSoftAccent},
    {CArticulationSet::kMordent, kToolMordent},   {CArticulationSet::kInvertedMordent, kToolInvertedMordent},
    {CArticulationSet::kTurn, kToolTurn}};

}  // namespace

// Returns the chunk now standing in the voice, which need not be new: a symbol other than a rest
// is left alone and returned as it is, so callers have to check its type and identity. A rest is
// deleted to make room. Null means a missing argument or that no inserted chunk was found.
CDurationChunk* CStemChunk::InsertInVoice(CUndoTransaction* transaction, CVerticalEventChunk* event,
                                          int32_t voice, int32_t durationCode) {
    if (event == nullptr || transaction == nullptr) return nullptr;
    if (voice >= 0 && voice < kVoices) {
        if (CDurationChunk* occupant = event->GetVoiceSlot(voice)) {
            if (occupant->GetTag() != enf::Tag("rest")) return occupant;
            occupant->Delete(transaction, HitArea::kSymbol);
        }
    }
    // The id is drawn before the insertion because it is the only handle on the new chunk;
    // afterwards the slots are searched for it.
    const uint32_t id = static_cast<uint32_t>(transaction->NextObjectId());
    RhythmAtoms::InsertDurationChunk(transaction, event, voice, enf::Tag("stem"), durationCode, id);
    for (int32_t slot = 0; slot < kVoices; ++slot) {
        CDurationChunk* chunk = event->GetVoiceSlot(slot);
        if (chunk != nullptr && chunk->GetId() == id) return chunk;
    }
    return nullptr;
}

bool CStemChunk::SetHeight(CUndoTransaction* transaction, int32_t length) {
    return RhythmAtoms::SetStemHeight(transaction, this, length);
}

void CStemChunk::DragStemEnd(CUndoTransaction* transaction, int32_t y) {
    const int64_t bottom = int64_t(m_bottomLine) * 256;
    const int64_t top = int64_t(m_topLine) * 256;
    if (y < bottom) {
        // The subtraction is done in 64 bits and limited before narrowing, since the difference
        // may not fit in 32.
        SetHeight(transaction, static_cast<int32_t>(std::max<int64_t>(y - bottom, INT32_MIN)));
    } else if (y > top) {
        SetHeight(transaction, static_cast<int32_t>(std::min<int64_t>(y - top, INT32_MAX)));
    }
}

// Only the stem-end handle reacts. The y value is used as a position, not as an offset, and x is
// ignored.
void CStemChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    if (record != nullptr && record->kind == kDragStemEnd) DragStemEnd(transaction, y);
}

void CStemChunk::FlipStemUndoable(CUndoTransaction* transaction, bool force) {
    // Flipping a whole beam belongs to the beam; its other members leave their stems alone.
    if (force || !IsBeamed()) {
        // Reversing the sign reverses the stem. Negating INT32_MIN gives 2147483648, one more than
        // fits, hence the 64-bit step and the limit.
        SetHeight(transaction, static_cast<int32_t>(std::min<int64_t>(-int64_t(m_stemLength), INT32_MAX)));
    } else if (m_beam->IsFirstStem(this)) {
        m_beam->MirrorHeights(transaction);
    }
}

// Derives the beamed length from the end position the beam dictates. It goes into m_beamLength, so
// the chord's own m_stemLength survives, and nothing is recorded for undo. The length runs from
// the bottom head for a downward stem and from the top head otherwise.
void CStemChunk::SetStemEndY(int32_t y) {
    const bool down = GetStemDirection();
    int64_t length = int64_t(y) - int64_t(down ? m_bottomLine : m_topLine) * 256;
    // A stem pointing the other way than its beam reaches through the beam's lines to its far edge.
    if (m_beam != nullptr && m_beam->IsStemDown() != down) {
        // Duration code 6 gives 2 * 375 - 188 = 562, or 281 for a grace chord. The amount is added
        // for an upward stem and subtracted for a downward one, whose lengths are negative, so
        // both grow longer.
        int64_t through = int64_t(m_durationCode < 5 ? 0 : m_durationCode - 4) * 375 - 188;
        if (IsGrace()) through /= 2;
        length += down ? -through : through;
    }
    m_beamLength = static_cast<int32_t>(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
    ArrangeNoteheads();
}

// Heads are arranged again only if the base class accepts the beam; a false result leaves them as
// they were.
bool CStemChunk::SetBeam(CBeamChunkData* beam) {
    if (!CDurationChunk::SetBeam(beam)) return false;
    ArrangeNoteheads();
    return true;
}

// Moves the heads by line steps and by staffs, writing both back into one pitch word.
void CStemChunk::ShiftVerticallyUndoable(CUndoTransaction* transaction, int32_t steps, int32_t staffs) {
    std::vector<CNoteChunk*> heads;
    CollectNotes(heads);
    for (CNoteChunk* head : heads) {
        // A tied chain follows its first head.
        bool skip = false;
        // The walk starts at the head itself and goes back along its ties; a single preselected
        // link is enough to leave the head out.
        for (const CNoteBaseChunk* link = head; link != nullptr && !skip; link = link->GetPrevTiedNote()) {
            skip = link->IsPreselected();
        }
        if (skip) continue;
        const int32_t word = head->GetPitch();
        const int32_t slot = StaffPosition::StaffSlot(word);
        const int64_t line = int64_t(StaffPosition::LineValue(word) & 0xFFFF) + steps;
        // Slot 1 is the chord's own staff, so subtracting 1 gives a signed offset. Only its sign
        // is kept: slot 0 moved by 1 returns to the own staff, while slot 2 moved by 1 still means
        // the staff below.
        const int64_t staff = int64_t(slot - 1) + staffs;
        const int32_t selector = staff > 0   ? StaffPosition::kStaffBelow
                                 : staff < 0 ? StaffPosition::kStaffAbove
                                             : StaffPosition::kOwnStaff;
        head->SetPitchUndoable(transaction,
                               selector | static_cast<int32_t>(std::clamp<int64_t>(line, 0, 0xFFFF)), false);
    }
}

// Direction 0 looks at incoming ties, other values at outgoing ones. Untied heads are passed over.
// The answer is null when no head is tied, when a tie has no note at its other end, or when the
// ties lead to different chords.
CDurationChunk* CStemChunk::GetTiedStem(int32_t direction) const {
    CDurationChunk* found = nullptr;
    for (const auto& head : m_heads) {
        if (head->GetTie(direction) == nullptr) continue;
        const CNoteBaseChunk* other = direction == 0 ? head->GetPrevTiedNote() : head->GetNextTiedNote();
        if (other == nullptr) return nullptr;
        CDurationChunk* stem = other->GetStem();
        if (found != nullptr && stem != found) return nullptr;
        found = stem;
    }
    return found;
}

// Parameters and marks -----------------------------------------------------------------------------

int32_t CStemChunk::GetParam(int32_t index) const {
    // The three percentages have no fields of their own but are bytes of the articulation set, so
    // replacing the set replaces them too.
    switch (index) {
        case kParamPartialBeamSide:
            return m_partialBeamSide;
        case kParamStaccatoPercent:
            return m_articulations.GetByte(CArticulationSet::kStaccatoPercent);
        case kParamTenutoPercent:
            return m_articulations.GetByte(CArticulationSet::kTenutoPercent);
        case kParamAccentPercent:
            return m_articulations.GetByte(CArticulationSet::kAccentPercent);
        default:
            return CDurationChunk::GetParam(index);
    }
}

// Writes directly without recording; commands go through SetParamUndoable instead, as
// TogglePartialBeamSide does.
void CStemChunk::SetParam(int32_t index, int32_t value) {
    switch (index) {
        case kParamPartialBeamSide:
            SetPartialBeamSide(value);
            break;
        case kParamStaccatoPercent:
            m_articulations.Set(CArticulationSet::kStaccatoPercent, value);
            break;
        case kParamTenutoPercent:
            m_articulations.Set(CArticulationSet::kTenutoPercent, value);
            break;
        case kParamAccentPercent:
            m_articulations.Set(CArticulationSet::kAccentPercent, value);
            break;
        default:
            CDurationChunk::SetParam(index, value);
            break;
    }
}

bool CStemChunk::TogglePartialBeamSide(CUndoTransaction* transaction) {
    SetParamUndoable(transaction, kParamPartialBeamSide, m_partialBeamSide == 0 ? 1 : 0);
    return true;
}

void CStemChunk::SetArticulations(const CArticulationSet& articulations) {
    m_articulations = articulations;
    // Runs after the assignment so that it works from the new marks.
    RefreshMidiGroups();
}

bool CStemChunk::ChangeArticulationUndoable(CUndoTransaction* transaction,
                                            const CArticulationSet& articulations) {
    return RhythmAtoms::ChangeArticulations(transaction, this, articulations);
}

// The mark is set on a copy, and the whole set is handed to ChangeArticulationUndoable, so the
// member still holds the old marks when the change is recorded.
bool CStemChunk::SetMarkUndoable(CUndoTransaction* transaction, int32_t kind, bool above) {
    if (transaction == nullptr) return false;
    transaction->Begin(kStepChangeArticulation);
    CArticulationSet articulations = m_articulations;
    articulations.SetMark(kind, above);
    ChangeArticulationUndoable(transaction, articulations);
    return transaction->Commit();
}

// Tells whether two chords with opposite stems may be drawn on common heads. Heads are compared in
// pairs from the front up to the shorter chord's size, so with three against two the third is not
// looked at. Without a vertical event the preference cannot be read and the answer is false.
bool CStemChunk::CanShareHeadsWith(const CStemChunk& other) const {
    if (GetStemDirection() == other.GetStemDirection() || m_heads.empty() || other.m_heads.empty())
        return false;
    const IPropertiesOwner* properties =
        m_verticalEvent != nullptr ? m_verticalEvent->GetPropertiesOwner() : nullptr;
    const bool overlap = properties != nullptr && properties->GetPrefBool(kPrefOverlapNotes);
    const size_t pairs = std::min(m_heads.size(), other.m_heads.size());
    for (size_t i = 0; i < pairs; ++i) {
        // Both duration codes must be at least 3, and code 3 pairs only with itself: 4 with 6 is
        // accepted, 3 with 4 is not.
        const bool match = overlap && m_durationCode >= 3 && other.m_durationCode >= 3 &&
                           (m_durationCode == 3) == (other.m_durationCode == 3) &&
                           m_heads[i]->GetPitch() == other.m_heads[i]->GetPitch();
        if (!match) return false;
    }
    return true;
}

// Deletion ----------------------------------------------------------------------------------------

bool CStemChunk::DeleteMarks(CUndoTransaction* transaction, bool above) {
    transaction->Begin(kStepDeleteArticulation);
    // A mark's sign tells its side, negative for above and positive for below, so a fermata on the
    // other side stays.
    if (above ? m_fermata < 0 : m_fermata > 0) SetFermataUndoable(transaction, 0);
    CArticulationSet articulations = m_articulations;
    if (above) {
        articulations.ClearAboveMarks();
    } else {
        articulations.ClearBelowMarks();
    }
    ChangeArticulationUndoable(transaction, articulations);
    transaction->Commit();
    return true;
}

// Removes only the marks on one side if the flag names a marks area, and otherwise the whole
// chord: its settings, heads, beam membership, tremolo and finally the chunk itself, all in one
// undo step.
TDeletion CStemChunk::Delete(CUndoTransaction* transaction, int32_t flag) {
    // Without a transaction the change is made directly, as by one that does not record.
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    if (transaction == nullptr) transaction = &direct;
    if (flag == HitArea::kMarksAbove) return DeleteMarks(transaction, true);
    if (flag == HitArea::kMarksBelow) return DeleteMarks(transaction, false);

    transaction->Begin(kStepDeleteNote);
    if (transaction->IsRecording()) {
        // Recorded first so that undoing the deletion restores them on the re-created chord.
        CArticulationSet defaults;
        defaults.Init(GetProgramProperties());
        ChangeArticulationUndoable(transaction, defaults);
        // The length is set to the value it already has; what counts is the record this leaves for
        // undo.
        SetHeight(transaction, m_stemLength);
        SetDotsUndoable(transaction, 0, false);
        SetHomeVoiceUndoable(transaction, 0);
        SetFermataUndoable(transaction, 0);
        SetParamUndoable(transaction, kParamFermataTempo, kDefaultFermataTempo);
        HideUndoable(transaction, false);
    }
    while (CNoteChunk* head = GetFirstNote()) {
        head->Delete(transaction, HitArea::kSymbol);
        // If the first head is still the same, its deletion had no effect, and going on would loop
        // forever.
        if (GetFirstNote() == head) break;
    }
    if (CBeamChunkData* beam = m_beam) {
        // The chord leaves the beam before the staff looks for invalid chunks, so that the check
        // sees the beam without it. The staff is fetched before that check because the beam may be
        // among those deleted.
        beam->DeassociateChunk(transaction, this);
        // A beam left with one stem is dissolved, and spanners that lost what they need go.
        if (CStaff* staff = beam->GetStaff()) {
            staff->DeleteInvalidLongChunks(transaction);
            staff->RecomputeLongChunks(transaction);
        }
    }
    if (m_tremolo != nullptr) m_tremolo->Delete(transaction, 0);
    // No member may be used after this call, as it removes the chord; the remaining lines work on
    // the transaction and the local result.
    TDeletion deleted = RhythmAtoms::DeleteDurationChunk(transaction, this);
    deleted.done = transaction->Commit();
    return deleted;
}

// Palette tools -----------------------------------------------------------------------------------

int32_t CStemChunk::GetCheckedToolForArea(int32_t area) const {
    const CArticulationSet& a = m_articulations;
    if (area == HitArea::kMarksBelow) {
        // The first hit in table order wins: with staccato and accent both below, staccato is
        // reported.
        for (const auto& [index, tool] : kSidedMarkTools) {
            if (a.Get(index) > 0) return tool;
        }
        return m_fermata > 0 ? kToolFermata : 0;
    }
    if (area == HitArea::kMarksAbove) {
        for (const auto& [index, tool] : kSidedMarkTools) {
            if (a.Get(index) < 0) return tool;
        }
        // Bowing and sforzato are looked up only for the area above, and only after the sided
        // marks. For bowing, -1 and -2 tell the two strokes apart rather than giving a side alone.
        if (a.Get(CArticulationSet::kBowing) == -1) return kToolDownBow;
        if (a.Get(CArticulationSet::kBowing) == -2) return kToolUpBow;
        if (m_fermata < 0) return kToolFermata;
        if (a.GetByte(CArticulationSet::kSforzato) == 1) return kToolSforzato;
        if (a.GetByte(CArticulationSet::kSforzato) == 2) return kToolSforzando;
        return 0;
    }
    // Codes 1 to 9 map to consecutive tools, so code 6 gives kToolFirstNoteValue + 5. Code 4 has a
    // constant of its own, which also serves for codes outside the range.
    if (m_durationCode >= 1 && m_durationCode <= 9 && m_durationCode != 4) {
        return kToolFirstNoteValue + m_durationCode - 1;
    }
    return kToolQuarterNote;
}

int32_t CStemChunk::GetCheckedTool() { return GetCheckedToolForArea(HitArea::kSymbol); }

// The tool names the side on which the beam continues: right for the first stem, left for the
// last. An unbeamed chord gives 0.
int32_t CStemChunk::GetCheckedBeamTool() {
    if (m_beam == nullptr) return 0;
    if (m_beam->IsFirstStem(this)) return kToolRightBeam;
    if (m_beam->GetNextStem(this) == nullptr) return kToolLeftBeam;
    return kToolMiddleBeam;
}

int32_t CStemChunk::GetCheckedGraceTool() { return IsGrace() ? kToolGrace : 0; }

int32_t CStemChunk::GetCheckedDotTool() {
    if (m_dots == 0) return 0;
    // A count other than 0 or 2 reports the single dot.
    return m_dots == 2 ? kToolDoubleDot : kToolDot;
}

int32_t CStemChunk::GetCheckedHeadTool() {
    // Several heads could give different answers, so only a chord with a single head reports one.
    return m_heads.size() == 1 ? m_heads.front()->GetCheckedHeadTool() : 0;
}

// The context flags are tested in a fixed order, insert, query, select, pick, and the first one
// set decides. Insert asks whether the tool could be applied to this chord; query asks whether the
// chord already has what the tool stands for. Bit 0 of force overrides them all.
bool CStemChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    if ((force & 1) != 0) return true;
    if ((contextFlags & kContextInsert) && (contextFlags & kContextEmpty) && tool == 0) return true;
    const CArticulationSet& a = m_articulations;
    if (contextFlags & kContextInsert) {
        // Ranges admit numbers without a constant here as well: 16434 to 16446 runs from
        // kToolStaccato to kToolLastTremolo and includes 16436.
        if (ToolInRange(tool, 16400, 16409) || ToolInRange(tool, 16434, 16446) || ToolInRange(tool, 16498, 16507) ||
            tool == kToolSforzato || tool == kToolSforzando || ToolInRange(tool, 16546, 16550) ||
            tool == kToolSeptuplet) {
            return true;
        }
        if (tool == kToolMultipleTie) return CanTieAny();
        // Under insert a dot tool needs room for another dot, while under query it needs a dot to
        // be present.
        if (tool == kToolDot || tool == kToolDoubleDot) return m_dots < kMaxDots;
        if (ToolInRange(tool, kToolFirstPairTremolo, kToolLastPairTremolo)) return IsTremoloMember();
        return false;
    }
    if (contextFlags & kContextQuery) {
        if (tool == 0 || ToolInRange(tool, 16400, 16408)) return true;
        if (tool == kToolMultipleTie) {
            return std::any_of(m_heads.begin(), m_heads.end(), [](const auto& head) {
                // Looks for existing outgoing ties, unlike the insert case, which asks CanTieAny
                // whether new ones are possible.
                return head->GetSpannerLink(CNoteChunk::kTieOut) != nullptr;
            });
        }
        if (tool == kToolDot || tool == kToolDoubleDot) return m_dots != 0;
        switch (tool) {
            case kToolStaccato:
                return a.Get(CArticulationSet::kStaccato) != 0;
            case kToolTenuto:
                return a.Get(CArticulationSet::kTenuto) != 0;
            case kToolAccent:
                return a.Get(CArticulationSet::kAccent) != 0;
            case kToolSoftAccent:
                return a.Get(CArticulationSet::kSoftAccent) != 0;
            case kToolFermata:
                return m_fermata != 0;
            case kToolMordent:
                return a.Get(CArticulationSet::kMordent) != 0;
            case kToolInvertedMordent:
                return a.Get(CArticulationSet::kInvertedMordent) != 0;
            // The two tools share one stored value, so either kind enables both; the bow strokes
            // below work the same way.
            case kToolSforzato:
            case kToolSforzando:
                return a.GetByte(CArticulationSet::kSforzato) != 0;
            case kToolTurn:
                return a.Get(CArticulationSet::kTurn) != 0;
            case kToolDownBow:
            case kToolUpBow:
                return a.Get(CArticulationSet::kBowing) != 0;
            default:
                break;
        }
        // The stored tremolo value is not compared with the tool, so a chord with one tremolo
        // enables the whole range.
        if (ToolInRange(tool, kToolFirstTremolo, kToolLastTremolo))
            return a.GetByte(CArticulationSet::kTremolo) != 0;
        if (ToolInRange(tool, kToolFirstPairTremolo, kToolLastPairTremolo)) return IsTremoloMember();
        return false;
    }
    // Selecting accepts whatever tool is given, and so does picking; with none of the four flags
    // set the tool is disabled.
    if (contextFlags & kContextSelect) return true;
    return (contextFlags & kContextPick) != 0;
}
