#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/Dialog.h"
#include "score/containers/PageTemplates.h"

class QPaintEvent;
class QMouseEvent;

// A scaled picture of a page with its four margins as lines; the lines can be dragged.
class CPagePreviewWnd : public QWidget {
public:
    // Drag modes: which margin lines the pointer is on (two for a corner).
    static constexpr int kDragTop = 0x10;
    static constexpr int kDragBottom = 0x01;
    static constexpr int kDragLeft = 0x20;
    static constexpr int kDragRight = 0x02;

    explicit CPagePreviewWnd(QWidget* parent = nullptr);

    void SetPage(const CPageFormat& layout);
    // The page fitted into the client area (95 %, centred) and its scale in pixels per page unit.
    struct TFit {
        double scale = 0;
        QRect page;
    };
    static TFit Fit(int clientWidth, int clientHeight, int32_t pageWidth, int32_t pageHeight);
    TFit GetFit() const;
    // A client point in page units (truncated).
    QPoint ToPage(QPoint client) const;
    // The margin lines near a point of the page (page units), within an eighth of the page width.
    static int HitTest(const CPageFormat& layout, int32_t x, int32_t y);
    int GetDragMode() const { return m_dragMode; }

    // A drag moved margins of the layout it was given (the new layout).
    std::function<void(const CPageFormat&)> onMarginsDragged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ShowCursorOf(int mode);

    CPageFormat m_layout;
    bool m_background = true;
    int m_dragMode = 0;
    bool m_dragging = false;
};

// Page Setup: one layout of the page-layout library, its name, paper, orientation, page size and
// margins, shown in centimetres or inches and in a preview whose margin lines can be dragged.
class CPageTemplateSettings : public CDialog {
public:
    static constexpr int kTemplateId = 131;
    static constexpr int kIdcWidth = 1152;
    static constexpr int kIdcHeight = 1153;
    static constexpr int kIdcLeft = 1154;
    static constexpr int kIdcRight = 1155;
    static constexpr int kIdcTop = 1156;
    static constexpr int kIdcBottom = 1157;
    // The spin of an edit is its id plus 16.
    static constexpr int kSpinOffset = 16;
    static constexpr int kIdcPaper = 1137;
    static constexpr int kIdcOrientation = 1138;
    static constexpr int kIdcPreview = 1091;
    static constexpr int kIdcName = 1185;
    static constexpr unsigned kStrInches = 52000;
    static constexpr unsigned kStrCentimetres = 52001;

    CPageTemplateSettings(const CPageFormat& layout, bool metric);

    const CPageFormat& GetLayout() const { return m_layout; }
    // The name as typed, read at OK.
    const std::string& GetNameText() const { return m_name; }
    // One step of the spin of an edit: refused beyond the spin's range.
    void StepSpin(int editId, int delta);
    // The range of an edit's spin, in tenths of the shown unit.
    void GetSpinRange(int editId, int& low, int& high) const;
    int GetSpinPosition(int editId) const;
    CPagePreviewWnd* GetPreview() const { return m_preview; }
    // Whether the margins leave room to print.
    bool HasPrintableArea() const;

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnDestroy() override;

private:
    int32_t& Field(int editId);
    double Unit() const;
    void Refresh();
    void ShowValue(int editId);
    void OnTyped(int editId);
    void OnPaper(int index);
    void OnOrientation(int index);
    void ApplyOrientation();
    void UpdatePreview();

    CPageFormat m_layout;
    bool m_metric = false;
    std::string m_name;
    // Bits: 2 an edit's text is being set here, 4 a list's selection is.
    int m_updating = 0;
    CPagePreviewWnd* m_preview = nullptr;
    int m_spin[6] = {};
};

// The page layout editor the Add and Edit buttons of Document Page Setup open on a layout: true
// after OK, with the edited layout and its typed name.
class CPageLayoutEditorDlg {
public:
    static bool EditLayout(CPageFormat& layout);
};
