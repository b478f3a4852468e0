#include <gtest/gtest.h>

#include <memory>

#include "edit/Operation.h"
#include "midi/views/MidiEditCommands.h"
#include "tests/midi/MidiModelSupport.h"
#include "tests/midi/MidiUndoOracle.h"
#include "tests/midi/views/MidiViewTestSupport.h"

namespace {

class MidiEditCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CMidiClipboard::Get().Clear();
        part = qvtest::MakePlainPart(doc.root, 1, 4);
        track = part->GetTrack(1);
        instrument = doc.root.CreateChannelInstrument(2);
        a = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 120, 120, 60, instrument, doc.NextObjectId());
        b = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 240, 120, 64, instrument, doc.NextObjectId());
        // A note tied over the first barline: 360 + 240 ticks.
        CUndoTransaction plain(nullptr, nullptr, &doc.idCounter);
        c = qvtest::AddNote(part->GetSystem(0)->GetMeasureSlot(1), 360, 120, 67, instrument, doc.NextObjectId());
        for (int t = 0; t < part->GetTrackCount(); ++t) part->GetTrack(t)->PlaceEndOfTrackAtEnd();
    }
    std::string Model() const { return qvtest::WithoutEndsOfTrack(qvtest::DescribeMidi(doc.root)); }
    void TieC() {
        doc.transaction.Begin(0);
        c->ChangeDuration(doc.transaction, 240);
        doc.transaction.Commit();
        doc.history.Clear();
        ASSERT_NE(c->GetTieNext(), nullptr);
    }
    qvtest::TUndoDocument doc;
    qvtest::TFakeMidiViewHost host;
    CMidiPart* part = nullptr;
    CMidiTrack* track = nullptr;
    CMidiInstrument* instrument = nullptr;
    CMidiNote* a = nullptr;
    CMidiNote* b = nullptr;
    CMidiNote* c = nullptr;
};

TEST_F(MidiEditCommandsTest, CopyAndPasteAddTheNotesAtTheTickAsOneStep) {
    a->Select();
    b->Select();
    ASSERT_TRUE(CopyTrackSelection(track));
    EXPECT_EQ(a->GetSavedSelection(), 1);
    const std::string before = Model();
    ASSERT_TRUE(PasteIntoTrack(track, 1000, host));
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kPaste);
    const CMidiMeasure* measure = part->GetSystem(2)->GetMeasureSlot(1);
    auto* first = dynamic_cast<CMidiNote*>(measure->FindNote(40, 60));
    auto* second = dynamic_cast<CMidiNote*>(measure->FindNote(160, 64));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetTiedDuration(1), 120);
    EXPECT_EQ(first->GetInstrument(), instrument);
    EXPECT_EQ(host.updates, (std::vector<int32_t>{qvmidiview::kUpdateAll}));
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
}

TEST_F(MidiEditCommandsTest, PasteWithAnEmptyClipboardChangesNothing) {
    const std::string before = Model();
    EXPECT_FALSE(PasteIntoTrack(track, 0, host));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_FALSE(doc.transaction.IsOpen());
    EXPECT_EQ(Model(), before);
    EXPECT_TRUE(host.updates.empty());
}

TEST_F(MidiEditCommandsTest, DeleteIsUndoneAsCutAndBringsATiedNoteBackWhole) {
    TieC();
    c->Select();
    b->Select();
    const std::string before = Model();
    ASSERT_TRUE(DeleteTrackSelection(track, host));
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kCut);
    EXPECT_EQ(part->GetSystem(0)->GetMeasureSlot(1)->FindNote(360, 67), nullptr);
    EXPECT_EQ(part->GetSystem(1)->GetMeasureSlot(1)->FindNote(0, 67), nullptr);
    EXPECT_NE(part->GetSystem(0)->GetMeasureSlot(1)->FindNote(120, 60), nullptr);
    // Delete leaves the clipboard alone.
    EXPECT_TRUE(CMidiClipboard::Get().IsEmpty());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
    // Nothing selected: nothing to delete, no step.
    doc.root.DeselectAll(true);
    EXPECT_FALSE(DeleteTrackSelection(track, host));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
}

TEST_F(MidiEditCommandsTest, CutCopiesThenDeletes) {
    TieC();
    c->Select();
    ASSERT_TRUE(CutTrackSelection(track, host));
    ASSERT_EQ(CMidiClipboard::Get().GetEntries().size(), 1u);
    EXPECT_EQ(CMidiClipboard::Get().GetEntries()[0].duration, 240);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kCut);
    ASSERT_TRUE(PasteIntoTrack(track, 360, host));
    auto* back = dynamic_cast<CMidiNote*>(part->GetSystem(0)->GetMeasureSlot(1)->FindNote(360, 67));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTiedDuration(1), 240);
}

TEST_F(MidiEditCommandsTest, VelocityAndDurationScaleTheSelectedNotes) {
    a->SetVelocities(100, 100, true);
    b->SetVelocities(100, 100, true);
    a->Select();
    b->Select();
    const std::string before = Model();
    // Factors of 1: nothing, no step.
    EXPECT_TRUE(ScaleTrackVelocityDuration(track, 1.0, 1.0, host));
    EXPECT_EQ(doc.history.CountUndoable(), 0);
    EXPECT_EQ(Model(), before);
    struct TCase {
        double velocity, duration;
        int expectedVelocity, expectedDuration;
    } const cases[] = {
        {1.5, 1.0, 127, 120},   // clamped to 127
        {0.5, 0.5, 50, 60},
        {1.0, 0.001, 100, 1},   // never below a tick
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(ScaleTrackVelocityDuration(track, c.velocity, c.duration, host));
        ASSERT_EQ(doc.history.CountUndoable(), 1);
        EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kScaleVelocityDuration);
        EXPECT_EQ(a->GetVelocity(), c.expectedVelocity) << c.velocity;
        EXPECT_EQ(a->GetTiedDuration(0), c.expectedDuration) << c.duration;
        ASSERT_TRUE(doc.history.Undo());
        doc.history.Clear();
        EXPECT_EQ(Model(), before);
    }
}

TEST_F(MidiEditCommandsTest, AScaledTieChainIsScaledOnceByItsWholeLength) {
    TieC();
    CMidiNote* continuation = c->GetTieNext();
    c->Select();
    continuation->Select();
    ASSERT_TRUE(ScaleTrackVelocityDuration(track, 1.0, 0.5, host));
    EXPECT_EQ(c->GetTiedDuration(0), 120);
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    // A whole part: the selected notes of each of its tracks, one step.
    doc.history.Clear();
    c->Select();
    a->Select();
    a->SetVelocities(100, 100, true);
    ASSERT_TRUE(ScalePartVelocityDuration(part, 0.5, 1.0, host));
    EXPECT_EQ(a->GetVelocity(), 50);
    EXPECT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kScaleVelocityDuration);
}

TEST_F(MidiEditCommandsTest, SnapNotesMovesStartsAndRoundsDurationsUpToTheGrid) {
    // Eighth triplets at 120 ticks a quarter: 40 ticks.
    doc.root.SetSnapCommand(22405);
    const int grid = doc.root.GetSnapGrid();
    ASSERT_EQ(grid, 40);
    doc.transaction.Begin(0);
    a->ChangeTimeAndDuration(doc.transaction, 125, 50);   // 125 -> 120, 50 -> 80
    b->ChangeTimeAndDuration(doc.transaction, 261, 119);  // 21 past 240 is past half: 280; 119 -> 120
    doc.transaction.Commit();
    doc.history.Clear();
    a->Select();
    b->Select();
    const std::string before = Model();
    ASSERT_TRUE(SnapTrackSelection(track, grid, host));
    ASSERT_EQ(doc.history.CountUndoable(), 1);
    EXPECT_EQ(doc.history.GetCurrent()->GetNameStringId(), qvmidiedit::kSnapNotes);
    EXPECT_EQ(a->GetOriginalAbsoluteTime(), 120);
    EXPECT_EQ(a->GetTiedDuration(1), 80);
    EXPECT_EQ(b->GetOriginalAbsoluteTime(), 280);
    EXPECT_EQ(b->GetTiedDuration(1), 120);
    // The unselected note stays.
    EXPECT_EQ(c->GetOriginalAbsoluteTime(), 360);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(Model(), before);
    // Nothing selected: nothing to snap.
    doc.root.DeselectAll(true);
    EXPECT_FALSE(SnapTrackSelection(track, grid, host));
}

}  // namespace
