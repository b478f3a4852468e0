/*
 * Lets the user pick one printer name from a sorted drop list. The names come from a function
 * shared by every instance of the dialog, which OnInitDialog calls each time the dialog opens, so
 * SetPrinterSource has to run before that.
 */
#include "dialogs/SelectPDFPrinterDlg.h"

#include <QComboBox>
#include <QString>

#include <algorithm>
#include <utility>

CSelectPDFPrinterDlg::CSelectPDFPrinterDlg() : CDialog("PDF Printer", 220, 70) {}

// A static inside the function is built on first use, so it is ready however early
// SetPrinterSource is called.
CSelectPDFPrinterDlg::TPrinterSource& CSelectPDFPrinterDlg::Source() {
    static TPrinterSource source;
    return source;
}

void CSelectPDFPrinterDlg::SetPrinterSource(TPrinterSource source) { Source() = std::move(source); }

void CSelectPDFPrinterDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Select the printer to use with the \"Save as PDF\" option:", {7, 7, 206, 10});
    AddDropList(kPrinters, {7, 20, 206, 13});
    AddButton(IDOK, "OK", {108, 49, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {163, 49, 50, 14});
}

bool CSelectPDFPrinterDlg::OnInitDialog() {
    // Calling an empty std::function throws, hence the test first.
    std::vector<std::string> names = Source() ? Source()() : std::vector<std::string>{};
    std::sort(names.begin(), names.end());
    if (auto* list = dynamic_cast<QComboBox*>(GetDlgItem(kPrinters))) {
        for (const std::string& name : names) list->addItem(QString::fromStdString(name));
        if (!names.empty()) list->setCurrentIndex(0);
    }
    return true;
}

void CSelectPDFPrinterDlg::OnOK() {
    auto* list = dynamic_cast<QComboBox*>(GetDlgItem(kPrinters));
    m_name = list != nullptr && list->currentIndex() >= 0 ? list->currentText().toStdString() : std::string();
    EndDialog(IDOK);
}
