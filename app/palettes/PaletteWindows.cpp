// The palette windows of the palette manager: their creation, places, visibility, context menu
// and the palette state of score documents.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QObject>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include <string>

#include "app/frames/MenuResource.h"
#include "app/palettes/PaletteBar.h"
#include "app/palettes/PaletteBitmaps.h"
#include "app/palettes/PaletteDefinition.h"
#include "app/palettes/PaletteDialogs.h"
#include "app/palettes/PaletteManager.h"
#include "dialogs/TempoDlg.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtText.h"

namespace {

// Top alignment, bottom border, tool tips, fixed size.
constexpr uint32_t kPaletteStyle = 0x2812;

// One hook shared by all managers, built on first use so that it exists whenever a caller sets it.
// Setting an empty function brings the real menu back.
CPaletteManager::TMenuHook& MenuHook() {
    static CPaletteManager::TMenuHook hook;
    return hook;
}

bool ShiftAndCtrlHeld() {
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return (held & Qt::ShiftModifier) && (held & Qt::ControlModifier);
}

// The tool tip: the text after the line break of the id's string, else all of it.
std::string ToolTipOf(int id) {
    const std::string text = QvLoadString(static_cast<unsigned>(id));
    const size_t br = text.find('\n');
    return br == std::string::npos ? text : text.substr(br + 1);
}

CQVToolBoxBtn* AddPaletteButton(CQVToolBox& box, const TPaletteButtonDef& def) {
    // A normal button takes four bitmaps in a row, def.bitmap to def.bitmap + 3. The blank one
    // repeats a single picture and gets no tool tip.
    const int base = def.bitmap;
    CQVToolBoxBtn* button = def.id == kBlankButtonId ? box.AddButton(def.id, base, base, base, base)
                                                     : box.AddButton(def.id, base, base + 1, base + 2, base + 3);
    if (def.id != kBlankButtonId) button->setToolTip(QvText(ToolTipOf(def.id)));
    return button;
}

QWidget* TopLevelOf(QWidget* window) {
    while (window != nullptr && window->parentWidget() != nullptr) window = window->parentWidget();
    return window;
}

}  // namespace

// Negative coordinates become 0 and twelve bits remain, so a place fits from 0 to 4095. Left 101
// and top 136, visible, pack to 0x80088065.
uint32_t CPaletteManager::PackPosition(int left, int top, bool visible) {
    const uint32_t x = uint32_t(std::max(left, 0)) & 0xFFF;
    const uint32_t y = uint32_t(std::max(top, 0)) & 0xFFF;
    return x | (y << 12) | (visible ? kVisibleBit : 0);
}

const std::array<uint32_t, CPaletteManager::kPaletteCount>& CPaletteManager::DefaultPositions() {
    static const std::array<uint32_t, kPaletteCount> words = {
        PackPosition(0, 0, true),    PackPosition(0, 224, true),   PackPosition(0, 140, true),
        PackPosition(0, 430, true),  PackPosition(101, 136, false), PackPosition(156, 136, false),
        PackPosition(233, 136, false),
    };
    return words;
}

CPaletteManager::~CPaletteManager() {
    // At exit after the application has gone the windows are left to the process.
    if (QCoreApplication::instance() == nullptr) {
        // Qt widgets must not be destroyed without the application object, so ownership is dropped
        // here; otherwise the unique_ptr members delete the palettes.
        for (auto& palette : m_palettes) (void)palette.release();
    }
}

void CPaletteManager::SetMenuHook(TMenuHook hook) { MenuHook() = std::move(hook); }

// A second call starts by removing the old set. On failure the palettes already finished stay with
// the manager, and the frame stays set.
bool CPaletteManager::CreatePalettes(CMDIFrameWnd& frame) {
    DestroyPalettes();
    m_frame = &frame;
    // The signal is sent before the frame deletes its children, so palettes among them are deleted
    // here and not a second time. Comparing with target stops an old frame's end from destroying
    // the palettes of a newer one.
    QObject::connect(&frame, &QObject::destroyed, [this, target = &frame]() {
        if (m_frame == target) DestroyPalettes();
    });
    RegisterPaletteBitmaps();
    const std::vector<TPopupDef>& popups = PopupDefinitions();
    for (const TPaletteDef& def : PaletteDefinitions()) {
        auto bar = std::make_unique<CPaletteBar>();
        if (!bar->Create(&frame, kPaletteStyle, def.id)) return false;
        // Floating tool windows that never take the keyboard from the score view.
        bar->setWindowFlags(Qt::Tool | Qt::WindowDoesNotAcceptFocus);
        bar->SetDefaultButtonSize(def.buttonWidth, def.buttonHeight);
        bar->SetButtonsPerRow(def.perRow);
        for (size_t i = 0; i < def.buttons.size(); ++i) {
            // From this index on the buttons are added at 23 by 23; a negative smallFrom keeps one
            // size throughout.
            if (def.smallFrom >= 0 && int(i) == def.smallFrom) bar->SetDefaultButtonSize(23, 23);
            const TPaletteButtonDef& b = def.buttons[i];
            CQVToolBoxBtn* button = AddPaletteButton(*bar, b);
            if (b.popup < 0) continue;
            const TPopupDef& popupDef = popups[size_t(b.popup)];
            CQVToolBox* popup = button->CreatePopupBar(frame, popupDef.barId);
            popup->setWindowFlags(Qt::Tool | Qt::WindowDoesNotAcceptFocus);
            popup->SetButtonsPerRow(popupDef.perRow);
            for (const TPaletteButtonDef& entry : popupDef.buttons) AddPaletteButton(*popup, entry);
            popup->Relayout(true);
            m_popups[size_t(popupDef.barId - kFirstPopupBar)] = popup;
            if (popupDef.barId == kRehearsalPopup) {
                // Slot 0 is the button on the palette and slots 1 to 10 are the pop-up's entries.
                // The cast is unchecked, so this pop-up's first ten controls must be CQVToolBoxBtn
                // objects.
                m_rehearsalButtons[0] = button;
                for (size_t k = 0; k < 10; ++k)
                    m_rehearsalButtons[k + 1] = static_cast<CQVToolBoxBtn*>(popup->GetControls()[k].get());
            }
        }
        bar->Relayout(true);
        bar->hide();
        m_palettes[size_t(def.id - kFirstPalette)] = std::move(bar);
    }
    return true;
}

// The pop-up and rehearsal pointers are cleared along with the palettes so that none is left
// dangling. The tool table and the stored positions remain for a later CreatePalettes.
void CPaletteManager::DestroyPalettes() {
    for (auto& palette : m_palettes) palette.reset();
    m_popups = {};
    m_rehearsalButtons = {};
    m_frame = nullptr;
    m_active = false;
}

CPaletteBar* CPaletteManager::GetPalette(int id) const {
    if (id < kFirstPalette || id > kLastPalette) return nullptr;
    return m_palettes[size_t(id - kFirstPalette)].get();
}

CQVToolBox* CPaletteManager::GetPopupBar(int id) const {
    if (id < kFirstPopupBar || id > kLastPopupBar) return nullptr;
    return m_popups[size_t(id - kFirstPopupBar)];
}

bool CPaletteManager::IsPaletteWindow(const QWidget* window) const {
    auto isPaletteId = [](const QWidget* w) {
        const auto* bar = dynamic_cast<const CControlBar*>(w);
        return bar != nullptr && bar->GetDlgCtrlID() >= kFirstPalette && bar->GetDlgCtrlID() <= kLastPalette;
    };
    if (window == nullptr) return false;
    if (isPaletteId(window)) return true;
    // For a frame around a palette the first child widget decides; children that are not widgets,
    // such as layouts, are skipped.
    for (const QObject* child : window->children()) {
        if (const auto* w = qobject_cast<const QWidget*>(child)) return isPaletteId(w);
    }
    return false;
}

bool CPaletteManager::IsPaletteVisible(int id) const {
    const CPaletteBar* bar = GetPalette(id);
    return bar != nullptr && bar->isVisible();
}

bool CPaletteManager::PreferenceOn(int id) const {
    if (m_preferenceQuery != nullptr) return m_preferenceQuery(id);
    return g_pApp != nullptr && g_pApp->GetPrefBool(id);
}

bool CPaletteManager::IsMainWindowMinimised() const { return m_frame != nullptr && m_frame->isMinimized(); }

void CPaletteManager::FloatAt(QWidget* bar, QPoint topLeft) {
    if (bar == nullptr) return;
    // For a window, move() places the frame's corner, which matches the frameGeometry().topLeft()
    // values that are recorded and compared elsewhere.
    bar->move(topLeft);
}

bool CPaletteManager::ShowPalette(int paletteId, int toolId) {
    CPaletteBar* bar = GetPalette(paletteId);
    if (bar == nullptr) return false;
    bar->SelectToolButtons(toolId);
    if (bar->isVisible()) {
        bar->hide();
        return true;
    }
    // With no palette marked, the visible one with the highest id becomes the candidate for
    // replacement.
    if (m_paletteToReplace == 0) {
        for (int id = kLastPalette; id >= kFirstPalette; --id) {
            if (IsPaletteVisible(id)) {
                m_paletteToReplace = id;
                break;
            }
        }
    }
    // Holding Shift and Ctrl keeps the old palette open for this one call even when Recycle is on.
    if ((m_shiftCtrlQuery != nullptr ? m_shiftCtrlQuery() : ShiftAndCtrlHeld())) {
        QApplication::beep();
        m_paletteToReplace = 0;
    }
    if (m_paletteToReplace != 0 && m_paletteToReplace != paletteId && PreferenceOn(kPrefRecycle)) {
        CPaletteBar* replaced = GetPalette(m_paletteToReplace);
        const QPoint at = replaced->frameGeometry().topLeft();
        replaced->hide();
        FloatAt(bar, at);
    } else {
        // Cascade off every visible palette standing exactly there.
        QPoint at = bar->frameGeometry().topLeft();
        const QPoint own = at;
        for (int id = kFirstPalette; id <= kLastPalette; ++id) {
            const CPaletteBar* other = GetPalette(id);
            if (id == paletteId || other == nullptr || !other->isVisible()) continue;
            if (other->frameGeometry().topLeft() == at) {
                at += QPoint(16, 16);
                // The move may land on another palette, so the search restarts; the loop's
                // increment brings id back to kFirstPalette. With others at (0, 0) and (16, 16), a
                // bar at (0, 0) ends at (32, 32).
                id = kFirstPalette - 1;
            }
        }
        if (at != own) FloatAt(bar, at);
    }
    bar->show();
    // The native window handle may not exist before show(), so this step has to follow it. The
    // transient parent ties the palette to the frame in the window system.
    if (m_frame != nullptr && bar->windowHandle() != nullptr && m_frame->windowHandle() != nullptr)
        bar->windowHandle()->setTransientParent(m_frame->windowHandle());
    m_paletteToReplace = 0;
    return true;
}

void CPaletteManager::ShowAllPalettes(bool show) {
    for (auto& bar : m_palettes) {
        if (bar) bar->setVisible(show);
    }
    // Hiding this way leaves m_active as it was, so a later recording can store the palettes as
    // hidden; HidePalettes instead records first and then ends the active state.
    if (show) m_active = true;
}

void CPaletteManager::ClosePopups() {
    for (auto& bar : m_palettes) {
        if (bar) bar->ClosePopups();
    }
}

void CPaletteManager::ResetPalettePositions() {
    // Changes the stored words alone; the windows move with PlacePalettes(false). With a work area
    // starting at top 30, the second palette's 224 becomes 254.
    const TWindowRect area = GetWorkArea();
    for (int i = 0; i < kPaletteCount; ++i) {
        const uint32_t word = DefaultPositions()[size_t(i)];
        const uint32_t x = uint32_t(PositionLeft(word) + area.left) & 0xFFF;
        const uint32_t y = uint32_t(PositionTop(word) + area.top) & 0xFFF;
        m_positions[size_t(i)] = x | (y << 12) | (word & kVisibleBit);
    }
}

void CPaletteManager::RecordPositions() {
    for (int i = 0; i < kPaletteCount; ++i) {
        const CPaletteBar* bar = m_palettes[size_t(i)].get();
        if (bar == nullptr) continue;
        const QPoint at = bar->frameGeometry().topLeft();
        m_positions[size_t(i)] = PackPosition(at.x(), at.y(), bar->isVisible());
    }
}

bool CPaletteManager::PlacePalettes(bool record) {
    // While the main window is minimised neither direction runs, so the stored words are kept.
    if ((record && !m_active) || IsMainWindowMinimised()) return false;
    if (record) {
        RecordPositions();
        return true;
    }
    const TWindowRect area = GetWorkArea();
    for (int i = 0; i < kPaletteCount; ++i) {
        CPaletteBar* bar = m_palettes[size_t(i)].get();
        if (bar == nullptr) continue;
        const uint32_t word = m_positions[size_t(i)];
        const QPoint stored(PositionLeft(word), PositionTop(word));
        FloatAt(bar, stored);
        bar->setVisible((word & kVisibleBit) != 0);
        // Measured after the palette is shown, because the margins of a window's frame are not
        // known before that.
        const QSize size = bar->frameGeometry().size();
        QPoint at = stored;
        if (!area.IsEmpty()) {
            // The palette must fit across the area but may hang out at the bottom by half its
            // height. With an area of 1920 by 1040 from the origin, a 100 by 200 palette stored at
            // (1900, 1000) goes to (1820, 940).
            at.setX(std::min(std::max(at.x(), area.left), area.right - size.width()));
            at.setY(std::min(std::max(at.y(), area.top), area.bottom - size.height() / 2));
        }
        if (at != stored) FloatAt(bar, at);
    }
    return true;
}

void CPaletteManager::HidePalettes() {
    // Recording comes before the hiding, or all palettes would be stored as hidden.
    if (m_active && !IsMainWindowMinimised()) RecordPositions();
    m_active = false;
    for (auto& bar : m_palettes) {
        if (bar) bar->hide();
    }
    ClosePopups();
}

void CPaletteManager::PersistPositions(bool save) {
    if (save) {
        uint8_t bytes[4 * kPaletteCount];
        for (int i = 0; i < kPaletteCount; ++i) {
            // The low byte goes first, whatever the machine's own order: 0x800E0000 becomes 00 00
            // 0E 80.
            for (int b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(m_positions[size_t(i)] >> (8 * b));
        }
        WriteProfileBinaryById(kIdsPalettesProfile, bytes, sizeof bytes);
        return;
    }
    // The defaults are set first, so a missing entry leaves the built-in places in m_positions.
    ResetPalettePositions();
    uint8_t bytes[4 * kPaletteCount];
    for (int i = 0; i < kPaletteCount; ++i) {
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(m_positions[size_t(i)] >> (8 * b));
    }
    if (!GetProfileBinaryById(kIdsPalettesProfile, bytes, sizeof bytes)) return;
    for (int i = 0; i < kPaletteCount; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) word |= uint32_t(bytes[4 * i + b]) << (8 * b);
        m_positions[size_t(i)] = word;
    }
}

void CPaletteManager::UpdateRehearsalMarkButtons() {
    for (CQVToolBoxBtn* button : m_rehearsalButtons) {
        if (button == nullptr) continue;
        const int k = button->GetID() - kFirstRehearsalTool;
        if (k < 0 || k > 9) continue;
        // A mark has eight pictures, four for either setting of m_rehearsalLetters: k = 2 with
        // letters starts at kRehearsalBitmap + 20. The last three are passed in the reverse of the
        // order that AddPaletteButton uses.
        const int base = kRehearsalBitmap + 8 * k + (m_rehearsalLetters ? 4 : 0);
        button->SetBitmaps(base, base + 3, base + 2, base + 1);
    }
}

void CPaletteManager::ShowToolInPalette(int id) {
    const int index = GetToolState(id) & ToolPaletteMask;
    if (index >= kPaletteCount) return;
    const int paletteId = kFirstPalette + index;
    // ShowPalette toggles, so it may be called just for a hidden palette. The dots open none; a
    // palette already open still gets its buttons set below.
    if (id != kToolDot && id != kToolDoubleDot && GetPalette(paletteId) != nullptr && !IsPaletteVisible(paletteId))
        ShowPalette(paletteId, id);
    if (CPaletteBar* bar = GetPalette(paletteId)) bar->SelectToolButtons(id);
}

void CPaletteManager::UpdateToolButtons() {
    for (int id = kFirstTool; id <= kLastTool; ++id) {
        const int index = GetToolState(id) & ToolPaletteMask;
        CPaletteBar* bar = index < kPaletteCount ? m_palettes[size_t(index)].get() : nullptr;
        if (bar == nullptr) continue;
        CQVToolBoxCtrl* control = bar->FindControl(id);
        if (control == nullptr) continue;
        control->SetCheck(IsToolSelected(id));
        if (!IsToolEnabled(id)) control->setEnabled(false);
        control->update();
    }
}

void CPaletteManager::OnPaletteContextMenu(QWidget* window, QPoint screenPoint) {
    QWidget* palette = TopLevelOf(window);
    // The menu's exec() runs its own event loop, in which another right-click can arrive; the
    // counter keeps a second menu from opening.
    if (IsPaletteWindow(palette) && m_menuCounter == 0) {
        ++m_menuCounter;
        QMenu* root = LoadMenuResource(kScoreMenu, palette);
        QMenu* list = FindMenuWithCommand(root, kFirstPalette);
        if (list == nullptr) {
            QvMessageBox(kIdsNoMenu, {}, qvmb::kOk | qvmb::kIconWarning);
        } else {
            CMDIFrameWnd* frame = m_frame;
            for (QAction* action : list->actions()) {
                if (!action->data().isValid() || frame == nullptr) continue;
                const CCmdUI ui = frame->UpdateCommand(action->data().toInt());
                action->setEnabled(ui.IsEnabled());
                action->setCheckable(ui.IsChecked());
                action->setChecked(ui.IsChecked());
            }
            // Marks the clicked palette, so that ShowPalette puts the one chosen from the menu in
            // its place.
            if (PreferenceOn(kPrefRecycle)) {
                if (const auto* bar = dynamic_cast<const CControlBar*>(palette)) m_paletteToReplace = bar->GetDlgCtrlID();
            }
            if (MenuHook()) {
                MenuHook()(*list);
            } else if (QAction* chosen = list->exec(screenPoint)) {
                if (chosen->data().isValid() && frame != nullptr) frame->PostCommand(chosen->data().toInt());
            }
        }
        delete root;
        --m_menuCounter;
    }
    if (m_frame != nullptr) {
        // Gives the keyboard back to the widget that had it, provided it lies inside the frame;
        // this runs even when no menu was opened.
        if (QWidget* view = QApplication::focusWidget(); view != nullptr && TopLevelOf(view) == m_frame) view->setFocus();
    }
}

void CPaletteManager::OpenCustomValueDialog(int id) {
    // RestoreToolState reselects tools under this bit and must not raise dialogs.
    if (IsModeSet(EditToolsByProgram)) return;
    // A tool that the click has just switched off does not ask for values.
    if ((GetToolState(id) & ToolExclusive) == 0 || !IsToolSelected(id)) return;
    if (id == kToolMultiRest) {
        CPalCustomRestDlg dialog;
        dialog.m_count = m_customValues[0];
        // The values are stored in 16 bits, so a count above 32767 is cut to that.
        if (dialog.DoModal() == IDOK) m_customValues[0] = int16_t(std::min(dialog.m_count, 0x7FFF));
    } else if (id == kToolCustomTime) {
        CPalCustomTimeSignatureDlg dialog;
        dialog.SetValue(0, m_customValues[1]);
        dialog.SetValue(1, m_customValues[2]);
        if (dialog.DoModal() == IDOK) {
            m_customValues[1] = int16_t(dialog.GetValue(0));
            m_customValues[2] = int16_t(dialog.GetValue(1));
        }
    } else if (id == kToolCustomGroup) {
        CPalCustomRhytmicGroupDlg dialog;
        dialog.SetValue(0, m_customValues[3]);
        dialog.SetValue(1, m_customValues[4]);
        if (dialog.DoModal() == IDOK) {
            m_customValues[3] = int16_t(dialog.GetValue(0));
            m_customValues[4] = int16_t(dialog.GetValue(1));
        }
    }
}

// ---- per-document palette state

void CPaletteManager::StorePaletteState(TPaletteState& state) {
    // While inactive the record keeps what it has, so a hidden set of palettes cannot overwrite a
    // document's places.
    if (!m_active) return;
    // TPaletteState has its own kToolCount of 174; it must equal 16573 - 16400 + 1, the size of
    // m_tools.
    for (int i = 0; i < kToolCount; ++i) state.selected[size_t(i)] = (m_tools[size_t(i)] & ToolSelected) != 0;
    state.customValues = m_customValues;
    auto place = [](const QWidget* bar) {
        // Hidden bars keep 0, 0, which is also what reading the stream form gives them, so a
        // record compares equal after a round trip.
        TPalettePlace p;
        p.visible = bar != nullptr && bar->isVisible();
        if (p.visible) {
            p.left = bar->frameGeometry().left();
            p.top = bar->frameGeometry().top();
        }
        return p;
    };
    for (int i = 0; i < kPaletteCount; ++i) state.palettes[size_t(i)] = place(m_palettes[size_t(i)].get());
    for (int i = 0; i < kPopupCount; ++i) state.popups[size_t(i)] = place(m_popups[size_t(i)]);
    state.editMode = int32_t(m_editMode);
    state.valid = true;
}

void CPaletteManager::LoadPaletteState(const TPaletteState& state) {
    // A record that is not valid gives the built-in places, while the tool selection and the mode
    // word stay as they are.
    if (!state.valid) {
        ResetPalettePositions();
        ClosePopups();
        PlacePalettes(false);
        return;
    }
    for (int i = 0; i < kToolCount; ++i) {
        uint8_t& byte = m_tools[size_t(i)];
        byte = state.selected[size_t(i)] ? uint8_t(byte | ToolSelected) : uint8_t(byte & ~ToolSelected);
    }
    for (int id = kFirstTool; id <= kLastTool; ++id) {
        if (!IsToolSelected(id)) continue;
        for (int p = 0; p < 5; ++p) {
            if (CPaletteBar* bar = m_palettes[size_t(p)].get()) bar->SelectToolButtons(id);
        }
    }
    m_customValues = state.customValues;
    auto apply = [this](QWidget* bar, const TPalettePlace& place) {
        if (bar == nullptr) return;
        if (place.visible) {
            FloatAt(bar, QPoint(place.left, place.top));
            bar->show();
        } else {
            bar->hide();
        }
    };
    for (int i = 0; i < kPaletteCount; ++i) apply(m_palettes[size_t(i)].get(), state.palettes[size_t(i)]);
    for (int i = 0; i < kPopupCount; ++i) apply(m_popups[size_t(i)], state.popups[size_t(i)]);
    m_editMode = uint32_t(state.editMode);
    UpdateToolButtons();
    // Keeps the manager's own places in line with what the document has just set.
    if (m_active && !IsMainWindowMinimised()) RecordPositions();
}

void CPaletteManager::SaveCurrentPaletteState() {
    if (m_current != nullptr) StorePaletteState(*m_current);
}

void CPaletteManager::AttachPaletteState(TPaletteState* state) {
    // The outgoing document is stored while its palettes are still on screen, since hiding them or
    // loading the next state would lose its arrangement.
    if (m_current != nullptr) StorePaletteState(*m_current);
    // Not owned: the state must stay alive until it is detached or replaced.
    m_current = state;
    if (state == nullptr) {
        HidePalettes();
        return;
    }
    // The first document after a hidden phase brings the palettes back at the stored places. With
    // Smart Palettes on, its own record is then applied over them; with it off, the documents
    // share one arrangement.
    if (!m_active) {
        m_active = true;
        PlacePalettes(false);
    }
    if (PreferenceOn(kPrefSmartPalettes)) LoadPaletteState(*state);
}

// A state that is not the current one is ignored, so documents may close in any order. Nothing is
// stored in the record here; SaveCurrentPaletteState has to come first if the latest arrangement
// is to be kept.
void CPaletteManager::DetachPaletteState(TPaletteState* state) {
    if (state == nullptr || state != m_current) return;
    HidePalettes();
    m_current = nullptr;
}
