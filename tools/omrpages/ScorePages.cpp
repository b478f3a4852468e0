// Score pages: small scores built in code, laid out by the program's page layout and drawn by its
// painter through the Qt device context. The truth comes from the layout: each staff entry and
// each barline is drawn once more into a recording device context, whose rectangles are the staff
// lines and barline strokes exactly as the page has them.
#include "tools/omrpages/ScorePages.h"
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
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/RestChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "fixtures/layout/LayoutTestStyles.h"
#include "fixtures/score/MeasureTestSupport.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "platform/qt/QtDC.h"
#include "platform/qt/QtFontLibrary.h"

namespace omrpages {
namespace {

using Entry = CLayoutStaffEntry;

constexpr uint32_t kBarTop = Entry::kBarlineGroup | Entry::kBarlineStart;
constexpr uint32_t kBarInner = Entry::kBarlineGroup;
constexpr uint32_t kBarBottom = Entry::kBarlineGroup | Entry::kBarlineEnd;
constexpr uint32_t kBraceMarkTop = Entry::kBraceGroup | Entry::kBraceStart;
constexpr uint32_t kBraceMarkBottom = Entry::kBraceGroup | Entry::kBraceEnd;
constexpr uint32_t kBracketMarkTop = Entry::kBracketGroup | Entry::kBracketStart;
constexpr uint32_t kBracketMarkInner = Entry::kBracketGroup;
constexpr uint32_t kBracketMarkBottom = Entry::kBracketGroup | Entry::kBracketEnd;

enum EStaffKind { kRegular, kTablature, kPercussionLine };

struct TStaffPlan {
    int clef = kTreble;
    EStaffKind kind = kRegular;
    uint32_t bracketing = kAlone;
    int32_t above = 3 * kSpace;  // room above and below the staff
    int32_t below = 3 * kSpace;
};

struct TScorePlan {
    std::string title;
    std::vector<TStaffPlan> staves;
    int columns = 8;
    int perLine = 4;
    bool singlePage = true;
    // Barline kinds by index: barline c stands before column c, the last one after the last column.
    std::map<int, int> barlines;
    // Columns whose start barline breaks their line in two, the part after it moved beside the part
    // before it with a gap between (a coda, or two columns of lines).
    std::vector<int> splitColumns;
    bool firstIndent = true;
    // A verse of lyrics under the notes of one stave of each system.
    bool lyrics = false;
    int lyricStaff = 0;
    // The barline (by its index on the page) that the stave (index in its system) lacks; -1 none.
    int missingBarline = -1, missingStave = -1;
};

TStaffPlan Staff(int clef, uint32_t bracketing) {
    TStaffPlan s;
    s.clef = clef;
    s.bracketing = bracketing;
    return s;
}

// Staves of a piano: braced, barlines through the gap.
void AddPiano(std::vector<TStaffPlan>& staves) {
    staves.push_back(Staff(kTreble, kBarTop | kBraceMarkTop));
    staves.push_back(Staff(kBass, kBarBottom | kBraceMarkBottom));
}

// Staves of a string quartet: bracketed, barlines through the gaps.
void AddQuartet(std::vector<TStaffPlan>& staves) {
    staves.push_back(Staff(kTreble, kBarTop | kBracketMarkTop));
    staves.push_back(Staff(kTreble, kBarInner | kBracketMarkInner));
    staves.push_back(Staff(kTreble, kBarInner | kBracketMarkInner));
    staves.push_back(Staff(kBass, kBarBottom | kBracketMarkBottom));
}

// Every sort of barline in turn inside the lines, repeats at their ends, a final one at the end.
std::map<int, int> AllBarlineKinds(int columns, int perLine) {
    std::map<int, int> kinds;
    const int cycle[] = {CBarlineChunk::kDouble, CBarlineChunk::kStartRepeat, CBarlineChunk::kEndRepeat,
                         CBarlineChunk::kEndStartRepeat, CBarlineChunk::kFinal};
    int next = 0;
    for (int c = 1; c < columns; ++c) {
        if (c % perLine == 0)
            kinds[c] = (c / perLine) % 2 == 1 ? CBarlineChunk::kEndRepeat : CBarlineChunk::kStartRepeat;
        else if (c % 2 == 1)
            kinds[c] = cycle[next++ % 5];
    }
    kinds[columns] = CBarlineChunk::kFinal;
    return kinds;
}

bool PlanOf(const std::string& kind, TScorePlan& plan) {
    plan.barlines.clear();
    if (kind == "single") {
        plan.title = "Melody";
        plan.staves = {Staff(kTreble, kAlone)};
        plan.staves[0].above = plan.staves[0].below = 4 * kSpace;
        plan.columns = 32;
    } else if (kind == "grand" || kind == "barkinds" || kind == "piano3") {
        plan.title = "Piano Piece";
        AddPiano(plan.staves);
        plan.staves[0].above = 5 * kSpace;
        plan.staves[1].below = 5 * kSpace;
        plan.columns = kind == "piano3" ? 56 : 20;
        plan.singlePage = kind != "piano3";
        if (kind != "grand") plan.barlines = AllBarlineKinds(plan.columns, plan.perLine);
    } else if (kind == "lyrics") {
        // A song on one stave a system, its words under the notes: the space below the stave is
        // the system's own.
        plan.title = "Song";
        plan.staves = {Staff(kTreble, kAlone)};
        plan.staves[0].above = 4 * kSpace;
        plan.staves[0].below = 8 * kSpace;
        plan.columns = 8;
        plan.lyrics = true;
    } else if (kind == "lyrics_piano") {
        // The song's words under the lower stave of a piano: the last stave of its system.
        plan.title = "Song";
        AddPiano(plan.staves);
        plan.staves[0].above = 4 * kSpace;
        plan.staves[1].below = 8 * kSpace;
        plan.columns = 8;
        plan.lyrics = true;
        plan.lyricStaff = 1;
    } else if (kind == "voice_piano") {
        plan.title = "Song";
        plan.staves = {Staff(kTreble, kAlone)};
        AddPiano(plan.staves);
        plan.staves[0].above = 5 * kSpace;
        plan.staves[2].below = 5 * kSpace;
        plan.columns = 12;
    } else if (kind == "choir") {
        // Four voices under a bracket, their barlines stopping between the staves, and a piano.
        plan.title = "Chorale";
        plan.staves = {Staff(kTreble, kAlone | kBracketMarkTop), Staff(kTreble, kAlone | kBracketMarkInner),
                       Staff(kTreble, kAlone | kBracketMarkInner), Staff(kBass, kAlone | kBracketMarkBottom)};
        AddPiano(plan.staves);
        for (TStaffPlan& s : plan.staves) s.above = s.below = 2 * kSpace + kSpace / 2;
        plan.columns = 8;
        plan.barlines = AllBarlineKinds(plan.columns, plan.perLine);
    } else if (kind == "guitar_tab") {
        // A guitar staff over its tablature.
        plan.title = "Guitar";
        plan.staves = {Staff(kTreble, kBarTop), Staff(kTreble, kBarBottom)};
        plan.staves[1].kind = kTablature;
        plan.staves[0].above = 5 * kSpace;
        plan.staves[1].below = 5 * kSpace;
        plan.columns = 16;
    } else if (kind == "percussion") {
        // A melody over a one-line percussion stave.
        plan.title = "Rhythm";
        plan.staves = {Staff(kTreble, kBarTop), Staff(kTreble, kBarBottom)};
        plan.staves[1].kind = kPercussionLine;
        plan.staves[0].above = 5 * kSpace;
        plan.staves[1].below = 6 * kSpace;
        plan.columns = 20;
    } else if (kind == "coda") {
        // Full lines of one staff, then a last one broken by a gap before the coda.
        plan.title = "Melody with Coda";
        plan.staves = {Staff(kTreble, kAlone)};
        plan.staves[0].above = plan.staves[0].below = 4 * kSpace;
        plan.columns = 16;
        plan.splitColumns = {14};
        plan.barlines[14] = CBarlineChunk::kDouble;
        plan.barlines[16] = CBarlineChunk::kFinal;
    } else if (kind == "columns") {
        // Two columns of lines of one staff at the same heights.
        plan.title = "Two Columns";
        plan.staves = {Staff(kTreble, kAlone)};
        plan.staves[0].above = plan.staves[0].below = 4 * kSpace + kSpace / 2;
        plan.columns = 24;
        plan.firstIndent = false;
        for (int c = 2; c < plan.columns; c += 4) plan.splitColumns.push_back(c);
    } else if (kind == "score12") {
        plan.title = "Score";
        plan.staves.push_back(Staff(kTreble, kBarTop | kBracketMarkTop));
        for (int i = 1; i < 11; ++i) plan.staves.push_back(Staff(i < 6 ? kTreble : kBass, kBarInner | kBracketMarkInner));
        plan.staves.push_back(Staff(kBass, kBarBottom | kBracketMarkBottom));
        for (TStaffPlan& s : plan.staves) s.above = s.below = 2 * kSpace + kSpace / 2;
        plan.columns = 4;
    } else if (kind == "quartet" || kind == "quartet2" || kind == "missing") {
        plan.title = "String Quartet";
        AddQuartet(plan.staves);
        plan.staves[0].above = 5 * kSpace;
        plan.staves[3].below = 5 * kSpace;
        plan.columns = kind == "quartet2" ? 20 : 12;
        plan.singlePage = kind != "quartet2";
        plan.barlines = AllBarlineKinds(plan.columns, plan.perLine);
        if (kind == "missing") {
            plan.missingBarline = 2;
            plan.missingStave = 2;
        }
    } else if (kind == "clefs") {
        // Every clef the recognizer knows opening a stave of its own.
        plan.title = "Clefs";
        for (int clef : {kTreble, kBass, 3, 4, 5, 10}) plan.staves.push_back(Staff(clef, kAlone));
        plan.columns = 8;
    } else {
        return false;
    }
    return true;
}

// The painter's zoom for a resolution. The painter truncates its widths to whole pixels, which at
// exactly dpi / 9144 makes a staff line of 0.01 inch (91 units) 2 pixels at 300 dpi and a stem
// (60 units) 1: the pages are drawn 1.7 % larger, so that lines and stems come out at their nominal
// widths (lines 2, 3 and 4 pixels at 200, 300 and 400 dpi, stems 1, 2 and 2).

// ---- the score

class CScoreBuilder {
public:
    CScoreBuilder(const TScorePlan& plan, int dpi)
        : m_plan(plan), m_score(int(plan.staves.size()), plan.columns), m_random(unsigned(plan.columns * 7919 + 17)) {
        m_styles.Add(-12, "Times New Roman");  // 0 plain text
        m_styles.Add(-11, "Times New Roman");  // 1 lyrics
        m_styles.Add(-24, "Times New Roman");  // 2 title
        m_styles.Add(-10, "Times New Roman");  // 3 right header
        m_styles.Add(-10, "Times New Roman");  // 4 part names
        m_score.doc.SetPrefInt(kPrefMeasureNumbers, 0);
        m_painter.SetDocument(&m_score.doc);
        m_painter.SetZoom(ZoomOf(dpi));
        BuildMusic();
        LayOut();
    }
    ~CScoreBuilder() { m_score.doc.GetScore()->AttachLayout(nullptr); }
    CScoreBuilder(const CScoreBuilder&) = delete;
    CScoreBuilder& operator=(const CScoreBuilder&) = delete;

    CPartPages* Pages() const { return m_pages; }
    // The syllables drawn, in the order of their notes (a hyphen after a syllable that goes on).
    const std::vector<std::string>& Syllables() const { return m_syllables; }
    CScorePainter& Painter() { return m_painter; }

private:
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    void BuildMusic() {
        CUndoTransaction direct(nullptr, nullptr, &m_score.doc.GetIdCounter());
        for (size_t s = 0; s < m_plan.staves.size(); ++s) {
            CMeasure* first = m_score.Measure(0, int(s));
            first->ChangeStartClefKind(&direct, m_plan.staves[s].clef);
            first->SetKeySignature(&direct, 1, CKeySignatureChunk::kSharps, false);
        }
        m_score.Column(0)->SetTimeSignature(&direct, 4, 4);
        for (int c = 0; c < m_plan.columns; ++c)
            for (int s = 0; s < int(m_plan.staves.size()); ++s) Fill(direct, c, s);
        for (size_t s = 0; s < m_plan.staves.size(); ++s) {
            CStaff* staff = m_score.Staff(int(s));
            if (m_plan.staves[s].kind == kTablature) {
                // The default tuning; each fret note then takes a key of its own.
                staff->ConvertToTablature(&direct, 6, nullptr, false, nullptr);
                for (int c = 0; c < m_plan.columns; ++c)
                    for (CMeasureChunk* chunk : m_score.Measure(c, int(s))->GetChunks()) {
                        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
                        if (event == nullptr) continue;
                        for (int32_t v = 0; v < CVerticalEventChunk::kVoices; ++v)
                            if (auto* stem = dynamic_cast<CTabulatureStemChunk*>(event->GetVoiceSlot(v)))
                                for (const auto& note : stem->GetTabNotes())
                                    note->SetMidiKeyUndoable(Uniform(40, 72), &direct);
                    }
            }
            if (m_plan.staves[s].kind != kPercussionLine) continue;
            staff->ConvertToPercussion(&direct, nullptr);
            for (int c = 0; c < m_plan.columns; ++c) {
                m_score.Measure(c, int(s))->SetParam(CMeasure::kParamLineCount, 1);
                m_score.Measure(c, int(s))->SetParam(CMeasure::kParamBottomLine, CMeasure::kBottomLineBase - 1);
            }
        }
    }

    // How far before the column's end a note may stand close to the barline after it: a plain line
    // leaves room for a head and its stem; a double, final or repeat barline reaches further into
    // the measure (its second line, its thick line and its dots), and an engraver keeps the notes
    // clear of it as of a plain line. Positions count over the measure's content, which is
    // narrowest in the first column of a line.
    int32_t EndClearance(int column) const {
        const auto found = m_plan.barlines.find(column + 1);
        switch (found != m_plan.barlines.end() ? found->second : CBarlineChunk::kSingle) {
        case CBarlineChunk::kDouble:
            return 0x1000;
        case CBarlineChunk::kFinal:
            return 0x1200;
        case CBarlineChunk::kEndRepeat:
        case CBarlineChunk::kEndStartRepeat:
            return 0x1800;
        default:
            return 0x0C00;
        }
    }

    // Quarters and halves, a rest now and then; the first event stands close to the barline before
    // it and, in every other measure, the last one close to the barline after it.
    void Fill(CUndoTransaction& direct, int column, int staff) {
        CMeasure* measure = m_score.Measure(column, staff);
        const int32_t start = 0x0600;
        const int32_t quarter = (kMeasureEnd - 0x0400 - start) / 4;
        std::vector<std::pair<int32_t, int>> events;  // position, duration code
        if (Uniform(0, 2) == 0) {
            events = {{start, 3}, {start + 2 * quarter, 3}};
        } else {
            for (int q = 0; q < 4; ++q) events.emplace_back(start + q * quarter, 4);
        }
        if ((column + staff) % 2 == 1) events.back().first = kMeasureEnd - EndClearance(column);
        for (size_t i = 0; i < events.size(); ++i) {
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, events[i].first);
            if (i == 1 && Uniform(0, 4) == 0) {
                CRestChunk::InsertInVoice(&direct, event, 0, events[i].second);
                continue;
            }
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, events[i].second));
            if (m_plan.lyrics && staff == m_plan.lyricStaff) AddSyllable(*event);
            // A percussion line's notes sit on the line or beside it.
            const bool percussion = m_plan.staves[size_t(staff)].kind == kPercussionLine;
            const int step = percussion ? Uniform(3, 5) : Uniform(-3, 11);
            CNoteChunk::InsertOnStem(&direct, stem, 0x88000 + step);
            if (!percussion && Uniform(0, 3) == 0) CNoteChunk::InsertOnStem(&direct, stem, 0x88000 + step + 2);
            // Stems point away from the middle line.
            if (step >= 4 && !percussion) stem->SetStemLength(-CStemChunk::kDefaultStemLength);
            event->Restack();
        }
    }

    void AddSyllable(CVerticalEventChunk& event) {
        static const char* const kVerse[] = {"Sing", "a", "mer-", "ry", "song", "of", "hap-", "py", "days", "when",
                                             "the", "sun", "is", "bright", "and", "warm"};
        std::string text = kVerse[m_syllables.size() % std::size(kVerse)];
        m_syllables.push_back(text);
        const bool goesOn = text.back() == '-';
        if (goesOn) text.pop_back();
        event.SetLyric(CLyricSyllable(text, goesOn ? CLyricSyllable::kHyphen : CLyricSyllable::kWordEnd, 0), 0);
    }

    void LayOut() {
        CScore* score = m_score.doc.GetScore();
        score->SetTitle(m_plan.title);
        m_score.part->SetParam(kPartShowTitle, 1);
        const int32_t indent = m_plan.firstIndent ? kUnitsPerInch / 2 : 0;
        m_score.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, indent);
        // Columns share the lines evenly; the first line holds as many as the others.
        const int32_t usable = CPageFormat().width - CPageFormat().leftMargin - CPageFormat().rightMargin;
        const int32_t width = (usable - indent) / m_plan.perLine - 100;
        for (size_t s = 0; s < m_plan.staves.size(); ++s)
            m_score.Staff(int(s))->SetBracketing(m_plan.staves[s].bracketing);
        for (int c = 0; c < m_plan.columns; ++c) {
            m_score.Column(c)->SetWidth(width);
            for (size_t s = 0; s < m_plan.staves.size(); ++s) {
                CMeasure* measure = m_score.Measure(c, int(s));
                measure->SetParam(CMeasure::kParamStartMargin, kSpace);
                measure->SetParam(CMeasure::kParamLeftPadding, m_plan.staves[s].above);
                measure->SetParam(CMeasure::kParamRightPadding, m_plan.staves[s].below);
            }
        }
        for (const auto& [index, kind] : m_plan.barlines) {
            CBarlineChunk* barline = index < m_plan.columns ? m_score.Column(index)->GetBarline(true)
                                                            : m_score.Column(m_plan.columns - 1)->GetBarline(false);
            if (barline != nullptr) barline->SetParam(CBarlineChunk::kParamKind, kind);
        }
        score->AttachLayout(&m_services);
        m_score.part->UpdateLayout();
        m_pages = CPartPages::Of(m_score.part);
        if (!m_plan.splitColumns.empty()) {
            CUndoTransaction direct(nullptr, nullptr, &m_score.doc.GetIdCounter());
            for (int split : m_plan.splitColumns) {
                CSystem* column = m_score.Column(split);
                CLayoutLine* line = m_pages->FindLineOfColumn(column);
                if (line == nullptr) continue;
                int32_t x = 0;
                for (const TLayoutColumn& c : line->GetColumns()) {
                    if (c.column == column) break;
                    x += c.column->GetLaidOutWidth();
                }
                line->SplitBesideAtBarline(&direct, column->GetBarline(true), x);
            }
            m_score.part->UpdateLayout();
            m_pages = CPartPages::Of(m_score.part);
        }
        // A first paint builds the entries' records.
        PaintOnce(*m_pages, m_painter);
    }

    const TScorePlan& m_plan;
    qvtest::TColumnScore m_score;
    std::mt19937 m_random;
    CPageLayoutServices m_services;
    std::vector<std::string> m_syllables;
    CPartPages* m_pages = nullptr;
    CTestStyleTable m_styles;
    CScorePainter m_painter{&m_styles};
};

// ---- the truth

struct TRectangle {
    int64_t left, top, right, bottom;
};

std::vector<TRectangle> RectanglesOf(const CRecordingDC& dc) {
    std::vector<TRectangle> rects;
    for (const TDcCall& call : dc.CallsNamed("Rectangle"))
        if (call.args.size() == 4) rects.push_back({call.args[0], call.args[1], call.args[2], call.args[3]});
    return rects;
}


std::string BarlineKind(const std::vector<bool>& thick, const std::string& dots) {
    const size_t n = thick.size();
    if (n == 1 && !thick[0]) return "single";
    if (n == 2 && !thick[0] && !thick[1]) return "double";
    if (n == 2 && !thick[0] && thick[1]) return dots == "left" ? "endrepeat" : "final";
    if (n == 2 && thick[0] && !thick[1] && dots == "right") return "startrepeat";
    if (n == 3 && !thick[0] && thick[1] && !thick[2] && dots == "both") return "endstartrepeat";
    return "other";
}

// One barline drawn alone: its strokes, the staves they cross, its dots.
bool BarlineOf(Entry& last, TChunkHitRect* record, CScorePainter& painter, CRecordingDC& dc, int thin,
               const std::vector<TTruthStave>& staves, int firstStave, TTruthBarline& barline) {
    dc.ClearCalls();
    DrawChunkRecord(painter, last, record, kColorBlack);
    std::map<std::pair<int64_t, int64_t>, std::vector<std::pair<int64_t, int64_t>>> strokes;
    for (const TRectangle& r : RectanglesOf(dc)) strokes[{r.left, r.right}].emplace_back(r.top, r.bottom);
    if (strokes.empty()) return false;
    std::vector<bool> thick;
    barline.top = 1e9;
    barline.bottom = -1e9;
    for (const auto& [x, spans] : strokes) {
        barline.strokes.emplace_back(double(x.first), double(x.second));
        thick.push_back(x.second - x.first > thin);
        for (const auto& [top, bottom] : spans) {
            barline.top = std::min(barline.top, double(top));
            barline.bottom = std::max(barline.bottom, double(bottom));
        }
    }
    // Runs of staves of the first stroke: its segments joined where they meet, and a stave in the
    // run that holds its lines.
    std::vector<std::pair<int64_t, int64_t>> spans = strokes.begin()->second, runs;
    std::sort(spans.begin(), spans.end());
    for (const auto& span : spans) {
        if (!runs.empty() && span.first <= runs.back().second)
            runs.back().second = std::max(runs.back().second, span.second);
        else
            runs.push_back(span);
    }
    for (const auto& [top, bottom] : runs) {
        int first = -1, lastStave = -1;
        for (size_t i = size_t(firstStave); i < staves.size(); ++i)
            if (staves[i].lineY.front() >= top && staves[i].lineY.back() < bottom) {
                if (first < 0) first = int(i);
                lastStave = int(i);
            }
        if (first >= 0) barline.staves.emplace_back(first, lastStave);
    }
    bool left = false, right = false;
    for (const TDcCall& call : dc.CallsNamed("TextOut")) {
        if (call.args.size() < 2) continue;
        if (call.args[0] < barline.strokes.front().first) left = true;
        if (call.args[0] >= barline.strokes.back().second) right = true;
    }
    barline.dots = left && right ? "both" : left ? "left" : right ? "right" : "none";
    barline.kind = BarlineKind(thick, barline.dots);
    return true;
}


// The layout cannot leave a barline out of one stave: the stroke is taken out of the drawn page
// over that stave and the gaps beside it, and the stave's lines drawn again there.
void EraseBarlineFromStave(TGeneratedPage& page, TTruthBarline& barline, int stave) {
    const TTruthStave& s = page.staves[size_t(stave)];
    const int half = page.thickness;
    int top = int(s.lineY.front()) - half, bottom = int(s.lineY.back()) + half + 1;
    if (stave > 0 && page.staves[size_t(stave - 1)].system == s.system)
        top = int(page.staves[size_t(stave - 1)].lineY.back()) + half + 1;
    if (stave + 1 < int(page.staves.size()) && page.staves[size_t(stave + 1)].system == s.system)
        bottom = int(page.staves[size_t(stave + 1)].lineY.front()) - half;
    for (const auto& [x0, x1] : barline.strokes)
        for (int y = std::max(0, top); y < std::min(page.height, bottom); ++y)
            for (int x = std::max(0, int(x0)); x < std::min(page.width, int(x1)); ++x) {
                bool onLine = false;
                for (double row : s.lineY) {
                    const int first = int(std::lround(row - (page.thickness - 1) / 2.0));
                    onLine = onLine || (y >= first && y < first + page.thickness);
                }
                page.ink[size_t(y) * page.width + x] = onLine ? 1 : 0;
            }
    std::vector<std::pair<int, int>> runs;
    for (const auto& [first, last] : barline.staves) {
        if (stave < first || stave > last) {
            runs.emplace_back(first, last);
            continue;
        }
        if (first < stave) runs.emplace_back(first, stave - 1);
        if (stave < last) runs.emplace_back(stave + 1, last);
    }
    barline.staves = runs;
}

// Lines standing beside others make columns: the systems of the left half of the page come first,
// then those of the right half, each from the top, as a reader takes them.
void OrderByColumns(TGeneratedPage& page) {
    const size_t count = page.systems.size();
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    auto key = [&](size_t i) {
        const TTruthStave& first = page.staves[size_t(page.systems[i].first)];
        return std::make_pair(first.left >= page.width / 2.0 ? 1 : 0, first.lineY.front());
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    std::vector<int> systemOf(count), staveOf(page.staves.size());
    std::vector<TTruthStave> staves;
    std::vector<TTruthSystem> systems;
    for (size_t n = 0; n < count; ++n) {
        TTruthSystem system = page.systems[order[n]];
        systemOf[order[n]] = int(n);
        for (int k = 0; k < system.staves; ++k) {
            staveOf[size_t(system.first + k)] = int(staves.size());
            staves.push_back(page.staves[size_t(system.first + k)]);
            staves.back().system = int(n);
        }
        system.first = int(staves.size()) - system.staves;
        systems.push_back(system);
    }
    page.staves = std::move(staves);
    page.systems = std::move(systems);
    for (TTruthBarline& b : page.barlines) {
        b.system = systemOf[size_t(b.system)];
        for (auto& [first, last] : b.staves) {
            first = staveOf[size_t(first)];
            last = staveOf[size_t(last)];
        }
    }
    for (TTruthGroup& g : page.groups) {
        g.first = staveOf[size_t(g.first)];
        g.last = staveOf[size_t(g.last)];
    }
    std::stable_sort(page.groups.begin(), page.groups.end(),
                     [](const TTruthGroup& a, const TTruthGroup& b) { return a.first < b.first; });
}

// The truth checked against the drawn ink before the page is turned and dirtied: every line of a
// stave is ink along its row (but for the breaks a tablature's fret numbers make), every barline stroke is ink from the top line of each run of staves
// it crosses to the bottom line of the run. The first fault found, or "".
std::string CheckTruth(const TGeneratedPage& page) {
    auto inked = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < page.width && y < page.height && page.ink[size_t(y) * page.width + x] != 0;
    };
    char text[160];
    for (size_t i = 0; i < page.staves.size(); ++i) {
        const TTruthStave& s = page.staves[i];
        for (size_t k = 0; k < s.lineY.size(); ++k) {
            int blank = 0;
            for (int x = int(s.left); x < int(s.right); ++x) blank += inked(x, int(s.lineY[k])) ? 0 : 1;
            if (blank * 4 > int(s.right - s.left)) {
                std::snprintf(text, sizeof text, "stave %zu line %zu has no ink in %d columns", i, k, blank);
                return text;
            }
        }
    }
    for (size_t i = 0; i < page.barlines.size(); ++i) {
        const TTruthBarline& b = page.barlines[i];
        for (const auto& [x0, x1] : b.strokes)
            for (const auto& [first, last] : b.staves)
                for (int y = int(page.staves[size_t(first)].lineY.front());
                     y <= int(page.staves[size_t(last)].lineY.back()); ++y)
                    if (!inked(int(x0), y) || !inked(int(x1) - 1, y)) {
                        std::snprintf(text, sizeof text, "barline %zu has no ink at x %.0f y %d", i, x0, y);
                        return text;
                    }
    }
    return {};
}

}  // namespace

const std::vector<std::string>& ScoreKinds() {
    static const std::vector<std::string> kinds = {"single", "grand",  "voice_piano", "score12",
                                                   "quartet", "guitar_tab", "percussion",  "barkinds",
                                                   "choir",   "missing", "coda",       "columns", "piano3",
                                                   "quartet2", "clefs", "lyrics",     "lyrics_piano"};
    return kinds;
}

std::vector<TGeneratedPage> DrawScorePages(const std::string& kind, int dpi, double degrees) {
    TScorePlan plan;
    if (!PlanOf(kind, plan)) return {};
    EnsureQtGui();
    CScoreBuilder builder(plan, dpi);
    CScorePainter& painter = builder.Painter();
    CPartPages* pages = builder.Pages();
    const int pageCount = plan.singlePage ? std::min<int>(1, pages->GetPageCount()) : pages->GetPageCount();
    const int width = int(int64_t{CPageFormat().width} * dpi / kUnitsPerInch);
    const int height = int(int64_t{CPageFormat().height} * dpi / kUnitsPerInch);
    const int thin = std::max(1, painter.Scale(91));
    const double space = kSpace * ZoomOf(dpi) / 100;
    unsigned seed = 1;
    for (char c : kind) seed = seed * 31 + uint8_t(c);
    std::vector<TGeneratedPage> result;
    for (int p = 0; p < pageCount; ++p) {
        CLayoutPage* layoutPage = pages->GetPage(p);
        TGeneratedPage page = PaintedPage(kind, dpi, painter, *layoutPage);
        page.number = p + 1;
        page.pageCount = pageCount;
        CRecordingDC dc(TRect{0, 0, width, height});
        painter.BeginPaint(&dc, false, false);
        painter.SelectPage(layoutPage);
        for (int32_t l = 0; l < layoutPage->GetLineCount(); ++l) {
            CLayoutLine* line = layoutPage->GetLine(l);
            const int firstStave = int(page.staves.size());
            int bracketFirst = 0, braceFirst = 0;
            for (int32_t e = 0; e < line->GetStaffCount(); ++e) {
                Entry* entry = line->GetStaffEntry(e);
                TTruthStave stave;
                stave.system = l;
                if (!StaveOf(*entry, *line, painter, dc, thin, 2 * space, stave)) continue;
                page.staves.push_back(stave);
                const int index = int(page.staves.size()) - 1;
                const int32_t flags = entry->GetGroupFlags();
                if (flags & Entry::kBracketStart) bracketFirst = index;
                if (flags & Entry::kBracketEnd) page.groups.push_back({"bracket", bracketFirst, index});
                if (flags & Entry::kBraceStart) braceFirst = index;
                if (flags & Entry::kBraceEnd) page.groups.push_back({"brace", braceFirst, index});
            }
            page.systems.push_back({firstStave, int(page.staves.size()) - firstStave, line->GetColumnCount()});
            Entry* last = line->GetLastStaffEntry();
            for (int32_t index : last->GetEdgeRecords()) {
                TChunkHitRect* record = last->GetChunkHitRect(index);
                if (record == nullptr || record->chunk == nullptr || record->chunk->GetTag() != CBarlineChunk::kTag)
                    continue;
                TTruthBarline barline;
                barline.system = l;
                if (BarlineOf(*last, record, painter, dc, thin, page.staves, firstStave, barline))
                    page.barlines.push_back(barline);
            }
        }
        painter.EndPaint();
        OrderByColumns(page);
        std::sort(page.barlines.begin(), page.barlines.end(), [](const TTruthBarline& a, const TTruthBarline& b) {
            return a.system != b.system ? a.system < b.system : a.strokes.front().first < b.strokes.front().first;
        });
        // Parts: the staves under one brace make one part, every other stave one of its own.
        if (!page.systems.empty()) {
            const TTruthSystem& first = page.systems.front();
            for (int i = first.first; i < first.first + first.staves; ++i) {
                int last = i;
                for (const TTruthGroup& g : page.groups)
                    if (g.kind == "brace" && g.first == i) last = g.last;
                page.parts.emplace_back(i, last);
                i = last;
            }
        }
        if (plan.missingBarline >= 0 && plan.missingBarline < int(page.barlines.size()) && !page.systems.empty()) {
            TTruthBarline& barline = page.barlines[size_t(plan.missingBarline)];
            EraseBarlineFromStave(page, barline, page.systems[size_t(barline.system)].first + plan.missingStave);
        }
        const std::string fault = CheckTruth(page);
        if (!fault.empty()) {
            std::fprintf(stderr, "omrpages: %s page %d: %s\n", kind.c_str(), p + 1, fault.c_str());
            return {};
        }
        // The verse's syllables, in the order of their notes (the page is the song's only one).
        for (const std::string& syllable : builder.Syllables()) {
            TTruthWord word;
            word.column = int(page.words.size());
            word.text = syllable;
            page.words.push_back(word);
        }
        page.degrees = degrees;
        FinishPage(page, seed + unsigned(dpi) + unsigned(p) * 101);
        result.push_back(std::move(page));
    }
    return result;
}

}  // namespace omrpages
