#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/DibImage.h"
#include "platform/scanner/ScanDevice.h"

// The acquisition layer: the program's one road to a scanner, one session per process, driven
// through the states below over the scanner layer. A page is acquired by queuing its settings
// (TWAIN_QueueCapability, TWAIN_SetScanFrame) and calling TWAIN_AcquireToImage, which opens,
// configures, scans and closes the whole session by itself (state 1 to 5, a transfer, back to 1).
namespace scanstate {
constexpr int kUnloaded = 1;       // no scanner library
constexpr int kLoaded = 2;         // library made, not started
constexpr int kManagerOpen = 3;    // library started: devices can be listed
constexpr int kSourceOpen = 4;     // a scanner is open: settings can be set
constexpr int kSourceEnabled = 5;  // ready for a page
constexpr int kTransferReady = 6;  // a page is started
constexpr int kTransferring = 7;   // the page was read (or cancelled) and waits for its end
}  // namespace scanstate

// Kinds of queued settings.
constexpr int kScanCapContrast = 3;
constexpr int kScanCapBrightness = 4;
constexpr int kScanCapXResolution = 5;
constexpr int kScanCapYResolution = 6;
constexpr int kScanCapBitDepth = 7;

// The session's state, 1 to 7.
int TWAIN_GetState();
bool TWAIN_LoadSourceManager();
bool TWAIN_UnloadSourceManager();
bool TWAIN_OpenSourceManager();
bool TWAIN_CloseSourceManager();
// Opens the default scanner (the one chosen last, else the first listed).
bool TWAIN_OpenSource();
bool TWAIN_CloseSource();
bool TWAIN_EnableSource();
bool TWAIN_DisableSource();
bool TWAIN_EndTransfer();
// Whether the last transfer was cancelled; clears the flag when `clear`.
int TWAIN_WasCancelled(int clear);

// The devices the library offers (opening and closing the library as needed).
std::vector<TScannerInfo> TWAIN_ListSources(EScanStatus* status);
void TWAIN_SetDefaultSource(const std::string& name);
std::string TWAIN_GetDefaultSource();

// Queued settings, applied in order by the next acquisition and dropped after it.
int TWAIN_QueueCapability(int kind, int value);
// The frame in inches (0, 0, 32767, 32767: the whole area, clipped to the scanner's size).
int TWAIN_SetScanFrame(double left, double top, double right, double bottom);
// 0, -1 (library not loadable), -2 (library not startable), -3 (no scanner opened).
int TWAIN_OpenAndSetup(bool grey);
int TWAIN_CloseAll();
// One page into the slot: 0, or -1 with the slot empty. Grey pages are 8 bits, others 1 bit
// normalised (paper the majority 1 bits); the page carries the resolution scanned at.
int TWAIN_AcquireToImage(TDibSlot& slot, bool grey);
// Why the last acquisition brought no page (Good after a page).
EScanStatus TWAIN_GetLastStatus();

// What runs between reads of a page (the window's events); true stops the page.
void TWAIN_SetPump(std::function<bool()> pump);
// Milliseconds without data after which a page ends in Timeout.
void TWAIN_SetTimeout(int milliseconds);
constexpr int kScanDefaultTimeoutMs = 30000;
// Replaces the scanner library (tests); an empty factory brings SANE back. Resets the session.
void TWAIN_SetBackendFactory(std::function<std::unique_ptr<IScanBackend>()> factory);

// A page record from a scanner frame, at the given dots per inch; null when it cannot be made.
std::unique_ptr<TDibImage> ScanFrameToDib(const TScanFrame& frame, int xDpi, int yDpi);
