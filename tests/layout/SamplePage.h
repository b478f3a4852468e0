#pragma once

// A page of a small score built in code and drawn whole: two lines of a braced pair of staves in G
// major and common time, with chords and accidentals, rests, beams, a slur, hairpins, dynamics,
// lyrics, chord diagrams, voltas, a title and the page number. The part is laid out by the page
// layout and drawn by its page: every symbol from the records its measure builds. Used by the
// reference-image test and the drawing benchmark.

#include <algorithm>
#include <string>
#include <utility>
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
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/BarlineChunk.h"
#include "score/symbols/BeamChunkData.h"
#include "score/symbols/DynaSymbolChunk.h"
#include "score/symbols/GuitarChordChunk.h"
#include "score/symbols/KeySignatureChunk.h"
#include "score/symbols/LyricSyllable.h"
#include "score/symbols/NoteChunk.h"
#include "score/symbols/RestChunk.h"
#include "score/symbols/StemChunk.h"
#include "score/symbols/VerticalEventChunk.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/SlurChunkData.h"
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

    const CScore* GetScore() const { return m_score.doc.GetScore(); }

    // One whole paint of the page into the device context, which covers the image.
    void Draw(CDC& dc) {
        m_painter.BeginPaint(&dc, false, false);
        m_painter.DrawPageFrame(0, false);
        m_pages->GetPage(0)->Draw(m_painter, nullptr, nullptr);
        m_painter.EndPaint();
    }

private:
    static constexpr int kColumnsPerRepeat = 8;
    static constexpr int kPerLine = 4;
    static constexpr int kSpace = 686;  // 9 pixels
    static constexpr int kColumnWidth = 17000;  // four to a line
    static constexpr int32_t kFirstLineIndent = 5000;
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
    // Steps count from the bottom line; the middle line is the third of five.
    static constexpr int kMiddleLine = 4;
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
        char separator = CLyricSyllable::kWordEnd;
    };
    struct TPlaced {
        CStemChunk* stem = nullptr;
        CRestChunk* rest = nullptr;
    };

    // ---- the score

    void BuildMusic() {
        using N = CNoteChunk;
        const std::vector<std::vector<TEvent>> treble = {
            {{0, 4, {{2}, {4}, {6}}, "Sing"}, {2, 4, {{7}}, "a"}, {4, 5, {{8}}, "mer", CLyricSyllable::kHyphen}, {5, 5, {{6}}, "ry"},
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
        // Treble and bass clef, G major and common time from the first column on.
        for (int s = 0; s < 2; ++s) {
            m_score.Measure(0, s)->ChangeStartClefKind(&direct, s == 0 ? 1 : 2);
            m_score.Measure(0, s)->SetKeySignature(&direct, 1, CKeySignatureChunk::kSharps, false);
        }
        m_score.Column(0)->SetTimeSignature(&direct, 4, 4);
        for (int c = 0; c < m_columns; ++c) {
            Fill(direct, c, 0, treble[size_t(c % kColumnsPerRepeat)]);
            Fill(direct, c, 1, bass[size_t(c % kColumnsPerRepeat)]);
        }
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
            for (auto [column, kind] : dynamics) AddDynamic(direct, column + r * kColumnsPerRepeat, kind);
        }
        // A slur over the eighths of the third measure, a crescendo (diminuendo on the second line)
        // under the second measure of every line.
        for (int c = 0; c < m_columns; ++c) {
            if (c % kColumnsPerRepeat == 2) AddSlur(direct, c, 0, 3);
            if (c % kPerLine == 1) AddHairpin(direct, c, (c / kPerLine) % 2 == 0);
        }
    }

    // Where the first event of a column stands in its measure.
    static int32_t FirstPosition(int column) { return column % kPerLine == 0 ? 0x1000 : 0x0800; }

    void Fill(CUndoTransaction& direct, int column, int staff, const std::vector<TEvent>& events) {
        CMeasure* measure = m_score.Measure(column, staff);
        // A little more room after the signatures at a line start, for the accidentals in front.
        const int start = FirstPosition(column);
        const int eighth = (kMeasureEnd - 0x0800 - start) / 8;
        for (const TEvent& e : events) {
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, start + e.eighth * eighth);
            if (e.lyric != nullptr) event->SetLyric(CLyricSyllable(e.lyric, e.separator, 0), 0);
            TPlaced placed;
            if (e.notes.empty()) {
                placed.rest = static_cast<CRestChunk*>(CRestChunk::InsertInVoice(&direct, event, 0, e.code));
            } else {
                placed.stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, e.code));
                for (const TNote& n : e.notes) {
                    CNoteChunk* note = CNoteChunk::InsertOnStem(&direct, placed.stem, Step(n.step));
                    if (n.accidental != 0) note->SetAccidental(n.accidental);
                }
                // The stem points away from the middle line: down when the head farthest from it
                // stands above it (or two stand as far above as below).
                int highest = e.notes.front().step, lowest = highest;
                for (const TNote& n : e.notes) {
                    highest = std::max(highest, n.step);
                    lowest = std::min(lowest, n.step);
                }
                if (highest - kMiddleLine >= kMiddleLine - lowest)
                    placed.stem->SetStemLength(-CStemChunk::kDefaultStemLength);
                // The chord stacker places the accidentals beside their heads.
                event->Restack();
            }
            m_placed[size_t(staff)][size_t(column)].push_back(placed);
        }
        measure->UpdateVerseCount();
        // The lyric line, under the upper staff.
        measure->SetParam(CMeasure::kParamVertical, Fine(-12));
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
        // The first line stands in from the margin, leaving room for the staves' names.
        m_score.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, kFirstLineIndent);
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
        // The program's own spacing places the events, as it does after every edit.
        for (int c = 0; c < m_columns; ++c) m_score.Column(c)->RelayoutFrom(nullptr);
        m_score.part->UpdateLayout();
        // The beams, the slur and the hairpins follow their stems' and anchors' laid-out places.
        for (CBeamChunkData* beam : m_beams) beam->LayoutSegments();
        for (CLongChunkData* spanner : m_spanners) spanner->LayoutSegments();
        m_pages = CPartPages::Of(m_score.part);
        m_painter.ResetLayout(4);
        m_pages->RegisterWithPainter(m_painter);
        m_painter.FinishLayout();
        // A first paint builds the entries' records.
        CRecordingDC dc;
        Draw(dc);
        MarkBarlines();
    }

    void MarkBarlines() {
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
    }

    void AddChord(int column, uint8_t root, const char* quality, const char* extension, const std::vector<int>& frets) {
        auto* chord = new CGuitarChordChunk(uint32_t(m_score.doc.GetIdCounter().Next()));
        chord->SetOwner(&m_score.doc);
        chord->SetChordName(root, 0, quality, extension, nullptr);
        for (int i = 0; i < 6; ++i) {
            if (frets[size_t(i)] < 0) {
                chord->SetString(i, 0, CGuitarChunkData::kMuted);
            } else {
                chord->SetString(i, frets[size_t(i)], CGuitarChunkData::kMarker);
            }
        }
        chord->SetPosition(FirstPosition(column));
        m_score.Measure(column, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chord));
    }

    void AddDynamic(CUndoTransaction& direct, int column, int kind) {
        CDynaSymbolChunk* mark =
            CDynaSymbolChunk::CreateDynamics(&direct, m_score.Measure(column, 0), kind, FirstPosition(column));
        if (mark != nullptr) mark->SetVerticalPositionRaw(Fine(-7));
    }

    // Position in its measure of the event at the index in the column of the upper staff.
    int32_t EventPosition(int column, size_t index) const {
        const TPlaced& p = m_placed[0][size_t(column)][index];
        const CDurationChunk* chunk = p.stem != nullptr ? static_cast<CDurationChunk*>(p.stem) : p.rest;
        return chunk->GetVerticalEvent()->GetPosition();
    }

    void AddSlur(CUndoTransaction& direct, int column, size_t from, size_t to) {
        CMeasure* measure = m_score.Measure(column, 0);
        CSlurChunkData* slur = CSlurChunkData::CreateSlur(&direct, measure, EventPosition(column, from), measure,
                                                          EventPosition(column, to));
        if (slur == nullptr) return;
        slur->PlaceEndsAtNotes(&direct, false);
        m_spanners.push_back(slur);
    }

    void AddHairpin(CUndoTransaction& direct, int column, bool crescendo) {
        CMeasure* measure = m_score.Measure(column, 0);
        const size_t last = m_placed[0][size_t(column)].size() - 1;
        CHairpinChunkData* hairpin = CHairpinChunkData::CreateHairpin(
            &direct, measure, EventPosition(column, 0), measure, EventPosition(column, last) + 0x0800,
            crescendo ? CDynamicsChunkData::kCrescendo : CDynamicsChunkData::kDecrescendo);
        if (hairpin == nullptr) return;
        // Between the staves, one and a half steps either side of its middle line.
        hairpin->SetBasePosition(Fine(-7) + 128);
        hairpin->SetParam(384);
        m_spanners.push_back(hairpin);
    }

    int m_repeats;
    int m_columns;
    TColumnScore m_score;
    CPageLayoutServices m_services;
    CPartPages* m_pages = nullptr;
    CTestStyleTable m_styles;
    CScorePainter m_painter{&m_styles};
    std::vector<std::vector<TPlaced>> m_placed[2];
    std::vector<CBeamChunkData*> m_beams;
    std::vector<CLongChunkData*> m_spanners;
};

}  // namespace qvtest
