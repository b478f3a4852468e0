#include "dialogs/SummaryAfterRecogDlg.h"

#include <QLabel>

#include <cstdio>

#include "platform/core/StringTable.h"

namespace {

constexpr unsigned kIdsNotice = 61489;
constexpr unsigned kIdsSystemsFound = 63032;
constexpr unsigned kIdsLargestOnPage = 63033;
constexpr unsigned kIdsLargestCount = 63034;
constexpr unsigned kIdsSmallestOnPage = 63035;
constexpr unsigned kIdsSmallestCount = 63036;

// The string's "\r\n" written out as in the table; the format takes two ints.
std::string Line(unsigned id, int first, int second) {
    std::string format = QvLoadString(id);
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), first, second);
    return text;
}

}  // namespace

CSummaryAfterRecogDlg::CSummaryAfterRecogDlg() : CDialog("System Report ", 260, 150), m_notice(QvLoadString(kIdsNotice)) {}

std::string CSummaryAfterRecogDlg::SummaryText(const TRecogStatistics& s) {
    std::string text = Line(kIdsSystemsFound, s.systems, s.pages);
    text += s.largestCount == 1 ? Line(kIdsLargestOnPage, s.largestParts, s.largestPage)
                                : Line(kIdsLargestCount, s.largestParts, s.largestCount);
    text += s.smallestCount == 1 ? Line(kIdsSmallestOnPage, s.smallestParts, s.smallestPage)
                                 : Line(kIdsSmallestCount, s.smallestParts, s.smallestCount);
    return text;
}

void CSummaryAfterRecogDlg::OnCreateControls() {
    QLabel* summary = AddStatic(kIdcSummary, "", {7, 7, 246, 36});
    summary->setWordWrap(true);
    QLabel* notice = AddStatic(kIdcNotice, "", {7, 46, 246, 50});
    notice->setWordWrap(true);
    AddCheckBox(kIdcDoNotShow, "Do not show System Reports anymore", {7, 100, 200, 10});
    AddButton(IDOK, "Open Quavertine file", {7, 128, 70, 14}, true);
    AddButton(kIdImageEditor, "Open &Image Editor", {80, 128, 62, 14});
    AddButton(kIdSuperSystem, "Open Super &System", {145, 128, 62, 14});
    AddButton(IDCANCEL, "Cancel", {210, 128, 43, 14});
}

bool CSummaryAfterRecogDlg::OnInitDialog() {
    std::string summary = SummaryText(m_statistics);
    // The label shows line breaks, not the carriage returns before them.
    std::string shown;
    for (char c : summary)
        if (c != '\r') shown += c;
    SetDlgItemText(kIdcSummary, shown);
    SetDlgItemText(kIdcNotice, m_notice);
    CheckDlgButton(kIdcDoNotShow, m_doNotShow);
    return true;
}

void CSummaryAfterRecogDlg::OnControlCommand(int id) {
    m_doNotShow = IsDlgButtonChecked(kIdcDoNotShow);
    if (id == IDOK || id == IDCANCEL || id == kIdImageEditor || id == kIdSuperSystem) {
        EndDialog(id);
        return;
    }
    CDialog::OnControlCommand(id);
}
