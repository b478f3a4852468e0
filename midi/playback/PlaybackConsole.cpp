/*
 * Turns gestures on the console's strips and general controls into changes of a CMidi and its
 * instruments, through free functions whose one piece of shared state is the notification sink. An
 * edit limits its input, changes the model or the instrument and, where the model is playing,
 * passes the result on to the engine. Session and port manager are looked up anew through the
 * document's playback engine and may be null, so callers test them before use. Where an edit can
 * disturb sounding notes, they are ended before the instrument's new setup is sent.
 */
#include "midi/playback/PlaybackConsole.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <tuple>

#include "edit/UndoTransaction.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiInstrumentHost.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/instruments/MidiInstrumentOps.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/instruments/MidiPlaybackEngine.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiPlaybackSession.h"
#include "midi/playback/MidiPortManager.h"
#include "midi/playback/PlaybackEngine.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace playback_console {

namespace {

constexpr int kControllerVolume = 7;
constexpr int kControllerPan = 10;
constexpr int kMinTempo = 20;
constexpr int kMaxTempo = 300;

// The function-local static is built on first use, and SetNotifySink and Notify share it through
// the returned reference. It starts as an empty std::function, which Notify reads as "no sink".
TNotifySink& Sink() {
    static TNotifySink sink;
    return sink;
}

// Null when the document's engine is not a CMidiPlayback or when it answers no session. The
// const_cast lets read-only queries such as GetTempo and GetPosition use the same lookup as the
// edits.
CMidiPlaybackSession* SessionOf(const CMidi& midi) {
    auto* playback = dynamic_cast<CMidiPlayback*>(&PlaybackEngineOf(midi.GetDocument()));
    return playback != nullptr ? playback->GetSession(const_cast<CMidi*>(&midi), false) : nullptr;
}

CMidiPortManager* PortsOf(const CMidi& midi) {
    auto* playback = dynamic_cast<CMidiPlayback*>(&PlaybackEngineOf(midi.GetDocument()));
    return playback != nullptr ? playback->GetPortManager() : nullptr;
}

// The instruments of the list that events play on.
std::vector<CMidiInstrument*> InstrumentsInUse(const CMidi& midi) {
    std::vector<CMidiInstrument*> used;
    const CMidiInstrumentList* list = midi.GetInstrumentList();
    if (list == nullptr) return used;
    for (int i = 0; i < list->GetCount(); ++i) {
        // An instrument without events is left out, so the loops over this result neither mute it
        // nor send to it. A model without a list gives an empty result.
        if (list->GetAt(i)->GetEventCount() > 0) used.push_back(list->GetAt(i));
    }
    return used;
}

// While playing: every muted instrument in use falls silent and the engine learns its state.
void SilenceMuted(const CMidi& midi) {
    for (CMidiInstrument* other : InstrumentsInUse(midi)) {
        if (!other->IsMuted()) continue;
        other->SendAllNotesOff();
        other->SendMuteState();
    }
}

// Tuples compare from the left, so the leading 0 or 1 puts staff-bound instruments before all
// unbound ones. An unbound instrument on device 2, channel 5 gives {1, 2, 5, 0} and comes after
// {0, 7, 3, 1}, however large the part index of the latter is.
std::tuple<int, int, int, int> StripKey(const CMidiInstrument& instrument) {
    int32_t slot = 0;
    const CStaff* staff = instrument.GetStaffBinding(&slot);
    if (staff == nullptr) return {1, instrument.GetDevice(), instrument.GetChannel(), 0};
    const CPart* part = staff->GetPart();
    return {0, part != nullptr ? part->GetIndex() : 0, staff->GetIndex(), slot};
}

// The shared body of ScrollVolume and ScrollPan. A playing model takes each new value straight
// into the instrument and its setup, with no undo step and no view notification. A stopped one
// takes it only for the storing scroll codes.
int ScrollController(CMidi& midi, CMidiInstrument& instrument, int code, int position, int controller) {
    const bool volume = controller == kControllerVolume;
    const int value = ScrollValue(volume ? instrument.GetVolume() : instrument.GetPan(), code, position);
    if (midi.IsPlaying()) {
        volume ? instrument.SetVolume(value) : instrument.SetPan(value);
        instrument.SendSetup();
        return value;
    }
    // A page step or a thumb still being dragged ends here while stopped: the caller gets the
    // value to show, and the instrument stays as it was. kEndScroll does go on, and since
    // ScrollValue leaves the value alone for it, the present level is stored.
    if (!IsStoringScrollCode(code)) return value;
    CUndoTransaction* transaction = midi.GetUndoManager();
    if (transaction != nullptr && transaction->IsRecording()) {
        // One step: the control change at the start and the instrument's own value, both of which
        // undo gives back.
        transaction->Begin(kStepChangeControllerValue);
        // The 7-bit value is placed in the upper half of a 14-bit controller value: 100 becomes
        // 100 << 7 = 12800.
        instrument.SetControllerAt(*transaction, 0, controller, (value & 0x7F) << 7);
        transaction->Add(std::make_unique<COpMidiInstrumentLevel>(&midi, instrument.GetId(), volume, value, true));
        transaction->Commit();
    } else {
        // Without a recording transaction no step is opened, so the level is set directly here
        // instead of through the COpMidiInstrumentLevel operation of the other branch.
        if (transaction != nullptr) instrument.SetControllerAt(*transaction, 0, controller, (value & 0x7F) << 7);
        volume ? instrument.SetVolume(value) : instrument.SetPan(value);
    }
    instrument.SendSetup();
    midi.NotifyViews(0, nullptr);
    return value;
}

}  // namespace

std::vector<TStrip> BuildStrips(const CMidi& midi) {
    std::vector<TStrip> strips;
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart* part = midi.GetPart(p);
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            if (track == nullptr) continue;
            std::vector<CMidiInstrument*> instruments;
            // The use map may hold entries whose count has dropped to zero; these get no strip.
            for (const auto& [instrument, count] : track->GetInstrumentUses()) {
                if (count > 0 && instrument != nullptr) instruments.push_back(instrument);
            }
            // Being stable, the sort leaves instruments with equal keys in the order in which the
            // track's uses listed them.
            std::stable_sort(instruments.begin(), instruments.end(),
                             [](const CMidiInstrument* a, const CMidiInstrument* b) { return StripKey(*a) < StripKey(*b); });
            for (CMidiInstrument* instrument : instruments) strips.push_back({track, instrument});
        }
    }
    return strips;
}

std::string StripNumber(const CMidi& midi, const CMidiTrack& track) {
    const CMidiPart* part = track.GetPart();
    const int index = part != nullptr ? part->GetTrackIndex(&track) : 0;
    if (midi.GetPartCount() < 3) return std::to_string(index);
    return std::to_string(midi.GetPartIndex(part) + 1) + ":" + std::to_string(index);
}

// Each step stops at the ends of 0..127 as long as `value` starts inside that range, since only
// the thumb positions are clamped on both sides. A page left from 64 gives 54 and from 7 gives 0;
// a page right from 120 gives 127.
int ScrollValue(int value, int code, int position) {
    switch (code) {
    case kLineLeft: return std::max(0, value - 1);
    case kLineRight: return std::min(127, value + 1);
    case kPageLeft: return value - std::min(value, 10);
    case kPageRight: return value + std::min(127 - value, 10);
    case kThumbPosition:
    case kThumbTrack: return std::clamp(position, 0, 127);
    case kLeft: return 0;
    case kRight: return 127;
    default: return value;
    }
}

bool IsStoringScrollCode(int code) {
    return code == kLineLeft || code == kLineRight || code == kThumbPosition || code == kEndScroll;
}

void SetMute(CMidi& midi, CMidiInstrument& instrument, bool mute) {
    instrument.SetMute(mute);
    CMidiInstrumentList* list = instrument.GetList();
    if (const CMidiInstrument* solo = list != nullptr ? list->GetSolo() : nullptr) {
        // Device and channel are noted before the solo is lifted, because the loop below needs
        // them to tell which instruments shared the solo's output.
        const int device = solo->GetDevice();
        const int channel = solo->GetChannel();
        list->SetSolo(nullptr);
        for (CMidiInstrument* other : InstrumentsInUse(midi)) {
            // Instruments on the solo's own device and channel are passed over and keep the mute
            // state they have by now.
            if (other->GetDevice() != device || other->GetChannel() != channel) other->SetMute(true);
        }
        // The loop may just have muted this instrument too, so the requested state is set a second
        // time to win over it.
        instrument.SetMute(mute);
    }
    if (!midi.IsPlaying()) return;
    SilenceMuted(midi);
    // Sent after SilenceMuted, and only when the instrument can be heard; a muted one has had its
    // mute state sent there.
    if (!instrument.IsMuted()) instrument.SendSetup();
}

void SetSolo(CMidi& midi, CMidiInstrument& instrument, bool solo) {
    instrument.SetSolo(solo);
    if (!midi.IsPlaying()) return;
    SilenceMuted(midi);
    // Ending a solo can make other instruments audible again, so each unmuted one in use gets its
    // setup. Starting one needs only the silencing above and the instrument's own setup below.
    if (!solo) {
        for (CMidiInstrument* other : InstrumentsInUse(midi)) {
            if (other != &instrument && !other->IsMuted()) other->SendSetup();
        }
    }
    if (!instrument.IsMuted()) instrument.SendSetup();
}

int ScrollVolume(CMidi& midi, CMidiInstrument& instrument, int code, int position) {
    return ScrollController(midi, instrument, code, position, kControllerVolume);
}

int ScrollPan(CMidi& midi, CMidiInstrument& instrument, int code, int position) {
    return ScrollController(midi, instrument, code, position, kControllerPan);
}

void SetTransposition(CMidi& midi, CMidiInstrument& instrument, int semitones) {
    instrument.SetTransposition(std::clamp(semitones, -24, 24));
    if (!midi.IsPlaying()) return;
    instrument.SendAllNotesOff();
    instrument.SendSetup();
}

bool MoveInstrument(CMidi& midi, CMidiInstrument& instrument, const std::vector<CMidiOutDevice>& outputs, int device,
                    int channel) {
    // All arguments are checked before anything is touched, which is what lets a false result mean
    // that nothing changed. An empty output list refuses every device.
    if (device < 0 || device >= static_cast<int>(outputs.size()) || channel < 0 || channel > 15) return false;
    const bool playing = midi.IsPlaying();
    const int oldDevice = instrument.GetDevice();
    const int oldChannel = instrument.GetChannel();
    const bool moves = oldDevice != device || oldChannel != channel;
    // What was fed ahead on the old channel: the engine re-routes it to the new one, unless another
    // instrument in use plays there too, whose notes must stay; then it is fed again.
    bool feedAgain = false;
    if (playing && moves) {
        for (const CMidiInstrument* other : InstrumentsInUse(midi)) {
            feedAgain |= other != &instrument && other->GetDevice() == oldDevice && other->GetChannel() == oldChannel;
        }
        IMidiPlaybackEngine& engine = PlaybackEngineOf(midi.GetDocument());
        // The message is skipped when another instrument shares the old channel, since a re-route
        // works on a whole port and channel and would carry that instrument's notes along.
        if (!feedAgain && engine.HasPlaybackWindow()) {
            using namespace engine_word;
            engine.SendEngineMessage(PackEngineWord(kMovePortChannel, int(PackPortChannel(oldDevice, oldChannel)),
                                                   int(PackPortChannel(device, channel))),
                                     0);
        }
    }
    // Must come before SetDevice and SetChannel, while the instrument still holds the channel its
    // notes are sounding on.
    if (playing) instrument.SendAllNotesOff();
    instrument.SetPercussion(outputs[static_cast<size_t>(device)].IsDrumChannel(channel));
    instrument.SetDevice(device);
    instrument.SetChannel(static_cast<uint8_t>(channel));
    if (CMidiPortManager* ports = PortsOf(midi)) ports->MoveOccupant(instrument);
    midi.ServeInstrumentsInUse();
    if (playing) {
        instrument.SendSetup();
        if (CMidiPlaybackSession* session = SessionOf(midi); session != nullptr && feedAgain) {
            // Setting the session to its own current time leaves the position where it is; the aim
            // is the feeding again. A negative time is raised to 0.
            session->SetPosition(std::max<int32_t>(0, session->GetCurrentTime()));
        }
    }
    return true;
}

bool AssignDefaultChannels(CMidi& midi) {
    // Read before Stop, which ends the playing state that decides about the restart below. The
    // ports are reassigned and the devices reset between stopping and playing again.
    const bool playing = midi.IsPlaying();
    midi.Stop();
    const bool assigned = PlaybackEngineOf(midi.GetDocument()).ReassignPorts(&midi);
    if (CMidiPlaybackSession* session = SessionOf(midi)) session->ResetDevices();
    if (playing) midi.Play();
    return assigned;
}

void SetInstrumentLock(CMidi& midi, CMidiInstrument& instrument, bool lock) {
    instrument.SetFixedAssignment(lock);
    // Works in one direction only: locking a single strip never sets the lock of the model.
    if (!lock && midi.GetAssignmentLock()) midi.SetAssignmentLock(false);
}

namespace {

// The size test must come first, because this form of std::equal reads as many characters from b
// as a has. The casts keep std::tolower from getting a negative char, for which it is undefined.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Visits staves in part order, then staff order, passing over null parts, staff managers and
// staves. The visitor is taken by value, so a lambda that gathers results has to capture them by
// reference.
template <class TVisit>
void ForEachStaff(CScore& score, TVisit visit) {
    for (int32_t p = 0; p < score.GetPartCount(); ++p) {
        CSystemManager* staves = score.GetPart(p) != nullptr ? score.GetPart(p)->GetSystemManager() : nullptr;
        for (int32_t s = 0; staves != nullptr && s < staves->GetStaffCount(); ++s) {
            if (CStaff* staff = staves->GetStaff(s)) visit(*staff);
        }
    }
}

}  // namespace

std::vector<std::string> PartNames(const CMidi& midi) {
    std::vector<std::string> names;
    CScore* score = midi.GetScore();
    if (score == nullptr) return names;
    ForEachStaff(*score, [&names](CStaff& staff) {
        if (staff.GetRawName().empty()) return;
        const std::string name = staff.GetName();
        // Only staff names are compared with what is already listed, and with case. Template names
        // are appended untested, so a staff named like a template appears twice.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    });
    const CInstrumentTemplateTable& templates = score->GetInstrumentTemplates();
    for (int i = 0; i < templates.GetCount(); ++i) names.push_back(templates.GetName(i));
    return names;
}

// Looks the typed text up among the templates first and among the staves only if no template
// matches; the first match wins in both. Text that matches neither simply becomes the track's
// name.
bool ChangePartName(CMidi& midi, CMidiTrack& track, const std::string& typed) {
    CStaff* staff = track.GetStaff();
    CScore* score = midi.GetScore();
    CUndoTransaction* transaction = midi.GetUndoManager();
    IMidiInstrumentHost* host = midi.GetDocument();
    // Every condition is tested before Begin, so a refusal leaves no open transaction. The
    // comparison with the present name is exact, which lets a change of case alone go through.
    if (staff == nullptr || score == nullptr || transaction == nullptr || host == nullptr || typed == track.GetName()) {
        return false;
    }
    std::string name = typed;
    transaction->Begin(kStepChangeStaffName);
    const CInstrumentTemplateTable& templates = score->GetInstrumentTemplates();
    int chosen = -1;
    for (int i = 0; i < templates.GetCount() && chosen < 0; ++i) {
        if (SameIgnoringCase(templates.GetName(i), typed)) chosen = i;
    }
    CStaff* other = nullptr;
    if (chosen < 0) {
        ForEachStaff(*score, [&](CStaff& each) {
            if (other == nullptr && SameIgnoringCase(each.GetName(), typed)) other = &each;
        });
    }
    if (chosen >= 0) {
        // The template's own spelling replaces the typed one. For a staff match the typed spelling
        // stays.
        name = templates.GetName(chosen);
        staff->ApplyTemplate(transaction, chosen);
        const TInstrumentTemplate* definition = templates.GetTemplate(chosen);
        for (int32_t voice = 0; voice < 4; ++voice) {
            if (definition != nullptr) staff->ChangeVoiceInstrument(transaction, voice, static_cast<uint8_t>(definition->program));
            if (CMidiInstrument* instrument = host->GetVoiceInstrument(*staff, voice)) {
                instrument->SetTransposition(CMidiInstrument::kDefinitionTransposition);
                instrument->SetCurrentProgram(255);
            }
        }
    } else if (other != nullptr && other != staff) {
        for (int32_t voice = 0; voice < 4; ++voice) {
            staff->ChangeVoiceInstrument(transaction, voice, other->GetVoiceProgram(voice));
            CMidiInstrument* mine = host->GetVoiceInstrument(*staff, voice);
            const CMidiInstrument* theirs = host->GetVoiceInstrument(*other, voice);
            if (mine != nullptr && theirs != nullptr) mine->SetTransposition(theirs->GetRawTransposition());
        }
    }
    track.SetName(*transaction, name);
    transaction->Commit();
    return true;
}

void SetProgram(CMidi& midi, CMidiInstrument& instrument, CMidiTrack* track, int program) {
    program = std::clamp(program, 0, 127);
    if (CUndoTransaction* transaction = midi.GetUndoManager()) instrument.ChangeProgram(*transaction, program);
    midi.ServeInstrumentsInUse();
    if (midi.IsPlaying()) {
        // Set before SendSetup, so the instrument already holds the new program when its setup
        // goes out.
        instrument.SetCurrentProgram(static_cast<uint8_t>(program));
        instrument.SendAllNotesOff();
        instrument.SendSetup();
    } else {
        // A stopped model drops the remembered program and, if a track is given, has it worked out
        // afresh from that track at tick 0.
        instrument.SetCurrentProgram(CMidiInstrument::kNoCurrentProgram);
        if (track != nullptr) instrument.RefreshCurrentProgram(track, 0);
    }
    midi.NotifyViews(0, nullptr);
}

int SetGeneralTransposition(CMidi& midi, int semitones) {
    midi.SetTransposition(semitones);
    IMidiPlaybackEngine& engine = PlaybackEngineOf(midi.GetDocument());
    if (engine.HasPlaybackWindow()) {
        // The -1 fills the port and channel field with ones, the value 0xFFF that the engine's
        // Command takes as "all channels". The transposition is read back from the model, so the
        // engine gets what the model accepted rather than what was asked for.
        engine.SendEngineMessage(engine_word::PackEngineWord(engine_word::kTransposition, -1, midi.GetTransposition()), 0);
    }
    return midi.GetTransposition();
}

// Answers the limited value whether or not a session is there to take it: 400 gives 300.
int SetTempo(CMidi& midi, int beatsPerMinute) {
    const int tempo = std::clamp(beatsPerMinute, kMinTempo, kMaxTempo);
    if (CMidiPlaybackSession* session = SessionOf(midi)) session->SetUserTempo(tempo);
    return tempo;
}

int GetTempo(const CMidi& midi) {
    int32_t micros = 500'000;
    if (const CMidiPlaybackSession* session = SessionOf(midi)) {
        micros = session->GetTempo();
    } else if (const CMidiTempo* tempo = midi.GetDefaultTempo()) {
        micros = tempo->GetTempo();
    }
    // Adding half the divisor rounds to the nearest whole beat: 428,572 microseconds per quarter
    // give 140, where plain division would cut 139.9997 to 139. The test also keeps a zero tempo
    // out of the division.
    return micros > 0 ? int((60'000'000LL + micros / 2) / micros) : 120;
}

int32_t GetPosition(const CMidi& midi) {
    if (const CMidiPlaybackSession* session = SessionOf(midi)) return std::max<int32_t>(0, session->GetCurrentTime());
    return std::max<int32_t>(0, midi.GetPlayRangeStartTick());
}

void SetPosition(CMidi& midi, int32_t tick) {
    auto* playback = dynamic_cast<CMidiPlayback*>(&PlaybackEngineOf(midi.GetDocument()));
    if (playback == nullptr) return;
    if (CMidiPlaybackSession* session = playback->GetSession(&midi, true)) session->SetPosition(tick);
}

std::string FormatMeasureBeat(const CMidi& midi, int32_t tick) {
    int32_t measure = 0;
    int32_t beat = 0;
    int32_t rest = 0;
    midi.TickToPosition(tick, measure, beat, rest);
    // Both numbers count from 0 in the model, so its first beat shows as "1:1". The ticks left
    // over within the beat are dropped.
    return std::to_string(measure + 1) + ":" + std::to_string(beat + 1);
}

int GetPortVolumePercent(const CMidi& midi, int port, uint32_t openOutputs) {
    uint32_t largest = 0;
    for (int device = 0; device < CMidi::kDeviceCount; ++device) {
        // With a negative port, bit n of openOutputs chooses device n; otherwise the mask is
        // ignored. If no device is chosen the result is 0.
        const bool chosen = port < 0 ? (openOutputs >> device & 1) != 0 : device == port;
        if (!chosen) continue;
        // The louder side, and over several devices the loudest device, stands for the whole
        // group.
        largest = std::max({largest, midi.GetLeftVolume(device), midi.GetRightVolume(device)});
    }
    // Rounds to the nearest percent, which undoes the truncation in SetPortVolumePercent: 50
    // percent is stored as 32767 and reads back as 50.
    return int((largest * 100 + 65535 / 2) / 65535);
}

void SetPortVolumePercent(CMidi& midi, int port, uint32_t openOutputs, int percent) {
    percent = std::clamp(percent, 0, 100);
    const auto volume = static_cast<uint16_t>(percent * 65535 / 100);
    IMidiPlaybackEngine& engine = PlaybackEngineOf(midi.GetDocument());
    for (int device = 0; device < CMidi::kDeviceCount; ++device) {
        const bool chosen = port < 0 ? (openOutputs >> device & 1) != 0 : device == port;
        if (!chosen) continue;
        midi.SetLeftVolume(device, volume);
        midi.SetRightVolume(device, volume);
        if (engine.HasPlaybackWindow()) {
            // The model keeps the 16-bit level, but the engine gets the plain percentage, with
            // which it scales note-on velocities.
            engine.SendEngineMessage(engine_word::PackEngineWordPort(engine_word::kVolumePercent, device, percent), 0);
        }
    }
}

// An empty sink detaches the listener, after which Notify answers false again.
void SetNotifySink(TNotifySink sink) { Sink() = std::move(sink); }

bool Notify(const CMidi* midi, int code) {
    if (!Sink()) return false;
    Sink()(midi, code);
    return true;
}

}  // namespace playback_console
