/*
 * Drives the event list box through a test window that counts updates and refills the box on an
 * update. A scene puts one track of events into the box; a test then clicks rows, sets values in
 * typed editors or asks for a new event, and checks the rows, the selection and the undo history.
 * Events added directly to a measure, and filter changes on a track already listed, are followed
 * by a Refill before the rows are checked. Tests with typed editors create the editor factory
 * before the scene, so the scene and its box are destroyed first.
 */
#include "midi/views/MidiEventListBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/events/MidiChannelEvents.h"
#include "midi/events/MidiMetaEvents.h"
#include "platform/gdi/RecordingDC.h"
#include "tests/midi/views/MidiViewsTestSupport.h"

namespace {

// The window side as a list box sees it: it refills on every update and counts what it was told.
class TListWindow : public IMidiEventListWindow {
public:
    // The refill runs while the box is still inside its own commit or new-event call, so those
    // calls have to cope with the rows being rebuilt under them. With no box set, the update is
    // just counted.
    void UpdateAllViews() override {
        ++updates;
        if (box != nullptr) box->Refill();
    }
    void PlaceEditor(IMidiParamEditor& editor, const TRect& cell) override { placed.push_back(cell); }
    void FocusEditor(IMidiParamEditor& editor) override { focused = &editor; }
    int GetPointerX() const override { return pointerX; }

    CMidiEventListBox* box = nullptr;
    int updates = 0;
    std::vector<TRect> placed;
    IMidiParamEditor* focused = nullptr;
    int pointerX = -1;
};

// One track over four 480-tick measures of 4/4 (120 ticks a quarter).
struct TListScene {
    // The members are built from top to bottom and need that order: the part comes from doc, the
    // track from the part, and the box takes the address of the window. They are destroyed in
    // reverse, so the box goes before the window it points to.
    qvtest::TViewDocument doc;
    CMidiPart* part = qvtest::MakePlainPart(doc.root, 1, 4);
    CMidiTrack* track = part->GetTrack(1);
    CMidiInstrument* piano = doc.list.CreateInstrument();
    TListWindow window;
    CMidiEventListBox box{&window};

    // The box already knows the window; this gives the window its way back to the box, without
    // which an update would not refill the rows. Columns are 60 wide, so column 4 covers 240 to
    // 300.
    TListScene() {
        window.box = &box;
        for (int c = 0; c < CMidiEventListBox::kColumnCount; ++c) box.SetColumn(c, c * 60, c * 60 + 60);
    }
    CMidiMeasure* Measure(int m) { return part->GetSystem(m)->GetTrackMeasure(track); }
    // The tick counts within measure m, so Note(1, 240, ...) is at 480 + 240 = 720. The note goes
    // in without an undo step, which lets tests count the steps of the box alone.
    CMidiNote* Note(int m, int32_t tick, int32_t duration, int32_t pitch) {
        return qvtest::AddNote(Measure(m), tick, duration, pitch, piano, doc.root.NewObjectId());
    }
    std::vector<std::string> RowTypes() {
        std::vector<std::string> types;
        for (int r = 0; r < box.GetRowCount(); ++r) types.push_back(box.GetRowEvent(r)->GetParamText(0, 1));
        return types;
    }
};

TEST(MidiEventListBox, EachStatusHasItsFilterBit) {
    const std::vector<std::pair<int32_t, uint16_t>> cases = {
        {0x80, 0x2},  {0x90, 0x1},  {0xA0, 0x40}, {0xB0, 0x4},  {0xC0, 0x20},  {0xD0, 0x80},
        {0xE0, 0x100}, {0xF0, 0x10}, {0xF7, 0x10}, {0xFF, 0x8},  {0xF2, 0x200},
    };
    for (const auto& [status, bit] : cases) EXPECT_EQ(CMidiEventListBox::FilterBitOf(status), bit) << status;
    // 0x7FFD is 0x7FFF without 0x2, the note-off bit, so a new box starts with note-offs hidden.
    EXPECT_EQ(CMidiEventListBox(nullptr).GetFilter(), 0x7FFD);
}

TEST(MidiEventListBox, ListsEveryEventButNoteOffsUntilTheyAreAskedFor) {
    TListScene scene;
    scene.Note(0, 0, 120, 60);
    qvtest::AddControl(scene.Measure(0), 60, 7, 100, scene.piano);
    scene.Note(1, 240, 120, 64);
    auto* lyric = qvtest::AddMeta<CMidiLyricText>(scene.Measure(2), 0);
    lyric->SetText("la");
    scene.box.SetTrack(scene.track);
    // Rows follow time: the note at 0, the control at 60, the note at 720 and the lyric at 960,
    // which is why the lyric is row 3.
    const std::vector<std::string> shown = scene.RowTypes();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(scene.box.GetRowEvent(3), lyric);
    scene.box.SetFilterBits(CMidiEventListBox::kFilterNoteOff, true);
    scene.box.Refill();
    EXPECT_EQ(scene.box.GetRowCount(), 6);
    scene.box.SetFilterBits(CMidiEventListBox::kFilterControlGroup | CMidiEventListBox::kFilterMeta, false);
    scene.box.Refill();
    EXPECT_EQ(scene.box.GetRowCount(), 4);
}

TEST(MidiEventListBox, ANoteTiedAcrossABarlineIsOneRowAndSelectingItSelectsEveryPiece) {
    TListScene scene;
    CMidiNote* first = scene.Note(0, 360, 120, 60);
    CMidiNote* second = scene.Note(1, 0, 120, 60);
    // The first piece ends at 480, where the second starts. The tie is linked in both directions,
    // so the second piece can be told from a note of its own and reached from the first.
    first->SetTieNext(second);
    second->SetTiePrevious(first);
    scene.box.SetTrack(scene.track);
    ASSERT_EQ(scene.box.GetRowCount(), 1);
    scene.box.ClickRow(0, false, false);
    EXPECT_TRUE(first->IsSelected());
    EXPECT_TRUE(second->IsSelected());
}

TEST(MidiEventListBox, WithNoteOffsShownANoteAndItsNoteOffAreSelectedTogether) {
    TListScene scene;
    CMidiNote* a = scene.Note(0, 0, 120, 60);
    scene.Note(0, 240, 120, 62);
    scene.box.SetFilterBits(CMidiEventListBox::kFilterNoteOff, true);
    scene.box.SetTrack(scene.track);
    ASSERT_EQ(scene.box.GetRowCount(), 4);
    const int noteRow = scene.box.FindItem(a, 0);
    const int offRow = scene.box.FindItem(a->GetEndEvent(), 0);
    ASSERT_GE(offRow, 0);
    // With both flags false a click selects the row. The second argument toggles the row, as in
    // the deselection below, and the third extends the selection to it.
    scene.box.ClickRow(noteRow, false, false);
    EXPECT_TRUE(scene.box.IsRowSelected(offRow));
    EXPECT_TRUE(a->GetEndEvent()->IsSelected());
    // Deselecting the caret row deselects its partner.
    scene.box.ClickRow(noteRow, true, false);
    EXPECT_FALSE(scene.box.IsRowSelected(noteRow));
    EXPECT_FALSE(scene.box.IsRowSelected(offRow));
}

TEST(MidiEventListBox, SelectingOneRowOpensAnEditorOnEachEditableColumn) {
    qvtest::TTypedEditorFactory factory;
    TListScene scene;
    scene.Note(0, 0, 120, 60);
    scene.box.SetTrack(scene.track);
    // 250 lies within column 4, which runs from 240 to 300, so the click on the row must put the
    // focus on that column's editor.
    scene.window.pointerX = 4 * 60 + 10;
    scene.box.ClickRow(0, false, false);
    ASSERT_NE(scene.box.GetEditEvent(), nullptr);
    EXPECT_EQ(scene.box.GetEditor(0), nullptr);
    ASSERT_NE(scene.box.GetEditor(4), nullptr);
    EXPECT_EQ(scene.window.focused, scene.box.GetEditor(4));
    // The ids start one above the base, in line with column 0, the type, having no editor.
    for (const TMidiParamEditorRequest& request : factory.requests) {
        EXPECT_GE(request.controlId, CMidiEventListBox::kEditorIdBase + 1);
        EXPECT_LE(request.controlId, CMidiEventListBox::kEditorIdBase + 9);
    }
    // Two rows selected: no edit.
    scene.Note(0, 240, 120, 62);
    scene.box.Refill();
    scene.box.ClickRow(1, false, true);
    EXPECT_EQ(scene.box.GetEditEvent(), nullptr);
}

TEST(MidiEventListBox, CommittingAPitchIsOneUndoStepAndKeepsTheEditorsOpen) {
    qvtest::TTypedEditorFactory factory;
    TListScene scene;
    CMidiNote* note = scene.Note(0, 0, 120, 60);
    scene.box.SetTrack(scene.track);
    scene.box.ClickRow(0, false, false);
    auto* pitch = dynamic_cast<qvtest::TTypedEditor*>(scene.box.GetEditor(4));
    ASSERT_NE(pitch, nullptr);
    ASSERT_EQ(pitch->kind, IMidiParamEditor::kCombo);
    // The pitch list runs from 127 down: C-6 (72) is entry 55.
    pitch->selection = 127 - 72;
    CMidiParam* param = scene.box.GetEditParam(4);
    // ReadEditor takes the choice into the parameter and OnCommitParam writes it to the note. The
    // window refills the box during the commit, so the note being still in edit afterwards shows
    // that the refill does not end the edit of an event that remains listed.
    ASSERT_TRUE(param->ReadEditor(*pitch));
    EXPECT_TRUE(scene.box.OnCommitParam(param));
    EXPECT_EQ(note->GetPitch(), 72);
    EXPECT_EQ(scene.box.GetEditEvent(), note);
    EXPECT_EQ(scene.window.updates, 1);
    ASSERT_TRUE(scene.doc.history.Undo());
    EXPECT_EQ(note->GetPitch(), 60);
    EXPECT_FALSE(scene.doc.history.Undo());
}

TEST(MidiEventListBox, CommittingATimeMovesTheEventAndReopensTheEditorsOnItsNewRow) {
    qvtest::TTypedEditorFactory factory;
    TListScene scene;
    CMidiNote* moved = scene.Note(0, 0, 120, 60);
    CMidiNote* other = scene.Note(0, 240, 120, 62);
    scene.box.SetTrack(scene.track);
    scene.box.ClickRow(0, false, false);
    auto* time = dynamic_cast<qvtest::TTypedEditor*>(scene.box.GetEditor(2));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text, "0");
    // 1200 is 2 * 480 + 240, behind the note at 240, so the two rows change places. ReadEditor is
    // not called here: the commit takes the typed text itself.
    time->text = "1200";
    EXPECT_TRUE(scene.box.OnCommitParam(scene.box.GetEditParam(2)));
    EXPECT_EQ(moved->GetOriginalAbsoluteTime(), 1200);
    ASSERT_EQ(scene.box.GetRowEvent(0), other);
    EXPECT_EQ(scene.box.GetRowEvent(1), moved);
    EXPECT_EQ(scene.box.GetCaretRow(), 1);
    EXPECT_EQ(scene.box.GetEditEvent(), moved);
    EXPECT_NE(scene.box.GetEditor(2), nullptr);
}

TEST(MidiEventListBox, ABadValueIsRefusedAndChangesNothing) {
    qvtest::TTypedEditorFactory factory;
    TListScene scene;
    // With ticks switched off a position is written as measure, beat and tick, the first two
    // counted from 1. 480 + 120 is the second beat of the second measure, hence 2:2:0000; a
    // measure or beat of zero is refused below.
    scene.doc.settings.SetInternalInt(kSettingPositionsAsTicks, 0);
    CMidiNote* note = scene.Note(1, 120, 120, 60);
    scene.box.SetTrack(scene.track);
    scene.box.ClickRow(0, false, false);
    auto* time = dynamic_cast<qvtest::TTypedEditor*>(scene.box.GetEditor(2));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text, "2:2:0000");
    for (const char* bad : {"0:1:0", "2:0:0", "-1"}) {
        time->text = bad;
        EXPECT_FALSE(scene.box.GetEditParam(2)->ReadEditor(*time)) << bad;
    }
    // The editor still holds -1, so even an ending that applies the edit has to drop the value,
    // without a step and without an update.
    scene.box.EndEdit(true);
    EXPECT_EQ(note->GetOriginalAbsoluteTime(), 600);
    EXPECT_FALSE(scene.doc.history.Undo());
    EXPECT_EQ(scene.window.updates, 0);
}

TEST(MidiEventListBox, ARefillThatNoLongerListsTheEditedEventDropsItsEditorsUnapplied) {
    qvtest::TTypedEditorFactory factory;
    TListScene scene;
    CMidiNote* note = scene.Note(0, 0, 120, 60);
    scene.box.SetTrack(scene.track);
    scene.box.ClickRow(0, false, false);
    // Entry 0 of the list is pitch 127. It stays uncommitted, and the refill has to discard it
    // together with the editors.
    dynamic_cast<qvtest::TTypedEditor*>(scene.box.GetEditor(4))->selection = 0;
    scene.box.SetFilterBits(CMidiEventListBox::kFilterNoteOn, false);
    scene.box.Refill();
    EXPECT_EQ(scene.box.GetEditEvent(), nullptr);
    EXPECT_EQ(scene.box.GetEditor(4), nullptr);
    EXPECT_EQ(note->GetPitch(), 60);
}

TEST(MidiEventListBox, ApplyTakesTheTypedValuesAndCancelDropsThem) {
    for (const auto& [apply, pitch] : {std::pair{true, 72}, std::pair{false, 60}}) {
        qvtest::TTypedEditorFactory factory;
        TListScene scene;
        CMidiNote* note = scene.Note(0, 0, 120, 60);
        scene.box.SetTrack(scene.track);
        scene.box.ClickRow(0, false, false);
        auto* editor = dynamic_cast<qvtest::TTypedEditor*>(scene.box.GetEditor(4));
        ASSERT_NE(editor, nullptr);
        editor->selection = 127 - 72;
        scene.box.EndEditAndRepaint(apply);
        EXPECT_EQ(scene.box.GetEditEvent(), nullptr) << apply;
        EXPECT_EQ(note->GetPitch(), pitch) << apply;
        // A step exists exactly when the value was applied, so a cancelled edit leaves nothing to
        // undo.
        EXPECT_EQ(scene.doc.history.CanUndo(), apply);
    }
}

TEST(MidiEventListBox, ShowingPerformedValuesEditsNothing) {
    qvtest::TTypedEditorFactory factory;
    TListScene scene;
    scene.Note(0, 0, 120, 60);
    scene.box.SetValueMode(0);
    scene.box.SetTrack(scene.track);
    scene.box.ClickRow(0, false, false);
    EXPECT_EQ(scene.box.GetEditEvent(), nullptr);
    EXPECT_FALSE(scene.box.BeginEdit(0));
    EXPECT_TRUE(factory.requests.empty());
}

TEST(MidiEventListBox, TwoSelectedNotesCopyAsALabelLineAndALineEachInWrittenValues) {
    TListScene scene;
    CMidiNote* first = scene.Note(0, 0, 120, 60);
    scene.Note(0, 120, 240, 62);
    // Gives the first note a time that must not show in the copied text: its time column reads 0
    // although the box is in value mode 0.
    first->SetTimes(12, 0);
    scene.box.SetValueMode(0);
    scene.box.SetTrack(scene.track);
    EXPECT_EQ(scene.box.SelectedRowsAsText(), "");
    scene.box.ClickRow(0, false, false);
    scene.box.ClickRow(1, true, false);
    EXPECT_EQ(scene.box.SelectedRowsAsText(),
              "Type\tVoice\tTime\tDuration\tPitch\tOther...\r\n"
              "Note On\t1\t0\t120\tC-5\t64\t\t\t\t\r\n"
              "Note On\t1\t120\t240\tD-5\t64\t\t\t\t\r\n");
}

TEST(MidiEventListBox, ScrollsToTheFirstEventAtOrAfterATime) {
    TListScene scene;
    for (int m = 0; m < 4; ++m) scene.Note(m, 0, 120, 60 + m);
    scene.box.SetTrack(scene.track);
    // The notes start at 0, 480, 960 and 1440. Tick 1 goes on to row 1, and 1441, past the last
    // start, gives the last row. The order of the cases counts: -5 runs with the list at row 3 and
    // leaves it there.
    const std::vector<std::pair<int32_t, int>> cases = {{-1, 0}, {0, 0}, {1, 1}, {960, 2}, {1441, 3}, {-5, 3}};
    for (const auto& [tick, top] : cases) {
        scene.box.ScrollToTime(tick);
        EXPECT_EQ(scene.box.GetTopRow(), top) << tick;
    }
}

TEST(MidiEventListBox, DrawsTheRowsOnScreenOnlyWithTheirColumnTexts) {
    TListScene scene;
    for (int i = 0; i < 40; ++i) scene.Note(i / 10, (i % 10) * 40, 20, 40 + i);
    scene.box.SetTrack(scene.track);
    CRecordingDC dc(TRect{0, 0, 600, 400});
    scene.box.SetupResources(dc);
    // The height is read after the resources are set up and then sizes the drawn area to three
    // rows, so rows 30 to 32 are on screen.
    const int height = scene.box.GetItemHeight();
    ASSERT_GT(height, 12);
    scene.box.SetTopRow(30);
    scene.box.ClickRow(31, false, false);
    dc.ClearCalls();
    scene.box.Draw(dc, TRect{0, 0, 600, height * 3});
    // The whole area is painted first: the cells leave their edges to it.
    ASSERT_FALSE(dc.GetCalls().empty());
    EXPECT_EQ(dc.GetCalls().front().name, "FillSolidRect");
    EXPECT_EQ(dc.GetCalls().front().args,
              (std::vector<int64_t>{0, 0, 600, height * 3, int64_t(CMidiEventListBox::kBackground)}));
    std::vector<std::string> texts;
    for (const TDcCall& call : dc.CallsNamed("TextOut")) texts.push_back(call.text);
    // Three rows of six columns; the selected row on the selection brush.
    ASSERT_EQ(texts.size(), 18u);
    const CMidiTrackEvent* row30 = scene.box.GetRowEvent(30);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(texts[size_t(c)], row30->GetParamText(c, 1)) << c;
    std::vector<COLORREF> fills;
    for (const TDcCall& call : dc.CallsNamed("Rectangle")) fills.push_back(call.brush.colour);
    ASSERT_EQ(fills.size(), 18u);
    // Index 0 is the first cell of row 30; index 6, six cells further, is the first cell of the
    // selected row 31.
    EXPECT_EQ(fills[0], CMidiEventListBox::kBackground);
    EXPECT_EQ(fills[6], CMidiEventListBox::kSelection);
    // The type column is left-aligned at its inset, a middle column right-aligned.
    const std::vector<TDcCall> outs = dc.CallsNamed("TextOut");
    // The positions are where a text starts. The type begins in the left half of its 60-wide cell,
    // while the pitch in column 4 begins beyond 250 in a cell from 240 to 300.
    EXPECT_LT(outs[0].args[0], 60 / 2);
    EXPECT_GT(outs[4].args[0], 4 * 60 + 60 / 2 - 20);
}


// The list's window answering "Create New Event" with a kind chosen beforehand.
class TChoosingWindow : public TListWindow {
public:
    // The offer is recorded before the answer, so a test that cancels can still check it. On
    // cancel, status and subtype stay as the caller passed them, and the false return tells the
    // box to make nothing.
    bool ChooseNewEvent(uint16_t kinds, bool scoreLinked, bool metaOnly, int32_t& status, int32_t& subtype) override {
        offered = kinds;
        offeredMetaOnly = metaOnly;
        ++asked;
        if (!choose) return false;
        status = chosenStatus;
        subtype = chosenSubtype;
        return true;
    }
    bool choose = true;
    int32_t chosenStatus = 0x90;
    int32_t chosenSubtype = 0;
    uint16_t offered = 0;
    bool offeredMetaOnly = false;
    int asked = 0;
};

TEST(MidiEventListBox, EachKindOfNewEventIsOneStepAtTheCaretRowsTime) {
    struct TCase {
        int32_t status;
        int32_t subtype;
    };
    // The subtype is the controller number for 0xB0 and the meta type for 0xFF; the other kinds
    // here pass 0.
    const std::vector<TCase> cases = {
        {0x90, 0}, {0xA0, 0}, {0xB0, 7}, {0xC0, 0}, {0xD0, 0}, {0xE0, 0}, {0xFF, 0x05}, {0xFF, 0x20}, {0xFF, 0x51},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.status * 256 + c.subtype);
        TListScene scene;
        TChoosingWindow window;
        // This window takes the place of the scene's own, so it needs the box as well; otherwise
        // its updates would not refill the rows read below.
        window.box = &scene.box;
        scene.box.SetWindow(&window);
        CMidiNote* first = scene.Note(1, 240, 120, 64);
        scene.box.SetTrack(scene.track);
        scene.box.SetCaretRow(0);
        window.chosenStatus = c.status;
        window.chosenSubtype = c.subtype;
        ASSERT_TRUE(scene.box.NewEvent());
        ASSERT_EQ(scene.box.GetRowCount(), 2);
        // Both events are at 720, so their order is not assumed: the row that does not hold the
        // old note is the new event.
        CMidiTrackEvent* made = scene.box.GetRowEvent(0) != first ? scene.box.GetRowEvent(0) : scene.box.GetRowEvent(1);
        EXPECT_EQ(made->GetStatus(), c.status);
        EXPECT_EQ(made->GetOriginalAbsoluteTime(), 480 + 240);
        if (c.status == 0xFF) {
            EXPECT_EQ(made->GetMetaType(), c.subtype);
        } else {
            // Channel events play on the caret row's instrument.
            const CMidiInstrument* instrument = dynamic_cast<CMidiEvent*>(made)->GetInstrument();
            // A program change must bring an instrument other than the piano, while the other
            // channel events share the piano. The channel is the same in both cases.
            EXPECT_EQ(instrument == scene.piano, c.status != 0xC0);
            ASSERT_NE(instrument, nullptr);
            EXPECT_EQ(instrument->GetChannel(), scene.piano->GetChannel());
        }
        if (auto* note = dynamic_cast<CMidiNote*>(made)) {
            EXPECT_EQ(note->GetPitch(), 60);
            EXPECT_EQ(note->GetOriginalVelocity(), 85);
            EXPECT_EQ(note->GetTiedDuration(0), 120);
        }
        if (auto* control = dynamic_cast<CMidiControlEvent*>(made)) {
            EXPECT_EQ(control->GetController(), 7);
        }
        if (auto* pressure = dynamic_cast<CMidiKeyPressure*>(made)) {
            EXPECT_EQ(pressure->GetPitch(), 60);
        }
        if (auto* tempo = dynamic_cast<CMidiTempo*>(made)) {
            EXPECT_EQ(tempo->GetTempo(), 500000);
        }
        EXPECT_EQ(scene.doc.history.CountUndoable(), 1);
        EXPECT_EQ(scene.doc.history.GetCurrent()->GetNameStringId(), 44181);
        ASSERT_TRUE(scene.doc.history.Undo());
        // The undo goes straight to the history and not through the box, so the rows are refilled
        // by hand.
        scene.box.Refill();
        EXPECT_EQ(scene.box.GetRowCount(), 1);
    }
}

TEST(MidiEventListBox, ANewNoteInAnEmptyTrackLastsABeatAtTickZero) {
    TListScene scene;
    TChoosingWindow window;
    scene.box.SetWindow(&window);
    window.box = &scene.box;
    scene.box.SetTrack(scene.track);
    ASSERT_TRUE(scene.box.NewEvent());
    EXPECT_EQ(window.offered, 0x7FFD);
    EXPECT_FALSE(window.offeredMetaOnly);
    ASSERT_EQ(scene.box.GetRowCount(), 1);
    auto* note = dynamic_cast<CMidiNote*>(scene.box.GetRowEvent(0));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetOriginalAbsoluteTime(), 0);
    EXPECT_EQ(note->GetTiedDuration(0), 120);
    EXPECT_EQ(note->GetPitch(), 60);
    EXPECT_EQ(note->GetOriginalVelocity(), 85);
    EXPECT_NE(note->GetInstrument(), nullptr);
}

TEST(MidiEventListBox, CancelOrAKindThatMakesNothingLeavesTheTrackAsItWas) {
    TListScene scene;
    TChoosingWindow window;
    scene.box.SetWindow(&window);
    window.box = &scene.box;
    scene.box.SetTrack(scene.track);
    window.choose = false;
    EXPECT_FALSE(scene.box.NewEvent());
    EXPECT_EQ(scene.doc.history.CountUndoable(), 0);
    // An end of track makes nothing, nor does a second time signature in a column that holds one;
    // the views still refresh.
    window.choose = true;
    window.chosenStatus = 0xFF;
    window.chosenSubtype = 0x2F;
    int updates = window.updates;
    EXPECT_FALSE(scene.box.NewEvent());
    EXPECT_EQ(scene.box.GetRowCount(), 0);
    EXPECT_EQ(scene.doc.history.CountUndoable(), 0);
    EXPECT_GT(window.updates, updates);
    scene.box.SetTrack(scene.part->GetTrack(0));
    window.chosenSubtype = 0x58;
    ASSERT_TRUE(scene.box.NewEvent());
    ASSERT_EQ(scene.box.GetRowCount(), 1);
    EXPECT_EQ(scene.box.GetRowEvent(0), scene.part->GetSystem(0)->GetTimeSignatureEvent());
    updates = window.updates;
    EXPECT_FALSE(scene.box.NewEvent());
    EXPECT_EQ(scene.box.GetRowCount(), 1);
    // The one step belongs to the first time signature; the refused second adds none.
    EXPECT_EQ(scene.doc.history.CountUndoable(), 1);
    EXPECT_GT(window.updates, updates);
}

TEST(MidiEventListBox, TheFixedTrackOfAFormatOneFileTakesOnlyMetaEvents) {
    TListScene scene;
    TChoosingWindow window;
    scene.box.SetWindow(&window);
    window.box = &scene.box;
    scene.box.SetTrack(scene.part->GetTrack(0));
    window.choose = false;
    scene.box.NewEvent();
    EXPECT_EQ(window.offered, CMidiEventListBox::kFilterMeta);
    EXPECT_TRUE(window.offeredMetaOnly);
    // Performed values are not edited: the chooser is not asked.
    scene.box.SetValueMode(0);
    scene.box.NewEvent();
    // The count still stands at 1 from the first call, so in value mode 0 NewEvent gives up before
    // it reaches the window.
    EXPECT_EQ(window.asked, 1);
}

}  // namespace
