/*
 * Shows one CMidiControllers logic in a scrolling view, with a combo box in the header corner that
 * picks the lane. A picked entry goes to the logic through SetLane, and the two page commands move
 * the logic to the neighbouring track. The handlers fetch the logic through GetControllers and do
 * nothing while there is none.
 */
#include "app/midiviews/MidiControllersView.h"

#include <QRect>
#include <QSignalBlocker>
#include <QString>
#include <algorithm>

#include "midi/views/MidiControllers.h"
#include "platform/qt/CmdTarget.h"

CGrCtControllerCmb::CGrCtControllerCmb(QWidget* parent) : QComboBox(parent) {
    setObjectName(QStringLiteral("laneBox"));
    setMaxVisibleItems(18);
    // The handler in the view's constructor passes the entry's index to SetLane, so the entries
    // must stay in lane order.
    for (int lane = 0; lane < CMidiControllers::kLaneCount; ++lane)
        addItem(QString::fromStdString(CMidiControllers::LaneName(lane)), CMidiControllers::LaneData(lane));
}

void CGrCtControllerCmb::Resize(int width, int rowHeight) {
    // A row height of 20 gives a box 17 high. An unchanged place is left alone, because paintEvent
    // comes here each time.
    const QRect place(0, 0, std::max(1, width), std::max(1, rowHeight - 3));
    if (geometry() != place) setGeometry(place);
}

CMidiControllersView::CMidiControllersView() : m_laneBox(new CGrCtControllerCmb(this)) {
    QObject::connect(m_laneBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (CMidiControllers* lanes = GetControllers()) lanes->SetLane(std::max(0, index));
    });
    OnCommand(kCmdNextPage, [this]() {
        if (CMidiControllers* lanes = GetControllers()) lanes->GoToNextTrack();
    });
    OnUpdateCommand(kCmdNextPage, [this](CCmdUI& ui) { ui.Enable(GetControllers() && GetControllers()->CanGoToNextTrack()); });
    OnCommand(kCmdPreviousPage, [this]() {
        if (CMidiControllers* lanes = GetControllers()) lanes->GoToPreviousTrack();
    });
    OnUpdateCommand(kCmdPreviousPage,
                    [this](CCmdUI& ui) { ui.Enable(GetControllers() && GetControllers()->CanGoToPreviousTrack()); });
}

CMidiControllers* CMidiControllersView::GetControllers() const { return static_cast<CMidiControllers*>(GetLogic()); }

void CMidiControllersView::OnInitialUpdate() {
    CMidiScrView::OnInitialUpdate();
    if (const CMidiControllers* lanes = GetControllers()) {
        // Without the blocker, setting the index would send the lane straight back to the logic.
        const QSignalBlocker block(m_laneBox);
        m_laneBox->setCurrentIndex(lanes->GetLane());
        m_laneBox->Resize(lanes->GetHeaderWidth(), lanes->GetRulerHeight());
    }
}

void CMidiControllersView::paintEvent(QPaintEvent* event) {
    CMidiScrView::paintEvent(event);
    if (const CMidiControllers* lanes = GetControllers()) m_laneBox->Resize(lanes->GetHeaderWidth(), lanes->GetRulerHeight());
}

std::unique_ptr<CMidiViewBase> CMidiControllersView::CreateLogic(CMidi* midi) {
    return std::make_unique<CMidiControllers>(*this, midi);
}
