/*
 * Shows the events of one MIDI track as a table with filter boxes and edit buttons around it. The
 * table window passes mouse, keys and scrolling to its CMidiEventListBox, which holds the rows,
 * the selection and the in-place editors. The view around it holds the current track and turns
 * commands into edits of that track. Changes go out through the document's UpdateAllViews and come
 * back through OnUpdate to OnMidiUpdate, which refills, scrolls or changes the track. An open
 * in-place edit has to be finished or dropped before its track or its event changes.
 */
#include "app/midiviews/MidiEventListView.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QPalette>
#include <QRect>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdint>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiEventDialog.h"
#include "app/dialogs/MidiFileDialog.h"
#include "app/dialogs/MidiNewEventDialog.h"
#include "app/dialogs/MidiPasteDialog.h"
#include "app/dialogs/MidiVelocityDurationDialog.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/view/ScoreView.h"
#include "edit/UndoTransaction.h"
#include "midi/events/MidiTrackEvent.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtColour.h"
#include "platform/qt/QtDC.h"
#include "platform/qt/QtText.h"

namespace {

constexpr int kCmdUndo = 57643;
constexpr int kCmdRedo = 57644;
constexpr int kCmdSelectAll = 57642;
constexpr int kCmdCopy = 57634;
constexpr int kCmdCut = 57635;
constexpr int kCmdPaste = 57637;
constexpr int kCmdDelete = 57632;
constexpr int kCmdPasteSpecial = 22457;
constexpr int kCmdVelocityDuration = 22465;
constexpr int kCmdDeleteTrack = 22460;
constexpr int kCmdFileSettings = 22418;
// Both ends belong to the range: the view's constructor registers one handler for each id from
// 22401 to 22410 and passes that id on to SetSnapCommand.
constexpr int kCmdSnapFirst = 22401;
constexpr int kCmdSnapLast = 22410;
constexpr int kCmdPreviousPage = 32807;
constexpr int kCmdNextPage = 32808;

// Column widths of the table's labels (the form's 64, 40, 40, 40, 40 and 28 dialog units).
constexpr std::array<int, 6> kColumnWidths = {96, 60, 60, 60, 60, 42};
// Pixels from the view's top. The labels are 16 high, so they end at 34 + 16 = 50, just above the
// list at 52.
constexpr int kFormTop = 6;
constexpr int kLabelTop = 34;
constexpr int kListTop = 52;

}  // namespace

// ----- The table -----

CMidiEventListBoxWnd::CMidiEventListBoxWnd(QWidget* parent) : TWnd<QAbstractScrollArea>(parent), m_box(this) {
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A one-pixel image supplies a device context here, so the box has its resources before the
    // first paint brings a real one.
    QImage probe(1, 1, QImage::Format_RGB32);
    CQtDC dc(probe);
    m_box.SetupResources(dc);
    // The receiving end of PostCommit: lParam carries the address of the parameter whose value is
    // to be stored.
    OnMessage(CMidiEventListBox::kMsgCommitParam, [this](uintptr_t, intptr_t lParam) -> intptr_t {
        const bool handled = m_box.OnCommitParam(reinterpret_cast<CMidiParam*>(lParam));
        viewport()->update();
        return handled ? 1 : 0;
    });
}

// The editors go before the window they live in.
CMidiEventListBoxWnd::~CMidiEventListBoxWnd() { m_box.EndEdit(false); }

// Counts whole rows only: a height of 210 with rows of 20 gives 10, and the half row below is left
// out. The result is at least 1, so a page step always moves, and an item height of 0 does not
// divide by zero.
int CMidiEventListBoxWnd::GetVisibleRows() const {
    return std::max(1, viewport()->height() / std::max(1, m_box.GetItemHeight()));
}

// The flag goes up before setRange, because both setRange and setValue can move the bar and so
// reach scrollContentsBy, which would write the bar's value back as the top row. With 100 rows and
// 20 visible the range is 0 to 80, so the last page ends on the last row.
void CMidiEventListBoxWnd::SyncScrollBar() {
    m_syncingScrollBar = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, m_box.GetRowCount() - GetVisibleRows()));
    bar->setPageStep(GetVisibleRows());
    bar->setSingleStep(1);
    bar->setValue(m_box.GetTopRow());
    m_syncingScrollBar = false;
}

void CMidiEventListBoxWnd::OnRowsChanged() {
    SyncScrollBar();
    viewport()->update();
}

// Repaints one pixel more above and below the row. With top row 5 and rows of 16, row 7 gives a
// strip from y = 31, 18 pixels high.
void CMidiEventListBoxWnd::InvalidateRow(int row) {
    const int h = m_box.GetItemHeight();
    viewport()->update(QRect(0, (row - m_box.GetTopRow()) * h - 1, viewport()->width(), h + 2));
}

// The interface is not a widget itself, so the cast looks for the widget behind it; an editor that
// is none is left alone. The coordinates are those of the viewport.
void CMidiEventListBoxWnd::PlaceEditor(IMidiParamEditor& editor, const TRect& cell) {
    auto* widget = dynamic_cast<QWidget*>(&editor);
    if (widget == nullptr) return;
    const QRect rect(cell.left, cell.top, cell.Width(), cell.Height());
    if (widget->geometry() != rect) widget->setGeometry(rect);
}

void CMidiEventListBoxWnd::FocusEditor(IMidiParamEditor& editor) {
    if (auto* widget = dynamic_cast<QWidget*>(&editor)) widget->setFocus(Qt::MouseFocusReason);
}

// Reads where the pointer is now, not where it was at the event being handled.
int CMidiEventListBoxWnd::GetPointerX() const { return viewport()->mapFromGlobal(QCursor::pos()).x(); }

// With a callback set, the change goes round through the document and comes back to this table as
// a refill. A table used without one refills itself.
void CMidiEventListBoxWnd::UpdateAllViews() {
    if (m_updateAll) {
        m_updateAll();
    } else {
        m_box.Refill();
    }
    viewport()->update();
}

// The message holds only the address, not a copy of the parameter. It is handled by the
// kMsgCommitParam handler set in the constructor.
void CMidiEventListBoxWnd::PostCommit(CMidiParam* param) {
    PostMessage(CMidiEventListBox::kMsgCommitParam, 0, reinterpret_cast<intptr_t>(param));
}

// Moves the caret for keys that an editor does not use itself, without extending the selection. A
// negative caret row counts as row 0, so Down then leads to row 1.
void CMidiEventListBoxWnd::ForwardNavigationKey(int qtKey) {
    const int caret = std::max(0, m_box.GetCaretRow());
    const int page = GetVisibleRows();
    switch (qtKey) {
    case Qt::Key_Up: MoveCaret(caret - 1, false); break;
    case Qt::Key_Down: MoveCaret(caret + 1, false); break;
    case Qt::Key_PageUp: MoveCaret(caret - page, false); break;
    case Qt::Key_PageDown: MoveCaret(caret + page, false); break;
    default: break;
    }
}

void CMidiEventListBoxWnd::Beep() { QApplication::beep(); }

// Draws the rows into an image first, then brings the editors' visibility in line with the scroll
// position, and only then copies the image to the viewport.
void CMidiEventListBoxWnd::paintEvent(QPaintEvent*) {
    const QSize size = viewport()->size();
    if (size.isEmpty()) return;
    QImage image(size, QImage::Format_RGB32);
    {
        // The inner scope ends the device context before the image is read further down.
        CQtDC dc(image, true);
        m_box.Draw(dc, TRect{0, 0, size.width(), size.height()});
    }
    // Editors show only while their row does.
    if (const CMidiTrackEvent* edited = m_box.GetEditEvent()) {
        const int row = m_box.FindItem(edited, m_box.GetCaretRow());
        // The extra 1 lets in the row that is only partly visible at the bottom: with top row 10
        // and 8 whole rows, rows 10 to 18 count as shown.
        const bool shown = row >= m_box.GetTopRow() && row < m_box.GetTopRow() + GetVisibleRows() + 1;
        for (int c = 0; c < CMidiEventListBox::kColumnCount; ++c) {
            // Only a changed state is set, since showing or hiding a widget can itself ask for
            // another paint.
            if (auto* widget = dynamic_cast<QWidget*>(m_box.GetEditor(c)); widget != nullptr && widget->isVisible() != shown) {
                widget->setVisible(shown);
            }
        }
    }
    QPainter painter(viewport());
    painter.drawImage(0, 0, image);
}

// A new height changes the number of visible rows, and with it the bar's range and page step.
void CMidiEventListBoxWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    SyncScrollBar();
}

// Replaces the pixel scrolling of the base class: the bar's value is a row number, so it becomes
// the top row and the viewport is drawn anew. Moves made by SyncScrollBar are ignored, as the box
// already has that top row.
void CMidiEventListBoxWnd::scrollContentsBy(int, int) {
    if (m_syncingScrollBar) return;
    m_box.SetTopRow(verticalScrollBar()->value());
    viewport()->update();
    if (m_scrolled) m_scrolled();
}

// With top row 3 and rows of 16, y = 40 is row 3 + 2 = 5. The empty space below the last row gives
// -1.
int CMidiEventListBoxWnd::RowAt(int y) const {
    const int row = m_box.GetTopRow() + y / std::max(1, m_box.GetItemHeight());
    return row < m_box.GetRowCount() ? row : -1;
}

// Callers may pass a row outside the table, such as caret - 1 on the first row; it is clamped
// here. An empty table has no row to clamp to and is left as it is.
void CMidiEventListBoxWnd::MoveCaret(int row, bool shift) {
    if (m_box.GetRowCount() == 0) return;
    row = std::clamp(row, 0, m_box.GetRowCount() - 1);
    if (row < m_box.GetTopRow()) m_box.SetTopRow(row);
    // Scrolls just far enough to make the row the last whole one: with 8 visible rows from row 0,
    // going to row 8 makes row 1 the top.
    if (row >= m_box.GetTopRow() + GetVisibleRows()) m_box.SetTopRow(row - GetVisibleRows() + 1);
    m_box.ClickRow(row, false, shift);
    // ClickRow may leave an in-place editor open, and that editor must then keep the keyboard.
    if (m_box.GetEditEvent() == nullptr) setFocus(Qt::OtherFocusReason);
    viewport()->update();
    if (m_selectionChanged) m_selectionChanged();
}

void CMidiEventListBoxWnd::mousePressEvent(QMouseEvent* event) {
    const int row = RowAt(static_cast<int>(event->position().y()));
    // Other buttons, and clicks below the last row, leave the selection and the caret as they are.
    if (event->button() != Qt::LeftButton || row < 0) return;
    setFocus(Qt::MouseFocusReason);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    m_box.ClickRow(row, (modifiers & Qt::ControlModifier) != 0, (modifiers & Qt::ShiftModifier) != 0);
    viewport()->update();
    if (m_selectionChanged) m_selectionChanged();
}

void CMidiEventListBoxWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = RowAt(static_cast<int>(event->position().y()));
    if (row < 0 || m_box.GetValueMode() != 1 || !m_box.IsTrackEditable()) return;
    // The in-place edit is stored before the dialog opens, so the dialog does not work on an event
    // with a pending edit.
    m_box.EndEdit(true);
    // The caret row's event in the event dialog, then its in-place edit again.
    if (CMidiTrackEvent* target = m_box.GetRowEvent(m_box.GetCaretRow())) {
        if (OpenEventDialog(*target, qvmidiview::kWrittenValues, false)) UpdateAllViews();
    }
    // The caret is read again, because UpdateAllViews may have refilled the table with fewer rows.
    const int caret = m_box.GetCaretRow();
    if (caret >= 0 && caret < m_box.GetRowCount()) m_box.BeginEdit(caret);
    viewport()->update();
}

// Status goes in as the dialog's proposal and comes out as the choice; subtype is only an output.
// Neither is changed when the dialog is cancelled.
bool CMidiEventListBoxWnd::ChooseNewEvent(uint16_t kinds, bool scoreLinked, bool metaOnly, int32_t& status,
                                          int32_t& subtype) {
    CNewEventDialog dialog(kinds, status, scoreLinked, metaOnly);
    if (dialog.DoModal() != IDOK) return false;
    status = dialog.GetStatus();
    subtype = dialog.GetSubtype();
    return true;
}

void CMidiEventListBoxWnd::keyPressEvent(QKeyEvent* event) {
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    const int caret = m_box.GetCaretRow();
    switch (event->key()) {
    case Qt::Key_Up: MoveCaret(caret - 1, shift); break;
    case Qt::Key_Down: MoveCaret(caret + 1, shift); break;
    case Qt::Key_PageUp: MoveCaret(caret - GetVisibleRows(), shift); break;
    case Qt::Key_PageDown: MoveCaret(caret + GetVisibleRows(), shift); break;
    case Qt::Key_Home: MoveCaret(0, shift); break;
    case Qt::Key_End: MoveCaret(m_box.GetRowCount() - 1, shift); break;
    // Keys not handled here go to the base class and return before accept, so the event keeps the
    // state the base class gave it.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void CMidiEventListBoxWnd::wheelEvent(QWheelEvent* event) {
    // This comes before the scrolling, because the strip to repaint is computed from the present
    // top row.
    InvalidateRow(m_box.GetEditEvent() != nullptr ? m_box.FindItem(m_box.GetEditEvent(), 0) : m_box.GetTopRow());
    QAbstractScrollArea::wheelEvent(event);
}

// ----- The view -----

// The shared edit commands tell the document's views through the event list.
class CMidiEventList::CEventListHost : public IMidiViewHost {
public:
    explicit CEventListHost(CMidiEventList& view) : m_view(view) {}
    TRect GetClientRect() const override { return {0, 0, m_view.width(), m_view.height()}; }
    // The edit commands see a view that never scrolls: the table keeps its own top row, so the
    // origin is fixed and scroll requests are dropped.
    TPoint GetScrollPosition() const override { return {0, 0}; }
    void SetScrollSizes(int, int, int, int, int, int) override {}
    void ScrollTo(int, int) override {}
    void Invalidate(const TRect*) override { m_view.m_list->viewport()->update(); }
    void UpdateAllViews(int32_t code, const CMidiHint* hint) override {
        if (m_view.GetDocument() != nullptr) {
            // The null sender leaves no view out, so this list is updated as well. The cast only
            // suits the document's parameter; OnUpdate turns the object back into a const hint.
            m_view.GetDocument()->UpdateAllViews(nullptr, code, const_cast<CMidiHint*>(hint));
        } else {
            m_view.Refill();
        }
    }
    void NotifyMidiViews(int32_t code, const CMidiHint* hint) override { UpdateAllViews(code, hint); }

private:
    CMidiEventList& m_view;
};


CMidiEventList::CMidiEventList() {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QvColour(kFormBackground));
    setPalette(palette);
    static constexpr std::array<const char*, 6> kLabels = {"Type", "Voice", "Time", "Duration", "Pitch", "Other..."};
    for (size_t i = 0; i < kLabels.size(); ++i) m_labels[i] = new QLabel(QString::fromLatin1(kLabels[i]), this);
    static constexpr std::array<const char*, 5> kFilters = {"Notes On", "Notes Off", "Control", "Meta", "Sys.Ex."};
    for (size_t i = 0; i < kFilters.size(); ++i) m_filters[i] = new QCheckBox(QString::fromLatin1(kFilters[i]), this);
    m_scrollCheck = new QCheckBox(QvLabelText(QStringLiteral("Scroll when playing")), this);
    m_new = new QPushButton(QvLabelText(QStringLiteral("&New")), this);
    m_delete = new QPushButton(QvLabelText(QStringLiteral("&Delete")), this);
    m_apply = new QPushButton(QvLabelText(QStringLiteral("&Apply")), this);
    m_cancel = new QPushButton(QvLabelText(QStringLiteral("&Cancel")), this);
    m_previous = new QPushButton(QStringLiteral("<"), this);
    m_next = new QPushButton(QStringLiteral(">"), this);
    m_list = new CMidiEventListBoxWnd(this);
    QFont font = this->font();
    font.setPixelSize(12);
    m_list->setFont(font);

    // The bits stand in the same order as the captions in kFilters, and SyncFilterChecks uses the
    // same indices, so a new filter has to be added in all three places.
    static constexpr std::array<uint16_t, 5> kBits = {CMidiEventListBox::kFilterNoteOn, CMidiEventListBox::kFilterNoteOff,
                                                       CMidiEventListBox::kFilterControlGroup, CMidiEventListBox::kFilterMeta,
                                                       CMidiEventListBox::kFilterSysEx};
    for (size_t i = 0; i < m_filters.size(); ++i) {
        // The signal is clicked, not toggled: setChecked does not raise it, so SyncFilterChecks
        // can set the boxes without changing the filter again.
        QObject::connect(m_filters[i], &QCheckBox::clicked, m_list, [this, i](bool on) {
            m_list->GetBox().SetFilterBits(kBits[i], on);
            Refill();
        });
    }
    QObject::connect(m_scrollCheck, &QCheckBox::clicked, m_list, [this](bool on) { m_scrollWhenPlaying = on; });
    QObject::connect(m_new, &QPushButton::clicked, m_list, [this]() { NewEvent(); });
    QObject::connect(m_delete, &QPushButton::clicked, m_list, [this]() { DeleteSelection(); });
    QObject::connect(m_apply, &QPushButton::clicked, m_list, [this]() {
        m_list->GetBox().EndEditAndRepaint(true);
        m_list->viewport()->update();
    });
    QObject::connect(m_cancel, &QPushButton::clicked, m_list, [this]() {
        m_list->GetBox().EndEditAndRepaint(false);
        m_list->viewport()->update();
    });
    QObject::connect(m_previous, &QPushButton::clicked, m_list, [this]() { ShowNextTrack(false); });
    QObject::connect(m_next, &QPushButton::clicked, m_list, [this]() { ShowNextTrack(true); });

    // An edit made in the table reaches this view through the document too, as a kUpdateAll that
    // ends in Refill.
    m_list->SetUpdateAllViews([this]() {
        if (GetDocument() != nullptr) {
            GetDocument()->UpdateAllViews(nullptr, qvmidiview::kUpdateAll, nullptr);
        } else {
            Refill();
        }
    });
    m_list->SetSelectionChanged([this]() {
        // This view is named as the sender because its table already shows the new selection; only
        // the others need to follow.
        if (GetDocument() != nullptr) GetDocument()->UpdateAllViews(this, qvmidiview::kUpdateSelection, nullptr);
    });

    OnCommand(kCmdSelectAll, [this]() {
        m_list->GetBox().SelectAll();
        m_list->viewport()->update();
        if (GetDocument() != nullptr) GetDocument()->UpdateAllViews(this, qvmidiview::kUpdateSelection, nullptr);
    });
    // The selected rows go to the clipboard as text (written values, tab-separated).
    OnCommand(kCmdCopy, [this]() {
        const std::string text = m_list->GetBox().SelectedRowsAsText();
        // With no text to copy, the clipboard keeps what it holds.
        if (!text.empty()) QApplication::clipboard()->setText(QvText(text));
    });
    OnUpdateCommand(kCmdCopy, [this](CCmdUI& ui) { ui.Enable(m_list->GetBox().GetSelectedCount() > 0); });
    OnCommand(kCmdDelete, [this]() { DeleteSelection(); });
    OnUpdateCommand(kCmdDelete, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    OnCommand(kCmdCut, [this]() {
        // The handler makes the same test as its update handler, so it does not depend on the menu
        // or button having been disabled in time.
        if (!CanEditSelection()) return;
        m_list->GetBox().FinishEdit();
        CEventListHost host(*this);
        CutTrackSelection(m_track, host);
    });
    OnUpdateCommand(kCmdCut, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    OnCommand(kCmdPaste, [this]() {
        if (!CanPaste()) return;
        CMidiEventListBox& box = m_list->GetBox();
        box.FinishEdit();
        const CMidiTrackEvent* current = box.GetCurrentEvent();
        CEventListHost host(*this);
        // The paste starts at the current row's original time. Without a current row, or with a
        // time below 0, it starts at 0.
        PasteIntoTrack(m_track, current != nullptr ? std::max(0, current->GetOriginalAbsoluteTime()) : 0, host);
    });
    OnUpdateCommand(kCmdPaste, [this](CCmdUI& ui) { ui.Enable(CanPaste()); });
    // Paste Special: into the track (or a new one) at the current row's time, as the dialog says.
    OnCommand(kCmdPasteSpecial, [this]() {
        if (!CanPaste()) return;
        CMidiEventListBox& box = m_list->GetBox();
        box.FinishEdit();
        CMidiTrack* track = m_track;
        const CMidiTrackEvent* current = box.GetCurrentEvent();
        CMidiPasteDialog dialog(*track->GetPart(), nullptr);
        dialog.SetProposedStart(current != nullptr ? std::max(0, current->GetOriginalAbsoluteTime()) : 0);
        dialog.SetChosenTrack(track);
        dialog.SetTrackMode(1);
        dialog.EnableTrackChoice(false);
        // The conditions are tested again after the dialog, since the track and the clipboard can
        // change while it is open. The kept pointer is used only if it is still the view's track.
        if (dialog.DoModal() != IDOK || !CanPaste() || m_track != track) return;
        CEventListHost host(*this);
        PasteSpecialIntoTrack(track, dialog.GetStartTick(), dialog.GetRepetitions(),
                              CMidiPasteDialog::ClipboardMode(dialog.GetPasteMode()),
                              dialog.GetPasteMode() == CMidiPasteDialog::kPasteNewTrack, host);
    });
    OnUpdateCommand(kCmdPasteSpecial, [this](CCmdUI& ui) { ui.Enable(CanPaste()); });
    OnCommand(kCmdVelocityDuration, [this]() {
        // The edit is finished before the test, so the test sees the track and the selection as
        // the edit leaves them.
        m_list->GetBox().FinishEdit();
        if (!CanEditSelection()) return;
        CMidiVelocityDurationDialog dialog;
        if (dialog.DoModal() != IDOK || !CanEditSelection()) return;
        CEventListHost host(*this);
        // The dialog gives percentages and the command takes factors: 150 becomes 1.5, and 100
        // changes nothing.
        ScaleTrackVelocityDuration(m_track, dialog.GetVelocityPercent() / 100.0, dialog.GetDurationPercent() / 100.0, host);
    });
    OnUpdateCommand(kCmdVelocityDuration, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    // Snap to: the grid, then the selected events snapped to it.
    for (int id = kCmdSnapFirst; id <= kCmdSnapLast; ++id) {
        OnCommand(id, [this, id]() {
            CMidi* midi = GetMidi();
            if (midi == nullptr) return;
            // The grid is set before the selection is tested, so the command changes the grid even
            // when no event can be snapped.
            midi->SetSnapCommand(id);
            m_list->GetBox().FinishEdit();
            if (!CanEditSelection()) return;
            CEventListHost host(*this);
            SnapTrackSelection(m_track, midi->GetSnapGrid(), host);
        });
    }
    OnCommand(kCmdDeleteTrack, [this]() {
        CMidi* midi = GetMidi();
        CUndoTransaction* transaction = midi != nullptr ? midi->GetUndoManager() : nullptr;
        // Kept in a local, because handling the removal hint resets m_track while DeleteTrack is
        // still running.
        CMidiTrack* track = m_track;
        if (track == nullptr || transaction == nullptr || transaction->IsOpen() || IsMidiEditOpen(GetDoc()) ||
            !track->GetPart()->CanDeleteTrack(track))
            return;
        // The open edit belongs to the track about to go, so it is dropped instead of stored.
        m_list->GetBox().EndEdit(false);
        // The track's removal hint moves the window to another track or closes it.
        track->DeleteTrack(*transaction);
        if (GetDocument() != nullptr) GetDocument()->UpdateAllViews(nullptr, qvmidiview::kUpdateAll, nullptr);
    });
    OnUpdateCommand(kCmdDeleteTrack, [this](CCmdUI& ui) {
        ui.Enable(m_track != nullptr && !IsMidiEditOpen(GetDoc()) && m_track->GetPart()->CanDeleteTrack(m_track));
    });
    OnCommand(kCmdFileSettings, [this]() {
        if (m_track != nullptr && m_track->GetPart() != nullptr) OpenFileSettings(*m_track->GetPart());
    });
    OnUpdateCommand(kCmdFileSettings, [this](CCmdUI& ui) { ui.Enable(m_track != nullptr); });
    OnCommand(kCmdNextPage, [this]() { ShowNextTrack(true); });
    OnCommand(kCmdPreviousPage, [this]() { ShowNextTrack(false); });
    // Both command handlers keep their own copy of this lambda, so it outlives the constructor; it
    // captures nothing but the view.
    const auto undoOrRedo = [this](bool undo) {
        CQuavertine4Doc* doc = GetDoc();
        if (doc == nullptr || IsMidiEditOpen(doc)) return;
        // An open edit is dropped: the step taken back may take its event.
        m_list->GetBox().EndEdit(false);
        if (CQuavertine4View::StepHistory(*doc, undo, 1)) doc->UpdateAllViews(nullptr, 0, nullptr);
    };
    OnCommand(kCmdUndo, [undoOrRedo]() { undoOrRedo(true); });
    OnCommand(kCmdRedo, [undoOrRedo]() { undoOrRedo(false); });
    OnUpdateCommand(kCmdUndo, [this](CCmdUI& ui) {
        ui.Enable(GetDoc() != nullptr && !IsMidiEditOpen(GetDoc()) && GetDoc()->GetHistory().CanUndo());
    });
    OnUpdateCommand(kCmdRedo, [this](CCmdUI& ui) {
        ui.Enable(GetDoc() != nullptr && !IsMidiEditOpen(GetDoc()) && GetDoc()->GetHistory().CanRedo());
    });
}

CMidiEventList::~CMidiEventList() = default;

// The common condition for deleting, cutting, scaling and snapping. Besides an editable track and
// at least one selected row, it asks that no MIDI edit is open on the document.
bool CMidiEventList::CanEditSelection() const {
    CMidiEventListBox& box = m_list->GetBox();
    return m_track != nullptr && box.GetValueMode() == 1 && box.IsTrackEditable() && box.GetSelectedCount() > 0 &&
           !IsMidiEditOpen(GetDoc());
}

// Unlike CanEditSelection this asks for a filled clipboard and not for a selected row, as a paste
// can go in at time 0.
bool CMidiEventList::CanPaste() const {
    CMidiEventListBox& box = m_list->GetBox();
    return m_track != nullptr && box.GetValueMode() == 1 && box.IsTrackEditable() && !IsMidiEditOpen(GetDoc()) &&
           !CMidiClipboard::Get().IsEmpty();
}

void CMidiEventList::NewEvent() {
    if (IsMidiEditOpen(GetDoc())) return;
    m_list->GetBox().NewEvent();
    m_list->viewport()->update();
}

void CMidiEventList::DeleteSelection() {
    CMidiEventListBox& box = m_list->GetBox();
    box.FinishEdit();
    if (!CanEditSelection()) return;
    CEventListHost host(*this);
    // The deletion reports through the host, which can lead back into this list by way of the
    // document while the command still runs; the box is marked busy for that time.
    box.SetBusy(true);
    DeleteTrackSelection(m_track, host);
    box.SetBusy(false);
    m_list->viewport()->update();
}

// Null without a document or with one of another type, so callers have to test it.
CQuavertine4Doc* CMidiEventList::GetDoc() const { return dynamic_cast<CQuavertine4Doc*>(GetDocument()); }

CMidi* CMidiEventList::GetMidi() const { return GetDoc() != nullptr ? GetDoc()->GetMidi() : nullptr; }

// The edit is dropped while the box still has its old track, and the refill comes last, when the
// box knows the new one. A null track gives an empty title suffix.
void CMidiEventList::SetTrack(CMidiTrack* track) {
    m_track = track;
    m_list->GetBox().EndEdit(false);
    m_list->GetBox().SetTrack(track);
    UpdateTitle();
    OnMidiUpdate(nullptr, qvmidiview::kUpdateAll, nullptr);
}

void CMidiEventList::SetScrollWhenPlaying(bool on) {
    // The flag is set directly, because setChecked does not run the handler of the box.
    m_scrollWhenPlaying = on;
    m_scrollCheck->setChecked(on);
}

void CMidiEventList::SyncFilterChecks() {
    const uint16_t filter = m_list->GetBox().GetFilter();
    m_filters[0]->setChecked((filter & CMidiEventListBox::kFilterNoteOn) != 0);
    m_filters[1]->setChecked((filter & CMidiEventListBox::kFilterNoteOff) != 0);
    m_filters[2]->setChecked((filter & CMidiEventListBox::kFilterControlGroup) != 0);
    m_filters[3]->setChecked((filter & CMidiEventListBox::kFilterMeta) != 0);
    m_filters[4]->setChecked((filter & CMidiEventListBox::kFilterSysEx) != 0);
    m_scrollCheck->setChecked(m_scrollWhenPlaying);
}

void CMidiEventList::OnInitialUpdate() {
    CMidi* midi = GetMidi();
    // Without a score only the written values are shown, whatever mode the view had before.
    if (midi != nullptr && midi->GetScore() == nullptr) SetValueMode(qvmidiview::kWrittenValues);
    m_list->GetBox().SetValueMode(GetValueMode());
    // From here on resizeEvent lays the controls out; earlier size changes are skipped, and the
    // call below makes up for them.
    m_initialized = true;
    Layout();
    SyncFilterChecks();
    // A window opened without a track shows the first track that holds events.
    if (m_track == nullptr && midi != nullptr) {
        CMidiTrack* first = midi->GetFirstTrack();
        for (CMidiTrack* track = first; track != nullptr; track = midi->GetNextTrack(track)) {
            // If no track passes this test, first is still the very first track and that one is
            // shown.
            if (track->GetLastEventTick() > 0) {
                first = track;
                break;
            }
            // Ends the search when the next track is the first again, so it stops for a list that
            // runs in a circle as well as for one that ends in null.
            if (midi->GetNextTrack(track) == midi->GetFirstTrack()) break;
        }
        if (first != nullptr) {
            SetTrack(first);
            // SetTrack has already refilled the table.
            return;
        }
    }
    Refill();
}

void CMidiEventList::Refill() {
    // The mode is handed over before the refill, so the rows are built with the view's present
    // mode.
    m_list->GetBox().SetValueMode(GetValueMode());
    m_list->GetBox().Refill();
    m_list->viewport()->update();
}

void CMidiEventList::UpdateTitle() {
    CQuavertine4Doc::SetFrameTitleSuffix(this, m_track != nullptr ? m_track->GetDisplayName(false) : std::string());
}

void CMidiEventList::ShowNextTrack(bool forward) {
    CMidi* midi = GetMidi();
    if (midi == nullptr || m_track == nullptr) return;
    CMidiTrack* track = forward ? midi->GetNextTrack(m_track) : midi->GetPreviousTrack(m_track);
    // Past the last track of the last part comes the first of the first, and back.
    if (track == nullptr && forward) track = midi->GetFirstTrack();
    if (track == nullptr && !forward) {
        // Walks through all tracks, so that track is left on the last one. With tracks A, B and C,
        // going back from A leads to C.
        for (CMidiTrack* t = midi->GetFirstTrack(); t != nullptr; t = midi->GetNextTrack(t)) track = t;
    }
    if (track != nullptr) SetTrack(track);
}

void CMidiEventList::OnUpdate(CView* sender, long hint, void* object) {
    // The document's hints carry their hint object (MidiHints.h), or none.
    OnMidiUpdate(nullptr, static_cast<int32_t>(hint), static_cast<const CMidiHint*>(object));
}

// A hint whose object has another type than its code calls for, or that is null, fails the casts
// and is ignored.
void CMidiEventList::OnMidiUpdate(CMidiView*, int32_t code, const CMidiHint* hint) {
    CMidiEventListBox& box = m_list->GetBox();
    switch (code) {
    case qvmidiview::kUpdateAll: Refill(); break;
    case CPlayTimeHint::kCode:
        if (const auto* time = dynamic_cast<const CPlayTimeHint*>(hint);
            time != nullptr && m_scrollWhenPlaying && m_track != nullptr && m_track->GetPart() != nullptr) {
            // A playing time is translated into the time of this track's part before the table
            // scrolls to it.
            box.ScrollToTime(time->GetPartTime(m_track->GetPart()->GetPartIndex()));
            m_list->viewport()->update();
        }
        break;
    case CMidiHint::kTrackRemoving:
        // This hint comes while the track can still be asked for its neighbours: the next track is
        // preferred, then the previous one.
        if (hint != nullptr && hint->GetObject() == m_track) {
            CMidi* midi = GetMidi();
            CMidiTrack* next = midi != nullptr ? midi->GetNextTrack(m_track) : nullptr;
            if (next == nullptr && midi != nullptr) next = midi->GetPreviousTrack(m_track);
            // A track that is its own neighbour is the only one left, so there is nothing to move
            // to.
            if (next == m_track) next = nullptr;
            box.EndEdit(false);
            m_track = nullptr;
            // The box lets go of the old track before a new one is set or the frame is closed.
            box.SetTrack(nullptr);
            if (next != nullptr) {
                SetTrack(next);
            } else if (auto* frame = GetParentFrame()) {
                frame->DestroyFrame();
            }
        }
        break;
    case CMidiHint::kTrackRemoved:
    case CMidiHint::kTrackInserted: UpdateTitle(); break;
    case qvmidiview::kUpdateSelection:
        // The selection is taken over from the model first, so that the refilled rows show it.
        box.SyncSelectionFromModel();
        Refill();
        break;
    case qvmidiview::kUpdateSynchronize:
        if (const auto* sync = dynamic_cast<const CSynchronizeHint*>(hint);
            sync != nullptr && sync->GetTick() >= 0 && m_track != nullptr && m_track->GetPart() != nullptr &&
            sync->GetPartIndex() == m_track->GetPart()->GetPartIndex()) {
            box.ScrollToTime(sync->GetTick());
            m_list->viewport()->update();
        }
        break;
    default: break;
    }
}

void CMidiEventList::resizeEvent(QResizeEvent* event) {
    CView::resizeEvent(event);
    if (m_initialized) Layout();
}

void CMidiEventList::OnDraw(QPainter& painter) { painter.fillRect(rect(), QvColour(kFormBackground)); }

void CMidiEventList::Layout() {
    int x = 4;
    for (QCheckBox* check : m_filters) {
        check->adjustSize();
        check->move(x, kFormTop);
        x += check->width() + 8;
    }
    m_scrollCheck->adjustSize();
    m_scrollCheck->move(x + 8, kFormTop);
    // The box was put 8 pixels further right, so adding 24 leaves a gap of 16 before the first
    // button.
    x += m_scrollCheck->width() + 24;
    for (QPushButton* button : {m_new, m_delete, m_apply, m_cancel, m_previous, m_next}) {
        button->adjustSize();
        // The two arrow buttons are narrow. Together the row takes 4 x 60 + 2 x 28 + 6 x 4 = 320
        // pixels.
        const int w = button == m_previous || button == m_next ? 28 : 60;
        button->setGeometry(x, kFormTop - 2, w, 24);
        x += w + 4;
    }
    const int width = std::max(1, this->width());
    // The list takes all the space below the labels, and keeps a size of at least 1 by 1 in a very
    // small window.
    m_list->setGeometry(0, kListTop, width, std::max(1, height() - kListTop));
    // Columns in the table's client coordinates; the last label runs to the right edge.
    const int frame = m_list->frameWidth();
    int left = 0;
    CMidiEventListBox& box = m_list->GetBox();
    for (size_t c = 0; c < kColumnWidths.size(); ++c) {
        const int w = kColumnWidths[c];
        box.SetColumn(static_cast<int>(c), left, left + w);
        // The labels are children of the view and not of the table, so the table's frame width is
        // added to line them up with the columns. In a view 800 wide the last label, with left at
        // 336, is 800 - 336 - 8 = 456 wide.
        m_labels[c]->setGeometry(frame + left + 4, kLabelTop, c + 1 == kColumnWidths.size() ? width - left - 8 : w - 4, 16);
        // After the last round left is 378, the sum of the widths, and the hidden columns continue
        // from there: column 6 runs from 378 to 438.
        left += w;
    }
    // The hidden columns of the longer events follow the last label's.
    for (int c = 6; c < CMidiEventListBox::kColumnCount; ++c) box.SetColumn(c, left + (c - 6) * 60, left + (c - 5) * 60);
}
