/*
 * Exercises how an instrument takes its pan, volume and program from events on tracks, and how
 * writing a controller changes those events. The fixture builds a document with one part, two
 * tracks and two instruments; its helpers place events by absolute tick and read them back, so a
 * test can compare what the tracks hold with what the instrument and the recording engine report.
 * The tests at the end use no document: they check the bit width of controller values, the
 * spelling of pitch names and the order of combo entries.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/instruments/InstrumentCombo.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/events/MidiPitchName.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/core/ComboControl.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using qvtest::TFakeDocument;
using qvtest::TRecordingEngine;

// Standard MIDI controller numbers. Both are below 32, so they are coarse controllers whose full
// value has 14 bits.
constexpr int32_t kPan = 10;
constexpr int32_t kVolume = 7;

// The document's root with one part of two 480-tick systems and two tracks of a measure each.
class MidiInstrumentEventsTest : public ::testing::Test {
protected:
    MidiInstrumentEventsTest() {
        auto part = std::make_unique<CMidiPart>(1, &doc_.root);
        // The raw pointer is taken before the move: afterwards the root owns the part and the
        // local pointer is null.
        part_ = part.get();
        doc_.root.InsertPart(0, std::move(part));
        // 4/4 at 120 ticks a quarter: 480 ticks a system.
        for (int s = 0; s < 2; ++s) part_->AppendSystem(false);
        for (int t = 0; t < 2; ++t) {
            part_->InsertTrack(t, std::make_unique<CMidiTrack>(10 + t, part_, t == 0));
            CMidiTrack* track = part_->GetTrack(t);
            // The constructor numbers stay distinct across tracks: 20 and 21 on the first, 22 and
            // 23 on the second.
            for (int m = 0; m < 2; ++m) track->AppendMeasure(std::make_unique<CMidiMeasure>(20 + 2 * t + m), nullptr);
        }
        a_ = doc_.list.CreateInstrument();
        b_ = doc_.list.CreateInstrument();
    }

    CMidiTrack* Track(int t) const { return part_->GetTrack(t); }

    // Takes an absolute tick but stores the time relative to the measure's system: tick 600 falls
    // in the system starting at 480 and is stored as 120. The measure is used unchecked, so the
    // tick must lie where the track has one; the two systems cover 0 to 959. The moved-from
    // pointer is null after AddEvent, so the instrument is set through the returned one.
    CMidiControlEvent* AddControl(int t, int32_t tick, CMidiInstrument* instrument, int32_t controller,
                                  int32_t coarse) {
        CMidiMeasure* measure = Track(t)->GetMeasureAt(tick, false);
        auto event = std::make_unique<CMidiControlEvent>(doc_.NextObjectId());
        event->SetController(controller);
        event->SetCoarseValue(coarse);
        event->SetTime(tick - measure->GetSystem()->GetStartTick());
        auto* placed = static_cast<CMidiControlEvent*>(measure->AddEvent(std::move(event)));
        placed->SetInstrument(instrument);
        return placed;
    }

    // Places the event as AddControl does. With follows set, the event's own program does not
    // count: a refresh then yields the instrument's program instead.
    void AddProgram(int t, int32_t tick, CMidiInstrument* instrument, int program, bool follows) {
        CMidiMeasure* measure = Track(t)->GetMeasureAt(tick, false);
        auto event = std::make_unique<CMidiProgramChange>(doc_.NextObjectId());
        event->SetProgram(program);
        event->SetFollowsInstrument(follows);
        event->SetTime(tick - measure->GetSystem()->GetStartTick());
        static_cast<CMidiEvent*>(measure->AddEvent(std::move(event)))->SetInstrument(instrument);
    }

    // Walks the whole track, across measures, and returns tick and 7-bit value in track order. The
    // controller number is not part of the result, so pan and volume events of one instrument
    // would be mixed.
    std::vector<std::pair<int32_t, int32_t>> Controls(int t, const CMidiInstrument* instrument) const {
        std::vector<std::pair<int32_t, int32_t>> found;
        for (const CMidiTrackEvent* e = Track(t)->GetNextEvent(nullptr); e != nullptr; e = Track(t)->GetNextEvent(e)) {
            const auto* control = dynamic_cast<const CMidiControlEvent*>(e);
            if (control != nullptr && control->GetInstrument() == instrument) {
                found.emplace_back(control->GetAbsoluteTime(), control->GetValue7());
            }
        }
        return found;
    }

    // Declared before the document, which takes its address, and so destroyed after it.
    TRecordingEngine engine_;
    TFakeDocument doc_{&engine_};
    CMidiPart* part_ = nullptr;
    CMidiInstrument* a_ = nullptr;
    CMidiInstrument* b_ = nullptr;
};

// The events are added out of tick order, and one belongs to another instrument: the pan 90 at
// tick 100 must not show up in the results for the first.
TEST_F(MidiInstrumentEventsTest, PanVolumeAndProgramComeFromTheLatestEventOnTheInstrument) {
    AddControl(0, 0, a_, kPan, 20);
    AddControl(0, 100, b_, kPan, 90);
    AddControl(0, 600, a_, kPan, 40);
    AddControl(0, 300, a_, kVolume, 70);
    AddProgram(0, 0, a_, 33, false);
    AddProgram(0, 480, a_, 0, true);
    // A refresh must replace this 5, and the set flag that SetPan raises must be down again
    // afterwards.
    a_->SetPan(5);
    a_->SetProgram(12);

    struct TCase {
        int32_t tick;
        bool withTrack;
        int32_t pan;
        int32_t volume;
        int program;
    };
    // At 599 the pan event at 600 is still ahead, so pan is 20; volume comes from tick 300, and
    // the event at 480 follows the instrument, giving program 12. At 600 the event on that very
    // tick counts, giving pan 40. The case without a track yields the defaults 64 and 100, and
    // stays last because the check after the loop reads the engine's last three entries.
    for (const TCase c : {TCase{0, true, 20, 100, 33}, TCase{599, true, 20, 70, 12}, TCase{600, true, 40, 70, 12},
                          TCase{479, true, 20, 70, 33}, TCase{5000, true, 40, 70, 12},
                          TCase{600, false, 64, 100, 12}}) {
        SCOPED_TRACE(c.tick);
        const CMidiTrack* track = c.withTrack ? Track(0) : nullptr;
        a_->RefreshPan(track, c.tick);
        a_->RefreshVolume(track, c.tick);
        a_->RefreshCurrentProgram(track, c.tick);
        EXPECT_EQ(a_->GetPan(), c.pan);
        EXPECT_EQ(a_->GetVolume(), c.volume);
        EXPECT_EQ(a_->GetCurrentProgram(), c.program);
        EXPECT_FALSE(a_->IsPanSet());
        EXPECT_FALSE(a_->IsVolumeSet());
    }
    // The port manager hears the refreshed values.
    EXPECT_EQ(std::vector<std::string>(engine_.told.end() - 3, engine_.told.end()),
              (std::vector<std::string>{"pan 64", "volume 100", "program 12"}));
}

// Where several tracks play an instrument, the later track wins: the first instrument has pan 20
// on track 0 and 30 on track 1, and ends with 30. An instrument with no events keeps the value set
// by hand.
TEST_F(MidiInstrumentEventsTest, TheListRefreshesFromTheLastTrackThatPlaysTheInstrument) {
    AddControl(0, 0, a_, kPan, 20);
    AddControl(1, 0, a_, kPan, 30);
    AddControl(0, 0, b_, kPan, 50);
    CMidiInstrument* unused = doc_.list.CreateInstrument();
    unused->SetPan(1);
    doc_.list.RefreshFromEvents(10);
    EXPECT_EQ(a_->GetPan(), 30);
    EXPECT_EQ(b_->GetPan(), 50);
    EXPECT_EQ(unused->GetPan(), 1);
    // The track counts its own uses, here 1, while the instrument counts those on both tracks,
    // here 2.
    EXPECT_EQ(Track(0)->GetInstrumentUseCount(a_), 1);
    EXPECT_EQ(a_->GetEventCount(), 2);
}

TEST_F(MidiInstrumentEventsTest, SetControllerAtChangesOrCreatesTheEventAtTheTick) {
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &doc_.idCounter);
    AddControl(0, 500, a_, kPan, 20);
    AddControl(1, 500, b_, kPan, 90);
    AddControl(1, 900, a_, kPan, 10);
    // The value is passed in 14 bits: 64 << 7 is 8192, which reads back as 64 in seven bits.
    a_->SetControllerAt(transaction, 500, kPan, 64 << 7);
    // Track 0 had one at the tick; track 1 had only another instrument's there, so one is made and
    // the later one keeps its value.
    EXPECT_EQ(Controls(0, a_), (std::vector<std::pair<int32_t, int32_t>>{{500, 64}}));
    EXPECT_EQ(Controls(1, a_), (std::vector<std::pair<int32_t, int32_t>>{{500, 64}, {900, 10}}));
    EXPECT_EQ(Controls(1, b_), (std::vector<std::pair<int32_t, int32_t>>{{500, 90}}));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(Controls(0, a_), (std::vector<std::pair<int32_t, int32_t>>{{500, 20}}));

    // An instrument no track plays on changes nothing; one without document is left alone.
    CMidiInstrument* silent = doc_.list.CreateInstrument();
    // With no track using the instrument there is nowhere to put an event, so none is created on
    // either track.
    silent->SetControllerAt(transaction, 0, kVolume, 1);
    CMidiInstrument loose;
    loose.SetControllerAt(transaction, 0, kPan, 1);
    EXPECT_TRUE(Controls(0, silent).empty());
    EXPECT_TRUE(Controls(1, silent).empty());
}

// The first event lies in the first measure and the other two in the second, so each search from
// one to the next crosses the boundary or stays within a measure. The volume event shares tick 480
// with the second pan event and must be passed over by controller number.
TEST_F(MidiInstrumentEventsTest, TrackSearchesCrossMeasures) {
    const CMidiControlEvent* first = AddControl(0, 10, a_, kPan, 1);
    const CMidiControlEvent* second = AddControl(0, 480, a_, kPan, 2);
    const CMidiControlEvent* third = AddControl(0, 700, a_, kPan, 3);
    AddControl(0, 480, a_, kVolume, 4);
    const CMidiTrack& track = *Track(0);
    const int32_t cc = CMidiTrackEvent::kStatusControlChange;
    // The search excludes its own tick: 480 still finds the event at 10, and only 481 finds the
    // one at 480. FindEventAt needs the exact tick.
    EXPECT_EQ(track.FindEventBefore(480, cc, kPan), first);
    EXPECT_EQ(track.FindEventBefore(481, cc, kPan), second);
    EXPECT_EQ(track.FindEventAt(480, cc, kPan), second);
    EXPECT_EQ(track.FindEventAt(479, cc, kPan), nullptr);
    EXPECT_EQ(track.FindNextEventOfKind(second, cc, kPan), third);
    EXPECT_EQ(track.FindPreviousEventOfKind(second, cc, kPan), first);
    EXPECT_EQ(track.FindPreviousEventOfKind(first, cc, kPan), nullptr);
    EXPECT_EQ(track.FindEventBefore(10, cc, kPan), nullptr);
}

TEST(ControlEventValue, CoarseControllersHoldFourteenBits) {
    CMidiControlEvent event(1);
    event.SetController(kPan);
    // 0x4000 needs a fifteenth bit, which is cut off, leaving 0.
    event.SetValue(0x3FFF + 1);
    EXPECT_EQ(event.GetValue(), 0);
    // Each half keeps seven bits: 0x85 becomes 5 and 0x93 becomes 0x13, so the whole is 5 * 128 +
    // 19 = 659, and the 7-bit reading is the upper half, 5.
    event.SetCoarseValue(0x85);
    event.SetFineValue(0x93);
    EXPECT_EQ(event.GetValue(), (0x05 << 7) | 0x13);
    EXPECT_EQ(event.GetValue7(), 5);
    // This controller has a single 7-bit value: 0xFF is cut to 0x7F. Read as 14 bits it would have
    // given 1.
    event.SetController(40);
    event.SetValue(0xFF);
    EXPECT_EQ(event.GetValue7(), 0x7F);
}

TEST(MidiPitchName, NamesStepSharpAndOctave) {
    // The octave is the pitch divided by 12 and the remainder picks the step: 127 is 10 * 12 + 7,
    // hence G in octave 10.
    for (const auto& [pitch, name] : {std::pair{60, "C-5"}, std::pair{61, "C#-5"}, std::pair{0, "C-0"},
                                      std::pair{127, "G-10"}, std::pair{64, "E-5"}, std::pair{65, "F-5"},
                                      std::pair{70, "A#-5"}}) {
        EXPECT_EQ(FormatMidiPitchName(pitch), name) << pitch;
    }
}

class TRecordingCombo : public IComboControl {
public:
    // Returns the new entry's index, counted from 0, so that it can be handed back to SelectItem.
    int AddItem(const std::string& text, intptr_t data) override {
        items.emplace_back(text, data);
        return static_cast<int>(items.size()) - 1;
    }
    void SelectItem(int index) override { selected.push_back(index); }

    std::vector<std::pair<std::string, intptr_t>> items;
    std::vector<int> selected;
};

TEST(InstrumentCombo, FillsTheNumbersFromTheTopAndSelectsTheFirst) {
    TRecordingCombo pitches;
    FillInstrumentCombo(pitches, false, 7);
    ASSERT_EQ(pitches.items.size(), 128u);
    EXPECT_EQ(pitches.items.front(), (std::pair<std::string, intptr_t>{"G-10", 127}));
    // Entry i holds pitch 127 - i, so entry 67 is pitch 60. The single selection is index 0, the
    // top entry, even though 7 was passed.
    EXPECT_EQ(pitches.items[67], (std::pair<std::string, intptr_t>{"C-5", 60}));
    EXPECT_EQ(pitches.items.back(), (std::pair<std::string, intptr_t>{"C-0", 0}));
    EXPECT_EQ(pitches.selected, std::vector<int>{0});

    TRecordingCombo programs;
    FillInstrumentCombo(programs, true, 0);
    EXPECT_EQ(programs.items.back(), (std::pair<std::string, intptr_t>{"Grand Piano", 0}));
    EXPECT_EQ(programs.selected, std::vector<int>{0});
}

}  // namespace
