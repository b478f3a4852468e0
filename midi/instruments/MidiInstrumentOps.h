#pragma once

#include <cstdint>
#include <memory>

#include "edit/AtomOperation.h"

class CMidi;
class CMidiInstrument;
class CMidiInstrumentList;

// Undo atoms of the instrument list. They find the list through the MIDI model they are given
// (`CMidi::GetInstrumentList`) and their instrument in it by its object id on every application;
// without a model or list they apply nothing.

// Base of the instrument atoms: the model and the instrument's id.
class COpMidiInstrumentBase : public CAtomOperation {
public:
    void SetContext(IAtomContext* context) override {}

protected:
    COpMidiInstrumentBase(CMidi* root, int32_t id) : m_root(root), m_id(id) {}
    // The model's instrument list, or null.
    CMidiInstrumentList* List() const;
    // The instrument with the id, or null.
    CMidiInstrument* FindInstrument() const;

    CMidi* m_root;
    int32_t m_id;
};

// Inserts an instrument with the given id and values.
class COpMidiInstrumentIns : public COpMidiInstrumentBase {
public:
    COpMidiInstrumentIns(CMidi* root, int32_t id, int program, int device, int channel,
                         bool percussion, bool nativeSound);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    int m_program;
    int m_device;
    int m_channel;
    bool m_percussion;
    bool m_nativeSound;
};

// Deletes the instrument with the id.
class COpMidiInstrumentDel : public COpMidiInstrumentBase {
public:
    COpMidiInstrumentDel(CMidi* root, int32_t id);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    // The deleted instrument's values, for the inverse.
    int m_program = 255;
    int m_device = 0;
    int m_channel = 0;
    bool m_percussion = false;
    bool m_nativeSound = false;
};

// Sets the own program of the instrument with the id.
class COpMidiInstrumentChg : public COpMidiInstrumentBase {
public:
    COpMidiInstrumentChg(CMidi* root, int32_t id, int program);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    int m_program;
    int m_previous = 255;
};

// Sets the volume (or pan) of the instrument with the id, counted as set explicitly or not; the
// inverse puts back the value and flag it had.
class COpMidiInstrumentLevel : public COpMidiInstrumentBase {
public:
    COpMidiInstrumentLevel(CMidi* root, int32_t id, bool volume, int value, bool set);
    bool Apply() override;
    std::unique_ptr<COperation> MakeInverse() const override;

private:
    bool m_volume;
    int m_value;
    bool m_set;
    int m_previous = 0;
    bool m_previousSet = false;
};
