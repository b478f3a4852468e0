#include "platform/core/EnfReader.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/EnfWriter.h"

CEnfReader::CEnfReader(std::string path) : m_path(std::move(path)) {}

CEnfReader::~CEnfReader() = default;

bool CEnfReader::LoadFile() {
    std::vector<uint8_t> data;
    if (!qv::ReadWholeFile(m_path, data) || data.size() > 0x7FFFFFFF) return false;
    m_data = std::move(data);
    m_size = static_cast<int32_t>(m_data.size());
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
    m_position = 0;
    m_magic = enf::kMagicEnf;
    m_version = enf::kVersionCurrent;
    m_failed = false;
}

bool CEnfReader::ReadHeader() {
    m_magic = ReadU32();
    m_version = ReadU16();
    return !m_failed;
}

const uint8_t* CEnfReader::Take(int n) {
    if (n < 0 || n > m_size - m_position) {
        m_position = m_size;
        m_failed = true;
        return nullptr;
    }
    const uint8_t* p = m_data.data() + m_position;
    m_position += n;
    return p;
}

uint32_t CEnfReader::ReadValue(int n) {
    const uint8_t* p = Take(n);
    if (!p) return 0;
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) value = (value << 8) | p[i];
    return value;
}

void CEnfReader::ReadRaw(void* destination, int n) {
    if (n <= 0) return;
    const int available = std::min(n, m_size - m_position);
    const uint8_t* p = Take(n);
    if (p) {
        std::memcpy(destination, p, n);
    } else {
        // Copy what there is and zero the rest.
        if (available > 0) std::memcpy(destination, m_data.data() + (m_size - available), available);
        std::memset(static_cast<uint8_t*>(destination) + available, 0, n - available);
    }
}

std::string CEnfReader::ReadStdString(int wantedEncoding) {
    int encoding = kEncoding1252;
    if (m_version >= enf::kVersionStringEncoding) encoding = ReadU8();
    const int n = ReadU16();
    const uint8_t* p = Take(n);
    if (!p) return {};
    const auto* text = reinterpret_cast<const char*>(p);
    std::string stored(text, strnlen(text, n));
    if (encoding == wantedEncoding) return stored;
    std::string out;
    ConvertEncoding(stored, encoding, out, wantedEncoding);
    return out;
}

void CEnfReader::ReadStdString(int wantedEncoding, std::string& out) { out = ReadStdString(wantedEncoding); }

void CEnfReader::ReadStringToBuffer(char* buffer, int capacity, int wantedEncoding) {
    int encoding = kEncoding1252;
    if (m_version >= enf::kVersionStringEncoding) encoding = ReadU8();
    const int n = ReadU16();
    const uint8_t* p = Take(n);
    if (capacity <= 0) return;
    if (!p) {
        std::memset(buffer, 0, capacity);
        return;
    }
    const int copied = std::min(capacity, n);
    std::memcpy(buffer, p, copied);
    if (encoding == wantedEncoding) return;
    const auto* text = reinterpret_cast<const char*>(buffer);
    std::string converted;
    ConvertEncoding(std::string(text, strnlen(text, copied)), encoding, converted, wantedEncoding);
    // Only a converted text that fits with its terminator replaces the stored bytes.
    if (static_cast<int>(converted.size()) < capacity) {
        std::memcpy(buffer, converted.c_str(), converted.size() + 1);
    }
}

int CEnfReader::ReadIdList(std::vector<uint32_t>& list) {
    const int count = ReadU16();
    // A count larger than the data left cannot be real: read what is there and fail.
    list.assign(std::min(count, std::max(0, BytesLeft()) / 4), 0);
    for (auto& id : list) id = ReadU32();
    if (static_cast<int>(list.size()) < count) Take(count * 4);
    return static_cast<int>(list.size());
}

int CEnfReader::ReadIdList(std::vector<int32_t>& list) {
    std::vector<uint32_t> ids;
    const int count = ReadIdList(ids);
    list.assign(ids.begin(), ids.end());
    return count;
}

int CEnfReader::ReadBlock(void* destination, int capacity) {
    const int n = ReadU16();
    const uint8_t* p = Take(n);
    if (!p) {
        if (capacity > 0) std::memset(destination, 0, capacity);
        return 0;
    }
    const int copied = std::min(std::max(capacity, 0), n);
    if (copied > 0) std::memcpy(destination, p, copied);
    return n;
}

std::vector<uint8_t> CEnfReader::ReadByteVector() {
    const int n = ReadU16();
    const uint8_t* p = Take(n);
    if (!p) return {};
    return std::vector<uint8_t>(p, p + n);
}

void CEnfReader::SetPosition(int position) { m_position = std::clamp(position, 0, m_size); }
