/*
 * Runs a scanner through one shared session that climbs a ladder of states: backend loaded,
 * manager open, source open, enabled, transfer ready, transferring. The closing calls walk the
 * same ladder down, and each acts only from the state it expects, so the order of calls matters.
 * Settings and the scan frame are queued without a scanner and applied once TWAIN_AcquireToImage
 * has opened one. That call reads a single page, closes everything again, turns the raw frame into
 * an image and cuts it when the scanner took another area than the one asked for.
 */
#include "dialogs/ScanAcquire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "image/DibThreshold.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr int kSessionResolution = 300;

// Entries are applied in queue order, so a later one for the same option overrides an earlier one.
struct TPendingCap {
    int id = 0;  // 0: the scan frame
    int value = 0;
};

// Edges in inches; they become millimetres only on their way to the scanner's options.
struct TFrame {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct TSession {
    int state = scanstate::kUnloaded;
    std::function<std::unique_ptr<IScanBackend>()> factory;
    std::unique_ptr<IScanBackend> backend;
    // Declared after the backend and so destroyed before it.
    std::unique_ptr<IScanDevice> device;
    std::string defaultSource;
    std::vector<TPendingCap> pending;
    // Outlives an acquisition, but has an effect only when an entry with id 0 is queued.
    TFrame requested;
    std::function<bool()> pump;
    int timeoutMs = kScanDefaultTimeoutMs;
    int cancelled = 0;
    EScanStatus lastStatus = EScanStatus::Good;
    bool acquiring = false;
};

TSession& Session() {
    static TSession session;
    return session;
}

// Records the first failure of an acquisition.
void Fail(EScanStatus status) {
    if (Session().lastStatus == EScanStatus::Good) Session().lastStatus = status;
}

// A number fitted into what the option offers: raised to the minimum, lowered to the maximum, and
// from a list the nearest value (the lower one on ties).
double Fit(const TScanRange& range, double value) {
    // Without a known range the value goes to the scanner unchanged.
    if (!range.present) return value;
    if (!range.values.empty()) {
        double best = range.values[0];
        // From 75, 150 and 300 a request for 200 gives 150 (50 away against 100); from 100 and 200
        // a request for 150 is a tie and gives 100.
        for (double v : range.values)
            if (std::abs(v - value) < std::abs(best - value) || (std::abs(v - value) == std::abs(best - value) && v < best))
                best = v;
        return best;
    }
    return std::clamp(value, range.minimum, range.maximum);
}

// False when no scanner is open, the option is missing or the scanner refuses the value; callers
// use this to try another option. The first two cases leave `actual` untouched.
bool SetFitted(const std::string& option, double value, double* actual = nullptr) {
    IScanDevice* device = Session().device.get();
    if (device == nullptr || !device->HasOption(option)) return false;
    return device->SetNumber(option, Fit(device->GetRange(option), value), actual);
}

// The scanner's whole area in inches (0 when it tells none).
TFrame PhysicalArea() {
    TFrame area;
    IScanDevice* device = Session().device.get();
    if (device == nullptr) return area;
    const TScanRange x = device->GetRange("br-x");
    const TScanRange y = device->GetRange("br-y");
    if (x.present) area.right = x.maximum / kMmPerInch;
    if (y.present) area.bottom = y.maximum / kMmPerInch;
    return area;
}

// Sets the frame; true when the page must be cut afterwards: the frame the scanner took (actual)
// is not the one asked for.
bool NegotiateImageLayout(const TFrame& requested, TFrame& actual) {
    IScanDevice* device = Session().device.get();
    actual = requested;
    // A scanner without this option can't be given a frame, so the page is neither limited nor
    // cut.
    if (device == nullptr || !device->HasOption("br-x")) return false;
    const TFrame area = PhysicalArea();
    // Limits the frame to the scanner's area where that is known: 14 inches asked for on an 11.7
    // inch bed becomes 11.7.
    TFrame clipped = requested;
    if (area.right > 0) clipped.left = std::min(clipped.left, area.right), clipped.right = std::min(clipped.right, area.right);
    if (area.bottom > 0) clipped.top = std::min(clipped.top, area.bottom), clipped.bottom = std::min(clipped.bottom, area.bottom);
    actual = clipped;
    // The far corner first at its largest, so that the near one is never past it.
    SetFitted("br-x", 1e9);
    // Fit lowers the huge number to the option's maximum when a range is given.
    SetFitted("br-y", 1e9);
    double l = 0, t = 0, r = 0, b = 0;
    SetFitted("tl-x", clipped.left * kMmPerInch, &l);
    SetFitted("tl-y", clipped.top * kMmPerInch, &t);
    SetFitted("br-x", clipped.right * kMmPerInch, &r);
    SetFitted("br-y", clipped.bottom * kMmPerInch, &b);
    const TFrame taken{l / kMmPerInch, t / kMmPerInch, r / kMmPerInch, b / kMmPerInch};
    // Edges count as equal within 0.05 mm (0.5 / 10, turned into inches). 8.5 inches is 215.9 mm:
    // a scanner answering 216 differs by 0.1 mm and the page is cut. The comparison is with the
    // frame asked for, not the clipped one, so clipping also leads to a cut.
    auto same = [](double a, double c) { return std::abs(a - c) < 0.5 / kMmPerInch / 10; };
    if (same(taken.left, requested.left) && same(taken.top, requested.top) && same(taken.right, requested.right) &&
        same(taken.bottom, requested.bottom))
        return false;
    actual = taken;
    return true;
}

// One queued setting; a setting the scanner lacks is skipped without a message.
void ApplyCapability(int id, int value) {
    switch (id) {
    case kScanCapContrast: SetFitted("contrast", value / 10.0); break;  // tenths of a percent
    case kScanCapBrightness: SetFitted("brightness", value / 10.0); break;
    case kScanCapXResolution:
        // Where a scanner has only the common "resolution", both axes write to it and the one
        // queued later wins.
        if (!SetFitted("x-resolution", value)) SetFitted("resolution", value);
        break;
    case kScanCapYResolution:
        if (!SetFitted("y-resolution", value)) SetFitted("resolution", value);
        break;
    case kScanCapBitDepth: SetFitted("depth", value); break;
    default: break;
    }
}

// Asks the scanner for the value in force, since Fit or the device may have changed the one
// requested. A missing or non-positive answer counts as 300.
double ReadResolution(const char* axis) {
    IScanDevice* device = Session().device.get();
    double value = 0;
    if (device != nullptr && !device->GetNumber(axis, value)) device->GetNumber("resolution", value);
    return value > 0 ? value : kSessionResolution;
}

// The mode of the page: grey at 8 bits, or black and white (the scanner's line-art mode, else grey
// at 1 bit).
void SetPixelType(bool grey) {
    // Not checked for null: the source must be open before this is called.
    IScanDevice* device = Session().device.get();
    const auto modes = device->GetChoices("mode");
    auto offers = [&modes](const char* mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
    if (!grey && offers("Lineart")) {
        device->SetText("mode", "Lineart");
        return;
    }
    if (offers("Gray")) device->SetText("mode", "Gray");
    SetFitted("depth", grey ? 8 : 1);
}

}  // namespace

int TWAIN_GetState() {
    return Session().state;
}

// Only creates the backend; its Init is left to TWAIN_OpenSourceManager. An installed factory
// takes precedence over SANE, and a null backend leaves the state unloaded.
bool TWAIN_LoadSourceManager() {
    TSession& s = Session();
    if (s.state >= scanstate::kLoaded) return true;
    s.backend = s.factory ? s.factory() : CreateSaneBackend();
    if (s.backend) s.state = scanstate::kLoaded;
    return s.state >= scanstate::kLoaded;
}

// Does nothing from a higher state and returns false; the manager has to be closed first.
bool TWAIN_UnloadSourceManager() {
    TSession& s = Session();
    if (s.state == scanstate::kLoaded) {
        s.backend.reset();
        s.state = scanstate::kUnloaded;
    }
    return s.state == scanstate::kUnloaded;
}

bool TWAIN_OpenSourceManager() {
    TSession& s = Session();
    if (!TWAIN_LoadSourceManager()) return false;
    // When Init fails the state stays at loaded, so the caller still has to unload.
    if (s.state == scanstate::kLoaded && s.backend->Init() == EScanStatus::Good) s.state = scanstate::kManagerOpen;
    return s.state >= scanstate::kManagerOpen;
}

bool TWAIN_CloseSourceManager() {
    TSession& s = Session();
    // The device has to go before the backend's Exit.
    TWAIN_CloseSource();
    if (s.state == scanstate::kManagerOpen) {
        s.backend->Exit();
        s.state = scanstate::kLoaded;
    }
    return s.state <= scanstate::kLoaded;
}

bool TWAIN_OpenSource() {
    TSession& s = Session();
    // An open source is a success as it stands; any other state but an open manager is refused.
    if (s.state != scanstate::kManagerOpen) return s.state == scanstate::kSourceOpen;
    EScanStatus status = EScanStatus::Good;
    const auto devices = s.backend->ListDevices(&status);
    std::string name = s.defaultSource;
    const bool listed = std::any_of(devices.begin(), devices.end(), [&name](const TScannerInfo& d) { return d.name == name; });
    // A default scanner that is no longer listed gives way to the first one found.
    if (!listed) name = devices.empty() ? std::string() : devices.front().name;
    if (name.empty()) {
        // A listing that succeeded but found nothing is reported as NoDevice; a failed one keeps
        // its own status.
        Fail(status == EScanStatus::Good ? EScanStatus::NoDevice : status);
        return false;
    }
    s.device = s.backend->Open(name, status);
    if (!s.device) {
        Fail(status);
        return false;
    }
    s.state = scanstate::kSourceOpen;
    return true;
}

// Each step leaves the state the next one needs: transferring, enabled, source open, manager open.
bool TWAIN_CloseSource() {
    TSession& s = Session();
    if (s.state >= scanstate::kTransferReady) TWAIN_EndTransfer();
    if (s.state == scanstate::kSourceEnabled) TWAIN_DisableSource();
    if (s.state == scanstate::kSourceOpen) {
        s.device.reset();
        s.state = scanstate::kManagerOpen;
    }
    return s.state <= scanstate::kManagerOpen;
}

// Changes the state alone; the scanner starts moving with the device's Start.
bool TWAIN_EnableSource() {
    TSession& s = Session();
    if (s.state == scanstate::kSourceOpen) s.state = scanstate::kSourceEnabled;
    return s.state == scanstate::kSourceEnabled;
}

bool TWAIN_DisableSource() {
    TSession& s = Session();
    if (s.state == scanstate::kSourceEnabled) s.state = scanstate::kSourceOpen;
    return s.state <= scanstate::kSourceOpen;
}

bool TWAIN_EndTransfer() {
    TSession& s = Session();
    if (s.state == scanstate::kTransferring || s.state == scanstate::kTransferReady) {
        // One acquisition yields at most one page: the rest of a batch is ended too.
        if (s.device) s.device->Cancel();
        s.state = scanstate::kSourceEnabled;
    }
    return s.state <= scanstate::kSourceEnabled;
}

// With a non-zero `clear` the flag is handed out once, and the next call returns 0.
int TWAIN_WasCancelled(int clear) {
    const int cancelled = Session().cancelled;
    if (clear != 0) Session().cancelled = 0;
    return cancelled;
}

std::vector<TScannerInfo> TWAIN_ListSources(EScanStatus* status) {
    TSession& s = Session();
    const int before = s.state;
    if (!TWAIN_OpenSourceManager()) {
        if (status != nullptr) *status = EScanStatus::NoBackend;
        TWAIN_UnloadSourceManager();
        return {};
    }
    auto devices = s.backend->ListDevices(status);
    // A manager that was already open stays open; otherwise the backend is closed and unloaded
    // again.
    if (before < scanstate::kManagerOpen) {
        TWAIN_CloseSourceManager();
        TWAIN_UnloadSourceManager();
    }
    return devices;
}

void TWAIN_SetDefaultSource(const std::string& name) {
    Session().defaultSource = name;
}

std::string TWAIN_GetDefaultSource() {
    return Session().defaultSource;
}

int TWAIN_QueueCapability(int kind, int value) {
    // Kinds outside this range are dropped, though the call still returns 0.
    if (kind >= kScanCapContrast && kind <= kScanCapBitDepth) Session().pending.push_back({kind, value});
    return 0;
}

int TWAIN_SetScanFrame(double left, double top, double right, double bottom) {
    Session().requested = {left, top, right, bottom};
    // The entry only marks the frame's place in the queue. After two calls before an acquisition
    // both entries use the second frame.
    Session().pending.push_back({0, 0});
    return 0;
}

// Returns 0, or -1, -2 or -3 for a failure to load, to open the manager or to open the source,
// after undoing the steps that succeeded.
int TWAIN_OpenAndSetup(bool grey) {
    if (!TWAIN_LoadSourceManager()) {
        Fail(EScanStatus::NoBackend);
        return -1;
    }
    if (!TWAIN_OpenSourceManager()) {
        Fail(EScanStatus::NoBackend);
        TWAIN_UnloadSourceManager();
        return -2;
    }
    if (!TWAIN_OpenSource()) {
        TWAIN_CloseSourceManager();
        TWAIN_UnloadSourceManager();
        return -3;
    }
    SetPixelType(grey);
    // Defaults that queued settings override later; options the scanner lacks are skipped.
    SetFitted("resolution", kSessionResolution);
    SetFitted("x-resolution", kSessionResolution);
    SetFitted("y-resolution", kSessionResolution);
    SetFitted("brightness", 0);
    return 0;
}

int TWAIN_CloseAll() {
    TWAIN_CloseSourceManager();
    return TWAIN_UnloadSourceManager() ? 1 : 0;
}

// Returns 0 with the page in the slot, or -1 with the slot empty and the reason in
// TWAIN_GetLastStatus. A call refused because another is running leaves both the slot and the
// status as they were.
int TWAIN_AcquireToImage(TDibSlot& slot, bool grey) {
    TSession& s = Session();
    // One session at a time: a call from the events pumped during a page is refused.
    if (s.acquiring) {
        // Otherwise the refused call's settings would go into the next acquisition.
        s.pending.clear();
        return -1;
    }
    // Clears the flag on every way out, early returns included.
    struct TBusy {
        bool& flag;
        explicit TBusy(bool& f) : flag(f) { flag = true; }
        ~TBusy() { flag = false; }
    } busy(s.acquiring);
    slot.reset();
    s.lastStatus = EScanStatus::Good;
    s.cancelled = 0;
    // The queue is used up here, even when opening the scanner fails afterwards.
    std::vector<TPendingCap> pending = std::move(s.pending);
    s.pending.clear();
    if (TWAIN_OpenAndSetup(grey) != 0) return -1;
    bool crop = false;
    TFrame actual;
    // A copy, because events pumped during the read may set another frame before the page is cut.
    const TFrame requested = s.requested;
    for (const TPendingCap& cap : pending) {
        if (cap.id == 0) crop = NegotiateImageLayout(requested, actual);
        else ApplyCapability(cap.id, cap.value);
    }
    // Read after the queued settings and before the scanner is closed, as the image needs both
    // values later.
    const int xDpi = int(std::lround(ReadResolution("x-resolution")));
    const int yDpi = int(std::lround(ReadResolution("y-resolution")));
    // Enable, start the page (transfer ready), read it (transferring), end it.
    TScanFrame frame;
    bool got = false;
    if (TWAIN_EnableSource()) {
        const EScanStatus started = s.device->Start();
        if (started == EScanStatus::Good) {
            s.state = scanstate::kTransferReady;
            const EScanStatus read = s.device->Read(frame, s.pump, s.timeoutMs);
            s.state = scanstate::kTransferring;
            if (read == EScanStatus::Good) got = true;
            else if (read == EScanStatus::Cancelled) s.cancelled = 1;
            if (read != EScanStatus::Good) Fail(read);
        } else {
            if (started == EScanStatus::Cancelled) s.cancelled = 1;
            Fail(started);
        }
        TWAIN_EndTransfer();
        TWAIN_DisableSource();
    }
    // The frame holds its own data, so the scanner can be released before the conversion.
    TWAIN_CloseAll();
    if (!got) return -1;
    std::unique_ptr<TDibImage> page = ScanFrameToDib(frame, xDpi, yDpi);
    if (!page) {
        Fail(EScanStatus::NoMemory);
        return -1;
    }
    // A frame the scanner did not honour: the page is cut to the one asked for.
    if (crop) {
        // The page's pixels are spread evenly over the frame taken. If 8.5 inches gave 2550 pixels
        // and 1 to 5 inches were asked for, x is 2550 * 1 / 8.5 = 300 and the width 2550 * 4 / 8.5
        // = 1200.
        const double w = GetDibWidth(page.get());
        const double h = GetDibHeight(page.get());
        const double tw = std::abs(actual.right - actual.left);
        const double th = std::abs(actual.bottom - actual.top);
        if (tw > 0 && th > 0) {
            // The part of the frame asked for that the page holds.
            TFrame wanted = requested;
            wanted.left = std::max(wanted.left, actual.left);
            wanted.top = std::max(wanted.top, actual.top);
            wanted.right = std::min(wanted.right, actual.right);
            wanted.bottom = std::min(wanted.bottom, actual.bottom);
            const auto x = int32_t(w * (wanted.left - actual.left) / tw);
            const auto y = int32_t(h * (wanted.top - actual.top) / th);
            const auto cw = int32_t(w * std::abs(wanted.right - wanted.left) / tw);
            const auto ch = int32_t(h * std::abs(wanted.bottom - wanted.top) / th);
            // An empty part or a failed copy keeps the page whole.
            if (cw > 0 && ch > 0)
                if (std::unique_ptr<TDibImage> cut = CopyDibRect(page.get(), x, y, cw, ch)) page = std::move(cut);
        }
    }
    slot = std::move(page);
    NormalizeBilevelDib(&slot, nullptr);
    return 0;
}

EScanStatus TWAIN_GetLastStatus() {
    return Session().lastStatus;
}

void TWAIN_SetPump(std::function<bool()> pump) {
    Session().pump = std::move(pump);
}

void TWAIN_SetTimeout(int milliseconds) {
    Session().timeoutMs = milliseconds;
}

// Closes the session first, so that the next load uses the new factory; an empty one brings back
// SANE. Settings already queued are dropped.
void TWAIN_SetBackendFactory(std::function<std::unique_ptr<IScanBackend>()> factory) {
    TWAIN_CloseAll();
    Session().factory = std::move(factory);
    Session().pending.clear();
}

// Null for an empty size, a depth other than 1 or 8, or fewer bytes than the size calls for.
std::unique_ptr<TDibImage> ScanFrameToDib(const TScanFrame& frame, int xDpi, int yDpi) {
    if (frame.width <= 0 || frame.height <= 0 || (frame.depth != 1 && frame.depth != 8)) return nullptr;
    // A 1-bit row is rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2.
    const int rowBytes = frame.depth == 1 ? (frame.width + 7) / 8 : frame.width;
    if (frame.bytesPerLine < rowBytes || frame.data.size() < size_t(frame.height) * size_t(frame.bytesPerLine))
        return nullptr;
    auto page = NewDibImage();
    if (!page || InitDibImage(page.get(), frame.height, frame.width, frame.depth == 1 ? kDibBilevel : kDibGrey) != 0)
        return nullptr;
    // The last byte of a 1-bit row keeps only the pixels of the row: its padding stays white (0).
    const uint8_t lastMask = frame.depth == 1 && frame.width % 8 != 0 ? uint8_t(0xFF << (8 - frame.width % 8)) : 0xFF;
    for (int y = 0; y < frame.height; ++y) {
        uint8_t* row = GetDibRow(page.get(), y);
        // Steps by the scanner's line length but copies only the row, leaving out extra bytes at
        // the line's end.
        std::memcpy(row, frame.data.data() + size_t(y) * size_t(frame.bytesPerLine), size_t(rowBytes));
        row[rowBytes - 1] &= lastMask;
    }
    SetDibXPelsPerMeter(page.get(), DpiToPelsPerMeterInt(xDpi));
    SetDibYPelsPerMeter(page.get(), DpiToPelsPerMeterInt(yDpi));
    return page;
}
