#pragma once

#include "platform/qt/Frames.h"

// The score document's window (the image pane and the splitter are not built yet).
class CEMFFrame : public CMDIChildWnd {
public:
    CEMFFrame();
};
