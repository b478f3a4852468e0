#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/core/EnfVersion.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "fixtures/support/ByteFixture.h"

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
            const uint32_t id = object->GetId();
            if (object->DropAfterLoad(nullptr) != nullptr) {
                object = nullptr;
                m_dropped.push_back(id);
            }
        }
        for (CScoreObject* object : m_list) {
            if (object != nullptr) m_byId[object->GetId()] = object;
        }
    }
    ~TStreamLoad() { m_list.DeleteUnreached(TObjectList()); }
    TStreamLoad(const TStreamLoad&) = delete;
    TStreamLoad& operator=(const TStreamLoad&) = delete;

    bool Read() const { return m_read; }
    const std::string& Error() const { return m_error; }
    CScoreObject* At(size_t i) const { return m_list[i]; }
    // The object that was read under a file id and still stands, as the class asked for.
    template <class T>
    T* Get(uint32_t id) const {
        auto found = m_byId.find(id);
        return found == m_byId.end() ? nullptr : dynamic_cast<T*>(found->second);
    }
    bool Dropped(uint32_t id) const { return std::find(m_dropped.begin(), m_dropped.end(), id) != m_dropped.end(); }

private:
    TObjectList m_list;
    std::map<uint32_t, CScoreObject*> m_byId;
    std::vector<uint32_t> m_dropped;
    std::string m_error;
    bool m_read = false;
};

}  // namespace qvtest
