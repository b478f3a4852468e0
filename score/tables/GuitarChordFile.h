#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "score/tables/GuitarChunkData.h"

// The byte forms of the guitar-chord library.
//
// Library file ("chords.dat", ".GCL"; little-endian): the bytes "glib", the version (4), the chord
// count (4), then the records: 56 bytes each from version 3 on; 70 bytes each in versions 0 to 2,
// of which the last 56 are the record. Versions 0 and 1 keep every barre one row lower.
//
// Packed form (the library compiled into the program): the chord count (4), then per chord root,
// bass, the tonality, extension and augmentation texts each with its terminator, frame, position
// and one 16-bit word per string.
namespace guch {

constexpr uint32_t kMagic = 0x62696C67;  // "glib"
constexpr uint32_t kVersion = 3;
constexpr size_t kHeaderSize = 12;
constexpr size_t kOldRecordSize = 70;

enum class EReadResult {
    kShortHeader,  // fewer than 12 bytes
    kNotLibrary,   // wrong magic or a version above 3
    kRead,         // the records in out; count says how many the reader reports
};

// Reads a library file. A version-3 file whose records fall short of its count (or whose count is
// negative) gives no records and count 0; an older file keeps the whole records before the break.
EReadResult DecodeLibraryFile(const uint8_t* bytes, size_t size, std::vector<CGuitarChunkData>& out,
                              int& count);
// A version-3 library file.
std::vector<uint8_t> EncodeLibraryFile(const std::vector<CGuitarChunkData>& chords);

// Moves every barre of a record one row up (reading versions 0 and 1).
void RaiseBarres(CGuitarChunkData& chord);

std::vector<uint8_t> PackChords(const std::vector<CGuitarChunkData>& chords);
// False, with out untouched, when the count is 0 or less or the data ends inside a chord.
bool UnpackChords(const uint8_t* bytes, size_t size, std::vector<CGuitarChunkData>& out);

}  // namespace guch
