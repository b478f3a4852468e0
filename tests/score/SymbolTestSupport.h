#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/SystemManager.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/base/Chunk.h"
#include "fixtures/support/ByteFixture.h"

namespace qvtest {

// The one object the record bytes hold, read at the version, as a T; null when the stream fails to
// read, holds another number of objects or an object of another class.
template <class T>
std::unique_ptr<T> ReadOne(const Bytes& bytes, uint16_t version, std::string* error = nullptr) {
    auto reader = ReaderOver(bytes, version);
    TObjectList list;
    if (!ReadObjectStream(list, *reader, error)) return nullptr;
    std::vector<std::unique_ptr<CScoreObject>> owned;
    for (CScoreObject* object : list) owned.push_back(object->ClaimOwnership());
    if (owned.size() != 1) return nullptr;
    T* typed = dynamic_cast<T*>(owned[0].get());
    if (typed != nullptr) owned[0].release();
    return std::unique_ptr<T>(typed);
}

// The chunk's record (and its children's) as the writer puts it.
inline Bytes RecordOf(CChunk& chunk) {
    CEnfWriter writer;
    chunk.WriteRecord(writer);
    return writer.GetBuffer();
}

// Every record a part's columns write: barlines, columns, measures and their symbols. Equal bytes
// mean equal stored state, ids included.
inline Bytes Snapshot(const CSystemManager& manager) {
    CEnfWriter writer;
    manager.WriteColumnRecords(writer, false);
    return writer.GetBuffer();
}

}  // namespace qvtest
