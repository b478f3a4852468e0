#include "image/PdfImport.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "image/DibImage.h"
#include "image/ReplaceFile.h"
#include "image/TiffFile.h"

namespace {

// Poppler's own messages go through the library's filter, as warnings.
void PopplerMessage(const std::string& message, void*) { PrintDibMessage("PDF", 2, "%s", message.c_str()); }

void RoutePopplerMessages() {
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(PopplerMessage, nullptr); });
}

// One rendered page as an 8-bit grey record; false when it cannot be rendered or held.
bool RenderPage(poppler::document& document, int index, TDibImage* record) {
    std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page) return false;
    // The size in pixels, checked before poppler allocates it.
    const poppler::rectf box = page->page_rect();
    const double width = box.width() / 72.0 * kPdfDpi, height = box.height() / 72.0 * kPdfDpi;
    if (!(width >= 1 && height >= 1) || width * height > double(kMaxDibBlockBytes)) return false;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_gray8);
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    const poppler::image image = renderer.render_page(page.get(), kPdfDpi, kPdfDpi);
    if (!image.is_valid() || image.format() != poppler::image::format_gray8) return false;
    if (InitDibImage(record, image.height(), image.width(), kDibGrey) != 0) return false;
    SetDibXDpi(record, kPdfDpi);
    SetDibYDpi(record, kPdfDpi);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(GetDibRow(record, y), image.const_data() + int64_t(y) * image.bytes_per_row(), size_t(image.width()));
    return true;
}

}  // namespace

int ConvertPdfToTiff(const std::string& pdfPath, const std::string& tiffPath, int firstPage, int lastPage) {
    RoutePopplerMessages();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdfPath));
    if (!document || document->is_locked() || document->pages() < 1) return -1;
    const int pages = document->pages();
    if (lastPage == 0) lastPage = pages;
    if (firstPage < 1 || firstPage > lastPage || lastPage > pages) return -1;
    // Written beside the target and renamed over it once every page is in.
    SetTiffSoftware("KESTO");
    const bool written = ReplaceFileWith(tiffPath, [&](const std::string& temporary) {
        auto file = CreateTiffFile(temporary);
        if (!file) return false;
        bool ok = true;
        for (int i = firstPage - 1; i < lastPage && ok; ++i) {
            TDibImage page;
            ok = RenderPage(*document, i, &page) && WriteTiffPage(file.get(), &page, kTiffLzw) == 0;
        }
        return CloseTiffFile(file) == 0 && ok;
    });
    return written ? 0 : -1;
}
