/*
 * Tests what happens to events while measures are realised: overlapping notes and doubled tempos
 * are cleared up, swing and random styles shift notes, and drum patterns fill measures.
 * TPlainTrack offers a bare track without a score, where TMaker marks chosen events as generated,
 * because own and generated events are treated differently. TEighths builds a real score of two
 * eighths; a style added straight to its track needs Realise to be heard, whereas one added to the
 * root is heard at once. TDrums supplies the pattern that a cursor hands to the measures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/events/MidiMetaEvents.h"
#include "midi/fromscore/MidiPerformanceGroups.h"
#include "midi/fromscore/MidiStyles.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/settings/PreferenceIds.h"
#include "score/symbols/notes/BeamChunkData.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using qvtest::MidiNoteOf;
using qvtest::NotesOf;
using qvtest::StepWord;

// Stands for the group that generated an event.
struct TMaker : CMidiSlur {
    TMaker() : CMidiSlur(9) {}
    // Makes an ordinary event count as generated by this group, so a test can mix both kinds
    // without running a real mark.
    void Made(CMidiTrackEvent* event) { AdoptGenerated(event); }
};

// A plain part of one track whose notes play on an instrument bound to slot 0 of a staff.
struct TPlainTrack {
    // Members are initialised in the order they are declared: part and instrument come from doc,
    // so doc stands first. It is also destroyed last, after the maker that adopted some of its
    // notes.
    qvtest::TFakeDocument doc;
    CStaff staff{1};
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    CMidiInstrument* instrument = doc.list.CreateInstrument();
    TMaker maker;

    TPlainTrack() { instrument->BindToStaff(&staff, 0); }
    // Track 0 is the fixed track, so the notes go to track 1.
    CMidiMeasure* Measure() const { return part->GetTrack(1)->GetMeasure(0); }
    CMidiNote* Note(int32_t tick, int32_t duration, bool generated) {
        CMidiNote* note = qvtest::AddNote(Measure(), tick, duration, 60, instrument, doc.root.NewObjectId());
        if (generated) maker.Made(note);
        return note;
    }
};

// An own note is never changed; a generated one gives way. One from 60 to 180 against an own note
// ending at 120 is cut to 120 to 180, one from 30 to 90 lies wholly inside and disappears, and one
// from 0 to 120 is shortened to end at 60 where an own note begins. Two own notes may overlap.
TEST(ScoreToMidiRealize, OverlapsOfOnePitchAreResolved) {
    struct TCase {
        const char* name;
        // The note that is added first. In the last case it is the generated one, as
        // firstGenerated decides and not the name of these fields.
        int32_t ownTick, ownLength;
        bool firstGenerated;
        int32_t otherTick, otherLength;
        bool otherGenerated;
        std::vector<std::string> notes;
    };
    const std::vector<TCase> cases{
        {"two own notes", 0, 120, false, 60, 120, false, {"0+120:60", "60+120:60"}},
        {"generated starting inside, ending after", 0, 120, false, 60, 120, true, {"0+120:60", "120+60:60"}},
        {"generated ending inside", 0, 120, false, 30, 60, true, {"0+120:60"}},
        {"own note inside a generated one", 0, 120, true, 60, 120, false, {"0+60:60", "60+120:60"}},
    };
    for (const TCase& c : cases) {
        TPlainTrack t;
        t.Note(c.ownTick, c.ownLength, c.firstGenerated);
        t.Note(c.otherTick, c.otherLength, c.otherGenerated);
        t.Measure()->ResolveOverlaps();
        EXPECT_EQ(NotesOf(t.Measure()), c.notes) << c.name;
    }
}

// Three tempos share a tick, two of them generated and one own, and the own one must remain. It is
// tried at the start of the measure and in its middle.
TEST(ScoreToMidiRealize, OneTempoEventStaysAtATick) {
    for (int32_t tick : {0, 240}) {
        TPlainTrack t;
        TMaker& maker = t.maker;
        // Gives the measure an earlier tempo in the second case. It lies at another tick and is
        // not part of the comparison.
        if (tick != 0) qvtest::AddMeta<CMidiTempo>(t.Measure(), 0);
        std::vector<CMidiTempo*> tempos;
        for (int i = 0; i < 3; ++i) {
            auto tempo = std::make_unique<CMidiTempo>(-1);
            tempo->SetTimes(tick, tick);
            tempos.push_back(static_cast<CMidiTempo*>(t.Measure()->AddEvent(std::move(tempo), true)));
        }
        // The third tempo is left unmarked and so counts as an own event.
        maker.Made(tempos[0]);
        maker.Made(tempos[1]);
        t.Measure()->RemoveDuplicateTempos();
        std::vector<const CMidiTrackEvent*> atTick;
        for (const CMidiTrackEvent* event : qvtest::EventsOf(t.Measure())) {
            if (event->GetTime() == tick) atTick.push_back(event);
        }
        // Pointers are compared, so the surviving event must be the own one itself and not another
        // with the same values.
        EXPECT_EQ(atTick, (std::vector<const CMidiTrackEvent*>{tempos[2]})) << tick;
    }
}

// 125 + 5 would be 130, beyond the highest MIDI pitch, so the note stops at 127. The generated
// note keeps its 60 in the same call.
TEST(ScoreToMidiRealize, TranspositionClampsThePitch) {
    TPlainTrack t;
    CMidiNote* note = t.Note(0, 120, false);
    note->SetPitch(125);
    CMidiNote* generated = t.Note(120, 120, true);
    CUndoTransaction direct(nullptr, nullptr, &t.doc.idCounter);
    t.Measure()->Transpose(direct, 5, false);
    EXPECT_EQ(note->GetPitch(), 127);
    EXPECT_EQ(generated->GetPitch(), 60);
}

// The channel picks the target by its index in the list: channel 1 goes to the second entry.
// Channel 5 has no entry in a list of two, so its note lands on the fallback, track 0.
TEST(ScoreToMidiRealize, DistributingByChannelKeepsTheEndOfTrack) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 2, 1);
    CMidiTrack* source = part->GetTrack(1);
    CMidiTrack* other = part->GetTrack(2);
    source->PlaceEndOfTrack(480);
    CMidiInstrument* channel5 = doc.root.CreateChannelInstrument(5);
    CMidiInstrument* channel1 = doc.root.CreateChannelInstrument(1);
    qvtest::AddNote(source->GetMeasure(0), 0, 120, 60, channel5);
    qvtest::AddNote(source->GetMeasure(0), 0, 120, 62, channel1);
    source->GetMeasure(0)->DistributeEventsByChannel({source, other}, part->GetTrack(0));
    EXPECT_EQ(NotesOf(part->GetTrack(0)->GetMeasure(0)), (std::vector<std::string>{"0+120:60"}));
    EXPECT_EQ(NotesOf(other->GetMeasure(0)), (std::vector<std::string>{"0+120:62"}));
    // The end of track carries no channel and must stay behind, or the source track would be left
    // without its end.
    EXPECT_EQ(source->GetEndOfTrack()->GetMeasure(), source->GetMeasure(0));
}

// Swing --------------------------------------------------------------------------------------------------

// Two eighths in the first measure, beamed unless asked not to be, and the track's styles.
struct TEighths {
    qvtest::TScoreMidi s{1, 2};
    CStemChunk* first = nullptr;
    CStemChunk* second = nullptr;

    // Beam and tie are put in place before Attach, so the first realisation already sees them.
    explicit TEighths(bool beamed = true, bool tied = false) {
        first = s.AddStem(0, 0x1000, 5, {StepWord(0)});
        second = s.AddStem(0, 0x2000, 5, {StepWord(0)});
        if (beamed) {
            CBeamChunkData* beam = CBeamChunkData::CreateInStaff(&s.direct, s.score.Staff(0));
            beam->AddStem(first);
            beam->AddStem(second);
        }
        if (tied) first->GetFirstNote()->TieTo(&s.direct, second->GetFirstNote(), false, 1);
        s.Attach();
    }
    CMidiStylesGroup* Styles() const { return s.Part()->GetTrack(1)->GetStyles(); }
    // Adding a style to a track's own group does not queue the measure, so it is invalidated here
    // before it is processed.
    void Realise() {
        s.MidiMeasure(0)->Invalidate(true);
        s.Process();
    }
};

// Two eighths of 60 ticks share a quarter of 120, and swing divides it two to one: 80 and 40.
// Without a beam they are not taken as a pair, and a tied pair is left even.
TEST(ScoreToMidiStyles, SwingPlaysBeamedEighthsLongShort) {
    struct TCase {
        const char* name;
        bool beamed, tied;
        std::vector<std::string> notes;
    };
    const std::vector<TCase> cases{
        {"beamed", true, false, {"0+80:71", "80+40:71"}},
        {"not beamed", false, false, {"0+60:71", "60+60:71"}},
        {"tied", true, true, {"0+60:71", "60+60:71"}},
    };
    for (const TCase& c : cases) {
        TEighths e(c.beamed, c.tied);
        e.Styles()->AddStyle(std::make_shared<CStyleSwing>());
        e.Realise();
        EXPECT_EQ(NotesOf(e.s.MidiMeasure(0)), c.notes) << c.name;
        // Swing moves the played start to 80 but keeps 60 as the original time, so another pass
        // does not swing an already swung note.
        EXPECT_EQ(MidiNoteOf(e.second->GetFirstNote())->GetOriginalTime(), 60) << c.name;
    }
}

// Unlike a style added to a track's group, one given to the root or taken from it is realised by
// that call, so no Realise is needed. The part receives it too, while the fixed track 0 stays
// without styles.
TEST(ScoreToMidiStyles, AStyleTheRootTakesOrDropsIsHeardAtOnce) {
    TEighths e;
    e.s.Root().AddStyle(std::make_shared<CStyleSwing>());
    EXPECT_EQ(NotesOf(e.s.MidiMeasure(0)), (std::vector<std::string>{"0+80:71", "80+40:71"}));
    EXPECT_EQ(e.s.Part()->GetTrack(0)->GetStyles()->GetStyles().size(), 0u);
    EXPECT_NE(e.s.Part()->GetStyles().FindStyle(CMidiNoteGroup::kSwing), nullptr);
    e.s.Root().RemoveStyle(CMidiNoteGroup::kSwing);
    EXPECT_EQ(NotesOf(e.s.MidiMeasure(0)), (std::vector<std::string>{"0+60:71", "60+60:71"}));
}

TEST(ScoreToMidiStyles, TheDocumentsPreferencesSwitchTheStyles) {
    TEighths e;
    qvtest::CTestDocument& doc = e.s.score.doc;
    CMidi& root = e.s.Root();
    // Reads the codes in list order, so the comparisons check the order of the styles as well as
    // their presence.
    auto styleCodes = [&root] {
        std::vector<int32_t> codes;
        for (const auto& style : root.GetStyles().GetStyles()) codes.push_back(style->GetCode());
        return codes;
    };
    root.ApplyStylePreferences(doc);
    EXPECT_TRUE(styleCodes().empty());
    doc.SetPrefBool(kPrefRandomStyle, true);
    // With both amounts at zero the randomizer is present but cannot move a note, which lets the
    // swung times be compared exactly further down.
    doc.SetPrefInt(kPrefRandomTimeAmount, 0);
    doc.SetPrefInt(kPrefRandomVelocityAmount, 0);
    root.ApplyStylePreferences(doc);
    doc.SetPrefBool(kPrefSwingStyle, true);
    root.ApplyStylePreferences(doc);
    // The randomizer was switched on first, yet swing stands before it.
    EXPECT_EQ(styleCodes(), (std::vector<int32_t>{CMidiNoteGroup::kSwing, CMidiNoteGroup::kRandom}));
    EXPECT_EQ(NotesOf(e.s.MidiMeasure(0)), (std::vector<std::string>{"0+80:71", "80+40:71"}));
    // New amounts change the randomizer in place, on every track that shares it.
    const CMidiStyle* randomizer = root.GetStyles().FindStyle(CMidiNoteGroup::kRandom);
    doc.SetPrefInt(kPrefRandomTimeAmount, 7);
    doc.SetPrefInt(kPrefRandomVelocityAmount, 9);
    root.ApplyStylePreferences(doc);
    // The same pointer as before shows that the object was updated and not replaced. The notes are
    // not compared at these amounts, because they now depend on random numbers.
    EXPECT_EQ(root.GetStyles().FindStyle(CMidiNoteGroup::kRandom), randomizer);
    const auto* shared = dynamic_cast<const CMidiRandomStyle*>(e.Styles()->FindStyle(CMidiNoteGroup::kRandom));
    // The track holds the very object the root holds, which is how new amounts reach it without
    // another copy.
    ASSERT_EQ(shared, randomizer);
    EXPECT_EQ(shared->GetTimeAmount(), 7u);
    EXPECT_EQ(shared->GetVelocityAmount(), 9u);
    doc.SetPrefBool(kPrefSwingStyle, false);
    doc.SetPrefBool(kPrefRandomStyle, false);
    root.ApplyStylePreferences(doc);
    EXPECT_TRUE(styleCodes().empty());
    EXPECT_TRUE(e.Styles()->GetStyles().empty());
    EXPECT_EQ(NotesOf(e.s.MidiMeasure(0)), (std::vector<std::string>{"0+60:71", "60+60:71"}));
}

// The generator is still asked when the amounts are zero: two draws for each of the two notes make
// four. Its numbers differ from call to call, so a shift that ignored the amounts would show in
// the times.
TEST(ScoreToMidiStyles, TheRandomizerWithoutAmountsChangesNothing) {
    TEighths e(false);
    int draws = 0;
    e.Styles()->AddStyle(std::make_shared<CMidiRandomStyle>(0, 0, [&draws] { return ++draws * 997 % 32768; }));
    e.Realise();
    EXPECT_EQ(NotesOf(e.s.MidiMeasure(0)), (std::vector<std::string>{"0+60:71", "60+60:71"}));
    EXPECT_EQ(draws, 4);
}

TEST(ScoreToMidiStyles, TheRandomizerShiftsByItsGenerator) {
    TEighths e(false);
    // A generator stuck at its highest value makes the result predictable: the start moves from 0
    // to 9, one tick less than the amount of 10.
    e.Styles()->AddStyle(std::make_shared<CMidiRandomStyle>(10, 10, [] { return 32767; }));
    e.Realise();
    CMidiNote* note = MidiNoteOf(e.first->GetFirstNote());
    EXPECT_EQ(note->GetTime(), 9);
    EXPECT_EQ(note->GetVelocity(), CNoteBaseChunk::kDefaultVelocity + 12);
    // The shifts go into the played values only, so repeated passes do not add up.
    EXPECT_EQ(note->GetOriginalTime(), 0);
    EXPECT_EQ(note->GetOriginalVelocity(), CNoteBaseChunk::kDefaultVelocity);
}

// The order in the group does not follow the order of adding: swing comes first even when added
// last, so that it works on even times and the random shift is laid over its result.
TEST(ScoreToMidiStyles, SwingRunsBeforeTheRandomizer) {
    CMidiStylesGroup group;
    group.AddStyle(std::make_shared<CMidiRandomStyle>(1, 1, [] { return 0; }));
    group.AddStyle(std::make_shared<CStyleSwing>());
    ASSERT_EQ(group.GetStyles().size(), 2u);
    EXPECT_EQ(group.GetStyles()[0]->GetCode(), CMidiNoteGroup::kSwing);
    EXPECT_EQ(group.GetStyles()[1]->GetCode(), CMidiNoteGroup::kRandom);
    CMidiStylesGroup copy;
    copy.CopyStyles(group);
    // The copy has its own list, so a style removed from the original stays in it.
    group.RemoveStyle(CMidiNoteGroup::kSwing);
    EXPECT_EQ(copy.FindStyle(CMidiNoteGroup::kSwing)->GetCode(), CMidiNoteGroup::kSwing);
}

}  // namespace

#include "midi/events/MidiChannelEvents.h"
#include "midi/fromscore/MidiDrumPattern.h"
#include "score/tables/DrumStyle.h"
#include "score/tables/DrumStyleList.h"

namespace {

// A drum style over measures 0..9 with a kick on beats 1 and 3 of its one measure.
struct TDrums {
    // The list is searched by name because it may hold other styles besides the one just added.
    CDrumStyleList list;
    TDrums() {
        list.AddStyleRange("Test beat", 0, 9);
        for (int i = 0; i < list.GetCount(); ++i) {
            CDrumStyle* style = list.GetAt(i);
            if (style->GetName() != "Test beat") continue;
            style->SetBeats(4);
            // Beats count from zero, so 0 and 2 are the first and third.
            for (uint8_t beat : {0, 2}) {
                TDrumEvent kick;
                kick.beat = beat;
                kick.key = 36;
                kick.duration = 500;
                kick.velocity = 100;
                style->AddEvent(kick);
            }
        }
    }
};

// SetMeasure selects the pattern and starts it over; NextNote then gives one note after another
// and null at the end. In a measure of 480 ticks and four beats, beat 2 starts at 2 * 480 / 4 =
// 240. Measure 12 lies outside the style's range of 0 to 9, so null comes at once.
TEST(ScoreToMidiDrums, TheCursorYieldsThePatternOfTheMeasure) {
    TDrums drums;
    CDrumPatternCursor cursor(drums.list);
    cursor.SetMeasure(3);
    std::vector<int32_t> starts;
    while (const TDrumEvent* note = cursor.NextNote()) starts.push_back(CDrumPatternCursor::GetStart(*note, 480, 4));
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 240}));
    cursor.SetMeasure(12);
    EXPECT_EQ(cursor.NextNote(), nullptr);
}

// Filling replaces what a measure held: the second one loses its note and its pan. The first
// measure is treated differently and keeps the pan event that was there, the same object with the
// same value.
TEST(ScoreToMidiDrums, ADrumMeasureTakesThePatternAndTheFirstKeepsItsMixer) {
    TDrums drums;
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiMeasure* first = part->GetTrack(1)->GetMeasure(0);
    CMidiMeasure* second = part->GetTrack(1)->GetMeasure(1);
    // Controller 10 is pan. Values have fourteen bits, so 5 is shifted into the upper seven.
    CMidiControlEvent* pan = qvtest::AddControl(first, 0, 10, 5 << 7);
    qvtest::AddControl(second, 0, 10, 5 << 7);
    qvtest::AddNote(second, 0, 120, 60);
    CDrumPatternCursor cursor(drums.list);
    first->FillFromDrumPattern(&cursor);
    second->FillFromDrumPattern(&cursor);
    // The pattern's duration of 500 comes out as 60 ticks, half a beat of 120.
    EXPECT_EQ(NotesOf(second), (std::vector<std::string>{"0+60:36", "240+60:36"}));
    EXPECT_EQ(second->GetEventCount(), 4);
    // Two more than in the second measure: the pan that was kept and a volume, controller 7, that
    // the test never added itself.
    ASSERT_EQ(first->GetEventCount(), 6);
    EXPECT_EQ(first->FindNextEventOfKind(nullptr, 0xB0, 10), pan);
    EXPECT_EQ(pan->GetValue(), 5 << 7);
    ASSERT_NE(first->FindNextEventOfKind(nullptr, 0xB0, 7), nullptr);
    // Without a cursor there is no pattern, and the measure is simply emptied.
    second->FillFromDrumPattern(nullptr);
    EXPECT_EQ(second->GetEventCount(), 0);
}

}  // namespace

namespace {

// A track appended after the style was added receives it on joining the part, so the order of the
// two steps does not matter. Removing the style from the root takes it from the later track as
// well.
TEST(ScoreToMidiStyles, TheRootsStylesReachEveryTrackAndNewOnes) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 1);
    doc.root.AddStyle(std::make_shared<CStyleSwing>());
    EXPECT_NE(part->GetTrack(1)->GetStyles()->FindStyle(CMidiNoteGroup::kSwing), nullptr);
    part->AppendTrack(std::make_unique<CMidiTrack>(doc.root.NewObjectId(), part, false));
    EXPECT_NE(part->GetTrack(2)->GetStyles()->FindStyle(CMidiNoteGroup::kSwing), nullptr);
    doc.root.RemoveStyle(CMidiNoteGroup::kSwing);
    EXPECT_EQ(part->GetTrack(2)->GetStyles()->FindStyle(CMidiNoteGroup::kSwing), nullptr);
    EXPECT_EQ(doc.root.GetStyles().FindStyle(CMidiNoteGroup::kSwing), nullptr);
}

}  // namespace
