#pragma once

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/frames/ZoomWnd.h"
#include "app/view/ScoreRuler.h"
#include "app/view/ScrollZoomView.h"

class CDC;
class CPlayHighlight;
class CQuavertine4Doc;
class CScore;
class CScoreEditor;
class CScorePainter;
class QPagedPaintDevice;
class QMenu;
class ITextBlockMeasurer;
class QPoint;

// The score view: the laid-out pages of the document's score, drawn by its editor into a buffer
// the size of the client area and copied in one blit, with the rulers, the status texts, the zoom
// and scroll state, printing, print preview and Save as PDF. One view of a split frame may be the
// image pane, which shows the scanned page images instead.
class CQuavertine4View : public CScrollZoomView, public IRulerHost, public IScanViewClient {
public:
    static constexpr int kRulerSize = 20;
    static constexpr COLORREF kSurround = MakeRgb(204, 204, 204);
    static constexpr int kTimerAutosave = 1;
    static constexpr int kTimerReady = 5;
    static constexpr int kTimerBusy = 6;
    static constexpr int kAutosavePeriod = 60000;
    static constexpr int kBusyPeriod = 500;
    // Status bar panes.
    static constexpr int kPanePart = 1;
    static constexpr int kPanePage = 2;
    static constexpr int kPaneCursor = 3;
    static constexpr int kPanePageName = 4;
    static constexpr int kPaneZoom = 10;
    // Commands.
    static constexpr int kCmdFilePrint = 57607;
    static constexpr int kCmdFilePrintDirect = 57608;
    static constexpr int kCmdPrintPreview = 34109;
    static constexpr int kCmdReturnToMainView = 33199;
    static constexpr int kCmdPageSetup = 32818;
    static constexpr int kCmdDocumentPreferences = 35024;
    static constexpr int kCmdSaveAsPdf = 34106;
    static constexpr int kCmdSaveAsWave = 34112;
    static constexpr int kCmdSaveAndOpenMusicXml = 32925;
    // Edit modes, tools, undo, pages, view modes and saving.
    static constexpr int kCmdInsertMode = 32834;
    static constexpr int kCmdInsertKey = 32845;
    static constexpr int kCmdDeleteByGroup = 32836;
    static constexpr int kCmdSelectMode = 32855;
    static constexpr int kCmdZoomMode = 375;
    static constexpr int kCmdNudgeMode = 32957;
    static constexpr int kCmdPropertiesMode = 33186;
    static constexpr int kCmdHandMode = 33207;
    static constexpr int kCmdEscape = 2;
    // The space bar's Play/Pause (no menu entry), handled by the document.
    static constexpr int kCmdPlayPauseKey = 32922;
    static constexpr int kCmdAutoSpacing = 63505;
    static constexpr int kCmdAutoBeaming = 63506;
    static constexpr int kCmdDotTool = 32848;
    static constexpr int kCmdMultipleTieTool = 32849;
    static constexpr int kCmdBeamCycle = 32850;
    static constexpr int kCmdDeleteToggle = 32878;
    static constexpr int kCmdClusterTool = 32879;
    static constexpr int kCmdUndo = 57643;
    static constexpr int kCmdRedo = 57644;
    static constexpr int kCmdUndoList = 34110;
    static constexpr int kCmdRedoList = 34111;
    static constexpr int kCmdSelectAll = 57642;
    static constexpr int kCmdEditDelete = 57632;
    static constexpr int kCmdCopy = 57634;
    static constexpr int kCmdCut = 57635;
    static constexpr int kCmdPaste = 57637;
    static constexpr int kCmdPasteReplace = 57639;
    static constexpr int kCmdBeamNotes = 32776;
    static constexpr int kCmdFlipStem = 32837;
    static constexpr int kCmdSplitVoices = 32936;
    static constexpr int kCmdVerticalAlignment = 32901;
    static constexpr int kCmdSwapStems = 63502;
    static constexpr int kCmdHalfBeamDirection = 63547;
    static constexpr int kCmdDeleteSelectedArticulations = 32900;
    static constexpr int kCmdApplyAutoBeaming = 63546;
    static constexpr int kCmdApplyAutoSpacing = 63545;
    static constexpr int kCmdSelectEntirePart = 32970;
    static constexpr int kCmdGoTo = 32876;
    static constexpr int kCmdPreviousPage = 32807;
    static constexpr int kCmdNextPage = 32808;
    static constexpr int kCmdViewLong = 902;
    static constexpr int kCmdViewFacing = 903;
    static constexpr int kCmdViewHorizontal = 904;
    static constexpr int kCmdViewVertical = 905;
    static constexpr int kCmdSave = 57603;
    static constexpr int kCmdSaveAs = 57604;
    static constexpr int kCmdSystemManager = 32819;
    static constexpr int kCmdAssociateImages = 32814;
    static constexpr int kCmdScoreHeader = 32888;
    static constexpr int kCmdTextStyles = 33212;
    static constexpr int kCmdAddEmptyPages = 906;
    static constexpr int kCmdUnifySignatures = 32853;
    static constexpr int kCmdTranspose = 32851;
    static constexpr int kCmdGuitarChordLibrary = 149;
    static constexpr int kCmdStaffSpacing = 35025;
    static constexpr int kCmdFormatScore = 32947;
    static constexpr int kCmdDefaultVoices = 32892;
    static constexpr int kCmdInsertPartBefore = 32828;
    static constexpr int kCmdInsertPartAfter = 32829;
    static constexpr int kCmdRemovePart = 32831;
    static constexpr int kCmdAlignChordSymbols = 63594;
    static constexpr int kCmdResetTempo = 32992;
    static constexpr int kCmdBracketing = 32945;
    static constexpr int kCmdAutomaticDrumTrack = 33174;
    static constexpr int32_t kPrefSummaryAfterRecognition = 8249;
    static constexpr int32_t kPrefSaveAsAfterRecognition = 8250;
    static constexpr int32_t kPrefUnifyAfterRecognition = 530;

    CQuavertine4View();
    ~CQuavertine4View() override;

    CQuavertine4Doc* GetScoreDocument() const;
    CScore* GetScore() const;
    CScoreEditor* GetEditor() const { return m_editor.get(); }
    // A further window on this view's document, shown and updated; null when none could be made.
    CQuavertine4View* OpenNewWindow();

    // The frame's splitter writes the pane count and index of the view.
    bool IsImagePane() const { return GetPaneCount() == 2 && GetPaneIndex() == 0; }
    bool IsPrintPreview() const { return m_preview != nullptr; }

    TSize GetDocSize() override;
    TPoint GetPageOrigin(bool scaled) override;
    void SetZoom(double zoom) override;
    void ZoomTo(double zoom, int x, int y, int mode, bool sync) override;
    void ScrollToPoint(int x, int y, int mode, bool sync) override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint, void* object) override;
    void OnTimer(int id) override;
    void TrackMouse(unsigned flags, int x, int y) override;

    // A context on the view's buffer at the document origin, clipped to the area right of and
    // below the rulers; what is drawn shows when it is released.
    std::unique_ptr<CDC> GetPaintDC();
    void ReleasePaintDC(std::unique_ptr<CDC> dc);
    void InvalidateAll(bool erase);
    void UpdateAllDocumentViews();
    void RefreshToolCursor(bool moveCursor);
    void UpdateRulers();
    void SetSkipOverlay(bool skip) { m_skipOverlay = skip; }
    CScoreRuler& GetRuler(bool vertical) { return vertical ? m_leftRuler : m_topRuler; }

    // IRulerHost.
    TPoint GetRulerPageOrigin() override;
    TSize GetRulerPageSize() override;
    TPoint GetRulerScroll() const override { return GetScrollPosition(); }
    double GetRulerZoom() const override { return m_zoom; }
    double GetPixelsPerUnit() const override;
    TRect GetRulerClient() const override { return GetClientRect(); }
    void ApplyRulerDrag(int id, int position) override;

    // Status texts by pane (the main frame's status bar shows them when it has one).
    void SetStatusPartText(int part, int count);
    void SetStatusPageText(int page, int count);
    void SetStatusZoomText(double percent);
    void SetStatusPageName(const std::string& text);
    void SetStatusCursorText(int x, int y);
    const std::string& GetStatusText(int pane) const;

    // The client area as the next paint shows it, and the buffer as it stands.
    QImage RenderClient();
    const QImage& GetBuffer() const { return m_buffer; }
    // The laid-out pages of all parts, and one of them drawn alone into a white image of its size.
    int GetPageCount() const;
    QImage RenderPage(int index);

    // ---- printing and export
    // The zoom a printer of that resolution prints at: 97 % of the page's size.
    static double PrintZoom(int dpiX, int dpiY);
    // The print range: 1 to the number of pages of all parts in print order.
    void GetPrintRange(int& from, int& to) const;
    // A print job: the edit mode becomes Hand and every part is laid out; a print painter at the
    // printer's resolution registers the pages. Then each page (1-based) is drawn, monochrome
    // unless colours are asked for, with rehearsal letters when the document wants them; the end
    // deletes the painter, puts the edit mode back and lays the parts out again.
    bool BeginPrinting(int dpiX, int dpiY);
    bool PrintPage(CDC& dc, int number);
    void EndPrinting();
    const CScorePainter* GetPrintPainter() const { return m_printPainter.get(); }
    // Pages from and to (1-based, inclusive, held to the print range) onto the device, one sheet
    // each at the size of each page's format.
    bool PrintPages(QPagedPaintDevice& device, int from, int to, std::string* error);
    // Every page into a PDF file, written to a temporary file and renamed over the path; false with
    // a description when it could not be written, leaving no file behind.
    bool WritePdf(const std::string& path, std::string* error);
    void OnFilePrint();
    void OnPrintPreview();
    void OnReturnToMainView();
    void OnPageSetup();
    void OnDocumentPreferences();
    // The print preview with the page setup: the dialog, or with centre the recognised pages
    // centred on their paper without it (printing and export); back to the main view unless the
    // dialog's Apply was pressed.
    void ApplyPageSetup(bool centre);
    // The split frame's image pane closed, as the print preview does.
    void CloseImagePane();
    // After a recognition, once: the System Report (preference 8249) and the Save As prompt
    // (preference 8250).
    void ShowRecognitionReport();
    // Tells that the document is a retrieved recovery file and offers Save As.
    void PromptRetrievedFile();
    // View/Associate Image Files: the score's pages linked to page images, the image pane opened
    // when the score has some.
    void OnAssociateImageFiles();
    // The scan view window: the page image around the mapped point, and its commands 285 to 288.
    bool PaintScanView(QPainter& painter, int paintValue) override;
    void FollowScanView(int x, int y);
    void OnScanViewCommand(int command);
    void OnSaveAsPdf();
    void OnSaveAsWave();
    void OnSaveAndOpenMusicXml();
    // "song.enf" gives "song" for MusicXML and "song.wav" for WAVE.
    static std::string ProposeMusicXmlName(const std::string& path, const std::string& title);
    static std::string ProposeWaveName(const std::string& path, const std::string& defaultName);
    bool IsPrinting() const { return m_printPainter != nullptr; }
    // Where the view asks the main frame for its tool bars: mode 4 for the print preview, 1 (forced)
    // back in the main view. The main frame installs it; empty, nothing is asked.
    using TFrameModeHook = std::function<void(int mode, bool force)>;
    static TFrameModeHook SetFrameModeHook(TFrameModeHook hook);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // A double click in Select mode opens the symbol's property dialog (Properties mode opened it on
    // the first press); in other modes it is a second press.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab stays in the view while a text is typed (it ends a lyric syllable).
    bool focusNextPrevChild(bool next) override;
    // A key while a text editor is open goes to it; false when it is the view's (menu shortcuts).
    bool TypeIntoTextEditor(const QKeyEvent& event);
    // A digit, Backspace or Delete while a fret number is typed goes to it; false for the keys
    // that end the entry or are the view's.
    bool TypeIntoFret(const QKeyEvent& event);
    // After a scroll by the keys the page in view becomes the editor's current page.
    void FollowScrolledPage();
    void keyReleaseEvent(QKeyEvent* event) override;
    bool OnScrollBy(int dx, int dy, bool doScroll) override;
    // A split frame's panes scroll together along the split (horizontally side by side, vertically
    // one above the other), and with the wheel always.
    void OnBarScroll(unsigned code, int position) override;
    void wheelEvent(QWheelEvent* event) override;

public:
    // ---- input (ScoreViewInput.cpp)
    // Undo or redo that many steps, then measure the texts, lay out twice and recompute voice times.
    // Nothing while the document's step is open (a take being recorded).
    void UndoOrRedo(bool undo, int steps);
    // Takes steps back or forward in the document's history from any of its windows: what is typed
    // in its score windows is stored first, and its score is measured and laid out again after.
    // False when no step was taken.
    static bool StepHistory(CQuavertine4Doc& document, bool undo, int steps);
    bool CanUndoOrRedo(bool undo);
    void GoToPage(bool next);
    // The "Layout Properties" menu of the last right click (null before one).
    QMenu* GetLayoutMenu() const { return m_layoutMenu; }
    // The score's texts measured with the screen's fonts, which its spacing then uses too.
    static void MeasureTexts(CScore& score);
    static ITextBlockMeasurer& GetScreenMeasurer();
    // A client point as a document pixel (less the rulers, plus the scroll position).
    TPoint ToViewPixels(int x, int y) const;

private:
    void RegisterInputCommands();
    void RegisterDialogCommands();
    void RefreshMode();
    void SetMode(uint32_t bit);
    void ToggleMode(uint32_t bit);
    void ToggleToolOrSwapModes(int tool);
    void OnToolCommand(int id);
    void ShowUndoRedoList(bool undo);
    bool EditorTakesPointer() const;
    void OnRightButtonDown(int x, int y, unsigned flags);
    void ShowLayoutMenu(const QPoint& global);
    void EnterShiftNudge();
    void LeaveShiftNudge();

    struct TPreviewState;
    void Render();
    void DrawOverlay();
    // The played note's tie chain highlighted or cleared (scrolling it into view comes with the
    // editor's navigation).
    void ShowPlayHighlight(const CPlayHighlight& highlight);
    void ShowStatus(int pane, const std::string& text);
    CQuavertine4View* GetOtherPane() const;
    class CEMFSplitter* GetSplitter() const;
    // In the image pane: the command queued for the score pane, which may close this pane once
    // this pane's handler has returned; false elsewhere (the caller runs it here).
    bool ForwardToScorePane(void (CQuavertine4View::*command)());
    // Prints or writes with the music centred for the job when the preference asks for it.
    template <typename TJob>
    auto WithCenteredMusic(TJob job);

    bool m_scrollSyncGuard = false;
    TPoint m_lastClick;
    // Set while the layout menu asks for its items' states or runs one of them: the ossia entries
    // then act at the point where it was opened, else on the current staff.
    bool m_inLayoutMenu = false;
    CScoreRuler m_topRuler{false};
    CScoreRuler m_leftRuler{true};
    int m_imageIndex = -1;
    bool m_autoOpenedScanView = false;
    bool m_printToPdf = false;
    bool m_layoutFlagAtPress = false;
    std::unique_ptr<class CScoreTextStyles> m_printStyles;
    std::unique_ptr<CScorePainter> m_printPainter;
    std::unique_ptr<CScoreEditor> m_editor;
    bool m_skipOverlay = false;
    std::unique_ptr<TPreviewState> m_preview;
    uint32_t m_savedEditMode = 0;

    std::array<std::string, 11> m_status;
    QImage m_buffer;
    bool m_renderNeeded = true;
    CScoreRuler* m_dragRuler = nullptr;
    QMenu* m_layoutMenu = nullptr;
};
