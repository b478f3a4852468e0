/*
 * Turns an area record into its file form and back; the page number comes first and decides
 * whether the four edges follow.
 */
#include "score/containers/MeasureExtraRecord.h"

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

void TMeasureExtraRecord::Read(CEnfReader& reader) {
    // The signed cast turns a stored 0xFFFF into -1; as 65535 it would make Read expect four
    // edges.
    page = static_cast<int16_t>(reader.ReadU16());
    if (page == -1) return;
    left = static_cast<int32_t>(reader.ReadU32());
    right = static_cast<int32_t>(reader.ReadU32());
    top = static_cast<int32_t>(reader.ReadU32());
    bottom = static_cast<int32_t>(reader.ReadU32());
}

void TMeasureExtraRecord::Write(CEnfWriter& writer) const {
    writer.WriteBigEndian(static_cast<uint16_t>(page), 2);
    if (page == -1) return;
    writer.WriteBigEndian(static_cast<uint32_t>(left), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(right), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(top), 4);
    writer.WriteBigEndian(static_cast<uint32_t>(bottom), 4);
}
