/*
 * Turns a document's palette record into a byte stream and back, with Read and Write following the
 * same field order. Lists are preceded by their counts, and a place carries coordinates just when
 * it is visible, so the length varies: a valid record with all places hidden takes 230 bytes and a
 * visible place adds 8. A bad record is dropped as a whole.
 */
#include "app/palettes/PaletteState.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

// Reads count places into the array when the count is the expected one, else past them; false
// for an unexpected count.
template <size_t N>
bool ReadPlaces(CEnfReader& reader, std::array<TPalettePlace, N>& places) {
    const uint32_t count = reader.ReadU32();
    // The failure test ends the loop early when a damaged count asks for more items than the
    // stream holds.
    for (uint32_t i = 0; i < count && !reader.HasFailed(); ++i) {
        TPalettePlace place;
        place.visible = reader.ReadU8() == 1;
        if (place.visible) {
            place.left = static_cast<int32_t>(reader.ReadU32());
            place.top = static_cast<int32_t>(reader.ReadU32());
        }
        if (count == N) places[i] = place;
    }
    return count == N;
}

template <size_t N>
void WritePlaces(CEnfWriter& writer, const std::array<TPalettePlace, N>& places) {
    writer.WriteBigEndian(uint32_t(N), 4);
    for (const TPalettePlace& place : places) {
        writer.WriteBigEndian(place.visible ? 1 : 0, 1);
        if (!place.visible) continue;
        writer.WriteBigEndian(static_cast<uint32_t>(place.left), 4);
        writer.WriteBigEndian(static_cast<uint32_t>(place.top), 4);
    }
}

}  // namespace

void TPaletteState::Read(CEnfReader& reader) {
    *this = TPaletteState();
    valid = reader.ReadU8() != 0;
    // A record that is not valid consists of this one byte, so nothing more may be read.
    if (!valid) return;
    editMode = static_cast<int32_t>(reader.ReadU32());
    bool ok = true;
    const uint32_t tools = reader.ReadU32();
    for (uint32_t i = 0; i < tools && !reader.HasFailed(); ++i) {
        const bool on = reader.ReadU8() != 0;
        // Items are taken from the stream even when the count is wrong, but stored just when it
        // fits the fixed array.
        if (tools == kToolCount) selected[i] = on;
    }
    ok = ok && tools == kToolCount;
    const uint32_t values = reader.ReadU32();
    for (uint32_t i = 0; i < values && !reader.HasFailed(); ++i) {
        const auto value = static_cast<int16_t>(reader.ReadU16());
        if (values == kValueCount) customValues[i] = value;
    }
    ok = ok && values == kValueCount;
    // The call stands left of && so that it runs even after an earlier mismatch and the reader
    // stays in step.
    ok = ReadPlaces(reader, palettes) && ok;
    ok = ReadPlaces(reader, popups) && ok;
    // A record that does not read keeps nothing of it: not valid, it holds the defaults it writes.
    if (!ok || reader.HasFailed()) *this = TPaletteState();
}

void TPaletteState::Write(CEnfWriter& writer) const {
    writer.WriteBigEndian(valid ? 1 : 0, 1);
    if (!valid) return;
    writer.WriteBigEndian(static_cast<uint32_t>(editMode), 4);
    writer.WriteBigEndian(uint32_t(kToolCount), 4);
    for (bool on : selected) writer.WriteBigEndian(on ? 1 : 0, 1);
    writer.WriteBigEndian(uint32_t(kValueCount), 4);
    for (int16_t value : customValues) writer.WriteBigEndian(static_cast<uint16_t>(value), 2);
    WritePlaces(writer, palettes);
    WritePlaces(writer, popups);
}

std::vector<uint8_t> TPaletteState::ToBytes() const {
    CEnfWriter writer;
    Write(writer);
    return writer.GetBuffer();
}

void TPaletteState::FromBytes(const std::vector<uint8_t>& bytes) {
    CEnfReader reader;
    reader.InitFromBytes(bytes);
    Read(reader);
}
