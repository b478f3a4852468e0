#pragma once

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "image/DibImage.h"
#include "platform/qt/Dialog.h"

class IPropertiesOwner;
class QScrollBar;

// The preview of the scan dialog: the prescan scaled to fit, with the marked area as a band drawn
// by dragging the left button. The selection is in pixels of the shown thumbnail.
class CScanPreview : public QWidget {
public:
    CScanPreview();
    // Shows the page (none: empty); `inverted` shows it the other way round.
    void ShowPage(const TDibImage* page, bool inverted);
    bool HasPage() const { return !m_thumbnail.isNull(); }
    const QImage& GetThumbnail() const { return m_thumbnail; }
    // How many page pixels one thumbnail pixel stands for.
    double GetReduction() const { return m_reduction; }
    QRect GetSelection() const { return m_selection.normalized(); }
    void SetSelection(const QRect& selection);
    std::function<void()> onSelectionChanged;
    // The edges of the selection near a point (thumbnail pixels): 1 left, 2 top, 4 right, 8 bottom,
    // within a margin of 8 pixels (a quarter of the smaller side for a small selection); 0 for none.
    int HitTestSelection(const QPoint& p) const;
    // The cursor for grabbed edges: sizing across or along, diagonal, or the cross.
    static Qt::CursorShape CursorForHandles(int edges);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint ToThumbnail(const QPoint& p) const;
    QPoint Origin() const;
    QImage m_thumbnail;
    double m_reduction = 1.0;
    QRect m_selection;
    bool m_dragging = false;
    int m_grabbed = 0;
    // The edges while dragging (left, top, right, bottom), not yet ordered.
    int m_edges[4] = {0, 0, 0, 0};
};

// The Scan dialog: prescans a page at 100 dpi, shows it with its skew and a proposed resolution,
// marks an area, and scans up to 32 pages at the chosen resolution and brightness, deskewed and
// inverted as asked. IDOK leaves the pages in the dialog for the caller (TakePages).
class CScanDlg : public CDialog {
public:
    static constexpr int kMaxPages = 32;
    // Controls and commands.
    static constexpr int kFinalScan = 1024;
    static constexpr int kPreview = 1025;
    static constexpr int kResetToDefault = 1026;
    static constexpr int kDeskew = 1040;
    static constexpr int kAutoPreview = 1041;
    static constexpr int kCropping = 1042;
    static constexpr int kInvert = 1043;
    static constexpr int kAutoResolution = 1045;
    static constexpr int kPreviewWnd = 1088;
    static constexpr int kResolutionText = 1089;
    static constexpr int kStatus = 1094;
    static constexpr int kBrightnessText = 1097;
    static constexpr int kResolutionBar = 1169;
    static constexpr int kBrightnessBar = 1170;
    static constexpr int kSelectScanner = 2122;
    // Settings.
    static constexpr int kSettingFlags = 208;
    static constexpr int kSettingResolution = 209;
    static constexpr int kSettingBrightness = 210;
    static constexpr int kSettingBitDepth = 216;
    // Bits of setting 208.
    static constexpr uint32_t kFlagDeskew = 1u << 1;
    static constexpr uint32_t kFlagAutoPreview = 1u << 2;
    static constexpr uint32_t kFlagCropping = 1u << 4;
    static constexpr uint32_t kFlagInvert = 1u << 5;
    static constexpr uint32_t kFlagAutoResolution = 1u << 7;
    static constexpr uint32_t kFlagNextPagePrompt = 1u << 8;

    explicit CScanDlg(IPropertiesOwner* settings);
    ~CScanDlg() override;

    // The scanned pages, which then belong to the caller.
    std::array<TDibSlot, kMaxPages> TakePages();
    int GetPageCount() const { return m_pageCount; }
    const TDibImage* GetPage(int index) const;
    const TDibImage* GetDisplayedPrescan() const;
    double GetSkew() const { return m_skew; }
    int GetSuggestedResolution() const { return m_suggested; }
    int GetResolution() const { return m_resolution; }
    bool IsAutoResolution() const { return m_autoResolution; }
    void SetResolution(int dpi);
    bool IsBatchRunning() const { return m_batchRunning; }
    CScanPreview* GetPreview() const { return m_preview; }
    const std::string& GetStatusText() const { return m_statusText; }
    // The scan frame in inches from the marked area (the whole area without one).
    std::array<double, 4> SelectionToFrame() const;
    // The Select Scanner button's command (the application's); none: the dialog's own list.
    void SetSelectScannerCommand(std::function<void()> command) { m_selectScanner = std::move(command); }

    void OnPreview();
    void OnFinalScan();
    void OnResetToDefault();
    void OnDeskew();
    void OnCropping();
    void OnInvert();
    void OnAutoResolution();
    // A step of a scroll bar: kLineLeft, kLineRight, kPageLeft, kPageRight, or kThumb with its place.
    enum { kLineLeft, kLineRight, kPageLeft, kPageRight, kLeftEnd, kRightEnd, kThumb };
    void OnHScroll(int bar, int code, int position);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    // Enter presses the default button, Final Scan; the dialog ends with IDOK only with its pages.
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void LoadSettings();
    void SaveSettings();
    void ReadControls();
    void UpdateControls();
    void EnableButtons(bool enable);
    void SetStatus(const std::string& text);
    void QueueScanSettings(bool prescan, bool wholePage);
    bool CheckBlankPrescan();
    void ShowPrescan();
    void FreePrescan();
    void DeletePagesFrom(int index);
    void ShowDisplayedPrescan();
    bool Grey() const;
    void Post(std::function<void()> call);
    // Runs between reads of a page: the window's events; true once Cancel was pressed.
    bool Pump();

    IPropertiesOwner* m_settings;
    std::array<TDibSlot, kMaxPages> m_pages;
    int m_pageCount = 0;
    TDibSlot m_rawPrescan;
    TDibSlot m_deskewedPrescan;
    bool m_prescanPresent = false;
    double m_skew = 0.0;
    bool m_autoPreviewPending = true;
    bool m_batchRunning = false;
    int m_batchTotal = 0;
    int m_pagesToScan = 1;
    int m_suggested = -1;
    int m_savedResolution = 0;
    int m_warningCount = 0;
    int m_resolution = 350;
    int m_brightness = -25;
    bool m_deskew = true;
    bool m_autoResolution = false;
    bool m_nextPagePrompt = true;
    bool m_autoPreview = false;
    bool m_cropping = true;
    bool m_invert = false;
    bool m_scanning = false;
    bool m_cancelRequested = false;
    uint32_t m_storedFlags = 0;
    std::string m_statusText;
    CScanPreview* m_preview = nullptr;
    QScrollBar* m_resolutionBar = nullptr;
    QScrollBar* m_brightnessBar = nullptr;
    std::function<void()> m_selectScanner;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The suggested resolution for a page whose staff lines lie `spacing` pixels apart at `dpi`:
// the one giving 23 pixels, in tens, within 150 to 600.
int ScanResolutionForSpacing(int dpi, int spacing);
