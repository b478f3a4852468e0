/*
 * Gathers helper functions for stored settings, window placement, paths, the clipboard, bitmaps
 * and unit conversion. A setting is named by the id of a string that holds its section, entry and
 * default; ReadProfileDescriptor splits that string and CSettingsStore does the reading and
 * writing. Window rectangles build on this as eight-byte binary values, cut to the work area when
 * they are restored. Clipboard text is converted between code page 1252 on the program's side and
 * UTF-8 on Qt's. The functions keep no state of their own here.
 */
#include "app/shell/AppUtilities.h"

#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QScreen>
#include <QStandardPaths>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/core/CodePage.h"
#include "platform/core/DataFiles.h"
#include "platform/core/MessageBox.h"
#include "platform/core/RcDataResource.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Dialog.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Frames.h"
#include "platform/qt/WindowFrame.h"

namespace {

struct TPaper {
    double width, height;
};
// Sizes in inches, looked up by index 0 to 3. The first and last entries are equal.
constexpr TPaper kPapers[4] = {{8.5, 11.0}, {8.284, 11.716}, {8.5, 14.0}, {8.5, 11.0}};

// Reads an optional minus sign and the digits after it, and stops at the first other character:
// "-5" gives -5, "12x" gives 12, and text without leading digits gives 0.
int ParseDefault(const std::string& text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    long long value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // Ends the loop before a long row of digits could overflow the 64-bit value.
        if (value > 0x7FFFFFFF) break;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

// The string holds up to three parts separated by line breaks. Missing parts become empty, and the
// fields stay as they were when the string itself is empty.
bool ReadProfileDescriptor(unsigned id, std::array<std::string, 3>& fields) {
    const std::string text = QvLoadString(id);
    if (text.empty()) return false;
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('\n', first + 1);
    fields[0] = text.substr(0, first);
    // For "Window\nMain\n5" the breaks are at 6 and 11, so the middle part starts at 7 and is 11 -
    // 6 - 1 = 4 characters long: "Main".
    fields[1] = first == std::string::npos ? std::string() : text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    fields[2] = second == std::string::npos ? std::string() : text.substr(second + 1);
    return true;
}

int GetProfileIntById(unsigned id) {
    std::array<std::string, 3> fields;
    if (!ReadProfileDescriptor(id, fields)) return 0;
    // The descriptor's third part, read as a number, goes along as the default.
    return CSettingsStore::Instance().GetInt(fields[0], fields[1], ParseDefault(fields[2]));
}

bool WriteProfileIntById(unsigned id, int value) {
    std::array<std::string, 3> fields;
    return ReadProfileDescriptor(id, fields) && CSettingsStore::Instance().WriteInt(fields[0], fields[1], value);
}

bool GetProfileBinaryById(unsigned id, void* buffer, unsigned size) {
    std::array<std::string, 3> fields;
    if (!ReadProfileDescriptor(id, fields)) return false;
    const auto value = CSettingsStore::Instance().GetBinary(fields[0], fields[1]);
    if (!value) return false;
    // Copies no more than the buffer holds and no more than was stored. A shorter value leaves the
    // rest of the buffer untouched and still counts as success, so callers should fill the buffer
    // beforehand.
    std::copy_n(value->data(), std::min<size_t>(value->size(), size), static_cast<uint8_t*>(buffer));
    return true;
}

bool WriteProfileBinaryById(unsigned id, const void* data, unsigned size) {
    std::array<std::string, 3> fields;
    if (!ReadProfileDescriptor(id, fields)) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    return CSettingsStore::Instance().WriteBinary(fields[0], fields[1], std::vector<uint8_t>(bytes, bytes + size));
}

bool GetProfileRectById(unsigned id, TWindowRect& rect) {
    uint8_t bytes[8] = {};
    std::array<std::string, 3> fields;
    if (!ReadProfileDescriptor(id, fields)) return false;
    const auto value = CSettingsStore::Instance().GetBinary(fields[0], fields[1]);
    // A value that is too short is refused and leaves rect unchanged; bytes after the eighth are
    // ignored.
    if (!value || value->size() < 8) return false;
    std::copy_n(value->data(), 8, bytes);
    // Joins two bytes, low byte first, and restores the sign through int16_t: F6 FF becomes
    // 0xFFF6, which is -10. Windows placed left of or above the origin need this.
    auto at = [&](int i) { return static_cast<int>(static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8))); };
    rect = {at(0), at(1), at(2), at(3)};
    return true;
}

bool WriteProfileRectById(unsigned id, const TWindowRect& rect) {
    uint8_t bytes[8];
    const int values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int i = 0; i < 4; ++i) {
        // Coordinates are stored in 16 bits, so they have to lie between -32768 and 32767. Writing
        // byte by byte keeps the layout independent of the machine's byte order and matches
        // GetProfileRectById.
        const auto narrow = static_cast<uint16_t>(static_cast<int16_t>(values[i]));
        bytes[2 * i] = static_cast<uint8_t>(narrow & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(narrow >> 8);
    }
    return WriteProfileBinaryById(id, bytes, sizeof bytes);
}

TWindowRect GetWorkArea() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    const QRect area = screen->availableGeometry();
    // Right and bottom lie one past the last pixel. QRect::right() would give left + width - 1, so
    // they are computed from the width and height.
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

TWindowRect IntersectRects(const TWindowRect& a, const TWindowRect& b) {
    // Rectangles that do not overlap give a left beyond the right or a top beyond the bottom; the
    // result is then replaced by a default rectangle.
    const TWindowRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                        std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? TWindowRect{} : r;
}

bool RestoreWindowRectById(unsigned id, QWidget& window) {
    TWindowRect rect;
    if (!GetProfileRectById(id, rect)) return false;
    // Only the primary screen's work area counts. A window stored from 1800 to 2200 on an area
    // 1920 wide comes back from 1800 to 1920, thus 120 wide.
    const TWindowRect cut = IntersectRects(rect, GetWorkArea());
    // Wholly off the work area (a screen no longer there): the window keeps its place, never shrunk
    // to nothing where it cannot be seen.
    if (cut.IsEmpty()) return false;
    PlaceWindowFrame(window, QRect(cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top));
    return true;
}

bool SaveWindowRectById(unsigned id, QWidget& window) {
    // The size of a maximized or minimized window is not its normal one, so the placement stored
    // earlier is kept.
    if (window.isMaximized() || window.isMinimized()) return false;
    const QRect frame = GetWindowFrameRect(window);
    return WriteProfileRectById(id, {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()});
}

std::string GetFolderOfPath(const std::string& path, bool keepSeparator) {
    // Both kinds of separator count. "a/b/c.mid" gives "a/b/" or "a/b" depending on keepSeparator,
    // and a bare file name gives an empty folder.
    const size_t last = path.find_last_of("/\\");
    if (last == std::string::npos) return {};
    return path.substr(0, keepSeparator ? last + 1 : last);
}

std::string ExtractFileName(const std::string& path) {
    const size_t last = path.find_last_of("/\\");
    // A path that ends in a separator has an empty file name.
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string GetProgramFilePath(const std::string& name) {
    // Nothing is put between the two, so the folder must bring its own final separator. The qv::
    // is needed: the GetProgramFolder below calls this function, and the two would otherwise call
    // each other without end.
    return qv::GetProgramFolder() + name;
}

std::string GetProgramFolder() {
    return GetProgramFilePath("");
}

std::string GetMyDocumentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath creates the folder when it is missing and also succeeds when it is already there.
    if (folder.isEmpty() || !QDir().mkpath(folder)) return {};
    std::string path = folder.toStdString();
    // The path can't be empty here, which back() requires.
    if (path.back() != '/') path += '/';
    return path;
}

int BrowseForFolder(unsigned titleId, std::string& path) {
    TFileDialogRequest request;
    request.folder = true;
    request.title = QvLoadString(titleId);
    request.initialPath = path;
    // path is both the start folder and the result, and it changes only when IDOK is returned.
    if (!RunFileDialog(request) || request.chosen.empty() || request.chosen.front().empty()) return IDCANCEL;
    path = request.chosen.front();
    return IDOK;
}

std::string GetClipboardText() {
    // Qt's clipboard needs a running application object, so this is tested before asking for it.
    if (QGuiApplication::instance() == nullptr) return {};
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return {};
    return qv::ConvertCodePage(clipboard->text().toStdString(), qv::kCodePageUtf8, qv::kCodePage1252);
}

bool SetClipboardText(const std::string& text) {
    if (QGuiApplication::instance() == nullptr) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->setText(QString::fromStdString(qv::ConvertCodePage(text, qv::kCodePage1252, qv::kCodePageUtf8)));
    return true;
}

// Wraps the bitmap in a BMP file built in memory and lets Qt decode it, so the pixel formats need
// no handling here. The header must include any colour table or masks that follow the 40 bytes.
bool CopyDibToClipboard(const void* header, unsigned headerSize, const void* bits, unsigned bitsSize) {
    constexpr unsigned kInfoHeaderSize = 40;
    constexpr unsigned kFileHeaderSize = 14;
    if (header == nullptr || bits == nullptr || headerSize < kInfoHeaderSize || bitsSize == 0) return false;
    if (QGuiApplication::instance() == nullptr) return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    // A bitmap file in memory: the file header, then the DIB as given.
    const uint64_t total = uint64_t(kFileHeaderSize) + headerSize + bitsSize;
    // The sum is formed in 64 bits, so two large sizes can't wrap around and slip below this
    // limit.
    if (total > 0x7FFFFFFFu) return false;
    QByteArray file(static_cast<qsizetype>(total), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(file.data());
    // BMP numbers are stored low byte first: 0x1234 is written as 34 12 00 00.
    const auto put32 = [bytes](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, static_cast<uint32_t>(total));
    // Where the pixels start, counted from the beginning of the file: a 40-byte header with a
    // 1024-byte colour table gives 14 + 1064 = 1078. The reserved bytes 6 to 9 keep the zeros of
    // the fill.
    put32(10, kFileHeaderSize + headerSize);
    std::memcpy(bytes + kFileHeaderSize, header, headerSize);
    std::memcpy(bytes + kFileHeaderSize + headerSize, bits, bitsSize);
    const QImage image = QImage::fromData(file, "BMP");
    // A bitmap Qt can't decode leaves the clipboard as it was.
    if (image.isNull()) return false;
    clipboard->setImage(image);
    return true;
}

void SaveBarStateById(unsigned id, CMDIFrameWnd& frame) {
    frame.SaveBarState(QvLoadString(id));
}

bool LoadBarStateById(unsigned id, CMDIFrameWnd& frame) {
    return frame.LoadBarState(QvLoadString(id));
}

std::vector<std::pair<std::string, std::string>> LoadFilterList(unsigned id) {
    const CRcDataResource resource(id);
    if (resource.GetData() == nullptr) return {};
    // The size is passed explicitly, so zero bytes inside the resource do not cut the text short.
    return ParseFilterList(std::string(reinterpret_cast<const char*>(resource.GetData()), resource.GetSize()));
}

void GetFontFaceNames(std::vector<std::string>& names) {
    // Cleared first, so the caller gets an empty list, not an old one, when there is no
    // application object.
    names.clear();
    if (QGuiApplication::instance() == nullptr) return;
    for (const QString& family : QFontDatabase::families()) names.push_back(family.toStdString());
}

void DrawTransparentBitmap(QPainter& painter, const QImage& image, int x, int y, int width, int height,
                           QRgb transparent, int sourceX, int sourceY) {
    if (width <= 0 || height <= 0) return;
    // Works on a copy in a format with alpha, so the caller's image keeps its pixels.
    QImage part = image.copy(sourceX, sourceY, width, height).convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < part.height(); ++row) {
        auto* pixels = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int column = 0; column < part.width(); ++column) {
            // Alpha is masked out on both sides, so only red, green and blue decide. The match is
            // exact: a nearly equal colour stays opaque.
            if ((pixels[column] & 0xFFFFFFu) == (transparent & 0xFFFFFFu))
                pixels[column] = 0;
        }
    }
    painter.drawImage(x, y, part);
}

int LeastCommonMultiple(int a, int b) {
    if (a <= 0 || b <= 0) return 0;
    // Dividing first keeps the intermediate value small: 4 and 6 give 4 / 2 * 6 = 12.
    return a / std::gcd(a, b) * b;
}

// Units are 0 for dots, 1 for inches and 2 for meters. The resolution must fit the other unit:
// dots per inch with inches, dots per meter with meters. Two inches at 300 give 600 dots.
double ConvertLengthUnits(double value, int from, int to, int resolution) {
    if (from < 0 || from > 2 || to < 0 || to > 2) return 0.0;
    if (from == to) return value;
    if (from == 1 && to == 2) return value * 0.0254;
    if (from == 2 && to == 1) return value / 0.0254;
    // Tested only now because the conversions above do without a resolution; those below would
    // divide by it or multiply by zero.
    if (resolution == 0) return 0.0;
    if (from == 1 && to == 0) return value * resolution;
    if (from == 0 && to == 1) return value / resolution;
    if (from == 0 && to == 2) return value / resolution;
    return value * resolution;  // meters to dots, with dots per meter
}

double GetPaperWidthInches(int index) {
    return index >= 0 && index < 4 ? kPapers[index].width : 0.0;
}

double GetPaperHeightInches(int index) {
    return index >= 0 && index < 4 ? kPapers[index].height : 0.0;
}

std::string ConvertUtf8ToAnsi(const std::string& text) {
    return qv::ConvertCodePage(text, qv::kCodePageUtf8, qv::kCodePage1252);
}

std::string InsertArgument(std::string text, const std::string& argument) {
    // Only the first "%1" is replaced, and one inside the argument is left alone. Without a marker
    // the text comes back unchanged and the argument is dropped.
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

void ShowNotAvailable(unsigned id, const std::string& what) {
    QvMessageBox(id, InsertArgument(QvLoadString(id), what), qvmb::kOk | qvmb::kIconInformation);
}
