#pragma once

#include <cstdint>

struct TStaveRecord;

// The measures of one stave that the stem, head and beam tests scale their thresholds by, filled
// once per page and refined while heads and beams are found.
class CStaveParams {
public:
    static constexpr int kTransferRows = 11;
    static constexpr int32_t kOptionHeavyBeams = 521;

    CStaveParams() { Reset(); }
    void Reset();

    // Fills the block from the stave's record; throws CLocExc_BadStaveParamsCut (after the means
    // are set) when the record has fewer than two line samples.
    void Set(const TStaveRecord* stave, const uint16_t* pageSize, int filledSeed, int hollowSeed, bool heavyBeams);
    bool IsValid() const { return m_valid != 0; }

    int32_t AddFilledHeadWidth(int32_t width);
    int32_t AddHollowHeadWidth(int32_t width);
    void SetBeamThickness(int32_t thickness);
    void AddBeamThicknessSample(int32_t thickness, int32_t n);

    void SetTransferBuffer(int16_t* const* rows) { m_transfer = rows; }
    int16_t* GetTransferRow(int32_t i) const;
    // Left and right clamped to [0, width - 1], top and bottom to [0, height - 1].
    void ClipRectToPage(int32_t rect[4]) const;

    const TStaveRecord* Stave() const { return m_stave; }
    int32_t Height() const { return m_height; }
    int32_t FilledHeadWidth() const { return m_filled.mean; }
    int32_t HollowHeadWidth() const { return m_hollow.mean; }
    int32_t BeamThickness() const { return m_beam.mean; }
    // The samples' weight behind the beam thickness (1 for a set value).
    int32_t BeamThicknessWeight() const { return m_beam.count; }
    double Slope() const { return m_slope; }
    // The y of the stave's top line at column x, following the slope (0 without a stave).
    int32_t TopLineAt(int32_t x) const;
    // The page's height in rows (0 when unknown).
    int32_t PageHeight() const { return m_pageSize != nullptr ? m_pageSize[1] : 0; }

private:
    struct TMean {
        int32_t mean = 0;
        int32_t count = 0;  // the beam thickness's sample weight
        int32_t sum = 0;
    };
    int32_t m_valid = 0;
    const TStaveRecord* m_stave = nullptr;
    const uint16_t* m_pageSize = nullptr;
    int32_t m_height = 0;
    TMean m_filled;
    TMean m_hollow;
    TMean m_beam;
    int16_t* const* m_transfer = nullptr;
    double m_slope = 0;
};

// The weighted mean membership of n - 1 trapezoid rules of seven values (weight, lower foot,
// upper foot, lower shoulder, upper shoulder, input, membership); row n - 1 receives the result
// in its input and membership fields.
double FuzzyRuleMean(double (*rules)[7], int n);
