#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class IRecognitionMessages;
struct TStaveRecord;

// The page bitmap as the run lists read it: 16-bit sizes, rows of `stride` bytes, bottom-up.
struct TPageGeometry {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t stride = 0;  // ((width + 31) / 8) rounded down to a multiple of 4
    uint32_t byteSize = 0;
    int16_t polarity = 1;  // 1: a 0 bit is black; 0: every byte is inverted before it is read
};

// The page as the stages measure it: its bitmap's geometry, its resolution and the units their
// thresholds are given in (the small unit dpi / 64, at least 1; the large unit dpi / 6).
struct TPageMetrics {
    TPageGeometry geometry;
    int16_t dpi = 0;
    int16_t smallUnit = 0;
    int16_t largeUnit = 0;
    // Above 192 dpi the barline and stave tests take their limits for fine scans.
    bool HighResolution() const { return dpi > 192; }
};

// Left, top, right, bottom; right and bottom exclusive.
struct TShortRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    bool operator==(const TShortRect&) const = default;
};

// The staff lines of a stave at one column: x, line count (at most 12), the lines' y from the top
// and one word carried along.
struct TStaffLineSample {
    int32_t x = 0;
    int32_t lineCount = 0;
    int32_t y[12] = {};
    int32_t extra = 0;
};
static_assert(sizeof(TStaffLineSample) == 60);

// A run list: a 32-bit index of every 16th record, then one record per line of 16-bit words:
// length, previous length, black count, five zeros, then (start, end) pairs of black runs, the
// last ending at the line's full extent. The buffer only grows while a list is built.
// Not a vector: its growth copies and clears with memcpy and memset. A vector's fill and growth are
// inline templates, compiled into every object that uses them; the linker keeps one copy of each,
// and in a build that optimises only some sources (the debug build does so for the per-pixel ones)
// that copy may come from an unoptimised object and fill word by word, whatever the caller's level.
class TRunBlock {
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint16_t* data() { return m_words.get(); }
    const uint16_t* data() const { return m_words.get(); }
    uint16_t& operator[](size_t i) { return m_words[i]; }
    // Grows to `words` words (throws std::bad_alloc). The new words are zero once ClearThrough has
    // reached them: a builder clears only as far as its lists reach, not the whole growth step.
    // Words are written only below that mark: a growth keeps only the cleared words, and a later
    // ClearThrough zeroes from the mark up.
    void Grow(size_t words);
    // Zeroes the words before `end` (at most size()) that no earlier call since their growth cleared.
    void ClearThrough(size_t end);
    void swap(TRunBlock& other) noexcept {
        std::swap(m_words, other.m_words);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_cleared, other.m_cleared);
    }

private:
    std::unique_ptr<uint16_t[]> m_words;
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_cleared = 0;  // words cleared since they were grown: the only ones written
};

// Scanner dirt of one pixel taken out of the page bitmap in place: a white pixel black on its four
// sides turns black (a pinhole in a dot or a head), a black pixel with no black pixel among its
// eight neighbours turns white. Every pixel is judged on the bitmap as it was before the pass;
// pixels beyond the page's width are neither changed nor counted as ink. A white pixel with three
// black sides stays: on a turned page that is also a clean outline's step. Returns the number of
// pixels changed.
size_t CleanPageSpecks(const TPageGeometry& geometry, uint8_t* bits);

// The smallest staff line spacing, in pixels, of a page the driver cleans of specks. Below it the
// hollow of a cue half or whole head (a fifth of a space at its narrowest) or the hole of a small
// sharp or natural can be a single pixel, which the pass would fill; at 200 dpi (a space of about
// 13 pixels) the narrowest of them is two pixels.
constexpr int kMinSpeckCleaningSpace = 10;

// A copy of the page bitmap for finding staff lines that a scan left dotted: each row holds the ink
// of its own and its two neighbouring rows, and white gaps of at most `gap` pixels between ink in a
// row are filled. Pixels beyond the page's width stay white. Empty for an empty page.
std::vector<uint8_t> CloseLineGaps(const TPageGeometry& geometry, const uint8_t* bits, int gap);

// Number of words used, or 0 when the block cannot grow (message 24647 shown).
size_t BuildRowRuns(const TPageGeometry& geometry, const uint8_t* bits, TRunBlock& block, size_t& blockBytes,
                    IRecognitionMessages* messages);
size_t BuildColumnRuns(const TPageGeometry& geometry, const uint8_t* bits, TRunBlock& block, size_t& blockBytes,
                       IRecognitionMessages* messages);

// The run-length view of a page: row and column run lists and the queries on them (white gap 1,
// black run 0; half-open intervals).
class CRleImage {
public:
    // Reads the page's geometry and units through `page` whenever it needs them.
    explicit CRleImage(const TPageMetrics* page, IRecognitionMessages* messages = nullptr);

    // Both lists from the bitmap, each block starting from byte size / 2; 1 when both are built.
    int Rebuild(const uint8_t* bits);
    void Release();

    const uint16_t* RowList() const { return m_rows.empty() ? nullptr : m_rows.data(); }
    const uint16_t* ColumnList() const { return m_columns.empty() ? nullptr : m_columns.data(); }
    const uint16_t* GetRowRecord(int y, const uint16_t* rowList) const;
    const uint16_t* GetColumnRecord(int x, const uint16_t* columnList) const;

    int GetRowRunAt(int16_t& start, int16_t& end, int y) const;
    int GetColumnRunAt(int x, int16_t& start, int16_t& end) const;
    static int FindRunAt(int position, int16_t& start, int16_t& end, const uint16_t* record, int limit);

    static int CountBlackInRange(int from, int to, const uint16_t* record);
    // The black pixels of one record in each band [rows[j], rows[j + 1]) of `count` ascending rows
    // (count - 1 bands), its runs walked once. Returns the index of the record's first run ending
    // after rows[0], which `hint` (that index in a like record, a neighbouring column's) lets it
    // find without a search; with no band the hint comes back.
    static int CountBlackInBands(const int* rows, int count, const uint16_t* record, int16_t* bands, int hint = 0);
    int GetRowProfile(const TShortRect& rect, int& min, int& max, int& mean, int16_t* buffer,
                      const uint16_t* rowList) const;
    int GetColumnProfile(const TShortRect& rect, int& min, int& max, int& mean, int16_t* buffer,
                         const uint16_t* columnList) const;
    // The black pixels of each column of the rectangle (inside the image), buffer[x - rect.left],
    // counted along its rows: their records lie together in the row list, while a search in every
    // column's record touches memory spread over the image's height. All 0 without a row list.
    void GetColumnProfileAlongRows(const TShortRect& rect, int16_t* buffer) const;
    // GetColumnProfile counted along the rows whatever the window's shape; 0 without a row list.
    int GetColumnProfileByRows(const TShortRect& rect, int& min, int& max, int& mean, int16_t* buffer) const;

    // Profile scans from the last value toward the first: left + the index of the first value below
    // (at or above) the threshold, left - 1 when there is none, right - 1 for an empty rectangle.
    static int FindLastBelow(int threshold, const TShortRect& rect, const int16_t* profile);
    static int FindLastAtOrAbove(int threshold, const TShortRect& rect, const int16_t* profile);
    // counts[k] = the number of profile positions in [from, min(to, right)) whose value is k or
    // more, for k < bottom - top; 0 (nothing written when bottom < top).
    static int CountProfileLevels(const TShortRect& rect, int from, int to, const int16_t* profile, int16_t* counts);
    // Histogram record: the rectangle, four free words (6: minimum level, 7: reference count), then
    // the counter of value v at word 8 + v; `recordWords` bounds the record. Result the largest
    // counter of the values 2 … height - 1.
    static int ProfileHistogram(const TShortRect& rect, const int16_t* profile, int16_t* record, int recordWords);
    // The profile value of the histogram's peak above the record's minimum level.
    static int FindHistogramPeak(const int16_t* record);
    // Least-squares fits of the profile values 1, 2, … up to the first 0 (as if (0, 0) were a
    // point); the number of points j, or 0 when refused.
    int FitLine(const int16_t* profile, int count, float& slope, float& intercept, float& residual) const;
    int FitQuadratic(const int16_t* profile, int count, float& a, float& b, float& c, float& residual) const;

    // Rectangle growth (right and bottom inclusive).
    int GrowRectSideways(TShortRect& rect) const;
    int GrowRectDown(TShortRect& rect, int runLimit) const;
    // 1 when the rectangle grew to cover its blob and stayed below the size limit both ways.
    int GrowRectToBlob(TShortRect& rect, int sizeLimit) const;
    // Stroke tracing: the longest run in the rectangle, its end gaps bridged below `gapLimit`, then
    // followed through neighbouring columns (rows); ends as (x, y). 0 when the rectangle holds no
    // black run.
    int TraceVerticalStroke(const TShortRect& rect, int gapLimit, int16_t top[2], int16_t bottom[2],
                            const uint16_t* runList = nullptr) const;
    int TraceHorizontalStroke(const TShortRect& rect, int gapLimit, int16_t left[2], int16_t right[2],
                              const uint16_t* runList = nullptr) const;

    void ClipRectToImage(int32_t rect[4]) const;
    TShortRect ClipShortRectToImage(TShortRect rect) const;

    const TPageMetrics& Page() const { return *m_page; }
    const TPageGeometry& Geometry() const { return m_page->geometry; }
    int LargeUnit() const { return m_page->largeUnit; }
    int SmallUnit() const { return m_page->smallUnit; }

private:
    int TraceStroke(bool vertical, const TShortRect& rect, int gapLimit, int16_t first[2], int16_t last[2]) const;
    const uint16_t* RecordOf(const uint16_t* list, int line) const;

    const TPageMetrics* m_page;
    IRecognitionMessages* m_messages;
    TRunBlock m_rows;
    size_t m_rowBytes = 0;
    TRunBlock m_columns;
    size_t m_columnBytes = 0;
};

void SetShortRect(TShortRect& rect, int left, int top, int right, int bottom);
int OffsetShortRect(TShortRect& rect, int dx, int dy);
bool IsShortRectEmpty(const TShortRect& rect);
int ShortRectsOverlapInX(const TShortRect& a, const TShortRect& b);
int IntersectShortRects(TShortRect& destination, const TShortRect& a, const TShortRect& b);
int UnionShortRects(TShortRect& destination, const TShortRect& a, const TShortRect& b);
// The part of `source` inside the page into `destination`: 1, or 0 when it is empty.
int ClipShortRectToPage(const TPageGeometry& page, TShortRect& destination, const TShortRect& source);
// The rectangle grown by dx and dy and clipped to the page; true when nothing was cut off.
bool InflateShortRectInPage(const TPageGeometry& page, TShortRect& rect, int dx, int dy);

// The staff lines of a stave at column sample.x: 0 when a whole end sample was copied, 1 when
// interpolated.
int InterpolateStaffLines(TStaffLineSample& sample, const TStaveRecord& stave);
