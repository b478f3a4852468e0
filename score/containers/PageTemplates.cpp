#include "score/containers/PageTemplates.h"

#include <string>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

// Smallest stored page format: 16-bit margins, an empty name without encoding byte.
constexpr int kMinPageFormatBytes = 4 + 4 + 4 * 2 + 1 + 1 + 2 + 1;

}  // namespace

void CPageFormat::Read(CEnfReader& reader) {
    const uint16_t version = reader.GetVersion();
    width = static_cast<int32_t>(reader.ReadU32());
    height = static_cast<int32_t>(reader.ReadU32());
    for (int32_t* margin : {&topMargin, &bottomMargin, &leftMargin, &rightMargin}) {
        *margin = version >= kVersionLongMargins ? static_cast<int32_t>(reader.ReadU32()) : reader.ReadU16();
    }
    paperKind = reader.ReadU8();
    orientation = reader.ReadU8();
    name = reader.ReadStdString(1);
    templateKind = reader.ReadU8();
    if (version < kVersionLongMargins) return;
    topAdjust = static_cast<int32_t>(reader.ReadU32());
    bottomAdjust = static_cast<int32_t>(reader.ReadU32());
    if (version >= kVersionSideAdjust) {
        leftAdjust = static_cast<int32_t>(reader.ReadU32());
        rightAdjust = static_cast<int32_t>(reader.ReadU32());
    }
}

void CPageFormat::Write(CEnfWriter& writer) const {
    for (int32_t value : {width, height, topMargin, bottomMargin, leftMargin, rightMargin}) {
        writer.WriteBigEndian(static_cast<uint32_t>(value), 4);
    }
    writer.WriteBigEndian(static_cast<uint32_t>(paperKind), 1);
    writer.WriteBigEndian(static_cast<uint32_t>(orientation), 1);
    writer.WriteStdString(name, 1);
    writer.WriteBigEndian(static_cast<uint32_t>(templateKind), 1);
    for (int32_t value : {topAdjust, bottomAdjust, leftAdjust, rightAdjust}) {
        writer.WriteBigEndian(static_cast<uint32_t>(value), 4);
    }
}

bool CPageFormat::operator==(const CPageFormat& other) const {
    return width == other.width && height == other.height && topMargin == other.topMargin &&
           bottomMargin == other.bottomMargin && leftMargin == other.leftMargin &&
           rightMargin == other.rightMargin && topAdjust == other.topAdjust &&
           bottomAdjust == other.bottomAdjust && leftAdjust == other.leftAdjust &&
           rightAdjust == other.rightAdjust && paperKind == other.paperKind &&
           orientation == other.orientation && name == other.name;
}

void CPageTemplates::Read(CEnfReader& reader) {
    layoutMode = static_cast<int16_t>(reader.ReadU16());
    paperKind = static_cast<int16_t>(reader.ReadU16());
    orientation = static_cast<int16_t>(reader.ReadU16());
    for (CPageFormat& format : defaultFormats) format.Read(reader);
    const uint32_t count = reader.ReadU32();
    if (count > static_cast<uint32_t>(reader.BytesLeft() / kMinPageFormatBytes)) {
        reader.MarkFailed("the page templates list " + std::to_string(count) +
                          " page formats, more than the data holds");
        return;
    }
    pageFormats.assign(count, CPageFormat());
    for (CPageFormat& format : pageFormats) {
        format.Read(reader);
        if (reader.HasFailed()) return;
    }
}

void CPageTemplates::Write(CEnfWriter& writer) const {
    writer.WriteBigEndian(static_cast<uint32_t>(layoutMode), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(paperKind), 2);
    writer.WriteBigEndian(static_cast<uint32_t>(orientation), 2);
    for (const CPageFormat& format : defaultFormats) format.Write(writer);
    writer.WriteBigEndian(static_cast<uint32_t>(pageFormats.size()), 4);
    for (const CPageFormat& format : pageFormats) format.Write(writer);
}

void CPageTemplates::AddRecognizedPage(const CPageFormat& format) {
    pageFormats.push_back(format);
    pageFormats.back().name = "Recognized page " + std::to_string(pageFormats.size());
}
