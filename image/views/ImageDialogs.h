#pragma once

#include <QRect>

#include "image/ThresholdAsker.h"
#include "platform/qt/Dialog.h"

class QSlider;

// "Rotate": an angle in degrees and whether the page is clipped or expanded.
class CRotateDlg : public CDialog {
public:
    static constexpr int kAngle = 1152;
    static constexpr int kClip = 1056;
    static constexpr int kExpand = 1057;
    enum { kModeClip = 0, kModeExpand = 1 };

    CRotateDlg();
    double GetAngle() const { return m_angle; }
    int GetMode() const { return m_mode; }
    void SetAngle(double angle) { m_angle = angle; }
    void SetMode(int mode) { m_mode = mode; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    double m_angle = 45.0;
    int m_mode = kModeExpand;
};

// "Thresholding": the black/white threshold of a grey page, 0 to 255, with its percentage. Preview
// ends the dialog with kPreview and keeps its place, so that the caller can show the threshold and
// open the dialog again where it was.
class CThresholdDlg : public CDialog {
public:
    static constexpr int kSlider = 1156;
    static constexpr int kPreview = 2012;
    static constexpr int kExplanation = 2033;
    static constexpr int kAllPages = 1158;
    static constexpr int kPercent = 2178;

    CThresholdDlg();
    void HideExplanation() { m_showExplanation = false; }
    void HideAllPages() { m_showAllPages = false; }
    int GetThreshold() const { return m_threshold; }
    void SetThreshold(int threshold) { m_threshold = threshold; }
    bool GetApplyToAllPages() const { return m_allPages; }
    // Moves the slider as the user would.
    void MoveSlider(int position);

    // "%d%%" of the threshold's share of 255, truncated.
    static std::string PercentText(int threshold);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override { m_slider = nullptr; }

private:
    void ReadControls();

    int m_threshold = 0;
    bool m_showExplanation = true;
    bool m_showAllPages = true;
    bool m_allPages = true;
    QRect m_savedRect;
    QSlider* m_slider = nullptr;
};

// A modal Thresholding dialog without "Apply to all pages", the slider at the proposal: the chosen
// threshold after OK, else the proposal.
int AskThreshold(int proposal);

// The readers' question for grey pages, answered by the Thresholding dialog.
class CThresholdDialogAsker : public IThresholdAsker {
public:
    int AskThreshold(int proposal) override { return ::AskThreshold(proposal); }
};
