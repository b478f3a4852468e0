/*
 * Breaks the link between a MIDI object and its score partner, also on destruction, so the partner
 * keeps no dangling pointer.
 */
#include "score/containers/MidiSyncObject.h"

#include "score/containers/ScoreSyncObject.h"

CMidiSyncObject::~CMidiSyncObject() { UnlinkScore(); }

void CMidiSyncObject::RefreshFromScorePartner() {}

CScoreSyncObject* CMidiSyncObject::UnlinkScore() {
    CScoreSyncObject* former = m_pScorePartner;
    if (former != nullptr && former->m_pMidiPartner == this) {
        former->m_pMidiPartner = nullptr;
    }
    m_pScorePartner = nullptr;
    return former;
}
