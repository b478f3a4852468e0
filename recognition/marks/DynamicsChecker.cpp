/*
 * Turns a blob of ink into a tight candidate rectangle and gives it to the dynamics or pedal
 * manager that scores it best. The normal path clips and reshapes the blob against the image's
 * black pixels, measures the result once, then lets the managers score it in turn. A blob that
 * fails this gets a second chance as a wider run of letters. Rectangles already tried are
 * remembered per stave until cleared, so pieces of one mark are not examined again.
 */
#include "recognition/marks/DynamicsChecker.h"

#include <algorithm>

#include "edit/PropertiesOwner.h"
#include "recognition/locate/LocContext.h"
#include "recognition/marks/MarkStaves.h"
#include "recognition/staves/StaveTable.h"

// A null context is allowed: the checker then binds no managers and can still normalize and
// measure, but Check returns false.
CDynamicsChecker::CDynamicsChecker(const CRleImage* image, const TStaveTable* table, CLocContext* context)
    : m_image(image), m_table(table), m_context(context), m_pixels(image) {
    if (m_context == nullptr) return;
    for (int k = 0; k <= kSFZ; ++k) m_context->Dynamics(k).Bind(image, table);
    for (int k = 0; k < 2; ++k) m_context->Pedal(k).Bind(image, table);
}

bool CDynamicsChecker::PedalsOn() const {
    const IPropertiesOwner* settings = m_context ? m_context->Settings() : nullptr;
    return settings != nullptr && settings->GetInternalBool(kOptionPedals);
}

// Needs a non-null context, which Check ensures. Each manager gets a fresh copy of the rectangle.
bool CDynamicsChecker::MeetsItem(const int32_t rect[4]) const {
    for (int k = 0; k <= kSFZ; ++k) {
        int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
        if (m_context->Dynamics(k).HasOverlappingItem(r)) return true;
    }
    for (int k = 0; k < 2; ++k) {
        int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
        if (m_context->Pedal(k).HasOverlappingItem(r)) return true;
    }
    return false;
}

// Edits c in place, also when it returns false, so callers that need the original must pass a
// copy. Edges are half-open: c[2] and c[3] are the first column and row outside.
bool CDynamicsChecker::Normalize(int32_t c[4], int stave, int widest) const {
    if (m_table == nullptr || stave < 0 || stave >= std::min(m_table->staveCount, kMaxStaves)) return false;
    const int s = m_table->records[stave].spacing;
    if (s <= 0) return false;
    const int width = int(m_image->Geometry().width), height = int(m_image->Geometry().height);
    c[0] = std::max(c[0], 0), c[1] = std::max(c[1], 0);
    c[2] = std::min(c[2], width), c[3] = std::min(c[3], height);
    if (c[0] >= c[2] || c[1] >= c[3]) return false;
    // Far above the first stave or far below the last one.
    const int cx = (c[0] + c[2]) / 2;
    int32_t top = 0, bottom = 0;
    const int last = std::min(m_table->staveCount, kMaxStaves) - 1;
    if (MarkStaffLines(m_table, 0, cx, top, bottom) && c[3] < top - 4 * m_table->records[0].spacing) return false;
    if (MarkStaffLines(m_table, last, cx, top, bottom) && c[1] > bottom + 4 * m_table->records[last].spacing)
        return false;
    const CMarkPixels& px = m_pixels;
    auto columnBlack = [&](int x) { return x >= 0 && x < width && px.ColumnCount(x, c[1], c[3]) > 0; };
    auto rowBlack = [&](int y) { return y >= 0 && y < height && px.RowCount(y, c[0], c[2]) > 0; };
    // Sizes scale with the stave spacing: with s = 10 and widest = 4, a width of 40 passes and 41
    // fails.
    auto tooBig = [&] { return c[2] - c[0] > widest * s || c[3] - c[1] > 4 * s; };
    auto growRight = [&] {
        while (columnBlack(c[2])) {
            ++c[2];
            if (tooBig()) return false;
        }
        return true;
    };
    // A row above counts unless its black is one narrow run at its start.
    auto topRowCounts = [&](int y) {
        if (!rowBlack(y)) return false;
        int x = c[0];
        while (x < c[2] && !px.Black(x, y)) ++x;
        int a = 0, b = 0;
        px.RowRun(x, y, c[0], c[2], a, b);
        // With s = 20, a lone run of 3 pixels is ignored (30 < 40) and one of 4 counts. Ink
        // further right makes the row count at any width.
        return !(10 * (b - a) < 2 * s && px.RowCount(y, b, c[2]) == 0);
    };
    auto growTop = [&] {
        while (topRowCounts(c[1] - 1)) {
            --c[1];
            if (tooBig()) return false;
        }
        return true;
    };
    while (c[0] < c[2] && !columnBlack(c[0])) ++c[0];
    if (c[0] >= c[2]) return false;
    if (!growRight()) return false;
    while (columnBlack(c[0] - 1)) {
        --c[0];
        if (tooBig()) return false;
    }
    while (rowBlack(c[3])) {
        ++c[3];
        if (tooBig()) return false;
    }
    if (!growTop()) return false;
    // Never across the bottom line of its own stave.
    if (MarkStaffLines(m_table, stave, (c[0] + c[2]) / 2, top, bottom) && c[1] < bottom && c[3] > bottom) return false;
    // An empty row: the part below the last empty row of the upper half.
    const int half = (c[1] + c[3]) / 2;
    // With rows 10 to 30 the scan goes up from 20; an empty row at 17 drops everything above it,
    // and the trim below then starts the rectangle at 18.
    for (int y = half; y >= c[1]; --y)
        if (!rowBlack(y)) {
            c[1] = y;
            break;
        }
    while (c[1] < c[3] && !rowBlack(c[1])) ++c[1];
    while (c[3] > c[1] && !rowBlack(c[3] - 1)) --c[3];
    if (c[1] >= c[3]) return false;
    // The rows have changed since the first pass, so the column test can now find ink it did not
    // see, or lose ink it did; hence the second growth and the trim.
    if (!growRight()) return false;
    while (c[2] > c[0] && !columnBlack(c[2] - 1)) --c[2];
    if (c[0] >= c[2]) return false;
    if (!growTop()) return false;
    return c[3] - c[1] >= s;
}

void CDynamicsChecker::Measure(const int32_t rect[4]) { m_invariants = ComputeMarkInvariants(m_image, rect, &m_count); }

bool CDynamicsChecker::Check(int32_t b[4], int stave) {
    if (m_context == nullptr || m_image == nullptr) return false;
    // Only a blob lying wholly inside a tried rectangle of the same stave is skipped; one pixel
    // beyond it and the blob is examined.
    for (const TVisited& v : m_visited)
        if (v.stave == stave && v.rect[0] <= b[0] && v.rect[1] <= b[1] && b[2] <= v.rect[2] && b[3] <= v.rect[3])
            return false;
    if (MeetsItem(b)) return false;
    int32_t c[4] = {b[0], b[1], b[2], b[3]};
    if (!Normalize(c, stave)) {
        // Too wide for one mark: perhaps a run of letters.
        int32_t wide[4] = {b[0], b[1], b[2], b[3]};
        // Starts again from b because the failed attempt has already altered c.
        if (Normalize(wide, stave, kWidestRun) && !MeetsItem(wide)) {
            m_visited.push_back({stave, {wide[0], wide[1], wide[2], wide[3]}});
            // The first manager to return a score of zero or more wins here; scores are not
            // compared.
            for (int k : {kPPPP, kPPP, kFFF, kFFFF}) {
                CSymbol& manager = m_context->Dynamics(k);
                if (manager.RecognizeCandidate(wide, stave, *this) < 0) continue;
                manager.AddItemRect(MarkOwnerStave(m_table, stave, wide), wide);
                return true;
            }
            return false;
        }
        m_visited.push_back({stave, {c[0], c[1], c[2], c[3]}});
        return false;
    }
    // Normalizing may have grown the rectangle into an item that the raw blob did not touch.
    if (MeetsItem(c)) return false;
    m_visited.push_back({stave, {c[0], c[1], c[2], c[3]}});
    Measure(c);

    int best = kAcceptLimit;
    CSymbol* winner = nullptr;
    auto offer = [&](CSymbol& manager, const int32_t* rect, const CDynamicsChecker& checker) {
        const int score = manager.RecognizeCandidate(rect, stave, checker);
        // A negative score is a refusal, and a tie keeps the earlier manager, so the order of the
        // offers matters.
        if (score >= 0 && score < best) best = score, winner = &manager;
    };
    for (int k : {kPPPP, kPPP, kPP, kP}) offer(m_context->Dynamics(k), c, *this);
    // Tested before the other marks are offered. With c from column 100 to 120, the extended
    // rectangle starts at 80.
    if (winner == &m_context->Dynamics(kP)) {
        // A p whose m or f the cuts left apart: the rectangle extended to the left by its width.
        int32_t e[4] = {2 * c[0] - c[2], c[1], c[2], c[3]};
        Normalize(e, stave);
        // A separate checker keeps the measurements of c intact for the offers that follow if no
        // wider mark is found.
        CDynamicsChecker wide(m_image, m_table, nullptr);
        wide.Measure(e);
        int wideBest = kAcceptLimit;
        CSymbol* wideWinner = nullptr;
        for (int k : {kPP, kMP, kFP}) {
            CSymbol& manager = m_context->Dynamics(k);
            const int score = manager.RecognizeCandidate(e, stave, wide);
            if (score >= 0 && score < wideBest) wideBest = score, wideWinner = &manager;
        }
        // The wider reading is not weighed against the p: a p at 10 still gives way to a wider
        // mark at 70.
        if (wideWinner != nullptr) {
            wideWinner->AddItemRect(MarkOwnerStave(m_table, stave, e), e);
            return true;
        }
    }
    // The best score so far carries over, so these must beat any earlier winner outright.
    for (int k : {kMP, kFP, kMF, kF, kFF, kFFF, kFFFF, kSF, kSFZ}) offer(m_context->Dynamics(k), c, *this);
    for (int k = 0; k < 2; ++k)
        if (PedalsOn()) offer(m_context->Pedal(k), c, *this);
    if (winner == nullptr) return false;
    winner->AddItemRect(MarkOwnerStave(m_table, stave, c), c);
    return true;
}
