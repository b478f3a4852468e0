/*
 * Keeps the stems of one beam segment and draws the beam lines between them. Stem and segment
 * point at each other, and AppendStem, RemoveStem and ClearStems keep both sides in step. Heights,
 * direction and size come from the beam data, while the line counts come from the entries, which
 * others fill through Entries(). Drawing needs one entry per stem plus a neighbour at either end,
 * so stems and entries have to be rebuilt together.
 */
#include "score/symbols/spanners/BeamChunk.h"

#include <algorithm>

#include "platform/core/EnfVersion.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecord.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/spanners/SpannerPainter.h"

namespace {

// Vertical reach of a beam segment's hit rectangle.
constexpr int32_t kHitTop = 0x800C00;
constexpr int32_t kHitBottom = 0x800E00;

}  // namespace

CBeamChunk::CBeamChunk(uint32_t id, CBeamChunkData* data) : CLongChunk(enf::Tag("bea~"), id, data) {}

// Clears the stems' back pointers, which would otherwise refer to a destroyed segment.
CBeamChunk::~CBeamChunk() { ClearStems(); }

CBeamChunkData* CBeamChunk::Beam() { return static_cast<CBeamChunkData*>(m_data); }

const CBeamChunkData* CBeamChunk::Beam() const { return static_cast<const CBeamChunkData*>(m_data); }

// The qualified call uses CScoreObject's own mark and bypasses any CLongChunk override, as do the
// setter and the clearing method.
bool CBeamChunk::IsPreselected() const { return CScoreObject::IsPreselected(); }

void CBeamChunk::SetPreselected() { CScoreObject::SetPreselected(); }

void CBeamChunk::ClearPreselected() { CScoreObject::ClearPreselected(); }

void CBeamChunk::AppendStem(CDurationChunk* stem) {
    if (stem == nullptr) return;
    // A stem belongs to one segment at a time. The old one must let go before the pointer is
    // overwritten, since afterwards it could no longer be found from the stem.
    if (stem->GetBeamSegment() != nullptr && stem->GetBeamSegment() != this) stem->GetBeamSegment()->RemoveStem(stem);
    stem->SetBeamSegment(this);
    // Appending a stem twice leaves a single entry, and the order of first insertion decides
    // GetFirstStem and GetLastStem.
    if (std::find(m_stems.begin(), m_stems.end(), stem) == m_stems.end()) m_stems.push_back(stem);
}

void CBeamChunk::RemoveStem(CDurationChunk* stem) {
    // The pointer is cleared just when it still names this segment, so a stem that has moved on
    // keeps its new one.
    if (stem != nullptr && stem->GetBeamSegment() == this) stem->SetBeamSegment(nullptr);
    std::erase(m_stems, stem);
}

void CBeamChunk::ClearStems() {
    for (CDurationChunk* stem : m_stems) {
        if (stem->GetBeamSegment() == this) stem->SetBeamSegment(nullptr);
    }
    m_stems.clear();
}

// A handle moves vertically: y becomes the new start or end height and x plays no part.
void CBeamChunk::MoveBy(TLayoutRecord* record, int32_t x, int32_t y, CUndoTransaction* transaction) {
    CBeamChunkData* beam = Beam();
    if (record == nullptr || beam == nullptr) return;
    if (record->kind == kHandleStartHeight) beam->ChangeStartHeight(transaction, y);
    if (record->kind == kHandleEndHeight) beam->ChangeEndHeight(transaction, y);
}

void CBeamChunk::CreateLayoutRecords(CLayoutRecordPool* pool, std::vector<int32_t>& records, TChunkHitRect* rect) {
    CBeamChunkData* beam = Beam();
    if (pool == nullptr || rect == nullptr || beam == nullptr || beam->IsOnTablature()) return;
    auto handle = [&](int32_t x, int32_t y, int32_t kind) {
        const int32_t index = pool->Allocate();
        TLayoutRecord* record = pool->Get(index);
        record->Fill(x, y, kHandleClassBeam, this, kind);
        record->flags |= kRecordHandle;
        records.push_back(index);
    };
    // A beam with a single segment gets both handles; a middle segment gets none.
    if (IsFirstSegment()) handle(rect->left, beam->GetStartHeight(), kHandleStartHeight);
    if (IsLastSegment()) handle(rect->right, beam->GetEndHeight(), kHandleEndHeight);
}

void CBeamChunk::BuildHitRects(CHitRectPool* pool, int32_t xOrigin, int32_t staffSpace, std::vector<int32_t>& rects,
                               uint32_t flags) {
    if (pool == nullptr || m_data == nullptr) return;
    const int32_t left = xOrigin + m_startX;
    const int32_t index = pool->Allocate();
    // The vertical reach is fixed and does not follow the slope of the beam.
    pool->Get(index)->Fill(this, left, kHitTop, xOrigin + m_endX, kHitBottom, left);
    rects.push_back(index);
}

void CBeamChunk::DrawWith(ISpannerPainter& painter, const TChunkHitRect& rect, uint32_t flags) const {
    const CBeamChunkData* beam = Beam();
    const CMeasure* measure = GetMeasure();
    if (beam == nullptr || measure == nullptr) return;
    // The record's x counts from the staff entry, as the drawing does: the measure's own x there.
    const int32_t mx = rect.left - GetStartX();
    // A left edge of 0 is replaced by the measure's content start, so lines entering from the
    // previous measure begin there.
    const int32_t seg0 = rect.left != 0 ? rect.left : measure->GetContentStart();
    int32_t hook = int32_t(int64_t(StaffSpaceOf(rect)) * 9 / 8);
    const bool tab = beam->IsOnTablature();
    ISpannerPainter::TBeamLine line;
    line.length = beam->GetTotalLength();
    line.origin = rect.left - m_lengthBefore;
    line.down = beam->IsStemDown();
    line.small = tab || beam->IsSmall();
    if (tab) {
        // Level, five steps outside the staff.
        const int64_t c = measure->GetParam(CMeasure::kParamBottomLine);
        // With six lines the top line is 10 steps above c, so stems up give c + 15 and stems down
        // c - 5. At 256 units a step and c = 0 that is 3840 or -1280.
        const int64_t step = line.down ? c - 5 : c + 3 + 2 * int64_t(measure->GetLineCount());
        line.base = int32_t(std::clamp<int64_t>(step * 256, INT32_MIN, INT32_MAX));
        line.rise = 0;
    } else {
        line.base = beam->GetStartHeight();
        line.rise = int32_t(std::clamp<int64_t>(int64_t(beam->GetEndHeight()) - beam->GetStartHeight(), INT32_MIN,
                                                INT32_MAX));
    }
    // For a staff space of 256 the half-beam is 288 long, or 144 when small.
    if (line.small) hook /= 2;
    painter.SelectObjectColour(flags, beam->GetVoice());
    // Draws count lines between x1 and x2. Each piece copies the whole beam's origin, length and
    // rise and differs in count and clip range, so the pieces lie on one slope. Zero counts and
    // empty ranges are dropped here, which spares the callers the test.
    auto piece = [&](int32_t count, int64_t x1, int64_t x2) {
        if (count < 1 || x1 >= x2) return;
        ISpannerPainter::TBeamLine drawn = line;
        drawn.count = count;
        drawn.clipLeft = int32_t(std::clamp<int64_t>(x1, INT32_MIN, INT32_MAX));
        drawn.clipRight = int32_t(std::clamp<int64_t>(x2, INT32_MIN, INT32_MAX));
        painter.DrawBeamLines(drawn);
    };
    const std::vector<TBeamStemEntry>& e = m_entries;
    const size_t n = m_stems.size();
    // Entry k belongs to stem k - 1, entry 0 to the neighbour before and entry n + 1 to the one
    // after. With any other size no beam lines are drawn.
    if (e.size() == n + 2) {
        auto x = [&](size_t k) { return int64_t(e[k].x) + mx; };
        for (size_t i = 1; i + 1 <= n && n > 0 && i < n; ++i) {
            // The lines both stems share cross the whole gap, and the side with more adds a
            // half-beam. With right = 1 and the next left = 2, one line spans the gap and two are
            // drawn over the last hook length before the next stem.
            piece(std::min(e[i].right, e[i + 1].left), x(i), x(i + 1));
            if (e[i].right > e[i + 1].left) piece(e[i].right, x(i), x(i) + hook);
            if (e[i].right < e[i + 1].left) piece(e[i + 1].left, x(i + 1) - hook, x(i + 1));
        }
        if (n == 0) {
            // No stem stands in this measure, so the shared lines pass straight through it.
            piece(std::min(e[0].right, e[1].left), seg0, rect.right);
        } else {
            // At the segment's edges the neighbours' x is not used: lines run to the edge, and
            // half-beams are drawn beside this segment's own first and last stems.
            piece(std::min(e[0].right, e[1].left), seg0, x(1));
            piece(std::min(e[n].right, e[n + 1].left), x(n), rect.right);
            if (e[n].right > e[n + 1].left) piece(e[n].right, x(n), x(n) + hook);
            if (e[0].right < e[1].left) piece(e[1].left, x(1) - hook, x(1));
        }
    }
    painter.RestoreObjectColour();
}
