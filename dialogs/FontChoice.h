#pragma once

#include <QFont>
#include <QWidget>

#include "platform/core/LogFont.h"

// A stored font in Qt's font dialog and back. The stored height is in pixels (negative: the
// character height); the dialog speaks points, so a font taken back unchanged keeps its height.
QFont FontOfLogFont(const TLogFont& font);
void StoreFontInLogFont(const QFont& chosen, TLogFont& font);
// The stored font as the dialog can list it: a face not installed here ("Times New Roman") is named
// by the family drawn in its place, so that the dialog opens on it with its size and style.
QFont DialogFontOfLogFont(const TLogFont& font);
// Takes back the dialog's font; the stored face stays when the family chosen is the one drawn for it,
// and the stored height when the size chosen is the whole point size the dialog showed for it.
void StoreDialogFontInLogFont(const QFont& chosen, TLogFont& font);
// Qt's font dialog on the stored font; false after Cancel (the font unchanged).
bool ChooseLogFont(TLogFont& font, QWidget* parent);
// The same dialog for the face alone: the stored size and style stay.
bool ChooseLogFontFace(TLogFont& font, QWidget* parent);
