#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class CMidiPlayback;
class CMidiPortManager;
class IPropertiesOwner;

// The computer keyboard as a small drum pad (the virtual drum kit): each key of the kit plays one
// MIDI note, velocity 85, while it is held. Mode 0 auditions the kit on the first percussion channel
// of the open outputs; mode 1 (drum-kit recording) hands the notes to the engine as drum-kit words,
// which sound and go into the recording. Key codes are Windows virtual-key codes in bits 0-13,
// with Shift in bit 14 and Ctrl in bit 15; the kit is stored as the key of each note (internal
// settings 1301 + note, 0 for none).
class CPcMidiKeyboard {
public:
    static constexpr int32_t kFirstKitSetting = 1301;
    static constexpr uint16_t kShift = 0x4000;
    static constexpr uint16_t kCtrl = 0x8000;
    static constexpr int kVelocity = 85;
    // Bit 14 of a key-down's flags: the key was already down (an automatic repeat).
    static constexpr uint32_t kRepeatFlag = 0x4000;
    static constexpr int kVirtualKeySpace = 0x20;

    // The settings the kit is stored in, the playback object the notes go through and the port
    // manager that tells the open outputs (any may be null: nothing stored, sent or found).
    CPcMidiKeyboard(IPropertiesOwner* settings, CMidiPlayback* playback, const CMidiPortManager* ports);

    void SetPlayback(CMidiPlayback* playback) { m_playback = playback; }
    void SetPortManager(const CMidiPortManager* ports) { m_ports = ports; }

    // The kit from the settings; its entries as the settings hold them.
    void LoadKit();
    // Every note's setting 0, then each entry's key into its note's setting.
    void SaveKit();
    void SetDefaultKit();
    // Key codes with their notes; a key listed twice keeps the last note.
    void SetKit(const std::vector<std::pair<uint16_t, uint8_t>>& entries);
    const std::map<uint16_t, uint8_t>& GetKit() const { return m_kit; }
    // The note of a key code; -1 when the kit has none.
    int FindNote(uint16_t keyCode) const;

    void StartKitPlay(int mode);
    void Stop() { m_active = false; }
    bool IsActive() const { return m_active; }
    int GetMode() const { return m_mode; }

    // Shift and Ctrl as they are down at the moment of the call.
    static uint16_t MakeKeyCode(int virtualKey, bool shift, bool ctrl);
    // The engine word of a key's note-on or note-off; 0 when nothing is to be sent.
    uint32_t KeyDown(int virtualKey, uint32_t flags, bool shift, bool ctrl);
    uint32_t KeyUp(int virtualKey, bool shift, bool ctrl);
    // In mode 1 every key but the space bar is taken (true); otherwise none is.
    bool PreTranslateKey(bool keyDown, int virtualKey, bool autoRepeat, bool shift, bool ctrl);

private:
    uint32_t Play(uint16_t keyCode, bool on);

    IPropertiesOwner* m_settings;
    CMidiPlayback* m_playback;
    const CMidiPortManager* m_ports;
    bool m_active = false;
    int m_mode = 0;
    // List index of the output found at the start; -1 when none was open.
    int m_outputIndex = -1;
    std::map<uint16_t, uint8_t> m_kit;
};

// The virtual-key code of a note's key in the default kit (General MIDI percussion on the letters
// and the comma of the US layout); 0 for a note without one.
uint32_t DefaultKitKey(int note);
