#pragma once

#include <string>

#include "image/DibImage.h"
#include "platform/qt/Dialog.h"

class CGear;
class CPreviewWnd;

// "Image Info": one page image with a preview, its file's name, type and folder, the page number,
// the bits per pixel, the size and the resolution in pixels, inches or millimetres. The unit chosen
// when OK is pressed is kept for the next time.
class CImageInfoDlg : public CDialog {
public:
    static constexpr int kPreview = 1119;
    static constexpr int kTitle = 1088;
    static constexpr int kPage = 1089;
    static constexpr int kType = 1090;
    static constexpr int kFolder = 1091;
    static constexpr int kBits = 1093;
    static constexpr int kWidth = 1094;
    static constexpr int kWidthUnit = 1095;
    static constexpr int kHeight = 1096;
    static constexpr int kHeightUnit = 1097;
    static constexpr int kXResolution = 1098;
    static constexpr int kXResolutionUnit = 1099;
    static constexpr int kYResolution = 1100;
    static constexpr int kYResolutionUnit = 1101;
    static constexpr int kFirstUnit = 1056;
    static constexpr int kSettingUnit = 193;
    enum { kPixel = 0, kInch = 1, kMillimetre = 2 };

    CImageInfoDlg();

    // The page shown (not owned); the holder, when set instead, gives its page.
    void SetImage(const TDibImage* record);
    void SetGear(CGear* gear);
    // The bit count shown in place of the page's own (a grey page shown through its 1-bit copy).
    void SetBitCount(int bits) { m_bitCount = bits; }
    void SetFileAndPage(const std::string& path, int page);
    void UpdateValues();

    const std::string& GetTitle() const { return m_title; }
    const std::string& GetType() const { return m_type; }
    const std::string& GetFolder() const { return m_folder; }
    int GetPageNumber() const { return m_page; }

    // The texts of width, height, horizontal and vertical resolution and their unit labels.
    struct TValues {
        std::string width, height, xResolution, yResolution, sizeUnit, resolutionUnit;
    };
    static TValues FormatValues(const TBitmapInfoHeader& header, int unit);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;
    void OnDestroy() override { m_preview = nullptr; }

private:
    int CheckedUnit() const;

    CPreviewWnd* m_preview = nullptr;
    std::string m_title;
    int m_page = 0;
    std::string m_type;
    std::string m_folder;
    CGear* m_gear = nullptr;
    const TDibImage* m_image = nullptr;
    int m_bitCount = 0;
};

// Shows the dialog for page `index` (from 0) of an image file; nothing for a file or page that
// cannot be read.
void ShowImageFileInfo(const std::string& path, int index);
