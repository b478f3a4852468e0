#include "app/frames/ScoreFrame.h"

CEMFFrame::CEMFFrame() {
    resize(900, 700);
}
