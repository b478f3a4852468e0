#pragma once

#include <QFrame>

#include <array>
#include <string>

#include "platform/gdi/GdiTypes.h"

// One field of the drum map grid: a drum key's name (kind 0, index 0 to 46 for keys 35 to 81) or
// a staff position of the kit being edited (kind 1, index 0 to 24). Kind and index make its
// identity; its place and the key it names or is linked to do not.
class CDrumField {
public:
    static constexpr int kKeyName = 0;
    static constexpr int kStaffPosition = 1;

    CDrumField() = default;
    CDrumField(int kind, int index) : m_kind(kind), m_index(index) {}

    int GetKind() const { return m_kind; }
    int GetIndex() const { return m_index; }
    // Two fields differ when their kind or their index does.
    bool operator!=(const CDrumField& other) const { return m_kind != other.m_kind || m_index != other.m_index; }
    bool operator==(const CDrumField& other) const { return !(*this != other); }

    TRect rect;
    int key = 0;

private:
    int m_kind = kKeyName;
    int m_index = 0;
};

// The drum map grid of the Drum Set dialog, in which a drag between a key's name and a staff
// position links the two. It holds the names of the General MIDI drum keys and the state of the
// drag under way: the field it began on and the field it points at.
class CDrumStatic : public QFrame {
public:
    static constexpr int kFirstKey = 35;
    static constexpr int kLastKey = 81;
    static constexpr int kKeyCount = kLastKey - kFirstKey + 1;

    // The names of keys 35 to 81 from the "General Midi Drums" name set.
    void LoadKeyNames();
    // Key 35 to 81's name; empty for any other key.
    std::string GetKeyName(int key) const;

    void BeginDrag(const CDrumField& start);
    void SetDragTarget(const CDrumField& target);
    void ClearDragTarget() { m_hasTarget = false; }
    void EndDrag();
    bool IsDragging() const { return m_dragging; }
    bool HasDragTarget() const { return m_hasTarget; }
    const CDrumField& GetDragStart() const { return m_dragStart; }
    const CDrumField& GetDragTarget() const { return m_dragTarget; }
    // During a drag: the field it began on, or the field it points at while it has one.
    bool IsDragEndpoint(const CDrumField& field) const;

private:
    std::array<std::string, kKeyCount> m_keyNames;
    bool m_dragging = false;
    CDrumField m_dragStart;
    bool m_hasTarget = false;
    CDrumField m_dragTarget;
};
