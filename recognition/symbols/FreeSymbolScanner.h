#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "recognition/rle/RleImage.h"
#include "recognition/marks/MeasureRepeat.h"

class CDynamicsChecker;
class CFreeNoteLocator;
class CNoteColumnRecognizer;

class CLocContext;
class CRestRecognizer;
class IProgressJob;
struct TStaveTable;

// What one scan found: its blobs and what each recognizer took.
struct TFreeSymbolScan {
    int32_t strips = 0;      // strips segmented
    int32_t blobs = 0;       // blobs after the strips
    int32_t rests = 0;
    int32_t headColumns = 0;
    int32_t arpeggios = 0;
    int32_t dynamics = 0;
    int32_t measureRepeats = 0;
    int32_t pairs = 0;       // pairs of blobs a recognizer accepted
    bool cancelled = false;
};

// Finds the symbols that stand free of stems and beams. The page is cut into strips along the
// staves, each strip into blobs by alternating column and row profiles of the run lists, and
// every blob is offered to the recognizers the flags select; one that a recognizer takes is
// consumed. With the pair pass, neighbouring blobs nobody took are joined and offered again.
class CFreeSymbolScanner {
public:
    static constexpr uint32_t kStaveStrips = 0x1;
    static constexpr uint32_t kOuterStrips = 0x2;
    static constexpr uint32_t kRests = 0x4;
    static constexpr uint32_t kNoteColumns = 0x8;
    static constexpr uint32_t kArpeggios = 0x10;
    static constexpr uint32_t kDynamics = 0x40;
    static constexpr uint32_t kMeasureRepeats = 0x80;
    static constexpr uint32_t kPairPass = 0x4000;
    // The first scan (the strips outside the staves: dynamics and pedals) and the second (all
    // strips: rests, stemless heads, arpeggios and measure repeats).
    static constexpr uint32_t kFirstScan = 0xC042;
    static constexpr uint32_t kSecondScan = ~uint32_t(0x20 | 0x40);

    struct TBlob {
        TShortRect rect;
        bool consumed = false;
    };

    // `context` may be null (no recognizer then stores anything); `sink` only for the second scan.
    CFreeSymbolScanner(const CRleImage* image, const TStaveTable* table, CLocContext* context,
                       CFreeNoteLocator* sink = nullptr);
    ~CFreeSymbolScanner();
    CFreeSymbolScanner(const CFreeSymbolScanner&) = delete;
    CFreeSymbolScanner& operator=(const CFreeSymbolScanner&) = delete;

    void SetFlags(uint32_t flags) { m_flags = flags; }
    uint32_t Flags() const { return m_flags; }

    // The strips, then the blob pass (and the pair pass).
    TFreeSymbolScan Run(IProgressJob* progress);

    // The steps, for the tests. Strip i of 2n + 1 (even: between staves, odd: stave (i - 1) / 2);
    // false when the flags skip it or the page has no such strip.
    bool StripRect(int i, TShortRect& rect, int& fall) const;
    void SegmentStrip(const TShortRect& strip, int fall);
    // Adds a blob, merged with every listed blob it touches (a corner of one inside the other).
    void AddBlob(TShortRect rect);
    const std::vector<TBlob>& Blobs() const { return m_blobs; }
    // The stave nearest to the centre of the rectangle.
    int NearestStave(const TShortRect& rect) const;
    static bool Touch(const TShortRect& a, const TShortRect& b);

private:
    void CutBand(const TShortRect& band);
    void CutRect(const TShortRect& rect);
    void BlobPass(IProgressJob* progress, TFreeSymbolScan& scan);
    void PairPass(IProgressJob* progress, TFreeSymbolScan& scan);
    bool Handle(TShortRect& rect, TFreeSymbolScan& scan);
    bool HandleMeasureRepeat(const TShortRect& rect, TFreeSymbolScan& scan);
    int16_t* Buffer(std::vector<int16_t>& buffer, int size);
    // Inside the page, with both run lists: its profiles can be taken.
    bool Within(const TShortRect& r) const;

    const CRleImage* m_image;
    const TStaveTable* m_table;
    CLocContext* m_context;
    CFreeNoteLocator* m_sink;
    uint32_t m_flags = ~uint32_t(0);
    int32_t m_meanSpace = 0;
    std::vector<int16_t> m_columns;      // column profiles of a strip (a page width)
    std::vector<int16_t> m_bandRows;     // row profiles of a column band
    std::vector<int16_t> m_rectColumns;  // column profiles of a row band
    std::vector<int16_t> m_runRows;      // row profiles of a column run
    std::vector<TBlob> m_blobs;
    // The blobs by the cells of the page they cover (kBlobCell pixels square), so that a new blob
    // meets only its neighbours: the ids of each cell's blobs, the index of each id in m_blobs (-1
    // once merged away) and the id of each blob.
    static constexpr int kBlobCell = 64;
    std::unordered_map<uint32_t, std::vector<int32_t>> m_blobCells;
    std::vector<int32_t> m_blobIndex;
    std::vector<int32_t> m_blobIds;
    void ClearBlobs();
    std::unique_ptr<CRestRecognizer> m_rests;
    std::unique_ptr<CNoteColumnRecognizer> m_noteColumns;
    std::unique_ptr<CDynamicsChecker> m_dynamics;
    CMeasureRepeatRecognizer m_measureRepeat;
};
