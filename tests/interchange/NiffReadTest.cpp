/*
 * Builds small NIFF files in memory and checks what CNiffRead makes of them: which images it
 * loads, which it refuses and with which code, and what its cursors, rectangles and tag lookups
 * return. The builders nest as the format does: chunks go into staff lists, staves into systems,
 * systems into pages and the data list, and Form joins that list with a setup list. A test varies
 * or spoils one piece of this tree, passes the bytes to Load, and opens a cursor only after Load
 * has answered kOk. The last test goes through a file on disk and OpenFile, with a sink catching
 * the message boxes.
 */
#include "interchange/niff/NiffRead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "interchange/niff/NiffFormat.h"
#include "fixtures/interchange/NiffBytes.h"
#include "platform/core/MessageBox.h"

namespace {

using namespace niffbytes;
using namespace niff;

// The version field is eight bytes wide and filled up with zeros: "6a" leaves six of them. Blanks
// are copied like any other character, so "6a  " gives a different field, which the refusal test
// relies on.
Bytes Nnfo(const char* version, int standard = 1, int absolute = 300) {
    Bytes text(8, 0);
    for (size_t i = 0; i < 8 && version[i]; ++i) text[i] = uint8_t(version[i]);
    return Chunk("nnfo", Cat({text, {2, uint8_t(standard)}, Be16(absolute), Be16(-1)}));
}
// The length table: the entries the tests' chunks use.
Bytes LengthTable(int partLength = 10) {
    // Each entry is a chunk id and the 32-bit count of fixed bytes before the chunk's tags. The
    // counts have to agree with the builders below: MeasureStart writes 5 fixed bytes and Note 6,
    // so a changed builder needs its entry changed too. Only the part entry varies, because the
    // reader takes the string offset layout from it.
    return Chunk("clt ", Cat({Id("part"), Be32(partLength), Id("pghd"), Be32(0), Id("syhd"), Be32(0), Id("sthd"), Be32(0),
                              Id("tmsl"), Be32(5), Id("note"), Be32(6), Id("stem"), Be32(0), Id("stbl"), Be32(-1)}));
}
// Ten bytes, three 16-bit words and four single bytes, which is the default part length of the
// table.
Bytes Part() { return Chunk("part", Cat({Be16(1), Be16(0), Be16(6), {1, 0xFF, 0xFF, 0}})); }
// The string table holds "Piano" at offset 0 and "Pno." at offset 6, just past the first
// terminator, 11 bytes in all. The extra bytes must be whole chunks or lists, since they are
// placed directly in the setp list.
Bytes SetupList(const Bytes& nnfo, const Bytes& extra = {}) {
    return List("setp", {LengthTable(), nnfo, List("prts", {Part()}), Chunk("stbl", {'P', 'i', 'a', 'n', 'o', 0, 'P', 'n', 'o', '.', 0}),
                         extra});
}
Bytes StaffHeader(int x, int y, int width, int height, int id) {
    return Chunk("sthd", Cat({Place(x, y), Short(kTagWidth, width), Short(kTagHeight, height), Short(kTagPartId, 1),
                              Short(kTagId, id)}));
}
// A measure-start time slice with its place, optionally in a volta ending.
Bytes MeasureStart(int x, int y, int ending = -1) {
    // The place comes first and the ending after it. Any ending from 0 up writes the tag; the
    // default of -1 leaves it out altogether, which is not the same as an ending of 0.
    Bytes tags = Place(x, y);
    if (ending >= 0) tags = Cat({tags, Tag(kTagAlterEnd, {uint8_t(ending)})});
    return Chunk("tmsl", Cat({{kSliceMeasureStart, 0, 0, 0, 1}, tags}));
}
Bytes Note() { return Chunk("note", {1, 0xFE, 0, 1, 0, 4}); }
Bytes Page(int width, int height, std::initializer_list<Bytes> systems) {
    return List("page", {Chunk("pghd", Cat({Short(kTagWidth, width), Short(kTagHeight, height)})), Cat(systems)});
}
Bytes System(std::initializer_list<Bytes> staves) { return List("syst", {Chunk("syhd", {}), Cat(staves)}); }

// One page, one system of two staves; the first staff holds a time slice and a note.
Bytes SmallFile(const char* version = "6a") {
    return Form("NIFF", SetupList(Nnfo(version)),
                List("data", {Page(2550, 3300, {System({List("staf", {StaffHeader(150, 300, 2200, 100, 0), MeasureStart(10, 20), Note()}),
                                                        List("staf", {StaffHeader(150, 500, 2200, 100, 1)})})})}));
}

// The count must not exceed the size of the bytes, as the end iterator is computed from it without
// a check.
Bytes Prefix(const Bytes& bytes, size_t count) { return Bytes(bytes.begin(), bytes.begin() + long(count)); }

// A new reader for every image, so that no state of an earlier load can influence the code
// returned.
int LoadCode(Bytes bytes) {
    CNiffRead reader;
    return reader.Load(std::move(bytes));
}

TEST(NiffRead, ASmallFileIsIndexedAndWalked) {
    CNiffRead reader;
    ASSERT_EQ(reader.Load(SmallFile()), CNiffRead::kOk);
    EXPECT_EQ(reader.GetPageCount(), 1);
    EXPECT_EQ(reader.GetSystemCount(0), 1);
    EXPECT_EQ(reader.GetStaffCount(0, 0), 2);
    EXPECT_EQ(reader.GetStaffLineCount(0, 0, 1), 5);
    // There is one page with one system, so index 1 is out of range in both calls. The answer is
    // -1 and not 0, which keeps a wrong index apart from an empty container.
    EXPECT_EQ(reader.GetSystemCount(1), -1);
    EXPECT_EQ(reader.GetStaffCount(0, 1), -1);
    EXPECT_EQ(reader.GetPartCount(), 1);
    EXPECT_FALSE(reader.HasLongStringOffsets());
    EXPECT_FALSE(reader.IsReversedForm());
    EXPECT_EQ(reader.GetAbsoluteUnits(), 300);
    EXPECT_EQ(reader.GetString(0), "Piano");
    EXPECT_EQ(reader.GetString(6), "Pno.");
    // Offsets outside the table give an empty string: -1 lies before it, and 11 is the first
    // offset after its 11 bytes.
    EXPECT_EQ(reader.GetString(-1), "");
    EXPECT_EQ(reader.GetString(11), "");

    const int c = reader.OpenCursor();
    ASSERT_EQ(c, 0);
    EXPECT_EQ(reader.MoveStaff(c, 1), 1);
    EXPECT_EQ(reader.GetCursorStaffId(c), 1);
    // Right and bottom are the last units inside the staff: 150 + 2200 - 1 = 2349 and 500 + 100 -
    // 1 = 599. The system's rectangle spans both staves, from the first one's top at 300 to the
    // second one's bottom at 599.
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::TRect{150, 500, 2349, 599}));
    EXPECT_EQ(reader.GetSystemRect(c), (CNiffRead::TRect{150, 300, 2349, 599}));
    int width = 0, height = 0;
    reader.GetPageSize(c, &width, &height);
    EXPECT_EQ(width, 2550);
    EXPECT_EQ(height, 3300);

    // The first staff: the time slice (5 fixed bytes, then its tags at data offset 5), then the note.
    EXPECT_EQ(reader.MoveStaff(c, 0), 0);
    // After MoveStaff a step of 0 gives the first chunk behind the staff header; a step of 1 then
    // goes on from the current chunk.
    CNiffRead::TChunk slice = reader.NextObject(c, 0);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(reader.GetChunkKind(slice), kKindTimeSlice);
    EXPECT_EQ(CNiffRead::GetChunkSize(slice), 5 + 6);  // odd: a pad byte follows
    int x = 0, y = 0;
    EXPECT_TRUE(reader.GetObjectPlacement(c, &x, &y));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    CNiffRead::TChunk note = reader.NextObject(c, 1);
    EXPECT_EQ(reader.GetChunkKind(note), kKindNote);
    EXPECT_EQ(reader.NextObject(c, 1), nullptr);
    // Running off the end left the cursor without a current object, so there is nothing whose
    // place could be given.
    EXPECT_FALSE(reader.GetObjectPlacement(c, &x, &y));
}

// The odd time slice of the small file, byte by byte: its size counts the 5 fixed bytes and the two
// tags (the AbsPlace of 4 bytes and the AlterEnd of 1 with its pad), not the chunk's own pad byte.
TEST(NiffRead, AnOddChunkIsFollowedByAPadByteItsSizeDoesNotCount) {
    const Bytes slice = MeasureStart(10, 20, 2);
    const Bytes expected = {'t', 'm', 's', 'l', 0, 0, 0, 15, 1, 0, 0, 0, 1,  // type, start 0/1
                            1, 4, 0, 10, 0, 20,                               // AbsPlace
                            2, 1, 2, 0,                                       // AlterEnd 2, pad
                            0};                                               // the chunk's pad
    EXPECT_EQ(slice, expected);
    const Bytes file = Form("NIFF", SetupList(Nnfo("6a")),
                            List("data", {Page(2550, 3300, {System({List("staf", {StaffHeader(0, 0, 100, 100, 0), slice, Note()})})})}));
    CNiffRead reader;
    ASSERT_EQ(reader.Load(file), CNiffRead::kOk);
    const int c = reader.OpenCursor();
    // No staff was chosen before this call. The new cursor settles on the first staff by itself,
    // and the step of 0 passes over the header to the slice.
    CNiffRead::TChunk first = reader.NextObject(c, 0);
    ASSERT_NE(reader.FindTag(first, kTagAlterEnd), nullptr);
    // Without the skipped pad byte the next chunk would be read from one byte too early, and its
    // id would not be that of a note.
    EXPECT_EQ(reader.GetChunkKind(reader.NextObject(c, 1)), kKindNote);
}

TEST(NiffRead, RefusalsGiveTheirCodes) {
    // This setup and the data list below are both good. A case that uses them therefore fails
    // through the one thing it changes.
    const Bytes setup = SetupList(Nnfo("6a"));
    const Bytes data = List("data", {Page(2550, 3300, {System({List("staf", {StaffHeader(0, 0, 100, 100, 0)})})})});
    Bytes truncated = SmallFile();
    // One missing byte is enough: the form's size field now reaches past the end of the image.
    truncated.resize(truncated.size() - 1);
    Bytes notRifx = SmallFile();
    notRifx[3] = 'F';
    // The version is checked for NIFF forms only and without regard to case: "6B" passes, "6c"
    // does not, and an FFIN form loads with "1.0". Geometry is refused when the units cannot be
    // settled: both fields 0, a standard unit of 4, or a negative absolute value.
    const struct {
        const char* name;
        Bytes bytes;
        int code;
    } cases[] = {
        {"12 bytes", Prefix(SmallFile(), 12), CNiffRead::kNotNiff},
        {"RIFF", notRifx, CNiffRead::kNotNiff},
        {"form ABCD", Form("ABCD", setup, data), CNiffRead::kNotNiff},
        {"shorter than its form", truncated, CNiffRead::kSizeMismatch},
        {"data before setup", Form("NIFF", data, setup), CNiffRead::kBadSetup},
        {"no nnfo", Form("NIFF", List("setp", {LengthTable(), List("prts", {Part()})}), data), CNiffRead::kBadSetup},
        {"empty length table", Form("NIFF", List("setp", {Chunk("clt ", {}), Nnfo("6a"), List("prts", {Part()})}), data),
         CNiffRead::kBadSetup},
        {"no part", Form("NIFF", List("setp", {LengthTable(), Nnfo("6a"), List("prts", {})}), data), CNiffRead::kBadSetup},
        {"version 6c", SmallFile("6c"), CNiffRead::kBadVersion},
        {"version 6a and blanks", SmallFile("6a  "), CNiffRead::kBadVersion},
        {"version 6B", SmallFile("6B"), CNiffRead::kOk},
        {"FFIN of any version", Form("FFIN", SetupList(Nnfo("1.0")), data), CNiffRead::kOk},
        {"no data list", Form("NIFF", setup, List("daTa", {})), CNiffRead::kBadData},
        {"page without its header",
         Form("NIFF", setup, List("data", {List("page", {System({List("staf", {StaffHeader(0, 0, 9, 9, 0)})})})})),
         CNiffRead::kBadData},
        {"staff without its header",
         Form("NIFF", setup, List("data", {Page(2550, 3300, {System({List("staf", {Note()})})})})), CNiffRead::kBadData},
        {"page without a height",
         Form("NIFF", setup,
              List("data", {List("page", {Chunk("pghd", Short(kTagWidth, 2550)),
                                          System({List("staf", {StaffHeader(0, 0, 9, 9, 0)})})})})),
         CNiffRead::kNoGeometry},
        {"units 0 and 0", Form("NIFF", SetupList(Nnfo("6a", 0, 0)), data), CNiffRead::kNoGeometry},
        {"units 4", Form("NIFF", SetupList(Nnfo("6a", 4, 300)), data), CNiffRead::kNoGeometry},
        {"negative units", Form("NIFF", SetupList(Nnfo("6a", 1, -300)), data), CNiffRead::kNoGeometry},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadCode(c.bytes), c.code) << c.name;
}

TEST(NiffRead, UnitsFollowTheStandardUnitWhenLeftZero) {
    const Bytes data = List("data", {Page(2550, 3300, {System({List("staf", {StaffHeader(0, 0, 100, 100, 0)})})})});
    // A nonzero absolute value wins over the standard unit, as {2, 50} giving 50 shows. Only when
    // it is 0 does the standard unit supply one: 300, 118 or 1 for the units 1, 2 and 3.
    const struct {
        int standard, absolute, expected;
    } cases[] = {{1, 0, 300}, {2, 0, 118}, {3, 0, 1}, {0, 600, 600}, {2, 50, 50}};
    for (const auto& c : cases) {
        CNiffRead reader;
        ASSERT_EQ(reader.Load(Form("NIFF", SetupList(Nnfo("6a", c.standard, c.absolute)), data)), CNiffRead::kOk);
        EXPECT_EQ(reader.GetAbsoluteUnits(), c.expected) << c.standard << " " << c.absolute;
        EXPECT_EQ(reader.GetStandardUnits(), c.standard);
    }
}

TEST(NiffRead, TheLayoutComesFromThePartLengthAndBytesPastTheFormAreIgnored) {
    const Bytes data = List("data", {Page(2550, 3300, {System({List("staf", {StaffHeader(0, 0, 100, 100, 0)})})})});
    // The part chunk itself still has 10 bytes; only the table says 14. The long layout is thus
    // taken from the table's entry and not from the chunk's size. This setup has no string table
    // either, and loads all the same.
    const Bytes longSetup = List("setp", {LengthTable(14), Nnfo("6b"), List("prts", {Part()})});
    CNiffRead reader;
    Bytes file = Form("NIFF", longSetup, data);
    // Surplus bytes are accepted where missing ones are a size mismatch. They look like the start
    // of another form, and still are not read as one.
    file.insert(file.end(), {'R', 'I', 'F', 'X', 0xFF});
    ASSERT_EQ(reader.Load(file), CNiffRead::kOk);
    EXPECT_TRUE(reader.HasLongStringOffsets());
    CNiffRead ffin;
    ASSERT_EQ(ffin.Load(Form("FFIN", SetupList(Nnfo("1.0")), data)), CNiffRead::kOk);
    EXPECT_TRUE(ffin.IsReversedForm());
    EXPECT_FALSE(ffin.HasLongStringOffsets());
}

// Sizes that lie end the walk where they would leave their container; nothing outside the image
// or its list is read.
TEST(NiffRead, SizesThatLieEndTheWalkInsteadOfReadingPastTheirContainer) {
    // A staff list whose note claims more bytes than the list holds: the staff ends after the slice.
    Bytes staff = List("staf", {StaffHeader(0, 0, 100, 100, 0), MeasureStart(1, 2), Note()});
    // Counting back 14 bytes from the end finds the note chunk, and 7 more the low byte of its
    // big-endian size. Load still answers kOk, since only the walk over the staff's chunks ends
    // early.
    staff[staff.size() - 14 + 7] = 0x7F;  // the note (8 + 6 bytes, last) claims 127 bytes
    CNiffRead reader;
    ASSERT_EQ(reader.Load(Form("NIFF", SetupList(Nnfo("6a")), List("data", {Page(2550, 3300, {System({staff})})}))),
              CNiffRead::kOk);
    const int c = reader.OpenCursor();
    EXPECT_NE(reader.NextObject(c, 0), nullptr);
    EXPECT_EQ(reader.NextObject(c, 1), nullptr);

    // A tag whose size reaches past its chunk is no tag; a negative chunk size is no chunk.
    Bytes header = StaffHeader(0, 0, 100, 100, 0);
    // The chunk header takes 8 bytes, then comes the first tag's number, and its size is the byte
    // after that.
    header[8 + 1] = 200;  // AbsPlace claims 200 bytes
    EXPECT_EQ(LoadCode(Form("NIFF", SetupList(Nnfo("6a")),
                            List("data", {Page(2550, 3300, {System({List("staf", {header})})})}))),
              CNiffRead::kBadData);  // no place: estimated, and a lone staff cannot be
    Bytes negative = SmallFile();
    // The top byte of the form's own size: read as a signed 32-bit number it is now negative.
    negative[4] = 0xFF;
    EXPECT_EQ(LoadCode(negative), CNiffRead::kSizeMismatch);
}

// A long length table and a chunk of many tags: looking a tag up costs the tags walked, not the
// tags times the table's entries (10,000 of each took seconds, 30,000 more than a minute).
TEST(NiffRead, TagLookupsDoNotWalkTheLengthTableForEveryTag) {
    constexpr int kCount = 10000;
    Bytes table;
    // The filler entries stand before the real ones, so a search through the table from its start
    // passes 10,000 of them before it reaches "note".
    for (int i = 0; i < kCount; ++i) table.insert(table.end(), {'z', 'z', 'z', 'z', 0, 0, 0, 0});
    table = Cat({table, Id("part"), Be32(10), Id("pghd"), Be32(0), Id("syhd"), Be32(0), Id("sthd"), Be32(0),
                 Id("note"), Be32(6)});
    Bytes tags;
    // A tag of no data takes two bytes, its number and a size of 0. The ID tag is added behind all
    // of them, so finding it means walking the whole chunk.
    for (int i = 0; i < kCount; ++i) tags.insert(tags.end(), {99, 0});
    const Bytes note = Chunk("note", Cat({{1, 0xFE, 0, 1, 0, 4}, tags, Short(kTagId, 7)}));
    const Bytes setup = List("setp", {Chunk("clt ", table), Nnfo("6a"), List("prts", {Part()})});
    CNiffRead reader;
    ASSERT_EQ(reader.Load(Form("NIFF", setup,
                               List("data", {Page(2550, 3300, {System({List("staf", {StaffHeader(150, 300, 2200, 100, 0), note}),
                                                                       List("staf", {StaffHeader(150, 500, 2200, 100, 1)})})})}))),
              CNiffRead::kOk);
    const int c = reader.OpenCursor();
    ASSERT_NE(reader.NextObject(c, 0), nullptr);
    const auto start = std::chrono::steady_clock::now();
    int id = 0;
    EXPECT_TRUE(CNiffRead::ReadTagShort(reader.FindObjectTag(c, kTagId), 0, &id));
    // Tag 98 does not occur, so this lookup also runs to the end of the chunk before it can answer
    // null. Both lookups together have to fit in the second allowed below.
    EXPECT_EQ(reader.FindObjectTag(c, 98), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(id, 7);
}

// Staff headers without a size make every staff estimated from its measure starts: width the
// largest ending's sum of measure-start x, height the mean y; the staves fill the page.
TEST(NiffRead, StavesWithoutASizeAreEstimatedFromTheirMeasureStarts) {
    auto bare = [](int id) { return Chunk("sthd", Short(kTagId, id)); };
    // Its mean height is (90 + 110 + 100) / 3 = 100. This staff is used once more at the end,
    // alone on its page, where the divisor of the gap becomes 1 + 1 - 2 = 0 and the file is
    // refused.
    const Bytes first = List("staf", {bare(0), MeasureStart(400, 90), MeasureStart(300, 110, 1), MeasureStart(500, 100, 2)});
    const Bytes second = List("staf", {bare(1), MeasureStart(600, 80), MeasureStart(600, 80)});
    CNiffRead reader;
    ASSERT_EQ(reader.Load(Form("NIFF", SetupList(Nnfo("6a")), List("data", {Page(2000, 1000, {System({first, second})})}))),
              CNiffRead::kOk);
    // Widths: sums 400 (+300 for ending 1, +500 for ending 2) = 900 and 1200; heights 100 and 80.
    // margin (2000 - 1200) / 2 = 400; gap (1000 - 800 - 180) / (1 + 2 - 2) = 20.
    const int c = reader.OpenCursor();
    reader.MoveStaff(c, 0);
    // The staves are aligned at the right, at 400 + 1200 = 1600, so the narrower one starts at
    // 1600 - 900 = 700. Tops run down from the margin of 400: 400 + 100 + 20 = 520 for the second.
    // Right and bottom are start plus size here, without the 1 taken off for staves with a size of
    // their own.
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::TRect{700, 400, 1600, 500}));
    reader.MoveStaff(c, 1);
    EXPECT_EQ(reader.GetStaffRect(c), (CNiffRead::TRect{400, 520, 1600, 600}));

    // One staff on its page leaves no gap to share.
    EXPECT_EQ(LoadCode(Form("NIFF", SetupList(Nnfo("6a")), List("data", {Page(2000, 1000, {System({first})})}))),
              CNiffRead::kBadData);
}

TEST(NiffRead, TheEarlierProductsStavesShareTheirSystemsRightEdge) {
    const Bytes info = List("INFO", {Chunk("ISFT", {'K', 'O', 'R', 'V', 'A', 'N', 'E', '\'', 's', ' ', 'P', 'A', 'R', 'V', 'E', 'L',
                                                    'O', 'X', ' ', '2', 0})});
    const Bytes data = List("data", {Page(2550, 3300, {System({List("staf", {StaffHeader(100, 100, 1000, 100, 0)}),
                                                               List("staf", {StaffHeader(100, 300, 1500, 100, 1)})})})});
    CNiffRead reader;
    ASSERT_EQ(reader.Load(Form("NIFF", SetupList(Nnfo("6a"), info), data)), CNiffRead::kOk);
    EXPECT_TRUE(reader.IsEarlierProduct());
    const int c = reader.OpenCursor();
    reader.MoveStaff(c, 0);
    // By its own header the first staff would end at 100 + 1000 - 1 = 1099. It is drawn out to the
    // wider one's edge, 100 + 1500 - 1 = 1599.
    EXPECT_EQ(reader.GetStaffRect(c).right, 1599);
}

// A page whose systems reach past its lower right corner: a square page grows, another turns.
TEST(NiffRead, PagesThatDoNotHoldTheirSystemsAreCorrected) {
    // The staff ends at 599 on the right and 999 at the bottom. The square page of 1000 would just
    // hold that, yet it has to grow to 1200, which leaves 200 units below the system. The page of
    // 800 by 1200 has that room already and stays; the one of 1200 by 800 has its sides exchanged.
    const Bytes staff = List("staf", {StaffHeader(100, 900, 500, 100, 0)});
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{1000, 1000, 1000, 999 + 200 + 1}, {800, 1200, 800, 1200}, {1200, 800, 800, 1200}};
    for (const auto& c : cases) {
        CNiffRead reader;
        ASSERT_EQ(reader.Load(Form("NIFF", SetupList(Nnfo("6a")), List("data", {Page(c.width, c.height, {System({staff})})}))),
                  CNiffRead::kOk);
        const int cursor = reader.OpenCursor();
        reader.MovePage(cursor, 0);
        int width = 0, height = 0;
        reader.GetPageSize(cursor, &width, &height);
        EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height;
    }
}

TEST(NiffRead, CursorsMoveAndReportMisuse) {
    const Bytes staff = List("staf", {StaffHeader(0, 0, 100, 100, 0), Note()});
    const Bytes file = Form("NIFF", SetupList(Nnfo("6a")),
                            List("data", {Page(2550, 3300, {System({staff}), System({staff}), System({staff}), System({staff}),
                                                            System({staff})}),
                                          Page(2550, 3300, {System({staff})})}));
    CNiffRead reader;
    ASSERT_EQ(reader.Load(file), CNiffRead::kOk);
    // The codes tested below: -1 for no position, -2 for a cursor that is not open, -3 when no
    // slot is free, -4 for an index out of range. Results from 0 up are the slot or the position
    // reached.
    for (int i = 0; i < CNiffRead::kCursorCount; ++i) EXPECT_EQ(reader.OpenCursor(), i);
    EXPECT_EQ(reader.OpenCursor(), -3);
    EXPECT_EQ(reader.CloneCursor(0), -3);
    EXPECT_EQ(reader.CloseCursor(3), 0);
    EXPECT_EQ(reader.CloseCursor(3), -2);
    EXPECT_EQ(reader.MovePage(3, 0), -2);

    const int c = 0;
    EXPECT_EQ(reader.GetCursorStaff(c), -1);
    EXPECT_EQ(reader.MovePage(c, CNiffRead::kNext), 0);
    EXPECT_EQ(reader.MoveSystem(c, 5), -4);
    EXPECT_EQ(reader.MoveSystem(c, CNiffRead::kLast), 4);
    EXPECT_EQ(reader.MoveSystem(c, CNiffRead::kNext), -1);  // no sixth system: unchanged
    // Arriving at 3 proves that the failed step above left the cursor on system 4.
    EXPECT_EQ(reader.MoveSystem(c, CNiffRead::kPrevious), 3);
    EXPECT_EQ(reader.MoveStaff(c, CNiffRead::kNext), 0);
    // The clone gets slot 3, the one closed above, and takes over the position of its source,
    // staff included.
    EXPECT_EQ(reader.CloneCursor(c), 3);
    EXPECT_EQ(reader.GetCursorStaff(3), 0);
    EXPECT_EQ(reader.MovePage(c, CNiffRead::kNext), 1);
    EXPECT_EQ(reader.GetCursorStaff(c), -1);  // choosing a page clears the staff
    EXPECT_EQ(reader.MovePage(c, 2), -4);
    EXPECT_EQ(reader.MovePage(c, CNiffRead::kReset), -1);
    // After a reset the cursor stands on no page, and a step back from there enters at the last
    // page, as a step forward enters at the first.
    EXPECT_EQ(reader.MovePage(c, CNiffRead::kPrevious), 1);

    // A fresh cursor: NextObject with 1 gives the staff header, with 0 the chunk after it.
    EXPECT_EQ(reader.CloseCursor(1), 0);
    const int fresh = reader.OpenCursor();
    EXPECT_EQ(CNiffRead::GetChunkId(reader.NextObject(fresh, 1)), kStaffHeader);
    EXPECT_EQ(reader.GetCursorStaff(fresh), 0);
    EXPECT_EQ(reader.GetChunkKind(reader.NextObject(fresh, 0)), kKindNote);
    EXPECT_EQ(reader.NextObject(fresh, CNiffRead::kReset), nullptr);
    EXPECT_EQ(reader.GetCurrentObject(fresh), nullptr);
}

TEST(NiffRead, OpenFileShowsTheMessageOfItsFailure) {
    // The process id in the name keeps test runs at the same time from writing to one another's
    // file.
    const std::string path = (std::filesystem::temp_directory_path() / ("qv_niff_" + std::to_string(::getpid()) + ".nif")).string();
    std::vector<std::string> shown;
    // The sink refers to the local list, so the old sink has to be put back before the list goes
    // out of scope.
    const QvMessageBoxSink old = QvSetMessageBoxSink([&](unsigned, const std::string& text, unsigned) {
        shown.push_back(text);
        return qvmb::kIdOk;
    });
    // An empty message stands for a file that opens. The version case shows that the text names
    // the version found in the file, and the doubled quotes around the path are part of the
    // expected text.
    const struct {
        Bytes bytes;
        std::string message;
    } cases[] = {
        {SmallFile("6c"), "File \"\"" + path + "\"\" :\nNIFF version 6c is not supported ."},
        {Bytes{'R', 'I', 'F', 'X'}, "\"\"" + path + "\"\" is not a valid NIFF file !"},
        {Prefix(SmallFile(), SmallFile().size() - 2), "File \"\"" + path + "\"\" has size mismatch !"},
        {SmallFile(), ""},
    };
    for (const auto& c : cases) {
        {
            // The stream lives in a block of its own so that it is closed, and its bytes written
            // out, before the reader opens the path.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        shown.clear();
        CNiffRead reader;
        EXPECT_EQ(reader.OpenFile(path), c.message.empty());
        EXPECT_EQ(shown, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    }
    CNiffRead missing;
    shown.clear();
    // A file that is not there makes the call fail without a message, unlike the damaged files
    // above.
    EXPECT_FALSE(missing.OpenFile(path + ".gone"));
    EXPECT_TRUE(shown.empty());
    QvSetMessageBoxSink(old);
    std::remove(path.c_str());
}

}  // namespace
