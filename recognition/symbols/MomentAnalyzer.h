#pragma once

#include <cstdint>

class CRleImage;

// Shape measures of the black pixels of one rectangle of the page: raw moments normalized by half
// the rectangle's diagonal and taken about its centre, central moments of order 2 and 3, and Hu's
// invariants (the first, and the square roots of the magnitudes of the second to sixth).
class CMomentAnalyzer {
public:
    explicit CMomentAnalyzer(const CRleImage* image) : m_image(image) {}

    // Counts the rectangle's black pixels (right and bottom exclusive) and fills every moment.
    void Compute(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Mpq; 0 without black pixels or for a rectangle at most one pixel wide or high.
    double GetMoment(int p, int q) const;
    int32_t Count() const { return m_count; }
    double MeanX() const { return m_meanX; }
    double MeanY() const { return m_meanY; }

    double GetPhi1() const { return m_mu20 + m_mu02; }
    double GetRootPhi2() const;
    double GetRootPhi3() const;
    double GetRootPhi4() const;
    double GetRootPhi5() const;
    double GetRootPhi6() const;

private:
    // Calls f(dx, dy) for every black pixel, offsets from the rectangle's centre over r.
    template <typename F>
    void ForEachBlack(F&& f) const;

    const CRleImage* m_image;
    double m_radius = 0;
    double m_meanX = 0;
    double m_meanY = 0;
    int32_t m_rect[4] = {};
    int32_t m_count = 0;
    double m_m11 = 0, m_m20 = 0, m_m02 = 0, m_m03 = 0, m_m30 = 0, m_m12 = 0, m_m21 = 0;
    double m_mu11 = 0, m_mu20 = 0, m_mu02 = 0, m_mu21 = 0, m_mu12 = 0, m_mu30 = 0, m_mu03 = 0;
};
