#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/score/TestDocument.h"
#include "score/symbols/ControlEvChunk.h"
#include "score/symbols/MeasureChunk.h"
#include "score/containers/PageTemplates.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"

namespace qvtest {

// A plain measure symbol at a position, standing in for the symbol classes.
class CPlainChunk : public CMeasureChunk {
public:
    CPlainChunk(uint32_t tag, uint32_t id, int32_t position = 0) : CMeasureChunk(tag, id) {
        SetPosition(position);
    }
    void Draw(IChunkDrawer&, const TChunkHitRect*, uint32_t, int32_t) const override {}
    int32_t GetCheckedTool() override { return 0; }
    void BuildHitRects(CHitRectPool*, int32_t, int32_t, std::vector<int32_t>&, uint32_t) override {}
    static std::unique_ptr<CScoreObject> Make(uint32_t tag, uint32_t id) {
        return std::make_unique<CPlainChunk>(tag, id);
    }
};

// A document whose score holds one part of the given staves and columns, built by the raw
// structure operations.
struct TColumnScore {
    CTestDocument doc;
    CPart* part = nullptr;
    CSystemManager* manager = nullptr;

    explicit TColumnScore(int staves = 2, int columns = 3) {
        doc.SetScore(std::make_unique<CScore>());
        auto newPart = std::make_unique<CPart>(doc.GetIdCounter().Next());
        newPart->InitEmpty(doc.GetScore());
        part = newPart.get();
        doc.GetScore()->AppendPart(std::move(newPart));
        manager = part->GetSystemManager();
        for (int i = 0; i < staves; ++i) manager->InsertStaffAt(0, 0, i);
        for (int i = 0; i < columns; ++i) manager->InsertSystemRaw(i, CSystem::kDefaultWidth, 1);
    }

    CSystem* Column(int i) const { return manager->GetSystem(i); }
    CStaff* Staff(int i) const { return manager->GetStaff(i); }
    CMeasure* Measure(int column, int staff) const { return Column(column)->GetMeasure(staff); }
    CUndoTransaction& Transaction() { return doc.GetTransaction(); }
};

// Pages of the usable width (margins of 1000), tall enough for every line.
inline void SetUsableWidth(CPart* part, int32_t width) {
    CPageTemplates templates;
    CPageFormat format;
    format.width = width + 2000;
    format.height = 1000000;
    format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
    templates.SetDefaultFormat(CPageTemplates::kSlotCentred, format);
    part->SetPageTemplates(templates);
}

// The values of the measure's pan controllers (controller 10), in chunk order.
inline std::vector<int32_t> PanValues(CMeasure* measure) {
    std::vector<int32_t> values;
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        auto* control = dynamic_cast<CControlEvChunk*>(chunk);
        if (control != nullptr && control->GetController(0) == 10) values.push_back(control->GetValue(0));
    }
    return values;
}

}  // namespace qvtest
