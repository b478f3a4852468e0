#pragma once

#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/qt/Dialog.h"

class QObject;

// A text that opens its target (or its own text, with "mailto:" before an address with "@") when
// clicked; drawn underlined in blue.
class CLinkStatic : public QLabel {
public:
    explicit CLinkStatic(QWidget* parent = nullptr);
    void SetTarget(const std::string& target) { m_target = target; }
    // The address a click opens.
    std::string GetAddress() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    std::string m_target;
};

// The About dialog: the product, its version and maker; with auto close it ends itself after 15 s
// unless Shift is held; Shift + Ctrl + double-click shows the usage statistics; a double-click on
// the picture opens the credits.
class CAboutDlg : public CDialog {
public:
    static constexpr int kPicture = 1076;
    static constexpr int kPicture2 = 1077;
    static constexpr int kStatistics = 1167;
    static constexpr int kAutoCloseTimer = 19;
    static constexpr const char* kVersion = " 10.3.3";
    static constexpr const char* kBuildDate = "Jul  8 2010";

    explicit CAboutDlg(bool autoClose);
    ~CAboutDlg() override;

    // Tests: the auto-close delay, the keys held, and the run's start (milliseconds).
    static void SetAutoCloseMilliseconds(int milliseconds);
    static void SetModifierSource(std::function<Qt::KeyboardModifiers()> source);
    static void SetRunStart(std::function<int64_t()> elapsedMilliseconds);

    bool IsShowingStatistics() const { return m_showingStatistics; }
    std::string FormatStatistics() const;
    // A double-click at the point of the dialog's client area.
    void OnDoubleClick(QPoint point);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnTimer(int id) override;
    void OnOK() override;
    void OnCancel() override;

private:
    bool m_autoClose;
    int m_fullHeight = 0;
    bool m_showingStatistics = false;
    QObject* m_filter = nullptr;
};

// The credits: four pages of unscrambled strings 1300 to 1303 with "Next"; the captions go
// "Publisher", "Publisher", "Developers", "Music", and the last page's button reads "OK".
class CAboutDevelopersDlg : public CDialog {
public:
    static constexpr int kText = 1152;
    CAboutDevelopersDlg();
    int GetPage() const { return m_page; }
    static std::string Unscramble(const std::string& text);
    static std::string Scramble(const std::string& text);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void ShowPage(int page);
    int m_page = 0;
};

// The manual download dialog: "#" in its text stands for the program folder.
class CDownloadManualDlg : public CDialog {
public:
    static constexpr int kText = 2132;
    CDownloadManualDlg();

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;
};

// The program folder without its trailing separator.
std::string GetProgramFolderNoSlash();
// Every "#" of the text replaced by the folder.
std::string ReplaceHashWithFolder(const std::string& text, const std::string& folder);
// Message 1312 with the program folder.
void ShowManualNotFound();
