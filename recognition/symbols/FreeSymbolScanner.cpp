/*
 * Cuts the page into strips on and between the staves, cuts the strips by their black-pixel
 * profiles into small rectangles, and gathers these into blobs, merging those that touch. Each
 * blob is then offered to the recognizers that m_flags selects; blobs left over are offered again
 * joined in pairs, and last of all as measure-repeat signs. Run drives these steps in that order.
 * The blob list is shared by them all, and a blob marked consumed is not offered again. Results go
 * to the context and the sink, while the returned scan holds the counts.
 */
#include "recognition/symbols/FreeSymbolScanner.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "recognition/driver/PageRecognizer.h"
#include "recognition/locate/FreeNoteLocator.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocExc.h"
#include "recognition/marks/DynamicsChecker.h"
#include "recognition/staves/StaveTable.h"
#include "recognition/stems/NoteColumnRecognizer.h"
#include "recognition/symbols/RestRecognizer.h"
#include "platform/core/JobProgress.h"

namespace {
// A missing table counts as no staves, and the clamp keeps every later index inside records.
int StaveCount(const TStaveTable* table) { return table ? std::clamp(table->staveCount, 0, kMaxStaves) : 0; }

// Read whatever sampleCount says, so a stave's first sample must be filled in even when the count
// is 0.
const TStaffLineSample& FirstSample(const TStaveRecord& s) { return s.samples[0]; }
const TStaffLineSample& LastSample(const TStaveRecord& s) {
    return s.samples[std::clamp(s.sampleCount, 1, kMaxStaveSamples) - 1];
}
// The clamp keeps y[LineCount - 1] a valid index: a sample without lines is treated as having one.
int LineCount(const TStaffLineSample& s) { return std::clamp(s.lineCount, 1, 12); }
int TopOf(const TStaffLineSample& s) { return s.y[0]; }
int BottomOf(const TStaffLineSample& s) { return s.y[LineCount(s) - 1]; }
int MiddleOf(const TStaffLineSample& s) { return (TopOf(s) + BottomOf(s)) / 2; }
int HeightOf(const TStaveRecord& s) { return BottomOf(FirstSample(s)) - TopOf(FirstSample(s)); }

// Edges past the 16-bit range are held at its ends instead of wrapping round to the other side of
// the page.
TShortRect Short(int left, int top, int right, int bottom) {
    return {int16_t(std::clamp(left, -32768, 32767)), int16_t(std::clamp(top, -32768, 32767)),
            int16_t(std::clamp(right, -32768, 32767)), int16_t(std::clamp(bottom, -32768, 32767))};
}

// The right and bottom edges count as inside here, so two rectangles that only share an edge still
// meet.
bool Inside(int x, int y, const TShortRect& r) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }
bool Contains(const TShortRect& outer, const TShortRect& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}
TShortRect Union(const TShortRect& a, const TShortRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
bool Empty(const TShortRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Runs of rows with more than one black pixel, each ended by the first row without any.
template <typename F>
void RowRuns(const int16_t* profile, int count, F&& f) {
    // A profile of 0 1 3 1 0 2 gives the runs [2, 4) and [5, 6): a single pixel cannot start a run
    // but does keep one going.
    int i = 0;
    while (i < count) {
        while (i < count && profile[i] <= 1) ++i;
        if (i >= count) break;
        const int start = i;
        while (i < count && profile[i] != 0) ++i;
        f(start, i);
    }
}
}  // namespace

// The column buffer is sized for the whole page width at once, because Handle also lends it to the
// wavy-line check as working space.
CFreeSymbolScanner::CFreeSymbolScanner(const CRleImage* image, const TStaveTable* table, CLocContext* context,
                                       CFreeNoteLocator* sink)
    : m_image(image), m_table(table), m_context(context), m_sink(sink) {
    m_blobs.reserve(1000);
    if (m_image) m_columns.assign(size_t(m_image->Geometry().width) + 1, 0);
}

// Defined here, where the recognizer types behind the owning pointers are complete, as deleting
// them requires.
CFreeSymbolScanner::~CFreeSymbolScanner() = default;

// Guards the profile calls: the rectangle must have area, lie on the page, and the image must have
// both run lists. The caller must have checked m_image for null.
bool CFreeSymbolScanner::Within(const TShortRect& r) const {
    return !Empty(r) && r.left >= 0 && r.top >= 0 && r.right <= m_image->Geometry().width &&
           r.bottom <= m_image->Geometry().height && m_image->RowList() != nullptr && m_image->ColumnList() != nullptr;
}

// Buffers only grow and keep their old contents, so callers must fill what they read. Each cutting
// level has its own buffer because SegmentStrip is still reading its profile while CutBand and
// CutRect fill theirs.
int16_t* CFreeSymbolScanner::Buffer(std::vector<int16_t>& buffer, int size) {
    if (int(buffer.size()) < size) buffer.resize(size_t(size));
    return buffer.data();
}

// Tested both ways, since a small rectangle inside a large one has its corners in the large one
// but not the reverse. Two that cross like a plus have no such corner and stay apart.
bool CFreeSymbolScanner::Touch(const TShortRect& a, const TShortRect& b) {
    const auto corners = [](const TShortRect& r, const TShortRect& o) {
        return Inside(r.left, r.top, o) || Inside(r.right, r.top, o) || Inside(r.left, r.bottom, o) ||
               Inside(r.right, r.bottom, o);
    };
    return corners(a, b) || corners(b, a);
}

// The four containers form one structure and must be emptied together; ids start again from 0
// afterwards.
void CFreeSymbolScanner::ClearBlobs() {
    m_blobs.clear();
    m_blobCells.clear();
    m_blobIndex.clear();
    m_blobIds.clear();
}

// A blob's position in m_blobs changes when others are removed, so the cells store ids that do
// not. m_blobIds maps position to id and m_blobIndex maps id to position, or -1 once the blob is
// merged away.
void CFreeSymbolScanner::AddBlob(TShortRect rect) {
    // Touching blobs overlap: the cells the rectangle covers hold every blob it can touch. Of those
    // it touches, the one listed last is merged first, the union tried again, as a scan of the
    // whole list from its end would merge them.
    const auto cells = [](const TShortRect& r, auto&& f) {
        // The right and bottom edges are included in the covered cells because Touch counts them
        // as inside. Without that, neighbours meeting at a cell border would be missed.
        const int x0 = std::max<int>(r.left, 0) / kBlobCell, x1 = std::max<int>(r.right, 0) / kBlobCell;
        const int y0 = std::max<int>(r.top, 0) / kBlobCell, y1 = std::max<int>(r.bottom, 0) / kBlobCell;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) f(uint32_t(x) << 16 | uint32_t(y));
    };
    for (;;) {
        int best = -1;
        cells(rect, [&](uint32_t key) {
            const auto cell = m_blobCells.find(key);
            if (cell == m_blobCells.end()) return;
            for (const int32_t id : cell->second) {
                const int index = m_blobIndex[size_t(id)];
                // A merged id has index -1, which is never above best, so m_blobs is not read for
                // it.
                if (index > best && Touch(m_blobs[size_t(index)].rect, rect)) best = index;
            }
        });
        if (best < 0) break;
        // The larger rectangle may touch blobs the smaller one did not, so the search starts
        // again. It ends because each round removes one blob.
        rect = Union(rect, m_blobs[size_t(best)].rect);
        const int32_t merged = m_blobIds[size_t(best)];
        m_blobs[size_t(best)] = m_blobs.back();
        m_blobIds[size_t(best)] = m_blobIds.back();
        // This must come before the -1 below: when the merged blob is itself the last one, both
        // lines write the same entry and the -1 has to remain.
        m_blobIndex[size_t(m_blobIds[size_t(best)])] = best;
        m_blobIndex[size_t(merged)] = -1;
        m_blobs.pop_back();
        m_blobIds.pop_back();
    }
    const auto id = int32_t(m_blobIndex.size());
    m_blobIndex.push_back(int32_t(m_blobs.size()));
    m_blobIds.push_back(id);
    m_blobs.push_back({rect, false});
    cells(rect, [&](uint32_t key) {
        std::vector<int32_t>& cell = m_blobCells[key];
        // Ids merged away leave the cell when it is next added to.
        cell.erase(std::remove_if(cell.begin(), cell.end(), [&](int32_t k) { return m_blobIndex[size_t(k)] < 0; }),
                   cell.end());
        cell.push_back(id);
    });
}

// Odd numbers are staves and even ones the spaces around them. For two staves: 0 above the first,
// 1 the first, 2 between, 3 the second, 4 below. Returns false when the flags leave that kind of
// strip out.
bool CFreeSymbolScanner::StripRect(int i, TShortRect& rect, int& fall) const {
    const int n = StaveCount(m_table);
    if (n == 0 || i < 0 || i > 2 * n) return false;
    const TStaveRecord* s = m_table->records;
    if (i % 2 == 1) {
        if ((m_flags & kStaveStrips) == 0) return false;
        const TStaveRecord& st = s[i / 2];
        const int h = HeightOf(st);
        // Half a stave height is added above and below, so lines from 100 to 180 give a strip from
        // 60 to 220 and a fall of 40. These strips overlap the even ones when both kinds are on;
        // AddBlob merges symbols found twice.
        const int top = std::min(TopOf(FirstSample(st)), TopOf(LastSample(st))) - h / 2;
        const int bottom = std::max(BottomOf(FirstSample(st)), BottomOf(LastSample(st))) + h / 2;
        rect = Short(st.leftX, std::max(top, 0), st.rightX, bottom);
        fall = h / 2;
        return true;
    }
    if ((m_flags & kOuterStrips) == 0) return false;
    const int k = i / 2;
    if (k == 0) {
        const TStaveRecord& st = s[0];
        rect = Short(st.leftX, 0, st.rightX, std::min(TopOf(FirstSample(st)), TopOf(LastSample(st))));
        fall = HeightOf(st) / 2;
    } else if (k == n) {
        const TStaveRecord& st = s[n - 1];
        rect = Short(st.leftX, std::max(BottomOf(FirstSample(st)), BottomOf(LastSample(st))), st.rightX,
                     m_image ? m_image->Geometry().height : 0);
        fall = HeightOf(st) / 2;
    } else {
        const TStaveRecord& up = s[k - 1];
        const TStaveRecord& down = s[k];
        // Takes the higher end of the upper stave's bottom line and the lower end of the next
        // one's top line, so that the whole gap is covered even when the staves slant.
        rect = Short(std::min(up.leftX, down.leftX),
                     std::max(0, std::min(BottomOf(FirstSample(up)), BottomOf(LastSample(up)))),
                     std::max(up.rightX, down.rightX), std::max(TopOf(FirstSample(down)), TopOf(LastSample(down))));
        // Half the mean height of the two staves: heights of 80 and 100 give 45.
        fall = (HeightOf(up) + HeightOf(down)) / 2 / 2;
    }
    if (rect.top < 0) rect.top = 0;
    return true;
}

// Looks for symbols as a rise in the column profile followed by a matching fall at most fall
// columns on, and sends the columns between them to CutBand.
void CFreeSymbolScanner::SegmentStrip(const TShortRect& stripIn, int fall) {
    if (m_image == nullptr) return;
    const TShortRect strip = m_image->ClipShortRectToImage(stripIn);
    if (!Within(strip)) return;
    const int width = strip.right - strip.left;
    int16_t* d = Buffer(m_columns, width + 1);
    int mn = 0, mx = 0, mean = 0;
    m_image->GetColumnProfile(strip, mn, mx, mean, d, m_image->ColumnList());
    // Forward differences, each run of one sign collapsed: a rise into its first entry, a fall into
    // its last.
    for (int i = 0; i + 1 < width; ++i) d[i] = int16_t(d[i + 1] - d[i]);
    // The last column has no right neighbour; left alone, its raw count would be read as a rise.
    d[width - 1] = 0;
    for (int i = 0; i < width;) {
        if (d[i] == 0) {
            ++i;
            continue;
        }
        const bool rising = d[i] > 0;
        int j = i, sum = 0;
        while (j < width && d[j] != 0 && (d[j] > 0) == rising) sum += d[j], d[j] = 0, ++j;
        // The profile 2 2 5 9 9 4 2 has the differences 0 3 4 0 -5 -2 0 and becomes 0 7 0 0 0 -7
        // 0, so each slope is one step at its outer end.
        d[rising ? i : j - 1] = int16_t(std::clamp(sum, -32768, 32767));
        i = j;
    }
    for (int i = 0; i < width;) {
        if (d[i] <= 3) {
            ++i;
            continue;
        }
        int end = i;
        int best = std::numeric_limits<int>::max();
        int e = 0;
        for (int k = i; k < std::min(width, i + fall); ++k) {
            e += d[k];
            // The chosen end is the fall where the running sum comes closest to zero, that is,
            // where the profile is nearest its level before the rise. In the example above the
            // rise at 1 is cancelled at 5; on a tie the earlier fall stays.
            if (d[k] < 0 && std::abs(e) < best) best = std::abs(e), end = k;
        }
        if (end - i > 1) CutBand(Short(strip.left + i, strip.top, strip.left + end + 1, strip.bottom));
        // Resumes just past the middle of the band, so a symbol starting inside it is still found.
        // With no fall in reach, end equals i and the scan moves on by two columns.
        i = (i + end) / 2 + 2;
    }
}

// Splits the band at its empty rows, so symbols standing one above the other are cut apart before
// their columns are looked at.
void CFreeSymbolScanner::CutBand(const TShortRect& band) {
    const int rows = band.bottom - band.top;
    int16_t* p = Buffer(m_bandRows, rows);
    int mn = 0, mx = 0, mean = 0;
    if (!Within(band)) return;
    m_image->GetRowProfile(band, mn, mx, mean, p, m_image->RowList());
    std::vector<std::pair<int, int>> runs;
    RowRuns(p, rows, [&](int a, int b) { runs.emplace_back(a, b); });
    for (const auto& [a, b] : runs) CutRect(Short(band.left, band.top + a, band.right, band.top + b));
}

void CFreeSymbolScanner::CutRect(const TShortRect& rect) {
    const int width = rect.right - rect.left;
    if (width <= 0 || rect.bottom <= rect.top) return;
    int16_t* c = Buffer(m_rectColumns, width);
    int m = 0, mx = 0, mean = 0;
    if (!Within(rect)) return;
    m_image->GetColumnProfile(rect, m, mx, mean, c, m_image->ColumnList());
    std::vector<std::pair<int, int>> columnRuns;
    // Counts are compared with the profile's minimum m, so ink present in every column, such as a
    // line right across the rectangle, does not join the symbols. With m = 1 the counts 1 4 3 2
    // give the run [1, 3): over 3 to start, at least 3 to go on.
    for (int i = 0; i < width;) {
        while (i < width && c[i] <= m + 2) ++i;
        if (i >= width) break;
        const int start = i;
        while (i < width && c[i] >= m + 2) ++i;
        columnRuns.emplace_back(start, i);
    }
    const int rows = rect.bottom - rect.top;
    for (const auto& [a, b] : columnRuns) {
        const TShortRect run = Short(rect.left + a, rect.top, rect.left + b, rect.bottom);
        // The rows are profiled again for this column run alone, because ink elsewhere in the
        // rectangle may have hidden gaps in it.
        int16_t* p = Buffer(m_runRows, rows);
        int mn = 0, mx2 = 0, mean2 = 0;
        m_image->GetRowProfile(run, mn, mx2, mean2, p, m_image->RowList());
        RowRuns(p, rows, [&](int y0, int y1) { AddBlob(Short(run.left, rect.top + y0, run.right, rect.top + y1)); });
    }
}

// Beside a stave the distance is measured to the middle of its nearer end; between its ends only
// the vertical distance counts. The squares need 64 bits, as 16-bit coordinates can overflow 32.
// Ties go to the earlier stave, and 0 is returned when there are none.
int CFreeSymbolScanner::NearestStave(const TShortRect& r) const {
    const int n = StaveCount(m_table);
    const int64_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    int best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int k = 0; k < n; ++k) {
        const TStaveRecord& s = m_table->records[k];
        const TStaffLineSample& first = FirstSample(s);
        const TStaffLineSample& last = LastSample(s);
        int64_t d = 0;
        if (cx < first.x) {
            const int64_t dx = cx - first.x, dy = cy - MiddleOf(first);
            d = dx * dx + dy * dy;
        } else if (cx > last.x) {
            const int64_t dx = cx - last.x, dy = cy - MiddleOf(last);
            d = dx * dx + dy * dy;
        } else {
            const int64_t dy = cy - (MiddleOf(first) + MiddleOf(last)) / 2;
            d = dy * dy;
        }
        if (d < bestDistance) bestDistance = d, best = k;
    }
    return best;
}

// Offers one rectangle to rests, note columns, arpeggios and dynamics in that order, and the first
// match wins. Only a rest changes r, to the recognized box, which PairPass then uses to clear the
// blobs it covers.
bool CFreeSymbolScanner::Handle(TShortRect& r, TFreeSymbolScan& scan) {
    const int stave = NearestStave(r);
    if ((m_flags & kRests) && m_rests) {
        TRestMatch match = m_rests->Recognize({r.left, r.top, r.right, r.bottom}, stave);
        if (match.Found()) {
            // A flagged rest whose upper flags the cuts left in blobs of their own grows upward.
            while (match.kind >= kRestEighth && match.kind <= kRestSixtyFourth) {
                const TRestBox& b = match.box;
                const int half = b.Width() / 2;
                TBlob* above = nullptr;
                for (TBlob& blob : m_blobs) {
                    const TShortRect& o = blob.rect;
                    // For a rest 20 wide and 40 high, a blob above may stick out at most 10 to
                    // either side and end at most 19 rows higher. The first blob in the list that
                    // fits is taken, not the nearest.
                    if (blob.consumed || o.bottom > b.top || o.left < b.left - half || o.right > b.right + half ||
                        2 * (b.top - o.bottom) >= b.Height())
                        continue;
                    above = &blob;
                    break;
                }
                if (above == nullptr) break;
                const TRestBox joined{std::min<int32_t>(b.left, above->rect.left), above->rect.top,
                                      std::max<int32_t>(b.right, above->rect.right), b.bottom};
                const TRestMatch again = m_rests->Recognize(joined, stave);
                // If the joined box is no rest, the earlier match stands and the blob above stays
                // free. Otherwise it is consumed, so the loop must end.
                if (!again.Found()) break;
                match = again;
                above->consumed = true;
            }
            r = Short(match.box.left, match.box.top, match.box.right, match.box.bottom);
            if (m_context) {
                try {
                    const int32_t rect[4] = {match.box.left, match.box.top, match.box.right, match.box.bottom};
                    // If the stave's rest list throws, the rest is still counted and its blob
                    // still used up.
                    m_context->Rests().AddRest(stave, rect, match.kind);
                } catch (const CLocExc&) {
                }
            }
            ++scan.rests;
            return true;
        }
    }
    if ((m_flags & kNoteColumns) && m_noteColumns && m_context) {
        const TRect rect{r.left, r.top, r.right, r.bottom};
        bool found = false;
        try {
            found = m_noteColumns->Recognize(rect, stave, m_context->GetStave(stave).Params());
            // A throw from Recognize leaves found false and the later recognizers get their turn;
            // one from AddHeadColumn comes after found is set, so the column still counts.
            if (found && m_sink) m_sink->AddHeadColumn(stave, *m_noteColumns);
        } catch (const CLocExc&) {
        }
        if (found) {
            ++scan.headColumns;
            return true;
        }
    }
    if ((m_flags & kArpeggios) && m_context && m_context->Owner()) {
        int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
        int height = 0;
        try {
            height = m_context->GetStave(stave).Params().Height();
        } catch (const CLocExc&) {
        }
        // The cutting is over by now, so m_columns is free to lend. The height stays 0 if the
        // stave's parameters cannot be had.
        if (m_context->Owner()->IsWavyLine(rect, m_columns.data(), int(m_columns.size()), height / 4)) {
            m_context->AddArpeggioCandidate(stave, rect);
            ++scan.arpeggios;
            return true;
        }
    }
    if ((m_flags & kDynamics) && m_dynamics) {
        int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
        if (m_dynamics->Check(rect, stave)) {
            ++scan.dynamics;
            return true;
        }
    }
    return false;
}

// Measure-repeat signs come last, once the pairs are joined: the lower part of a flagged rest cut
// off its upper flag looks like the sign's slash and dots.
bool CFreeSymbolScanner::HandleMeasureRepeat(const TShortRect& r, TFreeSymbolScan& scan) {
    const int stave = NearestStave(r);
    const int32_t blob[4] = {r.left, r.top, r.right, r.bottom};
    int32_t sign[4] = {};
    int32_t value = 0;
    if (!m_measureRepeat.Recognize(stave, blob, sign, value)) return false;
    // Without a context the sign is not stored, but it is still counted and its blob consumed.
    if (m_context) m_context->MeasureRepeats().AppendItem(stave, sign, value);
    ++scan.measureRepeats;
    return true;
}

// Creates the recognizers the flags ask for, runs the single, pair and measure-repeat passes, and
// frees them at the end. Handle skips a recognizer whose pointer is null.
void CFreeSymbolScanner::BlobPass(IProgressJob* progress, TFreeSymbolScan& scan) {
    if (m_flags & kRests) m_rests = std::make_unique<CRestRecognizer>(m_image, m_table);
    if ((m_flags & kNoteColumns) && m_context) m_noteColumns = std::make_unique<CNoteColumnRecognizer>(*m_image, *m_context);
    if (m_flags & kDynamics) m_dynamics = std::make_unique<CDynamicsChecker>(m_image, m_table, m_context);
    if (m_flags & kMeasureRepeats) m_measureRepeat.Bind(m_image, m_table);
    const int n = StaveCount(m_table);
    int64_t sum = 0;
    for (int k = 0; k < n; ++k) sum += m_table->records[k].spacing;
    m_meanSpace = n > 0 ? int32_t(sum / n) : 0;
    if (progress) progress->OpenRange(2);
    for (size_t i = 0; i < m_blobs.size(); ++i) {
        // Checked at each step, since a rest growing upward may have consumed blobs further down
        // the list.
        if (m_blobs[i].consumed || Empty(m_blobs[i].rect)) continue;
        TShortRect r = m_blobs[i].rect;
        if (Handle(r, scan)) m_blobs[i].consumed = true;
    }
    if (progress) progress->Step();
    // A cancel request skips the pairs, but the measure-repeat pass still runs.
    if ((m_flags & kPairPass) && !(progress && progress->IsCancelRequested())) PairPass(progress, scan);
    if (m_flags & kMeasureRepeats)
        for (TBlob& blob : m_blobs)
            if (!blob.consumed && !Empty(blob.rect) && HandleMeasureRepeat(blob.rect, scan)) blob.consumed = true;
    if (progress) {
        progress->Step();
        progress->CloseRange();
    }
    m_rests.reset();
    m_noteColumns.reset();
    m_dynamics.reset();
}

void CFreeSymbolScanner::PairPass(IProgressJob* progress, TFreeSymbolScan& scan) {
    for (size_t i = 0; i < m_blobs.size();) {
        // The last blob moves into the freed place, so i stays put and that blob is checked next.
        // Ids and indexes are kept in step as in AddBlob.
        if (m_blobs[i].consumed) {
            const int32_t dropped = m_blobIds[i];
            m_blobs[i] = m_blobs.back();
            m_blobIds[i] = m_blobIds.back();
            m_blobIndex[size_t(m_blobIds[i])] = int32_t(i);
            m_blobIndex[size_t(dropped)] = -1;
            m_blobs.pop_back();
            m_blobIds.pop_back();
        } else {
            ++i;
        }
    }
    const int count = int(m_blobs.size());
    const int limit = 4 * m_meanSpace;
    if (progress) progress->OpenRange(std::max(count - 1, 1));
    // The blobs by their top, so that each blob meets only the ones its pairs can reach.
    std::vector<int> byTop(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) byTop[size_t(i)] = i;
    std::sort(byTop.begin(), byTop.end(), [&](int a, int b) { return m_blobs[size_t(a)].rect.top < m_blobs[size_t(b)].rect.top; });
    std::vector<int> near;
    for (int i = 0; i < count; ++i) {
        const TShortRect a = m_blobs[size_t(i)].rect;
        near.clear();
        // A union no higher than limit needs b's top between a.bottom - limit and a.top + limit.
        // With a from 100 to 130 and a limit of 80, only tops from 50 to 180 are looked at.
        const auto from = std::lower_bound(byTop.begin(), byTop.end(), a.bottom - limit,
                                           [&](int k, int top) { return m_blobs[size_t(k)].rect.top < top; });
        for (auto it = from; it != byTop.end() && m_blobs[size_t(*it)].rect.top <= a.top + limit; ++it)
            if (*it > i) near.push_back(*it);
        // Back to list order, so which pair is tried first does not depend on the sorting by top.
        std::sort(near.begin(), near.end());
        for (int j : near) {
            // Handle may have consumed blob i, either in a pair or as the upper flag of another
            // rest.
            if (m_blobs[size_t(i)].consumed) break;
            if (m_blobs[size_t(j)].consumed) continue;
            const TShortRect b = m_blobs[size_t(j)].rect;
            // The union would just be the larger blob, which the single pass has already offered.
            if (Contains(a, b) || Contains(b, a)) continue;
            const TShortRect u = Union(a, b);
            if (u.right - u.left > limit || u.bottom - u.top > limit || Empty(u)) continue;
            TShortRect handled = u;
            if (!Handle(handled, scan)) continue;
            ++scan.pairs;
            m_blobs[size_t(i)].consumed = m_blobs[size_t(j)].consumed = true;
            // Both boxes are used, since a recognized rest may be smaller or taller than the
            // pair's union. Fragments inside either belong to the found symbol and must not be
            // paired again.
            for (TBlob& blob : m_blobs)
                if (!blob.consumed && (Contains(handled, blob.rect) || Contains(u, blob.rect))) blob.consumed = true;
        }
        if (progress) {
            progress->Step();
            if (progress->IsCancelRequested()) break;
        }
    }
    if (progress) progress->CloseRange();
}

// Blobs from an earlier run are dropped first, even if there is then nothing to scan. All strips
// are cut before any blob is recognized, because a later strip can still merge into blobs already
// listed.
TFreeSymbolScan CFreeSymbolScanner::Run(IProgressJob* progress) {
    TFreeSymbolScan scan;
    ClearBlobs();
    const int n = StaveCount(m_table);
    if (m_image == nullptr || n == 0) return scan;
    if (progress) progress->OpenRange(2);
    for (int i = 0; i <= 2 * n; ++i) {
        TShortRect strip;
        int fall = 0;
        if (!StripRect(i, strip, fall)) continue;
        SegmentStrip(strip, fall);
        ++scan.strips;
    }
    // Counted after merging and before recognition, so consumed blobs are included.
    scan.blobs = int32_t(m_blobs.size());
    if (progress) progress->Step();
    if (progress && progress->IsCancelRequested()) {
        scan.cancelled = true;
        progress->CloseRange();
        return scan;
    }
    BlobPass(progress, scan);
    if (progress) {
        progress->Step();
        progress->CloseRange();
    }
    return scan;
}
