#pragma once

#include <functional>

#include "recognition/barlines/BarlineStage.h"
#include "recognition/driver/StaveWalk.h"
#include "recognition/staves/StaveTable.h"

class CLocContext;
class CScoreBuilder;
struct TMeasureBands;

// The ossia stage of a page, run before the symbol stage when the builder's options ask for
// ossias: the upper band of every measure is searched for a small stave above the stave's lines,
// and each one found gets a stave record of its own in the stave table, inserted above its stave,
// with the barline list of the stave below it; the builder then adds the ossia staves. It reads the
// page's metrics, the barline table and the measure bands the signature searches measure.
class COssiaPrePass {
public:
    // The bands of measure m of the walk's current stave (the recognizer's GetMeasureBands).
    using TMeasureBandsQuery = std::function<int(int m, TMeasureBands& area, const TBarlineList& list)>;

    COssiaPrePass(const TPageMetrics& page, CScoreBuilder* builder, TBarlineStage& barlines, CLocContext& context,
                  CStaveWalk walk, TMeasureBandsQuery bands);

    // The ossia staves of the page into the stave table and the builder; nothing without a builder
    // or a barline table, or when the work memory cannot be had.
    void Run(TStaveTable& table);

private:
    const TPageMetrics& m_page;
    CScoreBuilder* m_builder;
    TBarlineStage& m_barlineStage;
    CLocContext& m_context;
    CStaveWalk m_walk;
    TMeasureBandsQuery m_bands;
};
