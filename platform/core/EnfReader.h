#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/ByteCopy.h"
#include "platform/core/EnfVersion.h"

class CEnfWriter;

// Reads the big-endian score stream from a whole file (or a copy of a writer's bytes) held in
// memory. The position only moves forward. While a record is read (BeginRecord), reading stops at
// the record's end; otherwise at the end of the data. A read past that end yields zeros (a fixed
// destination is zero-filled), moves the position to the end and marks the reader as failed, so a
// loader can stop with a clear message. Values a record reader had to clamp are noted as repairs,
// and the load goes on.
class CEnfReader {
public:
    explicit CEnfReader(std::string path = {});
    ~CEnfReader();
    CEnfReader(const CEnfReader&) = delete;
    CEnfReader& operator=(const CEnfReader&) = delete;
    CEnfReader(CEnfReader&&) = default;
    CEnfReader& operator=(CEnfReader&&) = default;

    // Reads the whole file at the path; false when it cannot be opened or read.
    bool LoadFile();
    std::string GetPath() const { return m_path; }

    // Takes a copy of the writer's bytes (records only, no header), as version 585.
    void InitFromWriter(const CEnfWriter& writer);
    // Takes the given bytes as the data (records only unless ReadHeader follows), version 585.
    void InitFromBytes(std::vector<uint8_t> data);

    // Reads the magic and the version. False when the data is too short.
    bool ReadHeader();

    // Reads an n-byte big-endian integer (n = 1, 2 or 4, at most the destination's size) into the
    // low n bytes of the destination; its other bytes are left as they are.
    template <typename T>
    void ReadBigEndian(T& destination, int n) {
        static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
        using U = std::make_unsigned_t<T>;
        const int width = n < 0 ? 0 : (n > int(sizeof(T)) ? int(sizeof(T)) : n);
        const uint32_t value = ReadValue(width);
        const U mask = width >= int(sizeof(U)) ? U(~U(0)) : U((U(1) << (8 * width)) - 1);
        destination = static_cast<T>((static_cast<U>(destination) & ~mask) | (static_cast<U>(value) & mask));
    }
    // Inline while the bytes are there; the slow path handles the end of the data.
    uint8_t ReadU8() {
        if (m_end - m_position < 1) return static_cast<uint8_t>(ReadValue(1));
        return m_data[m_position++];
    }
    uint16_t ReadU16() {
        if (m_end - m_position < 2) return static_cast<uint16_t>(ReadValue(2));
        const uint8_t* p = m_data.data() + m_position;
        m_position += 2;
        return static_cast<uint16_t>((p[0] << 8) | p[1]);
    }
    uint32_t ReadU32() {
        if (m_end - m_position < 4) return ReadValue(4);
        const uint8_t* p = m_data.data() + m_position;
        m_position += 4;
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }

    // Copy n bytes in file order.
    void ReadRaw(void* destination, int n);
    void ReadBytes(void* destination, int n) { ReadRaw(destination, n); }

    // Reads a string item and returns it in the wanted encoding, cut at the first zero byte.
    std::string ReadStdString(int wantedEncoding);
    // The same into a string whose buffer is reused.
    void ReadStdString(int wantedEncoding, std::string& out);
    std::string ReadCString(int wantedEncoding) { return ReadStdString(wantedEncoding); }

    // Reads a string item into a fixed character field of the given capacity: copies the first
    // min(capacity, n) bytes without a terminator and skips all n bytes.
    void ReadStringToBuffer(char* buffer, int capacity, int wantedEncoding);

    // Reads a count and that many 32-bit ids; returns the count.
    int ReadIdList(std::vector<uint32_t>& list);
    int ReadIdList(std::pmr::vector<uint32_t>& list);
    int ReadIdList(std::vector<int32_t>& list);

    // Reads a block into a destination of the given capacity. A block longer than the capacity
    // fills the destination and its remaining bytes are skipped. Returns the stored byte count.
    int ReadBlock(void* destination, int capacity) {
        const int n = ReadU16();
        const uint8_t* p = Take(n);
        if (p == nullptr) {
            ZeroFill(destination, capacity);
            return 0;
        }
        const int copied = n < capacity ? n : (capacity > 0 ? capacity : 0);
        if (copied > 0) qv::CopyBytes(static_cast<uint8_t*>(destination), p, static_cast<size_t>(copied));
        return n;
    }
    std::vector<uint8_t> ReadByteVector();

    int GetPosition() const { return m_position; }
    // Moves the position; clamped to what may be read (the data, or the record being read).
    void SetPosition(int position) { m_position = position < 0 ? 0 : (position > m_end ? m_end : position); }
    int GetSize() const { return m_size; }
    // The record with the tag that starts at start: the reads that follow see the data only up to
    // end (clamped to the data from the position on), and failures and repairs name the record.
    // EndRecord lets the reads see the whole data again.
    void BeginRecord(uint32_t tag, int start, int end);
    void EndRecord();
    // At the end of what may be read, and what is left of it.
    bool AtEnd() const { return m_position >= m_end; }
    int BytesLeft() const { return m_end - m_position; }
    // True once any read went past the end of the data or of the record being read.
    bool HasFailed() const { return m_failed; }
    // Marks the data as damaged: a record reader met a structure it cannot take. The first reason
    // given, with the record it was met in, is kept for the load error; without one, the reason
    // names where reading ran out.
    void MarkFailed(const std::string& reason = {});
    const std::string& GetFailureReason() const { return m_failureReason; }
    // Notes that a record reader clamped a value out of range (what: the object and the value), with
    // the record it was met in. The first kMaxListedRepairs are kept; all are counted.
    static constexpr int kMaxListedRepairs = 20;
    void NoteRepair(const std::string& what);
    const std::vector<std::string>& GetRepairs() const { return m_repairs; }
    int GetRepairCount() const { return m_repairCount; }
    // "the record 'meas' at offset 16" while a record is read, else empty.
    std::string DescribeRecord() const;

    uint32_t GetMagic() const { return m_magic; }
    uint16_t GetVersion() const { return m_version; }
    void SetVersion(uint16_t version) { m_version = version; }
    const uint8_t* GetData() const { return m_data.data(); }

private:
    uint32_t ReadValue(int n);
    template <typename TIds>
    int ReadIds(TIds& list);
    // Returns a pointer to n readable bytes and advances, or null (and fails) when fewer remain.
    const uint8_t* Take(int n) {
        if (n < 0 || n > m_end - m_position) return TakeFailed();
        const uint8_t* p = m_data.data() + m_position;
        m_position += n;
        return p;
    }
    // Reading ran past the end: the position moves there and the reader fails.
    const uint8_t* TakeFailed();
    static void ZeroFill(void* destination, int capacity);

    std::vector<uint8_t> m_data;
    std::string m_path;
    int32_t m_size = 0;
    int32_t m_position = 0;
    // Reads stop here: the end of the data, or of the record being read.
    int32_t m_end = 0;
    // The record being read: its tag and start, -1 when none.
    uint32_t m_recordTag = 0;
    int32_t m_recordStart = -1;
    uint32_t m_magic = 0;
    uint16_t m_version = 0;
    bool m_failed = false;
    std::string m_failureReason;
    bool m_failureIsGeneric = false;
    std::vector<std::string> m_repairs;
    int m_repairCount = 0;
};
