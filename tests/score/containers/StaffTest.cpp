/*
 * Checks how a staff is read, written, linked and edited. The record cases build file bytes by
 * hand, read them under a chosen file version and compare the fields, or write a staff and compare
 * the whole buffer. The editing cases insert and delete staves, ossia staves and columns, and
 * check that staves and columns still name the same measures, also after undo. The link cases deal
 * with the spanner list: which offered spanners a staff takes, how one is found by id, and that
 * the staff listing a spanner is the one that deletes it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/EnfReader.h"
#include "platform/core/EnfWriter.h"
#include "score/containers/Measure.h"
#include "score/containers/Part.h"
#include "score/containers/Score.h"
#include "score/containers/Staff.h"
#include "score/containers/System.h"
#include "score/stream/ObjectList.h"
#include "score/containers/SystemManager.h"
#include "score/symbols/signatures/ClefChunk.h"
#include "score/symbols/spanners/SlurChunkData.h"
#include "fixtures/score/MeasureTestSupport.h"
#include "tests/score/ScoreTestSupport.h"
#include "tests/score/ops/UndoOracle.h"

namespace {

using qvtest::Bytes;
using qvtest::TBytes;

// The head of a staff record of a file before version 583: part 7, index 1, names "Vl" and "V",
// bracketing 0x107, template 3, ossia below.
TBytes StaffHead() {
    TBytes b;
    b.U32(7).U32(1).OldString("Vl").OldString("V").U32(0x107).U32(3).U8(2);
    return b;
}

// One voice block: device 2, channel 9, native sound, transposition -12, program 33, then what
// the version adds.
TBytes& Voice(TBytes& b, uint16_t version, uint8_t present) {
    // The block grows with the version. Before 527 it ends after the program. From 527 to 529
    // volume 70 and pan 20 are always stored; from 530 a presence byte comes first, bit 0 for
    // volume and bit 1 for pan, so a value of 2 is followed by the 20 alone.
    b.U32(2).U8(9).U8(1).U32(static_cast<uint32_t>(-12)).U8(33);
    if (version >= 530) {
        b.U8(present);
        if ((present & 1) != 0) b.U8(70);
        if ((present & 2) != 0) b.U8(20);
    } else if (version >= 527) {
        b.U8(70).U8(20);
    }
    // Mute, then solo, in this order; they are stored whether or not volume and pan are.
    if (version >= 527) b.U8(1).U8(0);
    return b;
}

TEST(StaffRecord, EveryVersionGateOfTheVoicesAndDrumKits) {
    // The four flags tell which groups of values must come from the file. Where a flag is false,
    // the default has to survive the reading.
    struct Case {
        uint16_t version;
        uint8_t present;  // presence byte from 530
        bool voices;
        bool mixer;
        bool volume;
        bool pan;
    };
    // The versions lie on both sides of each gate: 520 and 521 for the voice blocks, 526 and 527
    // for the mixer values, 529 and 530 for the presence byte, 575 and 576 for the drum kits. At
    // 530 with presence 0 the mixer bytes are there, but volume and pan are not.
    const Case cases[] = {
        {520, 0, false, false, false, false}, {521, 0, true, false, false, false},
        {526, 0, true, false, false, false},  {527, 0, true, true, true, true},
        {529, 0, true, true, true, true},     {530, 0, true, true, false, false},
        {530, 1, true, true, true, false},    {575, 2, true, true, false, true},
        {576, 3, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        TBytes body = StaffHead();
        if (c.version >= 521) {
            for (int v = 0; v < 4; ++v) Voice(body, c.version, c.present);
        }
        // From 576 the kits follow as 125 bytes. Each byte holds its own index, so the last one
        // must be read as 124.
        if (c.version >= 576) {
            for (int i = 0; i < 125; ++i) body.U8(i);
        }
        body.Ids({11, 12}).Ids({21});
        auto reader = qvtest::ReaderOver(body, c.version);
        CStaff staff(5);
        staff.Read(*reader);
        ASSERT_FALSE(reader->HasFailed());
        // Shows that no gate read too little or too much. A field skipped or read twice would
        // leave the reader somewhere else even if the values happened to fit.
        EXPECT_TRUE(reader->AtEnd());
        EXPECT_EQ(staff.GetRawName(), "Vl");
        EXPECT_EQ(staff.GetRawAbbreviation(), "V");
        EXPECT_EQ(staff.GetBracketing(), 0x107u);
        EXPECT_EQ(staff.GetInstrumentIndex(), 3);
        EXPECT_EQ(staff.GetOssiaPosition(), 2);
        EXPECT_EQ(staff.GetRefList(CStaff::kRefPart), (TRefIds{7}));
        EXPECT_EQ(staff.GetRefList(CStaff::kRefMeasures), (TRefIds{11, 12}));
        EXPECT_EQ(staff.GetRefList(CStaff::kRefSpanners), (TRefIds{21}));
        // The count follows the ids listed in the record, although no measure has been linked yet.
        EXPECT_EQ(staff.GetMeasureCount(), 2);
        // The last of the four blocks is checked, because an error of length in an earlier one
        // would shift it. The defaults for a voice that was not read are program 255,
        // transposition 100, channel 0, volume 100 and pan 64.
        const TVoiceInstrument& voice = staff.GetVoiceInstrument(3);
        EXPECT_EQ(voice.program, c.voices ? 33 : 255);
        EXPECT_EQ(voice.transposition, c.voices ? -12 : 100);
        EXPECT_EQ(voice.channel, c.voices ? 9 : 0);
        EXPECT_EQ(voice.volumeSet, c.volume);
        EXPECT_EQ(voice.volume, c.volume ? 70 : 100);
        EXPECT_EQ(voice.panSet, c.pan);
        EXPECT_EQ(voice.pan, c.pan ? 20 : 64);
        EXPECT_EQ(voice.mute, c.mixer ? 1 : 0);
        EXPECT_EQ(staff.GetDrumKits().keys[124], c.version >= 576 ? 124 : TDrumKitMaps().keys[124]);
    }
}

TEST(StaffRecord, ImpossibleOssiaPositionsAndCountsMarkTheRecordDamaged) {
    TBytes ossia;
    // The byte 3 is the ossia position. Version 520 has neither voice blocks nor kits, so the two
    // id lists follow it directly.
    ossia.U32(7).U32(0).OldString("").OldString("").U32(7).U32(0).U8(3).Ids({}).Ids({});
    auto reader = qvtest::ReaderOver(ossia, 520);
    CStaff staff(5);
    staff.Read(*reader);
    EXPECT_TRUE(reader->HasFailed());
    EXPECT_EQ(reader->GetFailureReason(), "staff 5 has the impossible ossia position 3");

    TBytes counts;
    // The list announces 400 ids and then holds a single one. The count must be checked against
    // the bytes left, and the message names it.
    counts.U32(7).U32(0).OldString("").OldString("").U32(7).U32(0).U8(0).U16(400).U32(1);
    reader = qvtest::ReaderOver(counts, 520);
    CStaff other(6);
    other.Read(*reader);
    EXPECT_EQ(reader->GetFailureReason(), "staff 6 lists 400 measures, more than the data holds");
}

TEST(StaffRecord, FilesBefore576GiveEveryStaffTheScoreRecordsKit) {
    constexpr uint16_t kVersion = 575;
    // The score record of such a file keeps one kit of 25 keys, read into kit 5.
    TBytes score;
    score.Ids({500}).OldString("").OldString("").U16(4).U8(0).U16(120);
    score.U16(0).U16(0).U32(0).U32(0).U32(0).U16(0).U32(0);
    // The keys run from 35 to 59, so position 0 of the kit must give 35 and position 24 must give
    // 59.
    for (int i = 0; i < 25; ++i) score.U8(35 + i);
    for (int i = 0; i < 32; ++i) score.U16(0xFFFF).U16(0xFFFF);
    score.U32(64).U32(100).U8(0);
    TBytes part;
    part.OldString("P").U8(0).U8(0).U32(0).U32(0).U16(1).U16(0).U16(0);
    for (int i = 0; i < 4; ++i) {
        part.U32(1).U32(1).U32(0).U32(0).U32(0).U32(0).U8(4).U8(2).OldString("").U8(5).U32(0).U32(0);
    }
    part.U32(0).Ids({501, 502}).Ids({}).U16(0);
    TBytes file;
    // The records are tied together by ids: the score lists part 500, the part lists staves 501
    // and 502, and both staves name part 500 in return.
    file.Record("scor", 0, score).Record("part", 500, part);
    file.Record("staf", 501, qvtest::StaffBody(kVersion, 500, {}));
    file.Record("staf", 502, qvtest::StaffBody(kVersion, 500, {}));
    CObjectIdCounter counter;
    CScore loaded;
    loaded.AttachDocument(nullptr, &counter);
    std::string error;
    ASSERT_TRUE(loaded.ReadObjects(*qvtest::ReaderOver(file, kVersion), &error)) << error;
    const CSystemManager* manager = loaded.GetPart(0)->GetSystemManager();
    ASSERT_EQ(manager->GetStaffCount(), 2);
    for (int s = 0; s < 2; ++s) {
        // Both staves are checked because the one kit of the score record must reach each of them.
        // Kit 1 is not in the file and keeps its default keys.
        const TDrumKitMaps& kits = manager->GetStaff(s)->GetDrumKits();
        EXPECT_EQ(kits.GetKeyAt(5, 0), 35);
        EXPECT_EQ(kits.GetKeyAt(5, 24), 59);
        EXPECT_EQ(kits.GetKeyAt(1, 8), TDrumKitMaps().GetKeyAt(1, 8));
    }
}

TEST(StaffRecord, WrittenInTheCurrentFormWithPresenceBits) {
    qvtest::TColumnScore model(1, 2);
    CStaff* staff = model.Staff(0);
    staff->SetName("Fl");
    TVoiceInstrument voice;
    // Pan is marked as set and volume is not, so the presence byte must be 2 with the 10 as the
    // only value after it.
    voice.panSet = true;
    voice.pan = 10;
    voice.solo = 1;
    staff->SetVoiceInstrument(0, voice);
    CEnfWriter writer;
    staff->Write(writer, false);
    TBytes body;
    // The name is written with its length of 2 and its two letters, the empty abbreviation with
    // length 0. After the names come bracketing 7, template 0 and ossia position 0.
    body.U32(model.part->GetId()).U32(0).U8(3).U16(2).U8('F').U8('l').U8(3).U16(0).U32(7).U32(0).U8(0);
    // Voice 0 in full: device, channel, native sound, transposition 100, program 255, presence 2,
    // pan 10, mute 0, solo 1. The other three have presence 0 and go straight on to mute and solo.
    body.U32(0).U8(0).U8(0).U32(100).U8(255).U8(2).U8(10).U8(0).U8(1);
    for (int v = 1; v < 4; ++v) body.U32(0).U8(0).U8(0).U32(100).U8(255).U8(0).U8(0).U8(0);
    for (uint8_t key : TDrumKitMaps().keys) body.U8(key);
    body.Ids({model.Measure(0, 0)->GetId(), model.Measure(1, 0)->GetId()}).Ids({});
    // Comparing the whole buffer also fixes the order of the fields and the absence of extra
    // bytes, which a read back by the same class could not show.
    EXPECT_EQ(writer.GetBuffer(), TBytes().Record("staf", staff->GetId(), body).Get());
}

TEST(StaffOps, NamesOssiaStavesAndUndoableSettings) {
    qvtest::TColumnScore model(2, 2);
    CStaff* upper = model.Staff(0);
    CUndoTransaction& t = model.Transaction();
    t.Begin(44000);
    CStaff* ossia = upper->GetOrCreateOssiaAbove(&t, 0, upper);
    t.Commit();
    ASSERT_NE(ossia, nullptr);
    EXPECT_EQ(model.manager->GetStaffCount(), 3);
    // The ossia takes index 0 and pushes the staff it belongs to down to index 1.
    EXPECT_EQ(ossia->GetIndex(), 0);
    EXPECT_EQ(upper->CountOssiaAbove(), 1);
    EXPECT_EQ(upper->GetOssiaAbove(0), ossia);
    // Asking for a position that exists returns the staff already there. Position 2 is refused, as
    // only position 0 is filled and a gap would be left at 1.
    EXPECT_EQ(upper->GetOrCreateOssiaAbove(&t, 0, upper), ossia);
    EXPECT_EQ(upper->GetOrCreateOssiaAbove(&t, 2, upper), nullptr);
    // An ossia staff has no ossia staves of its own, and -1 sets this apart from a normal staff
    // with none.
    EXPECT_EQ(ossia->CountOssiaAbove(), -1);
    // The name is derived from the position above the staff; nobody has set it.
    EXPECT_EQ(ossia->GetName(), "Ossia (top)");
    EXPECT_EQ(ossia->GetAbbreviation(), "");
    for (int c = 0; c < 2; ++c) EXPECT_EQ(ossia->GetMeasure(c), model.Column(c)->GetMeasure(0));
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.manager->GetStaffCount(), 2);
    EXPECT_EQ(upper->CountOssiaAbove(), 0);

    // Settings through the recording transaction, undone as one step each.
    t.Begin(44000);
    upper->ChangeNameAndAbbreviation(&t, "Flute", "Fl.");
    upper->ChangeBracketing(&t, 0x100);
    t.Commit();
    EXPECT_EQ(upper->GetName(), "Flute");
    EXPECT_EQ(upper->GetBracketing(), 0x100u);
    TDrumKitMaps kits;
    kits.SetKey(5, TDrumKitMaps::kFirstPitch, 42);
    // Called outside Begin and Commit, and still a step of its own: the first undo below takes
    // back the kits, the second the name and the bracketing together.
    upper->ChangeDrumSet(&t, kits);
    EXPECT_EQ(upper->GetDrumKits(), kits);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(upper->GetDrumKits(), TDrumKitMaps());
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(upper->GetRawName(), "");
    EXPECT_EQ(upper->GetBracketing(), 7u);
}

TEST(StaffOps, InsertedStavesAndColumnsGetAMeasureEverywhere) {
    qvtest::TColumnScore model(1, 3);
    CUndoTransaction& t = model.Transaction();
    // The call records its own step, without Begin and Commit around it; the last undo of this
    // test relies on that.
    CStaff* staff = model.part->InsertStaff(&t, 1, 0);
    ASSERT_NE(staff, nullptr);
    for (int c = 0; c < 3; ++c) {
        ASSERT_NE(staff->GetMeasure(c), nullptr);
        EXPECT_EQ(staff->GetMeasure(c), model.Column(c)->GetMeasure(1));
        // A new staff gets a measure in each column, but the measures start out hidden.
        EXPECT_FALSE(staff->GetMeasure(c)->IsVisible());
    }
    t.Begin(44000);
    CSystem* column = model.manager->CreateSystem(&t, 1, false);
    t.Commit();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(model.manager->GetSystemCount(), 4);
    EXPECT_EQ(column->GetMeasureCount(), 2);
    EXPECT_EQ(model.Staff(0)->GetMeasure(1), column->GetMeasure(0));
    // Neighbouring columns share one barline: the one at the end of column 0 is the same object as
    // the one at the start of the new column.
    EXPECT_EQ(model.Column(0)->GetBarline(false), column->GetBarline(true));
    // Undo goes backwards through the steps, first the column and then the staff.
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.manager->GetSystemCount(), 3);
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.manager->GetStaffCount(), 1);
}

TEST(StaffOps, DeletingAStaffTakesItsOssiaStavesInOneStep) {
    qvtest::TColumnScore model(2, 2);
    CStaff* main = model.Staff(1);
    CUndoTransaction& t = model.Transaction();
    t.Begin(44000);
    ASSERT_NE(main->GetOrCreateOssiaAbove(&t, 0, main), nullptr);
    ASSERT_NE(main->GetOrCreateOssiaAbove(&t, 1, main), nullptr);
    ASSERT_NE(main->GetOrCreateOssiaBelow(&t, 0, main), nullptr);
    main->ChangeNameAndAbbreviation(&t, "Cello", "Vc.");
    main->ChangeBracketing(&t, 0x100);
    t.Commit();
    ASSERT_EQ(model.manager->GetStaffCount(), 5);
    // Ids are copied because the staff is looked up again after the undo and recognised by them,
    // not by the old pointer.
    const uint32_t mainId = main->GetId();
    const uint32_t firstMeasure = main->GetMeasure(0)->GetId();
    const int32_t steps = model.doc.GetHistory().CountUndoable();

    // Delete opens its own step. The staff, its three ossia staves and their measures must all fit
    // into it, leaving just the other staff.
    EXPECT_TRUE(main->Delete(&t));
    EXPECT_EQ(model.doc.GetHistory().CountUndoable(), steps + 1);
    ASSERT_EQ(model.manager->GetStaffCount(), 1);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(model.Column(c)->GetMeasureCount(), 1);

    ASSERT_TRUE(model.doc.GetHistory().Undo());
    ASSERT_EQ(model.manager->GetStaffCount(), 5);
    // 0 is a normal staff, 1 an ossia above and 2 an ossia below. From top to bottom: the
    // untouched staff, two ossia staves above, the main staff at index 3 and the one below it.
    const int32_t positions[] = {0, 1, 1, 0, 2};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(model.Staff(s)->GetOssiaPosition(), positions[s]) << s;
    CStaff* back = model.Staff(3);
    EXPECT_EQ(back->GetId(), mainId);
    EXPECT_EQ(back->GetRawName(), "Cello");
    EXPECT_EQ(back->GetBracketing(), 0x100u);
    EXPECT_EQ(back->GetMeasure(0)->GetId(), firstMeasure);
    // Checks every crossing of column and staff, since both sides keep their own list of measures
    // and undo must restore the two in the same order.
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 5; ++s) EXPECT_EQ(model.Column(c)->GetMeasure(s), model.Staff(s)->GetMeasure(c));
    }
}

TEST(StaffOps, AStaffInsertedAfterASourceTakesItsMeasureSettingsAndClef) {
    qvtest::TColumnScore model(1, 3);
    CUndoTransaction& t = model.Transaction();
    t.Begin(44000);
    CClefChunk::InsertClef(&t, model.Measure(0, 0), 0, t.NextObjectId())->ChangeKind(&t, CClefChunk::kBass);
    model.Measure(1, 0)->ChangeParam(&t, CMeasure::kParamLeftPadding, 1234);
    t.Commit();
    // The last argument is the source staff whose measure settings and start clef are taken over.
    CStaff* staff = model.part->InsertStaff(&t, 1, 0, model.Staff(0));
    ASSERT_NE(staff, nullptr);
    const CClefChunk* clef = staff->GetMeasure(0)->FindClefAtStart();
    ASSERT_NE(clef, nullptr);
    // The clef must be a copy. If the two staves shared one object, a change in either would show
    // in both.
    EXPECT_NE(clef, model.Measure(0, 0)->FindClefAtStart());
    EXPECT_EQ(clef->GetKind(), CClefChunk::kBass);
    // No later measure has a clef of its own, so the one at the start still holds in the third.
    EXPECT_EQ(staff->GetMeasure(2)->GetStartClef(), clef);
    EXPECT_EQ(staff->GetMeasure(1)->GetParam(CMeasure::kParamLeftPadding), 1234);
    // Visibility is not among the settings taken over: the new measures stay hidden.
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(staff->GetMeasure(c)->IsVisible());
    ASSERT_TRUE(model.doc.GetHistory().Undo());
    EXPECT_EQ(model.manager->GetStaffCount(), 1);
}

// A measure made beside measures that sound shifted sounds as the measure it follows (the first
// column, as the one it precedes); an ossia's measures as its staff's. Undo takes the atoms back.
TEST(StaffOps, NewMeasuresSoundInTheTranspositionOfTheMeasuresTheyFollow) {
    struct Case {
        const char* name;
        std::function<void(qvtest::TColumnScore&, CUndoTransaction&)> make;
        int staff;                  // the staff or column whose new measures are read, by kind
        bool column;                // a new column (index) or a new staff (index)
        std::vector<int32_t> shifts;  // the new measures' shifts, top to bottom or left to right
    };
    // The upper staff has shifts -3, 2, 7 and the lower 0, 5, 0. A column inserted at 1 follows
    // the first and takes -3 and 0; one at 3 follows the last and takes 7 and 0; one at 0 has none
    // before it and takes those of the old first. An ossia takes the whole row of its own staff,
    // and in both cases lands at index 1.
    const Case cases[] = {
        {"column after the first", [](qvtest::TColumnScore& m, CUndoTransaction& t) { m.manager->CreateSystem(&t, 1, false); },
         1, true, {-3, 0}},
        {"column after the last", [](qvtest::TColumnScore& m, CUndoTransaction& t) { m.manager->CreateSystem(&t, 3, true); },
         3, true, {7, 0}},
        {"column before the first", [](qvtest::TColumnScore& m, CUndoTransaction& t) { m.manager->CreateSystem(&t, 0, true); },
         0, true, {-3, 0}},
        {"ossia staff above the lower staff",
         [](qvtest::TColumnScore& m, CUndoTransaction& t) { m.part->InsertStaff(&t, 1, 1, m.Staff(1)); }, 1, false,
         {0, 5, 0}},
        {"ossia staff below the upper staff",
         [](qvtest::TColumnScore& m, CUndoTransaction& t) { m.Staff(0)->GetOrCreateOssiaBelow(&t, 0, m.Staff(0)); },
         1, false, {-3, 2, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TColumnScore model(2, 3);
        const int32_t upper[] = {-3, 2, 7};
        const int32_t lower[] = {0, 5, 0};
        for (int i = 0; i < 3; ++i) {
            // Set without a transaction, so the shifts belong to the state that the undo has to
            // restore.
            model.Measure(i, 0)->SetTranspositionShift(upper[i]);
            model.Measure(i, 1)->SetTranspositionShift(lower[i]);
        }
        qvtest::ExpectUndoRestores(model.doc, *model.part, [&](CUndoTransaction& t) { c.make(model, t); });
        // The check before this ends with the edit undone, so it is redone to get the new measures
        // back. The shifts are therefore also proved to survive a redo.
        ASSERT_TRUE(model.doc.GetHistory().Redo());
        std::vector<int32_t> shifts;
        if (c.column) {
            for (const CMeasure* measure : model.Column(c.staff)->GetMeasures()) shifts.push_back(measure->GetTranspositionShift());
        } else {
            for (const CMeasure* measure : model.Staff(c.staff)->GetMeasures()) shifts.push_back(measure->GetTranspositionShift());
        }
        EXPECT_EQ(shifts, c.shifts);
    }
}

// The loader offers the objects of the staff's spanner list one by one: a spanner the list names is
// taken once, in the order offered; one it does not name is left.
TEST(StaffLinks, SpannersAreTakenOnceInTheOrderOfferedWhenTheListNamesThem) {
    struct Case {
        std::vector<uint32_t> listed;
        std::vector<uint32_t> offered;
        std::vector<uint32_t> taken;
    };
    // The third case offers 24, which the list does not name, so it is left. In the fourth, 21 is
    // both listed and offered twice and must be held once. An empty list takes nothing.
    const Case cases[] = {
        {{21, 22, 23}, {21, 22, 23}, {21, 22, 23}},
        {{21, 22, 23}, {23, 21, 22}, {23, 21, 22}},
        {{21, 22}, {21, 24, 22}, {21, 22}},
        {{21, 22, 21}, {21, 22, 21}, {21, 22}},
        {{}, {21}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.offered));
        // The load's list keeps what the staff does not take.
        TObjectList read;
        CStaff staff(5);
        TRefIds& list = staff.GetRefList(CStaff::kRefSpanners);
        list.assign(c.listed.begin(), c.listed.end());
        std::map<uint32_t, CScoreObject*> spanners;
        for (uint32_t id : c.offered) {
            // One object for each id: a repeated id offers the same spanner again, not a second
            // one with an equal id.
            CScoreObject*& spanner = spanners[id];
            if (spanner == nullptr) spanner = read.Adopt(std::make_unique<CSlurChunkData>(id));
            staff.ResolveLink(spanner);
        }
        std::vector<uint32_t> taken;
        for (const auto& held : staff.GetLongChunks()) taken.push_back(held->GetId());
        EXPECT_EQ(taken, c.taken);
    }
}

// A spanner is found by its id whatever changed the list: added, inserted before others, taken
// out, deleted with the rest; of two under one id (a damaged file) the later in the list answers,
// and the other again once that one is gone.
TEST(StaffLinks, ASpannerIsFoundByItsIdThroughEveryChangeOfTheList) {
    CStaff staff(5);
    CLongChunkData* a = staff.AddLongChunk(std::make_unique<CSlurChunkData>(21));
    // Position 0 puts this spanner in front of the first, which moves the first one's place in the
    // list but must not change how it is found.
    CLongChunkData* b = staff.InsertLongChunk(std::make_unique<CSlurChunkData>(22), 0);
    EXPECT_EQ(staff.FindChunkById(21), a);
    EXPECT_EQ(staff.FindChunkById(22), b);
    EXPECT_EQ(staff.FindChunkById(23), nullptr);
    // The spanner stays alive in this pointer, so the lookup below fails because it has left the
    // list, not because it is gone.
    const std::unique_ptr<CLongChunkData> taken = staff.TakeLongChunk(a);
    EXPECT_EQ(staff.FindChunkById(21), nullptr);
    EXPECT_EQ(staff.FindChunkById(22), b);
    // The list now holds two spanners with id 22, and the one added last must answer. Taking it
    // out has to bring the earlier one back, so a lookup that simply dropped the id would fail.
    CLongChunkData* twin = staff.AddLongChunk(std::make_unique<CSlurChunkData>(22));
    EXPECT_EQ(staff.FindChunkById(22), twin);
    const std::unique_ptr<CLongChunkData> twinTaken = staff.TakeLongChunk(twin);
    EXPECT_EQ(staff.FindChunkById(22), b);
    staff.AddLongChunk(std::make_unique<CSlurChunkData>(24));
    staff.DeleteLongChunks();
    EXPECT_EQ(staff.FindChunkById(22), nullptr);
    EXPECT_EQ(staff.FindChunkById(24), nullptr);
}

// A spanner whose own staff link is lost or names another staff still goes with the staff, or the
// manager, that lists it: once, and the other staff keeps its list.
TEST(StaffLinks, AnOwnerDeletesTheSpannersItListsWhateverStaffTheyName) {
    // The first flag chooses who does the deleting, a staff on its own or a manager with two
    // staves; the second chooses whether the spanner names the other staff or none.
    struct Case {
        const char* name;
        bool inManager;
        bool namesSibling;
    };
    const Case cases[] = {
        {"lone staff, no staff named", false, false},
        {"lone staff, another staff named", false, true},
        {"manager, no staff named", true, false},
        {"manager, another staff named", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inManager) {
            auto model = std::make_unique<qvtest::TColumnScore>(2, 1);
            CLongChunkData* data = model->Staff(0)->AddLongChunk(std::make_unique<CSlurChunkData>(21));
            data->SetStaffLink(c.namesSibling ? model->Staff(1) : nullptr);
            // Nothing is compared in these cases. They pass if the teardown runs through, although
            // the spanner may name a staff that is being destroyed as well.
            model.reset();
            continue;
        }
        CStaff sibling(6);
        // The sibling holds a spanner of its own and is declared first, so it outlives the other
        // staff and its list can be inspected after the reset.
        sibling.AddLongChunk(std::make_unique<CSlurChunkData>(22));
        auto staff = std::make_unique<CStaff>(5);
        CLongChunkData* data = staff->AddLongChunk(std::make_unique<CSlurChunkData>(21));
        data->SetStaffLink(c.namesSibling ? &sibling : nullptr);
        // The spanner must be deleted by way of the list that holds it. Following its staff link
        // would miss it, or reach into the sibling's list.
        staff.reset();
        ASSERT_EQ(sibling.GetLongChunks().size(), 1u);
        EXPECT_EQ(sibling.GetLongChunks().front()->GetId(), 22u);
    }
}

}  // namespace

namespace {

// The drums a track uses go onto a kit of the staff's maps; the kit is the staff-line count.
TEST(StaffRecord, DrumsInUseAreLaidOutOnAKitOfAsManyLines) {
    qvtest::TColumnScore score(1, 1);
    CStaff* staff = score.Staff(0);
    // The table is indexed by key and a nonzero entry means the key is used. Two used keys need
    // two lines, so kit 2 is laid out and 2 is returned.
    uint8_t used[256] = {};
    used[36] = used[40] = 1;
    EXPECT_EQ(staff->LayOutDrumLines(used), 2);
    // Any position from 0 up means the key was found in the kit; which line it lands on is left
    // open.
    EXPECT_GE(staff->GetDrumKits().FindPosition(2, 36), 0);
    EXPECT_GE(staff->GetDrumKits().FindPosition(2, 40), 0);
}

}  // namespace
