// PDF files converted into multi-page TIFF files (`ConvertPdfToTiff`), every page of the file,
// within short limits: two seconds a page, 256 MB more for the renderer, and the whole conversion
// cancelled after five seconds. The conversion keeps to them (it ends within a second of the
// cancel); a failed one leaves no file, and a converted file holds grey pages at 350 dpi, no more
// pixels in all than a conversion may render.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/ImageFiles.h"
#include "image/PdfImport.h"
#include "image/TiffFile.h"

namespace {

// A folder of this process's own for the files of one input, removed at exit.
struct TFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv-fuzz-pdf-" + std::to_string(::getpid()));
    TFolder() { std::filesystem::create_directories(path); }
    ~TFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

const std::filesystem::path& Folder() {
    static const TFolder folder;
    return folder.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string pdf = (Folder() / "in.pdf").string(), tiff = (Folder() / "out.tif").string();
    std::filesystem::remove(tiff);
    {
        std::ofstream file(pdf, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    TPdfRenderLimits limits;
    limits.secondsPerPage = 2.0;
    limits.memoryBytes = uint64_t(256) << 20;
    limits.cancelled = [&] { return seconds() > 5.0; };
    const int result = ConvertPdfToTiff(pdf, tiff, 1, 0, limits);
    if (seconds() > 6.0) __builtin_trap();
    if (result != 0) {
        if (std::filesystem::exists(tiff)) __builtin_trap();
        return 0;
    }
    auto file = OpenTiffFile(tiff);
    if (!file) __builtin_trap();
    int pages = 0;
    uint64_t pixels = 0;
    if (MeasureTiffFile(file.get(), &pages, &pixels) != 0 || pages < 1 || pixels > kMaxPdfFilePixels)
        __builtin_trap();
    TDibImage page;
    if (ReadTiffPage(file.get(), &page) != 0 || GetDibPixelType(&page) != kDibGrey || GetDibXDpi(&page) != kPdfDpi)
        __builtin_trap();
    return 0;
}
