#pragma once

#include <string>
#include <vector>

#include "platform/qt/Dialog.h"
#include "score/containers/PageTemplates.h"

class QComboBox;
class QListWidget;

// Document Page Setup: how a score part's pages are laid out (loose leaf or facing pages, with or
// without a header page, from recognition or centred), on which paper and in which orientation,
// and which layouts of the user's page-layout library ("pages.qvp") serve as front, centre, left
// and right page. It edits a copy of the part's page templates; the caller applies the result.
class CDialogDocumentPageSetup : public CDialog {
public:
    // Results besides OK and Cancel: Apply keeps the caller in its preview.
    static constexpr int kResultApply = 20900;
    // Controls.
    static constexpr int kLayoutList = 2038;
    static constexpr int kPaperList = 2036;
    static constexpr int kOrientationList = 2055;
    static constexpr int kFrontList = 2069;
    static constexpr int kCentreList = 2049;
    static constexpr int kLeftList = 2070;
    static constexpr int kRightList = 2073;
    static constexpr int kAvailableList = 2056;
    static constexpr int kAdd = 2060;
    static constexpr int kEdit = 2061;
    static constexpr int kRemove = 2062;
    static constexpr int kFormatScore = 2187;
    static constexpr int kAllParts = 1158;
    static constexpr int kApply = 3;
    static constexpr int kLayoutGroup = 2063;
    static constexpr int kPaperGroup = 2064;
    static constexpr int kAvailableGroup = 2065;
    static constexpr int kLayoutsGroup = 2066;
    static constexpr int kOrientationGroup = 2074;
    static constexpr int kFrontLabel = 2067;
    static constexpr int kCentreLabel = 2068;
    static constexpr int kLeftLabel = 2071;
    static constexpr int kRightLabel = 2072;
    // Internal setting keeping the paper list's position.
    static constexpr int kSettingPaperPosition = 1536;
    // The main window's Format Score command.
    static constexpr int kCmdFormatScore = 32947;
    // Layout kinds of the record.
    enum { kFromRecognition = 0, kLooseLeaf = 1, kLooseLeafHeader = 2, kFacing = 3, kFacingHeader = 4, kCentred = 5 };

    CDialogDocumentPageSetup();

    void SetRecord(const CPageTemplates& record) { m_record = record; }
    const CPageTemplates& GetRecord() const { return m_record; }
    void SetPartCount(int count) { m_partCount = count; }
    bool IsAllParts() const { return m_allParts != 0; }
    const std::vector<CPageFormat>& GetLibrary() const { return m_library; }

    // The library file: GetUserDataPath("Pages") + "/pages.qvp".
    static std::string GetLibraryPath();
    // The library read from the file; the 24 built-in layouts when it is missing, unreadable or of
    // another kind.
    static std::vector<CPageFormat> LoadLibrary(const std::string& path);
    static bool SaveLibrary(const std::string& path, const std::vector<CPageFormat>& library);
    static std::vector<CPageFormat> BuiltInLibrary();
    // A layout as the lists show it: its name, then paper and orientation in parentheses.
    static std::string LayoutListName(const CPageFormat& layout);

    // Without showing the window: "Center on Page" chosen as the user would, then OK. The record
    // must have pages from recognition (else that entry is not offered); false when it could not run.
    bool ChooseCentredSilently();
    // The layout list's entry with that text chosen as the user would; false when there is none.
    bool ChooseLayout(const std::string& text);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    QComboBox* Combo(int id) const;
    QListWidget* Available() const;
    std::string SelectedLayoutText() const;
    void FillPaperAndOrientation();
    void SetVisibility();
    void FillAvailable();
    void UpdateButtons();
    void OnLayoutChanged();
    void OnPaperOrOrientationChanged();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    int FindLibraryLayout(const std::string& text) const;
    void SelectPaperAndOrientationOf(const CPageFormat& layout);
    void ReadBack();
    void Finish(int result);

    CPageTemplates m_record;
    std::vector<CPageFormat> m_library;
    int m_partCount = 1;
    int m_allParts = 0;
    // The paper and orientation codes the page lists were last filled for.
    int m_filledPaper = -1;
    int m_filledOrientation = -1;
};
