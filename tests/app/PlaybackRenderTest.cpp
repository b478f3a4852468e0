/*
 * Checks that a score document turns into audible, repeatable sound in a wave file. The first test
 * builds a timeline from the document's MIDI, marks the 50 ms windows in which notes sound,
 * renders the timeline directly and compares the level of those windows. The other two post the
 * save command to the main frame and answer its file dialog, one letting the render finish and one
 * cancelling it from the progress dialog. The first two measure sound with the same window helper.
 * The tests need a sound font on the machine and fail, rather than skip, without one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QList>
#include <QPushButton>
#include <QTimer>

#include "app/Quavertine4Doc.h"
#include "app/frames/MainFrame.h"
#include "app/shell/Quavertine4App.h"
#include "app/view/ScoreView.h"
#include "midi/synth/MidiTimeline.h"
#include "platform/audio/FluidSynthesizer.h"
#include "platform/core/Files.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/qt/QtTestSupport.h"

namespace {

using qvtest::AppTest;

constexpr int64_t kWindowMicros = 50000;
// The same 50 ms in frames at 44100 per second: 44100 * 0.05 = 2205. Both constants must change
// together, or window w of the file no longer starts at w * 50000 microseconds of the timeline.
constexpr size_t kWindowFrames = 2205;

// Gives the root mean square level, from 0 to 1, of consecutive windows of 16-bit stereo samples.
// A frame takes four bytes, so a window is 8820 bytes, or 4410 samples of both channels together.
// The samples are taken to start at byte 44, after a plain RIFF header, and a last part shorter
// than a window is dropped.
std::vector<double> WindowRms(const std::vector<uint8_t>& file) {
    std::vector<double> windows;
    const size_t window = kWindowFrames * 4;
    for (size_t at = 44; at + window <= file.size(); at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; i += 2) {
            // The low byte comes first, and the cast to 16 bits restores the sign: bytes 00 80
            // give -32768 and so -1.0.
            const double s = int16_t(file[i] | (file[i + 1] << 8)) / 32768.0;
            sum += s * s;
        }
        windows.push_back(std::sqrt(sum / double(window / 2)));
    }
    return windows;
}

// The sample score rendered offline: every window in which a note has sounded for a while has
// sound, every window long after the last note has ended is silent, and two renders are equal.
TEST_F(AppTest, TheSampleScoreRendersToSoundWhereItsNotesPlay) {
    const std::string font = CFluidSynthesizer::FindSoundFont();
    ASSERT_FALSE(font.empty());
    ASSERT_TRUE(Start({Sample("render/Sonatina.enf", "Sonatina.enf")}));
    const auto documents = m_app->GetOpenDocuments();
    ASSERT_EQ(documents.size(), 1u);
    auto* document = dynamic_cast<CQuavertine4Doc*>(documents[0]);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetMidi(), nullptr);
    std::vector<TTimedMessage> timeline;
    ASSERT_TRUE(BuildMidiTimeline(*document->GetMidi(), timeline));

    // Per window: whether a note sounds through all of it, from at least 50 ms after its onset.
    const int64_t end = timeline.empty() ? 0 : timeline.back().micros;
    // Forty more windows reach 2 seconds past the last message. A note marks up to 1.5 seconds
    // after its end as touched, so about ten windows remain that have to be silent.
    const size_t windows = size_t(end / kWindowMicros) + 40;
    std::vector<int> sounding(windows, 0), touched(windows, 0);
    std::vector<int64_t> onset(128 * 16, -1);
    int notes = 0;
    for (const TTimedMessage& m : timeline) {
        // The channel goes above the seven bits of the note, so note 60 on channel 1 has key 188
        // and the same note on two channels stays apart.
        const int kind = int(m.message & 0xF0), key = int((m.message >> 8) & 0x7F) | int(m.message & 0x0F) << 7;
        // In MIDI a note-on with velocity 0 ends the note, so it counts as an off here.
        const bool on = kind == 0x90 && ((m.message >> 16) & 0x7F) != 0;
        const bool off = kind == 0x80 || (kind == 0x90 && !on);
        if (on) {
            onset[size_t(key)] = m.micros;
            ++notes;
        } else if (off && onset[size_t(key)] >= 0) {
            const int64_t from = onset[size_t(key)], to = m.micros;
            // A note from 120000 to 400000 touches windows 2 to 37 and sounds through windows 4 to
            // 7. Touched windows that are not sounding hold the attack or the release and are not
            // checked for either level.
            for (int64_t w = from / kWindowMicros; w * kWindowMicros < to + 1500000 && size_t(w) < windows; ++w) {
                touched[size_t(w)] = 1;
                if (w * kWindowMicros >= from + kWindowMicros && (w + 1) * kWindowMicros <= to) sounding[size_t(w)] = 1;
            }
            onset[size_t(key)] = -1;
        }
    }
    ASSERT_GT(notes, 20);

    const std::string base = (m_dir / "sonatina").string();
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(RenderTimelineToWave(timeline, font, base + "1.wav", 2000));
    ASSERT_TRUE(RenderTimelineToWave(timeline, font, base + "2.wav", 2000));
    ASSERT_TRUE(qv::ReadWholeFile(base + "1.wav", first));
    ASSERT_TRUE(qv::ReadWholeFile(base + "2.wav", second));
    EXPECT_TRUE(first == second);
    const std::vector<double> rms = WindowRms(first);
    ASSERT_GE(rms.size(), size_t(end / kWindowMicros));
    int loud = 0, quiet = 0;
    for (size_t w = 0; w < rms.size() && w < windows; ++w) {
        if (sounding[w]) {
            EXPECT_GT(rms[w], 1e-3) << "window " << w;
            ++loud;
        } else if (!touched[w]) {
            EXPECT_LT(rms[w], 1e-3) << "window " << w;
            ++quiet;
        }
    }
    EXPECT_GT(loud, 20);
    EXPECT_GT(quiet, 5);  // at least the silence after the end
}

// File > Save as .WAV writes the score's performance into the file the user names.
TEST_F(AppTest, SaveAsWaveWritesThePerformanceIntoTheNamedFile) {
    ASSERT_FALSE(CFluidSynthesizer::FindSoundFont().empty());
    ASSERT_TRUE(Start({Sample("render/Sonatina.enf", "Sonatina.enf")}));
    const std::string target = (m_dir / "sonatina.wav").string();
    // The answer has to be set before ProcessFor runs the posted command, which asks for the file
    // name.
    m_fileAnswers = {{target, 1}};
    m_app->GetMainFrame()->PostCommand(CQuavertine4View::kCmdSaveAsWave);
    qvtest::ProcessFor(50);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(qv::ReadWholeFile(target, bytes));
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
    const std::vector<double> rms = WindowRms(bytes);
    EXPECT_TRUE(std::any_of(rms.begin(), rms.end(), [](double r) { return r > 1e-3; }));
    EXPECT_TRUE(m_messages.empty());
}

// Save as .WAV renders behind the progress dialog; its Cancel ends the render without a message,
// and the file the user named keeps what it held.
TEST_F(AppTest, SaveAsWaveCancelledKeepsTheFileItWouldReplace) {
    ASSERT_FALSE(CFluidSynthesizer::FindSoundFont().empty());
    ASSERT_TRUE(Start({Sample("render/Sonatina.enf", "Sonatina.enf")}));
    const std::string target = (m_dir / "sonatina.wav").string();
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    ASSERT_TRUE(qv::WriteFileAtomically(target, before.data(), before.size()));
    m_fileAnswers = {{target, 1}};
    bool cancelled = false;
    QTimer poll;
    // The render runs inside the event loop of a modal dialog, so the click has to come from a
    // timer that keeps firing there. With no dialog open the list is empty and the next tick tries
    // again.
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        QWidget* modal = QApplication::activeModalWidget();
        for (QPushButton* button : modal != nullptr ? modal->findChildren<QPushButton*>() : QList<QPushButton*>()) {
            if (!cancelled && button->text() == "Cancel" && button->isEnabled()) {
                button->click();
                cancelled = true;
            }
        }
    });
    poll.start(50);
    m_app->GetMainFrame()->PostCommand(CQuavertine4View::kCmdSaveAsWave);
    qvtest::ProcessFor(50);
    poll.stop();
    EXPECT_TRUE(cancelled);
    std::vector<uint8_t> after;
    ASSERT_TRUE(qv::ReadWholeFile(target, after));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(m_messages.empty());
    // Counts names that begin with the target's name, so a leftover such as sonatina.wav.tmp would
    // make it 2.
    size_t files = 0;
    // No temporary beside it.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir)) files += entry.path().filename().string().rfind("sonatina.wav", 0) == 0;
    EXPECT_EQ(files, 1u);
}

}  // namespace
