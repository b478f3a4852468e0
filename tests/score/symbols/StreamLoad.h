#pragma once

#include <cstdint>
#include <string>

#include "platform/core/EnfVersion.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "tests/support/ByteFixture.h"

namespace qvtest {

// Runs the loader's steps over a stream of bare records: reading, link resolution, the after-load
// step and the dropping of objects that cannot stand (their list entries become null).
class TStreamLoad {
public:
    explicit TStreamLoad(const Bytes& bytes, uint16_t version = enf::kVersionCurrent) {
        auto reader = ReaderOver(bytes, version);
        m_read = ReadObjectStream(m_list, *reader, &m_error);
        TObjectIdMap ids;
        m_list.BuildIdMap(ids);
        for (CScoreObject* object : m_list) object->ResolveRefLists(ids);
        for (CScoreObject* object : m_list) object->AfterLoad();
        for (CScoreObject*& object : m_list) {
            if (object->DropAfterLoad(nullptr)) object = nullptr;
        }
    }
    ~TStreamLoad() { m_list.DeleteUnreached(TObjectList()); }
    TStreamLoad(const TStreamLoad&) = delete;
    TStreamLoad& operator=(const TStreamLoad&) = delete;

    bool Read() const { return m_read; }
    const std::string& Error() const { return m_error; }
    CScoreObject* At(size_t i) const { return m_list[i]; }

private:
    TObjectList m_list;
    std::string m_error;
    bool m_read = false;
};

}  // namespace qvtest
