#pragma once

#include <QComboBox>
#include <memory>

#include "app/midiviews/MidiScrView.h"

class CMidiControllers;

// The lane chooser of a controllers view: velocity, tempo and the controllers 1 to 127, each
// entry's data its number (255 velocity, 254 tempo).
class CGrCtControllerCmb : public QComboBox {
public:
    static constexpr int kControlId = 32972;
    explicit CGrCtControllerCmb(QWidget* parent);
    // The selection field's height becomes the row height - 3 (at least 1), the width the given one.
    void Resize(int width, int rowHeight);
};

// The lower pane of a piano-roll window: one lane of the piano roll's track drawn with the mouse
// (midi/views/MidiControllers.h), its lane chosen in the corner's box.
class CMidiControllersView : public CMidiScrView {
public:
    static constexpr int kCmdNextPage = 32808;
    static constexpr int kCmdPreviousPage = 32807;

    CMidiControllersView();
    CMidiControllers* GetControllers() const;
    CGrCtControllerCmb* GetLaneBox() const { return m_laneBox; }
    void OnInitialUpdate() override;

protected:
    std::unique_ptr<CMidiViewBase> CreateLogic(CMidi* midi) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CGrCtControllerCmb* m_laneBox;
};
