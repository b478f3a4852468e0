/*
 * Converts a staff between regular notation, tablature and percussion, and moves opening clefs and
 * keys to the first measure. The fixtures build a one-staff score of three measures, optionally
 * with chords, and the tests run a conversion through the score's transaction. They then read the
 * result back from the measures, clefs and notes. Most conversions are also undone, since line
 * count, margin, clef, names, instrument and notes have to change and return together. Several
 * tests go on to convert back, to show what survives the round trip and what does not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "edit/UndoHistory.h"
#include "score/containers/Measure.h"
#include "score/containers/Staff.h"
#include "score/containers/StaffPosition.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "score/symbols/notes/NoteChunk.h"
#include "score/symbols/notes/StemChunk.h"
#include "score/symbols/notes/TabulatureNoteChunk.h"
#include "score/symbols/notes/TabulatureStemChunk.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::TColumnScore;

// Given to the staff before a conversion, so that a test can see the undo bring it back.
constexpr int32_t kViolin = 40;

// A five-line violin staff over three columns with a treble clef at its start.
struct TStaffScore {
    // One staff and three measure columns. Measures are addressed as (column, staff).
    TColumnScore score{1, 3};

    TStaffScore() {
        CStaff* staff = Staff();
        // The clef goes in without a transaction, so the history starts empty and the tests can
        // count the steps a conversion adds. The id is therefore taken straight from the
        // document's counter.
        CClefChunk::InsertClef(nullptr, score.Measure(0, 0), 0, uint32_t(score.doc.GetIdCounter().Next()));
        staff->ChainMeasures();
        staff->SetInstrumentIndex(kViolin);
        staff->SetName("Violin");
        staff->SetAbbreviation("Vl.");
        staff->SetVoiceProgram(1, 12);
    }
    CStaff* Staff() const { return score.Staff(0); }
    CUndoTransaction& T() { return score.Transaction(); }
    int32_t Param(int column, int32_t index) const { return score.Measure(column, 0)->GetParam(index); }
    // Gives -1 when the first measure has no clef at its start, so a lost clef shows up as a
    // failed comparison instead of a null access.
    int32_t ClefKind() const {
        const CClefChunk* clef = score.Measure(0, 0)->FindClefAtStart();
        return clef != nullptr ? clef->GetKind() : -1;
    }
    // Counts over all three columns, so a conversion that adds its clef without taking out the old
    // one is noticed, wherever the extra clef ends up.
    int32_t ClefCount() const {
        int32_t count = 0;
        for (int c = 0; c < 3; ++c) {
            for (const CMeasureChunk* chunk : score.Measure(c, 0)->GetChunks()) {
                if (chunk->GetTag() == CClefChunk::kTag) ++count;
            }
        }
        return count;
    }
};

// Covers everything a conversion to tablature sets: the staff lines of each measure, the clef, and
// the staff's names, instrument and voice programs.
TEST(StaffConversion, ToTablatureGivesOneLinePerStringAndTheTablatureTemplate) {
    struct Case {
        int32_t strings;
        int32_t bottomLine;
        int32_t instrument;
        int32_t margin;
    };
    // The bottom line is 0x8000 for five lines and moves down by one for each line more: 0x8000 +
    // 5 - 7 = 0x7FFE for seven strings. The margin scales with the number of spaces between lines,
    // 609 x 4 / (strings - 1). Six strings take the guitar template, four and seven the bass
    // guitar one.
    const Case cases[] = {
        {6, 0x7FFF, CStaff::kGuitarTemplate, 609 * 4 / 5},
        {4, 0x8001, CStaff::kBassGuitarTemplate, 609 * 4 / 3},
        {7, 0x7FFE, CStaff::kBassGuitarTemplate, 609 * 4 / 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strings);
        TStaffScore s;
        qvtest::ExpectUndoRestores(s.score.doc, *s.score.part, [&](CUndoTransaction& t) {
            EXPECT_TRUE(s.Staff()->ConvertToTablature(&t, k.strings, nullptr, false, nullptr));
        });
        // The helper leaves the edit undone, so it is redone before the converted staff is
        // examined.
        ASSERT_TRUE(s.score.doc.GetHistory().Redo());
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(s.Param(c, CMeasure::kParamLineCount), k.strings);
            EXPECT_EQ(s.Param(c, CMeasure::kParamBottomLine), k.bottomLine);
            EXPECT_EQ(s.Param(c, CMeasure::kParamStartMargin), k.margin);
        }
        EXPECT_EQ(s.ClefKind(), CClefChunk::kTablature);
        EXPECT_EQ(s.ClefCount(), 1);
        EXPECT_TRUE(s.Staff()->IsTablatureStaff());
        EXPECT_EQ(s.Staff()->GetRawName(), "");
        EXPECT_EQ(s.Staff()->GetRawAbbreviation(), "");
        EXPECT_EQ(s.Staff()->GetInstrumentIndex(), k.instrument);
        // The fixture gave voice 1 a program of its own. After the conversion no voice may keep
        // one, and the undo below has to return the 12.
        for (int32_t voice = 0; voice < CStaff::kVoiceCount; ++voice) {
            EXPECT_TRUE(s.Staff()->VoiceFollowsStaffProgram(voice)) << voice;
        }
        // One undo gives the violin staff back.
        ASSERT_TRUE(s.score.doc.GetHistory().Undo());
        // An empty history shows that the whole conversion, across all measures and staff fields,
        // was recorded as one step.
        EXPECT_FALSE(s.score.doc.GetHistory().CanUndo());
        EXPECT_EQ(s.ClefKind(), CClefChunk::kTreble);
        EXPECT_EQ(s.Staff()->GetRawName(), "Violin");
        EXPECT_EQ(s.Staff()->GetInstrumentIndex(), kViolin);
        EXPECT_EQ(s.Staff()->GetVoiceProgram(1), 12);
    }
}

// The clef is not remembered on the way: coming back, four strings give a bass clef and six or
// seven a treble one, though the staff started with a treble clef.
TEST(StaffConversion, TheStartMarginKeepsItsProportionThereAndBack) {
    struct Case {
        int32_t strings;
        int32_t margin;
        int32_t clefBack;
    };
    const Case cases[] = {
        {7, 406, CClefChunk::kTreble},
        {6, 487, CClefChunk::kTreble},
        {4, 812, CClefChunk::kBass},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strings);
        TStaffScore s;
        ASSERT_EQ(s.Param(0, CMeasure::kParamStartMargin), CMeasure::kDefaultStartMargin);
        ASSERT_TRUE(s.Staff()->ConvertToTablature(&s.T(), k.strings, nullptr, false, nullptr));
        EXPECT_EQ(s.Param(1, CMeasure::kParamStartMargin), k.margin);
        s.Staff()->ConvertToRegular(&s.T(), nullptr);
        // The multiplication comes first and the division truncates, so the way back can lose a
        // unit: with six strings 487 x 5 / 4 gives 608, not 609. Seven and four strings return to
        // exactly 609.
        EXPECT_EQ(s.Param(1, CMeasure::kParamStartMargin), k.margin * (k.strings - 1) / 4);
        EXPECT_EQ(s.Param(1, CMeasure::kParamLineCount), 5);
        EXPECT_EQ(s.Param(1, CMeasure::kParamBottomLine), 0x8000);
        EXPECT_EQ(s.ClefKind(), k.clefBack);
        EXPECT_EQ(s.ClefCount(), 1);
        EXPECT_FALSE(s.Staff()->IsTablatureStaff());
    }
    // 609 x 4 / 6 = 406 and back 406 x 6 / 4 = 609.
    EXPECT_EQ(406 * 6 / 4, CMeasure::kDefaultStartMargin);
}

// The caller lists pitches from the highest string down, while the clef numbers strings from the
// lowest up: string 0 gets pitches[5], which is 40.
TEST(StaffConversion, StringPitchesGoFromTheHighestStringDown) {
    TStaffScore s;
    const int32_t pitches[] = {64, 59, 55, 50, 45, 40};
    ASSERT_TRUE(s.Staff()->ConvertToTablature(&s.T(), 6, pitches, false, nullptr));
    const CClefChunk* clef = s.score.Measure(0, 0)->FindClefAtStart();
    ASSERT_NE(clef, nullptr);
    for (int32_t string = 0; string < 6; ++string) EXPECT_EQ(clef->GetStringPitch(string), pitches[5 - string]);
}

// The margin is scaled by 4 / (strings - 1), which has no value for a single string. A refused
// conversion returns false, leaves the staff as it was and records no undo step.
TEST(StaffConversion, FewerThanTwoStringsAreRefused) {
    for (int32_t strings : {1, 0, -4}) {
        SCOPED_TRACE(strings);
        TStaffScore s;
        EXPECT_FALSE(s.Staff()->ConvertToTablature(&s.T(), strings, nullptr, false, nullptr));
        EXPECT_FALSE(s.score.doc.GetHistory().CanUndo());
        EXPECT_EQ(s.Param(0, CMeasure::kParamLineCount), 5);
        EXPECT_EQ(s.ClefKind(), CClefChunk::kTreble);
    }
}

// The second call finds a percussion staff already and must record nothing, so one undo empties
// the history and brings the treble clef back.
TEST(StaffConversion, PercussionTwiceIsOneStep) {
    TStaffScore s;
    s.Staff()->ConvertToPercussion(&s.T(), nullptr);
    EXPECT_TRUE(s.Staff()->IsPercussionStaff());
    EXPECT_EQ(s.ClefCount(), 1);
    s.Staff()->ConvertToPercussion(&s.T(), nullptr);
    ASSERT_TRUE(s.score.doc.GetHistory().Undo());
    EXPECT_FALSE(s.score.doc.GetHistory().CanUndo());
    EXPECT_EQ(s.ClefKind(), CClefChunk::kTreble);
}

// Percussion uses the five-line layout, so the four lines and the margin of 812 from the tablature
// have to be reset as well as the clef.
TEST(StaffConversion, ATablatureBecomesPercussionOnFiveLines) {
    TStaffScore s;
    ASSERT_TRUE(s.Staff()->ConvertToTablature(&s.T(), 4, nullptr, false, nullptr));
    s.Staff()->ConvertToPercussion(&s.T(), nullptr);
    EXPECT_EQ(s.ClefKind(), CClefChunk::kPercussion);
    EXPECT_EQ(s.ClefCount(), 1);
    // Read from the last column, to show that the change reaches past the measure holding the
    // clef.
    EXPECT_EQ(s.Param(2, CMeasure::kParamLineCount), 5);
    EXPECT_EQ(s.Param(2, CMeasure::kParamStartMargin), CMeasure::kDefaultStartMargin);
    // The percussion staff becomes a tablature staff through a regular one.
    ASSERT_TRUE(s.Staff()->ConvertToTablature(&s.T(), 6, nullptr, false, nullptr));
    EXPECT_EQ(s.ClefKind(), CClefChunk::kTablature);
    EXPECT_EQ(s.Param(2, CMeasure::kParamLineCount), 6);
}

using TKeys = std::vector<std::vector<int32_t>>;
using TFrets = std::vector<std::vector<std::pair<int32_t, int32_t>>>;

// A bass-clef staff whose first measure holds the chords F#3 C#4 F#4 and G2 D3 B3, and a G#2.
struct TNotesScore : TStaffScore {
    // The keys are listed event by event and lowest first, the order in which Keys() returns them,
    // so the two can be compared directly.
    const TKeys written{{54, 61, 66}, {43, 50, 59}, {44}};

    TNotesScore() {
        // A separate transaction keeps the building of the notes apart from the score's own
        // transaction, which the tests use for conversions.
        CUndoTransaction direct(&score.doc, nullptr, &score.doc.GetIdCounter());
        CMeasure* measure = score.Measure(0, 0);
        measure->FindClefAtStart()->ChangeKind(&direct, CClefChunk::kBass);
        Staff()->ChainMeasures();
        for (size_t i = 0; i < written.size(); ++i) {
            // The three events stand at 0x1000, 0x1800 and 0x2000.
            auto* event = CVerticalEventChunk::InsertInMeasure(&direct, measure, 0x1000 + 0x800 * int32_t(i));
            auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
            for (int32_t key : written[i]) {
                // Every head goes in at the same position; the call after it gives the head its
                // actual pitch.
                CNoteChunk* head = CNoteChunk::InsertOnStem(&direct, stem, StaffPosition::kOwnStaff | 0x8000);
                head->SetMidiKeyUndoable(key, &direct);
            }
        }
    }
    // The measure keeps clefs and other chunks in the same list, so the events are picked out by
    // type.
    std::vector<const CVerticalEventChunk*> Events() const {
        std::vector<const CVerticalEventChunk*> events;
        for (const CMeasureChunk* chunk : score.Measure(0, 0)->GetChunks()) {
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk)) events.push_back(event);
        }
        return events;
    }
    // The keys the heads of voice 0 sound now, lowest first, event by event.
    TKeys Keys() const {
        // Reads ordinary stems and tablature stems alike, so the same comparison works before and
        // after a conversion. An event with neither in voice 0 still adds an empty chord, which
        // keeps the events lined up.
        TKeys keys;
        for (const CVerticalEventChunk* event : Events()) {
            std::vector<int32_t> chord;
            if (const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(0))) {
                for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head))
                    chord.push_back(head->GetMidiKey(true));
            } else if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(event->GetVoiceSlot(0))) {
                for (const CTabulatureNoteChunk* note : tab->GetTabNotes()) chord.push_back(note->GetMidiKey(true));
            }
            std::sort(chord.begin(), chord.end());
            keys.push_back(chord);
        }
        return keys;
    }
    // (string, fret) of the fret notes of voice 0, event by event.
    TFrets Frets() const {
        // An event whose voice 0 holds no tablature stem gives an empty chord.
        TFrets frets;
        for (const CVerticalEventChunk* event : Events()) {
            std::vector<std::pair<int32_t, int32_t>> chord;
            if (const auto* tab = dynamic_cast<const CTabulatureStemChunk*>(event->GetVoiceSlot(0))) {
                for (const CTabulatureNoteChunk* note : tab->GetTabNotes())
                    chord.emplace_back(note->GetString(), note->GetFret());
            }
            std::sort(chord.begin(), chord.end());
            frets.push_back(chord);
        }
        return frets;
    }
    int32_t AccidentalCount() const {
        int32_t count = 0;
        for (const CVerticalEventChunk* event : Events()) {
            const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(0));
            if (stem == nullptr) continue;
            for (CNoteChunk* head = stem->GetFirstNote(); head != nullptr; head = stem->GetNextNote(head))
                count += head->GetAccidental() != CNoteChunk::kNoAccidental ? 1 : 0;
        }
        return count;
    }
};

// A chord needs a separate string for each note, and a note below the lowest string is raised by
// an octave. Only these raised notes may differ from the written keys.
TEST(StaffConversion, TablatureKeepsThePitchesOnTheLowestFrets) {
    struct Case {
        int32_t strings;
        TKeys keys;
        TFrets frets;
    };
    // Six strings sound 52 57 62 67 71 76, four the lowest four an octave down (40 45 50 55). The
    // G2, D3 and G#2 lie below the six strings and sound an octave up, the chord on three strings.
    const Case cases[] = {
        {6, {{54, 61, 66}, {55, 59, 62}, {56}}, {{{0, 2}, {1, 4}, {2, 4}}, {{0, 3}, {1, 2}, {2, 0}}, {{0, 4}}}},
        {4, {{54, 61, 66}, {43, 50, 59}, {44}}, {{{1, 9}, {2, 11}, {3, 11}}, {{0, 3}, {2, 0}, {3, 4}}, {{0, 4}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.strings);
        TNotesScore s;
        ASSERT_EQ(s.Keys(), s.written);
        qvtest::ExpectUndoRestores(s.score.doc, *s.score.part, [&](CUndoTransaction& t) {
            EXPECT_TRUE(s.Staff()->ConvertToTablature(&t, k.strings, nullptr, false, nullptr));
        });
        ASSERT_TRUE(s.score.doc.GetHistory().Redo());
        // The pairs can be checked against the tunings above: on four strings, string 1 at fret 9
        // sounds 45 + 9 = 54. The 66 needs the top string at fret 11, which pushes the 61 to
        // string 2 and the 54 to string 1.
        EXPECT_EQ(s.Frets(), k.frets);
        EXPECT_EQ(s.Keys(), k.keys);
        // And back: the heads sound the same keys again.
        s.Staff()->ConvertToRegular(&s.T(), nullptr);
        // Going back starts from what the tablature sounds, not from what was first written, so
        // notes raised by an octave on six strings stay raised.
        EXPECT_EQ(s.Keys(), k.keys);
    }
}

TEST(StaffConversion, PercussionHeadsLoseTheirAccidentals) {
    TNotesScore s;
    // Without accidentals at the start, the check for zero after the conversion would prove
    // nothing.
    ASSERT_GT(s.AccidentalCount(), 0);
    qvtest::ExpectUndoRestores(s.score.doc, *s.score.part,
                               [&](CUndoTransaction& t) { s.Staff()->ConvertToPercussion(&t, nullptr); });
    ASSERT_TRUE(s.score.doc.GetHistory().Redo());
    EXPECT_TRUE(s.Staff()->IsPercussionStaff());
    EXPECT_EQ(s.AccidentalCount(), 0);
    // The heads lose their accidentals, but the events themselves must all remain.
    EXPECT_EQ(s.Events().size(), s.written.size());
}

// A tablature staff has no key signature: turned back into a regular staff it takes the keys of
// the part's other staff again, and its heads are spelt in them (an F#4 in G major needs no sharp).
TEST(StaffConversion, BackFromTablatureTheStaffTakesThePartsKeysAgain) {
    TColumnScore score{2, 3};
    CUndoTransaction direct(&score.doc, nullptr, &score.doc.GetIdCounter());
    // Both staves get one sharp in the first measure and two flats in the third. The second staff
    // is never converted and is the source from which the first one later recovers its keys.
    for (int staff = 0; staff < 2; ++staff) {
        CClefChunk::InsertClef(&direct, score.Measure(0, staff), 0, uint32_t(score.doc.GetIdCounter().Next()));
        score.Measure(0, staff)->SetKeySignature(&direct, 1, 0x80, false);
        score.Measure(2, staff)->SetKeySignature(&direct, 2, 0x20, false);
        score.Staff(staff)->ChainMeasures();
        score.Staff(staff)->LinkKeySignatures();
    }
    const std::vector<int32_t> written{66, 73};
    auto* event = CVerticalEventChunk::InsertInMeasure(&direct, score.Measure(0, 0), 0x1000);
    auto* stem = static_cast<CStemChunk*>(CStemChunk::InsertInVoice(&direct, event, 0, 4));
    for (const int32_t key : written) {
        CNoteChunk::InsertOnStem(&direct, stem, StaffPosition::kOwnStaff | 0x8000)->SetMidiKeyUndoable(key, &direct);
    }
    CStaff* guitar = score.Staff(0);
    ASSERT_TRUE(guitar->ConvertToTablature(&score.Transaction(), 6, nullptr, false, nullptr));
    // The first measure must have lost its key, or finding one after the way back would not show
    // that it was taken from the other staff.
    ASSERT_FALSE(score.Measure(0, 0)->OwnsKeySignature());
    // Here the staff is turned back by rebuilding its clefs, not by ConvertToRegular; afterwards
    // it must no longer be a tablature staff.
    qvtest::ExpectUndoRestores(score.doc, *score.part,
                               [&](CUndoTransaction& t) { guitar->RebuildClefs(&t, nullptr); });
    ASSERT_TRUE(score.doc.GetHistory().Redo());
    ASSERT_FALSE(guitar->IsTablatureStaff());
    struct Case {
        int column;
        uint8_t count;
        uint8_t kind;
    };
    // The middle column had no key set on it and must show the one sharp carried on from the first
    // column.
    for (const Case& k : {Case{0, 1, 0x80}, Case{1, 1, 0x80}, Case{2, 2, 0x20}}) {
        SCOPED_TRACE(k.column);
        const CKeySignatureChunk* key = score.Measure(k.column, 0)->GetKeySignature();
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetCount(), k.count);
        EXPECT_EQ(key->GetKind(), k.kind);
    }
    const auto* back = dynamic_cast<const CVerticalEventChunk*>(
        *std::find_if(score.Measure(0, 0)->GetChunks().begin(), score.Measure(0, 0)->GetChunks().end(),
                      [](const CMeasureChunk* c) { return dynamic_cast<const CVerticalEventChunk*>(c) != nullptr; }));
    const auto* heads = dynamic_cast<const CStemChunk*>(back->GetVoiceSlot(0));
    ASSERT_NE(heads, nullptr);
    std::vector<int32_t> keys;
    for (CNoteChunk* head = heads->GetFirstNote(); head != nullptr; head = heads->GetNextNote(head)) {
        keys.push_back(head->GetMidiKey(true));
        // Only the F#4 is covered by the key of one sharp. The other note, 73, is a C#5, which
        // that key does not alter, so its accidental is not compared.
        if (head->GetMidiKey(true) == 66) EXPECT_EQ(head->GetAccidental(), CNoteChunk::kNoAccidental);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, written);
}

// The first measure is hidden, so the second is the first visible one and its key is moved to the
// start. Without a key there, the start still gets a signature of its own, with a count of 0.
TEST(OpeningSignatures, TheKeyOfTheFirstVisibleMeasureGoesToTheStart) {
    struct Case {
        const char* name;
        bool withKey;
        uint8_t count;
        uint8_t kind;
    };
    for (const Case& k : {Case{"no key", false, 0, 128}, Case{"two flats", true, 2, 0x20}}) {
        SCOPED_TRACE(k.name);
        TStaffScore s;
        s.score.Measure(0, 0)->SetVisible(false);
        CUndoTransaction& t = s.T();
        // The key is committed in a step of its own, so the reset that follows works on a finished
        // score.
        t.Begin(44000);
        if (k.withKey) s.score.Measure(1, 0)->SetKeySignature(&t, k.count, k.kind, false);
        t.Commit();
        t.Begin(44000);
        s.Staff()->ResetToOpeningKey(&t);
        t.Commit();
        ASSERT_TRUE(s.score.Measure(0, 0)->OwnsKeySignature());
        EXPECT_FALSE(s.score.Measure(1, 0)->OwnsKeySignature());
        const CKeySignatureChunk* key = s.score.Measure(0, 0)->GetKeySignature();
        EXPECT_EQ(key->GetCount(), k.count);
        EXPECT_EQ(key->GetKind(), k.kind);
        EXPECT_EQ(key->GetFlag(), 1);
        // Compares pointers: the last measure has to refer to the very signature held by the
        // first, not to an equal copy.
        EXPECT_EQ(s.score.Measure(2, 0)->GetKeySignature(), key);
    }
}

// Clef and key have to be moved, not copied: the second measure must end up with neither, and the
// first with the bass clef and the key of three.
TEST(OpeningSignatures, AHiddenStartTakesTheClefAndKeyOfTheHiddenMeasuresAfterIt) {
    TStaffScore s;
    CUndoTransaction& t = s.T();
    // Recognition left the opening clef and key in the second, hidden measure.
    t.Begin(44000);
    s.score.Measure(0, 0)->FindClefAtStart()->Delete(&t, 0);
    CClefChunk::InsertClef(&t, s.score.Measure(1, 0), 0, t.NextObjectId())->ChangeKind(&t, CClefChunk::kBass);
    s.score.Measure(1, 0)->SetKeySignature(&t, 3, 0x80, false);
    t.Commit();
    // The first two measures are hidden only after the signatures are in place, which leaves the
    // third as the first visible one.
    s.score.Measure(0, 0)->SetVisible(false);
    s.score.Measure(1, 0)->SetVisible(false);
    t.Begin(44000);
    s.Staff()->MoveOpeningSignaturesToStart(&t);
    t.Commit();
    EXPECT_EQ(s.ClefKind(), CClefChunk::kBass);
    EXPECT_EQ(s.score.Measure(1, 0)->FindClefAtStart(), nullptr);
    ASSERT_TRUE(s.score.Measure(0, 0)->OwnsKeySignature());
    EXPECT_EQ(s.score.Measure(0, 0)->GetKeySignature()->GetCount(), 3);
    EXPECT_FALSE(s.score.Measure(1, 0)->OwnsKeySignature());
    // A visible first measure is left alone.
    TStaffScore visible;
    // With the first measure visible, the call must not even record an empty step.
    visible.Staff()->MoveOpeningSignaturesToStart(&visible.T());
    EXPECT_FALSE(visible.score.doc.GetHistory().CanUndo());
}

}  // namespace
