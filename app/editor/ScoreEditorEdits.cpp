// The editor's symbol edits: insertion by the palette tool in Insert mode, Delete by Group, Edit >
// Delete, the moves of selected notes by a staff step, the insertion cursor and the stem hint.
#include <algorithm>
#include <memory>

#include "app/editor/ScoreEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/view/ScoreView.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "platform/core/MessageBox.h"
#include "platform/gdi/DeviceContext.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/ops/SymbolEdits.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/spanners/LongPedalChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

using PM = CPaletteManager;

// How far above and below the staff lines a note may be put, in steps.
constexpr int32_t kNoteReach = 11;
// The note tools are consecutive, and a duration code is the tool less the first plus 1: 16400
// gives 1 and 16408 gives 9. The arithmetic breaks if the ids are reordered.
constexpr int kToolNoteFirst = 16400;
constexpr int kToolNoteLast = 16408;
// The rest tools follow the same rule: 16422 gives 1 and 16430 gives 9.
constexpr int kToolRestFirst = 16422;
constexpr int kToolRestLast = 16430;
constexpr int kToolAccidentalFirst = 16416;
constexpr int kToolAccidentalLast = 16420;
// Lies just outside the accidental range on purpose of the lookup: it modifies an accidental
// through AccidentalCode and is not one itself.
constexpr int kToolParenthesis = 16421;
constexpr int kToolTie = 16414;
constexpr int kToolMultipleTie = 16415;
// The threshold for a tie's side, in the values that StaffPosition::LineValue returns. The stem
// hint compares raw pitches with SymbolEdits::kMiddleLine instead.
constexpr int32_t kMiddleLine = 0x8004;
constexpr int kToolGuitarChord = 16531;
constexpr int kToolHeadFirst = 16569;
// A touched stem or rest in its articulation zone above or below rather than on its body.
constexpr uint32_t kArticulationZone = 0x600;
// A touched barline at a system's edge, and the one that ends a system.
constexpr uint32_t kBarlineAtEdge = 0x4 | 0x8;
// The range is inclusive at both ends; DeleteByGroupAt accepts any barline tool in it, whatever
// the kind of barline touched.
constexpr int kToolBarlineFirst = 16456;
constexpr int kToolBarlineLast = 16461;
// The two ending tools hand over to each other in Insert mode, and each removes its own half in
// Delete by Group.
constexpr int kToolEndingStart = 16468;
constexpr int kToolEndingEnd = 16469;
constexpr unsigned kIdsBarlineAtSystemEnd = 54055;

// Packs four characters into a number with the first in the highest byte, so "brln" becomes
// 0x62726C6E. The parameter's size of 5, four letters and the terminator, makes a tag of another
// length fail to compile. The casts to uint8_t keep a negative char from spreading into the higher
// bytes.
constexpr uint32_t Tag(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

bool ModeOn(uint32_t bits) { return g_PaletteManager.IsModeSet(bits); }

// The first active tool of the range; 0 when none.
int ActiveToolIn(int first, int last) {
    // Both ends are included and the lowest active tool wins, should several be active.
    for (int tool = first; tool <= last; ++tool) {
        if (g_PaletteManager.IsToolActive(tool)) return tool;
    }
    return 0;
}

// Takes a snapshot of the palette's modes. Beaming and spacing after an edit then follow what was
// set when the edit began, even if the tools are switched during it.
SymbolEdits::TFollowUps FollowUps() {
    SymbolEdits::TFollowUps followUps;
    followUps.autoBeam = ModeOn(PM::EditAutoBeaming);
    followUps.autoSpace = ModeOn(PM::EditAutoSpacing);
    followUps.stemFlipped = ModeOn(PM::EditStemFlipped);
    return followUps;
}

int32_t ActiveDots() {
    // The double dot is asked first, so it wins when both dot tools are active.
    if (g_PaletteManager.IsToolActive(PM::kToolDoubleDot)) return 2;
    return g_PaletteManager.IsToolActive(PM::kToolDot) ? 1 : 0;
}

// The notehead type of the head tools; of several the last in this order wins.
int32_t ActiveHeadType() {
    int32_t type = 0;
    // The pairs are ordered by priority, not by tool id: 16570 comes after 16572. With 16569 and
    // 16570 both active the type is 2, and 16573 overrides all the others. No head tool gives 0.
    for (const auto& [tool, kind] : {std::pair{16569, 1}, std::pair{16571, 3}, std::pair{16572, 4},
                                     std::pair{16570, 2}, std::pair{16573, 5}}) {
        if (g_PaletteManager.IsToolActive(tool)) type = kind;
    }
    return type;
}

// The beam tool in force and the one the palette switches to after a note: Right and Left pair
// consecutive notes.
SymbolEdits::EBeamTool ActiveBeamTool() {
    // If several beam tools were active, Left would win over Right, and Right over Middle.
    if (g_PaletteManager.IsToolActive(PM::kToolLeftBeam)) return SymbolEdits::EBeamTool::Left;
    if (g_PaletteManager.IsToolActive(PM::kToolRightBeam)) return SymbolEdits::EBeamTool::Right;
    if (g_PaletteManager.IsToolActive(PM::kToolMiddleBeam)) return SymbolEdits::EBeamTool::Middle;
    return SymbolEdits::EBeamTool::None;
}

// Called after a note went in, with the tool that was in force for it. Right leads to Left and
// Left back to Right, so notes entered one after another are beamed in twos; Middle and None stay
// as they are.
void SwitchBeamTool(SymbolEdits::EBeamTool used) {
    if (used == SymbolEdits::EBeamTool::Left) g_PaletteManager.SelectTool(PM::kToolRightBeam);
    else if (used == SymbolEdits::EBeamTool::Right) g_PaletteManager.SelectTool(PM::kToolLeftBeam);
}

// Translates an accidental tool into the code stored on a note; an unknown tool gives 0.
uint8_t AccidentalCode(int tool) {
    uint8_t code = 0;
    switch (tool) {
    case 16416: code = CNoteChunk::kSharp; break;
    case 16417: code = 192; break;
    case 16418: code = CNoteChunk::kFlat; break;
    case 16419: code = 48; break;
    case 16420: code = CNoteChunk::kNatural; break;
    default: break;
    }
    // The parenthesis is an extra bit on the accidental: 192 becomes 196 and 48 becomes 52.
    // Without an accidental the code stays 0, so a parenthesis cannot stand alone.
    if (code != 0 && g_PaletteManager.IsToolActive(kToolParenthesis)) code |= 4;
    return code;
}

}  // namespace

// ---- measure lookup

CMeasure* CScoreEditor::MeasureAt(int32_t x, int32_t& position) const {
    // Finds the measure of the current staff under x and turns the offset within it into a musical
    // position, using where the measure's content starts and how wide it is. On failure the result
    // is null and the position 0.
    position = 0;
    if (m_staff == nullptr) return nullptr;
    int32_t offset = 0;
    CMeasure* measure = m_staff->FindColumnAt(x, offset);
    if (measure == nullptr) return nullptr;
    // A press before the content counts as position 0 and one behind it as the measure's end, so
    // callers get a position within the measure.
    position = std::clamp(CMeasureChunk::XToPosition(offset, measure->GetContentStart(), measure->GetContentWidth()), 0,
                          SymbolEdits::kMeasureEnd);
    return measure;
}

// True when a symbol with this tag is touched and the selected tool may act on it in the current
// mode. The callers' static_casts rest on this test: it rules out a null m_touched or chunk and
// fixes the chunk's kind, so a cast must use the class that belongs to the tag.
bool CScoreEditor::TouchedIs(uint32_t tag) const {
    if (m_touched == nullptr || m_touched->chunk == nullptr) return false;
    const uint32_t context = g_PaletteManager.GetEditMode() & PM::EditModeMask;
    return m_touched->chunk->GetTag() == tag &&
           m_touched->chunk->IsToolEnabled(context, g_PaletteManager.GetSelectedTool(), 0);
}

// ---- Insert mode

bool CScoreEditor::InsertSymbolByTool(const TViewPoint& point, bool left) {
    // Tries the tools in a fixed order, and the first that applies handles the press. True means
    // that the press was taken, even if nothing could be inserted, for example too far from the
    // staff; false means that no tool here wanted it. The left press is the plain form, and the
    // right one often the reverse.
    if (m_staff == nullptr || m_transaction == nullptr) return false;
    const bool hidden = ModeOn(PM::EditShowHidden);
    const SymbolEdits::TFollowUps followUps = FollowUps();
    CUndoTransaction& transaction = *m_transaction;
    // YToPitch measures from the painter's current staff, so the staff must be set before any
    // height is turned into a pitch.
    m_painter.SetCurrentStaff(m_staff);
    const bool tablature = m_staff->IsTablature();

    // Endings are set in pairs: the start tool hands over to the end tool and back.
    if (g_PaletteManager.IsToolActive(kToolEndingStart)) {
        // A press beside a barline is still taken and the tool stays, so the user can press again.
        if (!TouchedIs(Tag("brln"))) return true;
        EditAlternativeEndingOf(*static_cast<CBarlineChunk*>(m_touched->chunk));
        g_PaletteManager.SelectTool(kToolEndingEnd);
        return true;
    }
    if (g_PaletteManager.IsToolActive(kToolEndingEnd)) {
        if (!TouchedIs(Tag("brln"))) return true;
        auto* barline = static_cast<CBarlineChunk*>(m_touched->chunk);
        transaction.Begin(kStepInsertAltRepeat);
        // A barline that already closes an ending is left alone, but the tool still hands back to
        // the start tool.
        if (!barline->GetEndingCloses()) barline->SetAltRepeatEndUndoable(&transaction, true);
        transaction.Commit();
        g_PaletteManager.SelectTool(kToolEndingStart);
        UpdateAllViews();
        return true;
    }

    if (const int noteTool = ActiveToolIn(kToolNoteFirst, kToolNoteLast); noteTool != 0 && !tablature) {
        // While the ghost note is shown its pitch is used, so the note lands where the user saw
        // it, not where a slightly different reading of the point would put it.
        const int32_t pitch = m_insertCursorVisible ? m_insertCursor->GetPreviewPitch()
                                                    : m_painter.YToPitch(point.py, false, SymbolEdits::kOwnStaff);
        // The bounds carry the kOwnStaff bit because YToPitch is asked for pitches with it.
        // Compared without the bit, the limits would not lie in the same range as the pitch.
        const int32_t lowest = (m_staff->GetBottomPitch() | SymbolEdits::kOwnStaff) - kNoteReach;
        const int32_t highest = (m_staff->GetTopPitch() | SymbolEdits::kOwnStaff) + kNoteReach;
        if (pitch < lowest || pitch > highest) return true;
        SymbolEdits::TNoteValues values;
        values.duration = noteTool - kToolNoteFirst + 1;
        values.pitch = pitch;
        values.dots = ActiveDots();
        values.flip = !left;
        values.grace = g_PaletteManager.IsToolActive(PM::kToolGraceNote);
        values.hidden = hidden;
        values.headType = ActiveHeadType();
        values.beam = ActiveBeamTool();
        bool inserted = false;
        // The note joins a touched event column or stem; elsewhere it goes into the measure at the
        // pressed position.
        if (TouchedIs(Tag("vert"))) {
            auto* event = static_cast<CVerticalEventChunk*>(m_touched->chunk);
            inserted = SymbolEdits::InsertNoteAtEvent(transaction, *event, values, followUps) != nullptr;
        } else if (TouchedIs(Tag("stem"))) {
            SymbolEdits::AddNoteToStem(transaction, *static_cast<CStemChunk*>(m_touched->chunk), values, followUps);
            // For a note added to a stem, the beam tool moves on after a left press and stays
            // after a right one; AddNoteToStem's outcome is not consulted.
            inserted = left;
        } else {
            // The press stands for the notehead's centre: the column starts left of it.
            const int32_t space = m_staff->GetStaffSpace();
            // With a staff space of 16 the shift is 18 for a normal note and 9 for a grace note,
            // half as much.
            const int32_t shift = values.grace ? (9 * space) / 16 : (9 * space) / 8;
            int32_t position = 0;
            if (CMeasure* measure = MeasureAt(point.x - shift, position))
                inserted = SymbolEdits::InsertNote(transaction, *measure, position, values, followUps) != nullptr;
        }
        // The tool must not move on when no note went in, or the next note would get the wrong end
        // of the beam.
        if (inserted) SwitchBeamTool(values.beam);
        RefreshPartMeasures();
        return true;
    }

    if (const int noteTool = ActiveToolIn(kToolNoteFirst, kToolNoteLast); noteTool != 0 && tablature) {
        const int32_t duration = noteTool - kToolNoteFirst + 1;
        // Wherever it is drawn, the rhythm of a tablature chord takes the tool's value and dots.
        if (TouchedIs(Tag("tstm"))) {
            auto* stem = static_cast<CDurationChunk*>(m_touched->chunk);
            // A chord that already has this value and these dots opens no step, so a needless
            // press leaves nothing to undo.
            if (stem->GetDurationCode() != duration || stem->GetDots() != ActiveDots()) {
                transaction.Begin(kStepChangeNote);
                stem->SetDurationCodeUndoable(&transaction, duration);
                stem->SetDotsUndoable(&transaction, ActiveDots(), false);
                transaction.Commit();
            }
            RefreshPartMeasures();
            return true;
        }
        // On tablature a note goes on the string under the press, and its fret is typed next.
        const int32_t pitch = m_painter.YToPitch(point.py, false, SymbolEdits::kOwnStaff);
        // On tablature the pitch must lie between the lowest and the highest string; there is no
        // reach beyond them as on a normal staff.
        if (pitch < (m_staff->GetBottomPitch() | SymbolEdits::kOwnStaff) ||
            pitch > (m_staff->GetTopPitch() | SymbolEdits::kOwnStaff))
            return true;
        CTabulatureNoteChunk* note = nullptr;
        if (TouchedIs(Tag("tnot"))) {
            // A string that already has a fret number gets no second note; the press opens the
            // existing one for typing.
            StartFretEntry(static_cast<CTabulatureNoteChunk*>(m_touched->chunk), true);
            return true;
        }
        if (TouchedIs(Tag("vert"))) {
            note = SymbolEdits::InsertTabNoteAtEvent(transaction, *static_cast<CVerticalEventChunk*>(m_touched->chunk),
                                                     duration, pitch, ActiveDots(), !left, followUps);
        } else if (m_touched == nullptr || m_touched->chunk == nullptr) {
            // This branch is taken with nothing touched at all, so a press on some other symbol
            // inserts no note. The shift is the one used for a normal notehead.
            const int32_t shift = (9 * m_staff->GetStaffSpace()) / 8;
            int32_t position = 0;
            if (CMeasure* measure = MeasureAt(point.x - shift, position))
                note = SymbolEdits::InsertTabNote(transaction, *measure, position, duration, pitch, ActiveDots(), !left,
                                                  followUps);
        }
        RefreshPartMeasures();
        // Fret entry starts after the measures were refreshed, on the note just put in. If no note
        // could be inserted there is nothing to type into.
        if (note != nullptr) StartFretEntry(note, true);
        return true;
    }

    if (const int restTool = ActiveToolIn(kToolRestFirst, kToolRestLast); restTool != 0 && !tablature) {
        const int32_t duration = restTool - kToolRestFirst + 1;
        const int32_t pitch = m_painter.YToPitch(point.py, false, SymbolEdits::kOwnStaff);
        if (TouchedIs(Tag("vert"))) {
            SymbolEdits::InsertRestAtEvent(transaction, *static_cast<CVerticalEventChunk*>(m_touched->chunk), duration,
                                           pitch, ActiveDots(), hidden, followUps);
        } else if (TouchedIs(Tag("rest"))) {
            // A touched rest is changed to the tool's duration, dots and visibility in place; no
            // second rest is put beside it.
            SymbolEdits::ChangeRest(transaction, *static_cast<CDurationChunk*>(m_touched->chunk), duration, ActiveDots(),
                                    hidden, followUps);
        } else {
            // Unlike a note, a rest takes the position right under the press, with no shift for a
            // head.
            int32_t position = 0;
            if (CMeasure* measure = MeasureAt(point.x, position))
                SymbolEdits::InsertRest(transaction, *measure, position, duration, pitch, ActiveDots(), hidden, followUps);
        }
        return true;
    }

    // Note tools have returned by now, and rest tools too except on tablature. There the dots
    // belonged to the new symbol; here a dot tool on its own adds dots to an existing stem or
    // rest.
    const bool dotTool = g_PaletteManager.IsToolActive(PM::kToolDot) || g_PaletteManager.IsToolActive(PM::kToolDoubleDot);
    if (dotTool && (TouchedIs(Tag("stem")) || TouchedIs(Tag("rest")))) {
        SymbolEdits::AddDots(transaction, *static_cast<CDurationChunk*>(m_touched->chunk), ActiveDots(), followUps);
        return true;
    }

    if (const int accidental = ActiveToolIn(kToolAccidentalFirst, kToolAccidentalLast);
        accidental != 0 && TouchedIs(Tag("note"))) {
        SymbolEdits::InsertAccidental(transaction, *static_cast<CNoteChunk*>(m_touched->chunk),
                                      AccidentalCode(accidental), followUps);
        return true;
    }

    // A tie from the pressed head to the next of its pitch, curved by the head's place on the staff;
    // the right press curves it the other way.
    if (g_PaletteManager.IsToolActive(kToolTie) && TouchedIs(Tag("note"))) {
        auto* note = static_cast<CNoteChunk*>(m_touched->chunk);
        DrawChunkHighlight(m_touched, false, true);
        const bool above = StaffPosition::LineValue(note->GetPitch()) > kMiddleLine;
        // The last argument is the side of the curve. A left press gives 0 above the middle line
        // and 1 otherwise; a right press gives the opposite in both cases.
        note->TieTo(&transaction, note->FindTieTarget(), hidden, left != above ? 1 : 0);
        RefreshPartMeasures();
        return true;
    }
    // Every head of the pressed stem that can be tied is; the right press curves the ties the
    // other way.
    if (g_PaletteManager.IsToolActive(kToolMultipleTie) && TouchedIs(Tag("stem"))) {
        auto* stem = static_cast<CStemChunk*>(m_touched->chunk);
        DrawChunkHighlight(m_touched, false, true);
        stem->TieAll(&transaction, !left);
        RefreshPartMeasures();
        return true;
    }

    // The chord tool on a chord symbol: the left press starts from its values, the right one from
    // the last chord used. Elsewhere it puts a new chord symbol there.
    if (g_PaletteManager.IsToolActive(kToolGuitarChord)) {
        if (TouchedIs(CGuitarChordChunk::kTag)) {
            EditGuitarChord(*static_cast<CGuitarChordChunk*>(m_touched->chunk), hidden, left);
        } else {
            InsertGuitarChordAt(point, hidden);
        }
        return true;
    }

    // The pedal tool pressed on a pedal line changes the pedal there (without one it draws a line).
    if (g_PaletteManager.IsToolActive(CLongPedalChunk::kToolChanges) && m_touched != nullptr) {
        InsertPedalChange(*m_touched, point.x);
        return true;
    }
    return false;
}

// ---- Delete by Group

void CScoreEditor::DeleteByGroupAt(const TViewPoint& point) {
    // Deletes what the selected tool stands for at the touched symbol: a note tool takes notes, a
    // dot tool dots, an accidental tool the accidental. With no tool, the touched symbol itself is
    // deleted. The point is unused, and the first matching branch wins.
    if (IsViewFlagSet() || m_transaction == nullptr) return;
    SyncIfStale();
    CUndoTransaction& transaction = *m_transaction;
    const SymbolEdits::TFollowUps followUps = FollowUps();
    const int tool = g_PaletteManager.GetSelectedTool();
    const bool noTool = tool == 0;
    // Set by the branches that may destroy the touched chunk. m_touched is then dropped before the
    // sync, since it could point to a deleted symbol.
    bool forget = false;
    if (m_touched != nullptr && m_touched->chunk != nullptr) {
        CChunk* chunk = m_touched->chunk;
        const bool accidentalTool = tool >= kToolAccidentalFirst && tool <= kToolAccidentalLast;
        const bool noteTool = tool >= kToolNoteFirst && tool <= kToolNoteLast;
        const bool restTool = tool >= kToolRestFirst && tool <= kToolRestLast;
        const bool onBody = (m_touched->flags & kArticulationZone) == 0;
        if (accidentalTool && TouchedIs(Tag("note"))) {
            // The code 0 is what AccidentalCode gives for no accidental, so inserting it takes the
            // present one off.
            SymbolEdits::InsertAccidental(transaction, *static_cast<CNoteChunk*>(chunk), 0, followUps);
        } else if ((noteTool || noTool) && TouchedIs(Tag("stem"))) {
            // With a note tool the whole stem goes wherever it was touched. With no tool a touch
            // in the articulation zone removes just the articulations there, and a touch on the
            // body removes the stem.
            DeleteTouchedRhythmic(onBody || !noTool, followUps);
            forget = true;
        } else if ((restTool || noTool) && TouchedIs(Tag("rest"))) {
            DeleteTouchedRhythmic(onBody || !noTool, followUps);
            forget = true;
        } else if (g_PaletteManager.IsToolActive(PM::kToolCluster) && TouchedIs(Tag("note"))) {
            SymbolEdits::DeleteNotehead(transaction, *static_cast<CNoteChunk*>(chunk), followUps);
            forget = true;
        } else if ((g_PaletteManager.IsToolActive(PM::kToolDot) || g_PaletteManager.IsToolActive(PM::kToolDoubleDot)) &&
                   (TouchedIs(Tag("stem")) || TouchedIs(Tag("rest")))) {
            // The count is negative to take dots away: -2 with the double dot tool, -1 with the
            // single one.
            SymbolEdits::AddDots(transaction, *static_cast<CDurationChunk*>(chunk), -ActiveDots(), followUps);
        } else if ((noTool || (tool >= kToolBarlineFirst && tool <= kToolBarlineLast)) && TouchedIs(Tag("brln"))) {
            DeleteBarline(*m_touched);
            forget = true;
        } else if (tool == kToolEndingStart && TouchedIs(Tag("brln"))) {
            // The ending goes with the end mark of its partner.
            auto* barline = static_cast<CBarlineChunk*>(chunk);
            transaction.Begin(kStepRemoveAltRepeat);
            // The partner is looked up while the barline still has its endings; afterwards there
            // would be no ending to start the search from.
            CBarlineChunk* partner = barline->FindEndingEnd();
            barline->SetEndingsUndoable(&transaction, 0);
            if (partner != nullptr) partner->SetAltRepeatEndUndoable(&transaction, false);
            transaction.Commit();
            chunk->ClearMarked();
        } else if (tool == kToolEndingEnd && TouchedIs(Tag("brln"))) {
            transaction.Begin(kStepRemoveAltRepeat);
            static_cast<CBarlineChunk*>(chunk)->SetAltRepeatEndUndoable(&transaction, false);
            transaction.Commit();
            chunk->ClearMarked();
        } else if (noTool && chunk->GetTag() != Tag("brln") && TouchedIs(chunk->GetTag())) {
            // Any other symbol goes whole, in its own step.
            transaction.Begin(kStepDeleteSymbol);
            // The second argument is a part mask, and 0 stands for the whole symbol;
            // DeleteTouchedRhythmic passes a zone there instead.
            chunk->Delete(&transaction, 0);
            transaction.Commit();
            forget = true;
        }
    }
    if (forget) m_touched = nullptr;
    static_cast<void>(point);
    EnsureSynced();
}

// Removes the barline after a question if it stands at a system's edge. Returns false when the
// user cancels, when the chunk is not a barline or when nothing was removed.
bool CScoreEditor::DeleteBarline(const TChunkHitRect& touched) {
    auto* barline = dynamic_cast<CBarlineChunk*>(touched.chunk);
    if (barline == nullptr || m_transaction == nullptr) return false;
    SyncIfStale();
    // A barline that ends or begins the line stands at a system's edge.
    bool atEdge = (touched.flags & kBarlineAtEdge) != 0;
    if (m_line != nullptr && m_line->GetColumnCount() > 0) {
        // The hit's flags may not mark the edge, so the line is asked too: a barline whose left
        // column is the line's last ends it, and one whose right column is the first begins it.
        const CSystem* first = m_line->GetColumnSystem(0);
        const CSystem* last = m_line->GetColumnSystem(m_line->GetColumnCount() - 1);
        atEdge = atEdge || barline->GetLeftColumn() == last || barline->GetRightColumn() == first;
    }
    if (atEdge &&
        QvMessageBox(kIdsBarlineAtSystemEnd, {}, qvmb::kOkCancel | qvmb::kIconInformation) == qvmb::kIdCancel)
        return false;
    m_transaction->Begin(kStepDeleteBarline);
    // The line's present column widths are recorded before the barline goes and in the same step,
    // so one undo brings back both the barline and the widths.
    if (m_line != nullptr) m_line->CommitColumnWidths(m_transaction);
    const bool removed = barline->RemoveBarline(m_transaction, false);
    m_transaction->Commit();
    CommitBand(true, true);
    return removed;
}

// The caller must have checked with TouchedIs that a stem or rest is touched, because m_touched is
// followed and cast here without a test.
void CScoreEditor::DeleteTouchedRhythmic(bool whole, const SymbolEdits::TFollowUps& followUps) {
    auto* chunk = static_cast<CDurationChunk*>(m_touched->chunk);
    if (whole) {
        SymbolEdits::DeleteRhythmic(*m_transaction, *chunk, followUps);
        return;
    }
    // Only the articulations and the fermata on the touched side go.
    m_transaction->Begin(kStepDeleteArticulation);
    // The touched zone's bits are passed on as the mask of what to delete, so the stem or rest
    // itself stays.
    chunk->Delete(m_transaction, static_cast<int32_t>(m_touched->flags & kArticulationZone));
    m_transaction->Commit();
}

// ---- visibility of the touched symbol

void CScoreEditor::ToggleTouchedHidden() {
    // Turns the touched symbol's visibility around, so a second call restores it. Kinds of symbols
    // that match none of the branches are left as they are.
    SyncIfStale();
    if (IsViewFlagSet() || m_touched == nullptr || m_touched->chunk == nullptr || m_transaction == nullptr) return;
    // The mask keeps EditShowHidden: hidden symbols are touched too.
    constexpr uint32_t kVisibilityContext = 0x31BF58;
    CChunk* chunk = m_touched->chunk;
    if (!chunk->IsToolEnabled(g_PaletteManager.GetEditMode() & kVisibilityContext, g_PaletteManager.GetSelectedTool(), 0))
        return;
    // The tag is read before a note is exchanged for its stem. It therefore still says "note"
    // while chunk is already the stem, which is why the first branch below lists "note" as well.
    const uint32_t tag = chunk->GetTag();
    CUndoTransaction& transaction = *m_transaction;
    transaction.Begin(kStepChangeVisibility);
    // A notehead is not hidden by itself: the whole stem with its heads is switched.
    if (tag == Tag("note")) chunk = static_cast<CNoteChunk*>(chunk)->GetStem();
    if (chunk == nullptr) {
        // A note without its stem has nothing to show or hide.
    } else if (tag == Tag("stem") || tag == Tag("rest") || tag == Tag("note")) {
        auto* rhythmic = static_cast<CDurationChunk*>(chunk);
        rhythmic->HideUndoable(&transaction, !rhythmic->IsHidden());
    } else if (tag == Tag("tmsg")) {
        auto* signature = static_cast<CTimeSignatureChunk*>(chunk);
        signature->SetHiddenUndoable(&transaction, !signature->IsHidden());
    } else if (tag == Tag("kysg")) {
        auto* signature = static_cast<CKeySignatureChunk*>(chunk);
        signature->SetHiddenUndoable(&transaction, !signature->IsHidden());
    } else {
        constexpr uint32_t kMeasureSymbols[] = {Tag("acc~"), Tag("al8~"), Tag("clef"), Tag("cre~"),
                                                Tag("dyns"), Tag("dyn~"), Tag("guch"), Tag("pedl"),
                                                Tag("slu~"), Tag("temp"), Tag("tri~"), Tag("tup~")};
        auto* symbol = dynamic_cast<CMeasureChunk*>(chunk);
        // Both tests are needed: the cast shows that the symbol has a hidden flag, and the list
        // limits the command to these kinds.
        if (symbol != nullptr && std::find(std::begin(kMeasureSymbols), std::end(kMeasureSymbols), tag) !=
                                     std::end(kMeasureSymbols))
            symbol->SetHidden(&transaction, !symbol->IsHidden());
    }
    transaction.Commit();
}

// ---- Edit > Delete and the moves of selected notes

void CScoreEditor::DeleteSelection() {
    // An open fret entry is closed first, since the note it edits may be among those deleted.
    // CutSelection also ends here, once its copy has succeeded.
    EndFretEntry();
    if (m_transaction == nullptr || m_score == nullptr) return;
    SyncIfStale();
    m_transaction->Begin(kStepDeleteSelection);
    // The walk covers all parts, not just the current one, and puts every deletion into the same
    // step.
    for (int32_t p = 0; p < m_score->GetPartCount(); ++p) {
        CSystemManager* manager = m_score->GetPart(p)->GetSystemManager();
        for (int32_t c = 0; manager != nullptr && c < manager->GetSystemCount(); ++c) {
            if (CSystem* column = manager->GetSystem(c)) column->DeleteSelected(m_transaction);
        }
    }
    m_transaction->Commit();
    CommitBand(true, true);
}

// Moves the selected notes of the current part by the given number of staff steps, all as one undo
// step. Other parts keep theirs, unlike in DeleteSelection.
void CScoreEditor::ShiftSelectedNotes(int steps, int /*flag*/) {
    if (m_transaction == nullptr || m_part == nullptr) return;
    SyncIfStale();
    m_transaction->Begin(kStepEditShape);
    CSystemManager* manager = m_part->GetSystemManager();
    for (int32_t c = 0; manager != nullptr && c < manager->GetSystemCount(); ++c) {
        CSystem* column = manager->GetSystem(c);
        for (int32_t s = 0; column != nullptr && s < column->GetMeasureCount(); ++s) {
            if (CMeasure* measure = column->GetMeasure(s)) SymbolEdits::ShiftSelectedNotes(*m_transaction, *measure, steps);
        }
    }
    m_transaction->Commit();
    EnsureSynced();
}

// ---- insertion cursor and stem hint

void CScoreEditor::UpdateInsertCursor(int x, int y) {
    if (!ModeOn(PM::EditInsert) || IsGraphModeActive()) {
        HideInsertCursor();
        return;
    }
    const bool cluster = g_PaletteManager.IsToolActive(PM::kToolCluster);
    if (ActiveToolIn(kToolNoteFirst, kToolNoteLast) == 0 && !cluster) {
        HideInsertCursor();
        return;
    }
    if (m_staff == nullptr || x < 0 || y < 0) {
        HideInsertCursor();
        return;
    }
    const TViewPoint point = TViewPoint::FromPixels(x, y, m_painter.GetZoom());
    int32_t layoutX = point.x;
    if (m_touched != nullptr && m_touched->chunk != nullptr) {
        // On a column or stem the note joins it: the ghost stands where its heads are.
        layoutX = m_staff->GetXOrigin() + m_touched->left - 4;
    } else if (cluster) {
        // A cluster adds a head to something that exists, so over an empty place there is no
        // ghost.
        HideInsertCursor();
        return;
    }
    if (layoutX < m_staff->GetXOrigin() || layoutX > m_staff->GetXEnd()) {
        HideInsertCursor();
        return;
    }
    m_painter.SetCurrentStaff(m_staff);
    const int32_t pitch = m_painter.YToPitch(y, false, SymbolEdits::kOwnStaff);
    // These limits are the ones InsertSymbolByTool uses and must stay equal to them, or the ghost
    // would show where the note is refused.
    const int32_t lowest = (m_staff->GetBottomPitch() | SymbolEdits::kOwnStaff) - kNoteReach;
    const int32_t highest = (m_staff->GetTopPitch() | SymbolEdits::kOwnStaff) + kNoteReach;
    if (pitch < lowest || pitch > highest) {
        HideInsertCursor();
        return;
    }
    CInsertCursorPainter::TPosition at;
    at.device = {x, y};
    at.layout = {layoutX, point.y};
    // Within the same staff, x and pitch the picture would not change, so the redraw is left out
    // to avoid flicker on small mouse moves.
    const bool moved = !m_insertCursorVisible || m_insertStaff != m_staff || at.layout.x != m_insertCursor->GetCursor().layout.x ||
                       pitch != m_insertPitch;
    // The preview must be set before the drawing below, and also when nothing moved, because
    // InsertSymbolByTool reads the preview's pitch.
    m_insertCursor->SetPreview(at);
    m_insertPitch = pitch;
    if (!moved) return;
    // The old ghost goes and the new one comes in one drawing on the view's picture.
    std::unique_ptr<CDC> dc = m_view != nullptr ? m_view->GetPaintDC() : nullptr;
    if (dc != nullptr) {
        // On the same staff DrawBoth handles the old and the new ghost together. After a change of
        // staff the old one is drawn with its own staff's origin and the new one with the current
        // staff's, so they need separate calls.
        if (m_insertCursorVisible && m_insertStaff != nullptr && m_insertStaff == m_staff) {
            m_insertCursor->DrawBoth(dc.get(), m_staff->GetXOrigin(), m_staff, false);
        } else {
            if (m_insertCursorVisible && m_insertStaff != nullptr)
                m_insertCursor->DrawCursor(dc.get(), m_insertStaff->GetXOrigin(), m_insertStaff, false);
            m_insertCursor->DrawPreview(dc.get(), m_staff->GetXOrigin(), m_staff, false);
        }
    } else {
        // Without a window the preview's pitch is worked out all the same.
        m_insertCursor->SetEnabled(false);
    }
    // The preview becomes the cursor after the drawing. Setting it earlier would lose the old
    // place, which is needed to take the old ghost away.
    m_insertCursor->SetCursor(at);
    m_insertStaff = m_staff;
    m_insertCursorVisible = true;
    if (m_view != nullptr) m_view->ReleasePaintDC(std::move(dc));
}

// Drawing the shown ghost once more at its place takes it off the picture. The visibility test at
// the top therefore matters: a second call would otherwise paint a ghost back.
void CScoreEditor::HideInsertCursor() {
    if (!m_insertCursorVisible) return;
    std::unique_ptr<CDC> dc = m_view != nullptr ? m_view->GetPaintDC() : nullptr;
    if (dc != nullptr && m_insertStaff != nullptr)
        m_insertCursor->DrawCursor(dc.get(), m_insertStaff->GetXOrigin(), m_insertStaff, false);
    m_insertCursorVisible = false;
    m_insertStaff = nullptr;
    if (m_view != nullptr) m_view->ReleasePaintDC(std::move(dc));
}

void CScoreEditor::RedrawInsertCursor() {
    // A fresh picture holds no ghost: the cursor is drawn anew where it stood.
    m_insertCursor->Reset();
    m_insertCursor->SetEnabled(true);
    // A cursor that belonged to another staff is forgotten, not moved to the current one.
    if (!m_insertCursorVisible || m_insertStaff == nullptr || m_insertStaff != m_staff) {
        m_insertCursorVisible = false;
        m_insertStaff = nullptr;
        return;
    }
    std::unique_ptr<CDC> dc = m_view != nullptr ? m_view->GetPaintDC() : nullptr;
    if (dc == nullptr) return;
    // Preview and cursor are set to the same place, so DrawBoth brings the ghost back where it
    // was.
    m_insertCursor->SetPreview(m_insertCursor->GetCursor());
    m_insertCursor->DrawBoth(dc.get(), m_staff->GetXOrigin(), m_staff, false);
    dc.reset();
}

// Forgets the ghost without drawing. HideInsertCursor is the one that also takes it off the
// picture.
void CScoreEditor::ResetInsertCursor() {
    m_insertCursorVisible = false;
    m_insertStaff = nullptr;
}

// Sets the stem direction bit of the edit mode from the mouse's height, so that the tool cursor
// can show it: notes above the middle line get stems down.
void CScoreEditor::UpdateStemDirectionHint(int y) {
    if (ModeOn(PM::EditHand | PM::EditZoom) || m_staff == nullptr) return;
    SyncIfStale();
    // The sync can replace the staff or leave none, so the earlier test does not hold any more.
    if (m_staff == nullptr) return;
    m_painter.SetCurrentStaff(m_staff);
    const bool above = m_painter.YToPitch(y, false, SymbolEdits::kOwnStaff) > SymbolEdits::kMiddleLine;
    // The flip mode reverses the rule: above the line gives down when flip is off, and up when it
    // is on; on or below the line it is the other way round.
    const bool down = above != ModeOn(PM::EditStemFlipped);
    const uint32_t before = g_PaletteManager.GetEditMode();
    g_PaletteManager.SetEditModeBits(PM::EditStemDown, down ? PM::EditStemDown : 0);
    // The cursor is refreshed when the mode really changed, not at every mouse move.
    if (g_PaletteManager.GetEditMode() != before && m_view != nullptr) m_view->RefreshToolCursor(false);
}
