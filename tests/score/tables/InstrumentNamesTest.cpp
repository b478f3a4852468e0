/*
 * Checks how program and drum numbers turn into names by way of numbered name sets, and how the
 * two custom sets are edited, saved, loaded and restored at start-up. Custom names live outside
 * any test object, so each test that changes them resets them before and after. A load or save
 * that is given settings also stores the path there, which start-up later reads.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "edit/PropertiesOwner.h"
#include "score/tables/InstrumentNames.h"
#include "tests/score/tables/TablesTestSupport.h"
#include "score/settings/PreferenceIds.h"

namespace {

using qvtest::TTempFolder;

TEST(InstrumentNamesTest, NameSetsNameTheirRangesAndNumberTheRest) {
    struct TCase {
        unsigned n;
        int set;
        const char* name;
    };
    // A number without a name is shown one higher than it is: 59 gives " - 60 - ". Set 7 has names
    // from 35 to 81 and numbers 34 and 82, while sets that do not exist, such as 12 and -1, fall
    // back to numbers.
    const TCase cases[] = {
        {0, 0, "Grand Piano"},   {127, 0, "Gun Shot"},  {128, 0, " - 129 - "},     {0, 1, "Acou Piano 1"},
        {127, 1, "Jungle Tune"}, {40, 2, "Violin"},     {73, 3, "Flute"},          {0, 4, " - 1 - "},
        {59, 4, " - 60 - "},     {34, 7, " - 35 - "},   {35, 7, "Acou Bass Drum"}, {81, 7, "Open Triangle"},
        {82, 7, " - 83 - "},     {38, 8, "Acou Snare"}, {42, 9, "Closed Hi Hat"},  {38, 6, " - 39 - "},
        {38, 10, " - 39 - "},    {5, 12, " - 6 - "},    {5, -1, " - 6 - "},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(GetInstrumentOrDrumName(c.n, c.set), c.name) << c.n << " in set " << c.set;
    }
    EXPECT_EQ(GetNameSetName(0), "General Midi");
    EXPECT_EQ(GetNameSetName(7), "General Midi Drums");
    EXPECT_EQ(GetNameSetName(10), "Numeric");
    EXPECT_EQ(GetNameSetName(11), "Custom");
    EXPECT_EQ(GetNameSetName(12), "");
}

TEST(InstrumentNamesTest, CustomSetsAnswerTheCustomNamesAsTheyAre) {
    ResetCustomInstrumentNames();
    EXPECT_EQ(GetInstrumentName(0, 5), "Grand Piano");
    EXPECT_EQ(GetInstrumentOrDrumName(35, 11), "Acou Bass Drum");
    EXPECT_EQ(GetInstrumentOrDrumName(20, 11), " - 21 - ");
    // An empty custom name is a real value: it comes back empty, not as a number.
    SetCustomInstrumentName(3, "");
    SetCustomDrumName(36, "Kick");
    SetCustomDrumName(128, "ignored");
    EXPECT_EQ(GetInstrumentName(3, 5), "");
    EXPECT_EQ(GetInstrumentOrDrumName(36, 11), "Kick");
    // Set 11 is a drum set: the instrument lookup does not see the custom drum names.
    EXPECT_EQ(GetInstrumentName(36, 11), " - 37 - ");
    ResetCustomInstrumentNames();
}

// Puts the default names back around each test and gives it a folder of its own and settings whose
// path entry exists but is empty.
class CustomNamesFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetCustomInstrumentNames();
        settings_.CreateInternalSettings(false);
        settings_.AddString(kSettingCustomNamesFile, false, "");
    }
    void TearDown() override { ResetCustomInstrumentNames(); }

    TTempFolder folder_;
    IPropertiesOwner settings_;
};

TEST_F(CustomNamesFileTest, SavesBothSectionsFromTheChosenSets) {
    const std::string path = folder_ / "names.CIF";
    // Takes the names from sets 1 and 7, not from the custom ones; drums without a name go out in
    // their numbered form.
    ASSERT_TRUE(SaveCustomInstrumentNames(1, 7, path, &settings_));
    const std::string text = qvtest::ReadTextFile(path);
    EXPECT_EQ(text.rfind("[InstrumentNames]\r\n0=Acou Piano 1\r\n1=Acou Piano 2\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\n127=Jungle Tune\r\n[DrumNames]\r\n0= - 1 - \r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n35=Acou Bass Drum\r\n"), std::string::npos);
    EXPECT_EQ(settings_.GetInternalString(kSettingCustomNamesFile), path);
    // The parent folder does not exist, so the file cannot be created.
    EXPECT_FALSE(SaveCustomInstrumentNames(0, 7, folder_ / "no folder/names.CIF", &settings_));
}

TEST_F(CustomNamesFileTest, LoadsTrimmedNamesAndEmptiesMissingOnes) {
    const std::string path = folder_ / "mine.CIF";
    // Section names match without regard to case, blanks around key and value are dropped, the
    // first of two equal keys wins, and a line without an equals sign or under another section is
    // passed over.
    qvtest::WriteTextFile(path,
                          "; my names\r\n"
                          "[instrumentnames]\r\n"
                          "0 =  Concert Grand  \r\n"
                          "5=E-Piano\r\n"
                          "5=second value\r\n"
                          "[DrumNames]\r\n"
                          "36=Kick\r\n"
                          "no equals sign\r\n"
                          "[Other]\r\n"
                          "1=not a name\r\n");
    ASSERT_TRUE(LoadCustomInstrumentNames(path, &settings_));
    EXPECT_EQ(GetCustomInstrumentName(0), "Concert Grand");
    EXPECT_EQ(GetCustomInstrumentName(5), "E-Piano");
    // Loading replaces the whole set: a number the file leaves out becomes empty instead of
    // keeping its default.
    EXPECT_EQ(GetCustomInstrumentName(1), "");
    EXPECT_EQ(GetCustomDrumName(36), "Kick");
    EXPECT_EQ(GetCustomDrumName(35), "");
    EXPECT_EQ(settings_.GetInternalString(kSettingCustomNamesFile), path);

    // Saving the custom sets and loading the file again gives the same names.
    const std::string copy = folder_ / "copy.CIF";
    ASSERT_TRUE(SaveCustomInstrumentNames(5, 11, copy));
    // Without this reset the checks below would pass on the names still in memory.
    ResetCustomInstrumentNames();
    ASSERT_TRUE(LoadCustomInstrumentNames(copy));
    EXPECT_EQ(GetCustomInstrumentName(0), "Concert Grand");
    EXPECT_EQ(GetCustomInstrumentName(1), "");
    EXPECT_EQ(GetCustomDrumName(36), "Kick");
}

TEST_F(CustomNamesFileTest, MissingOrReadOnlyFilesChangeNothing) {
    const std::string readOnly = folder_ / "locked.CIF";
    qvtest::WriteTextFile(readOnly, "[InstrumentNames]\r\n0=Locked\r\n");
    ::chmod(readOnly.c_str(), 0444);
    const bool canWriteAnyway = ::access(readOnly.c_str(), W_OK) == 0;  // running as root
    for (const std::string& path : {folder_ / "missing.CIF", readOnly}) {
        if (path == readOnly && canWriteAnyway) continue;
        EXPECT_FALSE(LoadCustomInstrumentNames(path, &settings_)) << path;
        EXPECT_EQ(GetCustomInstrumentName(0), "Grand Piano");
        EXPECT_EQ(settings_.GetInternalString(kSettingCustomNamesFile), "");
    }
}

TEST_F(CustomNamesFileTest, StartUpLoadsTheRememberedFileOrResets) {
    const std::string path = folder_ / "start.CIF";
    qvtest::WriteTextFile(path, "[InstrumentNames]\r\n7=Harpsichord Mine\r\n");
    settings_.SetInternalString(kSettingCustomNamesFile, path);
    InitCustomInstrumentNames(settings_);
    EXPECT_EQ(GetCustomInstrumentName(7), "Harpsichord Mine");
    EXPECT_EQ(GetCustomInstrumentName(0), "");

    // With the remembered file gone, start-up falls back to the default names: 7 is Clavinet again
    // and does not keep the name loaded before.
    settings_.SetInternalString(kSettingCustomNamesFile, folder_ / "gone.CIF");
    InitCustomInstrumentNames(settings_);
    EXPECT_EQ(GetCustomInstrumentName(7), "Clavinet");
}

}  // namespace
