// Completing a recognised score: staff kinds, courtesy columns, ossia content and the layout's
// steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/PropertiesOwner.h"
#include "edit/UndoTransaction.h"
#include "score/containers/Staff.h"
#include "score/containers/LayoutServices.h"
#include "score/containers/Measure.h"
#include "platform/core/JobProgress.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/text/GuitarChordChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/edit/ProgramPropertiesScope.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/RecordingLayout.h"

namespace {

TEST(RecognizedScoreTest, StavesThatLookLikePercussionAndTablature) {
    struct Case {
        const char* name;
        std::vector<int32_t> lines;       // per column
        std::vector<int32_t> clefs;       // start clef kind inserted per column, 0 for none
        std::vector<bool> visible;
        bool percussion;
        int32_t six, five;
    };
    const Case cases[] = {
        {"one-line staff", {1, 1, 1}, {0, 0, 0}, {true, true, true}, true, 0, 0},
        {"four lines then five", {4, 5, 4}, {0, 0, 0}, {true, true, true}, false, 0, 1},
        {"a hidden first measure of five lines", {5, 3, 3}, {0, 0, 0}, {false, true, true}, true, 0, 0},
        {"a visible first measure of five lines", {5, 3, 3}, {0, 0, 0}, {true, true, true}, false, 0, 1},
        {"no opening clef, a percussion clef later", {5, 5, 5}, {0, 0, CClefChunk::kPercussion}, {true, true, true},
         true, 0, 3},
        {"an opening clef", {5, 5, 5}, {1, 0, CClefChunk::kPercussion}, {true, true, true}, false, 0, 3},
        {"six-line measures, one hidden", {6, 6, 5}, {1, 0, 0}, {true, false, true}, false, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore score(1, 3);
        // This transaction is used for direct edits and is neither begun nor committed. It draws
        // on the document's own id counter, so the chunks it creates get ids apart from those the
        // score already handed out.
        CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
        for (int column = 0; column < 3; ++column) {
            CMeasure* measure = score.Measure(column, 0);
            measure->SetLineCount(c.lines[column]);
            measure->SetVisible(c.visible[column]);
            if (c.clefs[column] != 0) measure->ChangeStartClefKind(&direct, c.clefs[column]);
        }
        const CStaff& staff = *score.Staff(0);
        EXPECT_EQ(staff.LooksLikePercussionStaff(), c.percussion);
        EXPECT_EQ(staff.CountVisibleMeasuresWithLines(6), c.six);
        EXPECT_EQ(staff.CountVisibleMeasuresWithLines(5), c.five);
    }
}

TEST(RecognizedScoreTest, OssiaContentMovesToTheOssiaBelowIt) {
    qvtest::TColumnScore score(1, 2);
    CSystemManager& manager = *score.manager;
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    // Both new staves land above the regular one, so the ossias are staves 0 and 1 and the regular
    // staff ends at index 2. The indices used below hold only after both insertions.
    for (int i = 0; i < 2; ++i) manager.CreateStaff(&direct, 1, 0);
    auto measure = [&](int staff, int column) { return manager.GetStaff(staff)->GetMeasure(column); };
    // The measure takes ownership through the unique_ptr, and the raw pointer stays behind to
    // recognise the chunk later. The checks compare addresses, so they pass only if the chunk
    // itself moves rather than a copy of it.
    auto* text = new qvtest::CPlainChunk(enf::Tag("text"), score.doc.GetIdCounter().Next(), 10);
    measure(0, 1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(text));
    auto* kept = new qvtest::CPlainChunk(enf::Tag("text"), score.doc.GetIdCounter().Next(), 20);
    measure(2, 1)->AdoptChunk(std::unique_ptr<CMeasureChunk>(kept));  // the regular staff keeps its own

    // The text in staff 0 goes down one staff, to the ossia at index 1, and stops there. Staff 2
    // is no ossia, so its chunk must stay put and must not appear in staff 1 either.
    manager.MoveOssiaChunksDown();
    EXPECT_TRUE(measure(0, 1)->GetChunks().empty());
    EXPECT_EQ(measure(1, 1)->FindChunkById(text->GetId()), text);
    EXPECT_EQ(measure(2, 1)->FindChunkById(kept->GetId()), kept);
    EXPECT_EQ(measure(1, 1)->FindChunkById(kept->GetId()), nullptr);
}

TEST(RecognizedScoreTest, AKeyOnlyColumnMergesIntoThePreviousOne) {
    qvtest::TColumnScore score(1, 3);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    // Columns 0 and 2 get an event and column 1 gets none. That leaves column 1 with nothing but
    // its key, which is what makes it a candidate for merging.
    for (int c : {0, 2}) CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(c, 0), 1000);
    CKeySignatureChunk* courtesy = score.Measure(1, 0)->SetKeySignature(&direct, 2, 128, false);
    // The next column repeats the key in a signature of its own.
    CKeySignatureChunk* next = score.Measure(2, 0)->SetKeySignature(&direct, 3, 128, false);
    ASSERT_TRUE(courtesy != nullptr && next != nullptr && next != courtesy);
    // The second key was set with count 3 so that it became an object of its own instead of the
    // courtesy key carried on. Now both are given count 2 and a last argument of 0, so they agree
    // and the flag of 1 checked after the merge must come from the merge.
    for (CKeySignatureChunk* key : {courtesy, next}) key->ChangeUndoable(nullptr, 2, 128, 0);
    score.Column(1)->GetBarline(true)->SetParams(&direct, CBarlineChunk::kParamKind, 3);
    CBarlineChunk* end = score.Column(1)->GetBarline(false);
    // If the end barline already had kind 3, the last check of this test would pass without the
    // merge having copied anything.
    ASSERT_NE(end->GetKind(), 3);

    // Columns shift down when one is merged away, so the id is noted first. Afterwards it shows
    // that the former column 2 now stands at index 1.
    const uint32_t nextColumn = score.Column(2)->GetId();

    score.manager->MergeCourtesyColumns(&direct);
    ASSERT_EQ(score.manager->GetSystemCount(), 2);
    EXPECT_EQ(score.Column(1)->GetId(), nextColumn);
    EXPECT_EQ(next->GetFlag(), 1);
    // The merged column ends with the courtesy column's end barline, of its start barline's kind.
    EXPECT_EQ(score.Column(0)->GetBarline(false), end);
    EXPECT_EQ(end->GetKind(), 3);
}

// A line that opens with a start repeat comes out of recognition as a column of the clef and key
// alone, ending with the repeat: it merges into the measure after it, and the repeat moves to the
// barline between the lines, joined with what that barline already was.
TEST(RecognizedScoreTest, AClefColumnBeforeAStartRepeatMergesIntoTheNextOne) {
    struct Case {
        // The first two fields are the kinds set on the start and end barlines of column 1; the
        // other two are the column count and the kind expected at the end of column 0. A double
        // barline before a start repeat must become kind 7, and a final one kind 8.
        int32_t between, end, columns, kind;
    };
    const Case cases[] = {
        {CBarlineChunk::kSingle, CBarlineChunk::kStartRepeat, 2, CBarlineChunk::kStartRepeat},
        {CBarlineChunk::kDouble, CBarlineChunk::kStartRepeat, 2, 7},
        {CBarlineChunk::kFinal, CBarlineChunk::kStartRepeat, 2, 8},
        {CBarlineChunk::kEndRepeat, CBarlineChunk::kStartRepeat, 2, CBarlineChunk::kEndStartRepeat},
        {CBarlineChunk::kSingle, CBarlineChunk::kDouble, 3, CBarlineChunk::kSingle},  // no repeat: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        qvtest::TColumnScore score(1, 3);
        CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
        for (int column : {0, 2}) CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(column, 0), 1000);
        score.Measure(1, 0)->ChangeStartClefKind(&direct, 2);
        score.Measure(1, 0)->SetKeySignature(&direct, 2, 128, false);
        // The start barline of column 1 is also the end barline of column 0, which is where the
        // joined kind is read after the merge.
        score.Column(1)->GetBarline(true)->SetParams(&direct, CBarlineChunk::kParamKind, c.between);
        score.Column(1)->GetBarline(false)->SetParams(&direct, CBarlineChunk::kParamKind, c.end);
        // Here the clef column keeps its place and its id and takes in the measure after it,
        // unlike the key-only column above, which gives way to its neighbour. The id stays at
        // index 1 in the case without a repeat too, since nothing is merged there.
        const uint32_t clefColumn = score.Column(1)->GetId();

        score.manager->MergeCourtesyColumns(&direct);
        ASSERT_EQ(score.manager->GetSystemCount(), c.columns);
        EXPECT_EQ(score.Column(1)->GetId(), clefColumn);
        EXPECT_EQ(score.Column(0)->GetBarline(false)->GetKind(), c.kind);
    }
}

TEST(RecognizedScoreTest, AColumnOfNotesIsNeverMerged) {
    qvtest::TColumnScore score(1, 3);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    // An event in every column, including the one with the key, is the difference from the merging
    // tests. The count, the key's flag and both end barline kinds must therefore come out as they
    // went in.
    for (int c = 0; c < 3; ++c) CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(c, 0), 1000);
    CKeySignatureChunk* key = score.Measure(1, 0)->SetKeySignature(&direct, 1, 32, false);
    key->ChangeUndoable(nullptr, 1, 32, 0);
    const int32_t kinds[] = {score.Column(1)->GetBarline(false)->GetKind(), score.Column(2)->GetBarline(false)->GetKind()};
    score.manager->MergeCourtesyColumns(&direct);
    EXPECT_EQ(score.manager->GetSystemCount(), 3);
    EXPECT_EQ(key->GetFlag(), 0);
    EXPECT_EQ(score.Column(1)->GetBarline(false)->GetKind(), kinds[0]);
    EXPECT_EQ(score.Column(2)->GetBarline(false)->GetKind(), kinds[1]);
}

// The program's staff template for each staff of a recognised part of one to four staves.
struct TStaffTemplatePreferences {
    IPropertiesOwner owner;
    // Declared after the owner it points to, so it is destroyed first. Swapping the two members
    // would leave the scope holding a pointer to a destroyed owner.
    std::unique_ptr<CProgramPropertiesScope> scope;
    TStaffTemplatePreferences() {
        owner.CreatePreferences(false);
        // The rows for one, two, three and four staves lie end to end: 9, then 0 1, then 21 0 1,
        // then 66 67 0 1. A row for n staves starts at n(n-1)/2, so three staves read offsets 3 to
        // 5, which are the properties 1875 to 1877.
        const int32_t values[] = {9, 0, 1, 21, 0, 1, 66, 67, 0, 1};
        for (int32_t i = 0; i < 10; ++i) owner.AddInt(1872 + i, false, values[i]);
        scope = std::make_unique<CProgramPropertiesScope>(&owner);
    }
};

// One, two and four staves take their row of the preferences. Five staves have no row, so each
// falls back to template 0 and is named by its position, with an abbreviation such as Prt3 for the
// third.
TEST(RecognizedScoreTest, FinishedPartsTakeTheTemplatesOfTheirStaffCountOrPartNames) {
    TStaffTemplatePreferences preferences;
    struct Case {
        int staves;
        std::vector<int32_t> templates;
        std::vector<std::string> names;
        std::vector<uint32_t> braces;  // bracket bits 0x770 per staff
    };
    const Case cases[] = {
        {1, {9}, {""}, {0}},
        {2, {0, 1}, {"", ""}, {0x300, 0x500}},
        {4, {66, 67, 0, 1}, {"", "", "", ""}, {0, 0, 0, 0}},
        {5, {0, 0, 0, 0, 0}, {"Part 1", "Part 2", "Part 3", "Part 4", "Part 5"}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staves);
        qvtest::TColumnScore score(c.staves, 2);
        CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
        for (int s = 0; s < c.staves; ++s) score.Measure(0, s)->ChangeStartClefKind(&direct, 1);
        score.part->FinishRecognition();
        for (int s = 0; s < c.staves; ++s) {
            const CStaff& staff = *score.Staff(s);
            EXPECT_EQ(staff.GetInstrumentIndex(), c.templates[s]) << s;
            EXPECT_EQ(staff.GetRawName(), c.names[s]) << s;
            if (!c.names[s].empty()) EXPECT_EQ(staff.GetRawAbbreviation(), "Prt" + std::to_string(s + 1));
            // The mask keeps the comparison to the bracket bits, so other bits in the bracketing
            // value do not matter here.
            EXPECT_EQ(staff.GetBracketing() & 0x770u, c.braces[s]) << s;
        }
        // Completion changes the part without leaving a step the user could undo.
        EXPECT_FALSE(score.doc.GetHistory().CanUndo());
    }
}

TEST(RecognizedScoreTest, TablatureStavesGetATemplateByTheirLineCount) {
    TStaffTemplatePreferences preferences;
    // The tablature staff is first of three and would get 21 from the three-staff row. Its clef
    // and line count take precedence: six lines give the guitar template and four the bass guitar
    // one.
    for (const auto& [lines, expected] : {std::pair{6, CStaff::kGuitarTemplate}, std::pair{4, CStaff::kBassGuitarTemplate}}) {
        SCOPED_TRACE(lines);
        // A second measure of five lines keeps the staff from looking like anything else.
        qvtest::TColumnScore score(3, 2);
        CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
        score.Measure(0, 0)->ChangeStartClefKind(&direct, CClefChunk::kTablature);
        score.Measure(0, 0)->SetLineCount(lines);
        score.Measure(1, 0)->SetLineCount(5);
        for (int s = 1; s < 3; ++s) score.Measure(0, s)->ChangeStartClefKind(&direct, 1);
        score.Staff(0)->SetName("Guitar");
        score.part->FinishRecognition();
        EXPECT_EQ(score.Staff(0)->GetInstrumentIndex(), expected);
        EXPECT_EQ(score.Staff(0)->GetRawName(), "");
        EXPECT_EQ(score.Staff(1)->GetInstrumentIndex(), 0);  // three staves: templates 21, 0, 1
    }
}

// Records the layout steps in order, the transaction of the page lines checked.
class CStepLayout : public qvtest::CRecordingLayout {
public:
    void RelayoutPart(CPart&, int32_t from) override { calls.push_back("relayout " + std::to_string(from)); }
    void FinishPageLines(CPart&, CUndoTransaction* transaction) override {
        // The question mark makes the final list comparison fail if the page lines are finished
        // without a transaction or with one that records undo steps.
        calls.push_back(transaction != nullptr && !transaction->IsRecording() ? "lines" : "lines?");
    }
    // One entry per measure, so two columns make a tablature staff appear twice in the list.
    void GuessTabRhythm(CMeasure& measure) override { calls.push_back("tab " + std::to_string(measure.GetStaff()->GetIndex())); }
    bool MatchTabStaff(CStaff& tablature, CStaff& standard) override {
        calls.push_back("match " + std::to_string(tablature.GetIndex()) + " " + std::to_string(standard.GetIndex()));
        return true;
    }
    std::vector<std::string> calls;
};

class CRecordingProgress : public IProgressJob {
public:
    void SetText(const std::string&) override {}
    void OpenRange(int32_t steps) override { calls.push_back("open " + std::to_string(steps)); }
    void Step() override { ++steps; }
    void CloseRange() override { calls.push_back("close"); }
    // The work runs at once and its result is passed on; a job that did not call it would leave
    // the score unfinished.
    bool Run(const std::function<bool()>& work) override { return work(); }
    std::vector<std::string> calls;
    int steps = 0;
};

TEST(RecognizedScoreTest, FinishingAScoreRunsThePartsThenTheLayoutAndTheScorePasses) {
    // Staff 0 standard, staff 1 tablature beneath it, staff 2 tablature beneath a tablature.
    qvtest::TColumnScore score(3, 2);
    CUndoTransaction direct(nullptr, nullptr, &score.doc.GetIdCounter());
    score.Measure(0, 0)->ChangeStartClefKind(&direct, 1);
    for (int staff : {1, 2}) score.Measure(0, staff)->ChangeStartClefKind(&direct, CClefChunk::kTablature);
    auto chord = [&](int column, int staff, int32_t height) {
        auto* chunk = new CGuitarChordChunk(score.doc.GetIdCounter().Next());
        // The chunk is adopted before its height is set, and the raw pointer returned is for
        // reading the height back once the score is finished.
        chunk->SetPosition(100);
        score.Measure(column, staff)->AdoptChunk(std::unique_ptr<CMeasureChunk>(chunk));
        chunk->SetVerticalPosition(nullptr, height);
        return chunk;
    };
    CGuitarChordChunk* a = chord(0, 0, 0x08801000);
    CGuitarChordChunk* b = chord(1, 0, 0x08800400);
    CScore& s = *score.doc.GetScore();
    s.SetParam(0, 1);
    CStepLayout layout;
    s.AttachLayout(&layout);
    CRecordingProgress progress;

    // The tablature rhythm comes first, both measures of staff 1 and then of staff 2. Next staff 1
    // is matched with the standard staff 0, while staff 2 has a tablature above it and gets no
    // match. The relayout from 0 follows, and the page lines come last.
    s.FinishRecognizedScore(nullptr, &progress);
    EXPECT_EQ(layout.calls, (std::vector<std::string>{"tab 1", "tab 1", "tab 2", "tab 2", "match 1 0", "relayout 0",
                                                      "lines"}));
    // One range over the parts, with the staff range of the part's completion inside it.
    ASSERT_GE(progress.calls.size(), 4u);
    EXPECT_EQ(progress.calls[0], "open 1");
    EXPECT_EQ(progress.calls[1], "open 3");
    EXPECT_EQ(std::count(progress.calls.begin(), progress.calls.end(), "close"),
              std::count_if(progress.calls.begin(), progress.calls.end(),
                            [](const std::string& call) { return call.rfind("open", 0) == 0; }));
    EXPECT_EQ(progress.calls.back(), "close");
    // The chords began at 0x08801000 and 0x08800400 in different columns of one staff. Both end at
    // the lower value, so only the first one has moved.
    EXPECT_EQ(a->GetVerticalPosition(), 0x08800400);
    EXPECT_EQ(b->GetVerticalPosition(), 0x08800400);
    EXPECT_FALSE(score.doc.GetHistory().CanUndo());
    // The layout is declared after the score and so is destroyed before it. Detaching keeps the
    // score from holding a pointer to it in between.
    s.AttachLayout(nullptr);
}

}  // namespace
