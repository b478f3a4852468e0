/*
 * Serves a few fixed byte blocks, looked up by id in a table compiled into the program. Load
 * points the object at the table's own bytes, which last as long as the program, and copies them
 * out when given a buffer. Free only forgets that pointer, as nothing here is allocated.
 */
#include "platform/core/RcDataResource.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

struct TRcData {
    unsigned id;
    std::string_view bytes;
};

}  // namespace

CRcDataResource::CRcDataResource(unsigned id, void* buffer, unsigned size) { Load(id, buffer, size); }

unsigned CRcDataResource::Load(unsigned id, void* buffer, unsigned size) {
    using namespace std::string_view_literals;

    // The blocks keep their terminating zeros: sv literals hold them.
    static constexpr TRcData kResources[] = {
        {64, "Quavertine Files\0*.enf\0MIDI Files\0*.rmi;*.mid;*.midi\0Image Files\0*.tif;*.tiff;*.pdf;*.bmp\0"
             "NIFFs\0*.nif\0Music XML\0*.xml\0All files (*.*)\0*.*\0\0"sv},
        {66, "ENF File (*.enf)\0*.enf\0MIDI Format 0 (*.mid)\0*.mid\0MIDI Format 1 (*.mid)\0*.mid\0"
             "Music XML (*.xml)\0*.xml\0NIFF (*.nif)\0*.nif\0\0"sv},
        {68, "Tiff Uncompressed (*.tif)\0*.tif\0Tiff CCITT G4 (*.tif)\0*.tif\0\0"sv},
        {69, "MIDI Format 0 (*.mid)\0*.mid\0MIDI Format 1 (*.mid)\0*.mid\0\0"sv},
    };

    // Cleared first, so that an id matching no entry leaves a null pointer and size 0 rather than
    // the block loaded before.
    Free();
    for (const TRcData& resource : kResources) {
        if (resource.id != id) continue;
        m_data = reinterpret_cast<const uint8_t*>(resource.bytes.data());
        m_size = static_cast<unsigned>(resource.bytes.size());
        break;
    }
    if (buffer != nullptr) {
        std::memset(buffer, 0, size);
        // A short buffer gets a cut block without its closing zeros; the answer is still the full
        // size.
        if (m_data != nullptr) std::memcpy(buffer, m_data, std::min(size, m_size));
    }
    return m_size;
}

void CRcDataResource::Free() {
    m_data = nullptr;
    m_size = 0;
}
