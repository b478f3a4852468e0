#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "midi/model/MidiObject.h"

class CMidi;
class CMidiInstrumentList;
class CMidiTrack;
class CStaff;
class CUndoTransaction;
struct TInstrumentTemplate;
struct TMidiPortSettings;

// The instrument a channel event plays on: output device and channel, program, transposition, pan,
// volume, mute, percussion and built-in-synthesizer flags. An instrument bound to a voice of a score
// staff takes what it does not set itself (program 255, transposition 100, percussion, name) from the
// staff's instrument definition.
class CMidiInstrument : public CMidiObject {
public:
    static constexpr uint8_t kDefinitionProgram = 255;
    static constexpr int32_t kDefinitionTransposition = 100;
    // The General MIDI drum channel (channel 10).
    static constexpr uint8_t kDrumChannel = 9;
    static constexpr uint8_t kNoCurrentProgram = 255;

    CMidiInstrument();
    CMidiInstrument(int32_t id, CMidiInstrumentList* list);
    // Releases its staff voice when the staff still names it.
    ~CMidiInstrument() override;
    CMidiInstrument(const CMidiInstrument&) = delete;
    CMidiInstrument& operator=(const CMidiInstrument&) = delete;

    CMidiInstrumentList* GetList() const { return m_list; }
    void SetList(CMidiInstrumentList* list) { m_list = list; }
    // The MIDI root of the list's document; null without list or document.
    CMidi* GetMidi() const;

    CStaff* GetStaffBinding(int32_t* slot = nullptr) const;
    // Binding takes the staff's record of that voice (channel, program, transposition, pan and
    // volume); a percussion staff's voices left on the first channel play on the drum channel.
    void BindToStaff(CStaff* staff, int32_t slot);
    // The bound staff's instrument definition; null when unbound or the staff has none.
    const TInstrumentTemplate* GetStaffDefinition() const;

    void SetChannel(uint8_t channel) { m_channel = channel; }
    uint8_t GetChannel() const { return m_channel; }
    void SetDevice(int32_t device) { m_device = device; }
    int32_t GetDevice() const { return m_device; }
    // Device and channel were given explicitly (the console's lock) and are kept.
    bool IsFixedAssignment() const { return m_fixedAssignment != 0; }
    void SetFixedAssignment(bool fixed) { m_fixedAssignment = fixed ? 1 : 0; }
    void SetNativeSound(bool native) { m_nativeSound = native ? 1 : 0; }
    bool IsNativeSound() const { return m_nativeSound != 0; }
    // The own flag, used while unbound.
    void SetPercussion(bool percussion) { m_percussion = percussion ? 1 : 0; }
    // A bound instrument's program is the staff's record of its voice, which the score saves and
    // its undo restores: setting it writes the record (directly, without undo).
    void SetProgram(uint8_t program);
    uint8_t GetRawProgram() const;
    int32_t GetRawTransposition() const { return m_transposition; }
    uint8_t GetRawCurrentProgram() const { return m_currentProgram; }

    bool HasOwnProgram() const { return GetRawProgram() != kDefinitionProgram; }
    bool HasOwnTransposition() const { return m_transposition != kDefinitionTransposition; }
    // The own program, else the staff definition's, else 0.
    int GetProgram() const;
    // The program of the program change in force, else GetProgram.
    int GetCurrentProgram() const;
    // Stores the program in force and hands the effective program to the port manager.
    void SetCurrentProgram(uint8_t program);
    // The own transposition, else the staff definition's, else 0.
    int GetTransposition() const;
    // A bound instrument keeps a value equal to its definition's as "follow the definition".
    void SetTransposition(int32_t semitones);
    bool IsPercussion() const;
    // Bound: the staff's name; unbound: the own name.
    std::string GetName() const;
    // A bound instrument also renames its staff (directly, without undo).
    void SetName(const std::string& name);

    int32_t GetPan() const { return m_pan; }
    int32_t GetVolume() const { return m_volume; }
    void SetPan(int32_t pan);
    void SetVolume(int32_t volume);
    bool IsPanSet() const { return m_panSet != 0; }
    bool IsVolumeSet() const { return m_volumeSet != 0; }
    // Puts back a pan (volume) as it was, counted as set explicitly or not; the port manager is told.
    void RestorePan(int32_t pan, bool set);
    void RestoreVolume(int32_t volume, bool set);
    // From the track's latest pan (volume) control change on this instrument at or before the tick,
    // else 64 (100); the port manager is told and the value no longer counts as set explicitly.
    void RefreshPan(const CMidiTrack* track, int32_t tick);
    void RefreshVolume(const CMidiTrack* track, int32_t tick);
    // The program of the track's latest program change on this instrument at or before the tick,
    // unless that one follows its instrument; none without.
    void RefreshCurrentProgram(const CMidiTrack* track, int32_t tick);

    // Program, channel, device, transposition, native sound and percussion as stored.
    void CopySettings(const CMidiInstrument& other);
    // Same channel and device; true for null.
    bool SameOutput(const CMidiInstrument* other) const;

    // With a soloed instrument in the list, every other output is muted; else the own flag.
    bool IsMuted() const;
    // Sets the own flag of every instrument of the list on the same output.
    void SetMute(bool mute);
    bool IsSolo() const;
    void SetSolo(bool solo);

    uint32_t GetColor() const;
    // The slot when bound, else the channel.
    int GetVoiceOrChannel() const;
    // Takes program, pan, volume and transposition from the port manager's record of the output.
    void LoadFromPortSettings();
    // Takes them as given, telling no one.
    void TakePortSettings(const TMidiPortSettings& settings);
    // A copy with the same id and the effective values, in no list and bound to no staff.
    std::unique_ptr<CMidiInstrument> Clone() const;

    // Messages to the output devices through the playback window.
    void SendSetup() const;
    void SendMuteState() const;
    void SendAllNotesOff() const;
    void SendSustainOff() const;

    // Changes the program undoably ("Change instrument").
    void ChangeProgram(CUndoTransaction& transaction, int program);
    // In every track that plays on the instrument, its control change of the controller at the tick
    // takes the value, or one is created there; one undo step ("Change controller value"). Nothing
    // without document or root.
    void SetControllerAt(CUndoTransaction& transaction, int32_t tick, int32_t controller, int32_t value);
    // Deletes the instrument undoably ("Delete instrument").
    void Delete(CUndoTransaction& transaction);

    // Events that play on the instrument; notes count also as notes. Moving a count between 0 and
    // 1 marks the instrument changed.
    void AddUse(bool note);
    void RemoveUse(bool note);
    int32_t GetEventCount() const { return m_eventCount; }
    int32_t GetNoteCount() const { return m_noteCount; }
    bool IsChanged() const { return m_changed != 0; }
    void SetChanged(bool changed) { m_changed = changed ? 1 : 0; }

private:
    void TakeVoiceRecord(const CStaff& staff, int32_t slot);
    CMidiInstrumentList* m_list = nullptr;
    int32_t m_eventCount = 0;
    int32_t m_noteCount = 0;
    uint8_t m_changed = 0;
    CStaff* m_staff = nullptr;
    int32_t m_slot = -1;
    uint8_t m_program = kDefinitionProgram;
    uint8_t m_currentProgram = kNoCurrentProgram;
    uint8_t m_channel = 0;
    int32_t m_device = 0;
    uint8_t m_nativeSound = 0;
    uint8_t m_percussion = 0;
    int32_t m_transposition = kDefinitionTransposition;
    int32_t m_pan = 64;
    int32_t m_volume = 100;
    uint8_t m_mute = 0;
    uint8_t m_fixedAssignment = 0;
    uint8_t m_panSet = 0;
    uint8_t m_volumeSet = 0;
    std::string m_name;
};

// Inserts an instrument undoably ("Insert instrument") with a new id from the transaction and
// answers it from the root's list.
CMidiInstrument* InsertMidiInstrument(CUndoTransaction& transaction, CMidi* root, int program, int device,
                                      int channel, bool percussion, bool nativeSound);
