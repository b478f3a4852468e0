// A song drawn through the program's painter (tools/omrpages "lyrics": one stave a system, a verse
// under its notes) recognized with text on: the syllables land on their notes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "edit/PropertiesOwner.h"
#include "image/DibImage.h"
#include "image/TiffFile.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/text/TextChunk.h"
#include "fixtures/recognition/driver/RecogTestHost.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PagePath(const std::string& name) { return std::string(qvtest::kPagesDir) + "/" + name; }

// The drawn syllables in the order of their notes ("mer-" goes on with a hyphen).
std::vector<std::string> DrawnSyllables(const std::string& name) {
    std::vector<std::string> syllables;
    std::ifstream in(PagePath(name) + ".txt");
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" text ");
        if (line.rfind("word ", 0) == 0 && at != std::string::npos) syllables.push_back(line.substr(at + 6));
    }
    return syllables;
}

// A verse of a staff of the only part, event by event, column by column.
std::vector<std::string> ReadSyllables(const CScore& score, int32_t staff = 0, int32_t verse = 0) {
    std::vector<std::string> syllables;
    const CSystemManager* manager = score.GetPartCount() > 0 ? score.GetPart(0)->GetSystemManager() : nullptr;
    if (manager == nullptr) return syllables;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        const CMeasure* measure = manager->GetSystem(c)->GetMeasure(staff);
        if (measure == nullptr) continue;
        std::vector<CVerticalEventChunk*> events;
        measure->CollectVerticalEvents(events);
        for (const CVerticalEventChunk* event : events)
            for (const CLyricSyllable& syllable : event->GetLyrics())
                if (syllable.GetVerse() == verse && !syllable.GetText().empty())
                    syllables.push_back(syllable.GetText() + (syllable.GetSeparator() == '-' ? "-" : ""));
    }
    return syllables;
}

// How many of `truth` `found` holds in order (their longest common run, gaps allowed).
size_t InOrder(const std::vector<std::string>& truth, const std::vector<std::string>& found) {
    std::vector<std::vector<size_t>> common(truth.size() + 1, std::vector<size_t>(found.size() + 1, 0));
    for (size_t i = 1; i <= truth.size(); ++i)
        for (size_t j = 1; j <= found.size(); ++j)
            common[i][j] = truth[i - 1] == found[j - 1] ? common[i - 1][j - 1] + 1
                                                        : std::max(common[i - 1][j], common[i][j - 1]);
    return common[truth.size()][found.size()];
}

// The free texts of the only part's first staff, column by column.
std::vector<std::string> StaffTexts(const CScore& score) {
    std::vector<std::string> texts;
    const CSystemManager* manager = score.GetPartCount() > 0 ? score.GetPart(0)->GetSystemManager() : nullptr;
    if (manager == nullptr) return texts;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        const CMeasure* measure = manager->GetSystem(c)->GetMeasure(0);
        if (measure == nullptr) continue;
        for (const CMeasureChunk* chunk : measure->GetChunks())
            if (const auto* text = dynamic_cast<const CTextChunk*>(chunk))
                for (const std::string& line : text->GetText().GetLines()) texts.push_back(line);
    }
    return texts;
}

// The dynamics marks of each staff of the only part.
std::vector<size_t> CountDynamics(const CScore& score) {
    const CSystemManager* manager = score.GetPartCount() > 0 ? score.GetPart(0)->GetSystemManager() : nullptr;
    if (manager == nullptr) return {};
    std::vector<size_t> counts(size_t(manager->GetStaffCount()), 0);
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c)
        for (int32_t s = 0; s < manager->GetStaffCount(); ++s)
            if (const CMeasure* measure = manager->GetSystem(c)->GetMeasure(s))
                for (const CMeasureChunk* chunk : measure->GetChunks())
                    counts[size_t(s)] += dynamic_cast<const CDynaSymbolChunk*>(chunk) != nullptr ? 1 : 0;
    return counts;
}

// The codas at the barlines of the only part (a barline two columns share counted once).
size_t CountCodas(const CScore& score) {
    std::set<const CBarlineChunk*> barlines;
    const CSystemManager* manager = score.GetPartCount() > 0 ? score.GetPart(0)->GetSystemManager() : nullptr;
    if (manager == nullptr) return 0;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c)
        for (const bool start : {true, false})
            if (const CBarlineChunk* barline = manager->GetSystem(c)->GetBarline(start)) barlines.insert(barline);
    size_t count = 0;
    for (const CBarlineChunk* barline : barlines)
        for (int j = 0; j < barline->GetJumpCount(); ++j) count += barline->GetJump(j)->GetKind() == CJumpChunk::kCoda;
    return count;
}

struct TRead {
    std::vector<std::string> syllables;
    std::vector<std::string> secondVerse;
    std::vector<std::string> thirdVerse;
    std::vector<std::string> texts;
    size_t dynamics = 0;
    std::vector<size_t> staffDynamics;
    size_t codas = 0;
    size_t right = 0;
};

// The song page recognized with text on (lyrics outside systems off, as the program starts) and
// no lexicon; the syllables are those of the staff given.
TRead ReadSong(const std::vector<std::string>& truth, const std::string& image = PagePath("lyrics_300") + ".tif",
               int32_t staff = 0) {
    CObjectIdCounter counter;
    CScore score;
    score.AttachDocument(nullptr, &counter);
    qvtest::CTestRunHost host(1);
    CRecogList list;
    list.Append(std::make_unique<CRecogItem>("part", 0, std::make_unique<CRecogList>()));
    list.Append(std::make_unique<CRecogItem>(image, 1))->OpenImage();
    CRecogJob job(&score, &list, nullptr);
    IPropertiesOwner options;
    options.CreateInternalSettings(false);
    options.AddBool(kOptionText, false, true);
    job.SetSettings(&options);
    TRead read;
    EXPECT_EQ(job.Recognize(&host), 1);
    job.SetSettings(nullptr);
    read.syllables = ReadSyllables(score, staff);
    read.secondVerse = ReadSyllables(score, staff, 1);
    read.thirdVerse = ReadSyllables(score, staff, 2);
    read.texts = StaffTexts(score);
    read.staffDynamics = CountDynamics(score);
    read.dynamics = std::accumulate(read.staffDynamics.begin(), read.staffDynamics.end(), size_t(0));
    read.codas = CountCodas(score);
    read.right = InOrder(truth, read.syllables);
    return read;
}

// The song page, opened for a test to draw on: null when it is not one 1-bit page.
std::unique_ptr<TDibImageList> OpenSongPage(const std::string& name = "lyrics_300") {
    auto file = OpenTiffFile(PagePath(name) + ".tif");
    if (file == nullptr) return nullptr;
    std::unique_ptr<TDibImageList> pages = ReadTiffPages(file.get());
    if (pages == nullptr || pages->count != 1 || GetDibBitCount(pages->pages[0].get()) != 1) return nullptr;
    return pages;
}

// Reads a page a test drew on, through a file of its own.
TRead ReadDrawnPage(const std::vector<std::string>& truth, TDibImage* page, const std::string& name,
                    int32_t staff = 0) {
    const std::string copy =
        (std::filesystem::temp_directory_path() / ("qv-lyric-" + name + "-" + std::to_string(::getpid()) + ".tif"))
            .string();
    EXPECT_EQ(SaveTiffImage(copy, page, kTiffGroup4), 0);
    TRead read = ReadSong(truth, copy, staff);
    std::filesystem::remove(copy);
    return read;
}

// The syllables read, for a failure's message.
std::string Joined(const std::vector<std::string>& syllables) {
    std::string text;
    for (const std::string& syllable : syllables) text += syllable + " ";
    return text;
}

// Every note under which a syllable stands gets one, in the verse's order, with the hyphens after
// the syllables that go on (a hyphen of small type is two rows thick).
TEST(LyricPageTest, AVerseUnderTheOnlyStaveOfItsSystemsIsReadOntoItsNotes) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_300");
    ASSERT_GE(truth.size(), 24u);
    const TRead read = ReadSong(truth);
    const std::string text = Joined(read.syllables);
    std::printf("lyrics: %zu of %zu syllables right on their notes: %s\n", read.right, truth.size(), text.c_str());
    EXPECT_EQ(read.syllables.size(), truth.size()) << text;
    EXPECT_EQ(std::count(read.syllables.begin(), read.syllables.end(), "hap-"), 2) << text;
    EXPECT_GE(read.right * 100, truth.size() * 70) << text;
}

// The song page with the first system's "Sing" copied onto its lyric line under the whole rest of
// the second measure, where no note stands: the copy is kept as the staff's text, and the verse's
// syllables stay as they are.
TEST(LyricPageTest, AWordOfTheLyricLineUnderNoNoteIsKeptAsText) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_300");
    std::unique_ptr<TDibImageList> pages = OpenSongPage();
    ASSERT_NE(pages, nullptr);
    TDibImage* page = pages->pages[0].get();
    // "Sing" lies in x 465..523, y 549..578 (its "g" included); nothing is drawn in x 1100..1380
    // of those rows.
    auto pixel = [&](int x, int y) { return (GetDibRow(page, y)[x >> 3] >> (7 - (x & 7))) & 1; };
    for (int y = 545; y <= 582; ++y)
        for (int x = 462; x <= 526; ++x) {
            uint8_t& byte = GetDibRow(page, y)[(x + 718) >> 3];
            const uint8_t bit = uint8_t(0x80 >> ((x + 718) & 7));
            byte = pixel(x, y) ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
        }
    const TRead read = ReadDrawnPage(truth, page, "free");
    const std::string text = Joined(read.syllables);
    EXPECT_EQ(read.syllables.size(), truth.size()) << text;
    EXPECT_GE(read.right * 100, truth.size() * 70) << text;
    EXPECT_EQ(std::count(read.syllables.begin(), read.syllables.end(), "Sing"), 2) << text;
    // The title is the page's other text.
    EXPECT_EQ(read.texts, (std::vector<std::string>{"Song", "Sing"})) << text;
}

// The song's verse under the lower stave of a piano, the last stave of every system: the words
// stand under that stave's notes and nearer it than the next system, so they are its lyrics (and
// not text), and the upper stave gets none.
TEST(LyricPageTest, AVerseUnderTheLastStaveOfAPianoSystemIsReadOntoItsNotes) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_piano_300");
    ASSERT_GE(truth.size(), 20u);
    const std::string image = PagePath("lyrics_piano_300") + ".tif";
    const TRead read = ReadSong(truth, image, 1);
    const std::string text = Joined(read.syllables);
    std::printf("lyrics under the piano: %zu of %zu syllables right on their notes: %s\n", read.right, truth.size(),
                text.c_str());
    EXPECT_EQ(read.syllables.size(), truth.size()) << text;
    EXPECT_GE(read.right * 100, truth.size() * 70) << text;
    EXPECT_TRUE(ReadSong(truth, image, 0).syllables.empty());
}

// The second system's verse copied one verse pitch lower makes its second verse; its "song" copied
// two pitches below that stands where an engraver sets a tempo or an expression between systems:
// it is the staff's text, not a third verse.
TEST(LyricPageTest, ALineTwoVersePitchesBelowTheLastVerseIsTextNotAVerse) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_300");
    std::unique_ptr<TDibImageList> pages = OpenSongPage();
    ASSERT_NE(pages, nullptr);
    TDibImage* page = pages->pages[0].get();
    // The verse's ink lies in rows 890..921 ("song" in x 1440..1512); nothing is drawn below it.
    constexpr int kTop = 885, kRows = 42, kPitch = 45;
    const size_t stride = size_t((GetDibWidth(page) + 7) / 8);
    for (int y = kTop; y < kTop + kRows; ++y)
        std::copy_n(GetDibRow(page, y), stride, GetDibRow(page, y + kPitch));
    auto pixel = [&](int x, int y) { return (GetDibRow(page, y)[x >> 3] >> (7 - (x & 7))) & 1; };
    for (int y = kTop; y < kTop + kRows; ++y)
        for (int x = 1430; x < 1520; ++x) {
            uint8_t& byte = GetDibRow(page, y + 3 * kPitch)[x >> 3];
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            byte = pixel(x, y) ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
        }
    const TRead read = ReadDrawnPage(truth, page, "between");
    const std::string text = Joined(read.syllables);
    EXPECT_EQ(read.syllables.size(), truth.size()) << text;
    EXPECT_GE(read.secondVerse.size(), 10u) << testing::PrintToString(read.secondVerse);
    EXPECT_EQ(read.texts, (std::vector<std::string>{"Song", "song"})) << testing::PrintToString(read.texts);
}

// The second system's verse copied one pitch lower makes its second verse, and its last word "days"
// is raised out of both lines to one pitch above the first, under the last note, which neither
// verse then sings: MuseScore sets a later verse there, nearer the stave, where the others leave
// room (verses 3 and 4 of 61g). It is the third verse; the verses below it keep their numbers.
TEST(LyricPageTest, AVerseRaisedAboveTheFirstUnderNotesTheOthersLeaveIsALaterVerse) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_300");
    ASSERT_FALSE(truth.empty());
    ASSERT_EQ(truth.back(), "days");
    std::unique_ptr<TDibImageList> pages = OpenSongPage();
    ASSERT_NE(pages, nullptr);
    TDibImage* page = pages->pages[0].get();
    // The verse's ink lies in rows 890..921 ("days" in x 2360..2440); nothing else is drawn in
    // x 2300..2480 of the rows from 845 down.
    constexpr int kTop = 885, kRows = 42, kPitch = 50, kRaise = 50, kLeft = 2300, kRight = 2480;
    const size_t stride = size_t((GetDibWidth(page) + 7) / 8);
    for (int y = kTop; y < kTop + kRows; ++y)
        std::copy_n(GetDibRow(page, y), stride, GetDibRow(page, y + kPitch));
    auto set = [&](int x, int y, int on) {
        uint8_t& byte = GetDibRow(page, y)[x >> 3];
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        byte = on ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    };
    auto pixel = [&](int x, int y) { return (GetDibRow(page, y)[x >> 3] >> (7 - (x & 7))) & 1; };
    for (int y = kTop; y < kTop + kRows; ++y)
        for (int x = kLeft; x < kRight; ++x) {
            set(x, y - kRaise, pixel(x, y));
            set(x, y, 0);
            set(x, y + kPitch, 0);
        }
    const TRead read = ReadDrawnPage(truth, page, "raised");
    const std::string text = Joined(read.syllables);
    EXPECT_EQ(read.syllables.size(), truth.size() - 1) << text;
    EXPECT_EQ(std::count(read.syllables.begin(), read.syllables.end(), "days"), 1) << text;
    EXPECT_GE(read.secondVerse.size(), 10u) << testing::PrintToString(read.secondVerse);
    EXPECT_EQ(std::count(read.secondVerse.begin(), read.secondVerse.end(), "days"), 0)
        << testing::PrintToString(read.secondVerse);
    EXPECT_EQ(read.thirdVerse, (std::vector<std::string>{"days"})) << testing::PrintToString(read.thirdVerse);
}

// "(100,-160)" in LilyPond's small serif, cut out of a scanned page (digit tops in row 1, the
// baseline under row 29, the comma's tail to row 35).
const std::vector<std::string> kNumberCutout = {
    "..........#......................................................................................................................................................................#..................",
    "........##...............##.................#######................#######............................................##...................#######.............#######...........##.................",
    ".......##..............####................##....###..............##....###.........................................####.................###.....###..........##....###...........##................",
    "......##............#######...............##......###............##......###.....................................#######...............####......####........##......###...........##...............",
    "......##..........#########..............##........###..........##........###..................................#########...............###.......####.......##........###...........##..............",
    ".....##................####.............###.........###........###.........###......................................####..............###.......#####......###.........###..........###.............",
    "....###.................###.............###.........###........###.........###.......................................###.............####........####......###.........###...........##.............",
    "....###.................###............###..........###.......###..........###.......................................###.............###.........###......###..........###...........###............",
    "...###..................###............###..........####......###..........####......................................###............####..................###..........####..........###............",
    "...###..................###............###...........###......###...........###......................................###............####..................###...........###...........###...........",
    "...###..................###...........####...........###.....####...........###......................................###............###..................####...........###...........###...........",
    "..####..................###...........####...........###.....####...........###......................................###............###..................####...........###...........###...........",
    "..###...................###...........####...........###.....####...........###......................................###...........####....######........####...........###...........###...........",
    "..###...................###...........####...........####....####...........####.....................................###...........####..##########......####...........####..........####..........",
    "..###...................###...........####...........####....####...........####.....................................###...........####.##.....#####.....####...........####..........####..........",
    "..###...................###...........####...........####....####...........####.....................................###...........######.......#####....####...........####..........####..........",
    "..###...................###...........####...........####....####...........####.....................................###...........#####.........####....####...........####..........####..........",
    "..###...................###...........####...........###.....####...........###......................................###...........#####.........####....####...........###...........####..........",
    "..###...................###...........####...........###.....####...........###................#########.............###...........####...........####...####...........###...........####..........",
    "..###...................###...........####...........###.....####...........###................#########.............###...........####...........####...####...........###...........####..........",
    "..###...................###............###...........###......###...........###................#########.............###...........####...........####....###...........###...........###...........",
    "..####..................###............###..........####......###..........####......................................###............###...........####....###..........####...........###...........",
    "...###..................###............###..........###.......###..........###.......................................###............###...........###.....###..........###............###...........",
    "...###..................###.............###.........###........###.........###.......................................###............####.........####......###.........###............###...........",
    "...###..................###.............###.........###........###.........###.......................................###.............###.........####......###.........###...........###............",
    "....###.................###..............##........###..........##........###........###.............................###.............###.........###........##........###............###............",
    "....###................####..............###......###...........###......###........#####...........................####..............###.......###.........###......###.............##.............",
    ".....##..........################.........###....###.............###....###.........#####.....................################.........###.....###...........###....###.............###.............",
    "......##.........################...........#######................#######...........#####....................################...........########..............#######..............##..............",
    "......##................................................................................#..........................................................................................##...............",
    ".......##...............................................................................#.........................................................................................##................",
    "........##..............................................................................#........................................................................................##.................",
    "..........#............................................................................#.........................................................................................#..................",
    "......................................................................................##............................................................................................................",
    ".....................................................................................##.............................................................................................................",
    "....................................................................................##..............................................................................................................",
};

// A number of its own, without a letter, is text: on the lyric line under the whole rest of the
// second measure, where no note takes it as a syllable, and on the title's band left of "Song".
TEST(LyricPageTest, ANumberAloneOnALyricOrFreeLineIsKeptAsText) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_300");
    struct TCase {
        const char* where;
        int left, top;
    };
    for (const TCase& c : {TCase{"lyric line", 1120, 543}, TCase{"title band", 300, 240}}) {
        SCOPED_TRACE(c.where);
        std::unique_ptr<TDibImageList> pages = OpenSongPage();
        ASSERT_NE(pages, nullptr);
        TDibImage* page = pages->pages[0].get();
        // Nothing but the page's specks is drawn where the number goes (white as the page's corner).
        const bool white = GetDibRow(page, 0)[0] >> 7;
        int specks = 0;
        for (size_t y = 0; y < kNumberCutout.size(); ++y)
            for (size_t x = 0; x < kNumberCutout[y].size(); ++x) {
                uint8_t& byte = GetDibRow(page, c.top + int(y))[(c.left + int(x)) >> 3];
                const uint8_t bit = uint8_t(0x80 >> ((c.left + int(x)) & 7));
                specks += ((byte & bit) != 0) != white;
                if (kNumberCutout[y][x] == '#') byte = white ? uint8_t(byte & ~bit) : uint8_t(byte | bit);
            }
        ASSERT_LE(specks, 8);
        const TRead read = ReadDrawnPage(truth, page, "number");
        const std::string text = Joined(read.syllables);
        EXPECT_EQ(read.syllables.size(), truth.size()) << text;
        EXPECT_GE(read.right * 100, truth.size() * 70) << text;
        EXPECT_NE(std::find(read.texts.begin(), read.texts.end(), "(100,-160)"), read.texts.end())
            << testing::PrintToString(read.texts);
    }
}

// An upright "p" of a lyric font (MuseScore's, cut out of a scanned page: the bowl's foot in row
// 20, the descender to row 30).
const std::vector<std::string> kUprightP = {
    "....##....#####.......",
    ".#####..#########.....",
    "######.###########....",
    "..######.....######...",
    "..#####.......#####...",
    "..####.........#####..",
    "..####.........#####..",
    "..####..........####..",
    "..####..........####..",
    "..####..........####..",
    "..####..........####..",
    "..####..........####..",
    "..####..........####..",
    "..####..........####..",
    "..####..........###...",
    "..####..........###...",
    "..####.........####...",
    "..####.........###....",
    "..#####.......###.....",
    "..#######....###......",
    "..####.########.......",
    "..####................",
    "..####................",
    "..####................",
    "..####................",
    "..####................",
    "..####................",
    "..####................",
    "..####................",
    ".######...............",
    "##########............",
};

// A "p" on the lyric line, under the whole rest of the second measure, is a word of the verse's
// type, not a dynamic: a dynamic is printed in italics.
TEST(LyricPageTest, AnUprightPOnTheLyricLineIsNoDynamic) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_300");
    std::unique_ptr<TDibImageList> pages = OpenSongPage();
    ASSERT_NE(pages, nullptr);
    TDibImage* page = pages->pages[0].get();
    const bool white = GetDibRow(page, 0)[0] >> 7;
    // Its foot on the verse's baseline (row 572).
    constexpr int kLeft = 1150, kTop = 552;
    for (size_t y = 0; y < kUprightP.size(); ++y)
        for (size_t x = 0; x < kUprightP[y].size(); ++x) {
            if (kUprightP[y][x] != '#') continue;
            uint8_t& byte = GetDibRow(page, kTop + int(y))[(kLeft + int(x)) >> 3];
            const uint8_t bit = uint8_t(0x80 >> ((kLeft + int(x)) & 7));
            byte = white ? uint8_t(byte & ~bit) : uint8_t(byte | bit);
        }
    const TRead read = ReadDrawnPage(truth, page, "upright-p");
    const std::string text = Joined(read.syllables);
    EXPECT_EQ(read.dynamics, 0u);
    EXPECT_EQ(read.syllables.size(), truth.size()) << text;
    EXPECT_GE(read.right * 100, truth.size() * 70) << text;
}

// A cut-out of the test sources (a binary PBM) placed on a page.
struct TPlacedCutout {
    std::string name;
    int left, top;
};

// A blank song page with cut-outs at their places.
std::unique_ptr<TDibImageList> PageWithCutouts(const std::vector<TPlacedCutout>& placed) {
    std::unique_ptr<TDibImageList> pages = OpenSongPage();
    if (pages == nullptr) return nullptr;
    TDibImage* page = pages->pages[0].get();
    const bool white = GetDibRow(page, 0)[0] >> 7;
    const size_t stride = size_t((GetDibWidth(page) + 7) / 8);
    for (int y = 0; y < GetDibHeight(page); ++y) std::fill_n(GetDibRow(page, y), stride, white ? 0xff : 0);
    for (const TPlacedCutout& p : placed) {
        qvtest::TCutout cutout;
        if (!qvtest::ReadCutout(std::string(qvtest::kSourceDir) + "/tests/recognition/text/" + p.name, cutout)) return nullptr;
        for (int y = 0; y < cutout.height; ++y)
            for (int x = 0; x < cutout.width; ++x) {
                if (!cutout.Black(x, y)) continue;
                uint8_t& target = GetDibRow(page, p.top + y)[(p.left + x) >> 3];
                const uint8_t bit = uint8_t(0x80 >> ((p.left + x) & 7));
                target = white ? uint8_t(target & ~bit) : uint8_t(target | bit);
            }
    }
    return pages;
}

// A blank song page with a cut-out at (left, top).
std::unique_ptr<TDibImageList> PageWithCutout(const std::string& name, int left, int top) {
    return PageWithCutouts({{name, left, top}});
}

// The last two measures of a LilyPond page, cut out of its scan: a segno over the barline, a coda
// over the last measure, and the verse "segno coda" under its two notes. The verse's "coda" is a
// syllable like "segno": the page has one coda, the sign.
TEST(LyricPageTest, AVerseWordNamingAJumpIsASyllable) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("coda-lyric-cutout.pbm", 800, 400);
    ASSERT_NE(pages, nullptr);
    const std::vector<std::string> truth = {"segno", "coda"};
    const TRead read = ReadDrawnPage(truth, pages->pages[0].get(), "coda");
    EXPECT_EQ(read.syllables, truth);
    EXPECT_EQ(read.codas, 1u);
}

// A MuseScore system cut out of its scan, the verse "a b c d‿e f‿gh" under its four whole notes.
// The reader takes the serif "f" before the elision for an italic one; a lone letter's slant says
// too little, and on a verse it is a syllable, not a dynamic.
TEST(LyricPageTest, ALoneLetterOfAVerseIsNoDynamic) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("elision-f-cutout.pbm", 300, 400);
    ASSERT_NE(pages, nullptr);
    const TRead read = ReadDrawnPage({"a", "b", "c", "d", "e", "f", "gh"}, pages->pages[0].get(), "elision");
    EXPECT_EQ(read.dynamics, 0u);
    EXPECT_GE(read.syllables.size(), 3u) << Joined(read.syllables);
}

// The same system: the words set under one note, "b c" (a space between), "d‿e" and "f‿gh" (the
// elision's tie lost to the reader, the whole note's head between the words), are that note's
// syllable, the words joined by a no-break space; read one by one, the second took the note from
// the first, and "d", "e" and "f", each beside the head, found no note.
TEST(LyricPageTest, WordsUnderOneNoteAreOneSyllable) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("elision-f-cutout.pbm", 300, 400);
    ASSERT_NE(pages, nullptr);
    const std::vector<std::string> truth = {"a", "b\xA0" "c", "d\xA0" "e", "f\xA0" "gh"};
    const TRead read = ReadDrawnPage(truth, pages->pages[0].get(), "elision-words");
    EXPECT_EQ(read.syllables, truth);
}

// The first measure of a LilyPond page, cut out of its scan: "molto" in italics under the "f" below
// the stave, then the verses "1. Adagio molto↓" and "2. long=100 f". The direction's line of one
// word, over a note the verses sing, is the staff's text; the verses are numbered from the first
// line of lyrics.
TEST(LyricPageTest, ADirectionWordOverTheVersesIsNoVerse) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("direction-over-verse-cutout.pbm", 300, 300);
    ASSERT_NE(pages, nullptr);
    const TRead read = ReadDrawnPage({"Adagio", "molto"}, pages->pages[0].get(), "direction-over-verse");
    EXPECT_EQ(read.syllables, (std::vector<std::string>{"Adagio", "molto"}));
    EXPECT_EQ(std::count(read.secondVerse.begin(), read.secondVerse.end(), "f"), 1) << Joined(read.secondVerse);
    EXPECT_NE(std::find(read.texts.begin(), read.texts.end(), "molto"), read.texts.end())
        << testing::PrintToString(read.texts);
}

// The same measure over a second system (the elision's, its notes elsewhere, its stave nearer the
// second verse than the first system's stave is): the verse lines of the first system are measured
// against the notes of their own stave, not the next system's, the second verse from the first, and
// the second verse's lone "f" is its syllable, not a dynamic: the stave's one dynamic is the bold f
// over "molto".
TEST(LyricPageTest, AVerseIsMeasuredAgainstTheNotesOfItsOwnStave) {
    std::unique_ptr<TDibImageList> pages =
        PageWithCutouts({{"direction-over-verse-cutout.pbm", 300, 300}, {"elision-f-cutout.pbm", 1000, 800}});
    ASSERT_NE(pages, nullptr);
    const TRead read = ReadDrawnPage({"Adagio", "molto"}, pages->pages[0].get(), "two-systems");
    EXPECT_EQ(std::count(read.secondVerse.begin(), read.secondVerse.end(), "f"), 1) << Joined(read.secondVerse);
    EXPECT_EQ(read.staffDynamics, (std::vector<size_t>{1})) << testing::PrintToString(read.staffDynamics);
}

// The third measure of that page: the verses "ppp↓ - to" and "cresc. - fff↓" under a "ppp" and an
// "fff". The verse's "cresc." with the hyphen after it is its syllable, not a crescendo word.
TEST(LyricPageTest, AVerseWordBeforeItsHyphenIsASyllable) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("verse-hyphen-cutout.pbm", 300, 300);
    ASSERT_NE(pages, nullptr);
    const TRead read = ReadDrawnPage({"ppp-", "to"}, pages->pages[0].get(), "verse-hyphen");
    ASSERT_FALSE(read.secondVerse.empty()) << Joined(read.syllables);
    EXPECT_EQ(read.secondVerse.front(), "cresc.-") << Joined(read.secondVerse);
}

// The lower stave of a LilyPond piano system, cut out of its scan: "1. TRALALI JA!" under its four
// notes, the first three syllables set without hyphens as close as letters. Each lands on its note;
// read as one word, "TRALALI" took the first note alone.
TEST(LyricPageTest, SyllablesSetAsCloseAsLettersLandOnTheirNotes) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("close-syllables-cutout.pbm", 300, 300);
    ASSERT_NE(pages, nullptr);
    const std::vector<std::string> truth = {"TRA-", "LA-", "LI"};
    const TRead read = ReadDrawnPage(truth, pages->pages[0].get(), "close-syllables");
    ASSERT_GE(read.syllables.size(), truth.size()) << Joined(read.syllables);
    EXPECT_EQ(std::vector<std::string>(read.syllables.begin(), read.syllables.begin() + 3), truth)
        << Joined(read.syllables);
}

// The last measure of a MuseScore page, cut out of its scan: the verse "1/2/1 1/3/0 1/3/1 empty"
// under its four notes. The "mp" read inside "empty" is dropped as a mark; the word, its ink mostly
// painted out as that mark's, is still the last note's syllable, not music read as letters.
TEST(LyricPageTest, AWordAroundADroppedMarkIsASyllable) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("word-around-mark-cutout.pbm", 300, 300);
    ASSERT_NE(pages, nullptr);
    const std::vector<std::string> truth = {"1/2/1", "1/3/0", "1/3/1", "empty"};
    const TRead read = ReadDrawnPage(truth, pages->pages[0].get(), "word-around-mark");
    EXPECT_EQ(read.syllables, truth) << Joined(read.syllables);
    EXPECT_EQ(read.dynamics, 0u);
}

// A LilyPond system of an office scan, cut out: verse 1 "Verse1A Chorus1A AnotherChorus1A 1B
// Verse1C Chorus1D" under its six notes, set close. The reader parts "Verse" from "1A" at the wide
// gap before the "1"; the part under no note goes on its word, not into a text of its own.
TEST(LyricPageTest, AWordPartedByTheReaderStaysOneSyllable) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("parted-words-cutout.pbm", 300, 300);
    ASSERT_NE(pages, nullptr);
    const std::vector<std::string> truth = {"Verse1A", "Chorus1A", "AnotherChorus1A", "1B", "Verse1C", "Chorus1D"};
    const TRead read = ReadDrawnPage(truth, pages->pages[0].get(), "parted-words");
    EXPECT_EQ(read.syllables, truth) << Joined(read.syllables);
    EXPECT_EQ(read.secondVerse, (std::vector<std::string>{"Chorus2A", "2B", "Chorus2C"})) << Joined(read.secondVerse);
    EXPECT_TRUE(read.texts.empty()) << testing::PrintToString(read.texts);
}

// A MuseScore measure cut out of its scan, three verses under its four notes: "1.Tra", "2.-4./5. tra"
// and "6., 7.TRA" before "la - la, ja!". The lists of verses before the second and third verses'
// first syllables are those syllables' texts, not texts of the staff.
TEST(LyricPageTest, AListOfVersesBeforeTheFirstSyllableIsItsText) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("verse-list-cutout.pbm", 300, 300);
    ASSERT_NE(pages, nullptr);
    const TRead read = ReadDrawnPage({"1.Tra-", "la-", "la,", "ja!"}, pages->pages[0].get(), "verse-list");
    ASSERT_FALSE(read.secondVerse.empty()) << Joined(read.syllables);
    ASSERT_FALSE(read.thirdVerse.empty()) << Joined(read.secondVerse);
    EXPECT_EQ(read.secondVerse.front(), "2.-4./5.\xA0tra-") << Joined(read.secondVerse);
    EXPECT_EQ(read.thirdVerse.front(), "6.,\xA0" "7.TRA-") << Joined(read.thirdVerse);
    EXPECT_TRUE(read.texts.empty()) << testing::PrintToString(read.texts);
}

// Two measures of a MuseScore page, cut out of its scan: a whole note, then a whole rest with the
// directions "(-50,-100) bold, medium ↓" and "(0,-120) bold, large ↓" set under the stave. A rest
// sings nothing: the words under it are the staff's texts, not syllables.
TEST(LyricPageTest, AWordUnderARestIsNoSyllable) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("text-under-rest-cutout.pbm", 300, 300);
    ASSERT_NE(pages, nullptr);
    const TRead read = ReadDrawnPage({}, pages->pages[0].get(), "text-under-rest");
    EXPECT_TRUE(read.syllables.empty()) << Joined(read.syllables);
    EXPECT_TRUE(read.secondVerse.empty()) << Joined(read.secondVerse);
    EXPECT_NE(std::find(read.texts.begin(), read.texts.end(), "(-50,-100) bold, medium"), read.texts.end())
        << testing::PrintToString(read.texts);
}

// The head of a MuseScore page, cut out of its scan: the page number "2" stands well above the
// only stave, which holds a whole rest. A bare number is no text near a stave (a measure number),
// but in the page's head it is a credit.
TEST(LyricPageTest, ANumberInThePagesHeadIsText) {
    std::unique_ptr<TDibImageList> pages = PageWithCutout("page-number-cutout.pbm", 300, 200);
    ASSERT_NE(pages, nullptr);
    const TRead read = ReadDrawnPage({}, pages->pages[0].get(), "page-number");
    EXPECT_EQ(read.texts, (std::vector<std::string>{"2"}));
}

// An "f" of MuseScore's serif text type, cut out of a scanned page (31 rows); the text reader takes
// it for an italic one, so it reads as a dynamic.
const std::vector<std::string> kTextF = {
    "........#######..",
    ".......##...#####",
    "......##.....####",
    ".....###.....####",
    ".....###.........",
    ".....###.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    ".############....",
    "#############....",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "....####.........",
    "...######........",
    "############.....",
};

// A dynamic in the gap between the two staves of a piano system stands under the upper stave and
// is its mark, also when it lies nearer the lower one; only more than twice as far from the upper
// stave as from the lower it is the lower's. (The gap runs from row 475 to 603.)
TEST(LyricPageTest, ATextDynamicBetweenThePianoStavesIsTheUpperOnes) {
    const std::vector<std::string> truth = DrawnSyllables("lyrics_piano_300");
    const struct {
        const char* name;
        int top;
        size_t staff;
    } cases[] = {
        {"nearer the lower stave", 540, 0},      // 66 under the upper, 33 over the lower
        {"close over the lower stave", 560, 1},  // 86 and 13
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TDibImageList> pages = OpenSongPage("lyrics_piano_300");
        ASSERT_NE(pages, nullptr);
        TDibImage* page = pages->pages[0].get();
        const bool white = GetDibRow(page, 0)[0] >> 7;
        auto black = [&](int x, int y) { return bool((GetDibRow(page, y)[x >> 3] >> (7 - (x & 7))) & 1) != white; };
        // The first place of the gap where the mark meets no note, stem or beam.
        const int width = int(kTextF[0].size()), height = int(kTextF.size());
        int left = 400;
        for (bool clear = false; !clear && left < 2200; left += clear ? 0 : 8) {
            clear = true;
            for (int y = c.top - 4; y < c.top + height + 4 && clear; ++y)
                for (int x = left - 4; x < left + width + 4 && clear; ++x) clear = !black(x, y);
        }
        ASSERT_LT(left, 2200);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (kTextF[size_t(y)][size_t(x)] != '#') continue;
                uint8_t& byte = GetDibRow(page, c.top + y)[(left + x) >> 3];
                const uint8_t bit = uint8_t(0x80 >> ((left + x) & 7));
                byte = white ? uint8_t(byte & ~bit) : uint8_t(byte | bit);
            }
        const TRead read = ReadDrawnPage(truth, page, "f", 1);
        ASSERT_EQ(read.staffDynamics.size(), 2u);
        EXPECT_EQ(read.dynamics, 1u) << testing::PrintToString(read.staffDynamics);
        EXPECT_EQ(read.staffDynamics[c.staff], 1u) << left << " " << testing::PrintToString(read.staffDynamics);
    }
}

}  // namespace
