#include "score/symbols/marks/PedalChunk.h"

#include <algorithm>
#include <memory>

#include "edit/ObjectIdCounter.h"
#include "platform/core/Assert.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/marks/VisitingPedalChunk.h"
#include "score/symbols/base/ChunkDrawer.h"
#include "score/symbols/base/ChunkCodes.h"

namespace {

constexpr int32_t kPedalDownTool = 16532;
constexpr int32_t kPedalUpTool = 16533;

}  // namespace

CPedalChunk::CPedalChunk(uint32_t id, int32_t kind) : CPedalBaseChunk(kTag, id, kind) { UpdateWidth(); }

CPedalChunk::~CPedalChunk() {
    while (!m_proxies.empty()) {
        CVisitingPedalChunk* proxy = m_proxies.front();
        // The entry is erased before the proxy is dropped, so the list never holds a pointer to a
        // dead proxy.
        m_proxies.erase(m_proxies.begin());
        DropProxy(proxy);
    }
}

void CPedalChunk::DropProxy(CVisitingPedalChunk* proxy) {
    // The link back to the mark is cut first, so that the proxy does not call on its owner while
    // it is destroyed.
    proxy->ForgetOwner();
    // Its measure owns the proxy: taken out, it dies here.
    QV_ASSERT(proxy->GetMeasure() != nullptr);
    std::unique_ptr<CMeasureChunk> gone = proxy->TakeFromMeasure(nullptr);
}

CPedalChunk* CPedalChunk::CreatePedal(CUndoTransaction* transaction, CMeasure* measure, int32_t kind,
                                      int32_t position) {
    return dynamic_cast<CPedalChunk*>(CreateInMeasure(transaction, measure, kTag, kind, position));
}

void CPedalChunk::UpdateProxies() {
    // Stale proxies go first, so the position pass touches only those that stay, and the last pass
    // can fill the gaps they left.
    RemoveStaleProxies();
    UpdateProxyPositions();
    EnsureProxies();
}

CVisitingPedalChunk* CPedalChunk::FindProxy(const CStaff* staff) const {
    for (CVisitingPedalChunk* proxy : m_proxies) {
        // The measure is checked before the staff is asked for, so a proxy outside any measure
        // never matches.
        if (proxy->GetMeasure() != nullptr && proxy->GetStaff() == staff) return proxy;
    }
    return nullptr;
}

void CPedalChunk::ForgetProxy(CVisitingPedalChunk* proxy) { std::erase(m_proxies, proxy); }

void CPedalChunk::RemoveStaleProxies() {
    CStaff* staff = GetStaff();
    if (staff == nullptr) return;
    // Walks a copy, because ForgetProxy erases from the member list during the loop.
    for (CVisitingPedalChunk* proxy : std::vector<CVisitingPedalChunk*>(m_proxies)) {
        CStaff* proxyStaff = proxy->GetStaff();
        // The staff test comes first and short-circuits, so the proxy's measure is only used once
        // a staff is known.
        const bool stays = proxyStaff != nullptr && staff->IsInSameGroup(proxyStaff) &&
                           proxy->GetMeasure()->GetSystem() == m_measure->GetSystem();
        if (stays) continue;
        ForgetProxy(proxy);
        DropProxy(proxy);
    }
}

void CPedalChunk::UpdateProxyPositions() {
    for (CVisitingPedalChunk* proxy : m_proxies) proxy->SetPosition(m_position);
}

void CPedalChunk::EnsureProxies() {
    CStaff* own = GetStaff();
    if (own == nullptr) return;
    // Two walks start at the mark's own staff, one up and one down, and end at a staff outside a
    // group or just after the one flagged as first or last. For a group of three with the mark on
    // the middle staff, the first walk serves the top staff and the second the bottom one.
    for (CStaff* staff = own; staff != nullptr && (staff->GetBracketing() & kGroupMember) != 0;
         staff = staff->GetPreviousStaff()) {
        if (staff != own) EnsureProxyIn(staff);
        if ((staff->GetBracketing() & kGroupFirst) != 0) break;
    }
    for (CStaff* staff = own; staff != nullptr && (staff->GetBracketing() & kGroupMember) != 0;
         staff = staff->GetNextStaff()) {
        if (staff != own) EnsureProxyIn(staff);
        if ((staff->GetBracketing() & kGroupLast) != 0) break;
    }
}

void CPedalChunk::EnsureProxyIn(CStaff* staff) {
    // Makes repeated updates harmless: a staff that already has its proxy gets no second one.
    if (FindProxy(staff) != nullptr) return;
    const CSystem* column = m_measure->GetSystem();
    CMeasure* measure = column != nullptr ? staff->GetMeasure(column->GetIndex()) : nullptr;
    // Without a measure there the proxy could never be found again: none is made.
    if (measure == nullptr) return;
    CObjectIdCounter* counter = staff->GetIdCounter();
    const auto id = static_cast<uint32_t>(counter != nullptr ? counter->Next() : 0);
    auto made = std::make_unique<CVisitingPedalChunk>(id, m_kind, this);
    // The raw pointer is listed before the move below, which leaves the local pointer empty and
    // the measure as the owner.
    m_proxies.push_back(made.get());
    made->SetPosition(m_position);
    measure->AdoptChunk(std::move(made));
}

void CPedalChunk::UpdateWidth() {
    // Any other kind keeps the width it had.
    if (m_kind == kKindRelease) m_width = 2;
    if (m_kind == kKindDown) m_width = 3;
}

bool CPedalChunk::IsToolEnabled(uint32_t contextFlags, int32_t tool, int32_t force) {
    const uint32_t f = contextFlags;
    return (force & 1) != 0 || ((f & 0x10) != 0 && (f & 0x10000) != 0 && tool == 0) ||
           ((f & 0x40) != 0 && (tool == 0 || tool == kPedalDownTool || tool == kPedalUpTool)) || (f & 0x100) != 0;
}

int32_t CPedalChunk::GetCheckedTool() { return m_kind == kKindDown ? kPedalDownTool : kPedalUpTool; }

void CPedalChunk::Draw(IChunkDrawer& drawer, const TChunkHitRect* rect, uint32_t flags, int32_t extra) const {
    drawer.DrawPedal(*this, rect, flags);
}

void CPedalChunk::JoinedMeasure() { UpdateProxies(); }

void CPedalChunk::SetPosition(int32_t position) {
    // The base stores the new position first, since the proxies copy it from the mark.
    CPedalBaseChunk::SetPosition(position);
    UpdateProxies();
}
