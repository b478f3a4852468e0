#pragma once

// Big-endian pieces of hand-made NIFF files: each helper writes exactly the bytes the format gives,
// the size field counting the data and the pad byte following odd data.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "interchange/niff/NiffFormat.h"

namespace niffbytes {

using Bytes = std::vector<uint8_t>;

inline Bytes Be16(int v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes Be32(int64_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes Id(const char* id) { return {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])}; }
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes Chunk(const char* id, const Bytes& data) {
    Bytes out = Cat({Id(id), Be32(int64_t(data.size())), data});
    if (data.size() % 2) out.push_back(0);
    return out;
}
inline Bytes List(const char* type, std::initializer_list<Bytes> children) {
    return Chunk("LIST", Cat({Id(type), Cat(children)}));
}
inline Bytes Tag(int id, const Bytes& data) {
    Bytes out = Cat({{uint8_t(id), uint8_t(data.size())}, data});
    if (data.size() % 2) out.push_back(0);
    return out;
}
inline Bytes Place(int x, int y) { return Tag(niff::kTagAbsPlace, Cat({Be16(x), Be16(y)})); }
inline Bytes Short(int tag, int v) { return Tag(tag, Be16(v)); }
inline Bytes Form(const char* type, const Bytes& setup, const Bytes& data) {
    return Chunk("RIFX", Cat({Id(type), setup, data}));
}

}  // namespace niffbytes
