/*
 * Binds the part overview to the command system and the mouse. The constructor registers the
 * handlers before any view logic exists, so each one fetches the CMidiOverView through GetOverView
 * when it runs and copes with null. Edits of the selection go through free functions that take
 * this window as their last argument, with CanEditSelection or canPaste deciding both the enabled
 * state and the execution. Clicks that hit a track open another view or the track dialog, and the
 * rest go on to CMidiScrView.
 */
#include "app/midiviews/MidiOverViewWindow.h"

#include <algorithm>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiPasteDialog.h"
#include "app/dialogs/MidiTrackDialog.h"
#include "app/dialogs/MidiVelocityDurationDialog.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiOverView.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/Frames.h"

CMidiOverViewWindow::CMidiOverViewWindow() {
    OnCommand(kCmdShowTrack0, [this]() {
        if (CMidiOverView* view = GetOverView(); view != nullptr && view->CanToggleTrack0()) view->ToggleTrack0();
    });
    OnUpdateCommand(kCmdShowTrack0, [this](CCmdUI& ui) {
        const CMidiOverView* view = GetOverView();
        ui.Enable(view != nullptr && view->CanToggleTrack0());
        ui.SetCheck(view != nullptr && view->IsTrack0Shown());
    });
    OnCommand(kCmdNextPage, [this]() {
        if (CMidiOverView* view = GetOverView()) view->GoToNextPart();
    });
    OnUpdateCommand(kCmdNextPage, [this](CCmdUI& ui) { ui.Enable(GetOverView() && GetOverView()->CanGoToNextPart()); });
    OnCommand(kCmdPreviousPage, [this]() {
        if (CMidiOverView* view = GetOverView()) view->GoToPreviousPart();
    });
    OnUpdateCommand(kCmdPreviousPage,
                    [this](CCmdUI& ui) { ui.Enable(GetOverView() && GetOverView()->CanGoToPreviousPart()); });
    OnCommand(kCmdSelectAll, [this]() {
        if (CMidiOverView* view = GetOverView()) view->SelectAll();
    });
    OnUpdateCommand(kCmdSelectAll, [this](CCmdUI& ui) { ui.Enable(GetOverView() != nullptr); });
    RegisterEditCommands();
}

// The static_cast holds only as long as CreateLogic makes a CMidiOverView. The result is null
// until OnInitialUpdate has made the logic, and stays null without a MIDI.
CMidiOverView* CMidiOverViewWindow::GetOverView() const { return static_cast<CMidiOverView*>(GetLogic()); }

void CMidiOverViewWindow::OnInitialUpdate() {
    // The base call comes first because it creates the logic and runs its initial update.
    CMidiScrView::OnInitialUpdate();
    if (g_pApp == nullptr || !g_pApp->HasFlags(qvapp::kConvertMidiFile)) return;
    // The flag is cleared even when there is no main frame to post to. The first overview window
    // to open uses the request up, and a later one does not start the conversion again.
    g_pApp->ClearFlags(qvapp::kConvertMidiFile);
    if (CMDIFrameWnd* frame = g_pApp->GetMainWnd()) frame->PostCommand(qvmidiwindow::kCmdConvertMidiToEnf);
}

bool CMidiOverViewWindow::CanEditSelection() const {
    const CMidiOverView* view = GetOverView();
    // The part is tested for null before HasSelection is called on it, so the order of these
    // conditions must stay.
    return view != nullptr && view->GetPart() != nullptr && !IsMidiEditOpen(GetMidiDocument()) && view->IsWrittenMode() &&
           view->GetPart()->HasSelection();
}

void CMidiOverViewWindow::RegisterEditCommands() {
    // Snap to: the grid, then the part's selected notes snapped to it.
    for (int id = kCmdSnapFirst; id <= kCmdSnapLast; ++id) {
        // The base class registers the same ids with a handler that only sets the grid; this one
        // also snaps. The id is captured by value because the loop variable is gone when the
        // command runs.
        OnCommand(id, [this, id]() {
            CMidi* midi = GetMidi();
            if (midi == nullptr) return;
            // Set before the snap, so that GetSnapGrid below gives the newly chosen grid. The grid
            // changes even if there is nothing to edit.
            midi->SetSnapCommand(id);
            if (CanEditSelection()) SnapPartSelection(GetOverView()->GetPart(), midi->GetSnapGrid(), *this);
        });
    }
    OnCommand(kCmdDelete, [this]() {
        if (CanEditSelection()) DeletePartSelection(GetOverView()->GetPart(), *this);
    });
    OnUpdateCommand(kCmdDelete, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    // The clipboard of whole parts: the selection of every track, pasted from a track on.
    OnCommand(kCmdCopy, [this]() {
        if (GetOverView() != nullptr) CopyPartSelection(GetOverView()->GetPart());
    });
    OnUpdateCommand(kCmdCopy, [this](CCmdUI& ui) {
        // Copying changes nothing in the part, so this asks for a selection only, not for written
        // values or a closed edit as CanEditSelection does.
        ui.Enable(GetOverView() != nullptr && GetOverView()->GetPart() != nullptr && GetOverView()->GetPart()->HasSelection());
    });
    OnCommand(kCmdCut, [this]() {
        if (CanEditSelection()) CutPartSelection(GetOverView()->GetPart(), *this);
    });
    OnUpdateCommand(kCmdCut, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    // Differs from CanEditSelection in asking for clipboard content instead of a selection. The
    // lambda holds just the window pointer and is copied into each handler, so it may outlive this
    // method.
    const auto canPaste = [this]() {
        const CMidiOverView* view = GetOverView();
        return view != nullptr && view->GetPart() != nullptr && !IsMidiEditOpen(GetMidiDocument()) && view->IsWrittenMode() &&
               !CMidiClipboard::Get().IsEmpty();
    };
    // Paste: at the play start, the copied tracks into the tracks they came from.
    OnCommand(kCmdPaste, [this, canPaste]() {
        if (!canPaste()) return;
        const CMidi* midi = GetMidi();
        // A play start of -1, or no MIDI at all, pastes at tick 0. The remaining arguments
        // correspond to those of Paste Special below: one repetition, add mode, track mode 1 off
        // and new track off.
        PasteIntoPart(GetOverView()->GetPart(), midi != nullptr ? std::max(0, midi->GetPlayStart()) : 0, 1,
                      CMidiClipboard::Get().GetFirstTrackIndex(), EMidiPasteMode::kAdd, false, false, *this);
    });
    OnUpdateCommand(kCmdPaste, [canPaste](CCmdUI& ui) { ui.Enable(canPaste()); });
    OnCommand(kCmdPasteSpecial, [this, canPaste]() {
        if (!canPaste()) return;
        CMidiPart* part = GetOverView()->GetPart();
        const CMidi* midi = GetMidi();
        CMidiPasteDialog dialog(*part, GetOverView());
        dialog.SetProposedStart(midi != nullptr ? std::max(0, midi->GetPlayStart()) : 0);
        const int first = CMidiClipboard::Get().GetFirstTrackIndex();
        // The copied tracks may have come from a part with more tracks. A first index of 5 in a
        // part of 3 tracks proposes no track, and the code after the dialog then falls back to
        // index 5 itself.
        dialog.SetChosenTrack(first < part->GetTrackCount() ? part->GetTrack(first) : nullptr);
        dialog.SetTrackMode(0);
        dialog.EnableTrackChoice(true);
        // Events run while the dialog is open, so the paste conditions are tested again. The part
        // is compared too, because the view may have gone to another part than the one the dialog
        // was built for.
        if (dialog.DoModal() != IDOK || !canPaste() || GetOverView()->GetPart() != part) return;
        const CMidiTrack* chosen = dialog.GetChosenTrack();
        const int index = chosen != nullptr ? part->GetTrackIndex(chosen) : first;
        // The new-track mode travels twice: through ClipboardMode and as the flag at the end. A
        // negative track index becomes 0.
        PasteIntoPart(part, dialog.GetStartTick(), dialog.GetRepetitions(), std::max(0, index),
                      CMidiPasteDialog::ClipboardMode(dialog.GetPasteMode()), dialog.GetTrackMode() == 1,
                      dialog.GetPasteMode() == CMidiPasteDialog::kPasteNewTrack, *this);
    });
    OnUpdateCommand(kCmdPasteSpecial, [canPaste](CCmdUI& ui) { ui.Enable(canPaste()); });
    OnCommand(kCmdVelocityDuration, [this]() {
        if (!CanEditSelection()) return;
        CMidiVelocityDurationDialog dialog;
        // Tested again after the dialog, since the selection or the mode may have changed while it
        // was open.
        if (dialog.DoModal() != IDOK || !CanEditSelection()) return;
        // Percentages become factors, so 150 in the dialog gives 1.5 and 100 leaves the values as
        // they are.
        ScalePartVelocityDuration(GetOverView()->GetPart(), dialog.GetVelocityPercent() / 100.0,
                                  dialog.GetDurationPercent() / 100.0, *this);
    });
    OnUpdateCommand(kCmdVelocityDuration, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    OnCommand(kCmdDeleteTrack, [this]() {
        CMidiOverView* view = GetOverView();
        CMidiTrack* track = view != nullptr ? view->GetTrackToDelete() : nullptr;
        CMidi* midi = GetMidi();
        CUndoTransaction* transaction = midi != nullptr ? midi->GetUndoManager() : nullptr;
        // An open transaction belongs to an edit still in progress, so the deletion is refused
        // rather than mixed into it.
        if (track == nullptr || transaction == nullptr || transaction->IsOpen()) return;
        track->DeleteTrack(*transaction);
        UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
    });
    OnUpdateCommand(kCmdDeleteTrack, [this](CCmdUI& ui) {
        ui.Enable(GetOverView() != nullptr && GetOverView()->GetTrackToDelete() != nullptr && !IsMidiEditOpen(GetMidiDocument()));
    });
}

void CMidiOverViewWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    CMidiOverView* view = GetOverView();
    CQuavertine4Doc* document = GetMidiDocument();
    if (view == nullptr || document == nullptr || event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // A null result means that no track was hit for this purpose. The base handler then deals with
    // the corner cell, the events and the ruler.
    if (CMidiTrack* track = view->OnLButtonDblClk(at.x(), at.y())) {
        OpenMidiView(*document, qvmidiwindow::kPianoRoll, track->GetPart(), track);
        return;
    }
    CMidiScrView::mouseDoubleClickEvent(event);
}

void CMidiOverViewWindow::mouseReleaseEvent(QMouseEvent* event) {
    CMidiOverView* view = GetOverView();
    // In zoom mode or during tracking the release has to reach the base handler, which hands it to
    // the logic that began the gesture.
    if (view != nullptr && event->button() == Qt::RightButton && !IsZoomMode() && !view->IsTracking()) {
        const QPoint at = event->position().toPoint();
        if (CMidiTrack* track = view->HeaderTrackAt(at.x(), at.y())) {
            OpenTrackDialog(track);
            return;
        }
    }
    CMidiScrView::mouseReleaseEvent(event);
}

void CMidiOverViewWindow::OpenTrackDialog(CMidiTrack* track) {
    CQuavertine4Doc* document = GetMidiDocument();
    // The dialog is modal and local, so its callbacks, which hold the document and this window,
    // run while this method is still on the stack. Kind 0 opens the piano roll and any other kind
    // the event list.
    CMidiTrackDialog dialog(
        track, nullptr,
        [document](CMidiTrack& shown, int kind) {
            if (document != nullptr)
                OpenMidiView(*document, kind == 0 ? qvmidiwindow::kPianoRoll : qvmidiwindow::kEventList, shown.GetPart(), &shown);
        },
        [this]() { UpdateAllViews(qvmidiview::kUpdateAll, nullptr); });
    dialog.DoModal();
}

std::unique_ptr<CMidiViewBase> CMidiOverViewWindow::CreateLogic(CMidi* midi) {
    return std::make_unique<CMidiOverView>(*this, midi);
}
