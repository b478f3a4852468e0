/*
 * Checks that a score document's preferences match the document pages of the program's own set,
 * keep out of the settings store, restart from the program's values for a new score and survive a
 * trip through their binary block. The tests on the settings sandbox build bare documents, with a
 * program set beside them where the two are compared, and match items by id through text forms of
 * their values and controls. The preference environment has to be installed before those owners
 * are built, since the font lists come from it. A document's block holds its visible set and then
 * its internal set, each closed by a zero id. One more fixture starts the whole program to check
 * the font families it supplies.
 */
#include "score/settings/DocumentPreferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/ProgramPreferences.h"
#include "app/Quavertine4Doc.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/SettingsStore.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/PreferenceTestSupport.h"
#include "tests/support/SettingsSandbox.h"
#include "tests/score/ScoreTestSupport.h"

namespace {

using qvtest::Bytes;
using qvtest::ValueText;

// Caption ids of the categories whose items a document shares with the program. Here the order has
// no effect, as the list is just searched; the page order is checked separately through PagesText.
const std::vector<uint32_t> kDocumentPages = {54005, 53002, 53001, 54019, 53000, 53017};

// An item without a group counts as being on no document page. A group is taken to have a
// category, which is read without a check.
bool OnADocumentPage(const CPropertyItem& item) {
    const CPropertyGroup* group = item.GetGroup();
    return group &&
           std::count(kDocumentPages.begin(), kDocumentPages.end(), group->GetCategory()->GetCaptionId());
}

// Binary mode keeps line ends as they are, so two results can be compared byte for byte. A file
// that cannot be opened gives an empty string.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Documents take their font lists from the process-wide environment.
class DocumentPreferences : public SettingsSandbox {
protected:
    void SetUp() override {
        SettingsSandbox::SetUp();
        // Three fixed families make the expected text of the font lists independent of the fonts
        // on the machine. TearDown puts an empty environment back, as this state is shared by the
        // whole process.
        TPreferenceEnvironment environment;
        environment.fontFamilies = {"Arial", "Courier New", "Times New Roman"};
        SetPreferenceEnvironment(environment);
    }
    void TearDown() override {
        SetPreferenceEnvironment({});
        SettingsSandbox::TearDown();
    }
};

TEST_F(DocumentPreferences, DocumentDefinesTheSameItemsAsTheProgramsCopies) {
    IPropertiesOwner program;
    DefineProgramPreferences(program, GetPreferenceEnvironment());
    CQuavertine4Doc doc;
    const CPropertySet& set = *doc.GetPreferences();
    EXPECT_FALSE(set.IsPersistent());
    EXPECT_EQ(set.GetCaption(), "Document Preferences");

    size_t onDocumentPages = 0;
    // Walks the program's items and looks each one up in the document. This proves that nothing is
    // missing; the size check after the loop proves that nothing is extra.
    for (const auto& [id, copy] : program.GetPreferences()->GetItems()) {
        if (!OnADocumentPage(*copy)) continue;
        ++onDocumentPages;
        const CPropertyItem* item = set.FindItem(id);
        // Has to be an assertion that stops the test, because the comparisons below dereference
        // the item.
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(qvtest::KindText(*item), qvtest::KindText(*copy)) << id;
        EXPECT_EQ(ValueText(*item, true), ValueText(*copy, true)) << id;
        EXPECT_EQ(ValueText(*item), ValueText(*item, true)) << id;
        EXPECT_EQ(qvtest::ControlsText(*item, true), qvtest::ControlsText(*copy, true)) << id;
        EXPECT_EQ(item->GetGroup()->GetCaptionId(), copy->GetGroup()->GetCaptionId()) << id;
    }
    EXPECT_EQ(set.GetItems().size(), onDocumentPages);

    // Each string is a page's id followed by its groups with left, top, right and bottom. On page
    // 53002 group 53010 ends at 250 and 53022 starts at 255, both with top 55, so they stand side
    // by side with a gap of 5. Order counts, of pages and of groups.
    const std::vector<std::string> pages = {
        "54005: 54005@(0,0,500,260)",
        "53002: 53003@(0,0,500,50) 53010@(0,55,250,155) 53022@(255,55,500,105) 54033@(0,160,250,210) "
        "54037@(255,160,500,210) 54053@(0,270,500,365)",
        "53001: 54001@(0,0,250,80) 54070@(0,90,250,160) 54003@(260,0,500,50) 54002@(260,60,500,110)",
        "54019: 54019@(0,0,350,140)",
        "53000: 53027@(0,0,500,100) 53028@(0,110,500,180)",
        "53017: 53018@(0,0,500,50) 61607@(0,55,500,105) 61610@(0,110,500,160) 61612@(0,165,500,260)",
    };
    EXPECT_EQ(qvtest::PagesText(set, true), pages);
    EXPECT_EQ(qvtest::ControlsText(*set.FindItem(8213), false),
              "L-\"Font name:\"; K=[Arial|Courier New|Times New Roman]");

    // The one internal setting.
    const CPropertySet& internal = *doc.GetInternalSettings();
    EXPECT_FALSE(internal.IsPersistent());
    ASSERT_EQ(internal.GetItems().size(), 1u);
    EXPECT_EQ(qvtest::KindText(*internal.FindItem(8299)) + " " + ValueText(*internal.FindItem(8299), true),
              "int 2");
}

// The store is filled with other values before the document exists. A document that read them
// would differ from its defaults, and one that wrote would change the file.
TEST_F(DocumentPreferences, NeverReadFromNorWrittenToTheSettingsStore) {
    IPropertiesOwner program;
    DefineProgramPreferences(program, GetPreferenceEnvironment());
    {
        // One save of the file for all the values.
        CSettingsBatch batch;
        for (const auto& [id, item] : program.GetPreferences()->GetItems())
            if (OnADocumentPage(*item)) qvtest::StoreAnotherValue(*item);
        // Keys in the store are the id in hex: 0x206b is 8192 + 107 = 8299. The internal setting
        // is not among the program's page items, so it is stored by hand.
        Store().WriteInt("Settings", "206b", 7);  // 8299
    }
    // Read after the scope has ended the batch, so that the stored values are already in the file.
    const std::string before = FileText(Store().GetPath());

    CQuavertine4Doc doc;
    for (const auto& [id, item] : doc.GetPreferences()->GetItems())
        EXPECT_EQ(ValueText(*item), ValueText(*item, true)) << id;
    EXPECT_EQ(doc.GetInternalInt(8299), 2);

    // One setter of each kind, the internal one included. Comparing the whole file catches a write
    // under whatever key it might land.
    doc.SetPrefInt(8240, 5);
    doc.SetPrefBool(8225, false);
    doc.SetPrefDword(8193, 0x0000FF);
    doc.SetInternalInt(8299, 0);
    EXPECT_EQ(doc.GetPrefInt(8240), 5);
    EXPECT_EQ(FileText(Store().GetPath()), before);
}

TEST_F(DocumentPreferences, NewScoreStartsFromTheProgramsCopies) {
    // Has to be stored before the program's set is defined, because that is when the program reads
    // it. 8240 then comes out as 0, while 8322 stays false in spite of the stored 1.
    Store().WriteInt("Settings", "2030", 0);  // 8240, read by the program
    Store().WriteInt("Settings", "2082", 1);  // 8322, not read
    IPropertiesOwner program;
    DefineProgramPreferences(program, GetPreferenceEnvironment());
    program.SetPrefInt(8244, 1);
    program.SetPrefBool(8323, true);
    ASSERT_EQ(program.GetPrefInt(8240), 0);
    ASSERT_FALSE(program.GetPrefBool(8322));

    CQuavertine4Doc doc;
    // Values of the document's own that the reset has to overwrite, among them the internal
    // setting, which must return to 2.
    doc.SetPrefInt(8245, 4);
    doc.SetPrefBool(8241, false);
    doc.SetInternalInt(8299, 7);
    doc.ResetPreferencesForNewScore(&program);
    for (const auto& [id, item] : doc.GetPreferences()->GetItems())
        EXPECT_EQ(ValueText(*item), ValueText(*program.GetPreferences()->FindItem(id))) << id;
    EXPECT_EQ(doc.GetPrefInt(8240), 0);
    EXPECT_EQ(doc.GetPrefInt(8244), 1);
    EXPECT_TRUE(doc.GetPrefBool(8323));
    EXPECT_FALSE(doc.GetPrefBool(8322));
    EXPECT_EQ(doc.GetPrefInt(8245), 2);
    EXPECT_TRUE(doc.GetPrefBool(8241));
    EXPECT_EQ(doc.GetInternalInt(8299), 2);

    // Without a program: the defaults.
    doc.SetPrefInt(8245, 4);
    // 8240 tells the two resets apart: it was 0 while it came from the program's copy and is 3 now
    // that the default applies.
    doc.ResetPreferencesForNewScore(nullptr);
    EXPECT_EQ(doc.GetPrefInt(8245), 2);
    EXPECT_EQ(doc.GetPrefInt(8240), 3);
}

// Returns the bytes by value, since the writer that holds the buffer ends with this call.
Bytes Written(const IPropertiesOwner& owner) {
    CEnfWriter writer;
    owner.WriteToStream(writer);
    return writer.GetBuffer();
}

// Finds the bytes at whatever offset, without regard to where an item begins. The callers
// therefore pass the id together with the type letter and the value.
bool Contains(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

TEST_F(DocumentPreferences, PropertyBlockRoundTripsByteForByte) {
    CQuavertine4Doc doc;
    CPropertySet& set = *doc.GetPreferences();
    set.FindItemOf<CPropertyItem_string>(8256)->SetValue("Arial");
    doc.SetPrefBool(8257, false);
    doc.SetPrefInt(8260, 250);
    doc.SetPrefDword(8193, 0x00FF8040);
    doc.SetInternalInt(8299, 9);
    const Bytes block = Written(doc);

    // Ids ascending: the chord colour first, the randomizer's velocity last, then the internal set.
    const Bytes head = {0, 0, 0x20, 0x01, '2', 0x00, 0xFF, 0x80, 0x40,    // 8193
                        0, 0, 0x20, 0x02, 'i', 0,    0,    0,    0,       // 8194
                        0, 0, 0x20, 0x04, 'b', 1};                        // 8196
    const Bytes tail = {0, 0, 0x20, 0x86, 'i', 0, 0, 0, 15, 0, 0, 0, 0,   // 8326, end
                        0, 0, 0x20, 0x6B, 'i', 0, 0, 0, 9,  0, 0, 0, 0};  // 8299, end
    // Checked first, because both comparisons below read as many bytes of the block as head and
    // tail have.
    ASSERT_GT(block.size(), head.size() + tail.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), block.begin()));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), block.end() - static_cast<long>(tail.size())));
    EXPECT_TRUE(Contains(block, {0, 0, 0x20, 0x40, 's', 3, 0, 5, 'A', 'r', 'i', 'a', 'l'}));  // 8256
    EXPECT_TRUE(Contains(block, {0, 0, 0x20, 0x44, 'i', 0, 0, 0, 250}));                      // 8260
    // A command carries neither a type letter nor a value, so the id 0x2065 follows 0x2064 at
    // once.
    EXPECT_TRUE(Contains(block, {0, 0, 0x20, 0x64, 0, 0, 0x20, 0x65, 's'}));  // the command 8292

    CQuavertine4Doc copy;
    auto reader = qvtest::ReaderOver(block);
    copy.ReadFromStream(*reader);
    EXPECT_TRUE(reader->AtEnd());
    // Writing the copy again compares all items together, including those the test did not set.
    EXPECT_EQ(Written(copy), block);
    EXPECT_EQ(copy.GetPrefString(8256), "Arial");
    EXPECT_FALSE(copy.GetPrefBool(8257));
    EXPECT_EQ(copy.GetInternalInt(8299), 9);
}

// The block mixes known and unknown ids. To skip 9000 and 8335 the reader must still step over
// their values by type letter, or 8299 behind them would be misread. The first zero id ends the
// visible set, so 8299 goes to the internal one.
TEST_F(DocumentPreferences, HandWrittenBlockSetsItsItemsAndKeepsTheOthers) {
    const Bytes block = {0,   0,   0x20, 0x30, 'i', 0, 0, 0, 5,    // 8240 = 5
                         0,   0,   0x20, 0x15, 's', 3, 0, 5, 'A',  // 8213 = "Arial"
                         'r', 'i', 'a',  'l',                      //
                         0,   0,   0x20, 0x21, 'b', 0,             // 8225 = false
                         0,   0,   0x23, 0x28, 'i', 0, 0, 0, 1,    // 9000: unknown, skipped
                         0,   0,   0x20, 0x8F, 'b', 1,             // 8335: unknown, skipped
                         0,   0,   0,    0,                        //
                         0,   0,   0x20, 0x6B, 'i', 0, 0, 0, 4,    // 8299 = 4
                         0,   0,   0,    0};
    CQuavertine4Doc doc;
    auto reader = qvtest::ReaderOver(block);
    doc.ReadFromStream(*reader);
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(doc.GetPrefInt(8240), 5);
    EXPECT_EQ(doc.GetPrefString(8213), "Arial");
    EXPECT_FALSE(doc.GetPrefBool(8225));
    EXPECT_EQ(doc.GetInternalInt(8299), 4);
    // Neither 8243 nor 8256 is in the block, so both keep their defaults.
    EXPECT_EQ(doc.GetPrefInt(8243), 2);
    EXPECT_EQ(doc.GetPrefString(8256), "Times New Roman");
}

// The started program offers the installed font families, sorted, to the font lists of new
// documents.
class DocumentPreferenceFonts : public qvtest::AppTest {};

TEST_F(DocumentPreferenceFonts, TheStartedProgramOffersTheInstalledFontFamilies) {
    ASSERT_TRUE(Start());
    const std::vector<std::string>& fonts = GetPreferenceEnvironment().fontFamilies;
    EXPECT_NE(std::find(fonts.begin(), fonts.end(), "Liberation Sans"), fonts.end());
    EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
    // Built after Start, so that its font lists come from the environment the running program has
    // set.
    CQuavertine4Doc doc;
    const CPropertyItem* tuplets = doc.GetPreferences()->FindItem(8262);
    ASSERT_NE(tuplets, nullptr);
    const TPropertyControlDef* list = nullptr;
    for (const auto& def : tuplets->GetControlDefs()) {
        if (def->kind == kPropCtlComboBox) list = def.get();
    }
    ASSERT_NE(list, nullptr);
    // Equal as vectors, so the combo box must offer the same families in the same sorted order.
    EXPECT_EQ(list->texts, fonts);
}

}  // namespace
