#pragma once

#include <cstdint>

#include "platform/qt/Dialog.h"

class QComboBox;

// "Create New Event": the kind (status byte) of an event to insert and, for a controller or a meta
// event, its number or type. Status 0 after OK means nothing was chosen.
class CNewEventDialog : public CDialog {
public:
    static constexpr int kType = 20906;
    static constexpr int kSubtypeLabel = 20927;
    static constexpr int kSubtype = 20926;
    // Kinds by the bits of an event list's filter.
    static constexpr uint16_t kAllKinds = 0x7FFF;
    static constexpr uint16_t kScoreLinkedKinds = 0x1ED;
    static constexpr uint16_t kMetaKinds = 0x8;

    // The kinds offered for the filter: a score's model takes neither note-offs nor system
    // exclusive; a fixed track only meta events.
    static uint16_t KindsFor(uint16_t filter, bool scoreLinked, bool fixedTrack);

    CNewEventDialog(uint16_t allowedKinds, int32_t status, bool scoreLinked, bool fixedTrack);

    int32_t GetStatus() const { return m_status; }
    int32_t GetSubtype() const { return m_subtype; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void OnKindChanged();

    uint16_t m_allowed;
    int32_t m_status;
    int32_t m_subtype = 0;
    bool m_scoreLinked;
    bool m_fixedTrack;
    QComboBox* m_type = nullptr;
    QComboBox* m_subtypeCombo = nullptr;
};
