/*
 * Converts chord lists between memory and two byte forms: the library file with fixed-size
 * records, and a packed form with variable-length texts. DecodeLibraryFile accepts the current
 * version and older ones, while EncodeLibraryFile writes the current one. PackChords and
 * UnpackChords mirror each other field by field, so a change to one needs the same change in the
 * other. Multi-byte integers are little-endian in both forms.
 */
#include "score/tables/GuitarChordFile.h"

#include <algorithm>
#include <cstring>

namespace guch {
namespace {

uint32_t GetLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe(std::vector<uint8_t>& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An empty text still takes one byte, its terminator. The field has to be terminated within size,
// or this writes one byte more than TakeText takes back.
void PutText(std::vector<uint8_t>& out, const char* field, size_t size) {
    const size_t n = strnlen(field, size);
    out.insert(out.end(), field, field + n);
    out.push_back(0);
}

// Reads a text of at most size bytes (terminator included) into a field; false past the end.
bool TakeText(const uint8_t*& p, const uint8_t* end, char* field, size_t size) {
    size_t n = 0;
    // n includes the terminator, so "m7" gives 3. Without a zero in the first size bytes, n stops
    // at size and the last character gives way to the terminator set below.
    while (n < size) {
        if (p + n >= end) return false;
        if (p[n++] == 0) break;
    }
    std::memcpy(field, p, n);
    field[size - 1] = 0;
    p += n;
    return true;
}

}  // namespace

EReadResult DecodeLibraryFile(const uint8_t* bytes, size_t size, std::vector<CGuitarChunkData>& out,
                              int& count) {
    out.clear();
    count = -1;
    if (size < kHeaderSize) return EReadResult::kShortHeader;
    const uint32_t magic = GetLe32(bytes);
    const uint32_t version = GetLe32(bytes + 4);
    if (magic != kMagic || version > kVersion) return EReadResult::kNotLibrary;
    const int32_t promised = static_cast<int32_t>(GetLe32(bytes + 8));
    const size_t available = size - kHeaderSize;
    const uint8_t* records = bytes + kHeaderSize;

    if (version == kVersion) {
        count = 0;
        // The current version is read whole or not at all: if the promised records do not fit, the
        // list stays empty with count 0. The 64-bit product cannot wrap where size_t has 32 bits.
        if (promised <= 0 || static_cast<uint64_t>(promised) * CGuitarChunkData::kRecordSize > available) {
            return EReadResult::kRead;
        }
        out.reserve(static_cast<size_t>(promised));
        for (int32_t i = 0; i < promised; ++i) {
            out.push_back(CGuitarChunkData::FromBytes(records + size_t(i) * CGuitarChunkData::kRecordSize));
        }
        count = promised;
        return EReadResult::kRead;
    }

    // Older versions are read as far as they go: a promise of 50 with room for 30 whole records
    // yields 30, a negative promise 0.
    const size_t whole = std::min<size_t>(std::max<int32_t>(promised, 0), available / kOldRecordSize);
    out.reserve(whole);
    for (size_t i = 0; i < whole; ++i) {
        // The current layout sits at the end of an old record, so the extra bytes in front are
        // skipped.
        const uint8_t* record =
            records + i * kOldRecordSize + (kOldRecordSize - CGuitarChunkData::kRecordSize);
        out.push_back(CGuitarChunkData::FromBytes(record));
        if (version <= 1) RaiseBarres(out.back());
    }
    count = static_cast<int>(whole);
    return EReadResult::kRead;
}

std::vector<uint8_t> EncodeLibraryFile(const std::vector<CGuitarChunkData>& chords) {
    std::vector<uint8_t> out;
    out.reserve(kHeaderSize + chords.size() * CGuitarChunkData::kRecordSize);
    PutLe(out, kMagic, 4);
    PutLe(out, kVersion, 4);
    PutLe(out, static_cast<uint32_t>(chords.size()), 4);
    for (const CGuitarChunkData& chord : chords) {
        const auto record = chord.ToBytes();
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// Lowers the row number of each flagged barre by one, so row 3 becomes 2. Row 0 stays, since
// subtracting there would borrow from the bits above the four-bit row.
void RaiseBarres(CGuitarChunkData& chord) {
    const int strings = std::min(chord.GetStringCount(), CGuitarChunkData::kMaxStrings);
    for (int i = 0; i < strings; ++i) {
        uint16_t& word = chord.strings[i];
        const int row = (word >> CGuitarChunkData::kBarreRowShift) & 0x0F;
        if ((word & CGuitarChunkData::kBarre) != 0 && row > 0) {
            word = static_cast<uint16_t>(word - (1 << CGuitarChunkData::kBarreRowShift));
        }
    }
}

std::vector<uint8_t> PackChords(const std::vector<CGuitarChunkData>& chords) {
    std::vector<uint8_t> out;
    PutLe(out, static_cast<uint32_t>(chords.size()), 4);
    for (const CGuitarChunkData& chord : chords) {
        out.push_back(chord.root);
        out.push_back(chord.bass);
        PutText(out, chord.tonality, CGuitarChunkData::kTonalitySize);
        PutText(out, chord.extension, CGuitarChunkData::kExtensionSize);
        PutText(out, chord.augmentation, CGuitarChunkData::kAugmentationSize);
        out.push_back(chord.frame);
        out.push_back(chord.position);
        const int strings = std::min(chord.GetStringCount(), CGuitarChunkData::kMaxStrings);
        // The number of strings is not stored. UnpackChords asks GetStringCount again, so the
        // answer has to follow from the fields written before these words.
        for (int i = 0; i < strings; ++i) PutLe(out, chord.strings[i], 2);
    }
    return out;
}

bool UnpackChords(const uint8_t* bytes, size_t size, std::vector<CGuitarChunkData>& out) {
    if (size < 4) return false;
    const int32_t count = static_cast<int32_t>(GetLe32(bytes));
    // Every chord takes at least seven bytes.
    if (count <= 0 || static_cast<uint64_t>(count) > (size - 4) / 7) return false;
    const uint8_t* p = bytes + 4;
    const uint8_t* end = bytes + size;
    std::vector<CGuitarChunkData> chords(static_cast<size_t>(count));
    for (CGuitarChunkData& chord : chords) {
        if (end - p < 2) return false;
        chord.root = *p++;
        chord.bass = *p++;
        if (!TakeText(p, end, chord.tonality, CGuitarChunkData::kTonalitySize) ||
            !TakeText(p, end, chord.extension, CGuitarChunkData::kExtensionSize) ||
            !TakeText(p, end, chord.augmentation, CGuitarChunkData::kAugmentationSize) || end - p < 2) {
            return false;
        }
        chord.frame = *p++;
        chord.position = *p++;
        const int strings = std::min(chord.GetStringCount(), CGuitarChunkData::kMaxStrings);
        if (end - p < 2 * strings) return false;
        for (int i = 0; i < strings; ++i, p += 2)
            chord.strings[i] = static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    // The caller's list changes only here, after every chord was read; bytes behind the last chord
    // are ignored.
    out = std::move(chords);
    return true;
}

}  // namespace guch
