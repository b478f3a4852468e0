#include "score/containers/ScoreSettingsBlocks.h"

#include <string>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace scoreblocks {

namespace {

// Fewest bytes of one entry of each block (strings empty and without encoding byte).
constexpr int kMinTemplateBytes = 2 + 2 + 2 + 2 + 2 + 4;
constexpr int kMinTextStyleBytes = 2 + 5 * 4 + 8 + 2 + 2 * 4;
constexpr int kMinDrumStyleBytes = 4 + 4 + 2;
constexpr int kInstrumentNameField = 26;
constexpr int kInstrumentAbbreviationField = 12;

bool CountFits(CEnfReader& reader, uint32_t count, int minBytes, const char* what) {
    if (count <= static_cast<uint32_t>(reader.BytesLeft() / minBytes)) return true;
    reader.MarkFailed("the score record lists " + std::to_string(count) + " " + what +
                      ", more than the data holds");
    return false;
}

void Copy(CEnfReader& reader, CEnfWriter& writer, int n) {
    const uint32_t value = n == 1 ? reader.ReadU8() : n == 2 ? reader.ReadU16() : reader.ReadU32();
    writer.WriteBigEndian(value, n);
}

void CopyString(CEnfReader& reader, CEnfWriter& writer) { writer.WriteStdString(reader.ReadStdString(1), 1); }

// A fixed character field kept whole, padding included.
void CopyField(CEnfReader& reader, CEnfWriter& writer, int capacity) {
    std::string field(static_cast<size_t>(capacity), '\0');
    reader.ReadStringToBuffer(field.data(), capacity, 1);
    writer.WriteStdString(field, 1);
}

TBlock Bytes(const CEnfWriter& writer) { return writer.GetBuffer(); }

}  // namespace

TBlock ReadInstrumentTemplates(CEnfReader& reader) {
    CEnfWriter writer;
    const uint16_t count = reader.ReadU16();
    writer.WriteBigEndian(count, 2);
    Copy(reader, writer, 2);
    if (!CountFits(reader, count, kMinTemplateBytes, "instrument templates")) return {};
    for (uint16_t i = 0; i < count && !reader.HasFailed(); ++i) {
        Copy(reader, writer, 2);
        CopyField(reader, writer, kInstrumentNameField);
        CopyField(reader, writer, kInstrumentAbbreviationField);
        Copy(reader, writer, 2);
        Copy(reader, writer, 2);
        Copy(reader, writer, 4);
    }
    return Bytes(writer);
}

TBlock ReadTextStyles(CEnfReader& reader) {
    CEnfWriter writer;
    const uint32_t count = reader.ReadU32();
    writer.WriteBigEndian(count, 4);
    if (!CountFits(reader, count, kMinTextStyleBytes, "text styles")) return {};
    for (uint32_t i = 0; i < count && !reader.HasFailed(); ++i) {
        CopyString(reader, writer);
        for (int field = 0; field < 5; ++field) Copy(reader, writer, 4);
        for (int field = 0; field < 8; ++field) Copy(reader, writer, 1);
        CopyString(reader, writer);
        Copy(reader, writer, 4);
        Copy(reader, writer, 4);
    }
    return Bytes(writer);
}

TBlock ReadDrumStyles(CEnfReader& reader) {
    CEnfWriter writer;
    const uint16_t count = reader.ReadU16();
    writer.WriteBigEndian(count, 2);
    if (!CountFits(reader, count, kMinDrumStyleBytes, "drum styles")) return {};
    for (uint16_t i = 0; i < count && !reader.HasFailed(); ++i) {
        Copy(reader, writer, 4);
        Copy(reader, writer, 4);
        CopyString(reader, writer);
    }
    return Bytes(writer);
}

TBlock ReadPalette(CEnfReader& reader) {
    CEnfWriter writer;
    const uint8_t present = reader.ReadU8() != 0 ? 1 : 0;
    writer.WriteBigEndian(present, 1);
    if (present == 0) return Bytes(writer);
    Copy(reader, writer, 4);
    // Flag bytes, 16-bit values, then two lists of entries of a flag and, when set, two values.
    constexpr int kItemBytes[] = {1, 2, 0, 0};
    for (int list = 0; list < 4 && !reader.HasFailed(); ++list) {
        const uint32_t count = reader.ReadU32();
        writer.WriteBigEndian(count, 4);
        if (!CountFits(reader, count, list < 2 ? kItemBytes[list] : 1, "palette entries")) return {};
        for (uint32_t i = 0; i < count && !reader.HasFailed(); ++i) {
            if (list < 2) {
                Copy(reader, writer, kItemBytes[list]);
                continue;
            }
            const uint8_t set = reader.ReadU8();
            writer.WriteBigEndian(set, 1);
            if (set != 0) {
                Copy(reader, writer, 4);
                Copy(reader, writer, 4);
            }
        }
    }
    return Bytes(writer);
}

TBlock EmptyInstrumentTemplates() { return TBlock(4, 0); }
TBlock EmptyTextStyles() { return TBlock(4, 0); }
TBlock EmptyDrumStyles() { return TBlock(2, 0); }
TBlock EmptyPalette() { return TBlock(1, 0); }

}  // namespace scoreblocks
