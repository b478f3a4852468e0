// The document's life beside playback: closing it while it plays, its MIDI views and the playback
// console hearing of its changes, its instruments set up again, and the new documents that tell the
// consoles or count themselves.
//
// The document's header comes before Qt's, whose "slots" keyword the score uses as a name.
#include "app/Quavertine4Doc.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMdiArea>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/frames/MainFrame.h"
#include "app/midiviews/MidiViewCommands.h"
#include "app/palettes/QVMiniConsole.h"
#include "app/playback/MidiConsole.h"
#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "midi/model/Midi.h"
#include "midi/instruments/MidiInstrument.h"
#include "midi/instruments/MidiInstrumentList.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/convert/MidiToScore.h"
#include "layout/ColumnSpacer.h"
#include "layout/LayoutLine.h"
#include "layout/LayoutPage.h"
#include "layout/PartPages.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/System.h"
#include "score/containers/SystemManager.h"
#include "score/containers/Measure.h"
#include "score/symbols/marks/VerticalEventChunk.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/PlaybackConsole.h"
#include "midi/playback/PlaybackEngine.h"
#include "midi/synth/NativeSoundsPlayer.h"
#include "midi/views/MidiView.h"
#include "platform/qt/View.h"
#include "tests/app/AppTestSupport.h"
#include "tests/midi/MidiModelSupport.h"

namespace {

constexpr int kMidiPanic = 22444;

// The tests play without sound: FluidSynth's null driver keeps playback at its pace.
class DocumentLifecycleTest : public qvtest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ::setenv("QV_AUDIO_DRIVER", "none", 1);
    }
    void TearDown() override {
        CMidiConsole::CloseNow();
        playback_console::SetNotifySink(nullptr);
        AppTest::TearDown();
        ::unsetenv("QV_AUDIO_DRIVER");
    }
    CQuavertine4Doc* OpenSonatina(const std::string& name) {
        return dynamic_cast<CQuavertine4Doc*>(m_app->OpenDocumentFile(Sample(name, "Sonatina.enf")));
    }
    bool IsOpen(const CDocument* document) const {
        for (CDocument* open : m_app->GetOpenDocuments()) {
            if (open == document) return true;
        }
        return false;
    }
    // The active view's document, made by a command of the main frame.
    CQuavertine4Doc* ActiveDocument() const {
        CView* active = m_app->GetMainFrame()->GetActiveView();
        return active != nullptr ? dynamic_cast<CQuavertine4Doc*>(active->GetDocument()) : nullptr;
    }
};

// A document closed while it plays stops first and takes its console and windows along; the
// program's timers then run on without reaching it (the sanitizer's build sees any that do).
TEST_F(DocumentLifecycleTest, ClosingADocumentWhileItPlaysStopsItAndLeavesNothingBehind) {
    ASSERT_TRUE(Start());
    struct TCase {
        const char* name;
        // A piano roll of the score's first staff open too: the score's window closes first (File/
        // Close), the piano roll's last.
        bool pianoRoll;
    };
    const TCase cases[] = {{"piano-roll-last", true}, {"score-window-only", false}};
    for (const TCase& c : cases) {
        CQuavertine4Doc* document = OpenSonatina(std::string(c.name) + "/Sonatina.enf");
        ASSERT_NE(document, nullptr) << c.name;
        CMidi* midi = document->GetMidi();
        ASSERT_NE(midi, nullptr);
        if (c.pianoRoll) {
            CMidiPart* part = midi->GetPart(0);
            ASSERT_NE(OpenMidiView(*document, qvmidiwindow::kPianoRoll, part, part->GetTrack(1)), nullptr) << c.name;
        }
        CMidiConsole::Toggle(*document);
        ASSERT_TRUE(CMidiConsole::IsShowing(*document)) << c.name;
        document->OnPlayPause();
        ASSERT_TRUE(qvtest::ProcessUntil([&] { return GetMidiPlayback(false) != nullptr && GetMidiPlayback(false)->IsPlaying(); }))
            << c.name;
        qvtest::ProcessFor(200);
        m_app->GetMainFrame()->GetMdiArea()->setActiveSubWindow(document->GetViews().front()->GetParentFrame());
        m_app->GetMainFrame()->ExecuteCommand(qvcmd::kFileClose);
        qvtest::ProcessFor(100);
        if (c.pianoRoll) {
            // The piano roll's window (the roll and its lane) keeps the document open.
            ASSERT_TRUE(IsOpen(document)) << c.name;
            ASSERT_FALSE(document->GetViews().empty()) << c.name;
            document->GetViews().front()->GetParentFrame()->close();
        }
        qvtest::ProcessFor(100);
        EXPECT_FALSE(IsOpen(document)) << c.name;
        EXPECT_EQ(CMidiConsole::Get(), nullptr) << c.name;
        EXPECT_FALSE(GetMidiPlayback(false)->IsPlaying()) << c.name;
        EXPECT_FALSE(GetMidiPlayback(false)->GetEngine().IsRunning()) << c.name;
        EXPECT_FALSE(m_app->GetMainFrame()->GetMiniConsole().IsButtonChecked(CQVMiniConsole::kPlayPause)) << c.name;
        // The transport and the polling timer go on with no document behind them.
        m_app->GetMainFrame()->GetMiniConsole().OnCommand(CQVMiniConsole::kPlayPause);
        qvtest::ProcessFor(300);
    }
    EXPECT_TRUE(m_app->GetOpenDocuments().empty());
}

// Views standing for a MIDI view and for a score's window, counting the updates they take.
class CCountingView : public CView, public CMidiView {
public:
    explicit CCountingView(CMidi* midi) : m_midi(midi) {}
    CMidi* GetMidi() const override { return m_midi; }
    void OnMidiUpdate(CMidiView*, int32_t code, const CMidiHint*) override { codes.push_back(code); }
    void OnUpdate(CView* sender, long hint, void*) override { OnMidiUpdate(nullptr, static_cast<int32_t>(hint), nullptr); }
    std::vector<int32_t> codes;

private:
    CMidi* m_midi;
};

class CCountingScoreView : public CView {
public:
    void OnUpdate(CView*, long hint, void*) override { codes.push_back(static_cast<int32_t>(hint)); }
    std::vector<int32_t> codes;
};

// The MIDI views' change notification reaches the document's other MIDI views and the console
// showing its model: not the view that sent it, nor the score's windows. The model's own changes
// (a track inserted) take the same road.
TEST_F(DocumentLifecycleTest, MidiViewNotificationsReachTheOtherMidiViewsAndTheConsole) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSonatina("notify/Sonatina.enf");
    ASSERT_NE(document, nullptr);
    CMidi* midi = document->GetMidi();
    std::vector<std::pair<const CMidi*, int>> consoleCodes;
    playback_console::SetNotifySink([&](const CMidi* model, int code) { consoleCodes.emplace_back(model, code); });
    auto* sender = new CCountingView(midi);
    auto* other = new CCountingView(midi);
    auto* score = new CCountingScoreView;
    for (CView* view : std::vector<CView*>{sender, other, score}) document->AddView(view);

    document->NotifyMidiViews(sender, qvmidiview::kUpdatePlayStart, nullptr);
    EXPECT_TRUE(sender->codes.empty());
    EXPECT_EQ(other->codes, std::vector<int32_t>{qvmidiview::kUpdatePlayStart});
    EXPECT_TRUE(score->codes.empty());
    EXPECT_EQ(consoleCodes, (std::vector<std::pair<const CMidi*, int>>{{midi, qvmidiview::kUpdatePlayStart}}));

    other->codes.clear();
    CMidiPart* part = midi->GetPart(0);
    part->InsertTrack(part->GetTrackCount(), std::make_unique<CMidiTrack>(midi->NewObjectId(), part, false));
    EXPECT_EQ(sender->codes, std::vector<int32_t>{CMidiHint::kTrackInserted});
    EXPECT_EQ(other->codes, std::vector<int32_t>{CMidiHint::kTrackInserted});
    EXPECT_TRUE(score->codes.empty());

    for (CView* view : std::vector<CView*>{sender, other, score}) {
        document->RemoveView(view);
        delete view;
    }
}

// After the sound set-up changed, every score document's instruments send their set-up again and
// its model sounds through the built-in synthesizer; a MIDI document is no score's and is left.
TEST_F(DocumentLifecycleTest, TheSoundSetUpRefreshSetsEveryScoresInstrumentsUpAgain) {
    ASSERT_TRUE(Start());
    CQuavertine4Doc* document = OpenSonatina("sound/Sonatina.enf");
    ASSERT_NE(document, nullptr);
    m_app->GetMainFrame()->ExecuteCommand(qvapp::kCmdNewMidi);
    CQuavertine4Doc* plain = ActiveDocument();
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(plain->HasScore());
    CMidiInstrumentList* list = document->GetMidi()->GetInstrumentList();
    for (int i = 0; i < list->GetCount(); ++i) list->GetAt(i)->SetChanged(false);
    document->GetMidi()->SetNativeSound(false);
    plain->GetMidi()->SetNativeSound(false);
    const int count = document->GetMidi()->GetInstrumentList()->GetCount();
    ASSERT_GT(count, 0);

    m_app->RefreshSoundSetupOfAllScores();
    for (int i = 0; i < count; ++i) EXPECT_TRUE(document->GetMidi()->GetInstrumentList()->GetAt(i)->IsChanged()) << i;
    // The test machine's synthesizer sounds when its SoundFont is installed.
    EXPECT_EQ(document->GetMidi()->IsNativeSound(), NativeMidiOutGetNumDevs() > 0);
    EXPECT_FALSE(plain->GetMidi()->IsNativeSound());
}

// A new MIDI document (and a MIDI input one, armed) tells the consoles of its transport.
TEST_F(DocumentLifecycleTest, ANewMidiDocumentTellsTheConsolesOfItsTransport) {
    ASSERT_TRUE(Start());
    for (const int command : {qvapp::kCmdNewMidi, qvapp::kCmdMidiInput}) {
        std::vector<std::pair<const CMidi*, int>> codes;
        playback_console::SetNotifySink([&](const CMidi* midi, int code) { codes.emplace_back(midi, code); });
        m_app->GetMainFrame()->ExecuteCommand(command);
        playback_console::SetNotifySink(nullptr);
        CQuavertine4Doc* made = ActiveDocument();
        ASSERT_NE(made, nullptr) << command;
        const std::pair<const CMidi*, int> transport{made->GetMidi(), playback_console::kCodeTransport};
        EXPECT_NE(std::find(codes.begin(), codes.end(), transport), codes.end()) << command;
        EXPECT_EQ(made->IsRecordArmed(), command == qvapp::kCmdMidiInput) << command;
    }
}

// A MIDI document converted into a score counts in the program's conversions; one that gives no
// score does not.
TEST_F(DocumentLifecycleTest, ConvertedMidiFilesAreCounted) {
    ASSERT_TRUE(Start());
    constexpr int32_t kConversions = 145;
    const int32_t before = m_app->GetInternalInt(kConversions);
    m_app->GetMainFrame()->ExecuteCommand(qvapp::kCmdNewMidi);
    CQuavertine4Doc* tune = ActiveDocument();
    ASSERT_NE(tune, nullptr);
    CMidi* midi = tune->GetMidi();
    qvtest::AddNote(midi->GetPart(0)->GetSystem(0)->GetMeasureSlot(1), 0, 480, 60, nullptr, midi->NewObjectId());
    ASSERT_NE(m_app->ConvertMidiToScoreDocument(*midi), nullptr);
    EXPECT_EQ(m_app->GetInternalInt(kConversions), before + 1);
    // Too many measure columns: refused, with its message, and not counted.
    CMidiPart* part = midi->GetPart(0);
    while (part->GetSystemCount() <= kMaxMidiToScoreColumns) part->AppendSystem(true);
    EXPECT_EQ(m_app->ConvertMidiToScoreDocument(*midi), nullptr);
    EXPECT_EQ(m_app->GetInternalInt(kConversions), before + 1);
}

// The conversion dialog's "Measures per System" shares each line's width among that many measures.
TEST_F(DocumentLifecycleTest, AConversionWithMeasuresPerSystemPutsThatManyOnEachLine) {
    ASSERT_TRUE(Start());
    m_app->GetMainFrame()->ExecuteCommand(qvapp::kCmdNewMidi);
    CQuavertine4Doc* tune = ActiveDocument();
    ASSERT_NE(tune, nullptr);
    CMidi* midi = tune->GetMidi();
    CMidiPart* source = midi->GetPart(0);
    while (source->GetSystemCount() < 8) source->AppendSystem(true);
    for (int32_t m = 0; m < 8; ++m) {
        qvtest::AddNote(source->GetSystem(m)->GetMeasureSlot(1), 0, 480, 60 + m, nullptr, midi->NewObjectId());
    }
    for (const int32_t perLine : {2, 3}) {
        TMidiToScoreOptions options;
        options.measuresPerSystem = perLine;
        auto* made = dynamic_cast<CQuavertine4Doc*>(m_app->ConvertMidiToScoreDocument(*midi, &options));
        ASSERT_NE(made, nullptr);
        CPart* part = made->GetScore()->GetPart(0);
        ASSERT_GE(part->GetSystemManager()->GetSystemCount(), 8);
        const CLayoutPage* page = CPartPages::Of(part)->GetPage(0);
        ASSERT_GE(page->GetLineCount(), 3);
        for (int32_t l = 0; l + 1 < page->GetLineCount(); ++l) EXPECT_EQ(page->GetLine(l)->GetColumnCount(), perLine) << perLine;
    }
}

// The message that counts the notes a conversion left out shows the arrow, not the wait cursor of
// the work around it, and no wait cursor stays behind once the score is made.
TEST_F(DocumentLifecycleTest, AConversionsMessageShowsTheArrowAndNoWaitCursorStaysBehind) {
    ASSERT_TRUE(Start());
    m_app->GetMainFrame()->ExecuteCommand(qvapp::kCmdNewMidi);
    CQuavertine4Doc* tune = ActiveDocument();
    ASSERT_NE(tune, nullptr);
    CMidi* midi = tune->GetMidi();
    // Five notes each sounding into the next: all four voices cannot hold the last.
    int32_t start = 0;
    for (const int32_t key : {60, 62, 64, 67, 71}) {
        qvtest::AddNote(midi->GetPart(0)->GetSystem(0)->GetMeasureSlot(1), start, 480 - start, key, nullptr, midi->NewObjectId());
        start += 60;
    }
    std::vector<bool> overridden;
    QvSetMessageBoxSink([&](unsigned id, const std::string&, unsigned flags) {
        if (id == kIdsMidiNotesLeftOut) overridden.push_back(QApplication::overrideCursor() != nullptr);
        return QvDefaultMessageBoxAnswer(flags);
    });
    TMidiToScoreOptions options;
    options.none = true;
    options.maxVoiceIndex = 3;
    ASSERT_NE(m_app->ConvertMidiToScoreDocument(*midi, &options), nullptr);
    EXPECT_EQ(overridden, std::vector<bool>{false});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// MIDI Panic silences a note the engine sounds outside playback (an audition note).
TEST_F(DocumentLifecycleTest, MidiPanicSilencesANoteSoundingOutsidePlayback) {
    ASSERT_TRUE(Start());
    CPlaybackEngine& engine = GetMidiPlayback(true)->GetEngine();
    struct TOutput final : IEngineOutput {
        void Send(uint32_t message) override { sent.push_back(message); }
        std::vector<uint32_t> sent;
    } output;
    IEngineOutput* live = engine.GetOutput();
    engine.SetOutput(&output);
    engine.MidiMessage(0x00403C90u, 0);  // middle C, velocity 64, channel 1
    ASSERT_FALSE(output.sent.empty());
    output.sent.clear();
    m_app->GetMainFrame()->ExecuteCommand(kMidiPanic);
    engine.SetOutput(live);
    bool noteOff = false;
    for (const uint32_t message : output.sent) {
        const bool off = (message & 0xF0) == 0x80 || ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F) == 0);
        noteOff = noteOff || (off && ((message >> 8) & 0x7F) == 60);
    }
    EXPECT_TRUE(noteOff);
}

}  // namespace

// A converted score is spaced as one made in the program: the first event of every measure, on
// each line's first one too, stands behind the room it needs in front of it, clear of the clef,
// key and time signature; spacing the columns again moves nothing.
TEST_F(DocumentLifecycleTest, AConvertedScoreLeavesItsFirstEventsRoomBehindTheSignatures) {
    ASSERT_TRUE(Start());
    m_app->GetMainFrame()->ExecuteCommand(qvapp::kCmdNewMidi);
    CQuavertine4Doc* tune = ActiveDocument();
    ASSERT_NE(tune, nullptr);
    CMidi* midi = tune->GetMidi();
    CMidiPart* source = midi->GetPart(0);
    while (source->GetSystemCount() < 12) source->AppendSystem(true);
    // A chord with a sharp on each downbeat, then a quarter.
    for (int32_t m = 0; m < 12; ++m) {
        for (const int32_t key : {61, 64, 68}) {
            qvtest::AddNote(source->GetSystem(m)->GetMeasureSlot(1), 0, 480, key, nullptr, midi->NewObjectId());
        }
        qvtest::AddNote(source->GetSystem(m)->GetMeasureSlot(1), 480, 480, 66, nullptr, midi->NewObjectId());
    }
    auto* made = dynamic_cast<CQuavertine4Doc*>(m_app->ConvertMidiToScoreDocument(*midi));
    ASSERT_NE(made, nullptr);
    CPart* part = made->GetScore()->GetPart(0);
    CSystemManager* manager = part->GetSystemManager();
    ASSERT_GE(manager->GetSystemCount(), 12);
    ASSERT_GE(CPartPages::Of(part)->GetPage(0)->GetLineCount(), 2);
    int32_t checked = 0;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        CSystem* column = manager->GetSystem(c);
        CColumnSpacer spacer(*column, nullptr, false, 0, column->GetMeasureCount() - 1);
        spacer.Collect();
        ASSERT_FALSE(spacer.GetEntries().empty()) << c;
        const int32_t room = spacer.GetEntries().front().left;
        EXPECT_GT(room, 0) << c;
        for (int32_t s = 0; s < column->GetMeasureCount(); ++s) {
            const CMeasure* measure = column->GetMeasure(s);
            const CVerticalEventChunk* first = measure != nullptr ? measure->GetNextVerticalEvent(nullptr) : nullptr;
            if (first == nullptr) continue;
            EXPECT_GE(first->GetPosition(), room) << "column " << c << " staff " << s;
            ++checked;
        }
    }
    EXPECT_GE(checked, 12);
    // Settled: a second spacing keeps every event where it is.
    std::vector<int32_t> before;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        const CMeasure* measure = manager->GetSystem(c)->GetMeasure(0);
        for (const CVerticalEventChunk* e = measure->GetNextVerticalEvent(nullptr); e; e = measure->GetNextVerticalEvent(e))
            before.push_back(e->GetPosition());
    }
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) manager->GetSystem(c)->RespaceMeasures(nullptr);
    std::vector<int32_t> after;
    for (int32_t c = 0; c < manager->GetSystemCount(); ++c) {
        const CMeasure* measure = manager->GetSystem(c)->GetMeasure(0);
        for (const CVerticalEventChunk* e = measure->GetNextVerticalEvent(nullptr); e; e = measure->GetNextVerticalEvent(e))
            after.push_back(e->GetPosition());
    }
    EXPECT_EQ(after, before);
}
