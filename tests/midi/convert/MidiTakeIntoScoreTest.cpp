// A recorded take written into the score: into the staves it was recorded for, or into a new staff
// when one refuses it, never dropped.
#include "midi/convert/MidiTakeIntoScore.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "midi/events/MidiEventOps.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Score.h"
#include "score/containers/SystemManager.h"
#include "score/ops/StepNames.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using qvtest::StepWord;

constexpr int32_t kQuarter = 120;

std::vector<uint8_t> Saved(const CScore& score) {
    CEnfWriter writer;
    score.Save(writer, false);
    return writer.GetBuffer();
}

// The heads of a score measure as "voice:key", in chunk order.
std::vector<std::string> HeadsOf(CMeasure* measure) {
    std::vector<std::string> heads;
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        for (CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr; voice = event->NextVoiceChunk(voice)) {
            for (CNoteChunk* head = voice->GetFirstNote(); head != nullptr; head = voice->GetNextNote(head)) {
                heads.push_back(std::to_string(voice->GetVoice()) + ":" + std::to_string(head->GetMidiKey(false)));
            }
        }
    }
    return heads;
}

CNoteChunk* HeadOfKey(CMeasure* measure, int32_t key) {
    for (CMeasureChunk* chunk : measure->GetChunks()) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (event == nullptr) continue;
        for (CDurationChunk* voice = event->NextVoiceChunk(nullptr); voice != nullptr; voice = event->NextVoiceChunk(voice)) {
            for (CNoteChunk* head = voice->GetFirstNote(); head != nullptr; head = voice->GetNextNote(head)) {
                if (head->GetMidiKey(false) == key) return head;
            }
        }
    }
    return nullptr;
}

// One staff of two 4/4 measures; the take records through the document's transaction, as the
// recorder does.
struct TTake : qvtest::TScoreMidi {
    TTake() : TScoreMidi(1, 2) {}

    CUndoTransaction& Transaction() { return score.doc.GetTransaction(); }
    CUndoHistory& History() { return score.doc.GetHistory(); }
    CMidiTrack& Track() { return *Part()->GetTrack(1); }

    void Ready() {
        Attach();
        ShareUndo();
        Process();
    }

    // A note played into the staff's track at the tick.
    CMidiNote* Play(int32_t tick, int32_t length, int32_t pitch) {
        CMidiMeasure* measure = Track().FindMeasure(Transaction(), tick, false);
        if (measure == nullptr) return nullptr;
        const int32_t id = Transaction().NextObjectId();
        Transaction().Add(std::make_unique<COpMidiEventIns>(measure, id, tick - measure->GetSystem()->GetStartTick(),
                                                            CMidiTrackEvent::kStatusNoteOn, 0));
        auto* note = dynamic_cast<CMidiNote*>(measure->FindEventById(id));
        if (note == nullptr) return nullptr;
        note->ChangePitchAndVelocity(Transaction(), pitch, 90);
        note->ChangeDuration(Transaction(), length);
        return note;
    }

    // The take as one step: the notes played, then written into the score.
    TTakeIntoScore Record(const std::vector<std::array<int32_t, 3>>& played) {
        Transaction().Begin(kStepRecordMidi);
        std::vector<CMidiNote*> notes;
        for (const auto& [tick, length, pitch] : played) notes.push_back(Play(tick, length, pitch));
        const TTakeIntoScore take = WriteTakeIntoScore(notes, Transaction());
        if (take.IsLost()) {
            Transaction().Rollback();
        } else {
            Transaction().Commit();
        }
        Process();
        return take;
    }
};

TEST(MidiTakeIntoScore, ATakeGoesIntoItsStaffTiedOverTheBarlineAndOneUndoTakesItBack) {
    TTake s;
    s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.Ready();
    const std::vector<uint8_t> before = Saved(s.Score());

    // G after the C, then E held from the last beat over the barline.
    const TTakeIntoScore take = s.Record({{kQuarter, kQuarter, 67}, {3 * kQuarter, 2 * kQuarter, 64}});
    ASSERT_FALSE(take.refused.IsRefused()) << take.Message();
    EXPECT_EQ(take.newTrack, nullptr);
    EXPECT_EQ(take.written, 2);
    EXPECT_TRUE(take.Message().empty());
    // The take keeps out of the voice the staff plays in.
    EXPECT_EQ(HeadsOf(s.Measure(0)), (std::vector<std::string>{"0:71", "1:67", "1:64"}));
    CNoteChunk* held = HeadOfKey(s.Measure(0), 64);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->GetNextTiedNote(), nullptr);
    EXPECT_EQ(held->GetNextTiedNote()->GetStem()->GetMeasure(), s.Measure(1));
    EXPECT_EQ(s.Score().GetPart(0)->GetSystemManager()->GetStaffCount(), 1);

    EXPECT_EQ(s.History().CountUndoable(), 1);
    ASSERT_TRUE(s.History().Undo());
    s.Process();
    EXPECT_EQ(Saved(s.Score()), before);
}

// A take played past the score's last measure: the score gets the columns, and their measures
// the notes.
TEST(MidiTakeIntoScore, ATakePastTheLastMeasureGetsMeasuresOfItsOwn) {
    TTake s;
    s.AddStem(0, 0x1000, 4, {StepWord(0)});
    s.Ready();
    const CSystemManager* manager = s.Score().GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetSystemCount(), 2);

    // F on the second beat of a third measure.
    const TTakeIntoScore take = s.Record({{9 * kQuarter, kQuarter, 65}});
    ASSERT_FALSE(take.refused.IsRefused()) << take.Message();
    EXPECT_EQ(take.written, 1);
    ASSERT_EQ(manager->GetSystemCount(), 3);
    EXPECT_EQ(HeadsOf(s.Measure(2)), (std::vector<std::string>{"0:65"}));
    EXPECT_EQ(qvtest::NotesOf(s.MidiMeasure(2)), (std::vector<std::string>{"120+120:65"}));
    ASSERT_TRUE(s.History().Undo());
    s.Process();
    EXPECT_EQ(manager->GetSystemCount(), 2);
}

// A staff whose four voices are full cannot take another note: the take goes into a new staff
// under it, named after the track, and the user is told; the full staff is untouched.
TEST(MidiTakeIntoScore, ATakeItsStaffRefusesGoesIntoANewStaff) {
    TTake s;
    for (int voice = 0; voice < 4; ++voice) s.AddStem(0, 0x1000, 2, {StepWord(voice * 2)}, voice);
    s.Ready();
    const std::vector<std::string> full = HeadsOf(s.Measure(0));
    const std::string name = s.Track().GetName();

    const TTakeIntoScore take = s.Record({{kQuarter, kQuarter, 60}, {2 * kQuarter, kQuarter, 62}});
    EXPECT_EQ(take.refused.refusal, EWriteBackRefusal::kNoVoice);
    ASSERT_NE(take.newTrack, nullptr);
    EXPECT_FALSE(take.IsLost());
    EXPECT_EQ(take.written, 2);
    EXPECT_NE(take.Message().find("measure 1"), std::string::npos) << take.Message();
    EXPECT_NE(take.Message().find("new staff"), std::string::npos) << take.Message();

    const CSystemManager* manager = s.Score().GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 2);
    EXPECT_EQ(HeadsOf(s.Measure(0, 0)), full);
    EXPECT_EQ(take.newTrack->GetStaff(), manager->GetStaff(1));
    EXPECT_EQ(take.newTrack->GetName(), name);
    EXPECT_EQ(HeadsOf(s.Measure(0, 1)), (std::vector<std::string>{"0:60", "0:62"}));

    // The take, its new staff and its notes are one step.
    EXPECT_EQ(s.History().CountUndoable(), 1);
    ASSERT_TRUE(s.History().Undo());
    s.Process();
    EXPECT_EQ(manager->GetStaffCount(), 1);
    EXPECT_EQ(HeadsOf(s.Measure(0)), full);
}

}  // namespace
