#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"

namespace {

using qvtest::AddControl;
using qvtest::AddMeta;
using qvtest::AddNote;
using qvtest::AddProgram;
using qvtest::EventsOf;

constexpr int32_t kSustain = CMidiTrackEvent::kControllerSustain;

// A plain root without document: one part, the fixed track and one more, two 4/4 systems.
class MidiMeasureTest : public ::testing::Test {
protected:
    MidiMeasureTest() { part_ = qvtest::MakePlainPart(root_, 1, 2); }
    CMidiMeasure* Measure(int track, int system) const { return part_->GetSystem(system)->GetMeasureSlot(track); }

    // Declared first: the events leave their instruments while the list still exists.
    CMidiInstrumentList list_;
    CMidi root_;
    CMidiPart* part_ = nullptr;
};

// A plain note-off event at a tick.
CMidiTrackEvent* AddNoteOff(CMidiMeasure* measure, int32_t tick) {
    auto event = std::make_unique<CMidiEvent>(-1, CMidiTrackEvent::kStatusNoteOff);
    event->SetTimes(tick, tick);
    return measure->AddEvent(std::move(event));
}

CMidiTrackEvent* AddNoteOn(CMidiMeasure* measure, int32_t tick) {
    auto event = std::make_unique<CMidiNote>(-1);
    event->SetTimes(tick, tick);
    event->SetDurations(-1, -1);
    return measure->AddEvent(std::move(event));
}

TEST_F(MidiMeasureTest, EventsAtOneTickStandInRankOrder) {
    CMidiMeasure* measure = Measure(1, 0);
    // Inserted in the order that the old rule got wrong most often.
    CMidiTrackEvent* end = AddMeta<CMidiMetaEOT>(measure, 100);
    CMidiTrackEvent* on = AddNoteOn(measure, 100);
    CMidiTrackEvent* off = AddNoteOff(measure, 100);
    CMidiTrackEvent* pedalDown = AddControl(measure, 100, kSustain, 127);
    CMidiTrackEvent* pedalUp = AddControl(measure, 100, kSustain, 0);
    CMidiTrackEvent* program = AddProgram(measure, 100);
    CMidiTrackEvent* early = AddNoteOn(measure, 40);
    CMidiTrackEvent* late = AddNoteOff(measure, 300);
    const std::vector<const CMidiTrackEvent*> expected{early, off, program, pedalUp, pedalDown, on, end, late};
    EXPECT_EQ(EventsOf(measure), expected);

    // A new event goes before the events it ties with.
    CMidiTrackEvent* second = AddNoteOn(measure, 100);
    EXPECT_EQ(measure->IndexOfEvent(second), measure->IndexOfEvent(on) - 1);
}

TEST_F(MidiMeasureTest, TheOrderIsAStrictWeakOrdering) {
    CMidiMeasure* measure = Measure(1, 0);
    const std::vector<CMidiTrackEvent*> events{AddNoteOff(measure, 0),         AddNoteOff(measure, 0),
                                               AddProgram(measure, 0),         AddProgram(measure, 0),
                                               AddControl(measure, 0, kSustain, 3), AddControl(measure, 0, kSustain, 90),
                                               AddControl(measure, 0, 7, 100), AddNoteOn(measure, 0),
                                               AddMeta<CMidiMetaEOT>(measure, 0), AddNoteOn(measure, 5)};
    for (const CMidiTrackEvent* a : events) {
        EXPECT_FALSE(MidiEventOrderLess(a, a));
        EXPECT_FALSE(MidiEventOriginalOrderLess(a, a));
        for (const CMidiTrackEvent* b : events) {
            EXPECT_FALSE(MidiEventOrderLess(a, b) && MidiEventOrderLess(b, a));
            for (const CMidiTrackEvent* c : events) {
                if (MidiEventOrderLess(a, b) && MidiEventOrderLess(b, c)) EXPECT_TRUE(MidiEventOrderLess(a, c));
            }
        }
    }
    // Sorting keeps the list as it stands.
    const std::vector<const CMidiTrackEvent*> before = EventsOf(measure);
    measure->SortEvents();
    EXPECT_EQ(EventsOf(measure), before);
}

TEST_F(MidiMeasureTest, ReSortingTakesTheEndEventAlong) {
    CMidiMeasure* measure = Measure(1, 0);
    CMidiNote* moved = AddNote(measure, 10, 20, 60);
    CMidiNote* other = AddNote(measure, 50, 100, 62);
    moved->SetTimes(200, 200);
    moved->GetEndEvent()->SetTimes(220, 220);
    measure->InsertEventSorted(moved, nullptr);
    const std::vector<const CMidiTrackEvent*> expected{other, other->GetEndEvent(), moved, moved->GetEndEvent()};
    EXPECT_EQ(EventsOf(measure), expected);

    // An end event at its note's tick (no length) stays behind the note, sorted or not.
    CMidiNote* empty = AddNote(measure, 300, 0, 64);
    EXPECT_EQ(measure->IndexOfEvent(empty->GetEndEvent()), measure->IndexOfEvent(empty) + 1);
    measure->SortEvents();
    EXPECT_EQ(measure->IndexOfEvent(empty->GetEndEvent()), measure->IndexOfEvent(empty) + 1);

    // After an event that the list does not hold: appended.
    CMidiNote* stray = AddNote(Measure(1, 1), 0, 10, 60);
    measure->InsertEventSorted(other, stray);
    EXPECT_EQ(measure->GetEvent(measure->GetEventCount() - 1), other);
}

// Keeping an event sorted moves it only when it no longer stands in order: re-deriving events that
// did not change leaves the events of one tick as they were, where re-sorting each one in turn would
// put it before the others and so reverse them.
TEST_F(MidiMeasureTest, KeepingEventsSortedLeavesTiesInPlace) {
    CMidiMeasure* measure = Measure(1, 0);
    CMidiNote* low = AddNote(measure, 100, 20, 60);
    CMidiNote* high = AddNote(measure, 100, 20, 64);
    CMidiTrackEvent* volume = AddControl(measure, 100, 7, 90);
    CMidiTrackEvent* pan = AddControl(measure, 100, 10, 64);
    const std::vector<const CMidiTrackEvent*> built = EventsOf(measure);
    for (int pass = 0; pass < 2; ++pass) {
        for (CMidiTrackEvent* event :
             {static_cast<CMidiTrackEvent*>(low), static_cast<CMidiTrackEvent*>(high), volume, pan}) {
            measure->KeepEventSorted(event);
        }
        EXPECT_EQ(EventsOf(measure), built) << "pass " << pass;
    }

    // A moved note goes to its new place, its end event with it.
    high->SetTimes(40, 40);
    measure->KeepEventSorted(high);
    const std::vector<const CMidiTrackEvent*> moved{high, high->GetEndEvent(), pan, volume,
                                                    low,  low->GetEndEvent()};
    EXPECT_EQ(EventsOf(measure), moved);
}

TEST_F(MidiMeasureTest, RangeSelectionIsInclusiveAtTheEndAndFiltersChannels) {
    CMidiInstrument* channel2 = list_.CreateInstrument();
    channel2->SetChannel(2);
    CMidiMeasure* measure = Measure(1, 0);
    CMidiTrackEvent* before = AddControl(measure, 10, 7, 1, channel2);
    CMidiTrackEvent* atStart = AddControl(measure, 100, 7, 1, channel2);
    CMidiTrackEvent* atEnd = AddControl(measure, 200, 7, 1, channel2);
    CMidiTrackEvent* after = AddControl(measure, 201, 7, 1, channel2);
    CMidiTrackEvent* noChannel = AddControl(measure, 150, 7, 1);
    CMidiTrackEvent* meta = AddMeta<CMidiTempo>(measure, 150);
    const std::vector<CMidiTrackEvent*> all{before, atStart, atEnd, after, noChannel, meta};

    struct TCase {
        int32_t start, end;
        uint32_t mask;
        std::vector<bool> selected;  // in the order of `all`
        int32_t rangeStart;
    };
    const TCase cases[] = {
        {100, 200, 1u << 2, {false, true, true, false, false, true}, 100},
        {100, 200, 1u << 31, {false, false, false, false, true, true}, 100},
        {-1, 150, 1u << 2 | 1u << 31, {true, true, false, false, true, true}, -1},
        {150, -1, 1u << 2, {false, false, true, true, false, true}, 150},
        // At or beyond the measure's length: the whole measure.
        {480, 600, 0xFFFFFFFFu, {true, true, true, true, true, true}, -1},
    };
    for (const TCase& c : cases) {
        measure->DeselectAll(true);
        measure->SelectRange(c.start, c.end, c.mask);
        EXPECT_TRUE(measure->IsSelected());
        EXPECT_EQ(measure->GetRangeStart(), c.rangeStart) << c.start;
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->IsSelected(), c.selected[i]) << c.start << " " << i;
    }
    measure->DeselectAll(true);
    EXPECT_FALSE(measure->HasSelection());
    measure->SetSavedSelectionAll(1, false);
    EXPECT_TRUE(measure->HasSavedSelection());
    EXPECT_EQ(measure->GetSavedSelection(), 0);
}

TEST_F(MidiMeasureTest, PitchRangeStopsAtANoteWithoutLength) {
    CMidiMeasure* measure = Measure(1, 0);
    AddNote(measure, 0, 10, 60);
    AddNote(measure, 10, 10, 72);
    AddNote(measure, 20, 0, 40);
    AddNote(measure, 30, 10, 30);
    measure->UpdatePitchRange();
    EXPECT_EQ(measure->GetLowestPitch(), 60);
    EXPECT_EQ(measure->GetHighestPitch(), 72);

    // The track combines its measures, skipping those without notes.
    AddNote(Measure(1, 1), 0, 10, 50);
    CMidiTrack* track = part_->GetTrack(1);
    track->UpdatePitchRange();
    EXPECT_EQ(track->GetLowestPitch(), 50);
    EXPECT_EQ(track->GetHighestPitch(), 72);
    EXPECT_EQ(part_->GetTrack(0)->GetLowestPitch(), -1);
}

TEST_F(MidiMeasureTest, QueriesFindEventsByTickKindAndId) {
    CMidiMeasure* measure = Measure(1, 0);
    CMidiTrackEvent* volume = AddControl(measure, 100, 7, 90, nullptr, 501);
    AddControl(measure, 150, 10, 64, nullptr, 502);
    CMidiTrackEvent* later = AddControl(measure, 300, 7, 80, nullptr, 503);
    CMidiNote* note = AddNote(measure, 200, 50, 64, nullptr, 504);
    EXPECT_EQ(measure->FindLastEventOfKindBefore(250, 0xB0, 7), volume);
    EXPECT_EQ(measure->FindLastEventOfKindBefore(100, 0xB0, 7), nullptr);
    EXPECT_EQ(measure->FindFirstEventOfKindFrom(101, 0xB0, 7), later);
    EXPECT_EQ(measure->FindNextEventOfKind(volume, 0xB0, 7), later);
    EXPECT_EQ(measure->FindPreviousEventOfKind(nullptr, 0xB0, 7), later);
    EXPECT_EQ(measure->FindNote(200, 64), note);
    EXPECT_EQ(measure->FindNote(200, 65), nullptr);
    EXPECT_EQ(measure->FindEventById(503), later);
    EXPECT_EQ(measure->FindEventById(504), note);
    measure->DeleteEvent(later);
    EXPECT_EQ(measure->FindEventById(503), nullptr);
    // Deleting a note takes its end event.
    measure->DeleteEvent(note);
    EXPECT_EQ(measure->GetEventCount(), 2);
}

TEST_F(MidiMeasureTest, ThePendingQueueHoldsEachMeasureOnceInMeasureOrder) {
    CMidiPendingMeasures& pending = part_->GetPendingMeasures();
    Measure(0, 1)->Invalidate(false);
    Measure(1, 0)->Invalidate(false);
    Measure(0, 0)->Invalidate(false);
    Measure(1, 1)->Invalidate(false);
    Measure(1, 0)->Invalidate(false);
    // System order, then the higher global track first.
    const std::vector<CMidiMeasure*> expected{Measure(1, 0), Measure(0, 0), Measure(1, 1), Measure(0, 1)};
    EXPECT_EQ(pending.GetQueue(), expected);
    EXPECT_EQ(pending.GetBatch().size(), 4u);

    // A measure that leaves its track leaves queue and batch.
    CMidiMeasure* leaving = Measure(1, 0);
    std::unique_ptr<CMidiMeasure> taken = part_->GetTrack(1)->RemoveMeasure(leaving, false, false);
    ASSERT_EQ(taken.get(), leaving);
    EXPECT_FALSE(pending.Contains(leaving));
    EXPECT_EQ(pending.GetQueue().size(), 3u);
    EXPECT_EQ(pending.GetBatch().size(), 3u);

    part_->GetTrack(1)->ProcessPendingMeasures(true);
    EXPECT_TRUE(pending.GetQueue().empty());
    EXPECT_TRUE(pending.GetBatch().empty());
}

// A merged add leaves the queue as single adds in the same order would: system order, the higher
// track first, measures of equal place in the order they were queued; the batch takes each new
// measure once, in arrival order. Steps: "+m" adds one measure, "*mn.." merges a list ('0' is null).
TEST_F(MidiMeasureTest, AMergedAddQueuesAsSingleAddsWould) {
    part_->AppendSystem(true);
    // a to f in queue order: per system the added track, then the fixed one. x, y and A to S belong
    // to no track or system: equal places, before every placed measure.
    const std::string detachedNames = "xyABCDEFGHIJKLMNOPQRS";
    std::vector<std::unique_ptr<CMidiMeasure>> detached;
    for (size_t k = 0; k < detachedNames.size(); ++k) detached.push_back(std::make_unique<CMidiMeasure>(root_.NewObjectId()));
    auto measureOf = [&](char name) -> CMidiMeasure* {
        if (const size_t at = detachedNames.find(name); at != std::string::npos) return detached[at].get();
        if (name >= 'a' && name <= 'f') {
            const int at = name - 'a';
            return Measure(1 - at % 2, at / 2);
        }
        return nullptr;
    };
    auto namesOf = [&](const std::vector<CMidiMeasure*>& measures) {
        std::string names;
        for (const CMidiMeasure* measure : measures) {
            for (char name : "abcdef" + detachedNames)
                if (measureOf(name) == measure) names += name;
        }
        return names;
    };
    struct TCase {
        const char* steps;
        const char* queue;
        const char* batch;
    };
    const TCase cases[] = {
        {"*abcdef", "abcdef", "abcdef"},            // in order
        {"*fdbeca", "abcdef", "fdbeca"},            // reversed and shuffled
        {"+c +e *fadb", "abcdef", "cefadb"},        // merged around queued measures
        {"+e *ab *fc", "abcef", "eabfc"},           // merged twice
        {"+b *dbda", "abd", "bda"},                 // queued and repeated measures once
        {"*yx", "yx", "yx"},                        // equal places keep arrival order
        {"+x *cya", "xyac", "xcya"},                // the queued one of equal place stays first
        {"+y +x *x", "yx", "yx"},
        {"*0c0", "c", "c"},                         // null is skipped
        {"+d *", "d", "d"},                         // nothing to merge
        // More equal places than a sort leaves in arrival order without keeping it on purpose.
        {"+y *fAeBdCcDbEaFGHIJKLMNOPQRSx", "yABCDEFGHIJKLMNOPQRSxabcdef", "yfAeBdCcDbEaFGHIJKLMNOPQRSx"},
        {"*SRQPONMLKJIHGFEDCBAyx", "SRQPONMLKJIHGFEDCBAyx", "SRQPONMLKJIHGFEDCBAyx"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.steps);
        CMidiPendingMeasures merged(nullptr);
        CMidiPendingMeasures single(nullptr);
        std::string step;
        std::istringstream steps(c.steps);
        while (steps >> step) {
            std::vector<CMidiMeasure*> measures;
            for (char name : step.substr(1)) measures.push_back(measureOf(name));
            if (step[0] == '+') {
                merged.Add(measures.front());
            } else {
                merged.AddAll(measures);
            }
            for (CMidiMeasure* measure : measures) single.Add(measure);
        }
        EXPECT_EQ(namesOf(merged.GetQueue()), c.queue);
        EXPECT_EQ(namesOf(merged.GetBatch()), c.batch);
        EXPECT_EQ(merged.GetQueue(), single.GetQueue());
        for (char name : std::string(c.queue)) EXPECT_TRUE(merged.Contains(measureOf(name))) << name;
    }
}

TEST_F(MidiMeasureTest, DistributingByChannelMovesEventsToTheirTracks) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 2, 1);
    CMidiInstrument* channel0 = doc.list.CreateInstrument();
    channel0->SetChannel(0);
    CMidiInstrument* channel5 = doc.list.CreateInstrument();
    channel5->SetChannel(5);
    CMidiMeasure* source = part->GetSystem(0)->GetMeasureSlot(0);
    CMidiNote* first = AddNote(source, 0, 100, 60, channel0);
    CMidiNote* fifth = AddNote(source, 10, 100, 62, channel5);
    CMidiTrackEvent* end = AddMeta<CMidiMetaEOT>(source, 480);
    CMidiTrackEvent* tempo = AddMeta<CMidiTempo>(source, 0);
    CMidiTrackEvent* text = source->AddEvent(std::make_unique<CMidiMetaText>(-1, 1));
    source->DistributeEventsByChannel({part->GetTrack(1), part->GetTrack(1)}, part->GetTrack(2));

    CMidiMeasure* one = part->GetSystem(0)->GetMeasureSlot(1);
    CMidiMeasure* two = part->GetSystem(0)->GetMeasureSlot(2);
    EXPECT_EQ(first->GetMeasure(), one);
    EXPECT_EQ(first->GetEndEvent()->GetMeasure(), one);
    // Channel 5 lies past the vector: the default track.
    EXPECT_EQ(fifth->GetMeasure(), two);
    EXPECT_EQ(fifth->GetEndEvent()->GetMeasure(), two);
    EXPECT_EQ(end->GetMeasure(), source);
    EXPECT_EQ(tempo->GetMeasure(), source);
    EXPECT_EQ(text->GetMeasure(), two);
    EXPECT_EQ(part->GetTrack(1)->GetNoteUseCount(channel0), 1);
    EXPECT_EQ(part->GetTrack(0)->GetInstrumentUseCount(channel0), 0);
}

TEST_F(MidiMeasureTest, KeySignaturesAreCopiedToEveryTrack) {
    CMidiMeasure* source = Measure(0, 0);
    auto* key = AddMeta<CMidiMetaKeySignature>(source, 0);
    key->SetKey(-3);
    key->SetMode(1);
    Measure(1, 0)->DistributeEventsByChannel({}, part_->GetTrack(1));
    source->DistributeEventsByChannel({}, part_->GetTrack(1));
    EXPECT_EQ(key->GetMeasure(), source);
    const CMidiMetaKeySignature* copied = Measure(1, 0)->GetKeySignature(false);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, key);
    EXPECT_EQ(copied->GetKey(), -3);
    EXPECT_EQ(copied->GetMode(), 1);
}

}  // namespace
