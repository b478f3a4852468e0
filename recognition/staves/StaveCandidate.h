#pragma once

#include <cstdint>

constexpr int kCandidateLines = 14;
constexpr int kSeedFirst = 18;
constexpr int kSeedEnd = 26;

// A stave under construction: record 0 the header, records 1 … 14 one staff line each, as points.
struct TStaveCandidate {
    int16_t records[15][40];

    // Header words.
    int16_t& FirstLine() { return records[0][0]; }
    int16_t& EndLine() { return records[0][1]; }
    int16_t& Spacing() { return records[0][2]; }
    int LineCount() const { return records[0][1] - records[0][0]; }
    // Line record words: first point index, end index, segment, slope, then (x, y) pairs.
    int16_t* Line(int i) { return records[i]; }
    const int16_t* Line(int i) const { return records[i]; }
};
static_assert(sizeof(TStaveCandidate) == 1200);

// Header words of the end clusters.
constexpr int kLeftCluster = 4;
constexpr int kSecondLeftCluster = 8;
constexpr int kRightCluster = 12;
constexpr int kSecondRightCluster = 16;

inline int16_t FirstX(const int16_t* line) { return line[line[0]]; }
inline int16_t FirstY(const int16_t* line) { return line[line[0] + 1]; }
inline int16_t LastX(const int16_t* line) { return line[line[1] - 2]; }
inline int16_t LastY(const int16_t* line) { return line[line[1] - 1]; }

// The y of a line at x: the end y's outside its points, linear between them (truncated).
int LineYAt(int x, const int16_t* line);
