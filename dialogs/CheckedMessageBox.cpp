/*
 * Runs a message box whose buttons, icon and answers come from one style number. The Show methods
 * store the texts and meet in Run, which marks the box as prepared and starts DoModal. The window
 * is built with placeholder rectangles, and Layout then measures the texts and sizes and places
 * everything. A button, Enter or Escape ends in Press, which looks up the answer in the button set
 * and saves the check box before closing. The free functions at the end wrap one such run and hand
 * the check state back to the caller.
 */
#include "dialogs/CheckedMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QStyle>

#include <algorithm>
#include <vector>

#include "platform/core/StringTable.h"
#include "platform/qt/QtText.h"

namespace {

constexpr unsigned kIdsAbort = 24598;
constexpr unsigned kIdsRetry = 24599;
constexpr unsigned kIdsIgnore = 24600;
constexpr unsigned kIdsYes = 24601;
constexpr unsigned kIdsNo = 24602;
constexpr unsigned kIdsCancel = 24603;
constexpr unsigned kIdsOk = 24604;

// The answers and text ids are parallel by button position. An answer of 0 marks a position
// without a button, and the code tests the answer, not the text, for that.
struct TButtonSet {
    std::array<int, 3> results;
    std::array<unsigned, 3> texts;
};

// The low four bits of the style pick the set, numbered as for the system message box. A style of
// 0x24 gives set 4, Yes and No, while its 0x20 is left to IconOf. Numbers above 5 fall back to OK
// alone, so the index stays within the array.
const TButtonSet& ButtonSet(int style) {
    using B = CCheckedMessageBox;
    static const std::array<TButtonSet, 6> sets = {{
        {{IDOK, 0, 0}, {kIdsOk, 0, 0}},
        {{IDOK, IDCANCEL, 0}, {kIdsOk, kIdsCancel, 0}},
        {{B::kIdAbort, B::kIdRetry, B::kIdIgnore}, {kIdsAbort, kIdsRetry, kIdsIgnore}},
        {{B::kIdYes, B::kIdNo, IDCANCEL}, {kIdsYes, kIdsNo, kIdsCancel}},
        {{B::kIdYes, B::kIdNo, 0}, {kIdsYes, kIdsNo, 0}},
        {{B::kIdRetry, IDCANCEL, 0}, {kIdsRetry, kIdsCancel, 0}},
    }};
    const int set = style & 0xF;
    return sets[size_t(set <= 5 ? set : 0)];
}

// Looks only at bits 4 to 7. Anything but the three listed values gives the warning icon,
// including 0, so a box without icon bits still shows an icon.
QStyle::StandardPixmap IconOf(int style) {
    switch (style & 0xF0) {
        case 0x10:
            return QStyle::SP_MessageBoxCritical;
        case 0x20:
            return QStyle::SP_MessageBoxQuestion;
        case 0x40:
            return QStyle::SP_MessageBoxInformation;
        default:
            return QStyle::SP_MessageBoxWarning;
    }
}

// Every '\n' or '\r' ends a line.
std::vector<std::string> LinesOf(const std::string& text) {
    // Starts with one line, so an empty text counts as one empty line. As both characters end a
    // line, "a\r\nb" gives three: "a", an empty one and "b".
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// Maps a position in a button set to its control id; the order must match that of TButtonSet.
constexpr std::array<int, 3> kButtonIds = {CCheckedMessageBox::kButton1, CCheckedMessageBox::kButton2,
                                           CCheckedMessageBox::kButton3};

}  // namespace

// The size given here is provisional, as Layout fixes the real one.
CCheckedMessageBox::CCheckedMessageBox() : CDialog("", 200, 80) {}

std::array<int, 3> CCheckedMessageBox::ResultsOfStyle(int style) { return ButtonSet(style).results; }

int CCheckedMessageBox::DoModal() {
    // The texts and style come from a Show call, so a direct call without one is refused.
    if (!m_prepared) return -1;
    const int result = CDialog::DoModal();
    // A box shows once per Show call.
    m_prepared = false;
    // Custom button texts are dropped after the run, so a later ShowText or ShowIds on the same
    // box gets the standard texts of its set.
    m_customTexts = false;
    m_buttonTexts = {};
    return result;
}

// The state must be complete before DoModal, which refuses an unprepared box and builds the window
// from these members.
int CCheckedMessageBox::Run(int style, int check) {
    m_style = style;
    m_check = check;
    m_prepared = true;
    return DoModal();
}

int CCheckedMessageBox::ShowText(const std::string& caption, const std::string& text, const std::string& checkText,
                                 int style, int check) {
    SetCaption(caption);
    m_text = text;
    m_checkText = checkText;
    return Run(style, check);
}

int CCheckedMessageBox::ShowIds(unsigned captionId, unsigned textId, unsigned checkTextId, int style, int check) {
    return ShowText(QvLoadString(captionId), QvLoadString(textId), QvLoadString(checkTextId), style, check);
}

int CCheckedMessageBox::ShowButtonTexts(unsigned captionId, unsigned textId, unsigned checkTextId,
                                        const std::string& text1, const std::string& text2, const std::string& text3,
                                        int check) {
    // Passes no icon bits, so IconOf shows the warning icon.
    return ShowCustom(captionId, textId, checkTextId, {text1, text2, text3}, 0, check);
}

int CCheckedMessageBox::ShowButtonIds(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned id1,
                                      unsigned id2, unsigned id3, int iconBits, int check, int defaultButton) {
    // Counted from 1. Only 2 and 3 have an effect; other values leave the first button as default.
    m_defaultButton = defaultButton;
    const auto text = [](unsigned id) { return id != 0 ? QvLoadString(id) : std::string(); };
    // The mask keeps only the icon, so the caller's bits can't alter the button set, which
    // ShowCustom chooses from the texts.
    return ShowCustom(captionId, textId, checkTextId, {text(id1), text(id2), text(id3)}, iconBits & 0xF0, check);
}

// The caller's texts only replace the labels; the answers remain those of the standard set chosen
// here.
int CCheckedMessageBox::ShowCustom(unsigned captionId, unsigned textId, unsigned checkTextId,
                                   const std::array<std::string, 3>& texts, int iconBits, int check) {
    m_customTexts = true;
    m_buttonTexts = texts;
    // Three texts: Yes, No, Cancel; two: Yes, No; no second text: OK alone.
    const int style = texts[1].empty() ? 0 : texts[2].empty() ? 4 : 3;
    SetCaption(QvLoadString(captionId));
    m_text = QvLoadString(textId);
    m_checkText = QvLoadString(checkTextId);
    return Run(style | iconBits, check);
}

int CCheckedMessageBox::ShowQuestion(unsigned captionId, const std::string& text, unsigned id1, unsigned id2) {
    // Without the check box Layout reserves no room for it and hides the control, which still
    // exists and is set unchecked.
    m_showCheckBox = false;
    m_customTexts = true;
    m_buttonTexts = {QvLoadString(id1), QvLoadString(id2), std::string()};
    SetCaption(QvLoadString(captionId));
    m_text = text;
    m_checkText.clear();
    // Set 4 makes the first text answer Yes and the second No.
    return Run(4, 0);
}

// All controls are made for each run, even those that stay hidden, since Layout and Press look
// them up by id without testing for null.
void CCheckedMessageBox::OnCreateControls() {
    AddStatic(kIcon, "", {0, 0, 10, 10});
    AddStatic(kMessage, "", {0, 0, 10, 10});
    AddCheckBox(kCheckBox, "", {0, 0, 10, 10});
    AddButton(kButton1, "", {0, 0, 50, 14}, true);
    AddButton(kButton2, "", {0, 0, 50, 14});
    AddButton(kButton3, "", {0, 0, 50, 14});
}

// The fonts and controls exist by now, so the texts can be measured.
bool CCheckedMessageBox::OnInitDialog() {
    Layout();
    return true;
}

// Sizes in pixels of the dialog font; tmH is its height.
void CCheckedMessageBox::Layout() {
    QDialog* window = GetWindow();
    const QFontMetrics metrics(window->font());
    const int tmH = metrics.height();
    const auto extent = [&](const std::string& text) { return metrics.horizontalAdvance(QvText(text)); };

    const std::vector<std::string> lines = LinesOf(m_text);
    int textW = 0;
    for (const std::string& line : lines) textW = std::max(textW, extent(line));
    // Counts a full font height for each line; the label may be given more further down.
    const int textH = tmH * static_cast<int>(lines.size());
    m_textHeight = textH;

    QStyle* style = QApplication::style();
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth);
    // Room for the indicator and its spacing is added to the text: an indicator of 13 and a text
    // of 100 give 100 + 30 + 2 = 132.
    const int checkW = m_showCheckBox ? extent(m_checkText) + 2 * (indicator + 2) + 2 : 0;
    const int checkH = m_showCheckBox ? std::max(tmH, style->pixelMetric(QStyle::PM_IndicatorHeight) + 6) : 0;
    const int iconW = 32;
    const int iconH = 32;

    const TButtonSet& set = ButtonSet(m_style);
    int count = 0;
    // The number of visible buttons, taken from the answers.
    for (int result : set.results) count += result != 0 ? 1 : 0;
    std::array<std::string, 3> texts;
    int lineFeeds = 0;
    for (size_t i = 0; i < 3; ++i) {
        texts[i] = m_customTexts ? m_buttonTexts[i] : (set.texts[i] != 0 ? QvLoadString(set.texts[i]) : std::string());
        // The label with the most line feeds sets the height for the whole row, so the buttons
        // stay equally high.
        lineFeeds = std::max(lineFeeds, static_cast<int>(std::count(texts[i].begin(), texts[i].end(), '\n')));
    }
    const QRect templateButton = MapDialogRect({0, 0, 50, 14});
    const int btnW = templateButton.width();
    // Each line feed adds three quarters of the template height, and the 2 rounds to the nearest
    // pixel. At a height of 23 one line feed adds (69 + 2) / 4 = 17, which makes 40.
    const int btnH = templateButton.height() + (3 * templateButton.height() * lineFeeds + 2) / 4;
    m_buttonHeight = btnH;
    // The row at template width, with one font height between neighbours.
    const int rowW = count == 1 ? btnW : count == 2 ? tmH + 2 * btnW : 3 * btnW + 2 * tmH;

    // The widest of the message row, check box and button row decides, plus a font height on each
    // side. With a font height of 16 and a text 200 wide, the message row needs 264 and the window
    // becomes 296 if that is the widest.
    const int width = std::max({textW + iconW + 2 * tmH, checkW, rowW}) + 2 * tmH;
    const int height = std::max(textH, iconH) + 4 * tmH + btnH + checkH;
    window->setFixedSize(width, height);
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect desktop = screen->geometry();
        window->move(desktop.x() + (desktop.width() - width) / 2, desktop.y() + (desktop.height() - height) / 2);
    }

    // Centres the message row. In a window 296 wide with a text of 200 and a font height of 16,
    // the icon starts at 16 and the text at 64.
    const int iconX = (width - 2 * tmH - iconW - textW) / 2;
    // The lower of icon and text is centred against the taller one, which starts one font height
    // from the top; textY below does the reverse case.
    const int iconY = textH > iconH ? tmH + (textH - iconH) / 2 : tmH;
    auto* icon = static_cast<QLabel*>(GetDlgItem(kIcon));
    icon->setPixmap(style->standardIcon(IconOf(m_style)).pixmap(iconW, iconH));
    icon->setGeometry(iconX, iconY, iconW, iconH);
    const int textY = iconH > textH ? tmH + (iconH - textH) / 2 : tmH;
    SetDlgItemText(kMessage, m_text);
    // The lines are the text's own: none is wrapped, and the label takes the height Qt draws them in
    // (leading and descenders below the last line), which may pass the layout's text height.
    auto* message = static_cast<QLabel*>(GetDlgItem(kMessage));
    message->setWordWrap(false);
    const QSize needed = message->sizeHint();
    message->setGeometry(iconX + iconW + tmH, textY, std::max(textW, needed.width()), std::max(textH, needed.height()));
    QWidget* check = GetDlgItem(kCheckBox);
    // Two pixels are added on each side of the measured width, so x moves left by 2 and the width
    // grows by 4.
    check->setGeometry((width - checkW) / 2 - 2, std::max(textH, iconH) + 2 * tmH, checkW + 4, checkH);
    check->setVisible(m_showCheckBox);
    SetDlgItemText(kCheckBox, m_checkText);
    CheckDlgButton(kCheckBox, m_check != 0);

    const int rowY = height - btnH - tmH;
    int x = (width - rowW) / 2;
    std::array<QPushButton*, 3> buttons{};
    bool widened = false;
    for (size_t i = 0; i < 3; ++i) {
        buttons[i] = static_cast<QPushButton*>(GetDlgItem(kButtonIds[i]));
        const bool shown = set.results[i] != 0;
        buttons[i]->setVisible(shown);
        // A hidden button takes no place in the row, as x isn't advanced for it.
        if (!shown) continue;
        buttons[i]->setText(QvText(texts[i]));
        int w = btnW;
        // Each line of a text is measured; a button of a set of two or three widens to fit it.
        int textWidth = 0;
        for (const std::string& line : LinesOf(texts[i])) textWidth = std::max(textWidth, extent(line));
        // The button height serves as side padding for the label. A lone button keeps its template
        // width whatever its text.
        if (count > 1 && textWidth + btnH > btnW) {
            w = textWidth + btnH;
            widened = true;
        }
        buttons[i]->setGeometry(x, rowY, w, btnH);
        // Advances by the template width even after a wider button. The positions are then
        // provisional, and the pass below replaces them.
        x += btnW + tmH;
    }
    if (widened) {
        int sum = 0;
        for (size_t i = 0; i < 3; ++i) sum += set.results[i] != 0 ? buttons[i]->width() : 0;
        // The free space is split into six parts. Three buttons 100 wide in a window of 360 leave
        // 60, so the gap is 10 and they start at 20, 130 and 240, with 20 left on the right.
        const int gap = (width - sum) / 6;
        int left = 2 * gap;
        for (size_t i = 0; i < 3; ++i) {
            if (set.results[i] == 0) continue;
            buttons[i]->move(left, rowY);
            left += buttons[i]->width() + gap;
        }
    }
    // The default button: the first unless the second or third is asked for and shown.
    int chosen = 0;
    // The caller counts from 1 and the arrays from 0. The test of the answer stops a hidden button
    // from becoming the default.
    if ((m_defaultButton == 2 || m_defaultButton == 3) && set.results[size_t(m_defaultButton - 1)] != 0)
        chosen = m_defaultButton - 1;
    // Set on each button, so the default given at creation to the first one is taken away when
    // another is chosen.
    for (size_t i = 0; i < 3; ++i) buttons[i]->setDefault(static_cast<int>(i) == chosen);
    buttons[size_t(chosen)]->setFocus();
}

// Ends the box with the answer at this position. A position without a button answers 0 and is
// ignored, which is what keeps an OK box open on Escape. In a Yes, No, Cancel set, Escape arrives
// here as position 1 and so answers No.
void CCheckedMessageBox::Press(int index) {
    const int result = ButtonSet(m_style).results[size_t(index)];
    if (result == 0) return;
    // Read before EndDialog, while the control still exists, and whichever button was pressed.
    m_check = IsDlgButtonChecked(kCheckBox) ? 1 : 0;
    EndDialog(result);
}

// The three buttons are caught before the base class sees their ids, so each gives the answer of
// its set.
void CCheckedMessageBox::OnControlCommand(int id) {
    if (id == kButton1) {
        Press(0);
    } else if (id == kButton2) {
        Press(1);
    } else if (id == kButton3) {
        Press(2);
    } else {
        CDialog::OnControlCommand(id);
    }
}

// Enter presses the default button.
void CCheckedMessageBox::OnOK() {
    const TButtonSet& set = ButtonSet(m_style);
    // The same choice as at the end of Layout. The two must stay in step, or Enter would press
    // another button than the one marked as default.
    const int chosen = (m_defaultButton == 2 || m_defaultButton == 3) && set.results[size_t(m_defaultButton - 1)] != 0
                           ? m_defaultButton - 1
                           : 0;
    Press(chosen);
}

// Escape and the close box act as the second button; an OK box closes only through OK.
void CCheckedMessageBox::OnCancel() { Press(1); }

namespace {

// The box lives only for this call, so the check state is copied out before it is destroyed. It is
// written back whatever the answer, so a caller that should ignore it after a refusal must test
// the result. Without a pointer the box starts checked and its final state is dropped.
int RunOwned(int* check, const std::function<int(CCheckedMessageBox&, int)>& show) {
    CCheckedMessageBox box;
    const int result = show(box, check != nullptr ? *check : 1);
    if (check != nullptr) *check = box.GetCheckState();
    return result;
}

}  // namespace

int ShowCheckedMessageBox(unsigned captionId, unsigned textId, unsigned checkTextId, int style, int* check) {
    // Capturing by reference is fine here, as RunOwned calls the function before it returns.
    return RunOwned(check, [&](CCheckedMessageBox& box, int state) {
        return box.ShowIds(captionId, textId, checkTextId, style, state);
    });
}

int ShowCheckedMessageBoxButtons(unsigned captionId, unsigned textId, unsigned checkTextId, const std::string& text1,
                                 const std::string& text2, const std::string& text3, int* check) {
    return RunOwned(check, [&](CCheckedMessageBox& box, int state) {
        return box.ShowButtonTexts(captionId, textId, checkTextId, text1, text2, text3, state);
    });
}

int ShowCheckedMessageBoxEx(unsigned captionId, unsigned textId, unsigned checkTextId, unsigned id1, unsigned id2,
                            unsigned id3, int iconBits, int* check, int defaultButton) {
    // The only one of the three that passes on icon bits and a default button together with custom
    // texts.
    return RunOwned(check, [&](CCheckedMessageBox& box, int state) {
        return box.ShowButtonIds(captionId, textId, checkTextId, id1, id2, id3, iconBits, state, defaultButton);
    });
}
