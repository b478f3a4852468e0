#pragma once

#include <cstddef>
#include <cstdint>

// A raw data block of the program's resources by id (the file dialogs' filter lists, each a
// double-zero-terminated list of description and pattern pairs). Missing ids load as size 0.
class CRcDataResource {
public:
    CRcDataResource() = default;
    // Loads resource `id`; with a buffer, `size` bytes of it are zero-filled and min(size, resource
    // size) bytes copied into it.
    explicit CRcDataResource(unsigned id, void* buffer = nullptr, unsigned size = 0);
    ~CRcDataResource() { Free(); }
    CRcDataResource(const CRcDataResource&) = delete;
    CRcDataResource& operator=(const CRcDataResource&) = delete;

    // Lets go of what was loaded, then loads resource `id` (the buffer copy as above); answers its
    // size, 0 with a null pointer when it is missing.
    unsigned Load(unsigned id, void* buffer = nullptr, unsigned size = 0);
    void Free();

    const uint8_t* GetData() const { return m_data; }
    unsigned GetSize() const { return m_size; }

private:
    const uint8_t* m_data = nullptr;
    unsigned m_size = 0;
};
