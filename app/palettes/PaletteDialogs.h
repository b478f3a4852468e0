#pragma once

#include <array>
#include <string>

#include "platform/qt/Dialog.h"

class QScrollBar;

// The small dialogs that ask for the values of a custom tool: two numbers, each an edit with an
// up-down beside it. (The measure count of a multiple-measure rest has its own dialog.)
class CPalCustomValueDlg : public CDialog {
public:
    static constexpr int kFirstEdit = 1152;
    static constexpr int kSecondEdit = 1153;
    static constexpr int kFirstUpDown = 1168;
    static constexpr int kSecondUpDown = 1169;

    int GetValue(int index) const { return m_values[size_t(index)]; }
    void SetValue(int index, int value) { m_values[size_t(index)] = value; }

protected:
    CPalCustomValueDlg(const std::string& caption, int width, int height) : CDialog(caption, width, height) {}
    // An edit and its up-down over the range.
    void AddNumber(int index, TDialogRect edit, int minimum, int maximum);
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;
    // The typed numbers; false (after saying so) when one is not a number or out of the range
    // that the dialog enforces.
    virtual bool ReadNumbers();

    int m_count = 0;
    std::array<int, 2> m_values{};
    std::array<int, 2> m_minimum{};
    std::array<int, 2> m_maximum{};
    std::array<QScrollBar*, 2> m_upDowns{};
};

class CPalCustomTimeSignatureDlg : public CPalCustomValueDlg {
public:
    CPalCustomTimeSignatureDlg();

protected:
    void OnCreateControls() override;
};

class CPalCustomRhytmicGroupDlg : public CPalCustomValueDlg {
public:
    // The range message names no string of its own.
    static constexpr unsigned kIdsIntegerRange = 0;
    CPalCustomRhytmicGroupDlg();

protected:
    void OnCreateControls() override;
    bool ReadNumbers() override;
};
