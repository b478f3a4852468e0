#include "midi/MidiEventOps.h"

#include "midi/MidiChannelEvents.h"

COpMidiControlChg::COpMidiControlChg(CMidiControlEvent* event, int32_t controller, int32_t value)
    : m_event(event), m_controller(controller), m_value(value) {}

bool COpMidiControlChg::Apply() {
    if (m_event == nullptr) return false;
    m_previousController = m_event->GetController();
    m_previousValue = m_event->GetValue();
    m_event->SetController(m_controller);
    m_event->SetValue(m_value);
    return true;
}

std::unique_ptr<COperation> COpMidiControlChg::MakeInverse() const {
    return std::make_unique<COpMidiControlChg>(m_event, m_previousController, m_previousValue);
}
