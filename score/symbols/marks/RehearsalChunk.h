#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/SimpleMeasureChunk.h"

// A numbered rehearsal mark 0..9, drawn as a boxed number or letter.
class CRehearsalChunk : public CSimpleMeasureChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("fing");
    static constexpr int32_t kLastNumber = 9;

    CRehearsalChunk(uint32_t id, int32_t number);

    int32_t GetExtentAbove() const override;
    void UpdateWidth() override;
    void Read(CEnfReader& reader) override;
    void WriteBody(CEnfWriter& writer) override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing belongs to the painter.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
};
