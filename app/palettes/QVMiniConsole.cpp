#include "app/palettes/QVMiniConsole.h"

#include "app/palettes/ToolBitmaps.h"
#include "platform/qt/CmdTarget.h"

bool CQVMiniConsole::CreateConsole(CMDIFrameWnd* frame) {
    if (!Create(frame, qvbar::kAlignTop | qvbar::kToolTips | qvbar::kFlyBy, kBarId)) return false;
    SetDefaultButtonSize(24, 24);
    const char* labels[] = {"|<", "[]", ">", "o"};
    for (int id = kFirstTransport; id <= kLastTransport; ++id) {
        const int first = 40000 + (id - kFirstTransport) * 4;
        RegisterToolBitmaps(first, first + 1, first + 2, first + 3, labels[id - kFirstTransport]);
        AddButton(id, first, first + 3, first + 2, first + 1);
    }
    auto slider = std::make_unique<CQVToolBoxSlider>();
    slider->Create(this, kTempoSlider);
    AdoptControl(std::move(slider));
    EnableConsole(false);
    return true;
}

void CQVMiniConsole::EnableConsole(bool enable) {
    m_enabled = enable;
    for (const auto& control : GetControls()) control->setEnabled(enable);
}

void CQVMiniConsole::UpdateCommand(CCmdUI& ui) const {
    ui.Enable(m_enabled);
}
