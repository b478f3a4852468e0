#pragma once

class CMidiSyncObject;

// Root of every score object: the link to the object's partner in the MIDI model. Both sides of a
// link always name each other; linking and unlinking change both.
class CScoreSyncObject {
public:
    CScoreSyncObject(const CScoreSyncObject&) = delete;
    CScoreSyncObject& operator=(const CScoreSyncObject&) = delete;
    // Clears the partner's back link when it names this object.
    virtual ~CScoreSyncObject();

    // Breaks the link on both sides; returns the former partner.
    virtual CMidiSyncObject* Unlink();

    // Links both ways, unlinking earlier partners of either side; null unlinks.
    void Link(CMidiSyncObject* partner);
    static void Link(CScoreSyncObject* scoreObject, CMidiSyncObject* partner);

    CMidiSyncObject* GetMidiPartner() const { return m_pMidiPartner; }
    // Lets the MIDI partner, when there is one, rebuild itself from this object.
    void RefreshMidiPartner() const;

protected:
    // Only the score object derives from it.
    CScoreSyncObject() = default;

private:
    friend class CMidiSyncObject;
    CMidiSyncObject* m_pMidiPartner = nullptr;
};
