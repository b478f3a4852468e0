#pragma once

#include <string>

#include "platform/qt/Frames.h"

// The base of every document window: a title suffix after the document's title, and the window's
// number (":2") when its document shows in more than one window.
class CChildFrame : public CMDIChildWnd {
public:
    static constexpr size_t kMaxTitle = 515;

    void SetTitleSuffix(const std::string& suffix) {
        m_titleSuffix = suffix;
        OnUpdateFrameTitle();
    }
    const std::string& GetTitleSuffix() const { return m_titleSuffix; }
    // 0 while the document has one window, else this window's number from 1.
    int GetWindowNumber() const;
    std::string ComposeTitle() const;
    void OnUpdateFrameTitle() override;

private:
    std::string m_titleSuffix;
};
