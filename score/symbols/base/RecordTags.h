#pragma once

#include <cstdint>

#include "platform/core/EnfVersion.h"

// Record tags of the chunks the model's sources test for by tag, in one place for every source.
inline constexpr uint32_t kNoteTag = enf::Tag("note");
inline constexpr uint32_t kStemTag = enf::Tag("stem");
inline constexpr uint32_t kTabStemTag = enf::Tag("tstm");
inline constexpr uint32_t kRestTag = enf::Tag("rest");
inline constexpr uint32_t kTextTag = enf::Tag("text");
inline constexpr uint32_t kVerticalEventTag = enf::Tag("vert");
inline constexpr uint32_t kVisitorTag = enf::Tag("vis~");
inline constexpr uint32_t kMetaTag = enf::Tag("meta");
