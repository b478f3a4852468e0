#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/qt/CmdTarget.h"
#include "platform/qt/Wnd.h"

class QAbstractButton;
class QEventLoop;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class CDialogWindow;

// Dialog results and the two standard buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// A place in dialog units (x, y, width, height), as dialog templates give them.
struct TDialogRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A dialog of the framework. The object lives before and after its window: the window is made on
// the GUI thread when the dialog runs (DoModal) or is created (Create); the subclass builds its
// controls by id in OnCreateControls, from a template in dialog units. Buttons send their id as a
// command: IDOK runs OnOK, IDCANCEL OnCancel, others the dialog's command handlers.
class CDialog : public CCmdTarget {
public:
    // The caption, the size in dialog units and the dialog font (family, points).
    CDialog(std::string caption, int widthUnits, int heightUnits, std::string fontFamily = "Liberation Sans",
            int fontPoints = 8);
    ~CDialog() override;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Runs the dialog modally on the GUI thread; the id it ended with.
    virtual int DoModal();
    // A hook that may answer a modal run in place of the user (tests): true with the result set
    // answers, false lets the dialog run. Returns the hook it replaced.
    using TModalHook = std::function<bool(CDialog& dialog, int& result)>;
    static TModalHook SetModalHook(TModalHook hook);
    // The innermost dialog running modally, or null.
    static CDialog* GetRunningModal();
    // A modeless window, shown unless hidden is asked; false when it could not be made.
    bool Create(bool visible = true);
    void EndDialog(int result);
    void DestroyWindow();
    QDialog* GetWindow() const;
    bool IsWindow() const { return GetWindow() != nullptr; }
    void ShowWindow(bool show);
    void MoveWindow(int x, int y, int width, int height);

    QWidget* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    // False when the text is not a whole number.
    bool GetDlgItemInt(int id, int& value) const;
    void SetDlgItemInt(int id, int value);
    bool IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, bool checked);
    void EnableDlgItem(int id, bool enable);
    bool IsDlgItemEnabled(int id) const;
    // Presses a button as the user would (the command of its id).
    void ClickDlgButton(int id);

    bool SetTimer(int id, int milliseconds);
    void KillTimer(int id);

    // Pixels of dialog units with the dialog font.
    QRect MapDialogRect(const TDialogRect& rect) const;

protected:
    virtual void OnCreateControls() {}
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual void OnTimer(int id) {}
    // A request to show the window; false refuses it (the window stays hidden).
    virtual bool OnShowing() { return true; }
    // A button or another control's command.
    virtual void OnControlCommand(int id);
    // The window and its controls are about to be destroyed (the end of a modal run, DestroyWindow);
    // pointers kept to the controls must go here.
    virtual void OnDestroy() {}

    // Control builders (inside OnCreateControls). A static text's mnemonic ("&Name") focuses the next
    // control added that takes the focus; without one the "&" is not shown.
    QLabel* AddStatic(int id, const std::string& text, TDialogRect rect, Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
    QPushButton* AddButton(int id, const std::string& text, TDialogRect rect, bool isDefault = false);
    QAbstractButton* AddCheckBox(int id, const std::string& text, TDialogRect rect);
    QLineEdit* AddEdit(int id, TDialogRect rect);
    QSpinBox* AddSpinEdit(int id, TDialogRect rect, int minimum, int maximum);
    // The closed box stands kDropListHeight units at most, whatever height the rect gives.
    QComboBox* AddDropList(int id, TDialogRect rect);
    static constexpr int kDropListHeight = 14;
    QProgressBar* AddProgress(int id, TDialogRect rect);
    void AddControl(int id, QWidget* widget, TDialogRect rect);

    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const std::string& caption);

private:
    friend class CDialogWindow;
    bool MakeWindow();
    void OnWindowTimer(int id) { OnTimer(id); }

    std::string m_caption;
    int m_widthUnits;
    int m_heightUnits;
    QFont m_font;
    int m_baseX = 6;
    int m_baseY = 13;
    std::unique_ptr<CDialogWindow> m_window;
    std::map<int, QWidget*> m_controls;
    // The static text whose mnemonic waits for the next focusable control, and its text.
    QLabel* m_mnemonicLabel = nullptr;
    QString m_mnemonicText;
    int m_result = IDCANCEL;
    QEventLoop* m_loop = nullptr;
    bool m_ended = false;
};

// The Qt window of a dialog.
class CDialogWindow : public TWnd<QDialog> {
public:
    explicit CDialogWindow(CDialog& owner) : m_owner(owner) {}
    void setVisible(bool visible) override;
    void reject() override { m_owner.OnCancel(); }
    void accept() override { m_owner.OnOK(); }

protected:
    void OnTimer(int id) override { m_owner.OnWindowTimer(id); }
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    CDialog& m_owner;
};
