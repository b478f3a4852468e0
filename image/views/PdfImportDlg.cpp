/*
 * Brings a PDF in as a TIFF file, asking the user what is needed on the way. ImportPdfAsTiff runs
 * the steps in order: the question about an existing TIFF, the page count, the choice of pages and
 * resolution, and the conversion under a progress window. The two question dialogs are modal and
 * keep their answers in members, read after DoModal returns. The progress window is modeless, and
 * its Cancel sets a flag that the converter asks for through a callback.
 */
#include "image/views/PdfImportDlg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSpinBox>

#include <algorithm>
#include <fstream>
#include <utility>

#include "image/PdfImport.h"
#include "platform/core/MessageBox.h"

namespace {

constexpr unsigned kIdsConversionFailed = 63044;
constexpr const char* kConversionCaption = "PDF to Tiff conversion";

}  // namespace

// The count is at least 1, so the ranges of the page fields are valid. m_last takes its value from
// m_pageCount, which therefore has to be declared before it in the class.
CPdfPagesDlg::CPdfPagesDlg(int pageCount)
    : CDialog("Import PDF Pages", 200, 92), m_pageCount(std::max(pageCount, 1)), m_last(m_pageCount), m_dpi(kPdfDpi) {}

void CPdfPagesDlg::OnCreateControls() {
    AddStatic(kCountText, "", {7, 7, 186, 10});
    AddStatic(0xFFFF, "&From page:", {7, 24, 70, 10});
    AddSpinEdit(kFirst, {80, 22, 40, 12}, 1, m_pageCount);
    AddStatic(0xFFFF, "&To page:", {7, 40, 70, 10});
    AddSpinEdit(kLast, {80, 38, 40, 12}, 1, m_pageCount);
    AddStatic(0xFFFF, "&Resolution (dpi):", {7, 56, 70, 10});
    AddSpinEdit(kDpi, {80, 54, 40, 12}, kMinPdfDpi, kMaxPdfDpi);
    AddButton(IDOK, "OK", {88, 72, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {143, 72, 50, 14});
}

bool CPdfPagesDlg::OnInitDialog() {
    SetDlgItemText(kCountText, "The PDF file has " + std::to_string(m_pageCount) + (m_pageCount == 1 ? " page." : " pages."));
    SetDlgItemInt(kFirst, m_first);
    SetDlgItemInt(kLast, m_last);
    SetDlgItemInt(kDpi, m_dpi);
    return true;
}

void CPdfPagesDlg::OnOK() {
    // Starts from the present values, so a field whose read stores nothing keeps its earlier
    // value.
    int first = m_first, last = m_last, dpi = m_dpi;
    GetDlgItemInt(kFirst, first);
    GetDlgItemInt(kLast, last);
    GetDlgItemInt(kDpi, dpi);
    // Both ends are held to the document and then put in order: from 8 to 3 becomes 3 to 8.
    m_first = std::clamp(first, 1, m_pageCount);
    m_last = std::clamp(last, 1, m_pageCount);
    if (m_last < m_first) std::swap(m_first, m_last);
    m_dpi = std::clamp(dpi, kMinPdfDpi, kMaxPdfDpi);
    EndDialog(IDOK);
}

CPDFtoTIFFDlg::CPDFtoTIFFDlg(std::string source, std::string target)
    : CDialog(kConversionCaption, 260, 94), m_source(std::move(source)), m_target(std::move(target)) {}

void CPDFtoTIFFDlg::OnCreateControls() {
    AddStatic(0xFFFF, "Quavertine is converting to TIFF the PDF file: ", {7, 7, 246, 10});
    AddStatic(kSource, "", {15, 18, 238, 10});
    AddStatic(0xFFFF, "Converted file will be saved as ", {7, 32, 246, 10});
    AddStatic(kTarget, "", {15, 43, 238, 10});
    AddStatic(0xFFFF, "Please wait...", {7, 59, 246, 10});
    AddButton(IDCANCEL, "Cancel", {203, 73, 50, 14});
}

bool CPDFtoTIFFDlg::OnInitDialog() {
    // The rest of the program takes no input while the pages render; this window's Cancel does.
    GetWindow()->setWindowModality(Qt::ApplicationModal);
    SetDlgItemText(kSource, m_source);
    SetDlgItemText(kTarget, m_target);
    return true;
}

// Only notes the wish and leaves the window open. The conversion is still running and sees the
// flag at its next question; ImportPdfAsTiff destroys the window afterwards.
void CPDFtoTIFFDlg::OnCancel() { m_cancelled = true; }

CPdfToTiffFileExistDlg::CPdfToTiffFileExistDlg(std::string target)
    : CDialog(kConversionCaption, 260, 96), m_target(std::move(target)) {}

void CPdfToTiffFileExistDlg::OnCreateControls() {
    AddStatic(0xFFFF, "File already exists: ", {7, 7, 246, 10});
    AddStatic(kPath, "", {15, 18, 238, 10});
    AddStatic(0xFFFF, "It seems to be previously converted version of this pdf. ", {7, 31, 246, 10});
    const char* texts[2] = {"Delete this file and convert PDF again.", "Don't convert PDF, just use this file."};
    for (int i = 0; i < 2; ++i) {
        QAbstractButton* radio = AddCheckBox(kFirstRadio + i, texts[i], {15, 45 + i * 13, 238, 10});
        // Qt's clicked signal comes from the user and not from setting the mark in code. Choose
        // marks the clicked box again, so a second click on it does not leave both empty.
        QObject::connect(radio, &QAbstractButton::clicked, [this, i]() { Choose(i); });
    }
    AddButton(IDOK, "OK", {148, 76, 50, 14}, true);
    AddButton(IDCANCEL, "Cancel", {203, 76, 50, 14});
}

bool CPdfToTiffFileExistDlg::OnInitDialog() {
    SetDlgItemText(kPath, m_target);
    Choose(m_choice);
    return true;
}

// Makes the two check boxes act as radio buttons: one is marked and the other cleared.
void CPdfToTiffFileExistDlg::Choose(int choice) {
    m_choice = choice;
    for (int i = 0; i < 2; ++i) CheckDlgButton(kFirstRadio + i, i == choice);
}

void CPdfToTiffFileExistDlg::OnControlCommand(int id) {
    if (id == kFirstRadio || id == kFirstRadio + 1) {
        Choose(id - kFirstRadio);
        return;
    }
    CDialog::OnControlCommand(id);
}

void CPdfToTiffFileExistDlg::OnOK() {
    m_choice = IsDlgButtonChecked(kFirstRadio + kUseFile) ? kUseFile : kConvertAgain;
    EndDialog(IDOK);
}

// True when the file can be opened for reading; one that exists but cannot be opened counts as
// missing.
bool FileExists(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return file.is_open();
}

// Returns true when the TIFF is ready for use, whether newly converted or kept from before. False
// means that the user backed out or the conversion failed, and only a failure shows a message.
bool ImportPdfAsTiff(const std::string& pdfPath, const std::string& tiffPath) {
    if (FileExists(tiffPath)) {
        CPdfToTiffFileExistDlg exists(tiffPath);
        if (exists.DoModal() != IDOK) return false;
        // Returns before the PDF is opened at all.
        if (exists.GetChoice() == CPdfToTiffFileExistDlg::kUseFile) return true;
    }
    const int pages = CountPdfPages(pdfPath);
    if (pages < 1) {
        QvMessageBox(kIdsConversionFailed, {}, qvmb::kOk | qvmb::kIconError);
        return false;
    }
    CPdfPagesDlg choice(pages);
    if (choice.DoModal() != IDOK) return false;
    CPDFtoTIFFDlg progress(pdfPath, tiffPath);
    progress.Create(true);
    // Lets the new window paint before the conversion takes over this thread.
    QCoreApplication::processEvents();
    TPdfRenderLimits limits;
    limits.dpi = choice.GetDpi();
    // Asked every few milliseconds while the pages render: the window stays painted and its Cancel
    // answers, while the window's modality keeps input from the rest of the program.
    limits.cancelled = [&progress]() {
        QCoreApplication::processEvents();
        return progress.WasCancelled();
    };
    const int result = ConvertPdfToTiff(pdfPath, tiffPath, choice.GetFirstPage(), choice.GetLastPage(), limits);
    // Read before the window is destroyed; it tells a cancelled conversion from a failed one.
    const bool cancelled = progress.WasCancelled();
    progress.DestroyWindow();
    // A finished conversion counts as success even if Cancel was pressed too late to stop it.
    if (result == 0) return true;
    if (!cancelled) QvMessageBox(kIdsConversionFailed, {}, qvmb::kOk | qvmb::kIconError);
    return false;
}
