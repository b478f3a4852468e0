#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The resolution pages render at unless the caller asks another, and the range it may ask.
constexpr int kPdfDpi = 350;
constexpr int kMinPdfDpi = 72;
constexpr int kMaxPdfDpi = 600;
// The most pixels one page and all pages of a conversion may have at the resolution asked (an A2 page has 47
// million; 2^31 pixels are about 180 A4 pages): a file beyond either is refused before any page is
// rendered.
constexpr uint64_t kMaxPdfPagePixels = uint64_t(1) << 26;
constexpr uint64_t kMaxPdfFilePixels = uint64_t(1) << 31;

// How long and how large the rendering may grow. Pages render in a process of their own, which is
// stopped when a page takes more than `secondsPerPage` of processor time or `waitSecondsPerPage` on
// the clock (a renderer that stalls takes no processor time), when it holds `memoryBytes` more than
// it started with, or when `cancelled` (asked every few milliseconds, on the calling thread) says so.
struct TPdfRenderLimits {
    double secondsPerPage = 30.0;
    double waitSecondsPerPage = 300.0;
    uint64_t memoryBytes = uint64_t(1) << 30;
    std::function<bool()> cancelled;
    // The resolution the pages render at, kMinPdfDpi to kMaxPdfDpi.
    int dpi = kPdfDpi;
};

// Renders the pages `firstPage` to `lastPage` (from 1; 0 for the last page of the file; by
// default every page) of a PDF file at the limits' resolution (350 dots per inch unless asked) in
// 8-bit grey into one multi-page LZW TIFF file, through the library's TIFF writer. 0 on success; -1
// when the PDF is missing, locked or unreadable, the range holds no page of it, the resolution lies
// outside its range, its pages are larger than the bounds above, a page cannot be rendered within
// the limits or the rendering is cancelled, or the TIFF cannot be written, and then no TIFF file is
// left. The reason goes to the standard error stream. A call made while the same thread is inside a
// conversion (from its cancel check) fails at once.
int ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath, int firstPage = 1, int lastPage = 0,
                     const TPdfRenderLimits& limits = {});

// The number of pages of a PDF file; -1 when it is missing, locked or unreadable, or has none.
int CountPdfPages(const std::string& pdfPath);
