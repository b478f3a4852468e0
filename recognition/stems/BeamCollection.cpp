// The beam list kept in order by left point, the index of the beams' rows, and the stem-end
// strokes collected into beams.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/StaveParams.h"
#include "recognition/rle/RleImage.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"

size_t CLocMgrBeam::FirstReaching(int32_t x) const {
    // The beams are ordered by x1 and none is longer than m_longest: those starting before
    // x - m_longest end before x.
    const int64_t from = int64_t(x) - m_longest;
    size_t lo = 0, hi = m_beams.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (m_beams[mid]->x1 < from) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

CStaveParams& CLocMgrBeam::GetBeamStaveParams(int i) {
    try {
        int32_t stave = 0, stem = 0, end = 0;
        GetBeam(i).GetStemLink(0, stave, stem, end);
        return m_context->GetStave(stave).Params();
    } catch (const CLocExc&) {
        return m_context->GetStave(0).Params();
    }
}

void CLocMgrBeam::Reposition(int i) {
    if (i < 0 || size_t(i) >= m_beams.size()) return;
    const auto at = m_beams.begin() + i;
    const int32_t x = (*at)->x1;
    // Toward the front past the beams starting right of it, else toward the back past those
    // starting left of it; the others keep their order.
    const auto before = std::upper_bound(m_beams.begin(), at, x, [](int32_t v, const auto& b) { return v < b->x1; });
    if (before != at) {
        std::rotate(before, at, at + 1);
        return;
    }
    const auto after = std::lower_bound(at + 1, m_beams.end(), x, [](const auto& b, int32_t v) { return b->x1 < v; });
    std::rotate(at, at + 1, after);
}

size_t CLocMgrBeam::PlaceOf(const CLocBeamPage& b) const {
    size_t at = FirstReaching(b.x1 + m_longest);  // the first beam starting at b's column or right of it
    for (; at < m_beams.size() && m_beams[at]->x1 == b.x1; ++at)
        if (m_beams[at].get() == &b) return at;
    return m_beams.size();
}

int32_t CLocMgrBeam::BandHeight() const {
    int32_t height = 1;
    for (int32_t s = 0; s < m_context->CountStaves(); ++s) {
        try {
            height = std::max(height, m_context->GetStave(s).Params().Height());
        } catch (const CLocExc& e) {
            m_context->LogException(e);
        }
    }
    return height;
}

template <class T>
int32_t CLocMgrBeam::IndexBands(TBeamBands<T>& bands, int32_t reach) const {
    bands.Reset(m_context->Image() != nullptr ? m_context->Image()->Geometry().height : 1, m_bandHeight);
    int32_t thickest = 0;
    for (size_t b = 0; b < m_beams.size(); ++b) {
        const CLocBeamPage& beam = *m_beams[b];
        int32_t top = 0, bottom = 0;
        beam.Rows(reach, top, bottom);
        if constexpr (std::is_pointer_v<T>) bands.Add(m_beams[b].get(), top, bottom);
        else bands.Add(b, top, bottom);
        thickest = std::max(thickest, std::abs(beam.thickness));
    }
    return thickest;
}
// The two indexes the search keeps: of the beams themselves (collecting) and of their places in the
// list (linking stems, merging).
template int32_t CLocMgrBeam::IndexBands(TBeamBands<CLocBeamPage*>& bands, int32_t reach) const;
template int32_t CLocMgrBeam::IndexBands(TBeamBands<size_t>& bands, int32_t reach) const;

void CLocMgrBeam::AddBeamFromTracer(const TStrokeTracer& tracer, int32_t stave, int32_t stem, int32_t end) {
    CLocBeamPage beam(m_context);
    beam.SetTracer(tracer);
    beam.context = m_context;
    const CLocContext::TStaveCounters& counters = m_context->GetStaveCounters(stave);
    beam.permissions[0] = counters.first;
    beam.permissions[1] = counters.second;
    beam.AddStemLink(stave, stem, end);
    m_longest = std::max(m_longest, beam.x2 - beam.x1);
    m_beams.push_back(std::make_unique<CLocBeamPage>(beam));
    CLocBeamPage* added = m_beams.back().get();
    int32_t top = 0, bottom = 0;
    added->Rows(0, top, bottom);
    m_bands.Add(added, top, bottom);
    m_thickest = std::max(m_thickest, std::abs(added->thickness));
    Reposition(int(m_beams.size()) - 1);
}

void CLocMgrBeam::IndexBeams() { m_thickest = IndexBands(m_bands, 0); }

void CLocMgrBeam::EndCollecting() {
    m_collecting = false;
    m_bands.Clear();
}

void CLocMgrBeam::CollectStemEnd(CLocStem& chord, CStaveParams& params, int32_t stave, int32_t stem) {
    if (!m_collecting) {  // a single stem: the list may have changed since
        m_bandHeight = BandHeight();
        IndexBeams();
    }
    const int32_t H = params.Height();
    const int32_t width = m_context->Image() != nullptr ? m_context->Image()->Geometry().width : 0;
    for (int32_t end = 0; end < 2; ++end) {
        if (!chord.tracers[end].found) continue;
        const TStrokeTracer& tracer = chord.GetEndTracer(end);
        const int32_t limit = std::min(width - 1, std::max(tracer.x2, chord.stem.right) + H / 6);
        // In list order from the first beam that may reach the stroke or the stem, up to the limit:
        // the first beam that holds this stem (through its other end: a new record starts) or takes
        // the stroke. Only a beam sharing rows with the stroke takes it, and a beam holding the stem
        // meets the stem's rows: the bands around both hold every such beam.
        const int64_t from = int64_t(std::min(tracer.x1 - H / 6, chord.stem.left - 1)) - m_longest;
        int32_t top = 0, bottom = 0;
        tracer.Rows(0, top, bottom);
        top = std::min(top, chord.stem.top) - m_thickest;
        bottom = std::max(bottom, chord.stem.bottom) + m_thickest;
        m_bands.Collect(top, bottom, m_near);
        CLocBeamPage* first = nullptr;
        size_t firstPlace = 0;
        bool holds = false;
        for (CLocBeamPage* beam : m_near) {
            if (beam->x1 < from || beam->x1 > limit) continue;
            if (first != nullptr && beam->x1 > first->x1) continue;
            const bool own = beam->HasStem(stave, stem);
            if (!own && (beam->linkCount >= CLocBeamPage::kLinks || !beam->CanJoin(tracer, H / 6, params))) continue;
            const size_t place = PlaceOf(*beam);
            if (first == nullptr || place < firstPlace) first = beam, firstPlace = place, holds = own;
        }
        if (first != nullptr && !holds && first->Join(tracer, H / 6, params) && first->AddStemLink(stave, stem, end)) {
            m_longest = std::max(m_longest, first->x2 - first->x1);
            first->Rows(0, top, bottom);
            m_bands.Add(first, top, bottom);
            m_thickest = std::max(m_thickest, std::abs(first->thickness));
            Reposition(int(firstPlace));
            continue;
        }
        AddBeamFromTracer(tracer, stave, stem, end);
    }
}

