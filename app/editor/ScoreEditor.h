#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/view/SelectionSet.h"
#include "app/view/ViewPoint.h"
#include "dialogs/AutoTuplets.h"
#include "layout/EditorQueries.h"
#include "painting/InsertCursorPainter.h"
#include "layout/LayoutEditTypes.h"
#include "painting/ScorePainter.h"
#include "layout/TextStyleTable.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/Part.h"
#include "score/ops/SymbolEdits.h"

class CBarlineChunk;
class CChunk;
class CGuitarChordChunk;
class CDC;
class CEMFSystemDlg;
class CScoreClipboard;
class CLayoutLine;
class CLayoutPage;
class CLayoutStaffEntry;
class CLongChunkData;
class CMonoBitmap;
class CPart;
class CQuavertine4View;
class CScoreRuler;
class CTextEditor;
class CTabulatureNoteChunk;
class CTextChunk;
class CVerticalEventChunk;
class CScore;
class CStaff;
class CUndoTransaction;
struct TBandSpannerKind;
struct TChunkHitRect;

// The program's score clipboard, one while it runs; every score view copies into it and pastes
// from it.
CScoreClipboard& TheScoreClipboard();

// The score clipboard's format on the system's clipboard.
inline constexpr const char* kScoreClipboardFormat = "application/x-quavertine-score";
// A copy on the system's clipboard larger than this is not taken (a copy of music is KBs to a
// few MB; more is another program's doing).
inline constexpr size_t kScoreClipboardMaxBytes = size_t{32} << 20;

// The score's text styles as the painter reads them.
class CScoreTextStyles : public ITextStyleTable {
public:
    explicit CScoreTextStyles(const CScore* score) : m_score(score) {}
    int GetStyleCount() const override;
    TLogFont GetStyleFont(int style) const override;
    COLORREF GetStyleColour(int style) const override;

private:
    const CScore* m_score;
};

// The edit state of one score view: where it stands (part, page, line, staff), the painter with the
// view's zoom, the touched symbol, the selection and the rubber band. It re-reads its positions
// from the score whenever the score's layout generation moved since it last looked.
class CScoreEditor : public IEditorQueries, public CSelectionSet::IHighlighter {
public:
    // Timers of the editor that arrive through the view.
    static constexpr int kTimerAutoScroll = 2;
    static constexpr int kTimerCaret = 3;
    static constexpr int kTimerUpdateViews = 4;
    static constexpr int kTimerFretEntry = 7;
    static constexpr int kCaretBlinkMs = 500;

    // The view may be null (tests, drawing without a window).
    CScoreEditor(CScore* score, CUndoTransaction* transaction, CQuavertine4View* view);
    ~CScoreEditor() override;
    CScoreEditor(const CScoreEditor&) = delete;
    CScoreEditor& operator=(const CScoreEditor&) = delete;

    // ---- synchronisation
    bool SyncWithScore() override;
    void EnsureSynced();
    bool IsStale() const override;
    uint32_t GetCounterCopy() const { return m_counterCopy; }
    // How often the pages were registered with the painter.
    int GetRegistrationCount() const { return m_registrations; }

    // ---- drawing
    void DrawScore(CDC* dc, const TRect& clip);
    void DrawPageImages(CDC* dc, const TRect& clip);
    void RedrawView();
    void UpdateAllViews();
    void SetZoom(double zoom);
    double GetZoom() const { return m_painter.GetZoom(); }
    CScorePainter& GetPainter() { return m_painter; }
    void RecomputeLayout();
    // Document Page Setup on the current part, applied as one step; with centre, recognised pages
    // are centred on their paper without the dialog. False only after the dialog's Apply.
    bool PageSetup(bool centre);

    // ---- navigation and current objects
    void NextPage();
    void PrevPage();
    bool IsLastPage() const;
    bool HitTestPage(const TViewPoint& point);
    void SetCurrentFromHit(TChunkHitRect* hit);
    int GetCurrentPageIndex() const { return m_pageIndex; }
    int GetCurrentLineIndex() const { return m_lineIndex; }
    int GetCurrentStaffIndex() const { return m_staffIndex; }
    CPart* GetCurrentPart() const { return m_part; }
    // The laid-out pages of all parts in print order.
    int GetPageCount() const;
    CLayoutPage* GetPage(int index) const;
    // kind 0: the first page of part number value; 1: page value of the score; 2: the line that
    // holds measure number value of the current part (all 1-based). The line is scrolled into
    // view; false when there is no such place.
    bool GoTo(int kind, int value);
    // Asks where to go (Go To dialog) and goes there, in a new window of the document when asked;
    // false when cancelled.
    bool RunGoToDialog();
    // Moves of the current line, page and part (ScoreEditorNavigation.cpp), each followed by a scroll
    // to the current line; false, with nothing moved or scrolled, when there is nowhere to go.
    bool NextLine();
    bool PrevLine();
    bool NextPageOfScore();
    bool PrevPageOfScore();
    // To the first page of the next part, or to the last page of the previous one.
    bool NextPart();
    bool PrevPart();
    bool HasNextPart();
    bool HasPrevPart();
    bool HasNextPage();
    bool HasPrevPage();
    bool HasNextLine();
    bool HasPrevLine();
    // Scrolls the view to the current line (or staff) with margin page units right of its start.
    // With the visible rectangle (document pixels) a line already in view keeps its place;
    // without it the line's start goes to the top left.
    void ScrollToCurrentLine(int margin = 0, const TRect* visible = nullptr);
    void ScrollToCurrentStaff(int margin, const TRect* visible);
    // The hit's page, line and staff become current and are scrolled into view; false when the
    // hit has no place, or with samePartOnly lies in another part.
    bool ScrollChunkIntoView(TChunkHitRect* hit, bool samePartOnly, const TRect* visible, bool wholeLine);
    bool ShowHit(TChunkHitRect* hit, bool samePartOnly, bool wholeLine);
    // The part of the view's document that shows, in document pixels (empty without a view).
    TRect GetVisibleRect() const;

    // 1 where a staff of the current part (one row per staff, the first 100), or a staff entry of
    // the current line (at its staff's row), holds the voice; the rest 0.
    void GetStaffVoiceTable(CPart::TVoiceTable& table);
    void GetLineVoiceTable(TVoiceUsage& table);
    // The scanned page image of the current page: whether there is one, and its file and the page in
    // that file.
    bool HasPageImage();
    bool GetPageImageInfo(std::string& path, int32_t& pageIndex);

    // ---- rulers (ScoreEditorRulers.cpp). A marker's code is its kind, plus the staff index for
    // the staff kinds; positions are page units from the page's left or top edge.
    static constexpr int kMarkerLineLeft = 256;
    static constexpr int kMarkerLineRight = 512;
    static constexpr int kMarkerPartNames = 768;
    static constexpr int kMarkerLineTop = 1024;
    static constexpr int kMarkerStaffTop = 1280;
    static constexpr int kMarkerStaffBottom = 1536;
    static constexpr int kMarkerSpaceBelow = 1792;
    static constexpr int kMarkerFirstHeader = 2560;
    static constexpr int kMarkerSecondHeader = 2816;
    // The page margins, in the print preview of recognised pages.
    static constexpr int kMarkerTopMargin = 2048;
    static constexpr int kMarkerBottomMargin = 2304;
    static constexpr int kMarkerLeftMargin = 3072;
    static constexpr int kMarkerRightMargin = 3328;
    // Markers show in the normal view only: no print preview, no picture copy, no Hand or Zoom mode.
    bool ShowsRulerMarkers() const;
    // The margin markers show in the print preview of a part whose pages keep formats of their own.
    bool ShowsMarginMarkers() const;
    void SetupRulers(CScoreRuler& vertical, CScoreRuler& horizontal);
    // The marker dragged to value, applied as one undo step and laid out; false for a code without
    // an edit or without a current line.
    bool ChangePositionFromRuler(int code, int value);
    // Markers 256 and 512: the line's left or right end, inside a progress job.
    void MoveLineEnd(bool left, int value, bool minimize);

    // ---- queries of the view
    void GetDocumentExtent(int& width, int& height);
    TSize GetCurrentPageSize();
    std::string GetCurrentPageName();
    int GetCurrentPartNumber();
    int GetCurrentPageNumber();
    int GetPartPageCount();
    int GetPartCount() const;
    TPoint GetCurrentPagePosition();
    TPoint GetCurrentPageOrigin(bool scaled);

    // ---- flags
    bool IsViewFlagSet() const;
    bool IsGraphModeActive() const { return m_velocityGraph || m_tempoGraph; }
    bool IsNudgeMode() const;
    bool AreHiddenSymbolsShown() const;
    bool IsStaffActive(const CLayoutStaffEntry* staff) const;
    // The score's MIDI model is playing it.
    bool IsScorePlaying() const;
    void SetLineMark(bool on) { m_lineMark = on; }
    void SetSpacingMark(bool on) { m_spacingMark = on; }
    void SetPictureCopy(bool on) { m_pictureCopy = on; }
    void SetGraphModes(bool velocity, bool tempo) {
        m_velocityGraph = velocity;
        m_tempoGraph = tempo;
    }

    // ---- IEditorQueries
    const CLayoutPage* GetCurrentPage() const override { return m_page; }
    const CLayoutLine* GetCurrentLine() const override { return m_line; }
    const CLayoutStaffEntry* GetCurrentStaffEntry() const override { return m_staff; }
    bool IsImageMode() const override;
    bool IsAllStavesMode() const override { return IsViewFlagSet() || m_pictureCopy; }
    bool ShowsStaffTint() const override { return m_lineMark; }
    bool ShowsSpacingGuides() const override { return m_spacingMark; }
    bool ShowsVelocityOverlay() const override { return (m_graphMode & 0xF0) == 0x10 && (m_graphMode & 0x0F) != 0; }
    bool ShowsTempoOverlay() const override { return (m_graphMode & 0xF0) == 0x20 && (m_graphMode & 0x0F) != 0; }
    bool ShowsStaffHandles() const override { return false; }
    uint32_t GetGlobalMode() const override;
    uint32_t GetViewOptions() const override { return 0; }
    bool IsActiveStaff(const CLayoutStaffEntry* entry) const override { return IsStaffActive(entry); }

    // ---- pointer feedback
    bool TouchChunkAt(const TViewPoint& point, bool nearest, int extra);
    void DrawChunkHighlight(const TChunkHitRect* hit, bool on, bool withStaff) override;
    void DrawMeasureHighlight(CMeasure* measure, bool on) override;
    void RedrawTouchedHighlight();
    void MarkTouchedForRedraw() {}
    TChunkHitRect* GetTouchedSymbol() const { return m_touched; }
    void ClearSelection(bool withSelections);
    void RebuildSelection();
    CSelectionSet& GetSelection() { return *m_selection; }
    // Every measure of the columns first to last of the staff, each −1 for all, of the current part
    // becomes the selection (a measure selection).
    void SelectMeasuresInColumns(int first, int last, int staff);
    // The selection is dropped, then the measures first to last of the current staff are selected.
    void SelectStaffMeasures(int first, int last);
    // A selection's band becomes the current page's rectangle.
    void SetSelectionBoundsToPage();
    // Starts a band at the point (the drag itself comes with the editor's input).
    CSelectionRect* BeginRubberBand(const TViewPoint& point);
    CSelectionRect* ResetRubberBand(bool flag);
    CSelectionRect* GetRubberBand() const { return m_band.get(); }
    void DrawRubberBandRects(CScorePainter& painter, const TRect& clip, TPoint scroll);
    void RedrawRubberBand();
    void DrawRubberBand(TPoint client, TViewPoint& pointer, int value, const TRect& clip);
    void SetLastPointer(const TViewPoint& point) { m_lastPointer = point; }
    const TViewPoint& GetLastPointer() const { return m_lastPointer; }
    void OnTimer(int id);
    // Digits typed next go into the fret of the tablature note: fresh, the first digit replaces
    // the fret, otherwise digits are appended. Program preference 70 (seconds) ends it.
    void StartFretEntry(CTabulatureNoteChunk* note, bool fresh);
    void EndFretEntry();
    CTabulatureNoteChunk* GetFretNote() const { return m_fretNote; }
    // The point on the page image under a view point and that image's index (−1 when none).
    TViewPoint MapPointToImage(const TViewPoint& point, int& imageIndex);

    // ---- pointer input (ScoreEditorInput.cpp); points in document pixels at the current zoom
    static constexpr int DragNone = 0;
    static constexpr int DragSelectBand = 2;
    static constexpr int DragMeasureBand = 3;
    static constexpr int DragSpannerBand = 5;
    static constexpr int DragZoomBand = 6;
    static constexpr int DragZoomOut = 7;
    static constexpr int DragNudge = 8;
    static constexpr int DragVelocity = 9;
    static constexpr int DragTempo = 10;
    // A layout record within this many pixels of a Nudge press is dragged.
    static constexpr int kNudgeReach = 4;
    bool OnLButtonDown(int x, int y, unsigned flags);
    void OnRButtonDown(int x, int y, unsigned flags);
    bool OnMouseMove(int x, int y, unsigned flags);
    void OnLButtonUp();
    void OnRButtonUp(int x, int y);
    void OnMouseLeave();
    // Insert mode with a note tool: the ghost notehead under the pointer (view pixels) shows where
    // a press puts the note and at which pitch; hidden elsewhere.
    void UpdateInsertCursor(int x, int y);
    void HideInsertCursor();
    // After the view drew its picture anew, the ghost is drawn again where it stood.
    void RedrawInsertCursor();
    // A press or release: the ghost is not on the picture any more.
    void ResetInsertCursor();
    bool IsInsertCursorVisible() const { return m_insertCursorVisible; }
    // The pitch word under the ghost (own-staff selector).
    int32_t GetInsertPitch() const { return m_insertPitch; }
    // EditStemDown follows the pointer: set above the middle line (inverted by EditStemFlipped).
    void UpdateStemDirectionHint(int y);
    void CommitBand(bool collectChunks, bool selectMeasures);
    int GetDragMode() const { return m_dragMode; }
    CSelectionSet* GetCandidate() const { return m_candidate.get(); }
    bool HasSelection() const { return m_selection != nullptr && !m_selection->IsEmpty(); }
    // Insert mode (ScoreEditorEdits.cpp): a note, rest, dot or accidental tool inserts or changes
    // its symbol at the press, each one undo step, and the part is laid out; a spanner tool's left
    // press starts its band. Later work: the other tools, the voice of the touched symbol, paste,
    // the properties dialogs and hidden symbols.
    void InsertByTool(const TViewPoint& point, bool left);
    // Delete by Group: the touched symbol, or the part of it the selected tool names, goes.
    void DeleteByGroupAt(const TViewPoint& point);
    // The barline goes and its two columns become one, as one step; one at a system's edge asks
    // first. False when nothing was removed.
    bool DeleteBarline(const TChunkHitRect& touched);
    // Edit > Delete: every selected symbol of the score goes, as one step.
    void DeleteSelection();
    // The selected notes and rests of the current part move by steps staff steps, as one step.
    void ShiftSelectedNotes(int steps, int flag);

    // ---- Edit > Special (ScoreEditorCommands.cpp), each one undo step
    // The columns with a selected measure are beamed (spaced) anew and the parts laid out; without
    // one the user is asked to select first. False then.
    bool ApplyAutoBeams();
    bool ApplyAutoSpacing();
    void BeamSelectedNotes();
    // Whether any selected stem was flipped.
    bool FlipSelectedStems();
    void SplitVoices();
    void AlignVertically();
    void SwapStems();
    void ChangeHalfBeamDirection();
    void DeleteSelectedArticulations();
    // Ctrl+click: the palette tools that would make the touched symbol are selected.
    void PickUpTouchedTool(const TViewPoint& point);
    // The spanners of the active band tools over the selection, each its own undo step.
    void InsertSpannersOverSelection();
    // Each spanner below goes over the selected notes (the slur, hairpin and crescendo words over at
    // least two stems) of the current staff as one undo step: from one position before the first
    // selected event to one after the last, on the side the band chooses (below after a band drawn
    // upward). False, and no step, when the selection holds too few or the tool is not the
    // operation's.
    bool InsertSlurOverSelection(const CSelectionSet& selection, bool hidden);
    bool InsertHairpinOverSelection(const CSelectionSet& selection, int tool, bool hidden);
    bool InsertCrescendoOverSelection(const CSelectionSet& selection, int tool, bool hidden);
    // Ritenuto, accelerando or decel. over the selected events of the current staff.
    bool InsertAccelerandoOverSelection(const CSelectionSet& selection, int tool, bool hidden);
    // Always above the group.
    bool InsertTrillOverSelection(const CSelectionSet& selection, bool hidden);
    // One arpeggio at the first selected chord of each staff of the part from the first staff with a
    // selected note down, the staves' chords brought to one position and their arpeggios chained.
    bool InsertArpeggioOverSelection(const CSelectionSet& selection);
    // A pedal line from the band's start corner to its end corner on the current staff.
    bool InsertPedalOverSelection(const CSelectionSet& selection, int tool, bool hidden);
    // A pedal change on the touched pedal line at the measure position of the unzoomed x.
    bool InsertPedalChange(const TChunkHitRect& touched, int32_t x);
    // A tuplet of the tool's numbers over the selected notes and rests of the current staff, which
    // must lie in one measure, as one step; its bracket goes below the group after a band drawn
    // upward, else above. The same tuplet put twice in a row over groups of the same beamed rhythm
    // offers to put it over every such group of the score. False when nothing was inserted.
    bool InsertTupletOverSelection(const CSelectionSet& selection, int tool, bool hidden);
    // An ottava line over the selected stems of the current staff, one undo step; false when the
    // selection holds none there or the tool is no ottava tool.
    bool InsertOttavaOverSelection(const CSelectionSet& selection, int tool, bool hidden);
    // Later work: the tempo graph's mark at a point (inside the caller's transaction).
    void SetTempoAt(int32_t x100, int32_t finePitch) {}
    // Every line of the current page draws its tempo curve anew.
    void RecomputeLineTempos();
    void SetTouchedVoice() {}
    // ---- the clipboard (ScoreEditorClipboard.cpp)
    // Edit > Copy: the selected measures of the one part holding a selection go to the score
    // clipboard and the system's clipboard; the selection is then cleared.
    void CopySelection();
    // Edit > Cut: copied as by Copy, then deleted as by Edit > Delete, as one step.
    void CutSelection();
    // A press in Paste (Paste Replace) mode on a symbol: at a barline the copied columns go in
    // there, at a column of notes from its position; another symbol pastes at the point.
    void PasteAtChunk(CChunk* chunk, const TViewPoint& point, bool replace);
    // A press in Paste (Paste Replace) mode: the copy goes in from the measure position under x.
    void PasteAtPoint(const TViewPoint& point, bool replace);
    // Insert mode with hidden symbols shown and no tool: the touched symbol (a note's whole chord)
    // is hidden or shown, as one step.
    void ToggleTouchedHidden();
    // The property dialog of the symbol at the point (the touched one when there is one): on OK its
    // values are one undo step and the part is laid out again. True when a dialog was shown (or the
    // view shows all staves, where nothing opens).
    bool OpenPropertiesAt(const TViewPoint& point);
    // A double click at the view pixel: the property dialog of the symbol there.
    bool OnLButtonDblClk(int x, int y);
    // The Multiple-measure Rest dialog of the measure column at the point when it carries a
    // multi-measure rest; on OK the count is one undo step. True when the dialog was shown.
    bool EditMultiRestProperties(const TViewPoint& point);
    // After a touch that found nothing: the symbol with a dialog at the point as Properties mode
    // finds it becomes the touched one.
    void TouchPropertiesSymbolAt(const TViewPoint& point);
    // The ending-numbers dialog of an alternative ending that starts at the barline; OK is one
    // step. True when the dialog was shown.
    bool EditAlternativeEndingOf(CBarlineChunk& barline);
    // The Guitar Chord dialog on a chord symbol, started from its own values (fromChord) or from the
    // last chord used; OK changes the symbol and sets its hidden flag as one step. True when the
    // dialog was shown.
    bool EditGuitarChord(CGuitarChordChunk& chord, bool hidden, bool fromChord);
    // The Guitar Chord dialog started from the last chord used; OK puts a new chord symbol, hidden or
    // not, at the measure place of the point as one step. True when the dialog was shown.
    bool InsertGuitarChordAt(const TViewPoint& point, bool hidden);
    // The barline that starts the ending drawn over the point: above the top line of the line's first
    // regular staff, over a column the ending spans. Null elsewhere.
    CBarlineChunk* EndingAt(const TViewPoint& point);

    // ---- structure edits around the current line and staff (ScoreEditorStructure.cpp), each one
    // undo step, the part laid out again. False when nothing changed.
    // A new measure column after the line's last, with its parameters, a page wide.
    bool InsertSystemBelow();
    bool InsertSystemAbove();
    // A regular staff above or below the current one, on every line of the part.
    bool InsertStaff(bool below);
    // The current line's columns deleted, each handing its signatures to the next; the part keeps
    // one column at least, whose width goes back to its default instead.
    bool RemoveSystem();
    // Staff Remove and the ossia staves (ScoreEditorOssia.cpp). The current staff leaves the
    // current line; enabled while the line shows more than one regular staff.
    bool RemoveStaff();
    bool CanRemoveStaff();
    // An ossia over the measure at the point, on the ossia staff beside the staff there (found or
    // made; over an ossia staff, at that staff's own side). With touch false the current staff
    // stays and the point gives only the measure.
    bool InsertOssia(const TViewPoint& point, bool above, bool touch = true);
    // The ossia at the point on an ossia staff goes; the staff goes with its last ossia.
    bool RemoveOssia(const TViewPoint& point, bool touch = true);
    bool CanRemoveOssia();
    // Whether the staff that the point would make current is an ossia staff; nothing changes.
    // Off the current page, whether the current staff is one.
    bool CanRemoveOssiaAt(const TViewPoint& point);

    // ---- dialog commands and part structure (ScoreEditorDialogCommands.cpp). Each change is one
    // undo step; a cancelled dialog changes nothing. True when the score was changed.
    // Title, composer, their fonts, the part's name and header flags (the Header dialog).
    bool EditScoreHeader();
    // The Text style dialog on the score's styles, opened on a style; OK replaces the table as one
    // step, the texts of deleted styles take style 0 and preselected texts the chosen style. The
    // chosen style's index, or -1 after Cancel.
    int EditTextStyles(int currentStyle, bool locked);
    // Lines of empty measures appended to the current part (the Add empty pages dialog).
    bool AddEmptyPages();
    // The current part's signatures and spacing evened out (the Unify Score dialog); the dialog's
    // automatic-run box is stored whether or not it ends with OK.
    bool UnifySignatures();
    // Measures per system, indents, spacing, scale and punctuation (the Format Score dialog).
    bool FormatScore();
    // A new part from the New score dialog before or after the current one, made current.
    bool InsertPartBefore();
    bool InsertPartAfter();
    bool InsertPartAt(int32_t index);
    // The current part removed (never the only one); the part before it becomes current.
    bool CanRemovePart() const;
    bool RemoveCurrentPart();
    // The selected chord symbols (all when none is selected) at their lowest place in each part.
    bool AlignChordSymbols();
    // The tempo marks that draw the tempo curve (those not shown) removed.
    bool ResetTempoCurve();
    // The selected notes and rests go back to their default voices; the selection is dropped.
    bool DefaultVoices();
    // The bracket, brace and barline groups of the current part's staves (the Bracketing Options
    // dialog).
    bool EditBracketing();
    // The automatic drum track's styles and part (the Automatic Drum Track dialog). Its Modify
    // and New Pattern buttons open a new document for the pattern instead.
    bool AutomaticDrumTrack();

    // ---- Staff Properties (ScoreEditorStaffProperties.cpp). The dialog on the staff at the point
    // (with touch false, on the current staff) and on the current staff of the current line; OK
    // applies it as one undo step. True when the score was changed.
    bool StaffPropertiesAtClick(const TViewPoint& point, bool touch = true);
    bool StaffPropertiesDialog();
    // The point lies left of a staff's start on its line, in the name and bracket zone.
    bool IsOnStaffHeader(const TViewPoint& point);
    // The Spacing dialog on the current line (ScoreEditorSpacing.cpp): each commit (OK, Copy, a
    // move to another line) is one "Change spacing" step; Cancel takes the shown changes back.
    // True when a step was made.
    bool EditStaffSpacing();
    // The System Manager on the current line (ScoreEditorSystemManager.cpp); true when the score
    // was changed.
    bool EditSystemManager();
    // The System Manager's changes applied to a new document made from the current part.
    void ApplySystemManagerToNew(CEMFSystemDlg& dialog);
    CUndoTransaction* GetTransaction() const { return m_transaction; }
    // The Transpose sheet on the selection or the current part (ScoreEditorTranspose.cpp): OK
    // transposes the chosen measures as one "Transpose" step and keeps the choices; the selection is
    // dropped however it ends. True when the score was changed.
    bool Transpose();

    // ---- typing texts and lyrics on the page (ScoreEditorText.cpp)
    // Kind 1 is a new free text, kind 2 a text symbol of the score; lyric verses 1 to 10 are
    // kinds 3 to 12.
    static constexpr int kTextEditNew = 1;
    static constexpr int kTextEditExisting = 2;
    static constexpr int kTextEditLyricFirst = 3;
    static constexpr int kTextEditLyricLast = 12;
    // The palette's lyric tool.
    static constexpr int kToolLyric = 16530;
    static constexpr int kToolText = 16529;
    // Keys and characters while a text editor is open; true when consumed. Keys are virtual-key
    // codes (CTextEditor::EKey, 27 Escape).
    bool OnKeyDown(int key, bool shift);
    bool OnChar(char ch);
    // Opens the lyric editor on a verse (kind - 3) of the event's syllable, laying the score out
    // first when the event has no place yet; false when it still has none.
    bool OpenLyricAt(CVerticalEventChunk* event, int kind);
    // The touched symbol, a column of notes, gets its verse (kind - 3) edited in place.
    void BeginEditLyric(TChunkHitRect* touched, int kind);
    // A new free text typed from the view point, on the staff nearest to it.
    void BeginNewText(const TViewPoint& point);
    // The touched text symbol edited in place, the caret under the point; false when the touched
    // symbol is no text.
    bool BeginEditText(const TViewPoint& point, TChunkHitRect* touched);
    // A text symbol with the lines at the measure position under the unzoomed x of the current
    // staff and the fine pitch as its top, as one "Insert text" step; null when no measure is there.
    CTextChunk* InsertText(int32_t x, int32_t finePitch, const std::vector<std::string>& lines, int32_t style);
    // Stores what was typed (a changed syllable as one "Set lyric" step) and closes the editor.
    void EndTextEdit(bool relayout);
    // The Text style dialog for the text being typed (the list locked for a lyric); the text takes
    // the chosen style. The chosen style, or -1.
    int ChooseTextStyle();
    // The open editor's selected text goes to the system clipboard as plain text (Cut also deletes
    // it); false when no editor or no selection.
    bool CopyEditedText();
    bool CutEditedText();
    // The clipboard's plain text typed into the open editor; false when no editor is open.
    bool PasteIntoTextEditor();
    CTextEditor* GetTextEditor() const { return m_textEditor.get(); }
    int GetTextEditKind() const { return m_textEditKind; }
    CVerticalEventChunk* GetLyricEvent() const { return m_lyricEvent; }
    CTextChunk* GetEditedText() const { return m_editedText; }

private:
    // A new measure column a page wide before the current line's first column or after its last,
    // with that column's parameters, as the step; the part's first column arranged again.
    bool InsertColumnBesideLine(bool above, int32_t step);
    // Moves the lyric editor to the previous or next syllable of the verse, as one step.
    void GoToSyllable(bool next);
    // Verse lines came or went: the texts are measured again and the part is laid out.
    void RelayoutAfterVerseChange();
    // The open editor drawn at its place (inside the painter's paint).
    void DrawTextEditor(CDC* dc);
    // The caret of the open editor blinks through the view's timer.
    void StartCaretBlink();
    void BlinkCaret();
    // Places the open editor: a lyric under its note, a text symbol where the score draws it.
    bool PlaceTextEditor();
    // A device context that measures text for the editor's hit tests.
    static CDC* MeasuringDC();
    // The measure of the current staff entry under the unzoomed x and the measure position there.
    CMeasure* MeasureAt(int32_t x, int32_t& position) const;
    // The common frame of the band spanners: the kind's spanner over the selection's chunks of the
    // current staff, as one step; null when nothing was inserted.
    CLongChunkData* InsertBandSpanner(const CSelectionSet& selection, const TBandSpannerKind& kind, bool hidden);
    // The spanner of a band tool over the selection when the tool puts spanners of the tag; false,
    // and no step, for any other tool or when nothing was inserted.
    bool InsertBandToolSpanner(const CSelectionSet& selection, int tool, uint32_t tag, bool hidden);
    // After a spanner's step: the staff's spanners rebuilt (when asked), the part laid out, the views
    // brought up to date.
    void FinishSpannerStep(CStaff* rebuild);
    // The touched symbol has the tag and accepts the selected tool in the current mode.
    bool TouchedIs(uint32_t tag) const;
    // True when a note, rest, dot or accidental tool handled the press.
    bool InsertSymbolByTool(const TViewPoint& point, bool left);
    void DeleteTouchedRhythmic(bool whole, const SymbolEdits::TFollowUps& followUps);
    // Copies the selection of the one part that holds one; false when nothing was copied.
    bool CopySelectedPart();
    // A copy another program put on the system's clipboard replaces the score clipboard's; false,
    // after a message, when those bytes are damaged.
    bool TakeSystemClipboard();
    // After a paste: the part laid out and the views brought up to date.
    void FinishPaste();
    // The operation of the current part over its selection, as one step named step.
    void RunOnPart(int32_t step, void (CPart::*operation)(CUndoTransaction*));
    // The staff entry under the point on its page (the page made current); null when none.
    CLayoutStaffEntry* StaffEntryAt(const TViewPoint& point);
    void BeginNudge(const TViewPoint& point);
    bool DragNudgeTo(const TViewPoint& point);
    void RefreshLineSpanners();
    void EndNudge();
    bool DragVelocityTo(const TViewPoint& point);
    bool DragTempoTo(const TViewPoint& point);
    void UpdateCandidate();
    std::unique_ptr<CSelectionSet> BuildBandSet(bool chunks, bool measures);
    void RefreshPartMeasures();
    void DropBand();
    void CommitAllLevels();
    // After a modal dialog: the part of the id when it is still in the score, the editor synced.
    CPart* PartAfterDialog(uint32_t partId);
    // The staff leaves every line of the part whose first column lies in first to last and that
    // shows another regular staff, through the transaction.
    void HideStaffInColumns(CPart& part, const CStaff& staff, int32_t first, int32_t last);
    // The index of the part's first page among all pages, -1 when it has none.
    int FirstPageOfPart(const CPart* part) const;
    // The indices changed: the objects follow now when the score was laid out.
    void MarkStaleAndSync();
    int FirstPageOfCurrentPart() const;
    int LastPageOfCurrentPart() const;
    bool MoveTo(int page, int line);
    void ScrollToEntries(int margin, const TRect* visible, const CLayoutStaffEntry* first,
                         const CLayoutStaffEntry* last, const CLayoutStaffEntry* across);
    void SyncIfStale() {
        if (IsStale()) SyncWithScore();
    }

    CScore* m_score;
    CUndoTransaction* m_transaction;
    CQuavertine4View* m_view;
    CPart* m_part = nullptr;
    CLayoutPage* m_page = nullptr;
    CLayoutLine* m_line = nullptr;
    CLayoutStaffEntry* m_staff = nullptr;
    TChunkHitRect* m_touched = nullptr;
    std::vector<std::vector<std::unique_ptr<CMonoBitmap>>> m_imageCache;
    CScoreTextStyles m_styles;
    CScorePainter m_painter;
    int m_partNumber = 0;
    int m_pageIndex = 0;
    int m_lineIndex = 0;
    int m_staffIndex = 0;
    int m_voice = 1;
    uint32_t m_counterCopy = 0;
    bool m_lineMark = false;
    bool m_spacingMark = false;
    bool m_pictureCopy = false;
    uint8_t m_graphMode = 0;
    int m_dragMode = 0;
    std::unique_ptr<CSelectionSet> m_selection;
    std::unique_ptr<CTextEditor> m_textEditor;
    int m_textEditKind = 0;
    CVerticalEventChunk* m_lyricEvent = nullptr;
    CTextChunk* m_editedText = nullptr;
    CTabulatureNoteChunk* m_fretNote = nullptr;
    std::unique_ptr<CSelectionSet> m_candidate;
    std::unique_ptr<CSelectionRect> m_band;
    CAutoTupletTracker m_tuplets;
    bool m_velocityGraph = false;
    bool m_tempoGraph = false;
    TViewPoint m_lastPointer;
    TLayoutRecord::TInfo m_nudgeKey;
    // The fine pitch of a tempo drag's press, kept for the whole drag.
    int32_t m_tempoPitch = 0;
    int m_registrations = 0;
    std::unique_ptr<CInsertCursorPainter> m_insertCursor;
    // The staff entry whose ghost is on the picture; null when none is.
    const CLayoutStaffEntry* m_insertStaff = nullptr;
    int32_t m_insertPitch = 0;
    bool m_insertCursorVisible = false;
};
