/*
 * Checks how a note or rest is cut into lengths that can be written with one symbol. A CVoiceSpans
 * is built from a voice's event times, AddNote or AddRests then appends pieces, and Text flattens
 * them into one string to compare. In the table's units a quarter is 128 and a whole note 512.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/convert/NoteSpans.h"

namespace {

using NoteSpans::CVoiceSpans;

// Pieces as "start+length", a rest with "r", a piece tied from the one before with "~".
std::string Text(const CVoiceSpans& spans) {
    std::string text;
    for (const NoteSpans::TPiece& piece : spans.GetPieces()) {
        if (!text.empty()) text += " ";
        text += (piece.tied ? "~" : "") + std::string(piece.rest ? "r" : "") + std::to_string(piece.start) + "+" +
                std::to_string(piece.length);
    }
    return text;
}

TEST(NoteSpans, NotatableLengthsAreOneRunOfBits) {
    // 448 is 256 + 128 + 64, neighbouring bits, so it passes. 320 is 256 + 64 with the 128 bit
    // missing, so it fails. Zero counts as notatable, a negative length does not.
    for (int32_t n : {0, 4, 128, 192, 224, 384, 448, 512, 1024}) EXPECT_TRUE(NoteSpans::IsDottedLength(n)) << n;
    for (int32_t n : {-4, 160, 320, 288, 640, 5 * 64}) EXPECT_FALSE(NoteSpans::IsDottedLength(n)) << n;
    int32_t a = 0, e = 0;
    NoteSpans::FloorSpanToGrid(192, 128, 128, a, e);
    EXPECT_EQ(a, 128);
    EXPECT_EQ(e, 256);
    EXPECT_EQ(NoteSpans::RoundUpToGrid(192, 128), 256);
    EXPECT_EQ(NoteSpans::RoundUpToGrid(256, 128), 256);
}

TEST(NoteSpans, NotesAndRestsAreWrittenInNotatablePiecesOnTheGrid) {
    struct TCase {
        const char* name;
        bool rest;
        int32_t start, length, grid;
        std::vector<int32_t> times;
        const char* expected;
    };
    // 320 splits into tied 256 and 64 because of its bit gap, while 384 (256 + 128) stays whole.
    // An event time inside a span, such as 256, cuts even a length that could stand alone.
    const TCase cases[] = {
        // 4/4 with a quarter beat grid.
        {"a quarter across a beat line", false, 192, 128, 128, {192, 320}, "192+128"},
        {"five eighths from the start", false, 0, 320, 128, {0, 320}, "0+256 ~256+64"},
        {"a dotted half on beat 2", false, 128, 384, 128, {128, 512}, "128+384"},
        {"a dotted half rest on beat 2", true, 128, 384, 0, {}, "r128+384"},
        {"a rest over a whole-note line (3/2)", true, 448, 128, 0, {}, "r448+64 r512+64"},
        {"a whole note cut by an event in its middle", false, 0, 512, 128, {0, 256, 512}, "0+256 ~256+256"},
        {"a half and a quarter over three beats", false, 64, 320, 128, {64, 384}, "64+64 ~128+256"},
        {"an eighth triplet's worth is cut to 128ths", false, 0, 40, 128, {0, 40}, "0+32 ~32+8"},
    };
    for (const TCase& c : cases) {
        CVoiceSpans spans(c.times);
        if (c.rest) {
            spans.AddRests(c.start, c.length);
        } else {
            spans.AddNote(c.start, c.length, c.grid);
        }
        EXPECT_EQ(Text(spans), c.expected) << c.name;
    }
}

}  // namespace
