// Event-list edits of events whose measure is linked to a score measure: they change the score,
// which the MIDI side then follows.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiMetaEvents.h"
#include "midi/model/MidiParam.h"
#include "midi/fromscore/ScoreToMidi.h"
#include "score/symbols/text/LyricSyllable.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/ScoreToMidiSupport.h"

namespace {

using qvtest::MidiNoteOf;
using qvtest::StepWord;

// The voices of the column's four slots: "-" empty, else the heads' count of the stem there.
std::string SlotsOf(const CVerticalEventChunk* event) {
    std::string slots;
    for (int32_t voice = 0; voice < 4; ++voice) {
        // The cast gives null for an empty slot and for one holding something other than a stem,
        // so both show as "-". One head in voice 0 and two in voice 1 read "12--".
        const auto* stem = dynamic_cast<const CStemChunk*>(event->GetVoiceSlot(voice));
        slots += stem != nullptr ? std::to_string(stem->GetNoteCount()) : "-";
    }
    return slots;
}

// Types the text into the event's column and applies it on the score document's transaction.
bool TypeInto(CMidiTrackEvent* event, int32_t column, const std::string& text, CUndoTransaction& transaction) {
    std::unique_ptr<CMidiParam> param = event->CreateParam(column);
    // A column without an editor yields no parameter. The caller sees the same false as for text
    // that does not parse or an edit that is not applied.
    if (param == nullptr) return false;
    param->Reload();
    if (!param->ParseText(text)) return false;
    return param->Apply(transaction);
}

TEST(ScoreLinkedEventParams, AVoiceTypedForANoteMovesItsScoreNote) {
    struct TCase {
        const char* name;
        std::vector<int32_t> upper;  // heads of the stem in voice 0; the lowest is edited
        bool lowerStem;              // a stem in voice 1 already
        const char* after;
        // Expected both as the head's voice in the score and as the channel of its MIDI note.
        int32_t voiceAfter;
    };
    // In the third case the chord keeps one head in voice 0 and the stem of voice 1 grows from one
    // head to two, giving "12--".
    const std::vector<TCase> cases = {
        {"a stem of one head changes its own voice", {StepWord(0)}, false, "-1--", 1},
        {"the lower head of a chord gets a stem of its own", {StepWord(0), StepWord(4)}, false, "11--", 1},
        {"the lower head joins the stem of the voice", {StepWord(0), StepWord(4)}, true, "12--", 1},
        // The one stem left is arranged into the first voice.
        {"a head joins the stem of the voice and its old stem goes", {StepWord(0)}, true, "2---", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TScoreMidi s(1, 1);
        CStemChunk* stem = s.AddStem(0, 0, 4, c.upper, 0);
        if (c.lowerStem) s.AddStem(0, 0, 4, {StepWord(-4)}, 1);
        s.Attach();
        CVerticalEventChunk* event = stem->GetVerticalEvent();
        const std::string before = SlotsOf(event);
        // The same head object is followed through the edit, undo and redo, while its MIDI note is
        // looked up again after the edit.
        CNoteChunk* head = stem->GetFirstNote();
        CMidiNote* note = MidiNoteOf(head);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->GetChannel(), 0);
        EXPECT_EQ(note->GetParamText(1, 0), "1");

        CUndoTransaction& transaction = s.score.Transaction();
        EXPECT_TRUE(TypeInto(note, 1, "1", transaction));
        EXPECT_EQ(SlotsOf(event), c.after);
        EXPECT_EQ(head->GetVoice(), c.voiceAfter);
        ASSERT_NE(MidiNoteOf(head), nullptr);
        EXPECT_EQ(MidiNoteOf(head)->GetChannel(), c.voiceAfter);
        EXPECT_EQ(MidiNoteOf(head)->GetPitch(), note->GetPitch());

        // A single undo must restore both the heads on each stem and the head's voice, so the
        // whole move has to be one step.
        ASSERT_TRUE(s.score.doc.GetHistory().Undo());
        EXPECT_EQ(SlotsOf(event), before);
        EXPECT_EQ(head->GetVoice(), 0);
        ASSERT_TRUE(s.score.doc.GetHistory().Redo());
        EXPECT_EQ(SlotsOf(event), c.after);
    }
}

TEST(ScoreLinkedEventParams, TheSameVoiceOrOneOutsideTheFourChangesNothing) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* stem = s.AddStem(0, 0, 4, {StepWord(0), StepWord(4)}, 0);
    s.Attach();
    CNoteChunk* head = stem->GetFirstNote();
    CUndoTransaction& transaction = s.score.Transaction();
    // 0 is the voice the head already has; 4 and -1 lie just outside the valid range of 0 to 3.
    for (const int32_t voice : {0, 4, -1}) {
        transaction.Begin(0);
        MidiNoteOf(head)->SetChunkVoice(transaction, voice);
        transaction.Commit();
    }
    EXPECT_EQ(SlotsOf(stem->GetVerticalEvent()), "2---");
    // Three transactions were begun and committed, yet none recorded a change, so the history must
    // stay empty.
    EXPECT_FALSE(s.score.doc.GetHistory().CanUndo());
}

// A controller chunk of the score whose events play in the voice it names.
class CVoicedControls : public qvtest::CPlainChunk, public IControlChange {
public:
    CVoicedControls() : CPlainChunk(enf::Tag("ctrl"), 78) {}
    // BuildMidiControlEvents takes this as the number of events to build, hence the single
    // listener the test expects.
    int32_t GetChangeKind() override { return 1; }
    int32_t GetChannel(int32_t) override { return m_voice; }
    int32_t GetController(int32_t) override { return 64; }
    int32_t GetValue(int32_t) override { return 127; }
    bool SetValueUndoable(CUndoTransaction*, int32_t) override { return false; }
    using CPlainChunk::GetTime;
    // Declaring this overload would hide the base class's GetTime, which the using line above
    // keeps reachable.
    int32_t GetTime(int32_t) override { return 0; }
    bool SetMidiTrackUndoable(CUndoTransaction*, CMidiSystem*, int32_t, int32_t) override { return false; }
    int32_t GetVoice() const override { return m_voice; }
    void ChangeVoice(CUndoTransaction*, int32_t voice) override { m_voice = voice; }
    int32_t m_voice = 2;
};

TEST(ScoreLinkedEventParams, AControllersVoiceIsItsSourcesAndGoesBackToIt) {
    qvtest::TScoreMidi s(1, 1);
    s.Attach();
    CVoicedControls pedal;
    BuildMidiControlEvents(pedal, s.MidiMeasure(0), nullptr);
    ASSERT_EQ(pedal.GetListeners().size(), 1u);
    auto* event = static_cast<CMidiControlEvent*>(pedal.GetListeners()[0].first);
    // The channel comes from the chunk's m_voice, which starts at 2; the event list shows it
    // counted from one, as "3".
    EXPECT_EQ(event->GetChannel(), 2);
    EXPECT_EQ(event->GetParamText(1, 0), "3");
    EXPECT_TRUE(TypeInto(event, 1, "3", s.score.Transaction()));
    EXPECT_EQ(pedal.m_voice, 3);
    EXPECT_EQ(event->GetChannel(), 3);
    // pedal is destroyed before s, so its events are taken out of the measure first; otherwise
    // they would outlive the chunk they come from.
    RemoveControlChunkEvents(pedal);
}

TEST(ScoreLinkedEventParams, ALyricOfAScoreSyllableHasNoTimeEditorButItsTextHasOne) {
    qvtest::TScoreMidi s(1, 1);
    CStemChunk* stem = s.AddStem(0, 0, 4, {StepWord(0)});
    stem->GetVerticalEvent()->SetLyric(CLyricSyllable("la", ' ', 0), 0);
    s.Attach();
    auto* lyric = dynamic_cast<CMidiLyricText*>(stem->GetVerticalEvent()->GetMidiPartner());
    ASSERT_NE(lyric, nullptr);
    // Column 2 is the time and column 5 the text. This lyric takes its place from the score's
    // column, so only its text can be edited.
    EXPECT_EQ(lyric->CreateParam(2), nullptr);
    EXPECT_NE(lyric->CreateParam(5), nullptr);
    // A lyric of a plain track keeps its time editor.
    CMidi root;
    CMidiPart* part = qvtest::MakePlainPart(root, 1, 1);
    // The same event type on a track with no score behind it does offer column 2, so the refusal
    // above depends on the link and not on the type.
    EXPECT_NE(qvtest::AddMeta<CMidiLyricText>(part->GetTrack(1)->GetMeasure(0), 30)->CreateParam(2), nullptr);
}

}  // namespace
