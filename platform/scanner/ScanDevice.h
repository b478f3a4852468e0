#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Scanners as the program sees them: a backend lists the devices and opens one; a device takes its
// options by name and delivers one page at a time. The SANE backend is made by CreateSaneBackend;
// nothing outside this folder includes SANE's header.

enum class EScanStatus {
    Good,
    Cancelled,     // stopped by the user or the scanner
    Timeout,       // no data came within the time allowed
    NoBackend,     // the scanner library could not start
    NoDevice,      // no scanner, or the one asked for is gone
    Busy,
    IoError,
    Jammed,
    NoDocs,
    CoverOpen,
    NoMemory,
    AccessDenied,
    Unsupported,
    Invalid,
    Failed,
};

// A short English text for a status ("The scanner is busy.").
const char* ScanStatusText(EScanStatus status);

struct TScannerInfo {
    std::string name;  // the name the backend opens it by ("test:0")
    std::string vendor;
    std::string model;
    std::string type;
};

// A page as the device delivers it, rows top-down: 1 bit per pixel (1 = black, the first pixel in
// the high bit) or 8 bits grey (0 = black). Colour and 16-bit pages arrive converted to 8-bit grey.
struct TScanFrame {
    int width = 0;
    int height = 0;
    int depth = 0;
    int bytesPerLine = 0;
    std::vector<uint8_t> data;
};

// The values a numeric option takes: a range (step 0: any) or a list.
struct TScanRange {
    bool present = false;
    double minimum = 0.0;
    double maximum = 0.0;
    double step = 0.0;
    std::vector<double> values;
};

class IScanDevice {
public:
    virtual ~IScanDevice() = default;
    virtual bool HasOption(const std::string& name) const = 0;
    virtual TScanRange GetRange(const std::string& name) const = 0;
    // The words a text option offers (its list), empty for others.
    virtual std::vector<std::string> GetChoices(const std::string& name) const = 0;
    // Sets a number (int, fixed or bool option); the value the device took goes to *actual.
    virtual bool SetNumber(const std::string& name, double value, double* actual) = 0;
    virtual bool SetText(const std::string& name, const std::string& value) = 0;
    // The option's value; false when it has none to read.
    virtual bool GetNumber(const std::string& name, double& value) const = 0;
    // Starts a page.
    virtual EScanStatus Start() = 0;
    // Reads the page started into `frame`. `pump` runs between reads and answers true to stop the
    // page; with no data for `timeoutMs` the page ends in Timeout. Anything but Good leaves the frame
    // empty: no part of a page is kept.
    virtual EScanStatus Read(TScanFrame& frame, const std::function<bool()>& pump, int timeoutMs) = 0;
    // Ends the page (or the pages left of a batch).
    virtual void Cancel() = 0;
};

class IScanBackend {
public:
    virtual ~IScanBackend() = default;
    virtual EScanStatus Init() = 0;
    virtual void Exit() = 0;
    virtual std::vector<TScannerInfo> ListDevices(EScanStatus* status) = 0;
    virtual std::unique_ptr<IScanDevice> Open(const std::string& name, EScanStatus& status) = 0;
};

// Scanners through SANE (libsane with its dll.conf, SANE_CONFIG_DIR).
std::unique_ptr<IScanBackend> CreateSaneBackend();
