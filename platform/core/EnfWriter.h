#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EnfVersion.h"

class CEnfReader;

// Collects the big-endian score stream in memory and writes it to a file in one piece.
// Items and records that do not fit their 16-bit length fields are refused: nothing of them is
// written, the call answers false and the writer is marked as failed, so that SaveToFile fails
// instead of storing a corrupt file.
class CEnfWriter {
public:
    explicit CEnfWriter(std::string path = {});
    ~CEnfWriter();
    CEnfWriter(const CEnfWriter&) = delete;
    CEnfWriter& operator=(const CEnfWriter&) = delete;

    void WriteHeader();
    // Appends the low n bytes of the value (n = 1, 2 or 4), most significant first. Inline while
    // the buffer has room.
    void WriteBigEndian(uint32_t value, int n) {
        if (n < 1 || n > 4 || m_size + 4 >= m_capacity) {
            WriteBigEndianGrowing(value, n);
            return;
        }
        uint8_t* p = m_buffer.get() + m_size;
        m_size += static_cast<size_t>(n);
        for (int i = n - 1; i >= 0; --i) {
            p[i] = static_cast<uint8_t>(value);
            value >>= 8;
        }
    }
    // Stores the low n bytes of the value at the offset, most significant first.
    void StoreReversed(size_t offset, uint32_t value, int n);

    void BeginRecord(uint32_t tag, uint32_t id);
    bool EndRecord();

    bool WriteEncodedBytes(const void* bytes, size_t n, int encoding);
    // Writes a string item as UTF-8 (code 3), converting from the text's encoding first.
    bool WriteStdString(const std::string& text, int encodingOfText);
    bool WriteCString(const std::string& text, int encodingOfText) {
        return WriteStdString(text, encodingOfText);
    }
    bool WriteBlock(const void* bytes, size_t n);
    bool WriteIdList(const std::vector<uint32_t>& ids);

    // Writes all bytes to the path; the existing file survives any failure.
    bool SaveToFile();
    // Gives the reader a copy of the written bytes; returns their number.
    int CopyBufferTo(CEnfReader& reader) const;

    // Forgets the bytes written and any failure but keeps the buffer, for writing again.
    void Clear() {
        m_size = 0;
        m_recordStart = -1;
        m_failed = false;
        m_failure.clear();
    }

    size_t GetSize() const { return m_size; }
    const uint8_t* GetData() const { return m_buffer.get(); }
    // A copy of the bytes written.
    std::vector<uint8_t> GetBuffer() const { return {m_buffer.get(), m_buffer.get() + m_size}; }
    bool HasFailed() const { return m_failed; }
    // What the first refused item or record was, naming the record and its object; empty when
    // nothing was refused.
    const std::string& GetFailure() const { return m_failure; }
    bool IsRecordOpen() const { return m_recordStart >= 0; }

private:
    void WriteBigEndianGrowing(uint32_t value, int n);
    // "the record 'tag' of object id" of the record written last.
    std::string RecordName() const;
    // Marks the writer as failed; the first failure's text stays.
    void Fail(const std::string& what);
    void Append(const void* bytes, size_t n);
    // Makes room for n more bytes, counts them as written and answers where they go.
    uint8_t* Extend(size_t n);

    // Frees the buffer: a mapping of the given length, or a malloc block when the length is 0.
    struct TFree {
        size_t mapped = 0;
        void operator()(uint8_t* p) const;
    };
    // A large buffer lives in a mapping of its own that grows by remapping, so that its bytes are
    // neither copied nor faulted in again when it grows: a save stays linear in the file size.
    std::unique_ptr<uint8_t, TFree> m_buffer;
    size_t m_capacity;
    size_t m_size = 0;
    long m_recordStart = -1;
    uint32_t m_recordTag = 0;
    uint32_t m_recordId = 0;
    std::string m_failure;
    std::string m_path;
    bool m_failed = false;
};
