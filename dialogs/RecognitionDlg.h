#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QFlags>
#include <Qt>

#include "platform/qt/Dialog.h"

class CRecogItem;
class CRecogList;
class IPagePreview;
class IPropertiesOwner;
class QListWidget;
class QTabBar;

// Begin Recognition: the pages of a run (every page of a multi-page file an entry of its own),
// grouped into named score parts or not, and the recognition options, which are the program's
// internal settings. On Begin Recognition the entries move into the caller's page list: score-part
// entries each followed by their pages, or, with page entries only, one part named after the first
// page followed by every page.
class CRecognitionDlg : public CDialog {
public:
    static constexpr int kIdcPreview = 1088;
    static constexpr int kIdcPages = 1120;
    static constexpr int kIdcTabs = 1167;
    static constexpr int kIdcStrings = 1140;
    static constexpr int kIdcStringsLabel = 1173;
    static constexpr int kIdcText = 1041;
    static constexpr int kIdcLyricsOutside = 1051;
    static constexpr int kIdcTuplets = 1043;
    static constexpr int kIdcHymnal = 1046;
    static constexpr int kIdcHeavyBeams = 1053;
    static constexpr int kIdcPedals = 1048;
    static constexpr int kIdcBowings = 1049;
    static constexpr int kIdcPartLinking = 1139;
    static constexpr int kIdcJoinVoices = 1138;
    static constexpr int kIdcDictionary = 2123;
    static constexpr int kIdcOssias = 1055;
    static constexpr int kIdcTablature = 1158;
    static constexpr int kIdcTripletsOnly = 2127;
    static constexpr int kIdcSuppressLyrics = 2144;
    static constexpr int kIdcSuppressChords = 2145;
    static constexpr int kIdcOptionsBox = 1089;
    static constexpr int kIdcJoinVoicesLabel = 1171;
    static constexpr int kIdcPartLinkingLabel = 1172;
    static constexpr int kIdcAdd = 1024;
    static constexpr int kIdcRemove = 1025;
    static constexpr int kIdcUp = 1026;
    static constexpr int kIdcDown = 1027;
    static constexpr int kIdcSaveAs = 1028;
    static constexpr int kIdcGroup = 1029;
    enum { kTabPreview = 0, kTabOptions = 1 };
    // Classification of a set of entries.
    enum { kNoEntries = 0, kPartsOnly = 1, kPagesOnly = 2, kMixed = 3 };

    CRecognitionDlg(IPropertiesOwner* settings, CRecogList* pages);
    ~CRecognitionDlg() override;

    // Files added when the dialog opens (the pages handed to the recognize command).
    void SetPendingFiles(std::vector<std::string> paths) { m_pending = std::move(paths); }
    // Adds the file's pages; the number added, 0 (after saying why) when the file is no page image.
    int AddFile(const std::string& path);
    // 1 stores the option controls into the settings, 0 loads them.
    void ExchangeOptions(int store);
    void UpdateControls();
    bool SwapEntries(int a, int b);
    // Files dropped on the dialog: each one's pages are added; the number of pages added.
    int AddDroppedFiles(const std::vector<std::string>& paths);
    // Where the buttons learn which keys are held (Shift and Ctrl together give Add Files a folder
    // choice and Remove its instrument names); returns the query it replaced.
    using TModifiersQuery = std::function<Qt::KeyboardModifiers()>;
    static TModifiersQuery SetModifiersQuery(TModifiersQuery query);

    int GetEntryCount() const;
    std::string GetEntryText(int index) const;
    void SelectEntries(const std::vector<int>& indexes);
    std::vector<int> GetSelection() const;
    int Classify(const std::vector<int>& indexes) const;
    std::vector<int> AllIndexes() const;
    void SelectTab(int tab);
    int GetTab() const { return m_tab; }
    IPagePreview* GetPreview() const { return m_preview; }

    // The score part's name proposed for a page entry: its text up to the last '.'.
    static std::string PartNameOf(const std::string& text);
    // The text of a page entry: the file name, with " p %2d" when the file has several pages.
    static std::string PageEntryText(const std::string& path, int page, int pageCount);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    struct TEntry;
    void AddFiles();
    void RemoveSelected();
    void MoveUp();
    void MoveDown();
    void GroupSelected();
    void SaveAsOneFile();
    void InsertEntry(int index, std::unique_ptr<TEntry> entry);
    void ShowPreview();
    void ShowNextInstrumentName();

    IPropertiesOwner* m_settings;
    CRecogList* m_pages;
    std::vector<std::unique_ptr<TEntry>> m_entries;
    std::vector<std::string> m_pending;
    QListWidget* m_list = nullptr;
    QTabBar* m_tabs = nullptr;
    IPagePreview* m_preview = nullptr;
    int m_tab = kTabOptions;
    int m_instrumentNames = 0;
};

// Whether the path names a PDF file (its extension, in any case).
bool EndsWithPdf(const std::string& path);
// Converts a PDF file's pages into a TIFF file at the target path, asking the user what the
// conversion needs (which pages at what resolution, whether an existing file is used or replaced);
// true when the target can be used. The program installs the page-image windows' import.
using TPdfImporter = std::function<bool(const std::string& pdfPath, const std::string& tiffPath)>;
// Returns the importer it replaced.
TPdfImporter SetPdfImporter(TPdfImporter importer);
// The TIFF file of the same name as the PDF file, its pages converted by the installed importer; empty
// when the importer refuses. Without an importer nothing is converted (the caller's page count then
// finds no file).
std::string ImportPdfPagesAsTiff(const std::string& path);
// The control on which the Begin Recognition and Associate Image Files dialogs show a page of an
// image file. The program installs its page preview; without one a label shows the page scaled.
class IPagePreview {
public:
    virtual ~IPagePreview() = default;
    // The control itself, which the dialog's window owns.
    virtual QWidget* GetControl() = 0;
    // Page `page` (from 1) of the file; an empty path clears the preview. 1 when a page is shown.
    virtual int ShowImageFile(const std::string& path, int page) = 0;
    // A text in place of a page; empty clears it.
    virtual void ShowText(const std::string& text) = 0;
    virtual std::string GetText() const = 0;
};
// Makes a page preview for a dialog; returns the factory it replaced.
using TPagePreviewFactory = std::function<IPagePreview*()>;
TPagePreviewFactory SetPagePreviewFactory(TPagePreviewFactory factory);
// A page preview from the installed factory, or the label.
IPagePreview* CreatePagePreview();

// Shows or hides every control of the Begin Recognition dialog's options page.
void ShowOptionsPage(CDialog& dialog, bool show);

// The recognition warning: a question with two buttons; 1 for the first, 2 for the second.
class CRecognitionWarningDlg : public CDialog {
public:
    static constexpr int kIdcText = 2052;
    CRecognitionWarningDlg(std::string text, std::string first, std::string second);

protected:
    void OnCreateControls() override;

private:
    std::string m_text;
    std::string m_first;
    std::string m_second;
};

// The name of a score part (at most 64 characters; OK refuses a longer one).
class CPartNameDlg : public CDialog {
public:
    static constexpr int kIdcName = 1152;
    static constexpr size_t kMaxName = 64;
    explicit CPartNameDlg(std::string name);
    const std::string& GetName() const { return m_name; }

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnOK() override;

private:
    std::string m_name;
};
