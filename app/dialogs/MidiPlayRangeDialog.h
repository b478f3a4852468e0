#pragma once

#include "platform/qt/Dialog.h"

// Set MIDI Play Range: the first and last measure (1-based) that playback covers, and whether it
// loops. OK refuses a "from" outside lowest..highest and a "to" outside from..highest with the
// range message and stays open.
class CMidiPlayRangeDialog : public CDialog {
public:
    static constexpr int kFrom = 1152;
    static constexpr int kTo = 1153;
    static constexpr int kToLowest = 1024;
    static constexpr int kToHighest = 1025;
    static constexpr int kLoop = 1040;
    // The range message, as the string table would hold it.
    static constexpr unsigned kIdsIntegerRange = 61705;

    CMidiPlayRangeDialog(int lowest, int highest, int from, int to, bool loop);

    int GetFrom() const { return m_from; }
    int GetTo() const { return m_to; }
    bool GetLoop() const { return m_loop; }
    // OK took the numbers and ended the dialog.
    bool WasAccepted() const { return m_accepted; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    int m_from;
    int m_to;
    bool m_loop;
    int m_lowest;
    int m_highest;
    bool m_accepted = false;
};
