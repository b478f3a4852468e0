#include "score/containers/PlayOrder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "score/containers/MidiSyncObject.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// What one barline of the part carries. Barline b is the start barline of column b and the end
// barline of column b - 1.
struct TBar {
    // In the cases below 4 opens a repeat, 5 closes one, and 6 does both at the same barline.
    int32_t kind = CBarlineChunk::kSingle;
    // The value 1 stands for the first ending and 2 for the second, beginning at this barline.
    int32_t endings = 0;
    bool closes = false;
    // Total number of times the passage is played, read from the barline that opens the repeat:
    // the "play count 3" case sets 3 there and leaves the closing barline at 2.
    int32_t count = 2;
    std::vector<int32_t> marks;
};

struct TOrderCase {
    const char* name;
    int columns;
    // Keyed by barline number, from 0 up to and including columns. Barlines that are not listed
    // are left as the score made them.
    std::map<int, TBar> bars;
    std::vector<int32_t> order;
    std::vector<int32_t> passes;  // empty: not checked
};

CBarlineChunk* Barline(qvtest::TColumnScore& score, int b) {
    // Barline 0 has no column before it, so it is reached as the start of column 0. With 3
    // columns, barline 3 is the end of column 2.
    return b == 0 ? score.Column(0)->GetBarline(true) : score.Column(b - 1)->GetBarline(false);
}

void Apply(qvtest::TColumnScore& score, const std::map<int, TBar>& bars) {
    for (const auto& [b, bar] : bars) {
        CBarlineChunk* barline = Barline(score, b);
        barline->SetParam(CBarlineChunk::kParamKind, bar.kind);
        barline->SetParam(CBarlineChunk::kParamRepeatCount, bar.count);
        barline->SetEndings(bar.endings);
        barline->SetEndingCloses(bar.closes);
        for (int32_t mark : bar.marks) {
            // A barline can carry several marks; they are added in the order listed, each with a
            // fresh id from the document's counter.
            barline->AddJump(std::make_unique<CJumpChunk>(static_cast<uint32_t>(score.doc.GetIdCounter().Next()), mark));
        }
    }
}

using M = CPlayOrder::EMark;

// Jump cases depend on what has been played already. With D.C. al Fine the mark at barline 4 is
// passed over the first time and ends the music after the jump, so columns 4 and 5 are heard once.
TEST(PlayOrderTest, UnfoldsRepeatsEndingsAndJumps) {
    // Where passes are listed, each number says how often that column was played before. In the
    // case with first and second ending the order 0, 1, 0, 2, 3 gives 0, 0, 1, 0, 0: column 0
    // returns for its second time, while column 2, in the second ending, is new.
    const std::vector<TOrderCase> cases = {
        {"no marks", 3, {}, {0, 1, 2}, {0, 0, 0}},
        {"left and right repeat", 4, {{1, {.kind = 4}}, {3, {.kind = 5}}}, {0, 1, 2, 1, 2, 3}, {0, 0, 0, 1, 1, 0}},
        {"right repeat without left", 3, {{2, {.kind = 5}}}, {0, 1, 0, 1, 2}, {0, 0, 1, 1, 0}},
        // Nothing sends the music back to a left repeat that no right repeat closes.
        {"left repeat without right", 3, {{1, {.kind = 4}}, {3, {.kind = CBarlineChunk::kFinal}}}, {0, 1, 2},
         {0, 0, 0}},
        {"left repeat at the start without right", 2, {{0, {.kind = 4}}}, {0, 1}, {0, 0}},
        {"play count 3", 3, {{1, {.kind = 4, .count = 3}}, {2, {.kind = 5}}}, {0, 1, 1, 1, 2}, {0, 0, 1, 2, 0}},
        {"first and second ending",
         4,
         {{1, {.endings = 1}}, {2, {.kind = 5, .endings = 2}}, {3, {.closes = true}}},
         {0, 1, 0, 2, 3},
         {0, 0, 1, 0, 0}},
        // |1. a |: b :| c :|2. |: d :| e | f: each ending holds a repeat of its own.
        {"repeats nested in both endings",
         7,
         {{1, {.endings = 1}},
          {2, {.kind = 4}},
          {3, {.kind = 5}},
          {4, {.kind = 6, .endings = 2, .closes = true}},
          {5, {.kind = 5}},
          {6, {.closes = true}},
          {7, {.kind = CBarlineChunk::kFinal}}},
         {0, 1, 2, 2, 3, 0, 4, 4, 5, 6},
         {0, 0, 0, 1, 0, 1, 0, 1, 0, 0}},
        {"repeat nested in the first ending played three times",
         5,
         {{1, {.endings = 1}},
          {2, {.kind = 4, .count = 3}},
          {3, {.kind = 5}},
          {4, {.kind = 5, .endings = 2, .closes = true}},
          {5, {.closes = true}}},
         {0, 1, 2, 2, 2, 3, 0, 4},
         {0, 0, 0, 1, 2, 0, 1, 0}},
        // The repeat opening with the second ending closes with it: the ending's pass is played twice.
        {"repeat opening and closing with the second ending",
         3,
         {{1, {.endings = 1}},
          {2, {.kind = 6, .endings = 2}},
          {3, {.kind = 5, .closes = true}}},
         {0, 1, 0, 2, 2},
         {}},
        {"D.C. al Fine", 6, {{4, {.marks = {M::kFine}}}, {6, {.marks = {M::kDaCapoAlFine}}}},
         {0, 1, 2, 3, 4, 5, 0, 1, 2, 3}, {}},
        {"To Coda before D.C. al Coda",
         6,
         {{2, {.marks = {M::kToCoda}}}, {4, {.marks = {M::kDaCapoAlCoda, M::kCoda}}}},
         {0, 1, 2, 3, 0, 1, 4, 5},
         {}},
        {"D.C. al Segno only once",
         5,
         {{1, {.marks = {M::kSegno}}}, {3, {.marks = {M::kDaCapoAlSegno}}}, {5, {.marks = {M::kDaCapoAlSegno}}}},
         {0, 1, 2, 0, 3, 4},
         {}},
        {"D.S.", 4, {{1, {.marks = {M::kSegno}}}, {4, {.marks = {M::kDalSegno}}}}, {0, 1, 2, 3, 1, 2, 3}, {}},
        {"D.C. al Fine without Fine ends the walk", 4, {{2, {.marks = {M::kDaCapoAlFine}}}}, {0, 1}, {}},
    };
    for (const TOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore score(1, c.columns);
        Apply(score, c.bars);
        CPlayOrderList list;
        score.part->BuildPlayOrder(list);
        std::vector<int32_t> order;
        std::vector<int32_t> passes;
        for (const TPlayOrderEntry& entry : list.GetEntries()) {
            order.push_back(entry.columnIndex);
            passes.push_back(entry.pass);
            // The column pointer and the index of an entry must name the same column.
            EXPECT_EQ(entry.column, score.Column(entry.columnIndex));
        }
        EXPECT_EQ(order, c.order);
        if (!c.passes.empty()) EXPECT_EQ(passes, c.passes);
    }
}

TEST(PlayOrderTest, PartWithoutColumnsGivesAnEmptyList) {
    qvtest::TColumnScore score(1, 0);
    CPlayOrderList list;
    // An entry put in beforehand shows that BuildPlayOrder clears the list even when the part has
    // nothing to add.
    list.Append({0, nullptr, 0});
    score.part->BuildPlayOrder(list);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetEntryAtTime(10), -1);
    EXPECT_EQ(list.GetTotalLength(), 0);
}

// Play counts and nested repeats from a file can ask for more passes than a pass mask has bits.
TEST(PlayOrderTest, PassesStopAtThirtyTwo) {
    {
        qvtest::TColumnScore score(1, 3);
        // The 200 asked for is cut to 32, which gives 1 + 32 + 1 = 34 entries. Column 1 fills
        // entries 1 to 32, so entry 32 has pass 31, counted from 0.
        Apply(score, {{1, {.kind = 4, .count = 200}}, {2, {.kind = 5}}});
        CPlayOrderList list;
        score.part->BuildPlayOrder(list);
        ASSERT_EQ(list.GetCount(), 34);
        EXPECT_EQ(list.GetEntry(32).pass, 31);
        EXPECT_EQ(list.GetLastEntry().columnIndex, 2);
    }
    {
        // A repeat of 40 passes nested in the second ending of a repeat.
        qvtest::TColumnScore score(1, 3);
        Apply(score, {{0, {.kind = 4}}, {1, {.kind = 4, .endings = 2, .count = 40}}, {2, {.kind = 5}}});
        CPlayOrderList list;
        score.part->BuildPlayOrder(list);
        int32_t nested = 0;
        // Counts how often the nested column is played. Only bounds are checked: it must repeat,
        // yet stay within the limit.
        for (const TPlayOrderEntry& entry : list.GetEntries()) nested += entry.columnIndex == 1 ? 1 : 0;
        EXPECT_GT(nested, 1);
        EXPECT_LE(nested, CPlayOrder::kMaxPasses);
        // Reaching the limit must not cut the walk short; the music after the repeat still
        // follows.
        EXPECT_EQ(list.GetLastEntry().columnIndex, 2);
    }
}

// Has both bases because a column links to a sync object, while its length is asked for through
// the other interface.
class CFakeMidiColumn : public CMidiSyncObject, public IMidiColumnLength {
public:
    explicit CFakeMidiColumn(int32_t length) : m_length(length) {}
    int32_t GetLength() const override { return m_length; }

private:
    int32_t m_length;
};

TEST(PlayOrderTest, TimesFollowTheMidiLengthsOfTheEntries) {
    qvtest::TColumnScore score(1, 4);
    CFakeMidiColumn a(100), b(200), c(300);
    score.Column(0)->Link(&a);
    score.Column(1)->Link(&b);
    score.Column(2)->Link(&c);  // column 3 has no MIDI partner and counts 0
    // Repeats column 2, so its length counts twice. The entries last 100, 200, 300, 300 and 0 and
    // therefore start at 0, 100, 300, 600 and 900.
    Apply(score, {{2, {.kind = 4}}, {3, {.kind = 5}}});
    CPlayOrderList list;
    score.part->BuildPlayOrder(list);  // 0, 1, 2, 2, 3
    ASSERT_EQ(list.GetCount(), 5);

    EXPECT_EQ(list.GetMidiSystem(0), &a);
    // Entry 4 exists but its column has no partner, while entry 5 is past the end; both give null.
    EXPECT_EQ(list.GetMidiSystem(4), nullptr);
    EXPECT_EQ(list.GetMidiSystem(5), nullptr);
    EXPECT_EQ(list.GetTimeBefore(0), 0);
    EXPECT_EQ(list.GetTimeBefore(2), 300);
    EXPECT_EQ(list.GetTimeBefore(4), 900);
    EXPECT_EQ(list.GetTotalLength(), 900);

    // A time that falls exactly on a start belongs to the entry starting there, so 300 gives entry
    // 2 and 299 entry 1. Times before the start give the first entry, and times past the end the
    // last.
    EXPECT_EQ(list.GetEntryAtTime(300), 2);
    EXPECT_EQ(list.GetEntryAtTime(299), 1);
    EXPECT_EQ(list.GetEntryAtTime(-1), 0);
    EXPECT_EQ(list.GetEntryAtTime(600), 3);
    EXPECT_EQ(list.GetEntryAtTime(900), 4);
    EXPECT_EQ(list.GetEntryAtTime(100000), 4);
}

TEST(PlayOrderTest, FindEntryNearStepsToTheNearestListedColumn) {
    qvtest::TColumnScore score(1, 5);
    CPlayOrderList list;
    // Only the outer columns are listed, so list index 1 means column 4, and columns 1 to 3 have
    // to be resolved by stepping.
    list.Append({0, score.Column(0), 0});
    list.Append({4, score.Column(4), 0});
    EXPECT_EQ(list.FindEntry(score.Column(4)), 1);
    EXPECT_EQ(list.FindEntry(score.Column(2)), -1);
    // A listed column is found without either flag. The first flag allows steps towards later
    // columns, the second towards earlier ones; with neither, an unlisted column gives -1.
    EXPECT_EQ(list.FindEntryNear(score.Column(4), false, false), 1);
    EXPECT_EQ(list.FindEntryNear(score.Column(2), false, false), -1);
    EXPECT_EQ(list.FindEntryNear(score.Column(2), true, false), 1);
    EXPECT_EQ(list.FindEntryNear(score.Column(2), false, true), 0);
    EXPECT_EQ(list.FindEntryNear(score.Column(3), true, true), 1);   // forward first at the same step
    EXPECT_EQ(list.FindEntryNear(score.Column(1), true, true), 0);   // backward is nearer
}

}  // namespace
