/*
 * Builds small scores, lays them out on pages of a chosen width and checks what edits made through
 * lines, pages and staff entries do to the columns, measures and staves underneath. A test sets
 * widths and most parameters first, then runs the page breaker, and only then fetches a line,
 * since the column widths decide which columns share a line. The edits write to the model's
 * measures and columns, so the expectations read those back rather than the layout objects. Tests
 * that check undo pass a recording transaction and compare ids, widths or saved bytes afterwards;
 * many others pass a null transaction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageBreaker.h"
#include "layout/PartPages.h"
#include "platform/core/EnfWriter.h"
#include "platform/core/MessageBox.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/containers/PageTemplates.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/text/TextChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/spanners/OssiaChunk.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;

constexpr uint32_t kQuarter = 1u << 7;

using qvtest::SetUsableWidth;

// Lays the part out on pages of the usable width, each column of the nominal width given.
CPartPages& LayOut(TColumnScore& model, int32_t usable, const std::vector<int32_t>& widths) {
    // Widths go in before the relayout because the breaker fills lines from them: with 20000
    // usable, four columns of 10000 give two lines of two. The list may be shorter than the number
    // of columns, which leaves the rest as they were, but must not be longer.
    for (size_t i = 0; i < widths.size(); ++i) model.Column(static_cast<int>(i))->SetWidth(widths[i]);
    SetUsableWidth(model.part, usable);
    CPageBreaker::Relayout(*model.part, false);
    // The pages belong to the part, so the reference must not be used after the model is gone.
    return *CPartPages::Of(model.part);
}

// Finds a line by its number counted through the pages. The count of each page passed is taken off
// n: with pages of three and two lines, n = 4 becomes 1 on the second page. A number past the end
// gives null, which the callers do not test for, so they ask only for lines their widths produce.
CLayoutLine* LineAt(CPartPages& pages, int32_t n) {
    for (int32_t p = 0; p < pages.GetPageCount(); ++p) {
        CLayoutPage* page = pages.GetPage(p);
        if (n < page->GetLineCount()) return page->GetLine(n);
        n -= page->GetLineCount();
    }
    return nullptr;
}

// The score as the bytes it would be saved as. Comparing two of these before an edit and after its
// undo catches differences that the id and visibility checks do not look at.
std::vector<uint8_t> Saved(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    return writer.GetBuffer();
}

// Ids of the measure's chunks in list order, texts left out unless asked.
std::vector<uint32_t> ChunkIds(const CMeasure* measure, bool withTexts = true) {
    std::vector<uint32_t> ids;
    for (const CMeasureChunk* chunk : measure->GetChunks()) {
        // Texts can be left out because deleting a staff carries its notes and rests over to the
        // other staff but not its texts.
        if (withTexts || chunk->GetTag() != CTextChunk::kTag) ids.push_back(chunk->GetId());
    }
    return ids;
}

// Runs the edit as one recorded step of the document.
template <class TEdit>
void Step(qvtest::CTestDocument& doc, TEdit edit) {
    // Begin and Commit enclose the edit, so whatever it records becomes a single undo step. A
    // fatal assertion inside the edit would leave only the lambda, and the Commit would still run.
    CUndoTransaction& transaction = doc.GetTransaction();
    transaction.Begin(44000);
    edit(&transaction);
    transaction.Commit();
}

// Catches the messages shown while it lives.
class CMessageCatcher {
public:
    CMessageCatcher() {
        // The sink answers OK at once, so no test waits on a dialog. It captures this, so the
        // catcher has to stay at one address while it is installed, and nested catchers must end
        // in reverse order for the right sink to come back.
        m_previous = QvSetMessageBoxSink([this](unsigned id, const std::string&, unsigned flags) {
            m_shown.push_back({id, flags});
            return qvmb::kIdOk;
        });
    }
    ~CMessageCatcher() { QvSetMessageBoxSink(m_previous); }
    struct TShown {
        unsigned id;
        unsigned flags;
    };
    // In the order shown. A test counts these to tell whether a refused edit told the user, and
    // how often.
    std::vector<TShown> m_shown;

private:
    QvMessageBoxSink m_previous;
};

// Two staves of two 4/4 columns, the lower one holding notes, a rest and a text in each measure.
class DeleteStaffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the lower staff is filled, and with three chunks of which two are music, so a test
        // can tell what moved to the upper staff from what was deleted.
        m_manager = qvtest::MakeGridScore(m_doc, 2, 2, [](CUndoTransaction& direct, CMeasure& measure, int, int s) {
            if (s != 1) return;
            measure.CreateStemAt(&direct, 0x88004, 0.0, kQuarter, 0);
            measure.CreateRestAt(&direct, 0.5, kQuarter, 0);
            CTextChunk::InsertText(&direct, &measure, 100);
        });
        CPart* part = m_doc.GetScore()->GetPart(0);
        // 40000 is wide enough for both columns to share the first line, so deleting an entry of
        // m_line reaches both measures of its staff.
        SetUsableWidth(part, 40000);
        CPageBreaker::Relayout(*part, false);
        m_line = CPartPages::Of(part)->GetPage(0)->GetLine(0);
    }

    CMeasure* Measure(int column, int staff) const { return m_manager->GetSystem(column)->GetMeasure(staff); }

    qvtest::CTestDocument m_doc;
    CSystemManager* m_manager = nullptr;
    // Refers to the layout made in SetUp. Tests that lay the part out again fetch their lines from
    // the page afterwards instead of using this pointer.
    CLayoutLine* m_line = nullptr;
};

// Deleting the bottom entry has no staff below to give the music to, so it goes to the staff
// above. Comparing ids rather than counts shows that the chunks themselves were moved, not
// replaced by copies with new ids.
TEST_F(DeleteStaffTest, TheLastEntryMovesItsMusicUpAndUndoesToTheSameIds) {
    ASSERT_EQ(m_line->GetStaffCount(), 2);
    const std::vector<uint8_t> before = Saved(*m_doc.GetScore());
    std::vector<std::vector<uint32_t>> lowerIds;
    std::vector<std::vector<uint32_t>> musicIds;
    for (int c = 0; c < 2; ++c) {
        lowerIds.push_back(ChunkIds(Measure(c, 1)));
        musicIds.push_back(ChunkIds(Measure(c, 1), false));
    }
    // Guards the fixture: two events and one text. Without the text the two id lists would be
    // equal and the test could not show that texts stay out of the move.
    ASSERT_EQ(lowerIds[0].size(), 3u);
    ASSERT_EQ(musicIds[0].size(), 2u);

    m_line->GetLastStaffEntry()->DeleteMeasures(&m_doc.GetTransaction());

    // DeleteMeasures opens and commits its own step on the transaction, as the test calls neither
    // Begin nor Commit. The count of one also shows that building the score left nothing to undo.
    ASSERT_EQ(m_doc.GetHistory().CountUndoable(), 1);
    for (int c = 0; c < 2; ++c) {
        // The music went up; the text was deleted with the measure, which is hidden.
        EXPECT_EQ(ChunkIds(Measure(c, 0)), musicIds[c]) << c;
        EXPECT_TRUE(Measure(c, 1)->GetChunks().empty()) << c;
        EXPECT_FALSE(Measure(c, 1)->IsVisible()) << c;
    }
    ASSERT_TRUE(m_doc.GetHistory().Undo());
    for (int c = 0; c < 2; ++c) {
        // Here the text is included, so the undo has to bring back the deleted chunk under its old
        // id and at its old place in the list, besides moving the music down.
        EXPECT_EQ(ChunkIds(Measure(c, 1)), lowerIds[c]) << c;
        EXPECT_TRUE(Measure(c, 0)->GetChunks().empty()) << c;
        EXPECT_TRUE(Measure(c, 1)->IsVisible()) << c;
    }
    EXPECT_EQ(Saved(*m_doc.GetScore()), before);
}

TEST_F(DeleteStaffTest, AnEntryAboveARegularEntryMovesItsMusicDown) {
    // Swap roles: the music sits in the upper staff, which is not the line's last entry.
    m_line->GetLastStaffEntry()->MoveContentsTo(nullptr, *m_line->GetFirstStaffEntry());
    // The two events are the stem and the rest; the check makes sure the roles were swapped before
    // the deletion is tried.
    ASSERT_EQ(Measure(0, 0)->CountVerticalEvents(), 2);
    m_line->GetFirstStaffEntry()->DeleteMeasures(nullptr);
    EXPECT_EQ(Measure(0, 1)->CountVerticalEvents(), 2);
    EXPECT_TRUE(Measure(0, 0)->GetChunks().empty());
    EXPECT_FALSE(Measure(0, 0)->IsVisible());
}

// The column argument is a lower bound: with 1 given, the line holding column 0 keeps its staff
// and the line holding column 1 loses it.
TEST_F(DeleteStaffTest, ThePageDeletesTheStaffFromTheLinesFromTheColumnOn) {
    // Two lines of one column each.
    SetUsableWidth(m_doc.GetScore()->GetPart(0), CSystem::kDefaultWidth);
    CPageBreaker::Relayout(*m_doc.GetScore()->GetPart(0), false);
    CLayoutPage* page = CPartPages::Of(m_doc.GetScore()->GetPart(0))->GetPage(0);
    ASSERT_EQ(page->GetLineCount(), 2);
    page->DeleteStaffFromLines(nullptr, m_manager->GetStaff(1), 1);
    EXPECT_TRUE(Measure(0, 1)->IsVisible());
    EXPECT_FALSE(Measure(1, 1)->IsVisible());
    // The stem and the rest of column 1 have joined the upper staff, which was empty there.
    EXPECT_EQ(Measure(1, 0)->CountVerticalEvents(), 2);
}

// The staff taken out of the first line still reads in its own clef on the next line, and the staff
// that took its music keeps its clef too.
TEST_F(DeleteStaffTest, BothStavesKeepTheirClefsOnTheLinesAfter) {
    CUndoTransaction& direct = m_doc.GetTransaction();
    direct.Begin(44070);
    // Both clefs stand in column 0 only, so column 1 reads in them by inheritance. Once column 0
    // loses its lower staff, that inheritance would break unless the deletion wrote the clefs into
    // the next line.
    CClefChunk* bass = CClefChunk::InsertClef(&direct, Measure(0, 1), 0, static_cast<uint32_t>(direct.NextObjectId()));
    ASSERT_NE(bass, nullptr);
    bass->ChangeKind(&direct, CClefChunk::kBass);
    CClefChunk* alto = CClefChunk::InsertClef(&direct, Measure(0, 0), 0, static_cast<uint32_t>(direct.NextObjectId()));
    ASSERT_NE(alto, nullptr);
    alto->ChangeKind(&direct, CClefChunk::kAlto);
    direct.Commit();
    // One column per line, so the deletion below touches column 0 while column 1 shows what
    // happens on the following line.
    SetUsableWidth(m_doc.GetScore()->GetPart(0), CSystem::kDefaultWidth);
    CPageBreaker::Relayout(*m_doc.GetScore()->GetPart(0), false);
    CLayoutPage* page = CPartPages::Of(m_doc.GetScore()->GetPart(0))->GetPage(0);
    ASSERT_EQ(page->GetLineCount(), 2);
    page->GetLine(0)->GetLastStaffEntry()->DeleteMeasures(&m_doc.GetTransaction());
    // The first step is the clef insertion above, the second the deletion.
    ASSERT_EQ(m_doc.GetHistory().CountUndoable(), 2);
    const auto kindAt = [this](int column, int staff) {
        const CClefChunk* clef = Measure(column, staff)->GetClefAt(0);
        // Zero stands in for a missing clef, so the comparison can be made without dereferencing
        // null.
        return clef != nullptr ? clef->GetKind() : 0;
    };
    EXPECT_EQ(kindAt(1, 1), CClefChunk::kBass);
    EXPECT_EQ(kindAt(1, 0), CClefChunk::kAlto);
    // One step: its undo takes the carried clefs away and gives the first line its own back.
    ASSERT_TRUE(m_doc.GetHistory().Undo());
    // No clef object may remain at the start of column 1, since it had none before; looking only
    // at the kind would not tell an inherited clef from one left behind.
    EXPECT_EQ(Measure(1, 1)->FindClefAtStart(), nullptr);
    EXPECT_EQ(Measure(1, 0)->FindClefAtStart(), nullptr);
    EXPECT_EQ(kindAt(0, 1), CClefChunk::kBass);
    EXPECT_EQ(kindAt(0, 0), CClefChunk::kAlto);
    // The clef moved back is the measure's start clef again, which the line draws.
    ASSERT_NE(Measure(0, 1)->GetStartClef(), nullptr);
    EXPECT_EQ(Measure(0, 1)->GetStartClef()->GetKind(), CClefChunk::kBass);
    EXPECT_EQ(m_doc.GetScore()->FindBrokenInvariant(), "");
}

// The sounding keys of the heads in the measure, sorted.
std::vector<int32_t> KeysOf(CMeasure* measure) {
    // Rests have no heads and so add no key, which is why a measure with a stem and a rest yields
    // a single key. Sorting makes the result independent of the order of events, so lists from two
    // staves can be joined and compared.
    std::vector<int32_t> keys;
    std::vector<CVerticalEventChunk*> events;
    measure->CollectVerticalEvents(events);
    for (CVerticalEventChunk* event : events) {
        std::vector<CNoteChunk*> notes;
        event->CollectStemNotes(notes);
        for (const CNoteChunk* note : notes) keys.push_back(note->GetMidiKey(false));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// A bass staff taken out under a treble staff: its clef stays behind, so the treble staff's own
// heads keep their keys, and the heads it takes over are written for the keys they sounded.
TEST_F(DeleteStaffTest, EveryHeadKeepsItsKeyWhenABassStaffGoesIntoTheTrebleStaff) {
    CUndoTransaction& direct = m_doc.GetTransaction();
    direct.Begin(44070);
    // The bass clef is inserted in column 0 alone, yet the lower keys of column 1 are expected to
    // be below 60 as well, so the clef carries over to the next measure.
    CClefChunk* bass = CClefChunk::InsertClef(&direct, Measure(0, 1), 0, static_cast<uint32_t>(direct.NextObjectId()));
    ASSERT_NE(bass, nullptr);
    bass->ChangeKind(&direct, CClefChunk::kBass);
    // Time 0.25 lies between the stem at 0.0 and the rest at 0.5 of the lower staff, so after the
    // move the heads do not fall together on one event.
    Measure(0, 0)->CreateStemAt(&direct, 0x88004, 0.25, kQuarter, 0);
    Measure(1, 0)->CreateStemAt(&direct, 0x88006, 0.25, kQuarter, 0);
    direct.Commit();
    // Worked out before the deletion: for each column, the keys of both staves in one sorted list.
    // The upper staff must sound exactly these once it has taken over the lower one's music.
    std::vector<std::vector<int32_t>> expected;
    for (int c = 0; c < 2; ++c) {
        std::vector<int32_t> keys = KeysOf(Measure(c, 0));
        const std::vector<int32_t> lower = KeysOf(Measure(c, 1));
        ASSERT_EQ(keys.size(), 1u);
        ASSERT_EQ(lower.size(), 1u);
        // The same written place sounds a sixth lower in the bass clef.
        EXPECT_LT(lower[0], 60);
        keys.insert(keys.end(), lower.begin(), lower.end());
        std::sort(keys.begin(), keys.end());
        expected.push_back(keys);
    }
    const std::vector<uint8_t> before = Saved(*m_doc.GetScore());
    m_line->GetLastStaffEntry()->DeleteMeasures(&m_doc.GetTransaction());
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(KeysOf(Measure(c, 0)), expected[c]) << c;
        const CClefChunk* clef = Measure(c, 0)->GetClefAt(0);
        // Either no clef or a treble clef will do. A bass clef brought along with the music would
        // change how the upper staff's own heads read.
        EXPECT_TRUE(clef == nullptr || clef->GetKind() == CClefChunk::kTreble) << c;
    }
    ASSERT_TRUE(m_doc.GetHistory().Undo());
    EXPECT_EQ(Saved(*m_doc.GetScore()), before);
    EXPECT_EQ(m_doc.GetScore()->FindBrokenInvariant(), "");
}

// Lines merge only when they have equally many columns. Five columns of 8000 also fill 40000, so
// the first case gives lines of four and five; the second gives four and four. The question is
// asked from both sides, as either line may start the merge.
TEST(LayoutEditTest, LinesOfDifferentColumnCountsAreNotMerged) {
    struct TCase {
        std::vector<int32_t> widths;  // four columns fill the first line, the rest the second
        bool mergeable;
    };
    const TCase cases[] = {
        {{10000, 10000, 10000, 10000, 8000, 8000, 8000, 8000, 8000}, false},
        {{10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000}, true},
    };
    for (const TCase& c : cases) {
        TColumnScore model(1, static_cast<int>(c.widths.size()));
        CPartPages& pages = LayOut(model, 40000, c.widths);
        CLayoutLine* first = LineAt(pages, 0);
        CLayoutLine* second = LineAt(pages, 1);
        ASSERT_EQ(first->GetColumnCount(), 4);
        ASSERT_EQ(second->GetColumnCount(), static_cast<int32_t>(c.widths.size()) - 4);
        // Created inside the loop, so each case starts with an empty list.
        CMessageCatcher messages;
        EXPECT_EQ(first->CanMergeWithNext(), c.mergeable);
        EXPECT_EQ(second->CanMergeWithPrevious(), c.mergeable);
        if (c.mergeable) {
            EXPECT_TRUE(messages.m_shown.empty());
            continue;
        }
        // One message for each of the two refused questions.
        ASSERT_EQ(messages.m_shown.size(), 2u);
        for (const auto& shown : messages.m_shown) {
            EXPECT_EQ(shown.id, 61471u);
            // The mask picks the icon bits out of the flags, so other bits set there do not affect
            // the check.
            EXPECT_EQ(shown.flags & qvmb::kIconMask, qvmb::kIconError);
        }
    }
}

// Three columns of 10000 on a width of 20000 make lines of two and one, which gives three kinds of
// refusal at once: no neighbour before, none after, and a neighbour of another size.
TEST(LayoutEditTest, MergingWithoutAMatchingNeighbourChangesNothing) {
    TColumnScore model(1, 3);
    CPartPages& pages = LayOut(model, 20000, {10000, 10000, 10000});
    CLayoutLine* first = LineAt(pages, 0);
    CLayoutLine* last = LineAt(pages, 1);
    ASSERT_EQ(first->GetColumnCount(), 2);
    ASSERT_EQ(last->GetColumnCount(), 1);
    CMessageCatcher messages;
    EXPECT_FALSE(first->CanMergeWithPrevious());
    EXPECT_FALSE(last->CanMergeWithNext());
    // A missing neighbour is reported to the user as well, once per question.
    EXPECT_EQ(messages.m_shown.size(), 2u);
    // No line before the first, none after the last, too few columns on the last.
    EXPECT_FALSE(first->MergeWithPrevious(nullptr));
    EXPECT_FALSE(last->MergeWithNext(nullptr));
    EXPECT_FALSE(first->MergeWithNext(nullptr));
    EXPECT_EQ(model.manager->GetSystemCount(), 3);
}

// Merging turns columns that followed each other into staves of one column: column 2 goes under
// column 0 and column 3 under column 1. Four columns of one staff become two columns of two.
TEST(LayoutEditTest, MergedLinesStackTheLaterColumnsUnderTheEarlierOnes) {
    TColumnScore model(1, 4);
    CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
    // A rest in column 2 marks where that column ends up: staff 1 of column 0.
    model.Measure(2, 0)->CreateRestAt(&direct, 0.0, kQuarter, 0);
    CPartPages& pages = LayOut(model, 20000, {10000, 10000, 10000, 10000});
    ASSERT_TRUE(LineAt(pages, 1)->CanMergeWithPrevious());
    EXPECT_TRUE(LineAt(pages, 1)->MergeWithPrevious(nullptr));
    ASSERT_EQ(model.manager->GetSystemCount(), 2);
    ASSERT_EQ(model.manager->GetStaffCount(), 2);
    EXPECT_EQ(model.Measure(0, 1)->CountVerticalEvents(), 1);
    EXPECT_TRUE(model.Measure(0, 1)->IsVisible());
}

// The added width is divided in proportion to the columns' widths. Of 5000, the first gets
// 8000/20000, which is 2000, and the second 12000/20000, which is 3000, giving 10000 and 15000.
TEST(LayoutEditTest, WideningKeepsTheColumnsShareOfTheLine) {
    TColumnScore model(1, 2);
    CLayoutLine* line = LineAt(LayOut(model, 20000, {8000, 12000}), 0);
    ASSERT_EQ(line->GetWidth(), 20000);
    Step(model.doc, [&](CUndoTransaction* t) { line->WidenColumns(t, 5000); });
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 10000);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 15000);
}

TEST(LayoutEditTest, ALineWithoutWidthIsNotWidened) {
    TColumnScore model(1, 2);
    // An indent as wide as the page leaves the line a width of 0, so there is no total to take the
    // columns' shares from. It is set before the layout so that the line already has this width
    // when it is fetched.
    model.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, 20000);
    CLayoutLine* line = LineAt(LayOut(model, 20000, {8000, 12000}), 0);
    ASSERT_EQ(line->GetWidth(), 0);
    line->WidenColumns(nullptr, 5000);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 8000);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 12000);
}

// The line stretches its columns to fill the page: 20000 of nominal width on 40000 doubles them to
// 16000 and 24000. Committing writes these drawn widths back as the nominal ones.
TEST(LayoutEditTest, CommittedWidthsAreTheStretchedOnesAndUndoAsOneStep) {
    TColumnScore model(1, 2);
    CLayoutLine* line = LineAt(LayOut(model, 40000, {8000, 12000}), 0);
    CUndoTransaction& transaction = model.Transaction();
    transaction.Begin(44000);
    line->CommitColumnWidths(&transaction);
    transaction.Commit();
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 16000);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 24000);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 8000);
}

TEST(LayoutEditTest, LineParametersGoToTheColumnsTheOperationNames) {
    // Two lines of two columns; each operation runs on the first line.
    struct TCase {
        const char* name;
        // The table's lambdas capture nothing and therefore convert to plain function pointers.
        void (*edit)(const CLayoutLine&, CUndoTransaction*);
        int32_t param;
        std::vector<int32_t> expected;  // parameter of columns 0..3 afterwards
    };
    const TCase cases[] = {
        {"margin", [](const CLayoutLine& l, CUndoTransaction* t) { l.SetStaffMarginParam(t, 7, false); }, 0, {7, 7, 0, 0}},
        {"margin to end", [](const CLayoutLine& l, CUndoTransaction* t) { l.SetStaffMarginParam(t, 7, true); }, 0, {7, 7, 7, 7}},
        {"extra first", [](const CLayoutLine& l, CUndoTransaction* t) { l.SetExtraSpaceFirst(t, 7); }, 4, {7, 0, 0, 0}},
        {"extra all", [](const CLayoutLine& l, CUndoTransaction* t) { l.SetExtraSpaceAll(t, 7); }, 4, {7, 7, 0, 0}},
        {"name offset", [](const CLayoutLine& l, CUndoTransaction* t) { l.SetPartNameOffsetAll(t, 7); }, 3, {7, 7, 0, 0}},
        // The columns after the first take the parameters of the column after the line.
        {"left indent", [](const CLayoutLine& l, CUndoTransaction* t) { l.SetLeftIndent(t, 7); }, 1, {7, 5, 5, 0}},
        {"right indent", [](const CLayoutLine& l, CUndoTransaction* t) { l.SetRightIndent(t, 7); }, 2, {7, 5, 5, 0}},
    };
    for (const TCase& c : cases) {
        TColumnScore model(1, 4);
        CPartPages& pages = LayOut(model, 20000, {10000, 10000, 10000, 10000});
        // Set after the layout, so these indents play no part in the line breaks. Column 2 starts
        // the second line; its 5 differs from both the default 0 and the written 7, which shows
        // where column 1 took its value from.
        for (int32_t p : {1, 2}) model.Column(2)->SetParam(p, 5);
        ASSERT_EQ(LineAt(pages, 0)->GetColumnCount(), 2);
        Step(model.doc, [&](CUndoTransaction* t) { c.edit(*LineAt(pages, 0), t); });
        // For the left indent this reads 7, 5, 5, 0: the first column has the new value, column 1
        // takes that of column 2, and column 3 is untouched.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(model.Column(i)->GetParam(c.param), c.expected[i]) << c.name << " " << i;
    }
}

// No column follows the last line, so its later columns take the parameters from the line's own
// first column instead.
TEST(LayoutEditTest, TheLastLineSpreadsItsFirstColumnsParameters) {
    TColumnScore model(1, 2);
    CLayoutLine* line = LineAt(LayOut(model, 40000, {10000, 10000}), 0);
    model.Column(0)->SetParam(CLayoutLine::kParamPartNameOffset, 9);
    line->SpreadLineParams(nullptr);
    EXPECT_EQ(model.Column(1)->GetParam(CLayoutLine::kParamPartNameOffset), 9);
}

// The call names staff 1, so staff 0 must keep its default in both runs. Without toEnd the change
// stops after columns 0 and 1, the first line.
TEST(LayoutEditTest, StaffMarginsReachTheLineOrTheStaffsEnd) {
    for (bool toEnd : {false, true}) {
        TColumnScore model(2, 4);
        CPartPages& pages = LayOut(model, 20000, {10000, 10000, 10000, 10000});
        LineAt(pages, 0)->SetStaffMargins(nullptr, 1, 100, 200, 300, toEnd);
        for (int c = 0; c < 4; ++c) {
            const bool changed = c < 2 || toEnd;
            EXPECT_EQ(model.Measure(c, 1)->GetParam(CMeasure::kParamStartMargin), changed ? 300 : CMeasure::kDefaultStartMargin)
                << toEnd << c;
            EXPECT_EQ(model.Measure(c, 0)->GetParam(CMeasure::kParamStartMargin), CMeasure::kDefaultStartMargin);
        }
    }
}

// The entry writes its margins as a set, taking the ones not being changed from its first measure.
// Column 1 starts with a left padding of 1 and ends with the default of column 0, while the new 77
// lands in both measures.
TEST(LayoutEditTest, OneMarginOfAnEntryKeepsTheOthersAtTheEntrysValues) {
    TColumnScore model(1, 2);
    for (int c = 0; c < 2; ++c) model.Measure(c, 0)->SetParam(CMeasure::kParamStartMargin, 500);
    model.Measure(1, 0)->SetParam(CMeasure::kParamLeftPadding, 1);
    CLayoutStaffEntry* entry = LineAt(LayOut(model, 40000, {10000, 10000}), 0)->GetFirstStaffEntry();
    entry->SetSpaceBelow(nullptr, 77);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(model.Measure(c, 0)->GetParam(CMeasure::kParamLeftPadding), CMeasure::kDefaultPadding);
        EXPECT_EQ(model.Measure(c, 0)->GetParam(CMeasure::kParamRightPadding), 77);
        EXPECT_EQ(model.Measure(c, 0)->GetParam(CMeasure::kParamStartMargin), 500);
    }
}

TEST(LayoutEditTest, SplittingBesideABarlineLiftsTheContinuationToThisLine) {
    TColumnScore model(2, 3);
    // Only the first column's measures get these values, so finding them in column 2 later proves
    // that they were copied from the start of the line.
    for (CMeasure* measure : model.Column(0)->GetMeasures()) {
        measure->SetParam(CMeasure::kParamLeftPadding, 1000);
        measure->SetParam(CMeasure::kParamRightPadding, 2000);
        measure->SetParam(CMeasure::kParamStartMargin, 600);
        measure->SetParam(CMeasure::kParamVertical, 0x87FF000);
    }
    CLayoutLine* line = LineAt(LayOut(model, 30000, {10000, 10000, 10000}), 0);
    ASSERT_EQ(line->GetColumnCount(), 3);
    // Measured before the split, because the continuation is lifted by the height the line had as
    // a whole.
    const int32_t height = line->ComputeHeight();
    ASSERT_GT(height, 0);
    // This is the barline at the end of column 1; the piece to its right is column 2, which
    // becomes the continuation.
    CBarlineChunk* barline = model.Column(1)->GetBarline(false);
    ASSERT_NE(barline, nullptr);
    ASSERT_EQ(barline->GetRightColumn(), model.Column(2));
    Step(model.doc, [&](CUndoTransaction* t) { line->SplitBesideAtBarline(t, barline, 20000); });

    EXPECT_EQ(model.Column(2)->GetParam(CLayoutLine::kParamExtraSpace), -height);
    // The pieces stand 1800 to either side of their columns' old edges. The left one keeps 30000 -
    // 11800 = 18200, which is 10000 + 8200, and the right one keeps 30000 - 21800 = 8200. Each
    // nominal width therefore fills its piece exactly.
    EXPECT_EQ(model.Column(2)->GetParam(CLayoutLine::kParamLeftIndent), 20000 + 1800);
    // The right indent is stored on column 0 because the first column of a line carries the line's
    // parameters.
    EXPECT_EQ(model.Column(0)->GetParam(CLayoutLine::kParamRightIndent), 30000 - 20000 + 1800);
    EXPECT_EQ(model.Column(1)->GetNominalWidth(), 10000 - 1800);
    EXPECT_EQ(model.Column(2)->GetNominalWidth(), 10000 - 1800);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 10000);
    for (int s = 0; s < 2; ++s) {
        const CMeasure* measure = model.Measure(2, s);
        EXPECT_EQ(measure->GetParam(CMeasure::kParamLeftPadding), 1000);
        EXPECT_EQ(measure->GetParam(CMeasure::kParamRightPadding), 2000);
        EXPECT_EQ(measure->GetParam(CMeasure::kParamStartMargin), 600);
        EXPECT_EQ(measure->GetParam(CMeasure::kParamVertical), 0x87FF000);
    }
}

// A split needs a column on both sides. The barline at the start of column 0 has none on its left,
// and a null barline is accepted as well; both calls leave widths and indents alone.
TEST(LayoutEditTest, ABarlineWithoutAColumnOnEitherSideSplitsNothing) {
    TColumnScore model(1, 2);
    CLayoutLine* line = LineAt(LayOut(model, 30000, {10000, 10000}), 0);
    CBarlineChunk* start = model.Column(0)->GetBarline(true);
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->GetLeftColumn(), nullptr);
    line->SplitBesideAtBarline(nullptr, start, 100);
    line->SplitBesideAtBarline(nullptr, nullptr, 100);
    EXPECT_EQ(model.Column(0)->GetNominalWidth(), 10000);
    EXPECT_EQ(model.Column(1)->GetParam(CLayoutLine::kParamLeftIndent), 0);
}

// Clearing works on a staff together with its ossias, showing on the named staff only. That is why
// staff 3 keeps its rests and ossia staff 0 stays hidden in column 0 at the end.
TEST(LayoutEditTest, ShowingAndClearingReachTheLineOrThePartsEnd) {
    for (bool toEnd : {false, true}) {
        // Regular staff 1 between its ossia above (0) and its ossia below (2); staff 3 regular.
        TColumnScore model(4, 4);
        model.Staff(0)->SetOssiaPosition(1);
        model.Staff(2)->SetOssiaPosition(2);
        CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
        for (int c = 0; c < 4; ++c) {
            for (int s = 0; s < 4; ++s) model.Measure(c, s)->CreateRestAt(&direct, 0.0, kQuarter, 0);
        }
        CPartPages& pages = LayOut(model, 20000, {10000, 10000, 10000, 10000});
        LineAt(pages, 0)->ClearStaffGroup(nullptr, 1, toEnd);
        for (int c = 0; c < 4; ++c) {
            const bool cleared = c < 2 || toEnd;
            for (int s = 0; s < 3; ++s) {
                EXPECT_EQ(model.Measure(c, s)->IsVisible(), !cleared) << toEnd << c << s;
                EXPECT_EQ(model.Measure(c, s)->CountVerticalEvents(), cleared ? 0 : 1) << toEnd << c << s;
            }
            EXPECT_EQ(model.Measure(c, 3)->CountVerticalEvents(), 1);
        }
        LineAt(pages, 0)->ShowStaffMeasures(nullptr, 1, toEnd);
        // Holds in both runs: without toEnd, columns 2 and 3 were not hidden in the first place.
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(model.Measure(c, 1)->IsVisible()) << toEnd << c;
        EXPECT_FALSE(model.Measure(0, 0)->IsVisible());
    }
}

TEST(LayoutEditTest, UnusedVoicesOfTheLineGetTheOperation) {
    TColumnScore model(2, 3);
    CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
    model.Measure(1, 0)->CreateRestAt(&direct, 0.0, kQuarter, 2);
    model.Measure(0, 1)->CreateRestAt(&direct, 0.0, kQuarter, 0);
    CLayoutLine* line = LineAt(LayOut(model, 20000, {10000, 10000, 10000}), 0);
    ASSERT_EQ(line->GetColumnCount(), 2);
    TVoiceUsage usage;
    // A stale count on a staff index the model does not have. Collecting must clear the whole
    // table, not just the rows it fills.
    usage[50][1] = 9;
    line->CollectVoiceUsage(usage);
    // A row per staff and a count per voice: the rest in column 1 used voice 2 of staff 0, the one
    // in column 0 voice 0 of staff 1.
    EXPECT_EQ(usage[0], (std::array<int32_t, 4>{0, 0, 1, 0}));
    EXPECT_EQ(usage[1], (std::array<int32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(usage[50][1], 0);

    for (bool toEnd : {false, true}) {
        std::vector<std::pair<const CMeasure*, int32_t>> calls;
        line->ApplyToUnusedVoices([&](CMeasure& measure, int32_t voice) { calls.emplace_back(&measure, voice); }, usage,
                                  toEnd);
        // Three unused voices on each staff, over two or three measures.
        ASSERT_EQ(calls.size(), toEnd ? 18u : 12u);
        EXPECT_EQ(calls[0], std::make_pair(static_cast<const CMeasure*>(model.Measure(0, 0)), 0));
        EXPECT_EQ(calls.back(), std::make_pair(static_cast<const CMeasure*>(model.Measure(toEnd ? 2 : 1, 1)), 3));
    }
}

class InsertStaffTest : public ::testing::Test {
protected:
    // Staves of the ossia positions given, one line of two columns; staves listed in hidden have
    // their measures hidden.
    void Build(const std::vector<int32_t>& positions, const std::vector<int>& hidden = {}) {
        // A position of 0 makes a regular staff, 1 an ossia above and 2 an ossia below. Each call
        // replaces the earlier model and lays out the new one, so entries taken from the previous
        // line must not be used again.
        m_model = std::make_unique<TColumnScore>(static_cast<int>(positions.size()), 2);
        for (size_t s = 0; s < positions.size(); ++s) m_model->Staff(static_cast<int>(s))->SetOssiaPosition(positions[s]);
        // Hiding comes before the layout because a staff with hidden measures gets no entry on the
        // line: three staves with one hidden give a staff count of 2.
        for (int s : hidden) {
            for (int c = 0; c < 2; ++c) m_model->Measure(c, s)->SetVisible(false);
        }
        m_line = LineAt(LayOut(*m_model, 40000, {10000, 10000}), 0);
    }

    CLayoutStaffEntry* EntryOf(int staff) const { return m_line->FindStaffEntry(m_model->Staff(staff)); }

    // The part's ossia positions, staff by staff.
    std::vector<int32_t> Positions() const {
        std::vector<int32_t> list;
        for (int s = 0; s < m_model->manager->GetStaffCount(); ++s) list.push_back(m_model->Staff(s)->GetOssiaPosition());
        return list;
    }

    // Declared before m_model, so these are destroyed after it. The segment points at the ossia,
    // and a record in the model's pool can point at the segment, so this order keeps both alive
    // longer than their users.
    std::unique_ptr<COssiaChunkData> m_ossia = std::make_unique<COssiaChunkData>(9001);
    std::unique_ptr<COssiaChunk> m_segment = std::make_unique<COssiaChunk>(9002, m_ossia.get());
    std::unique_ptr<TColumnScore> m_model;
    CLayoutLine* m_line = nullptr;
};

// Staff 1 lies hidden just where the new staff would go, directly above the entry. It is shown
// again on the line, and the part keeps its three staves.
TEST_F(InsertStaffTest, ARegularStaffHiddenAboveIsShownInsteadOfANewOne) {
    Build({0, 0, 0}, {1});
    ASSERT_EQ(m_line->GetStaffCount(), 2);
    CStaff* answer = m_line->InsertStaffNear(nullptr, EntryOf(2), false, 0, 0);
    EXPECT_EQ(answer, m_model->Staff(1));
    EXPECT_EQ(m_model->manager->GetStaffCount(), 3);
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(m_model->Measure(c, 1)->IsVisible());
}

TEST_F(InsertStaffTest, NewStavesGoWhereTheirKindBelongs) {
    struct TCase {
        const char* name;
        std::vector<int32_t> positions;
        int entryStaff;
        bool below;
        int32_t kind;
        int answerIndex;
    };
    // The columns are ossia positions, staff of the entry, below or not, kind wanted and index
    // expected. In {0, 2, 2, 1, 0}, staves 1 and 2 belong to staff 0 and staff 3 to staff 4, so a
    // regular staff above 4 goes between them at index 3.
    const TCase cases[] = {
        // A regular staff above goes below the ossia staves of the staff above.
        {"regular above", {0, 2, 2, 1, 0}, 4, false, 0, 3},
        {"regular above the first", {0, 0}, 0, false, 0, 0},
        // Below: above the ossia staves of the staff below, or at the end.
        {"regular below", {0, 2, 1, 1, 0}, 0, true, 0, 2},
        {"regular below the last", {0, 0}, 1, true, 0, 2},
        {"ossia above", {0, 0}, 1, false, 1, 1},
        {"ossia above, as below", {0, 0}, 0, true, 1, 1},
        {"ossia below", {0, 0}, 0, true, 2, 1},
        {"ossia below the last", {0, 0}, 1, true, 2, 2},
        {"ossia below, as above", {0, 0}, 1, false, 2, 1},
    };
    for (const TCase& c : cases) {
        // Rebuilt for each case, since the insertion changes the part.
        Build(c.positions);
        CStaff* answer = nullptr;
        Step(m_model->doc,
             [&](CUndoTransaction* t) { answer = m_line->InsertStaffNear(t, EntryOf(c.entryStaff), c.below, c.kind, 0); });
        ASSERT_NE(answer, nullptr) << c.name;
        EXPECT_EQ(m_model->manager->GetStaffCount(), static_cast<int32_t>(c.positions.size()) + 1) << c.name;
        EXPECT_EQ(answer->GetIndex(), c.answerIndex) << c.name;
        EXPECT_EQ(answer->GetOssiaPosition(), c.kind) << c.name;
        // A regular staff is shown on the line, an ossia staff is left to its ossias.
        EXPECT_EQ(m_model->Measure(0, c.answerIndex)->IsVisible(), c.kind == 0) << c.name;
    }
}

// An ossia staff can serve several places along the line, so the existing one is reused as long as
// it is free at x. If an ossia already covers x, a second ossia staff is needed.
TEST_F(InsertStaffTest, AnOssiaBesideIsTheAnswerUnlessItHasAnOssiaAtX) {
    for (bool rangeAtX : {false, true}) {
        Build({0, 2});
        CLayoutStaffEntry* ossiaEntry = EntryOf(1);
        ASSERT_NE(ossiaEntry, nullptr);
        CHitRectPool* pool = CPartPages::Of(m_model->part)->GetPools().chunks;
        const int32_t index = pool->Allocate();
        // Gives the ossia a range from 1000 to 3000 on the line. The entry finds it at 2000 but
        // not at 3001, and the insertions below ask at 2000, inside it, and at 5000, outside.
        pool->Get(index)->Fill(m_segment.get(), 1000, 0, 3000, 10, 0);
        ossiaEntry->AdoptRecords({index});
        EXPECT_EQ(ossiaEntry->FindOssiaRangeAt(2000), m_ossia.get());
        EXPECT_EQ(ossiaEntry->FindOssiaRangeAt(3001), nullptr);

        CStaff* answer = m_line->InsertStaffNear(nullptr, EntryOf(0), true, 2, rangeAtX ? 2000 : 5000);
        ASSERT_NE(answer, nullptr);
        if (rangeAtX) {
            EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 2, 2}));
            EXPECT_NE(answer, m_model->Staff(2));
            // The new staff takes index 1, directly below the regular staff, and pushes the
            // existing ossia staff down to index 2.
            EXPECT_EQ(answer->GetIndex(), 1);
        } else {
            EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 2}));
            EXPECT_EQ(answer, m_model->Staff(1));
        }
        m_model.reset();
    }
}

// The entry has to belong to the line asked. One from another score's line and a null entry both
// give null, and no staff is added.
TEST_F(InsertStaffTest, AnEntryOfAnotherLineFindsNothing) {
    Build({0, 0});
    TColumnScore other(1, 1);
    CLayoutLine* otherLine = LineAt(LayOut(other, 40000, {10000}), 0);
    EXPECT_EQ(m_line->InsertStaffNear(nullptr, otherLine->GetFirstStaffEntry(), false, 0, 0), nullptr);
    EXPECT_EQ(m_line->InsertStaffNear(nullptr, nullptr, false, 0, 0), nullptr);
    EXPECT_EQ(m_model->manager->GetStaffCount(), 2);
}

// The entry is at index 1, so the measures visited are those of staff 1, in column order. The
// voice number is handed to the callback unchanged.
TEST(LayoutEditTest, AVoiceOperationRunsOverTheEntryOrToTheStaffsEnd) {
    TColumnScore model(2, 4);
    CLayoutLine* second = LineAt(LayOut(model, 20000, {10000, 10000, 10000, 10000}), 1);
    ASSERT_EQ(second->GetColumnCount(), 2);
    for (bool toEnd : {false, true}) {
        std::vector<const CMeasure*> seen;
        // The first line's entry reaches column 1, or to the end.
        const CLayoutLine* first = second->GetPreviousLine();
        first->GetStaffEntry(1)->ApplyVoiceOperation(
            [&](CMeasure& measure, int32_t voice) {
                EXPECT_EQ(voice, 3);
                seen.push_back(&measure);
            },
            3, toEnd);
        std::vector<const CMeasure*> expected;
        for (int c = 0; c < (toEnd ? 4 : 2); ++c) expected.push_back(model.Measure(c, 1));
        EXPECT_EQ(seen, expected) << toEnd;
    }
}

TEST(LayoutEditTest, ThePageSpreadsTheParametersOfEveryLine) {
    TColumnScore model(1, 5);
    CPartPages& pages = LayOut(model, 20000, {10000, 10000, 10000, 10000, 10000});
    // These values sit on the first columns of the second and third lines. Column 1 takes the 3 of
    // column 2 and column 3 the 5 of column 4, while column 0 keeps its own 0.
    model.Column(2)->SetParam(CLayoutLine::kParamStaffMargin, 3);
    model.Column(4)->SetParam(CLayoutLine::kParamStaffMargin, 5);
    pages.GetPage(0)->SpreadLineParams(nullptr);
    // Lines 0-1 and 2-3 take the column after them; the last line its own first column.
    const int32_t expected[] = {0, 3, 3, 5, 5};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(model.Column(c)->GetParam(CLayoutLine::kParamStaffMargin), expected[c]) << c;
}

// Inserting a verse at 0 moves the existing syllable to verse 1 and leaves an empty one in its
// place. Removing verse 0 again brings the syllable back, so the two operations cancel out.
TEST(LayoutEditTest, VersesAreRemovedAndInsertedOnEveryEvent) {
    TColumnScore model(1, 2);
    CUndoTransaction direct(&model.doc, nullptr, &model.doc.GetIdCounter());
    for (int c = 0; c < 2; ++c) model.Measure(c, 0)->CreateRestAt(&direct, 0.0, kQuarter, 0);
    CLayoutStaffEntry* entry = LineAt(LayOut(model, 40000, {10000, 10000}), 0)->GetFirstStaffEntry();
    // Counted in the callback to show that the visit reaches both measures of the entry, which
    // have one rest each.
    int events = 0;
    entry->ForEachVerticalEvent([&](CVerticalEventChunk& event) {
        ++events;
        event.SetLyric(CLyricSyllable("la", ' ', 0), 0);
    });
    EXPECT_EQ(events, 2);
    entry->InsertVerse(nullptr, 0);
    entry->ForEachVerticalEvent([](CVerticalEventChunk& event) {
        EXPECT_TRUE(event.GetLyric(0).IsEmpty());
        EXPECT_EQ(event.GetLyric(1).GetText(), "la");
    });
    // The result of 2 matches the two events of the entry.
    EXPECT_EQ(entry->RemoveVerse(nullptr, 0), 2);
    entry->ForEachVerticalEvent([](CVerticalEventChunk& event) { EXPECT_EQ(event.GetLyric(0).GetText(), "la"); });
}

}  // namespace
