// The page driver of a recognition worker.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "recognition/builder/ScoreBuilder.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/rle/RleImage.h"
#include "score/containers/PageTemplates.h"
#include "platform/core/JobProgress.h"

namespace {

// The smallest line spacing of the page's staves, in pixels (0 without staves).
int SmallestStaffSpace(const TStaveTable& table) {
    const int staves = std::clamp(table.staveCount, 0, kMaxStaves);
    int smallest = 0;
    for (int i = 0; i < staves; ++i)
        if (smallest == 0 || table.records[i].spacing < smallest) smallest = table.records[i].spacing;
    return smallest;
}

}  // namespace

int CPageRecognizer::RecognizePage(TRecogPage& page, IProgressJob* progress, CScoreBuilder* builder) {
    m_builder = builder;
    m_barlineStage.registered.clear();
    // A page that ended in an exception left the located symbols bound.
    EndSymbols(nullptr);
    ReleasePage();
    if (page.image == nullptr || page.bits == nullptr || builder == nullptr) return 0;
    TPageRun run{page, progress};
    bool recognized = true;
    for (const TRecognitionStageInfo& stage : kRecognitionStages) {
        if (RunStage(stage.stage, run) == EStageResult::kStop) {
            recognized = false;
            break;
        }
    }
    EndSymbols(progress);
    if (run.pageBegun) builder->FinishPage();
    ReleasePage();
    m_builder = nullptr;
    return recognized ? 1 : 0;
}

EStageResult CPageRecognizer::RunStage(ERecognitionStage stage, TPageRun& run) {
    const auto next = [](bool ok) { return ok ? EStageResult::kNext : EStageResult::kStop; };
    switch (stage) {
        case ERecognitionStage::kPageUnits:
            return next(SetPage(*run.page.image) != 0);
        case ERecognitionStage::kStaves:
            if (PrepareStaves(run.page.bits, run.page.firstAttempt != 0)) return EStageResult::kNext;
            // A turned page whose lines made no stave is turned back and read again.
            if (m_staves && m_staves->pageSkew != 0 && run.page.firstAttempt != 0) run.page.deskewRequest = m_staves->pageSkew;
            return EStageResult::kStop;
        case ERecognitionStage::kSkewCheck:
            if (m_staves->pageSkew != 0 && run.page.firstAttempt != 0) {
                run.page.deskewRequest = m_staves->pageSkew;
                return EStageResult::kStop;
            }
            return EStageResult::kNext;
        case ERecognitionStage::kBuilderPage: {
            CPageFormat format;
            format.SetSizeFromPixels(m_page.geometry.width, m_page.geometry.height, m_page.dpi);
            m_builder->BeginPage(&run.page.path, run.page.page, format, m_page.dpi);
            run.pageBegun = true;
            return EStageResult::kNext;
        }
        case ERecognitionStage::kBarlines:
            run.barlinesFound = BarlineFinder().GetBarlines() != 0;
            return EStageResult::kNext;
        case ERecognitionStage::kSystems:
            m_builder->CreateSystems(*m_staves);
            return EStageResult::kNext;
        case ERecognitionStage::kMeasures:
            return next(run.barlinesFound && m_barlineStage.barlines &&
                        MeasureBuilder().BuildMeasures(*m_staves, *m_barlineStage.barlines) != 0);
        case ERecognitionStage::kBarlineRegister:
            RegisterPageBarlines(*m_staves, m_page.smallUnit, m_barlineStage);
            return EStageResult::kNext;
        case ERecognitionStage::kOssias:
            if (m_builder->GetOptions().ossias) OssiaPrePass().Run(*m_staves);
            return EStageResult::kNext;
        case ERecognitionStage::kSymbols:
            return next(BeginSymbols(*m_staves, run.page, run.progress));
        case ERecognitionStage::kLongSymbols:
            return next(FindLongSymbols(run.progress));
        case ERecognitionStage::kEmission:
            return next(EmitSymbols(run.progress));
    }
    return EStageResult::kStop;
}

// The page is the worker's own copy: the symbol stage paints into it as well. Its specks are
// cleaned only where no glyph's hole is a single pixel, which the staves found on the cleaned page
// tell (a speck neither moves a staff line nor makes one): the lists and staves are built once,
// and again from the page as it was only where the cleaning changed pixels of a page whose staves
// turn out too small for it. A page that fails to prepare fails. Without memory for the copy, the
// staves of the page as it is decide, and a cleaned page is prepared again. Where the staves found
// leave long lines outside them, or none were found on a level page, the staves of the page with
// its lines' gaps closed are taken when there are more of them (made before the cleaning, which
// takes a dotted line's lone pixels); a page that will be turned (`turnable`, a first attempt with
// a skew) gets its bits back as they were.
bool CPageRecognizer::PrepareStaves(uint8_t* bits, bool turnable) {
    std::vector<uint8_t> original;
    try {
        original.assign(bits, bits + m_page.geometry.byteSize);
    } catch (const std::bad_alloc&) {
        original.clear();
    }
    int prepared = 0;
    if (!original.empty()) {
        const bool cleaned = CleanPageSpecks(m_page.geometry, bits) != 0;
        prepared = PrepareImage(bits);
        if (cleaned && prepared && SmallestStaffSpace(*m_staves) < kMinSpeckCleaningSpace) {
            std::copy(original.begin(), original.end(), bits);
            prepared = PrepareImage(bits);
        }
        prepared = PrepareClosedLines(original.data(), bits, prepared);
        // A page to be turned is read again from its bits as scanned: the turn keeps a dotted
        // line's lone pixels, which the closing needs.
        if (turnable && m_staves && m_staves->pageSkew != 0) std::copy(original.begin(), original.end(), bits);
    } else {
        prepared = PrepareImage(bits);
        if (prepared && SmallestStaffSpace(*m_staves) >= kMinSpeckCleaningSpace &&
            CleanPageSpecks(m_page.geometry, bits) != 0)
            prepared = PrepareImage(bits);
        prepared = PrepareClosedLines(bits, bits, prepared);
    }
    return prepared != 0;
}

