#include "app/midiviews/MidiPianoRollView.h"

#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "edit/UndoTransaction.h"
#include "midi/Midi.h"
#include "midi/MidiPart.h"
#include "midi/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/qt/CmdTarget.h"

namespace {
constexpr unsigned kIdsFeatureNotAvailable = 63562;
}  // namespace

CMidiPianoRollView::CMidiPianoRollView() {
    OnCommand(kCmdNextPage, [this]() {
        if (CMidiPianoRoll* roll = GetPianoRoll()) roll->GoToNextTrack();
    });
    OnUpdateCommand(kCmdNextPage, [this](CCmdUI& ui) { ui.Enable(GetPianoRoll() && GetPianoRoll()->CanGoToNextTrack()); });
    OnCommand(kCmdPreviousPage, [this]() {
        if (CMidiPianoRoll* roll = GetPianoRoll()) roll->GoToPreviousTrack();
    });
    OnUpdateCommand(kCmdPreviousPage,
                    [this](CCmdUI& ui) { ui.Enable(GetPianoRoll() && GetPianoRoll()->CanGoToPreviousTrack()); });
    OnCommand(kCmdSelectAll, [this]() {
        if (CMidiPianoRoll* roll = GetPianoRoll()) roll->SelectAll();
    });
    OnUpdateCommand(kCmdSelectAll, [this](CCmdUI& ui) { ui.Enable(GetPianoRoll() != nullptr); });
    RegisterEditCommands();
}

bool CMidiPianoRollView::CanEditSelection() const {
    const CMidiPianoRoll* roll = GetPianoRoll();
    return roll != nullptr && roll->IsWrittenMode() && roll->GetTrack() != nullptr && roll->GetTrack()->HasSelection();
}

void CMidiPianoRollView::RegisterEditCommands() {
    OnCommand(kCmdCopy, [this]() {
        if (CMidiPianoRoll* roll = GetPianoRoll()) CopyTrackSelection(roll->GetTrack());
    });
    OnUpdateCommand(kCmdCopy, [this](CCmdUI& ui) {
        ui.Enable(GetPianoRoll() != nullptr && GetPianoRoll()->GetTrack() != nullptr && GetPianoRoll()->GetTrack()->HasSelection());
    });
    OnCommand(kCmdCut, [this]() {
        if (CanEditSelection()) CutTrackSelection(GetPianoRoll()->GetTrack(), *this);
    });
    OnUpdateCommand(kCmdCut, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    OnCommand(kCmdDelete, [this]() {
        if (CanEditSelection()) DeleteTrackSelection(GetPianoRoll()->GetTrack(), *this);
    });
    OnUpdateCommand(kCmdDelete, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    const auto canPaste = [this]() {
        const CMidiPianoRoll* roll = GetPianoRoll();
        return roll != nullptr && roll->IsWrittenMode() && roll->GetTrack() != nullptr && !CMidiClipboard::Get().IsEmpty();
    };
    OnCommand(kCmdPaste, [this, canPaste]() {
        if (!canPaste()) return;
        const CMidi* midi = GetMidi();
        PasteIntoTrack(GetPianoRoll()->GetTrack(), midi != nullptr ? std::max(0, midi->GetPlayStart()) : 0, *this);
    });
    OnUpdateCommand(kCmdPaste, [canPaste](CCmdUI& ui) { ui.Enable(canPaste()); });
    // The Paste Special and Velocity/Duration dialogs are not built yet.
    OnCommand(kCmdPasteSpecial, [canPaste]() {
        if (canPaste()) ShowNotAvailable(kIdsFeatureNotAvailable, "Paste Special");
    });
    OnUpdateCommand(kCmdPasteSpecial, [canPaste](CCmdUI& ui) { ui.Enable(canPaste()); });
    OnCommand(kCmdVelocityDuration, [this]() {
        if (CanEditSelection()) ShowNotAvailable(kIdsFeatureNotAvailable, "The Velocity/Duration dialog");
    });
    OnUpdateCommand(kCmdVelocityDuration, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    OnCommand(kCmdDeleteTrack, [this]() {
        CMidiPianoRoll* roll = GetPianoRoll();
        CMidiTrack* track = roll != nullptr ? roll->GetTrack() : nullptr;
        CMidi* midi = GetMidi();
        CUndoTransaction* transaction = midi != nullptr ? midi->GetUndoManager() : nullptr;
        if (track == nullptr || transaction == nullptr || !track->GetPart()->CanDeleteTrack(track)) return;
        track->DeleteTrack(*transaction);
        UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
        CloseFrame();
    });
    OnUpdateCommand(kCmdDeleteTrack, [this](CCmdUI& ui) {
        const CMidiPianoRoll* roll = GetPianoRoll();
        const CMidiTrack* track = roll != nullptr ? roll->GetTrack() : nullptr;
        ui.Enable(track != nullptr && track->GetPart()->CanDeleteTrack(track));
    });
}

CMidiPianoRoll* CMidiPianoRollView::GetPianoRoll() const { return static_cast<CMidiPianoRoll*>(GetLogic()); }

std::unique_ptr<CMidiViewBase> CMidiPianoRollView::CreateLogic(CMidi* midi) {
    return std::make_unique<CMidiPianoRoll>(*this, midi);
}
