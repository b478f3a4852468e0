/*
 * Checks how a property set is written to and read from a byte stream, how its typed lookups
 * answer, and how its values move to and from a settings store. Small sets are built with Add,
 * written through Written or fed hand-made bytes through ReaderOver, and then both the item values
 * and the reader's position are compared. The position matters because a record read at the wrong
 * width shifts what follows it. The registry tests run on a sandbox fixture whose Store() is
 * inspected directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/SettingsSandbox.h"
#include "edit/PropertySet.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "fixtures/support/ByteFixture.h"

namespace {

using qvtest::Bytes;
using qvtest::ReaderOver;

// Writes into a fresh writer, so the returned bytes hold this set alone, closing zero id included.
Bytes Written(const CPropertySet& set) {
    CEnfWriter writer;
    set.WriteToStream(writer);
    return writer.GetBuffer();
}

// Gives the value to the item before the set takes ownership. The returned pointer is borrowed and
// may be used only while the set lives. V is deduced from the argument, so string tests pass a
// std::string, not a literal.
template <typename T, typename V>
T* Add(CPropertySet& set, int32_t id, V value) {
    auto item = std::make_unique<T>(id);
    item->SetValue(value);
    return static_cast<T*>(set.AddItem(std::move(item)));
}

TEST(PropertySetStream, ItemsInAscendingIdOrderThenZero) {
    CPropertySet set(false);
    Add<CPropertyItem_int>(set, 5, 7);
    Add<CPropertyItem_bool>(set, 3, true);
    // Id 5 was added first, yet id 3 leads. Each record is a four-byte id with the high byte
    // first, a kind letter and the value: one byte for the bool, four for the int 7. An id of zero
    // closes the stream, and an empty set is that zero alone.
    EXPECT_EQ(Written(set), (Bytes{0, 0, 0, 3, 'b', 1, 0, 0, 0, 5, 'i', 0, 0, 0, 7, 0, 0, 0, 0}));
    EXPECT_EQ(Written(CPropertySet(true)), (Bytes{0, 0, 0, 0}));
}

TEST(PropertySetStream, CommandWritesOnlyItsId) {
    CPropertySet set(false);
    set.AddItem(std::make_unique<CPropertyItem_command>(9, 100));
    // A command has no value, so neither a kind letter nor data follows id 9; the next four bytes
    // are already the closing zero.
    EXPECT_EQ(Written(set), (Bytes{0, 0, 0, 9, 0, 0, 0, 0}));
}

TEST(PropertySetStream, ReadsKnownIdsAndKeepsTheOthers) {
    CPropertySet set(false);
    auto* i = Add<CPropertyItem_int>(set, 5, 1);
    auto* b = Add<CPropertyItem_bool>(set, 3, false);
    auto* s = Add<CPropertyItem_string>(set, 4, std::string("kept"));
    // Two records of 6 and 9 bytes plus the closing id make 19 bytes. The 0xEE behind them must
    // stay unread, since data of another owner could follow a set in the same stream.
    auto reader = ReaderOver({0, 0, 0, 3, 'b', 1, 0, 0, 0, 5, 'i', 0, 0, 0, 7, 0, 0, 0, 0, 0xEE});
    set.ReadFromStream(*reader);
    EXPECT_TRUE(b->GetValue());
    EXPECT_EQ(i->GetValue(), 7);
    // Id 4 does not occur in the stream, so reading must leave its item as it was and not reset
    // it.
    EXPECT_EQ(s->GetValue(), "kept");
    EXPECT_EQ(reader->GetPosition(), 19);
}

TEST(PropertySetStream, CommandIdsArePassedOverWithOrWithoutTheItem) {
    // Id 9 is followed directly by id 5, with no kind letter between them. In the second pass the
    // set has no item 9, so only the stream itself can show that the record has no value.
    const Bytes stream = {0, 0, 0, 9, 0, 0, 0, 5, 'i', 0, 0, 0, 7, 0, 0, 0, 0};
    for (bool defined : {true, false}) {
        CPropertySet set(false);
        if (defined) set.AddItem(std::make_unique<CPropertyItem_command>(9, 100));
        auto* i = Add<CPropertyItem_int>(set, 5, 1);
        auto reader = ReaderOver(stream);
        set.ReadFromStream(*reader);
        EXPECT_EQ(i->GetValue(), 7) << defined;
        EXPECT_EQ(reader->GetPosition(), static_cast<int>(stream.size())) << defined;
    }
}

TEST(PropertySetStream, RecordsOfUnknownIdsAreSkipped) {
    struct Case {
        const char* name;
        Bytes record;
    };
    // Each record is what follows the id: the kind letter, then the data of that kind. A kind
    // whose skipped length is wrong shows up under its name.
    const Case cases[] = {
        {"string", {'s', 0x03, 0x00, 0x04, 't', 'e', 'x', 't'}},
        {"file path", {'p', 0x03, 0x00, 0x01, '/'}},
        {"bool", {'b', 0x01}},
        {"int", {'i', 0, 0, 0, 1}},
        {"double", {'d', 0, 0, 0, 1}},
        {"dword", {'2', 0, 0, 0, 1}},
        {"font", {'f', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,  0,
                  0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x00, 0x01, 'A'}},
    };
    for (const Case& c : cases) {
        // The unknown id 77 comes before the known id 5. Skipping one byte too many or too few
        // would misalign the second record, and the int would not become 7.
        Bytes stream = {0, 0, 0, 77};
        stream.insert(stream.end(), c.record.begin(), c.record.end());
        stream.insert(stream.end(), {0, 0, 0, 5, 'i', 0, 0, 0, 7, 0, 0, 0, 0});
        CPropertySet set(false);
        auto* i = Add<CPropertyItem_int>(set, 5, 1);
        auto reader = ReaderOver(stream);
        set.ReadFromStream(*reader);
        EXPECT_EQ(i->GetValue(), 7) << c.name;
        EXPECT_EQ(reader->GetPosition(), static_cast<int>(stream.size())) << c.name;
        // Skipping must not create an item for the unknown id.
        EXPECT_EQ(set.GetItems().size(), 1u) << c.name;
    }
}

TEST(PropertySetStream, OldFileWidthsApplyToSkippedRecordsToo) {
    // Version 527: the unknown int 77 holds one byte.
    CPropertySet set(false);
    auto* d = Add<CPropertyItem_double>(set, 5, 0.0);
    // The skipped int is the single byte 200 here. Taking four bytes would swallow three bytes of
    // the next id. The double is also one byte in this version, counted in hundredths: 150 reads
    // as 1.5.
    auto reader = ReaderOver({0, 0, 0, 77, 'i', 200, 0, 0, 0, 5, 'd', 150, 0, 0, 0, 0}, 527);
    set.ReadFromStream(*reader);
    EXPECT_DOUBLE_EQ(d->GetValue(), 1.5);
    EXPECT_FALSE(reader->HasFailed());
}

TEST(PropertySetStream, StreamThatEndsEarlyStopsTheSet) {
    // The cuts fall before the first id, inside an id, after a known id, inside an int value,
    // after an unknown id, and inside the data of a skipped string. In each case reading has to
    // end with the position at the end of the data.
    const Bytes cases[] = {
        {}, {0, 0}, {0, 0, 0, 5}, {0, 0, 0, 5, 'i', 0}, {0, 0, 0, 77}, {0, 0, 0, 77, 's', 0, 0}};
    for (const Bytes& stream : cases) {
        CPropertySet set(false);
        Add<CPropertyItem_int>(set, 5, 1);
        auto reader = ReaderOver(stream);
        set.ReadFromStream(*reader);
        EXPECT_EQ(reader->GetPosition(), static_cast<int>(stream.size()));
    }
}

TEST(PropertySetStream, EveryKindSurvivesAWriteAndRead) {
    CPropertySet out(false);
    Add<CPropertyItem_bool>(out, 1, true);
    // -40000 does not fit in 16 bits and is negative, so a narrowed or unsigned value would show.
    // The dword of all ones and the string byte 0x80 test the same limits for their kinds.
    Add<CPropertyItem_int>(out, 2, -40000);
    Add<CPropertyItem_dword>(out, 3, 0xFFFFFFFFu);
    Add<CPropertyItem_double>(out, 4, 12.34);
    Add<CPropertyItem_string>(out, 5, std::string("\x80uro"));
    Add<CPropertyItem_filepath>(out, 6, std::string("/x/y.enf"));
    TLogFont font;
    font.height = -13;
    font.charSet = 204;
    font.SetFaceName("Times New Roman");
    Add<CPropertyItem_font>(out, 7, font);
    out.AddItem(std::make_unique<CPropertyItem_command>(8, 1));

    // The receiving items have the same ids and kinds but other values, so a match afterwards can
    // only come from the stream.
    CPropertySet in(false);
    Add<CPropertyItem_bool>(in, 1, false);
    Add<CPropertyItem_int>(in, 2, 0);
    Add<CPropertyItem_dword>(in, 3, 0u);
    Add<CPropertyItem_double>(in, 4, 0.0);
    Add<CPropertyItem_string>(in, 5, std::string());
    Add<CPropertyItem_filepath>(in, 6, std::string());
    Add<CPropertyItem_font>(in, 7, TLogFont{});
    in.AddItem(std::make_unique<CPropertyItem_command>(8, 1));

    CEnfWriter writer;
    out.WriteToStream(writer);
    CEnfReader reader;
    reader.InitFromWriter(writer);
    in.ReadFromStream(reader);
    EXPECT_TRUE(in.GetBool(1));
    EXPECT_EQ(in.GetInt(2), -40000);
    EXPECT_EQ(in.GetDword(3), 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(in.GetDouble(4), 12.34);
    EXPECT_EQ(in.GetString(5), "\x80uro");
    EXPECT_EQ(in.FindItemOf<CPropertyItem_filepath>(6)->GetValue(), "/x/y.enf");
    EXPECT_EQ(in.FindItemOf<CPropertyItem_font>(7)->GetValue(), font);
    // Nothing is left over, so the reader consumed as many bytes as the writer produced, the
    // command's bare id and the closing zero included.
    EXPECT_TRUE(reader.AtEnd());
}

// A lookup needs both the id and the exact kind to match; no value is converted. A miss gives a
// fixed answer: -1, -1.0, "error", false or 0. A caller can't tell such an answer from an item
// that really holds that value.
TEST(PropertySet, LookupsAnswerByKind) {
    CPropertySet set(false);
    Add<CPropertyItem_bool>(set, 1, true);
    Add<CPropertyItem_int>(set, 2, 5);
    Add<CPropertyItem_filepath>(set, 3, std::string("/p"));
    Add<CPropertyItem_double>(set, 4, 0.5);
    EXPECT_EQ(set.GetInt(1), -1);          // a bool is no int
    EXPECT_EQ(set.GetString(3), "error");  // a file path is no string
    EXPECT_EQ(set.GetString(99), "error");
    EXPECT_DOUBLE_EQ(set.GetDouble(99), -1.0);
    EXPECT_DOUBLE_EQ(set.GetDouble(4), 0.5);
    EXPECT_FALSE(set.GetBool(2));
    EXPECT_EQ(set.GetDword(2), 0u);
    // Setters follow the same rule: with a kind that doesn't match they change nothing, so the
    // path stays "/p" and the int stays 5.
    set.SetString(3, "ignored");
    set.SetBool(2, true);
    EXPECT_EQ(set.FindItemOf<CPropertyItem_filepath>(3)->GetValue(), "/p");
    EXPECT_EQ(set.GetInt(2), 5);
}

using PropertySetRegistry = SettingsSandbox;

TEST_F(PropertySetRegistry, SaveAllOnlyWhenPersisting) {
    for (bool persist : {false, true}) {
        CPropertySet set(persist);
        // The two passes use different ids, so a value saved by the wrong set would appear under
        // its own name. The entry name is the id in hexadecimal: 0x61 is stored as "61".
        Add<CPropertyItem_int>(set, persist ? 0x61 : 0x60, 3);
        set.SaveAllToRegistry();
    }
    EXPECT_FALSE(Store().Contains("Settings", "60"));
    EXPECT_EQ(Store().GetInt("Settings", "61", 0), 3);
}

TEST_F(PropertySetRegistry, WorkingCopiesMoveAsAWhole) {
    // Only id 1 has a stored entry. Id 2 has none, so loading has to fall back to the default set
    // below.
    Store().WriteInt("Settings", "1", 8);
    CPropertySet set(false);
    auto* a = Add<CPropertyItem_int>(set, 1, 0);
    auto* b = Add<CPropertyItem_string>(set, 2, std::string());
    b->SetDefault("dflt");
    set.LoadAllFromRegistry(true);
    EXPECT_EQ(a->GetWorking(), 8);
    EXPECT_EQ(b->GetWorking(), "dflt");
    // Loading fills the working copies only; the live value stays 0 until ApplyWorkingValues
    // copies 8 into it.
    EXPECT_EQ(a->GetValue(), 0);
    set.ApplyWorkingValues(true);
    EXPECT_EQ(a->GetValue(), 8);
    EXPECT_EQ(b->GetValue(), "dflt");
    // The reset touches the working side alone: the int's working copy returns to its default 0
    // while the applied 8 remains.
    set.ResetWorkingToDefaults();
    EXPECT_EQ(a->GetWorking(), 0);
    EXPECT_EQ(a->GetValue(), 8);
}

}  // namespace
