/*
 * Builds page template blocks byte by byte and checks how they are read, written back and turned
 * into the format of a given page. The helpers at the top produce one page format as three file
 * versions store it, and Block wraps it into a whole block that a reader opened for the same
 * version must use up to the last byte. Other tests fill CPageTemplates directly and ask it for
 * formats by layout mode, built-in paper or page index. Expected sizes are in units of 9144 to the
 * inch, which is 360 to the millimetre, so 8.5 inches is 77724 and 210 mm is 75600.
 */
#include <gtest/gtest.h>

#include <string>

#include "edit/PropertiesOwner.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/settings/PreferenceIds.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "fixtures/support/ByteFixture.h"

namespace {

using qvtest::Bytes;
using qvtest::ReaderOver;
using qvtest::TBytes;

// A page format as a file of version 517 stores it: 16-bit margins, the name without encoding
// byte, nothing after the template kind.
Bytes Format517(uint32_t width, uint32_t height, uint16_t margin, const std::string& name) {
    // The margins come in the order top, bottom, left, right, each one larger than the one before.
    // With a margin of 900 the reader has to find 900 at the top and 903 at the right, so swapped
    // fields show up as wrong numbers.
    return TBytes().U32(width).U32(height).U16(margin).U16(margin + 1).U16(margin + 2).U16(margin + 3)
        .U8(1).U8(0).OldString(name).U8(2);
}

// Version 577: 32-bit margins and the top and bottom adjustments.
Bytes Format577(uint32_t width, uint32_t margin, uint32_t adjust) {
    // The four margins are equal, so this form says nothing about their order. The two adjustments
    // differ by one to tell top from bottom: 20 gives 20 at the top and 21 at the bottom.
    return TBytes().U32(width).U32(200000).U32(margin).U32(margin).U32(margin).U32(margin)
        .U8(0).U8(1).OldString("P").U8(3).U32(adjust).U32(adjust + 1);
}

// Version 585: the name carries an encoding byte (UTF-8) and all four adjustments follow.
Bytes Format585(uint32_t width, const std::string& name, uint32_t adjust) {
    TBytes bytes;
    // The 3 is the encoding byte, and the 16-bit count after it is the name's length in bytes, not
    // characters. The adjustments end with the right one, so an adjust of 30 gives a rightAdjust
    // of 33.
    bytes.U32(width).U32(100584).U32(4572).U32(4573).U32(4574).U32(4575).U8(4).U8(2).U8(3).U16(name.size());
    for (char c : name) bytes.U8(uint8_t(c));
    return bytes.U8(5).U32(adjust).U32(adjust + 1).U32(adjust + 2).U32(adjust + 3);
}

// Lays out one block: the mode, the paper kind (1) and one more 16-bit field, then four default
// formats without a count, then a 32-bit count with that many page formats. Both format arguments
// must already be in the layout of the version the reader is opened with, because nothing here
// converts them. With a count of 0 perPage is not used and may be empty.
Bytes Block(uint16_t mode, const Bytes& format, uint32_t count, const Bytes& perPage) {
    TBytes bytes;
    bytes.U16(mode).U16(1).U16(0);
    for (int i = 0; i < 4; ++i) bytes.Append(format);
    bytes.U32(count);
    for (uint32_t i = 0; i < count; ++i) bytes.Append(perPage);
    return bytes;
}

TEST(PageTemplatesTest, Version517ReadsShortMarginsForDefaultsAndPages) {
    auto reader = ReaderOver(Block(0, Format517(77724, 100584, 4000, "Default"), 2, Format517(50000, 60000, 900, "R")), 517);
    CPageTemplates templates;
    templates.Read(*reader);
    ASSERT_FALSE(reader->HasFailed());
    // A record read with one field too wide or too narrow would leave bytes over or run out of
    // them, so this check covers the fields that are not compared one by one.
    EXPECT_EQ(reader->BytesLeft(), 0);
    EXPECT_EQ(templates.layoutMode, 0);
    EXPECT_EQ(templates.paperKind, 1);
    ASSERT_EQ(templates.pageFormats.size(), 2u);
    const CPageFormat& page = templates.pageFormats[1];
    EXPECT_EQ(page.width, 50000);
    EXPECT_EQ(page.height, 60000);
    EXPECT_EQ(page.topMargin, 900);
    EXPECT_EQ(page.rightMargin, 903);
    EXPECT_EQ(page.name, "R");
    EXPECT_EQ(page.templateKind, 2);
    // Version 517 stores no adjustments, so they have to stay at 0 after reading.
    EXPECT_EQ(page.topAdjust, 0);
    // The last of the four slots is checked because an error in the size of a record adds up from
    // slot to slot. Its bottom margin is 4000 + 1.
    EXPECT_EQ(templates.defaultFormats[3].bottomMargin, 4001);
    EXPECT_EQ(templates.defaultFormats[3].name, "Default");
}

TEST(PageTemplatesTest, Version577ReadsTopAndBottomAdjustmentsOnly) {
    auto reader = ReaderOver(Block(1, Format577(70000, 5000, 10), 1, Format577(80000, 6000, 20)), 577);
    CPageTemplates templates;
    templates.Read(*reader);
    ASSERT_FALSE(reader->HasFailed());
    EXPECT_EQ(reader->BytesLeft(), 0);
    ASSERT_EQ(templates.pageFormats.size(), 1u);
    const CPageFormat& page = templates.pageFormats[0];
    EXPECT_EQ(page.width, 80000);
    EXPECT_EQ(page.leftMargin, 6000);
    EXPECT_EQ(page.topAdjust, 20);
    EXPECT_EQ(page.bottomAdjust, 21);
    // The file holds just two adjustments for each format, so the left and right ones keep 0
    // instead of taking bytes from whatever follows.
    EXPECT_EQ(page.leftAdjust, 0);
    EXPECT_EQ(page.rightAdjust, 0);
    EXPECT_EQ(templates.defaultFormats[0].bottomAdjust, 11);
}

TEST(PageTemplatesTest, Version585BlockIsWrittenBackByteForByte) {
    const Bytes block = Block(4, Format585(77724, "Header", 7), 2, Format585(60000, "Recognized page 1", 30));
    auto reader = ReaderOver(block, 585);
    CPageTemplates templates;
    templates.Read(*reader);
    ASSERT_FALSE(reader->HasFailed());
    EXPECT_EQ(templates.pageFormats[1].rightAdjust, 33);
    EXPECT_EQ(templates.pageFormats[1].name, "Recognized page 1");
    // The writer is given no version, and the expected bytes are those of the 585 layout. The
    // formats use different values in neighbouring fields, so a field written in the wrong place
    // changes the buffer.
    CEnfWriter writer;
    templates.Write(writer);
    EXPECT_EQ(writer.GetBuffer(), block);
}

// A new part starts from the program's paper (preference 50) and orientation (51); templates read
// from a file keep what the file holds.
TEST(PageTemplatesTest, NewTemplatesTakeTheProgramsPaperLoadedOnesKeepTheirs) {
    IPropertiesOwner program;
    program.CreatePreferences(false);
    program.AddInt(kPrefPaperKind, false, 0);
    program.AddInt(kPrefPaperOrientation, false, 0);
    program.SetPrefInt(kPrefPaperKind, CPageFormat::kPaperA4);
    program.SetPrefInt(kPrefPaperOrientation, CPageFormat::kPortrait);
    // The scope has to be in place before any templates or part are constructed, since the
    // program's paper is taken at that moment.
    CProgramPropertiesScope scope(&program);
    const CPart part(1);
    // Default-constructed templates and those of a new part run through the same checks, so both
    // ways of creating them have to end up with the same paper.
    for (const CPageTemplates& templates : {CPageTemplates(), part.GetPageTemplates()}) {
        EXPECT_EQ(templates.layoutMode, 1);
        EXPECT_EQ(templates.paperKind, CPageFormat::kPaperA4);
        const CPageFormat& centred = templates.defaultFormats[CPageTemplates::kSlotCentred];
        // A4 portrait is 210 by 297 mm, and 210 * 360 = 75600 and 297 * 360 = 106920. The margins
        // of 6858 are three quarters of an inch, and the header slot's top margin of 22860 is two
        // and a half inches.
        EXPECT_EQ(centred.width, 75600);
        EXPECT_EQ(centred.height, 106920);
        for (int32_t margin : {centred.topMargin, centred.bottomMargin, centred.leftMargin, centred.rightMargin})
            EXPECT_EQ(margin, 6858);
        EXPECT_EQ(centred.paperKind, CPageFormat::kPaperA4);
        EXPECT_EQ(centred.name, "Default Centered");
        EXPECT_EQ(templates.defaultFormats[CPageTemplates::kSlotHeader].topMargin, 22860);
    }

    // The program's A4 preference is still active while this block is read. Getting the same bytes
    // back shows that Read replaces the values the constructor filled in.
    const Bytes block = Block(4, Format585(77724, "Header", 7), 2, Format585(60000, "Recognized page 1", 30));
    auto reader = ReaderOver(block, 585);
    CPageTemplates loaded;
    loaded.Read(*reader);
    CEnfWriter writer;
    loaded.Write(writer);
    EXPECT_EQ(writer.GetBuffer(), block);
}

TEST(PageTemplatesTest, CountBeyondTheDataIsRefused) {
    // The count names more formats than the bytes after it could hold, even at the smallest form.
    TBytes bytes;
    bytes.Append(Block(0, Format517(1, 1, 1, ""), 0, {}));
    bytes.Get();
    Bytes data = bytes;
    // Cuts off the 32-bit count of 0 at the end of the block, so that the tail can put a huge
    // count in its place, directly after the four default formats.
    data.resize(data.size() - 4);
    TBytes tail;
    tail.U32(0x10000000).Append(Format517(1, 1, 1, ""));
    data.insert(data.end(), tail.Get().begin(), tail.Get().end());
    auto reader = ReaderOver(data, 517);
    CPageTemplates templates;
    templates.Read(*reader);
    EXPECT_TRUE(reader->HasFailed());
    // One complete format does follow the count, yet the list must stay empty: the count is
    // refused as a whole instead of being read until the data ends.
    EXPECT_TRUE(templates.pageFormats.empty());
}

// Gives each format a width that names its origin, so a test can tell from the width alone which
// slot or page was chosen. Width 1002 is default slot 2, and width 2001 is the second page format.
CPageTemplates Numbered(int32_t mode) {
    CPageTemplates templates;
    templates.layoutMode = mode;
    for (int32_t slot = 0; slot < 4; ++slot) {
        CPageFormat format;
        format.width = 1000 + slot;
        templates.SetDefaultFormat(slot, format);
    }
    for (int32_t page = 0; page < 2; ++page) {
        CPageFormat format;
        format.width = 2000 + page;
        templates.AddPageFormat(format);
    }
    return templates;
}

TEST(PageTemplatesTest, LayoutModesChooseTheFormatOfEachPage) {
    // Widths: 1000 + slot for the defaults (0 centred, 1 header, 2 left, 3 right), 2000 + n per page.
    struct TCase {
        int32_t mode;
        int32_t pages[4];
    };
    // Mode 0 uses the per-page formats and repeats the last one, so pages 2 and 3 get 2001. Mode 1
    // uses the centred slot throughout, and mode 2 starts with the header slot. Mode 3 alternates
    // left and right, and mode 4 does the same after a header page. For the unknown mode 7 a
    // default format comes back, with its width of 77724.
    const TCase cases[] = {
        {0, {2000, 2001, 2001, 2001}}, {1, {1000, 1000, 1000, 1000}}, {2, {1001, 1000, 1000, 1000}},
        {3, {1002, 1003, 1002, 1003}}, {4, {1001, 1002, 1003, 1002}}, {7, {77724, 77724, 77724, 77724}},
    };
    for (const TCase& c : cases) {
        CPageTemplates templates = Numbered(c.mode);
        // GetNextFormat works from a counter, which has to start at 0 for its answers to match
        // those asked for by page number.
        templates.ResetPageCounter();
        for (int32_t page = 0; page < 4; ++page) {
            EXPECT_EQ(templates.GetFormatForPage(page).width, c.pages[page]) << "mode " << c.mode << " page " << page;
            EXPECT_EQ(templates.GetNextFormat().width, c.pages[page]) << "mode " << c.mode << " page " << page;
        }
        // Four calls of GetNextFormat give 4, so asking GetFormatForPage in between must not move
        // the counter.
        EXPECT_EQ(templates.GetPageCounter(), 4);
    }
    // Mode 0 without any page format has no last page to repeat and answers with a default format.
    CPageTemplates empty;
    empty.layoutMode = 0;
    EXPECT_EQ(empty.GetFormatForPage(3), CPageFormat());
}

TEST(PageTemplatesTest, ModeFiveCentresTheScannedPageOnThePaper) {
    CPageTemplates templates;
    templates.layoutMode = 5;
    templates.paperKind = CPageFormat::kPaperA4;
    templates.orientation = CPageFormat::kPortrait;
    CPageFormat scanned;
    scanned.width = 70000;
    scanned.height = 100000;
    // The scan leaves 70000 - 2 * 5000 = 60000 printable units across and 100000 - 2 * 4000 =
    // 92000 down. Centring that area on A4 gives side margins of (75600 - 60000) / 2 = 7800 and a
    // top margin of (106920 - 92000) / 2 = 7460.
    scanned.leftMargin = scanned.rightMargin = 5000;
    scanned.topMargin = scanned.bottomMargin = 4000;
    scanned.leftAdjust = 100;
    templates.AddPageFormat(scanned);
    const CPageFormat page = templates.GetFormatForPage(0);
    EXPECT_EQ(page.width, 75600);
    EXPECT_EQ(page.height, 106920);
    // Printable 60000 wide and 92000 high, centred, then the left adjustment.
    EXPECT_EQ(page.leftMargin, 7800 + 100);
    // The left adjustment is added to its own margin only; the right margin does not shrink to
    // make up for it.
    EXPECT_EQ(page.rightMargin, 7800);
    EXPECT_EQ(page.topMargin, 7460);
    EXPECT_EQ(page.paperKind, CPageFormat::kPaperA4);
    EXPECT_EQ(page.orientation, CPageFormat::kPortrait);
}

TEST(PageTemplatesTest, BuiltInGroupsPutTheBindingMarginOnTheirSide) {
    CPageTemplates templates;
    templates.InitDefaults(CPageFormat::kPaperLegal, CPageFormat::kPortrait);
    const CPageFormat& left = templates.defaultFormats[CPageTemplates::kSlotLeft];
    // The binding margin is 13716, one and a half inches, and twice the 6858 of the opposite side.
    // Legal paper is 14 inches high, which gives 128016.
    EXPECT_EQ(left.leftMargin, 13716);
    EXPECT_EQ(left.rightMargin, 6858);
    EXPECT_EQ(left.height, 128016);
    EXPECT_EQ(left.name, "Default Left");
    EXPECT_EQ(templates.defaultFormats[CPageTemplates::kSlotHeader].topMargin, 22860);
    EXPECT_EQ(templates.defaultFormats[CPageTemplates::kSlotCentred].name, "Default Centered");

    templates.InitDefaults(CPageFormat::kPaperA4, CPageFormat::kLandscape);
    // In landscape the wide margin changes sides: the left slot has it on the right and the right
    // slot on the left. Width and height change places too, so A4 is 106920 wide.
    EXPECT_EQ(templates.defaultFormats[CPageTemplates::kSlotLeft].rightMargin, 13716);
    EXPECT_EQ(templates.defaultFormats[CPageTemplates::kSlotRight].leftMargin, 13716);
    EXPECT_EQ(templates.defaultFormats[CPageTemplates::kSlotRight].width, 106920);

    // An unknown paper leaves the slots alone.
    const CPageFormat before = templates.defaultFormats[0];
    templates.InitDefaults(7, CPageFormat::kPortrait);
    EXPECT_EQ(templates.defaultFormats[0], before);
}

TEST(PageTemplatesTest, ZeroDotsPerInchIsRefused) {
    CPageFormat format;
    // At 300 dots per inch, 2550 pixels are 8.5 inches and 3300 are 11, so the size becomes 8.5 *
    // 9144 = 77724 by 11 * 9144 = 100584.
    EXPECT_TRUE(format.SetSizeFromPixels(2550, 3300, 300));
    EXPECT_EQ(format.width, 77724);
    EXPECT_EQ(format.height, 100584);
    // Zero dots per inch would mean dividing by zero, so the call answers false and leaves the
    // size as it was.
    EXPECT_FALSE(format.SetSizeFromPixels(100, 100, 0));
    EXPECT_EQ(format.width, 77724);

    // Old page record: ignored, orientation, ignored, dots per inch, ignored, size, margins.
    int32_t dpi = -1;
    auto reader = ReaderOver(TBytes().U16(9).U16(1).U16(9).U16(200).U16(9).U16(1700).U16(2200)
                                 .U16(100).U16(100).U16(200).U16(200), 517);
    EXPECT_TRUE(format.ReadPixelRecord(*reader, dpi));
    EXPECT_EQ(dpi, 200);
    EXPECT_EQ(format.width, 77724);
    // The left margin is the third of the four: 200 pixels at 200 dots per inch make one inch, or
    // 9144.
    EXPECT_EQ(format.leftMargin, 9144);
    EXPECT_EQ(format.orientation, 1);
    auto zero = ReaderOver(TBytes().U16(9).U16(0).U16(9).U16(0).U16(9).U16(1).U16(1).U16(1).U16(1).U16(1).U16(1), 517);
    EXPECT_FALSE(format.ReadPixelRecord(*zero, dpi));
    EXPECT_EQ(format.width, 77724);
    // The refused record holds orientation 0, but the format still has the 1 from the record
    // before, so a refused record must not leave part of its values behind.
    EXPECT_EQ(format.orientation, 1);
}

TEST(PageTemplatesTest, SizeTextsAndDescriptions) {
    struct TCase {
        int32_t paper;
        int32_t orientation;
        bool millimetres;
        const char* size;
        const char* description;
    };
    // The size text comes from the stored width and height, not from the paper kind, which is why
    // A4 still shows 8.5 x 11.0. Descriptions spell out the size for scaled paper only and cut
    // millimetres to whole numbers, so 215.9 becomes 215. A page with neither paper nor
    // orientation gets no brackets.
    const TCase cases[] = {
        {CPageFormat::kPaperNone, CPageFormat::kOrientationNone, false, "8.5 x 11.0 in.", "Page"},
        {CPageFormat::kPaperScaled, CPageFormat::kPortrait, false, "8.5 x 11.0 in. (Portrait)",
         "Page (8.5 x 11.0 in., Portrait)"},
        {CPageFormat::kPaperScaled, CPageFormat::kLandscape, true, "215.9 x 279.4 mm (Landscape)",
         "Page (215 x 279 mm, Landscape)"},
        {CPageFormat::kPaperA4, CPageFormat::kPortrait, false, "8.5 x 11.0 in. (A4, Portrait)", "Page (A4, Portrait)"},
        {CPageFormat::kPaperLegal, CPageFormat::kOrientationNone, false, "8.5 x 11.0 in. (Legal, )", "Page (Legal)"},
        {CPageFormat::kPaperNone, CPageFormat::kLandscape, false, "8.5 x 11.0 in. (Landscape)", "Page (Landscape)"},
    };
    for (const TCase& c : cases) {
        CPageFormat format;
        format.name = "Page";
        format.paperKind = c.paper;
        format.orientation = c.orientation;
        EXPECT_EQ(format.GetSizeText(c.millimetres), c.size);
        EXPECT_EQ(format.GetDescription(c.millimetres), c.description);
    }
}

TEST(PageTemplatesTest, PerPageFormatsGrowForRecognitionAndMarginAdjustments) {
    CPageTemplates templates;
    // With no page format there is nothing to copy for the missing pages, so the call adds none
    // and answers 0.
    EXPECT_EQ(templates.AdjustLeftMargin(5, 10), 0);
    EXPECT_TRUE(templates.pageFormats.empty());

    CPageFormat first;
    first.width = 1;
    CPageFormat second;
    second.width = 2;
    templates.AddRecognizedPage(first);
    templates.AddRecognizedPage(second);
    templates.AddRecognizedPage(second);
    EXPECT_EQ(templates.pageFormats[2].name, "Recognized page 3");
    // Cuts the list from three formats to two, leaving widths 1 and 2.
    templates.ResizePageFormats(2, first);

    // Page 5 needs six formats, so copies of the last one (width 2) fill indexes 2 to 5, and the
    // answer is the new count. Only page 5 then gets the adjustment; the pages added on the way
    // keep 0.
    EXPECT_EQ(templates.AdjustLeftMargin(5, 10), 6);
    ASSERT_EQ(templates.pageFormats.size(), 6u);
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(templates.pageFormats[i].width, 2) << i;
    EXPECT_EQ(templates.pageFormats[5].leftAdjust, 10);
    EXPECT_EQ(templates.pageFormats[4].leftAdjust, 0);
    // Page 1 already exists, so the list does not grow and the answer is still 6.
    EXPECT_EQ(templates.AdjustBottomMargin(1, -5), 6);
    EXPECT_EQ(templates.pageFormats[1].bottomAdjust, -5);

    // The argument is a percentage and reaches page formats and defaults alike: the adjustment of
    // 10 becomes 5 and the width 77724 becomes 38862. The result no longer matches a named paper,
    // so its kind changes to scaled.
    templates.ScaleAll(50);
    EXPECT_EQ(templates.pageFormats[5].leftAdjust, 5);
    EXPECT_EQ(templates.defaultFormats[0].width, 77724 / 2);
    EXPECT_EQ(templates.defaultFormats[0].paperKind, CPageFormat::kPaperScaled);

    // Source and target are the same list. The number of formats to copy has to be settled before
    // the list grows, and six then become twelve.
    templates.AppendPageFormats(templates);
    EXPECT_EQ(templates.pageFormats.size(), 12u);
}

}  // namespace
