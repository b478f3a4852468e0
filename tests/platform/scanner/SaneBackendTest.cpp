/*
 * Drives the SANE scan backend through IScanBackend and IScanDevice: open a device, set its
 * options by name, start it and read a page into a TScanFrame. Most tests use SANE's own test
 * scanner; those for stuck reads and odd page parameters switch on the stub, which answers in its
 * place. Every test builds a CSaneTestBackend before it creates the backend, so that it is still
 * there when the device and backend are destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/scanner/ScanDevice.h"
#include "tests/platform/scanner/SaneStub.h"
#include "tests/support/SaneTestBackend.h"

namespace {

// Members are destroyed in reverse order, so the device goes before the backend it was opened
// from. Keep this order.
struct TOpened {
    std::unique_ptr<IScanBackend> backend;
    std::unique_ptr<IScanDevice> device;
};

// Uses EXPECT because the fatal assertions need a function returning void; callers must therefore
// check the device before using it. The status starts as Failed, so an Open that leaves it
// untouched is noticed.
TOpened OpenTest(const char* name = "test:0") {
    TOpened o;
    o.backend = CreateSaneBackend();
    EXPECT_EQ(o.backend->Init(), EScanStatus::Good);
    EScanStatus status = EScanStatus::Failed;
    o.device = o.backend->Open(name, status);
    EXPECT_EQ(status, EScanStatus::Good);
    return o;
}

// A Start that fails is returned as it is and the frame stays untouched. The pump asks for a stop
// by returning true; an empty one never does.
EScanStatus Scan(IScanDevice& device, TScanFrame& frame, std::function<bool()> pump = {}, int timeoutMs = 10000) {
    const EScanStatus started = device.Start();
    if (started != EScanStatus::Good) return started;
    return device.Read(frame, pump, timeoutMs);
}

// Small reads with a pause after each (microseconds).
void SlowDown(IScanDevice& device, int bytes, int pauseUs) {
    // Each switch is set before its value, because the test scanner keeps the value option
    // inactive until the switch is on. A failed assertion leaves only this helper, not the calling
    // test.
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
    // The exact count shows that no other scanner of the machine is listed.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "test:0");
    EXPECT_EQ(devices[1].name, "test:1");
}

TEST(SaneBackend, NoBackendConfiguredListsNothingAndOpensNothing) {
    qvtest::CSaneTestBackend sane({}, false);
    auto backend = CreateSaneBackend();
    ASSERT_EQ(backend->Init(), EScanStatus::Good);
    EXPECT_TRUE(backend->ListDevices(nullptr).empty());
    // Starts as Good, so NoDevice can only have been written by Open.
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
    // The right and bottom edges are in millimetres. The left and top are not set, so the size
    // expected below takes them to be 0.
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
        // At 100 dpi, 80 mm is 80 / 25.4 * 100 = 314.96 pixels; the tolerance of one pixel leaves
        // room for rounding either way.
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
        // Built anew for each code, so that no error or option carries over from the case before.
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
    // One byte a read: the page (about a megabyte) outlasts the stop even where the backend skips
    // the delay between reads.
    SlowDown(*o.device, 1, 5000);
    ASSERT_TRUE(o.device->SetNumber("resolution", 300, nullptr));
    int pumps = 0;
    TScanFrame frame;
    const auto start = std::chrono::steady_clock::now();
    // The fifth call of the pump asks for the stop. A megabyte at 5 ms a byte would take over an
    // hour, so ending within five seconds shows that the page was cut short.
    EXPECT_EQ(Scan(*o.device, frame, [&pumps]() { return ++pumps >= 5; }), EScanStatus::Cancelled);
    EXPECT_TRUE(frame.data.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The device scans again afterwards.
    ASSERT_TRUE(o.device->SetNumber("read-delay", 0, nullptr));
    // The limit of one byte a read is still on. At 50 dpi the page is about 157 x 197 pixels, some
    // 31,000 reads, few enough for the default timeout.
    ASSERT_TRUE(o.device->SetNumber("resolution", 50, nullptr));
    EXPECT_EQ(Scan(*o.device, frame), EScanStatus::Good);
    EXPECT_FALSE(frame.data.empty());
}

// A device that stops delivering ends in Timeout, not a hang.
TEST(SaneBackend, SilentDeviceTimesOut) {
    qvtest::CSaneTestBackend sane;
    TOpened o = OpenTest();
    ASSERT_TRUE(o.device);
    // Each pause of 200 ms is four times the 50 ms that the read is allowed.
    SlowDown(*o.device, 1, 200000);
    TScanFrame frame;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Scan(*o.device, frame, {}, 50), EScanStatus::Timeout);
    EXPECT_TRUE(frame.data.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Describes a page sent as a single frame, for the stub to report. A line count of -1 means that
// the length is not known beforehand.
SANE_Parameters Params(SANE_Frame format, int depth, int pixels, int bytesPerLine, int lines) {
    SANE_Parameters p{};
    p.format = format;
    p.last_frame = SANE_TRUE;
    p.depth = depth;
    p.pixels_per_line = pixels;
    p.bytes_per_line = bytesPerLine;
    p.lines = lines;
    return p;
}

// A scanner stuck inside a read (cable pulled, network gone) ends the page in Timeout; its handle and
// SANE stay open while the read is inside, and SANE starts afresh once it has left.
TEST(SaneBackend, AScannerStuckInAReadTimesOutWithoutClosingUnderIt) {
    qvtest::CSaneTestBackend sane;
    {
        // The inner scope destroys the device and the backend while the read is still held, which
        // is the moment the check after it is about.
        TOpened o = OpenTest();
        ASSERT_TRUE(o.device);
        qvtest::sanestub::Use({Params(SANE_FRAME_GRAY, 8, 100, 100, 10), 1000, true});
        ASSERT_EQ(o.device->Start(), EScanStatus::Good);
        TScanFrame frame;
        // Runs on its own thread so that a hang can be seen from here. The future's destructor
        // waits for that thread, so a read that has not returned must be released before the test
        // is left.
        auto read = std::async(std::launch::async, [&]() { return o.device->Read(frame, {}, 50); });
        const bool returned = read.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!returned) qvtest::sanestub::Release();  // lets the read go, so that the failure is reported
        ASSERT_TRUE(returned);
        EXPECT_EQ(read.get(), EScanStatus::Timeout);
        EXPECT_TRUE(frame.data.empty());
        // Read has returned, yet the call into SANE it made is still blocked in the stub.
        EXPECT_EQ(qvtest::sanestub::ReadsInside(), 1);
        // The device takes no new page while its read is inside.
        EXPECT_EQ(o.device->Start(), EScanStatus::Timeout);
        EXPECT_EQ(o.device->Read(frame, {}, 50), EScanStatus::Timeout);
    }
    // Neither sane_close nor sane_exit was called while the read was inside.
    EXPECT_EQ(qvtest::sanestub::EndsDuringRead(), 0);
    qvtest::sanestub::Release();
    ASSERT_TRUE(qvtest::sanestub::WaitForNoRead(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reader's last steps after its read
    // Release has switched the stub off, so this scan comes from SANE's test scanner again.
    TOpened again = OpenTest();
    ASSERT_TRUE(again.device);
    TScanFrame frame;
    EXPECT_EQ(Scan(*again.device, frame), EScanStatus::Good);
    EXPECT_FALSE(frame.data.empty());
}

// What a device reports of its page is checked before memory is taken for it or its rows are read.
TEST(SaneBackend, PagesBeyondTheLimitOrRowsShortOfTheirPixelsAreRefused) {
    struct TCase {
        const char* name;
        SANE_Parameters params;
        // The cases that send 0 bytes must be refused from their parameters alone.
        size_t bytes;  // what the device sends
        EScanStatus expected;
        int height;
    };
    const EScanStatus refused = EScanStatus::Unsupported;
    // The side limit is 64 * 1200 = 76800, so 76801 is one too many. 460800 bytes * 5000 lines is
    // 2,304,000,000, over the 2,147,483,648 of 2 GiB. A row of 100 pixels needs 100 bytes in 8-bit
    // grey, 200 in 16-bit grey, 300 in 8-bit colour and 13 in 1-bit. With an unknown length the
    // bytes decide: 5000 / 100 gives 50 lines, while 4000000 / 10 gives 400000, far over the
    // limit.
    const TCase cases[] = {
        {"2^31 lines of 2^31 bytes", Params(SANE_FRAME_GRAY, 8, 1000, INT_MAX, INT_MAX), 0, refused, 0},
        {"taller than 64 inches at 1200 dpi", Params(SANE_FRAME_GRAY, 8, 100, 100, 76801), 0, refused, 0},
        {"wider than 64 inches at 1200 dpi", Params(SANE_FRAME_GRAY, 1, 76801, 9601, 10), 0, refused, 0},
        {"over 2 GiB", Params(SANE_FRAME_RGB, 16, 76800, 460800, 5000), 0, refused, 0},
        {"grey rows short of their pixels", Params(SANE_FRAME_GRAY, 8, 100, 99, 10), 990, refused, 0},
        {"16-bit rows short", Params(SANE_FRAME_GRAY, 16, 100, 100, 10), 1000, refused, 0},
        {"colour rows short", Params(SANE_FRAME_RGB, 8, 100, 200, 10), 2000, refused, 0},
        {"1-bit rows short", Params(SANE_FRAME_GRAY, 1, 100, 12, 10), 120, refused, 0},
        {"unknown length that never ends", Params(SANE_FRAME_GRAY, 1, 80, 10, -1), 4000000, refused, 0},
        {"1-bit rows with the last byte part used", Params(SANE_FRAME_GRAY, 1, 100, 13, 10), 130, EScanStatus::Good, 10},
        {"padded 16-bit colour rows", Params(SANE_FRAME_RGB, 16, 10, 64, 3), 192, EScanStatus::Good, 3},
        {"unknown length within a page", Params(SANE_FRAME_GRAY, 8, 100, 100, -1), 5000, EScanStatus::Good, 50},
    };
    qvtest::CSaneTestBackend sane;
    // One device serves every case, so a refused page must leave it able to start the next.
    TOpened o = OpenTest();
    ASSERT_TRUE(o.device);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::sanestub::Use({c.params, c.bytes, false});
        ASSERT_EQ(o.device->Start(), EScanStatus::Good);
        TScanFrame frame;
        EXPECT_EQ(o.device->Read(frame, {}, 10000), c.expected);
        qvtest::sanestub::Release();
        EXPECT_EQ(frame.height, c.height);
        if (c.expected == EScanStatus::Good) {
            EXPECT_EQ(frame.width, c.params.pixels_per_line);
            EXPECT_EQ(frame.data.size(), size_t(frame.height) * size_t(frame.bytesPerLine));
        } else {
            EXPECT_TRUE(frame.data.empty());
        }
    }
}

}  // namespace
