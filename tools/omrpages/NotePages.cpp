// Note pages: unbeamed notes from halves to 64ths, dotted and double-dotted, on up and down stems,
// chords of up to six heads with seconds, ledger lines, accidentals and marks above and below the
// notes, laid out by the program's page layout and drawn by its painter. The truth holds every
// note head: its stave, measure, centre, position code, MIDI key and its stem's duration.
#include "tools/omrpages/NotePages.h"
#include "tools/omrpages/PageConstants.h"
#include "tools/omrpages/PageTruth.h"

// The score headers come before Qt's, whose "slots" keyword they use as a name.
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/notes/ArticulationSet.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/layout/LayoutTestStyles.h"
#include "fixtures/score/MeasureTestSupport.h"

#include <QImage>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/qt/QtDC.h"
#include "platform/qt/QtFontLibrary.h"

namespace omrpages {
namespace {

using Entry = CLayoutStaffEntry;

// Same zoom as the score pages: lines and stems come out at their nominal widths.

struct TNotePlan {
    // Clefs and bracketing run in parallel, one entry for each stave from the top down, so a new
    // kind must fill both to the same length: LayOut indexes bracketing by the clefs' count.
    std::string title;
    std::vector<int> clefs;
    std::vector<uint32_t> bracketing;
    int columns = 9;
    int perLine = 3;
};

// Fills `plan` for a kind and returns true. For another kind it returns false with the plan's
// defaults untouched, and DrawNotePages then returns no page.
bool PlanOf(const std::string& kind, TNotePlan& plan) {
    if (kind == "notes") {
        plan.title = "Notes";
        plan.clefs = {kTreble};
        plan.bracketing = {kAlone};
        // With three measures to a line, fifteen fill five lines of single staves; the piano kind
        // takes nine for three lines of two.
        plan.columns = 15;
    } else if (kind == "notes_grand") {
        plan.title = "Piano Notes";
        plan.clefs = {kTreble, kBass};
        plan.bracketing = {kBraceTop, kBraceBottom};
        plan.columns = 9;
    } else {
        return false;
    }
    return true;
}

// One event of a measure: its duration code, dots, the heads' position codes and accidentals,
// the stem direction and the marks.
struct TEvent {
    // RandomEvent draws 3 (a half) to 8 (a 64th).
    int code = 4;
    int dots = 0;
    // Codes count half spaces upward, with 128 on the bottom line and so 136 on the top one. The
    // accidentals have one entry for each position, 0 where the head has none.
    std::vector<int> positions;
    std::vector<uint8_t> accidentals;
    bool up = true;
    // The set's size is no mark's index and so stands for "no mark".
    CArticulationSet::Index mark = CArticulationSet::kSize;
    int markSide = 0;  // -1 above, +1 below
    int fermata = 0;
};

// Builds the score, lays it out in the constructor and keeps it alive while DrawNotePages reads
// pages and painter. It holds the plan by reference, so the plan must outlive it.
class CNoteScore {
public:
    // The seed comes from the number of columns alone (15 gives 1972, 9 gives 1186), so a kind has
    // the same music at every resolution. Two kinds with equal column counts would draw from the
    // same random sequence.
    CNoteScore(const TNotePlan& plan, int dpi)
        : m_plan(plan), m_score(int(plan.clefs.size()), plan.columns), m_random(unsigned(plan.columns * 131 + 7)) {
        m_styles.Add(-12, "Times New Roman");
        m_styles.Add(-11, "Times New Roman");
        m_styles.Add(-24, "Times New Roman");
        m_styles.Add(-10, "Times New Roman");
        m_styles.Add(-10, "Times New Roman");
        m_score.doc.SetPrefInt(kPrefMeasureNumbers, 0);
        // The painter gets its document and zoom before LayOut, which already paints with it.
        m_painter.SetDocument(&m_score.doc);
        m_painter.SetZoom(ZoomOf(dpi));
        BuildMusic();
        LayOut();
    }
    // The score is declared before the layout services and so is destroyed after them. Detaching
    // here keeps it from holding a pointer to services that are gone.
    ~CNoteScore() { m_score.doc.GetScore()->AttachLayout(nullptr); }
    CNoteScore(const CNoteScore&) = delete;
    CNoteScore& operator=(const CNoteScore&) = delete;

    CPartPages* Pages() const { return m_pages; }
    CScorePainter& Painter() { return m_painter; }
    // Finds the column by its address. The result counts from 0 through the whole score, not from
    // the start of a line, and is -1 for a column of another score.
    int ColumnOf(const CSystem* column) const {
        for (int c = 0; c < m_plan.columns; ++c)
            if (m_score.Column(c) == column) return c;
        return -1;
    }

private:
    // Both ends are included. How the standard distribution turns random bits into a number is up
    // to the library, so another standard library can give other music from the same seed.
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // Heads from `low` upward: seconds and thirds, at most six, up to four ledger lines either way.
    TEvent RandomEvent() {
        // Every choice is drawn from the one generator in a fixed order. Adding, dropping or
        // moving a draw changes all the events that follow.
        TEvent e;
        e.code = Uniform(3, 8);
        // Six in ten events have no dot, three have one and one has two.
        const int d = Uniform(0, 9);
        e.dots = d < 6 ? 0 : d < 9 ? 1 : 2;
        const int heads = Uniform(0, 1) == 0 ? 1 : Uniform(2, 6);
        // The start leaves room for the widest chord: six heads start at 134 at most, and five
        // steps of at most 2 end at 144. The ends of the range, 120 and 144, lie eight half spaces
        // beyond the outer lines, which makes four ledger lines.
        int position = Uniform(120, 144 - (heads - 1) * 2);
        for (int h = 0; h < heads; ++h) {
            e.positions.push_back(position);
            e.accidentals.push_back(0);
            // A step of 1 is a second, a step of 2 a third.
            position += Uniform(1, 2);
            if (position > 144) break;
        }
        static const uint8_t kAccidentals[] = {8, 32, 128, 48, 192};
        for (uint8_t& a : e.accidentals)
            if (Uniform(0, 5) == 0) a = kAccidentals[Uniform(0, 4)];
        int sum = 0;
        for (int p : e.positions) sum += p;
        // The stem goes up when the heads' mean lies below the middle line, 132. Heads at 130 and
        // 133 sum to 263, less than 264, so up; a single head on 132 is not below it, so down.
        e.up = sum < 132 * int(e.positions.size());
        static const CArticulationSet::Index kMarks[] = {CArticulationSet::kStaccato, CArticulationSet::kAccent,
                                                         CArticulationSet::kSoftAccent, CArticulationSet::kTenuto,
                                                         CArticulationSet::kBowing};
        // Five of the eight values give an articulation, one a fermata and two nothing, so no
        // event has both an articulation and a fermata.
        const int m = Uniform(0, 7);
        if (m < 5) {
            e.mark = kMarks[m];
            e.markSide = Uniform(0, 1) == 0 ? -1 : 1;
        } else if (m == 5) {
            // The fermata goes to the heads' side, away from the stem: below (1) when the stem is
            // up, above (-1) when it is down.
            e.fermata = e.up ? 1 : -1;
        }
        return e;
    }

    void BuildMusic() {
        CUndoTransaction direct(nullptr, nullptr, &m_score.doc.GetIdCounter());
        for (size_t s = 0; s < m_plan.clefs.size(); ++s)
            m_score.Measure(0, int(s))->ChangeStartClefKind(&direct, m_plan.clefs[s]);
        m_score.Column(0)->SetTimeSignature(&direct, 4, 4);
        // The order of these loops deals out the random events, column by column and from the top
        // stave down, so swapping them changes the music.
        for (int c = 0; c < m_plan.columns; ++c)
            for (int s = 0; s < int(m_plan.clefs.size()); ++s) Fill(direct, c, s);
    }

    // Four events spread over the measure, clear of the barlines.
    void Fill(CUndoTransaction& direct, int column, int staff) {
        CMeasure* measure = m_score.Measure(column, staff);
        const int32_t start = 0x0A00;
        // The step is (0x8000 - 0x0C00 - 0x0A00) / 4 = 6784, which puts the events at 2560, 9344,
        // 16128 and 22912. The spacing is even whatever the durations are, and these need not add
        // up to the time signature.
        const int32_t step = (kMeasureEnd - 0x0C00 - start) / 4;
        for (int i = 0; i < 4; ++i) {
            const TEvent e = RandomEvent();
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, start + i * step);
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, e.code));
            for (size_t h = 0; h < e.positions.size(); ++h) {
                // The low 16 bits hold 0x8000 plus the steps above the bottom line, and NotesOf
                // reads the position back from them. Position 120 gives 0x87FF8, whose low part
                // 0x7FF8 is 8 below 0x8000.
                CNoteChunk* note = CNoteChunk::InsertOnStem(&direct, stem, 0x88000 + (e.positions[h] - kBottomLine));
                // A head that could not be inserted gets no accidental. It is missing from the
                // truth too, since NotesOf lists what the layout holds and not what was planned.
                if (note != nullptr && e.accidentals[h] != 0) note->SetAccidental(e.accidentals[h]);
            }
            if (e.dots > 0) stem->SetDots(e.dots);
            // A negative length turns the stem down.
            if (!e.up) stem->SetStemLength(-CStemChunk::kDefaultStemLength);
            if (e.mark != CArticulationSet::kSize) {
                CArticulationSet marks = stem->GetArticulations();
                // The other marks store their side. For a bowing the side drawn chooses the bow
                // instead: above gives -2, below gives -1.
                const int value = e.mark == CArticulationSet::kBowing ? (e.markSide < 0 ? -2 : -1) : e.markSide;
                marks.Set(e.mark, value);
                stem->SetArticulations(marks);
            }
            if (e.fermata != 0) stem->SetFermata(e.fermata);
            event->Restack();
        }
    }

    void LayOut() {
        CScore* score = m_score.doc.GetScore();
        score->SetTitle(m_plan.title);
        m_score.part->SetParam(kPartShowTitle, 1);
        const int32_t indent = kUnitsPerInch / 2;
        m_score.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, indent);
        const int32_t usable = CPageFormat().width - CPageFormat().leftMargin - CPageFormat().rightMargin;
        // The first line is the shortest because of its indent, so the measures are sized to fit
        // three there, with 100 units each to spare.
        const int32_t width = (usable - indent) / m_plan.perLine - 100;
        for (size_t s = 0; s < m_plan.clefs.size(); ++s) m_score.Staff(int(s))->SetBracketing(m_plan.bracketing[s]);
        for (int c = 0; c < m_plan.columns; ++c) {
            m_score.Column(c)->SetWidth(width);
            for (size_t s = 0; s < m_plan.clefs.size(); ++s) {
                CMeasure* measure = m_score.Measure(c, int(s));
                measure->SetParam(CMeasure::kParamStartMargin, kSpace);
                measure->SetParam(CMeasure::kParamLeftPadding, 6 * kSpace);
                measure->SetParam(CMeasure::kParamRightPadding, 6 * kSpace);
            }
        }
        // The order matters: the services are attached before the layout is updated, and the pages
        // are fetched and painted only after that. Until then m_pages is null.
        score->AttachLayout(&m_services);
        m_score.part->UpdateLayout();
        m_pages = CPartPages::Of(m_score.part);
        PaintOnce(*m_pages, m_painter);
    }

    const TNotePlan& m_plan;
    qvtest::TColumnScore m_score;
    std::mt19937 m_random;
    CPageLayoutServices m_services;
    CPartPages* m_pages = nullptr;
    CTestStyleTable m_styles;
    CScorePainter m_painter{&m_styles};
};

// The note heads of a staff entry from its chunk records: the head's box centre, its position
// from the stave's lines.
void NotesOf(Entry& entry, const TTruthStave& stave, int staveIndex, const CNoteScore& score, double space,
             CScorePainter& painter, CRecordingDC& dc, std::vector<TTruthNote>& notes) {
    // Each note's record is drawn alone into the recording DC, and x is taken from the call it
    // makes. So x is where the painter really puts the head, not where the plan wanted it.
    for (int32_t index : entry.GetChunkRecords()) {
        TChunkHitRect* record = entry.GetChunkHitRect(index);
        if (record == nullptr || record->chunk == nullptr) continue;
        auto* note = dynamic_cast<CNoteChunk*>(record->chunk);
        if (note == nullptr) continue;
        auto* stem = dynamic_cast<CStemChunk*>(note->GetStem());
        if (stem == nullptr) continue;
        TTruthNote truth;
        truth.stave = staveIndex;
        // Without this the search below would find the first glyph of an earlier record.
        dc.ClearCalls();
        DrawChunkRecord(painter, entry, record, kColorBlack);
        // The head is the record's first glyph, drawn from its left edge or (aligned right) to its
        // right edge.
        bool drawn = false;
        for (const TDcCall& call : dc.GetCalls()) {
            if (call.name != "TextOut" || call.args.size() < 2) continue;
            // Half the width of a head, 0.59 of a space, leads from the glyph's edge to its
            // centre: 12.4 pixels at a space of 21.
            const double half = 0.59 * space;
            truth.x = (call.textAlign & 2) ? call.args[0] - half : call.args[0] + half;
            drawn = true;
            break;
        }
        if (!drawn) continue;
        // The position from the pitch word the note was made with; its row from the stave's lines.
        truth.position = kBottomLine + int((note->GetPitch() & 0xFFFF) - 0x8000);
        // Two position steps make one space. Position 132 lies two spaces above the bottom line,
        // 120 four spaces below it.
        truth.y = stave.lineY.back() - (truth.position - kBottomLine) * space / 2;
        truth.key = note->GetMidiKey(true);
        truth.duration = stem->GetDurationCode();
        truth.dots = stem->GetDots();
        const CArticulationSet& marks = stem->GetArticulations();
        static const std::pair<CArticulationSet::Index, const char*> kMarkNames[] = {
            {CArticulationSet::kStaccato, "staccato"}, {CArticulationSet::kAccent, "accent"},
            {CArticulationSet::kSoftAccent, "marcato"}, {CArticulationSet::kTenuto, "tenuto"}};
        // Marks belong to the stem, so every head of a chord repeats them. The checks may
        // overwrite one another because Fill gives a stem one mark at most.
        for (const auto& [index, markName] : kMarkNames)
            if (marks.Get(index) != 0) {
                truth.mark = markName;
                truth.markSide = marks.Get(index);
            }
        // A bowing (-2 up-bow, -1 down-bow) has no side of its own: 0, where the painter puts it.
        if (marks.Get(CArticulationSet::kBowing) != 0) {
            truth.mark = marks.Get(CArticulationSet::kBowing) == -2 ? "upbow" : "downbow";
            truth.markSide = 0;
        }
        if (stem->GetFermata() != 0) {
            truth.mark = "fermata";
            truth.markSide = stem->GetFermata() < 0 ? -1 : 1;
        }
        const CMeasure* measure = stem->GetMeasure();
        // -1 when the stem is in no measure.
        truth.measure = measure ? score.ColumnOf(measure->GetSystem()) : -1;
        notes.push_back(truth);
    }
}

}  // namespace

const std::vector<std::string>& NoteKinds() {
    static const std::vector<std::string> kinds = {"notes", "notes_grand"};
    return kinds;
}

std::vector<TGeneratedPage> DrawNotePages(const std::string& kind, int dpi, double degrees) {
    TNotePlan plan;
    if (!PlanOf(kind, plan)) return {};
    // Qt must be up before the score is built, since building it already paints.
    EnsureQtGui();
    CNoteScore builder(plan, dpi);
    CScorePainter& painter = builder.Painter();
    CPartPages* pages = builder.Pages();
    if (pages->GetPageCount() < 1) return {};
    CLayoutPage* layoutPage = pages->GetPage(0);
    // The page is painted twice: here for its ink, then below into a recording DC of the same
    // size, so that the recorded coordinates are the image's pixels.
    TGeneratedPage page = PaintedPage(kind, dpi, painter, *layoutPage);
    const int width = page.width, height = page.height, thin = page.thickness;
    const double space = page.space;
    CRecordingDC dc(TRect{0, 0, width, height});
    painter.BeginPaint(&dc, false, false);
    painter.SelectPage(layoutPage);
    for (int32_t l = 0; l < layoutPage->GetLineCount(); ++l) {
        CLayoutLine* line = layoutPage->GetLine(l);
        // The stave count before this line is the index of its first stave; the system, its brace
        // and the notes all refer to staves by their index in the page.
        const int first = int(page.staves.size());
        for (int32_t e = 0; e < line->GetStaffCount(); ++e) {
            Entry* entry = line->GetStaffEntry(e);
            TTruthStave stave;
            stave.system = l;
            // Staff lines, not ledger lines: they run across the measures.
            if (!StaveOf(*entry, *line, painter, dc, thin, 8 * space, stave)) continue;
            page.staves.push_back(stave);
            NotesOf(*entry, stave, int(page.staves.size()) - 1, builder, space, painter, dc, page.notes);
        }
        page.systems.push_back({first, int(page.staves.size()) - first, line->GetColumnCount()});
        // Two staves can only be the piano's pair here, so they get a brace.
        if (page.staves.size() - size_t(first) == 2) page.groups.push_back({"brace", first, first + 1});
    }
    painter.EndPaint();
    if (!page.systems.empty()) {
        const TTruthSystem& s = page.systems.front();
        // One part covers the staves of the first system: 0 to 1 for piano, 0 to 0 for a single
        // stave.
        page.parts.emplace_back(s.first, s.first + s.staves - 1);
    }
    // The truth above stays in upright coordinates. FinishPage turns only the ink, and TruthText
    // turns the numbers by these same degrees.
    page.degrees = degrees;
    unsigned seed = 7;
    for (char c : kind) seed = seed * 31 + uint8_t(c);
    FinishPage(page, seed + unsigned(dpi));
    return {page};
}

}  // namespace omrpages
