/*
 * Forms the window side of the MIDI views. It owns the logic object that a derived class makes in
 * CreateLogic, passes Qt's mouse, focus, size and paint events to it, and offers it scrolling,
 * status text, cursor shapes, a timer, audition and scrubbing in return. The logic exists only
 * after OnInitialUpdate and only with a MIDI, so the handlers test for it. Changes go out through
 * UpdateAllViews or NotifyMidiViews and come back into each view's OnUpdate. The zoom mode and the
 * shuttle switch are common to all these windows, not kept per window.
 */
#include "app/midiviews/MidiScrView.h"

#include <QCursor>
#include <QFocusEvent>
#include <QMetaObject>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiEventDialog.h"
#include "app/dialogs/MidiFileDialog.h"
#include "app/dialogs/MidiSelectionDialog.h"
#include "app/dialogs/MidiSystemDialog.h"
#include "app/frames/MainFrame.h"
#include "app/frames/MidiFrame.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/palettes/PaletteManager.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "app/view/ScoreView.h"
#include "midi/events/MidiTrackEvent.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "midi/views/MidiViewBase.h"
#include "midi/views/MidiViewRects.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtDC.h"
#include "score/containers/Score.h"

namespace {
// The period of the drag's auto-scroll (the system's shortest is asked for).
constexpr int kAutoScrollPeriod = 10;
// The edit-mode bits zoom mode stands in for, and those it found when it was entered.
constexpr uint32_t kZoomModeMask = 0x30BF58;
constexpr uint32_t kZoomStillOn = 0x100000;
// Filled when zoom mode is entered and read when it is left. One value is enough because the edit
// mode itself is shared by all windows.
uint32_t g_bitsBeforeZoom = 0;
bool g_shuttleOn = false;
}  // namespace

CMidiScrView::CMidiScrView() {
    // Without mouse tracking Qt reports moves only while a button is down, and the cursor would
    // not follow what lies under the pointer.
    setMouseTracking(true);
    m_autoScroll.setInterval(kAutoScrollPeriod);
    QObject::connect(&m_autoScroll, &QTimer::timeout, this, [this]() {
        if (m_logic != nullptr) m_logic->OnAutoScrollTimer();
    });
    RegisterCommands();
}

// The logic was given this window by reference, so its drag is abandoned and it is destroyed here,
// while the window and its members still exist. The timer is stopped first so that it cannot call
// into a logic that is going away.
CMidiScrView::~CMidiScrView() {
    m_autoScroll.stop();
    if (m_logic) m_logic->AbandonDrag();
    m_logic.reset();
}

// Null when the document is of another type or there is none; GetMidi passes that on as a null
// MIDI.
CQuavertine4Doc* CMidiScrView::GetMidiDocument() const { return dynamic_cast<CQuavertine4Doc*>(GetDocument()); }

CMidi* CMidiScrView::GetMidi() const {
    CQuavertine4Doc* document = GetMidiDocument();
    return document != nullptr ? document->GetMidi() : nullptr;
}

void CMidiScrView::RegisterCommands() {
    OnCommand(kCmdShowActualPlayback, [this]() {
        if (m_logic == nullptr) return;
        // Switches between the two value modes, then refreshes this view's logic so that it shows
        // the other values.
        m_logic->SetValueMode(m_logic->IsWrittenMode() ? qvmidiview::kPerformedValues : qvmidiview::kWrittenValues);
        m_logic->OnUpdate(qvmidiview::kUpdateAll, nullptr);
    });
    OnUpdateCommand(kCmdShowActualPlayback, [this](CCmdUI& ui) {
        CQuavertine4Doc* document = GetMidiDocument();
        // Needs a score as well as a MIDI, so a document with a MIDI alone cannot switch. The
        // check mark stands for performed values, that is, for not being in written mode.
        ui.Enable(m_logic != nullptr && document != nullptr && document->GetScore() != nullptr && document->GetMidi() != nullptr);
        ui.SetCheck(m_logic != nullptr && !m_logic->IsWrittenMode());
    });
    for (int id = kCmdSnapFirst; id <= kCmdSnapLast; ++id) {
        OnCommand(id, [this, id]() {
            // Only stores the grid. The overview and the piano roll register the same ids again
            // with handlers that also snap their selection.
            if (CMidi* midi = GetMidi()) midi->SetSnapCommand(id);
        });
        OnUpdateCommand(id, [this, id](CCmdUI& ui) {
            const CMidi* midi = GetMidi();
            ui.Enable(true);
            // Without a MIDI, id 22404 counts as the current grid and gets the check mark.
            ui.SetCheck((midi != nullptr ? midi->GetSnapCommand() : 22404) == id);
        });
    }
    OnCommand(kCmdSynchronize, []() {
        if (g_pApp != nullptr) g_pApp->SetInternalBool(kSettingSynchronize, !g_pApp->GetInternalBool(kSettingSynchronize));
    });
    OnUpdateCommand(kCmdSynchronize, [](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(g_pApp != nullptr && g_pApp->GetInternalBool(kSettingSynchronize));
    });
    OnCommand(kCmdZoomMode, []() { ToggleZoomMode(); });
    OnUpdateCommand(kCmdZoomMode, [](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(g_PaletteManager.IsModeSet(CPaletteManager::EditZoom));
    });
    OnCommand(kCmdShuttle, []() { ToggleShuttle(); });
    OnUpdateCommand(kCmdShuttle, [](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(g_shuttleOn);
    });
    OnCommand(kCmdSelectDialog, [this]() { OpenSelectionDialog(); });
    OnCommand(kCmdFileSettings, [this]() {
        CMidiPart* part = m_logic != nullptr ? m_logic->GetPart() : nullptr;
        if (part == nullptr || IsMidiEditOpen(GetMidiDocument())) return;
        // The modal dialog would take the mouse release that ends a drag, so the drag is given up
        // before it opens.
        m_logic->AbandonDrag();
        OpenFileSettings(*part);
    });
    OnUpdateCommand(kCmdFileSettings, [this](CCmdUI& ui) { ui.Enable(m_logic != nullptr && m_logic->GetPart() != nullptr); });
    OnCommand(kCmdUndo, [this]() { OnUndoRedo(true); });
    OnCommand(kCmdRedo, [this]() { OnUndoRedo(false); });
    OnUpdateCommand(kCmdUndo, [this](CCmdUI& ui) {
        ui.Enable(GetMidiDocument() && !IsMidiEditOpen(GetMidiDocument()) && GetMidiDocument()->GetHistory().CanUndo());
    });
    OnUpdateCommand(kCmdRedo, [this](CCmdUI& ui) {
        ui.Enable(GetMidiDocument() && !IsMidiEditOpen(GetMidiDocument()) && GetMidiDocument()->GetHistory().CanRedo());
    });
}

void CMidiScrView::OnUndoRedo(bool undo) {
    CQuavertine4Doc* document = GetMidiDocument();
    // A drag's step is still open: taking steps back under it would undo under the dragged note.
    if (document == nullptr || IsMidiEditOpen(document)) return;
    // Goes one step back or forward. If no step was made, the views are not refreshed.
    if (!CQuavertine4View::StepHistory(*document, undo, 1)) return;
    // A null sender means that this view is refreshed too.
    document->UpdateAllViews(nullptr, qvmidiview::kUpdateAll, nullptr);
}

void CMidiScrView::OnInitialUpdate() {
    // The logic is made once, and a repeated call keeps it. Without a MIDI it stays null and the
    // window paints an empty white area.
    if (m_logic == nullptr && GetMidi() != nullptr) m_logic = CreateLogic(GetMidi());
    if (m_logic != nullptr) m_logic->OnInitialUpdate();
    update();
}

void CMidiScrView::OnUpdate(CView* sender, long hint, void* object) {
    // After CloseFrame the window lives on until the queued close runs; updates that arrive in
    // between are dropped.
    if (m_logic == nullptr || m_closing) return;
    // The MIDI codes carry the model's hints; the score's own codes (3 among them) carry none of
    // them and are ignored by the logic.
    const bool carriesHint = hint == CPlayHighlight::kCode || hint == CPlayTimeHint::kCode ||
                             (hint >= CMidiHint::kTrackRemoving && hint <= CMidiHint::kPartInserted) ||
                             hint == qvmidiview::kUpdateSynchronize;
    // The object may be cast to CMidiHint only for the codes tested above. With any other code it
    // can point to something else, so the logic gets null.
    m_logic->OnUpdate(static_cast<int32_t>(hint), carriesHint ? static_cast<const CMidiHint*>(object) : nullptr);
    (void)sender;
}

void CMidiScrView::ZoomIn() {
    if (m_logic != nullptr) m_logic->ZoomIn();
}

void CMidiScrView::ZoomOut() {
    if (m_logic != nullptr) m_logic->ZoomOut();
}

void CMidiScrView::TrackMouse(unsigned flags, int x, int y) {
    CScrView::TrackMouse(flags, x, y);
    if (m_logic == nullptr) return;
    // Without a button down the cursor follows what lies under the pointer. With one down it is
    // left alone here, so that a drag can keep its own shape.
    if (flags == 0) m_logic->OnSetCursor(x, y);
    m_logic->TrackMouse(flags, x, y);
}

bool CMidiScrView::OnScrollBy(int dx, int dy, bool doScroll) {
    const bool scrolled = CScrView::OnScrollBy(dx, dy, doScroll);
    // Only a real horizontal scroll is passed on. A call with doScroll false merely asks, and
    // vertical scrolling concerns neither the panes nor the other views here.
    if (scrolled && doScroll && dx != 0 && m_logic != nullptr) {
        SyncPaneGeometry();
        const CMidiPart* part = m_logic->GetPart();
        if (part != nullptr && IsSynchronizeOn()) {
            // The tick at the left edge of the data area, just right of the headers, is what the
            // views share. With headers 80 wide this is the model position of x = 80.
            const int tick = m_logic->ClientToModel(m_logic->GetHeaderWidth(), 0).x;
            if (tick >= 0) {
                const CSynchronizeHint sync(part->GetPartIndex(), tick);
                // This view is the sender, so it is not told of its own scroll. The hint lies on
                // the stack and is valid only during the call.
                NotifyMidiViews(qvmidiview::kUpdateSynchronize, &sync);
            }
        }
    }
    return scrolled;
}

void CMidiScrView::SetScrollSizes(int width, int height, int lineX, int lineY, int rulerHeight, int headerWidth) {
    SetRulerSizes(rulerHeight, headerWidth);
    CScrView::SetScrollSizes(width, height, lineX, lineY);
}

void CMidiScrView::Invalidate(const TRect* rect) {
    if (rect == nullptr) update();
    else update(QRect(rect->left, rect->top, rect->Width(), rect->Height()));
}

void CMidiScrView::UpdateAllViews(int32_t code, const CMidiHint* hint) {
    // The document passes a plain mutable pointer along, hence the const_cast; OnUpdate turns it
    // back into a pointer to const. The null sender includes this view.
    if (CDocument* document = GetDocument()) document->UpdateAllViews(nullptr, code, const_cast<CMidiHint*>(hint));
}

void CMidiScrView::NotifyMidiViews(int32_t code, const CMidiHint* hint) {
    auto* hintObject = const_cast<CMidiHint*>(hint);
    if (auto* document = dynamic_cast<CQuavertine4Doc*>(GetDocument())) {
        // Unlike UpdateAllViews, this names the window as sender. A document of another type has
        // no separate MIDI notification, so all its views are told instead.
        document->NotifyMidiViews(this, code, hintObject);
    } else if (CDocument* other = GetDocument()) {
        other->UpdateAllViews(this, code, hintObject);
    }
}

void CMidiScrView::SetStatusText(int pane, const std::string& text) {
    // The text is kept per view even when there is no main frame, and GetStatusText reads it from
    // there.
    if (pane >= 0 && pane < static_cast<int>(m_status.size())) m_status[static_cast<size_t>(pane)] = text;
    CMainFrame* frame = g_pApp != nullptr ? g_pApp->GetMainFrame() : nullptr;
    if (frame != nullptr) frame->GetQVStatusBar().SetPaneText(pane, text);
}

const std::string& CMidiScrView::GetStatusText(int pane) const {
    // A reference is returned, so the answer for an unknown pane needs a string that outlives the
    // call.
    static const std::string none;
    return pane >= 0 && pane < static_cast<int>(m_status.size()) ? m_status[static_cast<size_t>(pane)] : none;
}

void CMidiScrView::SetTitleSuffix(const std::string& text) { CQuavertine4Doc::SetFrameTitleSuffix(this, text); }

void CMidiScrView::SyncPaneGeometry() {
    if (auto* frame = dynamic_cast<CMidiFrame*>(GetParentFrame())) frame->SyncPaneGeometry(this);
}

void CMidiScrView::SyncPaneTrack() {
    if (auto* frame = dynamic_cast<CMidiFrame*>(GetParentFrame())) frame->SyncPaneTrack(this);
}

void CMidiScrView::SyncShowActualPlayback() {
    if (auto* frame = dynamic_cast<CMidiFrame*>(GetParentFrame())) frame->SyncShowActualPlayback(this);
}

void CMidiScrView::CloseFrame() {
    // Set before the frame is looked up, so that updates stop at once. The close is queued because
    // the caller is often running inside this window, and an immediate close could destroy it
    // under that code. With the frame as context, the call is dropped if the frame goes first.
    m_closing = true;
    CMDIChildWnd* frame = GetParentFrame();
    if (frame == nullptr) return;
    QMetaObject::invokeMethod(frame, [frame]() { frame->close(); }, Qt::QueuedConnection);
}

void CMidiScrView::SetCursorShape(EMidiCursor cursor) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
        case EMidiCursor::kSizeWE: shape = Qt::SizeHorCursor; break;
        case EMidiCursor::kSizeNS: shape = Qt::SizeVerCursor; break;
        case EMidiCursor::kSizeNWSE: shape = Qt::SizeFDiagCursor; break;
        case EMidiCursor::kSizeNESW: shape = Qt::SizeBDiagCursor; break;
        case EMidiCursor::kSizeAll: shape = Qt::SizeAllCursor; break;
        case EMidiCursor::kZoom: shape = Qt::CrossCursor; break;
        case EMidiCursor::kArrow: break;
    }
    setCursor(shape);
}

void CMidiScrView::SetToolTip(const std::string& text) {
    const QString tip = QString::fromLatin1(text.c_str());
    // An unchanged text leaves the widget alone, so repeated calls during mouse moves cost little.
    // The bytes are read as Latin-1.
    if (toolTip() == tip) return;
    setToolTip(tip);
}

void CMidiScrView::SetAutoScrollTimer(bool on) {
    if (on) m_autoScroll.start();
    else m_autoScroll.stop();
}

void CMidiScrView::AuditionNote(int pitch, int32_t duration, const CMidiInstrument* instrument, bool hold) {
    CMidiPlayback* playback = GetMidiPlayback(true);
    if (playback == nullptr) return;
    playback->AuditionNote(pitch, duration, hold, instrument);
    // Polled until its time is up, also when nothing plays: else the note would sound on.
    KeepPlaybackPolled();
}

void CMidiScrView::StopAuditionNote() {
    if (CMidiPlayback* playback = GetMidiPlayback(false)) playback->StopAuditionNote();
}

bool CMidiScrView::IsShuttleSwitchOn() { return g_shuttleOn; }

void CMidiScrView::ToggleShuttle() {
    g_shuttleOn = !g_shuttleOn;
    // Switching on needs nothing more. Switching off visits every open document, since the switch
    // is shared and any MIDI view may still show a cursor.
    if (g_shuttleOn || g_pApp == nullptr) return;
    // Off: the play cursors the shuttle left go.
    for (CDocument* document : g_pApp->GetOpenDocuments()) {
        for (CView* view : document->GetViews()) {
            auto* midiView = dynamic_cast<CMidiScrView*>(view);
            // Views of other kinds and windows whose logic was not made yet have no play cursor to
            // clear.
            if (midiView == nullptr || midiView->m_logic == nullptr) continue;
            midiView->m_logic->MovePlayCursor(-1, true, 1);
            midiView->update();
        }
    }
}

bool CMidiScrView::IsShuttleOn() const { return g_shuttleOn; }

bool CMidiScrView::IsScrubbing() const {
    CMidi* midi = GetMidi();
    CMidiPlayback* playback = GetMidiPlayback(false);
    // Playback of another document's MIDI does not count as scrubbing in this view, and neither
    // does ordinary playback of this one, which fails the session test below.
    if (midi == nullptr || playback == nullptr || !playback->IsPlaying() || playback->GetSessionMidi() != midi) return false;
    const CMidiPlaybackSession* session = playback->GetSession(midi, false);
    return session != nullptr && session->IsScrubMode();
}

void CMidiScrView::StartScrub(int32_t tick) {
    CMidi* midi = GetMidi();
    CMidiPlayback* playback = GetMidiPlayback(true);
    if (midi == nullptr || playback == nullptr) return;
    CMidiPlaybackSession* session = playback->GetSession(midi, true);
    if (session == nullptr) return;
    // The first call sets the session up and starts it; while scrubbing is already on, a call only
    // moves the position.
    if (!IsScrubbing()) {
        midi->ResetPlayback();
        if (playback->GetSessionMidi() != midi) playback->SetSession(session);
        // Scrub mode and position are set before the start, so that the session does not begin as
        // ordinary playback from its old place.
        session->SetScrubMode(true);
        session->SetPosition(tick);
        // A failed start takes the mode back, or the next ordinary playback would find the session
        // still in scrub mode.
        if (!playback->StartSession()) session->SetScrubMode(false);
        KeepPlaybackPolled();
        return;
    }
    session->SetPosition(tick);
}

void CMidiScrView::ScrubTo(int32_t tick) {
    CMidiPlayback* playback = GetMidiPlayback(false);
    CMidiPlaybackSession* session = playback != nullptr ? playback->GetSession(GetMidi(), false) : nullptr;
    // Moves that arrive before the start or after the end of a scrub are ignored.
    if (session != nullptr && IsScrubbing()) session->ScrubTo(tick);
}

void CMidiScrView::EndScrub() {
    CMidi* midi = GetMidi();
    CMidiPlayback* playback = GetMidiPlayback(false);
    CMidiPlaybackSession* session = playback != nullptr ? playback->GetSession(midi, false) : nullptr;
    if (session == nullptr || !IsScrubbing()) return;
    // The time is read before the playback is reset and put back afterwards, so the position stays
    // where the scrub ended.
    const int32_t at = session->GetCurrentTime();
    midi->ResetPlayback();
    session->SetScrubMode(false);
    session->SetPosition(at);
}

bool CMidiScrView::IsSynchronizeOn() const {
    return g_pApp != nullptr && g_pApp->GetInternalBool(kSettingSynchronize);
}

COLORREF CMidiScrView::GetChannelColour(int channel) const {
    constexpr int32_t kPrefChannelColour = 1284;
    // The mask keeps the offset within sixteen preference ids: channel 17 takes the colour of
    // channel 1.
    return g_pApp != nullptr ? g_pApp->GetPrefDword(kPrefChannelColour + (channel & 0x0F)) : CMidiRect_DefaultFill;
}

bool CMidiScrView::IsZoomMode() const { return g_PaletteManager.IsModeSet(CPaletteManager::EditZoom); }

void CMidiScrView::ToggleZoomMode() {
    if (!g_PaletteManager.IsModeSet(CPaletteManager::EditZoom)) {
        // Only the bits that zoom mode replaces are saved; the rest of the edit mode is not
        // touched in either direction.
        g_bitsBeforeZoom = g_PaletteManager.GetEditMode() & kZoomModeMask;
        g_PaletteManager.SetEditModeBits(kZoomModeMask, CPaletteManager::EditZoom);
    } else {
        g_PaletteManager.SetEditModeBits(kZoomModeMask, g_bitsBeforeZoom);
        // If the restored bits still read as zoom, for example because zoom was already among
        // them, another bit is set in their place so that the toggle really leaves the mode.
        if (g_PaletteManager.IsModeSet(CPaletteManager::EditZoom)) g_PaletteManager.SetEditModeBits(kZoomStillOn, kZoomStillOn);
    }
    // The mode applies everywhere, so the views of all open documents are updated, not just this
    // window.
    if (g_pApp != nullptr)
        for (CDocument* document : g_pApp->GetOpenDocuments()) document->UpdateAllViews(nullptr, 0, nullptr);
}

QImage CMidiScrView::RenderClient() {
    const TRect client = GetClientRect();
    // A QImage without width or height is null and cannot be painted on, so each side is at least
    // 1.
    QImage image(std::max(1, client.Width()), std::max(1, client.Height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    if (m_logic != nullptr) {
        // The device context lives in this inner block and is gone before the image is returned.
        CQtDC dc(image);
        m_logic->OnDraw(dc);
    }
    return image;
}

void CMidiScrView::paintEvent(QPaintEvent*) {
    // The whole client area is drawn anew, whatever part Qt asked for, and copied to the screen in
    // one piece.
    m_buffer = RenderClient();
    QPainter painter(this);
    painter.drawImage(0, 0, m_buffer);
}

void CMidiScrView::resizeEvent(QResizeEvent* event) {
    CScrView::resizeEvent(event);
    if (m_logic != nullptr) m_logic->UpdateExtent();
}

void CMidiScrView::mousePressEvent(QMouseEvent* event) {
    if (m_logic == nullptr) return;
    const QPoint at = event->position().toPoint();
    // The focus is needed for the drag as well: focusOutEvent, which abandons a drag when another
    // window steps in, only comes to a widget that had it.
    setFocus();
    if (event->button() == Qt::LeftButton) m_logic->OnLButtonDown(at.x(), at.y());
    else if (event->button() == Qt::RightButton) m_logic->OnRButtonDown(at.x(), at.y());
}

void CMidiScrView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_logic == nullptr) return;
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) m_logic->OnLButtonUp(at.x(), at.y());
    else if (event->button() == Qt::RightButton) m_logic->OnRButtonUp(at.x(), at.y());
    // The release may have changed what lies under the pointer, so the cursor is chosen again
    // without waiting for a move.
    m_logic->OnSetCursor(at.x(), at.y());
}

void CMidiScrView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (m_logic == nullptr || event->button() != Qt::LeftButton || IsZoomMode() || m_logic->IsTracking()) return;
    const QPoint at = event->position().toPoint();
    // The corner cell above the headers: the file's settings.
    if (at.x() < m_logic->GetHeaderWidth() && at.y() < m_logic->GetRulerHeight()) {
        if (CMidiPart* part = m_logic->GetPart()) {
            m_logic->AbandonDrag();
            OpenFileSettings(*part);
        }
        return;
    }
    // Performed values cannot be edited, and the headers have no event of their own. With headers
    // 80 wide and a ruler 20 high, (40, 10) was the corner above, (40, 100) ends here and (200,
    // 100) goes on.
    if (!m_logic->IsWrittenMode() || at.x() < m_logic->GetHeaderWidth()) return;
    // Refreshes the hot rectangle for this very position before it is read on the next line.
    m_logic->OnSetCursor(at.x(), at.y());
    const CMidiRect* hot = m_logic->GetHotRect();
    CMidiTrackEvent* target = hot != nullptr ? hot->GetEvent() : nullptr;
    const CMidiMeasure* measure = target != nullptr ? target->GetMeasure() : nullptr;
    const CMidiTrack* track = measure != nullptr ? measure->GetTrack() : nullptr;
    // Program changes are marked in the ruler, every other event in the data area.
    const bool inRuler = at.y() < m_logic->GetRulerHeight();
    const bool program = target != nullptr && target->GetStatus() == CMidiTrackEvent::kStatusProgramChange;
    // Both must be true or both false: a program change clicked in the ruler, or another event
    // clicked in the data area. A note that is hot while the click is in the ruler falls through
    // to the measure settings.
    if (track != nullptr && track->IsEditable() && inRuler == program) {
        m_logic->AbandonDrag();
        OpenEventDialog(*target, qvmidiview::kWrittenValues, true);
        return;
    }
    if (!inRuler) return;
    // Elsewhere in the ruler: the settings of the measure column under the click.
    CMidiPart* part = m_logic->GetPart();
    // A position left of the start counts as tick 0.
    const int32_t tick = std::max(0, m_logic->ClientToModel(at.x(), at.y()).x);
    if (CMidiSystem* system = part != nullptr ? part->FindSystemAt(tick, false) : nullptr) {
        m_logic->AbandonDrag();
        OpenSystemDialog(*system);
    }
}

// A window that takes the input in the middle of a drag (a message box) keeps its release: the
// drag's open edit is closed, so that undo and the autosave go on.
void CMidiScrView::focusOutEvent(QFocusEvent* event) {
    CScrView::focusOutEvent(event);
    // A pop-up such as a menu takes the focus only for a while, so it leaves the drag alone.
    if (m_logic != nullptr && event->reason() != Qt::PopupFocusReason) m_logic->AbandonDrag();
}

void CMidiScrView::leaveEvent(QEvent* event) {
    CScrView::leaveEvent(event);
    if (m_logic != nullptr) m_logic->OnMouseLeave();
}

void CMidiScrView::OpenSelectionDialog() {
    CMidi* midi = GetMidi();
    if (midi == nullptr) return;
    // Four voices in the voice colours with a score, else sixteen channels in theirs.
    std::vector<COLORREF> colours;
    if (midi->GetScore() != nullptr) {
        for (int i = 0; i < 4; ++i) colours.push_back(g_pApp != nullptr ? g_pApp->GetPrefDword(kPrefVoiceColourFirst + i) : 0);
    } else {
        for (int i = 0; i < 16; ++i) colours.push_back(GetChannelColour(i));
    }
    // The colours are moved into the dialog, so the local vector must not be used after this line.
    CMidiSelectionDialog dialog(*midi, GetLogic(), std::move(colours));
    // The selection changes nothing in the notes, so the narrower update code is sent, and only
    // after OK.
    if (dialog.DoModal() == IDOK) UpdateAllViews(qvmidiview::kUpdateSelection, nullptr);
}
