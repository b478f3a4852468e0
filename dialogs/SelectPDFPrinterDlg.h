#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/qt/Dialog.h"

// PDF Printer: one of the installed printers, chosen for the "Other" driver of Save as PDF. OK
// hands back the printer chosen (empty when none is installed).
class CSelectPDFPrinterDlg : public CDialog {
public:
    static constexpr int kPrinters = 2036;
    using TPrinterSource = std::function<std::vector<std::string>()>;

    CSelectPDFPrinterDlg();
    // Where the names of the installed printers come from; the application sets it while it runs.
    // Without one the list is empty.
    static void SetPrinterSource(TPrinterSource source);

    const std::string& GetPrinterName() const { return m_name; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    static TPrinterSource& Source();
    std::string m_name;
};
