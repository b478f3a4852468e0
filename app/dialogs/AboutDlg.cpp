/*
 * Shows the About box with two painted pictures, a hidden statistics panel and a paged credits
 * window, and offers the user manual for download. One event filter catches double-clicks on the
 * box and its children: Shift+Ctrl toggles the statistics, and a plain one on the first picture
 * opens the credits. The auto-close delay, the modifier keys and the running time come from
 * replaceable file-wide values shared by all About boxes. The manual's texts hold a # that is
 * replaced by the program's folder before they are shown.
 */
#include "app/dialogs/AboutDlg.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cstdio>

#include "app/shell/AppCommands.h"
#include "app/shell/AppUtilities.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

constexpr unsigned kIdsStatistics = 24;
constexpr unsigned kIdsDevelopers = 246;
constexpr unsigned kIdsMusic = 247;
constexpr unsigned kIdsOk = 24604;
// The first of four consecutive strings, 1300 to 1303, one for each credits page; ShowPage adds
// the page number.
constexpr unsigned kIdsFirstCredits = 1300;
constexpr unsigned kIdsManualAddress = 1188;
constexpr unsigned kIdsManualNotFound = 1312;
constexpr int kSettingStarts = 146;
constexpr int kSettingRecognitions = 144;
constexpr int kSettingConversions = 145;
constexpr int kSettingRunningSeconds = 178;

// Read when a box is initialised, so a new delay affects only boxes opened afterwards.
int g_autoCloseMs = 15000;
// While these two functions are empty, the real keyboard and the built-in clock are used.
std::function<Qt::KeyboardModifiers()> g_modifiers;
std::function<int64_t()> g_elapsed;

// Asks for the keys held at this moment, not those of the last input event. That matters when OnOK
// is reached from the timer, with no fresh event to carry them.
Qt::KeyboardModifiers Modifiers() {
    return g_modifiers ? g_modifiers() : QGuiApplication::queryKeyboardModifiers();
}

int64_t ElapsedMilliseconds() {
    if (g_elapsed) return g_elapsed();
    // With no source set, the clock starts at the first call that gets here, so that call answers
    // about 0 and later ones count from it.
    static QElapsedTimer started = []() {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// Forwards the dialog surface's double-clicks.
class CDoubleClickFilter : public QObject {
public:
    // The filter may be installed on widgets only, because eventFilter casts the watched object to
    // QWidget without a check.
    CDoubleClickFilter(QObject* parent, std::function<void(QPoint)> onDoubleClick)
        : QObject(parent), m_onDoubleClick(std::move(onDoubleClick)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* widget = static_cast<QWidget*>(watched);
            // A child's own coordinates would be useless to the handler, which compares the point
            // with the first picture's place in the window. Going through global coordinates works
            // at any nesting depth.
            m_onDoubleClick(widget->window()->mapFromGlobal(mouse->globalPosition().toPoint()));
            // True consumes the double-click: the watched widget does not see it, so the text
            // boxes do not select a word by it.
            return true;
        }
        return false;
    }

private:
    std::function<void(QPoint)> m_onDoubleClick;
};

// The About box's first picture: a quaver on a staff over the program's name, in the box's size.
QPixmap MakeLogoPicture(const QSize& size) {
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(28, 44, 84));
    sky.setColorAt(1, QColor(70, 100, 160));
    // A new QPixmap has undefined content, so the gradient must cover the whole of it before
    // anything else is drawn.
    painter.fillRect(picture.rect(), sky);
    const QColor ink(230, 230, 240);
    const int space = std::max(3, size.height() / 9);
    const int top = std::max(2, size.height() / 10);
    painter.setPen(QPen(ink, 1));
    for (int i = 0; i < 5; ++i) painter.drawLine(6, top + i * space, size.width() - 6, top + i * space);
    // The quaver: a filled head in the lowest space, its stem up to the top line with one flag.
    const QRectF head(size.width() / 2.0 - space * 0.7, top + 3 * space, space * 1.4, space);
    painter.setBrush(ink);
    painter.drawEllipse(head);
    const QPointF foot(head.right() - 0.5, head.center().y());
    const QPointF tip(foot.x(), top);
    painter.setPen(QPen(ink, 1.5));
    painter.drawLine(foot, tip);
    painter.drawLine(tip, QPointF(tip.x() + space, tip.y() + 2 * space));
    QFont name(QStringLiteral("Liberation Serif"));
    name.setPixelSize(std::max(8, size.height() / 4));
    name.setBold(true);
    name.setItalic(true);
    painter.setFont(name);
    painter.setPen(ink);
    painter.drawText(QRect(0, top + 4 * space, size.width(), size.height() - top - 4 * space), Qt::AlignCenter,
                     QStringLiteral("Quavertine"));
    return picture;
}

// The second picture: the maker's name on a band of running note heads, in the box's size.
QPixmap MakeMakerPicture(const QSize& size) {
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0, QColor(28, 44, 84));
    band.setColorAt(1, QColor(240, 244, 250));
    painter.fillRect(picture.rect(), band);
    const int step = std::max(6, size.height() / 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 44, 84, 90));
    for (int x = size.width() / 2, k = 0; x + step < size.width(); x += step, ++k) {
        const double y = size.height() * (0.25 + 0.1 * (k % 4));
        painter.drawEllipse(QRectF(x, y, step * 0.8, step * 0.55));
    }
    QFont maker(QStringLiteral("Liberation Sans"));
    maker.setPixelSize(std::max(8, size.height() / 2));
    maker.setBold(true);
    painter.setFont(maker);
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(picture.rect().adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Korvane"));
    return picture;
}

}  // namespace

// ---- link

CLinkStatic::CLinkStatic(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

// An explicit target wins over the label's text. Otherwise the text itself is the address, and an
// @ in it makes it a mail link.
std::string CLinkStatic::GetAddress() const {
    if (!m_target.empty()) return m_target;
    const std::string text = QvFromQt(this->text());
    return text.find('@') != std::string::npos ? "mailto:" + text : text;
}

// Replaces the label's own painting, so a picture, rich text or other alignment set on the label
// would not show.
void CLinkStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(QColor(0, 0, 255));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void CLinkStatic::mousePressEvent(QMouseEvent*) {
    m_pressed = true;
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    // Cleared before the position test, so a release outside the label cancels the click and
    // leaves nothing pending for the next one.
    m_pressed = false;
    if (!rect().contains(event->position().toPoint())) return;
    // Override cursors form a stack, so each one set needs its restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CAppCommands::OpenAddress(GetAddress());
    QApplication::restoreOverrideCursor();
}

// ---- About

CAboutDlg::CAboutDlg(bool autoClose) : CDialog("About Quavertine", 230, 200), m_autoClose(autoClose) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::SetAutoCloseMilliseconds(int milliseconds) {
    g_autoCloseMs = milliseconds;
}

void CAboutDlg::SetModifierSource(std::function<Qt::KeyboardModifiers()> source) {
    g_modifiers = std::move(source);
}

void CAboutDlg::SetRunStart(std::function<int64_t()> elapsedMilliseconds) {
    g_elapsed = std::move(elapsedMilliseconds);
}

void CAboutDlg::OnCreateControls() {
    AddStatic(kPicture, "", {8, 8, 80, 40}, Qt::AlignCenter);
    AddStatic(0xFFF0, std::string("Version") + kVersion, {96, 12, 120, 10});
    AddStatic(0xFFF1, "Korvane", {96, 26, 120, 10});
    AddStatic(0xFFF2, "\xA9 2004-2010 Korvane. All rights reserved.", {96, 38, 126, 10});
    // The statistics box must stay below every other control: the window is cut off at its top
    // edge to hide it.
    AddStatic(kPicture2, "", {8, 56, 214, 24});
    AddStatic(0xFFF3, "Korvane\nwww.korvane.example", {8, 84, 150, 24});
    AddButton(IDOK, "OK", {172, 92, 50, 14}, true);
    auto* statistics = new QPlainTextEdit;
    statistics->setReadOnly(true);
    statistics->setTabStopDistance(16 * 6 / 4.0);
    AddControl(kStatistics, statistics, {8, 114, 214, 80});
}

bool CAboutDlg::OnInitDialog() {
    QDialog* window = GetWindow();
    // The pictures are drawn for the places the boxes took.
    if (auto* logo = dynamic_cast<QLabel*>(GetDlgItem(kPicture))) logo->setPixmap(MakeLogoPicture(logo->size()));
    if (auto* maker = dynamic_cast<QLabel*>(GetDlgItem(kPicture2))) maker->setPixmap(MakeMakerPicture(maker->size()));
    // The full height has to be read before the window is shortened, as expanding the statistics
    // goes back to it.
    m_fullHeight = window->height();
    window->setFixedHeight(GetDlgItem(kStatistics)->geometry().top());
    m_showingStatistics = false;
    // The sound of the About box stays silent.
    if (m_autoClose) SetTimer(kAutoCloseTimer, g_autoCloseMs);
    m_filter = new CDoubleClickFilter(window, [this](QPoint point) { OnDoubleClick(point); });
    window->installEventFilter(m_filter);
    // The search includes nested children, such as the inner surface of the statistics box.
    // Widgets added later would not be watched.
    for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(m_filter);
    return true;
}

void CAboutDlg::OnTimer(int id) {
    // Goes through OnOK, so Shift held when the time runs out keeps the box open too.
    if (id == kAutoCloseTimer) OnOK();
}

void CAboutDlg::OnOK() {
    // The timer is stopped before the Shift test. A box kept open by Shift therefore stays until
    // the user closes it, with no second countdown.
    if (m_autoClose) KillTimer(kAutoCloseTimer);
    if (Modifiers() & Qt::ShiftModifier) return;
    EndDialog(IDOK);
}

// Unlike OnOK, this closes the box whatever keys are held.
void CAboutDlg::OnCancel() {
    if (m_autoClose) KillTimer(kAutoCloseTimer);
    EndDialog(IDCANCEL);
}

std::string CAboutDlg::FormatStatistics() const {
    const int starts = g_pApp != nullptr ? g_pApp->GetInternalInt(kSettingStarts) : 0;
    const int recognitions = g_pApp != nullptr ? g_pApp->GetInternalInt(kSettingRecognitions) : 0;
    const int conversions = g_pApp != nullptr ? g_pApp->GetInternalInt(kSettingConversions) : 0;
    const uint32_t earlier = g_pApp != nullptr ? g_pApp->GetInternalDword(kSettingRunningSeconds) : 0;
    // Adds this run to the stored seconds in 64 bits, so the sum cannot wrap. With 3600 stored and
    // 125000 ms elapsed, the total is 3725, shown as 1 hour, 2 minutes and 5 seconds.
    const uint64_t total = earlier + static_cast<uint64_t>(ElapsedMilliseconds() / 1000);
    const std::string format = QvLoadString(kIdsStatistics);
    char buffer[1024];
    // The format is itself a loaded string: its conversions must match these arguments in order
    // and type, a text, six ints and a text. A result longer than 1023 characters is cut.
    std::snprintf(buffer, sizeof buffer, format.c_str(), kVersion, starts, static_cast<int>(total / 3600),
                  static_cast<int>((total / 60) % 60), static_cast<int>(total % 60), recognitions, conversions, kBuildDate);
    return buffer;
}

void CAboutDlg::OnDoubleClick(QPoint point) {
    const Qt::KeyboardModifiers keys = Modifiers();
    QDialog* window = GetWindow();
    // Tested before the picture, and returns, so a double-click on the picture with both keys held
    // toggles the statistics and does not open the credits.
    if ((keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier)) {
        QApplication::beep();
        if (m_showingStatistics) {
            window->setFixedHeight(GetDlgItem(kStatistics)->geometry().top());
            m_showingStatistics = false;
        } else {
            window->setFixedHeight(m_fullHeight);
            // The text is built again at each expansion, so the running time shown is current.
            if (auto* edit = dynamic_cast<QPlainTextEdit*>(GetDlgItem(kStatistics)))
                edit->setPlainText(QvText(FormatStatistics()));
            m_showingStatistics = true;
        }
        return;
    }
    if (GetDlgItem(kPicture)->geometry().contains(point)) {
        CAboutDevelopersDlg credits;
        credits.DoModal();
    }
}

// ---- credits

CAboutDevelopersDlg::CAboutDevelopersDlg() : CDialog("Publisher", 220, 150) {}

std::string CAboutDevelopersDlg::Unscramble(const std::string& text) {
    // The credits are kept with every letter rotated by 13 places.
    std::string plain = text;
    for (char& c : plain) {
        // Turning by 13 twice makes a full 26: a becomes n, and n gives (13 + 13) % 26 = 0, which
        // is a again. Digits, spaces and non-ASCII bytes pass through unchanged.
        if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + 13) % 26);
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>('A' + (c - 'A' + 13) % 26);
    }
    return plain;
}

std::string CAboutDevelopersDlg::Scramble(const std::string& text) {
    // The rotation is its own inverse, so one routine serves both directions.
    return Unscramble(text);
}

void CAboutDevelopersDlg::OnCreateControls() {
    auto* text = new QPlainTextEdit;
    text->setReadOnly(true);
    QPalette white = text->palette();
    white.setColor(QPalette::Base, Qt::white);
    text->setPalette(white);
    AddControl(kText, text, {6, 6, 208, 116});
    AddButton(IDOK, "Next", {108, 128, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {164, 128, 50, 14});
}

bool CAboutDevelopersDlg::OnInitDialog() {
    ShowPage(0);
    // m_page is the page the next press of the button shows, not the one on display.
    m_page = 1;
    return true;
}

void CAboutDevelopersDlg::ShowPage(int page) {
    if (auto* edit = dynamic_cast<QPlainTextEdit*>(GetDlgItem(kText)))
        edit->setPlainText(QvText(Unscramble(QvLoadString(kIdsFirstCredits + static_cast<unsigned>(page)))));
}

// Pages 0 to 3 exist. The first three presses show pages 1, 2 and 3; the fourth finds m_page at 4
// and closes the window.
void CAboutDevelopersDlg::OnOK() {
    if (m_page > 3) {
        EndDialog(IDOK);
        return;
    }
    ShowPage(m_page);
    ++m_page;
    // m_page is already one ahead here: 3 means page 2 has just appeared, and 4 means the last
    // page has, when the button also changes from Next.
    if (m_page == 3) SetCaption(QvLoadString(kIdsDevelopers));
    if (m_page == 4) {
        SetCaption(QvLoadString(kIdsMusic));
        SetDlgItemText(IDOK, QvLoadString(kIdsOk));
    }
}

// ---- manual

std::string GetProgramFolderNoSlash() {
    std::string folder = GetProgramFilePath("");
    // Drops the last character, expected to be the path separator, without looking at it. The test
    // is needed because pop_back on an empty string is undefined.
    if (!folder.empty()) folder.pop_back();
    return folder;
}

// Every # is replaced in a single pass over the text, so a # within the folder's own name is kept:
// "in #" with folder "/a#b" gives "in /a#b".
std::string ReplaceHashWithFolder(const std::string& text, const std::string& folder) {
    std::string result;
    for (const char c : text) {
        if (c == '#') result += folder;
        else result += c;
    }
    return result;
}

void ShowManualNotFound() {
    QvMessageBox(kIdsManualNotFound, ReplaceHashWithFolder(QvLoadString(kIdsManualNotFound), GetProgramFolderNoSlash()),
                 qvmb::kOk | qvmb::kIconInformation);
}

CDownloadManualDlg::CDownloadManualDlg() : CDialog("Download complete user manual", 240, 90) {}

void CDownloadManualDlg::OnCreateControls() {
    AddStatic(kText, "The complete user manual \"Using Quavertine X\" is a PDF file. Save it in the folder\n#\nto open it from the Help menu.",
              {8, 8, 224, 50});
    AddButton(IDOK, "OK - download it now", {8, 68, 100, 14}, true);
    AddButton(IDCANCEL, "Cancel", {182, 68, 50, 14});
}

bool CDownloadManualDlg::OnInitDialog() {
    // The label was created with its # still in place; it is filled in here, before the user sees
    // the dialog.
    SetDlgItemText(kText, ReplaceHashWithFolder(GetDlgItemText(kText), GetProgramFolderNoSlash()));
    return true;
}

void CDownloadManualDlg::OnOK() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only hands the address over; putting the file into the folder named in the dialog is left to
    // the user. The dialog closes without waiting for a download.
    CAppCommands::OpenAddress(QvLoadString(kIdsManualAddress));
    QApplication::restoreOverrideCursor();
    EndDialog(IDOK);
}
