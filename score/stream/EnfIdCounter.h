#pragma once

#include <cstdint>

class CObjectIdCounter;
class TObjectList;

// Hands out new object ids from a document's object-id counter.
class CEnfIdCounter {
public:
    CEnfIdCounter() = default;
    explicit CEnfIdCounter(CObjectIdCounter* counter) : m_pCounter(counter) {}

    void SetCounter(CObjectIdCounter* counter) { m_pCounter = counter; }
    CObjectIdCounter* GetCounter() const { return m_pCounter; }

    // Increments the counter and answers its new value; 0 without a counter.
    uint32_t NextId();
    // Gives every object of the list, in list order, the next id: consecutive ids that follow the
    // list order. Cleared entries are skipped. Without a counter nothing changes.
    void AssignIds(TObjectList& list);

private:
    CObjectIdCounter* m_pCounter = nullptr;
};
