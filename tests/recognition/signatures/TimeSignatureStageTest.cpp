// A time signature on the page reaches the score through the symbol stage.
#include <gtest/gtest.h>

#include "score/containers/System.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "tests/recognition/driver/StageTestSupport.h"
#include "fixtures/recognition/signatures/TimePainter.h"

using namespace qvtest;

// Each case draws one signature on both staves of a fresh page, runs the recognizer and reads the
// result back from the score's first system.
TEST(TimeSignatureStageTest, TheSystemsSignatureIsInTheScore) {
    struct TCase {
        int top, bottom;  // 0, 0: common time
        // A drawn C is expected as numerator 4 with beat value 0, where the numeric rows carry
        // their lower number.
        int numerator, beatValue;
    } cases[] = {{3, 4, 3, 4}, {6, 8, 6, 8}, {0, 0, 4, 0}};
    for (const TCase& c : cases) {
        TStageFixture f(2, 2);
        for (int k = 0; k < 2; ++k) {
            const int top = 40 + 120 * k;
            DrawStaveLines(f.bitmap, 50, 550, top);
            if (c.top == 0) {
                DrawTimeSymbol(f.bitmap, 120, top, false);
            } else {
                DrawTimeNumber(f.bitmap, c.top, 120, top);
                // The outer lines are 80 pixels apart and a digit is 40 high, so the lower number
                // starts on the middle line.
                DrawTimeNumber(f.bitmap, c.bottom, 120, top + 40);
            }
        }
        f.recognizer.BuildPageLists(f.bitmap.bits.data());
        EXPECT_EQ(f.Run(), 1);
        const CTimeSignatureChunk* signature = f.builder->GetPart()->GetSystemManager()->GetSystem(0)->GetTimeSignature();
        // Asserted, since the checks below dereference the pointer.
        ASSERT_NE(signature, nullptr) << c.top << "/" << c.bottom;
        EXPECT_EQ(signature->GetNumerator(), c.numerator) << c.top << "/" << c.bottom;
        EXPECT_EQ(signature->GetBeatValue(), c.beatValue) << c.top << "/" << c.bottom;
    }
}
