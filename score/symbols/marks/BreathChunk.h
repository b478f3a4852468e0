/*
 * Declares a simple measure chunk that overrides only its width update, tool handling and drawing;
 * its placement and storage are left to the base class.
 */
#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"
#include "score/symbols/base/SimpleMeasureChunk.h"

// A breath mark.
class CBreathChunk : public CSimpleMeasureChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("brth");

    explicit CBreathChunk(uint32_t id);

    void UpdateWidth() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing belongs to the painter.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
};
