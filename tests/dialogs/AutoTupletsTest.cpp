// The automatic tuplets: the words for a group's rhythm, when the suggestion is made, and what its
// answers and its check box do.
#include "dialogs/AutoTuplets.h"

#include <gtest/gtest.h>

#include "dialogs/CheckedMessageBox.h"
#include "edit/UndoHistory.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "platform/qt/WinApp.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/notes/TupletChunkData.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

// Checks the wording, the trigger and the outcome of the automatic tuplet suggestion. The first
// two tests need no score: they hand group codes to the wording functions and to a tracker that
// compares an insertion with the one before. The other two build a small score, install a modal
// hook that answers the message box in place of a user, and call SuggestAutoTuplets directly. That
// hook is set through a static call and outlives the dialog, so both tests clear it once they have
// their answer. Results are read from the stems, the preference and the undo history.
TEST(AutoTuplets, GroupCodesAreDescribedInTheirOrder) {
    const struct {
        const char* code;
        const char* words;
    } cases[] = {{"E0E0E0", "eighth notes"},
                 {"D1e0", "quarter dotted note and eighth rest"},
                 {"E0F0F0e0", "eighth note, sixteenth notes and eighth rest"},
                 {"C0", "half note"}};
    // Neighbours with the same code merge into one plural: "E0F0F0e0" reads E0 alone as "eighth
    // note", the two F0 as "sixteenth notes" and the lower-case e0 as "eighth rest".
    for (const auto& c : cases) EXPECT_EQ(DescribeTupletGroup(c.code), c.words) << c.code;
    EXPECT_EQ(AutoTupletQuestion("E0E0E0", 3),
              "It appears you are adding triplets to groups of 3 symbols containing eighth notes.\n\nDo you want to "
              "apply this tuplet to similar beamed groupings?");
    // A count of 16 has no question, so the text comes back empty although the rhythm is the same.
    EXPECT_EQ(AutoTupletQuestion("E0E0E0", 16), "");
}

TEST(AutoTuplets, TheSameTupletTwiceOverTheSameRhythmAsksOnce) {
    CAutoTupletTracker tracker;
    EXPECT_FALSE(tracker.OnTupletInserted("E0E0E0", 16499, 3, 2, true));
    EXPECT_TRUE(tracker.OnTupletInserted("E0E0E0", 16499, 3, 2, true));
    // Another rhythm, or a group that is no beam group, asks nothing.
    EXPECT_FALSE(tracker.OnTupletInserted("D1e0", 16499, 3, 2, true));
    // This repeats the rhythm and ratio of the call before, so the false last argument alone keeps
    // the question away.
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
    // Returning true answers the dialog with `result` without showing it; returning false leaves
    // other dialogs to run as usual. The lambda holds `asked` by reference, so the hook must be
    // gone before the test returns.
    CDialog::SetModalHook([&asked](CDialog& dialog, int& result) {
        auto* box = dynamic_cast<CCheckedMessageBox*>(&dialog);
        if (box == nullptr) return false;
        ++asked;
        EXPECT_EQ(box->GetCaption(), "Auto tuplets");
        box->SetCheckState(1);
        result = CCheckedMessageBox::kIdNo;
        return true;
    });
    // False comes back both for No and for a suggestion that was not made; `asked` tells the two
    // apart.
    EXPECT_FALSE(SuggestAutoTuplets(&doc.GetTransaction(), *doc.GetScore(), &doc, "E0E0E0", 3, 2, "3"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(doc.GetHistory().CountUndoable(), 0);
    EXPECT_FALSE(doc.GetPrefBool(kPrefSuggestAutoTuplets));
    // Switched off: not asked again.
    EXPECT_FALSE(SuggestAutoTuplets(&doc.GetTransaction(), *doc.GetScore(), &doc, "E0E0E0", 3, 2, "3"));
    EXPECT_EQ(asked, 1);
    CDialog::SetModalHook({});
}

// One measure per row: stems of the codes in voice 0,
// beamed when asked, already under a tuplet when asked.
struct TGroupRow {
    std::vector<int32_t> codes;
    bool beamed;
    bool inTuplet;
    // The outcome expected after Yes, not an input to the score.
    bool gainsTriplet;
};

TEST(AutoTuplets, YesPutsTheTupletOverEverySimilarBeamedGroupAsOneUndoStep) {
    EnsureQtApplication();
    const TGroupRow rows[] = {
        {{5, 5, 5}, true, false, true},      // the same rhythm, beamed
        {{5, 6, 6}, true, false, false},     // another rhythm
        {{5, 5, 5}, false, false, false},    // the same rhythm, not beamed
        {{5, 5, 5}, true, true, false},      // already a tuplet
        {{5, 5, 5, 5}, true, false, false},  // a longer group
        {{5, 5, 5}, true, false, true},
    };
    // One column per row, so the measure index and the row index are the same number below.
    qvtest::TSpannerScore s(int(std::size(rows)), false);
    for (size_t column = 0; column < std::size(rows); ++column) {
        const TGroupRow& row = rows[column];
        CBeamChunkData* beam = row.beamed ? CBeamChunkData::CreateInStaff(&s.direct, s.Staff()) : nullptr;
        for (size_t i = 0; i < row.codes.size(); ++i) {
            auto* event = new CVerticalEventChunk(uint32_t(s.score.doc.GetIdCounter().Next()));
            // Events stand at 0x1000, 0x2800, 0x4000 and, in the longer group, 0x5800, all inside
            // the 0x0800 to 0x7000 span given to the existing tuplet below.
            event->SetPosition(int32_t(0x1000 + 0x1800 * i));
            // The measure takes ownership here; the raw pointer stays usable for inserting the
            // stem.
            s.Measure(int(column))->AdoptChunk(std::unique_ptr<CMeasureChunk>(event));
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&s.direct, event, 0, row.codes[i]));
            CNoteChunk::InsertOnStem(&s.direct, stem, qvtest::kMiddleLine);
            if (beam != nullptr) beam->AssociateChunk(&s.direct, stem);
        }
        if (row.inTuplet) {
            CTupletChunkData* tuplet =
                CTupletChunkData::CreateTuplet(&s.direct, s.Measure(int(column)), 0x0800, s.Measure(int(column)), 0x7000);
            tuplet->SetVoice(0);
        }
    }
    // The beams and tuplets were entered through the direct transaction, so the staff's long
    // chunks are rebuilt before the suggestion looks at the groups, and again after Undo before
    // the stems are read.
    s.Staff()->RebuildLongChunks();
    qvtest::CTestDocument& doc = s.score.doc;
    const auto tupletOf = [&s](size_t column) { return s.Stem(int(column), 0, 0)->GetTuplet(0); };
    const auto tupletCount = [&s](size_t column) { return s.Stem(int(column), 0, 0)->GetTuplets().size(); };
    CDialog::SetModalHook([](CDialog& dialog, int& result) {
        if (dynamic_cast<CCheckedMessageBox*>(&dialog) == nullptr) return false;
        result = CCheckedMessageBox::kIdYes;
        return true;
    });
    EXPECT_TRUE(SuggestAutoTuplets(&doc.GetTransaction(), *doc.GetScore(), &doc, "E0E0E0", 3, 2, "3"));
    CDialog::SetModalHook({});
    for (size_t column = 0; column < std::size(rows); ++column) {
        const CTupletChunkData* tuplet = tupletOf(column);
        // Rows that gain nothing keep their former number of tuplets: 1 for the row that started
        // with one, 0 for the others.
        if (!rows[column].gainsTriplet) {
            EXPECT_EQ(tupletCount(column), rows[column].inTuplet ? 1u : 0u) << column;
            continue;
        }
        ASSERT_NE(tuplet, nullptr) << column;
        EXPECT_EQ(tupletCount(column), 1u) << column;
        EXPECT_EQ(tuplet->GetActualCount(), 3);
        EXPECT_EQ(tuplet->GetNormalCount(), 2);
        EXPECT_EQ(tuplet->GetText(), "3");
        EXPECT_EQ(tuplet->GetMembers().size(), 3u) << column;
    }
    // The preference stays on when the box is not ticked.
    EXPECT_TRUE(doc.GetPrefBool(kPrefSuggestAutoTuplets));
    // Two measures gained a tuplet, yet a single step is recorded, so one Undo must clear both.
    // The tuplet made during the set-up is not part of that step and stays.
    ASSERT_EQ(doc.GetHistory().CountUndoable(), 1);
    EXPECT_EQ(doc.GetHistory().GetCurrent()->GetNameStringId(), 44081);
    ASSERT_TRUE(doc.GetHistory().Undo());
    s.Staff()->RebuildLongChunks();
    for (size_t column = 0; column < std::size(rows); ++column)
        EXPECT_EQ(tupletCount(column), rows[column].inTuplet ? 1u : 0u) << column;
}

}  // namespace
