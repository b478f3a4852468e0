// The painter's drawing of the editor's handles and of the links between partner handles.
#include "painting/ScorePainter.h"
#include "score/containers/LayoutRecord.h"

namespace {

constexpr int kEditorMarkEntry = 10;
constexpr COLORREF kHandleOutline = 0x555555;

}  // namespace

// Besides drawing, stores the device position in the handle. DrawLinkLine reads it from both
// partners, so both must be drawn before their link.
void CScorePainter::DrawHandle(TLayoutRecord& handle) {
    if (!m_dc) return;
    const int x = Scale(handle.x + m_runningX);
    const int y = PitchToY(handle.y);
    handle.deviceX = x;
    handle.deviceY = y;
    PushPen(kHandleOutline, 0, kPenSolid);
    PushBrush(m_colours[kEditorMarkEntry]);
    // Rectangle leaves out its right and bottom edges, so this is a 5 by 5 square centred on the
    // point.
    m_dc->Rectangle({x - 2, y - 2, x + 3, y + 3});
    PopBrushes(1);
    PopPens(1);
}

// A handle without a partner draws nothing.
void CScorePainter::DrawLinkLine(const TLayoutRecord& handle) {
    const TLayoutRecord* partner = handle.GetLinked();
    if (!m_dc || !partner) return;
    PushPen(m_colours[kEditorMarkEntry], 0, kPenDot);
    m_dc->MoveTo(handle.deviceX, handle.deviceY);
    m_dc->LineTo(partner->deviceX, partner->deviceY);
    PopPens(1);
}
