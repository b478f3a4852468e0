/*
 * Tests the object that declares properties and gives access to their values. An owner holds up to
 * two sets, preferences and internal settings; creating one makes it the target of the Add calls
 * that follow, and these attach to the latest category, group and item, so the order of calls
 * decides the structure. Values can also pass to and from a settings store, which the fixture
 * tests reach through Store(), and a stream. The last tests check integers against the controls
 * bound to them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/SettingsSandbox.h"
#include "edit/PropertiesOwner.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using PropertiesOwnerTest = SettingsSandbox;

// Three outcomes are told apart. Without a set the getters give false, 0 or an empty text. With a
// set, a missing id or an item of another kind gives -1 from the number getters and "error" from
// the string getters, while bool and dword still answer false and 0, which cannot be told from a
// real value.
TEST_F(PropertiesOwnerTest, AccessorsAnswerByKindAndPresence) {
    IPropertiesOwner owner;
    // No sets at all.
    EXPECT_FALSE(owner.GetPrefBool(1));
    EXPECT_EQ(owner.GetPrefInt(1), 0);
    EXPECT_DOUBLE_EQ(owner.GetPrefDouble(1), 0.0);
    EXPECT_EQ(owner.GetPrefString(1), "");
    EXPECT_EQ(owner.GetPrefDword(1), 0u);
    EXPECT_FALSE(owner.GetInternalBool(1));
    EXPECT_EQ(owner.GetInternalInt(1), 0);
    EXPECT_EQ(owner.GetInternalString(1), "");
    EXPECT_EQ(owner.GetInternalDword(1), 0u);

    owner.CreatePreferences(false);
    owner.AddBool(1, false, true);
    owner.AddInt(2, false, 7);
    owner.AddDouble(3, false, 1.5);
    owner.AddString(4, false, "s");
    owner.AddDword(5, false, 0x00FF00u);
    // From here the Add calls go to the internal set. Ids are separate per set: 1 is a bool among
    // the preferences and an int here.
    owner.CreateInternalSettings(false);
    owner.AddInt(1, false, 9);
    owner.AddString(2, false, "in");

    EXPECT_TRUE(owner.GetPrefBool(1));
    EXPECT_EQ(owner.GetPrefInt(2), 7);
    EXPECT_DOUBLE_EQ(owner.GetPrefDouble(3), 1.5);
    EXPECT_EQ(owner.GetPrefString(4), "s");
    EXPECT_EQ(owner.GetPrefDword(5), 0x00FF00u);
    EXPECT_EQ(owner.GetInternalInt(1), 9);
    EXPECT_EQ(owner.GetInternalString(2), "in");

    // Missing ids and items of another kind.
    EXPECT_EQ(owner.GetPrefInt(1), -1);
    EXPECT_EQ(owner.GetPrefInt(99), -1);
    EXPECT_FALSE(owner.GetPrefBool(2));
    EXPECT_DOUBLE_EQ(owner.GetPrefDouble(2), -1.0);
    EXPECT_EQ(owner.GetPrefString(99), "error");
    EXPECT_EQ(owner.GetPrefDword(2), 0u);
    EXPECT_EQ(owner.GetInternalInt(2), -1);
    EXPECT_EQ(owner.GetInternalString(1), "error");
    EXPECT_FALSE(owner.GetInternalBool(1));
    EXPECT_EQ(owner.GetInternalDword(1), 0u);
}

TEST_F(PropertiesOwnerTest, SettersChangeTheValueAndPersistOnlyWhenTheSetDoes) {
    IPropertiesOwner owner;
    // The flag is persistence, false for the preferences and true for the internal settings, so
    // that the same kind of setter can be seen with and without a write to the store.
    owner.CreatePreferences(false);
    owner.AddInt(0x100, false, 1);
    owner.AddBool(0x101, false, false);
    owner.AddDword(0x102, false, 0);
    owner.CreateInternalSettings(true);
    owner.AddInt(0x200, false, 1);
    owner.AddBool(0x201, false, false);
    owner.AddString(0x202, false, "");
    owner.AddDword(0x203, false, 0);

    owner.SetPrefInt(0x100, 5);
    owner.SetPrefBool(0x101, true);
    owner.SetPrefDword(0x102, 6);
    owner.SetInternalInt(0x200, 7);
    owner.SetInternalBool(0x201, true);
    owner.SetInternalString(0x202, "txt");
    owner.SetInternalDword(0x203, 8);

    EXPECT_EQ(owner.GetPrefInt(0x100), 5);
    EXPECT_TRUE(owner.GetPrefBool(0x101));
    EXPECT_EQ(owner.GetPrefDword(0x102), 6u);
    // Store names are the ids in hexadecimal without a prefix, 0x100 as "100".
    for (const char* name : {"100", "101", "102"}) EXPECT_FALSE(Store().Contains("Settings", name)) << name;
    EXPECT_EQ(Store().GetInt("Settings", "200", 0), 7);
    EXPECT_EQ(Store().GetInt("Settings", "201", 0), 1);
    EXPECT_EQ(Store().GetString("Settings", "202", ""), "txt");
    EXPECT_EQ(Store().GetInt("Settings", "203", 0), 8);

    // The working copy is not touched; wrong kinds and missing ids are ignored.
    EXPECT_EQ(owner.GetInternalSettings()->FindItemOf<CPropertyItem_int>(0x200)->GetWorking(), 0);
    // 0x201 is a bool, so the int setter finds no item of its kind and the true set earlier stays.
    owner.SetInternalInt(0x201, 3);
    owner.SetInternalString(0x999, "x");
    EXPECT_TRUE(owner.GetInternalBool(0x201));
    EXPECT_FALSE(Store().Contains("Settings", "999"));
}

TEST_F(PropertiesOwnerTest, NewItemsTakeTheStoredValueOnlyWhenAsked) {
    // The name is hexadecimal: "10" belongs to item 0x10, not to item 10.
    Store().WriteInt("Settings", "10", 50);
    Store().WriteInt("Settings", "11", 50);
    Store().WriteString("Settings", "12", "stored");
    // Doubles are stored as whole hundredths, so 250 is read as 2.5.
    Store().WriteInt("Settings", "13", 250);
    IPropertiesOwner owner;
    owner.CreatePreferences(true);
    owner.AddInt(0x10, true, 1);
    // With false the stored 50 is left unread and the declared 1 becomes the value.
    owner.AddInt(0x11, false, 1);
    owner.AddString(0x12, true, "d");
    owner.AddDouble(0x13, true, 0.0);
    // Nothing is stored under "14", so the read falls back to the declared default.
    owner.AddBool(0x14, true, true);
    EXPECT_EQ(owner.GetPrefInt(0x10), 50);
    EXPECT_EQ(owner.GetPrefInt(0x11), 1);
    EXPECT_EQ(owner.GetPrefString(0x12), "stored");
    EXPECT_DOUBLE_EQ(owner.GetPrefDouble(0x13), 2.5);
    EXPECT_TRUE(owner.GetPrefBool(0x14));
    const auto* item = owner.GetPreferences()->FindItemOf<CPropertyItem_int>(0x10);
    // The read at declaration fills the value alone: the default stays 1 and the working copy
    // keeps its initial 0.
    EXPECT_EQ(item->GetDefault(), 1);
    EXPECT_EQ(item->GetWorking(), 0);
}

TEST_F(PropertiesOwnerTest, ResetAndLoadAllRunOverBothSets) {
    Store().WriteInt("Settings", "1", 40);
    Store().WriteInt("Settings", "2", 41);
    IPropertiesOwner owner;
    // Neither set persists, so the later setters leave the stored 40 and 41 alone and the load can
    // bring them back. Loading works without the persistence flag.
    owner.CreatePreferences(false);
    owner.AddInt(1, false, 10);
    owner.CreateInternalSettings(false);
    owner.AddInt(2, false, 20);
    owner.SetPrefInt(1, 11);
    owner.SetInternalInt(2, 21);

    // Reaches the values themselves, while ResetToDefault of a single item changes its working
    // copy and needs a sync to go further.
    owner.ResetAllToDefaults();
    EXPECT_EQ(owner.GetPrefInt(1), 10);
    EXPECT_EQ(owner.GetInternalInt(2), 20);
    owner.LoadAllFromRegistry();
    EXPECT_EQ(owner.GetPrefInt(1), 40);
    EXPECT_EQ(owner.GetInternalInt(2), 41);
}

TEST_F(PropertiesOwnerTest, StreamHoldsPreferencesThenInternalSettings) {
    IPropertiesOwner owner;
    owner.CreatePreferences(false);
    owner.AddBool(3, false, true);
    owner.CreateInternalSettings(false);
    owner.AddInt(8299, false, 2);
    CEnfWriter writer;
    owner.WriteToStream(writer);
    // Each record is the id in four bytes, high byte first, then the type code and the value. Four
    // zero bytes, an id of 0, end each list. 8299 is 0x206B, hence the bytes 0x20, 0x6B.
    EXPECT_EQ(writer.GetBuffer(), (Bytes{0, 0, 0,    3,    'b', 1, 0, 0, 0, 0,  //
                                         0, 0, 0x20, 0x6B, 'i', 0, 0, 0, 2, 0, 0, 0, 0}));

    // Declares the same items with other values, so that only the stream can account for the
    // results below.
    IPropertiesOwner copy;
    copy.CreatePreferences(false);
    copy.AddBool(3, false, false);
    copy.CreateInternalSettings(false);
    copy.AddInt(8299, false, 0);
    CEnfReader reader;
    reader.InitFromWriter(writer);
    copy.ReadFromStream(reader);
    EXPECT_TRUE(copy.GetPrefBool(3));
    EXPECT_EQ(copy.GetInternalInt(8299), 2);
    EXPECT_TRUE(reader.AtEnd());

    // An owner with internal settings only writes and reads that one list.
    IPropertiesOwner internalOnly;
    internalOnly.CreateInternalSettings(false);
    internalOnly.AddInt(8299, false, 4);
    CEnfWriter one;
    internalOnly.WriteToStream(one);
    // The bytes begin with the item's id at once: an absent preferences set leaves no empty list
    // and no terminator behind, and the reading owner has to have the same sets as the writing
    // one.
    EXPECT_EQ(one.GetBuffer(), (Bytes{0, 0, 0x20, 0x6B, 'i', 0, 0, 0, 4, 0, 0, 0, 0}));
}

TEST_F(PropertiesOwnerTest, RecreatingASetStartsItEmpty) {
    IPropertiesOwner owner;
    owner.CreatePreferences(false);
    owner.AddCategory(100);
    owner.AddGroup(101, 0, 0, 10, 10);
    owner.AddInt(1, false, 5);
    owner.SetPreferencesCaption("Document Preferences");
    // The other flag value shows that the new set takes its own persistence and inherits nothing
    // from the old one.
    owner.CreatePreferences(true);
    EXPECT_TRUE(owner.GetPreferences()->GetItems().empty());
    EXPECT_TRUE(owner.GetPreferences()->GetCategories().empty());
    EXPECT_TRUE(owner.GetPreferences()->IsPersistent());
    EXPECT_EQ(owner.GetPreferences()->GetCaption(), "");
    // The builder has to forget its category, group and last item along with the old set;
    // otherwise the next Add would attach to objects that do not belong to the current one.
    const CPropertyDefinitionBuilder& b = owner.GetBuilder();
    EXPECT_EQ(b.set, owner.GetPreferences());
    EXPECT_EQ(b.category, nullptr);
    EXPECT_EQ(b.group, nullptr);
    EXPECT_EQ(b.lastItem, nullptr);
    EXPECT_EQ(b.categoryCount, 0);
    EXPECT_EQ(b.groupCount, 0);
}

TEST(PropertiesOwnerDefinition, PagesGroupsAndItems) {
    IPropertiesOwner owner;
    owner.CreatePreferences(false);
    owner.AddInt(1, false, 0);  // before any group
    owner.AddCategory(500);
    owner.AddGroup(501, 1, 2, 3, 4);
    owner.AddBool(2, false, false);
    owner.AddCategory(502);
    owner.AddGroup(503, 5, 6, 7, 8);
    owner.AddString(3, false, "");
    owner.AddCommand(4, 32800);

    const CPropertySet& set = *owner.GetPreferences();
    ASSERT_EQ(set.GetCategories().size(), 2u);
    const CPropertyCategory& first = *set.GetCategories().at(0);
    const CPropertyCategory& second = *set.GetCategories().at(1);
    EXPECT_EQ(first.GetCaptionId(), 500u);
    EXPECT_EQ(second.GetCaptionId(), 502u);
    // Group indexes run across the categories.
    ASSERT_EQ(first.GetGroups().count(0), 1u);
    // The group's key is 1 although it is the only group of its category, because the count goes
    // on from the first category.
    ASSERT_EQ(second.GetGroups().count(1), 1u);
    const CPropertyGroup& g0 = *first.GetGroups().at(0);
    const CPropertyGroup& g1 = *second.GetGroups().at(1);
    EXPECT_EQ(g1.GetRect(), (TPropertyRect{5, 6, 7, 8}));
    EXPECT_EQ(g1.GetCategory(), &second);

    // An item declared before any group is still found through the set; it just has no group.
    EXPECT_EQ(set.FindItem(1)->GetGroup(), nullptr);
    EXPECT_EQ(set.FindItem(2)->GetGroup(), &g0);
    EXPECT_EQ(set.FindItem(3)->GetGroup(), &g1);
    EXPECT_EQ(g0.GetItems().size(), 1u);
    // The string and the command both joined the group that was the latest when they were
    // declared.
    EXPECT_EQ(g1.GetItems().size(), 2u);
    EXPECT_EQ(set.FindItemOf<CPropertyItem_command>(4)->GetCommandId(), 32800u);
}

TEST(PropertiesOwnerDefinition, RedeclaredIdLeavesNoStaleEntryInItsFirstGroup) {
    IPropertiesOwner owner;
    owner.CreatePreferences(false);
    owner.AddCategory(500);
    owner.AddGroup(501, 0, 0, 10, 10);
    owner.AddInt(7, false, 1);
    owner.AddGroup(502, 0, 20, 10, 30);
    // The second declaration replaces the item. The set and the second group have to hold the same
    // object, and the first group has to drop its entry, which would otherwise still refer to the
    // replaced item.
    owner.AddInt(7, false, 2);

    const auto& groups = owner.GetPreferences()->GetCategories().at(0)->GetGroups();
    EXPECT_TRUE(groups.at(0)->GetItems().empty());
    ASSERT_EQ(groups.at(1)->GetItems().count(7), 1u);
    EXPECT_EQ(groups.at(1)->GetItems().at(7), owner.GetPreferences()->FindItem(7));
    EXPECT_EQ(owner.GetPrefInt(7), 2);
}

TEST(PropertiesOwnerDefinition, ControlIdsFollowTheBindMode) {
    // Traced for item 0x100: bound for editing, the label and button take the item's own id and
    // the radio button adds its offset, 0x100 + 3 = 0x103. A secondary label or button adds
    // 0x4000, giving 0x4100, and a secondary radio button gets 0xFFFF.
    struct Case {
        const char* name;
        int32_t bindMode;
        int32_t labelId, buttonId, radioId;
        // Kind of the last control that edits the item, or 0 if none does.
        int32_t boundKind;
    };
    // Item id 0x100; radio offset 3.
    const Case cases[] = {
        {"edits the item", kPropBindEdit, 0x100, 0x100, 0x103, kPropCtlRadioButton},
        {"secondary", kPropBindSecondary, 0x4100, 0x4100, 0xFFFF, 0},
        {"decoration", 5, 0, 0xFFFF, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        IPropertiesOwner owner;
        owner.CreatePreferences(false);
        // Two categories, so that the index 1 expected below can only mean the latest one, not the
        // first.
        owner.AddCategory(1);
        owner.AddCategory(2);
        owner.AddInt(0x100, false, 0);
        owner.AddLabel(std::string("L"), 0, 0, 1, 1, c.bindMode);
        owner.AddButton(0, 0, 0, 1, 1, c.bindMode);
        owner.AddRadioButton(0, 0, 0, 1, 1, c.bindMode, 3);
        const auto* item = owner.GetPreferences()->FindItem(0x100);
        const auto& defs = item->GetControlDefs();
        ASSERT_EQ(defs.size(), 3u) << c.name;
        EXPECT_EQ(defs[0]->controlId, c.labelId) << c.name;
        EXPECT_EQ(defs[1]->controlId, c.buttonId) << c.name;
        EXPECT_EQ(defs[2]->controlId, c.radioId) << c.name;
        EXPECT_EQ(item->GetBoundControlKind(), c.boundKind) << c.name;
        EXPECT_EQ(defs[2]->categoryIndex, 1) << c.name;
    }
}

TEST(PropertiesOwnerDefinition, ControlsBelongToTheLastItemAndNeedOne) {
    IPropertiesOwner owner;
    owner.CreatePreferences(false);
    owner.AddCheckBox(54017, 0, 0, 1, 1, kPropBindEdit);  // no item yet: ignored
    owner.AddBool(1, false, false);
    owner.AddCheckBox(54017, 10, 20, 30, 40, kPropBindEdit);
    // The controls from here on go to item 2 and appear in its list in call order: label, spin
    // edit, edit with button, two combo boxes, slider.
    owner.AddDword(2, false, 0);
    owner.AddLabel(0u, 0, 0, 1, 1, kPropBindSecondary, 1, 0x0000FFu);
    const TPropertyRect spinRect{1, 2, 3, 4};
    owner.AddEdit(0, 0, 1, 1, kPropBindEdit, kPropExtraSpin, 1, 100);
    owner.AddEdit(0, 0, 1, 1, kPropBindNone, kPropExtraButton, 0, 0, &spinRect, 54016);
    owner.AddComboBox(std::vector<std::string>{"b", "a"}, true, 0, 0, 1, 1, kPropBindNone);
    // This form takes string ids instead of texts and has no sort flag; the box comes out
    // unsorted.
    owner.AddComboBox(std::vector<uint32_t>{35, 54016}, 0, 0, 1, 1, kPropBindEdit);
    owner.AddSlider(0, 0, 1, 1, 0, 127, kPropBindEdit, true, &spinRect, "%d %%");

    const CPropertySet& set = *owner.GetPreferences();
    const auto& boolDefs = set.FindItem(1)->GetControlDefs();
    ASSERT_EQ(boolDefs.size(), 1u);
    EXPECT_EQ(boolDefs[0]->kind, kPropCtlCheckBox);
    // The caption was given as a string id and is kept as the text found for it.
    EXPECT_EQ(boolDefs[0]->texts, std::vector<std::string>{"Program Preferences"});
    EXPECT_EQ(boolDefs[0]->rect, (TPropertyRect{10, 20, 30, 40}));
    EXPECT_EQ(boolDefs[0]->categoryIndex, -1);  // no category declared

    const auto& defs = set.FindItem(2)->GetControlDefs();
    ASSERT_EQ(defs.size(), 6u);
    // Id 0 gives one empty caption, not an empty list as for the edit without a second rectangle.
    EXPECT_EQ(defs[0]->texts, std::vector<std::string>{""});
    EXPECT_EQ(defs[0]->swatchFlag, 1);
    EXPECT_EQ(defs[0]->swatchColour, 0x0000FFu);
    EXPECT_EQ(defs[1]->extra, kPropExtraSpin);
    EXPECT_EQ(defs[1]->maximum, 100);
    EXPECT_TRUE(defs[1]->texts.empty());  // no second rectangle, no caption
    EXPECT_EQ(defs[2]->texts, std::vector<std::string>{"Document Preferences"});
    EXPECT_EQ(defs[2]->secondRect, spinRect);
    EXPECT_TRUE(defs[3]->sorted);
    // Sorting is only recorded as a flag; the entries keep the order in which they were passed.
    EXPECT_EQ(defs[3]->texts, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(defs[4]->sorted);
    EXPECT_EQ(defs[4]->texts, (std::vector<std::string>{"Incorrect file version", "Document Preferences"}));
    EXPECT_EQ(defs[5]->extra, kPropExtraSliderLabel);
    // The format is kept as passed, with no number put into it yet.
    EXPECT_EQ(defs[5]->texts, std::vector<std::string>{"%d %%"});
    EXPECT_EQ(set.FindItem(2)->GetBoundControlKind(), kPropCtlSlider);  // the last control bound to it
}

TEST(PropertiesOwner, FontStartsAsTimesNewRomanOfHeight10) {
    // No set is created: the font belongs to the owner from the start.
    IPropertiesOwner owner;
    EXPECT_EQ(owner.GetFont().height, 10);
    EXPECT_EQ(owner.GetFont().weight, 0);
    EXPECT_EQ(owner.GetFont().GetFaceName(), "Times New Roman");
}

}  // namespace

namespace {

using PropertiesOwnerRange = SettingsSandbox;

// An int item bound to a three-entry combo box, to radio buttons 0 and 2, to a spin edit of 1..60,
// to a slider of 1..50, and to a combo box whose entries are not known yet.
void DefineBoundInts(IPropertiesOwner& owner, bool read) {
    // Each AddInt starts the item that the following controls attach to, so the order of these
    // calls matters. With read set, a stored value is taken inside AddInt, before the item has any
    // control to check it against.
    owner.CreatePreferences(true);
    // The ids run from 0x70 to 0x74 without a gap; the stored-value test counts through them.
    owner.AddInt(0x70, read, 1);
    owner.AddComboBox(std::vector<std::string>{"a", "b", "c"}, false, 0, 0, 10, 10, kPropBindEdit);
    // An unbound control after the combo box must leave the combo box's range in force.
    owner.AddLabel("not bound", 0, 0, 10, 10, kPropBindNone);
    owner.AddInt(0x71, read, 2);
    owner.AddRadioButton(0, 0, 0, 10, 10, kPropBindEdit, 0);
    // Radio buttons allow single values, not a span: 0 and 2 are accepted, the 1 between them is
    // not.
    owner.AddRadioButton(0, 0, 0, 10, 10, kPropBindEdit, 2);
    owner.AddInt(0x72, read, 4);
    owner.AddEdit(0, 0, 10, 10, kPropBindEdit, kPropExtraSpin, 1, 60);
    owner.AddInt(0x73, read, 5);
    owner.AddSlider(0, 0, 10, 10, 1, 50, kPropBindEdit, true);
    owner.AddInt(0x74, read, 9);
    // A bound combo box without entries sets no limit, so 77 and even -5 are accepted.
    owner.AddComboBox(std::vector<std::string>{}, false, 0, 0, 10, 10, kPropBindEdit);
}

TEST_F(PropertiesOwnerRange, IntItemsAcceptWhatTheirControlsShow) {
    IPropertiesOwner owner;
    DefineBoundInts(owner, false);
    struct Case {
        int32_t id;
        int32_t value;
        bool accepted;
    };
    // Three combo entries allow the indexes 0 to 2. The limits of the spin edit and the slider
    // belong to the range: 60 and 50 pass, 61 and 51 do not.
    const Case cases[] = {{0x70, 0, true},  {0x70, 2, true},   {0x70, 3, false}, {0x70, -1, false},
                          {0x71, 0, true},  {0x71, 2, true},   {0x71, 1, false}, {0x71, 3, false},
                          {0x72, 1, true},  {0x72, 60, true},  {0x72, 0, false}, {0x72, 61, false},
                          {0x73, 50, true}, {0x73, 51, false}, {0x74, 77, true}, {0x74, -5, true}};
    for (const Case& c : cases) {
        const auto* item = owner.GetPreferences()->FindItemOf<CPropertyItem_int>(c.id);
        EXPECT_EQ(item->Accepts(c.value), c.accepted) << c.id << " " << c.value;
    }
}

TEST_F(PropertiesOwnerRange, StoredIntsOutsideTheControlsGiveTheDefault) {
    // One value per item in id order, all but the last out of range: 3 is past the last combo
    // index 2, 1 has no radio button, 61 is above 60 and 0 is below 1. The -5 goes to the item
    // without limits.
    const int32_t stored[] = {3, 1, 61, 0, -5};
    for (int i = 0; i < 5; ++i)
        Store().WriteInt("Settings", CPropertyItem::RegistryValueName(0x70 + i), stored[i]);
    IPropertiesOwner owner;
    DefineBoundInts(owner, true);
    // Read while declared, before the controls: the values stand until checked against them.
    EXPECT_EQ(owner.GetPrefInt(0x72), 61);
    // This call is needed once the controls are declared. It puts each refused value back to the
    // item's default, so 61 becomes 4, and leaves -5 alone where nothing limits it.
    owner.GetPreferences()->ResetValuesOutOfRange();
    EXPECT_EQ(owner.GetPrefInt(0x70), 1);
    EXPECT_EQ(owner.GetPrefInt(0x71), 2);
    EXPECT_EQ(owner.GetPrefInt(0x72), 4);
    EXPECT_EQ(owner.GetPrefInt(0x73), 5);
    EXPECT_EQ(owner.GetPrefInt(0x74), -5);

    // A later load checks at once; values in range are taken.
    Store().WriteInt("Settings", "72", 30);
    // The set persists, so this also writes 2 to the store, where the load below finds a value in
    // range.
    owner.SetPrefInt(0x70, 2);
    owner.LoadAllFromRegistry();
    EXPECT_EQ(owner.GetPrefInt(0x70), 2);
    EXPECT_EQ(owner.GetPrefInt(0x71), 2);
    EXPECT_EQ(owner.GetPrefInt(0x72), 30);
    EXPECT_EQ(owner.GetPrefInt(0x73), 5);
}

}  // namespace
