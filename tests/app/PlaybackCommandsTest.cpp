#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/Quavertine4Doc.h"
#include "app/dialogs/MidiPlayRangeDialog.h"
#include "app/shell/MidiSingletons.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiPlayback.h"
#include "tests/app/AppTestSupport.h"

namespace {

using qvtest::AppTest;

// Set Play Range answered as the user would: the two numbers typed (or "|<" and ">|" pressed),
// the loop box, OK. The dialog ends only when it accepts the numbers.
struct TRangeAnswer {
    std::string from, to;
    bool ends = true;
    bool pressEnds = false;
    bool loop = false;
};

TEST_F(AppTest, SetPlayRangeStoresTheMeasuresAndTheLoopOrRefusesAReversedRange) {
    ASSERT_TRUE(Start({Sample("range/Sonatina.enf", "Sonatina.enf")}));
    CQuavertine4Doc* document = nullptr;
    for (CDocument* open : m_app->GetOpenDocuments()) document = document != nullptr ? document : dynamic_cast<CQuavertine4Doc*>(open);
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    ASSERT_NE(midi, nullptr);
    const int count = midi->GetMeasureCount();
    ASSERT_GT(count, 4);

    struct TCase {
        TRangeAnswer answer;
        // first, last (0-based), whole piece, loop
        int first, last;
        bool whole, loop;
    };
    const TCase cases[] = {
        {{"2", "4", true, false, true}, 1, 3, false, true},
        {{"1", std::to_string(count)}, 0, count - 1, true, false},
        // Refused: "to" before "from", and a measure past the end; the stored range stays.
        {{"4", "2", false}, 0, count - 1, true, false},
        {{"2", std::to_string(count + 1), false}, 0, count - 1, true, false},
        {{"3", "3", true, true}, 0, count - 1, true, false},
    };
    for (const TCase& c : cases) {
        bool ended = false;
        CDialog::SetModalHook([&](CDialog& dialog, int& result) {
            auto* range = dynamic_cast<CMidiPlayRangeDialog*>(&dialog);
            if (range == nullptr || !range->Create(false)) return false;
            range->SetDlgItemText(CMidiPlayRangeDialog::kFrom, c.answer.from);
            range->SetDlgItemText(CMidiPlayRangeDialog::kTo, c.answer.to);
            if (c.answer.pressEnds) {
                range->ClickDlgButton(CMidiPlayRangeDialog::kToLowest);
                range->ClickDlgButton(CMidiPlayRangeDialog::kToHighest);
            }
            range->CheckDlgButton(CMidiPlayRangeDialog::kLoop, c.answer.loop);
            range->ClickDlgButton(IDOK);
            ended = range->WasAccepted();
            result = ended ? IDOK : IDCANCEL;
            return true;
        });
        const size_t messages = CountMessages(CMidiPlayRangeDialog::kIdsIntegerRange);
        document->OnSetPlayRange();
        CDialog::SetModalHook(nullptr);
        const std::string name = c.answer.from + "-" + c.answer.to;
        EXPECT_EQ(ended, c.answer.ends) << name;
        EXPECT_EQ(CountMessages(CMidiPlayRangeDialog::kIdsIntegerRange) - messages, c.answer.ends ? 0u : 1u) << name;
        EXPECT_EQ(midi->GetPlayRangeFirst(), c.first) << name;
        EXPECT_EQ(midi->GetPlayRangeLast(), c.last) << name;
        EXPECT_EQ(midi->IsWholeScore(), c.whole) << name;
        EXPECT_EQ(midi->IsLooping(), c.loop) << name;
    }
}

// The windows' thread held up for a second and a half while the score plays (a long save, a
// layout): playback takes up where it stopped, with the notes it had still to play, instead of
// jumping on and sounding every note of the wait at once.
TEST_F(AppTest, PlaybackHeldUpByTheWindowsTakesUpWhereItStopped) {
    ASSERT_TRUE(Start({Sample("held/Sonatina.enf", "Sonatina.enf")}));
    CQuavertine4Doc* document = nullptr;
    for (CDocument* open : m_app->GetOpenDocuments()) document = document != nullptr ? document : dynamic_cast<CQuavertine4Doc*>(open);
    ASSERT_NE(document, nullptr);
    CPlaybackEngine& engine = GetMidiPlayback(true)->GetEngine();
    struct TNoteOns final : IEngineOutput {
        void Send(uint32_t message) override { count += (message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) != 0; }
        int count = 0;
    } output;
    IEngineOutput* live = engine.GetOutput();
    engine.SetOutput(&output);
    document->OnPlayPause();
    qvtest::ProcessFor(300);
    ASSERT_TRUE(document->GetMidi()->IsPlaying());
    const int32_t before = engine.GetCurrentTime();
    const int notesBefore = output.count;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    qvtest::ProcessFor(40);
    // A quarter lasts a third of a second or more in this score: the wait was four of them, and
    // less than one has passed since.
    EXPECT_LT(engine.GetCurrentTime() - before, engine.GetTicksPerQuarter());
    EXPECT_LE(output.count - notesBefore, 5);
    // The rest plays on.
    EXPECT_TRUE(qvtest::ProcessUntil([&] { return output.count - notesBefore > 5; }, 15000));
    document->OnPlaybackStop();
    engine.SetOutput(live);
}

}  // namespace
