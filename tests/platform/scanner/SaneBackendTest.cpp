#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "platform/scanner/ScanDevice.h"
#include "tests/support/SaneTestBackend.h"

namespace {

struct TOpened {
    std::unique_ptr<IScanBackend> backend;
    std::unique_ptr<IScanDevice> device;
};

TOpened OpenTest(const char* name = "test:0") {
    TOpened o;
    o.backend = CreateSaneBackend();
    EXPECT_EQ(o.backend->Init(), EScanStatus::Good);
    EScanStatus status = EScanStatus::Failed;
    o.device = o.backend->Open(name, status);
    EXPECT_EQ(status, EScanStatus::Good);
    return o;
}

EScanStatus Scan(IScanDevice& device, TScanFrame& frame, std::function<bool()> pump = {}, int timeoutMs = 10000) {
    const EScanStatus started = device.Start();
    if (started != EScanStatus::Good) return started;
    return device.Read(frame, pump, timeoutMs);
}

// Small reads with a pause after each (microseconds).
void SlowDown(IScanDevice& device, int bytes, int pauseUs) {
    ASSERT_TRUE(device.SetNumber("read-limit", 1, nullptr));
    ASSERT_TRUE(device.SetNumber("read-limit-size", bytes, nullptr));
    ASSERT_TRUE(device.SetNumber("read-delay", 1, nullptr));
    ASSERT_TRUE(device.SetNumber("read-delay-duration", pauseUs, nullptr));
}

TEST(SaneBackend, ListsOnlyTheTestScanners) {
    qvtest::CSaneTestBackend sane;
    auto backend = CreateSaneBackend();
    ASSERT_EQ(backend->Init(), EScanStatus::Good);
    EScanStatus status = EScanStatus::Failed;
    const auto devices = backend->ListDevices(&status);
    EXPECT_EQ(status, EScanStatus::Good);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "test:0");
    EXPECT_EQ(devices[1].name, "test:1");
}

TEST(SaneBackend, NoBackendConfiguredListsNothingAndOpensNothing) {
    qvtest::CSaneTestBackend sane({}, false);
    auto backend = CreateSaneBackend();
    ASSERT_EQ(backend->Init(), EScanStatus::Good);
    EXPECT_TRUE(backend->ListDevices(nullptr).empty());
    EScanStatus status = EScanStatus::Good;
    EXPECT_EQ(backend->Open("nosuchscanner:0", status), nullptr);
    EXPECT_EQ(status, EScanStatus::NoDevice);
}

// Resolution, depth and area reach the page: 80 x 100 mm, a 20 x 30 mm area at 100 and 300 dpi.
TEST(SaneBackend, ResolutionDepthAndAreaShapeThePage) {
    qvtest::CSaneTestBackend sane;
    TOpened o = OpenTest();
    ASSERT_TRUE(o.device);
    ASSERT_TRUE(o.device->SetText("test-picture", "Solid black"));
    struct TCase { double dpi; int depth; double right, bottom; };
    for (const TCase c : {TCase{100, 8, 80, 100}, TCase{300, 1, 20, 30}, TCase{150, 8, 20, 30}}) {
        SCOPED_TRACE(c.dpi);
        double actual = 0;
        ASSERT_TRUE(o.device->SetNumber("resolution", c.dpi, &actual));
        EXPECT_EQ(actual, c.dpi);
        ASSERT_TRUE(o.device->SetNumber("depth", c.depth, nullptr));
        ASSERT_TRUE(o.device->SetNumber("br-x", c.right, nullptr));
        ASSERT_TRUE(o.device->SetNumber("br-y", c.bottom, nullptr));
        TScanFrame frame;
        ASSERT_EQ(Scan(*o.device, frame), EScanStatus::Good);
        EXPECT_EQ(frame.depth, c.depth);
        EXPECT_NEAR(frame.width, c.right / 25.4 * c.dpi, 1.0);
        EXPECT_NEAR(frame.height, c.bottom / 25.4 * c.dpi, 1.0);
        ASSERT_EQ(frame.data.size(), size_t(frame.height) * size_t(frame.bytesPerLine));
        // Solid black: 1 bits in a 1-bit page, 0 bytes in a grey one.
        EXPECT_EQ(frame.data[0], c.depth == 1 ? 0xFF : 0x00);
    }
    const TScanRange range = o.device->GetRange("br-x");
    EXPECT_TRUE(range.present);
    EXPECT_EQ(range.maximum, 200.0);
    const auto modes = o.device->GetChoices("mode");
    EXPECT_NE(std::find(modes.begin(), modes.end(), "Gray"), modes.end());
}

// A scanner that fails mid-page leaves no page, whatever it reports.
TEST(SaneBackend, ReadErrorsEndThePageEmpty) {
    const std::map<std::string, EScanStatus> cases = {{"SANE_STATUS_IO_ERROR", EScanStatus::IoError},
                                                      {"SANE_STATUS_JAMMED", EScanStatus::Jammed},
                                                      {"SANE_STATUS_CANCELLED", EScanStatus::Cancelled},
                                                      {"SANE_STATUS_NO_DOCS", EScanStatus::NoDocs}};
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        qvtest::CSaneTestBackend sane;
        TOpened o = OpenTest();
        ASSERT_TRUE(o.device);
        ASSERT_TRUE(o.device->SetText("read-return-value", code));
        TScanFrame frame;
        EXPECT_EQ(Scan(*o.device, frame), expected);
        EXPECT_TRUE(frame.data.empty());
        EXPECT_EQ(frame.height, 0);
    }
}

// A stop asked between reads ends the page at once and keeps none of it.
TEST(SaneBackend, CancelMidPageKeepsNothing) {
    qvtest::CSaneTestBackend sane;
    TOpened o = OpenTest();
    ASSERT_TRUE(o.device);
    SlowDown(*o.device, 64, 5000);
    ASSERT_TRUE(o.device->SetNumber("resolution", 200, nullptr));
    int pumps = 0;
    TScanFrame frame;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Scan(*o.device, frame, [&pumps]() { return ++pumps >= 5; }), EScanStatus::Cancelled);
    EXPECT_TRUE(frame.data.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The device scans again afterwards.
    ASSERT_TRUE(o.device->SetNumber("read-delay", 0, nullptr));
    ASSERT_TRUE(o.device->SetNumber("resolution", 50, nullptr));
    EXPECT_EQ(Scan(*o.device, frame), EScanStatus::Good);
    EXPECT_FALSE(frame.data.empty());
}

// A device that stops delivering ends in Timeout, not a hang.
TEST(SaneBackend, SilentDeviceTimesOut) {
    qvtest::CSaneTestBackend sane;
    TOpened o = OpenTest();
    ASSERT_TRUE(o.device);
    SlowDown(*o.device, 1, 200000);
    TScanFrame frame;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Scan(*o.device, frame, {}, 50), EScanStatus::Timeout);
    EXPECT_TRUE(frame.data.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
