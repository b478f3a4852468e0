/*
 * Tests single property items of each kind in their two outside forms, the settings store and the
 * file stream, and the moves between an item's value, working copy and default. Items are stored
 * or written and compared with exact numbers or bytes; fresh items with other contents then read
 * them, so that a load without effect would show. The stream tests run readers over literal bytes
 * with a chosen file version, since the layout of a record depends on it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/SettingsSandbox.h"
#include "edit/PropertyItem.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "fixtures/support/ByteFixture.h"

namespace {

using qvtest::Bytes;
using qvtest::ReaderOver;

// Gives the record of one item alone: type code and value, without the id that precedes it in a
// set's list.
Bytes Written(const CPropertyItem& item) {
    CEnfWriter writer;
    item.WriteToStream(writer);
    return writer.GetBuffer();
}

// Height 12, weight 700, italic, out precision 3, clip 2, quality 1, pitch and family 0x22, "Arial".
TLogFont ArialBold() {
    // Fields not assigned here keep their initial values, which ArialBoldBinary expects to be
    // zero.
    TLogFont f;
    f.height = 12;
    f.weight = 700;
    f.italic = 1;
    f.outPrecision = 3;
    f.clipPrecision = 2;
    f.quality = 1;
    f.pitchAndFamily = 0x22;
    f.SetFaceName("Arial");
    return f;
}

// The same font as a stored binary value (little-endian numbers, 32-byte face name).
Bytes ArialBoldBinary() {
    // 700 is 0x02BC, so its low byte 0xBC comes first, at offset 16. The numbers and flags take 28
    // bytes and the name starts right after them.
    Bytes b = {0x0C, 0, 0, 0,    0, 0, 0, 0,    0,    0,    0,    0,   0,   0,   0,   0,  0xBC,
               0x02, 0, 0, 0x01, 0, 0, 0, 0x03, 0x02, 0x01, 0x22, 'A', 'r', 'i', 'a', 'l'};
    // Fills the face name up to its 32 bytes with zeros: 28 + 32 = 60.
    b.resize(60, 0);
    return b;
}

using PropertyItemRegistry = SettingsSandbox;

TEST_F(PropertyItemRegistry, EachKindReadsBackWhatItStored) {
    CPropertyItem_bool b(0x10, false);
    b.SetValue(true);
    CPropertyItem_int i(0x11, 0);
    i.SetValue(-123456);
    CPropertyItem_dword d(0x12, 0);
    d.SetValue(0xFF00FF00u);
    CPropertyItem_double r(0x13, 0.0);
    r.SetValue(2.5);
    CPropertyItem_string s(0x14, "");
    // One byte above 0x7F, to show that the store gives the text back byte for byte; the stream
    // form encodes the same character in two bytes.
    s.SetValue("caf\xE9");
    CPropertyItem_filepath p(0x15, "");
    p.SetValue("/tmp/a b.enf");
    CPropertyItem_font f(0x16);
    f.SetValue(ArialBold());
    for (CPropertyItem* item : std::initializer_list<CPropertyItem*>{&b, &i, &d, &r, &s, &p, &f})
        item->SaveToRegistry();

    // The stored forms under the hexadecimal id.
    EXPECT_EQ(Store().GetInt("Settings", "10", 0), 1);
    EXPECT_EQ(Store().GetInt("Settings", "11", 0), -123456);
    // The store returns a signed number and 0xFF00FF00 is negative as one, so the bits are
    // compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(Store().GetInt("Settings", "12", 0)), 0xFF00FF00u);
    EXPECT_EQ(Store().GetInt("Settings", "13", 0), 250);
    EXPECT_EQ(Store().GetString("Settings", "14", ""), "caf\xE9");
    EXPECT_EQ(Store().GetString("Settings", "15", ""), "/tmp/a b.enf");
    EXPECT_EQ(Store().GetBinary("Settings", "16"), ArialBoldBinary());

    // Fresh items with other defaults, read into the value and into the working copy.
    CPropertyItem_bool b2(0x10, false);
    CPropertyItem_int i2(0x11, 5);
    CPropertyItem_dword d2(0x12, 5);
    CPropertyItem_double r2(0x13, 5.0);
    CPropertyItem_string s2(0x14, "dflt");
    CPropertyItem_filepath p2(0x15, "dflt");
    CPropertyItem_font f2(0x16);
    for (bool working : {false, true}) {
        for (CPropertyItem* item : std::initializer_list<CPropertyItem*>{&b2, &i2, &d2, &r2, &s2, &p2, &f2})
            item->LoadFromRegistry(working);
    }
    EXPECT_TRUE(b2.GetValue());
    // A bool's working copy is a number, because it can also hold a radio index.
    EXPECT_EQ(b2.GetWorking(), 1);
    EXPECT_EQ(i2.GetValue(), -123456);
    EXPECT_EQ(i2.GetWorking(), -123456);
    EXPECT_EQ(d2.GetValue(), 0xFF00FF00u);
    EXPECT_EQ(d2.GetWorking(), 0xFF00FF00u);
    EXPECT_DOUBLE_EQ(r2.GetValue(), 2.5);
    EXPECT_DOUBLE_EQ(r2.GetWorking(), 2.5);
    EXPECT_EQ(s2.GetValue(), "caf\xE9");
    EXPECT_EQ(p2.GetWorking(), "/tmp/a b.enf");
    EXPECT_EQ(f2.GetValue(), ArialBold());
    EXPECT_EQ(f2.GetWorking(), ArialBold());
}

TEST_F(PropertyItemRegistry, MissingValueGivesTheDefault) {
    CPropertyItem_bool b(0x20, true);
    CPropertyItem_int i(0x21, 42);
    CPropertyItem_dword d(0x22, 0xABCDEFu);
    CPropertyItem_double r(0x23, -1.0);
    CPropertyItem_string s(0x24, "name");
    CPropertyItem_font f(0x25, ArialBold());
    // No value has been set on these items, so what is found afterwards comes from the load.
    for (CPropertyItem* item : std::initializer_list<CPropertyItem*>{&b, &i, &d, &r, &s, &f})
        item->LoadFromRegistry(false);
    EXPECT_TRUE(b.GetValue());
    EXPECT_EQ(i.GetValue(), 42);
    EXPECT_EQ(d.GetValue(), 0xABCDEFu);
    EXPECT_DOUBLE_EQ(r.GetValue(), -1.0);
    EXPECT_EQ(s.GetValue(), "name");
    EXPECT_EQ(f.GetValue(), ArialBold());
}

TEST_F(PropertyItemRegistry, ValuesInOtherFormsOrSizesCountAsMissing) {
    // Text is not converted to a number: the item gets its default 4, not 12.
    Store().WriteString("Settings", "30", "12");
    // One byte short of the 60 that a stored font takes; a partial font is refused as a whole.
    Store().WriteBinary("Settings", "31", Bytes(59, 1));
    Store().WriteInt("Settings", "32", 7);
    CPropertyItem_int i(0x30, 4);
    CPropertyItem_font f(0x31, ArialBold());
    CPropertyItem_string s(0x32, "fallback");
    i.LoadFromRegistry(false);
    f.LoadFromRegistry(false);
    s.LoadFromRegistry(false);
    EXPECT_EQ(i.GetValue(), 4);
    EXPECT_EQ(f.GetValue(), ArialBold());
    EXPECT_EQ(s.GetValue(), "fallback");
}

TEST_F(PropertyItemRegistry, BoolReadsAnyNonZeroAsTrueAndWritesOne) {
    Store().WriteInt("Settings", "2091", 7);
    // 8337 is 0x2091, the name used in the store.
    CPropertyItem_bool b(8337, false);
    b.LoadFromRegistry(false);
    EXPECT_TRUE(b.GetValue());
    // Saving writes the truth value and not the number once read, so the 7 is replaced by 1.
    b.SaveToRegistry();
    EXPECT_EQ(Store().GetInt("Settings", "2091", 0), 1);
}

TEST_F(PropertyItemRegistry, DoublesAreHundredthsTruncatedTowardZero) {
    struct Case {
        double value;
        int32_t stored;
        double readBack;
    };
    // Plain truncation is not enough: 2.55 * 100 comes out just under 255 in binary floating point
    // and would be stored as 254, and 0.29 as 28. Yet 1.239 still has to give 123 and 0.0099 has
    // to give 0, so rounding to the nearest is wrong too. 1e12 does not fit and is held at
    // INT32_MAX.
    const Case cases[] = {{2.5, 250, 2.5},      {0.005, 0, 0.0},       {1.239, 123, 1.23},
                          {-1.0, -100, -1.0},   {-1.239, -123, -1.23}, {1e12, INT32_MAX, INT32_MAX / 100.0},
                          {2.55, 255, 2.55},    {-2.55, -255, -2.55},  {0.29, 29, 0.29},
                          {1.15, 115, 1.15},    {0.0099, 0, 0.0}};
    for (const Case& c : cases) {
        CPropertyItem_double r(0x40, 0.0);
        r.SetValue(c.value);
        r.SaveToRegistry();
        EXPECT_EQ(Store().GetInt("Settings", "40", 0), c.stored) << c.value;
        // 9.0 is none of the expected results, so a load that fell back to the default would show.
        CPropertyItem_double back(0x40, 9.0);
        back.LoadFromRegistry(false);
        EXPECT_DOUBLE_EQ(back.GetValue(), c.readBack) << c.value;
    }
    // The default goes through the same conversion when the value is absent.
    CPropertyItem_double absent(0x41, 1.239);
    absent.LoadFromRegistry(false);
    EXPECT_DOUBLE_EQ(absent.GetValue(), 1.23);
}

TEST_F(PropertyItemRegistry, EveryStoredRealComesBackUnchanged) {
    // Stored hundredths, read and stored again by the settings store and by the file.
    for (const int32_t stored : {255, -255, 29, 115, 1, -1, 99999999, INT32_MAX, INT32_MIN}) {
        // Loading divides by 100 and saving multiplies again, and the number has to survive both:
        // 29 becomes 0.29 and must not return as 28. The extremes check that the limit on large
        // values does not change numbers that just fit.
        Store().WriteInt("Settings", "42", stored);
        CPropertyItem_double r(0x42, 0.0);
        r.LoadFromRegistry(false);
        r.SaveToRegistry();
        EXPECT_EQ(Store().GetInt("Settings", "42", 0), stored);

        const uint32_t bits = static_cast<uint32_t>(stored);
        // The same number as the file holds it, high byte first: 255 gives 0, 0, 0, 0xFF after the
        // type code.
        const Bytes record{'d', uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
        CPropertyItem_double fromFile(1);
        // The reader is a temporary that lives to the end of this statement, so it cannot be used
        // afterwards.
        fromFile.ReadFromStream(*ReaderOver(record, 585));
        EXPECT_EQ(Written(fromFile), record) << stored;
    }
}

TEST_F(PropertyItemRegistry, CommandStoresNothing) {
    CPropertyItem_command c(0x50, 32771);
    // A command item has an id to send but no value: saving adds no entry, and loading leaves the
    // id as it was.
    c.SaveToRegistry();
    c.LoadFromRegistry(false);
    EXPECT_FALSE(Store().Contains("Settings", "50"));
    EXPECT_EQ(c.GetCommandId(), 32771u);
}

TEST(PropertyItem, ValueNameIsLowerCaseHex) {
    EXPECT_EQ(CPropertyItem::RegistryValueName(8337), "2091");
    EXPECT_EQ(CPropertyItem::RegistryValueName(0xABC), "abc");
    // A negative id is printed as its 32-bit pattern, without a sign.
    EXPECT_EQ(CPropertyItem::RegistryValueName(-1), "ffffffff");
}

TEST(PropertyItem, ResetAndSyncMoveBetweenValueWorkingCopyAndDefault) {
    CPropertyItem_int i(1, 10);
    i.SetValue(3);
    i.ResetToDefault();
    EXPECT_EQ(i.GetWorking(), 10);
    EXPECT_EQ(i.GetValue(), 3);  // reset alone leaves the value
    // The flag is the direction: true copies the working copy into the value, false copies the
    // value into the working copy.
    i.SyncWorkingCopy(true);
    EXPECT_EQ(i.GetValue(), 10);
    i.SetValue(4);
    i.SyncWorkingCopy(false);
    EXPECT_EQ(i.GetWorking(), 4);

    CPropertyItem_bool b(2, true);
    b.ResetToDefault();
    EXPECT_EQ(b.GetWorking(), 1);
    // The default is true, yet neither the constructor nor the reset has put it into the value.
    EXPECT_FALSE(b.GetValue());
    b.SetWorking(2);  // a radio index
    // The index 2 becomes plain true here, since the value has no room for it.
    b.SyncWorkingCopy(true);
    EXPECT_TRUE(b.GetValue());

    CPropertyItem_string s(3, "d");
    s.SetValue("v");
    s.ResetToDefault();
    s.SyncWorkingCopy(true);
    EXPECT_EQ(s.GetValue(), "d");
}

TEST(PropertyItemStream, RecordsOfEachKind) {
    CPropertyItem_bool b(1, false);
    b.SetValue(true);
    CPropertyItem_int i(1);
    i.SetValue(-2);
    CPropertyItem_dword d(1);
    d.SetValue(0x00C08040u);
    CPropertyItem_double r(1);
    r.SetValue(-1.0);
    CPropertyItem_string s(1);
    s.SetValue("\xE9t\xE9");
    CPropertyItem_filepath p(1);
    p.SetValue("a");
    CPropertyItem_font f(1);
    f.SetValue(ArialBold());
    CPropertyItem_command c(1, 5);

    EXPECT_EQ(Written(b), (Bytes{'b', 0x01}));
    EXPECT_EQ(Written(i), (Bytes{'i', 0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(Written(d), (Bytes{'2', 0x00, 0xC0, 0x80, 0x40}));
    // The real goes out as hundredths in four bytes, high byte first: -1.0 is -100, or 0xFFFFFF9C.
    EXPECT_EQ(Written(r), (Bytes{'d', 0xFF, 0xFF, 0xFF, 0x9C}));
    // After the code come a byte 0x03, a two-byte length and the text in UTF-8. The length counts
    // encoded bytes: three characters give 5, as both accented ones take two.
    EXPECT_EQ(Written(s), (Bytes{'s', 0x03, 0x00, 0x05, 0xC3, 0xA9, 't', 0xC3, 0xA9}));
    EXPECT_EQ(Written(p), (Bytes{'p', 0x03, 0x00, 0x01, 'a'}));
    // Unlike the stored binary form, the five numbers have the high byte first, and the face name
    // is written as a string with its length instead of being padded to 32 bytes.
    EXPECT_EQ(Written(f), (Bytes{'f',  0x00, 0x00, 0x00, 0x0C, 0,    0,    0,    0,    0,    0,    0,    0,
                                 0,    0,    0,    0,    0x00, 0x00, 0x02, 0xBC, 0x01, 0x00, 0x00, 0x00, 0x03,
                                 0x02, 0x01, 0x22, 0x03, 0x00, 0x05, 'A',  'r',  'i',  'a',  'l'}));
    // A command writes nothing at all, not even a type code.
    EXPECT_EQ(Written(c), Bytes{});
}

TEST(PropertyItemStream, IntegerAndRealWidthDependOnTheFileVersion) {
    struct Case {
        const char* name;
        uint8_t typeCode;
        uint16_t version;
        Bytes record;
        double expected;
    };
    // The width changes at version 528. Before it an int or a real is one unsigned byte, so 200
    // stays 200 and 250 hundredths are 2.5; from 528 on it is four signed bytes. A dword has four
    // bytes even at version 500.
    const Case cases[] = {
        {"int 527 one unsigned byte", 'i', 527, {'i', 200}, 200},
        {"int 528 four signed bytes", 'i', 528, {'i', 0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {"int 585", 'i', 585, {'i', 0x00, 0x01, 0x00, 0x00}, 65536},
        {"double 527 one byte", 'd', 527, {'d', 250}, 2.5},
        {"double 528 negative", 'd', 528, {'d', 0xFF, 0xFF, 0xFF, 0x9C}, -1.0},
        {"dword 500 still four bytes", '2', 500, {'2', 0x00, 0xC0, 0x80, 0x40}, 0x00C08040},
        {"bool non-zero", 'b', 585, {'b', 0x07}, 1},
        // The stored type code is ignored: each item reads its own form.
        {"int under another code", 'i', 585, {'b', 0x00, 0x00, 0x00, 0x09}, 9},
    };
    for (const Case& c : cases) {
        auto item = CPropertyItem::CreateOfType(c.typeCode, 1);
        auto reader = ReaderOver(c.record, c.version);
        item->ReadFromStream(*reader);
        // A record has to be consumed exactly, as the next one begins where it ends; one byte more
        // or less would shift all that follows.
        EXPECT_EQ(reader->GetPosition(), static_cast<int>(c.record.size())) << c.name;
        EXPECT_FALSE(reader->HasFailed()) << c.name;
        // No case expects 0, so an item matched by none of the casts below fails the comparison.
        double got = 0;
        if (auto* i = dynamic_cast<CPropertyItem_int*>(item.get())) got = i->GetValue();
        if (auto* r = dynamic_cast<CPropertyItem_double*>(item.get())) got = r->GetValue();
        if (auto* d = dynamic_cast<CPropertyItem_dword*>(item.get())) got = d->GetValue();
        if (auto* b = dynamic_cast<CPropertyItem_bool*>(item.get())) got = b->GetValue();
        EXPECT_DOUBLE_EQ(got, c.expected) << c.name;
    }
}

TEST(PropertyItemStream, OldOneByteIntegerIsRewrittenAsFourBytes) {
    CPropertyItem_int i(1);
    auto reader = ReaderOver({'i', 200}, 527);
    i.ReadFromStream(*reader);
    // The item does not remember the version it was read from: 200 is written as 0x000000C8 in the
    // four-byte form.
    EXPECT_EQ(Written(i), (Bytes{'i', 0x00, 0x00, 0x00, 0xC8}));
}

TEST(PropertyItemStream, StringsOfOldAndNewFiles) {
    CPropertyItem_string s(1);
    // Up to version 582 a two-byte length is followed by single-byte characters, so 0xE9 is taken
    // as it stands. From 583 a 0x03 byte comes before the length and the text is UTF-8, where
    // 0xC3, 0xA9 turn into that same 0xE9.
    auto before = ReaderOver({'s', 0x00, 0x03, 'c', 'a', 0xE9}, 582);
    s.ReadFromStream(*before);
    EXPECT_EQ(s.GetValue(), "ca\xE9");
    auto after = ReaderOver({'s', 0x03, 0x00, 0x03, 'c', 0xC3, 0xA9}, 583);
    s.ReadFromStream(*after);
    EXPECT_EQ(s.GetValue(), "c\xE9");
}

TEST(PropertyItemStream, FontFieldsFrom526AndFaceNameCutTo31) {
    // Version 526 already has separate fields, but the face name still has the older string form:
    // its length 0x0028, or 40, follows without a 0x03 byte.
    Bytes record = {'f', 0x00, 0x00, 0x00, 0x0C, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,   0,
                    0,   0x00, 0x00, 0x02, 0xBC, 0x01, 0x00, 0x00, 0x00, 0x03, 0x02, 0x01, 0x22, 0x00, 0x28};
    const std::string face40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    record.insert(record.end(), face40.begin(), face40.end());
    record.push_back(0x77);  // the next item's byte stays unread

    CPropertyItem_font f(1);
    auto reader = ReaderOver(record, 526);
    f.ReadFromStream(*reader);
    TLogFont expected = ArialBold();
    // The name field has 32 bytes and the last is kept for the terminating zero, so 31 characters
    // remain.
    expected.SetFaceName(face40.substr(0, 31));
    EXPECT_EQ(f.GetValue(), expected);
    EXPECT_EQ(f.GetValue().GetFaceName().size(), 31u);
    // All 40 name bytes are consumed although nine are dropped; stopping after 31 would leave the
    // reader inside the name.
    EXPECT_EQ(reader->GetPosition(), static_cast<int>(record.size()) - 1);
}

TEST(PropertyItemStream, FontBeforeVersion526IsOneRawBlock) {
    // A whole record.
    Bytes full = {'f', 0x00, 0x3C};
    // The length 0x3C is 60, and the block has the same little-endian layout as the font in the
    // settings store.
    const Bytes raw = ArialBoldBinary();
    full.insert(full.end(), raw.begin(), raw.end());
    CPropertyItem_font f(1);
    auto reader = ReaderOver(full, 525);
    f.ReadFromStream(*reader);
    EXPECT_EQ(f.GetValue(), ArialBold());

    // A short block covers only the first bytes: height 20, the rest stays.
    auto shortBlock = ReaderOver({'f', 0x00, 0x04, 0x14, 0x00, 0x00, 0x00}, 525);
    // The same item is read into again on purpose: the four bytes change the height to 0x14, or
    // 20, and the weight and face name of the previous read have to survive.
    f.ReadFromStream(*shortBlock);
    TLogFont expected = ArialBold();
    expected.height = 20;
    EXPECT_EQ(f.GetValue(), expected);

    // A longer block: the surplus is skipped and the face name stays terminated.
    Bytes longBlock = {'f', 0x00, 0x46};
    // The length 0x46 is 70, ten bytes more than the font takes.
    longBlock.insert(longBlock.end(), 70, 'X');
    longBlock.push_back(0x55);
    auto longReader = ReaderOver(longBlock, 500);
    f.ReadFromStream(*longReader);
    // All 32 name bytes are 'X' in the block; the last one is replaced by the terminating zero,
    // which leaves 31.
    EXPECT_EQ(f.GetValue().GetFaceName(), std::string(31, 'X'));
    // 1 byte of type code, 2 of length and 70 of block make 73, so the surplus was passed over and
    // the final 0x55 is still unread.
    EXPECT_EQ(longReader->GetPosition(), 73);
}

TEST(PropertyItemStream, TruncatedRecordEndsCleanly) {
    // The data ends inside a number, inside a text that announces 9 bytes and has one, inside the
    // font's first field, and before the type code.
    const struct {
        uint8_t code;
        Bytes record;
    } cases[] = {
        {'i', {'i', 0x00, 0x01}}, {'s', {'s', 0x03, 0x00, 0x09, 'a'}}, {'f', {'f', 0x00, 0x00}}, {'f', {}}};
    for (const auto& c : cases) {
        auto item = CPropertyItem::CreateOfType(c.code, 1);
        auto reader = ReaderOver(c.record, 585);
        item->ReadFromStream(*reader);
        EXPECT_TRUE(reader->HasFailed());
        // The position stops at the end of the data and does not move past it, even where a length
        // asks for more.
        EXPECT_EQ(reader->GetPosition(), static_cast<int>(c.record.size()));
    }
}

TEST(PropertyItem, CreateOfTypeKnowsTheRecordKinds) {
    for (uint8_t code : {'b', 'i', 'd', 's', 'p', 'f', '2'}) {
        auto item = CPropertyItem::CreateOfType(code, 9);
        ASSERT_NE(item, nullptr) << code;
        EXPECT_EQ(item->GetTypeCode(), code);
        EXPECT_EQ(item->GetId(), 9);
    }
    // These codes give null instead of an item, so a caller that takes codes from a file has to
    // check the result before using it.
    for (uint8_t code : {'c', 'u', '\0', 'x'})
        EXPECT_EQ(CPropertyItem::CreateOfType(code, 9), nullptr) << code;
}

}  // namespace
