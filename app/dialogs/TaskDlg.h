#pragma once

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>

#include <array>
#include <string>

#include "platform/qt/Dialog.h"
#include "platform/qt/Wnd.h"

class CTaskDlg;

// A 60 × 60 picture button of the task window: normal, pressed and hover pictures; it reports
// entering and leaving to the window and, on release, its id.
class CTaskButton : public TWnd<QWidget> {
public:
    enum { kNormal = 0, kPressed = 1, kHover = 2 };
    static constexpr int kSize = 60;

    bool Create(CTaskDlg* parent, QWidget* window, int id, int x, int y, int normal, int pressed, int hover);
    int GetState() const { return m_state; }
    int GetId() const { return m_id; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CTaskDlg* m_dialog = nullptr;
    int m_id = 0;
    int m_state = kNormal;
    std::array<QImage, 3> m_bitmaps;
};

// The start page: eight ways to begin, each one of the application's commands posted to the main
// window as the page closes.
class CTaskDlg : public CDialog {
public:
    static constexpr int kFirstButton = 100;
    static constexpr int kButtons = 8;
    static constexpr int kFirstLabel = 2110;
    static constexpr int kTitle = 2118;
    static constexpr int kDescription = 1191;
    static constexpr unsigned kMsgButtonHover = 0x401;

    CTaskDlg();
    ~CTaskDlg() override;

    // The command a button posts.
    static int CommandOf(int button);
    CTaskButton* GetButton(int index) { return m_buttons[size_t(index)]; }
    int GetCurrentButton() const { return m_current; }
    std::string GetDescription() const { return m_description; }
    // The posted notice of a button: code 0 entered, 1 left.
    void OnButtonHover(int code, int id);
    void PostButtonHover(int code, int id);
    void PostButtonCommand(int id);
    // Closes the window as its OK does.
    void Close() { OnOK(); }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;

private:
    int m_current = 0;
    // Children of the window, which deletes them.
    std::array<CTaskButton*, kButtons> m_buttons{};
    std::string m_description;
};

// The open task window, or null.
CTaskDlg* GetOpenTaskWindow();
// Closes the open task window (as its OK would); nothing when none is open.
void CloseTaskWindow();
