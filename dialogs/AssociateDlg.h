#pragma once

#include <QRect>

#include <string>
#include <vector>

#include "platform/qt/Dialog.h"

class IPagePreview;
class IPropertiesOwner;
class QListWidget;
class QTreeWidget;

// A page image of a score page, or of a file loaded in the Associate Image Files dialog.
struct TImageRecord {
    std::string path;
    int32_t page = 0;       // in the file, from 1; 0 for none
    int32_t pageCount = 0;  // of the file
    int32_t part = 0;       // 0-based
    int32_t pageIndex = 0;  // within the part, 0-based
};

// Associate Image Files: links page images to the pages of a score. The rows are the score's
// pages with their images; image files loaded into the list on the right are associated one page
// at a time with the selected row, or every row is disassociated.
class CAssociateDlg : public CDialog {
public:
    static constexpr int kIdcRows = 1121;
    static constexpr int kIdcPreview = 1119;
    static constexpr int kIdcImages = 1120;
    static constexpr int kIdcAssociate = 1025;
    static constexpr int kIdcLoad = 1024;
    static constexpr int kIdcDisassociate = 1026;
    static constexpr int kIdcShowPreview = 1040;

    explicit CAssociateDlg(IPropertiesOwner* settings);
    ~CAssociateDlg() override;

    // Filled by the caller before the dialog runs, read back after OK.
    void SetPageImages(std::vector<TImageRecord> rows) { m_rows = std::move(rows); }
    const std::vector<TImageRecord>& GetPageImages() const { return m_rows; }
    void SetPartCount(int count) { m_partCount = count; }

    // Adds every page of the file as an image entry; the page count (0 when the file is no image).
    int AddImageFile(const std::string& path);
    void Associate();
    void Disassociate();

    // What the dialog shows.
    std::string GetRowText(int row, int column) const;
    int GetImageCount() const { return int(m_images.size()); }
    std::string GetImageText(int index) const;
    void SelectRow(int row);
    int GetSelectedRow() const;
    void SelectImage(int index);
    int GetSelectedImage() const;
    IPagePreview* GetPreview() const { return m_preview; }
    // The text of a record's image: its file name, with ", p. N" when the file has several pages.
    static std::string ImageText(const TImageRecord& record);
    // The arrow drawn beside the Associate button (its place in the dialog), as one-pixel rectangles:
    // from 6 pixels right of the button at its middle height up to 20 pixels above its top, left to
    // its middle, and down into an arrowhead of 10 rows, one pixel narrower every second row, whose
    // tip points at the button.
    static std::vector<QRect> AssociateArrow(const QRect& button);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override;

private:
    void LoadImages();
    void ShowPreview();

    IPropertiesOwner* m_settings;
    std::vector<TImageRecord> m_rows;
    std::vector<TImageRecord> m_images;
    int m_partCount = 1;
    QTreeWidget* m_rowList = nullptr;
    QListWidget* m_imageList = nullptr;
    IPagePreview* m_preview = nullptr;
};
