/*
 * Holds the pages of an open image as a list of DIB records and carries them from file to views
 * and back. Opening checks and copies each page of the file, while a PDF is first turned into a
 * TIFF that opens as its own document. Saving alternates between CheckSaveFormat and
 * PromptSaveFileName until the format suits the pages, then OnSaveDocument writes them in
 * m_saveFormat. m_current selects the page the commands work on, and the undo and redo state
 * belongs to that page alone, so it is dropped when another page takes its place.
 */
#include "image/views/ImageDoc.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "image/DibThreshold.h"
#include "image/ImageFiles.h"
#include "image/views/ImageInfoDlg.h"
#include "image/views/ImageStatus.h"
#include "image/views/PdfImportDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/qt/FileDialog.h"
#include "platform/qt/Frames.h"
#include "platform/qt/View.h"
#include "platform/qt/WinApp.h"

namespace {

constexpr unsigned kIdsNotBilevelOrGrey = 63052;
constexpr unsigned kIdsCompressedBmp = 63057;
constexpr unsigned kIdsDamagedImage = 63060;
// The text takes the number of pages kept as %1 and the number in the file as %2.
constexpr unsigned kIdsPagesLeftOut = 63061;
constexpr unsigned kIdsReplaceFile = 63650;
constexpr unsigned kIdsGreyAsGroup4 = 63058;
constexpr unsigned kIdsMultiPageBmp = 63059;
constexpr unsigned kIdsSaveFailed = 24680;
constexpr int kSettingSaveFolder = 268;

// May be null, so each user tests the result before reading or storing a setting.
IPropertiesOwner* Settings() { return GetProgramProperties(); }

// A missing page or one without a header counts as not bilevel.
bool IsBilevel(const TDibImage* page) {
    const TBitmapInfoHeader* header = page != nullptr ? GetDibHeader(page) : nullptr;
    return header != nullptr && header->biBitCount == 1;
}

bool IsBilevelOrGrey(const TDibImage* page) {
    if (page == nullptr || GetDibHeader(page) == nullptr) return false;
    const int type = GetDibPixelType(page);
    return type == kDibBilevel || type == kDibGrey;
}

std::string Lower(std::string text) {
    // The character goes in as unsigned char because std::tolower is undefined for negative
    // values, which plain char can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The extension after the file name's last '.', none when the name has no '.' after its first
// character.
std::string ExtensionOf(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const size_t dot = name.rfind('.');
    // The case is kept and the dot is left out: "scan.PDF" gives "PDF", and ".tif" gives nothing.
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

std::string FirstBytes(const std::string& path, size_t count) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(count, '\0');
    if (!file) return {};
    file.read(bytes.data(), std::streamsize(count));
    // A file shorter than count gives only the bytes it has; one that cannot be opened gives an
    // empty string. Callers must therefore check the length before relying on a position.
    bytes.resize(size_t(file.gcount()));
    return bytes;
}

// The save dialog's file types: description, pattern, format code, extension appended.
struct TSaveType {
    const char* description;
    const char* pattern;
    int format;
    const char* extension;
};
// The order is that of the dialog's type list: entry i is filter index i + 1 in
// PromptSaveFileName.
constexpr TSaveType kSaveTypes[] = {{"Tiff Uncompressed (*.tif)", "*.tif", CImageDoc::kFormatTiff, ".TIF"},
                                    {"Tiff Packbits (*.tif)", "*.tif", CImageDoc::kFormatTiffPackBits, ".TIF"},
                                    {"Tiff CCITT G4 (*.tif)", "*.tif", CImageDoc::kFormatTiffGroup4, ".TIF"},
                                    {"Bitmap (*.bmp)", "*.bmp", CImageDoc::kFormatBmp, ".BMP"}};

// The text with its "%1" and "%2" replaced.
std::string WithArguments(std::string text, const std::string& first, const std::string& second) {
    for (const auto& [mark, value] : {std::pair{std::string("%1"), first}, std::pair{std::string("%2"), second}}) {
        // One occurrence of each mark is replaced, and a text without the mark stays as it is.
        if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
    }
    return text;
}

// Whether the file name's extension already names the save type (".tif" or ".tiff" for TIFF, ".bmp"
// for a bitmap, in any case).
bool ExtensionNamesType(const std::filesystem::path& file, int format) {
    // The extension from std::filesystem includes its dot, unlike that of ExtensionOf, hence the
    // dots in the comparisons.
    std::string extension = file.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (format == CImageDoc::kFormatBmp) return extension == ".bmp";
    return extension == ".tif" || extension == ".tiff";
}

// The image library's writer code of a save format; 0 for a format that cannot be written.
int WriterCode(int format) {
    // OnSaveDocument takes the 0 as a refusal and writes nothing.
    switch (format) {
    case CImageDoc::kFormatTiff: return kSaveTiffNone;
    case CImageDoc::kFormatTiffGroup4: return kSaveTiffGroup4;
    case CImageDoc::kFormatTiffPackBits: return kSaveTiffPackBits;
    case CImageDoc::kFormatBmp: return kSaveBmp;
    default: return 0;
    }
}

}  // namespace

std::string& RecognitionImagePath() {
    // One path shared by the whole program, created on the first call; the reference lets callers
    // set it as well as read it.
    static std::string path;
    return path;
}

CImageDoc::CImageDoc() {
    // The drawing tool, line width, pen colour and selection mode carry over from the last
    // document destroyed, which stored them in its destructor.
    if (IPropertiesOwner* settings = Settings()) {
        m_tool = settings->GetInternalInt(kSettingTool);
        m_lineWidth = settings->GetInternalInt(kSettingLineWidth);
        m_penColour = settings->GetInternalDword(kSettingPenColour);
        m_selectionMode = settings->GetInternalDword(kSettingSelectionMode);
    }
    OnCommand(kCmdNextPage, [this]() { OnNextPage(); });
    OnUpdateCommand(kCmdNextPage, [this](CCmdUI& ui) { ui.Enable(m_current + 1 < GetPageCount()); });
    OnCommand(kCmdPreviousPage, [this]() { OnPreviousPage(); });
    OnUpdateCommand(kCmdPreviousPage, [this](CCmdUI& ui) { ui.Enable(m_current > 0); });
    OnCommand(kCmdDeletePage, [this]() { OnDeletePage(); });
    // A document that has pages keeps at least one; OnDeletePage tests the same condition again.
    OnUpdateCommand(kCmdDeletePage, [this](CCmdUI& ui) { ui.Enable(GetPageCount() > 1); });
    OnCommand(kCmdImageInformation, [this]() { OnImageInformation(); });
    OnCommand(qvcmd::kFileSave, [this]() { DoSave(GetPathName(), true); });
    OnUpdateCommand(qvcmd::kFileSave, [this](CCmdUI& ui) { ui.Enable(GetCurrentPage() != nullptr); });
    // The empty path makes DoSave choose a format afresh and ask for a name.
    OnCommand(qvcmd::kFileSaveAs, [this]() { DoSave({}, true); });
    OnUpdateCommand(qvcmd::kFileSaveAs, [this](CCmdUI& ui) { ui.Enable(GetCurrentPage() != nullptr); });
    RegisterEditCommands();
}

CImageDoc::~CImageDoc() {
    if (IPropertiesOwner* settings = Settings()) {
        settings->SetInternalInt(kSettingTool, m_tool);
        settings->SetInternalInt(kSettingLineWidth, m_lineWidth);
        settings->SetInternalDword(kSettingPenColour, m_penColour);
        settings->SetInternalDword(kSettingSelectionMode, m_selectionMode);
    }
    DeleteContents();
}

// The slot lets a caller replace the record in place. It points into m_pages, so it must not be
// kept while pages are added or deleted.
TDibSlot* CImageDoc::GetCurrentPageSlot() {
    return m_current >= 0 && m_current < GetPageCount() ? &m_pages[size_t(m_current)] : nullptr;
}

TDibImage* CImageDoc::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[size_t(index)].get() : nullptr;
}

bool CImageDoc::SetCurrentPage(int index) {
    if (index < 0 || index >= GetPageCount()) return false;
    // The undo step belongs to the page that was current.
    if (index != m_current) DropUndo();
    m_current = index;
    return true;
}

void CImageDoc::SetToolAndUpdate(int tool) {
    m_tool = tool;
    UpdateAllViews(nullptr);
}

bool CImageDoc::IsCurrentPageBilevel() const { return IsBilevel(GetCurrentPage()); }

bool CImageDoc::AreAllPagesBilevel() const {
    // With no pages this is true, as std::all_of is for an empty range.
    return std::all_of(m_pages.begin(), m_pages.end(), [](const auto& page) { return IsBilevel(page.get()); });
}

CImageDoc::TRecognitionSource CImageDoc::GetRecognitionSource() const {
    TRecognitionSource source;
    source.path = GetPathName();
    source.pageCount = GetPageCount();
    // Counted from 1, with 0 for a document without pages: m_current = 2 is reported as page 3.
    source.currentPage = source.pageCount > 0 ? m_current + 1 : 0;
    return source;
}

bool CImageDoc::AddPage(std::unique_ptr<TDibImage>& page) {
    // On failure the caller still owns the page; it is moved from only when there is room for it.
    if (!page || GetPageCount() >= kMaxPages) return false;
    m_pages.push_back(std::move(page));
    return true;
}

void CImageDoc::DeleteContents() {
    // The floating piece and the undo and redo state refer to pages that are going away, so they
    // go together. With m_pages empty, index 0 is out of range and GetCurrentPageSlot returns
    // null.
    m_pages.clear();
    m_floating.reset();
    m_undo.reset();
    m_redo.reset();
    m_current = 0;
}

bool CImageDoc::OnNewDocument() {
    DeleteContents();
    return CDocument::OnNewDocument();
}

// Swaps the extension and keeps the folder and name: "in/scan.PDF" becomes "in/scan.tif". A name
// without an extension has ".tif" added.
std::string CImageDoc::TiffPathForPdf(const std::string& pdfPath) {
    const std::string extension = ExtensionOf(pdfPath);
    if (extension.empty()) return pdfPath + ".tif";
    const std::string tiff = pdfPath.substr(0, pdfPath.size() - extension.size()) + "tif";
    // A PDF named as a TIFF is never written over.
    return tiff == pdfPath ? pdfPath + ".tif" : tiff;
}

bool CImageDoc::IsPdfPath(const std::string& path) {
    const std::string extension = Lower(ExtensionOf(path));
    // The name alone decides here, so the file is read only when its extension settles nothing.
    if (extension == "pdf") return true;
    // A PDF under another name, unless it is named as an image the readers should report on.
    return extension != "tif" && extension != "tiff" && extension != "bmp" && FirstBytes(path, 5) == "%PDF-";
}

bool CImageDoc::LooksLikeImageFile(const std::string& path) {
    const std::string head = FirstBytes(path, 5);
    // Four bytes are the shortest signature tested that needs a full comparison, so a shorter file
    // is no image.
    if (head.size() < 4) return false;
    // The TIFF signatures, little-endian and big-endian, contain a zero byte, so the strings are
    // built with an explicit length of 4; without it they would end at the zero.
    return head.compare(0, 4, std::string("II*\0", 4)) == 0 || head.compare(0, 4, std::string("MM\0*", 4)) == 0 ||
           head.compare(0, 2, "BM") == 0 || head == "%PDF-";
}

bool CImageDoc::Refuse(int fileCode, bool damaged) {
    // Pages copied before the bad one was met are removed too, so a refused file leaves no partial
    // document. The result is always false, so that OnOpenDocument can return it directly.
    DeleteContents();
    // A compressed bitmap has its own message, which takes precedence over the damaged one.
    const unsigned id = fileCode == kFormatCompressedBmp ? kIdsCompressedBmp
                        : damaged                        ? kIdsDamagedImage
                                                         : kIdsNotBilevelOrGrey;
    QvMessageBox(id, {}, qvmb::kOk | qvmb::kIconWarning);
    return false;
}

bool CImageDoc::OnOpenDocument(const std::string& path) {
    if (IsPdfPath(path)) {
        // The pages go into a TIFF beside the PDF, which opens as a document of its own; none stays
        // for the PDF itself.
        const std::string tiff = TiffPathForPdf(path);
        // The result is false even after a successful import, because this document receives no
        // pages; the TIFF is opened through the application instead.
        if (ImportPdfAsTiff(path, tiff) && CWinApp::Get() != nullptr) CWinApp::Get()->OpenDocumentFile(tiff);
        return false;
    }
    if (!CDocument::OnOpenDocument(path)) return false;
    DeleteContents();
    int fileCode = 0;
    std::unique_ptr<TDibImageList> list;
    {
        // The block ends the busy status before any message box appears.
        CBusyStatus busy;
        list = OpenImageFile(path, &fileCode);
    }
    // The file's own format becomes the save format, so a plain Save writes the same kind of file.
    // A code that cannot be saved is caught by CheckSaveFormat, which makes DoSave ask.
    m_saveFormat = fileCode;
    if (!list) return Refuse(fileCode, true);
    const int total = GetDibImageListCount(list.get());
    const int count = std::min(total, kMaxPages);
    if (count < 1) return Refuse(fileCode, true);
    for (int i = 0; i < count; ++i) {
        const TDibImage* page = GetDibImageListPage(list.get(), i);
        // A page that is absent from the list counts as damage; one that is present but neither
        // 1-bit nor grey gets the message about page types.
        if (!IsBilevelOrGrey(page)) return Refuse(fileCode, page == nullptr);
        // The page belongs to the list, which is released when this function ends, so the document
        // needs a copy of its own.
        std::unique_ptr<TDibImage> copy = CopyDibRect(page, 0, 0, GetDibWidth(page), GetDibHeight(page));
        if (!copy) return Refuse(fileCode, false);
        m_pages.push_back(std::move(copy));
    }
    m_current = 0;
    // A page that is not 1-bit forces the opaque selection mode; MovePage applies the same rule
    // when it reaches such a page.
    if (!IsCurrentPageBilevel()) m_selectionMode = kOpaque;
    // The pages past the limit are not in the document: saving it under the file's name would lose
    // them, so Save asks for a name.
    m_pagesLeftOut = total > count;
    if (m_pagesLeftOut) {
        QvMessageBox(kIdsPagesLeftOut,
                     WithArguments(QvLoadString(kIdsPagesLeftOut), std::to_string(count), std::to_string(total)),
                     qvmb::kOk | qvmb::kIconWarning);
    }
    SetModifiedFlag(false);
    return true;
}

// Tells whether m_saveFormat can hold the document's pages, after choosing a fitting one when
// reset is true. A false result means that the user has to choose another format.
bool CImageDoc::CheckSaveFormat(bool reset, bool showMessage) {
    // Group 4 codes only 1-bit pages, so a single grey page moves the whole document to PackBits.
    const auto resetFormat = [this]() { m_saveFormat = AreAllPagesBilevel() ? kFormatTiffGroup4 : kFormatTiffPackBits; };
    if (reset) resetFormat();
    unsigned refusal = 0;
    switch (m_saveFormat) {
    case kFormatTiffGroup4:
        if (!AreAllPagesBilevel()) refusal = kIdsGreyAsGroup4;
        break;
    case kFormatTiff:
    case kFormatTiffPackBits: break;
    case kFormatBmp:
        // A bitmap file holds one image, so exactly one page is required.
        if (GetPageCount() != 1) refusal = kIdsMultiPageBmp;
        break;
    // An unknown format is replaced by a fitting one but still reported as false, without a
    // message: the save dialog then opens with a usable type preselected.
    default: resetFormat(); return false;
    }
    if (refusal == 0) return true;
    if (showMessage) QvMessageBox(refusal, {}, qvmb::kOk);
    return false;
}

// Asks for a file name and type. On true, name holds the full path and m_saveFormat the chosen
// type; the caller must still check that type against the pages. A false result means the dialog
// was cancelled or replacing a file was declined.
bool CImageDoc::PromptSaveFileName(std::string& name, bool replace) {
    std::string proposal = name.empty() ? GetPathName() : name;
    proposal = std::filesystem::path(proposal).filename().string();
    // The extension is dropped because it follows from the type chosen: "scan.old.bmp" is proposed
    // as "scan.old". A dot at the start of the name is kept.
    if (const size_t dot = proposal.rfind('.'); dot != std::string::npos && dot > 0) proposal.resize(dot);
    if (replace && proposal.empty()) proposal = GetTitle();
    TFileDialogRequest request;
    request.save = true;
    size_t preselected = 0;
    for (size_t i = 0; i < std::size(kSaveTypes); ++i) {
        request.filters.emplace_back(kSaveTypes[i].description, kSaveTypes[i].pattern);
        // Filter indexes count from 1, so 0 can mean that no type has matched yet; the first entry
        // is used when none does.
        if (kSaveTypes[i].format == m_saveFormat && preselected == 0) preselected = i + 1;
    }
    if (preselected == 0) preselected = 1;
    request.filterIndex = int(preselected);
    // The table's extensions start with a dot, which is cut off here: ".TIF" becomes "TIF".
    request.defaultExtension = std::string(kSaveTypes[preselected - 1].extension).substr(1);
    const std::string folder = Settings() != nullptr ? Settings()->GetInternalString(kSettingSaveFolder) : std::string();
    request.initialPath = folder.empty() ? proposal : (std::filesystem::path(folder) / proposal).string();
    if (!RunFileDialog(request) || request.chosen.empty()) return false;
    // The index returned by the dialog is brought into the table's range before it is used as a
    // subscript.
    const int index = std::clamp(request.filterIndex, 1, int(std::size(kSaveTypes))) - 1;
    std::filesystem::path chosen(request.chosen.front());
    if (Settings() != nullptr) Settings()->SetInternalString(kSettingSaveFolder, chosen.parent_path().string());
    m_saveFormat = kSaveTypes[index].format;
    // A fitting extension is kept exactly as typed, so "scan.tiff" does not become "scan.TIF".
    if (ExtensionNamesType(chosen, m_saveFormat)) {
        name = chosen.string();
        return true;
    }
    std::string file = chosen.filename().string();
    // An extension of another type is replaced, not extended: "scan.bmp" saved as a TIFF becomes
    // "scan.TIF".
    if (const size_t dot = file.rfind('.'); dot != std::string::npos) file.resize(dot);
    name = (chosen.parent_path() / (file + kSaveTypes[index].extension)).string();
    // The dialog asked about the name typed, not this one.
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined counts as not
    // existing, and the write itself then reports any failure.
    if (std::filesystem::exists(name, error) &&
        QvMessageBox(kIdsReplaceFile, WithArguments(QvLoadString(kIdsReplaceFile), name, {}),
                     qvmb::kYesNo | qvmb::kDefaultButton2 | qvmb::kIconWarning) != qvmb::kIdYes) {
        return false;
    }
    return true;
}

// Saves under path, or asks for a name when path is empty. With replace, the document takes the
// name it was saved under. False means there was no page, the user cancelled or the write failed.
bool CImageDoc::DoSave(const std::string& path, bool replace) {
    if (GetCurrentPage() == nullptr) return false;
    std::string name = path;
    // Without a path the check is called only for its reset, and the comma discards its result so
    // that the dialog appears in any case. With a path the dialog appears only when the current
    // format does not suit the pages.
    bool ask = path.empty() ? (CheckSaveFormat(true, false), true) : !CheckSaveFormat(false, true);
    while (ask) {
        if (!PromptSaveFileName(name, replace)) return false;
        // The dialog may have chosen an unsuitable type, such as a bitmap for three pages: the
        // message is shown and the dialog opens again with the last name proposed, until the type
        // fits or the user cancels.
        ask = !CheckSaveFormat(false, true);
    }
    if (!OnSaveDocument(name)) {
        QvMessageBox(kIdsSaveFailed, {}, qvmb::kOk | qvmb::kIconWarning);
        return false;
    }
    if (replace) {
        SetPathName(name, true);
        // The document's file now holds exactly the document's pages, so DoFileSave can write to
        // it without asking.
        m_pagesLeftOut = false;
    }
    return true;
}

// Passing an empty path is what makes DoSave ask for a name.
bool CImageDoc::DoFileSave() { return DoSave(m_pagesLeftOut ? std::string() : GetPathName(), true); }

bool CImageDoc::OnSaveDocument(const std::string& path) {
    // The format comes from m_saveFormat, not from the extension of path, so DoSave settles it
    // before calling.
    const int code = WriterCode(m_saveFormat);
    if (code == 0 || m_pages.empty()) return false;
    std::vector<const TDibImage*> records;
    // The array only borrows the records; the document keeps owning them during the write.
    for (const auto& page : m_pages) records.push_back(page.get());
    int result = -1;
    {
        CBusyStatus busy;
        result = SaveDibImages(path, records.data(), int(records.size()), code);
    }
    if (result != 0) return false;
    // Reached only after a complete write, so a failed save leaves the document marked as
    // modified.
    SetModifiedFlag(false);
    return true;
}

void CImageDoc::DropUndo() {
    m_undo.reset();
    m_redo.reset();
}

void CImageDoc::FallBackTool() {
    if (m_tool == kToolDeskew) m_tool = kToolSelection;
    else if (m_tool == kToolZoom) m_tool = kToolBrush;
}

void CImageDoc::MovePage(int step) {
    CBusyStatus busy;
    const int target = m_current + step;
    // A step beyond either end does nothing and keeps the undo step, since the test comes before
    // DropUndo.
    if (target < 0 || target >= GetPageCount()) return;
    DropUndo();
    m_current = target;
    if (!IsCurrentPageBilevel()) m_selectionMode = kOpaque;
    UpdateAllViews(nullptr);
}

void CImageDoc::OnNextPage() { MovePage(1); }

void CImageDoc::OnPreviousPage() { MovePage(-1); }

void CImageDoc::OnDeletePage() {
    if (GetPageCount() < 2) return;
    m_pages.erase(m_pages.begin() + m_current);
    // After the erase the same index names the page that followed. Deleting the last page goes to
    // the first: with three pages and m_current = 2, two remain and m_current becomes 0.
    if (m_current >= GetPageCount()) m_current = 0;
    // Dropped directly, because the index may be unchanged although it now names a different page.
    DropUndo();
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    FallBackTool();
}

void CImageDoc::OnImageInformation() {
    const TDibImage* page = GetCurrentPage();
    if (page == nullptr) return;
    // Declared outside the block because the dialog is given a pointer to this record, which must
    // last until DoModal returns.
    std::unique_ptr<TDibImage> bilevel;
    if (!IsBilevel(page)) {
        bilevel = NewDibImage();
        // A page that is not 1-bit is shown to the dialog as a black-and-white copy at the
        // automatic threshold, and the page itself stays unchanged. If the copy cannot be made, no
        // dialog appears.
        if (!bilevel || BinarizeDib(bilevel.get(), page, ComputeAutoThreshold(page)) != 0) return;
    }
    CImageInfoDlg dialog;
    dialog.SetImage(bilevel ? bilevel.get() : page);
    // The depth is that of the document's page, not of the 1-bit copy, so a grey page is still
    // reported with its own bit count.
    dialog.SetBitCount(GetDibBitCount(page));
    dialog.SetFileAndPage(GetPathName(), m_current + 1);
    dialog.DoModal();
}
