#pragma once

#include <string>

#include "platform/qt/Dialog.h"
#include "recognition/builder/ScoreBuilder.h"

// The System Report after a recognition run: how many systems were found on how many pages, the
// largest and the smallest system, and the usual causes of wrongly joined or split systems. Its
// buttons answer 1 (open the score), 3 (the image editor), 4 (the System Manager) or 2 (Cancel).
class CSummaryAfterRecogDlg : public CDialog {
public:
    static constexpr int kIdcDoNotShow = 1187;
    static constexpr int kIdcSummary = 1190;
    static constexpr int kIdcNotice = 1191;
    static constexpr int kIdImageEditor = 3;
    static constexpr int kIdSuperSystem = 4;

    CSummaryAfterRecogDlg();
    void SetStatistics(const TRecogStatistics& statistics) { m_statistics = statistics; }
    bool GetDoNotShow() const { return m_doNotShow; }
    // The three lines of the report.
    static std::string SummaryText(const TRecogStatistics& statistics);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;

private:
    TRecogStatistics m_statistics;
    bool m_doNotShow = false;
    std::string m_notice;
};
