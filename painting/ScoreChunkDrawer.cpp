/*
 * Turns the symbols of a laid-out score into calls on the shared painter, m_painter. A typical
 * method picks a hit rectangle, adds the symbol's own state to the caller's flag word, sets the
 * object colour, draws with the running x reset and restores the colour. Colour, running x and
 * current staff belong to the painter, so whatever a method changes there it has to put back
 * before it returns. Compound symbols pass this drawer on to the Draw() of their parts, and
 * barlines find the ending that runs over them by walking the columns, with a memo that holds for
 * one layout generation.
 */
#include "painting/ScoreChunkDrawer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "painting/GuitarChordChunkDrawer.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "painting/ScorePainter.h"
#include "painting/ScoreSpannerPainter.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitArea.h"
#include "score/containers/LayoutStaff.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/System.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/notes/HeadWidths.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "layout/TextStyleTable.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/marks/ExpressionChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/PedalChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/marks/TempoSymbolChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/spanners/LongChunk.h"

namespace {

// Program preference "Print note values" (tablature).
constexpr int32_t kPrefPrintNoteValues = 72;

// These bits belong to the flag word that travels through the Draw calls into SetObjectColor().
// kFlagLineStart below has the same value as kFlagPreselected but is tested on a rectangle's
// flags, so the two words must not be mixed.
constexpr uint32_t kFlagPreselected = 0x01;
constexpr uint32_t kFlagShowHidden = 0x08;
constexpr uint32_t kFlagHidden = 0x10;
constexpr uint32_t kFlagLineStart = 0x01;  // of a signature's hit rectangle

// Document preferences of the measure numbers: "Number first measure" and "Appearance" (0 none,
// 1 at the start of each line, 2 at every barline).
constexpr int32_t kPrefNumberFirstMeasure = 8241;
constexpr int32_t kPrefMeasureNumbers = 8243;

// A barline record that continues a repeat onto a new line.
constexpr uint32_t kRecordContinued = 0x40;

// Document preferences of the chord name: "Font name:", "Italic", "Bold", "Size (in %)" and "Color".
constexpr int32_t kPrefChordFace = 8197;
constexpr int32_t kPrefChordItalic = 8198;
constexpr int32_t kPrefChordBold = 8200;
constexpr int32_t kPrefChordSize = 8201;
constexpr int32_t kPrefChordColour = 8193;

// Document preference: measures whose rhythm does not add up are marked.
constexpr int32_t kPrefMarkRhythmErrors = 8252;

// Clef kinds under which no key signature is drawn; DrawKeySignature() and KeySignatureTopAfter()
// both return early for them and have to agree.
constexpr int32_t kTabClef = 11;
constexpr int32_t kPercussionClef = 10;

// A rectangle without an owner gives 0, so every offset computed as a part of the staff space
// shrinks to nothing and no null owner is dereferenced.
int32_t StaffSpaceOf(const TChunkHitRect& rect) { return rect.owner ? rect.owner->GetStaffSpace() : 0; }

// Bits are added and none is cleared, so a preselected or hidden state set by the caller survives.
// The hidden state is a parameter because a note head takes it from its stem, and several marks
// pass false.
uint32_t WithOwnFlags(const CChunk& chunk, uint32_t flags, bool hidden) {
    if (chunk.IsPreselected()) flags |= kFlagPreselected;
    if (hidden) flags |= kFlagHidden;
    return flags;
}

// The dots of a rest start past its right edge by a part of the staff space that depends on the
// rest's shape.
int32_t RestDotOffset(int32_t code, int32_t space) {
    // With a staff space of 400 the offset is 300 for codes 1 to 3, 200 for 4 to 6, 0 for 7, 100
    // for 8 and 9, and 400 for any other code.
    if (code >= 1 && code <= 3) return space * 3 / 4;
    if (code >= 4 && code <= 6) return space * 2 / 4;
    if (code == 7) return 0;
    if (code == 8 || code == 9) return space / 4;
    return space;
}

// Letter name of a MIDI key, with "#" for the black keys.
std::string PitchLetter(int32_t key) {
    // The second remainder keeps the index in 0 to 11 for negative keys too: 64 gives 4, "E",
    // while -1 gives -1, then 11, "B".
    static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return kNames[((key % 12) + 12) % 12];
}

// Upper bound on the barlines visited by one walk. A walk that reaches it ends as if nothing had
// been found.
constexpr int kWalkLimit = 1000000;

// Whether the ending starting at `start` is closed by a barline before another ending starts; an
// ending left open (the last one) covers its first column only. Bounded, as below.
bool EndingClosed(const CBarlineChunk& start, TEndingWalkMemo* memo) {
    // The answer depends on the start barline alone, so it is remembered under that barline.
    // Without a memo the walk is simply repeated on each call.
    if (memo != nullptr) {
        const auto known = memo->closed.find(&start);
        if (known != memo->closed.end()) return known->second;
    }
    // The walk goes right: from each barline to the column after it, then to that column's far
    // barline. Coming back to `start` ends it, as does a missing column.
    const CSystem* first = start.GetRightColumn();
    const CBarlineChunk* at = first != nullptr ? first->GetBarline(false) : nullptr;
    bool closed = false;
    for (int guard = 0; at != nullptr && at != &start && guard < kWalkLimit; ++guard) {
        // The closing test has to come before the test for a new ending. A barline that closes one
        // ending and starts the next, as between a first and a second ending, must count as
        // closing; in the other order the first ending would look open.
        if (at->GetEndingCloses()) {
            closed = true;
            break;
        }
        if (at->GetEndings() != 0) break;
        const CSystem* column = at->GetRightColumn();
        at = column != nullptr ? column->GetBarline(false) : nullptr;
    }
    if (memo != nullptr) memo->closed[&start] = closed;
    return closed;
}

// The barline at or left of `at` where an ending starts that nothing closes before `at`; null when
// a closing barline or the score's start comes first. Bounded, so that a damaged ring of columns
// (back to `stop`) cannot keep the walk going; with a memo every barline is walked over once.
const CBarlineChunk* EndingStartFrom(const CBarlineChunk* at, const CBarlineChunk& stop, TEndingWalkMemo* memo) {
    // Barlines passed without an answer are collected here and all receive the result at the end.
    // With an ending starting at barline 1, a walk from 4 collects 4, 3 and 2 and stores 1 for
    // each; a later walk from 5 looks at 5 and then finds the stored answer of 4.
    std::vector<const CBarlineChunk*> walked;
    const CBarlineChunk* found = nullptr;
    for (int guard = 0; at != nullptr && at != &stop && guard < kWalkLimit; ++guard) {
        if (memo != nullptr) {
            // A stored null is an answer as well, meaning that no ending runs there, so the test
            // is for the entry's presence and not for its value.
            const auto known = memo->startBack.find(at);
            if (known != memo->startBack.end()) {
                found = known->second;
                break;
            }
        }
        // Starting comes before closing here: when a barline does both, the ending it starts is
        // the one that runs on to its right.
        if (at->GetEndings() != 0) {
            found = at;
            break;
        }
        // Pushed before the closing test, so that a closing barline gets its null answer stored
        // too.
        if (memo != nullptr) walked.push_back(at);
        if (at->GetEndingCloses()) break;
        const CSystem* column = at->GetLeftColumn();
        at = column != nullptr ? column->GetBarline(true) : nullptr;
    }
    if (memo != nullptr) {
        if (found != nullptr) memo->startBack[found] = found;
        for (const CBarlineChunk* barline : walked) memo->startBack[barline] = found;
    }
    return found;
}

// The barline where the ending over the column left of `barline` starts; null when no ending runs
// there.
const CBarlineChunk* EndingStartBefore(const CBarlineChunk& barline, TEndingWalkMemo* memo) {
    // The first barline of the score has no left column; both `left` and the result are then null,
    // and the memo is left alone.
    const CSystem* first = barline.GetLeftColumn();
    if (memo != nullptr && first != nullptr) {
        const CScore* score = first->GetScore();
        const uint32_t generation = score != nullptr ? score->GetLayoutGeneration() : 0;
        // The memo is keyed by barline addresses and describes one state of the columns. Another
        // score or a new layout generation makes its entries meaningless, so it is emptied before
        // the first lookup.
        if (memo->score != score || memo->generation != generation) {
            memo->Clear();
            memo->score = score;
            memo->generation = generation;
        }
    }
    const CBarlineChunk* left = first != nullptr ? first->GetBarline(true) : nullptr;
    const CBarlineChunk* start = EndingStartFrom(left, barline, memo);
    // An ending that starts at the column's own left barline covers that column whether or not it
    // is closed. Further to the right it has to be closed: for an open ending starting at barline
    // A, the next barline B still gets A, but the one after B finds A by walking back and then
    // returns null.
    if (start == nullptr || start == left) return start;
    return EndingClosed(*start, memo) ? start : nullptr;
}

// Where the music of the line's first column starts past its clef, key and time signature: a
// repeat sign opening the line stands there, and an ending carried over from the line before
// resumes there.
int32_t LineHeaderEnd(const CLayoutStaff& staff) {
    // Returns 0, which means no shift, when the staff is not a layout entry or its line is missing
    // or has no columns; front() below needs at least one column.
    const auto* entry = dynamic_cast<const CLayoutStaffEntry*>(&staff);
    const CLayoutLine* line = entry != nullptr ? entry->GetLine() : nullptr;
    if (line == nullptr || line->GetColumns().empty()) return 0;
    return line->GetColumns().front().timeEnd;
}

// The highest staff position of the key signature written at the start of the measure that
// follows the barline on the line's staff, naturals included; 0 when it draws none there.
int32_t KeySignatureTopAfter(const CBarlineChunk& barline, const CLayoutStaff& staff) {
    const CSystem* column = barline.GetRightColumn();
    // The search stays within the staff's own measures: it stops after GetLastMeasure() instead of
    // following GetNextMeasure() beyond the staff. A barline at the end of the line therefore
    // finds nothing and gives 0.
    const CMeasure* measure = staff.GetFirstMeasure();
    while (measure != nullptr && measure->GetSystem() != column) {
        measure = measure == staff.GetLastMeasure() ? nullptr : measure->GetNextMeasure();
    }
    // This test also covers the dereference of the key signature below, which has no null check of
    // its own.
    if (measure == nullptr || !measure->OwnsKeySignature()) return 0;
    const CKeySignatureChunk* key = measure->GetKeySignature();
    const TChunkHitRect* rect = key->FindHitRect(&staff);
    if (rect == nullptr) return 0;
    // From here on the clef default, the naturals and the accidental count are worked out as in
    // DrawKeySignature(). A change to one has to be made in the other, or the measure number is
    // placed for a signature that looks different.
    const int clef = rect->value != 0 ? rect->value : 1;
    if (clef == kPercussionClef || clef == kTabClef) return 0;
    std::array<int32_t, 7> naturals{};
    std::array<int32_t, 7> positions{};
    const int n = key->GetNaturalPositions(clef, (rect->flags & kFlagLineStart) != 0, naturals);
    const int count = CKeySignatureChunk::AccidentalPositions(clef, key->GetKind(), positions)
                          ? std::min<int>(key->GetCount(), 7)
                          : 0;
    // Starting from 0 means that positions below 0 have no effect. Naturals at 4 and 1 with
    // accidentals at 8 and 5 give 8.
    int32_t top = 0;
    for (int i = 0; i < n; ++i) top = std::max(top, naturals[i]);
    for (int i = 0; i < count; ++i) top = std::max(top, positions[i]);
    return top;
}

}  // namespace

// Runs the callback with the painter's running x reset, because the rectangles' x values are not
// relative to wherever the caller's running x stands. The callback is executed before the method
// returns, so lambdas may capture locals by reference, and the caller's running x is back in force
// afterwards.
template <class TDraw>
void CScoreChunkDrawer::AtPageX(TDraw draw) {
    m_painter.PushRunningX();
    m_painter.ResetRunningX();
    draw();
    m_painter.PopRunningX();
}

// `flags` is both input and output. With the preference on it is left alone. With it off the
// rhythm is shown on screen alone, and then just when hidden symbols are asked for, with the
// hidden bit added: 0x08 becomes 0x18. Callers must therefore set the colour after this call, not
// before.
bool CScoreChunkDrawer::ShowsTabRhythm(uint32_t& flags) const {
    if (PreferenceBool(m_painter.GetProgramPreferences(), kPrefPrintNoteValues, true)) return true;
    if (m_painter.IsPrinting() || !(flags & kFlagShowHidden)) return false;
    flags |= kFlagHidden;
    return true;
}

// ---- rhythm

void CScoreChunkDrawer::DrawRest(const CRestChunk& rest, const TChunkHitRect* rect, uint32_t flags) {
    // A rest can also have a rectangle for its marks. The fermata is drawn together with the rest
    // from the first rectangle, so a call for the marks' rectangle has nothing left to do and
    // would draw the rest twice.
    if (rect != nullptr && HitArea::IsMarksArea(int32_t(rect->flags))) return;
    const TChunkHitRect* r = rest.GetFirstHitRect();
    if (r == nullptr) return;
    flags = WithOwnFlags(rest, flags, rest.IsHidden());
    const int voice = rest.GetVoice();
    const int code = rest.GetDurationCode();
    const CMeasure* measure = rest.GetMeasure();
    if (measure != nullptr && measure->IsTablatureMeasure()) {
        // Comes before SetObjectColor() because it may add the hidden bit. Returning here leaves
        // no colour to restore.
        if (!ShowsTabRhythm(flags)) return;
        m_painter.SetObjectColor(int(flags), voice, 0);
        AtPageX([&] { m_painter.DrawTabRest(r->left, code, rest.GetDots(), voice == 0); });
        m_painter.RestoreObjectColor(1);
        return;
    }
    m_painter.SetObjectColor(int(flags), voice, 0);
    AtPageX([&] {
        const int position = rest.GetBasePitch();
        m_painter.DrawRest(r->left, code, position);
        if (rest.GetDots() > 0) {
            // The dots sit one step above the rest's position up to code 6 and three steps above
            // it beyond. At position 4, code 3 dots step 5 and code 7 dots step 7.
            const int step = position + (code <= 6 ? 1 : 3);
            m_painter.DrawDots(r->right + RestDotOffset(code, StaffSpaceOf(*r)), rest.GetDots(), 1, &step);
        }
        if (rest.GetFermata() != 0) {
            // Top and bottom come in 256ths of a step. A top of 2048 is step 8 and puts the upper
            // limit at 10; a bottom of 1024 is step 4 and puts the lower one at 0.
            // LowestMarkStep() repeats the lower formula, so both must change together.
            m_painter.DrawArticulations((r->left + r->right) / 2, rest.GetTopY(true) / 256 + 2,
                                        rest.GetBottomY(true) / 256 - 4, nullptr, rest.GetFermata());
        }
    });
    m_painter.RestoreObjectColor(1);
}

// DrawStem() and LowestMarkStep() share this calculation, which keeps the lyrics clear of the
// place where the marks are really drawn.
void CScoreChunkDrawer::MarkSteps(const CStemChunk& stem, int& upper, int& lower) {
    // Clear of the heads, and of the stem's end on its side.
    const int length = stem.GetEffectiveLength();
    const bool down = stem.GetStemDirection();
    const bool stemmed = stem.GetDurationCode() >= 3;
    upper = stem.GetTopLine() + (!down && stemmed ? length / 256 : 0) + 3;
    lower = stem.GetBottomLine() - (down && stemmed ? std::abs(length) / 256 : 0) - 3;
}

// Gives the lowest step reached by the marks under a chunk, for use as the lowest step of
// DrawLyrics(). INT32_MAX stands for no marks, so that a minimum over many chunks needs no special
// case.
int CScoreChunkDrawer::LowestMarkStep(const CChunk& chunk) {
    if (const auto* stem = dynamic_cast<const CStemChunk*>(&chunk)) {
        int upper = 0;
        int lower = 0;
        MarkSteps(*stem, upper, lower);
        return m_painter.ArticulationsBottom(lower, &stem->GetArticulations(), stem->GetFermata());
    }
    // A rest carries no articulation set, hence the null, and counts only when it has a fermata.
    if (const auto* rest = dynamic_cast<const CRestChunk*>(&chunk); rest != nullptr && rest->GetFermata() > 0)
        return m_painter.ArticulationsBottom(rest->GetBottomY(true) / 256 - 4, nullptr, rest->GetFermata());
    return INT32_MAX;
}

void CScoreChunkDrawer::DrawStem(const CStemChunk& stem, const TChunkHitRect* rect, uint32_t flags,
                                 bool drawHeads) {
    if (rect != nullptr && HitArea::IsMarksArea(int32_t(rect->flags))) return;
    const TChunkHitRect* r = stem.GetFirstHitRect();
    if (r == nullptr) return;
    // The heads get the caller's flags and not the stem's enlarged ones. Otherwise a preselected
    // stem would colour all its heads; DrawNote() adds each head's own preselection and the stem's
    // hidden state itself.
    const uint32_t headFlags = flags;
    flags = WithOwnFlags(stem, flags, stem.IsHidden());
    m_painter.SetObjectColor(int(flags), stem.GetVoice(), 0);
    const int x = r->value;
    const int space = StaffSpaceOf(*r);
    const int code = stem.GetDurationCode();
    const CArticulationSet& marks = stem.GetArticulations();
    AtPageX([&] {
        // A beam with a single member does not count: the stem is then drawn with its own duration
        // code. Under a real beam code 4 is passed whatever the duration is.
        const bool beamed = stem.GetBeam() != nullptr && stem.GetBeam()->GetMemberCount() > 1;
        m_painter.DrawStem(x, beamed ? 4 : code, stem.GetBottomLine(), stem.GetTopLine(), stem.GetStemLength(),
                           stem.IsGrace(), marks.Get(CArticulationSet::kTremolo), beamed);

        // Marks sit over the heads: left of the stem when every head lies there.
        const int half = space * 9 / 16;
        // With a staff space of 320 the marks move 180 to one side of the stem. A chord with heads
        // on both sides has them on the right, like one with heads on the right alone.
        const bool left = stem.HasHeadsLeft() && !stem.HasHeadsRight();
        int upper = 0;
        int lower = 0;
        MarkSteps(stem, upper, lower);
        m_painter.DrawArticulations(left ? x - half : x + half, upper, lower, &marks, stem.GetFermata());
    });
    if (drawHeads) {
        // Each head sets and restores its own colour inside the stem's, so the dots that follow
        // are again in the stem's colour.
        for (int32_t i = 0; i < stem.GetNoteCount(); ++i) {
            const CNoteChunk* head = stem.GetNoteAt(i);
            head->Draw(*this, head->GetFirstHitRect(), headFlags, 0);
        }
    }
    if (stem.GetDots() > 0) {
        // A head on a line dots the space above it; a run of heads dotting one space draws it once.
        std::vector<int> steps;
        for (int32_t i = 0; i < stem.GetNoteCount(); ++i) {
            // Pitches 2, 3 and 6 become 3, 3 and 7 and leave the steps 3 and 7. Each value is
            // compared with the last one kept, so duplicates disappear as long as heads that share
            // a space follow each other.
            int word = stem.GetNoteAt(i)->GetPitch();
            if (word % 2 == 0) ++word;
            if (steps.empty() || steps.back() != word) steps.push_back(word);
        }
        // With x at 1000 and a staff space of 400 the dots start at 1300, or at 1700 when heads on
        // the right of the stem have to be cleared.
        const int dotX = x + space * 3 / 4 + (stem.HasHeadsRight() ? space : 0);
        AtPageX([&] { m_painter.DrawDots(dotX, stem.GetDots(), int(steps.size()), steps.data()); });
    }
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawNote(const CNoteChunk& note, const TChunkHitRect* rect, uint32_t flags) {
    // The accidental has its own hit rectangle but is drawn along with the head, so a call for
    // that rectangle would draw the note a second time.
    if (rect != nullptr && int32_t(rect->flags) == HitArea::kAccidental) return;
    const TChunkHitRect* r = note.GetFirstHitRect();
    const CStemChunk* stem = note.GetStemChunk();
    if (r == nullptr || stem == nullptr) return;
    flags = WithOwnFlags(note, flags, stem->IsHidden());
    m_painter.SetObjectColor(int(flags), stem->GetVoice(), 0);
    const bool grace = stem->IsGrace();
    // The head drawers align a head left of its stem on its right edge, at the stem.
    const bool right = note.GetSide() == CNoteChunk::kLeftOfStem;
    const int pitch = note.GetPitch();
    const int accidental = note.GetAccidental();
    int accidentalX = 0;
    if (accidental != 0) {
        const int space = StaffSpaceOf(*r);
        int32_t origin = 0;
        if (r->owner != nullptr && stem->GetMeasure() != nullptr &&
            r->owner->FindMeasureX(stem->GetMeasure(), origin))
            origin -= r->owner->GetXOrigin();
        // The accidental is placed from the event and not from the head, so every accidental of a
        // chord is measured from the same x. FindMeasureX() includes the staff's origin, which is
        // taken off again: a measure at 5000 on a staff with origin 1000 and an event at 300 give
        // 4300. The column and the smaller grace size are left to AccidentalEdge().
        const int eventX = stem->GetVerticalEvent() != nullptr ? stem->GetVerticalEvent()->GetX() : 0;
        accidentalX = static_cast<int>(
            heads::AccidentalEdge(int64_t(eventX) + origin, space, note.GetAccidentalColumn(), grace));
    }
    AtPageX([&] {
        // Grace notes use the painter's alternative head and accidental, which take neither a
        // duration code nor a head kind.
        if (grace) {
            m_painter.DrawAltNotehead(r->value, pitch, right);
            if (accidental != 0) m_painter.DrawAltAccidental(accidentalX, pitch, accidental);
        } else {
            m_painter.DrawNotehead(r->value, stem->GetDurationCode(), pitch, right, note.GetHeadKind());
            if (accidental != 0) m_painter.DrawAccidental(accidentalX, pitch, accidental);
        }
    });
    m_painter.RestoreObjectColor(1);
}

// Draws the ledger lines in whatever colour is in force, as it sets none itself.
void CScoreChunkDrawer::DrawLedgerLines(const CStemChunk& stem, int32_t staffOffset) {
    const TChunkHitRect* r = stem.GetFirstHitRect();
    const CMeasure* measure = stem.GetMeasure();
    if (stem.GetNoteCount() == 0 || r == nullptr || measure == nullptr || staffOffset < -1 || staffOffset > 1) return;
    // Offsets -1, 0 and 1 select slots 0, 1 and 2 of the stem's lowest and highest heads; the
    // guard above rejects other offsets, which would fall outside those slots.
    const int slot = staffOffset + 1;
    const int code = stem.GetDurationCode();
    // Grace is tested first, so a grace note gives 1 whatever its duration code; otherwise codes
    // from 3 up give 0 and lower ones 2.
    const int headType = stem.IsGrace() ? 1 : (code >= 3 ? 0 : 2);
    const int bottom = measure->GetParam(CMeasure::kParamBottomLine);
    // Neighbouring staff lines are two steps apart, so five lines with the bottom one at 0 have
    // their top at 8.
    const int top = bottom + 2 * (measure->GetLineCount() - 1);
    AtPageX([&] {
        m_painter.DrawLedgerLines(r->value, stem.GetLeftLowest(slot), stem.GetLeftHighest(slot),
                                  stem.GetRightLowest(slot), stem.GetRightHighest(slot), headType, bottom, top);
    });
}

void CScoreChunkDrawer::DrawTabStem(const CTabulatureStemChunk& stem, const TChunkHitRect*, uint32_t flags,
                                    bool drawHeads) {
    const TChunkHitRect* r = stem.GetFirstHitRect();
    if (r == nullptr) return;
    const uint32_t headFlags = flags;
    flags = WithOwnFlags(stem, flags, stem.IsHidden());
    m_painter.SetObjectColor(int(flags), stem.GetVoice(), 0);
    if (drawHeads) {
        for (const auto& head : stem.GetTabNotes()) head->Draw(*this, head->GetFirstHitRect(), headFlags, 0);
    }
    // Works on a copy because ShowsTabRhythm() may add the hidden bit, which is meant for the
    // rhythm alone. When the bit is new a second colour is set inside the stem's and taken back
    // right after the rhythm; for a stem already hidden the words are equal and no second colour
    // is needed.
    uint32_t rhythmFlags = flags;
    if (ShowsTabRhythm(rhythmFlags)) {
        const bool recoloured = rhythmFlags != flags;
        if (recoloured) m_painter.SetObjectColor(int(rhythmFlags), stem.GetVoice(), 0);
        const bool beamed = stem.GetBeam() != nullptr && stem.GetBeam()->GetMemberCount() > 1;
        AtPageX([&] {
            m_painter.DrawTabRhythm(r->value, beamed ? 4 : stem.GetDurationCode(), stem.GetDots(),
                                    stem.GetVoice() == 0);
        });
        if (recoloured) m_painter.RestoreObjectColor(1);
    }
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawTabNote(const CTabulatureNoteChunk& note, const TChunkHitRect*, uint32_t flags) {
    const TChunkHitRect* r = note.GetFirstHitRect();
    if (r == nullptr) return;
    const CTabulatureStemChunk* stem = note.GetTabStem();
    // A fret number has no hidden state of its own but follows its stem; without a stem it counts
    // as visible.
    flags = WithOwnFlags(note, flags, stem != nullptr && stem->IsHidden());
    AtPageX([&] {
        if (note.GetEditing() != CTabulatureNoteChunk::kNotEditing) {
            // The note being typed into is boxed, 170 units beyond its rectangle.
            m_painter.DrawTabFrame(r->left, std::max(r->top, r->bottom) + 170, r->right,
                                   std::min(r->top, r->bottom) - 170);
        }
        m_painter.SetObjectColor(int(flags), note.GetVoice(), 0);
        m_painter.DrawTabFretNumber(r->value, note.GetStaffPosition(), note.GetFret());
        m_painter.RestoreObjectColor(1);
    });
}

// The event has no picture of its own: it hands its voices on, and without drawChildren it does
// nothing.
void CScoreChunkDrawer::DrawVerticalEvent(const CVerticalEventChunk& event, const TChunkHitRect*,
                                          uint32_t flags, bool drawChildren) {
    if (!drawChildren) return;
    // Children of an event drawn with bit 0x02 also receive 0x04, so 0x0A reaches the voices as
    // 0x0E; other words pass unchanged.
    if (flags & 0x02) flags |= 0x04;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoices; ++slot) {
        if (const CDurationChunk* voice = event.GetVoiceSlot(slot)) voice->Draw(*this, voice->GetFirstHitRect(), flags, 1);
    }
}

void CScoreChunkDrawer::DrawArpeggio(const CArpeggioChunk& arpeggio, const TChunkHitRect*, uint32_t flags,
                                     bool drawChildren) {
    // The bottom arpeggio of a chain draws the whole line.
    if (const CArpeggioChunk* below = arpeggio.GetPartnerBelow()) {
        // The call is handed down partner by partner until the bottom one draws. Without
        // drawChildren the upper arpeggios draw nothing and the line is left to the bottom one's
        // own call, so that it does not appear once per staff.
        if (drawChildren) below->Draw(*this, below->GetFirstHitRect(), flags, 1);
        return;
    }
    const CArpeggioChunk* top = &arpeggio;
    // Climbs to the top of the chain; the limit of 64 ends the loop even if the partners point
    // round in a circle.
    for (int guard = 0; top->GetPartnerAbove() != nullptr && guard < 64; ++guard) top = top->GetPartnerAbove();
    const TChunkHitRect* own = arpeggio.GetFirstHitRect();
    const TChunkHitRect* upper = top->GetFirstHitRect();
    if (own == nullptr || upper == nullptr) return;
    // A line joining several arpeggios gets kFlagShowHidden added, while a single arpeggio keeps
    // the caller's flags.
    m_painter.SetObjectColor(int(arpeggio.GetPartnerAbove() != nullptr ? flags | kFlagShowHidden : flags), -1, 0);
    AtPageX([&] {
        // The two ends are passed with their own staves, since the top and the bottom of the chain
        // may belong to different ones. The x comes from the bottom arpeggio.
        m_painter.DrawArpeggio(own->value, upper->owner, std::max(upper->top, upper->bottom), own->owner,
                               std::min(own->top, own->bottom), arpeggio.GetArrow() == CArpeggioChunk::kArrowDown);
    });
    m_painter.RestoreObjectColor(1);
}

// ---- signatures

void CScoreChunkDrawer::DrawClef(const CClefChunk& clef, const TChunkHitRect* rect, uint32_t flags) {
    // Unlike notes and marks, signatures use the rectangle passed in rather than the first one,
    // because its flags and value hold for that place, such as the start of a line.
    if (rect == nullptr) return;
    const int kind = clef.GetKind();
    m_painter.SetObjectColor(int(flags), -1, 0);
    AtPageX([&] {
        const CMeasure* measure = clef.GetMeasure();
        // A tablature clef with known string pitches is written as one letter per line, from the
        // bottom up: with the bottom line at 0, string 1 with pitch 59 puts "B" at step 2. Without
        // pitches or a measure it falls through to the ordinary glyph.
        if (kind == kTabClef && !clef.GetStringPitches().empty() && measure != nullptr) {
            const int bottom = measure->GetParam(CMeasure::kParamBottomLine);
            for (int i = 0; i < measure->GetLineCount(); ++i) {
                m_painter.DrawClefLabel(rect->left, bottom + 2 * i, PitchLetter(clef.GetStringPitch(i)));
            }
        } else {
            m_painter.DrawClef(CClefChunk::GlyphKind(kind), rect->left, CClefChunk::GlyphPosition(kind),
                               !(rect->flags & kFlagLineStart));
        }
    });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawKeySignature(const CKeySignatureChunk& key, const TChunkHitRect* rect,
                                         uint32_t flags) {
    if (rect == nullptr) return;
    // The rectangle carries the clef kind in force at the measure's start.
    const int clef = rect->value != 0 ? rect->value : 1;
    if (clef == kPercussionClef || clef == kTabClef) return;
    flags = key.IsHidden() ? flags | kFlagHidden : flags;
    std::array<int32_t, 7> naturals{};
    std::array<int32_t, 7> positions{};
    // Both arrays hold seven entries, hence the cap on the count. A false result of
    // AccidentalPositions() gives a count of 0, and naturals may still be drawn.
    const int n = key.GetNaturalPositions(clef, (rect->flags & kFlagLineStart) != 0, naturals);
    const int count = CKeySignatureChunk::AccidentalPositions(clef, key.GetKind(), positions)
                          ? std::min<int>(key.GetCount(), 7)
                          : 0;
    m_painter.SetObjectColor(int(flags), -1, 0);
    AtPageX([&] {
        m_painter.DrawKeySignature(rect->left, key.GetKind(), n, naturals.data(), count, positions.data());
    });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawTimeSignature(const CTimeSignatureChunk& time, const TChunkHitRect* rect,
                                          uint32_t flags) {
    if (rect == nullptr) return;
    const bool tab = rect->owner != nullptr && rect->owner->IsTablature();
    const bool values = PreferenceBool(m_painter.GetProgramPreferences(), kPrefPrintNoteValues, true);
    // On tablature the time signature goes with the note values: with these switched off it is
    // left out of print, and on screen it appears when hidden symbols are shown.
    if (tab && !values && (m_painter.IsPrinting() || !(flags & kFlagShowHidden))) return;
    // The comparison matters for a signature that is not hidden itself. On tablature with note
    // values off it is false == false, so the signature is marked hidden; with note values on it
    // stays plain.
    flags = WithOwnFlags(time, flags, time.IsHidden() || (tab && values == time.IsHidden()));
    m_painter.SetObjectColor(int(flags), -1, 0);
    AtPageX([&] {
        m_painter.DrawTimeSignature((rect->left + rect->right) / 2, time.GetNumerator(), time.GetBeatValue(), tab);
    });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawBarline(const CBarlineChunk& barline, const TChunkHitRect* rect, uint32_t flags,
                                    bool drawChildren) {
    if (rect == nullptr || rect->owner == nullptr) return;
    const CLayoutStaff* owner = rect->owner;
    // Once per line: for the line's last staff unless the children are drawn too.
    if (!drawChildren && m_painter.GetLineStaff(owner, false, false) != owner) return;
    // The barline itself is drawn with `first` as the current staff, the measure number and the
    // voltas with `regular`. The latter may be null, which is why it is tested before
    // KeySignatureTopAfter().
    const CLayoutStaff* first = m_painter.GetLineStaff(owner, true, false);
    const CLayoutStaff* regular = m_painter.GetLineStaff(owner, true, true);
    const bool continued = (rect->flags & kRecordContinued) != 0;
    const CMeasure* firstMeasure = owner->GetFirstMeasure();
    const CMeasure* lastMeasure = owner->GetLastMeasure();
    // The barline stands at the line's start when the staff's first measure lies in the column to
    // its right, and at the end when the last measure lies in the column to its left. A record
    // that continues a repeat never counts as a start.
    const bool atStart = !continued && firstMeasure != nullptr && barline.GetRightColumn() != nullptr &&
                         firstMeasure->GetSystem() == barline.GetRightColumn();
    const bool atEnd = lastMeasure != nullptr && barline.GetLeftColumn() != nullptr &&
                       lastMeasure->GetSystem() == barline.GetLeftColumn();
    const int kind = barline.GetKind();
    // At a line's start a barline that opens a repeat draws no endings from this record. The
    // continuing record has atStart false and keeps them.
    const int endings = atStart && CBarlineChunk::OpensRepeat(kind) ? 0 : barline.GetEndings();

    m_painter.SetObjectColor(int(flags | kFlagShowHidden), -1, 0);
    const CLayoutStaff* saved = m_painter.GetCurrentStaffEntry();
    m_painter.PushRunningX();
    m_painter.ResetRunningX();
    // From here the painter's zero is the barline itself, which is why the calls below take no x
    // and `from` is a negative distance.
    m_painter.SetRunningX(m_painter.GetRunningX() + rect->left);
    m_painter.SetCurrentStaff(first);
    m_painter.DrawBarline(continued ? CBarlineChunk::kStartRepeat : kind, atStart, atEnd);
    m_painter.SetCurrentStaff(regular);

    // A negative number suppresses the drawing. That is the case for a continued repeat, whose
    // number would otherwise appear twice, and for the score's first barline when the preference
    // is off.
    int number = continued ? -1 : barline.GetMeasureNumber();
    const IPropertiesOwner* document = m_painter.GetDocument();
    if (barline.GetLeftColumn() == nullptr && !PreferenceBool(document, kPrefNumberFirstMeasure, true)) number = -1;
    const int appearance = PreferenceInt(document, kPrefMeasureNumbers, 2);
    // With appearance 1, measure 5 gets its number at a line start and none in the middle of a
    // line. The condition below also drops numbers at the end of a line and beside an ending,
    // whose label is drawn there.
    const bool shown = appearance == 2 || (appearance == 1 && atStart);
    if (shown && number > 0 && !atEnd && endings == 0) {
        // Inside a line a key change follows the barline at once; at a line start the clef stands between.
        m_painter.DrawMeasureNumber(number, atStart || regular == nullptr ? 0 : KeySignatureTopAfter(barline, *regular));
    }
    // An ending is closed with a hook where the music goes back (a repeat) or on to the next
    // ending; the last ending is left open.
    const bool hooked = barline.GetEndingCloses() && (CBarlineChunk::ClosesRepeat(kind) || barline.GetEndings() != 0);
    // The ending's line runs over every column it spans, across barlines and onto the next line.
    const CBarlineChunk* endingStart = continued || atStart ? nullptr : EndingStartBefore(barline, m_painter.GetEndingWalkMemo());
    int32_t offset = 0;
    // Looks up the point one unit left of the barline, which falls into the column before it. With
    // the barline at 3000 and that column starting at 1800, the point 2999 has offset 1199 and
    // `from` becomes -1200, the column's start seen from the barline.
    if (endingStart != nullptr && owner->FindColumnAt(owner->GetXOrigin() + rect->left - 1, offset) != nullptr) {
        int32_t from = -1 - offset;
        const bool firstOnLine = rect->left + from <= 0;
        // The left column can be dereferenced because EndingStartBefore() gives null for a barline
        // without one.
        const bool startsHere = endingStart == barline.GetLeftColumn()->GetBarline(true);
        // In the line's first column an ending carried over, or one that starts with a repeat
        // sign, begins after the clef, key and time signature. With the barline at 3000 and the
        // column at 0, `from` is -3000; a header ending at 700 makes it -2300.
        if (firstOnLine && (!startsHere || CBarlineChunk::OpensRepeat(endingStart->GetKind())))
            from += LineHeaderEnd(*owner);
        // The limit of 0 keeps the line from starting to the right of its barline when the header
        // is wider than the column.
        m_painter.DrawVoltaLine(std::min(from, 0), hooked);
    }
    // The hook belongs to the barline's own record, so the continuing record passes false.
    m_painter.DrawVoltas(atStart, atEnd, uint32_t(endings), continued ? false : hooked);

    m_painter.PopRunningX();
    m_painter.SetCurrentStaff(saved);
    m_painter.RestoreObjectColor(1);
    if (drawChildren) {
        // The jumps come after the running x, the staff and the colour are restored, and they get
        // the caller's flags without the kFlagShowHidden added above.
        for (int i = 0; i < barline.GetJumpCount(); ++i) {
            const CJumpChunk* jump = barline.GetJump(i);
            jump->Draw(*this, jump->GetFirstHitRect(), flags, 0);
        }
    }
}

// ---- point symbols: drawn at the first rectangle's anchor and their vertical position

void CScoreChunkDrawer::DrawJump(const CJumpChunk& jump, const TChunkHitRect*, uint32_t flags) {
    // This method and those after it ignore the rectangle passed in, so a call for any rectangle
    // draws the symbol at the same place.
    const TChunkHitRect* r = jump.GetFirstHitRect();
    if (r == nullptr) return;
    m_painter.SetObjectColor(int(jump.IsHidden() ? flags | kFlagHidden : flags), -1, 0);
    AtPageX([&] { m_painter.DrawJump(r->value, jump.GetVerticalPosition(), jump.GetKind()); });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawTempoMark(const CTempoMarkChunk& mark, const TChunkHitRect*, uint32_t flags) {
    const TChunkHitRect* r = mark.GetFirstHitRect();
    if (r == nullptr) return;
    m_painter.SetObjectColor(int(flags), -1, 0);
    AtPageX([&] {
        m_painter.DrawMetronomeMark(r->value, mark.GetVerticalPosition(), mark.GetBeatUnit(), mark.GetDots(),
                                    mark.GetBeatsPerMinute());
    });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawTempoSymbol(const CTempoSymbolChunk& symbol, const TChunkHitRect*,
                                        uint32_t flags) {
    const TChunkHitRect* r = symbol.GetFirstHitRect();
    if (r == nullptr) return;
    m_painter.SetObjectColor(int(WithOwnFlags(symbol, flags, false)), symbol.GetVoice(), 0);
    AtPageX([&] {
        // A symbol with an uncommon name is written as that text; an empty name selects the sign
        // of its kind. DrawDynamics() decides in the same way.
        const std::string text = symbol.GetUncommonName();
        if (text.empty()) {
            m_painter.DrawTempoSymbol(r->value, symbol.GetVerticalPosition(), symbol.GetKind());
        } else {
            m_painter.DrawTempoSymbolText(r->value, symbol.GetVerticalPosition(), text);
        }
    });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawDynamics(const CDynaSymbolChunk& dynamics, const TChunkHitRect*, uint32_t flags) {
    const TChunkHitRect* r = dynamics.GetFirstHitRect();
    if (r == nullptr) return;
    m_painter.SetObjectColor(int(WithOwnFlags(dynamics, flags, false)), dynamics.GetVoice(), 0);
    AtPageX([&] {
        const std::string text = dynamics.GetUncommonName();
        if (text.empty()) {
            m_painter.DrawDynamic(r->value, dynamics.GetVerticalPosition(), dynamics.GetKind());
        } else {
            m_painter.DrawDynamicString(r->value, dynamics.GetVerticalPosition(), text);
        }
    });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawExpression(const CExpressionChunk& expression, const TChunkHitRect*,
                                       uint32_t flags) {
    const TChunkHitRect* r = expression.GetFirstHitRect();
    if (r == nullptr) return;
    // The preselection is the only state added; the voice picks the colour, as for breath,
    // rehearsal and pedal marks below.
    m_painter.SetObjectColor(int(WithOwnFlags(expression, flags, false)), expression.GetVoice(), 0);
    AtPageX([&] {
        m_painter.DrawExpression(r->value, expression.GetVerticalPosition(), expression.GetUncommonName());
    });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawBreath(const CBreathChunk& breath, const TChunkHitRect*, uint32_t flags) {
    const TChunkHitRect* r = breath.GetFirstHitRect();
    if (r == nullptr) return;
    m_painter.SetObjectColor(int(WithOwnFlags(breath, flags, false)), breath.GetVoice(), 0);
    AtPageX([&] { m_painter.DrawBreath(r->value, breath.GetVerticalPosition()); });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawRehearsal(const CRehearsalChunk& rehearsal, const TChunkHitRect*,
                                      uint32_t flags) {
    const TChunkHitRect* r = rehearsal.GetFirstHitRect();
    if (r == nullptr) return;
    m_painter.SetObjectColor(int(WithOwnFlags(rehearsal, flags, false)), rehearsal.GetVoice(), 0);
    AtPageX([&] { m_painter.DrawRehearsal(r->value, rehearsal.GetVerticalPosition(), rehearsal.GetKind()); });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawPedal(const CPedalChunk& pedal, const TChunkHitRect*, uint32_t flags) {
    const TChunkHitRect* r = pedal.GetFirstHitRect();
    if (r == nullptr) return;
    m_painter.SetObjectColor(int(WithOwnFlags(pedal, flags, false)), pedal.GetVoice(), 0);
    AtPageX([&] { m_painter.DrawPedal(r->value, pedal.GetVerticalPosition(), pedal.GetKind()); });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawText(const CTextChunk& text, const TChunkHitRect*, uint32_t flags) {
    const TChunkHitRect* r = text.GetFirstHitRect();
    // While a text is being edited it is not drawn here, so that the stored version does not show
    // beside the one being typed.
    if (r == nullptr || text.IsBeingEdited()) return;
    // A style the table does not hold falls back to the first.
    const ITextStyleTable* styles = m_painter.GetTextStyles();
    TTextBlock block{text.GetText().GetLines(), text.GetText().GetValidStyle(styles ? styles->GetStyleCount() : 0)};
    // The style index was checked against the table's count just above, and the count is tested
    // again here because an empty table has no first style to fall back to. The colour is then 0.
    const COLORREF colour = styles != nullptr && styles->GetStyleCount() > 0 ? styles->GetStyleColour(block.style) : 0;
    m_painter.SetObjectColor(int(flags | kColorKeep), -1, colour);
    AtPageX([&] { m_painter.DrawTextBlock(r->left, text.GetVerticalPosition(), block); });
    m_painter.RestoreObjectColor(1);
}

void CScoreChunkDrawer::DrawGuitarChord(const CGuitarChordChunk& chord, const TChunkHitRect*,
                                        uint32_t flags) {
    const TChunkHitRect* r = chord.GetFirstHitRect();
    if (r == nullptr) return;
    const IPropertiesOwner* owner = chord.GetPropertiesOwner();
    const int appearance = PreferenceInt(owner, kPrefChordAppearance, 0);
    // A display mode of 0 in the chord follows the document's appearance; other values are stored
    // one higher than the mode they mean, so 1 gives mode 0 and 3 gives mode 2.
    const int mode = chord.GetDisplayMode() != 0 ? chord.GetDisplayMode() - 1 : appearance;
    TLogFont font;
    MakeChordFont(font, PreferenceString(owner, kPrefChordFace, "Times New Roman"),
                  PreferenceBool(owner, kPrefChordBold, false), PreferenceBool(owner, kPrefChordItalic, false),
                  PreferenceInt(owner, kPrefChordSize, 100), appearance);
    // The drawer may complete an empty frame: it draws a copy, the symbol stays as stored.
    CGuitarChunkData record = chord.GetChord();
    CGuitarChordChunkDrawer diagram(record, chord.FormatName(), font, PreferenceDword(owner, kPrefChordColour, 0));
    diagram.SetUnitMode(CGuitarChordChunkDrawer::kUnitsCentimetres);
    flags = WithOwnFlags(chord, flags, false);
    m_painter.SetObjectColor(int(flags), chord.GetVoice(), 0);
    AtPageX([&] {
        m_painter.DrawGuitarChord(r->value, chord.GetVerticalPosition(), PreferenceInt(owner, kPrefChordScale, 100),
                                  diagram, int(flags), mode);
    });
    m_painter.RestoreObjectColor(1);
}

// MIDI event chunks are never drawn.
void CScoreChunkDrawer::DrawMidiEvent(const CMidiChunk&, const TChunkHitRect*, uint32_t) {}

// A spanner is drawn piece by piece, each with its own rectangle, so the one passed in is used.
// The spanner painter is a short-lived wrapper around the same painter, and no colour is set here.
void CScoreChunkDrawer::DrawSpanner(const CLongChunk& segment, const TChunkHitRect* rect, uint32_t flags) {
    if (rect == nullptr) return;
    CScoreSpannerPainter painter(m_painter);
    segment.DrawWith(painter, *rect, flags);
}

// ---- the measure's staff

void CScoreChunkDrawer::DrawMeasureStaff(const CMeasure& measure, uint32_t flags) {
    const CSystem* column = measure.GetSystem();
    // Without a column the width is 0, so the staff lines have no extent, and the multi-measure
    // rest is skipped too.
    const int32_t width = column != nullptr ? column->GetLaidOutWidth() : 0;
    // In black drawing both the highlight and the rhythm error mark are suppressed, whatever the
    // measure's state or the preference says.
    const bool black = (flags & kColorBlack) != 0;
    const bool highlight = !black && (measure.IsFlagA() || measure.IsFlagB());
    const bool error = !black && measure.HasRhythmError() &&
                       PreferenceBool(m_painter.GetDocument(), kPrefMarkRhythmErrors, true);
    m_painter.DrawStaffLines(measure.GetLineCount(), measure.GetParam(CMeasure::kParamBottomLine),
                             uint32_t(measure.GetParam(CMeasure::kParamHiddenLines)), width,
                             measure.IsRepeatLast(), highlight, error, false);
    // The rest is centred in the measure's content and not in the whole column: content starting
    // at 200 with a width of 1000 puts it at 700.
    if (column != nullptr && column->GetMultiRestCount() != 0) {
        m_painter.DrawMultiRest(measure.GetContentStart() + measure.GetContentWidth() / 2,
                                column->GetMultiRestCount());
    }
}

// ---- lyrics: x of a record is its anchor, from the start of its staff entry

void CScoreChunkDrawer::DrawLyrics(const CVerticalEventChunk& event, const TChunkHitRect& current,
                                   const TChunkHitRect* previous, const TChunkHitRect* next, int32_t line,
                                   int32_t lowestStep) {
    const CMeasure* measure = event.GetMeasure();
    if (measure == nullptr || event.GetVerseCount() == 0) return;
    // Gives null for a missing rectangle and for one whose chunk is not an event. A non-null
    // `after` or `before` thus proves that `next` or `previous` can be dereferenced below.
    auto eventOf = [](const TChunkHitRect* rect) {
        return rect ? dynamic_cast<const CVerticalEventChunk*>(rect->chunk) : nullptr;
    };
    const CVerticalEventChunk* before = eventOf(previous);
    const CVerticalEventChunk* after = eventOf(next);
    // `line` counts 256ths of a step while lowestStep counts whole ones: a lowest mark at step -6
    // pushes the lyrics down to -1792 or lower. The limit applies when both have the same
    // selector, since otherwise their values cannot be compared.
    const int32_t x = current.value;
    // The lyrics run under every mark of the line's notes, a step clear of the lowest.
    if (lowestStep != INT32_MAX && StaffPosition::Selector(lowestStep) == StaffPosition::Selector(line >> 8))
        line = std::min(line, (lowestStep - 1) * 256);
    // The number of verses is the measure's and not this event's, so events with fewer verses
    // still place theirs on the same rows.
    const int32_t verses = measure->GetVerseCount();
    const int32_t entryWidth = current.owner != nullptr ? current.owner->GetRightEnd() : 0;
    m_painter.PushRunningX();
    m_painter.ResetRunningX();
    for (int32_t verse = 0; verse < event.GetVerseCount(); ++verse) {
        // The verse being typed is left out, but the other verses of the event are still drawn.
        if (verse == event.GetVerseBeingEdited()) continue;
        const CLyricSyllable syllable = event.GetLyric(verse);
        const std::string& text = syllable.GetText();
        // The free space after the syllable ends at the next one's left edge: an anchor at 2000
        // with width 300 gives 1850. With no next event it ends halfway to the staff entry's end,
        // so x at 1000 and an end at 1800 give 1400. The left side mirrors this, with x / 2 when
        // nothing comes before.
        const int32_t right =
            after != nullptr ? next->value - after->GetLyricWidth(verse) / 2 : x + (entryWidth - x) / 2;
        const int32_t left = before != nullptr ? previous->value + before->GetLyricWidth(verse) / 2 : x / 2;
        // A lone "_" is no text but a continuation: the line is filled from the previous
        // syllable's edge to this event's anchor. Each such event draws its own stretch, so a long
        // melisma is put together event by event.
        if (text == "_") {
            m_painter.DrawLyricFill(left, x, line, verse, verses, "_", false);
            continue;
        }
        m_painter.DrawLyric(x, line, verse, verses, text);
        const int32_t edge = x + syllable.GetWidth() / 2;
        if (syllable.GetSeparator() == '-') {
            // No second hyphen is drawn when this text or the next one is itself "-". Otherwise it
            // stands in the middle of the gap: an edge at 1100 and a right limit of 1850 give
            // 1475. At the end of the line it is still drawn, in the space that remains.
            const bool skip = after != nullptr && (after->GetLyric(verse).GetText() == "-" || text == "-");
            if (!skip) m_painter.DrawLyric((edge + right) / 2, line, verse, verses, "-");
        }
        // Needed just for the last event, as no later one here can fill the stretch back to this
        // syllable.
        if (after == nullptr && syllable.GetSeparator() == '_') {
            m_painter.DrawLyricFill(edge, right, line, verse, verses, "_", false);
        }
    }
    m_painter.PopRunningX();
}
