/*
 * Exercises loading, matching and saving of tab templates, mostly through real files in a scratch
 * folder. A text entry holds a name, a count and that many pitches, with an underscore for a space
 * in the name. The file tests write an installed and a user file, load both into one map, then
 * check the map or the text a save leaves behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "score/tables/TabTemplates.h"

namespace {

std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TEST_TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name;
}

// Opening truncates, so text from an earlier run is gone, and the temporary stream closes at the
// end of the statement, before the loader opens the file.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TabTemplatesTest, TheUsersTemplateOverridesABuiltInOneOfTheSameName) {
    const std::string installed = TempPath("tab-installed.dat");
    const std::string user = TempPath("tab-user.dat");
    Write(installed, "Standard_Guitar 6 76 71 67 62 57 52\nBass 4 55 50 45 40\n");
    Write(user, "Bass 5 55 50 45 40 35\nDrop_D 6 76 71 67 62 57 200\n");
    const TTabTemplates templates = LoadTabTemplates(installed, user);
    ASSERT_EQ(templates.size(), 3u);
    EXPECT_TRUE(templates.at("Standard Guitar").builtIn);
    EXPECT_EQ(templates.at("Bass").count, 5);
    EXPECT_FALSE(templates.at("Bass").builtIn);
    EXPECT_EQ(templates.at("Drop D").pitches.back(), 127);  // held to the MIDI range
    EXPECT_EQ(MatchTabTemplate(templates, 6, {76, 71, 67, 62, 57, 52}), "Standard Guitar");
    EXPECT_EQ(MatchTabTemplate(templates, 6, {76, 71, 67, 62, 57, 50}), "");
    // With no pitches to compare, the expected answer is the name that sorts first of the three.
    EXPECT_EQ(MatchTabTemplate(templates, 0, {}), "Bass");
}

TEST(TabTemplatesTest, ReadingStopsAtABrokenEntry) {
    // The number is how many templates survive: entries before the broken one stay. The last case
    // shows that a zero count is valid.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"", 0},
        {"A 2 40 45\nB 3 40\n", 1},  // too few pitches
        {"A 2 40 45 B x 1\n", 1},    // a count that is no number
        {"A -1 40\n", 0},
        {"A 0\nA_ 1 40\n", 2},
    };
    for (const auto& [text, size] : cases) {
        TTabTemplates templates;
        ReadTabTemplates(text, false, templates);
        EXPECT_EQ(templates.size(), size) << text;
    }
}

TEST(TabTemplatesTest, SavingWritesOnlyTheUsersTemplatesAndReadsBackAlike) {
    const std::string installed = TempPath("tab-installed2.dat");
    const std::string user = TempPath("tab-user2.dat");
    Write(installed, "Standard_Guitar 6 76 71 67 62 57 52\n");
    Write(user, "Old 1 40\n");
    TTabTemplates templates = LoadTabTemplates(installed, user);
    // The count rules over the list: 99 is a fourth pitch for three strings and must not be saved.
    PutTabTemplate(templates, "My Lute", 3, {67, 62, 57, 99});
    PutTabTemplate(templates, "Standard Guitar", 6, {76, 71, 67, 62, 57, 50});
    ASSERT_TRUE(SaveTabTemplates(templates, user));
    EXPECT_EQ(Read(user), "My_Lute 3 67 62 57\nOld 1 40\nStandard_Guitar 6 76 71 67 62 57 50\n");
    const TTabTemplates again = LoadTabTemplates(installed, user);
    EXPECT_EQ(again.at("Standard Guitar").pitches.back(), 50);
    EXPECT_EQ(again.at("My Lute").pitches, (std::vector<int32_t>{67, 62, 57}));
}

TEST(TabTemplatesTest, AWriteThatCannotBeDoneIsReported) {
    TTabTemplates templates;
    PutTabTemplate(templates, "New", 1, {45});
    EXPECT_FALSE(SaveTabTemplates(templates, TempPath("no-such-folder/tab_templates.dat")));
}

}  // namespace
