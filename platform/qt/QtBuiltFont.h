#pragma once

// The music font this build writes (empty without one). Its path is defined in a source the build
// generates, so that the library's own sources compile alike in every clone.
namespace qvfont {

extern const char* const kBuiltMusicFontFile;

}  // namespace qvfont
