#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "score/EnfReader.h"
#include "score/EnfVersion.h"
#include "score/ObjectFactory.h"
#include "score/ObjectList.h"
#include "score/ScoreObject.h"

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

// The fields of a measure record of the current version with the default measure values, up to its
// symbol list: column 0, staff 0, no key signature, no recognition rectangle.
inline TBytes DefaultMeasureFields() {
    TBytes b;
    b.U32(0)     // column
        .U32(0)  // staff
        .U32(0)  // key signature
        .U32(2286)
        .U32(2286)
        .U16(609)
        .U32(0x087FF900)
        .U32(0x8000)
        .U32(5)
        .U32(0)
        .U16(0xFFFF)  // no recognition rectangle
        .U8(1)
        .U8(0);
    return b;
}

// A measure record of the current version with the default values, listing its symbols.
inline Bytes MeasureBody(std::initializer_list<uint32_t> symbols) {
    return DefaultMeasureFields().Ids(symbols);
}

inline std::unique_ptr<CEnfReader> ReaderOver(const Bytes& bytes, uint16_t version = enf::kVersionCurrent) {
    auto reader = std::make_unique<CEnfReader>();
    reader->InitFromBytes(bytes);
    reader->SetVersion(version);
    return reader;
}

// A stand-in for a stored class whose own code is not under test. Its body is a 32-bit value and
// an id list (reference list 0). It records what the loader does with it.
class CProbeObject : public CScoreObject {
public:
    struct TLog {
        int live = 0;
        std::vector<uint32_t> afterLoadIds;  // ids the objects carried in AfterLoad
        // (value of the probe, value of the probe offered, or the id of another object offered)
        std::vector<std::pair<uint32_t, uint32_t>> links;
    };
    static TLog& Log() {
        static TLog log;
        return log;
    }
    // Value bit that makes the object unable to stand without at least one resolved link.
    static constexpr uint32_t kNeedsLink = 0x100;
    // Value bit that makes the reader mark the record as damaged.
    static constexpr uint32_t kDamaged = 0x200;

    CProbeObject(uint32_t tag, uint32_t id) : CScoreObject(tag, id) { ++Log().live; }
    ~CProbeObject() override { --Log().live; }

    void Read(CEnfReader& reader) override {
        value = reader.ReadU32();
        reader.ReadIdList(GetRefList(0));
        if ((value & kDamaged) != 0) {
            reader.MarkFailed("probe " + std::to_string(GetId()) + " is damaged");
        }
    }
    void ResolveLink(CScoreObject* object) override {
        linked.push_back(object);
        auto* probe = dynamic_cast<CProbeObject*>(object);
        Log().links.emplace_back(value, probe != nullptr ? probe->value : object->GetId());
    }
    void AfterLoad() override { Log().afterLoadIds.push_back(GetId()); }
    bool DropAfterLoad(TObjectList*) override {
        if ((value & kNeedsLink) == 0 || !linked.empty()) {
            return false;
        }
        delete this;
        return true;
    }

    static std::unique_ptr<CScoreObject> Make(uint32_t tag, uint32_t id) {
        return std::make_unique<CProbeObject>(tag, id);
    }

    uint32_t value = 0;
    std::vector<CScoreObject*> linked;
};

// Lets a probe stand in for the class of a tag while a test runs.
class TScopedProbe {
public:
    explicit TScopedProbe(const char (&tag)[5]) : m_tag(enf::Tag(tag)) {
        m_former = CObjectFactory::Replace(m_tag, &CProbeObject::Make);
        CProbeObject::Log() = {};
    }
    ~TScopedProbe() { CObjectFactory::Replace(m_tag, m_former); }
    TScopedProbe(const TScopedProbe&) = delete;
    TScopedProbe& operator=(const TScopedProbe&) = delete;

private:
    uint32_t m_tag;
    CObjectFactory::TCreateFn m_former;
};

// Deletes the objects of a list that no container took.
inline void DeleteAll(TObjectList& list) {
    for (CScoreObject*& object : list) {
        delete object;
        object = nullptr;
    }
}

}  // namespace qvtest
