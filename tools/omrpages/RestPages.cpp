// Rest pages: rests of every value laid out by the program's page layout and drawn by its painter,
// with the notes around them; the truth gives every note its onset, so that a reader that misses a
// rest shows it in the onsets of the notes after it.
#include "tools/omrpages/RestPages.h"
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
#include "score/containers/StaffPosition.h"
#include "score/containers/System.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/layout/LayoutTestStyles.h"
#include "fixtures/score/MeasureTestSupport.h"

#include <QImage>

#include <map>

#include "platform/qt/QtDC.h"
#include "platform/qt/QtFontLibrary.h"

namespace omrpages {
namespace {

// One column per pattern; at three to a line they fill four lines.
constexpr int kRestColumns = 12;
constexpr int kRestsPerLine = 3;

// One event: a rest (position 0) or a note at a position code, its duration code and dots.
struct TRestEvent {
    // Each step up halves the value: 2 is a whole, 4 a quarter, 7 a thirty-second.
    int code;
    int position;  // 0: a rest
    int dots;
};

// Measures of 4/4: every value alone and in groups, before and after notes.
const std::vector<std::vector<TRestEvent>>& RestPatterns() {
    // Each pattern must add up to 1536 ticks, a full 4/4 measure, as nothing checks it. The
    // fourth, for example, is 192 + 192 + 384 + 768.
    static const std::vector<std::vector<TRestEvent>> patterns = {
        {{2, 0, 0}},
        {{3, 0, 0}, {3, 131, 0}},
        {{4, 0, 0}, {4, 130, 0}, {4, 0, 0}, {4, 134, 0}},
        {{5, 0, 0}, {5, 0, 0}, {4, 132, 0}, {3, 0, 0}},
        {{6, 0, 0}, {6, 0, 0}, {6, 0, 0}, {6, 0, 0}, {4, 129, 0}, {4, 0, 0}, {4, 133, 0}},
        {{7, 0, 0}, {7, 0, 0}, {7, 0, 0}, {7, 0, 0}, {7, 0, 0}, {7, 0, 0}, {7, 0, 0}, {7, 0, 0}, {4, 135, 0}, {3, 130, 0}},
        {{4, 131, 0}, {5, 0, 0}, {5, 0, 0}, {6, 0, 0}, {6, 0, 0}, {6, 0, 0}, {6, 0, 0}, {4, 128, 0}},
        {{3, 133, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {7, 0, 0}},
        {{4, 0, 1}, {5, 0, 0}, {3, 132, 0}},
        {{2, 0, 0}},
        {{3, 134, 0}, {3, 0, 0}},
        {{5, 0, 0}, {4, 129, 0}, {5, 0, 0}, {4, 0, 0}, {4, 136, 0}},
    };
    return patterns;
}

// Code 2 gives 1536 ticks, code 4 gives 384 and code 7 gives 48; a dotted quarter is 384 + 192 =
// 576. The code must be at least 2, or the shift count turns negative. Any dot count above 0 adds
// one half.
int RestTicks(int code, int dots) {
    const int base = 1536 >> (code - 2);
    return dots > 0 ? base + base / 2 : base;
}

// Owns the score, its layout services and the painter, and is ready to draw once constructed. The
// page pointer and the onset keys point into this score, so they are good only while the object
// lives. Copying is barred because the members hold each other's addresses.
class CRestScore {
public:
    // The painter gets its document and zoom before LayOut, because LayOut ends by painting the
    // pages once.
    explicit CRestScore(int dpi) : m_score(1, kRestColumns) {
        for (int size : {-12, -11, -24, -10, -10}) m_styles.Add(size, "Times New Roman");
        m_score.doc.SetPrefInt(kPrefMeasureNumbers, 0);
        m_painter.SetDocument(&m_score.doc);
        m_painter.SetZoom(ZoomOf(dpi));
        BuildMusic();
        LayOut();
    }
    // Members are destroyed in reverse order, so m_services goes before m_score. Detaching first
    // keeps the score from holding a pointer to services that are gone.
    ~CRestScore() { m_score.doc.GetScore()->AttachLayout(nullptr); }
    CRestScore(const CRestScore&) = delete;
    CRestScore& operator=(const CRestScore&) = delete;

    CPartPages* Pages() const { return m_pages; }
    CScorePainter& Painter() { return m_painter; }
    // Compares by address; -1 for a system that is not a column of this score.
    int ColumnOf(const CSystem* column) const {
        for (int c = 0; c < kRestColumns; ++c)
            if (m_score.Column(c) == column) return c;
        return -1;
    }
    // The onset of each event chunk (a stem or a rest) in ticks from its measure's start.
    const std::map<const void*, int>& Onsets() const { return m_onsets; }

private:
    void BuildMusic() {
        CUndoTransaction direct(nullptr, nullptr, &m_score.doc.GetIdCounter());
        m_score.Measure(0, 0)->ChangeStartClefKind(&direct, kTreble);
        m_score.Column(0)->SetTimeSignature(&direct, 4, 4);
        for (int c = 0; c < kRestColumns; ++c) Fill(direct, c);
    }

    // The events spread evenly over the measure, clear of the barlines.
    void Fill(CUndoTransaction& direct, int column) {
        // Wraps round, so more columns than patterns would repeat them from the first.
        const std::vector<TRestEvent>& events = RestPatterns()[size_t(column) % RestPatterns().size()];
        CMeasure* measure = m_score.Measure(column, 0);
        const int32_t start = 0x0A00;
        // Spacing goes by event count, not by duration: four events stand at start, then one, two
        // and three steps on, whatever their values. The time of an event is therefore kept apart,
        // in `onset`.
        const int32_t step = (kMeasureEnd - 0x0C00 - start) / int32_t(events.size());
        int onset = 0;
        for (size_t i = 0; i < events.size(); ++i) {
            const TRestEvent& e = events[i];
            // A whole-measure rest stands in the middle of its measure.
            const int32_t at = events.size() == 1 ? (start + kMeasureEnd - 0x0C00) / 2 - 0x0800 : start + int32_t(i) * step;
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, at);
            CDurationChunk* chunk = nullptr;
            if (e.position == 0) {
                chunk = CRestChunk::InsertInVoice(&direct, event, 0, e.code);
                // On the middle line, as engravers set them: whole rests hang from the fourth line.
                if (auto* rest = dynamic_cast<CRestChunk*>(chunk)) rest->SetPosition(0x8004 | StaffPosition::kOwnStaff);
            } else {
                auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, e.code));
                // The low 16 bits carry the steps above the bottom line, offset by 0x8000:
                // position 131 is 3 steps up and gives 0x88003. RestEventsOf undoes this to get
                // the position back, so the two must change together.
                CNoteChunk::InsertOnStem(&direct, stem, 0x88000 + (e.position - kBottomLine));
                // The middle line is 128 + 4 = 132. Heads above it get the negated stem length; a
                // head on it keeps the default.
                if (e.position > 132) stem->SetStemLength(-CStemChunk::kDefaultStemLength);
                chunk = stem;
            }
            if (chunk != nullptr && e.dots > 0) chunk->SetDots(e.dots);
            // Keyed by the stem, not the note head, since RestEventsOf looks a note up through its
            // stem.
            m_onsets[chunk] = onset;
            // A dotted quarter rest, an eighth rest and a half note start at 0, 576 and 768.
            onset += RestTicks(e.code, e.dots);
            event->Restack();
        }
    }

    // Parameters and widths are set before the layout is attached and updated, so that the update
    // sees them. The pages are fetched only after that, and PaintOnce then builds the records that
    // RestEventsOf walks.
    void LayOut() {
        CScore* score = m_score.doc.GetScore();
        score->SetTitle("Rests");
        m_score.part->SetParam(kPartShowTitle, 1);
        const int32_t indent = kUnitsPerInch / 2;
        m_score.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, indent);
        const int32_t usable = CPageFormat().width - CPageFormat().leftMargin - CPageFormat().rightMargin;
        // The first line's indent is taken off for all lines, so one width suits every column. The
        // 100 units spared per measure leave a line of three a little short of the usable width.
        const int32_t width = (usable - indent) / kRestsPerLine - 100;
        m_score.Staff(0)->SetBracketing(kAlone);
        for (int c = 0; c < kRestColumns; ++c) {
            m_score.Column(c)->SetWidth(width);
            CMeasure* measure = m_score.Measure(c, 0);
            measure->SetParam(CMeasure::kParamStartMargin, kSpace);
            measure->SetParam(CMeasure::kParamLeftPadding, 6 * kSpace);
            measure->SetParam(CMeasure::kParamRightPadding, 6 * kSpace);
        }
        score->AttachLayout(&m_services);
        m_score.part->UpdateLayout();
        m_pages = CPartPages::Of(m_score.part);
        PaintOnce(*m_pages, m_painter);
    }

    qvtest::TColumnScore m_score;
    CPageLayoutServices m_services;
    CPartPages* m_pages = nullptr;
    CTestStyleTable m_styles;
    // Takes the address of m_styles, which must therefore stay declared above it.
    CScorePainter m_painter{&m_styles};
    std::map<const void*, int> m_onsets;
};

// The notes and rests of a staff entry from its chunk records, placed by the first glyph drawn.
void RestEventsOf(CLayoutStaffEntry& entry, const TTruthStave& stave, int staveIndex, const CRestScore& score,
              double space, CScorePainter& painter, CRecordingDC& dc, TGeneratedPage& page) {
    // Each record is drawn by itself, so whatever text turns up in the device context belongs to
    // that record's chunk.
    for (int32_t index : entry.GetChunkRecords()) {
        TChunkHitRect* record = entry.GetChunkHitRect(index);
        if (record == nullptr || record->chunk == nullptr) continue;
        dc.ClearCalls();
        DrawChunkRecord(painter, entry, record, kColorBlack);
        // A negative x means no glyph was found; records that draw no text are skipped below.
        double x = -1, y = 0;
        for (const TDcCall& call : dc.GetCalls()) {
            if (call.name != "TextOut" || call.args.size() < 2) continue;
            // Bit 2 marks right-aligned text, whose x is the glyph's right edge. Stepping back
            // 1.18 spaces gives the left edge, so both alignments go on from the same side.
            x = (call.textAlign & 2) ? call.args[0] - 1.18 * space : call.args[0];
            y = call.args[1];
            break;
        }
        if (x < 0) continue;
        // Rests are stored among the signs, under their own kind. The box runs 1.5 spaces right
        // from the glyph's x and spans the stave from first to last line, not the glyph's own
        // height.
        if (auto* rest = dynamic_cast<CRestChunk*>(record->chunk)) {
            const CMeasure* measure = rest->GetMeasure();
            TTruthSign sign;
            sign.kind = "rest";
            sign.stave = staveIndex;
            sign.measure = measure ? score.ColumnOf(measure->GetSystem()) : -1;
            sign.left = x;
            sign.right = x + 1.5 * space;
            sign.top = stave.lineY.front();
            sign.bottom = stave.lineY.back();
            // Dots go in the next hex digit: a dotted quarter is 4 + 0x10 = 0x14, a plain whole
            // rest 2.
            sign.code = rest->GetDurationCode() + 0x10 * rest->GetDots();
            (void)y;
            page.signs.push_back(sign);
            continue;
        }
        auto* note = dynamic_cast<CNoteChunk*>(record->chunk);
        auto* stem = note ? dynamic_cast<CStemChunk*>(note->GetStem()) : nullptr;
        // Chunks that are neither rests nor notes on a stem end here.
        if (stem == nullptr) continue;
        TTruthNote truth;
        truth.stave = staveIndex;
        // Half of the 1.18 head width: with a space of 20, a left edge at 100 gives a centre at
        // 111.8.
        truth.x = x + 0.59 * space;
        truth.position = kBottomLine + int((note->GetPitch() & 0xFFFF) - 0x8000);
        // The row is worked out from the position, half a space per step, not read from the glyph:
        // position 131 at a space of 20 lies 30 pixels above the bottom line.
        truth.y = stave.lineY.back() - (truth.position - kBottomLine) * space / 2;
        truth.key = note->GetMidiKey(true);
        truth.duration = stem->GetDurationCode();
        truth.dots = stem->GetDots();
        const CMeasure* measure = stem->GetMeasure();
        truth.measure = measure ? score.ColumnOf(measure->GetSystem()) : -1;
        const auto onset = score.Onsets().find(stem);
        truth.onset = onset != score.Onsets().end() ? onset->second : -1;
        page.notes.push_back(truth);
    }
}

}  // namespace

// DrawRestPages tests for the same literal, so a new kind has to be added in both places.
const std::vector<std::string>& RestKinds() {
    static const std::vector<std::string> kinds = {"rests"};
    return kinds;
}

// Draws the page twice at one zoom: into the image for the ink, then entry by entry into a
// recording context for the truth. An unknown kind or a layout without pages gives an empty list.
std::vector<TGeneratedPage> DrawRestPages(const std::string& kind, int dpi, double degrees) {
    if (kind != "rests") return {};
    // Comes before the builder, as Qt needs its gui application before it works with fonts.
    EnsureQtGui();
    CRestScore builder(dpi);
    CScorePainter& painter = builder.Painter();
    CPartPages* pages = builder.Pages();
    if (pages->GetPageCount() < 1) return {};
    // Only the first page is drawn, so columns laid out on a later one would have neither ink nor
    // truth.
    CLayoutPage* layoutPage = pages->GetPage(0);
    TGeneratedPage page = PaintedPage(kind, dpi, painter, *layoutPage);
    const double space = page.space;
    CRecordingDC dc(TRect{0, 0, page.width, page.height});
    painter.BeginPaint(&dc, false, false);
    painter.SelectPage(layoutPage);
    for (int32_t l = 0; l < layoutPage->GetLineCount(); ++l) {
        CLayoutLine* line = layoutPage->GetLine(l);
        const int first = int(page.staves.size());
        for (int32_t e = 0; e < line->GetStaffCount(); ++e) {
            CLayoutStaffEntry* entry = line->GetStaffEntry(e);
            // A new one for each entry, because StaveOf appends its rows.
            TTruthStave stave;
            stave.system = l;
            // Entries without staff lines are left out, so stave indices count only staves that
            // were found.
            if (!StaveOf(*entry, *line, painter, dc, page.thickness, 8 * space, stave)) continue;
            page.staves.push_back(stave);
            RestEventsOf(*entry, stave, int(page.staves.size()) - 1, builder, space, painter, dc, page);
        }
        page.systems.push_back({first, int(page.staves.size()) - first, line->GetColumnCount()});
    }
    painter.EndPaint();
    // The score has one instrument, so a single part covers the page's staves.
    if (!page.systems.empty()) page.parts.emplace_back(0, int(page.staves.size()) - 1);
    // Set before FinishPage, which turns the ink by it. The coordinates gathered above stay
    // unrotated.
    page.degrees = degrees;
    // The seed depends on the resolution alone, 376 at 300 dpi, so repeated runs get the same
    // dirt.
    FinishPage(page, 76u + unsigned(dpi));
    return {page};
}

}  // namespace omrpages
