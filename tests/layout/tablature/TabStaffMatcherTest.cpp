/*
 * Checks how CTabStaffMatcher decides that a tablature staff and an ordinary staff play the same
 * music, and what the tablature then takes over. The decision is tested in layers: MatchRecords
 * compares two columns by pitch class, MatchMeasures compares two lists of columns, and Match
 * compares whole staves. The first two are fed hand-made records; Match runs on a small score
 * whose fret columns begin with values unlike the companion's. A successful match copies
 * durations, voices and beaming to the fret stems, while a failed one leaves their durations
 * alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "edit/UndoTransaction.h"
#include "layout/tablature/TabStaffMatcher.h"
#include "score/containers/Measure.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// One group for each key, in the order given, with the group's second member left empty.
TPitchGroupRecord Record(std::initializer_list<int32_t> keys) {
    TPitchGroupRecord record;
    for (int32_t key : keys) record.groups.push_back({key, {}});
    return record;
}

TEST(TabStaffMatcherRecords, PitchClassesDecideWhetherColumnsAgree) {
    struct Case {
        std::vector<int32_t> tab;
        std::vector<int32_t> other;
        bool match;
    };
    // Keys are compared modulo 12: 64 and 52 are both 4, so they agree an octave apart. With one
    // or two groups a shared end is enough, as 55 and 43 show. Larger columns are compared group
    // by group, with two misses allowed among six groups and one among five; three groups against
    // two fail although 40 and 45 are common to both.
    const Case cases[] = {
        {{64}, {52, 59}, true},         // the lowest note's pitch class
        {{59}, {52, 71}, true},         // the highest note's
        {{60}, {52, 59}, false},
        {{52, 55}, {43, 67}, true},     // two groups: any end against any end
        {{}, {}, true},                 // rests only
        {{64}, {}, false},
        {{40, 45, 50, 55, 59, 64}, {40, 45, 51, 56, 59, 64}, true},   // six groups, two differ
        {{40, 45, 50, 55, 59, 64}, {40, 46, 51, 56, 59, 64}, false},  // three differ
        {{40, 45, 50, 55, 59}, {40, 45, 50, 55, 60}, true},           // five groups, one differs
        {{40, 45, 50, 55, 59}, {40, 45, 50, 56, 60}, false},
        {{40, 45, 50}, {40, 45}, false},                              // three against two
    };
    for (const Case& c : cases) {
        // Fresh records for each case, because a match leaves a partner behind that would block
        // the next one.
        TPitchGroupRecord a;
        TPitchGroupRecord b;
        for (int32_t key : c.tab) a.groups.push_back({key, {}});
        for (int32_t key : c.other) b.groups.push_back({key, {}});
        EXPECT_EQ(CTabStaffMatcher::MatchRecords(a, b), c.match) << ::testing::PrintToString(c.tab);
        // A match links both records by address, and a failure links neither. Linked records must
        // therefore stay where they are, since a move, such as a growing vector, would leave the
        // partner pointing at the old place.
        EXPECT_EQ(a.partner == &b, c.match);
        EXPECT_EQ(b.partner == &a, c.match);
    }
    // A partnered record matches nothing else.
    TPitchGroupRecord a = Record({64});
    TPitchGroupRecord b = Record({64});
    TPitchGroupRecord c = Record({64});
    ASSERT_TRUE(CTabStaffMatcher::MatchRecords(a, b));
    // Matching is one to one: c has the same pitch and is still free, but neither a nor b can take
    // it once they hold each other.
    EXPECT_FALSE(CTabStaffMatcher::MatchRecords(a, c));
    EXPECT_FALSE(CTabStaffMatcher::MatchRecords(c, b));
}

TEST(TabStaffMatcherRecords, MeasuresAgreeUpToAFewColumns) {
    struct Case {
        std::vector<int32_t> tab;
        std::vector<int32_t> other;
        bool match;
    };
    // Columns are paired from the front until one disagrees, then from the back. For 60, 62, 63,
    // 64, 65 the front walk pairs 60 and 62, the back walk 65 and 64, and 63 is left over. Of four
    // columns two must agree.
    const Case cases[] = {
        {{60, 62, 64, 65}, {60, 62, 64, 65}, true},
        {{60, 62, 64, 65}, {60, 61, 64, 65}, true},       // one column differs: the back walk finds the rest
        {{60, 61, 63, 65}, {60, 62, 64, 65}, true},       // two differ: n - 2 agree
        {{61, 63, 66, 65}, {60, 62, 64, 65}, false},      // three differ
        {{60, 62, 63, 64, 65}, {60, 62, 64, 65}, true},   // an extra column is skipped
        {{}, {}, true},
    };
    for (const Case& c : cases) {
        CTabStaffMatcher::TMeasureRecords a;
        CTabStaffMatcher::TMeasureRecords b;
        // Single-key columns leave no second end to match by chance, and the keys 60 to 66 lie
        // within one octave, so different keys here are also different pitch classes.
        for (int32_t key : c.tab) a.push_back(Record({key}));
        for (int32_t key : c.other) b.push_back(Record({key}));
        EXPECT_EQ(CTabStaffMatcher::MatchMeasures(a, b), c.match) << ::testing::PrintToString(c.tab);
    }
}

// Staff 0 an ordinary staff of quarter notes, staff 1 a six-string tablature staff of eighth-note
// fret columns at the same places; two 4/4 columns.
class TabStaffMatcher : public ::testing::Test {
protected:
    qvtest::TColumnScore m_score{2, 2};
    // Declared after m_score because its initialiser takes the document and the id counter from
    // there; members are built in the order of declaration.
    CUndoTransaction m_direct{&m_score.doc, nullptr, &m_score.doc.GetIdCounter()};

    void SetUp() override {
        m_direct.Begin(0);
        m_score.Column(0)->SetTimeSignature(&m_direct, 4, 4);
        m_direct.Commit();
        for (int c = 0; c < 2; ++c) {
            ASSERT_NE(Tab(c)->ChangeStartClefKind(&m_direct, CClefChunk::kTablature), nullptr);
            Tab(c)->SetLineCount(6);
        }
    }
    CMeasure* Tab(int c) const { return m_score.Measure(c, 1); }
    CMeasure* Other(int c) const { return m_score.Measure(c, 0); }
    // A quarter of the pitch in voice 0 at each beat, and a fret column sounding the key given.
    std::vector<CTabulatureStemChunk*> Fill(int c, std::initializer_list<int32_t> tabKeys) {
        std::vector<CTabulatureStemChunk*> stems;
        int beat = 0;
        for (int32_t key : tabKeys) {
            // 0x88004 is step 4, the middle line, and 1u << 7 asks for a quarter. The time is a
            // fraction of the measure, so 0.25 * beat puts one note on each beat of 4/4.
            CNoteChunk* note = Other(c)->CreateStemAt(&m_direct, 0x88004, 0.25 * beat, 1u << 7, 0);
            EXPECT_NE(note, nullptr);
            // Found only after the note exists, as its column supplies the position at which the
            // fret column is inserted.
            CVerticalEventChunk* event = Other(c)->FindVerticalEventAtFraction(0.25 * beat, false);
            EXPECT_NE(event, nullptr);
            CVerticalEventChunk* tabEvent = CVerticalEventChunk::InsertInMeasure(&m_direct, Tab(c), event->GetPosition());
            // Code 5 makes the fret stem an eighth against the companion's quarter, so a later 4
            // shows that the value was taken over.
            auto* stem = static_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertInVoice(&m_direct, tabEvent, 0, 5));
            CTabulatureNoteChunk* fret = CTabulatureNoteChunk::InsertOnStem(&m_direct, stem, 0);
            // A key of 0 means the companion note's own key, which makes the column agree; any
            // other number is used as it stands.
            fret->SetMidiKeyUndoable(key == 0 ? note->GetMidiKey(true) : key, nullptr);
            stems.push_back(stem);
            ++beat;
        }
        return stems;
    }
};

TEST_F(TabStaffMatcher, AgreeingStavesGiveTheTablatureTheirValues) {
    const std::vector<CTabulatureStemChunk*> first = Fill(0, {0, 0, 0, 0});
    const std::vector<CTabulatureStemChunk*> second = Fill(1, {0, 0, 0, 0});
    CTabStaffMatcher matcher;
    // Called on the tablature staff with its companion as the second argument. Both measures
    // agree, so the stems of both must turn from 5 to 4.
    ASSERT_TRUE(matcher.Match(*Tab(0)->GetStaff(), *Other(0)->GetStaff()));
    for (const std::vector<CTabulatureStemChunk*>* stems : {&first, &second}) {
        for (const CTabulatureStemChunk* stem : *stems) EXPECT_EQ(stem->GetDurationCode(), 4);
    }
}

TEST_F(TabStaffMatcher, StavesThatDifferInMostMeasuresKeepTheirValues) {
    const std::vector<CTabulatureStemChunk*> first = Fill(0, {0, 0, 0, 0});
    // The second measure's fret columns sound other pitch classes throughout.
    const std::vector<CTabulatureStemChunk*> second = Fill(1, {61, 61, 61, 61});
    CTabStaffMatcher matcher;
    // One agreeing measure out of two is not enough.
    EXPECT_FALSE(matcher.Match(*Tab(0)->GetStaff(), *Other(0)->GetStaff()));
    // The first measure agreed by itself, yet its stems keep their 5: values are written only once
    // the staves as a whole are accepted.
    for (const CTabulatureStemChunk* stem : first) EXPECT_EQ(stem->GetDurationCode(), 5);
}

TEST_F(TabStaffMatcher, APercussionOrTablatureStaffAboveIsNoCompanion) {
    Fill(0, {0, 0, 0, 0});
    Fill(1, {0, 0, 0, 0});
    CTabStaffMatcher matcher;
    // Against itself the staff has identical pitches, so only its kind can rule it out.
    EXPECT_FALSE(matcher.Match(*Tab(0)->GetStaff(), *Tab(0)->GetStaff()));
    // The pitches entered by Fill stay in place; changing the start clef in both measures is what
    // disqualifies the companion.
    for (int c = 0; c < 2; ++c) ASSERT_NE(Other(c)->ChangeStartClefKind(&m_direct, CClefChunk::kPercussion), nullptr);
    EXPECT_FALSE(matcher.Match(*Tab(0)->GetStaff(), *Other(0)->GetStaff()));
}

TEST_F(TabStaffMatcher, AVoiceOneBeamOfTheCompanionMovesAndBeamsTheFretColumns) {
    // Measure 1 agrees throughout, so the outcome hangs on measure 0.
    Fill(1, {0, 0, 0, 0});
    // Measure 0: two beamed eighths in voice 1 on the first beat, then two quarters in voice 0.
    const double times[] = {0, 0.125, 0.5, 0.75};
    std::vector<CTabulatureStemChunk*> stems;
    CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&m_direct, Other(0)->GetStaff());
    for (int i = 0; i < 4; ++i) {
        const int32_t voice = i < 2 ? 1 : 0;
        // The first two notes are eighths (1u << 6) in voice 1, the others quarters in voice 0.
        // Adding i gives each column its own pitch, so columns cannot be mistaken for one another.
        CNoteChunk* note = Other(0)->CreateStemAt(&m_direct, 0x88004 + i, times[i], i < 2 ? 1u << 6 : 1u << 7, voice);
        ASSERT_NE(note, nullptr);
        if (i < 2) ASSERT_TRUE(beam->AssociateChunk(&m_direct, note->GetStem()));
        CVerticalEventChunk* event = note->GetStem()->GetVerticalEvent();
        CVerticalEventChunk* tabEvent = CVerticalEventChunk::InsertInMeasure(&m_direct, Tab(0), event->GetPosition());
        // Fret stems start in voice 0 as halves (code 3), so voice 1 and the codes 5 and 4 checked
        // below can only come from the match.
        auto* stem = static_cast<CTabulatureStemChunk*>(CTabulatureStemChunk::InsertInVoice(&m_direct, tabEvent, 0, 3));
        CTabulatureNoteChunk::InsertOnStem(&m_direct, stem, 0)->SetMidiKeyUndoable(note->GetMidiKey(true), nullptr);
        stems.push_back(stem);
    }
    CTabStaffMatcher matcher;
    ASSERT_TRUE(matcher.Match(*Tab(0)->GetStaff(), *Other(0)->GetStaff()));
    EXPECT_EQ(stems[0]->GetVoice(), 1);
    EXPECT_EQ(stems[1]->GetVoice(), 1);
    EXPECT_EQ(stems[2]->GetVoice(), 0);
    EXPECT_EQ(stems[0]->GetDurationCode(), 5);
    EXPECT_EQ(stems[3]->GetDurationCode(), 4);
    // Checked for null first, since two stems without a beam would also compare equal.
    ASSERT_NE(stems[0]->GetBeam(), nullptr);
    EXPECT_EQ(stems[0]->GetBeam(), stems[1]->GetBeam());
    // The fret stems share a beam of their own; the companion's stays with the staff it was
    // created in.
    EXPECT_NE(stems[0]->GetBeam(), beam);
    EXPECT_EQ(stems[2]->GetBeam(), nullptr);
}

}  // namespace
