/*
 * Builds a small synthetic page and runs the symbol stage on it. The constructor derives the
 * header, page lists, stave table and systems from two numbers and connects the pass log; Run then
 * hands table, page and progress to the recognizer. Between the two a test can still change
 * staves, barlines, pixels or settings, or install a probe that acts when a pass is reached.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "image/DibImage.h"
#include "recognition/driver/PageRecognizer.h"
#include "recognition/driver/RecogJob.h"
#include "recognition/locate/LocContext.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "platform/core/JobProgress.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "fixtures/recognition/RecognitionTestSupport.h"
#include "tests/recognition/builder/BuilderTestSupport.h"

namespace qvtest {

// Counts the ranges and steps; cancel as told.
class TStageProgress : public IProgressJob {
public:
    void SetText(const std::string&) override {}
    void OpenRange(int32_t steps) override {
        ++opened;
        // Holds the latest range only; the vector keeps the earlier ones too.
        rangeSteps = steps;
        ranges.push_back(steps);
    }
    void Step() override { ++steps; }
    void CloseRange() override { ++closed; }
    bool Run(const std::function<bool()>& work) override { return work(); }
    bool IsCancelRequested() const override { return cancel; }
    int opened = 0, closed = 0, steps = 0, rangeSteps = 0;
    std::vector<int32_t> ranges;  // every range opened, in order
    bool cancel = false;
};

// A 300 dpi page of five-line staves 500 pixels long, `perSystem` staves to a system, with a
// recognizer ready for the symbol stage and its pass log.
struct TStageFixture : TBuilderFixture {
    // Room for four staves: the tops lie at 40, 160, 280 and 400, and the last one ends at 480 of
    // 520 rows.
    TPageBitmap bitmap{600, 120 * 4 + 40};
    TBitmapInfoHeader header{};
    TRecogPage page;
    CPageRecognizer recognizer;
    TStageProgress progress;
    std::vector<std::string> log;
    TMessageLog messages;

    TStageFixture(int staves, int perSystem) : recognizer(&messages) {
        BeginPage();
        header.biWidth = bitmap.geometry.width;
        header.biHeight = bitmap.geometry.height;
        header.biBitCount = 1;
        // Pixels per metre: 11811 * 0.0254 is 300 dpi.
        header.biXPelsPerMeter = header.biYPelsPerMeter = 11811;
        recognizer.SetPage(header);
        recognizer.BuildPageLists(bitmap.bits.data());
        table.staveCount = staves;
        for (int i = 0; i < staves; ++i) {
            // The last stave of a system, or of the page, is not joined to the next. With 3 staves
            // and 2 per system, stave 0 is joined and staves 1 and 2 are not, giving systems of 2
            // and 1.
            const bool joined = (i + 1) % perSystem != 0 && i + 1 < staves;
            SetStave(table.records[i], 50, 550, 40 + 120 * i, 5, 20, joined ? kStaveJoinedBelow : 0);
        }
        builder->CreateSystems(table);
        recognizer.SetBuilder(builder.get());
        page.image = &header;
        page.bits = bitmap.bits.data();
        recognizer.LocContext().SetPassLog(&log);
    }
    int Run() { return recognizer.RecognizeSymbols(table, page, &progress); }
    // Clefs written into the score.
    int ClefChunks() const {
        int count = 0;
        CSystemManager* systems = builder->GetPart()->GetSystemManager();
        for (int s = 0; s < systems->GetStaffCount(); ++s)
            for (CMeasure* measure : systems->GetStaff(s)->GetMeasures())
                for (const auto& chunk : measure->GetChunks()) count += dynamic_cast<const CClefChunk*>(&*chunk) != nullptr;
        return count;
    }
    // A start clef of stave k into the context.
    void AddClef(int k) {
        // Left, top, right, bottom, reaching 10 pixels beyond the outer lines: stave 1 has its
        // lines from 160 to 240, so its clef spans 150 to 250.
        const int32_t rect[4] = {55, 40 + 120 * k - 10, 75, 40 + 120 * k + 90};
        recognizer.LocContext().Clefs().AddItem(k, rect, 1);
    }
};

}  // namespace qvtest
