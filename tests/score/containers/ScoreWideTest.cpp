// Operations on the whole score, carried out part by part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/containers/PageImageList.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/tables/ETextStyleMgr.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// Collects the font heights in style order, so that a whole style table can be compared in one
// expectation.
std::vector<int32_t> Heights(const CScore& score) {
    std::vector<int32_t> heights;
    const CETextStyleMgr styles = score.GetTextStyles();
    for (int i = 0; i < styles.GetSize(); ++i) heights.push_back(styles[i].font.height);
    return heights;
}

TEST(ScoreWideTest, ScaleLayoutScalesTheTextStylesFromTheSixthOnAndTheColumns) {
    qvtest::TColumnScore score(1, 2);
    CScore& s = *score.doc.GetScore();
    CETextStyleMgr styles;  // the five standard styles
    // The two added styles are copies of the first standard one with other heights. They land at
    // indexes 5 and 6, the first positions that scaling touches.
    tagETextStyle own = styles[0];
    own.font.height = -25;
    styles.Add(own);
    own.font.height = 40;
    styles.Add(own);
    // Set without a transaction, so the undo further down returns to these seven styles and not to
    // the five standard ones.
    s.SetTextStyles(styles);
    const std::vector<int32_t> before = Heights(s);
    ASSERT_EQ(before.size(), 7u);
    const int32_t width = score.Column(0)->GetNominalWidth();

    CUndoTransaction& t = score.Transaction();
    t.Begin(0);
    s.ScaleLayout(&t, 50);
    t.Commit();
    std::vector<int32_t> expected = before;
    // Half of -25 is -12.5, which is cut to -12 and not rounded down to -13. Indexes 0 to 4 keep
    // their heights.
    expected[5] = -12;  // toward zero
    expected[6] = 20;
    EXPECT_EQ(Heights(s), expected);
    EXPECT_EQ(score.Column(0)->GetNominalWidth(), width / 2);

    // Styles and column widths were scaled within one transaction, so one undo must restore both.
    score.doc.GetHistory().Undo();
    EXPECT_EQ(Heights(s), before);
    EXPECT_EQ(score.Column(0)->GetNominalWidth(), width);

    // 100 changes nothing but is still a recorded change.
    score.doc.GetHistory().Clear();
    t.Begin(0);
    s.ScaleLayout(&t, 100);
    t.Commit();
    EXPECT_EQ(Heights(s), before);
    EXPECT_TRUE(score.doc.GetHistory().CanUndo());
}

TEST(ScoreWideTest, HairpinPropertiesReachEveryHairpinOfTheKindInOneStep) {
    qvtest::TColumnScore score(2, 2);
    CScore& s = *score.doc.GetScore();
    CUndoTransaction direct(&score.doc, nullptr, &score.doc.GetIdCounter());
    direct.Begin(0);
    // The first hairpin crosses two columns on staff 0 and the second stays in one column on staff
    // 1, both of kind 1. The third is of kind 2 and has to be left alone.
    CHairpinChunkData* a = CHairpinChunkData::CreateHairpin(&direct, score.Measure(0, 0), 0, score.Measure(1, 0), 100, 1);
    CHairpinChunkData* b = CHairpinChunkData::CreateHairpin(&direct, score.Measure(0, 1), 0, score.Measure(0, 1), 900, 1);
    CHairpinChunkData* c = CHairpinChunkData::CreateHairpin(&direct, score.Measure(1, 1), 0, score.Measure(1, 1), 900, 2);
    direct.Commit();
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    // Kept for comparison, because the third hairpin's own velocity is not known here as a number.
    const int32_t cStart = c->GetStartVelocity();

    CUndoHistory& history = score.doc.GetHistory();
    // A kind that matches no hairpin must leave both the velocities and the history untouched.
    // This also shows that creating the hairpins was not recorded.
    s.SetHairpinProperties(&score.Transaction(), 60, 90, 3);  // no such kind
    EXPECT_FALSE(history.CanUndo());
    EXPECT_NE(a->GetStartVelocity(), 60);

    s.SetHairpinProperties(&score.Transaction(), 60, 90, 1);
    EXPECT_EQ(a->GetStartVelocity(), 60);
    EXPECT_EQ(a->GetEndVelocity(), 90);
    EXPECT_EQ(b->GetStartVelocity(), 60);
    EXPECT_EQ(c->GetStartVelocity(), cStart);
    // Two hairpins on different staves change, yet the history counts one step.
    ASSERT_EQ(history.CountUndoable(), 1);
    std::vector<std::string> names;
    history.FillUndoRedoList(names, kCommandEditUndo);
    EXPECT_EQ(names, std::vector<std::string>{"Dynamics properties"});
    history.Undo();
    EXPECT_NE(a->GetStartVelocity(), 60);
    EXPECT_NE(b->GetStartVelocity(), 60);
}

TEST(ScoreWideTest, DeleteHiddenTempoMarksKeepsTheShownOnes) {
    qvtest::TColumnScore score(1, 2);
    CUndoTransaction& t = score.Transaction();
    t.Begin(0);
    CTempoMarkChunk* shown = CTempoMarkChunk::CreateTempoMark(&t, score.Measure(0, 0), 0, t.NextObjectId());
    CTempoMarkChunk* hidden = CTempoMarkChunk::CreateTempoMark(&t, score.Measure(1, 0), 0, t.NextObjectId());
    t.Commit();
    ASSERT_TRUE(shown != nullptr && hidden != nullptr);
    // The last argument is what separates the two marks: true for the shown one, false for the
    // hidden one. The different tempos play no part in the deletion.
    shown->SetTempo(4, 0, 90, true);
    hidden->SetTempo(4, 0, 100, false);
    // The ids are taken beforehand, since the pointer to the hidden mark is not to be used once
    // the mark has been deleted.
    const uint32_t shownId = shown->GetId();
    const uint32_t hiddenId = hidden->GetId();

    EXPECT_TRUE(score.doc.GetScore()->DeleteHiddenTempoMarks(&t));
    EXPECT_NE(score.Measure(0, 0)->FindChunkById(shownId), nullptr);
    EXPECT_EQ(score.Measure(1, 0)->FindChunkById(hiddenId), nullptr);
    // Nothing hidden is left, so the second call answers false and adds no step to the count
    // checked below.
    EXPECT_FALSE(score.doc.GetScore()->DeleteHiddenTempoMarks(&t));
    EXPECT_EQ(score.doc.GetHistory().CountUndoable(), 2);  // the marks' creation and one deletion
    score.doc.GetHistory().Undo();
    EXPECT_NE(score.Measure(1, 0)->FindChunkById(hiddenId), nullptr);
}

TEST(ScoreWideTest, PageImagesOfTheParts) {
    CScore empty;
    // With no images at all, none is waiting to be loaded, so this is true although HasPageImages
    // is false.
    EXPECT_TRUE(empty.AreAllPageImagesLoaded());
    EXPECT_FALSE(empty.HasPageImages());

    qvtest::TColumnScore score(1, 1);
    CScore& s = *score.doc.GetScore();
    s.SetPageImage(1, 0, "/nowhere/a.tif", 1, {});  // no part 1: nothing changes
    s.SetPageImage(-1, 0, "/nowhere/a.tif", 1, {});
    EXPECT_FALSE(s.HasPageImages());
    // Setting index 1 makes the list two rows long, so the entry appears as rows[1]. The file does
    // not exist, so the image is registered but counts as not loaded.
    s.SetPageImage(0, 1, "/nowhere/a.tif", 2, {});
    EXPECT_TRUE(s.HasPageImages());
    EXPECT_FALSE(s.AreAllPageImagesLoaded());
    std::vector<TPageImageRow> rows;
    s.ListPageImages(rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].path, "/nowhere/a.tif");
    EXPECT_EQ(rows[1].page, 2);
}

TEST(ScoreTempo, QuarterTempoAndCutTime) {
    struct Case {
        int32_t noteValue, dots, bpm, quarters;
    };
    // The tempo is converted to quarters: a dotted quarter lasts 1.5 quarters, so 80 gives 120; a
    // half lasts two, so 60 gives 120; an eighth lasts half of one, so 100 gives 50.
    const Case cases[] = {{4, 0, 120, 120}, {4, 1, 80, 120}, {3, 0, 60, 120}, {5, 0, 100, 50}};
    for (const Case& c : cases) {
        CScore score;
        score.SetDefaultTempo(c.noteValue, c.dots, c.bpm);
        EXPECT_EQ(score.GetQuarterTempo(), c.quarters) << c.noteValue << "/" << c.dots;
    }

    struct TimeCase {
        int32_t numerator, denominator;
        bool cut;
    };
    // Of these three signatures only 2/2 changes the tempo. The 2/4 case has the same numerator,
    // so it shows that the numerator alone does not decide.
    for (const TimeCase& c : {TimeCase{2, 2, true}, TimeCase{4, 4, false}, TimeCase{2, 4, false}}) {
        SCOPED_TRACE(c.denominator);
        qvtest::TColumnScore model(1, 2);
        CUndoTransaction& t = model.Transaction();
        t.Begin(44000);
        model.Column(0)->SetTimeSignature(&t, c.numerator, c.denominator);
        t.Commit();
        CScore* score = model.doc.GetScore();
        score->ApplyCutTimeTempo(&t);
        int32_t noteValue = 0, dots = 0, bpm = 0;
        score->GetTempoParams(noteValue, dots, bpm);
        // In cut time the beat becomes the half note, value 3, at 60. That is the same speed as
        // before, since 60 halves last as long as 120 quarters.
        EXPECT_EQ(noteValue, c.cut ? 3 : 4);
        EXPECT_EQ(bpm, c.cut ? 60 : 120);
        if (c.cut) {
            // The signature was committed earlier as a separate change, so this undo takes back
            // the tempo alone.
            ASSERT_TRUE(model.doc.GetHistory().Undo());
            score->GetTempoParams(noteValue, dots, bpm);
            EXPECT_EQ(noteValue, 4);
            EXPECT_EQ(bpm, 120);
        }
    }
}

TEST(ScoreParts, SelectionAndScoreFlag) {
    qvtest::TColumnScore model(1, 1);
    CScore* score = model.doc.GetScore();
    EXPECT_EQ(score->GetFirstSelectedPart(), nullptr);
    // Marks the part directly, without any selected measure behind it.
    model.part->SetSelected(true);
    EXPECT_EQ(score->GetFirstSelectedPart(), model.part);
    // Counting commits the preselection: a measure preselected whole selects its part.
    EXPECT_EQ(score->CountSelectedParts(), 0);
    EXPECT_EQ(score->GetFirstSelectedPart(), nullptr);
    // This is the part's only measure, so flagging it amounts to preselecting the whole part.
    model.Measure(0, 0)->SetFlagA();
    EXPECT_EQ(score->CountSelectedParts(), 1);
    EXPECT_EQ(score->GetFirstSelectedPart(), model.part);

    CUndoTransaction& t = model.Transaction();
    t.Begin(44000);
    score->ChangeParam(&t, 0, 5);
    t.Commit();
    // Parameter 0 is kept as a flag: the 5 passed in is stored as 1, and the undo brings back 0.
    EXPECT_EQ(score->GetParam(0), 1);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(score->GetParam(0), 0);
}

}  // namespace
