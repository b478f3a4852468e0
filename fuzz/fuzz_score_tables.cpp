// The table blocks of the score record: text styles, instrument templates, drum styles. The first
// byte chooses the block, the next two the file version. A block read is written and read back, and
// from then on every generation is written byte-identically (the first one may still change texts
// whose bytes the code page does not hold).
#include <cstdint>
#include <vector>

#include "fuzz/FuzzTablesSupport.h"
#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/tables/DrumStyleList.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/tables/InstrumentTemplateTable.h"

namespace {

template <class TTable>
void RoundTrip(const std::vector<uint8_t>& bytes, uint16_t version, TTable& table) {
    CEnfReader reader;
    reader.InitFromBytes(bytes);
    reader.SetVersion(version);
    if constexpr (requires { table.ReadFromEnf(reader); }) {
        table.ReadFromEnf(reader);
    } else {
        table.Read(reader);
    }
    if (reader.HasFailed()) return;
    std::vector<uint8_t> written[3];
    for (auto& out : written) {
        CEnfWriter writer;
        if constexpr (requires { table.WriteToEnf(writer); }) {
            table.WriteToEnf(writer);
        } else {
            table.Write(writer);
        }
        out = writer.GetBuffer();
        CEnfReader back;
        back.InitFromWriter(writer);
        if constexpr (requires { table.ReadFromEnf(back); }) {
            table.ReadFromEnf(back);
        } else {
            table.Read(back);
        }
        if (back.HasFailed()) __builtin_trap();
    }
    if (written[1] != written[2]) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::Sandbox();
    if (size < 3) return 0;
    const uint16_t version = static_cast<uint16_t>(data[1] << 8 | data[2]);
    const std::vector<uint8_t> bytes(data + 3, data + size);
    switch (data[0] % 3) {
        case 0: {
            CETextStyleMgr styles;
            RoundTrip(bytes, version, styles);
            break;
        }
        case 1: {
            CInstrumentTemplateTable templates{CInstrumentTemplateTable::TEmpty()};
            RoundTrip(bytes, version, templates);
            break;
        }
        default: {
            CDrumStyleList drums;
            RoundTrip(bytes, version, drums);
            break;
        }
    }
    return 0;
}
