// Measures from the page's barlines: barline groups, their codes and the score's measure columns.
#include <algorithm>
#include <cstdlib>

#include "recognition/barlines/MeasureBuilder.h"
#include "recognition/barlines/BarlineTable.h"
#include "recognition/builder/ScoreBuilder.h"
#include "score/symbols/signatures/BarlineChunk.h"

namespace {

constexpr int kLastRecord = kBarlineListRecords - 1;

int KindBits(const TBarlineRecord& record) { return record.kind & (kBarlineThin | kBarlineThick); }
bool HasDots(const TBarlineRecord& record) { return (record.kind & kBarlineDots) != 0; }

// The code of a pair of close lines, or 0 when no rule gives one.
int PairCode(const TBarlineRecord& left, const TBarlineRecord& right, int u) {
    const int p = KindBits(left), q = KindBits(right);
    if (p == kBarlineThick && q == kBarlineThin) return HasDots(right) ? 136 : 131;
    if (p == kBarlineThin && q == kBarlineThick) return HasDots(left) ? 137 : 132;
    if (p == kBarlineThick && q == kBarlineThick) {
        if (HasDots(left) && HasDots(right)) return 145;
        if (HasDots(right)) return 143;
        if (HasDots(left)) return 144;
        return 131;
    }
    if (p == kBarlineThin && q == kBarlineThin && right.left - left.right < 4 * u + u / 2)
        return HasDots(left) && HasDots(right) ? 139 : 131;
    return 0;
}

// The table with its system links taken from the builder's page systems.
TStaveTable& PageModelSystems(const TStaveTable& table, CScoreBuilder& builder) {
    thread_local TStaveTable systems;
    systems = table;
    if (builder.GetSystemCount() == 0) return systems;
    int index = 0;
    builder.ResetCursor(0);
    while (builder.SelectSystem(0, CScoreBuilder::kAdvance)) {
        const int n = builder.GetSystemStaveCount(0);
        for (int s = 0; s < n && index < kMaxStaves; ++s, ++index) {
            int32_t& flags = systems.records[index].systemFlags;
            flags = s + 1 < n ? flags | kStaveJoinedBelow : flags & ~kStaveJoinedBelow;
        }
    }
    builder.ResetCursor(0);
    return systems;
}

// One system's barline lists as the measure stage walks them: each stave's list, its left end in
// the builder and in the stave table and its record count, with the page's small unit.
struct TSystemBarlines {
    int n = 0;
    int u = 0;
    TBarlineList* lists[kMaxStaves] = {};
    int x0[kMaxStaves] = {}, leftX[kMaxStaves] = {}, counts[kMaxStaves] = {};
    // The first stave's record count, which the system's steps follow.
    int Count() const { return counts[0]; }
    TBarlineRecord& Record(int s, int j) const { return lists[s]->records[std::clamp(j, 0, kLastRecord)]; }
};

TSystemBarlines SystemBarlines(const CPageSystem& system, int first, const TStaveTable& table, TBarlineTable& barlines,
                               int u) {
    TSystemBarlines lines;
    lines.n = int(system.StaveCount());
    lines.u = u;
    for (int s = 0; s < lines.n; ++s) {
        lines.lists[s] = &barlines.lists[first + s];
        lines.x0[s] = system.Stave(size_t(s))->Rect().left;
        lines.leftX[s] = table.records[first + s].leftX;
        lines.counts[s] = std::clamp<int>(lines.lists[s]->Count(), 0, kBarlineListRecords);
    }
    return lines;
}

// 1. The first barline: past the records that lie left of a stave's start. Its index goes into
// every list's word 2.
int SkipLinesLeftOfStart(const TSystemBarlines& lines) {
    const int n = lines.n, c = lines.Count(), u = lines.u;
    int d = 1;
    while (d < c) {
        bool leftOfStart = false;
        for (int s = 0; s < n; ++s) leftOfStart |= lines.leftX[s] - lines.Record(s, d).right > 2 * u;
        if (!leftOfStart) break;
        ++d;
    }
    for (int s = 0; s < n; ++s) lines.lists[s]->Word(2) = int16_t(d);
    return d;
}

// 2. The line that opens the system: placed at each stave's left end, at least two units wide.
int OpenSystem(const TSystemBarlines& lines, int d) {
    const int n = lines.n, c = lines.Count(), u = lines.u;
    if (c < 2 || lines.Record(0, 1).left - lines.leftX[0] >= 4 * u) return d;
    for (int s = 0; s < n; ++s) {
        if (lines.counts[s] < 2) continue;
        TBarlineRecord& line = lines.Record(s, d);
        const int x0 = lines.x0[s];
        const int w = line.right - line.left + 1;
        int left = x0, right = x0 + w;
        if (w < 2 * u) {
            const int t = (2 * u - w + 1) / 2;
            left = x0 - u - t;
            right = x0 + w + t;
        }
        line.left = int16_t(left);
        line.right = int16_t(right);
        line.top = lines.Record(s, 1).top;
        line.bottom = lines.Record(s, 1).bottom;
    }
    return d + 1;
}

// 3. Lines standing close after it belong to it.
int JoinLinesAfterOpening(const TSystemBarlines& lines, int d) {
    const int n = lines.n, c = lines.Count(), u = lines.u;
    while (d < c) {
        int widest = 0, wide = 0;
        for (int s = 0; s < n; ++s) {
            const int previousRight = d == 1 ? lines.lists[s]->Word(2) : lines.Record(s, d - 1).right;
            const int g = std::abs(lines.Record(s, d).left - previousRight);
            widest = std::max(widest, g);
            if (g >= 3 * u) ++wide;
        }
        if (widest < 3 * u || (widest < 5 * u && wide <= (n + 2) / 4)) {
            ++d;
        } else {
            break;
        }
    }
    return d;
}

// A group of close lines on one stave: its left and right edges and whether it holds more than one
// line.
struct TLineGroup {
    int left = 0, right = 0;
    bool pair = false;
};

// The group of stave s that ends at record e: three close lines (e moves on to the third when two
// more follow close), a pair, or one line alone; `code` takes the group's barline code where a rule
// gives one.
TLineGroup CloseLineGroup(const TSystemBarlines& lines, int s, int& e, int& code) {
    const int u = lines.u;
    const auto rec = [&](int j) -> TBarlineRecord& { return lines.Record(s, j); };
    if (e >= 3 && e + 1 < lines.counts[s] && rec(e).left - rec(e - 1).left < 8 * u && rec(e + 1).left - rec(e).left < 8 * u)
        ++e;
    TLineGroup group;
    if (e > 2 && rec(e - 1).left - rec(e - 2).left < 8 * u && rec(e).left - rec(e - 1).left < 8 * u) {
        group = {rec(e - 2).left, rec(e).right, true};
        if (KindBits(rec(e - 2)) == kBarlineThin && KindBits(rec(e - 1)) == kBarlineThick && KindBits(rec(e)) == kBarlineThin)
            code = 140;
    } else if (rec(e).left - rec(e - 1).left < 8 * u) {
        group = {rec(e - 1).left, rec(e).right, true};
        if (const int pairCode = PairCode(rec(e - 1), rec(e), u)) code = pairCode;
    } else {
        group = {rec(e - 1).left, rec(e - 1).right, false};
        code = KindBits(rec(e - 1)) != 0 ? 129 : 128;
    }
    return group;
}

// 4. Groups of close lines: each becomes one barline of the score (its kind from the group's code,
// set on the first stave's barline chunk) and one record at index d of every list, at least two
// units wide. Answers the next d; e ends past the last group.
int GroupCloseLines(const TSystemBarlines& lines, CScoreBuilder& builder, int d, int& e, int& code) {
    const int n = lines.n, c = lines.Count(), u = lines.u;
    while (e < c) {
        bool pair = false, leader = true;
        for (int s = 0; s < n; ++s) {
            if (lines.counts[s] <= e) continue;
            const TLineGroup group = CloseLineGroup(lines, s, e, code);
            pair = group.pair;
            const int x0 = lines.x0[s];
            CBarlineChunk* chunk = nullptr;
            if (leader) {
                builder.SelectStaveInSystem(0, s);
                chunk = builder.BarlineAt(0, group.left - x0);
                leader = false;
            }
            int left = group.left - x0, right = group.right - x0;
            if (right - left < 2 * u) {
                const int t = (2 * u - (right - left) + 1) / 2;
                left -= u + t;
                right += t;
            }
            const int kind = BarlineKindFromCode(code);
            if (chunk != nullptr && kind != CBarlineChunk::kSingle) chunk->SetParam(CBarlineChunk::kParamKind, kind);
            const TBarlineRecord& line = lines.Record(s, e - 1);
            TBarlineRecord& target = lines.Record(s, d);
            const int16_t top = line.top, bottom = line.bottom;
            target.left = int16_t(x0 + left);
            target.right = int16_t(x0 + right);
            target.top = top;
            target.bottom = bottom;
        }
        ++d;
        e += pair ? 2 : 1;
    }
    return d;
}

// 5. The line that closes the system, when the groups ended on the last record: centred on the
// stave's right end when it stands within an eighth of the stave's height of it.
int CloseSystem(const TSystemBarlines& lines, const CPageSystem& system, int d, int e) {
    const int n = lines.n, c = lines.Count();
    if (e != c) return d;
    for (int s = 0; s < n; ++s) {
        if (lines.counts[s] <= c - 1) continue;
        const TPageRect& stave = system.Stave(size_t(s))->Rect();
        TBarlineRecord line = lines.Record(s, c - 1);
        if (std::abs(line.right - stave.right) < (stave.bottom - stave.top) / 8) {
            const int h = (line.right - line.left) / 2;
            line.left = int16_t(stave.right - h);
            line.right = int16_t(stave.right + h);
        }
        lines.Record(s, d) = line;
    }
    return d + 1;
}

}  // namespace

int BarlineKindFromCode(int code) {
    switch (code & 0xFF) {
        case 131: case 146: return CBarlineChunk::kDouble;
        case 132: case 133: case 142: return CBarlineChunk::kFinal;
        case 134: case 136: case 143: return CBarlineChunk::kStartRepeat;
        case 135: case 137: case 144: return CBarlineChunk::kEndRepeat;
        case 138: case 139: case 140: case 145: return CBarlineChunk::kEndStartRepeat;
        default: return CBarlineChunk::kSingle;
    }
}

CMeasureBuilder::CMeasureBuilder(const TPageMetrics& page, CScoreBuilder* builder, CBarlineFinder barlines)
    : m_page(page), m_builder(builder), m_barlineFinder(barlines) {}

int CMeasureBuilder::BuildMeasures(TStaveTable& table, TBarlineTable& barlines) {
    CScoreBuilder* builder = m_builder;
    if (builder == nullptr) return 1;
    m_barlineFinder.AlignSystemBarlines(PageModelSystems(table, *builder), barlines);
    const int u = m_page.smallUnit;
    int code = 131;  // carried from group to group; a double barline before any group

    builder->ResetCursor(0);
    int first = 0;
    while (builder->SelectSystem(0, CScoreBuilder::kAdvance)) {
        const CPageSystem* system = builder->GetCursorSystem(0);
        const int n = int(system->StaveCount());
        if (n == 0 || first + n > kMaxStaves) {
            first += n;
            continue;
        }
        const TSystemBarlines lines = SystemBarlines(*system, first, table, barlines, u);
        int d = SkipLinesLeftOfStart(lines);
        d = OpenSystem(lines, d);
        d = JoinLinesAfterOpening(lines, d);
        int e = d + 1;
        d = GroupCloseLines(lines, *builder, d, e, code);
        d = CloseSystem(lines, *system, d, e);
        // One count for the whole system.
        for (int s = 0; s < n; ++s) lines.lists[s]->Count() = int16_t(std::min(d, kLastRecord));
        builder->ResetCursorStave(0);
        first += n;
    }
    FixStartBarlines(table, barlines);
    return 1;
}

void CMeasureBuilder::FixStartBarlines(const TStaveTable& table, TBarlineTable& barlines) {
    CScoreBuilder* builder = m_builder;
    const int u = m_page.smallUnit;
    builder->ResetCursor(0);
    int index = 0;
    while (builder->SelectSystem(0, CScoreBuilder::kAdvance)) {
        while (builder->SelectStaveInSystem(0, CScoreBuilder::kAdvance)) {
            if (index >= kMaxStaves) return;
            TBarlineList& list = barlines.lists[index];
            const int x0 = builder->GetCursorStave(0)->Rect().left;
            const int leftX = table.records[index].leftX;
            if (list.Count() >= 2 && list.records[1].left - x0 > m_page.largeUnit) {
                TBarlineRecord start = list.records[1];
                start.left = int16_t(leftX);
                start.right = int16_t(leftX + u);
                if (list.Insert(1, start)) ++list.Word(2);
            }
            if (list.Count() >= 3 && list.records[2].left - x0 < 4 * u) list.Remove(1);
            ++index;
        }
    }
    builder->ResetCursor(0);
}
