#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "edit/UndoHistory.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::TColumnScore;

constexpr int32_t kViolin = 40;

// A five-line violin staff over three columns with a treble clef at its start.
struct TStaffScore {
    TColumnScore score{1, 3};

    TStaffScore() {
        CStaff* staff = Staff();
        CClefChunk::InsertClef(nullptr, score.Measure(0, 0), 0, uint32_t(score.doc.GetIdCounter().Next()));
        staff->ChainMeasures();
        staff->SetInstrumentIndex(kViolin);
        staff->SetName("Violin");
        staff->SetAbbreviation("Vl.");
        staff->SetVoiceProgram(1, 12);
    }
    CStaff* Staff() const { return score.Staff(0); }
    CUndoTransaction& T() { return score.Transaction(); }
    int32_t Param(int column, int32_t index) const { return score.Measure(column, 0)->GetParam(index); }
    int32_t ClefKind() const {
        const CClefChunk* clef = score.Measure(0, 0)->FindClefAtStart();
        return clef != nullptr ? clef->GetKind() : -1;
    }
    int32_t ClefCount() const {
        int32_t count = 0;
        for (int c = 0; c < 3; ++c) {
            for (const CMeasureChunk* chunk : score.Measure(c, 0)->GetChunks()) {
                if (chunk->GetTag() == CClefChunk::kTag) ++count;
            }
        }
        return count;
    }
};

TEST(StaffConversion, ToTablatureGivesOneLinePerStringAndTheTablatureTemplate) {
    struct Case {
        int32_t strings;
        int32_t bottomLine;
        int32_t instrument;
        int32_t margin;
    };
    const Case cases[] = {
        {6, 0x7FFF, 9, 609 * 4 / 5},
        {4, 0x8001, 13, 609 * 4 / 3},
        {7, 0x7FFE, 13, 609 * 4 / 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strings);
        TStaffScore s;
        qvtest::ExpectUndoRestores(s.score.doc, *s.score.part, [&](CUndoTransaction& t) {
            EXPECT_TRUE(s.Staff()->ConvertToTablature(&t, k.strings, nullptr, false, nullptr));
        });
        ASSERT_TRUE(s.score.doc.GetHistory().Redo());
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(s.Param(c, CMeasure::kParamLineCount), k.strings);
            EXPECT_EQ(s.Param(c, CMeasure::kParamBottomLine), k.bottomLine);
            EXPECT_EQ(s.Param(c, CMeasure::kParamStartMargin), k.margin);
        }
        EXPECT_EQ(s.ClefKind(), CClefChunk::kTablature);
        EXPECT_EQ(s.ClefCount(), 1);
        EXPECT_TRUE(s.Staff()->IsTablatureStaff());
        EXPECT_EQ(s.Staff()->GetRawName(), "");
        EXPECT_EQ(s.Staff()->GetRawAbbreviation(), "");
        EXPECT_EQ(s.Staff()->GetInstrumentIndex(), k.instrument);
        for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice) {
            EXPECT_TRUE(s.Staff()->VoiceFollowsStaffProgram(voice)) << voice;
        }
        // One undo gives the violin staff back.
        ASSERT_TRUE(s.score.doc.GetHistory().Undo());
        EXPECT_FALSE(s.score.doc.GetHistory().CanUndo());
        EXPECT_EQ(s.ClefKind(), CClefChunk::kTreble);
        EXPECT_EQ(s.Staff()->GetRawName(), "Violin");
        EXPECT_EQ(s.Staff()->GetInstrumentIndex(), kViolin);
        EXPECT_EQ(s.Staff()->GetVoiceProgram(1), 12);
    }
}

TEST(StaffConversion, TheStartMarginKeepsItsProportionThereAndBack) {
    struct Case {
        int32_t strings;
        int32_t margin;
        int32_t clefBack;
    };
    const Case cases[] = {
        {7, 406, CClefChunk::kTreble},
        {6, 487, CClefChunk::kTreble},
        {4, 812, CClefChunk::kBass},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strings);
        TStaffScore s;
        ASSERT_EQ(s.Param(0, CMeasure::kParamStartMargin), CMeasure::kDefaultStartMargin);
        ASSERT_TRUE(s.Staff()->ConvertToTablature(&s.T(), k.strings, nullptr, false, nullptr));
        EXPECT_EQ(s.Param(1, CMeasure::kParamStartMargin), k.margin);
        s.Staff()->ConvertToRegular(&s.T(), nullptr);
        EXPECT_EQ(s.Param(1, CMeasure::kParamStartMargin), k.margin * (k.strings - 1) / 4);
        EXPECT_EQ(s.Param(1, CMeasure::kParamLineCount), 5);
        EXPECT_EQ(s.Param(1, CMeasure::kParamBottomLine), 0x8000);
        EXPECT_EQ(s.ClefKind(), k.clefBack);
        EXPECT_EQ(s.ClefCount(), 1);
        EXPECT_FALSE(s.Staff()->IsTablatureStaff());
    }
    // 609 x 4 / 6 = 406 and back 406 x 6 / 4 = 609.
    EXPECT_EQ(406 * 6 / 4, CMeasure::kDefaultStartMargin);
}

TEST(StaffConversion, StringPitchesGoFromTheHighestStringDown) {
    TStaffScore s;
    const int32_t pitches[] = {64, 59, 55, 50, 45, 40};
    ASSERT_TRUE(s.Staff()->ConvertToTablature(&s.T(), 6, pitches, false, nullptr));
    const CClefChunk* clef = s.score.Measure(0, 0)->FindClefAtStart();
    ASSERT_NE(clef, nullptr);
    for (int32_t string = 0; string < 6; ++string) EXPECT_EQ(clef->GetStringPitch(string), pitches[5 - string]);
}

TEST(StaffConversion, FewerThanTwoStringsAreRefused) {
    for (int32_t strings : {1, 0, -4}) {
        SCOPED_TRACE(strings);
        TStaffScore s;
        EXPECT_FALSE(s.Staff()->ConvertToTablature(&s.T(), strings, nullptr, false, nullptr));
        EXPECT_FALSE(s.score.doc.GetHistory().CanUndo());
        EXPECT_EQ(s.Param(0, CMeasure::kParamLineCount), 5);
        EXPECT_EQ(s.ClefKind(), CClefChunk::kTreble);
    }
}

TEST(StaffConversion, PercussionTwiceIsOneStep) {
    TStaffScore s;
    s.Staff()->ConvertToPercussion(&s.T(), nullptr);
    EXPECT_TRUE(s.Staff()->IsPercussionStaff());
    EXPECT_EQ(s.ClefCount(), 1);
    s.Staff()->ConvertToPercussion(&s.T(), nullptr);
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    EXPECT_FALSE(s.score.doc.GetHistory().CanUndo());
    EXPECT_EQ(s.ClefKind(), CClefChunk::kTreble);
}

TEST(StaffConversion, ATablatureBecomesPercussionOnFiveLines) {
    TStaffScore s;
    ASSERT_TRUE(s.Staff()->ConvertToTablature(&s.T(), 4, nullptr, false, nullptr));
    s.Staff()->ConvertToPercussion(&s.T(), nullptr);
    EXPECT_EQ(s.ClefKind(), CClefChunk::kPercussion);
    EXPECT_EQ(s.ClefCount(), 1);
    EXPECT_EQ(s.Param(2, CMeasure::kParamLineCount), 5);
    EXPECT_EQ(s.Param(2, CMeasure::kParamStartMargin), CMeasure::kDefaultStartMargin);
    // The percussion staff becomes a tablature staff through a regular one.
    ASSERT_TRUE(s.Staff()->ConvertToTablature(&s.T(), 6, nullptr, false, nullptr));
    EXPECT_EQ(s.ClefKind(), CClefChunk::kTablature);
    EXPECT_EQ(s.Param(2, CMeasure::kParamLineCount), 6);
}

TEST(OpeningSignatures, TheKeyOfTheFirstVisibleMeasureGoesToTheStart) {
    struct Case {
        const char* name;
        bool withKey;
        uint8_t count;
        uint8_t kind;
    };
    for (const Case& k : {Case{"no key", false, 0, 128}, Case{"two flats", true, 2, 0x20}}) {
        SCOPED_TRACE(k.name);
        TStaffScore s;
        s.score.Measure(0, 0)->SetVisible(false);
        CUndoTransaction& t = s.T();
        t.Begin(44000);
        if (k.withKey) s.score.Measure(1, 0)->SetKeySignature(&t, k.count, k.kind, false);
        t.Commit();
        t.Begin(44000);
        s.Staff()->ResetToOpeningKey(&t);
        t.Commit();
        ASSERT_TRUE(s.score.Measure(0, 0)->OwnsKeySignature());
        EXPECT_FALSE(s.score.Measure(1, 0)->OwnsKeySignature());
        const CKeySignatureChunk* key = s.score.Measure(0, 0)->GetKeySignature();
        EXPECT_EQ(key->GetCount(), k.count);
        EXPECT_EQ(key->GetKind(), k.kind);
        EXPECT_EQ(key->GetFlag(), 1);
        EXPECT_EQ(s.score.Measure(2, 0)->GetKeySignature(), key);
    }
}

TEST(OpeningSignatures, AHiddenStartTakesTheClefAndKeyOfTheHiddenMeasuresAfterIt) {
    TStaffScore s;
    CUndoTransaction& t = s.T();
    // Recognition left the opening clef and key in the second, hidden measure.
    t.Begin(44000);
    s.score.Measure(0, 0)->FindClefAtStart()->Delete(&t, 0);
    CClefChunk::InsertClef(&t, s.score.Measure(1, 0), 0, t.NextObjectId())->ChangeKind(&t, CClefChunk::kBass);
    s.score.Measure(1, 0)->SetKeySignature(&t, 3, 0x80, false);
    t.Commit();
    s.score.Measure(0, 0)->SetVisible(false);
    s.score.Measure(1, 0)->SetVisible(false);
    t.Begin(44000);
    s.Staff()->MoveOpeningSignaturesToStart(&t);
    t.Commit();
    EXPECT_EQ(s.ClefKind(), CClefChunk::kBass);
    EXPECT_EQ(s.score.Measure(1, 0)->FindClefAtStart(), nullptr);
    ASSERT_TRUE(s.score.Measure(0, 0)->OwnsKeySignature());
    EXPECT_EQ(s.score.Measure(0, 0)->GetKeySignature()->GetCount(), 3);
    EXPECT_FALSE(s.score.Measure(1, 0)->OwnsKeySignature());
    // A visible first measure is left alone.
    TStaffScore visible;
    visible.Staff()->MoveOpeningSignaturesToStart(&visible.T());
    EXPECT_FALSE(visible.score.doc.GetHistory().CanUndo());
}

}  // namespace
