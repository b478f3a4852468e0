/*
 * Keeps the two pointers of a score-to-MIDI link in step. A new link first breaks the old links of
 * both sides, so no third object is left pointing at either one.
 */
#include "score/containers/ScoreSyncObject.h"

#include "score/containers/MidiSyncObject.h"

CScoreSyncObject::~CScoreSyncObject() {
    // The back link is cleared only if it still names this object; another object's link stays.
    if (m_pMidiPartner != nullptr && m_pMidiPartner->m_pScorePartner == this) {
        m_pMidiPartner->m_pScorePartner = nullptr;
    }
    m_pMidiPartner = nullptr;
}

CMidiSyncObject* CScoreSyncObject::Unlink() {
    CMidiSyncObject* former = m_pMidiPartner;
    if (former != nullptr && former->m_pScorePartner == this) {
        former->m_pScorePartner = nullptr;
    }
    m_pMidiPartner = nullptr;
    return former;
}

void CScoreSyncObject::Link(CMidiSyncObject* partner) {
    // An intact link, or null on an unlinked object, needs no work.
    if (partner == m_pMidiPartner && (partner == nullptr || partner->m_pScorePartner == this)) {
        return;
    }
    Unlink();
    if (partner == nullptr) {
        return;
    }
    // If A holds the partner and B links to it, A lets go here first.
    if (partner->m_pScorePartner != nullptr) {
        partner->m_pScorePartner->Unlink();
    }
    m_pMidiPartner = partner;
    partner->m_pScorePartner = this;
}

void CScoreSyncObject::Link(CScoreSyncObject* scoreObject, CMidiSyncObject* partner) {
    if (scoreObject != nullptr) {
        scoreObject->Link(partner);
    } else if (partner != nullptr) {
        partner->UnlinkScore();
    }
}

void CScoreSyncObject::RefreshMidiPartner() const {
    if (m_pMidiPartner != nullptr) m_pMidiPartner->RefreshFromScorePartner();
}
