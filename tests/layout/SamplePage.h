#pragma once

// A page of a small score built in code and drawn whole: two lines of a braced pair of staves in G
// major and common time, with chords and accidentals, rests, beams, a slur, hairpins, dynamics,
// lyrics, chord diagrams, voltas, a title and the page number. The part is laid out by the page
// layout and drawn by its page: notes, rests, beams and barlines from the records their measures
// build. The clefs, key and time, chord diagrams and dynamics, which stand in no measure here, get
// their rectangles here; the slur, hairpins and lyrics are drawn through the painter. A symbol that
// comes to build its own rectangles would be drawn twice: its hand-made rectangle goes then, and the
// reference is rewritten. Used by the reference-image test and the drawing benchmark.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "layout/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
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
        doc.SetPrefInt(kPrefPageNumberPages, 0);
        doc.GetPreferences()->FindItemOf<CPropertyItem_string>(kPrefChordFace)->SetValue("Arial");
        doc.SetPrefBool(kPrefChordBold, true);
        doc.SetPrefBool(kPrefChordLongNames, false);
        m_painter.SetDocument(&doc);
        m_painter.SetZoom(kZoom);
        BuildMusic();
        LayOut();
    }
    ~CSamplePage() { m_score.doc.GetScore()->AttachLayout(nullptr); }
    CSamplePage(const CSamplePage&) = delete;
    CSamplePage& operator=(const CSamplePage&) = delete;

    // One whole paint of the page into the device context, which covers the image.
    void Draw(CDC& dc) {
        m_painter.BeginPaint(&dc, false, false);
        m_painter.DrawPageFrame(0, false);
        m_pages->GetPage(0)->Draw(m_painter, nullptr, nullptr);
        for (int line = 0; line < m_columns / kPerLine; ++line) DrawLineExtras(line);
        m_painter.EndPaint();
    }

private:
    static constexpr int kColumnsPerRepeat = 8;
    static constexpr int kPerLine = 4;
    static constexpr int kSpace = 686;  // 9 pixels
    static constexpr int kColumnWidth = 17000;  // four to a line
    static constexpr int kLineStart = 0x2C00;  // measure position after clef, key and time
    static constexpr int32_t kMeasureEnd = 0x8000;
    // Document preferences: "Appearance" of measure numbers, which pages are numbered, chord name
    // face and bold.
    static constexpr int32_t kPrefMeasureNumbers = 8243;
    static constexpr int32_t kPrefPageNumberPages = 8244;
    static constexpr int32_t kPrefChordFace = 8197;
    static constexpr int32_t kPrefChordBold = 8200;
    // The part shows the score's title.
    static constexpr int32_t kPartShowTitle = 0;
    static constexpr uint32_t kUpperBracketing = CLayoutStaffEntry::kBarlineGroup | CLayoutStaffEntry::kBarlineStart |
                                                 CLayoutStaffEntry::kBraceGroup | CLayoutStaffEntry::kBraceStart;
    static constexpr uint32_t kLowerBracketing = CLayoutStaffEntry::kBarlineGroup | CLayoutStaffEntry::kBarlineEnd |
                                                 CLayoutStaffEntry::kBraceGroup | CLayoutStaffEntry::kBraceEnd;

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
            beam->RebuildSegments();
            m_beams.push_back(beam);
            ++i;
        }
    }

    // ---- places

    void LayOut() {
        CScore* score = m_score.doc.GetScore();
        score->SetTitle("Little Sonatina");
        m_score.part->SetParam(kPartShowTitle, 1);
        m_score.Staff(0)->SetBracketing(kUpperBracketing);
        m_score.Staff(1)->SetBracketing(kLowerBracketing);
        for (int c = 0; c < m_columns; ++c) {
            m_score.Column(c)->SetWidth(kColumnWidth);
            // Staff space, room above (the chord diagrams) and below (dynamics and lyrics).
            for (int s = 0; s < 2; ++s) {
                CMeasure* measure = m_score.Measure(c, s);
                measure->SetParam(CMeasure::kParamStartMargin, kSpace);
                measure->SetParam(CMeasure::kParamLeftPadding, s == 0 ? 6000 : 1800);
                measure->SetParam(CMeasure::kParamRightPadding, s == 0 ? 4000 : 2400);
            }
        }
        score->AttachLayout(&m_services);
        m_score.part->UpdateLayout();
        // The beams follow their stems' laid-out places.
        for (CBeamChunkData* beam : m_beams) beam->LayoutSegments();
        m_pages = CPartPages::Of(m_score.part);
        m_painter.ResetLayout(4);
        m_pages->RegisterWithPainter(m_painter);
        m_painter.FinishLayout();
        // A first paint builds the entries' records and places them on the page.
        CRecordingDC dc;
        Draw(dc);
        MakeRects();
    }

    CLayoutStaffEntry* Entry(int column, int staff) const {
        CLayoutLine* line = m_pages->FindLineOfColumn(m_score.Column(column));
        return line != nullptr ? line->GetStaffEntry(staff) : nullptr;
    }
    // Page x of the measure's start.
    int32_t MeasureX(int column, int staff) const {
        int32_t x = 0;
        Entry(column, staff)->FindMeasureX(m_score.Measure(column, staff), x);
        return x;
    }

    // A record of the entry, given in page x.
    TChunkHitRect* Rect(CChunk& chunk, CLayoutStaffEntry* entry, int32_t left, int32_t right, int32_t anchor,
                        uint32_t flags = 0, int32_t value = 0) {
        CHitRectPool* pool = m_pages->GetPools().chunks;
        const int32_t index = pool->Allocate();
        TChunkHitRect* rect = pool->Get(index);
        const int32_t start = entry->GetXOrigin();
        rect->Fill(&chunk, left - start, 0, right - start, 0, anchor - start);
        rect->flags = flags;
        if (value != 0) rect->value = value;
        entry->AdoptRecords({index});
        return rect;
    }

    void MakeRects() {
        // The notes and rests draw from the records their measures built; their page x places the rest.
        for (int s = 0; s < 2; ++s) {
            for (int c = 0; c < m_columns; ++c) {
                const int32_t origin = MeasureX(c, s);
                for (TPlaced& p : m_placed[size_t(s)][size_t(c)]) {
                    const CDurationChunk* chunk = p.stem != nullptr ? static_cast<CDurationChunk*>(p.stem) : p.rest;
                    p.x = origin + chunk->GetVerticalEvent()->GetX();
                }
            }
        }
        // Clefs, key and time at each line start.
        for (int line = 0; line < m_columns / kPerLine; ++line) {
            for (int s = 0; s < 2; ++s) {
                CLayoutStaffEntry* entry = Entry(line * kPerLine, s);
                const int32_t x = MeasureX(line * kPerLine, s) + kSpace;
                auto clef = std::make_unique<CClefChunk>(1);
                clef->SetKind(s == 0 ? 1 : 2);
                Rect(*clef, entry, x, x + 3 * kSpace, x, 1);
                auto key = std::make_unique<CKeySignatureChunk>(2);
                key->SetKey(1, CKeySignatureChunk::kSharps, 0);
                Rect(*key, entry, x + 3 * kSpace, x + 4 * kSpace, x + 3 * kSpace + kSpace / 2, 1, s == 0 ? 1 : 2);
                m_symbols.push_back(std::move(clef));
                m_symbols.push_back(std::move(key));
                if (line == 0) {
                    auto time = std::make_unique<CTimeSignatureChunk>(3);
                    time->SetSignature(4, 4, 0);
                    Rect(*time, entry, x + 4 * kSpace + kSpace / 2, x + 6 * kSpace, x + 4 * kSpace);
                    m_symbols.push_back(std::move(time));
                }
            }
        }
        // Barlines: voltas over the last two measures, the first closing at a repeat.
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
            for (const TChord& c : chords)
                AddChord(c.column + r * kColumnsPerRepeat, c.root, c.quality, c.extension, c.frets);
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
        Rect(*chord, Entry(column, 0), x - 2 * kSpace, x + 2 * kSpace, x);
        m_symbols.push_back(std::move(chord));
    }

    void AddDynamic(int column, int kind) {
        auto mark = std::make_unique<CDynaSymbolChunk>(5, kind);
        mark->SetVerticalPositionRaw(Fine(-7));
        const int32_t x = m_placed[0][size_t(column)].front().x;
        Rect(*mark, Entry(column, 0), x, x + 2 * kSpace, x);
        m_symbols.push_back(std::move(mark));
    }

    // ---- what the page does not draw yet: slurs, hairpins and lyrics

    void DrawLineExtras(int line) {
        for (int s = 0; s < 2; ++s) {
            m_painter.SetCurrentStaff(Entry(line * kPerLine, s));
            m_painter.SetRunningX(0);
            m_painter.SetObjectColor(kColorFull, -1, 0);
            if (s == 0) {
                for (int c = line * kPerLine; c < (line + 1) * kPerLine; ++c) {
                    for (const TPlaced& p : m_placed[0][size_t(c)]) {
                        if (p.lyric != nullptr) m_painter.DrawLyric(p.x, Fine(-12), 0, 1, p.lyric);
                    }
                }
                DrawSpanners(line);
            }
            m_painter.RestoreObjectColor(1);
        }
    }

    // A slur over the eighths of the third measure of the line, a crescendo (diminuendo on the
    // second line) under the second.
    void DrawSpanners(int line) {
        const int first = line * kPerLine;
        const std::vector<TPlaced>& run = m_placed[0][size_t(first + 2)];
        const int32_t xs = run[0].x + kSpace / 2;
        const int32_t xe = run[3].x + kSpace / 2;
        const TPoint slur[4] = {{xs, Fine(12)}, {xs + (xe - xs) / 4, Fine(15)}, {xe - (xe - xs) / 4, Fine(14)},
                                {xe, Fine(10)}};
        m_painter.DrawSlur(slur, xs - kSpace, xe + kSpace);
        const std::vector<TPlaced>& wedge = m_placed[0][size_t(first + 1)];
        const int32_t ws = wedge.front().x;
        const int32_t we = wedge.back().x + kSpace;
        m_painter.DrawHairpin(ws, ws, we, we, line % 2 == 0, Fine(-8), Fine(-5));
    }

    int m_repeats;
    int m_columns;
    TColumnScore m_score;
    CPageLayoutServices m_services;
    CPartPages* m_pages = nullptr;
    CTestStyleTable m_styles;
    CScorePainter m_painter{&m_styles};
    std::vector<std::vector<TPlaced>> m_placed[2];
    // Symbols without a measure; they give their rectangles back before the pages go.
    std::vector<std::unique_ptr<CChunk>> m_symbols;
    std::vector<CBeamChunkData*> m_beams;
};

}  // namespace qvtest
