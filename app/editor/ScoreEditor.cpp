/*
 * Keeps one view's editing state on a score (current page, line and staff, touched symbol,
 * selection, rubber band, fret entry) and uses it for drawing, navigation and hit tests. A new
 * layout replaces the records behind these pointers, so the editor remembers indices and a copy of
 * the layout generation; methods that need the records sync first, and SyncWithScore finds them
 * again from the indices. Feedback outside a normal paint borrows a device context from the view,
 * draws between BeginPaint and EndPaint, and hands it back.
 */
#include "app/editor/ScoreEditor.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"

#include <algorithm>

#include "app/editor/TextEditor.h"
#include "app/palettes/PaletteManager.h"
#include "app/shell/Quavertine4App.h"
#include "app/view/ScoreView.h"
#include "dialogs/GotoDlg.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/PropertySet.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PartPages.h"
#include "layout/PreferenceReads.h"
#include "midi/model/Midi.h"
#include "painting/LayoutDrawing.h"
#include "platform/gdi/DeviceContext.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/base/Chunk.h"
#include "score/tables/ETextStyleMgr.h"

namespace {

constexpr int kPrefPrintColours = 1539;
constexpr int kPrefShowActiveStaff = 65;
// Seconds after the last digit that end the typing of a fret number (0: no end by time).
constexpr int kPrefTabNumberTimer = 70;
constexpr int kDocPrefRehearsalMarks = 8224;
constexpr int kSettingVoiceColours = 160;
constexpr int kToolCluster = 16409;
// The pitch codes of a staff's bottom and top line, and the selector of the staff itself.
constexpr int kPitchBottomLine = 0x88000;
constexpr int kPitchTopLine = 0x88008;
constexpr int kThisStaffSelector = 0x80000;
// A chunk drawn with this flag takes the background colour.
constexpr uint32_t kDrawErase = 0x20;

// A setting that was never stored is told apart from a stored zero: a null owner, missing settings
// or an absent item gives the caller's fallback.
int32_t InternalInt(const IPropertiesOwner* owner, int32_t id, int32_t fallback) {
    if (owner == nullptr || owner->GetInternalSettings() == nullptr || !owner->GetInternalSettings()->FindItem(id))
        return fallback;
    return owner->GetInternalInt(id);
}

}  // namespace

int CScoreTextStyles::GetStyleCount() const {
    return m_score != nullptr ? m_score->GetTextStyles().GetSize() : 0;
}

TLogFont CScoreTextStyles::GetStyleFont(int style) const {
    if (m_score == nullptr || style < 0 || style >= GetStyleCount()) return {};
    return m_score->GetTextStyles().GetAt(style).font;
}

COLORREF CScoreTextStyles::GetStyleColour(int style) const {
    // The fallback 0 is black as a COLORREF, which a real style may also hold, so callers can't
    // use it to detect a bad index.
    if (m_score == nullptr || style < 0 || style >= GetStyleCount()) return 0;
    return m_score->GetTextStyles().GetAt(style).colour;
}

CScoreEditor::CScoreEditor(CScore* score, CUndoTransaction* transaction, CQuavertine4View* view)
    : m_score(score), m_transaction(transaction), m_view(view), m_styles(score), m_painter(&m_styles),
      m_selection(std::make_unique<CSelectionSet>()), m_insertCursor(std::make_unique<CInsertCursorPainter>(&m_painter)) {
    // A null score is accepted: the painter then gets no document, and the page and part counts
    // read as 0.
    if (score != nullptr) m_painter.SetDocument(score->GetDocument());
    m_painter.SetProgramPreferences(GetProgramProperties());
    m_painter.SetZoom(100.0);
}

CScoreEditor::~CScoreEditor() = default;

// ---- synchronisation

bool CScoreEditor::IsStale() const {
    // A copy of 0 means "sync again". Methods that change the page or zoom set it to force a sync
    // although the score's generation has not moved.
    return m_score == nullptr || m_counterCopy == 0 || m_counterCopy != m_score->GetLayoutGeneration();
}

int CScoreEditor::GetPageCount() const {
    return m_score != nullptr ? m_score->GetPageListCount() : 0;
}

CLayoutPage* CScoreEditor::GetPage(int index) const {
    return m_score != nullptr ? m_score->GetPageFromList(index) : nullptr;
}

// Turns the remembered indices into pointers, cut back to what the layout now has. It returns
// false without a page or a line; the generation is then not copied, so a stale editor stays
// stale.
bool CScoreEditor::SyncWithScore() {
    const int n = GetPageCount();
    // With 3 pages left, index 5 becomes 2; with none, it becomes -1, which stands for "no page"
    // throughout the editor.
    if (m_pageIndex >= n) m_pageIndex = n - 1;
    if (m_pageIndex < 0) {
        m_page = nullptr;
        m_line = nullptr;
        m_staff = nullptr;
        m_touched = nullptr;
        return false;
    }
    m_page = GetPage(m_pageIndex);
    m_part = m_page->GetPart();
    m_partNumber = m_part != nullptr ? m_part->GetIndex() : 0;
    const int m = m_page->GetLineCount();
    if (m == 0) {
        m_line = nullptr;
        m_staff = nullptr;
        return false;
    }
    if (m_lineIndex >= m) m_lineIndex = m - 1;
    m_line = m_page->GetLine(m_lineIndex);
    const int k = m_line != nullptr ? m_line->GetStaffCount() : 0;
    // A line without staves gives -1 here, and so a null staff below.
    if (m_staffIndex >= k) m_staffIndex = k - 1;
    m_staff = m_staffIndex >= 0 && m_line != nullptr ? m_line->GetStaffEntry(m_staffIndex) : nullptr;
    // The painter's page table is built anew for this layout. Page rectangles, origins and
    // PageIndexAt are asked of the painter, so they depend on this registration.
    m_painter.ResetLayout(m_score->GetLayoutMode());
    m_score->RegisterPagesWithPainter(m_painter);
    ++m_registrations;
    // Copied before the marks and sets are rebuilt, so code called from here on already finds the
    // editor in step with the score.
    m_counterCopy = m_score->GetLayoutGeneration();
    // The touched symbol's record went with the layout: its mark goes too, through the parts, since
    // the chunk itself may have gone. A mark left over from a record that went earlier goes as well.
    for (int32_t p = 0; p < m_score->GetPartCount(); ++p) m_score->GetPart(p)->ClearMarks();
    m_touched = nullptr;
    // The ghost's staff entry went with the layout.
    ResetInsertCursor();
    // The sets held records of the layout before.
    if (m_candidate != nullptr && m_band != nullptr)
        m_candidate = BuildBandSet(m_dragMode != DragMeasureBand, m_dragMode == DragMeasureBand);
    else m_candidate.reset();
    // Comes after m_page is set, because the selection is gathered from the lines of that page.
    RebuildSelection();
    return true;
}

// The part's layout is updated first, since that may raise the generation; syncing before it could
// leave pointers to records the update then replaces.
void CScoreEditor::EnsureSynced() {
    if (m_part != nullptr) m_part->UpdateLayout();
    SyncIfStale();
}

// ---- drawing

void CScoreEditor::DrawScore(CDC* dc, const TRect& clip) {
    if (dc == nullptr || m_score == nullptr) return;
    SyncIfStale();
    if (m_pageIndex < 0 || GetPageCount() == 0) return;
    // Print preview and picture copies are drawn like print: without the text editor on top, and
    // with colours ruled by the print preference.
    const bool printLike = IsViewFlagSet() || m_pictureCopy;
    const IPropertiesOwner* program = GetProgramProperties();
    m_painter.SetProgramPreferences(program);
    m_painter.SetDocument(m_score->GetDocument());
    // The second argument is true only for print-like output with colour printing off. On screen
    // both flags are false, whatever the preference says.
    m_painter.BeginPaint(dc, printLike && !PreferenceBool(program, kPrefPrintColours, false), printLike);
    m_painter.SetRehearsalLetters(PreferenceInt(m_score->GetDocument(), kDocPrefRehearsalMarks, 0) == 1);
    // Either of the two low bits turns voice colours on: 1, 2 and 3 do, 4 alone does not.
    m_painter.SetVoiceColours((InternalInt(program, kSettingVoiceColours, 0) & 3) != 0);
    m_score->DrawPages(&m_painter, clip, this);
    if (!printLike) DrawTextEditor(dc);
    m_painter.EndPaint();
}

void CScoreEditor::DrawPageImages(CDC* dc, const TRect& clip) {
    if (dc == nullptr || m_score == nullptr) return;
    SyncIfStale();
    // The cache is indexed by part, then page, and needs a slot for each before drawing. It only
    // grows here, so images already held are kept; SetZoom and RecomputeLayout empty it.
    if (m_imageCache.size() < size_t(m_score->GetPartCount())) m_imageCache.resize(size_t(m_score->GetPartCount()));
    for (int32_t p = 0; p < m_score->GetPartCount(); ++p) {
        auto& slots = m_imageCache[size_t(p)];
        // A negative count would turn into a huge size_t, hence the lower bound of 0.
        const size_t count = size_t(std::max(0, m_score->GetPart(p)->GetPageCount()));
        if (slots.size() < count) slots.resize(count);
    }
    m_painter.BeginPaint(dc, false, false);
    m_score->DrawPageImages(&m_painter, clip, m_imageCache);
    m_painter.EndPaint();
}

void CScoreEditor::RedrawView() {
    if (m_view == nullptr) return;
    m_view->OnUpdate(nullptr, 0, nullptr);
    m_view->InvalidateAll(true);
}

void CScoreEditor::UpdateAllViews() {
    if (m_view != nullptr) m_view->UpdateAllDocumentViews();
}

void CScoreEditor::SetZoom(double zoom) {
    m_painter.SetZoom(zoom);
    // The pages must be registered again at the new zoom, and the cached images were made for the
    // old one, so both are dropped.
    m_counterCopy = 0;
    m_imageCache.clear();
    if (IsImageMode() && m_score != nullptr) m_imageCache.resize(size_t(m_score->GetPartCount()));
}

void CScoreEditor::RecomputeLayout() {
    if (m_score != nullptr) m_score->UpdatePartLayout(nullptr);
    m_imageCache.clear();
    SyncIfStale();
}

// ---- navigation

void CScoreEditor::NextPage() {
    // The index may run past the end here: the next SyncWithScore cuts it back, so on the last of
    // 3 pages it goes from 2 to 3 and returns to 2.
    ++m_pageIndex;
    m_counterCopy = 0;
}

void CScoreEditor::PrevPage() {
    // Unlike a page too far, -1 would not be corrected by the sync but taken as "no page", so the
    // first page is the stop.
    if (m_pageIndex <= 0) return;
    --m_pageIndex;
    m_counterCopy = 0;
}

bool CScoreEditor::IsLastPage() const {
    // Without pages both sides are -1, so an empty score counts as being on its last page.
    return m_pageIndex == GetPageCount() - 1;
}

// Looks for the target page and line first and moves only if there is one; a failed search returns
// false and keeps the position. Parts and pages are counted from 1, measures by their own number
// within the current part.
bool CScoreEditor::GoTo(int kind, int value) {
    SyncIfStale();
    int page = -1;
    int line = 0;
    if (kind == CGotoDlg::kPart) {
        // The loop ends at the first match, which is the part's first page in the score's page
        // list.
        for (int i = 0; i < GetPageCount() && page < 0; ++i) {
            const CPart* part = GetPage(i)->GetPart();
            if (part != nullptr && part->GetIndex() == value - 1) page = i;
        }
    } else if (kind == CGotoDlg::kPage) {
        // The number counts through the pages of the whole score, not those of one part.
        if (value >= 1 && value <= GetPageCount()) page = value - 1;
    } else if (kind == CGotoDlg::kMeasure) {
        // The last line of the part that starts at or before the measure.
        for (int i = 0; i < GetPageCount(); ++i) {
            const CLayoutPage* candidate = GetPage(i);
            if (m_part == nullptr || candidate->GetPart() != m_part) continue;
            for (int k = 0; k < candidate->GetLineCount(); ++k) {
                const CLayoutLine* at = candidate->GetLine(k);
                const CSystem* first = at != nullptr ? at->GetFirstColumnSystem() : nullptr;
                // The search goes on after a match so that a later line can replace it. With lines
                // starting at measures 1, 5 and 9, measure 7 ends on the line of 5, and measure 50
                // on the line of 9.
                if (first == nullptr || first->GetMeasureNumber() > value) continue;
                page = i;
                line = k;
            }
        }
    }
    if (page < 0) return false;
    m_pageIndex = page;
    m_lineIndex = line;
    m_counterCopy = 0;
    // Only this call turns the new indices into pointers, which must happen before scrolling. The
    // staff index is left alone, so the same staff position is kept if the new line has it.
    SyncWithScore();
    ScrollToCurrentLine();
    return true;
}

bool CScoreEditor::RunGoToDialog() {
    SyncIfStale();
    uint32_t flags = 0;
    if (g_pApp != nullptr) {
        // The flags are read before two of them are cleared, so that this dialog still gets them.
        flags = g_pApp->GetFlags();
        g_pApp->ClearFlags(0x300);
    }
    CGotoDlg dialog(flags);
    const CSystemManager* manager = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    const CSystem* firstColumn = m_line != nullptr ? m_line->GetFirstColumnSystem() : nullptr;
    const int firstMeasure = manager != nullptr ? manager->GetFirstMeasureNumber() : 1;
    const int lastMeasure = manager != nullptr ? manager->GetLastMeasureNumber() : 1;
    // The editor counts parts and pages from 0, the dialog from 1. The upper bounds are kept at 1
    // or more so that the ranges are not empty.
    dialog.SetRange(CGotoDlg::kPart, 1, std::max(1, GetPartCount()), m_partNumber + 1);
    dialog.SetRange(CGotoDlg::kPage, 1, std::max(1, GetPageCount()), m_pageIndex + 1);
    dialog.SetRange(CGotoDlg::kMeasure, firstMeasure, lastMeasure,
                    firstColumn != nullptr ? firstColumn->GetMeasureNumber() : firstMeasure);
    if (dialog.DoModal() != IDOK) return false;
    const int kind = dialog.GetTarget();
    const int value = dialog.GetValue(kind);
    // With a new window the jump is made by that view's own editor, and this one stays where it
    // is. If no window or editor comes back, this editor jumps instead.
    CScoreEditor* editor = this;
    if (dialog.GetNewView() && m_view != nullptr) {
        if (CQuavertine4View* view = m_view->OpenNewWindow(); view != nullptr && view->GetEditor() != nullptr)
            editor = view->GetEditor();
    }
    return editor->GoTo(kind, value);
}

bool CScoreEditor::HitTestPage(const TViewPoint& point) {
    SyncIfStale();
    const int index = m_painter.PageIndexAt({point.x, point.y});
    // A point outside the pages, or on the current page, changes nothing.
    if (index < 0 || index == m_pageIndex) return false;
    const CLayoutPage* before = m_page;
    m_pageIndex = index;
    m_counterCopy = 0;
    // Before the first layout (generation 0) only the index is stored and the page pointer waits
    // for a later sync; the result is then false.
    if (m_score != nullptr && m_score->GetLayoutGeneration() != 0) SyncWithScore();
    return m_page != before;
}

void CScoreEditor::SetCurrentFromHit(TChunkHitRect* hit) {
    if (hit == nullptr) return;
    m_touched = hit;
    auto* entry = dynamic_cast<CLayoutStaffEntry*>(hit->owner);
    // A hit whose owner is not a staff entry becomes the touched symbol but leaves the current
    // staff, line and page alone. Otherwise they are found upwards, from the entry to its line and
    // page.
    if (entry == nullptr) return;
    m_staff = entry;
    m_line = entry->GetLine();
    m_page = m_line != nullptr ? m_line->GetPage() : nullptr;
    m_staffIndex = m_line != nullptr ? m_line->IndexOfStaffEntry(entry) : -1;
    m_lineIndex = m_page != nullptr ? m_page->IndexOfLine(m_line) : 0;
    if (const int at = m_score != nullptr ? m_score->IndexOfPage(m_page) : -1; at >= 0) m_pageIndex = at;
}

// ---- queries

void CScoreEditor::GetDocumentExtent(int& width, int& height) {
    SyncIfStale();
    // Zoom is a percentage: a layout width of 2000 at zoom 50 gives 1000.
    width = static_cast<int>(m_painter.GetLayoutWidth() * m_painter.GetZoom() / 100.0);
    height = static_cast<int>(m_painter.GetLayoutHeight() * m_painter.GetZoom() / 100.0);
}

TSize CScoreEditor::GetCurrentPageSize() {
    SyncIfStale();
    if (m_page == nullptr || m_pageIndex < 0) return {};
    return {m_page->GetFormat().width, m_page->GetFormat().height};
}

std::string CScoreEditor::GetCurrentPageName() {
    SyncIfStale();
    if (m_page == nullptr || m_pageIndex < 0) return "?";
    return m_page->GetFormat().GetDisplayName();
}

int CScoreEditor::GetCurrentPartNumber() {
    SyncIfStale();
    return m_partNumber;
}

int CScoreEditor::GetCurrentPageNumber() {
    SyncIfStale();
    return m_page != nullptr && m_pageIndex >= 0 ? m_page->GetPageNumber() : 0;
}

int CScoreEditor::GetPartPageCount() {
    SyncIfStale();
    return m_part != nullptr && m_pageIndex >= 0 ? m_part->GetPageCount() : 0;
}

int CScoreEditor::GetPartCount() const {
    return m_score != nullptr ? m_score->GetPartCount() : 0;
}

TPoint CScoreEditor::GetCurrentPagePosition() {
    SyncIfStale();
    if (m_pageIndex < 0 || m_pageIndex >= static_cast<int>(m_painter.GetPages().size())) return {};
    return m_painter.GetPageOrigin(m_pageIndex);
}

TPoint CScoreEditor::GetCurrentPageOrigin(bool scaled) {
    // A failed sync can leave the page index at -1, so the painter is not asked for an origin
    // then.
    if (IsStale() && !SyncWithScore()) return {};
    return scaled ? m_painter.GetPageOrigin(m_pageIndex) : m_painter.GetPageOriginUnscaled(m_pageIndex);
}

// ---- flags

bool CScoreEditor::IsViewFlagSet() const {
    return m_view != nullptr && m_view->IsPrintPreview();
}

bool CScoreEditor::IsImageMode() const {
    return m_view != nullptr && m_view->IsImagePane();
}

bool CScoreEditor::IsNudgeMode() const {
    return g_PaletteManager.IsModeSet(CPaletteManager::EditNudge);
}

bool CScoreEditor::AreHiddenSymbolsShown() const {
    return g_PaletteManager.IsModeSet(CPaletteManager::EditShowHidden);
}

uint32_t CScoreEditor::GetGlobalMode() const {
    return g_PaletteManager.GetEditMode();
}

bool CScoreEditor::IsScorePlaying() const {
    const auto* midi = m_score != nullptr ? dynamic_cast<const CMidi*>(m_score->GetMidi()) : nullptr;
    return midi != nullptr && midi->IsPlaying();
}

bool CScoreEditor::IsStaffActive(const CLayoutStaffEntry* staff) const {
    // The order of these tests decides. Print-like output shows every staff as active, even in
    // graph mode; a lock rules out the other staves before playback or the hand and zoom tools
    // could make them active.
    if (IsViewFlagSet() || m_pictureCopy) return true;
    if (IsGraphModeActive()) return false;
    if (g_PaletteManager.IsStaffLocked() && staff != m_staff) return false;
    if (!PreferenceBool(GetProgramProperties(), kPrefShowActiveStaff, true)) return true;
    // While a whole line is marked, all its staves count as active, not just the current one.
    if (m_lineMark) return staff != nullptr && staff->GetLine() == m_line;
    if (g_PaletteManager.IsModeSet(CPaletteManager::EditHand | CPaletteManager::EditZoom)) return true;
    if (IsScorePlaying()) return true;
    return staff == m_staff;
}

// ---- pointer feedback

bool CScoreEditor::TouchChunkAt(const TViewPoint& point, bool nearest, int extra) {
    if (IsImageMode()) return false;
    SyncIfStale();
    const CLayoutStaffEntry* before = m_staff;
    // With a locked staff the pointer does not change the current staff, and symbols are then
    // looked for on that staff alone.
    if (!g_PaletteManager.IsStaffLocked() && m_page != nullptr) {
        CLayoutLine* line = nullptr;
        CLayoutStaffEntry* entry = nullptr;
        // The two searches take their results in opposite order: entry before line here, line
        // before entry in FindStaffAt. If neither finds a staff, the current one stays.
        const bool found = nearest ? m_page->FindNearestStaff(point.x, point.py, m_painter, entry, line)
                                   : m_page->FindStaffAt(point.x, point.py, m_painter, line, entry);
        if (found && line != nullptr && entry != nullptr) {
            m_line = line;
            m_staff = entry;
            m_lineIndex = m_page->IndexOfLine(line);
            m_staffIndex = line->IndexOfStaffEntry(entry);
        }
    }
    const bool changed = m_staff != before;
    if (changed && m_touched != nullptr) {
        // By now m_staff is the new staff, so the old symbol is redrawn in the colour its staff
        // has after the change.
        DrawChunkHighlight(m_touched, false, true);
        m_touched = nullptr;
    }
    TChunkHitRect* found = nullptr;
    if (m_staff != nullptr && !IsGraphModeActive()) {
        m_painter.SetCurrentStaff(m_staff);
        // The height is turned into a pitch code relative to the painter's current staff, so
        // SetCurrentStaff has to come first.
        const int pitch = m_painter.YToPitch(point.py, false, kThisStaffSelector);
        const uint32_t context =
            g_PaletteManager.GetEditMode() & (CPaletteManager::EditModeMask | CPaletteManager::EditShowHidden);
        const int index = m_staff->FindChunkAt(point.x, pitch, context, g_PaletteManager.GetSelectedTool(), extra);
        found = m_staff->GetChunkHitRect(index);
    }
    if (found != nullptr) {
        SyncIfStale();
        // The old highlight is erased before the new one is drawn; the other way round, erasing
        // could eat into a symbol that overlaps.
        if (m_touched != nullptr && m_touched != found) DrawChunkHighlight(m_touched, false, true);
        DrawChunkHighlight(found, true, true);
        m_touched = found;
    } else if (m_touched != nullptr) {
        // While the cluster tool is inserting, the touched symbol stays chosen even when the
        // pointer leaves it.
        const bool keep = g_PaletteManager.IsModeSet(CPaletteManager::EditInsert) &&
                          g_PaletteManager.GetSelectedTool() == kToolCluster;
        if (!keep) {
            DrawChunkHighlight(m_touched, false, true);
            m_touched = nullptr;
        }
    }
    // Tells whether the current staff changed, not whether a symbol was hit.
    return changed;
}

void CScoreEditor::DrawChunkHighlight(const TChunkHitRect* hit, bool on, bool withStaff) {
    if (hit == nullptr || hit->chunk == nullptr || m_view == nullptr) return;
    auto* entry = dynamic_cast<CLayoutStaffEntry*>(hit->owner);
    if (entry == nullptr) return;
    std::unique_ptr<CDC> dc = m_view->GetPaintDC();
    if (dc == nullptr) return;
    auto* record = const_cast<TChunkHitRect*>(hit);
    m_painter.BeginPaint(dc.get(), false, false);
    if (on) {
        // The mark sits on the chunk, not on its layout record, so it outlives a new layout until
        // SyncWithScore clears it through the parts.
        hit->chunk->SetMarked();
        DrawChunkRecord(m_painter, *entry, record, IsStaffActive(entry) ? kColorFull : 0);
    } else {
        hit->chunk->ClearMarked();
        // One pass in the background colour may not cover blended edges. A pixel covered by half
        // each time keeps 1/1024 of the old colour after ten passes; then the symbol is drawn
        // normally.
        for (int i = 0; i < 10; ++i) DrawChunkRecord(m_painter, *entry, record, kDrawErase);
        DrawChunkRecord(m_painter, *entry, record, IsStaffActive(entry) ? kColorFull : 0);
    }
    m_painter.EndPaint();
    // Painting has ended before the context goes back to the view; the other drawing methods here
    // keep the same order.
    m_view->ReleasePaintDC(std::move(dc));
}

void CScoreEditor::DrawMeasureHighlight(CMeasure*, bool) {
    // Measures draw their own highlight with the editor's range drawing, which comes later.
}

void CScoreEditor::RedrawTouchedHighlight() {
    if (m_touched != nullptr) DrawChunkHighlight(m_touched, true, true);
}

void CScoreEditor::ClearSelection(bool withSelections) {
    SyncIfStale();
    // Without this flag only the rubber band and the drag mode are dropped, and the selection
    // stays.
    if (withSelections) {
        // Highlights are erased while the sets still exist, since the sets know what was
        // highlighted.
        if (m_candidate != nullptr) m_candidate->DrawHighlights(*this, false);
        m_candidate.reset();
        if (m_selection != nullptr) m_selection->DrawHighlights(*this, false);
        if (m_part != nullptr) {
            // Nothing stays marked, preselected or selected.
            m_part->ClearMarks();
            m_part->ClearPreselection();
            // Committing the emptied preselection carries the emptiness over to the selection, so
            // it has to follow the clearing.
            m_part->CommitPreselection();
        }
        m_selection = std::make_unique<CSelectionSet>();
    }
    m_band.reset();
    m_dragMode = 0;
}

void CScoreEditor::RebuildSelection() {
    // The set is read back from the chunks' selection marks: a layout gives its records anew.
    const TRect corners = m_selection != nullptr ? m_selection->GetBandCorners() : TRect{};
    // The state and the band corners are not stored on the chunks, so they are carried over from
    // the old set.
    const int state = m_selection != nullptr ? m_selection->GetState() : 0;
    auto set = std::make_unique<CSelectionSet>();
    for (int i = 0; m_page != nullptr && i < m_page->GetLineCount(); ++i) {
        const CLayoutLine* line = m_page->GetLine(i);
        for (int k = 0; line != nullptr && k < line->GetStaffCount(); ++k) {
            const CLayoutStaffEntry* entry = line->GetStaffEntry(k);
            if (entry == nullptr) continue;
            for (int32_t index : entry->GetChunkRecords()) {
                TChunkHitRect* record = entry->GetChunkHitRect(index);
                if (record != nullptr && record->chunk != nullptr && record->chunk->IsSelected()) set->AddChunk(record);
            }
            // Whole measures keep their mark.
            for (CMeasure* measure : entry->GetMeasures()) {
                // Measures are added from each staff entry's own list, beside the chunk records,
                // because their mark is separate.
                if (measure != nullptr && measure->IsFlagA()) set->AddMeasure(measure);
            }
        }
    }
    // The targets depend on the set's contents as well as on mode and tool, so they are worked out
    // after everything is added.
    set->RebuildTargets(g_PaletteManager.GetEditMode() & CPaletteManager::EditModeMask,
                        g_PaletteManager.GetSelectedTool());
    set->SetState(state);
    set->SetCorners(corners);
    m_selection = std::move(set);
}

void CScoreEditor::SelectMeasuresInColumns(int first, int last, int staff) {
    SyncIfStale();
    CSystemManager* manager = m_part != nullptr ? m_part->GetSystemManager() : nullptr;
    const TRect corners = m_selection != nullptr ? m_selection->GetBandCorners() : TRect{};
    auto set = std::make_unique<CSelectionSet>();
    if (manager != nullptr) {
        const int columns = manager->GetSystemCount();
        const int staves = manager->GetStaffCount();
        // A negative argument means no limit on that side. With 12 columns, first 4 and last 20
        // cover columns 4 to 11, and last -1 also ends at 11; staff -1 takes all staves. A staff
        // number beyond the last gives an empty range.
        const int fromColumn = first < 0 ? 0 : first;
        const int toColumn = last < 0 ? columns - 1 : std::min(last, columns - 1);
        const int fromStaff = staff < 0 ? 0 : staff;
        const int toStaff = staff < 0 ? staves - 1 : std::min(staff, staves - 1);
        for (int s = fromStaff; s <= toStaff; ++s) {
            CStaff* row = manager->GetStaff(s);
            for (int c = fromColumn; row != nullptr && c <= toColumn; ++c) {
                if (CMeasure* measure = row->GetMeasure(c)) set->AddMeasure(measure);
            }
        }
    }
    // An empty range still replaces the old set, but with a plain one that has neither state 2 nor
    // the old corners.
    if (set->IsEmpty()) {
        m_selection = std::make_unique<CSelectionSet>();
        return;
    }
    set->RebuildTargets(g_PaletteManager.GetEditMode() & CPaletteManager::EditModeMask,
                        g_PaletteManager.GetSelectedTool());
    set->CommitPreselection();
    set->SetState(2);
    set->SetCorners(corners);
    m_selection = std::move(set);
}

void CScoreEditor::SelectStaffMeasures(int first, int last) {
    // This also syncs, so the m_staff read below belongs to the current layout.
    ClearSelection(true);
    if (m_part != nullptr) m_part->RefreshStaves();
    const CStaff* staff = m_staff != nullptr ? m_staff->GetStaff() : nullptr;
    if (staff == nullptr) return;
    SelectMeasuresInColumns(first, last, staff->GetIndex());
}

void CScoreEditor::SetSelectionBoundsToPage() {
    if (!HasSelection()) return;
    m_selection->SetCorners(m_painter.GetPageRect(m_pageIndex));
}

CSelectionRect* CScoreEditor::BeginRubberBand(const TViewPoint& point) {
    // The editor owns the band; the returned pointer is good until the next band begins or
    // ClearSelection runs.
    m_band = std::make_unique<CSelectionRect>();
    m_band->Start(point);
    return m_band.get();
}

CSelectionRect* CScoreEditor::ResetRubberBand(bool flag) {
    if (m_band != nullptr) {
        m_band->ResetDrawing();
        m_band->SetUpward(flag);
    }
    return m_band.get();
}

void CScoreEditor::DrawRubberBandRects(CScorePainter& painter, const TRect& clip, TPoint scroll) {
    if (m_band == nullptr) return;
    const CSelectionRect::TDrawRects rects = m_band->GetDrawRects(clip, scroll.x, scroll.y);
    // A drag to the left or upwards gives swapped edges. From (80, 60) to (30, 20) this makes left
    // 30, top 20, right 80, bottom 60.
    const auto ordered = [](const TRect& r) {
        return TRect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                     std::max(r.top, r.bottom)};
    };
    const TRect band = ordered(rects.band);
    const TRect previous = rects.previous ? ordered(*rects.previous) : TRect{};
    painter.DrawDragRect(band, 2, 2, rects.previous ? &previous : nullptr, 2, 2, clip, rects.clip);
}

void CScoreEditor::RedrawRubberBand() {
    if (m_band == nullptr || m_view == nullptr) return;
    std::unique_ptr<CDC> dc = m_view->GetPaintDC();
    if (dc == nullptr) return;
    m_painter.BeginPaint(dc.get(), false, false);
    DrawRubberBandRects(m_painter, m_view->GetClientRect(), m_view->GetScrollPosition());
    m_painter.EndPaint();
    m_view->ReleasePaintDC(std::move(dc));
}

void CScoreEditor::DrawRubberBand(TPoint client, TViewPoint& pointer, int, const TRect& clip) {
    // Pulls the pointer back just inside the clip. With left 0 and x at -15, 16 is added, giving
    // 1; with right 400 and x at 450, 52 is taken off, giving 398.
    if (client.x < clip.left + 1) pointer.px += clip.left - client.x + 1;
    else if (client.x > clip.right - 2) pointer.px += clip.right - client.x - 2;
    if (client.y < clip.top + 1) pointer.py += clip.top - client.y + 1;
    else if (client.y > clip.bottom - 2) pointer.py += clip.bottom - client.y - 2;
    // Only the pixel values were moved, so the point is built again from them at the current zoom.
    // The caller's point changes too, which is how the timer keeps m_lastPointer up to date.
    pointer = TViewPoint::FromPixels(pointer.px, pointer.py, m_painter.GetZoom());
    if (m_band == nullptr) return;
    m_band->MoveTo(pointer);
    if (m_view == nullptr) return;
    std::unique_ptr<CDC> dc = m_view->GetPaintDC();
    if (dc == nullptr) return;
    m_painter.BeginPaint(dc.get(), false, false);
    DrawRubberBandRects(m_painter, clip, m_view->GetScrollPosition());
    m_painter.EndPaint();
    m_view->ReleasePaintDC(std::move(dc));
}

void CScoreEditor::OnTimer(int id) {
    switch (id) {
    case kTimerAutoScroll: {
        if (m_view == nullptr) return;
        const TRect client = m_view->GetClientRect();
        const TPoint at = m_view->GetLastMousePosition();
        bool scrolled = false;
        int dx = 0;
        int dy = 0;
        const TPoint scroll = m_view->GetScrollPosition();
        // The step is half the distance outside the window, so it scrolls faster the further out
        // the mouse is: 30 pixels give 15. Whole-number division makes 1 pixel give 0, and then
        // nothing scrolls.
        if (at.x < client.left && scroll.x != 0) dx = (at.x - client.left) / 2;
        else if (at.x > client.right && scroll.x < m_view->GetMaxScrollPos(0)) dx = (at.x - client.right) / 2;
        if (at.y < client.top && scroll.y != 0) dy = (at.y - client.top) / 2;
        else if (at.y > client.bottom && scroll.y < m_view->GetMaxScrollPos(1)) dy = (at.y - client.bottom) / 2;
        if (dx != 0) {
            m_view->ScrollHorz(CScrView::kThumbTrack, scroll.x + dx);
            scrolled = true;
        }
        if (dy != 0) {
            m_view->ScrollVert(CScrView::kThumbTrack, scroll.y + dy);
            scrolled = true;
        }
        if (!scrolled) return;
        // The position is read again because the view may not have moved by the full step. The
        // pointer shifts by the real movement, so the band's end stays with the mouse.
        const TPoint now = m_view->GetScrollPosition();
        m_lastPointer.Offset(now.x - scroll.x, now.y - scroll.y, m_painter.GetZoom());
        m_view->SetSkipOverlay(true);
        // Qt's repaint() draws at once, so the scrolled page is on screen before the band is drawn
        // over it.
        m_view->repaint();
        DrawRubberBand(at, m_lastPointer, 0, client);
        break;
    }
    case kTimerUpdateViews:
        UpdateAllViews();
        // Killed at its first tick, so one request gives one update.
        if (m_view != nullptr) m_view->KillTimer(kTimerUpdateViews);
        break;
    case kTimerFretEntry: EndFretEntry(); break;
    case kTimerCaret: BlinkCaret(); break;
    default: break;
    }
}

void CScoreEditor::StartFretEntry(CTabulatureNoteChunk* note, bool fresh) {
    // Only one note is in fret entry at a time: a different one leaves it before the new one
    // starts.
    if (m_fretNote != nullptr && m_fretNote != note) m_fretNote->SetEditing(CTabulatureNoteChunk::kNotEditing);
    // Stopping the timer here makes each call start the wait afresh, so the time counts from the
    // latest one.
    if (m_view != nullptr) m_view->KillTimer(kTimerFretEntry);
    m_fretNote = note;
    if (note != nullptr) {
        note->SetEditing(fresh ? CTabulatureNoteChunk::kReplaceFret : CTabulatureNoteChunk::kAppendDigits);
        // The preference is in seconds and the timer in milliseconds: 4 gives 4000. With 0 or less
        // no timer runs, and entry lasts until EndFretEntry or another note.
        const int seconds = PreferenceInt(GetProgramProperties(), kPrefTabNumberTimer, 4);
        if (seconds > 0 && m_view != nullptr) m_view->SetTimer(kTimerFretEntry, seconds * 1000);
    }
    if (m_view != nullptr) m_view->InvalidateAll(true);
}

void CScoreEditor::EndFretEntry() {
    // The note is released even without a view; with no note in entry, only the timer and the
    // repaint are left to do.
    if (m_fretNote != nullptr) m_fretNote->SetEditing(CTabulatureNoteChunk::kNotEditing);
    m_fretNote = nullptr;
    if (m_view == nullptr) return;
    m_view->KillTimer(kTimerFretEntry);
    m_view->InvalidateAll(true);
}

// Maps a point on the current staff to the matching place in the image its measure came from, by
// proportion in each direction. When there is no match, imageIndex is -1 and the point comes back
// unchanged.
TViewPoint CScoreEditor::MapPointToImage(const TViewPoint& point, int& imageIndex) {
    SyncIfStale();
    imageIndex = -1;
    TViewPoint result = point;
    if (m_line == nullptr || m_staff == nullptr) return result;
    int32_t offset = 0;
    // Removes the zoom: 300 pixels at zoom 150 give 200 in layout units.
    const int32_t x = static_cast<int32_t>(point.px * 100.0 / m_painter.GetZoom());
    CMeasure* measure = m_staff->FindColumnAt(x, offset);
    if (measure == nullptr) return result;
    const TMeasureExtraRecord rect = measure->GetRecogRect();
    const int32_t width = measure->GetSystemWidth();
    // A negative page means the measure has no place in an image; a width of 0 or less would break
    // the division below.
    if (rect.page < 0 || width <= 0) return result;
    m_painter.SetCurrentStaff(m_staff);
    const int yb = m_painter.PitchToY(kPitchBottomLine);
    const int yt = m_painter.PitchToY(kPitchTopLine);
    // For a rectangle from 200 to 600 and a point 30 into a measure 120 wide, this gives 200 + 400
    // * 30 / 120 = 300. The product is taken in 64 bits so that it can't overflow before the
    // division.
    result.px = result.x = static_cast<int32_t>(rect.left + int64_t(rect.right - rect.left) * offset / width);
    // The staff's bottom and top lines match the rectangle's bottom and top. With yb 500, yt 420
    // and a rectangle from 820 to 900, height 460 gives 860. Points above or below the staff
    // continue the same scale; equal lines would divide by zero, so the bottom is used.
    result.py = result.y = yb != yt ? static_cast<int32_t>(rect.bottom - int64_t(rect.bottom - rect.top) *
                                                                              (yb - point.py) / (yb - yt))
                                    : rect.bottom;
    imageIndex = rect.page;
    return result;
}
