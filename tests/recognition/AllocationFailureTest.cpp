#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "edit/ObjectIdCounter.h"
#include "edit/PropertiesOwner.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/locate/LocContext.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/recognition/driver/StageTestSupport.h"
#include "tests/support/TestPaths.h"

// The test executable's allocator: the first allocation of an armed size fails.
namespace {
std::atomic<size_t> g_failingSize{0};

void* Allocate(size_t size, bool nothrow) {
    size_t armed = size;
    if (size != 0 && g_failingSize.compare_exchange_strong(armed, 0)) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
}

// Over-aligned types (the stave record) come through here: aligned_alloc wants a multiple of the
// alignment, and its memory is released by free.
void* AllocateAligned(size_t size, std::align_val_t alignment, bool nothrow) {
    size_t armed = size;
    if (size != 0 && g_failingSize.compare_exchange_strong(armed, 0)) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    const size_t a = size_t(alignment), rounded = (std::max<size_t>(size, 1) + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    if (nothrow) return nullptr;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) { return Allocate(size, false); }
void* operator new[](size_t size) { return Allocate(size, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, true); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void* operator new(size_t size, std::align_val_t a) { return AllocateAligned(size, a, false); }
void* operator new[](size_t size, std::align_val_t a) { return AllocateAligned(size, a, false); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a, true);
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a, true);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using qvtest::TPageBitmap;

// Every work buffer of the staff finding that cannot be obtained ends the page with its message
// (or, for the re-measuring of the ends, keeps the traced staves), never with a crash.
TEST(AllocationFailureTest, AFailedBufferEndsThePageWithItsMessage) {
    TPageBitmap page(2100, 1200);  // run blocks of 158,400 bytes; end profile of 4,200 bytes
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 5; ++k) page.Fill(150, 200 + 300 * s + 20 * k, 1850, 203 + 300 * s + 20 * k);
    TBitmapInfoHeader header{};
    header.biWidth = 2100;
    header.biHeight = 1200;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
    struct TCase {
        size_t size;
        int message, caption, result, staves;
    } cases[] = {
        {158400, 24647, 24642, 0, 0},          // row run block
        {sizeof(TStaveTable), 24643, 0, 0, 0},  // stave table
        {sizeof(TBarlineTable), 24643, 0, 0, 0},  // barline table
        {sizeof(TLineList), 24649, 24648, 0, 0},
        {37 * sizeof(TStaveCandidate), 24643, 0, 0, 0},  // candidate store
        {2 * kSmallProjectionValues, 24643, 0, 0, 0},    // end searches' profile
        {2 * 2100, 24649, 24648, 1, 3},                   // end re-measuring: traced ends kept
    };
    for (const TCase& t : cases) {
        qvtest::TMessageLog log;
        CPageRecognizer recognizer(&log);
        ASSERT_EQ(recognizer.SetPage(header), 1);
        g_failingSize = t.size;
        const int result = recognizer.PrepareImage(page.bits.data());
        const bool failed = g_failingSize == 0;
        g_failingSize = 0;
        ASSERT_TRUE(failed) << t.size;
        EXPECT_EQ(result, t.result) << t.size;
        ASSERT_EQ(log.entries.size(), 1u) << t.size;
        EXPECT_EQ(log.entries[0].textId, t.message) << t.size;
        EXPECT_EQ(log.entries[0].captionId, t.caption) << t.size;
        EXPECT_EQ(recognizer.StaveTable() ? recognizer.StaveTable()->staveCount : 0, t.staves) << t.size;
    }
}

// A stave record that cannot be had throws the locator's memory error and leaves its slot empty;
// the next request makes it.
TEST(AllocationFailureTest, AStaveRecordThatCannotBeHadThrows) {
    CLocContext context(nullptr, nullptr, nullptr);
    g_failingSize = sizeof(CStaveRecord);
    EXPECT_THROW(context.GetStave(2), CLocExc_NoMemory);
    const bool failed = g_failingSize == 0;
    g_failingSize = 0;
    ASSERT_TRUE(failed);
    EXPECT_EQ(context.AllocatedStaves(), 0);
    context.GetStave(2);
    EXPECT_EQ(context.AllocatedStaves(), 1);
}

// With option 531 on the layout analyzer finds the staves: the projection finder's candidate store
// and end-search buffer are never asked for; with it off they are.
TEST(AllocationFailureTest, TheOptionChoosesTheFinderAndItsBuffers) {
    TPageBitmap page(2100, 1200);
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < 5; ++k) page.Fill(150, 200 + 300 * s + 20 * k, 1850, 203 + 300 * s + 20 * k);
    TBitmapInfoHeader header{};
    header.biWidth = 2100;
    header.biHeight = 1200;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
    for (const bool on : {true, false}) {
        IPropertiesOwner settings;
        settings.CreateInternalSettings(false);
        settings.AddBool(kOptionLayoutAnalyzer, false, on);
        CPageRecognizer recognizer;
        recognizer.SetSettings(&settings);
        ASSERT_EQ(recognizer.SetPage(header), 1);
        g_failingSize = 37 * sizeof(TStaveCandidate);
        const int result = recognizer.PrepareImage(page.bits.data());
        const bool asked = g_failingSize == 0;
        g_failingSize = 0;
        EXPECT_EQ(asked, !on) << on;
        EXPECT_EQ(result, on ? 1 : 0) << on;
        EXPECT_EQ(recognizer.StaveTable()->staveCount, on ? 3 : 0) << on;
    }
}

}  // namespace

namespace {

// The barline pass's profile buffer (16 bytes per byte of a row) that cannot be had ends the page
// with message 24646.
TEST(AllocationFailureTest, TheBarlineProfileBufferEndsThePage) {
    TPageBitmap page(2100, 1200);  // stride 264: a buffer of 4,224 bytes
    for (int k = 0; k < 5; ++k) page.Fill(150, 200 + 20 * k, 1850, 203 + 20 * k);
    TBitmapInfoHeader header{};
    header.biWidth = 2100;
    header.biHeight = 1200;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
    qvtest::TMessageLog log;
    CPageRecognizer recognizer(&log);
    ASSERT_EQ(recognizer.SetPage(header), 1);
    ASSERT_EQ(recognizer.PrepareImage(page.bits.data()), 1);
    g_failingSize = 16 * 264;
    const int result = recognizer.BarlineFinder().GetBarlines();
    const bool failed = g_failingSize == 0;
    g_failingSize = 0;
    ASSERT_TRUE(failed);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].textId, 24646);
    EXPECT_EQ(log.entries[0].text, "Get barlines: Not enough memory");
    EXPECT_EQ(log.entries[0].captionId, 24642);
    EXPECT_EQ(recognizer.BarlineFinder().GetBarlines(), 1);  // the next attempt has its buffer
}

}  // namespace

namespace {

// A run host whose stages report into a log.
class CLoggingRunHost : public qvtest::CTestRunHost {
public:
    CLoggingRunHost() : CTestRunHost(1) {}
    IRecognitionMessages* GetMessages() override { return &log; }
    qvtest::TMessageLog log;
};

// A page whose barline pass cannot have its buffer is reported and left out; the pages around it
// are recognized. The 200 dpi page is 1,700 pixels wide: a buffer of 16 x 216 bytes, a size the
// 300 dpi pages never ask for.
TEST(AllocationFailureTest, APageWithoutBarlinesIsLeftOutOfTheRun) {
    const auto page = [](const char* name) { return std::string(qvtest::kPagesDir) + "/" + name + ".tif"; };
    CRecogList list;
    list.Append(std::make_unique<CRecogItem>("A", 0, std::make_unique<CRecogList>()));
    for (const char* name : {"single_300", "grand_200", "grand_300"})
        list.Append(std::make_unique<CRecogItem>(page(name), 1))->OpenImage();
    CObjectIdCounter counter;
    CScore score;
    score.AttachDocument(nullptr, &counter);
    CLoggingRunHost host;
    g_failingSize = 16 * 216;
    CRecogJob job(&score, &list, nullptr, {});
    const int result = job.Recognize(&host);
    const bool failed = g_failingSize == 0;
    g_failingSize = 0;
    ASSERT_TRUE(failed);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(host.log.entries.size(), 1u);
    EXPECT_EQ(host.log.entries[0].textId, 24646);
    ASSERT_EQ(host.prompts.size(), 1u);
    EXPECT_EQ(host.prompts[0], "WARNING: Recognition failed for page grand_200.tif, p. 1");
    EXPECT_EQ(host.pagesDone, 2);
    ASSERT_EQ(score.GetPartCount(), 1);
    EXPECT_EQ(score.GetPart(0)->GetPageTemplates().pageFormats.size(), 2u);
    EXPECT_EQ(score.GetPart(0)->GetSystemManager()->GetRegularStaffCount(), 2);
}

}  // namespace

namespace {

// The symbol stage's work memory: frames sized by the largest barline list of any stave (12
// entries on the second stave: 15 frames of 7,800 bytes), then the stroke buffers. A failure shows
// its message and fails the page with nothing located in the score.
TEST(AllocationFailureTest, SymbolStageMemory) {
    struct TCase {
        size_t size;
        int message;
        const char* text;
    } cases[] = {
        {117000, 24657, "RecognizeSigns: Not enough memory."},
        {204800, 24656, "RecognizeChords: Not enough memory."},
        {206848, 24656, "RecognizeChords: Not enough memory."},
    };
    for (const TCase& c : cases) {
        qvtest::TStageFixture f(2, 2);
        TBarlineList& list = f.recognizer.Barlines()->lists[1];
        list.Count() = 12;
        for (int j = 1; j < 12; ++j) list.records[j] = {int16_t(60 + 40 * j), 160, int16_t(63 + 40 * j), 240, 2};
        f.AddClef(0);
        g_failingSize = c.size;
        const int result = f.Run();
        const bool asked = g_failingSize == 0;
        g_failingSize = 0;
        EXPECT_TRUE(asked) << c.size;
        EXPECT_EQ(result, 0) << c.size;
        ASSERT_EQ(f.messages.entries.size(), 1u) << c.size;
        EXPECT_EQ(f.messages.entries[0].textId, c.message);
        EXPECT_EQ(f.messages.entries[0].text, c.text);
        EXPECT_EQ(f.messages.entries[0].captionId, 24642);
        EXPECT_EQ(f.ClefChunks(), 0);
        EXPECT_EQ(f.progress.closed, 1);
        EXPECT_EQ(f.recognizer.LocContext().Clefs().GetCount(), 0);
    }
}

}  // namespace

namespace {

// A 600 x 400 page at 300 dpi (30,400 bytes, a row run block of 15,200) of two staves far enough
// apart for the specks to be cleaned, with a pinholed blot and a lone speck.
struct TSpeckPage {
    TPageBitmap bitmap{600, 400};
    TBitmapInfoHeader header{};
    TSpeckPage() {
        for (const int top : {40, 200})
            for (int l = 0; l < 5; ++l) bitmap.Fill(40, top + l * 20, 560, top + l * 20 + 3);
        bitmap.Fill(500, 340, 505, 345);
        bitmap.Set(502, 342, false);
        bitmap.Set(530, 360, true);
        header.biWidth = 600;
        header.biHeight = 400;
        header.biBitCount = 1;
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
    }
    bool InkAt(int x, int y) const {
        const uint8_t b = bitmap.bits[size_t(399 - y) * bitmap.geometry.stride + size_t(x >> 3)];
        return (b & (0x80 >> (x & 7))) == 0;
    }
};

// The speck page recognized with the first allocation of a size failing: whether one failed, the
// result and the messages.
struct TSpeckRun {
    explicit TSpeckRun(size_t failingSize) {
        TRecogPage page;
        page.image = &speckPage.header;
        page.bits = speckPage.bitmap.bits.data();
        g_failingSize = failingSize;
        result = recognizer.RecognizePage(page, nullptr, fixture.builder.get());
        failed = g_failingSize == 0;
        g_failingSize = 0;
    }
    size_t PageCount() const { return fixture.score.GetPart(0)->GetPageTemplates().pageFormats.size(); }

    TSpeckPage speckPage;
    qvtest::TMessageLog log;
    TBuilderFixture fixture;
    CPageRecognizer recognizer{&log};
    int result = 0;
    bool failed = false;
};

// A cleaned page whose lists cannot be built fails with its one message: it is not prepared
// again from the page as it was.
TEST(AllocationFailureTest, AFailedPrepareOfTheCleanedPageFailsThePage) {
    const TSpeckRun run(15200);
    ASSERT_TRUE(run.failed);
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.log.entries.size(), 1u);
    EXPECT_EQ(run.log.entries[0].textId, kMessageNotEnoughMemory);
    EXPECT_EQ(run.PageCount(), 0u);
}

// Without memory for the driver's copy of the page, the page is still cleaned of its specks,
// judged by the staves of the page as it was.
TEST(AllocationFailureTest, APageWithoutMemoryForItsCopyIsStillCleaned) {
    const TSpeckRun run(30400);
    ASSERT_TRUE(run.failed);
    EXPECT_TRUE(run.log.entries.empty());
    EXPECT_TRUE(run.speckPage.InkAt(502, 342));
    EXPECT_FALSE(run.speckPage.InkAt(530, 360));
    EXPECT_EQ(run.PageCount(), 1u);
}

}  // namespace
