#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QRgb>

class CMDIFrameWnd;
class QImage;
class QPainter;
class QWidget;

// A rectangle in screen pixels.
struct TWindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// Profile values described by a string-table entry "Section\nKey\nDefault".
bool ReadProfileDescriptor(unsigned id, std::array<std::string, 3>& fields);
// The stored value, else the default field read as a decimal number (digits after an optional "-").
int GetProfileIntById(unsigned id);
bool WriteProfileIntById(unsigned id, int value);
// Copies min(stored size, size) bytes; false, with the buffer untouched, when nothing is stored.
bool GetProfileBinaryById(unsigned id, void* buffer, unsigned size);
bool WriteProfileBinaryById(unsigned id, const void* data, unsigned size);
// A rectangle as 8 bytes: left, top, right, bottom as signed 16-bit little-endian numbers.
bool GetProfileRectById(unsigned id, TWindowRect& rect);
bool WriteProfileRectById(unsigned id, const TWindowRect& rect);
// Gives the window (its frame included) the stored rectangle cut to the work area; false, and the
// window left where it is, when none is stored or it lies wholly off the work area.
bool RestoreWindowRectById(unsigned id, QWidget& window);
// Stores the window's rectangle, its frame included; false, and nothing written, while it is
// maximised or minimised.
bool SaveWindowRectById(unsigned id, QWidget& window);
TWindowRect GetWorkArea();
// The frame's bar layout under the section named by string `id` (the frame's own format).
void SaveBarStateById(unsigned id, CMDIFrameWnd& frame);
bool LoadBarStateById(unsigned id, CMDIFrameWnd& frame);
// The intersection; empty (all zero) when they do not meet.
TWindowRect IntersectRects(const TWindowRect& a, const TWindowRect& b);

// Paths: the part before the last separator ('/' or '\\'), with it when asked; empty when there is
// none or the result would be empty. The part after the last separator.
std::string GetFolderOfPath(const std::string& path, bool keepSeparator);
std::string ExtractFileName(const std::string& path);
// The program's folder with a trailing separator, then the name.
std::string GetProgramFilePath(const std::string& name);
std::string GetProgramFolder();
// The user's documents folder with a trailing separator, made when missing; empty when the system
// names none.
std::string GetMyDocumentsFolder();
// The folder chooser titled with string `titleId`: 1 with the chosen folder in `path`, 2 when the
// user cancelled.
int BrowseForFolder(unsigned titleId, std::string& path);

// The description and pattern pairs of the file-dialog filter list in data resource `id`.
std::vector<std::pair<std::string, std::string>> LoadFilterList(unsigned id);

// The clipboard's plain text (code page 1252); empty when it holds none.
std::string GetClipboardText();
// Puts the text (code page 1252) on the clipboard as plain text; false without a clipboard.
bool SetClipboardText(const std::string& text);
// Puts a device-independent bitmap on the clipboard as a picture: the BITMAPINFO header (with its
// colour table) and the pixel rows. False when it is no bitmap or there is no clipboard.
bool CopyDibToClipboard(const void* header, unsigned headerSize, const void* bits, unsigned bitsSize);
// The font families the system offers, in its order (the list is cleared first).
void GetFontFaceNames(std::vector<std::string>& names);
// Draws the width x height part of the image that starts at (sourceX, sourceY) at (x, y), leaving
// the destination unchanged where the image has the transparent colour (alpha ignored).
void DrawTransparentBitmap(QPainter& painter, const QImage& image, int x, int y, int width, int height,
                           QRgb transparent, int sourceX, int sourceY);

// a * b / gcd(a, b) of two positive numbers.
int LeastCommonMultiple(int a, int b);
// Units: 0 dots, 1 inches, 2 meters; resolution in dots per inch (dots per meter from dots to
// meters and back). An unknown unit gives 0.
double ConvertLengthUnits(double value, int from, int to, int resolution);
// Paper sizes by index 0 to 3, in inches; 0 outside.
double GetPaperWidthInches(int index);
double GetPaperHeightInches(int index);
// UTF-8 to code page 1252.
std::string ConvertUtf8ToAnsi(const std::string& text);

// The text with its first "%1" replaced by the argument.
std::string InsertArgument(std::string text, const std::string& argument);
// The information message of string `id` ("... %1 ... not available ...") naming what is missing.
void ShowNotAvailable(unsigned id, const std::string& what);
