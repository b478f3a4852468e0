/*
 * Runs the main scan dialog: a prescan shown in a pane where an area can be dragged, and a loop of
 * final scans that fills a fixed list of pages. The prescan yields the skew, a suggested
 * resolution and the selection, which the final scan uses for rotation, settings and frame. An
 * acquisition blocks its caller while Pump keeps the window's events running, so m_scanning bars a
 * second one and Cancel only raises a flag that Pump reports. Work that must wait for the current
 * handler or page goes through Post. The check boxes hold the truth about the options: handlers
 * read them into the members first, and changed members must be written back before the next read.
 */
#include "dialogs/ScanDlg.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPen>
#include <QPoint>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "dialogs/CheckedMessageBox.h"
#include "dialogs/ScanAcquire.h"
#include "dialogs/ScanDialogs.h"
#include "edit/PropertiesOwner.h"
#include "image/DibRotate.h"
#include "image/DibThreshold.h"
#include "image/PageSkew.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

constexpr unsigned kIdsResolutionAdvice = 306;
constexpr unsigned kIdsScanning = 333;
constexpr unsigned kIdsNotReady = 24633;
constexpr unsigned kIdsReset = 24748;
constexpr unsigned kIdsIgnore = 24600;
constexpr int kMinResolution = 150;
constexpr int kMaxResolution = 600;
// SelectionToFrame divides by this to turn prescan pixels into inches, so it must match the
// resolution the prescan was made at.
constexpr int kPrescanDpi = 100;
// The staff line spacing the resolution advice aims for, in the unit EstimatePageSkew reports.
constexpr int kTargetSpacing = 23;

// A grey picture of a page: 1-bit pages through their colour table, 8-bit ones as they are.
QImage PageToImage(const TDibImage* page) {
    if (page == nullptr) return {};
    const int w = GetDibWidth(page);
    const int h = GetDibHeight(page);
    const int bits = GetDibBitCount(page);
    // Other depths give a null image, which ShowPage treats as no page.
    if (w <= 0 || h <= 0 || (bits != 1 && bits != 8)) return {};
    QImage image(w, h, QImage::Format_Grayscale8);
    const TRgbQuad* colours = GetDibColors(page);
    // Used when a 1-bit page has no colour table: 0 bits are white, 1 bits black.
    uint8_t level[2] = {255, 0};
    if (bits == 1 && colours != nullptr)
        for (int i = 0; i < 2; ++i) level[i] = uint8_t((colours[i].rgbRed + colours[i].rgbGreen + colours[i].rgbBlue) / 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = GetDibRow(page, y);
        uint8_t* out = image.scanLine(y);
        // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 and is shifted
        // down by 5.
        for (int x = 0; x < w; ++x) out[x] = bits == 1 ? level[(row[x >> 3] >> (7 - (x & 7))) & 1] : row[x];
    }
    return image;
}

}  // namespace

// Spacing grows in proportion to resolution, so the target is reached at dpi * 23 / spacing, cut
// down to a multiple of 10. At 100 dpi a spacing of 7 gives 328, hence 320; a spacing of 3 gives
// 760, which is limited to 600. A spacing below 1 returns -1 and avoids a division by zero.
int ScanResolutionForSpacing(int dpi, int spacing) {
    if (spacing < 1) return -1;
    return std::clamp(dpi * kTargetSpacing / spacing / 10 * 10, kMinResolution, kMaxResolution);
}

CScanPreview::CScanPreview() {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without tracking, Qt sends moves only while a button is held, and the cursor would not
    // change over the edges of the area.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

// Drops the old selection along with the old picture, so a caller that wants to keep the selection
// must save it first, as OnInvert does. A null page just clears the pane.
void CScanPreview::ShowPage(const TDibImage* page, bool inverted) {
    m_thumbnail = {};
    m_selection = {};
    m_reduction = 1.0;
    QImage image = PageToImage(page);
    if (!image.isNull() && width() > 4 && height() > 4) {
        if (inverted) image.invertPixels();
        m_thumbnail = image.scaled(width() - 4, height() - 4, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Page pixels per thumbnail pixel: a page 850 wide shown 170 wide gives 5.0.
        // SelectionToFrame uses it to get back to page size.
        if (m_thumbnail.width() > 0) m_reduction = double(image.width()) / m_thumbnail.width();
    }
    update();
}

void CScanPreview::SetSelection(const QRect& selection) {
    m_selection = selection;
    update();
}

// Selections are kept relative to the thumbnail, which is centred in the pane; this is the offset
// between the two.
QPoint CScanPreview::Origin() const {
    return {(width() - m_thumbnail.width()) / 2, (height() - m_thumbnail.height()) / 2};
}

// Points outside are pulled to the nearest edge, so a drag that leaves the picture still selects
// up to its border. The upper limit is the width or height itself, one past the last pixel.
QPoint CScanPreview::ToThumbnail(const QPoint& p) const {
    const QPoint q = p - Origin();
    return {std::clamp(q.x(), 0, m_thumbnail.width()), std::clamp(q.y(), 0, m_thumbnail.height())};
}

void CScanPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().dark().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_thumbnail.isNull()) return;
    painter.drawImage(Origin(), m_thumbnail);
    const QRect band = m_selection.normalized();
    if (!band.isEmpty()) {
        painter.setPen(QPen(Qt::blue, 2, Qt::DashLine));
        painter.drawRect(band.translated(Origin()));
    }
}

// Returns the edges near the point as a sum of bits: 1 left, 2 top, 4 right, 8 bottom, so 3 is the
// top left corner. Zero means none, or no selection.
int CScanPreview::HitTestSelection(const QPoint& p) const {
    const QRect s = m_selection.normalized();
    if (s.isEmpty()) return 0;
    const int smaller = std::min(s.width(), s.height()) / 4 * 4;
    // The grab margin is 8 from a shorter side of 32 upwards and a quarter of that side below it:
    // 20 gives 5, 31 gives 7. It stays under half the side, so opposite edges are never hit
    // together.
    const int m = smaller > 28 ? 8 : std::min(s.width(), s.height()) / 4;
    const QRect area(QPoint(0, 0), m_thumbnail.size());
    auto in = [&](const QRect& zone) { return zone.intersected(area).contains(p); };
    // QRect's right and bottom are the last pixels inside, so 1 is added to reach the outer edge.
    const int l = s.left(), t = s.top(), r = s.right() + 1, b = s.bottom() + 1;
    int edges = 0;
    if (in(QRect(QPoint(l - m, t - m), QPoint(l + m, b + m)))) edges |= 1;
    if (in(QRect(QPoint(l - m, t - m), QPoint(r + m, t + m)))) edges |= 2;
    if (in(QRect(QPoint(r - m, t - m), QPoint(r + m, b + m)))) edges |= 4;
    if (in(QRect(QPoint(l - m, b - m), QPoint(r + m, b + m)))) edges |= 8;
    return edges;
}

// Opposite corners share a diagonal: 3 and 12 run from top left to bottom right, 6 and 9 the other
// way.
Qt::CursorShape CScanPreview::CursorForHandles(int edges) {
    switch (edges) {
    case 1: case 4: return Qt::SizeHorCursor;
    case 2: case 8: return Qt::SizeVerCursor;
    case 3: case 12: return Qt::SizeFDiagCursor;
    case 6: case 9: return Qt::SizeBDiagCursor;
    default: return Qt::CrossCursor;
    }
}

void CScanPreview::mousePressEvent(QMouseEvent* event) {
    if (m_thumbnail.isNull() || event->button() != Qt::LeftButton || m_dragging) return;
    const QPoint p = ToThumbnail(event->position().toPoint());
    // Edges near the point are grabbed; elsewhere a new area starts at the point.
    m_grabbed = HitTestSelection(p);
    if (m_grabbed == 0) m_selection = QRect(p, p);
    const QRect s = m_selection.normalized();
    // The drag works on these four edges instead of the rectangle, because they may cross while
    // the mouse moves.
    m_edges[0] = s.left(), m_edges[1] = s.top(), m_edges[2] = s.right(), m_edges[3] = s.bottom();
    m_dragging = true;
    update();
}

void CScanPreview::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = ToThumbnail(event->position().toPoint());
    if (!m_dragging) {
        // With no button held, the move only shows which edges a press would grab.
        if (!m_thumbnail.isNull()) setCursor(CursorForHandles(HitTestSelection(p)));
        return;
    }
    // A new area has all its edges at the starting point; moving only right and bottom keeps that
    // point as the fixed corner.
    const int edges = m_grabbed == 0 ? 4 | 8 : m_grabbed;
    if (edges & 1) m_edges[0] = p.x();
    if (edges & 2) m_edges[1] = p.y();
    if (edges & 4) m_edges[2] = p.x();
    if (edges & 8) m_edges[3] = p.y();
    // Sorting the edges keeps the selection upright after they cross: started at x = 50 and
    // dragged to 30, it spans 30 to 50.
    m_selection = QRect(QPoint(std::min(m_edges[0], m_edges[2]), std::min(m_edges[1], m_edges[3])),
                        QPoint(std::max(m_edges[0], m_edges[2]), std::max(m_edges[1], m_edges[3])));
    update();
}

void CScanPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    // Takes in the position of the release itself; m_dragging must still be set, or the move would
    // only change the cursor.
    mouseMoveEvent(event);
    m_dragging = false;
    m_grabbed = 0;
    update();
    if (onSelectionChanged) onSelectionChanged();
}

CScanDlg::CScanDlg(IPropertiesOwner* settings) : CDialog("Scan", 330, 236), m_settings(settings) {}

// Posted calls and the pump both hold a pointer to this dialog. The flag tells calls still in the
// timer queue to do nothing, and the empty pump ends the other use.
CScanDlg::~CScanDlg() {
    *m_alive = false;
    TWAIN_SetPump({});
}

// Ownership goes to the caller; the dialog is left with empty slots and a count of 0.
std::array<TDibSlot, CScanDlg::kMaxPages> CScanDlg::TakePages() {
    m_pageCount = 0;
    return std::exchange(m_pages, {});
}

// Only finished pages are handed out: the slot being filled lies at m_pageCount and is still out
// of range. The dialog keeps ownership.
const TDibImage* CScanDlg::GetPage(int index) const {
    return index >= 0 && index < m_pageCount ? m_pages[size_t(index)].get() : nullptr;
}

// Falls back to the raw prescan when deskewing is off or no straightened copy could be made.
const TDibImage* CScanDlg::GetDisplayedPrescan() const {
    if (!m_prescanPresent) return nullptr;
    return m_deskew && m_deskewedPrescan ? m_deskewedPrescan.get() : m_rawPrescan.get();
}

void CScanDlg::SetResolution(int dpi) {
    m_resolution = std::clamp(dpi, kMinResolution, kMaxResolution);
    if (!m_autoResolution) m_savedResolution = m_resolution;
    UpdateControls();
}

void CScanDlg::OnCreateControls() {
    m_preview = new CScanPreview;
    AddControl(kPreviewWnd, m_preview, {7, 7, 176, 206});
    AddStatic(-1, "Scanner", {190, 5, 133, 10});
    AddStatic(-1, "Resolution:", {190, 17, 60, 10});
    m_resolutionBar = new QScrollBar(Qt::Horizontal);
    AddControl(kResolutionBar, m_resolutionBar, {190, 28, 133, 10});
    AddStatic(kResolutionText, "", {190, 40, 60, 10});
    AddStatic(-1, "Brightness:", {190, 53, 60, 10});
    m_brightnessBar = new QScrollBar(Qt::Horizontal);
    AddControl(kBrightnessBar, m_brightnessBar, {190, 64, 133, 10});
    AddStatic(kBrightnessText, "", {190, 76, 60, 10});
    AddStatic(-1, "Automatic", {190, 90, 60, 10});
    // Each box acts when clicked.
    auto box = [this](int id, const char* text, TDialogRect rect) {
        QObject::connect(AddCheckBox(id, text, rect), &QAbstractButton::clicked, [this, id]() { OnControlCommand(id); });
    };
    box(kAutoResolution, "&Resolution", {194, 101, 60, 10});
    box(kCropping, "&Cropping", {194, 112, 60, 10});
    box(kAutoPreview, "&Preview", {194, 123, 60, 10});
    AddStatic(-1, "Image processing", {260, 90, 66, 10});
    box(kDeskew, "&Deskew", {264, 101, 60, 10});
    box(kInvert, "&Invert", {264, 112, 60, 10});
    AddButton(kSelectScanner, "Select Scanner", {190, 140, 133, 14});
    AddButton(kResetToDefault, "Reset to &Default", {190, 158, 133, 14});
    AddButton(kPreview, "&Preview", {190, 176, 64, 14});
    AddButton(kFinalScan, "Final &Scan", {259, 176, 64, 14}, true);
    AddButton(IDCANCEL, "Cancel", {259, 196, 64, 14});
    AddStatic(kStatus, "", {7, 219, 316, 10});
    auto scroll = [this](QScrollBar* bar, int id) {
        // Qt emits this after moving the slider position by its own step but before changing the
        // value. OnHScroll works out the dialog's own step, and setting the position again
        // replaces Qt's: a page right from 350 ends at 375.
        QObject::connect(bar, &QAbstractSlider::actionTriggered, [this, bar, id](int action) {
            int code = kThumb;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = kLineRight; break;
            case QAbstractSlider::SliderSingleStepSub: code = kLineLeft; break;
            case QAbstractSlider::SliderPageStepAdd: code = kPageRight; break;
            case QAbstractSlider::SliderPageStepSub: code = kPageLeft; break;
            case QAbstractSlider::SliderToMinimum: code = kLeftEnd; break;
            case QAbstractSlider::SliderToMaximum: code = kRightEnd; break;
            default: break;
            }
            OnHScroll(id, code, bar->sliderPosition());
            bar->setSliderPosition(id == kResolutionBar ? m_resolution : m_brightness);
        });
    };
    scroll(m_resolutionBar, kResolutionBar);
    scroll(m_brightnessBar, kBrightnessBar);
}

bool CScanDlg::OnInitDialog() {
    LoadSettings();
    m_skew = 0.0;
    m_pagesToScan = 1;
    m_pageCount = 0;
    m_prescanPresent = false;
    m_resolutionBar->setRange(kMinResolution, kMaxResolution);
    m_brightnessBar->setRange(-100, 100);
    // Must come before OnDeskew and OnAutoResolution: both read the boxes, and would otherwise
    // replace the loaded options with the boxes' initial state.
    UpdateControls();
    OnDeskew();
    // Cropping needs a prescan to find the content of; ShowPrescan enables the box.
    EnableDlgItem(kCropping, false);
    m_batchRunning = false;
    OnAutoResolution();
    // The first showing prescans by itself when Preview is ticked.
    if (m_autoPreviewPending && m_autoPreview) Post([this]() { OnPreview(); });
    m_autoPreviewPending = false;
    TWAIN_SetPump([this]() { return Pump(); });
    return true;
}

// The child controls go with the window, so the pointers are cleared; methods that can run later
// test m_preview for null. The pump goes too, as it calls into this dialog.
void CScanDlg::OnDestroy() {
    m_preview = nullptr;
    m_resolutionBar = nullptr;
    m_brightnessBar = nullptr;
    TWAIN_SetPump({});
}

// Without a settings store the members keep their values. Stored numbers are brought into range,
// so a resolution of 0 becomes 150.
void CScanDlg::LoadSettings() {
    if (m_settings == nullptr) {
        m_savedResolution = m_resolution;
        return;
    }
    m_resolution = std::clamp(m_settings->GetInternalInt(kSettingResolution), kMinResolution, kMaxResolution);
    m_savedResolution = m_resolution;
    m_brightness = std::clamp(m_settings->GetInternalInt(kSettingBrightness), -100, 100);
    m_storedFlags = m_settings->GetInternalDword(kSettingFlags);
    m_deskew = (m_storedFlags & kFlagDeskew) != 0;
    m_autoPreview = (m_storedFlags & kFlagAutoPreview) != 0;
    m_cropping = (m_storedFlags & kFlagCropping) != 0;
    m_invert = (m_storedFlags & kFlagInvert) != 0;
    m_autoResolution = (m_storedFlags & kFlagAutoResolution) != 0;
    m_nextPagePrompt = (m_storedFlags & kFlagNextPagePrompt) != 0;
}

void CScanDlg::SaveSettings() {
    if (m_settings == nullptr) return;
    // Stores m_savedResolution, not m_resolution, which may hold the automatic suggestion.
    m_settings->SetInternalInt(kSettingResolution, m_savedResolution);
    m_settings->SetInternalInt(kSettingBrightness, m_brightness);
    // The flags are read afresh and only the five bits below are changed, so the other bits in the
    // setting survive.
    uint32_t flags = m_settings->GetInternalDword(kSettingFlags);
    auto put = [&flags](uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    put(kFlagDeskew, m_deskew);
    put(kFlagAutoPreview, m_autoPreview);
    put(kFlagCropping, m_cropping);
    put(kFlagInvert, m_invert);
    put(kFlagAutoResolution, m_autoResolution);
    m_settings->SetInternalDword(kSettingFlags, flags);
}

// Only a stored 1 means black and white; another value, or no settings at all, means grey.
bool CScanDlg::Grey() const {
    return m_settings == nullptr || m_settings->GetInternalInt(kSettingBitDepth) != 1;
}

// Overwrites the option members with the boxes. A member changed in code is lost here unless
// UpdateControls ran in between.
void CScanDlg::ReadControls() {
    if (!IsWindow()) return;
    m_deskew = IsDlgButtonChecked(kDeskew);
    m_autoResolution = IsDlgButtonChecked(kAutoResolution);
    m_autoPreview = IsDlgButtonChecked(kAutoPreview);
    m_cropping = IsDlgButtonChecked(kCropping);
    m_invert = IsDlgButtonChecked(kInvert);
}

void CScanDlg::UpdateControls() {
    if (!IsWindow()) return;
    char text[32];
    std::snprintf(text, sizeof text, "%u dpi", unsigned(m_resolution));
    SetDlgItemText(kResolutionText, text);
    // Zero is shown plain; other values carry a sign and a percent, such as "-25 %".
    if (m_brightness == 0) std::snprintf(text, sizeof text, "0");
    else std::snprintf(text, sizeof text, "%+d %%", m_brightness);
    SetDlgItemText(kBrightnessText, text);
    m_resolutionBar->setSliderPosition(m_resolution);
    m_brightnessBar->setSliderPosition(m_brightness);
    CheckDlgButton(kDeskew, m_deskew);
    CheckDlgButton(kAutoResolution, m_autoResolution);
    CheckDlgButton(kAutoPreview, m_autoPreview);
    CheckDlgButton(kCropping, m_cropping);
    CheckDlgButton(kInvert, m_invert);
}

// Looks at m_scanning, so that flag must be set before the buttons are disabled for a page, or
// Cancel would be disabled as well.
void CScanDlg::EnableButtons(bool enable) {
    for (int id : {kPreview, kFinalScan, kResetToDefault, int(IDCANCEL), kSelectScanner}) EnableDlgItem(id, enable);
    // While a page is read, Cancel stays: it stops the page.
    if (!enable && m_scanning) EnableDlgItem(IDCANCEL, true);
}

// The text is also kept in m_statusText, so it is there without a window.
void CScanDlg::SetStatus(const std::string& text) {
    m_statusText = text;
    if (IsWindow()) SetDlgItemText(kStatus, text);
}

void CScanDlg::Post(std::function<void()> call) {
    // Only while the dialog and its window are there, and never inside a page being read (the
    // events pumped then would start a second acquisition): such a call waits for its end.
    std::weak_ptr<bool> alive = m_alive;
    // A delay of 0 lets the current handler return first; during a page the call looks again every
    // 50 ms.
    QTimer::singleShot(m_scanning ? 50 : 0, [this, alive, call = std::move(call)]() mutable {
        // The flag is tested before IsWindow, since this may be gone by the time the timer fires.
        if (auto a = alive.lock(); !a || !*a || !IsWindow()) return;
        if (m_scanning) Post(std::move(call));
        else call();
    });
}

// Handles events for up to 20 ms between reads. OnCancel can run in here and set the flag, which
// is then returned and stops the page.
bool CScanDlg::Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return m_cancelRequested;
}

// Must run before each acquisition, because the queued settings are dropped after one. A final
// scan takes the selected area, a prescan the whole one.
void CScanDlg::QueueScanSettings(bool prescan, bool wholePage) {
    TWAIN_QueueCapability(kScanCapContrast, 0);
    // The percentage is queued in tenths, so -25 becomes -250.
    TWAIN_QueueCapability(kScanCapBrightness, m_brightness * 10);
    const int dpi = prescan ? kPrescanDpi : m_resolution;
    TWAIN_QueueCapability(kScanCapXResolution, dpi);
    TWAIN_QueueCapability(kScanCapYResolution, dpi);
    TWAIN_QueueCapability(kScanCapBitDepth, Grey() ? 8 : 1);
    const auto frame = prescan || wholePage ? std::array<double, 4>{0, 0, 32767.0, 32767.0} : SelectionToFrame();
    TWAIN_SetScanFrame(frame[0], frame[1], frame[2], frame[3]);
}

// Turns the selected thumbnail pixels into inches on the page, measured from its centre. A
// thumbnail 170 wide with a reduction of 5 is 170 * 5 / 100 = 8.5 inches; a left edge at 34 gives
// 4.25 + (34 - 85) * 0.05 = 1.7. Without a prescan or a selection the whole area is returned.
std::array<double, 4> CScanDlg::SelectionToFrame() const {
    const std::array<double, 4> whole{0, 0, 32767.0, 32767.0};
    if (!m_prescanPresent || m_preview == nullptr || m_preview->GetSelection().isEmpty()) return whole;
    const QRect s = m_preview->GetSelection();
    const int w = m_preview->GetThumbnail().width();
    const int h = m_preview->GetThumbnail().height();
    if (w <= 0 || h <= 0) return whole;
    const double r = m_preview->GetReduction();
    const double pageW = w * r / kPrescanDpi;
    const double pageH = h * r / kPrescanDpi;
    auto across = [&](int x) { return pageW / 2 + (x - (w + 1) / 2) * pageW / w; };
    auto down = [&](int y) { return pageH / 2 + (y - (h + 1) / 2) * pageH / h; };
    // The right and bottom pixels belong to the selection, hence the 1 added. With an odd width
    // the rounded centre puts x = 0 slightly below zero, so the results are held within the page.
    return {std::max(0.0, across(s.left())), std::max(0.0, down(s.top())), std::min(pageW, across(s.right() + 1)),
            std::min(pageH, down(s.bottom() + 1))};
}

void CScanDlg::OnPreview() {
    // The pump handles events during a page, so this can be called while an acquisition is still
    // running.
    if (m_scanning) return;
    ReadControls();
    m_skew = 0.0;
    // The old prescan goes first, so a failed or cancelled one leaves none behind that could set
    // the frame.
    FreePrescan();
    SetStatus("Initializing scanner ...");
    QueueScanSettings(true, true);
    SetStatus(" Prescanning image ...");
    m_scanning = true;
    m_cancelRequested = false;
    EnableButtons(false);
    TDibSlot prescan;
    const bool ok = TWAIN_AcquireToImage(prescan, Grey()) == 0 && prescan;
    m_scanning = false;
    m_cancelRequested = false;
    if (ok && !IsDibHandleBlank(&prescan)) {
        // The prescan is kept at 1 bit; a grey one is converted with a threshold computed from the
        // page itself.
        if (GetDibBitCount(prescan.get()) == 8) ConvertDibToBilevel(&prescan, ComputeAutoThreshold(prescan.get()));
        m_rawPrescan = std::move(prescan);
        SetStatus("");
        EnableButtons(true);
        ShowPrescan();
        return;
    }
    // Reads the flag and clears it, so it does not count against the next acquisition.
    const bool cancelled = TWAIN_WasCancelled(1) != 0;
    EnableButtons(true);
    // A page arrived but was blank: that is a question for the user, not a scanner error.
    if (ok) {
        SetStatus("");
        CheckBlankPrescan();
        return;
    }
    SetStatus(cancelled ? "" : ScanStatusText(TWAIN_GetLastStatus()));
    if (!cancelled) QvMessageBox(kIdsNotReady, {}, qvmb::kOk | qvmb::kIconInformation);
}

// Each answer is posted, so it runs after the OnPreview that asked has returned. The 1 stored for
// black and white is what Grey reads in the repeated prescan.
bool CScanDlg::CheckBlankPrescan() {
    CScanBlankPageDlg blank;
    const int answer = blank.DoModal();
    if (answer == IDOK) {
        Post([this]() { OnControlCommand(kSelectScanner); });
    } else if (answer == CScanBlankPageDlg::kScanBw) {
        if (m_settings != nullptr) m_settings->SetInternalInt(kSettingBitDepth, 1);
        Post([this]() { OnPreview(); });
    } else {
        Post([this]() { OnCancel(); });
    }
    return true;
}

void CScanDlg::ShowPrescan() {
    m_deskewedPrescan.reset();
    auto copy = NewDibImage();
    m_suggested = m_resolution;
    // The estimate and the rotation work on a copy, so the raw prescan remains for when deskewing
    // is switched off.
    if (copy && CopyDibImage(copy.get(), m_rawPrescan.get()) == 0) {
        int spacing = 0;
        m_skew = EstimatePageSkew(&copy, 1, &spacing, m_resolution);
        if (spacing >= 1) {
            m_suggested = ScanResolutionForSpacing(kPrescanDpi, spacing);
            EnableDlgItem(kAutoResolution, true);
        } else {
            EnableDlgItem(kAutoResolution, false);
            // No spacing was found, so there is nothing to suggest and the option is taken away.
            // UpdateControls below must clear the box before OnAutoResolution reads it, or the
            // tick would come back.
            m_autoResolution = false;
        }
        UpdateControls();
        // Also with automatic resolution switched off: the resolution bar is the user's again.
        OnAutoResolution();
        m_deskewedPrescan = std::move(copy);
        if (m_skew != 0.0) RotateDibHandle(&m_deskewedPrescan, m_skew, 0);
    }
    // Set before showing: GetDisplayedPrescan returns null and OnCropping finds no content without
    // it. OnCropping comes last because showing a page clears the selection.
    m_prescanPresent = true;
    EnableDlgItem(kCropping, true);
    ShowDisplayedPrescan();
    OnCropping();
}

void CScanDlg::ShowDisplayedPrescan() {
    if (m_preview != nullptr) m_preview->ShowPage(GetDisplayedPrescan(), m_invert);
}

// Switches between the suggestion and the saved resolution, and leaves the bar usable only for the
// latter.
void CScanDlg::OnAutoResolution() {
    ReadControls();
    m_resolution = m_autoResolution && m_suggested > 0 ? m_suggested : std::max(m_savedResolution, kMinResolution);
    UpdateControls();
    EnableDlgItem(kResolutionBar, !m_autoResolution);
    EnableDlgItem(kResolutionText, !m_autoResolution);
}

void CScanDlg::OnHScroll(int bar, int code, int position) {
    if (bar == kResolutionBar) {
        int v = m_resolution;
        switch (code) {
        case kLineLeft: case kLeftEnd: v -= 1; break;
        case kLineRight: case kRightEnd: v += 1; break;
        // Page steps land on multiples of 25: from 310, left goes to 300 and right to 325; from
        // 300, left goes to 275.
        case kPageLeft: v = (v + 24) / 25 * 25 - 25; break;
        case kPageRight: v = (v / 25 + 1) * 25; break;
        default: v = position; break;
        }
        m_resolution = std::clamp(v, kMinResolution, kMaxResolution);
        // A resolution set with the bar becomes the one OnAutoResolution returns to.
        m_savedResolution = m_resolution;
    } else if (bar == kBrightnessBar) {
        int v = m_brightness;
        switch (code) {
        case kLineLeft: case kLeftEnd: v -= 1; break;
        case kLineRight: case kRightEnd: v += 1; break;
        case kPageLeft: v -= 10; break;
        case kPageRight: v += 10; break;
        default: v = position; break;
        }
        m_brightness = std::clamp(v, -100, 100);
    }
    UpdateControls();
}

void CScanDlg::OnResetToDefault() {
    // Reads the boxes first so that options not reset here, such as Invert and Preview, keep their
    // current ticks through UpdateControls.
    ReadControls();
    m_resolution = 350;
    m_savedResolution = 350;
    m_brightness = -25;
    m_deskew = true;
    m_cropping = true;
    m_nextPagePrompt = true;
    UpdateControls();
    // The new values are in the boxes by now, which these handlers read. OnDeskew shows the
    // prescan again and so clears the selection; OnCropping then finds it anew.
    OnDeskew();
    OnCropping();
    OnAutoResolution();
}

// Both versions of the prescan are kept, so switching needs no new rotation. Showing the other one
// drops the selection.
void CScanDlg::OnDeskew() {
    ReadControls();
    if (m_prescanPresent) ShowDisplayedPrescan();
}

// Replaces the selection, also one drawn by hand, with the smallest box around the pixels darker
// than 128. With cropping off it is just cleared, and the whole page is scanned.
void CScanDlg::OnCropping() {
    ReadControls();
    if (m_preview == nullptr) return;
    m_preview->SetSelection({});
    // The content of the page: everything but the paper around the ink.
    if (m_prescanPresent && m_cropping) {
        const QImage& t = m_preview->GetThumbnail();
        // Starts as an inside-out box: if no dark pixel is found, right stays below left and
        // nothing is selected.
        int left = t.width(), top = t.height(), right = -1, bottom = -1;
        for (int y = 0; y < t.height(); ++y) {
            const uint8_t* row = t.constScanLine(y);
            for (int x = 0; x < t.width(); ++x)
                if (row[x] < 128) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
        if (right >= left && bottom >= top) m_preview->SetSelection(QRect(QPoint(left, top), QPoint(right, bottom)));
    }
}

void CScanDlg::OnInvert() {
    ReadControls();
    if (m_prescanPresent) {
        // Showing the page clears the selection; inverting does not change the thumbnail's size,
        // so the old rectangle still fits.
        const QRect selection = m_preview->GetSelection();
        ShowDisplayedPrescan();
        m_preview->SetSelection(selection);
    }
}

// Afterwards SelectionToFrame returns the whole area. m_skew is left alone on purpose: OnFinalScan
// calls this before it rotates the page by that angle.
void CScanDlg::FreePrescan() {
    if (m_preview != nullptr) m_preview->ShowPage(nullptr, false);
    m_rawPrescan.reset();
    m_deskewedPrescan.reset();
    m_prescanPresent = false;
}

// Empties the slots from index on and lowers the count to match; an index of 0 or less drops every
// page.
void CScanDlg::DeletePagesFrom(int index) {
    for (int i = std::max(index, 0); i < kMaxPages; ++i) m_pages[size_t(i)].reset();
    m_pageCount = std::min(m_pageCount, std::max(index, 0));
}

void CScanDlg::OnFinalScan() {
    if (m_scanning) return;
    ReadControls();
    if (m_pagesToScan < 1 || m_pagesToScan > kMaxPages) return;
    if (m_pageCount >= kMaxPages) return;
    SetStatus("Initializing scanner ...");
    QueueScanSettings(false, false);
    SetStatus("");
    m_scanning = true;
    m_cancelRequested = false;
    EnableButtons(false);
    // Only a new batch starts at page 0. After Next Page, Retry or a change of resolution the
    // batch is still running, and the page goes to the next free slot.
    if (!m_batchRunning) {
        m_batchTotal = m_pagesToScan;
        m_pageCount = 0;
        m_batchRunning = true;
    }
    // Limits the batch to the room left: with 2 pages read and 1 to scan the total is 3, shown as
    // "page 3 of 3".
    m_batchTotal = std::min(m_pageCount + m_pagesToScan, kMaxPages);
    m_pagesToScan = m_batchTotal - m_pageCount;
    char status[96];
    if (m_batchTotal == 1) std::snprintf(status, sizeof status, " Scanning image ...");
    else std::snprintf(status, sizeof status, " Scanning image (page %u of %u) ...", unsigned(m_pageCount + 1),
                       unsigned(m_batchTotal));
    SetStatus(status);
    // The page is read straight into its slot but counts only once m_pageCount is raised below, so
    // a repeated scan uses the same slot.
    TDibSlot& slot = m_pages[size_t(m_pageCount)];
    const bool ok = TWAIN_AcquireToImage(slot, Grey()) == 0 && slot;
    m_scanning = false;
    m_cancelRequested = false;
    if (ok) {
        // Resolution advice from the page's staff lines (a 1-bit copy of a grey page).
        auto copy = NewDibImage();
        if (!m_autoResolution) m_savedResolution = m_resolution;
        if (copy && CopyDibImage(copy.get(), slot.get()) == 0) {
            if (GetDibBitCount(copy.get()) == 8) ConvertDibToBilevel(&copy, ComputeAutoThreshold(copy.get()));
            int spacing = 0;
            EstimatePageSkew(&copy, 1, &spacing, m_resolution);
            // Advice is considered only for a spacing below 19 or above 27. At 300 dpi a spacing
            // of 15 suggests 460.
            if (spacing > 0 && std::abs(spacing - kTargetSpacing) > 4) {
                const int v = ScanResolutionForSpacing(m_resolution, spacing);
                // No question for a change of 10 dpi or less, nor after two accepted changes, so
                // the rescans cannot go on endlessly.
                if (std::abs(v - m_resolution) <= 10 || m_warningCount >= 2) {
                    m_warningCount = 0;
                } else {
                    char text[256];
                    // The loaded string is itself the format and takes the suggested dpi as its
                    // one number.
                    std::snprintf(text, sizeof text, QvLoadString(kIdsResolutionAdvice).c_str(), v);
                    CCheckedMessageBox box;
                    if (box.ShowQuestion(kIdsScanning, text, kIdsReset, kIdsIgnore) == CCheckedMessageBox::kIdYes) {
                        ++m_warningCount;
                        m_resolution = v;
                        m_savedResolution = v;
                        UpdateControls();
                        // The page is given up and scanned again at the new resolution.
                        // m_batchRunning stays set, so the posted call fills the same slot.
                        slot.reset();
                        Post([this]() { OnFinalScan(); });
                        return;
                    }
                }
            }
        }
    }
    EnableDlgItem(kCropping, m_prescanPresent);
    SetStatus("");
    if (!ok) {
        const bool cancelled = TWAIN_WasCancelled(1) != 0;
        const EScanStatus why = TWAIN_GetLastStatus();
        slot.reset();
        if (!cancelled) SetStatus(ScanStatusText(why));
        // A cancelled page asks nothing. That, or an answer other than Retry, drops the pages read
        // so far and closes the dialog; Retry scans the same slot again.
        if (cancelled || QvMessageBox(kIdsNotReady, {}, qvmb::kRetryCancel | qvmb::kIconInformation) != qvmb::kIdRetry) {
            m_batchRunning = false;
            DeletePagesFrom(0);
            EnableButtons(true);
            Post([this]() { EndDialog(IDCANCEL); });
            return;
        }
        EnableButtons(true);
        Post([this]() { OnFinalScan(); });
        return;
    }
    // The prescan and its selection belonged to this page, so the next one starts without them.
    FreePrescan();
    if (m_deskew) {
        SetStatus(" Deskewing page image ...");
        // Turns the page by the angle found in the prescan; the estimate made above on the final
        // page served only for the spacing.
        if (m_skew != 0.0) RotateDibHandle(&slot, m_skew, 0);
        SetStatus("");
    }
    if (m_invert) InvertDibHandle(&slot);
    // Set last, on the page that rotation and inversion left in the slot.
    SetDibXPelsPerMeter(slot.get(), DpiToPelsPerMeterInt(m_resolution));
    SetDibYPelsPerMeter(slot.get(), DpiToPelsPerMeterInt(m_resolution));
    ++m_pageCount;
    // Without the prompt the count runs down to the end of the batch; with it, the user decides
    // when the batch ends.
    if (!m_nextPagePrompt) --m_pagesToScan;
    UpdateControls();
    // A full list ends the batch: there is no room for another page.
    if ((m_pageCount >= m_batchTotal && !m_nextPagePrompt) || m_pageCount >= kMaxPages) {
        m_batchRunning = false;
        EnableButtons(true);
        SaveSettings();
        EndDialog(IDOK);
        return;
    }
    CScanNextPage next(m_pageCount);
    const int answer = next.DoModal();
    if (answer == IDOK) {
        // Next Page returns to the dialog with the batch still running; the next Final Scan adds
        // to the list.
        EnableButtons(true);
        if (m_autoPreview) OnPreview();
    } else if (answer == CScanNextPage::kFinish) {
        m_batchRunning = false;
        EnableButtons(true);
        SaveSettings();
        EndDialog(IDOK);
    } else {
        // Cancel here throws away the pages but leaves the dialog open for a new batch.
        m_batchRunning = false;
        DeletePagesFrom(0);
        m_pagesToScan = 1;
        EnableButtons(true);
    }
}

void CScanDlg::OnControlCommand(int id) {
    switch (id) {
    case kFinalScan: OnFinalScan(); return;
    case kPreview: OnPreview(); return;
    case kResetToDefault: OnResetToDefault(); return;
    case kDeskew: OnDeskew(); return;
    case kCropping: OnCropping(); return;
    case kInvert: OnInvert(); return;
    case kAutoResolution: OnAutoResolution(); return;
    case kAutoPreview: ReadControls(); return;
    case kSelectScanner:
        // A handler that was set replaces the standard choice of a scanner.
        if (m_selectScanner) m_selectScanner();
        else SelectScannerSource(m_settings);
        return;
    default: CDialog::OnControlCommand(id);
    }
}

// OK starts a scan and does not close the dialog; OnFinalScan ends it with IDOK once the batch is
// done.
void CScanDlg::OnOK() {
    OnFinalScan();
}

void CScanDlg::OnCancel() {
    if (m_scanning) {
        // The acquisition is still on the stack and writing to a slot, so the dialog must not
        // close here. The flag stops the page through Pump, and the method that started it does
        // the rest.
        m_cancelRequested = true;
        return;
    }
    // Closing this way does not call SaveSettings, so changes made in the dialog are not stored.
    FreePrescan();
    DeletePagesFrom(0);
    m_batchRunning = false;
    EndDialog(IDCANCEL);
}
