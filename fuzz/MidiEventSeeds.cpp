// Writes the seeds of fuzz_midi_events with the events' own writers: fuzz_midi_event_seeds <corpus folder>.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "midi/files/MidiByteBuffer.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/events/MidiSysExEvents.h"

namespace {

// Writes one event into a buffer bound to the target path, then saves the buffer. The && keeps
// SaveToFile from being called when the event reports that it could not be written.
bool Save(const std::string& folder, const std::string& name, const CMidiTrackEvent& event) {
    CMidiByteBuffer buffer(folder + "/" + name);
    return event.WriteToFile(buffer, 0) && buffer.SaveToFile(true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_midi_event_seeds <corpus folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Collects the results with &=, so every seed is tried and a single failure still gives exit
    // code 1.
    bool ok = true;
    CMidiNote note(0);
    note.SetPitch(60);
    note.SetVelocity(100);
    ok &= Save(folder, "note", note);
    CMidiControlEvent control(0);
    control.SetController(7);
    control.SetCoarseValue(100);
    ok &= Save(folder, "control", control);
    CMidiProgramChange program(0);
    program.SetProgram(5);
    ok &= Save(folder, "program", program);
    CMidiPitchBend bend(0);
    bend.SetValue(-100);
    ok &= Save(folder, "bend", bend);
    CMidiKeyPressure key(0);
    key.SetPitch(64);
    key.SetPressure(30);
    ok &= Save(folder, "key_pressure", key);
    CMidiChannelPressure pressure(0);
    pressure.SetPressure(20);
    ok &= Save(folder, "channel_pressure", pressure);
    CMidiTempo tempo(0);
    // The tempo, like the time signature below, is saved with the values its constructor gives it.
    ok &= Save(folder, "tempo", tempo);
    CMidiTimeSignature signature(0);
    ok &= Save(folder, "time_signature", signature);
    CMidiMetaKeySignature keySignature(0);
    keySignature.SetKey(-3);
    keySignature.SetMode(1);
    ok &= Save(folder, "key_signature", keySignature);
    CMidiMetaNumber number(0, CMidiMetaEvent::kTypeNumber);
    // 258 is 0x0102, so it does not fit in one byte and its two bytes differ, which makes their
    // order visible in the seed.
    number.SetValue(258);
    ok &= Save(folder, "number", number);
    CMidiMetaText text(0, 0x06);
    text.SetText("Verse");
    ok &= Save(folder, "marker", text);
    CMidiMetaSMPTE smpte(0);
    // Five different values, so that swapped fields would show.
    smpte.SetOffset(1, 2, 3, 4, 5);
    ok &= Save(folder, "smpte", smpte);
    CMidiMetaData raw(0, 0x7F);
    // The zero in the middle makes this data that cannot be handled as a zero-terminated string.
    raw.SetData({0x41, 0x00, 0x7F});
    ok &= Save(folder, "raw", raw);
    // The temporary lives until the call has returned, which is long enough for Save's reference.
    ok &= Save(folder, "end_of_track", CMidiMetaEOT(0));
    CMidiSysExEvent sysex(0);
    // The data ends with the closing 0xF7 but does not contain the opening 0xF0.
    sysex.SetData({0x7E, 0x7F, 0x09, 0x01, 0xF7});
    ok &= Save(folder, "sysex", sysex);
    CMidiSysCommon common(0, 0xF3);
    // Unlike the SysEx data above, this data repeats the status byte 0xF3 in front of the song
    // number.
    common.SetData({0xF3, 0x05});
    ok &= Save(folder, "song_select", common);
    return ok ? 0 : 1;
}
