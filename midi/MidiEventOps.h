#pragma once

#include <cstdint>
#include <memory>

#include "edit/AtomOperation.h"

class CMidiControlEvent;

// Sets the controller and value of a control change; the inverse gives back the old ones.
class COpMidiControlChg : public CAtomOperation {
public:
    COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value);
    void SetContext(IAtomContext* context) override {}
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    CMidiControlEvent* m_event;
    int32_t m_controller;
    int32_t m_value;
    int32_t m_previousController = -1;
    int32_t m_previousValue = 0;
};
