#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/stream/ObjectList.h"

class CEnfReader;
class CScoreObject;

// Makes the score object of a record's tag. The makers of the tags of the score file's object
// stream are listed in one table (score/stream/ObjectTags.cpp); a record of any other tag (the
// score record, drawn segments, proxies, unknown tags) is skipped by the loader.
class CObjectFactory {
public:
    using TCreateFn = std::unique_ptr<CScoreObject> (*)(uint32_t tag, uint32_t id);

    // Replaces the maker of a loadable tag (null makes nothing) and returns the former one; a
    // tag outside the object stream is left alone and answers null.
    static TCreateFn Replace(uint32_t tag, TCreateFn create);

    // True for the tags of the object stream, with a class or not.
    static bool IsLoadableTag(uint32_t tag);
    // A new object for the tag with the id and its class defaults, or null when the tag has no class.
    static std::unique_ptr<CScoreObject> Create(uint32_t tag, uint32_t id);
};

// Reads object records from the reader's position to the end of its data and appends one new
// object per record of a registered tag; the list's caller owns them. A record of another tag is
// skipped by its length; after every record the position moves to record start + length, whatever
// its reader consumed. A reader sees its own record only. A record frame that is cut off, a length
// below 10 or past the end of the data, or a record whose reader fails (reads past its record, or
// marks a structure it cannot take) stops the reading: the objects made by this call are deleted
// and taken off the list again, the error (when given) receives a description naming the record and
// its offset, and the answer is false. Values a reader clamps are noted in the reader's repairs.
// When given, ids receives the id and object of every object appended, in list order (what
// TObjectList::BuildIdMap would take from the list, read while the objects are fresh).
bool ReadObjectStream(TObjectList& list, CEnfReader& reader, std::string* error = nullptr,
                      std::vector<TObjectIdMap::TEntry>* ids = nullptr);
