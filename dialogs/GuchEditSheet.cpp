#include "dialogs/GuchEditSheet.h"

#include <QAbstractButton>
#include <QChar>
#include <QComboBox>
#include <QLatin1Char>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

#include "dialogs/GuchMainDlg.h"
#include "score/tables/GuitarChunkData.h"

namespace {

struct TFrameItem {
    const char* label;
    int frame;
};
constexpr std::array<TFrameItem, 16> kFrames = {{{"6 x 3", 0x64}, {"6 x 4", 0x65}, {"6 x 5", 0x66}, {"6 x 6", 0x67},
                                                 {"4 x 4", 0x45}, {"4 x 5", 0x46}, {"4 x 6", 0x47}, {"5 x 4", 0x55},
                                                 {"5 x 5", 0x56}, {"5 x 6", 0x57}, {"7 x 4", 0x75}, {"7 x 5", 0x76},
                                                 {"7 x 6", 0x77}, {"8 x 4", 0x85}, {"8 x 5", 0x86}, {"8 x 6", 0x87}}};
constexpr std::array<int, 11> kPositions = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};
constexpr uint8_t kPositionMask = 0x7F;

// The last copied diagram (frame 0: nothing copied), for every sheet of the run.
CGuitarChunkData& Clipboard() {
    static CGuitarChunkData copied;
    return copied;
}

void CopyDiagram(CGuitarChunkData& to, const CGuitarChunkData& from) {
    to.frame = from.frame;
    to.position = from.position;
    to.strings = from.strings;
}

}  // namespace

int CGuchEditSheet::FrameOfItem(int item) { return kFrames[size_t(std::clamp(item, 0, int(kFrames.size()) - 1))].frame; }

int CGuchEditSheet::PositionOfItem(int item) {
    return kPositions[size_t(std::clamp(item, 0, int(kPositions.size()) - 1))];
}

CGuchEditSheet::CGuchEditSheet() : CDialog("Change Guitar Chord", 220, 200) {}

void CGuchEditSheet::OnCreateControls() {
    AddStatic(-1, "Strings \xD7 Frets:", {7, 7, 60, 9});
    QComboBox* frames = AddDropList(kIdcFrame, {7, 17, 60, 120});
    for (const TFrameItem& item : kFrames) frames->addItem(QString::fromUtf8(item.label).replace(QLatin1Char('x'), QChar(0xD7)));
    AddStatic(-1, "Position Selector:", {74, 7, 70, 9});
    QComboBox* positions = AddDropList(kIdcPosition, {74, 17, 60, 120});
    positions->addItem(QStringLiteral("Open"));
    for (size_t i = 1; i < kPositions.size(); ++i) positions->addItem(QStringLiteral("%1 Fr").arg(kPositions[i]));
    const struct {
        int id;
        const char* text;
    } buttons[] = {{kToolString, "String"}, {kToolMute, "Mute"}, {kToolBarre, "Barre"},
                   {kIdcClearAll, "Clear all"}, {kIdcCopy, "Copy"}, {kIdcPaste, "Paste"}};
    int y = 7;
    for (const auto& button : buttons) {
        QPushButton* made = AddButton(button.id, button.text, {160, y, 52, 14});
        made->setCheckable(button.id <= kToolBarre);
        y += button.id == kToolBarre ? 22 : 17;
    }
    AddStatic(-1, "Label Preview", {7, 36, 60, 9});
    AddEdit(kIdcLabel, {7, 46, 127, 12})->setReadOnly(true);
    m_preview = new CGuchCtrl;
    m_preview->SetMouseHandler([this](int event, int x, int y) { OnPreviewMouse(event, x, y); });
    AddControl(kIdcPreview, m_preview, {7, 64, 146, 108});
    AddButton(IDOK, "OK", {108, 180, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {162, 180, 50, 14});
}

bool CGuchEditSheet::OnInitDialog() {
    m_barreStart = -1;
    if (m_preview != nullptr) m_preview->SetChord(&m_chord);
    ShowLists();
    SetDlgItemText(kIdcLabel, m_chord.FormatName());
    EnableDlgItem(kIdcPaste, Clipboard().frame != 0);
    SelectTool(m_tool);
    return true;
}

void CGuchEditSheet::ShowLists() {
    const CGuitarChunkData& record = m_chord.GetChord();
    m_updating = true;
    if (QComboBox* frames = dynamic_cast<QComboBox*>(GetDlgItem(kIdcFrame))) {
        int chosen = -1;
        for (size_t i = 0; i < kFrames.size(); ++i) chosen = kFrames[i].frame == record.frame ? int(i) : chosen;
        frames->setCurrentIndex(chosen);
    }
    if (QComboBox* positions = dynamic_cast<QComboBox*>(GetDlgItem(kIdcPosition))) {
        int chosen = -1;
        for (size_t i = 0; i < kPositions.size(); ++i)
            chosen = kPositions[i] == (record.position & kPositionMask) ? int(i) : chosen;
        positions->setCurrentIndex(chosen);
    }
    m_updating = false;
}

void CGuchEditSheet::Changed() {
    if (m_preview != nullptr) m_preview->update();
}

void CGuchEditSheet::SelectTool(int tool) {
    m_tool = tool;
    for (const int id : {kToolString, kToolMute, kToolBarre}) {
        if (auto* button = dynamic_cast<QAbstractButton*>(GetDlgItem(id))) button->setChecked(id == m_tool);
    }
}

void CGuchEditSheet::OnControlCommand(int id) {
    CGuitarChunkData record = m_chord.GetChord();
    switch (id) {
        case kToolString:
        case kToolMute:
        case kToolBarre: SelectTool(id); return;
        case kIdcFrame:
            if (m_updating) return;
            if (auto* box = dynamic_cast<QComboBox*>(GetDlgItem(kIdcFrame))) record.frame = uint8_t(FrameOfItem(box->currentIndex()));
            break;
        case kIdcPosition:
            if (m_updating) return;
            if (auto* box = dynamic_cast<QComboBox*>(GetDlgItem(kIdcPosition)))
                record.position = uint8_t((record.position & ~kPositionMask) | PositionOfItem(box->currentIndex()));
            break;
        case kIdcClearAll: record.strings.fill(0); break;
        case kIdcCopy:
            CopyDiagram(Clipboard(), record);
            EnableDlgItem(kIdcPaste, Clipboard().frame != 0);
            return;
        case kIdcPaste:
            if (Clipboard().frame == 0) return;
            CopyDiagram(record, Clipboard());
            break;
        default: CDialog::OnControlCommand(id); return;
    }
    m_chord.SetChord(record);
    ShowLists();
    Changed();
}

void CGuchEditSheet::OnPreviewMouse(int event, int x, int y) {
    int string = 0;
    int row = 0;
    if (m_preview == nullptr || !m_preview->HitTest(x, y, string, row)) return;
    const int strings = m_chord.GetChord().GetStringCount();
    switch (event) {
        case CGuchCtrl::kLeftDown:
            // A mute mark sits above the nut: lower down the tool places a dot.
            if (row > 0 && m_tool == kToolMute) SelectTool(kToolString);
            if (m_tool == kToolBarre) {
                m_barreStart = string >= strings - 1 ? std::max(0, strings - 2) : string;
                m_chord.SetBarreFret(m_barreStart, row);
            } else {
                m_chord.SetString(string, row, m_tool == kToolMute ? CGuitarChunkData::kMuted : CGuitarChunkData::kMarker);
            }
            break;
        case CGuchCtrl::kMove:
            if (m_barreStart < 0 || string < m_barreStart) return;
            m_chord.SetBarreEnd(m_barreStart, string);
            break;
        case CGuchCtrl::kLeftUp:
            if (m_barreStart < 0) return;
            m_barreStart = -1;
            m_chord.ClearUnfinishedBarres();
            break;
        case CGuchCtrl::kRightDown: m_chord.ClearString(string); break;
        default: return;
    }
    Changed();
}
