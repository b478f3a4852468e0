// Writes the seeds of fuzz_midi_read with the MIDI file writer: documents with every event kind as
// format 0 and format 1 files, and copies of them in a RIFF "RMID" form:
// fuzz_midi_file_seeds <corpus folder>.
#include <cstdio>
#include <string>
#include <vector>

#include "edit/ObjectIdCounter.h"
#include "midi/model/Midi.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/StandaloneMidiDocument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/events/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/events/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

namespace {

// Creates an event with a fresh id from the measure's root, passes any further arguments to its
// constructor and hands it to the measure. The measure must therefore already belong to a track
// with a root. Start and end are both set to tick, so a note has no length until SetNoteDuration
// is called. The returned pointer is not owned by the caller.
template <class TEvent, class... TArgs>
TEvent* Add(CMidiMeasure* measure, int32_t tick, TArgs... args) {
    auto event = std::make_unique<TEvent>(measure->GetTrack()->GetRoot()->NewObjectId(), args...);
    event->SetTimes(tick, tick);
    return static_cast<TEvent*>(measure->AddEvent(std::move(event)));
}

// A part of the fixed track and two more over three systems: every event kind, a note tied over a
// barline, a second part's fixed track with a note.
void Fill(CStandaloneMidiDocument& doc) {
    CMidi& root = doc.root;
    CMidiPart* part = root.CreatePart(0);
    // Slot 0 is the part's fixed track, so the two tracks appended here become 1 and 2. They are
    // added before the systems, whose measure slots are later addressed by these track numbers.
    for (int t = 0; t < 2; ++t) part->AppendTrack(std::make_unique<CMidiTrack>(root.NewObjectId(), part, false));
    for (int s = 0; s < 3; ++s) part->AppendSystem(true);
    // The instruments are created in the document's list, and events refer to them by plain
    // pointer.
    CMidiInstrument* piano = doc.list.CreateInstrument();
    piano->SetChannel(0);
    piano->SetProgram(0);
    CMidiInstrument* drums = doc.list.CreateInstrument();
    // Channels count from 0 here, so 9 is the tenth channel, the percussion channel of General
    // MIDI.
    drums->SetChannel(9);
    drums->SetProgram(0);
    CMidiMeasure* fixed = part->GetSystem(0)->GetMeasureSlot(0);
    Add<CMidiTrackNameText>(fixed, 0)->SetText("Conductor");
    // In MIDI's microseconds per quarter note this is 60000000 / 400000 = 150 beats a minute.
    Add<CMidiTempo>(fixed, 0)->SetTempo(400000);
    Add<CMidiMetaKeySignature>(fixed, 0)->SetKey(-3);
    Add<CMidiMetaSMPTE>(fixed, 0)->SetOffset(1, 2, 3, 4, 5);
    Add<CMidiMetaNumber>(fixed, 0, CMidiMetaEvent::kTypeNumber)->SetValue(7);
    Add<CMidiMetaData>(fixed, 0, 0x7F)->SetData({0, 0x41, 1});
    Add<CMidiMetaText>(fixed, 100, 0x06)->SetText("Marker");
    Add<CMidiTimeSignature>(part->GetSystem(1)->GetMeasureSlot(0), 0);
    // Called after the time signature event has been placed in the same system.
    part->GetSystem(1)->ApplyTimeSignature(3, 4, 24, 8);
    CMidiMeasure* first = part->GetSystem(0)->GetMeasureSlot(1);
    auto* name = Add<CMidiInstrumentNameText>(first, 0);
    name->SetText("Piano");
    name->SetInstrument(piano);
    auto* program = Add<CMidiProgramChange>(first, 0);
    program->SetInstrument(piano);
    program->SetProgram(0);
    auto* control = Add<CMidiControlEvent>(first, 0);
    control->SetController(7);
    control->SetCoarseValue(100);
    control->SetInstrument(piano);
    auto* bend = Add<CMidiPitchBend>(first, 10);
    // The lowest value of a 14-bit bend, 8192 below the centre.
    bend->SetValue(-8192);
    bend->SetInstrument(piano);
    auto* pressure = Add<CMidiChannelPressure>(first, 20);
    pressure->SetPressure(30);
    pressure->SetInstrument(piano);
    auto* key = Add<CMidiKeyPressure>(first, 20);
    key->SetPitch(60);
    key->SetPressure(40);
    key->SetInstrument(piano);
    Add<CMidiSysExEvent>(first, 30)->SetData({0x7E, 0x7F, 0x09, 0x01, 0xF7});
    Add<CMidiSysCommon>(first, 30, 0xF3)->SetData({0xF3, 5});
    Add<CMidiLyricText>(first, 40)->SetText("la");
    auto* note = Add<CMidiNote>(first, 400);
    note->SetPitch(64);
    note->SetVelocity(90);
    note->SetInstrument(piano);
    // From tick 400 a length of 200 runs to 600, which carries this note over the barline. The
    // length is set through the track, after the note has been added to one of its measures.
    part->GetTrack(1)->SetNoteDuration(note, 200);
    CMidiMeasure* second = part->GetSystem(1)->GetMeasureSlot(2);
    // Four hits at ticks 0, 60, 120 and 180 with pitches 36 to 39; each lasts 30, so a gap of 30
    // follows before the next.
    for (int i = 0; i < 4; ++i) {
        auto* hit = Add<CMidiNote>(second, i * 60);
        hit->SetPitch(36 + i);
        hit->SetInstrument(drums);
        part->GetTrack(2)->SetNoteDuration(hit, 30);
    }
    // Done once the notes are in place, with the end of the last system as the end of both
    // appended tracks.
    for (int t = 1; t < 3; ++t) part->GetTrack(t)->PlaceEndOfTrack(part->GetSystem(2)->GetEndTick());
    // This part gets no appended tracks, so its note sits in the fixed track, slot 0.
    CMidiPart* other = root.CreatePart(1);
    other->AppendSystem(true);
    auto* lone = Add<CMidiNote>(other->GetSystem(0)->GetMeasureSlot(0), 0);
    lone->SetInstrument(piano);
    other->GetTrack(0)->SetNoteDuration(lone, 120);
}

// fclose is called even after a short write, and its result counts as well, because buffered bytes
// may reach the disk only then. An empty vector gives an empty file and true.
bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Wraps a MIDI file as RIFF: the form type RMID, a three-byte LIST chunk that a reader has to step
// over, then the data chunk with the file unchanged.
std::vector<uint8_t> Rmid(const std::vector<uint8_t>& smf) {
    // Appends the low 32 bits with the lowest byte first: 300 becomes 2C 01 00 00.
    auto le32 = [](std::vector<uint8_t>& out, size_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size counts all that follows it: 4 for the form type, 8 + 3 for LIST, and 8 plus
    // the file for data. A file of 100 bytes gives 123, and 131 bytes in all with the first 8.
    le32(out, 4 + 8 + 3 + 8 + smf.size());
    for (char c : std::string("RMIDLIST")) out.push_back(static_cast<uint8_t>(c));
    le32(out, 3);
    out.insert(out.end(), {'a', 'b', 'c'});
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    le32(out, smf.size());
    out.insert(out.end(), smf.begin(), smf.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_midi_file_seeds <corpus folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    // Each format gets a newly filled document, so nothing carries over from one writer to the
    // next.
    for (int format : {0, 1}) {
        CStandaloneMidiDocument doc;
        Fill(doc);
        doc.root.SetSmfFormat(format);
        CMidiFileWriter writer(doc.root);
        ok &= writer.Build(false);
        // Copied only after Build, which produces the bytes; both the plain and the RIFF seed are
        // made from this copy.
        const std::vector<uint8_t> smf(writer.GetData(), writer.GetData() + writer.GetSize());
        const std::string name = "every_kind_format" + std::to_string(format);
        ok &= Save(folder + "/" + name + ".mid", smf);
        ok &= Save(folder + "/" + name + ".rmi", Rmid(smf));
    }
    return ok ? 0 : 1;
}
