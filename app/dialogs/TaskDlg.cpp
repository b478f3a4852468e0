/*
 * Shows a page of picture buttons, each standing for an application command. The buttons track the
 * mouse themselves and report to the window through zero-delay timers, so the window acts after
 * the mouse handler has returned. Hovering shows a task's description; a click posts its command
 * to the main window and closes the page. One table, kTasks, drives labels, pictures, descriptions
 * and commands by index. A global pointer names the open window for the rest of the program.
 */
#include "app/dialogs/TaskDlg.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QTimer>

#include "app/palettes/ToolBitmaps.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/StringTable.h"
#include "platform/qt/Frames.h"
#include "platform/qt/QtText.h"

namespace {

// Not an owner: set in OnInitDialog and cleared when the window closes or is destroyed.
CTaskDlg* g_openTaskWindow = nullptr;

struct TTask {
    const char* label;
    int command;
    unsigned description;
    int normal, pressed, hover;
    const char* picture;
};

// The order is significant: entry i belongs to button kFirstButton + i and label kFirstLabel + i,
// and entry 0 is the one tied to the last file's path.
constexpr TTask kTasks[CTaskDlg::kButtons] = {
    {"Recent score", 63529, 63534, 41712, 41713, 41714, "Recent"},
    {"Browse for Files", 32914, 63535, 41697, 41698, 41699, "Browse"},
    {"Scan Music", 32867, 63531, 41721, 41722, 41723, "Scan"},
    {"Recognize Scans", 32863, 63532, 41718, 41719, 41720, "Recog-nize"},
    {"New ENF file", 57600, 63536, 41709, 41710, 41711, "New"},
    {"MIDI to ENF", 63530, 63537, 41706, 41707, 41708, "MIDI to ENF"},
    {"MIDI Record", 32913, 63538, 41703, 41704, 41705, "Record"},
    {"Image Editor", 63528, 63533, 41700, 41701, 41702, "Image"},
};

constexpr int kSettingLastEnfPath = 265;

}  // namespace

CTaskDlg* GetOpenTaskWindow() {
    return g_openTaskWindow;
}

void CloseTaskWindow() {
    if (g_openTaskWindow != nullptr) g_openTaskWindow->Close();
}

// ---- button

bool CTaskButton::Create(CTaskDlg* parent, QWidget* window, int id, int x, int y, int normal, int pressed, int hover) {
    m_dialog = parent;
    m_id = id;
    // Same order as kNormal, kPressed and kHover, because paintEvent uses the state as the index.
    m_bitmaps = {LoadToolBitmap(normal, kSize, kSize), LoadToolBitmap(pressed, kSize, kSize), LoadToolBitmap(hover, kSize, kSize)};
    setParent(window);
    setGeometry(x, y, kSize, kSize);
    // Without tracking, Qt sends moves only while a mouse button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // setParent leaves a widget hidden, so it has to be shown explicitly.
    show();
    return true;
}

void CTaskButton::paintEvent(QPaintEvent*) {
    // Composed off screen over the button colour, then drawn in one step. The inner block ends the
    // painter before the image is used.
    QImage memory(kSize, kSize, QImage::Format_RGB32);
    memory.fill(palette().color(QPalette::Button));
    {
        QPainter painter(&memory);
        DrawTransparentBitmap(painter, 0, 0, kSize, kSize, m_bitmaps[size_t(m_state)]);
    }
    QPainter(this).drawImage(0, 0, memory);
}

void CTaskButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_state = kPressed;
    update();
}

void CTaskButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_state = kHover;
    update();
    if (m_dialog != nullptr) m_dialog->PostButtonCommand(m_id);
}

void CTaskButton::mouseMoveEvent(QMouseEvent* event) {
    // Only the first move after the normal state reports entering; later moves just keep the state
    // current.
    if (m_state == kNormal && m_dialog != nullptr) m_dialog->PostButtonHover(0, m_id);
    m_state = (event->buttons() & Qt::LeftButton) ? kPressed : kHover;
    update();
}

void CTaskButton::leaveEvent(QEvent*) {
    if (m_state == kHover && m_dialog != nullptr) m_dialog->PostButtonHover(1, m_id);
    m_state = kNormal;
    update();
}

// ---- window

CTaskDlg::CTaskDlg() : CDialog("Quavertine Task Window", 300, 200) {
    // The pictures are registered here, before OnInitDialog creates the buttons that load them.
    for (const TTask& task : kTasks) {
        const std::string picture = task.picture;
        // The pressed picture has the checked look.
        RegisterToolBitmaps(task.normal, task.hover, task.normal + 200000, task.pressed, picture);
    }
}

CTaskDlg::~CTaskDlg() {
    // Another task window may have taken the pointer since, so only its own entry is cleared.
    if (g_openTaskWindow == this) g_openTaskWindow = nullptr;
}

// Gives 0 for an id that is no task button, which OnControlCommand takes as "not mine". Button 102
// is index 2 and gives 32867.
int CTaskDlg::CommandOf(int button) {
    const int index = button - kFirstButton;
    return index >= 0 && index < kButtons ? kTasks[index].command : 0;
}

void CTaskDlg::OnCreateControls() {
    AddStatic(kTitle, "Quavertine Task Window", {10, 6, 200, 14});
    AddStatic(0xFFFF, "Choose an action", {10, 22, 200, 10});
    AddButton(IDCANCEL, "X", {282, 4, 14, 12});
    for (int i = 0; i < kButtons; ++i) {
        // Four to a row: entry 5 is column 1, row 1, so its label stands at x 80, y 162.
        const int column = i % 4;
        const int row = i / 4;
        AddStatic(kFirstLabel + i, kTasks[i].label, {8 + column * 72, 92 + row * 70, 68, 10}, Qt::AlignHCenter | Qt::AlignTop);
    }
    AddStatic(kDescription, "", {10, 168, 280, 18});
    // The literal is split because a hex escape takes in all hex digits that follow, and the "C"
    // of "Ctrl" is one.
    AddStatic(0xFFFE, "Open this window any time with \x93" "Ctrl + W\x94", {10, 188, 280, 10});
}

bool CTaskDlg::OnInitDialog() {
    g_openTaskWindow = this;
    if (auto* title = dynamic_cast<QLabel*>(GetDlgItem(kTitle))) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(20);
        font.setBold(true);
        font.setItalic(true);
        title->setFont(font);
    }
    for (int i = 0; i < kButtons; ++i) {
        // Buttons are placed from the label's final pixel geometry: centred on it, and 65 pixels
        // above its top, which leaves 5 below a 60-pixel button.
        const QRect label = GetDlgItem(kFirstLabel + i)->geometry();
        const int x = label.left() + (label.width() - CTaskButton::kSize) / 2;
        const int y = label.top() - 65;
        m_buttons[size_t(i)] = new CTaskButton;
        m_buttons[size_t(i)]->Create(this, GetWindow(), kFirstButton + i, x, y, kTasks[i].normal, kTasks[i].pressed,
                                    kTasks[i].hover);
    }
    m_buttons[0]->setFocus();
    // Without a remembered path there is nothing to reopen, so the first button and its label are
    // hidden.
    const bool noRecent = g_pApp == nullptr || g_pApp->GetInternalString(kSettingLastEnfPath).empty();
    if (noRecent) {
        m_buttons[0]->hide();
        GetDlgItem(kFirstLabel)->hide();
    }
    return true;
}

void CTaskDlg::PostButtonHover(int code, int id) {
    // The window is the timer's context object, so a notice still waiting when the window is
    // destroyed is dropped.
    QTimer::singleShot(0, GetWindow(), [this, code, id]() { OnButtonHover(code, id); });
}

void CTaskDlg::PostButtonCommand(int id) {
    // Delayed because the command closes the dialog, while the button asking for it is still
    // inside its release handler.
    QTimer::singleShot(0, GetWindow(), [this, id]() { OnControlCommand(id); });
}

void CTaskDlg::OnButtonHover(int code, int id) {
    if (code == 0) {
        if (id == m_current) return;
        m_current = id;
        const int index = id - kFirstButton;
        if (index < 0 || index >= kButtons) return;
        m_description = QvLoadString(kTasks[index].description);
        if (id == kFirstButton && g_pApp != nullptr) m_description += "\n" + g_pApp->GetInternalString(kSettingLastEnfPath);
        SetDlgItemText(kDescription, m_description);
    } else if (code == 1) {
        // A late leave from a previous button must not wipe the new text: after entering 101 and
        // then 102, leaving 101 is ignored.
        if (id != m_current) return;
        m_current = 0;
        m_description.clear();
        SetDlgItemText(kDescription, m_description);
    }
}

void CTaskDlg::OnControlCommand(int id) {
    const int command = CommandOf(id);
    if (command == 0) {
        // Ids outside the table, such as the "X" button's IDCANCEL, get the base class's handling.
        CDialog::OnControlCommand(id);
        return;
    }
    if (CWinApp* app = CWinApp::Get(); app != nullptr && app->GetMainWnd() != nullptr) app->GetMainWnd()->PostCommand(command);
    // Cleared before closing, so CloseTaskWindow can no longer reach this window.
    g_openTaskWindow = nullptr;
    EndDialog(0);
}

void CTaskDlg::OnOK() {
    g_openTaskWindow = nullptr;
    CDialog::OnOK();
}

void CTaskDlg::OnCancel() {
    g_openTaskWindow = nullptr;
    CDialog::OnCancel();
}
