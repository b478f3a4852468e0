/*
 * Links the score to its MIDI partner and hands it the device volumes.
 */
#include "score/containers/MidiPartners.h"
#include "score/containers/MidiSyncObject.h"
#include "score/containers/Score.h"

void CScore::AttachMidi(CMidiSyncObject* model, bool link) {
    if (model == GetMidiPartner()) return;
    if (!link) return;
    Link(model);
    if (IMidiScorePartner* midi = GetMidi()) midi->AttachScore(this);
}

// The cast gives null both without a partner and for one that lacks this interface, so callers
// test the result.
IMidiScorePartner* CScore::GetMidi() const { return dynamic_cast<IMidiScorePartner*>(GetMidiPartner()); }

void CScore::ApplyDeviceVolumesToMidi() {
    IMidiScorePartner* midi = GetMidi();
    if (midi == nullptr) return;
    for (int device = 0; device < kDeviceCount; ++device) {
        midi->SetDeviceVolume(0, device, GetDeviceVolume(0, device));
        midi->SetDeviceVolume(1, device, GetDeviceVolume(1, device));
    }
}
