/*
 * Copies the palette settings out of a score record by reading each value and writing it at once
 * to a second buffer, big-endian. Each count is checked against the bytes left before its entries
 * are read. A failure is kept in the reader, so callers must ask the reader and not judge by the
 * returned bytes.
 */
#include "score/containers/ScoreSettingsBlocks.h"

#include <string>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace scoreblocks {

namespace {

bool CountFits(CEnfReader& reader, uint32_t count, int minBytes, const char* what) {
    // Dividing avoids an overflow that count times size could have: with 7 bytes left and 2-byte
    // entries, 3 fit and 4 fail.
    if (count <= static_cast<uint32_t>(reader.BytesLeft() / minBytes)) return true;
    reader.MarkFailed("the score record lists " + std::to_string(count) + " " + what +
                      ", more than the data holds");
    return false;
}

void CopyBytes(CEnfReader& reader, CEnfWriter& writer, int n) {
    const uint32_t value = n == 1 ? reader.ReadU8() : n == 2 ? reader.ReadU16() : reader.ReadU32();
    writer.WriteBigEndian(value, n);
}

TBlock Bytes(const CEnfWriter& writer) { return writer.GetBuffer(); }

}  // namespace

TBlock ReadPalette(CEnfReader& reader) {
    CEnfWriter writer;
    // A nonzero flag is stored as 1, whatever its value was.
    const uint8_t present = reader.ReadU8() != 0 ? 1 : 0;
    writer.WriteBigEndian(present, 1);
    if (present == 0) return Bytes(writer);
    CopyBytes(reader, writer, 4);
    // Flag bytes, 16-bit values, then two lists of entries of a flag and, when set, two values.
    constexpr int kItemBytes[] = {1, 2, 0, 0};
    for (int list = 0; list < 4 && !reader.HasFailed(); ++list) {
        const uint32_t count = reader.ReadU32();
        writer.WriteBigEndian(count, 4);
        // Entries of the last two lists take at least their flag byte, so 1 is the smallest size
        // to check with.
        if (!CountFits(reader, count, list < 2 ? kItemBytes[list] : 1, "palette entries")) return {};
        for (uint32_t i = 0; i < count && !reader.HasFailed(); ++i) {
            if (list < 2) {
                CopyBytes(reader, writer, kItemBytes[list]);
                continue;
            }
            const uint8_t set = reader.ReadU8();
            writer.WriteBigEndian(set, 1);
            if (set != 0) {
                CopyBytes(reader, writer, 4);
                CopyBytes(reader, writer, 4);
            }
        }
    }
    return Bytes(writer);
}

// The single 0 byte equals what ReadPalette returns for a record whose flag is 0.
TBlock EmptyPalette() { return TBlock(1, 0); }

}  // namespace scoreblocks
