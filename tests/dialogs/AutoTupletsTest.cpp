// The automatic tuplets: the words for a group's rhythm, when the suggestion is made, and what its
// answers and its check box do.
#include "dialogs/AutoTuplets.h"

#include <gtest/gtest.h>

#include "dialogs/CheckedMessageBox.h"
#include "edit/UndoHistory.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "platform/qt/WinApp.h"

namespace {

TEST(AutoTuplets, GroupCodesAreDescribedInTheirOrder) {
    const struct {
        const char* code;
        const char* words;
    } cases[] = {{"E0E0E0", "eighth notes"},
                 {"D1e0", "quarter dotted note and eighth rest"},
                 {"E0F0F0e0", "eighth note, sixteenth notes and eighth rest"},
                 {"C0", "half note"}};
    for (const auto& c : cases) EXPECT_EQ(DescribeTupletGroup(c.code), c.words) << c.code;
    EXPECT_EQ(AutoTupletQuestion("E0E0E0", 3),
              "It appears you are adding triplets to groups of 3 symbols containing eighth notes.\n\nDo you want to "
              "apply this tuplet to similar beamed groupings?");
    EXPECT_EQ(AutoTupletQuestion("E0E0E0", 16), "");
}

TEST(AutoTuplets, TheSameTupletTwiceOverTheSameRhythmAsksOnce) {
    CAutoTupletTracker tracker;
    EXPECT_FALSE(tracker.OnTupletInserted("E0E0E0", 16499, 3, 2, true));
    EXPECT_TRUE(tracker.OnTupletInserted("E0E0E0", 16499, 3, 2, true));
    // Another rhythm, or a group that is no beam group, asks nothing.
    EXPECT_FALSE(tracker.OnTupletInserted("D1e0", 16499, 3, 2, true));
    EXPECT_FALSE(tracker.OnTupletInserted("D1e0", 16499, 3, 2, false));
    EXPECT_FALSE(tracker.OnTupletInserted("D1e0", 16500, 4, 3, true));
    EXPECT_FALSE(tracker.OnTupletInserted("D1e0", 16500, 16, 3, true));
}

TEST(AutoTuplets, NoWithTheCheckBoxChangesNothingAndSwitchesTheSuggestionOff) {
    EnsureQtApplication();
    qvtest::TColumnScore score(1, 1);
    qvtest::CTestDocument& doc = score.doc;
    ASSERT_TRUE(doc.GetPrefBool(kPrefSuggestAutoTuplets));
    int asked = 0;
    CDialog::SetModalHook([&asked](CDialog& dialog, int& result) {
        auto* box = dynamic_cast<CCheckedMessageBox*>(&dialog);
        if (box == nullptr) return false;
        ++asked;
        EXPECT_EQ(box->GetCaption(), "Auto tuplets");
        box->SetCheckState(1);
        result = CCheckedMessageBox::kIdNo;
        return true;
    });
    EXPECT_FALSE(SuggestAutoTuplets(&doc.GetTransaction(), *doc.GetScore(), &doc, "E0E0E0", 3, 2, "3"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(doc.GetHistory().CountUndoable(), 0);
    EXPECT_FALSE(doc.GetPrefBool(kPrefSuggestAutoTuplets));
    // Switched off: not asked again.
    EXPECT_FALSE(SuggestAutoTuplets(&doc.GetTransaction(), *doc.GetScore(), &doc, "E0E0E0", 3, 2, "3"));
    EXPECT_EQ(asked, 1);
    CDialog::SetModalHook({});
}

}  // namespace
