// The property reader of score files over any bytes: two bytes of file version, then the stream of
// the document's two property sets. What was read is written, read back and written again: the
// two writes must be equal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/PropertyOwner.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"

namespace {

std::vector<uint8_t> WriteProperties(const IPropertiesOwner& owner) {
    CEnfWriter writer;
    owner.WriteToStream(writer);
    return writer.GetBuffer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    CEnfReader reader;
    reader.InitFromBytes(std::vector<uint8_t>(data + 2, data + size));
    reader.SetVersion(static_cast<uint16_t>((data[0] << 8) | data[1]));
    qvfuzz::CPropertyOwner first;
    first.ReadFromStream(reader);
    const std::vector<uint8_t> written = WriteProperties(first);

    CEnfReader again;
    again.InitFromBytes(written);
    qvfuzz::CPropertyOwner second;
    second.ReadFromStream(again);
    if (again.HasFailed() || again.BytesLeft() != 0) {
        std::fprintf(stderr, "the written properties do not read back whole\n");
        std::abort();
    }
    if (WriteProperties(second) != written) {
        std::fprintf(stderr, "the properties changed on their way through the stream\n");
        std::abort();
    }
    return 0;
}
