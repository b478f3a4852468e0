// Records of the time columns and the symbols that hang on them: vertical events with their lyrics,
// rests, stems, noteheads, tablature stems and notes, texts and guitar chords. The first two bytes
// are the file version, the rest an object stream. What loads is linked, completed and written; the
// written records load again.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/stream/ObjectFactory.h"
#include "score/stream/ObjectList.h"
#include "score/symbols/base/Chunk.h"
#include "score/symbols/base/MeasureChunk.h"

namespace {

// Reads, links, completes and drops like the loader; writes the measure chunks that stand.
bool Load(const std::vector<uint8_t>& bytes, uint16_t version, std::vector<uint8_t>* written) {
    CEnfReader reader;
    reader.InitFromBytes(bytes);
    reader.SetVersion(version);
    TObjectList list;
    std::string error;
    const bool read = ReadObjectStream(list, reader, &error);
    if (read) {
        TObjectIdMap ids;
        list.BuildIdMap(ids);
        for (CScoreObject* object : list) object->ResolveRefLists(ids);
        for (CScoreObject* object : list) object->AfterLoad();
        for (CScoreObject*& object : list) {
            if (object->DropAfterLoad(nullptr) != nullptr) object = nullptr;
        }
        if (written != nullptr) {
            CEnfWriter writer;
            for (CScoreObject* object : list) {
                auto* chunk = dynamic_cast<CMeasureChunk*>(object);
                if (chunk != nullptr && chunk->GetMeasure() == nullptr) chunk->WriteRecord(writer);
            }
            *written = writer.GetBuffer();
        }
    }
    list.DeleteUnreached(TObjectList());
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto version = static_cast<uint16_t>((data[0] << 8) | data[1]);
    if (version < enf::kVersionOldestCurrent || version > enf::kVersionCurrent) return 0;
    std::vector<uint8_t> written;
    if (!Load(std::vector<uint8_t>(data + 2, data + size), version, &written)) return 0;
    if (!Load(written, enf::kVersionCurrent, nullptr)) __builtin_trap();
    return 0;
}
