#pragma once
// The pictures of the guitar-chord dialogs by bitmap id, drawn in the system's colours: the
// fretboard editor's tool buttons (up and down pictures, Paste's disabled one), its fretboard
// picture, and the four actions of the library management.
#include <QCursor>
#include <QPixmap>

class QAbstractButton;
class QLabel;

namespace GuchPictures {
// Fretboard editor buttons: up, down (Paste also disabled).
inline constexpr int kStringUp = 1024, kStringDown = 1025;
inline constexpr int kMuteUp = 1028, kMuteDown = 1029;
inline constexpr int kBarreUp = 1032, kBarreDown = 1033;
inline constexpr int kClearUp = 1036, kClearDown = 1037;
inline constexpr int kCopyUp = 1040, kCopyDown = 1041;
inline constexpr int kPasteUp = 1044, kPasteDown = 1045, kPasteDisabled = 1046;
// The fretboard editor's picture and the library management's export, import, reset and clear.
inline constexpr int kFretboard = 132;
inline constexpr int kImportLibrary = 136;
inline constexpr int kExportLibrary = 137;
inline constexpr int kResetLibrary = 138;
inline constexpr int kClearLibrary = 139;

// The picture of the id; a null pixmap for an id that has none.
QPixmap Load(int id);
// Gives the button the pictures (0: none) and sizes it to the up picture when that loaded; the
// down picture shows while a checkable button is checked.
void AttachToButton(QAbstractButton& button, int up, int down, int focused, int disabled);
// Shows the picture in the static.
void AttachToStatic(QLabel& label, int id);

// The fretboard editor's cursors: one per tool (1024 dots, 1025 muted strings, 1026 barres) and
// one while a barre is drawn; the arrow for any other id.
inline constexpr int kCursorBarreDrag = 1039;
QCursor ToolCursor(int id);
}  // namespace GuchPictures
