/*
 * Shows one track's piano roll in a scroll window and adds a channel box in the corner above the
 * keyboard. The box and the roll share the channel number: a choice in the box goes to the roll,
 * and FillChannelBox rebuilds the box from the roll when the pane's track is synchronized. The
 * command handlers are registered at construction, look up the roll when they run, and act on its
 * current track. After a modal dialog they check their conditions again.
 */
#include "app/midiviews/MidiPianoRollView.h"

#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <QSignalBlocker>

#include "app/dialogs/MidiPasteDialog.h"
#include "app/dialogs/MidiVelocityDurationDialog.h"
#include "app/frames/MidiFrame.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiEditCommands.h"
#include "midi/views/MidiPianoRoll.h"
#include "platform/qt/CmdTarget.h"
#include "platform/qt/QtColour.h"


// The box is a Qt child of this window, which deletes it, so m_channelBox is not an owning
// pointer. It stays hidden until FillChannelBox finds a track.
CMidiPianoRollView::CMidiPianoRollView() : m_channelBox(new QComboBox(this)) {
    m_channelBox->setObjectName(QStringLiteral("channelBox"));
    m_channelBox->setMaxVisibleItems(18);
    m_channelBox->hide();
    QObject::connect(m_channelBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Entries count from 0 while their labels count from 1, so the entry "3" sets channel 2.
        // An index of -1, which means no entry, becomes 0.
        if (CMidiPianoRoll* roll = GetPianoRoll()) roll->SetChannel(std::max(0, index));
    });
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

void CMidiPianoRollView::OnInitialUpdate() {
    // The base creates the logic first, before the frame is split.
    CMidiScrView::OnInitialUpdate();
    if (auto* frame = dynamic_cast<CMidiFrame*>(GetParentFrame())) {
        // Multiplying before dividing keeps the integer result: a height of 500 gives 400. A
        // window not laid out yet can give 0, and then no split is made.
        const int upper = height() * 8 / 10;
        if (upper >= 1) frame->SplitRow(upper);
    }
}

void CMidiPianoRollView::SyncPaneTrack() {
    // The base tells the frame about the track first; the box is refilled because the new track
    // may call for voices where the old one had channels.
    CMidiScrView::SyncPaneTrack();
    FillChannelBox();
}

void CMidiPianoRollView::FillChannelBox() {
    CMidiPianoRoll* roll = GetPianoRoll();
    // Clearing and refilling the box changes its current index. Without the blocker the connected
    // handler would set the roll's channel to 0 before it is read below.
    const QSignalBlocker block(m_channelBox);
    m_channelBox->clear();
    if (roll == nullptr || roll->GetTrack() == nullptr) {
        m_channelBox->hide();
        return;
    }
    // Four voices of a score-linked track in the voice colours, else sixteen channels in theirs.
    const bool voices = roll->GetTrack()->GetStaff() != nullptr;
    const int count = voices ? 4 : 16;
    for (int i = 0; i < count; ++i) {
        // The voice colours sit at four consecutive preference ids from kPrefVoiceColour on.
        // Without the application object the swatch is black.
        const COLORREF colour = voices ? (g_pApp != nullptr ? g_pApp->GetPrefDword(kPrefVoiceColour + i) : 0)
                                       : GetChannelColour(i);
        QPixmap swatch(12, 12);
        swatch.fill(QvColour(colour));
        m_channelBox->addItem(QIcon(swatch), QString::number(i + 1));
    }
    // Brings a channel from a sixteen-channel track into the range of four voices: channel 9
    // becomes 9 % 4 = 1, shown as "2". It must happen before the box's index is set from it.
    roll->SetChannel(roll->GetChannel() % count);
    m_channelBox->setCurrentIndex(roll->GetChannel());
    m_channelBox->show();
    PlaceChannelBox();
}

void CMidiPianoRollView::PlaceChannelBox() {
    const CMidiPianoRoll* roll = GetPianoRoll();
    if (roll == nullptr) return;
    // The box fills the header's width and leaves 2 pixels of the ruler free below, so a ruler of
    // 20 gives a height of 18. The height never falls below 1.
    const QRect place(0, 0, roll->GetHeaderWidth(), std::max(1, roll->GetRulerHeight() - 2));
    // Called on every paint, so the geometry is set only when it differs; setting it regardless
    // would cause needless layout and painting.
    if (m_channelBox->geometry() != place) m_channelBox->setGeometry(place);
}

void CMidiPianoRollView::paintEvent(QPaintEvent* event) {
    CMidiScrView::paintEvent(event);
    // Placing the box here lets it follow changes of the header width and ruler height without a
    // notification of their own.
    PlaceChannelBox();
}

bool CMidiPianoRollView::CanEditSelection() const {
    const CMidiPianoRoll* roll = GetPianoRoll();
    // GetTrack is used without a null test of its own, so this relies on TrackEditable being false
    // when there is no track. Keep that test ahead of it.
    return roll != nullptr && !IsMidiEditOpen(GetMidiDocument()) && roll->IsWrittenMode() && roll->TrackEditable() &&
           roll->GetTrack()->HasSelection();
}

void CMidiPianoRollView::RegisterEditCommands() {
    // Snap to: the grid, then the selected notes snapped to it.
    for (int id = kCmdSnapFirst; id <= kCmdSnapLast; ++id) {
        OnCommand(id, [this, id]() {
            CMidi* midi = GetMidi();
            if (midi == nullptr) return;
            // The grid is set first because the snap below reads it back through GetSnapGrid, and
            // it is set even when nothing can be snapped.
            midi->SetSnapCommand(id);
            if (CanEditSelection()) SnapTrackSelection(GetPianoRoll()->GetTrack(), midi->GetSnapGrid(), *this);
        });
    }
    OnCommand(kCmdCopy, [this]() {
        if (CMidiPianoRoll* roll = GetPianoRoll()) CopyTrackSelection(roll->GetTrack());
    });
    OnUpdateCommand(kCmdCopy, [this](CCmdUI& ui) {
        // A selection is enough for copying; the performed values or an edit in progress do not
        // prevent it.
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
    // No selection is needed here, only a track that can be edited and something on the clipboard.
    // The handlers below use GetTrack unchecked on the strength of this test.
    const auto canPaste = [this]() {
        const CMidiPianoRoll* roll = GetPianoRoll();
        return roll != nullptr && !IsMidiEditOpen(GetMidiDocument()) && roll->IsWrittenMode() && roll->TrackEditable() &&
               !CMidiClipboard::Get().IsEmpty();
    };
    OnCommand(kCmdPaste, [this, canPaste]() {
        if (!canPaste()) return;
        const CMidi* midi = GetMidi();
        PasteIntoTrack(GetPianoRoll()->GetTrack(), midi != nullptr ? std::max(0, midi->GetPlayStart()) : 0, *this);
    });
    OnUpdateCommand(kCmdPaste, [canPaste](CCmdUI& ui) { ui.Enable(canPaste()); });
    // Paste Special: into the view's track (or a new one) at the play start, as the dialog says.
    OnCommand(kCmdPasteSpecial, [this, canPaste]() {
        if (!canPaste()) return;
        CMidiTrack* track = GetPianoRoll()->GetTrack();
        const CMidi* midi = GetMidi();
        CMidiPasteDialog dialog(*track->GetPart(), GetPianoRoll());
        dialog.SetProposedStart(midi != nullptr ? std::max(0, midi->GetPlayStart()) : 0);
        dialog.SetChosenTrack(track);
        // Track mode 1 with the choice disabled fixes the target to this view's track, whereas the
        // overview starts with mode 0 and lets the user choose.
        dialog.SetTrackMode(1);
        dialog.EnableTrackChoice(false);
        // The view may have moved to another track while the dialog ran, and the dialog's settings
        // were made for the earlier one.
        if (dialog.DoModal() != IDOK || !canPaste() || GetPianoRoll()->GetTrack() != track) return;
        PasteSpecialIntoTrack(track, dialog.GetStartTick(), dialog.GetRepetitions(),
                              CMidiPasteDialog::ClipboardMode(dialog.GetPasteMode()),
                              dialog.GetPasteMode() == CMidiPasteDialog::kPasteNewTrack, *this);
    });
    OnUpdateCommand(kCmdPasteSpecial, [canPaste](CCmdUI& ui) { ui.Enable(canPaste()); });
    OnCommand(kCmdVelocityDuration, [this]() {
        if (!CanEditSelection()) return;
        CMidiVelocityDurationDialog dialog;
        if (dialog.DoModal() != IDOK || !CanEditSelection()) return;
        // The dialog gives percentages and the function takes factors: 80 becomes 0.8.
        ScaleTrackVelocityDuration(GetPianoRoll()->GetTrack(), dialog.GetVelocityPercent() / 100.0,
                                   dialog.GetDurationPercent() / 100.0, *this);
    });
    OnUpdateCommand(kCmdVelocityDuration, [this](CCmdUI& ui) { ui.Enable(CanEditSelection()); });
    OnCommand(kCmdDeleteTrack, [this]() {
        CMidiPianoRoll* roll = GetPianoRoll();
        CMidiTrack* track = roll != nullptr ? roll->GetTrack() : nullptr;
        CMidi* midi = GetMidi();
        CUndoTransaction* transaction = midi != nullptr ? midi->GetUndoManager() : nullptr;
        // The part has a say through CanDeleteTrack, and an open transaction blocks the command
        // because another edit is still using it.
        if (track == nullptr || transaction == nullptr || transaction->IsOpen() || !track->GetPart()->CanDeleteTrack(track)) return;
        track->DeleteTrack(*transaction);
        UpdateAllViews(qvmidiview::kUpdateAll, nullptr);
        // The window has lost its track, so it closes. This comes after the update because
        // CloseFrame makes the view ignore further ones, and the close itself is queued until this
        // handler has returned.
        CloseFrame();
    });
    OnUpdateCommand(kCmdDeleteTrack, [this](CCmdUI& ui) {
        const CMidiPianoRoll* roll = GetPianoRoll();
        const CMidiTrack* track = roll != nullptr ? roll->GetTrack() : nullptr;
        ui.Enable(track != nullptr && !IsMidiEditOpen(GetMidiDocument()) && track->GetPart()->CanDeleteTrack(track));
    });
}

// Valid only while CreateLogic below makes a CMidiPianoRoll; null before the logic exists.
CMidiPianoRoll* CMidiPianoRollView::GetPianoRoll() const { return static_cast<CMidiPianoRoll*>(GetLogic()); }

std::unique_ptr<CMidiViewBase> CMidiPianoRollView::CreateLogic(CMidi* midi) {
    return std::make_unique<CMidiPianoRoll>(*this, midi);
}
