// What the image windows keep in the program's internal settings: the document's tool settings for
// the next document, the Image Info dialog's unit for its next opening.
#include <gtest/gtest.h>

#include "edit/ProgramProperties.h"
#include "edit/PropertiesOwner.h"
#include "image/views/ImageDoc.h"
#include "image/views/ImageInfoDlg.h"
#include "platform/qt/WinApp.h"
#include "tests/image/ImageTestSupport.h"
#include "tests/image/views/ImageViewsTestSupport.h"

namespace {

// Checks that tool settings outlive a document and that the chosen unit outlives its dialog.
// TProgram holds the internal settings with their defaults and registers itself as the program's
// properties for its own lifetime, so it must be built before the document or dialog that uses
// them and outlast it. The tests change a value through one object, then read it back from the
// settings or through a new object.
class TProgram : public IPropertiesOwner {
public:
    TProgram() {
        CreateInternalSettings(false);
        AddInt(CImageInfoDlg::kSettingUnit, false, 0);
        AddInt(CImageDoc::kSettingTool, false, 1);
        AddInt(CImageDoc::kSettingLineWidth, false, 1);
        AddDword(CImageDoc::kSettingPenColour, false, 0);
        AddDword(CImageDoc::kSettingSelectionMode, false, CImageDoc::kOpaque);
        SetProgramProperties(this);
    }
    ~TProgram() override { SetProgramProperties(nullptr); }
};

TEST(ImageSettings, ToolSettingsPassToTheNextDocument) {
    TProgram program;
    program.SetInternalInt(CImageDoc::kSettingTool, CImageDoc::kToolZoom);
    program.SetInternalInt(CImageDoc::kSettingLineWidth, 7);
    program.SetInternalDword(CImageDoc::kSettingSelectionMode, CImageDoc::kTransparent);
    {
        // The settings above must be in place before this constructor runs, and the block ends the
        // document before they are read again.
        CImageDoc document;
        EXPECT_EQ(document.GetTool(), CImageDoc::kToolZoom);
        EXPECT_EQ(document.GetLineWidth(), 7);
        EXPECT_EQ(document.GetSelectionRop(), CImageDoc::kTransparent);
        // Two pages, because a document's sole page cannot be deleted.
        std::unique_ptr<TDibImage> pages[2] = {qvtest::Picture({"#."}), qvtest::Picture({".#"})};
        for (auto& page : pages) ASSERT_TRUE(document.AddPage(page));
        // Deleting a page ends the Zoom In/Out tool in the Brush.
        document.OnDeletePage();
        EXPECT_EQ(document.GetTool(), CImageDoc::kToolBrush);
    }
    EXPECT_EQ(program.GetInternalInt(CImageDoc::kSettingTool), CImageDoc::kToolBrush);
    EXPECT_EQ(program.GetInternalInt(CImageDoc::kSettingLineWidth), 7);
}

TEST(ImageSettings, TheUnitChosenWithOkIsShownNextTime) {
    EnsureQtApplication();
    TProgram program;
    auto page = qvtest::Picture({"#..", ".#."});
    SetDibXDpi(page.get(), 300);
    SetDibYDpi(page.get(), 300);
    // The order of the rows matters, as the settings carry over: Cancel keeps the default pixels,
    // then OK stores millimetres, which the third dialog must show before it is changed to inches.
    const struct {
        int button;
        int unit;
        int kept;
    } cases[] = {{IDCANCEL, CImageInfoDlg::kInch, CImageInfoDlg::kPixel},
                 {IDOK, CImageInfoDlg::kMillimetre, CImageInfoDlg::kMillimetre},
                 {IDOK, CImageInfoDlg::kInch, CImageInfoDlg::kInch}};
    for (const auto& c : cases) {
        const int before = program.GetInternalInt(CImageInfoDlg::kSettingUnit);
        CImageInfoDlg dialog;
        dialog.SetImage(page.get());
        ASSERT_TRUE(dialog.Create(false));
        // Unit buttons are numbered from kFirstUnit by unit value, so the stored number leads
        // straight to the button.
        EXPECT_TRUE(dialog.IsDlgButtonChecked(CImageInfoDlg::kFirstUnit + before));
        dialog.ClickDlgButton(CImageInfoDlg::kFirstUnit + c.unit);
        dialog.ClickDlgButton(c.button);
        dialog.DestroyWindow();
        EXPECT_EQ(program.GetInternalInt(CImageInfoDlg::kSettingUnit), c.kept);
    }
    // A stored value out of range shows pixels.
    program.SetInternalInt(CImageInfoDlg::kSettingUnit, 9);
    CImageInfoDlg dialog;
    dialog.SetImage(page.get());
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_TRUE(dialog.IsDlgButtonChecked(CImageInfoDlg::kFirstUnit + CImageInfoDlg::kPixel));
}

}  // namespace
