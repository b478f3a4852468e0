#pragma once

// Builds score files of the versions before 512 (no tagged records: score header, part blocks,
// page blocks, lines of music and staff rows of symbol records in dots), block by block as the
// old layout lays them out. Used by the converter's tests and the seeds of its fuzz target.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ByteFixture.h"

namespace qvtest::oldfile {

// Appends to a byte vector; integers big-endian unless named little.
class CBytes {
public:
    explicit CBytes(uint16_t version) : m_version(version) {}
    uint16_t Version() const { return m_version; }
    CBytes& U8(uint32_t v) {
        m_bytes.push_back(uint8_t(v));
        return *this;
    }
    CBytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    CBytes& I16(int32_t v) { return U16(uint32_t(uint16_t(int16_t(v)))); }
    CBytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    CBytes& Le32(int32_t v) {
        for (int i = 0; i < 4; ++i) U8(uint32_t(v) >> (8 * i));
        return *this;
    }
    CBytes& Tag(const std::string& t) {
        for (int i = 0; i < 4; ++i) U8(i < int(t.size()) ? uint8_t(t[i]) : ' ');
        return *this;
    }
    CBytes& Zeros(int n) {
        m_bytes.insert(m_bytes.end(), size_t(n), 0);
        return *this;
    }
    // Old string: 16-bit length and the bytes, no encoding byte.
    CBytes& Str(const std::string& s) {
        U16(uint32_t(s.size()));
        for (char c : s) U8(uint8_t(c));
        return *this;
    }
    CBytes& Raw(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Gated fields: the bytes only from (or before) a version.
    bool From(uint16_t v) const { return m_version >= v; }
    const Bytes& Get() const { return m_bytes; }

private:
    uint16_t m_version;
    Bytes m_bytes;
};

// One symbol record: header fields and the body, built for one version.
struct TRecord {
    std::string tag;
    uint8_t count = 0;
    uint8_t flags = 0;
    int16_t offset = 0;  // dots from 285, else one raw byte
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    Bytes body;
};

inline Bytes RecordBytes(uint16_t version, const TRecord& r) {
    CBytes b(version);
    b.Tag(r.tag);
    if (b.From(285)) {
        b.U8(r.count).U8(r.flags).I16(r.offset);
    } else {
        b.U8(r.count).U8(uint8_t(r.offset));
    }
    const char last = r.tag.size() == 4 ? r.tag[3] : ' ';
    if (last != '~' && last != '^') b.I16(r.left).I16(r.top).I16(r.right).I16(r.bottom);
    b.Raw(r.body);
    return b.Get();
}

// Bodies by tag.
namespace body {

inline Bytes Clef(uint16_t v, int kind) { return CBytes(v).U8(kind).U8(0).Get(); }
inline Bytes OneByte(uint16_t v, int kind) { return CBytes(v).U8(kind).Get(); }
inline Bytes Dyns(uint16_t v, int kind) { return CBytes(v).U8(kind).U8(0).Get(); }
inline Bytes Repe(uint16_t v, int kind) { return CBytes(v).U8(kind).U8(0).Get(); }
inline Bytes Barline(uint16_t v, int code, int staffByte = 0, int span = 0) {
    return CBytes(v).U16(0).U16(0).U8(code).U8(0).U8(staffByte).U8(span).Get();
}
inline Bytes TimeSig(uint16_t v, int numerator, int denominator) {
    return CBytes(v).U16(0).U8(numerator).U8(denominator).Get();
}
inline Bytes KeySig(uint16_t v, int kindByte, int count) {
    return CBytes(v).U16(0).U8(0).U8(0).U8(kindByte).U8(count).U8(0).Get();
}
inline Bytes Event(uint16_t v, int lyricOffset = 0) {
    CBytes b(v);
    b.U32(0).U8(0).U8(0);
    if (b.From(266)) b.U16(lyricOffset);
    return b.Get();
}
inline Bytes Stem(uint16_t v, int duration, int dots, int stemFlags, int voice,
                  std::array<int, 6> articulations = {}) {
    CBytes b(v);
    b.U8(duration).U8(dots).U8(stemFlags).U8(voice).U8(0).U8(articulations[0]);
    if (b.From(273)) {
        for (int i = 1; i < 6; ++i) b.U8(articulations[i]);
        if (b.From(289)) b.Zeros(3);
    } else {
        b.Zeros(2);
    }
    b.U8(0);
    if (b.From(293)) b.U8(0);
    if (b.From(296)) b.Zeros(4);
    return b.Get();
}
inline Bytes Note(uint16_t v, int step, int accidental) {
    CBytes b(v);
    b.U8(0).U8(step).U8(0).U8(0).U8(accidental);
    if (b.From(290)) {
        b.U16(0);
    } else {
        b.U8(0);
    }
    if (b.From(274)) b.U8(0).U8(0);
    return b.Get();
}
inline Bytes Text(uint16_t v, int poolOffset) { return CBytes(v).U16(poolOffset).U16(0).Get(); }
inline Bytes TempoMark(uint16_t v, int a, int b) { return CBytes(v).U16(a).U16(b).Get(); }
inline Bytes TempoWord(uint16_t v, int kind) {
    CBytes b(v);
    b.U8(kind).U8(0);
    if (b.From(290)) b.U32(0);
    return b.Get();
}
// 'acct', 'all8', 'cres', 'ritt'.
inline Bytes LineSpan(uint16_t v, const std::string& tag, int number, int kind, int voice = 0) {
    CBytes b(v);
    b.U16(number).U16(0);
    if (b.From(278)) {
        b.U16(kind);
    } else {
        b.U8(kind);
    }
    if ((tag == "cres" || tag == "acct") && b.From(290)) b.U16(0);
    if (tag == "ritt" && b.From(297)) b.U16(0);
    if ((tag == "cres" || tag == "all8") && b.From(291)) b.I16(voice);
    return b.Get();
}
inline Bytes Hairpin(uint16_t v, int number, int kind, int voice = 0) {
    CBytes b(v);
    b.U16(number).U8(kind);
    if (b.From(290)) b.U8(0);
    if (b.From(291)) b.I16(voice);
    return b.Get();
}
inline Bytes Trill(uint16_t v, int number, int kind, int voice = 0) {
    CBytes b(v);
    b.U16(number).U8(kind);
    if (b.From(292)) b.U8(0);
    if (b.From(291)) b.I16(voice);
    return b.Get();
}
// 'slur', 'slu-', 'tie-', 'tieb'; points in dots.
inline Bytes Arc(uint16_t v, const std::string& tag, int number, std::array<std::array<int, 2>, 4> points,
                 int voice = 0) {
    CBytes b(v);
    const bool slur = tag == "slur" || tag == "slu-";
    b.U16(number).U8(0);
    for (const auto& p : points) b.I16(p[0]).I16(p[1]);
    b.U16(0).U16(0);
    if (slur ? b.From(291) : b.From(294)) b.I16(voice);
    if (slur && b.From(295)) b.U8(0);
    return b.Get();
}
inline Bytes Arpeggio(uint16_t v, int number, int a, int b2, int c, int fourth = 0) {
    CBytes b(v);
    b.U16(number).U8(a).U8(b2).U8(c);
    if (b.From(299)) b.U8(fourth);
    return b.Get();
}
inline Bytes Beam(uint16_t v, int number, int first = 0, int second = 0) {
    CBytes b(v);
    b.U16(number).U8(0).U8(0);
    if (b.From(280)) b.U16(first).U16(second);
    return b.Get();
}
// 'bea~' and, with six bytes, 'tup~'.
inline Bytes Member(uint16_t v, int number, int bytes = 2) { return CBytes(v).U16(number).Zeros(bytes).Get(); }
inline Bytes Tuplet(uint16_t v, int number, int actual, int normal) {
    CBytes b(v);
    b.U16(number).U8(0).U8(0);
    if (b.From(280)) b.U16(0).U16(0);
    b.U8(actual).U8(normal).Zeros(4);
    return b.Get();
}
inline Bytes PedalLine(uint16_t v, int number, int steps, int kind) {
    CBytes b(v);
    b.U16(number);
    if (b.From(275)) {
        b.U16(steps).U8(kind);
    } else {
        b.U8(steps).U8(kind);
    }
    return b.Get();
}
inline Bytes PedalStep(uint16_t v, int place, int number, int step, int kind) {
    CBytes b(v);
    if (b.From(275)) {
        b.I16(place).U16(number).U16(step).U8(kind);
    } else {
        b.U16(number).U8(step).U8(kind).I16(place);
    }
    return b.Get();
}
inline Bytes Chord(uint16_t v, int root, const std::string& quality, int frame, std::vector<int> strings) {
    CBytes b(v);
    b.U8(root).U8(0).Str(quality).Str("").Str("").U8(frame).U8(1);
    for (int s : strings) b.U16(s);
    return b.Get();
}

}  // namespace body

// A text pool built from its end: Add returns the offset o by which a record finds the entry (the
// slot lies P - o bytes from the pool's start).
class CPool {
public:
    // A text entry: data (six bytes, then the text and a zero), then its slot.
    int AddText(const std::string& text, int style) {
        Bytes data(6, 0);
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return AddEntry(data, style);
    }
    // Lyrics: byte 5 the first separator kind, then syllables ended by 4 (and the next kind) or 0.
    int AddLyrics(const std::vector<std::pair<std::string, int>>& syllables) {
        Bytes data(6, 0);
        data[5] = uint8_t(syllables.empty() ? 0 : syllables[0].second);
        for (size_t i = 0; i < syllables.size(); ++i) {
            data.insert(data.end(), syllables[i].first.begin(), syllables[i].first.end());
            if (i + 1 < syllables.size()) {
                data.push_back(4);
                data.push_back(uint8_t(syllables[i + 1].second));
            } else {
                data.push_back(0);
            }
        }
        return AddEntry(data, 0);
    }
    // Raw bytes placed in the pool (for damaged entries).
    void AddRaw(const Bytes& bytes) { m_entries.insert(m_entries.end(), bytes.begin(), bytes.end()); }
    const Bytes& Get() const { return m_entries; }
    // Offsets are counted from the end, so entries are final once the pool is complete: the pool
    // holds the entries in order, and an entry's offset is the pool size minus its slot start.
    int OffsetOf(int slot) const { return int(m_entries.size()) - slot; }

private:
    int AddEntry(const Bytes& data, int style) {
        const int dataStart = int(m_entries.size());
        m_entries.insert(m_entries.end(), data.begin(), data.end());
        const int slot = int(m_entries.size());
        const int back = slot - dataStart;
        m_entries.push_back(uint8_t(back));
        m_entries.push_back(uint8_t(back >> 8));
        m_entries.push_back(uint8_t(style));
        m_entries.push_back(uint8_t(style >> 8));
        m_slots.push_back(slot);
        return slot;
    }
    Bytes m_entries;
    std::vector<int> m_slots;
};

struct TRow {
    int left = 0, top = 0, right = 6000, bottom = 400;  // dots
    int total = 0;                                       // T
    std::vector<TRecord> records;
    std::vector<TRecord> surplus;
    Bytes pool;
};

inline Bytes RowBlock(uint16_t v, const TRow& row) {
    CBytes b(v);
    b.U16(0).U16(row.left).U16(row.top).U16(row.right).U16(row.bottom);
    if (b.From(279)) b.U16(0);
    b.Zeros(4).U16(0).U16(0).U16(0).U16(row.total);
    if (b.From(266)) b.U16(uint32_t(row.pool.size()));
    for (const TRecord& r : row.records) b.Raw(RecordBytes(v, r));
    for (const TRecord& r : row.surplus) b.Raw(RecordBytes(v, r));
    if (b.From(266)) b.Raw(row.pool);
    return b.Get();
}

struct TEntry {
    int row = 0;
    int sizeIndex = 0;
    int gap = 0;  // dots
};

// A line of music: the entries and one row block per entry.
inline Bytes SystemBlock(uint16_t v, const std::vector<TEntry>& entries, const std::vector<TRow>& rows) {
    CBytes b(v);
    b.U16(0).U16(0).U16(0).U16(uint32_t(entries.size()));
    for (const TEntry& e : entries) {
        b.U8(e.row).U8(0).U8(e.sizeIndex).Zeros(4);
        if (!b.From(273)) b.Zeros(4);
        b.U16(e.gap).U16(0);
    }
    b.Zeros(8).U16(0);
    for (const TRow& row : rows) b.Raw(RowBlock(v, row));
    return b.Get();
}

struct TPage {
    int dpi = 9144;  // one dot is one score unit
    int secondCount = 2;
    int width = 8500, height = 11000;
    std::array<int, 4> margins{100, 200, 300, 400};
    std::string imagePath;
    int imagePage = 1;
    std::vector<Bytes> lines;
};

inline Bytes PageBlock(uint16_t v, const TPage& page) {
    CBytes b(v);
    b.U16(0);
    b.U16(0).U16(page.secondCount).U16(0).U16(page.dpi).U16(0).U16(page.width).U16(page.height);
    for (int m : page.margins) b.U16(m);
    b.Str(page.imagePath).U16(page.imagePage).U16(uint32_t(page.lines.size()));
    for (const Bytes& line : page.lines) b.Raw(line);
    return b.Get();
}

struct TStaff {
    std::array<int, 4> programs{0, 0, 0, 0};
    int bracketing = 0;
    int instrument = -1;
    std::string name = "Staff";
    std::string abbreviation = "St.";
};

inline void OldTable(CBytes& b, int count = 0) {
    if (b.From(276)) return;
    b.Zeros(4).U16(count).Zeros(count * (b.From(273) ? 11 : 15));
}

struct TPart {
    std::vector<TStaff> staves{TStaff()};
    std::string name = "Part";
    std::vector<TPage> pages;
};

inline Bytes PartBlock(uint16_t v, const TPart& part) {
    CBytes b(v);
    b.Zeros(4).Zeros(22);
    OldTable(b);
    b.Zeros(4).U16(uint32_t(part.staves.size()));
    for (const TStaff& s : part.staves) {
        b.Zeros(3);
        for (int p : s.programs) b.U8(p);
        if (!b.From(273)) b.Zeros(4);
        b.U16(0).U16(s.bracketing);
    }
    for (const TStaff& s : part.staves) {
        if (b.From(276)) b.I16(s.instrument);
        b.Str(s.name).Str(s.abbreviation);
    }
    if (b.From(276)) b.Zeros((b.From(288) ? 36 : 32) * 40);
    if (b.From(282)) b.Zeros(3);
    if (b.From(283)) b.Zeros(1);
    b.Str(part.name).Str("");
    b.U16(uint32_t(part.pages.size()));
    for (const TPage& page : part.pages) b.Raw(PageBlock(v, page));
    return b.Get();
}

// A 132-byte text-style record: name, LOGFONT (height, width, escapement, orientation, weight,
// eight bytes, 32-byte face), two values; little-endian.
inline Bytes TextStyle(uint16_t v, const std::string& name, int height, const std::string& face = "Arial") {
    CBytes b(v);
    Bytes fixed(64, 0);
    for (size_t i = 0; i < name.size() && i < 63; ++i) fixed[i] = uint8_t(name[i]);
    b.Raw(fixed).Le32(height).Le32(7).Le32(0).Le32(0).Le32(400).Zeros(8);
    Bytes faceBytes(32, 0);
    for (size_t i = 0; i < face.size() && i < 31; ++i) faceBytes[i] = uint8_t(face[i]);
    b.Raw(faceBytes).Le32(0).Le32(0);
    return b.Get();
}

struct TScore {
    std::vector<Bytes> textStyles;  // as stored (the count field is their number)
    std::vector<std::array<int, 2>> staffSizes{{0, 40}};
    int16_t staffSizeCount = -1;    // -1: the number of pairs
    std::string title = "Old title";
    std::string subtitle = "Old subtitle";
    std::string drumStyle;          // 292 to 295: one name; from 296: no range
    std::vector<TPart> parts;
    int16_t partCount = -1;         // -1: the number of parts
};

inline Bytes ScoreFile(uint16_t v, const TScore& score, uint32_t magic = enf::kMagicEnf) {
    CBytes b(v);
    b.U32(magic).U16(v);
    if (b.From(267)) {
        b.U16(uint32_t(score.textStyles.size()));
        for (const Bytes& style : score.textStyles) b.Raw(style);
    }
    b.I16(score.staffSizeCount >= 0 ? score.staffSizeCount : int(score.staffSizes.size()));
    for (const auto& size : score.staffSizes) b.I16(size[0]).I16(size[1]);
    // Instrument templates: one entry, with the four extra bytes before 276.
    b.U16(1).U16(0);
    b.U16(0).Str("Flute").Str("Fl.").U16(73);
    if (!b.From(276)) b.U32(0);
    b.U16(0).U32(0);
    if (b.From(292)) {
        if (b.From(296)) {
            b.U16(0);
        } else {
            b.Str(score.drumStyle);
        }
    }
    b.Zeros(22);
    OldTable(b, 1);
    b.U16(score.partCount >= 0 ? score.partCount : int(score.parts.size()));
    b.Str(score.title).Str(score.subtitle);
    if (b.From(286)) b.U16(0);
    b.U16(0);
    if (b.From(265)) b.U16(0);
    if (b.From(271)) b.U16(3).Zeros(3);
    if (b.From(276)) b.Zeros(518);
    if (b.From(287)) b.Zeros(33);
    for (const TPart& part : score.parts) b.Raw(PartBlock(v, part));
    return b.Get();
}

// Record builders with the rectangle in dots.
inline TRecord Rec(const std::string& tag, Bytes body, int left = 0, int top = 0, int right = 0, int bottom = 0,
                   int offset = 0, int count = 0, int flags = 0) {
    TRecord r;
    r.tag = tag;
    r.body = std::move(body);
    r.left = int16_t(left);
    r.top = int16_t(top);
    r.right = int16_t(right);
    r.bottom = int16_t(bottom);
    r.offset = int16_t(offset);
    r.count = uint8_t(count);
    r.flags = uint8_t(flags);
    return r;
}
inline TRecord Bare(const std::string& tag, int count = 0) { return Rec(tag, {}, 0, 0, 0, 0, 0, count); }

}  // namespace qvtest::oldfile
