#include "platform/core/EnfWriter.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/EnfReader.h"

namespace {
constexpr size_t kInitialCapacity = 102400;
}

CEnfWriter::CEnfWriter(std::string path)
    : m_buffer(new uint8_t[kInitialCapacity]), m_capacity(kInitialCapacity), m_path(std::move(path)) {}

CEnfWriter::~CEnfWriter() = default;

uint8_t* CEnfWriter::Extend(size_t n) {
    if (m_size + n >= m_capacity) {
        // Items are at most 65535 bytes, so doubling always makes room.
        m_capacity = std::max(2 * m_capacity, m_size + n + 1);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[m_capacity]);
        std::memcpy(grown.get(), m_buffer.get(), m_size);
        m_buffer = std::move(grown);
    }
    uint8_t* p = m_buffer.get() + m_size;
    m_size += n;
    return p;
}

void CEnfWriter::Append(const void* bytes, size_t n) {
    if (n > 0) std::memcpy(Extend(n), bytes, n);
}

void CEnfWriter::WriteHeader() {
    WriteBigEndian(enf::kMagicEnf, 4);
    WriteBigEndian(enf::kVersionCurrent, 2);
}

void CEnfWriter::WriteBigEndianGrowing(uint32_t value, int n) {
    const size_t offset = m_size;
    Extend(n);
    StoreReversed(offset, value, n);
}

void CEnfWriter::StoreReversed(size_t offset, uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        m_buffer[offset + i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

void CEnfWriter::BeginRecord(uint32_t tag, uint32_t id) {
    m_recordStart = static_cast<long>(m_size);
    WriteBigEndian(tag, 4);
    WriteBigEndian(0, 2);
    WriteBigEndian(id, 4);
}

bool CEnfWriter::EndRecord() {
    if (m_recordStart < 0) return false;
    const size_t length = m_size - static_cast<size_t>(m_recordStart);
    const size_t start = static_cast<size_t>(m_recordStart);
    m_recordStart = -1;
    if (length > enf::kMaxItemLength) {
        // The record cannot be framed: drop it whole.
        m_size = start;
        m_failed = true;
        return false;
    }
    StoreReversed(start + 4, static_cast<uint32_t>(length), 2);
    return true;
}

bool CEnfWriter::WriteEncodedBytes(const void* bytes, size_t n, int encoding) {
    if (n > enf::kMaxItemLength) {
        m_failed = true;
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
        uint8_t* item = Extend(3 + 3 * text.size());
        const size_t n = qv::Cp1252ToUtf8(text.data(), text.size(), item + 3);
        if (n > enf::kMaxItemLength) {
            m_size = start;
            m_failed = true;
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
        m_failed = true;
        return false;
    }
    WriteBigEndian(static_cast<uint32_t>(n), 2);
    Append(bytes, n);
    return true;
}

bool CEnfWriter::WriteIdList(const std::vector<uint32_t>& ids) {
    if (ids.size() > enf::kMaxItemLength) {
        m_failed = true;
        return false;
    }
    WriteBigEndian(static_cast<uint32_t>(ids.size()), 2);
    for (uint32_t id : ids) WriteBigEndian(id, 4);
    return true;
}

bool CEnfWriter::SaveToFile() {
    if (m_failed || m_path.empty()) return false;
    return qv::WriteFileAtomically(m_path, m_buffer.get(), m_size);
}

int CEnfWriter::CopyBufferTo(CEnfReader& reader) const {
    reader.InitFromBytes(GetBuffer());
    return static_cast<int>(m_size);
}
