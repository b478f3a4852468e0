#pragma once

#include "recognition/barlines/BarlineFinder.h"
#include "recognition/barlines/BarlineTable.h"
#include "recognition/staves/StaveTable.h"

class CScoreBuilder;

// The measure stage of a page: the barline table's lists become the measures of the score builder's
// systems. It reads the page's metrics and the builder's systems, aligns the barlines of each system
// through the barline stage, and writes the measures back into the barline table and the builder's
// measure columns. A builder holds no state of its own beyond what it is handed.
class CMeasureBuilder {
public:
    CMeasureBuilder(const TPageMetrics& page, CScoreBuilder* builder, CBarlineFinder barlines);

    // Measures from the barline table: groups of close lines become one barline of the score,
    // splitting its columns; afterwards every stave of a system holds the same barlines. 1.
    int BuildMeasures(TStaveTable& table, TBarlineTable& barlines);
    // A start line for the staves whose first barline stands far from their start; a first
    // barline right at the start gives way to the one after it.
    void FixStartBarlines(const TStaveTable& table, TBarlineTable& barlines);

private:
    const TPageMetrics& m_page;
    CScoreBuilder* m_builder;
    CBarlineFinder m_barlineFinder;
};

// The score barline kind of a recognized barline code (128 to 146).
int BarlineKindFromCode(int code);
