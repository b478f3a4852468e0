#pragma once

#include <memory>

#include "edit/ObjectIdCounter.h"
#include "recognition/builder/ScoreBuilder.h"
#include "recognition/staves/StaveTable.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

// A stave record of `lines` lines from x0 to x1 with its top line at y and the given spacing.
inline void SetStave(TStaveRecord& record, int x0, int x1, int y, int lines, int spacing, int32_t systemFlags = 0) {
    record = {};
    record.systemFlags = systemFlags;
    record.spacing = spacing;
    record.leftX = x0;
    record.rightX = x1;
    record.sampleCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaffLineSample& sample = record.samples[s];
        sample.x = s == 0 ? x0 : x1;
        sample.lineCount = lines;
        for (int l = 0; l < lines; ++l) sample.y[l] = y + l * spacing;
    }
}

// A page score with its own id counter and a builder over it, one part begun.
struct TBuilderFixture {
    CObjectIdCounter counter;
    CScore score;
    std::unique_ptr<CScoreBuilder> builder;
    TStaveTable table{};

    explicit TBuilderFixture(const TRecogOptions& options = {}, CLexicon* lexicon = nullptr) {
        score.AttachDocument(nullptr, &counter);
        builder = std::make_unique<CScoreBuilder>(&score, &counter, lexicon, options);
        builder->BeginPart();
    }
    // A 300 dpi letter page.
    void BeginPage() {
        CPageFormat format;
        format.SetSizeFromPixels(2550, 3300, 300);
        builder->BeginPage(nullptr, 1, format, 300);
    }
};

// One 300 dpi stave from x 300 to 650 (a column of 10668 units), lines at 900 .. 980 (middle line
// 940, 10 pixels a staff step), cursor 0 on it.
struct TEmitterFixture : TBuilderFixture {
    explicit TEmitterFixture(const TRecogOptions& options = {}, CLexicon* lexicon = nullptr)
        : TBuilderFixture(options, lexicon) {
        BeginPage();
        table.staveCount = 1;
        SetStave(table.records[0], 300, 650, 900, 5, 20);
        builder->CreateSystems(table);
        builder->SelectStave(0, 0);
    }
    CSystem* Column() const { return builder->GetPart()->GetSystemManager()->GetSystem(0); }
    CMeasure* Measure() const { return Column()->GetMeasure(0); }
    CStaff* Staff() const { return builder->GetPart()->GetSystemManager()->GetStaff(0); }
};
