#pragma once

#include <string>

#include "platform/qt/Dialog.h"

// Which pages of a PDF to import and at what resolution.
class CPdfPagesDlg : public CDialog {
public:
    static constexpr int kFirst = 1181;
    static constexpr int kLast = 1182;
    static constexpr int kDpi = 1183;
    static constexpr int kCountText = 1184;

    explicit CPdfPagesDlg(int pageCount);
    int GetFirstPage() const { return m_first; }
    int GetLastPage() const { return m_last; }
    int GetDpi() const { return m_dpi; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    int m_pageCount;
    int m_first = 1;
    int m_last = 1;
    int m_dpi;
};

// "PDF to Tiff conversion": shown while the pages are converted. Closing it cancels the conversion.
class CPDFtoTIFFDlg : public CDialog {
public:
    static constexpr int kSource = 1185;
    static constexpr int kTarget = 1186;

    CPDFtoTIFFDlg(std::string source, std::string target);
    bool WasCancelled() const { return m_cancelled; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    std::string m_source;
    std::string m_target;
    bool m_cancelled = false;
};

// "PDF to Tiff conversion": the TIFF exists already; convert again or use it.
class CPdfToTiffFileExistDlg : public CDialog {
public:
    static constexpr int kPath = 1185;
    static constexpr int kFirstRadio = 1179;
    enum { kConvertAgain = 0, kUseFile = 1 };

    explicit CPdfToTiffFileExistDlg(std::string target);
    int GetChoice() const { return m_choice; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    void Choose(int choice);

    std::string m_target;
    int m_choice = kConvertAgain;
};

// Whether the file can be opened for reading.
bool FileExists(const std::string& path);

// Converts the PDF's pages into a multi-page TIFF at the target path, asking what to do when the
// target exists and which pages to convert at what resolution; true when the target can be opened.
// An existing target is kept until the new conversion replaces it whole.
bool ImportPdfAsTiff(const std::string& pdfPath, const std::string& tiffPath);
