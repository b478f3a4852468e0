/*
 * Shows the properties of one image page in a dialog: a preview, its file and page number, its
 * depth, and its size and resolution in a unit the user picks. The caller sets the picture, as a
 * DIB image or a gear, and the file data before DoModal. OnInitDialog then fills the controls that
 * OnCreateControls made, and UpdateValues formats the measurements again whenever the unit
 * changes. The unit lives in the check boxes while the dialog is open and in the program
 * properties between uses. ShowImageFileInfo does all this for a page read from a file.
 */
#include "image/views/ImageInfoDlg.h"

#include <QAbstractButton>
#include <QObject>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "image/DibThreshold.h"
#include "image/Gear.h"
#include "image/ImageFiles.h"
#include "image/views/PreviewWnd.h"
#include "platform/core/StringTable.h"

namespace {

constexpr unsigned kIdsPixels = 24712;
constexpr unsigned kIdsDpi = 24713;
constexpr unsigned kIdsInches = 24714;
constexpr unsigned kIdsMm = 24715;
constexpr unsigned kIdsDpmm = 24716;

// Prints the low 32 bits as an unsigned number, so -1 would show as 4294967295.
std::string Unsigned(int64_t value) { return std::to_string(static_cast<uint32_t>(value)); }

}  // namespace

CImageInfoDlg::CImageInfoDlg() : CDialog("Image Info", 280, 170) {}

// The dialog keeps the pointer and not a copy, so the image must live until DoModal returns. This
// and SetGear clear each other's source, so the last call wins.
void CImageInfoDlg::SetImage(const TDibImage* record) {
    m_gear = nullptr;
    m_image = record;
}

void CImageInfoDlg::SetGear(CGear* gear) {
    m_gear = gear;
    m_image = nullptr;
}

// Splits the path for display: "/scans/Book.1.tif" gives folder "/scans", title "Book.1" and type
// "TIF". The page number is shown as given, so it should count from 1.
void CImageInfoDlg::SetFileAndPage(const std::string& path, int page) {
    const size_t slash = path.rfind('/');
    // A slash at the very start is not split off: "/a.tif" keeps the title "/a" and an empty
    // folder.
    if (slash != std::string::npos && slash > 0) {
        m_title = path.substr(slash + 1);
        m_folder = path.substr(0, slash);
    } else {
        m_title = path;
        m_folder.clear();
    }
    const size_t dot = m_title.rfind('.');
    // A name whose one dot comes first, such as ".scan", stays whole and has no type.
    if (dot != std::string::npos && dot > 0) {
        m_type = m_title.substr(dot + 1);
        // The unsigned char parameter matters: toupper is undefined for negative values, which
        // bytes of non-ASCII names can have.
        std::transform(m_type.begin(), m_type.end(), m_type.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        m_title.resize(dot);
    } else {
        m_type.clear();
    }
    m_page = page;
}

CImageInfoDlg::TValues CImageInfoDlg::FormatValues(const TBitmapInfoHeader& header, int unit) {
    TValues values;
    // Pixels per metre times 0.0254 is pixels per inch, rounded by the 0.5: 11811 gives 299.9994
    // and so 300.
    const int xdpi = int(header.biXPelsPerMeter * 0.0254 + 0.5);
    const int ydpi = int(header.biYPelsPerMeter * 0.0254 + 0.5);
    // A top-down bitmap has a negative height, so its sign is removed for display.
    const int height = std::abs(header.biHeight);
    // A page without a resolution has no size in inches or millimetres.
    const auto perLength = [](double pixels, double perUnit, const char* format) {
        if (perUnit <= 0) return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, format, pixels / perUnit);
        return std::string(text);
    };
    switch (unit) {
    case kInch:
        // The rounded resolution is the divisor: 2480 pixels at 300 dpi show as 8.3 inches.
        values.width = perLength(header.biWidth, xdpi, "%.1f");
        values.height = perLength(height, ydpi, "%.1f");
        values.xResolution = Unsigned(xdpi);
        values.yResolution = Unsigned(ydpi);
        values.sizeUnit = QvLoadString(kIdsInches);
        values.resolutionUnit = QvLoadString(kIdsDpi);
        break;
    case kMillimetre:
        // Here the header's own value is used: 2480 / 11811 * 1000 is 209.97, shown as 210 mm.
        values.width = header.biXPelsPerMeter > 0 ? Unsigned(int64_t(double(header.biWidth) / header.biXPelsPerMeter * 1000 + 0.5)) : "-";
        values.height = header.biYPelsPerMeter > 0 ? Unsigned(int64_t(double(height) / header.biYPelsPerMeter * 1000 + 0.5)) : "-";
        // Rounds pixels per metre to whole pixels per millimetre: 11811 becomes 12.
        values.xResolution = Unsigned((header.biXPelsPerMeter + 500) / 1000);
        values.yResolution = Unsigned((header.biYPelsPerMeter + 500) / 1000);
        values.sizeUnit = QvLoadString(kIdsMm);
        values.resolutionUnit = QvLoadString(kIdsDpmm);
        break;
    default:
        values.width = Unsigned(header.biWidth);
        values.height = Unsigned(height);
        values.xResolution = Unsigned(xdpi);
        values.yResolution = Unsigned(ydpi);
        values.sizeUnit = QvLoadString(kIdsPixels);
        values.resolutionUnit = QvLoadString(kIdsDpi);
        break;
    }
    return values;
}

void CImageInfoDlg::OnCreateControls() {
    auto* preview = new CPreviewWnd;
    AddControl(kPreview, preview, {7, 7, 100, 130});
    m_preview = preview;
    const struct {
        const char* label;
        int id;
        int unitId;
    } rows[] = {{"Title:", kTitle, 0},
                {"Page:", kPage, 0},
                {"Type:", kType, 0},
                {"Folder:", kFolder, 0},
                {"Bits Per Pixel:", kBits, 0},
                {"Width:", kWidth, kWidthUnit},
                {"Height:", kHeight, kHeightUnit},
                {"Horizontal Resolution:", kXResolution, kXResolutionUnit},
                {"Vertical Resolution:", kYResolution, kYResolutionUnit}};
    int y = 7;
    for (const auto& row : rows) {
        AddStatic(0xFFFF, row.label, {114, y, 78, 10});
        // A row without a unit gets a value field 80 wide; the others get 40, leaving room for the
        // unit beside it.
        AddStatic(row.id, "", {194, y, row.unitId != 0 ? 40 : 80, 10});
        if (row.unitId != 0) AddStatic(row.unitId, "", {236, y, 38, 10});
        y += 12;
    }
    AddStatic(0xFFFF, "Unit", {114, y + 2, 40, 10});
    // The order must match the unit values FormatValues switches on, since CheckedUnit returns the
    // index of the box as the unit.
    const char* units[3] = {"Pixel", "Inch", "Milimeter"};
    for (int u = 0; u < 3; ++u) {
        QAbstractButton* radio = AddCheckBox(kFirstUnit + u, units[u], {114 + u * 52, y + 14, 50, 10});
        // Qt emits clicked for the user's clicks and not when code sets the checked state, so
        // OnControlCommand can set the boxes without being called again.
        QObject::connect(radio, &QAbstractButton::clicked, [this, u]() { OnControlCommand(kFirstUnit + u); });
    }
    AddButton(IDOK, "OK", {223, 150, 50, 14}, true);
}

bool CImageInfoDlg::OnInitDialog() {
    SetDlgItemText(kTitle, m_title);
    SetDlgItemInt(kPage, m_page);
    SetDlgItemText(kType, m_type);
    SetDlgItemText(kFolder, m_folder);
    if (m_preview != nullptr) {
        if (m_gear != nullptr) m_preview->ShowGear(*m_gear, false);
        else if (m_image != nullptr) m_preview->ShowImage(m_image);
    }
    // Without a picture the file fields stay filled, but no unit is checked and the measurements
    // stay blank.
    if (m_gear == nullptr && m_image == nullptr) return true;
    int unit = GetProgramProperties() != nullptr ? GetProgramProperties()->GetInternalInt(kSettingUnit) : 0;
    // A stored value outside 0 to 2 falls back to pixels, so one box is checked before
    // UpdateValues reads the unit from them.
    if (unit < 0 || unit > 2) unit = kPixel;
    for (int u = 0; u < 3; ++u) CheckDlgButton(kFirstUnit + u, u == unit);
    UpdateValues();
    return true;
}

int CImageInfoDlg::CheckedUnit() const {
    for (int u = 0; u < 3; ++u)
        if (IsDlgButtonChecked(kFirstUnit + u)) return u;
    return kPixel;
}

void CImageInfoDlg::UpdateValues() {
    const TBitmapInfoHeader* header = m_gear != nullptr ? m_gear->GetBitmapInfoHeader()
                                      : m_image != nullptr ? GetDibHeader(m_image)
                                                           : nullptr;
    if (header == nullptr) return;
    // A depth set by the caller wins over the header's, because the picture shown may have been
    // converted; 0 means none was set.
    SetDlgItemText(kBits, Unsigned(m_bitCount != 0 ? m_bitCount : header->biBitCount));
    const TValues values = FormatValues(*header, CheckedUnit());
    SetDlgItemText(kWidth, values.width);
    SetDlgItemText(kHeight, values.height);
    SetDlgItemText(kXResolution, values.xResolution);
    SetDlgItemText(kYResolution, values.yResolution);
    SetDlgItemText(kWidthUnit, values.sizeUnit);
    SetDlgItemText(kHeightUnit, values.sizeUnit);
    SetDlgItemText(kXResolutionUnit, values.resolutionUnit);
    SetDlgItemText(kYResolutionUnit, values.resolutionUnit);
}

void CImageInfoDlg::OnControlCommand(int id) {
    if (id >= kFirstUnit && id < kFirstUnit + 3) {
        // Setting all three makes the check boxes act as a group, and a click on the checked one
        // turns it on again instead of leaving no unit.
        for (int u = 0; u < 3; ++u) CheckDlgButton(kFirstUnit + u, kFirstUnit + u == id);
        UpdateValues();
        return;
    }
    CDialog::OnControlCommand(id);
}

void CImageInfoDlg::OnOK() {
    // The unit is stored on OK, so it is the starting choice the next time the dialog opens.
    if (GetProgramProperties() != nullptr) GetProgramProperties()->SetInternalInt(kSettingUnit, CheckedUnit());
    EndDialog(IDOK);
}

// The index counts from 0. Where the file cannot be opened, the page does not exist or memory runs
// out, it returns without a message.
void ShowImageFileInfo(const std::string& path, int index) {
    if (path.empty()) return;
    if (!std::ifstream(path, std::ios::binary).is_open()) return;
    int code = 0;
    std::unique_ptr<TDibImage> copy;
    if (auto list = OpenImageFile(path, &code); list && index >= 0 && index < GetDibImageListCount(list.get())) {
        const TDibImage* page = GetDibImageListPage(list.get(), index);
        // The page belongs to the list, which is freed at the end of this if statement, so the
        // dialog needs a copy of its own.
        copy = CopyDibRect(page, 0, 0, GetDibWidth(page), GetDibHeight(page));
    }
    if (!copy) return;
    // The depth is read before the conversion to black and white below; afterwards it would be 1
    // for every page.
    const int bits = GetDibBitCount(copy.get());
    if (bits > 1) {
        auto bilevel = NewDibImage();
        if (!bilevel || BinarizeDib(bilevel.get(), copy.get(), ComputeAutoThreshold(copy.get())) != 0) return;
        copy = std::move(bilevel);
    }
    CImageInfoDlg dialog;
    dialog.SetImage(copy.get());
    dialog.SetBitCount(bits);
    dialog.SetFileAndPage(path, index + 1);
    dialog.DoModal();
}
