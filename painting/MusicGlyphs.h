#pragma once

#include <cstdint>

// Character codes of the music font by glyph index.
constexpr int kMusicGlyphCount = 144;
extern const uint8_t kMusicGlyphCodes[kMusicGlyphCount];

// Glyph indexes named by the drawers.
constexpr int kGlyphSharp = 31;
constexpr int kGlyphFlat = 35;
constexpr int kGlyphDot = 52;
constexpr int kGlyphWavyTile = 94;
constexpr int kGlyphCoda = 117;
constexpr int kGlyphPercussionClef = 119;
constexpr int kGlyphArpeggioTile = 128;
