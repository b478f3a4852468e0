#pragma once

// The stages that recognize one page, in the order the page driver runs them. Each reads only
// what the stages before it wrote; a stage that answers kStop ends the page unrecognized, and the
// page, once begun in the score builder, is finished there whatever the later stages answer.
enum class ERecognitionStage {
    kPageUnits,
    kStaves,
    kSkewCheck,
    kBuilderPage,
    kBarlines,
    kSystems,
    kMeasures,
    kBarlineRegister,
    kOssias,
    kSymbols,
    kLongSymbols,
    kEmission,
};

// What a stage hands on to the driver.
enum class EStageResult {
    kNext,  // the next stage runs
    kStop,  // the page is not recognized (a skewed first attempt has its deskew request set)
};

// A stage's line of the table: its name, where its code lives, what it reads and what it writes.
struct TRecognitionStageInfo {
    ERecognitionStage stage;
    const char* name;
    const char* where;
    const char* reads;
    const char* writes;
};

// clang-format off
inline constexpr TRecognitionStageInfo kRecognitionStages[] = {
    {ERecognitionStage::kPageUnits, "page units", "driver/PageRecognizer.cpp",
     "the page image's header",
     "the page metrics (TPageMetrics: geometry, resolution, small and large units); stops a page too large or too "
     "fine"},
    {ERecognitionStage::kStaves, "staves", "staves/ (CStaveFinder, StaveFinder.h), rle/",
     "the page's bits and geometry",
     "the bits cleaned of specks, the run-length image (CRleImage), the stave table (TStaveTable) with "
     "its systems and skew; stops a page without staves"},
    {ERecognitionStage::kSkewCheck, "skew check", "driver/PageDriver.cpp",
     "the stave table's skew, the page's first attempt",
     "the page's deskew request; stops a skewed page on its first attempt"},
    {ERecognitionStage::kBuilderPage, "builder page", "builder/ScoreBuilder.cpp",
     "the page's path, number, size and resolution",
     "a new page in the score builder"},
    {ERecognitionStage::kBarlines, "barlines", "barlines/ (CBarlineFinder, BarlineFinder.h)",
     "the run-length image, the stave table",
     "the barline and gap tables (TBarlineTable), the staves' line thickness; whether barlines were found"},
    {ERecognitionStage::kSystems, "systems", "builder/ScoreBuilder.cpp",
     "the stave table",
     "the page's systems and staves in the score builder"},
    {ERecognitionStage::kMeasures, "measures", "barlines/ (CMeasureBuilder, MeasureBuilder.h)",
     "the stave table, the barline table",
     "the barline table's measures, the builder's measure columns; stops when no barlines were found"},
    {ERecognitionStage::kBarlineRegister, "barline register", "barlines/BarlineRegister.cpp",
     "the barline and gap tables",
     "the registered barlines the symbol stage's barline locator reads"},
    {ERecognitionStage::kOssias, "ossias", "driver/ (COssiaPrePass, OssiaPrePass.h)",
     "the builder's ossia option, the stave and barline tables",
     "the ossia staves in the score builder"},
    {ERecognitionStage::kSymbols, "symbols", "driver/SymbolStage.cpp, signatures/, locate/, symbols/, stems/",
     "every table above, the page's bits",
     "clefs, signatures, stems, heads, beams, rests, marks and text in the localizer context, the page's "
     "bits with the symbols found painted out; stops when it cannot run or is cancelled"},
    {ERecognitionStage::kLongSymbols, "long symbols", "long/",
     "the page's bits as they were before the symbol stage painted, the stave parameters, the stems, "
     "heads, beams and free symbols located",
     "arcs, hairpins, tuplets, endings and long pedal lines in the localizer context; stops when cancelled"},
    {ERecognitionStage::kEmission, "emission", "driver/SymbolStage.cpp, locate/LocContext.cpp",
     "the localizer context",
     "everything located into the score builder: the model's symbols and spanners"},
};
// clang-format on
