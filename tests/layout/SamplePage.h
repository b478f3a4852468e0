#pragma once

// A page of a small score built in code and drawn through the score painter: two lines of a braced
// pair of staves in G major and common time, with chords and accidentals, rests, beams, a slur,
// hairpins, dynamics, lyrics, chord diagrams, voltas, a title and the page number. The places are
// laid out here by hand (the layout lines share out the column widths); the symbols draw through
// their own Draw and the chunk drawer, the furniture and the spanners through the painter.
// Used by the reference-image test and the drawing benchmark.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "layout/LayoutLine.h"
#include "layout/ScoreChunkDrawer.h"
#include "layout/ScorePainter.h"
#include "layout/TextDataDrawer.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutStaff.h"
#include "score/containers/Measure.h"
#include "score/containers/System.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/BarlineChunk.h"
#include "score/symbols/BeamChunkData.h"
#include "score/symbols/ClefChunk.h"
#include "score/symbols/DynaSymbolChunk.h"
#include "score/symbols/GuitarChordChunk.h"
#include "score/symbols/KeySignatureChunk.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/TimeSignatureChunk.h"
#include "score/symbols/VerticalEventChunk.h"
#include "tests/layout/LayoutTestStyles.h"
#include "tests/score/MeasureTestSupport.h"

namespace qvtest {

// One row of the sample page: knows where it starts on the page, the page x of its measures and its
// line's first and last. Rectangles of its symbols are measured from its start.
class CSampleStaff : public CLayoutStaff {
public:
    CSampleStaff(int32_t space, int32_t start) : m_space(space), m_start(start) {}
    int32_t GetXOrigin() const override { return m_start; }
    int32_t GetStaffSpace() const override { return m_space; }
    int32_t GetRightEnd() const override { return right; }
    bool FindMeasureX(const CMeasure* measure, int32_t& x) const override {
        const auto it = measureX.find(measure);
        x = it != measureX.end() ? it->second : 0;
        return it != measureX.end();
    }
    CMeasure* FindColumnAt(int32_t, int32_t& offset) const override {
        offset = 0;
        return nullptr;
    }
    CMeasure* GetFirstMeasure() const override { return first; }
    CMeasure* GetLastMeasure() const override { return last; }
    void ForgetRecord(int32_t) override {}
    void MoveSelectedRecords(int32_t, int32_t, int32_t, CUndoTransaction*) override {}

    std::map<const CMeasure*, int32_t> measureX;
    CMeasure* first = nullptr;
    CMeasure* last = nullptr;
    int32_t right = 0;  // from the start

private:
    int32_t m_space;
    int32_t m_start;
};

class CSamplePage {
public:
    // A letter page at a fixed zoom: 1020 x 1320 pixels.
    static constexpr int kImageWidth = 1020;
    static constexpr int kImageHeight = 1320;
    static constexpr double kZoom = 1.3125;

    // The music repeated makes a denser page: two more lines each time.
    explicit CSamplePage(int repeats = 1)
        : m_repeats(repeats), m_columns(kColumnsPerRepeat * repeats), m_score(2, m_columns) {
        for (auto& staff : m_placed) staff.resize(size_t(m_columns));
        m_styles.Add(-12, "Times New Roman");  // 0 plain text
        m_styles.Add(-11, "Times New Roman");  // 1 lyrics
        m_styles.Add(-24, "Times New Roman");  // 2 title
        m_styles.Add(-10, "Times New Roman");  // 3 right header
        m_styles.Add(-10, "Times New Roman");  // 4 part names
        CTestDocument& doc = m_score.doc;
        doc.SetPrefInt(kPrefMeasureNumbers, 1);
        doc.GetPreferences()->FindItemOf<CPropertyItem_string>(kPrefChordFace)->SetValue("Arial");
        doc.SetPrefBool(kPrefChordBold, true);
        doc.SetPrefBool(kPrefChordLongNames, false);
        m_painter.SetDocument(&doc);
        m_painter.SetZoom(kZoom);
        BuildMusic();
        LayOut();
    }
    CSamplePage(const CSamplePage&) = delete;
    CSamplePage& operator=(const CSamplePage&) = delete;

    // One whole paint of the page into the device context, which covers the image.
    void Draw(CDC& dc) {
        m_painter.BeginPaint(&dc, false, false);
        m_painter.DrawPageFrame(0, false);
        m_painter.SetCurrentStaff(m_rows[0].get());
        m_painter.DrawPageHeaderCentered(-400, "Little Sonatina");
        m_painter.DrawPageNumber(0, false, 2500, kMargin, kMargin, 0, 1);
        for (int line = 0; line < m_columns / kPerLine; ++line) DrawLine(line);
        m_painter.EndPaint();
    }

private:
    static constexpr int kColumnsPerRepeat = 8;
    static constexpr int kPerLine = 4;
    static constexpr int kSpace = 686;  // 9 pixels
    static constexpr int kPageWidth = 77724;
    static constexpr int kPageHeight = 100584;
    static constexpr int kMargin = 4572;
    static constexpr int kLineStart = 0x2C00;  // measure position after clef, key and time
    static constexpr int32_t kMeasureEnd = 0x8000;
    // Document preferences: "Appearance" of measure numbers, chord name face and bold.
    static constexpr int32_t kPrefMeasureNumbers = 8243;
    static constexpr int32_t kPrefChordFace = 8197;
    static constexpr int32_t kPrefChordBold = 8200;

    static constexpr int32_t Step(int step) { return 0x88000 + step; }
    static constexpr int32_t Fine(int step) { return 0x8800000 + step * 256; }

    struct TNote {
        int step;
        uint8_t accidental = 0;
    };
    // An event of one staff: at an eighth of the measure, a chord (or, without notes, a rest).
    struct TEvent {
        int eighth;
        int code;
        std::vector<TNote> notes;
        const char* lyric = nullptr;
    };
    struct TPlaced {
        CStemChunk* stem = nullptr;
        CRestChunk* rest = nullptr;
        int32_t x = 0;
        const char* lyric = nullptr;
    };

    // ---- the score

    void BuildMusic() {
        using N = CNoteChunk;
        const std::vector<std::vector<TEvent>> treble = {
            {{0, 4, {{2}, {4}, {6}}, "Sing"}, {2, 4, {{7}}, "a"}, {4, 5, {{8}}, "mer"}, {5, 5, {{6}}, "ry"},
             {6, 4, {}}},
            {{0, 4, {{5}}, "song"}, {2, 4, {{4}}, "of"}, {4, 5, {{5, N::kSharp}}, "a"}, {5, 5, {{6}}, "jay"},
             {6, 4, {{7}}, "so"}},
            {{0, 5, {{9}}, "la"}, {1, 5, {{8}}, "la"}, {2, 5, {{7}}, "la"}, {3, 5, {{6}}, "la"},
             {4, 3, {{4}, {6}, {9}}, "high"}},
            {{0, 3, {{3}, {5}, {8, N::kNatural}}, "far"}, {4, 4, {}}, {6, 4, {{2}}, "a"}},
            {{0, 4, {{4, N::kFlat}, {6}}}, {2, 4, {{5}}}, {4, 5, {{6}}}, {5, 5, {{7}}}, {6, 4, {{8}}}},
            {{0, 4, {{9}}}, {2, 4, {{10}}}, {4, 4, {{9}}}, {6, 4, {}}},
            {{0, 3, {{2}, {4}, {7}}}, {4, 3, {{6}}}},
            {{0, 2, {{2}, {4}, {6}}}},
        };
        const std::vector<std::vector<TEvent>> bass = {
            {{0, 3, {{0}, {4}}}, {4, 3, {{7}}}},
            {{0, 4, {{3}}}, {2, 4, {{5}}}, {4, 3, {{4}, {8}}}},
            {{0, 3, {{0}, {7}}}, {4, 4, {}}, {6, 4, {{2}}}},
            {{0, 4, {{4}}}, {2, 4, {{6}}}, {4, 3, {{7}}}},
            {{0, 3, {{5}}}, {4, 3, {{4}, {8}}}},
            {{0, 4, {{0}}}, {2, 4, {{2}}}, {4, 4, {{4, N::kSharp}}}, {6, 4, {{7}}}},
            {{0, 3, {{0}, {7}}}, {4, 3, {{4}}}},
            {{0, 2, {{0}, {7}}}},
        };
        CUndoTransaction direct(nullptr, nullptr, &m_score.doc.GetIdCounter());
        for (int c = 0; c < m_columns; ++c) {
            Fill(direct, c, 0, treble[size_t(c % kColumnsPerRepeat)]);
            Fill(direct, c, 1, bass[size_t(c % kColumnsPerRepeat)]);
        }
    }

    void Fill(CUndoTransaction& direct, int column, int staff, const std::vector<TEvent>& events) {
        CMeasure* measure = m_score.Measure(column, staff);
        const int start = column % kPerLine == 0 ? kLineStart : 0x0800;
        const int eighth = (kMeasureEnd - 0x0800 - start) / 8;
        for (const TEvent& e : events) {
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, start + e.eighth * eighth);
            TPlaced placed;
            placed.lyric = e.lyric;
            if (e.notes.empty()) {
                placed.rest = static_cast<CRestChunk*>(CRestChunk::InsertInVoice(&direct, event, 0, e.code));
            } else {
                placed.stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, e.code));
                for (const TNote& n : e.notes) {
                    CNoteChunk* note = CNoteChunk::InsertOnStem(&direct, placed.stem, Step(n.step));
                    if (n.accidental != 0) {
                        note->SetAccidental(n.accidental);
                        note->SetAccidentalColumn(-5);
                    }
                }
            }
            m_placed[size_t(staff)][size_t(column)].push_back(placed);
        }
        // Eighths next to each other share a beam.
        std::vector<TPlaced>& placed = m_placed[size_t(staff)][size_t(column)];
        for (size_t i = 0; i + 1 < placed.size(); ++i) {
            CStemChunk* a = placed[i].stem;
            CStemChunk* b = placed[i + 1].stem;
            if (a == nullptr || b == nullptr || a->GetDurationCode() != 5 || b->GetDurationCode() != 5) continue;
            CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&direct, measure->GetStaff());
            beam->AddStem(a);
            beam->AddStem(b);
            beam->FitToStems(&direct);
            m_beams.push_back(beam);
            ++i;
        }
    }

    // ---- places

    void LayOut() {
        m_painter.ResetLayout(4);
        m_painter.AddPage(nullptr, kPageWidth, kPageHeight, kMargin, kMargin, kMargin, kMargin, 4572, 0, false);
        const int width = kPageWidth - 2 * kMargin;
        for (int line = 0; line < m_columns / kPerLine; ++line) {
            auto layoutLine = std::make_unique<CLayoutLine>();
            for (int c = 0; c < kPerLine; ++c) {
                CSystem* column = m_score.Column(line * kPerLine + c);
                column->SetWidth(c == 0 ? 15000 : 11000);
                layoutLine->AddColumn(column);
            }
            layoutLine->SetWidth(width);
            m_lines.push_back(std::move(layoutLine));
            for (int s = 0; s < 2; ++s) {
                auto row = std::make_unique<CSampleStaff>(kSpace, kMargin);
                row->first = m_score.Measure(line * kPerLine, s);
                row->last = m_score.Measure(line * kPerLine + kPerLine - 1, s);
                row->right = width;
                int32_t x = kMargin;
                for (int c = 0; c < kPerLine; ++c) {
                    CMeasure* measure = m_score.Measure(line * kPerLine + c, s);
                    row->measureX[measure] = x;
                    x += measure->GetSystem()->GetLaidOutWidth();
                }
                const bool treble = s == 0;
                m_painter.AddStaffRow(s, row.get(), 0, treble ? (line == 0 ? 5200 : 7000) : 1800, kSpace,
                                      treble ? 4000 : 2400, 2, !treble, treble, treble, !treble, false, {}, 0x8008,
                                      0x8000);
                m_rows.push_back(std::move(row));
            }
        }
        m_painter.FinishLayout();
        MakeRects();
    }

    // A rectangle given in page x.
    TChunkHitRect* Rect(CChunk& chunk, CSampleStaff* staff, int32_t left, int32_t right, int32_t anchor,
                        uint32_t flags = 0, int32_t value = 0) {
        TChunkHitRect* rect = m_pool.Get(m_pool.Allocate());
        const int32_t start = staff->GetXOrigin();
        rect->Fill(&chunk, left - start, 0, right - start, 0, anchor - start);
        rect->owner = staff;
        rect->flags = flags;
        if (value != 0) rect->value = value;
        return rect;
    }

    int32_t MeasureX(int column, int staff) const {
        int32_t x = 0;
        Row(column, staff)->FindMeasureX(m_score.Measure(column, staff), x);
        return x;
    }
    CSampleStaff* Row(int column, int staff) const { return m_rows[size_t(column / kPerLine * 2 + staff)].get(); }

    void MakeRects() {
        const int head = kSpace * 9 / 8;
        for (int s = 0; s < 2; ++s) {
            for (int c = 0; c < m_columns; ++c) {
                CSampleStaff* staff = Row(c, s);
                const int32_t origin = MeasureX(c, s);
                for (TPlaced& p : m_placed[size_t(s)][size_t(c)]) {
                    CDurationChunk* chunk = p.stem != nullptr ? static_cast<CDurationChunk*>(p.stem) : p.rest;
                    p.x = origin + chunk->GetVerticalEvent()->GetX();
                    Rect(*chunk, staff, p.x, p.x + head, p.stem != nullptr ? p.x + head / 2 : p.x);
                    if (p.stem == nullptr) continue;
                    for (int32_t i = 0; i < p.stem->GetNoteCount(); ++i)
                        Rect(*p.stem->GetNoteAt(i), staff, p.x, p.x + head, p.x + head / 2);
                }
            }
        }
        // Clefs, key and time at each line start.
        for (int line = 0; line < m_columns / kPerLine; ++line) {
            for (int s = 0; s < 2; ++s) {
                CSampleStaff* staff = m_rows[size_t(line * 2 + s)].get();
                const int32_t x = MeasureX(line * kPerLine, s) + kSpace;
                auto clef = std::make_unique<CClefChunk>(1);
                clef->SetKind(s == 0 ? 1 : 2);
                Rect(*clef, staff, x, x + 3 * kSpace, x, 1);
                auto key = std::make_unique<CKeySignatureChunk>(2);
                key->SetKey(1, CKeySignatureChunk::kSharps, 0);
                Rect(*key, staff, x + 3 * kSpace, x + 4 * kSpace, x + 3 * kSpace + kSpace / 2, 1, s == 0 ? 1 : 2);
                m_signs.push_back(std::move(clef));
                m_signs.push_back(std::move(key));
                if (line == 0) {
                    auto time = std::make_unique<CTimeSignatureChunk>(3);
                    time->SetSignature(4, 4, 0);
                    Rect(*time, staff, x + 4 * kSpace + kSpace / 2, x + 6 * kSpace, x + 4 * kSpace);
                    m_signs.push_back(std::move(time));
                }
            }
        }
        // Barlines: each column's start and the end of each line; voltas over the last two measures,
        // the first closing at a repeat.
        for (int c = 0; c < m_columns; ++c) {
            AddBarline(m_score.Column(c)->GetBarline(true), c, MeasureX(c, 1));
            if (c % kPerLine == kPerLine - 1) {
                AddBarline(m_score.Column(c)->GetBarline(false), c,
                           MeasureX(c, 1) + m_score.Column(c)->GetLaidOutWidth());
            }
        }
        for (int c = 0; c < m_columns; ++c) m_score.Column(c)->GetBarline(true)->SetMeasureNumber(c + 1);
        for (int r = 0; r < m_repeats; ++r) {
            CBarlineChunk* first = m_score.Column(r * kColumnsPerRepeat + 6)->GetBarline(true);
            first->SetEndings(0b01);
            CBarlineChunk* second = m_score.Column(r * kColumnsPerRepeat + 7)->GetBarline(true);
            second->SetEndings(0b10);
            second->SetEndingCloses(true);
            second->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kEndRepeat);
        }
        m_score.Column(m_columns - 1)->GetBarline(false)->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
        // Chord symbols over the first beat of some measures.
        struct TChord {
            int column;
            uint8_t root;
            const char* quality;
            const char* extension;
            std::vector<int> frets;  // per string, -1 muted, 0 open
        };
        const TChord chords[] = {
            {0, 5, nullptr, nullptr, {3, 2, 0, 0, 0, 3}},
            {1, 1, nullptr, nullptr, {-1, 3, 2, 0, 1, 0}},
            {3, 2, nullptr, "7", {-1, -1, 0, 2, 1, 2}},
            {4, 3, "m", nullptr, {0, 2, 2, 0, 0, 0}},
            {5, 1, nullptr, nullptr, {-1, 3, 2, 0, 1, 0}},
        };
        for (int r = 0; r < m_repeats; ++r) {
            for (TChord c : chords) {
                c.column += r * kColumnsPerRepeat;
                AddChord(c.column, c.root, c.quality, c.extension, c.frets);
            }
        }
        // Dynamics below the upper staff.
        const std::pair<int, int> dynamics[] = {{0, 5}, {4, 7}, {6, 8}};
        for (int r = 0; r < m_repeats; ++r) {
            for (auto [column, kind] : dynamics) AddDynamic(column + r * kColumnsPerRepeat, kind);
        }
    }

    void AddChord(int column, uint8_t root, const char* quality, const char* extension, const std::vector<int>& frets) {
        auto chord = std::make_unique<CGuitarChordChunk>(4);
        chord->SetOwner(&m_score.doc);
        chord->SetChordName(root, 0, quality, extension, nullptr);
        for (int i = 0; i < 6; ++i) {
            if (frets[size_t(i)] < 0) {
                chord->SetString(i, 0, CGuitarChunkData::kMuted);
            } else {
                chord->SetString(i, frets[size_t(i)], CGuitarChunkData::kMarker);
            }
        }
        const int32_t x = m_placed[0][size_t(column)].front().x + kSpace / 2;
        Rect(*chord, Row(column, 0), x - 2 * kSpace, x + 2 * kSpace, x);
        m_symbols.push_back(std::move(chord));
    }

    void AddDynamic(int column, int kind) {
        auto mark = std::make_unique<CDynaSymbolChunk>(5, kind);
        mark->SetVerticalPositionRaw(Fine(-7));
        const int32_t x = m_placed[0][size_t(column)].front().x;
        Rect(*mark, Row(column, 0), x, x + 2 * kSpace, x);
        m_symbols.push_back(std::move(mark));
    }

    void AddBarline(CBarlineChunk* barline, int column, int32_t x) {
        if (barline == nullptr) return;
        Rect(*barline, Row(column, 1), x, x + 100, x);
        if (std::find(m_barlines.begin(), m_barlines.end(), barline) == m_barlines.end()) m_barlines.push_back(barline);
    }

    // ---- drawing

    void DrawLine(int line) {
        CSampleStaff* upper = m_rows[size_t(line * 2)].get();
        CSampleStaff* lower = m_rows[size_t(line * 2 + 1)].get();
        const int32_t left = MeasureX(line * kPerLine, 0);
        for (CSampleStaff* row : {upper, lower}) {
            m_painter.SetCurrentStaff(row);
            m_painter.PrepareFonts(m_painter.GetDC(), m_painter.GetStaffSpace(), m_painter.GetReferenceSpace(),
                                   kZoom);
            m_painter.SetRunningX(left);
            m_painter.DrawStaffLines(5, 0x8000, 0, row->right, false, false, false, false);
        }
        m_painter.DrawBrace(upper, lower, false);
        m_painter.SetRunningX(0);
        for (CChunk* barline : m_barlines) {
            if (TChunkHitRect* rect = barline->FindHitRect(lower)) barline->Draw(m_drawer, rect, kColorFull, 0);
        }
        for (int s = 0; s < 2; ++s) {
            CSampleStaff* row = s == 0 ? upper : lower;
            m_painter.SetCurrentStaff(row);
            m_painter.SetRunningX(0);
            for (auto& sign : m_signs) {
                if (TChunkHitRect* rect = sign->FindHitRect(row)) sign->Draw(m_drawer, rect, kColorFull, 0);
            }
            for (int c = line * kPerLine; c < (line + 1) * kPerLine; ++c) {
                for (const TPlaced& p : m_placed[size_t(s)][size_t(c)]) {
                    CDurationChunk* chunk = p.stem != nullptr ? static_cast<CDurationChunk*>(p.stem) : p.rest;
                    chunk->Draw(m_drawer, chunk->GetFirstHitRect(), kColorFull, 1);
                    if (p.stem != nullptr) m_drawer.DrawLedgerLines(*p.stem, 0);
                    if (p.lyric != nullptr) m_painter.DrawLyric(p.x, Fine(-12), 0, 1, p.lyric);
                }
            }
            DrawBeams(s, line);
            for (auto& symbol : m_symbols) {
                if (TChunkHitRect* rect = symbol->FindHitRect(row)) symbol->Draw(m_drawer, rect, kColorFull, 0);
            }
        }
        DrawSpanners(line, upper);
    }

    // The beams of the staff's measures on the line, from stem to stem at the beam's heights.
    void DrawBeams(int staff, int line) {
        const int head = kSpace * 9 / 8;
        for (CBeamChunkData* beam : m_beams) {
            const auto& stems = beam->GetStems();
            const CMeasure* measure = stems.front()->GetMeasure();
            if (measure->GetStaff() != m_score.Staff(staff) ||
                measure->GetSystem()->GetIndex() / kPerLine != line) {
                continue;
            }
            int32_t origin = 0;
            Row(measure->GetSystem()->GetIndex(), staff)->FindMeasureX(measure, origin);
            const int32_t x0 = origin + stems.front()->GetVerticalEvent()->GetX() + head / 2;
            const int32_t x1 = origin + stems.back()->GetVerticalEvent()->GetX() + head / 2;
            const bool down = static_cast<CStemChunk*>(stems.front())->GetStemLength() < 1;
            const int32_t start = beam->GetStartHeight();
            m_painter.SetObjectColor(kColorFull, -1, 0);
            m_painter.DrawBeams(1, x1 - x0, beam->GetEndHeight() - start, x0, x0, x1, start, down, false);
            m_painter.RestoreObjectColor(1);
        }
    }

    void DrawSpanners(int line, CSampleStaff* upper) {
        m_painter.SetCurrentStaff(upper);
        m_painter.SetRunningX(0);
        m_painter.SetObjectColor(kColorFull, -1, 0);
        const int first = line * kPerLine;
        // A slur over the eighths of the third (sixth) measure, a crescendo under the second and a
        // diminuendo under the sixth.
        const std::vector<TPlaced>& run = m_placed[0][size_t(first + 2)];
        const int32_t xs = run[0].x + kSpace / 2;
        const int32_t xe = run[3].x + kSpace / 2;
        const TPoint slur[4] = {{xs, Fine(12)}, {xs + (xe - xs) / 4, Fine(15)}, {xe - (xe - xs) / 4, Fine(14)},
                                {xe, Fine(10)}};
        m_painter.DrawSlur(slur, xs - kSpace, xe + kSpace);
        const std::vector<TPlaced>& wedge = m_placed[0][size_t(first + 1)];
        const int32_t ws = wedge.front().x;
        const int32_t we = wedge.back().x + kSpace;
        m_painter.DrawHairpin(ws, ws, we, we, line == 0, Fine(-8), Fine(-5));
        m_painter.RestoreObjectColor(1);
    }

    // The pool and the rows outlive the chunks that hold rectangles of them.
    CHitRectPool m_pool;
    std::vector<std::unique_ptr<CSampleStaff>> m_rows;
    int m_repeats;
    int m_columns;
    TColumnScore m_score;
    CTestStyleTable m_styles;
    CScorePainter m_painter{&m_styles};
    CScoreChunkDrawer m_drawer{m_painter};
    std::vector<std::unique_ptr<CLayoutLine>> m_lines;
    std::vector<std::vector<TPlaced>> m_placed[2];
    std::vector<std::unique_ptr<CChunk>> m_signs;
    std::vector<std::unique_ptr<CChunk>> m_symbols;
    std::vector<CBarlineChunk*> m_barlines;
    std::vector<CBeamChunkData*> m_beams;
};

}  // namespace qvtest
