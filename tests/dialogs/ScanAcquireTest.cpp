// The acquisition layer over SANE's test scanner: its states, a page's mode, resolution and area,
// and the ends that bring no page (no scanner, an error, a cancel).
#include "dialogs/ScanAcquire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "image/DibThreshold.h"
#include "tests/dialogs/ScanTestBackends.h"
#include "tests/support/SaneTestBackend.h"

namespace {

class ScanAcquire : public ::testing::Test {
protected:
    void TearDown() override {
        TWAIN_SetPump({});
        TWAIN_SetTimeout(kScanDefaultTimeoutMs);
        TWAIN_SetDefaultSource({});
        TWAIN_SetBackendFactory({});
    }
    void UseOptions(std::map<std::string, std::string> texts, std::map<std::string, double> numbers = {}) {
        TWAIN_SetBackendFactory([texts, numbers]() { return std::make_unique<qvtest::COptionsBackend>(texts, numbers); });
    }
    qvtest::CSaneTestBackend m_sane;
};

TEST_F(ScanAcquire, StepsGoUpAndDownOneStateAtATime) {
    EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
    EXPECT_FALSE(TWAIN_OpenSource());  // only from state 3
    EXPECT_TRUE(TWAIN_LoadSourceManager());
    EXPECT_EQ(TWAIN_GetState(), scanstate::kLoaded);
    EXPECT_FALSE(TWAIN_EnableSource());  // only from state 4
    EXPECT_TRUE(TWAIN_OpenSourceManager());
    EXPECT_EQ(TWAIN_GetState(), scanstate::kManagerOpen);
    EXPECT_TRUE(TWAIN_OpenSource());
    EXPECT_EQ(TWAIN_GetState(), scanstate::kSourceOpen);
    EXPECT_TRUE(TWAIN_EnableSource());
    EXPECT_EQ(TWAIN_GetState(), scanstate::kSourceEnabled);
    // Unloading in any state but 2 does nothing; closing takes every lower step first.
    EXPECT_FALSE(TWAIN_UnloadSourceManager());
    EXPECT_EQ(TWAIN_GetState(), scanstate::kSourceEnabled);
    EXPECT_TRUE(TWAIN_CloseSourceManager());
    EXPECT_EQ(TWAIN_GetState(), scanstate::kLoaded);
    EXPECT_TRUE(TWAIN_UnloadSourceManager());
    EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
}

TEST_F(ScanAcquire, ListsTheScannersAndLeavesTheSessionClosed) {
    EScanStatus status = EScanStatus::Failed;
    const auto devices = TWAIN_ListSources(&status);
    EXPECT_EQ(status, EScanStatus::Good);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].name, "test:1");
    EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
}

// Mode, resolution and area reach the page, and the session ends closed after each page.
TEST_F(ScanAcquire, PagesTakeTheModeResolutionAndArea) {
    UseOptions({{"test-picture", "Grid"}});
    struct TCase {
        bool grey;
        int dpi;
        double left, top, right, bottom;  // inches
        int width, height, bits;
    };
    // The test scanner is 200 mm square; its frame moves in whole millimetres, so 1.5 inches is cut.
    const TCase cases[] = {{true, 100, 0, 0, 32767, 32767, 787, 787, 8},
                           {false, 300, 1, 1, 2, 2, 300, 300, 1},
                           {false, 200, 0.5, 0, 2, 1.5, 300, 300, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.dpi);
        TWAIN_QueueCapability(kScanCapXResolution, c.dpi);
        TWAIN_QueueCapability(kScanCapYResolution, c.dpi);
        TWAIN_SetScanFrame(c.left, c.top, c.right, c.bottom);
        TDibSlot page;
        ASSERT_EQ(TWAIN_AcquireToImage(page, c.grey), 0);
        ASSERT_TRUE(page);
        // Within the millimetre the scanner's frame moves by.
        EXPECT_NEAR(GetDibWidth(page.get()), c.width, 4);
        EXPECT_NEAR(GetDibHeight(page.get()), c.height, 4);
        EXPECT_EQ(GetDibBitCount(page.get()), c.bits);
        EXPECT_EQ(GetDibXDpi(page.get()), c.dpi);
        EXPECT_EQ(GetDibYDpi(page.get()), c.dpi);
        if (c.bits == 1) EXPECT_GE(GetSetBitFraction(page.get()), 0.5);  // normalised: paper is 1
        EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
        EXPECT_EQ(TWAIN_GetLastStatus(), EScanStatus::Good);
    }
}

// A scanner whose frame cannot start where asked (its area begins 10 mm in) gives the page it took
// from there, not one cut further in by the same distance.
TEST_F(ScanAcquire, AFrameStartingAfterTheOneAskedForIsNotCutFurtherIn) {
    qvtest::CSaneTestBackend sane(std::map<std::string, std::string>{{"geometry_min", "10.0"}});
    TWAIN_QueueCapability(kScanCapXResolution, 100);
    TWAIN_QueueCapability(kScanCapYResolution, 100);
    TWAIN_SetScanFrame(0, 0, 2, 2);
    TDibSlot page;
    ASSERT_EQ(TWAIN_AcquireToImage(page, true), 0);
    ASSERT_TRUE(page);
    // The scanner took 10 to 51 mm: 161 pixels at 100 dpi each way, all of it inside the frame asked for.
    EXPECT_NEAR(GetDibWidth(page.get()), 161, 2);
    EXPECT_NEAR(GetDibHeight(page.get()), 161, 2);
}

TEST_F(ScanAcquire, ErrorsAndCancelsBringNoPage) {
    struct TCase {
        const char* readStatus;
        bool pumpCancels;
        EScanStatus expected;
        int cancelled;
    };
    const TCase cases[] = {{"SANE_STATUS_IO_ERROR", false, EScanStatus::IoError, 0},
                           {"SANE_STATUS_JAMMED", false, EScanStatus::Jammed, 0},
                           {"SANE_STATUS_CANCELLED", false, EScanStatus::Cancelled, 1},
                           {"Default", true, EScanStatus::Cancelled, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.readStatus);
        // Slow reads, so that a cancel comes mid-page.
        UseOptions({{"read-return-value", c.readStatus}},
                   {{"read-limit", 1}, {"read-limit-size", 64}, {"read-delay", 1}, {"read-delay-duration", 2000}});
        TWAIN_SetPump([c]() { return c.pumpCancels; });
        TWAIN_QueueCapability(kScanCapXResolution, 300);
        TDibSlot page;
        EXPECT_EQ(TWAIN_AcquireToImage(page, true), -1);
        EXPECT_FALSE(page);
        EXPECT_EQ(TWAIN_GetLastStatus(), c.expected);
        EXPECT_EQ(TWAIN_WasCancelled(1), c.cancelled);
        EXPECT_EQ(TWAIN_WasCancelled(0), 0);
        EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
    }
}

TEST_F(ScanAcquire, ASilentScannerTimesOut) {
    UseOptions({}, {{"read-limit", 1}, {"read-limit-size", 1}, {"read-delay", 1}, {"read-delay-duration", 200000}});
    TWAIN_SetTimeout(100);
    TDibSlot page;
    EXPECT_EQ(TWAIN_AcquireToImage(page, true), -1);
    EXPECT_EQ(TWAIN_GetLastStatus(), EScanStatus::Timeout);
    EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
}

TEST_F(ScanAcquire, TheChosenScannerIsOpened) {
    TWAIN_SetBackendFactory([]() { return std::make_unique<qvtest::CStaffPageBackend>(10); });
    TWAIN_QueueCapability(kScanCapXResolution, 100);
    TDibSlot page;
    ASSERT_EQ(TWAIN_AcquireToImage(page, false), 0);
    EXPECT_EQ(GetDibWidth(page.get()), 850);
}

TEST(ScanAcquireNoScanner, NoDeviceEndsInNoDevice) {
    qvtest::CSaneTestBackend none({}, false);
    EXPECT_EQ(TWAIN_OpenAndSetup(true), -3);
    EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
    TDibSlot page;
    EXPECT_EQ(TWAIN_AcquireToImage(page, true), -1);
    EXPECT_EQ(TWAIN_GetLastStatus(), EScanStatus::NoDevice);
}

}  // namespace

namespace {

// An acquisition asked from the events pumped while a page is read is refused; the page goes on.
TEST_F(ScanAcquire, AnAcquisitionInsideAnotherIsRefused) {
    UseOptions({}, {{"read-limit", 1}, {"read-limit-size", 4096}, {"read-delay", 1}, {"read-delay-duration", 1000}});
    int inner = 0;
    TWAIN_SetPump([&inner]() {
        TDibSlot other;
        if (TWAIN_AcquireToImage(other, true) == -1 && !other) ++inner;
        return false;
    });
    TDibSlot page;
    EXPECT_EQ(TWAIN_AcquireToImage(page, true), 0);
    EXPECT_TRUE(page);
    EXPECT_GT(inner, 0);
    EXPECT_EQ(TWAIN_GetState(), scanstate::kUnloaded);
}

}  // namespace
