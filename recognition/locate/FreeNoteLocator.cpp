/*
 * Finds note heads that have no stem and adds them to the staves' stem records as chords.
 * LocateStemlessNotes cuts a strip around each stave into blobs of ink, lets the column recognizer
 * read heads in those of a fitting size, and collects the results per stave in a CFreeNoteLocator.
 * Once every stave has been read, Commit cleans and completes the collected chords, inserts them
 * in the records and has the context resolve its stem pairs. Collecting leaves the stave records
 * alone; the insertions happen in Commit.
 */
#include "recognition/locate/FreeNoteLocator.h"

#include <algorithm>
#include <cmath>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/locate/LocMgr.h"
#include "recognition/locate/StaveRecord.h"
#include "recognition/locate/SymbolMask.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/BeamManager.h"
#include "recognition/stems/LocStem.h"
#include "recognition/stems/NoteColumnRecognizer.h"

namespace {

// Cuts toward zero and does not round: 0.3 of a spacing of 15 is 4.5 and gives 4.
int32_t Trunc(double v) { return int32_t(v); }

int32_t SpaceOf(CStaveParams& params) { return params.Stave() != nullptr ? params.Stave()->spacing : 0; }

}  // namespace

CFreeNoteLocator::CFreeNoteLocator(CLocContext& context) : m_context(context) {
    // One list per stave, sized once here. With no staves the vector is empty, which AddHeadColumn
    // and Commit both answer with false.
    m_lists.resize(size_t(std::max(0, context.CountStaves())));
}

CFreeNoteLocator::~CFreeNoteLocator() = default;

// Adds the recognizer's current heads to a chord already collected at about the same column, or
// starts a new chord. False means there were no heads or no such stave, and nothing was stored.
bool CFreeNoteLocator::AddHeadColumn(int32_t stave, const CNoteColumnRecognizer& recognizer) {
    const int32_t n = recognizer.GetHeadCount();
    if (n <= 0 || m_lists.empty() || stave < 0 || stave >= StaveCount()) return false;
    auto& list = m_lists[size_t(stave)];
    const TRect& r0 = recognizer.GetHead(0).rect;
    // Same column means the centres lie less than two head widths apart, measured on the first
    // head: with w = 20 and c0 = 100, a chord centred from 61 to 139 takes the heads. The first
    // chord in the list that fits wins, not the closest.
    const int32_t w = r0.right - r0.left, c0 = (r0.left + r0.right) / 2;
    CLocStem* chord = nullptr;
    for (auto& c : list)
        if (std::abs((c->bounds.left + c->bounds.right) / 2 - c0) < 2 * w) {
            chord = c.get();
            break;
        }
    if (chord != nullptr) {
        for (int32_t k = 0; k < n; ++k) {
            const TNoteColumnHead& head = recognizer.GetHead(k);
            bool known = false;
            // A position the chord already holds is skipped, so a column read again from another
            // blob doesn't double its heads.
            for (int32_t i = 0; i < chord->headCount && !known; ++i) known = chord->GetHead(i).position == head.position;
            // A chord keeps the heads it can hold.
            if (known || chord->headCount >= CLocStem::kHeads) continue;
            chord->AddHead(head.position, head.rect);
            // When merging, the ledger count can only grow, and the ledger rectangle is set only
            // if the chord has none yet.
            chord->ledgerCount = std::max(chord->ledgerCount, MeasureLedgerLines(head.position, head.rect, stave));
            if (chord->ledgerRect.IsEmpty()) chord->ledgerRect = head.rect;
        }
        return true;
    }
    auto made = std::make_unique<CLocStem>(&m_context);
    int32_t highest = 0;
    for (int32_t k = 0; k < n; ++k) {
        const TNoteColumnHead& head = recognizer.GetHead(k);
        made->AddHead(head.position, head.rect);
        highest = k == 0 ? head.position : std::max(highest, head.position);
        made->ledgerCount = MeasureLedgerLines(highest, head.rect, stave);
        made->ledgerRect = head.rect;
    }
    list.push_back(std::move(made));
    return true;
}

int32_t CFreeNoteLocator::MeasureLedgerLines(int32_t position, const TRect& head, int32_t stave) {
    // Positions 128 to 136 are the five lines (even) and the four spaces between them (odd), where
    // no ledger line is needed.
    if (position >= 128 && position <= 136) return 0;
    return CountLedgerLinesToHead(m_context, m_context.GetStave(stave).Params(), position, head);
}

// Drops one of two heads a single position apart whose left edges differ by less than a quarter of
// a head's width. The two notes of a real second are set side by side, so their edges lie much
// farther apart. For example, heads 20 wide at positions 131 and 132 with left edges 100 and 103
// are one head (3 < 5), and 132, the line, goes.
void CFreeNoteLocator::RemoveDuplicateHeads(CLocStem& chord) {
    const int32_t h = chord.headCount;
    chord.OrderHeads();
    // h is the count before any removal, so both loops also test the live headCount.
    for (int32_t i = 0; i < h - 1 && i < chord.headCount; ++i) {
        const TNoteHead a = chord.GetHead(i);
        for (int32_t j = i + 1; j < h && j < chord.headCount; ++j) {
            const TNoteHead& b = chord.GetHead(j);
            if (std::abs(a.position - b.position) != 1 ||
                std::abs(a.rect.left - b.rect.left) >= 0.25 * (a.rect.right - a.rect.left))
                continue;
            // One head read twice, in a space and on a line: the space's stays.
            if (a.position % 2 == 0) {
                chord.RemoveHead(i);
            } else {
                chord.RemoveHead(j);
                ++i;
            }
        }
    }
}

// Any overlap with a located time signature counts; Commit then leaves the chord out.
bool CFreeNoteLocator::MeetsTimeSignature(const TRect& bounds) const {
    CLocMgrTimeSign& times = m_context.TimeSignatures();
    for (int i = 0; i < times.GetCount(); ++i) {
        const int32_t* r = times.GetItem(i).rect;
        if (TRect{r[0], r[1], r[2], r[3]}.Intersects(bounds)) return true;
    }
    return false;
}

bool CFreeNoteLocator::InsertIntoStave(int32_t stave, const CLocStem& chord) {
    try {
        CStaveRecord& record = m_context.GetStave(stave);
        // The record runs from right to left, so the chord goes before the first stem that lies
        // farther left, and after those with an equal left edge. With stems at 900, 500 and 200, a
        // chord at 500 gets index 2.
        int32_t i = 0;
        while (i < record.Count() && record.GetStem(i).stem.left >= chord.stem.left) ++i;
        record.InsertStem(i, chord);
        // The insertion moves the stems from index i on, so the beam manager's stem links for this
        // stave have to be shifted by the same index.
        m_context.Beams().ShiftStemLinks(stave, i, 0);
        return true;
    } catch (const CLocExc&) {
        return false;
    }
}

// Fills in what the heads alone don't give: accidentals, end features, augmentation dots and final
// bounds. The heads are put in order first, and the dots are searched from the bounds as they
// stand before UpdateBounds.
void CFreeNoteLocator::Complete(int32_t stave, CLocStem& chord) {
    CStaveParams& params = m_context.GetStave(stave).Params();
    chord.OrderHeads();
    chord.FindAccidentals(params, 0);
    chord.DetectEndFeatures(params);
    // Augmentation dots right of the heads.
    const int32_t S = SpaceOf(params);
    CPageRecognizer* owner = m_context.Owner();
    int32_t dots = 0;
    // Without an owner or either transfer row there is no dot search, and the chord gets zero
    // dots.
    if (owner != nullptr && params.GetTransferRow(5) != nullptr && params.GetTransferRow(4) != nullptr) {
        const TRect& b = chord.bounds;
        // With S = 20 the first search runs from 6 to 24 columns right of the chord, starting 6
        // rows above its top. Each dot found moves the window on to start at the returned column,
        // and three dots are the limit.
        int32_t left = b.right + Trunc(0.3 * S), right = b.right + Trunc(1.2 * S);
        while (dots < 3) {
            TShortRect search;
            SetShortRect(search, left, b.top - Trunc(0.3 * S), right, b.bottom);
            TShortRect found;
            const int x = owner->MarkFinder().FindAugmentationDot(search, params.GetTransferRow(5),
                                                                  params.GetTransferRow(4), Trunc(0.2 * S),
                                                                  Trunc(0.7 * S), 0, found);
            if (x == 0) break;
            ++dots;
            left = x;
            right = x + Trunc(1.2 * S);
        }
    }
    chord.dotCount = dots;
    if (chord.marks & 0x300) chord.ClearMarksOnLedgerLines(chord.ledgerRect, params);
    chord.UpdateBounds(1);
}

// Returns false only when there are no stave lists; otherwise result, if given, receives the
// counts. The lists are not emptied and the chords are changed in place, so call this once per
// locator.
bool CFreeNoteLocator::Commit(TFreeNoteCommit* result) {
    if (m_lists.empty()) return false;
    TFreeNoteCommit counts;
    // Nothing collected: the page and its chords stay as they are.
    if (std::all_of(m_lists.begin(), m_lists.end(), [](const auto& list) { return list.empty(); })) {
        if (result != nullptr) *result = counts;
        return true;
    }
    // When the context has a saved bitmap, its runs are swapped in while the chords are completed,
    // and the mask is rebuilt to match. Each swap needs its rebuild, and a second swap afterwards
    // puts the page back.
    const bool swap = !m_context.SavedBitmap().empty();
    if (swap) {
        m_context.SwapImageRuns();
        m_context.Mask().RebuildRuns();
    }
    for (int32_t i = 0; i < StaveCount(); ++i)
        for (auto& chord : m_lists[size_t(i)]) {
            // A CLocExc costs only the chord it came from: it is logged and counted as failed, and
            // the loop goes on. Duplicates are removed first, so Complete works on the heads that
            // remain.
            try {
                RemoveDuplicateHeads(*chord);
                if (MeetsTimeSignature(chord->bounds)) {
                    ++counts.timeSignatures;
                    continue;
                }
                Complete(i, *chord);
                if (InsertIntoStave(i, *chord)) ++counts.inserted;
                else ++counts.failed;
            } catch (const CLocExc& e) {
                m_context.LogException(e);
                ++counts.failed;
            }
        }
    // Runs once, after the last insertion and still on the swapped runs. If it throws, the swap is
    // undone before the exception goes on, and result is not written.
    try {
        m_context.ResolveStemPairs();
    } catch (...) {
        if (swap) {
            m_context.SwapImageRuns();
            m_context.Mask().RebuildRuns();
        }
        throw;
    }
    if (swap) {
        m_context.SwapImageRuns();
        m_context.Mask().RebuildRuns();
    }
    if (result != nullptr) *result = counts;
    return true;
}

namespace {

// The middle row of a stave at column x, and its top and bottom lines.
bool StaveRows(const TStaveRecord& stave, int32_t x, int32_t& top, int32_t& bottom) {
    TStaffLineSample sample;
    sample.x = x;
    sample.lineCount = 5;
    InterpolateStaffLines(sample, stave);
    // The count is read back after the interpolation and held to 0..12 before it indexes the rows.
    // With fewer than two lines there is no top and bottom, and the outputs stay untouched.
    const int n = std::clamp(sample.lineCount, 0, 12);
    if (n < 2) return false;
    top = sample.y[0];
    bottom = sample.y[n - 1];
    return true;
}

// Blobs of a strip around a stave: column runs rising over the strip's floor (the staff lines),
// each cut into runs of rows with ink.
std::vector<TRect> StripBlobs(const CRleImage& image, const TRect& strip, int32_t reach, std::vector<int16_t>& profile) {
    std::vector<TRect> blobs;
    const int32_t width = strip.right - strip.left;
    if (width <= 0 || strip.bottom <= strip.top || image.ColumnList() == nullptr) return blobs;
    // The buffer serves column counts first and row counts later, so it is sized for the longer
    // side. The cut lambda reads the column counts from it, so all cutting must be done before the
    // row loop overwrites them.
    profile.assign(size_t(std::max(width, strip.bottom - strip.top)) + 1, 0);
    TShortRect rect;
    SetShortRect(rect, strip.left, strip.top, strip.right, strip.bottom);
    int lo = 0, hi = 0, mean = 0;
    image.GetColumnProfile(rect, lo, hi, mean, profile.data(), image.ColumnList());
    // The floor of each column: the least count within `reach` columns either side (the staff
    // lines, whose ink varies along the stave).
    std::vector<int16_t> floor(size_t(width), 0);
    // The window has to be wider than a head, so that it also covers columns with staff lines
    // alone. Five lines of 2 pixels give a floor of 10, and a head column of 18 stands out. At the
    // strip's ends the window is clipped.
    for (int32_t x = 0; x < width; ++x) {
        int16_t least = profile[size_t(x)];
        for (int32_t k = std::max(0, x - reach); k < std::min(width, x + reach + 1); ++k)
            least = std::min(least, profile[size_t(k)]);
        floor[size_t(x)] = least;
    }
    // Runs of columns rising over a floor, from `from` to `to` (strip columns).
    const auto cut = [&](const std::vector<int16_t>& under, int32_t from, int32_t to) {
        // Runs are stored in page columns, while x and the bounds passed in are strip columns;
        // hence the strip.left added here and taken off again for the second cut.
        std::vector<std::pair<int32_t, int32_t>> runs;
        for (int32_t x = from; x < to;) {
            // One pixel over the floor is taken as noise: over a floor of 10, a count of 11 is
            // skipped and 12 starts a run.
            if (profile[size_t(x)] <= under[size_t(x)] + 1) {
                ++x;
                continue;
            }
            const int32_t a = x;
            while (x < to && profile[size_t(x)] > under[size_t(x)] + 1) ++x;
            // A hollow head's thin top and bottom along the lines leave a short gap between its sides.
            if (!runs.empty() && strip.left + a - runs.back().second < reach / 4) runs.back().second = strip.left + x;
            else runs.emplace_back(strip.left + a, strip.left + x);
        }
        return runs;
    };
    std::vector<std::pair<int32_t, int32_t>> columns;
    std::vector<int16_t> sides;
    for (const auto& [a, b] : cut(floor, 0, width)) {
        // LocateStemlessNotes passes a reach of two spacings, so this limit is five spacings, the
        // widest blob it accepts.
        if (2 * (b - a) <= 5 * reach) {
            columns.emplace_back(a, b);
            continue;
        }
        // A run wider than any head: on a scanned page the lines' ink varies along the stave (a row
        // thicker over a stretch, a column thinned by noise), and a thin column lowers the floor
        // for a reach either side, where plain lines then rise over it. Cut again over the larger
        // of the least counts to the left and to the right, which plain lines reach on one side at
        // least, and a head's columns still rise over.
        sides.assign(size_t(width), 0);
        // For a column of 15 with a least count of 10 to the left and 14 to the right, the floor
        // becomes 14 and the column no longer rises over it, while a head column of 22 still does.
        for (int32_t x = a - strip.left; x < b - strip.left; ++x) {
            int16_t left = profile[size_t(x)], right = left;
            for (int32_t k = std::max(0, x - reach); k <= x; ++k) left = std::min(left, profile[size_t(k)]);
            for (int32_t k = x; k < std::min(width, x + reach + 1); ++k) right = std::min(right, profile[size_t(k)]);
            sides[size_t(x)] = std::max(left, right);
        }
        for (const auto& run : cut(sides, a - strip.left, b - strip.left)) columns.push_back(run);
    }
    for (const auto& [a, b] : columns) {
        TShortRect band;
        SetShortRect(band, a, strip.top, b, strip.bottom);
        image.GetRowProfile(band, lo, hi, mean, profile.data(), image.RowList());
        const int32_t rows = strip.bottom - strip.top;
        for (int32_t y = 0; y < rows;) {
            // A blob starts at a row with two or more pixels but goes on through rows with one, so
            // specks start nothing and a thin spot doesn't split a head. A bare staff line gives a
            // blob too, which the caller's least height removes.
            if (profile[size_t(y)] <= 1) {
                ++y;
                continue;
            }
            const int32_t top = y;
            while (y < rows && profile[size_t(y)] > 0) ++y;
            blobs.push_back(TRect{a, strip.top + top, b, strip.top + y});
        }
    }
    return blobs;
}

}  // namespace

// Returns the number of chords inserted; those dropped for a time signature or a failure are not
// in it. Without an image or staves it returns 0.
int32_t LocateStemlessNotes(CLocContext& context) {
    CRleImage* image = context.Image();
    const int32_t staves = context.CountStaves();
    if (image == nullptr || staves <= 0) return 0;
    CFreeNoteLocator locator(context);
    CNoteColumnRecognizer recognizer(*image, context);
    std::vector<int16_t> profile;
    const int32_t pageWidth = image->Geometry().width, pageHeight = image->Geometry().height;
    for (int32_t i = 0; i < staves; ++i) {
        CStaveParams& params = context.GetStave(i).Params();
        const TStaveRecord* stave = params.Stave();
        if (stave == nullptr || !params.IsValid() || stave->spacing <= 0) continue;
        const int32_t S = stave->spacing;
        int32_t top = 0, bottom = 0, top2 = 0, bottom2 = 0;
        // The lines are sampled at both ends because a stave may slant: the strip reaches from the
        // higher top to the lower bottom, with four spacings added on either side.
        if (!StaveRows(*stave, stave->leftX, top, bottom) || !StaveRows(*stave, stave->rightX, top2, bottom2)) continue;
        const TRect strip{std::max(0, stave->leftX), std::max(0, std::min(top, top2) - 4 * S),
                          std::min(pageWidth, stave->rightX), std::min(pageHeight, std::max(bottom, bottom2) + 4 * S)};
        for (const TRect& blob : StripBlobs(*image, strip, 2 * S, profile)) {
            const int32_t w = blob.right - blob.left;
            // With S = 20 a blob must be 20 to 100 columns wide and at least 18 rows high.
            if (w < S || w > 5 * S || blob.bottom - blob.top < Trunc(0.9 * S)) continue;
            // The blob belongs to the nearest stave.
            const int32_t cx = (blob.left + blob.right) / 2, cy = (blob.top + blob.bottom) / 2;
            // Strips of neighbouring staves can overlap, so a blob may turn up in both. With
            // middle rows at 200 and 400, a blob centred on row 320 is 120 from the first and 80
            // from the second, and is left to the second. A stave whose lines can't be sampled
            // gets INT32_MAX and is never nearer.
            const auto distance = [&](const TStaveRecord& s) {
                int32_t t = 0, b = 0;
                return StaveRows(s, cx, t, b) ? std::abs((t + b) / 2 - cy) : INT32_MAX;
            };
            const int32_t own = distance(*stave);
            bool nearer = false;
            for (int32_t j = 0; j < staves && !nearer; ++j) {
                const TStaveRecord* other = j == i ? nullptr : context.GetStave(j).Params().Stave();
                nearer = other != nullptr && distance(*other) < own;
            }
            if (nearer) continue;
            try {
                // AddHeadColumn reads the heads this call left in the recognizer, so it has to
                // come before the next Recognize.
                if (recognizer.Recognize(blob, i, params)) locator.AddHeadColumn(i, recognizer);
            } catch (const CLocExc& e) {
                context.LogException(e);
            }
        }
    }
    TFreeNoteCommit counts;
    // Committing waits until all staves are read, so no blob is cut or recognized while Commit has
    // the runs swapped.
    locator.Commit(&counts);
    return counts.inserted;
}
