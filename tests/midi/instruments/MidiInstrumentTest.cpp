/*
 * Tests a single instrument: which values are its own, which it takes from the definition of the
 * staff it is bound to, and what it tells the engine. The fixture supplies three templates and a
 * staff set to the cello, and the fake document ties the staff's voices to instruments. Most
 * checks compare a raw getter, which shows the stored value, with the plain getter, which resolves
 * it through the binding. Messages and settings reach the recording engine, whose logs are
 * compared entry by entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/instruments/MidiInstrument.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using qvtest::TFakeDocument;
using qvtest::TRecordingEngine;

// A document whose template 1 is a cello (program 42, one octave down) and template 2 a drum kit.
class MidiInstrumentTest : public ::testing::Test {
protected:
    MidiInstrumentTest() {
        // The order fixes the template indices used by the tests: 0 piano, 1 cello, 2 drums. The
        // transposition is in semitones, so -12 is an octave.
        for (const auto& [name, program, transposition, drum] :
             {std::tuple{"Piano", 0, 0, 0}, std::tuple{"Cello", 42, -12, 0}, std::tuple{"Drums", 0, 0, 1}}) {
            TInstrumentTemplate* t = doc_.templates.GetTemplate(doc_.templates.AddTemplate());
            t->SetName(name);
            t->program = static_cast<int16_t>(program);
            t->transposition = static_cast<int16_t>(transposition);
            t->drum = static_cast<uint8_t>(drum);
            t->colour = 0x00AA00;
        }
        // A bound instrument without values of its own therefore starts at program 42 and
        // transposition -12.
        staff_.SetInstrumentIndex(1);
    }

    TRecordingEngine engine_;
    // Declared before the document, so the staff outlives the instruments bound to it.
    CStaff staff_{7};
    TFakeDocument doc_{&engine_};
};

TEST_F(MidiInstrumentTest, NewInstrumentsFollowTheirDefinition) {
    const CMidiInstrument plain;
    EXPECT_EQ(plain.GetId(), -1);
    // 255 for a program and 100 for a transposition are markers meaning that the definition
    // decides, not values to play.
    EXPECT_EQ(plain.GetRawProgram(), 255);
    EXPECT_EQ(plain.GetRawCurrentProgram(), 255);
    EXPECT_EQ(plain.GetChannel(), 0);
    EXPECT_EQ(plain.GetDevice(), 0);
    EXPECT_EQ(plain.GetRawTransposition(), 100);
    EXPECT_EQ(plain.GetPan(), 64);
    EXPECT_EQ(plain.GetVolume(), 100);
    EXPECT_FALSE(plain.IsMuted());
    // Starts at 0 so that the -1 checked below must have been written by the call.
    int32_t slot = 0;
    EXPECT_EQ(plain.GetStaffBinding(&slot), nullptr);
    EXPECT_EQ(slot, -1);
    // Unbound, "the definition's" values answer 0.
    EXPECT_EQ(plain.GetProgram(), 0);
    EXPECT_EQ(plain.GetTransposition(), 0);
    EXPECT_EQ(CMidiInstrument(12, &doc_.list).GetId(), 12);

    CMidiInstrument* cello = doc_.list.CreateInstrument();
    // Binding works both ways: the instrument learns its staff and voice, and the document records
    // it as that voice's instrument.
    cello->BindToStaff(&staff_, 2);
    EXPECT_EQ(doc_.voices[std::make_pair(&staff_, 2)], cello);
    EXPECT_EQ(cello->GetProgram(), 42);
    EXPECT_EQ(cello->GetCurrentProgram(), 42);
    EXPECT_EQ(cello->GetTransposition(), -12);
    EXPECT_EQ(cello->GetName(), "Cello");
    EXPECT_FALSE(cello->IsPercussion());
    EXPECT_EQ(cello->GetVoiceOrChannel(), 2);
    // A value equal to the definition's is stored as the marker 100, so the instrument goes on
    // following the definition; -24 differs and becomes its own. The engine hears the effective
    // value both times.
    cello->SetTransposition(-12);
    EXPECT_EQ(cello->GetRawTransposition(), 100);
    cello->SetTransposition(-24);
    EXPECT_EQ(cello->GetTransposition(), -24);
    EXPECT_EQ(engine_.told, (std::vector<std::string>{"transposition -12", "transposition -24"}));

    // The definition is looked up at each call, so changing the staff's template turns the bound
    // instrument into percussion without a new binding.
    staff_.SetInstrumentIndex(2);
    EXPECT_TRUE(cello->IsPercussion());
    // For a bound instrument the name is written to the staff and read back from there.
    cello->SetName("Kit");
    EXPECT_EQ(staff_.GetRawName(), "Kit");
    EXPECT_EQ(cello->GetName(), "Kit");
}

// Binding takes the staff's record of the voice: what it sets is the instrument's own, what it
// leaves to the definition still follows the definition.
TEST_F(MidiInstrumentTest, BindingTakesTheStaffsVoiceRecord) {
    TVoiceInstrument record;
    record.channel = 4;
    record.program = 71;
    record.transposition = -2;
    record.volumeSet = true;
    record.volume = 90;
    // The record must be in place before the binding below, which copies its values into the
    // instrument. Only volume is marked as set, so pan stays unset.
    staff_.SetVoiceInstrument(1, record);
    CMidiInstrument* clarinet = doc_.list.CreateInstrument();
    clarinet->BindToStaff(&staff_, 1);
    EXPECT_EQ(clarinet->GetChannel(), 4);
    EXPECT_EQ(clarinet->GetProgram(), 71);
    EXPECT_EQ(clarinet->GetTransposition(), -2);
    EXPECT_TRUE(clarinet->IsVolumeSet());
    EXPECT_EQ(clarinet->GetVolume(), 90);
    EXPECT_FALSE(clarinet->IsPanSet());

    // Voice 0 was given no record, so channel 0 and the cello's program and transposition apply.
    CMidiInstrument* cello = doc_.list.CreateInstrument();
    cello->BindToStaff(&staff_, 0);
    EXPECT_EQ(cello->GetChannel(), 0);
    EXPECT_EQ(cello->GetProgram(), 42);
    EXPECT_EQ(cello->GetTransposition(), -12);
}

TEST_F(MidiInstrumentTest, CurrentProgramGoesToThePortManager) {
    CMidiInstrument* cello = doc_.list.CreateInstrument();
    cello->BindToStaff(&staff_, 0);
    // The engine is told the resolved program: the marker 255 arrives as the cello's 42.
    cello->SetCurrentProgram(255);
    cello->SetCurrentProgram(7);
    cello->SetPan(20);
    cello->SetVolume(90);
    EXPECT_EQ(engine_.told, (std::vector<std::string>{"program 42", "program 7", "pan 20", "volume 90"}));
    EXPECT_TRUE(cello->IsPanSet());
    EXPECT_TRUE(cello->IsVolumeSet());
}

// Two instruments share an output when both device and channel agree. Solo is judged by output, so
// the second instrument on device 0, channel 3 counts as solo too, while the same channel on
// device 1 is muted.
TEST_F(MidiInstrumentTest, SoloMutesEveryOtherOutput) {
    CMidiInstrument* solo = doc_.list.CreateInstrument();
    solo->SetChannel(3);
    CMidiInstrument* sameOutput = doc_.list.CreateInstrument();
    sameOutput->SetChannel(3);
    CMidiInstrument* otherDevice = doc_.list.CreateInstrument();
    otherDevice->SetChannel(3);
    otherDevice->SetDevice(1);
    solo->SetSolo(true);
    EXPECT_FALSE(sameOutput->IsMuted());
    EXPECT_TRUE(sameOutput->IsSolo());
    EXPECT_TRUE(otherDevice->IsMuted());
    EXPECT_FALSE(otherDevice->IsSolo());
    // Clearing the solo through another instrument of the same output ends it.
    sameOutput->SetSolo(false);
    EXPECT_EQ(doc_.list.GetSolo(), nullptr);
    EXPECT_FALSE(otherDevice->IsMuted());

    // Mute spreads the same way: muting one instrument silences the others on its output and
    // leaves other devices alone.
    solo->SetMute(true);
    EXPECT_TRUE(sameOutput->IsMuted());
    EXPECT_FALSE(otherDevice->IsMuted());
}

TEST_F(MidiInstrumentTest, SetupIsSentInOrder) {
    CMidiInstrument* cello = doc_.list.CreateInstrument();
    cello->BindToStaff(&staff_, 0);
    cello->SetChannel(2);
    cello->SetDevice(1);
    cello->SetPan(30);
    cello->SetVolume(80);
    cello->SendSetup();
    // The word holds the kind 130 in the top byte, the device from bit 20, the channel from bit 16
    // and the transposition in the low 16 bits. Being negative, -12 is stored as 65536 - 12 =
    // 0xFFF4.
    const uint32_t transposition = 130u << 24 | 1u << 20 | 2u << 16 | 0xFFF4u;  // -12
    const uint32_t mute = 129u << 24 | 1u << 20 | 2u << 16 | 6u;                // pan and volume set
    // 178 is a control change (176) and 194 a program change (192), both on channel 2. The order
    // is controller reset, program, transposition, pan, volume and finally the mute state.
    EXPECT_EQ(engine_.sent,
              (std::vector<std::string>{"event 178 121 0", "event 194 42 0",
                                        "word " + std::to_string(transposition), "event 178 10 30",
                                        "event 178 7 80", "message " + std::to_string(mute) + " mask 0"}));
    engine_.sent.clear();
    // Controller 123 is all notes off, and 64 with value 0 releases the sustain pedal.
    cello->SendAllNotesOff();
    cello->SendSustainOff();
    EXPECT_EQ(engine_.sent, (std::vector<std::string>{"event 178 123 0", "event 178 64 0"}));

    // Without the playback window nothing is sent.
    engine_.window = false;
    engine_.sent.clear();
    cello->SendSetup();
    cello->SendSustainOff();
    EXPECT_TRUE(engine_.sent.empty());
}

TEST_F(MidiInstrumentTest, EachDocumentPlaysThroughItsOwnEngine) {
    // A second document without an engine: its instruments send nothing, and this document's
    // engine hears nothing of them.
    TFakeDocument silent;
    CMidiInstrument* quiet = silent.list.CreateInstrument();
    quiet->SetCurrentProgram(12);
    quiet->SendSetup();
    EXPECT_TRUE(engine_.sent.empty());
    EXPECT_TRUE(engine_.told.empty());

    // The same calls on this document do reach the engine, which shows that the silence above came
    // from the other document's lack of one.
    CMidiInstrument* heard = doc_.list.CreateInstrument();
    heard->SetCurrentProgram(12);
    heard->SendSetup();
    EXPECT_EQ(engine_.told, std::vector<std::string>{"program 12"});
    EXPECT_FALSE(engine_.sent.empty());
}

TEST_F(MidiInstrumentTest, ColourFollowsTheColourMode) {
    CMidiInstrument* cello = doc_.list.CreateInstrument();
    cello->BindToStaff(&staff_, 1);
    cello->SetChannel(5);
    doc_.settings.AddDword(160, false, 0);
    doc_.settings.CreatePreferences(false);
    doc_.settings.AddDword(1555, false, 0x123456);
    struct TCase {
        uint32_t mode, colour;
    };
    // Mode 1 yields the stored preference colour, modes 2 and 6 the template's, and modes 0 and 3
    // yield 0.
    for (const TCase& c :
         {TCase{0, 0}, TCase{1, 0x123456}, TCase{2, 0x00AA00}, TCase{3, 0}, TCase{6, 0x00AA00}}) {
        doc_.settings.SetInternalDword(160, c.mode);
        EXPECT_EQ(cello->GetColor(), c.colour) << "mode " << c.mode;
    }
    // Unbound, or without definitions, the channel's colour.
    doc_.withTemplates = false;
    // The channel is added to 0x010000, so channel 5 gives 0x010005 and the fresh instrument on
    // channel 0 gives 0x010000.
    EXPECT_EQ(cello->GetColor(), 0x010005u);
    EXPECT_EQ(doc_.list.CreateInstrument()->GetColor(), 0x010000u);
}

// A clone has no list and no staff to ask, so what the cello took from its definition is written
// into the clone: the raw program is 42, not 255, and the raw transposition -12, not 100.
TEST_F(MidiInstrumentTest, ClonesTakeTheEffectiveValues) {
    CMidiInstrument* cello = doc_.list.CreateInstrument();
    cello->BindToStaff(&staff_, 3);
    cello->SetChannel(9);
    cello->SetDevice(2);
    cello->SetNativeSound(true);
    const std::unique_ptr<CMidiInstrument> clone = cello->Clone();
    EXPECT_EQ(clone->GetId(), cello->GetId());
    EXPECT_EQ(clone->GetList(), nullptr);
    EXPECT_EQ(clone->GetStaffBinding(), nullptr);
    EXPECT_EQ(clone->GetRawProgram(), 42);
    EXPECT_EQ(clone->GetRawTransposition(), -12);
    EXPECT_EQ(clone->GetName(), "Cello");
    EXPECT_EQ(clone->GetChannel(), 9);
    EXPECT_EQ(clone->GetDevice(), 2);
    EXPECT_TRUE(clone->IsNativeSound());
    // Bound, the instrument answers with its voice; the unbound clone answers with its channel, 9.
    EXPECT_EQ(clone->GetVoiceOrChannel(), 9);

    CMidiInstrument copy;
    copy.CopySettings(*clone);
    EXPECT_EQ(copy.GetRawProgram(), 42);
    EXPECT_TRUE(copy.SameOutput(clone.get()));
    // A null instrument counts as the same output.
    EXPECT_TRUE(copy.SameOutput(nullptr));
}

TEST_F(MidiInstrumentTest, PortSettingsKeepTheDefinitionsTransposition) {
    CMidiInstrument* cello = doc_.list.CreateInstrument();
    cello->BindToStaff(&staff_, 0);
    // With no port settings to load, the instrument is left as it was and still holds the marker.
    cello->LoadFromPortSettings();
    EXPECT_EQ(cello->GetRawCurrentProgram(), 255);
    // The fields are program, pan, volume and transposition. The last equals the cello's own -12,
    // so the marker 100 is kept and the definition still decides.
    engine_.port = std::make_unique<TMidiPortSettings>(TMidiPortSettings{11, 40, 70, -12});
    cello->LoadFromPortSettings();
    EXPECT_EQ(cello->GetCurrentProgram(), 11);
    EXPECT_EQ(cello->GetPan(), 40);
    EXPECT_EQ(cello->GetVolume(), 70);
    EXPECT_EQ(cello->GetRawTransposition(), 100);
}

TEST_F(MidiInstrumentTest, ProgramChangesAreUndoable) {
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc_.idCounter);
    CMidiInstrument* unbound = doc_.list.CreateInstrument();
    const int32_t id = unbound->GetId();
    // The comparison uses the effective program: the raw value is 255, but unbound it answers 0,
    // so no undo step is recorded.
    unbound->ChangeProgram(transaction, 0);  // already 0: nothing
    EXPECT_FALSE(history.CanUndo());
    unbound->ChangeProgram(transaction, 33);
    EXPECT_EQ(unbound->GetProgram(), 33);
    ASSERT_TRUE(history.Undo());
    // The instrument is looked up by id after each undo and redo, so the test does not rely on the
    // object staying the same.
    EXPECT_EQ(doc_.list.FindById(id)->GetRawProgram(), 255);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(doc_.list.FindById(id)->GetProgram(), 33);

    // A bound instrument has its staff change the voice.
    CMidiInstrument* cello = doc_.list.CreateInstrument();
    cello->BindToStaff(&staff_, 1);
    // 42 is already the effective program, so only the change to 43 reaches the staff, as voice 1
    // and program 43.
    cello->ChangeProgram(transaction, 42);
    cello->ChangeProgram(transaction, 43);
    EXPECT_EQ(doc_.voiceProgramChanges, (std::vector<std::pair<int, int>>{{1, 43}}));
}

// Every use counts as an event, and uses added with true count as notes as well. The flag rises
// with the first use and when the last one goes; a further use without a note that comes and goes
// leaves it down.
TEST_F(MidiInstrumentTest, UsesMarkTheInstrumentChanged) {
    CMidiInstrument instrument;
    instrument.AddUse(true);
    EXPECT_TRUE(instrument.IsChanged());
    instrument.SetChanged(false);
    instrument.AddUse(false);
    instrument.RemoveUse(false);
    EXPECT_FALSE(instrument.IsChanged());
    EXPECT_EQ(instrument.GetEventCount(), 1);
    EXPECT_EQ(instrument.GetNoteCount(), 1);
    instrument.RemoveUse(true);
    EXPECT_TRUE(instrument.IsChanged());
    EXPECT_EQ(instrument.GetEventCount(), 0);
    EXPECT_EQ(instrument.GetNoteCount(), 0);
}

TEST_F(MidiInstrumentTest, ADeletedInstrumentReleasesItsVoice) {
    CMidiInstrument* cello = doc_.list.CreateInstrument();
    cello->BindToStaff(&staff_, 1);
    CMidiInstrument* other = doc_.list.CreateInstrument();
    other->BindToStaff(&staff_, 2);
    // Deleting an instrument clears its voice only if that voice still names it. Here the voice
    // has moved on, so the deletion below must leave its entry alone.
    doc_.voices[{&staff_, 2}] = nullptr;  // the staff took another instrument meanwhile
    doc_.list.DeleteInstrument(cello);
    EXPECT_EQ(doc_.voices[std::make_pair(&staff_, 1)], nullptr);
    doc_.voices[{&staff_, 2}] = cello;  // a stale value the release must not touch
    doc_.list.DeleteInstrument(other);
    EXPECT_EQ(doc_.voices[std::make_pair(&staff_, 2)], cello);
}

}  // namespace
