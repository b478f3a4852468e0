// The Scan dialog over SANE's test scanner and a scanner of staff pages: a batch of pages, the
// prescan with its skew and line spacing, the resolution advice, a cancel mid-page and a failing
// scanner, the blank prescan, and the resolution scroll bar.
#include "dialogs/ScanDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "dialogs/CheckedMessageBox.h"
#include "dialogs/ScanAcquire.h"
#include "dialogs/ScanDialogs.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "platform/qt/WinApp.h"
#include "tests/dialogs/ScanTestBackends.h"
#include "tests/support/SaneTestBackend.h"

namespace {

// The scan settings with the program's defaults, kept for the run only.
class CScanSettings : public IPropertiesOwner {
public:
    explicit CScanSettings(uint32_t flags, int resolution = 150, int depth = 8) {
        CreateInternalSettings(false);
        AddDword(CScanDlg::kSettingFlags, false, flags);
        AddInt(CScanDlg::kSettingResolution, false, resolution);
        AddInt(CScanDlg::kSettingBrightness, false, -25);
        AddInt(CScanDlg::kSettingBitDepth, false, depth);
    }
};

// Deskew, cropping and automatic resolution; the next-page prompt as asked.
constexpr uint32_t kFlags = CScanDlg::kFlagDeskew | CScanDlg::kFlagCropping | CScanDlg::kFlagAutoResolution;

class ScanDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        QvSetMessageBoxSink([this](unsigned id, const std::string& text, unsigned flags) {
            messages.push_back({id, text, flags});
            if (boxAnswers.empty()) return qvmb::kIdCancel;
            const int answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        });
        m_oldHook = CDialog::SetModalHook([this](CDialog& dialog, int& result) {
            if (dynamic_cast<CScanDlg*>(&dialog) != nullptr) return false;
            asked.push_back(typeid(dialog).name());
            result = IDCANCEL;
            if (!answers.empty()) {
                result = answers.front();
                answers.pop_front();
            }
            return true;
        });
    }
    void TearDown() override {
        CDialog::SetModalHook(m_oldHook);
        QvSetMessageBoxSink({});
        TWAIN_SetTimeout(kScanDefaultTimeoutMs);
        TWAIN_SetBackendFactory({});
    }
    void UseSane(std::map<std::string, std::string> texts, std::map<std::string, double> numbers = {}) {
        TWAIN_SetBackendFactory([texts, numbers]() { return std::make_unique<qvtest::COptionsBackend>(texts, numbers); });
    }
    void UseStaves(int spacing) {
        TWAIN_SetBackendFactory([spacing]() { return std::make_unique<qvtest::CStaffPageBackend>(spacing); });
    }
    // Runs the dialog, pressing the buttons (kEnter: the Enter key) in turn once it shows, each after
    // the one before ends.
    static constexpr int kEnter = -1;
    int Run(CScanDlg& dialog, std::vector<int> buttons, std::function<void()> before = {}) {
        QTimer::singleShot(0, [&dialog, buttons, before]() {
            for (int id : buttons) {
                if (!dialog.IsWindow() || !dialog.GetWindow()->isVisible()) continue;
                if (id == IDCANCEL && before) before();
                if (id == kEnter) {
                    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    QCoreApplication::sendEvent(dialog.GetWindow(), &enter);
                } else {
                    dialog.ClickDlgButton(id);
                }
            }
        });
        return dialog.DoModal();
    }
    template <class T>
    int Asked() const {
        return int(std::count(asked.begin(), asked.end(), std::string(typeid(T).name())));
    }

    struct TMessage {
        unsigned id;
        std::string text;
        unsigned flags;
    };
    qvtest::CSaneTestBackend sane;
    std::vector<TMessage> messages;
    std::deque<int> boxAnswers;
    std::vector<std::string> asked;
    std::deque<int> answers;
    CDialog::TModalHook m_oldHook;
};

// Two pages with the next-page prompt: Next Page after the first, Finish after the second.
TEST_F(ScanDlgTest, ABatchOfTwoPagesEndsWithFinish) {
    UseSane({{"test-picture", "Grid"}});
    CScanSettings settings(kFlags | CScanDlg::kFlagNextPagePrompt, 150);
    CScanDlg dialog(&settings);
    answers = {IDOK, CScanNextPage::kFinish};
    EXPECT_EQ(Run(dialog, {CScanDlg::kFinalScan, CScanDlg::kFinalScan}), IDOK);
    EXPECT_EQ(Asked<CScanNextPage>(), 2);
    ASSERT_EQ(dialog.GetPageCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const TDibImage* page = dialog.GetPage(i);
        ASSERT_NE(page, nullptr);
        // The test scanner's 200 mm square at 150 dpi, grey.
        EXPECT_NEAR(GetDibWidth(page), 1181, 1);
        EXPECT_NEAR(GetDibHeight(page), 1181, 1);
        EXPECT_EQ(GetDibXDpi(page), 150);
        EXPECT_EQ(GetDibBitCount(page), 8);
    }
    EXPECT_TRUE(messages.empty());
    auto pages = dialog.TakePages();
    EXPECT_TRUE(pages[0] && pages[1] && !pages[2]);
    EXPECT_EQ(settings.GetInternalInt(CScanDlg::kSettingResolution), 150);
}

// Without the prompt one Final Scan scans one page and ends the dialog; black and white is 1 bit.
// Enter (the dialog's OK) presses Final Scan, the default button.
TEST_F(ScanDlgTest, WithoutThePromptOneScanEnds) {
    UseSane({{"test-picture", "Grid"}});
    CScanSettings settings(kFlags, 200, 1);
    CScanDlg dialog(&settings);
    EXPECT_EQ(Run(dialog, {kEnter}), IDOK);
    EXPECT_EQ(Asked<CScanNextPage>(), 0);
    ASSERT_EQ(dialog.GetPageCount(), 1);
    EXPECT_EQ(GetDibBitCount(dialog.GetPage(0)), 1);
    EXPECT_EQ(GetDibYDpi(dialog.GetPage(0)), 200);
}

// A click on a check box acts at once: automatic resolution off frees the resolution bar, and
// Deskew stays as clicked (its handler once put the box back).
TEST_F(ScanDlgTest, CheckBoxesActWhenClicked) {
    UseSane({{"test-picture", "Grid"}});
    CScanSettings settings(kFlags, 200, 1);
    CScanDlg dialog(&settings);
    bool autoResolution = true, barEnabled = false, deskew = true;
    Run(dialog, {CScanDlg::kAutoResolution, CScanDlg::kDeskew, IDCANCEL}, [&]() {
        autoResolution = dialog.IsAutoResolution();
        barEnabled = dialog.GetDlgItem(CScanDlg::kResolutionBar)->isEnabled();
        deskew = dialog.IsDlgButtonChecked(CScanDlg::kDeskew);
    });
    EXPECT_FALSE(autoResolution);
    EXPECT_TRUE(barEnabled);
    EXPECT_FALSE(deskew);
}

// Cancel while a page is read stops it: no page, no "Scanner not ready.", the dialog ends.
TEST_F(ScanDlgTest, CancelMidPageKeepsNoPage) {
    UseSane({{"test-picture", "Grid"}},
            {{"read-limit", 1}, {"read-limit-size", 256}, {"read-delay", 1}, {"read-delay-duration", 20000}});
    CScanSettings settings(kFlags | CScanDlg::kFlagNextPagePrompt, 300);
    CScanDlg dialog(&settings);
    QTimer::singleShot(300, [&dialog]() { dialog.ClickDlgButton(IDCANCEL); });
    EXPECT_EQ(Run(dialog, {CScanDlg::kFinalScan}), IDCANCEL);
    EXPECT_EQ(dialog.GetPageCount(), 0);
    EXPECT_EQ(dialog.GetPage(0), nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
}

// A failing scanner says "Scanner not ready." with Retry and Cancel; Retry scans again.
TEST_F(ScanDlgTest, AFailingScannerSaysNotReady) {
    UseSane({{"read-return-value", "SANE_STATUS_IO_ERROR"}});
    CScanSettings settings(kFlags, 150);
    CScanDlg dialog(&settings);
    boxAnswers = {qvmb::kIdRetry, qvmb::kIdCancel};
    EXPECT_EQ(Run(dialog, {CScanDlg::kFinalScan}), IDCANCEL);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Scanner not ready.");
    EXPECT_EQ(messages[0].flags & qvmb::kButtonsMask, qvmb::kRetryCancel);
    EXPECT_EQ(dialog.GetStatusText(), ScanStatusText(EScanStatus::IoError));
    EXPECT_EQ(dialog.GetPageCount(), 0);
}

// The prescan of a page of staves: its line spacing at 100 dpi proposes the resolution that puts
// 23 pixels between the lines; with none found, automatic resolution goes off.
TEST_F(ScanDlgTest, PrescanProposesAResolution) {
    struct TCase {
        int spacing;  // 0: no staff lines
        int suggested;
        int resolution;
        bool autoResolution;
    };
    for (const TCase c : {TCase{10, 230, 230, true}, TCase{8, 280, 280, true}, TCase{0, 350, 350, false}}) {
        SCOPED_TRACE(c.spacing);
        UseStaves(c.spacing);
        CScanSettings settings(kFlags, 350);
        CScanDlg dialog(&settings);
        bool barEnabled = false;
        EXPECT_EQ(Run(dialog, {CScanDlg::kPreview, IDCANCEL},
                      [&]() { barEnabled = dialog.IsDlgItemEnabled(CScanDlg::kResolutionBar); }),
                  IDCANCEL);
        // The bar is the user's whenever the resolution is not chosen automatically.
        EXPECT_EQ(barEnabled, !c.autoResolution);
        EXPECT_EQ(dialog.GetSuggestedResolution(), c.suggested);
        EXPECT_EQ(dialog.GetResolution(), c.resolution);
        EXPECT_EQ(dialog.IsAutoResolution(), c.autoResolution);
        EXPECT_TRUE(messages.empty());
    }
}

TEST(ScanResolution, SpacingGivesTensWithinTheRange) {
    const int cases[][3] = {{100, 10, 230}, {100, 3, 600}, {100, 20, 150}, {300, 30, 230}, {100, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(ScanResolutionForSpacing(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// Lines 30 pixels apart at 300 dpi: "Reset" scans the page again at 230 dpi, where they lie 23 apart.
TEST_F(ScanDlgTest, ResolutionAdviceRescansAtTheProposedResolution) {
    UseStaves(10);
    CScanSettings settings(CScanDlg::kFlagDeskew, 300, 1);
    CScanDlg dialog(&settings);
    answers = {CCheckedMessageBox::kIdYes};
    EXPECT_EQ(Run(dialog, {CScanDlg::kFinalScan}), IDOK);
    EXPECT_EQ(Asked<CCheckedMessageBox>(), 1);
    ASSERT_EQ(dialog.GetPageCount(), 1);
    EXPECT_EQ(GetDibXDpi(dialog.GetPage(0)), 230);
    EXPECT_EQ(GetDibWidth(dialog.GetPage(0)), int(8.5 * 230));
    EXPECT_EQ(settings.GetInternalInt(CScanDlg::kSettingResolution), 230);
}

// "Ignore" keeps the page as scanned.
TEST_F(ScanDlgTest, IgnoringTheAdviceKeepsThePage) {
    UseStaves(10);
    CScanSettings settings(CScanDlg::kFlagDeskew, 300, 1);
    CScanDlg dialog(&settings);
    answers = {CCheckedMessageBox::kIdNo};
    EXPECT_EQ(Run(dialog, {CScanDlg::kFinalScan}), IDOK);
    ASSERT_EQ(dialog.GetPageCount(), 1);
    EXPECT_EQ(GetDibXDpi(dialog.GetPage(0)), 300);
}

// A blank prescan asks what to do; Scan in B/W switches to black and white.
TEST_F(ScanDlgTest, ABlankPrescanAsksForAnotherWay) {
    UseSane({{"test-picture", "Solid white"}});
    CScanSettings settings(kFlags, 150);
    CScanDlg dialog(&settings);
    answers = {CScanBlankPageDlg::kScanBw, IDCANCEL};
    EXPECT_EQ(Run(dialog, {CScanDlg::kPreview}), IDCANCEL);
    EXPECT_EQ(Asked<CScanBlankPageDlg>(), 2);
    EXPECT_EQ(settings.GetInternalInt(CScanDlg::kSettingBitDepth), 1);
}

TEST_F(ScanDlgTest, ResolutionScrollBarSteps) {
    CScanSettings settings(0, 310);
    CScanDlg dialog(&settings);
    ASSERT_TRUE(dialog.Create(false));
    struct TCase {
        int from, code, to;
    };
    for (const TCase c : {TCase{310, CScanDlg::kPageRight, 325}, TCase{310, CScanDlg::kPageLeft, 300},
                          TCase{300, CScanDlg::kPageLeft, 275}, TCase{600, CScanDlg::kLineRight, 600},
                          TCase{150, CScanDlg::kPageLeft, 150}, TCase{200, CScanDlg::kThumb, 444}}) {
        dialog.SetResolution(c.from);
        dialog.OnHScroll(CScanDlg::kResolutionBar, c.code, 444);
        EXPECT_EQ(dialog.GetResolution(), c.to) << c.from << " " << c.code;
        EXPECT_EQ(dialog.GetDlgItemText(CScanDlg::kResolutionText), std::to_string(c.to) + " dpi");
    }
    dialog.DestroyWindow();
}

}  // namespace

namespace {

// Select Scanner lists SANE's scanners; the one picked becomes the default one and is kept in the
// settings, with grey scanning. Cancel changes nothing.
TEST_F(ScanDlgTest, TheScannerChosenIsKeptAndOpened) {
    CDialog::SetModalHook({});
    CScanSettings settings(kFlags, 150, 1);
    settings.AddString(kSettingScanner, false, "");
    for (const bool pick : {false, true}) {
        QTimer::singleShot(0, [pick]() {
            auto* dialog = dynamic_cast<CSelectScannerDlg*>(CDialog::GetRunningModal());
            ASSERT_NE(dialog, nullptr);
            auto* list = static_cast<QListWidget*>(dialog->GetDlgItem(CSelectScannerDlg::kList));
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->item(1)->text().toStdString(), "Noname frontend-tester (test:1)");
            list->setCurrentRow(1);
            dialog->ClickDlgButton(pick ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(SelectScannerSource(&settings), pick);
        EXPECT_EQ(settings.GetInternalString(kSettingScanner), pick ? "test:1" : "");
        EXPECT_EQ(settings.GetInternalInt(CScanDlg::kSettingBitDepth), pick ? 8 : 1);
        EXPECT_EQ(TWAIN_GetDefaultSource(), pick ? "test:1" : "");
    }
    TWAIN_SetDefaultSource({});
}

}  // namespace

namespace {

// A preview of 200 x 200 pixels showing a square page: the thumbnail is 196 pixels square.
struct TPreview {
    CScanPreview preview;
    std::unique_ptr<TDibImage> page = CreateBlankDibImage(100, 100);
    TPreview() {
        EnsureQtApplication();
        preview.resize(200, 200);
        preview.ShowPage(page.get(), false);
        preview.SetSelection(QRect(50, 50, 100, 100));
    }
    void Mouse(QEvent::Type type, QPoint thumbnailPoint) {
        const QPoint origin((preview.width() - preview.GetThumbnail().width()) / 2,
                            (preview.height() - preview.GetThumbnail().height()) / 2);
        const QPointF at(thumbnailPoint + origin);
        QMouseEvent event(type, at, at, Qt::LeftButton, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&preview, &event);
    }
};

TEST(ScanPreview, EdgesNearThePointAreGrabbed) {
    TPreview p;
    ASSERT_EQ(p.preview.GetThumbnail().width(), 196);
    const struct {
        int x, y, edges;
        Qt::CursorShape cursor;
    } cases[] = {{50, 100, 1, Qt::SizeHorCursor},    {100, 50, 2, Qt::SizeVerCursor},
                 {150, 100, 4, Qt::SizeHorCursor},   {100, 150, 8, Qt::SizeVerCursor},
                 {52, 48, 3, Qt::SizeFDiagCursor},   {150, 150, 12, Qt::SizeFDiagCursor},
                 {150, 50, 6, Qt::SizeBDiagCursor},  {50, 150, 9, Qt::SizeBDiagCursor},
                 {100, 100, 0, Qt::CrossCursor},     {30, 100, 0, Qt::CrossCursor}};
    for (const auto& c : cases) {
        EXPECT_EQ(p.preview.HitTestSelection({c.x, c.y}), c.edges) << c.x << "," << c.y;
        EXPECT_EQ(CScanPreview::CursorForHandles(c.edges), c.cursor) << c.edges;
    }
}

// Dragging the right edge moves it alone; a press away from the edges starts a new area.
TEST(ScanPreview, DraggingMovesTheGrabbedEdgeOrDrawsANewArea) {
    TPreview p;
    p.Mouse(QEvent::MouseButtonPress, {150, 100});
    p.Mouse(QEvent::MouseMove, {170, 120});
    p.Mouse(QEvent::MouseButtonRelease, {170, 120});
    EXPECT_EQ(p.preview.GetSelection(), QRect(QPoint(50, 50), QPoint(170, 149)));
    p.Mouse(QEvent::MouseButtonPress, {100, 10});
    p.Mouse(QEvent::MouseMove, {20, 30});
    p.Mouse(QEvent::MouseButtonRelease, {20, 30});
    EXPECT_EQ(p.preview.GetSelection(), QRect(QPoint(20, 10), QPoint(100, 30)));
}

// The marked area of a prescan becomes the scan frame in inches; none marked, the whole area.
TEST_F(ScanDlgTest, TheMarkedAreaBecomesTheFrame) {
    UseStaves(10);
    CScanSettings settings(kFlags & ~CScanDlg::kFlagCropping, 150);
    CScanDlg dialog(&settings);
    std::array<double, 4> whole{}, half{};
    Run(dialog, {CScanDlg::kPreview, IDCANCEL}, [&]() {
        CScanPreview* preview = dialog.GetPreview();
        preview->SetSelection({});
        whole = dialog.SelectionToFrame();
        const QSize t = preview->GetThumbnail().size();
        preview->SetSelection(QRect(0, 0, t.width() / 2, t.height()));
        half = dialog.SelectionToFrame();
    });
    EXPECT_EQ(whole, (std::array<double, 4>{0, 0, 32767.0, 32767.0}));
    EXPECT_NEAR(half[0], 0.0, 0.05);
    EXPECT_NEAR(half[1], 0.0, 0.05);
    EXPECT_NEAR(half[2], 4.25, 0.05);
    EXPECT_NEAR(half[3], 11.0, 0.05);
}

}  // namespace
