// An object that names an owner which does not hold it, and that no load holds, is a broken link:
// the owners that would once have taken such an object over stop at an assertion instead.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/core/Assert.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/ops/OpMeasureChunk.h"
#include "score/symbols/spanners/LongChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "tests/score/TestChunks.h"

namespace {

#if QV_ASSERTS_ACTIVE
TEST(BrokenLinkDeathTest, AnOwnerThatDoesNotHoldTheObjectStopsAtAnAssertion) {
    struct TCase {
        const char* name;
        std::function<void()> plant;
        const char* message;
    };
    const TCase cases[] = {
        {"a measure no column and no load holds is destroyed",
         [] { std::make_unique<CMeasure>(7)->Destroy(nullptr).reset(); },
         "Measure.cpp:[0-9]+: invariant broken: owned != nullptr"},
        {"a column no manager and no load holds leaves its part",
         [] { std::make_unique<CSystem>(8)->RemoveFromPart(true, nullptr).reset(); },
         "System[A-Za-z]*.cpp:[0-9]+: invariant broken: owned != nullptr"},
        {"a spanner no staff and no load holds is removed",
         [] {
             auto data = std::make_unique<CSlurChunkData>(9);
             std::unique_ptr<CLongChunkData> taken = data->Remove();
         },
         "LongChunkData.cpp:[0-9]+: invariant broken: owned != nullptr"},
        {"a chunk linked to a measure that does not list it moves to another",
         [] {
             CMeasure named(10), target(11);
             auto chunk = std::make_unique<CTestMeasureChunk>(12);
             chunk->LinkMeasure(&named);
             COpMeasureChunkChangeMeasure::Execute(chunk.get(), &target);
         },
         "OpMeasureChunk.cpp:[0-9]+: invariant broken: moving != nullptr"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(c.plant(), c.message);
    }
}
#endif

}  // namespace
