#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "fixtures/score/MeasureTestSupport.h"
#include "platform/core/EnfVersion.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/notes/DurationChunk.h"
#include "score/symbols/base/MeasureChunk.h"
#include "score/symbols/notes/NoteChunk.h"

// A drawing holds the score const: every step it takes from a const score down to a chunk and
// back up to the chunk's owners yields const objects, while an editor holding the score writable
// still gets writable ones.
namespace {

// Whether the expression hands out something the caller may change.
template <class T>
constexpr bool kWritable = !std::is_const_v<std::remove_pointer_t<std::remove_reference_t<T>>>;

// Down from the score, as a page drawing walks it.
template <class TScore>
concept HandsOutWritableModel = requires(TScore& score) {
    requires kWritable<decltype(score.GetPart(0))>;
    requires kWritable<decltype(score.GetPart(0)->GetSystemManager())>;
    requires kWritable<decltype(score.GetPart(0)->GetSystemManager()->GetSystem(0))>;
    requires kWritable<decltype(score.GetPart(0)->GetSystemManager()->GetStaff(0))>;
};
static_assert(HandsOutWritableModel<CScore>);
static_assert(!HandsOutWritableModel<const CScore>);

// Each step by itself through a const owner: the column's neighbours, owners and measures, the
// measure's owners and chunk walks, a chunk's owners.
template <class TOwner, class TStep>
constexpr bool kConstStep = !kWritable<std::invoke_result_t<TStep, const TOwner&>>;

#define QV_CONST_STEP(Owner, expression)                                                   \
    static_assert(kConstStep<Owner, decltype([](const Owner& o) { return expression; })>, \
                  #Owner ": " #expression)

QV_CONST_STEP(CSystem, o.GetNextSystem());
QV_CONST_STEP(CSystem, o.GetPreviousSystem());
QV_CONST_STEP(CSystem, o.GetSystemManager());
QV_CONST_STEP(CSystem, o.GetPart());
QV_CONST_STEP(CSystem, o.GetScore());
QV_CONST_STEP(CSystem, o.GetMeasure(0));
QV_CONST_STEP(CSystem, o.GetMeasures()[0]);
QV_CONST_STEP(CSystem, *o.GetMeasures().begin());
QV_CONST_STEP(CSystem, o.GetMeasures().front());
QV_CONST_STEP(CMeasure, o.GetSystem());
QV_CONST_STEP(CMeasure, o.GetStaff());
QV_CONST_STEP(CMeasure, o.GetScore());
QV_CONST_STEP(CMeasure, o.GetSystemManager());
QV_CONST_STEP(CMeasure, o.GetNextMeasure());
QV_CONST_STEP(CMeasure, o.GetChunks()[0]);
QV_CONST_STEP(CMeasure, *o.GetChunks().begin());
QV_CONST_STEP(CMeasure, *o.GetChunks().rbegin());
QV_CONST_STEP(CMeasure, o.GetChunks().back());
QV_CONST_STEP(CMeasure, o.GetFirstChunk(0));
QV_CONST_STEP(CMeasure, o.GetNextChunk(nullptr, 0));
QV_CONST_STEP(CMeasure, o.GetPreviousChunk(nullptr, 0));
QV_CONST_STEP(CMeasure, o.GetLastChunk(0));
QV_CONST_STEP(CMeasureChunk, o.GetMeasure());
QV_CONST_STEP(CMeasureChunk, o.GetStaff());
QV_CONST_STEP(CMeasureChunk, o.GetScore());
QV_CONST_STEP(CDurationChunk, o.GetMeasure());
QV_CONST_STEP(CNoteChunk, o.GetStaff());
QV_CONST_STEP(CPart, o.GetSystemManager());
QV_CONST_STEP(CPart, o.GetScore());
QV_CONST_STEP(CSystemManager, o.GetPart());
QV_CONST_STEP(CSystemManager, o.GetSystem(0));
QV_CONST_STEP(CSystemManager, o.GetStaff(0));
QV_CONST_STEP(CStaff, o.GetPart());
QV_CONST_STEP(CStaff, o.GetMeasures()[0]);
QV_CONST_STEP(CStaff, *o.GetMeasures().begin());

#undef QV_CONST_STEP

// The const and the writable answers name the same objects: a walk from a const score down to a
// chunk and back up meets the objects an editor reaches.
TEST(ConstOwnerWalksTest, ConstWalksReachTheSameObjects) {
    qvtest::TColumnScore s(2, 2);
    CMeasure* measure = s.Measure(1, 1);
    ASSERT_NE(measure, nullptr);
    for (int32_t position : {0, 100}) {
        ASSERT_NE(measure->AdoptChunk(std::make_unique<qvtest::CPlainChunk>(
                      enf::Tag("text"), uint32_t(s.doc.GetIdCounter().Next()), position)),
                  nullptr);
    }
    const CScore& score = *s.doc.GetScore();
    const CSystem* column = score.GetPart(0)->GetSystemManager()->GetSystem(1);
    ASSERT_EQ(column, s.Column(1));
    EXPECT_EQ(column->GetPreviousSystem(), s.Column(0));
    EXPECT_EQ(column->GetNextSystem(), nullptr);
    EXPECT_EQ(column->GetScore(), &score);
    EXPECT_EQ(column->GetSystemManager(), s.manager);

    const CMeasure* seen = column->GetMeasures()[1];
    ASSERT_EQ(seen, measure);
    EXPECT_EQ(seen->GetStaff(), s.Staff(1));
    EXPECT_EQ(seen->GetScore(), &score);
    EXPECT_EQ(seen->GetSystemManager(), s.manager);
    EXPECT_EQ(seen->GetSystemManager()->GetPart()->GetScore(), &score);
    EXPECT_EQ(seen->GetStaff()->GetPart(), score.GetPart(0));
    EXPECT_EQ(score.GetPart(0)->GetSystemManager()->GetStaff(1)->GetMeasures()[1], measure);
    const std::vector<const CMeasureChunk*> walked(seen->GetChunks().begin(), seen->GetChunks().end());
    ASSERT_EQ(walked.size(), 2u);
    EXPECT_EQ(walked[0], measure->GetChunks()[0]);
    EXPECT_EQ(walked[1], measure->GetChunks()[1]);
    EXPECT_EQ(seen->GetFirstChunk(0), walked[0]);
    EXPECT_EQ(seen->GetNextChunk(walked[0], 0), walked[1]);
    EXPECT_EQ(seen->GetPreviousChunk(walked[1], 0), walked[0]);
    EXPECT_EQ(seen->GetLastChunk(0), walked[1]);
    for (const CMeasureChunk* chunk : walked) {
        EXPECT_EQ(chunk->GetMeasure(), measure);
        EXPECT_EQ(chunk->GetStaff(), s.Staff(1));
        EXPECT_EQ(chunk->GetScore(), &score);
    }
}

}  // namespace
