#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// Appends big-endian items to a byte fixture, so that longer fixtures can be spelt out field by
// field.
class TBytes {
public:
    TBytes& U8(uint32_t v) {
        m_bytes.push_back(uint8_t(v));
        return *this;
    }
    TBytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    TBytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    TBytes& Tag(const char (&s)[5]) { return U32(enf::Tag(s)); }
    TBytes& Raw(std::initializer_list<uint8_t> bytes) {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    TBytes& Append(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A string item of a file before version 583: count and bytes.
    TBytes& OldString(const std::string& s) {
        U16(uint32_t(s.size()));
        for (char c : s) U8(uint8_t(c));
        return *this;
    }
    TBytes& Ids(std::initializer_list<uint32_t> ids) {
        U16(uint32_t(ids.size()));
        for (uint32_t id : ids) U32(id);
        return *this;
    }
    // A record frame around a body; the length counts the 10 header bytes.
    TBytes& Record(const char (&tag)[5], uint32_t id, const Bytes& body) {
        return Tag(tag).U16(uint32_t(10 + body.size())).U32(id).Append(body);
    }
    const Bytes& Get() const { return m_bytes; }
    operator const Bytes&() const { return m_bytes; }

private:
    Bytes m_bytes;
};

inline std::unique_ptr<CEnfReader> ReaderOver(const Bytes& bytes, uint16_t version = enf::kVersionCurrent) {
    auto reader = std::make_unique<CEnfReader>();
    reader->InitFromBytes(bytes);
    reader->SetVersion(version);
    return reader;
}

}  // namespace qvtest
