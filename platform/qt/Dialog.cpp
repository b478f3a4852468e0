/*
 * Runs dialogs whose object outlives its Qt window. MakeWindow measures the font first, because
 * controls are placed through MapDialogRect, then lets the subclass add its controls, which are
 * found by id from then on. Buttons, keys and the close box lead back to OnOK, OnCancel or a
 * command handler. EndDialog hides the window and stops the loop in DoModal, which then destroys
 * the window and answers the result.
 */
#include "platform/qt/Dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>
#include <QSpinBox>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/qt/QtText.h"

namespace {

// The dialog fonts come from their files, never from the system's font configuration.
QString LoadDialogFontFamily(const std::string& family) {
    // Keeps the resolved name of each family, so a font file is registered once. Without a usable
    // file the name asked for is kept.
    static std::map<std::string, QString> loaded;
    const auto it = loaded.find(family);
    if (it != loaded.end()) return it->second;
    QString result = QString::fromStdString(family);
    if (family == "Liberation Sans") {
        for (const char* dir : {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation"}) {
            const std::string file = std::string(dir) + "/LiberationSans-Regular.ttf";
            if (!std::filesystem::exists(file)) continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) result = families.front();
            // The first file that exists settles the search, even if it yields no family.
            break;
        }
    }
    loaded[family] = result;
    return result;
}

}  // namespace

// The pixel size is the points times 96/72, rounded up, less one: 8 points give 10.67, so 11 - 1 =
// 10, while 9 points give exactly 12, so 11.
CDialog::CDialog(std::string caption, int widthUnits, int heightUnits, std::string fontFamily, int fontPoints)
    : m_caption(std::move(caption)), m_widthUnits(widthUnits), m_heightUnits(heightUnits) {
    m_font = QFont(LoadDialogFontFamily(fontFamily));
    // 8 points at 96 dots per inch, fixed so the dialog looks the same on every screen.
    m_font.setPixelSize(fontPoints * 96 / 72 + (fontPoints * 96 % 72 != 0 ? 1 : 0) - 1);
    m_font.setHintingPreference(QFont::PreferNoHinting);
}

// The subclass part is already gone here, so its OnDestroy is not reached; a subclass that needs
// it must call DestroyWindow earlier.
CDialog::~CDialog() {
    DestroyWindow();
}

// A unit is a quarter of m_baseX across and an eighth of m_baseY down, cut to whole pixels. With
// bases 6 and 13, a size of 50 by 14 units becomes 75 by 22.
QRect CDialog::MapDialogRect(const TDialogRect& rect) const {
    return QRect(rect.x * m_baseX / 4, rect.y * m_baseY / 8, rect.w * m_baseX / 4, rect.h * m_baseY / 8);
}

bool CDialog::MakeWindow() {
    if (m_window) return true;
    if (QApplication::instance() == nullptr) return false;
    m_window = std::make_unique<CDialogWindow>(*this);
    m_window->setFont(m_font);
    const QFontMetrics metrics(m_font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average letter width, rounded: 52 letters 290 wide give 290 / 26 = 11, then (11 + 1) / 2
    // = 6.
    m_baseX = (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2;
    m_baseY = metrics.height();
    m_window->setWindowTitle(QvText(m_caption));
    const QRect size = MapDialogRect({0, 0, m_widthUnits, m_heightUnits});
    m_window->setFixedSize(size.width(), size.height());
    m_controls.clear();
    OnCreateControls();
    m_mnemonicLabel = nullptr;
    // A refusal drops the window again. OnDestroy comes before the reset, while the controls still
    // exist.
    if (!OnInitDialog()) {
        OnDestroy();
        m_window.reset();
        return false;
    }
    return true;
}

// Modal dialogs can nest; the innermost is last.
static std::vector<CDialog*>& RunningModals() {
    static std::vector<CDialog*> running;
    return running;
}

CDialog* CDialog::GetRunningModal() {
    return RunningModals().empty() ? nullptr : RunningModals().back();
}

static CDialog::TModalHook& ModalHook() {
    static CDialog::TModalHook hook;
    return hook;
}

// The caller gets the earlier hook back and can restore it later.
CDialog::TModalHook CDialog::SetModalHook(TModalHook hook) {
    TModalHook previous = std::move(ModalHook());
    ModalHook() = std::move(hook);
    return previous;
}

int CDialog::DoModal() {
    // The hook is asked before DoModal makes a window. If it answers without setting a result, the
    // result is IDCANCEL.
    if (ModalHook()) {
        int answer = IDCANCEL;
        if (ModalHook()(*this, answer)) return answer;
    }
    m_result = IDCANCEL;
    m_ended = false;
    // -1 tells a window that could not be made from IDOK and IDCANCEL.
    if (!MakeWindow()) return -1;
    // Our own loop: it ends with EndDialog also while the window was never shown.
    m_window->setWindowModality(Qt::ApplicationModal);
    RunningModals().push_back(this);
    QEventLoop loop;
    m_loop = &loop;
    m_window->show();
    // EndDialog may come during show, for instance from OnShowing. A loop forgets an exit
    // requested before exec, so m_ended skips it.
    if (!m_ended) loop.exec(QEventLoop::DialogExec);
    // The loop is a local; a later EndDialog must not reach it.
    m_loop = nullptr;
    m_ended = false;
    RunningModals().pop_back();
    // Copied first, since OnDestroy may be overridden and could change m_result.
    const int result = m_result;
    DestroyWindow();
    return result;
}

bool CDialog::Create(bool visible) {
    if (!MakeWindow()) return false;
    if (visible) m_window->show();
    return true;
}

void CDialog::EndDialog(int result) {
    m_result = result;
    if (m_window) m_window->QDialog::setVisible(false);
    // A modeless dialog has no loop and is just hidden; its window stays until DestroyWindow.
    if (m_loop != nullptr) {
        m_ended = true;
        m_loop->exit(result);
    }
}

void CDialog::DestroyWindow() {
    if (!m_window) return;
    // The window is still set here, so OnDestroy can read the controls but must not call
    // DestroyWindow, which would recurse. The pointer is moved out before hiding, so calls made
    // from then on find no window.
    OnDestroy();
    std::unique_ptr<CDialogWindow> window = std::move(m_window);
    window->hide();
    m_controls.clear();
}

QDialog* CDialog::GetWindow() const {
    return m_window.get();
}

void CDialog::ShowWindow(bool show) {
    // Showing passes through OnShowing, which may refuse it.
    if (m_window) m_window->setVisible(show);
}

void CDialog::MoveWindow(int x, int y, int width, int height) {
    if (!m_window) return;
    m_window->setFixedSize(width, height);
    m_window->move(x, y);
}

void CDialog::SetCaption(const std::string& caption) {
    m_caption = caption;
    if (m_window) m_window->setWindowTitle(QvText(caption));
}

QWidget* CDialog::GetDlgItem(int id) const {
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// An unknown id changes nothing, as a null pointer fails each cast. A spin box reads the text as a
// number, so "abc" counts as 0, held to its range.
void CDialog::SetDlgItemText(int id, const std::string& text) {
    QWidget* control = GetDlgItem(id);
    if (auto* label = dynamic_cast<QLabel*>(control)) label->setText(QvText(text));
    else if (auto* edit = dynamic_cast<QLineEdit*>(control)) edit->setText(QvText(text));
    else if (auto* spin = dynamic_cast<QSpinBox*>(control)) spin->setValue(QvText(text).toInt());
    else if (auto* button = dynamic_cast<QAbstractButton*>(control)) button->setText(QvText(text));
}

std::string CDialog::GetDlgItemText(int id) const {
    QWidget* control = GetDlgItem(id);
    if (auto* label = dynamic_cast<QLabel*>(control)) return QvFromQt(label->text());
    if (auto* edit = dynamic_cast<QLineEdit*>(control)) return QvFromQt(edit->text());
    // Leaves out any prefix or suffix, so GetDlgItemInt can parse the number.
    if (auto* spin = dynamic_cast<QSpinBox*>(control)) return QvFromQt(spin->cleanText());
    if (auto* button = dynamic_cast<QAbstractButton*>(control)) return QvFromQt(button->text());
    if (auto* combo = dynamic_cast<QComboBox*>(control)) return QvFromQt(combo->currentText());
    return {};
}

bool CDialog::GetDlgItemInt(int id, int& value) const {
    bool ok = false;
    const int read = QString::fromStdString(GetDlgItemText(id)).trimmed().toInt(&ok);
    // The value is left alone on failure: " 42 " reads as 42, while "4.5" and an empty text fail.
    if (ok) value = read;
    return ok;
}

void CDialog::SetDlgItemInt(int id, int value) {
    if (auto* spin = dynamic_cast<QSpinBox*>(GetDlgItem(id))) {
        spin->setValue(value);
        return;
    }
    SetDlgItemText(id, std::to_string(value));
}

bool CDialog::IsDlgButtonChecked(int id) const {
    auto* button = dynamic_cast<QAbstractButton*>(GetDlgItem(id));
    return button != nullptr && button->isChecked();
}

void CDialog::CheckDlgButton(int id, bool checked) {
    if (auto* button = dynamic_cast<QAbstractButton*>(GetDlgItem(id))) button->setChecked(checked);
}

void CDialog::EnableDlgItem(int id, bool enable) {
    if (QWidget* control = GetDlgItem(id)) control->setEnabled(enable);
}

bool CDialog::IsDlgItemEnabled(int id) const {
    QWidget* control = GetDlgItem(id);
    return control != nullptr && control->isEnabled();
}

void CDialog::ClickDlgButton(int id) {
    auto* button = dynamic_cast<QAbstractButton*>(GetDlgItem(id));
    if (button != nullptr && button->isEnabled()) button->click();
}

bool CDialog::SetTimer(int id, int milliseconds) {
    // Timers belong to the window, so none can be set before it is made.
    return m_window && m_window->SetTimer(id, milliseconds);
}

void CDialog::KillTimer(int id) {
    if (m_window) m_window->KillTimer(id);
}

void CDialog::OnControlCommand(int id) {
    // The two standard ids never reach the command table; a handler registered for them is not run
    // from here.
    if (id == IDOK) OnOK();
    else if (id == IDCANCEL) OnCancel();
    else DispatchOwnCommand(id, nullptr);
}

void CDialog::AddControl(int id, QWidget* widget, TDialogRect rect) {
    // The window owns the widget from here on; m_controls just points to it. A control with id -1
    // cannot be looked up, and a repeated id finds the later control.
    widget->setParent(m_window.get());
    widget->setFont(m_font);
    widget->setGeometry(MapDialogRect(rect));
    if (id != -1) m_controls[id] = widget;
    // The waiting label gets its "&" text back once there is a control to focus, so the label must
    // be added before its control.
    if (m_mnemonicLabel != nullptr && widget->focusPolicy() != Qt::NoFocus && dynamic_cast<QLabel*>(widget) == nullptr) {
        m_mnemonicLabel->setText(m_mnemonicText);
        m_mnemonicLabel->setBuddy(widget);
        m_mnemonicLabel = nullptr;
    }
}

QLabel* CDialog::AddStatic(int id, const std::string& text, TDialogRect rect, Qt::Alignment align) {
    const QString shown = QvText(text);
    auto* label = new QLabel(QvLabelText(shown));
    label->setAlignment(align);
    label->setWordWrap(true);
    AddControl(id, label, rect);
    if (QvHasMnemonic(shown)) {
        // A second such label replaces one still waiting, which then stays without its mnemonic.
        m_mnemonicLabel = label;
        m_mnemonicText = shown;
    }
    return label;
}

QPushButton* CDialog::AddButton(int id, const std::string& text, TDialogRect rect, bool isDefault) {
    auto* button = new QPushButton(QvText(text));
    // Enter on a focused button that is not the default then goes on to the dialog and means OK.
    button->setAutoDefault(false);
    button->setDefault(isDefault);
    QObject::connect(button, &QPushButton::clicked, [this, id]() { OnControlCommand(id); });
    AddControl(id, button, rect);
    return button;
}

QAbstractButton* CDialog::AddCheckBox(int id, const std::string& text, TDialogRect rect) {
    auto* box = new QCheckBox(QvText(text));
    AddControl(id, box, rect);
    return box;
}

QLineEdit* CDialog::AddEdit(int id, TDialogRect rect) {
    auto* edit = new QLineEdit;
    AddControl(id, edit, rect);
    return edit;
}

QSpinBox* CDialog::AddSpinEdit(int id, TDialogRect rect, int minimum, int maximum) {
    auto* spin = new QSpinBox;
    spin->setRange(minimum, maximum);
    AddControl(id, spin, rect);
    return spin;
}

QComboBox* CDialog::AddDropList(int id, TDialogRect rect) {
    // A template may give a drop list the height of its open list; the closed box is one line.
    rect.h = std::min(rect.h, kDropListHeight);
    auto* combo = new QComboBox;
    combo->setEditable(false);
    // The signal comes from the user's choice, not from code that fills the list or sets its
    // index.
    QObject::connect(combo, &QComboBox::activated, [this, id](int) { OnControlCommand(id); });
    AddControl(id, combo, rect);
    return combo;
}

QProgressBar* CDialog::AddProgress(int id, TDialogRect rect) {
    auto* bar = new QProgressBar;
    bar->setTextVisible(false);
    AddControl(id, bar, rect);
    return bar;
}

void CDialogWindow::setVisible(bool visible) {
    // A refused modal dialog stays hidden, yet its loop runs until EndDialog.
    if (visible && !m_owner.OnShowing()) return;
    QDialog::setVisible(visible);
}

void CDialogWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            m_owner.OnCancel();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_owner.OnOK();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void CDialogWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from closing the window itself; an OnCancel override can thus
    // keep the dialog open.
    event->ignore();
    m_owner.OnCancel();
}
