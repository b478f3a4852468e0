/*
 * Checks the rotations of 1-bit and 8-bit pages: exact turns, free angles, shearing, and turning a
 * page in place or through a slot. Exact turns are compared with a picture turned pixel by pixel
 * in the test itself, while free and sheared turns are checked by size, fill and the place of a
 * single mark. The routines do not agree on direction: a positive angle is counter-clockwise for
 * the 1-bit turns and clockwise for the 8-bit free turn, the shear and the slot version. The
 * colour tests cover refusal, except that shearing accepts 24 and 32 bits.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "image/DibRotate.h"
#include "image/DibThreshold.h"
#include "tests/image/ImageTestSupport.h"

namespace {

// The expected pixel of a turn, by the destination's row and column.
std::unique_ptr<TDibImage> TurnByHand(const TDibImage* source, int turn) {
    // Walks the destination and looks up the source, so no destination pixel is missed. Height
    // comes first in CreateBlankDibImage, hence the exchanged arguments for a quarter turn. With a
    // 13 × 21 source, turn 90 fills pixel (0, 0) from (12, 0), the top right corner, which makes
    // it counter-clockwise; -90 fills it from (0, 20), the bottom left. Another turn value leaves
    // the result blank.
    const int32_t w = GetDibWidth(source), h = GetDibHeight(source);
    const bool swap = turn != 180;
    auto out = CreateBlankDibImage(swap ? w : h, swap ? h : w);
    for (int32_t r = 0; r < GetDibHeight(out.get()); ++r)
        for (int32_t c = 0; c < GetDibWidth(out.get()); ++c) {
            bool bit = false;
            if (turn == 90) bit = qvtest::Bit(source, w - 1 - r, c);
            if (turn == -90) bit = qvtest::Bit(source, r, h - 1 - c);
            if (turn == 180) bit = qvtest::Bit(source, w - 1 - c, h - 1 - r);
            qvtest::SetBit(out.get(), c, r, bit);
        }
    return out;
}

TEST(RotateTest, QuarterAndHalfTurnsMoveEveryPixelWhereItBelongs) {
    // The widths cover whole bytes (8, 64), partial last bytes (13, 33) and a single column; 33 ×
    // 1 turns into a single column as well.
    for (const auto& [w, h] : {std::pair{13, 21}, std::pair{8, 8}, std::pair{64, 9}, std::pair{1, 17}, std::pair{33, 1}}) {
        auto page = qvtest::NoisePicture(w, h, uint32_t(w * 100 + h));
        // Neighbours differ by 31 across and 7 down, modulo 256, so a shift by one pixel shows.
        auto grey = qvtest::GreyImage(w, h, [](int x, int y) { return (x * 31 + y * 7) % 256; });
        struct TCase {
            int turn;
            int (*rotate)(TDibImage*, const TDibImage*);
        };
        for (const TCase& c : {TCase{90, RotateDib90}, TCase{-90, RotateDibMinus90}, TCase{180, RotateDib180}}) {
            TDibImage turned;
            ASSERT_EQ(c.rotate(&turned, page.get()), 0);
            EXPECT_EQ(qvtest::Rows(&turned), qvtest::Rows(TurnByHand(page.get(), c.turn).get())) << w << "x" << h << " " << c.turn;
            TDibImage greyTurned;
            ASSERT_EQ(c.rotate(&greyTurned, grey.get()), 0);
            for (int32_t r = 0; r < GetDibHeight(&greyTurned); ++r)
                for (int32_t col = 0; col < GetDibWidth(&greyTurned); ++col) {
                    int x = 0, y = 0;
                    // The same lookups as in TurnByHand, giving the source column and row for
                    // destination column col and row r.
                    if (c.turn == 90) x = w - 1 - r, y = col;
                    if (c.turn == -90) x = r, y = h - 1 - col;
                    if (c.turn == 180) x = w - 1 - col, y = h - 1 - r;
                    ASSERT_EQ(GetDibRow(&greyTurned, r)[col], GetDibRow(grey.get(), y)[x]);
                }
        }
    }
}

TEST(RotateTest, RotatingInPlaceNormalisesTheAngleAndExchangesTheResolution) {
    struct TCase {
        double angle;
        int32_t width, height;
        int xDpi, yDpi;
        int turn;  // 0: a copy
    };
    // Angles are taken modulo 360: 270 acts as -90, 540 as 180, and 360 or 0.0001 as no turn. A
    // quarter turn makes 100 × 200 at 300 × 600 dpi into 200 × 100 at 600 × 300; the others keep
    // both pairs.
    const TCase cases[] = {
        {90, 200, 100, 600, 300, 90},   {270, 200, 100, 600, 300, -90}, {-90, 200, 100, 600, 300, -90},
        {360, 100, 200, 300, 600, 0},   {540, 100, 200, 300, 600, 180}, {-180, 100, 200, 300, 600, 180},
        {0.0001, 100, 200, 300, 600, 0},
    };
    for (const TCase& c : cases) {
        auto page = qvtest::NoisePicture(100, 200, 77);
        SetDibXDpi(page.get(), 300);
        SetDibYDpi(page.get(), 600);
        // The rotation overwrites page, so the expected rows have to come from a copy taken before
        // it.
        auto original = NewDibImage();
        CopyDibImage(original.get(), page.get());
        ASSERT_EQ(RotateDibImage(page.get(), c.angle), 0) << c.angle;
        EXPECT_EQ(GetDibWidth(page.get()), c.width) << c.angle;
        EXPECT_EQ(GetDibHeight(page.get()), c.height) << c.angle;
        EXPECT_EQ(GetDibXDpi(page.get()), c.xDpi) << c.angle;
        EXPECT_EQ(GetDibYDpi(page.get()), c.yDpi) << c.angle;
        const auto expected = c.turn ? qvtest::Rows(TurnByHand(original.get(), c.turn).get()) : qvtest::Rows(original.get());
        EXPECT_EQ(qvtest::Rows(page.get()), expected) << c.angle;
    }
}

TEST(RotateTest, ATinyFreeRotationOfASquarePageIsACopy) {
    auto page = qvtest::NoisePicture(1000, 1000, 4, 5);
    TDibImage turned;
    // A corner lies about 707 pixels from the centre, where 0.0001 degrees moves it by some 0.001
    // pixel.
    ASSERT_EQ(RotateDibImageTo(&turned, page.get(), 0.0001, 1), 0);
    EXPECT_EQ(qvtest::PixelBytes(&turned), qvtest::PixelBytes(page.get()));
}

TEST(RotateTest, HalfTurnOfANarrowRowKeepsEveryPixel) {
    // Ten columns leave 6 unused bits in the second byte; reversing whole bytes alone would bring
    // them to the front of the row.
    auto row = qvtest::Picture({"##########", "#.#.#.###.", "#........."});
    TDibImage turned;
    ASSERT_EQ(RotateDib180(&turned, row.get()), 0);
    EXPECT_EQ(qvtest::Rows(&turned), (std::vector<std::string>{".........#", ".###.#.#.#", "##########"}));
}

TEST(RotateTest, FourQuarterTurnsGiveThePageBack) {
    auto page = qvtest::NoisePicture(45, 23, 8);
    TDibImage turned;
    CopyDibImage(&turned, page.get());
    // The size alternates between 45 × 23 and 23 × 45, so the same image is resized at each step.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(RotateDibImage(&turned, 90), 0);
    EXPECT_EQ(qvtest::PixelBytes(&turned), qvtest::PixelBytes(page.get()));
}

TEST(RotateTest, ColourPagesAreRefused) {
    TDibImage colour;
    InitDibImage(&colour, 4, 4, kDibRgb24);
    TDibImage out;
    // Capturing starts before the first refused call, since the check below compares the start of
    // the collected text. Calls with a separate destination return -4, the one in place -1, and
    // the colour page must keep its width and depth.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RotateDibFree8(&out, &colour, 10, 1), -4);
    EXPECT_EQ(RotateDib90(&out, &colour), -4);
    EXPECT_EQ(RotateDibImageTo(&out, &colour, 12.5, 1), -4);
    EXPECT_EQ(RotateDibImage(&colour, 90), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().substr(0, 36), "**** Rotate: Image type not supporte");
    EXPECT_EQ(GetDibWidth(&colour), 4);
    EXPECT_EQ(GetDibBitCount(&colour), 24);
}

TEST(RotateTest, FreeRotationHoldsTheWholeTurnedPage) {
    auto page = CreateBlankDibImage(100, 100);
    FillDibRect(page.get(), 0, 0, 100, 100, 1);
    TDibImage turned;
    // The turned square needs 100 × (cos 45 + sin 45) = 141.4 pixels, cut to 141. Its corners
    // touch the middles of the sides, which leaves (2, 2) outside it.
    ASSERT_EQ(RotateDibFree1(&turned, page.get(), 45), 0);
    EXPECT_EQ(GetDibWidth(&turned), 141);
    EXPECT_EQ(GetDibHeight(&turned), 141);
    // The corners stay white, the centre is black.
    EXPECT_FALSE(qvtest::Bit(&turned, 2, 2));
    EXPECT_TRUE(qvtest::Bit(&turned, 70, 70));

    // Counter-clockwise: a dot at the top right moves to the top left by 90 degrees (nearly).
    auto dot = CreateBlankDibImage(20, 40);
    qvtest::SetBit(dot.get(), 38, 1, true);
    ASSERT_EQ(RotateDibFree1(&turned, dot.get(), 89.9), 0);
    int foundX = -1, foundY = -1;
    for (int y = 0; y < GetDibHeight(&turned); ++y)
        for (int x = 0; x < GetDibWidth(&turned); ++x)
            if (qvtest::Bit(&turned, x, y)) foundX = x, foundY = y;
    EXPECT_LT(foundX, 3);
    EXPECT_LT(foundY, 3);

    // 8-bit: clockwise, filled white outside.
    auto grey = qvtest::GreyImage(40, 20, [](int x, int y) { return x == 38 && y == 1 ? 0 : 128; });
    // The destination still holds the 1-bit result and has to change size and depth. A clockwise
    // quarter turn of 40 × 20 takes (38, 1) to (18, 38), within the tolerance below. The search
    // wants an exact 0, so the dot must not be blended with the 128 around it.
    ASSERT_EQ(RotateDibFree8(&turned, grey.get(), 89.9, 1), 0);
    EXPECT_EQ(GetDibWidth(&turned), 20);
    EXPECT_EQ(GetDibHeight(&turned), 40);
    // The top right corner moves to the bottom right.
    foundX = foundY = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            if (GetDibRow(&turned, y)[x] == 0) foundX = x, foundY = y;
    EXPECT_NEAR(foundX, 19, 1);
    EXPECT_NEAR(foundY, 38, 1);
    // At 30 degrees the corner (0, 0) lies outside the turned page, so it shows the fill: 255 when
    // the last argument is 1, 0 when it is 0.
    ASSERT_EQ(RotateDibFree8(&turned, grey.get(), 30, 1), 0);
    EXPECT_EQ(GetDibRow(&turned, 0)[0], 255);
    ASSERT_EQ(RotateDibFree8(&turned, grey.get(), 30, 0), 0);
    EXPECT_EQ(GetDibRow(&turned, 0)[0], 0);
}

TEST(RotateTest, ShearRotationKeepsTheSizeAndMovesColumnsOfEveryDepth) {
    auto page = qvtest::NoisePicture(50, 30, 2);
    auto before = qvtest::PixelBytes(page.get());
    // With 0 as the last argument the call returns 0 and leaves the pixels alone, although the
    // angle is 10.
    EXPECT_EQ(ShearRotateDib(page.get(), 10, 0), 0);
    EXPECT_EQ(qvtest::PixelBytes(page.get()), before);

    // A mark left of the centre moves down in memory rows by the column shift; the 24-bit and the
    // 32-bit page agree.
    for (int type : {kDibRgb24, kDibRgb32, kDibGrey}) {
        TDibImage image;
        InitDibImage(&image, 40, 40, type);
        const int bytes = GetDibBitCount(&image) / 8;
        // Marks the pixel in column 4, row 20. Turned by 20 degrees, its distance of 16 from the
        // centre becomes 16 × cos 20 = 15.0 columns and 16 × sin 20 = 5.5 rows, hence column 5 and
        // row 14.
        std::memset(GetDibRow(&image, 20) + 4 * bytes, 0x77, size_t(bytes));
        EXPECT_EQ(ShearRotateDib(&image, 20, 1), 1);
        int foundRow = -1, foundColumn = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (GetDibRow(&image, y)[x * bytes] == 0x77) foundRow = y, foundColumn = x;
        // Clockwise by 20 degrees: a mark 16 pixels left of the centre rises by about 5 rows.
        EXPECT_NEAR(foundRow, 14, 1) << type;
        EXPECT_NEAR(foundColumn, 5, 1) << type;
    }
    // Shifted-in pixels and the padding of 1-bit rows are 1 bits, the white of normalised pages.
    auto blank = CreateBlankDibImage(30, 33);
    ShearRotateDib(blank.get(), 15, 1);
    EXPECT_TRUE(qvtest::Bit(blank.get(), 0, 0));
    EXPECT_TRUE(qvtest::PaddingIs(blank.get(), 1));
}

TEST(RotateTest, HandleRotationExactOrSheared) {
    // A normalised page: 1 bits white. The exact rotation fills with white too.
    TDibSlot slot = qvtest::Picture({"#.######", "########", "########"});
    ASSERT_EQ(RotateDibHandle(&slot, 90, 1), 0);
    // 360 - 90: a clockwise quarter turn of the picture.
    EXPECT_EQ(qvtest::Rows(slot.get()), (std::vector<std::string>{"###", "##.", "###", "###", "###", "###", "###", "###"}));
    ASSERT_EQ(RotateDibHandle(&slot, 5, 1), 0);
    EXPECT_TRUE(qvtest::Bit(slot.get(), 0, 0));
    EXPECT_EQ(RotateDibHandle(nullptr, 5, 1), -1);
    TDibSlot empty;
    EXPECT_EQ(RotateDibHandle(&empty, 5, 0), -1);
    // With 0 as the last argument the page is sheared, and its width stays 4.
    TDibSlot sheared = qvtest::Picture({"####", "####"});
    EXPECT_EQ(RotateDibHandle(&sheared, 1, 0), 0);
    EXPECT_EQ(GetDibWidth(sheared.get()), 4);
}

}  // namespace
