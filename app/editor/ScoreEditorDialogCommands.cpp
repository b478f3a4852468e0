// The editor's commands that ask in a dialog first (Score Header, Add empty pages, Unify
// Signatures, Format Score) and the part-wide commands (parts inserted and removed, chord symbols
// aligned, the tempo curve reset, default voices). Each change is one undo step; a cancelled dialog
// changes nothing. What a dialog was opened on is looked up again by id after it closed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/Quavertine4Doc.h"
#include "app/editor/ScoreEditor.h"
#include "app/jobs/ProgressJob.h"
#include "app/view/ScoreView.h"
#include "dialogs/AddEmptyPagesDlg.h"
#include "dialogs/FormatScoreDlg.h"
#include "dialogs/NewEmfDlg.h"
#include "dialogs/ScoreHeaderDlg.h"
#include "dialogs/TextStyleEditor.h"
#include "dialogs/UnifyScoreDlg.h"
#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PreferenceReads.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/StringTable.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/tables/ETextStyleMgr.h"

namespace {

// FormatScore takes any value but 0 as centimetres and 0, the default, as inches.
constexpr int32_t kPrefPageUnits = 48;
// Stored as "run automatically", the opposite of the dialog's "no automatic launch" box, so
// UnifySignatures negates it both when reading and when writing.
constexpr int32_t kPrefUnifyAfterRecognition = 530;
// Both factors describe the same model unit: 9144 / 3600 gives 2.54 centimetres to the inch.
// Changing one without the other would make the two unit settings disagree.
constexpr int32_t kUnitsPerInch = 9144;
constexpr int32_t kUnitsPerCentimetre = 3600;
constexpr unsigned kIdsInches = 52000;
constexpr unsigned kIdsCentimetres = 52001;

// The room a record has left for texts that now take the given bytes: the most the record holds
// less what the rest of it takes. A record that cannot be written leaves the texts no more room
// than they have.
size_t RoomForTexts(const CEnfWriter& writer, size_t textBytes) {
    // A failed writer, or a record smaller than its own texts, gives no usable measure of the
    // rest, so the present size becomes the limit.
    if (writer.HasFailed() || writer.GetSize() < textBytes) return textBytes;
    // For a record of 500 bytes with 120 of text, the rest is 380 and the room is the maximum less
    // 380. The outer max keeps the room from falling under the 120 already in use, so existing
    // texts still fit even in a record that is too long.
    const size_t rest = writer.GetSize() - textBytes;
    return std::max(textBytes, rest >= enf::kMaxItemLength ? size_t{0} : enf::kMaxItemLength - rest);
}

// The score record's room for the title and the second title line together.
size_t HeaderRoom(const CScore& score) {
    // The record is written to a scratch writer with its present texts, and RoomForTexts then
    // takes their bytes off again. The part ids count too, so each further part leaves less room
    // for the titles.
    CEnfWriter writer;
    writer.BeginRecord(score.GetTag(), score.GetId());
    std::vector<uint32_t> ids;
    for (int32_t p = 0; p < score.GetPartCount(); ++p) ids.push_back(score.GetPart(p)->GetId());
    writer.WriteIdList(ids);
    score.WriteFields(writer);
    return RoomForTexts(writer, CFirstPageDlg::FileBytes(score.GetTitle()) +
                                    CFirstPageDlg::FileBytes(score.GetSubtitle()));
}

// The part record's room for its name.
size_t PartNameRoom(const CPart& part) {
    // Works as HeaderRoom does, on the part's whole record and with the name as its one text.
    CEnfWriter writer;
    part.WriteRecord(writer);
    return RoomForTexts(writer, CFirstPageDlg::FileBytes(part.GetName()));
}

// A length of the model in the page unit, rounded to thousandths.
double ToPageUnit(int32_t length, int32_t unit) {
    // The division is done in floating point: 4572 model units are 0.5 inch or 1.27 centimetres.
    // An integer division would give 0 and 1.
    return CFormatScoreDlg::RoundToThousandths(static_cast<double>(length) / unit);
}

// The values the Header dialog writes back, compared.
bool SameHeader(const CFirstPageDlg::TValues& a, const CFirstPageDlg::TValues& b) {
    // A value added to the dialog must be compared here too; otherwise a change to that value
    // alone would count as no change and be lost.
    return a.title == b.title && a.composer == b.composer && a.partName == b.partName &&
           a.showTitle == b.showTitle && a.showComposer == b.showComposer && a.titleFont == b.titleFont &&
           a.titleColour == b.titleColour && a.composerFont == b.composerFont && a.composerColour == b.composerColour;
}

}  // namespace

// Finds the part again by the id taken before the dialog opened, then syncs the editor. A pointer
// kept across a modal dialog could be dangling, since the score may change meanwhile. Null means
// that the part, or the score, is gone, and callers must then change nothing.
CPart* CScoreEditor::PartAfterDialog(uint32_t partId) {
    CPart* part = m_score != nullptr ? m_score->FindPartById(partId) : nullptr;
    SyncIfStale();
    return part;
}

// Gives the index of the first page laid out for the part, or -1 when no page belongs to it.
// Callers must handle -1 before using it as an index.
int CScoreEditor::FirstPageOfPart(const CPart* part) const {
    for (int i = 0; i < GetPageCount(); ++i) {
        if (GetPage(i)->GetPart() == part) return i;
    }
    return -1;
}

// Fills the dialog from score, part and text styles, keeps those values as the reference, and
// after OK writes all of them back in one step if any differs. Returns whether something was
// changed.
bool CScoreEditor::EditScoreHeader() {
    SyncIfStale();
    if (m_score == nullptr || m_part == nullptr || m_transaction == nullptr) return false;
    // The title and composer styles must be there.
    if (m_score->GetTextStyles().GetSize() <= CETextStyleMgr::kComposer) return false;
    // The id outlives the dialog where the pointer in m_part may not.
    const uint32_t partId = m_part->GetId();
    CFirstPageDlg dialog;
    CFirstPageDlg::TValues before;
    {
        const CETextStyleMgr& styles = m_score->GetTextStyles();
        CFirstPageDlg::TValues& values = before;
        values.title = m_score->GetTitle();
        values.composer = m_score->GetSubtitle();
        values.partName = m_part->GetName();
        // Parameter 0 of the part holds whether the title is shown and parameter 1 whether the
        // composer is; the writing back below uses the same numbers.
        values.showTitle = m_part->GetParam(0) != 0;
        values.showComposer = m_part->GetParam(1) != 0;
        values.titleFont = styles[CETextStyleMgr::kTitle].font;
        values.titleColour = styles[CETextStyleMgr::kTitle].colour;
        values.composerFont = styles[CETextStyleMgr::kComposer].font;
        values.composerColour = styles[CETextStyleMgr::kComposer].colour;
        dialog.SetValues(values);
        // The dialog gets the limits in bytes: one shared by title and composer, which lie in the
        // score's record, and one for the name in the part's record.
        dialog.SetRoom(HeaderRoom(*m_score), PartNameRoom(*m_part));
    }
    const int result = dialog.DoModal();
    CPart* part = PartAfterDialog(partId);
    // OK with the values as they were records nothing.
    const bool changed = result == IDOK && part != nullptr &&
                         m_score->GetTextStyles().GetSize() > CETextStyleMgr::kComposer &&
                         !SameHeader(dialog.GetValues(), before);
    if (changed) {
        const CFirstPageDlg::TValues& values = dialog.GetValues();
        m_transaction->Begin(kStepChangeHeader);
        m_transaction->Add(std::make_unique<COpScoreTitleComposer>(m_score, values.title, values.composer));
        part->ChangeName(m_transaction, values.partName);
        part->ChangeParam(m_transaction, 1, values.showComposer ? 1 : 0);
        part->ChangeParam(m_transaction, 0, values.showTitle ? 1 : 0);
        // The styles are changed in a copy and handed over as a whole table, so the score's own
        // table is changed through the undoable operation and not directly here.
        CETextStyleMgr styles = m_score->GetTextStyles();
        styles[CETextStyleMgr::kTitle].font = values.titleFont;
        styles[CETextStyleMgr::kTitle].colour = values.titleColour;
        styles[CETextStyleMgr::kComposer].font = values.composerFont;
        styles[CETextStyleMgr::kComposer].colour = values.composerColour;
        m_transaction->Add(std::make_unique<COpScoreTextStylesChange>(m_score, styles));
        // The texts are measured after the new strings and fonts were added to the step and before
        // it is committed.
        CQuavertine4View::MeasureTexts(*m_score);
        m_transaction->Commit();
    }
    // The part is laid out again even when the dialog was cancelled.
    if (part != nullptr) part->UpdateLayout();
    SyncIfStale();
    return changed;
}

// Returns the chosen style, or a negative number when none was chosen or there is no score or
// transaction. The style editor gets the transaction and records its own changes, so no step is
// opened here.
int CScoreEditor::EditTextStyles(int currentStyle, bool locked) {
    SyncIfStale();
    if (m_score == nullptr || m_transaction == nullptr) return -1;
    const int chosen = CTextStyleEditor(m_score, m_transaction).Run(currentStyle, locked);
    // Texts are measured again in their new fonts before the layout.
    if (chosen >= 0) CQuavertine4View::MeasureTexts(*m_score);
    SyncIfStale();
    return chosen;
}

// Appends columns at the end of the part, as many systems and measures per system as the dialog
// says.
bool CScoreEditor::AddEmptyPages() {
    SyncIfStale();
    if (m_part == nullptr || m_transaction == nullptr) return false;
    const uint32_t partId = m_part->GetId();
    CAddEmptyPagesDlg dialog;
    // The dialog starts from the current page's number of lines and the current line's number of
    // columns, so new pages resemble the one in view. Without a page or line it starts from 1.
    dialog.SetValues(m_page != nullptr ? m_page->GetLineCount() : 1, m_line != nullptr ? m_line->GetColumnCount() : 1);
    if (dialog.DoModal() == IDCANCEL) return false;
    CPart* part = PartAfterDialog(partId);
    if (part == nullptr) return false;
    m_transaction->Begin(kStepAddEmptyPages);
    part->AppendColumns(m_transaction, dialog.GetSystems(), dialog.GetMeasuresPerSystem());
    m_transaction->Commit();
    SyncIfStale();
    return true;
}

// Asks what to unify and runs it on the part under a progress display. The result is true when the
// operation was run, not a sign that anything had to be changed.
bool CScoreEditor::UnifySignatures() {
    SyncIfStale();
    if (m_part == nullptr || m_transaction == nullptr) return false;
    const uint32_t partId = m_part->GetId();
    const CSystem* lineStart = m_line != nullptr ? m_line->GetFirstColumnSystem() : nullptr;
    // The column is remembered by id for the same reason as the part. With no active line the id
    // is 0.
    const uint32_t lineStartId = lineStart != nullptr ? lineStart->GetId() : 0;
    IPropertiesOwner* program = GetProgramProperties();
    CUnifyScoreDlg dialog;
    dialog.SetNoAutoLaunch(!PreferenceBool(program, kPrefUnifyAfterRecognition, true));
    const int result = dialog.DoModal();
    // The automatic run's choice is kept however the dialog closed.
    if (program != nullptr) program->SetPrefBool(kPrefUnifyAfterRecognition, !dialog.GetNoAutoLaunch());
    CPart* part = result == IDOK ? PartAfterDialog(partId) : nullptr;
    if (part == nullptr) return false;
    const CUnifyScoreDlg::TChoices& choices = dialog.GetChoices();
    CPart::TUnifyOptions options;
    options.keySignatures = choices.keys;
    options.keysFromFirstMeasure = choices.keysFromFirstMeasure;
    options.timeSignatures = choices.times;
    options.clefs = choices.clefs;
    options.parseForChanges = choices.parseForChanges;
    options.spacing = choices.spacing;
    // The active line's first column, when it is still there; else the part's first.
    if (!choices.spacingFromFirst) options.spacingReference = part->FindColumnById(lineStartId);
    {
        // The busy scope and the progress job end with this block, so the document is no longer
        // marked busy when EnsureSynced runs.
        const CDocumentBusyScope busy(m_view != nullptr ? m_view->GetScoreDocument() : nullptr);
        CProgressJob job;
        job.SetTextId(kStepUnifyScore);
        m_transaction->Begin(kStepUnifyScore);
        part->UnifyScore(m_transaction, options, &job);
        m_transaction->Commit();
    }
    EnsureSynced();
    return true;
}

// Shows the present measures in the user's unit, then applies the groups of settings ticked in the
// dialog, all in one undo step.
bool CScoreEditor::FormatScore() {
    SyncIfStale();
    if (m_score == nullptr || m_part == nullptr || m_transaction == nullptr) return false;
    const uint32_t partId = m_part->GetId();
    const bool metric = PreferenceInt(GetProgramProperties(), kPrefPageUnits, 0) != 0;
    // The same unit serves both directions: lengths are divided by it for the dialog and
    // multiplied by it on the way back. It is fixed before the dialog opens, so a later change of
    // the preference cannot mix the two.
    const int32_t unit = metric ? kUnitsPerCentimetre : kUnitsPerInch;
    CFormatScoreDlg dialog;
    {
        CFormatScoreDlg::TValues values;
        values.measuresPerSystem = m_line != nullptr ? m_line->GetColumnCount() : 1;
        const CLayoutPage* first = m_part->GetFirstPage();
        const CLayoutLine* firstLine = first != nullptr && first->GetLineCount() > 0 ? first->GetLine(0) : nullptr;
        // A missing line or staff is shown as 0; no length is made up for it.
        values.indent = ToPageUnit(firstLine != nullptr ? firstLine->GetLeftIndent() : 0, unit);
        values.betweenSystems = ToPageUnit(m_line != nullptr ? m_line->GetStaffMargin() : 0, unit);
        values.overStaff = ToPageUnit(m_staff != nullptr ? m_staff->GetSpaceAbove() : 0, unit);
        values.belowStaff = ToPageUnit(m_staff != nullptr ? m_staff->GetSpaceBelow() : 0, unit);
        dialog.SetValues(values);
        dialog.SetUnitText(QvLoadString(metric ? kIdsCentimetres : kIdsInches));
        // The scale at which the widest page content becomes 7.48 inches wide or the highest 10
        // inches high, whichever is smaller.
        int32_t width = 0;
        int32_t height = 0;
        for (int i = 0; i < GetPageCount(); ++i) {
            width = std::max(width, GetPage(i)->GetUsableWidth());
            height = std::max(height, GetPage(i)->GetUsableHeight());
        }
        // A scale of 100 keeps the size: 6840000 / 68400 and 9144000 / 91440 both give 100. A
        // content 76000 wide and 91440 high gives 90 and 100, so 90 is offered. With no page, or
        // pages without extent, the division is skipped and the dialog keeps its own value.
        if (width > 0 && height > 0) dialog.SetOptimalScale(std::min(6840000 / width, 9144000 / height));
    }
    if (dialog.DoModal() == IDCANCEL) return false;
    CPart* part = PartAfterDialog(partId);
    if (part == nullptr) return false;
    const CFormatScoreDlg::TValues& values = dialog.GetValues();
    // The fraction is cut off, not rounded: 0.5 inch becomes 4572, and a product of 4572.9 would
    // also become 4572.
    const auto toModel = [unit](double length) { return static_cast<int32_t>(length * unit); };
    {
        const CDocumentBusyScope busy(m_view != nullptr ? m_view->GetScoreDocument() : nullptr);
        CProgressJob job;
        job.SetTextId(kStepFormatScore);
        m_transaction->Begin(kStepFormatScore);
        // The range of 5 matches the five Step calls below. They stand outside the conditions, so
        // the progress moves evenly even when some settings are not ticked; a further operation
        // needs a further step and a larger range.
        job.OpenRange(5);
        if (values.setupIndents) part->SetColumnIndents(m_transaction, toModel(values.indent));
        job.Step();
        // The bounds 0 and 0x7FFFFFFF take in every column of the part.
        if (values.setMeasures) part->EqualizeSystemWidths(m_transaction, 0, 0x7FFFFFFF, values.measuresPerSystem);
        job.Step();
        if (values.setupSpacing) {
            part->SetColumnDefaults(m_transaction, toModel(values.betweenSystems), toModel(values.overStaff),
                                    toModel(values.belowStaff));
        }
        job.Step();
        // The scale is held at the dialog's minimum, so a zero or negative entry does not reach
        // the layout.
        if (values.scaleScore) m_score->ScaleLayout(m_transaction, std::max(values.scale, CFormatScoreDlg::kMinScale));
        job.Step();
        if (values.punctuation) part->RelayoutColumnsFrom(m_transaction);
        job.Step();
        // Parameter 0 of the score is cleared after formatting, and recorded only when it was set.
        if (m_score->GetParam(0) != 0) m_score->ChangeParam(m_transaction, 0, 0);
        job.CloseRange();
        m_transaction->Commit();
    }
    EnsureSynced();
    return true;
}

// The sync comes first so that the index is read from the current m_part. With no part the new one
// goes to the front, as in InsertPartAfter.
bool CScoreEditor::InsertPartBefore() {
    SyncIfStale();
    return InsertPartAt(m_part != nullptr ? m_part->GetIndex() : 0);
}

bool CScoreEditor::InsertPartAfter() {
    SyncIfStale();
    return InsertPartAt(m_part != nullptr ? m_part->GetIndex() + 1 : 0);
}

// Asks for the new part's description, creates it in one step and moves the editor to its first
// page. Returns whether a part was added.
bool CScoreEditor::InsertPartAt(int32_t index) {
    SyncIfStale();
    if (m_score == nullptr || m_transaction == nullptr) return false;
    CNewEmfDlg dialog;
    CPart* added = nullptr;
    if (dialog.RunForNewPart(m_score) == IDOK) {
        const TNewScoreDescription& description = dialog.GetDescription();
        // The index was worked out before the dialog ran, and the number of parts is read after
        // it. With 3 parts, an index of 5 becomes 3, which appends.
        index = std::clamp(index, 0, m_score->GetPartCount());
        m_transaction->Begin(kStepInsertPart);
        added = m_score->CreatePartFromDescription(index, m_transaction, description.format, description.info,
                                                   description.layout, description.setup);
        m_transaction->Commit();
    }
    if (added != nullptr) {
        m_score->UpdatePartLayout(nullptr);
        const int page = FirstPageOfPart(added);
        // If the new part has no page yet, the current page index is kept, while line and staff
        // start again at 0.
        if (page >= 0) m_pageIndex = page;
        m_lineIndex = 0;
        m_staffIndex = 0;
    }
    // This runs after a cancelled dialog as well, so the editor is rebuilt in either case.
    MarkStaleAndSync();
    ScrollToCurrentLine(0, nullptr);
    return added != nullptr;
}

// A score must keep at least one part, so the last one cannot be removed.
bool CScoreEditor::CanRemovePart() const { return m_score != nullptr && m_score->GetPartCount() > 1; }

// Ends whatever the editor has open on the part, deletes it in one step, and then moves to the
// part before it. The order matters: the text edit, fret entry, cursor and selection may all still
// refer to the part's contents.
bool CScoreEditor::RemoveCurrentPart() {
    SyncIfStale();
    if (m_part == nullptr || m_transaction == nullptr || !CanRemovePart()) return false;
    // Removing part 2 leads to part 1. Removing part 0 gives 0 again, which after the removal is
    // the part that followed it.
    const int32_t next = std::max(0, m_part->GetIndex() - 1);
    // Nothing of the editor may point into the part once it is gone.
    EndTextEdit(false);
    EndFretEntry();
    HideInsertCursor();
    ClearSelection(true);
    m_touched = nullptr;
    m_transaction->Begin(kStepDeletePart);
    const bool removed = m_score->DeletePartUndoable(m_part, m_transaction);
    m_transaction->Commit();
    // The layout pointers are cleared before the sync, so nothing in between can follow them into
    // the removed part. The indices set below tell the sync where to stand.
    m_part = nullptr;
    m_page = nullptr;
    m_line = nullptr;
    m_staff = nullptr;
    m_score->UpdatePartLayout(nullptr);
    const int page = FirstPageOfPart(m_score->GetPart(next));
    // A part without a page falls back to the first page.
    m_pageIndex = page >= 0 ? page : 0;
    m_lineIndex = 0;
    m_staffIndex = 0;
    MarkStaleAndSync();
    ScrollToCurrentLine(0, nullptr);
    return removed;
}

bool CScoreEditor::AlignChordSymbols() {
    SyncIfStale();
    if (m_score == nullptr || m_transaction == nullptr) return false;
    m_transaction->Begin(kStepAlignSymbols);
    // The selected chord symbols, else all of them.
    bool aligned = m_score->ApplyToChunksOfTag(m_transaction, CGuitarChordChunk::kTag, true);
    // The second pass runs when the first found no selected symbol. Both share one undo step.
    if (!aligned) aligned = m_score->ApplyToChunksOfTag(m_transaction, CGuitarChordChunk::kTag, false);
    m_transaction->Commit();
    EnsureSynced();
    return aligned;
}

// Deletes the hidden tempo marks and returns whether there were any. If there were none, neither
// layout nor views are touched.
bool CScoreEditor::ResetTempoCurve() {
    if (m_score == nullptr || m_transaction == nullptr) return false;
    // The curve is drawn by tempo marks that are not shown: they go.
    m_transaction->Begin(kStepEditTempo);
    const bool reset = m_score->DeleteHiddenTempoMarks(m_transaction);
    m_transaction->Commit();
    if (!reset) return false;
    EnsureSynced();
    // The tempos of the lines are worked out after the sync, and the views are redrawn last so
    // that they show the new values.
    RecomputeLineTempos();
    UpdateAllViews();
    return true;
}

// Puts the voices of the whole part back to their default arrangement, not those of the selection
// alone.
bool CScoreEditor::DefaultVoices() {
    SyncIfStale();
    if (m_part == nullptr || m_transaction == nullptr) return false;
    CSystemManager* manager = m_part->GetSystemManager();
    if (manager == nullptr) return false;
    m_transaction->Begin(kStepDefaultVoices);
    // Voices set on preselected notes are cleared before the measures are arranged, so the
    // arrangement starts without them.
    m_part->ClearPreselectedVoices(m_transaction);
    for (int32_t s = 0; s < manager->GetStaffCount(); ++s) {
        for (CMeasure* measure : manager->GetStaff(s)->GetMeasures()) {
            if (measure != nullptr) measure->ArrangeVoices(m_transaction, false, true);
        }
    }
    m_transaction->Commit();
    // The preselection goes after the step is committed, since ClearPreselectedVoices still needs
    // it.
    m_part->ClearPreselection();
    CommitBand(true, true);
    EnsureSynced();
    return true;
}
