/*
 * Builds the small modal dialogs around scanning and runs the choice of a scanner. A dialog ends
 * with the id of the button pressed, which reaches the caller as DoModal's answer, so the dialogs
 * do no scanning themselves. SelectScannerSource lists the devices through the acquisition layer
 * and shows a message when there is nothing to choose from. Otherwise CSelectScannerDlg picks a
 * name, which goes to both the session's default and the settings.
 */
#include "dialogs/ScanDialogs.h"

#include <QListWidget>

#include <utility>

#include "dialogs/ScanAcquire.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/QtText.h"

namespace {
constexpr int kSettingBitDepth = 216;
}

CScanNextPage::CScanNextPage(int pagesScanned) : CDialog("Scan", 200, 70), m_pages(pagesScanned) {}

void CScanNextPage::OnCreateControls() {
    AddStatic(-1, "Place next page into scanner.", {10, 8, 180, 10});
    AddStatic(-1, "Number of pages scanned:", {10, 24, 100, 10});
    AddStatic(kCount, "000", {112, 24, 40, 10});
    AddButton(IDOK, "Next Page", {10, 46, 56, 14}, true);
    AddButton(kFinish, "Finish", {72, 46, 56, 14});
    AddButton(IDCANCEL, "Cancel", {134, 46, 56, 14});
}

// Puts the real count over the "000" the control was created with.
bool CScanNextPage::OnInitDialog() {
    SetDlgItemInt(kCount, m_pages);
    return true;
}

// Finish has its own branch so that DoModal returns kFinish; other ids are left to the base class.
void CScanNextPage::OnControlCommand(int id) {
    if (id == kFinish) EndDialog(kFinish);
    else CDialog::OnControlCommand(id);
}

CScanBlankPageDlg::CScanBlankPageDlg() : CDialog("No image detected", 240, 104) {}

void CScanBlankPageDlg::OnCreateControls() {
    AddStatic(-1,
              "Quavertine did not detect an image. Check that your music is placed properly in your scanner. If "
              "so, choose one of the following options:",
              {8, 8, 224, 30});
    AddStatic(-1,
              "- Select another driver for the scanner (try WIA first),\n- Scan pages in Black & White. NOTE: Try "
              "alternate driver before making this choice.",
              {8, 40, 224, 36});
    AddButton(IDOK, "Select driver", {8, 82, 70, 14}, true);
    AddButton(kScanBw, "Scan in B/W", {85, 82, 70, 14});
    AddButton(IDCANCEL, "Cancel", {162, 82, 70, 14});
}

void CScanBlankPageDlg::OnControlCommand(int id) {
    if (id == kScanBw) EndDialog(kScanBw);
    else CDialog::OnControlCommand(id);
}

CPostScanDlg::CPostScanDlg() : CDialog("", 150, 72) {}

void CPostScanDlg::OnCreateControls() {
    AddButton(IDOK, "Save As and Begin Recognition", {10, 8, 130, 14}, true);
    AddButton(kOpenPages, "Open Pages in Image Editor", {10, 28, 130, 14});
    AddButton(IDCANCEL, "Cancel", {10, 48, 130, 14});
}

void CPostScanDlg::OnControlCommand(int id) {
    if (id == kOpenPages) EndDialog(kOpenPages);
    else CDialog::OnControlCommand(id);
}

CSelectScannerDlg::CSelectScannerDlg(std::vector<TScannerInfo> devices, const std::string& current)
    : CDialog("Select Scanner", 220, 120), m_devices(std::move(devices)), m_chosen(current) {}

// Vendor and model are joined by a space only when both are there, so a missing vendor leaves no
// leading blank. With neither, the device name stands alone, without brackets.
std::string CSelectScannerDlg::DeviceText(const TScannerInfo& device) {
    std::string text = device.vendor;
    if (!device.model.empty()) text += (text.empty() ? "" : " ") + device.model;
    return text.empty() ? device.name : text + " (" + device.name + ")";
}

void CSelectScannerDlg::OnCreateControls() {
    AddStatic(-1, "&Scanners:", {8, 6, 100, 10});
    AddControl(kList, new QListWidget, {8, 18, 204, 72});
    AddButton(IDOK, "Select Scanner", {86, 98, 60, 14}, true);
    AddButton(IDCANCEL, "Cancel", {152, 98, 60, 14});
}

// Rows are added in the order of m_devices, so a row number is also an index into it; OnOK relies
// on that.
bool CSelectScannerDlg::OnInitDialog() {
    auto* list = static_cast<QListWidget*>(GetDlgItem(kList));
    for (size_t i = 0; i < m_devices.size(); ++i) {
        list->addItem(QvText(DeviceText(m_devices[i])));
        if (m_devices[i].name == m_chosen || (i == 0 && m_chosen.empty())) list->setCurrentRow(int(i));
    }
    // A scanner chosen earlier may not be listed now; the first row is selected instead.
    if (list->currentRow() < 0 && list->count() > 0) list->setCurrentRow(0);
    return true;
}

// Without a valid row m_chosen keeps the name the dialog was opened with, which may be empty;
// SelectScannerSource checks for that.
void CSelectScannerDlg::OnOK() {
    if (auto* list = static_cast<QListWidget*>(GetDlgItem(kList)); list != nullptr) {
        const int row = list->currentRow();
        if (row >= 0 && size_t(row) < m_devices.size()) m_chosen = m_devices[size_t(row)].name;
    }
    EndDialog(IDOK);
}

// NoBackend is tested before the list, since an empty list alone would bring the advice about
// connecting a scanner.
std::string NoScannerMessage(EScanStatus status, bool anyDevice) {
    if (status == EScanStatus::NoBackend)
        return "Scanning needs the SANE scanner software, which could not be started. Install SANE (the "
               "packages libsane1 and sane-utils) and try again.";
    if (!anyDevice)
        return "No scanner was found. Connect and switch on the scanner, check that SANE lists it "
               "(scanimage -L), and try again.";
    return {};
}

bool SelectScannerSource(IPropertiesOwner* settings) {
    EScanStatus status = EScanStatus::Good;
    const std::vector<TScannerInfo> devices = TWAIN_ListSources(&status);
    const std::string message = NoScannerMessage(status, !devices.empty());
    if (!message.empty()) {
        QvMessageBox(0, message, qvmb::kOk | qvmb::kIconInformation);
        return false;
    }
    // The choice made in this session comes before the stored one, which only fills in when the
    // session has none.
    std::string current = TWAIN_GetDefaultSource();
    if (current.empty() && settings != nullptr) current = settings->GetInternalString(kSettingScanner);
    CSelectScannerDlg dialog(devices, current);
    // Leaving here keeps both the session's default and the settings as they were.
    if (dialog.DoModal() != IDOK || dialog.GetChosen().empty()) return false;
    TWAIN_SetDefaultSource(dialog.GetChosen());
    if (settings != nullptr) {
        settings->SetInternalString(kSettingScanner, dialog.GetChosen());
        settings->SetInternalInt(kSettingBitDepth, 8);
    }
    return true;
}
