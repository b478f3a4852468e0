#pragma once

#include <QEnterEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPoint>
#include <QRect>

#include <array>
#include <memory>
#include <vector>

#include "platform/qt/ControlBar.h"

class CMDIFrameWnd;
class QMouseEvent;
class CQVToolBox;

// Timer of a button's press that opens its pop-up bar.
constexpr int kPopupTimer = 12;
// The pop-up marker drawn on a button that owns a pop-up bar.
constexpr int kIdbPopupMarker = 334;

// A control of a tool box. Its size is given at construction.
class CQVToolBoxCtrl : public TWnd<QWidget> {
public:
    CQVToolBoxCtrl(int width, int height) : m_width(width), m_height(height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    virtual int GetID() const { return 0; }
    virtual void SetCheck(bool checked) {}
    virtual bool GetCheck() const { return false; }
    virtual void SetHorizontalShape() {}
    virtual void SetVerticalShape() {}
    virtual void OnToolSelected(int id) {}
    virtual void ClosePopups() {}
    virtual CQVToolBox* GetPopupBar() const { return nullptr; }

protected:
    // A right press or release goes to the parent box, at the point in the box's coordinates;
    // true when the event was one.
    bool ForwardRightButton(QMouseEvent* event);

    int m_width;
    int m_height;
};

// A four-state picture button: on release it posts its command id to the main window. It may own
// a pop-up bar that opens after a 500 ms press (at once with Ctrl, a middle press or when the
// pressed pointer leaves it).
class CQVToolBoxBtn : public CQVToolBoxCtrl {
public:
    enum { kNormal = 0, kHover = 1, kDisabled = 2, kChecked = 3 };
    enum { kHoverNone = 0, kHoverOver = 1, kHoverPressed = 3 };

    CQVToolBoxBtn(int width, int height, int normal, int hover, int disabled, int checked);
    ~CQVToolBoxBtn() override;

    void Create(CQVToolBox* parent, int id);
    CQVToolBox* CreatePopupBar(CMDIFrameWnd& frame, int barId);
    void CopyFrom(const CQVToolBoxBtn& other);
    void SetBitmaps(int normal, int hover, int disabled, int checked);
    void PopUp();

    int GetID() const override { return m_commandId; }
    void SetCheck(bool checked) override;
    bool GetCheck() const override { return m_checked; }
    void OnToolSelected(int id) override;
    void ClosePopups() override;
    CQVToolBox* GetPopupBar() const override { return m_popup.get(); }

    int GetHoverState() const { return m_hoverState; }
    bool IsMouseDown() const { return m_mouseDown; }
    const std::array<int, 4>& GetBitmapIds() const { return m_bitmapIds; }
    // The index of the picture the button shows now: 2 disabled, 3 checked, else the hover state.
    int GetPictureIndex() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void OnTimer(int id) override;

private:
    bool IgnoresMouse() const { return !isEnabled() || m_commandId == -1; }
    void Release();
    void LoadBitmaps();

    std::array<int, 4> m_bitmapIds{};
    std::array<QImage, 4> m_bitmaps;
    QImage m_marker;
    int m_hoverState = kHoverNone;
    int m_commandId = 0;
    bool m_checked = false;
    bool m_mouseDown = false;
    std::unique_ptr<CQVToolBox> m_popup;
    CQVToolBox* m_parentBox = nullptr;
};

// A gap between buttons, 10 pixels across the bar's direction.
class CQVToolBoxSeparator : public CQVToolBoxCtrl {
public:
    CQVToolBoxSeparator(int width, int height) : CQVToolBoxCtrl(width, height) {}
    void SetHorizontalShape() override;
    void SetVerticalShape() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A horizontal slider 120 × 16 with a 15 × 16 thumb; a change posts (while dragged: sends) its id.
class CQVToolBoxSlider : public CQVToolBoxCtrl {
public:
    static constexpr int kThumbWidth = 15;
    CQVToolBoxSlider();
    void Create(CQVToolBox* parent, int id);
    virtual void SetPos(int position);
    int GetPos() const { return m_position; }
    void SetRange(int minimum, int maximum);
    int GetID() const override { return m_commandId; }
    int ThumbX() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool m_guard = false;

private:
    int m_commandId = 0;
    bool m_dragging = false;
    bool m_hover = false;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 50;
};

// A control bar that lays out its controls in rows: across by count (docked at the top or bottom)
// or down by width (docked at a side). A box that belongs to a button is that button's pop-up bar.
class CQVToolBox : public CControlBar {
public:
    CQVToolBox();
    ~CQVToolBox() override;

    bool Create(CMDIFrameWnd* frame, uint32_t style, int id);
    CQVToolBoxBtn* AddButton(int id, int normal, int checked, int disabled, int hover);
    // A button of its own size (the Undo and Redo buttons and their drop-downs).
    CQVToolBoxBtn* AddButton(int id, int width, int height, int normal, int checked, int disabled, int hover);
    void AddSeparator();
    // Appends a control made elsewhere (a slider).
    void AdoptControl(std::unique_ptr<CQVToolBoxCtrl> control);
    CQVToolBoxCtrl* FindControl(int id) const;
    void SelectToolButtons(int id);
    void ClosePopups();
    void ShowAt(QPoint screenPoint);
    void Hide();
    void UpdateOwnerButton(CQVToolBoxBtn* button, bool hide);

    void SetDefaultButtonSize(int width, int height) {
        m_buttonWidth = width;
        m_buttonHeight = height;
    }
    int GetDefaultButtonWidth() const { return m_buttonWidth; }
    int GetDefaultButtonHeight() const { return m_buttonHeight; }
    void SetButtonsPerRow(int count) { m_buttonsPerRow = count; }
    CQVToolBoxBtn* GetOwnerButton() const { return m_owner; }
    void SetOwnerButton(CQVToolBoxBtn* owner) { m_owner = owner; }
    CMDIFrameWnd* GetFrame() const { return m_frame; }
    const std::vector<std::unique_ptr<CQVToolBoxCtrl>>& GetControls() const { return m_controls; }
    QRect GetPopupRect() const { return m_popupRect; }
    void SetPopupRect(QRect rect) { m_popupRect = rect; }
    QSize GetLastSize() const { return m_lastSize; }

    QSize CalcFixedLayout(bool stretch, bool horizontal) override;
    QSize CalcDynamicLayout(int length, int mode) override;
    void OnUpdateCmdUI(CMDIFrameWnd* target, bool disableIfNoHandler) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize LayoutByCount();
    QSize LayoutByWidth();

    std::vector<std::unique_ptr<CQVToolBoxCtrl>> m_controls;
    CQVToolBoxBtn* m_owner = nullptr;
    CMDIFrameWnd* m_frame = nullptr;
    QRect m_popupRect;
    QSize m_lastSize{0, 0};
    int m_buttonWidth = 40;
    int m_buttonHeight = 40;
    int m_buttonsPerRow = 0x7FFFFFFF;
};

// Posts a command to the application's main window (nothing without one).
void PostCommandToMainWindow(int id);
