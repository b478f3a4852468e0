// Guitar-chord library files and the packed built-in form.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzTablesSupport.h"
#include "score/tables/GuchLibrary.h"
#include "score/tables/GuitarChordFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Sandbox();
    std::vector<CGuitarChunkData> chords;
    // The result is not checked; the call only has to survive the input. The vector then goes to
    // the decoder with whatever was unpacked into it.
    guch::UnpackChords(data, size, chords);

    int count = 0;
    if (guch::DecodeLibraryFile(data, size, chords, count) != guch::EReadResult::kRead) return 0;
    // This also catches a decoder that appends to the earlier contents instead of replacing them.
    if (count != static_cast<int>(chords.size())) __builtin_trap();
    // A library read is written and read back unchanged.
    const std::vector<uint8_t> written = guch::EncodeLibraryFile(chords);
    std::vector<CGuitarChunkData> again;
    if (guch::DecodeLibraryFile(written.data(), written.size(), again, count) != guch::EReadResult::kRead ||
        again != chords) {
        __builtin_trap();
    }
    CGuchLibrary library;
    library.ReadLibraryFile(qvfuzz::WriteInput(data, size));
    library.SortChords();
    int ordinal = 0;
    // Chord 0 counts as one of its own label, so a library that is not empty must give at least 1.
    if (library.GetCount() > 0 && library.CountSameLabel(0, ordinal) < 1) __builtin_trap();
    return 0;
}
