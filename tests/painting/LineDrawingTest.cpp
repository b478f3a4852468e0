#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoTransaction.h"
#include "layout/EditorQueries.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/LayoutStaffEntry.h"
#include "layout/PageBreaker.h"
#include "layout/PageLayoutServices.h"
#include "layout/PartPages.h"
#include "painting/ScoreChunkDrawer.h"
#include "painting/LayoutDrawing.h"
#include "painting/ScorePainter.h"
#include "platform/gdi/MonoBitmap.h"
#include "platform/gdi/RecordingDC.h"
#include "score/containers/ChunkHitRect.h"
#include "score/containers/HitRectPool.h"
#include "score/containers/LayoutRecordPool.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/text/LyricSyllable.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/marks/RehearsalChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/spanners/All8ChunkData.h"
#include "score/symbols/spanners/HairpinChunkData.h"
#include "score/symbols/spanners/LongChunk.h"
#include "score/symbols/spanners/LongPedalChunkData.h"
#include "score/symbols/spanners/LongPedalStepChunk.h"
#include "score/tables/ETextStyleMgr.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "fixtures/layout/LayoutTestStyles.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using qvtest::TColumnScore;
using TCalls = std::vector<TDcCall>;

constexpr int32_t kMargin = 4000;

// Only what reaches the page: the selections around it depend on what was selected before.
bool IsDrawing(const TDcCall& call) {
    static const char* const kNames[] = {"MoveTo",  "LineTo",     "TextOut",       "Rectangle", "Ellipse",
                                         "Polygon", "PolyBezier", "FillSolidRect", "PatBlt"};
    for (const char* name : kNames) {
        if (call.name == name) return true;
    }
    return false;
}

bool SameCall(const TDcCall& a, const TDcCall& b) {
    return a.name == b.name && a.args == b.args && a.text == b.text;
}

std::string Describe(const TCalls& calls) {
    std::string out;
    for (const TDcCall& call : calls) {
        out += call.name + "(";
        for (int64_t arg : call.args) out += std::to_string(arg) + ",";
        out += call.text + ") ";
    }
    return out;
}

// The calls that `more` has in one place beyond `base`; fails when the two differ otherwise.
TCalls InsertedBlock(const TCalls& base, const TCalls& more) {
    EXPECT_GE(more.size(), base.size());
    if (more.size() < base.size()) return {};
    size_t at = 0;
    while (at < base.size() && SameCall(base[at], more[at])) ++at;
    const size_t length = more.size() - base.size();
    for (size_t i = at; i < base.size(); ++i) {
        if (!SameCall(base[i], more[i + length])) {
            ADD_FAILURE() << "calls differ beyond the inserted block at " << i << ": " << base[i].name
                          << " vs " << more[i + length].name;
            return {};
        }
    }
    return TCalls(more.begin() + long(at), more.begin() + long(at + length));
}

void ExpectSameCalls(const TCalls& drawn, const TCalls& expected, const std::string& label = "") {
    EXPECT_FALSE(expected.empty()) << label;
    ASSERT_EQ(drawn.size(), expected.size())
        << label << "\ndrawn:    " << Describe(drawn) << "\nexpected: " << Describe(expected);
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_TRUE(SameCall(drawn[i], expected[i]))
            << label << " call " << i << ": " << Describe({drawn[i]}) << " vs " << Describe({expected[i]});
    }
}

// drawn is base with the blocks inserted, in their order.
void ExpectInsertions(const TCalls& base, const TCalls& drawn, const std::vector<TCalls>& blocks) {
    auto blockAt = [&](const TCalls& block, size_t at) {
        if (at + block.size() > drawn.size()) return false;
        for (size_t k = 0; k < block.size(); ++k) {
            if (!SameCall(drawn[at + k], block[k])) return false;
        }
        return true;
    };
    size_t i = 0, j = 0;
    for (const TCalls& block : blocks) {
        EXPECT_FALSE(block.empty());
        while (i < drawn.size() && !blockAt(block, i)) {
            ASSERT_LT(j, base.size()) << "block not found";
            ASSERT_TRUE(SameCall(drawn[i], base[j])) << "at " << i << ": " << Describe({drawn[i]});
            ++i;
            ++j;
        }
        ASSERT_LT(i, drawn.size()) << "block not found: " << Describe(block);
        i += block.size();
    }
    ASSERT_EQ(drawn.size() - i, base.size() - j);
    for (; i < drawn.size(); ++i, ++j) EXPECT_TRUE(SameCall(drawn[i], base[j])) << i;
}

// An editor standing on a line and entry, in the given modes.
class CTestEditor : public IEditorQueries {
public:
    bool image = false;
    bool allStaves = false;
    bool tint = false;
    bool guides = false;
    bool tempo = false;
    bool staffHandles = false;
    const CLayoutStaffEntry* active = nullptr;
    uint32_t mode = 0;
    const CLayoutPage* page = nullptr;
    const CLayoutLine* line = nullptr;
    const CLayoutStaffEntry* entry = nullptr;

    bool IsImageMode() const override { return image; }
    bool IsAllStavesMode() const override { return allStaves; }
    bool IsActiveStaff(const CLayoutStaffEntry* e) const override { return e == active; }
    uint32_t GetGlobalMode() const override { return mode; }
    bool IsStale() const override { return false; }
    bool SyncWithScore() override { return true; }
    bool ShowsStaffTint() const override { return tint; }
    bool ShowsSpacingGuides() const override { return guides; }
    bool ShowsVelocityOverlay() const override { return false; }
    bool ShowsTempoOverlay() const override { return tempo; }
    bool ShowsStaffHandles() const override { return staffHandles; }
    uint32_t GetViewOptions() const override { return 0; }
    const CLayoutPage* GetCurrentPage() const override { return page; }
    const CLayoutLine* GetCurrentLine() const override { return line; }
    const CLayoutStaffEntry* GetCurrentStaffEntry() const override { return entry; }
};

// One part laid out on pages of a format 60000 wide with margins 4000, registered with a painter
// at zoom 100 over a recording device.
class LineDrawing : public ::testing::Test {
protected:
    void Build(int staves, int columns, int32_t pageWidth = 60000,
               const std::function<void(TColumnScore&)>& shape = {}) {
        model = std::make_unique<TColumnScore>(staves, columns);
        for (int c = 0; c < columns; ++c) {
            for (CMeasure* measure : model->Column(c)->GetMeasures()) {
                measure->SetParam(CMeasure::kParamLeftPadding, 1000);
                measure->SetParam(CMeasure::kParamRightPadding, 2000);
                measure->SetParam(CMeasure::kParamStartMargin, 600);
            }
        }
        if (shape) shape(*model);
        CPageFormat format;
        format.width = pageWidth;
        format.height = pageHeight;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = kMargin;
        CPageTemplates templates;
        templates.layoutMode = 4;
        // Page 0 the header page, then left-hand and right-hand pages.
        for (int32_t slot = 0; slot < 4; ++slot) templates.SetDefaultFormat(slot, format);
        model->part->SetPageTemplates(templates);
        CPageBreaker::Relayout(*model->part, false);
        pages = CPartPages::Of(model->part);
        ASSERT_NE(pages, nullptr);
        painter = std::make_unique<CScorePainter>(&styles);
        painter->ResetLayout(4);
        pages->RegisterWithPainter(*painter);
        painter->FinishLayout();
    }

    CLayoutPage* Page(int n = 0) const { return pages->GetPage(n); }
    CLayoutLine* Line(int n = 0) const { return Page()->GetLine(n); }
    CLayoutStaffEntry* Entry(int n, int line = 0) const { return Line(line)->GetStaffEntry(n); }

    TCalls Capture(const std::function<void()>& draw) {
        CRecordingDC dc;
        painter->BeginPaint(&dc, false, false);
        draw();
        painter->EndPaint();
        TCalls drawing;
        for (const TDcCall& call : dc.GetCalls()) {
            if (IsDrawing(call)) drawing.push_back(call);
        }
        return drawing;
    }
    TCalls DrawPage() {
        return Capture([&] { ::DrawPage(*painter, *Page(), nullptr, nullptr); });
    }

    // The entry's record of the barline at the line's edges, as its measure built it.
    TChunkHitRect* EdgeRecord(CLayoutStaffEntry* entry, const CBarlineChunk* barline) const {
        CHitRectPool* pool = pages->GetPools().chunks;
        for (int32_t index : entry->GetEdgeRecords()) {
            TChunkHitRect* rect = pool->Get(index);
            if (rect != nullptr && rect->chunk == barline) return rect;
        }
        return nullptr;
    }

    int32_t pageHeight = 100000;
    CTestStyleTable styles;
    std::unique_ptr<TColumnScore> model;
    CPartPages* pages = nullptr;
    std::unique_ptr<CScorePainter> painter;

public:
    LineDrawing() {
        for (int style = 0; style < 5; ++style) styles.Add(300 + 10 * style);
    }
};

TEST_F(LineDrawing, AThreeStaffLineDrawsItsBarlinesOnceFromItsLastStaff) {
    Build(3, 2);
    ASSERT_EQ(Line()->GetStaffCount(), 3);
    CBarlineChunk* barline = model->Column(1)->GetBarline(true);
    barline->SetMeasureNumber(0);
    barline->SetHiddenFlag(true);
    Line()->Relayout(false);
    const TCalls base = DrawPage();
    barline->SetHiddenFlag(false);
    Line()->Relayout(false);
    // Every staff's measure has a record of the barline; only the last staff's is drawn.
    for (int i = 0; i < 3; ++i) ASSERT_NE(EdgeRecord(Entry(i), barline), nullptr) << i;

    const TCalls block = InsertedBlock(base, DrawPage());
    CScoreChunkDrawer drawer(*painter);
    const TCalls once = Capture([&] {
        painter->SetCurrentStaff(Entry(2));
        painter->ResetRunningX();
        barline->Draw(drawer, EdgeRecord(Entry(2), barline), kColorBlack, 0);
    });
    ExpectSameCalls(block, once);
}

TEST_F(LineDrawing, BarlinesKnowTheStartAndEndOfTheirLine) {
    Build(2, 2);
    const int32_t width0 = model->Column(0)->GetLaidOutWidth();
    const int32_t width = width0 + model->Column(1)->GetLaidOutWidth();
    struct TCase {
        const char* name;
        CBarlineChunk* barline;
        int32_t x;
        int32_t kind;
        bool atStart;
        bool atEnd;
        // A repeat opening the line shows its sign after the line's clef and key, from a record of its own.
        bool repeatSign;
    };
    const TCase cases[] = {
        {"line start", model->Column(0)->GetBarline(true), 0, CBarlineChunk::kStartRepeat, true, false, true},
        {"between columns", model->Column(1)->GetBarline(true), width0, CBarlineChunk::kDouble, false, false,
         false},
        {"line end", model->Column(1)->GetBarline(false), width, CBarlineChunk::kFinal, false, true, false},
    };
    CScoreChunkDrawer drawer(*painter);
    for (const TCase& c : cases) {
        ASSERT_NE(c.barline, nullptr) << c.name;
        c.barline->SetParam(CBarlineChunk::kParamKind, c.kind);
        c.barline->SetMeasureNumber(0);
        c.barline->SetHiddenFlag(true);
        Line()->Relayout(false);
        const TCalls base = DrawPage();
        c.barline->SetHiddenFlag(false);
        Line()->Relayout(false);
        ASSERT_NE(EdgeRecord(Entry(1), c.barline), nullptr) << c.name;
        TChunkHitRect* sign = nullptr;
        for (int32_t index : Entry(1)->GetEdgeRecords()) {
            TChunkHitRect* rect = pages->GetPools().chunks->Get(index);
            if (rect->chunk == c.barline && (rect->flags & CBarlineChunk::kRecordRepeatDots)) sign = rect;
        }
        ASSERT_EQ(sign != nullptr, c.repeatSign) << c.name;
        const TCalls block = InsertedBlock(base, DrawPage());
        TCalls expected = Capture([&] {
            painter->SetCurrentStaff(Entry(1));
            painter->ResetRunningX();
            painter->SetObjectColor(kColorBlack | kColorFull, -1, 0);
            painter->SetRunningX(painter->GetRunningX() + c.x);
            painter->SetCurrentStaff(Entry(0));
            painter->DrawBarline(c.kind, c.atStart, c.atEnd);
            painter->DrawVoltas(c.atStart, c.atEnd, 0, c.barline->GetEndingCloses());
            painter->RestoreObjectColor(1);
            if (sign != nullptr) {
                painter->SetCurrentStaff(Entry(1));
                painter->ResetRunningX();
                c.barline->Draw(drawer, sign, kColorBlack, 0);
            }
        });
        ExpectSameCalls(block, expected, c.name);
        c.barline->SetHiddenFlag(true);
    }
}

// An ending's line runs over every column the ending spans, across barlines and on from the clef
// and key of the next line, and stops at the barline where it closes.
TEST_F(LineDrawing, AnEndingsLineSpansItsColumnsAcrossBarlinesAndLines) {
    struct TCase {
        const char* name;
        int startColumn;  // the ending starts at this column's start barline
        int closeColumn;  // and closes at this column's end barline (-1: it is left open)
        int32_t closeKind;
        // Per line: the covered span, from a barline's x (or -1: the line's header end) to a barline's
        // x, as columns whose start (first) and end (second) barline stand there; {} where none.
        std::vector<std::pair<int, int>> spans;
    };
    const TCase cases[] = {
        {"first ending across the line break", 1, 2, CBarlineChunk::kEndRepeat, {{1, 1}, {-1, 2}}},
        {"last ending, open, at a line start", 2, 3, CBarlineChunk::kFinal, {{}, {2, 3}}},
        // An ending no barline closes covers its own column: the music after it has no line.
        {"last ending, open, music after it", 1, -1, CBarlineChunk::kFinal, {{1, 1}, {}}},
    };
    for (const TCase& c : cases) {
        // Two columns a line.
        Build(1, 4, 2 * kMargin + 2 * CSystem::kDefaultWidth + 100);
        ASSERT_EQ(Page()->GetLineCount(), 2) << c.name;
        CBarlineChunk* start = model->Column(c.startColumn)->GetBarline(true);
        start->SetEndings(1);
        if (c.closeColumn >= 0) {
            CBarlineChunk* close = model->Column(c.closeColumn)->GetBarline(false);
            close->SetParam(CBarlineChunk::kParamKind, c.closeKind);
            close->SetEndingCloses(true);
        }
        for (int line = 0; line < 2; ++line) Line(line)->Relayout(false);
        const TCalls drawn = DrawPage();
        const int thin = std::max(1, painter->Scale(91));
        for (int line = 0; line < 2; ++line) {
            const std::string label = std::string(c.name) + " line " + std::to_string(line);
            CLayoutStaffEntry* entry = Entry(0, line);
            painter->SetCurrentStaff(entry);
            const TPainterStaffRow* row = painter->GetCurrentRowRecord();
            ASSERT_NE(row, nullptr);
            const int high = (4 * row->y - 17 * row->space) / 4;
            // The ending's horizontal bars on this line, joined where they meet.
            std::vector<std::pair<int64_t, int64_t>> bars;
            for (const TDcCall& call : drawn) {
                if (call.name != "Rectangle" || call.args[1] != high || call.args[3] != high + thin) continue;
                bars.emplace_back(call.args[0], call.args[2]);
            }
            std::sort(bars.begin(), bars.end());
            std::vector<std::pair<int64_t, int64_t>> joined;
            for (const auto& bar : bars) {
                if (!joined.empty() && bar.first <= joined.back().second) {
                    joined.back().second = std::max(joined.back().second, bar.second);
                } else {
                    joined.push_back(bar);
                }
            }
            const std::pair<int, int> span = c.spans[size_t(line)];
            if (span == std::pair<int, int>{}) {
                EXPECT_TRUE(joined.empty()) << label;
                continue;
            }
            auto barlineX = [&](int column, bool startSide) {
                const TChunkHitRect* rect = EdgeRecord(entry, model->Column(column)->GetBarline(startSide));
                EXPECT_NE(rect, nullptr) << label;
                return rect != nullptr ? painter->Scale(row->x + rect->left) : 0;
            };
            const int from = span.first < 0 ? painter->Scale(row->x + Line(line)->GetColumns().front().timeEnd)
                                            : barlineX(span.first, true);
            const int to = barlineX(span.second, false);
            ASSERT_EQ(joined.size(), 1u) << label;
            EXPECT_EQ(joined[0].first, from) << label;
            // To the barline, or to the hook that hangs just before it.
            EXPECT_LE(joined[0].second, to) << label;
            EXPECT_GE(joined[0].second, to - std::max(1, painter->Scale(182))) << label;
        }
    }
}

// Endings over several columns and pages, drawn by a painter that keeps what it walked over: a
// print job's pages, one after another, and a screen painted again after an edit each draw as a
// painter new to the score does.
TEST_F(LineDrawing, EndingsDrawAlikeOverAPrintJobAndAfterAnEdit) {
    // Each call by its name and arguments.
    auto Shapes = [](const std::vector<TDcCall>& calls) {
        std::vector<std::string> shapes;
        for (const TDcCall& call : calls) {
            std::string shape = call.name;
            for (int64_t arg : call.args) shape += " " + std::to_string(arg);
            shapes.push_back(shape);
        }
        return shapes;
    };
    // One line of two columns a page.
    pageHeight = 2 * kMargin + 7000;
    Build(1, 8, 2 * kMargin + 2 * CSystem::kDefaultWidth + 100);
    ASSERT_GE(pages->GetPageCount(), 4);
    // A first ending over columns 1 to 3 (across a page break) closed by a repeat, an open second
    // ending at column 4 with music after it.
    model->Column(1)->GetBarline(true)->SetEndings(1);
    CBarlineChunk* close = model->Column(3)->GetBarline(false);
    close->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kEndRepeat);
    close->SetEndingCloses(true);
    model->Column(4)->GetBarline(true)->SetEndings(2);
    CPageBreaker::Relayout(*model->part, false);
    painter->ResetLayout(4);
    pages->RegisterWithPainter(*painter);
    painter->FinishLayout();
    auto drawAlone = [&](int n, bool printing) {
        CScorePainter fresh(&styles);
        fresh.ResetLayout(4);
        pages->RegisterWithPainter(fresh);
        fresh.FinishLayout();
        CRecordingDC dc;
        fresh.BeginPaint(&dc, false, printing);
        ::DrawPage(fresh, *Page(n), nullptr, nullptr);
        fresh.EndPaint();
        return Shapes(dc.GetCalls());
    };
    // Printed from the last page back, so that the early pages meet what the late ones left.
    for (int n = pages->GetPageCount() - 1; n >= 0; --n) {
        CRecordingDC dc;
        painter->BeginPaint(&dc, false, true);
        ::DrawPage(*painter, *Page(n), nullptr, nullptr);
        painter->EndPaint();
        EXPECT_EQ(Shapes(dc.GetCalls()), drawAlone(n, true)) << "printed page " << n;
    }
    // On screen: the second ending closed after a paint; the next paint shows its line.
    Capture([&] {
        for (int n = 0; n < pages->GetPageCount(); ++n) ::DrawPage(*painter, *Page(n), nullptr, nullptr);
    });
    CBarlineChunk* second = model->Column(5)->GetBarline(false);
    second->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kFinal);
    second->SetEndingCloses(true);
    for (int n = 0; n < pages->GetPageCount(); ++n) Page(n)->GetLine(0)->Relayout(false);
    for (int n = 0; n < pages->GetPageCount(); ++n) {
        CRecordingDC dc;
        painter->BeginPaint(&dc, false, false);
        ::DrawPage(*painter, *Page(n), nullptr, nullptr);
        painter->EndPaint();
        EXPECT_EQ(Shapes(dc.GetCalls()), drawAlone(n, false)) << "page " << n << " after the edit";
    }
    // Drawn as printed on screen (the print view), the ending opened again and laid out anew.
    auto printAll = [&] {
        for (int n = 0; n < pages->GetPageCount(); ++n) {
            CRecordingDC dc;
            painter->BeginPaint(&dc, false, true);
            ::DrawPage(*painter, *Page(n), nullptr, nullptr);
            painter->EndPaint();
            EXPECT_EQ(Shapes(dc.GetCalls()), drawAlone(n, true)) << "printed page " << n;
        }
    };
    printAll();
    second->SetEndingCloses(false);
    second->SetParam(CBarlineChunk::kParamKind, CBarlineChunk::kSingle);
    for (int n = 0; n < pages->GetPageCount(); ++n) Page(n)->GetLine(0)->Relayout(false);
    model->doc.GetScore()->AdvanceLayoutGeneration();
    printAll();
}

TEST_F(LineDrawing, BracketsAndBracesSpanTheirGroups) {
    using E = CLayoutStaffEntry;
    struct TCase {
        const char* name;
        uint32_t bits[3];
        // Expected, drawn in this order: brackets (first, last) and braces (first, last, shifted).
        std::vector<std::pair<int, int>> brackets;
        std::vector<std::tuple<int, int, bool>> braces;
    };
    const TCase cases[] = {
        {"brace around a bracket",
         {E::kBracketGroup | E::kBracketStart | E::kBraceGroup | E::kBraceStart,
          E::kBracketGroup | E::kBracketEnd | E::kBraceGroup, E::kBraceGroup | E::kBraceEnd},
         {{0, 1}},
         {{0, 2, true}}},
        {"brace beside a bracket",
         {E::kBracketGroup | E::kBracketStart | E::kBracketEnd, E::kBraceGroup | E::kBraceStart,
          E::kBraceGroup | E::kBraceEnd},
         {{0, 0}},
         {{1, 2, false}}},
        {"brace around one staff",
         {0, E::kBraceGroup | E::kBraceStart | E::kBraceEnd, 0},
         {},
         {{1, 1, false}}},
    };
    for (const TCase& c : cases) {
        // The closing barline joins the staves by their groups: left out here.
        auto noClosingBarline = [](TColumnScore& m) { m.Column(0)->GetBarline(false)->SetHiddenFlag(true); };
        Build(3, 1, 60000, noClosingBarline);
        const TCalls base = Capture([&] { DrawLine(*painter, *Line(), nullptr, nullptr); });
        Build(3, 1, 60000, [&](TColumnScore& m) {
            noClosingBarline(m);
            for (int i = 0; i < 3; ++i) m.Staff(i)->SetBracketing(c.bits[i]);
        });
        const TCalls block = InsertedBlock(base, Capture([&] { DrawLine(*painter, *Line(), nullptr, nullptr); }));
        const TCalls expected = Capture([&] {
            for (const auto& [first, last] : c.brackets) painter->DrawBracket(Entry(first), Entry(last));
            for (const auto& [first, last, shifted] : c.braces)
                painter->DrawBrace(Entry(first), Entry(last), shifted);
        });
        ExpectSameCalls(block, expected, c.name);
    }
}

// The closing barline runs through the staves of one barline group; a bracket around all of them does
// not join their barlines.
TEST_F(LineDrawing, TheClosingBarlineJoinsBarlineGroupsNotBrackets) {
    using E = CLayoutStaffEntry;
    // One bracket over the three staves; staff 0 is a barline group of its own, staves 1 and 2 are one.
    const uint32_t bits[3] = {
        E::kBarlineGroup | E::kBarlineStart | E::kBarlineEnd | E::kBracketGroup | E::kBracketStart,
        E::kBarlineGroup | E::kBarlineStart | E::kBracketGroup,
        E::kBarlineGroup | E::kBarlineEnd | E::kBracketGroup | E::kBracketEnd};
    auto shape = [&bits](bool closing) {
        return [&bits, closing](TColumnScore& m) {
            for (int i = 0; i < 3; ++i) m.Staff(i)->SetBracketing(bits[i]);
            m.Column(0)->GetBarline(false)->SetHiddenFlag(!closing);
        };
    };
    Build(3, 1, 60000, shape(false));
    const TCalls base = DrawPage();
    Build(3, 1, 60000, shape(true));
    const TCalls strokes = InsertedBlock(base, DrawPage());
    const std::vector<TPainterStaffRow>& rows = painter->GetPages()[0].rows;
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_EQ(strokes.size(), 3u) << Describe(strokes);
    // One stroke for each staff, from the top line of its group's first staff drawn so far.
    const int half = std::max(1, painter->Scale(91)) / 2;
    const int fromRow[3] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(strokes[i].name, "Rectangle") << i;
        EXPECT_EQ(strokes[i].args[1], rows[fromRow[i]].y - half) << i;
        EXPECT_EQ(strokes[i].args[3], rows[i].BottomLineY() + half) << i;
    }
}

TEST_F(LineDrawing, PartNamesFollowTheModeOnTheFirstAndLaterLines) {
    // Two columns that do not fit one line: the second line starts the part's second line.
    const int32_t narrow = 2 * kMargin + CSystem::kDefaultWidth + 100;
    auto shape = [](TColumnScore& m) {
        m.Staff(0)->SetName("Violin");
        m.Staff(0)->SetAbbreviation("Vl.");
        m.Staff(1)->SetOssiaPosition(1);
        m.Staff(2)->SetName("Cello");
        m.Staff(2)->SetAbbreviation("Vc.");
    };
    struct TName {
        int staff;
        const char* text;
        bool small;
    };
    struct TCase {
        int32_t mode;
        std::vector<TName> first;
        std::vector<TName> later;
    };
    const TCase cases[] = {
        {0, {{0, "Violin", false}, {2, "Cello", false}}, {{0, "Vl.", true}, {2, "Vc.", true}}},
        {1, {{0, "Violin", false}, {2, "Cello", false}}, {}},
        {2, {{0, "Vl.", true}, {2, "Vc.", true}}, {{0, "Vl.", true}, {2, "Vc.", true}}},
        {3, {{0, "Vl.", true}, {2, "Vc.", true}}, {}},
        {4, {{0, "1.", true}, {2, "2.", true}}, {{0, "1.", true}, {2, "2.", true}}},
        {5, {}, {}},
    };
    for (const TCase& c : cases) {
        Build(3, 2, narrow, shape);
        ASSERT_EQ(Page()->GetLineCount(), 2);
        for (int line = 0; line < 2; ++line) {
            model->doc.SetPrefInt(8240, 5);
            const TCalls base = Capture([&] { DrawLine(*painter, *Line(line), nullptr, nullptr); });
            model->doc.SetPrefInt(8240, c.mode);
            const TCalls drawn = Capture([&] { DrawLine(*painter, *Line(line), nullptr, nullptr); });
            const int32_t x = kMargin + Line(line)->GetPartNameOffset();
            const TCalls expected = Capture([&] {
                for (const TName& name : line == 0 ? c.first : c.later)
                    painter->DrawPartName(Line(line)->FindStaffEntry(model->Staff(name.staff)), name.text, x,
                                          name.small);
            });
            const std::string label = "mode " + std::to_string(c.mode) + " line " + std::to_string(line);
            if (expected.empty()) {
                EXPECT_EQ(drawn.size(), base.size()) << label;
            } else {
                ExpectSameCalls(InsertedBlock(base, drawn), expected, label);
            }
        }
    }
}

// A staff's label is its own: a staff with a name of its own but no abbreviation shows that name
// where abbreviations stand (a tuba beside abbreviated parts stays labelled) rather than its
// instrument template's abbreviation; a staff with no texts of its own shows the template's.
TEST_F(LineDrawing, ALabelNeverBorrowsTheTemplatesAbbreviationForAStaffNamedByItsOwnText) {
    struct TCase {
        const char* name;
        const char* abbreviation;
        const char* shown;  // in "abbreviations only"; empty: nothing
    };
    const TCase cases[] = {
        {"", "", "Gr. Pno."},
        {"Tuba", "", "Tuba"},
        {"Violin", "Vl.", "Vl."},
        {"", "Vl.", "Vl."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.abbreviation);
        Build(1, 1, 60000, [&](TColumnScore& m) {
            CInstrumentTemplateTable table{CInstrumentTemplateTable::TEmpty{}};
            TInstrumentTemplate* piano = table.GetTemplate(table.AddTemplate());
            piano->SetName("Grand Piano");
            piano->SetAbbreviation("Gr. Pno.");
            m.doc.GetScore()->SetInstrumentTemplates(table);
            m.Staff(0)->SetName(c.name);
            m.Staff(0)->SetAbbreviation(c.abbreviation);
        });
        model->doc.SetPrefInt(8240, 2);
        std::vector<std::string> labels;
        for (const TDcCall& call : Capture([&] { DrawLine(*painter, *Line(), nullptr, nullptr); })) {
            if (call.name == "TextOut" && call.text != "1") labels.push_back(call.text);  // not the measure number
        }
        EXPECT_EQ(labels, std::string(c.shown).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.shown});
    }
}

// Wherever the line puts its part names, a name ends left of the staff's start and of a brace
// there: never over the clef.
TEST_F(LineDrawing, APartNameNeverReachesTheStaff) {
    for (const int32_t offset : {0, 2000, -400000}) {
        SCOPED_TRACE(offset);
        Build(2, 1, 60000, [&](TColumnScore& m) {
            m.Column(0)->SetParam(3, offset);
            m.Staff(0)->SetName("Violoncello");
            m.Staff(1)->SetName("Contrabass");
        });
        model->doc.SetPrefInt(8240, 1);
        const int64_t staffStart = painter->GetPages()[0].left + kMargin + Line()->GetLeftIndent();
        int names = 0;
        for (const TDcCall& call : Capture([&] { DrawLine(*painter, *Line(), nullptr, nullptr); })) {
            if (call.name != "TextOut" || (call.text != "Violoncello" && call.text != "Contrabass")) continue;
            ++names;
            const int64_t right = call.args[0] + int64_t(call.text.size()) * CRecordingDC::Advance(call.font.height);
            EXPECT_LT(right, staffStart) << call.text;
            if (offset == -400000) EXPECT_EQ(call.args[0], painter->GetPages()[0].left + kMargin + offset);
        }
        EXPECT_EQ(names, 2);
    }
}

TEST_F(LineDrawing, APageDrawsEverySymbolOnceThroughItsRecord) {
    Build(2, 2);
    const TCalls base = DrawPage();
    auto* breath = new CBreathChunk(uint32_t(model->doc.GetIdCounter().Next()));
    model->Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(breath));
    auto* rehearsal = new CRehearsalChunk(uint32_t(model->doc.GetIdCounter().Next()), 2);
    model->Measure(1, 1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(rehearsal));
    Line()->Relayout(false);
    ASSERT_EQ(Entry(0)->GetChunkRecords().size(), 1u);
    ASSERT_EQ(Entry(1)->GetChunkRecords().size(), 1u);

    const TCalls block = InsertedBlock(base, DrawPage());
    CScoreChunkDrawer drawer(*painter);
    CHitRectPool* pool = pages->GetPools().chunks;
    const TCalls expected = Capture([&] {
        for (int i = 0; i < 2; ++i) {
            painter->SetCurrentStaff(Entry(i));
            painter->ResetRunningX();
            TChunkHitRect* rect = pool->Get(Entry(i)->GetChunkRecords()[0]);
            rect->chunk->Draw(drawer, rect, kColorBlack, 0);
        }
    });
    ExpectSameCalls(block, expected);
}

TEST_F(LineDrawing, TheMeasureDrawsItsStaffLinesAndFurnitureAtItsX) {
    Build(1, 2);
    CMeasure* measure = model->Measure(1, 0);
    CSystem* column = model->Column(1);
    struct TCase {
        const char* name;
        uint32_t flags;
        bool flagA;
        int32_t multiRest;
        bool highlighted;
    };
    const TCase cases[] = {
        {"plain", kColorFull, false, 0, false},
        {"preselected", kColorFull, true, 0, true},
        {"preselected in black", kColorBlack, true, 0, false},
        {"multi-rest", kColorFull, false, 12, false},
    };
    CScoreChunkDrawer drawer(*painter);
    for (const TCase& c : cases) {
        if (c.flagA)
            measure->SetFlagA();
        else
            measure->ClearFlagA();
        column->SetMultiRestCount(c.multiRest);
        const TCalls drawn = Capture([&] {
            painter->SetCurrentStaff(Entry(0));
            measure->Draw(drawer, c.flags);
        });
        const TCalls expected = Capture([&] {
            painter->SetCurrentStaff(Entry(0));
            painter->DrawStaffLines(5, 0x8000, 0, column->GetLaidOutWidth(), false, c.highlighted, false,
                                    false);
            if (c.multiRest != 0)
                painter->DrawMultiRest(measure->GetContentStart() + measure->GetContentWidth() / 2,
                                       c.multiRest);
        });
        ExpectSameCalls(drawn, expected, c.name);
    }
}

TEST_F(LineDrawing, PageNumbersFollowTheDocumentsPreferences) {
    // One line of one staff per page: two pages.
    pageHeight = 2 * kMargin + 3000 + 2400 + 100;
    struct TCase {
        int32_t pages, alignment, bottom, first;
        // Per page: -2 no number, else the alignment drawn; the number is page + first.
        int expected[2];
        bool atTop;
    };
    const TCase cases[] = {
        {0, 0, 0, 1, {-1, -1}, true}, {1, 2, 1, 1, {-2, 0}, false},
        {0, 1, 1, 5, {1, 1}, false},  {0, 3, 1, 1, {-1, 1}, false},  // page 1 is a left-hand page
        {0, 4, 1, 1, {1, -1}, false}, {2, 0, 0, 1, {-2, -2}, true},
    };
    for (const TCase& c : cases) {
        Build(1, 2, 2 * kMargin + CSystem::kDefaultWidth + 100);
        ASSERT_EQ(pages->GetPageCount(), 2);
        model->doc.SetPrefInt(8244, 2);
        const TCalls base[2] = {DrawPage(), Capture([&] { ::DrawPage(*painter, *Page(1), nullptr, nullptr); })};
        model->doc.SetPrefInt(8244, c.pages);
        model->doc.SetPrefInt(8245, c.alignment);
        model->doc.SetPrefInt(8246, c.bottom);
        model->doc.SetPrefInt(8300, c.first);
        for (int n = 0; n < 2; ++n) {
            const std::string label = "case " + std::to_string(c.pages) + "/" + std::to_string(c.alignment) +
                                      " page " + std::to_string(n);
            const TCalls drawn = Capture([&] { ::DrawPage(*painter, *Page(n), nullptr, nullptr); });
            if (c.expected[n] == -2) {
                EXPECT_EQ(drawn.size(), base[n].size()) << label;
                continue;
            }
            const CPageFormat& f = Page(n)->GetFormat();
            const TCalls expected = Capture([&] {
                painter->DrawPageNumber(n, c.atTop, c.atTop ? f.topMargin : f.bottomMargin, f.leftMargin,
                                        f.rightMargin, c.expected[n], n + c.first);
            });
            ExpectSameCalls(InsertedBlock(base[n], drawn), expected, label);
        }
    }
}

TEST_F(LineDrawing, TheTitleNamesThePartOnlyInAScoreOfSeveralParts) {
    struct TCase {
        const char* name;
        const char* partName;
        bool secondPart;
        const char* title;
    };
    const TCase cases[] = {
        {"one part", "Piano", false, "Sonata"},
        {"two parts", "Piano", true, "Sonata - Piano"},
        {"two parts, no part name", "", true, "Sonata"},
    };
    for (const TCase& c : cases) {
        Build(1, 1, 60000, [&](TColumnScore& m) {
            m.part->SetParam(0, 1);
            m.part->SetParam(1, 1);
            m.part->SetParam(2, 300);
            m.part->SetParam(3, 200);
            m.part->SetName(c.partName);
            CScore* score = m.doc.GetScore();
            score->SetTitle("Sonata");
            score->SetSubtitle("Op. 1");
            if (c.secondPart) {
                auto other = std::make_unique<CPart>(m.doc.GetIdCounter().Next());
                other->InitEmpty(score);
                score->AppendPart(std::move(other));
            }
        });
        const TCalls drawn = DrawPage();
        const TCalls expected = Capture([&] {
            painter->SelectPage(Page());
            painter->DrawPageHeaderCentered(CLayoutPage::kTitleRoom + 300, c.title);
            painter->DrawPageHeaderRight(CLayoutPage::kTitleRoom + CLayoutPage::kSubtitleRoom + 200, "Op. 1");
        });
        ASSERT_GE(drawn.size(), expected.size()) << c.name;
        ExpectSameCalls(TCalls(drawn.begin(), drawn.begin() + long(expected.size())), expected, c.name);
    }
}

TEST_F(LineDrawing, ColourFlagsFollowTheEditor) {
    Build(2, 1);
    CTestEditor editor;
    editor.active = Entry(0);
    struct TCase {
        const char* name;
        bool withEditor, image, allStaves, active, forRecords;
        uint32_t mode;
        uint32_t flags;
    };
    const TCase cases[] = {
        {"printing", false, false, false, true, true, 0, kColorBlack},
        {"image mode", true, true, false, true, true, 0, kColorBlack},
        {"all staves", true, false, true, true, true, 0, kColorBlack},
        {"active staff", true, false, false, true, false, IEditorQueries::kModeText, kColorFull},
        {"active staff's symbols in text mode", true, false, false, true, true, IEditorQueries::kModeText,
         kColorFull | 4096},
        {"other staff's symbols in the second mode", true, false, false, false, true,
         IEditorQueries::kModeSecond, 8192},
    };
    for (const TCase& c : cases) {
        editor.image = c.image;
        editor.allStaves = c.allStaves;
        editor.mode = c.mode;
        const CLayoutStaffEntry* entry = Entry(c.active ? 0 : 1);
        EXPECT_EQ(EntryDrawFlags(*painter, *entry, c.withEditor ? &editor : nullptr, c.forRecords), c.flags)
            << c.name;
    }
}

TEST_F(LineDrawing, InTextModeTheCurrentStaffShowsItsHandlesAndLinks) {
    Build(2, 1);
    auto* breath = new CBreathChunk(uint32_t(model->doc.GetIdCounter().Next()));
    model->Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(breath));
    auto* rehearsal = new CRehearsalChunk(uint32_t(model->doc.GetIdCounter().Next()), 2);
    rehearsal->SetPosition(4000);
    model->Measure(0, 0)->AdoptChunk(std::unique_ptr<CMeasureChunk>(rehearsal));
    Line()->Relayout(false);
    // The breath's and the rehearsal mark's handles, linked; the barlines' own stay unlinked.
    const std::vector<int32_t>& handles = Entry(0)->GetHandleRecords();
    CLayoutRecordPool* pool = pages->GetPools().handles;
    std::vector<int32_t> linked;
    for (int32_t index : handles) {
        if (pool->Get(index)->chunk == breath || pool->Get(index)->chunk == rehearsal) linked.push_back(index);
    }
    ASSERT_EQ(linked.size(), 2u);
    ASSERT_GT(handles.size(), 2u);
    pool->Get(linked[0])->LinkTo(linked[1]);

    CTestEditor editor;
    editor.page = Page();
    editor.line = Line();
    editor.entry = Entry(0);
    const TCalls base = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    editor.mode = IEditorQueries::kModeText;
    // The link lines join the points where the handles were drawn last.
    Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    const TCalls drawn = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    auto onEntry = [&](const std::function<void(TLayoutRecord&)>& draw, const std::vector<int32_t>& records) {
        return Capture([&] {
            painter->SetCurrentStaff(Entry(0));
            painter->ResetRunningX();
            for (int32_t index : records) draw(*pool->Get(index));
        });
    };
    const TCalls links = onEntry([&](TLayoutRecord& a) { painter->DrawLinkLine(a); }, linked);
    const TCalls squares = onEntry([&](TLayoutRecord& a) { painter->DrawHandle(a); }, handles);
    ASSERT_EQ(links.size(), 4u);  // two lines, each a move and a line
    ASSERT_EQ(squares.size(), handles.size());
    painter->SetCurrentStaff(Entry(0));
    const TLayoutRecord& first = *pool->Get(handles[0]);
    const int64_t x = painter->GetCurrentRowRecord()->x + first.x;
    const int64_t y = painter->PitchToY(first.y);
    EXPECT_EQ(squares[0].args, (std::vector<int64_t>{x - 2, y - 2, x + 3, y + 3}));
    ExpectInsertions(base, drawn, {links, squares});
}

// A handle's x counts from its staff's start, whether the handles are built when the line is laid out
// or by the current staff as it is prepared for drawing, when the staff knows where it starts on the page.
TEST_F(LineDrawing, HandlesCountFromTheStaffsStartWhenBuiltBeforeAndForDrawing) {
    Build(1, 2);
    CUndoTransaction direct(&model->doc, nullptr, &model->doc.GetIdCounter());
    CLongPedalChunkData* pedal = CLongPedalChunkData::CreatePedalLine(
        &direct, CLongPedalChunkData::kKindChanges, model->Measure(0, 0), 0x2000, model->Measure(1, 0), 0x6000);
    ASSERT_NE(pedal, nullptr);
    model->Staff(0)->RebuildLongChunks();
    CLayoutRecordPool* pool = pages->GetPools().handles;
    const CLongPedalStepChunk* first = pedal->GetSteps().front();
    auto stepXs = [&] {
        std::vector<int32_t> xs;
        for (int32_t index : Entry(0)->GetHandleRecords()) {
            const TLayoutRecord* record = pool->Get(index);
            if (std::find(pedal->GetSteps().begin(), pedal->GetSteps().end(), record->chunk) != pedal->GetSteps().end())
                xs.push_back(record->x);
        }
        return xs;
    };
    const CMeasure* measure = model->Measure(0, 0);
    const int32_t firstX =
        measure->GetContentStart() + int32_t(std::trunc(measure->GetContentWidth() * first->GetPosition() / 32768.0));

    Line()->Relayout(false);
    const std::vector<int32_t> laidOut = stepXs();
    ASSERT_EQ(laidOut.size(), 4u);
    EXPECT_EQ(laidOut[0], firstX);

    CTestEditor editor;
    editor.page = Page();
    editor.line = Line();
    editor.entry = Entry(0);
    editor.mode = IEditorQueries::kModeText;
    Entry(0)->ClearHandles();
    const TCalls drawn = Capture([&] {
        PreparePageForDrawing(*painter, *Page(), &editor);
        ::DrawPage(*painter, *Page(), &editor, nullptr);
    });
    ASSERT_GT(Entry(0)->GetXOrigin(), kMargin - 1);
    EXPECT_EQ(stepXs(), laidOut);
    // Drawn where the staff's row starts plus the handle's x.
    painter->SetCurrentStaff(Entry(0));
    const int64_t x = painter->GetCurrentRowRecord()->x + firstX;
    const bool squareAtX = std::any_of(drawn.begin(), drawn.end(), [x](const TDcCall& call) {
        return call.name == "Rectangle" && call.args.size() == 4 && call.args[0] == x - 2 && call.args[2] == x + 3;
    });
    EXPECT_TRUE(squareAtX);

    // Laid out again once the staff knows its start.
    Line()->Relayout(false);
    EXPECT_EQ(stepXs(), laidOut);
}

// Drawing reads the chunks and changes none: records the layout left unbuilt are built when the
// page is prepared for drawing, not by the draw, and the page then draws as it did when laid out.
TEST_F(LineDrawing, DrawingChangesNoChunkAndPreparingBuildsWhatItReads) {
    Build(1, 2);
    CUndoTransaction direct(&model->doc, nullptr, &model->doc.GetIdCounter());
    CLongPedalChunkData* pedal =
        CLongPedalChunkData::CreatePedalLine(&direct, CLongPedalChunkData::kKindChanges, model->Measure(0, 0),
                                             0x2000, model->Measure(1, 0), 0x6000);
    ASSERT_NE(pedal, nullptr);
    model->Staff(0)->RebuildLongChunks();
    Line()->Relayout(false);
    CTestEditor editor;
    editor.page = Page();
    editor.line = Line();
    editor.entry = Entry(0);
    editor.mode = IEditorQueries::kModeText;
    const TCalls laidOut = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });

    std::vector<const CChunk*> chunks(pedal->GetSteps().begin(), pedal->GetSteps().end());
    for (int c = 0; c < 2; ++c) {
        for (bool start : {true, false}) {
            if (const CChunk* barline = model->Column(c)->GetBarline(start)) chunks.push_back(barline);
        }
    }
    // Each chunk's hit rectangles and handle records, as the layout hangs them on it.
    auto links = [&] {
        std::vector<std::vector<int32_t>> lists;
        for (const CChunk* chunk : chunks) {
            lists.push_back(chunk->GetHitRectIndices());
            lists.push_back(chunk->GetLayoutRecordIndices());
        }
        return lists;
    };
    const auto built = links();
    Entry(0)->ClearAllRecords();
    const auto cleared = links();
    ASSERT_NE(cleared, built);

    Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    EXPECT_EQ(links(), cleared);
    EXPECT_FALSE(Entry(0)->AreChunkRecordsBuilt());
    EXPECT_FALSE(Entry(0)->AreHandlesBuilt());

    const TCalls prepared = Capture([&] {
        PreparePageForDrawing(*painter, *Page(), &editor);
        ::DrawPage(*painter, *Page(), &editor, nullptr);
    });
    EXPECT_TRUE(Entry(0)->AreChunkRecordsBuilt());
    EXPECT_TRUE(Entry(0)->AreHandlesBuilt());
    ExpectSameCalls(prepared, laidOut);
    // Drawing what is built changes nothing either.
    const auto prepLinks = links();
    Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    EXPECT_EQ(links(), prepLinks);
}

// A jump's handle is keyed like the other symbols' handles (class 3, drag kind 0). Dragging it moves the
// jump by the distance dragged, and after the layout the editor finds the handle again by that key.
TEST_F(LineDrawing, DraggingAJumpsHandleMovesTheJumpWhereItsKeyFindsItAgain) {
    Build(1, 2);
    CBarlineChunk* barline = model->Column(1)->GetBarline(true);
    CJumpChunk* jump =
        barline->AddJump(std::make_unique<CJumpChunk>(uint32_t(model->doc.GetIdCounter().Next()), CJumpChunk::kSegno));
    Line()->Relayout(false);
    // Drawn once: the staff knows where it starts on the page.
    DrawPage();
    const TLayoutRecord::TInfo key{jump->GetLinkId(), 3, 0};
    TLayoutRecord* handle = Entry(0)->FindHandleEqual(key);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->chunk, jump);
    const int32_t barlineX = model->Column(0)->GetLaidOutWidth();
    EXPECT_EQ(handle->x, barlineX);
    EXPECT_EQ(handle->y, CJumpChunk::kDefaultVerticalPosition);

    // The mouse moves from the handle, on the page, 600 right and two steps up.
    const int32_t origin = Entry(0)->GetXOrigin();
    handle->DragSelectionOrTo(origin + handle->x + 600, handle->y + 512, nullptr);
    EXPECT_EQ(jump->GetXOffset(), 600);
    EXPECT_EQ(jump->GetVerticalPosition(), CJumpChunk::kDefaultVerticalPosition + 512);

    Line()->Relayout(false);
    handle = Entry(0)->FindHandleEqual(key);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->chunk, jump);
    EXPECT_EQ(handle->x, barlineX + 600);
    EXPECT_EQ(handle->y, CJumpChunk::kDefaultVerticalPosition + 512);
}

TEST_F(LineDrawing, TheEditorsCurrentLineIsTintedAndGuided) {
    Build(2, 1);
    CTestEditor editor;
    editor.page = Page();
    editor.line = Line();
    const TCalls base = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    editor.tint = editor.guides = true;
    const TCalls drawn = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    const TCalls expected = Capture([&] {
        painter->DrawStaffRangeTint(Entry(0), Entry(1));
        painter->DrawStaffSpacingGuides(Entry(0), Entry(1));
    });
    ExpectSameCalls(InsertedBlock(base, drawn), expected);
    // Not on another page's editor.
    editor.page = nullptr;
    EXPECT_EQ(Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); }).size(), base.size());
}

TEST_F(LineDrawing, TheTempoCurveIsDrawnOnceFromTheFirstRegularStaff) {
    Build(3, 2, 60000, [](TColumnScore& m) { m.Staff(0)->SetOssiaPosition(1); });
    CTestEditor editor;
    const TCalls base = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    editor.tempo = true;
    const TCalls drawn = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    CLayoutStaffEntry* regular = Line()->GetRegularStaffEntry(0);
    ASSERT_NE(regular, Entry(0));
    const TCalls expected = Capture(
        [&] { DrawTempoCurve(*painter, *regular, Line()->GetColumns(), Line()->GetFirstColumnSystem()); });
    ExpectSameCalls(InsertedBlock(base, drawn), expected);
}

TEST_F(LineDrawing, TheServicesDrawThePagesThatMeetTheClip) {
    Build(2, 2);
    CPageLayoutServices services;
    const TRect page = painter->GetPageRect(0);
    const TRect outside{page.right + 10, page.top, page.right + 500, page.bottom};
    EXPECT_TRUE(Capture([&] { services.DrawPages(*model->part, painter.get(), outside); }).empty());
    const TRect clip{page.left, page.top, page.left + 20000, page.bottom};
    const TCalls drawn = Capture([&] { services.DrawPages(*model->part, painter.get(), clip); });
    ExpectSameCalls(drawn, Capture([&] { ::DrawPage(*painter, *Page(), nullptr, &clip); }));
}

TEST_F(LineDrawing, APageImageFillsItsInkRunsInsideTheClip) {
    Build(1, 1);
    CMonoBitmap bitmap(6, 2);
    for (int x : {1, 2, 4}) bitmap.SetPixel(x, 0, true);
    bitmap.SetPixel(5, 1, true);
    const TRect page = painter->GetPageRect(0);
    struct TCase {
        const char* name;
        TRect clip;
        std::vector<std::vector<int64_t>> runs;  // left, top, right, bottom
    };
    const int64_t l = page.left, t = page.top;
    const TCase cases[] = {
        {"whole", page, {{l + 1, t, l + 3, t + 1}, {l + 4, t, l + 5, t + 1}, {l + 5, t + 1, l + 6, t + 2}}},
        {"cut at the left and top",
         {page.left + 2, page.top + 1, page.right, page.bottom},
         {{l + 5, t + 1, l + 6, t + 2}}},
        {"cut through a run",
         {page.left + 2, page.top, page.left + 5, page.top + 1},
         {{l + 2, t, l + 3, t + 1}, {l + 4, t, l + 5, t + 1}}},
        {"outside", {page.right + 1, page.top, page.right + 50, page.bottom}, {}},
    };
    for (const TCase& c : cases) {
        std::vector<std::vector<int64_t>> runs;
        for (const TDcCall& call : Capture([&] { painter->DrawPageImage(0, bitmap, c.clip); })) {
            EXPECT_EQ(call.name, "FillSolidRect") << c.name;
            runs.push_back(std::vector<int64_t>(call.args.begin(), call.args.begin() + 4));
        }
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}

TEST_F(LineDrawing, FinishingThePageLinesSpreadsTheNextColumnsParameters) {
    // Two columns on the first line, the third on the second.
    Build(1, 3, 2 * kMargin + 2 * CSystem::kDefaultWidth + 100);
    ASSERT_EQ(Page()->GetLineCount(), 2);
    ASSERT_EQ(Line(0)->GetColumnCount(), 2);
    CPageLayoutServices services;
    model->doc.GetScore()->AttachLayout(&services);
    model->Column(2)->SetParam(CLayoutLine::kParamStaffMargin, 777);
    model->doc.GetScore()->FinishPageLines(nullptr);
    EXPECT_EQ(model->Column(1)->GetParam(CLayoutLine::kParamStaffMargin), 777);
    EXPECT_NE(model->Column(0)->GetParam(CLayoutLine::kParamStaffMargin), 777);
    model->doc.GetScore()->AttachLayout(nullptr);
}

// With the staff handles shown, the current line draws a triangle at its left edge for every staff
// and keeps where it drew it, so a click there finds the staff.
TEST_F(LineDrawing, TheCurrentLineDrawsItsStaffHandlesWhereAClickFindsThem) {
    Build(2, 2);
    CTestEditor editor;
    editor.page = Page();
    editor.line = Line();
    const TCalls base = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });
    editor.staffHandles = true;
    const TCalls drawn = Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); });

    const CLineStaffHandles& handles = Line()->GetStaffHandles();
    ASSERT_EQ(handles.GetIndices().size(), 2u);
    TCalls triangles;
    for (const TDcCall& call : drawn) {
        if (call.name == "Polygon") triangles.push_back(call);
    }
    ASSERT_EQ(triangles.size(), 2u);
    painter->SetCurrentStaff(Entry(0));
    for (size_t i = 0; i < triangles.size(); ++i) {
        const TStaffHandle* handle = handles.Get(handles.GetIndices()[i]);
        const int64_t x = painter->Scale(painter->GetRunningX() + Line()->GetLeftIndent() + handle->x);
        const int64_t y = painter->GetCurrentRowRecord()->y + painter->Scale(handle->y);
        EXPECT_EQ(triangles[i].args, (std::vector<int64_t>{x - 10, y - 7, x - 3, y, x - 10, y + 7})) << i;
        EXPECT_EQ(Line()->FindHandleAt(int32_t(x - 5), int32_t(y)), handle) << i;
    }
    EXPECT_EQ(drawn.size(), base.size() + 2);
    // Another line than the editor's draws none.
    editor.line = nullptr;
    EXPECT_EQ(Capture([&] { ::DrawPage(*painter, *Page(), &editor, nullptr); }).size(), base.size());
}

}  // namespace

// The lyrics of a line run under every mark below its notes, a fermata's included; marks above
// leave them on their line.
TEST_F(LineDrawing, LyricsPassUnderTheMarksBelowTheLinesNotes) {
    // Two quarters a step under the staff singing "la" and "lo", the first with the fermata; the y
    // of "la" as drawn.
    const auto lyricY = [&](int fermata) {
        Build(1, 1, 60000, [&](TColumnScore& score) {
            CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
            CMeasure* measure = score.Measure(0, 0);
            for (int i = 0; i < 2; ++i) {
                auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x1000 * (i + 1));
                auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
                CNoteChunk::InsertOnStem(&direct, stem, 0x87FFE);
                if (i == 0) stem->SetFermata(fermata);
                event->SetLyric(CLyricSyllable(i == 0 ? "la" : "lo", ' ', 0), 0);
            }
            measure->UpdateVerseCount();
        });
        int64_t y = INT64_MIN;
        for (const TDcCall& call : DrawPage()) {
            if (call.name == "TextOut" && call.text == "la" && call.args.size() >= 2) y = call.args[1];
        }
        return y;
    };
    const int64_t plain = lyricY(0);
    ASSERT_NE(plain, INT64_MIN);
    EXPECT_EQ(lyricY(-1), plain);
    // The fermata under the first note's head takes the lyrics' line: they go two steps or more lower.
    EXPECT_GE(lyricY(1) - plain, painter->GetStaffSpace());
}

// Lyrics under a staff stay clear of what stands over the staff below them: the next line's
// ending bracket, or the next staff of their own line. Room that suffices is left as it is.
TEST_F(LineDrawing, LyricsUnderAStaffKeepClearOfTheStaffBelow) {
    struct TCase {
        const char* name;
        int staves;
        int32_t roomBelow;  // every staff's room below (its room above is 1000)
        bool moves;         // whether the lower staff stands lower than the room alone puts it
    };
    const TCase cases[] = {
        {"an ending over the next line", 1, 500, true},
        {"the next staff of the line", 2, 500, true},
        {"room enough for both", 1, 9000, false},
    };
    // The painter draws in the score's own text styles, the lyric style's size among them.
    const CETextStyleMgr scoreStyles;
    styles = CTestStyleTable();
    for (int style = 0; style < scoreStyles.GetSize(); ++style) styles.Add(scoreStyles.GetAt(style).font.height);
    for (const TCase& c : cases) {
        // One column a line; "la" sung under the first staff of the first line, an ending over the
        // second line.
        Build(c.staves, 2, 2 * kMargin + CSystem::kDefaultWidth + 100, [&](TColumnScore& score) {
            CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
            for (int column = 0; column < 2; ++column) {
                for (CMeasure* measure : score.Column(column)->GetMeasures())
                    measure->SetParam(CMeasure::kParamRightPadding, c.roomBelow);
            }
            CMeasure* measure = score.Measure(0, 0);
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x1000);
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
            CNoteChunk::InsertOnStem(&direct, stem, 0x88004);
            event->SetLyric(CLyricSyllable("la", ' ', 0), 0);
            measure->UpdateVerseCount();
            score.Column(1)->GetBarline(true)->SetEndings(1);
        });
        ASSERT_EQ(Page()->GetLineCount(), 2) << c.name;
        for (int line = 0; line < 2; ++line) Line(line)->Relayout(false);
        const TCalls drawn = DrawPage();
        int64_t lyricBottom = INT64_MIN;
        for (const TDcCall& call : drawn) {
            // Drawn standing on its y.
            if (call.name == "TextOut" && call.text == "la") lyricBottom = call.args[1];
        }
        ASSERT_NE(lyricBottom, INT64_MIN) << c.name;
        // The top of what stands below the lyrics: the second staff's top line, or the ending's bar.
        CLayoutStaffEntry* below = c.staves == 2 ? Entry(1, 0) : Entry(0, 1);
        painter->SetCurrentStaff(below);
        const TPainterStaffRow* row = painter->GetCurrentRowRecord();
        ASSERT_NE(row, nullptr) << c.name;
        int64_t top = row->y;
        if (c.staves == 1) {
            const int high = (4 * row->y - 17 * row->space) / 4;
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const TDcCall& call) {
                return call.name == "Rectangle" && call.args[1] == high;
            })) << c.name << ": the ending is drawn";
            top = high;
        }
        EXPECT_LT(lyricBottom, top) << c.name;
        // Only the room between the staves grows, and only where it is short.
        EXPECT_EQ(below->GetSpaceAbove() > 1000, c.moves) << c.name << ": " << below->GetSpaceAbove();
        EXPECT_EQ(Entry(0, 0)->GetSpaceBelow(), c.roomBelow) << c.name;
    }
}

// Hairpins and lines with words set below the staff keep the line's lyrics under them: a hairpin
// below the staff, and an ottava bassa stacked under it as the editor stacks it, push the syllables
// down until their letters start below the lowest of those lines' ink; a line above the staff leaves
// them where they stand. The staff below, with little room of its own, moves down with them.
TEST_F(LineDrawing, LyricsPassUnderTheLinesSetBelowTheStaff) {
    constexpr int32_t kHairpinBase = 0x87FFA00;  // the highest base the editor gives a hairpin below
    constexpr int32_t kStackedOttavaBase = 0x87FF400;
    struct TCase {
        const char* name;
        bool hairpin;
        int32_t ottava;  // the ottava line's kind, 0 for none
        int32_t ottavaBase;
        bool moves;
    };
    const TCase cases[] = {
        {"nothing but the notes", false, 0, 0, false},
        {"a hairpin below", true, 0, 0, true},
        {"an ottava bassa stacked under a hairpin", true, CAll8ChunkData::kBassa, kStackedOttavaBase, true},
        {"an ottava alta above", false, CAll8ChunkData::kAlta, CAll8ChunkData::kAltaHeight, false},
    };
    // The painter draws in the score's own text styles, the lyric style's size among them.
    const CETextStyleMgr scoreStyles;
    styles = CTestStyleTable();
    for (int style = 0; style < scoreStyles.GetSize(); ++style) styles.Add(scoreStyles.GetAt(style).font.height);
    int64_t plain = INT64_MIN;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CLongChunkData*> lines;
        // Two quarters in the upper staff singing "la" and "lo", the lines over both.
        Build(2, 1, 60000, [&](TColumnScore& score) {
            CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
            for (CMeasure* measure : score.Column(0)->GetMeasures()) measure->SetParam(CMeasure::kParamRightPadding, 500);
            CMeasure* measure = score.Measure(0, 0);
            for (int i = 0; i < 2; ++i) {
                auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x1000 + 0x4000 * i);
                auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
                CNoteChunk::InsertOnStem(&direct, stem, 0x88002);
                event->SetLyric(CLyricSyllable(i == 0 ? "la" : "lo", ' ', 0), 0);
            }
            measure->UpdateVerseCount();
            if (c.hairpin) {
                auto* hairpin = CHairpinChunkData::CreateHairpin(&direct, measure, 0x800, measure, 0x6000, CDynamicsChunkData::kCrescendo);
                ASSERT_NE(hairpin, nullptr);
                hairpin->SetBasePosition(kHairpinBase);
                lines.push_back(hairpin);
            }
            if (c.ottava != 0) {
                auto* ottava = CAll8ChunkData::CreateOttava(&direct, measure, 0x800, measure, 0x6000, c.ottava);
                ASSERT_NE(ottava, nullptr);
                ottava->SetBasePosition(c.ottavaBase);
                lines.push_back(ottava);
            }
        });
        // The lines' segments made, the part is laid out again, as after an insertion.
        for (CLongChunkData* line : lines) line->LayoutSegments();
        CPageBreaker::Relayout(*model->part, false);
        painter->ResetLayout(4);
        pages->RegisterWithPainter(*painter);
        painter->FinishLayout();
        Line()->Relayout(false);
        // The letters of "la": drawn standing on their y, as high as the font.
        int64_t lyricTop = INT64_MIN;
        int64_t lyricBottom = INT64_MIN;
        for (const TDcCall& call : DrawPage()) {
            if (call.name != "TextOut" || call.text != "la") continue;
            lyricBottom = call.args[1];
            lyricTop = lyricBottom - std::abs(call.font.height);
        }
        ASSERT_NE(lyricTop, INT64_MIN);
        painter->SetCurrentStaff(Entry(1));
        ASSERT_NE(painter->GetCurrentRowRecord(), nullptr);
        EXPECT_LT(lyricBottom, painter->GetCurrentRowRecord()->y) << "the staff below";
        if (plain == INT64_MIN) plain = lyricTop;
        EXPECT_EQ(lyricTop > plain, c.moves) << lyricTop << " against " << plain;
        // Each line's segments drawn alone: their lowest point, lines and words.
        CScoreChunkDrawer drawer(*painter);
        int64_t lowestInk = INT64_MIN;
        for (int32_t index : Entry(0)->GetChunkRecords()) {
            const TChunkHitRect* rect = pages->GetPools().chunks->Get(index);
            if (rect == nullptr || dynamic_cast<const CLongChunk*>(rect->chunk) == nullptr) continue;
            const TCalls ink = Capture([&] {
                painter->SelectPage(Page());
                painter->SetCurrentStaff(Entry(0));
                painter->ResetRunningX();
                rect->chunk->Draw(drawer, rect, kColorBlack, 0);
            });
            for (const TDcCall& call : ink) {
                if ((call.name == "MoveTo" || call.name == "LineTo" || call.name == "TextOut") && call.args.size() >= 2)
                    lowestInk = std::max(lowestInk, call.args[1]);
            }
        }
        EXPECT_EQ(lowestInk != INT64_MIN, !lines.empty());
        EXPECT_GT(lyricTop, lowestInk);
    }
}
