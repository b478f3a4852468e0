/*
 * Keeps the state of one notehead and turns it into sound: the pitch word names a staff line, the
 * clef at the head's vertical event makes that line a diatonic step, and step, alteration and
 * octave shift give the MIDI key. SetParam takes changes in, lets the pitch and accidental setters
 * re-arrange the stem, then has the MIDI note rebuilt. Time, staff and clef are reached through
 * the stem, so a head on no stem falls back to 0, null or the treble clef. Ties and glissandos sit
 * in a block made on demand, and SetPitch and GetMidiKey walk the ties from head to head.
 */
#include "score/symbols/notes/NoteChunk.h"

#include <algorithm>

#include "score/symbols/signatures/ClefChunk.h"
#include "platform/core/Assert.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/HitArea.h"
#include "score/containers/Measure.h"
#include "score/containers/ScoreMidiSync.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/TieChunkData.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/RecordTags.h"

namespace {

// Diatonic step of middle C; the treble clef applies when no other is known.
constexpr int64_t kMiddleCStep = 35;
constexpr int32_t kTrebleClef = 1;
// On these two clefs a line has no diatonic step: GetMidiKey asks the drum kit for the first and
// answers 0 for the second.
constexpr int32_t kPercussionClef = 10;
constexpr int32_t kTablatureClef = 11;

// The five values run without a gap, and IsToolEnabled recognises accidental tools by the range
// 16416 to 16420. A tool numbered outside it would not be enabled as an accidental.
constexpr int32_t kToolSharp = 16416;
constexpr int32_t kToolDoubleSharp = 16417;
constexpr int32_t kToolFlat = 16418;
constexpr int32_t kToolDoubleFlat = 16419;
constexpr int32_t kToolNatural = 16420;

}  // namespace

CNoteChunk::CNoteChunk(uint32_t id, int32_t pitch, uint8_t accidental)
    : CNoteBaseChunk(kNoteTag, id), m_pitch(pitch), m_accidental(accidental) {}

CNoteChunk::~CNoteChunk() {
    // A head that goes leaves its ties: each tie forgets it.
    if (!m_spannerLinks) return;
    if (CTieChunkData* tie = TieIn()) tie->RemoveNote(this);
    if (CTieChunkData* tie = TieOut()) tie->RemoveNote(this);
    // And its glissandos.
    for (bool incoming : {true, false}) {
        if (CGlissChunkData* gliss = GetGlissando(incoming)) gliss->RemoveMember(this);
    }
}

// Makes the link block on first use, so this is for writers. Readers go through TieIn and TieOut,
// which test for the block; reading through here would allocate one for a head without spanners.
CNoteChunk::TSpannerLinks& CNoteChunk::SpannerLinks() {
    if (!m_spannerLinks) m_spannerLinks = std::make_unique<TSpannerLinks>();
    return *m_spannerLinks;
}

CScoreObject* CNoteChunk::GetSpannerLink(int32_t slot) const {
    if (slot == kTieIn) return TieIn();
    if (slot == kTieOut) return TieOut();
    if (slot != kGlissandoIn && slot != kGlissandoOut) return nullptr;
    // Slots 2 and 3 become array entries 0 and 1.
    return m_spannerLinks ? m_spannerLinks->glissandos[slot - kGlissandoIn] : nullptr;
}

void CNoteChunk::SetSpannerLink(int32_t slot, CScoreObject* spanner) {
    if (slot != kGlissandoIn && slot != kGlissandoOut) return;
    // Clearing a slot on a head without links is already done; without this test it would allocate
    // a block just to hold null.
    if (spanner != nullptr || m_spannerLinks) SpannerLinks().glissandos[slot - kGlissandoIn] = spanner;
}

CTieChunkData* CNoteChunk::GetTie(int32_t direction) const {
    if (direction == 0) return TieIn();
    return direction == 1 ? TieOut() : nullptr;
}

CGlissChunkData* CNoteChunk::GetGlissando(bool incoming) const {
    // The slot holds a plain CScoreObject pointer, so the cast relies on SetSpannerLink being
    // given glissandos and nothing else.
    return static_cast<CGlissChunkData*>(GetSpannerLink(incoming ? kGlissandoIn : kGlissandoOut));
}

void CNoteChunk::SetTie(CTieChunkData* tie, bool incoming) {
    if (tie == nullptr && !m_spannerLinks) return;
    TSpannerLinks& links = SpannerLinks();
    (incoming ? links.tieIn : links.tieOut) = tie;
}

// The chain is not stored as a list: each hop goes from head to tie to head, and a tie without an
// end note ends the walk just as a missing tie does.
CNoteBaseChunk* CNoteChunk::GetNextTiedNote() const {
    CTieChunkData* tie = TieOut();
    return tie != nullptr ? tie->GetEndNote() : nullptr;
}

CNoteBaseChunk* CNoteChunk::GetPrevTiedNote() const {
    CTieChunkData* tie = TieIn();
    return tie != nullptr ? tie->GetStartNote() : nullptr;
}

CDurationChunk* CNoteChunk::GetStem() const { return m_stem; }

void CNoteChunk::SetStem(CDurationChunk* stem) {
    // A chunk with another tag is stored as null, so passing one detaches the head instead of
    // leaving the old stem in place. The tag test is also what permits the static_cast.
    m_stem =
        (stem != nullptr && stem->GetTag() == enf::Tag("stem")) ? static_cast<CStemChunk*>(stem) : nullptr;
}

// Ownership passes to the caller, and dropping the result destroys the head. The measure is
// reached through m_stem, so the MIDI note is removed before the stem gives the head up.
// MoveToStem calls the stem's RemoveNote itself and so does not remove the MIDI note.
std::unique_ptr<CNoteBaseChunk> CNoteChunk::RemoveFromStem() {
    if (m_stem == nullptr) return nullptr;
    // The head leaves for good: its MIDI note goes with it.
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(m_stem->GetMeasure())) sync->RemoveMidiNote(*this);
    return m_stem->RemoveNote(this);
}

bool CNoteChunk::IsGrace() const { return m_stem != nullptr && m_stem->IsGrace(); }

int32_t CNoteChunk::GetParam(int32_t index) const {
    switch (index) {
        case kParamAccidental:
            return m_accidental;
        // Both pitch indexes read the same field; they differ only in SetParam, where they decide
        // whether tied heads follow.
        case kParamPitchFollowTies:
        case kParamPitch:
            return m_pitch;
        case kParamVelocity:
            return m_velocity;
        case kParamHeadKind:
            return m_headKind;
        default:
            return 0;
    }
}

void CNoteChunk::SetParam(int32_t index, int32_t value) {
    switch (index) {
        case kParamAccidental:
            SetAccidental(static_cast<uint8_t>(value));
            break;
        case kParamPitchFollowTies:
            // False lets the tie chain follow. The walks in SetPitch hand the word on with
            // kParamPitch, which passes true, so a tied head does not start walks of its own.
            SetPitch(value, false);
            break;
        case kParamPitch:
            SetPitch(value, true);
            break;
        case kParamVelocity:
            m_velocity = ToByte(value);
            break;
        case kParamHeadKind:
            // The range is tested before the value is narrowed: 257 cut to a byte would be 1, a
            // valid kind, whereas here it becomes 0.
            m_headKind = static_cast<uint8_t>(IsHeadKind(value) ? value : 0);
            break;
        default:
            break;
    }
    // Comes after the switch so that the MIDI note is built from the new value. SetPitch and
    // SetAccidental do not do this themselves, so a direct call to them leaves this head's MIDI
    // note as it was.
    if (IScoreMidiSync* sync = ActiveScoreMidiSync(m_stem ? m_stem->GetMeasure() : nullptr)) sync->BuildMidiNote(*this);
}

void CNoteChunk::SetAccidental(uint8_t code) {
    m_accidental = code;
    // On no stem just the field changes. Otherwise the event is told last, once the chord has been
    // arranged with the new accidental.
    if (m_stem != nullptr) {
        m_stem->RearrangeNotes();
        m_stem->RefreshLayout();
        if (CVerticalEventChunk* event = m_stem->GetVerticalEvent()) event->UpdateAfterChange();
    }
}

void CNoteChunk::SetPitch(int32_t word, bool thisHeadOnly) {
    // Stored before the walks below: if the ties ever led back to this head, its pitch would
    // already agree and the walk would stop.
    m_pitch = word;
    if (m_stem != nullptr) {
        m_stem->RearrangeNotes();
        m_stem->RefreshLayout();
        if (CVerticalEventChunk* event = m_stem->GetVerticalEvent()) event->UpdateAfterChange();
    }
    if (thisHeadOnly) return;
    // A tied chain sounds one pitch: walk both ways, stopping where the pitch already agrees.
    for (CNoteBaseChunk* next = GetNextTiedNote(); next != nullptr; next = next->GetNextTiedNote()) {
        // Heads beyond the first one that agrees are not visited, so this counts on a chain having
        // been kept at one pitch up to now.
        if (next->GetParam(kParamPitch) == word) break;
        next->SetParam(kParamPitch, word);
    }
    for (CNoteBaseChunk* prev = GetPrevTiedNote(); prev != nullptr; prev = prev->GetPrevTiedNote()) {
        if (prev->GetParam(kParamPitch) == word) break;
        prev->SetParam(kParamPitch, word);
    }
}

int32_t CNoteChunk::GetStemTime() const { return m_stem != nullptr ? m_stem->GetTime() : 0; }

int32_t CNoteChunk::GetStemDurationCode() const { return m_stem != nullptr ? m_stem->GetDurationCode() : 0; }

int32_t CNoteChunk::GetStemDots() const { return m_stem != nullptr ? m_stem->GetDots() : 0; }

const CStaff* CNoteChunk::GetStaff() const {
    const CMeasure* measure = m_stem != nullptr ? m_stem->GetMeasure() : nullptr;
    return measure != nullptr ? measure->GetStaff() : nullptr;
}

int32_t CNoteChunk::GetHeadColumn() const {
    if (m_stem == nullptr) return 0;
    // Heads that all lie right of the stem need no shift. With a stem offset of 2, such a head
    // gives 2; once another head lies on the left, it gives 6.
    const bool rightOfSplitChord = m_side == kRightOfStem && m_stem->HasHeadsLeft();
    return m_stem->GetXOffset() + (rightOfSplitChord ? 4 : 0);
}

// Pitch ------------------------------------------------------------------------------------------

int32_t CNoteChunk::AlterationOf(uint8_t code, int32_t fromState) {
    // A parenthesised accidental merely reminds the reader of the state, so 36 (flat 32 plus 4)
    // returns fromState and not -1.
    if (code == kNoAccidental || (code & kParenthesized) != 0) return fromState;
    switch (code) {
        case kFlat:
            return -1;
        case kDoubleFlat:
            return -2;
        case kSharp:
            return 1;
        case kDoubleSharp:
            return 2;
        // A natural arrives here and cancels whatever was in force.
        default:
            return 0;
    }
}

int32_t CNoteChunk::ComputeMidiPitch(int32_t step, int32_t alteration, int32_t octaveShift) {
    static constexpr int32_t kSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
    // Also protects the table: in C++ -1 % 7 is -1, which would index before its start.
    if (step < 0) return 0;
    // Step 35 is 5 octaves and remainder 0, so 60. Step 38 with a sharp is remainder 3, or 5
    // semitones, plus 1 plus 60, so 66. The sum is taken in 64 bits and then held to 0 to 127.
    const int64_t key = int64_t(alteration) + kSemitones[step % 7] + (int64_t(step / 7) + octaveShift) * 12;
    return static_cast<int32_t>(std::clamp<int64_t>(key, 0, 127));
}

const CClefChunk* CNoteChunk::FindClef(int32_t word) const {
    const CVerticalEventChunk* event = m_stem != nullptr ? m_stem->GetVerticalEvent() : nullptr;
    if (event == nullptr || event->GetMeasure() == nullptr) return nullptr;
    // A head on the staff above or below reads the clef of that staff at the same place.
    return event->GetClefForStaff(StaffPosition::Selector(word));
}

int32_t CNoteChunk::ComputeStep(int32_t word, int32_t clefKind) {
    const int64_t middleC = CClefChunk::MiddleCPosition(clefKind);
    // A head on the clef's middle C position gives 35 and one two positions higher gives 37. The
    // clamp keeps the result within the int16_t of m_diatonicStep.
    const int64_t step = int64_t(StaffPosition::LineValue(word)) - middleC + kMiddleCStep;
    return static_cast<int32_t>(std::clamp<int64_t>(step, -1, 0x7FFF));
}

void CNoteChunk::RefreshDiatonicStep() {
    const CClefChunk* clef = FindClef(m_pitch);
    m_diatonicStep = static_cast<int16_t>(ComputeStep(m_pitch, clef != nullptr ? clef->GetKind() : kTrebleClef));
}

// Looks the alteration up at m_diatonicStep, so RefreshDiatonicStep has to run first after a
// change of pitch or clef. Without a vertical event the former value stays.
void CNoteChunk::RefreshAlteration() {
    const CVerticalEventChunk* event = m_stem != nullptr ? m_stem->GetVerticalEvent() : nullptr;
    if (event == nullptr) return;
    const int32_t alteration = event->GetAlterationAfter(StaffPosition::Selector(m_pitch), m_diatonicStep);
    QV_ASSERT(alteration >= INT8_MIN && alteration <= INT8_MAX);
    m_alterationInForce = static_cast<int8_t>(alteration);
}

int32_t CNoteChunk::GetDrumKey() const {
    const CMeasure* measure = m_stem != nullptr ? m_stem->GetMeasure() : nullptr;
    const CStaff* staff = measure != nullptr ? measure->GetStaff() : nullptr;
    if (staff == nullptr) return 0;
    // The head's staff selector is replaced by the own-staff one, so a head displaced to a
    // neighbouring staff is looked up by its line alone.
    const int32_t word = StaffPosition::LineValue(m_pitch) | StaffPosition::kOwnStaff;
    return staff->GetDrumKits().GetKey(measure->GetVisibleLineCount(), word);
}

int32_t CNoteChunk::GetMidiKey(bool own) const {
    if (!own) {
        // The recursion ends at the first head of the chain, whose clef and accidental decide the
        // key for all the tied heads after it. It needs a chain without a loop, which is why TieTo
        // refuses to close one.
        if (const CNoteBaseChunk* first = GetPrevTiedNote()) return first->GetMidiKey(false);
    }
    const CClefChunk* clef = FindClef(m_pitch);
    const int32_t kind = clef != nullptr ? clef->GetKind() : kTrebleClef;
    if (kind == kPercussionClef) return GetDrumKey();
    if (kind == kTablatureClef) return 0;
    const int32_t step = ComputeStep(m_pitch, kind);
    const int32_t shift = m_stem != nullptr ? m_stem->GetOctaveShift() : 0;
    // The octave shift enters here alone; the step stays the written one.
    return ComputeMidiPitch(step, SoundingAlteration(step), shift);
}

bool CNoteChunk::GetSoundingStep(int32_t& step, int32_t& alteration) const {
    const CClefChunk* clef = FindClef(m_pitch);
    const int32_t kind = clef != nullptr ? clef->GetKind() : kTrebleClef;
    // The output arguments are left untouched on false, so callers must test the result before
    // they use them.
    if (kind == kPercussionClef || kind == kTablatureClef) return false;
    step = ComputeStep(m_pitch, kind);
    alteration = SoundingAlteration(step);
    return true;
}

int32_t CNoteChunk::SoundingAlteration(int32_t step) const {
    // Without an accidental of its own the head sounds the alteration in force after its event.
    int32_t inForce = m_alterationInForce;
    // The cached alteration is a fallback. With an event in a measure, the value is asked for anew
    // at the given step, which need not be the cached step.
    if (const CVerticalEventChunk* event = m_stem != nullptr ? m_stem->GetVerticalEvent() : nullptr;
        event != nullptr && event->GetMeasure() != nullptr) {
        inForce = event->GetAlterationAfter(StaffPosition::Selector(m_pitch), step);
    }
    return AlterationOf(m_accidental, inForce);
}

// Accidentals and palette ------------------------------------------------------------------------

bool CNoteChunk::IsValidAccidental(uint8_t code) {
    switch (code & ~kParenthesized) {
        case kNoAccidental:
            // Codes 0 and 4 both arrive here once the parenthesis bit is off. Just 0 is valid,
            // since 4 would be parentheses around nothing.
            return code == kNoAccidental;
        case kNatural:
        case kFlat:
        case kDoubleFlat:
        case kSharp:
        case kDoubleSharp:
            return true;
        default:
            return false;
    }
}

CNoteChunk::TAccidentalExtents CNoteChunk::AccidentalExtents(uint8_t code) {
    // The cases are the EAccidental codes with and without 4 added. Parentheses mostly cost width:
    // a flat (32) is 3 quarters of a head wide and a cautionary flat (36) is 6. The flats reach
    // further up than down.
    switch (code) {
        case 8:
            return {3, 3, 3};
        case 12:
        case 132:
            return {3, 3, 6};
        case 32:
            return {4, 2, 3};
        case 36:
            return {4, 3, 6};
        case 48:
            return {4, 2, 6};
        case 52:
            return {4, 3, 8};
        case 128:
            return {3, 3, 4};
        case 192:
            return {1, 1, 4};
        case 196:
            return {1, 1, 6};
        default:
            return {0, 0, 0};
    }
}

int32_t CNoteChunk::AccidentalTool(uint8_t code) {
    switch (code & ~kParenthesized) {
        case kNatural:
            return kToolNatural;
        case kFlat:
            return kToolFlat;
        case kDoubleFlat:
            return kToolDoubleFlat;
        case kSharp:
            return kToolSharp;
        case kDoubleSharp:
            return kToolDoubleSharp;
        default:
            return 0;
    }
}

std::array<int32_t, 7> CNoteChunk::GetKeySignatureLines(int32_t clefKind, bool flats) {
    switch (clefKind) {
        case 1:
        case 6:
        case 7:
            // Offsets count lines and spaces, so the top line of five is 8. Under the treble clef
            // the first sharp, F, stands there.
            return flats ? std::array<int32_t, 7>{4, 7, 3, 6, 2, 5, 1}
                         : std::array<int32_t, 7>{8, 5, 9, 6, 3, 7, 4};
        case 2:
        case 8:
        case 9:
            // The same pattern as for kind 1, two positions lower throughout; -1 is the space
            // below the bottom line.
            return flats ? std::array<int32_t, 7>{2, 5, 1, 4, 0, 3, -1}
                         : std::array<int32_t, 7>{6, 3, 7, 4, 1, 5, 2};
        case 3:
            return flats ? std::array<int32_t, 7>{8, 4, 7, 3, 6, 2, 5}
                         : std::array<int32_t, 7>{5, 2, 6, 3, 7, 4, 8};
        case 4:
            return flats ? std::array<int32_t, 7>{3, 6, 2, 5, 1, 4, 0}
                         : std::array<int32_t, 7>{7, 4, 8, 5, 9, 6, 3};
        case 5:
            return flats ? std::array<int32_t, 7>{5, 8, 4, 7, 3, 6, 2}
                         : std::array<int32_t, 7>{2, 6, 3, 7, 4, 8, 5};
        default:
            // Seven zeros, which read like seven signs on the bottom line, so callers need to know
            // that the clef kind is a listed one.
            return {};
    }
}

int32_t CNoteChunk::GetCheckedToolForArea(int32_t area) {
    if (area == HitArea::kAccidental) {
        // A head without an accidental has tool 0 and falls through to the stem's answer.
        if (const int32_t tool = AccidentalTool(m_accidental)) return tool;
    }
    return m_stem != nullptr ? m_stem->GetCheckedToolForArea(area) : 0;
}

int32_t CNoteChunk::GetCheckedTool() { return GetCheckedToolForArea(HitArea::kSymbol); }

int32_t CNoteChunk::GetCheckedHeadTool() {
    // Head kinds follow each other in the palette: kind 2 shows tool 16570.
    return kToolFirstHead + m_headKind;
}

int32_t CNoteChunk::GetCheckedBeamTool() { return m_stem != nullptr ? m_stem->GetCheckedBeamTool() : 0; }

int32_t CNoteChunk::GetCheckedGraceTool() { return m_stem != nullptr ? m_stem->GetCheckedGraceTool() : 0; }

int32_t CNoteChunk::GetCheckedDotTool() { return m_stem != nullptr ? m_stem->GetCheckedDotTool() : 0; }

bool CNoteChunk::IsInSelection() { return false; }

// Drawing belongs to the painter.
void CNoteChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawNote(*this, rect, flags);
}
