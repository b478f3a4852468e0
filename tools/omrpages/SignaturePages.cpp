// Signature pages: every clef, key and time opening the lines and changing at the measures inside
// them, notes with every accidental on lines, spaces and ledger lines, laid out by the program's
// page layout and drawn by its painter. The truth holds each sign's box and code and each
// accidental's head.
#include "tools/omrpages/SignaturePages.h"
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
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/layout/LayoutTestStyles.h"
#include "fixtures/score/MeasureTestSupport.h"

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/qt/QtDC.h"
#include "platform/qt/QtFontLibrary.h"

namespace omrpages {
namespace {

using Entry = CLayoutStaffEntry;

// Must stay below 0x4800, where Fill puts the first note, or the new clef would no longer stand
// before both notes.
constexpr int32_t kInnerClefAt = 0x2C00;  // a clef change inside a measure, before its notes
// The top stave opens the barline and bracket groups, the bottom one closes them, and inner staves
// only belong to them. LayOut picks one of the three by stave index.
constexpr uint32_t kBracketTop = Entry::kBarlineGroup | Entry::kBarlineStart | Entry::kBracketGroup | Entry::kBracketStart;
constexpr uint32_t kBracketInner = Entry::kBarlineGroup | Entry::kBracketGroup;
constexpr uint32_t kBracketBottom = Entry::kBarlineGroup | Entry::kBarlineEnd | Entry::kBracketGroup | Entry::kBracketEnd;

// Keys as count * sign (sharps positive): sharps and flats alternate, C major between them.
constexpr int kKeys[15] = {1, -2, 3, -4, 5, -6, 7, 0, -1, 2, -3, 4, -5, 6, -7};
// Times as numerator and beat value; beat value 0: common (4) and cut (2) time.
constexpr int kTimes[12][2] = {{2, 4}, {3, 8}, {5, 4}, {6, 8}, {4, 0}, {9, 8}, {3, 4}, {12, 8}, {2, 2}, {3, 16}, {2, 0}, {4, 4}};
// Clefs of the lines in turn: treble, bass, C on lines 3, 4 and 2.
constexpr int kClefs[5] = {1, 2, 4, 5, 3};
// Codes as SetAccidental takes them. None may be 0, because SignsOf reads 0 as a note without an
// accidental and skips it.
constexpr uint8_t kAccidentals[5] = {128, 32, 8, 192, 48};

// perLine is a divisor in ClefAt and LayOut, so it must not be 0. ClefAt also relies on the layout
// breaking lines after exactly that many columns.
struct TSignaturePlan {
    std::string title;
    int staves = 1;
    int columns = 18;
    int perLine = 3;
};

// The signature page kinds and their plans.
struct TKindPlan {
    const char* kind;
    TSignaturePlan plan;
};
const TKindPlan kPlans[] = {
    {"keys", {"Keys", 1, 18, 3}},
    {"keys2", {"Keys in Two Staves", 2, 8, 2}},
    {"keys3", {"Keys in Three Staves", 3, 6, 2}},
    {"keys4", {"Keys in Four Staves", 4, 4, 2}},
    {"keys5", {"Keys in Five Staves", 5, 6, 2}},
};

// Leaves `plan` untouched when the kind is unknown.
bool PlanOf(const std::string& kind, TSignaturePlan& plan) {
    for (const TKindPlan& entry : kPlans) {
        if (kind == entry.kind) {
            plan = entry.plan;
            return true;
        }
    }
    return false;
}

int KeyCode(int key) { return key == 0 ? 0 : key > 0 ? (key | 0x100) : (-key | 0x200); }

// Builds the music, lays it out and paints it once, all in the constructor, so Pages and Painter
// are ready as soon as the object exists. The plan is held by reference and must outlive the
// object.
class CSignatureScore {
public:
    // The random seed depends on the plan alone: 18 columns and one stave give 18 * 977 + 1 =
    // 17587. The resolution plays no part, so a kind has the same notes at every dpi.
    CSignatureScore(const TSignaturePlan& plan, int dpi)
        : m_plan(plan), m_score(plan.staves, plan.columns), m_random(unsigned(plan.columns * 977 + plan.staves)) {
        m_styles.Add(-12, "Times New Roman");
        m_styles.Add(-11, "Times New Roman");
        m_styles.Add(-24, "Times New Roman");
        m_styles.Add(-10, "Times New Roman");
        m_styles.Add(-10, "Times New Roman");
        m_score.doc.SetPrefInt(kPrefMeasureNumbers, 0);
        // Document and zoom have to be set before LayOut, which already paints with this painter.
        m_painter.SetDocument(&m_score.doc);
        m_painter.SetZoom(ZoomOf(dpi));
        BuildMusic();
        LayOut();
    }
    // m_services is declared after m_score and so is destroyed before it. Detaching here keeps the
    // score from holding a pointer to services that are gone.
    ~CSignatureScore() { m_score.doc.GetScore()->AttachLayout(nullptr); }
    CSignatureScore(const CSignatureScore&) = delete;
    CSignatureScore& operator=(const CSignatureScore&) = delete;

    CPartPages* Pages() const { return m_pages; }
    CScorePainter& Painter() { return m_painter; }
    // Compares by pointer, so only this score's own columns are found; -1 for others.
    int ColumnOf(const CSystem* column) const {
        for (int c = 0; c < m_plan.columns; ++c)
            if (m_score.Column(c) == column) return c;
        return -1;
    }
    // The clef of stave s at the start of column c.
    int ClefAt(int c, int s) const {
        const int line = c / m_plan.perLine;
        return kClefs[(line + s) % 5];
    }
    int KeyAt(int c, int s) const { return KeyCode(kKeys[(c + 4 * s) % 15]); }
    int TimeAt(int c) const { return kTimes[c % 12][0] * 256 + kTimes[c % 12][1]; }

private:
    // Both ends are included. The C++ standard fixes the generator's numbers but not how this
    // distribution maps them, so another standard library may give other notes.
    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    // Signatures go into all measures first, notes in a second pass. The order of that pass,
    // column by column and then stave by stave, decides which note gets which random number, so
    // changing it changes the pages.
    void BuildMusic() {
        CUndoTransaction direct(nullptr, nullptr, &m_score.doc.GetIdCounter());
        for (int c = 0; c < m_plan.columns; ++c) {
            for (int s = 0; s < m_plan.staves; ++s) {
                CMeasure* measure = m_score.Measure(c, s);
                // The first measure has its start clef changed; later lines get a clef inserted at
                // position 0. With three columns to a line, column 1 also changes to ClefAt(3) =
                // 2, the clef column 3 then opens with. Column 16 of 18 gets no change, since 16 +
                // 2 is past the last column.
                if (c == 0) measure->ChangeStartClefKind(&direct, ClefAt(c, s));
                else if (c % m_plan.perLine == 0) InsertClef(direct, measure, 0, ClefAt(c, s));
                // One stave's clef changes inside the second measure of each line, to the next
                // line's clef, which the line after it repeats at its start.
                if (m_plan.staves == 1 && c % m_plan.perLine == 1 && c + m_plan.perLine - 1 < m_plan.columns)
                    InsertClef(direct, measure, kInnerClefAt, ClefAt(c + m_plan.perLine - 1, s));
                // Staves of one column have different keys: in column 0, stave 0 has one sharp and
                // stave 1 takes kKeys[4], five sharps. Column 1 of stave 0 is -2, passed on as
                // count 2 and flats.
                const int key = kKeys[(c + 4 * s) % 15];
                measure->SetKeySignature(&direct, std::abs(key),
                                         key >= 0 ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats, false);
            }
            // Set on the column, so all its staves share the time. After twelve columns the times
            // start again: column 12 is 2/4 like column 0.
            m_score.Column(c)->SetTimeSignature(&direct, kTimes[c % 12][0], kTimes[c % 12][1]);
        }
        for (int c = 0; c < m_plan.columns; ++c)
            for (int s = 0; s < m_plan.staves; ++s) Fill(direct, c, s);
    }

    // BuildMusic works from left to right, so the previous measure's end clef is already settled
    // when it is read here. The relinking comes after the change of kind and gets null when there
    // is no measure before.
    void InsertClef(CUndoTransaction& direct, CMeasure* measure, int32_t position, int kind) {
        CClefChunk* clef = CClefChunk::InsertClef(&direct, measure, position, m_score.doc.GetIdCounter().Next());
        if (clef == nullptr) return;
        clef->ChangeKind(&direct, kind);
        const CMeasure* previous = measure->GetPreviousMeasure();
        measure->RelinkClefs(previous != nullptr ? previous->GetEndClef() : nullptr);
    }

    // Two single heads in the measure's second half, each with an accidental in turn, from the
    // fourth ledger line below to the fourth above.
    void Fill(CUndoTransaction& direct, int column, int staff) {
        CMeasure* measure = m_score.Measure(column, staff);
        for (int i = 0; i < 2; ++i) {
            // The two events stand at 0x4800 and 0x6200.
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x4800 + i * 0x1A00);
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
            // One step is half a staff space, so the range covers lines and spaces alike.
            const int position = Uniform(120, 144);
            // The low 16 bits hold 0x8000 plus the steps above the bottom line, negative below it:
            // eight steps below gives 0x7FF8. SignsOf takes the position back out of the same
            // bits.
            CNoteChunk* note = CNoteChunk::InsertOnStem(&direct, stem, 0x88000 + (position - kBottomLine));
            // The two notes of a measure get neighbouring codes: column 0 of stave 0 has 128 and
            // 32, column 1 has 8 and 192.
            if (note != nullptr) note->SetAccidental(kAccidentals[(column * 2 + i + staff) % 5]);
            // From the middle of the range upwards the stem has the default length with its sign
            // reversed.
            if (position >= 132) stem->SetStemLength(-CStemChunk::kDefaultStemLength);
            event->Restack();
        }
    }

    // Widths, margins and bracketing are set before UpdateLayout so that the layout takes them in;
    // the pages are fetched only after it.
    void LayOut() {
        CScore* score = m_score.doc.GetScore();
        score->SetTitle(m_plan.title);
        m_score.part->SetParam(kPartShowTitle, 1);
        const int32_t indent = kUnitsPerInch / 2;
        m_score.Column(0)->SetParam(CLayoutLine::kParamLeftIndent, indent);
        const int32_t usable = CPageFormat().width - CPageFormat().leftMargin - CPageFormat().rightMargin;
        // The first line's indent is taken off the width of all lines, and another 100 units off
        // each measure, so that perLine measures fit on the indented line too.
        const int32_t width = (usable - indent) / m_plan.perLine - 100;
        for (int s = 0; s < m_plan.staves; ++s) {
            // Three staves get top, inner and bottom flags; two get only top and bottom.
            const uint32_t flags = m_plan.staves == 1          ? kAlone
                                   : s == 0                    ? kBracketTop
                                   : s + 1 == m_plan.staves ? kBracketBottom
                                                               : kBracketInner;
            m_score.Staff(s)->SetBracketing(flags);
        }
        // Only single-stave pages have clef changes inside measures, and their measures get twice
        // the padding.
        const int32_t room = m_plan.staves == 1 ? 6 * kSpace : 3 * kSpace;
        for (int c = 0; c < m_plan.columns; ++c) {
            m_score.Column(c)->SetWidth(width);
            for (int s = 0; s < m_plan.staves; ++s) {
                CMeasure* measure = m_score.Measure(c, s);
                measure->SetParam(CMeasure::kParamStartMargin, kSpace);
                measure->SetParam(CMeasure::kParamLeftPadding, room);
                measure->SetParam(CMeasure::kParamRightPadding, room);
            }
        }
        score->AttachLayout(&m_services);
        m_score.part->UpdateLayout();
        m_pages = CPartPages::Of(m_score.part);
        PaintOnce(*m_pages, m_painter);
    }

    // A reference, not a copy.
    const TSignaturePlan& m_plan;
    qvtest::TColumnScore m_score;
    std::mt19937 m_random;
    CPageLayoutServices m_services;
    // Set by LayOut; this class never deletes it.
    CPartPages* m_pages = nullptr;
    // Has to stay declared before m_painter, which is constructed with its address.
    CTestStyleTable m_styles;
    CScorePainter m_painter{&m_styles};
};

// The ink box of one chunk record drawn alone into a white scratch image, looked for between two
// rows; the image is white there again afterwards. False when the record draws nothing there.
bool InkBoxOf(Entry& entry, TChunkHitRect* record, CScorePainter& painter, CLayoutPage* layoutPage, QImage& scratch,
              int firstRow, int lastRow, double& left, double& top, double& right, double& bottom) {
    {
        // The inner block ends the drawing context before the pixels are read and changed
        // directly.
        CQtDC dc(scratch);
        painter.BeginPaint(&dc, false, false);
        painter.SelectPage(layoutPage);
        DrawChunkRecord(painter, entry, record, kColorBlack);
        painter.EndPaint();
    }
    // The box starts inside out; r stays -1 when no dark pixel turns up.
    int l = scratch.width(), t = scratch.height(), r = -1, b = -1;
    for (int y = std::max(firstRow, 0); y < std::min(lastRow, scratch.height()); ++y) {
        // Rows are read as 32-bit pixels, so the scratch image must have such a format, with
        // opaque white as 0xFFFFFFFF.
        QRgb* row = reinterpret_cast<QRgb*>(scratch.scanLine(y));
        for (int x = 0; x < scratch.width(); ++x) {
            if (row[x] == 0xFFFFFFFF) continue;
            // Only pixels darker than mid grey widen the box. Paler ones at the edges of a sign
            // are wiped but not counted.
            if (qGray(row[x]) < 128) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
            row[x] = 0xFFFFFFFF;
        }
    }
    if (r < 0) return false;
    // Right and bottom lie one past the last ink: ink in columns 10 to 14 gives 10 and 15.
    left = l, top = t, right = r + 1, bottom = b + 1;
    return true;
}

// The signs of a staff entry from its records: clefs, keys and times with their ink boxes, and the
// heads of the notes with accidentals.
void SignsOf(Entry& entry, const CLayoutLine& line, const TTruthStave& stave, int staveIndex,
             const CSignatureScore& score, double space, CScorePainter& painter, CLayoutPage* layoutPage,
             QImage& scratch, CRecordingDC& dc, std::vector<TTruthSign>& signs) {
    // The columns' right ends on the line, in the records' units.
    std::vector<std::pair<int32_t, const CSystem*>> ends;
    // Widths of 500 and 400 give the ends 500 and 900.
    int32_t x = 0;
    for (const TLayoutColumn& c : line.GetColumns()) {
        x += c.column->GetLaidOutWidth();
        ends.emplace_back(x, c.column);
    }
    // The code below reads the first column and ends[at] unchecked.
    if (ends.empty()) return;
    // Eight spaces beyond the outer lines.
    const int firstRow = int(stave.lineY.front() - 8 * space), lastRow = int(stave.lineY.back() + 8 * space);
    // A copy, because the edge records are appended to it.
    std::vector<int32_t> records = entry.GetChunkRecords();
    const std::vector<int32_t>& edges = entry.GetEdgeRecords();
    records.insert(records.end(), edges.begin(), edges.end());
    for (int32_t index : records) {
        TChunkHitRect* record = entry.GetChunkHitRect(index);
        if (record == nullptr || record->chunk == nullptr) continue;
        CChunk* chunk = record->chunk;
        TTruthSign sign;
        sign.stave = staveIndex;
        // Notes are measured from the recorded drawing calls, not from ink, since the box wanted
        // is that of the head and not of the accidental or stem.
        if (auto* note = dynamic_cast<CNoteChunk*>(chunk)) {
            if (note->GetAccidental() == 0) continue;
            auto* stem = dynamic_cast<CStemChunk*>(note->GetStem());
            if (stem == nullptr || stem->GetMeasure() == nullptr) continue;
            painter.BeginPaint(&dc, false, false);
            painter.SelectPage(layoutPage);
            // Drops whatever was recorded while the page was being selected, so the first TextOut
            // found belongs to this record.
            dc.ClearCalls();
            DrawChunkRecord(painter, entry, record, kColorBlack);
            painter.EndPaint();
            // The head is the record's first glyph, drawn from its left edge or (aligned right) to
            // its right edge.
            bool drawn = false;
            double x = 0;
            for (const TDcCall& call : dc.GetCalls()) {
                if (call.name != "TextOut" || call.args.size() < 2) continue;
                const double half = 0.59 * space;
                // Bit 2 is GDI's TA_RIGHT. With a space of 20 pixels, a glyph at 100 has its
                // centre at 111.8, or at 88.2 when aligned right.
                x = (call.textAlign & 2) ? call.args[0] - half : call.args[0] + half;
                drawn = true;
                break;
            }
            if (!drawn) continue;
            const int position = kBottomLine + int((note->GetPitch() & 0xFFFF) - 0x8000);
            // Half spaces as the lines stand on the page (the painter draws them whole pixels
            // apart, closer than the nominal space).
            const double half = stave.lineY.size() >= 2
                                    ? (stave.lineY.back() - stave.lineY.front()) / (2.0 * double(stave.lineY.size() - 1))
                                    : space / 2;
            // Rows grow downwards, so positions above the bottom line are subtracted: with half
            // spaces of 5 pixels, two steps up is 10 pixels less.
            const double y = stave.lineY.back() - (position - kBottomLine) * half;
            sign.kind = "accidental";
            // Taken from the note's own measure; the other signs are placed by their left edge.
            sign.measure = score.ColumnOf(stem->GetMeasure()->GetSystem());
            sign.left = x - 0.59 * space, sign.right = x + 0.59 * space;
            sign.top = y - space / 2, sign.bottom = y + space / 2;
            sign.code = note->GetAccidental();
            signs.push_back(sign);
            continue;
        }
        // Finds the column holding the record's left edge. With ends 500 and 900, an edge at 500
        // belongs to the second column, and one at 950 stays with the last.
        size_t at = 0;
        while (at + 1 < ends.size() && record->left >= ends[at].first) ++at;
        sign.measure = score.ColumnOf(ends[at].second);
        // True for signs left of the first column's content, which open the line; those further
        // right are changes.
        sign.lineStart = at == 0 && record->left < line.GetColumns().front().contentStart;
        if (auto* clef = dynamic_cast<CClefChunk*>(chunk)) {
            sign.kind = "clef";
            sign.code = clef->GetKind();
        } else if (auto* key = dynamic_cast<CKeySignatureChunk*>(chunk)) {
            sign.kind = "key";
            // Two flats give 0x202 and three sharps 0x103; a key without signs is plain 0,
            // whatever its kind.
            sign.code = key->GetCount() == 0 ? 0 : key->GetCount() | (key->GetKind() == CKeySignatureChunk::kFlats ? 0x200 : 0x100);
        } else if (auto* time = dynamic_cast<CTimeSignatureChunk*>(chunk)) {
            sign.kind = "time";
            // 3/8 gives 776. Common time, with beat value 0, gives 1024 and so stays distinct from
            // 4/4 with 1028.
            sign.code = time->GetNumerator() * 256 + time->GetBeatValue();
        } else {
            continue;
        }
        // A sign that leaves no dark ink between the rows is left out of the truth.
        if (!InkBoxOf(entry, record, painter, layoutPage, scratch, firstRow, lastRow, sign.left, sign.top, sign.right,
                      sign.bottom))
            continue;
        signs.push_back(sign);
    }
}

}  // namespace

const std::vector<std::string>& SignatureKinds() {
    static const std::vector<std::string> kinds = [] {
        std::vector<std::string> names;
        for (const TKindPlan& entry : kPlans) names.emplace_back(entry.kind);
        return names;
    }();
    return kinds;
}

std::vector<TGeneratedPage> DrawSignaturePages(const std::string& kind, int dpi, double degrees) {
    TSignaturePlan plan;
    if (!PlanOf(kind, plan)) return {};
    // Comes before the builder, whose constructor already paints.
    EnsureQtGui();
    CSignatureScore builder(plan, dpi);
    CScorePainter& painter = builder.Painter();
    CPartPages* pages = builder.Pages();
    if (pages->GetPageCount() < 1) return {};
    CLayoutPage* layoutPage = pages->GetPage(0);
    TGeneratedPage page = PaintedPage(kind, dpi, painter, *layoutPage);
    QImage& image = PaintedImage();
    const int width = page.width, height = page.height, thin = page.thickness;
    const double space = page.space;
    // From here the image is the scratch for InkBoxOf, which takes any dark pixel in its rows for
    // ink, so it has to start white.
    image.fill(Qt::white);
    CRecordingDC dc(TRect{0, 0, width, height});
    for (int32_t l = 0; l < layoutPage->GetLineCount(); ++l) {
        CLayoutLine* line = layoutPage->GetLine(l);
        const int first = int(page.staves.size());
        std::vector<Entry*> entries;
        painter.BeginPaint(&dc, false, false);
        painter.SelectPage(layoutPage);
        for (int32_t e = 0; e < line->GetStaffCount(); ++e) {
            Entry* entry = line->GetStaffEntry(e);
            TTruthStave stave;
            stave.system = l;
            // A skipped entry goes into neither list, so entries[e] always matches
            // page.staves[first + e].
            if (!StaveOf(*entry, *line, painter, dc, thin, 8 * space, stave)) continue;
            page.staves.push_back(stave);
            entries.push_back(entry);
        }
        // Ends this painting before SignsOf, which begins and ends its own with the same painter
        // for each record.
        painter.EndPaint();
        for (size_t e = 0; e < entries.size(); ++e)
            SignsOf(*entries[e], *line, page.staves[size_t(first) + e], first + int(e), builder, space, painter,
                    layoutPage, image, dc, page.signs);
        // With three staves to a line, the second line has first stave 3 and count 3, and its
        // bracket runs from 3 to 5 inclusive.
        page.systems.push_back({first, int(page.staves.size()) - first, line->GetColumnCount()});
        if (entries.size() > 1) page.groups.push_back({"bracket", first, int(page.staves.size()) - 1});
    }
    if (!page.systems.empty()) {
        const TTruthSystem& s = page.systems.front();
        // The stave range of the first system, both ends included: 0 to 2 for three staves.
        page.parts.emplace_back(s.first, s.first + s.staves - 1);
    }
    // Must be set before FinishPage, which is given only the page and the seed.
    page.degrees = degrees;
    unsigned seed = 11;
    // Kind and dpi together make the seed, so a page comes out with the same seed every time. The
    // cast keeps the sum independent of whether char is signed.
    for (char c : kind) seed = seed * 31 + uint8_t(c);
    FinishPage(page, seed + unsigned(dpi));
    return {page};
}

}  // namespace omrpages
