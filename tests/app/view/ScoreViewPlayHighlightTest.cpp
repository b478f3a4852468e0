// A played note lights up in the score view with every piece of its tie chain, and goes dark again.
#include "tests/app/view/ScoreViewFixture.h"

#include <vector>

#include "layout/LayoutLine.h"
#include "layout/LayoutStaffEntry.h"
#include "midi/model/MidiHints.h"
#include "score/containers/HitRectPool.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"

namespace {

using qvtest::ScoreViewTest;

// The notes on the current line that have a hit rectangle of their own, in record order.
std::vector<CNoteBaseChunk*> NotesWithRecords(const CLayoutLine& line) {
    std::vector<CNoteBaseChunk*> notes;
    for (int s = 0; s < line.GetStaffCount(); ++s) {
        const CLayoutStaffEntry* entry = line.GetStaffEntry(s);
        for (int32_t index : entry->GetChunkRecords()) {
            const TChunkHitRect* hit = entry->GetChunkHitRect(index);
            auto* note = hit != nullptr ? dynamic_cast<CNoteBaseChunk*>(hit->chunk) : nullptr;
            if (note != nullptr && note->GetFirstHitRect() == hit) notes.push_back(note);
        }
    }
    return notes;
}

TEST_F(ScoreViewTest, APlayedNoteLightsUpWithItsTieChain) {
    ASSERT_TRUE(Open());
    m_view->RenderClient();
    ASSERT_TRUE(Editor().SyncWithScore());
    // The first two notes of different chords on the line, tied.
    const std::vector<CNoteBaseChunk*> notes = NotesWithRecords(*Editor().GetCurrentLine());
    ASSERT_GE(notes.size(), 2u);
    auto* head = static_cast<CNoteChunk*>(notes[0]);
    CNoteChunk* target = nullptr;
    for (CNoteBaseChunk* note : notes) {
        auto* candidate = static_cast<CNoteChunk*>(note);
        if (candidate->GetStem() != head->GetStem()) {
            target = candidate;
            break;
        }
    }
    ASSERT_NE(target, nullptr);
    CUndoTransaction& transaction = Document().GetTransaction();
    transaction.Begin(44000);
    ASSERT_NE(head->TieToDefaultCurve(&transaction, target, false), nullptr);
    transaction.Commit();
    m_view->RenderClient();
    ASSERT_TRUE(Editor().SyncWithScore());
    CNoteBaseChunk* tail = head->GetNextTiedNote();
    ASSERT_EQ(tail, target);
    ASSERT_NE(head->GetFirstHitRect(), nullptr);
    ASSERT_NE(tail->GetFirstHitRect(), nullptr);

    // Sent for the later piece, the whole chain lights up from its first note; then it goes dark.
    for (bool on : {true, false}) {
        CPlayHighlight highlight(nullptr, tail, on);
        Document().UpdateAllViews(nullptr, CPlayHighlight::kCode, &highlight);
        EXPECT_EQ(head->IsMarked(), on);
        EXPECT_EQ(tail->IsMarked(), on);
    }
    // Another object under the same code, or no note, changes nothing.
    CMidiHint other(CPlayHighlight::kCode, nullptr);
    Document().UpdateAllViews(nullptr, CPlayHighlight::kCode, &other);
    CPlayHighlight unlinked(nullptr, nullptr, true);
    Document().UpdateAllViews(nullptr, CPlayHighlight::kCode, &unlinked);
    EXPECT_FALSE(head->IsMarked());
}

// A note switched on is scrolled back into view; switched off, the view stays where it is.
TEST_F(ScoreViewTest, APlayedNoteIsScrolledIntoView) {
    ASSERT_TRUE(Open());
    m_view->RenderClient();
    ASSERT_TRUE(Editor().SyncWithScore());
    const std::vector<CNoteBaseChunk*> notes = NotesWithRecords(*Editor().GetCurrentLine());
    ASSERT_FALSE(notes.empty());
    m_view->ScrollTo(0, 100000);
    const int away = m_view->GetScrollPosition().y;
    ASSERT_GT(away, 0);
    CPlayHighlight off(nullptr, notes[0], false);
    Document().UpdateAllViews(nullptr, CPlayHighlight::kCode, &off);
    EXPECT_EQ(m_view->GetScrollPosition().y, away);
    CPlayHighlight on(nullptr, notes[0], true);
    Document().UpdateAllViews(nullptr, CPlayHighlight::kCode, &on);
    EXPECT_LT(m_view->GetScrollPosition().y, away);
}

}  // namespace
