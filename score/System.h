#pragma once

#include <cstdint>

#include "score/ScoreObject.h"

class CPart;
class CSystemManager;

// A measure column of a part: one measure per staff, between two barlines.
class CSystem : public CScoreObject {
public:
    explicit CSystem(uint32_t id);
    ~CSystem() override;

    CSystemManager* GetSystemManager() const { return m_pManager; }
    void SetSystemManager(CSystemManager* manager) { m_pManager = manager; }
    CPart* GetPart() const;

    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }

private:
    CSystemManager* m_pManager = nullptr;
    int32_t m_index = 0;
};
