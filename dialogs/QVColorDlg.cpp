/*
 * Lets the user pick one colour in Qt's dialog while a row of custom colours is kept for the
 * process. Opening and accepting the dialog both feed that row, which lives in one function-local
 * static shared by the instance and static methods. Colours travel as integers with red in the low
 * byte and become QColor just around the Qt calls.
 */
#include "dialogs/QVColorDlg.h"
#include "platform/qt/QtColour.h"

#include <QColor>
#include <QColorDialog>
#include <QDialog>

namespace {

constexpr CQVColorDlg::TCustomColours kStartColours = {0xF0FFFF, 0xFFF0F0, 0xFFF0FF, 0xF0FFF0, 0xFFFFF0, 0xF0F0FF,
                                                       0xF0F0F0, CQVColorDlg::kEmpty, CQVColorDlg::kEmpty,
                                                       CQVColorDlg::kEmpty, CQVColorDlg::kEmpty, CQVColorDlg::kEmpty,
                                                       CQVColorDlg::kEmpty, CQVColorDlg::kEmpty, CQVColorDlg::kEmpty,
                                                       CQVColorDlg::kEmpty};

CQVColorDlg::TCustomColours& Colours() {
    static CQVColorDlg::TCustomColours colours = kStartColours;
    return colours;
}

// Red goes to the low byte and alpha is dropped: red 0x12, green 0x34 and blue 0x56 give 0x563412.
uint32_t FromQt(const QColor& colour) {
    return uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16);
}

}  // namespace

CQVColorDlg::CQVColorDlg(uint32_t initial, QWidget* parent) : m_colour(initial & 0xFFFFFF), m_parent(parent) {
    RememberCustomColour(m_colour);
}

bool CQVColorDlg::DoModal() {
    // Qt keeps one row of custom colours for the process too; it shows ours, and what the user adds
    // to it in the dialog is taken back.
    TCustomColours& colours = Colours();
    for (size_t i = 0; i < colours.size() && int(i) < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(int(i), colours[i] == kEmpty ? QColor(Qt::white) : QvColour(colours[i]));
    QColorDialog dialog(QvColour(m_colour), m_parent);
    const bool ok = dialog.exec() == QDialog::Accepted;
    // This runs before the result is tested, so custom colours edited in the dialog are kept after
    // a cancel too.
    for (size_t i = 0; i < colours.size() && int(i) < QColorDialog::customCount(); ++i) {
        const uint32_t shown = colours[i] == kEmpty ? 0xFFFFFF : colours[i];
        const uint32_t now = FromQt(QColorDialog::customColor(int(i)));
        // An empty entry was shown as white, so it stays empty unless the user changed that slot.
        if (now != shown) colours[i] = now;
    }
    if (!ok) return false;
    m_colour = FromQt(dialog.selectedColor());
    RememberCustomColour(m_colour);
    return true;
}

bool CQVColorDlg::RememberCustomColour(uint32_t colour) {
    TCustomColours& colours = Colours();
    for (uint32_t entry : colours)
        if (entry != kEmpty && entry == colour) return true;
    for (uint32_t& entry : colours) {
        if (entry == kEmpty) {
            entry = colour;
            return false;
        }
    }
    colours[0] = colour;
    return false;
}

const CQVColorDlg::TCustomColours& CQVColorDlg::CustomColours() { return Colours(); }

void CQVColorDlg::ResetCustomColours() { Colours() = kStartColours; }
