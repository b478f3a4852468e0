#pragma once

#include <QComboBox>
#include <QWidget>

// A drop-down list of the playback console: its list opens over the box, at most nine rows high
// (with a scroll bar beyond), the chosen item's middle level with the box's middle, and is then
// kept inside the screen's work area.
class CPopUpCombo final : public QComboBox {
public:
    static constexpr int kVisibleRows = 9;

    explicit CPopUpCombo(QWidget* parent = nullptr);
    void showPopup() override;
};
