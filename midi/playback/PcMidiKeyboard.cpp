/*
 * Turns key presses and releases into MIDI note messages by way of a map from key code to note.
 * The map is filled from the settings, the default layout or a caller's list, and goes back to the
 * settings only through SaveKit. StartKitPlay has to run before keys have an effect, as it sets
 * the mode and the output that later notes use. A key event then becomes a key code, and Play
 * looks up its note, builds the word for the mode and sends it to the playback object.
 */
#include "midi/playback/PcMidiKeyboard.h"

#include "edit/PropertiesOwner.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackEngine.h"

namespace {

constexpr int kNoteCount = 128;
constexpr uint32_t kNoteOn = 0x90;
constexpr uint32_t kNoteOff = 0x80;

bool HasSettings(const IPropertiesOwner* settings) { return settings != nullptr && settings->GetInternalSettings(); }

}  // namespace

// Each key occurs once here; a repeated one would replace its earlier note in the map.
uint32_t DefaultKitKey(int note) {
    // Virtual-key codes of the US layout: letters are their capitals, the comma 0xBC.
    switch (note) {
    case 35: return 'Z';
    case 36: return 'X';
    case 38: return 'C';
    case 40: return 'V';
    case 41: return 'A';
    case 42: return 'N';
    case 44: return 'M';
    case 45: return 'S';
    case 46: return 0xBC;
    case 48: return 'D';
    case 49: return 'J';
    case 51: return 'H';
    case 54: return 'B';
    case 63: return 'G';
    case 64: return 'F';
    case 81: return 'K';
    default: return 0;
    }
}

CPcMidiKeyboard::CPcMidiKeyboard(IPropertiesOwner* settings, CMidiPlayback* playback, const CMidiPortManager* ports)
    : m_settings(settings), m_playback(playback), m_ports(ports) {
    LoadKit();
}

void CPcMidiKeyboard::LoadKit() {
    m_kit.clear();
    if (!HasSettings(m_settings)) return;
    for (int note = 0; note < kNoteCount; ++note) {
        const uint32_t key = m_settings->GetInternalDword(kFirstKitSetting + note);
        // The map is keyed by key code, so when two notes store the same key, the higher note
        // wins.
        if (key != 0) m_kit[static_cast<uint16_t>(key)] = static_cast<uint8_t>(note);
    }
}

void CPcMidiKeyboard::SaveKit() {
    if (!HasSettings(m_settings)) return;
    // Without this pass, a note dropped from the kit would keep its old key and return at the next
    // load.
    for (int note = 0; note < kNoteCount; ++note) m_settings->SetInternalDword(kFirstKitSetting + note, 0);
    for (const auto& [key, note] : m_kit) m_settings->SetInternalDword(kFirstKitSetting + note, key);
}

void CPcMidiKeyboard::SetDefaultKit() {
    m_kit.clear();
    for (int note = 0; note < kNoteCount; ++note) {
        if (const uint32_t key = DefaultKitKey(note)) m_kit[static_cast<uint16_t>(key)] = static_cast<uint8_t>(note);
    }
}

void CPcMidiKeyboard::SetKit(const std::vector<std::pair<uint16_t, uint8_t>>& entries) {
    m_kit.clear();
    // The mask keeps the note within a MIDI data byte: 200 becomes 72.
    for (const auto& [key, note] : entries) m_kit[key] = static_cast<uint8_t>(note & 0x7F);
}

int CPcMidiKeyboard::FindNote(uint16_t keyCode) const {
    const auto it = m_kit.find(keyCode);
    return it != m_kit.end() ? it->second : -1;
}

void CPcMidiKeyboard::StartKitPlay(int mode) {
    m_active = true;
    m_mode = mode;
    m_outputIndex = m_ports != nullptr ? m_ports->GetFirstOutputDevice() : -1;
}

uint16_t CPcMidiKeyboard::MakeKeyCode(int virtualKey, bool shift, bool ctrl) {
    // Z (0x5A) with Shift gives 0x405A, a different entry from plain Z.
    return static_cast<uint16_t>((virtualKey & 0x3FFF) | (shift ? kShift : 0) | (ctrl ? kCtrl : 0));
}

uint32_t CPcMidiKeyboard::KeyDown(int virtualKey, uint32_t flags, bool shift, bool ctrl) {
    // An automatic repeat would strike the held note again.
    if (!m_active || (flags & kRepeatFlag) != 0) return 0;
    return Play(MakeKeyCode(virtualKey, shift, ctrl), true);
}

uint32_t CPcMidiKeyboard::KeyUp(int virtualKey, bool shift, bool ctrl) {
    if (!m_active) return 0;
    return Play(MakeKeyCode(virtualKey, shift, ctrl), false);
}

bool CPcMidiKeyboard::PreTranslateKey(bool keyDown, int virtualKey, bool autoRepeat, bool shift, bool ctrl) {
    if (!m_active || m_mode != 1 || virtualKey == kVirtualKeySpace) return false;
    if (keyDown) {
        KeyDown(virtualKey, autoRepeat ? kRepeatFlag : 0, shift, ctrl);
    } else {
        KeyUp(virtualKey, shift, ctrl);
    }
    // Taken even when the kit has no note for the key or the press is a repeat.
    return true;
}

uint32_t CPcMidiKeyboard::Play(uint16_t keyCode, bool on) {
    const int note = FindNote(keyCode);
    if (note < 0) return 0;
    // Channel 0 until the mode places it.
    uint32_t message = (on ? kNoteOn : kNoteOff) | uint32_t(note) << 8 | uint32_t(kVelocity) << 16;
    uint32_t word = 0;
    if (m_mode == 1) {
        // Channel 10: bits 1 and 2 of the status cleared, bits 0 and 3 set.
        message = (message & ~0x06u) | 0x09u;
        word = engine_word::PackEngineWord24(engine_word::kDrumKitNote, int(message));
    } else {
        if (m_ports == nullptr) return 0;
        int channel = -1;
        int port = -1;
        // The first open output with a percussion channel wins, with its lowest such channel.
        for (const CMidiOutDevice& device : m_ports->GetOutputDevices()) {
            if (!device.IsInMask(m_ports->GetOpenOutputs())) continue;
            for (int c = 0; c < 16 && channel < 0; ++c) {
                if (device.IsDrumChannel(c)) channel = c;
            }
            if (channel >= 0) {
                port = device.GetIndex();
                break;
            }
        }
        if (channel < 0) return 0;
        // The port goes into bits 24-30: note 35 on channel 9 of port 2 gives 0x02552399.
        word = (message & ~0x0Fu) | uint32_t(channel) | uint32_t(port & 0x7F) << 24;
    }
    // Without an output found at the start, the notes go to the MIDI Mapper's port.
    const uint32_t mask = m_outputIndex >= 0 ? 1u << m_outputIndex : 1u;
    if (m_playback != nullptr) m_playback->SendEngineMessage(word, mask);
    return word;
}
