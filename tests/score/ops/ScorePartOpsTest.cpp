/*
 * Tests the changes made to a score and to whole parts: default tempo, titles, drum and instrument
 * templates, part settings, and inserting and deleting parts. Each test runs its atoms inside a
 * transaction step, then moves through the history and compares the score with values or saved
 * bytes taken earlier. Objects can be destroyed and made again on the way, so after an undo or
 * redo the tests look parts up by index or id.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/UndoHistory.h"
#include "edit/UndoTransaction.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/ops/OpPart.h"
#include "score/ops/OpScore.h"
#include "score/symbols/signatures/BarlineChunk.h"
#include "score/symbols/marks/BreathChunk.h"
#include "score/symbols/events/ControlEvChunk.h"
#include "score/symbols/marks/DynaSymbolChunk.h"
#include "score/symbols/marks/JumpChunk.h"
#include "score/symbols/signatures/KeySignatureChunk.h"
#include "score/symbols/marks/TempoMarkChunk.h"
#include "score/symbols/signatures/TimeSignatureChunk.h"
#include "score/tables/DrumStyleList.h"
#include "score/tables/InstrumentTemplateTable.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "fixtures/support/ByteFixture.h"

namespace {

using qvtest::Bytes;

// Everything a part writes: its record, its staves, its columns with what they hold.
Bytes PartBytes(const CPart& part) {
    // Comparing two of these buffers checks a part in one go, so any saved value that an undo
    // misses shows up even if no test names it.
    CEnfWriter writer;
    part.Save(writer, false);
    return writer.GetBuffer();
}

// Works on a ready-made score of one part with two staves and three columns; measures are
// addressed by column first, then staff.
class ScorePartOps : public testing::Test {
protected:
    ScorePartOps() : m_score(2, 3) {}

    CScore* Score() const { return m_score.doc.GetScore(); }
    CUndoTransaction& Transaction() { return m_score.Transaction(); }
    CUndoHistory& History() { return m_score.doc.GetHistory(); }
    // Draws on the transaction's own counter, so that ids handed to new objects do not clash with
    // those the transaction gives out.
    uint32_t NewId() { return static_cast<uint32_t>(Transaction().NextObjectId()); }

    // Everything the callable adds becomes one step of the history, so a single Undo takes all of
    // it back.
    template <class F>
    void Step(int32_t name, F&& change) {
        Transaction().Begin(name);
        change();
        Transaction().Commit();
    }

    qvtest::TColumnScore m_score;
};

TEST_F(ScorePartOps, DefaultTempoChangedTwiceInOneStepUndoesToTheFirstValues) {
    Step(44098, [&] {
        Transaction().Add(std::make_unique<COpScoreDefaultTempo>(Score(), 3, 1, 72));
        // Made after the first change has been applied, so what it replaces is 3, 1, 72. The undo
        // must go past that intermediate state to the 4, 0, 120 of the untouched score.
        Transaction().Add(std::make_unique<COpScoreDefaultTempo>(Score(), 5, 0, 200));
    });
    int32_t note = 0, dots = 0, bpm = 0;
    Score()->GetTempoParams(note, dots, bpm);
    EXPECT_EQ(std::vector<int32_t>({note, dots, bpm}), (std::vector<int32_t>{5, 0, 200}));
    ASSERT_TRUE(History().Undo());
    Score()->GetTempoParams(note, dots, bpm);
    EXPECT_EQ(std::vector<int32_t>({note, dots, bpm}), (std::vector<int32_t>{4, 0, 120}));
    ASSERT_TRUE(History().Redo());
    Score()->GetTempoParams(note, dots, bpm);
    EXPECT_EQ(std::vector<int32_t>({note, dots, bpm}), (std::vector<int32_t>{5, 0, 200}));
}

TEST_F(ScorePartOps, ScoreFlagTitlesAndUnknownParameters) {
    Step(44103, [&] {
        Transaction().Add(std::make_unique<COpScoreParam>(Score(), 0, 7));
        Transaction().Add(std::make_unique<COpScoreParam>(Score(), 3, 9));
        Transaction().Add(std::make_unique<COpScoreTitleComposer>(Score(), "Sonata", "op. 2"));
    });
    // Parameter 0 is a flag, so the 7 written to it reads back as 1. The 9 written to parameter 3
    // has no effect, and the step still goes through.
    EXPECT_EQ(Score()->GetParam(0), 1);
    EXPECT_EQ(Score()->GetParam(3), 0);
    EXPECT_EQ(Score()->GetTitle(), "Sonata");
    EXPECT_EQ(Score()->GetSubtitle(), "op. 2");
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(Score()->GetParam(0), 0);
    EXPECT_EQ(Score()->GetTitle(), "");
    EXPECT_EQ(Score()->GetSubtitle(), "");
}

TEST_F(ScorePartOps, DrumTrackAndInstrumentTemplatesComeBackWhole) {
    const int before = Score()->GetDrumStyles().GetCount();
    CDrumStyleList styles;
    // Emptied first, so that the list holds just the one style appended next, whatever a new list
    // starts with.
    styles.RemoveAll();
    styles.AppendStyleFrom("", 3);
    // A copy, so adding a template leaves the score untouched until the atom is applied.
    CInstrumentTemplateTable templates = Score()->GetInstrumentTemplates();
    templates.AddTemplate();
    const CInstrumentTemplateTable oldTemplates = Score()->GetInstrumentTemplates();
    Step(44156, [&] {
        Transaction().Add(std::make_unique<COpScoreDrumTrack>(Score(), styles, m_score.part));
        Transaction().Add(std::make_unique<COpScoreVoicesChange>(Score(), templates));
    });
    EXPECT_EQ(Score()->GetAutoDrumPart(), m_score.part);
    EXPECT_EQ(Score()->GetDrumStyles().GetCount(), styles.GetCount());
    EXPECT_TRUE(Score()->GetInstrumentTemplates() == templates);
    ASSERT_TRUE(History().Undo());
    // The score had no drum part before the step, so the undo must put back null and not merely
    // the older styles.
    EXPECT_EQ(Score()->GetAutoDrumPart(), nullptr);
    EXPECT_EQ(Score()->GetDrumStyles().GetCount(), before);
    EXPECT_TRUE(Score()->GetInstrumentTemplates() == oldTemplates);
    ASSERT_TRUE(History().Redo());
    EXPECT_EQ(Score()->GetAutoDrumPart(), m_score.part);
    // Deleting the drum part leaves no drum part behind.
    Step(44124, [&] { m_score.part->DeleteUndoable(&Transaction()); });
    EXPECT_EQ(Score()->GetAutoDrumPart(), nullptr);
}

TEST_F(ScorePartOps, PartNameParametersAndTemplatesUndo) {
    CPart* part = m_score.part;
    CPageTemplates templates = part->GetPageTemplates();
    CPageTemplates changed = templates;
    changed.layoutMode = 2;
    changed.pageFormats.resize(3);
    // Taken before the step, so the comparison after the undo covers the name, the parameters and
    // what is saved of the page templates together.
    const Bytes before = PartBytes(*part);
    Step(44000, [&] {
        part->ChangeName(&Transaction(), "Violin I");
        part->ChangeParam(&Transaction(), 0, 5);
        part->ChangeParam(&Transaction(), 2, -40);
        part->ChangeParam(&Transaction(), 9, 1);
        part->ChangePageTemplates(&Transaction(), changed);
    });
    EXPECT_EQ(part->GetName(), "Violin I");
    // Three kinds of index: 0 turns the 5 into 1, 2 keeps a negative number as it is, and 9 is
    // unknown, so it is ignored and reads as 0.
    EXPECT_EQ(part->GetParam(0), 1);
    EXPECT_EQ(part->GetParam(2), -40);
    EXPECT_EQ(part->GetParam(9), 0);
    ASSERT_TRUE(History().Undo());
    EXPECT_EQ(PartBytes(*part), before);
}

TEST_F(ScorePartOps, InsertedPartUndoesAtItsIndexAndRedoesUnderItsIds) {
    // Braced initializers are evaluated from left to right, so the six calls run in a fixed order
    // and give six different ids.
    TPartSkeleton ids{NewId(), NewId(), NewId(), NewId(), NewId(), NewId()};
    Step(44121, [&] { EXPECT_TRUE(Transaction().Add(std::make_unique<COpPartIns>(0, ids))); });
    ASSERT_EQ(Score()->GetPartCount(), 2);
    CPart* inserted = Score()->GetPart(0);
    EXPECT_EQ(inserted->GetId(), ids.part);
    EXPECT_EQ(Score()->GetPart(1), m_score.part);
    const TPartSkeleton got = inserted->GetSkeletonIds();
    EXPECT_EQ(std::vector<uint32_t>({got.part, got.staff, got.column, got.measure, got.startBarline, got.endBarline}),
              std::vector<uint32_t>({ids.part, ids.staff, ids.column, ids.measure, ids.startBarline, ids.endBarline}));
    // Saved after the commit; the redo has to reproduce exactly these bytes, ids included,
    // although it builds the part again.
    const Bytes made = PartBytes(*inserted);
    ASSERT_TRUE(History().Undo());
    ASSERT_EQ(Score()->GetPartCount(), 1);
    EXPECT_EQ(Score()->GetPart(0), m_score.part);
    ASSERT_TRUE(History().Redo());
    ASSERT_EQ(Score()->GetPartCount(), 2);
    // The part is fetched anew, because the pointer taken before the undo refers to a part that
    // has since left the score.
    EXPECT_EQ(PartBytes(*Score()->GetPart(0)), made);
}

TEST_F(ScorePartOps, DeletingAPartAndUndoingKeepsEveryIdAndValue) {
    CPart* part = m_score.part;
    const uint32_t partId = part->GetId();
    // Puts many kinds of content into the part, from names and parameters to marks, events,
    // signatures and a jump on a barline. The deletion must record all of it, since the undo has
    // only that record to rebuild the part from.
    Step(44000, [&] {
        part->ChangeName(&Transaction(), "Piano");
        part->ChangeParam(&Transaction(), 1, 1);
        part->ChangeParam(&Transaction(), 3, 250);
        m_score.Staff(1)->ChangeNameAndAbbreviation(&Transaction(), "Left", "L.");
        CSimpleMeasureChunk::CreateInMeasure(&Transaction(), m_score.Measure(1, 0), CBreathChunk::kTag, 0, 0x3000);
        CDynaSymbolChunk* dynamics = CDynaSymbolChunk::CreateDynamics(&Transaction(), m_score.Measure(0, 1), 7, 0x100);
        dynamics->SetVolumeUndoable(&Transaction(), 88);
        CTempoMarkChunk::CreateTempoMark(&Transaction(), m_score.Measure(2, 0), 0x10, NewId())
            ->SetTempoUndoable(&Transaction(), 3, 0, 66);
        CControlEvChunk::InsertInMeasure(&Transaction(), m_score.Measure(0, 0), NewId(), 0, 1, 10, 64);
        m_score.Measure(1, 1)->SetKeySignature(&Transaction(), 2, CKeySignatureChunk::kFlats, false);
        m_score.Column(0)->SetTimeSignature(&Transaction(), 3, 4);
        CJumpChunk* coda = nullptr;
        CBarlineChunk* barline = m_score.Column(1)->GetBarline(false);
        barline->SetParams(&Transaction(), CBarlineChunk::kParamKind, CBarlineChunk::kDouble);
        // A stack object used as a pattern; CopyToBarline creates the symbol that belongs to the
        // barline.
        CJumpChunk proto(0, CJumpChunk::kCoda);
        coda = proto.CopyToBarline(barline, &Transaction());
        ASSERT_NE(coda, nullptr);
    });
    const Bytes before = PartBytes(*part);
    // Kept as numbers, since the staff, column and measure objects do not survive the deletion of
    // the part.
    const std::vector<uint32_t> ids = {part->GetSystemManager()->GetStaff(1)->GetId(), m_score.Column(2)->GetId(),
                                       m_score.Measure(2, 1)->GetId()};

    // Called with no step open, yet a single Undo below brings the part back, so the call forms a
    // step of its own.
    ASSERT_TRUE(part->DeleteUndoable(&Transaction()));
    EXPECT_EQ(Score()->GetPartCount(), 0);
    // The second round undoes a deletion that was carried out by Redo on a rebuilt part. It would
    // fail if the atoms still held pointers to the first part or if the rebuilt objects had new
    // ids.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(History().Undo());
        ASSERT_EQ(Score()->GetPartCount(), 1);
        CPart* back = Score()->FindPartById(partId);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(PartBytes(*back), before) << round;
        EXPECT_EQ(back->GetSystemManager()->GetStaff(1)->GetId(), ids[0]);
        EXPECT_EQ(back->GetSystemManager()->GetSystem(2)->GetId(), ids[1]);
        ASSERT_TRUE(History().Redo());
        EXPECT_EQ(Score()->GetPartCount(), 0);
    }
}

}  // namespace
