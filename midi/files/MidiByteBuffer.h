#pragma once

#include <cstdint>
#include <memory>
#include <string>

// A whole Standard MIDI File in memory with one cursor for reading and writing. Numbers are
// big-endian except the little-endian RIFF sizes (GetLE32). Puts grow the buffer and answer false
// when it cannot grow; reads never grow it and never pass its end.
class CMidiByteBuffer {
public:
    // The largest variable-length quantity a MIDI file holds (four bytes of seven bits).
    static constexpr int32_t kMaxVarLen = 0x0FFFFFFF;

    explicit CMidiByteBuffer(std::string fileName = {});
    // A copy of count bytes of the source (data bytes handed over as a vector).
    CMidiByteBuffer(int32_t count, const uint8_t* source);
    CMidiByteBuffer(const CMidiByteBuffer&) = delete;
    CMidiByteBuffer& operator=(const CMidiByteBuffer&) = delete;

    const uint8_t* GetData() const { return m_data.get(); }
    int32_t GetSize() const { return m_size; }
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetPosition() const { return m_cursor; }
    // Clamped to 0..size.
    void SetPosition(int32_t position);
    // Bytes after the cursor up to the read end (0 when a shrinking Resize left it past the end).
    int32_t GetRemaining() const {
        const int32_t end = m_readEnd >= 0 && m_readEnd < m_size ? m_readEnd : m_size;
        return m_cursor < end ? end - m_cursor : 0;
    }
    // Reads stop at this offset (the end of a chunk) as at the buffer's end; a negative one lifts
    // the limit.
    void SetReadEnd(int32_t end) { m_readEnd = end; }
    const std::string& GetFileName() const { return m_fileName; }
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }
    const std::string& GetError() const { return m_error; }
    // The string-table text of the id.
    void SetError(unsigned id);

    // Writing at the cursor, which advances by what was written.
    bool Reserve(int32_t count);
    bool PutByte(uint8_t value);
    // The low 16 bits, high byte first.
    bool Put16(uint32_t value);
    bool Put32(uint32_t value);
    // Seven-bit groups, the most significant first, every byte but the last with bit 7 set. A
    // value above kMaxVarLen is refused (nothing written); a negative one writes its low 7 bits.
    bool PutVarLen(int32_t value);
    bool PutBytes(int32_t count, const uint8_t* source);
    bool PutString(const std::string& text);

    // Reading at the cursor.
    // False (nothing read) when fewer than count bytes remain.
    bool GetBytes(int32_t count, uint8_t* target);
    // The next count bytes; empty (the cursor stays) for a count below 1 or beyond what remains.
    std::string GetString(int32_t count);
    // A variable-length quantity of at most four bytes. False when it runs past the end (the
    // cursor then stands at the end) or past four bytes (the cursor after the fourth); the value
    // holds the groups read.
    bool GetVarLen(int32_t& value);
    // 0 (nothing read) when fewer than four bytes remain.
    uint32_t GetLE32();
    // Reads a chunk tag ("MThd", "MTrk") and its big-endian length. False when fewer than eight
    // bytes remain or the tag differs; the cursor then stays.
    bool GetChunkHeader(const char* tag, uint32_t& length);

    // Whole buffer. Size 0 or less frees it. A size between half the capacity and the capacity
    // keeps the allocation; below half it reallocates to exactly the size; beyond the capacity
    // to the larger of twice the capacity and the size. The cursor keeps its offset, moved to the
    // new end when a reallocation leaves it past it.
    bool Resize(int32_t size);
    // The file named by the file name, whole; the cursor at the start.
    bool LoadFromFile();
    // The size bytes to the named file: replacing it (the old one stays when writing fails), or
    // appended to it.
    bool SaveToFile(bool overwrite);

private:
    std::unique_ptr<uint8_t[]> m_data;
    int32_t m_cursor = 0;
    int32_t m_size = 0;
    int32_t m_capacity = 0;
    int32_t m_readEnd = -1;
    std::string m_fileName;
    std::string m_error;
};
