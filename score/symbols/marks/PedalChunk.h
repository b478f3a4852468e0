#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/symbols/marks/PedalBaseChunk.h"

class CStaff;
class CVisitingPedalChunk;

// A pedal mark drawn in its own staff that sounds on every staff of its staff group: for each other
// staff of the group it keeps a proxy in that staff's measure of the same column. Proxies are
// rebuilt from the mark and never stored or recorded.
class CPedalChunk : public CPedalBaseChunk {
public:
    static constexpr uint32_t kTag = enf::Tag("pedl");

    CPedalChunk(uint32_t id, int32_t kind);
    ~CPedalChunk() override;

    // A new mark through CreateInMeasure; null when the result is no pedal mark.
    static CPedalChunk* CreatePedal(CUndoTransaction* transaction, CMeasure* measure, int32_t kind,
                                    int32_t position);

    // Drops proxies outside the group or column, moves the others to the mark's position and makes
    // the missing ones.
    void UpdateProxies();
    // The proxy whose measure belongs to the staff, or null.
    CVisitingPedalChunk* FindProxy(const CStaff* staff) const;
    const std::vector<CVisitingPedalChunk*>& GetProxies() const { return m_proxies; }
    // Called by a proxy that goes.
    void ForgetProxy(CVisitingPedalChunk* proxy);

    void UpdateWidth() override;
    bool IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) override;
    int32_t GetCheckedTool() override;
    // Drawing belongs to the painter.
    void Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const override;
    void SetPosition(int32_t position) override;

protected:
    void JoinedMeasure() override;

private:
    void RemoveStaleProxies();
    void UpdateProxyPositions();
    void EnsureProxies();
    void EnsureProxyIn(CStaff* staff);
    static void DropProxy(CVisitingPedalChunk* proxy);

    // The proxies; each is owned by its measure.
    std::vector<CVisitingPedalChunk*> m_proxies;
};
