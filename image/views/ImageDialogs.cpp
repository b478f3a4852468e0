/*
 * Two modal dialogs and a function that runs one of them. Each dialog keeps its answer in members:
 * OnInitDialog copies them into the controls, and OnOK copies the controls back before EndDialog,
 * so a cancelled dialog leaves them as they were. The threshold dialog can also end through its
 * Preview button, which stores the same values and the window's place for the next run of the same
 * object.
 */
#include "image/views/ImageDialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QObject>
#include <QSlider>

#include <algorithm>
#include <cstdio>
#include <string>

CRotateDlg::CRotateDlg() : CDialog("Rotate", 160, 90) {}

void CRotateDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Angle in degrees", {7, 9, 70, 10});
    AddEdit(kAngle, {80, 7, 60, 12});
    AddStatic(0xFFFF, "Mode", {7, 26, 60, 10});
    AddCheckBox(kClip, "&Clip image", {15, 38, 120, 10});
    AddCheckBox(kExpand, "E&xpand image", {15, 51, 120, 10});
    // Both boxes report their clicks to OnControlCommand, which makes them behave as a pair of
    // radio buttons.
    for (int id : {kClip, kExpand}) {
        auto* radio = static_cast<QAbstractButton*>(GetDlgItem(id));
        QObject::connect(radio, &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
    }
    AddButton(IDOK, "OK", {48, 70, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {103, 70, 50, 14});
}

bool CRotateDlg::OnInitDialog() {
    char text[32];
    std::snprintf(text, sizeof text, "%g", m_angle);
    SetDlgItemText(kAngle, text);
    CheckDlgButton(kClip, m_mode == kModeClip);
    // Any mode other than kModeClip shows as expand, so one of the two boxes is checked from the
    // start.
    CheckDlgButton(kExpand, m_mode != kModeClip);
    return true;
}

void CRotateDlg::OnControlCommand(int id) {
    if (id == kClip || id == kExpand) {
        // Both boxes are set from the id clicked, so clicking the box already checked leaves it
        // checked instead of clearing the pair.
        CheckDlgButton(kClip, id == kClip);
        CheckDlgButton(kExpand, id == kExpand);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CRotateDlg::OnOK() {
    try {
        size_t used = 0;
        const std::string text = GetDlgItemText(kAngle);
        const double angle = std::stod(text, &used);
        // std::stod stops at the first character it cannot use, so "12abc" gives 12 with used = 2
        // against a size of 5 and is refused here. Empty text makes stod itself throw.
        if (used != text.size()) throw std::invalid_argument(text);
        m_angle = angle;
    } catch (const std::exception&) {
        // Not a number: the dialog stays open with the angle as it was.
        OnInitDialog();
        return;
    }
    // The mode is read only once the angle has been accepted, so a refused entry changes neither
    // member.
    m_mode = IsDlgButtonChecked(kClip) ? kModeClip : kModeExpand;
    EndDialog(IDOK);
}

CThresholdDlg::CThresholdDlg() : CDialog("Thresholding", 220, 110) {}

// Integer division truncates: 128 gives 12800 / 255 = 50%, 254 gives 99%, and within the slider's
// range only 255 shows 100%.
std::string CThresholdDlg::PercentText(int threshold) { return std::to_string(threshold * 100 / 255) + "%"; }

void CThresholdDlg::OnCreateControls() {
    AddStatic(kExplanation,
              "This image was scanned and saved as a gray image and need to be converted to black and white.",
              {7, 7, 206, 20});
    AddStatic(0xFFFF, "Please select threshold level:", {7, 30, 150, 10});
    AddStatic(kPercent, "", {170, 30, 43, 10}, Qt::AlignRight | Qt::AlignTop);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 255);
    AddControl(kSlider, slider, {7, 42, 206, 14});
    m_slider = slider;
    QObject::connect(slider, &QSlider::valueChanged, [this](int value) { SetDlgItemText(kPercent, PercentText(value)); });
    AddStatic(0xFFFF, "Darkest", {7, 58, 60, 10});
    AddStatic(0xFFFF, "Lightest", {153, 58, 60, 10}, Qt::AlignRight | Qt::AlignTop);
    AddCheckBox(kAllPages, "Apply to all pages", {7, 74, 120, 10});
    AddButton(kPreview, "Preview", {7, 90, 50, 14});
    AddButton(IDOK, "OK", {108, 90, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {163, 90, 50, 14});
}

bool CThresholdDlg::OnInitDialog() {
    if (m_savedRect.width() > 0 && GetWindow() != nullptr) GetWindow()->setGeometry(m_savedRect);
    if (!m_showExplanation) GetDlgItem(kExplanation)->hide();
    if (!m_showAllPages) GetDlgItem(kAllPages)->hide();
    if (m_slider != nullptr) m_slider->setValue(m_threshold);
    CheckDlgButton(kAllPages, m_allPages);
    // Set directly as well, because QSlider emits valueChanged only when the value changes: a new
    // slider stands at 0, so a threshold of 0 would leave the percentage empty.
    SetDlgItemText(kPercent, PercentText(m_threshold));
    return true;
}

void CThresholdDlg::MoveSlider(int position) {
    if (m_slider != nullptr) m_slider->setValue(position);
}

void CThresholdDlg::ReadControls() {
    if (m_slider != nullptr) m_threshold = m_slider->value();
    m_allPages = IsDlgButtonChecked(kAllPages);
}

void CThresholdDlg::OnControlCommand(int id) {
    if (id == kPreview) {
        // The values and the geometry are taken before EndDialog, while the window and its
        // controls are still there.
        ReadControls();
        if (GetWindow() != nullptr) m_savedRect = GetWindow()->geometry();
        EndDialog(kPreview);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CThresholdDlg::OnOK() {
    ReadControls();
    EndDialog(IDOK);
}

int AskThreshold(int proposal) {
    CThresholdDlg dialog;
    dialog.HideAllPages();
    dialog.SetThreshold(std::clamp(proposal, 0, 255));
    // Cancel and Preview both return the proposal as it was passed in, not the clamped value.
    return dialog.DoModal() == IDOK ? dialog.GetThreshold() : proposal;
}
