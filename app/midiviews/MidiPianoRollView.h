#pragma once

#include <memory>

#include "app/midiviews/MidiScrView.h"

class CMidiPianoRoll;

// The piano roll's window: a track's notes on the keyboard grid (midi/views/MidiPianoRoll.h) with
// its page, selection and snap commands.
class CMidiPianoRollView : public CMidiScrView {
public:
    static constexpr int kCmdNextPage = 32808;
    static constexpr int kCmdPreviousPage = 32807;
    static constexpr int kCmdSelectAll = 57642;

    CMidiPianoRollView();
    CMidiPianoRoll* GetPianoRoll() const;

protected:
    std::unique_ptr<CMidiViewBase> CreateLogic(CMidi* midi) override;
};
