#pragma once

class CScoreSyncObject;

// The MIDI-side half of a score/MIDI link. The MIDI model derives its objects from it; only the
// link itself lives here so that the score model can keep both sides consistent.
class CMidiSyncObject {
public:
    CMidiSyncObject() = default;
    CMidiSyncObject(const CMidiSyncObject&) = delete;
    CMidiSyncObject& operator=(const CMidiSyncObject&) = delete;
    // Clears the score partner's back link when it names this object.
    virtual ~CMidiSyncObject();

    CScoreSyncObject* GetScorePartner() const { return m_pScorePartner; }
    // The score partner's values changed: the MIDI object rebuilds what it derives from them.
    virtual void RefreshFromScorePartner();
    // Breaks the link on both sides; returns the former score partner.
    CScoreSyncObject* UnlinkScore();

private:
    friend class CScoreSyncObject;
    CScoreSyncObject* m_pScorePartner = nullptr;
};
