#include "midi/playback/MidiPlaybackSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/playback/MidiRecorder.h"
#include "tests/midi/playback/PlaybackTestSupport.h"

namespace {

CMidiMeasure* M(CMidiPart* part, int system, int track) { return part->GetSystem(system)->GetMeasureSlot(track); }

// A tempo the user set (the console) stays when the position moves during playback.
TEST(PlaybackSession, MovingThePositionWhilePlayingKeepsTheUsersTempo) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
    for (int c = 0; c < 4; ++c) qvtest::AddNote(M(part, c, 1), 0, 120, 60 + c, nullptr, doc.root.NewObjectId());
    doc.root.Play();
    doc.Run(100'000);
    CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, false);
    ASSERT_NE(session, nullptr);
    session->SetUserTempo(240);
    EXPECT_EQ(doc.playback.GetEngine().GetMicrosPerQuarter(), 250'000);
    session->SetPosition(960);
    EXPECT_TRUE(doc.playback.IsPlaying());
    EXPECT_TRUE(session->HasUserTempo());
    EXPECT_EQ(doc.playback.GetEngine().GetMicrosPerQuarter(), 250'000);
    const int64_t moved = doc.clock.now;
    doc.Run(1'200'000);
    // From column 2 at twice the speed: its note at once, the next column's a second later.
    qvtest::TRecordingOutput tail(doc.clock);
    for (const qvtest::TSentMessage& m : doc.output.sent) {
        if (m.micros >= moved) tail.sent.push_back(m);
    }
    // The stop of the restart ends the note that sounded; then column 2 plays at twice the speed.
    std::vector<std::string> ons;
    for (const std::string& note : tail.Notes(moved)) {
        if (note.rfind("on", 0) == 0) ons.push_back(note);
    }
    EXPECT_EQ(ons, (std::vector<std::string>{"on62@3", "on63@1003"}));
}

// Without a score: stepping on from the last column counts columns past the end, and stepping back
// uses them up first.
TEST(PlaybackSession, StepsPastTheLastColumnAndBack) {
    qvtest::TPlaybackDocument doc;
    qvtest::MakePlainPart(doc.root, 1, 2);
    CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, true);
    session->StepColumns(1);
    EXPECT_EQ(session->GetPosition(), 480);
    session->StepColumns(1);
    EXPECT_EQ(session->GetPosition(), 960);
    session->StepColumns(1);
    EXPECT_EQ(session->GetPosition(), 1440);
    session->StepColumns(-1);
    EXPECT_EQ(session->GetPosition(), 960);
    session->StepColumns(-1);
    EXPECT_EQ(session->GetPosition(), 480);
    session->StepColumns(-5);
    EXPECT_EQ(session->GetPosition(), 0);
}

// A play range: a position before its start moves to the start.
TEST(PlaybackSession, APositionBeforeTheRangeStartMovesToIt) {
    qvtest::TPlaybackDocument doc;
    qvtest::MakePlainPart(doc.root, 1, 4);
    doc.root.SetWholeScore(false);
    doc.root.SetPlayRange(2, 3);
    CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, true);
    EXPECT_EQ(session->GetPosition(), 960);
    session->SetPosition(100);
    EXPECT_EQ(session->GetPosition(), 960);
}

}  // namespace

namespace {

// Paused, the session's column may go with an edit: stepping and moving find the column afresh at
// the paused tick rather than reading the deleted one.
TEST(PlaybackSession, PausedStepsAfterTheCurrentColumnWasDeleted) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
    CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, true);
    session->StepColumns(3);
    ASSERT_EQ(session->GetPosition(), 1440);
    part->RemoveSystem(part->GetSystem(3), true);
    part->RemoveSystem(part->GetSystem(2), true);
    // 1440 lies two columns past the new end (960): one step back leaves one past it.
    session->StepColumns(-1);
    EXPECT_EQ(session->GetPosition(), 960);
    EXPECT_EQ(session->GetCurrentColumn(), part->GetSystem(1));
    part->RemoveSystem(part->GetSystem(1), true);
    session->SetPosition(0);
    EXPECT_EQ(session->GetPosition(), 0);
    EXPECT_EQ(session->GetCurrentColumn(), part->GetSystem(0));
}

}  // namespace

namespace {

// Recording plays on through edits: a step finds the column afresh there too.
TEST(PlaybackSession, StepsWhileRecordingAfterTheCurrentColumnWasDeleted) {
    qvtest::TPlaybackDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
    doc.playback.SetOpenInputs(0b10);
    CMidiPlaybackSession* session = doc.playback.GetSession(&doc.root, true, true);
    session->GetRecorder()->SetSingleTarget(part->GetTrack(1));
    doc.root.StartRecordingWith(0);
    ASSERT_TRUE(doc.playback.IsRecording());
    // Past the start of column 3 (480 ticks a column, a quarter of 120 a half second).
    doc.Run(6'500'000);
    ASSERT_EQ(session->GetCurrentColumn(), part->GetSystem(3));
    part->RemoveSystem(part->GetSystem(3), true);
    part->RemoveSystem(part->GetSystem(2), true);
    // The step restarts the take, as any move while recording does.
    session->StepColumns(-1);
    EXPECT_TRUE(doc.playback.IsRecording());
    doc.root.Stop();
}

// A note sounded for editing while no document plays lasts its ticks at 120 a quarter and
// 500,000 microseconds a quarter (480 ticks: 2 s); a held one sounds until the next audition, and
// one of duration 0 only ends the note before it.
TEST(PlaybackAudition, ANoteLastsItsTicksAtTheDefaultTempoOrIsHeldUntilTheNext) {
    qvtest::TPlaybackDocument doc;
    const int64_t start = doc.clock.now;
    const auto at = [&](int64_t micros) {
        doc.clock.now = start + micros;
        doc.playback.CheckAudition();
    };
    doc.playback.AuditionNote(60, 480, false);
    at(1'999'000);
    at(2'000'000);
    doc.playback.AuditionNote(62, 0, true);
    at(60'000'000);
    doc.playback.AuditionNote(64, 0, false);
    at(61'000'000);
    EXPECT_EQ(doc.output.Notes(start), (std::vector<std::string>{"on60@0", "off60@2000", "on62@2000", "off62@60000"}));
}

// A held note of an instrument of a document that goes ends with it; another document's going
// leaves it sounding.
TEST(PlaybackAudition, AHeldNoteEndsWhenItsInstrumentsDocumentGoes) {
    qvtest::TPlaybackDocument doc;
    qvtest::TPlaybackDocument other;
    auto owned = std::make_unique<CMidiInstrument>();
    owned->SetChannel(3);
    CMidiInstrument* instrument = doc.root.GetInstrumentList()->AddInstrument(std::move(owned));
    doc.playback.AuditionNote(60, 0, true, instrument);
    doc.playback.ForgetSession(&other.root);
    EXPECT_TRUE(doc.playback.IsActive());
    doc.root.ForgetPlaybackSession();
    EXPECT_FALSE(doc.playback.IsActive());
    EXPECT_EQ(doc.output.sent.back().message & 0xFFFFFF, 0x553C83u);
}

// A note sounded for editing takes its instrument's program on the instrument's channel first;
// without an instrument it sounds on the first channel as it is.
TEST(PlaybackAudition, TheNoteIsPrecededByItsInstrumentsProgram) {
    qvtest::TPlaybackDocument doc;
    CMidiInstrument instrument;
    instrument.SetChannel(2);
    instrument.SetProgram(40);
    doc.playback.AuditionNote(60, 120, false, &instrument);
    doc.playback.StopAuditionNote();
    doc.playback.AuditionNote(62, 120, false, nullptr);
    doc.playback.StopAuditionNote();
    std::vector<uint32_t> sent;
    for (const qvtest::TSentMessage& m : doc.output.sent) sent.push_back(m.message & 0xFFFFFF);
    const std::vector<uint32_t> expected = {0x0028C2, 0x553C92, 0x553C82, 0x553E90, 0x553E80};
    EXPECT_EQ(sent, expected);
}

}  // namespace
