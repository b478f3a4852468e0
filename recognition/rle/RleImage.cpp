/*
 * Turns a one-bit page into run lists by rows and by columns, and answers questions about runs,
 * ink counts and profiles from them. Rebuild fills both lists through BuildRowRuns and
 * BuildColumnRuns. A list starts with an index of 32-bit offsets, one per 16 lines, followed by
 * the lines' records without gaps; a record's first word is its length, so adding it leads to the
 * next line. The queries rely on that layout and on the black runs ascending within a line. Page
 * clean-up on the raw bits and helpers for 16-bit rectangles and staff lines complete it.
 */
#include "recognition/rle/RleImage.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "recognition/driver/RecognitionMessages.h"
#include "recognition/staves/StaveTable.h"

namespace {

// Words before a record's first pair: its length in words, the length of the record before it, its
// count of black pixels, and five zeros. The pairs that follow are black runs as start and end,
// the end excluded.
constexpr size_t kHeaderWords = 8;
// The reserves are counted in words, the growth steps in bytes. One step must cover a whole
// reserve, since Reserve grows the block once and does not check again: 640,000 bytes are 320,000
// words against 40,000.
constexpr size_t kRowReserveWords = 40'000;
constexpr size_t kRowGrowBytes = 640'000;
constexpr size_t kColumnReserveWords = 160'000;
constexpr size_t kColumnGrowBytes = 2'560'000;

// An offset fills two 16-bit words; memcpy writes it without asking for 32-bit alignment, and
// IndexAt reads it back the same way.
void PutIndex(TRunBlock& block, size_t entry, uint32_t offset) { std::memcpy(&block[2 * entry], &offset, 4); }

uint32_t IndexAt(const uint16_t* list, size_t entry) {
    uint32_t offset;
    std::memcpy(&offset, list + 2 * entry, 4);
    return offset;
}

// Grows the block by `step` bytes when fewer than `reserve` words are free, and clears the
// `reserve` words after `used` for the lines about to be written.
bool Reserve(TRunBlock& block, size_t& blockBytes, size_t used, size_t reserve, size_t step,
             IRecognitionMessages* messages) {
    // `blockBytes` is the caller's running size and is raised along with the block, so it must be
    // handed on from one call to the next.
    if (blockBytes / 2 >= used + reserve) {
        block.ClearThrough(used + reserve);
        return true;
    }
    try {
        blockBytes += step;
        block.Grow(blockBytes / 2);
        block.ClearThrough(used + reserve);
        return true;
    } catch (const std::bad_alloc&) {
        ShowRecognitionMessage(messages, kMessageNotEnoughMemory, kTextNotEnoughMemory, kCaptionError);
        return false;
    }
}

// Writes the runs of one line: a boundary at every change of colour, starting white at 0.
class TLineWriter {
public:
    explicit TLineWriter(uint16_t* record) : m_record(record) {}
    // Adds `count` pixels of one colour. A word is written only when the colour changes, so calls
    // with the same colour merge into one run.
    void Pixels(bool black, int count) {
        if (black != m_black) {
            m_record[m_words++] = uint16_t(m_position);
            if (!black) m_blackCount += m_position - m_runStart;
            m_runStart = m_position;
            m_black = black;
        }
        m_position += count;
    }
    // The pixels up to `position` in the colour so far, then the colour from there on.
    void ColourFrom(int position, bool black) {
        m_position = position;
        Pixels(black, 0);
    }
    // Closes the line at its extent; returns the record length in words.
    uint16_t Close(uint16_t previousLength) {
        // Makes the boundaries even in number and the last end equal to the extent. A line ending
        // black closes its run here; one ending white gets an empty pair. Black at 3 and 4 in a
        // line of 16 gives (3,5), (16,16), a length of 12 words and a black count of 2. Even a
        // white line thus has a pair, which the searches depend on.
        m_record[m_words++] = uint16_t(m_position);
        if (m_black) m_blackCount += m_position - m_runStart;
        else m_record[m_words++] = uint16_t(m_position);
        m_record[0] = uint16_t(m_words);
        m_record[1] = previousLength;
        m_record[2] = uint16_t(m_blackCount);
        for (int i = 3; i < 8; ++i) m_record[i] = 0;
        return uint16_t(m_words);
    }

private:
    uint16_t* m_record;
    size_t m_words = kHeaderWords;
    bool m_black = false;
    int m_position = 0;
    int m_runStart = 0;
    int m_blackCount = 0;
};

// A byte's pixels, 1 = black, most significant bit first.
inline uint8_t InkOf(uint8_t byte, int polarity) { return polarity ? uint8_t(~byte) : byte; }

}  // namespace

// Returns a copy of the page in the same polarity, in which ink spreads to the rows directly above
// and below and short white gaps along a row are filled. The input is only read. A missing or
// empty page gives an empty vector.
std::vector<uint8_t> CloseLineGaps(const TPageGeometry& g, const uint8_t* bits, int gap) {
    if (bits == nullptr || g.width == 0 || g.height == 0 || g.stride == 0) return {};
    const size_t stride = g.stride;
    const int width = g.width, height = g.height;
    // A row's pixels, 1 = black, one byte each.
    const auto load = [&](int y, std::vector<uint8_t>& out) {
        std::fill(out.begin(), out.end(), uint8_t(0));
        if (y < 0 || y >= height) return;
        const uint8_t* in = bits + size_t(y) * stride;
        for (int x = 0; x < width; ++x) out[size_t(x)] = uint8_t((InkOf(in[x >> 3], g.polarity) >> (7 - (x & 7))) & 1);
    };
    // The copy starts all white, so the exclusive or further down turns a pixel to ink in either
    // polarity; it may touch a pixel only once, which the loop over x ensures.
    std::vector<uint8_t> closed(stride * size_t(height), uint8_t(g.polarity ? 0xFF : 0x00));
    const size_t pixels = size_t(width);
    std::vector<uint8_t> above(pixels), here(pixels), below(pixels), ink(pixels);
    load(-1, above);
    load(0, here);
    for (int y = 0; y < height; ++y) {
        load(y + 1, below);
        for (int x = 0; x < width; ++x) ink[size_t(x)] = uint8_t(above[size_t(x)] | here[size_t(x)] | below[size_t(x)]);
        // White runs of at most `gap` pixels between ink are filled.
        int lastInk = -1;
        for (int x = 0; x < width; ++x) {
            if (!ink[size_t(x)]) continue;
            // With `gap` 2, ink at 4 and 7 has two white pixels between and is joined; ink at 4
            // and 8 has three and is not. White before the first ink and after the last stays.
            if (lastInk >= 0 && x - lastInk - 1 <= gap) std::fill(ink.begin() + lastInk + 1, ink.begin() + x, uint8_t(1));
            lastInk = x;
        }
        uint8_t* out = closed.data() + size_t(y) * stride;
        for (int x = 0; x < width; ++x)
            if (ink[size_t(x)]) out[x >> 3] = uint8_t(out[x >> 3] ^ (0x80 >> (x & 7)));
        // The three buffers move down a row: `here` becomes `above`, `below` becomes `here`, and
        // the old `above` is free to be loaded next.
        above.swap(here);
        here.swap(below);
    }
    return closed;
}

// Clears black pixels whose eight neighbours are all white and fills white pixels with ink on all
// four sides, in place. Returns the number of pixels changed. Everything outside the page counts
// as white, so a hole at its edge is not filled.
size_t CleanPageSpecks(const TPageGeometry& g, uint8_t* bits) {
    if (bits == nullptr || g.width == 0 || g.height == 0 || g.stride == 0) return 0;
    const size_t stride = g.stride;
    // The page's own pixels of each byte: padding bits past the width are left alone.
    std::vector<uint8_t> valid(stride, 0);
    for (size_t i = 0; i < stride; ++i) {
        const int first = int(i) * 8;
        // With a width of 13 the second byte has first = 8 and keeps five pixels: 0xFF shifted by
        // 3, 0xF8.
        if (first + 8 <= g.width) valid[i] = 0xFF;
        else if (first < g.width) valid[i] = uint8_t(0xFF << (8 - (g.width - first)));
    }
    // Three rows of ink as they were before the pass (1 = black), one byte of white at either end.
    std::vector<uint8_t> ink(3 * (stride + 2), 0);
    const auto load = [&](int y, uint8_t* out) {
        if (y < 0 || y >= g.height) {
            std::fill(out + 1, out + 1 + stride, uint8_t(0));
            return;
        }
        const uint8_t* in = bits + size_t(y) * stride;
        for (size_t i = 0; i < stride; ++i) out[i + 1] = uint8_t(InkOf(in[i], g.polarity) & valid[i]);
    };
    // Eight bytes of a row from the position, in any order: only compared with zero.
    const auto word = [](const uint8_t* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    uint8_t* above = ink.data();
    uint8_t* here = above + stride + 2;
    uint8_t* below = here + stride + 2;
    load(-1, above);
    load(0, here);
    size_t changed = 0;
    for (int y = 0; y < g.height; ++y) {
        load(y + 1, below);
        uint8_t* row = bits + size_t(y) * stride;
        for (size_t i = 1; i <= stride; ++i) {
            // Skips eight white bytes at once, seven here and one by the loop. The bound keeps the
            // read within the row's bytes.
            if (i + 8 <= stride + 1 && word(here + i) == 0) {
                i += 7;
                continue;
            }
            const uint8_t c = here[i];
            // Most of a page is white, and a white byte holds neither a speck nor a hole: each of
            // its pixels, the first and last too, has a white side neighbour within the byte.
            if (c == 0) continue;
            // Each mask holds, at a pixel's bit, that neighbour's ink (the most significant bit is
            // the leftmost pixel).
            const auto left = [&](const uint8_t* r) { return uint8_t((r[i] >> 1) | (r[i - 1] << 7)); };
            const auto right = [&](const uint8_t* r) { return uint8_t((r[i] << 1) | (r[i + 1] >> 7)); };
            const uint8_t l = left(here), r = right(here), u = above[i], d = below[i];
            // A hole needs only its side neighbours in ink, whereas a lone pixel must have no ink
            // at its corners either, so that thin diagonal strokes survive.
            const uint8_t hole = uint8_t(~c & u & d & l & r);
            const uint8_t lone =
                uint8_t(c & ~(l | r | u | d | left(above) | right(above) | left(below) | right(below)));
            if ((hole | lone) == 0) continue;
            const uint8_t cleaned = uint8_t(((c | hole) & ~lone) & valid[i - 1]);
            const uint8_t byte = g.polarity ? uint8_t(~cleaned) : cleaned;
            row[i - 1] = uint8_t((row[i - 1] & ~valid[i - 1]) | (byte & valid[i - 1]));
            changed += size_t(std::popcount(uint8_t(hole | lone)));
        }
        // The rows move on as copies made before the pass. Neighbours are therefore judged by
        // their old state, and a change in one row cannot set off another in the next.
        std::swap(above, here);
        std::swap(here, below);
    }
    return changed;
}

// Writes the records of all rows and returns the words used, or 0 when memory runs out, after
// showing a message. The index comes first, so success cannot give 0.
size_t BuildRowRuns(const TPageGeometry& g, const uint8_t* bits, TRunBlock& block, size_t& blockBytes,
                    IRecognitionMessages* messages) {
    const size_t indexWords = 2 * (size_t(g.height) / 16 + 2);
    if (block.size() < blockBytes / 2) {
        try {
            block.Grow(blockBytes / 2);
        } catch (const std::bad_alloc&) {
            ShowRecognitionMessage(messages, kMessageNotEnoughMemory, kTextNotEnoughMemory, kCaptionError);
            return 0;
        }
    }
    size_t used = indexWords;
    if (!Reserve(block, blockBytes, 0, indexWords, indexWords * 2, messages)) return 0;
    uint16_t previous = 0;
    const uint64_t white = g.polarity ? ~uint64_t(0) : 0;  // eight bytes without ink
    for (int y = 0; y < g.height; ++y) {
        // A row holds at most 8·stride / 2 + 1 pairs; the reserve covers it for 16-bit pages.
        if (!Reserve(block, blockBytes, used, std::max<size_t>(kRowReserveWords, 8 * g.stride + 16), kRowGrowBytes,
                     messages))
            return 0;
        if (y % 16 == 0) PutIndex(block, size_t(y) / 16, uint32_t(used));
        // The bitmap is stored bottom row first: row 0 of the list is the last row in memory.
        // BuildColumnRuns turns y over in the same way, and the two must agree.
        const uint8_t* row = bits + size_t(g.height - 1 - y) * g.stride;
        TLineWriter writer(block.data() + used);
        bool black = false;  // the colour of the last pixel written
        for (int i = 0; i < g.stride; ++i) {
            // White after white: eight bytes at a time.
            if (!black) {
                uint64_t bytes;
                // Allowed only while the last pixel was white; after black, the change to white
                // must first be recorded.
                while (i + 8 <= g.stride && (std::memcpy(&bytes, row + i, 8), bytes == white)) {
                    writer.Pixels(false, 64);
                    i += 8;
                }
                if (i >= g.stride) break;
            }
            const uint8_t ink = InkOf(row[i], g.polarity);
            if (ink == 0 || ink == 0xFF) {
                black = ink != 0;
                writer.Pixels(black, 8);
                continue;
            }
            // A bit for each pixel of another colour than the one before it; only those are written.
            uint8_t changes = uint8_t(ink ^ ((ink >> 1) | (black ? 0x80 : 0)));
            while (changes != 0) {
                const int k = std::countl_zero(changes);
                black = !black;
                writer.ColourFrom(8 * i + k, black);
                changes = uint8_t(changes & ~(0x80 >> k));
            }
            // Moves the position to the end of the byte without a boundary, because Pixels counts
            // on from there in the bytes that follow.
            writer.ColourFrom(8 * i + 8, black);
        }
        previous = writer.Close(previous);
        used += previous;
    }
    return used;
}

// Builds the column list in groups of 16, reading two bytes of each row, so that the bitmap is
// passed once per group and not once per column. The return value is that of BuildRowRuns.
size_t BuildColumnRuns(const TPageGeometry& g, const uint8_t* bits, TRunBlock& block, size_t& blockBytes,
                       IRecognitionMessages* messages) {
    // The records cover all stride * 8 columns, padding included, while the index is sized by the
    // width; the padding has to fit in its spare entries.
    const size_t indexWords = 2 * (size_t(g.width) / 16 + 4);
    const size_t columns = size_t(g.stride) * 8;
    // One record of the 16 columns of a group: at most height + 2 boundaries after the header.
    const size_t recordWords = kHeaderWords + size_t(g.height) + 4;
    // Sixteen columns grow at the same time and their lengths are known only at the end, so each
    // has its own stretch here and is packed into the block afterwards. The stretches are reused
    // without clearing, since Close writes the whole header and counts only words written.
    std::vector<uint16_t> group;
    try {
        if (block.size() < blockBytes / 2) block.Grow(blockBytes / 2);
        group.assign(16 * recordWords, 0);
    } catch (const std::bad_alloc&) {
        ShowRecognitionMessage(messages, kMessageNotEnoughMemory, kTextNotEnoughMemory, kCaptionError);
        return 0;
    }
    size_t used = indexWords;
    if (!Reserve(block, blockBytes, 0, indexWords, indexWords * 2, messages)) return 0;
    uint16_t previous = 0;
    for (size_t first = 0; first < columns; first += 16) {
        const size_t count = std::min<size_t>(16, columns - first);
        if (!Reserve(block, blockBytes, used, std::max(kColumnReserveWords, 16 * recordWords), kColumnGrowBytes,
                     messages))
            return 0;
        PutIndex(block, first / 16, uint32_t(used));
        std::vector<TLineWriter> writers;
        writers.reserve(16);
        for (size_t c = 0; c < 16; ++c) writers.emplace_back(group.data() + c * recordWords);
        const size_t byte = first / 8;
        // Only the columns whose colour changes from the row above are written to.
        const uint16_t mask = uint16_t(0xFFFF << (16 - count));
        uint16_t above = 0;
        for (int y = 0; y < g.height; ++y) {
            const uint8_t* row = bits + size_t(g.height - 1 - y) * g.stride;
            // Two bytes as one big-endian word: the first pixel is the most significant bit.
            const uint16_t ink = uint16_t(InkOf(row[byte], g.polarity) << 8 |
                                          (count > 8 ? InkOf(row[byte + 1], g.polarity) : 0)) & mask;
            // Takes the changed bits from the lowest up; `changed - 1` clears the one just
            // handled. Bit 15 is the group's first column, hence the writer 15 - bit.
            for (uint16_t changed = ink ^ above; changed != 0; changed &= uint16_t(changed - 1)) {
                const int bit = std::countr_zero(changed);
                writers[size_t(15 - bit)].ColourFrom(y, (ink >> bit) & 1);
            }
            above = ink;
        }
        for (size_t c = 0; c < count; ++c) {
            // A writer stands at its column's last change, so it is brought to the page height in
            // its current colour before closing; otherwise the last run would have no length.
            writers[c].ColourFrom(g.height, (above >> (15 - c)) & 1);
            previous = writers[c].Close(previous);
            std::memcpy(block.data() + used, group.data() + c * recordWords, size_t(previous) * 2);
            used += previous;
        }
    }
    return used;
}

// Never shrinks. Storage at least doubles when it is replaced, so repeated steps do not copy the
// list each time. Only the cleared words are carried over, so whatever is written must lie below
// the cleared mark. If the allocation throws, the block is as it was.
void TRunBlock::Grow(size_t words) {
    if (words <= m_size) return;
    if (words > m_capacity) {
        const size_t capacity = std::max(words, 2 * m_size);
        std::unique_ptr<uint16_t[]> grown(new uint16_t[capacity]);
        if (m_cleared) std::memcpy(grown.get(), m_words.get(), m_cleared * 2);
        m_words = std::move(grown);
        m_capacity = capacity;
    }
    m_size = words;
}

// Moves the cleared mark up and never down: words below it are left alone, so records already
// written are not wiped. The mark cannot pass the size.
void TRunBlock::ClearThrough(size_t end) {
    end = std::min(end, m_size);
    if (end <= m_cleared) return;
    std::memset(m_words.get() + m_cleared, 0, (end - m_cleared) * 2);
    m_cleared = end;
}

// Both pointers are kept, not copies: the queries read the page's geometry through `m_page`, so it
// has to stay valid as long as the image is used.
CRleImage::CRleImage(const TPageMetrics* page, IRecognitionMessages* messages) : m_page(page), m_messages(messages) {}

// Returns 1 with both lists built, or 0 with both released, so that one list is never left without
// the other. Half the bitmap's bytes is the first size of each; the builders grow it as needed.
int CRleImage::Rebuild(const uint8_t* bits) {
    m_rowBytes = m_columnBytes = m_page->geometry.byteSize / 2;
    const bool rows = BuildRowRuns(m_page->geometry, bits, m_rows, m_rowBytes, m_messages) != 0;
    const bool columns = rows && BuildColumnRuns(m_page->geometry, bits, m_columns, m_columnBytes, m_messages) != 0;
    if (!rows || !columns) {
        Release();
        return 0;
    }
    return 1;
}

void CRleImage::Release() {
    // Swapping with a new, empty block gives the memory back when the temporary ends.
    TRunBlock().swap(m_rows);
    TRunBlock().swap(m_columns);
    m_rowBytes = m_columnBytes = 0;
}

const uint16_t* CRleImage::RecordOf(const uint16_t* list, int line) const {
    const uint16_t* record = list + IndexAt(list, size_t(line) / 16);
    for (int i = 0; i < line % 16; ++i) record += record[0];
    return record;
}

const uint16_t* CRleImage::GetRowRecord(int y, const uint16_t* rowList) const {
    if (!rowList || y < 0 || y >= m_page->geometry.height) return nullptr;
    return RecordOf(rowList, y);
}

const uint16_t* CRleImage::GetColumnRecord(int x, const uint16_t* columnList) const {
    if (!columnList || x < 0 || x >= m_page->geometry.width) return nullptr;
    return RecordOf(columnList, x);
}

// Finds the run that holds `p`, returning 0 for black and 1 for white, with its start and its
// excluded end cut at `limit`. With the pairs (3,5), (9,12), position 7 gives white from 5 to 9.
// The cut hides padding, as a row's record runs to the full stride.
int CRleImage::FindRunAt(int p, int16_t& start, int16_t& end, const uint16_t* record, int limit) {
    const uint16_t* pair = record + kHeaderWords;
    const uint16_t* last = record + record[0] - 2;
    // Settles the first pair on its own: white before it has no previous end to start from, so
    // q[-1] below would read the header.
    if (p < pair[1]) {
        if (p >= pair[0]) {
            start = int16_t(pair[0]);
            end = int16_t(std::min<int>(pair[1], limit));
            return 0;
        }
        start = 0;
        end = int16_t(std::min<int>(pair[0], limit));
        return 1;
    }
    // The first pair ending after p (the ends ascend). Runs spread over a line's length, so the
    // search starts at p's share of the pairs and widens its steps from there: in a long line it reads
    // the words near p, not the far ones a bisection over the whole record would.
    const ptrdiff_t pairs = (last - pair) / 2 + 1;
    const auto endsAfter = [pair, p](ptrdiff_t i) { return pair[2 * i + 1] > p; };
    ptrdiff_t lo = 1, hi = pairs;  // pairs before lo end at or before p; hi is pairs or ends after p
    if (pairs > 2) {
        // With 11 pairs over 1000 pixels and p = 300 the guess is 1 + 10 * 300 / 1000 = 4. The
        // clamp keeps it on a real pair, and the maximum guards against dividing by an extent of
        // zero.
        const ptrdiff_t guess = std::clamp<ptrdiff_t>(
            1 + ptrdiff_t(int64_t(pairs - 1) * p / std::max<int>(last[1], 1)), 1, pairs - 1);
        if (endsAfter(guess)) {
            hi = guess;
            for (ptrdiff_t step = 1; hi - step >= lo; step *= 2) {
                if (!endsAfter(hi - step)) {
                    lo = hi - step + 1;
                    break;
                }
                hi -= step;
            }
        } else {
            lo = guess + 1;
            for (ptrdiff_t step = 1; lo + step - 1 < hi; step *= 2) {
                if (endsAfter(lo + step - 1)) {
                    hi = lo + step - 1;
                    break;
                }
                lo += step;
            }
        }
    }
    while (lo < hi) {
        const ptrdiff_t mid = (lo + hi) / 2;
        if (pair[2 * mid + 1] <= p) lo = mid + 1;
        else hi = mid;
    }
    for (const uint16_t* q = pair + 2 * lo; q <= last; q += 2) {
        if (q[1] <= p) continue;
        if (p >= q[0]) {
            start = int16_t(std::min<int>(q[0], limit));
            end = int16_t(std::min<int>(q[1], limit));
            return 0;
        }
        start = int16_t(std::min<int>(q[-1], limit));
        end = int16_t(std::min<int>(q[0], limit));
        return 1;
    }
    // Reached when `p` is at or past the line's extent: an empty run at its end, reported with 0.
    start = end = int16_t(std::min<int>(last[1], limit));
    return 0;
}

// `start` is also the input: it holds the column asked about and is overwritten. Left or right of
// the page the answer is an empty white run at the nearer edge; a row outside the page or a
// missing list gives 0 to 0.
int CRleImage::GetRowRunAt(int16_t& start, int16_t& end, int y) const {
    const int x = start;
    if (y < 0 || y >= m_page->geometry.height || !RowList()) {
        start = end = 0;
        return 1;
    }
    if (x < 0 || x >= m_page->geometry.width) {
        start = end = int16_t(x < 0 ? 0 : m_page->geometry.width);
        return 1;
    }
    return FindRunAt(x, start, end, GetRowRecord(y, RowList()), m_page->geometry.width);
}

// The counterpart for columns, where `start` brings in the row.
int CRleImage::GetColumnRunAt(int x, int16_t& start, int16_t& end) const {
    const int y = start;
    if (x < 0 || x >= m_page->geometry.width || !ColumnList()) {
        start = end = 0;
        return 1;
    }
    if (y < 0 || y >= m_page->geometry.height) {
        start = end = int16_t(y < 0 ? 0 : m_page->geometry.height);
        return 1;
    }
    return FindRunAt(y, start, end, GetColumnRecord(x, ColumnList()), m_page->geometry.height);
}

// Counts the black pixels from `from` up to but not including `to`. With the pairs (3,5), (9,12),
// the range 4 to 10 holds one pixel of each, so 2. A null record or an empty range gives 0.
int CRleImage::CountBlackInRange(int from, int to, const uint16_t* record) {
    if (!record || to <= from) return 0;
    const uint16_t* pairs = record + kHeaderWords;
    const int count = (record[0] - int(kHeaderWords)) / 2;
    // Past this test the last pair is known to end after `from`, so the search below may stop at
    // count - 1 and still lands on a valid pair.
    if (to < pairs[0] || from >= pairs[2 * count - 1]) return 0;
    // The first pair ending after `from`.
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (pairs[2 * mid + 1] <= from) lo = mid + 1;
        else hi = mid;
    }
    int black = 0;
    for (int i = lo; i < count; ++i) {
        const int s = pairs[2 * i], e = pairs[2 * i + 1];
        if (s >= to) break;
        black += std::min(e, to) - std::max(s, from);
    }
    return black;
}

// Counts black pixels in count - 1 adjoining bands whose borders `rows` lists in ascending order.
// The return value is the first pair ending after rows[0]; passed as `hint` for a neighbouring
// line, it often saves the search.
int CRleImage::CountBlackInBands(const int* rows, int count, const uint16_t* record, int16_t* bands, int hint) {
    std::fill(bands, bands + std::max(count - 1, 0), int16_t(0));
    if (!record || count < 2 || rows[count - 1] <= rows[0]) return hint;
    const uint16_t* pairs = record + kHeaderWords;
    const int pairCount = (record[0] - int(kHeaderWords)) / 2;
    const int from = rows[0], to = rows[count - 1];
    auto endsAfter = [&](int i) { return i >= pairCount || pairs[2 * i + 1] > from; };
    int lo = 0;
    // The hint is used only if it is exactly the first pair ending after `from`, so a stale or
    // negative one costs a search but cannot change the counts.
    if (hint >= 0 && hint <= pairCount && endsAfter(hint) && (hint == 0 || !endsAfter(hint - 1))) {
        lo = hint;
    } else {
        int hi = pairCount;
        while (lo < hi) {  // the first pair ending after `from`
            const int mid = (lo + hi) / 2;
            if (pairs[2 * mid + 1] <= from) lo = mid + 1;
            else hi = mid;
        }
    }
    int band = 0;
    for (int i = lo; i < pairCount && pairs[2 * i] < to; ++i) {
        int s = std::max<int>(pairs[2 * i], from);
        const int e = std::min<int>(pairs[2 * i + 1], to);
        // Splits a run at the borders: with borders 0, 10, 20 the run 8 to 13 adds 2 to the first
        // band and 3 to the second. `band` need not go back, as the runs ascend, and it stops in
        // time because s is below the last border.
        while (s < e) {
            while (rows[band + 1] <= s) ++band;
            const int end = std::min(e, rows[band + 1]);
            bands[band] = int16_t(bands[band] + end - s);
            s = end;
        }
    }
    return lo;
}

namespace {

template <typename RecordAt>
int Profile(int first, int last, int from, int to, int& min, int& max, int& mean, int16_t* buffer, RecordAt recordAt) {
    // Must be positive, as the mean divides by it; the callers turn empty rectangles away.
    const int n = last - first;
    std::fill(buffer, buffer + n, int16_t(0));
    min = to - from;
    max = 0;
    int64_t sum = 0;
    const uint16_t* record = recordAt(first);
    // Only the first record is looked up. The others follow it directly in the list, across groups
    // of 16 too, so its length leads to the next.
    for (int i = 0; i < n; ++i, record += record[0]) {
        const int value = CRleImage::CountBlackInRange(from, to, record);
        buffer[i] = int16_t(value);
        min = std::min(min, value);
        max = std::max(max, value);
        sum += value;
    }
    mean = int((sum + n / 2) / n);
    return max - min;
}

}  // namespace

// Puts the ink of each row of the window into `buffer`, which needs one entry per row, and returns
// the spread between largest and smallest. A window that is empty or reaches off the page is not
// clipped: the figures become 0 and the buffer is left untouched.
int CRleImage::GetRowProfile(const TShortRect& r, int& min, int& max, int& mean, int16_t* buffer,
                             const uint16_t* rowList) const {
    if (!rowList || r.top < 0 || r.left < 0 || r.bottom > m_page->geometry.height || r.right > m_page->geometry.width ||
        r.top >= r.bottom || r.left >= r.right) {
        min = max = mean = 0;
        return 0;
    }
    return Profile(r.top, r.bottom, r.left, r.right, min, max, mean, buffer,
                   [&](int y) { return GetRowRecord(y, rowList); });
}

int CRleImage::GetColumnProfile(const TShortRect& r, int& min, int& max, int& mean, int16_t* buffer,
                                const uint16_t* columnList) const {
    if (!columnList || r.top < 0 || r.left < 0 || r.bottom > m_page->geometry.height || r.right > m_page->geometry.width ||
        r.top >= r.bottom || r.left >= r.right) {
        min = max = mean = 0;
        return 0;
    }
    // A wide, low window: counting along its rows is cheaper than a search in every column.
    if (RowList() && 2 * (r.bottom - r.top) < r.right - r.left) return GetColumnProfileByRows(r, min, max, mean, buffer);
    return Profile(r.left, r.right, r.top, r.bottom, min, max, mean, buffer,
                   [&](int x) { return GetColumnRecord(x, columnList); });
}

// Gives the same figures as the search by columns but uses the image's own row list. The mean is
// rounded to the nearest whole number.
int CRleImage::GetColumnProfileByRows(const TShortRect& r, int& min, int& max, int& mean, int16_t* buffer) const {
    if (!RowList() || r.top < 0 || r.left < 0 || r.bottom > m_page->geometry.height || r.right > m_page->geometry.width ||
        r.top >= r.bottom || r.left >= r.right) {
        min = max = mean = 0;
        return 0;
    }
    const int width = r.right - r.left;
    GetColumnProfileAlongRows(r, buffer);
    min = r.bottom - r.top;
    max = 0;
    int64_t sum = 0;
    for (int i = 0; i < width; ++i) {
        min = std::min<int>(min, buffer[i]);
        max = std::max<int>(max, buffer[i]);
        sum += buffer[i];
    }
    mean = int((sum + width / 2) / width);
    return max - min;
}

void CRleImage::GetColumnProfileAlongRows(const TShortRect& r, int16_t* buffer) const {
    // Each run in the window adds one at its first column and takes one away after its last; the
    // running sum over the columns is then the profile, at a cost per run instead of per pixel.
    const int width = r.right - r.left;
    std::fill(buffer, buffer + width, int16_t(0));
    // Rows off the page are cut away, yet the buffer still covers the full width of the window,
    // with zeros if no row is left.
    const int top = std::max<int>(r.top, 0), bottom = std::min<int>(r.bottom, m_page->geometry.height);
    const uint16_t* record = top < bottom ? GetRowRecord(top, RowList()) : nullptr;
    for (int y = top; record != nullptr && y < bottom; ++y, record += record[0]) {  // the rows' records follow
        const uint16_t* pairs = record + kHeaderWords;
        const int count = (record[0] - int(kHeaderWords)) / 2;
        int lo = 0, hi = count;
        while (lo < hi) {  // the first pair ending after the window's left
            const int mid = (lo + hi) / 2;
            if (pairs[2 * mid + 1] <= r.left) lo = mid + 1;
            else hi = mid;
        }
        for (int k = lo; k < count && pairs[2 * k] < r.right; ++k) {
            // In a window from 10 to 20 the run 8 to 13 adds one at entry 0 and takes one away at
            // entry 3. A run that reaches the right border has nothing to take away, since that
            // entry would lie past the buffer.
            ++buffer[std::max<int>(pairs[2 * k], r.left) - r.left];
            if (pairs[2 * k + 1] < r.right) --buffer[pairs[2 * k + 1] - r.left];
        }
    }
    int running = 0;
    for (int i = 0; i < width; ++i) {
        running += buffer[i];
        buffer[i] = int16_t(running);
    }
}

// The array holds left, top, right, bottom. A rectangle wholly off the page comes out with its
// sides crossed, so the caller has to test for emptiness.
void CRleImage::ClipRectToImage(int32_t rect[4]) const {
    rect[0] = std::max(rect[0], 0);
    rect[1] = std::max(rect[1], 0);
    rect[2] = std::min<int32_t>(rect[2], m_page->geometry.width);
    rect[3] = std::min<int32_t>(rect[3], m_page->geometry.height);
}

TShortRect CRleImage::ClipShortRectToImage(TShortRect rect) const {
    rect.left = std::max<int16_t>(rect.left, 0);
    rect.top = std::max<int16_t>(rect.top, 0);
    rect.right = int16_t(std::min<int>(rect.right, m_page->geometry.width));
    rect.bottom = int16_t(std::min<int>(rect.bottom, m_page->geometry.height));
    return rect;
}

// The sides are cut down to 16 bits without a check, so the values have to fit.
void SetShortRect(TShortRect& rect, int left, int top, int right, int bottom) {
    rect = {int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
}

int OffsetShortRect(TShortRect& rect, int dx, int dy) {
    rect.left = int16_t(rect.left + dx);
    rect.right = int16_t(rect.right + dx);
    rect.top = int16_t(rect.top + dy);
    rect.bottom = int16_t(rect.bottom + dy);
    return 1;
}

// Right and bottom are excluded, so equal sides already mean empty; crossed sides, as clipping can
// leave them, count as empty too.
bool IsShortRectEmpty(const TShortRect& rect) { return rect.left >= rect.right || rect.top >= rect.bottom; }

// Tests whether a side of one lies within the other, heights ignored. The right side is tested as
// a position too, so rectangles that just touch count: 0 to 5 and 5 to 9 give 1.
int ShortRectsOverlapInX(const TShortRect& a, const TShortRect& b) {
    if (IsShortRectEmpty(a) || IsShortRectEmpty(b)) return 0;
    auto in = [](int v, const TShortRect& r) { return v >= r.left && v < r.right; };
    return in(b.left, a) || in(b.right, a) || in(a.left, b) || in(a.right, b) ? 1 : 0;
}

// Returns 1 when the two share an area. If either is empty, `destination` keeps its old value; if
// they are merely apart, it receives the crossed sides along with 0.
int IntersectShortRects(TShortRect& destination, const TShortRect& a, const TShortRect& b) {
    if (IsShortRectEmpty(a) || IsShortRectEmpty(b)) return 0;
    destination = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
    return IsShortRectEmpty(destination) ? 0 : 1;
}

// An empty rectangle is not treated as neutral: the result is then 0 and `destination` stays as it
// was, so a caller gathering a union must start from a rectangle that is not empty.
int UnionShortRects(TShortRect& destination, const TShortRect& a, const TShortRect& b) {
    if (IsShortRectEmpty(a) || IsShortRectEmpty(b)) return 0;
    destination = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
    return 1;
}

// Returns 0 for nothing left on the page. An empty source leaves `destination` unwritten, which
// InflateShortRectInPage relies on.
int ClipShortRectToPage(const TPageGeometry& page, TShortRect& destination, const TShortRect& source) {
    if (IsShortRectEmpty(source)) return 0;
    destination = {std::max<int16_t>(source.left, 0), std::max<int16_t>(source.top, 0),
                   int16_t(std::min<int>(source.right, page.width)),
                   int16_t(std::min<int>(source.bottom, page.height))};
    return IsShortRectEmpty(destination) ? 0 : 1;
}

// Grows the rectangle by dx and dy on each side and returns true when the page cut nothing off.
// Starting `clipped` from `grown` gives it a value even when negative amounts empty the rectangle
// and the clip writes nothing.
bool InflateShortRectInPage(const TPageGeometry& page, TShortRect& rect, int dx, int dy) {
    TShortRect grown{int16_t(rect.left - dx), int16_t(rect.top - dy), int16_t(rect.right + dx),
                     int16_t(rect.bottom + dy)};
    TShortRect clipped = grown;
    ClipShortRectToPage(page, clipped, grown);
    rect = clipped;
    return clipped == grown;
}

// Fills `sample` with the stave's line positions at the incoming sample.x. Between the stave's
// ends it interpolates and returns 1; at or beyond them it copies the end sample, whose own x
// replaces the one asked for, and returns 0. The samples have to be in ascending x.
int InterpolateStaffLines(TStaffLineSample& sample, const TStaveRecord& stave) {
    const int n = std::clamp(stave.sampleCount, 1, kMaxStaveSamples);
    const int x = sample.x;
    if (x <= stave.leftX) {
        sample = stave.samples[0];
        return 0;
    }
    if (x >= stave.rightX) {
        sample = stave.samples[n - 1];
        return 0;
    }
    // Picks the right-hand sample: the first inner one at or past x, else the last. The left-hand
    // one is its predecessor.
    int i = n - 1;  // from 1
    for (int k = 1; k < n - 1; ++k)
        if (x <= stave.samples[k].x) {
            i = k;
            break;
        }
    if (n < 2) {
        sample = stave.samples[0];
        sample.x = x;
        return 1;
    }
    const TStaffLineSample& a = stave.samples[i - 1];
    const TStaffLineSample& b = stave.samples[i];
    sample.lineCount = a.lineCount;
    sample.extra = a.extra;
    const int lines = std::clamp(a.lineCount, 0, 12);
    // Rounded to the nearest row: truncated, a line between two samples of a turned page sat up to a
    // row toward the nearer of them.
    for (int k = 0; k < lines; ++k) {
        // Two samples at the same x would make the run zero and the division below fail, so the
        // left one is taken as it is.
        if (b.x == a.x) {
            sample.y[k] = a.y[k];
            continue;
        }
        const int64_t rise = int64_t(b.y[k] - a.y[k]) * (x - a.x), run = int64_t(b.x) - a.x;
        // Integer division drops the fraction, so half a run is added first, and a negative rise
        // is rounded on its positive value to treat both slopes alike. A rise of -7 over a run of
        // 4 gives -(18 / 8) = -2, the nearest to -1.75.
        const int64_t step = rise < 0 ? -((-2 * rise + run) / (2 * run)) : (2 * rise + run) / (2 * run);
        sample.y[k] = int32_t(a.y[k] + step);
    }
    return 1;
}
