/*
 * Keeps system-exclusive and system-common messages as raw bytes and converts them to and from
 * their file form. The system-common event splits the first byte off as its type when reading and
 * puts it back when writing. ReadData starts after the status and length, which the caller has to
 * have consumed.
 */
#include "midi/events/MidiSysExEvents.h"

#include "midi/files/MidiByteBuffer.h"

CMidiSysExEvent::CMidiSysExEvent(int32_t id) : CMidiSysExEvent(id, kStatusSysEx, kStatusSysEx) {}

CMidiSysExEvent::CMidiSysExEvent(int32_t id, int32_t status, int32_t type) : CMidiTrackEvent(id, status), m_type(type) {}

bool CMidiSysExEvent::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    const auto length = static_cast<int32_t>(m_data.size());
    // Each put runs only if the one before succeeded. The length is a variable-length number: 200
    // data bytes are announced as 81 48.
    return buffer.PutByte(static_cast<uint8_t>(GetStatus())) && buffer.PutVarLen(length) &&
           buffer.PutBytes(length, m_data.data());
}

bool CMidiSysExEvent::ReadData(int32_t length, CMidiByteBuffer& reader) {
    // The bytes are there before the vector is sized.
    if (length < 0 || length > reader.GetRemaining()) return false;
    // A local vector, so a failed read leaves the old data in place.
    std::vector<uint8_t> data(static_cast<size_t>(length));
    if (!reader.GetBytes(length, data.data())) return false;
    m_data = std::move(data);
    return true;
}

CMidiSysCommon::CMidiSysCommon(int32_t id, int32_t type) : CMidiSysExEvent(id, kStatusSysCommon, type) {}

bool CMidiSysCommon::WriteToFile(CMidiByteBuffer& buffer, int32_t mode) const {
    const auto length = static_cast<int32_t>(m_data.size());
    // The type counts towards the length: F2 with two data bytes starts F7 03 F2.
    return buffer.PutByte(static_cast<uint8_t>(kStatusSysCommon)) && buffer.PutVarLen(length + 1) &&
           buffer.PutByte(static_cast<uint8_t>(m_type)) && buffer.PutBytes(length, m_data.data());
}

bool CMidiSysCommon::ReadData(int32_t length, CMidiByteBuffer& reader) {
    if (!CMidiSysExEvent::ReadData(length, reader)) return false;
    if (!m_data.empty()) {
        // F2 10 20 becomes type F2 with data 10 20; with no bytes the former type stays.
        m_type = m_data.front();
        m_data.erase(m_data.begin());
    }
    return true;
}

std::vector<uint8_t> CMidiSysCommon::GetData() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(m_data.size() + 1);
    bytes.push_back(static_cast<uint8_t>(m_type));
    bytes.insert(bytes.end(), m_data.begin(), m_data.end());
    return bytes;
}

// Accepts what GetData returns. An empty vector clears the data but keeps the type.
void CMidiSysCommon::SetData(const std::vector<uint8_t>& bytes) {
    m_data = bytes;
    if (!m_data.empty()) {
        m_type = m_data.front();
        m_data.erase(m_data.begin());
    }
}

// Values without a case of their own, such as 0xF4, share the default text.
unsigned GetMidiSystemTypeNameId(int32_t type) {
    switch (type) {
        case 0xF0: return 20491;
        case 0xF1: return 20493;
        case 0xF2: return 20494;
        case 0xF3: return 20495;
        case 0xF6: return 20481;
        case 0xF7: return 20482;
        case 0xF8: return 20498;
        case 0xFA: return 20500;
        case 0xFB: return 20501;
        case 0xFC: return 20502;
        case 0xFE: return 20504;
        case 0xFF: return 20505;
        default: return 20496;
    }
}
