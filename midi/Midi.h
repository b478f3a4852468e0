#pragma once

#include <cstdint>

#include "midi/MidiObject.h"

class CMidiInstrumentList;
class IMidiInstrumentHost;

// The MIDI model of one document, so far as the instruments use it: its document and, for a root
// without document, its own instrument list.
class CMidi : public CMidiObject {
public:
    CMidi();
    ~CMidi() override;

    IMidiInstrumentHost* GetDocument() const { return m_document; }
    void AttachDocument(IMidiInstrumentHost* document) { m_document = document; }
    // The list a root without document uses (not owned).
    void SetOwnInstrumentList(CMidiInstrumentList* list) { m_ownInstrumentList = list; }
    CMidiInstrumentList* GetOwnInstrumentList() const { return m_ownInstrumentList; }
    // The document's list, else the own one.
    CMidiInstrumentList* GetInstrumentList() const;
    // A new id from the document's counter; 0 for a root without document.
    int32_t NewObjectId();

private:
    IMidiInstrumentHost* m_document = nullptr;
    CMidiInstrumentList* m_ownInstrumentList = nullptr;
};
