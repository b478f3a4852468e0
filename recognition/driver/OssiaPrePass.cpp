/*
 * Searches the band above each measure for ossia staves and gives each one found its own record in
 * the stave table. While the walk runs, the table grows but the barline lists keep their old
 * indices; `inserted` and `origin` link the two numberings. Once the walk is over, the lists are
 * dealt out again to match the grown table, and only then is the builder called.
 */
#include "recognition/driver/OssiaPrePass.h"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"

COssiaPrePass::COssiaPrePass(const TPageMetrics& page, CScoreBuilder* builder, TBarlineStage& barlines,
                             CLocContext& context, CStaveWalk walk, TMeasureBandsQuery bands)
    : m_page(page),
      m_builder(builder),
      m_barlineStage(barlines),
      m_context(context),
      m_walk(walk),
      m_bands(std::move(bands)) {}

void COssiaPrePass::Run(TStaveTable& table) {
    if (m_builder == nullptr || !m_barlineStage.barlines) return;
    // Buffer 4, the profile, grows with the longer page side: 3000 pixels give 24000 bytes, or
    // 12000 values of 16 bits.
    const size_t side = 8 * size_t(std::max(m_page.geometry.width, m_page.geometry.height));
    const size_t sizes[kStrokeBuffers] = {2008, 2008, 2008, 2008, side, side, 2008, 2008, 4, 4};
    std::unique_ptr<uint8_t[]> buffers[kStrokeBuffers];
    for (int b = 0; b < kStrokeBuffers; ++b) {
        buffers[b].reset(new (std::nothrow) uint8_t[sizes[b]]());
        if (!buffers[b]) return;
    }
    // Records inserted so far: stave k of the walk now stands at k + inserted. The barline lists keep
    // the walk's indices until the end.
    int inserted = 0;
    int origin[kMaxStaves] = {};  // the walk's index of every record, -1 for an ossia
    for (int i = 0; i < kMaxStaves; ++i) origin[i] = i;
    m_walk.Run(table, [&](int k, bool) {
        TBarlineList& list = m_barlineStage.barlines->lists[k];
        // The list is altered below for the search alone; this copy puts it back once the stave is
        // done.
        const TBarlineList saved = list;
        int at = k + inserted;
        m_walk.Select(table, at);
        m_barlineStage.current = &list;
        // Taken as a copy, because an insertion moves the stave down and leaves the ossia's record
        // at this index.
        const TStaveRecord stave = table.records[at];
        const int m0 = FirstMeasureIndex(stave, list);
        int working = std::clamp<int>(list.Count(), 0, kBarlineListRecords);
        if (working <= 1) {
            // A stave with a single barline has no closing one, so record 2 is made from record 1
            // and placed at the stave's right end, two small units wide.
            TBarlineRecord added = list.records[1];
            added.left = int16_t(stave.rightX - 2 * m_page.smallUnit);
            added.right = int16_t(stave.rightX);
            list.records[2] = added;
            working += 1;
        }
        list.Word(4) = int16_t(working);
        int16_t limit = 0;
        for (int m = m0; m < working; ++m) {
            TMeasureBands area{};
            if (!m_bands(m, area, list)) break;
            TShortRect region = area.upper;
            if (region.left <= limit) region.left = int16_t(limit + 1);
            auto* profile = reinterpret_cast<int16_t*>(buffers[4].get());
            if (m_context.DetectOssiaStave(stave.spacing, region, limit, table, at, true, profile,
                                           int(sizes[4] / sizeof(int16_t)))) {
                // Moves the origins from `at` on down by one, backwards because the ranges
                // overlap: 0, 1, 2 with at = 1 becomes 0, -1, 1, 2.
                std::copy_backward(origin + at, origin + kMaxStaves - 1, origin + kMaxStaves);
                origin[at] = -1;
                ++inserted, ++at;
                m_walk.Select(table, at);
                m_barlineStage.current = &list;
            }
        }
        list = saved;
    });
    // The lists are read from a copy, since writing them in place would overwrite ones still
    // needed. With origins 0, -1, 1, records 1 and 2 both take list 1. An ossia with no stave
    // below it keeps the list already at its index.
    if (inserted > 0) {
        // Every record's barline list: an ossia takes that of the stave below it.
        const auto lists = std::make_unique<TBarlineTable>(*m_barlineStage.barlines);
        const int count = std::clamp(table.staveCount, 0, kMaxStaves);
        for (int i = count - 1; i >= 0; --i) {
            int from = i;
            while (from < count && origin[from] < 0) ++from;
            if (from < count) m_barlineStage.barlines->lists[i] = lists->lists[origin[from]];
        }
    }
    m_builder->AddOssias(table);
}
