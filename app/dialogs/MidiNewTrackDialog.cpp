/*
 * Chooses the track or pair of tracks for a recording, working directly on the model's track
 * pointers. m_left and m_right hold the choice; the list rows only mirror it and are translated
 * back by GetListedTrack, which walks the model with the same IsListed filter that FillLists uses.
 * While two hands are off, the right track follows the left one. Adding a track changes the model
 * at once through the caller's transaction, before the dialog is closed.
 */
#include "app/dialogs/MidiNewTrackDialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVariant>

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/events/MidiPitchName.h"
#include "midi/model/MidiTrack.h"

CMidiNewTrackDialog::CMidiNewTrackDialog(CMidi& midi, CUndoTransaction& transaction, bool twoHandsOffered)
    : CDialog("Choose track to record", 230, 170), m_midi(midi), m_transaction(transaction),
      m_twoHandsOffered(twoHandsOffered) {}

void CMidiNewTrackDialog::OnCreateControls() {
    AddStatic(kTrackLabel, "T&rack:", {7, 7, 100, 10});
    // This label shares its place with the plain track label; OnInitDialog hides the one that does
    // not apply.
    AddStatic(kLeftLabel, "&Left-hand track:", {7, 7, 100, 10});
    AddStatic(kRightLabel, "&Right-hand track:", {117, 7, 100, 10});
    m_trackList = new QListWidget;
    m_rightList = new QListWidget;
    // Without two hands the one list takes the room of both.
    AddControl(kTrackList, m_trackList, m_twoHandsOffered ? TDialogRect{7, 19, 105, 80} : TDialogRect{7, 19, 215, 80});
    AddControl(kRightList, m_rightList, {117, 19, 105, 80});
    AddStatic(kSplitLabel, "&Split pitch:", {7, 106, 50, 10});
    AddDropList(kSplit, {60, 104, 52, 12});
    AddCheckBox(kTwoHands, "&Two hands notation", {117, 106, 105, 10});
    AddStatic(0xFFFF, "&New track:", {7, 126, 50, 10});
    AddEdit(kNewTrackName, {60, 124, 105, 12});
    AddButton(kAddTrack, "Add Track", {170, 123, 52, 14});
    AddButton(IDOK, "OK", {117, 149, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {172, 149, 50, 14});
}

// Fixed tracks are offered only in a format 0 file, and there only from the first part. A track
// that is not editable is never offered.
bool CMidiNewTrackDialog::IsListed(const CMidiTrack* track) const {
    if (track == nullptr || !track->IsEditable()) return false;
    return !track->IsFixed() || (m_midi.GetSmfFormat() == 0 && track->GetPart() == m_midi.GetPart(0));
}

bool CMidiNewTrackDialog::OnInitDialog() {
    SetDlgItemText(kNewTrackName, "new track");
    auto* split = dynamic_cast<QComboBox*>(GetDlgItem(kSplit));
    if (m_twoHandsOffered) {
        GetDlgItem(kTrackLabel)->hide();
        for (int pitch = 127; pitch >= 0; --pitch) split->addItem(QString::fromStdString(FormatMidiPitchName(pitch)), pitch);
        // Pitches run downwards, so the row is 127 - pitch and the default split of 60 is row 67.
        split->setCurrentIndex(127 - m_split);
        // activated reports only the user's choices, so setting the index from SelectSplitPitch
        // does not come back here.
        QObject::connect(split, &QComboBox::activated, [this, split](int index) {
            if (index >= 0) m_split = split->itemData(index).toInt();
        });
    } else {
        for (const int id : {kLeftLabel, kRightLabel, kSplitLabel, kSplit, kTwoHands, kRightList}) GetDlgItem(id)->hide();
    }
    QObject::connect(m_trackList, &QListWidget::currentRowChanged, [this](int row) { SelectTrack(row); });
    QObject::connect(m_rightList, &QListWidget::currentRowChanged, [this](int row) { SelectRightTrack(row); });
    CheckDlgButton(kTwoHands, m_twoHands);
    if (auto* box = dynamic_cast<QAbstractButton*>(GetDlgItem(kTwoHands))) {
        // toggled also fires when code changes the box, so it is connected after the initial
        // CheckDlgButton.
        QObject::connect(box, &QAbstractButton::toggled, [this]() { OnControlCommand(kTwoHands); });
    }
    FillLists();
    EnableTwoHands();
    return true;
}

// Rebuilds both lists and selects the rows of m_left and m_right. A choice already made is kept;
// otherwise the left track defaults to the first one that is not fixed, or to the very first in
// format 0, and the right track to the left one.
void CMidiNewTrackDialog::FillLists() {
    if (m_left == nullptr) {
        for (CMidiTrack* track = m_midi.GetNextTrack(nullptr); track != nullptr && m_left == nullptr; track = m_midi.GetNextTrack(track)) {
            if (!track->IsFixed() || m_midi.GetSmfFormat() == 0) m_left = track;
        }
    }
    if (m_right == nullptr) m_right = m_left;
    // Clearing and filling move the current row, which would run SelectTrack and SelectRightTrack
    // and overwrite the choice being restored.
    const QSignalBlocker blockLeft(m_trackList);
    const QSignalBlocker blockRight(m_rightList);
    m_trackList->clear();
    m_rightList->clear();
    for (CMidiTrack* track = m_midi.GetNextTrack(nullptr); track != nullptr; track = m_midi.GetNextTrack(track)) {
        if (!IsListed(track)) continue;
        const QString name = QString::fromStdString(track->GetDisplayName(false));
        m_trackList->addItem(name);
        m_rightList->addItem(name);
        const int row = m_trackList->count() - 1;
        if (track == m_left) m_trackList->setCurrentRow(row);
        if (track == m_right) m_rightList->setCurrentRow(row);
    }
}

int CMidiNewTrackDialog::GetListedCount() const {
    int count = 0;
    for (CMidiTrack* track = m_midi.GetNextTrack(nullptr); track != nullptr; track = m_midi.GetNextTrack(track)) count += IsListed(track);
    return count;
}

CMidiTrack* CMidiNewTrackDialog::GetListedTrack(int row) const {
    for (CMidiTrack* track = m_midi.GetNextTrack(nullptr); track != nullptr; track = m_midi.GetNextTrack(track)) {
        // The row counts down only on listed tracks, thanks to the short-circuit. With an unlisted
        // track followed by A and B, row 1 passes A and returns B. A negative row or one past the
        // end gives null.
        if (IsListed(track) && row-- == 0) return track;
    }
    return nullptr;
}

void CMidiNewTrackDialog::EnableTwoHands() {
    EnableDlgItem(kSplit, m_twoHands);
    EnableDlgItem(kRightList, m_twoHands);
}

void CMidiNewTrackDialog::SelectTrack(int row) {
    CMidiTrack* track = GetListedTrack(row);
    if (track == nullptr) return;
    m_left = track;
    // With one hand the hidden right list is kept on the same row, its signal blocked so that
    // SelectRightTrack does not run.
    if (!m_twoHands) {
        m_right = track;
        const QSignalBlocker block(m_rightList);
        if (m_rightList != nullptr) m_rightList->setCurrentRow(row);
    }
    // The rows already agree when the list's own signal led here. They differ when code calls this
    // method, and the blocker then prevents a second pass.
    if (m_trackList != nullptr && m_trackList->currentRow() != row) {
        const QSignalBlocker block(m_trackList);
        m_trackList->setCurrentRow(row);
    }
}

void CMidiNewTrackDialog::SelectRightTrack(int row) {
    if (CMidiTrack* track = GetListedTrack(row)) m_right = track;
    if (m_rightList != nullptr && m_rightList->currentRow() != row) {
        const QSignalBlocker block(m_rightList);
        m_rightList->setCurrentRow(row);
    }
}

void CMidiNewTrackDialog::SelectSplitPitch(int pitch) {
    if (pitch < 0 || pitch > 127) return;
    m_split = pitch;
    if (auto* split = dynamic_cast<QComboBox*>(GetDlgItem(kSplit))) split->setCurrentIndex(127 - pitch);
}

void CMidiNewTrackDialog::OnControlCommand(int id) {
    if (id == kTwoHands) {
        m_twoHands = IsDlgButtonChecked(kTwoHands);
        // Going back to one hand gives up the separate right track, and the refill moves the right
        // list's selection to match.
        if (!m_twoHands) {
            m_right = m_left;
            FillLists();
        }
        EnableTwoHands();
        return;
    }
    if (id == kAddTrack) {
        CMidiTrack* after = m_left != nullptr ? m_left : m_midi.GetPreviousTrack(nullptr);
        CMidiPart* part = after != nullptr ? after->GetPart() : nullptr;
        if (part == nullptr) return;
        // The new track goes right behind the chosen one: if that is at index 1 of 4, the new
        // index is 2. The track count is the starting value, meaning the end of the part.
        int index = part->GetTrackCount();
        for (int i = 0; i < part->GetTrackCount(); ++i) {
            if (part->GetTrack(i) == after) index = i + 1;
        }
        // The choice moves to the new track only if one was created. The lists are refilled
        // afterwards because the new track shifts the rows behind it.
        if (CMidiTrack* track = AddMidiTrack(m_transaction, part, index, GetDlgItemText(kNewTrackName))) {
            m_left = track;
            if (!m_twoHands) m_right = track;
        }
        FillLists();
        return;
    }
    CDialog::OnControlCommand(id);
}

void CMidiNewTrackDialog::OnOK() {
    // Two hands can be the result only when they were offered, whatever the state of the hidden
    // box.
    m_twoHands = m_twoHandsOffered && IsDlgButtonChecked(kTwoHands);
    EndDialog(IDOK);
}
