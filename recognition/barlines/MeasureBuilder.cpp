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
        TBarlineList* lists[kMaxStaves] = {};
        int x0[kMaxStaves] = {}, leftX[kMaxStaves] = {}, counts[kMaxStaves] = {};
        for (int s = 0; s < n; ++s) {
            lists[s] = &barlines.lists[first + s];
            x0[s] = system->Stave(size_t(s))->Rect().left;
            leftX[s] = table.records[first + s].leftX;
            counts[s] = std::clamp<int>(lists[s]->Count(), 0, kBarlineListRecords);
        }
        const int c = counts[0];
        const auto rec = [&](int s, int j) -> TBarlineRecord& { return lists[s]->records[std::clamp(j, 0, kLastRecord)]; };

        // 1. The first barline: past the records that lie left of a stave's start.
        int d = 1;
        while (d < c) {
            bool leftOfStart = false;
            for (int s = 0; s < n; ++s) leftOfStart |= leftX[s] - rec(s, d).right > 2 * u;
            if (!leftOfStart) break;
            ++d;
        }
        for (int s = 0; s < n; ++s) lists[s]->Word(2) = int16_t(d);

        // 2. The line that opens the system.
        if (c >= 2 && rec(0, 1).left - leftX[0] < 4 * u) {
            for (int s = 0; s < n; ++s) {
                if (counts[s] < 2) continue;
                TBarlineRecord& line = rec(s, d);
                const int w = line.right - line.left + 1;
                int left = x0[s], right = x0[s] + w;
                if (w < 2 * u) {
                    const int t = (2 * u - w + 1) / 2;
                    left = x0[s] - u - t;
                    right = x0[s] + w + t;
                }
                line.left = int16_t(left);
                line.right = int16_t(right);
                line.top = rec(s, 1).top;
                line.bottom = rec(s, 1).bottom;
            }
            ++d;
        }

        // 3. Lines standing close after it belong to it.
        while (d < c) {
            int widest = 0, wide = 0;
            for (int s = 0; s < n; ++s) {
                const int previousRight = d == 1 ? lists[s]->Word(2) : rec(s, d - 1).right;
                const int g = std::abs(rec(s, d).left - previousRight);
                widest = std::max(widest, g);
                if (g >= 3 * u) ++wide;
            }
            if (widest < 3 * u || (widest < 5 * u && wide <= (n + 2) / 4)) {
                ++d;
            } else {
                break;
            }
        }

        // 4. Groups of close lines.
        int e = d + 1;
        while (e < c) {
            bool pair = false, leader = true;
            for (int s = 0; s < n; ++s) {
                if (counts[s] <= e) continue;
                if (e >= 3 && e + 1 < counts[s] && rec(s, e).left - rec(s, e - 1).left < 8 * u &&
                    rec(s, e + 1).left - rec(s, e).left < 8 * u)
                    ++e;
                int groupLeft = 0, groupRight = 0;
                if (e > 2 && rec(s, e - 1).left - rec(s, e - 2).left < 8 * u && rec(s, e).left - rec(s, e - 1).left < 8 * u) {
                    groupLeft = rec(s, e - 2).left;
                    groupRight = rec(s, e).right;
                    pair = true;
                    if (KindBits(rec(s, e - 2)) == kBarlineThin && KindBits(rec(s, e - 1)) == kBarlineThick &&
                        KindBits(rec(s, e)) == kBarlineThin)
                        code = 140;
                } else if (rec(s, e).left - rec(s, e - 1).left < 8 * u) {
                    groupLeft = rec(s, e - 1).left;
                    groupRight = rec(s, e).right;
                    pair = true;
                    if (const int pairCode = PairCode(rec(s, e - 1), rec(s, e), u)) code = pairCode;
                } else {
                    groupLeft = rec(s, e - 1).left;
                    groupRight = rec(s, e - 1).right;
                    pair = false;
                    code = KindBits(rec(s, e - 1)) != 0 ? 129 : 128;
                }
                CBarlineChunk* chunk = nullptr;
                if (leader) {
                    builder->SelectStaveInSystem(0, s);
                    chunk = builder->BarlineAt(0, groupLeft - x0[s]);
                    leader = false;
                }
                int left = groupLeft - x0[s], right = groupRight - x0[s];
                if (right - left < 2 * u) {
                    const int t = (2 * u - (right - left) + 1) / 2;
                    left -= u + t;
                    right += t;
                }
                const int kind = BarlineKindFromCode(code);
                if (chunk != nullptr && kind != CBarlineChunk::kSingle) chunk->SetParam(CBarlineChunk::kParamKind, kind);
                const TBarlineRecord& line = rec(s, e - 1);
                TBarlineRecord& target = rec(s, d);
                const int16_t top = line.top, bottom = line.bottom;
                target.left = int16_t(x0[s] + left);
                target.right = int16_t(x0[s] + right);
                target.top = top;
                target.bottom = bottom;
            }
            ++d;
            e += pair ? 2 : 1;
        }

        // 5. The line that closes the system.
        if (e == c) {
            for (int s = 0; s < n; ++s) {
                if (counts[s] <= c - 1) continue;
                const TPageRect& stave = system->Stave(size_t(s))->Rect();
                TBarlineRecord line = rec(s, c - 1);
                if (std::abs(line.right - stave.right) < (stave.bottom - stave.top) / 8) {
                    const int h = (line.right - line.left) / 2;
                    line.left = int16_t(stave.right - h);
                    line.right = int16_t(stave.right + h);
                }
                rec(s, d) = line;
            }
            ++d;
        }

        // 6. One count for the whole system.
        for (int s = 0; s < n; ++s) lists[s]->Count() = int16_t(std::min(d, kLastRecord));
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
