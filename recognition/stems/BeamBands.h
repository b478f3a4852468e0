#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A vertical index of the beams of a page: its rows cut into bands of equal height, each band
// listing the beams (an index or a pointer, `T`) whose rows reach into it. A stem then meets only
// the beams of the bands around it instead of those of every stave in its columns. Rows above the
// page fall into the first band and rows below it into the last.
template <class T>
class TBeamBands {
public:
    // No beams; `rows` of the page in bands `height` rows high (each at least 1). The bands kept
    // keep their room: a page searched again allocates nothing.
    void Reset(int32_t rows, int32_t height) {
        m_height = std::max<int32_t>(1, height);
        Clear();
        m_bands.resize(size_t(std::max<int32_t>(1, rows) - 1) / size_t(m_height) + 1);
    }
    // No beams, the bands and their room kept.
    void Clear() {
        for (std::vector<T>& band : m_bands) band.clear();
    }
    // The beam reaches rows top … bottom (both inside); a band holding it already keeps one entry.
    void Add(T beam, int32_t top, int32_t bottom) {
        if (bottom < top) std::swap(top, bottom);
        for (size_t b = BandOf(top); b <= BandOf(bottom); ++b) {
            std::vector<T>& band = m_bands[b];
            if (std::find(band.begin(), band.end(), beam) == band.end()) band.push_back(beam);
        }
    }
    // The beams of the bands that rows top … bottom meet, ascending, each once.
    void Collect(int32_t top, int32_t bottom, std::vector<T>& out) const {
        out.clear();
        if (bottom < top) std::swap(top, bottom);
        for (size_t b = BandOf(top); b <= BandOf(bottom); ++b) out.insert(out.end(), m_bands[b].begin(), m_bands[b].end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    size_t BandOf(int32_t y) const {
        if (y <= 0) return 0;
        return std::min(size_t(y / m_height), m_bands.size() - 1);
    }

    int32_t m_height = 1;
    std::vector<std::vector<T>> m_bands = std::vector<std::vector<T>>(1);
};
