/*
 * Turns places measured across a source system into columns, measures and symbols of one part,
 * within a single transaction that the constructor begins and Finish commits. AddColumn and
 * PlaceStaff first lay out one wide column for each source system, and SplitColumnAt cuts these at
 * the barlines. NextColumn and NextStaff move a cursor over the result, and the symbol methods
 * work on the staff and system under it. MeasureAt is their common path from an offset to a
 * measure and a position in it. Clefs must come before the notes they precede, since a start clef
 * shifts the positions computed after it.
 */
#include "interchange/niff/NiffPartBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"

namespace {

// Positions are fractions of a measure's width in units of 1/0x8000, so 0x4000 is its middle. The
// last usable place for a symbol is one less than this.
constexpr int32_t kFullPosition = 0x8000;
// A clef this near the start of its measure is the measure's start clef.
constexpr int32_t kStartClefLimit = 6553;
// Both bracket ends of a tuplet drawn below its notes.
constexpr int32_t kBracketBelow = 0x87FFA00;

}  // namespace

CNiffPartBuilder::CNiffPartBuilder(CPart* part, CUndoTransaction* transaction)
    : m_score(part->GetScore()), m_transaction(transaction), m_part(part), m_manager(part->GetSystemManager()) {
    // Opened before the first change, because later changes and new object IDs go through this
    // transaction.
    m_transaction->Begin(0);
    // Each staff is linked once at the end, not from every change to the staff's end.
    for (int32_t s = 0; s < m_manager->GetStaffCount(); ++s) m_manager->GetStaff(s)->SetReady(false);
}

// IDs come from the transaction, so chunks made here share one numbering with those the
// transaction makes itself.
uint32_t CNiffPartBuilder::NextId() const { return uint32_t(m_transaction->NextObjectId()); }

// ----- structure -----

CSystem* CNiffPartBuilder::AddColumn() {
    CSystem* column = nullptr;
    if (m_columns.empty()) {
        // The part already has a first system, which is taken over instead of leaving an empty one
        // in front.
        column = m_manager->GetFirstSystem();
    } else {
        // Fetched in separate statements because C++ doesn't fix the order in which arguments are
        // evaluated; inside the call the two IDs could be swapped.
        const uint32_t barlineId = NextId();
        const uint32_t columnId = NextId();
        const int32_t index = m_manager->GetSystemCount();
        column = m_manager->InsertSystemAt(columnId, barlineId, index, false);
        if (column == nullptr) return nullptr;
        for (int32_t s = 0; s < m_manager->GetStaffCount(); ++s) {
            if (column->GetMeasure(s) != nullptr) continue;
            // New measures start hidden, and PlaceStaff shows those whose staff the system really
            // has. NextStaff relies on this to pass over the absent ones.
            if (CMeasure* measure = m_manager->CreateMeasure(index, s, m_transaction, nullptr)) measure->SetVisible(false);
        }
    }
    if (column == nullptr) return nullptr;
    // The part's own first column shows only the staves the first system places.
    if (m_columns.empty()) {
        for (int32_t s = 0; s < column->GetMeasureCount(); ++s) {
            if (CMeasure* measure = column->GetMeasure(s)) measure->SetVisible(false);
        }
    }
    // One entry stands for one source system, even after SplitColumnAt has cut its column into
    // several. The cursor moves to the new entry, so PlaceStaff works on it.
    m_columns.push_back({column, {}});
    m_column = int32_t(m_columns.size()) - 1;
    return column;
}

CMeasure* CNiffPartBuilder::PlaceStaff(int32_t index, const TRect& rect) {
    if (m_column < 0 || index < 0) return nullptr;
    TColumnEntry& entry = m_columns[size_t(m_column)];
    // Fills up to the wanted index: with one staff present, index 2 adds staves 1 and 2. An added
    // staff is put off from relinking like those in the constructor, and is hidden in the columns
    // that already exist.
    while (m_manager->GetStaffCount() <= index) {
        const int32_t added = m_manager->GetStaffCount();
        CStaff* staff = m_manager->InsertStaffAt(NextId(), 0, added);
        if (staff == nullptr) return nullptr;
        staff->SetReady(false);
        m_manager->CreateMeasuresForStaff(added, m_transaction, nullptr);
        for (int32_t c = 0; c < m_manager->GetSystemCount(); ++c) {
            if (CMeasure* measure = m_manager->GetSystem(c)->GetMeasure(added)) measure->SetVisible(false);
        }
    }
    CMeasure* measure = entry.column->GetMeasure(index);
    if (measure == nullptr) return nullptr;
    measure->SetVisible(true);
    // A quarter of the staff's height, so 40 gives 10, and at least 1. CreateClef and StaffSpaceAt
    // read this value again as their measure of the staff's size.
    measure->SetParam(CMeasure::kParamStartMargin, std::max((rect.bottom - rect.top) / 4, 1));
    // The column grows to its widest staff and doesn't shrink again, as its staves share one
    // width.
    entry.column->SetWidth(std::max(entry.column->GetNominalWidth(), rect.right - rect.left));
    entry.staves[index] = rect;
    return measure;
}

// At the last column the cursor stays where it is. The staff cursor is not touched here.
bool CNiffPartBuilder::NextColumn() {
    if (m_column + 1 >= int32_t(m_columns.size())) return false;
    ++m_column;
    return true;
}

bool CNiffPartBuilder::NextStaff() {
    if (m_column < 0) return false;
    const CSystem* column = m_columns[size_t(m_column)].column;
    // Searches from the staff after the current one and moves the cursor only on success, so a
    // false answer leaves the last staff selected.
    for (int32_t s = m_staff + 1; s < column->GetMeasureCount(); ++s) {
        const CMeasure* measure = column->GetMeasure(s);
        if (measure != nullptr && measure->IsVisible()) {
            m_staff = s;
            return true;
        }
    }
    return false;
}

// A staff that PlaceStaff did not set in this system gives an empty rectangle.
CNiffPartBuilder::TRect CNiffPartBuilder::GetStaffRect() const {
    if (m_column < 0) return {};
    const auto& staves = m_columns[size_t(m_column)].staves;
    const auto found = staves.find(m_staff);
    return found != staves.end() ? found->second : TRect{};
}

// Takes x from the system's left edge and changes it to a place within the found column. With
// columns 300 and 200 wide, 350 becomes 50 in the second, 300 becomes 0 in the second and 500
// becomes 200, its end. For 600 there is no column and x is unchanged.
CSystem* CNiffPartBuilder::FindColumnAt(int32_t& x) const {
    if (m_column < 0) return nullptr;
    CSystem* column = m_columns[size_t(m_column)].column;
    // A place left of the system belongs to its first column; x stays negative, and MeasureAt
    // clamps the position to 0.
    if (x < 0) return column;
    // The columns of this system end where the next system's first column starts.
    const CSystem* stop = size_t(m_column) + 1 < m_columns.size() ? m_columns[size_t(m_column) + 1].column : nullptr;
    // Kept in 64 bits so that a long row of wide columns can't overflow the sum.
    int64_t c = 0;
    CSystem* last = nullptr;
    for (; column != nullptr && column != stop; column = column->GetNextSystem()) {
        const int64_t w = column->GetNominalWidth();
        if (x == c) {
            x = 0;
            return column;
        }
        if (c < x && x < c + w) {
            x = int32_t(x - c);
            return column;
        }
        c += w;
        last = column;
    }
    // The end of the system's last column: a spanner that reaches the end of its line ends there.
    if (last != nullptr && x == c) {
        x = int32_t(last->GetNominalWidth());
        return last;
    }
    return nullptr;
}

// Returns the barline at x and makes a new one by cutting a column if none is near. It searches
// the system's columns anew at each call, so earlier cuts are taken into account.
CBarlineChunk* CNiffPartBuilder::SplitColumnAt(int32_t x) {
    if (m_column < 0) return nullptr;
    CSystem* column = m_columns[size_t(m_column)].column;
    const CSystem* stop = size_t(m_column) + 1 < m_columns.size() ? m_columns[size_t(m_column) + 1].column : nullptr;
    // A barline nearer to a column's edge than its first measure's start offset is that edge. The
    // offset comes as a fraction of the column's width and is compared in score units: taken as
    // it comes, it grew as the first column was split narrower, and a short first measure then
    // swallowed the barlines of the measures after it.
    const CMeasure* first = MeasureOf(column);
    // A start offset of 0x1000 is an eighth of the width, so a column of 800 gives a reach of 100.
    // The product is formed in 64 bits before the division.
    const int64_t t = first != nullptr ? int64_t(first->GetStartOffsetFraction()) * column->GetNominalWidth() / kFullPosition : 0;
    int64_t c = 0;
    for (; column != nullptr && column != stop; column = column->GetNextSystem()) {
        const int64_t w = column->GetNominalWidth();
        // The edges are tested before the cut, so a barline repeated at nearly the same x gives
        // back the existing one and no sliver of a column.
        if (std::llabs(c - x) <= t) return column->GetBarline(true);
        if (std::llabs(c + w - x) <= t) return column->GetBarline(false);
        if (c < x && x < c + w) {
            // The new column goes directly after the one being cut and becomes its right-hand
            // part.
            const int32_t index = column->GetIndex() + 1;
            CSystem* added = m_manager->CreateSystem(m_transaction, index, false);
            if (added == nullptr) return nullptr;
            column->CopyParamsTo(added, m_transaction, false, true);
            for (int32_t s = 0; s < m_manager->GetStaffCount(); ++s) {
                CMeasure* old = column->GetMeasure(s);
                CMeasure* measure = added->GetMeasure(s);
                if (old == nullptr || measure == nullptr) continue;
                // Visibility and margins are carried over for each staff; otherwise a staff would
                // vanish after the cut and lose the size that PlaceStaff gave it.
                measure->SetVisible(old->IsVisible());
                for (int32_t p : {CMeasure::kParamLeftPadding, CMeasure::kParamRightPadding, CMeasure::kParamStartMargin})
                    measure->SetParam(p, old->GetParam(p));
            }
            // Cutting a column of 500 at 200 gives 200 and 300. The two parts add up to the old
            // width, so later offsets in the system still find their place.
            added->SetWidth(int32_t(c + w - x));
            column->SetWidth(int32_t(x - c));
            return column->GetBarline(false);
        }
        c += w;
    }
    return nullptr;
}

// The order matters: the staves are made ready and linked first, then beams and layout use the
// finished notes, and the clean-up of keys and clefs still runs inside the transaction. The commit
// closes it, so nothing may be built afterwards.
void CNiffPartBuilder::Finish() {
    for (int32_t s = 0; s < m_manager->GetStaffCount(); ++s) {
        if (CStaff* staff = m_manager->GetStaff(s)) {
            staff->SetReady(true);
            staff->RefreshIfReady();
            staff->LinkKeySignatures();
        }
    }
    FitBeams();
    if (m_score != nullptr) m_score->UpdatePartLayout(nullptr);
    m_part->NormalizeKeySignatures(m_transaction, nullptr);
    m_part->RemoveUselessClefs(m_transaction, nullptr);
    m_transaction->Commit();
}

void CNiffPartBuilder::FitBeams() {
    // A beam is built stem by stem as the file gives them: once all its notes are in, its ends are
    // set on its stems' side, each beam once.
    std::set<const CBeamChunkData*> seen;
    for (int32_t s = 0; s < m_manager->GetStaffCount(); ++s) {
        CStaff* staff = m_manager->GetStaff(s);
        for (int32_t c = 0; staff != nullptr && c < m_manager->GetSystemCount(); ++c) {
            CMeasure* measure = staff->GetMeasure(c);
            if (measure == nullptr) continue;
            for (CMeasureChunk* chunk : measure->GetChunks()) {
                auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
                for (int32_t slot = 0; event != nullptr && slot < CVerticalEventChunk::kVoices; ++slot) {
                    CDurationChunk* voice = event->GetVoiceSlot(slot);
                    CBeamChunkData* beam = voice != nullptr ? voice->GetBeam() : nullptr;
                    // A beam is met again through each of its stems. The insert fails from the
                    // second time on, which keeps the work to one fitting.
                    if (beam == nullptr || !seen.insert(beam).second) continue;
                    // A beam whose notes reach into another staff keeps the place its stems give it.
                    const auto own = [](int32_t line) {
                        return StaffPosition::Selector(line) == StaffPosition::kOwnStaff;
                    };
                    const std::vector<CDurationChunk*>& members = beam->GetStems();
                    if (std::all_of(members.begin(), members.end(), [&](const CDurationChunk* m) {
                            return own(m->GetTopLine()) && own(m->GetBottomLine());
                        }))
                        beam->FitToStems(m_transaction);
                }
            }
        }
    }
}

// ----- placing -----

CMeasure* CNiffPartBuilder::MeasureOf(CSystem* column) const {
    // Gives null while no staff is selected, and the symbol methods built on it then make nothing.
    return column != nullptr && m_staff >= 0 ? column->GetMeasure(m_staff) : nullptr;
}

int32_t CNiffPartBuilder::LeadingOffset(const CMeasure* measure) const {
    // Room that CreateClef reserved at the measure's start. A measure without such a clef has no
    // entry and counts as 0.
    const auto found = m_leading.find(measure);
    return found != m_leading.end() ? found->second : 0;
}

int32_t CNiffPartBuilder::PositionIn(const CMeasure* measure, int32_t offset) const {
    const int32_t leading = LeadingOffset(measure);
    // The leading room is taken off both the offset and the width. With a width of 1000 and a
    // leading of 200, offset 600 gives 400 / 800 of 32768 = 16384. An offset inside the room comes
    // out negative and is clamped by MeasureAt.
    const int32_t span = measure->GetSystemNominalWidth() - leading;
    if (span == 0) return 0;
    // Computed in double because the product with 32768 passes 32 bits once the difference reaches
    // 65536.
    return int32_t(double(offset - leading) * 32768.0 / double(span));
}

CMeasure* CNiffPartBuilder::MeasureAt(int32_t offset, int32_t* position) const {
    // The offset is this method's own copy, so FindColumnAt may rewrite it. The position is
    // written only when a measure is found, and then lies between 0 and 0x7FFF.
    CSystem* column = FindColumnAt(offset);
    CMeasure* measure = MeasureOf(column);
    if (measure == nullptr) return nullptr;
    *position = std::clamp(PositionIn(measure, offset), 0, kFullPosition - 1);
    return measure;
}

// ----- symbols -----

CVerticalEventChunk* CNiffPartBuilder::CreateVerticalEvent(int32_t offset, bool grace) {
    int32_t position = 0;
    CMeasure* measure = MeasureAt(offset, &position);
    if (measure == nullptr) return nullptr;
    // Never at the measure's very start (a note within the start clef's room): a tuplet's start
    // anchor, one place before its first event, must come before the event in the measure.
    CVerticalEventChunk* event = CVerticalEventChunk::InsertInMeasure(m_transaction, measure, std::max(position, 1));
    // Set before the stem is made, because CreateStem halves the stem length of a grace event.
    if (event != nullptr && grace) event->SetGrace(true);
    return event;
}

CDurationChunk* CNiffPartBuilder::CreateRest(CVerticalEventChunk* event, int32_t voice, int32_t code, int32_t dots,
                                             int32_t offset) {
    if (event == nullptr) return nullptr;
    int32_t slot = voice;
    // The wanted voice gives way to the first free one if it is out of range or taken. A negative
    // slot after that means the event is full, and no rest is made.
    if (slot < 0 || slot > 3 || !event->IsVoiceFree(slot)) slot = event->FirstFreeVoice();
    if (slot < 0) return nullptr;
    CDurationChunk* rest = CRestChunk::InsertInVoice(m_transaction, event, slot, code);
    if (rest == nullptr) return nullptr;
    rest->SetDots(dots);
    TMeasureExtraRecord source;
    // The source place is stored as a rectangle of no width at the given offset.
    source.left = source.right = offset;
    rest->SetSourceRect(source);
    return rest;
}

// Makes the stem without notes; the caller adds the first one with AddNote. The voice is chosen as
// in CreateRest.
CStemChunk* CNiffPartBuilder::CreateStem(CVerticalEventChunk* event, int32_t voice, int32_t code, int32_t dots,
                                         bool up, bool beamed, int32_t offset) {
    if (event == nullptr) return nullptr;
    int32_t slot = voice;
    if (slot < 0 || slot > 3 || !event->IsVoiceFree(slot)) slot = event->FirstFreeVoice();
    if (slot < 0) return nullptr;
    auto* stem = dynamic_cast<CStemChunk*>(CStemChunk::InsertInVoice(m_transaction, event, slot, code));
    if (stem == nullptr) return nullptr;
    stem->SetDots(dots);
    TMeasureExtraRecord source;
    source.left = source.right = offset;
    stem->SetSourceRect(source);
    if (event->IsGrace()) stem->SetStemLength(stem->GetStemLength() / 2);
    // A new stem points up; one that points down is turned.
    const int32_t length = std::abs(stem->GetStemLength());
    // The sign carries the direction: a length of 14 pointing down is stored as -14, and a grace
    // stem of that length as -7. The noteheads are arranged afterwards, once the direction stands.
    stem->SetStemLength(up ? length : -length);
    stem->ArrangeNoteheads();
    if (beamed) {
        CStaff* staff = m_manager->GetStaff(m_staff);
        CDurationChunk* previous = staff != nullptr ? staff->GetPreviousDurationChunk(stem, stem->GetVoice()) : nullptr;
        // Rests within a beam are stepped over, so the search ends at the nearest earlier stem of
        // the same voice.
        while (previous != nullptr && dynamic_cast<CStemChunk*>(previous) == nullptr)
            previous = staff->GetPreviousDurationChunk(previous, stem->GetVoice());
        // Codes from 5 up have at least one flag or beam level on top of shape 4. A longer note
        // before this one can't share a beam, and the stem then stays single.
        if (previous != nullptr && previous->GetDurationCode() >= 5) {
            CBeamChunkData* beam = previous->GetBeam();
            // The beam is made at its second stem, which also brings in the first; the third and
            // later stems find it there and just join.
            if (beam == nullptr) {
                beam = CBeamChunkData::CreateInStaff(m_transaction, staff);
                if (beam != nullptr) beam->AddStem(previous);
            }
            if (beam != nullptr) beam->AddStem(stem);
        }
    }
    return stem;
}

CNoteChunk* CNiffPartBuilder::AddNote(CStemChunk* stem, int32_t pitch) {
    if (stem == nullptr) return nullptr;
    auto owned = std::make_unique<CNoteChunk>(NextId(), pitch);
    // The plain pointer is taken before the move, as the owner is empty afterwards. The stem owns
    // the note, and on failure the pointer is not handed out.
    CNoteChunk* note = owned.get();
    if (!stem->AddNote(std::move(owned))) return nullptr;
    return note;
}

CClefChunk* CNiffPartBuilder::CreateClef(int32_t offset, int32_t kind, bool beforeNotes) {
    int32_t position = 0;
    CMeasure* measure = MeasureAt(offset, &position);
    if (measure == nullptr) return nullptr;
    auto clef = std::make_unique<CClefChunk>(NextId());
    clef->SetKind(kind);
    // In a narrow measure the clef of a line's start stands past the first fifth.
    if (beforeNotes || position < kStartClefLimit) {
        position = 0;
        int32_t& leading = m_leading[measure];
        // Three margins are kept free for the clef: 10 gives 30. The larger value stays if a
        // second clef comes. Positions computed before this entry exists are not shifted, so the
        // clef has to be created ahead of the measure's notes.
        leading = std::max(leading, 3 * measure->GetParam(CMeasure::kParamStartMargin));
    }
    clef->SetPosition(position);
    return static_cast<CClefChunk*>(measure->AdoptChunk(std::move(clef)));
}

bool CNiffPartBuilder::CreateKeySignature(int32_t offset, int32_t kind, int32_t count) {
    int32_t position = 0;
    CMeasure* measure = MeasureAt(offset, &position);
    if (measure == nullptr) return false;
    // A key repeated at every line's start changes nothing: only a change is made, so that the
    // measures after it are relinked once per change, not once per line.
    const CKeySignatureChunk* inForce = measure->GetKeySignature();
    // With no key in force, a count of 0 counts as no change. The answer is true, because the
    // measure already has what was asked for.
    if (inForce != nullptr ? inForce->GetCount() == count && inForce->GetKind() == kind : count == 0) return true;
    CKeySignatureChunk* key = CKeySignatureChunk::InsertKeySignature(m_transaction, NextId(), measure);
    if (key == nullptr) return false;
    key->SetKey(uint8_t(count), uint8_t(kind), 1);
    return true;
}

bool CNiffPartBuilder::CreateTimeSignature(int32_t offset, int32_t numerator, int32_t denominator, bool hidden) {
    // A time signature belongs to the column and not to one staff, so the same one read from a
    // second staff finds it in place and is reported as done.
    CSystem* column = FindColumnAt(offset);
    if (column == nullptr) return false;
    if (const CTimeSignatureChunk* current = column->GetTimeSignature(); current != nullptr && current->IsFirstUser(column))
        return true;
    CTimeSignatureChunk* signature = CTimeSignatureChunk::InsertTimeSignature(m_transaction, column, NextId());
    if (signature == nullptr) return false;
    signature->SetSignature(numerator, denominator, 1);
    if (hidden) signature->SetHiddenUndoable(m_transaction, true);
    return true;
}

bool CNiffPartBuilder::CreateSlur(CStemChunk* start, CStemChunk* end, bool below) {
    if (start == nullptr || end == nullptr) return false;
    const CVerticalEventChunk* from = start->GetVerticalEvent();
    const CVerticalEventChunk* to = end->GetVerticalEvent();
    if (from == nullptr || to == nullptr) return false;
    // The ends stand one place before the first event and one after the last, held within the
    // measure, so that both events lie inside the slur.
    CSlurChunkData* slur =
        CSlurChunkData::CreateSlur(m_transaction, start->GetMeasure(), std::max(from->GetPosition() - 1, 0),
                                   end->GetMeasure(), std::min(to->GetPosition() + 1, kFullPosition - 1));
    if (slur == nullptr) return false;
    slur->PlaceEndsAtNotes(m_transaction, below);
    return true;
}

bool CNiffPartBuilder::CreateTrill(int32_t start, int32_t end, int32_t accidental, bool hidden) {
    int32_t startPosition = 0, endPosition = 0;
    CMeasure* from = MeasureAt(start, &startPosition);
    CMeasure* to = MeasureAt(end, &endPosition);
    if (from == nullptr || to == nullptr) return false;
    // The trill starts just before its first note's event and ends after its last one's: a
    // one-note trill has both ends at its note.
    if (from == to) endPosition = std::min(std::max(endPosition, startPosition + 1), kFullPosition - 1);
    // Done after the end was computed from the unshifted start. For one note at position 100 the
    // end becomes 101 and the start 99, which encloses it.
    startPosition = std::max(startPosition - 1, 0);
    CTrillChunkData* trill = CTrillChunkData::CreateTrill(m_transaction, from, startPosition, to, endPosition);
    if (trill == nullptr) return false;
    trill->SetAccidental(uint8_t(accidental));
    if (hidden) trill->SetHidden(m_transaction, true);
    return true;
}

void CNiffPartBuilder::TieNote(CNoteChunk* note, bool hidden, bool direction) {
    CDurationChunk* stem = note != nullptr ? note->GetStem() : nullptr;
    CStaff* staff = stem != nullptr && stem->GetMeasure() != nullptr ? stem->GetMeasure()->GetStaff() : nullptr;
    if (staff == nullptr) return;
    // The partner is looked for in the staff's next event alone, in its four voices, and the first
    // head of equal pitch is tied. Without such a head the note stays untied.
    CVerticalEventChunk* next = staff->GetNextVerticalEvent(stem->GetVerticalEvent());
    if (next == nullptr) return;
    for (int32_t v = 0; v < 4; ++v) {
        auto* other = dynamic_cast<CStemChunk*>(next->GetVoiceSlot(v));
        if (other == nullptr) continue;
        for (int32_t i = 0; i < other->GetNoteCount(); ++i) {
            CNoteChunk* head = other->GetNoteAt(i);
            if (head == nullptr || head->GetPitch() != note->GetPitch()) continue;
            // The direction arrives as a flag and is handed on as 1 or -1.
            note->TieTo(m_transaction, head, hidden, direction ? 1 : -1);
            return;
        }
    }
}

bool CNiffPartBuilder::CreateTupletAt(int32_t id, CStemChunk* stem, int32_t actual, int32_t normal, bool below) {
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    // A ratio with a zero or negative side is refused before anything is created.
    if (event == nullptr || actual <= 0 || normal <= 0) return false;
    CMeasure* measure = stem->GetMeasure();
    const int32_t position = event->GetPosition();
    // The bracket first spans this one event, from one place before it to one after; ExtendTuplet
    // moves the end as more stems arrive. Since events start at position 1 or later, there is room
    // for the start.
    CTupletChunkData* tuplet = CTupletChunkData::CreateTuplet(m_transaction, measure, std::max(position - 1, 0), measure,
                                                              std::min(position + 1, kFullPosition - 1));
    if (tuplet == nullptr) return false;
    tuplet->SetRatio(actual, normal, CTupletChunkData::FormatRatioText(normal, actual));
    if (below) {
        tuplet->SetBracketHeight(0, kBracketBelow);
        tuplet->SetBracketHeight(1, kBracketBelow);
    }
    tuplet->SetVoice(stem->GetVoice());
    // Kept under the file's ID for ExtendTuplet. An ID used again replaces the entry but leaves
    // the earlier tuplet in the score.
    m_tuplets[id] = tuplet;
    // The new tuplet alone: rebuilding every spanner of the staff at each tuplet made a part of
    // many tuplets take minutes.
    tuplet->RebuildSegments();
    return true;
}

bool CNiffPartBuilder::ExtendTuplet(int32_t id, CStemChunk* stem) {
    const auto found = m_tuplets.find(id);
    const CVerticalEventChunk* event = stem != nullptr ? stem->GetVerticalEvent() : nullptr;
    if (found == m_tuplets.end() || event == nullptr) return false;
    CLongChunkEnd* end = found->second->GetEndAnchor();
    // A tuplet stays within the measure it began in, so a stem in another measure doesn't move its
    // end.
    if (end == nullptr || end->GetMeasure() != stem->GetMeasure()) return false;
    // The end moves to one past the event and not backwards: from 101, an event at 500 moves it to
    // 501, while one at 50 leaves it.
    end->MoveTo(m_transaction, std::min(std::max(end->GetPosition(), event->GetPosition() + 1), kFullPosition - 1));
    found->second->RebuildSegments();
    return true;
}

// ----- marks -----

template <typename TChunk, typename... TArgs>
TChunk* CNiffPartBuilder::PlaceChunk(int32_t offset, TArgs... args) {
    int32_t position = 0;
    CMeasure* measure = MeasureAt(offset, &position);
    if (measure == nullptr) return nullptr;
    // The common way for marks that need only an ID and a few values: they are made, given their
    // position and then handed to the measure, which owns them. The returned pointer is for
    // further settings.
    auto made = std::make_unique<TChunk>(NextId(), args...);
    made->SetPosition(position);
    return static_cast<TChunk*>(measure->AdoptChunk(std::move(made)));
}

CMeasureChunk* CNiffPartBuilder::CreateBreath(int32_t offset) { return PlaceChunk<CBreathChunk>(offset); }

bool CNiffPartBuilder::SetMultiRestAt(int32_t offset, int32_t count) {
    CSystem* column = FindColumnAt(offset);
    if (column == nullptr) return false;
    // Every staff's rest names the column's count: it is set (and the measures renumbered) once.
    const int32_t wanted = std::min(count, CSystem::kMaxMultiRestCount);
    if (column->GetMultiRestCount() != wanted) column->SetMultiRestCount(wanted);
    return true;
}

bool CNiffPartBuilder::CreateJump(int32_t offset, int32_t kind) {
    int32_t position = 0;
    CMeasure* measure = MeasureAt(offset, &position);
    CSystem* column = measure != nullptr ? measure->GetSystem() : nullptr;
    if (column == nullptr) return false;
    // A jump belongs to a barline: in the first half of the measure the left one is taken, from
    // 0x4000 on the right one. A kind the barline already has is refused, so the same jump read
    // from several staves is added once.
    CBarlineChunk* barline = column->GetBarline(position < kFullPosition / 2);
    if (barline == nullptr || barline->HasJumpOfKind(kind)) return false;
    return barline->AddJump(std::make_unique<CJumpChunk>(NextId(), kind)) != nullptr;
}

bool CNiffPartBuilder::MarkRepeatLast(int32_t offset) {
    int32_t position = 0;
    CMeasure* measure = MeasureAt(offset, &position);
    if (measure == nullptr) return false;
    return measure->MakeRepeatLast(m_transaction, true);
}

CMeasureChunk* CNiffPartBuilder::CreateDynamic(int32_t offset, int32_t level) {
    return PlaceChunk<CDynaSymbolChunk>(offset, level);
}

CLongChunkData* CNiffPartBuilder::CreateSpanner(uint32_t tag, int32_t kind, int32_t start, int32_t end) {
    int32_t startPosition = 0, endPosition = kFullPosition;
    CMeasure* from = MeasureAt(start, &startPosition);
    CMeasure* to = from;
    // A negative end means up to the end of the start measure. It is tested first, because
    // FindColumnAt would take it for the start of the system.
    if (end >= 0) to = MeasureAt(end, &endPosition);
    if (from == nullptr || to == nullptr) return nullptr;
    return CLongChunkData::CreateWithAnchors(m_transaction, tag, kind, from, startPosition, to, endPosition);
}

CLongChunkData* CNiffPartBuilder::CreateHairpin(int32_t start, int32_t end, int32_t kind) {
    int32_t startPosition = 0, endPosition = 0;
    CMeasure* from = MeasureAt(start, &startPosition);
    CMeasure* to = MeasureAt(end, &endPosition);
    // Unlike CreateSpanner, both ends have to be found here; there is no open end.
    if (from == nullptr || to == nullptr) return nullptr;
    return CHairpinChunkData::CreateHairpin(m_transaction, from, startPosition, to, endPosition, kind);
}

CMeasureChunk* CNiffPartBuilder::CreateFingering(int32_t offset, int32_t number) {
    return PlaceChunk<CRehearsalChunk>(offset, number);
}

CGuitarChordChunk* CNiffPartBuilder::CreateGuitarChord(int32_t offset) { return PlaceChunk<CGuitarChordChunk>(offset); }

CMeasureChunk* CNiffPartBuilder::CreateText(int32_t offset, const std::string& text, int32_t style) {
    int32_t position = 0;
    CMeasure* measure = MeasureAt(offset, &position);
    if (measure == nullptr) return nullptr;
    CTextChunk* chunk = CTextChunk::InsertText(m_transaction, measure, position);
    if (chunk != nullptr) chunk->SetText(CTextData(text, style));
    return chunk;
}

void CNiffPartBuilder::SetStaffName(const std::string& text) {
    CStaff* staff = m_manager->GetStaff(m_staff);
    if (staff == nullptr || m_score == nullptr) return;
    // A known instrument name brings its whole template. Another text is used both as the name and
    // as the abbreviation.
    const int index = m_score->GetInstrumentTemplates().FindByName(text);
    if (index >= 0) {
        staff->ApplyTemplate(m_transaction, index);
    } else {
        staff->ChangeNameAndAbbreviation(m_transaction, text, text);
    }
}

CMeasureChunk* CNiffPartBuilder::CreateTempoMark(int32_t offset, int32_t noteValue, bool dotted, int32_t beatsPerMinute,
                                                 bool hidden) {
    CTempoMarkChunk* mark = PlaceChunk<CTempoMarkChunk>(offset);
    // The last argument asks whether the mark is shown, hence the negation.
    if (mark != nullptr) mark->SetTempo(noteValue, dotted ? 1 : 0, beatsPerMinute, !hidden);
    return mark;
}

CMeasureChunk* CNiffPartBuilder::CreateTempoWord(int32_t offset, int32_t index) {
    return PlaceChunk<CTempoSymbolChunk>(offset, index);
}

CMeasureChunk* CNiffPartBuilder::CreatePedal(int32_t offset, int32_t kind) { return PlaceChunk<CPedalChunk>(offset, kind); }

int32_t CNiffPartBuilder::StaffSpaceAt(int32_t offset) const {
    int32_t position = 0;
    const CMeasure* measure = MeasureAt(offset, &position);
    // The margin that PlaceStaff derived from the staff's height, or 0 where the selected staff
    // has no measure at the offset.
    return measure != nullptr ? measure->GetParam(CMeasure::kParamStartMargin) : 0;
}
