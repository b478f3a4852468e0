#pragma once

#include <QMouseEvent>
#include <memory>

#include "app/midiviews/MidiScrView.h"

class CMidiOverView;
class CMidiTrack;

// The overview's window: every track of a part as a row (midi/views/MidiOverView.h), with its
// part, track and edit commands; a double click on a track's header opens its piano roll.
class CMidiOverViewWindow : public CMidiScrView {
public:
    static constexpr int kCmdShowTrack0 = 32940;
    static constexpr int kCmdNextPage = 32808;
    static constexpr int kCmdPreviousPage = 32807;
    static constexpr int kCmdSelectAll = 57642;
    static constexpr int kCmdCopy = 57634;
    static constexpr int kCmdCut = 57635;
    static constexpr int kCmdDelete = 57632;
    static constexpr int kCmdPaste = 57637;
    static constexpr int kCmdPasteSpecial = 22457;
    static constexpr int kCmdVelocityDuration = 22465;
    static constexpr int kCmdDeleteTrack = 22460;

    CMidiOverViewWindow();
    CMidiOverView* GetOverView() const;
    // A file opened to be converted (the task window's MIDI to ENF) goes on to Convert MIDI to ENF.
    void OnInitialUpdate() override;

protected:
    std::unique_ptr<CMidiViewBase> CreateLogic(CMidi* midi) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A right click on a track's header opens its Track Properties.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RegisterEditCommands();
    void OpenTrackDialog(CMidiTrack* track);
    // Written values and a part with a selection, no edit open.
    bool CanEditSelection() const;
};
