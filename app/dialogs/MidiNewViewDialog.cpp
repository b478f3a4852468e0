/*
 * Picks a kind of MIDI view and the track it opens on. Each change of kind rebuilds the list
 * through OnKindChanged, since the kinds differ in which tracks they accept. Every row carries its
 * track pointer, from which OnOK and GetListedTrack read the result, so rows need no mapping back
 * to the model.
 */
#include "app/dialogs/MidiNewViewDialog.h"

#include <QComboBox>
#include <QListWidget>
#include <QListWidgetItem>
#include <QSignalBlocker>
#include <QVariant>

#include <algorithm>
#include <iterator>

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/qt/QtText.h"

namespace {
constexpr const char* kKindNames[] = {"Piano roll", "Event list", "Over view", "Karaoke view"};

// The pointer is stored as void* in the item's user data and does not own the track. A null item,
// which Qt returns for a row out of range, gives a null track.
CMidiTrack* TrackOfItem(const QListWidgetItem* item) {
    return item != nullptr ? static_cast<CMidiTrack*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}
}  // namespace

CMidiNewView::CMidiNewView(CMidi& midi, int kind) : CDialog("MIDI Views", 180, 150), m_kind(kind), m_midi(midi) {}

void CMidiNewView::OnCreateControls() {
    m_kindCombo = AddDropList(kKind, {7, 7, 166, 12});
    AddStatic(0xFFFF, "T&rack:", {7, 25, 100, 9});
    m_list = new QListWidget;
    AddControl(kList, m_list, {7, 36, 166, 88});
    AddButton(IDOK, "OK", {68, 130, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {123, 130, 50, 14});
}

bool CMidiNewView::OnInitDialog() {
    for (const char* name : kKindNames) m_kindCombo->addItem(QvText(name));
    // A kind outside the table selects nothing, and OnKindChanged then treats the -1 as kind 0.
    m_kindCombo->setCurrentIndex(m_kind >= 0 && m_kind < int(std::size(kKindNames)) ? m_kind : -1);
    QObject::connect(m_kindCombo, &QComboBox::currentIndexChanged, m_kindCombo, [this](int) { OnKindChanged(); });
    OnKindChanged();
    return true;
}

void CMidiNewView::OnKindChanged() {
    const int kind = std::max(m_kindCombo->currentIndex(), 0);
    m_listIndex = m_list->currentRow();
    // The track chosen first: the first track, or for a piano roll the first one that is not fixed.
    CMidiTrack* preferred = nullptr;
    for (CMidiTrack* track = m_midi.GetNextTrack(nullptr); track != nullptr && preferred == nullptr; track = m_midi.GetNextTrack(track)) {
        if (kind != kPianoRoll || !track->IsFixed()) preferred = track;
    }
    const QSignalBlocker block(m_list);
    m_list->clear();
    const CMidiPart* first = m_midi.GetPart(0);
    for (int p = 0; p < m_midi.GetPartCount(); ++p) {
        const CMidiPart* part = m_midi.GetPart(p);
        if (kind == kOverview) {
            if (part->GetTrackCount() == 0) continue;
            // An overview has one row per part that has tracks, and the part's first track stands
            // for it. Passing the list as parent appends the item and hands it over to the list.
            auto* item = new QListWidgetItem(QvText(part->GetDisplayName(false)), m_list);
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(part->GetFirstTrack())));
            continue;
        }
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            // Fixed tracks appear only from the first part, and for a piano roll only in a format
            // 0 file. In format 1 the event list therefore shows the first part's fixed tracks and
            // the piano roll shows none.
            if (track->IsFixed() && (part != first || (kind == kPianoRoll && m_midi.GetSmfFormat() != 0))) continue;
            auto* item = new QListWidgetItem(QvText(track->GetDisplayName(false)), m_list);
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(track)));
        }
    }
    // Row 0 is the fallback when the preferred track has no row, and -1 stands for an empty list.
    int selected = m_list->count() > 0 ? 0 : -1;
    for (int row = 0; row < m_list->count(); ++row) {
        if (preferred != nullptr && TrackOfItem(m_list->item(row)) == preferred) {
            selected = row;
            break;
        }
    }
    m_list->setCurrentRow(selected);
    // Karaoke only disables the list; the selected row remains, so OnOK still returns its track.
    m_list->setEnabled(kind != kKaraoke);
}

int CMidiNewView::GetListedCount() const { return m_list != nullptr ? m_list->count() : 0; }

CMidiTrack* CMidiNewView::GetListedTrack(int row) const {
    return m_list != nullptr ? TrackOfItem(m_list->item(row)) : nullptr;
}

void CMidiNewView::OnOK() {
    m_kind = std::max(m_kindCombo->currentIndex(), 0);
    m_listIndex = m_list->currentRow();
    // With an empty list there is no current item, so m_track becomes null.
    m_track = TrackOfItem(m_list->currentItem());
    EndDialog(IDOK);
}

void CMidiNewView::OnDestroy() {
    m_kindCombo = nullptr;
    m_list = nullptr;
}
