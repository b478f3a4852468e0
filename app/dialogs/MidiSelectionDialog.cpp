/*
 * Lets the user pick tracks, a time range and voices, and turns them into a new selection of the
 * MIDI root. The track list and the time range are kept in agreement: an empty range goes with no
 * selected track, and SetRange and OnTrackSelectionChanged each adjust the other side when one
 * changes. m_updating marks selection changes made by the code, so that the list handlers ignore
 * them. OnOK reads the edits once more, builds the track list and the channel mask and passes them
 * to Select, which can also be called without a dialog.
 */
#include "app/dialogs/MidiSelectionDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVariant>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "app/dialogs/SpinBar.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiTrack.h"
#include "midi/views/MidiViewBase.h"
#include "platform/qt/ColourItems.h"
#include "platform/qt/QtText.h"

namespace {

// True for an empty text as well, so an edit can be cleared while typing; FinishEdit judges the
// complete text.
bool IsPositionText(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == ' '; });
}
}  // namespace

CMidiSelectionDialog::CMidiSelectionDialog(CMidi& midi, const CMidiViewBase* view, std::vector<COLORREF> itemColours)
    : CDialog("Select", 250, 168), m_midi(midi), m_view(view), m_colours(std::move(itemColours)) {}

void CMidiSelectionDialog::Select(CMidi& midi, const std::vector<CMidiTrack*>& tracks, bool whole, int32_t from,
                                  int32_t to, uint32_t channelMask) {
    // The old selection goes first, because the loop only adds. With an empty track list the call
    // therefore just deselects.
    midi.DeselectAll(true);
    for (CMidiTrack* track : tracks) {
        if (track == nullptr) continue;
        if (whole) track->SelectAll(true);
        else track->SelectRange(from, to, channelMask);
    }
}

void CMidiSelectionDialog::OnCreateControls() {
    AddControl(0xFFFF, new QGroupBox(QvText("T&racks")), {7, 4, 112, 136});
    AddCheckBox(kTracksAll, "A&ll", {13, 16, 40, 10});
    m_tracks = new QListWidget;
    m_tracks->setSelectionMode(QAbstractItemView::MultiSelection);
    AddControl(kTrackList, m_tracks, {13, 28, 100, 106});
    AddControl(0xFFFF, new QGroupBox(QvText("T&ime")), {125, 4, 118, 62});
    AddCheckBox(kFull, "F&ull", {131, 16, 40, 10});
    AddStatic(0xFFFF, "&From:", {131, 31, 24, 10});
    m_fromEdit = AddEdit(kFrom, {158, 29, 68, 12});
    AddControl(kFromSpin, MakeSpinBar([this](int delta) { Step(true, delta); }), {226, 29, 10, 12});
    AddStatic(0xFFFF, "&To:", {131, 47, 24, 10});
    m_toEdit = AddEdit(kTo, {158, 45, 68, 12});
    AddControl(kToSpin, MakeSpinBar([this](int delta) { Step(false, delta); }), {226, 45, 10, 12});
    AddControl(0xFFFF, new QGroupBox(QvText("&Voices")), {125, 70, 118, 70});
    AddCheckBox(kVoicesAll, "A&ll", {131, 82, 40, 10});
    m_voices = new CColorListBox;
    m_voices->setSelectionMode(QAbstractItemView::MultiSelection);
    AddControl(kVoiceList, m_voices, {131, 94, 106, 42});
    AddButton(kAll, "&All", {7, 148, 50, 14});
    AddButton(IDOK, "OK", {139, 148, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {193, 148, 50, 14});
}

bool CMidiSelectionDialog::OnInitDialog() {
    m_minimum = 0;
    m_maximum = std::max(0, m_midi.GetEndTick());
    for (CMidiTrack* track = m_midi.GetFirstTrack(); track != nullptr; track = m_midi.GetNextTrack(track)) {
        auto* item = new QListWidgetItem(QvText(track->GetDisplayName(false)), m_tracks);
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(track)));
        // The list opens with the tracks that are selected in the model. If there are none and the
        // song has a length, the SetRange call below selects them all.
        item->setSelected(track->IsSelected());
    }
    for (size_t i = 0; i < m_colours.size(); ++i) {
        char text[8];
        // Labels count from 1 while rows count from 0: the row labelled 1 is bit 0 of the mask in
        // OnOK.
        std::snprintf(text, sizeof text, " %2u", static_cast<unsigned>(i + 1));
        m_voices->AddColor(m_colours[i], text);
    }
    CheckDlgButton(kVoicesAll, true);
    ShowVoices(true);
    // The handlers are connected further down, so this first fill runs without them. The track
    // handler is therefore called by hand afterwards, to set the "All" check from the final
    // selection.
    SetRange(m_minimum, m_maximum);
    OnTrackSelectionChanged();

    QObject::connect(m_tracks, &QListWidget::itemSelectionChanged, m_tracks, [this]() {
        if (!m_updating) OnTrackSelectionChanged();
    });
    QObject::connect(m_voices, &QListWidget::itemSelectionChanged, m_voices, [this]() {
        if (!m_updating) OnVoiceSelectionChanged();
    });
    if (auto* all = dynamic_cast<QAbstractButton*>(GetDlgItem(kTracksAll))) {
        QObject::connect(all, &QAbstractButton::clicked, all, [this](bool checked) {
            SelectAllTracks(checked);
            OnTrackSelectionChanged();
        });
    }
    if (auto* full = dynamic_cast<QAbstractButton*>(GetDlgItem(kFull))) {
        // Clearing "Full" makes the range empty at the minimum, and SetRange then deselects the
        // tracks as well.
        QObject::connect(full, &QAbstractButton::clicked, full,
                         [this](bool checked) { SetRange(m_minimum, checked ? m_maximum : m_minimum); });
    }
    if (auto* voices = dynamic_cast<QAbstractButton*>(GetDlgItem(kVoicesAll))) {
        QObject::connect(voices, &QAbstractButton::clicked, voices, [this](bool checked) { ShowVoices(checked); });
    }
    for (QLineEdit* edit : {m_fromEdit, m_toEdit}) {
        const bool isFrom = edit == m_fromEdit;
        // Positions are typed in whole; a character no position holds is undone at once.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString& text) {
            if (IsPositionText(text.toStdString())) return;
            QApplication::beep();
            SetRange(m_from, m_to);
            edit->selectAll();
        });
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [this, isFrom]() { FinishEdit(isFrom); });
    }
    return true;
}

int CMidiSelectionDialog::SelectedTrackCount() const {
    return m_tracks != nullptr ? static_cast<int>(m_tracks->selectedItems().size()) : 0;
}

void CMidiSelectionDialog::SelectAllTracks(bool select) {
    // The former flag is put back rather than cleared, so a call made while an update is already
    // running does not end that update early.
    const bool updating = std::exchange(m_updating, true);
    for (int i = 0; i < m_tracks->count(); ++i) m_tracks->item(i)->setSelected(select);
    m_updating = updating;
}

// Keeps the range in step with the tracks. The first track selected over an empty range brings the
// full range back; losing the last one shrinks the range to its start. The nested SetRange finds
// both sides agreeing and changes no tracks, so the two do not call each other endlessly.
void CMidiSelectionDialog::OnTrackSelectionChanged() {
    const int selected = SelectedTrackCount();
    if (selected > 0 && m_from >= m_to) SetRange(m_minimum, m_maximum);
    else if (selected == 0 && m_from < m_to) SetRange(m_from, m_from);
    CheckDlgButton(kTracksAll, m_tracks->count() > 0 && SelectedTrackCount() == m_tracks->count());
}

void CMidiSelectionDialog::ShowVoices(bool all) {
    const bool updating = std::exchange(m_updating, true);
    // Leaving "All" selects just the first voice, so that the list does not appear with nothing
    // chosen, a state that OnVoiceSelectionChanged turns back into "All".
    for (int i = 0; i < m_voices->count(); ++i) m_voices->item(i)->setSelected(!all && i == 0);
    m_updating = updating;
    CheckDlgButton(kVoicesAll, all);
    m_voices->setVisible(!all);
}

void CMidiSelectionDialog::OnVoiceSelectionChanged() {
    if (m_voices->selectedItems().empty()) ShowVoices(true);
}

// The one place that changes m_from and m_to, so the texts and the "Full" check cannot lag behind.
// It does not order or clamp its arguments: callers pass values already within the limits.
void CMidiSelectionDialog::SetRange(int32_t from, int32_t to) {
    m_from = from;
    m_to = to;
    {
        const QSignalBlocker blockFrom(m_fromEdit);
        const QSignalBlocker blockTo(m_toEdit);
        m_fromEdit->setText(QvText(m_midi.FormatPosition(m_from)));
        m_toEdit->setText(QvText(m_midi.FormatPosition(m_to)));
    }
    CheckDlgButton(kFull, m_from == m_minimum && m_to == m_maximum);
    if (m_updating) return;
    const int selected = SelectedTrackCount();
    // A range with a length needs tracks and an empty one has none. SelectAllTracks raises
    // m_updating, so these changes do not come back through the list handler; that is why the
    // "All" check is refreshed here too.
    if (m_from < m_to && selected == 0) SelectAllTracks(true);
    else if (m_from >= m_to && selected > 0) SelectAllTracks(false);
    CheckDlgButton(kTracksAll, m_tracks->count() > 0 && SelectedTrackCount() == m_tracks->count());
}

int32_t CMidiSelectionDialog::SnapTo(int32_t tick, int32_t keep) const {
    return m_view != nullptr ? m_view->Snap(tick, keep) : tick;
}

bool CMidiSelectionDialog::FinishEdit(bool isFrom) {
    QLineEdit* edit = isFrom ? m_fromEdit : m_toEdit;
    const int32_t tick = m_midi.ParsePosition(edit->text().toStdString());
    if (tick < 0) {
        QApplication::beep();
        SetRange(m_from, m_to);
        return false;
    }
    // Clamped after snapping, because the grid may lie beyond the end of the song.
    const int32_t value = std::clamp(SnapTo(tick, 0), m_minimum, m_maximum);
    // The edge being edited wins and pushes the other one along. Without a view, in a range of
    // 480..960, a "from" of 1920 gives 1920..1920 if the song is that long; that range is empty,
    // so the tracks are deselected.
    if (isFrom) SetRange(value, std::max(value, m_to));
    else SetRange(std::min(m_from, value), value);
    return true;
}

// Moves one edge by a grid step, or by a quarter note when there is no grid. The old value is
// given to the snap as its second argument, where FinishEdit gives 0.
void CMidiSelectionDialog::Step(bool isFrom, int delta) {
    int step = m_view != nullptr ? m_view->GetSnapTicks() : 0;
    if (step < 1) step = std::max(1, m_midi.GetTicksPerQuarter());
    const int32_t old = isFrom ? m_from : m_to;
    const int32_t value = std::clamp(SnapTo(std::max(0, old + delta * step), old), m_minimum, m_maximum);
    if (isFrom) SetRange(value, std::max(value, m_to));
    else SetRange(std::min(m_from, value), value);
}

void CMidiSelectionDialog::OnControlCommand(int id) {
    if (id == kAll) {
        CheckDlgButton(kFull, true);
        CheckDlgButton(kTracksAll, true);
        // The tracks are selected before the range is set, so SetRange finds tracks for a range
        // with a length and leaves the list alone.
        SelectAllTracks(true);
        SetRange(m_minimum, m_maximum);
        OnOK();
        return;
    }
    CDialog::OnControlCommand(id);
}

void CMidiSelectionDialog::OnOK() {
    // Both edits are read before any check box, because reading them runs SetRange, which can
    // change "Full" and the track selection.
    if (!FinishEdit(true) || !FinishEdit(false)) return;
    const bool whole = IsDlgButtonChecked(kFull);
    uint32_t mask = 0xFFFFFFFFu;
    if (!IsDlgButtonChecked(kVoicesAll) && !m_voices->selectedItems().empty()) {
        mask = 0;
        // Row i becomes bit i: rows 0 and 2 give 1 | 4 = 5. The limit of 32 keeps the shift within
        // the width of the mask. With "All" checked or no voice selected, the mask stays at all
        // ones, meaning every channel.
        for (int i = 0; i < m_voices->count() && i < 32; ++i) {
            if (m_voices->item(i)->isSelected()) mask |= 1u << i;
        }
    }
    std::vector<CMidiTrack*> tracks;
    const bool allTracks = IsDlgButtonChecked(kTracksAll);
    for (int i = 0; i < m_tracks->count(); ++i) {
        if (allTracks || m_tracks->item(i)->isSelected())
            tracks.push_back(static_cast<CMidiTrack*>(m_tracks->item(i)->data(Qt::UserRole).value<void*>()));
    }
    Select(m_midi, tracks, whole, whole ? m_minimum : m_from, whole ? m_maximum : m_to, mask);
    EndDialog(IDOK);
}

void CMidiSelectionDialog::OnDestroy() {
    m_tracks = nullptr;
    m_voices = nullptr;
    m_fromEdit = nullptr;
    m_toEdit = nullptr;
}
