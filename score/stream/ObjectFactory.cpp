/*
 * Turns the bytes of an object stream into score objects. Each record opens with a tag, a 16-bit
 * length and an id; the tag picks a maker from one shared table, the new object reads its body
 * from the reader, and the list takes it over. A tag with no entry or a null maker yields no
 * object, and its bytes are passed over. A damaged record ends the loop and takes back the entries
 * this call added to the list and the ids.
 */
#include "score/stream/ObjectFactory.h"

#include <unordered_map>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "score/stream/ObjectList.h"
#include "score/stream/ObjectTags.h"
#include "score/containers/ScoreObject.h"

namespace {

// Every loadable tag with its maker; built once from the tag table, changed only by Replace.
std::unordered_map<uint32_t, CObjectFactory::TCreateFn>& Table() {
    static std::unordered_map<uint32_t, CObjectFactory::TCreateFn> table = [] {
        std::unordered_map<uint32_t, CObjectFactory::TCreateFn> made;
        for (const TObjectTag& entry : ObjectTags()) {
            // emplace keeps the first maker if the table names a tag twice.
            made.emplace(enf::Tag(entry.tag), entry.make);
        }
        return made;
    }();
    return table;
}

// Spells the four bytes from the highest down, with '?' for unprintable ones: 0x41420043 becomes
// "AB?C".
std::string TagText(uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((tag >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

bool Fail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

}  // namespace

// Null is also the answer when the tag was listed without a maker, so it does not prove the tag
// unknown. After a null maker is set the entry remains, and IsLoadableTag still says true.
CObjectFactory::TCreateFn CObjectFactory::Replace(uint32_t tag, TCreateFn create) {
    auto found = Table().find(tag);
    if (found == Table().end()) {
        return nullptr;
    }
    TCreateFn former = found->second;
    found->second = create;
    return former;
}

bool CObjectFactory::IsLoadableTag(uint32_t tag) { return Table().count(tag) != 0; }

std::unique_ptr<CScoreObject> CObjectFactory::Create(uint32_t tag, uint32_t id) {
    auto found = Table().find(tag);
    if (found == Table().end() || found->second == nullptr) {
        return nullptr;
    }
    return found->second(tag, id);
}

bool ReadObjectStream(TObjectList& list, CEnfReader& reader, std::string* error,
                      std::vector<TObjectIdMap::TEntry>* ids) {
    const size_t firstNew = list.GetCount();
    const size_t firstId = ids != nullptr ? ids->size() : 0;
    const int size = reader.GetSize();
    while (reader.GetPosition() < size) {
        const int start = reader.GetPosition();
        std::string problem;
        uint32_t tag = 0;
        uint16_t length = 0;
        uint32_t id = 0;
        if (size - start < enf::kRecordHeaderSize) {
            problem = "the record at offset " + std::to_string(start) + " is cut off";
        } else {
            tag = reader.ReadU32();
            length = reader.ReadU16();
            id = reader.ReadU32();
            // The position moves on by this length, so a length of 0 would read the same record
            // forever.
            if (length < enf::kRecordHeaderSize) {
                problem = "the record '" + TagText(tag) + "' at offset " + std::to_string(start) +
                          " has the impossible length " + std::to_string(length);
            } else if (length > size - start) {
                problem = "the record '" + TagText(tag) + "' at offset " + std::to_string(start) +
                          " runs past the end of the data";
            }
        }
        if (problem.empty()) {
            std::unique_ptr<CScoreObject> object = CObjectFactory::Create(tag, id);
            if (object != nullptr) {
                // The record's reader sees its own record only.
                reader.BeginRecord(tag, start, start + length);
                object->Read(reader);
                reader.EndRecord();
                // The pointer is noted before the move below empties the unique_ptr, and after
                // Read.
                if (ids != nullptr) ids->emplace_back(object->GetId(), object.get());
                // The object is listed even if its reader failed; the rollback below then frees it
                // with the rest.
                list.Adopt(std::move(object));
            }
            // A reader that ran past its record or met a structure it cannot take.
            if (reader.HasFailed()) {
                problem = reader.GetFailureReason();
            }
        }
        if (!problem.empty()) {
            // Only entries from this call go: with 40 objects listed before it, entries 40 and up
            // are dropped.
            list.Resize(firstNew);
            if (ids != nullptr) ids->resize(firstId);
            return Fail(error, "Damaged score data: " + problem + ".");
        }
        reader.SetPosition(start + length);
    }
    return true;
}
