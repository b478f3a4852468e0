/*
 * Decodes big-endian values, strings, id lists and byte blocks from a buffer in memory, filled
 * from a file, a writer or given bytes. Reads go through one position and one end limit; starting
 * a record lowers that limit and ending it restores the full size. A read that does not fit moves
 * the position to the limit and sets a lasting failure flag, so callers can read on and check
 * once. The version must be set before strings are read, since it decides whether they carry an
 * encoding byte.
 */
#include "platform/core/EnfReader.h"

#include <algorithm>
#include <cstring>

#include "platform/core/ByteCopy.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/EnfWriter.h"

CEnfReader::CEnfReader(std::string path) : m_path(std::move(path)) {}

CEnfReader::~CEnfReader() = default;

bool CEnfReader::LoadFile() {
    std::vector<uint8_t> data;
    // Positions and sizes are 32-bit signed, so larger files are refused. On failure the data held
    // before stays in place.
    if (!qv::ReadWholeFile(m_path, data) || data.size() > 0x7FFFFFFF) return false;
    m_data = std::move(data);
    m_size = static_cast<int32_t>(m_data.size());
    m_end = m_size;
    m_position = 0;
    m_failed = false;
    return true;
}

void CEnfReader::InitFromWriter(const CEnfWriter& writer) {
    m_path.clear();
    writer.CopyBufferTo(*this);
}

void CEnfReader::InitFromBytes(std::vector<uint8_t> data) {
    m_data = std::move(data);
    m_size = static_cast<int32_t>(m_data.size());
    m_end = m_size;
    m_position = 0;
    // These bytes carry no header, so magic and version are set here as ReadHeader would have
    // done.
    m_magic = enf::kMagicEnf;
    m_version = enf::kVersionCurrent;
    m_failed = false;
}

bool CEnfReader::ReadHeader() {
    m_magic = ReadU32();
    m_version = ReadU16();
    return !m_failed;
}

const uint8_t* CEnfReader::TakeFailed() {
    // With nothing left before the limit, each later read of one or more bytes fails too instead
    // of picking up stray bytes.
    m_position = m_end;
    MarkFailed();
    return nullptr;
}

void CEnfReader::ZeroFill(void* destination, int capacity) {
    if (capacity > 0) std::memset(destination, 0, static_cast<size_t>(capacity));
}

uint32_t CEnfReader::ReadValue(int n) {
    const uint8_t* p = Take(n);
    if (!p) return 0;
    uint32_t value = 0;
    // The first byte ends up highest: 0x12, 0x34 gives 0x1234.
    for (int i = 0; i < n; ++i) value = (value << 8) | p[i];
    return value;
}

void CEnfReader::ReadRaw(void* destination, int n) {
    if (n <= 0) return;
    // Must be taken before Take, which moves the position to the end when it fails. With 3 bytes
    // left and n = 8, the last 3 bytes before m_end are copied and 5 zeros follow.
    const int available = std::min(n, m_end - m_position);
    const uint8_t* p = Take(n);
    if (p) {
        std::memcpy(destination, p, n);
    } else {
        // Copy what there is and zero the rest.
        if (available > 0) std::memcpy(destination, m_data.data() + (m_end - available), available);
        std::memset(static_cast<uint8_t*>(destination) + available, 0, n - available);
    }
}

std::string CEnfReader::ReadStdString(int wantedEncoding) {
    std::string out;
    ReadStdString(wantedEncoding, out);
    return out;
}

void CEnfReader::ReadStdString(int wantedEncoding, std::string& out) {
    int encoding = kEncoding1252;
    // Older data has no encoding byte; reading one there would shift the length and all that
    // follows.
    if (m_version >= enf::kVersionStringEncoding) encoding = ReadU8();
    const int n = ReadU16();
    const uint8_t* p = Take(n);
    // Cleared before the check, so a failed read gives an empty string, and because
    // AppendUtf8As1252 adds to what is there.
    out.clear();
    if (!p) return;
    const auto* text = reinterpret_cast<const char*>(p);
    if (encoding == kEncodingUtf8 && wantedEncoding == kEncoding1252) {
        // The everyday case goes straight from the data into the string, stopping at a zero.
        qv::AppendUtf8As1252(text, static_cast<size_t>(n), out);
        return;
    }
    const size_t length = strnlen(text, n);
    if (encoding == wantedEncoding) {
        out.assign(text, length);
    } else {
        ConvertEncoding(std::string(text, length), encoding, out, wantedEncoding);
    }
}

void CEnfReader::ReadStringToBuffer(char* buffer, int capacity, int wantedEncoding) {
    int encoding = kEncoding1252;
    if (m_version >= enf::kVersionStringEncoding) encoding = ReadU8();
    const int n = ReadU16();
    const uint8_t* p = Take(n);
    // Tested only after Take, so the item is skipped even when there is no room for it.
    if (capacity <= 0) return;
    if (!p) {
        std::memset(buffer, 0, capacity);
        return;
    }
    // When n is at least the capacity the field is filled without a terminator; when it is
    // shorter, the bytes after the text are left as they were.
    const int copied = std::min(capacity, n);
    std::memcpy(buffer, p, copied);
    if (encoding == wantedEncoding) return;
    const auto* text = reinterpret_cast<const char*>(buffer);
    std::string converted;
    ConvertEncoding(std::string(text, strnlen(text, copied)), encoding, converted, wantedEncoding);
    // Only a converted text that fits with its terminator replaces the stored bytes.
    if (static_cast<int>(converted.size()) < capacity) {
        // The size plus one brings the terminator along. With capacity 8, a converted text of 7
        // bytes is stored, while one of 8 leaves the unconverted bytes.
        std::memcpy(buffer, converted.c_str(), converted.size() + 1);
    }
}

template <typename TIds>
int CEnfReader::ReadIds(TIds& list) {
    const int count = ReadU16();
    // A count larger than the data left cannot be real: read what is there and fail.
    const int present = std::min(count, std::max(0, BytesLeft()) / 4);
    list.resize(present);
    const uint8_t* p = m_data.data() + m_position;
    for (int i = 0; i < present; ++i, p += 4) list[i] = qv::LoadBigEndian32(p);
    m_position += present * 4;
    // Fewer than 4 bytes remain here, so this Take fails, marks the reader and moves to the end.
    // The caller gets the number of ids read, not the stored count.
    if (present < count) Take(count * 4);
    return present;
}

int CEnfReader::ReadIdList(std::vector<uint32_t>& list) { return ReadIds(list); }

int CEnfReader::ReadIdList(std::pmr::vector<uint32_t>& list) { return ReadIds(list); }

int CEnfReader::ReadIdList(std::vector<int32_t>& list) {
    std::vector<uint32_t> ids;
    const int count = ReadIdList(ids);
    // Goes through the unsigned list, so a stored 0xFFFFFFFF becomes -1.
    list.assign(ids.begin(), ids.end());
    return count;
}

std::vector<uint8_t> CEnfReader::ReadByteVector() {
    const int n = ReadU16();
    const uint8_t* p = Take(n);
    if (!p) return {};
    return std::vector<uint8_t>(p, p + n);
}

void CEnfReader::BeginRecord(uint32_t tag, int start, int end) {
    m_recordTag = tag;
    m_recordStart = start;
    // With size 100 and position 40, an end of 120 becomes 100 and an end of 30 becomes 40, which
    // leaves nothing to read. BytesLeft therefore never starts out negative.
    m_end = std::clamp(end, m_position, m_size);
}

void CEnfReader::EndRecord() {
    // A start of -1 means no record, so later messages name none. The position is not moved: bytes
    // the record's reader left unread come next unless the caller skips them.
    m_recordStart = -1;
    m_end = m_size;
}

std::string CEnfReader::DescribeRecord() const {
    if (m_recordStart < 0) return {};
    std::string tag;
    // Takes the tag from its highest byte down, so 0x6D656173 reads "meas"; bytes outside
    // printable ASCII show as '?'.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((m_recordTag >> shift) & 0xFF);
        tag += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return "the record '" + tag + "' at offset " + std::to_string(m_recordStart);
}

void CEnfReader::MarkFailed(const std::string& reason) {
    // The first reason a reader gives is kept; until one is given, the place where reading ran out.
    const std::string record = DescribeRecord();
    // A given reason may replace the generic text that TakeFailed caused, but not an earlier given
    // one.
    if (!reason.empty() && (m_failureReason.empty() || m_failureIsGeneric)) {
        m_failureReason = record.empty() ? reason : reason + ", in " + record;
        m_failureIsGeneric = false;
    } else if (m_failureReason.empty()) {
        m_failureReason = record.empty() ? "the data ends early" : record + " ends before its contents";
        m_failureIsGeneric = true;
    }
    m_failed = true;
}

void CEnfReader::NoteRepair(const std::string& what) {
    // Counted before the limit is tested: 25 repairs give a count of 25 and 20 texts.
    ++m_repairCount;
    if (static_cast<int>(m_repairs.size()) >= kMaxListedRepairs) return;
    const std::string record = DescribeRecord();
    m_repairs.push_back(record.empty() ? what : what + ", in " + record);
}
