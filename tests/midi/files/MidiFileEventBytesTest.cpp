/*
 * Checks how MIDI file events turn into bytes and back, without a whole file around them. Events
 * are built directly or by the factory, filled through setters or from a byte list, then compared
 * with the exact bytes they write. A byte list for reading starts at the length, because the
 * status (and the meta type) already belongs to the event object; the written bytes start at the
 * status. Time signatures and the playback messages of tempos also need a small document, since
 * those events work with the system or track that holds them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/files/MidiByteBuffer.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/events/MidiSysExEvents.h"
#include "platform/core/StringTable.h"
#include "tests/midi/MidiModelSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are copied out because the buffer dies with this call. No delta time precedes the
// status in the result, so expected values start at 0xFF, 0xF0 or 0xF7.
Bytes Written(const CMidiTrackEvent& event) {
    CMidiByteBuffer buffer;
    EXPECT_TRUE(event.WriteToFile(buffer, 0));
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// Reads the data of a meta event from the bytes after FF and its type, as a file holds them.
bool ReadMeta(CMidiMetaEvent& event, const Bytes& afterType) {
    CMidiByteBuffer reader(static_cast<int32_t>(afterType.size()), afterType.data());
    int32_t length = 0;
    // The length must be taken first: it moves the reader to the data and tells ReadData how many
    // bytes to expect. A failed length stops the call before the event is touched.
    return reader.GetVarLen(length) && event.ReadData(length, reader);
}

// Same as ReadMeta, but the bytes follow the status directly, as a system event has no type byte.
bool ReadSystem(CMidiSysExEvent& event, const Bytes& afterStatus) {
    CMidiByteBuffer reader(static_cast<int32_t>(afterStatus.size()), afterStatus.data());
    int32_t length = 0;
    return reader.GetVarLen(length) && event.ReadData(length, reader);
}

TEST(MidiFileEventBytes, TheFactoryMakesTheClassOfTheMetaType) {
    struct TCase {
        int32_t type;
        bool (*isClass)(const CMidiMetaEvent*);
    };
    // A dynamic_cast target is fixed at compile time, so each row carries its own check as a
    // captureless lambda. The cast also accepts classes derived from the target.
    const TCase cases[] = {
        {0x00, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiMetaNumber*>(e) != nullptr; }},
        {0x21, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiMetaNumber*>(e) != nullptr; }},
        {0x06, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiMetaText*>(e) != nullptr; }},
        {0x03, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiTrackNameText*>(e) != nullptr; }},
        {0x04, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiInstrumentNameText*>(e) != nullptr; }},
        {0x2F, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiMetaEOT*>(e) != nullptr; }},
        {0x51, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiTempo*>(e) != nullptr; }},
        {0x54, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiMetaSMPTE*>(e) != nullptr; }},
        {0x58, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiTimeSignature*>(e) != nullptr; }},
        {0x59, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiMetaKeySignature*>(e) != nullptr; }},
        {0x10, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiMetaData*>(e) != nullptr; }},
        {0x7F, [](const CMidiMetaEvent* e) { return dynamic_cast<const CMidiMetaData*>(e) != nullptr; }},
    };
    for (const TCase& c : cases) {
        const std::unique_ptr<CMidiMetaEvent> event = CreateMidiMetaEvent(7, c.type);
        // Stops the test here, since the lines below call through the pointer.
        ASSERT_NE(event, nullptr);
        EXPECT_TRUE(c.isClass(event.get())) << c.type;
        EXPECT_EQ(event->GetMetaType(), c.type);
        EXPECT_EQ(event->GetStatus(), 0xFF);
        EXPECT_EQ(event->GetId(), 7);
    }
}

TEST(MidiFileEventBytes, KeySignaturesClampKeyAndMode) {
    struct TCase {
        Bytes data;
        int32_t key, mode;
    };
    // The key is a signed byte held to -7..7: 0xF7 is -9 and becomes -7, 0x08 becomes 7, while
    // 0xFE is -2 and stays. Mode 1 stays 1; the mode 5 becomes 0.
    for (const TCase& c : {TCase{{0x02, 0xF7, 0x01}, -7, 1}, TCase{{0x02, 0x08, 0x00}, 7, 0},
                           TCase{{0x02, 0x03, 0x05}, 3, 0}, TCase{{0x02, 0xFE, 0x01}, -2, 1}}) {
        CMidiMetaKeySignature key(1);
        ASSERT_TRUE(ReadMeta(key, c.data));
        EXPECT_EQ(key.GetKey(), c.key);
        EXPECT_EQ(key.GetMode(), c.mode);
    }
    CMidiMetaKeySignature key(1);
    // A length of 1 is refused, as key and mode take two bytes.
    EXPECT_FALSE(ReadMeta(key, {0x01, 0x02}));
    key.SetKey(-3);
    key.SetMode(1);
    EXPECT_EQ(Written(key), (Bytes{0xFF, 0x59, 0x02, 0xFD, 0x01}));
    EXPECT_EQ(key.GetData(), (Bytes{0xFD, 0x01}));
    // SetData takes the two data bytes alone, without the length that ReadMeta needs in front.
    ASSERT_TRUE(key.SetData({0x04, 0x00}));
    EXPECT_EQ(key.GetKey(), 4);
    EXPECT_EQ(key.GetMode(), 0);
}

TEST(MidiFileEventBytes, TemposAreThreeBytes) {
    CMidiTempo tempo(1);
    // A new tempo is 0x07A120 = 500,000 microseconds a quarter, or 120 beats a minute.
    EXPECT_EQ(Written(tempo), (Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    // Below 4 beats a minute: the largest tempo three bytes hold, not its low bytes.
    tempo.SetTempo(0x1000001);
    EXPECT_EQ(Written(tempo), (Bytes{0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(ReadMeta(tempo, {0x03, 0x0F, 0x42, 0x40}));
    EXPECT_EQ(tempo.GetTempo(), 1000000);
    // Two ways to be short: a length other than 3, then a correct length with only two bytes
    // behind it. Neither changes the 1,000,000 read before.
    EXPECT_FALSE(ReadMeta(tempo, {0x02, 0x0F, 0x42}));
    EXPECT_FALSE(ReadMeta(tempo, {0x03, 0x0F, 0x42}));
    EXPECT_EQ(tempo.GetData(), (Bytes{0x0F, 0x42, 0x40}));
}

TEST(MidiFileEventBytes, TimeSignaturesComeFromAndGoToTheirSystem) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 3);
    CMidiSystem* system = part->GetSystem(1);
    ASSERT_TRUE(system->ApplyTimeSignature(6, 8, 24, 8));
    CMidiTimeSignature* signature = system->GetTimeSignatureEvent();
    ASSERT_NE(signature, nullptr);
    // The denominator is stored as a power of two: 8 is written as 3, and 24 clocks as 0x18.
    EXPECT_EQ(Written(*signature), (Bytes{0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}));

    // Reading into the event changes the system it belongs to: exponent 2 gives denominator 4, and
    // 0x30 gives 48 clocks.
    ASSERT_TRUE(ReadMeta(*signature, {0x04, 0x03, 0x02, 0x30, 0x08}));
    EXPECT_EQ(system->GetNumerator(), 3);
    EXPECT_EQ(system->GetDenominator(), 4);
    EXPECT_EQ(system->GetClocks(), 48);
    // Numerator 0 and exponents of 8 or more leave the system as it is.
    for (const Bytes& data : {Bytes{0x04, 0x00, 0x02, 0x18, 0x08}, Bytes{0x04, 0x03, 0x08, 0x18, 0x08},
                              Bytes{0x04, 0x03, 0xFF, 0x18, 0x08}}) {
        // The read still succeeds, so a file with such a signature can be read on; only a wrong
        // length, as below, returns false.
        EXPECT_TRUE(ReadMeta(*signature, data));
        EXPECT_EQ(system->GetNumerator(), 3);
        EXPECT_EQ(system->GetDenominator(), 4);
    }
    EXPECT_FALSE(ReadMeta(*signature, {0x03, 0x03, 0x02, 0x18}));
    // Exponents by halvings; outside a system 4/4.
    EXPECT_EQ(CMidiTimeSignature::DenominatorExponent(6), 2);
    // Halving 6 gives 3, then 1: two steps, so exponent 2. For 1 and 0 there is nothing to halve.
    EXPECT_EQ(CMidiTimeSignature::DenominatorExponent(1), 0);
    EXPECT_EQ(CMidiTimeSignature::DenominatorExponent(0), 0);
    EXPECT_EQ(Written(CMidiTimeSignature(2)), (Bytes{0xFF, 0x58, 0x04, 0x04, 0x02, 0x78, 0x08}));
}

TEST(MidiFileEventBytes, TempoAndTimeSignatureSendTheirMessagesToPlayback) {
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 0, 2);
    EXPECT_EQ(part->GetSystem(0)->GetClocks(), 120);
    ASSERT_TRUE(part->GetSystem(1)->ApplyTimeSignature(6, 8, 120, 8));
    CMidiTimeSignature* signature = part->GetSystem(1)->GetTimeSignatureEvent();
    ASSERT_NE(signature, nullptr);
    // The message holds 147 in its top byte, then the numerator, then the denominator's exponent:
    // 6/8 gives 6 and 3.
    EXPECT_EQ(signature->GetShortMessage(1), (147u << 24) | (6u << 16) | (3u << 8));
    // With no system to ask, the event answers 4/4, so 4 and exponent 2.
    EXPECT_EQ(CMidiTimeSignature(1).GetShortMessage(1), (147u << 24) | (4u << 16) | (2u << 8));

    auto* first = qvtest::AddMeta<CMidiTempo>(part->GetSystem(0)->GetMeasureSlot(0), 0, root.NewObjectId());
    auto* later = qvtest::AddMeta<CMidiTempo>(part->GetSystem(0)->GetMeasureSlot(0), 100, root.NewObjectId());
    first->SetTempo(600000);
    later->SetTempo(0x1234567);
    EXPECT_EQ(first->GetShortMessage(1), (137u << 24) | 600000u);
    // Only the low 24 bits go below the 137, so 0x1234567 is sent as 0x234567. Writing to a file
    // differs: there a tempo too large becomes FF FF FF.
    EXPECT_EQ(later->GetShortMessage(1), (137u << 24) | 0x234567u);
    // A negative message asks the event in force at the tick on the track.
    EXPECT_EQ(later->GetShortMessage(-1), (137u << 24) | 0x234567u);
}

TEST(MidiFileEventBytes, NumbersHaveTheirTypesByteCount) {
    CMidiMetaNumber sequence(1, 0x00);
    sequence.SetValue(258);
    // Type 0x00 takes two bytes, high byte first: 258 is 01 02. Type 0x21 below takes one.
    EXPECT_EQ(Written(sequence), (Bytes{0xFF, 0x00, 0x02, 0x01, 0x02}));
    CMidiMetaNumber read(1, 0x00);
    EXPECT_FALSE(ReadMeta(read, {0x01, 0x07}));
    ASSERT_TRUE(ReadMeta(read, {0x02, 0x12, 0x34}));
    EXPECT_EQ(read.GetValue(), 0x1234u);
    CMidiMetaNumber port(1, 0x21);
    port.SetValue(3);
    EXPECT_EQ(Written(port), (Bytes{0xFF, 0x21, 0x01, 0x03}));
    // Type 0x30 gets four bytes, and a third argument of 9 does not change that.
    EXPECT_EQ(CMidiMetaNumber(1, 0x30).GetByteCount(), 4);
    EXPECT_EQ(CMidiMetaNumber(1, 0x30, 9).GetByteCount(), 4);
}

TEST(MidiFileEventBytes, TextsAndTheirInstrumentPrefix) {
    CMidiMetaText marker(1, 0x06);
    ASSERT_TRUE(ReadMeta(marker, {0x05, 'V', 'e', 'r', 's', 'e'}));
    EXPECT_EQ(marker.GetText(), "Verse");
    EXPECT_EQ(Written(marker), (Bytes{0xFF, 0x06, 0x05, 'V', 'e', 'r', 's', 'e'}));
    // Length 0 is valid and replaces the earlier text with an empty one.
    ASSERT_TRUE(ReadMeta(marker, {0x00}));
    EXPECT_EQ(marker.GetText(), "");
    // A text running past the end of the file.
    EXPECT_FALSE(ReadMeta(marker, {0x09, 'a', 'b'}));

    CMidiInstrumentNameText name(1);
    name.SetText("Pno");
    EXPECT_EQ(Written(name), (Bytes{0xFF, 0x04, 0x03, 'P', 'n', 'o'}));
    CMidiInstrument instrument;
    instrument.SetChannel(9);
    name.SetInstrument(&instrument);
    // With an instrument set, a channel prefix (FF 20 01 and channel 9) goes first. The 0x00 after
    // it is the delta time of the name event, which is a second event in the track.
    EXPECT_EQ(Written(name), (Bytes{0xFF, 0x20, 0x01, 0x09, 0x00, 0xFF, 0x04, 0x03, 'P', 'n', 'o'}));
}

TEST(MidiFileEventBytes, RawDataEndOfTrackAndSmpte) {
    CMidiMetaData data(1, 0x7F);
    ASSERT_TRUE(ReadMeta(data, {0x03, 0x41, 0x00, 0x7F}));
    EXPECT_EQ(data.GetData(), (Bytes{0x41, 0x00, 0x7F}));
    EXPECT_EQ(Written(data), (Bytes{0xFF, 0x7F, 0x03, 0x41, 0x00, 0x7F}));
    // A length of 256 MB in a ten-byte file is refused before anything is sized.
    EXPECT_FALSE(ReadMeta(data, {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6}));
    // The refused read leaves the earlier data in place.
    EXPECT_EQ(data.GetData(), (Bytes{0x41, 0x00, 0x7F}));

    EXPECT_EQ(Written(CMidiMetaEOT(1)), (Bytes{0xFF, 0x2F, 0x00}));

    CMidiMetaSMPTE smpte(1);
    ASSERT_TRUE(ReadMeta(smpte, {0x05, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Written(smpte), (Bytes{0xFF, 0x54, 0x05, 1, 2, 3, 4, 5}));
    // The length must be 5, even when the bytes present match the length given.
    EXPECT_FALSE(ReadMeta(smpte, {0x04, 1, 2, 3, 4}));
}

TEST(MidiFileEventBytes, SystemEventsKeepTheirBytes) {
    CMidiSysExEvent sysex(1);
    ASSERT_TRUE(ReadSystem(sysex, {0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    // The closing 0xF7 is part of the data and counts in the length, both read and written.
    EXPECT_EQ(sysex.GetData(), (Bytes{0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(Written(sysex), (Bytes{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(sysex.GetMessageCount(), 0);
    // The length 81 00 is 128, but one byte follows.
    EXPECT_FALSE(ReadSystem(sysex, {0x81, 0x00, 0x01}));

    CMidiSysCommon song(1, 0);
    ASSERT_TRUE(ReadSystem(song, {0x02, 0xF3, 0x05}));
    // The type comes from the first data byte, replacing the 0 given at construction; that byte
    // also stays in the data.
    EXPECT_EQ(song.GetType(), 0xF3);
    EXPECT_EQ(QvLoadString(GetMidiSystemTypeNameId(song.GetType())), "Song Selection");
    EXPECT_EQ(song.GetData(), (Bytes{0xF3, 0x05}));
    EXPECT_EQ(Written(song), (Bytes{0xF7, 0x02, 0xF3, 0x05}));

    CMidiSysCommon simple(1, 0);
    ASSERT_TRUE(ReadSystem(simple, {0x00}));
    EXPECT_EQ(simple.GetType(), 0);
    EXPECT_EQ(QvLoadString(GetMidiSystemTypeNameId(simple.GetType())), "Simple");
    // An event read with no data has type 0 and writes that type as its single byte, so the length
    // goes from 0 to 1.
    EXPECT_EQ(Written(simple), (Bytes{0xF7, 0x01, 0x00}));
    // SetData renews the type from the first byte too, just as reading does.
    simple.SetData({0xF2, 0x10, 0x20});
    EXPECT_EQ(simple.GetType(), 0xF2);
    EXPECT_EQ(Written(simple), (Bytes{0xF7, 0x03, 0xF2, 0x10, 0x20}));
}

}  // namespace
