#pragma once

#include "platform/qt/Dialog.h"

// The picture shown while the program starts: a window without caption at the screen's top-left
// corner, closed by start-up before the main window shows, or by its own timer after 3 seconds.
class CSplash : public CDialog {
public:
    static constexpr int kTemplateId = 288;
    static constexpr int kTimerId = 16;
    static constexpr int kTimerPeriod = 3000;
    static constexpr int kWidth = 454;
    static constexpr int kHeight = 548;

    CSplash();
    // Kills the timer and closes the window; nothing when it is closed already.
    void Close();

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnTimer(int id) override;
    void OnOK() override;
};
