/*
 * Opens MIDI views on a document and registers the document's MIDI commands. A command handler
 * either calls OpenMidiView directly or goes through RunNewMidiViewDialog, which asks for the kind
 * and track first; both end in a frame made from the document template of that kind. Other
 * handlers run modal dialogs over the score, the MIDI model or the drum style, and several fetch
 * the score or model again afterwards because it can change while a dialog is up. The lambdas hold
 * a plain pointer to the document, so they must not run after it is gone.
 */
#include "app/midiviews/MidiViewCommands.h"

#include <cstdint>
#include <memory>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiNewViewDialog.h"
#include "app/midiviews/MidiEventListView.h"
#include "app/midiviews/MidiKaraokeView.h"
#include "app/midiviews/MidiScrView.h"
#include "app/playback/JukeboxWindows.h"
#include "app/playback/MidiConsole.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "app/shell/MidiSingletons.h"
#include "dialogs/Midi2ScoreDialog.h"
#include "dialogs/DrumTrackCreateDialog.h"
#include "dialogs/InstrumentTemplatesDlg.h"
#include "dialogs/TempoDlg.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewBase.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Frames.h"
#include "platform/qt/WinApp.h"
#include "score/containers/Score.h"
#include "score/ops/OpScore.h"
#include "score/ops/StepNames.h"

namespace {
// Maps a window kind to the mask that finds its document template. An unknown kind gives 0, which
// OpenMidiView takes as "no template" and answers with null.
uint32_t MaskOfKind(int kind) {
    switch (kind) {
        case qvmidiwindow::kPianoRoll: return qvapp::kMaskPianoRoll;
        case qvmidiwindow::kEventList: return qvapp::kMaskEventList;
        case qvmidiwindow::kOverview: return qvapp::kMaskMidiOverview;
        case qvmidiwindow::kKaraoke: return qvapp::kMaskKaraoke;
        default: return 0;
    }
}
}  // namespace

// A given track takes precedence over a given part in views that show one track. Both may be null,
// in which case the view falls back to the model's first part. Null is returned when no template,
// frame or view logic is available.
CMidiView* OpenMidiView(CQuavertine4Doc& document, int kind, CMidiPart* part, CMidiTrack* track) {
    const uint32_t mask = MaskOfKind(kind);
    CDocTemplate* docTemplate = mask != 0 && g_pApp != nullptr ? g_pApp->GetDocTemplateByMask(mask) : nullptr;
    if (docTemplate == nullptr) return nullptr;
    CMDIChildWnd* frame = docTemplate->CreateNewFrame(&document);
    if (frame == nullptr) return nullptr;
    CMDIFrameWnd* main = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr;
    // With a main window the frame becomes its MDI child; without one it is shown by itself.
    if (main != nullptr) main->AddChild(frame);
    else frame->show();
    CView* active = frame->GetActiveView();
    // Must come before GetLogic below: a graphical view has no logic until its first update.
    if (active != nullptr) active->OnInitialUpdate();
    // The views that are windows of their own: the event list takes the track, the karaoke view
    // shows every track.
    if (auto* list = dynamic_cast<CMidiEventList*>(active)) {
        // Without a track the list keeps whatever its initial update chose.
        if (track != nullptr) list->SetTrack(track);
        return list;
    }
    if (auto* karaoke = dynamic_cast<CMidiKaraokeView*>(active)) return karaoke;
    auto* window = dynamic_cast<CMidiScrView*>(active);
    CMidiViewBase* view = window != nullptr ? window->GetLogic() : nullptr;
    // For graphical kinds the caller gets the logic object, not the window that hosts it.
    if (view == nullptr) return nullptr;
    CMidi* midi = document.GetMidi();
    // The part is settled in order: the one passed in, then the track's own, then part 0 of the
    // model. A track passed with a null part therefore still brings a view that isn't per-track to
    // the right part.
    if (part == nullptr && track != nullptr) part = track->GetPart();
    if (part == nullptr && midi != nullptr) part = midi->GetPart(0);
    // A per-track view is set by track alone and the part is ignored. Other views, and per-track
    // ones opened without a track, get the part, but only when it differs from the one already
    // shown.
    if (auto* perTrack = dynamic_cast<CMidiPerTrackView*>(view); perTrack != nullptr && track != nullptr) {
        perTrack->SetTrack(track);
    } else if (part != nullptr && part != view->GetPart()) {
        view->SetPart(part);
    }
    // The initial update ran before the track or part was set, so the view is refreshed once more
    // for its final target.
    view->OnUpdate(qvmidiview::kUpdateAll, nullptr);
    return view;
}

CMidiView* RunNewMidiViewDialog(CQuavertine4Doc& document, int kind) {
    CMidi* midi = document.GetMidi();
    if (midi == nullptr) return nullptr;
    CMidiNewView dialog(*midi, kind);
    // The dialog's track belongs to the model it was opened on. If the document has a different
    // model by now, the pointer can't be used and nothing is opened.
    if (dialog.DoModal() != IDOK || document.GetMidi() != midi) return nullptr;
    // The kind is read back from the dialog, so the one passed in is only the starting choice. The
    // part stays null because OpenMidiView derives it from the track.
    return OpenMidiView(document, dialog.GetKind(), nullptr, dialog.GetTrack());
}

// The document's Window commands of the MIDI views: enabled while the document has a MIDI model.
void CQuavertine4Doc::RegisterMidiViewCommands() {
    // The pointer is for the lambdas, which copy it and so don't refer to a local of this function
    // after it returns.
    CQuavertine4Doc* doc = this;
    CQuavertine4Doc& document = *this;
    const auto enabled = [doc](CCmdUI& ui) { ui.Enable(doc->GetMidi() != nullptr); };
    // The Piano Roll and Event List ask for the track in the MIDI Views dialog.
    document.OnCommand(qvmidiwindow::kCmdPianoRoll, [doc]() { RunNewMidiViewDialog(*doc, qvmidiwindow::kPianoRoll); });
    document.OnUpdateCommand(qvmidiwindow::kCmdPianoRoll, enabled);
    document.OnCommand(qvmidiwindow::kCmdEventList, [doc]() { RunNewMidiViewDialog(*doc, qvmidiwindow::kEventList); });
    document.OnUpdateCommand(qvmidiwindow::kCmdEventList, enabled);
    document.OnCommand(qvmidiwindow::kCmdKaraoke, [doc]() { OpenMidiView(*doc, qvmidiwindow::kKaraoke, nullptr, nullptr); });
    document.OnUpdateCommand(qvmidiwindow::kCmdKaraoke, enabled);
    // One part opens at once; of several the dialog asks which.
    document.OnCommand(qvmidiwindow::kCmdOverview, [doc]() {
        CMidi* midi = doc->GetMidi();
        // The command is enabled for a model without parts too; it then does nothing.
        if (midi == nullptr || midi->GetPartCount() == 0) return;
        if (midi->GetPartCount() == 1) OpenMidiView(*doc, qvmidiwindow::kOverview, midi->GetPart(0), nullptr);
        else RunNewMidiViewDialog(*doc, qvmidiwindow::kOverview);
    });
    document.OnUpdateCommand(qvmidiwindow::kCmdOverview, enabled);
    // Chained here so that one call registers both groups of commands.
    RegisterMidiDocumentCommands();
}

namespace {

// The percussion instruments of the document's list carry a note.
bool HasPercussionNotes(const CMidi& midi) {
    // Notes are summed over percussion instruments only: a piano with 300 notes and a drum with
    // none give 0, hence false. A missing list ends the loop at once and also gives false.
    const CMidiInstrumentList* list = midi.GetInstrumentList();
    int64_t notes = 0;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        const CMidiInstrument* instrument = list->GetAt(i);
        if (instrument != nullptr && instrument->IsPercussion()) notes += instrument->GetNoteCount();
    }
    return notes > 0;
}

// Default Tempo: the score's beat unit and speed in the Tempo dialog; OK with other values is one
// undo step.
void RunDefaultTempoDialog(CQuavertine4Doc& document) {
    CScore* score = document.GetScore();
    if (score == nullptr) return;
    int32_t unit = 4, dots = 0, tempo = 120;
    score->GetTempoParams(unit, dots, tempo);
    CTempoDlg dialog;
    dialog.m_beatUnit = unit;
    dialog.m_dots = dots;
    dialog.m_tempo = tempo;
    dialog.m_showVisibility = false;
    if (dialog.DoModal() != IDOK) return;
    // The document may have lost its score while the dialog ran.
    score = document.GetScore();
    if (score == nullptr) return;
    // The values read before the dialog serve as the baseline. Opened at 4, 0, 120 and confirmed
    // unchanged, it returns without an undo step; a tempo of 132 goes on to the change.
    if (dialog.m_beatUnit == unit && dialog.m_dots == dots && dialog.m_tempo == tempo) return;
    score->ChangeDefaultTempo(&document.GetTransaction(), dialog.m_beatUnit, dialog.m_dots, dialog.m_tempo);
    document.UpdateAllViews(nullptr, 0, nullptr);
}

// Instrument Templates: the score's table edited in the dialog; OK with a changed table replaces
// the score's as one undo step.
void RunInstrumentTemplatesDialog(CQuavertine4Doc& document) {
    const CScore* score = document.GetScore();
    if (score == nullptr) return;
    CInstrumentTemplatesDialog dialog(score->GetInstrumentTemplates(), GetMidiPortManager());
    if (dialog.DoModal() != IDOK) return;
    // The score is fetched again rather than reusing the pointer from before the modal dialog. An
    // unchanged table returns here, so no empty undo step is begun.
    CScore* target = document.GetScore();
    if (target == nullptr || dialog.GetTable() == target->GetInstrumentTemplates()) return;
    CUndoTransaction& transaction = document.GetTransaction();
    transaction.Begin(kStepChangeScoreVoices);
    // The transaction takes ownership of the operation, which has to be added between Begin and
    // Commit to belong to this step.
    transaction.Add(std::make_unique<COpScoreVoicesChange>(target, dialog.GetTable()));
    transaction.Commit();
}

}  // namespace

// The document's MIDI commands.
void CQuavertine4Doc::RegisterMidiDocumentCommands() {
    CQuavertine4Doc* doc = this;
    const auto always = [](CCmdUI& ui) { ui.Enable(true); };
    OnCommand(qvmidiwindow::kCmdNewMidiView, [doc]() { RunNewMidiViewDialog(*doc, qvmidiwindow::kOverview); });
    // Enabled even without a MIDI model; RunNewMidiViewDialog then returns before showing
    // anything.
    OnUpdateCommand(qvmidiwindow::kCmdNewMidiView, always);
    OnCommand(qvmidiwindow::kCmdPlaybackConsole, [doc]() { CMidiConsole::Toggle(*doc); });
    OnUpdateCommand(qvmidiwindow::kCmdPlaybackConsole, [doc](CCmdUI& ui) {
        // The jukebox blocks the command while it runs. The check mark is set independently, so a
        // console already showing stays ticked while the command is disabled.
        ui.Enable(doc->GetMidi() != nullptr && !IsJukeboxRunning());
        ui.SetCheck(CMidiConsole::IsShowing(*doc));
    });
    // The new score is converted from a copy of the model; the document is left as it is.
    OnCommand(qvmidiwindow::kCmdConvertMidiToEnf, [doc]() {
        CMidi* midi = doc->GetMidi();
        if (midi == nullptr || g_pApp == nullptr) return;
        CMidi2ScoreDialog dialog(*midi);
        if (dialog.DoModal() != IDOK) return;
        g_pApp->ConvertMidiToScoreDocument(*midi, &dialog.GetOptions());
    });
    OnUpdateCommand(qvmidiwindow::kCmdConvertMidiToEnf, [doc](CCmdUI& ui) {
        const CMidi* midi = doc->GetMidi();
        const CScore* score = doc->GetScore();
        // Offered when the model isn't already the partner of the document's score. A document
        // with MIDI and no score qualifies; one whose score is tied to this very model doesn't.
        ui.Enable(midi != nullptr && (score == nullptr || score->GetMidi() != static_cast<const IMidiScorePartner*>(midi)));
    });
    OnCommand(qvmidiwindow::kCmdDefaultTempo, [doc]() { RunDefaultTempoDialog(*doc); });
    OnUpdateCommand(qvmidiwindow::kCmdDefaultTempo, always);
    OnCommand(qvmidiwindow::kCmdInstrumentTemplates, [doc]() {
        RunInstrumentTemplatesDialog(*doc);
        // Runs after a cancelled dialog too, since the function above doesn't report whether it
        // changed anything.
        doc->UpdateAllViews(nullptr, 0, nullptr);
    });
    OnUpdateCommand(qvmidiwindow::kCmdInstrumentTemplates, always);
    OnCommand(qvmidiwindow::kCmdCreateDrumPattern, [doc]() {
        CMidi* midi = doc->GetMidi();
        // The same test as in the update handler below, so the command doesn't depend on the menu
        // state being current.
        if (midi == nullptr || !HasPercussionNotes(*midi)) return;
        // Prefilled from the document's pattern; its name and genre follow the dialog, its length stays.
        CDrumStyle& style = doc->GetDrumStyle();
        // The style is held by reference, so the setters after OK write straight into the
        // document's pattern, and Cancel leaves it untouched.
        CDrumTrackCreateDialog dialog(midi, style.GetName(), style.GetGenre(), style.GetMeasures());
        if (dialog.DoModal() != IDOK) return;
        style.SetName(dialog.GetName());
        style.SetGenre(static_cast<uint8_t>(dialog.GetGenre()));
    });
    OnUpdateCommand(qvmidiwindow::kCmdCreateDrumPattern, [doc](CCmdUI& ui) {
        const CMidi* midi = doc->GetMidi();
        ui.Enable(midi != nullptr && HasPercussionNotes(*midi));
    });
}

// True while the undo transaction of the document's MIDI model is open. A null document, a missing
// model or a model without an undo manager all count as no open edit.
bool IsMidiEditOpen(const CQuavertine4Doc* document) {
    const CMidi* midi = document != nullptr ? document->GetMidi() : nullptr;
    const CUndoTransaction* transaction = midi != nullptr ? midi->GetUndoManager() : nullptr;
    return transaction != nullptr && transaction->IsOpen();
}
