#pragma once

#include <array>
#include <cstdint>

#include "platform/qt/Dialog.h"

// Go To: a score part, a page or a measure, each with its range and value, and optionally in a new
// view. The target chosen last is kept for the rest of the run.
class CGotoDlg : public CDialog {
public:
    enum { kPart = 0, kPage = 1, kMeasure = 2 };
    static constexpr int kNewView = 1040;
    static constexpr int kFirstRadio = 1056;
    static constexpr int kValue = 1152;
    static constexpr int kRange = 1089;
    static constexpr int kNumberLabel = 1090;

    // preselect: bits 8 and 9 of the application's flag word (target + 1, 0 for none); the caller
    // clears them.
    explicit CGotoDlg(uint32_t flagWord = 0);

    void SetRange(int target, int minimum, int maximum, int current);
    int GetValue(int target) const { return m_current[size_t(target)]; }
    int GetTarget() const { return s_target; }
    bool GetNewView() const { return m_newView != 0; }
    void SetNewViewAllowed(bool allowed) { m_newView = allowed ? 1 : 0; }
    // The target's radio chosen (what a click on it does).
    void ChooseTarget(int target);

    static int LastTarget() { return s_target; }
    static void ResetLastTarget() { s_target = kPart; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    void SaveValue();
    void ShowTarget();

    std::array<int, 3> m_minimum{1, 1, 1};
    std::array<int, 3> m_maximum{1, 1, 1};
    std::array<int, 3> m_current{1, 1, 1};
    int m_newView = 1;
    static inline int s_target = kPart;
};

// The ending numbers 1 to 8 of an alternate-ending barline as a mask (bit k: ending k + 1).
class CAltEndRepDlg : public CDialog {
public:
    static constexpr int kFirstCheck = 1040;
    explicit CAltEndRepDlg(uint32_t mask);
    uint32_t GetMask() const { return m_mask; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    uint32_t m_mask;
};
