/*
 * Checks that symbols and note layout follow settings held outside them. New stems and rests take
 * their articulation and fermata percentages from the program owner in scope, or from built-in
 * defaults when there is none. Whether two stems may share note heads depends on a preference of
 * the document they belong to.
 */
#include <gtest/gtest.h>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "score/settings/PreferenceIds.h"

namespace {

using A = CArticulationSet;

TEST(ProgramSettings, NewSymbolsTakeTheirDefaultsFromTheProgram) {
    IPropertiesOwner program;
    program.CreateInternalSettings(false);
    // The four values differ from the built-in 50, 30, 25 and 50, so a chunk that ignored the
    // program would fail here.
    program.AddInt(kSettingStaccatoPercent, false, 60);
    program.AddInt(kSettingTenutoPercent, false, 35);
    program.AddInt(kSettingAccentPercent, false, 20);
    program.AddInt(kSettingFermataTempo, false, 70);
    {
        // The inner block ends the scope before the last stem is built, which is what makes the
        // built-in defaults apply to it.
        CProgramPropertiesScope scope(&program);
        CStemChunk stem(1);
        CRestChunk rest(2, 4, 0);
        EXPECT_EQ(stem.GetArticulations().GetByte(A::kStaccatoPercent), 60);
        EXPECT_EQ(stem.GetArticulations().GetByte(A::kTenutoPercent), 35);
        EXPECT_EQ(stem.GetArticulations().GetByte(A::kAccentPercent), 20);
        EXPECT_EQ(stem.GetFermataTempoPercent(), 70);
        EXPECT_EQ(rest.GetFermataTempoPercent(), 70);
    }
    // Without a program owner: the built-in defaults.
    CStemChunk stem(3);
    EXPECT_EQ(stem.GetArticulations().GetByte(A::kStaccatoPercent), 50);
    EXPECT_EQ(stem.GetArticulations().GetByte(A::kTenutoPercent), 30);
    EXPECT_EQ(stem.GetArticulations().GetByte(A::kAccentPercent), 25);
    EXPECT_EQ(stem.GetFermataTempoPercent(), 50);
}

// Two voices of one column, the second stem flipped, each with a head on the same pitch.
TEST(ProgramSettings, OverlapNotesIsReadAsTheDocumentsBool) {
    qvtest::TColumnScore score(1, 1);
    auto* event = new CVerticalEventChunk(score.doc.GetIdCounter().Next());
    CStemChunk* stems[2];
    for (int voice = 0; voice < 2; ++voice) {
        stems[voice] = new CStemChunk(score.doc.GetIdCounter().Next(), 4, 0);
        // Both heads get the same pitch.
        stems[voice]->NewNote(score.doc.GetIdCounter().Next())->SetPitch(0x88004, true);
        stems[voice]->SetVoice(voice);
        // The event takes ownership of the stem, and the measure later takes the event, so the raw
        // pointers in stems stay usable while the score lives.
        ASSERT_TRUE((event->AddVoice(std::unique_ptr<CDurationChunk>(stems[voice])) != nullptr));
    }
    ASSERT_TRUE(score.Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(event)));
    CUndoTransaction direct(nullptr, nullptr, nullptr);
    stems[1]->FlipStemUndoable(&direct, true);
    // Opposite stem directions are the setup this test depends on, so it stops here if the flip
    // had no effect.
    ASSERT_NE(stems[0]->GetStemDirection(), stems[1]->GetStemDirection());

    EXPECT_TRUE(stems[0]->CanShareHeadsWith(*stems[1]));  // "Overlap notes" is on by default
    // The same two stems must change their answer without being rebuilt, so the preference has to
    // be consulted at the time of the call.
    score.doc.SetPrefBool(kPrefOverlapNotes, false);
    EXPECT_FALSE(stems[0]->CanShareHeadsWith(*stems[1]));
}

}  // namespace
