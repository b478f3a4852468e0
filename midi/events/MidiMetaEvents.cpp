/*
 * Creates meta events by type number and converts them to and from their file bytes. Writing puts
 * out the status, type, length and data, while reading starts at the data, with the length already
 * read by the caller. The base class builds its generic access to the data bytes on these two
 * paths, by way of a buffer in memory. Most classes keep their values in their own fields, but a
 * time signature reads and sets those of the system its measure belongs to. Time signatures and
 * tempos also pack their values into a 32-bit message for playback.
 */
#include "midi/events/MidiMetaEvents.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/files/MidiByteBuffer.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"

CMidiMetaEvent::CMidiMetaEvent(int32_t id, int32_t metaType) : CMidiTrackEvent(id, kStatusMeta), m_metaType(metaType) {}

// Stops at the first put that fails. The caller must follow it with exactly the announced number
// of data bytes, or a reader loses its place in the track. A length of 200 takes two bytes, 0x81
// 0x48.
bool CMidiMetaEvent::WriteHeader(CMidiByteBuffer& buffer, int32_t length) const {
    return buffer.PutByte(static_cast<uint8_t>(kStatusMeta)) && buffer.PutByte(static_cast<uint8_t>(m_metaType)) &&
           buffer.PutVarLen(length);
}

// Writes the event to a scratch buffer and reads the data back from behind the length. A tempo of
// 500000 is written as FF 51 03 07 A1 20 and gives 07 A1 20. An empty result can mean a failed
// write as well as an event without data.
std::vector<uint8_t> CMidiMetaEvent::GetData() const {
    CMidiByteBuffer scratch;
    if (!WriteToFile(scratch, 0)) return {};
    scratch.SetPosition(2);
    int32_t length = 0;
    if (!scratch.GetVarLen(length)) return {};
    // Keeps the vector size from going negative and the read within what was written.
    length = std::clamp(length, 0, scratch.GetRemaining());
    std::vector<uint8_t> data(static_cast<size_t>(length));
    scratch.GetBytes(length, data.data());
    return data;
}

// Presents the bytes as if they were the rest of a file, so the checks of ReadData apply here too.
// A tempo refuses two bytes, and of five it uses the first three.
bool CMidiMetaEvent::SetData(const std::vector<uint8_t>& bytes) {
    CMidiByteBuffer reader(static_cast<int32_t>(bytes.size()), bytes.data());
    return ReadData(static_cast<int32_t>(bytes.size()), reader);
}

// The result is never null, since an unknown type becomes raw data and keeps its bytes for
// writing. Classes that serve several types get the type number passed in, so that it is written
// back unchanged.
std::unique_ptr<CMidiMetaEvent> CreateMidiMetaEvent(int32_t id, int32_t metaType) {
    switch (metaType) {
        case CMidiMetaEvent::kTypeNumber:
        case CMidiMetaEvent::kTypeChannelPrefix:
        case CMidiMetaEvent::kTypePortPrefix:
            return std::make_unique<CMidiMetaNumber>(id, metaType);
        case CMidiMetaEvent::kTypeText:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
            return std::make_unique<CMidiMetaText>(id, metaType);
        case CMidiMetaEvent::kTypeCopyright:
            return std::make_unique<CMidiCopyrightText>(id);
        case CMidiMetaEvent::kTypeTrackName:
            return std::make_unique<CMidiTrackNameText>(id);
        case CMidiMetaEvent::kTypeInstrumentName:
            return std::make_unique<CMidiInstrumentNameText>(id);
        case CMidiMetaEvent::kTypeLyric:
            return std::make_unique<CMidiLyricText>(id);
        case CMidiMetaEvent::kTypeEndOfTrack:
            return std::make_unique<CMidiMetaEOT>(id);
        case CMidiMetaEvent::kTypeTempo:
            return std::make_unique<CMidiTempo>(id);
        case CMidiMetaEvent::kTypeSmpte:
            return std::make_unique<CMidiMetaSMPTE>(id);
        case CMidiMetaEvent::kTypeTimeSignature:
            return std::make_unique<CMidiTimeSignature>(id);
        case CMidiMetaEvent::kTypeKeySignature:
            return std::make_unique<CMidiMetaKeySignature>(id);
        default:
            return std::make_unique<CMidiMetaData>(id, metaType);
    }
}

CMidiMetaData::CMidiMetaData(int32_t id, int32_t metaType) : CMidiMetaEvent(id, metaType) {}

bool CMidiMetaData::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    const auto length = static_cast<int32_t>(m_data.size());
    return WriteHeader(buffer, length) && buffer.PutBytes(length, m_data.data());
}

bool CMidiMetaData::ReadData(int32_t length, CMidiByteBuffer& reader) {
    // The bytes are there before the vector is sized.
    if (length < 0 || length > reader.GetRemaining()) return false;
    // The bytes are read into a local vector and moved in only on success, so a failed read leaves
    // the old data in place.
    std::vector<uint8_t> data(static_cast<size_t>(length));
    if (!reader.GetBytes(length, data.data())) return false;
    m_data = std::move(data);
    return true;
}

// Raw bytes need no parsing, so this bypasses ReadData and accepts any content, an empty vector
// included.
bool CMidiMetaData::SetData(const std::vector<uint8_t>& bytes) {
    m_data = bytes;
    return true;
}

CMidiMetaNumber::CMidiMetaNumber(int32_t id, int32_t metaType, int32_t byteCount)
    : CMidiMetaEvent(id, metaType), m_byteCount(byteCount) {
    if (m_byteCount < 1) {
        m_byteCount = metaType == kTypeNumber ? 2 : (metaType == kTypeChannelPrefix || metaType == kTypePortPrefix ? 1 : 4);
    }
    // Four is the size of the value and of the local array in ReadData, which relies on this
    // limit.
    m_byteCount = std::min(m_byteCount, 4);
}

bool CMidiMetaNumber::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    if (!WriteHeader(buffer, m_byteCount)) return false;
    // Highest byte first: a value of 300 in two bytes goes out as 01 2C. Bits above the byte count
    // are not written.
    for (int32_t i = m_byteCount - 1; i >= 0; --i) {
        if (!buffer.PutByte(static_cast<uint8_t>(m_value >> (8 * i)))) return false;
    }
    return true;
}

bool CMidiMetaNumber::ReadData(int32_t length, CMidiByteBuffer& reader) {
    // Data longer than the byte count is accepted, but only the first m_byteCount bytes are
    // consumed here.
    if (length < m_byteCount || reader.GetRemaining() < m_byteCount) return false;
    uint8_t bytes[4] = {};
    if (!reader.GetBytes(m_byteCount, bytes)) return false;
    m_value = 0;
    // Each step shifts the earlier bytes up by eight bits, so 01 2C becomes 1 and then 256 + 44 =
    // 300.
    for (int32_t i = 0; i < m_byteCount; ++i) m_value = m_value << 8 | bytes[i];
    return true;
}

CMidiMetaSMPTE::CMidiMetaSMPTE(int32_t id) : CMidiMetaEvent(id, kTypeSmpte) {}

void CMidiMetaSMPTE::SetOffset(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t fraction) {
    m_offset[0] = hours;
    m_offset[1] = minutes;
    m_offset[2] = seconds;
    m_offset[3] = frames;
    m_offset[4] = fraction;
}

bool CMidiMetaSMPTE::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    return WriteHeader(buffer, 5) && buffer.PutBytes(5, m_offset);
}

bool CMidiMetaSMPTE::ReadData(int32_t length, CMidiByteBuffer& reader) {
    // The length is tested first, so data that is too short leaves the offset untouched.
    return length >= 5 && reader.GetBytes(5, m_offset);
}

CMidiMetaEOT::CMidiMetaEOT(int32_t id) : CMidiMetaEvent(id, kTypeEndOfTrack) {}

// The track keeps a pointer to this event, which would dangle if it were not told. For the same
// reason a track that goes first must reset m_track through SetOwnerTrack.
CMidiMetaEOT::~CMidiMetaEOT() {
    if (m_track != nullptr) m_track->ForgetEndOfTrack(this);
}

bool CMidiMetaEOT::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const { return WriteHeader(buffer, 0); }

// There is no data to take, so any length is accepted and the cursor stays where it is.
bool CMidiMetaEOT::ReadData(int32_t length, CMidiByteBuffer& reader) { return true; }

CMidiTimeSignature::CMidiTimeSignature(int32_t id) : CMidiMetaEvent(id, kTypeTimeSignature) {}

void CMidiTimeSignature::GetSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                                      int32_t& notated32nds) const {
    // The system is reached through the measure. If either is absent, all four outputs still get a
    // default, so callers need no test of their own.
    const CMidiSystem* system = GetMeasure() != nullptr ? GetMeasure()->GetSystem() : nullptr;
    numerator = system != nullptr ? system->GetNumerator() : 4;
    denominator = system != nullptr ? system->GetDenominator() : 4;
    clocks = system != nullptr ? system->GetClocks() : CMidiSystem::kDefaultClocks;
    notated32nds = system != nullptr ? system->GetNotated32nds() : 8;
}

int32_t CMidiTimeSignature::DenominatorExponent(int32_t denominator) {
    int32_t exponent = 0;
    // For 8 the loop passes 8, 4 and 2 and gives 3. A denominator that is not a power of two is
    // rounded down to one.
    for (; denominator > 1; denominator /= 2) ++exponent;
    return exponent;
}

namespace {

// The message of the event of the same kind in force at the event's tick on its track.
uint32_t MessageInForce(const CMidiMetaEvent& event, int32_t n) {
    const CMidiTrack* track = event.GetMeasure() != nullptr ? event.GetMeasure()->GetTrack() : nullptr;
    // The negated n is positive, so the event answers with its own values and does not come back
    // into this function.
    if (track == nullptr) return event.GetShortMessage(-n);
    // The search looks before a tick, so one is added to include events at the tick itself: for an
    // event at 960 it looks before 961.
    const CMidiTrackEvent* found =
        track->FindEventBefore(event.GetAbsoluteTime() + 1, event.GetStatus(), event.GetMetaType());
    // The event found may be this very one. Passing -n is what keeps that from recursing without
    // end.
    return (found != nullptr ? *found : static_cast<const CMidiTrackEvent&>(event)).GetShortMessage(-n);
}

}  // namespace

uint32_t CMidiTimeSignature::GetShortMessage(int32_t n) const {
    if (n < 0) return MessageInForce(*this, n);
    int32_t numerator = 0, denominator = 0, clocks = 0, notated32nds = 0;
    GetSignature(numerator, denominator, clocks, notated32nds);
    // For 6/8 the message is 147, 6, 3, 0 from the highest byte down, since 8 is two to the power
    // of 3. Clocks and 32nds are not part of it.
    return uint32_t{147} << 24 | static_cast<uint32_t>(numerator & 0xFF) << 16 |
           static_cast<uint32_t>(DenominatorExponent(denominator) & 0xFF) << 8;
}

uint32_t CMidiTempo::GetShortMessage(int32_t n) const {
    if (n < 0) return MessageInForce(*this, n);
    // The mask confines the tempo to the lower 24 bits, clear of the 137 in the top byte. 500000
    // gives 0x8907A120.
    return uint32_t{137} << 24 | (static_cast<uint32_t>(m_microseconds) & 0xFFFFFF);
}

bool CMidiTimeSignature::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    int32_t numerator = 0, denominator = 0, clocks = 0, notated32nds = 0;
    GetSignature(numerator, denominator, clocks, notated32nds);
    const uint8_t bytes[4] = {static_cast<uint8_t>(numerator), static_cast<uint8_t>(DenominatorExponent(denominator)),
                              static_cast<uint8_t>(clocks), static_cast<uint8_t>(notated32nds)};
    return WriteHeader(buffer, 4) && buffer.PutBytes(4, bytes);
}

// The event holds no values of its own, so it must be in its measure before it is read. Outside a
// system the four bytes are consumed, nothing is stored, and the result is still true.
bool CMidiTimeSignature::ReadData(int32_t length, CMidiByteBuffer& reader) {
    uint8_t bytes[4] = {};
    if (length < 4 || !reader.GetBytes(4, bytes)) return false;
    CMidiSystem* system = GetMeasure() != nullptr ? GetMeasure()->GetSystem() : nullptr;
    if (system != nullptr) {
        // An exponent of 8 or more gives denominator 0, which the system refuses.
        const int32_t denominator = bytes[1] < 8 ? 1 << bytes[1] : 0;
        // Bytes 06 03 give a numerator of 6 and a denominator of 1 << 3 = 8. A refusal by the
        // system does not make the read fail.
        system->ApplyTimeSignature(bytes[0], denominator, bytes[2], bytes[3]);
    }
    return true;
}

CMidiMetaKeySignature::CMidiMetaKeySignature(int32_t id) : CMidiMetaEvent(id, kTypeKeySignature) {}

bool CMidiMetaKeySignature::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    // Flats are negative and are stored in two's complement: three flats go out as FD.
    const uint8_t bytes[2] = {static_cast<uint8_t>(static_cast<int8_t>(m_key)), static_cast<uint8_t>(m_mode)};
    return WriteHeader(buffer, 2) && buffer.PutBytes(2, bytes);
}

bool CMidiMetaKeySignature::ReadData(int32_t length, CMidiByteBuffer& reader) {
    uint8_t bytes[2] = {};
    if (length < 2 || !reader.GetBytes(2, bytes)) return false;
    // The cast to a signed byte turns FD back into -3. The setters then bring odd input into
    // range, so a key of 10 becomes 7 and a mode of 2 becomes 0.
    SetKey(static_cast<int8_t>(bytes[0]));
    SetMode(bytes[1]);
    return true;
}

CMidiTempo::CMidiTempo(int32_t id) : CMidiMetaEvent(id, kTypeTempo) {}

// The root refers to its default tempo by pointer and has to drop it before the event is gone.
CMidiTempo::~CMidiTempo() {
    if (m_defaultOf != nullptr) m_defaultOf->ForgetDefaultTempo(this);
}

void CMidiTempo::SetBPM(int32_t beatsPerMinute) {
    // The test also prevents a division by zero. The quotient is cut to a whole number: 120 gives
    // 500000, and 7 gives 8571428.
    if (beatsPerMinute >= 1) m_microseconds = 60000000 / beatsPerMinute;
}

bool CMidiTempo::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    // Below 4 beats per minute the tempo no longer fits into three bytes. At 3 it is 20000000
    // microseconds, and the file gets 16777215. A negative tempo is written as 0.
    const auto tempo = static_cast<uint32_t>(std::clamp(m_microseconds, 0, kMaxFileTempo));
    const uint8_t bytes[3] = {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                              static_cast<uint8_t>(tempo)};
    return WriteHeader(buffer, 3) && buffer.PutBytes(3, bytes);
}

bool CMidiTempo::ReadData(int32_t length, CMidiByteBuffer& reader) {
    uint8_t bytes[3] = {};
    if (length < 3 || !reader.GetBytes(3, bytes)) return false;
    m_microseconds = int32_t{bytes[0]} << 16 | int32_t{bytes[1]} << 8 | int32_t{bytes[2]};
    return true;
}

CMidiMetaText::CMidiMetaText(int32_t id, int32_t metaType) : CMidiMetaEvent(id, metaType) {}

bool CMidiMetaText::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    // The length counts the bytes of the string, not its characters.
    return WriteHeader(buffer, static_cast<int32_t>(m_text.size())) && buffer.PutString(m_text);
}

bool CMidiMetaText::ReadData(int32_t length, CMidiByteBuffer& reader) {
    // A text running past the end of the file is a damaged file, not an empty text.
    if (length < 0 || length > reader.GetRemaining()) return false;
    SetText(reader.GetString(length));
    return true;
}

bool CMidiInstrumentNameText::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    if (m_instrument != nullptr) {
        // A complete channel prefix event, FF 20 01 and the channel, followed by 00 as the delta
        // time of the name after it, so both fall on the same tick. For channel 9 the bytes are FF
        // 20 01 09 00. The mask keeps the channel within 0 to 15.
        const uint8_t prefix[5] = {static_cast<uint8_t>(kStatusMeta), static_cast<uint8_t>(kTypeChannelPrefix), 0x01,
                                   static_cast<uint8_t>(m_instrument->GetChannel() & 0x0F), 0x00};
        if (!buffer.PutBytes(5, prefix)) return false;
    }
    return CMidiMetaText::WriteToFile(buffer, mode);
}
