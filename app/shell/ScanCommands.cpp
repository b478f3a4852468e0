/*
 * Takes pages from a scanner into a new image document and, if the user wants, on to recognition.
 * The pages pass from the scan dialog to the document as slots, while recognition gets the path of
 * the saved file, so saving must come first.
 */
#include "app/shell/ScanCommands.h"

#include <string>
#include <vector>

#include "app/shell/Quavertine4App.h"
#include "dialogs/ScanAcquire.h"
#include "dialogs/ScanDialogs.h"
#include "dialogs/ScanDlg.h"
#include "image/views/ImageDoc.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/DocTemplate.h"

void OnAcquireCommand(CQuavertine4App& app) {
    // The scanner chosen in an earlier session.
    if (TWAIN_GetDefaultSource().empty()) TWAIN_SetDefaultSource(app.GetInternalString(kSettingScanner));
    EScanStatus status = EScanStatus::Good;
    const std::vector<TScannerInfo> devices = TWAIN_ListSources(&status);
    // An empty message means scanning can go on.
    const std::string missing = NoScannerMessage(status, !devices.empty());
    if (!missing.empty()) {
        QvMessageBox(0, missing, qvmb::kOk | qvmb::kIconInformation);
        return;
    }
    CScanDlg dialog(&app);
    dialog.SetSelectScannerCommand([&app]() { OnSelectScannerCommand(app); });
    if (dialog.DoModal() != IDOK || dialog.GetPageCount() == 0) return;
    auto pages = dialog.TakePages();
    CPostScanDlg after;
    const int answer = after.DoModal();
    if (answer != IDOK && answer != CPostScanDlg::kOpenPages) return;  // the pages are discarded
    // The name only selects a template by its extension; the document itself is opened with an
    // empty path.
    CDocTemplate* images = app.FindTemplateForPath("scan.tif");
    auto* document = images != nullptr ? dynamic_cast<CImageDoc*>(images->OpenDocumentFile({}, true)) : nullptr;
    if (document == nullptr) return;
    // Empty slots are skipped, so three slots with one empty add two pages.
    for (TDibSlot& page : pages)
        if (page) document->AddPage(page);
    document->SetModifiedFlag(true);
    document->SetCurrentPage(0);
    document->UpdateAllViews(nullptr);
    if (answer != IDOK) return;
    // Save As, then the recognition of the file saved.
    if (!document->DoSave({}, true)) return;
    // Read after DoSave, because the document was opened without a path.
    const std::string path = document->GetPathName();
    if (!path.empty()) app.RecognizePageFiles({path});
}

void OnSelectScannerCommand(CQuavertine4App& app) {
    SelectScannerSource(&app);
}
