/*
 * Lets the user pick an event kind from those allowed and, for controllers and meta events, a
 * subtype. KindsFor narrows a filter to the allowed bits, OnInitDialog lists the matching kinds,
 * and OnKindChanged rebuilds the subtype list for each kind selected. OnOK turns the two
 * selections into the status and subtype that the getters return.
 */
#include "app/dialogs/MidiNewEventDialog.h"

#include <QComboBox>
#include <QVariant>

#include <string>

#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiTrackEvent.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

// One bit in common with the allowed mask is enough to list a kind, so 0x3 stays listed when only
// 0x1 is left.
struct TKind {
    uint16_t bits;
    int32_t status;
};
// The kinds in the order they are listed; system exclusive twice, as F0 and F7.
constexpr TKind kKinds[] = {
    {0x3, 0x90}, {0x4, 0xB0}, {0x10, 0xF0}, {0x10, 0xF7}, {0x20, 0xC0},
    {0x40, 0xA0}, {0x80, 0xD0}, {0x100, 0xE0}, {0x8, 0xFF},
};
constexpr int32_t kStatusControl = 0xB0;
constexpr int32_t kStatusMeta = 0xFF;
constexpr unsigned kControllerNames = 20580;
constexpr unsigned kUndefinedController = 20583;
constexpr unsigned kUndefinedMetaType = 20521;
constexpr int32_t kMetaEndOfTrack = 0x2F;
constexpr int32_t kMetaTempo = 0x51;
constexpr int32_t kMetaTimeSignature = 0x58;

}  // namespace

// The restrictions combine by masking: filter 0x7FFF becomes 0x1ED when score-linked, and 0x8 when
// the track is fixed as well. A filter without bit 0x8 gives 0 for a fixed track, and the type
// list is then empty.
uint16_t CNewEventDialog::KindsFor(uint16_t filter, bool scoreLinked, bool fixedTrack) {
    uint16_t kinds = filter;
    if (scoreLinked) kinds &= kScoreLinkedKinds;
    if (fixedTrack) kinds &= kMetaKinds;
    return kinds;
}

CNewEventDialog::CNewEventDialog(uint16_t allowedKinds, int32_t status, bool scoreLinked, bool fixedTrack)
    : CDialog("Create New Event", 186, 66), m_allowed(allowedKinds), m_status(status), m_scoreLinked(scoreLinked),
      m_fixedTrack(fixedTrack) {}

void CNewEventDialog::OnCreateControls() {
    AddStatic(0xFFFF, "Event &Type:", {7, 9, 60, 9});
    m_type = AddDropList(kType, {70, 7, 109, 12});
    AddStatic(kSubtypeLabel, "Event &Subtype:", {7, 27, 60, 9});
    m_subtypeCombo = AddDropList(kSubtype, {70, 25, 109, 12});
    AddButton(IDOK, "OK", {74, 45, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {129, 45, 50, 14});
}

bool CNewEventDialog::OnInitDialog() {
    int selected = -1;
    for (const TKind& kind : kKinds) {
        if ((m_allowed & kind.bits) == 0) continue;
        // The count before adding is the row this kind will get. With mask 0x24 and status 0xC0,
        // 0xB0 takes row 0 and the selection becomes 1.
        if (kind.status == m_status && selected < 0) selected = m_type->count();
        m_type->addItem(QvText(QvLoadString(GetMidiStatusNameId(kind.status))), kind.status);
    }
    m_type->setCurrentIndex(selected >= 0 ? selected : (m_type->count() > 0 ? 0 : -1));
    // Connected only after filling, because adding the first item already changes the current
    // index; the direct call below then fills the subtypes once.
    QObject::connect(m_type, &QComboBox::currentIndexChanged, m_type, [this](int) { OnKindChanged(); });
    OnKindChanged();
    return true;
}

void CNewEventDialog::OnKindChanged() {
    const int32_t status = m_type->currentIndex() >= 0 ? m_type->currentData().toInt() : 0;
    m_subtypeCombo->clear();
    const bool withSubtype = status == kStatusControl || status == kStatusMeta;
    if (status == kStatusControl) {
        const std::string undefined = QvLoadString(kUndefinedController);
        for (int controller = 0; controller < 128; ++controller) {
            // Numbers without a name of their own are recognized by comparing texts. Controller 3
            // maps to string 20583, the undefined text itself, so it is left out too.
            const std::string name = QvLoadString(kControllerNames + unsigned(controller));
            if (name != undefined) m_subtypeCombo->addItem(QvText(name), controller);
        }
    } else if (status == kStatusMeta) {
        // A score's measure of a fixed track takes only tempo and time signature.
        const bool tempoAndTimeOnly = m_scoreLinked && m_fixedTrack;
        const std::string undefined = QvLoadString(kUndefinedMetaType);
        for (int type = 0; type < 128; ++type) {
            if (type == kMetaEndOfTrack) continue;
            if (tempoAndTimeOnly && type != kMetaTempo && type != kMetaTimeSignature) continue;
            const std::string name = QvLoadString(GetMidiMetaTypeNameId(type));
            if (name != undefined) m_subtypeCombo->addItem(QvText(name), type);
        }
    }
    m_subtypeCombo->setCurrentIndex(m_subtypeCombo->count() > 0 ? 0 : -1);
    EnableDlgItem(kSubtype, withSubtype);
    EnableDlgItem(kSubtypeLabel, withSubtype);
}

void CNewEventDialog::OnOK() {
    m_status = m_type->currentIndex() >= 0 ? m_type->currentData().toInt() : 0;
    const bool withSubtype = m_status == kStatusControl || m_status == kStatusMeta;
    // 0 is also a valid controller number and meta type, so the subtype means something only
    // together with the status.
    m_subtype = withSubtype && m_subtypeCombo->currentIndex() >= 0 ? m_subtypeCombo->currentData().toInt() : 0;
    EndDialog(IDOK);
}

void CNewEventDialog::OnDestroy() {
    m_type = nullptr;
    m_subtypeCombo = nullptr;
}
