/*
 * Adds, removes, links and alters arpeggios on vertical events through atoms that can build their
 * own inverse. An atom stores the ids of the path down to the event and the arpeggio; Apply
 * resolves them before it touches the score and returns false if a target is missing. Insert and
 * delete are each other's inverse, connect inverts itself with its flag flipped, and the two value
 * atoms give TSwapAtom the old and the new value.
 */
#include "score/ops/OpArpeggio.h"

#include "score/containers/Measure.h"
#include "score/symbols/marks/ArpeggioChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"

namespace {

// Measure path, the event at level 4 and the arpeggio at level 5.
void SetArpeggioPath(CScoreAtomOperation& atom, CArpeggioChunk* arpeggio, CScoreAtomOperation::TIdPath& ids,
                     CScoreAtomOperation::TObjectPath& objects) {
    // An arpeggio without an event yields id 0 and a null measure; the arpeggio itself must not be
    // null.
    CVerticalEventChunk* event = arpeggio->GetVerticalEvent();
    ids[CScoreAtomOperation::kLevelChunk] = event != nullptr ? event->GetId() : 0;
    objects[CScoreAtomOperation::kLevelChunk] = event;
    ids[CScoreAtomOperation::kLevelSubChunk] = arpeggio->GetId();
    objects[CScoreAtomOperation::kLevelSubChunk] = arpeggio;
    atom.SetPathFromMeasure(event != nullptr ? event->GetMeasure() : nullptr, ids, objects);
}

CArpeggioChunk* ArpeggioAt(CScoreObject* object) { return dynamic_cast<CArpeggioChunk*>(object); }

}  // namespace

// ---- COpArpeggioBase

COpArpeggioBase::COpArpeggioBase(CArpeggioChunk* arpeggio) {
    SetDepth(2);
    SetArpeggioPath(*this, arpeggio, Ids(), Objects());
}

CArpeggioChunk* COpArpeggioBase::FindArpeggio() {
    if (!ResolveTargets()) return nullptr;
    return ArpeggioAt(GetPathObject<CScoreObject>(kLevelSubChunk));
}

// ---- COpArpeggioIns

COpArpeggioIns::COpArpeggioIns(CVerticalEventChunk* event, uint32_t id, int32_t arrow) : m_arrow(arrow) {
    // Depth 1 resolves down to the event only: the arpeggio does not exist before Apply, so its id
    // is stored without an object.
    SetDepth(1);
    SetPathEntry(kLevelChunk, event);
    Ids()[kLevelSubChunk] = id;
    SetPathFromMeasure(event->GetMeasure(), Ids(), Objects());
}

std::unique_ptr<COperation> COpArpeggioIns::MakeInverse() const {
    std::unique_ptr<COpArpeggioDel> inverse(new COpArpeggioDel(m_arrow));
    CopyAddressTo(*inverse);
    // The deletion must reach the arpeggio itself, one level below the event, so the depth goes
    // from 1 to 2.
    inverse->SetDepth(2);
    return inverse;
}

bool COpArpeggioIns::Apply() {
    if (!ResolveTargets()) return false;
    auto* event = dynamic_cast<CVerticalEventChunk*>(GetPathObject<CScoreObject>(kLevelChunk));
    // An event takes one arpeggio at most, so a second insert fails and leaves the first in place.
    if (event == nullptr || event->GetArpeggio() != nullptr) return false;
    return event->AddArpeggio(std::make_unique<CArpeggioChunk>(GetId(kLevelSubChunk), m_arrow)) != nullptr;
}

// ---- COpArpeggioDel

COpArpeggioDel::COpArpeggioDel(CArpeggioChunk* arpeggio) : COpArpeggioBase(arpeggio), m_arrow(arpeggio->GetArrow()) {}

std::unique_ptr<COperation> COpArpeggioDel::MakeInverse() const {
    // Only the arrow and the address go into the inverse; range, spread and links are not carried.
    std::unique_ptr<COpArpeggioIns> inverse(new COpArpeggioIns(m_arrow));
    CopyAddressTo(*inverse);
    inverse->SetDepth(1);
    return inverse;
}

bool COpArpeggioDel::Apply() {
    CArpeggioChunk* arpeggio = FindArpeggio();
    CVerticalEventChunk* event = arpeggio != nullptr ? arpeggio->GetVerticalEvent() : nullptr;
    // Each missing step passes null on, so the single test below covers a lost path, a lost event
    // and an empty detach.
    std::unique_ptr<CArpeggioChunk> removed = event != nullptr ? event->DetachArpeggio() : nullptr;
    if (removed == nullptr) return false;
    HandOver(std::move(removed));
    return true;
}

// ---- value atoms

COpArpeggioChangePitches::COpArpeggioChangePitches(CArpeggioChunk* arpeggio, int32_t top, int32_t bottom)
    : TSwapAtom({arpeggio->GetTop(), arpeggio->GetBottom()}, {top, bottom}, {}, arpeggio) {}

bool COpArpeggioChangePitches::Apply() {
    CArpeggioChunk* arpeggio = FindArpeggio();
    if (arpeggio == nullptr) return false;
    arpeggio->SetRange(m_new.top, m_new.bottom);
    return true;
}

COpArpeggioProperty::COpArpeggioProperty(CArpeggioChunk* arpeggio, uint8_t spread)
    : TSwapAtom(arpeggio->GetSpread(), spread, {}, arpeggio) {}

bool COpArpeggioProperty::Apply() {
    CArpeggioChunk* arpeggio = FindArpeggio();
    if (arpeggio == nullptr) return false;
    arpeggio->SetStyle(m_new);
    return true;
}

// ---- COpArpeggioConnect

COpArpeggioConnect::COpArpeggioConnect(CArpeggioChunk* upper, CArpeggioChunk* lower, bool connect)
    : COpArpeggioBase(upper), m_connect(connect) {
    // The base constructor addressed the upper arpeggio; the lower one gets a second path of its
    // own.
    SetArpeggioPath(*this, lower, m_otherIds, m_otherObjects);
}

std::unique_ptr<COperation> COpArpeggioConnect::MakeInverse() const {
    std::unique_ptr<COpArpeggioConnect> inverse(new COpArpeggioConnect(!m_connect));
    CopyAddressTo(*inverse);
    inverse->m_otherIds = m_otherIds;
    return inverse;
}

bool COpArpeggioConnect::Apply() {
    CArpeggioChunk* upper = FindArpeggio();
    // The lower arpeggio must resolve for a disconnect too, although LinkBelow then gets null.
    if (upper == nullptr || !ResolvePath(GetScore(), m_otherIds, m_otherObjects)) return false;
    CArpeggioChunk* lower = ArpeggioAt(m_otherObjects[kLevelSubChunk]);
    // Both paths must lead to the same part and system objects; a pair from two columns is refused
    // before any link changes.
    if (lower == nullptr || m_otherObjects[kLevelPart] != GetPathObject<CScoreObject>(kLevelPart) ||
        m_otherObjects[kLevelSystem] != GetPathObject<CScoreObject>(kLevelSystem)) {
        return false;
    }
    upper->LinkBelow(m_connect ? lower : nullptr, true);
    return true;
}
