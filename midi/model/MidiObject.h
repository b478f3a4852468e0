#pragma once

#include <cstdint>

#include "platform/core/ObjectPool.h"
#include "score/containers/MidiSyncObject.h"

// Root of the MIDI model's objects: an object id from the document's counter (-1 until one is
// given) and the highlight, selected and saved-selection flags. The model's objects come from the
// object pool: a big model's walks and lookups go through them in order on few pages.
class CMidiObject : public CMidiSyncObject, public qv::TPoolAllocated {
public:
    explicit CMidiObject(int32_t id = -1) : m_id(id) {}
    ~CMidiObject() override;

    int32_t GetId() const { return m_id; }
    // Containers index their children by id: give the id before the object is placed.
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

// A container of the model (root, part, track, measure): a selected tick range (-1 = open on that
// side) and the operations that pass highlight and selection down to its children. The flag
// `self` says whether the container itself takes part.
class CMidiRangeSelectionObject : public CMidiObject {
public:
    explicit CMidiRangeSelectionObject(int32_t id = -1) : CMidiObject(id) {}
    ~CMidiRangeSelectionObject() override;

    int32_t GetRangeStart() const { return m_rangeStart; }
    int32_t GetRangeEnd() const { return m_rangeEnd; }
    void SetRange(int32_t start, int32_t end) {
        m_rangeStart = start;
        m_rangeEnd = end;
    }

    virtual void HighlightAll(bool self);
    virtual void UnhighlightAll(bool self);
    // Sets the range, selects the container and hands the range to the children; bit c of the
    // mask lets channel c be selected (bit 31: events without channel).
    virtual void SelectRange(int32_t start, int32_t end, uint32_t channelMask);
    virtual void SelectAll(bool self);
    virtual void DeselectAll(bool self);
    virtual void SetSavedSelectionAll(uint8_t value, bool self);
    virtual void SaveSelectionAll(bool self);

protected:
    // The containers one level down, in order.
    virtual int GetChildCount() const { return 0; }
    virtual CMidiRangeSelectionObject* GetChild(int index) const { return nullptr; }

private:
    int32_t m_rangeStart = -1;
    int32_t m_rangeEnd = -1;
};
