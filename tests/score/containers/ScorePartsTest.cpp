/*
 * Checks how whole parts enter and leave a score: inserted, deleted, or merged from a recognised
 * page, and how a paste target receives the templates and styles it lacks. The undo tests compare
 * object ids, which must be the same after an undo or redo. The paste and merge tests follow
 * indices, because a style or template is named by its place in a table and that place can differ
 * between two scores. A merged part also has to change over to its new score's id counter.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "score/symbols/text/TextChunk.h"
#include "score/symbols/text/TextData.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

// Object ids of the part's staves, columns and measures, in order.
std::vector<uint32_t> StructureIds(const CPart* part) {
    // The list holds 1 + staves + columns * (1 + staves) ids. Equal lists mean the same structure
    // with the same identities, whether or not the objects themselves were made anew.
    std::vector<uint32_t> ids{part->GetId()};
    const CSystemManager* manager = part->GetSystemManager();
    for (int s = 0; s < manager->GetStaffCount(); ++s) ids.push_back(manager->GetStaff(s)->GetId());
    for (int c = 0; c < manager->GetSystemCount(); ++c) {
        ids.push_back(manager->GetSystem(c)->GetId());
        for (int s = 0; s < manager->GetStaffCount(); ++s) ids.push_back(manager->GetSystem(c)->GetMeasure(s)->GetId());
    }
    return ids;
}

TEST(ScoreParts, AnInsertedPartIsOneUndoStep) {
    TColumnScore model(1, 2);
    CScore* score = model.doc.GetScore();
    CPart* first = model.part;
    CPart* part = score->InsertPartUndoable(&model.Transaction(), 0);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(score->GetPartCount(), 2);
    EXPECT_EQ(score->GetPart(0), part);
    // Inserting at 0 pushes the part that was there up by one; the undo below brings its index
    // back to 0.
    EXPECT_EQ(first->GetIndex(), 1);
    EXPECT_EQ(part->GetSystemManager()->GetStaffCount(), 1);
    EXPECT_EQ(part->GetSystemManager()->GetSystemCount(), 1);
    const std::vector<uint32_t> ids = StructureIds(part);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(score->GetPartCount(), 1);
    EXPECT_EQ(first->GetIndex(), 0);
    ASSERT_TRUE(model.doc.GetHistory().Redo());
    ASSERT_EQ(score->GetPartCount(), 2);
    // Looks the part up again instead of using the earlier pointer, so the check does not depend
    // on the redo bringing back the same object.
    EXPECT_EQ(StructureIds(score->GetPart(0)), ids);
    // Without a transaction the ids come from the document's counter.
    CPart* direct = score->InsertPartUndoable(nullptr, 9);
    ASSERT_NE(direct, nullptr);
    // Index 9 lies past the two parts present, so the new one goes to the end, at index 2.
    EXPECT_EQ(score->GetPart(2), direct);
}

TEST(ScoreParts, ADeletedPartComesBackWithItsStavesAndColumns) {
    TColumnScore model(3, 5);
    CScore* score = model.doc.GetScore();
    // Inserted without a transaction, so that the deletion is the step the undo below takes back.
    // It also leaves the score with one part once the other is gone.
    CPart* second = score->InsertPartUndoable(nullptr, 1);
    ASSERT_NE(second, nullptr);
    // For 3 staves and 5 columns these are 1 + 3 + 5 * (1 + 3) = 24 ids.
    const std::vector<uint32_t> ids = StructureIds(model.part);
    ASSERT_TRUE(score->DeletePartUndoable(model.part, &model.Transaction()));
    ASSERT_EQ(score->GetPartCount(), 1);
    EXPECT_EQ(second->GetIndex(), 0);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    ASSERT_EQ(score->GetPartCount(), 2);
    EXPECT_EQ(StructureIds(score->GetPart(0)), ids);
    EXPECT_EQ(second->GetIndex(), 1);
    // A null part is refused with false.
    EXPECT_FALSE(score->DeletePartUndoable(nullptr, &model.Transaction()));
}

TEST(ScoreParts, APasteGivesTheTargetTheTemplatesAndStylesItLacks) {
    TColumnScore source(1, 1);
    TColumnScore target(1, 1);
    CScore* from = source.doc.GetScore();
    CScore* to = target.doc.GetScore();
    // A copy: the source score sees the new template only once the table is set back.
    CInstrumentTemplateTable templates = from->GetInstrumentTemplates();
    const int added = templates.AddTemplate();
    ASSERT_GE(added, 0);
    templates.GetTemplate(added)->SetName("Kazoo");
    from->SetInstrumentTemplates(templates);
    CETextStyleMgr styles = from->GetTextStyles();
    tagETextStyle style = styles[0];
    // Makes the style differ from the one it was copied from, so the target has to add it instead
    // of matching it to its own first style.
    style.font.height = -77;
    const int addedStyle = styles.Add(style);
    from->SetTextStyles(styles);
    // Copied before the paste, to give both the index at which the new template should land and
    // the table that undo must restore.
    const CInstrumentTemplateTable before = to->GetInstrumentTemplates();
    const int stylesBefore = to->GetTextStyles().GetSize();

    CUndoTransaction& t = target.Transaction();
    // One Begin and Commit around both changes makes them a single step, so one Undo reverts
    // templates and styles together.
    t.Begin(44000);
    std::vector<int> templateMap;
    std::map<int, int> styleMap;
    from->ChangeInstrumentTemplates(to, &t, templateMap);
    from->ChangeTextStyles(to, &t, styleMap);
    t.Commit();
    // The map is indexed by the source's template number and holds the target's: a template both
    // have keeps number 0, and the added one gets the first number past the target's old table.
    ASSERT_EQ(templateMap.size(), static_cast<size_t>(templates.GetCount()));
    EXPECT_EQ(templateMap[0], 0);
    EXPECT_EQ(templateMap[added], before.GetCount());
    EXPECT_EQ(to->GetInstrumentTemplates().GetName(before.GetCount()), "Kazoo");
    EXPECT_EQ(styleMap.at(0), 0);
    EXPECT_EQ(styleMap.at(addedStyle), stylesBefore);
    EXPECT_EQ(to->GetTextStyles()[stylesBefore].font.height, -77);
    ASSERT_TRUE(target.doc.GetHistory().Undo());
    EXPECT_TRUE(to->GetInstrumentTemplates() == before);
    EXPECT_EQ(to->GetTextStyles().GetSize(), stylesBefore);
}

// A recognised page: one part of two staves and two columns whose text uses a style of its own.
struct TPartsPage {
    TColumnScore model{2, 2};
    CTextChunk* text = nullptr;

    explicit TPartsPage(int32_t height) {
        CETextStyleMgr styles = model.doc.GetScore()->GetTextStyles();
        tagETextStyle style = styles[0];
        // Height and italic set this style apart from style 0. Two pages built with the same
        // height get equal styles, which the merge test relies on.
        style.font.height = height;
        style.font.italic = 1;
        const int index = styles.Add(style);
        model.doc.GetScore()->SetTextStyles(styles);
        CUndoTransaction direct(nullptr, nullptr, &model.doc.GetIdCounter());
        text = CTextChunk::InsertText(&direct, model.Measure(1, 0), 8192);
        // The text stores the style's index in the page's own table, so a merge has to renumber it
        // for the score it joins.
        text->SetTextUndoable(&direct, CTextData("rit.", index));
    }
    CScore& Score() { return *model.doc.GetScore(); }
};

TEST(ScoreParts, APageScoresPartIsAppendedOrJoined) {
    TColumnScore score(2, 3);
    CScore* into = score.doc.GetScore();
    // The count before the merge is also the index that the first added style will get.
    const int styles = into->GetTextStyles().GetSize();

    TPartsPage first(-200);
    CPart* page = first.model.part;
    // With true the page's part becomes a new last part; with false, further down, its columns
    // join the last part. The part object itself moves over, so the page is left with none.
    into->MergePageScore(first.Score(), true, false);
    EXPECT_EQ(first.Score().GetPartCount(), 0);
    ASSERT_EQ(into->GetPartCount(), 2);
    EXPECT_EQ(into->GetPart(1), page);
    EXPECT_EQ(page->GetScore(), into);
    // The page's style became a recognition style of the score.
    ASSERT_EQ(into->GetTextStyles().GetSize(), styles + 1);
    EXPECT_EQ(first.text->GetText().GetStyle(), styles);
    EXPECT_EQ(into->GetTextStyles()[styles].font.height, -200);
    EXPECT_NE(into->GetTextStyles()[styles].font.italic, 0);

    // A second page of the same style joins the last part and adds no style.
    TPartsPage second(-200);
    CTextChunk* joined = second.text;
    into->MergePageScore(second.Score(), false, false);
    EXPECT_EQ(second.Score().GetPartCount(), 0);
    ASSERT_EQ(into->GetPartCount(), 2);
    // The first page brought two columns and the second adds its two.
    EXPECT_EQ(page->GetSystemManager()->GetSystemCount(), 4);
    EXPECT_EQ(into->GetTextStyles().GetSize(), styles + 1);
    EXPECT_EQ(joined->GetText().GetStyle(), styles);
    // The text stood in the second page's column 1. Two columns now come before that page's, so it
    // is found in column 2 + 1 = 3.
    EXPECT_EQ(joined->GetMeasure(), page->GetSystemManager()->GetSystem(3)->GetMeasure(0));

    // A page without parts changes nothing.
    into->MergePageScore(second.Score(), true, false);
    // The second page gave up its part in the merge above, so there is nothing to append even with
    // true.
    EXPECT_EQ(into->GetPartCount(), 2);
}

// A page's part draws the ids of what is added to it later from the score it joined: the page's
// counter goes with the page when the recognition run ends.
TEST(ScoreParts, AMergedPagesPartTakesNewIdsFromTheScore) {
    TColumnScore score(2, 3);
    CScore* into = score.doc.GetScore();
    TPartsPage first(-200);
    CPart* page = first.model.part;
    into->MergePageScore(first.Score(), true, false);
    ASSERT_EQ(into->GetPart(1), page);
    EXPECT_EQ(page->GetSystemManager()->GetIdCounter(), into->GetIdCounter());
    // Both counters are read before the new column is made, to show which of them moves.
    const int32_t last = into->GetIdCounter()->Get();
    const int32_t pageLast = first.model.doc.GetIdCounter().Get();
    const CSystem* column = page->GetSystemManager()->CreateSystem(nullptr, 0, false);
    ASSERT_NE(column, nullptr);
    // The column takes the first id the score's counter gives out after the reading, while the
    // page's counter stays where it was.
    EXPECT_EQ(int32_t(column->GetId()), last + 1);
    EXPECT_EQ(first.model.doc.GetIdCounter().Get(), pageLast);
}

}  // namespace
