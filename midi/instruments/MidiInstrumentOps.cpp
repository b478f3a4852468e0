/*
 * Undoable edits of single instruments: inserting, deleting, changing the program, and changing
 * the volume or pan. Apply looks the instrument up by id, stores the values it is about to
 * overwrite and then makes the change; MakeInverse builds the opposite operation from those stored
 * values. Because only ids are kept, an operation still finds its instrument after a deletion and
 * re-insertion has replaced the object. The inverse of a deletion, program change or level change
 * is therefore meaningful only once Apply has succeeded.
 */
#include "midi/instruments/MidiInstrumentOps.h"

#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"

CMidiInstrumentList* COpMidiInstrumentBase::List() const {
    return m_root != nullptr ? m_root->GetInstrumentList() : nullptr;
}

CMidiInstrument* COpMidiInstrumentBase::FindInstrument() const {
    CMidiInstrumentList* list = List();
    return list != nullptr ? list->FindById(m_id) : nullptr;
}

COpMidiInstrumentIns::COpMidiInstrumentIns(CMidi* root, int32_t id, int program, int device,
                                           int channel, bool percussion, bool nativeSound)
    : COpMidiInstrumentBase(root, id),
      m_program(program),
      m_device(device),
      m_channel(channel),
      m_percussion(percussion),
      m_nativeSound(nativeSound) {}

bool COpMidiInstrumentIns::Apply() {
    CMidiInstrumentList* list = List();
    // An id that is already taken makes the insertion fail before anything changes, so repeating
    // it cannot put a second instrument with the same id in the list.
    if (list == nullptr || list->FindById(m_id) != nullptr) return false;
    auto instrument = std::make_unique<CMidiInstrument>(m_id, list);
    instrument->SetProgram(static_cast<uint8_t>(m_program));
    instrument->SetDevice(m_device);
    instrument->SetChannel(static_cast<uint8_t>(m_channel));
    instrument->SetPercussion(m_percussion);
    instrument->SetNativeSound(m_nativeSound);
    list->AddInstrument(std::move(instrument));
    return true;
}

std::unique_ptr<COperation> COpMidiInstrumentIns::MakeInverse() const {
    return std::make_unique<COpMidiInstrumentDel>(m_root, m_id);
}

COpMidiInstrumentDel::COpMidiInstrumentDel(CMidi* root, int32_t id) : COpMidiInstrumentBase(root, id) {}

bool COpMidiInstrumentDel::Apply() {
    CMidiInstrument* instrument = FindInstrument();
    if (instrument == nullptr) return false;
    // The values must be read before DeleteInstrument frees the object, since the inverse rebuilds
    // the instrument from them.
    m_program = instrument->GetRawProgram();
    m_device = instrument->GetDevice();
    m_channel = instrument->GetChannel();
    m_percussion = instrument->IsPercussion();
    m_nativeSound = instrument->IsNativeSound();
    List()->DeleteInstrument(instrument);
    return true;
}

std::unique_ptr<COperation> COpMidiInstrumentDel::MakeInverse() const {
    return std::make_unique<COpMidiInstrumentIns>(m_root, m_id, m_program, m_device, m_channel, m_percussion,
                                                  m_nativeSound);
}

COpMidiInstrumentChg::COpMidiInstrumentChg(CMidi* root, int32_t id, int program)
    : COpMidiInstrumentBase(root, id), m_program(program) {}

bool COpMidiInstrumentChg::Apply() {
    CMidiInstrument* instrument = FindInstrument();
    if (instrument == nullptr) return false;
    m_previous = instrument->GetRawProgram();
    instrument->SetProgram(static_cast<uint8_t>(m_program));
    // The root cannot be null here, because FindInstrument reached the list through it.
    m_root->ServeInstrumentsInUse();
    return true;
}

std::unique_ptr<COperation> COpMidiInstrumentChg::MakeInverse() const {
    return std::make_unique<COpMidiInstrumentChg>(m_root, m_id, m_previous);
}

COpMidiInstrumentLevel::COpMidiInstrumentLevel(CMidi* root, int32_t id, bool volume, int value, bool set)
    : COpMidiInstrumentBase(root, id), m_volume(volume), m_value(value), m_set(set) {}

bool COpMidiInstrumentLevel::Apply() {
    CMidiInstrument* instrument = FindInstrument();
    if (instrument == nullptr) return false;
    m_previous = m_volume ? instrument->GetVolume() : instrument->GetPan();
    // The flag is saved with the value: setting 90 on an instrument whose volume is 100 but not
    // explicitly set gives an inverse with value 100 and flag false.
    m_previousSet = m_volume ? instrument->IsVolumeSet() : instrument->IsPanSet();
    m_volume ? instrument->RestoreVolume(m_value, m_set) : instrument->RestorePan(m_value, m_set);
    return true;
}

std::unique_ptr<COperation> COpMidiInstrumentLevel::MakeInverse() const {
    return std::make_unique<COpMidiInstrumentLevel>(m_root, m_id, m_volume, m_previous, m_previousSet);
}
