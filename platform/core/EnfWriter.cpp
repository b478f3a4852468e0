/*
 * Builds a score stream in one growing buffer, with a header first and then records whose items
 * are written between BeginRecord and EndRecord. Every byte goes through Extend or the inline
 * WriteBigEndian, which share m_size and m_capacity, so positions that must outlive a write are
 * kept as offsets and not as pointers. An oversized item is refused before it counts, an oversized
 * record is cut off again when it ends, and both go through Fail. That mark stays until Clear and
 * keeps SaveToFile from touching the disk.
 */
#include "platform/core/EnfWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/core/ByteCopy.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/EnfReader.h"

namespace {
// Doubling from 102400 gives 6553600 after six steps and 13107200 after seven, so the seventh
// growth is the one that passes kMappedFrom and moves the bytes into a mapping.
constexpr size_t kInitialCapacity = 102400;
// From this capacity on the buffer is a mapping of its own.
constexpr size_t kMappedFrom = size_t(8) << 20;

// With a null block this is a plain allocation. On failure the old block is still allocated and
// still owned by the caller, so throwing here loses nothing.
uint8_t* Reallocate(uint8_t* block, size_t size) {
    void* grown = std::realloc(block, size);
    if (grown == nullptr) throw std::bad_alloc();
    return static_cast<uint8_t*>(grown);
}

#if defined(__linux__)
// Huge pages where the system offers them: a large buffer then takes few page faults.
uint8_t* Advised(void* block, size_t size) {
    // mmap and mremap report failure as MAP_FAILED, not null. The throw comes before the owner is
    // changed, so the old buffer stays valid. The advice itself is only a hint, so its result is
    // ignored.
    if (block == MAP_FAILED) throw std::bad_alloc();
    ::madvise(block, size, MADV_HUGEPAGE);
    return static_cast<uint8_t*>(block);
}
#endif
}  // namespace

void CEnfWriter::TFree::operator()(uint8_t* p) const {
#if defined(__linux__)
    if (mapped != 0) {
        ::munmap(p, mapped);
        return;
    }
#endif
    std::free(p);
}

CEnfWriter::CEnfWriter(std::string path)
    : m_buffer(Reallocate(nullptr, kInitialCapacity), TFree{}), m_capacity(kInitialCapacity), m_path(std::move(path)) {}

CEnfWriter::~CEnfWriter() = default;

// The returned pointer holds only until the next call, which may move the buffer. The test uses
// >=, so at least one byte stays spare after each call, and the bytes handed out are uninitialised
// until the caller fills them.
uint8_t* CEnfWriter::Extend(size_t n) {
    if (m_size + n >= m_capacity) {
        // Items are at most 65535 bytes, so doubling always makes room.
        const size_t capacity = std::max(2 * m_capacity, m_size + n + 1);
        TFree& owner = m_buffer.get_deleter();
#if defined(__linux__)
        if (owner.mapped != 0) {
            uint8_t* grown = Advised(::mremap(m_buffer.get(), owner.mapped, capacity, MREMAP_MAYMOVE), capacity);
            // mremap has already given up the old range, so the old pointer is released first;
            // otherwise reset would unmap an address that is no longer ours.
            static_cast<void>(m_buffer.release());
            m_buffer.reset(grown);
            owner.mapped = capacity;
        } else if (capacity >= kMappedFrom) {
            uint8_t* grown = Advised(
                ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0), capacity);
            std::memcpy(grown, m_buffer.get(), m_size);
            // This reset frees the old malloc block through the deleter while mapped is still 0.
            // Setting mapped earlier would send that block to munmap.
            m_buffer.reset(grown);
            owner.mapped = capacity;
        } else
#endif
        {
            uint8_t* grown = Reallocate(m_buffer.get(), capacity);
            static_cast<void>(m_buffer.release());
            m_buffer.reset(grown);
        }
        m_capacity = capacity;
    }
    uint8_t* p = m_buffer.get() + m_size;
    m_size += n;
    return p;
}

void CEnfWriter::Append(const void* bytes, size_t n) {
    if (n > 0) qv::CopyBytes(Extend(n), static_cast<const uint8_t*>(bytes), n);
}

void CEnfWriter::WriteHeader() {
    WriteBigEndian(enf::kMagicEnf, 4);
    WriteBigEndian(enf::kVersionCurrent, 2);
}

// The offset is taken before Extend, which moves m_size and perhaps the buffer.
void CEnfWriter::WriteBigEndianGrowing(uint32_t value, int n) {
    const size_t offset = m_size;
    Extend(n);
    StoreReversed(offset, value, n);
}

// Fills from the last byte backwards: 300 (0x012C) with n = 2 puts 0x2C at offset + 1, then 0x01
// at offset.
void CEnfWriter::StoreReversed(size_t offset, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        m_buffer.get()[offset + i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// Bytes 4 and 5 are a placeholder for the length, which EndRecord fills in. Only one start is
// remembered, so records cannot be nested.
void CEnfWriter::BeginRecord(uint32_t tag, uint32_t id) {
    m_recordStart = static_cast<long>(m_size);
    m_recordTag = tag;
    m_recordId = id;
    uint8_t* p = Extend(enf::kRecordHeaderSize);
    qv::StoreBigEndian32(p, tag);
    p[4] = 0;
    p[5] = 0;
    qv::StoreBigEndian32(p + 6, id);
}

// The length includes the 10 header bytes: 5 bytes of items give 15, stored as 00 0F, and at most
// 65525 bytes of items fit. Without an open record the answer is false, but the writer is not
// marked as failed.
bool CEnfWriter::EndRecord() {
    if (m_recordStart < 0) return false;
    const size_t length = m_size - static_cast<size_t>(m_recordStart);
    const size_t start = static_cast<size_t>(m_recordStart);
    m_recordStart = -1;
    if (length > enf::kMaxItemLength) {
        // The record cannot be framed: drop it whole.
        m_size = start;
        Fail(RecordName() + " needs " + std::to_string(length) + " bytes, more than the " +
             std::to_string(enf::kMaxItemLength) + " a record of the score file holds");
        return false;
    }
    StoreReversed(start + 4, static_cast<uint32_t>(length), 2);
    return true;
}

bool CEnfWriter::WriteEncodedBytes(const void* bytes, size_t n, int encoding) {
    // Checked before the first byte goes out, so a refusal leaves the open record as it was.
    if (n > enf::kMaxItemLength) {
        Fail("a text of " + std::to_string(n) + " bytes in " + RecordName() + " is longer than the " +
             std::to_string(enf::kMaxItemLength) + " bytes the score file holds");
        return false;
    }
    WriteBigEndian(static_cast<uint32_t>(encoding), 1);
    WriteBigEndian(static_cast<uint32_t>(n), 2);
    Append(bytes, n);
    return true;
}

bool CEnfWriter::WriteStdString(const std::string& text, int encodingOfText) {
    if (encodingOfText == kEncodingUtf8) return WriteEncodedBytes(text.data(), text.size(), kEncodingUtf8);
    if (encodingOfText == kEncoding1252) {
        // Converted straight into the buffer behind the encoding byte and the length.
        const size_t start = m_size;
        // A Windows-1252 character takes at most 3 bytes in UTF-8 (the euro sign does), so this
        // reserves the worst case. For 100 ASCII characters 303 bytes are reserved and line-up of
        // m_size below keeps 103.
        uint8_t* item = Extend(3 + 3 * text.size());
        const size_t n = qv::Cp1252ToUtf8(text.data(), text.size(), item + 3);
        // The UTF-8 length is known only after converting, so a refusal here has to take the
        // reserved bytes back.
        if (n > enf::kMaxItemLength) {
            m_size = start;
            Fail("a text of " + std::to_string(n) + " bytes in " + RecordName() + " is longer than the " +
             std::to_string(enf::kMaxItemLength) + " bytes the score file holds");
            return false;
        }
        item[0] = static_cast<uint8_t>(kEncodingUtf8);
        item[1] = static_cast<uint8_t>(n >> 8);
        item[2] = static_cast<uint8_t>(n);
        m_size = start + 3 + n;
        return true;
    }
    std::string utf8;
    ConvertToUtf8(text, encodingOfText, utf8);
    return WriteEncodedBytes(utf8.data(), utf8.size(), kEncodingUtf8);
}

bool CEnfWriter::WriteBlock(const void* bytes, size_t n) {
    if (n > enf::kMaxItemLength) {
        Fail("a block of " + std::to_string(n) + " bytes in " + RecordName() + " is longer than the " +
             std::to_string(enf::kMaxItemLength) + " bytes the score file holds");
        return false;
    }
    WriteBigEndian(static_cast<uint32_t>(n), 2);
    Append(bytes, n);
    return true;
}

// The limit applies to the number of ids, not to bytes: 3 ids take 2 + 12 = 14 bytes. A list that
// passes here can still make its record too long for EndRecord.
bool CEnfWriter::WriteIdList(const std::vector<uint32_t>& ids) {
    if (ids.size() > enf::kMaxItemLength) {
        Fail("a list of " + std::to_string(ids.size()) + " ids in " + RecordName() + " is longer than the " +
             std::to_string(enf::kMaxItemLength) + " the score file holds");
        return false;
    }
    uint8_t* p = Extend(2 + 4 * ids.size());
    p[0] = static_cast<uint8_t>(ids.size() >> 8);
    p[1] = static_cast<uint8_t>(ids.size());
    p += 2;
    for (uint32_t id : ids) {
        qv::StoreBigEndian32(p, id);
        p += 4;
    }
    return true;
}

std::string CEnfWriter::RecordName() const {
    std::string tag;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>(m_recordTag >> shift);
        // Bytes outside printable ASCII become '?', whether char is signed or not, so the message
        // stays readable for any tag.
        tag += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return "the record '" + tag + "' of object " + std::to_string(m_recordId);
}

void CEnfWriter::Fail(const std::string& what) {
    m_failed = true;
    if (m_failure.empty()) m_failure = what;
}

bool CEnfWriter::SaveToFile() {
    if (m_failed || m_path.empty()) return false;
    return qv::WriteFileAtomically(m_path, m_buffer.get(), m_size);
}

int CEnfWriter::CopyBufferTo(CEnfReader& reader) const {
    reader.InitFromBytes(GetBuffer());
    return static_cast<int>(m_size);
}
