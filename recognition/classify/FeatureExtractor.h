#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recognition/classify/Vector.h"

class CPictureInterface;

constexpr int32_t kGlyphFeatureCount = 183;

// Outer profiles and projections: one value per group of columns or rows.
class CFeatureProfile {
public:
    enum class EKind { Top, Bottom, Left, Right, Columns, Rows };
    void Compute(const CPictureInterface& picture, EKind kind, int32_t groupSize);
    int32_t GetCount() const { return int32_t(m_values.size()); }
    int32_t GetAt(int32_t i) const { return m_values[size_t(i)]; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<int32_t> m_values;
};

// Ink runs per row (horizontal) or per column (vertical) and their total.
class CRunCountProfile {
public:
    void Compute(const CPictureInterface& picture, bool rows);
    int32_t GetTotal() const { return m_total; }
    int32_t GetAt(int32_t i) const { return m_counts[size_t(i)]; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<int32_t> m_counts;
    int32_t m_total = 0;
};

// Mean ink of each of n x n zones; zone (cz, rz) at cz + n * rz.
class CZoneDensity {
public:
    void Compute(const CPictureInterface& picture, int32_t n);
    double GetAt(int32_t i) const { return m_zones[size_t(i)]; }

private:
    int32_t m_n = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<double> m_zones;
};

// For every ink pixel the length of the ink run through it in each direction (0 vertical,
// 1 horizontal, 2 diagonal down-right, 3 anti-diagonal up-right), and the dominant direction code
// (d + 1, ties to the lower; 0 for background).
class CDirectionRunMaps {
public:
    void Compute(const CPictureInterface& picture);
    int32_t GetRun(int32_t d, int32_t x, int32_t y) const { return m_runs[size_t(d)][Index(x, y)]; }
    int32_t GetDominant(int32_t x, int32_t y) const { return m_dominant[Index(x, y)]; }
    int32_t GetLongest(int32_t d) const { return m_longest[size_t(d)]; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

private:
    size_t Index(int32_t x, int32_t y) const { return size_t(x) + size_t(m_width) * size_t(y); }
    void Walk(int32_t d, int32_t x, int32_t y);

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<int32_t> m_dominant;
    std::array<std::vector<int32_t>, 4> m_runs;
    std::array<int32_t, 4> m_longest = {};
    const CPictureInterface* m_picture = nullptr;
};

// Measures a normalised glyph picture as 183 features (see GetFeatures for the order).
class CFeatureExtractor {
public:
    void SetPicture(CPictureInterface* picture) { m_picture = picture; }
    // The picture must answer as a 64 x 64 grid (normalised mode).
    void Compute(int32_t ignored = 0);
    // Writes feature 0 and every later feature whose index is at most min(count, 183) into `vector`,
    // which holds 183 values; returns the raw region's width and height.
    void GetFeatures(int32_t count, CVector& vector, int32_t& width, int32_t& height) const;

private:
    CPictureInterface* m_picture = nullptr;
    CFeatureProfile m_columnProjection;
    CFeatureProfile m_rowProjection;
    CFeatureProfile m_top;
    CFeatureProfile m_bottom;
    CFeatureProfile m_left;
    CFeatureProfile m_right;
    CDirectionRunMaps m_runMaps;
    CRunCountProfile m_verticalRuns;
    CRunCountProfile m_horizontalRuns;
    CZoneDensity m_zones;
    int32_t m_zoning = 4;
    int32_t m_featureCount = kGlyphFeatureCount;
};
