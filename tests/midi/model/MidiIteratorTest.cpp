/*
 * Runs CMidiTrackIterator, CMidiFlatIterator and CMidiFileWriter over small hand-built parts and
 * compares the results with written-out sequences. An iterator is placed with Seek or Restart and
 * then stepped with Advance until that returns false; Walk collects the steps and Describe turns
 * each into a short string, so a failure shows time, track and event at once. The scenes pass
 * ticks counted from the start of a 480-tick column, while the expected strings hold times along
 * the walk. With repeats the two drift apart, since a column played twice appears at two times.
 */
#include "midi/model/MidiIterator.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "midi/files/MidiFileWriter.h"
#include "score/containers/PlayOrder.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "time tN label": N the global track number; label "onP"/"offP" for notes, "ccC" for
// controllers, "jump" for a position without event.
std::string Describe(int32_t time, const CMidiTrack* track, const CMidiTrackEvent* event) {
    std::string label = "jump";
    if (const auto* note = dynamic_cast<const CMidiNote*>(event)) {
        label = "on" + std::to_string(note->GetPitch());
    } else if (const auto* end = dynamic_cast<const CMidiDurationEndEvent*>(event)) {
        // The pitch comes from the partner that started the duration. The static_cast is
        // unchecked, so a duration end event described here must belong to a note.
        label = "off" + std::to_string(static_cast<const CMidiNote*>(end->GetPartner())->GetPitch());
    } else if (const auto* control = dynamic_cast<const CMidiControlEvent*>(event)) {
        label = "cc" + std::to_string(control->GetController());
    } else if (event != nullptr) {
        label = "event";
    }
    // The track is read even for a jump, so a position without an event still has to name a track.
    return std::to_string(time) + " t" + std::to_string(track->GetGlobalIndex()) + " " + label;
}

// The limit is tested before Advance, so a walk cut short still stands on the last event recorded,
// and the caller can inspect it or walk on from there.
std::vector<std::string> Walk(CMidiTrackIterator& it, size_t limit = 100) {
    std::vector<std::string> seen;
    while (seen.size() < limit && it.Advance()) seen.push_back(Describe(it.GetTick(), it.GetTrack(), it.GetPosition().GetEvent()));
    return seen;
}

std::vector<std::string> Walk(CMidiFlatIterator& it, size_t limit = 100) {
    std::vector<std::string> seen;
    while (seen.size() < limit && it.Advance()) {
        // GetCurrent is null once the walk has finished, so it is read only after Advance has
        // returned true.
        seen.push_back(Describe(it.GetTick(), it.GetCurrent()->GetTrack(), it.GetPosition().GetEvent()));
    }
    return seen;
}

// System and track both index from 0 within the part; the scenes put their events on track 1 and
// up.
CMidiMeasure* M(CMidiPart* part, int system, int track) { return part->GetSystem(system)->GetMeasureSlot(track); }

// A plain part of one track over four 480-tick systems, the third empty: a note at 0 (to 10),
// controller 7 at 480 and at 1540.
struct TLinearScene {
    // Members initialize in declaration order: the part needs doc.root and the track needs the
    // part, so this order must stay.
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
    CMidiTrack* track = part->GetTrack(1);

    TLinearScene() {
        qvtest::AddNote(M(part, 0, 1), 0, 10, 60, nullptr, doc.root.NewObjectId());
        qvtest::AddControl(M(part, 1, 1), 0, 7, 0, nullptr, doc.root.NewObjectId());
        // Tick 100 counts from the start of the fourth column: 3 * 480 + 100 = 1540.
        qvtest::AddControl(M(part, 3, 1), 100, 7, 0, nullptr, doc.root.NewObjectId());
    }
};

TEST(MidiTrackIterator, SeeksDeliverTheEventsAtOrAfterTheTickForwardAndBeforeItBackward) {
    struct TCase {
        bool forward;
        int32_t tick;
        std::vector<std::string> expected;
    };
    // Tick -1 stands for the whole walk in either direction: backward it starts at the last event,
    // whereas backward from tick 0 finds nothing.
    const std::vector<TCase> cases = {
        {true, -1, {"0 t1 on60", "10 t1 off60", "480 t1 cc7", "1540 t1 cc7"}},
        {false, -1, {"1540 t1 cc7", "480 t1 cc7", "10 t1 off60", "0 t1 on60"}},
        // At a column start: that column's first event forward, the column before's last backward.
        {true, 480, {"480 t1 cc7", "1540 t1 cc7"}},
        {false, 480, {"10 t1 off60", "0 t1 on60"}},
        {true, 10, {"10 t1 off60", "480 t1 cc7", "1540 t1 cc7"}},
        {false, 10, {"0 t1 on60"}},
        // Inside the empty column and past the end.
        {true, 1000, {"1540 t1 cc7"}},
        {false, 1000, {"480 t1 cc7", "10 t1 off60", "0 t1 on60"}},
        {true, 5000, {}},
        {false, 5000, {"1540 t1 cc7", "480 t1 cc7", "10 t1 off60", "0 t1 on60"}},
        {true, 0, {"0 t1 on60", "10 t1 off60", "480 t1 cc7", "1540 t1 cc7"}},
        {false, 0, {}},
    };
    TLinearScene scene;
    // The expected times rest on columns of 480 ticks, so a different length stops the test here.
    ASSERT_EQ(scene.part->GetSystem(1)->GetStartTick(), 480);
    for (const TCase& c : cases) {
        // The typed null selects the play order parameter; without a list the columns run once
        // each, in model order.
        CMidiTrackIterator it(c.forward, scene.track, static_cast<const CPlayOrderList*>(nullptr));
        it.Seek(0, c.tick);
        EXPECT_TRUE(it.IsBeforeFirst());
        // Until the first Advance the tick lies before every event in walking direction, and after
        // the last one beyond them. This holds even for a seek past the end, where only Advance
        // finds that nothing is left.
        EXPECT_EQ(it.GetTick(), c.forward ? INT_MIN : INT_MAX);
        EXPECT_EQ(Walk(it), c.expected) << (c.forward ? "forward " : "backward ") << c.tick;
        EXPECT_TRUE(it.IsFinished());
        EXPECT_FALSE(it.Advance());
        EXPECT_EQ(it.GetTick(), c.forward ? INT_MAX : INT_MIN);
    }
}

TEST(MidiTrackIterator, AMeasureRepeatingThePreviousPlaysTheNearestUnmarkedOne) {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
    qvtest::AddControl(M(part, 1, 1), 5, 7, 0, nullptr, doc.root.NewObjectId());
    // Columns 2 and 3 are both marked, so column 3 has to look back past column 2 to column 1. Its
    // controller at 5 then sounds at 2 * 480 + 5 = 965 and 3 * 480 + 5 = 1445.
    M(part, 2, 1)->SetRepeatingPrevious(true);
    M(part, 3, 1)->SetRepeatingPrevious(true);
    CMidiTrackIterator it(true, part->GetTrack(1), static_cast<const CPlayOrderList*>(nullptr));
    it.Seek(0, -1);
    EXPECT_EQ(Walk(it), (std::vector<std::string>{"485 t1 cc7", "965 t1 cc7", "1445 t1 cc7"}));

    // A marked first measure has nothing earlier: its own events play.
    CMidiPart* other = qvtest::MakePlainPart(doc.root, 1, 1);
    qvtest::AddControl(M(other, 0, 1), 1, 10, 0, nullptr, doc.root.NewObjectId());
    M(other, 0, 1)->SetRepeatingPrevious(true);
    CMidiTrackIterator first(true, other->GetTrack(1), static_cast<const CPlayOrderList*>(nullptr));
    first.Seek(0, -1);
    // Track numbers run on across the parts: the first part holds 0 and 1, so track 1 of this one
    // is t3.
    EXPECT_EQ(Walk(first), (std::vector<std::string>{"1 t3 cc10"}));
}

// Plain parts, their columns linked to the columns of a score part whose barlines carry repeats.
struct TRepeatScene {
    qvtest::TFakeDocument doc;
    // Held here so that the linked score columns live as long as the scene; declared after doc,
    // they are destroyed before it.
    std::vector<std::unique_ptr<qvtest::TColumnScore>> scores;

    CMidiPart* AddPart(int columns, const std::map<int, int>& barKinds) {
        CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, columns);
        auto score = std::make_unique<qvtest::TColumnScore>(1, columns);
        for (int c = 0; c < columns; ++c) score->Column(c)->Link(part->GetSystem(c));
        for (const auto& [b, kind] : barKinds) {
            // Key 0 means the left barline of the first column, key b the right barline of column
            // b - 1. A start at 1 and an end at 2 thus enclose column 1 alone.
            CBarlineChunk* barline = b == 0 ? score->Column(0)->GetBarline(true) : score->Column(b - 1)->GetBarline(false);
            barline->SetParam(CBarlineChunk::kParamKind, kind);
            barline->SetParam(CBarlineChunk::kParamRepeatCount, 2);
        }
        score->part->Link(part);
        scores.push_back(std::move(score));
        return part;
    }
};

TEST(MidiFlatIterator, ARepeatGivesOneBoundaryPerPartAndPlaysTheColumnAgainLater) {
    TRepeatScene scene;
    // Columns played 0, 1, 1, 2.
    const std::map<int, int> repeat = {{1, CBarlineChunk::kStartRepeat}, {2, CBarlineChunk::kEndRepeat}};
    CMidiPart* a = scene.AddPart(3, repeat);
    CMidiPart* b = scene.AddPart(3, repeat);
    qvtest::AddNote(M(a, 0, 1), 0, 10, 62, nullptr, scene.doc.root.NewObjectId());
    qvtest::AddNote(M(a, 1, 1), 0, 10, 60, nullptr, scene.doc.root.NewObjectId());
    qvtest::AddControl(M(b, 1, 1), 0, 7, 0, nullptr, scene.doc.root.NewObjectId());
    // Column 2 starts at model tick 960 but is played at 1440, because the repeat puts a second
    // pass of column 1 before it.
    qvtest::AddControl(M(b, 2, 1), 0, 10, 0, nullptr, scene.doc.root.NewObjectId());

    CMidiFlatIterator it(true, scene.doc.root, true);
    it.Seek(0, -1);
    // At the revisited column each part's boundary comes before its events, the parts in track
    // order; the column's events play a second time 480 ticks later.
    EXPECT_EQ(Walk(it), (std::vector<std::string>{"0 t1 on62", "10 t1 off62", "480 t1 on60", "480 t3 cc7", "490 t1 off60",
                                                  "960 t0 jump", "960 t1 on60", "960 t2 jump", "960 t3 cc7", "970 t1 off60",
                                                  "1440 t3 cc10"}));

    // Backward along the same play order: the mirror image, each boundary after its part's events.
    it.Restart(false, 0, -1);
    // A boundary is reported on the part's first track when walking forward (t0, t2) and on its
    // last track when walking backward (t1, t3).
    EXPECT_EQ(Walk(it), (std::vector<std::string>{"1440 t3 cc10", "970 t1 off60", "960 t3 cc7", "960 t3 jump", "960 t1 on60",
                                                  "960 t1 jump", "490 t1 off60", "480 t3 cc7", "480 t1 on60", "10 t1 off62",
                                                  "0 t1 on62"}));

    // By model tick, the first pass of the column.
    it.Restart(true, 0, -1);
    // Model tick 480 is column 1, played at 480 and again at 960. The Restart before it is needed
    // to turn the walk forward again.
    it.SeekSystem(0, 480);
    EXPECT_EQ(Walk(it, 3), (std::vector<std::string>{"480 t1 on60", "480 t3 cc7", "490 t1 off60"}));
}

TEST(MidiFlatIterator, AnEmptyWalkIsFinished) {
    qvtest::TFakeDocument doc;
    for (const bool forward : {true, false}) {
        CMidiFlatIterator it(forward, std::vector<CMidiTrack*>{}, true);
        it.Seek(0, 0);
        EXPECT_FALSE(it.Advance());
        EXPECT_TRUE(it.IsFinished());
        // With no tracks there is no position before the first event either, so finished is the
        // only state left.
        EXPECT_FALSE(it.IsBeforeFirst());
        EXPECT_FALSE(it.IsValid());
        // The time takes the same end value as a finished track iterator, so comparing times still
        // works without a current event.
        EXPECT_EQ(it.GetTime(0), forward ? INT_MAX : INT_MIN);
        EXPECT_EQ(it.GetSystem(), nullptr);
        EXPECT_EQ(it.GetCurrent(), nullptr);
    }
}

// Two tracks: track 1 controllers at 0, 100 and 500; track 2 at 100 and 300.
struct TTwoTracks {
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 2, 2);

    TTwoTracks() {
        // The controller number equals the track number, so cc1 and cc2 in the labels also tell
        // the tracks apart.
        for (const int32_t tick : {0, 100}) qvtest::AddControl(M(part, 0, 1), tick, 1, 0, nullptr, doc.root.NewObjectId());
        // Tick 20 of the second column: 480 + 20 = 500.
        qvtest::AddControl(M(part, 1, 1), 20, 1, 0, nullptr, doc.root.NewObjectId());
        for (const int32_t tick : {100, 300}) qvtest::AddControl(M(part, 0, 2), tick, 2, 0, nullptr, doc.root.NewObjectId());
    }
};

TEST(MidiFlatIterator, TracksMergeByTimeThenTrackNumber) {
    TTwoTracks scene;
    CMidiFlatIterator it(true, *scene.part, static_cast<const CPlayOrderList*>(nullptr));
    it.Seek(0, -1);
    EXPECT_EQ(Walk(it), (std::vector<std::string>{"0 t1 cc1", "100 t1 cc1", "100 t2 cc2", "300 t2 cc2", "500 t1 cc1"}));
    // Seek also revives a walk that has run to its end. Both events at 100 are still ahead, since
    // a forward seek includes its tick.
    it.Seek(0, 100);
    EXPECT_EQ(Walk(it, 2), (std::vector<std::string>{"100 t1 cc1", "100 t2 cc2"}));
    // Going backward the seek tick is excluded, so the event at 300 is left out, and at 100 the
    // higher track comes first.
    it.Restart(false, 0, 300);
    EXPECT_EQ(Walk(it), (std::vector<std::string>{"100 t2 cc2", "100 t1 cc1", "0 t1 cc1"}));
}

TEST(MidiFlatIterator, TurningAroundKeepsTheCurrentEvent) {
    TTwoTracks scene;
    CMidiFlatIterator it(true, *scene.part, static_cast<const CPlayOrderList*>(nullptr));
    it.Seek(0, -1);
    EXPECT_EQ(Walk(it, 3).back(), "100 t2 cc2");
    const CMidiTrackEvent* current = it.GetPosition().GetEvent();
    // Turning leaves the current event in place, and the next Advance moves off it: from track 2
    // at 100 to track 1 at 100, without delivering track 2's event again.
    it.SetDirection(false);
    EXPECT_EQ(it.GetPosition().GetEvent(), current);
    EXPECT_EQ(Walk(it), (std::vector<std::string>{"100 t1 cc1", "0 t1 cc1"}));

    it.Restart(true, 0, 300);
    ASSERT_TRUE(it.Advance());
    EXPECT_EQ(it.GetTick(), 300);
    // Two turns in a row must cancel out. The event at 300 is neither repeated nor is the one at
    // 500 lost, although each turn has to re-place the other track around the current time.
    it.SetDirection(false);
    it.SetDirection(true);
    EXPECT_EQ(Walk(it), (std::vector<std::string>{"500 t1 cc1"}));
}

TEST(MidiFlatIterator, TracksJoinAndLeaveAtTheCurrentTime) {
    TTwoTracks scene;
    CMidiFlatIterator it(true, std::vector<CMidiTrack*>{scene.part->GetTrack(1)}, false);
    it.Seek(0, -1);
    ASSERT_TRUE(it.Advance());
    ASSERT_TRUE(it.Advance());
    EXPECT_EQ(it.GetTick(), 100);
    // The joining track's event at the same time comes after the current one.
    it.AddTrack(scene.part->GetTrack(2));
    EXPECT_EQ(it.GetTick(), 100);
    EXPECT_EQ(it.GetCurrent()->GetTrack(), scene.part->GetTrack(1));
    // Track 2's event at 100 is still delivered although the walk already stands at 100, because
    // ties go by track number.
    EXPECT_EQ(Walk(it, 2), (std::vector<std::string>{"100 t2 cc2", "300 t2 cc2"}));

    // An event about to go is skipped; a track that leaves takes its events along.
    const CMidiTrackEvent* next = M(scene.part, 1, 1)->GetEvent(0);
    // The event at 500 is the last one ahead, so once it is skipped Advance finds nothing more.
    it.SkipEvent(next);
    EXPECT_FALSE(it.Advance());
    it.Seek(0, 200);
    // The seek brings the skipped event back and leaves track 2's event at 300 as the next.
    // Removing that track puts the walk directly on track 1's event at 500, so the following
    // Advance already ends it.
    it.RemoveTrack(scene.part->GetTrack(2));
    EXPECT_EQ(it.GetTrackIteratorCount(), 1);
    EXPECT_EQ(it.GetTick(), 500);
    EXPECT_FALSE(it.Advance());
}

// The file writer walks the play order: a note tied over a barline sounds once, a jump ends what
// sounds, and a tied note reached through a jump starts anew.
TEST(MidiFileWriter, ARepeatJumpIntoATiedNoteWritesANewNoteOn) {
    TRepeatScene scene;
    // Columns played 0, 1, 2, 1, 2, 3.
    CMidiPart* part = scene.AddPart(4, {{1, CBarlineChunk::kStartRepeat}, {3, CBarlineChunk::kEndRepeat}});
    CMidiTrack* track = part->GetTrack(1);
    CMidiNote* first = qvtest::AddNote(M(part, 0, 1), 400, 10, 60, nullptr, scene.doc.root.NewObjectId());
    CMidiNote* held = qvtest::AddNote(M(part, 2, 1), 400, 10, 62, nullptr, scene.doc.root.NewObjectId());
    // Lengthening to 160 carries the note over the barline: 400 to 480 in column 0, and a tied
    // part of 80 ticks in column 1. The held note splits the same way between columns 2 and 3.
    ASSERT_TRUE(track->SetNoteDuration(first, 160));
    ASSERT_TRUE(track->SetNoteDuration(held, 160));
    ASSERT_NE(held->GetTieNext(), nullptr);
    // Each row is a delta time, status, pitch and velocity. Deltas are variable-length, seven bits
    // per byte: 0x83 0x10 is 3 * 128 + 16 = 400, and 0x86 0x20 is 6 * 128 + 32 = 800, from 560 to
    // 1360. The comments give the running total.
    const Bytes expected = {0x83, 0x10, 0x90, 60, 64,  // 400
                            0x81, 0x20, 0x80, 60, 64,  // 560
                            0x86, 0x20, 0x90, 62, 64,  // 1360
                            0x50, 0x80, 62, 64,        // 1440, the jump back
                            0, 0x90, 60, 64,           // the tied part of the first note
                            0x50, 0x80, 60, 64,        // 1520
                            0x86, 0x20, 0x90, 62, 64,  // 2320
                            0x81, 0x20, 0x80, 62, 64};  // 2480, tied into the last column
    // The offset skips the 14-byte file header and the 8-byte track header. Format 1 has a second
    // track header to skip, as the first track chunk is empty here; the note bytes are the same in
    // both formats.
    for (const auto& [format, offset] : {std::pair{1, 14 + 8 + 8}, std::pair{0, 14 + 8}}) {
        scene.doc.root.SetSmfFormat(format);
        CMidiFileWriter writer(scene.doc.root);
        ASSERT_TRUE(writer.Build(false));
        const Bytes bytes(writer.GetData(), writer.GetData() + writer.GetSize());
        // Checked first, because an iterator moved past the end of a shorter buffer would be
        // undefined behaviour.
        ASSERT_GE(bytes.size(), static_cast<size_t>(offset));
        EXPECT_EQ(Bytes(bytes.begin() + offset, bytes.end()), expected) << "format " << format;
    }
}

}  // namespace
