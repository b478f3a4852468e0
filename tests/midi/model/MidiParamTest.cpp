/*
 * Checks the descriptors through which single values of MIDI events are shown, typed and applied.
 * The first group of tests takes a descriptor alone: text goes in through ParseText or ReadEditor,
 * and the value, the formatted text or the recorded editor request is compared. The second group
 * starts from events, which supply column texts and create the descriptor for a column; the edit
 * then runs as SetTimeBase, Reload, ParseText and Apply inside an open transaction. Both groups
 * build on a scene with one part, whose settings decide how positions and velocities read. List
 * editors are observed through a factory that is installed globally while a test runs.
 */
#include "midi/model/MidiParam.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "edit/PropertyItem.h"
#include "edit/PropertySet.h"
#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "midi/events/MidiSysExEvents.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiTestSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "fixtures/score/MeasureTestSupport.h"

namespace {

// One track over three 480-tick systems of 4/4; the settings show positions as measure:beat:tick
// and velocities as percent unless a test says otherwise.
struct TParamScene {
    // The members below are initialised from doc and from each other, so their order matters: doc
    // comes before part, and part before first.
    qvtest::TFakeDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 3);
    CMidiMeasure* first = part->GetSystem(0)->GetMeasureSlot(1);
    CMidiInstrument* piano = doc.list.CreateInstrument();

    TParamScene() {
        piano->SetChannel(2);
        // Each setting gets an item of its own before Settings(0, 0) at the end writes a value to
        // it. A test that depends on another setting has to add that item itself, as the voice
        // test does for its colours.
        for (const int32_t id : {kSettingPositionsAsTicks, kSettingVelocityAsValue}) {
            doc.settings.GetInternalSettings()->AddItem(std::make_unique<CPropertyItem_int>(id, 0));
        }
        // Sixteen consecutive ids, one colour per channel, all starting at 0, so that a colour set
        // by a test stands out from its neighbours.
        for (int32_t id = kPrefChannelColor; id < kPrefChannelColor + 16; ++id) {
            doc.settings.GetPreferences()->AddItem(std::make_unique<CPropertyItem_dword>(id, 0u));
        }
        Settings(0, 0);
    }
    // Zero selects measure:beat:tick and percent, one selects plain ticks and raw velocities.
    // Descriptors that already exist follow the change: the velocity and time tests call this
    // midway and go on using the same object.
    void Settings(int32_t positionsAsTicks, int32_t velocityAsValue) {
        doc.settings.SetInternalInt(kSettingPositionsAsTicks, positionsAsTicks);
        doc.settings.SetInternalInt(kSettingVelocityAsValue, velocityAsValue);
    }
    int32_t Id() { return doc.root.NewObjectId(); }
    // The defaults give a note of one beat at the start of the first measure, shown as C-5. It
    // plays the piano, so its channel is 2, which the channel column shows as 3.
    CMidiNote* Note(int32_t tick = 0, int32_t duration = 120, int32_t pitch = 60) {
        return qvtest::AddNote(first, tick, duration, pitch, piano, Id());
    }
};

// An editor the views would make: its kind, text and selection as the test sets them.
class TFakeEditor : public IMidiParamEditor {
public:
    // The three values are fixed here and handed back unchanged, so a test can pass a temporary to
    // ReadEditor as if the user had picked a row.
    TFakeEditor(EKind kind, std::string text, int selection) : m_kind(kind), m_text(std::move(text)), m_selection(selection) {}
    EKind GetKind() const override { return m_kind; }
    std::string GetText() const override { return m_text; }
    int GetSelectedIndex() const override { return m_selection; }

private:
    EKind m_kind;
    std::string m_text;
    int m_selection;
};

// Keeps the last request made and installs itself for the test's lifetime.
class TRecordingFactory : public IMidiParamEditorFactory {
public:
    // The factory in use is process-wide state. The one replaced is remembered, so that the
    // destructor can put it back even when a failed ASSERT leaves the test early.
    TRecordingFactory() { m_previous = SetMidiParamEditorFactory(this); }
    ~TRecordingFactory() override { SetMidiParamEditorFactory(m_previous); }
    std::unique_ptr<IMidiParamEditor> CreateParamEditor(CMidiParam&, const TMidiParamEditorRequest& made,
                                                        IMidiParamEditorParent*) override {
        // Kept as a copy, because the tests look at it after CreateEditor has returned. A second
        // CreateEditor call overwrites it, so each request has to be checked before the next one
        // is made.
        request = made;
        // Whatever is not an edit control counts as a list, so both the drop-down list and the
        // colour list get a combo editor.
        const bool list = made.control != TMidiParamEditorRequest::kEditControl;
        return std::make_unique<TFakeEditor>(list ? IMidiParamEditor::kCombo : IMidiParamEditor::kEdit, made.text,
                                             made.selection);
    }
    TMidiParamEditorRequest request;

private:
    IMidiParamEditorFactory* m_previous = nullptr;
};

// Reading stops at the first character that is no digit, so "12ab" gives 12, and an empty text
// gives 0. A text without a leading number, such as "x", is refused. Validation is stricter than
// parsing in one case: "0 " fails IsValidText but still parses to 0.
TEST(MidiParam, NumbersFollowTheStrtolRules) {
    struct TCase {
        const char* text;
        bool valid;
        bool parses;
        int32_t value;
    };
    const std::vector<TCase> cases = {
        {"0", true, true, 0},    {"", true, true, 0},      {"x", false, false, 7}, {"12ab", true, true, 12},
        {"-5", true, true, -5},  {"0 ", false, true, 0},   {"+17", true, true, 17},
    };
    for (const TCase& c : cases) {
        // A new descriptor for each case starts at 7, so a refused text is recognised by the 7 it
        // leaves behind.
        CMidiNumericParam param(7, nullptr, 5, {});
        EXPECT_EQ(param.IsValidText(c.text), c.valid) << c.text;
        EXPECT_EQ(param.ParseText(c.text), c.parses) << c.text;
        EXPECT_EQ(param.GetValue(), c.value) << c.text;
    }
    EXPECT_EQ(CMidiNumericParam(0, nullptr, 5, {}).GetAllowedChars(), "+-0123456789");
    // The last argument is the number base. Base 12 needs two digits beyond 9, and both cases of a
    // and b are allowed for them.
    EXPECT_EQ(CMidiNumericParam(0, nullptr, 5, {}, 12).GetAllowedChars(), "+-0123456789aAbB");
}

// Showing and typing a percentage do not round trip exactly. A velocity of 64 is 64 * 100 / 127 =
// 50.4 and shows as 50 %, while typing 50 gives 50 * 127 / 100 = 63.5, cut to 63.
TEST(MidiParam, VelocityShowsAsPercentOfItsRangeWithSetting1283AtZero) {
    TParamScene scene;
    CMidiNote* note = scene.Note();
    note->SetVelocities(64, 64, false);
    EXPECT_EQ(note->GetParamText(5, 1), "50 %");
    // Column 5 of a note is its velocity. The concrete type is checked first because GetValue is
    // called through it below.
    std::unique_ptr<CMidiParam> made = note->CreateParam(5);
    auto* velocity = dynamic_cast<CMidiNumericBoundParam*>(made.get());
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->FormatValue(), "50 %");
    // One descriptor takes all four texts in turn. Typing 150 would come to 190, so the result is
    // held at 127 instead of being refused.
    for (const auto& [typed, value] : {std::pair{"100", 127}, std::pair{"0", 0}, std::pair{"150", 127}, std::pair{"50", 63}}) {
        EXPECT_TRUE(velocity->ParseText(typed));
        EXPECT_EQ(velocity->GetValue(), value) << typed;
    }
    // From here the same descriptor reads raw values. The limit of 127 still applies, so 150 is
    // now cut as a velocity and not as a percentage.
    scene.Settings(0, 1);
    EXPECT_EQ(note->GetParamText(5, 1), "64");
    EXPECT_TRUE(velocity->ParseText("150"));
    EXPECT_EQ(velocity->GetValue(), 127);
}

TEST(MidiParam, TimesAreTypedAsMeasureBeatTickOrTicks) {
    TParamScene scene;
    CMidiNote* note = scene.Note(5);
    // Column 2 is the start time. The note sits at tick 5, which gives "1:1:0005": measures and
    // beats count from 1, ticks from 0 and with four digits.
    auto time = note->CreateParam(2);
    ASSERT_NE(dynamic_cast<CMidiTimeParam*>(time.get()), nullptr);
    EXPECT_EQ(time->GetAllowedChars(), "0123456789:");
    EXPECT_EQ(time->FormatValue(), "1:1:0005");
    struct TCase {
        const char* text;
        bool ok;
        int32_t value;
    };
    // 480 ticks a measure, 120 a beat.
    const std::vector<TCase> cases = {{"3", true, 960}, {"2:2:1", true, 601}, {"1:4", true, 360},
                                      {"0", false, 360}, {"1:0:0", false, 360}, {"1:1:-1", false, 360}};
    // The parts add up from the start of the score: "2:2:1" is 480 + 120 + 1 = 601 and "1:4" is 3
    // * 120 = 360. Parts left out mean the first beat and tick 0, so "3" is 2 * 480 = 960. The
    // cases share one descriptor, and the three refused texts therefore still show the 360 left by
    // "1:4"; reordering the list changes those expected values.
    for (const TCase& c : cases) {
        EXPECT_EQ(time->IsValidText(c.text), c.ok) << c.text;
        EXPECT_EQ(time->ParseText(c.text), c.ok) << c.text;
        EXPECT_EQ(dynamic_cast<CMidiTimeParam&>(*time).GetValue(), c.value) << c.text;
    }
    // In tick mode the colon is no longer an allowed character, and the typed number is the
    // absolute tick itself, with no measure or beat worked in.
    scene.Settings(1, 1);
    EXPECT_EQ(time->GetAllowedChars(), "0123456789");
    EXPECT_TRUE(time->ParseText("601"));
    EXPECT_EQ(time->FormatValue(), "601");

    // An event outside a document formats nothing and parses nothing.
    CMidiNote loose(-1);
    // The descriptor is built directly on a note that lies in no measure. Positions need the
    // systems of a score to be worked out, so formatting gives an empty text and parsing reports
    // failure.
    CMidiTimeParam unplaced(&loose, 2, {});
    EXPECT_EQ(unplaced.FormatValue(), "");
    EXPECT_FALSE(unplaced.ParseText("3"));
}

// Durations use the same notation as times but count from zero: one beat of 120 ticks is
// "0:1:0000", where the same text would be no valid position.
TEST(MidiParam, DurationsAreCountsOfMeasuresBeatsAndTicks) {
    TParamScene scene;
    CMidiNote* note = scene.Note(0, 120);
    auto duration = note->CreateParam(3);
    ASSERT_NE(dynamic_cast<CMidiDurationParam*>(duration.get()), nullptr);
    EXPECT_EQ(duration->FormatValue(), "0:1:0000");
    EXPECT_EQ(note->GetParamText(3, 0), "0:1:0000");
    struct TCase {
        const char* text;
        int32_t value;
    };
    // With three parts the sum is direct: "1:2:5" is 480 + 2 * 120 + 5 = 725. A lone "2" gives
    // 1080, which is 2 * 480 plus one beat of 120, so a beat left out is not taken as zero here. A
    // duration of zero is accepted.
    for (const TCase& c : std::vector<TCase>{{"2", 1080}, {"0:0:0", 0}, {"1:2:5", 725}}) {
        EXPECT_TRUE(duration->ParseText(c.text)) << c.text;
        EXPECT_EQ(dynamic_cast<CMidiNumericParam&>(*duration).GetValue(), c.value) << c.text;
    }
    // A negative part makes the whole text invalid, for validation and parsing alike.
    EXPECT_FALSE(duration->IsValidText("1:-1"));
    EXPECT_FALSE(duration->ParseText("1:-1"));
}

// The formatted text ends in a space, because the space belongs to each pair and does not stand
// between pairs. An empty list gives an empty text.
TEST(MidiParam, HexDataIsUpperCasePairsEachFollowedByASpace) {
    CMidiHexDataParam data({}, nullptr, 5, {});
    EXPECT_EQ(data.FormatValue(), "");
    EXPECT_TRUE(data.ParseText("F0 7E"));
    EXPECT_EQ(data.GetBytes(), (std::vector<uint8_t>{0xF0, 0x7E}));
    EXPECT_EQ(data.FormatValue(), "F0 7E ");
    // Lower-case digits are refused, and a refused text leaves the bytes of the last accepted one
    // in place, as the check after it shows.
    EXPECT_FALSE(data.IsValidText("f0"));
    EXPECT_FALSE(data.ParseText("f0"));
    EXPECT_EQ(data.GetBytes(), (std::vector<uint8_t>{0xF0, 0x7E}));
    // A longer token keeps its low eight bits.
    EXPECT_TRUE(data.ParseText("  1FF 7  "));
    EXPECT_EQ(data.GetBytes(), (std::vector<uint8_t>{0xFF, 0x07}));
    // Empty text is a valid entry that clears the data; it is not treated as a failed parse.
    EXPECT_TRUE(data.ParseText(""));
    EXPECT_TRUE(data.GetBytes().empty());
}

// Each list descriptor is taken both ways: the request recorded by the factory shows the rows and
// the selected one, then a made-up editor with another row is read back into the value.
TEST(MidiParam, ListEditorsListTheirValuesAndReadTheSelectionBack) {
    TParamScene scene;
    TRecordingFactory factory;
    const TMidiParamRect rect{10, 20, 110, 40};

    auto* key = qvtest::AddMeta<CMidiMetaKeySignature>(scene.first, 0, scene.Id());
    // Negative keys count flats and positive ones sharps, so -3 reads "3 b" and 7 reads "7 #".
    // Zero has a name of its own, "C".
    key->SetKey(-3);
    CMidiKeySignatureParam keyParam(key, 5, {});
    EXPECT_EQ(keyParam.FormatValue(), "3 b");
    EXPECT_EQ(CMidiKeySignatureParam::FormatKey(0), "C");
    EXPECT_EQ(CMidiKeySignatureParam::FormatKey(7), "7 #");
    auto editor = keyParam.CreateEditor(rect, nullptr, 7);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(factory.request.control, TMidiParamEditorRequest::kDropDownList);
    // The list opens downwards from the top of the rectangle: the bottom goes from 40 to 20 + 12 *
    // 20 = 260.
    EXPECT_EQ(factory.request.rect.bottom, 20 + 12 * 20);
    EXPECT_EQ(factory.request.controlId, 7);
    ASSERT_EQ(factory.request.items.size(), 15u);
    EXPECT_EQ(factory.request.items.front(), "7 b");
    // The fifteen rows run from seven flats to seven sharps, so the row is the key plus 7: -3 lies
    // in row 4, and row 0 reads back as -7.
    EXPECT_EQ(factory.request.selection, 4);
    EXPECT_TRUE(keyParam.ReadEditor(TFakeEditor(IMidiParamEditor::kCombo, {}, 0)));
    EXPECT_EQ(keyParam.GetValue(), -7);

    auto* signature = qvtest::AddMeta<CMidiTimeSignature>(scene.first, 0, scene.Id());
    // Applying 6/8 to the system also updates the signature event placed in it, so the descriptor
    // made next starts with a denominator of 8.
    scene.part->GetSystem(0)->ApplyTimeSignature(6, 8, 24, 8);
    CMidiMetrumDenominator denominator(signature, 6, {});
    EXPECT_EQ(denominator.GetValue(), 8);
    // The returned editor is dropped at once; what counts is the request left in the factory.
    denominator.CreateEditor(rect, nullptr, 8);
    EXPECT_EQ(factory.request.items, (std::vector<std::string>{"1", "2", "4", "8", "16", "32", "64"}));
    // The rows are powers of two, so the row is the exponent: 8 lies in row 3, and row 6 reads
    // back as 64.
    EXPECT_EQ(factory.request.selection, 3);
    EXPECT_TRUE(denominator.ReadEditor(TFakeEditor(IMidiParamEditor::kCombo, {}, 6)));
    EXPECT_EQ(denominator.GetValue(), 64);

    CMidiNote* note = scene.Note(0, 120, 60);
    auto pitch = note->CreateParam(4);
    pitch->CreateEditor(rect, nullptr, 9);
    ASSERT_EQ(factory.request.items.size(), 128u);
    EXPECT_EQ(factory.request.items[size_t(factory.request.selection)], "C-5");
    // Row 0 reads back as 127, so the list begins with the highest pitch and a row number is not
    // the pitch itself.
    EXPECT_TRUE(pitch->ReadEditor(TFakeEditor(IMidiParamEditor::kCombo, {}, 0)));
    EXPECT_EQ(dynamic_cast<CMidiPitchParam&>(*pitch).GetValue(), 127);

    // Sixteen channels in the channel colours, numbered from 1.
    scene.doc.settings.SetPrefDword(kPrefChannelColor + 2, 0x123456);
    // The value behind a row counts from 0 while its text counts from 1. The piano's channel 2
    // therefore selects row 2, whose text is "  3", and takes the third colour.
    auto channel = note->CreateParam(1);
    channel->CreateEditor(rect, nullptr, 3);
    EXPECT_EQ(factory.request.control, TMidiParamEditorRequest::kColorList);
    ASSERT_EQ(factory.request.items.size(), 16u);
    EXPECT_EQ(factory.request.items[0], "  1");
    EXPECT_EQ(factory.request.items[15], " 16");
    EXPECT_EQ(factory.request.selection, 2);
    EXPECT_EQ(factory.request.colors[2], 0x123456u);

    // An edit control shows the value; without views no editor is made.
    auto velocity = note->CreateParam(5);
    velocity->CreateEditor(rect, nullptr, 4);
    EXPECT_EQ(factory.request.control, TMidiParamEditorRequest::kEditControl);
    EXPECT_EQ(factory.request.text, velocity->FormatValue());
    // With no factory installed CreateEditor returns null, so a caller has to be ready for a
    // descriptor that gets no editor.
    SetMidiParamEditorFactory(nullptr);
    EXPECT_EQ(velocity->CreateEditor(rect, nullptr, 4), nullptr);
    SetMidiParamEditorFactory(&factory);
}

TEST(MidiParam, AnEventOfAStaffTrackListsFourVoicesInTheVoiceColours) {
    TParamScene scene;
    TRecordingFactory factory;
    for (int32_t voice = 0; voice < 4; ++voice) {
        // The scene supplies channel colours but no voice colours, so the items are added here.
        // Each voice then gets a different colour, from 0x010000 to 0x040000, which makes a wrong
        // order visible.
        scene.doc.settings.GetPreferences()->AddItem(std::make_unique<CPropertyItem_dword>(kPrefVoiceColor + voice));
        scene.doc.settings.SetPrefDword(kPrefVoiceColor + voice, 0x010000u * uint32_t(voice + 1));
    }
    qvtest::TColumnScore score(1, 1);
    // The link between staff and track is what turns the channel column into a voice column. It is
    // made before the note's descriptor is created.
    score.Staff(0)->Link(scene.part->GetTrack(1));
    CMidiNote* note = scene.Note();
    auto channel = note->CreateParam(1);
    auto* voices = dynamic_cast<CMidiChannelParam*>(channel.get());
    ASSERT_NE(voices, nullptr);
    EXPECT_TRUE(voices->IsVoiceMode());
    // Voices count from 0 like channels, so four of them end at 3 while the rows read 1 to 4.
    EXPECT_EQ(voices->GetMaximum(), 3);
    voices->CreateEditor({0, 0, 50, 10}, nullptr, 1);
    EXPECT_EQ(factory.request.items, (std::vector<std::string>{"  1", "  2", "  3", "  4"}));
    EXPECT_EQ(factory.request.colors, (std::vector<uint32_t>{0x010000u, 0x020000u, 0x030000u, 0x040000u}));
    // Unlinked while the score and the scene's track both still exist; the score is destroyed
    // first, as it was declared last.
    score.Staff(0)->Unlink();
}

TEST(MidiEventParams, ColumnsShowTheEventsValues) {
    TParamScene scene;
    // Each case makes one event and names the columns to compare. Column 0 is the status text and
    // columns 1 to 4 are checked for the note; what follows from column 5 on depends on the kind
    // of event.
    struct TCase {
        const char* name;
        std::function<CMidiTrackEvent*(TParamScene&)> make;
        int32_t count;
        std::vector<std::pair<int32_t, std::string>> texts;
    };
    // Volume has two value columns, since its 14-bit value is split: 100 << 7 shows as 100 in
    // column 5 and 0 in column 6. The damper pedal has a single one that shows 127 as it is. A
    // note at tick 125 lies 5 ticks into the second beat, hence "1:2:0005".
    const std::vector<TCase> cases = {
        {"note",
         [](TParamScene& s) { return s.Note(125, 120, 60); },
         6,
         {{0, "Note On"}, {1, "3"}, {2, "1:2:0005"}, {3, "0:1:0000"}, {4, "C-5"}}},
        {"volume",
         [](TParamScene& s) { return qvtest::AddControl(s.first, 0, 7, 100 << 7, s.piano, s.Id()); },
         7,
         {{0, "@ Volume"}, {5, "100"}, {6, "0"}}},
        {"damper",
         [](TParamScene& s) { return qvtest::AddControl(s.first, 0, 64, 127, s.piano, s.Id()); },
         6,
         {{0, "@ Damper pedal"}, {5, "127"}}},
        {"tempo",
         [](TParamScene& s) { return qvtest::AddMeta<CMidiTempo>(s.first, 0, s.Id()); },
         6,
         {{0, "# Tempo"}, {5, "120"}}},
        {"key",
         [](TParamScene& s) {
             auto* key = qvtest::AddMeta<CMidiMetaKeySignature>(s.first, 0, s.Id());
             key->SetKey(-3);
             key->SetMode(1);
             return key;
         },
         7,
         {{0, "# Key Signature"}, {5, "3 b"}, {6, "minor"}}},
        {"sysex",
         [](TParamScene& s) {
             auto* sysex = qvtest::AddMeta<CMidiSysExEvent>(s.first, 0, s.Id());
             // The bytes are shown exactly as set, the closing F7 included, with no F0 put in
             // front.
             sysex->SetData({0x7E, 0x7F, 0xF7});
             return sysex;
         },
         6,
         {{0, "System Exclusive"}, {5, "7E 7F F7 "}}},
        {"text",
         [](TParamScene& s) {
             auto* text = qvtest::AddMetaOfType<CMidiMetaText>(s.first, 0, s.Id(), CMidiMetaEvent::kTypeText);
             text->SetText("Allegro");
             return text;
         },
         6,
         {{0, "# Text"}, {5, "Allegro"}}},
    };
    // The cases share one scene, so their events pile up in the first measure. A case must not
    // rely on being alone there.
    for (const TCase& c : cases) {
        CMidiTrackEvent* event = c.make(scene);
        EXPECT_EQ(event->GetParamCount(), c.count) << c.name;
        for (const auto& [n, text] : c.texts) EXPECT_EQ(event->GetParamText(n, 0), text) << c.name << " column " << n;
    }
    CMidiTrackEvent* control = scene.first->FindEventById(scene.first->GetEvent(0)->GetId());
    EXPECT_EQ(control->GetParamTitle(0), "Status");
    EXPECT_EQ(control->GetParamTitle(1), "Channel");
    EXPECT_EQ(scene.Note()->GetParamTitle(5), "Velocity");
    // The note has six columns, 0 to 5. Asking for the title of a column past them still gives a
    // generic text.
    EXPECT_EQ(scene.Note()->GetParamTitle(9), "P5");
    // The status column can be shown but not edited, so no descriptor exists for it. Callers have
    // to check for null.
    EXPECT_EQ(scene.Note()->CreateParam(0), nullptr);
}

// Edits through descriptors, each checked by the undo oracle.
TEST(MidiEventParams, AppliedDescriptorsAreUndoableChanges) {
    // The check receives the event as found by its id after the edit, because an edit may have
    // moved it to another measure.
    struct TCase {
        const char* name;
        std::function<CMidiTrackEvent*(TParamScene&)> make;
        int32_t column;
        const char* typed;
        std::function<void(const CMidiTrackEvent*)> check;
    };
    // The expected values follow from the scene. "2:1:10" is 480 + 10 = 490. A note at 400 given
    // two beats would end at 640, past the barline at 480, so it continues in a tied note. A tempo
    // of 240 per minute is stored as 60000000 / 240 = 250000 microseconds per quarter. A typed
    // channel is the stored number counted from 0, unlike the text in the column, so "5" gives
    // channel 5.
    const std::vector<TCase> cases = {
        {"velocity", [](TParamScene& s) { return s.Note(); }, 5, "150",
         [](const CMidiTrackEvent* e) { EXPECT_EQ(static_cast<const CMidiNote*>(e)->GetVelocity(), 127); }},
        {"pitch", [](TParamScene& s) { return s.Note(); }, 4, "64",
         [](const CMidiTrackEvent* e) { EXPECT_EQ(static_cast<const CMidiNote*>(e)->GetPitch(), 64); }},
        {"time", [](TParamScene& s) { return s.Note(); }, 2, "2:1:10",
         [](const CMidiTrackEvent* e) { EXPECT_EQ(e->GetAbsoluteTime(), 490); }},
        {"duration across a barline", [](TParamScene& s) { return s.Note(400, 50); }, 3, "0:2:0",
         [](const CMidiTrackEvent* e) { EXPECT_NE(static_cast<const CMidiNote*>(e)->GetTieNext(), nullptr); }},
        {"channel", [](TParamScene& s) { return s.Note(); }, 1, "5",
         [](const CMidiTrackEvent* e) { EXPECT_EQ(e->GetChannel(), 5); }},
        {"controller MSB keeps the LSB",
         [](TParamScene& s) { return qvtest::AddControl(s.first, 0, 1, (100 << 7) | 3, s.piano, s.Id()); }, 5, "90",
         [](const CMidiTrackEvent* e) { EXPECT_EQ(static_cast<const CMidiControlEvent*>(e)->GetValue(), (90 << 7) | 3); }},
        {"tempo", [](TParamScene& s) { return qvtest::AddMeta<CMidiTempo>(s.first, 0, s.Id()); }, 5, "240",
         [](const CMidiTrackEvent* e) { EXPECT_EQ(static_cast<const CMidiTempo*>(e)->GetTempo(), 250000); }},
        {"minor",
         [](TParamScene& s) { return qvtest::AddMeta<CMidiMetaKeySignature>(s.first, 0, s.Id()); }, 6, "1",
         [](const CMidiTrackEvent* e) { EXPECT_EQ(static_cast<const CMidiMetaKeySignature*>(e)->GetMode(), 1); }},
        {"sysex data",
         [](TParamScene& s) { return qvtest::AddMeta<CMidiSysExEvent>(s.first, 0, s.Id()); }, 5, "F0 7E",
         [](const CMidiTrackEvent* e) {
             EXPECT_EQ(static_cast<const CMidiSysExEvent*>(e)->GetData(), (std::vector<uint8_t>{0xF0, 0x7E}));
         }},
        {"text",
         [](TParamScene& s) { return qvtest::AddMetaOfType<CMidiMetaText>(s.first, 0, s.Id(), CMidiMetaEvent::kTypeText); },
         5, "Largo", [](const CMidiTrackEvent* e) { EXPECT_EQ(static_cast<const CMidiMetaText*>(e)->GetText(), "Largo"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene per case keeps the ids, measures and undo steps of one edit away from the
        // next.
        TParamScene scene;
        CMidiTrackEvent* event = c.make(scene);
        const int32_t id = event->GetId();
        std::unique_ptr<CMidiParam> param = event->CreateParam(c.column);
        ASSERT_NE(param, nullptr);
        // The time base is set before Reload fetches the event's value, and both come before
        // ParseText; a later Reload would replace the typed value with the event's own.
        param->SetTimeBase(0);
        param->Reload();
        ASSERT_TRUE(param->ParseText(c.typed));
        qvtest::ExpectUndoOracle(scene.doc.root, &scene.doc.idCounter,
                                 [&](CUndoTransaction& transaction) { EXPECT_TRUE(param->Apply(transaction)); });
        // Redone once more and looked at.
        CUndoHistory history;
        CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
        // The event pointer is used again here, and Apply is expected to find a change once more.
        // Both hold because the oracle leaves the edit undone when it returns.
        std::unique_ptr<CMidiParam> again = event->CreateParam(c.column);
        again->SetTimeBase(0);
        again->Reload();
        ASSERT_TRUE(again->ParseText(c.typed));
        transaction.Begin(0);
        EXPECT_TRUE(again->Apply(transaction));
        transaction.Commit();
        const CMidiTrackEvent* changed = nullptr;
        // The search covers all measures of the track: the time case moves its note from the first
        // measure into the second.
        for (int m = 0; m < scene.part->GetTrack(1)->GetMeasureCount() && changed == nullptr; ++m) {
            changed = scene.part->GetTrack(1)->GetMeasure(m)->FindEventById(id);
        }
        ASSERT_NE(changed, nullptr);
        c.check(changed);
        // Reloaded after the apply: nothing more to apply.
        EXPECT_FALSE(again->IsModified());
    }
}

// Reload without any typed text leaves nothing modified, so Apply returns false for each editable
// column of a note. The empty transactions around it must not add a step to the history, or the
// user would have an undo that does nothing.
TEST(MidiEventParams, AnUnchangedDescriptorAppliesNothing) {
    TParamScene scene;
    CMidiNote* note = scene.Note();
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
    for (int32_t column = 1; column <= 5; ++column) {
        std::unique_ptr<CMidiParam> param = note->CreateParam(column);
        ASSERT_NE(param, nullptr) << column;
        param->SetTimeBase(0);
        param->Reload();
        transaction.Begin(0);
        EXPECT_FALSE(param->Apply(transaction)) << column;
        transaction.Commit();
    }
    EXPECT_FALSE(history.CanUndo());
    // This one has been changed from 3 to 4 but belongs to no event, so Apply has nowhere to write
    // and reports false.
    CMidiNumericParam detached(3, nullptr, 5, {});
    EXPECT_TRUE(detached.ParseText("4"));
    EXPECT_FALSE(detached.Apply(transaction));
}

TEST(MidiEventParams, AnEndEventsTimeSetsTheDurationOfItsChain) {
    TParamScene scene;
    CMidiNote* note = scene.Note(100, 50);
    // Typed on the note-off: the end at measure 2, beat 1.
    auto typedEnd = [note] {
        // The last end event is looked up on each call, not kept, since an edit that lengthens the
        // note can move the end to another tied note.
        std::unique_ptr<CMidiParam> time = note->GetLastEndEvent()->CreateParam(2);
        time->SetTimeBase(0);
        time->Reload();
        EXPECT_TRUE(time->ParseText("2:1:0"));
        return time;
    };
    qvtest::ExpectUndoOracle(scene.doc.root, &scene.doc.idCounter,
                             [&](CUndoTransaction& transaction) { EXPECT_TRUE(typedEnd()->Apply(transaction)); });
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
    // Made outside the transaction and kept in a variable, so that it can still be asked for its
    // event and state after the commit.
    std::unique_ptr<CMidiParam> time = typedEnd();
    transaction.Begin(0);
    EXPECT_TRUE(time->Apply(transaction));
    transaction.Commit();
    // The note starts at 100 and its end was typed as tick 480, which leaves 480 - 100 = 380. The
    // start does not move.
    EXPECT_EQ(note->GetTiedDuration(0), 380);
    // The descriptor follows the note-off to the last tied note.
    EXPECT_EQ(time->GetEvent(), note->GetLastEndEvent());
    EXPECT_FALSE(time->IsModified());
}

TEST(MidiEventParams, ANoteMovedPastAProgramChangeOfItsChannelTakesItsInstrument) {
    TParamScene scene;
    CMidiInstrument* organ = scene.doc.list.CreateInstrument();
    // Same channel as the piano. The program change at the start of the second measure therefore
    // governs the note once it has passed tick 480.
    organ->SetChannel(2);
    CMidiMeasure* second = scene.part->GetSystem(1)->GetMeasureSlot(1);
    qvtest::AddProgram(second, 0, scene.Id())->SetInstrument(organ);
    CMidiNote* note = scene.Note();
    const int32_t id = note->GetId();
    auto typed = [note] {
        std::unique_ptr<CMidiParam> time = note->CreateParam(2);
        time->SetTimeBase(0);
        time->Reload();
        // This is tick 480 + 20 = 500, just behind the program change at 480.
        EXPECT_TRUE(time->ParseText("2:1:20"));
        return time;
    };
    qvtest::ExpectUndoOracle(scene.doc.root, &scene.doc.idCounter,
                             [&](CUndoTransaction& transaction) { EXPECT_TRUE(typed()->Apply(transaction)); });
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
    std::unique_ptr<CMidiParam> time = typed();
    transaction.Begin(0);
    EXPECT_TRUE(time->Apply(transaction));
    transaction.Commit();
    // Looked up by id in the second measure, which proves both that the note changed measure and
    // that it kept its id.
    const auto* moved = dynamic_cast<const CMidiNote*>(second->FindEventById(id));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetAbsoluteTime(), 500);
    EXPECT_EQ(moved->GetInstrument(), organ);
    // One undo step covers the move and the change of instrument together, so the note gets the
    // piano back with it.
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(note->GetInstrument(), scene.piano);
}

TEST(MidiEventParams, AFineValueEditKeepsTheCoarseOne) {
    TParamScene scene;
    auto* control = qvtest::AddControl(scene.first, 0, 1, 100 << 7, scene.piano, scene.Id());
    EXPECT_EQ(control->GetParamText(6, 0), "0");
    CUndoHistory history;
    CUndoTransaction transaction(nullptr, &history, &scene.doc.idCounter);
    // The second edit builds on the first, so the order of the pairs matters. The low seven bits
    // go from 0 to 5 and give 12805; then the high part goes from 100 to 90 and the 5 stays, which
    // gives 11520 + 5 = 11525.
    for (const auto& [column, typed, value] : {std::tuple{6, "5", (100 << 7) | 5}, std::tuple{5, "90", (90 << 7) | 5}}) {
        std::unique_ptr<CMidiParam> param = control->CreateParam(column);
        param->SetTimeBase(0);
        param->Reload();
        ASSERT_TRUE(param->ParseText(typed));
        transaction.Begin(0);
        EXPECT_TRUE(param->Apply(transaction));
        transaction.Commit();
        EXPECT_EQ(control->GetValue(), value) << column;
    }
    // Two commits made two steps, so two undos lead back to the first value.
    ASSERT_TRUE(history.Undo());
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(control->GetValue(), 100 << 7);
}

}  // namespace
