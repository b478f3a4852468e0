#pragma once

#include <QFont>
#include <QWidget>

#include "platform/core/LogFont.h"

// A stored font in Qt's font dialog and back. The stored height is in pixels (negative: the
// character height); the dialog speaks points, so a font taken back unchanged keeps its height.
QFont FontOfLogFont(const TLogFont& font);
void StoreFontInLogFont(const QFont& chosen, TLogFont& font);
// Qt's font dialog on the stored font; false after Cancel (the font unchanged).
bool ChooseLogFont(TLogFont& font, QWidget* parent);
