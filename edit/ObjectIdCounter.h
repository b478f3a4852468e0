#pragma once

#include <cstdint>

// The counter every new score and MIDI object id of one document is drawn from.
class CObjectIdCounter {
public:
    CObjectIdCounter() = default;
    explicit CObjectIdCounter(int32_t value) : m_value(value) {}

    // Increments the counter and returns the new id.
    int32_t Next() { return ++m_value; }
    // The last id handed out (0 before any).
    int32_t Get() const { return m_value; }
    void Set(int32_t value) { m_value = value; }

private:
    int32_t m_value = 0;
};
