/*
 * Holds the page's metrics and working tables and prepares them for recognition. SetPage derives
 * the units and bitmap geometry from the header and has to succeed first, because BuildPageLists
 * refuses a page of zero width. PrepareImage then builds the run lists and searches them for
 * staves, and PrepareClosedLines may try again on a copy with closed line gaps. ReleasePage drops
 * the tables but leaves the metrics in place.
 */
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/TextRecognizer.h"
#include "recognition/locate/LocContext.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "recognition/driver/RecognitionMessages.h"
#include "recognition/staves/StaffLayoutAnalyzer.h"

namespace {

constexpr int kDefaultDpi = 300;
constexpr int kMaxPageSide = 32767;

}  // namespace

// The factor lies slightly above 254 so that truncation does not lose a dpi: 11811 pels per metre
// give 300.03 and so 300, where 254 would give 299. At 300 dpi the small unit is 4 and the large
// unit 50. Below 64 dpi the shift would make the small unit 0, so low resolutions get 1.
TPageUnits PageUnitsOf(int32_t xPelsPerMeter, int32_t yPelsPerMeter) {
    const int64_t mean = (int64_t(xPelsPerMeter) + yPelsPerMeter) >> 1;
    // Whole pels per metre of 32 bits stay below 55 million dpi: no wrap in an int.
    int dpi = int(int64_t(double(mean) * 254.023 / 10000.0));
    if (dpi <= 0) dpi = kDefaultDpi;
    return {dpi, dpi < 128 ? 1 : dpi >> 6, dpi / 6};
}

CPageRecognizer::CPageRecognizer(IRecognitionMessages* messages)
    : m_messages(messages), m_rle(&m_page, messages), m_staveRef(&m_staves) {
    // The context is given the address of m_staves' holder and not of a table, since tables are
    // created and released from page to page.
    m_locContext = std::make_unique<CLocContext>(&m_rle, &m_staveRef, this);
}

CPageRecognizer::~CPageRecognizer() = default;

int CPageRecognizer::SetPage(const TBitmapInfoHeader& header) {
    m_page = {};
    const TPageUnits units = PageUnitsOf(header.biXPelsPerMeter, header.biYPelsPerMeter);
    // Tested before the units are narrowed to 16 bits below.
    if (units.dpi > kMaxRecognitionDpi) {
        ShowRecognitionMessage(m_messages, kMessageResolutionTooHigh,
                               "The page image has a resolution of " + std::to_string(units.dpi) +
                                   " dpi. Pages of up to " + std::to_string(kMaxRecognitionDpi) +
                                   " dpi can be recognized: scan the page again, or give the image its true resolution.",
                               kCaptionError);
        return 0;
    }
    m_page.dpi = int16_t(units.dpi);
    m_page.smallUnit = int16_t(units.smallUnit);
    m_page.largeUnit = int16_t(units.largeUnit);
    const int64_t width = header.biWidth, height = header.biHeight;
    // A negative height, which marks a top-down bitmap, is refused here as well.
    if (width < 1 || height < 1 || width > kMaxPageSide || height > kMaxPageSide || header.biBitCount != 1) {
        ShowRecognitionMessage(m_messages, kMessageNotEnoughMemory, kTextNotEnoughMemory, kCaptionError);
        return 0;
    }
    m_page.geometry.width = uint16_t(width);
    m_page.geometry.height = uint16_t(height);
    // Rows are padded to whole 32-bit words: a width of 32 gives 4 bytes and 33 gives 8. The
    // widest page gives 4096, which fits 16 bits.
    m_page.geometry.stride = uint16_t(((width + 31) >> 3) & 0xFFFC);
    m_page.geometry.byteSize = uint32_t(height) * m_page.geometry.stride;
    m_page.geometry.polarity = 1;
    return 1;
}

int CPageRecognizer::PrepareImage(const uint8_t* bits) { return BuildPageLists(bits) ? StaveFinder().FindStaves() : 0; }

// Keeps the first result when the layout analyzer is in use, the page is skewed, or staves were
// found with no stray lines left over.
int CPageRecognizer::PrepareClosedLines(const uint8_t* source, const uint8_t* bits, int prepared) {
    if (StaveFinder().UsesLayoutAnalyzer() || !m_staves || m_staves->pageSkew != 0 ||
        (prepared && m_staves->staveCount > 0 && m_staveSearch.strayLines == 0))
        return prepared;
    std::vector<uint8_t> closed = CloseLineGaps(m_page.geometry, source, std::max(1, m_page.smallUnit - 1));
    // The table has to be saved, because preparing the closed page clears it.
    std::unique_ptr<TStaveTable> kept(new (std::nothrow) TStaveTable(*m_staves));
    if (closed.empty() || !kept) return prepared;
    if (PrepareImage(closed.data()) && m_staves->staveCount > kept->staveCount) {
        *kept = *m_staves;
        prepared = 1;
    }
    // The run lists now describe the closed copy, so they are rebuilt from the page's real bits.
    // That clears the stave table, and the kept staves can only go back in afterwards.
    if (!BuildPageLists(bits)) return 0;
    *m_staves = *kept;
    return prepared;
}

int CPageRecognizer::BuildPageLists(const uint8_t* bits) {
    if (!bits || m_page.geometry.width == 0) return 0;
    if (!m_rle.Rebuild(bits)) return 0;
    if (!m_staves) {
        m_staves.reset(new (std::nothrow) TStaveTable);
        if (!m_staves) {
            ShowRecognitionMessage(m_messages, 24643, "Memory", 0);
            return 0;
        }
    }
    m_staves->Clear();
    // The tables are allocated on first use and merely cleared on later calls, until ReleasePage
    // frees them.
    for (std::unique_ptr<TBarlineTable>* table : {&m_barlineStage.barlines, &m_barlineStage.gaps}) {
        if (!*table) {
            table->reset(new (std::nothrow) TBarlineTable);
            if (!*table) {
                ShowRecognitionMessage(m_messages, 24643, "Memory", 0);
                return 0;
            }
        }
        (*table)->Clear();
    }
    m_barlineStage.current = nullptr;
    return 1;
}

void CPageRecognizer::ReleasePage() {
    m_rle.Release();
    m_staves.reset();
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<int16_t>().swap(m_staveSearch.smallProjection);
    m_barlineStage.barlines.reset();
    m_barlineStage.gaps.reset();
    // The pointer may refer to a list inside the tables just freed.
    m_barlineStage.current = nullptr;
}

int CPageRecognizer::ClipRect(TShortRect& destination, const TShortRect& source) const {
    return ClipShortRectToPage(m_page.geometry, destination, source);
}

bool CPageRecognizer::InflateRectInImage(TShortRect& rect, int dx, int dy) const {
    return InflateShortRectInPage(m_page.geometry, rect, dx, dy);
}
