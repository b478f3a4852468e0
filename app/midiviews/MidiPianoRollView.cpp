#include "app/midiviews/MidiPianoRollView.h"

#include "midi/views/MidiPianoRoll.h"
#include "platform/qt/CmdTarget.h"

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
}

CMidiPianoRoll* CMidiPianoRollView::GetPianoRoll() const { return static_cast<CMidiPianoRoll*>(GetLogic()); }

std::unique_ptr<CMidiViewBase> CMidiPianoRollView::CreateLogic(CMidi* midi) {
    return std::make_unique<CMidiPianoRoll>(*this, midi);
}
