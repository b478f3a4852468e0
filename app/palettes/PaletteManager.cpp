/*
 * Holds which tools are chosen and works out the pointer and edit mode that go with them. A state
 * byte per tool carries its palette index and its selected, enabled and exclusive bits. SelectTool
 * flips a selection, lets the exclusion and beam rules adjust other bytes, then updates the
 * buttons, the custom value dialog and the cursor, which also depends on the edit-mode word.
 * SaveToolState and RestoreToolState bracket a temporary mode, and IsStaffLocked runs the restore
 * when a Shift-held nudge has ended.
 */
#include "app/palettes/PaletteManager.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include "app/palettes/PaletteBar.h"

// Constructed during static initialisation, before a QApplication exists, so Reset has to stay
// free of widget and cursor calls.
CPaletteManager g_PaletteManager;

namespace {

// A run of tool ids, both ends included, that share a start byte. For example 0xC3 is exclusive
// (0x80) plus enabled (0x40) plus palette index 3, while the beams and the grace note start at
// 0x00: palette 0, not exclusive and disabled.
struct TToolRange {
    int first;
    int last;
    uint8_t state;
};

// Palette index, enabled and exclusive bits of every tool at start.
constexpr TToolRange kInitialTools[] = {
    {16400, 16409, 0xC0}, {16410, 16413, 0x00}, {16414, 16420, 0xC0}, {16421, 16421, 0x40},
    {16422, 16433, 0xC0}, {16434, 16446, 0xC3}, {16447, 16455, 0xC2}, {16456, 16473, 0xC1},
    {16474, 16497, 0xC2}, {16498, 16503, 0xC0}, {16504, 16517, 0xC4}, {16518, 16528, 0xC5},
    {16529, 16545, 0xC6}, {16546, 16547, 0xC2}, {16548, 16548, 0xC3}, {16549, 16551, 0xC6},
    {16552, 16552, 0xC5}, {16553, 16553, 0xC2}, {16554, 16555, 0xC4}, {16556, 16557, 0xC3},
    {16558, 16558, 0xC4}, {16559, 16560, 0xC1}, {16561, 16561, 0xC0}, {16562, 16562, 0xC5},
    {16563, 16567, 0xC3}, {16568, 16573, 0x40},
};

// Asks for the keys as they are now, not as of the last event delivered, so a release that went to
// another window is noticed.
bool ShiftIsDown() { return (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

// A magnifying glass: a ring with a handle toward the lower right, its hot spot in the ring.
QCursor MagnifierCursor() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawEllipse(QRectF(3, 3, 16, 16));
    painter.drawLine(QPointF(17, 17), QPointF(28, 28));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawEllipse(QRectF(3, 3, 16, 16));
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(QPointF(17, 17), QPointF(28, 28));
    painter.end();
    return QCursor(pixmap, 11, 11);
}

// The shapes of the program's cursors; tool cursors come from a cursor library that is not
// installed, so they fall back to the arrow.
QCursor CursorOf(int id) {
    switch (id) {
    case CPaletteManager::kCursorZoom:
        // A QPixmap needs the application object, so without one a stock shape stands in.
        return QGuiApplication::instance() != nullptr ? MagnifierCursor() : QCursor(Qt::CrossCursor);
    case CPaletteManager::kCursorHandOpen: return QCursor(Qt::OpenHandCursor);
    case CPaletteManager::kCursorHandClosed: return QCursor(Qt::ClosedHandCursor);
    case CPaletteManager::kCursorSelect: return QCursor(Qt::CrossCursor);
    case CPaletteManager::kCursorNudge: return QCursor(Qt::SizeAllCursor);
    case CPaletteManager::kCursorPaste: return QCursor(Qt::DragCopyCursor);
    case CPaletteManager::kCursorErase: return QCursor(Qt::ForbiddenCursor);
    case CPaletteManager::kCursorShowHidden: return QCursor(Qt::WhatsThisCursor);
    case CPaletteManager::kCursorPencil: return QCursor(Qt::UpArrowCursor);
    default: return QCursor(Qt::ArrowCursor);
    }
}

}  // namespace

CPaletteManager::CPaletteManager() { Reset(); }

// The ranges cover the whole table without a gap, so the plain assignment also drops any old
// selection. SaveToolState comes last so that a restore with no later save returns to no tool and
// Insert.
void CPaletteManager::Reset() {
    for (const TToolRange& range : kInitialTools) {
        for (int id = range.first; id <= range.last; ++id) State(id) = range.state;
    }
    m_customValues = {2, 4, 4, 3, 1};
    m_editMode = EditInsert;
    m_cursorId = kCursorArrow;
    m_lastNoteOrRest = kToolNoteQuarter;
    m_rehearsalLetters = false;
    m_capsLock = false;
    m_paletteToReplace = 0;
    SaveToolState();
}

// ---- tools

uint8_t CPaletteManager::GetToolState(int id) const {
    // Ids outside the table read as 0, with no flag set. State() has no such check, so its callers
    // must test the range first.
    return id >= kFirstTool && id <= kLastTool ? m_tools[size_t(id - kFirstTool)] : 0;
}

bool CPaletteManager::IsToolSelected(int id) const { return (GetToolState(id) & ToolSelected) != 0; }

bool CPaletteManager::IsToolEnabled(int id) const { return (GetToolState(id) & ToolEnabled) != 0; }

bool CPaletteManager::IsToolActive(int id) const {
    const uint8_t state = GetToolState(id);
    return (state & ToolSelected) != 0 && (state & ToolEnabled) != 0;
}

// A dot can be selected beside its note or rest. The walk goes upward and the dots (16432, 16433)
// lie above both, so the note or rest is the one returned.
int CPaletteManager::GetSelectedTool() const {
    for (int id = kFirstTool; id <= kLastTool; ++id) {
        const uint8_t state = GetToolState(id);
        if ((state & ToolExclusive) != 0 && (state & ToolSelected) != 0) return id;
    }
    return 0;
}

int CPaletteManager::FindSelectedToolInRange(int first, int last) const {
    for (int id = std::max(first, kFirstTool); id <= std::min(last, kLastTool); ++id) {
        if (IsToolSelected(id)) return id;
    }
    return 0;
}

// The breves (16400 and 16422) fall outside both ranges, so choosing a dot deselects a breve.
bool CPaletteManager::IsNoteOrRest1To128(int id) {
    return (id >= kToolNoteWhole && id <= kToolNote128th) || (id >= kToolRestWhole && id <= kToolRest128th);
}

// With a dotted quarter chosen, picking the double dot keeps 16403, clears 16432 and sets 16433;
// picking an eighth clears both the quarter and its dot.
void CPaletteManager::ToggleToolSelection(int id) {
    // Read first, because the loop may clear this tool's own bit as well.
    const bool was = IsToolSelected(id);
    const bool isDot = id == kToolDot || id == kToolDoubleDot;
    if ((State(id) & ToolExclusive) != 0) {
        for (int t = kFirstTool; t <= kLastTool; ++t) {
            uint8_t& state = State(t);
            if ((state & ToolExclusive) == 0 || (state & ToolSelected) == 0) continue;
            const bool tIsDot = t == kToolDot || t == kToolDoubleDot;
            // A dot survives choosing its note again; a note or rest survives choosing a dot.
            if (tIsDot && IsNoteOrRest1To128(id) && was) continue;
            if (isDot && IsNoteOrRest1To128(t)) continue;
            state &= uint8_t(~ToolSelected);
        }
    }
    if (was) State(id) &= uint8_t(~ToolSelected);
    else State(id) |= ToolSelected;
}

// The beams need a selected eighth to 128th. The grace note needs an eighth to 32nd, unless a beam
// is selected, when any of the short notes will do: a lone 128th enables the beams but not the
// grace note. Selected bits stay untouched, which is why IsToolActive tests both bits.
void CPaletteManager::UpdateBeamEnabling() {
    const bool shortNote = FindSelectedToolInRange(kToolNoteEighth, kToolNote128th) != 0;
    const bool graceNote = FindSelectedToolInRange(kToolNoteEighth, kToolNote32nd) != 0;
    const bool beam = FindSelectedToolInRange(kToolRightBeam, kToolLeftBeam) != 0;
    for (int id = kToolRightBeam; id <= kToolGraceNote; ++id) {
        const bool enable = beam || id != kToolGraceNote ? shortNote : graceNote;
        if (enable) State(id) |= ToolEnabled;
        else State(id) &= uint8_t(~ToolEnabled);
    }
}

bool CPaletteManager::SelectTool(int id) {
    if (id < kFirstTool || id > kLastTool) {
        RefreshToolCursor(false, false, false);
        return false;
    }
    ShowToolInPalette(id);
    ToggleToolSelection(id);
    // Beams are not exclusive tools, so the toggle leaves the other beams alone; they exclude one
    // another here, before the enabling rule looks for a selected beam.
    if (id >= kToolRightBeam && id <= kToolLeftBeam && IsToolSelected(id)) {
        for (int other = kToolRightBeam; other <= kToolLeftBeam; ++other) {
            if (other != id) State(other) &= uint8_t(~ToolSelected);
        }
    }
    UpdateBeamEnabling();
    UpdateToolButtons();
    OpenCustomValueDialog(id);
    RefreshToolCursor(false, false, false);
    if ((id >= kToolNoteBreve && id <= kToolNote128th) || (id >= kToolRestBreve && id <= kToolRest128th))
        m_lastNoteOrRest = id;
    return true;
}

void CPaletteManager::ClearToolSelection(bool all) {
    for (uint8_t& state : m_tools) {
        if (all || (state & ToolExclusive) != 0) state &= uint8_t(~ToolSelected);
    }
    // The buttons show the selection: a button left checked would promise a tool that is gone.
    UpdateToolButtons();
}

void CPaletteManager::SaveToolState() {
    m_savedTool = GetSelectedTool();
    m_savedBeam = FindSelectedToolInRange(kToolRightBeam, kToolLeftBeam);
    m_savedDot = FindSelectedToolInRange(kToolDot, kToolDoubleDot);
    m_savedModeBits = m_editMode & EditModeMask;
}

// EditToolsByProgram keeps the custom value dialogs shut meanwhile. SelectTool toggles, so all
// selections are cleared first; the note goes before its dot because choosing a note afresh would
// clear a dot already set.
void CPaletteManager::RestoreToolState() {
    m_editMode = (m_editMode & ~EditModeMask) | m_savedModeBits | EditToolsByProgram;
    ClearToolSelection(true);
    UpdateBeamEnabling();
    if (m_savedTool != 0) SelectTool(m_savedTool);
    if (m_savedBeam != 0) SelectTool(m_savedBeam);
    // A dot saved on its own is both m_savedTool and m_savedDot; selecting it a second time would
    // switch it off again.
    if (m_savedDot != 0 && FindSelectedToolInRange(kToolDot, kToolDoubleDot) == 0) SelectTool(m_savedDot);
    m_editMode &= ~EditToolsByProgram;
}

// ---- staff lock

bool CPaletteManager::IsStaffLocked() {
    // This query also changes state: once Shift is up it puts the saved tools and mode back. The
    // saved bits can themselves contain EditShiftNudge, as EditModeMask covers it, so it is
    // cleared after the restore.
    if (IsModeSet(EditShiftNudge)) {
        const bool shift = m_shiftQuery != nullptr ? m_shiftQuery() : ShiftIsDown();
        if (shift) return true;
        RestoreToolState();
        m_editMode &= ~EditShiftNudge;
    }
    return m_capsLock;
}

// ---- cursor

int CPaletteManager::ComputeCursorId(int tool, uint32_t w, bool graphMode, bool pencil, bool grabbing) const {
    if (graphMode) return pencil ? kCursorPencil : kCursorArrow;
    // The tests run in order of priority and the first match wins. Delete-by-group shows the
    // eraser without a tool; with one it shifts the tool's cursor by 512 further down.
    if ((w & EditDeleteByGroup) != 0 && tool == 0) return kCursorErase;
    if ((w & EditZoom) != 0) return kCursorZoom;
    if ((w & (EditPaste | EditPasteReplace)) != 0) return kCursorPaste;
    if ((w & (EditSelect | EditSelectOther)) != 0) return kCursorSelect;
    if ((w & (EditProperties | EditVoice)) != 0) return kCursorArrow;
    if ((w & EditHand) != 0) return grabbing ? kCursorHandClosed : kCursorHandOpen;
    if ((w & EditNudge) != 0) return kCursorNudge;
    if (tool != 0) {
        int id = tool;
        if ((w & EditDeleteByGroup) != 0) id += 512;
        // An eighth (16404) inserted with its stem down and the right beam active gives 16404 +
        // 2048 + 768 = 19220. Whole notes have no stem and stay out.
        if (tool >= kToolNoteHalf && tool <= kToolNote128th) {
            if ((w & EditInsert) != 0 && (w & EditStemDown) != 0) id += 2048;
            if (tool >= kToolNoteEighth) {
                if (IsToolActive(kToolRightBeam)) id += 768;
                else if (IsToolActive(kToolMiddleBeam)) id += 832;
                else if (IsToolActive(kToolLeftBeam)) id += 896;
            }
        }
        // Moves ten tools to their letter cursors: 16536 becomes 20011, and its delete form 17048
        // becomes 20001.
        if (m_rehearsalLetters) {
            if (id >= 16536 && id <= 16545) id += 3475;
            else if (id >= 17048 && id <= 17057) id += 2953;
        }
        return id & 0xFFFF;
    }
    if ((w & EditShowHidden) != 0) return kCursorShowHidden;
    return kCursorArrow;
}

void CPaletteManager::RefreshToolCursor(bool graphMode, bool pencil, bool grabbing) {
    m_cursorId = ComputeCursorId(GetSelectedTool(), m_editMode, graphMode, pencil, grabbing);
    // The window under the pointer asks for its cursor again.
    if (QGuiApplication::instance() != nullptr) QCursor::setPos(QCursor::pos());
}

QCursor CPaletteManager::GetCurrentCursor() const { return CursorOf(m_cursorId); }
