#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/support/ByteFixture.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/containers/ScoreObject.h"

namespace qvtest {

// The fields of a measure record of the current version with the default measure values, up to its
// symbol list: the column, staff and key signature given, no recognition rectangle. A column
// takes only a measure whose record names it: with column 0 the measure is dropped and the load
// makes an empty one in its place. A left padding other than the default tells the measure read
// from such a made one.
inline TBytes DefaultMeasureFields(uint32_t column = 0, uint32_t staff = 0, uint32_t keySignature = 0,
                                   int32_t leftPadding = 2286) {
    TBytes b;
    b.U32(column)
        .U32(staff)
        .U32(keySignature)
        .U32(static_cast<uint32_t>(leftPadding))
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

// A string item in the form of the version: with an encoding byte (code page 1252) from 583 on.
inline TBytes& VersionString(TBytes& bytes, uint16_t version, const std::string& text) {
    if (version >= enf::kVersionStringEncoding) {
        bytes.U8(1);
    }
    return bytes.OldString(text);
}

// The score record's fields after the tempo as a file of the version holds them, for a score
// without instrument templates, text styles, document properties, palette or drum styles.
inline Bytes ScoreFieldsTail(uint16_t version) {
    TBytes b;
    b.U16(0).U16(0);  // instrument templates
    b.U32(0);         // text styles
    b.U32(0).U32(0);  // both property sets, empty
    if (version > 580) {
        b.U8(0);  // no palette
    }
    b.U16(0);  // drum styles
    if (version > 512) {
        b.U32(0);  // auto-drum part
    }
    if (version < 576) {
        for (int i = 0; i < 25; ++i) {
            b.U8(0);  // the one drum kit
        }
    }
    if (version > 527) {
        for (int i = 0; i < 32; ++i) {
            b.U16(0xFFFF).U16(0xFFFF);
        }
    }
    if (version > 524) {
        b.U32(64).U32(100);
    }
    if (version > 515) {
        b.U8(0);
    }
    return b;
}

// A whole score record body: part ids, title, subtitle, quarter = 120 and the empty fields.
inline Bytes ScoreRecordBody(std::initializer_list<uint32_t> partIds, uint16_t version,
                             const std::string& title = "Title") {
    TBytes b;
    b.Ids(partIds);
    VersionString(b, version, title);
    VersionString(b, version, "");
    b.U16(4).U8(0).U16(120);
    return b.Append(ScoreFieldsTail(version));
}

// A staff record body in the form of the version: regular staff, no names, the default voices,
// zero drum kits, the measures given and no spanners.
inline Bytes StaffBody(uint16_t version, uint32_t part, std::initializer_list<uint32_t> measures) {
    TBytes b;
    b.U32(part).U32(0);
    VersionString(b, version, "");
    VersionString(b, version, "");
    b.U32(7).U32(0).U8(0);
    if (version >= 521) {
        for (int voice = 0; voice < 4; ++voice) {
            b.U32(0).U8(0).U8(0).U32(100).U8(255);
            if (version >= 530) {
                b.U8(0);
            } else if (version >= 527) {
                b.U8(100).U8(64);
            }
            if (version >= 527) {
                b.U8(0).U8(0);
            }
        }
    }
    if (version >= 576) {
        for (int i = 0; i < 125; ++i) {
            b.U8(0);
        }
    }
    return b.Ids(measures).Ids({});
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
    std::unique_ptr<CScoreObject> DropAfterLoad(TObjectList*) override {
        if ((value & kNeedsLink) == 0 || !linked.empty()) {
            return nullptr;
        }
        // The load's list lets go of the probe and hands it to the caller.
        return ClaimOwnership();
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

// Frees the objects of a list that no container took.
inline void DeleteAll(TObjectList& list) { list.Clear(); }

}  // namespace qvtest
