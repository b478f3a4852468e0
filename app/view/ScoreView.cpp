/*
 * Shows one score document in a scrolling, zooming window and carries out its print, preview,
 * export and page image commands. Views of one frame can form a pair, a score pane and an image
 * pane, which copy each other's zoom and scrolling. OnUpdate builds the editor once there is a
 * score and reacts to document hints; most changes just mark the picture as old, and paintEvent
 * then has Render redraw m_buffer. While the document is busy its score is not drawn, and a timer
 * waits for the end. Printing uses a painter of its own between BeginPrinting and EndPrinting, so
 * the screen's painter is left alone.
 */
#include "app/view/ScoreView.h"

#include <QBuffer>
#include <QColor>
#include <QDialog>
#include <QMarginsF>
#include <QMouseEvent>
#include <QPageSize>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <vector>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/frames/EMFSplitter.h"
#include "app/frames/MainFrame.h"
#include "app/jobs/ProgressJob.h"
#include "app/palettes/PaletteManager.h"
#include "app/shell/Quavertine4App.h"
#include "dialogs/AssociateDlg.h"
#include "dialogs/EMFSystemDlg.h"
#include "dialogs/SummaryAfterRecogDlg.h"
#include "edit/ProgramProperties.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/synth/MidiTimeline.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "platform/audio/FluidSynthesizer.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/Region.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtColour.h"
#include "platform/qt/QtDC.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/PageImageList.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/symbols/notes/NoteBaseChunk.h"

namespace {

constexpr unsigned kIdsPartStatus = 24694;
constexpr unsigned kIdsPageStatus = 24695;
constexpr unsigned kIdsPleaseWait = 63056;
constexpr unsigned kIdsUnnamed = 63527;
constexpr unsigned kIdsNothingToPrint = 63641;
constexpr unsigned kIdsPrintFailed = 63642;
constexpr unsigned kIdsRetrievedFile = 50036;
constexpr unsigned kIdsPdfNotWritten = 63643;
constexpr unsigned kIdsWaveNotWritten = 63644;
constexpr int kPrefPageUnits = 48;
constexpr int kPrefPrintColours = 1539;
constexpr int kDocPrefRehearsalMarks = 8224;
constexpr int kPrintArrangement = 4;
// The main frame's tool-bar modes of the score view and of its print preview.
constexpr int kFrameMainView = 1;
constexpr int kFramePrintPreview = 4;
// Both constants describe the same score unit, 9144 / 2.54 = 3600, so neither can change without
// the other.
constexpr double kScoreUnitsPerInch = 9144.0;
constexpr double kScoreUnitsPerCm = 3600.0;

int PageUnits() {
    return PreferenceInt(GetProgramProperties(), kPrefPageUnits, 0);
}

// The text from the string table is used as the printf format, so it must hold conversions for at
// most two ints, in this order. Longer results are cut at 63 characters.
std::string Format(unsigned id, int a, int b) {
    std::string format = QvLoadString(id);
    char text[64];
    std::snprintf(text, sizeof text, format.c_str(), a, b);
    return text;
}

CQuavertine4View::TFrameModeHook& FrameModeHook() {
    static CQuavertine4View::TFrameModeHook hook;
    return hook;
}

// The main frame's bars follow the view's mode; a test may stand in for the frame.
void SetFrameMode(const QWidget& view, int mode, bool force) {
    // A hook, when set, takes the call in place of the frame. With no hook and no CMainFrame as
    // the window, nothing happens.
    if (FrameModeHook()) {
        FrameModeHook()(mode, force);
    } else if (auto* frame = dynamic_cast<CMainFrame*>(view.window())) {
        frame->SetToolbarMode(mode, force);
    }
}

}  // namespace

// What the preview has to give back on leaving. Whether m_preview holds one of these is also the
// view's only sign that it is in the preview.
struct CQuavertine4View::TPreviewState {
    // Size of the first pane before the preview; 0 means that the frame was not split.
    int paneSize = 0;
    double zoom = 0;
    int32_t layoutMode = 0;
    uint32_t editMode = 0;
    int selectedTool = 0;
    TPoint scroll;
    bool showScanView = false;
};

CQuavertine4View::CQuavertine4View() {
    m_topRuler.SetView(this);
    m_leftRuler.SetView(this);
    SetRulerSizes(kRulerSize, kRulerSize);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // Asks each second whether the document is ready; OnTimer then stops the timer and puts the
    // questions that follow opening.
    SetTimer(kTimerReady, 1000);
    OnCommand(kCmdFilePrint, [this]() { OnFilePrint(); });
    OnCommand(kCmdFilePrintDirect, [this]() { OnFilePrint(); });
    OnCommand(kCmdPrintPreview, [this]() { OnPrintPreview(); });
    // Unavailable while the view is already in the preview.
    OnUpdateCommand(kCmdPrintPreview, [this](CCmdUI& ui) { ui.Enable(m_preview == nullptr); });
    OnCommand(kCmdReturnToMainView, [this]() { OnReturnToMainView(); });
    OnCommand(kCmdPageSetup, [this]() { OnPageSetup(); });
    OnCommand(kCmdAssociateImages, [this]() { OnAssociateImageFiles(); });
    for (int command : {CZoomWnd::kCmdZoomNormal, CZoomWnd::kCmdZoom50, CZoomWnd::kCmdZoom25, CZoomWnd::kCmdShow})
        OnCommand(command, [this, command]() { OnScanViewCommand(command); });
    CZoomWnd::Get().CreateScanWindow();
    OnCommand(kCmdDocumentPreferences, [this]() { OnDocumentPreferences(); });
    OnCommand(kCmdSaveAsPdf, [this]() { OnSaveAsPdf(); });
    OnCommand(kCmdSaveAsWave, [this]() { OnSaveAsWave(); });
    OnCommand(kCmdSaveAndOpenMusicXml, [this]() { OnSaveAndOpenMusicXml(); });
    // The command keeps its handler but is shown disabled.
    OnUpdateCommand(kCmdSaveAndOpenMusicXml, [](CCmdUI& ui) { ui.Enable(false); });
    RegisterInputCommands();
    RegisterDialogCommands();
    // Move events are wanted without a button held too, for the position in the status bar and for
    // the scan window.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

CQuavertine4View::~CQuavertine4View() {
    // The scan view window drops its page once no view uses it.
    CZoomWnd& scan = CZoomWnd::Get();
    if (scan.UnfollowView(this) == 0) {
        scan.SetImage(nullptr, 0);
        scan.Refresh(nullptr, 0, true);
    }
    m_editor.reset();
    m_preview.reset();
}

CQuavertine4Doc* CQuavertine4View::GetScoreDocument() const {
    return dynamic_cast<CQuavertine4Doc*>(GetDocument());
}

CScore* CQuavertine4View::GetScore() const {
    CQuavertine4Doc* document = GetScoreDocument();
    // Null without a document as well as with one that has no score yet; callers test for it.
    return document != nullptr && document->HasScore() ? document->GetScore() : nullptr;
}

CQuavertine4View* CQuavertine4View::GetOtherPane() const {
    if (GetPaneCount() != 2 || GetDocument() == nullptr) return nullptr;
    for (CView* view : GetDocument()->GetViews()) {
        auto* other = dynamic_cast<CQuavertine4View*>(view);
        // The same document may also be open in other frames; only a view in this one's frame
        // counts as the other pane.
        if (other != nullptr && other != this && other->GetParentFrame() == GetParentFrame()) return other;
    }
    return nullptr;
}

// ---- sizes and zoom

TSize CQuavertine4View::GetDocSize() {
    return m_editor != nullptr ? m_editor->GetCurrentPageSize() : TSize{};
}

TPoint CQuavertine4View::GetPageOrigin(bool scaled) {
    return m_editor != nullptr ? m_editor->GetCurrentPageOrigin(scaled) : TPoint{};
}

void CQuavertine4View::SetZoom(double zoom) {
    CScrollZoomView::SetZoom(zoom);
    if (GetDocument() != nullptr) GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
    // The editor gets m_zoom and not the argument, so it follows the value the base class holds
    // after its own SetZoom.
    if (m_editor != nullptr) m_editor->SetZoom(m_zoom);
    InvalidateAll(true);
}

void CQuavertine4View::ZoomTo(double zoom, int x, int y, int mode, bool sync) {
    CScrollZoomView::ZoomTo(zoom, x, y, mode, sync);
    if (sync && GetPaneCount() == 2) {
        // The false keeps the other pane from passing the zoom back, which would go round without
        // end.
        if (CQuavertine4View* other = GetOtherPane()) other->ZoomTo(zoom, x, y, mode, false);
    }
}

void CQuavertine4View::ScrollToPoint(int x, int y, int mode, bool sync) {
    CScrollZoomView::ScrollToPoint(x, y, mode, sync);
    if (sync && GetPaneCount() == 2) {
        // False for the same reason as in ZoomTo: the other pane follows once and does not answer.
        if (CQuavertine4View* other = GetOtherPane()) other->ScrollToPoint(x, y, mode, false);
    }
}

// ---- updates

void CQuavertine4View::OnInitialUpdate() {
    // Read before the base class runs, so that its initial update cannot lose it. The other pane's
    // zoom comes first, then this one, and 100% when neither is above zero.
    const double remembered = m_zoom;
    CScrollZoomView::OnInitialUpdate();
    CQuavertine4View* other = GetPaneCount() == 2 ? GetOtherPane() : nullptr;
    const double zoom = other != nullptr ? other->GetZoom() : remembered;
    if (zoom > 0) SetZoom(zoom);
    else OnZoomCommand(kCmdZoom100);
    // A score with page images opens with its pages in the image pane, at half the window.
    CScore* score = GetScore();
    CEMFSplitter* splitter = GetSplitter();
    if (GetPaneCount() != 2 && score != nullptr && score->HasPageImages() && splitter != nullptr &&
        splitter->Split(splitter->SplitExtent() / 2) && GetDocument() != nullptr)
        GetDocument()->UpdateAllViews(nullptr, 3, nullptr);
    OnUpdate(nullptr, 0, nullptr);
    CZoomWnd::Get().FollowView(this);
    // OnTimer has no case of its own for this timer; it reaches the document through the default
    // branch.
    SetTimer(kTimerAutosave, kAutosavePeriod);
}

void CQuavertine4View::OnUpdate(CView*, long hint, void* object) {
    // The editor is built at the first update that finds a score, whatever the hint. Until then
    // updates have no effect and Render fills the view with the window colour.
    if (m_editor == nullptr) {
        CScore* score = GetScore();
        if (score == nullptr) return;
        CQuavertine4Doc* document = GetScoreDocument();
        MeasureTexts(*score);
        m_editor = std::make_unique<CScoreEditor>(score, &document->GetTransaction(), this);
        // An editor needs a usable zoom; before one has been set it starts at 100.
        m_editor->SetZoom(m_zoom > 0 ? m_zoom : 100.0);
    }
    // An editor that cannot catch up with the score must not be asked for sizes or pages, so the
    // update ends here.
    if (m_editor->IsStale() && !m_editor->SyncWithScore()) return;
    switch (hint) {
    case 0: {
        const TRect client = GetClientRect();
        int width = 0;
        int height = 0;
        m_editor->GetDocumentExtent(width, height);
        // Only the score pane writes the status texts; an image pane leaves them to its partner.
        if (!IsImagePane()) {
            SetStatusPartText(m_editor->GetCurrentPartNumber(), m_editor->GetPartCount());
            SetStatusPageText(m_editor->GetCurrentPageNumber(), m_editor->GetPartPageCount());
            SetStatusPageName(m_editor->GetCurrentPageName());
            SetStatusZoomText(GetDisplayZoom());
        }
        UpdateRulers();
        InvalidateAll(false);
        // One scroll line is a centimetre on the page: 3600 units * zoom / 100 is zoom * 36, so 36
        // pixels at zoom 1.
        const int line = static_cast<int>(m_zoom * 36);
        // The extra quarter of the client lets the page's end be scrolled clear of the window's
        // edge: 2000 pixels in a client of 800 give a range of 2200.
        SetScrollSizes(width + client.Width() / 4, height + client.Height() / 4, line, line);
        CZoomWnd::Get().Refresh(nullptr, 0, true);
        break;
    }
    case CPlayHighlight::kCode:
        if (!IsImagePane()) {
            // The untyped pointer is first turned back into CMidiHint*, so the sender must have
            // passed it as that type; only then can the dynamic cast check for the highlight.
            if (auto* highlight = dynamic_cast<CPlayHighlight*>(static_cast<CMidiHint*>(object))) ShowPlayHighlight(*highlight);
        }
        break;
    case CPlayTimeHint::kCode:
        // Only a stopped playback tells the score views its time: the staves dimmed while it played
        // are drawn again at once.
        InvalidateAll(true);
        break;
    case 3:
        // Hint 3 says that the layout itself is out of date, for example after page images were
        // added; a new drawing alone would not be enough.
        m_editor->RecomputeLayout();
        InvalidateAll(true);
        break;
    default: break;
    }
}

void CQuavertine4View::ShowPlayHighlight(const CPlayHighlight& highlight) {
    CNoteBaseChunk* note = highlight.GetNote();
    if (note == nullptr || m_editor == nullptr) return;
    // The page follows the play position line by line: a note switched on in another line, or out
    // of sight, is scrolled into the client area (staying in the part the view shows), its line
    // becomes the current one and the view is drawn again with it; a note in sight in the current
    // line leaves the active staff as it is.
    if (highlight.IsOn()) {
        TChunkHitRect* hit = note->GetFirstHitRect();
        const auto* entry = hit != nullptr ? dynamic_cast<const CLayoutStaffEntry*>(hit->owner) : nullptr;
        const CLayoutStaffEntry* current = m_editor->GetCurrentStaffEntry();
        const TRect visible = m_editor->GetVisibleRect();
        // The whole rectangle has to be visible; a note cut by an edge counts as out of sight.
        const bool inSight = hit != nullptr && hit->left >= visible.left && hit->right <= visible.right &&
                             hit->top >= visible.top && hit->bottom <= visible.bottom;
        const bool otherLine = entry != nullptr && (current == nullptr || current->GetLine() != entry->GetLine());
        if (entry != nullptr && (otherLine || !inSight) && m_editor->ShowHit(hit, true, false)) InvalidateAll(true);
    }
    // Every piece of the tie chain, from its first note on; a damaged chain that runs in a circle
    // is walked once.
    std::vector<CNoteBaseChunk*> chain;
    CNoteBaseChunk* first = note;
    // Walks back to the first note: for the tie A-B-C with B given, first becomes A. Meeting the
    // given note again ends the walk, and the search in the chain catches a circle that does not
    // include it.
    for (CNoteBaseChunk* previous = note->GetPrevTiedNote(); previous != nullptr && previous != note;
         previous = previous->GetPrevTiedNote()) {
        if (std::find(chain.begin(), chain.end(), previous) != chain.end()) break;
        chain.push_back(previous);
        first = previous;
    }
    // The list is emptied and used again for the walk forward, which collects A, B and C in order.
    chain.clear();
    for (CNoteBaseChunk* piece = first; piece != nullptr; piece = piece->GetNextTiedNote()) {
        if (std::find(chain.begin(), chain.end(), piece) != chain.end()) break;
        chain.push_back(piece);
    }
    for (CNoteBaseChunk* piece : chain) {
        // A piece without a hit rectangle has no place on the page to mark and is passed over.
        if (TChunkHitRect* hit = piece->GetFirstHitRect()) m_editor->DrawChunkHighlight(hit, highlight.IsOn(), false);
    }
}

void CQuavertine4View::OnTimer(int id) {
    CQuavertine4Doc* document = GetScoreDocument();
    switch (id) {
    case kTimerBusy:
        // Render starts this timer when it finds the document busy. When the work has ended both
        // panes are drawn again, since either may still show the waiting text.
        if (document == nullptr || !document->IsBusy()) {
            KillTimer(kTimerBusy);
            InvalidateAll(true);
            if (CQuavertine4View* other = GetOtherPane()) other->InvalidateAll(true);
        }
        break;
    case kTimerReady:
        if (document == nullptr || document->IsReady()) {
            KillTimer(kTimerReady);
            // The timer has been stopped by now, so each view asks at most once; the image pane
            // leaves it to the score pane, or one document would ask twice.
            if (document == nullptr || IsImagePane()) break;
            if (document->IsRetrieved()) {
                PromptRetrievedFile();
            } else {
                ShowRecognitionReport();
            }
        }
        break;
    default:
        // Other timers, autosave among them, are offered to both the editor and the document.
        if (m_editor != nullptr) m_editor->OnTimer(id);
        if (document != nullptr) document->OnAutosaveTimer(id);
        break;
    }
}

// ---- painting

void CQuavertine4View::InvalidateAll(bool) {
    // Nothing is drawn here: the flag makes the next paint event render anew, and several requests
    // in a row cost one drawing. The parameter is not used.
    m_renderNeeded = true;
    update();
}

void CQuavertine4View::UpdateAllDocumentViews() {
    if (GetDocument() != nullptr) GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

void CQuavertine4View::RefreshToolCursor(bool moveCursor) {
    const bool graph = m_editor != nullptr && m_editor->IsGraphModeActive();
    g_PaletteManager.RefreshToolCursor(graph, graph, moveCursor);
}

bool CQuavertine4View::OnScrollBy(int dx, int dy, bool doScroll) {
    const bool moved = CScrollZoomView::OnScrollBy(dx, dy, doScroll);
    // The buffer holds only the visible part of the document, so moving it needs a new drawing.
    if (moved && doScroll) m_renderNeeded = true;
    return moved;
}

void CQuavertine4View::resizeEvent(QResizeEvent* event) {
    m_renderNeeded = true;
    CScrollZoomView::resizeEvent(event);
    // The document's size counts a quarter of the client each way: a new client size makes new
    // scroll sizes, or a bar would stay off (or run too far) until the next update. A busy
    // document's score is not read: its job updates the views when it ends.
    const CQuavertine4Doc* document = GetScoreDocument();
    if (m_editor != nullptr && (document == nullptr || !document->IsBusy())) OnUpdate(nullptr, 0, nullptr);
}

void CQuavertine4View::Render() {
    // Cleared before the drawing starts, so a request that comes up during it is kept for the next
    // paint.
    m_renderNeeded = false;
    const TRect client = GetClientRect();
    // At least one pixel each way, because an image without area cannot be painted on.
    if (m_buffer.width() != client.Width() || m_buffer.height() != client.Height())
        m_buffer = QImage(std::max(1, client.Width()), std::max(1, client.Height()), QImage::Format_RGB32);
    if (m_editor == nullptr) {
        // Without a score the view shows nothing of its own.
        m_buffer.fill(palette().color(QPalette::Window));
        return;
    }
    const TPoint scroll = GetScrollPosition();
    const TRect visible{scroll.x, scroll.y, scroll.x + client.Width(), scroll.y + client.Height()};
    CQuavertine4Doc* document = GetScoreDocument();
    const bool busy = document != nullptr && document->IsBusy();
    // The document part gets an image of its own whose corner is the scroll position; it is then
    // copied in past the rulers, so the drawing code need not know their width.
    QImage memory(m_buffer.size(), QImage::Format_RGB32);
    memory.fill(QvColour(kSurround));
    {
        // The screen is drawn smooth, as print is.
        CQtDC dc(memory, true);
        if (busy) {
            dc.TextOut(0, 0, QvLoadString(kIdsPleaseWait));
            // The score may be changing under the running job, so only a waiting text is shown,
            // and the timer brings the real drawing later.
            SetTimer(kTimerBusy, kBusyPeriod);
        } else {
            dc.SetViewportOrg({-visible.left, -visible.top});
            if (!IsImagePane()) m_editor->DrawScore(&dc, visible);
            else m_editor->DrawPageImages(&dc, visible);
        }
    }
    {
        // The bitmap goes to the document origin, right of and below the rulers.
        QPainter copy(&m_buffer);
        copy.drawImage(GetLeftRulerWidth(), GetTopRulerHeight(), memory);
    }
    // Rulers and overlay read the editor and the score, so they too wait until the job is done.
    if (busy) return;
    {
        QImage top(std::max(1, client.Width()), kRulerSize, QImage::Format_RGB32);
        QImage left(kRulerSize, std::max(1, client.Height()), QImage::Format_RGB32);
        {
            CQtDC topDc(top, true);
            m_topRuler.Draw(topDc);
            CQtDC leftDc(left, true);
            m_leftRuler.Draw(leftDc);
        }
        QPainter copy(&m_buffer);
        copy.drawImage(0, 0, top);
        // Both rulers paint the corner square; the left one goes on last and its corner stays.
        copy.drawImage(0, 0, left);
    }
    // Holds for one drawing only: the flag is cleared as soon as it has been obeyed.
    if (m_skipOverlay) {
        m_skipOverlay = false;
        return;
    }
    if (!IsImagePane()) DrawOverlay();
}

void CQuavertine4View::DrawOverlay() {
    m_editor->MarkTouchedForRedraw();
    m_editor->RedrawTouchedHighlight();
    // Done before the selection is rebuilt and drawn, so that these work on the score as it is
    // now.
    if (m_editor->IsStale()) m_editor->SyncWithScore();
    m_editor->ResetRubberBand(true);
    m_editor->RedrawRubberBand();
    m_editor->RebuildSelection();
    m_editor->GetSelection().DrawHighlights(*m_editor, true);
    m_editor->RedrawInsertCursor();
}

void CQuavertine4View::paintEvent(QPaintEvent*) {
    const TRect client = GetClientRect();
    // The sizes are compared as well as the flag, so a buffer of another size is not put on the
    // screen.
    if (m_renderNeeded || m_buffer.width() != client.Width() || m_buffer.height() != client.Height()) Render();
    if (m_editor == nullptr) return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_buffer);
}

QImage CQuavertine4View::RenderClient() {
    Render();
    // A deep copy, so the caller's picture does not change with the next drawing.
    return m_buffer.copy();
}

// Lets a caller draw on top of the finished picture without a full Render. The answer is null when
// the buffer does not fit the client area, and callers must be ready for that; otherwise the
// context goes back through ReleasePaintDC.
std::unique_ptr<CDC> CQuavertine4View::GetPaintDC() {
    const TRect client = GetClientRect();
    if (m_buffer.width() != client.Width() || m_buffer.height() != client.Height() || m_buffer.isNull())
        return nullptr;
    auto dc = std::make_unique<CQtDC>(m_buffer, true);
    const TPoint origin = GetDocumentOrigin(false);
    dc->SetViewportOrg(origin);
    // Keeps such drawing out of the two ruler bands, which share the buffer with the score.
    const CRgn clip(TRect{GetLeftRulerWidth(), GetTopRulerHeight(), client.Width(), client.Height()});
    dc->SelectClipRgn(&clip);
    return dc;
}

void CQuavertine4View::ReleasePaintDC(std::unique_ptr<CDC> dc) {
    // The context is destroyed first, so its drawing has ended before the buffer is asked onto the
    // screen.
    dc.reset();
    update();
}

int CQuavertine4View::GetPageCount() const {
    return m_editor != nullptr ? m_editor->GetPageCount() : 0;
}

QImage CQuavertine4View::RenderPage(int index) {
    if (m_editor == nullptr) return {};
    if (m_editor->IsStale()) m_editor->SyncWithScore();
    CLayoutPage* page = m_editor->GetPage(index);
    if (page == nullptr) return {};
    // The page's rectangle comes from the editor's own painter, so the image has the size of the
    // current view zoom. The index counts from 0, and an unknown page gives a null image.
    const TRect rect = m_editor->GetPainter().GetPageRect(index);
    QImage image(std::max(1, rect.Width()), std::max(1, rect.Height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    CQtDC dc(image);
    dc.SetViewportOrg({-rect.left, -rect.top});
    m_editor->DrawScore(&dc, rect);
    return image;
}

// ---- rulers

void CQuavertine4View::UpdateRulers() {
    if (IsImagePane() || m_editor == nullptr) return;
    m_editor->SetupRulers(m_leftRuler, m_topRuler);
}

TPoint CQuavertine4View::GetRulerPageOrigin() {
    return m_editor != nullptr ? m_editor->GetCurrentPageOrigin(true) : TPoint{};
}

TSize CQuavertine4View::GetRulerPageSize() {
    return m_editor != nullptr ? m_editor->GetCurrentPageSize() : TSize{};
}

double CQuavertine4View::GetPixelsPerUnit() const {
    // At zoom 1 an inch takes 91.44 pixels and a centimetre 36. Any other setting counts plain
    // pixels.
    switch (PageUnits()) {
    case 0: return m_zoom * kScoreUnitsPerInch / 100.0;
    case 1: return m_zoom * kScoreUnitsPerCm / 100.0;
    default: return 1.0;
    }
}

void CQuavertine4View::ApplyRulerDrag(int id, int position) {
    if (m_editor != nullptr) m_editor->ChangePositionFromRuler(id, position);
    // Runs even when the editor did nothing; hint 0 also sets the rulers up again, so the markers
    // return to what the score says.
    UpdateAllDocumentViews();
}

void CQuavertine4View::TrackMouse(unsigned flags, int x, int y) {
    CScrollZoomView::TrackMouse(flags, x, y);
    if (m_editor == nullptr || m_zoom <= 0) return;
    const TPoint scroll = GetScrollPosition();
    // Client pixels become document pixels: less the ruler, plus the scroll. FollowScanView takes
    // these, while the status text wants score units: 91 pixels at zoom 1 are 9100.
    const int px = x - GetLeftRulerWidth() + scroll.x;
    const int py = y - GetTopRulerHeight() + scroll.y;
    SetStatusCursorText(static_cast<int>(px * 100 / m_zoom), static_cast<int>(py * 100 / m_zoom));
    FollowScanView(px, py);
}

// ---- status texts

void CQuavertine4View::ShowStatus(int pane, const std::string& text) {
    if (pane >= 0 && pane < static_cast<int>(m_status.size())) m_status[size_t(pane)] = text;
}

const std::string& CQuavertine4View::GetStatusText(int pane) const {
    // Static, so the reference given back for an unknown pane stays valid.
    static const std::string none;
    return pane >= 0 && pane < static_cast<int>(m_status.size()) ? m_status[size_t(pane)] : none;
}

void CQuavertine4View::SetStatusPartText(int part, int count) {
    // The editor counts parts from 0 and the status bar from 1.
    ShowStatus(kPanePart, Format(kIdsPartStatus, part + 1, count));
}

void CQuavertine4View::SetStatusPageText(int page, int count) {
    ShowStatus(kPanePage, Format(kIdsPageStatus, page + 1, count));
}

void CQuavertine4View::SetStatusZoomText(double percent) {
    char text[32];
    // Rounded up: 66.2 is shown as 67%.
    std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(std::ceil(percent)));
    ShowStatus(kPaneZoom, text);
}

void CQuavertine4View::SetStatusPageName(const std::string& text) {
    ShowStatus(kPanePageName, " " + text);
}

void CQuavertine4View::SetStatusCursorText(int x, int y) {
    const TPoint origin = m_editor != nullptr ? m_editor->GetCurrentPageOrigin(false) : TPoint{};
    // Distances from the page's corner in score units, without sign, so a pointer left of or above
    // the page shows a positive value as well. 9144 units read as 1.00 inches.
    const double dx = std::abs(double(x) - origin.x);
    const double dy = std::abs(double(y) - origin.y);
    char text[64];
    switch (PageUnits()) {
    case 1: std::snprintf(text, sizeof text, " %.1lf,%.1lf cm", dx / kScoreUnitsPerCm, dy / kScoreUnitsPerCm); break;
    case 0:
        std::snprintf(text, sizeof text, " %.2lf,%.2lf inches", dx / kScoreUnitsPerInch, dy / kScoreUnitsPerInch);
        break;
    default: text[0] = '\0'; break;
    }
    ShowStatus(kPaneCursor, text);
}

// ---- printing

double CQuavertine4View::PrintZoom(int dpiX, int dpiY) {
    // The scale is 97% of true size: at 300 dpi the zoom is about 3.18, and a page 8.5 inches wide
    // takes about 2473 of its 2550 dots. The lower resolution is used so that the page fits both
    // ways.
    return std::min(dpiX, dpiY) * 0.97 * 100.0 / kScoreUnitsPerInch;
}

void CQuavertine4View::GetPrintRange(int& from, int& to) const {
    // Page numbers count from 1 and both ends are included. Without pages the range is 1 to 0,
    // which PrintPages takes as nothing to print.
    from = 1;
    to = GetPageCount();
}

bool CQuavertine4View::BeginPrinting(int dpiX, int dpiY) {
    CScore* score = GetScore();
    // False leaves everything untouched and needs no EndPrinting; after true, EndPrinting must
    // follow to put the edit mode back.
    if (score == nullptr || m_editor == nullptr) return false;
    m_savedEditMode = g_PaletteManager.GetEditMode();
    g_PaletteManager.SetEditMode(CPaletteManager::EditHand);
    score->UpdatePartLayout(nullptr);
    // The layout update just before may have made the editor stale, and PrintPage takes its pages
    // from it.
    if (m_editor->IsStale()) m_editor->SyncWithScore();
    m_printStyles = std::make_unique<CScoreTextStyles>(score);
    // The painter is given a pointer to the styles, so they are made first and, in EndPrinting,
    // freed last.
    m_printPainter = std::make_unique<CScorePainter>(m_printStyles.get());
    m_printPainter->SetZoom(PrintZoom(dpiX, dpiY));
    m_printPainter->SetProgramPreferences(GetProgramProperties());
    m_printPainter->SetDocument(score->GetDocument());
    m_printPainter->ResetLayout(kPrintArrangement);
    // Registered once zoom and arrangement are set; PrintPage later selects its page among these.
    score->RegisterPagesWithPainter(*m_printPainter);
    return true;
}

bool CQuavertine4View::PrintPage(CDC& dc, int number) {
    CScore* score = GetScore();
    CLayoutPage* page = m_editor != nullptr ? m_editor->GetPage(number - 1) : nullptr;
    if (m_printPainter == nullptr || score == nullptr || page == nullptr) return false;
    const int index = m_printPainter->SelectPage(page);
    const TRect rect = m_printPainter->GetPageRect(index);
    // Puts the page's own corner at the paper's corner, wherever the painter's arrangement has
    // placed it.
    dc.SetViewportOrg({-rect.left, -rect.top});
    m_printPainter->SetDocument(score->GetDocument());
    m_printPainter->BeginPaint(&dc, !PreferenceBool(GetProgramProperties(), kPrefPrintColours, false), true);
    m_printPainter->SetRehearsalLetters(PreferenceInt(score->GetDocument(), kDocPrefRehearsalMarks, 0) == 1);
    PreparePageForDrawing(*m_printPainter, *page, nullptr);
    DrawPage(*m_printPainter, *page, nullptr, nullptr);
    m_printPainter->EndPaint();
    return true;
}

void CQuavertine4View::EndPrinting() {
    m_printPainter.reset();
    m_printStyles.reset();
    g_PaletteManager.SetEditMode(m_savedEditMode);
    // The layout was brought up to date under the hand mode, so it is done once more under the
    // user's own mode.
    if (CScore* score = GetScore()) score->UpdatePartLayout(nullptr);
}

bool CQuavertine4View::PrintPages(QPagedPaintDevice& device, int from, int to, std::string* error) {
    int first = 0;
    int last = 0;
    GetPrintRange(first, last);
    // A request beyond the score is cut to it: 0 to 99 with five pages prints 1 to 5.
    from = std::max(first, from);
    to = std::min(last, to);
    if (from > to) {
        if (error != nullptr) *error = QvLoadString(kIdsNothingToPrint);
        return false;
    }
    if (!BeginPrinting(device.logicalDpiX(), device.logicalDpiY())) {
        if (error != nullptr) *error = QvLoadString(kIdsNothingToPrint);
        return false;
    }
    bool ok = true;
    std::unique_ptr<CQtDC> dc;
    for (int number = from; number <= to && ok; ++number) {
        const CPageFormat& format = m_editor->GetPage(number - 1)->GetFormat();
        // Pages may differ in size, so each sets its own. Points are 1/72 inch: a width of 77724
        // units is 8.5 inches, or 612 points.
        const QPageSize size(QSizeF(format.width / kScoreUnitsPerInch * 72.0, format.height / kScoreUnitsPerInch * 72.0),
                             QPageSize::Point, QString(), QPageSize::ExactMatch);
        // Must come before the page is begun, by the context for the first page and by newPage for
        // the others, since Qt applies a new size to the page that follows.
        device.setPageSize(size);
        if (dc == nullptr) {
            // Without margins the origin is the paper's corner, where PrintPage puts the page's
            // corner.
            device.setPageMargins(QMarginsF(0, 0, 0, 0));
            dc = std::make_unique<CQtDC>(device);
        } else {
            ok = device.newPage();
        }
        ok = ok && PrintPage(*dc, number);
    }
    // Ends the painting on the device. This and EndPrinting also run after a failed page, so the
    // edit mode comes back in either case.
    dc.reset();
    EndPrinting();
    if (!ok && error != nullptr) *error = QvLoadString(kIdsPrintFailed);
    return ok;
}

bool CQuavertine4View::WritePdf(const std::string& path, std::string* error) {
    // The document is built in memory and written in one go at the end, so a failed print leaves
    // an existing file as it was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool ok = false;
    {
        // The writer's scope ends before the buffer is read, because a PDF is complete only once
        // its writer has finished.
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setCreator(QStringLiteral("Quavertine"));
        ok = PrintPages(writer, 1, GetPageCount(), error);
    }
    if (!ok) return false;
    const QByteArray& bytes = buffer.data();
    if (bytes.isEmpty() || !qv::WriteFileAtomically(path, bytes.constData(), size_t(bytes.size()))) {
        if (error != nullptr) *error = QvLoadString(kIdsPdfNotWritten);
        return false;
    }
    return true;
}

// Runs the job between the document's BeginCenteredPrint and EndCenteredPrint. The result is held
// back until the second call is made, so a job that gives up early still gets its centring ended.
template <typename TJob>
auto CQuavertine4View::WithCenteredMusic(TJob job) {
    CQuavertine4Doc* document = GetScoreDocument();
    COperation* remembered = document != nullptr ? document->BeginCenteredPrint(this) : nullptr;
    auto result = job();
    if (document != nullptr) document->EndCenteredPrint(remembered, this);
    return result;
}

void CQuavertine4View::OnFilePrint() {
    if (ForwardToScorePane(&CQuavertine4View::OnFilePrint)) return;
    WithCenteredMusic([this]() {
        QPrinter printer(QPrinter::HighResolution);
        // At least 1, so that a score without pages still gives the dialog a proper range;
        // PrintPages then reports that there is nothing to print.
        printer.setFromTo(1, std::max(1, GetPageCount()));
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, std::max(1, GetPageCount()));
        if (dialog.exec() != QDialog::Accepted) return false;
        int from = printer.fromPage();
        int to = printer.toPage();
        // Qt gives 0 for both ends when no range was chosen, which means all pages.
        if (from == 0 && to == 0) {
            from = 1;
            to = GetPageCount();
        }
        std::string error;
        if (PrintPages(printer, from, to, &error)) return true;
        QvMessageBox(kIdsPrintFailed, error, qvmb::kOk | qvmb::kIconError);
        return false;
    });
}

CQuavertine4View::TFrameModeHook CQuavertine4View::SetFrameModeHook(TFrameModeHook hook) {
    // The former hook is handed back so that the caller can set it again afterwards.
    TFrameModeHook previous = std::move(FrameModeHook());
    FrameModeHook() = std::move(hook);
    return previous;
}

CEMFSplitter* CQuavertine4View::GetSplitter() const {
    return dynamic_cast<CEMFSplitter*>(parentWidget());
}

bool CQuavertine4View::ForwardToScorePane(void (CQuavertine4View::*command)()) {
    if (!IsImagePane()) return false;
    CQuavertine4View* other = GetOtherPane();
    if (other == nullptr) return false;
    // Runs from the event loop after this handler has returned, because commands such as the
    // preview close the image pane, which is this very view. With the other pane as context, Qt
    // drops the call if that pane goes first. True tells the caller to stop.
    QTimer::singleShot(0, other, [other, command]() { (other->*command)(); });
    return true;
}

void CQuavertine4View::CloseImagePane() {
    CEMFSplitter* splitter = GetSplitter();
    if (splitter != nullptr && splitter->IsSplit()) splitter->DeleteImagePane();
}

void CQuavertine4View::OnPrintPreview() {
    if (ForwardToScorePane(&CQuavertine4View::OnPrintPreview)) return;
    // Already in the preview (Print or Page Setup from its tool bar): the main view's state stays.
    if (m_preview != nullptr) return;
    m_preview = std::make_unique<TPreviewState>();
    m_preview->paneSize = 0;
    if (CEMFSplitter* splitter = GetSplitter(); splitter != nullptr && splitter->IsSplit()) {
        // Read before the pane is closed, as the size is gone afterwards.
        m_preview->paneSize = splitter->sizes().value(0);
        CloseImagePane();
    }
    CScore* score = GetScore();
    // The rest is saved before the zoom, layout mode and edit mode are changed below.
    m_preview->zoom = m_zoom;
    m_preview->layoutMode = score != nullptr ? score->GetLayoutMode() : 0;
    m_preview->editMode = g_PaletteManager.GetEditMode();
    m_preview->selectedTool = g_PaletteManager.GetSelectedTool();
    m_preview->scroll = GetScrollPosition();
    m_preview->showScanView = false;
    SetFrameMode(*this, kFramePrintPreview, false);
    if (CMDIChildWnd* frame = GetParentFrame()) frame->showMaximized();
    OnZoomCommand(kCmdZoom50);
    // The preview shows the score in layout mode 0; the mode it had comes back in
    // OnReturnToMainView.
    if (score != nullptr && score->GetLayoutMode() != 0) score->SetLayoutMode(0);
    g_PaletteManager.SetEditMode(CPaletteManager::EditHand);
    RefreshToolCursor(false);
    UpdateAllDocumentViews();
}

void CQuavertine4View::OnReturnToMainView() {
    SetFrameMode(*this, kFrameMainView, true);
    if (m_preview != nullptr) {
        // A frame that was split gets its image pane back at the old size; one that was not stays
        // whole.
        CEMFSplitter* splitter = GetSplitter();
        // Posted, unlike the direct split when a score is opened, so the pane's return does not
        // happen inside this command.
        if (splitter != nullptr && m_preview->paneSize > 0) splitter->PostSplit(m_preview->paneSize);
        CScore* score = GetScore();
        if (score != nullptr && score->GetLayoutMode() != m_preview->layoutMode) score->SetLayoutMode(m_preview->layoutMode);
        SetZoom(m_preview->zoom);
        UpdateAllDocumentViews();
        g_PaletteManager.SetEditMode(m_preview->editMode);
        RefreshToolCursor(false);
        // Scrolling comes last: the saved position belongs to the old zoom and layout, and the
        // scroll range fits them only after the update above.
        ScrollHorz(kThumbTrack, m_preview->scroll.x);
        ScrollVert(kThumbTrack, m_preview->scroll.y);
    }
    // Dropped once all values have been used; from here on the view no longer counts as being in
    // the preview. Called outside the preview, the method only resets the frame's bars and updates
    // the views.
    m_preview.reset();
    UpdateAllDocumentViews();
}

void CQuavertine4View::OnDocumentPreferences() {
    CQuavertine4Doc* document = GetScoreDocument();
    if (document == nullptr) return;
    document->EditPreferences(this);
    // The preferences may have changed the score, so the editor catches up before measures are
    // numbered and views updated.
    if (m_editor != nullptr) m_editor->EnsureSynced();
    if (CScore* score = GetScore()) score->UpdateMeasureNumbers();
    UpdateAllDocumentViews();
}

void CQuavertine4View::OnPageSetup() {
    if (ForwardToScorePane(&CQuavertine4View::OnPageSetup)) return;
    // Page setup is done with the preview behind it; if the view is there already this changes
    // nothing.
    OnPrintPreview();
    const bool done = m_editor == nullptr || m_editor->PageSetup(false);
    UpdateAllDocumentViews();
    // When PageSetup answers false the view stays in the preview.
    if (done) OnReturnToMainView();
}

void CQuavertine4View::ApplyPageSetup(bool centre) {
    // Noted before OnPrintPreview, after which m_preview exists in either case.
    const bool inPreview = m_preview != nullptr;
    OnPrintPreview();
    const bool done = m_editor == nullptr || m_editor->PageSetup(centre);
    UpdateAllDocumentViews();
    // Read while m_preview still exists, since OnReturnToMainView drops it.
    const int paneSize = m_preview != nullptr ? m_preview->paneSize : 0;
    // Printing from the preview's own tool bar stays in the preview.
    if (inPreview) return;
    if (done) OnReturnToMainView();
    if (centre && paneSize > 0) {
        if (CEMFSplitter* splitter = GetSplitter()) splitter->PostSplit(paneSize);
    }
}

void CQuavertine4View::OnSaveAsPdf() {
    CQuavertine4Doc* document = GetScoreDocument();
    if (document == nullptr || GetScore() == nullptr) return;
    TFileDialogRequest request;
    request.save = true;
    request.defaultExtension = "pdf";
    std::string name = ProposeMusicXmlName(document->GetPathName(), GetScore()->GetTitle());
    request.initialPath = name + ".pdf";
    request.filters = {{"PDF File (*.pdf)", "*.pdf"}};
    if (!RunFileDialog(request) || request.chosen.empty()) return;
    // Set only while the PDF is being made and cleared whether or not it succeeded.
    m_printToPdf = true;
    std::string error;
    const bool ok = WithCenteredMusic([&]() { return WritePdf(request.chosen.front(), &error); });
    m_printToPdf = false;
    if (!ok) QvMessageBox(kIdsPdfNotWritten, error, qvmb::kOk | qvmb::kIconError);
}

void CQuavertine4View::OnSaveAsWave() {
    CQuavertine4Doc* document = GetScoreDocument();
    if (document == nullptr) return;
    TFileDialogRequest request;
    request.save = true;
    request.defaultExtension = "wav";
    request.initialPath = ProposeWaveName(document->GetPathName(), document->BuildDefaultSaveName({}, "wav"));
    request.filters = {{"WAVE File (*.wav)", "*.wav"}};
    if (!RunFileDialog(request) || request.chosen.empty()) return;
    // The score's performance rendered through the General MIDI synthesizer, with two seconds for
    // the last notes to die away.
    // The model is read here; the rendering runs behind the progress dialog, and a cancel keeps
    // the file it would have replaced.
    std::vector<TTimedMessage> timeline;
    const std::string soundFont = CFluidSynthesizer::FindSoundFont();
    CMidi* midi = document->GetMidi();
    const std::string path = request.chosen.front();
    CProgressJob job;
    // Tested from left to right, so the synthesizer runs only with a model, a sound font and a
    // timeline. Each failure gives the same message, but a run the user cancelled gives none.
    if (midi == nullptr || soundFont.empty() || !BuildMidiTimeline(*midi, timeline) ||
        (!job.Run([&]() { return RenderTimelineToWave(timeline, soundFont, path, 2000, &job); }) &&
         !job.IsCancelRequested()))
        QvMessageBox(kIdsWaveNotWritten, {}, qvmb::kOk | qvmb::kIconError);
}

void CQuavertine4View::OnSaveAndOpenMusicXml() {
    CQuavertine4Doc* document = GetScoreDocument();
    if (document == nullptr || GetScore() == nullptr) return;
    TFileDialogRequest request;
    request.save = true;
    request.defaultExtension = "xml";
    request.initialPath = ProposeMusicXmlName(document->GetPathName(), GetScore()->GetTitle());
    request.filters = {{"MusicXML File (*.xml)", "*.xml"}};
    if (!RunFileDialog(request) || request.chosen.empty()) return;
    document->SaveByType(request.chosen.front(), CQuavertine4Doc::kSaveMusicXml, false);
}

// Takes the path, else the title, else the "unnamed" text, and cuts the last extension. The title
// first gets ".xml" so that the cut removes just that: "Op. 5" becomes "Op. 5.xml" and then "Op.
// 5" again.
std::string CQuavertine4View::ProposeMusicXmlName(const std::string& path, const std::string& title) {
    std::string name = path;
    if (name.empty()) name = title.empty() ? std::string() : title + ".xml";
    if (name.empty()) name = QvLoadString(kIdsUnnamed);
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    // A dot counts only after the last separator: "/v1.2/Song.enf" becomes "/v1.2/Song", and
    // "/v1.2/Song" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name;
}

std::string CQuavertine4View::ProposeWaveName(const std::string& path, const std::string& defaultName) {
    // The default name is used as it comes; only a real path has its extension changed, as from
    // "/a/Song.enf" to "/a/Song.wav".
    if (path.empty()) return defaultName;
    std::string name = path;
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name + ".wav";
}

void CQuavertine4View::PromptRetrievedFile() {
    CQuavertine4Doc* document = GetScoreDocument();
    if (document == nullptr) return;
    // Once only, also when Save As below opens another view of the document.
    document->ClearRetrieved();
    if (QvMessageBox(kIdsRetrievedFile, {}, qvmb::kYesNo | qvmb::kIconQuestion) == qvmb::kIdYes)
        document->OnFileSaveAs();
}

void CQuavertine4View::ShowRecognitionReport() {
    CQuavertine4Doc* document = GetScoreDocument();
    if (document == nullptr || !document->IsRecognizedUnsaved() || document->IsAfterRecognitionDone()) return;
    // Once only, also when a dialog below opens another view of the document.
    document->SetAfterRecognitionDone();
    // Stands for the answer when the report is switched off, so the steps after it still run.
    int answer = IDOK;
    if (g_pApp != nullptr && g_pApp->GetPrefBool(kPrefSummaryAfterRecognition)) {
        CSummaryAfterRecogDlg report;
        const auto& s = document->GetRecognitionSummary();
        report.SetStatistics({s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]});
        answer = report.DoModal();
        if (report.GetDoNotShow()) g_pApp->SetPrefBool(kPrefSummaryAfterRecognition, false);
        if (answer == CSummaryAfterRecogDlg::kIdImageEditor && GetScore() != nullptr) {
            std::vector<TPageImageRow> rows;
            GetScore()->ListPageImages(rows);
            std::string previous;
            for (const TPageImageRow& row : rows) {
                // An image file with several pages gives several rows but is opened once. Only the
                // row before is compared, so this works for rows of one file that stand together.
                if (row.path.empty() || row.path == previous) continue;
                previous = row.path;
                g_pApp->OpenDocumentFile(row.path);
            }
        } else if (answer == CSummaryAfterRecogDlg::kIdSuperSystem) {
            CEMFSystemDlg::StartNextInSuper();
            // Posted, so the command runs after this method has finished its remaining steps.
            PostCommand(kCmdSystemManager);
        }
    }
    if (g_pApp != nullptr && g_pApp->GetPrefBool(kPrefUnifyAfterRecognition) && m_editor != nullptr) {
        m_editor->UnifySignatures();
        UpdateAllDocumentViews();
    }
    // Someone who went to the image editor is not asked to save yet.
    if (answer != CSummaryAfterRecogDlg::kIdImageEditor && g_pApp != nullptr &&
        g_pApp->GetPrefBool(kPrefSaveAsAfterRecognition))
        PostCommand(kCmdSaveAs);
}

void CQuavertine4View::OnAssociateImageFiles() {
    CScore* score = GetScore();
    CQuavertine4Doc* document = GetScoreDocument();
    if (score == nullptr || document == nullptr) return;
    // One row per page of every part, with the image it has.
    std::vector<TPageImageRow> listed;
    score->ListPageImages(listed);
    std::vector<TImageRecord> rows;
    for (int32_t p = 0; p < score->GetPartCount(); ++p) {
        const CPart* part = score->GetPart(p);
        const int32_t pages = part != nullptr ? part->GetPageCount() : 0;
        for (int32_t page = 0; page < pages; ++page) {
            // A page count of 0 marks a page without an image; it is filled in below when the
            // score lists one for this part and page.
            TImageRecord row{{}, 0, 0, p, page};
            for (const TPageImageRow& image : listed) {
                if (image.value != p || image.slot != page) continue;
                row.path = image.path;
                row.page = image.page;
                row.pageCount = image.pageCount;
            }
            rows.push_back(std::move(row));
        }
    }
    CAssociateDlg dialog(g_pApp);
    dialog.SetPageImages(std::move(rows));
    dialog.SetPartCount(score->GetPartCount());
    if (dialog.DoModal() != IDOK) return;
    for (const TImageRecord& row : dialog.GetPageImages()) {
        // Rows without an image are passed over. Nothing reaches the score unless the dialog was
        // closed with OK.
        if (row.pageCount < 1) continue;
        score->SetPageImage(row.part, row.pageIndex, row.path, row.page, "");
        document->NoteChangedOutsideUndo();
    }
    CEMFSplitter* splitter = GetSplitter();
    if (GetPaneCount() != 2 && score->HasPageImages() && splitter != nullptr) splitter->Split(splitter->SplitExtent() / 2);
    // Sent after the split, so that a new image pane gets the hint as well.
    document->UpdateAllViews(nullptr, 3, nullptr);
}

// The point is in document pixels, as TrackMouse worked it out. m_imageIndex is set by the mapping
// and remembers between moves which image the pointer was on.
void CQuavertine4View::FollowScanView(int x, int y) {
    CZoomWnd& scan = CZoomWnd::Get();
    if (m_editor == nullptr || IsImagePane() || !scan.IsVisible() || (scan.GetFlags() & CZoomWnd::kFollowPointer) == 0)
        return;
    scan.BringViewToFront(this);
    const int before = m_imageIndex;
    const TViewPoint mapped = m_editor->MapPointToImage(TViewPoint{x, y, 0, 0}, m_imageIndex);
    // The pointer is over no image, so the scan window is emptied.
    if (m_imageIndex == -1) {
        scan.SetImage(nullptr, 0);
        scan.Refresh(nullptr, 0, true);
        return;
    }
    const QPoint point(mapped.x, mapped.y);
    scan.Refresh(&point, 1, false);
    // Moving within one image needs only the point; another image needs the whole window drawn
    // again.
    if (m_imageIndex != before) scan.Refresh(nullptr, 0, true);
}

bool CQuavertine4View::PaintScanView(QPainter& painter, int paintValue) {
    CZoomWnd& scan = CZoomWnd::Get();
    // While this view holds the mouse, as during a drag, it does not paint the window.
    if (QWidget::mouseGrabber() == this || !scan.IsVisible()) return false;
    const int percent = scan.GetZoomPercent();
    const QPoint centre = scan.GetCentre() * percent / 100;
    bool loaded = false;
    if ((scan.GetFlags() & CZoomWnd::kShowImageMask) != 0 && m_editor != nullptr && m_imageIndex >= 0) {
        std::string path;
        int32_t pageIndex = 0;
        // Page images are numbered from 0 in the part and from 1 in SetImage, hence the + 1.
        if (CPart* part = m_editor->GetCurrentPart(); part != nullptr && part->GetPageImageInfo(m_imageIndex, path, pageIndex))
            loaded = scan.SetImage(path.c_str(), pageIndex + 1);
    }
    (void)loaded;
    (void)paintValue;
    if (scan.HasImage()) {
        const QImage& picture = scan.GetPicture();
        const QSize size = picture.size() * percent / 100;
        // With a client 400 wide, a scaled centre at 500 puts the left edge at 200 - 500 = -300; a
        // centre at 100 would give 100 and is held at 0.
        const QSize client = scan.GetWindow()->size();
        // The point at the window's centre; the page never starts right of or below the corner.
        const int left = std::min(0, client.width() / 2 - centre.x());
        const int top = std::min(0, client.height() / 2 - centre.y());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, percent < 100);
        painter.drawImage(QRect(QPoint(left, top), size), picture);
    }
    // Tells whether the view has a score to follow, not whether a picture was drawn.
    return m_editor != nullptr;
}

void CQuavertine4View::OnScanViewCommand(int command) {
    if (IsImagePane()) return;
    CZoomWnd& scan = CZoomWnd::Get();
    if (scan.GetWindow() == nullptr) return;
    CEMFSplitter* splitter = GetSplitter();
    const bool split = splitter != nullptr && splitter->IsSplit();
    if (command == CZoomWnd::kCmdShow) {
        if (scan.IsVisible()) {
            scan.Show(false);
            // The image pane comes back in its place.
            if (!split && splitter != nullptr && GetScore() != nullptr && GetScore()->HasPageImages())
                splitter->PostSplit(height() / 2);
        } else {
            // Scan window and image pane take turns: showing the one closes the other, and hiding
            // the window brings the pane back if the score has images.
            if (split) CloseImagePane();
            scan.Show(true);
            scan.Refresh(nullptr, 0, true);
        }
        return;
    }
    // Choosing a zoom also opens the window when it is hidden; a negative answer means that the
    // zoom was not taken and nothing more happens.
    if (scan.SetZoomEntry(CZoomWnd::FindZoomEntryByCommand(command)) >= 0 && !scan.IsVisible()) {
        if (split) CloseImagePane();
        scan.Show(true);
    }
}
