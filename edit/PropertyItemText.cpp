/*
 * Moves text and font property items between memory and two kinds of storage: the settings store,
 * under a section and value name, and a binary stream, as a one-byte type code followed by the
 * payload. Loading from the store can fill either the value or the working copy, while reading a
 * stream changes only the value. Stream records carry no length, so each reader must consume
 * exactly the bytes its writer produced, or whatever follows is misread.
 */
#include <algorithm>

#include "edit/PropertyItem.h"
#include "platform/core/CodePage.h"
#include "platform/core/SettingsStore.h"
#include "edit/PropertyItemInternal.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfVersion.h"
#include "platform/core/EnfWriter.h"

// ---- string and file path

void CPropertyItem_string::SaveToRegistry() { PropertyStore().WriteString(kSection, ValueName(), m_value); }

void CPropertyItem_string::LoadFromRegistry(bool intoWorkingCopy) {
    (intoWorkingCopy ? m_working : m_value) = PropertyStore().GetString(kSection, ValueName(), m_default);
}

void CPropertyItem_string::ReadFromStream(CEnfReader& reader) {
    // The type code is read and dropped. The item was already chosen by its id, so the byte only
    // has to be passed over to reach the text.
    reader.ReadU8();
    m_value = reader.ReadStdString(kEncoding1252);
}

void CPropertyItem_string::WriteToStream(CEnfWriter& writer) const {
    writer.WriteBigEndian(GetTypeCode(), 1);
    writer.WriteStdString(m_value, kEncoding1252);
}

// ---- font

void CPropertyItem_font::SaveToRegistry() {
    const auto bytes = m_value.ToBytes();
    PropertyStore().WriteBinary(kSection, ValueName(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void CPropertyItem_font::LoadFromRegistry(bool intoWorkingCopy) {
    // Starting from the default means that a missing or wrongly sized stored value yields the
    // default font instead of leaving the target as it was.
    TLogFont font = m_default;
    // A stored value of any other size is not a font record.
    const auto stored = PropertyStore().GetBinary(kSection, ValueName());
    if (stored && stored->size() == TLogFont::kByteSize) font.CopyFromBytes(stored->data(), stored->size());
    (intoWorkingCopy ? m_working : m_value) = font;
}

void CPropertyItem_font::ReadFromStream(CEnfReader& reader) {
    reader.ReadU8();
    // Streams before this version hold the font as one byte block, so the field reads below must
    // not run on them.
    if (reader.GetVersion() < enf::kVersionFontFields) {
        const std::vector<uint8_t> block = reader.ReadByteVector();
        m_value.CopyFromBytes(block.data(), block.size());
        return;
    }
    TLogFont font;
    // Order and widths mirror WriteToStream: five 4-byte numbers, then eight single bytes, 28
    // bytes in all before the face name.
    int32_t* numbers[5] = {&font.height, &font.width, &font.escapement, &font.orientation, &font.weight};
    for (int32_t* n : numbers) *n = static_cast<int32_t>(reader.ReadU32());
    uint8_t* flags[8] = {&font.italic,       &font.underline,     &font.strikeOut, &font.charSet,
                         &font.outPrecision, &font.clipPrecision, &font.quality,   &font.pitchAndFamily};
    for (uint8_t* f : flags) *f = reader.ReadU8();
    font.SetFaceName(reader.ReadStdString(kEncoding1252));
    m_value = font;
}

void CPropertyItem_font::WriteToStream(CEnfWriter& writer) const {
    writer.WriteBigEndian(GetTypeCode(), 1);
    // The cast to unsigned keeps the bit pattern of negative numbers: a height of -12 goes out as
    // 0xFFFFFFF4, and the cast back in ReadFromStream makes it -12 again.
    for (int32_t n : {m_value.height, m_value.width, m_value.escapement, m_value.orientation, m_value.weight})
        writer.WriteBigEndian(static_cast<uint32_t>(n), 4);
    for (uint8_t f : {m_value.italic, m_value.underline, m_value.strikeOut, m_value.charSet,
                      m_value.outPrecision, m_value.clipPrecision, m_value.quality, m_value.pitchAndFamily})
        writer.WriteBigEndian(f, 1);
    writer.WriteStdString(m_value.GetFaceName(), kEncoding1252);
}
