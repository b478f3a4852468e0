/*
 * Holds bytes in one growable array with a single cursor for reading and writing. Writers call
 * Reserve, which extends the size to cover the write, then store and advance; readers first check
 * GetRemaining, which also respects a set read end. Resize is the only method that replaces the
 * allocation, so a pointer from GetData must not be kept across a write. Loading and saving handle
 * the whole content, wherever the cursor stands.
 */
#include "midi/files/MidiByteBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/StringTable.h"

CMidiByteBuffer::CMidiByteBuffer(std::string fileName) : m_fileName(std::move(fileName)) {}

CMidiByteBuffer::CMidiByteBuffer(int32_t count, const uint8_t* source) {
    // With no bytes, no source or no memory the buffer simply stays empty, which a caller can tell
    // from GetSize.
    if (count > 0 && source != nullptr && Resize(count)) std::memcpy(m_data.get(), source, static_cast<size_t>(count));
}

void CMidiByteBuffer::SetPosition(int32_t position) { m_cursor = std::clamp(position, 0, m_size); }

void CMidiByteBuffer::SetError(unsigned id) { m_error = QvLoadString(id); }

// Extends the size, not just the capacity. With size 10 and the cursor at 8, reserving 5 makes the
// size 13; bytes not written afterwards remain as part of the content.
bool CMidiByteBuffer::Reserve(int32_t count) {
    if (count < 0) return false;
    if (int64_t{m_size} - m_cursor >= count) return true;
    const int64_t needed = int64_t{m_cursor} + count;
    if (needed > std::numeric_limits<int32_t>::max()) return false;
    return Resize(static_cast<int32_t>(needed));
}

bool CMidiByteBuffer::PutByte(uint8_t value) {
    if (!Reserve(1)) return false;
    m_data[m_cursor++] = value;
    return true;
}

bool CMidiByteBuffer::Put16(uint32_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return PutBytes(2, bytes);
}

bool CMidiByteBuffer::Put32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return PutBytes(4, bytes);
}

bool CMidiByteBuffer::PutVarLen(int32_t value) {
    if (value > kMaxVarLen) return false;
    // The shift in the loop keeps the sign, so a negative value would never reach 0 and would run
    // out of the array.
    if (value < 0) return PutByte(static_cast<uint8_t>(value & 0x7F));
    uint8_t bytes[4];
    int count = 0;
    // Groups from the least significant, written back to front.
    do {
        // The first group made is the last byte and carries no continuation bit. 200 gives 0x48,
        // then 0x81, and is written as 81 48. The limit checked above keeps the count within four
        // groups.
        bytes[3 - count] = static_cast<uint8_t>((value & 0x7F) | (count > 0 ? 0x80 : 0));
        value >>= 7;
        ++count;
    } while (value != 0);
    return PutBytes(count, bytes + 4 - count);
}

bool CMidiByteBuffer::PutBytes(int32_t count, const uint8_t* source) {
    // Tested before the pointer, so an empty source may be null.
    if (count == 0) return true;
    // Reserve may move the data, so the source must not point into this buffer.
    if (count < 0 || source == nullptr || !Reserve(count)) return false;
    std::memcpy(m_data.get() + m_cursor, source, static_cast<size_t>(count));
    m_cursor += count;
    return true;
}

bool CMidiByteBuffer::PutString(const std::string& text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    return PutBytes(static_cast<int32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
}

bool CMidiByteBuffer::GetBytes(int32_t count, uint8_t* target) {
    if (count < 0 || count > GetRemaining() || (count > 0 && target == nullptr)) return false;
    if (count > 0) std::memcpy(target, m_data.get() + m_cursor, static_cast<size_t>(count));
    m_cursor += count;
    return true;
}

std::string CMidiByteBuffer::GetString(int32_t count) {
    if (count < 1 || count > GetRemaining()) return {};
    std::string text(reinterpret_cast<const char*>(m_data.get() + m_cursor), static_cast<size_t>(count));
    m_cursor += count;
    return text;
}

bool CMidiByteBuffer::GetVarLen(int32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (GetRemaining() < 1) return false;
        const uint8_t byte = m_data[m_cursor++];
        // Reading 81 48 gives 1, then 1 * 128 + 72 = 200. Four groups fill at most 28 bits, so the
        // value stays positive.
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

uint32_t CMidiByteBuffer::GetLE32() {
    if (GetRemaining() < 4) return 0;
    const uint8_t* p = m_data.get() + m_cursor;
    m_cursor += 4;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool CMidiByteBuffer::GetChunkHeader(const char* tag, uint32_t& length) {
    if (tag == nullptr || GetRemaining() < 8) return false;
    const uint8_t* p = m_data.get() + m_cursor;
    if (std::memcmp(p, tag, 4) != 0) return false;
    // The length is passed on as the file states it; comparing it with the bytes that remain is up
    // to the caller.
    length = uint32_t{p[4]} << 24 | uint32_t{p[5]} << 16 | uint32_t{p[6]} << 8 | uint32_t{p[7]};
    m_cursor += 8;
    return true;
}

bool CMidiByteBuffer::Resize(int32_t size) {
    if (size <= 0) {
        m_data.reset();
        m_cursor = m_size = m_capacity = 0;
        return true;
    }
    // With a capacity of 100, a size of 50 keeps the allocation, 49 reallocates to 49 and 101
    // reallocates to 200.
    if (m_capacity >= size && int64_t{size} * 2 >= m_capacity) {
        // Bytes that come back into use read as zero.
        if (size > m_size) std::memset(m_data.get() + m_size, 0, static_cast<size_t>(size - m_size));
        // The cursor is not moved here and may end up past the new size; GetRemaining then answers
        // 0.
        m_size = size;
        return true;
    }
    const int32_t capacity =
        m_capacity >= size ? size
                           : static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(int64_t{m_capacity} * 2, size),
                                                                    std::numeric_limits<int32_t>::max()));
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]());
    // The old data, size and cursor are still untouched at this point, so a failed growth loses
    // nothing.
    if (data == nullptr) return false;
    if (m_data != nullptr) std::memcpy(data.get(), m_data.get(), static_cast<size_t>(std::min(m_size, size)));
    m_data = std::move(data);
    m_capacity = capacity;
    m_size = size;
    m_cursor = std::min(m_cursor, m_size);
    return true;
}

bool CMidiByteBuffer::LoadFromFile() {
    std::vector<uint8_t> bytes;
    // Reading into a separate vector leaves the present content in place when the file cannot be
    // read.
    if (!qv::ReadWholeFile(m_fileName, bytes)) return false;
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    const auto size = static_cast<int32_t>(bytes.size());
    if (!Resize(size)) return false;
    if (size > 0) std::memcpy(m_data.get(), bytes.data(), bytes.size());
    m_cursor = 0;
    return true;
}

bool CMidiByteBuffer::SaveToFile(bool overwrite) {
    if (overwrite) return qv::WriteFileAtomically(m_fileName, m_data.get(), static_cast<size_t>(m_size));
    std::FILE* file = std::fopen(m_fileName.c_str(), "ab");
    if (file == nullptr) return false;
    const bool written = m_size == 0 || std::fwrite(m_data.get(), 1, static_cast<size_t>(m_size), file) == static_cast<size_t>(m_size);
    // The file is closed even after a failed write, and the result counts because buffered bytes
    // may fail only when they are flushed.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
