#pragma once

#include <cstdint>

#include "score/containers/MidiSyncObject.h"

// Root of the MIDI model's objects: an object id from the document's counter (-1 until one is
// given) and the highlight, selected and saved-selection flags.
class CMidiObject : public CMidiSyncObject {
public:
    explicit CMidiObject(int32_t id = -1) : m_id(id) {}
    ~CMidiObject() override;

    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    virtual bool IsHighlighted() const { return m_highlight != 0; }
    virtual void Highlight() { m_highlight = 1; }
    virtual void Unhighlight() { m_highlight = 0; }
    virtual bool IsSelected() const { return m_selected != 0; }
    virtual void Select() { m_selected = 1; }
    virtual void Deselect() { m_selected = 0; }
    virtual uint8_t GetSavedSelection() const { return m_savedSelection; }
    virtual void SetSavedSelection(uint8_t value) { m_savedSelection = value; }
    // Keeps the selected state in the saved-selection flag and answers it.
    virtual uint8_t SaveSelection();

private:
    int32_t m_id;
    uint8_t m_highlight = 0;
    uint8_t m_selected = 0;
    uint8_t m_savedSelection = 0;
};
