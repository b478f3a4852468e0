// The page driver of a recognition worker.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/rle/RleImage.h"
#include "score/containers/PageTemplates.h"
#include "platform/core/JobProgress.h"

namespace {

// The smallest line spacing of the page's staves, in pixels (0 without staves).
int SmallestStaffSpace(const TStaveTable& table) {
    const int staves = std::clamp(table.staveCount, 0, kMaxStaves);
    int smallest = 0;
    for (int i = 0; i < staves; ++i)
        if (smallest == 0 || table.records[i].spacing < smallest) smallest = table.records[i].spacing;
    return smallest;
}

}  // namespace

int CPageRecognizer::RecognizePage(TRecogPage& page, IProgressJob* progress, CScoreBuilder* builder) {
    m_builder = builder;
    m_registeredBarlines.clear();
    ReleasePage();
    if (page.image == nullptr || page.bits == nullptr || builder == nullptr) return 0;
    int result = 0;
    if (SetPage(*page.image)) {
        CPageFormat format;
        format.SetSizeFromPixels(m_geometry.width, m_geometry.height, m_dpi);
        // The page is the worker's own copy: the symbol stage paints into it as well. Its specks
        // are cleaned only where no glyph's hole is a single pixel, which the staves found on the
        // cleaned page tell (a speck neither moves a staff line nor makes one): the lists and
        // staves are built once, and again from the page as it was only where the cleaning
        // changed pixels of a page whose staves turn out too small for it. A page that fails to
        // prepare fails. Without memory for the copy, the staves of the page as it is decide,
        // and a cleaned page is prepared again.
        int prepared = 0;
        {
            std::vector<uint8_t> original;
            try {
                original.assign(page.bits, page.bits + m_geometry.byteSize);
            } catch (const std::bad_alloc&) {
                original.clear();
            }
            if (!original.empty()) {
                const bool cleaned = CleanPageSpecks(m_geometry, page.bits) != 0;
                prepared = PrepareImage(page.bits);
                if (cleaned && prepared && SmallestStaffSpace(*m_staves) < kMinSpeckCleaningSpace) {
                    std::copy(original.begin(), original.end(), page.bits);
                    prepared = PrepareImage(page.bits);
                }
            } else {
                prepared = PrepareImage(page.bits);
                if (prepared && SmallestStaffSpace(*m_staves) >= kMinSpeckCleaningSpace &&
                    CleanPageSpecks(m_geometry, page.bits) != 0)
                    prepared = PrepareImage(page.bits);
            }
        }
        if (prepared) {
            TStaveTable& table = *m_staves;
            if (table.pageSkew != 0 && page.firstAttempt != 0) {
                page.deskewRequest = table.pageSkew;
            } else {
                builder->BeginPage(&page.path, page.page, format, m_dpi);
                result = RecognizeMeasures(table, page, progress);
                builder->FinishPage();
            }
        }
    }
    ReleasePage();
    m_builder = nullptr;
    return result;
}

void CPageRecognizer::RegisterBarline(int32_t stave, const int32_t rect[4]) {
    TRegisteredBarline item{stave, {rect[0], rect[1], rect[2], rect[3]}};
    const auto at = std::lower_bound(m_registeredBarlines.begin(), m_registeredBarlines.end(), item,
                                     [](const TRegisteredBarline& a, const TRegisteredBarline& b) {
                                         return a.stave != b.stave ? a.stave < b.stave : a.rect[0] < b.rect[0];
                                     });
    m_registeredBarlines.insert(at, item);
}

int CPageRecognizer::RecognizeMeasures(TStaveTable& table, TRecogPage& page, IProgressJob* progress) {
    const int found = GetBarlines();
    m_builder->CreateSystems(table);
    if (!found || !m_barlines) return 0;
    if ((BuildMeasures(table, *m_barlines, 0) & 0xFFFF) == 0) return 0;
    RegisterPageBarlines(table);
    if (m_builder->GetOptions().ossias) OssiaPrePass(table, page, progress);
    return (RecognizeSymbols(table, page, progress) & 0xFFFF) != 0 ? 1 : 0;
}

void CPageRecognizer::RegisterPageBarlines(const TStaveTable& table) {
    const int reach = 2 * m_smallUnit;
    const int staves = std::clamp(table.staveCount, 0, kMaxStaves);
    for (int i = 0; i < staves; ++i) {
        const TBarlineList& list = m_barlines->lists[i];
        const int count = std::clamp<int>(list.records[0].left, 0, kBarlineListRecords);
        const TBarlineList* gaps = m_gaps ? &m_gaps->lists[i] : nullptr;
        const int gapCount = gaps != nullptr ? std::clamp<int>(gaps->records[0].left, 0, kBarlineListRecords) : 0;
        for (int j = 1; j < count; ++j) {
            const TBarlineRecord& barline = list.records[j];
            const int x = barline.left;
            const int32_t rect[4] = {barline.left, barline.top, barline.right, barline.bottom};
            RegisterBarline(i, rect);
            for (int k = 1; k < gapCount; ++k) {
                const TBarlineRecord& gap = gaps->records[k];
                if (gap.left > x + reach) break;
                if (std::abs(gap.left - x) > reach) continue;
                const int32_t gapRect[4] = {gap.left, gap.top, gap.right, gap.bottom};
                RegisterBarline(i, gapRect);
            }
        }
    }
}
