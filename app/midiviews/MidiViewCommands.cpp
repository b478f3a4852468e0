#include <functional>

#include "app/Quavertine4Doc.h"
#include "app/shell/Quavertine4App.h"
#include "platform/qt/DocTemplate.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr int kCmdEventList = 33132;
constexpr int kCmdKaraokeView = 33134;

}  // namespace

CView* CQuavertine4Doc::OpenMidiViewWindow(CDocTemplate* midiTemplate) {
    if (midiTemplate == nullptr) return nullptr;
    CMDIChildWnd* frame = midiTemplate->CreateNewFrame(this);
    if (frame == nullptr) return nullptr;
    CMDIFrameWnd* main = CWinApp::Get() != nullptr ? CWinApp::Get()->GetMainWnd() : nullptr;
    if (main != nullptr) {
        main->AddChild(frame);
    } else {
        frame->show();
    }
    CView* view = frame->GetActiveView();
    if (view != nullptr) view->OnInitialUpdate();
    return view;
}

void CQuavertine4Doc::RegisterMidiViewCommands() {
    const auto open = [this](std::function<CDocTemplate*(CQuavertine4App&)> which) {
        if (g_pApp != nullptr && HasMidi()) OpenMidiViewWindow(which(*g_pApp));
    };
    OnCommand(kCmdEventList, [open]() { open([](CQuavertine4App& app) { return app.GetEventListTemplate(); }); });
    OnCommand(kCmdKaraokeView, [open]() { open([](CQuavertine4App& app) { return app.GetKaraokeTemplate(); }); });
    for (const int command : {kCmdEventList, kCmdKaraokeView}) {
        OnUpdateCommand(command, [this](CCmdUI& ui) { ui.Enable(HasMidi()); });
    }
}
