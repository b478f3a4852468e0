#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "image/DibImage.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// Little-endian byte fixtures.
class TLeBytes {
public:
    TLeBytes& U8(uint32_t v) {
        m_bytes.push_back(uint8_t(v));
        return *this;
    }
    TLeBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    TLeBytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    TLeBytes& Append(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TLeBytes& Fill(size_t n, uint8_t v) {
        m_bytes.insert(m_bytes.end(), n, v);
        return *this;
    }
    const Bytes& Get() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// A 1-bit record drawn as text rows from the top: '#' is a 1 bit (black), anything else 0.
inline std::unique_ptr<TDibImage> Picture(const std::vector<std::string>& rows) {
    const int32_t width = rows.empty() ? 0 : int32_t(rows[0].size());
    auto image = CreateBlankDibImage(int32_t(rows.size()), width);
    for (size_t y = 0; y < rows.size(); ++y)
        for (int32_t x = 0; x < width; ++x)
            if (rows[y][size_t(x)] == '#') GetDibRow(image.get(), int32_t(y))[x >> 3] |= uint8_t(0x80 >> (x & 7));
    return image;
}

inline bool Bit(const TDibImage* image, int32_t x, int32_t y) {
    return (GetDibRow(image, y)[x >> 3] >> (7 - (x & 7))) & 1;
}

inline void SetBit(TDibImage* image, int32_t x, int32_t y, bool on) {
    uint8_t& b = GetDibRow(image, y)[x >> 3];
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    b = on ? uint8_t(b | mask) : uint8_t(b & ~mask);
}

// The picture as text rows, for comparisons that show the difference.
inline std::vector<std::string> Rows(const TDibImage* image) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < GetDibHeight(image); ++y) {
        std::string row;
        for (int32_t x = 0; x < GetDibWidth(image); ++x) row += Bit(image, x, y) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// An 8-bit grey record whose pixel (x, y) is value(x, y).
template <typename Value>
std::unique_ptr<TDibImage> GreyImage(int32_t width, int32_t height, Value value) {
    auto image = NewDibImage();
    InitDibImage(image.get(), height, width, kDibGrey);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) GetDibRow(image.get(), y)[x] = uint8_t(value(x, y));
    return image;
}

// Pseudo-random 1-bit picture, the same for the same seed.
inline std::unique_ptr<TDibImage> NoisePicture(int32_t width, int32_t height, uint32_t seed, int percent = 30) {
    auto image = CreateBlankDibImage(height, width);
    uint32_t state = seed;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            if ((state >> 16) % 100 < uint32_t(percent)) SetBit(image.get(), x, y, true);
        }
    return image;
}

// The pixel rows only, whole rows with padding.
inline Bytes PixelBytes(const TDibImage* image) {
    const uint8_t* bits = GetDibBits(image);
    return Bytes(bits, bits + size_t(GetDibStride(image)) * size_t(GetDibHeight(image)));
}

// Frees a record of the given size and type whose pixel bytes all hold 0xA5: the allocator is apt
// to hand its block to the next record of that size, whose unwritten bytes then show.
inline void FreeDirtyRecord(int32_t height, int32_t width, int pixelType) {
    TDibImage record;
    InitDibImage(&record, height, width, pixelType);
    std::memset(GetDibBits(&record), 0xA5, size_t(GetDibStride(&record)) * size_t(height));
    // The stores are kept although the block is freed next.
    asm volatile("" : : "r"(GetDibBits(&record)) : "memory");
}

// True when every padding bit of every row equals `value`.
inline bool PaddingIs(const TDibImage* image, int value) {
    const int64_t used = int64_t(GetDibWidth(image)) * GetDibBitCount(image);
    for (int32_t y = 0; y < GetDibHeight(image); ++y) {
        const uint8_t* row = GetDibRow(image, y);
        for (int64_t bit = used; bit < int64_t(GetDibStride(image)) * 8; ++bit)
            if (((row[bit >> 3] >> (7 - (bit & 7))) & 1) != value) return false;
    }
    return true;
}

// A little-endian TIFF built entry by entry: one directory per page, uncompressed or with strip
// bytes given as they are.
class TTiffFixture {
public:
    struct TPage {
        std::map<uint16_t, std::pair<uint16_t, std::vector<uint32_t>>> entries;  // tag: type, values
        std::map<uint16_t, std::string> texts;
        std::map<uint16_t, std::pair<uint32_t, uint32_t>> rationals;
        std::map<uint16_t, std::vector<uint16_t>> shortArrays;  // more than two values each
        Bytes strip;
    };
    TPage& AddPage(uint32_t width, uint32_t height, uint16_t bitsPerSample, uint16_t photometric, const Bytes& strip,
                   uint16_t samples = 1) {
        TPage page;
        Short(page, 256, width);
        Short(page, 257, height);
        Short(page, 258, bitsPerSample);
        Short(page, 259, 1);
        Short(page, 262, photometric);
        Short(page, 277, samples);
        Short(page, 278, height);
        page.strip = strip;
        m_pages.push_back(page);
        return m_pages.back();
    }
    static void Short(TPage& page, uint16_t tag, uint32_t value) { page.entries[tag] = {3, {value}}; }
    static void Rational(TPage& page, uint16_t tag, uint32_t numerator, uint32_t denominator) {
        page.rationals[tag] = {numerator, denominator};
    }
    static void Text(TPage& page, uint16_t tag, const std::string& text) { page.texts[tag] = text; }
    static void Shorts(TPage& page, uint16_t tag, const std::vector<uint16_t>& values) { page.shortArrays[tag] = values; }

    Bytes Build() const {
        // Layout: header, then per page its data (strip, rationals, texts) followed by its directory.
        Bytes out = {'I', 'I', 42, 0, 0, 0, 0, 0};
        size_t linkAt = 4;
        for (const TPage& page : m_pages) {
            std::map<uint16_t, std::pair<uint16_t, std::vector<uint32_t>>> entries = page.entries;
            const uint32_t stripAt = uint32_t(out.size());
            out.insert(out.end(), page.strip.begin(), page.strip.end());
            entries[273] = {4, {stripAt}};
            // A page may declare a byte count of its own, one its strip does not hold.
            entries.try_emplace(279, uint16_t(4), std::vector<uint32_t>{uint32_t(page.strip.size())});
            std::map<uint16_t, uint32_t> offsets;
            for (const auto& [tag, value] : page.rationals) {
                offsets[tag] = uint32_t(out.size());
                Put32(out, value.first);
                Put32(out, value.second);
            }
            for (const auto& [tag, text] : page.texts) {
                offsets[tag] = uint32_t(out.size());
                out.insert(out.end(), text.begin(), text.end());
                out.push_back(0);
            }
            for (const auto& [tag, values] : page.shortArrays) {
                offsets[tag] = uint32_t(out.size());
                for (uint16_t value : values) Put16(out, value);
            }
            if (out.size() & 1) out.push_back(0);
            const uint32_t directoryAt = uint32_t(out.size());
            for (int i = 0; i < 4; ++i) out[linkAt + i] = uint8_t(directoryAt >> (8 * i));
            std::map<uint16_t, Bytes> raw;
            for (const auto& [tag, value] : entries) {
                Bytes e;
                Put16(e, tag);
                Put16(e, value.first);
                Put32(e, 1);
                if (value.first == 3) {
                    Put16(e, value.second[0]);
                    Put16(e, 0);
                } else {
                    Put32(e, value.second[0]);
                }
                raw[tag] = e;
            }
            for (const auto& [tag, value] : page.rationals) {
                Bytes e;
                Put16(e, tag);
                Put16(e, 5);
                Put32(e, 1);
                Put32(e, offsets[tag]);
                raw[tag] = e;
            }
            for (const auto& [tag, values] : page.shortArrays) {
                Bytes e;
                Put16(e, tag);
                Put16(e, 3);
                Put32(e, uint32_t(values.size()));
                Put32(e, offsets[tag]);
                raw[tag] = e;
            }
            for (const auto& [tag, text] : page.texts) {
                Bytes e;
                Put16(e, tag);
                Put16(e, 2);
                Put32(e, uint32_t(text.size() + 1));
                Put32(e, offsets[tag]);
                raw[tag] = e;
            }
            Put16(out, uint32_t(raw.size()));
            for (const auto& [tag, e] : raw) out.insert(out.end(), e.begin(), e.end());
            linkAt = out.size();
            Put32(out, 0);
        }
        return out;
    }

private:
    static void Put16(Bytes& out, uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    static void Put32(Bytes& out, uint32_t v) {
        Put16(out, v);
        Put16(out, v >> 16);
    }
    std::vector<TPage> m_pages;
};

// A folder of its own under the temporary folder, removed with the object.
class TTempFolder {
public:
    explicit TTempFolder(const std::string& name) {
        m_path = std::filesystem::temp_directory_path() / ("qv-image-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TTempFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    // The names of the files it holds, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};

// Makes every write that would take a file beyond `bytes` fail (EFBIG) while it lives: a failing
// disk, whatever the permissions of the user running the tests.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

}  // namespace qvtest
