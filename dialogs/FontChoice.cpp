/*
 * Lets the user pick a font in Qt's font dialog and carries the choice between QFont and the
 * score's TLogFont. ChooseLogFont converts to a QFont, runs the dialog and stores the result only
 * on OK. The conversions try to leave untouched what the user did not change, because Qt may
 * substitute a family and lists sizes in points.
 */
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
    // A height of 0 leaves Qt's default size; the sign is dropped, as a pixel size must be
    // positive.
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
    // Weights collapse to two values: a stored 600 shows as not bold and comes back as 400.
    font.weight = chosen.bold() ? kBold : kNormal;
    font.italic = chosen.italic() ? 1 : 0;
    font.underline = chosen.underline() ? 1 : 0;
    font.strikeOut = chosen.strikeOut() ? 1 : 0;
}

// Names the family Qt really draws with, so the dialog can find it in its list.
QFont DialogFontOfLogFont(const TLogFont& font) {
    QFont shown = FontOfLogFont(font);
    shown.setFamily(QFontInfo(shown).family());
    return shown;
}

void StoreDialogFontInLogFont(const QFont& chosen, TLogFont& font) {
    // Copied first, since the next store overwrites the name and height that may have to be put
    // back.
    const TLogFont stored = font;
    const QFontInfo drawn(FontOfLogFont(stored));
    StoreFontInLogFont(chosen, font);
    // The substitute family left as it was means no new choice, so the original name stays.
    if (chosen.family() == drawn.family()) font.SetFaceName(stored.GetFaceName());
    // The dialog lists whole points: a size left at the point size shown keeps its pixels.
    if (chosen.pixelSize() <= 0 && chosen.pointSize() == drawn.pointSize()) font.height = stored.height;
}

bool ChooseLogFont(TLogFont& font, QWidget* parent) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, DialogFontOfLogFont(font), parent);
    if (ok) StoreDialogFontInLogFont(chosen, font);
    return ok;
}

bool ChooseLogFontFace(TLogFont& font, QWidget* parent) {
    // The dialog works on a copy; its size and style are discarded.
    TLogFont taken = font;
    if (!ChooseLogFont(taken, parent)) return false;
    font.SetFaceName(taken.GetFaceName());
    return true;
}
