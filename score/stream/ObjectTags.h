#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "score/stream/ObjectFactory.h"

// One row per tag of the score file's object stream: the maker of the tag's class, or
// SkipByLength while no class of the tag is built (the loader then passes over such a record by
// its length). A new stored class is registered by putting its maker in its tag's row of
// kObjectTags in ObjectTags.cpp; nothing registers itself.
struct TObjectTag {
    char tag[5];
    CObjectFactory::TCreateFn make;
};

// The mark of a tag whose records are skipped by their length: makes nothing.
std::unique_ptr<CScoreObject> SkipByLength(uint32_t tag, uint32_t id);

// Every loadable tag, each once.
std::span<const TObjectTag> ObjectTags();
