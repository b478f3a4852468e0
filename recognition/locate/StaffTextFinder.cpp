/*
 * Searches the strips beside each stave for ottava lines by chaining small flat blobs and reading
 * the text where a chain begins. Run sets m_stave and m_geometry for one stave at a time, and the
 * steps under ScanStrip work from them. Blobs and chains last for one strip, while accepted blocks
 * gather in m_blocks until ValidateBlocks drops those that do not fit. EmitOctaveLines and
 * HitsBlock read that list, so they belong after Run. Run does not empty the list itself; Clear
 * does.
 */
#include "recognition/locate/StaffTextFinder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/core/JobProgress.h"
#include "recognition/classify/Image.h"
#include "recognition/locate/LocContext.h"
#include "recognition/locate/LocEmitter.h"
#include "recognition/ocr/TextReader.h"
#include "recognition/rle/RleImage.h"
#include "recognition/staves/StaveTable.h"

namespace {

// A rectangle wholly outside the page comes back inside out rather than zeroed, so callers test it
// for emptiness before use.
TRect Clipped(TRect r, int32_t width, int32_t height) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    return r;
}

// Calls f(start, end) for every black run of row y between left and right (clipped to them).
template <typename F>
void ForEachBlackRun(const CRleImage& image, int32_t y, int32_t left, int32_t right, F&& f) {
    int32_t x = left;
    while (x < right) {
        int16_t start = int16_t(x), end = 0;
        const int white = image.GetRowRunAt(start, end, y);
        // A run that does not get past x would keep the loop at the same place forever.
        if (end <= x) break;
        if (white == 0) f(std::max<int32_t>(start, left), std::min<int32_t>(end, right));
        x = end;
    }
}

// With 2 added to each, neither size may reach twice the other, which is lenient for tiny sizes: 3
// and 7 are similar (9 < 10), 3 and 8 are not.
bool Similar(int32_t a, int32_t b) { return a + 2 < 2 * b + 4 && b + 2 < 2 * a + 4; }

}  // namespace

CStaffTextFinder::CStaffTextFinder(CLocContext* context, CRleImage* image) : m_context(context), m_image(image) {}

void CStaffTextFinder::Clear() {
    m_blobs.clear();
    m_chains.clear();
    m_blocks.clear();
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity of
    // a page-wide strip.
    std::vector<uint8_t>().swap(m_strip);
    std::vector<int16_t>().swap(m_profile);
    m_table = nullptr;
}

// Fills g with the stave's measures. On false g may be partly overwritten, so it must not be used
// then.
bool CStaffTextFinder::Geometry(int32_t i, TGeometry& g) const {
    // Only the staves the stave passes gave a record (GetStave would make one).
    if (m_context == nullptr || i < 0 || i >= m_staveCount || i >= m_context->CountStaves()) return false;
    const CStaveParams& params = m_context->GetStave(i).Params();
    const TStaveRecord* stave = params.Stave();
    if (!params.IsValid() || stave == nullptr) return false;
    g.x0 = stave->leftX;
    g.xR = stave->rightX;
    g.y0 = stave->samples[0].y[0];
    g.slope = params.Slope();
    g.H = params.Height();
    g.S = std::max<int32_t>(int16_t(stave->spacing), 1);
    g.T = stave->lineThickness;  // the ink of all the stave's lines in one column: used as a length
    return g.xR > g.x0 && g.H > 0;
}

// A stave continues a system when the one before it is flagged as joined below. It reads m_table,
// so it is only valid between Run and Clear.
bool CStaffTextFinder::StartsSystem(int32_t i) const {
    return i == 0 || !(m_table->records[i - 1].systemFlags & kStaveJoinedBelow);
}

void CStaffTextFinder::Run(const TStaveTable& table, IProgressJob* progress) {
    m_table = &table;
    m_staveCount = std::min({table.staveCount, kMaxStaves, CLocContext::kStaves});
    if (m_image == nullptr || m_staveCount <= 0) return;
    m_pageWidth = m_image->Geometry().width;
    m_pageHeight = m_image->Geometry().height;
    if (progress) progress->OpenRange(m_staveCount);
    for (int32_t i = 0; i < m_staveCount; ++i) {
        m_stave = i;
        TGeometry& g = m_geometry;
        if (Geometry(i, g)) {
            const int32_t mid = (g.x0 + g.xR) / 2;
            TGeometry other;
            // Without a joined neighbour each strip reaches two stave heights out. For a level
            // stave with its top at 1000 and height 80, they cover rows 840 to 1000 and 1080 to
            // 1240.
            TRect above{g.x0, std::max(g.y0 - 2 * g.H, 0), g.xR, g.TopAt(mid)};
            // Inside a system the strip ends at the neighbouring stave instead. The gap between
            // two joined staves is therefore scanned once for each, and ValidateBlocks settles the
            // duplicates.
            if (!StartsSystem(i) && Geometry(i - 1, other)) above.top = other.TopAt(g.x0) + other.H;
            TRect below{g.x0, g.TopAt(mid) + g.H, g.xR, std::min(g.TopAt(g.x0) + 3 * g.H, m_pageHeight)};
            if (i + 1 < m_staveCount && !StartsSystem(i + 1) && Geometry(i + 1, other)) below.bottom = other.TopAt(g.x0);
            for (const TRect& strip : {above, below})
                if (strip.bottom - strip.top > 0) ScanStrip(Clipped(strip, m_pageWidth, m_pageHeight));
        }
        if (progress) {
            progress->Step();
            // Cancelling only leaves the loop: the progress range is still closed and the blocks
            // found so far are still validated.
            if (progress->IsCancelRequested()) break;
        }
    }
    if (progress) progress->CloseRange();
    ValidateBlocks();
}

void CStaffTextFinder::ScanStrip(const TRect& strip) {
    if (!strip.IsEmpty()) {
        CollectBlobs(strip);
        BuildChains();
        ReadChains();
    }
    m_chains.clear();
    m_blobs.clear();
}

// Copies the strip's black pixels into a byte map and flood-fills it, erasing as it goes, to get
// the box of each connected blob. Only low blobs are kept, in page coordinates and sorted by left
// edge, the order BuildChains depends on.
void CStaffTextFinder::CollectBlobs(const TRect& strip) {
    const int32_t w = strip.Width(), h = strip.Height();
    const int64_t size = int64_t(w) * h;
    try {
        m_strip.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return;  // a strip too large to hold finds no dashes
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = m_strip.data() + size_t(y) * size_t(w);
        ForEachBlackRun(*m_image, strip.top + y, strip.left, strip.right, [&](int32_t s, int32_t e) {
            std::fill(row + (s - strip.left), row + (e - strip.left), uint8_t(1));
        });
    }
    // The limit is exclusive: with a staff space of 20 a blob may be at most 10 rows high.
    const int32_t most = m_geometry.S / 2 + 1;
    std::vector<int64_t> queue;
    for (int64_t seed = 0; seed < size; ++seed) {
        if (!m_strip[size_t(seed)]) continue;
        m_strip[size_t(seed)] = 0;
        queue.assign(1, seed);
        TRect blob{int32_t(seed % w), int32_t(seed / w), int32_t(seed % w) + 1, int32_t(seed / w) + 1};
        for (size_t k = 0; k < queue.size(); ++k) {
            const int32_t x = int32_t(queue[k] % w), y = int32_t(queue[k] / w);
            blob = TRect{std::min(blob.left, x), std::min(blob.top, y), std::max(blob.right, x + 1),
                         std::max(blob.bottom, y + 1)};
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                    uint8_t& bit = m_strip[size_t(ny) * size_t(w) + size_t(nx)];
                    if (!bit) continue;
                    // A pixel is erased when it is queued, not when it is visited, so none can
                    // enter the queue twice.
                    bit = 0;
                    queue.push_back(int64_t(ny) * w + nx);
                }
        }
        // A blob touching the strip's top or bottom row may be cut off there and its true height
        // is unknown, so it is left out.
        if (blob.Height() < most && blob.top != 0 && blob.bottom != h) {
            blob.Offset(strip.left, strip.top);
            m_blobs.push_back(blob);
        }
    }
    // Equal left edges keep the order in which their fills began.
    std::stable_sort(m_blobs.begin(), m_blobs.end(), [](const TRect& a, const TRect& b) { return a.left < b.left; });
}

void CStaffTextFinder::BuildChains() {
    const int32_t S = m_geometry.S;
    // The chains that can still grow, in the order they were made: the blobs come by left edge, so
    // a chain whose last blob ends two staff spaces or more left of a blob takes no later one.
    std::vector<size_t> open;
    for (const TRect& q : m_blobs) {
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [&](size_t c) { return q.left - m_chains[c].back().right >= 2 * S; }),
                   open.end());
        const auto joins = [&](size_t c) {
            // Only the chain's last blob is compared. With a staff space of 20 and a dash 12 wide,
            // the gap may be 1 to 35 pixels, as three widths is the tighter limit; touching or
            // overlapping boxes do not join.
            const TRect& e = m_chains[c].back();
            const int32_t gap = q.left - e.right;
            return Similar(q.Height(), e.Height()) && Similar(q.Width(), e.Width()) &&
                   std::abs(e.top - q.top) < e.Height() && gap > 0 && gap < 2 * S && gap < 3 * q.Width();
        };
        // When several chains could take the blob, the one made first gets it.
        const auto found = std::find_if(open.begin(), open.end(), joins);
        if (found != open.end()) {
            m_chains[*found].push_back(q);
        } else {
            m_chains.push_back({q});
            open.push_back(m_chains.size() - 1);
        }
    }
    // A single blob is no dashed line. Removal waits until here because open holds indexes into
    // m_chains.
    m_chains.erase(std::remove_if(m_chains.begin(), m_chains.end(), [](const auto& c) { return c.size() < 2; }),
                   m_chains.end());
}

void CStaffTextFinder::ReadChains() {
    const int32_t S = m_geometry.S, T = m_geometry.T;
    for (const std::vector<TRect>& chain : m_chains) {
        const TRect& first = chain.front();
        // The text is sought around the first dash, from six thicknesses left of its left edge to
        // three right of it, with three above and below. T is the ink of all the lines, so a T of
        // 12 means 72 pixels to the left and 36 elsewhere.
        const TRect area = Clipped(TRect{first.left - 6 * T, first.top - 3 * T, first.left + 3 * T, first.bottom + 3 * T},
                                   m_pageWidth, m_pageHeight);
        if (area.IsEmpty()) continue;
        const std::vector<TCharacter> characters = m_reading ? m_reading(area) : ReadWithOcr(area);
        // The first character in reading order whose label starts with 8 or g gives the block its
        // left, top and bottom; the dashes give only its right end.
        const auto mark = std::find_if(characters.begin(), characters.end(), [](const TCharacter& c) {
            return !c.label.empty() && (c.label[0] == '8' || c.label[0] == 'g');
        });
        if (mark == characters.end()) continue;
        TOctaveBlock block;
        block.rect[0] = mark->rect.left;
        block.rect[1] = mark->rect.top;
        block.rect[2] = chain.back().right - S;
        block.rect[3] = mark->rect.bottom;
        // A mark read right of where its dashes end is no ottava: its line would run backwards.
        if (block.rect[2] <= block.rect[0]) continue;
        block.blobs = chain;
        block.stave = m_stave;
        // The side is worked out from the blobs, so they have to be in the block already.
        block.side = FindHookSide(block);
        m_blocks.push_back(std::move(block));
    }
}

// Returns the largest black count of a column in the rectangle, or 0 when it is empty or the image
// has no column list; the hook test then finds nothing. The profile buffer only grows and is
// reused between calls.
int32_t CStaffTextFinder::MaxColumnInk(TRect rect) const {
    rect = Clipped(rect, m_pageWidth, m_pageHeight);
    if (rect.IsEmpty() || m_image->ColumnList() == nullptr) return 0;
    std::vector<int16_t>& profile = m_profile;
    if (profile.size() < size_t(rect.Width())) profile.resize(size_t(rect.Width()));
    int min = 0, max = 0, mean = 0;
    const TShortRect r{int16_t(rect.left), int16_t(rect.top), int16_t(rect.right), int16_t(rect.bottom)};
    m_image->GetColumnProfile(r, min, max, mean, profile.data(), m_image->ColumnList());
    return max;
}

int32_t CStaffTextFinder::FindHookSide(const TOctaveBlock& block) const {
    const int32_t S = m_geometry.S;
    const TRect& last = block.blobs.back();
    // The last blob may include the hook and reach further up or down than a dash, so with three
    // or more blobs the one before it gives the rows to measure from.
    const TRect& R = block.blobs.size() > 2 ? block.blobs[block.blobs.size() - 2] : last;
    const int32_t E = last.right;
    const TRect below = Clipped(TRect{E - S / 2, R.bottom, E + S / 2, R.bottom + 2 * S}, m_pageWidth, m_pageHeight);
    const TRect above = Clipped(TRect{E - S / 2, R.top - 2 * S, E + S / 2, R.top}, m_pageWidth, m_pageHeight);
    const int32_t mb = MaxColumnInk(below), ma = MaxColumnInk(above);
    // A hook needs a column with more than a third of the window black: with a staff space of 20
    // the window is 40 rows high, so at least 14.
    const bool hookBelow = mb > std::max(below.Height(), 0) / 3, hookAbove = ma > std::max(above.Height(), 0) / 3;
    // A hook points towards the stave, so one below the dashes puts the line above the stave (1).
    // With ink on both sides the stronger wins, and a tie goes to 1.
    if (hookAbove && hookBelow) return ma <= mb ? 1 : -1;
    if (hookBelow) return 1;
    if (hookAbove) return -1;
    return 0;
}

void CStaffTextFinder::ValidateBlocks() {
    const auto removeRejected = [this] {
        m_blocks.erase(std::remove_if(m_blocks.begin(), m_blocks.end(), [](const TOctaveBlock& b) { return b.stave < 0; }),
                       m_blocks.end());
    };
    TGeometry g;
    for (TOctaveBlock& b : m_blocks) {
        if (!Geometry(b.stave, g)) continue;
        const int32_t top = g.TopAt(b.rect[0]);
        // Rows grow downward: a line above must end at or over the top staff line, and one below
        // must start at or under the bottom line. An undecided side is not tested.
        if ((b.side < 0 && b.rect[1] < top + g.H) || (b.side > 0 && b.rect[3] > top)) b.stave = -1;
    }
    removeRejected();
    // The distance between the middle rows of the stave and of the block, taken at the block's
    // left end.
    const auto distance = [&](const TOctaveBlock& b) {
        if (!Geometry(b.stave, g)) return int32_t(0);
        const int32_t top = g.TopAt(b.rect[0]);
        return std::abs((top + top + g.H) / 2 - (b.rect[3] + b.rect[1]) / 2);
    };
    const auto rectOf = [](const TOctaveBlock& b) { return TRect{b.rect[0], b.rect[1], b.rect[2], b.rect[3]}; };
    // Of two overlapping blocks from different staves the one nearer its stave stays, and on a tie
    // the later one. Losers are only marked here, so the indexes hold during the loops, and marked
    // blocks take no part in further pairs.
    for (size_t a = 0; a < m_blocks.size(); ++a)
        for (size_t b = a + 1; b < m_blocks.size(); ++b) {
            TOctaveBlock& x = m_blocks[a];
            TOctaveBlock& y = m_blocks[b];
            if (x.stave < 0 || y.stave < 0 || x.stave == y.stave || !rectOf(x).Intersects(rectOf(y))) continue;
            (distance(x) < distance(y) ? y : x).stave = -1;
        }
    removeRejected();
}

void CStaffTextFinder::EmitOctaveLines(ILocEmitter& emitter, int c) const {
    for (const TOctaveBlock& block : m_blocks) {
        emitter.SelectStave(c, block.stave);
        emitter.AddOctaveLine(c, block.rect, block.stave, block.side);
    }
}

bool CStaffTextFinder::HitsBlock(const int32_t rect[4]) const {
    const TRect r{rect[0], rect[1], rect[2], rect[3]};
    return std::any_of(m_blocks.begin(), m_blocks.end(), [&](const TOctaveBlock& b) {
        return r.Intersects(TRect{b.rect[0], b.rect[1], b.rect[2], b.rect[3]});
    });
}

std::vector<CStaffTextFinder::TCharacter> CStaffTextFinder::ReadWithOcr(const TRect& rect) const {
    CImage crop(rect.Width(), rect.Height());
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        ForEachBlackRun(*m_image, y, rect.left, rect.right, [&](int32_t s, int32_t e) {
            for (int32_t x = s; x < e; ++x) crop.SetPixel(x - rect.left, y - rect.top, 1);
        });
    CTextReader reader;
    reader.RecognizeRect(crop, TRect{0, 0, rect.Width(), rect.Height()});
    std::vector<TCharacter> characters;
    for (const COcrGuess& glyph : reader.GetCharacters()) {
        TRect r = glyph.Rect();
        // The reader worked on the crop, so its boxes are moved back to page coordinates, which
        // ReadChains needs to set them against the dashes.
        r.Offset(rect.left, rect.top);
        characters.push_back({r, glyph.label});
    }
    return characters;
}
