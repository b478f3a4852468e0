/*
 * Makes the main window's tool bars. CMainFrame::CreateBars first registers the pictures of the
 * voice buttons, then takes each bar through creation, filling, title and docking. Apart from the
 * mini console, which has a creation call of its own, the bars get their contents from static
 * tables that FillBar turns into buttons and separators. The picture numbers come from one running
 * counter shared by the bars, so they depend on the order in which the bars are filled.
 */
#include "app/frames/MainFrame.h"

#include "app/palettes/ToolBitmaps.h"
#include "platform/core/StringTable.h"

namespace {

// One entry of a bar: a command with its short name, or a separator (id 0).
struct TBarButton {
    int id;
    const char* label;
};

constexpr uint32_t kBarStyle = qvbar::kAlignTop | qvbar::kBorderBottom | qvbar::kToolTips | qvbar::kFlyBy | qvbar::kSizeDynamic;

// Entries stand in the order they take on the bar. CreateBars searches the buttons made from this
// table for 57643 and 57644; without those entries m_undoButton and m_redoButton stay null. The
// blank labels of 34110 and 34111 are never drawn, because FillBar gives both the text "v".
const TBarButton kMainButtons[] = {
    {57600, "New"}, {57601, "Open"}, {57603, "Save"}, {57607, "Print"}, {57635, "Cut"}, {57634, "Copy"},
    {57637, "Paste"}, {57643, "Undo"}, {34110, ""}, {57644, "Redo"}, {34111, ""}, {32867, "Scan"},
    {32863, "Recog-nition"}, {375, "Zoom"}, {33207, "Hand"}, {32928, "Reset"}, {57651, "Tile"}, {32807, "Prev page"},
    {32808, "Next page"}, {0, nullptr}, {32872, "Con-sole"}, {32809, "VST"}, {32925, "Finale"},
};
const TBarButton kEnfButtons[] = {
    {33186, "Prop"}, {32855, "Select"}, {32834, "Insert"}, {32836, "Delete"}, {0, nullptr}, {33189, "Voices"},
    {32839, "Voice color"}, {0, nullptr}, {32851, "Trans-pose"}, {63505, "Auto space"}, {63506, "Auto beam"},
    {0, nullptr}, {16529, "Text"}, {16530, "Lyric"}, {0, nullptr}, {16531, "Chord"}, {33159, "Hide/ Show"},
    {33174, "Drums"}, {32988, "Velo-city"}, {32989, "Tempo"}, {0, nullptr},
};
const TBarButton kMidiButtons[] = {
    {33134, "Kara-oke"}, {33133, "Over-view"}, {33131, "Piano roll"}, {33132, "Events"}, {0, nullptr},
    {32924, "Shuttle"}, {0, nullptr}, {22442, "Rec"}, {33176, "Rec track"}, {32883, "Rec drums"},
    {22460, "Del track"}, {0, nullptr}, {22464, "Prog"},
};
const TBarButton kImageButtons[] = {
    {32805, "Crop"}, {374, "Deskew"}, {371, "Select"}, {32771, "Invert"}, {0, nullptr}, {365, "Del page"},
    {0, nullptr}, {373, "Brush"}, {372, "Line"}, {33194, "Width"}, {33173, "B/W"}, {142, "Rot left"},
    {143, "Rot right"}, {0, nullptr}, {34107, "To B/W"},
};
const TBarButton kNavigatorButtons[] = {
    {32914, "Open File"}, {32867, "Scan"}, {32863, "Recog-nize"}, {32853, "Unify"}, {32819, "Systems"},
    {32820, "Struc-ture"}, {32818, "Page"}, {34109, "Pre-view"}, {57600, "New"}, {32913, "MIDI in"},
    {33134, "Kara-oke"}, {22411, "MIDI views"}, {57651, "Tile"}, {34103, "CD"},
};
const TBarButton kPreviewButtons[] = {
    {57607, "Print"}, {33207, "Hand"}, {375, "Zoom"}, {32818, "Page"}, {33199, "Main View"},
};

// The button pictures are numbered from here, four per button.
int g_nextBitmap = 46000;

// N is deduced from the array, so a table can grow without a separate count. When made is given it
// receives the buttons but not the separators, so positions in it can differ from those in the
// table.
template <size_t N>
void FillBar(CQVToolBox& box, const TBarButton (&buttons)[N], std::vector<CQVToolBoxBtn*>* made = nullptr) {
    for (const TBarButton& button : buttons) {
        if (button.id == 0) {
            box.AddSeparator();
            continue;
        }
        // A button takes four numbers and a separator none: the 22 buttons of the main bar use
        // 46000 to 46087, and the bar filled next starts at 46088. The counter is not set back, so
        // a command that stands on two bars, such as 57600, has separate pictures on each.
        const int first = g_nextBitmap;
        g_nextBitmap += 4;
        const bool dropDown = button.id == 34110 || button.id == 34111;
        RegisterToolBitmaps(first, first + 1, first + 2, first + 3, dropDown ? "v" : button.label);
        CQVToolBoxBtn* created = nullptr;
        // AddButton takes the four pictures in another order than RegisterToolBitmaps does, so the
        // two argument lists must be changed together. The widths 30 for undo or redo and 10 for
        // the arrow beside it add up to 40.
        if (dropDown) created = box.AddButton(button.id, 10, 40, first, first + 3, first + 2, first + 1);
        else if (button.id == 57643 || button.id == 57644)
            created = box.AddButton(button.id, 30, 40, first, first + 3, first + 2, first + 1);
        else created = box.AddButton(button.id, first, first + 3, first + 2, first + 1);
        if (made != nullptr) made->push_back(created);
    }
}

void RegisterVoicePictures() {
    const char* visibility[2] = {"Voices", "Voices"};
    RegisterToolBitmaps(645, 647, 646, 644, visibility[0]);
    RegisterToolBitmaps(649, 651, 650, 648, visibility[1]);
    for (int voice = 1; voice <= 4; ++voice) {
        // Voice 1 has base 629 and takes 628 to 631; voice 4 has base 641 and takes 640 to 643.
        // The four blocks thus end just below 644, the lowest number of the visibility pictures.
        const int base = 629 + (voice - 1) * 4;
        RegisterToolBitmaps(base, base + 2, base + 1, base - 1, "Voice " + std::to_string(voice));
    }
}

}  // namespace

void CMainFrame::CreateBars() {
    RegisterVoicePictures();
    m_mainBar.Create(this, kBarStyle, kMainBar);
    std::vector<CQVToolBoxBtn*> mainButtons;
    FillBar(m_mainBar, kMainButtons, &mainButtons);
    for (CQVToolBoxBtn* button : mainButtons) {
        if (button->GetID() == 57643) m_undoButton = button;
        if (button->GetID() == 57644) m_redoButton = button;
    }
    m_mainBar.SetTitle(QvLoadString(65));
    DockControlBar(&m_mainBar, Qt::TopToolBarArea);

    m_enfBar.Create(this, kBarStyle, kEnfBar);
    FillBar(m_enfBar, kEnfButtons);
    // The lookups have to follow FillBar, which adds the buttons they find. The casts rely on both
    // ids being buttons in kEnfButtons, since FillBar makes those as CQVToolBoxBtn.
    m_voiceVisibilityButton = static_cast<CQVToolBoxBtn*>(m_enfBar.FindControl(33189));
    m_voiceColorButton = static_cast<CQVToolBoxBtn*>(m_enfBar.FindControl(32839));
    m_enfBar.SetTitle(QvLoadString(66));
    DockControlBar(&m_enfBar, Qt::TopToolBarArea);

    m_console.CreateConsole(this);
    m_console.SetTitle(QvLoadString(110));
    DockControlBar(&m_console, Qt::TopToolBarArea, false);

    m_midiBar.Create(this, kBarStyle, kMidiBar);
    FillBar(m_midiBar, kMidiButtons);
    m_midiBar.SetTitle(QvLoadString(113));
    DockControlBar(&m_midiBar, Qt::TopToolBarArea);

    m_imageBar.Create(this, kBarStyle, kImageBar);
    FillBar(m_imageBar, kImageButtons);
    m_lineWidthButton = static_cast<CQVToolBoxBtn*>(m_imageBar.FindControl(33194));
    m_imageBar.SetTitle(QvLoadString(67));
    DockControlBar(&m_imageBar, Qt::TopToolBarArea);

    m_navigator.Create(this, kBarStyle, kNavigator);
    // Set ahead of FillBar, whose AddButton calls for these entries pass no size of their own.
    m_navigator.SetDefaultButtonSize(41, 46);
    FillBar(m_navigator, kNavigatorButtons);
    m_navigator.SetTitle(QvLoadString(64));
    DockControlBar(&m_navigator, Qt::LeftToolBarArea);

    m_previewBar.Create(this, kBarStyle, kPreviewBar);
    m_previewBar.SetDefaultButtonSize(67, 21);
    FillBar(m_previewBar, kPreviewButtons);
    m_previewBar.SetTitle(QvLoadString(367));
    DockControlBar(&m_previewBar, Qt::TopToolBarArea);
}
