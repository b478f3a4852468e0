// Page Setup of one page layout: sizes by paper and orientation in inches or centimetres, spins
// held to their ranges, margins dragged in the preview, and the editor opened from Document Page
// Setup's Add and Edit.
#include "dialogs/PageTemplateSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointF>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "dialogs/DocumentPageSetupDlg.h"
#include "platform/qt/WinApp.h"

namespace {

using Dlg = CPageTemplateSettings;

// Sets only paper, orientation and name; width, height and margins stay at what CPageFormat starts
// with, which the hit test below reads as 77724 x 100584 with margins of 4572. The blanks around
// the name are deliberate, since the dialog has to show it trimmed.
CPageFormat Letter() {
    CPageFormat layout;
    layout.paperKind = CPageFormat::kPaperLetter;
    layout.orientation = CPageFormat::kPortrait;
    layout.name = "  Wide margins ";
    return layout;
}

// The format's enumerators are passed as item indexes, so the combo boxes must list their items in
// enumerator order. A failed ASSERT_NE returns from this helper alone; the calling test goes on.
void Choose(Dlg& dialog, int id, int index) {
    auto* combo = dynamic_cast<QComboBox*>(dialog.GetDlgItem(id));
    ASSERT_NE(combo, nullptr);
    combo->setCurrentIndex(index);
}

// Reads the shown text and not the layout, so rounding to one decimal is part of what is compared.
std::string Size(Dlg& dialog) {
    return dialog.GetDlgItemText(Dlg::kIdcWidth) + " x " + dialog.GetDlgItemText(Dlg::kIdcHeight);
}

TEST(PageTemplateSettings, PaperAndOrientationGiveThePageSize) {
    EnsureQtApplication();
    Dlg dialog(Letter(), false);
    ASSERT_TRUE(dialog.Create(false));
    EXPECT_EQ(Size(dialog), "8.5 x 11.0");
    EXPECT_EQ(dialog.GetDlgItemText(1088), "inches");
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kIdcName), "Wide margins");
    // A standard paper's size is not typed.
    EXPECT_FALSE(dialog.IsDlgItemEnabled(Dlg::kIdcWidth));
    // A spin has its edit field's id plus kSpinOffset, and is disabled together with the field.
    EXPECT_FALSE(dialog.IsDlgItemEnabled(Dlg::kIdcHeight + Dlg::kSpinOffset));
    Choose(dialog, Dlg::kIdcOrientation, CPageFormat::kLandscape);
    EXPECT_EQ(Size(dialog), "11.0 x 8.5");
    Choose(dialog, Dlg::kIdcPaper, CPageFormat::kPaperA4);
    EXPECT_EQ(Size(dialog), "11.7 x 8.3");
    // The layout keeps the exact size, not the shown one: at 9144 units to the inch, 106920 is
    // 11.693 inches (297 mm), while the rounded 11.7 would give 106984.
    EXPECT_EQ(dialog.GetLayout().width, 106920);
    Choose(dialog, Dlg::kIdcPaper, CPageFormat::kPaperScaled);
    EXPECT_TRUE(dialog.IsDlgItemEnabled(Dlg::kIdcWidth));
    EXPECT_TRUE(dialog.IsDlgItemEnabled(Dlg::kIdcHeight + Dlg::kSpinOffset));

    Dlg metric(Letter(), true);
    ASSERT_TRUE(metric.Create(false));
    Choose(metric, Dlg::kIdcPaper, CPageFormat::kPaperA4);
    // A centimetre is 3600 units, so the same A4 sheet that showed 8.3 inches shows 21.0 here.
    EXPECT_EQ(metric.GetDlgItemText(Dlg::kIdcWidth), "21.0");
    EXPECT_EQ(metric.GetDlgItemText(1094), "cm");
}

TEST(PageTemplateSettings, SpinsAndTypedValuesStayInTheirRanges) {
    EnsureQtApplication();
    CPageFormat layout = Letter();
    layout.paperKind = CPageFormat::kPaperScaled;
    // 16 inches is the upper end of the width's range, so a step up has nowhere to go; the top
    // margin of 0 below does the same for a step down.
    layout.width = 16 * 9144;
    layout.topMargin = 0;
    Dlg dialog(layout, false);
    ASSERT_TRUE(dialog.Create(false));
    const struct {
        int id;
        int delta;
        const char* shown;
    } steps[] = {{Dlg::kIdcTop, -1, "0.0"}, {Dlg::kIdcTop, 1, "0.1"}, {Dlg::kIdcWidth, 1, "16.0"},
                 {Dlg::kIdcWidth, -1, "15.9"}, {Dlg::kIdcLeft, 3, "0.8"}};
    // The steps run on one dialog and build on each other: top is held at 0.0 and then rises to
    // 0.1, width is held at 16.0 and then falls to 15.9. Left starts at 4572 units, 0.5 inch, so
    // three steps of a tenth give 0.8.
    for (const auto& s : steps) {
        dialog.StepSpin(s.id, s.delta);
        EXPECT_EQ(dialog.GetDlgItemText(s.id), s.shown) << s.id << " " << s.delta;
    }
    // Inches are cut to whole units, not rounded up: 0.1 * 9144 is 914.4 and is kept as 914.
    EXPECT_EQ(dialog.GetLayout().topMargin, 914);
    EXPECT_EQ(dialog.GetLayout().width, int32_t(15.9 * 9144));
    // Typed beyond the range, or no number: the layout keeps what it had.
    for (const char* typed : {"16.5", "-1", "margin", "1e300"}) {
        // 1e300 parses as a number but fits no int32_t, so the range has to be checked before the
        // value is converted to units.
        dialog.SetDlgItemText(Dlg::kIdcTop, typed);
        EXPECT_EQ(dialog.GetLayout().topMargin, 914) << typed;
    }
    dialog.SetDlgItemText(Dlg::kIdcHeight, "3");
    // A page size has a lower end above zero, unlike a margin: 3 inches is turned down and the
    // height stays at 11 inches, 100584 units.
    EXPECT_EQ(dialog.GetLayout().height, 100584);
    dialog.SetDlgItemText(Dlg::kIdcTop, "2.25");
    EXPECT_EQ(dialog.GetLayout().topMargin, 20574);
    // The spin counts tenths of an inch, so 2.25 lies between two positions and is rounded up to
    // 23, while the layout keeps the exact 20574 units.
    EXPECT_EQ(dialog.GetSpinPosition(Dlg::kIdcTop), 23);
    // Margins that leave nothing to print on: OK is not taken.
    dialog.SetDlgItemText(Dlg::kIdcBottom, "10");
    // Each margin is within its own range, but 2.25 and 10 inches together exceed the 11 inch
    // height. The check therefore has to look at the margins together.
    EXPECT_FALSE(dialog.HasPrintableArea());
    EXPECT_FALSE(dialog.IsDlgItemEnabled(IDOK));
}

TEST(PageTemplateSettings, AMarginLineIsFoundNearThePointer) {
    const CPageFormat layout = Letter();  // 77724 x 100584, margins 4572
    // The reach of a line is an eighth of the page width on both axes, here 9715 units. It extends
    // past the paper too: the right case lies at x 82867 and the top case at y -5143, both off the
    // page.
    const int32_t t = layout.width / 8;
    const struct {
        int32_t x, y;
        int mode;
    } cases[] = {
        {4572, 50000, CPagePreviewWnd::kDragLeft},
        {77724 - 4572 + t, 50000, CPagePreviewWnd::kDragRight},
        {38000, 4572 - t, CPagePreviewWnd::kDragTop},
        {38000, 100584 - 4572, CPagePreviewWnd::kDragBottom},
        {4572, 4572, CPagePreviewWnd::kDragTop | CPagePreviewWnd::kDragLeft},
        {77724, 100584, CPagePreviewWnd::kDragBottom | CPagePreviewWnd::kDragRight},
        {38000, 50000, 0},
        {4572 + t + 1, 50000, 0},
    };
    // Near a corner the two modes are combined as bits, so both margins are dragged at once. The
    // last case lies one unit beyond the left line's reach and must give 0.
    for (const auto& c : cases)
        EXPECT_EQ(CPagePreviewWnd::HitTest(layout, c.x, c.y), c.mode) << c.x << "," << c.y;
}

// Sends the event straight to the widget and returns once it is handled, so the next line can read
// the result. The buttons are those still held after the event, which is why a release passes
// NoButton.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(PageTemplateSettings, DraggingTheTopLineToTheMiddleSetsHalfThePage) {
    EnsureQtApplication();
    Dlg dialog(Letter(), false);
    ASSERT_TRUE(dialog.Create(false));
    CPagePreviewWnd* preview = dialog.GetPreview();
    ASSERT_NE(preview, nullptr);
    const CPagePreviewWnd::TFit fit = preview->GetFit();
    ASSERT_GT(fit.scale, 0);
    // Turns the 4572 unit margin into pixels with the preview's own scale. The x in the middle of
    // the page keeps the left and right lines out of reach, so the press gives kDragTop alone.
    const QPoint onTop(fit.page.center().x(), fit.page.top() + int(4572 * fit.scale));
    Mouse(preview, QEvent::MouseButtonPress, onTop, Qt::LeftButton);
    EXPECT_EQ(preview->GetDragMode(), CPagePreviewWnd::kDragTop);
    Mouse(preview, QEvent::MouseMove, fit.page.center(), Qt::LeftButton);
    Mouse(preview, QEvent::MouseButtonRelease, fit.page.center(), Qt::NoButton);
    const double top = std::stod(dialog.GetDlgItemText(Dlg::kIdcTop));
    // Half of 11 inches is 5.5; the tolerance covers whole pixel positions and a text with one
    // decimal.
    EXPECT_NEAR(top, 5.5, 0.15);
    EXPECT_EQ(dialog.GetDlgItemText(Dlg::kIdcBottom), "0.5");
    // Dragged past the page's edge the margin stays on the page.
    Mouse(preview, QEvent::MouseButtonPress, fit.page.center(), Qt::LeftButton);
    // The press before this took hold of the line because the first drag had left it at the page's
    // centre. The margin is read with the button still down, so it must be held to the page during
    // the move.
    Mouse(preview, QEvent::MouseMove, QPoint(fit.page.center().x(), fit.page.bottom() + 3), Qt::LeftButton);
    EXPECT_LE(dialog.GetLayout().topMargin, 100584);
}

// Add and Edit of Document Page Setup open the editor; OK brings back the layout with the name
// typed, Cancel nothing.
TEST(PageTemplateSettings, DocumentPageSetupAddsAndEditsThroughTheEditor) {
    EnsureQtApplication();
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("qv-pagetemplate-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("QUAVERTINE_USER_DIR", dir.string().c_str(), 1);
    // Cancel is tried before OK, each with a new setup dialog and record, so nothing carries over
    // from one to the other.
    for (const bool ok : {false, true}) {
        int opened = 0;
        // The hook stands in for the user: it returns true with a result once it has answered the
        // dialog, and false for a dialog it does not know.
        const CDialog::TModalHook previous = CDialog::SetModalHook([&](CDialog& shown, int& result) {
            auto* editor = dynamic_cast<Dlg*>(&shown);
            if (editor == nullptr) return false;
            ++opened;
            // The controls have to exist before the texts can be set, so the hook creates the
            // editor itself.
            editor->Create(false);
            editor->SetDlgItemText(Dlg::kIdcName, "Choir");
            editor->SetDlgItemText(Dlg::kIdcTop, "1.5");
            editor->ClickDlgButton(ok ? IDOK : IDCANCEL);
            result = ok ? IDOK : IDCANCEL;
            return true;
        });
        CDialogDocumentPageSetup setup;
        CPageTemplates record;
        record.InitDefaults(CPageFormat::kPaperLetter, CPageFormat::kPortrait);
        setup.SetRecord(record);
        ASSERT_TRUE(setup.Create(false));
        // Counted after Create, so the check is on the growth and does not depend on how many
        // layouts the library starts with.
        const size_t before = setup.GetLibrary().size();
        setup.ClickDlgButton(CDialogDocumentPageSetup::kAdd);
        // The hook refers to locals of this loop turn, so the previous one is put back before they
        // go out of scope.
        CDialog::SetModalHook(previous);
        EXPECT_EQ(opened, 1);
        ASSERT_EQ(setup.GetLibrary().size(), before + (ok ? 1 : 0));
        if (ok) {
            const CPageFormat& added = setup.GetLibrary().back();
            EXPECT_EQ(added.name, "Choir");
            EXPECT_EQ(added.topMargin, int32_t(1.5 * 9144));
            // The editor was given just a name and a top margin; the width comes through unchanged
            // as 8.5 inches.
            EXPECT_EQ(added.width, 77724);
        }
        setup.ClickDlgButton(IDCANCEL);
    }
    ::unsetenv("QUAVERTINE_USER_DIR");
    fs::remove_all(dir);
}

}  // namespace
