#pragma once

#include <memory>

#include "app/midiviews/MidiScrView.h"

class CMidiPianoRoll;
class QComboBox;

// The piano roll's window: a track's notes on the keyboard grid (midi/views/MidiPianoRoll.h) with
// its page, selection and snap commands.
class CMidiPianoRollView : public CMidiScrView {
public:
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

    static constexpr int kChannelBoxId = 20887;
    static constexpr int kPrefVoiceColour = 1554;

    CMidiPianoRollView();
    CMidiPianoRoll* GetPianoRoll() const;
    // The corner's box of the channel (the voice of a score-linked track) that new notes get.
    QComboBox* GetChannelBox() const { return m_channelBox; }
    void SyncPaneTrack() override;
    // The window opens with the controllers view below the top 8/10 of the piano roll.
    void OnInitialUpdate() override;

private:
    void RegisterEditCommands();
    void FillChannelBox();
    void PlaceChannelBox();
    // Written values and a track with a selection.
    bool CanEditSelection() const;

protected:
    std::unique_ptr<CMidiViewBase> CreateLogic(CMidi* midi) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QComboBox* m_channelBox;
};
