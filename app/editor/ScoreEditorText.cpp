// Texts and lyrics typed on the page: the in-place editor opened on a new text, a text symbol or a
// syllable, the keys that move it from syllable to syllable and verse to verse, what it stores
// when it closes, and its clipboard.
#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

#include "app/editor/ScoreEditor.h"
#include "app/editor/TextEditor.h"
#include "app/view/ScoreView.h"
#include "platform/qt/QtDC.h"
#include "edit/UndoTransaction.h"
#include "platform/core/Clipboard.h"
#include "platform/core/CodePage.h"
#include "layout/LayoutStaffEntry.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Score.h"
#include "score/ops/StepNames.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

constexpr int kEscape = 27;
constexpr int kSpace = 32;
// Plain text for other programs; the editor's text is code page 1252, the clipboard's UTF-8.
constexpr char kPlainTextFormat[] = "text/plain";
// The selector of a free text's fine pitch.
constexpr int32_t kTextSelector = 0x8000000;

// An empty list becomes one empty line, so SetLines gets at least one line.
CTextData TextDataOf(const std::vector<std::string>& lines) {
    CTextData data;
    data.SetLines(lines.empty() ? std::vector<std::string>(1) : lines);
    return data;
}

// The lyric kinds form one unbroken range, and the distance from kTextEditLyricFirst is the verse
// index: the first kind edits verse 0, the next one verse 1.
bool IsLyricKind(int kind) {
    return kind >= CScoreEditor::kTextEditLyricFirst && kind <= CScoreEditor::kTextEditLyricLast;
}

// The measures a staff entry of a line shows. The line's entries are handed to other lines when the
// part is laid out again; the measures, which the model owns, stay what they are.
using TLineMeasures = std::vector<CMeasure*>;

// Returns the list by value, so the caller's copy stays intact when the entry later receives other
// measures.
TLineMeasures MeasuresOf(const CLayoutStaffEntry* entry) {
    return entry != nullptr ? entry->GetMeasures() : TLineMeasures{};
}

// The columns of notes of the measures, in order.
std::vector<CVerticalEventChunk*> EventsOf(const TLineMeasures& measures) {
    std::vector<CVerticalEventChunk*> events;
    for (CMeasure* measure : measures) {
        for (CMeasureChunk* chunk : measure->GetChunks()) {
            if (chunk->GetTag() != CVerticalEventChunk::kTag) continue;
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) events.push_back(event);
        }
    }
    return events;
}

// Judges by the measure that holds the event and not by layout objects, so a list taken before a
// new layout can still be asked afterwards.
bool EventOnLine(const CVerticalEventChunk* event, const TLineMeasures& measures) {
    if (event == nullptr) return false;
    return std::find(measures.begin(), measures.end(), event->GetMeasure()) != measures.end();
}

// A line without note columns counts as empty too.
bool IsVerseEmptyOn(const TLineMeasures& measures, int32_t verse) {
    for (const CVerticalEventChunk* event : EventsOf(measures)) {
        if (!event->GetLyric(verse).IsEmpty()) return false;
    }
    return true;
}

// The columns may carry different numbers of verses; the highest counts, so 1, 3 and 2 give 3.
// Without note columns the result is 0.
int32_t VerseCountOf(const TLineMeasures& measures) {
    int32_t count = 0;
    for (const CVerticalEventChunk* event : EventsOf(measures)) count = std::max(count, event->GetVerseCount());
    return count;
}

}  // namespace

// The texts are measured before the part is laid out, so that the layout works with the sizes of
// the changed lyrics.
void CScoreEditor::RelayoutAfterVerseChange() {
    if (m_score == nullptr) return;
    CQuavertine4View::MeasureTexts(*m_score);
    m_score->UpdatePartLayout(m_part);
    EnsureSynced();
}

// Makes the event the current place, shows it and opens the editor on the verse that kind stands
// for. True means m_textEditor is set, which callers rely on when they use it right after the
// call.
bool CScoreEditor::OpenLyricAt(CVerticalEventChunk* event, int kind) {
    if (event == nullptr) return false;
    TChunkHitRect* hit = event->GetFirstHitRect();
    if (hit == nullptr && m_score != nullptr) {
        // Not laid out yet (past the laid-out pages): the score is laid out and looked at again.
        m_score->UpdatePartLayout(nullptr);
        EnsureSynced();
        hit = event->GetFirstHitRect();
    }
    // Even the full layout gave the event no rectangle, so there is no place to show an editor.
    if (hit == nullptr) return false;
    SetCurrentFromHit(hit);
    ShowHit(hit, false, false);
    SetCurrentFromHit(hit);
    BeginEditLyric(hit, kind);
    return m_textEditor != nullptr;
}

// Opens the in-place editor on one verse of the touched event. An editor that is still open is
// stored first, without a layout of its own. Nothing happens if the touched chunk is no event or
// kind is no lyric kind.
void CScoreEditor::BeginEditLyric(TChunkHitRect* touched, int kind) {
    auto* event = touched != nullptr ? dynamic_cast<CVerticalEventChunk*>(touched->chunk) : nullptr;
    if (event == nullptr || !IsLyricKind(kind)) return;
    if (m_textEditor != nullptr) EndTextEdit(false);
    // A sync makes the hit rectangles anew: the event's own is looked up again after it.
    const CLayoutStaff* owner = touched->owner;
    EnsureSynced();
    touched = event->FindHitRect(owner);
    // The layout staff that was touched may no longer show the event after the sync; its first
    // rectangle then serves instead.
    if (touched == nullptr) touched = event->GetFirstHitRect();
    if (touched == nullptr) return;
    m_touched = touched;
    m_textEditKind = kind;
    m_lyricEvent = event;
    const int32_t verse = kind - kTextEditLyricFirst;
    const CLyricSyllable syllable = event->GetLyric(verse);
    // Marks the verse as being edited until EndTextEdit sets it back to -1.
    event->SetVerseBeingEdited(verse);
    // The place is set at every draw, where the painter knows the lyric line.
    m_textEditor = std::make_unique<CTextEditor>(0, 0, m_painter.GetZoom(), &m_styles);
    StartCaretBlink();
    m_textEditor->SetText({{syllable.GetText()}, CTextEditor::kLyricStyle});
    // An empty syllable starts with separator 0, which stands for none chosen yet; EndTextEdit
    // stores a space in that case.
    m_textEditor->SetSeparator(syllable.IsEmpty() ? 0 : syllable.GetSeparator());
    m_textEditor->KeyDown(CTextEditor::kEnd, false);
    UpdateAllViews();
}

// Stores what was typed according to the kind of edit, then clears the editing state. Callers pass
// relayout as false when they go on to change or lay out the score themselves. Because
// m_lyricEvent and m_textEditKind are reset here, callers that continue with another syllable copy
// them beforehand.
void CScoreEditor::EndTextEdit(bool relayout) {
    if (m_textEditor == nullptr) return;
    if (m_textEditKind == kTextEditNew) {
        const TTextBlock& text = m_textEditor->GetText();
        // A new text left empty is not inserted, so opening the editor and closing it again leaves
        // the score as it was.
        if (!TextDataOf(text.lines).IsEmpty() && m_staff != nullptr) {
            const double zoom = m_painter.GetZoom();
            // Takes the zoom back out of the editor's pixel position: left 300 at zoom 150 gives
            // 200. A zoom of 0 gives 0 and avoids the division.
            const auto x = static_cast<int32_t>(zoom > 0 ? m_textEditor->GetRect().left * 100.0 / zoom : 0);
            // The staff is set first because YToPitchFine converts the height relative to the
            // painter's current staff.
            m_painter.SetCurrentStaff(m_staff);
            const int32_t fine = m_painter.YToPitchFine(m_textEditor->GetRect().top, false, kTextSelector);
            InsertText(x, fine, text.lines, text.style);
        }
    } else if (m_textEditKind == kTextEditExisting && m_editedText != nullptr) {
        CTextChunk* chunk = m_editedText;
        // The mark is removed first, since the chunk may be deleted a few lines below.
        chunk->SetBeingEdited(false);
        const TTextBlock& text = m_textEditor->GetText();
        CTextData data = TextDataOf(text.lines);
        data.SetStyle(text.style);
        // Emptied, the text goes.
        if (data.IsEmpty()) {
            chunk->Delete(m_transaction, 0);
        } else if (m_textEditor->IsModified()) {
            // Text that was not modified is not written, so merely opening and closing the editor
            // records no change.
            chunk->SetTextUndoable(m_transaction, data);
        }
        // A remembered rectangle might belong to the chunk that was just deleted or changed.
        m_touched = nullptr;
    }
    if (IsLyricKind(m_textEditKind) && m_lyricEvent != nullptr) {
        const int32_t verse = m_textEditKind - kTextEditLyricFirst;
        if (m_textEditor->IsModified()) {
            const TTextBlock& text = m_textEditor->GetText();
            // A syllable is a single line, so further lines are not stored.
            const std::string line = text.lines.empty() ? std::string() : text.lines.front();
            const char separator = m_textEditor->GetSeparator() != 0 ? m_textEditor->GetSeparator() : ' ';
            m_lyricEvent->SetLyricUndoable(m_transaction, verse, CLyricSyllable(line, separator, verse));
        }
        m_lyricEvent->SetVerseBeingEdited(-1);
    }
    // The editor and its fields are cleared before the layout below, so code reached from there
    // finds no edit in progress.
    m_textEditor.reset();
    if (m_view != nullptr) m_view->KillTimer(kTimerCaret);
    m_textEditKind = 0;
    m_lyricEvent = nullptr;
    m_editedText = nullptr;
    // This runs without relayout as well, so the sizes are already current when the caller lays
    // the part out.
    if (m_score != nullptr) CQuavertine4View::MeasureTexts(*m_score);
    if (relayout && m_score != nullptr) {
        m_score->UpdatePartLayout(m_part);
        EnsureSynced();
    }
    UpdateAllViews();
}

// Stores the current syllable and opens the same verse on the next or previous event, all within
// one undo step. At either end of the music there is no further event, and the editor simply
// closes.
void CScoreEditor::GoToSyllable(bool next) {
    // Both values are copied because EndTextEdit clears the members.
    CVerticalEventChunk* from = m_lyricEvent;
    const int kind = m_textEditKind;
    if (m_transaction != nullptr) m_transaction->Begin(kStepSetLyric);
    EndTextEdit(true);
    CVerticalEventChunk* to = from == nullptr ? nullptr : next ? from->GetNextVe(false, true) : from->GetPrevVe(false, true);
    if (to != nullptr && OpenLyricAt(to, kind) && !next) m_textEditor->KeyDown(CTextEditor::kEnd, false);
    if (m_transaction != nullptr) m_transaction->Commit();
}

// Returns true when the key was used here and false when the caller may handle it. Fret entry
// comes first, then free text, and last the keys that have a meaning of their own in lyrics.
bool CScoreEditor::OnKeyDown(int key, bool shift) {
    if (m_fretNote != nullptr) {
        switch (key) {
        case CTextEditor::kBackspace:
        case CTextEditor::kDelete:
            m_fretNote->EraseFretDigit(m_transaction);
            // Fret entry is started again on the same note, so further digits can follow the
            // erased one.
            StartFretEntry(m_fretNote, false);
            return true;
        case CTextEditor::kEnter:
        case kEscape:
        // These keys end the fret entry but are reported as unused, so that they can still have
        // their usual effect.
        case kSpace: EndFretEntry(); return false;
        // Digits are claimed here without changing the note; OnChar does the typing.
        default: return key >= '0' && key <= '9';
        }
    }
    if (m_textEditor == nullptr) return false;
    if (key == kEscape) {
        // Escape does not discard the typing: EndTextEdit stores a changed text before closing.
        EndTextEdit(true);
        return true;
    }
    if (!IsLyricKind(m_textEditKind) || m_lyricEvent == nullptr) return m_textEditor->KeyDown(key, shift);
    // Kind, event and verse are copied because the cases below close the editor, which clears the
    // members.
    const int kind = m_textEditKind;
    CVerticalEventChunk* event = m_lyricEvent;
    const int32_t verse = kind - kTextEditLyricFirst;
    switch (key) {
    case CTextEditor::kBackspace: {
        // Inside the syllable Backspace is plain editing; at its start it steps back to the
        // syllable before.
        if (!m_textEditor->IsCaretAtStart()) return m_textEditor->KeyDown(key, shift);
        // Storing the syllable, changing the separator of the one before and removing a verse undo
        // together as one step.
        if (m_transaction != nullptr) m_transaction->Begin(kStepSetLyric);
        // Taken before the syllable is stored: storing it lays the part out again.
        const TLineMeasures line = MeasuresOf(m_staff);
        EndTextEdit(true);
        CVerticalEventChunk* previous = event->GetPrevVe(false, true);
        if (previous != nullptr) {
            // The syllable before no longer joins the one left.
            CLyricSyllable syllable = previous->GetLyric(verse);
            // With "Hal" joined by a hyphen to "le", Backspace at the start of "le" turns "Hal"
            // into the end of a word. An empty syllable or one that already ends a word is left
            // alone.
            if (!syllable.IsEmpty() && syllable.GetSeparator() != CLyricSyllable::kWordEnd) {
                previous->SetLyricUndoable(m_transaction, verse,
                                           CLyricSyllable(syllable.GetText(), CLyricSyllable::kWordEnd, verse));
            }
            // The test below and OpenLyricAt need a rectangle, so a previous event without one
            // gets a full layout first.
            if (previous->GetFirstHitRect() == nullptr && m_score != nullptr) {
                m_score->UpdatePartLayout(nullptr);
                EnsureSynced();
            }
        }
        // At the start of a line's verse left empty, the line gives that verse up.
        const bool previousElsewhere =
            previous == nullptr ||
            (previous->GetFirstHitRect() != nullptr && !EventOnLine(previous, line));
        // Say the line shows measures 5 to 8, the event is in measure 5 and the previous one in
        // measure 4: the previous event is then elsewhere, and the verse is removed if no column
        // in measures 5 to 8 has text in it. A previous event that still has no rectangle does not
        // count as elsewhere, and the verse stays.
        if (previousElsewhere && event->GetFirstHitRect() != nullptr && EventOnLine(event, line) &&
            IsVerseEmptyOn(line, verse)) {
            // The verse is taken from each column of the line, so that the columns keep the same
            // verse numbering.
            for (CVerticalEventChunk* column : EventsOf(line)) column->RemoveVerseUndoable(m_transaction, verse);
            RelayoutAfterVerseChange();
        }
        if (previous != nullptr && OpenLyricAt(previous, kind)) m_textEditor->KeyDown(CTextEditor::kEnd, false);
        if (m_transaction != nullptr) m_transaction->Commit();
        return true;
    }
    // Moves to the first note column of the same line, one verse further down.
    case CTextEditor::kEnter: {
        if (m_transaction != nullptr) m_transaction->Begin(kStepSetLyric);
        // Taken before the syllable is stored: storing it lays the part out again.
        const TLineMeasures line = MeasuresOf(m_staff);
        EndTextEdit(true);
        const std::vector<CVerticalEventChunk*> events = EventsOf(line);
        // The line may hold no notes; then the syllable is stored and the editor stays closed.
        CVerticalEventChunk* start = events.empty() ? nullptr : events.front();
        if (start != nullptr && start->GetFirstHitRect() == nullptr && m_score != nullptr) {
            m_score->UpdatePartLayout(nullptr);
            EnsureSynced();
        }
        if (start != nullptr && start->GetFirstHitRect() != nullptr) {
            // Shift+Enter opens a new empty verse line below the one left.
            if (shift && VerseCountOf(line) < kTextEditLyricLast - kTextEditLyricFirst + 1) {
                // From verse 0 the new verse gets index 1 in the line's columns, and the call to
                // OpenLyricAt below, with kind + 1, opens exactly that one.
                for (CVerticalEventChunk* column : events) column->InsertVerseUndoable(m_transaction, verse + 1);
                RelayoutAfterVerseChange();
            }
            // Below the last possible verse there is nothing to open, so Enter there just stores
            // and closes.
            if (kind < kTextEditLyricLast) OpenLyricAt(start, kind + 1);
        }
        if (m_transaction != nullptr) m_transaction->Commit();
        return true;
    }
    case CTextEditor::kLeft:
        // The arrow leaves the syllable when the caret has no room left on that side; otherwise it
        // moves the caret.
        if (m_textEditor->IsCaretAtStart()) GoToSyllable(false);
        else m_textEditor->KeyDown(key, shift);
        return true;
    case CTextEditor::kRight:
        if (m_textEditor->IsCaretAtEnd()) GoToSyllable(true);
        else m_textEditor->KeyDown(key, shift);
        return true;
    case CTextEditor::kUp:
    case CTextEditor::kDown: {
        const int to = key == CTextEditor::kUp ? kind - 1 : kind + 1;
        // Up in the first verse and Down in the last are swallowed, and the editor stays open.
        if (!IsLyricKind(to)) return true;
        // The rectangle is kept and the edit closed without a layout, so it can still be read when
        // BeginEditLyric starts; that method looks it up again after its own sync.
        TChunkHitRect* touched = m_touched;
        EndTextEdit(false);
        BeginEditLyric(touched, to);
        return true;
    }
    default: return m_textEditor->KeyDown(key, shift);
    }
}

// Types fret digits, text and lyrics. In a lyric, a tab, space, hyphen or underscore closes the
// syllable and opens the next: "Hal" followed by a hyphen stores "Hal" with that separator and
// moves on.
bool CScoreEditor::OnChar(char ch) {
    if (m_fretNote != nullptr && ch >= '0' && ch <= '9') {
        m_fretNote->TypeFretDigit(m_transaction, ch - '0');
        StartFretEntry(m_fretNote, false);
        return true;
    }
    if (m_textEditor == nullptr) return false;
    const bool separator = ch == '\t' || ch == ' ' || ch == '-' || ch == '_';
    if (!IsLyricKind(m_textEditKind) || m_lyricEvent == nullptr || !separator) {
        const bool taken = m_textEditor->InsertChar(ch, false);
        if (taken) UpdateAllViews();
        return taken;
    }
    const int kind = m_textEditKind;
    const int32_t verse = kind - kTextEditLyricFirst;
    CVerticalEventChunk* event = m_lyricEvent;
    m_textEditor->SetSeparator(ch);
    const TTextBlock& text = m_textEditor->GetText();
    // This is settled before InsertChar below, because text refers to the editor's own lines and
    // would then show the new character.
    const bool empty = text.lines.empty() || text.lines.front().empty();
    // A hyphen or an underscore typed on an empty syllable is the syllable.
    const bool asText = empty && (ch == '-' || ch == '_');
    // Typed on an empty syllable, the character goes in as its text as well as being its
    // separator.
    if (asText) m_textEditor->InsertChar(ch, false);
    // The separator is stored even for a syllable left as it was.
    if (ch != '\t') m_textEditor->SetModified(true);
    // The syllable, a possible extender on the next note and the move onward form one undo step.
    if (m_transaction != nullptr) m_transaction->Begin(kStepSetLyric);
    // No layout here: the extender may still change the next note, and one layout further down
    // covers both.
    EndTextEdit(false);
    CVerticalEventChunk* next = event->GetNextVe(false, true);
    if (ch == '_' && !asText && next != nullptr) {
        // An extender: the next note continues the syllable.
        next->SetLyricUndoable(m_transaction, verse, CLyricSyllable("_", CLyricSyllable::kExtender, verse));
        // On notes A, B and C, an underscore typed after "la" on A writes the extender on B and
        // opens the editor on C.
        next = next->GetNextVe(false, true);
    }
    if (m_score != nullptr) {
        m_score->UpdatePartLayout(m_part);
        EnsureSynced();
    }
    // After the last note there is nothing to open, and the editor stays closed.
    if (next != nullptr) OpenLyricAt(next, kind);
    if (m_transaction != nullptr) m_transaction->Commit();
    return true;
}

void CScoreEditor::StartCaretBlink() {
    if (m_view != nullptr) m_view->SetTimer(kTimerCaret, kCaretBlinkMs);
}

// The timer stops itself if it fires while no editor is open, which also happens while
// ChooseTextStyle has the editor parked.
void CScoreEditor::BlinkCaret() {
    if (m_textEditor == nullptr) {
        if (m_view != nullptr) m_view->KillTimer(kTimerCaret);
        return;
    }
    m_textEditor->ToggleCaret();
    if (m_view != nullptr) m_view->InvalidateAll(false);
}

// Returns what the styles dialog chose, or -1 when no text is being edited.
int CScoreEditor::ChooseTextStyle() {
    if (m_textEditor == nullptr) return -1;
    // The editor is parked while the dialog runs: the styles' step must not store the typed text.
    std::unique_ptr<CTextEditor> parked = std::move(m_textEditor);
    const int chosen = EditTextStyles(parked->GetText().style, IsLyricKind(m_textEditKind));
    m_textEditor = std::move(parked);
    // The blink stopped while the editor was parked.
    StartCaretBlink();
    // A negative result or the style already in use leaves the text unmodified, so closing the
    // editor later does not store it on that account.
    if (chosen >= 0 && chosen != m_textEditor->GetText().style) {
        m_textEditor->SetStyle(chosen);
        m_textEditor->SetModified(true);
    }
    return chosen;
}

void CScoreEditor::DrawTextEditor(CDC* dc) {
    if (m_textEditor == nullptr || !PlaceTextEditor()) return;
    m_textEditor->Draw(dc, true);
}

// Works out the editor's anchor from the current layout, so it follows zoom and layout changes. A
// new text stays where it was opened. False means the edited symbol has no place in the layout,
// and DrawTextEditor then draws nothing.
bool CScoreEditor::PlaceTextEditor() {
    if (m_textEditor == nullptr) return false;
    if (m_textEditKind == kTextEditNew) return true;
    if (m_textEditKind == kTextEditExisting) {
        const TChunkHitRect* hit = m_editedText != nullptr ? m_editedText->GetFirstHitRect() : nullptr;
        auto* entry = hit != nullptr ? dynamic_cast<CLayoutStaffEntry*>(hit->owner) : nullptr;
        if (entry == nullptr) return false;
        const CLayoutStaff* previous = m_painter.SetCurrentStaff(entry);
        // The running X is saved and reset so that the anchor does not depend on how far a drawing
        // in progress has got; PopRunningX brings the old value back.
        m_painter.PushRunningX();
        m_painter.ResetRunningX();
        const int x = m_painter.Scale(hit->left + m_painter.GetRunningX());
        m_painter.PopRunningX();
        m_textEditor->SetAnchor(x, m_painter.PitchToY(m_editedText->GetVerticalPosition()));
        // The painter is shared with the drawing of the page, so it gets its previous staff back.
        m_painter.SetCurrentStaff(previous);
        return true;
    }
    if (m_lyricEvent == nullptr || m_touched == nullptr) return false;
    auto* entry = dynamic_cast<CLayoutStaffEntry*>(m_touched->owner);
    if (entry == nullptr) return false;
    const CLayoutStaff* previous = m_painter.SetCurrentStaff(entry);
    const CMeasure* first = entry->GetFirstMeasure();
    const CMeasure* measure = m_lyricEvent->GetMeasure();
    // The height comes from the first measure of the line, so the edited syllables of one line
    // share it; the event's own measure and then 0 serve as fallbacks.
    const int32_t line = first != nullptr ? first->GetParam(CMeasure::kParamVertical)
                                          : measure != nullptr ? measure->GetParam(CMeasure::kParamVertical) : 0;
    const int32_t verse = m_textEditKind - kTextEditLyricFirst;
    // A verse that is not stored yet must be counted too: editing verse index 2 in a measure with
    // 2 verses gives max(2, 3) = 3.
    const int32_t verses = measure != nullptr ? std::max(measure->GetVerseCount(), verse + 1) : verse + 1;
    m_painter.PushRunningX();
    m_painter.ResetRunningX();
    const int x = m_painter.Scale(m_touched->value + m_painter.GetRunningX());
    m_painter.PopRunningX();
    const int y = m_painter.GetLyricY(line, verse, verses);
    m_textEditor->SetAnchor(x, y);
    m_painter.SetCurrentStaff(previous);
    return true;
}

CDC* CScoreEditor::MeasuringDC() {
    // Kept for the whole run, as the view's text measurer is.
    struct TMeasuring {
        // The image must be declared before dc, because members are initialised in that order and
        // dc is constructed from it.
        QImage image{8, 8, QImage::Format_RGB32};
        CQtDC dc{image};
    };
    static TMeasuring* measuring = new TMeasuring;
    return &measuring->dc;
}

// Opens an empty editor at the press. The score gets no text symbol until EndTextEdit finds
// something typed.
void CScoreEditor::BeginNewText(const TViewPoint& point) {
    if (m_textEditor != nullptr) EndTextEdit(true);
    TouchChunkAt(point, true, 0);
    EnsureSynced();
    // The press selects the staff the text will be attached to; without one there is nothing to
    // open.
    if (m_staff == nullptr) return;
    m_textEditKind = kTextEditNew;
    m_textEditor = std::make_unique<CTextEditor>(point.px, point.py, m_painter.GetZoom(), &m_styles);
    StartCaretBlink();
    UpdateAllViews();
}

// Opens the editor on an existing text symbol. If something else was touched it returns false
// before closing an editor that may be open.
bool CScoreEditor::BeginEditText(const TViewPoint& point, TChunkHitRect* touched) {
    auto* chunk = touched != nullptr ? dynamic_cast<CTextChunk*>(touched->chunk) : nullptr;
    if (chunk == nullptr) return false;
    if (m_textEditor != nullptr) EndTextEdit(false);
    m_textEditKind = kTextEditExisting;
    m_editedText = chunk;
    m_touched = nullptr;
    // The mark stays on the chunk until EndTextEdit takes it off.
    chunk->SetBeingEdited(true);
    m_textEditor = std::make_unique<CTextEditor>(point.px, point.py, m_painter.GetZoom(), &m_styles);
    StartCaretBlink();
    m_textEditor->SetText({chunk->GetText().GetLines(), chunk->GetText().GetStyle()});
    // Drawn once, so that its rectangle is known, then the caret goes under the press.
    CDC* dc = MeasuringDC();
    if (PlaceTextEditor()) m_textEditor->Draw(dc, false);
    // The hit test needs the lines and rectangle set up by the draw above, so it comes after it.
    m_textEditor->HitTest(dc, {point.px, point.py}, true);
    UpdateAllViews();
    return true;
}

// Returns the new symbol, or null when there is no transaction or no measure at x. Symbol, text,
// style and height are set in one step, so a single undo removes the whole text.
CTextChunk* CScoreEditor::InsertText(int32_t x, int32_t finePitch, const std::vector<std::string>& lines,
                                     int32_t style) {
    if (m_transaction == nullptr) return nullptr;
    int32_t position = 0;
    // MeasureAt also fills position, the place inside the measure where the symbol goes.
    CMeasure* measure = MeasureAt(x, position);
    if (measure == nullptr) return nullptr;
    m_transaction->Begin(kStepInsertText);
    CTextChunk* chunk = CTextChunk::InsertText(m_transaction, measure, position);
    if (chunk != nullptr) {
        CTextData data = TextDataOf(lines);
        data.SetStyle(style);
        chunk->SetTextUndoable(m_transaction, data);
        chunk->ChangeVerticalPosition(m_transaction, finePitch);
    }
    m_transaction->Commit();
    return chunk;
}

// Copies the selected text as UTF-8; false means there was no selection or no clipboard.
bool CScoreEditor::CopyEditedText() {
    if (m_textEditor == nullptr || !m_textEditor->HasSelection()) return false;
    IClipboard* system = QvGetClipboard();
    if (system == nullptr) return false;
    const std::string text = qv::ConvertCodePage(m_textEditor->GetSelectedText(), qv::kCodePage1252, qv::kCodePageUtf8);
    system->Put(kPlainTextFormat, std::vector<uint8_t>(text.begin(), text.end()), {});
    return true;
}

bool CScoreEditor::CutEditedText() {
    if (m_textEditor == nullptr || !m_textEditor->HasSelection()) return false;
    CopyEditedText();
    m_textEditor->DeleteSelection();
    UpdateAllViews();
    return true;
}

// True says that an editor was open to receive the paste, not that text was inserted: oversized or
// missing clipboard text also ends in true.
bool CScoreEditor::PasteIntoTextEditor() {
    if (m_textEditor == nullptr) return false;
    IClipboard* system = QvGetClipboard();
    std::vector<uint8_t> bytes;
    // Another program's text may be of any size: what no text symbol holds is not pasted, and a
    // syllable takes the first line only.
    constexpr size_t kMaxPastedText = 64 * 1024;
    if (system != nullptr && system->Get(kPlainTextFormat, bytes) && bytes.size() <= kMaxPastedText) {
        std::string text;
        qv::AppendUtf8As1252(reinterpret_cast<const char*>(bytes.data()), bytes.size(), text);
        // "la", a line break and "le" leave "la". Without a line break find_first_of returns npos,
        // and substr keeps the whole text.
        if (m_lyricEvent != nullptr) text = text.substr(0, text.find_first_of("\r\n"));
        // Nor is what would make the text larger than its record in the score file holds (a byte
        // above 0x7F is stored in three, each line with three more): the score could not be saved.
        constexpr size_t kRecordTextRoom = 0xFFFF - 4096;
        // Gives the stored size of one line: "né" takes 3 for the line, 1 for the n and 3 for the
        // é, which is 7.
        const auto stored = [](const std::string& line) {
            size_t size = 3;
            for (const char c : line) size += static_cast<unsigned char>(c) < 0x80 ? 1 : 3;
            return size;
        };
        size_t size = stored(text);
        for (const std::string& line : m_textEditor->GetText().lines) size += stored(line);
        // The pasted text and the lines already there may together reach 61439 (0xFFFF - 4096);
        // from 61440 on nothing is pasted.
        if (size <= kRecordTextRoom) {
            m_textEditor->PasteText(text);
            UpdateAllViews();
        }
    }
    return true;
}
