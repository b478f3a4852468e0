#include "dialogs/FontChoice.h"

#include <QFontDialog>
#include <QFontInfo>

#include <cmath>
#include <cstdlib>

#include "platform/qt/QtText.h"

namespace {

constexpr int kBold = 700;
constexpr int kNormal = 400;

}  // namespace

QFont FontOfLogFont(const TLogFont& font) {
    QFont shown(QvText(font.GetFaceName()));
    if (font.height != 0) shown.setPixelSize(std::abs(font.height));
    shown.setBold(font.weight >= kBold);
    shown.setItalic(font.italic != 0);
    shown.setUnderline(font.underline != 0);
    shown.setStrikeOut(font.strikeOut != 0);
    return shown;
}

void StoreFontInLogFont(const QFont& chosen, TLogFont& font) {
    font.SetFaceName(QvFromQt(chosen.family()));
    // Points become the pixels of the screen the dialog measured them on.
    const int pixels = chosen.pixelSize() > 0 ? chosen.pixelSize() : QFontInfo(chosen).pixelSize();
    if (pixels > 0) font.height = -pixels;
    font.weight = chosen.bold() ? kBold : kNormal;
    font.italic = chosen.italic() ? 1 : 0;
    font.underline = chosen.underline() ? 1 : 0;
    font.strikeOut = chosen.strikeOut() ? 1 : 0;
}

bool ChooseLogFont(TLogFont& font, QWidget* parent) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FontOfLogFont(font), parent);
    if (ok) StoreFontInLogFont(chosen, font);
    return ok;
}
