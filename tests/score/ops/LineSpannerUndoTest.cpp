/*
 * Checks that edits to trills, glissandos, pedal lines and ossias can be undone and redone.
 * Spanners are built through the score's direct transaction, which records nothing, and the edit
 * under test goes through Recording(), so the first Undo takes back that edit and not the setup.
 * State is copied before the edit as record bytes, places and ids. After Undo a deleted spanner is
 * looked up again by its id, and the copies are compared with what came back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "edit/UndoHistory.h"
#include "platform/core/EnfWriter.h"
#include "score/ops/OpTrill.h"
#include "score/symbols/spanners/GlissChunkData.h"
#include "score/symbols/spanners/LongChunkEnd.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/symbols/spanners/OssiaChunkData.h"
#include "score/symbols/spanners/TrillChunkData.h"
#include "tests/score/SpannerTestSupport.h"

namespace {

using qvtest::TSpannerScore;

using qvtest::PlacesOf;
using qvtest::RecordOf;
using qvtest::TPlace;

struct TKindCase {
    const char* name;
    // Makes the spanner with values other than its defaults, without undo.
    std::function<CLongChunkData*(TSpannerScore&)> make;
};

// Runs delete, undo and redo over one spanner of each kind in the table. Deletion must clear the
// staff, the measures and the note links together, and undo must bring back all three.
TEST(LineSpannerUndo, DeletingEachKindAndUndoingRestoresItWhole) {
    const TKindCase cases[] = {
        {"trill",
         [](TSpannerScore& s) {
             auto* trill = CTrillChunkData::CreateTrill(&s.direct, s.Measure(0), 0x0800, s.Measure(1), 0x7000);
             trill->SetVoice(1);
             trill->SetAccidental(128);
             trill->SetPermutationLevel(12);
             trill->SetBasePosition(0x08801800);
             return trill;
         }},
        {"glissando", [](TSpannerScore& s) { return s.Note(0, 1, 0)->AddGlissando(&s.direct); }},
        {"pedal line",
         [](TSpannerScore& s) {
             auto* line = CLongPedalChunkData::CreatePedalLine(&s.direct, 8, s.Measure(0), 0x1000, s.Measure(2), 0x6000);
             // Adds a step in the measure between the two ends, so the deletion has to restore an
             // inner step as well as the end points.
             CLongPedalChunkData::InsertPedalStep(&s.direct, s.Measure(1), 0x3000, line);
             line->SetBasePosition(0x087FF800);
             line->SetParam(1800);
             return line;
         }},
        {"ossia",
         [](TSpannerScore& s) {
             return COssiaChunkData::CreateOssia(&s.direct, s.Measure(0), 0, s.Measure(1), 0x7FFF);
         }},
    };
    for (const TKindCase& c : cases) {
        // A new score for each case keeps ids, history and chunk counts of one kind out of the
        // next.
        TSpannerScore s;
        CLongChunkData* data = c.make(s);
        ASSERT_NE(data, nullptr) << c.name;
        // Set before the record is copied, so the spanner goes into the deletion with this flag
        // changed too.
        data->SetHiddenFlag(true);
        // The chunk count below must be taken after a rebuild, because it is compared with the
        // count after another rebuild further down.
        s.Staff()->RebuildLongChunks();
        const uint32_t id = data->GetId();
        const std::vector<uint8_t> before = RecordOf(data);
        const std::vector<TPlace> places = PlacesOf(data);
        const size_t chunks = s.Measure(1)->GetChunks().size();

        data->Delete(&s.Recording(), 0);
        EXPECT_EQ(s.Staff()->FindChunkById(id), nullptr) << c.name;
        for (const TPlace& place : places) {
            // A place may have no measure, and then there is no list to search.
            if (place.measure != nullptr) {
                EXPECT_EQ(place.measure->FindChunkById(place.id), nullptr) << c.name;
            }
        }
        // Only the glissando case can fail here; the other kinds never put a glissando on this
        // note.
        EXPECT_EQ(s.Note(0, 1, 0)->GetGlissando(false), nullptr) << c.name;

        ASSERT_TRUE(s.score.doc.GetHistory().Undo()) << c.name;
        CLongChunkData* back = s.Staff()->FindChunkById(id);
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(PlacesOf(back), places) << c.name;
        EXPECT_EQ(RecordOf(back), before) << c.name;
        // A glissando is also reachable from its two notes: false asks the note it starts from,
        // true the note it runs to. Both links must lead to the restored object.
        if (auto* gliss = dynamic_cast<CGlissChunkData*>(back)) {
            EXPECT_EQ(s.Note(0, 1, 0)->GetGlissando(false), gliss) << c.name;
            EXPECT_EQ(s.Note(1, 0, 0)->GetGlissando(true), gliss) << c.name;
        }
        // Rebuilding after the undo must neither add nor drop chunks in the middle measure, so
        // restored pieces may not be duplicated.
        s.Staff()->RebuildLongChunks();
        EXPECT_EQ(s.Measure(1)->GetChunks().size(), chunks) << c.name;

        ASSERT_TRUE(s.score.doc.GetHistory().Redo()) << c.name;
        EXPECT_EQ(s.Staff()->FindChunkById(id), nullptr) << c.name;
    }
}

// The two changes are separate steps, undone last first: the accidental goes from 8 to 0, then the
// level from 9 to its starting value. One Redo brings back only the level.
TEST(LineSpannerUndo, TrillValueAndAccidentalChangesUndo) {
    TSpannerScore s;
    auto* trill = CTrillChunkData::CreateTrill(&s.direct, s.Measure(0), 0x0800, s.Measure(1), 0x7000);
    ASSERT_NE(trill, nullptr);
    const int32_t level = trill->GetPermutationLevel();
    const uint32_t id = trill->GetId();
    ASSERT_TRUE(trill->ChangeValueUndoable(&s.Recording(), 9));
    ASSERT_TRUE(trill->ChangeAccidentalUndoable(&s.Recording(), 8));
    EXPECT_EQ(trill->GetPermutationLevel(), 9);
    EXPECT_EQ(trill->GetAccidental(), 8);
    CUndoHistory& history = s.score.doc.GetHistory();
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(trill->GetAccidental(), 0);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(trill->GetPermutationLevel(), level);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(static_cast<CTrillChunkData*>(s.Staff()->FindChunkById(id))->GetPermutationLevel(), 9);
}

TEST(LineSpannerUndo, DeletingAHeadDeletesItsGlissandosAndUndoBringsThemBack) {
    TSpannerScore s;
    CGlissChunkData* gliss = s.Note(0, 1, 0)->AddGlissando(&s.direct);
    ASSERT_NE(gliss, nullptr);
    const uint32_t id = gliss->GetId();
    CNoteChunk* head = s.Note(1, 0, 0);
    CStemChunk* stem = head->GetStemChunk();
    // Puts a second head on the stem, so the stem still carries one when the first is deleted. Its
    // pitch differs by 2, which lets the pitch check below tell the restored head from this
    // neighbour.
    CNoteChunk::InsertOnStem(&s.direct, stem, qvtest::kMiddleLine + 2);
    ASSERT_TRUE(head->Delete(&s.Recording(), 0));
    EXPECT_EQ(s.Staff()->FindChunkById(id), nullptr);
    EXPECT_EQ(s.Note(0, 1, 0)->GetGlissando(false), nullptr);
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    auto* back = static_cast<CGlissChunkData*>(s.Staff()->FindChunkById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetStartNote(), s.Note(0, 1, 0));
    // The end note is reached through the glissando, because the pointer to the deleted head must
    // not be used after the undo.
    ASSERT_NE(back->GetEndNote(), nullptr);
    EXPECT_EQ(back->GetEndNote()->GetPitch(), qvtest::kMiddleLine);
    EXPECT_EQ(back->GetEndNote()->GetGlissando(true), back);
}

// A line made with two ends has three steps after the insert, two after the deletion and three
// again after undo. The line itself is never deleted, so its pointer is used throughout.
TEST(LineSpannerUndo, AStepDeletedAloneLeavesTheLineAndComesBack) {
    TSpannerScore s;
    auto* line = CLongPedalChunkData::CreatePedalLine(&s.direct, 8, s.Measure(0), 0x1000, s.Measure(2), 0x6000);
    CLongPedalStepChunk* middle = CLongPedalChunkData::InsertPedalStep(&s.direct, s.Measure(1), 0x3000, line);
    ASSERT_NE(middle, nullptr);
    const uint32_t stepId = middle->GetId();
    ASSERT_TRUE(middle->Delete(&s.Recording(), 0));
    EXPECT_EQ(line->GetSteps().size(), 2u);
    EXPECT_EQ(s.Measure(1)->FindChunkById(stepId), nullptr);
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    ASSERT_EQ(line->GetSteps().size(), 3u);
    // Index 1 shows that the step returns between the two ends and is not appended after them.
    EXPECT_EQ(line->GetSteps()[1]->GetId(), stepId);
    EXPECT_EQ(line->GetSteps()[1]->GetLine(), line);
}

}  // namespace
