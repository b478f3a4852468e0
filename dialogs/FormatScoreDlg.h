#pragma once

#include <string>

#include "platform/qt/Dialog.h"

// Format Score: measures per system, the indent of the first system, the space over and below the
// staves and between systems (in the page unit, inches or centimetres), punctuation, and a scale of
// the whole score with a suggested value. Each group applies only when its box is checked.
class CFormatScoreDlg : public CDialog {
public:
    static constexpr int kTemplateId = 346;
    static constexpr int kIdcMeasures = 1185;
    static constexpr int kIdcSetMeasures = 1158;
    static constexpr int kIdcPunctuation = 1182;
    static constexpr int kIdcSetupIndents = 2008;
    static constexpr int kIdcSetupSpacing = 2009;
    static constexpr int kIdcScale = 2010;
    static constexpr int kIdcIndent = 1162;
    static constexpr int kIdcOverStaff = 1163;
    static constexpr int kIdcBelowStaff = 1164;
    static constexpr int kIdcBetweenSystems = 1165;
    static constexpr int kIdcScalePercent = 1186;
    static constexpr int kIdcFindOptimal = 2012;
    static constexpr int kIdcIndentLabel = 2078;
    static constexpr int kIdcOverLabel = 2083;
    static constexpr int kIdcBelowLabel = 2084;
    static constexpr int kIdcBetweenLabel = 2085;
    static constexpr int kIdcFirstUnit = 2079;  // the four unit statics 2079 to 2082
    static constexpr int kIdcPercentLabel = 2128;
    static constexpr int kMinMeasures = 1, kMaxMeasures = 10;
    static constexpr int kMinScale = 10, kMaxScale = 300;
    // The longest length typed, in the page unit.
    static constexpr double kMaxLength = 100.0;

    struct TValues {
        int measuresPerSystem = 0;
        double indent = 0;
        double overStaff = 0;
        double belowStaff = 0;
        double betweenSystems = 0;
        int scale = 100;
        bool setMeasures = false;
        bool punctuation = false;
        bool setupIndents = false;
        bool setupSpacing = false;
        bool scaleScore = false;
    };

    CFormatScoreDlg();

    // What the dialog opens with; the check boxes start clear.
    void SetValues(const TValues& values) { m_values = values; }
    const TValues& GetValues() const { return m_values; }
    void SetUnitText(const std::string& unit) { m_unit = unit; }
    void SetOptimalScale(int percent) { m_optimal = percent; }
    int GetOptimalScale() const { return m_optimal; }
    // Rounded to thousandths as the fields show it.
    static double RoundToThousandths(double value);

protected:
    void OnCreateControls() override;
    bool OnInitDialog() override;
    void OnControlCommand(int id) override;
    void OnOK() override;

private:
    // The fields into the values; false (after a message, the field focused) when one is not a
    // length in range.
    bool ReadValues();
    void WriteValues();
    void UpdateEnabling();

    TValues m_values;
    std::string m_unit = "mm";
    int m_optimal = 100;
};
